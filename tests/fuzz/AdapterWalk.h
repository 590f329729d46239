#ifndef ADAPTERWALK_H
#define ADAPTERWALK_H

#include "VxAdapterApi.h"

#include <string>
#include <vector>

// Everything a client can ask of an adapter about one file: parse it, walk every node through
// every accessor, extract every object in every form, and save the iconic nodes. The fuzz
// targets run it on each input, with the adapter linked in; the regression test runs it on
// every input that ever failed, with the adapter loaded as the viewer loads it.

#define VX_WALK_FUNCTIONS(X) VX_REQUIRED_FUNCTIONS(X) X(vx_save_objects_as_with_progress)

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
