// FunctionEmitter's image instructions: sampling, loads, stores, gathers and queries.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/utils/ice/ice.h"
#include "source/opt/constants.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Images --------------------------------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitImageInstruction(const Instruction& inst,
                                                          StatementList& out) {
    // The optional carries three outcomes: no value means the opcode is not one this method
    // handles, true that the instruction was emitted, and false that emission failed. The opcodes
    // that yield a value share one path and differ from OpImageWrite, which binds no result.
    switch (inst.opcode()) {
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageSampleProjImplicitLod:
        case spv::Op::OpImageSampleProjExplicitLod:
        case spv::Op::OpImageSampleProjDrefImplicitLod:
        case spv::Op::OpImageSampleProjDrefExplicitLod:
        case spv::Op::OpImageFetch:
        case spv::Op::OpImageRead:
        case spv::Op::OpImageGather:
        case spv::Op::OpImageDrefGather:
        case spv::Op::OpImageQuerySize:
        case spv::Op::OpImageQuerySizeLod:
        case spv::Op::OpImageQueryLod:
        case spv::Op::OpImageQueryLevels:
        case spv::Op::OpImageQuerySamples: {
            TypedExpression value = MakeImageAccess(inst, out);
            if (!value) {
                return false;
            }
            // The access is an expression here, so it still has to be bound to the result id, or
            // assigned if that id was hoisted.
            return EmitConstDefOrWriteToHoisted(inst, value, out);
        }
        case spv::Op::OpImageWrite: {
            TypedExpression value = MakeImageAccess(inst, out);
            // A write has no result to bind, and MakeImageAccess has already pushed its statement
            // to `out`, so the value is merely tested for success.
            return static_cast<bool>(value) || Succeeded();
        }
        default:
            return std::nullopt;
    }
}

/// What the pieces of one image instruction's emission share.
struct FunctionEmitter::ImageAccess {
    // Held by reference, so an access must not outlive the instruction it was built from.
    const Instruction& inst;
    /// The opcode, a projective lookup's taken as the plain one's.
    spv::Op op;
    // Kept beside `op`, which no longer tells a projective lookup from a plain one; the
    // coordinates and the depth reference both need to know.
    bool projective;
    const Texture* texture;
    TypedExpression image;
    /// Null for a write.
    const Type* result;
    // True for samples and gathers, false for fetches, reads and writes. It decides whether a
    // sampler argument is passed, whether coordinates are made signed, whether a level suffix is
    // possible and whether ConstOffset is allowed.
    bool uses_sampler;
    // Set for multisampled depth textures as well as plain ones.
    bool is_depth;
    // True when the coordinate operand carries an array layer right after the image's own
    // components.
    bool arrayed;
    /// The components of the image's own coordinates.
    uint32_t own_components = 2;
    // The builtin's arguments in call order. The helpers only append, so the order in which they
    // run is the order of the WGSL parameters. A depth compare on a 2D array with an offset ends
    // up as image, sampler, coords.xy, layer, depth reference, offset.
    kest::Vector<const ast::Expression*, 8> args;
    /// The builtin's name, to which the image operands add their suffixes.
    std::string name;
    /// The in-operand after the ones the builtin has taken.
    uint32_t next = 2;
};

