// Debug: the stand-in's Direct3D 12 debug interface, which turns the process's debug layer on.

#include "vorn/platform/d3d_standin/d3d12_debug.h"

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/com_object.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

// Hands out a reference-counted debug object whose setters change state held by the runtime rather
// than by the object, so the settings outlast its release. D3D12GetDebugInterface logs the
// request, applies the configured result and creates the object; each setter then logs its call
// before it updates the debug layer state.
void LogCall(std::string call) {
    Runtime::Get().GetCallLog().Record(std::move(call));
}

const char* DebugInterfaceName(REFIID riid) {
    if (riid == __uuidof(ID3D12Debug)) {
        return "ID3D12Debug";
    }
    if (riid == __uuidof(ID3D12Debug1)) {
        return "ID3D12Debug1";
    }
    if (riid == __uuidof(ID3D12Debug2)) {
        return "ID3D12Debug2";
    }
    if (riid == __uuidof(ID3D12Debug3)) {
        return "ID3D12Debug3";
    }
    // IUnknown ends here too, since the name serves the log and does not decide what is supported.
    return "another interface";
}

}  // namespace

HRESULT Debug::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // The three bases each carry their own IUnknown, so IUnknown must resolve to the same base
    // each time to keep COM identity. ID3D12Debug is reached through ID3D12Debug3, which derives
    // from it.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D12Debug) ||
        riid == __uuidof(ID3D12Debug3)) {
        *object = static_cast<ID3D12Debug3*>(this);
    } else if (riid == __uuidof(ID3D12Debug1)) {
        *object = static_cast<ID3D12Debug1*>(this);
    } else if (riid == __uuidof(ID3D12Debug2)) {
        *object = static_cast<ID3D12Debug2*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG Debug::Release() {
    // The count is kept in a local because the member is gone after `delete this`.
    ULONG remaining = --reference_count_;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

void Debug::EnableDebugLayer() {
    LogCall("ID3D12Debug::EnableDebugLayer");
    Runtime::Get().UpdateDebugLayerState([](DebugLayerState* state) { state->enabled = true; });
}

void Debug::SetEnableGPUBasedValidation(BOOL enable) {
    LogCall(absl::StrFormat("ID3D12Debug3::SetEnableGPUBasedValidation(%d)", enable));
    // BOOL is an int, so a value of 2 is logged as 2 but stored as true.
    Runtime::Get().UpdateDebugLayerState(
        [enable](DebugLayerState* state) { state->gpu_based_validation = enable != FALSE; });
}

void Debug::SetEnableSynchronizedCommandQueueValidation(BOOL enable) {
    LogCall(
        absl::StrFormat("ID3D12Debug3::SetEnableSynchronizedCommandQueueValidation(%d)", enable));
    Runtime::Get().UpdateDebugLayerState([enable](DebugLayerState* state) {
        state->synchronized_command_queue_validation = enable != FALSE;
    });
}

void Debug::SetGPUBasedValidationFlags(D3D12_GPU_BASED_VALIDATION_FLAGS flags) {
    LogCall(absl::StrFormat("ID3D12Debug3::SetGPUBasedValidationFlags(0x%x)",
                            static_cast<unsigned>(flags)));
    Runtime::Get().UpdateDebugLayerState([flags](DebugLayerState* state) {
        state->gpu_based_validation_flags = static_cast<uint32_t>(flags);
    });
}

HRESULT WINAPI D3D12GetDebugInterface(REFIID riid, void** debug) {
    LogCall(absl::StrFormat("D3D12GetDebugInterface(%s)", DebugInterfaceName(riid)));
    if (debug == nullptr) {
        return E_POINTER;
    }
    *debug = nullptr;
    // The test is for nonzero, not for failure: a configured S_FALSE (1) also returns here, with
    // `*debug` already null.
    if (int32_t result = Runtime::Get().GetSettings().get_debug_interface_result; result != 0) {
        return result;
    }
    return HandOut(static_cast<ID3D12Debug3*>(new Debug()), riid, debug);
}

}  // namespace vorn::platform::d3d_standin
