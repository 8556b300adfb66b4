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
using core::ParameterUsage;
using core::type::Type;

}  // namespace

// --- Texture builtins ----------------------------------------------------------------------------

/// The instruction of one call of a texture builtin as it is chosen and filled: its opcode, its
/// operands and image operands, and what follows it to make the call's result out of its own.
class Builder::TextureBuiltin {
  public:
    // The builder, call and builtin are held by reference or pointer, so they must outlive this
    // object. GenerateTextureBuiltin meets that by keeping it as a local for one call.
    TextureBuiltin(Builder& builder,
                   const sem::Call* call,
                   const sem::BuiltinFn* builtin,
                   Operand result_type,
                   Operand result_id)
        : builder_(builder),
          types_(builder.builder_.Types()),
          call_(call),
          builtin_(builtin),
          signature_(builtin->Signature()),
          result_type_(std::move(result_type)),
          result_id_(std::move(result_id)) {
        // Eight is what textureSampleGrad with an offset fills: result type, result id, sampled
        // image, coordinates, mask, ddx, ddy and offset.
        operands_.reserve(8);
    }

    /// Emits the instruction and what follows it; false on failure.
    bool Emit();

  private:
    /// An image operand: its bit of the instruction's mask and its value.
    struct ImageOperand {
        // Two entries may carry the same bit: Grad has one for ddx and one for ddy.
        uint32_t mask;
        Operand operand;
    };

    /// Chooses the opcode and appends the operands before the image operands, with the image
    /// operands of the builtin itself.
    bool AppendOperands();

    // The builtins with more than a few steps of their own.
    bool AppendDimensions();
    bool AppendNumLayers();
    bool AppendLoad();
    bool AppendSampleLevel();
    bool AppendGather();

    /// The argument for `usage`, or null when the call has none.
    const sem::ValueExpression* ArgumentFor(ParameterUsage usage) const;
    /// Every argument that reaches the instruction must have an id: a zero id means its
    /// generator failed, and the call fails with it.
    Operand GenerateArgument(ParameterUsage usage);
    void AppendResult();
    /// The result of a read; a depth read gives four components in SPIR-V and one in WGSL.
    bool AppendReadResult();
    /// The result of a query, of which the call takes `components` out of a vector of `width`;
    /// all of it when `components` is empty.
    bool AppendQueryResult(uint32_t width, Vector<uint32_t, 4> components);
    bool AppendCoordinates();
    bool AppendSampledImageAndCoordinates();
    void AppendImageOperand(uint32_t mask, Operand operand);
    bool PushArgument(ParameterUsage usage);
    Operand I32Zero();

    Builder& builder_;
    core::type::Manager& types_;
    const sem::Call* call_;
    const sem::BuiltinFn* builtin_;
    const sem::CallTargetSignature& signature_;
    // The type and id under which the rest of the program finds the call's value. Either the image
    // instruction takes them through AppendResult or the step in after_emission_ does;
    // textureStore uses neither.
    Operand result_type_;
    Operand result_id_;
    // Emit sets this before AppendOperands runs, and the Append methods read it without a null
    // check.
    const core::type::Texture* texture_type_ = nullptr;
    // Zero stands for "not chosen yet"; it is OpNop in SPIR-V, which no builtin maps to.
    uint32_t op_ = 0;
    OperandList operands_;
    // Kept apart from operands_ because the mask precedes the values in the instruction and is not
    // known until the last image operand has been added.
    Vector<ImageOperand, 4> image_operands_;
    // Does nothing unless the instruction has to write a temporary. AppendReadResult and
    // AppendQueryResult then replace it with a step that turns the temporary into result_id_.
    std::function<bool()> after_emission_ = [] { return true; };
    // Set by GenerateArgument and never cleared, so a caller may go on appending after a failure
    // and leave the check to Emit.
    bool argument_failed_ = false;
};

bool Builder::GenerateTextureBuiltin(const sem::Call* call,
                                     const sem::BuiltinFn* builtin,
                                     Operand result_type,
                                     Operand result_id) {
    TextureBuiltin texture_builtin(*this, call, builtin, std::move(result_type),
                                   std::move(result_id));
    return texture_builtin.Emit();
}

