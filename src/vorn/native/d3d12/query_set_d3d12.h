// QuerySet: a WebGPU query set over one Direct3D 12 query heap.

#ifndef SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_

#include <cstdint>
#include <vector>

#include "vorn/native/query_set.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d12 {

class Device;

D3D12_QUERY_HEAP_TYPE D3D12QueryHeapType(WGPUQueryType type);

class QuerySet final : public QuerySetBase {
  public:
    static ResultOrError<Ref<QuerySet>> Create(Device* device,
                                               const WGPUQuerySetDescriptor* descriptor);

    /// Null once the set is destroyed.
    ID3D12QueryHeap* GetQueryHeap() const { return query_heap_.Get(); }

    /// Records the end of query `index` into `list`. Lists run in the order they are recorded,
    /// so from here on the work recorded after it finds the query ended.
    void RecordEnd(ID3D12GraphicsCommandList* list, D3D12_QUERY_TYPE type, uint32_t index);
    /// Whether work recorded before ended query `index`. A query that the frontend counts as
    /// written may be in a command buffer that has not run yet; the platform resolves none that
    /// was never ended.
    bool IsEndedByRecordedWork(uint32_t index) const { return ended_by_recorded_work_[index]; }

  protected:
    ~QuerySet() override;

  private:
    QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    ComPtr<ID3D12QueryHeap> query_heap_;
    std::vector<bool> ended_by_recorded_work_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_
