// The stand-in's Direct3D 11 immediate context: copies, clears and maps on the CPU, work recorded.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "vorn/platform/d3d_standin/d3d11_context.h"
#include "vorn/platform/d3d_standin/findings.h"
#include "vorn/platform/d3d_standin/multisample_resolve.h"

namespace vorn::platform::d3d_standin {
namespace {

// More slots than any stage has: a call naming more is ignored, as the platform ignores it.
constexpr UINT kMaxSlots = 128;
// The constant-buffer, sampler and vertex-buffer slots fit one 32-bit mask each.
constexpr UINT kMaskSlots = 32;

// Sets the bit of each slot that a call fills with an object and clears it for each it empties.
template <typename T>
void SetSlotBits(uint32_t* mask, UINT start, UINT count, T* const* objects) {
    // A start of 32 or more would make the shifts below undefined, so the mask is left as it is. A
    // call that names slots past the mask changes nothing.
    if (start >= kMaskSlots) {
        return;
    }
    // Subtracting from the slot limit cannot wrap, as adding `start` and a huge `count` could.
    // With start 30 and count 5, two slots remain: 30 and 31.
    count = std::min(count, kMaskSlots - start);
    uint32_t filled = 0;
    // A null array leaves `filled` at zero, so the whole range is marked empty, the same as an
    // array of nulls.
    for (UINT i = 0; objects != nullptr && i < count; ++i) {
        filled |= static_cast<uint32_t>(objects[i] != nullptr) << i;
    }
    // Shifting a 32-bit value by 32 is undefined, so a full range gets its all-ones mask directly.
    // For start 2 and objects {a, null, b}, `filled` is 0b101 and `range` 0b111: bits 2 and 4 are
    // set, bit 3 is cleared and the rest keep their value.
    uint32_t range = count == kMaskSlots ? ~0u : (uint32_t{1} << count) - 1;
    *mask = (*mask & ~(range << start)) | (filled << start);
}

// The slots whose bits are set, lowest first, from `first` on.
template <typename Visit>
void ForEachSlot(uint64_t mask, const Visit& visit, uint32_t first = 0) {
    // The mask shrinks as the slot rises, so the loop stops after the highest set bit. With mask
    // 0b1010 and `first` 64 it visits slots 65 and 67. The 64-bit parameter takes the 32-bit slot
    // masks as well as the words of the shader-resource mask.
    for (uint32_t slot = first; mask != 0; ++slot, mask >>= 1) {
        if ((mask & 1) != 0) {
            visit(slot);
        }
    }
}

// Joins the objects' names for the log. A null array gives one "-" per slot, and the cap on slots
// bounds the text and the reads from the array whatever count the caller passes.
template <typename T>
std::string Names(UINT count, T* const* objects) {
    std::vector<std::string> names;
    for (UINT i = 0; i < count && i < kMaxSlots; ++i) {
        names.push_back(objects != nullptr ? ObjectName(objects[i]) : "-");
    }
    return absl::StrJoin(names, " ");
}

// Turns a wide string into UTF-8 for the log, taking each wide character as one code point. A null
// pointer gives an empty string. The code's size picks the length of the sequence: 0xE9 becomes
// the two bytes 0xC3 0xA9, and 0x20AC the three bytes 0xE2 0x82 0xAC.
std::string Utf8(LPCWSTR text) {
    std::string result;
    for (; text != nullptr && *text != 0; ++text) {
        auto code = static_cast<uint32_t>(*text);
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xc0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xe0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            result += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            result += static_cast<char>(0xf0 | ((code >> 18) & 0x07));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            result += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return result;
}

// The reason that the clears hand to CannotClear when the packing of their value fails, worded to
// follow the call's text and a colon.
std::string UnpackedFormat(DXGI_FORMAT format) {
    return absl::StrFormat("it does not write texels of format %d", static_cast<int>(format));
}

// Begin uses this to pick the queries that gather samples from draws; the other types stay out of
// the running list.
bool IsOcclusion(D3D11_QUERY type) {
    return type == D3D11_QUERY_OCCLUSION || type == D3D11_QUERY_OCCLUSION_PREDICATE;
}

// The box of a copy or update in a subresource: the whole subresource without one.
TexelBox BoxOrWhole(const D3D11_BOX* box, const SubresourceLayout& layout) {
    // The box comes back unchecked, and may be empty or reach outside the subresource. Callers
    // test it with IsEmptyBox and then BoxFits before they touch any bytes.
    if (box == nullptr) {
        return WholeBox(layout);
    }
    return {box->left, box->top, box->front, box->right, box->bottom, box->back};
}

// The format a subresource's texels copy in: its plane's, for a video format.
DXGI_FORMAT SubresourceFormat(const D3D11Storage& storage, uint32_t subresource) {
    // Planes of one video format can differ in texel format, so copies compare the formats of the
    // two planes and not those of the whole resources.
    return PlaneFormat(storage.format, storage.PlaneOf(subresource));
}

// Where sample `sample` of a subresource lies: the samples of each subresource follow one
// another.
SubresourceLayout SampleLayout(const SubresourceLayout& layout, uint32_t sample) {
    // Size and pitches stay the same and the offset alone moves. With a depth pitch of 1024 bytes
    // and a depth of 1, sample 3 starts 3072 bytes after sample 0. The product is taken in 64 bits
    // so that large surfaces do not overflow it.
    SubresourceLayout placed = layout;
    placed.offset += uint64_t{sample} * layout.depth_pitch * layout.depth;
    return placed;
}

}  // namespace

// --- Multithread lock and annotations ------------------------------------------------------------

void D3D11Multithread::Enter() {
    // The lock is held from here until Leave, across calls by the application. Logging after the
    // lock is taken, and in Leave before it is given up, keeps both lines inside the locked span.
    mutex_.lock();
    LogCall("ID3D11Multithread::Enter");
}

void D3D11Multithread::Leave() {
    // Logged while the lock is still held, so another thread's Enter line cannot come between this
    // call and its line.
    LogCall("ID3D11Multithread::Leave");
    mutex_.unlock();
}

BOOL D3D11Multithread::SetMultithreadProtected(BOOL protect) {
    LogCall(absl::StrFormat("ID3D11Multithread::SetMultithreadProtected(%d)", protect));
    // The exchange stores the new setting and fetches the former one in a single step, so two
    // threads that switch it at once each get a consistent answer. Any nonzero BOOL counts as on.
    return protected_.exchange(protect != FALSE) ? TRUE : FALSE;
}

BOOL D3D11Multithread::GetMultithreadProtected() {
    return protected_ ? TRUE : FALSE;
}

// Answers as under a profiling tool: the depth of the events begun before.
INT D3D11Annotation::BeginEvent(LPCWSTR name) {
    LogCall(absl::StrFormat("ID3DUserDefinedAnnotation::BeginEvent(%s)", Utf8(name)));
    // The first event answers 0 and one nested inside it answers 1; EndEvent counts back down.
    return depth_++;
}

INT D3D11Annotation::EndEvent() {
    LogCall("ID3DUserDefinedAnnotation::EndEvent");
    // Lowers the depth by one but not below zero, even when threads end events at once. A failed
    // exchange reloads `depth`, and the loop then tests the fresh value for zero again.
    int depth = depth_.load();
    while (depth > 0 && !depth_.compare_exchange_weak(depth, depth - 1)) {
    }
    // After a successful exchange `depth` still holds the value from before it, so one less is the
    // number of events still open: ending the inner of two events answers 1. An end without a
    // begin answers -1 and leaves the count at zero.
    return depth > 0 ? depth - 1 : -1;
}

void D3D11Annotation::SetMarker(LPCWSTR name) {
    LogCall(absl::StrFormat("ID3DUserDefinedAnnotation::SetMarker(%s)", Utf8(name)));
}

// --- Context -------------------------------------------------------------------------------------

D3D11ImmediateContext::D3D11ImmediateContext(D3D11Device* device)
    : device_(device), checking_(device->IsChecking()), multithread_(this), annotation_(this) {}

HRESULT D3D11ImmediateContext::QueryInterface(REFIID riid, void** object) {
    // The output pointer is tested before anything is written through it. Past this point it is
    // set on both paths: to the interface found, or to null with E_NOINTERFACE.
    if (object == nullptr) {
        return E_POINTER;
    }
    // The context interfaces derive from one another in a single line, so one pointer to the
    // newest serves them all. The lock and the annotations are separate member objects and need
    // their own pointers.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(ID3D11DeviceChild) ||
        riid == __uuidof(ID3D11DeviceContext) || riid == __uuidof(ID3D11DeviceContext1) ||
        riid == __uuidof(ID3D11DeviceContext2) || riid == __uuidof(ID3D11DeviceContext3) ||
        riid == __uuidof(ID3D11DeviceContext4)) {
        *object = static_cast<ID3D11DeviceContext4*>(this);
    } else if (riid == __uuidof(ID3D11Multithread)) {
        *object = static_cast<ID3D11Multithread*>(&multithread_);
    } else if (riid == __uuidof(ID3DUserDefinedAnnotation)) {
        *object = static_cast<ID3DUserDefinedAnnotation*>(&annotation_);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The reference handed out is counted on the device, whichever of the interfaces was asked
    // for.
    AddRef();
    return S_OK;
}

ULONG D3D11ImmediateContext::AddRef() {
    // The context has no count of its own. A reference to it is a reference to the device, so
    // holding the context keeps the device alive too, and the counts that the two report are the
    // same.
    return device_->AddRef();
}

ULONG D3D11ImmediateContext::Release() {
    return device_->Release();
}

void D3D11ImmediateContext::GetDevice(ID3D11Device** device) {
    if (device != nullptr) {
        // The caller receives a reference of its own and has to release it.
        device_->AddRef();
        *device = device_;
    }
}

// Logs the call and answers whether predication skips it. Copies, updates, resolves and clears go
// through here before they touch memory, so they must not log the same call again. Draws and
// dispatches make the same test in RecordWork, which adds the bound state to the line.
bool D3D11ImmediateContext::Suppressed(const std::string& call) {
    // Work is skipped when the predicate's outcome equals the value given to SetPredication: with
    // FALSE, a predicate that did not pass suppresses. Until its query has ended there is no
    // outcome, so the work runs.
    bool suppressed = predicate_ != nullptr && predicate_->ended &&
                      predicate_->Passed() == (predicate_value_ != FALSE);
    if (Logging()) {
        LogCall(suppressed ? call + " suppressed by predication" : call);
    }
    return suppressed;
}

// The common end of draws and dispatches: logs the call with the bound state, adds to the running
// occlusion queries and ticks. The call's text comes from a callable, so it is formatted only when
// logging is on. `compute` selects which state is logged and keeps dispatches out of the occlusion
// counts.
template <typename Describe>
void D3D11ImmediateContext::RecordWork(bool compute, const Describe& describe) {
    // The same condition as in Suppressed; a change to one has to be made in the other, or draws
    // and copies would follow different predication rules.
    bool suppressed = predicate_ != nullptr && predicate_->ended &&
                      predicate_->Passed() == (predicate_value_ != FALSE);
    if (Logging()) {
        std::string state =
            compute ? absl::StrFormat(" [cs %s, uavs %s]", compute_shader_,
                                      compute_unordered_access_views_)
                    : absl::StrFormat(
                          " [vs %s, ps %s, layout %s, topology %d, vertex buffers %s, "
                          "index buffer %s, targets %s, depth %s, uavs %s]",
                          vertex_shader_, pixel_shader_, input_layout_, topology_, vertex_buffers_,
                          index_buffer_, render_targets_, depth_stencil_, unordered_access_views_);
        // Suppressed work is logged as well, with a note, so the log shows the calls made and not
        // just those that took effect.
        LogCall(describe() + state + (suppressed ? " suppressed by predication" : ""));
    }
    // Leaving here means that suppressed draws add no samples to occlusion queries and do not
    // tick.
    if (suppressed) {
        return;
    }
    // Dispatches rasterize nothing, so occlusion queries count draws alone.
    if (!compute && !running_occlusion_queries_.empty()) {
        // No coverage is computed: the count per draw comes from the settings. If it is set to
        // 100, two draws between Begin and End leave the query at 200, and a setting of 0 makes
        // everything seem hidden.
        uint64_t samples = Runtime::Get().GetSettings().samples_per_draw;
        for (const auto& query : running_occlusion_queries_) {
            query->samples += samples;
        }
    }
    Tick();
}

// The common end of the clears: writes one packed texel over all that the view covers. `value`
// holds the texel's bytes; `mask` is null except for depth-stencil clears, which may change just
// part of a texel. It also logs the call through Suppressed, so callers log nothing themselves
// when they get this far.
void D3D11ImmediateContext::FillView(const std::string& call,
                                     D3D11ViewStorage* view,
                                     const uint8_t* value,
                                     const uint8_t* mask) {
    if (Suppressed(call)) {
        return;
    }
    Tick();
    D3D11Storage& storage = *view->storage;
    const D3D11ViewRange& range = view->range;
    if (range.buffer) {
        // The elements as one row of texels.
        TexelSize element = {range.element_bytes, 1};
        // The test for zero comes first, as the remainder would otherwise divide by zero. A range
        // of 100 bytes with elements of 16 is refused, since 4 bytes would be left over.
        if (range.element_bytes == 0 || range.byte_count % range.element_bytes != 0) {
            Report("invalid clear: elements of a size the buffer does not hold");
            return;
        }
        // A range of 256 bytes with elements of 16 becomes a row of 16 texels with a pitch of 256.
        // Height and depth keep the defaults of the layout type.
        SubresourceLayout layout;
        layout.offset = range.first_byte;
        layout.width = static_cast<uint32_t>(range.byte_count / range.element_bytes);
        layout.row_pitch = static_cast<uint32_t>(range.byte_count);
        layout.depth_pitch = layout.row_pitch;
        // A view of no elements is valid and writes nothing.
        if (layout.width != 0) {
            FillBox(storage.Bytes(), layout, WholeBox(layout), element, value, mask);
        }
        return;
    }
    TexelSize texel = storage.GetTexelSize();
    for (uint32_t layer = range.first_layer; layer < range.first_layer + range.layer_count;
         ++layer) {
        for (uint32_t mip = range.first_mip; mip < range.first_mip + range.mip_count; ++mip) {
            // Subresources are numbered mip first and then layer: with 5 mip levels, mip 1 of
            // layer 2 is number 11. The view's mips and layers are used without a bounds test, so
            // its range must already lie inside the resource.
            const SubresourceLayout& layout =
                storage.subresources[mip + layer * storage.mip_levels];
            TexelBox box = WholeBox(layout);
            // Depth shrinks from mip to mip, so the view's slices are clamped to what this mip
            // has. With depth 4, first slice 2 and 8 slices, the box runs from 2 to 4. Comparing
            // the count with the slices left, not adding it first, keeps a count of all bits set
            // from wrapping.
            box.front = std::min(range.first_slice, layout.depth);
            box.back = range.slice_count > layout.depth - box.front ? layout.depth
                                                                    : box.front + range.slice_count;
            // A small mip may hold none of the view's slices. With depth 1 and first slice 2,
            // front and back are both 1 and the mip is skipped.
            if (box.front < box.back) {
                // Every sample gets the same value, so a resolve after the clear finds samples
                // that agree.
                for (uint32_t sample = 0; sample < storage.sample_count; ++sample) {
                    FillBox(storage.Bytes(), SampleLayout(layout, sample), box, texel, value, mask);
                }
            }
        }
    }
}

// --- Binding -------------------------------------------------------------------------------------

void D3D11ImmediateContext::BindConstantBuffers(Stage stage,
                                                UINT start,
                                                UINT count,
                                                ID3D11Buffer* const* buffers) {
    // Records which slots are filled, not with what: the draw and dispatch checks need just that
    // to name a slot that a shader reads and nobody filled.
    SetSlotBits(&bound_slots_[stage].constant_buffers, start, count, buffers);
}

void D3D11ImmediateContext::BindSamplers(Stage stage,
                                         UINT start,
                                         UINT count,
                                         ID3D11SamplerState* const* samplers) {
    SetSlotBits(&bound_slots_[stage].samplers, start, count, samplers);
}

// Defines one setter per use for constant buffers and samplers. The slot bits are updated before
// the logging test, so the checks see the right state with logging off. The method's name is
// pasted into the logged text, so the two cannot drift apart.
#define VORN_STANDIN_SET_SLOTS(Method, Type, Bind, STAGE)                              \
    void D3D11ImmediateContext::Method(UINT start, UINT count, Type* const* objects) { \
        Bind(STAGE, start, count, objects);                                            \
        if (Logging()) {                                                               \
            LogCall(absl::StrFormat("ID3D11DeviceContext::" #Method "(%u, %s)", start, \
                                    Names(count, objects)));                           \
        }                                                                              \
    }

VORN_STANDIN_SET_SLOTS(VSSetConstantBuffers, ID3D11Buffer, BindConstantBuffers, kVertexStage)
VORN_STANDIN_SET_SLOTS(PSSetConstantBuffers, ID3D11Buffer, BindConstantBuffers, kPixelStage)
VORN_STANDIN_SET_SLOTS(CSSetConstantBuffers, ID3D11Buffer, BindConstantBuffers, kComputeStage)
VORN_STANDIN_SET_SLOTS(VSSetSamplers, ID3D11SamplerState, BindSamplers, kVertexStage)
VORN_STANDIN_SET_SLOTS(PSSetSamplers, ID3D11SamplerState, BindSamplers, kPixelStage)
VORN_STANDIN_SET_SLOTS(CSSetSamplers, ID3D11SamplerState, BindSamplers, kComputeStage)
#undef VORN_STANDIN_SET_SLOTS

#define VORN_STANDIN_SET_SHADER_RESOURCES(Method, STAGE)                                  \
    void D3D11ImmediateContext::Method(UINT start, UINT count,                            \
                                       ID3D11ShaderResourceView* const* views) {          \
        BindShaderResources(STAGE, "ID3D11DeviceContext::" #Method, start, count, views); \
        LogCall(absl::StrFormat("ID3D11DeviceContext::" #Method "(%u, %s)", start,        \
                                Names(count, views)));                                    \
    }

VORN_STANDIN_SET_SHADER_RESOURCES(VSSetShaderResources, kVertexStage)
VORN_STANDIN_SET_SHADER_RESOURCES(PSSetShaderResources, kPixelStage)
VORN_STANDIN_SET_SHADER_RESOURCES(CSSetShaderResources, kComputeStage)
#undef VORN_STANDIN_SET_SHADER_RESOURCES

// --- Hazards -------------------------------------------------------------------------------------

std::optional<D3D11ImmediateContext::BoundView> D3D11ImmediateContext::BindingOf(IUnknown* view) {
    D3D11ViewStorage* storage = view != nullptr ? ViewStorageOf(view) : nullptr;
    auto* identity =
        storage != nullptr ? dynamic_cast<D3D11Identity*>(storage->resource.Get()) : nullptr;
    if (identity == nullptr) {
        return std::nullopt;
    }
    return BoundView{identity->GetObjectId(), storage->range};
}

// Two bindings conflict when they name the same resource and share at least one subresource, that
// is, both a mip level and an array layer.
bool D3D11ImmediateContext::Overlap(const BoundView& a, const BoundView& b) {
    if (a.resource != b.resource) {
        return false;
    }
    // Byte ranges are not compared: two views of one buffer conflict even if they cover separate
    // parts of it.
    if (a.range.buffer || b.range.buffer) {
        return true;
    }
    // Compares half-open ranges in 64 bits, so a count of all bits set cannot wrap. Mips 0 and 1
    // against mip 2 give 0 < 3 but not 2 < 2, hence no overlap: a pass may read one mip level
    // while it writes the next.
    auto overlaps = [](uint64_t first_a, uint64_t count_a, uint64_t first_b, uint64_t count_b) {
        return first_a < first_b + count_b && first_b < first_a + count_a;
    };
    return overlaps(a.range.first_mip, a.range.mip_count, b.range.first_mip, b.range.mip_count) &&
           overlaps(a.range.first_layer, a.range.layer_count, b.range.first_layer,
                    b.range.layer_count);
}

void D3D11ImmediateContext::Report(const std::string& message) {
    device_->Report(message);
}

// Keeps the table of resources bound for reading. Together with BindOutput it holds the rule that
// no tracked read overlaps a tracked write, and writing wins whichever was bound first: here the
// new read is refused, there the old read is dropped.
void D3D11ImmediateContext::BindShaderResources(Stage stage,
                                                const char* method,
                                                UINT start,
                                                UINT count,
                                                ID3D11ShaderResourceView* const* views) {
    // The tables serve the findings alone, so without checking they are not kept at all.
    if (!checking_) {
        return;
    }
    // Slots outside the named range keep their binding. A null array empties each slot in the
    // range.
    for (UINT i = 0; i < count && start + i < kMaxSlots; ++i) {
        std::optional<BoundView> bound =
            views != nullptr ? BindingOf(views[i]) : std::optional<BoundView>();
        // The old entry goes before any test, so the slot cannot keep its former view when the new
        // one is null, unidentified or refused.
        shader_resources_.erase({stage, start + i});
        // The slot counts as filled by any view that is not null, even one that BindingOf cannot
        // identify, so that such a view brings no warning of an empty slot.
        bound_slots_[stage].SetShaderResource(start + i, views != nullptr && views[i] != nullptr);
        if (!bound.has_value()) {
            continue;
        }
        bool written = false;
        // Looks through the outputs of all kinds, so a texture still bound as a render target is
        // also caught when a compute shader is to read it.
        for (const auto& [output, view] : outputs_) {
            written = written || Overlap(*bound, view);
        }
        if (written) {
            Report(
                absl::StrFormat("invalid binding: %s: the resource of slot %u is bound for "
                                "writing, so the runtime leaves it unbound",
                                method, start + i));
            // Undoes the bit set above. A later draw or dispatch whose shader reads this slot is
            // then warned about it as an empty one.
            bound_slots_[stage].SetShaderResource(start + i, false);
            continue;
        }
        shader_resources_[{stage, start + i}] = *bound;
    }
}

// Puts one view into an output slot, or empties the slot when the view is null. Reads in all
// stages that overlap the new output are reported and dropped first, so the entry added at the end
// conflicts with none of them.
void D3D11ImmediateContext::BindOutput(const char* method, Output kind, UINT slot, IUnknown* view) {
    if (!checking_) {
        return;
    }
    // Erasing first makes a null view an unbind, and frees the slot of its former resource before
    // the new one is entered.
    outputs_.erase({kind, slot});
    std::optional<BoundView> bound = BindingOf(view);
    if (!bound.has_value()) {
        return;
    }
    // Indexed by the stage's value, so the order has to follow that enumeration; WarnOfEmptySlots
    // keeps the same table.
    static const char* const kStageNames[] = {"vertex", "pixel", "compute"};
    // The loop erases as it goes: `erase` answers the next entry, and the iterator is advanced by
    // hand only when the entry stays. Advancing an erased iterator would be undefined.
    for (auto it = shader_resources_.begin(); it != shader_resources_.end();) {
        if (Overlap(*bound, it->second)) {
            Report(
                absl::StrFormat("invalid binding: %s: a resource bound for reading (%s shader "
                                "resource slot %u) is bound for writing, so the runtime "
                                "unbinds it from reading",
                                method, kStageNames[it->first.first], it->first.second));
            // The slot's bit is cleared with the table entry, so the empty-slot warnings agree
            // with what the hazard check left bound.
            bound_slots_[it->first.first].SetShaderResource(it->first.second, false);
            it = shader_resources_.erase(it);
        } else {
            ++it;
        }
    }
    outputs_[{kind, slot}] = *bound;
}

// Drops every output of one kind. Setting render targets replaces the whole set, so after three
// targets a call with one must also empty slots 1 and 2, or later reads of those textures would be
// reported as conflicts.
void D3D11ImmediateContext::UnbindOutputs(Output kind) {
    if (!checking_) {
        return;
    }
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        it = it->first.first == kind ? outputs_.erase(it) : std::next(it);
    }
}

// Draws outnumber the binds of shaders and input layouts, so the match of their signatures is
// decided at the bind.
void D3D11ImmediateContext::MatchInputLayout() {
    // Starts from a match, which also stands when no layout is bound; CheckDraw has a separate
    // finding for that case.
    input_layout_matches_ = true;
    if (!checking_ || !input_layout_bound_) {
        return;
    }
    // Signatures are lists of words parted by spaces. Each word of the shader's list must appear
    // in the layout's, in any order, and the layout may hold more: a shader with "A B" matches a
    // layout with "C B A", but not one with "A C".
    std::vector<std::string> laid_out = absl::StrSplit(input_layout_signature_, ' ');
    // Skipping empty pieces matters for a shader without inputs: its empty signature gives no
    // words to look for, so any layout matches.
    for (absl::string_view input :
         absl::StrSplit(vertex_shader_signature_, ' ', absl::SkipEmpty())) {
        if (std::find(laid_out.begin(), laid_out.end(), input) == laid_out.end()) {
            input_layout_matches_ = false;
            return;
        }
    }
}

// Reports the first fault in the bound state, then warns of empty slots if there was none. The
// draw methods do not use the answer: they record the work either way, and a faulty draw shows up
// through its finding.
bool D3D11ImmediateContext::CheckDraw(const char* method) {
    if (!checking_) {
        return true;
    }
    // Render targets without a pixel shader are no fault: the draw runs, depth and stencil
    // still work, and nothing is written to the targets.
    const char* fault = nullptr;
    // The tests run from the most basic to the most specific and stop at the first hit, so a draw
    // without a vertex shader is not also blamed for its layout. A shader with an empty signature
    // needs no input layout.
    if (!vertex_shader_bound_) {
        fault = "no vertex shader is bound";
    } else if (!vertex_shader_signature_.empty() && !input_layout_bound_) {
        fault = "the vertex shader reads inputs, but no input layout is bound";
    } else if (!input_layout_matches_) {
        fault =
            "the input layout was made for a vertex shader whose inputs differ from the bound "
            "one's";
    }
    if (fault != nullptr) {
        Report(absl::StrFormat("invalid draw: ID3D11DeviceContext::%s: %s", method, fault));
        return false;
    }
    // Keeps the slots that the layout reads and no buffer fills: reading 0b0101 with 0b0001 bound
    // leaves 0b0100, a warning for slot 2. These are warnings under a platform message id and do
    // not make the answer false.
    ForEachSlot(input_slots_ & ~bound_vertex_buffers_, [&](uint32_t slot) {
        device_->Warn(D3D11_MESSAGE_ID_DEVICE_DRAW_VERTEX_BUFFER_NOT_SET,
                      absl::StrFormat("invalid draw: ID3D11DeviceContext::%s: the input layout "
                                      "reads vertex buffer slot %u, but none is bound",
                                      method, slot));
    });
    CheckSlots(kVertexStage, method);
    CheckSlots(kPixelStage, method);
    return true;
}

// Warns once for each slot that the stage's shader uses while nothing is bound there, across
// constant buffers, shader resources and samplers. It serves draws and dispatches; the stage
// decides which of the two words the message uses.
void D3D11ImmediateContext::WarnOfEmptySlots(Stage stage, const char* method) {
    static const char* const kStageNames[] = {"vertex", "pixel", "compute"};
    // Slots that are filled but unused do not matter. With no shader bound the used set is empty,
    // and so is this one.
    const ResourceSlots missing = used_slots_[stage].Without(bound_slots_[stage]);
    auto warn = [&](D3D11_MESSAGE_ID id, const char* what, uint32_t slot) {
        device_->Warn(id, absl::StrFormat("invalid %s: ID3D11DeviceContext::%s: the %s shader "
                                          "expects %s at slot %u, but none is bound",
                                          stage == kComputeStage ? "dispatch" : "draw", method,
                                          kStageNames[stage], what, slot));
    };
    ForEachSlot(missing.constant_buffers, [&](uint32_t slot) {
        warn(D3D11_MESSAGE_ID_DEVICE_DRAW_CONSTANT_BUFFER_NOT_SET, "a constant buffer", slot);
    });
    // Shader-resource slots outnumber the bits of one word, so they span several 64-bit words.
    // Passing the word's first slot turns bit 3 of word 1 into slot 67.
    for (uint32_t word = 0; word < std::size(missing.shader_resources); ++word) {
        ForEachSlot(
            missing.shader_resources[word],
            [&](uint32_t slot) {
                warn(D3D11_MESSAGE_ID_DEVICE_DRAW_SHADERRESOURCEVIEW_NOT_SET,
                     "a shader-resource view", slot);
            },
            word * 64);
    }
    ForEachSlot(missing.samplers, [&](uint32_t slot) {
        warn(D3D11_MESSAGE_ID_DEVICE_DRAW_SAMPLER_NOT_SET, "a sampler", slot);
    });
}

// Writes the log line alone and leaves the slot bits untouched. Each range is printed as first
// constant and count, such as "16+32".
void D3D11ImmediateContext::LogConstantBuffers1(const char* method,
                                                UINT start,
                                                UINT count,
                                                ID3D11Buffer* const* buffers,
                                                const UINT* first_constants,
                                                const UINT* constant_counts) {
    if (!Logging()) {
        return;
    }
    std::vector<std::string> ranges;
    // Both arrays are needed to print a range. If either is null the loop does not start and the
    // ranges come out empty.
    for (UINT i = 0;
         first_constants != nullptr && constant_counts != nullptr && i < count && i < kMaxSlots;
         ++i) {
        ranges.push_back(absl::StrFormat("%u+%u", first_constants[i], constant_counts[i]));
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext1::%s(%u, %s, %s)", method, start,
                            Names(count, buffers), absl::StrJoin(ranges, " ")));
}

void D3D11ImmediateContext::VSSetShader(ID3D11VertexShader* shader,
                                        ID3D11ClassInstance* const*,
                                        UINT) {
    // The cast gives null for a null shader and for an object of another implementation, and
    // either then counts as no shader bound.
    auto* object = dynamic_cast<D3D11ShaderObject<ID3D11VertexShader>*>(shader);
    vertex_shader_bound_ = object != nullptr;
    vertex_shader_signature_ = object != nullptr ? object->InputSignature() : "";
    used_slots_[kVertexStage] = object != nullptr ? object->GetResourceSlots() : ResourceSlots{};
    // Must follow the new signature and come before the logging test, since CheckDraw relies on
    // this result and does not compare the signatures again.
    MatchInputLayout();
    // What the checks need is stored above this line. The shader's name below serves the log alone
    // and is kept up to date only while logging is on.
    if (!Logging()) {
        return;
    }
    vertex_shader_ = ObjectName(shader);
    LogCall(absl::StrFormat("ID3D11DeviceContext::VSSetShader(%s)", vertex_shader_));
}

void D3D11ImmediateContext::PSSetShader(ID3D11PixelShader* shader,
                                        ID3D11ClassInstance* const*,
                                        UINT) {
    auto* object = dynamic_cast<D3D11ShaderObject<ID3D11PixelShader>*>(shader);
    // No flag records whether a pixel shader is bound, as a draw without one is valid. An empty
    // set of slots then keeps CheckDraw from warning about resources that nobody reads.
    used_slots_[kPixelStage] = object != nullptr ? object->GetResourceSlots() : ResourceSlots{};
    if (!Logging()) {
        return;
    }
    pixel_shader_ = ObjectName(shader);
    LogCall(absl::StrFormat("ID3D11DeviceContext::PSSetShader(%s)", pixel_shader_));
}

void D3D11ImmediateContext::CSSetShader(ID3D11ComputeShader* shader,
                                        ID3D11ClassInstance* const*,
                                        UINT) {
    auto* object = dynamic_cast<D3D11ShaderObject<ID3D11ComputeShader>*>(shader);
    // Dispatches compare this set with the filled slots of the compute stage, so it is renewed on
    // each bind, and emptied when the shader is null.
    used_slots_[kComputeStage] = object != nullptr ? object->GetResourceSlots() : ResourceSlots{};
    if (!Logging()) {
        return;
    }
    compute_shader_ = ObjectName(shader);
    LogCall(absl::StrFormat("ID3D11DeviceContext::CSSetShader(%s)", compute_shader_));
}

void D3D11ImmediateContext::CSSetUnorderedAccessViews(UINT start,
                                                      UINT count,
                                                      ID3D11UnorderedAccessView* const* views,
                                                      const UINT*) {
    // Unlike the render targets, slots outside the named range stay bound, so no UnbindOutputs
    // comes first. A null array unbinds each slot of the range.
    for (UINT i = 0; i < count && start + i < kMaxSlots; ++i) {
        BindOutput("ID3D11DeviceContext::CSSetUnorderedAccessViews", kComputeUavOutput, start + i,
                   views != nullptr ? views[i] : nullptr);
    }
    if (!Logging()) {
        return;
    }
    // Holds the names given in the latest call, which is what dispatches print as their bound
    // state.
    compute_unordered_access_views_ = Names(count, views);
    LogCall(absl::StrFormat("ID3D11DeviceContext::CSSetUnorderedAccessViews(%u, %s)", start,
                            compute_unordered_access_views_));
}

void D3D11ImmediateContext::IASetInputLayout(ID3D11InputLayout* layout) {
    auto* object = dynamic_cast<D3D11InputLayoutObject*>(layout);
    input_layout_bound_ = object != nullptr;
    input_layout_signature_ = object != nullptr ? object->InputSignature() : "";
    // Without a layout no vertex-buffer slot is expected, so the draw check has none to warn
    // about.
    input_slots_ = object != nullptr ? object->GetInputSlots() : 0;
    // The match depends on both the layout and the vertex shader, so it is settled again here as
    // in VSSetShader; the two may be bound in either order.
    MatchInputLayout();
    if (!Logging()) {
        return;
    }
    input_layout_ = ObjectName(layout);
    LogCall(absl::StrFormat("ID3D11DeviceContext::IASetInputLayout(%s)", input_layout_));
}

void D3D11ImmediateContext::IASetVertexBuffers(UINT start,
                                               UINT count,
                                               ID3D11Buffer* const* buffers,
                                               const UINT* strides,
                                               const UINT* offsets) {
    // Done before the logging test, because CheckDraw compares these bits with the slots that the
    // input layout reads.
    SetSlotBits(&bound_vertex_buffers_, start, count, buffers);
    if (!Logging()) {
        return;
    }
    vertex_buffers_ = Names(count, buffers);
    std::vector<std::string> layout;
    // Prints each buffer as stride and offset, such as "16/0". A missing array prints as zeros and
    // is not read.
    for (UINT i = 0; i < count && i < kMaxSlots; ++i) {
        layout.push_back(absl::StrFormat("%u/%u", strides != nullptr ? strides[i] : 0,
                                         offsets != nullptr ? offsets[i] : 0));
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext::IASetVertexBuffers(%u, %s, %s)", start,
                            vertex_buffers_, absl::StrJoin(layout, " ")));
}

