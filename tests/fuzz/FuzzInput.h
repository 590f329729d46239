#ifndef FUZZINPUT_H
#define FUZZINPUT_H

#include "AdapterWalk.h"

#include <cstddef>
#include <cstdint>

// What every fuzz target does with an input: writes it to a file with the suffix the
// adapter dispatches on, in a folder of the process's own, and walks it with the adapter
// linked in. The first call sets the adapter's decode limit to 16 MB, far below the fuzzer's
// memory limit, and small enough that decoding and saving an honest image the limit lets
// through stays well inside the fuzzer's time limit: only a real fault stops the run.
int fuzzAdapterInput(
    const std::uint8_t *data, std::size_t size, const char *suffix, ParseKind kind);

// The folder the inputs are written to; sequences name files in it (see fuzz_seq.cpp).
const char *fuzzFolder();

#endif // FUZZINPUT_H
