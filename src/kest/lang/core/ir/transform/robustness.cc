// ir::transform::Robustness: clamps indices, texel coordinates, layers and levels so that they
// stay inside what they address.

#include "kest/lang/core/ir/transform/robustness.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// The low 32 bits of an integer constant.
uint32_t LowBits(Constant* constant) {
    const core::constant::Value* value = constant->Value();
    // A u32 or i32 number, nearly every index, is read without a look at its type.
    if (auto* u = value->As<core::constant::Scalar<core::u32>>()) {
        return u->value.value;
    }
    if (auto* i = value->As<core::constant::Scalar<core::i32>>()) {
        return static_cast<uint32_t>(i->value.value);
    }
    const core::type::Type* type = value->Type();
    if (type->Is<core::type::I32>()) {
        return static_cast<uint32_t>(value->ValueAs<core::i32>().value);
    }
    if (type->Is<core::type::AbstractInt>()) {
        return static_cast<uint32_t>(value->ValueAs<int64_t>());
    }
    return value->ValueAs<core::u32>().value;
}

/// Whether the pointers into each address space are clamped, by the space's number: one look
/// for each of the many accesses.
std::array<bool, 256> ClampedSpaces(const RobustnessConfig& config) {
    std::array<bool, 256> clamped{};
    clamped[static_cast<uint8_t>(core::AddressSpace::kFunction)] = config.clamp_function;
    clamped[static_cast<uint8_t>(core::AddressSpace::kPrivate)] = config.clamp_private;
    clamped[static_cast<uint8_t>(core::AddressSpace::kPushConstant)] = config.clamp_push_constant;
    clamped[static_cast<uint8_t>(core::AddressSpace::kStorage)] = config.clamp_storage;
    clamped[static_cast<uint8_t>(core::AddressSpace::kUniform)] = config.clamp_uniform;
    clamped[static_cast<uint8_t>(core::AddressSpace::kWorkgroup)] = config.clamp_workgroup;
    return clamped;
}

/// One run of the transform.
struct State {
    const RobustnessConfig& config;
    Module& ir;
    InstructionCensus& census;
    const std::array<bool, 256> clamped_spaces = ClampedSpaces(config);
    Builder b{ir};
    U32Constants u32s{b};
    core::type::Manager& ty{ir.Types()};
    /// The pointer to a runtime-sized array made last, and the pointer and array it was made for.
    struct ArrayPointer {
        const core::type::Pointer* base = nullptr;
        const core::type::Array* array = nullptr;
        const core::type::Pointer* ptr = nullptr;
    } array_ptr;

    void Process() {
        if (config.bindings_ignored.Count() != 0) {
            KEST_UNIMPLEMENTED;
        }
        // The census picks the few classes that can need a clamp, one class after another: each
        // clamp is placed before its own instruction, so the order of the classes changes
        // nothing, and the instructions that a class's clamps add are of no class still to come
        // that a clamp looks at (their texture calls come last).
        census.ForEach<Access>([&](Access* access) {
            Value* object = access->Operands()[0];
            if (object == nullptr) {
                return;
            }
            if (auto* ptr = object->Type()->As<core::type::Pointer>()) {
                if (!ShouldClamp(ptr->AddressSpace())) {
                    return;
                }
            } else if (!config.clamp_value) {
                return;
            }
            b.InsertBefore(access, [&] { ClampAccess(access); });
        });
        const auto clamp_element = [&](Instruction* inst) {
            if (ShouldClampPointer(inst->Operands()[0])) {
                b.InsertBefore(inst, [&] { ClampVectorElement(inst, inst->Operands()[0]); });
            }
        };
        census.ForEach<LoadVectorElement>(clamp_element);
        census.ForEach<StoreVectorElement>(clamp_element);
        if (!config.clamp_texture || !MayHoldTextures()) {
            return;
        }
        census.ForEach<CoreBuiltinCall>([&](CoreBuiltinCall* call) {
            if (call->Func() == core::BuiltinFn::kTextureDimensions ||
                call->Func() == core::BuiltinFn::kTextureLoad ||
                call->Func() == core::BuiltinFn::kTextureStore) {
                b.InsertBefore(call, [&] { ClampTexture(call); });
            }
        });
    }

    /// Whether a texture can be met: a texture is read from a variable of the handle space,
    /// which the root block declares, or is given to a function as a parameter. Without either
    /// no call has a texture to clamp, and the calls of the module need no walk.
    bool MayHoldTextures() const {
        if (ir.root_block != nullptr) {
            for (Instruction* inst : *ir.root_block) {
                const InstructionResult* result = inst->Is<Var>() ? inst->Result() : nullptr;
                auto* ptr = result != nullptr && result->Type() != nullptr
                                ? result->Type()->As<core::type::Pointer>()
                                : nullptr;
                if (ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kHandle) {
                    return true;
                }
            }
        }
        for (Function* func : ir.functions) {
            for (FunctionParam* param : func->Params()) {
                if (param->Type() != nullptr && param->Type()->Is<core::type::Texture>()) {
                    return true;
                }
            }
        }
        return false;
    }

