// Helpers the Direct3D 12 objects share: debug names of native objects and comparison functions.

#ifndef SRC_VORN_NATIVE_D3D12_UTILS_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_UTILS_D3D12_H_

#include <string>

#include "vorn/platform/d3d_headers/d3d_headers.h"
#include "webgpu/webgpu.h"

namespace vorn::native {
class DeviceBase;
}  // namespace vorn::native

namespace vorn::native::d3d12 {

/// The debug object name (WKPDID_D3DDebugObjectName) of native objects.
extern const GUID kDebugObjectNameGuid;

/// Names `object` (null is left alone) with the prefix, followed by "_" and the label when the
/// label is not empty and the device forwards labels ("use_user_defined_labels_in_backend").
void ApplyDebugName(DeviceBase* device,
                    ID3D12Object* object,
                    const char* prefix,
                    const std::string& label);

/// For every compare function but undefined.
D3D12_COMPARISON_FUNC CompareFunctionToD3D12(WGPUCompareFunction function);

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_UTILS_D3D12_H_
