// QuerySet: occlusion queries as Direct3D 11 predicates, resolved on the GPU by predicated
// clears.

#ifndef SRC_VORN_NATIVE_D3D11_QUERY_SET_D3D11_H_
#define SRC_VORN_NATIVE_D3D11_QUERY_SET_D3D11_H_

#include <cstdint>
#include <vector>

#include "vorn/native/query_set.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d11 {

class Buffer;
class CommandRecordingContext;
class Device;

class QuerySet final : public QuerySetBase {
  public:
    static ResultOrError<Ref<QuerySetBase>> Create(Device* device,
                                                   const WGPUQuerySetDescriptor* descriptor);

    void BeginQuery(CommandRecordingContext* context, uint32_t query);
    void EndQuery(CommandRecordingContext* context, uint32_t query);
    /// Each 8-byte slot reads 0 when no sample passed and a non-zero value when some did.
    MaybeError Resolve(CommandRecordingContext* context,
                       uint32_t first_query,
                       uint32_t query_count,
                       Buffer* destination,
                       uint64_t destination_offset);

  protected:
    ~QuerySet() override;

  private:
    QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor);
    MaybeError Initialize();
    void DestroyImpl() override;
    void SetLabelImpl() override;

    std::vector<ComPtr<ID3D11Predicate>> predicates_;
};

}  // namespace vorn::native::d3d11

#endif  // SRC_VORN_NATIVE_D3D11_QUERY_SET_D3D11_H_