// Runs once per object: the operands pile up in members and are moved out at the end. The order is
// fixed: texture type, operands, offset, mask with image operands, instruction, then the follow-up
// step.
bool Builder::TextureBuiltin::Emit() {
    const sem::ValueExpression* texture_arg = ArgumentFor(ParameterUsage::kTexture);
    if (texture_arg == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }
    // The argument may be a reference to the texture variable, so the reference is stripped before
    // the cast.
    texture_type_ = texture_arg->Type()->UnwrapRef()->As<core::type::Texture>();
    if (texture_type_ == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }

    // Both conditions are needed. For textureSampleBias the bias is generated after ok was last
    // set, so its failure shows up in argument_failed_ alone.
    if (!AppendOperands() || argument_failed_) {
        return false;
    }

    // The offset is handled here for every builtin that has one, so the cases in AppendOperands do
    // not mention it. ConstOffset requires the id of a constant.
    if (ArgumentFor(ParameterUsage::kOffset) != nullptr) {
        AppendImageOperand(ImageOperandsConstOffset, GenerateArgument(ParameterUsage::kOffset));
        if (argument_failed_) {
            return false;
        }
    }

    if (!image_operands_.IsEmpty()) {
        // SPIR-V reads image operands from the lowest mask bit to the highest. The sort has to be
        // stable because ddx and ddy share the Grad bit and must keep the order in which they were
        // added.
        std::stable_sort(
            image_operands_.begin(), image_operands_.end(),
            [](const ImageOperand& a, const ImageOperand& b) { return a.mask < b.mask; });
        // Gradients with an offset give 4 | 4 | 8 = 12, that is Grad|ConstOffset, followed by the
        // three values ddx, ddy and offset. With no image operands the mask word is left out
        // altogether.
        uint32_t mask = 0;
        for (const ImageOperand& image_operand : image_operands_) {
            mask |= image_operand.mask;
        }
        operands_.emplace_back(mask);
        for (const ImageOperand& image_operand : image_operands_) {
            operands_.emplace_back(image_operand.operand);
        }
    }

    if (op_ == 0) {
        KEST_ICE << "unable to determine operator for: " << builtin_->str();
        return false;
    }
    // The operands are moved away here, which is why the follow-up step below works from its own
    // captured copies.
    if (!builder_.push_function_instruction(op_, std::move(operands_))) {
        return false;
    }
    // Has to come after the image instruction, since it reads the temporary that the instruction
    // defines.
    return after_emission_();
}

// Cases that set op_ after a failed append do no harm, because Emit returns on false before it
// looks at the opcode.
bool Builder::TextureBuiltin::AppendOperands() {
    using wgsl::BuiltinFn;
    bool ok = true;
    switch (builtin_->Fn()) {
        case BuiltinFn::kTextureDimensions:
            return AppendDimensions();
        case BuiltinFn::kTextureNumLayers:
            return AppendNumLayers();
        case BuiltinFn::kTextureNumLevels:
            AppendResult();
            ok = PushArgument(ParameterUsage::kTexture);
            op_ = OpImageQueryLevels;
            break;
        case BuiltinFn::kTextureNumSamples:
            AppendResult();
            ok = PushArgument(ParameterUsage::kTexture);
            op_ = OpImageQuerySamples;
            break;
        case BuiltinFn::kTextureLoad:
            return AppendLoad();
        case BuiltinFn::kTextureStore:
            // OpImageWrite yields no value, so no result type or id goes in front: the image comes
            // first, then coordinates and texel.
            ok = PushArgument(ParameterUsage::kTexture) && AppendCoordinates() &&
                 PushArgument(ParameterUsage::kValue);
            op_ = OpImageWrite;
            break;
        case BuiltinFn::kTextureSample:
            // Plain samples go through AppendReadResult because the texture may be a depth
            // texture, for which WGSL wants a scalar and the instruction gives a vector.
            ok = AppendReadResult() && AppendSampledImageAndCoordinates();
            op_ = OpImageSampleImplicitLod;
            break;
        case BuiltinFn::kTextureSampleBias:
            ok = AppendReadResult() && AppendSampledImageAndCoordinates();
            if (ok) {
                AppendImageOperand(ImageOperandsBias, GenerateArgument(ParameterUsage::kBias));
            }
            op_ = OpImageSampleImplicitLod;
            break;
        case BuiltinFn::kTextureSampleCompare:
            // The Dref instructions return a scalar already, so the call's own type and id fit
            // even though the texture is a depth texture.
            AppendResult();
            ok = AppendSampledImageAndCoordinates() && PushArgument(ParameterUsage::kDepthRef);
            op_ = OpImageSampleDrefImplicitLod;
            break;
        case BuiltinFn::kTextureSampleCompareLevel:
            AppendResult();
            ok = AppendSampledImageAndCoordinates() && PushArgument(ParameterUsage::kDepthRef);
            if (ok) {
                // An ExplicitLod opcode is invalid without a Lod or Grad operand, so the level
                // this builtin implies, 0.0, is spelled out.
                AppendImageOperand(
                    ImageOperandsLod,
                    Operand{builder_.GenerateScalarConstant(ScalarConstant::F32(0.0f))});
            }
            op_ = OpImageSampleDrefExplicitLod;
            break;
        case BuiltinFn::kTextureSampleGrad:
            ok = AppendReadResult() && AppendSampledImageAndCoordinates();
            if (ok) {
                // ddx must be added before ddy: SPIR-V takes them in that order, and the sort in
                // Emit keeps it.
                AppendImageOperand(ImageOperandsGrad, GenerateArgument(ParameterUsage::kDdx));
                AppendImageOperand(ImageOperandsGrad, GenerateArgument(ParameterUsage::kDdy));
            }
            op_ = OpImageSampleExplicitLod;
            break;
        case BuiltinFn::kTextureSampleLevel:
            return AppendSampleLevel();
        case BuiltinFn::kTextureGather:
            return AppendGather();
        case BuiltinFn::kTextureGatherCompare:
            // The gather returns four values, one per texel, so no temporary is needed. The depth
            // reference stands where OpImageGather has its component.
            AppendResult();
            ok = AppendSampledImageAndCoordinates() && PushArgument(ParameterUsage::kDepthRef);
            op_ = OpImageDrefGather;
            break;
        default:
            KEST_UNREACHABLE;
            return false;
    }
    return ok;
}

