// Rows made on demand: a row's children get rows when it is first expanded or something below
// it is revealed (filter, find, key-path restore, Expand All), with the same texts, icons and
// order as rows made with the tree; the filter waits for a pause in typing.
#include "NavigableTreeWidget.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest>

using windowtest::findRow;
using windowtest::isShown;

namespace {

// group/inner/needle sits in a branch nothing opens; other rows of each kind beside it.
QJsonObject document()
{
    const QJsonObject needle{{"label", "needle"}, {"values", QJsonArray{42}}};
    const QJsonObject inner{{"label", "inner"},
        {"children",
            QJsonArray{QJsonObject{{"label", "hay"}, {"values", QJsonArray{"straw"}}}, needle}}};
    const QJsonObject group{{"label", "group"},
        {"children",
            QJsonArray{QJsonObject{{"label", "first"}, {"values", QJsonArray{1, 2}}}, inner,
                QJsonObject{{"label", "picture"}, {"class", "region"},
                    {"objects", QJsonArray{QJsonObject{}}}},
                QJsonObject{{"label", "odd"}, {"kind", 7}}}}};
    return QJsonObject{{"children",
        QJsonArray{group, QJsonObject{{"label", "side"}, {"values", QJsonArray{"x"}}}}}};
}

const DictNode *nodeOf(const QTreeWidgetItem *row)
{
    return static_cast<const DictNode *>(row->data(0, Qt::UserRole).value<void *>());
}

QImage iconImage(const QTreeWidgetItem *row)
{
    const QIcon icon = row->data(0, Qt::DecorationRole).value<QIcon>();
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

} // namespace

class TestMainWindowLazyRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsAreMadeOnExpand();
    void revealedInNeverExpandedBranch_data();
    void revealedInNeverExpandedBranch();
    void restoredPathInNeverExpandedBranch();
    void expandAllMakesEveryRow();
    void newRowsTakeTheFilterInForce();
    void filterWaitsForPauseInTyping();
    void filterOverManySiblings();

private:
    void open(const QJsonObject &content, const QString &name = QStringLiteral("doc.hdict"));
    QTreeWidget *tree() const { return windowtest::treeOf(*window); }
    QLineEdit *filterEdit() const
    {
        return window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"));
    }

    FixtureControl fixture;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MainWindow> window;
};

void TestMainWindowLazyRows::init()
{
    windowtest::isolateSettings();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    window = windowtest::makeWindow();
    window->show();
}

void TestMainWindowLazyRows::cleanup()
{
    window.reset();
    folder.reset();
}

void TestMainWindowLazyRows::open(const QJsonObject &content, const QString &name)
{
    const QString path = windowtest::writeDocument(*folder, name, content);
    QVERIFY(!path.isEmpty());
    window->openPath(path);
}

void TestMainWindowLazyRows::rowsAreMadeOnExpand()
{
    open(document());
    QTreeWidgetItem *group = tree()->topLevelItem(0);
    QVERIFY(group);
    // Nothing below is made yet, but the row offers to expand.
    QCOMPARE(group->childCount(), 0);
    QCOMPARE(group->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QCOMPARE(tree()->topLevelItem(1)->childIndicatorPolicy(),
        QTreeWidgetItem::DontShowIndicatorWhenChildless);

    tree()->expandItem(group);
    const DictNode *node = nodeOf(group);
    QCOMPARE(group->childCount(), int(node->children.size()));
    const QImage control = iconImage(tree()->topLevelItem(1));
    QVERIFY(!control.isNull());
    const QImage container = iconImage(group);
    for (int i = 0; i < group->childCount(); ++i) {
        const QTreeWidgetItem *row = group->child(i);
        const DictNode *child = node->children[std::size_t(i)].get();
        QCOMPARE(nodeOf(row), child);
        QCOMPARE(row->text(0), child->label);
        QCOMPARE(row->text(1), child->typeLabel);
        QCOMPARE(row->text(2), child->valueSummary);
        QVERIFY(!row->isExpanded());
    }
    QCOMPARE(group->child(0)->text(0), QStringLiteral("first"));
    QCOMPARE(group->child(3)->text(0), QStringLiteral("odd"));
    QCOMPARE(iconImage(group->child(0)), control);
    QCOMPARE(iconImage(group->child(1)), container);
    QCOMPARE(iconImage(group->child(3)), container); // an unknown kind looks like a container
    const QImage iconic = iconImage(group->child(2));
    QVERIFY(!iconic.isNull());
    QVERIFY(iconic != control && iconic != container);
    // Rows below a row not expanded yet are still not made.
    QCOMPARE(group->child(1)->childCount(), 0);
}

void TestMainWindowLazyRows::revealedInNeverExpandedBranch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("filter") << "filter";
    QTest::newRow("find") << "find";
    QTest::newRow("highlight all") << "highlight all";
}

