// Helpers shared by the fuzz targets: the entry point's declaration, a temporary folder that
// lives as long as the process, and a failure that stops the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace bontaro::fuzz {

// A fresh folder under $TMPDIR (or /tmp), created on the first call and removed at exit.
const std::string& ProcessTempFolder();

// Prints `what` with the input's size and aborts, so the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);

// Installs a message-box handler that answers with the safe default and shows nothing.
void SilenceMessageBoxes();

}  // namespace bontaro::fuzz
