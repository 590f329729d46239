// The adapter library contract: the codes, records and exported functions that the
// viewer's client and every adapter library share.
//
// Ownership rules:
// - Reader handles come from vx_reader_create() and are released with vx_reader_destroy().
// - Node handles belong to their reader and stay valid until the next parse on it.
// - Returned texts are zero-terminated UTF-32 and belong to the adapter; callers copy them
//   at once, and the pointer need only live until the next call into the adapter.
// - Buffers handed out by the extraction functions belong to the caller after a
//   successful call and are released exactly once with the matching vx_free_* function.
#ifndef VXADAPTERAPI_H
#define VXADAPTERAPI_H

#include <cstddef>
#include <cstdint>

using VxChar = wchar_t;
static_assert(sizeof(VxChar) == 4, "adapter texts are 32-bit code units");

// Kind codes of a node.
enum class DictNodeKind : std::int32_t {
    Unknown = 0,
    Container = 1,
    Control = 2,
    Iconic = 3,
};

// Type codes of a control value, also used for JSON import parameters.
enum class VxValueType : std::int32_t {
    String = 0,
    Integer = 1,
    Real = 2,
};

enum class VxJsonParamName : std::int32_t {
    JsonValueTrue = 0,
    JsonValueFalse = 1,
    JsonValueNull = 2,
    ConvertJsonArraysTo = 3,
};

// Pixel layouts of an extracted image; any other code means one 8-bit grey sample.
enum class VxPixelFormat : std::int32_t {
    Gray8 = 0,
    Rgb888 = 1,
    Rgba8888 = 2,
};

// Type codes of stored image samples.
enum class VxSampleType : std::int32_t {
    UInt8 = 0,
    Int8 = 1,
    UInt16 = 2,
    Int16 = 3,
    UInt32 = 4,
    Int32 = 5,
    Float32 = 6,
    Float64 = 7,
};

// The layout of an image's stored samples: channels interleaved per pixel (a domain is not a
// channel), lines of bytesPerLine bytes from the top, samples in the platform's byte order.
struct VxSampleLayout
{
    std::int32_t width;
    std::int32_t height;
    std::int32_t channels; // 1 (grey) or 3 (R G B)
    std::int32_t sampleType; // VxSampleType
    std::int64_t bytesPerLine;
};
static_assert(sizeof(VxSampleLayout) == 24, "VxSampleLayout is 24 bytes");
static_assert(offsetof(VxSampleLayout, width) == 0, "VxSampleLayout::width at 0");
static_assert(offsetof(VxSampleLayout, height) == 4, "VxSampleLayout::height at 4");
static_assert(offsetof(VxSampleLayout, channels) == 8, "VxSampleLayout::channels at 8");
static_assert(offsetof(VxSampleLayout, sampleType) == 12, "VxSampleLayout::sampleType at 12");
static_assert(offsetof(VxSampleLayout, bytesPerLine) == 16, "VxSampleLayout::bytesPerLine at 16");

// One JSON import parameter; crosses the library boundary as an array element.
struct VxJsonParam
{
    std::int32_t name; // VxJsonParamName
    std::int32_t valueType; // VxValueType
    const VxChar *stringValue; // set for String, null otherwise
    std::int64_t intValue; // set for Integer, 0 otherwise
    double realValue; // set for Real, 0 otherwise
};
static_assert(sizeof(VxJsonParam) == 32, "VxJsonParam is 32 bytes");
static_assert(offsetof(VxJsonParam, name) == 0, "VxJsonParam::name at 0");
static_assert(offsetof(VxJsonParam, valueType) == 4, "VxJsonParam::valueType at 4");
static_assert(offsetof(VxJsonParam, stringValue) == 8, "VxJsonParam::stringValue at 8");
static_assert(offsetof(VxJsonParam, intValue) == 16, "VxJsonParam::intValue at 16");
static_assert(offsetof(VxJsonParam, realValue) == 24, "VxJsonParam::realValue at 24");

