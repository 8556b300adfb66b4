// ASTPrinter: the texture builtins, as GetDimensions queries and the texture object's methods.

#include <cstdint>
#include <string>

#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/helpers/append_vector.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

using ast::transform::IsExactly;
using wgsl::BuiltinFn;

// --- Texture builtins ----------------------------------------------------------------------------

/// One call of a texture builtin as it is printed: a query, which fills a temporary through the
/// texture object's GetDimensions ahead of the statement and takes part of it; or a sample,
/// gather, load or store, which is a method or the index operator of the texture object, with
/// the array index and the mip level packed into the coordinates where HLSL wants them.
class ASTPrinter::TextureCall {
  public:
    TextureCall(ASTPrinter& printer,
                StringStream& out,
                const sem::Call* call,
                const sem::BuiltinFn* builtin)
        : printer_(printer),
          out_(out),
          expr_(call->Declaration()),
          builtin_(builtin),
          signature_(builtin->Signature()),
          fn_(builtin->Fn()) {}

    /// Prints the call; false on failure.
    bool Emit();

  private:
    using Usage = core::ParameterUsage;
    using Dim = core::type::TextureDimension;

    /// The temporary of a query: its number of components, and the swizzle by which the call
    /// takes its result out of it (none for all of it).
    struct QueryShape {
        uint32_t components = 0;
        const char* swizzle = "";
    };

    /// The argument for `usage`, or null when the call has none.
    const ast::Expression* Argument(Usage usage) const;
    bool IsMultisampled() const;

    // The queries: textureDimensions, textureNumLayers, textureNumLevels, textureNumSamples.
    static bool IsQuery(BuiltinFn fn);
    bool EmitQuery();
    /// The temporary of the query for the texture's dimension; false after an internal compiler
    /// error for a dimension the query does not take.
    bool ChooseQueryShape(QueryShape& shape) const;
    bool DimensionsShape(QueryShape& shape) const;
    bool NumLayersShape(QueryShape& shape) const;
    bool NumLevelsShape(QueryShape& shape) const;
    bool NumSamplesShape(QueryShape& shape) const;
    /// The GetDimensions statement that fills `temporary`, of `components` components.
    bool EmitGetDimensions(const std::string& temporary, uint32_t components);

    // The samples, gathers, loads and stores.
    bool EmitTextureMethod();
    /// The method (or the index operator) that the builtin becomes, up to its first argument;
    /// it sets the HLSL return width and whether the level is packed into the coordinates.
    bool EmitMethodName();
    /// The component name of textureGather's method: Red, Green, Blue or Alpha.
    void EmitGatherComponent();
    /// Whether textureLoad takes its level as the last component of the coordinates.
    bool PacksLoadLevel() const;
    /// The coordinates, with the array index and the packed level appended.
    bool EmitCoordinates(const ast::Expression* coords);
    /// `vector` with the level appended: the level argument, or a zero without one.
    const ast::Expression* AppendLevel(const ast::Expression* vector);
    /// The arguments after the coordinates, in the order HLSL's methods take them.
    bool EmitTrailingArguments();
    /// The swizzle that narrows the HLSL method's result to the WGSL result's width.
    bool EmitNarrowingSwizzle();

    ASTPrinter& printer_;
    StringStream& out_;
    const ast::CallExpression* expr_;
    const sem::BuiltinFn* builtin_;
    const sem::CallTargetSignature& signature_;
    const BuiltinFn fn_;
    const ast::Expression* texture_ = nullptr;
    const core::type::Texture* texture_type_ = nullptr;
    /// The number of components of the HLSL method's result.
    uint32_t hlsl_width_ = 4;
    /// Whether the level goes into the coordinates rather than after them.
    bool pack_level_ = false;
};

bool ASTPrinter::EmitTextureCall(StringStream& out,
                                 const sem::Call* call,
                                 const sem::BuiltinFn* builtin) {
    TextureCall texture_call(*this, out, call, builtin);
    return texture_call.Emit();
}

bool ASTPrinter::TextureCall::Emit() {
    texture_ = Argument(Usage::kTexture);
    if (texture_ == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }
    auto* texture_value = printer_.Sem().Get<sem::ValueExpression>(texture_);
    texture_type_ = texture_value != nullptr
                        ? texture_value->Type()->UnwrapRef()->As<core::type::Texture>()
                        : nullptr;
    if (texture_type_ == nullptr) {
        KEST_ICE << "missing texture argument";
        return false;
    }
    return IsQuery(fn_) ? EmitQuery() : EmitTextureMethod();
}

