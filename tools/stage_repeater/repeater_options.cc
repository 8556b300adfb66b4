// Reading the compile-stage repeater's arguments one by one, each option's value being the
// argument after it.
#include "tools/stage_repeater/repeater_options.h"

#include <cstdlib>
#include <limits>

namespace kest::cmd {

// Goes through the arguments once from left to right and writes each setting into the options as
// it is met. An option that takes a value moves the index past it, so the value is never examined
// as an option or a file itself. The first bad argument ends the pass with its reason in `error`.
// A repeated option overwrites the earlier setting, while a second input file is an error.
const char kRepeaterUsage[] =
    "Usage: stage_repeater [options] <input-file>\n"
    "\n"
    " options:\n"
    "  --format <spirv|wgsl|msl|hlsl|none>  -- Generation format. Default SPIR-V.\n"
    "  --loop <load,ir-gen,writer>          -- Item to loop\n"
    "  --loop-count <num>                   -- Number of loops to run, default 100.\n";

namespace {

// The leading decimal digits of `text` (after blanks and a sign), 0 when there are none. A
// number too big for 64 bits saturates, so it is never mistaken for a small one.
long long LeadingInteger(const std::string& text) {
    // "many" gives 0 and "12abc" gives 12.
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

bool ParseRepeaterOptions(const std::vector<std::string>& arguments,
                          RepeaterOptions* options,
                          std::string* error) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // False for the last argument; each ++i below relies on this having been tested first.
        const bool has_value = i + 1 < arguments.size();
        if (argument == "-h" || argument == "--help") {
            // The pass goes on, so a bad argument after the help option is still an error.
            options->help_requested = true;
        } else if (argument == "--format") {
            if (!has_value) {
                *error = "Missing value for --format argument.";
                return false;
            }
            const std::string& value = arguments[++i];
            if (value == "spirv") {
                options->format = OutputFormat::spirv;
            } else if (value == "wgsl") {
                options->format = OutputFormat::wgsl;
            } else if (value == "hlsl") {
                options->format = OutputFormat::hlsl;
            } else if (value == "none") {
                options->format = OutputFormat::none;
            } else {
                *error = "Unknown output format: " + value;
                return false;
            }
        } else if (argument == "--loop") {
            if (!has_value) {
                *error = "Missing value for --loop argument.";
                return false;
            }
            const std::string& value = arguments[++i];
            if (value == "load") {
                options->repeated_stage = RepeatedStage::load;
            } else if (value == "ir-gen") {
                options->repeated_stage = RepeatedStage::ir_gen;
            } else if (value == "writer") {
                options->repeated_stage = RepeatedStage::writer;
            } else {
                *error = "Invalid loop value";
                return false;
            }
        } else if (argument == "--loop-count") {
            if (!has_value) {
                *error = "Missing value for --loop-count argument.";
                return false;
            }
            // The next argument is taken whatever it looks like: "--loop-count --help" reads
            // "--help" as the number 0 and is refused below.
            const long long count = LeadingInteger(arguments[++i]);
            if (count <= 0) {
                *error = "Loop count must be greater then 0";
                return false;
            }
            // Checked while the count is still 64 bits wide: cast to uint32_t, 4294967296 would
            // become 0.
            if (count > std::numeric_limits<uint32_t>::max()) {
                *error = "Loop count must be at most 4294967295";
                return false;
            }
            options->repeat_count = static_cast<uint32_t>(count);
        } else if (argument.empty()) {
            // An empty `input_path` stands for no file so far, so an empty argument is passed over
            // and does not count as one.
            continue;
        } else if (argument[0] == '-') {
            *error = "Unrecognized option: " + argument;
            // A lone "-" ends here too, and a file whose name begins with a dash has to be given
            // as "./-name".
            return false;
        } else if (!options->input_path.empty()) {
            *error = "More than one input file specified: '" + options->input_path + "' and '" +
                     argument + "'";
            return false;
        } else {
            options->input_path = argument;
        }
    }
    // A missing input file is no error here; `input_path` is then still empty.
    return true;
}

}  // namespace kest::cmd
