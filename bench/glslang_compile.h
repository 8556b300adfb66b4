// glslang's road from GLSL to SPIR-V, linked into the benchmarks that compare against it or read
// what it makes.

#ifndef BENCH_GLSLANG_COMPILE_H_
#define BENCH_GLSLANG_COMPILE_H_

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kest::bench {

/// glslang's road from GLSL text to SPIR-V words for a Vulkan 1.1 compute shader; empty on
/// failure.
inline std::vector<uint32_t> GlslangCompile(const std::string& glsl, std::string* error = nullptr) {
    glslang::TShader shader(EShLangCompute);
    const char* source = glsl.c_str();
    shader.setStrings(&source, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, EShLangCompute, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_1);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_3);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    if (!shader.parse(GetDefaultResources(), 450, false, messages)) {
        if (error) {
            *error = shader.getInfoLog();
        }
        return {};
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        if (error) {
            *error = program.getInfoLog();
        }
        return {};
    }
    std::vector<uint32_t> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(EShLangCompute), spirv);
    return spirv;
}

/// glslang's process-wide state, for as long as it lives.
struct GlslangProcess {
    GlslangProcess() { glslang::InitializeProcess(); }
    ~GlslangProcess() { glslang::FinalizeProcess(); }
};

}  // namespace kest::bench

#endif  // BENCH_GLSLANG_COMPILE_H_
