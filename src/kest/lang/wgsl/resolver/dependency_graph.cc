// Scans a module's syntax tree for names and references, and orders its global declarations.

#include "kest/lang/wgsl/resolver/dependency_graph.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/symbol/symbol.h"
#include "kest/utils/symbol/symbol_scopes.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {
namespace {

constexpr diag::System kSystem = diag::System::Resolver;

/// One global declaration and the module-scope declarations it references, each once, in the
/// order of their first reference.
struct GlobalRecord {
    /// A reference to another global declaration, with the identifier that made it first.
    struct Dependency {
        GlobalRecord* global;
        /// The node of the first reference's name (see IdentifierExpression::NameNode).
        const ast::Node* first_reference;
    };

    const ast::Node* node = nullptr;
    /// The record that references to this declaration's name depend on: that of the first
    /// declaration of the name when it is this same node, otherwise null.
    GlobalRecord* referenced_as = nullptr;
    /// The declaration whose scan last referenced this one: a reference from it is already among
    /// its dependencies. Each declaration is scanned once, in one piece.
    const GlobalRecord* last_referrer = nullptr;
    /// Whether the record is on the current walk of the ordering, which it then closes a cycle.
    bool on_walk = false;
    Vector<Dependency, 4> dependencies;
    /// The number of identifier resolutions that the declaration's scan filed, and the lowest
    /// and highest of their ids.
    size_t filed = 0;
    std::pair<uint64_t, uint64_t> filed_ids;
};

/// The name a global declaration introduces; the invalid symbol for directives and assertions.
Symbol NameSymbolOf(const ast::Node* node) {
    const ast::Identifier* name = nullptr;
    if (auto* type = node->As<ast::TypeDecl>()) {
        name = type->name;
    } else if (auto* function = node->As<ast::Function>()) {
        name = function->name;
    } else if (auto* variable = node->As<ast::Variable>()) {
        name = variable->name;
    } else if (node->IsAnyOf<ast::Enable, ast::DiagnosticDirective, ast::ConstAssert>()) {
        return Symbol{};
    } else {
        KEST_ICE << "unhandled node type: " << node->ClassRecord().name;
        return Symbol{};
    }
    return name != nullptr ? name->symbol : Symbol{};
}

std::string DeclarationName(const ast::Node* node) {
    return NameSymbolOf(node).Name();
}

/// The word that names a declaration's kind in the notes of a cycle.
std::string DeclarationKind(const ast::Node* node) {
    if (node->Is<ast::Struct>()) {
        return "struct";
    }
    if (node->Is<ast::Alias>()) {
        return "alias";
    }
    if (node->Is<ast::Function>()) {
        return "function";
    }
    if (auto* variable = node->As<ast::Variable>()) {
        return variable->Kind();
    }
    if (node->Is<ast::ConstAssert>()) {
        return "const_assert";
    }
    KEST_ICE << "unhandled node type: " << node->ClassRecord().name;
    return "<unknown>";
}

/// What a name means when no declaration in scope has it: a builtin, or nothing (then with
/// `found` false).
ResolvedIdentifier PredeclaredMeaning(Symbol symbol, bool& found) {
    const std::string_view name = symbol.NameView();
    found = true;
    if (auto fn = wgsl::ParseBuiltinFn(name); fn != wgsl::BuiltinFn::kNone) {
        return ResolvedIdentifier(fn);
    }
    if (auto type = core::ParseBuiltinType(name); type != core::BuiltinType::kUndefined) {
        return ResolvedIdentifier(type);
    }
    if (auto value = core::ParseBuiltinValue(name); value != core::BuiltinValue::kUndefined) {
        return ResolvedIdentifier(value);
    }
    if (auto space = core::ParseAddressSpace(name); space != core::AddressSpace::kUndefined) {
        return ResolvedIdentifier(space);
    }
    if (auto format = core::ParseTexelFormat(name); format != core::TexelFormat::kUndefined) {
        return ResolvedIdentifier(format);
    }
    if (auto access = core::ParseAccess(name); access != core::Access::kUndefined) {
        return ResolvedIdentifier(access);
    }
    if (auto type = core::ParseInterpolationType(name);
        type != core::InterpolationType::kUndefined) {
        return ResolvedIdentifier(type);
    }
    if (auto sampling = core::ParseInterpolationSampling(name);
        sampling != core::InterpolationSampling::kUndefined) {
        return ResolvedIdentifier(sampling);
    }
    found = false;
    return ResolvedIdentifier();
}

/// The names in scope during a scan, through nested scopes, filed under their symbol ids: a
/// lookup is an index into an array, whatever the depth. A binding that hides an outer one keeps
/// the outer one in a log, from which Pop() puts it back. Each name also caches what it means
/// when nothing binds it.
class NameTable {
  public:
    /// The binding in force for a name: its declaration, and the global record of that
    /// declaration when references to it are dependencies.
    struct Binding {
        const ast::Node* declaration = nullptr;
        GlobalRecord* global = nullptr;
        bool operator==(const Binding&) const = default;
    };

    /// Opens a new innermost scope.
    void Push() { scopes_.Push(); }

    /// Closes the innermost scope, putting back what its bindings hid. The outermost scope, that
    /// of the module, is never closed.
    void Pop() { scopes_.Pop(); }

    /// Binds `symbol` in the innermost scope. Returns the declaration that the same scope bound
    /// it to before (bindings of outer scopes do not count), or null.
    const ast::Node* Bind(Symbol symbol, Binding binding) {
        return scopes_.Bind(symbol, binding).declaration;
    }

