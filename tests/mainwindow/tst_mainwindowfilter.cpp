#include "WindowTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using windowtest::findRow;

namespace {

QJsonObject leaf(const QString &label, const QString &summary, const QString &type = "string")
{
    return QJsonObject{
        {"label", label}, {"values", QJsonArray{summary}}, {"summary", summary}, {"type", type}};
}

QJsonObject container(const QString &label, const QJsonArray &children)
{
    return QJsonObject{{"label", label}, {"children", children}};
}

// Alpha
//   beta     "1, 2"
//   Gamma    "needle value"
// Parent
//   child1   "x"
//   child2   "y"
// Typed      "plain"   (type "special_type")
// long       first three of five values shown
// picture    an image
QJsonObject sampleDocument()
{
    QJsonObject longTuple{{"label", "long"}, {"values", QJsonArray{1, 2, 3}}, {"total", 5},
        {"truncated", 1}, {"summary", "[1, 2, 3, ...]"}, {"full", "[1, 2, 3, 4, 5]"}};
    QJsonObject picture{{"label", "picture"}, {"class", "image"}, {"summary", "640 x 480"}};
    return QJsonObject{{"children",
        QJsonArray{container("Alpha", {leaf("beta", "1, 2"), leaf("Gamma", "needle value")}),
            container("Parent", {leaf("child1", "x"), leaf("child2", "y")}),
            leaf("Typed", "plain", "special_type"), longTuple, picture}}};
}

// group0..group5, each holding item0..item7, each holding "name" ("part") and x0..x2 ("7");
// beside them a chain 30 levels deep ending in "innermost".
QJsonObject generatedDocument()
{
    const QJsonObject x{
        {"label", "x{i}"}, {"values", QJsonArray{7}}, {"summary", "7"}, {"repeat", 3}};
    const QJsonObject name{{"label", "name"}, {"values", QJsonArray{"part"}}, {"summary", "part"}};
    const QJsonObject item{{"label", "item{i}"}, {"children", QJsonArray{name, x}}, {"repeat", 8}};
    const QJsonObject group{{"label", "group{i}"}, {"children", QJsonArray{item}}, {"repeat", 6}};
    const QJsonObject chain{{"label", "level{i}"}, {"nest", 30},
        {"children", QJsonArray{leaf("innermost", "deep value")}}};
    return QJsonObject{{"children", QJsonArray{group, chain, leaf("tail", "end")}}};
}

// The filter's rules written out plainly, as a reference for the window's passes.
bool containsText(const DictNode &node, const QString &text)
{
    return node.label.contains(text, Qt::CaseInsensitive)
        || node.valueSummary.contains(text, Qt::CaseInsensitive);
}

bool subtreeContains(const DictNode &node, const QString &text)
{
    return containsText(node, text)
        || std::any_of(node.children.cbegin(), node.children.cend(),
            [&](const std::shared_ptr<DictNode> &child) { return subtreeContains(*child, text); });
}

// The key paths of the rows a filter for text shows below parent, in tree order, and of those
// it expands: a row shows when it or a row below it contains the text, and opens when a child
// shows.
void referenceRows(const DictNode &parent, const QString &prefix, const QString &text,
    QStringList &shown, QStringList &expanded)
{
    for (const std::shared_ptr<DictNode> &child : parent.children) {
        if (!subtreeContains(*child, text))
            continue;
        const QString path = prefix.isEmpty() ? child->label : prefix + '/' + child->label;
        shown << path;
        if (std::any_of(child->children.cbegin(), child->children.cend(),
                [&](const std::shared_ptr<DictNode> &below) {
                    return subtreeContains(*below, text);
                }))
            expanded << path;
        referenceRows(*child, path, text, shown, expanded);
    }
}

// list holding e0 to e4, then tail.
QJsonObject listDocument()
{
    return QJsonObject{{"children",
        QJsonArray{container("list",
                       {leaf("e0", "a"), leaf("e1", "b"), leaf("e2", "c"), leaf("e3", "d"),
                           leaf("e4", "e")}),
            leaf("tail", "t")}}};
}

// The keys of the rows in the tree below row, in the order the view has them.
QStringList rowsInTree(const QTreeWidgetItem *row)
{
    QStringList keys;
    for (int i = 0; i < row->childCount(); ++i)
        keys << row->child(i)->text(0);
    return keys;
}

// Every row made below row is in the tree, in the order of its node's children.
void verifyEveryRowInOrder(const QTreeWidgetItem *row)
{
    const DictNode *node = NodeTreeItem::of(row)->node();
    QVERIFY(row->childCount() == 0 || row->childCount() == int(node->children.size()));
    for (int i = 0; i < row->childCount(); ++i) {
        QCOMPARE(NodeTreeItem::of(row->child(i))->node(), node->children[std::size_t(i)].get());
        verifyEveryRowInOrder(row->child(i));
    }
}

} // namespace

class TestMainWindowFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void filterRules_data();
    void filterRules();
    void clearingKeepsExpansions();
    void filterAppliesToNextDocument();
    void reapplyBelowShownRow_data();
    void reapplyBelowShownRow();
    void expandKeepsFilteredRowsHidden();
    void contextMenu_data();
    void contextMenu();
    void contextMenuOnEmptyTree();
    void passEqualsReference_data();
    void passEqualsReference();
    void textChangedDuringPass_data();
    void textChangedDuringPass();
    void typingDropsRunningPass();
    void rowsExpandedDuringPass();
    void findDuringPass();
    void rowsReplacedDuringPass_data();
    void rowsReplacedDuringPass();
    void slicedPassIsLaidOutAndPainted();
    void revealedRowTakesItsPlace_data();
    void revealedRowTakesItsPlace();
    void currentRowAndFilter_data();
    void currentRowAndFilter();
    void expandReachesRowsOutOfTheTree();
    void clearingPutsBackEveryRowInOrder();

private:
    // Opens the generated document and makes every filter pass run one step per turn of the
    // event loop.
    void openSliced();
    void waitForPass();
    // Right-clicks at pos in the tree's viewport; returns the menu's entries ("-" for a
    // separator, empty when no menu opened) after triggering the entry named trigger.
    QStringList rightClick(QTreeWidget *tree, const QPoint &pos, const QString &trigger);

    FixtureControl fixture;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    QTreeWidget *tree = nullptr;
    QLineEdit *filter = nullptr;
};

void TestMainWindowFilter::initTestCase()
{
    windowtest::isolateSettings();
    QVERIFY(fixture.isOpen());
    QVERIFY(folder.isValid());
}

void TestMainWindowFilter::init()
{
    window = windowtest::makeWindow();
    tree = windowtest::treeOf(*window);
    filter = window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    window->openPath(windowtest::writeDocument(folder, "a.hdict", sampleDocument()));
    QCOMPARE(tree->topLevelItemCount(), 5);
}

void TestMainWindowFilter::filterRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("expanded");

    QTest::newRow("key, case ignored")
        << "gAMMA" << QStringList{"Alpha", "Alpha/Gamma"} << QStringList{"Alpha"};
    QTest::newRow("value summary")
        << "NEEDLE" << QStringList{"Alpha", "Alpha/Gamma"} << QStringList{"Alpha"};
    QTest::newRow("matching parent hides its children")
        << "parent" << QStringList{"Parent"} << QStringList{};
    QTest::newRow("type column never matched") << "special" << QStringList{} << QStringList{};
    QTest::newRow("beyond the shown values") << "5" << QStringList{} << QStringList{};
    QTest::newRow("a blank is a filter")
        << " " << QStringList{"Alpha", "Alpha/beta", "Alpha/Gamma", "long", "picture"}
        << QStringList{"Alpha"};
    QTest::newRow("several children")
        << "child" << QStringList{"Parent", "Parent/child1", "Parent/child2"}
        << QStringList{"Parent"};
    QTest::newRow("no match") << "nothing like it" << QStringList{} << QStringList{};
}