// Resolves the texture, fills an ImageAccess, and hands queries to MakeImageQuery. For the rest,
// AddImageCoordinates, ChooseImageBuiltin and AddImageOperands run in that order: the second needs
// the `own_components` set by the first, and the third appends suffixes to the name and reads on
// from the `next` left by the second. The finished call is then adapted to the SPIR-V result type.
TypedExpression FunctionEmitter::MakeImageAccess(const Instruction& inst, StatementList& out) {
    // A projective lookup is the plain one with the coordinates divided by their last
    // component.
    spv::Op op = inst.opcode();
    // Assumed true and cleared by the default case, so each projective case needs to replace
    // nothing but the opcode.
    bool projective = true;
    switch (op) {
        case spv::Op::OpImageSampleProjImplicitLod:
            op = spv::Op::OpImageSampleImplicitLod;
            break;
        case spv::Op::OpImageSampleProjExplicitLod:
            op = spv::Op::OpImageSampleExplicitLod;
            break;
        case spv::Op::OpImageSampleProjDrefImplicitLod:
            op = spv::Op::OpImageSampleDrefImplicitLod;
            break;
        case spv::Op::OpImageSampleProjDrefExplicitLod:
            op = spv::Op::OpImageSampleDrefExplicitLod;
            break;
        default:
            projective = false;
            break;
    }
    // Operand 0 is read right below, so an instruction without operands has to be turned away
    // first.
    if (inst.NumInOperands() == 0) {
        return Fail() << "not an image access instruction: " << Print(inst), TypedExpression{};
    }
    const uint32_t handle_id = inst.GetSingleWordInOperand(0);
    // The flag asks for the image behind the handle. AddImageCoordinates passes the same id with
    // false to get the sampler, as one SPIR-V operand may stand for both.
    const Instruction* image_decl = parser_.MemoryObjectDeclarationOf(handle_id, true);
    if (image_decl == nullptr) {
        return Fail() << "internal error: couldn't find image for " << Print(inst),
               TypedExpression{};
    }
    const Type* texture_type = parser_.HandleTypeOf(*image_decl);
    if (texture_type == nullptr) {
        return {};
    }
    const auto* texture = texture_type->As<Texture>();
    if (texture == nullptr) {
        return Fail() << "invalid texture type for " << Print(*image_decl), TypedExpression{};
    }
    TypedExpression image = MakeExpression(image_decl->result_id());
    if (!image) {
        return {};
    }
    // OpImageWrite has no result type to look up, so null is the expected value there and a
    // failure for the other opcodes.
    const Type* result = op == spv::Op::OpImageWrite ? nullptr : ResultType(inst);
    const bool uses_sampler = op == spv::Op::OpImageSampleImplicitLod ||
                              op == spv::Op::OpImageSampleExplicitLod ||
                              op == spv::Op::OpImageSampleDrefImplicitLod ||
                              op == spv::Op::OpImageSampleDrefExplicitLod ||
                              op == spv::Op::OpImageGather || op == spv::Op::OpImageDrefGather;
    const bool is_depth = texture->Is<DepthTexture>() || texture->Is<DepthMultisampledTexture>();
    using D = core::type::TextureDimension;
    const bool arrayed = texture->dims == D::k2dArray || texture->dims == D::kCubeArray;
    // The initializers are positional and must follow the field order of ImageAccess. The fields
    // after `arrayed` keep their defaults; `next` starts at 2, past the image and the coordinates.
    ImageAccess access{inst,   op,           projective, texture, image,
                       result, uses_sampler, is_depth,   arrayed};
    if (op == spv::Op::OpImageQueryLod) {
        // WGSL has no builtin that computes the level of detail a sample would use.
        return Fail() << "WGSL does not support querying the level of detail of an image: "
                      << Print(inst),
               TypedExpression{};
    }
    // Queries branch off before the coordinate step because their operand 1, where there is one,
    // is a level and not a coordinate.
    if (op == spv::Op::OpImageQuerySize || op == spv::Op::OpImageQuerySizeLod ||
        op == spv::Op::OpImageQueryLevels || op == spv::Op::OpImageQuerySamples) {
        return MakeImageQuery(access);
    }
    // Sampling, loads, stores and gathers.
    if (!AddImageCoordinates(access, handle_id) || !ChooseImageBuiltin(access) ||
        !AddImageOperands(access)) {
        return {};
    }
    // The helpers push some operand expressions without testing them. A null one is caught here,
    // before it can become an argument of the call.
    for (const ast::Expression* arg : access.args) {
        if (arg == nullptr) {
            return {};
        }
    }
    // Called by identifier rather than by a builtin enumerator, since the name is pieced together:
    // "textureSample" with a Lod operand has become "textureSampleLevel" by now.
    const ast::CallExpression* call =
        b().Call(Source{}, b().Expr(b().Ident(Source{}, access.name)), access.args);
    if (op == spv::Op::OpImageWrite) {
        // The statement owns the one use of this call node. The value returned below refers to the
        // same node, so a caller may test it but must not emit it again.
        out.Push(b().CallStmt(Source{}, call));
        return {types_.Void(), call};
    }
    // Writes have returned above, so a null here means that the result type could not be obtained.
    if (result == nullptr) {
        return {};
    }
    // A scalar result, such as that of a depth compare, is its own component type.
    const auto* result_vector = result->UnwrapAlias()->As<Vector>();
    const Type* result_component = result_vector ? result_vector->type : result;
    TypedExpression value{result, call};
    // A depth texture's sample or load gives one component where SPIR-V has four.
    const bool plain_sample =
        op == spv::Op::OpImageSampleImplicitLod || op == spv::Op::OpImageSampleExplicitLod;
    // A vec4 result becomes vec4(call, 0, 0, 0). Depth compares are left out because their result
    // is already scalar, gathers because they return four values even from a depth texture.
    if (is_depth && (plain_sample || op == spv::Op::OpImageFetch) && result_vector != nullptr) {
        value = {result, b().Call(Source{}, result->Build(b()).expr,
                                  kest::Vector<const ast::Expression*, 4>{
                                      call, parser_.MakeNullValue(result_component),
                                      parser_.MakeNullValue(result_component),
                                      parser_.MakeNullValue(result_component)})};
    }
    // The declared OpTypeImage is consulted, not the converted texture type, because its first
    // operand is the sampled component type that the checks below need.
    const Instruction* image_type = parser_.RawHandleTypeOf(*image_decl);
    if (image_type == nullptr || image_type->opcode() != spv::Op::OpTypeImage) {
        return Fail() << "invalid image type for image memory object declaration "
                      << Print(*image_decl),
               TypedExpression{};
    }
    const Type* sampled_type = parser_.ConvertType(image_type->GetSingleWordInOperand(0));
    if (sampled_type == nullptr) {
        return {};
    }
    // WGSL samples float textures only; it gathers from integer textures too.
    const bool gather = op == spv::Op::OpImageGather || op == spv::Op::OpImageDrefGather;
    if (uses_sampler && !gather && !sampled_type->UnwrapAlias()->Is<F32>()) {
        return Fail() << "sampled image must have float component type", TypedExpression{};
    }
    // The builtin returns the texture's own component type, which may differ in signedness from
    // what SPIR-V declares. The value is labelled with the type the call really has, so that
    // RectifySignedness can see the difference: a load from an i32 texture with a vec4 of u32 as
    // its result is labelled vec4 of i32 and then converted.
    if (const auto* sampled = texture->As<SampledTexture>()) {
        if (result_vector != nullptr) {
            value.type = types_.Vector(sampled->type, 4);
        }
    }
    return parser_.RectifySignedness(value, result);
}

