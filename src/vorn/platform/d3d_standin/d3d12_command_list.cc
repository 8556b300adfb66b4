// The stand-in's command allocators and lists: recording, execution, state, barriers, queries.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/numeric/int128.h"
#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {

void RecordCall(std::string call) {
    Runtime::Get().GetCallLog().Record(std::move(call));
}

HRESULT CommandAllocator::Reset() {
    RecordCall("ID3D12CommandAllocator::Reset");
    return S_OK;
}

CommandList::CommandList(ID3D12Device* device, D3D12_COMMAND_LIST_TYPE type)
    : D3D12DeviceChild(device),
      type_(type),
      checking_(static_cast<Device*>(device)->IsChecking()) {}

// The recorded commands hold references to the resources they use, which the platform's lists
// do not; they go once run, so that a list executed and finished keeps nothing alive (a swap
// chain's buffers can only be resized once nothing references them). Here a list runs once.
bool CommandList::Execute(Execution* execution) {
    if (!closed_ || executed_) {
        return false;
    }
    execution_ = execution;
    for (const std::function<void()>& command : commands_) {
        command();
    }
    execution_ = nullptr;
    commands_.clear();
    executed_ = true;
    return true;
}

void CommandList::Report(D3D12_MESSAGE_ID id, const std::string& message) {
    static_cast<Device*>(GetDeviceObject())->Report(id, message);
}

void CommandList::RecordUse(ID3D12Resource* resource,
                            uint32_t subresource,
                            D3D12_RESOURCE_STATES states,
                            const char* use,
                            bool any_of) {
    if (!checking_ || resource == nullptr) {
        return;
    }
    ComPtr<ID3D12Resource> kept(resource);
    Record([this, kept, subresource, states, use, any_of] {
        Use(static_cast<Resource*>(kept.Get()), subresource, states, use, any_of);
    });
}

// Runs at execution, when the states are those the work before it left.
void CommandList::Use(Resource* resource,
                      uint32_t subresource,
                      D3D12_RESOURCE_STATES states,
                      const char* use,
                      bool any_of) {
    if (!checking_ || execution_ == nullptr) {
        return;
    }
    execution_->Touch(resource);
    uint32_t first = subresource;
    uint32_t end = subresource + 1;
    if (subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
        first = 0;
        end = resource->States().SubresourceCount();
    }
    for (uint32_t i = first; i < end; ++i) {
        std::string fault = resource->States().Use(i, states, any_of, execution_->copy_queue);
        if (!fault.empty()) {
            Report(D3D12_MESSAGE_ID_INVALID_SUBRESOURCE_STATE,
                   absl::StrFormat("invalid state: ID3D12CommandQueue::ExecuteCommandLists: %s: %s",
                                   use, fault));
            return;
        }
    }
}

void CommandList::Record(std::function<void()> command) {
    if (!closed_) {
        commands_.push_back(std::move(command));
    }
}

bool CommandList::LogsWork() {
    return Runtime::Get().GetCallLog().IsEnabled();
}

void CommandList::RecordWork(std::string call) {
    std::string state = absl::StrFormat(
        " [pipeline %s, compute root signature %s, graphics root signature %s, %u descriptor "
        "heaps]",
        pipeline_state_ != nullptr ? "set" : "unset",
        compute_.root_signature != nullptr ? "set" : "unset",
        graphics_.root_signature != nullptr ? "set" : "unset", descriptor_heap_count_);
    Record([text = std::move(call) + state] { RecordCall(text); });
}

D3D12_COMMAND_LIST_TYPE CommandList::GetType() {
    return type_;
}

HRESULT CommandList::Close() {
    if (closed_) {
        return E_FAIL;
    }
    if (!open_queries_.empty()) {
        Report(D3D12_MESSAGE_ID_CLOSE_COMMAND_LIST_OPEN_QUERY,
               absl::StrFormat("invalid query: ID3D12GraphicsCommandList::Close: %u queries are "
                               "begun and not ended",
                               open_queries_.size()));
        open_queries_.clear();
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
    executed_ = false;
    pipeline_state_ = state;
    compute_ = {};
    graphics_ = {};
    descriptor_heap_count_ = 0;
    view_heap_ = nullptr;
    sampler_heap_ = nullptr;
    index_buffer_ = nullptr;
    vertex_buffers_.clear();
    render_targets_.clear();
    depth_stencil_.reset();
    open_queries_.clear();
    return S_OK;
}

void CommandList::RecordState(std::string call) {
    Record([text = std::move(call)] { RecordCall(text); });
}

void CommandList::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::IASetPrimitiveTopology(%d)",
                                    static_cast<int>(topology)));
    }
}