// One child node as the batched walk reports it (vx_node_child_records). Texts are UTF-8 of the
// given length in bytes, not zero-terminated, and stay valid until the next call into the
// adapter for the same document.
struct VxNodeRecord
{
    void *handle; // the child's node handle
    const char *label; // as vx_node_label
    const char *typeLabel; // as vx_node_type_label
    const char *valueSummary; // as vx_node_value_summary
    std::int32_t labelLength;
    std::int32_t typeLabelLength;
    std::int32_t valueSummaryLength;
    std::int32_t kind; // as vx_node_kind
    std::int32_t segmentKind; // as vx_node_path_segment_kind: 0 = key, nonzero = index
    std::int32_t pathIndex; // as vx_node_path_index
    std::int32_t childCount; // as vx_node_child_count
    std::int32_t valueCount; // as vx_node_value_count
    std::int32_t totalCount; // as vx_node_total_count
    std::int32_t truncated; // as vx_node_truncated
};
static_assert(sizeof(VxNodeRecord) == 72, "VxNodeRecord is 72 bytes");
static_assert(offsetof(VxNodeRecord, handle) == 0, "VxNodeRecord::handle at 0");
static_assert(offsetof(VxNodeRecord, label) == 8, "VxNodeRecord::label at 8");
static_assert(offsetof(VxNodeRecord, typeLabel) == 16, "VxNodeRecord::typeLabel at 16");
static_assert(offsetof(VxNodeRecord, valueSummary) == 24, "VxNodeRecord::valueSummary at 24");
static_assert(offsetof(VxNodeRecord, labelLength) == 32, "VxNodeRecord::labelLength at 32");
static_assert(offsetof(VxNodeRecord, typeLabelLength) == 36, "VxNodeRecord::typeLabelLength at 36");
static_assert(
    offsetof(VxNodeRecord, valueSummaryLength) == 40, "VxNodeRecord::valueSummaryLength at 40");
static_assert(offsetof(VxNodeRecord, kind) == 44, "VxNodeRecord::kind at 44");
static_assert(offsetof(VxNodeRecord, segmentKind) == 48, "VxNodeRecord::segmentKind at 48");
static_assert(offsetof(VxNodeRecord, pathIndex) == 52, "VxNodeRecord::pathIndex at 52");
static_assert(offsetof(VxNodeRecord, childCount) == 56, "VxNodeRecord::childCount at 56");
static_assert(offsetof(VxNodeRecord, valueCount) == 60, "VxNodeRecord::valueCount at 60");
static_assert(offsetof(VxNodeRecord, totalCount) == 64, "VxNodeRecord::totalCount at 64");
static_assert(offsetof(VxNodeRecord, truncated) == 68, "VxNodeRecord::truncated at 68");

// One control value as the batched walk reports it (vx_node_value_records). A String value's
// text is UTF-8 of textLength bytes, valid as the texts of VxNodeRecord are.
struct VxValueRecord
{
    std::int32_t type; // VxValueType code, as vx_node_value_type_at
    std::int32_t textLength; // String only
    const char *text; // String only, null otherwise
    std::int64_t intValue; // Integer only, 0 otherwise
    double realValue; // Real only, 0 otherwise
};
static_assert(sizeof(VxValueRecord) == 32, "VxValueRecord is 32 bytes");
static_assert(offsetof(VxValueRecord, type) == 0, "VxValueRecord::type at 0");
static_assert(offsetof(VxValueRecord, textLength) == 4, "VxValueRecord::textLength at 4");
static_assert(offsetof(VxValueRecord, text) == 8, "VxValueRecord::text at 8");
static_assert(offsetof(VxValueRecord, intValue) == 16, "VxValueRecord::intValue at 16");
static_assert(offsetof(VxValueRecord, realValue) == 24, "VxValueRecord::realValue at 24");

// One child node with its value, as vx_node_child_value_records reports it: node as
// vx_node_child_records reports the child, and value, when node.valueCount is 1, as
// vx_node_value_records reports the child's value 0. For any other valueCount, or a value the
// adapter does not report here, value.type is -1 and the rest of value is zero or null, and the
// caller asks vx_node_value_records. The value's text is valid as the texts of node are. Most
// nodes of a large document are leaves of one value, which then come in one call.
struct VxNodeValueRecord
{
    VxNodeRecord node;
    VxValueRecord value;
};
static_assert(sizeof(VxNodeValueRecord) == 104, "VxNodeValueRecord is 104 bytes");
static_assert(offsetof(VxNodeValueRecord, node) == 0, "VxNodeValueRecord::node at 0");
static_assert(offsetof(VxNodeValueRecord, value) == 72, "VxNodeValueRecord::value at 72");

