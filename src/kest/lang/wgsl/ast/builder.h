// ast::Builder: makes syntax trees and owns their arena, module, symbols, diagnostics and files.

#ifndef SRC_KEST_LANG_WGSL_AST_BUILDER_H_
#define SRC_KEST_LANG_WGSL_AST_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/symbol/symbol.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::ast {

class AssignmentStatement;
class Attribute;
class BinaryExpression;
class BindingAttribute;
class BitcastExpression;
class BlockStatement;
class BoolLiteralExpression;
class BreakIfStatement;
class BreakStatement;
class BuiltinAttribute;
class CallExpression;
class CallStatement;
class CaseSelector;
class CaseStatement;
class Const;
class DiagnosticControl;
class DiagnosticDirective;
class DiagnosticRuleName;
class DiscardStatement;
class Enable;
class Expression;
class Extension;
class ForLoopStatement;
class Function;
class GroupAttribute;
class Identifier;
class IdentifierExpression;
class IfStatement;
class IndexAccessorExpression;
class IndexAttribute;
class InterpolateAttribute;
class InvariantAttribute;
class Let;
class LocationAttribute;
class LoopStatement;
class MemberAccessorExpression;
class Module;
class Parameter;
class PhonyExpression;
class ReturnStatement;
class StageAttribute;
class Statement;
class StrideAttribute;
class Struct;
class StructMember;
class StructMemberAlignAttribute;
class StructMemberSizeAttribute;
class SwitchStatement;
class TemplatedIdentifier;
class UnaryOpExpression;
class Var;
class Variable;
class VariableDeclStatement;
class WhileStatement;
class WorkgroupAttribute;

namespace builder_detail {

template <typename... ARGS>
struct FirstIsSource : std::false_type {};
template <typename FIRST, typename... REST>
struct FirstIsSource<FIRST, REST...>
    : std::bool_constant<std::is_same_v<std::remove_cvref_t<FIRST>, kest::Source> ||
                         std::is_same_v<std::remove_cvref_t<FIRST>, ast::NodeSource> ||
                         std::is_same_v<std::remove_cvref_t<FIRST>, ast::PackedSource>> {};

/// True when T's constructor takes its range packed (see PackedRange), after the arena for a
/// class that keeps its lists there.
template <typename T, typename... ARGS>
constexpr bool TakesPackedRange =
    std::is_constructible_v<T, NodeGeneration, NodeID, PackedRange, ARGS&&...> ||
    std::is_constructible_v<T, NodeArena&, NodeGeneration, NodeID, PackedRange, ARGS&&...>;

}  // namespace builder_detail

/// Makes syntax trees. A builder owns a fresh generation, the arena in which every node it makes
/// lives, the root module, the symbol table, the diagnostics and the source files that nodes and
/// diagnostics point at. Nodes are only ever made here (through `create` or the factories below),
/// so each carries this builder's generation, the next node id and a source.
///
/// A builder is move-only. Moving it hands everything over in constant time and marks the source
/// as moved; every later use of a moved builder raises an internal compiler error and then goes
/// on with whatever the builder still holds.
class Builder {
  public:
    /// The type helpers, reached as `builder.ty`. Each builds the identifier expression that
    /// names a type, as WGSL writes it; a rejected argument raises an internal compiler error,
    /// creates no node and gives the null type.
    class TypesBuilder {
      public:
        explicit TypesBuilder(Builder* builder) : builder_(builder) {}

        TypesBuilder(const TypesBuilder&) = delete;
        TypesBuilder& operator=(const TypesBuilder&) = delete;

