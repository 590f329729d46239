// ONNX models through ONNX's protobuf classes: the model, its graphs, nodes, attributes and
// tensors, with external data named but not read.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzAdapterInput(data, size, ".onnx", ParseKind::DlModel);
}
