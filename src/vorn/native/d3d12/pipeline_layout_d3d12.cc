// PipelineLayout: a pipeline layout's root signature and where each group's tables, root
// descriptors and the system's own constants sit in it.

#include "vorn/native/d3d12/pipeline_layout_d3d12.h"

#include <list>
#include <sstream>
#include <string>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/bind_group_layout_d3d12.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/platform_functions_d3d12.h"
#include "vorn/native/stream/stream.h"
#include "vorn/native/toggles.h"

namespace vorn::native::d3d12 {
namespace {

// Uniform buffers become CBVs and read-only storage becomes SRVs. Every other type falls to the
// default and becomes a UAV, so a newly added buffer type would silently be bound as writable
// storage.
D3D12_ROOT_PARAMETER_TYPE RootDescriptorType(WGPUBufferBindingType type) {
    switch (type) {
        case WGPUBufferBindingType_Uniform:
            return D3D12_ROOT_PARAMETER_TYPE_CBV;
        case WGPUBufferBindingType_ReadOnlyStorage:
            return D3D12_ROOT_PARAMETER_TYPE_SRV;
        default:
            return D3D12_ROOT_PARAMETER_TYPE_UAV;
    }
}

// The test is for equality, not for a set bit: vertex alone or fragment alone narrows the
// visibility, while a mix such as vertex plus fragment needs ALL because one root parameter holds
// a single visibility value. Compute also ends up at ALL, as D3D12 has no separate value for it.
D3D12_SHADER_VISIBILITY VisibilityOf(WGPUShaderStageFlags visibility) {
    if (visibility == WGPUShaderStage_Vertex) {
        return D3D12_SHADER_VISIBILITY_VERTEX;
    }
    if (visibility == WGPUShaderStage_Fragment) {
        return D3D12_SHADER_VISIBILITY_PIXEL;
    }
    return D3D12_SHADER_VISIBILITY_ALL;
}

// Builds a block of root constants at register b0. The register is the same for each caller, so
// the register space is what keeps two blocks apart.
D3D12_ROOT_PARAMETER1 Constants(uint32_t space, uint32_t count) {
    D3D12_ROOT_PARAMETER1 parameter = {};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    parameter.Constants.ShaderRegister = 0;
    parameter.Constants.RegisterSpace = space;
    parameter.Constants.Num32BitValues = count;
    return parameter;
}

// The serialiser's text, if it gave one, a line end, then the call.
std::string SerializeContext(ID3DBlob* error_blob) {
    std::ostringstream context;
    if (error_blob != nullptr && error_blob->GetBufferSize() != 0) {
        // Going through c_str() cuts the text at its first NUL, so a terminator counted in the
        // blob's size does not end up inside the message.
        context << std::string(static_cast<const char*>(error_blob->GetBufferPointer()),
                               error_blob->GetBufferSize())
                       .c_str()
                << "\n";
    }
    context << "D3D12 serialize root signature";
    return context.str();
}

}  // namespace

// Construction is split in two because a constructor cannot return an error. If Initialize fails,
// the error is returned and the local reference lets go of the half-built layout.
ResultOrError<Ref<PipelineLayout>> PipelineLayout::Create(
    Device* device,
    const WGPUPipelineLayoutDescriptor* descriptor) {
    Ref<PipelineLayout> layout = AcquireRef(new PipelineLayout(device, descriptor));
    VORN_TRY(layout->Initialize());
    return layout;
}

PipelineLayout::PipelineLayout(Device* device, const WGPUPipelineLayoutDescriptor* descriptor)
    : PipelineLayoutBase(device, descriptor, Tracking::Tracked) {}

PipelineLayout::~PipelineLayout() = default;

// Collects the root parameters in one vector, whose positions are the root parameter indices saved
// in the members, then serialises them, creates the root signature and adds the result to the
// cache key. The order is, group by group, view table, sampler table and dynamic buffers, followed
// by the system's constants. Changing the push order moves the indices, so each index must be
// saved at the moment its parameter is added.
MaybeError PipelineLayout::Initialize() {
    auto* device = static_cast<Device*>(GetDevice());
    const BindGroupMask& mask = GetBindGroupLayoutsMask();

    // First pass: count the ranges of all used groups, so that the shared array can be allocated
    // at its final size before any pointer into it is taken.
    size_t range_count = 0;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (mask[group]) {
            const auto* layout = static_cast<const BindGroupLayout*>(GetBindGroupLayout(group));
            range_count += layout->GetViewDescriptorRanges().size() +
                           layout->GetSamplerDescriptorRanges().size();
        }
    }
    // Never resized: the parameters point into it.
    std::vector<D3D12_DESCRIPTOR_RANGE1> ranges(range_count);
    size_t next_range = 0;
    std::vector<D3D12_ROOT_PARAMETER1> parameters;

