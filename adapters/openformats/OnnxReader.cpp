/*
 * Loads an ONNX file into a document tree. The loader opens the file, parses its bytes into one
 * protobuf message and hands that message to a builder, which walks it recursively and appends
 * groups, entries and value columns to the document's top node. Graphs lead to nodes, nodes to
 * attributes, and attributes may lead back to graphs, so the depth of the walk follows the nesting
 * that the parser accepted. The builder's fallible steps return false after filling a shared error
 * text, and the loader then drops the half-built document. Tensor bytes are moved out of the
 * message during the walk, so a message can be built from just once.
 */
#include "OnnxReader.h"

#include "FileContents.h"
#include "ModelDocument.h"
#include "TextConversion.h"

#include <onnx/onnx_pb.h>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace {

using Element = ValueColumn::Element;

// Protobuf's own limit of nested messages, which keeps every walk below shallow enough.
constexpr int kNestingLimit = 100;
// Used only to tell deep nesting from a file that is no protobuf at all.
constexpr int kDiagnosisNestingLimit = 1000;

// Keeps protobuf's complaints about a broken file off the viewer's standard error.
class QuietProtobuf
{
public:
    // A null handler silences protobuf; the call returns the handler that was installed before,
    // which the destructor puts back. The handler is global to the process, so the object should
    // live no longer than the parsing and building need.
    QuietProtobuf() : previous(google::protobuf::SetLogHandler(nullptr)) { }
    ~QuietProtobuf() { google::protobuf::SetLogHandler(previous); }
    QuietProtobuf(const QuietProtobuf &) = delete;
    QuietProtobuf &operator=(const QuietProtobuf &) = delete;

private:
    google::protobuf::LogHandler *previous;
};

// Parses the whole buffer as one message and fails when the nesting passes the given limit. The
// size is narrowed to int, so callers must first make sure that it fits, as load does.
bool parseModel(std::string_view bytes, int nestingLimit, onnx::ModelProto &model)
{
    google::protobuf::io::CodedInputStream stream(
        reinterpret_cast<const std::uint8_t *>(bytes.data()), static_cast<int>(bytes.size()));
    stream.SetRecursionLimit(nestingLimit);
    // Parsing alone also succeeds when it stops early at a stray end-group tag; the second test
    // demands that the message ended where the bytes did.
    return model.ParseFromCodedStream(&stream) && stream.ConsumedEntireMessage();
}

std::string lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may be.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string elementTypeName(std::int32_t type)
{
    // The enum is checked first because the file can hold a number this ONNX library has no name
    // for. Such a type keeps its number, as in "unknown (99)", so the tree still shows what the
    // file said.
    return onnx::TensorProto_DataType_IsValid(type)
        ? lower(onnx::TensorProto_DataType_Name(onnx::TensorProto_DataType(type)))
        : "unknown (" + std::to_string(type) + ")";
}

// Copies a repeated string field into a text column, decoding each item from UTF-8. An empty list
// gives an empty column.
template <typename List> ValueColumn textsOf(const List &list)
{
    std::vector<std::wstring> values;
    values.reserve(std::size_t(list.size()));
    for (const std::string &item : list)
        values.push_back(text::fromUtf8(item));
    return ValueColumn::texts(std::move(values));
}

// Copies a repeated number field into a new column. T must be the C++ type that the element stands
// for, because the column's bytes are written through a T pointer: a wider T would run past the
// column's end.
template <typename T, typename List> ValueColumn columnOf(Element element, const List &list)
{
    ValueColumn column(element, std::size_t(list.size()));
    T *target = reinterpret_cast<T *>(column.data());
    std::size_t i = 0;
    for (const auto value : list)
        target[i++] = static_cast<T>(value);
    return column;
}

