/*
 * Builds small 3D model files in memory (PLY, PCD, XYZ, PTS, PTX, OBJ, STL, OFF, DXF and STEP),
 * writes each into a temporary directory and has the adapter library parse it through one shared
 * client. The builder functions supply the bytes, and the data functions turn them into table rows
 * that the matching test slots fetch one at a time. Good files are checked at one node of the
 * resulting tree, by its type label and its first and last value. Bad files must give no tree and
 * an error with a given piece of text. The client has to be loaded before a row can run.
 */
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"
#include "StepTestFile.h"

#include <QDataStream>
#include <QTemporaryDir>
#include <QtTest>

#include <lzf.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

// The open-format adapter read through the client, as the viewer reads 3D object models.
class TestOpenFormatsModels3d : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the other slots and skips them all if a check in it fails, so they
    // may use dir and client unchecked.
    void initTestCase();
    // Qt Test finds the rows of a test by the _data suffix, so tuples_data and tuples have to be
    // renamed together.
    void tuples_data();
    void tuples();
    void tuplesAreCappedAndCompleteOnRequest();
    void badInput_data();
    void badInput();

private:
    // Goes through a real file because the client takes a path. The name carries the extension
    // under which the adapter sees the bytes. Returns null both when the file can't be written and
    // when parsing fails; only the parser fills in the error.
    std::shared_ptr<DictNode> parse(
        const QString &name, const QByteArray &bytes, QString *error = nullptr);

    // Declared before client, so it is destroyed after it: the directory is removed only once the
    // client is gone.
    QTemporaryDir dir;
    // Null until initTestCase creates it, then reused by every row.
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three vertices with a custom intensity and a point with a NaN coordinate, which stays a
// value but has no place in the bounding box; one triangle.
QByteArray asciiPly()
{
    // The points without NaN span x -1 to 1, y -2 to 2 and z -4 to 3. The NaN point has 9 for y
    // and z, beyond that range, so counting it would show in the maximum. The intensity 0.1 has no
    // exact float form, which makes it a test of how floats are widened.
    return "ply\nformat ascii 1.0\ncomment made by hand\nobj_info test object\n"
           "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "property float intensity\nproperty uchar scalar_quality\n"
           "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0 0.1 10\n1 2 3 0.25 20\nnan 9 9 1 30\n-1 -2 -4 0.125 40\n3 0 1 2\n";
}

// Per vertex: float x y z, uchar red, float intensity, double scalar_distance; faces as
// lists of uchar count and int indices; and an element of the file's own.
QByteArray binaryPly(QDataStream::ByteOrder order)
{
    // The header has to describe exactly the bytes streamed below: a vertex takes 3 * 4 + 1 + 4 +
    // 8 = 25 bytes, the two faces 13 and 17, the edge 8, so the body is 125 + 30 + 8 = 163 bytes.
    const bool little = order == QDataStream::LittleEndian;
    QByteArray bytes = QByteArray("ply\nformat ")
        + (little ? "binary_little_endian" : "binary_big_endian")
        + " 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
          "property uchar red\nproperty float intensity\nproperty double scalar_distance\n"
          "element face 2\nproperty list uchar int vertex_indices\n"
          "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    // Append makes the stream write after the header; plain write mode would start at byte 0 and
    // overwrite it.
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(order);
    for (int i = 0; i < 5; ++i) {
        // QDataStream writes float and double alike at the stream's current precision, whatever
        // the C++ type. The precision is therefore switched twice per vertex; without that the
        // floats would take 8 bytes or the double only 4.
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << float(i) << float(i * 2) << float(-i) << quint8(100 + i) << float(i / 4.0);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        out << double(i) / 3;
    }
    // Lists of different lengths, 3 and 4, so a reader can't treat the faces as fixed-size
    // records.
    out << quint8(3) << qint32(0) << qint32(1) << qint32(2);
    out << quint8(4) << qint32(1) << qint32(2) << qint32(3) << qint32(4);
    out << qint32(0) << qint32(4);
    return bytes;
}

// Point i is (i, 0, -i). The properties are declared int, so the values are expected back as
// integers, and each one tells its own index.
QByteArray bigAsciiPly(int points)
{
    QByteArray bytes = "ply\nformat ascii 1.0\nelement vertex " + QByteArray::number(points)
        + "\nproperty int x\nproperty int y\nproperty int z\nend_header\n";
    for (int i = 0; i < points; ++i)
        bytes += QByteArray::number(i) + " 0 " + QByteArray::number(-i) + "\n";
    return bytes;
}

// Fields of one value and of three per point, with a NaN x that the bounding box leaves out.
QByteArray asciiPcd()
{
    return "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS x y z intensity hist\n"
           "SIZE 4 4 4 2 4\nTYPE F F F U F\nCOUNT 1 1 1 1 3\nWIDTH 3\nHEIGHT 1\n"
           "VIEWPOINT 1 2 3 1 0 0 0\nPOINTS 3\nDATA ascii\n"
           "0.5 1 2 100 1 2 3\nnan 5 5 200 4 5 6\n-1.5 -2 -3 300 7 8 9\n";
}