void TestMainWindowLazyRows::revealedInNeverExpandedBranch()
{
    QFETCH(QString, how);
    open(document());
    QCOMPARE(tree()->topLevelItem(0)->childCount(), 0);
    if (how == QLatin1String("filter")) {
        filterEdit()->setText(QStringLiteral("needle"));
    } else {
        window->findChild<QAction *>(QStringLiteral("findInTreeAction"))->trigger();
        if (how == QLatin1String("highlight all"))
            window->findChild<QCheckBox *>(QStringLiteral("findHighlightAllCheckBox"))
                ->setChecked(true);
        window->findChild<QLineEdit *>(QStringLiteral("findEdit"))
            ->setText(QStringLiteral("needle"));
    }
    QTreeWidgetItem *group = tree()->topLevelItem(0);
    QVERIFY(group->isExpanded());
    QTreeWidgetItem *inner = windowtest::childRow(tree(), group, 1);
    QVERIFY(inner);
    QVERIFY(inner->isExpanded());
    QTreeWidgetItem *needle = windowtest::childRow(tree(), inner, 1);
    QVERIFY(needle);
    QCOMPARE(needle->text(0), QStringLiteral("needle"));
    QVERIFY(isShown(needle));
    if (how == QLatin1String("filter")) {
        QVERIFY(windowtest::isRowHidden(windowtest::childRow(tree(), inner, 0)));
        QVERIFY(windowtest::isRowHidden(windowtest::childRow(tree(), group, 0)));
        QVERIFY(windowtest::isRowHidden(windowtest::topLevelRow(tree(), 1)));
    } else {
        QCOMPARE(tree()->currentItem(), needle);
    }
    if (how == QLatin1String("highlight all"))
        QVERIFY(needle->data(0, Qt::BackgroundRole).isValid());
}

void TestMainWindowLazyRows::restoredPathInNeverExpandedBranch()
{
    open(document(), QStringLiteral("1.hdict"));
    windowtest::writeDocument(*folder, QStringLiteral("2.hdict"), document());
    QTreeWidgetItem *needle = findRow(tree(), QStringLiteral("group/inner/needle"));
    QVERIFY(needle);
    tree()->setCurrentItem(needle);
    window->findChild<QAction *>(QStringLiteral("nextFileAction"))->trigger();
    QTreeWidgetItem *current = tree()->currentItem();
    QVERIFY(current);
    QCOMPARE(windowtest::rowPath(current), QStringLiteral("group/inner/needle"));
    QVERIFY(current->parent()->isExpanded());
    QVERIFY(current->parent()->parent()->isExpanded());
    // Only the way down was made: the side branch has no rows below it.
    QCOMPARE(tree()->topLevelItem(0)->child(1)->childCount(), 2);
}

