// The stand-in's PIX event runtime: markers and event regions on command lists, logged.

#include <string>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

// The line of a call with a colour and a text; a null text is logged as such, never read.
void LogMarkerCall(const char* function, UINT64 color, const char* text) {
    std::string quoted = text != nullptr ? absl::StrFormat("\"%s\"", text) : "null";
    Runtime::Get().GetCallLog().Record(absl::StrFormat(
        "%s(0x%08x, %s)", function, static_cast<unsigned long long>(color), quoted));
}

}  // namespace

HRESULT WINAPI PIXBeginEventOnCommandList(ID3D12GraphicsCommandList* list,
                                          UINT64 color,
                                          const char* text) {
    LogMarkerCall("PIXBeginEventOnCommandList", color, text);
    return list != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT WINAPI PIXEndEventOnCommandList(ID3D12GraphicsCommandList* list) {
    Runtime::Get().GetCallLog().Record("PIXEndEventOnCommandList");
    return list != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT WINAPI PIXSetMarkerOnCommandList(ID3D12GraphicsCommandList* list,
                                         UINT64 color,
                                         const char* text) {
    LogMarkerCall("PIXSetMarkerOnCommandList", color, text);
    return list != nullptr ? S_OK : E_INVALIDARG;
}

}  // namespace vorn::platform::d3d_standin