// Results of vx_save_objects_as_with_progress. Failed and Saved keep the meaning of the zero
// and nonzero results of the other save functions.
enum class VxSaveResult : std::int32_t {
    Failed = 0, // the reason is the reader's last error
    Saved = 1,
    Cancelled = -1, // stopped on the callback's request; the target is as it was
};

extern "C" {
// Tells how far a save has come: done of total pages or frames are written. A nonzero result
// asks the adapter to stop.
typedef std::int32_t (*VxSaveProgressCallback)(
    std::int64_t done, std::int64_t total, void *userData);
}
static_assert(sizeof(VxSaveProgressCallback) == sizeof(void *),
    "VxSaveProgressCallback is a plain function pointer");

#if defined(VX_ADAPTER_BUILD)
#define VX_EXPORT __attribute__((visibility("default")))
#else
#define VX_EXPORT
#endif

extern "C" {

// Parsing, errors and version.
VX_EXPORT const VxChar *vx_adapter_halcon_version();
VX_EXPORT void *vx_reader_create();
VX_EXPORT void vx_reader_destroy(void *reader);
VX_EXPORT void *vx_reader_parse_file(void *reader, const VxChar *path);
VX_EXPORT void *vx_reader_parse_object_file(void *reader, const VxChar *path);
VX_EXPORT void *vx_reader_parse_dl_model_file(void *reader, const VxChar *path);
VX_EXPORT void *vx_reader_parse_object_model_3d_file(void *reader, const VxChar *path);
VX_EXPORT void *vx_reader_parse_file_with_options(
    void *reader, const VxChar *path, const VxJsonParam *params, std::int32_t count);
VX_EXPORT const VxChar *vx_reader_last_error(void *reader);

// Node walk.
VX_EXPORT const VxChar *vx_node_label(void *node);
VX_EXPORT std::int32_t vx_node_kind(void *node);
VX_EXPORT const VxChar *vx_node_type_label(void *node);
VX_EXPORT const VxChar *vx_node_value_summary(void *node);
VX_EXPORT std::int32_t vx_node_path_segment_kind(void *node); // 0 = key, nonzero = index
VX_EXPORT std::int32_t vx_node_path_index(void *node);
VX_EXPORT std::int32_t vx_node_child_count(void *node);
VX_EXPORT void *vx_node_child_at(void *node, std::int32_t index);
VX_EXPORT std::int32_t vx_node_value_count(void *node);
VX_EXPORT std::int32_t vx_node_total_count(void *node);
VX_EXPORT std::int32_t vx_node_truncated(void *node);
VX_EXPORT std::int32_t vx_node_value_type_at(void *node, std::int32_t index);
VX_EXPORT const VxChar *vx_node_value_string_at(void *node, std::int32_t index);
VX_EXPORT std::int64_t vx_node_value_int_at(void *node, std::int32_t index);
VX_EXPORT double vx_node_value_real_at(void *node, std::int32_t index);
VX_EXPORT const VxChar *vx_node_object_class(void *node);
VX_EXPORT std::int32_t vx_node_is_image(void *node);
VX_EXPORT std::int32_t vx_node_object_count(void *node);
VX_EXPORT std::int32_t vx_node_detail_line_count(void *node);
VX_EXPORT const VxChar *vx_node_detail_line_at(void *node, std::int32_t index);
VX_EXPORT std::int32_t vx_node_detail_entry_count(void *node);

// Extraction, saving and buffers.
VX_EXPORT std::int32_t vx_extract_image(void *reader, void *node, std::int32_t index,
    std::int32_t *width, std::int32_t *height, std::int32_t *bytesPerLine, std::int32_t *format,
    std::uint8_t **pixels);
VX_EXPORT void vx_free_buffer(std::uint8_t *buffer);
// Optional: nonzero lets the caller keep the pixel buffer of vx_extract_image for as long as
// it shows the image, and release it with vx_free_buffer later from any thread, also while
// another call into the adapter runs. An adapter without this function, or answering 0, gets
// its buffers copied and released right after the call.
VX_EXPORT std::int32_t vx_image_buffers_outlive_calls();
VX_EXPORT std::int32_t vx_save_object_as(void *reader, void *node, const VxChar *path);
VX_EXPORT std::int32_t vx_save_objects_as(
    void *reader, void *const *nodes, std::int32_t count, const VxChar *path);
VX_EXPORT const VxChar *vx_node_full_value_text(void *reader, void *node);
// Optional: the suffixes the adapter's writers write, lower case without the dot, separated by
// single blanks ("tif png"). An adapter without this function writes what HALCON writes.
VX_EXPORT const VxChar *vx_adapter_save_suffixes();
VX_EXPORT std::int32_t vx_extract_region_runs(void *reader, void *node, std::int32_t index,
    std::int32_t **rows, std::int32_t **columnStarts, std::int32_t **columnEnds,
    std::int32_t *count);
VX_EXPORT void vx_free_int_buffer(std::int32_t *buffer);
VX_EXPORT std::int32_t vx_extract_contour_points(void *reader, void *node, std::int32_t index,
    double **rows, double **columns, std::int32_t *count);
VX_EXPORT void vx_free_double_buffer(double *buffer);
VX_EXPORT std::int32_t vx_extract_polygon_points(void *reader, void *node, std::int32_t index,
    double **rows, double **columns, std::int32_t *count);
VX_EXPORT std::int32_t vx_extract_parallel_lines(void *reader, void *node, std::int32_t index,
    double **rows1, double **columns1, std::int32_t *count1, double **rows2, double **columns2,
    std::int32_t *count2);
VX_EXPORT std::int32_t vx_node_image_channel_count(void *reader, void *node, std::int32_t index);

// Optional: a library may lack these two, and the client then shows the 8-bit pixels of
// vx_extract_image alone. vx_extract_image_samples hands out the samples of an image as they
// are stored, with their layout; the buffer is released with vx_free_sample_buffer. With a null
// samples pointer it fills in the layout only, without decoding where the header tells, so
// that a caller can leave byte images, whose samples are their 8-bit pixels, undecoded.
VX_EXPORT std::int32_t vx_extract_image_samples(
    void *reader, void *node, std::int32_t index, VxSampleLayout *layout, std::uint8_t **samples);
VX_EXPORT void vx_free_sample_buffer(std::uint8_t *buffer);
// Batched walk, optional: an adapter may leave these out, and a client uses them only when the
// library exports both. Each fills records for the children (or delivered values) of node from
// first on, at most count of them, and returns how many it filled; a negative result means
// the node cannot be reported this way, and the caller asks with the per-node functions.
VX_EXPORT std::int32_t vx_node_child_records(
    void *node, std::int32_t first, std::int32_t count, VxNodeRecord *records);
VX_EXPORT std::int32_t vx_node_value_records(
    void *node, std::int32_t first, std::int32_t count, VxValueRecord *records);
// Optional as well: the child records of vx_node_child_records with each child's single
// value inside (VxNodeValueRecord), from first on, at most count of them; the same results.
// A client uses it in place of vx_node_child_records when the library exports it besides the
// two functions above.
VX_EXPORT std::int32_t vx_node_child_value_records(
    void *node, std::int32_t first, std::int32_t count, VxNodeValueRecord *records);
// Optional as well, all four or none, and used only besides the three functions above: the
// batched walk of one document by several threads at once. vx_record_buffer_create makes a
// buffer for the texts an adapter generates for records (null when it cannot), released with
// vx_record_buffer_destroy. The two functions below fill records as vx_node_child_value_records
// and vx_node_value_records do, with the same results, but their records' texts stay valid until
// the next call with the same buffer. Several threads may call them at once for nodes of one
// document, each with a buffer of its own, also while one other thread makes any other call about
// the document's nodes. A buffer serves one thread at a time, and may serve document after
// document.
VX_EXPORT void *vx_record_buffer_create();
VX_EXPORT void vx_record_buffer_destroy(void *buffer);
VX_EXPORT std::int32_t vx_node_child_value_records_in_buffer(
    void *buffer, void *node, std::int32_t first, std::int32_t count, VxNodeValueRecord *records);
VX_EXPORT std::int32_t vx_node_value_records_in_buffer(
    void *buffer, void *node, std::int32_t first, std::int32_t count, VxValueRecord *records);
// Saving with progress, optional: a client uses it when the library exports it, and otherwise
// saves with vx_save_object_as and vx_save_objects_as, without progress or a way to cancel.
// Writes as vx_save_objects_as does, and with a count of 1 as vx_save_object_as does, and
// returns a VxSaveResult code. The callback (null for none) is called in the calling thread
// with the number of pages or frames written and their total, which stays the same for the
// whole save: first with done 0, after each page or frame with done one higher, and last with
// done equal to total, before the written file replaces the target; it may be called more
// often with the same counts, to ask during a long page. A nonzero result from any
// of these calls stops the save: nothing more is written, what was written is removed, the
// target is left as it was (or absent, if it was), and the result is Cancelled, with the last
// error "Cancelled". A save refused before it starts (an unknown suffix, nothing to save)
// returns Failed and may not call the callback at all.
VX_EXPORT std::int32_t vx_save_objects_as_with_progress(void *reader, void *const *nodes,
    std::int32_t count, const VxChar *path, VxSaveProgressCallback callback, void *userData);

} // extern "C"

