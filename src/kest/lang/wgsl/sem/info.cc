// sem::Info: adding entries, generation checks, referenced overrides, severities and wrapping.

#include "kest/lang/wgsl/sem/info.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/sem/compound_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

namespace {

// Records and looks up semantic nodes by syntax node id, and answers which diagnostic severity
// applies at a node. Add and Replace in the header try a quick store first; what that rejects
// comes here, where Slot checks the generation and grows the table, and Put turns the address into
// a compact handle. Handles keeps the window biases and the handles in one block, starts with
// 2-byte handles and widens itself when they no longer suffice. Handle also remembers the last two
// windows used, on which the quick store depends.
wgsl::DiagnosticSeverity Lookup(const DiagnosticSeverities& severities,
                                const wgsl::DiagnosticRule& rule) {
    // A rule without an entry becomes kUndefined, which SeverityFor takes as the sign to look
    // further out.
    auto severity = severities.Get(rule);
    return severity.value_or(wgsl::DiagnosticSeverity::kUndefined);
}

}  // namespace

Info::Info() = default;

Info::Info(GenerationID generation_id) : generation_id_(generation_id) {}

// The source ends up with an empty table and no overrides but keeps its module, generation and
// origin, since those are plain copies.
Info::Info(Info&& other)
    : nodes_(std::move(other.nodes_)),
      referenced_overrides_(std::move(other.referenced_overrides_)),
      module_(other.module_),
      generation_id_(other.generation_id_),
      origin_(other.origin_) {}

Info& Info::operator=(Info&& other) {
    if (this != &other) {
        nodes_ = std::move(other.nodes_);
        referenced_overrides_ = std::move(other.referenced_overrides_);
        module_ = other.module_;
        generation_id_ = other.generation_id_;
        origin_ = other.origin_;
    }
    return *this;
}

Info::~Info() = default;

bool Info::Learn(uint32_t origin) {
    const GenerationID node_generation = ast::NodeOrigins::Get(origin).generation;
    if (node_generation == generation_id_) {
        // A table without a generation learns nothing: its origin stays 0 and nodes of other
        // origins keep coming through here.
        if (generation_id_) {
            origin_ = origin;
        }
        return true;
    }
    // The generations differ, so the node is taken if one of them is invalid, and no origin is
    // learnt from it.
    return SharesGeneration(node_generation);
}

const CastableBase* Info::EntryOfOtherOrigin(uint32_t origin, uint64_t id) const {
    return Entry(ast::NodeOrigins::Get(origin).generation, id);
}

Info Info::Wrap(const Info& inner) {
    Info info(inner.generation_id_);
    // A deep copy of the handles: entries added to either table later do not show in the other.
    // The semantic nodes themselves are shared, so they must outlive both tables.
    info.nodes_ = Handles(inner.nodes_);
    info.module_ = inner.module_;
    info.origin_ = inner.origin_;
    return info;
}

std::optional<uint64_t> Info::Slot(const ast::Node* ast_node) {
    if (ast_node == nullptr) {
        KEST_ICE << "KEST_ASSERT(ast_node != nullptr)";
        return std::nullopt;
    }
    const GenerationID node_generation = ast_node->generation_id;
    // Two valid generations that differ are refused; if either is invalid, the id is taken as it
    // stands.
    if (node_generation != generation_id_ && node_generation && generation_id_) {
        // The id would name another node of this table's generation: record nothing.
        ReportOtherGeneration(node_generation);
        return std::nullopt;
    }
    const uint64_t id = ast_node->node_id.value;
    if (nodes_.Length() < id + 1) {
        // Ids mostly arrive in rising order, one past the end: grow the storage geometrically,
        // but not past what a narrow table holds while the id fits it.
        uint64_t room = std::max<uint64_t>(id + 1, nodes_.Length() * 2);
        if (nodes_.IsNarrow() && id < Handles::kNarrowMost) {
            room = std::min(room, Handles::kNarrowMost);
        }
        nodes_.Reserve(room);
        // Sets the length to just id + 1, whatever room was reserved; ids skipped on the way
        // become empty entries.
        nodes_.Grow(id + 1);
    }
    return id;
}

void Info::Put(uint64_t id, const CastableBase* sem_node) {
    // On failure the entry at `id` keeps its former value.
    if (!nodes_.Put(id, sem_node)) {
        KEST_ICE << "semantic node at " << static_cast<const void*>(sem_node)
                 << " not recorded: off the 8-byte grid, or past the table's last address window";
    }
}