// The size query of an arrayed texture also returns the layer count. For a 64 by 32 texture with 6
// layers it gives (64, 32, 6), and components 0 and 1 are kept as the dimensions.
bool Builder::TextureBuiltin::AppendDimensions() {
    if (texture_type_->Dim() == core::type::TextureDimension::kNone) {
        KEST_ICE << "texture dimension is kNone";
        return false;
    }
    const bool arrayed = core::type::IsArrayedDimension(texture_type_->Dim());
    bool ok = arrayed ? AppendQueryResult(3, {0u, 1u}) : AppendQueryResult(0, {});
    ok = ok && PushArgument(ParameterUsage::kTexture);
    if (ok) {
        // SPIR-V allows OpImageQuerySizeLod just for images that can have mip levels. Multisampled
        // and storage images take OpImageQuerySize, which has no level operand.
        if (texture_type_
                ->IsAnyOf<core::type::MultisampledTexture, core::type::DepthMultisampledTexture,
                          core::type::StorageTexture>()) {
            op_ = OpImageQuerySize;
        } else {
            op_ = OpImageQuerySizeLod;
            if (ArgumentFor(ParameterUsage::kLevel) != nullptr) {
                ok = PushArgument(ParameterUsage::kLevel);
            } else {
                // The level operand is mandatory for this opcode, so a call that names no level
                // asks for level 0.
                operands_.emplace_back(I32Zero());
            }
        }
    }
    return ok;
}

// Uses the same query as AppendDimensions but keeps component 2: from (64, 32, 6) the result is 6.
// The layer count is the same at each level, so level 0 serves.
bool Builder::TextureBuiltin::AppendNumLayers() {
    if (!core::type::IsArrayedDimension(texture_type_->Dim())) {
        KEST_ICE << "texture is not arrayed";
        return false;
    }
    const bool ok = AppendQueryResult(3, {2u}) && PushArgument(ParameterUsage::kTexture);
    if (ok) {
        if (IsExactly<core::type::MultisampledTexture>(texture_type_) ||
            texture_type_->Is<core::type::StorageTexture>()) {
            op_ = OpImageQuerySize;
        } else {
            op_ = OpImageQuerySizeLod;
            operands_.emplace_back(I32Zero());
        }
    }
    return ok;
}

// Level and sample index are optional parameters that depend on the texture's kind; each becomes
// an image operand when the call has it.
bool Builder::TextureBuiltin::AppendLoad() {
    const bool ok =
        AppendReadResult() && PushArgument(ParameterUsage::kTexture) && AppendCoordinates();
    if (ok && ArgumentFor(ParameterUsage::kLevel) != nullptr) {
        AppendImageOperand(ImageOperandsLod, GenerateArgument(ParameterUsage::kLevel));
    }
    if (ok && ArgumentFor(ParameterUsage::kSampleIndex) != nullptr) {
        AppendImageOperand(ImageOperandsSample, GenerateArgument(ParameterUsage::kSampleIndex));
    }
    // Matches the Sampled operand that GenerateTextureType declares: storage images (2) are read
    // with OpImageRead, the others (1) with OpImageFetch.
    op_ = IsExactly<core::type::StorageTexture>(texture_type_) ? OpImageRead : OpImageFetch;
    return ok;
}

