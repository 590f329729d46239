/*
 * Checks how richMessageText turns plain message text into HTML: line breaks become br tags,
 * markup characters are escaped, and the support address becomes a link. The table pairs each
 * input with its exact output, and one test compares them.
 */
#include "RichMessageBox.h"
#include "VexadictConfig.h"

#include <QtTest>

class TestRichMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void richText_data();
    void richText();
};

void TestRichMessageBox::richText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    const QString url = QStringLiteral(VEXADICT_SUPPORT_URL);
    QString shown = url;
    // The link shows the address without its scheme, while the href keeps it in full.
    shown.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>").arg(url, shown);

    QTest::newRow("blank line") << "first\n\nsecond"
                                << "first<br><br>second";
    QTest::newRow("single and triple breaks") << "a\nb\n\n\nc"
                                              << "a<br>b<br><br><br>c";
    // Escaping must spare the tags the function adds itself, as the link and line break cases
    // show.
    QTest::newRow("markup shows literally") << "a < b & c > d"
                                            << "a &lt; b &amp; c &gt; d";
    QTest::newRow("support link") << "For assistance, visit " + url
                                  << "For assistance, visit " + link;
    QTest::newRow("plain") << "nothing special"
                           << "nothing special";
}

void TestRichMessageBox::richText()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(richMessageText(text), html);
}

QTEST_GUILESS_MAIN(TestRichMessageBox)
#include "tst_richmessagebox.moc"
