/*
 * Opens small generated documents in a real main window and checks what its tree shows: row texts
 * and icons, row order, the node behind each row, the widths of the key and type columns, and a
 * very deep chain. Each test passes a JSON object to openDocument, which writes it to the
 * temporary folder, opens it in a new window and hands the window back; the test then reads the
 * tree from that window. The functions ending in _data supply the table rows for the test of the
 * same name. Settings are isolated in initTestCase, before the first window is made.
 */
#include "DictNode.h"
#include "WindowTestSupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QtMath>

using windowtest::findRow;

class TestMainWindowTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsPerKind_data();
    void rowsPerKind();
    void rowOrderAndNodes();
    void columnWidths_data();
    void columnWidths();
    void keyColumnCoversKernedLabels_data();
    void keyColumnCoversKernedLabels();
    void deepDocument();

private:
    // Opens the document in a fresh window; the window keeps the document open.
    std::unique_ptr<MainWindow> openDocument(const QJsonObject &document);

    // Kept as a member so that it lives as long as the test object; initTestCase stops the run if
    // it did not open.
    FixtureControl fixture;
    QTemporaryDir folder;
};

void TestMainWindowTree::initTestCase()
{
    // Comes before any window is created, so no window starts on unisolated settings. Qt Test
    // skips the test functions when a check in here fails.
    windowtest::isolateSettings();
    QVERIFY(fixture.isOpen());
    QVERIFY(folder.isValid());
}

// The caller owns the window and must hold on to it while it uses the tree, its rows or their
// nodes. Each call passes the same file name in the same folder, so a test that needs two
// documents side by side cannot count on the first file being left as it was.
std::unique_ptr<MainWindow> TestMainWindowTree::openDocument(const QJsonObject &document)
{
    const QString path = windowtest::writeDocument(folder, QStringLiteral("doc.hdict"), document);
    auto window = windowtest::makeWindow();
    window->openPath(path);
    return window;
}

void TestMainWindowTree::rowsPerKind_data()
{
    QTest::addColumn<QJsonObject>("node");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("summary");
    // A pixel inside the drawn shape of the 16 by 16 icon, where the colour must match exactly.
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour"); // invalid: the row has no icon

    // Hides the member of the same name inside this function; here it is the expected icon colour.
    const QColor folder(230, 179, 61);
    const QPoint inFolder(8, 9);
    QTest::newRow("container") << QJsonObject{{"kind", "container"}, {"type", "dict"}} << "dict"
                               << "" << inFolder << folder;
    QTest::newRow("unknown gets the folder")
        << QJsonObject{{"kind", "unknown"}, {"type", "?"}, {"summary", "odd"}} << "?"
        << "odd" << inFolder << folder;
    // There is no "kind" here: the values alone must lead to the control icon, and the summary "1,
    // 2" must be built from them.
    QTest::newRow("control") << QJsonObject{{"values", QJsonArray{1, 2}}, {"type", "tuple[2]"}}
                             << "tuple[2]"
                             << "1, 2" << QPoint(7, 3) << QColor(74, 137, 217);
    // Again without a "kind"; the class is what leads to the iconic icon, and the given summary is
    // shown as it stands.
    QTest::newRow("iconic") << QJsonObject{{"class", "image"}, {"type", "image"},
        {"summary", "100 x 80"}}
                            << "image"
                            << "100 x 80" << QPoint(12, 4) << QColor(52, 156, 133);
    QTest::newRow("unrecognised kind code gets the folder")
        << QJsonObject{{"kind", 7}, {"type", "x"}} << "x"
        << "" << inFolder << folder;
}