// Depth overloads take an integer level, which needs a conversion instruction ahead of the sample;
// an f32 level is passed on as it is.
bool Builder::TextureBuiltin::AppendSampleLevel() {
    if (!AppendReadResult() || !AppendSampledImageAndCoordinates()) {
        return false;
    }
    Operand level{0u};
    const sem::ValueExpression* level_arg = ArgumentFor(ParameterUsage::kLevel);
    if (level_arg != nullptr &&
        level_arg->Type()->UnwrapRef()->IsAnyOf<core::type::I32, core::type::U32>()) {
        // Explicit-level sampling takes a float level.
        const uint32_t f32_id = builder_.GenerateType(types_.GetF32());
        if (f32_id == 0) {
            return false;
        }
        const uint32_t level_id = builder_.NextId();
        const Operand integer_level = GenerateArgument(ParameterUsage::kLevel);
        if (argument_failed_ ||
            !builder_.push_function_instruction(OpConvertSToF, {f32_id, level_id, integer_level})) {
            return false;
        }
        level = Operand{level_id};
    } else {
        // A failure here is not tested on the spot; argument_failed_ carries it to Emit.
        level = GenerateArgument(ParameterUsage::kLevel);
    }
    AppendImageOperand(ImageOperandsLod, level);
    op_ = OpImageSampleExplicitLod;
    return true;
}

// AppendResult fits depth textures too, since a gather gives four components in WGSL as well as in
// SPIR-V.
bool Builder::TextureBuiltin::AppendGather() {
    AppendResult();
    bool ok = AppendSampledImageAndCoordinates();
    if (ok) {
        // The overloads for depth textures have no component parameter, but OpImageGather always
        // needs one, so zero is supplied.
        if (signature_.IndexOf(ParameterUsage::kComponent) >= 0) {
            ok = PushArgument(ParameterUsage::kComponent);
        } else {
            operands_.emplace_back(I32Zero());
        }
    }
    op_ = OpImageGather;
    return ok;
}

const sem::ValueExpression* Builder::TextureBuiltin::ArgumentFor(ParameterUsage usage) const {
    const int32_t index = signature_.IndexOf(usage);
    // An optional parameter may be in the signature while the call stops short of it; that counts
    // as absent, not as an error.
    if (index < 0 || static_cast<size_t>(index) >= call_->Arguments().Length()) {
        return nullptr;
    }
    return call_->Arguments()[static_cast<size_t>(index)];
}

Operand Builder::TextureBuiltin::GenerateArgument(ParameterUsage usage) {
    const sem::ValueExpression* arg = ArgumentFor(usage);
    if (arg == nullptr) {
        KEST_ICE << "missing argument " << static_cast<uint32_t>(usage);
        argument_failed_ = true;
        return Operand{0u};
    }
    const uint32_t id = builder_.GenerateExpression(arg);
    if (id == 0) {
        argument_failed_ = true;
    }
    return Operand{id};
}

void Builder::TextureBuiltin::AppendResult() {
    operands_.emplace_back(result_type_);
    operands_.emplace_back(result_id_);
}

// For a depth texture the instruction writes a vec4<f32> under a temporary id, and the follow-up
// extracts component 0 into result_id_. Other textures write the result directly.
bool Builder::TextureBuiltin::AppendReadResult() {
    if (!texture_type_->IsAnyOf<core::type::DepthTexture, core::type::DepthMultisampledTexture>()) {
        AppendResult();
        return true;
    }
    auto* vec4_f32 = types_.GetVec4(types_.GetF32());
    const uint32_t temporary = builder_.NextId();
    // Captures copies and the Builder's address, so the step does not depend on the state of this
    // object when it runs.
    after_emission_ = [builder = &builder_, result_type = result_type_, result_id = result_id_,
                       temporary] {
        return builder->push_function_instruction(OpCompositeExtract,
                                                  {result_type, result_id, temporary, 0u});
    };
    const uint32_t vec4_id = builder_.GenerateType(vec4_f32);
    if (vec4_id == 0) {
        return false;
    }
    operands_.emplace_back(vec4_id);
    operands_.emplace_back(temporary);
    return true;
}