    // Copies one group's ranges into the shared array, adds a table parameter pointing at them and
    // returns its index. The list must not be empty, since the address of the next free element is
    // taken before anything is copied.
    auto append_table = [&](const std::vector<D3D12_DESCRIPTOR_RANGE1>& group_ranges,
                            uint32_t group) {
        D3D12_DESCRIPTOR_RANGE1* first = &ranges[next_range];
        for (const D3D12_DESCRIPTOR_RANGE1& range : group_ranges) {
            ranges[next_range] = range;
            // The group number serves as the register space. It is set on the copy, so the bind
            // group layout's own ranges stay unchanged.
            ranges[next_range].RegisterSpace = group;
            ++next_range;
        }
        D3D12_ROOT_PARAMETER1 parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        parameter.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(group_ranges.size());
        parameter.DescriptorTable.pDescriptorRanges = first;
        parameters.push_back(parameter);
        return static_cast<uint32_t>(parameters.size() - 1);
    };

    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask[group]) {
            continue;
        }
        const auto* layout = static_cast<const BindGroupLayout*>(GetBindGroupLayout(group));
        // A group without view or sampler ranges gets no table, and its index entry is not written
        // here.
        if (!layout->GetViewDescriptorRanges().empty()) {
            resource_table_parameter_indices_[group] =
                append_table(layout->GetViewDescriptorRanges(), group);
        }
        if (!layout->GetSamplerDescriptorRanges().empty()) {
            sampler_table_parameter_indices_[group] =
                append_table(layout->GetSamplerDescriptorRanges(), group);
        }
        // Dynamic buffers are taken to be the first bindings of the layout, at indices 0 to
        // dynamic_count - 1. They get root descriptors of their own instead of a place in a table.
        uint32_t dynamic_count = layout->GetDynamicBufferCount();
        dynamic_root_parameter_indices_[group].assign(dynamic_count, 0);
        for (BindingIndex index = 0; index < dynamic_count; ++index) {
            const BindingInfo& info = layout->GetBindingInfo(index);
            // A buffer that no stage sees takes up no root parameter. Its entry keeps the filler
            // 0, which must not be read as a parameter index.
            if (info.visibility == WGPUShaderStage_None) {
                continue;
            }
            // The size before the push is the index the new parameter will have. If group 0 has
            // both tables and two visible dynamic buffers, the tables are 0 and 1 and the buffers
            // 2 and 3.
            dynamic_root_parameter_indices_[group][index] =
                static_cast<uint32_t>(parameters.size());
            D3D12_ROOT_PARAMETER1 parameter = {};
            parameter.ParameterType = RootDescriptorType(info.buffer.type);
            parameter.ShaderVisibility = VisibilityOf(info.visibility);
            parameter.Descriptor.ShaderRegister = layout->GetShaderRegister(index);
            parameter.Descriptor.RegisterSpace = group;
            parameter.Descriptor.Flags = D3D12_ROOT_DESCRIPTOR_FLAG_NONE;
            parameters.push_back(parameter);
        }
    }

    // Draws and dispatches share this one block, so both members hold the same index. It has three
    // values because the dispatch signature sets three, while the draw signatures set only the
    // first two. It is added to every layout, whatever its groups contain.
    first_index_offset_parameter_ = static_cast<uint32_t>(parameters.size());
    num_workgroups_parameter_ = first_index_offset_parameter_;
    parameters.push_back(Constants(GetFirstIndexOffsetRegisterSpace(), 3));

    // Numbers the dynamic storage buffers across all groups without restarting. With two in group
    // 0 and one in group 1, group 0 starts at 0 and holds slots 0 and 1, group 1 starts at 2 and
    // holds slot 2, and length_count ends at 3.
    uint32_t length_count = 0;
    for (uint32_t group = 0; group < kMaxBindGroups; ++group) {
        if (!mask[group]) {
            continue;
        }
        const BindGroupLayoutInternalBase* layout = GetBindGroupLayout(group);
        StorageBufferLengthInfo& info = storage_buffer_length_info_[group];
        info.firstRegisterOffset = length_count;
        info.bindingAndRegisterOffsets.reserve(
            layout->GetBindingCountInfo().dynamicStorageBufferCount);
        for (BindingIndex index = 0; index < layout->GetDynamicBufferCount(); ++index) {
            if (layout->IsStorageBufferBinding(index)) {
                // Pairs the binding number from the layout with the buffer's slot, not the
                // internal index used by the loop.
                info.bindingAndRegisterOffsets.emplace_back(layout->GetBindingInfo(index).binding,
                                                            length_count++);
            }
        }
    }
    // Without dynamic storage buffers there is no lengths block, and its parameter index is left
    // unwritten.
    if (length_count > 0) {
        storage_buffer_lengths_parameter_ = static_cast<uint32_t>(parameters.size());
        parameters.push_back(Constants(GetStorageBufferLengthsRegisterSpace(), length_count));
    }

    // The description is filled in for version 1.1 in either case; the 1.0 path below translates
    // from the same parameters and reuses the flags. It points into the vector, so no parameter
    // may be added from here on.
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc = {};
    desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    desc.Desc_1_1.NumParameters = static_cast<UINT>(parameters.size());
    desc.Desc_1_1.pParameters = parameters.data();
    desc.Desc_1_1.NumStaticSamplers = 0;
    desc.Desc_1_1.pStaticSamplers = nullptr;
    // Pipelines that read vertex buffers through an input layout need this flag.
    desc.Desc_1_1.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;

    PlatformFunctions* functions = device->GetFunctions();
    ComPtr<ID3DBlob> error_blob;
    root_signature_blob_.Reset();
    HRESULT result;
    if (device->IsToggleEnabled(Toggle::D3D12UseRootSignatureVersion1_1)) {
        result = functions->D3D12SerializeVersionedRootSignature(&desc, &root_signature_blob_,
                                                                 &error_blob);
    } else {
        std::vector<D3D12_ROOT_PARAMETER> parameters_1_0(parameters.size());
        // A list does not move its elements as it grows, so the range pointers stored in earlier
        // parameters stay good until the serialise call.
        std::list<std::vector<D3D12_DESCRIPTOR_RANGE>> ranges_1_0;
        for (size_t index = 0; index < parameters.size(); ++index) {
            const D3D12_ROOT_PARAMETER1& source = parameters[index];
            D3D12_ROOT_PARAMETER& target = parameters_1_0[index];
            target.ParameterType = source.ParameterType;
            target.ShaderVisibility = source.ShaderVisibility;
            switch (source.ParameterType) {
                case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
                    std::vector<D3D12_DESCRIPTOR_RANGE>& copied = ranges_1_0.emplace_back();
                    for (UINT r = 0; r < source.DescriptorTable.NumDescriptorRanges; ++r) {
                        const D3D12_DESCRIPTOR_RANGE1& range =
                            source.DescriptorTable.pDescriptorRanges[r];
                        // Version 1.0 ranges have no flags field, so the 1.1 flags are dropped
                        // here.
                        copied.push_back({range.RangeType, range.NumDescriptors,
                                          range.BaseShaderRegister, range.RegisterSpace,
                                          range.OffsetInDescriptorsFromTableStart});
                    }
                    target.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(copied.size());
                    // The pointer is taken only after the last push_back, which could have
                    // reallocated the vector.
                    target.DescriptorTable.pDescriptorRanges = copied.data();
                    break;
                }
                case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
                    target.Constants = source.Constants;
                    break;
                // Covers the root CBV, SRV and UAV descriptors, which share the Descriptor member
                // of the union.
                default:
                    target.Descriptor.ShaderRegister = source.Descriptor.ShaderRegister;
                    target.Descriptor.RegisterSpace = source.Descriptor.RegisterSpace;
                    break;
            }
        }
        D3D12_ROOT_SIGNATURE_DESC desc_1_0 = {};
        desc_1_0.NumParameters = static_cast<UINT>(parameters_1_0.size());
        desc_1_0.pParameters = parameters_1_0.data();
        desc_1_0.Flags = desc.Desc_1_1.Flags;
        result = functions->D3D12SerializeRootSignature(&desc_1_0, D3D_ROOT_SIGNATURE_VERSION_1,
                                                        &root_signature_blob_, &error_blob);
    }
    if (FAILED(result)) {
        return d3d::CheckHRESULTImpl(result, SerializeContext(error_blob.Get()).c_str());
    }

    root_signature_.Reset();
    VORN_TRY(d3d::CheckHRESULTImpl(
        device->GetD3D12Device()->CreateRootSignature(0, root_signature_blob_->GetBufferPointer(),
                                                      root_signature_blob_->GetBufferSize(),
                                                      IID_PPV_ARGS(&root_signature_)),
        "D3D12 create root signature"));
    // The key is written only once the root signature exists. The size goes in ahead of the bytes
    // to mark where the variable-length blob ends. As the key takes the serialised form, it also
    // reflects the root signature version chosen above.
    CacheKey* key = GetMutableCacheKey();
    stream::StreamIn(key, uint8_t{1}, static_cast<uint64_t>(root_signature_blob_->GetBufferSize()));
    stream::detail::WriteBytes(key, root_signature_blob_->GetBufferPointer(),
                               root_signature_blob_->GetBufferSize());
    return {};
}

