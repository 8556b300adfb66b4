// The stand-in's draws, dispatches and indirect work, and the root bindings they check and use.

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "absl/numeric/int128.h"
#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/findings.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {

// Records the root bindings, draws, dispatches and indirect work of a command list, and checks
// them as D3D12 would. The setters store heaps, root signatures and root arguments in separate
// compute and graphics bindings, so a signature must be set before its arguments, and the heaps
// before the tables that point into them. Each draw or dispatch passes through CheckWork, which
// reports what is missing, and then RecordBoundUses, which notes the state every reached resource
// must be in. Descriptors inside tables are read later, when the recorded steps run. Logging is a
// separate switch: work that fails its checks still gets its log entry.
void CommandList::SetComputeRootDescriptorTable(UINT parameter, D3D12_GPU_DESCRIPTOR_HANDLE table) {
    SetRootArgument(true, parameter, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, table.ptr,
                    "SetComputeRootDescriptorTable");
    // The call is logged whether or not SetRootArgument accepted the table. Testing LogsWork first
    // means no string is built when nothing would keep it.
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetComputeRootDescriptorTable(%u)",
                                    parameter));
    }
}

// Differs from the compute setter in the false passed on, which makes SetRootArgument check and
// store in the graphics bindings. The two sets never share arguments, so a table set here does
// nothing for a dispatch.
void CommandList::SetGraphicsRootDescriptorTable(UINT parameter,
                                                 D3D12_GPU_DESCRIPTOR_HANDLE table) {
    SetRootArgument(false, parameter, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, table.ptr,
                    "SetGraphicsRootDescriptorTable");
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable(%u)",
                                    parameter));
    }
}

// Constants name no resource and no descriptor, so nothing is stored in the bindings for later
// checks. The log carries the parameter, the count and the offset, but not the values, whose
// pointer is left unread.
void CommandList::SetComputeRoot32BitConstants(UINT parameter,
                                               UINT count,
                                               const void*,
                                               UINT offset) {
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::SetComputeRoot32BitConstants(%u, %u, %u)",
                            parameter, count, offset));
    }
}

void CommandList::SetGraphicsRoot32BitConstants(UINT parameter,
                                                UINT count,
                                                const void*,
                                                UINT offset) {
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::SetGraphicsRoot32BitConstants(%u, %u, %u)",
                            parameter, count, offset));
    }
}