// A width can be passed to make WIDTH disagree with POINTS, or to exceed what an int holds; left
// empty, it equals the number of points.
QByteArray pcdHeader(const QByteArray &data, int points, const QByteArray &width = QByteArray())
{
    const QByteArray n = QByteArray::number(points);
    // The sizes add up to 3 * 4 + 2 + 2 + 3 * 8 = 40 bytes per point. pcdRecords and compressedPcd
    // repeat this layout by hand, so a changed field has to be changed in all three.
    return "VERSION .7\nFIELDS x y z label _ normal_x normal_y normal_z\n"
           "SIZE 4 4 4 2 2 8 8 8\nTYPE F F F I U F F F\nCOUNT 1 1 1 1 1 1 1 1\nWIDTH "
        + (width.isEmpty() ? n : width) + "\nHEIGHT 1\nPOINTS " + n + "\nDATA " + data + "\n";
}

// The records of pcdHeader, point after point.
QByteArray pcdRecords(int points)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < points; ++i) {
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        // The label runs negative to show sign extension from 16 bits: point 3 has to read as -3,
        // not 65533. The 0xFFFF fills the field named _, so a reader that gets the offsets wrong
        // meets conspicuous values.
        out << float(i) << float(10 + i) << float(-i) << qint16(-i) << quint16(0xFFFF);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        out << 0.0 << 0.0 << 1.0;
    }
    return bytes;
}

// The same points as binary_compressed: the fields one after the other, compressed with LZF.
QByteArray compressedPcd(int points, int sizeSkew = 0)
{
    const QByteArray records = pcdRecords(points);
    // Has to match the SIZE line of pcdHeader and add up to row, since offset walks through a
    // record by these widths: 0, 4, 8, 12, 14, 16, 24, 32.
    const int sizes[] = {4, 4, 4, 2, 2, 8, 8, 8};
    const int row = 40;
    QByteArray columns;
    int offset = 0;
    for (const int size : sizes) {
        // Turns records into columns: for each field, its bytes are picked from every point in
        // turn before the next field starts.
        for (int i = 0; i < points; ++i)
            columns += records.mid(i * row + offset, size);
        offset += size;
    }
    // Larger than the input, because data that doesn't compress grows a little under LZF, and
    // lzf_compress returns 0 when the output doesn't fit.
    QByteArray packed(columns.size() * 2 + 16, '\0');
    const unsigned length = lzf_compress(
        columns.constData(), unsigned(columns.size()), packed.data(), unsigned(packed.size()));
    packed.truncate(int(length));
    QByteArray bytes = pcdHeader("binary_compressed", points);
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    // The compressed size comes first, then the expanded one. sizeSkew falsifies only the second:
    // 20 points are 800 bytes, so a skew of 8 declares 808 while the compressed data stays intact.
    out << quint32(length) << quint32(columns.size() + sizeSkew);
    // Joined with + rather than streamed, because QDataStream would put a length of its own before
    // a QByteArray.
    return bytes + packed;
}

QByteArray twoScanPtx()
{
    // One scan header: 2 columns, 1 row, the scanner position, three axes and a 4x4 matrix whose
    // last row is a shift by 10, 20, 30. Each scan then has 2 * 1 points.
    const QByteArray head = "2\n1\n10 20 30\n1 0 0\n0 1 0\n0 0 1\n"
                            "1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n";
    return head + "1 2 3 0.5\n4 5 6 0.25\n\n" + head + "-1 -2 -3 0.75\n7 8 9 1\n";
}

// Two named groups: a triangle and a quad.
QByteArray twoGroupObj()
{
    // The first group refers to a normal and the second doesn't. Vertex 5 at z = 5 is used only by
    // the second group, so the whole bounding box reaches 5 only if both groups count.
    return "# two parts\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 5\nvn 0 0 1\n"
           "o first\nf 1//1 2//1 3//1\no second\nf 1 2 3 4\nf 2 3 5\n";
}

QByteArray asciiStl()
{
    // The two facets share the corners (0, 0, 0) and (2, 3, 0), so their six corners make four
    // distinct points. The last one dips to z = -1, which leaves 0 as the z maximum.
    return "solid plate\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 2 0 0\n"
           "vertex 2 3 0\nendloop\nendfacet\nfacet normal 0 0 1\nouter loop\n"
           "vertex 0 0 0\nvertex 2 3 0\nvertex 0 3 -1\nendloop\nendfacet\nendsolid plate\n";
}

// The declared count is separate from the facets written, so the two can be made to differ. The
// layout is an 80-byte header, a 4-byte count and 50 bytes per facet: twelve floats and a 16-bit
// attribute.
QByteArray binaryStl(quint32 declaredFacets, int facets)
{
    QByteArray bytes(80, ' ');
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << declaredFacets;
    for (int f = 0; f < facets; ++f) {
        out << 0.0f << 0.0f << 1.0f;
        // Facet f has the corners (f, 0, 0), (f + 1, 0, 0) and (f, 4, 0.5), so its second corner
        // is the first of the next facet. Three facets have nine corners, of which two repeat:
        // seven distinct points, the last with x = 2.
        out << float(f) << 0.0f << 0.0f << float(f + 1) << 0.0f << 0.0f << float(f) << 4.0f << 0.5f;
        out << quint16(0);
    }
    return bytes;
}

QByteArray off()
{
    // The counts are vertices, faces and edges. Four triangles give twelve indices, from 0 to 3.
    return "OFF\n# a tetrahedron\n4 4 6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
           "3 0 1 2\n3 0 1 3\n3 0 2 3\n3 1 2 3\n";
}

