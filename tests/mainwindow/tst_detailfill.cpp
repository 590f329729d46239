// A long text put into a plain-text panel a slice at a time: what the panel holds at once,
// what completes the fill first, and what ends it.
#include "DetailFill.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

#include <memory>

namespace {

const QString kHead = QStringLiteral("Path: big\nValues (all 3000):\n");

// Types keys into widget. QTest's release of a modifier key still carries the modifier, and
// the application would take it as held in the tests that follow; a bare release ends that.
void typeKeys(QWidget *widget, const QKeySequence &keys)
{
    QTest::keySequence(widget, keys);
    QTest::keyRelease(widget, Qt::Key_Control);
}

// count lines "  line N", joined by line feeds.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("  line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestDetailFill : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillsInSlices_data();
    void fillsInSlices();
    void wholeTextFirst_data();
    void wholeTextFirst();
    void fillToPosition();
    void otherTextEndsFill_data();
    void otherTextEndsFill();
    void markAtSliceEndKeepsItsLength();
    void scrollPositionKept();

private:
    void showLines(int count, qsizetype sliceLength);
    bool waitForFill();

    std::unique_ptr<QPlainTextEdit> panel;
    DetailFill *fill = nullptr;
    QString tail;
};

void TestDetailFill::init()
{
    panel = std::make_unique<QPlainTextEdit>();
    panel->setReadOnly(true);
    panel->resize(400, 300);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    fill = new DetailFill(panel.get());
}

void TestDetailFill::cleanup()
{
    panel.reset();
    fill = nullptr;
}

void TestDetailFill::showLines(int count, qsizetype sliceLength)
{
    tail = numberedLines(count);
    fill->setSliceLength(sliceLength);
    fill->show(kHead, tail);
}

bool TestDetailFill::waitForFill()
{
    QSignalSpy filled(fill, &DetailFill::filled);
    return !fill->isFilling() || filled.wait(5000);
}

void TestDetailFill::fillsInSlices_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("sliceLength");
    QTest::addColumn<int>("linesAtOnce"); // of the tail; -1: all
    // "  line N" with its line feed: 9 characters up to line 9, 10 up to line 99, 11 beyond.
    QTest::newRow("all at once") << 3000 << int(DetailFill::kSliceLength) << -1;
    QTest::newRow("slice ends on a line end") << 3000 << 10 * 9 << 11;
    QTest::newRow("slice ends inside a line") << 3000 << 10 * 9 + 3 << 11;
    QTest::newRow("slice of one character") << 50 << 1 << 1;
    QTest::newRow("text no longer than a slice") << 20 << 10000 << -1;
}

// The panel holds the first slice up to the end of its line at once, and the whole text once
// the event loop has run.
void TestDetailFill::fillsInSlices()
{
    QFETCH(int, lines);
    QFETCH(int, sliceLength);
    QFETCH(int, linesAtOnce);
    showLines(lines, sliceLength);
    QCOMPARE(fill->isFilling(), linesAtOnce >= 0);
    if (linesAtOnce >= 0) {
        QCOMPARE(panel->toPlainText(), kHead + numberedLines(linesAtOnce) + QLatin1Char('\n'));
    }
    QVERIFY(waitForFill());
    QCOMPARE(panel->toPlainText(), kHead + tail);
    QCOMPARE(panel->document()->blockCount(), 2 + lines);
}

void TestDetailFill::wholeTextFirst_data()
{
    QTest::addColumn<QKeySequence>("keys"); // none: the context menu
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::newRow("select all, copy") << QKeySequence(QKeySequence::SelectAll) << false;
    // A read-only panel scrolls to the end on End.
    QTest::newRow("end") << QKeySequence(Qt::Key_End) << true;
    QTest::newRow("to the end") << QKeySequence(QKeySequence::MoveToEndOfDocument) << false;
    QTest::newRow("select to the end") << QKeySequence(QKeySequence::SelectEndOfDocument) << false;
    QTest::newRow("context menu") << QKeySequence() << false;
}

