// The stand-in's Direct3D 11 immediate context: the bound state, and the copies, clears and
// maps it runs on the host as the calls come.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_CONTEXT_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_CONTEXT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/platform/d3d_standin/d3d11_objects.h"

namespace vorn::platform::d3d_standin {

/// The device's immediate context. It is part of the device: it shares the device's reference
/// count, and its bound state names objects by their numbers, so it keeps none of them alive.
class D3D11ImmediateContext final : public ID3D11DeviceContext4 {
  public:
    // The device must already know whether it checks when it builds its context, because
    // `checking_` is const and takes that answer once, here. The pointer is kept as it is, with no
    // reference taken, since the context lives inside the device's lifetime.
    explicit D3D11ImmediateContext(D3D11Device* device);

    // COM asks that a query for IUnknown give the same pointer whichever interface it starts from,
    // so an interface added here has to keep to the identity the others already answer with.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    // The count is the device's, so a caller that holds nothing but the context still keeps the
    // whole device alive.
    ULONG STDMETHODCALLTYPE AddRef() override;
    // This may drop the last reference to the device, and the context goes with it, so no member
    // can be touched once the count has reached zero.
    ULONG STDMETHODCALLTYPE Release() override;
    // ID3D11DeviceChild
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
    // The data lives in this object's own `private_data_`, so what is stored here lasts as long as
    // the context and is found again by its GUID.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override {
        return private_data_.Get(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override {
        return private_data_.Set(guid, size, data);
    }
    // Refuses without storing anything: no reference is taken on the interface, so the caller's
    // own count on it stays as it was.
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    // ID3D11DeviceContext
    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    // Shader resources go through the hazard tracking, where an output that is already bound wins.
    // A caller that has just rendered to a texture must therefore unbind it as a target before
    // binding it here, or the slot stays empty and a finding is made.
    void STDMETHODCALLTYPE
    PSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    // The shader decides which slots the pixel stage reads, so setting it changes what
    // `CheckSlots` asks for even when no binding has moved.
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    // Samplers have no part in the read and write hazards, since they name no resource. They
    // matter to the slot check alone, where an empty slot means default sampling.
    void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    // Changing the vertex shader also changes the signature that the input layout is held against,
    // so the cached `input_layout_matches_` has to be worked out anew along with the name and the
    // slots.
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    // The work of a draw is split in two: `CheckDraw` says whether it can run with the bound
    // state, and `RecordWork` logs it, feeds the running occlusion queries and moves the clock. A
    // draw that fails the first must not reach the second, or queries would count samples of work
    // that did not run.
    void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount,
                                       UINT StartIndexLocation,
                                       INT BaseVertexLocation) override;
    // Needs no index buffer, so `index_buffer_` has no bearing on whether this draw can run.
    void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override;
    // Copies and clears run as they are called, so there is no queued work on the resource for a
    // map to wait for. In Direct3D the pointer handed out holds until the matching `Unmap`, and
    // rows are stepped by the returned row pitch, which may be larger than the width of a row.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource,
                                  UINT Subresource,
                                  D3D11_MAP MapType,
                                  UINT MapFlags,
                                  D3D11_MAPPED_SUBRESOURCE* pMappedResource) override;
    // Pairs with a `Map` of the same resource and the same subresource; two subresources of one
    // texture can be mapped at the same time and are released one by one.
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override;
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    // A null layout is a valid state in Direct3D, for shaders that make their vertices from the
    // vertex index. It leaves no input slots to be filled and counts as a match with the vertex
    // shader.
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override;
    // Touches the slots from `StartSlot` on and leaves the others alone: a start of 2 with 3
    // buffers covers slots 2, 3 and 4. The three arrays run in parallel, so entry 0 of each
    // belongs to slot 2 in that example. A null buffer empties its slot.
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot,
                                              UINT NumBuffers,
                                              ID3D11Buffer* const* ppVertexBuffers,
                                              const UINT* pStrides,
                                              const UINT* pOffsets) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* pIndexBuffer,
                                            DXGI_FORMAT Format,
                                            UINT Offset) override;
    // `BaseVertexLocation` is signed and is added to each index after it is read: index 10 with a
    // base of -4 fetches vertex 6.
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT IndexCountPerInstance,
                                                UINT InstanceCount,
                                                UINT StartIndexLocation,
                                                INT BaseVertexLocation,
                                                UINT StartInstanceLocation) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT VertexCountPerInstance,
                                         UINT InstanceCount,
                                         UINT StartVertexLocation,
                                         UINT StartInstanceLocation) override;
    // `Stage` has no member for the geometry stage, so what is set on it is logged by name and
    // takes no part in the hazard tracking or the slot checks.
    void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::GSSetConstantBuffers");
    }
    void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader* pShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {
        LogCall("ID3D11DeviceContext::GSSetShader");
    }
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override;
    // The vertex stage has its own slots, apart from those of the pixel stage: slot 0 here and
    // slot 0 there are two entries in `shader_resources_`, and both must go when their resource
    // becomes an output.
    void STDMETHODCALLTYPE
    VSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    void STDMETHODCALLTYPE VSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    // An occlusion query counts from here to its `End`, so it has to be among
    // `running_occlusion_queries_` while draws are recorded. Timestamp queries have no beginning
    // in Direct3D; they are marked by `End` alone.
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* pAsync) override;
    // The counterpart of `Begin` for queries that span work. For a timestamp this is the moment
    // that counts, and `clock_` gives it a time that depends on the work recorded before it.
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* pAsync) override;
    // In Direct3D a result that is not ready comes back as S_FALSE, which passes SUCCEEDED, so
    // callers that poll compare with S_OK. `pData` may be null when the caller wants the status
    // and not the value.
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* pAsync,
                                      void* pData,
                                      UINT DataSize,
                                      UINT GetDataFlags) override;
    // Direct3D skips work when the predicate's result equals `PredicateValue`. For example, an
    // occlusion predicate that saw no samples has the result FALSE, so setting it with FALSE drops
    // the draws of a hidden object. A null predicate ends predication.
    void STDMETHODCALLTYPE SetPredication(ID3D11Predicate* pPredicate,
                                          BOOL PredicateValue) override;
    void STDMETHODCALLTYPE
    GSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::GSSetShaderResources");
    }
    void STDMETHODCALLTYPE GSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {
        LogCall("ID3D11DeviceContext::GSSetSamplers");
    }
    // The hazard rule runs the other way here than for shader resources: binding an output
    // succeeds and pushes out the conflicting inputs. The call replaces the whole set in Direct3D,
    // so with `NumViews` 1 the targets that were in slots 1 and up are unbound too, as is the
    // depth-stencil view when null is passed.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews,
                                              ID3D11RenderTargetView* const* ppRenderTargetViews,
                                              ID3D11DepthStencilView* pDepthStencilView) override;
    // Either count can be Direct3D's keep value, 0xFFFFFFFF, which asks for that set to be left as
    // it is. It has to be tested for before the count is used as a loop bound. Render targets and
    // unordered access views share one range of slots, so with 2 targets the views start at slot 2
    // or later.
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT NumRTVs,
        ID3D11RenderTargetView* const* ppRenderTargetViews,
        ID3D11DepthStencilView* pDepthStencilView,
        UINT UAVStartSlot,
        UINT NumUAVs,
        ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
        const UINT* pUAVInitialCounts) override;
    // Direct3D allows a null `BlendFactor`, meaning 1 in each of the four channels, so it cannot
    // be read without a test.
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState,
                                           const FLOAT BlendFactor[4],
                                           UINT SampleMask) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                  UINT StencilRef) override;
    // No stream output targets are kept, which is why they appear neither in `Output` nor in the
    // state that recorded work names.
    void STDMETHODCALLTYPE SOSetTargets(UINT NumBuffers,
                                        ID3D11Buffer* const* ppSOTargets,
                                        const UINT* pOffsets) override {
        LogCall("ID3D11DeviceContext::SOSetTargets");
    }
    // Takes its vertex count from a buffer that stream output filled, and `SOSetTargets` keeps
    // none. The body calls neither `CheckDraw` nor `RecordWork`, so the clock and the running
    // queries do not move.
    void STDMETHODCALLTYPE DrawAuto() override { LogCall("ID3D11DeviceContext::DrawAuto"); }
    // The arguments are five 32-bit values in the buffer, 20 bytes in all, so an offset of 16
    // needs bytes 16 to 35 to exist. The offset must be a multiple of 4.
    void STDMETHODCALLTYPE DrawIndexedInstancedIndirect(ID3D11Buffer* pBufferForArgs,
                                                        UINT AlignedByteOffsetForArgs) override;
    // Reads four 32-bit values, 16 bytes, which is one fewer than the indexed form because there
    // is no base vertex.
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer* pBufferForArgs,
                                                 UINT AlignedByteOffsetForArgs) override;
    // Runs on the compute state alone: the compute shader, its slots and
    // `compute_unordered_access_views_`. This is what the `compute` argument of `RecordWork`
    // selects. The input layout and render targets have no say in whether a dispatch can run.
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX,
                                    UINT ThreadGroupCountY,
                                    UINT ThreadGroupCountZ) override;
    // Reads three 32-bit group counts, 12 bytes, from the buffer at the given offset.
    void STDMETHODCALLTYPE DispatchIndirect(ID3D11Buffer* pBufferForArgs,
                                            UINT AlignedByteOffsetForArgs) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override;
    // Replaces the whole set in Direct3D: viewports beyond `NumViewports` that were set before no
    // longer hold.
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports,
                                          const D3D11_VIEWPORT* pViewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) override;
    // Without `pSrcBox` the whole source subresource is copied. The box is half open, so left 4
    // and right 8 copy the 4 texels 4 to 7, and its size alone fixes the size of the written area,
    // since the destination gives just a corner. A subresource index is mip + slice * mip count:
    // mip 1 of slice 2 in a texture with 4 mips is 1 + 2 * 4 = 9.
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* pDstResource,
                                                 UINT DstSubresource,
                                                 UINT DstX,
                                                 UINT DstY,
                                                 UINT DstZ,
                                                 ID3D11Resource* pSrcResource,
                                                 UINT SrcSubresource,
                                                 const D3D11_BOX* pSrcBox) override;
    // Takes no box and no subresource, so the two resources must agree in type and dimensions and
    // differ from each other; that is Direct3D's condition for the call.
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource,
                                        ID3D11Resource* pSrcResource) override;
    // The source is read during the call, so the caller may free or reuse `pSrcData` as soon as it
    // returns. Pitches are in bytes: tightly packed rows of 64 texels at 4 bytes each have a row
    // pitch of 256. For block-compressed formats a row is a row of blocks, not of texels.
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* pDstResource,
                                             UINT DstSubresource,
                                             const D3D11_BOX* pDstBox,
                                             const void* pSrcData,
                                             UINT SrcRowPitch,
                                             UINT SrcDepthPitch) override;
    // Logs its name and writes nothing to `pDstBuffer`; the counters of append and consume views
    // are not followed through this call.
    void STDMETHODCALLTYPE CopyStructureCount(ID3D11Buffer* pDstBuffer,
                                              UINT DstAlignedByteOffset,
                                              ID3D11UnorderedAccessView* pSrcView) override {
        LogCall("ID3D11DeviceContext::CopyStructureCount");
    }
    // The colour arrives as four floats whatever the format of the view is, so it must be turned
    // into one texel's bytes before `FillView` can repeat it. A format for which that cannot be
    // done is a case for `CannotClear`.
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                 const FLOAT ColorRGBA[4]) override;
    // The integer form puts the low bits of each value into the channel without converting: 0x1FF
    // in an 8-bit channel becomes 0xFF. That makes it different from the float form even for
    // equal-looking values.
    void STDMETHODCALLTYPE
    ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                 const UINT Values[4]) override;
    // The float form converts to the view's format, so 1.0 in an 8-bit normalized channel becomes
    // 255.
    void STDMETHODCALLTYPE
    ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* pUnorderedAccessView,
                                  const FLOAT Values[4]) override;
    // `ClearFlags` may name depth, stencil or both. In a packed format such as D24S8 the two share
    // a 4-byte texel, and clearing one must leave the other as it was; a byte mask expresses that,
    // with 3 bytes for depth and 1 for stencil.
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                                 UINT ClearFlags,
                                                 FLOAT Depth,
                                                 UINT8 Stencil) override;
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override;
    // The value is logged by name and not kept, which is why the getter below has a fixed answer.
    void STDMETHODCALLTYPE SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD) override {
        LogCall("ID3D11DeviceContext::SetResourceMinLOD");
    }
    FLOAT STDMETHODCALLTYPE GetResourceMinLOD(ID3D11Resource* pResource) override {
        LogCall("ID3D11DeviceContext::GetResourceMinLOD");
        // Zero is the minimum of a resource on which no limit has been set, and it is returned
        // whatever was passed to `SetResourceMinLOD`.
        return {};
    }
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* pDstResource,
                                              UINT DstSubresource,
                                              ID3D11Resource* pSrcResource,
                                              UINT SrcSubresource,
                                              DXGI_FORMAT Format) override;
    // Nothing is replayed, so bound state is the same before and after the call whatever
    // `RestoreContextState` says. It goes with `FinishCommandList`, which hands out no list.
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList* pCommandList,
                                              BOOL RestoreContextState) override {
        LogCall("ID3D11DeviceContext::ExecuteCommandList");
    }
    // The hull stage, like the geometry and domain stages, is outside `Stage`. A resource set here
    // is not recorded as read, so binding it later as an output finds no conflict with this slot.
    void STDMETHODCALLTYPE
    HSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::HSSetShaderResources");
    }
    void STDMETHODCALLTYPE HSSetShader(ID3D11HullShader* pHullShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {
        LogCall("ID3D11DeviceContext::HSSetShader");
    }
    void STDMETHODCALLTYPE HSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {
        LogCall("ID3D11DeviceContext::HSSetSamplers");
    }
    void STDMETHODCALLTYPE HSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::HSSetConstantBuffers");
    }
    // The same holds for the domain stage: names are logged, no slots are tracked.
    void STDMETHODCALLTYPE
    DSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::DSSetShaderResources");
    }
    void STDMETHODCALLTYPE DSSetShader(ID3D11DomainShader* pDomainShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {
        LogCall("ID3D11DeviceContext::DSSetShader");
    }
    void STDMETHODCALLTYPE DSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {
        LogCall("ID3D11DeviceContext::DSSetSamplers");
    }
    void STDMETHODCALLTYPE DSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::DSSetConstantBuffers");
    }
    // Goes by the same hazard rule as the other stages, under `kComputeStage`, so a resource that
    // is still bound as an output has to be unbound before a dispatch can read it.
    void STDMETHODCALLTYPE
    CSSetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override;
    // These are tracked as `kComputeUavOutput`, apart from the views bound with the render
    // targets, since Direct3D keeps separate slots for graphics and compute. An initial count of
    // -1 keeps the counter of an append or consume view.
    void STDMETHODCALLTYPE
    CSSetUnorderedAccessViews(UINT StartSlot,
                              UINT NumUAVs,
                              ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
                              const UINT* pUAVInitialCounts) override;
    void STDMETHODCALLTYPE CSSetShader(ID3D11ComputeShader* pComputeShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override;
    void STDMETHODCALLTYPE CSSetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override;
    void STDMETHODCALLTYPE CSSetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override;
    // This and the other getters that just log leave their out parameters as the caller passed
    // them. Bound state is kept as names and numbers, not as object pointers, so there is nothing
    // at hand from which to return a referenced interface.
    void STDMETHODCALLTYPE VSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::VSGetConstantBuffers");
    }
    void STDMETHODCALLTYPE
    PSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::PSGetShaderResources");
    }
    void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader** ppPixelShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::PSGetShader");
    }
    void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::PSGetSamplers");
    }
    void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader** ppVertexShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::VSGetShader");
    }
    void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::PSGetConstantBuffers");
    }
    // `input_layout_` is a name for the log and cannot be turned back into the layout object.
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** ppInputLayout) override {
        LogCall("ID3D11DeviceContext::IAGetInputLayout");
    }
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot,
                                              UINT NumBuffers,
                                              ID3D11Buffer** ppVertexBuffers,
                                              UINT* pStrides,
                                              UINT* pOffsets) override {
        LogCall("ID3D11DeviceContext::IAGetVertexBuffers");
    }
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer,
                                            DXGI_FORMAT* Format,
                                            UINT* Offset) override {
        LogCall("ID3D11DeviceContext::IAGetIndexBuffer");
    }
    void STDMETHODCALLTYPE GSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::GSGetConstantBuffers");
    }
    void STDMETHODCALLTYPE GSGetShader(ID3D11GeometryShader** ppGeometryShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::GSGetShader");
    }
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology) override {
        LogCall("ID3D11DeviceContext::IAGetPrimitiveTopology");
    }
    void STDMETHODCALLTYPE
    VSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::VSGetShaderResources");
    }
    void STDMETHODCALLTYPE VSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::VSGetSamplers");
    }
    void STDMETHODCALLTYPE GetPredication(ID3D11Predicate** ppPredicate,
                                          BOOL* pPredicateValue) override;
    void STDMETHODCALLTYPE
    GSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::GSGetShaderResources");
    }
    void STDMETHODCALLTYPE GSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::GSGetSamplers");
    }
    void STDMETHODCALLTYPE
    OMGetRenderTargets(UINT NumViews,
                       ID3D11RenderTargetView** ppRenderTargetViews,
                       ID3D11DepthStencilView** ppDepthStencilView) override {
        LogCall("ID3D11DeviceContext::OMGetRenderTargets");
    }
    // As with the plain getter for render targets, `outputs_` knows resources by number and the
    // views themselves are not held.
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(
        UINT NumRTVs,
        ID3D11RenderTargetView** ppRenderTargetViews,
        ID3D11DepthStencilView** ppDepthStencilView,
        UINT UAVStartSlot,
        UINT NumUAVs,
        ID3D11UnorderedAccessView** ppUnorderedAccessViews) override {
        LogCall("ID3D11DeviceContext::OMGetRenderTargetsAndUnorderedAccessViews");
    }
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** ppBlendState,
                                           FLOAT BlendFactor[4],
                                           UINT* pSampleMask) override {
        LogCall("ID3D11DeviceContext::OMGetBlendState");
    }
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState,
                                                  UINT* pStencilRef) override {
        LogCall("ID3D11DeviceContext::OMGetDepthStencilState");
    }
    void STDMETHODCALLTYPE SOGetTargets(UINT NumBuffers, ID3D11Buffer** ppSOTargets) override {
        LogCall("ID3D11DeviceContext::SOGetTargets");
    }
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** ppRasterizerState) override {
        LogCall("ID3D11DeviceContext::RSGetState");
    }
    // The count is left alone too, so a caller that asks for the number of viewports reads its own
    // value back.
    void STDMETHODCALLTYPE RSGetViewports(UINT* pNumViewports,
                                          D3D11_VIEWPORT* pViewports) override {
        LogCall("ID3D11DeviceContext::RSGetViewports");
    }
    void STDMETHODCALLTYPE RSGetScissorRects(UINT* pNumRects, D3D11_RECT* pRects) override {
        LogCall("ID3D11DeviceContext::RSGetScissorRects");
    }
    void STDMETHODCALLTYPE
    HSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::HSGetShaderResources");
    }
    void STDMETHODCALLTYPE HSGetShader(ID3D11HullShader** ppHullShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::HSGetShader");
    }
    void STDMETHODCALLTYPE HSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::HSGetSamplers");
    }
    void STDMETHODCALLTYPE HSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::HSGetConstantBuffers");
    }
    void STDMETHODCALLTYPE
    DSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::DSGetShaderResources");
    }
    void STDMETHODCALLTYPE DSGetShader(ID3D11DomainShader** ppDomainShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::DSGetShader");
    }
    void STDMETHODCALLTYPE DSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::DSGetSamplers");
    }
    void STDMETHODCALLTYPE DSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::DSGetConstantBuffers");
    }
    void STDMETHODCALLTYPE
    CSGetShaderResources(UINT StartSlot,
                         UINT NumViews,
                         ID3D11ShaderResourceView** ppShaderResourceViews) override {
        LogCall("ID3D11DeviceContext::CSGetShaderResources");
    }
    void STDMETHODCALLTYPE
    CSGetUnorderedAccessViews(UINT StartSlot,
                              UINT NumUAVs,
                              ID3D11UnorderedAccessView** ppUnorderedAccessViews) override {
        LogCall("ID3D11DeviceContext::CSGetUnorderedAccessViews");
    }
    void STDMETHODCALLTYPE CSGetShader(ID3D11ComputeShader** ppComputeShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {
        LogCall("ID3D11DeviceContext::CSGetShader");
    }
    void STDMETHODCALLTYPE CSGetSamplers(UINT StartSlot,
                                         UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {
        LogCall("ID3D11DeviceContext::CSGetSamplers");
    }
    void STDMETHODCALLTYPE CSGetConstantBuffers(UINT StartSlot,
                                                UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {
        LogCall("ID3D11DeviceContext::CSGetConstantBuffers");
    }
    // Direct3D takes the context back to its defaults here. The names, the flags, the slot sets,
    // the tracked views and the predicate describe one state between them, so they have to be
    // reset together. A new field of bound state needs its reset here as well, while `clock_` is a
    // running time and no binding.
    void STDMETHODCALLTYPE ClearState() override;
    void STDMETHODCALLTYPE Flush() override;
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override;
    UINT STDMETHODCALLTYPE GetContextFlags() override;
    HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL RestoreDeferredContextState,
                                                ID3D11CommandList** ppCommandList) override {
        LogCall("ID3D11DeviceContext::FinishCommandList");
        // The failure is what tells the caller that there is no list: `ppCommandList` is not
        // written.
        return E_NOTIMPL;
    }
    // ID3D11DeviceContext1
    void STDMETHODCALLTYPE CopySubresourceRegion1(ID3D11Resource* pDstResource,
                                                  UINT DstSubresource,
                                                  UINT DstX,
                                                  UINT DstY,
                                                  UINT DstZ,
                                                  ID3D11Resource* pSrcResource,
                                                  UINT SrcSubresource,
                                                  const D3D11_BOX* pSrcBox,
                                                  UINT CopyFlags) override {
        // Moves no bytes and does not ask the predicate; the copies that are carried out come
        // through `CopySubresourceRegion` and `CopyResource`.
        LogCall("ID3D11DeviceContext1::CopySubresourceRegion1");
    }
    void STDMETHODCALLTYPE UpdateSubresource1(ID3D11Resource* pDstResource,
                                              UINT DstSubresource,
                                              const D3D11_BOX* pDstBox,
                                              const void* pSrcData,
                                              UINT SrcRowPitch,
                                              UINT SrcDepthPitch,
                                              UINT CopyFlags) override {
        // Leaves the destination as it was, so `pSrcData` and the pitches are not read.
        LogCall("ID3D11DeviceContext1::UpdateSubresource1");
    }
    // Discarding makes the contents undefined, so leaving the old bytes in place is a valid result
    // and logging the call is enough.
    void STDMETHODCALLTYPE DiscardResource(ID3D11Resource* pResource) override {
        LogCall("ID3D11DeviceContext1::DiscardResource");
    }
    void STDMETHODCALLTYPE DiscardView(ID3D11View* pResourceView) override {
        LogCall("ID3D11DeviceContext1::DiscardView");
    }
    // Binds a part of each buffer. Ranges count in constants of 16 bytes: a first constant of 16
    // and a count of 32 cover bytes 256 to 767. Null range arrays mean the whole buffers.
    void STDMETHODCALLTYPE VSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        // The slots are tracked by the helper shared with the other stages, which takes no ranges.
        // For the slot check a slot is therefore filled or empty, however small the part of the
        // buffer that is bound.
        BindConstantBuffers(kVertexStage, StartSlot, NumBuffers, ppConstantBuffers);
        // The ranges go into the log and nowhere else. The helper is static and works from the
        // arguments alone, so it does not depend on the binding done just before.
        LogConstantBuffers1("VSSetConstantBuffers1", StartSlot, NumBuffers, ppConstantBuffers,
                            pFirstConstant, pNumConstants);
    }
    void STDMETHODCALLTYPE HSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::HSSetConstantBuffers1");
    }
    void STDMETHODCALLTYPE DSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::DSSetConstantBuffers1");
    }
    void STDMETHODCALLTYPE GSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::GSSetConstantBuffers1");
    }
    void STDMETHODCALLTYPE PSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        // The stage argument must agree with the method: it picks the entry of `bound_slots_`, and
        // a wrong one would make the pixel shader's slots look empty while filling another
        // stage's.
        BindConstantBuffers(kPixelStage, StartSlot, NumBuffers, ppConstantBuffers);
        LogConstantBuffers1("PSSetConstantBuffers1", StartSlot, NumBuffers, ppConstantBuffers,
                            pFirstConstant, pNumConstants);
    }
    void STDMETHODCALLTYPE CSSetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer* const* ppConstantBuffers,
                                                 const UINT* pFirstConstant,
                                                 const UINT* pNumConstants) override {
        // Slots bound here count towards the check of a dispatch, not of a draw.
        BindConstantBuffers(kComputeStage, StartSlot, NumBuffers, ppConstantBuffers);
        LogConstantBuffers1("CSSetConstantBuffers1", StartSlot, NumBuffers, ppConstantBuffers,
                            pFirstConstant, pNumConstants);
    }
    void STDMETHODCALLTYPE VSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::VSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE HSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::HSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE DSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::DSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE GSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::GSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE PSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::PSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE CSGetConstantBuffers1(UINT StartSlot,
                                                 UINT NumBuffers,
                                                 ID3D11Buffer** ppConstantBuffers,
                                                 UINT* pFirstConstant,
                                                 UINT* pNumConstants) override {
        LogCall("ID3D11DeviceContext1::CSGetConstantBuffers1");
    }
    void STDMETHODCALLTYPE
    SwapDeviceContextState(ID3DDeviceContextState* pState,
                           ID3DDeviceContextState** ppPreviousState) override {
        // The current state stays in force and `ppPreviousState` is not written, so the tracked
        // bindings need no change.
        LogCall("ID3D11DeviceContext1::SwapDeviceContextState");
    }
    void STDMETHODCALLTYPE ClearView(ID3D11View* pView,
                                     const FLOAT Color[4],
                                     const D3D11_RECT* pRect,
                                     UINT NumRects) override {
        // Goes through `CannotClear` instead of a plain log line, because a clear that is left out
        // changes what later reads see and so is worth a finding. The object's name is put into
        // the call text so that the finding says which view was meant.
        CannotClear("ID3D11DeviceContext1::ClearView(" + ObjectName(pView) + ")",
                    "it does not offer ClearView");
    }
    // As with the other discards, undefined contents allow the old ones to stay, and the
    // rectangles need not be read.
    void STDMETHODCALLTYPE DiscardView1(ID3D11View* pResourceView,
                                        const D3D11_RECT* pRects,
                                        UINT NumRects) override {
        LogCall("ID3D11DeviceContext1::DiscardView1");
    }
    // ID3D11DeviceContext2
    HRESULT STDMETHODCALLTYPE
    UpdateTileMappings(ID3D11Resource* resource,
                       UINT region_count,
                       const D3D11_TILED_RESOURCE_COORDINATE* region_start_coordinates,
                       const D3D11_TILE_REGION_SIZE* region_sizes,
                       ID3D11Buffer* pool,
                       UINT range_count,
                       const UINT* range_flags,
                       const UINT* pool_start_offsets,
                       const UINT* range_tile_counts,
                       UINT flags) override {
        LogCall("ID3D11DeviceContext2::UpdateTileMappings");
        // Tiled resources are refused by the result where the method has one; of the other tile
        // calls, those that return void just leave their name in the log.
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CopyTileMappings(ID3D11Resource* dst_resource,
                     const D3D11_TILED_RESOURCE_COORDINATE* dst_start_coordinate,
                     ID3D11Resource* src_resource,
                     const D3D11_TILED_RESOURCE_COORDINATE* src_start_coordinate,
                     const D3D11_TILE_REGION_SIZE* region_size,
                     UINT flags) override {
        LogCall("ID3D11DeviceContext2::CopyTileMappings");
        return E_NOTIMPL;
    }
    void STDMETHODCALLTYPE CopyTiles(ID3D11Resource* resource,
                                     const D3D11_TILED_RESOURCE_COORDINATE* start_coordinate,
                                     const D3D11_TILE_REGION_SIZE* size,
                                     ID3D11Buffer* buffer,
                                     UINT64 start_offset,
                                     UINT flags) override {
        LogCall("ID3D11DeviceContext2::CopyTiles");
    }
    void STDMETHODCALLTYPE UpdateTiles(ID3D11Resource* dst_resource,
                                       const D3D11_TILED_RESOURCE_COORDINATE* dst_start_coordinate,
                                       const D3D11_TILE_REGION_SIZE* dst_region_size,
                                       const void* src_data,
                                       UINT flags) override {
        LogCall("ID3D11DeviceContext2::UpdateTiles");
    }
    HRESULT STDMETHODCALLTYPE ResizeTilePool(ID3D11Buffer* pool, UINT64 size) override {
        LogCall("ID3D11DeviceContext2::ResizeTilePool");
        return E_NOTIMPL;
    }
    // A barrier orders accesses to tiles that share memory. Since no tile mappings are made here,
    // there is no such sharing to order.
    void STDMETHODCALLTYPE TiledResourceBarrier(ID3D11DeviceChild* before_barrier,
                                                ID3D11DeviceChild* after_barrier) override {
        LogCall("ID3D11DeviceContext2::TiledResourceBarrier");
    }
    // Callers use the answer to skip building labels, so it affects which of the marker and event
    // calls below arrive at all.
    BOOL STDMETHODCALLTYPE IsAnnotationEnabled() override;
    void STDMETHODCALLTYPE SetMarkerInt(const WCHAR* label, int data) override;
    // Events nest: each one opened needs its own `EndEvent`, and the latest opened is the first
    // closed.
    void STDMETHODCALLTYPE BeginEventInt(const WCHAR* label, int data) override;
    void STDMETHODCALLTYPE EndEvent() override;
    // ID3D11DeviceContext3
    void STDMETHODCALLTYPE Flush1(D3D11_CONTEXT_TYPE type, HANDLE event) override;
    void STDMETHODCALLTYPE SetHardwareProtectionState(BOOL enable) override {
        LogCall("ID3D11DeviceContext3::SetHardwareProtectionState");
    }
    // `enable` keeps the value that the caller gave it, since the setter above stores no state.
    void STDMETHODCALLTYPE GetHardwareProtectionState(BOOL* enable) override {
        LogCall("ID3D11DeviceContext3::GetHardwareProtectionState");
    }
    // ID3D11DeviceContext4
    HRESULT STDMETHODCALLTYPE Signal(ID3D11Fence* fence, UINT64 value) override;
    // A fence satisfies a wait once its value is at or above the one asked for, so a fence at 5
    // lets a wait for 3 go on. A wait has to come after the matching signal in the order of calls
    // if the two are on this one context.
    HRESULT STDMETHODCALLTYPE Wait(ID3D11Fence* fence, UINT64 value) override;

  private:
    /// A view bound for reading or writing: its resource's number and what it covers.
    struct BoundView {
        // A number, not a pointer: it takes no reference, and an object released while bound
        // leaves no dangling address in the maps.
        uint32_t resource;
        // The range is needed beside the number because reading one mip of a texture while writing
        // another is legal in Direct3D, and common when a chain of mips is built.
        D3D11ViewRange range;
    };
    /// The pipeline stages whose shader resources and outputs the hazard tracking keeps.
    enum Stage { kVertexStage, kPixelStage, kComputeStage };
    // The kind is half of the key in `outputs_`. It keeps render target 0, the depth-stencil view
    // and the two sets of unordered access views from overwriting one another, and lets one kind
    // be dropped without touching the rest.
    enum Output { kRenderTargetOutput, kDepthStencilOutput, kGraphicsUavOutput, kComputeUavOutput };

    // Takes IUnknown so that shader resource, render target, depth-stencil and unordered access
    // views can all be put in one form and compared. An empty result means that there is nothing
    // to track, so callers must test it before use.
    static std::optional<BoundView> BindingOf(IUnknown* view);
    // Symmetric in its arguments, so both directions of the hazard rule can use it: a new input
    // against the bound outputs, and a new output against the bound inputs.
    static bool Overlap(const BoundView& a, const BoundView& b);
    void Report(const std::string& message);
    /// Binds shader resources, except those bound for writing, which the runtime leaves
    /// unbound with a finding.
    void BindShaderResources(Stage stage,
                             const char* method,
                             UINT start,
                             UINT count,
                             ID3D11ShaderResourceView* const* views);
    /// Binds an output, unbinding with a finding every shader resource of the same
    /// subresources, as the runtime does.
    void BindOutput(const char* method, Output kind, UINT slot, IUnknown* view);
    // Needed because setting outputs replaces a whole set: entries of this kind left from the call
    // before would go on blocking shader resources that are free by now. It has to run before the
    // new views are bound, or it would remove those too.
    void UnbindOutputs(Output kind);
    /// Decides whether the inputs of the bound vertex shader are among those that the bound input
    /// layout was made for (so they are without an input layout).
    void MatchInputLayout();
    /// The checks of a draw: false when it cannot run.
    bool CheckDraw(const char* method);
    /// Warns, as the debug layer does, of each slot that the stage's shader reads but that
    /// holds nothing; the work still runs, reading zeros (or default sampling) there.
    void CheckSlots(Stage stage, const char* method) {
        // The common case, where nothing is missing, costs one comparison here, and the message is
        // built out of line. A shader that reads slots 0 and 3 with just slot 0 filled is not
        // within and warns; one that reads slot 0 with slots 0 and 3 filled is within, as spare
        // bindings do no harm.
        if (!used_slots_[stage].IsWithin(bound_slots_[stage])) {
            WarnOfEmptySlots(stage, method);
        }
    }
    // Expects that the comparison in `CheckSlots` has already failed, so call it through there.
    void WarnOfEmptySlots(Stage stage, const char* method);
    // Used by the calls with constant ranges as well as by the stage's tracking in general. A null
    // buffer has to empty its slot as surely as another fills it, or the check would take an
    // unbound slot for a bound one.
    void BindConstantBuffers(Stage stage, UINT start, UINT count, ID3D11Buffer* const* buffers);
    // Follows the same rule for samplers: the slots in the given range change, and the others keep
    // what they hold.
    void BindSamplers(Stage stage, UINT start, UINT count, ID3D11SamplerState* const* samplers);

    /// Logs the buffers and the ranges of their constants that a stage binds.
    static void LogConstantBuffers1(const char* method,
                                    UINT start,
                                    UINT count,
                                    ID3D11Buffer* const* buffers,
                                    const UINT* first_constants,
                                    const UINT* constant_counts);
    /// Whether predication suppresses the work of the next call; it then says so in the log.
    bool Suppressed(const std::string& call);
    /// Logs a draw or dispatch, which `describe` names, with the state it would use, counts its
    /// samples in the running occlusion queries and moves the clock, unless predication
    /// suppresses it.
    template <typename Describe>
    void RecordWork(bool compute, const Describe& describe);
    /// Moves the device's clock past one piece of work.
    void Tick() { clock_ += 1000; }
    /// Whether a clear names a view of the device and its values; a finding when not.
    bool CheckClear(const char* method, D3D11ViewStorage* storage, bool has_values);
    /// Logs a clear that the stand-in cannot perform, and reports it as a finding.
    void CannotClear(const std::string& call, const std::string& reason);
    /// Writes one texel's value (the bytes in `mask` when there is one) over what a view
    /// covers, unless predication suppresses it.
    void FillView(const std::string& call,
                  D3D11ViewStorage* view,
                  const uint8_t* value,
                  const uint8_t* mask);

    // Not owned: the context shares the device's count, so a counted reference would be the device
    // holding itself and would never let it go. It is declared before `checking_` and so is set
    // first, as members are initialized in the order of their declaration.
    D3D11Device* device_;
    /// The device's `IsChecking()`: without it no bound state is kept for the checks below.
    const bool checking_;
    // Held by value like the two members after it, so it needs no cleanup of its own and ends with
    // the context.
    PrivateData private_data_;
    // Shares the lifetime of the context by being part of it; a pointer to it is good for as long
    // as the device lives.
    D3D11Multithread multithread_;
    D3D11Annotation annotation_;
    // The bound state that recorded work names, tracked while the call log records.
    std::string vertex_shader_ = "-";
    // A dash stands for nothing bound, so a log line keeps its shape when a stage has no shader.
    // These strings follow the bindings for the log alone: no check may rest on them, and that is
    // why the flags and signatures are kept separately further down.
    std::string pixel_shader_ = "-";
    std::string compute_shader_ = "-";
    std::string input_layout_ = "-";
    // Undefined is also Direct3D's own starting value, so a draw before any
    // `IASetPrimitiveTopology` shows as such.
    D3D11_PRIMITIVE_TOPOLOGY topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::string vertex_buffers_;
    std::string index_buffer_ = "-";
    std::string render_targets_;
    std::string depth_stencil_ = "-";
    std::string unordered_access_views_;
    // Separate from the graphics views, because a dispatch uses these and a draw uses the others.
    std::string compute_unordered_access_views_;
    // The bound state that the checks need, kept whether or not the call log records; the bound
    // views and the match of the input layout only while the context checks.
    bool vertex_shader_bound_ = false;
    // Compared with `input_layout_signature_` by `MatchInputLayout`, which means that a change to
    // either makes the stored answer out of date.
    std::string vertex_shader_signature_;
    bool input_layout_bound_ = false;
    std::string input_layout_signature_;
    // The stored answer of `MatchInputLayout`, so that a draw tests a flag instead of comparing
    // signatures. It starts true because no layout is bound yet, and a missing layout counts as a
    // match.
    bool input_layout_matches_ = true;
    std::map<std::pair<Stage, UINT>, BoundView> shader_resources_;
    /// Per stage: the slots that the bound shader reads, and those that hold something.
    ResourceSlots used_slots_[3];
    // Both arrays are indexed by `Stage`, whose values run from 0 for vertex to 2 for compute. A
    // further stage needs larger arrays here, or its index would run past the end.
    ResourceSlots bound_slots_[3];
    /// The vertex buffer slots that the bound input layout reads, and those that hold a buffer.
    uint32_t input_slots_ = 0;
    // One bit for each of Direct3D's 32 vertex buffer slots, so 32 bits are just enough. A layout
    // that reads slots 0 and 2 gives 5; with slot 0 alone filled this is 1, and 5 & ~1 = 4 shows
    // that slot 2 is missing.
    uint32_t bound_vertex_buffers_ = 0;
    // Pairs sort by kind first, so the entries of one kind lie next to each other in slot order.
    std::map<std::pair<Output, UINT>, BoundView> outputs_;
    // Shared ownership, unlike the bindings kept by number: the result must stay readable for
    // `Suppressed` even if the application releases the predicate while it is set.
    std::shared_ptr<D3D11QueryState> predicate_;
    // Has a meaning only while `predicate_` is set; without a predicate nothing is suppressed,
    // whatever it holds.
    BOOL predicate_value_ = FALSE;
    // A list, because several queries can run at once and overlap, and a draw counts for each of
    // them. Sharing the state keeps a query valid here if its object is released before `End`.
    std::vector<std::shared_ptr<D3D11QueryState>> running_occlusion_queries_;
    // Time that moves by 1000 for each piece of recorded work and does not follow the real clock,
    // so the same calls give the same timestamps on each run. Two timestamps with three draws
    // between them differ by 3000; work that predication suppresses adds nothing.
    uint64_t clock_ = 0;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_D3D11_CONTEXT_H_
