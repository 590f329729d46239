/*
 * Drives the find bar of a real main window through its boxes, edit, buttons and actions, then
 * reads the outcome from the status label, the current tree row, cell backgrounds and the detail
 * panel's marks. Before a test body runs, init has made a window, loaded the sample document from
 * a temporary folder and opened the bar. A body then sets options, puts text into the edit and
 * compares at once, so it relies on searches finishing inside the call. Expected lists come from
 * the paired _data slots and follow tree order. Reading the hits steps through them, so anything
 * tied to the first landing must be checked with that in mind.
 */
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using windowtest::findRow;
using windowtest::isShown;
using windowtest::rowPath;

namespace {

// Compared exactly by painted(), so it has to equal the colour the window paints with.
const QColor kHighlightColor(255, 244, 140);
// U+212A folds to a plain k when case is ignored, yet it is a different code point from the letter
// K. "KELVIN" therefore finds this label without case, and "Kelvin" misses it with case matched.
const QString kKelvin = QString(QChar(0x212A)) + QStringLiteral("elvin");
// U+017F folds to s, so "CLASS" finds this label although it holds no plain s.
const QString kLongS = QStringLiteral("cla") + QString(QChar(0x17F)) + QString(QChar(0x17F));
const QString kUmlaut = QString(QChar(0xE4)) + QStringLiteral("rger");

// On screen: no hidden row and no collapsed ancestor on the way up.
bool visible(const QTreeWidgetItem *item)
{
    if (!isShown(item))
        return false;
    // The walk starts at the parent, because a collapsed item can itself be on screen; its own
    // expansion decides only about its children.
    for (const QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent()) {
        if (!parent->isExpanded())
            return false;
    }
    return true;
}

QJsonObject leaf(const QString &label, const QJsonArray &values)
{
    return QJsonObject{{"label", label}, {"values", values}};
}

// id, my id, width     keys for whole words; id and my id also hold "id" in a value, width
//                      holds 640 and 2.5e-07
// a.b, axb             keys for the literal and the pattern dot
// MiXed, Kelvin        keys for the case rules (the latter with the Kelvin sign)
// keyval               key and value both hold "keyval"
// group/nested         deep_target ("needle", 0.1) and other ("q")
// big                  three of six values held; "13" and "secret" only in the full text
// class, aerger        keys for case beyond ASCII: written with two long s, with an a umlaut
QJsonObject sampleDocument()
{
    // Two parents lie above deep_target, so collapsing the tree puts it out of sight and showing
    // it again means expanding both.
    const QJsonObject nested{{"label", "nested"},
        {"children", QJsonArray{leaf("deep_target", {"needle", 0.1}), leaf("other", {"q"})}}};
    // Neither the held values nor the summary contains 13 or "secret", so a hit on one of them
    // shows that the full text was read.
    const QJsonObject big{{"label", "big"}, {"values", QJsonArray{10, 11, 12}}, {"total", 6},
        {"truncated", true}, {"summary", "[10, 11, 12, ...]"},
        {"full", "[10, 11, 12, 13, 14, secret]"}};
    // The order here is the order of the expected lists. A new row holding "id" or "e" alters
    // several of them: the key search for "id" counts on exactly three hits, "id", "my id" and
    // "width".
    return QJsonObject{{"children",
        QJsonArray{leaf("id", {"idle"}), leaf("my id", {"id card"}), leaf("width", {640, 2.5e-7}),
            leaf("a.b", {"x"}), leaf("axb", {"y"}), leaf("MiXed", {"z"}), leaf(kKelvin, {2}),
            leaf("keyval", {"keyval text"}),
            QJsonObject{{"label", "group"}, {"children", QJsonArray{nested}}}, big,
            leaf(kLongS, {3}), leaf(kUmlaut, {4})}}};
}

} // namespace

