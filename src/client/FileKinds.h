#ifndef FILEKINDS_H
#define FILEKINDS_H

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class HalconAdapterClient;
struct DictNode;
struct JsonImportOptions;

// The client call that reads a file of one kind.
enum class FileParse { Dictionary, Json, Object, DlModel, ObjectModel3d };

// The groups of the open dialog's filter, in the order the dialog lists them.
enum class FileDialogGroup {
    Dictionary,
    Json,
    Object,
    DlModel,
    ObjectModel3d,
    Image,
    ImageSequence
};

// One file suffix the viewer opens. Adding a suffix means adding one row to fileKinds().
struct FileKind
{
    QLatin1String suffix; // lower case, without the dot
    FileParse parse;
    FileDialogGroup dialogGroup;
    bool objectModel3d; // read as a 3D object model
    bool pathImage; // a text value ending in it may name an image to preview
};

// Every supported suffix, in the order of the open dialog's "All supported files" list.
const std::vector<FileKind> &fileKinds();

// The row of a suffix (any case, without the dot), or null when it is not supported.
const FileKind *fileKindForSuffix(const QString &suffix);

// "*.hdict", "*.json", ...: the name filters of every supported suffix, in table order.
QStringList supportedNameFilters();

// The open dialog's filter text: "All supported files (...)" followed by one entry per group.
QString openDialogFilter();

// Whether a text value with this suffix (any case, without the dot) may name an image or
// object file to preview.
bool isPathImageSuffix(const QString &suffix);

// Reads the file at path with the client call its suffix asks for; the JSON options apply
// only when they override the adapter's defaults. An unknown suffix is read as an object file.
std::shared_ptr<DictNode> parseFileOfKind(HalconAdapterClient &client, const QString &path,
    const JsonImportOptions &jsonOptions, QString *errorText);

#endif // FILEKINDS_H
