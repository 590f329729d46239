#include <QImage>
#include <QtTest>

// The resources live in the window library, which is linked statically: they must still be
// registered before main runs, in every program that links it.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void applicationIconIsCompiledIn();
};

void TestResources::applicationIconIsCompiledIn()
{
    const QImage icon(QStringLiteral(":/icons/vexadict.png"));
    QVERIFY(!icon.isNull());
    QVERIFY(icon.width() >= 64 && icon.width() == icon.height());
    QVERIFY(icon.hasAlphaChannel());
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