void Info::AddSlow(const ast::Node* ast_node, const CastableBase* sem_node) {
    if (std::optional<uint64_t> slot = Slot(ast_node)) {
        // Slot has already grown the table, so the unchecked index is in range here.
        KEST_ASSERT(nodes_[ast_node->node_id.value] == nullptr);
        Put(*slot, sem_node);
    }
}

void Info::ReplaceSlow(const ast::Node* ast_node, const CastableBase* sem_node) {
    if (std::optional<uint64_t> slot = Slot(ast_node)) {
        Put(*slot, sem_node);
    }
}

// Raises the length and not just the capacity, because QuickSet refuses an id at or beyond the
// length.
void Info::Grow(uint64_t count) {
    if (nodes_.Length() < count) {
        nodes_.Grow(count);
    }
}

Info::Handles::Handles(const Handles& other) {
    if (other.handles_ != nullptr) {
        // The width must be set before Reallocate, which sizes the block and places window 0 by
        // it.
        narrow_ = other.narrow_;
        Reallocate(other.Length(), other.window_room_);
        window_count_ = other.window_count_;
        for (uint32_t window = 0; window < window_count_; window++) {
            // A bias depends on its window's start and top bits, not on where the block lies, so
            // it can be copied unchanged into the new block.
            Bias(window) = other.Bias(window);
        }
        std::copy_n(reinterpret_cast<const std::byte*>(other.handles_),
                    other.Length() * other.EntryBytes(), reinterpret_cast<std::byte*>(handles_));
        wide_length_ = other.wide_length_;
        narrow_length_ = other.narrow_length_;
        last_window_ = other.last_window_;
        other_window_ = other.other_window_;
        last_top_ = other.last_top_;
        other_top_ = other.other_top_;
    }
}

