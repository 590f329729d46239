// The exported C functions: each turns its handles back into objects and forwards the call.
#include "NodeDispatch.h"
#include "Reader.h"
#include "StoredSamples.h"
#include "VxAdapterApi.h"

#include <new>
#include <type_traits>
#include <vector>

namespace {

// Undoes asHandle. The static_cast is only valid on a void pointer that was made from a Node
// pointer, so each node handle must come from asHandle; a pointer to another type would be misread
// without any error. Null stays null.
const Node *asNode(void *handle)
{
    return static_cast<const Node *>(handle);
}

// The C interface carries plain void pointers, so const is dropped here and put back by asNode. No
// export changes a node through its handle.
void *asHandle(const Node *node)
{
    return const_cast<Node *>(node);
}

// Answers a request about a node handle; a null handle gets the fallback.
template <typename Result, typename Request>
Result ask(void *handle, Result fallback, Request &&request)
{
    // visitNode calls the request with the node's concrete type, which is why each request is a
    // generic lambda. The conversion to Result gives whatever that call returns the one type the
    // export promises.
    return handle ? Result(visitNode(*asNode(handle), request)) : fallback;
}

JsonDocument::RecordTexts *asRecordTexts(void *buffer)
{
    return static_cast<JsonDocument::RecordTexts *>(buffer);
}

Reader *asReader(void *handle)
{
    return static_cast<Reader *>(handle);
}

// Shared ending of the region, contour, polygon and line exports: the reason is left with the
// reader, if there is one, and the answer is 0. Those exports leave their output pointers
// unwritten, so a caller must look at the result first.
std::int32_t refuseGeometry(void *reader)
{
    if (reader)
        asReader(reader)->refuse("This adapter reads images only; the object holds no geometry");
    return 0;
}

} // namespace

extern "C" {

const VxChar *vx_adapter_halcon_version()
{
    return L"none (open-format adapter, HALCON is not used)";
}

// The image writers of this adapter; HALCON's own object files need HALCON.
const VxChar *vx_adapter_save_suffixes()
{
    return L"tif tiff png jpg jpeg bmp";
}

void *vx_reader_create()
{
    // With nothrow, a failed allocation of the object comes back as a null handle instead of an
    // exception passing through the C interface.
    return new (std::nothrow) Reader;
}

void vx_reader_destroy(void *reader)
{
    // Deleting null does nothing, so the result of a failed vx_reader_create may be passed here.
    delete asReader(reader);
}

void *vx_reader_parse_file(void *reader, const VxChar *path)
{
    // A null reader or path gives null before the reader is called, so this case leaves no new
    // message for vx_reader_last_error. Passing no parameters and a count of 0 makes this the same
    // parse as vx_reader_parse_file_with_options without options.
    return reader && path ? asHandle(asReader(reader)->parseDictionary(path, nullptr, 0)) : nullptr;
}

void *vx_reader_parse_object_file(void *reader, const VxChar *path)
{
    return reader && path ? asHandle(asReader(reader)->parseObjectFile(path)) : nullptr;
}

void *vx_reader_parse_dl_model_file(void *reader, const VxChar *path)
{
    return reader && path ? asHandle(asReader(reader)->parseDlModel(path)) : nullptr;
}

void *vx_reader_parse_object_model_3d_file(void *reader, const VxChar *path)
{
    return reader && path ? asHandle(asReader(reader)->parseObjectModel3d(path)) : nullptr;
}

void *vx_reader_parse_file_with_options(
    void *reader, const VxChar *path, const VxJsonParam *params, std::int32_t count)
{
    return reader && path ? asHandle(asReader(reader)->parseDictionary(path, params, count))
                          : nullptr;
}

const VxChar *vx_reader_last_error(void *reader)
{
    // A null reader answers with an empty string rather than a null pointer, so the caller can
    // read the text without a check.
    return reader ? asReader(reader)->lastError() : L"";
}

const VxChar *vx_node_label(void *node)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.label(); });
}

std::int32_t vx_node_kind(void *node)
{
    return ask<std::int32_t>(node, 0, [](const auto &n) { return std::int32_t(n.kind()); });
}