// Find in tree on fixture documents: what the pattern options match, which cells are painted,
// the rules of the option boxes, stepping, showing hidden hits, failures and the bar's life.
class TestMainWindowFind : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around each data row, so every row gets
    // a new window. A _data slot runs before init and so has no window to use.
    void initTestCase();
    void init();
    void cleanup();
    void patternOptions_data();
    void patternOptions();
    void realsReadAsTheyAreShown_data();
    void realsReadAsTheyAreShown();
    void highlightedCells_data();
    void highlightedCells();
    void oneSearchPlaceStaysChosen_data();
    void oneSearchPlaceStaysChosen();
    void stepping_data();
    void stepping();
    void hiddenHitShown_data();
    void hiddenHitShown();
    void invalidPattern();
    void closeAndReopen();
    void uncappedValues_data();
    void uncappedValues();
    void newTreeSearchedAgain_data();
    void newTreeSearchedAgain();

private:
    void open(const QJsonObject &document);
    void find(const QString &text) { child<QLineEdit>("findEdit")->setText(text); }
    QStringList matchedRows();
    // The lookup goes by object name and type and gives null when nothing fits. Callers use the
    // result directly, so the names in this file must stay in step with those set by the window.
    template <typename Widget> Widget *child(const char *name) const
    {
        return window->findChild<Widget *>(QLatin1String(name));
    }
    QTreeWidgetItem *row(const QString &path) const { return findRow(tree, path); }
    QString currentRow() const { return rowPath(tree->currentItem()); }
    QString status() const { return child<QLabel>("findStatusLabel")->text(); }
    // Extra selections lie over the text without changing it or the user's own cursor. Each one
    // carries a cursor whose selected text is the marked hit.
    QList<QTextEdit::ExtraSelection> hitMarks() const
    {
        return child<QPlainTextEdit>("detailPanel")->extraSelections();
    }
    // The style is tested too, because a cell without a background returns a default brush, which
    // has no pattern.
    static bool painted(const QTreeWidgetItem *item, int column)
    {
        const QBrush brush = item->background(column);
        return brush.style() == Qt::SolidPattern && brush.color() == kHighlightColor;
    }
    QStringList paintedCells() const;

    // Members are destroyed in reverse order, so the window goes before the folder, and both go
    // before the fixture.
    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MainWindow> window;
    // Not owned: the tree belongs to the window, so the pointer is stale from cleanup until the
    // next init sets it.
    QTreeWidget *tree = nullptr;
};

// Settings are isolated before init makes the first window. If the fixture is not open, the
// failure here keeps Qt Test from running the test functions.
void TestMainWindowFind::initTestCase()
{
    QVERIFY(fixture.isOpen());
    windowtest::isolateSettings();
}

void TestMainWindowFind::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    window = windowtest::makeWindow();
    window->show();
    // Keyboard focus needs an active window; without this wait the focus checks in closeAndReopen
    // could not hold.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    tree = windowtest::treeOf(*window);
    open(sampleDocument());
    child<QAction>("findAction")->trigger();
}

void TestMainWindowFind::cleanup()
{
    // The window goes first, since it has opened a file in the folder and the folder deletes its
    // contents when destroyed.
    window.reset();
    folder.reset();
}

// Writes to the same file name on each call, so a second call within a test replaces the sample
// document. A failed QVERIFY leaves only this helper: the test is marked as failed, but its body
// carries on.
void TestMainWindowFind::open(const QJsonObject &document)
{
    const QString path = windowtest::writeDocument(*folder, QStringLiteral("doc.hdict"), document);
    QVERIFY(!path.isEmpty());
    window->openPath(path);
    QVERIFY(tree->topLevelItemCount() > 0);
}

// The hits in order, as the user meets them: a search lands on the first of its "1/N" and
// Find Next goes through the others and wraps back to the first.
QStringList TestMainWindowFind::matchedRows()
{
    // "1/3" gives a count of 3. A failure text, an empty label or a label such as "2/3" gives an
    // empty list, so call this while the search still stands on its first hit.
    const QString label = status();
    if (!label.startsWith(QLatin1String("1/")))
        return {};
    const int count = label.mid(2).toInt();
    QStringList rows;
    // One step follows each recorded row, the last one included. With three hits the third step
    // wraps from "width" to "id", which leaves the label and current row as they were for the
    // caller's later checks.
    for (int i = 0; i < count; ++i) {
        rows << currentRow();
        child<QAction>("findNextAction")->trigger();
    }
    return rows;
}

