// PipelineLayout: a Direct3D 11 pipeline layout: the register of every binding.

#ifndef SRC_VORN_NATIVE_D3D11_PIPELINE_LAYOUT_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_PIPELINE_LAYOUT_D3D11_H_

#include <array>
#include <cstdint>
#include <vector>

#include "vorn/native/d3d11/binding_registers_d3d11.h"
#include "vorn/native/pipeline_layout.h"

namespace vorn::native::d3d11 {

// Declares a pipeline layout that computes its register assignment once, in the constructor, and
// afterwards only hands it out. The getters all read the same stored result, so the slot counts
// and the binding indices agree with each other.
class Device;

class PipelineLayout final : public PipelineLayoutBase {
  public:
    static ResultOrError<Ref<PipelineLayoutBase>> Create(
        Device* device,
        const WGPUPipelineLayoutDescriptor* descriptor);

    // Returns a reference into this layout, outer index being the bind group; it must not be used
    // after the layout is released.
    const std::array<std::vector<uint32_t>, kMaxBindGroups>& GetBindingIndexInfo() const {
        return registers_.bindingIndexInfo;
    }
    BindGroupMask GetUAVBindGroups() const { return registers_.uavBindGroups; }
    uint32_t GetFreeUAVSlotCount() const { return registers_.freeUAVSlotCount; }
    uint32_t GetTotalUAVSlotCount() const { return registers_.totalUAVSlotCount; }

  protected:
    ~PipelineLayout() override;

  private:
    PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor);

    BindingRegisters registers_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_PIPELINE_LAYOUT_D3D11_H_
