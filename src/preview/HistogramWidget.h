#ifndef HISTOGRAMWIDGET_H
#define HISTOGRAMWIDGET_H

#include "DisplayRange.h"
#include "SampleHistogram.h"

#include <QWidget>

// The distribution of an image's stored values as bars, counts on a logarithmic scale so that
// rare values stay visible, with the display range marked: values outside it are shaded and
// its ends drawn as lines. The value axis spans the image's values and the range together.
class HistogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HistogramWidget(QWidget *parent = nullptr);

    void setHistogram(const SampleHistogram &newHistogram);
    void setRange(const DisplayRange &newRange);
    // The horizontal position of value on the axis the bars and markers are drawn on, which
    // runs from the first to the last column inside the frame.
    double positionOf(double value) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawBars(QPainter &painter) const;
    void drawRange(QPainter &painter) const;
    void updateAxis();

    SampleHistogram histogram;
    DisplayRange range;
    double axisLow = 0.0;
    double axisHigh = 255.0;
};

#endif // HISTOGRAMWIDGET_H
