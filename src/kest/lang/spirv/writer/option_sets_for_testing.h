// For tests: the changes to the writer's options that the tables of option sets share, each a
// set of flags that takes steps out of the writer's chain or changes what a step does.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_OPTION_SETS_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_OPTION_SETS_FOR_TESTING_H_

#include "kest/lang/spirv/writer/options.h"

namespace kest::spirv::writer::test {

/// The defaults, unchanged.
inline void KeepTheDefaults(Options&) {}

/// No robustness, no zero initialisation of workgroup memory, no point size.
inline void DropRobustnessAndWorkgroupInit(Options& options) {
    options.disable_robustness = true;
    options.disable_workgroup_init = true;
    options.emit_vertex_point_size = false;
}

/// Narrower robustness, the zero initialisation extension, subgroup-uniform control flow.
inline void NarrowRobustnessAndUseTheZeroInitExtension(Options& options) {
    options.disable_image_robustness = true;
    options.disable_runtime_sized_array_index_clamping = true;
    options.use_zero_initialize_workgroup_memory_extension = true;
    options.experimental_require_subgroup_uniform_control_flow = true;
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_OPTION_SETS_FOR_TESTING_H_