QByteArray dxfFace()
{
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\nlayer1\n";
    const double corners[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 1}, {0, 2, 1}};
    for (int c = 0; c < 4; ++c) {
        // DXF puts a group code on one line and its value on the next. The tens digit of the code
        // selects the axis and the units digit the corner: y of corner 2 is 10 * 2 + 2 = 22.
        for (int a = 0; a < 3; ++a)
            dxf += QByteArray::number(10 * (a + 1) + c) + "\n" + QByteArray::number(corners[c][a])
                + "\n";
    }
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

// Intensity of point i of the sample hemisphere (seven floats per point, intensity fourth), as
// the double its shortest float text reads as.
double sampleIntensity(const QByteArray &pcd, int i)
{
    // 12 is the length of the DATA line with its newline, so body is the first byte of the
    // records. The file has to contain that line and at least i + 1 records.
    const qsizetype body = pcd.indexOf("DATA binary\n") + 12;
    float value = 0;
    // Copied rather than cast, since the float may start at an address not aligned for it. The
    // bytes are taken in the byte order of the machine.
    std::memcpy(&value, pcd.constData() + body + i * 28 + 12, sizeof(value));
    char text[32];
    // A plain cast would turn the float 0.1 into 0.10000000149 and so on. to_chars gives the
    // shortest text that identifies the float, and reading that as a double gives 0.1. The text
    // has no terminating zero, so from_chars needs the end that to_chars returned.
    const auto written = std::to_chars(text, text + sizeof(text), value);
    double widened = 0;
    std::from_chars(text, written.ptr, widened);
    return widened;
}

} // namespace