// What reaches the whole text completes the fill before it acts: a copy of all holds every
// line, the end of the text is its last line, the context menu's Copy and Select All work on it.
void TestDetailFill::wholeTextFirst()
{
    QFETCH(QKeySequence, keys);
    QFETCH(bool, scrolledToEnd);
    showLines(3000, 100);
    QVERIFY(fill->isFilling());
    QSignalSpy filled(fill, &DetailFill::filled);
    if (keys.isEmpty()) {
        // Asked for without a menu that would wait for a choice.
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        QSignalSpy asked(panel.get(), &QWidget::customContextMenuRequested);
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(panel->viewport(), &event);
        QCOMPARE(asked.count(), 1);
    } else {
        typeKeys(panel.get(), keys);
    }
    QVERIFY(!fill->isFilling());
    QCOMPARE(filled.count(), 1);
    QCOMPARE(panel->toPlainText(), kHead + tail);
    if (keys == QKeySequence::SelectAll) {
        typeKeys(panel.get(), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), kHead + tail);
    }
    if (scrolledToEnd) {
        const QPoint bottom(2, panel->viewport()->height() - 2);
        QCOMPARE(panel->cursorForPosition(bottom).block().text(), QStringLiteral("  line 2999"));
    }
}

void TestDetailFill::fillToPosition()
{
    showLines(3000, 100);
    const qsizetype position = kHead.size() + tail.indexOf(QStringLiteral("line 2000"));
    fill->fillTo(position + 9);
    const QString shown = panel->toPlainText();
    QVERIFY(shown.size() >= position + 9);
    QCOMPARE(shown.mid(position, 9), QStringLiteral("line 2000"));
    QVERIFY(shown.endsWith(QLatin1String("line 2000\n")));
    QVERIFY(fill->isFilling());
    QVERIFY(waitForFill());
    QCOMPARE(panel->toPlainText(), kHead + tail);
}

void TestDetailFill::otherTextEndsFill_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("cleared") << 0;
    QTest::newRow("other text set") << 1;
    QTest::newRow("shown again") << 2;
}

// No line of a text whose fill was ended comes after the text that replaced it.
void TestDetailFill::otherTextEndsFill()
{
    QFETCH(int, change);
    showLines(3000, 100);
    QString expected;
    if (change == 0) {
        panel->clear();
    } else if (change == 1) {
        expected = QStringLiteral("other");
        panel->setPlainText(expected);
    } else {
        expected = QStringLiteral("Path: small\n  1\n  2");
        fill->show(expected, QString());
    }
    QVERIFY(!fill->isFilling());
    QSignalSpy filled(fill, &DetailFill::filled);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(panel->toPlainText(), expected);
    QCOMPARE(filled.count(), 0);
}

// A mark that ends where the panel's text ends, before a slice, keeps its length.
void TestDetailFill::markAtSliceEndKeepsItsLength()
{
    showLines(3000, 100);
    const QString shown = panel->toPlainText();
    const int lastLine = int(shown.lastIndexOf(QStringLiteral("  line ")));
    const int lineEnd = int(shown.size()) - (shown.endsWith(QLatin1Char('\n')) ? 1 : 0);
    QTextCursor mark(panel->document());
    mark.setPosition(lastLine);
    mark.setPosition(lineEnd, QTextCursor::KeepAnchor);
    panel->setTextCursor(mark);
    const QString marked = mark.selectedText();
    QVERIFY(marked.startsWith(QLatin1String("  line ")));
    QVERIFY(waitForFill());
    QCOMPARE(mark.selectedText(), marked);
    QCOMPARE(panel->textCursor().selectedText(), marked);
}

void TestDetailFill::scrollPositionKept()
{
    showLines(3000, 2000);
    QScrollBar *bar = panel->verticalScrollBar();
    QVERIFY(bar->maximum() > 50);
    bar->setValue(50);
    const QString firstShown = panel->cursorForPosition(QPoint(2, 2)).block().text();
    QVERIFY(waitForFill());
    QCOMPARE(bar->value(), 50);
    QCOMPARE(panel->cursorForPosition(QPoint(2, 2)).block().text(), firstShown);
}

QTEST_MAIN(TestDetailFill)
#include "tst_detailfill.moc"