// "path:key" and "path:value" for every painted cell, and "path:type" should the type be.
QStringList TestMainWindowFind::paintedCells() const
{
    QStringList cells;
    QStringList rows;
    // The predicate accepts all rows, so paint on collapsed or filtered rows is reported too. Rows
    // are then looked up again by path, which needs paths to be unique within the document.
    windowtest::collectRows(
        tree, tree->invisibleRootItem(), [](const QTreeWidgetItem *) { return true; }, rows);
    // The index is the tree's column number, so this order must follow the tree's columns. It also
    // puts a row's key before its value in the result.
    const char *const columns[] = {":key", ":type", ":value"};
    for (const QString &path : rows) {
        for (int column = 0; column < 3; ++column) {
            if (painted(row(path), column))
                cells << path + QLatin1String(columns[column]);
        }
    }
    return cells;
}

void TestMainWindowFind::patternOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wholeWords");
    QTest::addColumn<bool>("regularExpression");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("inValues");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("literal dot") << "a.b" << false << false << false << false << QStringList{"a.b"};
    QTest::newRow("pattern dot") << "a.b" << false << true << false << false
                                 << QStringList{"a.b", "axb"};
    QTest::newRow("part of a word")
        << "id" << false << false << false << false << QStringList{"id", "my id", "width"};
    // "width" drops out because its "id" stands between the letters w and t.
    QTest::newRow("whole words") << "id" << true << false << false << false
                                 << QStringList{"id", "my id"};
    // A ticked whole-words box has no effect on a regular expression, so "width" is back among the
    // hits.
    QTest::newRow("whole words beside a pattern")
        << "id" << true << true << false << false << QStringList{"id", "my id", "width"};
    QTest::newRow("case ignored") << "mixed" << false << false << false << false
                                  << QStringList{"MiXed"};
    QTest::newRow("case matched") << "mixed" << false << false << true << false << QStringList{};
    QTest::newRow("Kelvin sign folds to k")
        << "KELVIN" << false << false << false << false << QStringList{kKelvin};
    QTest::newRow("Kelvin sign, case matched")
        << "Kelvin" << false << false << true << false << QStringList{};
    QTest::newRow("long s folds to s")
        << "CLASS" << false << false << false << false << QStringList{kLongS};
    QTest::newRow("case ignored beyond ASCII")
        << kUmlaut.toUpper() << false << false << false << false << QStringList{kUmlaut};
    QTest::newRow("pattern across case")
        << "^m.x" << false << true << false << false << QStringList{"MiXed"};
    QTest::newRow("string value") << "needle" << false << false << false << true
                                  << QStringList{"group/nested/deep_target"};
    // The double nearest to 0.1 is not exactly 0.1; the hit depends on the value being written in
    // its shortest form and not with all its digits.
    QTest::newRow("real value in shortest form")
        << "0.1" << false << false << false << true << QStringList{"group/nested/deep_target"};
    // 2.5e-7 is written as "2.5e-07", with a small e and a two-digit exponent. The capital E
    // matches only while case is ignored, which the next row confirms.
    QTest::newRow("real value with its exponent")
        << "5E-07" << false << false << false << true << QStringList{"width"};
    QTest::newRow("real value, case matched")
        << "5E-07" << false << false << true << true << QStringList{};
    QTest::newRow("integer value in decimal")
        << "640" << false << false << false << true << QStringList{"width"};
    // In "640" a further digit follows "64", so there is no word end at that place.
    QTest::newRow("integer value in whole words")
        << "64" << true << false << false << true << QStringList{};
    // "id" is hit through its value "idle" and "width" through the exponent in "2.5e-07"; the
    // other rows have an e in their labels. "my id" is absent because neither its label nor "id
    // card" has one.
    QTest::newRow("keys and values in tree order")
        << "e" << false << false << false << true
        << QStringList{"id", "width", "MiXed", kKelvin, "keyval", "group/nested",
               "group/nested/deep_target", "group/nested/other", kUmlaut};
}