const VxChar *vx_node_type_label(void *node)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.typeLabel(); });
}

const VxChar *vx_node_value_summary(void *node)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.valueSummary(); });
}

std::int32_t vx_node_path_segment_kind(void *node)
{
    return ask<std::int32_t>(node, 0, [](const auto &n) { return n.isIndexChild() ? 1 : 0; });
}

std::int32_t vx_node_path_index(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.pathIndex(); });
}

std::int32_t vx_node_child_count(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.childCount(); });
}

void *vx_node_child_at(void *node, std::int32_t index)
{
    // The fallback is a null Node pointer, which asHandle turns into a null handle. Walking down
    // from a null node therefore keeps yielding null.
    return asHandle(
        ask<const Node *>(node, nullptr, [&](const auto &n) { return n.childAt(index); }));
}

std::int32_t vx_node_value_count(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.valueCount(); });
}

std::int32_t vx_node_total_count(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.totalCount(); });
}

std::int32_t vx_node_truncated(void *node)
{
    // Compares the values the node holds with the number it reports in total: 1000 of 250000 gives
    // 1, while 3 of 3 gives 0.
    return ask<std::int32_t>(
        node, 0, [](const auto &n) { return n.valueCount() < n.totalCount() ? 1 : 0; });
}

std::int32_t vx_node_value_type_at(void *node, std::int32_t index)
{
    // A null node gives -1 here, unlike the count queries, which mostly fall back to 0.
    return ask<std::int32_t>(node, -1, [&](const auto &n) { return n.valueTypeAt(index); });
}

const VxChar *vx_node_value_string_at(void *node, std::int32_t index)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.valueStringAt(index); });
}

std::int64_t vx_node_value_int_at(void *node, std::int32_t index)
{
    return ask<std::int64_t>(node, 0, [&](const auto &n) { return n.valueIntAt(index); });
}

double vx_node_value_real_at(void *node, std::int32_t index)
{
    return ask<double>(node, 0.0, [&](const auto &n) { return n.valueRealAt(index); });
}

const VxChar *vx_node_object_class(void *node)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.objectClass(); });
}

std::int32_t vx_node_is_image(void *node)
{
    return ask<std::int32_t>(node, 0, [](const auto &n) { return n.images() ? 1 : 0; });
}

std::int32_t vx_node_object_count(void *node)
{
    // The fallback is 1, not 0: a null node counts as a single object.
    return ask<std::int32_t>(node, 1, [&](const auto &n) { return n.objectCount(); });
}

std::int32_t vx_node_detail_line_count(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.detailLineCount(); });
}

const VxChar *vx_node_detail_line_at(void *node, std::int32_t index)
{
    return ask<const VxChar *>(node, L"", [&](const auto &n) { return n.detailLineAt(index); });
}

std::int32_t vx_node_detail_entry_count(void *node)
{
    return ask<std::int32_t>(node, 0, [&](const auto &n) { return n.detailEntryCount(); });
}

std::int32_t vx_extract_image(void *reader, void *node, std::int32_t index, std::int32_t *width,
    std::int32_t *height, std::int32_t *bytesPerLine, std::int32_t *format, std::uint8_t **pixels)
{
    // All five outputs are required. They are written only after the extraction has succeeded, so
    // on a result of 0 the caller's variables keep their former values.
    if (!reader || !node || !width || !height || !bytesPerLine || !format || !pixels)
        return 0;
    DisplayImage display;
    if (!asReader(reader)->extractImage(asNode(node), index, display))
        return 0;
    *width = display.width;
    *height = display.height;
    *bytesPerLine = display.bytesPerLine;
    *format = display.format;
    *pixels = display.pixels;
    return 1;
}

void vx_free_buffer(std::uint8_t *buffer)
{
    // Uses the array form of delete, so the buffer must come from new[] of the same element type.
    // Null is allowed.
    delete[] buffer;
}

// Pixel buffers are plain allocations that no reader keeps track of.
std::int32_t vx_image_buffers_outlive_calls()
{
    return 1;
}

