// QuerySet: a WebGPU query set over one Direct3D 12 query heap.

#include "vorn/native/d3d12/query_set_d3d12.h"

#include <algorithm>
#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d12/device_d3d12.h"
#include "vorn/native/d3d12/utils_d3d12.h"

namespace vorn::native::d3d12 {

// Wraps a query heap and remembers, query by query, whether recorded work has ended it. Create
// constructs the set and then makes the heap; RecordEnd writes the command and raises the flag in
// one step, so the two cannot drift apart. Destruction hands the heap to the device, which holds
// it for work still in flight.
D3D12_QUERY_HEAP_TYPE D3D12QueryHeapType(WGPUQueryType type) {
    switch (type) {
        case WGPUQueryType_Occlusion:
            return D3D12_QUERY_HEAP_TYPE_OCCLUSION;
        case WGPUQueryType_PipelineStatistics:
            return D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS;
        case WGPUQueryType_Timestamp:
        // An unlisted type gets a timestamp heap and no error.
        default:
            return D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    }
}

ResultOrError<Ref<QuerySet>> QuerySet::Create(Device* device,
                                              const WGPUQuerySetDescriptor* descriptor) {
    Ref<QuerySet> query_set = AcquireRef(new QuerySet(device, descriptor));
    VORN_TRY(query_set->Initialize());
    return query_set;
}

// Sized by the set's own count and not by the heap's: a set of 0 queries has a heap of 1 but no
// flags, so no index is valid for it.
QuerySet::QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor)
    : QuerySetBase(device, descriptor), ended_by_recorded_work_(GetQueryCount()) {}

QuerySet::~QuerySet() = default;

MaybeError QuerySet::Initialize() {
    D3D12_QUERY_HEAP_DESC desc = {};
    desc.Type = D3D12QueryHeapType(GetQueryType());
    // The platform refuses an empty heap.
    desc.Count = std::max(GetQueryCount(), 1u);
    desc.NodeMask = 0;
    query_heap_.Reset();
    ID3D12Device* device = static_cast<Device*>(GetDevice())->GetD3D12Device();
    VORN_TRY(
        d3d::CheckOutOfMemoryHRESULTImpl(device->CreateQueryHeap(&desc, IID_PPV_ARGS(&query_heap_)),
                                         "ID3D12Device::CreateQueryHeap"));
    SetLabelImpl();
    return {};
}

void QuerySet::RecordEnd(ID3D12GraphicsCommandList* list, D3D12_QUERY_TYPE type, uint32_t index) {
    list->EndQuery(query_heap_.Get(), type, index);
    // Raised at recording time, before the GPU has run anything. `index` is not checked here.
    ended_by_recorded_work_[index] = true;
}

void QuerySet::SetLabelImpl() {
    ApplyDebugName(GetDevice(), query_heap_.Get(), "Vorn_QuerySet", GetLabel());
}

void QuerySet::DestroyImpl() {
    QuerySetBase::DestroyImpl();
    // Null if the heap was never made or has been handed over already, so a repeated call does
    // nothing here.
    if (query_heap_ != nullptr) {
        // Work already recorded may still write the heap.
        static_cast<Device*>(GetDevice())->KeepUntilCompleted(ComPtr<IUnknown>(query_heap_));
        query_heap_.Reset();
    }
}

}  // namespace vorn::native::d3d12
