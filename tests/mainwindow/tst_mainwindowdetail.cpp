/*
 * Drives a real MainWindow through its own widgets. A test describes a document as JSON, open()
 * writes it into a temporary folder and loads it, a tree row is made current, and the panel's
 * plain text, marks, wrap mode or clipboard copy are compared. init() and cleanup() give each test
 * its own window and folder, so nothing set on a window reaches the next test. Long lists may
 * enter the panel in slices as the event loop turns: tests that watch this set the slice length
 * before the list is requested, and call waitForFill() where they need the finished text.
 */
#include "DetailFill.h"
#include "MainWindow.h"
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextOption>
#include <QtTest>

// The detail panel's text for each kind of row, the complete value list on request, and where
// a find hit is marked. Documents come from the fixture adapter.
class TestMainWindowDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelShowsCurrentRow_data();
    void panelShowsCurrentRow();
    void findHitIsMarked_data();
    void findHitIsMarked();
    void noRowEmptiesPanel();
    void longCompleteListKeepsMarkAndCopy_data();
    void longCompleteListKeepsMarkAndCopy();
    void otherRowDuringFill();
    void copyAllDuringFill();
    void longLinesBreakAnywhere_data();
    void longLinesBreakAnywhere();

private:
    void open(const QJsonObject &document);
    // The key chain joins the row labels from the top level down with slashes, as in "a/[2]/b".
    QTreeWidgetItem *item(const QString &keyChain) const;
    QTreeWidget *tree() const { return windowtest::treeOf(*window); }
    // Looked up by object name on every call, so no pointer is kept from one test's window to the
    // next.
    QPlainTextEdit *panel() const { return window->findChild<QPlainTextEdit *>("detailPanel"); }
    bool showAllBarShown() const
    {
        // Asks whether the bar would show if the window did, so the answer doesn't depend on the
        // window being on screen.
        return window->findChild<QWidget *>("showAllBar")->isVisibleTo(window.get());
    }
    void setFindPattern(const QString &pattern, bool inValues, bool uncapped);
    bool waitForFill() const;

    // Declared before the window, so that it outlives the window in default destruction too.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<MainWindow> window;
};

namespace {

// The expected headings and the type text spell 250000 and 1000 out, so a change to either
// constant has to be made there as well. The find test also needs more than 200,123 entries.
constexpr int kTotal = 250000;
constexpr int kHeld = 1000;

// The three fixed keys are inserted after extra has been copied, so they win over keys of the same
// name in extra. Everything else, such as total or summary, passes through unchanged.
QJsonObject control(const QString &label, const QJsonArray &values, const QJsonObject &extra = {})
{
    QJsonObject node = extra;
    node.insert("label", label);
    node.insert("kind", "control");
    node.insert("values", values);
    return node;
}

QJsonObject document(const QJsonArray &children)
{
    return QJsonObject{{"label", "root"}, {"kind", "container"}, {"children", children}};
}

// 1000 held values of 250,000, with the adapter's complete text.
QJsonObject bigTuple()
{
    // Only the first 1000 numbers go into the values as JSON, while all 250,000 go into the text
    // "[0, 1, ..., 249999]". What the panel shows beyond the first 1000 can therefore come only
    // from the full text.
    QJsonArray held;
    QStringList all;
    all.reserve(kTotal);
    for (int i = 0; i < kTotal; ++i) {
        if (i < kHeld)
            held.append(i);
        all << QString::number(i);
    }
    return control("big", held,
        {{"total", kTotal}, {"truncated", true}, {"summary", "0, 1, 2, ..."},
            {"type", "tuple[250000]"},
            {"full", QLatin1Char('[') + all.join(QLatin1String(", ")) + QLatin1Char(']')}});
}

// Types keys into widget. QTest's release of a modifier key still carries the modifier, and
// the application would take it as held in the tests that follow; a bare release ends that.
void typeKeys(QWidget *widget, const QKeySequence &keys)
{
    QTest::keySequence(widget, keys);
    QTest::keyRelease(widget, Qt::Key_Control);
}

// The panel's lines for the values from up to, but not including, to: indented(0, 3) gives "  0",
// "  1", "  2".
QStringList indented(int from, int to)
{
    QStringList lines;
    for (int i = from; i < to; ++i)
        lines << QStringLiteral("  %1").arg(i);
    return lines;
}

} // namespace

