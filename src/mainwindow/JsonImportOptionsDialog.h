#ifndef JSONIMPORTOPTIONSDIALOG_H
#define JSONIMPORTOPTIONSDIALOG_H

#include "JsonImportOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

// Edits the settings with which .json files are read. It validates nothing: a value the
// reader refuses shows up as a load error of the next read.
class JsonImportOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit JsonImportOptionsDialog(const JsonImportOptions &options, QWidget *parent = nullptr);

    void seedFields(const JsonImportOptions &options);
    void setFieldsEnabled(bool enabled);
    JsonImportOptions selectedOptions() const;

private slots:
    void onResetToDefaults();

private:
    QCheckBox *overrideCheckBox = nullptr;
    QLineEdit *trueEdit = nullptr;
    QLineEdit *falseEdit = nullptr;
    QLineEdit *nullEdit = nullptr;
    QComboBox *arrayModeComboBox = nullptr;
};

#endif // JSONIMPORTOPTIONSDIALOG_H
