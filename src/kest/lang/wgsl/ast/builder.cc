// ast::Builder: the node factories, the type spellings of TypesBuilder and the move checks.

#include "kest/lang/wgsl/ast/builder.h"

#include <algorithm>
#include <utility>

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/diagnostic_control.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast {

using TypesBuilder = Builder::TypesBuilder;

// Makes the syntax nodes of a module and holds what they rely on: node arena, symbols, source
// files and diagnostics. Factories make child nodes before the node that holds them, and some also
// add the result to the module. The types reached through ty are spelled as identifier expressions
// by Named, using the builder behind it. Mod makes the module on first need; that module also owns
// the origins, numbers standing for a generation and a file, the latest of which is cached here. A
// move hands all this over and marks the source. Since symbols_ reads generation_id_, it must be
// initialised after it.
Builder::Builder() : ty(this), generation_id_(GenerationID::New()), symbols_(generation_id_) {}

// The type helper is bound to this builder instead of being moved, since it works through a
// pointer to its builder. The generation id is copied, so the nodes taken over still match it.
// Exchanging ast_ and module_pending_ leaves the other builder with neither a module nor one still
// to be made, which is the state where its const AST() answers with the empty module.
Builder::Builder(Builder&& other)
    : ty(this),
      files_(std::move(other.files_)),
      generation_id_(other.generation_id_),
      last_node_id_(other.last_node_id_),
      ast_nodes_(std::move(other.ast_nodes_)),
      ast_(std::exchange(other.ast_, nullptr)),
      module_pending_(std::exchange(other.module_pending_, false)),
      symbols_(std::move(other.symbols_)),
      diagnostics_(std::move(other.diagnostics_)) {
    // This has to come before MarkAsMoved, which forgets the other's cached file and origin; the
    // other way round, only the origin owner would come across.
    TakeOrigins(other);
    other.MarkAsMoved();
}

// Replaces the contents of this builder with those of the other. The type helper is left out, as
// it already points to this builder and must go on doing so.
Builder& Builder::operator=(Builder&& other) {
    // Without this test, moving a builder onto itself would mark it as moved, and TakeOrigins
    // would end by clearing the origin owner it had just set.
    if (this == &other) {
        return *this;
    }
    // Running this first reports a source that was already moved before this builder gives up its
    // own contents. It also clears the other's cached origin, so TakeOrigins below brings over the
    // owner with an empty cache and the next origin is looked up afresh.
    other.MarkAsMoved();
    generation_id_ = other.generation_id_;
    last_node_id_ = other.last_node_id_;
    // Emptying this arena gives its origins back; the other's go with its arena.
    ast_nodes_ = std::move(other.ast_nodes_);
    ast_ = std::exchange(other.ast_, nullptr);
    module_pending_ = std::exchange(other.module_pending_, false);
    TakeOrigins(other);
    symbols_ = std::move(other.symbols_);
    diagnostics_ = std::move(other.diagnostics_);
    // The files come last so that those held by this builder stay alive until its old nodes,
    // symbols and diagnostics have been replaced.
    files_ = std::move(other.files_);
    // Whatever happened to this builder before, it now holds the other's contents.
    moved_ = false;
    return *this;
}

Builder::~Builder() = default;

void Builder::ReportMoved() const {
    KEST_ICE << "Attempting to use Builder after it has been moved";
}

void Builder::ReportNodeIDsExhausted() const {
    KEST_ICE << "every syntax node id of the builder is in use";
}

// The check precedes the flag, so moving from the same builder twice is reported. The cached
// origin is dropped, but the origin owner is left in place: the move assignment calls this before
// TakeOrigins, which still has to read the owner.
void Builder::MarkAsMoved() {
    AssertNotMoved();
    moved_ = true;
    ForgetOrigins();
}

// A null ast_ is enough for a module to be made here, whereas the const overload makes one only
// while module_pending_ is set.
Module* Builder::AST() {
    AssertNotMoved();
    return &Mod();
}

// A null ast_ has two meanings, which module_pending_ tells apart: the module has not been asked
// for yet, or it was handed to another builder. In the second case the answer is a static empty
// module, shared by all builders in that state and without an origin. It is const, so nothing can
// be added to it through this pointer.
const Module* Builder::AST() const {
    AssertNotMoved();
    if (ast_ == nullptr) {
        if (module_pending_) {
            // Asking for the module makes it, as the other AST() does; no builder is const
            // itself.
            return &const_cast<Builder*>(this)->Mod();
        }
        // The module went with the contents of a moved builder.
        static const Module empty(NodeGeneration(NodeOrigins::kNone), NodeID{0}, PackedRange{});
        return &empty;
    }
    return ast_;
}

// Does not check for a moved builder itself; AST() does that before calling. The two fields change
// only once MakeFirstModule has returned, so if that throws, ast_ stays null, module_pending_
// keeps its value and a later call tries again.
Module& Builder::Mod() {
    if (ast_ == nullptr) {
        ast_ = MakeFirstModule();
        module_pending_ = false;
    }
    return *ast_;
}

// Makes the module if it is still owed, and does nothing if it exists already or went away with a
// move.
void Builder::MakePendingModule() {
    if (module_pending_) {
        Mod();
    }
}

// Module and origin depend on each other: the module is constructed with the origin and then owns
// it. So the origin is taken first, given back by hand if construction throws, and adopted once
// the module exists. The module becomes the origin owner here, but storing it in ast_ is left to
// Mod().
Module* Builder::MakeFirstModule() {
    const uint32_t origin = NodeOrigins::Take(generation_id_, nullptr);
    Module* module = nullptr;
    try {
        module = ast_nodes_.Create<Module>(NodeGeneration(origin), NodeID{0}, PackedRange{});
    } catch (...) {
        // No module holds the origin to give it back when it ends.
        NodeOrigins::Give(origin);
        throw;
    }
    // A module's first origin takes no allocation.
    module->AdoptOrigin(origin);
    origin_owner_ = module;
    // The origin was taken for a null file, so null is the matching cache key. In a moved builder
    // the cache stays as ForgetOrigins left it.
    if (!moved_) {
        origin_file_ = nullptr;
        origin_ = origin;
    }
    return module;
}

// Gives a pointer that stands for no cached file. Null cannot serve, because it is itself a valid
// key for nodes without a file. The address of the static marker differs from null and from the
// address of any real file. It is for comparing only and must not be dereferenced.
const Source::File* Builder::NoFile() {
    static const char marker = 0;
    return reinterpret_cast<const Source::File*>(&marker);
}

// Finds the origin for a file and makes it the cached one. The cache holds a single pair, so a
// builder that goes from file A to file B and back to A asks for A again; that request is looked
// up with the owner before a new origin is taken.
NodeGeneration Builder::OtherOrigin(const Source::File* file) {
    AssertNotMoved();
    if (origin_owner_ == nullptr) {
        // The arena went elsewhere; its first module now is a new one, made as AST() would.
        Mod();
        // Mod() returns at once when ast_ is already set, in which case it has set no owner. A
        // module is then made just to own origins, and ast_ keeps pointing to the one it had.
        if (origin_owner_ == nullptr) {
            MakeFirstModule();
        }
    }
    uint32_t origin = origin_owner_->FindOrigin(generation_id_, file);
    // kNone means that the owner has no origin yet for this generation and file, so one is taken
    // through the owner, which is thereby the one to hold it.
    if (origin == NodeOrigins::kNone) {
        origin = origin_owner_->TakeOrigin(generation_id_, file);
    }
    // A moved builder must not get its cache filled again, or a later request for the same file
    // could be met from it.
    if (!moved_) {
        origin_file_ = file;
        origin_ = origin;
    }
    return NodeGeneration(origin);
}

// Empties the cache by giving it a key that matches neither a file nor null. Resetting origin_
// alone would leave a key that still seemed to match.
void Builder::ForgetOrigins() {
    origin_file_ = NoFile();
    origin_ = kNoOrigin;
}

// Used when the arena has gone to another builder: the owner is a module in that arena, so the
// pointer must not be kept here.
void Builder::ForgetArena() {
    origin_owner_ = nullptr;
    ForgetOrigins();
}

// Copies owner and cache, then clears both in the other builder, so that only one builder takes
// new origins through this owner. In the move constructor the cache arrives filled; in the move
// assignment MarkAsMoved has already emptied it.
void Builder::TakeOrigins(Builder& other) {
    origin_owner_ = other.origin_owner_;
    origin_file_ = other.origin_file_;
    origin_ = other.origin_;
    other.ForgetArena();
}

// Keeps a file alive for as long as the builder holds it. A null file is ignored, and so is one
// already held. Files are compared by pointer, so two separate File objects with the same text are
// both kept. The search is linear, which suits a short list.
void Builder::AdoptFile(std::shared_ptr<const Source::File> file) {
    AssertNotMoved();
    if (file == nullptr || std::find(files_.begin(), files_.end(), file) != files_.end()) {
        return;
    }
    files_.push_back(std::move(file));
}

// Repeats within the list, and files the builder already holds, are dropped one by one by
// AdoptFile, so calling this again with the same list adds nothing.
void Builder::AdoptFiles(const SourceFiles& files) {
    for (const auto& file : files) {
        AdoptFile(file);
    }
}

Symbol Builder::RegisterSymbol(std::string_view name) {
    AssertNotMoved();
    return symbols_.Register(name);
}

// Identifiers and expressions.

const Identifier* Builder::Ident(const Source& source, Symbol symbol) {
    return create<Identifier>(source, symbol);
}

const Identifier* Builder::Ident(Symbol symbol) {
    return create<Identifier>(source_, symbol);
}

const Identifier* Builder::Ident(const Source& source, std::string_view name) {
    Symbol symbol = RegisterSymbol(name);
    return create<Identifier>(source, symbol);
}

const Identifier* Builder::Ident(const Source& source,
                                 std::string_view name,
                                 VectorRef<const Expression*> arguments) {
    // The argument count picks the node class: with no arguments the result is a plain Identifier,
    // with one or more a TemplatedIdentifier. The name f32 thus gives the first, and vec3 with one
    // element type the second.
    if (arguments.IsEmpty()) {
        return Ident(source, name);
    }
    return TemplatedIdent(source, name, std::move(arguments));
}

// Makes a templated node whatever the number of arguments, and gives it no attributes. Callers
// whose list may be empty can use the Ident overload above, which makes the choice.
const TemplatedIdentifier* Builder::TemplatedIdent(const Source& source,
                                                   std::string_view name,
                                                   VectorRef<const Expression*> arguments) {
    Symbol symbol = RegisterSymbol(name);
    return create<TemplatedIdentifier>(source, symbol, std::move(arguments),
                                       VectorRef<const Attribute*>{});
}

// A null identifier gives a null expression instead of being dereferenced for its source. The Call
// overloads that take an identifier go through here, so a null target reaches the call node as
// null.
const IdentifierExpression* Builder::Expr(const Identifier* identifier) {
    if (identifier == nullptr) {
        return nullptr;
    }
    return create<IdentifierExpression>(identifier->source, identifier);
}

// Here the expression gets the caller's source, which may differ from the identifier's, and no
// null test is made.
const IdentifierExpression* Builder::Expr(const Source& source, const Identifier* identifier) {
    return create<IdentifierExpression>(source, identifier);
}

// Enumerators become ordinary identifiers spelled by their name, with nothing in the node to mark
// them as built in. The spelling from ToString must therefore be the WGSL one. Identifier and
// expression both sit at the builder's current source.
const IdentifierExpression* Builder::EnumExpr(std::string_view name) {
    const Identifier* identifier = Ident(source_, name);
    return create<IdentifierExpression>(identifier->source, identifier);
}

const IdentifierExpression* Builder::Expr(core::BuiltinValue value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(core::Access value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(core::AddressSpace value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(core::TexelFormat value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(core::InterpolationType value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(core::InterpolationSampling value) {
    return EnumExpr(core::ToString(value));
}

const IdentifierExpression* Builder::Expr(wgsl::BuiltinFn value) {
    return EnumExpr(wgsl::ToString(value));
}

// The literal carries the i suffix: 7 becomes 7i, an i32, and not an abstract integer that would
// take its type from the context.
const IntLiteralExpression* Builder::Expr(int32_t value) {
    return create<IntLiteralExpression>(source_, int64_t{value}, IntLiteralExpression::Suffix::kI);
}

const BoolLiteralExpression* Builder::Literal(const Source& source, bool value) {
    return create<BoolLiteralExpression>(source, value);
}

const IntLiteralExpression* Builder::Literal(const Source& source,
                                             int32_t value,
                                             IntLiteralExpression::Suffix suffix) {
    return create<IntLiteralExpression>(source, int64_t{value}, suffix);
}

// Widening to int64_t keeps the upper half of the unsigned range positive: 4294967295 stays
// 4294967295 and does not turn into -1. Whether value and suffix suit each other is left to the
// caller.
const IntLiteralExpression* Builder::Literal(const Source& source,
                                             uint32_t value,
                                             IntLiteralExpression::Suffix suffix) {
    return create<IntLiteralExpression>(source, int64_t{value}, suffix);
}

const IntLiteralExpression* Builder::Literal(const Source& source,
                                             int64_t value,
                                             IntLiteralExpression::Suffix suffix) {
    return create<IntLiteralExpression>(source, value, suffix);
}

const FloatLiteralExpression* Builder::Literal(const Source& source,
                                               double value,
                                               FloatLiteralExpression::Suffix suffix) {
    return create<FloatLiteralExpression>(source, value, suffix);
}

const CallExpression* Builder::Call(const Source& source,
                                    const IdentifierExpression* target,
                                    VectorRef<const Expression*> args) {
    return create<CallExpression>(source, target, std::move(args));
}

const CallExpression* Builder::Call(const Source& source,
                                    const IdentifierExpression* target,
                                    const Expression* arg0) {
    return create<CallExpression>(source, target, Vector<const Expression*, 8>{arg0});
}

const CallExpression* Builder::Call(const Source& source,
                                    const IdentifierExpression* target,
                                    const Expression* arg0,
                                    const Expression* arg1) {
    return create<CallExpression>(source, target, Vector<const Expression*, 8>{arg0, arg1});
}

const CallExpression* Builder::Call(const Source& source,
                                    const IdentifierExpression* target,
                                    const Expression* arg0,
                                    const Expression* arg1,
                                    const Expression* arg2) {
    return create<CallExpression>(source, target, Vector<const Expression*, 8>{arg0, arg1, arg2});
}

// The float is widened to double, which holds every float value exactly, and marked with the f
// suffix. The literal sits at the builder's current source, while the call gets the caller's.
const CallExpression* Builder::Call(const Source& source,
                                    const IdentifierExpression* target,
                                    const Expression* arg0,
                                    float arg1) {
    const Expression* literal = create<FloatLiteralExpression>(source_, static_cast<double>(arg1),
                                                               FloatLiteralExpression::Suffix::kF);
    return Call(source, target, arg0, literal);
}

// The overloads taking an identifier wrap it in an expression at the identifier's own source and
// pass on to the overload with the same arguments.
const CallExpression* Builder::Call(const Source& source,
                                    const Identifier* target,
                                    VectorRef<const Expression*> args) {
    return Call(source, Expr(target), std::move(args));
}

const CallExpression* Builder::Call(const Source& source,
                                    const Identifier* target,
                                    const Expression* arg0) {
    return Call(source, Expr(target), arg0);
}

const CallExpression* Builder::Call(const Source& source,
                                    const Identifier* target,
                                    const Expression* arg0,
                                    const Expression* arg1) {
    return Call(source, Expr(target), arg0, arg1);
}

const CallExpression* Builder::Call(const Source& source,
                                    const Identifier* target,
                                    const Expression* arg0,
                                    const Expression* arg1,
                                    const Expression* arg2) {
    return Call(source, Expr(target), arg0, arg1, arg2);
}

const CallExpression* Builder::Call(const Source& source,
                                    const Identifier* target,
                                    const Expression* arg0,
                                    float arg1) {
    // The literal is made before the target's expression.
    const Expression* literal = create<FloatLiteralExpression>(source_, static_cast<double>(arg1),
                                                               FloatLiteralExpression::Suffix::kF);
    return Call(source, Expr(target), arg0, literal);
}

const IndexAccessorExpression* Builder::IndexAccessor(const Source& source,
                                                      const Expression* object,
                                                      const Expression* index) {
    return create<IndexAccessorExpression>(source, object, index);
}

// With the name a and the index 2 this gives a[2u]. Index and object are made as separate
// statements, the index first, which fixes their order of creation. Both sit at the builder's
// current source; only the accessor itself gets the caller's.
const IndexAccessorExpression* Builder::IndexAccessor(const Source& source,
                                                      std::string_view object_name,
                                                      uint32_t index) {
    const Expression* index_expr =
        create<IntLiteralExpression>(source_, int64_t{index}, IntLiteralExpression::Suffix::kU);
    const Expression* object = Expr(Ident(source_, object_name));
    return create<IndexAccessorExpression>(source, object, index_expr);
}

const MemberAccessorExpression* Builder::MemberAccessor(const Source& source,
                                                        const Expression* object,
                                                        const Identifier* member) {
    return create<MemberAccessorExpression>(source, object, member);
}

const BinaryExpression* Builder::Binary(const Source& source,
                                        core::BinaryOp op,
                                        const Expression* lhs,
                                        const Expression* rhs) {
    return create<BinaryExpression>(source, op, lhs, rhs);
}

const UnaryOpExpression* Builder::Unary(const Source& source,
                                        core::UnaryOp op,
                                        const Expression* expr) {
    return create<UnaryOpExpression>(source, op, expr);
}

const BitcastExpression* Builder::Bitcast(const Source& source, Type type, const Expression* expr) {
    return create<BitcastExpression>(source, type, expr);
}

const PhonyExpression* Builder::Phony(const Source& source) {
    return create<PhonyExpression>(source);
}

// Declarations.

void Builder::VarOptions::Apply(Builder& b, core::AddressSpace value) {
    // The undefined value stands for an address space that was not written: no node is made and
    // the field keeps what it had. Any other value replaces the field, so if two are applied the
    // later one wins.
    if (value != core::AddressSpace::kUndefined) {
        address_space = b.Expr(value);
    }
}

void Builder::VarOptions::Apply(Builder& b, core::Access value) {
    // Same rule as for the address space: an undefined access leaves the field untouched.
    if (value != core::Access::kUndefined) {
        access = b.Expr(value);
    }
}

// Moves the attributes out of the options, so one options object should serve for one variable.
// The name is made at the builder's current source and before the variable.
const ast::Var* Builder::MakeVar(const Source& source, Symbol name, VarOptions& options) {
    const Identifier* identifier = Ident(name);
    return create<ast::Var>(source, identifier, options.type, options.address_space, options.access,
                            options.initializer, std::move(options.attributes));
}

// The empty Type means that no type was written, so the let takes the type of its initializer.
const ast::Let* Builder::Let(const Source& source, Symbol name, const Expression* initializer) {
    const Identifier* identifier = Ident(name);
    return create<ast::Let>(source, identifier, Type{}, initializer, VectorRef<const Attribute*>{});
}

const ast::Const* Builder::Const(const Source& source,
                                 const Identifier* name,
                                 Type type,
                                 const Expression* initializer,
                                 VectorRef<const Attribute*> attributes) {
    return create<ast::Const>(source, name, type, initializer, std::move(attributes));
}

// Wraps the statements in a block and adds the finished function to the module, so the caller need
// not do that. The order of creation is block, name, function. Block and name sit at the builder's
// current source, the function at the caller's.
const Function* Builder::Func(const Source& source,
                              std::string_view name,
                              VectorRef<const Parameter*> params,
                              Type return_type,
                              VectorRef<const Statement*> body,
                              VectorRef<const Attribute*> attributes,
                              VectorRef<const Attribute*> return_type_attributes) {
    const BlockStatement* block =
        create<BlockStatement>(source_, std::move(body), VectorRef<const Attribute*>{});
    const Identifier* identifier = Ident(source_, name);
    const Function* func =
        create<Function>(source, identifier, std::move(params), return_type, block,
                         std::move(attributes), std::move(return_type_attributes));
    Mod().AddFunction(func);
    return func;
}

// Differs from the overload above only in taking a name that is already a symbol, such as one from
// Symbols().New(), so nothing is registered here.
const Function* Builder::Func(const Source& source,
                              Symbol name,
                              VectorRef<const Parameter*> params,
                              Type return_type,
                              VectorRef<const Statement*> body,
                              VectorRef<const Attribute*> attributes,
                              VectorRef<const Attribute*> return_type_attributes) {
    const BlockStatement* block =
        create<BlockStatement>(source_, std::move(body), VectorRef<const Attribute*>{});
    const Identifier* identifier = Ident(name);
    const Function* func =
        create<Function>(source, identifier, std::move(params), return_type, block,
                         std::move(attributes), std::move(return_type_attributes));
    Mod().AddFunction(func);
    return func;
}

// Makes the node without adding it to the module, unlike Func and Enable; placing the struct among
// the declarations is up to the caller.
const ast::Struct* Builder::Struct(const Source& source,
                                   const Identifier* name,
                                   VectorRef<const StructMember*> members,
                                   VectorRef<const Attribute*> attributes) {
    return create<ast::Struct>(source, name, std::move(members), std::move(attributes));
}

const StructMember* Builder::Member(const Source& source,
                                    const Identifier* name,
                                    Type type,
                                    VectorRef<const Attribute*> attributes) {
    return create<StructMember>(source, name, type, std::move(attributes));
}

// Makes one enable directive with a list of one extension and adds it to the module at once. The
// Extension factory below makes just the inner node, for callers that build the directive
// themselves.
const ast::Enable* Builder::Enable(wgsl::Extension extension) {
    const ast::Extension* node = create<ast::Extension>(source_, extension);
    const ast::Enable* enable =
        create<ast::Enable>(source_, Vector<const ast::Extension*, 4>{node});
    Mod().AddEnable(enable);
    return enable;
}

const ast::Extension* Builder::Extension(const Source& source, wgsl::Extension extension) {
    return create<ast::Extension>(source, extension);
}

const ast::DiagnosticDirective* Builder::DiagnosticDirective(const Source& source,
                                                             const DiagnosticControl& control) {
    return create<ast::DiagnosticDirective>(source, control);
}

// The rule is stored by its spelled name, as if it had been written in the source, so the node
// keeps an identifier and not the enumerator.
const ast::DiagnosticRuleName* Builder::DiagnosticRuleName(wgsl::CoreDiagnosticRule rule) {
    const Identifier* name = Ident(source_, wgsl::ToString(rule));
    return create<ast::DiagnosticRuleName>(name->source, name);
}

// Statements.

const VariableDeclStatement* Builder::Decl(const Variable* variable) {
    // A variable node is not a statement; this wrapper is what allows it in a block. It sits at
    // the builder's current source, which may differ from the variable's.
    return create<VariableDeclStatement>(source_, variable);
}

const BlockStatement* Builder::Block(const Source& source,
                                     VectorRef<const Statement*> statements,
                                     VectorRef<const Attribute*> attributes) {
    return create<BlockStatement>(source, std::move(statements), std::move(attributes));
}

const IfStatement* Builder::If(const Source& source,
                               const Expression* condition,
                               const BlockStatement* body,
                               const Statement* else_statement,
                               VectorRef<const Attribute*> attributes) {
    return create<IfStatement>(source, condition, body, else_statement, std::move(attributes));
}

const LoopStatement* Builder::Loop(const Source& source,
                                   const BlockStatement* body,
                                   const BlockStatement* continuing,
                                   VectorRef<const Attribute*> attributes) {
    return create<LoopStatement>(source, body, continuing, std::move(attributes));
}

const ForLoopStatement* Builder::For(const Source& source,
                                     const Statement* initializer,
                                     const Expression* condition,
                                     const Statement* continuing,
                                     const BlockStatement* body,
                                     VectorRef<const Attribute*> attributes) {
    return create<ForLoopStatement>(source, initializer, condition, continuing, body,
                                    std::move(attributes));
}

const WhileStatement* Builder::While(const Source& source,
                                     const Expression* condition,
                                     const BlockStatement* body,
                                     VectorRef<const Attribute*> attributes) {
    return create<WhileStatement>(source, condition, body, std::move(attributes));
}

const SwitchStatement* Builder::Switch(const Source& source,
                                       const Expression* condition,
                                       VectorRef<const CaseStatement*> cases,
                                       VectorRef<const Attribute*> statement_attributes,
                                       VectorRef<const Attribute*> body_attributes) {
    return create<SwitchStatement>(source, condition, std::move(cases),
                                   std::move(statement_attributes), std::move(body_attributes));
}

const CaseStatement* Builder::Case(const Source& source,
                                   VectorRef<const CaseSelector*> selectors,
                                   const BlockStatement* body) {
    // A null body means an empty case, so the case node is handed an empty block here. That block
    // sits at the builder's current source, since it has no text of its own.
    if (body == nullptr) {
        body = create<BlockStatement>(source_, VectorRef<const Statement*>{},
                                      VectorRef<const Attribute*>{});
    }
    return create<CaseStatement>(source, std::move(selectors), body);
}

const ReturnStatement* Builder::Return(const Source& source) {
    return create<ReturnStatement>(source);
}

const ReturnStatement* Builder::Return(const Source& source, const Expression* value) {
    return create<ReturnStatement>(source, value);
}

const BreakStatement* Builder::Break(const Source& source) {
    return create<BreakStatement>(source);
}

const DiscardStatement* Builder::Discard(const Source& source) {
    return create<DiscardStatement>(source);
}

const BreakIfStatement* Builder::BreakIf(const Source& source, const Expression* condition) {
    return create<BreakIfStatement>(source, condition);
}

const CallStatement* Builder::CallStmt(const Source& source, const CallExpression* expr) {
    return create<CallStatement>(source, expr);
}

const AssignmentStatement* Builder::Assign(const Source& source,
                                           const Expression* lhs,
                                           const Expression* rhs) {
    return create<AssignmentStatement>(source, lhs, rhs);
}

// Attributes.

const StageAttribute* Builder::Stage(const Source& source, PipelineStage stage) {
    return create<StageAttribute>(source, stage);
}

const WorkgroupAttribute* Builder::WorkgroupSize(const Source& source,
                                                 const Expression* x,
                                                 const Expression* y,
                                                 const Expression* z) {
    return create<WorkgroupAttribute>(source, x, y, z);
}

// The builtin is turned into an identifier expression first, so the attribute holds an expression,
// as it would for a name read from source text.
const BuiltinAttribute* Builder::Builtin(const Source& source, core::BuiltinValue builtin) {
    const Expression* expr = Expr(builtin);
    return create<BuiltinAttribute>(source, expr);
}

const LocationAttribute* Builder::Location(const Source& source, const Expression* expr) {
    return create<LocationAttribute>(source, expr);
}

const IndexAttribute* Builder::Index(const Source& source, const Expression* expr) {
    return create<IndexAttribute>(source, expr);
}

const GroupAttribute* Builder::Group(const Source& source, const Expression* expr) {
    return create<GroupAttribute>(source, expr);
}

const BindingAttribute* Builder::Binding(const Source& source, const Expression* expr) {
    return create<BindingAttribute>(source, expr);
}

const StructMemberAlignAttribute* Builder::MemberAlign(const Source& source,
                                                       const Expression* expr) {
    return create<StructMemberAlignAttribute>(source, expr);
}

const StructMemberSizeAttribute* Builder::MemberSize(const Source& source, const Expression* expr) {
    return create<StructMemberSizeAttribute>(source, expr);
}

const StrideAttribute* Builder::Stride(const Source& source, uint32_t stride) {
    return create<StrideAttribute>(source, stride);
}

const InterpolateAttribute* Builder::Interpolate(const Source& source,
                                                 core::InterpolationType type,
                                                 core::InterpolationSampling sampling) {
    // A null sampling expression means that only the type was given. The sampling is made before
    // the type, although the attribute takes them the other way round; swapping the two statements
    // would change the order in which nodes are created.
    const Expression* sampling_expr = nullptr;
    if (sampling != core::InterpolationSampling::kUndefined) {
        sampling_expr = Expr(sampling);
    }
    const Expression* type_expr = Expr(type);
    return create<InterpolateAttribute>(source, type_expr, sampling_expr);
}

const InvariantAttribute* Builder::Invariant(const Source& source) {
    return create<InvariantAttribute>(source);
}

// Conveniences.

const VariableDeclStatement* Builder::DeclareAsLet(const Expression* expr) {
    // Gives an expression that stands alone a place in a block: the let binds it to a new symbol,
    // so the caller need not think of a name.
    Symbol name = Symbols().New();
    return Decl(Let(source_, name, expr));
}

// Gives loose statements an entry point: a compute function with a workgroup size of 1, 1, 1. The
// name is fixed, and WGSL allows one declaration of a name at module scope, so this suits one call
// per module.
const Function* Builder::WrapInComputeFunction(VectorRef<const Statement*> statements) {
    const Attribute* stage = Stage(source_, PipelineStage::kCompute);
    // Each dimension gets a literal node of its own. Making them in separate statements fixes
    // their order, which the arguments of a single call would not.
    const Expression* x = Expr(1);
    const Expression* y = Expr(1);
    const Expression* z = Expr(1);
    const Attribute* workgroup_size = WorkgroupSize(source_, x, y, z);
    return Func(source_, "test_function", VectorRef<const Parameter*>{}, Type{},
                std::move(statements), Vector<const Attribute*, 2>{stage, workgroup_size});
}

// Type helpers.

Type TypesBuilder::Named(const Source& source,
                         std::string_view name,
                         VectorRef<const Expression*> arguments,
                         VectorRef<const Attribute*> attributes) const {
    // Every helper below except the one taking a symbol ends up here. A type is an identifier
    // expression around a name, and its template arguments, if there are any, belong to the
    // identifier.
    Symbol symbol = builder_->RegisterSymbol(name);
    const Identifier* identifier = nullptr;
    // With no arguments the identifier is a plain one, which has no place for attributes; they are
    // passed on only together with arguments.
    if (arguments.IsEmpty()) {
        identifier = builder_->create<Identifier>(source, symbol);
    } else {
        identifier = builder_->create<TemplatedIdentifier>(source, symbol, std::move(arguments),
                                                           std::move(attributes));
    }
    // The expression takes the identifier's source, so both nodes cover the same range.
    return Type{builder_->create<IdentifierExpression>(identifier->source, identifier)};
}

// The width picks the name and the element becomes the single template argument: an f32 element
// with width 3 gives vec3<f32>.
Type TypesBuilder::vec(const Source& source, Type element, uint32_t width) const {
    switch (width) {
        case 2:
            return Named(source, "vec2", Vector<const Expression*, 1>{element.expr}, {});
        case 3:
            return Named(source, "vec3", Vector<const Expression*, 1>{element.expr}, {});
        case 4:
            return Named(source, "vec4", Vector<const Expression*, 1>{element.expr}, {});
    }
    // WGSL has vectors of two to four elements, so another width is an internal error. The empty
    // Type returned after the report has no expression.
    KEST_ICE << "invalid vector width " << width;
    return Type{};
}

Type TypesBuilder::mat(const Source& source, Type element, uint32_t columns, uint32_t rows) const {
    // The names run by columns first and then by rows, three rows to each column count. The index
    // computed below depends on this order.
    static constexpr const char* kNames[] = {
        "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4",
    };
    // Must come before the lookup: the subtractions are unsigned, so a count below 2 would wrap
    // round and index far outside the table.
    if (columns < 2 || columns > 4 || rows < 2 || rows > 4) {
        KEST_ICE << "invalid matrix dimensions " << columns << "x" << rows;
        return Type{};
    }
    // For 3 columns and 4 rows the index is (3 - 2) * 3 + (4 - 2) = 5, which is mat3x4.
    return Named(source, kNames[(columns - 2) * 3 + (rows - 2)],
                 Vector<const Expression*, 1>{element.expr}, {});
}

// With no count among the template arguments this is the runtime-sized array of WGSL, array<E>.
Type TypesBuilder::array(const Source& source,
                         Type element,
                         VectorRef<const Attribute*> attributes) const {
    return Named(source, "array", Vector<const Expression*, 1>{element.expr},
                 std::move(attributes));
}

// The count becomes an unsigned literal at the builder's current source, made before the array's
// own nodes: an f32 element with a count of 4 gives array<f32, 4u>.
Type TypesBuilder::array(const Source& source,
                         Type element,
                         uint32_t count,
                         VectorRef<const Attribute*> attributes) const {
    const Expression* count_expr = builder_->create<IntLiteralExpression>(
        builder_->source_, int64_t{count}, IntLiteralExpression::Suffix::kU);
    return Named(source, "array", Vector<const Expression*, 2>{element.expr, count_expr},
                 std::move(attributes));
}

// Takes the count as an expression, so it can also be the name of a constant.
Type TypesBuilder::array(const Source& source,
                         Type element,
                         const Expression* count,
                         VectorRef<const Attribute*> attributes) const {
    return Named(source, "array", Vector<const Expression*, 2>{element.expr, count},
                 std::move(attributes));
}

Type TypesBuilder::ptr(const Source& source,
                       core::AddressSpace address_space,
                       Type store_type,
                       core::Access access) const {
    // Template arguments go by position: address space, store type, access. Each is pushed in its
    // own statement, so the nodes for address space and access are created in that order.
    Vector<const Expression*, 3> arguments;
    arguments.Push(builder_->Expr(address_space));
    arguments.Push(store_type.expr);
    // An undefined access is left out altogether, giving for instance ptr<function, f32>; a third
    // argument appears only if an access was chosen.
    if (access != core::Access::kUndefined) {
        arguments.Push(builder_->Expr(access));
    }
    return Named(source, "ptr", std::move(arguments), {});
}

// Takes no source, so the type is placed at the builder's current one, as are the other helpers
// without a source parameter.
Type TypesBuilder::atomic(Type element) const {
    return Named(builder_->source_, "atomic", Vector<const Expression*, 1>{element.expr}, {});
}

Type TypesBuilder::bool_() const {
    return Named(builder_->source_, "bool", {}, {});
}

Type TypesBuilder::external_texture() const {
    return Named(builder_->source_, "texture_external", {}, {});
}

Type TypesBuilder::sampler(const Source& source, core::type::SamplerKind kind) const {
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when a sampler kind is added. A value outside the enumeration falls through to the report.
    switch (kind) {
        case core::type::SamplerKind::kSampler:
            return Named(source, "sampler", {}, {});
        case core::type::SamplerKind::kComparisonSampler:
            return Named(source, "sampler_comparison", {}, {});
    }
    KEST_ICE << "invalid sampler kind " << core::type::ToString(kind);
    return Type{};
}

Type TypesBuilder::depth_texture(const Source& source,
                                 core::type::TextureDimension dimension) const {
    // Depth textures have no sample type, so the dimension alone decides the name and no template
    // arguments are passed.
    switch (dimension) {
        case core::type::TextureDimension::k2d:
            return Named(source, "texture_depth_2d", {}, {});
        case core::type::TextureDimension::k2dArray:
            return Named(source, "texture_depth_2d_array", {}, {});
        case core::type::TextureDimension::kCube:
            return Named(source, "texture_depth_cube", {}, {});
        case core::type::TextureDimension::kCubeArray:
            return Named(source, "texture_depth_cube_array", {}, {});
        // WGSL has no depth texture in the remaining dimensions, such as 1d and 3d, so these leave
        // the switch and are reported.
        default:
            break;
    }
    KEST_ICE << "invalid depth_texture dimensions: " << core::type::ToString(dimension);
    return Type{};
}

Type TypesBuilder::depth_multisampled_texture(const Source& source,
                                              core::type::TextureDimension dimension) const {
    // The 2d form is the one multisampled depth texture in WGSL, so any other dimension is an
    // internal error.
    if (dimension == core::type::TextureDimension::k2d) {
        return Named(source, "texture_depth_multisampled_2d", {}, {});
    }
    KEST_ICE << "invalid depth_multisampled_texture dimensions: "
             << core::type::ToString(dimension);
    return Type{};
}

// As with depth, multisampling exists for 2d only, but here the sample type is passed on as the
// template argument.
Type TypesBuilder::multisampled_texture(const Source& source,
                                        core::type::TextureDimension dimension,
                                        Type sample_type) const {
    if (dimension == core::type::TextureDimension::k2d) {
        return Named(source, "texture_multisampled_2d",
                     Vector<const Expression*, 1>{sample_type.expr}, {});
    }
    KEST_ICE << "invalid multisampled_texture dimensions: " << core::type::ToString(dimension);
    return Type{};
}

Type TypesBuilder::sampled_texture(const Source& source,
                                   core::type::TextureDimension dimension,
                                   Type sample_type) const {
    // The switch settles the name and the type is built in one place after it, so a new dimension
    // needs just a case with its name. Control gets past the switch only with a name set, since
    // the default returns.
    const char* name = nullptr;
    switch (dimension) {
        case core::type::TextureDimension::k1d:
            name = "texture_1d";
            break;
        case core::type::TextureDimension::k2d:
            name = "texture_2d";
            break;
        case core::type::TextureDimension::k2dArray:
            name = "texture_2d_array";
            break;
        case core::type::TextureDimension::k3d:
            name = "texture_3d";
            break;
        case core::type::TextureDimension::kCube:
            name = "texture_cube";
            break;
        case core::type::TextureDimension::kCubeArray:
            name = "texture_cube_array";
            break;
        default:
            KEST_ICE << "invalid sampled_texture dimensions: " << core::type::ToString(dimension);
            return Type{};
    }
    return Named(source, name, Vector<const Expression*, 1>{sample_type.expr}, {});
}

Type TypesBuilder::storage_texture(const Source& source,
                                   core::type::TextureDimension dimension,
                                   core::TexelFormat format,
                                   core::Access access) const {
    // Cube dimensions fall to the default, because WGSL storage textures come as 1d, 2d, 2d array
    // and 3d.
    const char* name = nullptr;
    switch (dimension) {
        case core::type::TextureDimension::k1d:
            name = "texture_storage_1d";
            break;
        case core::type::TextureDimension::k2d:
            name = "texture_storage_2d";
            break;
        case core::type::TextureDimension::k2dArray:
            name = "texture_storage_2d_array";
            break;
        case core::type::TextureDimension::k3d:
            name = "texture_storage_3d";
            break;
        default:
            KEST_ICE << "invalid storage_texture  dimensions: " << core::type::ToString(dimension);
            return Type{};
    }
    // Format and access are made in separate statements, format first, so that their order of
    // creation matches their place in the template list. An example of the result is
    // texture_storage_2d<rgba8unorm, write>.
    const Expression* format_expr = builder_->Expr(format);
    const Expression* access_expr = builder_->Expr(access);
    return Named(source, name, Vector<const Expression*, 2>{format_expr, access_expr}, {});
}

// Builds a built-in type from its enumerator with exactly one template argument, at the builder's
// current source.
Type TypesBuilder::operator()(core::BuiltinType type, Type argument) const {
    return Named(builder_->source_, core::ToString(type),
                 Vector<const Expression*, 1>{argument.expr}, {});
}

// Names a type by a symbol that exists already, such as that of a declared struct or alias. It
// bypasses Named, which would register a string, and leaves no room for template arguments.
Type TypesBuilder::operator()(Symbol symbol) const {
    const Identifier* identifier = builder_->create<Identifier>(builder_->source_, symbol);
    return Type{builder_->create<IdentifierExpression>(identifier->source, identifier)};
}

}  // namespace kest::ast