void D3D11ImmediateContext::IASetIndexBuffer(ID3D11Buffer* buffer,
                                             DXGI_FORMAT format,
                                             UINT offset) {
    // The draw checks do not look at the index buffer, so its binding matters to the log alone.
    if (!Logging()) {
        return;
    }
    index_buffer_ = ObjectName(buffer);
    LogCall(absl::StrFormat("ID3D11DeviceContext::IASetIndexBuffer(%s, format %d, %u)",
                            index_buffer_, format, offset));
}

void D3D11ImmediateContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    topology_ = topology;
    LogCall(absl::StrFormat("ID3D11DeviceContext::IASetPrimitiveTopology(%d)", topology));
}

void D3D11ImmediateContext::OMSetRenderTargets(UINT count,
                                               ID3D11RenderTargetView* const* views,
                                               ID3D11DepthStencilView* depth_stencil) {
    // A call sets the complete list of targets, so the earlier ones go first, including those in
    // slots that this call does not name.
    UnbindOutputs(kRenderTargetOutput);
    for (UINT i = 0; views != nullptr && i < count && i < kMaxSlots; ++i) {
        BindOutput("ID3D11DeviceContext::OMSetRenderTargets", kRenderTargetOutput, i, views[i]);
    }
    // The depth-stencil view has a single slot, which BindOutput empties itself. A null view
    // therefore unbinds it without a call to UnbindOutputs.
    BindOutput("ID3D11DeviceContext::OMSetRenderTargets", kDepthStencilOutput, 0, depth_stencil);
    if (!Logging()) {
        return;
    }
    render_targets_ = Names(count, views);
    depth_stencil_ = ObjectName(depth_stencil);
    LogCall(absl::StrFormat("ID3D11DeviceContext::OMSetRenderTargets(%s, %s)", render_targets_,
                            depth_stencil_));
}