        /// "vec2", "vec3" or "vec4" of `element`.
        Type vec(const Source& source, Type element, uint32_t width) const;
        /// "mat<columns>x<rows>" of `element`; columns and rows from 2 to 4.
        Type mat(const Source& source, Type element, uint32_t columns, uint32_t rows) const;
        /// A runtime-sized array.
        Type array(const Source& source,
                   Type element,
                   VectorRef<const Attribute*> attributes = {}) const;
        /// An array of `count` elements; the count is an unsigned integer literal made at the
        /// builder's current source.
        Type array(const Source& source,
                   Type element,
                   uint32_t count,
                   VectorRef<const Attribute*> attributes = {}) const;
        /// An array whose element count is an expression.
        Type array(const Source& source,
                   Type element,
                   const Expression* count,
                   VectorRef<const Attribute*> attributes = {}) const;
        /// A pointer; the access is a template argument only when it is not undefined.
        Type ptr(const Source& source,
                 core::AddressSpace address_space,
                 Type store_type,
                 core::Access access = core::Access::kUndefined) const;
        /// An atomic of `element`, at the builder's current source.
        Type atomic(Type element) const;
        /// "bool", at the builder's current source.
        Type bool_() const;
        /// "texture_external", at the builder's current source.
        Type external_texture() const;
        Type sampler(const Source& source, core::type::SamplerKind kind) const;
        Type depth_texture(const Source& source, core::type::TextureDimension dimension) const;
        Type depth_multisampled_texture(const Source& source,
                                        core::type::TextureDimension dimension) const;
        Type multisampled_texture(const Source& source,
                                  core::type::TextureDimension dimension,
                                  Type sample_type) const;
        Type sampled_texture(const Source& source,
                             core::type::TextureDimension dimension,
                             Type sample_type) const;
        Type storage_texture(const Source& source,
                             core::type::TextureDimension dimension,
                             core::TexelFormat format,
                             core::Access access) const;
        /// The builtin type `type` templated on `argument`, at the builder's current source.
        Type operator()(core::BuiltinType type, Type argument) const;
        /// The type named by `symbol`, at the builder's current source.
        Type operator()(Symbol symbol) const;

      private:
        friend class Builder;

        /// The identifier named `name` (templated when `arguments` is not empty) and the
        /// identifier expression over it.
        Type Named(const Source& source,
                   std::string_view name,
                   VectorRef<const Expression*> arguments,
                   VectorRef<const Attribute*> attributes) const;

        Builder* builder_;
    };

    /// The files that sources of this builder's nodes and diagnostics may point at.
    using SourceFiles = std::vector<std::shared_ptr<const Source::File>>;

    Builder();
    Builder(Builder&& other);
    /// Assigning a builder to itself changes nothing. A builder assigned into is usable again,
    /// also when it had been moved from before.
    Builder& operator=(Builder&& other);
    ~Builder();

    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// The type helpers; they always work through this builder.
    TypesBuilder ty;

    /// Raises "Attempting to use Builder after it has been moved" when the builder was moved
    /// from; execution continues. Inline: every node creation makes the check.
    void AssertNotMoved() const {
        if (moved_) [[unlikely]] {
            ReportMoved();
        }
    }

    /// Marks the builder as moved from, after the moved check.
    void MarkAsMoved();

  private:
    /// The origin of this builder's generation and `file`. Inline for the file of the node made
    /// before, which is what almost every node has.
    NodeGeneration OriginOf(const Source::File* file) {
        if (file == origin_file_) [[likely]] {
            return NodeGeneration(origin_);
        }
        return OtherOrigin(file);
    }
    /// OriginOf for another file than the last one, or for a moved builder (after the moved
    /// check, and then not kept, so that every node of a moved builder is checked): an origin the
    /// arena's first module owns already, else a new one that it then owns.
    [[gnu::noinline]] NodeGeneration OtherOrigin(const Source::File* file);
    /// Makes the arena's first module, the owner of its origins.
    Module* MakeFirstModule();
    /// Takes the next node id.
    void NextNodeID() {
        if (last_node_id_.value == UINT32_MAX) [[unlikely]] {
            ReportNodeIDsExhausted();
        } else {
            last_node_id_.value++;
        }
    }
    /// The ways `create` makes a node, by what its class's constructor takes.
    template <typename T, typename... ARGS>
    T* CreateWithoutSource(ARGS&&... args) {
        const NodeGeneration origin = OriginOf(nullptr);
        NextNodeID();
        return ast_nodes_.template Create<T>(origin, last_node_id_, std::forward<ARGS>(args)...);
    }
    template <typename T, typename... ARGS>
    T* CreateWithRange(NodeGeneration origin, PackedRange range, ARGS&&... args) {
        NextNodeID();
        if constexpr (requires { typename T::KeepsListsInArena; }) {
            // The node copies its lists into the arena it lives in.
            return ast_nodes_.template Create<T>(ast_nodes_, origin, last_node_id_, range,
                                                 std::forward<ARGS>(args)...);
        } else {
            return ast_nodes_.template Create<T>(origin, last_node_id_, range,
                                                 std::forward<ARGS>(args)...);
        }
    }
    template <typename T, typename... ARGS>
    T* CreateWithSource(NodeGeneration origin, const Source& source, ARGS&&... args) {
        NextNodeID();
        if constexpr (requires { typename T::KeepsListsInArena; }) {
            return ast_nodes_.template Create<T>(ast_nodes_, origin, last_node_id_, source,
                                                 std::forward<ARGS>(args)...);
        } else if constexpr (std::is_constructible_v<T, GenerationID, NodeID, const Source&,
                                                     ARGS&&...>) {
            // A class whose constructor takes the generation itself finds the origin left here.
            node_detail::LeaveOrigin(origin.Origin());
            return ast_nodes_.template Create<T>(GenerationID(origin), last_node_id_, source,
                                                 std::forward<ARGS>(args)...);
        } else {
            return ast_nodes_.template Create<T>(origin, last_node_id_, source,
                                                 std::forward<ARGS>(args)...);
        }
    }
    /// The origin_ of a builder that knows none; no node has it.
    static constexpr uint32_t kNoOrigin = UINT32_MAX;
    /// An address that is no file's, for origin_file_ while the builder knows no origin.
    static const Source::File* NoFile();