// Hands the D3D12 objects to the device, because command lists do not keep the objects they use
// alive and the GPU may still be working with them.
void PipelineLayout::DestroyImpl() {
    PipelineLayoutBase::DestroyImpl();
    auto* device = static_cast<Device*>(GetDevice());
    for (IUnknown* object : {static_cast<IUnknown*>(root_signature_.Get()),
                             static_cast<IUnknown*>(dispatch_indirect_with_num_workgroups_.Get()),
                             static_cast<IUnknown*>(draw_indirect_with_offsets_.Get()),
                             static_cast<IUnknown*>(draw_indexed_indirect_with_offsets_.Get())}) {
        // Command signatures are made on first use, so some may never have been created; the root
        // signature is null if Initialize stopped early.
        if (object != nullptr) {
            device->KeepUntilCompleted(ComPtr<IUnknown>(object));
        }
    }
}

// Creates the command signature on first request and keeps it in the caller's slot. A filled slot
// is returned without looking at the other arguments, so each slot must always be used with the
// same set. The raw pointer returned is borrowed: the slot holds the reference.
ResultOrError<ID3D12CommandSignature*> PipelineLayout::GetCommandSignature(
    ComPtr<ID3D12CommandSignature>* signature,
    uint32_t stride,
    uint32_t parameter,
    uint32_t constant_count,
    D3D12_INDIRECT_ARGUMENT_TYPE type) {
    if (*signature != nullptr) {
        return signature->Get();
    }
    // Each command in the argument buffer starts with the root constants, followed by the draw or
    // dispatch arguments. D3D12 requires the draw or dispatch to come last.
    D3D12_INDIRECT_ARGUMENT_DESC arguments[2] = {};
    arguments[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT;
    arguments[0].Constant.RootParameterIndex = parameter;
    arguments[0].Constant.DestOffsetIn32BitValues = 0;
    arguments[0].Constant.Num32BitValuesToSet = constant_count;
    arguments[1].Type = type;
    D3D12_COMMAND_SIGNATURE_DESC desc = {};
    desc.ByteStride = stride;
    desc.NumArgumentDescs = 2;
    desc.pArgumentDescs = arguments;
    desc.NodeMask = 0;
    ComPtr<ID3D12CommandSignature> created;
    // A signature that changes root constants must be created against the root signature it
    // applies to, so Initialize has to have succeeded first. The result goes into a local, so that
    // a failure leaves the slot empty and a later call tries again.
    VORN_TRY(d3d::CheckHRESULTImpl(
        static_cast<Device*>(GetDevice())
            ->GetD3D12Device()
            ->CreateCommandSignature(&desc, root_signature_.Get(), IID_PPV_ARGS(&created)),
        "D3D12 create command signature"));
    if (created == nullptr) {
        return VORN_INTERNAL_ERROR("D3D12 create command signature gave no signature.");
    }
    *signature = std::move(created);
    return signature->Get();
}

ResultOrError<ID3D12CommandSignature*>
PipelineLayout::GetDispatchIndirectCommandSignatureWithNumWorkgroups() {
    // 24 bytes per command: three constants of 4 bytes, then the three 4-byte group counts of the
    // dispatch.
    return GetCommandSignature(&dispatch_indirect_with_num_workgroups_, 24,
                               num_workgroups_parameter_, 3, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH);
}

ResultOrError<ID3D12CommandSignature*>
PipelineLayout::GetDrawIndirectCommandSignatureWithOffsets() {
    // 24 bytes per command: two constants make 8, and the four draw arguments make 16.
    return GetCommandSignature(&draw_indirect_with_offsets_, 24, first_index_offset_parameter_, 2,
                               D3D12_INDIRECT_ARGUMENT_TYPE_DRAW);
}

ResultOrError<ID3D12CommandSignature*>
PipelineLayout::GetDrawIndexedIndirectCommandSignatureWithOffsets() {
    // 28 bytes per command: the same 8 bytes of constants, then five indexed draw arguments, which
    // make 20.
    return GetCommandSignature(&draw_indexed_indirect_with_offsets_, 28,
                               first_index_offset_parameter_, 2,
                               D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED);
}

}  // namespace vorn::native::d3d12
