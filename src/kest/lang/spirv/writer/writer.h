// Generate: the SPIR-V writer's entry, from a resolved program to the words of a module.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_WRITER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_WRITER_H_

#include <cstdint>
#include <vector>

#include "kest/lang/spirv/writer/options.h"
#include "kest/utils/result/result.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::spirv::writer {

/// What the writer gives: the SPIR-V 1.3 module, header included, as words in host byte order.
struct Output {
    std::vector<uint32_t> spirv;
};

/// Writes `program` as SPIR-V, on the road `options` selects. Every failure is a Failure with
/// the diagnostics that explain it: an invalid program, a binding conflict, a transform or a
/// build that failed, and also a step that raised an internal compiler error, whose words could
/// not be trusted. The writer keeps no state between calls.
Result<Output> Generate(const Program& program, const Options& options);

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_WRITER_H_