void TestMainWindowFind::patternOptions()
{
    QFETCH(QString, text);
    QFETCH(bool, wholeWords);
    QFETCH(bool, regularExpression);
    QFETCH(bool, matchCase);
    QFETCH(bool, inValues);
    QFETCH(QStringList, expected);

    // The options are set before the text, so the search started by the text sees them all. The
    // box for keys is left at its default, and the rows that expect key hits rely on that being
    // ticked.
    child<QCheckBox>("findWholeWordsCheckBox")->setChecked(wholeWords);
    child<QCheckBox>("findRegexCheckBox")->setChecked(regularExpression);
    child<QCheckBox>("findMatchCaseCheckBox")->setChecked(matchCase);
    child<QCheckBox>("findInValuesCheckBox")->setChecked(inValues);
    find(text);

    // Comparing the hits first is fine here, because matchedRows ends on the first hit again and
    // the label and row checks below still see "1/N".
    QCOMPARE(matchedRows(), expected);
    QCOMPARE(child<QCheckBox>("findWholeWordsCheckBox")->isEnabled(), !regularExpression);
    QCOMPARE(status(),
        expected.isEmpty() ? QStringLiteral("Phrase not found")
                           : QStringLiteral("1/%1").arg(expected.size()));
    if (!expected.isEmpty())
        QCOMPARE(currentRow(), expected.first());
}

void TestMainWindowFind::realsReadAsTheyAreShown_data()
{
    // Rows are named with 17 significant digits, enough to tell any two doubles apart, so that
    // close values do not share a name.
    QTest::addColumn<double>("value");

    // Around each point where the decimal form gives way to the exponent form, and the ends.
    for (const double value : {0.1, -4.01, 2.5e-7, 1e-5, 0.0001, 0.00012, 0.000012, 10000.0,
             100000.0, 1200000.0, 12000000.0, 123456789012.0, 1e15, 1e16, 1e21, 1e22,
             9.999999999999999e22, 5e-324, 1.7976931348623157e308})
        QTest::newRow(qPrintable(QString::number(value, 'g', 17))) << value;
}

// A real value is searched in the text the detail panel shows for it: the variant's own.
void TestMainWindowFind::realsReadAsTheyAreShown()
{
    QFETCH(double, value);

    // JSON has one kind of number and does not tell 10000.0 from 10000, so the type is stated
    // beside the value.
    const auto real = [](double number) {
        return QJsonObject{{"type", 2}, {"value", number}};
    };
    // The neighbour holds another real, about 1.3 for 0.1, so a pattern that matched too freely
    // would bring in a second row.
    open(QJsonObject{{"children",
        QJsonArray{leaf("real", {real(value)}), leaf("neighbour", {real(value * 3 + 1)})}}});
    // Values are ticked before keys are unticked, because the last remaining search place cannot
    // be switched off. With keys off, a hit can come only from the number's text.
    child<QCheckBox>("findRegexCheckBox")->setChecked(true);
    child<QCheckBox>("findInValuesCheckBox")->setChecked(true);
    child<QCheckBox>("findInKeysCheckBox")->setChecked(false);

    // Escaping matters for texts such as "1e+22", where a bare plus would act as a quantifier. The
    // anchors demand the whole text, so a number that merely contains the expected digits does not
    // count.
    find(QLatin1Char('^') + QRegularExpression::escape(QVariant(value).toString())
        + QLatin1Char('$'));

    QCOMPARE(matchedRows(), QStringList{"real"});
}

void TestMainWindowFind::highlightedCells_data()
{
    QTest::addColumn<bool>("inValues");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("keys") << false << QStringList{"keyval:key"};
    QTest::newRow("keys and values") << true << QStringList{"keyval:key", "keyval:value"};
}