void CommandList::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) {
    if (LogsWork() && count > 0 && viewports != nullptr) {
        const D3D12_VIEWPORT& v = viewports[0];
        RecordState(absl::StrFormat(
            "ID3D12GraphicsCommandList::RSSetViewports(%u, %g %g %g %g %g %g)", count, v.TopLeftX,
            v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth));
    }
}

void CommandList::RSSetScissorRects(UINT count, const D3D12_RECT* rects) {
    if (LogsWork() && count > 0 && rects != nullptr) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::RSSetScissorRects(%u, %d %d %d %d)",
                                    count, rects[0].left, rects[0].top, rects[0].right,
                                    rects[0].bottom));
    }
}

void CommandList::OMSetBlendFactor(const FLOAT factor[4]) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::OMSetBlendFactor(%g, %g, %g, %g)",
                                    factor[0], factor[1], factor[2], factor[3]));
    }
}

void CommandList::OMSetStencilRef(UINT reference) {
    if (LogsWork()) {
        RecordState(absl::StrFormat("ID3D12GraphicsCommandList::OMSetStencilRef(%u)", reference));
    }
}

void CommandList::OMSetRenderTargets(UINT count,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* targets,
                                     BOOL single_range,
                                     const D3D12_CPU_DESCRIPTOR_HANDLE* depth_stencil) {
    render_targets_.clear();
    // The bound attachments are read by the checks of draws only.
    for (UINT i = 0;
         checking_ && targets != nullptr && i < count && i < D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;
         ++i) {
        render_targets_.push_back(
            single_range
                ? D3D12_CPU_DESCRIPTOR_HANDLE{targets[0].ptr + i * kIncrementOfAttachmentViews}
                : targets[i]);
    }
    depth_stencil_.reset();
    if (checking_ && depth_stencil != nullptr) {
        depth_stencil_ = *depth_stencil;
    }
    auto check = [this](D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_DESCRIPTOR_HEAP_TYPE type,
                        const std::string& which) {
        std::string fault = DescriptorRangeFault(handle.ptr, 1, type);
        if (!fault.empty()) {
            Report(D3D12_MESSAGE_ID_INVALID_DESCRIPTOR_HANDLE,
                   absl::StrFormat("invalid descriptor: ID3D12GraphicsCommandList::"
                                   "OMSetRenderTargets: %s: %s",
                                   which, fault));
        }
    };
    for (size_t i = 0; i < render_targets_.size(); ++i) {
        check(render_targets_[i], D3D12_DESCRIPTOR_HEAP_TYPE_RTV,
              absl::StrFormat("render target %u", i));
    }
    if (depth_stencil_.has_value()) {
        check(*depth_stencil_, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, "the depth-stencil view");
    }
    if (LogsWork()) {
        RecordState(
            absl::StrFormat("ID3D12GraphicsCommandList::OMSetRenderTargets(%u, %s)", count,
                            depth_stencil != nullptr ? "depth-stencil" : "no depth-stencil"));
    }
}

// The bound buffers are found by their addresses for the checks of draws only.
void CommandList::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) {
    index_buffer_ =
        checking_ && view != nullptr ? Resource::FindBuffer(view->BufferLocation) : nullptr;
}

void CommandList::IASetVertexBuffers(UINT start,
                                     UINT count,
                                     const D3D12_VERTEX_BUFFER_VIEW* views) {
    for (UINT i = 0;
         checking_ && i < count && start + i < D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i) {
        ComPtr<Resource> buffer =
            views != nullptr ? Resource::FindBuffer(views[i].BufferLocation) : nullptr;
        if (buffer != nullptr) {
            vertex_buffers_[start + i] = std::move(buffer);
        } else {
            vertex_buffers_.erase(start + i);
        }
    }
    if (!LogsWork()) {
        return;
    }
    std::string strides;
    for (UINT i = 0; views != nullptr && i < count; ++i) {
        absl::StrAppendFormat(&strides, "%s%u", i == 0 ? "" : " ", views[i].StrideInBytes);
    }
    RecordState(absl::StrFormat("ID3D12GraphicsCommandList::IASetVertexBuffers(%u, %u, strides %s)",
                                start, count, strides));
}

// --- Barriers ------------------------------------------------------------------------------------