void TestMainWindowTree::rowsPerKind()
{
    QFETCH(QJsonObject, node);
    QFETCH(QString, type);
    QFETCH(QString, summary);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);

    // Added here since every table row uses the same key; the fetched node is a local copy, so the
    // table stays unchanged.
    node.insert("label", "row");
    const auto window = openDocument(QJsonObject{{"children", QJsonArray{node}}});
    QTreeWidget *tree = windowtest::treeOf(*window);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *row = tree->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("row"));
    QCOMPARE(row->text(1), type);
    QCOMPARE(row->text(2), summary);
    QVERIFY(row->toolTip(0).isEmpty());
    // Zero is QTreeWidgetItem::Type, the default item type.
    QCOMPARE(row->type(), 0);

    const QIcon icon = row->icon(0);
    QCOMPARE(icon.isNull(), !colour.isValid());
    if (colour.isValid()) {
        const QImage image = icon.pixmap(16, 16).toImage();
        // The probe positions only make sense at this size, so a pixmap of another size must fail
        // here and not at a misplaced pixel.
        QCOMPARE(image.size(), QSize(16, 16));
        QCOMPARE(image.pixelColor(probe), colour);
        // The corner lies outside every shape, so it must stay transparent.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Every row of a kind shares the one drawn icon.
        const auto again = openDocument(QJsonObject{{"children", QJsonArray{node, node}}});
        // Taking the rows from a second window shows that the icon is shared between windows and
        // not just within one tree.
        QTreeWidget *otherTree = windowtest::treeOf(*again);
        QCOMPARE(otherTree->topLevelItem(0)->icon(0).cacheKey(), icon.cacheKey());
        QCOMPARE(otherTree->topLevelItem(1)->icon(0).cacheKey(), icon.cacheKey());
    }
}

void TestMainWindowTree::rowOrderAndNodes()
{
    // Placed under both "zeta" and "alpha" below, so that the key alone cannot tell the two rows
    // apart.
    const QJsonObject same{{"label", "same"}, {"values", QJsonArray{1}}};
    const auto window = openDocument(QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "zeta"}, {"children", QJsonArray{same}}},
            QJsonObject{{"label", "alpha"}, {"children", QJsonArray{same}}},
            QJsonObject{{"label", "list"},
                {"items",
                    QJsonArray{QJsonObject{{"values", QJsonArray{5}}},
                        QJsonObject{{"values", QJsonArray{6}}}}}}}}});
    QTreeWidget *tree = windowtest::treeOf(*window);

    // The document's order, unsorted, everything collapsed.
    QStringList topLevel;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        topLevel << tree->topLevelItem(i)->text(0);
        QVERIFY(!tree->topLevelItem(i)->isExpanded());
    }
    QCOMPARE(topLevel, QStringList({"zeta", "alpha", "list"}));
    QTreeWidgetItem *list = findRow(tree, QStringLiteral("list"));
    // Rows below the top level are made on demand, so they have to be made before they can be
    // counted.
    windowtest::makeChildRows(tree, list);
    QCOMPARE(list->childCount(), 2);
    // List items carry no label; their key is the zero-based index in brackets, so the second item
    // is "[1]" and shows its value 6.
    QCOMPARE(list->child(1)->text(0), QStringLiteral("[1]"));
    QCOMPARE(list->child(1)->text(2), QStringLiteral("6"));

    // Rows with the same key under different parents carry their own nodes.
    QTreeWidgetItem *first = findRow(tree, QStringLiteral("zeta/same"));
    QTreeWidgetItem *second = findRow(tree, QStringLiteral("alpha/same"));
    QVERIFY(first && second);
    // The row stores its node as a plain void pointer under Qt::UserRole in column 0, so the cast
    // has to name the exact type. The node belongs to the open document and is valid only while
    // the window lives.
    const auto *firstNode
        = static_cast<const DictNode *>(first->data(0, Qt::UserRole).value<void *>());
    const auto *secondNode
        = static_cast<const DictNode *>(second->data(0, Qt::UserRole).value<void *>());
    QVERIFY(firstNode && secondNode);
    QVERIFY(firstNode != secondNode);
    QCOMPARE(firstNode->label, QStringLiteral("same"));
    // The first step of the path is the top-level ancestor, the one part in which these two nodes
    // differ.
    QCOMPARE(firstNode->path().first().key, QStringLiteral("zeta"));
    QCOMPARE(secondNode->path().first().key, QStringLiteral("alpha"));

    // A row reads its texts from its node, yet what is set on the row itself wins.
    QCOMPARE(first->data(0, Qt::EditRole).toString(), QStringLiteral("same"));
    first->setText(2, QStringLiteral("changed"));
    first->setBackground(0, Qt::yellow);
    QCOMPARE(first->text(2), QStringLiteral("changed"));
    QCOMPARE(first->background(0).color(), QColor(Qt::yellow));
    QCOMPARE(first->text(0), QStringLiteral("same"));
    // The override on the first row must not reach its namesake, which still shows the value 1
    // from its own node.
    QCOMPARE(second->text(2), QStringLiteral("1"));
}