    /// The innermost binding of `symbol`; its declaration is null when nothing binds it.
    Binding Get(Symbol symbol) const { return scopes_.Get(symbol); }

    /// What `symbol` names when nothing binds it, worked out once per name: a builtin, or the
    /// unresolved name, then with `found` false.
    const ResolvedIdentifier& Predeclared(Symbol symbol, bool& found) {
        Predeclaration& memo = scopes_.Extra(symbol);
        if (memo.lookup == Lookup::kNotYet) {
            bool is_predeclared = false;
            memo.meaning = PredeclaredMeaning(symbol, is_predeclared);
            memo.lookup = is_predeclared ? Lookup::kPredeclared : Lookup::kUnresolved;
        }
        found = memo.lookup == Lookup::kPredeclared;
        return memo.meaning;
    }

  private:
    /// Whether the name's predeclared meaning has been looked up, and what it was.
    enum class Lookup : uint8_t { kNotYet, kPredeclared, kUnresolved };
    struct Predeclaration {
        Lookup lookup = Lookup::kNotYet;
        ResolvedIdentifier meaning;
    };

    SymbolScopes<Binding, Predeclaration> scopes_;
};

/// Walks the declarations of a module, binding names through nested scopes, and records what
/// every identifier resolves to, which declarations hide others, and the references between
/// module-scope declarations.
class DeclarationScanner {
  public:
    /// `globals` are the module's declarations in order.
    DeclarationScanner(VectorRef<GlobalRecord*> globals,
                       diag::List& diagnostics,
                       DependencyGraph& graph)
        : diagnostics_(diagnostics), graph_(graph) {
        // Every module-scope name is visible everywhere, also ahead of its declaration.
        for (GlobalRecord* global : globals) {
            if (global->referenced_as == global) {
                names_.Bind(NameSymbolOf(global->node), {global->node, global});
            }
        }
    }

    /// Scans one global declaration, with `global` as the source of its references.
    void ScanGlobal(GlobalRecord* global) {
        GlobalRecord* previous = current_global_;
        current_global_ = global;
        const size_t filed_before = graph_.identifier_resolutions.FiledCount();
        graph_.identifier_resolutions.TakeFiledIds();
        const ast::Node* node = global->node;
        if (auto* structure = node->As<ast::Struct>()) {
            DeclareGlobal(structure->name, global);
            for (const ast::StructMember* member : structure->members) {
                if (member != nullptr) {
                    ScanAttributes(member->attributes);
                    ScanExpression(member->type.expr);
                }
            }
        } else if (auto* alias = node->As<ast::Alias>()) {
            DeclareGlobal(alias->name, global);
            ScanExpression(alias->type.expr);
        } else if (auto* function = node->As<ast::Function>()) {
            DeclareGlobal(function->name, global);
            ScanFunction(function);
        } else if (auto* variable = node->As<ast::Variable>()) {
            DeclareGlobal(variable->name, global);
            ScanVariable(variable);
        } else if (node->IsAnyOf<ast::DiagnosticDirective, ast::Enable>()) {
            // Directives name no declaration.
        } else if (auto* assertion = node->As<ast::ConstAssert>()) {
            ScanExpression(assertion->condition);
        } else {
            KEST_ICE << "unhandled node type: " << node->ClassRecord().name;
        }
        global->filed = graph_.identifier_resolutions.FiledCount() - filed_before;
        global->filed_ids = graph_.identifier_resolutions.TakeFiledIds();
        current_global_ = previous;
    }

  private:
    /// One step of the statement walk: a statement to scan, an expression to scan between
    /// statements, or the end of a scope.
    struct Work {
        enum class Kind : uint8_t { kStatement, kExpression, kPopScope };
        Kind kind;
        const ast::Node* node = nullptr;
    };

    void ScanFunction(const ast::Function* function) {
        FunctionNodePrefetcher prefetcher(function);
        prefetcher_ = &prefetcher;
        ScanAttributes(function->attributes);
        ScanAttributes(function->return_type_attributes);
        // Parameter types are scanned in the module's scope: a parameter may bear the name of
        // its own type.
        for (const ast::Parameter* param : function->params) {
            if (param != nullptr) {
                ScanAttributes(param->attributes);
                ScanExpression(param->type.expr);
            }
        }
        ScanExpression(function->return_type.expr);

        names_.Push();
        for (const ast::Parameter* param : function->params) {
            if (param != nullptr) {
                RecordShadowing(param);
                DeclareName(param->name, param);
            }
        }
        // The body block shares the parameters' scope.
        if (function->body != nullptr) {
            ScanStatements(function->body->statements);
        }
        names_.Pop();
        prefetcher_ = &no_prefetcher_;
    }

    void ScanVariable(const ast::Variable* variable) {
        if (auto* var = variable->As<ast::Var>()) {
            ScanExpression(var->declared_address_space);
            ScanExpression(var->declared_access);
        }
        ScanExpression(variable->type.expr);
        ScanAttributes(variable->attributes);
        ScanExpression(variable->initializer);
    }

    /// Scans `statements` and everything nested in them. The walk keeps its own stack, since
    /// `else if` chains nest without bound.
    void ScanStatements(VectorRef<const ast::Statement*> statements) {
        Vector<Work, 32> work;
        PushStatements(work, statements);
        while (!work.IsEmpty()) {
            const Work item = work.Pop();
            if (item.node != nullptr) {
                prefetcher_->Step(item.node);
            }
            switch (item.kind) {
                case Work::Kind::kPopScope:
                    names_.Pop();
                    break;
                case Work::Kind::kExpression:
                    ScanExpression(static_cast<const ast::Expression*>(item.node));
                    break;
                case Work::Kind::kStatement:
                    ScanStatement(work, static_cast<const ast::Statement*>(item.node));
                    break;
            }
        }
    }

