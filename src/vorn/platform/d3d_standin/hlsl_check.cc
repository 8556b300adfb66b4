// CheckHlsl: the stand-in compilers' check of HLSL text, through glslang's HLSL front end.

#include "vorn/platform/d3d_standin/hlsl_check.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "glslang/Public/ResourceLimits.h"
#include "glslang/Public/ShaderLang.h"
#include "glslang/SPIRV/GlslangToSpv.h"

namespace vorn::platform::d3d_standin {
namespace {

constexpr char kMagic[4] = {'V', 'S', 'B', 'C'};

struct BytecodeHeader {
    char magic[4];
    uint32_t kind;
    uint32_t stage;
    uint32_t spirv_word_count;
};

bool StageOfProfile(std::string_view profile, EShLanguage* stage) {
    struct Prefix {
        const char* text;
        EShLanguage stage;
    };
    static constexpr Prefix kPrefixes[] = {
        {"vs_", EShLangVertex},   {"ps_", EShLangFragment},    {"cs_", EShLangCompute},
        {"gs_", EShLangGeometry}, {"hs_", EShLangTessControl}, {"ds_", EShLangTessEvaluation},
    };
    for (const Prefix& prefix : kPrefixes) {
        if (profile.size() > 3 && profile.substr(0, 3) == prefix.text) {
            *stage = prefix.stage;
            return true;
        }
    }
    return false;
}

}  // namespace

HlslCheckResult CheckHlsl(std::string_view source,
                          std::string_view entry_point,
                          std::string_view profile,
                          bool enable_16bit_types,
                          BytecodeKind kind) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { glslang::InitializeProcess(); });

    HlslCheckResult result;
    EShLanguage stage;
    if (!StageOfProfile(profile, &stage)) {
        result.messages = "error: unknown target profile '" + std::string(profile) + "'\n";
        return result;
    }
    if (entry_point.empty()) {
        result.messages = "error: missing entry point name\n";
        return result;
    }

    if (source.size() > static_cast<size_t>(INT32_MAX)) {
        result.messages = "error: the source is too large\n";
        return result;
    }
    std::string text(source);
    std::string entry(entry_point);
    const char* strings[] = {text.c_str()};
    const int lengths[] = {static_cast<int>(text.size())};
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

bool DisassembleBytecode(const void* bytecode, size_t size, BytecodeKind kind, std::string* text) {
    BytecodeHeader header;
    if (bytecode == nullptr || size < sizeof(header)) {
        return false;
    }
    std::memcpy(&header, bytecode, sizeof(header));
    if (std::memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 ||
        header.kind != static_cast<uint32_t>(kind) ||
        size != sizeof(header) + uint64_t{header.spirv_word_count} * sizeof(uint32_t)) {
        return false;
    }
    *text = std::string("; stand-in ") + (kind == BytecodeKind::Dxbc ? "DXBC" : "DXIL") +
            ", stage " + std::to_string(header.stage) + ", " +
            std::to_string(header.spirv_word_count) + " SPIR-V words\n";
    return true;
}

}  // namespace vorn::platform::d3d_standin
