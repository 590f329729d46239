#ifndef OPENFORMATS_ONNXREADER_H
#define OPENFORMATS_ONNXREADER_H

#include <memory>
#include <string>

class Document;

// Reads an ONNX model through ONNX's own protobuf classes: the model's facts, opset imports
// and metadata; the graph's inputs, outputs, value infos, nodes with their attributes (sub-graphs
// as nested graphs), initializers and sparse initializers with their values in the tensor's
// element type; and the model-local functions. Tensors stored outside the file name their
// file, offset and length and are not loaded.
class OnnxReader
{
public:
    static std::unique_ptr<Document> load(const std::string &path, std::string &error);
};

#endif // OPENFORMATS_ONNXREADER_H