std::int32_t vx_save_object_as(void *reader, void *node, const VxChar *path)
{
    if (!reader || !path)
        return 0;
    // Saves through the same saveImages as the list exports, with a list of one. Every outcome
    // except Saved becomes 0, and the handle is put in the list even when it is null.
    return asReader(reader)->saveImages({asNode(node)}, path) == SaveOutcome::Saved ? 1 : 0;
}

std::int32_t vx_save_objects_as(
    void *reader, void *const *nodes, std::int32_t count, const VxChar *path)
{
    // Compares with Saved instead of passing the code on, because this export promises 1 or 0
    // whatever numbers VxSaveResult uses. Failed and Cancelled can't be told apart here.
    return vx_save_objects_as_with_progress(reader, nodes, count, path, nullptr, nullptr)
            == std::int32_t(VxSaveResult::Saved)
        ? 1
        : 0;
}

std::int32_t vx_save_objects_as_with_progress(void *reader, void *const *nodes, std::int32_t count,
    const VxChar *path, VxSaveProgressCallback callback, void *userData)
{
    if (!reader || !path)
        return std::int32_t(VxSaveResult::Failed);
    // Unlike a null path, an empty list leaves a message with the reader, so the caller can show
    // why nothing was written.
    if (!nodes || count <= 0) {
        asReader(reader)->refuse("There is nothing to save");
        return std::int32_t(VxSaveResult::Failed);
    }
    std::vector<const Node *> list;
    // Null handles are kept as null entries, so the list has exactly count elements in the
    // caller's order.
    for (std::int32_t i = 0; i < count; ++i)
        list.push_back(asNode(nodes[i]));
    SaveProgress progress;
    // Without a callback, progress stays default-constructed, so the lambda never has to test for
    // a null function pointer.
    if (callback) {
        // The callback's answer is inverted: 0 becomes true and any other number, such as 1,
        // becomes false.
        progress = [callback, userData](std::int64_t done, std::int64_t total) {
            return callback(done, total, userData) == 0;
        };
    }
    // Outcomes are matched by name, so the two enums need not share numbers. With no default
    // label, compilers can warn when a new SaveOutcome is not handled; until then it would end as
    // Failed.
    switch (asReader(reader)->saveImages(list, path, progress)) {
    case SaveOutcome::Saved:
        return std::int32_t(VxSaveResult::Saved);
    case SaveOutcome::Cancelled:
        return std::int32_t(VxSaveResult::Cancelled);
    case SaveOutcome::Failed:
        break;
    }
    return std::int32_t(VxSaveResult::Failed);
}

const VxChar *vx_node_full_value_text(void *reader, void *node)
{
    // The reader serves only as a precondition; the text itself comes from the node.
    if (!reader)
        return L"";
    return ask<const VxChar *>(node, L"", [](const auto &n) { return n.fullValueText(); });
}

std::int32_t vx_extract_region_runs(void *reader, void *, std::int32_t, std::int32_t **,
    std::int32_t **, std::int32_t **, std::int32_t *)
{
    return refuseGeometry(reader);
}

void vx_free_int_buffer(std::int32_t *buffer)
{
    delete[] buffer;
}

std::int32_t vx_extract_contour_points(
    void *reader, void *, std::int32_t, double **, double **, std::int32_t *)
{
    return refuseGeometry(reader);
}

void vx_free_double_buffer(double *buffer)
{
    delete[] buffer;
}

std::int32_t vx_extract_polygon_points(
    void *reader, void *, std::int32_t, double **, double **, std::int32_t *)
{
    return refuseGeometry(reader);
}

std::int32_t vx_extract_parallel_lines(void *reader, void *, std::int32_t, double **, double **,
    std::int32_t *, double **, double **, std::int32_t *)
{
    return refuseGeometry(reader);
}

std::int32_t vx_node_image_channel_count(void *reader, void *node, std::int32_t index)
{
    // A null reader gives -1, which can't be mistaken for a count of zero channels. A null node is
    // passed on to the reader.
    return reader ? asReader(reader)->imageChannelCount(asNode(node), index) : -1;
}