// Counts of all bits set keep what is bound.
void D3D11ImmediateContext::OMSetRenderTargetsAndUnorderedAccessViews(
    UINT target_count,
    ID3D11RenderTargetView* const* targets,
    ID3D11DepthStencilView* depth_stencil,
    UINT start,
    UINT view_count,
    ID3D11UnorderedAccessView* const* views,
    const UINT*) {
    constexpr char kMethod[] = "ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews";
    // The keep value leaves the targets and the depth-stencil view as they are, so neither the
    // unbind nor the binds may run. Without this test it would be taken as a count and the loop
    // would read past the caller's array.
    if (target_count != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL) {
        UnbindOutputs(kRenderTargetOutput);
        for (UINT i = 0; targets != nullptr && i < target_count && i < kMaxSlots; ++i) {
            BindOutput(kMethod, kRenderTargetOutput, i, targets[i]);
        }
        BindOutput(kMethod, kDepthStencilOutput, 0, depth_stencil);
    }
    // Decided apart from the targets, so a call can replace one half and keep the other. Replacing
    // drops all earlier graphics views, also those below `start`.
    if (view_count != D3D11_KEEP_UNORDERED_ACCESS_VIEWS) {
        UnbindOutputs(kGraphicsUavOutput);
        for (UINT i = 0; views != nullptr && i < view_count && start + i < kMaxSlots; ++i) {
            BindOutput(kMethod, kGraphicsUavOutput, start + i, views[i]);
        }
    }
    if (!Logging()) {
        return;
    }
    // The same two tests again for the logged text: a half that is kept retains its former names,
    // so the line shows what is bound after the call.
    if (target_count != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL) {
        render_targets_ = Names(target_count, targets);
        depth_stencil_ = ObjectName(depth_stencil);
    }
    if (view_count != D3D11_KEEP_UNORDERED_ACCESS_VIEWS) {
        unordered_access_views_ = Names(view_count, views);
    }
    LogCall(absl::StrFormat(
        "ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(%s, %s, %u, %s)",
        render_targets_, depth_stencil_, start, unordered_access_views_));
}

