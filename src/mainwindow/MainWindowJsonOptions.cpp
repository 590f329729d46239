#include "MainWindow.h"

#include "JsonImportOptionsDialog.h"

#include <QFileInfo>

void MainWindow::onJsonImportOptions()
{
    JsonImportOptionsDialog dialog(jsonImportOptions, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    jsonImportOptions = dialog.selectedOptions();
    // Other formats ignore the settings, so only an open .json file is worth reading again.
    if (currentFileIndex < 0 || currentFileIndex >= folderFiles.size())
        return;
    const QString suffix = QFileInfo(folderFiles.at(currentFileIndex).path).suffix();
    if (suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        loadFileAt(currentFileIndex);
}