// Resource states are kept for the checks only.
void CommandList::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) {
    if (!checking_) {
        return;
    }
    for (UINT i = 0; barriers != nullptr && i < count; ++i) {
        const D3D12_RESOURCE_BARRIER& barrier = barriers[i];
        if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION) {
            // UAV and aliasing barriers order work, which the stand-in runs in order anyway;
            // they change no state.
            continue;
        }
        const D3D12_RESOURCE_TRANSITION_BARRIER& transition = barrier.Transition;
        if (transition.pResource == nullptr) {
            Report(D3D12_MESSAGE_ID_RESOURCE_BARRIER_BEFORE_AFTER_MISMATCH,
                   "invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: a transition of "
                   "no resource");
            continue;
        }
        if (transition.StateBefore == transition.StateAfter) {
            Report(D3D12_MESSAGE_ID_RESOURCE_BARRIER_MATCHING_STATES,
                   absl::StrFormat("invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: "
                                   "before and after states must be different (both %s)",
                                   StateText(transition.StateBefore)));
            continue;
        }
        ComPtr<ID3D12Resource> kept(transition.pResource);
        Record([this, kept, transition] {
            auto* resource = static_cast<Resource*>(kept.Get());
            if (execution_ == nullptr) {
                return;
            }
            execution_->Touch(resource);
            std::string fault = resource->States().Transition(
                transition.Subresource, transition.StateBefore, transition.StateAfter);
            if (!fault.empty()) {
                Report(D3D12_MESSAGE_ID_RESOURCE_BARRIER_BEFORE_AFTER_MISMATCH,
                       "invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: " + fault);
            }
        });
    }
}

void CommandList::SetPipelineState(ID3D12PipelineState* state) {
    pipeline_state_ = state;
}

// --- Queries -------------------------------------------------------------------------------------

namespace {

bool QueryFitsHeap(D3D12_QUERY_TYPE type, D3D12_QUERY_HEAP_TYPE heap) {
    switch (type) {
        case D3D12_QUERY_TYPE_OCCLUSION:
        case D3D12_QUERY_TYPE_BINARY_OCCLUSION:
            return heap == D3D12_QUERY_HEAP_TYPE_OCCLUSION;
        case D3D12_QUERY_TYPE_TIMESTAMP:
            return heap == D3D12_QUERY_HEAP_TYPE_TIMESTAMP ||
                   heap == D3D12_QUERY_HEAP_TYPE_COPY_QUEUE_TIMESTAMP;
        case D3D12_QUERY_TYPE_PIPELINE_STATISTICS:
            return heap == D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS;
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM0:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM1:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM2:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM3:
            return heap == D3D12_QUERY_HEAP_TYPE_SO_STATISTICS;
        default:
            return false;
    }
}

uint64_t QueryDataSize(D3D12_QUERY_TYPE type) {
    switch (type) {
        case D3D12_QUERY_TYPE_PIPELINE_STATISTICS:
            return sizeof(D3D12_QUERY_DATA_PIPELINE_STATISTICS);
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM0:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM1:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM2:
        case D3D12_QUERY_TYPE_SO_STATISTICS_STREAM3:
            return sizeof(D3D12_QUERY_DATA_SO_STATISTICS);
        default:
            return sizeof(uint64_t);
    }
}

// What is wrong with naming query `index` of `type` in the heap, or empty.
std::string QueryFault(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, uint64_t index) {
    if (heap == nullptr) {
        return "no query heap";
    }
    const D3D12_QUERY_HEAP_DESC& desc = static_cast<QueryHeap*>(heap)->Desc();
    if (!QueryFitsHeap(type, desc.Type)) {
        return absl::StrFormat("a query of type %d in a heap of type %d", static_cast<int>(type),
                               static_cast<int>(desc.Type));
    }
    if (index >= desc.Count) {
        return absl::StrFormat("query %u of a heap of %u", index, desc.Count);
    }
    return "";
}

// Timestamps of every queue of the process, in the order that executions take them.
uint64_t NextTimestamp() {
    constexpr uint64_t kTicksBetweenTimestamps = 1000;
    static std::atomic<uint64_t> ticks{0};
    return ticks.fetch_add(kTicksBetweenTimestamps) + kTicksBetweenTimestamps;
}

}  // namespace

QueryHeap::QueryHeap(ID3D12Device* device, const D3D12_QUERY_HEAP_DESC& desc)
    : D3D12DeviceChild(device),
      desc_(desc),
      words_per_query_(desc.Type == D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS
                           ? sizeof(D3D12_QUERY_DATA_PIPELINE_STATISTICS) / sizeof(uint64_t)
                       : desc.Type == D3D12_QUERY_HEAP_TYPE_SO_STATISTICS
                           ? sizeof(D3D12_QUERY_DATA_SO_STATISTICS) / sizeof(uint64_t)
                           : 1),
      results_(uint64_t{desc.Count} * words_per_query_),
      ended_(desc.Count) {}

void QueryHeap::End(uint32_t index, const uint64_t* result) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::copy_n(result, words_per_query_, results_.begin() + uint64_t{index} * words_per_query_);
    ended_[index] = true;
}

bool QueryHeap::Read(uint32_t index, uint64_t* result) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_[index]) {
        std::fill_n(result, words_per_query_, 0);
        return false;
    }
    std::copy_n(results_.begin() + uint64_t{index} * words_per_query_, words_per_query_, result);
    return true;
}