void TestMainWindowFilter::filterRules()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, expanded);

    // Start from a different filter, so that every row's flags have to change.
    filter->setText(QStringLiteral("Parent"));
    filter->setText(text);

    QCOMPARE(windowtest::shownRows(tree), shown);
    QCOMPARE(windowtest::expandedShownRows(tree), expanded);
}

void TestMainWindowFilter::clearingKeepsExpansions()
{
    filter->setText(QStringLiteral("gamma"));
    QCOMPARE(windowtest::shownRows(tree), QStringList({"Alpha", "Alpha/Gamma"}));

    filter->clear();

    QCOMPARE(windowtest::shownRows(tree),
        QStringList({"Alpha", "Alpha/beta", "Alpha/Gamma", "Parent", "Parent/child1",
            "Parent/child2", "Typed", "long", "picture"}));
    // Every flag is cleared, also below rows the filter had hidden.
    QStringList flagged;
    windowtest::collectRows(
        tree, tree->invisibleRootItem(),
        [](const QTreeWidgetItem *item) { return windowtest::isRowHidden(item); }, flagged);
    QVERIFY(flagged.isEmpty());
    QCOMPARE(windowtest::expandedRows(tree), QStringList{"Alpha"});
}

void TestMainWindowFilter::filterAppliesToNextDocument()
{
    filter->setText(QStringLiteral("child2"));
    window->openPath(windowtest::writeDocument(folder, "b.hdict",
        QJsonObject{{"children",
            QJsonArray{container("Other", {leaf("child2", "z")}), leaf("child1", "w")}}}));

    QCOMPARE(windowtest::shownRows(tree), QStringList({"Other", "Other/child2"}));
    QCOMPARE(windowtest::expandedShownRows(tree), QStringList{"Other"});
}

void TestMainWindowFilter::reapplyBelowShownRow_data()
{
    QTest::addColumn<QString>("earlierFilter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");

    const QStringList wayOnly{"A", "A/B", "A/B/target", "X"};
    QTest::newRow("hidden ancestors") << ""
                                      << "X" << wayOnly;
    QTest::newRow("flags left by an earlier filter") << "c2"
                                                     << "X" << wayOnly;
    QTest::newRow("shown ancestors") << ""
                                     << "c1" << QStringList{"A", "A/B", "A/B/c1", "A/B/target"};
    QTest::newRow("no filter") << "X"
                               << ""
                               << QStringList{"A", "A/B", "A/B/c1", "A/B/c2", "A/B/target",
                                      "A/B/target/t1", "X"};
}

// Something other than the filter shows a row, as the navigation does for a kept key path:
// each hidden row on the way down is shown and has the filter re-applied below it, so its
// other children show what the filter says rather than what their flags last held.
void TestMainWindowFilter::reapplyBelowShownRow()
{
    QFETCH(QString, earlierFilter);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    window->openPath(windowtest::writeDocument(folder, "nested.hdict",
        QJsonObject{{"children",
            QJsonArray{container("A",
                           {container("B",
                               {leaf("c1", "1"), leaf("c2", "2"),
                                   container("target", {leaf("t1", "3")})})}),
                leaf("X", "x")}}}));
    filter->setText(earlierFilter);
    filter->setText(text);
    QTreeWidgetItem *target = findRow(tree, QStringLiteral("A/B/target"));
    QVERIFY(target);

    window->revealRow(target);

    QCOMPARE(windowtest::shownRows(tree), shown);
}

