/*
 * Builds ONNX models in memory, serializes them, writes the bytes to a temporary file and has the
 * adapter client parse that file into a tree of DictNode objects. One rich sample model feeds the
 * tree checks, where each data row names a slash-separated path and the type label and values
 * expected there. The bad-input rows mostly damage fresh copies of that same model and expect a
 * null tree plus a telling error text. Since rows address the sample by name and by initializer
 * index, a change to the sample has to be carried into the rows. The client loaded in initTestCase
 * is shared by all the tests.
 */
#include "HalconAdapterClient.h"
#include "OpenFormatsTestSupport.h"

#include <onnx/onnx_pb.h>

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// The open-format adapter read through the client, as the viewer reads .onnx models. The
// models are written with ONNX's own protobuf classes.
class TestOpenFormatsOnnx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tree_data();
    void tree();
    void largeInitializerIsCappedAndCompleteOnRequest();
    void badInput_data();
    void badInput();

private:
    // Returns null both when the file can't be written and when the client gives no tree; in the
    // first case error is left untouched.
    std::shared_ptr<DictNode> parse(const QByteArray &bytes, QString *error = nullptr);

    // Declared before client, so it is destroyed after it: the directory outlives the adapter that
    // reads from it.
    QTemporaryDir dir;
    std::unique_ptr<HalconAdapterClient> client;
};

