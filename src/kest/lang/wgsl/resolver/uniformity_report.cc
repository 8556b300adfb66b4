// Uniformity violation reports: the main diagnostic and the notes that explain its path.

#include <string>

#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::wgsl::resolver {
namespace {

/// The name of what a call calls, as written.
std::string CalledName(const ast::CallExpression* call) {
    // A call may carry no target, so the placeholder stands in and the message built around the
    // name still reads as a sentence.
    if (call->target == nullptr) {
        return "<unknown>";
    }
    const Symbol symbol = call->target->identifier.GetSymbol();
    return symbol.IsValid() ? symbol.Name() : "<unknown>";
}

// Gives a printable name even when the declaration or its name node is null, so callers can put
// the result between quotes without a check of their own.
std::string DeclaredName(const ast::Variable* declaration) {
    return declaration != nullptr && declaration->name != nullptr ? declaration->name->symbol.Name()
                                                                  : "<unknown>";
}

/// The words that name the address space of a variable in "reading from ..." notes.
const char* AddressSpaceWords(const sem::Variable* variable) {
    // A null variable is handled as an undefined address space and so falls to the default case.
    switch (variable != nullptr ? variable->AddressSpace() : core::AddressSpace::kUndefined) {
        case core::AddressSpace::kPrivate:
            // The returned words end in a space because callers append the quoted name directly,
            // as in "reading from module-scope private variable 'v' may result in a non-uniform
            // value".
            return "module-scope private variable ";
        case core::AddressSpace::kStorage:
            return "read_write storage buffer ";
        case core::AddressSpace::kWorkgroup:
            return "workgroup storage variable ";
        default:
            // The empty string keeps the note grammatical: "reading from 'v' may result in a
            // non-uniform value".
            return "";
    }
}

/// How a parameter is named in "... may be non-uniform" notes.
const char* ParameterWords(const ast::Variable* declaration) {
    if (declaration == nullptr) {
        return "parameter ";
    }
    // Two passes rather than one, so that a builtin attribute decides the wording wherever it
    // stands in the list; locations are looked at only after no builtin was found.
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (Is<ast::BuiltinAttribute>(attribute)) {
            return "builtin ";
        }
    }
    for (const ast::Attribute* attribute : declaration->attributes) {
        if (Is<ast::LocationAttribute>(attribute)) {
            return "user-defined input ";
        }
    }
    return "parameter ";
}

}  // namespace