void TestOpenFormatsModels3d::initTestCase()
{
    QVERIFY(dir.isValid());
    // The macro has to expand to a string literal, so the location of the adapter library is fixed
    // when the test is built.
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

std::shared_ptr<DictNode> TestOpenFormatsModels3d::parse(
    const QString &name, const QByteArray &bytes, QString *error)
{
    const QString path = writeFile(QDir(dir.path()), name, bytes);
    // When writing fails the error text stays empty. badInput still fails then, although the
    // result is null, because an empty text can't contain the expected part.
    return path.isEmpty() ? nullptr : client->parseObjectModel3dFile(path, error);
}

void TestOpenFormatsModels3d::tuples_data()
{
    // The column names and types have to match the QFETCH and QTEST calls in tuples. path leads
    // from the root to a node, typeLabel is "tuple[n]" or a plain type name for a single value,
    // and first and last are the ends of that node's values.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("last");

    const QByteArray ascii = asciiPly();
    QTest::newRow("ascii ply format") << "a.ply" << ascii << "format"
                                      << "string" << QVariant("PLY") << QVariant("PLY");
    QTest::newRow("ascii ply encoding") << "a.ply" << ascii << "encoding"
                                        << "string" << QVariant("ascii") << QVariant("ascii");
    QTest::newRow("ascii ply comment")
        << "a.ply" << ascii << "comments"
        << "string" << QVariant("made by hand") << QVariant("made by hand");
    QTest::newRow("ascii ply points") << "a.ply" << ascii << "num_points"
                                      << "integer" << QVariant(qint64(4)) << QVariant(qint64(4));
    QTest::newRow("ascii ply faces") << "a.ply" << ascii << "num_faces"
                                     << "integer" << QVariant(qint64(1)) << QVariant(qint64(1));
    // The label counts four values, so the NaN in the third place was kept; only the ends are
    // compared.
    QTest::newRow("ascii ply x keeps NaN") << "a.ply" << ascii << "points/x"
                                           << "tuple[4]" << QVariant(0.0) << QVariant(-1.0);
    QTest::newRow("ascii ply custom property")
        << "a.ply" << ascii << "points/scalar_quality"
        << "tuple[4]" << QVariant(qint64(10)) << QVariant(qint64(40));
    // The property is a 32-bit float, but 0.1 is expected as the double 0.1, not as the widened
    // 0.10000000149.
    QTest::newRow("ascii ply float reads as written")
        << "a.ply" << ascii << "points/intensity"
        << "tuple[4]" << QVariant(0.1) << QVariant(0.125);
    QTest::newRow("ascii ply bounding box leaves NaN out")
        << "a.ply" << ascii << "bounding_box"
        << "tuple[6]" << QVariant(-1.0) << QVariant(3.0);
    // The middle of the bounding box, not the mean of the points: z is (-4 + 3) / 2 = -0.5.
    QTest::newRow("ascii ply center") << "a.ply" << ascii << "center"
                                      << "tuple[3]" << QVariant(0.0) << QVariant(-0.5);
    QTest::newRow("ascii ply face indices")
        << "a.ply" << ascii << "faces/vertex_indices"
        << "tuple[3]" << QVariant(qint64(0)) << QVariant(qint64(2));
    QTest::newRow("ascii ply normals") << "a.ply" << ascii << "has_normals"
                                       << "string" << QVariant("false") << QVariant("false");

    // The same values in both byte orders have to give the same tree, apart from the encoding.
    for (const auto order : {QDataStream::LittleEndian, QDataStream::BigEndian}) {
        const QByteArray binary = binaryPly(order);
        const QByteArray tag = order == QDataStream::LittleEndian ? "little" : "big";
        QTest::newRow(tag + " endian ply encoding")
            << "b.ply" << binary << "encoding"
            << "string" << QVariant(QString::fromLatin1("binary_" + tag + "_endian"))
            << QVariant(QString::fromLatin1("binary_" + tag + "_endian"));
        QTest::newRow(tag + " endian ply y") << "b.ply" << binary << "points/y"
                                             << "tuple[5]" << QVariant(0.0) << QVariant(8.0);
        QTest::newRow(tag + " endian ply red")
            << "b.ply" << binary << "points/red"
            << "tuple[5]" << QVariant(qint64(100)) << QVariant(qint64(104));
        // Stored in 8 bytes, so 4.0 / 3 has to come back bit for bit.
        QTest::newRow(tag + " endian ply double")
            << "b.ply" << binary << "points/scalar_distance"
            << "tuple[5]" << QVariant(0.0) << QVariant(4.0 / 3);
        // The indices of all lists are joined into one tuple, 3 + 4 = 7 values; the lengths in the
        // next row are what allows it to be split into faces again.
        QTest::newRow(tag + " endian ply face lists")
            << "b.ply" << binary << "faces/vertex_indices"
            << "tuple[7]" << QVariant(qint64(0)) << QVariant(qint64(4));
        QTest::newRow(tag + " endian ply list lengths")
            << "b.ply" << binary << "faces/vertex_indices_lengths"
            << "tuple[2]" << QVariant(qint64(3)) << QVariant(qint64(4));
        // One edge record gives one value, which is labelled as a plain integer and not as
        // tuple[1].
        QTest::newRow(tag + " endian ply own element")
            << "b.ply" << binary << "edge/vertex2"
            << "integer" << QVariant(qint64(4)) << QVariant(qint64(4));
        // x runs from 0 to 4, y from 0 to 8 and z from -4 to 0, so the first minimum and the last
        // maximum are both 0.
        QTest::newRow(tag + " endian ply bounding box")
            << "b.ply" << binary << "bounding_box"
            << "tuple[6]" << QVariant(0.0) << QVariant(0.0);
    }

    const QByteArray pcd = asciiPcd();
    QTest::newRow("ascii pcd version") << "a.pcd" << pcd << "version"
                                       << "string" << QVariant("0.7") << QVariant("0.7");
    QTest::newRow("ascii pcd fields") << "a.pcd" << pcd << "fields"
                                      << "tuple[5]" << QVariant("x") << QVariant("hist");
    QTest::newRow("ascii pcd sizes") << "a.pcd" << pcd << "size"
                                     << "tuple[5]" << QVariant(qint64(4)) << QVariant(qint64(4));
    QTest::newRow("ascii pcd types") << "a.pcd" << pcd << "type"
                                     << "tuple[5]" << QVariant("F") << QVariant("F");
    QTest::newRow("ascii pcd counts") << "a.pcd" << pcd << "count"
                                      << "tuple[5]" << QVariant(qint64(1)) << QVariant(qint64(3));
    QTest::newRow("ascii pcd viewpoint") << "a.pcd" << pcd << "viewpoint"
                                         << "tuple[7]" << QVariant(1.0) << QVariant(0.0);
    QTest::newRow("ascii pcd comment")
        << "a.pcd" << pcd << "comments"
        << "string" << QVariant(".PCD v0.7 - Point Cloud Data file format")
        << QVariant(".PCD v0.7 - Point Cloud Data file format");
    QTest::newRow("ascii pcd intensity")
        << "a.pcd" << pcd << "points/intensity"
        << "tuple[3]" << QVariant(qint64(100)) << QVariant(qint64(300));
    // Three points of three values each, joined point after point.
    QTest::newRow("ascii pcd field of three") << "a.pcd" << pcd << "points/hist"
                                              << "tuple[9]" << QVariant(1.0) << QVariant(9.0);
    QTest::newRow("ascii pcd bounding box leaves NaN out")
        << "a.pcd" << pcd << "bounding_box"
        << "tuple[6]" << QVariant(-1.5) << QVariant(2.0);
    const QByteArray binaryPcd = pcdHeader("binary", 4) + pcdRecords(4);
    QTest::newRow("binary pcd encoding") << "b.pcd" << binaryPcd << "encoding"
                                         << "string" << QVariant("binary") << QVariant("binary");
    QTest::newRow("binary pcd y") << "b.pcd" << binaryPcd << "points/y"
                                  << "tuple[4]" << QVariant(10.0) << QVariant(13.0);
    QTest::newRow("binary pcd label") << "b.pcd" << binaryPcd << "points/label"
                                      << "tuple[4]" << QVariant(qint64(0)) << QVariant(qint64(-3));
    QTest::newRow("binary pcd normals") << "b.pcd" << binaryPcd << "points/normal_z"
                                        << "tuple[4]" << QVariant(1.0) << QVariant(1.0);
    QTest::newRow("binary pcd has normals") << "b.pcd" << binaryPcd << "has_normals"
                                            << "string" << QVariant("true") << QVariant("true");
    // 300 points make 12000 bytes of columns, including long repeated runs such as the constant
    // normals, so the compressed data has back references for the reader to follow.
    const QByteArray packedPcd = compressedPcd(300);
    QTest::newRow("compressed pcd encoding")
        << "c.pcd" << packedPcd << "encoding"
        << "string" << QVariant("binary_compressed") << QVariant("binary_compressed");
    QTest::newRow("compressed pcd x") << "c.pcd" << packedPcd << "points/x"
                                      << "tuple[300]" << QVariant(0.0) << QVariant(299.0);
    QTest::newRow("compressed pcd label")
        << "c.pcd" << packedPcd << "points/label"
        << "tuple[300]" << QVariant(qint64(0)) << QVariant(qint64(-299));
    // x starts at 0 and z, which falls to -299, has its maximum at 0.
    QTest::newRow("compressed pcd bounding box") << "c.pcd" << packedPcd << "bounding_box"
                                                 << "tuple[6]" << QVariant(0.0) << QVariant(0.0);
    QTest::newRow("compressed pcd points")
        << "c.pcd" << packedPcd << "num_points"
        << "integer" << QVariant(qint64(300)) << QVariant(qint64(300));

    // Mixes spaces, commas and a tab as separators and adds a comment and a blank line, none of
    // which may count as a point. The fourth column has no name in the file and is found as
    // column_4.
    const QByteArray xyz = "# scanned\n1 2 3 0.5\n\n4,5,6,0.75\n-7\t8 -9 1\n";
    QTest::newRow("xyz x") << "a.xyz" << xyz << "points/x"
                           << "tuple[3]" << QVariant(1.0) << QVariant(-7.0);
    QTest::newRow("xyz extra column") << "a.xyz" << xyz << "points/column_4"
                                      << "tuple[3]" << QVariant(0.5) << QVariant(1.0);
    QTest::newRow("xyz comment") << "a.xyz" << xyz << "comments"
                                 << "string" << QVariant("scanned") << QVariant("scanned");
    QTest::newRow("xyz bounding box") << "a.xyz" << xyz << "bounding_box"
                                      << "tuple[6]" << QVariant(-7.0) << QVariant(6.0);

    // The second and third points each have one infinite coordinate. All three x values are still
    // counted, while the box has to begin at the finite 1 and end at the finite 3.
    const QByteArray infinite = "1 2 3\ninf -50 0\n4 5 -inf\n";
    QTest::newRow("xyz keeps infinity") << "i.xyz" << infinite << "points/x"
                                        << "tuple[3]" << QVariant(1.0) << QVariant(4.0);
    QTest::newRow("xyz bounding box leaves infinity out")
        << "i.xyz" << infinite << "bounding_box"
        << "tuple[6]" << QVariant(1.0) << QVariant(3.0);

    // Two blocks, each with its own count, add up to 2 + 1 = 3 points. Intensity and colours are
    // expected as doubles although the file writes them as whole numbers.
    const QByteArray pts = "2\n1 2 3 -100 255 0 0\n4 5 6 100 0 255 0\n1\n7 8 9 0 0 0 255\n";
    QTest::newRow("pts points") << "a.pts" << pts << "num_points"
                                << "integer" << QVariant(qint64(3)) << QVariant(qint64(3));
    QTest::newRow("pts intensity") << "a.pts" << pts << "points/intensity"
                                   << "tuple[3]" << QVariant(-100.0) << QVariant(0.0);
    QTest::newRow("pts blue") << "a.pts" << pts << "points/blue"
                              << "tuple[3]" << QVariant(0.0) << QVariant(255.0);

    const QByteArray ptx = twoScanPtx();
    QTest::newRow("ptx scans") << "a.ptx" << ptx << "num_scans"
                               << "integer" << QVariant(qint64(2)) << QVariant(qint64(2));
    QTest::newRow("ptx all points") << "a.ptx" << ptx << "num_points"
                                    << "integer" << QVariant(qint64(4)) << QVariant(qint64(4));
    QTest::newRow("ptx scanner position") << "a.ptx" << ptx << "scans/[1]/scanner_position"
                                          << "tuple[3]" << QVariant(10.0) << QVariant(30.0);
    QTest::newRow("ptx scanner axes") << "a.ptx" << ptx << "scans/[0]/scanner_axes"
                                      << "tuple[9]" << QVariant(1.0) << QVariant(1.0);
    QTest::newRow("ptx registration") << "a.ptx" << ptx << "scans/[0]/registration_matrix"
                                      << "tuple[16]" << QVariant(1.0) << QVariant(1.0);
    QTest::newRow("ptx second scan intensity") << "a.ptx" << ptx << "scans/[1]/points/intensity"
                                               << "tuple[2]" << QVariant(0.75) << QVariant(1.0);
    // The box comes from the coordinates as written, -1 to 9. Applying the scan's matrix would
    // shift it by 10, 20 and 30, to 9 and 39.
    QTest::newRow("ptx scan bounding box") << "a.ptx" << ptx << "scans/[1]/bounding_box"
                                           << "tuple[6]" << QVariant(-1.0) << QVariant(9.0);
    QTest::newRow("ptx whole bounding box") << "a.ptx" << ptx << "bounding_box"
                                            << "tuple[6]" << QVariant(-1.0) << QVariant(9.0);

    const QByteArray obj = twoGroupObj();
    QTest::newRow("obj format") << "a.obj" << obj << "format"
                                << "string" << QVariant("OBJ") << QVariant("OBJ");
    QTest::newRow("obj meshes") << "a.obj" << obj << "num_meshes"
                                << "integer" << QVariant(qint64(2)) << QVariant(qint64(2));
    // The root adds up the groups: one face in the first, two in the second.
    QTest::newRow("obj all faces") << "a.obj" << obj << "num_faces"
                                   << "integer" << QVariant(qint64(3)) << QVariant(qint64(3));
    QTest::newRow("obj group name") << "a.obj" << obj << "meshes/[1]/name"
                                    << "string" << QVariant("second") << QVariant("second");
    QTest::newRow("obj quad and triangle")
        << "a.obj" << obj << "meshes/[1]/faces/vertex_indices_lengths"
        << "tuple[2]" << QVariant(qint64(4)) << QVariant(qint64(3));
    QTest::newRow("obj normals") << "a.obj" << obj << "meshes/[0]/points/nz"
                                 << "tuple[3]" << QVariant(1.0) << QVariant(1.0);
    QTest::newRow("obj bounding box") << "a.obj" << obj << "bounding_box"
                                      << "tuple[6]" << QVariant(0.0) << QVariant(5.0);
    const QByteArray stl = asciiStl();
    QTest::newRow("ascii stl encoding") << "a.stl" << stl << "encoding"
                                        << "string" << QVariant("ascii") << QVariant("ascii");
    QTest::newRow("ascii stl faces") << "a.stl" << stl << "num_faces"
                                     << "integer" << QVariant(qint64(2)) << QVariant(qint64(2));
    QTest::newRow("ascii stl bounding box") << "a.stl" << stl << "bounding_box"
                                            << "tuple[6]" << QVariant(0.0) << QVariant(0.0);
    QTest::newRow("ascii stl shared corners") << "a.stl" << stl << "points/y"
                                              << "tuple[4]" << QVariant(0.0) << QVariant(3.0);
    const QByteArray binaryStlFile = binaryStl(3, 3);
    QTest::newRow("binary stl encoding") << "b.stl" << binaryStlFile << "encoding"
                                         << "string" << QVariant("binary") << QVariant("binary");
    QTest::newRow("binary stl faces") << "b.stl" << binaryStlFile << "num_faces"
                                      << "integer" << QVariant(qint64(3)) << QVariant(qint64(3));
    QTest::newRow("binary stl shared corners") << "b.stl" << binaryStlFile << "points/x"
                                               << "tuple[7]" << QVariant(0.0) << QVariant(2.0);
    QTest::newRow("binary stl bounding box") << "b.stl" << binaryStlFile << "bounding_box"
                                             << "tuple[6]" << QVariant(0.0) << QVariant(0.5);
    QTest::newRow("off points") << "a.off" << off() << "num_points"
                                << "integer" << QVariant(qint64(4)) << QVariant(qint64(4));
    QTest::newRow("off faces") << "a.off" << off() << "faces/vertex_indices"
                               << "tuple[12]" << QVariant(qint64(0)) << QVariant(qint64(3));
    QTest::newRow("dxf 3d face") << "a.dxf" << dxfFace() << "num_faces"
                                 << "integer" << QVariant(qint64(1)) << QVariant(qint64(1));
    QTest::newRow("dxf bounding box") << "a.dxf" << dxfFace() << "bounding_box"
                                      << "tuple[6]" << QVariant(0.0) << QVariant(1.0);

    const QByteArray torus = readFile(samplePath(QStringLiteral("torus_mesh.obj")));
    QTest::newRow("sample torus vertices")
        << "torus.obj" << torus << "num_points"
        << "integer" << QVariant(qint64(288)) << QVariant(qint64(288));
    QTest::newRow("sample torus quads")
        << "torus.obj" << torus << "faces/vertex_indices_lengths"
        << "tuple[288]" << QVariant(qint64(4)) << QVariant(qint64(4));
    // The label gives all 2000 points, but a tuple in the tree holds only its first 1000 values,
    // so the last one to compare is that of point 999.
    const QByteArray hemisphere = readFile(samplePath(QStringLiteral("hemisphere_cloud.pcd")));
    QTest::newRow("sample hemisphere points")
        << "hemisphere.pcd" << hemisphere << "points/intensity"
        << "tuple[2000]" << QVariant(sampleIntensity(hemisphere, 0))
        << QVariant(sampleIntensity(hemisphere, 999)); // the last one the tree holds

    const QByteArray step = stepFile(true);
    QTest::newRow("step format") << "a.step" << step << "format"
                                 << "string" << QVariant("STEP") << QVariant("STEP");
    QTest::newRow("step products") << "a.step" << step << "num_products"
                                   << "integer" << QVariant(qint64(2)) << QVariant(qint64(2));
    QTest::newRow("step product name") << "a.step" << step << "products/[1]/name"
                                       << "string" << QVariant("pin") << QVariant("pin");
    // The corners are expected where the assembly puts the part, with x starting at 98, so the
    // placement has to be applied before the box is measured.
    QTest::newRow("step product placed by the assembly")
        << "a.step" << step << "products/[1]/bounding_box"
        << "tuple[6]" << QVariant(98.0) << QVariant(15.0);
    QTest::newRow("step box faces") << "a.step" << step << "products/[0]/num_brep_faces"
                                    << "integer" << QVariant(qint64(6)) << QVariant(qint64(6));
    // A box has six flat faces and each is split into two triangles, so num_faces is 12 where
    // num_brep_faces is 6.
    QTest::newRow("step box triangles")
        << "a.step" << step << "products/[0]/num_faces"
        << "integer" << QVariant(qint64(12)) << QVariant(qint64(12));
    QTest::newRow("step whole bounding box") << "a.step" << step << "bounding_box"
                                             << "tuple[6]" << QVariant(0.0) << QVariant(30.0);
    // With a single product the name is found at the root instead of in a products list.
    QTest::newRow("single stp product")
        << "b.stp" << stepFile(false) << "product_name"
        << "string" << QVariant("base plate") << QVariant("base plate");
}

void TestOpenFormatsModels3d::tuples()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QString error;
    // root owns the tree that node points into, so it has to stay in scope until the last check.
    const std::shared_ptr<DictNode> root = parse(name, bytes, &error);
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = findNode(root.get(), path);
    QVERIFY2(node, qPrintable(path));
    QCOMPARE(node->kind, DictNodeKind::Control);
    QTEST(node->typeLabel, "typeLabel");
    // first() and last() below need at least one value.
    QVERIFY(!node->values.isEmpty());
    QFETCH(QVariant, first);
    QFETCH(QVariant, last);
    // For a double the type has to match too, so an integer 4 doesn't pass for 4.0, and the values
    // are compared exactly. NaN is not equal to itself, so a row can't have it at either end.
    const auto same = [](const QVariant &actual, const QVariant &expected) {
        if (expected.typeId() == QMetaType::Double)
            return actual.typeId() == QMetaType::Double && actual.toDouble() == expected.toDouble();
        return actual == expected;
    };
    QVERIFY2(same(node->values.first(), first), qPrintable(node->values.first().toString()));
    QVERIFY2(same(node->values.last(), last), qPrintable(node->values.last().toString()));
}