namespace {

// Describes a float tensor of exactly two dimensions, the first a named size and the second a
// number. ("images", "batch", 3) gives the shape batch x 3, which the tree is expected to show as
// the texts "batch" and "3".
void addValueInfo(onnx::ValueInfoProto *info, const char *name, const char *symbolic, int fixed)
{
    info->set_name(name);
    auto *tensor = info->mutable_type()->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    tensor->mutable_shape()->add_dim()->set_dim_param(symbolic);
    tensor->mutable_shape()->add_dim()->set_dim_value(fixed);
}

// The product of dims has to equal the number of values, as nothing here checks it. The bytes are
// copied as they lie in memory, which matches ONNX's little-endian raw_data on a little-endian
// host.
onnx::TensorProto rawFloats(const char *name, std::vector<float> values, std::vector<int> dims)
{
    onnx::TensorProto tensor;
    tensor.set_name(name);
    tensor.set_data_type(onnx::TensorProto::FLOAT);
    for (const int dim : dims)
        tensor.add_dims(dim);
    // The length is passed explicitly because float bytes contain zeros. Six floats become 24
    // bytes, the figure that the error text for shortened raw data quotes.
    tensor.set_raw_data(
        std::string(reinterpret_cast<const char *>(values.data()), values.size() * sizeof(float)));
    return tensor;
}

// A graph with a Conv node of scalar and list attributes, an If node with two sub-graphs,
// initializers of several element types, one stored outside the file, a sparse initializer,
// metadata and a model-local function.
onnx::ModelProto sampleModel()
{
    onnx::ModelProto model;
    model.set_ir_version(8);
    model.set_producer_name("vexadict tests");
    model.set_producer_version("2.1");
    model.set_domain("org.example");
    model.set_model_version(5);
    model.set_doc_string("A model for the tests");
    // The domain is left unset, which in ONNX means the default operator set; the tree is expected
    // to list it as ai.onnx.
    auto *opset = model.add_opset_import();
    opset->set_version(13);
    auto *prop = model.add_metadata_props();
    prop->set_key("author");
    prop->set_value("tester");

    auto *graph = model.mutable_graph();
    graph->set_name("main");
    addValueInfo(graph->add_input(), "images", "batch", 3);
    addValueInfo(graph->add_output(), "scores", "batch", 10);
    addValueInfo(graph->add_value_info(), "hidden", "batch", 4);

    auto *conv = graph->add_node();
    conv->set_name("conv1");
    conv->set_op_type("Conv");
    conv->add_input("images");
    conv->add_input("weight");
    conv->add_output("hidden");
    auto *kernel = conv->add_attribute();
    kernel->set_name("kernel_shape");
    kernel->set_type(onnx::AttributeProto::INTS);
    kernel->add_ints(3);
    kernel->add_ints(5);
    auto *alpha = conv->add_attribute();
    alpha->set_name("alpha");
    alpha->set_type(onnx::AttributeProto::FLOAT);
    alpha->set_f(0.25f);
    auto *mode = conv->add_attribute();
    mode->set_name("auto_pad");
    mode->set_type(onnx::AttributeProto::STRING);
    mode->set_s("SAME_UPPER");

    auto *branch = graph->add_node();
    branch->set_name("choose");
    branch->set_op_type("If");
    branch->add_input("flag");
    branch->add_output("scores");
    // Both branches get the same structure, with names derived from the attribute name, so a path
    // such as else_branch/nodes/else_branch_relu shows that the reader went into the right
    // sub-graph.
    for (const char *name : {"then_branch", "else_branch"}) {
        auto *attribute = branch->add_attribute();
        attribute->set_name(name);
        attribute->set_type(onnx::AttributeProto::GRAPH);
        auto *sub = attribute->mutable_g();
        sub->set_name(std::string(name) + "_graph");
        auto *inner = sub->add_node();
        inner->set_name(std::string(name) + "_relu");
        inner->set_op_type("Relu");
        inner->add_input("hidden");
        inner->add_output("scores");
        addValueInfo(sub->add_output(), "scores", "batch", 10);
    }

    *graph->add_initializer() = rawFloats("weight", {1.5f, -2.0f, 0.0f, 4.0f, 8.0f, 16.0f}, {2, 3});
    // Initializer 1, after weight at index 0; badInput_data relies on these two positions. The
    // values sit in the typed int64 field instead of raw bytes, and 4000000000 exceeds the signed
    // 32-bit maximum of 2147483647, so narrowing would show.
    auto *ints = graph->add_initializer();
    ints->set_name("shape");
    ints->set_data_type(onnx::TensorProto::INT64);
    ints->add_dims(3);
    for (const long long value : {-1LL, 4000000000LL, 7LL})
        ints->add_int64_data(value);
    auto *half = graph->add_initializer();
    half->set_name("half");
    half->set_data_type(onnx::TensorProto::FLOAT16);
    half->add_dims(3);
    // In 0x3800 the exponent field is 14, less the bias of 15 gives 2^-1 = 0.5. 0x7BFF has
    // exponent 30 and a full mantissa, the largest finite half: 2^15 * (1 + 1023/1024) = 65504.
    const std::uint16_t halfBits[] = {0x3800, 0xC000, 0x7BFF}; // 0.5, -2, 65504
    half->set_raw_data(std::string(reinterpret_cast<const char *>(halfBits), sizeof(halfBits)));
    auto *flags = graph->add_initializer();
    flags->set_name("flags");
    flags->set_data_type(onnx::TensorProto::BOOL);
    flags->add_dims(2);
    // ONNX keeps typed BOOL elements in the int32 field, one per element, and the tree is expected
    // to show them as the integers 1 and 0.
    flags->add_int32_data(1);
    flags->add_int32_data(0);
    auto *labels = graph->add_initializer();
    labels->set_name("labels");
    labels->set_data_type(onnx::TensorProto::STRING);
    labels->add_dims(2);
    labels->add_string_data("cat");
    labels->add_string_data("dog");
    auto *external = graph->add_initializer();
    external->set_name("big");
    external->set_data_type(onnx::TensorProto::FLOAT);
    external->add_dims(1000000);
    external->set_data_location(onnx::TensorProto::EXTERNAL);
    // ONNX stores these entries as text, yet the tree is expected to show offset and length as
    // integers. The length agrees with the dims: 1000000 floats * 4 bytes = 4000000.
    const char *const kExternal[][2]
        = {{"location", "weights.bin"}, {"offset", "4096"}, {"length", "4000000"}};
    for (const auto &entry : kExternal) {
        auto *data = external->add_external_data();
        data->set_key(entry[0]);
        data->set_value(entry[1]);
    }
    // A sparse tensor message has no name of its own, so the tree path uses the name of its values
    // tensor, sparse_weight. Here 2.5 belongs at index 1 and 3.5 at index 8 of a vector of length
    // 10.
    auto *sparse = graph->add_sparse_initializer();
    sparse->add_dims(10);
    *sparse->mutable_values() = rawFloats("sparse_weight", {2.5f, 3.5f}, {2});
    sparse->mutable_indices()->set_name("sparse_index");
    sparse->mutable_indices()->set_data_type(onnx::TensorProto::INT64);
    sparse->mutable_indices()->add_dims(2);
    sparse->mutable_indices()->add_int64_data(1);
    sparse->mutable_indices()->add_int64_data(8);

    auto *function = model.add_functions();
    function->set_name("Twice");
    function->set_domain("local");
    function->add_input("a");
    function->add_output("b");
    // Left without a name on purpose of the lookup: the expected path addresses it by position, as
    // [0].
    auto *add = function->add_node();
    add->set_op_type("Add");
    add->add_input("a");
    add->add_input("a");
    add->add_output("b");
    return model;
}

QByteArray serialized(const onnx::ModelProto &model)
{
    const std::string bytes = model.SerializeAsString();
    // Copies with an explicit size, since serialized protobuf may hold zero bytes that would end a
    // C string early.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// If nodes inside If nodes: every level adds a graph, a node and an attribute message.
QByteArray deeplyNested(int levels)
{
    onnx::ModelProto model;
    model.set_ir_version(8);
    onnx::GraphProto *graph = model.mutable_graph();
    // With 40 levels of three messages each, the nesting reaches 120 below the model's own graph,
    // well past the limit of 100 that the error text names.
    for (int i = 0; i < levels; ++i) {
        auto *node = graph->add_node();
        node->set_op_type("If");
        auto *attribute = node->add_attribute();
        attribute->set_name("then_branch");
        attribute->set_type(onnx::AttributeProto::GRAPH);
        // Steps down so that the next round adds its node inside this branch. Calling mutable_g
        // also marks the graph as present, so the innermost one is written even though it is
        // empty.
        graph = attribute->mutable_g();
    }
    return serialized(model);
}

} // namespace

void TestOpenFormatsOnnx::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip the remaining test functions, so a missing
    // directory or adapter is reported once and not for every row.
    QVERIFY(dir.isValid());
    client = std::make_unique<HalconAdapterClient>(QStringLiteral(VEXADICT_OPENFORMATS_ADAPTER));
    QVERIFY(client->isLoaded());
}