    /// Queues `statements` so that they are scanned in order, before anything queued earlier.
    static void PushStatements(Vector<Work, 32>& work,
                               VectorRef<const ast::Statement*> statements) {
        for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
            PushStatement(work, *it);
        }
    }

    static void PushStatement(Vector<Work, 32>& work, const ast::Statement* statement) {
        if (statement != nullptr) {
            work.Push(Work{Work::Kind::kStatement, statement});
        }
    }

    /// Opens a scope that closes once everything queued after this call has been scanned.
    void PushScope(Vector<Work, 32>& work) {
        names_.Push();
        work.Push(Work{Work::Kind::kPopScope});
    }

    /// Scans what belongs to `statement` itself and queues its nested statements, last first.
    void ScanStatement(Vector<Work, 32>& work, const ast::Statement* statement) {
        if (auto* assignment = statement->As<ast::AssignmentStatement>()) {
            ScanExpression(assignment->lhs);
            ScanExpression(assignment->rhs);
        } else if (auto* block = statement->As<ast::BlockStatement>()) {
            PushScope(work);
            PushStatements(work, block->statements);
        } else if (auto* break_if = statement->As<ast::BreakIfStatement>()) {
            ScanExpression(break_if->condition);
        } else if (auto* call = statement->As<ast::CallStatement>()) {
            ScanExpression(call->expr);
        } else if (auto* compound = statement->As<ast::CompoundAssignmentStatement>()) {
            ScanExpression(compound->lhs);
            ScanExpression(compound->rhs);
        } else if (auto* for_loop = statement->As<ast::ForLoopStatement>()) {
            // In order: initializer, condition, continuing, body, all in the loop's scope.
            PushScope(work);
            PushStatement(work, for_loop->body);
            PushStatement(work, for_loop->continuing);
            if (for_loop->condition != nullptr) {
                work.Push(Work{Work::Kind::kExpression, for_loop->condition});
            }
            PushStatement(work, for_loop->initializer);
        } else if (auto* increment = statement->As<ast::IncrementDecrementStatement>()) {
            ScanExpression(increment->lhs);
        } else if (auto* loop = statement->As<ast::LoopStatement>()) {
            // The body's statements live directly in the loop's scope, so the continuing block,
            // a scope of its own inside it, sees the body's declarations.
            PushScope(work);
            PushStatement(work, loop->continuing);
            if (loop->body != nullptr) {
                PushStatements(work, loop->body->statements);
            }
        } else if (auto* if_statement = statement->As<ast::IfStatement>()) {
            ScanExpression(if_statement->condition);
            PushStatement(work, if_statement->else_statement);
            PushStatement(work, if_statement->body);
        } else if (auto* return_statement = statement->As<ast::ReturnStatement>()) {
            ScanExpression(return_statement->value);
        } else if (auto* switch_statement = statement->As<ast::SwitchStatement>()) {
            ScanExpression(switch_statement->condition);
            // Each case: its selectors, then its body.
            for (auto it = switch_statement->body.rbegin(); it != switch_statement->body.rend();
                 ++it) {
                const ast::CaseStatement* case_statement = *it;
                if (case_statement == nullptr) {
                    continue;
                }
                PushStatement(work, case_statement->body);
                const auto& selectors = case_statement->selectors;
                for (auto selector = selectors.rbegin(); selector != selectors.rend(); ++selector) {
                    if (*selector != nullptr && (*selector)->expr != nullptr) {
                        work.Push(Work{Work::Kind::kExpression, (*selector)->expr});
                    }
                }
            }
        } else if (auto* declaration = statement->As<ast::VariableDeclStatement>()) {
            // The initializer is scanned before the name is declared, so `let x = x;` reads the
            // outer x.
            if (const ast::Variable* variable = declaration->variable) {
                RecordShadowing(variable);
                ScanVariable(variable);
                DeclareName(variable->name, variable);
            }
        } else if (auto* while_statement = statement->As<ast::WhileStatement>()) {
            PushScope(work);
            ScanExpression(while_statement->condition);
            PushStatement(work, while_statement->body);
        } else if (auto* assertion = statement->As<ast::ConstAssert>()) {
            ScanExpression(assertion->condition);
        } else if (statement->IsAnyOf<ast::BreakStatement, ast::ContinueStatement,
                                      ast::DiscardStatement>()) {
            // Nothing is named.
        } else {
            KEST_ICE << "unhandled node type: " << statement->ClassRecord().name;
        }
    }