void TestOpenFormatsModels3d::tuplesAreCappedAndCompleteOnRequest()
{
    // 2500 points are well over the 1000 values that a node keeps.
    const std::shared_ptr<DictNode> root = parse(QStringLiteral("big.ply"), bigAsciiPly(2500));
    QVERIFY(root);
    const DictNode *z = findNode(root.get(), QStringLiteral("points/z"));
    QVERIFY(z);
    // The node reports the full count and sets a flag, so a viewer can tell that its values are
    // only a part.
    QCOMPARE(z->totalCount, 2500);
    QVERIFY(z->truncated);
    QCOMPARE(z->values.size(), 1000);
    // z of point i is -i, so the thousandth value is -999: the tree keeps the start of the tuple,
    // without gaps.
    QCOMPARE(z->values.last(), QVariant(qint64(-999)));
    // The complete text is fetched separately by the node's handle. It is wrapped in one character
    // at each end, which mid removes before the split; otherwise the first and last pieces would
    // not be plain numbers.
    const QString full = client->fullValueText(z->handle);
    const QStringList pieces = full.mid(1, full.size() - 2).split(QStringLiteral(", "));
    QCOMPARE(pieces.size(), 2500);
    QCOMPARE(pieces.first(), QStringLiteral("0"));
    QCOMPARE(pieces.last(), QStringLiteral("-2499"));
    const DictNode *box = findNode(root.get(), QStringLiteral("bounding_box"));
    QVERIFY(box);
    // The order is the three minima, then the three maxima. The extremes at 2499 show that the box
    // covers all points and not just the 1000 kept, and that it is in doubles even for integer
    // coordinates.
    QCOMPARE(box->values, QVariantList({0.0, 0.0, -2499.0, 2499.0, 0.0, 0.0}));
}