// Root descriptors name their parameter and the address's offset into the GPU addresses, which
// is all a test can check of it.
#define VORN_STANDIN_ROOT_VIEW(METHOD, COMPUTE, TYPE)                                       \
    void CommandList::METHOD(UINT parameter, D3D12_GPU_VIRTUAL_ADDRESS address) {           \
        SetRootArgument(COMPUTE, parameter, TYPE, address, #METHOD);                        \
        if (LogsWork()) {                                                                   \
            RecordState(absl::StrFormat("ID3D12GraphicsCommandList::" #METHOD "(%u, 0x%x)", \
                                        parameter, address));                               \
        }                                                                                   \
    }
// In each line the bool picks the bindings and the type is compared with the signature's
// parameter, so both must agree with the method's name. The name itself is pasted into the finding
// and the log text.
VORN_STANDIN_ROOT_VIEW(SetComputeRootConstantBufferView, true, D3D12_ROOT_PARAMETER_TYPE_CBV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootConstantBufferView, false, D3D12_ROOT_PARAMETER_TYPE_CBV)
VORN_STANDIN_ROOT_VIEW(SetComputeRootShaderResourceView, true, D3D12_ROOT_PARAMETER_TYPE_SRV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootShaderResourceView, false, D3D12_ROOT_PARAMETER_TYPE_SRV)
VORN_STANDIN_ROOT_VIEW(SetComputeRootUnorderedAccessView, true, D3D12_ROOT_PARAMETER_TYPE_UAV)
VORN_STANDIN_ROOT_VIEW(SetGraphicsRootUnorderedAccessView, false, D3D12_ROOT_PARAMETER_TYPE_UAV)
#undef VORN_STANDIN_ROOT_VIEW

void CommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) {
    // Keeps the count as passed in, including entries that the loop below rejects.
    descriptor_heap_count_ = count;
    // Each call replaces the whole set, so a heap type left out of this call ends up unbound.
    // Table arguments set earlier stay stored, and CheckWork reports them if their heap type has
    // no heap any more.
    view_heap_ = nullptr;
    sampler_heap_ = nullptr;
    // A null array is tolerated whatever the count: the loop is skipped and both slots stay empty.
    for (UINT i = 0; heaps != nullptr && i < count; ++i) {
        auto* heap = static_cast<DescriptorHeap*>(heaps[i]);
        if (heap == nullptr || !heap->IsShaderVisible()) {
            Report(D3D12_MESSAGE_ID_SET_DESCRIPTOR_HEAP_INVALID,
                   "invalid descriptor heap: ID3D12GraphicsCommandList::SetDescriptorHeaps: a "
                   "heap that is not shader-visible");
            // The rejected heap takes no slot, so later tables of its type are reported too unless
            // another heap in the same call fills it.
            continue;
        }
        // D3D12 lets one sampler heap and one CBV/SRV/UAV heap be bound at a time, hence one slot
        // for each. Anything that is not a sampler heap goes to the view slot.
        bool sampler = heap->Desc().Type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
        ComPtr<DescriptorHeap>& slot = sampler ? sampler_heap_ : view_heap_;
        if (slot != nullptr) {
            Report(D3D12_MESSAGE_ID_SET_DESCRIPTOR_HEAP_INVALID,
                   "invalid descriptor heap: ID3D12GraphicsCommandList::SetDescriptorHeaps: two "
                   "heaps of one type");
        }
        // With two heaps of one type the later one wins, after the finding is reported.
        slot = heap;
    }
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::SetDescriptorHeaps(%u)", count));
    }
}

// A new root signature makes the arguments set under the old one stale.
void CommandList::SetComputeRootSignature(ID3D12RootSignature* signature) {
    // Setting the same signature again keeps its arguments, as D3D12 does, so a table set before a
    // redundant call still counts as set. Signatures are compared by pointer, not by content.
    if (signature != compute_.root_signature.Get()) {
        compute_ = {signature, {}};
    }
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetComputeRootSignature");
    }
}

void CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature) {
    // The same rule as for compute, on the graphics bindings alone: changing this signature leaves
    // the compute arguments in place.
    if (signature != graphics_.root_signature.Get()) {
        graphics_ = {signature, {}};
    }
    if (LogsWork()) {
        RecordState("ID3D12GraphicsCommandList::SetGraphicsRootSignature");
    }
}

// Returns null when no heap of the type is bound; callers must test for it. Every type but the
// sampler one maps to the view heap, which suits the two values HeapTypeOf can return.
DescriptorHeap* CommandList::BoundHeap(D3D12_DESCRIPTOR_HEAP_TYPE type) const {
    return type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? sampler_heap_.Get() : view_heap_.Get();
}

namespace {

// The first range decides for the whole table, because D3D12 does not allow samplers to share a
// table with other descriptors. A table without ranges counts as a view table.
D3D12_DESCRIPTOR_HEAP_TYPE HeapTypeOf(const RootParameter& table) {
    return !table.ranges.empty() && table.ranges[0].type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER
               ? D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER
               : D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
}

const char* HeapTypeName(D3D12_DESCRIPTOR_HEAP_TYPE type) {
    return type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? "sampler" : "CBV/SRV/UAV";
}

// The descriptors a table's ranges reach from its start; ranges without a bound end (all bits
// set) count one.
uint64_t TableExtent(const RootParameter& table) {
    uint64_t extent = 0;
    for (const RootParameter::Range& range : table.ranges) {
        // Taking the all-ones count literally would make nearly every unbounded table fail the
        // heap check, so such a range asks for its first descriptor only.
        uint64_t count = range.count == UINT32_MAX ? 1 : range.count;
        // The furthest end counts, not the sum, since ranges may overlap or leave gaps. Ranges of
        // 4 at offset 0 and unbounded at offset 10 give max(4, 11) = 11. Widening the offset to 64
        // bits first keeps the addition from wrapping.
        extent = std::max(extent, uint64_t{range.offset} + count);
    }
    return extent;
}

}  // namespace

