// The module-scope dependency graph: what identifiers name and the order of the declarations.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Identifier;
class Module;
class Node;
class Variable;
}  // namespace kest::ast

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::wgsl::resolver {

/// An identifier that names nothing in scope and no predeclared name.
struct UnresolvedName {
    /// The identifier's text.
    std::string name;
};

/// What one identifier names: a declaration, a predeclared name (builtin function, type or
/// value, or one of the enumerants that template arguments and attributes name), or nothing.
/// Eight bytes: a pointer or an enumerant, with the kind in the bits that a pointer's alignment
/// leaves free; the rare unresolved name is held apart.
class ResolvedIdentifier {
  public:
    /// The unresolved empty name; every table slot starts so.
    ResolvedIdentifier() = default;

    explicit ResolvedIdentifier(UnresolvedName unresolved)
        : bits_(reinterpret_cast<uintptr_t>(new UnresolvedName(std::move(unresolved)))) {}
    /// A structure, alias, function, parameter or variable declaration.
    explicit ResolvedIdentifier(const ast::Node* declaration)
        : bits_(reinterpret_cast<uintptr_t>(declaration) | kDeclarationTag) {}
    explicit ResolvedIdentifier(wgsl::BuiltinFn fn) : ResolvedIdentifier(Kind::kBuiltinFn, fn) {}
    explicit ResolvedIdentifier(core::Access access) : ResolvedIdentifier(Kind::kAccess, access) {}
    explicit ResolvedIdentifier(core::AddressSpace address_space)
        : ResolvedIdentifier(Kind::kAddressSpace, address_space) {}
    explicit ResolvedIdentifier(core::BuiltinType type)
        : ResolvedIdentifier(Kind::kBuiltinType, type) {}
    explicit ResolvedIdentifier(core::BuiltinValue value)
        : ResolvedIdentifier(Kind::kBuiltinValue, value) {}
    explicit ResolvedIdentifier(core::InterpolationSampling sampling)
        : ResolvedIdentifier(Kind::kInterpolationSampling, sampling) {}
    explicit ResolvedIdentifier(core::InterpolationType type)
        : ResolvedIdentifier(Kind::kInterpolationType, type) {}
    explicit ResolvedIdentifier(core::TexelFormat format)
        : ResolvedIdentifier(Kind::kTexelFormat, format) {}

    ResolvedIdentifier(const ResolvedIdentifier& other) { CopyFrom(other); }
    ResolvedIdentifier(ResolvedIdentifier&& other) noexcept { TakeFrom(other); }
    /// Copies and moves alike: `other` is already this object's own.
    ResolvedIdentifier& operator=(ResolvedIdentifier other) noexcept {
        Clear();
        TakeFrom(other);
        return *this;
    }
    ~ResolvedIdentifier() { Clear(); }

    /// The unresolved name, or null when the identifier resolved.
    const UnresolvedName* AsUnresolved() const {
        if (Tag() != kUnresolvedTag) {
            return nullptr;
        }
        const UnresolvedName* unresolved = Unresolved();
        return unresolved != nullptr ? unresolved : &kEmptyName;
    }

    /// The declaration, or null.
    const ast::Node* AsDeclaration() const {
        return Tag() == kDeclarationTag ? reinterpret_cast<const ast::Node*>(bits_ & ~kTagMask)
                                        : nullptr;
    }

    /// The builtin function, or BuiltinFn::kNone.
    wgsl::BuiltinFn AsBuiltinFn() const { return Held(Kind::kBuiltinFn, wgsl::BuiltinFn::kNone); }

    /// Each of these: the enumerant, or the enumeration's kUndefined.
    core::Access AsAccess() const { return Held(Kind::kAccess, core::Access::kUndefined); }
    core::AddressSpace AsAddressSpace() const {
        return Held(Kind::kAddressSpace, core::AddressSpace::kUndefined);
    }
    core::BuiltinType AsBuiltinType() const {
        return Held(Kind::kBuiltinType, core::BuiltinType::kUndefined);
    }
    core::BuiltinValue AsBuiltinValue() const {
        return Held(Kind::kBuiltinValue, core::BuiltinValue::kUndefined);
    }
    core::InterpolationSampling AsInterpolationSampling() const {
        return Held(Kind::kInterpolationSampling, core::InterpolationSampling::kUndefined);
    }
    core::InterpolationType AsInterpolationType() const {
        return Held(Kind::kInterpolationType, core::InterpolationType::kUndefined);
    }
    core::TexelFormat AsTexelFormat() const {
        return Held(Kind::kTexelFormat, core::TexelFormat::kUndefined);
    }

    /// Names the resolved thing for messages: "var 'v'", "builtin function 'min'",
    /// "unresolved identifier 'foo'" and so on.
    std::string Describe() const;

  private:
    /// The kinds of enumerant held.
    enum class Kind : uint8_t {
        kBuiltinFn,
        kAccess,
        kAddressSpace,
        kBuiltinType,
        kBuiltinValue,
        kInterpolationSampling,
        kInterpolationType,
        kTexelFormat,
    };

    // The low three bits of `bits_`: what the rest holds. An unresolved name is the owned
    // pointer itself (null for the empty name); a declaration is its pointer with the tag; an
    // enumerant is shifted past the tag and its kind.
    static constexpr uint64_t kTagMask = 7;
    static constexpr uint64_t kUnresolvedTag = 0;
    static constexpr uint64_t kDeclarationTag = 1;
    static constexpr uint64_t kEnumerantTag = 2;
    static constexpr int kKindShift = 3;
    static constexpr uint64_t kKindMask = 31;
    static constexpr int kEnumerantShift = 8;

    static const UnresolvedName kEmptyName;

    template <typename ENUM>
    ResolvedIdentifier(Kind kind, ENUM value)
        : bits_(static_cast<uint64_t>(static_cast<uint32_t>(value)) << kEnumerantShift |
                static_cast<uint64_t>(kind) << kKindShift | kEnumerantTag) {
        static_assert(sizeof(ENUM) <= sizeof(uint32_t));
    }

    uint64_t Tag() const { return bits_ & kTagMask; }
    const UnresolvedName* Unresolved() const {
        return reinterpret_cast<const UnresolvedName*>(static_cast<uintptr_t>(bits_));
    }

    template <typename ENUM>
    ENUM Held(Kind kind, ENUM otherwise) const {
        if (Tag() != kEnumerantTag ||
            ((bits_ >> kKindShift) & kKindMask) != static_cast<uint64_t>(kind)) {
            return otherwise;
        }
        return static_cast<ENUM>(static_cast<uint32_t>(bits_ >> kEnumerantShift));
    }

    // Inline, with the rare unresolved name out of line: a resolution is moved or dropped for
    // each identifier of a module.
    void CopyFrom(const ResolvedIdentifier& other) {
        if (other.Tag() == kUnresolvedTag && other.bits_ != 0) [[unlikely]] {
            CopyUnresolved(other);
        } else {
            bits_ = other.bits_;
        }
    }
    void TakeFrom(ResolvedIdentifier& other) {
        bits_ = other.bits_;
        other.bits_ = 0;
    }
    void Clear() {
        if (Tag() == kUnresolvedTag && bits_ != 0) [[unlikely]] {
            DeleteUnresolved();
        }
        bits_ = 0;
    }
    [[gnu::noinline]] void CopyUnresolved(const ResolvedIdentifier& other);
    [[gnu::noinline]] void DeleteUnresolved();

    uint64_t bits_ = 0;
};

/// What the identifiers of a module resolve to, filed under their node ids. An identifier here is
/// the node of a name: an identifier node, or an identifier expression that holds a plain name.
/// While the graph scans, a table by id holds 4 bytes a node: the position of the entry (16 bytes
/// an identifier), or none. Most nodes are no identifiers, and the table lives as long as the
/// resolver, through the peak of a read: ShrinkToFit seals it, putting the entries in id order and
/// keeping for each 64 ids the number of entries before them and a byte for each of them (its rank
/// among the group's entries, or none): a little over a byte a node. A lookup is still two
/// indexings; the entries of one function still lie together. An identifier whose id another one
/// already holds (nodes of different builders mixed in one tree) is kept in a hash map on the side.
class IdentifierResolutions {
  public:
    /// One identifier and what it names.
    struct Entry {
        const ast::Node* key = nullptr;
        ResolvedIdentifier value;
    };

    /// Visits the entries: first those filed by id, in id order, then those on the side.
    class Iterator {
      public:
        struct Ref {
            const ast::Node* key;
            const ResolvedIdentifier& value;
        };
        Ref operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const {
            return index_ == other.index_ && side_ == other.side_;
        }

      private:
        friend class IdentifierResolutions;
        using SideIterator = Hashmap<const ast::Node*, ResolvedIdentifier, 0>::ConstIterator;
        Iterator(const IdentifierResolutions* table, size_t index, SideIterator side);
        void SkipEmpty();

        const IdentifierResolutions* table_;
        size_t index_;
        SideIterator side_;
    };

    /// Makes room for the identifiers of nodes with ids below `node_count`: their slots, and
    /// entries for a typical share of them.
    void Reserve(uint64_t node_count);

    /// Seals the table: the entries in id order, with no room beyond them, and the groups in
    /// place of the table by id. For when no more will be added; an Add after it unseals.
    void ShrinkToFit();

    /// Of a table not sealed: the number of entries filed by id, in the order added. The
    /// entries that one scan adds lie between the counts before and after it.
    size_t FiledCount() const { return sealed_ ? 0 : entries_.Length(); }

    /// The lowest and the highest id of the entries filed since the last call; {max, 0} for
    /// none.
    std::pair<uint64_t, uint64_t> TakeFiledIds() {
        return std::exchange(filed_ids_, std::pair<uint64_t, uint64_t>{kNoIds, 0});
    }

    /// Of a sealed table: ties the entries of ids `first_id` to `last_id` to `declaration`, whose
    /// identifiers they include. A page of entries is freed once every declaration tied to it
    /// is Done. Declarations are done in the order they are held.
    void Hold(const ast::Node* declaration, uint64_t first_id, uint64_t last_id);
    /// Makes room for `count` declarations to be held, so that the list of them, kept until the
    /// last is done, takes no more than it needs.
    void ReserveHolds(uint64_t count) { holders_.Reserve(count); }

    /// Frees the entries that only `declaration`, the next one held, and those done before it
    /// still held: no identifier of theirs is looked up again. Does nothing for any other
    /// declaration, nor after an Add has unsealed the table.
    void Done(const ast::Node* declaration);

    /// Records `resolution` for `identifier` unless it has one already, which is then kept.
    /// Inline for an identifier whose slot is empty while the reserved entries have room: every
    /// identifier of a tree that Reserve was sized for, but the rare ones past its estimate.
    template <typename IDENTIFIER>
    void Add(const IDENTIFIER* identifier, ResolvedIdentifier resolution) {
        const uint64_t id = identifier->node_id.value;
        if (id < by_id_.Length() && entries_.Length() < entries_.Capacity() &&
            entries_.Length() < kMaxEntries) [[likely]] {
            uint32_t& position = by_id_.begin()[id];
            if (position == 0) [[likely]] {
                entries_.Push(Entry{identifier, std::move(resolution)});
                position = static_cast<uint32_t>(entries_.Length());
                count_++;
                filed_ids_.first = std::min(filed_ids_.first, id);
                filed_ids_.second = std::max(filed_ids_.second, id);
                return;
            }
        }
        AddSlow(identifier, std::move(resolution));
    }

    /// What `identifier` resolves to, or null when it has no entry. Inline for an identifier
    /// filed under its id, which is every identifier of a tree that Reserve was sized for.
    template <typename IDENTIFIER>
    [[gnu::always_inline]] const ResolvedIdentifier* Find(const IDENTIFIER* identifier) const {
        const Entry* entry = ById(identifier->node_id.value);
        if (entry != nullptr && entry->key == identifier) [[likely]] {
            return &entry->value;
        }
        return FindSlow(identifier);
    }

    /// A copy of what `identifier` resolves to, if it has an entry.
    template <typename IDENTIFIER>
    std::optional<ResolvedIdentifier> Get(const IDENTIFIER* identifier) const {
        if (const ResolvedIdentifier* found = Find(identifier)) {
            return *found;
        }
        return std::nullopt;
    }

    /// The number of identifiers with an entry.
    size_t Count() const { return count_; }

    Iterator begin() const;
    Iterator end() const;

  private:
    /// The most entries filed by id; their positions are 32-bit.
    static constexpr uint64_t kMaxEntries = 0xffffffffu;
    static constexpr uint64_t kNoIds = ~uint64_t{0};

    /// Add for every case that the inline step leaves.
    void AddSlow(const ast::Node* identifier, ResolvedIdentifier resolution);
    /// Find for an identifier not filed under its id.
    const ResolvedIdentifier* FindSlow(const ast::Node* identifier) const;

    /// The ids of a sealed table with an entry, 64 to a group.
    struct Group {
        /// The number of entries of the page's groups before this one.
        uint32_t before;
        /// For each id of the group, one more than the number of entries of the group's ids
        /// before it, when it has one; zero for none.
        uint8_t ranks[64];
    };
    static constexpr uint64_t kGroupShift = 6;
    static constexpr uint64_t kGroupSize = uint64_t{1} << kGroupShift;

    /// The ids of a sealed table, 128 to 4096 to a page (see PageShiftFor), which keeps their
    /// groups and entries: freed while the resolver goes, as the declarations whose identifiers
    /// lie on it are done.
    struct Page {
        /// 64 ids to a group; fewer groups on the last page, none on a page freed.
        Vector<Group, 0> groups;
        /// The entries of the page's ids, in id order.
        Vector<Entry, 0> entries;
        /// The declarations held and not done whose ids reach the page.
        uint32_t holders = 0;
    };
    static constexpr uint64_t kMinPageShift = 7;
    static constexpr uint64_t kMaxPageShift = 12;
    /// The page size of a table of `id_count` ids, as a shift: about an eighth of the ids, so
    /// that a small program's done declarations free their entries while the rest is resolved
    /// (a single page would go only at the end, through the peak of the read), while a large
    /// one keeps few pages.
    static uint8_t PageShiftFor(uint64_t id_count) {
        const auto width = static_cast<uint64_t>(std::bit_width(id_count));
        return static_cast<uint8_t>(
            std::clamp<uint64_t>(width > 3 ? width - 3 : 0, kMinPageShift, kMaxPageShift));
    }
    uint64_t GroupsPerPage() const { return group_mask_ + 1; }

    /// A declaration tied to the pages `first_page` to `last_page` by Hold.
    struct Holder {
        const ast::Node* declaration;
        uint64_t first_page;
        uint64_t last_page;
    };

    /// The entry of `id`, or null.
    [[gnu::always_inline]] const Entry* ById(uint64_t id) const {
        // The bounds are checked here once; the indexings that follow stay within them.
        if (sealed_) [[likely]] {
            const uint64_t page = id >> page_shift_;
            if (page >= pages_.Length()) {
                return nullptr;
            }
            const Page& p = pages_.begin()[page];
            const uint64_t group = (id >> kGroupShift) & group_mask_;
            if (group >= p.groups.Length()) {
                return nullptr;
            }
            const Group& g = p.groups.begin()[group];
            const uint32_t rank = g.ranks[id & (kGroupSize - 1)];
            return rank != 0 ? p.entries.begin() + (g.before + rank - 1) : nullptr;
        }
        const uint32_t position = id < by_id_.Length() ? by_id_.begin()[id] : 0;
        return position != 0 ? entries_.begin() + (position - 1) : nullptr;
    }

    /// The number of node ids the table covers.
    uint64_t IdCount() const { return sealed_ ? sealed_id_count_ : by_id_.Length(); }

    /// Brings back the table by id, for an Add after ShrinkToFit.
    void Unseal();

    /// Unsealed: for each node id, one more than the index in entries_ of the identifier filed
    /// under it; zero for none.
    Vector<uint32_t, 0> by_id_;
    /// Sealed: the ids and their entries, in id order; entries_ is then empty.
    Vector<Page, 0> pages_;
    Vector<Holder, 0> holders_;
    /// The first of holders_ not done.
    size_t next_holder_ = 0;
    uint64_t sealed_id_count_ = 0;
    bool sealed_ = false;
    /// Sealed: the page size, as a shift (PageShiftFor the ids sealed), and the groups of a page
    /// less one, which masks a group's number to its place on its page.
    uint8_t page_shift_ = kMaxPageShift;
    uint64_t group_mask_ = (uint64_t{1} << (kMaxPageShift - kGroupShift)) - 1;
    /// Unsealed: the entries, in the order added.
    Vector<Entry, 0> entries_;
    Hashmap<const ast::Node*, ResolvedIdentifier, 0> side_;
    size_t count_ = 0;
    /// See TakeFiledIds.
    std::pair<uint64_t, uint64_t> filed_ids_{kNoIds, 0};
};

/// The result of scanning a module's syntax tree before it is resolved.
struct DependencyGraph {
    DependencyGraph();
    DependencyGraph(DependencyGraph&&);
    ~DependencyGraph();

    /// Fills `output`, which must be empty, from `module`, reporting redeclarations and
    /// reference cycles into `diagnostics`. Names that resolve to nothing are not reported here.
    /// Returns whether `diagnostics` holds no error afterwards (errors already there count).
    static bool Compute(const ast::Module& module,
                        diag::List& diagnostics,
                        DependencyGraph& output);

    /// Every global declaration, the `enable` and `diagnostic` directives first, then each
    /// declaration after the module-scope declarations it references. Empty when the scan
    /// reported an error.
    Vector<const ast::Node*, 32> sorted_globals;

    /// What the name of each identifier expression of the module names, filed under the node of
    /// the name (see ast::IdentifierExpression::NameNode). The names that declarations introduce
    /// and member names have no entry.
    IdentifierResolutions identifier_resolutions;

    /// Each parameter or function-scope variable whose name was visible where it is declared,
    /// with the declaration it hides.
    Hashmap<const ast::Variable*, const ast::Node*, 16> shadowed_declarations;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
