// The complete value list as the detail panel lists it, made from the adapter's code units
// and from a text already converted.
#include "CompleteLines.h"

#include <QtTest>

#include <string>

Q_DECLARE_METATYPE(std::u32string)

namespace {

const QChar kLineSeparator = QChar::LineSeparator;

// An adapter text of count entries "0", "1", ... in brackets.
std::u32string numbered(int count)
{
    std::u32string text = U"[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += U", ";
        for (const QChar c : QString::number(i))
            text += char32_t(c.unicode());
    }
    return text + U"]";
}

} // namespace

class TestCompleteLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void blocksOfLongLists_data();
    void blocksOfLongLists();
};

void TestCompleteLines::lines_data()
{
    QTest::addColumn<std::u32string>("adapterText");
    QTest::addColumn<QString>("entries"); // the same text converted, without brackets
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("longest");

    QTest::newRow("bracketed") << std::u32string(U"[1, 22, 3]") << QStringLiteral("1, 22, 3")
                               << QStringLiteral("  1\n  22\n  3") << 4;
    QTest::newRow("without brackets")
        << std::u32string(U"1, 2") << QStringLiteral("1, 2") << QStringLiteral("  1\n  2") << 3;
    QTest::newRow("one bracket only stays")
        << std::u32string(U"[1, 2") << QStringLiteral("[1, 2") << QStringLiteral("  [1\n  2") << 4;
    QTest::newRow("empty entries stay")
        << std::u32string(U"[a, , b, ]") << QStringLiteral("a, , b, ")
        << QStringLiteral("  a\n  \n  b\n  ") << 3;
    QTest::newRow("comma without blank stays inside")
        << std::u32string(U"[a,b, c]") << QStringLiteral("a,b, c") << QStringLiteral("  a,b\n  c")
        << 5;
    QTest::newRow("blank before comma stays inside")
        << std::u32string(U"[a ,b]") << QStringLiteral("a ,b") << QStringLiteral("  a ,b") << 6;
    QTest::newRow("empty text") << std::u32string() << QString() << QStringLiteral("  ") << 2;
    QTest::newRow("empty brackets")
        << std::u32string(U"[]") << QString() << QStringLiteral("  ") << 2;
    // Beyond the basic plane a character takes two UTF-16 units, and the longest line counts
    // units, as the panel's text does.
    QTest::newRow("beyond the basic plane")
        << std::u32string(U"[\U0001F600\U0001F600, x]") << QStringLiteral("\U0001F600\U0001F600, x")
        << QStringLiteral("  \U0001F600\U0001F600\n  x") << 6;
    QTest::newRow("surrogate and out-of-range units")
        << std::u32string{U'[', char32_t(0xD800), U',', U' ', char32_t(0x110000), U']'}
        << QStringLiteral("\uFFFD, \uFFFD") << QStringLiteral("  \uFFFD\n  \uFFFD") << 3;
    QTest::newRow("line feed inside an entry")
        << std::u32string(U"[a\nb, c]") << QStringLiteral("a\nb, c")
        << QStringLiteral("  a\nb\n  c") << 5;
}

void TestCompleteLines::lines()
{
    QFETCH(std::u32string, adapterText);
    QFETCH(QString, entries);
    QFETCH(QString, lines);
    QFETCH(int, longest);
    const CompleteLines fromAdapter = CompleteLines::fromAdapterText(adapterText);
    QCOMPARE(fromAdapter.text, lines);
    QCOMPARE(fromAdapter.longest, longest);
    const CompleteLines fromEntries = CompleteLines::fromEntries(entries);
    QCOMPARE(fromEntries.text, lines);
    QCOMPARE(fromEntries.longest, longest);
}

void TestCompleteLines::blocksOfLongLists_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("blocks"); // line feeds + 1
    QTest::newRow("2000 lines, one block each") << 2000 << 2000;
    QTest::newRow("2001 lines in blocks of 100") << 2001 << 21;
    QTest::newRow("25000 lines in blocks of 100") << 25000 << 250;
}

// Long lists go in blocks of a hundred lines joined by line separators; the text reads the same
// with every line end a line feed.
void TestCompleteLines::blocksOfLongLists()
{
    QFETCH(int, count);
    QFETCH(int, blocks);
    const CompleteLines lines = CompleteLines::fromAdapterText(numbered(count));
    QCOMPARE(lines.text.count(QLatin1Char('\n')) + 1, blocks);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QStringLiteral("  %1").arg(i);
    QString asLineFeeds = lines.text;
    asLineFeeds.replace(kLineSeparator, QLatin1Char('\n'));
    QCOMPARE(asLineFeeds, expected.join(QLatin1Char('\n')));
    if (blocks < count) {
        // Each block but the last holds exactly a hundred lines.
        const QStringList blockTexts = lines.text.split(QLatin1Char('\n'));
        for (int i = 0; i + 1 < blockTexts.size(); ++i)
            QCOMPARE(blockTexts.at(i).count(kLineSeparator), 99);
    }
    QCOMPARE(lines.longest, 2 + qsizetype(QString::number(count - 1).size()));
}

QTEST_GUILESS_MAIN(TestCompleteLines)
#include "tst_completelines.moc"
