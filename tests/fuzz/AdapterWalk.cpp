/*
 * Drives an adapter through its function table on one file and gathers what came back.
 * walkAdapterFile creates a reader, parses the path according to its kind and hands the root to a
 * Walk, which goes down the tree depth first, reading texts and values, extracting objects of
 * iconic nodes and saving images. Returned texts and numbers are folded into one character sum,
 * and failures of image extractions and single saves are collected as texts. The nodes belong to
 * the reader's parse, so the reader is destroyed only after the walk has ended.
 */
#include "AdapterWalk.h"

#include <cstdint>
#include <cwchar>
#include <utility>

namespace {

// Enough objects of a bundle to reach every code path; a file of many pages is not walked
// to its end on every input.
constexpr std::int32_t kMaxObjects = 4;

// Reads a returned text to its end, as a client copies it.
std::size_t take(const VxChar *text)
{
    return text ? std::wcslen(text) : 0;
}

// Stops a save after its first page, so that the cancel path sees every input too.
std::int32_t cancelAfterFirstPage(std::int64_t done, std::int64_t, void *)
{
    return done >= 1 ? 1 : 0;
}

// Filled by brace initialisation in walkAdapterFile, so the order of the members matters. The
// function table and the folder are held by reference and must outlive the walk.
struct Walk
{
    const VxFunctions &vx;
    void *reader;
    const std::string &outputFolder;
    std::size_t characters = 0;
    std::size_t nodes = 0;
    std::vector<std::wstring> errors;

    // Asks for each form of the object in turn, whatever it really is, so refusals are normal
    // here; only a refused image is recorded. Buffers are freed only after a call that succeeded,
    // with the function for their element type.
    void extract(void *node, std::int32_t index)
    {
        std::int32_t width = 0, height = 0, bytesPerLine = 0, format = 0;
        std::uint8_t *pixels = nullptr;
        if (vx.vx_extract_image(
                reader, node, index, &width, &height, &bytesPerLine, &format, &pixels)) {
            // Touches the last byte the reported sizes promise: 640 bytes per line and 480 lines
            // read byte 307199. A buffer shorter than that then shows up under a memory checker.
            // Widening before the multiplication keeps it out of 32-bit overflow.
            characters += pixels[std::size_t(bytesPerLine) * std::size_t(height) - 1];
            vx.vx_free_buffer(pixels);
        } else {
            errors.push_back(vx.vx_reader_last_error(reader));
        }
        std::int32_t *rows = nullptr, *starts = nullptr, *ends = nullptr, count = 0;
        if (vx.vx_extract_region_runs(reader, node, index, &rows, &starts, &ends, &count)) {
            vx.vx_free_int_buffer(rows);
            vx.vx_free_int_buffer(starts);
            vx.vx_free_int_buffer(ends);
        }
        double *ys = nullptr, *xs = nullptr, *ys2 = nullptr, *xs2 = nullptr;
        std::int32_t count2 = 0;
        if (vx.vx_extract_contour_points(reader, node, index, &ys, &xs, &count)) {
            vx.vx_free_double_buffer(ys);
            vx.vx_free_double_buffer(xs);
        }
        if (vx.vx_extract_polygon_points(reader, node, index, &ys, &xs, &count)) {
            vx.vx_free_double_buffer(ys);
            vx.vx_free_double_buffer(xs);
        }
        if (vx.vx_extract_parallel_lines(
                reader, node, index, &ys, &xs, &count, &ys2, &xs2, &count2)) {
            vx.vx_free_double_buffer(ys);
            vx.vx_free_double_buffer(xs);
            vx.vx_free_double_buffer(ys2);
            vx.vx_free_double_buffer(xs2);
        }
        characters += std::size_t(vx.vx_node_image_channel_count(reader, node, index) + 1);
        characters += take(vx.vx_reader_last_error(reader));
    }

    void save(void *node)
    {
        for (const char *name : {"saved.tif", "saved.png"}) {
            const std::string path = outputFolder + "/" + name;
            const std::wstring widePath(path.begin(), path.end());
            if (!vx.vx_save_object_as(reader, node, widePath.c_str()))
                errors.push_back(vx.vx_reader_last_error(reader));
        }
        // The same node twice gives a save of several objects without needing a second image in
        // the file.
        void *const twice[] = {node, node};
        const std::string path = outputFolder + "/saved_pages.tif";
        const std::wstring widePath(path.begin(), path.end());
        vx.vx_save_objects_as(reader, twice, 2, widePath.c_str());
        const std::string cancelled = outputFolder + "/cancelled_pages.tif";
        const std::wstring wideCancelled(cancelled.begin(), cancelled.end());
        vx.vx_save_objects_as_with_progress(
            reader, twice, 2, wideCancelled.c_str(), &cancelAfterFirstPage, nullptr);
    }