// The wide vector goes to a temporary first; afterwards one component is extracted or several are
// shuffled out. With an empty list the width is not used.
bool Builder::TextureBuiltin::AppendQueryResult(uint32_t width, Vector<uint32_t, 4> components) {
    if (components.IsEmpty()) {
        AppendResult();
        return true;
    }
    // The call's type may be a vector, as vec2<u32> for dimensions, or a scalar, as u32 for the
    // layer count. Its element type is what the temporary vector is made of.
    const Type* element_type = call_->Type();
    if (auto* vector = element_type->As<core::type::Vector>()) {
        element_type = vector->ElementType();
    }
    const uint32_t temporary = builder_.NextId();
    auto* temporary_type = types_.GetVec(element_type, width);
    after_emission_ = [builder = &builder_, result_type = result_type_, result_id = result_id_,
                       temporary, components] {
        // A vector of one component does not exist in SPIR-V, so a single component is extracted
        // rather than shuffled.
        if (components.Length() == 1) {
            return builder->push_function_instruction(
                OpCompositeExtract, {result_type, result_id, temporary, components[0]});
        }
        // OpVectorShuffle takes two vectors and numbers their components in one run. Naming the
        // temporary twice satisfies it, and indices below the width pick from the first.
        OperandList shuffle{result_type, result_id, temporary, temporary};
        for (uint32_t component : components) {
            shuffle.emplace_back(component);
        }
        return builder->push_function_instruction(OpVectorShuffle, std::move(shuffle));
    };
    const uint32_t temporary_type_id = builder_.GenerateType(temporary_type);
    if (temporary_type_id == 0) {
        return false;
    }
    operands_.emplace_back(temporary_type_id);
    operands_.emplace_back(temporary);
    return true;
}

bool Builder::TextureBuiltin::AppendCoordinates() {
    const sem::ValueExpression* array_index = ArgumentFor(ParameterUsage::kArrayIndex);
    if (array_index == nullptr) {
        operands_.emplace_back(GenerateArgument(ParameterUsage::kCoords));
        return !argument_failed_;
    }
    // SPIR-V takes the array index as the last component of the coordinates.
    const sem::ValueExpression* coords = ArgumentFor(ParameterUsage::kCoords);
    if (coords == nullptr) {
        KEST_ICE << "missing argument " << static_cast<uint32_t>(ParameterUsage::kCoords);
        return false;
    }
    // Packs both into one new vector expression, because the image instruction has a single
    // coordinate operand: a vec2 and an index become a vec3.
    const sem::Call* packed =
        wgsl::AppendVector(&builder_.builder_, coords->Declaration(), array_index->Declaration());
    const uint32_t id = packed ? builder_.GenerateExpression(packed) : 0;
    if (id == 0) {
        return false;
    }
    operands_.emplace_back(id);
    return true;
}

// The sampler is generated before the texture, and the expected listings in the tests depend on
// that order of ids.
bool Builder::TextureBuiltin::AppendSampledImageAndCoordinates() {
    const Operand sampler = GenerateArgument(ParameterUsage::kSampler);
    const Operand texture = GenerateArgument(ParameterUsage::kTexture);
    if (argument_failed_) {
        return false;
    }
    const uint32_t sampled_image = builder_.GenerateSampledImage(texture_type_, texture, sampler);
    if (sampled_image == 0) {
        return false;
    }
    operands_.emplace_back(sampled_image);
    return AppendCoordinates();
}

void Builder::TextureBuiltin::AppendImageOperand(uint32_t mask, Operand operand) {
    image_operands_.Push(ImageOperand{mask, std::move(operand)});
}

// Appends even a zero id; the false it returns keeps the list from being emitted.
bool Builder::TextureBuiltin::PushArgument(ParameterUsage usage) {
    operands_.emplace_back(GenerateArgument(usage));
    return !argument_failed_;
}

Operand Builder::TextureBuiltin::I32Zero() {
    return Operand{builder_.GenerateScalarConstant(ScalarConstant::I32(0))};
}

// Joins texture and sampler for one sample. The type is cached but the value is not, as SPIR-V
// wants an OpSampledImage result used in the block that makes it.
uint32_t Builder::GenerateSampledImage(const Type* texture_type,
                                       Operand texture_operand,
                                       Operand sampler_operand) {
    // GenerateType declares a depth texture as an f32 sampled texture. Using that same key here
    // lets both share one OpTypeSampledImage instead of declaring it twice, which SPIR-V forbids.
    if (auto* depth = As<core::type::DepthTexture>(texture_type)) {
        texture_type = builder_.Types().Get<core::type::SampledTexture>(depth->Dim(),
                                                                        builder_.Types().GetF32());
    }
    const uint32_t sampled_image_type_id =
        sampled_image_type_to_id_.GetOrCreate(texture_type, [&]() -> uint32_t {
            const uint32_t id = NextId();
            // The image type is generated before the push, so its declaration precedes the type
            // that refers to it.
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
