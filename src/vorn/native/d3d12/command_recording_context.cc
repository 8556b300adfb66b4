// CommandRecordingContext: the one open command list of the next submit, and what it keeps alive.

#include "vorn/native/d3d12/command_recording_context.h"

#include <algorithm>
#include <utility>

#include "vorn/native/buffer.h"
#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/command_allocator_manager.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/residency_manager.h"
#include "vorn/native/d3d12/texture_d3d12.h"

namespace vorn::native::d3d12 {

CommandRecordingContext::CommandRecordingContext() = default;

CommandRecordingContext::~CommandRecordingContext() {
    Release();
}

MaybeError CommandRecordingContext::Open(ID3D12Device* device,
                                         CommandAllocatorManager* allocators) {
    VORN_TRY_ASSIGN(ID3D12CommandAllocator * allocator, allocators->ReserveCommandAllocator());
    if (command_list_ != nullptr) {
        MaybeError reset = d3d::CheckHRESULTImpl(command_list_->Reset(allocator, nullptr),
                                                 "D3D12 resetting command list");
        if (reset.IsError()) {
            command_list_.Reset();
            command_list4_.Reset();
            return reset;
        }
    } else {
        VORN_TRY(d3d::CheckHRESULTImpl(
            device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                      IID_PPV_ARGS(&command_list_)),
            "D3D12 creating direct command list"));
        // Without the newer interface render passes are recorded the older way.
        if (FAILED(command_list_.As(&command_list4_))) {
            command_list4_.Reset();
        }
    }
    is_open_ = true;
    return {};
}

MaybeError CommandRecordingContext::ExecuteCommandList(Device* device) {
    if (!is_open_) {
        return {};
    }
    MaybeError closed =
        d3d::CheckHRESULTImpl(command_list_->Close(), "D3D12 closing pending command list");
    if (closed.IsError()) {
        Release();
        return closed;
    }
    MaybeError resident = device->GetResidencyManager()->MakeSubmittedHeapsResident(
        heaps_pending_usage_.data(), heaps_pending_usage_.size());
    if (resident.IsError()) {
        Release();
        return resident;
    }
    heaps_pending_usage_.clear();
    for (const Ref<Texture>& texture : shared_textures_) {
        MaybeError waited = texture->SynchronizeImportedTextureBeforeUse();
        if (waited.IsError()) {
            Release();
            return waited;
        }
    }
    ID3D12CommandList* lists[] = {command_list_.Get()};
    device->GetCommandQueue()->ExecuteCommandLists(1, lists);
    for (const Ref<Texture>& texture : shared_textures_) {
        texture->SynchronizeImportedTextureAfterUse();
    }
    shared_textures_.clear();
    is_open_ = false;
    needs_submit_ = false;
    temp_buffers_.clear();
    return {};
}

void CommandRecordingContext::Release() {
    command_list_.Reset();
    command_list4_.Reset();
    is_open_ = false;
    needs_submit_ = false;
    temp_buffers_.clear();
    heaps_pending_usage_.clear();
    shared_textures_.clear();
}

void CommandRecordingContext::RecordHeapUse(Pageable* heap, ExecutionSerial serial) {
    if (heap->GetLastUsage() < serial) {
        heap->SetLastUsage(serial);
        heaps_pending_usage_.push_back(heap);
    }
}

void CommandRecordingContext::AddToSharedTextureList(Texture* texture) {
    if (std::find(shared_textures_.begin(), shared_textures_.end(), texture) ==
        shared_textures_.end()) {
        shared_textures_.push_back(texture);
    }
}

void CommandRecordingContext::AddToTempBuffers(Ref<BufferBase> buffer) {
    temp_buffers_.push_back(std::move(buffer));
}

}  // namespace vorn::native::d3d12