void CommandList::BeginQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) {
    std::string fault = QueryFault(heap, type, index);
    if (fault.empty() && type == D3D12_QUERY_TYPE_TIMESTAMP) {
        fault = "a timestamp query only ends";
    }
    if (fault.empty() && !open_queries_.try_emplace({heap, index}).second) {
        fault = absl::StrFormat("query %u is begun already", index);
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_BEGIN_END_QUERY_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::BeginQuery: " + fault);
    }
}

// The results are what the stand-in knows: the draws' samples (each passes the setting's
// samples) for occlusion, their input vertices for pipeline statistics, and a timestamp taken
// at execution; every other count is zero.
void CommandList::EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index) {
    std::string fault = QueryFault(heap, type, index);
    QueryCounts counts;
    if (fault.empty() && type != D3D12_QUERY_TYPE_TIMESTAMP) {
        auto open = open_queries_.find({heap, index});
        if (open == open_queries_.end()) {
            fault = absl::StrFormat("query %u was not begun", index);
        } else {
            counts = open->second;
            open_queries_.erase(open);
        }
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_BEGIN_END_QUERY_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::EndQuery: " + fault);
        return;
    }
    ComPtr<QueryHeap> kept(static_cast<QueryHeap*>(heap));
    Record([kept, type, index, counts] {
        std::array<uint64_t, QueryHeap::kMaxWordsPerQuery> result = {};
        switch (type) {
            case D3D12_QUERY_TYPE_TIMESTAMP:
                result[0] = NextTimestamp();
                break;
            case D3D12_QUERY_TYPE_OCCLUSION:
                result[0] = counts.samples;
                break;
            case D3D12_QUERY_TYPE_BINARY_OCCLUSION:
                result[0] = counts.samples != 0 ? 1 : 0;
                break;
            case D3D12_QUERY_TYPE_PIPELINE_STATISTICS:
                result[offsetof(D3D12_QUERY_DATA_PIPELINE_STATISTICS, IAVertices) /
                       sizeof(uint64_t)] = counts.vertices;
                break;
            default:
                break;
        }
        kept->End(index, result.data());
    });
}

void CommandList::CountDraw(uint64_t vertices) {
    if (open_queries_.empty()) {
        return;
    }
    uint64_t samples = Runtime::Get().GetSettings().samples_per_draw;
    for (auto& [query, counts] : open_queries_) {
        counts.samples += samples;
        counts.vertices += vertices;
    }
}

void CommandList::ResolveQueryData(ID3D12QueryHeap* heap,
                                   D3D12_QUERY_TYPE type,
                                   UINT first,
                                   UINT count,
                                   ID3D12Resource* destination,
                                   UINT64 offset) {
    std::string fault = QueryFault(heap, type, count == 0 ? first : uint64_t{first} + count - 1);
    if (fault.empty() && destination == nullptr) {
        fault = "no destination buffer";
    }
    const uint64_t result_bytes = QueryDataSize(type);
    if (fault.empty()) {
        // Near the top of the 64-bit range the end does not fit in 64 bits.
        uint64_t size = static_cast<Resource*>(destination)->Size();
        absl::uint128 end = absl::uint128(offset) + absl::uint128(result_bytes) * count;
        if (offset % 8 != 0 || end > size) {
            fault = absl::StrFormat("%u results from offset %u end at byte %u of a buffer of %u",
                                    count, offset, end, size);
        }
    }
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_RESOLVE_QUERY_DATA_INVALID_PARAMETERS,
               "invalid query: ID3D12GraphicsCommandList::ResolveQueryData: " + fault);
        return;
    }
    RecordUse(destination, 0, D3D12_RESOURCE_STATE_COPY_DEST, "the query resolve destination");
    ComPtr<QueryHeap> kept_heap(static_cast<QueryHeap*>(heap));
    ComPtr<ID3D12Resource> kept_destination(destination);
    Record([this, kept_heap, kept_destination, first, count, offset, result_bytes] {
        auto* buffer = static_cast<Resource*>(kept_destination.Get());
        std::array<uint64_t, QueryHeap::kMaxWordsPerQuery> result;
        for (UINT i = 0; i < count; ++i) {
            if (!kept_heap->Read(first + i, result.data())) {
                Report(D3D12_MESSAGE_ID_RESOLVE_QUERY_INVALID_QUERY_STATE,
                       absl::StrFormat("invalid query: ID3D12CommandQueue::ExecuteCommandLists: "
                                       "ResolveQueryData of query %u, which no execution ended",
                                       first + i));
            }
            // The query type fits the heap, so its results are as long as the heap's.
            std::memcpy(buffer->Bytes() + offset + i * result_bytes, result.data(), result_bytes);
        }
    });
}

}  // namespace vorn::platform::d3d_standin
