// ValidateSpirv: the SPIRV-Tools verdict on SPIR-V words, with its messages in the device's log.

#include "vorn/native/spirv_validator.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "spirv-tools/libspirv.hpp"
#include "spirv/unified1/spirv.hpp11"
#include "vorn/native/device.h"
#include "vorn/native/issue_tracker.h"
#include "vorn/native/spirv_friendly_names.h"

namespace vorn::native {

namespace {

// SPIRV-Tools names every id after its type for a message or a disassembly (see
// SpirvFriendlyNames), at about 5 ns a character counted. Modules whose naming would cost more
// than this many characters per word, plus a fixed allowance, are validated and logged with ids
// shown by number. The SPIR-V of the project's corpora costs at most 26 characters a word and
// 23,000 in all; 1,000 glslang functions with locals of equal names (1.4 MB) cost 1,042 a word,
// two seconds of SPIRV-Tools' time, and 4,096 equal arrays 44,000 a word.
constexpr uint64_t kFriendlyNameCharactersPerWord = 256;
constexpr uint64_t kFriendlyNameCharacters = uint64_t{1} << 25;

// Larger modules are not disassembled into the log: the text would be several times their size.
constexpr size_t kDisassembledWordsLimit = size_t{1} << 20;

// With ids at or past the bound, the validator's own tables can be made slow: past this size
// such a module is refused without them.
constexpr size_t kModuleWordsWithIdsPastBound = size_t{1} << 14;

// The validator refuses a larger bound before it reads any instruction.
constexpr uint32_t kValidatorIdBoundLimit = 0x3FFFFF;

constexpr size_t kHeaderWords = 5;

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

struct LogLine {
    WGPULoggingType type;
    std::string text;
};

std::string MessageLine(size_t index, const char* message) {
    return "SPIRV line " + std::to_string(index) + ": " + message + "\n";
}

uint32_t ByteSwapped(uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
}

// --- Ids by number -------------------------------------------------------------------------------

// The module with an OpName before its own debug names for every id that SPIRV-Tools would
// name after something else than its number (a type, a constant, a built-in, a debug name),
// each named by its number. The first name of an id wins, so the rest of the naming finds every
// id named and tries nothing. Debug names do not take part in validation: the verdict is the
// module's.
struct NumberNamedModule {
    std::vector<uint32_t> words;
    // The 1-based index of the first inserted instruction, and how many there are.
    size_t first_inserted = 0;
    size_t inserted = 0;

    // The index in the module of an instruction that the validator names by its index here.
    size_t OriginalIndex(size_t index) const {
        if (index < first_inserted) {
            return index;
        }
        return index < first_inserted + inserted ? first_inserted : index - inserted;
    }
};

class NumberNamer {
  public:
    explicit NumberNamer(uint32_t bound) : defined_(bound), named_(bound) {}

    NumberNamedModule Build(const uint32_t* words, size_t word_count) {
        spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_1);
        spvBinaryParse(context, this, words, word_count, OnHeader, OnInstruction, nullptr);
        spvContextDestroy(context);

        NumberNamedModule module;
        const size_t insert_at = found_insertion_ ? insertion_word_ : kHeaderWords + parsed_words_;
        module.first_inserted = found_insertion_ ? insertion_index_ : instruction_count_ + 1;
        module.words.assign(words, words + std::min(insert_at, word_count));
        for (uint32_t id : candidates_) {
            if (!defined_[id] || named_[id]) {
                continue;
            }
            named_[id] = true;
            ++module.inserted;
            AppendName(id, &module.words);
        }
        if (insert_at < word_count) {
            module.words.insert(module.words.end(), words + insert_at, words + word_count);
        }
        return module;
    }

  private:
    static spv_result_t OnHeader(void* user_data,
                                 spv_endianness_t endian,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t,
                                 uint32_t) {
        const uint32_t probe = 1;
        const bool host_little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
        static_cast<NumberNamer*>(user_data)->swap_ =
            (endian == SPV_ENDIANNESS_LITTLE) != host_little;
        return SPV_SUCCESS;
    }