// Each pass of the loop explains one function: it finds the path from the requirement root to
// `source_node`, then takes the first step of that path as the cause. A control flow requirement
// or a builtin's argument gives the main diagnostic and ends the loop. An argument of a user
// function is put aside in `callers`, and the loop goes on inside the callee.
void UniformityAnalyzer::ReportViolation(FunctionUniformity* function,
                                         UniformityNode* source_node,
                                         wgsl::DiagnosticSeverity severity) {
    // A requirement on an argument of a user function is explained by the callee's report
    // first, then by the notes of each caller on the way back out. The callees are walked in a
    // loop: call chains can be far longer than the stack is deep.
    struct ArgumentNotes {
        std::string passed;
        Source at;
        // `function` and `source` belong together: the source node is a node of that function's
        // graph, and describing it later searches that function's calls.
        const FunctionUniformity* function;
        UniformityNode* source;
    };
    // Filled from the outermost caller inwards, and read backwards at the end.
    Vector<ArgumentNotes, 4> callers;
    // Each level enters another function, so the chain is no longer than the number of records.
    for (size_t level = 0; level <= functions_.Count(); level++) {
        // The root stands for the requirements of this severity, so the same severity is followed
        // through all levels of the chain.
        UniformityNode* root = RootOf(function, severity);
        if (root == nullptr) {
            return;
        }
        // The traversal has to come before any use of MetFrom, which gives the node from which
        // another was reached. A source without such a link was not reached from this root, so
        // there would be no path to explain.
        TraverseForReport(function, root);
        if (source_node == nullptr || MetFrom(source_node) == nullptr) {
            InternalError("KEST_ASSERT(source_node->visited_from)");
            return;
        }
        // The cause: the node through which the root reached the source.
        UniformityNode* cause = source_node;
        // Walks back from the source until the next step would be the root. For a path root, A, B,
        // source, the links lead from source to B to A, and the walk stops with A as the cause.
        while (MetFrom(cause) != root && MetFrom(cause) != nullptr) {
            cause = MetFrom(cause);
        }
        const UniformityNodeKind cause_kind = cause->Kind();
        const ast::CallExpression* call = nullptr;
        size_t arg_index = 0;
        // Argument nodes keep the argument expression instead of the call, so their call has to be
        // looked up; other causes hold the call itself.
        if (IsArgumentKind(cause_kind)) {
            const CallArgument found = CallOfArgument(function, cause);
            call = found.call;
            arg_index = found.index;
        } else {
            call = As<ast::CallExpression>(cause->AstNode());
        }
        // The walk also stops where the links run out, so the second test confirms that it ended
        // next to the root.
        if (call == nullptr || MetFrom(cause) != root) {
            InternalError("KEST_ASSERT(call)");
            return;
        }
        const sem::ValueExpression* sem_expr = sem_.Get(call);
        // The semantic node of a call may be wrapped in a materialization, which has to be taken
        // off before the cast to a call can succeed.
        auto* sem_call =
            sem_expr != nullptr ? sem_expr->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        const sem::CallTarget* target = sem_call != nullptr ? sem_call->Target() : nullptr;

        if (cause_kind != UniformityNodeKind::kArgValue &&
            cause_kind != UniformityNodeKind::kArgContents) {
            // The call must be in uniform control flow.
            const ast::CallExpression* builtin_call = FindRequiringBuiltinCall(call, severity);
            // Gives back `call` itself when it calls a builtin directly; otherwise it is the
            // builtin call somewhere below the called function.
            if (builtin_call == nullptr) {
                return;
            }
            AddDiagnostic(
                severity,
                "'" + CalledName(builtin_call) + "' must only be called from uniform control flow",
                builtin_call->source);
            // The diagnostic points into another function here, so a note ties it to the call in
            // the function being analyzed.
            if (builtin_call != call) {
                const sem::ValueExpression* builtin_expr = sem_.Get(builtin_call);
                auto* builtin_sem_call = builtin_expr != nullptr
                                             ? builtin_expr->UnwrapMaterialize()->As<sem::Call>()
                                             : nullptr;
                const sem::Function* containing =
                    builtin_sem_call != nullptr && builtin_sem_call->Stmt() != nullptr
                        ? builtin_sem_call->Stmt()->Function()
                        : nullptr;
                // Compares the function that contains the builtin call with the one called here.
                // If main calls a, a calls b and b calls the builtin, the container is b but the
                // target is a, so the note says "called indirectly by 'a' from 'main'". With the
                // builtin in a itself the word is left out.
                const bool indirectly = containing != As<sem::Function>(target);
                AddNote(std::string("called ") + (indirectly ? "indirectly " : "") + "by '" +
                            CalledName(call) + "' from '" + function->Name() + "'",
                        call->source);
            }
            // Explain the path from the call alone.
            TraverseForReport(function, cause);
            // Read only after the second traversal, so that the links followed from here on lead
            // back to the call and not to the requirement root.
            UniformityNode* non_uniform_source = MetFrom(source_node);
            if (non_uniform_source == nullptr) {
                InternalError("KEST_ASSERT(non_uniform_source)");
                return;
            }
            // The first point on the way back where control flow diverged.
            Hashset<UniformityNode*, 8> passed;
            // Add fails for a node already in the set, which ends the walk if the links ever come
            // back to a node.
            for (UniformityNode* node = non_uniform_source; node != nullptr && passed.Add(node);
                 node = MetFrom(node)) {
                if (node->IsControlPoint()) {
                    AddNote("control flow depends on possibly non-uniform value",
                            node->AstNode() != nullptr ? node->AstNode()->source : Source{});
                    // Only the control point nearest to the source gets a note; those further
                    // along the path are left out.
                    break;
                }
            }
            DescribeNonUniformSource(function, non_uniform_source);
            // Leaves the loop over levels, not the function, so the notes of the callers put aside
            // so far still follow.
            break;
        }

        // The callee requires a uniform argument value or uniform pointed-to contents.
        const bool via_pointer = cause_kind == UniformityNodeKind::kArgContents;
        // Points at the argument itself, or at the whole call if the index lies beyond its
        // arguments.
        const Source argument_source =
            arg_index < call->args.Length() ? call->args[arg_index]->source : call->source;
        // The same text serves as the main diagnostic for a builtin and as a caller's note for a
        // user function.
        std::string passed = std::string("possibly non-uniform value passed") +
                             (via_pointer ? " via pointer" : "") + " here";
        auto* user = target != nullptr ? target->As<sem::Function>() : nullptr;
        if (user == nullptr) {
            // A builtin's argument: this is the main diagnostic.
            AddDiagnostic(severity, passed, argument_source);
            DescribeNonUniformSource(function, MetFrom(source_node));
            break;
        }
        // The callee's own graph is needed to explain why it requires a uniform argument; without
        // it the report ends here.
        FunctionUniformity* callee = ReportGraphOf(user->Declaration());
        if (callee == nullptr) {
            return;
        }
        if (arg_index >= callee->params.Length()) {
            InternalError("KEST_ASSERT(i < Length())", call->source);
            return;
        }
        // The source is taken before the next level starts another traversal, and `function` is
        // stored before it is replaced by the callee below.
        callers.Push(
            ArgumentNotes{std::move(passed), argument_source, function, MetFrom(source_node)});
        const ParamUniformity& param = callee->params[arg_index];
        function = callee;
        // The next level looks for a path to the parameter that received the argument: to the
        // contents it points to on entry if the requirement was on those, otherwise to its value.
        source_node = via_pointer ? param.InputContents() : param.value;
    }
    // Backwards, from the innermost caller out: if main passes a value to a and a passes it to b,
    // the notes for the call in a come before those for the call in main.
    for (size_t i = callers.Length(); i > 0; i--) {
        const ArgumentNotes& notes = callers[i - 1];
        AddNote(notes.passed, notes.at);
        DescribeNonUniformSource(notes.function, notes.source);
    }
}

