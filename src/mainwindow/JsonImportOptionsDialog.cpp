/*
 * Builds a form over one record of import settings and turns the form back into such a record. The
 * constructor creates the controls, connects them, then fills them from the record it is given. A
 * reset runs through the same filling step with a default record, so opening and resetting cannot
 * drift apart. Nothing is written back to the caller's record; the caller asks for the result
 * itself.
 */
#include "JsonImportOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The parent owns the edit, so the caller keeps a plain pointer and never deletes it.
QLineEdit *makeLineEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

JsonImportOptionsDialog::JsonImportOptionsDialog(const JsonImportOptions &options, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("JSON Import Options"));

    auto *note = new QLabel(tr("These options only affect .json files (via HALCON's read_dict "
                               "operator) and have no effect on .hdict files."),
        this);
    note->setWordWrap(true);

    overrideCheckBox = new QCheckBox(tr("Override HALCON's default JSON import options"), this);
    overrideCheckBox->setObjectName(QStringLiteral("overrideCheckBox"));
    trueEdit = makeLineEdit(this, QStringLiteral("trueEdit"));
    falseEdit = makeLineEdit(this, QStringLiteral("falseEdit"));
    nullEdit = makeLineEdit(this, QStringLiteral("nullEdit"));
    arrayModeComboBox = new QComboBox(this);
    arrayModeComboBox->setObjectName(QStringLiteral("arrayModeComboBox"));
    // The stored values are the reader's own parameter values, so only the texts translate.
    arrayModeComboBox->addItem(tr("dict (default) - arrays become nested dicts with integer keys"),
        QStringLiteral("dict"));
    arrayModeComboBox->addItem(
        tr("tuple - arrays become tuples; fails if an array contains an array"),
        QStringLiteral("tuple"));
    arrayModeComboBox->addItem(tr("tuple_if_possible - tuple where possible, dict otherwise"),
        QStringLiteral("tuple_if_possible"));

    auto *form = new QFormLayout;
    form->addRow(tr("Value for JSON true:"), trueEdit);
    form->addRow(tr("Value for JSON false:"), falseEdit);
    form->addRow(tr("Value for JSON null:"), nullEdit);
    form->addRow(tr("Convert JSON arrays to:"), arrayModeComboBox);

    auto *resetButton = new QPushButton(tr("Reset to Defaults"), this);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(resetButton);
    resetRow->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(overrideCheckBox);
    layout->addLayout(form);
    layout->addLayout(resetRow);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A reset changes only the controls. The dialog stays open, and Cancel still rejects it.
    connect(resetButton, &QPushButton::clicked, this, &JsonImportOptionsDialog::onResetToDefaults);
    connect(
        overrideCheckBox, &QCheckBox::toggled, this, &JsonImportOptionsDialog::setFieldsEnabled);

    seedFields(options);
    // Called directly because setChecked() emits toggled only on a change: the box starts
    // unchecked, so a record with the override off would otherwise leave the four controls
    // enabled.
    setFieldsEnabled(options.overrideDefaults);
}

// Writes each setting into its control. Changing the check box here emits toggled, which enables
// or disables the other controls once the constructor has made that connection.
void JsonImportOptionsDialog::seedFields(const JsonImportOptions &options)
{
    overrideCheckBox->setChecked(options.overrideDefaults);
    trueEdit->setText(options.jsonValueTrue);
    falseEdit->setText(options.jsonValueFalse);
    nullEdit->setText(options.jsonValueNull);
    // The lookup compares the stored data, not the translated text. A value that is not in the
    // list gives -1, which becomes 0 and so selects the first entry, dict.
    const int index = arrayModeComboBox->findData(
        options.convertJsonArraysTo, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    arrayModeComboBox->setCurrentIndex(std::max(index, 0));
}

void JsonImportOptionsDialog::setFieldsEnabled(bool enabled)
{
    trueEdit->setEnabled(enabled);
    falseEdit->setEnabled(enabled);
    nullEdit->setEnabled(enabled);
    arrayModeComboBox->setEnabled(enabled);
}

// Reads every control, also the disabled ones, so the texts survive while the override is off and
// return when it is switched on again. Texts are taken as typed, without trimming, and an empty
// edit gives an empty string.
JsonImportOptions JsonImportOptionsDialog::selectedOptions() const
{
    JsonImportOptions options;
    options.overrideDefaults = overrideCheckBox->isChecked();
    options.jsonValueTrue = trueEdit->text();
    options.jsonValueFalse = falseEdit->text();
    options.jsonValueNull = nullEdit->text();
    options.convertJsonArraysTo = arrayModeComboBox->currentData().toString();
    return options;
}

void JsonImportOptionsDialog::onResetToDefaults()
{
    // The default record has the override off, which also disables the four controls.
    seedFields(JsonImportOptions());
}
