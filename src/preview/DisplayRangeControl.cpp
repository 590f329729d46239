/*
 * Lets the user choose which stored values are shown black and white, by mode or by typed ends,
 * beside a histogram. New samples and user changes both end in settings.resolve(), which turns the
 * mode and the current histogram into the range in force; showRange() then writes that back to the
 * widgets. A caller that passes samples gets the range as the return value, while changes by the
 * user are announced through rangeChanged.
 */
#include "DisplayRangeControl.h"

#include "HistogramWidget.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QStandardItemModel>

#include <cmath>

namespace {

QLineEdit *makeRangeEdit(QWidget *parent, const QString &name, const QString &toolTip)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setToolTip(toolTip);
    auto *validator = new QDoubleValidator(edit);
    // The same locale as in typedValue(), so that what the validator accepts is read with the same
    // decimal point whatever the system's language.
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::ScientificNotation);
    edit->setValidator(validator);
    edit->setMaximumWidth(100);
    return edit;
}

// A value typed into a range field; empty when it is no finite number.
std::optional<double> typedValue(const QLineEdit *edit)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Only images of more than 8 bits get a choice: bytes show as they are.
bool wantsChoice(VxSampleType type)
{
    return type != VxSampleType::UInt8 && type != VxSampleType::Int8;
}

} // namespace

// Starts hidden; showSamples() makes it visible once there are samples whose type offers a choice.
DisplayRangeControl::DisplayRangeControl(QWidget *parent) : QWidget(parent)
{
    createWidgets();
    hide();
}

void DisplayRangeControl::createWidgets()
{
    auto *label = new QLabel(tr("Display range:"), this);
    modeComboBox = new QComboBox(this);
    modeComboBox->setObjectName(QStringLiteral("displayRangeModeComboBox"));
    // Each item carries its mode as data, but showSamples() also uses the value of FullRange as a
    // row number, so that item must stay at the row equal to its enum value.
    modeComboBox->addItem(tr("Auto (min\u2013max)"), int(DisplayRangeMode::Auto));
    modeComboBox->addItem(tr("Full range of the type"), int(DisplayRangeMode::FullRange));
    modeComboBox->addItem(tr("Percentile 0.5\u201399.5 %"), int(DisplayRangeMode::Percentile));
    modeComboBox->addItem(tr("Custom"), int(DisplayRangeMode::Custom));
    // activated comes only from the user's choice, not from setCurrentIndex(), so showRange()
    // cannot end up back in onModeActivated().
    connect(modeComboBox, &QComboBox::activated, this, &DisplayRangeControl::onModeActivated);

    lowEdit = makeRangeEdit(this, QStringLiteral("displayRangeLowEdit"),
        tr("Stored value shown black; editing it switches to Custom"));
    highEdit = makeRangeEdit(this, QStringLiteral("displayRangeHighEdit"),
        tr("Stored value shown white; editing it switches to Custom"));
    connect(lowEdit, &QLineEdit::editingFinished, this, &DisplayRangeControl::onCustomRangeEdited);
    connect(highEdit, &QLineEdit::editingFinished, this, &DisplayRangeControl::onCustomRangeEdited);

    histogramWidget = new HistogramWidget(this);
    histogramWidget->setObjectName(QStringLiteral("histogramWidget"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(modeComboBox);
    layout->addWidget(lowEdit);
    layout->addWidget(new QLabel(QStringLiteral("\u2013"), this));
    layout->addWidget(highEdit);
    layout->addWidget(histogramWidget, 1);
}

DisplayRange DisplayRangeControl::showSamples(const ImageSamples &samples)
{
    return showSamples(samples, SampleHistogram(samples));
}

// The settings take over the sample type before they resolve the range against the new histogram.
// No rangeChanged is emitted here, even if the range differs from the last one: the caller has to
// use the returned value. For 8-bit samples the range is resolved just the same, and only the
// control stays hidden.
DisplayRange DisplayRangeControl::showSamples(
    const ImageSamples &samples, const SampleHistogram &samplesHistogram)
{
    settings.adoptSampleType(samples.type, samples.channels);
    sampleType = samples.type;
    histogram = samplesHistogram;
    histogramWidget->setHistogram(histogram);
    // Floating-point types have no full range of their own to offer.
    if (auto *model = qobject_cast<QStandardItemModel *>(modeComboBox->model()))
        model->item(int(DisplayRangeMode::FullRange))
            ->setEnabled(fullRangeOf(sampleType).has_value());
    range = settings.resolve(histogram);
    showRange();
    setVisible(wantsChoice(sampleType));
    return range;
}

// For an image whose format is known but whose samples are not at hand: the settings follow the
// type, while the range stays as it was until samples are shown.
void DisplayRangeControl::showFormatOnly(const SampleFormat &format)
{
    settings.adoptSampleType(format.type, format.channels);
    sampleType = format.type;
    hideSamples();
}

void DisplayRangeControl::hideSamples()
{
    hide();
    // An empty histogram replaces the old one, so that no counts of the previous image are kept or
    // drawn.
    histogram = SampleHistogram();
    histogramWidget->setHistogram(histogram);
}

void DisplayRangeControl::onModeActivated(int index)
{
    const auto chosen = DisplayRangeMode(modeComboBox->itemData(index).toInt());
    // Custom starts from the range in force, so choosing it changes nothing in the picture until
    // an end is edited.
    if (chosen == DisplayRangeMode::Custom)
        settings.setCustom(range.low, range.high);
    else
        settings.setMode(chosen);
    applySettings();
}

void DisplayRangeControl::onCustomRangeEdited()
{
    const std::optional<double> low = typedValue(lowEdit);
    const std::optional<double> high = typedValue(highEdit);
    if (!low || !high) {
        showRange(); // an unusable entry shows the range in force again
        return;
    }
    // editingFinished also comes when a field merely loses the focus; without this check, leaving
    // it unedited could switch the mode to Custom.
    if (*low == range.low && *high == range.high)
        return;
    settings.setCustom(*low, *high);
    applySettings();
}

void DisplayRangeControl::applySettings()
{
    const DisplayRange resolved = settings.resolve(histogram);
    // Compared before range is overwritten. The widgets are refreshed in either case, since the
    // mode can change while the range stays equal, but listeners hear only of a real change.
    const bool changed = resolved != range;
    range = resolved;
    showRange();
    if (changed)
        emit rangeChanged(range);
}

// Shows the range in force without starting work of its own.
void DisplayRangeControl::showRange()
{
    const QSignalBlocker comboBlocker(modeComboBox);
    modeComboBox->setCurrentIndex(modeComboBox->findData(int(settings.mode())));
    lowEdit->setText(rangeText(range.low));
    highEdit->setText(rangeText(range.high));
    histogramWidget->setRange(range);
}

// The ends of a range in the precision of the image's own values: a float image's ends read as
// floats, an interpolated end of an integer image with its fraction.
QString DisplayRangeControl::rangeText(double value) const
{
    // A float 0.1 held as a double is 0.10000000149011612; narrowed and written as Float32, it
    // shows the digits of the float only.
    if (sampleType == VxSampleType::Float32)
        return sampleValueText(double(float(value)), VxSampleType::Float32);
    // In a 16-bit image an interpolated end of 12.5 is written as a double and keeps its fraction,
    // while 12 equals its floor and is written in the image's own type below.
    if (isFloatSampleType(sampleType) || value != std::floor(value))
        return sampleValueText(value, VxSampleType::Float64);
    return sampleValueText(value, sampleType);
}