    static spv_result_t OnInstruction(void* user_data, const spv_parsed_instruction_t* inst) {
        static_cast<NumberNamer*>(user_data)->Visit(*inst);
        return SPV_SUCCESS;
    }

    void Visit(const spv_parsed_instruction_t& inst) {
        const spv::Op opcode = static_cast<spv::Op>(inst.opcode);
        if (!found_insertion_ && !InPreamble(opcode)) {
            found_insertion_ = true;
            insertion_word_ = kHeaderWords + parsed_words_;
            insertion_index_ = instruction_count_ + 1;
        }
        ++instruction_count_;
        parsed_words_ += inst.num_words;
        if (inst.result_id != 0 && inst.result_id < defined_.size()) {
            defined_[inst.result_id] = true;
            if (NamedAfterType(opcode)) {
                candidates_.push_back(inst.result_id);
            }
        }
        if (opcode == spv::Op::OpName ||
            (opcode == spv::Op::OpDecorate &&
             static_cast<spv::Decoration>(inst.words[2]) == spv::Decoration::BuiltIn)) {
            if (inst.words[1] < defined_.size()) {
                candidates_.push_back(inst.words[1]);
            }
        }
    }

    // Instructions that come before debug names in a module.
    static bool InPreamble(spv::Op opcode) {
        switch (opcode) {
            case spv::Op::OpCapability:
            case spv::Op::OpExtension:
            case spv::Op::OpExtInstImport:
            case spv::Op::OpMemoryModel:
            case spv::Op::OpEntryPoint:
            case spv::Op::OpExecutionMode:
            case spv::Op::OpExecutionModeId:
            case spv::Op::OpString:
            case spv::Op::OpSourceExtension:
            case spv::Op::OpSource:
            case spv::Op::OpSourceContinued:
                return true;
            default:
                return false;
        }
    }

    // Results that SPIRV-Tools names after their opcode or operands.
    static bool NamedAfterType(spv::Op opcode) {
        switch (opcode) {
            case spv::Op::OpTypeVoid:
            case spv::Op::OpTypeBool:
            case spv::Op::OpTypeInt:
            case spv::Op::OpTypeFloat:
            case spv::Op::OpTypeVector:
            case spv::Op::OpTypeMatrix:
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray:
            case spv::Op::OpTypePointer:
            case spv::Op::OpTypePipe:
            case spv::Op::OpTypeEvent:
            case spv::Op::OpTypeDeviceEvent:
            case spv::Op::OpTypeReserveId:
            case spv::Op::OpTypeQueue:
            case spv::Op::OpTypeOpaque:
            case spv::Op::OpTypePipeStorage:
            case spv::Op::OpTypeNamedBarrier:
            case spv::Op::OpTypeStruct:
            case spv::Op::OpConstantTrue:
            case spv::Op::OpConstantFalse:
            case spv::Op::OpConstant:
                return true;
            default:
                return false;
        }
    }

    void AppendName(uint32_t id, std::vector<uint32_t>* words) const {
        const std::string name = std::to_string(id);
        // The string and its terminating zero, in whole words.
        const size_t string_words = name.size() / 4 + 1;
        std::vector<uint32_t> instruction(2 + string_words, 0);
        instruction[0] = (static_cast<uint32_t>(instruction.size()) << 16) |
                         static_cast<uint32_t>(spv::Op::OpName);
        instruction[1] = id;
        for (size_t i = 0; i < name.size(); ++i) {
            instruction[2 + i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(name[i]))
                                      << (8 * (i % 4));
        }
        for (uint32_t word : instruction) {
            words->push_back(swap_ ? ByteSwapped(word) : word);
        }
    }

    std::vector<bool> defined_;
    std::vector<bool> named_;
    std::vector<uint32_t> candidates_;
    bool swap_ = false;
    bool found_insertion_ = false;
    size_t insertion_word_ = 0;
    size_t insertion_index_ = 0;
    size_t instruction_count_ = 0;
    size_t parsed_words_ = 0;
};

// --- Validation ----------------------------------------------------------------------------------

// The validator's verdict, each message handed to `emit` with the index it names.
template <typename Emit>
bool Validate(const uint32_t* words, size_t word_count, bool friendly_names, Emit emit) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(
        [&emit](spv_message_level_t level, const char*, const spv_position_t& position,
                const char* message) { emit(ToLoggingType(level), position.index, message); });
    spvtools::ValidatorOptions options;
    options.SetFriendlyNames(friendly_names);
    return tools.Validate(words, word_count, options);
}

}  // namespace