void TestMainWindowFind::highlightedCells()
{
    QFETCH(bool, inValues);
    QFETCH(QStringList, cells);

    child<QCheckBox>("findInValuesCheckBox")->setChecked(inValues);
    find(QStringLiteral("keyval"));
    // Hits are counted by row, not by cell: with values searched as well, "keyval" matches twice
    // in one row and the label still says "1/1".
    QCOMPARE(status(), QStringLiteral("1/1"));
    QVERIFY(paintedCells().isEmpty());

    child<QCheckBox>("findHighlightAllCheckBox")->setChecked(true);
    QCOMPARE(paintedCells(), cells);
    // Painting repaints only: the current hit stays.
    child<QCheckBox>("findHighlightAllCheckBox")->setChecked(false);
    QVERIFY(paintedCells().isEmpty());

    // Highlighting stays on across the new search, which must clear the paint of "keyval" before
    // it paints the new hit.
    child<QCheckBox>("findHighlightAllCheckBox")->setChecked(true);
    find(QStringLiteral("a.b"));
    QCOMPARE(paintedCells(), QStringList{"a.b:key"});
}

void TestMainWindowFind::oneSearchPlaceStaysChosen_data()
{
    QTest::addColumn<bool>("keysBefore");
    QTest::addColumn<bool>("valuesBefore");
    QTest::addColumn<QString>("unchecked");
    QTest::addColumn<bool>("keysAfter");
    QTest::addColumn<bool>("valuesAfter");
    QTest::addColumn<bool>("searchedAgain");

    // The first two rows untick the sole search place: it has to come back ticked, and the search
    // is not repeated. In the last two the other place remains, so the hits change and a new
    // search runs.
    QTest::newRow("keys alone") << true << false << "keys" << true << false << false;
    QTest::newRow("values alone") << false << true << "values" << false << true << false;
    QTest::newRow("keys beside values") << true << true << "keys" << false << true << true;
    QTest::newRow("values beside keys") << true << true << "values" << true << false << true;
}

void TestMainWindowFind::oneSearchPlaceStaysChosen()
{
    QFETCH(bool, keysBefore);
    QFETCH(bool, valuesBefore);
    QFETCH(QString, unchecked);
    QFETCH(bool, keysAfter);
    QFETCH(bool, valuesAfter);
    QFETCH(bool, searchedAgain);

    QCheckBox *keys = child<QCheckBox>("findInKeysCheckBox");
    QCheckBox *values = child<QCheckBox>("findInValuesCheckBox");
    // Ticking values first keeps one place chosen while keys is set. Going straight to "values
    // alone" by unticking keys first would run into the very rule under test.
    values->setChecked(true);
    keys->setChecked(keysBefore);
    values->setChecked(valuesBefore);
    // "id" has at least two hits in keys and in values, so a new search shows in the label.
    find(QStringLiteral("id"));
    // Stepping away from the first hit makes a repeated search visible: it lands on "1/" again,
    // while an untouched one stays on "2/".
    child<QAction>("findNextAction")->trigger();
    QCOMPARE(status().left(2), QStringLiteral("2/"));

    (unchecked == QLatin1String("keys") ? keys : values)->click();

    QCOMPARE(keys->isChecked(), keysAfter);
    QCOMPARE(values->isChecked(), valuesAfter);
    // The uncapped option extends the search in values, so it is available only while values are
    // searched.
    QCOMPARE(child<QCheckBox>("findInValuesUncappedCheckBox")->isEnabled(), valuesAfter);
    QCOMPARE(status().left(2), searchedAgain ? QStringLiteral("1/") : QStringLiteral("2/"));
}

void TestMainWindowFind::stepping_data()
{
    // The three lists run in parallel: after step i the label and the row at index i must hold.
    // Every case starts from "1/3" on "id".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("Return wraps to the first")
        << QStringList{"Return", "Return", "Return"} << QStringList{"2/3", "3/3", "1/3"}
        << QStringList{"my id", "width", "id"};
    // Going back from 1/3 wraps to 3/3 and then gives 2/3; the keypad's Enter goes forward like
    // Return and gives 3/3.
    QTest::newRow("Shift+Return wraps to the last") << QStringList{"Shift+Return", "Shift+Return",
        "Enter"} << QStringList{"3/3", "2/3", "3/3"} << QStringList{"width", "my id", "width"};
    QTest::newRow("buttons") << QStringList{"previous button", "next button"}
                             << QStringList{"3/3", "1/3"} << QStringList{"width", "id"};
    QTest::newRow("actions") << QStringList{"Find Previous", "Find Previous", "Find Next"}
                             << QStringList{"3/3", "2/3", "3/3"}
                             << QStringList{"width", "my id", "width"};
}