// Rebuilds the bits of a 32-bit float from a half, which has 1 sign, 5 exponent and 10 mantissa
// bits. The exponent is rebiased from 15 to 127 and the mantissa moves up 13 bits. For example
// 0x3C00 has exponent 15, which becomes 127, and gives 1.0.
float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = std::uint32_t(half & 0x8000) << 16;
    std::uint32_t exponent = (half >> 10) & 0x1F;
    std::uint32_t mantissa = half & 0x3FF;
    std::uint32_t bits = 0;
    if (exponent == 0x1F) {
        // The largest exponent stays the largest: a zero mantissa gives infinity and any other a
        // NaN that keeps its mantissa bits.
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else if (exponent == 0) {
        if (mantissa == 0) {
            // Zero keeps its sign, so 0x8000 becomes -0.0.
            bits = sign;
        } else {
            // Subnormal: shift the mantissa up until its leading one is the implicit bit.
            exponent = 127 - 15 + 1;
            // Each shift doubles the mantissa, so the exponent drops by one to keep the value. The
            // smallest half, 0x0001, takes ten shifts: the exponent goes from 113 to 103, which
            // stands for 2^-24. The loop ends because the mantissa is not zero here.
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                --exponent;
            }
            bits = sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
        }
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float value;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A bfloat16 is the upper half of a 32-bit float, so the shift alone converts it exactly: 0x3F80
// becomes 0x3F800000, which is 1.0.
float bfloat16ToFloat(std::uint16_t bfloat)
{
    const std::uint32_t bits = std::uint32_t(bfloat) << 16;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Widens 16-bit floats, held as raw bytes or in the low half of int32_data, to float.
template <typename Source> ValueColumn widened(std::size_t count, Source source, bool isBfloat)
{
    // The column is Float32 for both 16-bit formats. The source is called once for each index from
    // 0 to count - 1, in order, so the caller must have checked that it holds that many values.
    ValueColumn column(Element::Float32, count);
    float *target = reinterpret_cast<float *>(column.data());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t bits = source(i);
        target[i] = isBfloat ? bfloat16ToFloat(bits) : halfToFloat(bits);
    }
    return column;
}

// Turns a parsed model into nodes of the tree. The methods take messages by non-const reference
// where tensors may lie below them, since reading raw data empties it. A method that returns false
// has set the error and leaves its node partly filled, so callers must pass the failure up at
// once.
class TreeBuilder
{
public:
    // Holds the reason for a failure and means something only after a method returned false.
    std::string error;

    // Adds the model's facts first, then the graph, then the functions. The order of the calls is
    // the order in which the nodes are added.
    bool model(onnx::ModelProto &model, ModelNode &root)
    {
        root.addText("format", "ONNX");
        root.addInt("ir_version", model.ir_version());
        root.addText("producer_name", model.producer_name());
        root.addText("producer_version", model.producer_version());
        root.addText("domain", model.domain());
        root.addInt("model_version", model.model_version());
        root.addText("doc_string", model.doc_string());
        opsets(model.opset_import(), root.addGroup("opset_import"));
        ModelNode &metadata = root.addGroup("metadata_props");
        for (const onnx::StringStringEntryProto &entry : model.metadata_props())
            metadata.addText(entry.key(), entry.value());
        // mutable_graph creates an empty graph when the file has none, so a model with only an IR
        // version still gets a graph group, with empty lists in it.
        if (!graph(*model.mutable_graph(), root.addGroup("graph")))
            return false;
        if (model.functions_size() > 0) {
            ModelNode &functions = root.addGroup("functions");
            functions.setArray();
            for (onnx::FunctionProto &f : *model.mutable_functions()) {
                if (!function(f, functions.addEntry(f.name())))
                    return false;
            }
        }
        return true;
    }

private:
    // Writes one integer per operator set, with the domain as its key. ONNX treats the empty
    // domain as its default one, so it is shown under the name ai.onnx instead of with a blank
    // key.
    template <typename List> void opsets(const List &list, ModelNode &node)
    {
        for (const onnx::OperatorSetIdProto &opset : list)
            node.addInt(opset.domain().empty() ? "ai.onnx" : opset.domain(), opset.version());
    }

    // Callers advance the index for named items too, so a nameless third item is labelled "[2]"
    // whatever the two before it are called.
    std::string label(const std::string &name, int index)
    {
        return name.empty() ? "[" + std::to_string(index) + "]" : name;
    }

    // Describes a value's type within the given node. Sequences, maps and optionals hold a further
    // type, which is added by recursion in a group of its own. A type with no kind set adds
    // nothing.
    void type(const onnx::TypeProto &type, ModelNode &node)
    {
        const onnx::TensorShapeProto *shape = nullptr;
        if (type.has_tensor_type()) {
            node.addText("elem_type", elementTypeName(type.tensor_type().elem_type()));
            // A missing shape means that the rank is unknown, and no shape is added. A shape that
            // is present but has no dimensions is a scalar and gives an empty list, so the two
            // cases stay distinguishable.
            shape = type.tensor_type().has_shape() ? &type.tensor_type().shape() : nullptr;
        } else if (type.has_sparse_tensor_type()) {
            node.addText("elem_type", elementTypeName(type.sparse_tensor_type().elem_type()));
            node.addText("kind", "sparse tensor");
            shape = type.sparse_tensor_type().has_shape() ? &type.sparse_tensor_type().shape()
                                                          : nullptr;
        } else if (type.has_sequence_type()) {
            node.addText("kind", "sequence");
            this->type(type.sequence_type().elem_type(), node.addGroup("elem_type"));
        } else if (type.has_map_type()) {
            node.addText("kind", "map");
            node.addText("key_type", elementTypeName(type.map_type().key_type()));
            this->type(type.map_type().value_type(), node.addGroup("value_type"));
        } else if (type.has_optional_type()) {
            node.addText("kind", "optional");
            this->type(type.optional_type().elem_type(), node.addGroup("elem_type"));
        }
        // Sequences, maps and optionals leave here too, since their shapes belong to the types
        // nested in them.
        if (!shape)
            return;
        // Fixed dimensions are integers, symbolic ones their name, unknown ones "?".
        std::vector<std::wstring> dims;
        // A column has one element type, so a single symbolic or unknown dimension turns the whole
        // shape into text. A shape of batch, 3, 224, 224 becomes four texts, while 1, 3, 224, 224
        // stays integers.
        bool allFixed = true;
        for (const onnx::TensorShapeProto_Dimension &dim : shape->dim()) {
            if (dim.has_dim_value()) {
                dims.push_back(std::to_wstring(dim.dim_value()));
            } else {
                allFixed = false;
                dims.push_back(dim.has_dim_param() ? text::fromUtf8(dim.dim_param()) : L"?");
            }
        }
        if (allFixed) {
            std::vector<std::int64_t> values;
            for (const onnx::TensorShapeProto_Dimension &dim : shape->dim())
                values.push_back(dim.dim_value());
            node.addValues("shape", ValueColumn::integers(std::move(values)));
        } else {
            node.addValues("shape", ValueColumn::texts(std::move(dims)));
        }
    }

    // Lists graph inputs, outputs or value infos as array entries. The name is added as a field as
    // well, because the entry's label may be only an index.
    template <typename List> void valueInfos(const List &list, ModelNode &node)
    {
        node.setArray();
        int index = 0;
        for (const onnx::ValueInfoProto &info : list) {
            ModelNode &entry = node.addEntry(label(info.name(), index++));
            entry.addText("name", info.name());
            type(info.type(), entry);
            if (!info.doc_string().empty())
                entry.addText("doc_string", info.doc_string());
        }
    }

    // Multiplies the dims into the number of elements. Dims of 2, 3 and 4 give 24, and a tensor
    // without dims is a scalar with the starting count of 1.
    bool elementCount(const onnx::TensorProto &tensor, std::uint64_t &count)
    {
        count = 1;
        for (const std::int64_t dim : tensor.dims()) {
            // The test divides before the product is formed, since an unsigned overflow would wrap
            // silently to a small count that the data might match. A zero dim skips the division
            // and makes the count 0, which it then stays.
            if (dim < 0
                || (dim > 0
                    && count > std::numeric_limits<std::uint64_t>::max() / std::uint64_t(dim))) {
                error = "The tensor " + tensor.name() + " has impossible dims";
                return false;
            }
            count *= std::uint64_t(dim);
        }
        return true;
    }

    // Its result is false in every case, so that callers can report a mismatch and fail in one
    // return statement.
    bool wrongCount(
        const onnx::TensorProto &tensor, std::uint64_t held, std::uint64_t needed, const char *unit)
    {
        error = "The tensor " + tensor.name() + " holds " + std::to_string(held) + " " + unit
            + ", but its dims need " + std::to_string(needed);
        return false;
    }

    // Demands an exact match between the values held and those needed. The column builders after
    // it size themselves by one or the other and rely on the two being equal.
    template <typename Field>
    bool typed(const onnx::TensorProto &tensor, const Field &field, std::uint64_t needed)
    {
        return std::uint64_t(field.size()) == needed
            || wrongCount(tensor, std::uint64_t(field.size()), needed, "values");
    }

    // Fills the column with the tensor's values. The data type first decides the element type of
    // raw data; the values then come from raw_data if the field is present, otherwise from the
    // typed field that belongs to the data type. Strings are settled in the first switch, before
    // raw data is considered.
    bool values(onnx::TensorProto &tensor, std::uint64_t count, ValueColumn &column)
    {
        using T = onnx::TensorProto;
        const std::int32_t dataType = tensor.data_type();
        const bool complex = dataType == T::COMPLEX64 || dataType == T::COMPLEX128;
        // A complex number is stored as its real part followed by its imaginary part, so three
        // COMPLEX64 values are read as six floats.
        const std::uint64_t n = complex ? count * 2 : count;
        Element element = Element::Float32;
        switch (dataType) {
        case T::FLOAT:
        case T::COMPLEX64:
            element = Element::Float32;
            break;
        case T::DOUBLE:
        case T::COMPLEX128:
            element = Element::Float64;
            break;
        case T::UINT8:
        case T::BOOL:
            element = Element::UInt8;
            break;
        case T::INT8:
            element = Element::Int8;
            break;
        case T::UINT16:
        case T::FLOAT16:
        case T::BFLOAT16:
            // For the two 16-bit float formats this gives only the size of a stored value, two
            // bytes; their column is built as Float32 further down.
            element = Element::UInt16;
            break;
        case T::INT16:
            element = Element::Int16;
            break;
        case T::INT32:
            element = Element::Int32;
            break;
        case T::INT64:
            element = Element::Int64;
            break;
        case T::UINT32:
            element = Element::UInt32;
            break;
        case T::UINT64:
            element = Element::UInt64;
            break;
        case T::STRING:
            if (!typed(tensor, tensor.string_data(), n))
                return false;
            column = textsOf(tensor.string_data());
            return true;
        default:
            error = "The tensor " + tensor.name() + " has the unknown data type "
                + std::to_string(dataType);
            return false;
        }
        const bool half = dataType == T::FLOAT16 || dataType == T::BFLOAT16;
        if (tensor.has_raw_data()) {
            const std::uint64_t size = ValueColumn::elementSize(element);
            const std::uint64_t held = tensor.raw_data().size();
            // The division comes first so that the product in the second test cannot wrap. The
            // second test catches bytes left over: six floats need exactly 24 bytes, and 25 are
            // refused.
            if (n > held / size || held != n * size)
                return wrongCount(tensor, held, n * size, "bytes of raw data");
            // Takes the bytes out of the message instead of copying them, which matters for large
            // weights. The tensor's raw data must not be read again afterwards.
            std::string raw = std::move(*tensor.mutable_raw_data());
            if (half) {
                column = widened(
                    n,
                    [&](std::size_t i) {
                        std::uint16_t bits;
                        // The string's bytes need not be aligned for 16-bit access, so each value
                        // is copied out. The lambda refers to the local string, which is fine
                        // because it is called only while the column is being built.
                        std::memcpy(&bits, raw.data() + 2 * i, 2);
                        return bits;
                    },
                    dataType == T::BFLOAT16);
            } else {
                column = ValueColumn::fromBytes(element, std::move(raw));
            }
            return true;
        }
        // Without raw data each type has its protobuf field. Complex values share the field of
        // their real type, and both unsigned types here use uint64_data.
        switch (dataType) {
        case T::FLOAT:
        case T::COMPLEX64:
            if (!typed(tensor, tensor.float_data(), n))
                return false;
            column = columnOf<float>(Element::Float32, tensor.float_data());
            return true;
        case T::DOUBLE:
        case T::COMPLEX128:
            if (!typed(tensor, tensor.double_data(), n))
                return false;
            column = columnOf<double>(Element::Float64, tensor.double_data());
            return true;
        case T::INT64:
            if (!typed(tensor, tensor.int64_data(), n))
                return false;
            column = columnOf<std::int64_t>(Element::Int64, tensor.int64_data());
            return true;
        case T::UINT32:
        case T::UINT64:
            if (!typed(tensor, tensor.uint64_data(), n))
                return false;
            column = columnOf<std::uint64_t>(Element::UInt64, tensor.uint64_data());
            return true;
        default:
            if (!typed(tensor, tensor.int32_data(), n))
                return false;
            // Halves in int32_data are bit patterns and not numbers: the low 16 bits are taken and
            // decoded, so 15360, which is 0x3C00, gives 1.0.
            if (half) {
                column = widened(
                    n, [&](std::size_t i) { return std::uint16_t(tensor.int32_data(int(i))); },
                    dataType == T::BFLOAT16);
            } else {
                column = columnOf<std::int32_t>(Element::Int32, tensor.int32_data());
            }
            return true;
        }
    }

    // Adds a tensor's description and then its values. The description goes in before any check,
    // while the checks decide whether the load as a whole goes on.
    bool tensor(onnx::TensorProto &tensor, ModelNode &node)
    {
        if (!tensor.name().empty())
            node.addText("name", tensor.name());
        node.addText("data_type", elementTypeName(tensor.data_type()));
        node.addValues("dims",
            ValueColumn::integers(
                std::vector<std::int64_t>(tensor.dims().begin(), tensor.dims().end())));
        if (!tensor.doc_string().empty())
            node.addText("doc_string", tensor.doc_string());
        std::uint64_t count = 0;
        // Counted before the storage is looked at, so impossible dims also fail a tensor whose
        // values lie in another file.
        if (!elementCount(tensor, count))
            return false;
        // An external tensor shows where its data is and succeeds without a "values" entry; the
        // file it names is not opened.
        if (tensor.data_location() == onnx::TensorProto::EXTERNAL) {
            ModelNode &external = node.addGroup("external_data");
            for (const onnx::StringStringEntryProto &entry : tensor.external_data()) {
                std::uint64_t number = 0;
                const std::string &value = entry.value();
                // Only offset and length are shown as integers, and only if they consist of
                // digits. The limit of 18 digits keeps the number below 2^63, so neither stoull
                // nor the cast to a signed integer can overflow. A longer or odd value is kept as
                // text.
                const bool isNumber = (entry.key() == "offset" || entry.key() == "length")
                    && !value.empty()
                    && std::all_of(
                        value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })
                    && value.size() < 19;
                if (isNumber) {
                    number = std::stoull(value);
                    external.addInt(entry.key(), std::int64_t(number));
                } else {
                    external.addText(entry.key(), value);
                }
            }
            return true;
        }
        ValueColumn column;
        if (!values(tensor, count, column))
            return false;
        node.addValues("values", std::move(column));
        return true;
    }

    // A sparse tensor is two ordinary tensors, the stored values and their indices, beside the
    // dims of the full tensor. If the values fail, the indices are not read and the error stays
    // that of the values.
    bool sparseTensor(onnx::SparseTensorProto &sparse, ModelNode &node)
    {
        node.addValues("dims",
            ValueColumn::integers(
                std::vector<std::int64_t>(sparse.dims().begin(), sparse.dims().end())));
        return tensor(*sparse.mutable_values(), node.addGroup("values"))
            && tensor(*sparse.mutable_indices(), node.addGroup("indices"));
    }

    // Adds one attribute to the group of its node. Single values and plain lists become fields
    // named after the attribute, while tensors, graphs and types get a group.
    bool attribute(onnx::AttributeProto &a, ModelNode &parent)
    {
        using A = onnx::AttributeProto;
        // Within a function body an attribute can refer to one of the function's own attributes by
        // name. It then has no value of its own to show, so this comes before the switch on its
        // type.
        if (!a.ref_attr_name().empty()) {
            ModelNode &node = parent.addGroup(a.name());
            node.addText("ref_attr_name", a.ref_attr_name());
            return true;
        }
        switch (a.type()) {
        case A::FLOAT:
            parent.addReal(a.name(), a.f());
            return true;
        case A::INT:
            parent.addInt(a.name(), a.i());
            return true;
        case A::STRING:
            parent.addText(a.name(), a.s());
            return true;
        case A::FLOATS:
            parent.addValues(a.name(), columnOf<float>(Element::Float32, a.floats()));
            return true;
        case A::INTS:
            parent.addValues(a.name(), columnOf<std::int64_t>(Element::Int64, a.ints()));
            return true;
        case A::STRINGS:
            parent.addValues(a.name(), textsOf(a.strings()));
            return true;
        case A::TENSOR:
            return tensor(*a.mutable_t(), parent.addGroup(a.name()));
        case A::SPARSE_TENSOR:
            return sparseTensor(*a.mutable_sparse_tensor(), parent.addGroup(a.name()));
        case A::GRAPH:
            // Closes the recursion from graph to nodes to attributes and back, as used for the
            // branches of If or the body of Loop. The nesting limit applied while parsing bounds
            // its depth.
            return graph(*a.mutable_g(), parent.addGroup(a.name()));
        case A::TYPE_PROTO:
            type(a.tp(), parent.addGroup(a.name()));
            return true;
        // The index counts the list's tensors, so nameless ones are labelled by their position.
        case A::TENSORS: {
            ModelNode &list = parent.addGroup(a.name());
            list.setArray();
            int index = 0;
            for (onnx::TensorProto &t : *a.mutable_tensors()) {
                if (!tensor(t, list.addEntry(label(t.name(), index++))))
                    return false;
            }
            return true;
        }
        case A::GRAPHS: {
            ModelNode &list = parent.addGroup(a.name());
            list.setArray();
            int index = 0;
            for (onnx::GraphProto &g : *a.mutable_graphs()) {
                if (!graph(g, list.addEntry(label(g.name(), index++))))
                    return false;
            }
            return true;
        }
        default:
            // An attribute type that is not handled leaves a note in the tree instead of an error,
            // so one such attribute does not keep the rest of the model from being shown.
            parent.addText(a.name(), "unsupported attribute type " + std::to_string(a.type()));
            return true;
        }
    }

    // Serves both graphs and functions, which hold their nodes in the same kind of list. The nodes
    // keep the order of the file. The first attribute that fails ends the walk.
    template <typename List> bool nodes(List &list, ModelNode &parent)
    {
        parent.setArray();
        int index = 0;
        for (onnx::NodeProto &n : list) {
            ModelNode &entry = parent.addEntry(label(n.name(), index++));
            entry.addText("name", n.name());
            entry.addText("op_type", n.op_type());
            entry.addText("domain", n.domain());
            entry.addValues("inputs", textsOf(n.input()));
            entry.addValues("outputs", textsOf(n.output()));
            if (!n.doc_string().empty())
                entry.addText("doc_string", n.doc_string());
            // The group is added even when the node has no attributes, so every node entry has the
            // same outline.
            ModelNode &attributes = entry.addGroup("attributes");
            for (onnx::AttributeProto &a : *n.mutable_attribute()) {
                if (!attribute(a, attributes))
                    return false;
            }
        }
        return true;
    }

    // Adds one graph, either the model's own or one nested in an attribute. Inputs, outputs, nodes
    // and initializers always get a group, even an empty one; sparse initializers and value infos
    // get theirs only when there are some.
    bool graph(onnx::GraphProto &g, ModelNode &node)
    {
        node.addText("name", g.name());
        if (!g.doc_string().empty())
            node.addText("doc_string", g.doc_string());
        valueInfos(g.input(), node.addGroup("inputs"));
        valueInfos(g.output(), node.addGroup("outputs"));
        if (!nodes(*g.mutable_node(), node.addGroup("nodes")))
            return false;
        ModelNode &initializers = node.addGroup("initializers");
        initializers.setArray();
        int index = 0;
        for (onnx::TensorProto &t : *g.mutable_initializer()) {
            // The first initializer that cannot be read fails the whole load, with the tensor's
            // name in the error.
            if (!tensor(t, initializers.addEntry(label(t.name(), index++))))
                return false;
        }
        if (g.sparse_initializer_size() > 0) {
            ModelNode &sparse = node.addGroup("sparse_initializers");
            sparse.setArray();
            // Sparse initializers are numbered from zero again, since they form a list of their
            // own.
            index = 0;
            for (onnx::SparseTensorProto &s : *g.mutable_sparse_initializer()) {
                // A sparse tensor has no name field; ONNX keeps its name in the values tensor.
                if (!sparseTensor(s, sparse.addEntry(label(s.values().name(), index++))))
                    return false;
            }
        }
        if (g.value_info_size() > 0)
            valueInfos(g.value_info(), node.addGroup("value_info"));
        return true;
    }

    // A function declares its own operator sets, apart from the model's. Its inputs, outputs and
    // attributes are bare names without types, so they are added as text lists.
    bool function(onnx::FunctionProto &f, ModelNode &node)
    {
        node.addText("name", f.name());
        node.addText("domain", f.domain());
        if (!f.doc_string().empty())
            node.addText("doc_string", f.doc_string());
        node.addValues("inputs", textsOf(f.input()));
        node.addValues("outputs", textsOf(f.output()));
        node.addValues("attributes", textsOf(f.attribute()));
        opsets(f.opset_import(), node.addGroup("opset_import"));
        return nodes(*f.mutable_node(), node.addGroup("nodes"));
    }
};

} // namespace

