// Helpers the Direct3D 12 objects share: debug names of native objects and comparison functions.

#include "vorn/native/d3d12/utils_d3d12.h"

#include "vorn/common/assert.h"
#include "vorn/native/device.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {

// Gives native objects readable names for debugging tools and translates WebGPU compare functions
// to Direct3D 12 ones. The two helpers are independent and keep no state; this identifier is the
// key under which ApplyDebugName stores a name as private data on the object.
const GUID kDebugObjectNameGuid = {0x429b8c22,
                                   0x9188,
                                   0x4b0c,
                                   {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};

void ApplyDebugName(DeviceBase* device,
                    ID3D12Object* object,
                    const char* prefix,
                    const std::string& label) {
    if (object == nullptr) {
        return;
    }
    std::string name = prefix;
    // An empty label ends the test before the device is asked. With the toggle on, "Buffer" and
    // "vertices" give "Buffer_vertices"; otherwise the name is the prefix alone.
    if (!label.empty() && device->IsToggleEnabled(Toggle::UseUserDefinedLabelsInBackend)) {
        name += "_" + label;
    }
    // The size is in bytes and leaves out the terminating zero: 15 for that name.
    object->SetPrivateData(kDebugObjectNameGuid, static_cast<UINT>(name.size()), name.data());
}

D3D12_COMPARISON_FUNC CompareFunctionToD3D12(WGPUCompareFunction function) {
    switch (function) {
        case WGPUCompareFunction_Never:
            return D3D12_COMPARISON_FUNC_NEVER;
        case WGPUCompareFunction_Less:
            return D3D12_COMPARISON_FUNC_LESS;
        case WGPUCompareFunction_LessEqual:
            return D3D12_COMPARISON_FUNC_LESS_EQUAL;
        case WGPUCompareFunction_Greater:
            return D3D12_COMPARISON_FUNC_GREATER;
        case WGPUCompareFunction_GreaterEqual:
            return D3D12_COMPARISON_FUNC_GREATER_EQUAL;
        case WGPUCompareFunction_Equal:
            return D3D12_COMPARISON_FUNC_EQUAL;
        case WGPUCompareFunction_NotEqual:
            return D3D12_COMPARISON_FUNC_NOT_EQUAL;
        case WGPUCompareFunction_Always:
            return D3D12_COMPARISON_FUNC_ALWAYS;
        default:
            // The undefined value, or one outside the enumeration, ends up here.
            VORN_UNREACHABLE();
            return D3D12_COMPARISON_FUNC_NEVER;
    }
}

}  // namespace vorn::native::d3d12