    bool ShouldClamp(core::AddressSpace space) const {
        return clamped_spaces[static_cast<uint8_t>(space)];
    }

    bool ShouldClampPointer(Value* pointer) const {
        if (pointer == nullptr) {
            return false;
        }
        auto* ptr = pointer->Type()->As<core::type::Pointer>();
        return ptr != nullptr && ShouldClamp(ptr->AddressSpace());
    }

    /// `value` as u32 (or a vector of u32 of its width).
    Value* CastToU32(Value* value) {
        const core::type::Type* type = value->Type();
        if (type->IsUnsignedIntegerScalarOrVector()) {
            return value;
        }
        const core::type::Type* target = ty.GetU32();
        if (auto* vec = type->As<core::type::Vector>()) {
            target = ty.GetVec(ty.GetU32(), vec->Width());
        }
        return b.Convert(target, value)->Result();
    }

    /// Replaces operand `index` of `inst` by the smaller of it and `limit`.
    void ClampOperand(Instruction* inst, size_t index, Value* limit) {
        Value* operand = inst->Operands()[index];
        if (operand == nullptr) {
            return;
        }
        auto* const_operand = operand->As<Constant>();
        auto* const_limit = limit->As<Constant>();
        if (const_operand != nullptr && const_limit != nullptr &&
            const_operand->Type()->IsIntegerScalar() && const_limit->Type()->IsIntegerScalar()) {
            ClampOperand(inst, index, LowBits(const_limit));
            return;
        }
        inst->SetOperand(
            index, b.Call(ty.GetU32(), core::BuiltinFn::kMin, CastToU32(operand), limit)->Result());
    }

    /// Replaces operand `index` of `inst` by the smaller of it and the constant `limit`. A u32
    /// constant already in range stays as it is.
    void ClampOperand(Instruction* inst, size_t index, uint32_t limit) {
        Value* operand = inst->Operands()[index];
        if (operand == nullptr) {
            return;
        }
        auto* const_operand = operand->As<Constant>();
        if (const_operand == nullptr || !const_operand->Type()->IsIntegerScalar()) {
            ClampOperand(inst, index, u32s(limit));
            return;
        }
        const uint32_t value = LowBits(const_operand);
        if (value <= limit && const_operand->Type()->Is<core::type::U32>()) {
            return;
        }
        inst->SetOperand(index, u32s(std::min(value, limit)));
    }

    void ClampAccess(Access* access) {
        Value* object = access->Operands()[0];
        const core::type::Type* type = object->Type()->UnwrapPtr();
        const size_t count = access->Operands().Length() - 1;
        for (size_t i = 0; i < count && type != nullptr; i++) {
            Value* index = access->Operands()[1 + i];
            // Only a structure's member depends on the index's value, and a member index is
            // never clamped. Every other type steps to its common element, so that an
            // out-of-range constant index still leaves the indices after it clamped.
            auto* constant = index != nullptr ? index->As<Constant>() : nullptr;
            if (constant != nullptr && type->Is<core::type::Struct>()) {
                type = type->Element(LowBits(constant));
                continue;
            }
            if (auto* vec = type->As<core::type::Vector>()) {
                ClampOperand(access, 1 + i, vec->Width() - 1);
            } else if (auto* mat = type->As<core::type::Matrix>()) {
                ClampOperand(access, 1 + i, mat->Columns() - 1);
            } else if (auto* arr = type->As<core::type::Array>()) {
                if (auto constant_count = arr->ConstantCount()) {
                    ClampOperand(access, 1 + i, *constant_count - 1);
                } else if (!config.disable_runtime_sized_array_index_clamping) {
                    if (Value* limit = RuntimeArrayLimit(access, arr, i)) {
                        ClampOperand(access, 1 + i, limit);
                    }
                }
            }
            type = type->Elements().type;
        }
    }

    /// arrayLength(array) - 1 for the runtime-sized array that index `i` of `access` selects in;
    /// null when it cannot be reached.
    Value* RuntimeArrayLimit(Access* access, const core::type::Array* arr, size_t i) {
        if (!arr->Count()->Is<core::type::RuntimeArrayCount>()) {
            KEST_ASSERT(arr->Count()->Is<type::RuntimeArrayCount>());
            return nullptr;
        }
        Value* object = access->Operands()[0];
        Value* array = object;
        if (i > 0) {
            auto* base_ptr = object->Type()->As<core::type::Pointer>();
            if (base_ptr == nullptr) {
                KEST_ASSERT(base_ptr != nullptr);
                return nullptr;
            }
            if (i != 1) {
                KEST_ASSERT(i == 1);
                return nullptr;
            }
            // The accesses of one buffer ask for the same pointer type one after another.
            if (array_ptr.base != base_ptr || array_ptr.array != arr) {
                array_ptr = {base_ptr, arr,
                             ty.GetPtr(base_ptr->AddressSpace(), arr, base_ptr->Access())};
            }
            array = b.Access(array_ptr.ptr, object, access->Operands()[1])->Result();
        }
        Value* length = b.Call(ty.GetU32(), core::BuiltinFn::kArrayLength, array)->Result();
        return b.Subtract(ty.GetU32(), length, u32s(1))->Result();
    }

