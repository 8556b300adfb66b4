// The result of the WGSL writer: the program's text.
#ifndef SRC_KEST_LANG_WGSL_WRITER_OUTPUT_H_
#define SRC_KEST_LANG_WGSL_WRITER_OUTPUT_H_

#include <string>

namespace kest::wgsl::writer {

/// What the WGSL writer produced.
struct Output {
    /// The WGSL text.
    std::string wgsl;
};

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_OUTPUT_H_
