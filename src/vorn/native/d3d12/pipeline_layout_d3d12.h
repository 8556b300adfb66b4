// PipelineLayout: a pipeline layout's root signature and where each group's tables, root
// descriptors and the system's own constants sit in it.

#ifndef SRC_VORN_NATIVE_D3D12_PIPELINE_LAYOUT_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_PIPELINE_LAYOUT_D3D12_H_

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/native/pipeline_layout.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

// Keeps a root signature together with the parameter indices that recording needs to bind into it,
// so callers ask by group and binding and need not know how the signature is laid out.
// Construction goes through Create, as the constructor and Initialize are private; after that the
// plain getters just read what was stored. The indirect command signatures belong to the layout
// and not to the device because the platform ties a command signature that sets root constants to
// one particular root signature.
class Device;

/// Where one group's dynamic storage buffer lengths sit among the length constants.
struct StorageBufferLengthInfo {
    uint32_t firstRegisterOffset = 0;
    /// {binding number, register offset}, in binding-index order.
    std::vector<std::pair<uint32_t, uint32_t>> bindingAndRegisterOffsets;
};
using StorageBufferLengthInfos = std::array<StorageBufferLengthInfo, kMaxBindGroups>;

// All bits set, because 0 is a valid parameter index and cannot mean absent. A root signature
// holds at most 64 DWORDs, so no real index comes near this value.
inline constexpr uint32_t kNoParameter = 0xFFFFFFFF;

class PipelineLayout final : public PipelineLayoutBase {
  public:
    static ResultOrError<Ref<PipelineLayout>> Create(
        Device* device,
        const WGPUPipelineLayoutDescriptor* descriptor);

    // A borrowed pointer: the layout keeps the reference, so whoever needs the signature for
    // longer than the layout lives must take one of their own.
    ID3D12RootSignature* GetRootSignature() const { return root_signature_.Get(); }
    ID3DBlob* GetRootSignatureBlob() const { return root_signature_blob_.Get(); }
    uint32_t GetResourceTableParameterIndex(uint32_t group) const {
        return resource_table_parameter_indices_[group];
    }
    uint32_t GetSamplerTableParameterIndex(uint32_t group) const {
        return sampler_table_parameter_indices_[group];
    }
    // Neither lookup is range-checked. The inner vector is sized per group, so `index` must belong
    // to that same group.
    uint32_t GetDynamicRootParameterIndex(uint32_t group, BindingIndex index) const {
        return dynamic_root_parameter_indices_[group][index];
    }
    const StorageBufferLengthInfos& GetStorageBufferLengthInfo() const {
        return storage_buffer_length_info_;
    }
    // The same space and register as the workgroup counts below: register 0 in space 5. The
    // storage buffer lengths sit in space 6 and so cannot collide with either.
    uint32_t GetFirstIndexOffsetRegisterSpace() const { return 5; }
    uint32_t GetFirstIndexOffsetShaderRegister() const { return 0; }
    uint32_t GetFirstIndexOffsetParameterIndex() const { return first_index_offset_parameter_; }
    uint32_t GetNumWorkgroupsRegisterSpace() const { return 5; }
    uint32_t GetNumWorkgroupsShaderRegister() const { return 0; }
    uint32_t GetNumWorkgroupsParameterIndex() const { return num_workgroups_parameter_; }
    uint32_t GetStorageBufferLengthsRegisterSpace() const { return 6; }
    uint32_t GetStorageBufferLengthsShaderRegister() const { return 0; }
    /// `kNoParameter` when the layout has no dynamic storage buffer.
    uint32_t GetStorageBufferLengthsParameterIndex() const {
        return storage_buffer_lengths_parameter_;
    }

    /// Made on first request; an error when the platform refuses it, never a null signature.
    ResultOrError<ID3D12CommandSignature*> GetDispatchIndirectCommandSignatureWithNumWorkgroups();
    ResultOrError<ID3D12CommandSignature*> GetDrawIndirectCommandSignatureWithOffsets();
    ResultOrError<ID3D12CommandSignature*> GetDrawIndexedIndirectCommandSignatureWithOffsets();

  protected:
    ~PipelineLayout() override;

  private:
    PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    // The slot is passed by address so that one routine can serve the three members below. The
    // stride has to cover `constant_count` 32-bit values plus the draw or dispatch arguments.
    ResultOrError<ID3D12CommandSignature*> GetCommandSignature(
        ComPtr<ID3D12CommandSignature>* signature,
        uint32_t stride,
        uint32_t parameter,
        uint32_t constant_count,
        D3D12_INDIRECT_ARGUMENT_TYPE type);

    std::array<uint32_t, kMaxBindGroups> resource_table_parameter_indices_ = {};
    std::array<uint32_t, kMaxBindGroups> sampler_table_parameter_indices_ = {};
    std::array<std::vector<uint32_t>, kMaxBindGroups> dynamic_root_parameter_indices_;
    StorageBufferLengthInfos storage_buffer_length_info_;
    uint32_t first_index_offset_parameter_ = 0;
    uint32_t num_workgroups_parameter_ = 0;
    // Starts as absent, unlike the two indices above, because a layout may do without this
    // parameter.
    uint32_t storage_buffer_lengths_parameter_ = kNoParameter;
    ComPtr<ID3D12RootSignature> root_signature_;
    // The serialized bytes outlive the creation of the signature because pipelines stream them
    // into their cache keys.
    ComPtr<ID3DBlob> root_signature_blob_;
    ComPtr<ID3D12CommandSignature> dispatch_indirect_with_num_workgroups_;
    ComPtr<ID3D12CommandSignature> draw_indirect_with_offsets_;
    ComPtr<ID3D12CommandSignature> draw_indexed_indirect_with_offsets_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_PIPELINE_LAYOUT_D3D12_H_
