// ir::transform::WrapEntryPointIO: the backend-neutral half of lowering entry-point inputs and
// outputs: entry points become "_inner" functions called by wrappers that a backend feeds.

#include "kest/lang/core/ir/transform/shader_io.h"

#include <string>

#include "kest/lang/core/ir/transform/helper.h"
#include "kest/utils/containers/hashset.h"

namespace kest::core::ir::transform {

// Splits the interface of an entry point into single values, declares them to a backend, then
// builds a wrapper that fetches the inputs, calls the original body and hands back its results.
// Declaring and emitting are two passes over the same parameters and members, tied together only
// by index, so both must walk them in the same order; the backend is finalized in between.
// Attributes are moved, not duplicated: those on parameters and results are cleared at once, those
// on structure members only after the last entry point, because entry points can share a
// structure.
ShaderIOBackendState::~ShaderIOBackendState() = default;

// The index is the position in `inputs`, from 0. The driver ignores the returned value and counts
// for itself, so an override must also number inputs 0, 1, 2 in the order of the calls.
uint32_t ShaderIOBackendState::AddInput(Symbol name,
                                        const core::type::Type* type,
                                        const core::type::StructMemberAttributes& attributes) {
    inputs.Push(IOEntry{name, type, attributes});
    return static_cast<uint32_t>(inputs.Length() - 1);
}

// The driver later addresses structure members by their own index and a plain result by 0, using
// the returned value only for the point size. An override therefore has to number outputs from 0
// in the order of the calls.
uint32_t ShaderIOBackendState::AddOutput(Symbol name,
                                         const core::type::Type* type,
                                         const core::type::StructMemberAttributes& attributes) {
    outputs.Push(IOEntry{name, type, attributes});
    return static_cast<uint32_t>(outputs.Length() - 1);
}

// Asked only for vertex entry points. An override that returns true gets one more f32 output,
// which the wrapper sets to 1.0.
bool ShaderIOBackendState::NeedsVertexPointSize() const {
    return false;
}

namespace {

core::BuiltinValue ToCore(FunctionParam::Builtin builtin) {
    switch (builtin) {
        case FunctionParam::Builtin::kVertexIndex:
            return core::BuiltinValue::kVertexIndex;
        case FunctionParam::Builtin::kInstanceIndex:
            return core::BuiltinValue::kInstanceIndex;
        case FunctionParam::Builtin::kPosition:
            return core::BuiltinValue::kPosition;
        case FunctionParam::Builtin::kFrontFacing:
            return core::BuiltinValue::kFrontFacing;
        case FunctionParam::Builtin::kLocalInvocationId:
            return core::BuiltinValue::kLocalInvocationId;
        case FunctionParam::Builtin::kLocalInvocationIndex:
            return core::BuiltinValue::kLocalInvocationIndex;
        case FunctionParam::Builtin::kGlobalInvocationId:
            return core::BuiltinValue::kGlobalInvocationId;
        case FunctionParam::Builtin::kWorkgroupId:
            return core::BuiltinValue::kWorkgroupId;
        case FunctionParam::Builtin::kNumWorkgroups:
            return core::BuiltinValue::kNumWorkgroups;
        case FunctionParam::Builtin::kSampleIndex:
            return core::BuiltinValue::kSampleIndex;
        case FunctionParam::Builtin::kSampleMask:
            return core::BuiltinValue::kSampleMask;
        case FunctionParam::Builtin::kSubgroupInvocationId:
            return core::BuiltinValue::kSubgroupInvocationId;
        case FunctionParam::Builtin::kSubgroupSize:
            return core::BuiltinValue::kSubgroupSize;
    }
    // Reached only by a value that none of the cases lists. Leaving out a default label lets
    // compilers warn when a new enumerator has no case.
    return core::BuiltinValue::kUndefined;
}

core::BuiltinValue ToCore(Function::ReturnBuiltin builtin) {
    switch (builtin) {
        case Function::ReturnBuiltin::kPosition:
            return core::BuiltinValue::kPosition;
        case Function::ReturnBuiltin::kFragDepth:
            return core::BuiltinValue::kFragDepth;
        case Function::ReturnBuiltin::kSampleMask:
            return core::BuiltinValue::kSampleMask;
    }
    return core::BuiltinValue::kUndefined;
}

std::optional<std::pair<core::InterpolationType, core::InterpolationSampling>> ToCore(
    const std::optional<Interpolation>& interpolation) {
    // An absent interpolation stays absent, so a backend can tell "not given" from an explicit
    // choice.
    if (!interpolation.has_value()) {
        return std::nullopt;
    }
    return std::make_pair(interpolation->type, interpolation->sampling);
}

/// One run of the driver.
struct State {
    Module& ir;
    const ShaderIOBackendFactory& make_backend;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    // A set, because a structure used by several entry points, or as both parameter and result,
    // brings the same members here repeatedly.
    Hashset<const core::type::StructMember*, 8> members_to_strip{};

