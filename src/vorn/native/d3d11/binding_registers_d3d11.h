// BindingRegisters: the Direct3D 11 register of every binding of a pipeline layout.

#ifndef SRC_VORN_NATIVE_D3D11_BINDING_REGISTERS_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_BINDING_REGISTERS_D3D11_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/pipeline_layout.h"

namespace vorn::native::d3d11 {

/// Constant buffers, shader resource views and samplers count up from 0 across the whole layout;
/// UAVs count down from the device's UAV slot count, so that they stay clear of the colour
/// attachments, which take the output-merger slots from 0 upward.
struct BindingRegisters {
    /// For each group, the register of each binding index.
    std::array<std::vector<uint32_t>, kMaxBindGroups> bindingIndexInfo;
    /// The lowest UAV register in use, the total when there is none.
    uint32_t freeUAVSlotCount = 0;
    uint32_t totalUAVSlotCount = 0;
    BindGroupMask uavBindGroups;
};

/// `groups[g]` lists the bindings of group g in binding-index order; only groups in `mask` count.
BindingRegisters AssignBindingRegisters(
    const std::array<std::vector<BindingInfo>, kMaxBindGroups>& groups,
    BindGroupMask mask,
    uint32_t uav_slot_count);

/// Whether the binding is bound as an unordered-access view.
bool IsUAVBinding(const BindingInfo& info);

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_BINDING_REGISTERS_D3D11_H_
