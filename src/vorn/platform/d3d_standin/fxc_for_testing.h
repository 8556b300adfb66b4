// For tests: shaders compiled by the stand-in's FXC, whose bytecode devices take.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_FXC_FOR_TESTING_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_FXC_FOR_TESTING_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

/// The bytecode of `source`'s "main" for `profile`; empty, with a test failure, when it does not
/// compile.
inline std::vector<uint8_t> CompileWithFxc(const char* source, const char* profile) {
    DynamicLib fxc;
    EXPECT_TRUE(fxc.Open(kFxcLibraryName));
    auto compile = reinterpret_cast<pD3DCompile>(fxc.GetProc("D3DCompile"));
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    EXPECT_EQ(compile(source, std::strlen(source), nullptr, nullptr, nullptr, "main", profile, 0, 0,
                      &code, &errors),
              S_OK);
    if (code == nullptr) {
        return {};
    }
    auto* bytes = static_cast<uint8_t*>(code->GetBufferPointer());
    return std::vector<uint8_t>(bytes, bytes + code->GetBufferSize());
}

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_FXC_FOR_TESTING_H_
