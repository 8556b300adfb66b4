// Feeds arbitrary bytes to the WGSL reader, which parses and resolves them. No input may crash
// it, overflow its stack, leak, or raise an internal compiler error; the diagnostics are formatted
// too, since their sources point anywhere into the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"

namespace {

/// An internal compiler error is a defect of the compiler: stop, so that libFuzzer keeps the
/// input.
void AbortOnInternalCompilerError(const kest::InternalCompilerError& error) {
    std::fprintf(stderr, "%s\n", error.Error().c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kest::InternalCompilerError::SetReporter(&AbortOnInternalCompilerError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kest::Source::File file("fuzz.wgsl",
                                  std::string_view(reinterpret_cast<const char*>(data), size));
    kest::Program program = kest::wgsl::reader::Parse(&file);
    const std::string text = kest::diag::Formatter().Format(program.Diagnostics());
    // A program is valid exactly when no error was reported.
    if (program.IsValid() == program.Diagnostics().ContainsErrors()) {
        std::fprintf(stderr, "validity does not match the diagnostics:\n%s\n", text.c_str());
        std::abort();
    }
    return 0;
}
