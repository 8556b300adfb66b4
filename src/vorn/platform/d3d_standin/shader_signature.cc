// InputSignatureOf: what a stand-in vertex shader reads from its input layout.

#include "vorn/platform/d3d_standin/shader_signature.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"

namespace vorn::platform::d3d_standin {
namespace {

// The stand-in's bytecode header (see hlsl_check.cc): magic, kind, stage, SPIR-V word count.
constexpr size_t kHeaderBytes = 16;

constexpr uint32_t kOpTypeInt = 21;
constexpr uint32_t kOpTypeFloat = 22;
constexpr uint32_t kOpTypeVector = 23;
constexpr uint32_t kOpTypePointer = 32;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kStorageClassInput = 1;

}  // namespace

std::string InputSignatureOf(const void* bytecode, size_t size) {
    if (bytecode == nullptr || size < kHeaderBytes + 20 || (size - kHeaderBytes) % 4 != 0) {
        return "";
    }
    std::vector<uint32_t> words((size - kHeaderBytes) / 4);
    std::memcpy(words.data(), static_cast<const uint8_t*>(bytecode) + kHeaderBytes,
                words.size() * 4);
    if (words[0] != 0x07230203) {
        return "";
    }
    std::map<uint32_t, uint32_t> locations;
    std::set<uint32_t> builtins;
    std::map<uint32_t, std::string> scalars;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> vectors;  // component type, count
    std::map<uint32_t, uint32_t> input_pointers;                // pointer to pointee
    std::vector<std::pair<uint32_t, uint32_t>> inputs;          // variable, pointer type
    for (size_t at = 5; at < words.size();) {
        uint32_t count = words[at] >> 16;
        uint32_t opcode = words[at] & 0xffff;
        if (count == 0 || at + count > words.size()) {
            return "";
        }
        const uint32_t* operands = &words[at + 1];
        if (opcode == kOpDecorate && count >= 3) {
            if (operands[1] == kDecorationLocation && count >= 4) {
                locations[operands[0]] = operands[2];
            } else if (operands[1] == kDecorationBuiltIn) {
                builtins.insert(operands[0]);
            }
        } else if ((opcode == kOpTypeInt || opcode == kOpTypeFloat) && count >= 3) {
            scalars[operands[0]] = absl::StrFormat(
                "%s%u", opcode == kOpTypeFloat ? "f" : (count >= 4 && operands[2] ? "i" : "u"),
                operands[1]);
        } else if (opcode == kOpTypeVector && count >= 4) {
            vectors[operands[0]] = {operands[1], operands[2]};
        } else if (opcode == kOpTypePointer && count >= 4 && operands[1] == kStorageClassInput) {
            input_pointers[operands[0]] = operands[2];
        } else if (opcode == kOpVariable && count >= 4 && operands[2] == kStorageClassInput) {
            inputs.push_back({operands[1], operands[0]});
        }
        at += count;
    }
    std::map<uint32_t, std::string> by_location;
    for (const auto& [variable, pointer] : inputs) {
        if (builtins.count(variable) != 0 || locations.count(variable) == 0) {
            continue;
        }
        uint32_t type = input_pointers.count(pointer) != 0 ? input_pointers[pointer] : 0;
        uint32_t components = 1;
        if (auto vector = vectors.find(type); vector != vectors.end()) {
            components = vector->second.second;
            type = vector->second.first;
        }
        std::string scalar = scalars.count(type) != 0 ? scalars[type] : "?";
        by_location[locations[variable]] =
            absl::StrFormat("%u:%u:%s", locations[variable], components, scalar);
    }
    std::vector<std::string> parts;
    for (const auto& [location, text] : by_location) {
        parts.push_back(text);
    }
    return absl::StrJoin(parts, " ");
}

}  // namespace vorn::platform::d3d_standin