void TestMainWindowFind::stepping()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, rows);

    find(QStringLiteral("id"));
    QCOMPARE(status(), QStringLiteral("1/3"));
    QCOMPARE(currentRow(), QStringLiteral("id"));
    QVERIFY(child<QToolButton>("findNextButton")->isEnabled());
    QVERIFY(child<QToolButton>("findPreviousButton")->isEnabled());

    // Return and the keypad's Enter are separate key codes in Qt, so both are sent. The last
    // branch takes whatever name is left as Find Previous, so a new kind of step needs its own
    // branch ahead of it.
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        if (step == QLatin1String("Return"))
            QTest::keyClick(child<QLineEdit>("findEdit"), Qt::Key_Return);
        else if (step == QLatin1String("Shift+Return"))
            QTest::keyClick(child<QLineEdit>("findEdit"), Qt::Key_Return, Qt::ShiftModifier);
        else if (step == QLatin1String("Enter"))
            QTest::keyClick(child<QLineEdit>("findEdit"), Qt::Key_Enter, Qt::KeypadModifier);
        else if (step == QLatin1String("next button"))
            child<QToolButton>("findNextButton")->click();
        else if (step == QLatin1String("previous button"))
            child<QToolButton>("findPreviousButton")->click();
        else if (step == QLatin1String("Find Next"))
            child<QAction>("findNextAction")->trigger();
        else
            child<QAction>("findPreviousAction")->trigger();
        QCOMPARE(status(), labels.at(i));
        QCOMPARE(currentRow(), rows.at(i));
        // A jump must move the selection along with the current row, not add to it.
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{tree->currentItem()});
    }
    // Stepping by key must leave the search text as it was.
    QCOMPARE(child<QLineEdit>("findEdit")->text(), QStringLiteral("id"));
}

void TestMainWindowFind::hiddenHitShown_data()
{
    QTest::addColumn<bool>("byFilter");
    QTest::addColumn<bool>("byHighlightAll");

    QTest::newRow("collapsed, jumped to") << false << false;
    QTest::newRow("collapsed, highlighted") << false << true;
    QTest::newRow("filtered out, jumped to") << true << false;
    QTest::newRow("filtered out, highlighted") << true << true;
}

void TestMainWindowFind::hiddenHitShown()
{
    QFETCH(bool, byFilter);
    QFETCH(bool, byHighlightAll);

    // Both pointers are kept across collapsing, filtering and searching, so the test relies on
    // those steps hiding and showing items without rebuilding them.
    QTreeWidgetItem *hit = row(QStringLiteral("group/nested/deep_target"));
    QTreeWidgetItem *other = row(QStringLiteral("group/nested/other"));
    tree->collapseAll();
    if (byFilter)
        window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"))->setText("id");
    // The first hit is a shown row, so the hidden one is reached only by the step under test.
    child<QCheckBox>("findRegexCheckBox")->setChecked(true);
    // The anchors leave out "my id" and "width", so the hits are "id" and then deep_target, and a
    // single Find Next reaches the hidden one.
    find(QStringLiteral("^id$|deep_target"));
    QCOMPARE(currentRow(), QStringLiteral("id"));
    QVERIFY(!visible(hit));

    if (byHighlightAll)
        child<QCheckBox>("findHighlightAllCheckBox")->setChecked(true);
    else
        child<QAction>("findNextAction")->trigger();

    QVERIFY(visible(hit));
    // Highlight all brings its hits into view but does not move the current row; only stepping
    // does.
    QCOMPARE(currentRow(),
        byHighlightAll ? QStringLiteral("id") : QStringLiteral("group/nested/deep_target"));
    // The filter still rules the rows beside the way to the hit.
    QCOMPARE(visible(other), !byFilter);
}

