// ir::transform::Bgra8UnormPolyfill: stands in rgba8unorm storage textures for bgra8unorm ones,
// swapping the red and blue channels of every texel loaded or stored.

#include "kest/lang/core/ir/transform/bgra8unorm_polyfill.h"

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// `type` as a bgra8unorm storage texture, or null.
const core::type::StorageTexture* AsBgra8(const core::type::Type* type) {
    // Only the exact class is accepted, so a type derived from StorageTexture would be left as it
    // is; the static_cast below relies on this check.
    if (!IsExactly<core::type::StorageTexture>(type)) {
        return nullptr;
    }
    auto* tex = static_cast<const core::type::StorageTexture*>(type);
    return tex->TexelFormat() == core::TexelFormat::kBgra8Unorm ? tex : nullptr;
}

/// One run of the transform.
struct State {
    Module& ir;
    // Members are initialized in the order they are declared, so ir has to stay ahead of the
    // builder and the type manager made from it.
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};

    const core::type::StorageTexture* Replacement(const core::type::StorageTexture* tex) {
        return ty.Get<core::type::StorageTexture>(tex->Dim(), core::TexelFormat::kRgba8Unorm,
                                                  tex->Access(), tex->ElementType());
    }

    void Process() {
        // Replaced variables are destroyed after the walk, so that the loop over the root block
        // never stands on an instruction that has been removed.
        Vector<Var*, 4> to_destroy;
        if (ir.root_block != nullptr) {
            for (Instruction* inst : *ir.root_block) {
                auto* var = inst->As<Var>();
                if (var == nullptr || var->Result() == nullptr ||
                    !IsExactly<core::type::Pointer>(var->Result()->Type())) {
                    continue;
                }
                auto* tex = AsBgra8(var->Result()->Type()->UnwrapPtr());
                if (tex == nullptr) {
                    continue;
                }
                // The read_write here is the access of the handle pointer; the texture's own
                // access is part of its type and is carried over by Replacement.
                Var* new_var = b.Var(ty.GetPtr(core::AddressSpace::kHandle, Replacement(tex),
                                               core::Access::kReadWrite));
                // Placed ahead of the variable being visited, so the walk does not come to it, and
                // the new variable is defined before everything that used the old one.
                new_var->InsertBefore(var);
                if (var->BindingPoint().has_value()) {
                    new_var->SetBindingPoint(var->BindingPoint()->group,
                                             var->BindingPoint()->binding);
                }
                if (Symbol name = ir.NameOf(var->Result()); name.IsValid()) {
                    ir.SetName(new_var->Result(), name);
                }
                // All uses move before the old variable is destroyed below.
                ReplaceUses(var->Result(), new_var->Result());
                to_destroy.Push(var);
            }
        }
        for (Var* var : to_destroy) {
            var->Destroy();
        }
        for (Function* func : ir.functions) {
            for (size_t i = 0; i < func->Params().Length(); i++) {
                FunctionParam* param = func->Params()[i];
                auto* tex = AsBgra8(param->Type());
                if (tex == nullptr) {
                    continue;
                }
                FunctionParam* new_param = b.FunctionParam(Replacement(tex));
                if (Symbol name = ir.NameOf(param); name.IsValid()) {
                    ir.SetName(new_param, name);
                }
                // SetParams takes the whole list, so a copy with only entry i changed is given
                // back. Positions stay the same, and the arguments of existing calls still line
                // up.
                Vector<FunctionParam*, 4> params(func->Params());
                params[i] = new_param;
                func->SetParams(params);
                ReplaceUses(param, new_param);
            }
        }
    }

    // Moves each use of a texture, or of a pointer to one, to its replacement and adds the channel
    // swaps where texels pass. It calls itself for the result of a load, so uses of the loaded
    // texture are reached too.
    void ReplaceUses(Value* old_value, Value* new_value) {
        // A copy of the list is walked, because setting operands and destroying users changes the
        // usages of old_value on the way.
        const Vector<Usage, 8> uses(old_value->Usages());
        for (const Usage& use : uses) {
            Instruction* user = use.instruction;
            if (IsExactly<Load>(user)) {
                // The loaded type changes with the variable, so a new load is made, and the old
                // one is destroyed once its result has no uses left.
                Load* load = b.Load(new_value);
                load->InsertBefore(user);
                ReplaceUses(user->Result(), load->Result());
                user->Destroy();
            } else if (IsExactly<CoreBuiltinCall>(user)) {
                auto* call = static_cast<CoreBuiltinCall*>(user);
                // Every builtin gets the new texture, but only loads and stores need a swizzle; a
                // size query, for instance, is finished here.
                call->SetOperand(use.operand_index, new_value);
                if (call->Func() == core::BuiltinFn::kTextureLoad) {
                    // Indices 2, 1, 0, 3 turn (r, g, b, a) into (b, g, r, a). The object is left
                    // null for now: if the swizzle already read the call's result, the replacement
                    // on the next line would make it read itself.
                    Swizzle* swizzle = b.Swizzle(call->Result()->Type(), nullptr, {2u, 1u, 0u, 3u});
                    call->Result()->ReplaceAllUsesWith(swizzle->Result());
                    swizzle->InsertAfter(call);
                    swizzle->SetOperand(Swizzle::kObjectOperandOffset, call->Result());
                } else if (call->Func() == core::BuiltinFn::kTextureStore) {
                    auto* tex = new_value->Type()->As<core::type::StorageTexture>();
                    // The operands are texture, coordinates, then an array index for arrayed
                    // textures only, then the value, so the value is operand 3 with an array index
                    // and 2 without.
                    const size_t index =
                        tex != nullptr && core::type::IsArrayedDimension(tex->Dim()) ? 3 : 2;
                    if (index < call->Operands().Length() && call->Operands()[index] != nullptr) {
                        Value* value = call->Operands()[index];
                        // The same swap as for a load, made ahead of the call so that the value is
                        // in the new order when it is stored.
                        Swizzle* swizzle = b.Swizzle(value->Type(), value, {2u, 1u, 0u, 3u});
                        swizzle->InsertBefore(call);
                        call->SetOperand(index, swizzle->Result());
                    }
                }
            } else if (IsExactly<UserCall>(user)) {
                // Only the argument changes here; Process gives the called function's parameter
                // the matching type, so the two agree once the run is over. No texel passes at the
                // call, so nothing is swizzled.
                user->SetOperand(use.operand_index, new_value);
            } else {
                KEST_ICE << "unhandled instruction " << user->FriendlyName();
            }
        }
    }
};

}  // namespace

Result<SuccessType> Bgra8UnormPolyfill(Module& mod) {
    return RunTransform(mod, "Bgra8UnormPolyfill transform", [&] { State{mod}.Process(); });
}

}  // namespace kest::core::ir::transform