void CommandList::SetRootArgument(bool compute,
                                  UINT parameter,
                                  D3D12_ROOT_PARAMETER_TYPE type,
                                  uint64_t value,
                                  const char* method) {
    // The arguments are kept for the checks of draws and dispatches only.
    if (!checking_) {
        return;
    }
    // A reference, so the assignment at the end changes the list's own bindings and not a copy.
    Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    // The parameter's type and ranges come from the signature, so an argument set before any
    // signature cannot be checked and is dropped.
    if (signature == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_NOT_SET,
               absl::StrFormat("invalid root argument: ID3D12GraphicsCommandList::%s: no root "
                               "signature is set",
                               method));
        return;
    }
    // The index is tested first, which keeps the type lookup inside the parameter list. Passing
    // here is also what lets RecordBoundUses index the same list without a test of its own.
    if (parameter >= signature->Parameters().size() ||
        signature->Parameters()[parameter].type != type) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_MISMATCH,
               absl::StrFormat("invalid root argument: ID3D12GraphicsCommandList::%s: root "
                               "parameter %u is not of this type",
                               method, parameter));
        return;
    }
    if (type == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
        const RootParameter& table = signature->Parameters()[parameter];
        D3D12_DESCRIPTOR_HEAP_TYPE heap_type = HeapTypeOf(table);
        DescriptorHeap* heap = BoundHeap(heap_type);
        // The whole reach of the table must lie in the heap, not just its first descriptor. A
        // table with an extent of 11 that starts 5 descriptors before the end of the heap is
        // reported.
        if (heap == nullptr || !heap->HoldsGpuRange(value, TableExtent(table))) {
            Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                   absl::StrFormat("invalid table: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u's table is outside the bound %s heap",
                                   method, parameter, HeapTypeName(heap_type)));
            return;
        }
        // The distance is measured from the heap's start, since the start address need not be a
        // multiple of the increment. With a start of 0x1000 and an increment of 32, 0x1040 is 64
        // bytes in and passes, while 0x1030 is 48 bytes in, leaves 16 and is reported.
        if ((value - heap->GetGPUDescriptorHandleForHeapStart().ptr) % heap->Increment() != 0) {
            Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                   absl::StrFormat("invalid table: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u's table is not on a descriptor boundary of the bound %s "
                                   "heap",
                                   method, parameter, HeapTypeName(heap_type)));
            return;
        }
    }
    // Reached only by arguments that passed every check. After a rejected call the parameter keeps
    // whatever it had before, and if it had nothing, CheckWork later reports the table as not set.
    bindings.arguments[parameter] = {type, value};
}

