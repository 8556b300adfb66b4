// The stand-in for FXC (d3dcompiler_47.dll): D3DCompile and D3DDisassemble.

#include <new>
#include <stdexcept>
#include <string>

#include "absl/strings/str_cat.h"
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
    // Both outputs are nulled before anything can fail, so every failing return leaves `*code`
    // null, and the handler at the end can tell from `*error_messages` whether a message blob was
    // already made.
    if (code != nullptr) {
        *code = nullptr;
    }
    if (error_messages != nullptr) {
        *error_messages = nullptr;
    }
    // No exception leaves the library, as none leaves the platform's.
    try {
        Runtime& runtime = Runtime::Get();
        // A `std::string` must not be built from a null pointer, so a missing entry point or
        // target becomes empty text.
        std::string entry = entry_point != nullptr ? entry_point : "";
        std::string profile = target != nullptr ? target : "";
        // Not absl::StrFormat, which can end the process when it runs out of memory.
        runtime.GetCallLog().Record(absl::StrCat("D3DCompile(", entry, ", ", profile, ", 0x",
                                                 absl::Hex(flags1), ", 0x", absl::Hex(flags2),
                                                 ")"));
        // A null source passes when its size is 0 and compiles as empty text. The call is already
        // in the log by now, so refused calls show there too.
        if (code == nullptr || (source == nullptr && source_size != 0)) {
            return E_INVALIDARG;
        }
        std::string_view text(static_cast<const char*>(source), source_size);
        HlslCheckResult result = CheckHlsl(text, entry, profile, false, BytecodeKind::Dxbc);
        bool omit_error_blob = runtime.GetSettings().fxc_omit_error_blob;
        if (!result.success) {
            // The setting withholds only the messages of a failed compile; those of a successful
            // one are still handed out below.
            if (error_messages != nullptr && !omit_error_blob) {
                *error_messages = Blob::FromText(result.messages);
            }
            return result.out_of_memory ? E_OUTOFMEMORY : E_FAIL;
        }
        // These are messages that did not stop the compile. Their blob is made before the code
        // blob, so it can already exist when allocating the code blob throws.
        if (error_messages != nullptr && !result.messages.empty()) {
            *error_messages = Blob::FromText(result.messages);
        }
        *code = new Blob(std::move(result.bytecode));
        return S_OK;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The compile ran out of memory before it had a code blob to hand out.
    if (error_messages != nullptr) {
        // Releases the message blob of a compile that succeeded but got no code blob; overwriting
        // the pointer without this would leak it.
        if (*error_messages != nullptr) {
            (*error_messages)->Release();
            *error_messages = nullptr;
        }
        // Making this blob allocates as well, and an exception thrown inside the outer handlers'
        // aftermath would otherwise leave the function.
        try {
            *error_messages = Blob::FromText(kOutOfMemoryMessage);
        } catch (const std::bad_alloc&) {
            // Without its message, then.
        }
    }
    // `*code` is still null here, as it is assigned only once its blob exists, directly before the
    // successful return.
    return E_OUTOFMEMORY;
}

HRESULT WINAPI D3DDisassemble(LPCVOID data,
                              SIZE_T data_size,
                              UINT flags,
                              LPCSTR /*comments*/,
                              ID3DBlob** disassembly) {
    Runtime::Get().GetCallLog().Record(
        absl::StrFormat("D3DDisassemble(%u, 0x%x)", data_size, flags));
    // Checked before the pointer is written through, but after the call is logged.
    if (disassembly == nullptr) {
        return E_INVALIDARG;
    }
    *disassembly = nullptr;
    std::string text;
    // The text goes to a local first, so bytecode that cannot be disassembled leaves
    // `*disassembly` null.
    if (!DisassembleBytecode(data, data_size, BytecodeKind::Dxbc, &text)) {
        return E_FAIL;
    }
    *disassembly = Blob::FromText(text);
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
