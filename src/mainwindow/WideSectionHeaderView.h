#ifndef WIDESECTIONHEADERVIEW_H
#define WIDESECTIONHEADERVIEW_H

#include <QHeaderView>

// A header that draws the background of a section far wider than itself only where it can be
// seen. Styles draw a section through a pixmap of the section's whole size, which for the Key
// column of a document thousands of levels deep (some 200,000 pixels) takes about a tenth of a
// second per paint, and is too large to be kept for the next one. The background is the same
// along the section, so the part beyond the header's edges is left out; the label keeps its
// place in the whole section.
class WideSectionHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit WideSectionHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

#endif // WIDESECTIONHEADERVIEW_H