void TestMainWindowFind::invalidPattern()
{
    // Compared as text, so it must equal the window's style sheet to the character.
    const QString kInvalidStyle = QStringLiteral("QLineEdit { background: #ffd6d6; }");
    child<QCheckBox>("findRegexCheckBox")->setChecked(true);
    child<QCheckBox>("findInValuesCheckBox")->setChecked(true);
    find(QStringLiteral("needle"));
    QCOMPARE(hitMarks().size(), 1);

    // An unclosed group is not a valid regular expression. The marks of the previous search must
    // go, while the current row stays on its last hit.
    find(QStringLiteral("("));
    QCOMPARE(child<QLineEdit>("findEdit")->styleSheet(), kInvalidStyle);
    QCOMPARE(status(), QStringLiteral("Invalid pattern"));
    QVERIFY(!child<QToolButton>("findNextButton")->isEnabled());
    QVERIFY(!child<QToolButton>("findPreviousButton")->isEnabled());
    QVERIFY(hitMarks().isEmpty());
    // Stepping has nothing to go to.
    QTest::keyClick(child<QLineEdit>("findEdit"), Qt::Key_Return);
    QCOMPARE(currentRow(), QStringLiteral("group/nested/deep_target"));

    // As a pattern the parentheses only group, so the marked text is "needle" without them. A
    // valid pattern also takes the error colour away.
    find(QStringLiteral("(needle)"));
    QCOMPARE(child<QLineEdit>("findEdit")->styleSheet(), QString());
    QCOMPARE(status(), QStringLiteral("1/1"));
    QCOMPARE(hitMarks().size(), 1);
    QCOMPARE(hitMarks().first().cursor.selectedText(), QStringLiteral("needle"));

    // Empty text counts as no search, not as a failure: no message, no colour and no marks.
    find(QString());
    QCOMPARE(child<QLineEdit>("findEdit")->styleSheet(), QString());
    QCOMPARE(status(), QString());
    QVERIFY(hitMarks().isEmpty());
}

void TestMainWindowFind::closeAndReopen()
{
    child<QCheckBox>("findInValuesCheckBox")->setChecked(true);
    child<QCheckBox>("findHighlightAllCheckBox")->setChecked(true);
    find(QStringLiteral("id"));
    // The current row is "id", whose value "idle" gives the panel its one mark.
    QCOMPARE(hitMarks().size(), 1);
    QVERIFY(!paintedCells().isEmpty());
    child<QLineEdit>("findEdit")->setFocus();
    // Focus can arrive through the event loop, so it is waited for and not checked once.
    QTRY_VERIFY(child<QLineEdit>("findEdit")->hasFocus());

    QTest::keyClick(child<QLineEdit>("findEdit"), Qt::Key_Escape);

    QVERIFY(!child<QWidget>("findBar")->isVisible());
    QVERIFY(paintedCells().isEmpty());
    QVERIFY(hitMarks().isEmpty());
    QCOMPARE(child<QLineEdit>("findEdit")->text(), QStringLiteral("id"));
    // No hits are left to step to, and no pattern marks a row that holds the text.
    child<QAction>("findNextAction")->trigger();
    QCOMPARE(currentRow(), QStringLiteral("id"));
    // The value "id card" would be marked if the pattern were still in force after closing.
    tree->setCurrentItem(row(QStringLiteral("my id")));
    QVERIFY(hitMarks().isEmpty());
    QVERIFY(paintedCells().isEmpty());

    // "axb" holds no "id", so finding "id" current after reopening shows that the search ran
    // again. Moving the focus to the tree also shows that the shortcut works from there and
    // returns the focus to the edit.
    tree->setCurrentItem(row(QStringLiteral("axb")));
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);

    QVERIFY(child<QWidget>("findBar")->isVisible());
    QTRY_VERIFY(child<QLineEdit>("findEdit")->hasFocus());
    // The kept text comes back selected, so typing replaces it.
    QCOMPARE(child<QLineEdit>("findEdit")->selectedText(), QStringLiteral("id"));
    QCOMPARE(status(), QStringLiteral("1/3"));
    QCOMPARE(currentRow(), QStringLiteral("id"));
    QCOMPARE(hitMarks().size(), 1);
    QVERIFY(!paintedCells().isEmpty());
}