/// An image query: the size, with the layers of an arrayed image, the levels or the samples.
TypedExpression FunctionEmitter::MakeImageQuery(const ImageAccess& access) {
    const Instruction& inst = access.inst;
    const spv::Op op = access.op;
    const Texture* texture = access.texture;
    const TypedExpression& image = access.image;
    const Type* result = access.result;
    const bool arrayed = access.arrayed;
    using D = core::type::TextureDimension;
    TypedExpression value;
    // Both builtins take the texture alone and return a u32, so only the function differs.
    if (op == spv::Op::OpImageQueryLevels || op == spv::Op::OpImageQuerySamples) {
        value = {types_.U32(), b().Call(Source{},
                                        b().Expr(op == spv::Op::OpImageQueryLevels
                                                     ? wgsl::BuiltinFn::kTextureNumLevels
                                                     : wgsl::BuiltinFn::kTextureNumSamples),
                                        image.expr)};
    } else {
        kest::Vector<const ast::Expression*, 2> dim_args{image.expr};
        // OpImageQuerySizeLod names the level in operand 1. OpImageQuerySize has none, and
        // textureDimensions is then called with the image alone.
        if (op == spv::Op::OpImageQuerySizeLod) {
            TypedExpression lod = MakeOperand(inst, 1);
            if (!lod) {
                return {};
            }
            dim_args.Push(lod.expr);
        }
        const ast::Expression* dims =
            b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kTextureDimensions), dim_args);
        uint32_t count = 1;
        // Cubes and cube arrays fall under the default: textureDimensions gives the width and
        // height of a face, not three extents.
        switch (texture->dims) {
            case D::k1d:
                count = 1;
                break;
            case D::k3d:
                count = 3;
                break;
            default:
                count = 2;
                break;
        }
        // WGSL has no one-component vector, so a 1D size is a plain u32.
        const Type* dims_type = count == 1 ? static_cast<const Type*>(types_.U32())
                                           : types_.Vector(types_.U32(), count);
        value = {dims_type, dims};
        // textureDimensions leaves out the layers, whereas SPIR-V returns them as the last
        // component. For a 2D array of 64 by 32 texels with 6 layers, `count` is 2 and the value
        // becomes a three-component vector built from dims and 6, that is (64, 32, 6).
        if (arrayed) {
            const Type* with_layers = types_.Vector(types_.U32(), count + 1);
            value = {
                with_layers,
                b().Call(Source{}, with_layers->Build(b()).expr,
                         kest::Vector<const ast::Expression*, 2>{
                             dims, b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kTextureNumLayers),
                                            image.expr)})};
        }
    }
    // The query's values are taken with the signedness of the result type.
    return parser_.RectifySignedness(value, result);
}