void TestMainWindowLazyRows::expandAllMakesEveryRow()
{
    open(document());
    QTimer::singleShot(0, window.get(), [this] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Expand All"))
                action->trigger();
        }
        menu->close();
    });
    window->onTreeContextMenu(QPoint(5, tree()->viewport()->height() - 5));
    const QStringList expanded = windowtest::expandedRows(tree());
    QCOMPARE(expanded, QStringList({"group", "group/inner"}));
    QTreeWidgetItem *inner = tree()->topLevelItem(0)->child(1);
    QCOMPARE(inner->childCount(), 2);
}

void TestMainWindowLazyRows::newRowsTakeTheFilterInForce()
{
    open(document());
    // The filter matches the group itself: it stays collapsed and its rows are not made.
    filterEdit()->setText(QStringLiteral("grou"));
    QTreeWidgetItem *group = tree()->topLevelItem(0);
    QVERIFY(!group->isExpanded());
    QVERIFY(windowtest::isRowHidden(windowtest::topLevelRow(tree(), 1)));
    // Opened by hand, its rows come filtered as if they had been there all along.
    tree()->expandItem(group);
    QCOMPARE(windowtest::childRowCount(tree(), group), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY(windowtest::isRowHidden(windowtest::childRow(tree(), group, i)));
    filterEdit()->clear();
    QCOMPARE(group->childCount(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!windowtest::isRowHidden(group->child(i)));
    QVERIFY(!windowtest::isRowHidden(windowtest::topLevelRow(tree(), 1)));
}

void TestMainWindowLazyRows::filterWaitsForPauseInTyping()
{
    open(document());
    QTreeWidgetItem *side = tree()->topLevelItem(1);
    QTest::keyClicks(filterEdit(), QStringLiteral("need"));
    // Typed, not yet paused: nothing is filtered.
    QVERIFY(!windowtest::isRowHidden(side));
    QTRY_VERIFY(windowtest::isRowHidden(side));
    QVERIFY(isShown(findRow(tree(), QStringLiteral("group/inner/needle"))));

    // Return filters at once.
    QTest::keyClicks(filterEdit(), QStringLiteral("zzz"));
    QVERIFY(!windowtest::isRowHidden(windowtest::topLevelRow(tree(), 0)));
    QTest::keyClick(filterEdit(), Qt::Key_Return);
    QVERIFY(windowtest::isRowHidden(windowtest::topLevelRow(tree(), 0)));
}

// Each row's hidden flag used to be read back from the view, which looks the row up among its
// siblings: a quarter of a million siblings took more than ten seconds per keystroke. The bound
// is far above what the linear walk needs, also under the sanitizers.
void TestMainWindowLazyRows::filterOverManySiblings()
{
    constexpr int kSiblings = 250000;
    open(QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "all"},
            {"children",
                QJsonArray{QJsonObject{
                    {"label", "entry{i}"}, {"values", QJsonArray{1}}, {"repeat", kSiblings}}}}}}}});
    QTreeWidgetItem *all = tree()->topLevelItem(0);
    tree()->expandItem(all);
    QCOMPARE(all->childCount(), kSiblings);
    QCoreApplication::processEvents();
    for (const QString &text :
        {QStringLiteral("entry12345"), QStringLiteral("entry1234"), QString()}) {
        QElapsedTimer timer;
        timer.start();
        filterEdit()->setText(text);
        // So many rows are filtered in slices between the window's events.
        QTRY_VERIFY_WITH_TIMEOUT(!window->treeFilterPass, 8000);
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    }
    QVERIFY(!windowtest::isRowHidden(windowtest::childRow(tree(), all, kSiblings - 1)));
    filterEdit()->setText(QStringLiteral("entry249999"));
    QTRY_VERIFY(!window->treeFilterPass);
    QVERIFY(windowtest::isRowHidden(windowtest::childRow(tree(), all, 0)));
    QVERIFY(!windowtest::isRowHidden(windowtest::childRow(tree(), all, kSiblings - 1)));
}

QTEST_MAIN(TestMainWindowLazyRows)

#include "tst_mainwindowlazyrows.moc"