void TestMainWindowFind::uncappedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("uncapped");
    QTest::addColumn<QStringList>("expected");
    // The complete text is fetched by the search and once more by the detail panel that marks
    // the hit in it; a jump fills the panel only once.
    QTest::addColumn<int>("fullTextFetches");

    // 11 is among the held values, so even the uncapped search finds it without asking for the
    // full text.
    QTest::newRow("held value, capped") << "11" << false << QStringList{"big"} << 0;
    QTest::newRow("held value, uncapped") << "11" << true << QStringList{"big"} << 0;
    QTest::newRow("text beyond the cut, capped") << "secret" << false << QStringList{} << 0;
    QTest::newRow("text beyond the cut, uncapped") << "secret" << true << QStringList{"big"} << 2;
    QTest::newRow("integer beyond the cut, uncapped") << "13" << true << QStringList{"big"} << 2;
}

void TestMainWindowFind::uncappedValues()
{
    QFETCH(QString, text);
    QFETCH(bool, uncapped);
    QFETCH(QStringList, expected);
    QFETCH(int, fullTextFetches);

    QVERIFY(!child<QCheckBox>("findInValuesUncappedCheckBox")->isEnabled());
    child<QCheckBox>("findInValuesCheckBox")->setChecked(true);
    QVERIFY(child<QCheckBox>("findInValuesUncappedCheckBox")->isEnabled());
    child<QCheckBox>("findInValuesUncappedCheckBox")->setChecked(uncapped);
    // The fixture lives as long as the test class and its counter keeps running, so only the
    // difference belongs to this search.
    const long long fetchesBefore = fixture.callCount("vx_node_full_value_text");

    find(text);

    // Read before matchedRows, whose steps could fill the panel again and add to the count.
    QCOMPARE(fixture.callCount("vx_node_full_value_text") - fetchesBefore, fullTextFetches);
    if (!expected.isEmpty()) {
        // The detail panel shows the hit inside the list it was found in.
        QCOMPARE(hitMarks().size(), 1);
        QCOMPARE(hitMarks().first().cursor.selectedText(), text);
    }
    QCOMPARE(matchedRows(), expected);
}

void TestMainWindowFind::newTreeSearchedAgain_data()
{
    QTest::addColumn<bool>("emptyFolder");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("label");

    // "valid" and "idea" both contain "id" and "zzz" does not, hence two hits.
    QTest::newRow("another file") << false << QStringList{"valid", "group2/idea"} << "1/2";
    QTest::newRow("a folder without files") << true << QStringList{} << "Phrase not found";
}

void TestMainWindowFind::newTreeSearchedAgain()
{
    QFETCH(bool, emptyFolder);
    QFETCH(QStringList, expected);
    QFETCH(QString, label);

    child<QCheckBox>("findHighlightAllCheckBox")->setChecked(true);
    find(QStringLiteral("id"));
    QCOMPARE(status(), QStringLiteral("1/3"));

    // The temporary folder is deleted at the end of its block, so the checks below run on what the
    // window took in during openPath.
    if (emptyFolder) {
        const QTemporaryDir empty;
        window->openPath(empty.path());
    } else {
        QTemporaryDir other;
        const QJsonObject document{{"children",
            QJsonArray{leaf("valid", {1}), leaf("zzz", {2}),
                QJsonObject{{"label", "group2"}, {"children", QJsonArray{leaf("idea", {3})}}}}}};
        window->openPath(windowtest::writeDocument(other, QStringLiteral("other.hdict"), document));
    }

    // The text is not entered again: the window itself has to repeat the search on the new tree
    // and drop the old "1/3".
    QCOMPARE(matchedRows(), expected);
    QCOMPARE(status(), label);
    // Highlighting was switched on for the old tree and must carry over to the new rows.
    if (!emptyFolder)
        QCOMPARE(paintedCells(), (QStringList{"valid:key", "group2/idea:key"}));
}

// The class is declared in a source file, so the moc output is included below; without it the
// functions that Q_OBJECT declares would have no definitions to link.
QTEST_MAIN(TestMainWindowFind)
#include "tst_mainwindowfind.moc"