void TestMainWindowTree::columnWidths_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("widestKey");
    // Levels below the top level: 0 for a top-level row, 2 for "deep key" under "a" and "b".
    QTest::addColumn<int>("widestKeyDepth");
    QTest::addColumn<QString>("widestType");

    // With no rows the header texts set the widths. They stay the lower limit elsewhere too: the
    // type "t" in the next case is narrower than "Type".
    QTest::newRow("empty document") << QJsonObject{} << "Key" << 0 << "Type";
    QTest::newRow("top-level key") << QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "a rather long key"}, {"type", "t"}}}}}
                                   << "a rather long key" << 0 << "Type";
    QTest::newRow("nested key and long type") << QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "a"},
            {"children",
                QJsonArray{QJsonObject{{"label", "b"},
                    {"children",
                        QJsonArray{QJsonObject{{"label", "deep key"},
                            {"type", "tuple[123456] mixed"}, {"values", QJsonArray{1}}}}}}}}}}}}
                                              << "deep key" << 2 << "tuple[123456] mixed";
    // A collapsed, filtered or shallow row counts like any other; the wider text wins even
    // when a deeper key has more indentation.
    QTest::newRow("wide shallow key beats narrow deep one") << QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"}},
            QJsonObject{{"label", "p"}, {"children", QJsonArray{QJsonObject{{"label", "i"}}}}}}}}
                                                            << "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW" << 0
                                                            << "Type";
}

void TestMainWindowTree::columnWidths()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, widestKey);
    QFETCH(int, widestKeyDepth);
    QFETCH(QString, widestType);

    const auto window = openDocument(document);
    QTreeWidget *tree = windowtest::treeOf(*window);
    const QFontMetricsF metrics(tree->font());
    // Rounds up to whole pixels, since rounding down could cut off the end of the text.
    const auto advance = [&metrics](const QString &text) {
        return qCeil(metrics.horizontalAdvance(text));
    };
    const int indentation = tree->indentation();
    const int iconExtent = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    // One indentation is always there, and each level below the top adds another. With an
    // indentation of 20 and a 16 pixel icon, "deep key" at depth 2 needs 20 + 16 + 12 + 40 = 88
    // pixels plus its text.
    QCOMPARE(tree->columnWidth(0),
        indentation + iconExtent + 12 + advance(widestKey) + widestKeyDepth * indentation);
    QCOMPARE(tree->columnWidth(1), advance(widestType) + 16);
    // The last column takes the remaining space, so no width is expected for it.
    QVERIFY(tree->header()->stretchLastSection());
}

void TestMainWindowTree::keyColumnCoversKernedLabels_data()
{
    QTest::addColumn<int>("kernedCount");
    // Whether the width must match to the pixel or only lie between two bounds.
    QTest::addColumn<bool>("exact");

    // Many kerned labels whose characters add up wider than the one unkerned label that is
    // really the widest: a few, or more than are ever shaped.
    QTest::newRow("70 kerned labels") << 70 << true;
    QTest::newRow("2000 kerned labels") << 2000 << false;
}