    void ScanAttributes(VectorRef<const ast::Attribute*> attributes) {
        for (const ast::Attribute* attribute : attributes) {
            if (attribute == nullptr) {
                continue;
            }
            if (auto* binding = attribute->As<ast::BindingAttribute>()) {
                ScanExpression(binding->expr);
            } else if (auto* builtin = attribute->As<ast::BuiltinAttribute>()) {
                ScanExpression(builtin->builtin);
            } else if (auto* group = attribute->As<ast::GroupAttribute>()) {
                ScanExpression(group->expr);
            } else if (auto* id = attribute->As<ast::IdAttribute>()) {
                ScanExpression(id->expr);
            } else if (auto* index = attribute->As<ast::IndexAttribute>()) {
                ScanExpression(index->expr);
            } else if (auto* location = attribute->As<ast::LocationAttribute>()) {
                ScanExpression(location->expr);
            } else if (auto* align = attribute->As<ast::StructMemberAlignAttribute>()) {
                ScanExpression(align->expr);
            } else if (auto* size = attribute->As<ast::StructMemberSizeAttribute>()) {
                ScanExpression(size->expr);
            } else if (auto* interpolate = attribute->As<ast::InterpolateAttribute>()) {
                ScanExpression(interpolate->type);
                ScanExpression(interpolate->sampling);
            } else if (auto* workgroup = attribute->As<ast::WorkgroupAttribute>()) {
                ScanExpression(workgroup->x);
                ScanExpression(workgroup->y);
                ScanExpression(workgroup->z);
            } else if (auto* internal = attribute->As<ast::InternalAttribute>()) {
                for (const ast::IdentifierExpression* dependency : internal->dependencies) {
                    ScanExpression(dependency);
                }
            } else if (attribute
                           ->IsAnyOf<ast::DiagnosticAttribute, ast::StrideAttribute,
                                     ast::MustUseAttribute, ast::InvariantAttribute,
                                     ast::StageAttribute, ast::StructMemberOffsetAttribute>()) {
                // No expression names anything.
            } else {
                KEST_ICE << "unhandled node type: " << attribute->ClassRecord().name;
            }
        }
    }

    /// Resolves every identifier of the expression tree under `root`, with the template
    /// arguments of each identifier after the walk that met it, last argument first.
    void ScanExpression(const ast::Expression* root) {
        if (root == nullptr) {
            return;
        }
        Vector<const ast::Expression*, 8> pending;
        pending.Push(root);
        while (!pending.IsEmpty()) {
            const ast::Expression* next = pending.Pop();
            if (!WalkExpression(next, pending)) {
                diagnostics_.AddError(kSystem, "TraverseExpressions failed", next->source);
                return;
            }
        }
    }

    /// Visits the tree under `root` in pre-order, left operands first, as TraverseExpressions
    /// would: resolves each identifier met, queues its template arguments on `pending`, and
    /// scans a call's target and a bitcast's type where the walk meets the call or bitcast.
    /// False, after an internal error, for a null operand or an expression class the walk does
    /// not know.
    bool WalkExpression(const ast::Expression* root, Vector<const ast::Expression*, 8>& pending) {
        // A left-to-right pre-order. The operand taken first, which the stack would give back at
        // once, is the next expression; only the ones after it wait on the stack.
        Vector<const ast::Expression*, 32> stack;
        const ast::Expression* expr = root;
        while (true) {
            if (expr == nullptr) [[unlikely]] {
                ast::traverse_detail::ReportUnhandledExpression(expr);
                return false;
            }
            prefetcher_->Step(expr);
            // Every class of operand is final: one comparison of class records tells each.
            const ClassInfo* record = &expr->ClassRecord();
            if (record == &ClassInfo::Of<ast::IdentifierExpression>()) {
                auto* identifier_expr = static_cast<const ast::IdentifierExpression*>(expr);
                const ast::Identifier* identifier = identifier_expr->identifier.Node();
                if (identifier == nullptr) {
                    if (identifier_expr->identifier.IsHeld()) {
                        ResolveName(identifier_expr, identifier_expr->identifier.GetSymbol());
                    }
                } else {
                    ResolveName(identifier, identifier->symbol);
                    if (auto* templated = identifier->As<ast::TemplatedIdentifier>()) {
                        for (const ast::Expression* argument : templated->arguments) {
                            if (argument != nullptr) {
                                pending.Push(argument);
                            }
                        }
                    }
                }
            } else if (record == &ClassInfo::Of<ast::BinaryExpression>()) {
                auto* binary = static_cast<const ast::BinaryExpression*>(expr);
                stack.Push(binary->rhs);
                expr = binary->lhs;
                continue;
            } else if (record == &ClassInfo::Of<ast::MemberAccessorExpression>()) {
                expr = static_cast<const ast::MemberAccessorExpression*>(expr)->object;
                continue;
            } else if (record == &ClassInfo::Of<ast::IndexAccessorExpression>()) {
                auto* index = static_cast<const ast::IndexAccessorExpression*>(expr);
                stack.Push(index->index);
                expr = index->object;
                continue;
            } else if (record == &ClassInfo::Of<ast::CallExpression>()) {
                auto* call = static_cast<const ast::CallExpression*>(expr);
                // The target, with its template arguments, comes before the arguments.
                ScanExpression(call->target);
                const size_t count = call->args.Length();
                if (count != 0) {
                    for (size_t i = count - 1; i > 0; i--) {
                        stack.Push(call->args[i]);
                    }
                    expr = call->args[0];
                    continue;
                }
            } else if (record == &ClassInfo::Of<ast::UnaryOpExpression>()) {
                expr = static_cast<const ast::UnaryOpExpression*>(expr)->expr;
                continue;
            } else if (record == &ClassInfo::Of<ast::BitcastExpression>()) {
                auto* bitcast = static_cast<const ast::BitcastExpression*>(expr);
                ScanExpression(bitcast->type.expr);
                expr = bitcast->expr;
                continue;
            } else if (expr->Is<ast::LiteralExpression>() ||
                       record == &ClassInfo::Of<ast::PhonyExpression>()) {
                // A leaf that names nothing.
            } else {
                ast::traverse_detail::ReportUnhandledExpression(expr);
                return false;
            }
            // An expression that the walk does not descend into: it goes on with the latest
            // that waits.
            if (stack.IsEmpty()) {
                return true;
            }
            expr = stack.Pop();
        }
    }

