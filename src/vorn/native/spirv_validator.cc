// ValidateSpirv: the SPIRV-Tools verdict on SPIR-V words, with its messages in the device's log.

#include "vorn/native/spirv_validator.h"

#include <string>
#include <vector>

#include "kest/lang/spirv/reader/friendly_names.h"
#include "kest/lang/spirv/reader/type_depth.h"
#include "spirv-tools/libspirv.hpp"
#include "vorn/native/device.h"
#include "vorn/native/issue_tracker.h"

namespace vorn::native {

namespace {

// Larger modules are not disassembled into the log: the text would be several times their size.
constexpr size_t kDisassembledWordsLimit = size_t{1} << 20;

// Levels other than info and warning, fatal and internal errors among them, are logged as errors.
WGPULoggingType ToLoggingType(spv_message_level_t level) {
    switch (level) {
        case SPV_MSG_INFO:
            return WGPULoggingType_Info;
        case SPV_MSG_WARNING:
            return WGPULoggingType_Warning;
        default:
            return WGPULoggingType_Error;
    }
}

// A message held back until the verdict is known. It owns its text, so it does not depend on the
// library's message pointer after the callback returns.
struct LogLine {
    WGPULoggingType type;
    std::string text;
};

std::string MessageLine(size_t index, const char* message) {
    return "SPIRV line " + std::to_string(index) + ": " + message + "\n";
}

// SPIRV-Tools' messages handed to `emit` with their level as a log type and the index they name.
template <typename Emit>
spvtools::MessageConsumer ConsumerOf(Emit& emit) {
    // The consumer holds `emit` by reference, so `emit` must outlive the tools object that the
    // consumer is set on.
    return [&emit](spv_message_level_t level, const char*, const spv_position_t& position,
                   const char* message) { emit(ToLoggingType(level), position.index, message); };
}

// --- Validation ----------------------------------------------------------------------------------

// The validator's verdict, each message handed to `emit` with the index it names.
template <typename Emit>
bool Validate(const uint32_t* words, size_t word_count, bool friendly_names, Emit emit) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(ConsumerOf(emit));
    spvtools::ValidatorOptions options;
    // When off, messages show ids by number and the validator is spared the cost of naming them.
    options.SetFriendlyNames(friendly_names);
    return tools.Validate(words, word_count, options);
}

}  // namespace

MaybeError ValidateSpirv(DeviceBase* device, const uint32_t* words, size_t word_count, bool dump) {
    return ValidateSpirvWithNameBudget(device, words, word_count, dump,
                                       kest::spirv::reader::FriendlyNameBudget(word_count));
}

// Settles first whether ids can be named within `name_budget`, then validates in the way that
// allows, then logs a disassembly when the module is invalid or `dump` is set. The messages go to
// the device's log; the returned error only says that the module was invalid.
MaybeError ValidateSpirvWithNameBudget(DeviceBase* device,
                                       const uint32_t* words,
                                       size_t word_count,
                                       bool dump,
                                       uint64_t name_budget) {
    auto log = [device](WGPULoggingType type, size_t index, const char* message) {
        device->EmitLog(type, MessageLine(index, message).c_str());
    };
    const kest::spirv::reader::FriendlyNames names(words, word_count, name_budget);
    // An id at or past the header's bound rules out names only in a module of more than
    // kModuleWordsWithIdsPastBound words; a cost over the budget rules them out at any size.
    const bool friendly_names =
        names.WithinBudget() && (names.FirstIdPastBound() == 0 ||
                                 word_count <= kest::spirv::reader::kModuleWordsWithIdsPastBound);

    bool valid = false;
    if (friendly_names) {
        // Without names first: a valid module is never named. An invalid one is validated
        // again with them, for messages that name its ids after their types.
        std::vector<LogLine> lines;
        // The messages are held back because an invalid module is validated a second time, and
        // logging both runs would report its faults twice.
        valid = Validate(words, word_count, false,
                         [&lines](WGPULoggingType type, size_t index, const char* message) {
                             lines.push_back({type, MessageLine(index, message)});
                         });
        if (valid) {
            // A valid module can still have warnings or notes, which are logged now in the order
            // they came.
            for (const LogLine& line : lines) {
                device->EmitLog(line.type, line.text.c_str());
            }
        } else {
            // This run logs directly and its verdict is the one kept; the lines held from the
            // first run are dropped.
            valid = Validate(words, word_count, true, log);
        }
    } else {
        device->EmitLog(
            WGPULoggingType_Info,
            ("SPIRV ids are shown by number: naming the ids of this module of " +
             std::to_string(word_count) + " words after their types would take too long.\n")
                .c_str());
        if (names.Bound() > kest::spirv::reader::kMaxIdBound) {
            // Refused before anything is named.
            valid = Validate(words, word_count, false, log);
        } else if (names.FirstIdPastBound() != 0) {
            // The module is refused here without running the validator, so this line stands in for
            // the validator's message.
            device->EmitLog(WGPULoggingType_Error, ("SPIRV " +
                                                    kest::spirv::reader::IdPastBoundText(
                                                        names.FirstIdPastBound(), names.Bound()) +
                                                    ".\n")
                                                       .c_str());
            valid = false;
        } else {
            const kest::spirv::reader::NumberNamedModule module =
                kest::spirv::reader::NumberNamed(words, word_count);
            // The validator sees the rewritten words, so each index it reports is mapped back to
            // the caller's words before it is logged.
            valid = Validate(module.words.data(), module.words.size(), false,
                             [&](WGPULoggingType type, size_t index, const char* message) {
                                 log(type, module.OriginalIndex(index), message);
                             });
        }
    }

    // The limit is 1,048,576 words, or 4 MiB; a module of exactly that size is still disassembled.
    // Leaving the text out does not change the verdict.
    if ((!valid || dump) && word_count > kDisassembledWordsLimit) {
        device->EmitLog(WGPULoggingType_Info, ("/* SPIRV disassembly left out: the module has " +
                                               std::to_string(word_count) + " words, more than " +
                                               std::to_string(kDisassembledWordsLimit) + " */")
                                                  .c_str());
    } else if (!valid || dump) {
        std::string disassembly;
        std::string text;
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        tools.SetMessageConsumer(ConsumerOf(log));
        // Disassembling with friendly names costs the same naming, so the choice made for
        // validation holds here too.
        const uint32_t options = SPV_BINARY_TO_TEXT_OPTION_INDENT |
                                 (friendly_names ? SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES : 0);
        // A failed disassembly only changes the logged text, not the verdict.
        if (tools.Disassemble(words, word_count, &disassembly, options)) {
            text = "/* Dumped generated SPIRV disassembly */\n" + disassembly;
        } else {
            text = "/* Failed to disassemble generated SPIRV */";
        }
        device->EmitLog(WGPULoggingType_Info, text.c_str());
    }
    // This comes last because it returns early: by now the messages and the disassembly are in the
    // log.
    VORN_INVALID_IF(!valid, "Produced invalid SPIRV. Please file a bug at %s.",
                    kShaderCompilerIssueTracker);
    return {};
}

}  // namespace vorn::native
