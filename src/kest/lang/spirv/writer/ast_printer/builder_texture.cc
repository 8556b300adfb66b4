// Builder: the texture builtins, as image instructions of a texture or a sampled image.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/helpers/append_vector.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;
using core::type::Type;

}  // namespace

// --- Texture builtins ----------------------------------------------------------------------------

bool Builder::GenerateTextureBuiltin(const sem::Call* call,
                                     const sem::BuiltinFn* builtin,
                                     Operand result_type,
                                     Operand result_id) {
    using core::ParameterUsage;
    using wgsl::BuiltinFn;
    const sem::CallTargetSignature& signature = builtin->Signature();

    auto argument_for = [&](ParameterUsage usage) -> const sem::ValueExpression* {
        const int32_t index = signature.IndexOf(usage);
        if (index < 0 || static_cast<size_t>(index) >= call->Arguments().Length()) {
            return nullptr;
        }
        return call->Arguments()[static_cast<size_t>(index)];
    };

    const sem::ValueExpression* texture_arg = argument_for(ParameterUsage::kTexture);
    if (texture_arg == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }
    const auto* texture_type = texture_arg->Type()->UnwrapRef()->As<core::type::Texture>();
    if (texture_type == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }

    uint32_t op = 0;
    OperandList operands;
    operands.reserve(8);
    Vector<ImageOperand, 4> image_operands;
    std::function<bool()> after_emission = [] { return true; };

    // Every argument that reaches the instruction must have an id: a zero id means its
    // generator failed, and the call fails with it.
    bool argument_failed = false;
    auto generate_argument = [&](ParameterUsage usage) -> Operand {
        const sem::ValueExpression* arg = argument_for(usage);
        if (arg == nullptr) {
            KEST_ICE << "missing argument " << static_cast<uint32_t>(usage);
            argument_failed = true;
            return Operand{0u};
        }
        const uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            argument_failed = true;
        }
        return Operand{id};
    };
    auto append_result = [&] {
        operands.push_back(result_type);
        operands.push_back(result_id);
    };
    auto append_read_result = [&]() -> bool {
        if (!texture_type
                 ->IsAnyOf<core::type::DepthTexture, core::type::DepthMultisampledTexture>()) {
            append_result();
            return true;
        }
        // A depth read gives four components in SPIR-V and one in WGSL.
        auto* vec4_f32 = builder_.Types().GetVec4(builder_.Types().GetF32());
        const uint32_t temporary = NextId();
        after_emission = [this, result_type, result_id, temporary] {
            return push_function_instruction(OpCompositeExtract,
                                             {result_type, result_id, temporary, 0u});
        };
        const uint32_t vec4_id = GenerateType(vec4_f32);
        if (vec4_id == 0) {
            return false;
        }
        operands.push_back(vec4_id);
        operands.push_back(temporary);
        return true;
    };
    auto append_query_result = [&](uint32_t width, Vector<uint32_t, 4> components) -> bool {
        if (components.IsEmpty()) {
            append_result();
            return true;
        }
        const Type* element_type = call->Type();
        if (auto* vector = element_type->As<core::type::Vector>()) {
            element_type = vector->ElementType();
        }
        const uint32_t temporary = NextId();
        auto* temporary_type = builder_.Types().GetVec(element_type, width);
        after_emission = [this, result_type, result_id, temporary, components] {
            if (components.Length() == 1) {
                return push_function_instruction(
                    OpCompositeExtract, {result_type, result_id, temporary, components[0]});
            }
            OperandList shuffle{result_type, result_id, temporary, temporary};
            for (uint32_t component : components) {
                shuffle.push_back(component);
            }
            return push_function_instruction(OpVectorShuffle, std::move(shuffle));
        };
        const uint32_t temporary_type_id = GenerateType(temporary_type);
        if (temporary_type_id == 0) {
            return false;
        }
        operands.push_back(temporary_type_id);
        operands.push_back(temporary);
        return true;
    };
    auto append_coordinates = [&]() -> bool {
        const sem::ValueExpression* array_index = argument_for(ParameterUsage::kArrayIndex);
        if (array_index == nullptr) {
            operands.push_back(generate_argument(ParameterUsage::kCoords));
            return !argument_failed;
        }
        // SPIR-V takes the array index as the last component of the coordinates.
        const sem::ValueExpression* coords = argument_for(ParameterUsage::kCoords);
        if (coords == nullptr) {
            KEST_ICE << "missing argument " << static_cast<uint32_t>(ParameterUsage::kCoords);
            return false;
        }
        const sem::Call* packed =
            wgsl::AppendVector(&builder_, coords->Declaration(), array_index->Declaration());
        const uint32_t id = packed ? GenerateExpression(packed) : 0;
        if (id == 0) {
            return false;
        }
        operands.push_back(id);
        return true;
    };
    auto append_sampled_image_and_coordinates = [&]() -> bool {
        const Operand sampler = generate_argument(ParameterUsage::kSampler);
        const Operand texture = generate_argument(ParameterUsage::kTexture);
        if (argument_failed) {
            return false;
        }
        const uint32_t sampled_image = GenerateSampledImage(texture_type, texture, sampler);
        if (sampled_image == 0) {
            return false;
        }
        operands.push_back(sampled_image);
        return append_coordinates();
    };
    auto append_image_operand = [&](uint32_t mask, Operand operand) {
        image_operands.Push(ImageOperand{mask, std::move(operand)});
    };
    auto push_argument = [&](ParameterUsage usage) -> bool {
        operands.push_back(generate_argument(usage));
        return !argument_failed;
    };
    auto i32_zero = [&]() -> Operand {
        return Operand{GenerateScalarConstant(ScalarConstant::I32(0))};
    };

    bool ok = true;
    switch (builtin->Fn()) {
        case BuiltinFn::kTextureDimensions: {
            if (texture_type->Dim() == core::type::TextureDimension::kNone) {
                KEST_ICE << "texture dimension is kNone";
                return false;
            }
            const bool arrayed = core::type::IsArrayedDimension(texture_type->Dim());
            ok = arrayed ? append_query_result(3, {0u, 1u}) : append_query_result(0, {});
            ok = ok && push_argument(ParameterUsage::kTexture);
            if (ok) {
                if (texture_type->IsAnyOf<core::type::MultisampledTexture,
                                          core::type::DepthMultisampledTexture,
                                          core::type::StorageTexture>()) {
                    op = OpImageQuerySize;
                } else {
                    op = OpImageQuerySizeLod;
                    if (argument_for(ParameterUsage::kLevel) != nullptr) {
                        ok = push_argument(ParameterUsage::kLevel);
                    } else {
                        operands.push_back(i32_zero());
                    }
                }
            }
            break;
        }
        case BuiltinFn::kTextureNumLayers: {
            if (!core::type::IsArrayedDimension(texture_type->Dim())) {
                KEST_ICE << "texture is not arrayed";
                return false;
            }
            ok = append_query_result(3, {2u}) && push_argument(ParameterUsage::kTexture);
            if (ok) {
                if (IsExactly<core::type::MultisampledTexture>(texture_type) ||
                    texture_type->Is<core::type::StorageTexture>()) {
                    op = OpImageQuerySize;
                } else {
                    op = OpImageQuerySizeLod;
                    operands.push_back(i32_zero());
                }
            }
            break;
        }
        case BuiltinFn::kTextureNumLevels:
            append_result();
            ok = push_argument(ParameterUsage::kTexture);
            op = OpImageQueryLevels;
            break;
        case BuiltinFn::kTextureNumSamples:
            append_result();
            ok = push_argument(ParameterUsage::kTexture);
            op = OpImageQuerySamples;
            break;
        case BuiltinFn::kTextureLoad:
            ok = append_read_result() && push_argument(ParameterUsage::kTexture) &&
                 append_coordinates();
            if (ok && argument_for(ParameterUsage::kLevel) != nullptr) {
                append_image_operand(ImageOperandsLod, generate_argument(ParameterUsage::kLevel));
            }
            if (ok && argument_for(ParameterUsage::kSampleIndex) != nullptr) {
                append_image_operand(ImageOperandsSample,
                                     generate_argument(ParameterUsage::kSampleIndex));
            }
            op = IsExactly<core::type::StorageTexture>(texture_type) ? OpImageRead : OpImageFetch;
            break;
        case BuiltinFn::kTextureStore:
            ok = push_argument(ParameterUsage::kTexture) && append_coordinates() &&
                 push_argument(ParameterUsage::kValue);
            op = OpImageWrite;
            break;
        case BuiltinFn::kTextureSample:
            ok = append_read_result() && append_sampled_image_and_coordinates();
            op = OpImageSampleImplicitLod;
            break;
        case BuiltinFn::kTextureSampleBias:
            ok = append_read_result() && append_sampled_image_and_coordinates();
            if (ok) {
                append_image_operand(ImageOperandsBias, generate_argument(ParameterUsage::kBias));
            }
            op = OpImageSampleImplicitLod;
            break;
        case BuiltinFn::kTextureSampleCompare:
            append_result();
            ok = append_sampled_image_and_coordinates() && push_argument(ParameterUsage::kDepthRef);
            op = OpImageSampleDrefImplicitLod;
            break;
        case BuiltinFn::kTextureSampleCompareLevel:
            append_result();
            ok = append_sampled_image_and_coordinates() && push_argument(ParameterUsage::kDepthRef);
            if (ok) {
                append_image_operand(ImageOperandsLod,
                                     Operand{GenerateScalarConstant(ScalarConstant::F32(0.0f))});
            }
            op = OpImageSampleDrefExplicitLod;
            break;
        case BuiltinFn::kTextureSampleGrad:
            ok = append_read_result() && append_sampled_image_and_coordinates();
            if (ok) {
                append_image_operand(ImageOperandsGrad, generate_argument(ParameterUsage::kDdx));
                append_image_operand(ImageOperandsGrad, generate_argument(ParameterUsage::kDdy));
            }
            op = OpImageSampleExplicitLod;
            break;
        case BuiltinFn::kTextureSampleLevel: {
            ok = append_read_result() && append_sampled_image_and_coordinates();
            if (!ok) {
                break;
            }
            Operand level{0u};
            const sem::ValueExpression* level_arg = argument_for(ParameterUsage::kLevel);
            if (level_arg != nullptr &&
                level_arg->Type()->UnwrapRef()->IsAnyOf<core::type::I32, core::type::U32>()) {
                // Explicit-level sampling takes a float level.
                const uint32_t f32_id = GenerateType(builder_.Types().GetF32());
                if (f32_id == 0) {
                    return false;
                }
                const uint32_t level_id = NextId();
                const Operand integer_level = generate_argument(ParameterUsage::kLevel);
                if (argument_failed ||
                    !push_function_instruction(OpConvertSToF, {f32_id, level_id, integer_level})) {
                    return false;
                }
                level = Operand{level_id};
            } else {
                level = generate_argument(ParameterUsage::kLevel);
            }
            append_image_operand(ImageOperandsLod, level);
            op = OpImageSampleExplicitLod;
            break;
        }
        case BuiltinFn::kTextureGather:
            append_result();
            ok = append_sampled_image_and_coordinates();
            if (ok) {
                if (signature.IndexOf(ParameterUsage::kComponent) >= 0) {
                    ok = push_argument(ParameterUsage::kComponent);
                } else {
                    operands.push_back(i32_zero());
                }
            }
            op = OpImageGather;
            break;
        case BuiltinFn::kTextureGatherCompare:
            append_result();
            ok = append_sampled_image_and_coordinates() && push_argument(ParameterUsage::kDepthRef);
            op = OpImageDrefGather;
            break;
        default:
            KEST_UNREACHABLE;
            return false;
    }
    if (!ok || argument_failed) {
        return false;
    }

    if (argument_for(ParameterUsage::kOffset) != nullptr) {
        append_image_operand(ImageOperandsConstOffset, generate_argument(ParameterUsage::kOffset));
        if (argument_failed) {
            return false;
        }
    }

    if (!image_operands.IsEmpty()) {
        std::stable_sort(
            image_operands.begin(), image_operands.end(),
            [](const ImageOperand& a, const ImageOperand& b) { return a.mask < b.mask; });
        uint32_t mask = 0;
        for (const ImageOperand& image_operand : image_operands) {
            mask |= image_operand.mask;
        }
        operands.push_back(mask);
        for (const ImageOperand& image_operand : image_operands) {
            operands.push_back(image_operand.operand);
        }
    }

    if (op == 0) {
        KEST_ICE << "unable to determine operator for: " << builtin->str();
        return false;
    }
    if (!push_function_instruction(op, std::move(operands))) {
        return false;
    }
    return after_emission();
}

uint32_t Builder::GenerateSampledImage(const Type* texture_type,
                                       Operand texture_operand,
                                       Operand sampler_operand) {
    if (auto* depth = As<core::type::DepthTexture>(texture_type)) {
        texture_type = builder_.Types().Get<core::type::SampledTexture>(depth->Dim(),
                                                                        builder_.Types().GetF32());
    }
    const uint32_t sampled_image_type_id =
        sampled_image_type_to_id_.GetOrCreate(texture_type, [&]() -> uint32_t {
            const uint32_t id = NextId();
            const uint32_t texture_type_id = GenerateType(texture_type);
            module_.PushType(OpTypeSampledImage, {id, texture_type_id});
            return id;
        });
    const uint32_t sampled_image_id = NextId();
    if (!push_function_instruction(OpSampledImage, {sampled_image_type_id, sampled_image_id,
                                                    texture_operand, sampler_operand})) {
        return 0;
    }
    return sampled_image_id;
}

}  // namespace kest::spirv::writer
