// The stand-in's Direct3D 12 command queues: they run the lists they execute in order.

#include <string>
#include <utility>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {

// Runs command lists on the calling thread and writes calls to the call log, so tests can see what
// was submitted. ExecuteCommandLists finishes the lists' work before it returns, which is why
// Signal can pass its value straight to the fence and Wait has nothing to wait for. The
// description and the timestamp settings are fixed here from the device's profile, and the
// runtime's settings, read at each call, decide whether the sharing contract is offered and
// whether Signal reports a removed device.
CommandQueue::CommandQueue(ID3D12Device* device,
                           const D3D12_COMMAND_QUEUE_DESC& desc,
                           const AdapterProfile& profile)
    : D3D12DeviceChild(device),
      desc_(desc),
      timestamp_frequency_(profile.timestamp_frequency),
      timestamp_frequency_result_(profile.timestamp_frequency_result) {}

HRESULT CommandQueue::QueryInterface(REFIID riid, void** object) {
    // A null `object`, or the setting being off, falls through to the base class, which then
    // decides the answer.
    if (object != nullptr && riid == __uuidof(ID3D12SharingContract) &&
        Runtime::Get().GetSettings().sharing_contract) {
        AddRef();
        *object = static_cast<ID3D12SharingContract*>(this);
        return S_OK;
    }
    return D3D12DeviceChild::QueryInterface(riid, object);
}

void CommandQueue::Present(ID3D12Resource* resource, UINT subresource, HWND) {
    RecordCall(absl::StrFormat("ID3D12SharingContract::Present(%s, %u)",
                               resource != nullptr ? "resource" : "null", subresource));
}

void CommandQueue::SharedFenceSignal(ID3D12Fence*, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12SharingContract::SharedFenceSignal(%u)", value));
}

// The resources that the lists used decay as the platform's do when their work has finished,
// which here is the end of the call.
void CommandQueue::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::ExecuteCommandLists(%u)", count));
    // One execution is shared by all the lists of the call, so resources touched by different
    // lists gather in one place and decay once, after the last list.
    CommandList::Execution execution;
    execution.copy_queue = desc_.Type == D3D12_COMMAND_LIST_TYPE_COPY;
    for (UINT i = 0; lists != nullptr && i < count; ++i) {
        // The null test comes first so that Execute is not called through a null pointer. A
        // refused list is reported and the loop goes on with the next one.
        if (lists[i] == nullptr || !static_cast<CommandList*>(lists[i])->Execute(&execution)) {
            static_cast<Device*>(GetDeviceObject())
                ->Report(D3D12_MESSAGE_ID_EXECUTECOMMANDLISTS_OPENCOMMANDLIST,
                         "invalid execution: a list is not closed");
        }
    }
    for (const auto& [resource, kept] : execution.touched) {
        resource->States().Decay();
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
    // The argument check comes first, so a null fence gives E_INVALIDARG even when the device is
    // set as removed.
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return fence->Signal(value);
}

HRESULT CommandQueue::Wait(ID3D12Fence* fence, UINT64 value) {
    RecordCall(absl::StrFormat("ID3D12CommandQueue::Wait(%u)", value));
    return fence != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CommandQueue::GetTimestampFrequency(UINT64* frequency) {
    if (frequency == nullptr) {
        return E_INVALIDARG;
    }
    // A configured failure leaves `*frequency` unwritten; a configured success code of another
    // value still ends as S_OK.
    if (FAILED(timestamp_frequency_result_)) {
        return timestamp_frequency_result_;
    }
    *frequency = timestamp_frequency_;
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