// Leaves the source as a fresh table: no block, zero lengths, narrow and with no remembered
// window, so it can be filled again.
Info::Handles::Handles(Handles&& other) noexcept
    : handles_(std::exchange(other.handles_, nullptr)),
      wide_length_(std::exchange(other.wide_length_, 0)),
      narrow_length_(std::exchange(other.narrow_length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      window_count_(std::exchange(other.window_count_, 0)),
      window_room_(std::exchange(other.window_room_, 0)),
      narrow_(std::exchange(other.narrow_, true)),
      last_window_(std::exchange(other.last_window_, kNoWindow)),
      other_window_(std::exchange(other.other_window_, kNoWindow)),
      last_top_(std::exchange(other.last_top_, 0)),
      other_top_(std::exchange(other.other_top_, 0)) {}

Info::Handles& Info::Handles::operator=(Handles&& other) noexcept {
    if (this != &other) {
        // Must come before the members are overwritten: Free finds the start of the block from the
        // old handles_ and window_room_.
        Free();
        handles_ = std::exchange(other.handles_, nullptr);
        wide_length_ = std::exchange(other.wide_length_, 0);
        narrow_length_ = std::exchange(other.narrow_length_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        window_count_ = std::exchange(other.window_count_, 0);
        window_room_ = std::exchange(other.window_room_, 0);
        narrow_ = std::exchange(other.narrow_, true);
        last_window_ = std::exchange(other.last_window_, kNoWindow);
        other_window_ = std::exchange(other.other_window_, kNoWindow);
        last_top_ = std::exchange(other.last_top_, 0);
        other_top_ = std::exchange(other.other_top_, 0);
    }
    return *this;
}

Info::Handles::~Handles() {
    Free();
}

void Info::Handles::Free() {
    // handles_ points past the biases, so the address to release lies window_room_ words before
    // it. The lengths and capacity are left stale, and a caller that goes on using the table must
    // reset them.
    if (handles_ != nullptr) {
        ::operator delete(reinterpret_cast<void*>(BiasesStart(window_room_)));
        handles_ = nullptr;
    }
}

// `capacity` must not be below Length(), since all entries are copied, and narrow_ must not have
// changed while a block exists, since it decides the entry size. With 8-byte addresses, a narrow
// block of 4 biases and 100 handles takes 4 * 8 + 100 * 2 = 232 bytes, its handles starting at
// byte 32 and the bias of window 0 at byte 24.
void Info::Handles::Reallocate(uint64_t capacity, uint32_t window_room) {
    // More entries than a 32-bit length counts ask for what can never be granted, so that the
    // allocator reports the failure.
    const size_t bytes = capacity > UINT32_MAX
                             ? SIZE_MAX
                             : window_room * sizeof(uintptr_t) + capacity * EntryBytes();
    void* const block = ::operator new(bytes);
    auto* handles = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(block) +
                                                window_room * sizeof(uintptr_t));
    if (handles_ == nullptr) {
        // Window 0 starts at address 0: its first handle, the empty one, is null.
        handles_ = handles;
        window_room_ = window_room;
        window_count_ = 1;
        // The subtraction wraps around on purpose: adding the empty handle times 8 wraps back to
        // exactly 0, which makes an empty entry decode to null without a branch.
        Bias(0) = uintptr_t{0} - (uintptr_t{TopOf(0)} * kStep);
    } else {
        void* const old_block = reinterpret_cast<void*>(BiasesStart(window_room_));
        // The biases in use end where the handles start, in either block.
        const size_t bias_bytes = window_count_ * sizeof(uintptr_t);
        std::memcpy(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(handles) - bias_bytes),
                    reinterpret_cast<const void*>(BiasesStart(window_count_)), bias_bytes);
        std::memcpy(handles, handles_, Length() * EntryBytes());
        ::operator delete(old_block);
        // Replaced after the copies, because BiasesStart and Length's entries are still read
        // through the old handles_.
        handles_ = handles;
        window_room_ = window_room;
    }
    capacity_ = static_cast<uint32_t>(capacity);
}

void Info::Handles::Reserve(uint64_t count) {
    if (narrow_ && count > kNarrowMost) {
        if (handles_ != nullptr) {
            // Existing 2-byte entries cannot be reread as 4-byte ones, so they are converted into
            // a new block that already has the room.
            Widen(count);
            return;
        }
        // A table made for a large program is wide from the start.
        narrow_ = false;
    }
    if (count > capacity_) {
        // window_room_ is 0 before the first block, hence the lower limit.
        Reallocate(count, std::max(window_room_, kFirstWindowRoom));
    }
}

void Info::Handles::Grow(uint64_t count) {
    const uint64_t length = Length();
    if (count <= length) {
        return;
    }
    Reserve(count);
    // Tested after Reserve, which may have turned the table wide.
    if (narrow_) {
        // New entries need the empty pattern, not zero: a handle of zero belongs to the highest
        // window, not to window 0, and would not decode to null.
        std::fill(NarrowHandles() + length, NarrowHandles() + count, kNarrowEmpty);
        narrow_length_ = static_cast<uint32_t>(count);
    } else {
        std::fill(handles_ + length, handles_ + count, kEmpty);
        wide_length_ = static_cast<uint32_t>(count);
    }
}

void Info::Handles::Widen(uint64_t capacity) {
    // Builds a separate wide table and moves it over this one, so the narrow entries stay readable
    // through their own biases during the conversion.
    Handles wide;
    wide.narrow_ = false;
    wide.Reallocate(std::max<uint64_t>(capacity, capacity_), kFirstWindowRoom);
    wide.Grow(Length());
    for (uint32_t id = 0; id < narrow_length_; id++) {
        if (const CastableBase* node = NarrowAt(id)) {
            // A window of 64 KiB lies within one of 128 MiB: the wide table has room for all.
            wide.Set(id, wide.Handle(node).value_or(kEmpty));
        }
    }
    *this = std::move(wide);
}

// A null node is accepted: address 0 lies in window 0, and its handle is the empty one.
bool Info::Handles::Put(uint64_t id, const CastableBase* node) {
    std::optional<uint32_t> handle = Handle(node);
    // An address off the 8-byte grid fits neither width, so widening is tried just for a lack of
    // windows.
    if (!handle && narrow_ && reinterpret_cast<uintptr_t>(node) % kStep == 0) {
        // The narrow windows are all taken: the wide ones hold the node.
        Widen(capacity_);
        // Made afresh, since top bits and window size differ between the widths.
        handle = Handle(node);
    }
    if (!handle) {
        return false;
    }
    Set(id, *handle);
    return true;
}

std::optional<uint32_t> Info::Handles::Handle(const CastableBase* node) {
    const auto address = reinterpret_cast<uintptr_t>(node);
    if (address % kStep != 0) {
        return std::nullopt;
    }
    // Biases live in the block, so one must exist, even with room for no handles, before a window
    // can be opened.
    if (handles_ == nullptr) {
        Reallocate(0, kFirstWindowRoom);
    }
    const uintptr_t mask = WindowMask();
    const uintptr_t start = address & ~mask;
    uint32_t window = 0;
    // Adding the top bits back to a bias gives the window's start. Example in a narrow table:
    // address 0x7F0012345678 has start 0x7F0012340000 and offset 0x5678, which is 0xACF steps. In
    // window 1, with top bits 0xC000, the handle is 0xCACF and the bias 0x7F00122E0000; bias +
    // 0xCACF * 8 gives the address again.
    while (window < window_count_ && Bias(window) + uintptr_t{TopOf(window)} * kStep != start) {
        window++;
    }
    if (window == window_count_) {
        if (window_count_ == MaxWindows()) {
            return std::nullopt;
        }
        if (window_count_ == window_room_) {
            // Doubles the room for biases up to the width's limit. The whole block moves, so
            // handle addresses taken earlier no longer hold.
            Reallocate(capacity_, std::min(window_room_ * 2, MaxWindows()));
        }
        Bias(window) = start - uintptr_t{TopOf(window)} * kStep;
        window_count_++;
    }
    // Keeps the two most recent windows for QuickSet; going back to the earlier one swaps the
    // pair.
    if (start != last_window_) {
        other_window_ = last_window_;
        other_top_ = last_top_;
        last_window_ = start;
        last_top_ = TopOf(window);
    }
    // Both widths count in the same steps.
    static_assert(NarrowHandle::Steps(kStep) == WideHandle::Steps(kStep));
    // last_top_ now belongs to this node's window, whether it was just set or already matched.
    return last_top_ | WideHandle::Steps(address & mask);
}

void Info::AddReferencedOverride(const CastableBase* node, const GlobalVariable* variable) {
    if (referenced_overrides_ == nullptr) {
        referenced_overrides_ = std::make_unique<Hashmap<const CastableBase*, OverrideList, 0>>();
    }
    // The first override named for a node creates its list.
    referenced_overrides_->GetOrAddDefault(node)->Add(variable);
}

// Null has two causes: no override was recorded at all, or none for this node.
const Info::OverrideList* Info::ReferencedOverrides(const CastableBase* node) const {
    if (referenced_overrides_ == nullptr) {
        return nullptr;
    }
    auto found = referenced_overrides_->Find(node);
    return found.Get();
}

// Searches outwards and stops at the first scope that sets the rule, so a block's setting wins
// over its function's, and the function's over the module's. An entry that is no expression,
// statement or function goes straight to the module.
wgsl::DiagnosticSeverity Info::SeverityFor(const ast::Node* ast_node,
                                           wgsl::DiagnosticRule rule) const {
    auto severity = wgsl::DiagnosticSeverity::kUndefined;
    const CastableBase* sem = Get(ast_node);
    if (sem == nullptr) {
        KEST_ASSERT(sem != nullptr);
    } else {
        const Statement* statement = nullptr;
        const sem::Function* function = nullptr;
        if (auto* expression = sem->As<ValueExpression>()) {
            // An expression outside any statement answers from the module.
            statement = expression->Stmt();
        } else if (auto* stmt = sem->As<Statement>()) {
            statement = stmt;
        } else if (auto* fn = sem->As<sem::Function>()) {
            function = fn;
        }
        if (statement != nullptr) {
            // Read from the starting statement, because the walk over the parents ends at null.
            function = statement->Function();
            for (const Statement* s = statement; s != nullptr; s = s->Parent()) {
                severity = Lookup(s->DiagnosticSeverities(), rule);
                if (severity != wgsl::DiagnosticSeverity::kUndefined) {
                    return severity;
                }
            }
        }
        if (function != nullptr) {
            severity = Lookup(function->DiagnosticSeverities(), rule);
            if (severity != wgsl::DiagnosticSeverity::kUndefined) {
                return severity;
            }
        }
    }
    // The last resort, also after a failed lookup. SetModule must have run and the module must
    // define the rule, or the severity stays undefined and the assertion below fails.
    if (module_ != nullptr) {
        severity = Lookup(module_->DiagnosticSeverities(), rule);
    }
    KEST_ASSERT(severity != wgsl::DiagnosticSeverity::kUndefined);
    return severity;
}

const CastableBase* Info::EntryOfOtherGeneration(GenerationID node_generation, uint64_t id) const {
    if (SharesGeneration(node_generation)) {
        // The id may come from a longer program, so the bounds-checked read is used and gives null
        // past the end.
        return nodes_.At(id);
    }
    ReportOtherGeneration(node_generation);
    return nullptr;
}

// Shared by lookups and by Slot, whose callers then go on with null or without recording.
void Info::ReportOtherGeneration(GenerationID node_generation) const {
    KEST_ICE << "semantic lookup of a node of generation " << node_generation.Value()
             << " in the table of generation " << generation_id_.Value();
}

}  // namespace kest::sem