void D3D11ImmediateContext::OMSetBlendState(ID3D11BlendState* state,
                                            const FLOAT factor[4],
                                            UINT sample_mask) {
    // No pixels are produced by draws, so blending has no effect beyond this line. The blend
    // factor is not part of the text.
    if (!Logging()) {
        return;
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext::OMSetBlendState(%s, 0x%x)", ObjectName(state),
                            sample_mask));
}

void D3D11ImmediateContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT reference) {
    if (!Logging()) {
        return;
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext::OMSetDepthStencilState(%s, %u)",
                            ObjectName(state), reference));
}

void D3D11ImmediateContext::RSSetState(ID3D11RasterizerState* state) {
    if (!Logging()) {
        return;
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext::RSSetState(%s)", ObjectName(state)));
}

void D3D11ImmediateContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
    if (!Logging()) {
        return;
    }
    std::vector<std::string> boxes;
    // Each viewport prints as corner and size, such as "0,0 1920x1080". A null array gives an
    // empty list whatever the count.
    for (UINT i = 0; viewports != nullptr && i < count && i < kMaxSlots; ++i) {
        boxes.push_back(absl::StrFormat("%g,%g %gx%g", viewports[i].TopLeftX, viewports[i].TopLeftY,
                                        viewports[i].Width, viewports[i].Height));
    }
    LogCall(absl::StrFormat("ID3D11DeviceContext::RSSetViewports(%s)", absl::StrJoin(boxes, " ")));
}