void TestMainWindowDetail::initTestCase()
{
    windowtest::isolateSettings();
}

void TestMainWindowDetail::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
    window = std::make_unique<MainWindow>(QStringLiteral(VEXADICT_FIXTURE_ADAPTER));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindowDetail::cleanup()
{
    // The window goes first, since destroying the folder deletes the document the window has
    // loaded.
    window.reset();
    dir.reset();
}

// A failed check in here returns from this helper only: the test is recorded as failed, but its
// caller carries on with the next statement.
void TestMainWindowDetail::open(const QJsonObject &content)
{
    QFile file(dir->filePath(QStringLiteral("doc.hdict")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(content).toJson(QJsonDocument::Compact));
    // Closing flushes the buffered text to disk before the window reads the file.
    file.close();
    window->openPath(file.fileName());
    // Checked without a turn of the event loop, so the rows have to exist by the time openPath
    // returns. The callers look up their rows straight away and rely on that.
    QVERIFY(tree()->topLevelItemCount() > 0);
}

QTreeWidgetItem *TestMainWindowDetail::item(const QString &keyChain) const
{
    return windowtest::findRow(tree(), keyChain);
}

void TestMainWindowDetail::setFindPattern(const QString &pattern, bool inValues, bool uncapped)
{
    // As the user sets it: the find bar with its options, then the pattern.
    window->findChild<QAction *>("findAction")->trigger();
    // The options precede the pattern so that it is first seen with all of them in force.
    window->findChild<QCheckBox *>("findRegexCheckBox")->setChecked(true);
    window->findChild<QCheckBox *>("findInValuesCheckBox")->setChecked(inValues);
    window->findChild<QCheckBox *>("findInValuesUncappedCheckBox")->setChecked(uncapped);
    window->findChild<QLineEdit *>("findEdit")->setText(pattern);
}

void TestMainWindowDetail::panelShowsCurrentRow_data()
{
    QTest::addColumn<QJsonObject>("content");
    QTest::addColumn<QString>("row"); // key chain
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("barShown");

    // The root, which has no row, is DetailText's case (tst_detailtext).
    const QJsonObject entry2{{"label", "[2]"}, {"pathIndex", 2}, {"kind", "container"},
        {"children", QJsonArray{control("b", {5})}}};
    // An array keeps its elements under "items" rather than "children", and each element has its
    // index as pathIndex. Only [2] has a child, and the path line has to name the element on the
    // way to it.
    const QJsonObject array{{"label", "a"}, {"kind", "container"},
        {"items",
            QJsonArray{QJsonObject{{"label", "[0]"}, {"pathIndex", 0}},
                QJsonObject{{"label", "[1]"}, {"pathIndex", 1}}, entry2}}};
    QTest::newRow("path through an array")
        << document({array}) << QStringLiteral("a/[2]/b") << false
        << QStringList{"Path: a / [2] / b", "Type: integer", "Value: 5", "",
               "Values (showing 1 of 1):", "  5"}
        << false;

    const QStringList bigHeader{"Path: big", "Type: tuple[250000]", "Value: 0, 1, 2, ...", ""};
    QTest::newRow("1000 of 250000") << document({bigTuple()}) << QStringLiteral("big") << false
                                    << bigHeader + QStringList{"Values (showing 1000 of 250000):"}
            + indented(0, kHeld) + QStringList{"  ... truncated"}
                                    << true;
    // After the button is clicked the text has 4 + 1 + 250,000 lines: the heading changes its
    // wording, the truncation line is gone and the bar goes away.
    QTest::newRow("all 250000") << document({bigTuple()}) << QStringLiteral("big") << true
                                << bigHeader + QStringList{"Values (all 250000):"}
            + indented(0, kTotal)
                                << false;

    // The button is clicked although nothing is cut off. The text has to stay as it was, with
    // "showing 5 of 5" rather than "all 5".
    QTest::newRow("five of five") << document({control("five", {1, 2, 3, 4, 5})})
                                  << QStringLiteral("five") << true
                                  << QStringList{"Path: five", "Type: tuple[5]",
                                         "Value: 1, 2, 3, 4, 5", "",
                                         "Values (showing 5 of 5):", "  1", "  2", "  3", "  4",
                                         "  5"}
                                  << false;
    // Without values the panel stops after the type: no value line, no empty line and no heading.
    QTest::newRow("empty tuple") << document(
        {control("none", {}, {{"summary", ""}, {"type", "tuple[0]"}})})
                                 << QStringLiteral("none") << false
                                 << QStringList{"Path: none", "Type: tuple[0]"} << false;
    QTest::newRow("reals, texts and integers as they read")
        << document({control("mixed", {0.1, "plain text", -3, 2.5e-7})}) << QStringLiteral("mixed")
        << false
        << QStringList{"Path: mixed", "Type: tuple[4]", "Value: 0.1, plain text, -3, 2.5e-07", "",
               "Values (showing 4 of 4):", "  0.1", "  plain text", "  -3", "  2.5e-07"}
        << false;
    // The heading's count is the node's entries, 5, although only the two detail lines are listed.
    // The class adds a line of its own before the empty one.
    const QJsonObject iconic{{"label", "img"}, {"kind", "iconic"}, {"class", "region"},
        {"summary", "2 regions"}, {"entries", 5}, {"objectCount", 2}, {"type", "region[2]"},
        {"details", QJsonArray{"area 12", "area 30"}}};
    QTest::newRow("iconic node") << document({iconic}) << QStringLiteral("img") << false
                                 << QStringList{"Path: img", "Type: region[2]", "Value: 2 regions",
                                        "Object class: region", "",
                                        "Values (showing 5 of 5):", "  area 12", "  area 30"}
                                 << false;
}

void TestMainWindowDetail::panelShowsCurrentRow()
{
    QFETCH(QJsonObject, content);
    QFETCH(QString, row);
    QFETCH(bool, showAll);
    QFETCH(QStringList, expected);
    QFETCH(bool, barShown);
    open(content);
    QTreeWidgetItem *target = item(row);
    QVERIFY(target);
    tree()->setCurrentItem(target);
    if (showAll)
        window->findChild<QPushButton *>("showAllValuesButton")->click();
    QVERIFY(!QApplication::overrideCursor()); // the wait cursor is gone again
    // The complete list may still be coming in slices; reading the text earlier could find only
    // its beginning.
    QVERIFY(waitForFill());
    const QStringList lines = panel()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), expected.size());
    QCOMPARE(lines, expected);
    QCOMPARE(showAllBarShown(), barShown);
    // No find pattern is set in this test, so nothing may be marked.
    QVERIFY(panel()->extraSelections().isEmpty());
}

