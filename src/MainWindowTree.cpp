#include "MainWindow.h"

#include "NavigableTreeWidget.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QtMath>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

QPixmap blankIconPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPen iconPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.moveTo(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

QIcon drawContainerIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(iconPen(QColor(150, 110, 20), 1.0));
    painter.setBrush(QColor(230, 179, 61));
    painter.drawPath(
        closedPath({{1.5, 4.5}, {6.5, 4.5}, {7.5, 6.0}, {14.5, 6.0}, {14.5, 13.0}, {1.5, 13.0}}));
    painter.end();
    return QIcon(pixmap);
}

QIcon drawControlIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(74, 137, 217));
    painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    painter.setPen(iconPen(Qt::white, 1.3));
    painter.drawLine(QPointF(5, 5.7), QPointF(11, 5.7));
    painter.drawLine(QPointF(5, 8), QPointF(11, 8));
    painter.drawLine(QPointF(5, 10.3), QPointF(9, 10.3));
    painter.end();
    return QIcon(pixmap);
}

QIcon drawIconicIcon()
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(52, 156, 133));
    painter.drawRoundedRect(QRectF(2, 2, 12, 12), 3, 3);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(QRectF(4.7, 4.7, 2.6, 2.6));
    painter.drawPath(closedPath({{3.3, 12.3}, {6.8, 7.8}, {9.2, 10.6}, {11.2, 8.3}, {13.3, 12.3}}));
    painter.end();
    return QIcon(pixmap);
}

const QIcon &containerIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawContainerIcon();
    return icon;
}

const QIcon &controlIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawControlIcon();
    return icon;
}

const QIcon &iconicIcon()
{
    static QIcon icon;
    if (icon.isNull())
        icon = drawIconicIcon();
    return icon;
}

// Null for a kind outside the known ones: such a row has no decoration.
QVariant kindIcon(DictNodeKind kind)
{
    switch (kind) {
    case DictNodeKind::Unknown:
    case DictNodeKind::Container:
        return containerIcon();
    case DictNodeKind::Control:
        return controlIcon();
    case DictNodeKind::Iconic:
        return iconicIcon();
    }
    return {};
}

// A row answers its texts, icon and node address from its node instead of keeping copies. A
// row that stores them costs about ten allocations, which for a million rows is most of the
// time spent building the tree and clearing it again. Whatever is set on the row itself
// comes first, so the row behaves like any other item.
class NodeTreeItem : public QTreeWidgetItem
{
public:
    explicit NodeTreeItem(const DictNode *node) : node(node) { }

    QVariant data(int column, int role) const override
    {
        QVariant stored = QTreeWidgetItem::data(column, role);
        if (stored.isValid())
            return stored;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return columnText(column);
        case Qt::DecorationRole:
            return column == 0 ? kindIcon(node->kind) : QVariant();
        case Qt::UserRole:
            return column == 0
                ? QVariant::fromValue(static_cast<void *>(const_cast<DictNode *>(node)))
                : QVariant();
        default:
            return stored;
        }
    }

private:
    QVariant columnText(int column) const
    {
        switch (column) {
        case 0:
            return node->label;
        case 1:
            return node->typeLabel;
        case 2:
            return node->valueSummary;
        default:
            return {};
        }
    }

    const DictNode *node;
};

// Rows are attached to their parent before their own children exist: Qt walks the whole
// subtree of every row it attaches, so attaching finished subtrees would cost the depth of
// the document once per row.
void addChildRows(QTreeWidgetItem *item, const DictNode &node)
{
    if (node.children.empty())
        return;
    QList<QTreeWidgetItem *> rows;
    rows.reserve(static_cast<qsizetype>(node.children.size()));
    for (const std::shared_ptr<DictNode> &child : node.children)
        rows.append(new NodeTreeItem(child.get()));
    item->addChildren(rows);
    for (std::size_t i = 0; i < node.children.size(); ++i)
        addChildRows(rows.at(static_cast<qsizetype>(i)), *node.children[i]);
}

