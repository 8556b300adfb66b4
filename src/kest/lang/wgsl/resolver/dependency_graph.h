// The module-scope dependency graph: what identifiers name and the order of the declarations.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_

#include <string>
#include <utility>
#include <variant>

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
class ResolvedIdentifier {
  public:
    /// The unresolved empty name; every map slot starts so.
    ResolvedIdentifier() = default;

    explicit ResolvedIdentifier(UnresolvedName unresolved) : value_(std::move(unresolved)) {}
    /// A structure, alias, function, parameter or variable declaration.
    explicit ResolvedIdentifier(const ast::Node* declaration) : value_(declaration) {}
    explicit ResolvedIdentifier(wgsl::BuiltinFn fn) : value_(fn) {}
    explicit ResolvedIdentifier(core::Access access) : value_(access) {}
    explicit ResolvedIdentifier(core::AddressSpace address_space) : value_(address_space) {}
    explicit ResolvedIdentifier(core::BuiltinType type) : value_(type) {}
    explicit ResolvedIdentifier(core::BuiltinValue value) : value_(value) {}
    explicit ResolvedIdentifier(core::InterpolationSampling sampling) : value_(sampling) {}
    explicit ResolvedIdentifier(core::InterpolationType type) : value_(type) {}
    explicit ResolvedIdentifier(core::TexelFormat format) : value_(format) {}

    /// The unresolved name, or null when the identifier resolved.
    const UnresolvedName* AsUnresolved() const { return std::get_if<UnresolvedName>(&value_); }

    /// The declaration, or null.
    const ast::Node* AsDeclaration() const { return Held<const ast::Node*>(nullptr); }

    /// The builtin function, or BuiltinFn::kNone.
    wgsl::BuiltinFn AsBuiltinFn() const { return Held(wgsl::BuiltinFn::kNone); }

    /// Each of these: the enumerant, or the enumeration's kUndefined.
    core::Access AsAccess() const { return Held(core::Access::kUndefined); }
    core::AddressSpace AsAddressSpace() const { return Held(core::AddressSpace::kUndefined); }
    core::BuiltinType AsBuiltinType() const { return Held(core::BuiltinType::kUndefined); }
    core::BuiltinValue AsBuiltinValue() const { return Held(core::BuiltinValue::kUndefined); }
    core::InterpolationSampling AsInterpolationSampling() const {
        return Held(core::InterpolationSampling::kUndefined);
    }
    core::InterpolationType AsInterpolationType() const {
        return Held(core::InterpolationType::kUndefined);
    }
    core::TexelFormat AsTexelFormat() const { return Held(core::TexelFormat::kUndefined); }

    /// Names the resolved thing for messages: "var 'v'", "builtin function 'min'",
    /// "unresolved identifier 'foo'" and so on.
    std::string Describe() const;

  private:
    template <typename T>
    T Held(T otherwise) const {
        const T* held = std::get_if<T>(&value_);
        return held != nullptr ? *held : otherwise;
    }

    std::variant<UnresolvedName,
                 const ast::Node*,
                 wgsl::BuiltinFn,
                 core::Access,
                 core::AddressSpace,
                 core::BuiltinType,
                 core::BuiltinValue,
                 core::InterpolationSampling,
                 core::InterpolationType,
                 core::TexelFormat>
        value_;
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
    Hashmap<const ast::Identifier*, ResolvedIdentifier, 64> identifier_resolutions;

    /// Each parameter or function-scope variable whose name was visible where it is declared,
    /// with the declaration it hides.
    Hashmap<const ast::Variable*, const ast::Node*, 16> shadowed_declarations;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_DEPENDENCY_GRAPH_H_