void TestMainWindowFilter::expandKeepsFilteredRowsHidden()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    filter->setText(QStringLiteral("parent"));
    QTreeWidgetItem *parent = findRow(tree, QStringLiteral("Parent"));
    QVERIFY(parent && !parent->isExpanded());
    const QPoint pos(3, tree->visualItemRect(parent).center().y());

    QCOMPARE(rightClick(tree, pos, QStringLiteral("Expand")),
        QStringList({"Copy Key", "Filter by this Key", "-", "Expand", "Collapse"}));

    QCOMPARE(windowtest::expandedRows(tree), QStringList{"Parent"});
    QCOMPARE(windowtest::shownRows(tree), QStringList{"Parent"});
}

QStringList TestMainWindowFilter::rightClick(
    QTreeWidget *view, const QPoint &pos, const QString &trigger)
{
    QStringList entries;
    bool handled = false;
    QTimer::singleShot(0, this, [&] {
        handled = true;
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == trigger)
                chosen = action;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    if (!QTest::qWaitFor([&] { return handled; }))
        entries << QStringLiteral("(menu never inspected)");
    return entries;
}

void TestMainWindowFilter::contextMenu_data()
{
    QTest::addColumn<QString>("row"); // empty: below the last row
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("clipboard"); // expected clipboard text, when copying
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("expanded");

    const QStringList withChildren{"-", "Expand", "Collapse"};
    QTest::newRow("key of a row with children")
        << "Alpha" << 0 << QStringList{"Copy Key", "Filter by this Key"} + withChildren
        << "Copy Key"
        << "Alpha"
        << "" << QStringList{};
    QTest::newRow("key of a leaf, filter by it")
        << "Typed" << 0 << QStringList{"Copy Key", "Filter by this Key"} << "Filter by this Key"
        << ""
        << "Typed" << QStringList{};
    QTest::newRow("value of a row with children, expand")
        << "Alpha" << 2 << QStringList{"Copy Value"} + withChildren << "Expand"
        << ""
        << "" << QStringList{"Alpha"};
    QTest::newRow("complete value of a truncated tuple")
        << "long" << 2 << QStringList{"Copy Value"} << "Copy Value"
        << "[1, 2, 3, 4, 5]"
        << "" << QStringList{};
    QTest::newRow("value of a string") << "Typed" << 2 << QStringList{"Copy Value"} << "Copy Value"
                                       << "plain"
                                       << "" << QStringList{};
    QTest::newRow("value of an image row is its summary")
        << "picture" << 2 << QStringList{"Copy Value"} << "Copy Value"
        << "640 x 480"
        << "" << QStringList{};
    QTest::newRow("type of a row with children")
        << "Parent" << 1 << QStringList{"Expand", "Collapse"} << "Expand"
        << ""
        << "" << QStringList{"Parent"};
    QTest::newRow("type of a leaf") << "Typed" << 1 << QStringList{} << ""
                                    << ""
                                    << "" << QStringList{};
    QTest::newRow("below the rows")
        << "" << 0 << QStringList{"Expand All", "Collapse All"} << "Expand All"
        << ""
        << "" << QStringList{"Alpha", "Parent"};
}

void TestMainWindowFilter::contextMenu()
{
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(QStringList, entries);
    QFETCH(QString, trigger);
    QFETCH(QString, clipboard);
    QFETCH(QString, filterText);
    QFETCH(QStringList, expanded);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    tree->collapseAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QPoint pos(tree->header()->sectionViewportPosition(column) + 3, 0);
    if (row.isEmpty()) {
        pos.setY(tree->viewport()->height() - 3);
    } else {
        QTreeWidgetItem *item = findRow(tree, row);
        QVERIFY(item);
        pos.setY(tree->visualItemRect(item).center().y());
    }

    QCOMPARE(rightClick(tree, pos, trigger), entries);
    QCOMPARE(QApplication::clipboard()->text(),
        clipboard.isEmpty() ? QStringLiteral("before") : clipboard);
    QCOMPARE(filter->text(), filterText);
    QCOMPARE(windowtest::expandedRows(tree), expanded);
    // The view lays the opened rows out.
    for (const QString &opened : expanded)
        QVERIFY(tree->visualItemRect(findRow(tree, opened)->child(0)).isValid());
    if (!filterText.isEmpty())
        QCOMPARE(windowtest::shownRows(tree), QStringList{filterText});
}

void TestMainWindowFilter::contextMenuOnEmptyTree()
{
    window->openPath(windowtest::writeDocument(folder, "empty.hdict", QJsonObject{}));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(tree->topLevelItemCount(), 0);

    QCOMPARE(rightClick(tree, QPoint(10, 10), QString()), QStringList{});
}

void TestMainWindowFilter::openSliced()
{
    window->openPath(windowtest::writeDocument(folder, "generated.hdict", generatedDocument()));
    QCOMPARE(tree->topLevelItemCount(), 8);
    window->treeFilterSlicing = MainWindow::TreeFilterSlicing{1, 0, 0};
}

void TestMainWindowFilter::waitForPass()
{
    QTRY_VERIFY(!window->treeFilterPass);
    QVERIFY(tree->updatesEnabled());
}

void TestMainWindowFilter::passEqualsReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sliced");
    for (const char *text :
        {"item1", "x2", "NAME", "part", "group3", "innermost", "level2", "7", "zzz", " "}) {
        QTest::addRow("%s, at once", text) << QString::fromLatin1(text) << false;
        QTest::addRow("%s, in slices", text) << QString::fromLatin1(text) << true;
    }
}