// Shaping a text exactly costs microseconds, too much for a million labels. Each label of the
// simple scripts gets an upper bound instead: the sum of its characters' cached advances plus
// the widening kerning of each pair of neighbours, measured once per pair; kerning is what
// lets shaping make such a text wider than its characters. The labels with the largest bounds
// are kept and shaped in falling order of their bounds until the next bound is no wider than
// the widest shaped label, which is then the exact widest. Only when every kept bound lies
// above it does the largest bound left out stand in for the labels not kept: a width that
// still covers them all. Texts outside the simple scripts, where neither the sum nor the
// pairs are reliable, are always shaped. Type labels repeat a lot, so each distinct one is
// shaped once.
class ColumnWidthMeter
{
public:
    explicit ColumnWidthMeter(const QFontMetricsF &metrics) : metrics(metrics) { }

    void addKey(const QString &label, int offset)
    {
        const std::optional<int> bound = boundedAdvance(label);
        if (!bound) {
            shapedKeyWidth = qMax(shapedKeyWidth, advance(label) + offset);
            return;
        }
        const Candidate candidate{*bound + offset, &label, offset};
        if (candidates.size() < kCandidateCount) {
            candidates.push_back(candidate);
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
            return;
        }
        if (candidate.bound > candidates.front().bound) {
            std::pop_heap(candidates.begin(), candidates.end(), std::greater<>());
            leftOutBound = qMax(leftOutBound, candidates.back().bound);
            candidates.back() = candidate;
            std::push_heap(candidates.begin(), candidates.end(), std::greater<>());
        } else {
            leftOutBound = qMax(leftOutBound, candidate.bound);
        }
    }

    void addType(const QString &typeLabel)
    {
        auto it = typeAdvances.constFind(typeLabel);
        if (it == typeAdvances.constEnd())
            it = typeAdvances.insert(typeLabel, advance(typeLabel));
        typeWidth = qMax(typeWidth, it.value());
    }

    int widestKey()
    {
        std::sort_heap(candidates.begin(), candidates.end(), std::greater<>());
        int width = shapedKeyWidth;
        for (const Candidate &candidate : candidates) {
            if (candidate.bound <= width)
                return width; // no label left, kept or not, can be wider
            width = qMax(width, advance(*candidate.label) + candidate.offset);
        }
        return qMax(width, leftOutBound);
    }

    int widestType() const { return typeWidth; }

    // Rounded up: a text a fraction of a pixel wider than its column is elided.
    int advance(const QString &text) const { return qCeil(metrics.horizontalAdvance(text)); }

private:
    struct Candidate
    {
        int bound;
        const QString *label;
        int offset;
        bool operator>(const Candidate &other) const { return bound > other.bound; }
    };
    static constexpr std::size_t kCandidateCount = 256;
    static constexpr char16_t kSimpleScriptsEnd = 0x300;
    static constexpr char16_t kPairTableEnd = 0x80;

    // The bound of a text of printable characters of the simple scripts; none for other
    // texts. Advances are whole 64ths of a pixel, so the sums are exact. A character after an
    // ASCII one adds its advance and their pair's widening in one step from a table.
    std::optional<int> boundedAdvance(const QString &text)
    {
        const QChar *ch = text.constData();
        const QChar *const end = ch + text.size();
        if (ch == end)
            return 0;
        char16_t previous = ch->unicode();
        if (!isSimple(previous))
            return std::nullopt;
        qreal sum = charAdvance(previous);
        for (++ch; ch != end; ++ch) {
            const char16_t code = ch->unicode();
            if (!isSimple(code))
                return std::nullopt;
            if ((previous | code) < kPairTableEnd) {
                qreal &step = pairSteps[previous * kPairTableEnd + code];
                if (step < 0)
                    step = charAdvance(code) + measuredWidening(previous, code);
                sum += step;
            } else {
                sum += charAdvance(code) + otherWidening(previous, code);
            }
            previous = code;
        }
        return qCeil(sum);
    }

    // Printable and of the simple scripts: control characters, such as tabs, take a width
    // that depends on where they are.
    static bool isSimple(char16_t code)
    {
        return code >= 0x20 && code < kSimpleScriptsEnd && (code < 0x7f || code >= 0xa0);
    }

    qreal charAdvance(char16_t code)
    {
        qreal &cached = charAdvances[code];
        if (cached < 0)
            cached = metrics.horizontalAdvance(QChar(code));
        return cached;
    }