void D3D11ImmediateContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
    if (!Logging()) {
        return;
    }
    std::vector<std::string> boxes;
    // Scissor rectangles print as left, top, right and bottom edges, not as corner and size: a 100
    // by 50 rectangle at 10,20 reads "10,20,110,70".
    for (UINT i = 0; rects != nullptr && i < count && i < kMaxSlots; ++i) {
        boxes.push_back(absl::StrFormat("%d,%d,%d,%d", rects[i].left, rects[i].top, rects[i].right,
                                        rects[i].bottom));
    }
    LogCall(
        absl::StrFormat("ID3D11DeviceContext::RSSetScissorRects(%s)", absl::StrJoin(boxes, " ")));
}

void D3D11ImmediateContext::ClearState() {
    LogCall("ID3D11DeviceContext::ClearState");
    // Single objects go back to "-", the lists of names below to empty text, so that draws after
    // this call log no object that is no longer bound.
    vertex_shader_ = pixel_shader_ = compute_shader_ = input_layout_ = "-";
    index_buffer_ = depth_stencil_ = "-";
    topology_ = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    vertex_buffers_.clear();
    render_targets_.clear();
    unordered_access_views_.clear();
    compute_unordered_access_views_.clear();
    // Predication ends here as well, so later work runs until a new predicate is set. Occlusion
    // queries already begun are left running: they are not bound state.
    predicate_ = nullptr;
    predicate_value_ = FALSE;
    vertex_shader_bound_ = input_layout_bound_ = false;
    vertex_shader_signature_.clear();
    input_layout_signature_.clear();
    // Agrees with what MatchInputLayout gives when no layout is bound, so there is no need to call
    // it.
    input_layout_matches_ = true;
    shader_resources_.clear();
    outputs_.clear();
    // Both sets go together. Clearing the filled slots alone would leave the old shaders' needs
    // behind and bring warnings for shaders that are no longer bound.
    for (Stage stage : {kVertexStage, kPixelStage, kComputeStage}) {
        used_slots_[stage] = {};
        bound_slots_[stage] = {};
    }
    input_slots_ = bound_vertex_buffers_ = 0;
}

// --- Work ----------------------------------------------------------------------------------------

void D3D11ImmediateContext::Draw(UINT vertex_count, UINT first_vertex) {
    // The check comes first, so its findings precede the work in the order of events. Its answer
    // is unused: a draw with a fault is still logged and still counts for occlusion queries.
    CheckDraw("Draw");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::Draw(%u, %u)", vertex_count, first_vertex);
    });
}

void D3D11ImmediateContext::DrawIndexed(UINT index_count, UINT first_index, INT base_vertex) {
    CheckDraw("DrawIndexed");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DrawIndexed(%u, %u, %d)", index_count,
                               first_index, base_vertex);
    });
}

void D3D11ImmediateContext::DrawInstanced(UINT vertex_count,
                                          UINT instance_count,
                                          UINT first_vertex,
                                          UINT first_instance) {
    // The same path as a plain draw. The instance count reaches the log but does not scale the
    // occlusion samples, which grow by one fixed amount per call.
    CheckDraw("DrawInstanced");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DrawInstanced(%u, %u, %u, %u)", vertex_count,
                               instance_count, first_vertex, first_instance);
    });
}

void D3D11ImmediateContext::DrawIndexedInstanced(UINT index_count,
                                                 UINT instance_count,
                                                 UINT first_index,
                                                 INT base_vertex,
                                                 UINT first_instance) {
    CheckDraw("DrawIndexedInstanced");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DrawIndexedInstanced(%u, %u, %u, %d, %u)",
                               index_count, instance_count, first_index, base_vertex,
                               first_instance);
    });
}

void D3D11ImmediateContext::DrawInstancedIndirect(ID3D11Buffer* buffer, UINT offset) {
    // The buffer's arguments are not read, so the log names the buffer and the offset in place of
    // counts. For occlusion queries the call weighs as much as any other draw.
    CheckDraw("DrawInstancedIndirect");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DrawInstancedIndirect(%s, %u)",
                               ObjectName(buffer), offset);
    });
}

void D3D11ImmediateContext::DrawIndexedInstancedIndirect(ID3D11Buffer* buffer, UINT offset) {
    CheckDraw("DrawIndexedInstancedIndirect");
    RecordWork(false, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DrawIndexedInstancedIndirect(%s, %u)",
                               ObjectName(buffer), offset);
    });
}

void D3D11ImmediateContext::Dispatch(UINT x, UINT y, UINT z) {
    // Group counts above the platform's limit per dimension are reported as findings, and the
    // dispatch is still recorded afterwards.
    for (const std::string& finding :
         OversizedDispatchFindings("ID3D11DeviceContext::Dispatch", x, y, z,
                                   D3D11_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION)) {
        Report(finding);
    }
    CheckSlots(kComputeStage, "Dispatch");
    RecordWork(true, [&] {
        return absl::StrFormat("ID3D11DeviceContext::Dispatch(%u, %u, %u)", x, y, z);
    });
}

void D3D11ImmediateContext::DispatchIndirect(ID3D11Buffer* buffer, UINT offset) {
    // The group counts lie in the buffer and are not read here, so the test for oversized
    // dispatches that Dispatch makes has no counterpart.
    CheckSlots(kComputeStage, "DispatchIndirect");
    RecordWork(true, [&] {
        return absl::StrFormat("ID3D11DeviceContext::DispatchIndirect(%s, %u)", ObjectName(buffer),
                               offset);
    });
}

// --- Copies --------------------------------------------------------------------------------------