// Filtered at once or one step per turn of the event loop, the rows end as the plain
// recursive rules say.
void TestMainWindowFilter::passEqualsReference()
{
    QFETCH(QString, text);
    QFETCH(bool, sliced);
    window->openPath(windowtest::writeDocument(folder, "generated.hdict", generatedDocument()));
    if (sliced)
        window->treeFilterSlicing = MainWindow::TreeFilterSlicing{1, 0, 0};

    filter->setText(text);
    // A pass that yields has written no flag yet: the window goes on at once.
    QCOMPARE(bool(window->treeFilterPass), sliced);
    waitForPass();

    QStringList shown;
    QStringList expanded;
    referenceRows(*window->documentRoot, QString(), text, shown, expanded);
    QVERIFY(!shown.isEmpty() || text == QLatin1String("zzz"));
    QCOMPARE(windowtest::shownRows(tree), shown);
    QCOMPARE(windowtest::expandedShownRows(tree), expanded);
}

void TestMainWindowFilter::textChangedDuringPass_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("turns"); // turns of the event loop between two texts
    QTest::newRow("narrower") << QStringList{"item", "item1", "x2"} << 1;
    QTest::newRow("wider") << QStringList{"innermost", "x2", "part"} << 40;
    QTest::newRow("cleared") << QStringList{"x1", "group2", ""} << 25;
    QTest::newRow("from cleared") << QStringList{"", "level29"} << 3;
    QTest::newRow("same again") << QStringList{"x2", "x2"} << 100;
}

// A text set while the pass for an earlier one runs ends with the last text's rows; rows that
// an earlier pass opened may stay open, since the filter never collapses a row.
void TestMainWindowFilter::textChangedDuringPass()
{
    QFETCH(QStringList, texts);
    QFETCH(int, turns);
    openSliced();
    filter->setText(QStringLiteral("name"));
    waitForPass();

    for (const QString &text : texts) {
        filter->setText(text);
        // Clearing has nothing to match; it writes the rows in one batch.
        QVERIFY(window->treeFilterPass || text.isEmpty());
        for (int turn = 0; turn < turns; ++turn)
            QCoreApplication::processEvents();
    }
    waitForPass();

    const QString last = texts.last();
    QStringList shown;
    QStringList expanded;
    referenceRows(*window->documentRoot, QString(), last, shown, expanded);
    QCOMPARE(windowtest::shownRows(tree), shown);
    // Clearing opens nothing.
    if (last.isEmpty())
        return;
    const QStringList open = windowtest::expandedShownRows(tree);
    for (const QString &row : std::as_const(expanded))
        QVERIFY2(open.contains(row), qPrintable(row));
}