    // How much wider the pair is than its two characters, or 0 when kerning narrows it.
    qreal measuredWidening(char16_t first, char16_t second) const
    {
        const QChar pair[] = {QChar(first), QChar(second)};
        const qreal kerning = metrics.horizontalAdvance(QString(pair, 2)) - charAdvances[first]
            - charAdvances[second];
        return qMax<qreal>(0, kerning);
    }

    // The same for pairs beyond the table of ASCII pairs.
    qreal otherWidening(char16_t first, char16_t second)
    {
        const quint32 key = quint32(first) << 16 | second;
        auto it = otherPairWidenings.constFind(key);
        if (it == otherPairWidenings.constEnd())
            it = otherPairWidenings.insert(key, measuredWidening(first, second));
        return it.value();
    }

    const QFontMetricsF &metrics;
    std::vector<Candidate> candidates;
    int shapedKeyWidth = 0;
    int leftOutBound = 0;
    QHash<QString, int> typeAdvances;
    std::array<qreal, kSimpleScriptsEnd> charAdvances = unknown<kSimpleScriptsEnd>();
    std::vector<qreal> pairSteps = std::vector<qreal>(kPairTableEnd * kPairTableEnd, -1);
    QHash<quint32, qreal> otherPairWidenings;
    int typeWidth = 0;

    template <std::size_t size> static std::array<qreal, size> unknown()
    {
        std::array<qreal, size> values;
        values.fill(-1);
        return values;
    }
};

// Walks in pre-order with a stack of its own: the meter's work makes a frame per level large
// enough that a document some thousand levels deep would overflow the call stack.
void accumulateColumnWidths(ColumnWidthMeter &meter, const DictNode *top, int indentation)
{
    std::vector<std::pair<const DictNode *, int>> pending{{top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        meter.addKey(node->label, indentation * depth);
        meter.addType(node->typeLabel);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.emplace_back(child->get(), depth + 1);
    }
}

} // namespace

void MainWindow::populateTree(const std::shared_ptr<DictNode> &root)
{
    {
        const QSignalBlocker blocker(treeWidget);
        treeWidget->clear();
    }
    // Only now that no row points into it may the previous document go.
    documentRoot = root;
    hasReferenceCanvas = false;
    if (!documentRoot)
        return;

    QList<QTreeWidgetItem *> topLevelItems;
    topLevelItems.reserve(static_cast<qsizetype>(documentRoot->children.size()));
    for (const std::shared_ptr<DictNode> &child : documentRoot->children)
        topLevelItems.append(buildItem(child));
    treeWidget->addTopLevelItems(topLevelItems);

    resizeKeyAndTypeColumnsToContent();
    // New rows are all shown, which is what an empty filter leaves; only a filter text has
    // anything to change.
    if (!treeFilterEdit->text().isEmpty())
        onTreeFilterTextChanged(treeFilterEdit->text());
}

QTreeWidgetItem *MainWindow::buildItem(const std::shared_ptr<DictNode> &node)
{
    auto *item = new NodeTreeItem(node.get());
    addChildRows(item, *node);
    return item;
}

void MainWindow::resizeKeyAndTypeColumnsToContent()
{
    const QFontMetricsF metrics(treeWidget->font());
    const int indentation = treeWidget->indentation();
    ColumnWidthMeter meter(metrics);
    for (const std::shared_ptr<DictNode> &child : documentRoot->children)
        accumulateColumnWidths(meter, child.get(), indentation);
    const int keyWidth = qMax(meter.advance(treeWidget->headerItem()->text(0)), meter.widestKey());
    const int typeWidth
        = qMax(meter.advance(treeWidget->headerItem()->text(1)), meter.widestType());
    // The view reports no icon size until one is set; rows still draw the style's small icons.
    QSize iconSize = treeWidget->iconSize();
    if (!iconSize.isValid()) {
        const int extent
            = treeWidget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, treeWidget);
        iconSize = QSize(extent, extent);
    }
    treeWidget->setColumnWidth(0, indentation + iconSize.width() + 12 + keyWidth);
    treeWidget->setColumnWidth(1, typeWidth + 16);
}

const DictNode *MainWindow::nodeFromItem(const QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    const QVariant value = item->data(0, Qt::UserRole);
    if (!value.canConvert<void *>())
        return nullptr;
    return static_cast<const DictNode *>(value.value<void *>());
}