void TestMainWindowDetail::findHitIsMarked_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("inValues");
    QTest::addColumn<bool>("uncapped");
    QTest::addColumn<int>("line"); // -1: no mark
    // Counted from the start of the line, with the two-space indent included. In the value line
    // "beta" follows "Value: " and "alpha, ", 7 + 7 characters, so its column is 14.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("heading");

    // Lines: 0 Path, 1 Type, 2 Value, 3 empty, 4 heading, 5... the values.
    QTest::newRow("in the value line") << "beta|needle" << true << false << 2
                                       << int(QStringLiteral("Value: alpha, ").size()) << "beta"
                                       << "Values (showing 3 of 6):";
    QTest::newRow("in the capped list") << "ee+d" << true << false << 7 << 5 << "eed"
                                        << "Values (showing 3 of 6):";
    QTest::newRow("beyond the cap, uncapped") << "fa[r]" << true << true << 9 << 5 << "far"
                                              << "Values (all 6):";
    // The search covers just the three held values, so "far" gives no hit and the list stays
    // short.
    QTest::newRow("beyond the cap, capped search") << "far" << true << false << -1 << 0 << ""
                                                   << "Values (showing 3 of 6):";
    QTest::newRow("values not searched") << "beta" << false << false << -1 << 0 << ""
                                         << "Values (showing 3 of 6):";
}