const ast::CallExpression* UniformityAnalyzer::FindRequiringBuiltinCall(
    const ast::CallExpression* call,
    wgsl::DiagnosticSeverity severity) {
    // Follows the first recorded requirement of each callee down to a builtin, without
    // recursion: a chain can pass through every function of the module.
    for (size_t level = 0; call != nullptr && level <= functions_.Count(); level++) {
        const sem::ValueExpression* sem_expr = sem_.Get(call);
        auto* sem_call =
            sem_expr != nullptr ? sem_expr->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        const sem::CallTarget* target = sem_call != nullptr ? sem_call->Target() : nullptr;
        // The end of the chain, reached in the first round when the given call is already to a
        // builtin.
        if (Is<sem::BuiltinFn>(target)) {
            return call;
        }
        auto* user = As<sem::Function>(target);
        if (user == nullptr) {
            InternalError("KEST_UNREACHABLE unexpected call expression type", call->source);
            return nullptr;
        }
        FunctionUniformity* callee = ReportGraphOf(user->Declaration());
        if (callee == nullptr) {
            return nullptr;
        }
        // Uses the severity of the original report, because the callee's requirements hang on a
        // separate root for each severity.
        UniformityNode* root = RootOf(callee, severity);
        if (root == nullptr) {
            return nullptr;
        }
        const ast::CallExpression* next = nullptr;
        // Only plain edges stand for calls that need uniform control flow; edges of argument kinds
        // are requirements on values and are passed over. The first plain edge decides, even if
        // several calls have the requirement.
        for (UniformityNode* edge : root->Edges()) {
            if (edge->Kind() == UniformityNodeKind::kPlain) {
                next = As<ast::CallExpression>(edge->AstNode());
                break;
            }
        }
        if (next == nullptr) {
            InternalError("KEST_UNREACHABLE unable to find child call with uniformity requirement",
                          call->source);
            return nullptr;
        }
        // The next round repeats the search one function further down.
        call = next;
    }
    InternalError("KEST_UNREACHABLE unable to find child call with uniformity requirement");
    return nullptr;
}

// Finds the call by comparing the node's argument with the arguments of each direct call. The
// result is empty if nothing matches, so callers test `call` before they use `index`.
UniformityAnalyzer::CallArgument UniformityAnalyzer::CallOfArgument(
    const FunctionUniformity* function,
    const UniformityNode* node) const {
    // Every call whose argument nodes a report meets calls a builtin or a user function, so it
    // is among the function's direct calls.
    const ast::Node* argument = node->AstNode();
    const sem::Function* sem_function =
        function != nullptr ? sem_.Get(function->declaration) : nullptr;
    if (argument == nullptr || sem_function == nullptr) {
        return {};
    }
    for (const sem::Call* call : sem_function->DirectCalls()) {
        const ast::CallExpression* expression = call->Declaration();
        for (size_t i = 0; i < expression->args.Length(); i++) {
            // Compares the identity of syntax nodes, not their text. In f(x, x) the two arguments
            // are separate nodes, so the second one gives index 1.
            if (expression->args[i] == argument) {
                return {expression, i};
            }
        }
    }
    return {};
}