// Without the checks all work runs.
bool CommandList::CheckWork(const char* method, bool compute, bool indexed) {
    // A true result lets the caller go on to record what the work uses.
    if (!checking_) {
        return true;
    }
    const char* kind = compute ? "compute" : "graphics";
    auto* pipeline = static_cast<PipelineState*>(pipeline_state_.Get());
    const Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    // Turns false at the first problem, but the checks go on, so one call can report several
    // missing pieces at once.
    bool runs = true;
    // A pipeline of the other kind counts as none: a compute pipeline bound at a draw is reported
    // as a missing graphics pipeline.
    if (pipeline == nullptr || pipeline->IsCompute() != compute) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_PIPELINE_STATE_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no %s pipeline state "
                               "is set",
                               method, kind));
        runs = false;
    }
    if (signature == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no %s root signature "
                               "is set",
                               method, kind));
        // Returns at once, unlike the other failures, because the remaining checks walk the
        // signature's parameters.
        return false;
    }
    // Testing runs first is what keeps a null pipeline from being dereferenced here: it is still
    // true only if a pipeline of the right kind was found.
    if (runs && pipeline->GetRootSignature() != signature) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_ROOT_SIGNATURE_MISMATCH,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: the %s root "
                               "signature is not the one the pipeline state was made with",
                               method, kind));
        runs = false;
    }
    const std::vector<RootParameter>& parameters = signature->Parameters();
    for (UINT index = 0; index < parameters.size(); ++index) {
        if (parameters[index].type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            continue;
        }
        D3D12_DESCRIPTOR_HEAP_TYPE heap_type = HeapTypeOf(parameters[index]);
        // The heap is asked for first, because a stored table does not prove that one is still
        // bound: SetDescriptorHeaps may have dropped it since. The else keeps one parameter from
        // being reported twice.
        if (BoundHeap(heap_type) == nullptr) {
            Report(D3D12_MESSAGE_ID_COMMAND_LIST_DESCRIPTOR_TABLE_NOT_SET,
                   absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u is a descriptor table, but no %s heap is set",
                                   method, index, HeapTypeName(heap_type)));
            runs = false;
        } else if (bindings.arguments.count(index) == 0) {
            Report(D3D12_MESSAGE_ID_COMMAND_LIST_DESCRIPTOR_TABLE_NOT_SET,
                   absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: root parameter "
                                   "%u's descriptor table is not set",
                                   method, index));
            runs = false;
        }
    }
    // Only indexed work needs the buffer, so other draws pass without one.
    if (indexed && index_buffer_ == nullptr) {
        Report(D3D12_MESSAGE_ID_COMMAND_LIST_DRAW_INDEX_BUFFER_NOT_SET,
               absl::StrFormat("invalid work: ID3D12GraphicsCommandList::%s: no index buffer is "
                               "set",
                               method));
        runs = false;
    }
    return runs;
}

// Turns an attachment's descriptor into one recorded use per subresource it covers. A handle that
// holds no readable view, or whose resource is no longer live, records nothing. The clear flag
// changes only the wording for render targets.
void CommandList::RecordAttachmentUse(D3D12_CPU_DESCRIPTOR_HANDLE handle, bool depth, bool clear) {
    AttachmentViewRecord record;
    if (!checking_ || !ReadAttachmentView(handle, &record)) {
        return;
    }
    ComPtr<Resource> resource = Resource::FindLive(record.resource);
    if (resource == nullptr) {
        return;
    }
    const D3D12_RESOURCE_DESC& desc = resource->Desc();
    // The depth slices of a 3D texture belong to one subresource per mip, so the view's slice
    // range must not be used as array layers; layer 0 stands for them all.
    bool volume = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // A depth-stencil view covers every plane; a render target view the one it names.
    uint32_t first_plane = depth ? 0 : record.planeSlice;
    // A format with depth and stencil has two planes, so a depth view walks planes 0 and 1, while
    // a render target view walks exactly one.
    uint32_t end_plane = depth ? PlaneCount(desc.Format) : first_plane + 1;
    for (uint32_t plane = first_plane; plane < end_plane; ++plane) {
        for (uint32_t layer = volume ? 0 : record.firstSlice;
             layer < (volume ? 1 : record.firstSlice + record.sliceCount); ++layer) {
            // With D3D12's numbering, a view of mip 1 and layers 2 to 4 in a texture of 4 mips
            // gives subresources 9, 13 and 17 in plane 0.
            uint32_t subresource = SubresourceIndex(desc, record.mipSlice, layer, plane);
            if (!depth) {
                RecordUse(resource.Get(), subresource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                          clear ? "the cleared render target view" : "a render target");
            } else {
                // A read-only depth-stencil view needs only the read state.
                RecordUse(resource.Get(), subresource,
                          static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_DEPTH_WRITE |
                                                             D3D12_RESOURCE_STATE_DEPTH_READ),
                          "the depth-stencil attachment", true);
            }
        }
    }
}

