#ifndef DISPLAYRANGECONTROL_H
#define DISPLAYRANGECONTROL_H

#include "DisplayRange.h"
#include "ImageSamples.h"
#include "SampleHistogram.h"

#include <QWidget>

class HistogramWidget;
class QComboBox;
class QLineEdit;

// The choice of how stored samples of more than 8 bits map to the screen: the range mode, a
// custom low and high value, and the histogram of the shown image with the range marked. It
// is visible while such an image is shown. The choice is kept for the next image of the same
// sample type and channel count and starts again from Auto for any other.
class DisplayRangeControl : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayRangeControl(QWidget *parent = nullptr);

    // Takes on the image's type, counts its values and returns the range to show it with.
    DisplayRange showSamples(const ImageSamples &samples);
    // The same with the samples' histogram made already (kept with a decoded image, say).
    DisplayRange showSamples(const ImageSamples &samples, const SampleHistogram &samplesHistogram);
    // Takes on the type of an image shown without its samples, a byte image, and hides.
    void showFormatOnly(const SampleFormat &format);
    DisplayRange currentRange() const { return range; }
    DisplayRangeMode mode() const { return settings.mode(); }

public slots:
    // The shown image has no stored samples any more: the control hides and lets go of its
    // histogram; the choice stays for the next image.
    void hideSamples();

signals:
    void rangeChanged(const DisplayRange &range);

private slots:
    void onModeActivated(int index);
    void onCustomRangeEdited();

private:
    void createWidgets();
    void applySettings();
    void showRange();
    QString rangeText(double value) const;

    DisplayRangeSettings settings;
    SampleHistogram histogram;
    VxSampleType sampleType = VxSampleType::UInt8;
    DisplayRange range;

    QComboBox *modeComboBox = nullptr;
    QLineEdit *lowEdit = nullptr;
    QLineEdit *highEdit = nullptr;
    HistogramWidget *histogramWidget = nullptr;
};

#endif // DISPLAYRANGECONTROL_H