/// The arguments before the builtin's own: the gathered component, the image, the sampler,
/// and the coordinates, divided for a projective lookup and split from an array layer.
bool FunctionEmitter::AddImageCoordinates(ImageAccess& access, uint32_t handle_id) {
    const Instruction& inst = access.inst;
    const spv::Op op = access.op;
    const bool projective = access.projective;
    const Texture* texture = access.texture;
    const TypedExpression& image = access.image;
    const bool uses_sampler = access.uses_sampler;
    const bool is_depth = access.is_depth;
    const bool arrayed = access.arrayed;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    using D = core::type::TextureDimension;
    // Operand 1, the coordinates, is read unconditionally further down.
    if (inst.NumInOperands() < 2) {
        return Fail() << "image access is missing a coordinate parameter: " << Print(inst), false;
    }
    // WGSL gathers a depth texture's only component and takes no component argument for it.
    if (op == spv::Op::OpImageGather && !is_depth) {
        // textureGather takes the component as its first argument, ahead of the texture, so it
        // must be pushed before the image. `next` is left alone here; ChooseImageBuiltin steps
        // over this same operand.
        TypedExpression component = MakeOperand(inst, 2);
        if (!component) {
            return false;
        }
        args.Push(component.expr);
    }
    args.Push(image.expr);
    if (uses_sampler) {
        // Looked up from the same handle id as the image, this time asking for the sampler.
        const Instruction* sampler_decl = parser_.MemoryObjectDeclarationOf(handle_id, false);
        if (sampler_decl == nullptr) {
            return Fail() << "internal error: couldn't find sampler for " << Print(inst), false;
        }
        TypedExpression sampler = MakeExpression(sampler_decl->result_id());
        if (!sampler) {
            return false;
        }
        args.Push(sampler.expr);
    }
    TypedExpression coords = MakeOperand(inst, 1);
    if (!coords) {
        return false;
    }
    // Indexed by a number of components: entry 2 is "xy". The kComponents tables are indexed by
    // position instead, where entry 2 is "z".
    static constexpr const char* kPrefixes[] = {"", "x", "xy", "xyz"};
    uint32_t own_components = 2;
    switch (texture->dims) {
        case D::k1d:
            own_components = 1;
            break;
        case D::k3d:
        case D::kCube:
        case D::kCubeArray:
            own_components = 3;
            break;
        default:
            break;
    }
    // Stored before the first call of ImageDivisor, here and later in ChooseImageBuiltin, which
    // uses it to find the divisor.
    access.own_components = own_components;
    // The image's own coordinates, then the array layer, then the projective divisor.
    const uint32_t required = own_components + (arrayed ? 1 : 0) + (projective ? 1 : 0);
    // The operand may be typed as a reference or an alias; the tests below need the underlying
    // scalar or vector.
    const Type* coords_type = coords.type->UnwrapRef()->UnwrapAlias();
    const auto* coords_vector = coords_type->As<Vector>();
    uint32_t supplied = 0;
    if (coords_type->IsAnyOf<F32, I32, U32>()) {
        supplied = 1;
    } else if (coords_vector != nullptr && coords_vector->type->IsAnyOf<F32, I32, U32>()) {
        supplied = coords_vector->size;
    } else {
        return Fail() << "bad or unsupported coordinate type for image access: " << Print(inst),
               false;
    }
    // Later swizzles rely on this check. A projective 2D lookup needs 2 + 0 + 1 = 3 components, a
    // cube array 3 + 1 + 0 = 4. Since projective and arrayed accesses need at least two, passing
    // it also proves that `coords_vector` is not null wherever those paths use it.
    if (required > supplied) {
        return Fail() << "image access required " << required << " coordinate components, but only "
                      << supplied << " provided, in: " << Print(inst),
               false;
    }
    if (projective) {
        // The layer and the divisor would both be looked for at position `own_components`, so the
        // two cannot be combined.
        if (arrayed) {
            return Fail() << "invalid projective coordinates: " << Print(inst), false;
        }
        // A 1D lookup leaves a scalar after the division, larger ones a vector of the image's own
        // size.
        const Type* divided = own_components == 1
                                  ? coords_vector->type
                                  : types_.Vector(coords_vector->type, own_components);
        // The image's own components are divided by the one that follows them: for a 2D image,
        // coords.xy / coords.z, so (2, 4, 2) becomes (1, 2). ImageDivisor makes the operand
        // afresh, which keeps the two uses separate nodes.
        coords = {divided,
                  b().Binary(Source{}, BinaryOp::kDivide,
                             b().MemberAccessor(Source{}, coords.expr,
                                                b().Ident(Source{}, kPrefixes[own_components])),
                             ImageDivisor(access))};
    }
    if (!uses_sampler) {
        // Loads and stores address texels by integer, and are passed signed coordinates whichever
        // signedness SPIR-V used.
        coords = AsSigned(coords);
    }
    if (!arrayed) {
        // Coordinates may carry more components than the image has (the depth reference of
        // a shadow lookup, for one): only the image's own are passed.
        const auto* vec = coords.type->UnwrapAlias()->As<Vector>();
        // Projective coordinates were already cut to size by the division, so they pass through
        // unchanged.
        if (vec != nullptr && vec->size > own_components) {
            const Type* truncated =
                own_components == 1 ? vec->type : types_.Vector(vec->type, own_components);
            coords = {truncated,
                      b().MemberAccessor(Source{}, coords.expr,
                                         b().Ident(Source{}, kPrefixes[own_components]))};
        }
        args.Push(coords.expr);
        return true;
    }
    // The component after the image's own is the array layer.
    static constexpr const char* kComponents[] = {"x", "y", "z", "w"};
    // The operand is made a second time because the expression in `coords` is used up by the
    // swizzle of the image's own components.
    TypedExpression coords_again = MakeOperand(inst, 1);
    if (!uses_sampler) {
        // The layer gets the same conversion as the coordinates, or the two arguments could differ
        // in signedness.
        coords_again = AsSigned(coords_again);
    }
    const ast::Expression* layer = b().MemberAccessor(
        Source{}, coords_again.expr, b().Ident(Source{}, kComponents[own_components]));
    // SPIR-V sampling keeps the layer in the float coordinate vector, while WGSL wants an integer.
    // Rounding comes first because the conversion alone truncates: a layer of 2.6 has to select 3,
    // not 2.
    if (coords_vector->type->Is<F32>()) {
        layer = b().Call(Source{}, types_.I32()->Build(b()).expr,
                         b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kRound), layer));
    }
    args.Push(
        b().MemberAccessor(Source{}, coords.expr, b().Ident(Source{}, kPrefixes[own_components])));
    // A 2D array takes its layer from z and a cube array from w, as a separate argument after the
    // coordinates.
    args.Push(layer);
    return true;
}

