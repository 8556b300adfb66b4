// The checks that turn every Direct3D, DXGI and DXC result into the runtime's error.

#include "vorn/native/d3d/d3d_error.h"

#include <string>

#include "absl/strings/str_format.h"

namespace vorn::native::d3d {
namespace {

// Turns a native result code into success or into an error whose kind depends on the code. The
// out-of-memory check handles its two codes itself and hands the rest to the general check, which
// picks out device removal and reports other failures as internal errors with the name from the
// lookup.
constexpr int32_t kDeviceRemoved = static_cast<int32_t>(0x887A0005);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

}  // namespace

// Returns string literals, so the result is never null and needs no freeing.
const char* HRESULTName(int32_t result) {
    // Switching on the unsigned value lets the labels be written as eight hexadecimal digits;
    // those from 0x80000000 up do not fit in int32_t.
    switch (static_cast<uint32_t>(result)) {
        case 0x00000000:
            return "S_OK";
        case 0x00000001:
            return "S_FALSE";
        case 0x80004001:
            return "E_NOTIMPL";
        case 0x80004005:
            return "E_FAIL";
        case 0x800400FE:
            return "E_FAKE_OUTOFMEMORY_ERROR_FOR_TESTING";
        case 0x800400FF:
            return "E_FAKE_ERROR_FOR_TESTING";
        case 0x8007000E:
            return "E_OUTOFMEMORY";
        case 0x80070057:
            return "E_INVALIDARG";
        case 0x887A0001:
            return "DXGI_ERROR_INVALID_CALL";
        case 0x887A0004:
            return "DXGI_ERROR_UNSUPPORTED";
        case 0x887A0005:
            return "DXGI_ERROR_DEVICE_REMOVED";
        case 0x887A0006:
            return "DXGI_ERROR_DEVICE_HUNG";
        case 0x887A0007:
            return "DXGI_ERROR_DEVICE_RESET";
        case 0x887A000A:
            return "DXGI_ERROR_WAS_STILL_DRAWING";
        case 0x887C0001:
            return "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS";
        case 0x887C0002:
            return "D3D11_ERROR_FILE_NOT_FOUND";
        case 0x887C0003:
            return "D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS";
        case 0x887C0004:
            return "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD";
        case 0x887E0001:
            return "D3D12_ERROR_ADAPTER_NOT_FOUND";
        case 0x887E0002:
            return "D3D12_ERROR_DRIVER_VERSION_MISMATCH";
        default:
            return "<Unknown HRESULT>";
    }
}

MaybeError CheckHRESULTImpl(int32_t result, const char* context) {
    // Failure is the top bit, which makes the signed value negative. S_FALSE (1) therefore passes.
    if (result >= 0) {
        return {};
    }
    std::string message =
        absl::StrFormat("%s failed with %s (0x%08X)", context != nullptr ? context : "",
                        HRESULTName(result), static_cast<uint32_t>(result));
    // Only this code means a lost device here; DEVICE_HUNG and DEVICE_RESET fall through to the
    // internal error.
    if (result == kDeviceRemoved) {
        return VORN_DEVICE_LOST_ERROR("%s", message);
    }
    // The message goes in as an argument, so a percent sign in the context is not read as a
    // format.
    return VORN_INTERNAL_ERROR("%s", message);
}

MaybeError CheckOutOfMemoryHRESULTImpl(int32_t result, const char* context) {
    // The injected code takes the same path as the real one, so tests can reach it without
    // exhausting memory.
    if (result == kOutOfMemory || result == kFakeOutOfMemoryErrorForTesting) {
        return VORN_OUT_OF_MEMORY_ERROR("%s", context != nullptr ? context : "");
    }
    return CheckHRESULTImpl(result, context);
}

}  // namespace vorn::native::d3d
