// CheckHlsl: the stand-in compilers' check of HLSL text, through glslang's HLSL front end.

#include "vorn/platform/d3d_standin/hlsl_check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "glslang/Public/ResourceLimits.h"
#include "glslang/Public/ShaderLang.h"
#include "glslang/SPIRV/GlslangToSpv.h"
#include "kest/utils/memory/compiler_stack.h"
#include "kest/utils/memory/sanitizers.h"
#include "vorn/platform/d3d_standin/glslang_workarounds.h"

#if KEST_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace vorn::platform::d3d_standin {
namespace {

constexpr char kMagic[4] = {'V', 'S', 'B', 'C'};

struct BytecodeHeader {
    char magic[4];
    uint32_t kind;
    uint32_t stage;
    uint32_t spirv_word_count;
};

// A profile names a stage and a shader model, "cs_5_1"; FXC compiles shader models 5.0 and 5.1,
// DXC 6.0 to 6.6, each for all six stages. The stand-in knows no other profile (no "lib_6_3",
// no mesh or amplification stages).
bool StageOfProfile(std::string_view profile, BytecodeKind kind, EShLanguage* stage) {
    struct Prefix {
        const char* text;
        EShLanguage stage;
    };
    static constexpr Prefix kPrefixes[] = {
        {"vs_", EShLangVertex},   {"ps_", EShLangFragment},    {"cs_", EShLangCompute},
        {"gs_", EShLangGeometry}, {"hs_", EShLangTessControl}, {"ds_", EShLangTessEvaluation},
    };
    if (profile.size() != 6 || profile[4] != '_') {
        return false;
    }
    char major = profile[3];
    char minor = profile[5];
    bool known_model = kind == BytecodeKind::Dxbc ? major == '5' && (minor == '0' || minor == '1')
                                                  : major == '6' && minor >= '0' && minor <= '6';
    if (!known_model) {
        return false;
    }
    for (const Prefix& prefix : kPrefixes) {
        if (profile.substr(0, 3) == prefix.text) {
            *stage = prefix.stage;
            return true;
        }
    }
    return false;
}

std::string UnknownProfileMessage(std::string_view profile, BytecodeKind kind) {
    return kind == BytecodeKind::Dxbc
               ? "error: unrecognized compiler target '" + std::string(profile) + "'\n"
               : "error: invalid profile " + std::string(profile) + "\n";
}

// glslang's SPIR-V builder orders a function's blocks by a walk that recurses once for each block,
// and every short-circuit operator makes two: 55,000 of them in one entry point overflowed the
// compiler's 4 MiB stack, which ends the process. A frame takes about 80 bytes, and a block at
// least a few bytes of text, so the check runs on a stack of its own that grows with the text.
constexpr size_t kMinCheckStack = size_t{16} << 20;
constexpr size_t kCheckStackPerSourceByte = 32;
constexpr size_t kMaxCheckStack = size_t{1} << 30;

// glslang frees nothing of what an exception interrupts (its parse context, the SPIR-V builder's
// instructions), so a check that runs out of memory leaks them. For its life, LeakSanitizer leaves
// alone what this thread allocates, which is glslang's.
class GlslangAllocations {
  public:
    GlslangAllocations() {
#if KEST_ADDRESS_SANITIZER
        __lsan_disable();
#endif
    }
    ~GlslangAllocations() {
#if KEST_ADDRESS_SANITIZER
        __lsan_enable();
#endif
    }
    GlslangAllocations(const GlslangAllocations&) = delete;
    GlslangAllocations& operator=(const GlslangAllocations&) = delete;
};

// The check itself; what it throws is its callers' to catch.
HlslCheckResult Check(std::string_view source,
                      std::string_view entry_point,
                      std::string_view profile,
                      bool enable_16bit_types,
                      BytecodeKind kind) {
    HlslCheckResult result;
    EShLanguage stage;
    if (!StageOfProfile(profile, kind, &stage)) {
        result.messages = UnknownProfileMessage(profile, kind);
        return result;
    }
    if (entry_point.empty()) {
        result.messages = "error: missing entry point name\n";
        return result;
    }

    // The platform's compilers take what glslang does not in a few forms; glslang is given
    // those in forms it takes, so that no shader is refused for them.
    std::string text = WorkAroundGlslangLimits(source);
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        result.messages = "error: the source is too large\n";
        return result;
    }
    std::string entry(entry_point);
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
    GlslangAllocations glslang_allocations;
    glslang::TShader shader(stage);
    shader.setStringsWithLengths(strings, lengths, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
    shader.setHlslIoMapping(true);
    shader.setAutoMapBindings(true);
    auto messages = static_cast<EShMessages>(
        EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules |
        (enable_16bit_types ? static_cast<int>(EShMsgHlslEnable16BitTypes) : 0));
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.messages = shader.getInfoLog();
        if (result.messages.empty()) {
            result.messages = "error: the shader does not compile\n";
        }
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        result.messages = std::string(shader.getInfoLog()) + program.getInfoLog();
        return result;
    }
    // glslang only warns about a missing entry point; the platform's compilers refuse it.
    std::string link_log = program.getInfoLog();
    if (link_log.find("Entry point not found") != std::string::npos) {
        result.messages = "error: missing entry point definition '" + entry + "'\n";
        return result;
    }
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);

    BytecodeHeader header = {};
    std::memcpy(header.magic, kMagic, sizeof(kMagic));
    header.kind = static_cast<uint32_t>(kind);
    header.stage = static_cast<uint32_t>(stage);
    header.spirv_word_count = static_cast<uint32_t>(spirv.size());
    result.bytecode.resize(sizeof(header) + spirv.size() * sizeof(uint32_t));
    std::memcpy(result.bytecode.data(), &header, sizeof(header));
    std::memcpy(result.bytecode.data() + sizeof(header), spirv.data(),
                spirv.size() * sizeof(uint32_t));
    result.messages = shader.getInfoLog();
    result.success = true;
    return result;
}