const ast::Expression* ASTPrinter::TextureCall::Argument(Usage usage) const {
    const int32_t index = signature_.IndexOf(usage);
    if (index < 0 || static_cast<size_t>(index) >= expr_->args.Length()) {
        return nullptr;
    }
    return expr_->args[static_cast<size_t>(index)];
}

bool ASTPrinter::TextureCall::IsMultisampled() const {
    return texture_type_
        ->IsAnyOf<core::type::MultisampledTexture, core::type::DepthMultisampledTexture>();
}

// --- Queries -------------------------------------------------------------------------------------

bool ASTPrinter::TextureCall::IsQuery(BuiltinFn fn) {
    return fn == BuiltinFn::kTextureDimensions || fn == BuiltinFn::kTextureNumLayers ||
           fn == BuiltinFn::kTextureNumLevels || fn == BuiltinFn::kTextureNumSamples;
}

bool ASTPrinter::TextureCall::EmitQuery() {
    QueryShape shape;
    if (!ChooseQueryShape(shape)) {
        return false;
    }
    uint32_t components = shape.components;
    std::string swizzle = shape.swizzle;
    if (Argument(Usage::kLevel) != nullptr) {
        // GetDimensions gives the number of levels after the sizes: the call still takes the
        // sizes alone.
        if (swizzle.empty()) {
            static const char* kSwizzles[] = {"", ".x", ".xy", ".xyz"};
            swizzle = kSwizzles[components];
        }
        components++;
        if (components > 4) {
            KEST_ICE << "Texture query builtin temporary vector has " << components
                     << " dimensions";
            return false;
        }
    }
    const std::string temporary = printer_.UniqueIdentifier("kest_tmp");
    if (components == 1) {
        printer_.Line() << "uint " << temporary << ";";
    } else {
        printer_.Line() << "uint" << components << " " << temporary << ";";
    }
    if (!EmitGetDimensions(temporary, components)) {
        return false;
    }
    out_ << temporary << swizzle;
    return true;
}

bool ASTPrinter::TextureCall::ChooseQueryShape(QueryShape& shape) const {
    switch (fn_) {
        case BuiltinFn::kTextureDimensions:
            return DimensionsShape(shape);
        case BuiltinFn::kTextureNumLayers:
            return NumLayersShape(shape);
        case BuiltinFn::kTextureNumLevels:
            return NumLevelsShape(shape);
        case BuiltinFn::kTextureNumSamples:
            return NumSamplesShape(shape);
        default:
            KEST_ICE << "unexpected builtin";
            return false;
    }
}

bool ASTPrinter::TextureCall::DimensionsShape(QueryShape& shape) const {
    const bool ms = IsMultisampled();
    switch (texture_type_->Dim()) {
        case Dim::k1d:
            shape = {1, ""};
            return true;
        case Dim::k2d:
            shape = {ms ? 3u : 2u, ms ? ".xy" : ""};
            return true;
        case Dim::k2dArray:
            shape = {ms ? 4u : 3u, ".xy"};
            return true;
        case Dim::k3d:
            shape = {3, ""};
            return true;
        case Dim::kCube:
            shape = {2, ""};
            return true;
        case Dim::kCubeArray:
            shape = {3, ".xy"};
            return true;
        default:
            KEST_ICE << "texture dimension is kNone";
            return false;
    }
}

bool ASTPrinter::TextureCall::NumLayersShape(QueryShape& shape) const {
    switch (texture_type_->Dim()) {
        case Dim::k2dArray:
            shape = {IsMultisampled() ? 4u : 3u, ".z"};
            return true;
        case Dim::kCubeArray:
            shape = {3, ".z"};
            return true;
        default:
            KEST_ICE << "texture dimension is not arrayed";
            return false;
    }
}

bool ASTPrinter::TextureCall::NumLevelsShape(QueryShape& shape) const {
    switch (texture_type_->Dim()) {
        case Dim::k1d:
            shape = {2, ".y"};
            return true;
        case Dim::k2d:
        case Dim::kCube:
            shape = {3, ".z"};
            return true;
        case Dim::k2dArray:
        case Dim::k3d:
        case Dim::kCubeArray:
            shape = {4, ".w"};
            return true;
        default:
            KEST_ICE << "texture dimension does not support mips";
            return false;
    }
}