// What a draw or dispatch reads and writes: the attachments and vertex buffers of a draw, and
// the resources of the root views and of the views that the bound tables hold.
void CommandList::RecordBoundUses(bool compute) {
    if (!checking_) {
        return;
    }
    // A dispatch has no attachments or vertex buffers, so those bound for graphics must not be
    // recorded as used by it.
    if (!compute) {
        for (D3D12_CPU_DESCRIPTOR_HANDLE target : render_targets_) {
            RecordAttachmentUse(target, false, false);
        }
        if (depth_stencil_.has_value()) {
            RecordAttachmentUse(*depth_stencil_, true, false);
        }
        for (const auto& [slot, buffer] : vertex_buffers_) {
            // A buffer has a single subresource, hence the 0 here and for the other buffers below.
            RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                      "a vertex buffer");
        }
    }
    const Bindings& bindings = compute ? compute_ : graphics_;
    auto* signature = static_cast<RootSignature*>(bindings.root_signature.Get());
    if (signature == nullptr) {
        return;
    }
    // Gives the states a shader read calls for, and whether any one of them is enough. Compute
    // work reads as a non-pixel shader whatever visibility the parameter declares.
    auto shader_read = [compute](D3D12_SHADER_VISIBILITY visibility) {
        if (compute || (visibility != D3D12_SHADER_VISIBILITY_ALL &&
                        visibility != D3D12_SHADER_VISIBILITY_PIXEL)) {
            return std::pair{D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, false};
        }
        if (visibility == D3D12_SHADER_VISIBILITY_PIXEL) {
            return std::pair{D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, false};
        }
        // Visibility to all stages does not tell which stage reads, so either read state is
        // accepted. The cast keeps the type of this pair equal to that of the other returns, which
        // a lambda without a declared return type needs.
        return std::pair{
            static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE),
            true};
    };
    // Walks the arguments that were set, not all parameters. Indexing the signature by them is
    // sound because SetRootArgument checked each index and a change of signature empties the map.
    for (const auto& [index, argument] : bindings.arguments) {
        const RootParameter& parameter = signature->Parameters()[index];
        auto [read_states, any_read] = shader_read(parameter.visibility);
        if (argument.type != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            // The argument of a root view is a GPU address, so the buffer is looked up by address;
            // no descriptor heap is involved.
            ComPtr<Resource> buffer = Resource::FindBuffer(argument.value);
            if (argument.type == D3D12_ROOT_PARAMETER_TYPE_CBV) {
                RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                          "a root constant buffer view");
            } else if (argument.type == D3D12_ROOT_PARAMETER_TYPE_SRV) {
                RecordUse(buffer.Get(), 0, read_states, "a root shader resource view", any_read);
            } else {
                // What remains is the unordered access view: the setters store tables and the
                // three root view types, and the others were handled above.
                RecordUse(buffer.Get(), 0, D3D12_RESOURCE_STATE_UNORDERED_ACCESS,
                          "a root unordered access view");
            }
            continue;
        }
        // Samplers refer to no resource, so their tables have no state to check.
        if (HeapTypeOf(parameter) == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER) {
            continue;
        }
        // The views are read when the list runs, as the platform reads them. The root signature
        // is kept for its table's ranges, which are not copied for each draw.
        ComPtr<DescriptorHeap> heap = view_heap_;
        // Copied by value, like the heap, because the bindings may change between this draw and
        // the run of the list. Each draw must see what was bound when it was recorded.
        uint64_t table = argument.value;
        ComPtr<ID3D12RootSignature> kept_signature = bindings.root_signature;
        // Points into the signature's own parameter list, so it stays valid just as long as the
        // reference held beside it; the step must capture both.
        const RootParameter* table_parameter = &parameter;
        // Copies of the bindings: not every compiler the project builds with captures them.
        D3D12_RESOURCE_STATES states = read_states;
        bool reads_any = any_read;
        // The step captures this as a plain pointer, so the list must still exist when the step
        // runs.
        Record([this, heap, table, kept_signature, table_parameter, states, reads_any] {
            for (const RootParameter::Range& range : table_parameter->ranges) {
                // The same rule as in TableExtent; the two must change together, or the range
                // checked at set time would differ from the one read here.
                uint64_t count = range.count == UINT32_MAX ? 1 : range.count;
                for (uint64_t i = 0; i < count; ++i) {
                    // With a table at 0x1000, a range offset of 2 and an increment of 32,
                    // descriptor 1 of the range is at 0x1000 + 3 * 32 = 0x1060.
                    uint64_t handle = table + (range.offset + i) * heap->Increment();
                    // Tested again for each descriptor, because the heap captured at the draw can
                    // be another than the one the table was checked against when it was set.
                    if (!heap->HoldsGpuRange(handle, 1)) {
                        Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                               "invalid table: ID3D12CommandQueue::ExecuteCommandLists: a table "
                               "reaches outside its descriptor heap");
                        // Leaves the whole table, not just this range, so one bad table gives one
                        // finding per draw.
                        return;
                    }
                    ResourceViewRecord view;
                    // Copying the bytes into a local record avoids reading heap storage through a
                    // pointer of another type. Each descriptor slot must therefore be at least as
                    // large as the record.
                    std::memcpy(&view, heap->DescriptorAt(handle), sizeof(view));
                    UseView(view, states, reads_any);
                }
            }
        });
    }
}

