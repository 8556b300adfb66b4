// The compile-stage repeater's command line: which file, which stage, how many times, and which
// writer.
#ifndef TOOLS_STAGE_REPEATER_REPEATER_OPTIONS_H_
#define TOOLS_STAGE_REPEATER_REPEATER_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kest::cmd {

enum class OutputFormat {
    unset = 0,
    none = 1,
    spirv = 2,
    wgsl = 3,
    hlsl = 5,
};

enum class RepeatedStage {
    load = 0,
    ir_gen = 1,
    writer = 2,
};

struct RepeaterOptions {
    bool help_requested = false;
    std::string input_path;
    OutputFormat format = OutputFormat::unset;
    RepeatedStage repeated_stage = RepeatedStage::load;
    uint32_t repeat_count = 100;
};

// The usage text, with its last line break.
extern const char kRepeaterUsage[];

// Fills `options` from the arguments after the program's name, in order. On the first bad
// argument returns false with the reason in `error`; `options` then holds what came before.
bool ParseRepeaterOptions(const std::vector<std::string>& arguments,
                          RepeaterOptions* options,
                          std::string* error);

}  // namespace kest::cmd

#endif  // TOOLS_STAGE_REPEATER_REPEATER_OPTIONS_H_
