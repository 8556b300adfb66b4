// Feeds arbitrary words to the SPIR-V reader, which validates, parses, resolves and lowers them.
// No input may crash it, overflow its stack, leak, or raise an internal compiler error; a module
// that reads is printed as WGSL too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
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
    std::vector<uint32_t> words(size / sizeof(uint32_t));
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
    }
    for (const bool options : {false, true}) {
        kest::spirv::reader::Options reader_options;
        reader_options.allow_brisalin_extensions = options;
        reader_options.allow_non_uniform_derivatives = options;
        kest::Program program = kest::spirv::reader::Read(words, reader_options);
        const std::string text = kest::diag::Formatter().Format(program.Diagnostics());
        if (program.IsValid()) {
            auto wgsl = kest::wgsl::writer::Generate(program);
            (void)wgsl;
        } else if (text.empty()) {
            // An invalid program always says why.
            std::abort();
        }
    }
    return 0;
}
