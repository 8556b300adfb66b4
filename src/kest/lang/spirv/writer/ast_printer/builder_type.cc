// Builder: the SPIR-V types of the program's types, declared once each.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <utility>
#include <variant>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/transform/add_block_attribute.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"

namespace kest::spirv::writer {
namespace {

using core::type::Type;

}  // namespace

// --- Types ---------------------------------------------------------------------------------------

uint32_t Builder::GenerateType(const Type* type) {
    // Zero is the failure value throughout the builder, and callers test for it.
    if (type == nullptr) {
        KEST_ICE << "attempting to generate type from null type";
        return 0;
    }

    // Types that SPIR-V does not tell apart share the id of the one it has.
    core::type::Manager& types = builder_.Types();
    // The type is reduced to a common form before the lookup, since the map is keyed by type. An
    // atomic<u32> thus gets the id of u32; SPIR-V puts atomicity into the instructions, not the
    // type.
    while (auto* atomic = type->As<core::type::Atomic>()) {
        type = atomic->ElementType();
    }
    // Depth textures are declared as f32 textures of the same dimension, so a depth texture and a
    // colour texture of f32 share one OpTypeImage.
    if (auto* depth = type->As<core::type::DepthTexture>()) {
        type = types.Get<core::type::SampledTexture>(depth->Dim(), types.GetF32());
    } else if (auto* depth_ms = type->As<core::type::DepthMultisampledTexture>()) {
        type = types.Get<core::type::MultisampledTexture>(depth_ms->Dim(), types.GetF32());
    }
    // SPIR-V pointers have no access mode, and WGSL references are pointers there too. All become
    // read-write pointers, so ptr<function, i32> and a reference to the same i32 variable share
    // one id.
    if (auto* pointer = type->As<core::type::Pointer>()) {
        type =
            types.GetPtr(pointer->AddressSpace(), pointer->StoreType(), core::Access::kReadWrite);
    } else if (auto* reference = type->As<core::type::Reference>()) {
        type = types.GetPtr(reference->AddressSpace(), reference->StoreType(),
                            core::Access::kReadWrite);
    }

    // The id is taken before the parts of the type are generated, but the declaration is pushed
    // after them. Ids may therefore run backwards in the listing while each type still follows
    // those it refers to.
    return type_to_id_.GetOrCreate(type, [&]() -> uint32_t {
        const uint32_t id = NextId();
        const Operand result{id};
        bool ok = true;
        if (auto* array = type->As<core::type::Array>()) {
            ok = GenerateArrayType(array, result);
        } else if (type->Is<core::type::Bool>()) {
            module_.PushType(OpTypeBool, {result});
        } else if (type->Is<core::type::F32>()) {
            module_.PushType(OpTypeFloat, {result, 32u});
        } else if (type->Is<core::type::F16>()) {
            module_.PushType(OpTypeFloat, {result, 16u});
        } else if (type->Is<core::type::I32>()) {
            // The last operand is the signedness: 1 here, 0 for u32 below.
            module_.PushType(OpTypeInt, {result, 32u, 1u});
        } else if (auto* matrix = type->As<core::type::Matrix>()) {
            ok = GenerateMatrixType(matrix, result);
        } else if (auto* ptr = type->As<core::type::Pointer>()) {
            ok = GeneratePointerType(ptr, result);
        } else if (auto* str = type->As<core::type::Struct>()) {
            ok = GenerateStructType(str, result);
        } else if (type->Is<core::type::U32>()) {
            module_.PushType(OpTypeInt, {result, 32u, 0u});
        } else if (auto* vector = type->As<core::type::Vector>()) {
            ok = GenerateVectorType(vector, result);
        } else if (type->Is<core::type::Void>()) {
            // Storage textures must be tested before the general Texture branch, which would
            // accept them as well and leave the other access modes without an entry.
            module_.PushType(OpTypeVoid, {result});
        } else if (auto* storage = type->As<core::type::StorageTexture>()) {
            ok = GenerateTextureType(storage, result);
            if (ok) {
                // The access of a storage texture is a decoration of its variable, not part of
                // the image type: the three accesses share one declaration.
                for (core::Access access :
                     {core::Access::kRead, core::Access::kWrite, core::Access::kReadWrite}) {
                    auto* other = types.Get<core::type::StorageTexture>(
                        storage->Dim(), storage->TexelFormat(), access, storage->ElementType());
                    // Without these entries the same texture with another access would be declared
                    // again, and SPIR-V rejects two identical image types.
                    type_to_id_.Replace(other, id);
                }
            }
        } else if (auto* texture = type->As<core::type::Texture>()) {
            ok = GenerateTextureType(texture, result);
        } else if (auto* sampler = type->As<core::type::Sampler>()) {
            module_.PushType(OpTypeSampler, {result});
            // Samplers and comparison samplers are one SPIR-V type.
            auto* other = types.Get<core::type::Sampler>(
                sampler->IsComparison() ? core::type::SamplerKind::kSampler
                                        : core::type::SamplerKind::kComparisonSampler);
            // Whichever kind of sampler comes first declares the type; the other then finds its id
            // in the map.
            type_to_id_.Replace(other, id);
        } else {
            KEST_ICE << "unable to convert type: " << type->FriendlyName();
            ok = false;
        }
        return ok ? id : 0;
    });
}

// Declares the element first, then the length if there is one. An array<vec3<f32>, 4> becomes
// OpTypeArray of the vec3 with the constant 4, and is decorated with ArrayStride 16.
bool Builder::GenerateArrayType(const core::type::Array* array, const Operand& result) {
    const uint32_t element_id = GenerateType(array->ElementType());
    if (element_id == 0) {
        return false;
    }
    // A runtime-sized array has its own opcode and no length operand; its size is known when the
    // program runs.
    if (array->Count()->Is<core::type::RuntimeArrayCount>()) {
        module_.PushType(OpTypeRuntimeArray, {result, element_id});
    } else if (auto count = array->ConstantCount()) {
        // OpTypeArray wants the id of a constant as its length, not a literal number.
        const uint32_t length_id = GenerateScalarConstant(ScalarConstant::U32(*count));
        if (length_id == 0) {
            return false;
        }
        module_.PushType(OpTypeArray, {result, element_id, length_id});
    } else {
        KEST_ICE << "array size is an override-expression, when expected a constant-expression.\n"
                    "Was the SubstituteOverride transform run?";
        return false;
    }
    // The stride belongs to the array type itself, so it is decorated here once, whichever
    // structure or variable uses the array.
    module_.PushAnnotation(OpDecorate, {result, DecorationArrayStride, array->Stride()});
    return true;
}

// SPIR-V builds a matrix from column vectors. A mat4x2<f32> has four columns of two rows, so it
// becomes OpTypeMatrix of vec2<f32> with count 4.
bool Builder::GenerateMatrixType(const core::type::Matrix* matrix, const Operand& result) {
    const auto* column_type = builder_.Types().GetVec(matrix->ElementType(), matrix->Rows());
    const uint32_t column_id = GenerateType(column_type);
    if (builder_.Diagnostics().ContainsErrors()) {
        return false;
    }
    module_.PushType(OpTypeMatrix, {result, column_id, matrix->Columns()});
    return true;
}

bool Builder::GenerateVectorType(const core::type::Vector* vector, const Operand& result) {
    const uint32_t element_id = GenerateType(vector->ElementType());
    if (builder_.Diagnostics().ContainsErrors()) {
        return false;
    }
    module_.PushType(OpTypeVector, {result, element_id, vector->Width()});
    return true;
}

// GenerateType passes pointers already brought to read-write access, so the storage class and the
// store type are all that set two of them apart.
bool Builder::GeneratePointerType(const core::type::Pointer* pointer, const Operand& result) {
    const uint32_t store_id = GenerateType(pointer->StoreType());
    if (store_id == 0) {
        return false;
    }
    const uint32_t storage_class = ConvertAddressSpace(pointer->AddressSpace());
    // kSpirvEnumMax marks an address space without a storage class; it must not reach the module
    // as an operand.
    if (storage_class == kSpirvEnumMax) {
        KEST_ICE << "invalid address space for pointer";
        return false;
    }
    module_.PushType(OpTypePointer, {result, storage_class, store_id});
    return true;
}

namespace {

/// Whether the block-layout rewrite marked the structure declaration as a buffer block.
bool HasBlockAttribute(const core::type::Struct* str) {
    // A core structure that is not a sem::Struct, or has no declaration, carries no attributes to
    // look at and so is not a block by this test.
    auto* sem_struct = str->As<sem::Struct>();
    if (sem_struct == nullptr || sem_struct->Declaration() == nullptr) {
        return false;
    }
    for (const ast::Attribute* attribute : sem_struct->Declaration()->attributes) {
        if (attribute->Is<ast::transform::AddBlockAttribute::BlockAttribute>()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// There are two ways to be a block: membership in the builder's own set, or the attribute on the
// declaration. Either is enough.
bool Builder::IsBlock(const core::type::Struct* str) const {
    return block_structs_.Contains(str) || HasBlockAttribute(str);
}

// Member types are generated in the loop and the structure is pushed last, so OpTypeStruct follows
// everything it names. The member's position in the loop is the index that its names and
// decorations use, so both must keep the same order.
bool Builder::GenerateStructType(const core::type::Struct* str, const Operand& result) {
    const uint32_t struct_id = std::get<uint32_t>(result);
    // Structures without a valid name get no OpName, which is debug information and not needed for
    // a valid module.
    if (str->Name().IsValid()) {
        module_.PushDebug(OpName, {result, NameOf(str->Name())});
    }
    if (IsBlock(str)) {
        module_.PushAnnotation(OpDecorate, {result, DecorationBlock});
    }
    OperandList operands{result};
    const auto members = str->Members();
    for (uint32_t i = 0; i < members.Length(); i++) {
        const uint32_t member_type_id = GenerateStructMember(struct_id, i, members[i]);
        if (member_type_id == 0) {
            return false;
        }
        operands.emplace_back(member_type_id);
    }
    module_.PushType(OpTypeStruct, std::move(operands));
    return true;
}

// Writes what SPIR-V attaches to the member rather than to its type: name, offset and matrix
// layout. Returns the id of the member's type, or 0 when that fails.
uint32_t Builder::GenerateStructMember(uint32_t struct_id,
                                       uint32_t index,
                                       const core::type::StructMember* member) {
    module_.PushDebug(OpMemberName, {struct_id, index, NameOf(member->Name())});
    module_.PushAnnotation(OpMemberDecorate,
                           {struct_id, index, DecorationOffset, member->Offset()});

    const Type* type = member->Type();
    // The matrix decorations apply to the member even if the matrix sits inside arrays, so
    // array<array<mat3x3<f32>, 2>, 4> is peeled down to the mat3x3. The type returned at the end
    // is still the full array.
    while (auto* array = type->As<core::type::Array>()) {
        type = array->ElementType();
    }
    if (auto* matrix = type->As<core::type::Matrix>()) {
        // Distance between columns in bytes. Columns of three rows are spaced like those of four:
        // mat3x3<f32> gives 4 * 4 = 16, mat4x2<f32> gives 2 * 4 = 8, and mat2x3<f16> gives 4 * 2 =
        // 8.
        const uint32_t stride = (matrix->Rows() == 2 ? 2 : 4) * matrix->ElementType()->Size();
        module_.PushAnnotation(OpMemberDecorate, {struct_id, index, DecorationColMajor});
        module_.PushAnnotation(OpMemberDecorate,
                               {struct_id, index, DecorationMatrixStride, stride});
    }
    return GenerateType(member->Type());
}

// External textures have no SPIR-V image type of their own and must have been rewritten before the
// builder sees them.
bool Builder::GenerateTextureType(const core::type::Texture* texture, const Operand& result) {
    if (texture->Is<core::type::ExternalTexture>()) {
        KEST_ICE << "Multiplanar external texture transform was not run.";
        return false;
    }

    const auto [dim, arrayed] = ImageDimensionOf(texture, module_);

    const uint32_t multisampled =
        texture->IsAnyOf<core::type::MultisampledTexture, core::type::DepthMultisampledTexture>()
            ? 1
            : 0;
    // In OpTypeImage 2 means an image used without a sampler, 1 one that may be sampled or fetched
    // from. The choice of opcode in the texture builtins relies on it.
    const uint32_t sampled = texture->Is<core::type::StorageTexture>() ? 2 : 1;

    // Stays null for a texture kind not listed below; GenerateType then reports the null type and
    // returns 0, which ends this method with false.
    const Type* element_type = nullptr;
    if (auto* sampled_texture = texture->As<core::type::SampledTexture>()) {
        element_type = sampled_texture->SampledType();
    } else if (auto* ms = texture->As<core::type::MultisampledTexture>()) {
        element_type = ms->SampledType();
    } else if (texture->IsAnyOf<core::type::DepthTexture, core::type::DepthMultisampledTexture>()) {
        element_type = builder_.Types().GetF32();
    } else if (auto* storage = texture->As<core::type::StorageTexture>()) {
        element_type = storage->ElementType();
    }
    const uint32_t element_id = GenerateType(element_type);
    if (element_id == 0) {
        return false;
    }

    // A storage texture has to name its texel format; the others leave it unknown.
    uint32_t format = ImageFormatUnknown;
    if (auto* storage = texture->As<core::type::StorageTexture>()) {
        format = ConvertTexelFormat(storage->TexelFormat());
    }

    // The literal 0 is the Depth operand, so no image is declared as a depth image. That agrees
    // with GenerateType, which gives depth and f32 textures one declaration.
    module_.PushType(OpTypeImage,
                     {result, element_id, dim, 0u, arrayed, multisampled, sampled, format});
    return true;
}

uint32_t Builder::ConvertTexelFormat(core::TexelFormat format) {
    return ImageFormatOf(format, module_);
}

// Keyed by signature, not by function, so functions with equal signatures share one
// OpTypeFunction. SPIR-V does not allow the same function type to be declared twice.
uint32_t Builder::GenerateFunctionType(const sem::Function* function) {
    return function_type_to_id_.GetOrCreate(function->Signature(), [&]() -> uint32_t {
        const uint32_t id = NextId();
        const uint32_t return_type_id = GenerateType(function->ReturnType());
        if (return_type_id == 0) {
            return 0;
        }
        // The return type comes before the parameters, and the parameters must stay in declaration
        // order, since SPIR-V matches each OpFunctionParameter to its type by position.
        OperandList operands{id, return_type_id};
        for (const sem::Parameter* parameter : function->Parameters()) {
            const uint32_t parameter_type_id = GenerateType(parameter->Type());
            if (parameter_type_id == 0) {
                return 0;
            }
            operands.emplace_back(parameter_type_id);
        }
        module_.PushType(OpTypeFunction, std::move(operands));
        return id;
    });
}

}  // namespace kest::spirv::writer