    [[gnu::cold]] void ReportMoved() const;
    /// Raised when every node id has been handed out; later nodes repeat the last id.
    [[gnu::cold]] void ReportNodeIDsExhausted() const;

  public:
    /// True when the diagnostics hold no error. Runs no moved check.
    bool IsValid() const { return !diagnostics_.ContainsErrors(); }

    /// The generation stamped on every node made here.
    GenerationID ID() const {
        AssertNotMoved();
        return generation_id_;
    }

    /// The root module.
    Module* AST();
    const Module* AST() const;

    /// The arena of every node made here.
    BlockAllocator<Node>& ASTNodes() {
        AssertNotMoved();
        return ast_nodes_;
    }
    const BlockAllocator<Node>& ASTNodes() const {
        AssertNotMoved();
        return ast_nodes_;
    }

    SymbolTable& Symbols() {
        AssertNotMoved();
        return symbols_;
    }
    const SymbolTable& Symbols() const {
        AssertNotMoved();
        return symbols_;
    }

    diag::List& Diagnostics() {
        AssertNotMoved();
        return diagnostics_;
    }
    const diag::List& Diagnostics() const {
        AssertNotMoved();
        return diagnostics_;
    }

    /// The id of the most recently created node (0 when only the module exists).
    NodeID LastAllocatedNodeID() const {
        AssertNotMoved();
        return last_node_id_;
    }

    /// The source given to nodes whose factory takes none.
    const Source& CurrentSource() const { return source_; }
    void SetSource(const Source& source) { source_ = source; }

    /// Keeps `file` alive for as long as this builder, or the program made from it, lives. Readers
    /// hand over the file they parse; a copy of a program keeps the files of the original.
    void AdoptFile(std::shared_ptr<const Source::File> file);
    void AdoptFiles(const SourceFiles& files);
    SourceFiles& Files() {
        AssertNotMoved();
        return files_;
    }
    const SourceFiles& Files() const {
        AssertNotMoved();
        return files_;
    }