    /// Files what `symbol` names under `identifier`, the node of the name (see
    /// IdentifierExpression::NameNode).
    void ResolveName(const ast::Node* identifier, Symbol symbol) {
        const NameTable::Binding binding = names_.Get(symbol);
        if (binding.declaration != nullptr) {
            // Only a reference to the first module-scope declaration of the name, not hidden by
            // a parameter or a local, is a dependency.
            GlobalRecord* global = binding.global;
            if (global != nullptr && current_global_ != nullptr &&
                global->last_referrer != current_global_) {
                global->last_referrer = current_global_;
                current_global_->dependencies.Push(GlobalRecord::Dependency{global, identifier});
            }
            graph_.identifier_resolutions.Add(identifier, ResolvedIdentifier(binding.declaration));
            return;
        }
        bool found = false;
        const ResolvedIdentifier& predeclared = names_.Predeclared(symbol, found);
        if (found) {
            graph_.identifier_resolutions.Add(identifier, predeclared);
            return;
        }
        graph_.identifier_resolutions.Add(identifier,
                                          ResolvedIdentifier(UnresolvedName{symbol.Name()}));
    }

    /// Records what `variable`'s name hides where it is declared, if anything.
    void RecordShadowing(const ast::Variable* variable) {
        if (variable->name == nullptr) {
            return;
        }
        if (const ast::Node* hidden = names_.Get(variable->name->symbol).declaration) {
            graph_.shadowed_declarations.Add(variable, hidden);
        }
    }

    /// Binds the name of a module-scope declaration; references to it are dependencies when it
    /// is the first declaration of the name.
    void DeclareGlobal(const ast::Identifier* name, GlobalRecord* global) {
        DeclareName(name, global->node, global->referenced_as);
    }

    /// Binds `name` to `declaration` in the innermost scope, reporting a name that the same
    /// scope already binds to another declaration.
    void DeclareName(const ast::Identifier* name,
                     const ast::Node* declaration,
                     GlobalRecord* global = nullptr) {
        if (name == nullptr) {
            return;
        }
        const ast::Node* previous = names_.Bind(name->symbol, {declaration, global});
        if (previous != nullptr && previous != declaration) {
            const std::string text(name->symbol.NameView());
            diagnostics_.AddError(kSystem, "redeclaration of '" + text + "'", declaration->source);
            diagnostics_.AddNote(kSystem, "'" + text + "' previously declared here",
                                 previous->source);
        }
    }

    diag::List& diagnostics_;
    DependencyGraph& graph_;
    NameTable names_;
    GlobalRecord* current_global_ = nullptr;
    /// What asks for the nodes of the function being scanned ahead of the walk; outside
    /// functions, one that asks for nothing.
    FunctionNodePrefetcher no_prefetcher_{nullptr};
    FunctionNodePrefetcher* prefetcher_ = &no_prefetcher_;
};

/// The working state of one DependencyGraph::Compute.
class GraphBuilder {
  public:
    GraphBuilder(diag::List& diagnostics, DependencyGraph& graph)
        : diagnostics_(diagnostics), graph_(graph) {}
    // The resolving that follows has its arenas sized already: pooled, the records' blocks would
    // wait unused through it.
    ~GraphBuilder() { records_.Release(); }

    void Build(const ast::Module& module) {
        const uint64_t declaration_count = module.global_declarations.Length();
        sorted_.Reserve(declaration_count);

        CollectGlobals(module);
        ScanGlobals();
        OrderGlobals();
        HoldAndSealResolutions();
        graph_.sorted_globals = std::move(sorted_).Take();
    }

  private:
    /// The sorted list: each node once, in the order of first addition.
    class SortedList {
      public:
        void Reserve(uint64_t count) {
            nodes_.Reserve(count);
            records_.Reserve(count);
            members_.Reserve(count);
        }
        void Add(const GlobalRecord* record) {
            if (members_.Add(record->node)) {
                nodes_.Push(record->node);
                records_.Push(record);
            }
        }
        bool Contains(const ast::Node* node) const { return members_.Contains(node); }
        /// The records of the nodes, in the same order.
        VectorRef<const GlobalRecord*> Records() const { return records_; }
        Vector<const ast::Node*, 64> Take() && { return std::move(nodes_); }

      private:
        Vector<const ast::Node*, 64> nodes_;
        Vector<const GlobalRecord*, 64> records_;
        Hashset<const ast::Node*, 64> members_;
    };

    void CollectGlobals(const ast::Module& module) {
        for (const ast::Node* node : module.global_declarations) {
            if (node == nullptr) {
                continue;
            }
            GlobalRecord* record = records_.Create();
            record->node = node;
            if (const Symbol name = NameSymbolOf(node); name.IsValid()) {
                // The first declaration of a name keeps it.
                GlobalRecord* first = first_declarations_.GetOrCreate(name, [&] { return record; });
                record->referenced_as = first->node == node ? first : nullptr;
            }
            declaration_order_.Push(record);
        }
    }

    void ScanGlobals() {
        DeclarationScanner scanner(declaration_order_, diagnostics_, graph_);
        for (GlobalRecord* record : declaration_order_) {
            scanner.ScanGlobal(record);
        }
    }