// Returns the finished document, or null with the error set. The tests go from cheap to costly:
// size, parsing, whether it looks like a model, then the building of the tree.
std::unique_ptr<Document> OnnxReader::load(const std::string &path, std::string &error)
{
    FileContents file;
    if (!file.open(path, error))
        return nullptr;
    // Protobuf counts bytes in an int, and parseModel narrows the size to one, so this test must
    // come before it.
    if (file.bytes().size() > std::size_t(std::numeric_limits<int>::max())) {
        error = "The ONNX file is larger than the 2 GB a protobuf message can hold; models of "
                "that size keep their weights in external data files";
        return nullptr;
    }
    // Stays in force until the function returns, which covers both parsing attempts and the
    // building.
    const QuietProtobuf quiet;
    onnx::ModelProto model;
    if (!parseModel(file.bytes(), kNestingLimit, model)) {
        // The second attempt serves only to choose the message. If the file parses with the higher
        // limit, depth was the problem; otherwise the bytes are no valid message. Its result is
        // thrown away.
        onnx::ModelProto deeper;
        error = parseModel(file.bytes(), kDiagnosisNestingLimit, deeper)
            ? "The ONNX model nests its messages deeper than " + std::to_string(kNestingLimit)
                + " levels"
            : std::string("Not an ONNX model: the file is not a valid protobuf message");
        return nullptr;
    }
    // Protobuf skips unknown fields and accepts an empty input, so a successful parse does not
    // prove that this is a model. Having either a graph or a nonzero IR version is enough to go
    // on.
    if (!model.has_graph() && model.ir_version() == 0) {
        error = "Not an ONNX model: the file holds neither an IR version nor a graph";
        return nullptr;
    }
    auto document = std::make_unique<ModelDocument>(path);
    TreeBuilder builder;
    // On failure the partly filled document is destroyed with its pointer, so callers never see an
    // incomplete tree.
    if (!builder.model(model, document->top())) {
        error = builder.error;
        return nullptr;
    }
    return document;
}