    void Process() {
        // Iterates over a copy because ProcessEntryPoint adds wrappers to the module. Walking the
        // live list would be unsound while it grows, and could wrap the wrappers again.
        const Vector<Function*, 8> functions(ir.functions);
        for (Function* func : functions) {
            if (func->Stage() == Function::PipelineStage::kUndefined) {
                continue;
            }
            // With neither parameters nor a result there is nothing to lower, so the function
            // keeps its name and stage and the factory isn't called.
            if (func->Params().IsEmpty() && func->ReturnType()->Is<core::type::Void>()) {
                continue;
            }
            ProcessEntryPoint(func);
        }
        // Stripping waits until the loop above is done. If a vertex shader returns the structure
        // that a fragment shader takes, clearing it after the first would leave the second without
        // locations and builtins.
        for (const core::type::StructMember* member : members_to_strip) {
            member->SetAttributes(core::type::StructMemberAttributes{});
        }
    }

    /// The attributes of a structure member as an input or output; the interpolation stays only
    /// when `keep_interpolation`.
    core::type::StructMemberAttributes MemberAttributes(const core::type::StructMember* member,
                                                        bool keep_interpolation) {
        // Works on a copy, so dropping the interpolation for one use leaves it in place for
        // another entry point that needs it.
        core::type::StructMemberAttributes attributes = member->Attributes();
        if (!keep_interpolation) {
            attributes.interpolation.reset();
        }
        members_to_strip.Add(member);
        return attributes;
    }

    // Member `a` of structure `In` becomes "In_a". Two parameters of the same structure type give
    // equal names, so entries are told apart by index, not by name.
    Symbol MemberName(const core::type::Struct* str, const core::type::StructMember* member) {
        return ir.symbol_table.Register(str->Name().Name() + "_" + member->Name().Name());
    }