bool ASTPrinter::TextureCall::NumSamplesShape(QueryShape& shape) const {
    switch (texture_type_->Dim()) {
        case Dim::k2d:
            shape = {3, ".z"};
            return true;
        case Dim::k2dArray:
            shape = {4, ".w"};
            return true;
        default:
            KEST_ICE << "texture dimension does not support multisampling";
            return false;
    }
}

bool ASTPrinter::TextureCall::EmitGetDimensions(const std::string& temporary, uint32_t components) {
    auto line = printer_.Line();
    if (!printer_.EmitExpression(line, texture_)) {
        return false;
    }
    line << ".GetDimensions(";
    if (const ast::Expression* level = Argument(Usage::kLevel)) {
        if (!printer_.EmitExpression(line, level)) {
            return false;
        }
        line << ", ";
    } else if (fn_ == BuiltinFn::kTextureNumLevels) {
        line << "0, ";
    }
    if (components == 1) {
        line << temporary;
    } else {
        for (uint32_t i = 0; i < components; ++i) {
            if (i > 0) {
                line << ", ";
            }
            line << temporary << "."
                 << "xyzw"[i];
        }
    }
    line << ");";
    return true;
}

// --- Samples, gathers, loads and stores ----------------------------------------------------------

bool ASTPrinter::TextureCall::EmitTextureMethod() {
    if (!printer_.EmitExpression(out_, texture_) || !EmitMethodName()) {
        return false;
    }
    if (const ast::Expression* sampler = Argument(Usage::kSampler)) {
        if (!printer_.EmitExpression(out_, sampler)) {
            return false;
        }
        out_ << ", ";
    }
    const ast::Expression* coords = Argument(Usage::kCoords);
    if (coords == nullptr) {
        KEST_ICE << "missing coords argument";
        return false;
    }
    if (!EmitCoordinates(coords) || !EmitTrailingArguments()) {
        return false;
    }
    if (fn_ == BuiltinFn::kTextureStore) {
        out_ << "] = ";
        return printer_.EmitExpression(out_, Argument(Usage::kValue));
    }
    out_ << ")";
    return EmitNarrowingSwizzle();
}

bool ASTPrinter::TextureCall::EmitMethodName() {
    switch (fn_) {
        case BuiltinFn::kTextureSample:
            out_ << ".Sample(";
            return true;
        case BuiltinFn::kTextureSampleBias:
            out_ << ".SampleBias(";
            return true;
        case BuiltinFn::kTextureSampleLevel:
            out_ << ".SampleLevel(";
            return true;
        case BuiltinFn::kTextureSampleGrad:
            out_ << ".SampleGrad(";
            return true;
        case BuiltinFn::kTextureSampleCompare:
            out_ << ".SampleCmp(";
            hlsl_width_ = 1;
            return true;
        case BuiltinFn::kTextureSampleCompareLevel:
            out_ << ".SampleCmpLevelZero(";
            hlsl_width_ = 1;
            return true;
        case BuiltinFn::kTextureGather:
            out_ << ".Gather";
            EmitGatherComponent();
            out_ << "(";
            return true;
        case BuiltinFn::kTextureGatherCompare:
            out_ << ".GatherCmp(";
            return true;
        case BuiltinFn::kTextureStore:
            out_ << "[";
            return true;
        case BuiltinFn::kTextureLoad:
            out_ << ".Load(";
            pack_level_ = PacksLoadLevel();
            return true;
        default:
            printer_.AddError(std::string("Internal compiler error: Unhandled texture builtin '") +
                              builtin_->str() + "'");
            return false;
    }
}

void ASTPrinter::TextureCall::EmitGatherComponent() {
    // Only the overloads of colour textures take a component, as their first parameter.
    if (signature_.parameters.Length() == 0 ||
        signature_.parameters[0]->Usage() != Usage::kComponent) {
        return;
    }
    auto* component = printer_.Sem().Get<sem::ValueExpression>(expr_->args[0]);
    if (component == nullptr || component->ConstantValue() == nullptr) {
        return;
    }
    switch (component->ConstantValue()->ValueAs<int64_t>()) {
        case 0:
            out_ << "Red";
            break;
        case 1:
            out_ << "Green";
            break;
        case 2:
            out_ << "Blue";
            break;
        case 3:
            out_ << "Alpha";
            break;
        default:
            break;
    }
}

