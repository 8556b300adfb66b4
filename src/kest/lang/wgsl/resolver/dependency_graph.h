// The module-scope dependency graph: what identifiers name and the order of the declarations.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_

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
/// Sixteen bytes: a tag and either a pointer or an enumerant; the rare unresolved name is held
/// apart.
class ResolvedIdentifier {
  public:
    /// The unresolved empty name; every table slot starts so.
    ResolvedIdentifier() = default;

    explicit ResolvedIdentifier(UnresolvedName unresolved)
        : kind_(Kind::kUnresolved), unresolved_(new UnresolvedName(std::move(unresolved))) {}
    /// A structure, alias, function, parameter or variable declaration.
    explicit ResolvedIdentifier(const ast::Node* declaration)
        : kind_(Kind::kDeclaration), declaration_(declaration) {}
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
        if (kind_ != Kind::kUnresolved) {
            return nullptr;
        }
        return unresolved_ != nullptr ? unresolved_ : &kEmptyName;
    }

    /// The declaration, or null.
    const ast::Node* AsDeclaration() const {
        return kind_ == Kind::kDeclaration ? declaration_ : nullptr;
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
    enum class Kind : uint8_t {
        kUnresolved,
        kDeclaration,
        kBuiltinFn,
        kAccess,
        kAddressSpace,
        kBuiltinType,
        kBuiltinValue,
        kInterpolationSampling,
        kInterpolationType,
        kTexelFormat,
    };

    static const UnresolvedName kEmptyName;

    template <typename ENUM>
    ResolvedIdentifier(Kind kind, ENUM value)
        : kind_(kind), enumerant_(static_cast<uint32_t>(value)) {
        static_assert(sizeof(ENUM) <= sizeof(uint32_t));
    }

    template <typename ENUM>
    ENUM Held(Kind kind, ENUM otherwise) const {
        return kind_ == kind ? static_cast<ENUM>(enumerant_) : otherwise;
    }

    void CopyFrom(const ResolvedIdentifier& other) {
        kind_ = other.kind_;
        if (other.kind_ == Kind::kUnresolved) {
            unresolved_ =
                other.unresolved_ != nullptr ? new UnresolvedName(*other.unresolved_) : nullptr;
        } else {
            bits_ = other.bits_;
        }
    }
    void TakeFrom(ResolvedIdentifier& other) {
        kind_ = other.kind_;
        bits_ = other.bits_;
        other.kind_ = Kind::kUnresolved;
        other.unresolved_ = nullptr;
    }
    void Clear() {
        if (kind_ == Kind::kUnresolved) {
            delete unresolved_;
            unresolved_ = nullptr;
        }
    }

    Kind kind_ = Kind::kUnresolved;
    union {
        /// kUnresolved: owned; null for the empty name.
        const UnresolvedName* unresolved_ = nullptr;
        const ast::Node* declaration_;
        uint32_t enumerant_;
        /// The whole payload, for copies.
        uint64_t bits_;
    };
};

/// What the identifiers of a module resolve to, filed under their node ids: a lookup is an index
/// into an array and the entries of one function lie together, in the order the parser made its
/// identifiers. An identifier whose id another one already holds (nodes of different builders
/// mixed in one tree) is kept in a hash map on the side.
class IdentifierResolutions {
  public:
    /// One identifier and what it names.
    struct Entry {
        const ast::Identifier* key = nullptr;
        ResolvedIdentifier value;
    };

    /// Visits the entries: first those filed by id, in id order, then those on the side.
    class Iterator {
      public:
        struct Ref {
            const ast::Identifier* key;
            const ResolvedIdentifier& value;
        };
        Ref operator*() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const {
            return index_ == other.index_ && side_ == other.side_;
        }

      private:
        friend class IdentifierResolutions;
        using SideIterator = Hashmap<const ast::Identifier*, ResolvedIdentifier, 0>::ConstIterator;
        Iterator(const IdentifierResolutions* table, size_t index, SideIterator side);
        void SkipEmpty();

        const IdentifierResolutions* table_;
        size_t index_;
        SideIterator side_;
    };

    /// Makes room for the identifiers of nodes with ids below `node_count`.
    void Reserve(uint64_t node_count);

    /// Records `resolution` for `identifier` unless it has one already, which is then kept.
    void Add(const ast::Identifier* identifier, ResolvedIdentifier resolution);

    /// What `identifier` resolves to, or null when it has no entry.
    const ResolvedIdentifier* Find(const ast::Identifier* identifier) const;

    /// A copy of what `identifier` resolves to, if it has an entry.
    std::optional<ResolvedIdentifier> Get(const ast::Identifier* identifier) const {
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
    Vector<Entry, 0> by_id_;
    Hashmap<const ast::Identifier*, ResolvedIdentifier, 0> side_;
    size_t count_ = 0;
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

    /// What the identifier of each identifier expression of the module names. The names that
    /// declarations introduce and member names have no entry.
    IdentifierResolutions identifier_resolutions;

    /// Each parameter or function-scope variable whose name was visible where it is declared,
    /// with the declaration it hides.
    Hashmap<const ast::Variable*, const ast::Node*, 16> shadowed_declarations;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