// The functions that read a node of a parsed document, for a walk over one: X(name) once per
// function. All of them are required.
#define VX_NODE_FUNCTIONS(X)                                                                       \
    X(vx_node_label)                                                                               \
    X(vx_node_kind)                                                                                \
    X(vx_node_type_label)                                                                          \
    X(vx_node_value_summary)                                                                       \
    X(vx_node_path_segment_kind)                                                                   \
    X(vx_node_path_index)                                                                          \
    X(vx_node_child_count)                                                                         \
    X(vx_node_child_at)                                                                            \
    X(vx_node_value_count)                                                                         \
    X(vx_node_total_count)                                                                         \
    X(vx_node_truncated)                                                                           \
    X(vx_node_value_type_at)                                                                       \
    X(vx_node_value_string_at)                                                                     \
    X(vx_node_value_int_at)                                                                        \
    X(vx_node_value_real_at)                                                                       \
    X(vx_node_object_class)                                                                        \
    X(vx_node_is_image)                                                                            \
    X(vx_node_object_count)                                                                        \
    X(vx_node_detail_line_count)                                                                   \
    X(vx_node_detail_line_at)                                                                      \
    X(vx_node_detail_entry_count)

// Every function an adapter must export, in the order a client resolves them, for tables built
// over them: X(name) once per function. A library lacking any of them is no adapter; the
// optional functions are not listed.
#define VX_REQUIRED_FUNCTIONS(X)                                                                   \
    X(vx_adapter_halcon_version)                                                                   \
    X(vx_reader_create)                                                                            \
    X(vx_reader_destroy)                                                                           \
    X(vx_reader_parse_file)                                                                        \
    X(vx_reader_parse_object_file)                                                                 \
    X(vx_reader_parse_dl_model_file)                                                               \
    X(vx_reader_parse_object_model_3d_file)                                                        \
    X(vx_reader_parse_file_with_options)                                                           \
    X(vx_reader_last_error)                                                                        \
    VX_NODE_FUNCTIONS(X)                                                                           \
    X(vx_extract_image)                                                                            \
    X(vx_free_buffer)                                                                              \
    X(vx_save_object_as)                                                                           \
    X(vx_save_objects_as)                                                                          \
    X(vx_node_full_value_text)                                                                     \
    X(vx_extract_region_runs)                                                                      \
    X(vx_free_int_buffer)                                                                          \
    X(vx_extract_contour_points)                                                                   \
    X(vx_free_double_buffer)                                                                       \
    X(vx_extract_polygon_points)                                                                   \
    X(vx_extract_parallel_lines)                                                                   \
    X(vx_node_image_channel_count)

#endif // VXADAPTERAPI_H