/// The projective divisor, the coordinate after the image's own.
const ast::Expression* FunctionEmitter::ImageDivisor(const ImageAccess& access) {
    // Meaningful for projective accesses only, once AddImageCoordinates has checked that the
    // component exists. With one to three own components the divisor is y, z or w.
    static constexpr const char* kComponents[] = {"x", "y", "z", "w"};
    return b().MemberAccessor(Source{}, MakeOperand(access.inst, 1).expr,
                              b().Ident(Source{}, kComponents[access.own_components]));
}

/// The builtin of the instruction, with the depth reference or the texel it takes next.
bool FunctionEmitter::ChooseImageBuiltin(ImageAccess& access) {
    const Instruction& inst = access.inst;
    const spv::Op op = access.op;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    uint32_t& next = access.next;
    switch (op) {
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
            // Implicit and explicit lookups share the base name. AddImageOperands tells them apart
            // by adding "Bias", "Level" or "Grad".
            access.name = "textureSample";
            break;
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageDrefGather: {
            access.name =
                op == spv::Op::OpImageDrefGather ? "textureGatherCompare" : "textureSampleCompare";
            // `next` is still 2 here, the place of the depth reference.
            if (next >= inst.NumInOperands()) {
                return Fail() << "image depth-compare instruction is missing a Dref operand: "
                              << Print(inst),
                       false;
            }
            // Advancing `next` leaves it at the image operand mask, where AddImageOperands starts
            // reading.
            TypedExpression dref = MakeOperand(inst, next++);
            if (!dref) {
                return false;
            }
            // A projective lookup divides the depth reference as it divides the coordinates.
            if (access.projective) {
                // The divisor is the one used for the coordinates, built again as a node of its
                // own.
                dref.expr =
                    b().Binary(Source{}, BinaryOp::kDivide, dref.expr, ImageDivisor(access));
            }
            args.Push(dref.expr);
            break;
        }
        case spv::Op::OpImageGather:
            access.name = "textureGather";
            // The component, taken before the image, or dropped for a depth texture: WGSL
            // gathers a depth texture's only component, which another would not read.
            if (access.is_depth && (next >= inst.NumInOperands() ||
                                    !IsConstantZero(inst.GetSingleWordInOperand(next)))) {
                return Fail() << "WGSL does not support gathering a component other than 0 of a "
                                 "depth texture: "
                              << Print(inst),
                       false;
            }
            // Skips the component for colour and depth textures alike, so that the mask is next,
            // at index 3.
            next++;
            break;
        case spv::Op::OpImageFetch:
        case spv::Op::OpImageRead:
            // Nothing is pushed yet: the level, or the sample index of a multisampled texture,
            // comes from AddImageOperands.
            access.name = "textureLoad";
            break;
        case spv::Op::OpImageWrite: {
            access.name = "textureStore";
            if (next >= inst.NumInOperands()) {
                return Fail() << "image write is missing a Texel operand: " << Print(inst), false;
            }
            // The texel is passed on untested because TexelForStorageWrite returns null for an
            // empty one.
            const ast::Expression* texel = TexelForStorageWrite(access, MakeOperand(inst, next++));
            if (texel == nullptr) {
                return false;
            }
            args.Push(texel);
            break;
        }
        default:
            return Fail() << "internal error: unrecognized image access: " << Print(inst), false;
    }
    return true;
}

