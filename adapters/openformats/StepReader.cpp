/*
 * Turns a STEP file into triangle meshes with OpenCASCADE, one model part per placed product. read
 * transfers the file into a document and hands its top-level shapes to collect, which descends
 * through assemblies while multiplying up placements and has tessellate mesh each shape it
 * reaches. Meanwhile a QuietMessenger diverts the library's messages, so that the first failure
 * can be added to the error text.
 */
#include "StepReader.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cmath>

namespace {

using Element = ValueColumn::Element;

// Tessellation fineness: the chord may stray this fraction of the shape's diagonal from the
// surface, and this many radians in angle.
constexpr double kRelativeDeflection = 0.001;
constexpr double kAngularDeflection = 0.5;

// Collects OpenCASCADE's failure messages, which it prints to standard output otherwise.
class CollectingPrinter : public Message_Printer
{
public:
    std::string first; // the first failure, for the error text

protected:
    // The base class declares send const, hence the cast to write first; it is valid because the
    // printer object itself is not created const. Later failures are ignored, as the first is
    // usually nearest the cause.
    void send(const TCollection_AsciiString &text, const Message_Gravity gravity) const override
    {
        if (gravity >= Message_Fail && first.empty())
            const_cast<std::string &>(first) = text.ToCString();
    }
};

// Puts the collecting printer in place of the messenger's printers while a file is read.
class QuietMessenger
{
public:
    // The default messenger is shared by the whole process, so its other users are silenced as
    // well while an instance lives. The printers are copied to saved before the list is cleared,
    // which keeps their handles alive.
    QuietMessenger() : printer(new CollectingPrinter)
    {
        Message_SequenceOfPrinters &printers = Message::DefaultMessenger()->ChangePrinters();
        saved = printers;
        printers.Clear();
        printers.Append(printer);
    }
    // Runs on every way out of read, exceptions included, so the former printers come back after a
    // failure too.
    ~QuietMessenger() { Message::DefaultMessenger()->ChangePrinters() = saved; }
    QuietMessenger(const QuietMessenger &) = delete;
    QuietMessenger &operator=(const QuietMessenger &) = delete;

    // Strips asterisks and blanks at both ends: "*** Bad header ***" becomes "Bad header". The
    // result is empty if no failure was reported or nothing else is left.
    std::string reason() const
    {
        std::string text = printer->first;
        const std::size_t start = text.find_first_not_of("* ");
        text = start == std::string::npos ? std::string() : text.substr(start);
        const std::size_t end = text.find_last_not_of("* ");
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }

private:
    Handle(CollectingPrinter) printer;
    Message_SequenceOfPrinters saved;
};

std::string nameOf(const TDF_Label &label)
{
    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name))
        return {};
    const TCollection_ExtendedString &text = name->Get();
    // Sized by the UTF-8 length that OpenCASCADE reports, then cut to the bytes really written.
    // The conversion takes its pointer by reference, so it needs the named variable buffer.
    std::string utf8(std::size_t(text.LengthOfCString()), '\0');
    Standard_PCharacter buffer = utf8.data();
    utf8.resize(std::size_t(text.ToUTF8CString(buffer)));
    return utf8;
}

ModelPart tessellate(const TopoDS_Shape &shape, std::string name)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    // An empty box has no diagonal, so 1.0 stands in. A diagonal of 200 gives a chord deflection
    // of 0.2; the floor of 1e-9 keeps it positive for a shape of no extent.
    const double diagonal = box.IsVoid() ? 1.0 : std::sqrt(box.SquareExtent());
    // The constructor does the meshing and stores the triangles on the faces, where the loop below
    // picks them up. The false makes the deflection an absolute length.
    BRepMesh_IncrementalMesh mesh(
        shape, std::max(diagonal * kRelativeDeflection, 1e-9), false, kAngularDeflection);
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    std::vector<std::int64_t> indices;
    std::size_t brepFaces = 0;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face &face = TopoDS::Face(faces.Current());
        // Counted before the test for triangles, so faces that could not be meshed are included in
        // num_brep_faces.
        ++brepFaces;
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
        if (triangles.IsNull())
            continue;
        // Nodes are numbered from 1 within each face, the part's points from 0 across all faces.
        // After a first face of 4 nodes, first is 4 and node 1 of the next becomes 4 + 1 - 1 = 4.
        // Points on an edge shared by two faces appear once for each.
        const std::int64_t first = std::int64_t(x.size());
        // The nodes are stored in the face's local coordinates; its location, which includes the
        // placement applied by collect, moves them to their final position.
        const gp_Trsf placement = location.Transformation();
        for (int n = 1; n <= triangles->NbNodes(); ++n) {
            const gp_Pnt p = triangles->Node(n).Transformed(placement);
            x.push_back(p.X());
            y.push_back(p.Y());
            z.push_back(p.Z());
        }
        // Triangles follow the underlying surface, not the face's orientation. On a reversed face
        // two corners are swapped, which flips the winding and so the normal.
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int t = 1; t <= triangles->NbTriangles(); ++t) {
            int a = 0;
            int b = 0;
            int c = 0;
            triangles->Triangle(t).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            for (const int corner : {a, b, c})
                indices.push_back(first + corner - 1);
        }
    }
    ModelPart part;
    part.name = std::move(name);
    part.facts.push_back(intFact("num_brep_faces", std::int64_t(brepFaces)));
    // The counts are taken before the vectors are moved into columns below.
    part.pointCount = x.size();
    part.faceCount = indices.size() / 3;
    part.points.push_back({"x", ValueColumn::reals(std::move(x))});
    part.points.push_back({"y", ValueColumn::reals(std::move(y))});
    part.points.push_back({"z", ValueColumn::reals(std::move(z))});
    ModelGroup faces{"faces", {}, part.faceCount};
    faces.attributes.push_back({"vertex_indices", ValueColumn::integers(std::move(indices))});
    part.groups.push_back(std::move(faces));
    return part;
}

