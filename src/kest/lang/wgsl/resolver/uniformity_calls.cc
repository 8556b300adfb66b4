// The uniformity graph of calls: requirements of builtins and of analysed user functions.

#include <string>

#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"

namespace kest::wgsl::resolver {
namespace {

/// What a builtin requires of its call site and does to its result.
struct BuiltinTags {
    // These defaults are what TagsOf returns for a builtin that none of its branches match. The
    // severity is read only once call_site is kCallSiteMustBeUniform, so kUndefined never selects
    // a root: TagsOf sets the two fields together.
    CallSiteRequirement call_site = CallSiteRequirement::kCallSiteUnrestricted;
    wgsl::DiagnosticSeverity severity = wgsl::DiagnosticSeverity::kUndefined;
    ReturnUniformity result = ReturnUniformity::kReturnUnrestricted;
};

/// The builtins that every invocation of a workgroup must reach together.
bool IsWorkgroupSynchronizing(const sem::BuiltinFn* builtin) {
    return builtin->IsBarrier() || builtin->Fn() == wgsl::BuiltinFn::kWorkgroupUniformLoad;
}

/// The builtins that take derivatives, explicitly or to pick a texture level.
bool TakesDerivatives(const sem::BuiltinFn* builtin) {
    const wgsl::BuiltinFn fn = builtin->Fn();
    // Sampling builtins that are given their level or gradients, such as textureSampleLevel, are
    // left out because they need no implicit derivative.
    return builtin->IsDerivative() || fn == wgsl::BuiltinFn::kTextureSample ||
           fn == wgsl::BuiltinFn::kTextureSampleBias ||
           fn == wgsl::BuiltinFn::kTextureSampleCompare;
}

// Picks the tags by the first matching branch. The requirement here is on the control flow at the
// call; requirements on arguments are added in ProcessCall.
BuiltinTags TagsOf(const sem::BuiltinFn* builtin,
                   const sem::Info& sem,
                   const ast::CallExpression* call) {
    BuiltinTags tags;
    const wgsl::BuiltinFn fn = builtin->Fn();
    // The severity is fixed and no diagnostic rule is looked up. The result stays unrestricted, so
    // a workgroupUniformLoad is uniform wherever its call is accepted.
    if (IsWorkgroupSynchronizing(builtin)) {
        tags.call_site = CallSiteRequirement::kCallSiteMustBeUniform;
        tags.severity = wgsl::DiagnosticSeverity::kError;
    } else if (TakesDerivatives(builtin)) {
        // The result is non-uniform also where the requirement is switched off.
        tags.result = ReturnUniformity::kReturnMayBeNonUniform;
        // The severity is looked up for this very call, so two calls of the same builtin can get
        // different answers.
        const wgsl::DiagnosticSeverity severity =
            sem.SeverityFor(call, wgsl::CoreDiagnosticRule::kDerivativeUniformity);
        if (severity != wgsl::DiagnosticSeverity::kOff) {
            tags.call_site = CallSiteRequirement::kCallSiteMustBeUniform;
            tags.severity = severity;
        }
    } else if (builtin->IsAtomic()) {
        // Invocations reach an atomic one after another and can each see a different old value,
        // even with equal arguments.
        tags.result = ReturnUniformity::kReturnMayBeNonUniform;
    } else if (fn == wgsl::BuiltinFn::kTextureLoad && !builtin->Parameters().IsEmpty()) {
        // The first parameter of textureLoad is the texture. As gives null for a sampled texture,
        // which keeps the unrestricted result; a read-write storage texture can change between the
        // loads of two invocations.
        auto* texture = builtin->Parameters()[0]->Type()->As<core::type::StorageTexture>();
        if (texture != nullptr && texture->Access() == core::Access::kReadWrite) {
            tags.result = ReturnUniformity::kReturnMayBeNonUniform;
        }
    }
    return tags;
}

/// Whether the results behind the pointer arguments of a call of `callee` can take their edges
/// from the call's argument nodes as the callee's picks place them: one argument for each
/// parameter, and contents for each pointer parameter.
bool SharesArgumentNodes(const FunctionUniformity& callee, VectorRef<UniformityNode*> contents) {
    // The picks are positions in an array sized by the number of arguments, so they fit only if
    // the callee has exactly as many parameters.
    if (callee.params.Length() != contents.Length()) {
        return false;
    }
    for (size_t i = 0; i < contents.Length(); i++) {
        // Null contents are fine for a parameter without a pointer record: f(x, &v) with records
        // {none, some} passes, while a null second entry would fail.
        if (callee.params[i].pointer != nullptr && contents[i] == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace

// True means only that a requirement is possible: TagsOf still drops it for a derivative whose
// severity is off.
bool MayRequireUniformity(const sem::BuiltinFn* builtin) {
    // The two kinds of builtin that TagsOf gives a call-site requirement; only
    // workgroupUniformLoad, among the first, also requires a uniform argument.
    return IsWorkgroupSynchronizing(builtin) || TakesDerivatives(builtin);
}

// Adds the nodes and edges of one call to the current function's graph and returns the control
// flow after the call with the node of its value. An edge leads from a node to what it depends on.
// Arguments come first, then the target's requirements, then the effects behind pointer arguments.
UniformityAnalyzer::FlowAndValue UniformityAnalyzer::ProcessCall(UniformityNode* cf,
                                                                 const ast::CallExpression* call) {
    FunctionUniformity* function = current_function_;
    const size_t arg_count = call->args.Length();

    // Arguments in order, each under the control flow that the one before it left.
    Vector<UniformityNode*, 8> values;
    // Runs parallel to values, with null for each argument that is not a pointer.
    Vector<UniformityNode*, 8> contents;
    for (size_t i = 0; i < arg_count; i++) {
        const ast::Expression* arg = call->args[i];
        FlowAndValue processed = ProcessExpression(cf, arg);
        UniformityNode* value = NewNode(arg, UniformityNodeKind::kArgValue);
        DependOn(value, processed.value);
        values.Push(value);

        UniformityNode* pointed = nullptr;
        const sem::ValueExpression* sem_arg = sem_.Get(arg);
        if (sem_arg != nullptr && sem_arg->Type()->Is<core::type::Pointer>()) {
            pointed = NewNode(arg, UniformityNodeKind::kArgContents);
            const sem::Variable* root = sem_arg->RootIdentifier();
            // A module-scope variable that is not read-only may be written by other invocations,
            // so its contents count as non-uniform from the start. Other roots use the value last
            // recorded in this function.
            if (auto* global = As<sem::GlobalVariable>(root)) {
                if (global->Access() != core::Access::kRead) {
                    DependOn(pointed, function->maybe_non_uniform);
                }
            } else {
                DependOn(pointed, CurrentValue(root));
            }
            // A uniform array read through a non-uniform pointer such as &a[i] still gives
            // differing contents.
            DependOn(pointed, value);
        }
        contents.Push(pointed);
        cf = processed.flow;
    }

    // The chain is result, after, call_node, cf: a call in non-uniform control flow therefore also
    // has a non-uniform result.
    UniformityNode* call_node = NewNode(call);
    DependOn(call_node, cf);
    UniformityNode* result = NewNode(call, UniformityNodeKind::kCallResult);
    UniformityNode* after = NewNode(call);

    CallSiteRequirement call_site = CallSiteRequirement::kCallSiteUnrestricted;
    wgsl::DiagnosticSeverity call_site_severity = wgsl::DiagnosticSeverity::kUndefined;
    ReturnUniformity return_uniformity = ReturnUniformity::kReturnUnrestricted;
    const FunctionUniformity* callee = nullptr;
    bool is_uniform_load = false;

    const sem::ValueExpression* sem_expr = sem_.Get(call);
    // A call whose abstract result is materialized is wrapped in another node; without unwrapping,
    // the cast would give null and the target would be lost.
    auto* sem_call = sem_expr != nullptr ? sem_expr->UnwrapMaterialize()->As<sem::Call>() : nullptr;
    const sem::CallTarget* target = sem_call != nullptr ? sem_call->Target() : nullptr;
    if (auto* builtin = As<sem::BuiltinFn>(target)) {
        const BuiltinTags tags = TagsOf(builtin, sem_, call);
        call_site = tags.call_site;
        call_site_severity = tags.severity;
        return_uniformity = tags.result;
        is_uniform_load = builtin->Fn() == wgsl::BuiltinFn::kWorkgroupUniformLoad;
    } else if (auto* user = As<sem::Function>(target)) {
        // Without a record the call keeps the defaults above, and its result depends on every
        // argument, as for a builtin.
        callee = RecordOf(user->Declaration());
        if (callee != nullptr) {
            call_site = callee->call_site;
            call_site_severity = callee->call_site_severity;
            return_uniformity = callee->return_uniformity;
        }
    } else if (!IsAnyOf<sem::ValueConstructor, sem::ValueConversion>(target)) {
        InternalError("unhandled function call target: " +
                          (call->target != nullptr ? call->target->identifier.GetSymbol().Name()
                                                   : std::string("<null>")),
                      call->source);
    }

    DependOn(after, call_node);
    if (return_uniformity == ReturnUniformity::kReturnMayBeNonUniform) {
        DependOn(result, function->maybe_non_uniform);
    }
    DependOn(result, after);

    // What the results behind pointer arguments pick from, made at the first of them.
    const bool shares = callee != nullptr && SharesArgumentNodes(*callee, contents);
    UniformityNode** argument_nodes = nullptr;
    for (size_t i = 0; i < arg_count; i++) {
        if (callee == nullptr) {
            if (is_uniform_load) {
                // The pointer passed must be uniform.
                DependOn(function->must_be_uniform_error, values[i]);
            } else {
                // The result is as uniform as all the arguments.
                DependOn(result, values[i]);
            }
            continue;
        }
        // Guards the index into params; leaving the loop means the remaining arguments add no
        // edges.
        if (i >= callee->params.Length()) {
            InternalError("KEST_ASSERT(i < Length())", call->source);
            break;
        }
        const ParamUniformity& param = callee->params[i];
        // Requirements the callee itself places on this parameter, attached to the root of
        // matching severity.
        switch (param.direct) {
            case ParamRequirement::kParamValueMustBeUniform:
                DependOn(RootOf(function, param.direct_severity), values[i]);
                break;
            case ParamRequirement::kParamContentsMustBeUniform:
                DependOn(RootOf(function, param.direct_severity), contents[i]);
                break;
            case ParamRequirement::kParamUnrestricted:
                break;
        }
        // Links only arguments that reach the return value. For a callee that just returns its
        // first parameter, f(x, y) makes the result depend on x and not on y.
        switch (param.via_return) {
            case ParamRequirement::kParamValueMustBeUniform:
                DependOn(result, values[i]);
                break;
            case ParamRequirement::kParamContentsMustBeUniform:
                DependOn(result, contents[i]);
                break;
            case ParamRequirement::kParamUnrestricted:
                break;
        }
        if (contents[i] == nullptr) {
            continue;
        }
        // What the callee leaves behind the pointer.
        UniformityNode* output = NewNode(call->args[i], UniformityNodeKind::kPtrArgResult);
        const PointerParamUniformity* pointer = param.pointer.get();
        // One edge to maybe_non_uniform settles the output, so the sources need not be added.
        if (pointer != nullptr && pointer->contents_may_become_non_uniform) {
            DependOn(output, function->maybe_non_uniform);
        } else {
            // The callee's writes happen only where the call is reached, so they are no more
            // uniform than its control flow.
            DependOn(output, call_node);
            if (pointer != nullptr && shares) {
                // The array is built once and used by every later output of this call. With 3
                // arguments it has 6 entries: argument 1 has its value at 1 and its contents at 4.
                if (argument_nodes == nullptr) {
                    // The values, then the contents: the positions of the callee's picks.
                    argument_nodes = function->NewNodeArray(2 * arg_count);
                    for (size_t j = 0; j < arg_count; j++) {
                        argument_nodes[j] = values[j];
                        argument_nodes[arg_count + j] = contents[j];
                    }
                }
                output->DependOnEach(argument_nodes, pointer->output_picks.begin(),
                                     static_cast<uint32_t>(pointer->output_picks.Length()));
            } else if (pointer != nullptr) {
                // Adds the same kind of edges one by one from the source parameters, with the
                // index checked because the argument count may differ from the callee's.
                for (const sem::Parameter* source : pointer->output_value_sources) {
                    DependOn(output,
                             source->Index() < arg_count ? values[source->Index()] : nullptr);
                }
                for (const sem::Parameter* source : pointer->output_contents_sources) {
                    DependOn(output,
                             source->Index() < arg_count ? contents[source->Index()] : nullptr);
                }
            }
        }
        const sem::ValueExpression* sem_arg = sem_.Get(call->args[i]);
        const sem::Variable* root = sem_arg != nullptr ? sem_arg->RootIdentifier() : nullptr;
        if (root == nullptr) {
            InternalError("KEST_ASSERT(root_ident)", call->args[i]->source);
            continue;
        }
        // Later reads of the variable now see what the call left. The contents nodes were linked
        // to the earlier value before this, so the other arguments are unaffected.
        SetCurrentValue(root, output);
    }

    // The requirement falls on the control flow reaching the call. For a user function it comes
    // from the callee's record, which is how a derivative inside a helper can constrain its
    // callers.
    if (call_site == CallSiteRequirement::kCallSiteMustBeUniform) {
        DependOn(RootOf(function, call_site_severity), call_node);
    }
    return {after, result};
}

}  // namespace kest::wgsl::resolver