MaybeError ValidateSpirv(DeviceBase* device, const uint32_t* words, size_t word_count, bool dump) {
    return ValidateSpirvWithNameBudget(
        device, words, word_count, dump,
        kFriendlyNameCharactersPerWord * word_count + kFriendlyNameCharacters);
}

MaybeError ValidateSpirvWithNameBudget(DeviceBase* device,
                                       const uint32_t* words,
                                       size_t word_count,
                                       bool dump,
                                       uint64_t name_budget) {
    auto log = [device](WGPULoggingType type, size_t index, const char* message) {
        device->EmitLog(type, MessageLine(index, message).c_str());
    };
    const SpirvFriendlyNames names(words, word_count, name_budget);
    const bool friendly_names =
        names.WithinBudget() &&
        (names.FirstIdPastBound() == 0 || word_count <= kModuleWordsWithIdsPastBound);

    bool valid = false;
    if (friendly_names) {
        // Without names first: a valid module is never named. An invalid one is validated
        // again with them, for messages that name its ids after their types.
        std::vector<LogLine> lines;
        valid = Validate(words, word_count, false,
                         [&lines](WGPULoggingType type, size_t index, const char* message) {
                             lines.push_back({type, MessageLine(index, message)});
                         });
        if (valid) {
            for (const LogLine& line : lines) {
                device->EmitLog(line.type, line.text.c_str());
            }
        } else {
            valid = Validate(words, word_count, true, log);
        }
    } else {
        device->EmitLog(
            WGPULoggingType_Info,
            ("SPIRV ids are shown by number: naming the ids of this module of " +
             std::to_string(word_count) + " words after their types would take too long.\n")
                .c_str());
        if (names.Bound() > kValidatorIdBoundLimit) {
            // Refused before anything is named.
            valid = Validate(words, word_count, false, log);
        } else if (names.FirstIdPastBound() != 0) {
            device->EmitLog(
                WGPULoggingType_Error,
                ("SPIRV id " + std::to_string(names.FirstIdPastBound()) +
                 " is not less than the module's id bound " + std::to_string(names.Bound()) + ".\n")
                    .c_str());
            valid = false;
        } else {
            NumberNamedModule module = NumberNamer(names.Bound()).Build(words, word_count);
            valid = Validate(module.words.data(), module.words.size(), false,
                             [&](WGPULoggingType type, size_t index, const char* message) {
                                 log(type, module.OriginalIndex(index), message);
                             });
        }
    }

    if ((!valid || dump) && word_count > kDisassembledWordsLimit) {
        device->EmitLog(WGPULoggingType_Info, ("/* SPIRV disassembly left out: the module has " +
                                               std::to_string(word_count) + " words, more than " +
                                               std::to_string(kDisassembledWordsLimit) + " */")
                                                  .c_str());
    } else if (!valid || dump) {
        std::string disassembly;
        std::string text;
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        tools.SetMessageConsumer([device](spv_message_level_t level, const char*,
                                          const spv_position_t& position, const char* message) {
            device->EmitLog(ToLoggingType(level), MessageLine(position.index, message).c_str());
        });
        const uint32_t options = SPV_BINARY_TO_TEXT_OPTION_INDENT |
                                 (friendly_names ? SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES : 0);
        if (tools.Disassemble(words, word_count, &disassembly, options)) {
            text = "/* Dumped generated SPIRV disassembly */\n" + disassembly;
        } else {
            text = "/* Failed to disassemble generated SPIRV */";
        }
        device->EmitLog(WGPULoggingType_Info, text.c_str());
    }
    VORN_INVALID_IF(!valid, "Produced invalid SPIRV. Please file a bug at %s.",
                    kShaderCompilerIssueTracker);
    return {};
}

}  // namespace vorn::native