void TestOpenFormatsModels3d::badInput_data()
{
    // errorPart is matched as a substring. It is chosen to show the reason for the refusal, so
    // that a file refused for some other cause doesn't pass.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorPart");

    const QByteArray binary = binaryPly(QDataStream::LittleEndian);
    const QByteArray plyHead = "ply\nformat binary_little_endian 1.0\nelement vertex ";
    const QByteArray xyz = "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    QTest::newRow("ply without end_header")
        << "a.ply" << QByteArray("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n")
        << "end_header";
    QTest::newRow("ply without magic") << "a.ply" << QByteArray("solid x\n") << "Not a PLY file";
    QTest::newRow("empty ply") << "a.ply" << QByteArray() << "Not a PLY file";
    // 1000 points of 12 bytes would need 12000 bytes, but only 120 follow the header.
    QTest::newRow("ply count beyond the file")
        << "a.ply" << plyHead + "1000" + xyz + QByteArray(120, '\0') << "more than the 120 bytes";
    // 2^40 doesn't fit in 32 bits. The count has to be refused in full, not cut down to a small
    // number and not used to reserve memory.
    QTest::newRow("ply of 2^40 points")
        << "a.ply" << plyHead + "1099511627776" + xyz + QByteArray(12, '\0') << "1099511627776";
    // Cuts off the 8 bytes of the edge and the last 2 bytes of the second face's list.
    QTest::newRow("truncated binary ply")
        << "a.ply" << binary.left(binary.size() - 10) << "ends within";
    QTest::newRow("ply with unknown type")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\n"
                      "end_header\n1\n")
        << "unknown type real";
    QTest::newRow("ascii ply with text values")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n"
                      "1\nabc\n")
        << "the value abc where a x of vertex belongs (line 7)";
    // Records are counted from 0, so record 2 is the third vertex, for which no value is left.
    QTest::newRow("ascii ply with too few values")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n"
                      "1.5\n2.5\n")
        << "ends within vertex record 2";
    QTest::newRow("ply with an unknown format")
        << "a.ply" << QByteArray("ply\nformat binary_middle_endian 1.0\nend_header\n")
        << "unknown format";
    // 4000000000 fits the uint of the list count but not a signed 32-bit integer.
    QTest::newRow("ply with a huge list")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement face 1\nproperty list uint int v\n"
                      "end_header\n4000000000 1 2\n")
        << "list longer than the file";
    // A record without properties takes up no bytes, so comparing sizes with the file can't limit
    // the count; it needs a check of its own.
    QTest::newRow("ply element without properties of 2^40 records")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement nothing 1099511627776\nend_header\n")
        << "records but no properties";

    const QByteArray records = pcdRecords(4);
    QTest::newRow("pcd points unlike width times height")
        << "a.pcd" << pcdHeader("binary", 4, "3") + records << "4 POINTS but WIDTH 3";
    // Four points need 160 bytes and 150 are left.
    QTest::newRow("truncated binary pcd")
        << "a.pcd" << pcdHeader("binary", 4) + records.left(150) << "more than the 150 bytes";
    // pcdHeader takes the points as an int, which can't hold 2^40, so 0 is passed and then
    // replaced in the text. WIDTH is raised as well, so that the two agree and the size is what
    // gets refused.
    QTest::newRow("pcd of 2^40 points")
        << "a.pcd"
        << pcdHeader("binary", 0, "1099511627776").replace("POINTS 0", "POINTS 1099511627776")
            + records
        << "1099511627776";
    QTest::newRow("compressed pcd of a wrong size")
        << "a.pcd" << compressedPcd(20, 8) << "expands to 808 bytes";
    // Overwrites two bytes near the end of the compressed data and leaves both stored sizes
    // correct, so only the decompression itself can notice.
    QByteArray corrupt = compressedPcd(20);
    corrupt[corrupt.size() - 30] = char(0xE0);
    corrupt[corrupt.size() - 29] = char(0xFF);
    QTest::newRow("compressed pcd with corrupt data")
        << "a.pcd" << corrupt << "does not decompress";
    // The stored compressed size is now 5 more than the bytes left after it.
    QByteArray cut = compressedPcd(20);
    QTest::newRow("compressed pcd cut short")
        << "a.pcd" << cut.left(cut.size() - 5) << "bytes that follow";
    QTest::newRow("pcd without data line")
        << "a.pcd" << QByteArray("VERSION .7\nFIELDS x\nSIZE 4\nTYPE F\nCOUNT 1\n")
        << "does not end with a DATA line";
    QTest::newRow("text as pcd") << "a.pcd" << QByteArray("hello world\n") << "unknown line hello";
    QTest::newRow("ascii pcd with text values") << "a.pcd" << asciiPcd().replace("-1.5", "abc")
                                                << "the value abc where a x belongs (line 14)";
    // The error names the type together with its size, X and 2, as the fourth field has two bytes.
    QTest::newRow("pcd of an unknown type")
        << "a.pcd" << asciiPcd().replace("TYPE F F F U F", "TYPE F F F X F") << "unknown type X2";
    QTest::newRow("xyz with text")
        << "a.xyz" << QByteArray("1 2 3\n4 five 6\n") << "non-numeric value five on line 2";
    QTest::newRow("xyz of changing width")
        << "a.xyz" << QByteArray("1 2 3\n4 5 6 7\n") << "4 numbers on line 2 but 3";
    QTest::newRow("xyz of two columns") << "a.xyz" << QByteArray("1 2\n") << "fewer than the 3";
    QTest::newRow("empty xyz") << "a.xyz" << QByteArray("# nothing\n") << "holds no points";
    QTest::newRow("pts declaring more points") << "a.pts" << QByteArray("5\n1 2 3\n4 5 6\n")
                                               << "declares 5 points in block 1 but holds only 2";
    QTest::newRow("pts of 2^40 points")
        << "a.pts" << QByteArray("1099511627776\n1 2 3\n") << "declares 1099511627776";
    // The last 8 characters are exactly the line "7 8 9 1" with its newline, so the second scan,
    // counted as 1, has one point left of two.
    QTest::newRow("truncated ptx")
        << "a.ptx" << twoScanPtx().chopped(8) << "ends within scan 1 after 1 of its 2";
    // Columns times rows would be 2^80, which overflows 64 bits, so the product can't simply be
    // computed and compared with the file size.
    QTest::newRow("ptx of absurd size")
        << "a.ptx" << twoScanPtx().replace("2\n1\n10", "1099511627776\n1099511627776\n10")
        << "more than the file holds";
    // Stops after the position and two of the three axes.
    QTest::newRow("ptx without matrix")
        << "a.ptx" << QByteArray("1\n1\n0 0 0\n1 0 0\n0 1 0\n") << "ends before the scanner axes";
    QTest::newRow("text as step") << "a.step" << QByteArray("hello\n")
                                  << "Not a readable STEP file";
    const QByteArray step = stepFile(true);
    QTest::newRow("truncated step")
        << "a.stp" << step.left(step.size() / 2) << "Not a readable STEP file";
}

void TestOpenFormatsModels3d::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString error;
    // The result has to be null: a partly read model would count as a failure here.
    QVERIFY(!parse(name, bytes, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// Runs with QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOpenFormatsModels3d)
#include "tst_openformatsmodels3d.moc"
