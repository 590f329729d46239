#ifndef ADAPTERWALK_H
#define ADAPTERWALK_H

#include "VxAdapterApi.h"

#include <string>
#include <vector>

// Everything a client can ask of an adapter about one file: parse it, walk every node through
// every accessor, extract every object in every form, and save the iconic nodes. The fuzz
// targets run it on each input, with the adapter linked in; the regression test runs it on
// every input that ever failed, with the adapter loaded as the viewer loads it.

#define VX_WALK_FUNCTIONS(X)                                                                       \
    X(vx_reader_create)                                                                            \
    X(vx_reader_destroy)                                                                           \
    X(vx_reader_parse_file)                                                                        \
    X(vx_reader_parse_object_file)                                                                 \
    X(vx_reader_parse_object_model_3d_file)                                                        \
    X(vx_reader_parse_dl_model_file)                                                               \
    X(vx_reader_parse_file_with_options)                                                           \
    X(vx_reader_last_error)                                                                        \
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
    X(vx_node_detail_entry_count)                                                                  \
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
    X(vx_node_image_channel_count)                                                                 \
    X(vx_save_objects_as_with_progress)

struct VxFunctions
{
#define VX_WALK_MEMBER(name) decltype(&::name) name = nullptr;
    VX_WALK_FUNCTIONS(VX_WALK_MEMBER)
#undef VX_WALK_MEMBER
};

// How a file is parsed: as a dictionary (JSON), an object file (images, sequences), a 3D
// object model or a deep-learning model.
enum class ParseKind { Dictionary, Object, ObjectModel3d, DlModel };

struct WalkResult
{
    bool parsed = false;
    std::wstring error; // why the parse failed
    std::vector<std::wstring> laterErrors; // why image extractions and saves failed
    std::size_t nodes = 0;
    std::size_t characters = 0; // of every text read, so that no read is optimised away
};

// Parses path and goes through everything in it; saved files go to outputFolder.
// The 3D suffix an input of the 3D target is written with: its first byte picks one, so that
// every reader sees every mutation (tests/fuzz/fuzz_model3d.cpp); the rest is the file.
const char *objectModel3dSuffix(unsigned char selector);

WalkResult walkAdapterFile(const VxFunctions &vx, ParseKind kind, const std::string &path,
    const std::string &outputFolder);

#endif // ADAPTERWALK_H