bool ASTPrinter::TextureCall::PacksLoadLevel() const {
    // A multisampled Load takes the sample index instead, and the Load of an RWTexture takes
    // the coordinates alone: neither has a level to pack.
    auto* storage = texture_type_->As<core::type::StorageTexture>();
    return !IsExactly<core::type::MultisampledTexture>(texture_type_) &&
           !(storage != nullptr && storage->Access() != core::Access::kRead);
}

bool ASTPrinter::TextureCall::EmitCoordinates(const ast::Expression* coords) {
    if (const ast::Expression* array_index = Argument(Usage::kArrayIndex)) {
        const ast::Expression* packed =
            wgsl::AppendVector(&printer_.Builder(), coords, array_index)->Declaration();
        if (pack_level_) {
            packed = AppendLevel(packed);
        }
        return printer_.EmitExpression(out_, packed);
    }
    if (pack_level_) {
        return printer_.EmitExpression(out_, AppendLevel(coords));
    }
    if (fn_ == BuiltinFn::kTextureStore) {
        return printer_.EmitExpression(out_, coords);
    }
    return printer_.EmitTextureOrBufferCallArgument(out_, coords);
}

const ast::Expression* ASTPrinter::TextureCall::AppendLevel(const ast::Expression* vector) {
    ProgramBuilder& b = printer_.Builder();
    if (const ast::Expression* level = Argument(Usage::kLevel)) {
        return wgsl::AppendVector(&b, vector, level)->Declaration();
    }
    const ast::Expression* zero =
        b.Literal(b.CurrentSource(), int32_t{0}, ast::IntLiteralExpression::Suffix::kI);
    auto* value = b.create<sem::ValueExpression>(zero, b.Types().GetI32(),
                                                 core::EvaluationStage::kRuntime, nullptr,
                                                 /* constant */ nullptr,
                                                 /* has_side_effects */ false);
    b.Sem().Add(zero, value);
    return wgsl::AppendVector(&b, vector, zero)->Declaration();
}

bool ASTPrinter::TextureCall::EmitTrailingArguments() {
    for (Usage usage : {Usage::kDepthRef, Usage::kBias, Usage::kLevel, Usage::kDdx, Usage::kDdy,
                        Usage::kSampleIndex, Usage::kOffset}) {
        if (usage == Usage::kLevel && pack_level_) {
            continue;
        }
        if (const ast::Expression* argument = Argument(usage)) {
            out_ << ", ";
            if (!printer_.EmitTextureOrBufferCallArgument(out_, argument)) {
                return false;
            }
        }
    }
    return true;
}

bool ASTPrinter::TextureCall::EmitNarrowingSwizzle() {
    uint32_t wgsl_width = 1;
    if (auto* vec = builtin_->ReturnType()->As<core::type::Vector>()) {
        wgsl_width = vec->Width();
    }
    if (wgsl_width < hlsl_width_) {
        out_ << "." << std::string("xyz").substr(0, wgsl_width);
    } else if (wgsl_width > hlsl_width_) {
        KEST_ICE << "WGSL return width (" << wgsl_width << ") is wider than HLSL return width ("
                 << hlsl_width_ << ") for " << builtin_->str();
        return false;
    }
    return true;
}

// --- Texture and buffer call arguments -----------------------------------------------------------

bool ASTPrinter::EmitTextureOrBufferCallArgument(StringStream& out, const ast::Expression* expr) {
    auto* sem = Sem().Get<sem::ValueExpression>(expr);
    if (sem != nullptr && sem->ConstantValue() != nullptr &&
        sem->ConstantValue()->Is<core::constant::Splat>()) {
        auto* vec = sem->ConstantValue()->Type()->As<core::type::Vector>();
        if (vec != nullptr && vec->ElementType()->Is<core::type::I32>()) {
            if (!EmitType(out, vec, core::AddressSpace::kUndefined, core::Access::kUndefined, "")) {
                return false;
            }
            ScopedParen paren(out);
            return EmitExpression(out, expr);
        }
    }
    return EmitExpression(out, expr);
}

}  // namespace kest::hlsl::writer
