// BindingRegisters: the Direct3D 11 register of every binding of a pipeline layout.

#include "vorn/native/d3d11/binding_registers_d3d11.h"

namespace vorn::native::d3d11 {

// Hands out Direct3D 11 registers for a pipeline layout in one pass over the groups in the mask,
// in binding-index order. AssignBindingRegisters asks IsUAVBinding first and sends those bindings
// to a counter that runs downward; the rest go to upward counters for constant buffers, shader
// resources and samplers. The counters are declared outside the group loop, so a later group
// continues where an earlier one stopped.
bool IsUAVBinding(const BindingInfo& info) {
    switch (info.bindingType) {
        case BindingInfoType::Buffer:
            return info.buffer.type == WGPUBufferBindingType_Storage ||
                   info.buffer.type == kInternalStorageBufferBinding;
        case BindingInfoType::StorageTexture:
            return info.storageTexture.access == WGPUStorageTextureAccess_WriteOnly ||
                   info.storageTexture.access == WGPUStorageTextureAccess_ReadWrite;
        default:
            return false;
    }
}

BindingRegisters AssignBindingRegisters(
    const std::array<std::vector<BindingInfo>, kMaxBindGroups>& groups,
    BindGroupMask mask,
    uint32_t uav_slot_count) {
    BindingRegisters registers;
    registers.totalUAVSlotCount = uav_slot_count;
    uint32_t constant_buffer = 0;
    uint32_t shader_resource = 0;
    uint32_t sampler = 0;
    // Holds the register after the next one to give: with 8 slots the first UAV gets 7 and the
    // second 6.
    uint32_t uav = uav_slot_count;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask[group]) {
            continue;
        }
        std::vector<uint32_t>& assigned = registers.bindingIndexInfo[group];
        // A binding that matches no register class keeps this 0 and advances no counter, so the
        // list stays indexable by binding index.
        assigned.assign(groups[group].size(), 0);
        for (size_t index = 0; index < groups[group].size(); ++index) {
            const BindingInfo& info = groups[group][index];
            // Must come before the switch, because buffers and storage textures share a
            // bindingType between UAV and other uses.
            if (IsUAVBinding(info)) {
                // A layout never holds more UAVs than the limits give slots.
                if (uav > 0) {
                    --uav;
                }
                assigned[index] = uav;
                registers.uavBindGroups.set(group);
                continue;
            }
            switch (info.bindingType) {
                case BindingInfoType::Buffer:
                    if (info.buffer.type == WGPUBufferBindingType_Uniform) {
                        assigned[index] = constant_buffer++;
                    } else if (info.buffer.type == WGPUBufferBindingType_ReadOnlyStorage) {
                        assigned[index] = shader_resource++;
                    }
                    break;
                case BindingInfoType::Sampler:
                    assigned[index] = sampler++;
                    break;
                case BindingInfoType::Texture:
                case BindingInfoType::ExternalTexture:
                    assigned[index] = shader_resource++;
                    break;
                case BindingInfoType::StorageTexture:
                    if (info.storageTexture.access == WGPUStorageTextureAccess_ReadOnly) {
                        assigned[index] = shader_resource++;
                    }
                    break;
            }
        }
    }
    // Without UAV bindings this still equals uav_slot_count.
    registers.freeUAVSlotCount = uav;
    return registers;
}

}  // namespace vorn::native::d3d11