// The products below label, assemblies resolved into their placed components.
void collect(const Handle(XCAFDoc_ShapeTool) & shapes, const TDF_Label &label,
    const TopLoc_Location &placement, ObjectModel3d &model)
{
    if (XCAFDoc_ShapeTool::IsAssembly(label)) {
        TDF_LabelSequence components;
        XCAFDoc_ShapeTool::GetComponents(label, components);
        for (int i = 1; i <= components.Length(); ++i) {
            TDF_Label referred;
            // A component only refers to a product and adds a location, so a product used twice
            // yields two parts. The outer placement stands on the left because it is applied after
            // the component's own.
            if (XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), referred))
                collect(shapes, referred,
                    placement * XCAFDoc_ShapeTool::GetLocation(components.Value(i)), model);
        }
        return;
    }
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
    if (shape.IsNull())
        return;
    std::string name = nameOf(label);
    // Numbered by the parts collected so far: an unnamed third part becomes "product 2".
    if (name.empty())
        name = "product " + std::to_string(model.parts.size());
    model.parts.push_back(tessellate(shape.Moved(placement), std::move(name)));
}

} // namespace

bool StepReader::read(const std::string &path, ObjectModel3d &model, std::string &error)
{
    const QuietMessenger messages;
    const auto because = [&messages](const std::string &what) {
        const std::string reason = messages.reason();
        return reason.empty() ? what : what + " (" + reason + ")";
    };
    try {
        Handle(TDocStd_Document) document = new TDocStd_Document("XmlXCAF");
        XCAFDoc_DocumentTool::Set(document->Main(), false);
        STEPCAFControl_Reader reader;
        // Without names on the labels, nameOf would find nothing and parts would get numbered
        // names.
        reader.SetNameMode(true);
        if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
            error = because("Not a readable STEP file: OpenCASCADE's STEP reader refused it");
            return false;
        }
        if (!reader.Transfer(document)) {
            error = because("The STEP file holds nothing that OpenCASCADE can turn into shapes");
            return false;
        }
        const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
        TDF_LabelSequence roots;
        // Free shapes are those no assembly refers to; starting from them keeps components from
        // being collected a second time on their own.
        shapes->GetFreeShapes(roots);
        for (int i = 1; i <= roots.Length(); ++i)
            collect(shapes, roots.Value(i), TopLoc_Location(), model);
    } catch (const Standard_Failure &failure) {
        // Parts collected before the exception stay in model, so its content counts only when read
        // returns true.
        error = std::string("OpenCASCADE could not read the STEP file: ")
            + failure.GetMessageString();
        return false;
    }
    if (model.parts.empty()) {
        error = "The STEP file holds no shape";
        return false;
    }
    model.partsKey = "products";
    model.facts.push_back(textFact("format", "STEP"));
    model.facts.push_back(textFact("encoding", "ascii"));
    model.facts.push_back(intFact("num_products", std::int64_t(model.parts.size())));
    // A lone product also gets its name as a fact, placed ahead of num_brep_faces.
    if (model.parts.size() == 1)
        model.parts.front().facts.insert(
            model.parts.front().facts.begin(), textFact("product_name", model.parts.front().name));
    return true;
}