    /// Seals the identifier resolutions, which live as long as the resolver, through the peak of
    /// a read: their pages go as the resolver is done with the declarations whose identifiers
    /// they hold, in sorted order. Unless each entry was filed by the scan of one declaration,
    /// none is held, and none goes.
    void HoldAndSealResolutions() {
        IdentifierResolutions& resolutions = graph_.identifier_resolutions;
        size_t filed = 0;
        for (const GlobalRecord* record : sorted_.Records()) {
            filed += record->filed;
        }
        const bool each_filed_once = filed == resolutions.FiledCount();
        resolutions.ShrinkToFit();
        if (each_filed_once) {
            resolutions.ReserveHolds(sorted_.Records().Length());
            for (const GlobalRecord* record : sorted_.Records()) {
                resolutions.Hold(record->node, record->filed_ids.first, record->filed_ids.second);
            }
        }
    }

    /// Puts the directives first, then every other declaration after what it references,
    /// reporting each cycle of references.
    void OrderGlobals() {
        if (diagnostics_.ContainsErrors()) {
            return;
        }
        for (GlobalRecord* record : declaration_order_) {
            if (record->node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                sorted_.Add(record);
            }
        }
        for (GlobalRecord* record : declaration_order_) {
            if (record->node->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
                continue;
            }
            Walk walk;
            TraverseDependencies(
                record, [&](GlobalRecord* global) { return EnterGlobal(global, walk); },
                [&](GlobalRecord* global) {
                    sorted_.Add(global);
                    walk.Pop();
                });
            sorted_.Add(record);
            if (!walk.IsEmpty()) {
                KEST_ICE << "stack not empty after returning from TraverseDependencies()";
            }
        }
    }

    /// The records from the root of an ordering walk to where it is, each marked as on the walk.
    struct Walk {
        Vector<GlobalRecord*, 8> records;

        void Push(GlobalRecord* record) {
            record->on_walk = true;
            records.Push(record);
        }
        void Pop() { records.Pop()->on_walk = false; }
        bool IsEmpty() const { return records.IsEmpty(); }
    };

    /// Walks depth first from `root` over the dependencies, without recursion. `exit` is called
    /// for each record that `enter` accepted, once all its dependencies are done.
    template <typename ENTER, typename EXIT>
    static void TraverseDependencies(GlobalRecord* root, ENTER&& enter, EXIT&& exit) {
        if (!enter(root)) {
            return;
        }
        struct Entry {
            GlobalRecord* record;
            size_t next_dependency;
        };
        Vector<Entry, 16> stack;
        stack.Push(Entry{root, 0});
        while (!stack.IsEmpty()) {
            Entry& top = stack.Back();
            if (top.next_dependency < top.record->dependencies.Length()) {
                GlobalRecord* dependency = top.record->dependencies[top.next_dependency].global;
                if (enter(dependency)) {
                    stack.Push(Entry{dependency, 0});
                } else {
                    top.next_dependency++;
                }
                continue;
            }
            exit(top.record);
            stack.Pop();
            if (!stack.IsEmpty()) {
                stack.Back().next_dependency++;
            }
        }
    }

    bool EnterGlobal(GlobalRecord* global, Walk& walk) {
        if (global->on_walk) {
            ReportCycle(global, walk.records);
            return false;
        }
        walk.Push(global);
        if (sorted_.Contains(global->node)) {
            walk.Pop();
            return false;
        }
        return true;
    }

    void ReportCycle(const GlobalRecord* root, VectorRef<GlobalRecord*> walk) {
        size_t start = 0;
        while (start < walk.Length() && walk[start] != root) {
            start++;
        }
        StringStream message;
        message << "cyclic dependency found: ";
        for (size_t i = start; i < walk.Length(); i++) {
            message << "'" << DeclarationName(walk[i]->node) << "' -> ";
        }
        message << "'" << DeclarationName(root->node) << "'";
        diagnostics_.AddError(kSystem, message.str(), root->node->source);

        for (size_t i = start; i < walk.Length(); i++) {
            const GlobalRecord* from = walk[i];
            const GlobalRecord* to = i + 1 < walk.Length() ? walk[i + 1] : walk[start];
            diagnostics_.AddNote(kSystem,
                                 DeclarationKind(from->node) + " '" + DeclarationName(from->node) +
                                     "' references " + DeclarationKind(to->node) + " '" +
                                     DeclarationName(to->node) + "' here",
                                 EdgeSourceOf(from, to));
        }
    }

    static Source EdgeSourceOf(const GlobalRecord* from, const GlobalRecord* to) {
        for (const GlobalRecord::Dependency& dependency : from->dependencies) {
            if (dependency.global == to) {
                return dependency.first_reference->source;
            }
        }
        KEST_ICE << "failed to find dependency info for edge: '" << DeclarationName(from->node)
                 << "' -> '" << DeclarationName(to->node) << "'";
        return Source{};
    }

    diag::List& diagnostics_;
    DependencyGraph& graph_;
    BlockAllocator<GlobalRecord> records_;
    /// The first declaration of each module-scope name.
    Hashmap<Symbol, GlobalRecord*, 16> first_declarations_;
    Vector<GlobalRecord*, 64> declaration_order_;
    SortedList sorted_;
};

}  // namespace

DependencyGraph::DependencyGraph() = default;
DependencyGraph::DependencyGraph(DependencyGraph&&) = default;
DependencyGraph::~DependencyGraph() = default;

bool DependencyGraph::Compute(const ast::Module& module,
                              diag::List& diagnostics,
                              DependencyGraph& output) {
    GraphBuilder(diagnostics, output).Build(module);
    return !diagnostics.ContainsErrors();
}

const UnresolvedName ResolvedIdentifier::kEmptyName{};

void ResolvedIdentifier::CopyUnresolved(const ResolvedIdentifier& other) {
    bits_ = reinterpret_cast<uintptr_t>(new UnresolvedName(*other.Unresolved()));
}

void ResolvedIdentifier::DeleteUnresolved() {
    delete Unresolved();
}

