#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <QDataStream>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// The open-format adapter read through the client, as the viewer reads 3D object models.
class TestOpenFormatsModels3d : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tuples_data();
    void tuples();
    void tuplesAreCappedAndCompleteOnRequest();
    void badInput_data();
    void badInput();

private:
    std::shared_ptr<DictNode> parse(
        const QString &name, const QByteArray &bytes, QString *error = nullptr);

    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three vertices with a custom intensity and a point with a NaN coordinate, which stays a
// value but has no place in the bounding box; one triangle.
QByteArray asciiPly()
{
    return "ply\nformat ascii 1.0\ncomment made by hand\nobj_info test object\n"
           "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
           "property float intensity\nproperty uchar scalar_quality\n"
           "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
           "0 0 0 0.5 10\n1 2 3 0.25 20\nnan 9 9 1 30\n-1 -2 -4 0.125 40\n3 0 1 2\n";
}

// Per vertex: float x y z, uchar red, float intensity, double scalar_distance; faces as
// lists of uchar count and int indices; and an element of the file's own.
QByteArray binaryPly(QDataStream::ByteOrder order)
{
    const bool little = order == QDataStream::LittleEndian;
    QByteArray bytes = QByteArray("ply\nformat ")
        + (little ? "binary_little_endian" : "binary_big_endian")
        + " 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
          "property uchar red\nproperty float intensity\nproperty double scalar_distance\n"
          "element face 2\nproperty list uchar int vertex_indices\n"
          "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    QDataStream out(&bytes, QIODevice::Append);
    out.setByteOrder(order);
    for (int i = 0; i < 5; ++i) {
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << float(i) << float(i * 2) << float(-i) << quint8(100 + i) << float(i / 4.0);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        out << double(i) / 3;
    }
    out << quint8(3) << qint32(0) << qint32(1) << qint32(2);
    out << quint8(4) << qint32(1) << qint32(2) << qint32(3) << qint32(4);
    out << qint32(0) << qint32(4);
    return bytes;
}

QByteArray bigAsciiPly(int points)
{
    QByteArray bytes = "ply\nformat ascii 1.0\nelement vertex " + QByteArray::number(points)
        + "\nproperty int x\nproperty int y\nproperty int z\nend_header\n";
    for (int i = 0; i < points; ++i)
        bytes += QByteArray::number(i) + " 0 " + QByteArray::number(-i) + "\n";
    return bytes;
}

} // namespace

void TestOpenFormatsModels3d::initTestCase()
{
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

std::shared_ptr<DictNode> TestOpenFormatsModels3d::parse(
    const QString &name, const QByteArray &bytes, QString *error)
{
    const QString path = writeFile(QDir(dir.path()), name, bytes);
    return path.isEmpty() ? nullptr : client->parseObjectModel3dFile(path, error);
}

void TestOpenFormatsModels3d::tuples_data()
{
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
    QTest::newRow("ascii ply x keeps NaN") << "a.ply" << ascii << "points/x"
                                           << "tuple[4]" << QVariant(0.0) << QVariant(-1.0);
    QTest::newRow("ascii ply custom property")
        << "a.ply" << ascii << "points/scalar_quality"
        << "tuple[4]" << QVariant(qint64(10)) << QVariant(qint64(40));
    QTest::newRow("ascii ply intensity") << "a.ply" << ascii << "points/intensity"
                                         << "tuple[4]" << QVariant(0.5) << QVariant(0.125);
    QTest::newRow("ascii ply bounding box leaves NaN out")
        << "a.ply" << ascii << "bounding_box"
        << "tuple[6]" << QVariant(-1.0) << QVariant(3.0);
    QTest::newRow("ascii ply center") << "a.ply" << ascii << "center"
                                      << "tuple[3]" << QVariant(0.0) << QVariant(-0.5);
    QTest::newRow("ascii ply face indices")
        << "a.ply" << ascii << "faces/vertex_indices"
        << "tuple[3]" << QVariant(qint64(0)) << QVariant(qint64(2));
    QTest::newRow("ascii ply normals") << "a.ply" << ascii << "has_normals"
                                       << "string" << QVariant("false") << QVariant("false");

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
        QTest::newRow(tag + " endian ply double")
            << "b.ply" << binary << "points/scalar_distance"
            << "tuple[5]" << QVariant(0.0) << QVariant(4.0 / 3);
        QTest::newRow(tag + " endian ply face lists")
            << "b.ply" << binary << "faces/vertex_indices"
            << "tuple[7]" << QVariant(qint64(0)) << QVariant(qint64(4));
        QTest::newRow(tag + " endian ply list lengths")
            << "b.ply" << binary << "faces/vertex_indices_lengths"
            << "tuple[2]" << QVariant(qint64(3)) << QVariant(qint64(4));
        QTest::newRow(tag + " endian ply own element")
            << "b.ply" << binary << "edge/vertex2"
            << "integer" << QVariant(qint64(4)) << QVariant(qint64(4));
        QTest::newRow(tag + " endian ply bounding box")
            << "b.ply" << binary << "bounding_box"
            << "tuple[6]" << QVariant(0.0) << QVariant(0.0);
    }
}