void TestMainWindowTree::keyColumnCoversKernedLabels()
{
    QFETCH(int, kernedCount);
    QFETCH(bool, exact);

    // Thirty characters in pairs that kerning pulls together, against 26 in the plain label, which
    // has no such pairs.
    const QString kerned = QStringLiteral("AV").repeated(15);
    const QString plain = QStringLiteral("H").repeated(26);
    QJsonArray rows;
    for (int i = 0; i < kernedCount; ++i)
        rows.append(QJsonObject{{"label", kerned}});
    // In the middle, at index 35 of 70, so that measuring just the first or last label would miss
    // it.
    rows.insert(kernedCount / 2, QJsonObject{{"label", plain}});
    const auto window = openDocument(QJsonObject{{"children", rows}});
    QTreeWidget *tree = windowtest::treeOf(*window);

    const QFontMetricsF metrics(tree->font());
    // Adds up the characters one at a time, which leaves out kerning.
    const auto characterSum = [&metrics](const QString &text) {
        qreal sum = 0;
        for (const QChar ch : text)
            sum += metrics.horizontalAdvance(ch);
        return sum;
    };
    // The case holds in the font at hand: by its characters the kerned label looks wider.
    QVERIFY(characterSum(kerned) > characterSum(plain));
    // Shaped as a whole the order is reversed, so choosing the widest label by its character sum
    // would make the column too narrow.
    QVERIFY(metrics.horizontalAdvance(kerned) < metrics.horizontalAdvance(plain));

    const int extras = tree->indentation()
        + tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree) + 12;
    const int needed = extras + qCeil(metrics.horizontalAdvance(plain));
    if (exact) {
        QCOMPARE(tree->columnWidth(0), needed);
    } else {
        // The column may be wider than needed but must not cut off the plain label; the character
        // sum of the kerned label is the upper bound.
        QVERIFY2(tree->columnWidth(0) >= needed, qPrintable(QString::number(needed)));
        QVERIFY(tree->columnWidth(0) <= extras + qCeil(characterSum(kerned)));
    }
}

void TestMainWindowTree::deepDocument()
{
    constexpr int kDepth = 10000;
    // The "nest" count stands for the whole chain, so the JSON itself stays shallow; the loop
    // below checks that all levels appear.
    const auto window = openDocument(QJsonObject{{"children",
        QJsonArray{QJsonObject{{"label", "level{i}"}, {"nest", kDepth},
            {"children",
                QJsonArray{QJsonObject{{"label", "innermost"}, {"values", QJsonArray{1}}}}}}}}});
    QTreeWidget *tree = windowtest::treeOf(*window);
    QTreeWidgetItem *row = tree->topLevelItem(0);
    int depth = 0;
    // Walks down one level at a time, making each row's children before asking for them. The break
    // leaves row on the innermost item, and depth has then counted the 10000 rows above it.
    for (; row; row = row->child(0)) {
        windowtest::makeChildRows(tree, row);
        if (row->childCount() == 0)
            break;
        ++depth;
    }
    QVERIFY(row);
    QCOMPARE(row->text(0), QStringLiteral("innermost"));
    QCOMPARE(depth, kDepth);
    // The indentation alone exceeds this product, for instance 200000 pixels at 20 per level.
    QVERIFY(tree->columnWidth(0) > kDepth * tree->indentation());

    // The filter reaches the innermost row and opens the whole chain above it.
    window->findChild<QLineEdit *>(QStringLiteral("treeFilterEdit"))
        ->setText(QStringLiteral("innermost"));
    // Checked straight after setText, without waiting in between.
    QVERIFY(windowtest::isShown(row));
    for (QTreeWidgetItem *ancestor = row->parent(); ancestor; ancestor = ancestor->parent())
        QVERIFY(ancestor->isExpanded());
}

QTEST_MAIN(TestMainWindowTree)
#include "tst_mainwindowtree.moc"