// Typing makes the running pass outdated: it stops, and the pause in typing filters for the
// whole typed text.
void TestMainWindowFilter::typingDropsRunningPass()
{
    openSliced();
    filter->setText(QStringLiteral("item"));
    QVERIFY(window->treeFilterPass);
    QTest::keyClicks(filter, QStringLiteral("3"));
    QCoreApplication::processEvents();
    QVERIFY(!window->treeFilterPass);
    QCOMPARE(filter->text(), QStringLiteral("item3"));
    // The pause's end filters for the typed text.
    QTRY_COMPARE(window->appliedTreeFilter, QStringLiteral("item3"));
    waitForPass();

    QStringList shown;
    QStringList expanded;
    referenceRows(*window->documentRoot, QString(), QStringLiteral("item3"), shown, expanded);
    QCOMPARE(windowtest::shownRows(tree), shown);
}

// Rows the user opens while a pass runs come filtered for the pass's text.
void TestMainWindowFilter::rowsExpandedDuringPass()
{
    openSliced();
    filter->setText(QStringLiteral("x1"));
    QTreeWidgetItem *group = tree->topLevelItem(5);
    QTreeWidgetItem *chain = tree->topLevelItem(6);
    QVERIFY(window->treeFilterPass);
    QCOMPARE(group->childCount(), 0);
    tree->expandItem(chain);
    tree->expandItem(group);
    QCOMPARE(group->childCount(), 8);
    waitForPass();

    QStringList shown;
    QStringList expanded;
    referenceRows(*window->documentRoot, QString(), QStringLiteral("x1"), shown, expanded);
    QCOMPARE(windowtest::shownRows(tree), shown);
    QVERIFY(windowtest::isRowHidden(windowtest::childRow(tree, chain, 0)));
}

// Find reveals its hit after the running pass is complete, which then cannot hide it again.
void TestMainWindowFilter::findDuringPass()
{
    openSliced();
    filter->setText(QStringLiteral("group2"));
    QVERIFY(window->treeFilterPass);
    window->findChild<QAction *>(QStringLiteral("findInTreeAction"))->trigger();
    window->findChild<QLineEdit *>(QStringLiteral("findEdit"))
        ->setText(QStringLiteral("innermost"));

    QVERIFY(!window->treeFilterPass);
    QTreeWidgetItem *current = tree->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("innermost"));
    QVERIFY(windowtest::isShown(current));
    QCoreApplication::processEvents();
    QVERIFY(windowtest::isShown(current));
    // The filter still rules beside the way to the hit.
    QVERIFY(windowtest::isShown(windowtest::topLevelRow(tree, 2)));
    QVERIFY(!windowtest::isShown(windowtest::topLevelRow(tree, 3)));
    QVERIFY(!windowtest::isShown(windowtest::topLevelRow(tree, 7)));
}

void TestMainWindowFilter::rowsReplacedDuringPass_data()
{
    QTest::addColumn<bool>("withDocument");
    QTest::newRow("another document") << true;
    QTest::newRow("no document") << false;
}

// Rows removed under a running pass end it; the next document is filtered anew.
void TestMainWindowFilter::rowsReplacedDuringPass()
{
    QFETCH(bool, withDocument);
    openSliced();
    filter->setText(QStringLiteral("x2"));
    QVERIFY(window->treeFilterPass);
    for (int turn = 0; turn < 30; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(window->treeFilterPass);

    if (withDocument) {
        window->openPath(windowtest::writeDocument(folder, "other.hdict",
            QJsonObject{{"children",
                QJsonArray{
                    container("Other", {leaf("x2", "z"), leaf("y", "w")}), leaf("x", "1")}}}));
    } else {
        const QString empty = folder.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));
        window->openPath(empty);
        QCOMPARE(tree->topLevelItemCount(), 0);
    }
    waitForPass();

    if (withDocument) {
        QCOMPARE(windowtest::shownRows(tree), QStringList({"Other", "Other/x2"}));
        QCOMPARE(windowtest::expandedShownRows(tree), QStringList{"Other"});
    }
}