std::shared_ptr<DictNode> TestOpenFormatsOnnx::parse(const QByteArray &bytes, QString *error)
{
    // The file name is the same for every call, so the path in use always refers to the model
    // being tested at that moment.
    const QString path = writeFile(QDir(dir.path()), QStringLiteral("model.onnx"), bytes);
    return path.isEmpty() ? nullptr : client->parseDlModelFile(path, error);
}

void TestOpenFormatsOnnx::tree_data()
{
    // Paths are relative to the root. Values are given as a list even for a single value, while
    // the type label tells a scalar ("integer") from a tuple ("tuple[2]").
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("typeLabel");
    QTest::addColumn<QVariantList>("values");

    QTest::newRow("format") << "format"
                            << "string" << QVariantList{"ONNX"};
    QTest::newRow("ir version") << "ir_version"
                                << "integer" << QVariantList{qint64(8)};
    QTest::newRow("producer") << "producer_name"
                              << "string" << QVariantList{"vexadict tests"};
    QTest::newRow("producer version") << "producer_version"
                                      << "string" << QVariantList{"2.1"};
    QTest::newRow("domain") << "domain"
                            << "string" << QVariantList{"org.example"};
    QTest::newRow("model version") << "model_version"
                                   << "integer" << QVariantList{qint64(5)};
    QTest::newRow("doc string") << "doc_string"
                                << "string" << QVariantList{"A model for the tests"};
    QTest::newRow("default opset") << "opset_import/ai.onnx"
                                   << "integer" << QVariantList{qint64(13)};
    QTest::newRow("metadata") << "metadata_props/author"
                              << "string" << QVariantList{"tester"};
    QTest::newRow("input type") << "graph/inputs/images/elem_type"
                                << "string" << QVariantList{"float"};
    // A shape may mix names and numbers, so its entries are all expected as text: the fixed size 3
    // appears as "3".
    QTest::newRow("symbolic shape") << "graph/inputs/images/shape"
                                    << "tuple[2]" << QVariantList{"batch", "3"};
    QTest::newRow("output") << "graph/outputs/scores/name"
                            << "string" << QVariantList{"scores"};
    QTest::newRow("value info") << "graph/value_info/hidden/shape"
                                << "tuple[2]" << QVariantList{"batch", "4"};
    QTest::newRow("node op") << "graph/nodes/conv1/op_type"
                             << "string" << QVariantList{"Conv"};
    QTest::newRow("node inputs") << "graph/nodes/conv1/inputs"
                                 << "tuple[2]" << QVariantList{"images", "weight"};
    // An attribute list of two integers becomes a tuple, whereas the single float of alpha below
    // is a plain real.
    QTest::newRow("ints attribute") << "graph/nodes/conv1/attributes/kernel_shape"
                                    << "tuple[2]" << QVariantList{qint64(3), qint64(5)};
    QTest::newRow("float attribute") << "graph/nodes/conv1/attributes/alpha"
                                     << "real" << QVariantList{0.25};
    QTest::newRow("string attribute") << "graph/nodes/conv1/attributes/auto_pad"
                                      << "string" << QVariantList{"SAME_UPPER"};
    QTest::newRow("sub-graph")
        << "graph/nodes/choose/attributes/else_branch/nodes/else_branch_relu/op_type"
        << "string" << QVariantList{"Relu"};
    QTest::newRow("sub-graph output")
        << "graph/nodes/choose/attributes/then_branch/outputs/scores/shape"
        << "tuple[2]" << QVariantList{"batch", "10"};
    QTest::newRow("float initializer")
        << "graph/initializers/weight/values"
        << "tuple[6]" << QVariantList{1.5, -2.0, 0.0, 4.0, 8.0, 16.0};
    QTest::newRow("initializer dims") << "graph/initializers/weight/dims"
                                      << "tuple[2]" << QVariantList{qint64(2), qint64(3)};
    QTest::newRow("initializer type") << "graph/initializers/half/data_type"
                                      << "string" << QVariantList{"float16"};
    QTest::newRow("int64 initializer")
        << "graph/initializers/shape/values"
        << "tuple[3]" << QVariantList{qint64(-1), qint64(4000000000LL), qint64(7)};
    // The half bits are expected as ordinary real numbers, while data_type still reports the
    // stored type, float16.
    QTest::newRow("float16 widened") << "graph/initializers/half/values"
                                     << "tuple[3]" << QVariantList{0.5, -2.0, 65504.0};
    QTest::newRow("bool initializer") << "graph/initializers/flags/values"
                                      << "tuple[2]" << QVariantList{qint64(1), qint64(0)};
    QTest::newRow("string initializer") << "graph/initializers/labels/values"
                                        << "tuple[2]" << QVariantList{"cat", "dog"};
    QTest::newRow("external location") << "graph/initializers/big/external_data/location"
                                       << "string" << QVariantList{"weights.bin"};
    QTest::newRow("external offset") << "graph/initializers/big/external_data/offset"
                                     << "integer" << QVariantList{qint64(4096)};
    QTest::newRow("external length") << "graph/initializers/big/external_data/length"
                                     << "integer" << QVariantList{qint64(4000000)};
    QTest::newRow("sparse values") << "graph/sparse_initializers/sparse_weight/values/values"
                                   << "tuple[2]" << QVariantList{2.5, 3.5};
    QTest::newRow("sparse indices") << "graph/sparse_initializers/sparse_weight/indices/values"
                                    << "tuple[2]" << QVariantList{qint64(1), qint64(8)};
    // One dimension only, so the label is that of a scalar and not tuple[1].
    QTest::newRow("sparse dims") << "graph/sparse_initializers/sparse_weight/dims"
                                 << "integer" << QVariantList{qint64(10)};
    QTest::newRow("function") << "functions/Twice/domain"
                              << "string" << QVariantList{"local"};
    QTest::newRow("function node") << "functions/Twice/nodes/[0]/inputs"
                                   << "tuple[2]" << QVariantList{"a", "a"};
}