void TestMainWindowDetail::findHitIsMarked()
{
    QFETCH(QString, pattern);
    QFETCH(bool, inValues);
    QFETCH(bool, uncapped);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, marked);
    QFETCH(QString, heading);
    // The first row is current after the load; selecting the second one rebuilds the panel.
    open(document({control("first", {"zzz"}),
        control("words", {"alpha", "beta", "a needle"},
            {{"total", 6}, {"truncated", true}, {"summary", "alpha, beta, ..."},
                {"full", "[alpha, beta, a needle, near, so far, gone]"}})}));
    setFindPattern(pattern, inValues, uncapped);
    tree()->setCurrentItem(item(QStringLiteral("words")));

    // In a list this short each line is a block of its own, so block numbers serve as line numbers
    // here.
    QCOMPARE(panel()->document()->findBlockByNumber(4).text(), heading);
    const QList<QTextEdit::ExtraSelection> selections = panel()->extraSelections();
    if (line < 0) {
        QVERIFY(selections.isEmpty());
        return;
    }
    QCOMPARE(selections.size(), 1);
    const QTextCursor mark = selections.first().cursor;
    QCOMPARE(mark.selectedText(), marked);
    QCOMPARE(panel()->document()->findBlock(mark.selectionStart()).blockNumber(), line);
    // Cursor positions count from the start of the document; subtracting the block's position
    // gives the column.
    QCOMPARE(
        mark.selectionStart() - panel()->document()->findBlockByNumber(line).position(), column);
    QCOMPARE(selections.first().format.background().color(), QColor(255, 202, 58));
    // The caret stands at the hit without selecting it: a selection would cover the mark.
    QVERIFY(!panel()->textCursor().hasSelection());
    QCOMPARE(panel()->textCursor().position(), mark.selectionStart());
}

bool TestMainWindowDetail::waitForFill() const
{
    QSignalSpy filled(window->detailFill, &DetailFill::filled);
    // When nothing is filling, no signal would come and the wait would time out, so that case
    // returns true at once. False means the fill did not end within ten seconds.
    return !window->detailFill->isFilling() || filled.wait(10000);
}

void TestMainWindowDetail::longCompleteListKeepsMarkAndCopy_data()
{
    QTest::addColumn<int>("sliceLength");
    QTest::addColumn<bool>("filling");
    // 1 << 24 is 16,777,216, more than the list has lines or characters, so a single slice takes
    // it all.
    QTest::newRow("shown at once") << (1 << 24) << false;
    QTest::newRow("filled in slices") << 1000 << true;
}

// A complete list of 250,000 entries goes into few blocks of many lines; positions, the find
// mark and copies read as with one block per line. A hit in lines the panel has not taken yet
// is marked at once, and the mark stays on it while the rest comes.
void TestMainWindowDetail::longCompleteListKeepsMarkAndCopy()
{
    QFETCH(int, sliceLength);
    QFETCH(bool, filling);
    // Has to come before the row is made current, because that starts the fill.
    window->detailFill->setSliceLength(sliceLength);
    open(document({control("first", {"zzz"}), bigTuple()}));
    // The anchors apply to the value and not to the panel's line, which begins with two blanks.
    // The value lies beyond the 1000 held ones, so the uncapped option is needed, and the hit
    // brings up the complete list without the button.
    setFindPattern(QStringLiteral("^200123$"), true, true);
    window->treeWidget->setCurrentItem(item(QStringLiteral("big")));
    // No event has been processed since the row change, so a sliced fill can't have finished yet.
    QCOMPARE(window->detailFill->isFilling(), filling);
    QCOMPARE(panel()->extraSelections().size(), 1);
    QCOMPARE(panel()->extraSelections().first().cursor.selectedText(), QStringLiteral("200123"));
    QVERIFY(waitForFill());
    // With fewer than 25,000 blocks for 250,005 lines, a block number no longer tells the line.
    // The checks below therefore count lines and positions in the plain text.
    QVERIFY(panel()->document()->blockCount() < kTotal / 10);
    const QStringList lines = panel()->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5 + kTotal);
    QCOMPARE(lines.at(4), QStringLiteral("Values (all 250000):"));
    QCOMPARE(lines.at(5 + 200123), QStringLiteral("  200123"));
    const QList<QTextEdit::ExtraSelection> selections = panel()->extraSelections();
    QCOMPARE(selections.size(), 1);
    QCOMPARE(selections.first().cursor.selectedText(), QStringLiteral("200123"));
    // Adds up the lengths of the lines before the hit, plus one for each break, which takes one
    // position whether it parts blocks or lines within a block. The hit starts two further on,
    // after the indent.
    int position = 0;
    for (int i = 0; i < 5 + 200123; ++i)
        position += int(lines.at(i).size()) + 1;
    QCOMPARE(selections.first().cursor.selectionStart(), position + 2);

    // A selection over several lines is copied with line feeds.
    QTextCursor cursor(panel()->document());
    cursor.setPosition(position + 2);
    // The end lies past the indent, "200123", the break, the next indent and "200124". That
    // selects 6 + 1 + 2 + 6 = 15 characters.
    cursor.setPosition(position + 2 + 6 + 1 + 2 + 6, QTextCursor::KeepAnchor);
    panel()->setTextCursor(cursor);
    panel()->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("200123\n  200124"));
}

