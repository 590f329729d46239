/*
 * Draws a histogram as bars one pixel wide with the display range laid over them. Each setter
 * stores its value, recomputes the axis from histogram and range together, and asks for a repaint.
 * Bars and range lines go through the same value-to-column mapping, so they line up at any width.
 */
#include "HistogramWidget.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBarColor(70, 70, 70);
const QColor kOutsideShade(0, 0, 0, 70);
const QColor kLowColor(30, 90, 220);
const QColor kHighColor(220, 60, 30);

} // namespace

HistogramWidget::HistogramWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HistogramWidget::sizeHint() const
{
    return QSize(260, 36);
}

void HistogramWidget::setHistogram(const SampleHistogram &newHistogram)
{
    histogram = newHistogram;
    updateAxis();
    update();
}

void HistogramWidget::setRange(const DisplayRange &newRange)
{
    range = newRange;
    updateAxis();
    update();
}

void HistogramWidget::updateAxis()
{
    axisLow = std::min(histogram.minimum(), range.low);
    axisHigh = std::max(histogram.maximum(), range.high);
}

double HistogramWidget::positionOf(double value) const
{
    // Halved, the span of any two finite doubles stays finite.
    // The frame keeps the outermost column on either side.
    const double span = axisHigh / 2 - axisLow / 2;
    // When the values and both range ends coincide there is no span to divide by, so the position
    // falls back to the middle.
    if (!(span > 0.0))
        return width() / 2.0;
    // At width 260 with an axis of 0 to 255, 0 maps to column 1 and 255 to 1 + 257 = 258, just
    // inside the frame's columns 0 and 259.
    return 1.0 + (value / 2 - axisLow / 2) / span * std::max(0, width() - 3);
}

void HistogramWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    drawBars(painter);
    drawRange(painter);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// One bar per widget column, as high as the fullest bin that falls into it.
void HistogramWidget::drawBars(QPainter &painter) const
{
    const std::vector<quint64> &counts = histogram.counts();
    const int columns = width();
    if (counts.empty() || columns <= 0 || !histogram.hasFiniteValues())
        return;
    std::vector<quint64> columnCounts(size_t(columns), 0);
    for (size_t bin = 0; bin < counts.size(); ++bin) {
        if (counts[bin] == 0)
            continue;
        const int x = std::clamp(int(positionOf(histogram.binStart(int(bin)))), 0, columns - 1);
        columnCounts[size_t(x)] = std::max(columnCounts[size_t(x)], counts[bin]);
    }
    const quint64 fullest = *std::max_element(columnCounts.begin(), columnCounts.end());
    // The fullest column fills the height inside the frame. At height 36 with a fullest count of
    // 999 the scale is 34 / ln 1000, so a count of 9 gets 11 pixels, where a linear scale would
    // give less than one.
    const double scale = (height() - 2) / std::log1p(double(fullest));
    for (int x = 0; x < columns; ++x) {
        if (columnCounts[size_t(x)] == 0)
            continue;
        const int bar
            = std::max(1, int(std::lround(std::log1p(double(columnCounts[size_t(x)])) * scale)));
        painter.fillRect(x, height() - 1 - bar, 1, bar, kBarColor);
    }
}

void HistogramWidget::drawRange(QPainter &painter) const
{
    // Rounded outwards, so that the columns holding the range's own ends stay unshaded.
    const int low = int(std::floor(positionOf(range.low)));
    const int high = int(std::ceil(positionOf(range.high)));
    if (low > 0)
        painter.fillRect(0, 0, low, height(), kOutsideShade);
    if (high < width() - 1)
        painter.fillRect(high + 1, 0, width() - high - 1, height(), kOutsideShade);
    // std::clamp needs a lower bound no greater than the upper, so the width must be at least 3;
    // the minimum width of 120 provides that.
    painter.fillRect(std::clamp(low, 1, width() - 2), 0, 1, height(), kLowColor);
    painter.fillRect(std::clamp(high, 1, width() - 2), 0, 1, height(), kHighColor);
}