void TestOpenFormatsOnnx::tree()
{
    QString error;
    // Runs once per data row, building and parsing the sample anew each time. The root is held in
    // a local because findNode returns a bare pointer into the tree.
    const std::shared_ptr<DictNode> root = parse(serialized(sampleModel()), &error);
    QVERIFY2(root, qPrintable(error));
    QFETCH(QString, path);
    const DictNode *node = findNode(root.get(), path);
    QVERIFY2(node, qPrintable(path));
    QCOMPARE(node->kind, DictNodeKind::Control);
    QTEST(node->typeLabel, "typeLabel");
    QTEST(node->values, "values");
}

void TestOpenFormatsOnnx::largeInitializerIsCappedAndCompleteOnRequest()
{
    onnx::ModelProto model = sampleModel();
    // Quarters are exactly representable in float, so values and their text can be compared
    // without tolerance. The count matches the dims: 50 * 100 = 5000.
    std::vector<float> values(5000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) / 4;
    *model.mutable_graph()->add_initializer() = rawFloats("ramp", values, {50, 100});
    const std::shared_ptr<DictNode> root = parse(serialized(model));
    QVERIFY(root);
    const DictNode *node = findNode(root.get(), QStringLiteral("graph/initializers/ramp/values"));
    QVERIFY(node);
    // totalCount reports the full size while values holds just the first 1000 elements; the last
    // of those is index 999, so 999 / 4 = 249.75.
    QCOMPARE(node->totalCount, 5000);
    QVERIFY(node->truncated);
    QCOMPARE(node->values.size(), 1000);
    QCOMPARE(node->values.last(), QVariant(999 / 4.0));
    const QString full = client->fullValueText(node->handle);
    // Drops the one enclosing character at each end before splitting, otherwise the last piece
    // would carry it. The final element is 4999 / 4 = 1249.75.
    const QStringList pieces = full.mid(1, full.size() - 2).split(QStringLiteral(", "));
    QCOMPARE(pieces.size(), 5000);
    QCOMPARE(pieces.last(), QStringLiteral("1249.75"));
    // The external tensor is named, not loaded.
    const DictNode *big = findNode(root.get(), QStringLiteral("graph/initializers/big"));
    QVERIFY(big);
    QVERIFY(!findNode(big, QStringLiteral("values")));
}