    /// Creates a T in this builder's arena with this builder's generation, the next node id,
    /// `source` and `args`. Classes that never carry a source (the internal attributes, which say
    /// so with a `kHasNoSource` member) get none. The node gets the origin of this builder's
    /// generation and the file of `source` (see NodeOrigins). The moved check is made where the
    /// origin is looked up: a moved builder knows none.
    template <typename T, typename... ARGS>
    T* create(const Source& source, ARGS&&... args) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        if constexpr (requires { T::kHasNoSource; }) {
            return CreateWithoutSource<T>(std::forward<ARGS>(args)...);
        } else {
            const NodeGeneration origin = OriginOf(source.file);
            if constexpr (builder_detail::TakesPackedRange<T, ARGS...>) {
                return CreateWithRange<T>(origin, NodeRange::Pack(origin.Origin(), source.range),
                                          std::forward<ARGS>(args)...);
            } else {
                return CreateWithSource<T>(origin, source, std::forward<ARGS>(args)...);
            }
        }
    }

    /// As above, at the source of another node. The node's range is copied as it is packed; for
    /// a node of the last node's origin, mostly one of this builder's, the origin is known
    /// without a look in the table of origins.
    template <typename T, typename... ARGS>
    T* create(const NodeSource& source, ARGS&&... args) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        if constexpr (requires { T::kHasNoSource; }) {
            return CreateWithoutSource<T>(std::forward<ARGS>(args)...);
        } else {
            const uint32_t other = source.Origin();
            const NodeGeneration origin =
                other == origin_ ? NodeGeneration(origin_) : OriginOf(source.file);
            if constexpr (builder_detail::TakesPackedRange<T, ARGS...>) {
                return CreateWithRange<T>(origin,
                                          NodeRange::Copy(origin.Origin(), other, source.range),
                                          std::forward<ARGS>(args)...);
            } else {
                return CreateWithSource<T>(origin, Source(source), std::forward<ARGS>(args)...);
            }
        }
    }

    /// As above, at a source whose range is packed already; the word is handed to the node as it
    /// is. A class that takes no packed range gets the source unpacked, as above.
    template <typename T, typename... ARGS>
    T* create(const PackedSource& source, ARGS&&... args) {
        static_assert(std::is_base_of_v<Node, T>, "T is not a syntax-tree node class");
        if constexpr (requires { T::kHasNoSource; } ||
                      !builder_detail::TakesPackedRange<T, ARGS...>) {
            Source whole;
            whole.range = NodeRange::UnpackFitting(source.range);
            whole.file = source.file;
            return create<T>(whole, std::forward<ARGS>(args)...);
        } else {
            return CreateWithRange<T>(OriginOf(source.file), source.range,
                                      std::forward<ARGS>(args)...);
        }
    }

    /// As above, at the builder's current source.
    template <typename T, typename... ARGS>
    requires(!builder_detail::FirstIsSource<ARGS...>::value) T* create(ARGS&&... args) {
        return create<T>(source_, std::forward<ARGS>(args)...);
    }

    // Identifiers and expressions.

    const Identifier* Ident(const Source& source, Symbol symbol);
    /// An identifier of `symbol` at the builder's current source.
    const Identifier* Ident(Symbol symbol);
    /// An identifier of `name`, registered in the symbol table first.
    const Identifier* Ident(const Source& source, std::string_view name);
    /// A templated identifier of `name` with `arguments` (moved in) and no attributes; a plain
    /// identifier when `arguments` is empty.
    const Identifier* Ident(const Source& source,
                            std::string_view name,
                            VectorRef<const Expression*> arguments);
    /// A templated identifier of `name` with one to three template arguments.
    template <typename... ARGS>
    requires(sizeof...(ARGS) >= 1 && sizeof...(ARGS) <= 3 &&
             (std::is_convertible_v<ARGS, const Expression*> && ...)) const
        TemplatedIdentifier* Ident(const Source& source, std::string_view name, ARGS&&... args) {
        return TemplatedIdent(
            source, name, Vector<const Expression*, 3>{static_cast<const Expression*>(args)...});
    }

    /// An identifier expression over `identifier`, at the identifier's source; null for null.
    const IdentifierExpression* Expr(const Identifier* identifier);
    const IdentifierExpression* Expr(const Source& source, const Identifier* identifier);
    /// The identifier expression that names an enumerator, at the builder's current source.
    const IdentifierExpression* Expr(core::BuiltinValue value);
    const IdentifierExpression* Expr(core::Access value);
    const IdentifierExpression* Expr(core::AddressSpace value);
    const IdentifierExpression* Expr(core::TexelFormat value);
    const IdentifierExpression* Expr(core::InterpolationType value);
    const IdentifierExpression* Expr(core::InterpolationSampling value);
    const IdentifierExpression* Expr(wgsl::BuiltinFn value);
    /// An i32 literal (suffix "i") at the builder's current source.
    const IntLiteralExpression* Expr(int32_t value);

    const BoolLiteralExpression* Literal(const Source& source, bool value);
    const IntLiteralExpression* Literal(const Source& source,
                                        int32_t value,
                                        IntLiteralExpression::Suffix suffix);
    const IntLiteralExpression* Literal(const Source& source,
                                        uint32_t value,
                                        IntLiteralExpression::Suffix suffix);
    const IntLiteralExpression* Literal(const Source& source,
                                        int64_t value,
                                        IntLiteralExpression::Suffix suffix);
    const FloatLiteralExpression* Literal(const Source& source,
                                          double value,
                                          FloatLiteralExpression::Suffix suffix);

    /// A call of `target` with `args` (moved in).
    const CallExpression* Call(const Source& source,
                               const IdentifierExpression* target,
                               VectorRef<const Expression*> args);
    const CallExpression* Call(const Source& source,
                               const IdentifierExpression* target,
                               const Expression* arg0);
    const CallExpression* Call(const Source& source,
                               const IdentifierExpression* target,
                               const Expression* arg0,
                               const Expression* arg1);
    const CallExpression* Call(const Source& source,
                               const IdentifierExpression* target,
                               const Expression* arg0,
                               const Expression* arg1,
                               const Expression* arg2);
    /// A call whose second argument is an f32 literal (suffix "f") of `arg1`.
    const CallExpression* Call(const Source& source,
                               const IdentifierExpression* target,
                               const Expression* arg0,
                               float arg1);
    /// The forms above with an identifier as target, wrapped first in an identifier expression at
    /// the identifier's source.
    const CallExpression* Call(const Source& source,
                               const Identifier* target,
                               VectorRef<const Expression*> args);
    const CallExpression* Call(const Source& source,
                               const Identifier* target,
                               const Expression* arg0);
    const CallExpression* Call(const Source& source,
                               const Identifier* target,
                               const Expression* arg0,
                               const Expression* arg1);
    const CallExpression* Call(const Source& source,
                               const Identifier* target,
                               const Expression* arg0,
                               const Expression* arg1,
                               const Expression* arg2);
    const CallExpression* Call(const Source& source,
                               const Identifier* target,
                               const Expression* arg0,
                               float arg1);

    const IndexAccessorExpression* IndexAccessor(const Source& source,
                                                 const Expression* object,
                                                 const Expression* index);
    /// `object_name`[`index`], the index an unsigned literal (suffix "u").
    const IndexAccessorExpression* IndexAccessor(const Source& source,
                                                 std::string_view object_name,
                                                 uint32_t index);
    const MemberAccessorExpression* MemberAccessor(const Source& source,
                                                   const Expression* object,
                                                   const Identifier* member);
    const BinaryExpression* Binary(const Source& source,
                                   core::BinaryOp op,
                                   const Expression* lhs,
                                   const Expression* rhs);
    const UnaryOpExpression* Unary(const Source& source, core::UnaryOp op, const Expression* expr);
    const BitcastExpression* Bitcast(const Source& source, Type type, const Expression* expr);
    const PhonyExpression* Phony(const Source& source);

    // Declarations.

    /// A `var` named `name`. The options may be given in any order and subset: a Type, a
    /// core::AddressSpace, a core::Access, an initializer expression and a vector of attributes.
    /// The address-space and access expressions are made first, in the order the options are
    /// given (each only when it is not undefined), then the name at the current source.
    template <typename... OPTIONS>
    const ast::Var* Var(const Source& source, Symbol name, OPTIONS&&... options) {
        VarOptions var_options;
        (var_options.Apply(*this, std::forward<OPTIONS>(options)), ...);
        return MakeVar(source, name, var_options);
    }
    template <typename... OPTIONS>
    const ast::Var* Var(const Source& source, std::string_view name, OPTIONS&&... options) {
        return Var(source, RegisterSymbol(name), std::forward<OPTIONS>(options)...);
    }

    /// A `let` named `name` without type or attributes.
    const ast::Let* Let(const Source& source, Symbol name, const Expression* initializer);
    const ast::Const* Const(const Source& source,
                            const Identifier* name,
                            Type type,
                            const Expression* initializer,
                            VectorRef<const Attribute*> attributes = {});

    /// A function whose body is a block of `body`, appended to the module.
    const Function* Func(const Source& source,
                         std::string_view name,
                         VectorRef<const Parameter*> params,
                         Type return_type,
                         VectorRef<const Statement*> body,
                         VectorRef<const Attribute*> attributes = {},
                         VectorRef<const Attribute*> return_type_attributes = {});
    const Function* Func(const Source& source,
                         Symbol name,
                         VectorRef<const Parameter*> params,
                         Type return_type,
                         VectorRef<const Statement*> body,
                         VectorRef<const Attribute*> attributes = {},
                         VectorRef<const Attribute*> return_type_attributes = {});

    const ast::Struct* Struct(const Source& source,
                              const Identifier* name,
                              VectorRef<const StructMember*> members,
                              VectorRef<const Attribute*> attributes = {});
    const StructMember* Member(const Source& source,
                               const Identifier* name,
                               Type type,
                               VectorRef<const Attribute*> attributes = {});

    /// An enable directive of one extension, appended to the module.
    const ast::Enable* Enable(wgsl::Extension extension);
    const ast::Extension* Extension(const Source& source, wgsl::Extension extension);
    const ast::DiagnosticDirective* DiagnosticDirective(const Source& source,
                                                        const DiagnosticControl& control);
    /// The rule name of a rule without category, at the builder's current source.
    const ast::DiagnosticRuleName* DiagnosticRuleName(wgsl::CoreDiagnosticRule rule);

    // Statements.

    /// A declaration statement of `variable`, at the builder's current source.
    const VariableDeclStatement* Decl(const Variable* variable);
    const BlockStatement* Block(const Source& source,
                                VectorRef<const Statement*> statements,
                                VectorRef<const Attribute*> attributes = {});
    const IfStatement* If(const Source& source,
                          const Expression* condition,
                          const BlockStatement* body,
                          const Statement* else_statement = nullptr,
                          VectorRef<const Attribute*> attributes = {});
    const LoopStatement* Loop(const Source& source,
                              const BlockStatement* body,
                              const BlockStatement* continuing = nullptr,
                              VectorRef<const Attribute*> attributes = {});
    const ForLoopStatement* For(const Source& source,
                                const Statement* initializer,
                                const Expression* condition,
                                const Statement* continuing,
                                const BlockStatement* body,
                                VectorRef<const Attribute*> attributes = {});
    const WhileStatement* While(const Source& source,
                                const Expression* condition,
                                const BlockStatement* body,
                                VectorRef<const Attribute*> attributes = {});
    const SwitchStatement* Switch(const Source& source,
                                  const Expression* condition,
                                  VectorRef<const CaseStatement*> cases,
                                  VectorRef<const Attribute*> statement_attributes = {},
                                  VectorRef<const Attribute*> body_attributes = {});
    /// A case clause; a null body becomes an empty block at the current source.
    const CaseStatement* Case(const Source& source,
                              VectorRef<const CaseSelector*> selectors,
                              const BlockStatement* body = nullptr);
    const ReturnStatement* Return(const Source& source);
    const ReturnStatement* Return(const Source& source, const Expression* value);
    const BreakStatement* Break(const Source& source);
    const DiscardStatement* Discard(const Source& source);
    const BreakIfStatement* BreakIf(const Source& source, const Expression* condition);
    const CallStatement* CallStmt(const Source& source, const CallExpression* expr);
    const AssignmentStatement* Assign(const Source& source,
                                      const Expression* lhs,
                                      const Expression* rhs);

    // Attributes.

    const StageAttribute* Stage(const Source& source, PipelineStage stage);
    const WorkgroupAttribute* WorkgroupSize(const Source& source,
                                            const Expression* x,
                                            const Expression* y = nullptr,
                                            const Expression* z = nullptr);
    const BuiltinAttribute* Builtin(const Source& source, core::BuiltinValue builtin);
    const LocationAttribute* Location(const Source& source, const Expression* expr);
    const IndexAttribute* Index(const Source& source, const Expression* expr);
    const GroupAttribute* Group(const Source& source, const Expression* expr);
    const BindingAttribute* Binding(const Source& source, const Expression* expr);
    const StructMemberAlignAttribute* MemberAlign(const Source& source, const Expression* expr);
    const StructMemberSizeAttribute* MemberSize(const Source& source, const Expression* expr);
    const StrideAttribute* Stride(const Source& source, uint32_t stride);
    /// The sampling expression, when the sampling is not undefined, is made before the type's.
    const InterpolateAttribute* Interpolate(const Source& source,
                                            core::InterpolationType type,
                                            core::InterpolationSampling sampling);
    const InvariantAttribute* Invariant(const Source& source);

    // Conveniences for tests and tools.

    /// A `let` of a new symbol initialised with `expr`, and its declaration statement.
    const VariableDeclStatement* DeclareAsLet(const Expression* expr);
    /// A compute entry point "test_function" with workgroup size (1i, 1i, 1i) and `statements`.
    const Function* WrapInComputeFunction(VectorRef<const Statement*> statements);

  protected:
    friend GenerationID GenerationIDOf(const Builder* builder);

    /// What the options of Var collected.
    struct VarOptions {
        Type type;
        const Expression* address_space = nullptr;
        const Expression* access = nullptr;
        const Expression* initializer = nullptr;
        Vector<const Attribute*, 2> attributes;

        void Apply(Builder& b, Type value) { type = value; }
        void Apply(Builder& b, core::AddressSpace value);
        void Apply(Builder& b, core::Access value);
        void Apply(Builder& b, const Expression* value) { initializer = value; }
        void Apply(Builder& b, VectorRef<const Attribute*> value) { attributes = value; }
        template <size_t N>
        void Apply(Builder& b, Vector<const Attribute*, N>&& value) {
            attributes = VectorRef<const Attribute*>(std::move(value));
        }
        template <size_t N>
        void Apply(Builder& b, const Vector<const Attribute*, N>& value) {
            attributes = VectorRef<const Attribute*>(value);
        }
        template <size_t N>
        void Apply(Builder& b, Vector<const Attribute*, N>& value) {
            attributes = VectorRef<const Attribute*>(value);
        }
        /// Any expression class stands for the initializer.
        template <typename T>
        requires(std::is_convertible_v<const T*, const Expression*>) void Apply(Builder& b,
                                                                                const T* value) {
            initializer = value;
        }
        template <typename T>
        requires(std::is_convertible_v<const T*, const Expression*>) void Apply(Builder& b,
                                                                                T* value) {
            initializer = value;
        }
    };

    const ast::Var* MakeVar(const Source& source, Symbol name, VarOptions& options);
    const TemplatedIdentifier* TemplatedIdent(const Source& source,
                                              std::string_view name,
                                              VectorRef<const Expression*> arguments);
    /// Registers `name` after the moved check.
    Symbol RegisterSymbol(std::string_view name);
    /// The identifier expression of an enumerator's name.
    const IdentifierExpression* EnumExpr(std::string_view name);
    /// The module, which a moved-from builder makes anew when asked (its old one went with the
    /// arena), so that misuse stays memory-safe.
    Module& Mod();
    /// Makes the module of a new builder that has made no node yet, for a program taking the
    /// builder's contents.
    void MakePendingModule();
    /// Forgets the arena's origins: the arena went to another builder or a program, or the
    /// generation changed. The next node's origin is looked up afresh.
    void ForgetOrigins();
    /// Forgets the arena and its origins: the arena went to a program.
    void ForgetArena();
    /// Takes the origins of `other`'s arena along with the arena.
    void TakeOrigins(Builder& other);

    // Destroyed last: nodes and diagnostics point into these files.
    SourceFiles files_;
    GenerationID generation_id_;
    NodeID last_node_id_;
    BlockAllocator<Node> ast_nodes_;
    Module* ast_ = nullptr;
    /// True while the module of a new builder is still to be made. It is made when the first node
    /// is (its origin is looked up first) or when asked for, so that it lands in the room that
    /// the parser reserves for the tree, not in a first block of its own made before. (A moved
    /// builder's module went with its contents, and this is false.)
    bool module_pending_ = true;
    SymbolTable symbols_;
    diag::List diagnostics_;
    Source source_;
    /// The first module of the arena, which owns the arena's origins; null until made.
    Module* origin_owner_ = nullptr;
    /// The origin of the last node made and the file it was for; a file that no node has while
    /// there is none.
    const Source::File* origin_file_ = NoFile();
    uint32_t origin_ = kNoOrigin;
    bool moved_ = false;
};

/// The generation of `builder`, read without the moved check.
inline GenerationID GenerationIDOf(const Builder* builder) {
    return builder != nullptr ? builder->generation_id_ : GenerationID{};
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_BUILDER_H_