void TestOpenFormatsModels3d::tuples()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QString error;
    const std::shared_ptr<DictNode> root = parse(name, bytes, &error);
    QVERIFY2(root, qPrintable(error));
    const DictNode *node = findNode(root.get(), path);
    QVERIFY2(node, qPrintable(path));
    QCOMPARE(node->kind, DictNodeKind::Control);
    QTEST(node->typeLabel, "typeLabel");
    QVERIFY(!node->values.isEmpty());
    QFETCH(QVariant, first);
    QFETCH(QVariant, last);
    const auto same = [](const QVariant &actual, const QVariant &expected) {
        if (expected.typeId() == QMetaType::Double)
            return actual.typeId() == QMetaType::Double
                && qFuzzyCompare(1 + actual.toDouble(), 1 + expected.toDouble());
        return actual == expected;
    };
    QVERIFY2(same(node->values.first(), first), qPrintable(node->values.first().toString()));
    QVERIFY2(same(node->values.last(), last), qPrintable(node->values.last().toString()));
}

void TestOpenFormatsModels3d::tuplesAreCappedAndCompleteOnRequest()
{
    const std::shared_ptr<DictNode> root = parse(QStringLiteral("big.ply"), bigAsciiPly(2500));
    QVERIFY(root);
    const DictNode *z = findNode(root.get(), QStringLiteral("points/z"));
    QVERIFY(z);
    QCOMPARE(z->totalCount, 2500);
    QVERIFY(z->truncated);
    QCOMPARE(z->values.size(), 1000);
    QCOMPARE(z->values.last(), QVariant(qint64(-999)));
    const QString full = client->fullValueText(z->handle);
    const QStringList pieces = full.mid(1, full.size() - 2).split(QStringLiteral(", "));
    QCOMPARE(pieces.size(), 2500);
    QCOMPARE(pieces.first(), QStringLiteral("0"));
    QCOMPARE(pieces.last(), QStringLiteral("-2499"));
    const DictNode *box = findNode(root.get(), QStringLiteral("bounding_box"));
    QVERIFY(box);
    QCOMPARE(box->values, QVariantList({0.0, 0.0, -2499.0, 2499.0, 0.0, 0.0}));
}

void TestOpenFormatsModels3d::badInput_data()
{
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
    QTest::newRow("ply count beyond the file")
        << "a.ply" << plyHead + "1000" + xyz + QByteArray(120, '\0') << "more than the 120 bytes";
    QTest::newRow("ply of 2^40 points")
        << "a.ply" << plyHead + "1099511627776" + xyz + QByteArray(12, '\0') << "1099511627776";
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
    QTest::newRow("ascii ply with too few values")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n"
                      "1.5\n2.5\n")
        << "ends within vertex record 2";
    QTest::newRow("ply with an unknown format")
        << "a.ply" << QByteArray("ply\nformat binary_middle_endian 1.0\nend_header\n")
        << "unknown format";
    QTest::newRow("ply with a huge list")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement face 1\nproperty list uint int v\n"
                      "end_header\n4000000000 1 2\n")
        << "list longer than the file";
    QTest::newRow("ply element without properties of 2^40 records")
        << "a.ply"
        << QByteArray("ply\nformat ascii 1.0\nelement nothing 1099511627776\nend_header\n")
        << "records but no properties";
}

void TestOpenFormatsModels3d::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString error;
    QVERIFY(!parse(name, bytes, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestOpenFormatsModels3d)
#include "tst_openformatsmodels3d.moc"
