// ir::transform::MultiplanarExternalTexture: splits every external texture into two planes and a
// buffer of conversion parameters.

#include "kest/lang/core/ir/transform/multiplanar_external_texture.h"

#include <array>
#include <string>

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/external_texture_helpers.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// The three values that stand for one external texture: plane 0, plane 1, parameters.
using Trio = std::array<Value*, 3>;

/// One run of the transform.
struct State {
    const MultiplanarOptions& options;
    // Must stay ahead of the members below: their initialisers read it, and members are
    // initialised in declaration order.
    Module& ir;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    ExternalTextureHelpers helpers{ir};

    const core::type::Type* Plane() {
        return ty.Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, ty.GetF32());
    }

    // Module-scope variables go first, then function parameters. In between, a call that passes a
    // texture may already have the three operands while its callee still declares one parameter;
    // the two agree again only when both loops have run.
    void Process() {
        // Destruction waits until the walk is over, because the loop below is iterating over the
        // block that holds these variables.
        Vector<Var*, 4> to_destroy;
        if (ir.root_block != nullptr && !ir.root_block->IsEmpty()) {
            for (Instruction* inst : *ir.root_block) {
                auto* var = inst->As<Var>();
                if (var == nullptr || var->Result() == nullptr ||
                    !IsExactly<core::type::ExternalTexture>(var->Result()->Type()->UnwrapPtr())) {
                    continue;
                }
                if (ReplaceVar(var)) {
                    to_destroy.Push(var);
                }
            }
        }
        for (Var* var : to_destroy) {
            var->Destroy();
        }
        // A copy, because rewriting a builtin call can make helper functions in the module while
        // this loop runs.
        const Vector<Function*, 8> functions(ir.functions);
        for (Function* func : functions) {
            // The length and the parameter are read afresh on each pass, since SetParams() below
            // changes the list. With (a, t, c) and t at index 1, the list becomes (a, plane 0,
            // plane 1, params, c); the walk goes on through indices 2 and 3, which are not
            // external textures, and still reaches c at 4.
            for (size_t i = 0; i < func->Params().Length(); i++) {
                FunctionParam* param = func->Params()[i];
                if (!IsExactly<core::type::ExternalTexture>(param->Type())) {
                    continue;
                }
                const Symbol name = ir.NameOf(param);
                // Here the parameters structure is passed by value, whereas ReplaceVar() makes
                // pointers that have to be loaded first.
                Trio trio{b.FunctionParam(Plane()), b.FunctionParam(Plane()),
                          b.FunctionParam(helpers.ExternalTextureParamsType())};
                if (name.IsValid()) {
                    const std::string base(name.NameView());
                    ir.SetName(trio[0], base + "_plane0");
                    ir.SetName(trio[1], base + "_plane1");
                    ir.SetName(trio[2], base + "_params");
                }
                Vector<FunctionParam*, 8> params;
                for (FunctionParam* p : func->Params()) {
                    if (p == param) {
                        for (Value* v : trio) {
                            // The cast holds because the trio was built from FunctionParams just
                            // above.
                            params.Push(static_cast<FunctionParam*>(v));
                        }
                    } else {
                        params.Push(p);
                    }
                }
                func->SetParams(params);
                ReplaceUses(param, trio);
            }
        }
    }

    /// Puts the three variables before `var` and moves its uses to them; false when `var` has
    /// no bindings to go to and stays as it is.
    bool ReplaceVar(Var* var) {
        if (!var->BindingPoint().has_value()) {
            KEST_ASSERT(var->BindingPoint().has_value());
            return false;
        }
        auto itr = options.bindings_map.find(*var->BindingPoint());
        if (itr == options.bindings_map.end()) {
            KEST_ASSERT(itr != options.bindings_map.end());
            return false;
        }
        const Symbol name = ir.NameOf(var->Result());
        const auto make = [&](const core::type::Pointer* type, BindingPoint bp,
                              const char* suffix) {
            Var* plane = b.Var(type);
            plane->SetBindingPoint(bp.group, bp.binding);
            // Placed before `var`, where the walk in Process() has already passed, so the new
            // variables are not visited.
            plane->InsertBefore(var);
            if (name.IsValid()) {
                ir.SetName(plane->Result(), std::string(name.NameView()) + suffix);
            }
            return plane->Result();
        };
        const auto* plane_ptr =
            ty.GetPtr(core::AddressSpace::kHandle, Plane(), core::Access::kReadWrite);
        const auto* params_ptr =
            ty.GetPtr(core::AddressSpace::kUniform, helpers.ExternalTextureParamsType(),
                      core::Access::kReadWrite);
        // Plane 0 keeps the binding point of the original variable; only plane 1 and the
        // parameters take theirs from the map. The braces evaluate left to right, so the variables
        // also stand in the block in this order.
        Trio trio{make(plane_ptr, *var->BindingPoint(), "_plane0"),
                  make(plane_ptr, itr->second.plane_1, "_plane1"),
                  make(params_ptr, itr->second.params, "_params")};
        ReplaceUses(var->Result(), trio);
        return true;
    }

    // The trio has the same form as `old_value`: pointers when it is a variable's result, values
    // when it is a parameter or a loaded texture. A load turns the first form into the second and
    // recurses.
    void ReplaceUses(Value* old_value, const Trio& trio) {
        // A copy, because the rewrites below remove entries from the live usage list.
        const Vector<Usage, 8> uses(old_value->Usages());
        for (const Usage& use : uses) {
            Instruction* user = use.instruction;
            if (auto* load = user->As<Load>()) {
                Trio loads{};
                // The new loads stand where the old one did, so they come before everything that
                // used its result.
                b.InsertBefore(load, [&] {
                    for (size_t i = 0; i < 3; i++) {
                        loads[i] = b.Load(trio[i])->Result();
                    }
                });
                ReplaceUses(load->Result(), loads);
                // Only now is the old load free of uses, the recursion having moved them to the
                // three loads.
                load->Destroy();
            } else if (auto* call = user->As<CoreBuiltinCall>()) {
                ReplaceBuiltin(call, use.operand_index, trio);
            } else if (auto* user_call = user->As<UserCall>()) {
                Vector<Value*, 8> operands;
                for (size_t i = 0; i < user_call->Operands().Length(); i++) {
                    if (i == use.operand_index) {
                        // Plane 0, plane 1, parameters: the same order in which Process() lays out
                        // the callee's parameters.
                        for (Value* v : trio) {
                            operands.Push(v);
                        }
                    } else {
                        operands.Push(user_call->Operands()[i]);
                    }
                }
                user_call->ClearOperands();
                user_call->AddOperands(0, operands);
            } else {
                KEST_ICE << "unhandled instruction " << user->FriendlyName();
            }
        }
    }

    // Expects loaded values in `trio`, not pointers. Only the dimensions query needs `operand`;
    // the other builtins read their remaining arguments from fixed positions after the texture.
    void ReplaceBuiltin(CoreBuiltinCall* call, size_t operand, const Trio& trio) {
        const core::type::Type* vec4f = ty.GetVec4(ty.GetF32());
        UserCall* replacement = nullptr;
        switch (call->Func()) {
            case core::BuiltinFn::kTextureDimensions:
                // The builtin itself stays and now asks plane 0 for its size. Returning here skips
                // ReplaceResult(), as there is no new call to put in its place.
                call->SetOperand(operand, trio[0]);
                return;
            case core::BuiltinFn::kTextureLoad: {
                Value* coords = call->Operands()[1];
                b.InsertBefore(call, [&] {
                    // The helper is declared with vec2<u32> coordinates, so a vec2<i32> such as
                    // (3, 5) is converted first; unsigned coordinates pass through as they are.
                    if (coords->Type()->IsSignedIntegerVector()) {
                        coords = b.Convert(ty.GetVec2(ty.GetU32()), coords)->Result();
                    }
                    replacement = b.Call(vec4f, helpers.TextureLoadExternalFunction(), trio[0],
                                         trio[1], trio[2], coords);
                });
                break;
            }
            case core::BuiltinFn::kTextureSampleBaseClampToEdge: {
                Value* sampler = call->Operands()[1];
                Value* coords = call->Operands()[2];
                b.InsertBefore(call, [&] {
                    replacement = b.Call(vec4f, helpers.TextureSampleExternalFunction(), trio[0],
                                         trio[1], trio[2], sampler, coords);
                });
                break;
            }
            default:
                KEST_ICE << "unhandled texture_external builtin call: "
                         << core::ToString(call->Func());
                // Leaves before ReplaceResult(), which would otherwise dereference a null
                // `replacement`.
                return;
        }
        // The helper call takes over the builtin's name and uses.
        ReplaceResult(ir, call, replacement->Result());
    }
};

}  // namespace

Result<SuccessType> MultiplanarExternalTexture(Module& mod, const MultiplanarOptions& options) {
    return RunTransform(mod, "MultiplanarExternalTexture transform", [&] {
        // The temporary State lives only for this statement, so holding `options` and `mod` by
        // reference is enough. It is built only after validation has succeeded, so a module that
        // fails validation is left without any of these rewrites.
        State{options, mod}.Process();
    });
}

}  // namespace kest::core::ir::transform