// Turns one node into one note, or into an internal error if no case fits. The order of the cases
// matters: identifiers and calls are expressions too, so the general wording for expressions comes
// last. `function` has to be the one whose graph holds `node`, since argument nodes are looked up
// among its calls.
void UniformityAnalyzer::DescribeNonUniformSource(const FunctionUniformity* function,
                                                  UniformityNode* node) {
    if (node == nullptr) {
        InternalError("KEST_ASSERT(non_uniform_source)");
        return;
    }
    const ast::Node* ast_node = node->AstNode();
    const UniformityNodeKind kind = node->Kind();
    // An argument node keeps the argument, which is explained through its call below.
    const bool is_argument = IsArgumentKind(kind);
    // An argument such as x in f(x) is an identifier as well. Without the kind test it would be
    // described as a plain read of x instead of by its part in the call.
    if (auto* ident = !is_argument ? As<ast::IdentifierExpression>(ast_node) : nullptr) {
        const sem::ValueExpression* sem_ident = sem_.Get(ident);
        // Reading a variable can wrap the identifier in a load, which is removed to get at the
        // variable it names.
        auto* user =
            sem_ident != nullptr ? sem_ident->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
        const std::string name = ident->identifier->symbol.Name();
        if (user == nullptr) {
            InternalError("unhandled source of non-uniformity", ident->source);
            return;
        }
        // Parameters are told apart first, since their note names the owning function, as in
        // "parameter 'x' of 'f' may be non-uniform".
        if (auto* param = user->Variable()->As<sem::Parameter>()) {
            auto* owner = As<sem::Function>(param->Owner());
            const std::string owner_name =
                owner != nullptr ? owner->Declaration()->name->symbol.Name() : "<unknown>";
            AddNote(std::string(ParameterWords(param->Declaration())) + "'" + name + "' of '" +
                        owner_name + "' may be non-uniform",
                    ident->source);
            return;
        }
        AddNote(std::string("reading from ") + AddressSpaceWords(user->Variable()) + "'" + name +
                    "' may result in a non-uniform value",
                ident->source);
        return;
    }
    // Here the node holds the declaration rather than a use, so the note points at the place where
    // the variable is declared.
    if (auto* declaration = !is_argument ? As<ast::Variable>(ast_node) : nullptr) {
        AddNote(std::string("reading from ") + AddressSpaceWords(sem_.Get(declaration)) + "'" +
                    DeclaredName(declaration) + "' may result in a non-uniform value",
                declaration->source);
        return;
    }
    const ast::CallExpression* call = nullptr;
    const ast::Expression* argument = nullptr;
    if (is_argument) {
        const CallArgument found = CallOfArgument(function, node);
        call = found.call;
        argument = call != nullptr ? call->args[found.index] : nullptr;
        if (call == nullptr) {
            InternalError("unhandled source of non-uniformity",
                          ast_node != nullptr ? ast_node->source : Source{});
            return;
        }
    } else {
        call = As<ast::CallExpression>(ast_node);
    }
    if (call != nullptr) {
        // Each case that can word a note returns; a break means that something needed for it was
        // not there, and leads to the internal error after the switch.
        switch (kind) {
            case UniformityNodeKind::kArgValue:
                if (argument != nullptr) {
                    AddNote("passing non-uniform pointer to '" + CalledName(call) +
                                "' may produce a non-uniform output",
                            argument->source);
                    return;
                }
                break;
            case UniformityNodeKind::kArgContents: {
                const sem::ValueExpression* sem_arg = sem_.Get(argument);
                // The argument may be a longer expression, so it is traced to the variable it
                // starts from. The note names that variable and points at its declaration, not at
                // the argument.
                const sem::Variable* root =
                    sem_arg != nullptr ? sem_arg->RootIdentifier() : nullptr;
                if (root != nullptr && root->Declaration() != nullptr) {
                    AddNote(std::string("reading from ") + AddressSpaceWords(root) + "'" +
                                DeclaredName(root->Declaration()) +
                                "' may result in a non-uniform value",
                            root->Declaration()->source);
                    return;
                }
                break;
            }
            case UniformityNodeKind::kPtrArgResult:
                if (argument != nullptr) {
                    AddNote("contents of pointer may become non-uniform after calling '" +
                                CalledName(call) + "'",
                            argument->source);
                    return;
                }
                break;
            case UniformityNodeKind::kCallResult:
                AddNote("return value of '" + CalledName(call) + "' may be non-uniform",
                        call->source);
                return;
            case UniformityNodeKind::kPlain:
                // A plain call node says nothing about a value, so it is not expected as a source.
                break;
        }
        InternalError("unhandled source of non-uniformity", call->source);
        return;
    }
    // Reached only by expressions that are neither calls, arguments nor identifiers, such as an
    // operator applied to other values.
    if (auto* expr = As<ast::Expression>(ast_node)) {
        AddNote("result of expression may be non-uniform", expr->source);
        return;
    }
    // The node may have no syntax attached, in which case the error carries an empty location.
    InternalError("unhandled source of non-uniformity",
                  ast_node != nullptr ? ast_node->source : Source{});
}

}  // namespace kest::wgsl::resolver