void D3D11ImmediateContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
    // Comes before the arguments are examined: a copy that predication suppresses raises no
    // findings, but is logged in either case.
    if (Suppressed(absl::StrFormat("ID3D11DeviceContext::CopyResource(%s, %s)",
                                   ObjectName(destination), ObjectName(source)))) {
        return;
    }
    Tick();
    D3D11Storage* to = StorageOf(destination);
    D3D11Storage* from = StorageOf(source);
    // The null tests lead, so the later terms can follow the pointers. A resource may not be
    // copied onto itself, and the sizes must be equal for the single block copy at the end to stay
    // within both.
    bool same = to != nullptr && from != nullptr && to != from &&
                to->dimension == from->dimension && to->Size() == from->Size() &&
                to->subresources.size() == from->subresources.size() &&
                to->GetTexelSize().bytes == from->GetTexelSize().bytes;
    // Equal total sizes do not prove equal shapes: 64 × 32 and 32 × 64 take the same number of
    // bytes. Hence the extents of every subresource are compared, up to the first difference.
    for (size_t i = 0; same && i < to->subresources.size(); ++i) {
        same = to->subresources[i].width == from->subresources[i].width &&
               to->subresources[i].height == from->subresources[i].height &&
               to->subresources[i].depth == from->subresources[i].depth;
    }
    if (!same) {
        Report("invalid copy: resources of different shapes");
        return;
    }
    if (!CopyCompatible(to->format, from->format)) {
        Report("invalid copy: resources of formats that do not copy to each other");
        return;
    }
    // With shapes, texel bytes and total size equal, the whole storage is copied at once, all
    // subresources included. The resources differ, so source and destination are separate objects.
    std::memcpy(to->Bytes(), from->Bytes(), from->Size());
}

// Textures of different dimensions copy too, one depth slice of a 3D texture to or from a
// layer of a 2D one.
void D3D11ImmediateContext::CopySubresourceRegion(ID3D11Resource* destination,
                                                  UINT destination_subresource,
                                                  UINT x,
                                                  UINT y,
                                                  UINT z,
                                                  ID3D11Resource* source,
                                                  UINT source_subresource,
                                                  const D3D11_BOX* box) {
    // Built ahead of the predication test because the logged text needs it. A missing box reads
    // "all".
    std::string box_text = box != nullptr
                               ? absl::StrFormat("%u,%u,%u-%u,%u,%u", box->left, box->top,
                                                 box->front, box->right, box->bottom, box->back)
                               : "all";
    if (Suppressed(absl::StrFormat(
            "ID3D11DeviceContext::CopySubresourceRegion(%s, %u, %u, %u, %u, %s, %u, %s)",
            ObjectName(destination), destination_subresource, x, y, z, ObjectName(source),
            source_subresource, box_text))) {
        return;
    }
    Tick();
    D3D11Storage* to = StorageOf(destination);
    D3D11Storage* from = StorageOf(source);
    // Formats of one family copy; so do, byte for byte, a block-compressed format's blocks and
    // an uncompressed format's texels of a block's bytes, one texel to one block (the only blocks
    // are the compressed formats' 4 × 4). Buffers have no format.
    if (to == nullptr || from == nullptr || destination_subresource >= to->subresources.size() ||
        source_subresource >= from->subresources.size() ||
        (to == from && destination_subresource == source_subresource) ||
        (to->dimension == D3D11_RESOURCE_DIMENSION_BUFFER) !=
            (from->dimension == D3D11_RESOURCE_DIMENSION_BUFFER) ||
        to->GetTexelSize(destination_subresource).bytes !=
            from->GetTexelSize(source_subresource).bytes ||
        !CopyCompatible(SubresourceFormat(*to, destination_subresource),
                        SubresourceFormat(*from, source_subresource)) ||
        to->sample_count != from->sample_count) {
        Report("invalid copy: resources or subresources that do not match");
        return;
    }
    // Applies when either resource can be a depth-stencil target, or when there are several
    // samples. A box that happens to span the whole subresource is refused too: the box must be
    // null and the offset zero.
    if ((to->sample_count != 1 ||
         ((to->bind_flags | from->bind_flags) & D3D11_BIND_DEPTH_STENCIL) != 0) &&
        (box != nullptr || x != 0 || y != 0 || z != 0)) {
        Report(
            "invalid copy: multisampled and depth-stencil resources copy whole subresources, "
            "without a box or an offset");
        return;
    }
    const SubresourceLayout& target = to->subresources[destination_subresource];
    const SubresourceLayout& origin = from->subresources[source_subresource];
    // Taken per subresource, since the planes of a video format can have texels of different
    // sizes.
    const TexelSize to_texel = to->GetTexelSize(destination_subresource);
    const TexelSize from_texel = from->GetTexelSize(source_subresource);
    const TexelBox region = BoxOrWhole(box, origin);
    // An empty box is a copy of nothing and no fault. As this comes before the bounds test, it
    // draws no finding even where it lies outside the subresource.
    if (IsEmptyBox(region)) {
        return;
    }
    // The box's blocks land on as many blocks of the destination, each side counted in whole
    // blocks of its physical extent.
    const uint64_t right =
        x + uint64_t{BlockCount(region.right - region.left, from_texel.block)} * to_texel.block;
    // From a format with 4 × 4 blocks to one with single texels, a region 16 texels high is 4
    // blocks and lands on 4 rows. In the other direction 4 rows land on 16. The sum is kept in 64
    // bits because a large `y` could wrap it in 32.
    const uint64_t bottom =
        y + uint64_t{BlockCount(region.bottom - region.top, from_texel.block)} * to_texel.block;
    // Blocks have no extent in depth, so slices are counted one for one.
    const uint64_t back = uint64_t{z} + (region.back - region.front);
    // The source box is tested in its own texels and the target box in those of the destination.
    // The tests against the 32-bit limit stand before the casts, so a sum that is too large is
    // refused and not cut down to a small box that seems to fit.
    if (!BoxFits(origin, region, from_texel) || right > UINT32_MAX || bottom > UINT32_MAX ||
        back > UINT32_MAX ||
        !BoxFits(target,
                 {x, y, z, static_cast<uint32_t>(right), static_cast<uint32_t>(bottom),
                  static_cast<uint32_t>(back)},
                 to_texel)) {
        Report("invalid copy: out of bounds");
        return;
    }
    // The sample counts were found equal above, so sample n of the source goes to sample n of the
    // destination. A resource with a single sample takes one pass at offset zero.
    for (uint32_t sample = 0; sample < from->sample_count; ++sample) {
        CopyBox(to->Bytes(), SampleLayout(target, sample), to_texel, x, y, z, from->Bytes(),
                SampleLayout(origin, sample), from_texel, region);
    }
}

void D3D11ImmediateContext::UpdateSubresource(ID3D11Resource* destination,
                                              UINT subresource,
                                              const D3D11_BOX* box,
                                              const void* data,
                                              UINT row_pitch,
                                              UINT depth_pitch) {
    if (Suppressed(absl::StrFormat("ID3D11DeviceContext::UpdateSubresource(%s, %u, %u, %u)",
                                   ObjectName(destination), subresource, row_pitch, depth_pitch))) {
        return;
    }
    Tick();
    D3D11Storage* to = StorageOf(destination);
    // Only single-sampled resources of default usage take an update this way; dynamic and staging
    // ones are written through Map, and immutable ones not at all.
    if (to == nullptr || data == nullptr || subresource >= to->subresources.size() ||
        to->sample_count != 1 || to->usage != D3D11_USAGE_DEFAULT) {
        Report("invalid update: no data, or a resource that cannot take it");
        return;
    }
    const SubresourceLayout& target = to->subresources[subresource];
    TexelSize texel = to->GetTexelSize(subresource);
    TexelBox region = BoxOrWhole(box, target);
    // An empty box writes nothing and is not reported, as in CopySubresourceRegion.
    if (IsEmptyBox(region)) {
        return;
    }
    if (!BoxFits(target, region, texel)) {
        Report("invalid update: out of bounds");
        return;
    }
    // The data is the box alone, rows and slices at the given pitches.
    SubresourceLayout source;
    // The source has the size of the box and starts at the first byte of the data, whatever the
    // box's position in the destination.
    source.width = region.right - region.left;
    source.height = region.bottom - region.top;
    source.depth = region.back - region.front;
    // Counts whole blocks, rounded up: a width of 10 texels with blocks of 4 and 8 bytes per block
    // is 3 blocks, or 24 bytes. For formats without blocks this is simply width times texel bytes.
    uint32_t row_bytes = (source.width + texel.block - 1) / texel.block * texel.bytes;
    // A buffer is a single row, so the caller's row pitch is ignored for it. A pitch of zero
    // elsewhere is read as rows that follow one another without a gap.
    source.row_pitch =
        to->dimension == D3D11_RESOURCE_DIMENSION_BUFFER || row_pitch == 0 ? row_bytes : row_pitch;
    source.depth_pitch = depth_pitch;
    // The box's corner is the place in the destination, while the source is read from its own
    // origin: the two boxes have the same size but not the same position.
    CopyBox(to->Bytes(), target, texel, region.left, region.top, region.front,
            static_cast<const uint8_t*>(data), source, texel, WholeBox(source));
}