// The tag bits of a resolution are those that these alignments leave clear in a pointer.
static_assert(alignof(ast::Node) >= 8 && alignof(UnresolvedName) >= 8);
static_assert(sizeof(ResolvedIdentifier) == 8 && sizeof(IdentifierResolutions::Entry) == 16);

void IdentifierResolutions::Reserve(uint64_t node_count) {
    if (sealed_) {
        Unseal();
    }
    // The table by id is filled at once, so that filing an entry only writes its slot. About
    // one node in four of a module is an identifier that names something (a quarter of the
    // dense module's, a fifth to a third of real shaders'): room for that many entries spares the
    // copies of growing by doubling, and ShrinkToFit gives back what is left over.
    if (by_id_.Length() < node_count) {
        by_id_.Resize(node_count);
    }
    entries_.Reserve(node_count / 4);
}

void IdentifierResolutions::ShrinkToFit() {
    if (sealed_) {
        return;
    }
    const uint64_t id_count = by_id_.Length();
    const uint64_t group_count = (id_count + kGroupSize - 1) / kGroupSize;
    page_shift_ = PageShiftFor(id_count);
    group_mask_ = (uint64_t{1} << (page_shift_ - kGroupShift)) - 1;
    const uint64_t page_size = uint64_t{1} << page_shift_;
    Vector<Page, 0> pages;
    pages.Resize((group_count + GroupsPerPage() - 1) / GroupsPerPage());
    const uint32_t* positions = by_id_.begin();
    uint32_t order[uint64_t{1} << kMaxPageShift];
    for (uint64_t page_index = 0; page_index < pages.Length(); page_index++) {
        Page& page = pages[page_index];
        const uint64_t page_first = page_index << page_shift_;
        const uint64_t page_end = std::min(page_first + page_size, id_count);
        page.groups.Resize((page_end - page_first + kGroupSize - 1) / kGroupSize);
        // The positions of the page's entries in id order, so that the page takes exactly its
        // entries' room.
        uint32_t count = 0;
        for (uint64_t first = page_first; first < page_end; first += kGroupSize) {
            Group& group = page.groups[(first - page_first) >> kGroupShift];
            const uint32_t before = count;
            group.before = before;
            const uint64_t end = std::min(first + kGroupSize, page_end);
            for (uint64_t id = first; id < end; id++) {
                if (const uint32_t position = positions[id]; position != 0) {
                    order[count++] = position;
                    group.ranks[id - first] = static_cast<uint8_t>(count - before);
                }
            }
        }
        page.entries.Reserve(count);
        for (uint32_t i = 0; i < count; i++) {
            page.entries.Push(std::move(entries_[order[i] - 1]));
        }
    }
    // Moved out, the old storage goes with the locals (assigning an empty vector would keep it).
    [[maybe_unused]] const Vector<Entry, 0> met_order = std::move(entries_);
    [[maybe_unused]] const Vector<uint32_t, 0> by_id = std::move(by_id_);
    pages_ = std::move(pages);
    sealed_id_count_ = id_count;
    sealed_ = true;
}

void IdentifierResolutions::Unseal() {
    Vector<uint32_t, 0> by_id;
    by_id.Resize(sealed_id_count_);
    Vector<Entry, 0> entries;
    for (uint64_t page_index = 0; page_index < pages_.Length(); page_index++) {
        Page& page = pages_[page_index];
        const uint32_t page_before = static_cast<uint32_t>(entries.Length());
        for (uint64_t group = 0; group < page.groups.Length(); group++) {
            const Group& g = page.groups[group];
            // Ids past the end have no entry.
            for (uint64_t i = 0; i < kGroupSize; i++) {
                if (g.ranks[i] != 0) {
                    by_id[(page_index << page_shift_) + (group << kGroupShift) + i] =
                        page_before + g.before + g.ranks[i];
                }
            }
        }
        for (Entry& entry : page.entries) {
            entries.Push(std::move(entry));
        }
    }
    by_id_ = std::move(by_id);
    entries_ = std::move(entries);
    [[maybe_unused]] const Vector<Page, 0> freed = std::move(pages_);
    [[maybe_unused]] const Vector<Holder, 0> holders = std::move(holders_);
    next_holder_ = 0;
    sealed_id_count_ = 0;
    sealed_ = false;
}

void IdentifierResolutions::Hold(const ast::Node* declaration,
                                 uint64_t first_id,
                                 uint64_t last_id) {
    if (!sealed_ || pages_.IsEmpty() || first_id > last_id) {
        return;
    }
    const uint64_t first_page = std::min(first_id >> page_shift_, pages_.Length() - 1);
    const uint64_t last_page = std::min(last_id >> page_shift_, pages_.Length() - 1);
    for (uint64_t page = first_page; page <= last_page; page++) {
        pages_[page].holders++;
    }
    holders_.Push(Holder{declaration, first_page, last_page});
}

void IdentifierResolutions::Done(const ast::Node* declaration) {
    if (!sealed_ || next_holder_ >= holders_.Length() ||
        holders_[next_holder_].declaration != declaration) {
        return;
    }
    const Holder& holder = holders_[next_holder_++];
    for (uint64_t page_index = holder.first_page; page_index <= holder.last_page; page_index++) {
        Page& page = pages_[page_index];
        if (--page.holders == 0) {
            // Moved out, the storage goes with the locals.
            [[maybe_unused]] const Vector<Group, 0> groups = std::move(page.groups);
            [[maybe_unused]] const Vector<Entry, 0> entries = std::move(page.entries);
        }
    }
    if (next_holder_ == holders_.Length()) {
        // Every declaration is done: the list of holders goes before the read's peak, which
        // follows the last declaration.
        [[maybe_unused]] const Vector<Holder, 0> holders = std::move(holders_);
        next_holder_ = 0;
    }
}