// A shader of every stand-in's compiler, whose check makes what glslang keeps for the process.
constexpr char kFirstShader[] = "[numthreads(1, 1, 1)] void main() {}\n";

// glslang keeps state for the process, made at its first use: the keyword tables, and the
// built-in symbols of each language version, which it makes holding a lock that it releases by
// hand, so that an exception thrown meanwhile leaves the lock held and the tables half made. The
// first check makes all of it, before any shader of the caller's; when that runs out of memory,
// glslang is not trusted again in this process, and every check is refused for want of memory.
bool GlslangIsReady() {
    static const bool ready = [] {
        try {
            glslang::InitializeProcess();
            return Check(kFirstShader, "main", "cs_6_0", false, BytecodeKind::Dxil).success;
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
    }();
    return ready;
}

// What ObserveCheckThreadsForTesting gave.
std::atomic<void (*)(bool)> check_thread_observer{nullptr};

HlslCheckResult OutOfMemory() {
    HlslCheckResult result;
    result.out_of_memory = true;
    try {
        result.messages = kOutOfMemoryMessage;
    } catch (const std::bad_alloc&) {
        // The flag says it.
    }
    return result;
}

}  // namespace

HlslCheckResult CheckHlsl(std::string_view source,
                          std::string_view entry_point,
                          std::string_view profile,
                          bool enable_16bit_types,
                          BytecodeKind kind) {
    if (!GlslangIsReady()) {
        return OutOfMemory();
    }
    const size_t stack =
        std::clamp(kCheckStackPerSourceByte * source.size(), kMinCheckStack, kMaxCheckStack);
    // Everything the check allocates, glslang's too, is freed as the exception unwinds, and glslang
    // sets its state for each shader afresh.
    HlslCheckResult result;
    const auto check = [&] {
        try {
            result = Check(source, entry_point, profile, enable_16bit_types, kind);
        } catch (const std::bad_alloc&) {
            result = OutOfMemory();
        } catch (const std::length_error&) {
            result = OutOfMemory();
        }
    };
    // The task holds one reference, which the function keeps without allocating.
    const bool checked = kest::RunOnStack(stack, [&check] {
        void (*const observer)(bool) = check_thread_observer.load(std::memory_order_acquire);
        if (observer != nullptr) {
            observer(true);
        }
        check();
        if (observer != nullptr) {
            observer(false);
        }
    });
    // Without a thread of its own, the check runs on the caller's stack, as it always did.
    if (!checked) {
        check();
    }
    return result;
}

void ObserveCheckThreadsForTesting(void (*observer)(bool begins)) {
    check_thread_observer.store(observer, std::memory_order_release);
}

namespace {

bool ReadHeader(const void* bytecode, size_t size, BytecodeKind kind, BytecodeHeader* header) {
    if (bytecode == nullptr || size < sizeof(*header)) {
        return false;
    }
    std::memcpy(header, bytecode, sizeof(*header));
    return std::memcmp(header->magic, kMagic, sizeof(kMagic)) == 0 &&
           header->kind == static_cast<uint32_t>(kind) &&
           size == sizeof(*header) + uint64_t{header->spirv_word_count} * sizeof(uint32_t);
}

}  // namespace

bool DisassembleBytecode(const void* bytecode, size_t size, BytecodeKind kind, std::string* text) {
    BytecodeHeader header;
    if (!ReadHeader(bytecode, size, kind, &header)) {
        return false;
    }
    *text = std::string("; stand-in ") + (kind == BytecodeKind::Dxbc ? "DXBC" : "DXIL") +
            ", stage " + std::to_string(header.stage) + ", " +
            std::to_string(header.spirv_word_count) + " SPIR-V words\n";
    return true;
}

bool SpirvOfBytecode(const void* bytecode,
                     size_t size,
                     BytecodeKind kind,
                     std::vector<uint32_t>* spirv) {
    BytecodeHeader header;
    if (!ReadHeader(bytecode, size, kind, &header)) {
        return false;
    }
    spirv->resize(header.spirv_word_count);
    std::memcpy(spirv->data(), static_cast<const uint8_t*>(bytecode) + sizeof(header),
                spirv->size() * sizeof(uint32_t));
    return true;
}

}  // namespace vorn::platform::d3d_standin