// Runs while the list executes, called from the steps RecordBoundUses records, so it calls Use
// directly where the recording code calls RecordUse. The read states matter to shader resource
// views alone; the other kinds have fixed states.
void CommandList::UseView(const ResourceViewRecord& view,
                          D3D12_RESOURCE_STATES read_states,
                          bool any_read) {
    ComPtr<Resource> resource;
    if (view.kind == kConstantBufferViewKind) {
        // A constant buffer view keeps its GPU address.
        resource = Resource::FindBuffer(view.resource);
        // The address may no longer belong to a buffer by the time the list runs; then there is
        // nothing to check.
        if (resource != nullptr) {
            Use(resource.Get(), 0, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER,
                "a constant buffer view", false);
        }
        return;
    }
    // A slot holding any other kind of record is passed over without a finding.
    if (view.kind != kShaderResourceViewKind && view.kind != kUnorderedAccessViewKind) {
        return;
    }
    resource = Resource::FindLive(view.resource);
    if (resource == nullptr) {
        return;
    }
    // The kind decides the state: a write needs exactly the unordered access state, so the
    // any-of-these choice is switched off for it below.
    bool write = view.kind == kUnorderedAccessViewKind;
    D3D12_RESOURCE_STATES states = write ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS : read_states;
    const char* use = write ? "an unordered access view" : "a shader resource view";
    // Buffers return before the loops, since mips, layers and planes do not apply to them.
    if (resource->IsBuffer()) {
        Use(resource.Get(), 0, states, use, !write && any_read);
        return;
    }
    const D3D12_RESOURCE_DESC& desc = resource->Desc();
    // Both loops are half-open: first slice 2 with 3 slices and first mip 0 with 2 mips touches
    // layers 2 to 4 at mips 0 and 1, six subresources in the view's single plane. A count of zero
    // touches none.
    for (uint32_t layer = view.firstSlice; layer < view.firstSlice + view.sliceCount; ++layer) {
        for (uint32_t mip = view.firstMip; mip < view.firstMip + view.mipCount; ++mip) {
            Use(resource.Get(), SubresourceIndex(desc, mip, layer, view.planeSlice), states, use,
                !write && any_read);
        }
    }
}

