// The stand-in's command queues, allocators and lists: copies on the CPU, draws recorded.

#include <cstring>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {
namespace {

void RecordCall(std::string call) {
    Runtime::Get().GetCallLog().Record(std::move(call));
}

// The copy of `size` bytes if both ranges lie in their resources; a copy out of bounds removes
// the device on the platform, and here only leaves a line in the call log.
void CopyBytes(Resource* destination,
               uint64_t destination_offset,
               Resource* source,
               uint64_t source_offset,
               uint64_t size) {
    if (destination == nullptr || source == nullptr || destination_offset > destination->Size() ||
        size > destination->Size() - destination_offset || source_offset > source->Size() ||
        size > source->Size() - source_offset) {
        RecordCall("invalid copy: out of bounds");
        return;
    }
    std::memmove(destination->Bytes() + destination_offset, source->Bytes() + source_offset, size);
}

}  // namespace

HRESULT CommandAllocator::Reset() {
    RecordCall("ID3D12CommandAllocator::Reset");
    return S_OK;
}

CommandList::CommandList(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type)
    : D3D12DeviceChild(device), type_(type) {}

bool CommandList::Execute() {
    if (!closed_) {
        return false;
    }
    for (const std::function<void()>& command : commands_) {
        command();
    }
    return true;
}

void CommandList::Record(std::function<void()> command) {
    if (!closed_) {
        commands_.push_back(std::move(command));
    }
}

void CommandList::RecordWork(std::string call) {
    std::string state = absl::StrFormat(
        " [pipeline %s, compute root signature %s, graphics root signature %s, %u descriptor "
        "heaps]",
        pipeline_state_ != nullptr ? "set" : "unset",
        compute_root_signature_ != nullptr ? "set" : "unset",
        graphics_root_signature_ != nullptr ? "set" : "unset", descriptor_heap_count_);
    Record([text = std::move(call) + state] { RecordCall(text); });
}

D3D12_COMMAND_LIST_TYPE CommandList::GetType() {
    return type_;
}

HRESULT CommandList::Close() {
    if (closed_) {
        return E_FAIL;
    }
    closed_ = true;
    return S_OK;
}

HRESULT CommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* state) {
    if (!closed_ || allocator == nullptr) {
        return E_FAIL;
    }
    commands_.clear();
    closed_ = false;
    pipeline_state_ = state;
    compute_root_signature_ = nullptr;
    graphics_root_signature_ = nullptr;
    descriptor_heap_count_ = 0;
    return S_OK;
}

void CommandList::DrawInstanced(UINT vertex_count,
                                UINT instance_count,
                                UINT first_vertex,
                                UINT first_instance) {
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::DrawInstanced(%u, %u, %u, %u)",
                               vertex_count, instance_count, first_vertex, first_instance));
}

void CommandList::DrawIndexedInstanced(UINT index_count,
                                       UINT instance_count,
                                       UINT first_index,
                                       INT base_vertex,
                                       UINT first_instance) {
    RecordWork(
        absl::StrFormat("ID3D12GraphicsCommandList::DrawIndexedInstanced(%u, %u, %u, %d, %u)",
                        index_count, instance_count, first_index, base_vertex, first_instance));
}

void CommandList::Dispatch(UINT x, UINT y, UINT z) {
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::Dispatch(%u, %u, %u)", x, y, z));
}

void CommandList::CopyBufferRegion(ID3D12Resource* destination,
                                   UINT64 destination_offset,
                                   ID3D12Resource* source,
                                   UINT64 source_offset,
                                   UINT64 size) {
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        RecordCall(absl::StrFormat("ID3D12GraphicsCommandList::CopyBufferRegion(%u, %u, %u)",
                                   destination_offset, source_offset, size));
        CopyBytes(static_cast<Resource*>(kept_destination.Get()), destination_offset,
                  static_cast<Resource*>(kept_source.Get()), source_offset, size);
    });
}

void CommandList::CopyResource(ID3D12Resource* destination, ID3D12Resource* source) {
    ComPtr<ID3D12Resource> kept_destination(destination);
    ComPtr<ID3D12Resource> kept_source(source);
    Record([=] {
        auto* to = static_cast<Resource*>(kept_destination.Get());
        auto* from = static_cast<Resource*>(kept_source.Get());
        if (to == nullptr || from == nullptr || to->Size() != from->Size()) {
            RecordCall("invalid copy: resources of different sizes");
            return;
        }
        CopyBytes(to, 0, from, 0, from->Size());
    });
}

void CommandList::ResourceBarrier(UINT, const D3D12_RESOURCE_BARRIER*) {}

void CommandList::SetPipelineState(ID3D12PipelineState* state) {
    pipeline_state_ = state;
}

void CommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const*) {
    descriptor_heap_count_ = count;
}

void CommandList::SetComputeRootSignature(ID3D12RootSignature* signature) {
    compute_root_signature_ = signature;
}

void CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
    graphics_root_signature_ = signature;
}

CommandQueue::CommandQueue(ID3D12Device* device, const D3D12_COMMAND_QUEUE_DESC& desc)
    : D3D12DeviceChild(device), desc_(desc) {}

void CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::ExecuteCommandLists(%u)", count));
    for (UINT i = 0; lists != nullptr && i < count; ++i) {
        if (lists[i] == nullptr || !static_cast<CommandList*>(lists[i])->Execute()) {
            RecordCall("invalid execution: a list is not closed");
        }
    }
}

void CommandQueue::SetMarker(UINT, const void*, UINT) {}

void CommandQueue::BeginEvent(UINT, const void*, UINT) {}

void CommandQueue::EndEvent() {}

HRESULT CommandQueue::Signal(ID3D12Fence* fence, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::Signal(%u)", value));
    if (fence == nullptr) {
        return E_INVALIDARG;
    }
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return fence->Signal(value);
}

HRESULT CommandQueue::Wait(ID3D12Fence* fence, UINT64) {
    return fence != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CommandQueue::GetTimestampFrequency(UINT64* frequency) {
    if (frequency == nullptr) {
        return E_INVALIDARG;
    }
    *frequency = 1000000000;
    return S_OK;
}

HRESULT CommandQueue::GetClockCalibration(UINT64* gpu_timestamp, UINT64* cpu_timestamp) {
    if (gpu_timestamp == nullptr || cpu_timestamp == nullptr) {
        return E_INVALIDARG;
    }
    *gpu_timestamp = 0;
    *cpu_timestamp = 0;
    return S_OK;
}

D3D12_COMMAND_QUEUE_DESC CommandQueue::GetDesc() {
    return desc_;
}

}  // namespace vorn::platform::d3d_standin
