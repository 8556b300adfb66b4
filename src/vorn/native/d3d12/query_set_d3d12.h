// QuerySet: a WebGPU query set over one Direct3D 12 query heap.

#ifndef SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_
#define SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_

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

  protected:
    ~QuerySet() override;

  private:
    QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor);

    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    ComPtr<ID3D12QueryHeap> query_heap_;
};

}  // namespace vorn::native::d3d12

#endif  // SRC_VORN_NATIVE_D3D12_QUERY_SET_D3D12_H_