// Another row made current while the complete list fills shows that row alone: no line of
// the list comes after it.
void TestMainWindowDetail::otherRowDuringFill()
{
    window->detailFill->setSliceLength(1000);
    open(document({control("first", {"zzz"}), bigTuple()}));
    tree()->setCurrentItem(item(QStringLiteral("big")));
    window->findChild<QPushButton *>("showAllValuesButton")->click();
    // Guards the test's premise: the row below has to change while lines are still outstanding.
    QVERIFY(window->detailFill->isFilling());
    QVERIFY(panel()->toPlainText().startsWith(QLatin1String("Path: big\n")));
    // Made once the fill is under way, so it would record that fill's completion. The count of 0
    // at the end shows that the row change dropped the fill instead of finishing it.
    QSignalSpy filled(window->detailFill, &DetailFill::filled);
    tree()->setCurrentItem(item(QStringLiteral("first")));
    const QString expected = QStringLiteral(
        "Path: first\nType: string\nValue: zzz\n\nValues (showing 1 of 1):\n  zzz");
    QCOMPARE(panel()->toPlainText(), expected);
    QVERIFY(!window->detailFill->isFilling());
    // Gives a slice still queued for the old row the chance to run and spoil the text.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(panel()->toPlainText(), expected);
    QCOMPARE(filled.count(), 0);
}

// Select All and Copy while the list fills copy the complete list.
void TestMainWindowDetail::copyAllDuringFill()
{
    window->detailFill->setSliceLength(1000);
    open(document({bigTuple()}));
    tree()->setCurrentItem(item(QStringLiteral("big")));
    window->findChild<QPushButton *>("showAllValuesButton")->click();
    QVERIFY(window->detailFill->isFilling());
    panel()->setFocus();
    // There is deliberately no waitForFill() before the keys: the panel itself has to supply the
    // lines it hasn't taken yet.
    typeKeys(panel(), QKeySequence::SelectAll);
    typeKeys(panel(), QKeySequence::Copy);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5 + kTotal);
    QCOMPARE(lines.at(4), QStringLiteral("Values (all 250000):"));
    QCOMPARE(lines.mid(5), indented(0, kTotal));
}

void TestMainWindowDetail::noRowEmptiesPanel()
{
    open(document({bigTuple()}));
    tree()->setCurrentItem(item(QStringLiteral("big")));
    // Makes sure the bar was there, so that its absence after the row is cleared means something.
    QVERIFY(showAllBarShown());
    tree()->setCurrentItem(nullptr);
    QVERIFY(panel()->toPlainText().isEmpty());
    QVERIFY(!showAllBarShown());
    QVERIFY(panel()->extraSelections().isEmpty());
}

void TestMainWindowDetail::longLinesBreakAnywhere_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("wrapMode");
    QTest::newRow("short text") << QStringLiteral("plate inspection, left side")
                                << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With its two-space indent the line is exactly 10,000 characters long, and it still wraps at
    // word boundaries.
    QTest::newRow("ten thousand characters")
        << QString(10000 - 2, QLatin1Char('x')) << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Broken at word boundaries, a line this long without a blank takes minutes to lay out.
    QTest::newRow("two million characters without a blank") << QString(2000000, QLatin1Char('x'))
            + QStringLiteral(".png") << int(QTextOption::WrapAnywhere);
}

void TestMainWindowDetail::longLinesBreakAnywhere()
{
    QFETCH(QString, value);
    // The summary is cut to 120 characters to keep the value line short, which leaves the line in
    // the list as the only very long one.
    open(document({control("text", {value}, {{"summary", value.left(120)}})}));
    tree()->setCurrentItem(item(QStringLiteral("text")));
    QTEST(int(panel()->wordWrapMode()), "wrapMode");
    // Wrapping belongs to the layout alone: the value stays one line of the text, with no break
    // put into it.
    QVERIFY(panel()->toPlainText().endsWith(QLatin1String("\n  ") + value));
    // Painting lays the lines out.
    QVERIFY(!panel()->viewport()->grab().isNull());
}

QTEST_MAIN(TestMainWindowDetail)
#include "tst_mainwindowdetail.moc"