    void ClampVectorElement(Instruction* inst, Value* pointer) {
        auto* vec = pointer->Type()->UnwrapPtr()->As<core::type::Vector>();
        if (vec == nullptr) {
            return;
        }
        ClampOperand(inst, 1, vec->Width() - 1);
    }

    /// Texel coordinates or a layer `value` kept within 0 and the u32 `max` (of its width). A
    /// signed value stays signed, so that a negative one goes to 0 rather than to `max`.
    Value* ClampTexel(Value* value, Value* max) {
        const core::type::Type* type = value->Type();
        if (!type->IsSignedIntegerScalarOrVector()) {
            return b.Call(max->Type(), core::BuiltinFn::kMin, CastToU32(value), max)->Result();
        }
        Value* signed_max = b.Convert(type, max)->Result();
        Value* zero = b.Constant(core::i32(0));
        if (auto* vec = type->As<core::type::Vector>()) {
            zero = b.Splat(type, core::i32(0), vec->Width());
        }
        return b.Call(type, core::BuiltinFn::kClamp, value, zero, signed_max)->Result();
    }

    void ClampTexture(CoreBuiltinCall* call) {
        auto args = call->Operands();
        if (args.IsEmpty() || args[0] == nullptr) {
            return;
        }
        auto* texture = args[0]->Type()->UnwrapPtr()->As<core::type::Texture>();
        if (texture == nullptr) {
            return;
        }
        const bool arrayed = core::type::IsArrayedDimension(texture->Dim());
        Value* level = nullptr;
        const auto clamp_level = [&](size_t n) {
            Value* levels =
                b.Call(ty.GetU32(), core::BuiltinFn::kTextureNumLevels, call->Operands()[0])
                    ->Result();
            Value* max = b.Subtract(ty.GetU32(), levels, core::u32(1))->Result();
            level = b.Call(ty.GetU32(), core::BuiltinFn::kMin, CastToU32(call->Operands()[n]), max)
                        ->Result();
            call->SetOperand(n, level);
        };
        const auto clamp_coords = [&] {
            Value* coords = call->Operands()[1];
            const core::type::Type* type = ty.GetU32();
            Value* one = u32s(1);
            if (auto* vec = coords->Type()->As<core::type::Vector>()) {
                type = ty.GetVec(ty.GetU32(), vec->Width());
                one = b.Splat(type, core::u32(1), vec->Width());
            }
            Value* dims =
                level != nullptr
                    ? b.Call(type, core::BuiltinFn::kTextureDimensions, call->Operands()[0], level)
                          ->Result()
                    : b.Call(type, core::BuiltinFn::kTextureDimensions, call->Operands()[0])
                          ->Result();
            Value* max = b.Subtract(type, dims, one)->Result();
            call->SetOperand(1, ClampTexel(coords, max));
        };
        const auto clamp_layer = [&] {
            Value* layers =
                b.Call(ty.GetU32(), core::BuiltinFn::kTextureNumLayers, call->Operands()[0])
                    ->Result();
            Value* max = b.Subtract(ty.GetU32(), layers, core::u32(1))->Result();
            call->SetOperand(2, ClampTexel(call->Operands()[2], max));
        };
        const size_t argc = args.Length();
        switch (call->Func()) {
            case core::BuiltinFn::kTextureLoad: {
                const bool has_levels =
                    texture->IsAnyOf<core::type::SampledTexture, core::type::DepthTexture>();
                const size_t level_arg = arrayed ? 3 : 2;
                if (has_levels && argc > level_arg) {
                    clamp_level(level_arg);
                }
                if (argc > 1) {
                    clamp_coords();
                }
                if (arrayed && argc > 2) {
                    clamp_layer();
                }
                break;
            }
            case core::BuiltinFn::kTextureStore:
                if (argc > 1) {
                    clamp_coords();
                }
                if (arrayed && argc > 2) {
                    clamp_layer();
                }
                break;
            case core::BuiltinFn::kTextureDimensions:
                if (argc >= 2) {
                    clamp_level(1);
                }
                break;
            default:
                break;
        }
    }
};

}  // namespace

Result<SuccessType> Robustness(Module& mod,
                               const RobustnessConfig& config,
                               InstructionCensus* census) {
    return RunCensusTransform(mod, "Robustness transform", census,
                              [&](InstructionCensus& instructions) {
                                  State{config, mod, instructions}.Process();
                              });
}

}  // namespace kest::core::ir::transform
