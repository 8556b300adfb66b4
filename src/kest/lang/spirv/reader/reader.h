// The SPIR-V reader's entry: a SPIR-V binary module to a resolved program.

#ifndef SRC_KEST_LANG_SPIRV_READER_READER_H_
#define SRC_KEST_LANG_SPIRV_READER_READER_H_

#include <cstdint>
#include <vector>

#include "kest/lang/wgsl/program/program.h"

namespace kest::spirv::reader {

struct Options {
    /// Turns the derivative uniformity rule off for the module.
    bool allow_non_uniform_derivatives = false;
    /// Accepts enabled extensions other than f16.
    bool allow_brisalin_extensions = false;
};

/// The program read from `words`; invalid, with the reason in its diagnostics, on failure.
Program Read(const std::vector<uint32_t>& words, const Options& options = {});

namespace ast_parser {
/// As Read.
Program Parse(const std::vector<uint32_t>& words, const Options& options);
}  // namespace ast_parser

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_READER_H_
