// The stand-in for FXC (d3dcompiler_47.dll): D3DCompile and D3DDisassemble.

#include <string>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/blob.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {

HRESULT WINAPI D3DCompile(LPCVOID source,
                          SIZE_T source_size,
                          LPCSTR /*source_name*/,
                          const D3D_SHADER_MACRO* /*defines*/,
                          ID3DInclude* /*include*/,
                          LPCSTR entry_point,
                          LPCSTR target,
                          UINT flags1,
                          UINT flags2,
                          ID3DBlob** code,
                          ID3DBlob** error_messages) {
    Runtime& runtime = Runtime::Get();
    std::string entry = entry_point != nullptr ? entry_point : "";
    std::string profile = target != nullptr ? target : "";
    runtime.GetCallLog().Record(
        absl::StrFormat("D3DCompile(%s, %s, 0x%x, 0x%x)", entry, profile, flags1, flags2));
    if (code != nullptr) {
        *code = nullptr;
    }
    if (error_messages != nullptr) {
        *error_messages = nullptr;
    }
    if (code == nullptr || (source == nullptr && source_size != 0)) {
        return E_INVALIDARG;
    }
    std::string_view text(static_cast<const char*>(source), source_size);
    HlslCheckResult result = CheckHlsl(text, entry, profile, false, BytecodeKind::Dxbc);
    bool omit_error_blob = runtime.GetSettings().fxc_omit_error_blob;
    if (!result.success) {
        if (error_messages != nullptr && !omit_error_blob) {
            *error_messages = Blob::FromText(result.messages);
        }
        return E_FAIL;
    }
    if (error_messages != nullptr && !result.messages.empty()) {
        *error_messages = Blob::FromText(result.messages);
    }
    *code = new Blob(std::move(result.bytecode));
    return S_OK;
}

HRESULT WINAPI D3DDisassemble(LPCVOID data,
                              SIZE_T data_size,
                              UINT flags,
                              LPCSTR /*comments*/,
                              ID3DBlob** disassembly) {
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("D3DDisassemble(%u, 0x%x)", data_size, flags));
    if (disassembly == nullptr) {
        return E_INVALIDARG;
    }
    *disassembly = nullptr;
    std::string text;
    if (!DisassembleBytecode(data, data_size, BytecodeKind::Dxbc, &text)) {
        return E_FAIL;
    }
    *disassembly = Blob::FromText(text);
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
