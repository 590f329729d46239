#include "WideSectionHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeaderV2>

namespace {

// How far the drawn background reaches past each edge of the header, so that no edge of the
// section's own drawing (separators, frames) shows there.
constexpr int kOverhang = 16;

// The part of rect that lies within shown, widened by kOverhang at both ends, along the
// header's axis.
QRect shownPart(const QRect &rect, const QRect &shown, Qt::Orientation orientation)
{
    const QRect widened = orientation == Qt::Horizontal
        ? shown.adjusted(-kOverhang, 0, kOverhang, 0)
        : shown.adjusted(0, -kOverhang, 0, kOverhang);
    QRect part = rect;
    if (orientation == Qt::Horizontal) {
        part.setLeft(qMax(rect.left(), widened.left()));
        part.setRight(qMin(rect.right(), widened.right()));
    } else {
        part.setTop(qMax(rect.top(), widened.top()));
        part.setBottom(qMin(rect.bottom(), widened.bottom()));
    }
    return part;
}

} // namespace

WideSectionHeaderView::WideSectionHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{ }

void WideSectionHeaderView::paintSection(
    QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QRect shown = viewport()->rect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? rect.width() : rect.height();
    const int shownLength = horizontal ? shown.width() : shown.height();
    if (!rect.isValid() || length <= 2 * (shownLength + kOverhang)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // What QHeaderView::paintSection and the style's header drawing do, with the background
    // drawn over the shown part only.
    QStyleOptionHeaderV2 option;
    initStyleOption(&option);
    const QBrush plainButton = option.palette.brush(QPalette::Button);
    const QBrush plainWindow = option.palette.brush(QPalette::Window);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    const QPointF brushOrigin = painter->brushOrigin();
    // Brushes of the section's own start at its corner.
    if (option.palette.brush(QPalette::Button) != plainButton
        || option.palette.brush(QPalette::Window) != plainWindow)
        painter->setBrushOrigin(rect.topLeft());
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    QStyleOptionHeaderV2 section = option;
    section.rect = shownPart(rect, shown, orientation());
    style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
    QStyleOptionHeaderV2 label = option;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    if (label.rect.isValid())
        style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    if (option.sortIndicator != QStyleOptionHeader::None) {
        label.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &option, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &label, painter, this);
    }
    painter->restore();
    painter->setBrushOrigin(brushOrigin);
}
