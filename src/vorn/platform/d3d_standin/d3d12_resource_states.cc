// ResourceStates: the state of each subresource of a Direct3D 12 resource, as the debug layer
// tracks it across barriers, uses and the ends of executions.

#include "vorn/platform/d3d_standin/d3d12_resource_states.h"

#include "absl/strings/str_format.h"

namespace vorn::platform::d3d_standin {
namespace {

// Used both to recognise uses that leave the contents alone and, for buffers and
// simultaneous-access textures, as the set of reads that can be combined in one promotion.
constexpr uint32_t kReadOnlyStates =
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER | D3D12_RESOURCE_STATE_INDEX_BUFFER |
    D3D12_RESOURCE_STATE_DEPTH_READ | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT |
    D3D12_RESOURCE_STATE_COPY_SOURCE | D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
// What a texture without simultaneous access is promoted to: the shader-resource and copy-source
// states, which decay, and the copy destination, which does not.
constexpr uint32_t kPromotableTextureReads = D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                             D3D12_RESOURCE_STATE_COPY_SOURCE;

// Whether all bits of `state` lie in `set`. Zero is the common state and would be a subset of
// anything, so it is excluded: a barrier from the common state does not match a subresource
// already promoted to a read.
bool Within(uint32_t state, uint32_t set) {
    return state != 0 && (state & ~set) == 0;
}

}  // namespace

std::string StateText(D3D12_RESOURCE_STATES state) {
    return absl::StrFormat("0x%x", static_cast<uint32_t>(state));
}

ResourceStates::ResourceStates(uint32_t subresource_count,
                               D3D12_RESOURCE_STATES initial,
                               bool always_decays,
                               bool fixed)
    : states_(subresource_count, State{initial}), always_decays_(always_decays), fixed_(fixed) {}

std::string ResourceStates::Transition(uint32_t subresource,
                                       D3D12_RESOURCE_STATES before,
                                       D3D12_RESOURCE_STATES after) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fixed_) {
        return "a resource of an upload or readback heap cannot change its state";
    }
    // For the all-subresources value, which is all ones, `end` wraps to 0 here; the branch below
    // replaces both bounds.
    uint32_t first = subresource;
    uint32_t end = subresource + 1;
    if (subresource == D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
        first = 0;
        end = SubresourceCount();
    } else if (subresource >= SubresourceCount()) {
        return absl::StrFormat("subresource %u of a resource of %u", subresource,
                               SubresourceCount());
    }
    std::string finding;
    for (uint32_t i = first; i < end; ++i) {
        State& state = states_[i];
        // A read-only promotion holds the states of its uses, of which the barrier may name more
        // that the layer did not see; the layer accepts any promotable read-only combination.
        bool matches = state.state == before ||
                       (state.promoted_read &&
                        Within(before, always_decays_ ? kReadOnlyStates : kPromotableTextureReads));
        // Only the first mismatch is kept, but the loop goes on so that every named subresource
        // reaches the after-state. One wrong barrier thus does not cause findings at each later
        // use.
        if (!matches && finding.empty()) {
            finding =
                absl::StrFormat("the before-state %s of subresource %u differs from its state %s",
                                StateText(before), i, StateText(state.state));
        }
        state.state = after;
        // The state now comes from an explicit barrier, so this promotion no longer makes the
        // texture decay at the end of the execution.
        state.promoted_read = false;
    }
    return finding;
}

std::string ResourceStates::Use(uint32_t subresource,
                                D3D12_RESOURCE_STATES required,
                                bool any_of,
                                bool copy_queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (subresource >= SubresourceCount()) {
        return absl::StrFormat("subresource %u of a resource of %u", subresource,
                               SubresourceCount());
    }
    State& state = states_[subresource];
    // Noted before the state is checked, so a use that ends in a finding still makes the
    // subresource decay.
    state.used_on_copy_queue = state.used_on_copy_queue || copy_queue;
    uint32_t held = state.state;
    // With 0xC0 held, a use that requires 0x40 is met; one that requires 0x840 is met only with
    // `any_of`.
    if (any_of ? (held & required) != 0 : (held & required) == required) {
        return "";
    }
    bool read = Within(required, kReadOnlyStates);
    // Promotion starts from the common state or widens an earlier read promotion. A state set by a
    // barrier is never widened, and fixed resources are never promoted.
    if (!fixed_ && (held == D3D12_RESOURCE_STATE_COMMON || state.promoted_read)) {
        D3D12_RESOURCE_STATES promoted = required;
        if (any_of) {
            // The lowest bit of the alternatives stands for the use.
            promoted = static_cast<D3D12_RESOURCE_STATES>(required & (~required + 1));
            read = Within(promoted, kReadOnlyStates);
        }
        if (held == D3D12_RESOURCE_STATE_COMMON) {
            // Buffers and simultaneous-access textures may be promoted to writes too.
            // `promoted_read` is then false, but Decay resets them anyway through
            // `always_decays_`.
            if (always_decays_ || Within(promoted, kPromotableTextureReads)) {
                state.state = promoted;
                state.promoted_read = read;
                return "";
            }
            // `promoted_read` stays false, which is what keeps a texture in the copy destination
            // state when Decay runs.
            if (promoted == D3D12_RESOURCE_STATE_COPY_DEST) {
                state.state = promoted;
                return "";
            }
        } else if (read &&
                   Within(promoted, always_decays_ ? kReadOnlyStates : kPromotableTextureReads)) {
            // Reads add up: 0x40 held and a copy source use of 0x800 give 0x840, so both uses are
            // then met without a barrier.
            state.state = static_cast<D3D12_RESOURCE_STATES>(held | promoted);
            return "";
        }
    }
    return absl::StrFormat("subresource %u is in state %s where the use needs %s%s", subresource,
                           StateText(state.state), any_of ? "one of " : "", StateText(required));
}

void ResourceStates::Decay() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (State& state : states_) {
        if (!fixed_ && (always_decays_ || state.promoted_read || state.used_on_copy_queue)) {
            state.state = D3D12_RESOURCE_STATE_COMMON;
        }
        // The flags describe one execution only and are cleared even where the state stays, so
        // they cannot cause a decay after a later one.
        state.promoted_read = false;
        state.used_on_copy_queue = false;
    }
}

D3D12_RESOURCE_STATES ResourceStates::Get(uint32_t subresource) {
    std::lock_guard<std::mutex> lock(mutex_);
    return subresource < SubresourceCount() ? states_[subresource].state
                                            : D3D12_RESOURCE_STATE_COMMON;
}

}  // namespace vorn::platform::d3d_standin
