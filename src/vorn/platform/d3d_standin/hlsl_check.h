// CheckHlsl: the stand-in compilers' check of HLSL text, through glslang's HLSL front end.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_HLSL_CHECK_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_HLSL_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform::d3d_standin {

/// The message of a check, or of a compile of the stand-in's, that ran out of memory.
inline constexpr char kOutOfMemoryMessage[] = "error: out of memory\n";

/// Which compiler's bytecode a blob holds.
enum class BytecodeKind : uint32_t { Dxbc = 1, Dxil = 2 };

struct HlslCheckResult {
    bool success = false;
    /// The check ran out of memory: a failure whose messages say so (or are empty when even that
    /// text found no memory).
    bool out_of_memory = false;
    /// The front end's messages: errors on failure, possibly warnings on success.
    std::string messages;
    /// On success, the stand-in's opaque bytecode: a header naming the kind and the stage, then
    /// the SPIR-V that glslang made of the text.
    std::vector<uint8_t> bytecode;
};

/// Checks `source` as HLSL with `entry_point` for the stage of `profile` ("vs_5_1", "ps_6_0",
/// "cs_6_2" ...). Never fails to answer: a profile that the compiler of `kind` does not compile
/// (FXC: shader models 5.0 and 5.1; DXC: 6.0 to 6.6) is a failure with that compiler's message,
/// and a check that runs out of memory is a failure that says so (`out_of_memory`), after which
/// the next check on any thread runs as usual; but when the process's first check runs out of
/// memory, glslang's state for the process may be half made, and every later check fails the
/// same way.
HlslCheckResult CheckHlsl(std::string_view source,
                          std::string_view entry_point,
                          std::string_view profile,
                          bool enable_16bit_types,
                          BytecodeKind kind);

/// For tests that count what a check allocates: `observer` is called on the thread of its own that
/// a check runs on, with true before the check and false after it (null calls nothing).
void ObserveCheckThreadsForTesting(void (*observer)(bool begins));

/// The text that the stand-in's disassemblers give for `bytecode`, or false when it is not the
/// stand-in's bytecode of that kind.
bool DisassembleBytecode(const void* bytecode, size_t size, BytecodeKind kind, std::string* text);

/// The SPIR-V words that glslang made of the text of `bytecode`, or false when it is not the
/// stand-in's bytecode of that kind.
bool SpirvOfBytecode(const void* bytecode,
                     size_t size,
                     BytecodeKind kind,
                     std::vector<uint32_t>* spirv);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_HLSL_CHECK_H_