// --- Draws, dispatches and indirect work ---------------------------------------------------------

void CommandList::DrawInstanced(UINT vertex_count,
                                UINT instance_count,
                                UINT first_vertex,
                                UINT first_instance) {
    // Work that cannot run is still logged, with the state it lacks.
    if (CheckWork("DrawInstanced", false, false)) {
        RecordBoundUses(false);
        // Widening before the multiplication matters: 100,000 vertices times 100,000 instances is
        // 10,000,000,000, more than 32 bits hold.
        CountDraw(uint64_t{vertex_count} * instance_count);
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::DrawInstanced(%u, %u, %u, %u)",
                               vertex_count, instance_count, first_vertex, first_instance));
}

void CommandList::DrawIndexedInstanced(UINT index_count,
                                       UINT instance_count,
                                       UINT first_index,
                                       INT base_vertex,
                                       UINT first_instance) {
    // The last argument makes CheckWork insist on an index buffer, which the recording below then
    // relies on.
    if (CheckWork("DrawIndexedInstanced", false, true)) {
        RecordBoundUses(false);
        // Recorded here and not in RecordBoundUses, because an index buffer may stay bound during
        // draws that never read it.
        RecordUse(index_buffer_.Get(), 0, D3D12_RESOURCE_STATE_INDEX_BUFFER, "the index buffer");
        CountDraw(uint64_t{index_count} * instance_count);
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(
        absl::StrFormat("ID3D12GraphicsCommandList::DrawIndexedInstanced(%u, %u, %u, %d, %u)",
                        index_count, instance_count, first_index, base_vertex, first_instance));
}

void CommandList::Dispatch(UINT x, UINT y, UINT z) {
    // The size test needs no bound state, so it is made apart from CheckWork and comes first.
    const std::vector<std::string> findings =
        OversizedDispatchFindings("ID3D12GraphicsCommandList::Dispatch", x, y, z,
                                  D3D12_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION);
    for (const std::string& finding : findings) {
        Report(D3D12_MESSAGE_ID_OVERSIZED_DISPATCH, finding);
    }
    // CheckWork stands on the left so that it runs, and reports, even for an oversized dispatch.
    // The other order would hide missing bindings behind the size finding.
    if (CheckWork("Dispatch", true, false) && findings.empty()) {
        RecordBoundUses(true);
    }
    if (!LogsWork()) {
        return;
    }
    RecordWork(absl::StrFormat("ID3D12GraphicsCommandList::Dispatch(%u, %u, %u)", x, y, z));
}

// The argument buffer is named by its GPU address, which tests compare with a buffer's own.
void CommandList::ExecuteIndirect(ID3D12CommandSignature* signature,
                                  UINT count,
                                  ID3D12Resource* arguments,
                                  UINT64 offset,
                                  ID3D12Resource* count_buffer,
                                  UINT64 count_offset) {
    auto* command_signature = static_cast<CommandSignature*>(signature);
    // The one case that leaves no log entry, since the entry is built from both objects.
    if (command_signature == nullptr || arguments == nullptr) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               "invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: no command "
               "signature or argument buffer");
        return;
    }
    // D3D12 requires the draw or dispatch to be the last argument of a command signature, so the
    // last entry tells which bindings the work uses. The list must not be empty here.
    D3D12_INDIRECT_ARGUMENT_TYPE work = command_signature->Arguments().back().Type;
    bool compute = work == D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    bool indexed = work == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED;
    // Work that cannot run is still logged, with the state it lacks.
    if (ChecksIndirect(command_signature, count, arguments, offset, count_buffer, count_offset,
                       compute, indexed)) {
        RecordBoundUses(compute);
        if (indexed) {
            RecordUse(index_buffer_.Get(), 0, D3D12_RESOURCE_STATE_INDEX_BUFFER,
                      "the index buffer");
        }
        // The argument and count buffers are read by the command itself, so they need the indirect
        // argument state on top of the uses of the bound resources.
        RecordUse(arguments, 0, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT, "the indirect arguments");
        RecordUse(count_buffer, 0, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT, "the indirect count");
    }
    if (LogsWork()) {
        RecordWork(absl::StrFormat(
            "ID3D12GraphicsCommandList::ExecuteIndirect(%u, buffer 0x%x, %u, stride %u)", count,
            arguments->GetGPUVirtualAddress(), offset, command_signature->ByteStride()));
    }
}