    void ProcessEntryPoint(Function* func) {
        // The backend is made before anything is changed, so the factory sees the original name,
        // stage and attributes, and a null result leaves the entry point as it was.
        std::unique_ptr<ShaderIOBackendState> backend = make_backend(ir, func);
        if (backend == nullptr) {
            return;
        }
        // Interpolation applies to values passing from the vertex to the fragment stage, so it is
        // kept only on fragment inputs and vertex outputs.
        const Function::PipelineStage stage = func->Stage();
        const bool fragment = stage == Function::PipelineStage::kFragment;
        const bool vertex = stage == Function::PipelineStage::kVertex;

        for (FunctionParam* param : func->Params()) {
            if (auto* str = param->Type()->As<core::type::Struct>()) {
                for (const core::type::StructMember* member : str->Members()) {
                    backend->AddInput(MemberName(str, member), member->Type(),
                                      MemberAttributes(member, fragment));
                }
                continue;
            }
            core::type::StructMemberAttributes attributes;
            if (param->Location().has_value()) {
                attributes.location = param->Location()->value;
                if (fragment) {
                    attributes.interpolation = ToCore(param->Location()->interpolation);
                }
                param->ClearLocation();
            } else if (param->GetBuiltin().has_value()) {
                attributes.builtin = ToCore(*param->GetBuiltin());
                param->ClearBuiltin();
            }
            // Read apart from the location and builtin, so a parameter with neither is still
            // declared, with whatever invariance it has. The flag is then cleared, as the
            // parameter will belong to an ordinary function.
            attributes.invariant = param->Invariant();
            param->SetInvariant(false);
            backend->AddInput(ir.NameOf(param), param->Type(), attributes);
        }

        const core::type::Type* return_type = func->ReturnType();
        if (!return_type->Is<core::type::Void>()) {
            if (auto* str = return_type->As<core::type::Struct>()) {
                for (const core::type::StructMember* member : str->Members()) {
                    backend->AddOutput(MemberName(str, member), member->Type(),
                                       MemberAttributes(member, vertex));
                }
            } else {
                core::type::StructMemberAttributes attributes;
                if (func->ReturnLocation().has_value()) {
                    attributes.location = func->ReturnLocation()->value;
                    if (vertex) {
                        attributes.interpolation = ToCore(func->ReturnLocation()->interpolation);
                    }
                    func->ClearReturnLocation();
                } else if (func->GetReturnBuiltin().has_value()) {
                    attributes.builtin = ToCore(*func->GetReturnBuiltin());
                    func->ClearReturnBuiltin();
                }
                attributes.invariant = func->ReturnInvariant();
                func->SetReturnInvariant(false);
                // A plain result has no name of its own, so it gets a fresh symbol.
                backend->AddOutput(ir.symbol_table.New(), return_type, attributes);
            }
        }

        // Declared after the function's own outputs so that member indices still match output
        // indices: with two members at 0 and 1, the point size becomes 2.
        std::optional<uint32_t> point_size;
        if (vertex && backend->NeedsVertexPointSize()) {
            core::type::StructMemberAttributes attributes;
            attributes.builtin = core::BuiltinValue::kPointSize;
            point_size = backend->AddOutput(ir.symbol_table.New("vertex_point_size"), ty.GetF32(),
                                            attributes);
        }

        // The interface is complete here, point size included, and no value has been read or
        // written yet. The backend can settle its layout now; the result of FinalizeOutputs also
        // fixes the wrapper's return type below.
        backend->FinalizeInputs();
        Value* wrapper_result = backend->FinalizeOutputs();

        const Symbol name = ir.NameOf(func);
        const std::string base = name.IsValid() ? name.Name() : std::string();
        // Renamed before the wrapper is created, which frees the old name for it: "main" turns
        // into "main_inner" and the wrapper becomes "main".
        ir.SetName(func, base + "_inner");
        // Saved before ClearWorkgroupSize, since the size has to move to the wrapper, the only one
        // of the two that remains an entry point.
        const std::optional<std::array<uint32_t, 3>> workgroup_size = func->WorkgroupSize();
        func->SetStage(Function::PipelineStage::kUndefined);
        func->ClearWorkgroupSize();

        Function* wrapper = b.Function(
            base, wrapper_result != nullptr ? wrapper_result->Type() : ty.GetVoid(), stage);
        if (workgroup_size.has_value()) {
            wrapper->SetWorkgroupSize((*workgroup_size)[0], (*workgroup_size)[1],
                                      (*workgroup_size)[2]);
        }

        Builder body(ir, wrapper->Block());
        Vector<Value*, 4> args;
        // Runs on across parameters and isn't reset for each one. For a three-member structure
        // followed by a scalar, inputs 0 to 2 rebuild the structure and input 3 is the scalar.
        uint32_t input = 0;
        for (FunctionParam* param : func->Params()) {
            if (auto* str = param->Type()->As<core::type::Struct>()) {
                Vector<Value*, 4> members;
                for (size_t i = 0; i < str->Members().Length(); i++) {
                    members.Push(backend->GetInput(body, input++));
                }
                args.Push(body.Construct(str, members)->Result());
            } else {
                args.Push(backend->GetInput(body, input++));
            }
        }
        // Uses the original return type, whatever the wrapper itself returns.
        InstructionResult* result = body.Call(return_type, func, args)->Result();
        if (auto* str = return_type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : str->Members()) {
                // Takes the result apart again, since the backend was given one output per member.
                // The member's index serves both as the access index and as the output index.
                Value* value =
                    body.Access(member->Type(), result, core::u32(member->Index()))->Result();
                backend->SetOutput(body, member->Index(), value);
            }
        } else if (!return_type->Is<core::type::Void>()) {
            backend->SetOutput(body, 0, result);
        }
        // Tests whether an index exists, not its value, as 0 is valid when the function returns
        // void.
        if (point_size.has_value()) {
            backend->SetOutput(body, *point_size, body.Constant(core::f32(1.0f)));
        }
        if (wrapper_result != nullptr) {
            body.Return(wrapper, wrapper_result);
        } else {
            body.Return(wrapper);
        }
    }
};

}  // namespace

void WrapEntryPointIO(Module& mod, const ShaderIOBackendFactory& make_backend) {
    State{mod, make_backend}.Process();
}

}  // namespace kest::core::ir::transform