// The tree keeps its picture while a pass runs in slices; once it is done the rows are laid
// out and painted as filtered.
void TestMainWindowFilter::slicedPassIsLaidOutAndPainted()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    openSliced();
    QTreeWidgetItem *group = tree->topLevelItem(3);
    QCOMPARE(group->text(0), QStringLiteral("group3"));
    const QImage before = tree->viewport()->grab().toImage();
    const QRect rowRect = tree->visualItemRect(group);
    QVERIFY(rowRect.top() > 0);

    filter->setText(QStringLiteral("group3"));
    QVERIFY(window->treeFilterPass);
    waitForPass();

    // The only row left is at the top, and the picture shows it there.
    QTRY_COMPARE(tree->visualItemRect(group).top(), 0);
    QVERIFY(!tree->visualItemRect(windowtest::topLevelRow(tree, 0)).isValid());
    const QImage after = tree->viewport()->grab().toImage();
    const QRect firstRow(0, 0, tree->viewport()->width(), rowRect.height());
    QCOMPARE(after.copy(firstRow), before.copy(firstRow.translated(0, rowRect.top())));
    const QImage below = after.copy(firstRow.translated(0, rowRect.height()));
    QCOMPARE(below.pixel(below.width() / 2, below.height() / 2),
        tree->viewport()->palette().color(QPalette::Base).rgb());
}

void TestMainWindowFilter::revealedRowTakesItsPlace_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("inTree");

    QTest::newRow("find") << "find" << QStringList{"e2", "e3"};
    QTest::newRow("highlight all") << "highlight all" << QStringList{"e0", "e2", "e3", "e4"};
    QTest::newRow("key path") << "key path" << QStringList{"e2", "e3"};
}

// A row the filter took out of the tree comes back at its own place among the rows shown.
void TestMainWindowFilter::revealedRowTakesItsPlace()
{
    QFETCH(QString, how);
    QFETCH(QStringList, inTree);
    window->openPath(windowtest::writeDocument(folder, "list1.hdict", listDocument()));
    windowtest::writeDocument(folder, "list2.hdict", listDocument());
    if (how == QLatin1String("key path"))
        tree->setCurrentItem(findRow(tree, QStringLiteral("list/e2")));
    filter->setText(QStringLiteral("e3"));
    QTreeWidgetItem *list = findRow(tree, QStringLiteral("list"));
    QCOMPARE(rowsInTree(list), QStringList{"e3"});

    if (how == QLatin1String("key path")) {
        window->findChild<QAction *>(QStringLiteral("nextFileAction"))->trigger();
        list = findRow(tree, QStringLiteral("list"));
    } else {
        window->findChild<QAction *>(QStringLiteral("findInTreeAction"))->trigger();
        window->findChild<QCheckBox *>(QStringLiteral("findHighlightAllCheckBox"))
            ->setChecked(how == QLatin1String("highlight all"));
        window->findChild<QCheckBox *>(QStringLiteral("findRegexCheckBox"))->setChecked(true);
        window->findChild<QLineEdit *>(QStringLiteral("findEdit"))
            ->setText(
                how == QLatin1String("find") ? QStringLiteral("e2") : QStringLiteral("e[024]"));
    }

    QCOMPARE(rowsInTree(list), inTree);
    QCOMPARE(windowtest::rowPath(tree->currentItem()),
        how == QLatin1String("highlight all") ? QStringLiteral("list/e0")
                                              : QStringLiteral("list/e2"));
    QCOMPARE(tree->currentItem()->parent(), list);
    QVERIFY(tree->currentItem()->isSelected());
    QVERIFY(list->isExpanded());
    QVERIFY(!findRow(tree, QStringLiteral("tail"))->treeWidget());
}