void TestOpenFormatsOnnx::badInput_data()
{
    // Each row pairs file contents with a fragment that the error must contain, so a model refused
    // for the wrong reason still fails.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("errorPart");

    QTest::newRow("json") << QByteArray("{\"a\": 1}") << "Not an ONNX model";
    // Zero bytes are a valid protobuf message with no field set, so this has to be refused by a
    // check on the content and not by the protobuf parser.
    QTest::newRow("empty") << QByteArray() << "neither an IR version nor a graph";
    QTest::newRow("random bytes") << QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11)
                                  << "not a valid protobuf";
    const QByteArray whole = serialized(sampleModel());
    QTest::newRow("truncated") << whole.left(whole.size() - 7) << "not a valid protobuf";
    QTest::newRow("nested beyond 100 levels") << deeplyNested(40) << "deeper than 100 levels";

    // Every damaged model starts from its own sampleModel() call, so rows don't affect one
    // another. Weight needs 2 * 3 * 4 = 24 bytes and keeps 20.
    onnx::ModelProto shortRaw = sampleModel();
    shortRaw.mutable_graph()->mutable_initializer(0)->mutable_raw_data()->resize(20);
    QTest::newRow("raw data shorter than dims")
        << serialized(shortRaw) << "weight holds 20 bytes of raw data, but its dims need 24";
    // Typed fields are counted in elements, not bytes: shape loses one of its three values.
    onnx::ModelProto fewValues = sampleModel();
    fewValues.mutable_graph()->mutable_initializer(1)->mutable_int64_data()->RemoveLast();
    QTest::newRow("typed data shorter than dims")
        << serialized(fewValues) << "shape holds 2 values, but its dims need 3";
    onnx::ModelProto negative = sampleModel();
    negative.mutable_graph()->mutable_initializer(0)->set_dims(0, -2);
    QTest::newRow("negative dims") << serialized(negative) << "weight has impossible dims";
    // 2^20 * 2^20 = 2^40 values of 4 bytes make 2^42 = 4398046511104 bytes. That still fits in 64
    // bits, so the error is expected to quote the exact need beside the 24 bytes present.
    onnx::ModelProto absurd = sampleModel();
    absurd.mutable_graph()->mutable_initializer(0)->set_dims(0, 1LL << 20);
    absurd.mutable_graph()->mutable_initializer(0)->set_dims(1, 1LL << 20);
    QTest::newRow("2^40 values") << serialized(absurd)
                                 << "weight holds 24 bytes of raw data, but its dims need "
                                    "4398046511104";
    // 2^40 * 2^40 = 2^80 doesn't fit in 64 bits and would wrap to 0 in plain unsigned arithmetic,
    // so the dims themselves must be rejected before any size is compared.
    onnx::ModelProto overflowing = sampleModel();
    overflowing.mutable_graph()->mutable_initializer(0)->set_dims(0, 1LL << 40);
    overflowing.mutable_graph()->mutable_initializer(0)->set_dims(1, 1LL << 40);
    QTest::newRow("dims beyond 64 bits") << serialized(overflowing) << "weight has impossible dims";
}

void TestOpenFormatsOnnx::badInput()
{
    QFETCH(QByteArray, bytes);
    QString error;
    // A null result alone is not enough: parse also returns null when the file can't be written,
    // but then error stays empty and the text check below fails.
    QVERIFY(!parse(bytes, &error));
    QFETCH(QString, errorPart);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
}

// Runs the tests on a core application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOpenFormatsOnnx)
#include "tst_openformatsonnx.moc"