// Adds the rules of indirect work to those of CheckWork and returns false at the first that fails.
// The caller must have ruled out a null command signature and argument buffer.
bool CommandList::ChecksIndirect(CommandSignature* command_signature,
                                 UINT count,
                                 ID3D12Resource* arguments,
                                 UINT64 offset,
                                 ID3D12Resource* count_buffer,
                                 UINT64 count_offset,
                                 bool compute,
                                 bool indexed) {
    constexpr char kMethod[] = "ID3D12GraphicsCommandList::ExecuteIndirect";
    if (!checking_) {
        return true;
    }
    if (!CheckWork("ExecuteIndirect", compute, indexed)) {
        return false;
    }
    const Bindings& bindings = compute ? compute_ : graphics_;
    // A command signature without a root signature fits any bound one; D3D12 asks for one only
    // when the commands change root arguments.
    if (command_signature->GetRootSignature() != nullptr &&
        command_signature->GetRootSignature() != bindings.root_signature.Get()) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               absl::StrFormat("invalid indirect: %s: the command signature was made for another "
                               "root signature than the bound one",
                               kMethod));
        return false;
    }
    // As the platform computes it: the last command's arguments end inside the buffer. Near the
    // top of the 64-bit range the end does not fit in 64 bits.
    uint64_t size = static_cast<Resource*>(arguments)->Size();
    absl::uint128 end = offset;
    // With no commands the end stays at the offset. The guard also keeps count - 1 from wrapping
    // to the largest 32-bit value.
    if (count != 0) {
        // The last command counts with its argument bytes, not its full stride, so the buffer may
        // end before the trailing padding. For 3 commands from offset 64, with a stride of 32 and
        // 20 argument bytes, the end is 64 + 2 * 32 + 20 = 148.
        end += absl::uint128(command_signature->ByteStride()) * (count - 1) +
               command_signature->ArgumentBytes();
    }
    // An end equal to the size is allowed, as the end is one past the last byte read. The offset
    // must be a multiple of 4 even when the count is zero.
    if (offset % 4 != 0 || end > size) {
        Report(D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
               absl::StrFormat("invalid indirect: %s: the arguments of %u commands from offset %u "
                               "end at byte %u of a buffer of %u",
                               kMethod, count, offset, end, size));
        return false;
    }
    // The count is one 32-bit value, so 4 bytes must remain. Testing the offset against the size
    // first keeps the subtraction from wrapping. In a 16-byte buffer offset 12 passes, while 16
    // leaves 0 bytes and is reported. Without a count buffer there is nothing to check.
    if (count_buffer != nullptr &&
        (count_offset % 4 != 0 || count_offset > static_cast<Resource*>(count_buffer)->Size() ||
         static_cast<Resource*>(count_buffer)->Size() - count_offset < 4)) {
        Report(
            D3D12_MESSAGE_ID_EXECUTE_INDIRECT_INVALID_PARAMETERS,
            absl::StrFormat("invalid indirect: %s: the count at offset %u is outside its buffer "
                            "of %u bytes",
                            kMethod, count_offset, static_cast<Resource*>(count_buffer)->Size()));
        return false;
    }
    return true;
}

}  // namespace vorn::platform::d3d_standin
