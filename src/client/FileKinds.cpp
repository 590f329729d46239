/*
 * Maps file suffixes to the way a file is read, its place in the open dialog and whether a text
 * value naming it can be previewed. One table drives all of this: the filter texts are joined from
 * its rows, and parsing looks up the path's suffix there to choose the client call. A suffix
 * without a row appears in no filter, yet a file with it is still read, as an object file.
 */
#include "FileKinds.h"

#include "HalconAdapterClient.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

struct DialogGroupLabel
{
    FileDialogGroup group;
    // Only marked for translation in the table; openDialogFilter looks it up at run time, so the
    // context "FileKinds" must be the same in both places.
    const char *label;
};

// The open dialog's groups with their labels; "%1" stands for the group's name filters.
const DialogGroupLabel kDialogGroups[] = {
    {FileDialogGroup::Dictionary, QT_TRANSLATE_NOOP("FileKinds", "HALCON Dictionary (%1)")},
    {FileDialogGroup::Json, QT_TRANSLATE_NOOP("FileKinds", "JSON (%1)")},
    {FileDialogGroup::Object, QT_TRANSLATE_NOOP("FileKinds", "HALCON Object (%1)")},
    {FileDialogGroup::DlModel, QT_TRANSLATE_NOOP("FileKinds", "HALCON Deep Learning Model (%1)")},
    {FileDialogGroup::ObjectModel3d, QT_TRANSLATE_NOOP("FileKinds", "3D Object Model (%1)")},
    {FileDialogGroup::Image, QT_TRANSLATE_NOOP("FileKinds", "Images (%1)")},
    {FileDialogGroup::ImageSequence, QT_TRANSLATE_NOOP("FileKinds", "HALCON Image Sequence (%1)")},
};

QString nameFilter(const FileKind &kind)
{
    return QStringLiteral("*.") + kind.suffix;
}

// Joins the matching suffixes in table order with blanks, the form Qt expects between the
// parentheses of a filter: DlModel gives "*.hdl *.onnx".
QString groupNameFilters(FileDialogGroup group)
{
    QStringList filters;
    for (const FileKind &kind : fileKinds()) {
        if (kind.dialogGroup == group)
            filters << nameFilter(kind);
    }
    return filters.join(QLatin1Char(' '));
}

} // namespace

const std::vector<FileKind> &fileKinds()
{
    using G = FileDialogGroup;
    using P = FileParse;
    // Built on the first call and unchanged afterwards, so pointers to its rows stay valid for
    // callers. The two flags ending a row are objectModel3d and pathImage, in that order. A suffix
    // entered twice would show twice in the filters, while lookups would find only its first row.
    static const std::vector<FileKind> kinds = {
        {QLatin1String("hdict"), P::Dictionary, G::Dictionary, false, false},
        {QLatin1String("json"), P::Json, G::Json, false, false},
        {QLatin1String("hobj"), P::Object, G::Object, false, true},
        {QLatin1String("hdl"), P::DlModel, G::DlModel, false, false},
        {QLatin1String("onnx"), P::DlModel, G::DlModel, false, false},
        {QLatin1String("om3"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("dxf"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("off"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("ply"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("obj"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("stl"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("step"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("stp"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("pts"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("ptx"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("xyz"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("pcd"), P::ObjectModel3d, G::ObjectModel3d, true, false},
        {QLatin1String("png"), P::Object, G::Image, false, true},
        {QLatin1String("tif"), P::Object, G::Image, false, true},
        {QLatin1String("tiff"), P::Object, G::Image, false, true},
        {QLatin1String("jpg"), P::Object, G::Image, false, true},
        {QLatin1String("jpeg"), P::Object, G::Image, false, true},
        {QLatin1String("bmp"), P::Object, G::Image, false, true},
        {QLatin1String("jp2"), P::Object, G::Image, false, true},
        {QLatin1String("ima"), P::Object, G::Image, false, true},
        {QLatin1String("seq"), P::Object, G::ImageSequence, false, true},
    };
    return kinds;
}

const FileKind *fileKindForSuffix(const QString &suffix)
{
    for (const FileKind &kind : fileKinds()) {
        if (suffix.compare(kind.suffix, Qt::CaseInsensitive) == 0)
            return &kind;
    }
    return nullptr;
}

QStringList supportedNameFilters()
{
    QStringList filters;
    for (const FileKind &kind : fileKinds())
        filters << nameFilter(kind);
    return filters;
}

QString openDialogFilter()
{
    QStringList entries = {QCoreApplication::translate("FileKinds", "All supported files (%1)")
                               .arg(supportedNameFilters().join(QLatin1Char(' ')))};
    // Translated on each call, so the text follows the translators installed at that moment. A
    // group without a row in kDialogGroups would get no entry of its own, though its suffixes
    // would still be in the first entry.
    for (const DialogGroupLabel &group : kDialogGroups)
        entries << QCoreApplication::translate("FileKinds", group.label)
                       .arg(groupNameFilters(group.group));
    // Qt's file dialogs split the filter text into separate entries at the double semicolon.
    return entries.join(QStringLiteral(";;"));
}

bool isPathImageSuffix(const QString &suffix)
{
    // An unknown suffix answers false here, although parseFileOfKind would still read such a file.
    const FileKind *kind = fileKindForSuffix(suffix);
    return kind && kind->pathImage;
}

std::shared_ptr<DictNode> parseFileOfKind(HalconAdapterClient &client, const QString &path,
    const JsonImportOptions &jsonOptions, QString *errorText)
{
    // QFileInfo takes the text after the last dot: "scan.v2.PLY" gives "PLY", which matches the
    // ply row in spite of its case and leads to parseObjectModel3dFile. A name without a dot gives
    // an empty suffix, which matches no row.
    const FileKind *kind = fileKindForSuffix(QFileInfo(path).suffix());
    switch (kind ? kind->parse : FileParse::Object) {
    case FileParse::Json:
        // Without an override, JSON takes the same parseFile call as a dictionary, and jsonOptions
        // is not passed on.
        return jsonOptions.overrideDefaults
            ? client.parseFileWithOptions(path, jsonOptions, errorText)
            : client.parseFile(path, errorText);
    case FileParse::Dictionary:
        return client.parseFile(path, errorText);
    case FileParse::DlModel:
        return client.parseDlModelFile(path, errorText);
    case FileParse::ObjectModel3d:
        return client.parseObjectModel3dFile(path, errorText);
    case FileParse::Object:
        break;
    }
    return client.parseObjectFile(path, errorText);
}