    void visit(void *node)
    {
        ++nodes;
        characters += take(vx.vx_node_label(node)) + take(vx.vx_node_type_label(node))
            + take(vx.vx_node_value_summary(node)) + take(vx.vx_node_object_class(node))
            + take(vx.vx_node_full_value_text(reader, node));
        characters += std::size_t(vx.vx_node_kind(node) + vx.vx_node_path_segment_kind(node)
            + vx.vx_node_path_index(node) + vx.vx_node_total_count(node)
            + vx.vx_node_truncated(node) + vx.vx_node_detail_entry_count(node));
        const std::int32_t values = vx.vx_node_value_count(node);
        // Runs from one before the first index to one past the last, so 3 values are asked for at
        // -1, 0, 1, 2 and 3; the accessors have to cope with both outer indices. The loops over
        // detail lines and children do the same.
        for (std::int32_t i = -1; i <= values; ++i) {
            // The real value is compared, not cast, because converting a double that is out of the
            // integer's range is undefined.
            characters += std::size_t(vx.vx_node_value_type_at(node, i))
                + take(vx.vx_node_value_string_at(node, i))
                + std::size_t(vx.vx_node_value_int_at(node, i))
                + (vx.vx_node_value_real_at(node, i) > 0 ? 1 : 0);
        }
        const std::int32_t lines = vx.vx_node_detail_line_count(node);
        for (std::int32_t i = -1; i <= lines; ++i)
            characters += take(vx.vx_node_detail_line_at(node, i));
        const std::int32_t objects = vx.vx_node_object_count(node);
        if (vx.vx_node_kind(node) == std::int32_t(DictNodeKind::Iconic)) {
            // With 2 objects this tries -1 to 2; with 10 the limit ends it at 3.
            for (std::int32_t i = -1; i <= objects && i < kMaxObjects; ++i)
                extract(node, i);
            if (vx.vx_node_is_image(node))
                save(node);
        }
        const std::int32_t children = vx.vx_node_child_count(node);
        // A null child, as for an index outside the range, is passed over; others are visited
        // recursively, so the stack grows with the depth of the document.
        for (std::int32_t i = -1; i <= children; ++i) {
            void *child = vx.vx_node_child_at(node, i);
            if (child)
                visit(child);
        }
    }
};

void *parse(const VxFunctions &vx, void *reader, ParseKind kind, const std::wstring &path)
{
    if (kind == ParseKind::Object)
        return vx.vx_reader_parse_object_file(reader, path.c_str());
    if (kind == ParseKind::ObjectModel3d)
        return vx.vx_reader_parse_object_model_3d_file(reader, path.c_str());
    if (kind == ParseKind::DlModel)
        return vx.vx_reader_parse_dl_model_file(reader, path.c_str());
    const auto name = [](VxJsonParamName n) {
        return std::int32_t(n);
    };
    const VxJsonParam params[] = {{name(VxJsonParamName::JsonValueTrue), 0, L"yes", 0, 0.0},
        {name(VxJsonParamName::JsonValueNull), 2, nullptr, 0, 2.5},
        {name(VxJsonParamName::ConvertJsonArraysTo), 0, L"tuple_if_possible", 0, 0.0}};
    // This parse only exercises the options; its root is not walked. The tree returned to the
    // caller comes from the second parse, without options.
    if (vx.vx_reader_parse_file_with_options(reader, path.c_str(), params, 3))
        (void)vx.vx_reader_last_error(reader);
    return vx.vx_reader_parse_file(reader, path.c_str());
}

} // namespace

const char *objectModel3dSuffix(unsigned char selector)
{
    // STEP is left out: OpenCASCADE takes seconds to refuse some inputs, beyond the fuzzer's
    // time limit per input.
    static const char *const kSuffixes[]
        = {".ply", ".pcd", ".xyz", ".pts", ".ptx", ".obj", ".stl", ".off", ".dxf"};
    // The remainder maps any byte to one of the nine suffixes: 0 and 9 both give .ply, and 255
    // gives index 3, .pts.
    return kSuffixes[selector % (sizeof kSuffixes / sizeof *kSuffixes)];
}

WalkResult walkAdapterFile(
    const VxFunctions &vx, ParseKind kind, const std::string &path, const std::string &outputFolder)
{
    WalkResult result;
    void *reader = vx.vx_reader_create();
    if (!reader)
        return result;
    // Widens byte by byte, which suits ASCII paths.
    const std::wstring widePath(path.begin(), path.end());
    void *root = parse(vx, reader, kind, widePath);
    result.parsed = root != nullptr;
    if (root) {
        Walk walk{vx, reader, outputFolder, 0, 0, {}};
        walk.visit(root);
        result.nodes = walk.nodes;
        result.characters = walk.characters;
        result.laterErrors = std::move(walk.errors);
    } else {
        // Copied into the result's own string before the reader that supplied it is destroyed.
        result.error = vx.vx_reader_last_error(reader);
    }
    vx.vx_reader_destroy(reader);
    return result;
}