/// The texel of a storage write, of the channel type of the texture's format and widened to
/// four components.
const ast::Expression* FunctionEmitter::TexelForStorageWrite(const ImageAccess& access,
                                                             TypedExpression texel) {
    const Instruction& inst = access.inst;
    if (!texel) {
        return nullptr;
    }
    const auto* storage = access.texture->As<StorageTexture>();
    if (storage == nullptr) {
        return Fail() << "writing to other than storage texture: " << Print(inst), nullptr;
    }
    const Type* source = texel.type->UnwrapRef()->UnwrapAlias();
    // textureStore takes a four-component texel whatever the number of channels, so this type has
    // four components even for a single-channel format.
    const Type* destination = parser_.TexelTypeFor(storage->format);
    if (destination == nullptr) {
        return nullptr;
    }
    const auto* destination_vector = destination->As<Vector>();
    KEST_ASSERT((destination_vector != nullptr && destination_vector->size == 4 &&
                 destination_vector->type->IsAnyOf<F32, I32, U32>()));
    if (destination_vector == nullptr) {
        return texel.expr;
    }
    if (source == destination) {
        return texel.expr;
    }
    const auto* source_vector = source->As<Vector>();
    const Type* source_component = source_vector ? source_vector->type : source;
    // The destination component is f32, i32 or u32, so the three comparisons together demand the
    // very same component type. A u32 texel for an i32 format is refused rather than converted.
    if (source_component->Is<F32>() != destination_vector->type->Is<F32>() ||
        source_component->Is<U32>() != destination_vector->type->Is<U32>() ||
        source_component->Is<I32>() != destination_vector->type->Is<I32>()) {
        return Fail() << "invalid texel type for storage texture write: component must be "
                         "float, signed integer, or unsigned integer to match the texture "
                         "channel type: "
                      << Print(inst),
               nullptr;
    }
    // The number of channels the format stores, which may be below the four components of the
    // texel type.
    const uint32_t required = parser_.TexelChannelCountFor(storage->format);
    KEST_ASSERT(required <= 4);
    if (required == 0) {
        // The format's failure is recorded.
        return nullptr;
    }
    const uint32_t provided = source_vector ? source_vector->size : 1;
    // Padding is allowed only for channels the format lacks. A scalar texel for a two-channel
    // format is refused (1 < 2), since a zero would otherwise land in a stored channel.
    if (provided < required) {
        return Fail() << "texel has too few components for storage texture: " << provided
                      << " provided but " << required << " required, in: " << Print(inst),
               nullptr;
    }
    if (provided >= 4) {
        // Components beyond the format's channels are written and ignored by the store.
        return texel.expr;
    }
    kest::Vector<const ast::Expression*, 4> components{texel.expr};
    // Zeros fill the places up to four. With a two-component texel the loop runs for 2 and 3,
    // giving vec4(texel, 0, 0).
    for (uint32_t i = provided; i < 4; i++) {
        components.Push(parser_.MakeNullValue(source_component));
    }
    return b().Call(Source{}, types_.Vector(source_component, 4)->Build(b()).expr, components);
}

