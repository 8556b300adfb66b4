// QuerySet: occlusion queries as Direct3D 11 predicates, resolved on the GPU by predicated
// clears.

#include "vorn/native/d3d11/query_set_d3d11.h"

#include <utility>

#include "vorn/native/d3d/d3d_error.h"
#include "vorn/native/d3d11/buffer_d3d11.h"
#include "vorn/native/d3d11/command_recording_context_d3d11.h"
#include "vorn/native/d3d11/device_d3d11.h"
#include "vorn/native/d3d11/utils_d3d11.h"

namespace vorn::native::d3d11 {

// Keeps one occlusion predicate per query and writes results to a buffer without reading them back
// on the CPU. Commands bracket draws with BeginQuery and EndQuery, and Resolve then lets each
// predicate decide whether its 8-byte slot is overwritten. The predicate only tells whether
// samples passed, so a result is zero or nonzero, not a sample count.
ResultOrError<Ref<QuerySetBase>> QuerySet::Create(Device* device,
                                                  const WGPUQuerySetDescriptor* descriptor) {
    Ref<QuerySet> query_set = AcquireRef(new QuerySet(device, descriptor));
    VORN_TRY(query_set->Initialize());
    return Ref<QuerySetBase>(std::move(query_set));
}

QuerySet::QuerySet(Device* device, const WGPUQuerySetDescriptor* descriptor)
    : QuerySetBase(device, descriptor) {}

QuerySet::~QuerySet() = default;

MaybeError QuerySet::Initialize() {
    ID3D11Device* d3d11_device = static_cast<Device*>(GetDevice())->GetD3D11Device();
    D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION_PREDICATE, 0};
    for (uint32_t query = 0; query < GetQueryCount(); ++query) {
        ComPtr<ID3D11Predicate> predicate;
        VORN_TRY(d3d::CheckHRESULTImpl(d3d11_device->CreatePredicate(&desc, &predicate),
                                       "ID3D11Device::CreateQuery"));
        predicates_.push_back(std::move(predicate));
    }
    // Comes after the loop because it names the predicates already in the vector; earlier it would
    // find none.
    SetLabelImpl();
    return {};
}

void QuerySet::SetLabelImpl() {
    for (const ComPtr<ID3D11Predicate>& predicate : predicates_) {
        SetDebugName(GetDevice(), predicate.Get(), "Vorn_QuerySet", GetLabel());
    }
}

// Leaves the vector empty, so BeginQuery, EndQuery and Resolve, which index it unchecked, must not
// run afterwards.
void QuerySet::DestroyImpl() {
    QuerySetBase::DestroyImpl();
    predicates_.clear();
}

void QuerySet::BeginQuery(CommandRecordingContext* context, uint32_t query) {
    context->GetD3D11DeviceContext()->Begin(predicates_[query].Get());
}

void QuerySet::EndQuery(CommandRecordingContext* context, uint32_t query) {
    context->GetD3D11DeviceContext()->End(predicates_[query].Get());
}

MaybeError QuerySet::Resolve(CommandRecordingContext* context,
                             uint32_t first_query,
                             uint32_t query_count,
                             Buffer* destination,
                             uint64_t destination_offset) {
    // Zeroes the whole range before any predicate is set. Slots of unavailable queries, or of
    // queries where no sample passed, keep this zero.
    VORN_TRY(destination->Clear(context, 0, destination_offset, uint64_t{query_count} * 8));
    ID3D11DeviceContext4* d3d11_context = context->GetD3D11DeviceContext();
    const std::vector<bool>& availability = GetQueryAvailability();
    for (uint32_t i = 0; i < query_count; ++i) {
        const uint32_t query = first_query + i;
        if (!availability[query]) {
            continue;
        }
        // The clear below runs only when the predicate passed, that is when samples passed.
        d3d11_context->SetPredication(predicates_[query].Get(), FALSE);
        // Slots count from the first resolved query, not from the start of the set: with
        // first_query 2 and destination_offset 256, query 3 has i = 1 and lands at 264.
        MaybeError cleared =
            destination->Clear(context, 1, destination_offset + uint64_t{i} * 8, 8);
        // Predication is lifted before the error is checked; returning with it still set would let
        // this query suppress later, unrelated commands on the context.
        d3d11_context->SetPredication(nullptr, FALSE);
        VORN_TRY(std::move(cleared));
    }
    return {};
}

}  // namespace vorn::native::d3d11