void TestMainWindowFilter::currentRowAndFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stays");

    QTest::newRow("row shown") << "child" << true;
    QTest::newRow("row hidden") << "child1" << false;
    QTest::newRow("parent hidden") << "beta" << false;
}

// A row the filter keeps stays current and selected; a row it hides is left without a current
// row, and the window keeps showing it; clearing the filter makes it current again. Neither
// way does the window hear of a change of the current row.
void TestMainWindowFilter::currentRowAndFilter()
{
    QFETCH(QString, text);
    QFETCH(bool, stays);
    QTreeWidgetItem *row = findRow(tree, QStringLiteral("Parent/child2"));
    tree->setCurrentItem(row);
    auto *detail = window->findChild<QPlainTextEdit *>(QStringLiteral("detailPanel"));
    const QString shownDetail = detail->toPlainText();
    QVERIFY(shownDetail.contains(QStringLiteral("child2")));
    QSignalSpy currentChanges(tree, &QTreeWidget::currentItemChanged);
    QSignalSpy selectionChanges(tree, &QTreeWidget::itemSelectionChanged);

    filter->setText(text);

    QCOMPARE(tree->currentItem(), stays ? row : nullptr);
    QCOMPARE(
        tree->selectedItems(), stays ? QList<QTreeWidgetItem *>{row} : QList<QTreeWidgetItem *>{});
    QCOMPARE(detail->toPlainText(), shownDetail);
    filter->clear();
    QCOMPARE(tree->currentItem(), row);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{row});
    QCOMPARE(currentChanges.count(), 0);
    QCOMPARE(selectionChanges.count(), 0);
    QCOMPARE(detail->toPlainText(), shownDetail);

    // Another row chosen meanwhile is not taken back.
    filter->setText(QStringLiteral("child1"));
    QTreeWidgetItem *other = findRow(tree, QStringLiteral("Parent/child1"));
    tree->setCurrentItem(other);
    filter->clear();
    QCOMPARE(tree->currentItem(), other);
}

// "Expand" opens the rows the filter took out of the tree, which stay hidden, and open when
// they show again.
void TestMainWindowFilter::expandReachesRowsOutOfTheTree()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    openSliced();
    filter->setText(QStringLiteral("group1"));
    waitForPass();
    QTreeWidgetItem *group = findRow(tree, QStringLiteral("group1"));
    QVERIFY(group);
    QCOMPARE(group->childCount(), 0);
    const QPoint pos(3, tree->visualItemRect(group).center().y());

    rightClick(tree, pos, QStringLiteral("Expand"));

    QCOMPARE(windowtest::shownRows(tree), QStringList{"group1"});
    QStringList items{"group1"};
    for (int i = 0; i < 8; ++i)
        items << QStringLiteral("group1/item%1").arg(i);
    QCOMPARE(windowtest::expandedRows(tree), items);
    filter->clear();
    waitForPass();
    QCOMPARE(windowtest::expandedShownRows(tree), items);
    QCOMPARE(group->childCount(), 8);
}

void TestMainWindowFilter::clearingPutsBackEveryRowInOrder()
{
    openSliced();
    for (const QString &text : {QStringLiteral("x1"), QStringLiteral("item3"), QString()}) {
        filter->setText(text);
        waitForPass();
    }
    // Every row is made on the way.
    QStringList shown;
    QStringList expanded;
    referenceRows(*window->documentRoot, QString(), QString(), shown, expanded);
    QCOMPARE(windowtest::shownRows(tree), shown);
    QCOMPARE(tree->topLevelItemCount(), 8);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QCOMPARE(NodeTreeItem::of(tree->topLevelItem(i))->node(),
            window->documentRoot->children[std::size_t(i)].get());
        verifyEveryRowInOrder(tree->topLevelItem(i));
    }
}

QTEST_MAIN(TestMainWindowFilter)
#include "tst_mainwindowfilter.moc"