namespace {

/// The image operands WGSL has arguments for.
constexpr uint32_t kImageOperandBias = static_cast<uint32_t>(spv::ImageOperandsMask::Bias);
constexpr uint32_t kImageOperandLod = static_cast<uint32_t>(spv::ImageOperandsMask::Lod);
constexpr uint32_t kImageOperandGrad = static_cast<uint32_t>(spv::ImageOperandsMask::Grad);
constexpr uint32_t kImageOperandConstOffset =
    static_cast<uint32_t>(spv::ImageOperandsMask::ConstOffset);
constexpr uint32_t kImageOperandSample = static_cast<uint32_t>(spv::ImageOperandsMask::Sample);

}  // namespace

/// Whether `id` is a constant that reads as zero: a float constant equal to 0.0 (negative zero
/// too), an integer constant 0 (a gather's component) or a null constant. A specialization
/// constant is none: it may be given another value.
bool FunctionEmitter::IsConstantZero(uint32_t id) {
    const auto* constant = parser_.constants()->FindDeclaredConstant(id);
    if (constant == nullptr) {
        return false;
    }
    if (constant->AsNullConstant() != nullptr) {
        return true;
    }
    if (const auto* value = constant->AsIntConstant(); value != nullptr) {
        // Wider integers span several words, so all of them have to be zero: a 64-bit 1 << 32 has
        // a zero low word and is not zero.
        return std::all_of(value->words().begin(), value->words().end(),
                           [](uint32_t word) { return word == 0; });
    }
    if (const auto* value = constant->AsFloatConstant();
        value != nullptr && !value->words().empty()) {
        float first;
        const uint32_t word = value->words()[0];
        static_assert(sizeof(first) == sizeof(word));
        std::memcpy(&first, &word, sizeof(first));
        // Comparing as floats rather than as bits is what accepts negative zero: the 32-bit word
        // 0x80000000 is not 0, but -0.0f == 0.0f holds.
        return first == 0.0f;
    }
    return false;
}

