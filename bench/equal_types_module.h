// SPIR-V modules of many equal types, which SPIRV-Tools' friendly names number one by one, made
// on demand for the validation and reader benchmarks and tests.
#ifndef BENCH_EQUAL_TYPES_MODULE_H_
#define BENCH_EQUAL_TYPES_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace kest::bench {

enum class EqualTypes {
    /// `count` times `OpTypeArray %float %uint_1`, and a Private variable of the last.
    kArrays,
    /// `count` times `OpTypePointer Private %float`, and a Private variable of the last.
    kPointers,
};

/// The extension EqualTypesModule declares with `unknown_extension`.
inline constexpr char kUnknownExtension[] = "SPV_KHR_not_a_real_extension";

/// A compute module (SPIR-V 1.3) of `count` equal types and an empty entry point, valid for
/// Vulkan 1.1; with `invalid`, its last instruction before the function's return loads the
/// variable as a `uint`, which its type is not. With `unknown_extension`, its second instruction
/// declares kUnknownExtension, which the validator warns of: SPIRV-Tools names every id of the
/// module for the warning, even with friendly names off.
inline std::vector<uint32_t> EqualTypesModule(EqualTypes shape,
                                              size_t count,
                                              bool invalid,
                                              bool unknown_extension = false) {
    enum : uint32_t { kVoid = 1, kFunctionType, kFloat, kUint, kOne, kMain, kLabel, kFirst };
    const uint32_t pointer = kFirst + static_cast<uint32_t>(count);
    const uint32_t variable = pointer + 1;
    const uint32_t loaded = variable + 1;
    std::vector<uint32_t> words = {0x07230203, 0x00010300, 0, loaded + 1, 0};
    auto add = [&words](uint32_t opcode, std::initializer_list<uint32_t> operands) {
        words.push_back(static_cast<uint32_t>(operands.size() + 1) << 16 | opcode);
        words.insert(words.end(), operands);
    };
    add(17, {1});  // OpCapability Shader
    if (unknown_extension) {
        // OpExtension, whose operand is the name and its terminating zero in whole words.
        const std::string_view name = kUnknownExtension;
        std::vector<uint32_t> string(name.size() / 4 + 1, 0);
        for (size_t i = 0; i < name.size(); ++i) {
            string[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(name[i]))
                             << (8 * (i % 4));
        }
        words.push_back(static_cast<uint32_t>(string.size() + 1) << 16 | 10);
        words.insert(words.end(), string.begin(), string.end());
    }
    add(14, {0, 1});                     // OpMemoryModel Logical GLSL450
    add(15, {5, kMain, 0x6E69616D, 0});  // OpEntryPoint GLCompute %main "main"
    add(16, {kMain, 17, 1, 1, 1});       // OpExecutionMode %main LocalSize 1 1 1
    add(19, {kVoid});                    // OpTypeVoid
    add(33, {kFunctionType, kVoid});     // OpTypeFunction %void
    add(22, {kFloat, 32});               // OpTypeFloat 32
    add(21, {kUint, 32, 0});             // OpTypeInt 32 0
    add(43, {kUint, kOne, 1});           // OpConstant %uint 1
    words.reserve(words.size() + 4 * count + 32);
    for (uint32_t i = 0; i < count; ++i) {
        if (shape == EqualTypes::kArrays) {
            add(28, {kFirst + i, kFloat, kOne});  // OpTypeArray %float %uint_1
        } else {
            add(32, {kFirst + i, 6, kFloat});  // OpTypePointer Private %float
        }
    }
    const uint32_t last = count > 0 ? kFirst + static_cast<uint32_t>(count) - 1 : kFloat;
    if (shape == EqualTypes::kArrays) {
        add(32, {pointer, 6, last});  // OpTypePointer Private %last
        add(59, {pointer, variable, 6});
    } else {
        add(59, {last, variable, 6});  // OpVariable %last Private
    }
    add(54, {kVoid, kMain, 0, kFunctionType});  // OpFunction %void None
    add(248, {kLabel});                         // OpLabel
    if (invalid) {
        add(61, {kUint, loaded, variable});  // OpLoad %uint %variable
    }
    add(253, {});  // OpReturn
    add(56, {});   // OpFunctionEnd
    return words;
}

}  // namespace kest::bench

#endif  // BENCH_EQUAL_TYPES_MODULE_H_
