/*
 * Builds a shape document in memory, writes it as STEP to a temporary file and returns the bytes
 * read back. With an assembly, the box and cylinder become components under a "fixture" label;
 * otherwise the box stands alone. A failed open, transfer or write gives an empty array.
 */
#ifndef STEPTESTFILE_H
#define STEPTESTFILE_H

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

// A STEP file written with OpenCASCADE: a 10 x 20 x 30 box named "base plate" and, for an
// assembly, a cylinder "pin" of radius 2 and height 15 placed at x = 100.
inline QByteArray stepFile(bool assembly)
{
    Handle(TDocStd_Document) document = new TDocStd_Document("XmlXCAF");
    XCAFDoc_DocumentTool::Set(document->Main(), false);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
    if (assembly) {
        const TDF_Label top = shapes->NewShape();
        TDataStd_Name::Set(top, "fixture");
        const TDF_Label plate = shapes->AddShape(box, false);
        TDataStd_Name::Set(plate, "base plate");
        const TDF_Label pin = shapes->AddShape(BRepPrimAPI_MakeCylinder(2, 15).Shape(), false);
        TDataStd_Name::Set(pin, "pin");
        gp_Trsf shift;
        // The move belongs to the component's location, not to the cylinder itself: the pin spans
        // x 98 to 102, clear of the box at 0 to 10.
        shift.SetTranslation(gp_Vec(100, 0, 0));
        shapes->AddComponent(top, plate, TopLoc_Location());
        shapes->AddComponent(top, pin, TopLoc_Location(shift));
        shapes->UpdateAssemblies();
    } else {
        TDataStd_Name::Set(shapes->AddShape(box, false), "base plate");
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/XXXXXX.step"));
    // Opening creates the file and fixes its name, which the writer needs below; the file is
    // removed when this object goes out of scope.
    if (!file.open())
        return QByteArray();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    if (!writer.Transfer(document, STEPControl_AsIs)
        || writer.Write(file.fileName().toLocal8Bit().constData()) != IFSelect_RetDone)
        return QByteArray();
    QFile written(file.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

#endif // STEPTESTFILE_H