/// The image operands, taken in the order of their bits, each only while operands remain: an
/// operand WGSL has no argument for, or one missing at the end of the instruction, leaves its
/// bit in the mask, which refuses the instruction.
bool FunctionEmitter::AddImageOperands(ImageAccess& access) {
    const Instruction& inst = access.inst;
    const spv::Op op = access.op;
    const Texture* texture = access.texture;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    uint32_t& next = access.next;
    const uint32_t count = inst.NumInOperands();
    // The depth-compare gather is not counted here; `gather` covers it, and the branches below
    // test whichever of the two matters.
    const bool depth_reference =
        op == spv::Op::OpImageSampleDrefImplicitLod || op == spv::Op::OpImageSampleDrefExplicitLod;
    const bool gather = op == spv::Op::OpImageGather || op == spv::Op::OpImageDrefGather;
    const bool load = op == spv::Op::OpImageFetch || op == spv::Op::OpImageRead;
    // Loads and stores take no level suffix; neither do gathers, whose builtins read level 0
    // and have no level form.
    const bool level_suffix = access.uses_sampler && !gather;
    uint32_t mask = 0;
    // The mask is itself optional. Without it `mask` stays 0, no operand is taken and the final
    // check passes.
    if (next < count) {
        mask = inst.GetSingleWordInOperand(next++);
    }
    auto fail = [&](const char* message) { return Fail() << message << Print(inst), false; };
    // Clears the bit and consumes one operand. A bit still set at the end therefore marks
    // something that was not translated.
    auto take = [&](uint32_t bit) {
        mask &= ~bit;
        return MakeOperand(inst, next++);
    };
    if ((mask & kImageOperandBias) && next < count) {
        if (depth_reference) {
            return fail(
                "WGSL does not support depth-reference sampling with level-of-detail bias: ");
        }
        if (gather) {
            return fail("WGSL does not support image gather with level-of-detail bias: ");
        }
        access.name += "Bias";
        args.Push(take(kImageOperandBias).expr);
    }
    // Records that an operand was really there, not just that the bit was set; the default level
    // for loads depends on it.
    bool lod_taken = false;
    if ((mask & kImageOperandLod) && next < count) {
        lod_taken = true;
        // Added for depth compares too, giving "textureSampleCompareLevel", although the level
        // itself is not passed to that builtin.
        if (level_suffix) {
            access.name += "Level";
        }
        if (depth_reference || gather) {
            // WGSL compares, and gathers, at level 0 only.
            if (!IsConstantZero(inst.GetSingleWordInOperand(next))) {
                return fail(
                    "WGSL comparison sampling without derivatives requires level-of-detail 0.0");
            }
            // The level is checked but not passed, so its bit and its position are dealt with by
            // hand and no expression is made.
            mask &= ~kImageOperandLod;
            next++;
        } else {
            TypedExpression lod = take(kImageOperandLod);
            // WGSL types the level of a depth texture as an integer, where a SPIR-V sample gives a
            // float: 2.0 is passed as i32(2.0).
            args.Push(texture->Is<DepthTexture>() ? ConvertToI32(lod).expr : lod.expr);
        }
    }
    // textureLoad requires a level for sampled and plain depth textures, while SPIR-V may omit it;
    // level 0 is then passed. Storage textures have no level parameter, and multisampled ones take
    // a sample index in that place.
    if (!lod_taken && load &&
        !texture->IsAnyOf<DepthMultisampledTexture, MultisampledTexture, StorageTexture>()) {
        args.Push(b().Literal(Source{}, int32_t{0}, ast::IntLiteralExpression::Suffix::kI));
    }
    // One bit stands for two operands, the x and y derivatives, so both must be present before
    // either is taken.
    if ((mask & kImageOperandGrad) && next + 1 < count) {
        if (depth_reference) {
            return fail("WGSL does not support depth-reference sampling with explicit gradient: ");
        }
        if (gather) {
            return fail("WGSL does not support image gather with explicit gradient: ");
        }
        access.name += "Grad";
        args.Push(take(kImageOperandGrad).expr);
        // The second derivative has no bit of its own, so it advances `next` directly instead of
        // going through `take`.
        args.Push(MakeOperand(inst, next++).expr);
    }
    if ((mask & kImageOperandConstOffset) && next < count) {
        if (!access.uses_sampler) {
            return fail(
                "ConstOffset is only permitted for sampling, gather, or depth-reference gather "
                "operations: ");
        }
        using D = core::type::TextureDimension;
        // The WGSL builtins have no offset parameter for the other dimensions, cubes among them.
        if (texture->dims != D::k2d && texture->dims != D::k2dArray && texture->dims != D::k3d) {
            return fail("ConstOffset is only permitted for 2D, 2D Arrayed, and 3D textures: ");
        }
        args.Push(AsSigned(take(kImageOperandConstOffset)).expr);
    }
    if ((mask & kImageOperandSample) && next < count) {
        // The sample index is the last argument of a multisampled textureLoad. Its bit lies above
        // those of image operands not handled here; if one of them is set, the operand read here
        // may belong to it, but the leftover bit then refuses the instruction below.
        args.Push(AsSigned(take(kImageOperandSample)).expr);
    }
    if (mask != 0) {
        return Fail() << "unsupported image operands (" << mask << "): " << Print(inst), false;
    }
    // Operands may have failed while being made above, so the result reflects the recorded state
    // rather than a plain true.
    return Succeeded();
}

/// `value` as an i32: unchanged when it is one, otherwise converted.
TypedExpression FunctionEmitter::ConvertToI32(TypedExpression value) {
    // An empty value is handed back as it is, so that its null expression reaches the check in
    // MakeImageAccess.
    if (!value || value.type->UnwrapAlias()->Is<I32>()) {
        return value;
    }
    return {types_.I32(), b().Call(Source{}, types_.I32()->Build(b()).expr, value.expr)};
}

}  // namespace kest::spirv::reader::ast_parser