HRESULT D3D11ImmediateContext::Map(ID3D11Resource* resource,
                                   UINT subresource,
                                   D3D11_MAP type,
                                   UINT flags,
                                   D3D11_MAPPED_SUBRESOURCE* mapped) {
    // Logged before any test, so failed maps show up as well. The flags go no further than this
    // line, as there is no GPU work that a map could wait for.
    LogCall(absl::StrFormat("ID3D11DeviceContext::Map(%s, %u, type %d, flags 0x%x)",
                            ObjectName(resource), subresource, type, flags));
    // Checked ahead of the arguments: when the settings simulate a removed device, even an invalid
    // call answers with the removal.
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    D3D11Storage* storage = StorageOf(resource);
    if (storage == nullptr || subresource >= storage->subresources.size()) {
        return E_INVALIDARG;
    }
    // Every type but a plain read asks for write access; a read-write map needs both kinds of
    // access flag.
    bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    bool writes = type != D3D11_MAP_READ;
    // Discard and no-overwrite belong to dynamic resources, and a dynamic resource takes nothing
    // else. The comparison below enforces both directions: a plain write to a dynamic resource
    // fails, and so does a discard on a staging one.
    bool dynamic_write = type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE;
    if ((reads && (storage->cpu_access_flags & D3D11_CPU_ACCESS_READ) == 0) ||
        (writes && (storage->cpu_access_flags & D3D11_CPU_ACCESS_WRITE) == 0) ||
        (dynamic_write != (storage->usage == D3D11_USAGE_DYNAMIC)) || type < D3D11_MAP_READ ||
        type > D3D11_MAP_WRITE_NO_OVERWRITE) {
        return E_INVALIDARG;
    }
    // A subresource can be mapped once at a time. A second map fails until Unmap clears the mark,
    // while other subresources of the same resource can be mapped meanwhile.
    if (storage->mapped[subresource]) {
        return DXGI_ERROR_INVALID_CALL;
    }
    storage->mapped[subresource] = true;
    const SubresourceLayout& layout = storage->subresources[subresource];
    // The pointer leads straight into the storage, so writes take effect at once and reads see the
    // current bytes. A discard hands out the same memory with its former contents. With no place
    // for the answer, the subresource is still marked as mapped.
    if (mapped != nullptr) {
        mapped->pData = storage->Bytes() + layout.offset;
        mapped->RowPitch = layout.row_pitch;
        mapped->DepthPitch = layout.depth_pitch;
    }
    return S_OK;
}

void D3D11ImmediateContext::Unmap(ID3D11Resource* resource, UINT subresource) {
    LogCall(
        absl::StrFormat("ID3D11DeviceContext::Unmap(%s, %u)", ObjectName(resource), subresource));
    D3D11Storage* storage = StorageOf(resource);
    // The index is tested before the mark is read, as the marks are held per subresource.
    if (storage == nullptr || subresource >= storage->subresources.size() ||
        !storage->mapped[subresource]) {
        Report("invalid unmap: the subresource is not mapped");
        return;
    }
    // Nothing is copied back, because Map gave out the storage itself. Clearing the mark is what
    // lets the next Map succeed.
    storage->mapped[subresource] = false;
}

void D3D11ImmediateContext::GenerateMips(ID3D11ShaderResourceView* view) {
    // Called for its log line, with the note when predication applies. The answer is not needed,
    // since no work follows that would have to be skipped.
    Suppressed(absl::StrFormat("ID3D11DeviceContext::GenerateMips(%s)", ObjectName(view)));
}

void D3D11ImmediateContext::ResolveSubresource(ID3D11Resource* destination,
                                               UINT destination_subresource,
                                               ID3D11Resource* source,
                                               UINT source_subresource,
                                               DXGI_FORMAT format) {
    if (Suppressed(absl::StrFormat("ID3D11DeviceContext::ResolveSubresource(%s, %u, %s, %u, %d)",
                                   ObjectName(destination), destination_subresource,
                                   ObjectName(source), source_subresource, format))) {
        return;
    }
    Tick();
    D3D11Storage* to = StorageOf(destination);
    D3D11Storage* from = StorageOf(source);
    // The extents are read from the subresources below, so the indices must be proven first.
    // Source and destination must be different resources.
    if (to == nullptr || from == nullptr || to == from ||
        destination_subresource >= to->subresources.size() ||
        source_subresource >= from->subresources.size()) {
        Report("invalid resolve: resources or subresources that do not match");
        return;
    }
    const SubresourceLayout& target = to->subresources[destination_subresource];
    const SubresourceLayout& origin = from->subresources[source_subresource];
    // Judges formats, sample counts and extents together. Its fault carries the wording for the
    // report, so the rules and their messages stay in one place.
    ResolveFault fault =
        CheckResolve({to->format, to->sample_count, target.width, target.height},
                     {from->format, from->sample_count, origin.width, origin.height}, format);
    if (fault.kind != ResolveFault::kNone) {
        Report("invalid resolve: " + fault.text);
        return;
    }
    // The next-to-last size is the distance from one sample to the next, depth pitch times depth,
    // the same spacing that SampleLayout uses. The two have to change together.
    ResolveSamples(to->Bytes(), target, from->Bytes(), origin,
                   uint64_t{origin.depth_pitch} * origin.depth, from->sample_count, format);
}

// --- Clears --------------------------------------------------------------------------------------

bool D3D11ImmediateContext::CheckClear(const char* method,
                                       D3D11ViewStorage* storage,
                                       bool has_values) {
    // Each clear calls this before anything else, because both the call's text and the packing
    // read the view's storage and the values. The depth-stencil clear takes its values by value
    // and so passes true.
    if (storage != nullptr && has_values) {
        return true;
    }
    Report(absl::StrFormat("invalid clear: %s: %s", method,
                           storage == nullptr ? "no view of the device" : "no values"));
    return false;
}

// A clear that the device would run but the stand-in cannot (a format it does not pack) fails
// the test that makes it, so that nothing passes on values that were never written.
void D3D11ImmediateContext::CannotClear(const std::string& call, const std::string& reason) {
    // FillView would have logged the call, but it is not reached on this path, so the line is
    // written here. Predication is not asked either: the report comes even for a clear that would
    // have been suppressed.
    LogCall(call);
    Report(absl::StrFormat("the stand-in cannot perform this clear: %s: %s", call, reason));
}

void D3D11ImmediateContext::ClearRenderTargetView(ID3D11RenderTargetView* view,
                                                  const FLOAT color[4]) {
    constexpr char kMethod[] = "ID3D11DeviceContext::ClearRenderTargetView";
    D3D11ViewStorage* storage = ViewStorageOf(view);
    if (!CheckClear(kMethod, storage, color != nullptr)) {
        return;
    }
    // Built once and handed on, either to FillView, which logs it, or to CannotClear, which also
    // puts it into the report.
    std::string call = absl::StrFormat("%s(%s, %g %g %g %g)", kMethod, ObjectName(view), color[0],
                                       color[1], color[2], color[3]);
    uint8_t texel[kMaxTexelBytes];
    // The format is the view's and not the resource's, so a typed view of a typeless resource is
    // packed as the view reads it. The colour is packed once, and FillView repeats its bytes.
    if (!PackFloatTexel(storage->range.format, color, texel)) {
        CannotClear(call, UnpackedFormat(storage->range.format));
        return;
    }
    FillView(call, storage, texel, nullptr);
}

void D3D11ImmediateContext::ClearDepthStencilView(ID3D11DepthStencilView* view,
                                                  UINT flags,
                                                  FLOAT depth,
                                                  UINT8 stencil) {
    constexpr char kMethod[] = "ID3D11DeviceContext::ClearDepthStencilView";
    D3D11ViewStorage* storage = ViewStorageOf(view);
    if (!CheckClear(kMethod, storage, true)) {
        return;
    }
    std::string call =
        absl::StrFormat("%s(%s, 0x%x, %g, %u)", kMethod, ObjectName(view), flags, depth, stencil);
    uint8_t texel[kMaxTexelBytes];
    // Tells FillView which bits of the texel to change. A clear of depth alone in a format that
    // holds both parts has to leave the stencil bits in the same texel as they were.
    uint8_t mask[kMaxTexelBytes];
    // The flags decide which of the two parts are cleared; both values are passed in either case.
    if (!PackDepthStencilTexel(storage->range.format, (flags & D3D11_CLEAR_DEPTH) != 0,
                               (flags & D3D11_CLEAR_STENCIL) != 0, depth, stencil, texel, mask)) {
        CannotClear(call, UnpackedFormat(storage->range.format));
        return;
    }
    FillView(call, storage, texel, mask);
}

void D3D11ImmediateContext::ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* view,
                                                         const UINT values[4]) {
    constexpr char kMethod[] = "ID3D11DeviceContext::ClearUnorderedAccessViewUint";
    D3D11ViewStorage* storage = ViewStorageOf(view);
    if (!CheckClear(kMethod, storage, values != nullptr)) {
        return;
    }
    std::string call = absl::StrFormat("%s(%s, %u %u %u %u)", kMethod, ObjectName(view), values[0],
                                       values[1], values[2], values[3]);
    // Zeroed first, as the raw and structured case fills just the first four bytes.
    uint8_t texel[kMaxTexelBytes] = {};
    // Raw and structured buffers take the first value in every 32 bits.
    bool packed = storage->range.raw_or_structured
                      ? (std::memcpy(texel, values, sizeof(UINT)), true)
                      : PackUintTexel(storage->range.format, values, texel);
    if (!packed) {
        CannotClear(call, UnpackedFormat(storage->range.format));
        return;
    }
    // Works on a local copy of the view whose elements are 32-bit words, so the view itself keeps
    // its element size. A range of 96 bytes with structures of 48 is then filled as 24 words and
    // not as 2 elements.
    if (storage->range.raw_or_structured) {
        D3D11ViewStorage words = *storage;
        words.range.element_bytes = sizeof(UINT);
        FillView(call, &words, texel, nullptr);
        return;
    }
    FillView(call, storage, texel, nullptr);
}