std::int32_t vx_extract_image_samples(
    void *reader, void *node, std::int32_t index, VxSampleLayout *layout, std::uint8_t **samples)
{
    // samples is missing from this check on purpose, since a null there selects the layout-only
    // query below.
    if (!reader || !node || !layout)
        return 0;
    // Lets a caller learn the layout first without receiving a buffer, then call again with
    // samples set to get the data.
    if (!samples)
        return asReader(reader)->sampleLayout(asNode(node), index, *layout) ? 1 : 0;
    RawImage image;
    if (!asReader(reader)->extractSamples(asNode(node), index, image))
        return 0;
    // Layout and buffer are taken from the image together, so the layout handed out describes
    // exactly these samples. The caller then holds the raw pointer and gives it back through
    // vx_free_sample_buffer.
    const StoredSamples stored = takeStoredSamples(image);
    *layout = stored.layout;
    *samples = stored.samples;
    return 1;
}

void vx_free_sample_buffer(std::uint8_t *buffer)
{
    delete[] buffer;
}

std::int32_t vx_node_child_records(
    void *node, std::int32_t first, std::int32_t count, VxNodeRecord *records)
{
    // A count of 0 passes and reaches the node; only negative numbers and a null array are
    // refused. The result -1 stands for a refused call or a null node.
    if (!records || first < 0 || count < 0)
        return -1;
    return ask<std::int32_t>(
        node, -1, [&](const auto &n) { return n.childRecords(first, count, records); });
}

std::int32_t vx_node_child_value_records(
    void *node, std::int32_t first, std::int32_t count, VxNodeValueRecord *records)
{
    if (!records || first < 0 || count < 0)
        return -1;
    return ask<std::int32_t>(
        node, -1, [&](const auto &n) { return n.childValueRecords(first, count, records); });
}

std::int32_t vx_node_value_records(
    void *node, std::int32_t first, std::int32_t count, VxValueRecord *records)
{
    if (!records || first < 0 || count < 0)
        return -1;
    return ask<std::int32_t>(
        node, -1, [&](const auto &n) { return n.valueRecords(first, count, records); });
}

void *vx_record_buffer_create()
{
    // The caller owns this text store and passes it to the two _in_buffer exports, which hand it
    // to JSON nodes. A failed allocation gives null, which those exports answer with -1.
    return new (std::nothrow) JsonDocument::RecordTexts;
}

void vx_record_buffer_destroy(void *buffer)
{
    delete asRecordTexts(buffer);
}

std::int32_t vx_node_child_value_records_in_buffer(
    void *buffer, void *node, std::int32_t first, std::int32_t count, VxNodeValueRecord *records)
{
    if (!buffer || !records || first < 0 || count < 0)
        return -1;
    return ask<std::int32_t>(node, -1, [&](const auto &n) {
        // The choice must be made at compile time: the lambda is instantiated for each node type,
        // and a plain if would need the call with a buffer to compile for all of them. decay_t
        // strips the const reference from n, without which the comparison would never match.
        if constexpr (std::is_same_v<std::decay_t<decltype(n)>, JsonDocument::JsonNode>)
            return n.childValueRecords(first, count, records, *asRecordTexts(buffer));
        else
            return n.childValueRecords(first, count, records); // texts of no document's buffer
    });
}

std::int32_t vx_node_value_records_in_buffer(
    void *buffer, void *node, std::int32_t first, std::int32_t count, VxValueRecord *records)
{
    if (!buffer || !records || first < 0 || count < 0)
        return -1;
    // Same split as in vx_node_child_value_records_in_buffer, but for the node's own values. A
    // non-JSON node leaves the buffer unused, though a null buffer is still refused above.
    return ask<std::int32_t>(node, -1, [&](const auto &n) {
        if constexpr (std::is_same_v<std::decay_t<decltype(n)>, JsonDocument::JsonNode>)
            return n.valueRecords(first, count, records, *asRecordTexts(buffer));
        else
            return n.valueRecords(first, count, records);
    });
}

} // extern "C"