void IdentifierResolutions::AddSlow(const ast::Node* identifier, ResolvedIdentifier resolution) {
    // A sealed table has no table by id, so every Add of it comes here.
    if (sealed_) [[unlikely]] {
        Unseal();
    }
    const uint64_t id = identifier->node_id.value;
    if (id >= by_id_.Length()) {
        if (id >= by_id_.Capacity()) {
            by_id_.Reserve(std::max<uint64_t>(id + 1, by_id_.Capacity() * 2));
        }
        by_id_.Resize(id + 1);
    }
    uint32_t& position = by_id_[id];
    if (position == 0 && entries_.Length() < std::numeric_limits<uint32_t>::max()) {
        entries_.Push(Entry{identifier, std::move(resolution)});
        position = static_cast<uint32_t>(entries_.Length());
        count_++;
        filed_ids_.first = std::min(filed_ids_.first, id);
        filed_ids_.second = std::max(filed_ids_.second, id);
    } else if (position == 0 || entries_[position - 1].key != identifier) {
        if (side_.Add(identifier, std::move(resolution)).outcome == PutOutcome::kAdded) {
            count_++;
        }
    }
}

const ResolvedIdentifier* IdentifierResolutions::FindSlow(const ast::Node* identifier) const {
    if (const Entry* entry = ById(identifier->node_id.value)) {
        if (entry->key == identifier) {
            return &entry->value;
        }
    } else if (identifier->node_id.value < IdCount()) {
        return nullptr;
    }
    if (side_.IsEmpty()) {
        return nullptr;
    }
    auto found = side_.Find(identifier);
    return found.Get();
}

IdentifierResolutions::Iterator IdentifierResolutions::begin() const {
    return Iterator(this, 0, side_.begin());
}

IdentifierResolutions::Iterator IdentifierResolutions::end() const {
    return Iterator(this, IdCount(), side_.end());
}

IdentifierResolutions::Iterator::Iterator(const IdentifierResolutions* table,
                                          size_t index,
                                          SideIterator side)
    : table_(table), index_(index), side_(side) {
    SkipEmpty();
}

void IdentifierResolutions::Iterator::SkipEmpty() {
    while (index_ < table_->IdCount() && table_->ById(index_) == nullptr) {
        index_++;
    }
}

IdentifierResolutions::Iterator::Ref IdentifierResolutions::Iterator::operator*() const {
    if (const Entry* entry = table_->ById(index_)) {
        return Ref{entry->key, entry->value};
    }
    auto side = *side_;
    return Ref{side.key, side.value};
}

IdentifierResolutions::Iterator& IdentifierResolutions::Iterator::operator++() {
    if (index_ < table_->IdCount()) {
        index_++;
        SkipEmpty();
    } else {
        ++side_;
    }
    return *this;
}

std::string ResolvedIdentifier::Describe() const {
    auto quoted = [](std::string_view kind, std::string_view name) {
        return std::string(kind) + " '" + std::string(name) + "'";
    };
    if (const ast::Node* node = AsDeclaration()) {
        std::string_view kind;
        std::string_view name;
        if (auto* type = node->As<ast::TypeDecl>()) {
            kind = "type";
            name = type->name != nullptr ? type->name->symbol.NameView() : "";
        } else if (auto* function = node->As<ast::Function>()) {
            kind = "function";
            name = function->name != nullptr ? function->name->symbol.NameView() : "";
        } else if (auto* variable = node->As<ast::Variable>()) {
            // "var", "let", "const", "override" or "parameter".
            kind = variable->Kind();
            name = variable->name != nullptr ? variable->name->symbol.NameView() : "";
        } else {
            KEST_UNREACHABLE << "unhandled ast::Node: " << node->ClassRecord().name;
            return "<unknown>";
        }
        return quoted(kind, name);
    }
    if (auto fn = AsBuiltinFn(); fn != wgsl::BuiltinFn::kNone) {
        return quoted("builtin function", wgsl::ToString(fn));
    }
    if (auto type = AsBuiltinType(); type != core::BuiltinType::kUndefined) {
        return quoted("builtin type", core::ToString(type));
    }
    if (auto value = AsBuiltinValue(); value != core::BuiltinValue::kUndefined) {
        return quoted("builtin value", core::ToString(value));
    }
    if (auto access = AsAccess(); access != core::Access::kUndefined) {
        return quoted("access", core::ToString(access));
    }
    if (auto space = AsAddressSpace(); space != core::AddressSpace::kUndefined) {
        return quoted("address space", core::ToString(space));
    }
    if (auto type = AsInterpolationType(); type != core::InterpolationType::kUndefined) {
        return quoted("interpolation type", core::ToString(type));
    }
    if (auto sampling = AsInterpolationSampling();
        sampling != core::InterpolationSampling::kUndefined) {
        return quoted("interpolation sampling", core::ToString(sampling));
    }
    if (auto format = AsTexelFormat(); format != core::TexelFormat::kUndefined) {
        return quoted("texel format", core::ToString(format));
    }
    if (const UnresolvedName* unresolved = AsUnresolved()) {
        return quoted("unresolved identifier", unresolved->name);
    }
    KEST_UNREACHABLE << "unhandled ResolvedIdentifier";
    return "<unknown>";
}

}  // namespace kest::wgsl::resolver