void D3D11ImmediateContext::ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* view,
                                                          const FLOAT values[4]) {
    constexpr char kMethod[] = "ID3D11DeviceContext::ClearUnorderedAccessViewFloat";
    D3D11ViewStorage* storage = ViewStorageOf(view);
    if (!CheckClear(kMethod, storage, values != nullptr)) {
        return;
    }
    std::string call = absl::StrFormat("%s(%s, %g %g %g %g)", kMethod, ObjectName(view), values[0],
                                       values[1], values[2], values[3]);
    uint8_t texel[kMaxTexelBytes];
    // Raw and structured views have no format to convert floats to, so they are turned down before
    // the packing is tried.
    if (storage->range.raw_or_structured || !PackFloatTexel(storage->range.format, values, texel)) {
        CannotClear(call, UnpackedFormat(storage->range.format));
        return;
    }
    FillView(call, storage, texel, nullptr);
}

// --- Queries and predication ---------------------------------------------------------------------

void D3D11ImmediateContext::Begin(ID3D11Asynchronous* query) {
    LogCall(absl::StrFormat("ID3D11DeviceContext::Begin(%s)", ObjectName(query)));
    std::shared_ptr<D3D11QueryState> state = QueryStateOf(query);
    // Events and timestamps have no beginning, just an End. A Begin on one is logged and leaves
    // its state alone.
    if (state == nullptr || state->type == D3D11_QUERY_EVENT ||
        state->type == D3D11_QUERY_TIMESTAMP) {
        return;
    }
    // A query can be used again: its count starts from zero, and with `ended` cleared GetData
    // answers S_FALSE and a predicate made from it suppresses nothing until the next End.
    state->begun = true;
    state->ended = false;
    state->samples = 0;
    if (IsOcclusion(state->type)) {
        // Removing the query first keeps it in the list once, even if it is begun twice without an
        // End. Listed twice, it would gain double the samples from each draw.
        std::erase(running_occlusion_queries_, state);
        running_occlusion_queries_.push_back(state);
    }
}

void D3D11ImmediateContext::End(ID3D11Asynchronous* query) {
    LogCall(absl::StrFormat("ID3D11DeviceContext::End(%s)", ObjectName(query)));
    std::shared_ptr<D3D11QueryState> state = QueryStateOf(query);
    if (state == nullptr) {
        return;
    }
    // Draws after this point no longer add to the query. For a query that is not in the list the
    // call changes nothing, so events and timestamps can pass through here too.
    std::erase(running_occlusion_queries_, state);
    state->begun = false;
    state->ended = true;
    // Stored for queries of all types, though GetData hands it out for timestamps alone.
    state->timestamp = clock_;
}

// Work finishes as it is recorded, so an ended query has its data at once.
HRESULT D3D11ImmediateContext::GetData(ID3D11Asynchronous* query,
                                       void* data,
                                       UINT size,
                                       UINT flags) {
    LogCall(absl::StrFormat("ID3D11DeviceContext::GetData(%s, %u, 0x%x)", ObjectName(query), size,
                            flags));
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    std::shared_ptr<D3D11QueryState> state = QueryStateOf(query);
    // Null data asks just whether the query is done, and then the size does not matter. Otherwise
    // the size must be exactly that of the type's result, which the writes below rely on.
    if (state == nullptr || (data != nullptr && size != QueryDataSize(state->type))) {
        return E_INVALIDARG;
    }
    if (!state->ended) {
        // Not a failure but "not ready": a caller that polls will see this until End has been
        // called, and again after the query is begun anew.
        return S_FALSE;
    }
    if (data == nullptr) {
        return S_OK;
    }
    // Clears the whole result first, so the types without a case below answer zeros and not
    // whatever the caller's memory held.
    std::memset(data, 0, size);
    switch (state->type) {
        case D3D11_QUERY_EVENT:
            *static_cast<BOOL*>(data) = TRUE;
            break;
        // The predicate answers yes or no as a BOOL, while the plain occlusion query below answers
        // the 64-bit count itself.
        case D3D11_QUERY_OCCLUSION_PREDICATE:
            *static_cast<BOOL*>(data) = state->Passed() ? TRUE : FALSE;
            break;
        case D3D11_QUERY_OCCLUSION:
            *static_cast<UINT64*>(data) = state->samples;
            break;
        case D3D11_QUERY_TIMESTAMP:
            *static_cast<UINT64*>(data) = state->timestamp;
            break;
        // Declares a clock of 1,000,000,000 ticks per second that was not interrupted, so callers
        // read the difference of two timestamps as nanoseconds: 1,500 ticks are 1.5 microseconds.
        case D3D11_QUERY_TIMESTAMP_DISJOINT:
            *static_cast<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT*>(data) = {1000000000, FALSE};
            break;
        default:
            break;
    }
    return S_OK;
}

void D3D11ImmediateContext::SetPredication(ID3D11Predicate* predicate, BOOL value) {
    LogCall(absl::StrFormat("ID3D11DeviceContext::SetPredication(%s, %d)", ObjectName(predicate),
                            value));
    // Keeps the query's state and not its outcome. The outcome is looked up at each piece of work,
    // so beginning or ending the query after this call still changes what is suppressed.
    predicate_ = QueryStateOf(predicate);
    predicate_value_ = value;
}

// The context keeps no predicate object alive, so none is answered.
void D3D11ImmediateContext::GetPredication(ID3D11Predicate** predicate, BOOL* value) {
    // Either pointer may be null if the caller wants just the other answer.
    if (predicate != nullptr) {
        *predicate = nullptr;
    }
    if (value != nullptr) {
        *value = predicate_value_;
    }
}

// --- Submission, fences and annotations ----------------------------------------------------------

void D3D11ImmediateContext::Flush() {
    // Nothing is queued between calls, so there is no work to submit.
    LogCall("ID3D11DeviceContext::Flush");
}

void D3D11ImmediateContext::Flush1(D3D11_CONTEXT_TYPE type, HANDLE event) {
    LogCall(absl::StrFormat("ID3D11DeviceContext3::Flush1(%d)", type));
    // The event stands for the end of the work submitted so far. That work has run already, so the
    // event can be set before the call returns.
    if (event != nullptr) {
        SetPlatformEvent(event);
    }
}

D3D11_DEVICE_CONTEXT_TYPE D3D11ImmediateContext::GetType() {
    return D3D11_DEVICE_CONTEXT_IMMEDIATE;
}

UINT D3D11ImmediateContext::GetContextFlags() {
    return 0;
}

HRESULT D3D11ImmediateContext::Signal(ID3D11Fence* fence, UINT64 value) {
    LogCall(absl::StrFormat("ID3D11DeviceContext4::Signal(%s, %u)", ObjectName(fence), value));
    // Tested before the removed device, so a null fence or one of another implementation answers
    // E_INVALIDARG in both situations.
    auto* stand_in = dynamic_cast<D3D11FenceObject*>(fence);
    if (stand_in == nullptr) {
        return E_INVALIDARG;
    }
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    // Reaches the fence's timeline at once, since all work recorded before this call is complete.
    stand_in->GetTimeline()->Signal(value);
    return S_OK;
}

// The work after a wait would wait on the GPU; here it has run already, so the wait is only
// recorded.
HRESULT D3D11ImmediateContext::Wait(ID3D11Fence* fence, UINT64 value) {
    LogCall(absl::StrFormat("ID3D11DeviceContext4::Wait(%s, %u)", ObjectName(fence), value));
    // The value is not compared with the fence's timeline: a wait for a value that nobody has
    // signalled yet also succeeds at once.
    return dynamic_cast<D3D11FenceObject*>(fence) != nullptr ? S_OK : E_INVALIDARG;
}

BOOL D3D11ImmediateContext::IsAnnotationEnabled() {
    // Applications often skip their labels when this is false; answering TRUE lets those labels
    // reach the log.
    return TRUE;
}

void D3D11ImmediateContext::SetMarkerInt(LPCWSTR label, INT data) {
    LogCall(absl::StrFormat("ID3D11DeviceContext2::SetMarkerInt(%s, %d)", Utf8(label), data));
}

void D3D11ImmediateContext::BeginEventInt(LPCWSTR label, INT data) {
    // These context-level events are apart from those of D3D11Annotation: they do not move its
    // depth and answer nothing.
    LogCall(absl::StrFormat("ID3D11DeviceContext2::BeginEventInt(%s, %d)", Utf8(label), data));
}

void D3D11ImmediateContext::EndEvent() {
    LogCall("ID3D11DeviceContext2::EndEvent");
}

}  // namespace vorn::platform::d3d_standin
