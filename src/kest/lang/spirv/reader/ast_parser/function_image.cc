// FunctionEmitter's image instructions: sampling, loads, stores, gathers and queries.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <optional>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Images --------------------------------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitImageInstruction(const Instruction& inst,
                                                          StatementList& out) {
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
        case spv::Op::OpImageQueryLevels:
        case spv::Op::OpImageQuerySamples: {
            TypedExpression value = MakeImageAccess(inst, out);
            if (!value) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(inst, value, out);
        }
        case spv::Op::OpImageWrite: {
            TypedExpression value = MakeImageAccess(inst, out);
            return static_cast<bool>(value) || Succeeded();
        }
        default:
            return std::nullopt;
    }
}

/// What the pieces of one image instruction's emission share.
struct FunctionEmitter::ImageAccess {
    const Instruction& inst;
    /// The opcode, a projective lookup's taken as the plain one's.
    spv::Op op;
    bool projective;
    const Texture* texture;
    TypedExpression image;
    /// Null for a write.
    const Type* result;
    bool uses_sampler;
    bool is_depth;
    bool arrayed;
    /// The components of the image's own coordinates.
    uint32_t own_components = 2;
    kest::Vector<const ast::Expression*, 8> args;
    wgsl::BuiltinFn fn = wgsl::BuiltinFn::kNone;
    /// The in-operand after the ones the builtin has taken.
    uint32_t next = 2;
};

TypedExpression FunctionEmitter::MakeImageAccess(const Instruction& inst, StatementList& out) {
    // A projective lookup is the plain one with the coordinates divided by their last
    // component.
    spv::Op op = inst.opcode();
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
    const uint32_t handle_id = inst.GetSingleWordInOperand(0);
    const Instruction* image_decl = parser_.MemoryObjectDeclarationOf(handle_id, true);
    if (image_decl == nullptr) {
        return Fail() << "could not find the image of " << Print(inst), TypedExpression{};
    }
    const Type* texture_type = parser_.HandleTypeOf(*image_decl);
    if (texture_type == nullptr) {
        return {};
    }
    const auto* texture = texture_type->As<Texture>();
    if (texture == nullptr) {
        return Fail() << "not an image: " << Print(*image_decl), TypedExpression{};
    }
    TypedExpression image = MakeExpression(image_decl->result_id());
    if (!image) {
        return {};
    }
    const Type* result = op == spv::Op::OpImageWrite ? nullptr : ResultType(inst);
    const bool uses_sampler = op == spv::Op::OpImageSampleImplicitLod ||
                              op == spv::Op::OpImageSampleExplicitLod ||
                              op == spv::Op::OpImageSampleDrefImplicitLod ||
                              op == spv::Op::OpImageSampleDrefExplicitLod ||
                              op == spv::Op::OpImageGather || op == spv::Op::OpImageDrefGather;
    const bool is_depth = texture->Is<DepthTexture>() || texture->Is<DepthMultisampledTexture>();
    using D = core::type::TextureDimension;
    const bool arrayed = texture->dims == D::k2dArray || texture->dims == D::kCubeArray;
    ImageAccess access{inst,   op,           projective, texture, image,
                       result, uses_sampler, is_depth,   arrayed};
    if (op == spv::Op::OpImageQuerySize || op == spv::Op::OpImageQuerySizeLod ||
        op == spv::Op::OpImageQueryLevels || op == spv::Op::OpImageQuerySamples) {
        return MakeImageQuery(access);
    }
    // Sampling, loads, stores and gathers.
    if (!AddImageCoordinates(access, handle_id) || !ChooseImageBuiltin(access) ||
        !AddImageOperands(access)) {
        return {};
    }
    const wgsl::BuiltinFn fn = access.fn;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    auto wrap_depth = [&](TypedExpression value) -> TypedExpression {
        // A depth texture gives one component where SPIR-V has four.
        if (result != nullptr && result->Is<Vector>() && value.type->IsScalar()) {
            return {result, b().Call(Source{}, result->Build(b()).expr,
                                     kest::Vector<const ast::Expression*, 4>{
                                         value.expr, parser_.MakeNullValue(types_.F32()),
                                         parser_.MakeNullValue(types_.F32()),
                                         parser_.MakeNullValue(types_.F32())})};
        }
        return value;
    };
    const ast::CallExpression* call = b().Call(Source{}, b().Expr(fn), args);
    if (op == spv::Op::OpImageWrite) {
        out.Push(b().CallStmt(Source{}, call));
        return {types_.Void(), call};
    }
    TypedExpression value{result, call};
    if (is_depth && fn != wgsl::BuiltinFn::kTextureGatherCompare &&
        fn != wgsl::BuiltinFn::kTextureSampleCompare &&
        fn != wgsl::BuiltinFn::kTextureSampleCompareLevel &&
        fn != wgsl::BuiltinFn::kTextureGather) {
        value = wrap_depth({types_.F32(), call});
    }
    if (const auto* sampled = texture->As<SampledTexture>()) {
        if (result->Is<Vector>()) {
            value.type = types_.Vector(sampled->type, 4);
        }
    } else if (const auto* storage = texture->As<StorageTexture>()) {
        (void)storage;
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
    if (op == spv::Op::OpImageQueryLevels || op == spv::Op::OpImageQuerySamples) {
        value = {types_.U32(), b().Call(Source{},
                                        b().Expr(op == spv::Op::OpImageQueryLevels
                                                     ? wgsl::BuiltinFn::kTextureNumLevels
                                                     : wgsl::BuiltinFn::kTextureNumSamples),
                                        image.expr)};
    } else {
        kest::Vector<const ast::Expression*, 2> dim_args{image.expr};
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
        const Type* dims_type = count == 1 ? static_cast<const Type*>(types_.U32())
                                           : types_.Vector(types_.U32(), count);
        value = {dims_type, dims};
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
    // WGSL gathers a depth texture's only component and takes no component argument for it.
    if (op == spv::Op::OpImageGather && !is_depth) {
        TypedExpression component = MakeOperand(inst, 2);
        if (!component) {
            return false;
        }
        args.Push(component.expr);
    }
    args.Push(image.expr);
    if (uses_sampler) {
        const Instruction* sampler_decl = parser_.MemoryObjectDeclarationOf(handle_id, false);
        if (sampler_decl == nullptr) {
            return Fail() << "could not find the sampler of " << Print(inst), false;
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
    static constexpr const char* kPrefixes[] = {"", "x", "xy", "xyz"};
    // The projective divisor, the coordinate after the image's own, divides the coordinates and
    // the depth reference.
    uint32_t own_components = 2;
    switch (texture->dims) {
        case core::type::TextureDimension::k1d:
            own_components = 1;
            break;
        case core::type::TextureDimension::k3d:
        case core::type::TextureDimension::kCube:
            own_components = 3;
            break;
        default:
            break;
    }
    access.own_components = own_components;
    if (projective) {
        const auto* vec = coords.type->UnwrapAlias()->As<Vector>();
        if (vec == nullptr || vec->size <= own_components || own_components > 2 ||
            texture->dims == core::type::TextureDimension::k2dArray ||
            texture->dims == core::type::TextureDimension::kCubeArray) {
            return Fail() << "invalid projective coordinates: " << Print(inst), false;
        }
        const Type* divided =
            own_components == 1 ? vec->type : types_.Vector(vec->type, own_components);
        coords = {divided,
                  b().Binary(Source{}, BinaryOp::kDivide,
                             b().MemberAccessor(Source{}, coords.expr,
                                                b().Ident(Source{}, kPrefixes[own_components])),
                             ImageDivisor(access))};
    }
    if (!uses_sampler) {
        coords = AsSigned(coords);
    }
    {
        // Coordinates may carry more components than the image has (the depth reference of
        // a shadow lookup, for one): only the image's own are passed.
        uint32_t wanted = 2;
        switch (texture->dims) {
            case D::k1d:
                wanted = 1;
                break;
            case D::k3d:
            case D::kCube:
            case D::k2dArray:
                wanted = 3;
                break;
            case D::kCubeArray:
                wanted = 4;
                break;
            default:
                break;
        }
        const auto* vec = coords.type->UnwrapAlias()->As<Vector>();
        const uint32_t have = vec ? vec->size : 1;
        if (have > wanted) {
            static constexpr const char* kPrefix[] = {"", "x", "xy", "xyz"};
            const Type* truncated = wanted == 1 ? vec->type : types_.Vector(vec->type, wanted);
            coords = {truncated, b().MemberAccessor(Source{}, coords.expr,
                                                    b().Ident(Source{}, kPrefix[wanted]))};
        } else if (have < wanted) {
            return Fail() << "image coordinates have too few components: " << Print(inst), false;
        }
    }
    if (arrayed) {
        // The last component of the coordinates is the array layer.
        const auto* vec = coords.type->UnwrapAlias()->As<Vector>();
        if (vec == nullptr || vec->size < 2) {
            return Fail() << "arrayed image coordinates need a layer: " << Print(inst), false;
        }
        static constexpr const char* kSwizzles[] = {"", "x", "xy", "xyz"};
        TypedExpression coords_again = MakeOperand(inst, 1);
        if (!uses_sampler) {
            coords_again = AsSigned(coords_again);
        }
        const ast::Expression* layer = b().MemberAccessor(
            Source{}, coords_again.expr, b().Ident(Source{}, vec->size == 3 ? "z" : "w"));
        if (vec->type->Is<F32>()) {
            layer = b().Call(Source{}, types_.I32()->Build(b()).expr,
                             b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kRound), layer));
        }
        args.Push(b().MemberAccessor(Source{}, coords.expr,
                                     b().Ident(Source{}, kSwizzles[vec->size - 1])));
        args.Push(layer);
    } else {
        args.Push(coords.expr);
    }
    return true;
}

/// The projective divisor, the coordinate after the image's own.
const ast::Expression* FunctionEmitter::ImageDivisor(const ImageAccess& access) {
    static constexpr const char* kComponents[] = {"x", "y", "z", "w"};
    return b().MemberAccessor(Source{}, MakeOperand(access.inst, 1).expr,
                              b().Ident(Source{}, kComponents[access.own_components]));
}

/// The builtin of the instruction, with the depth reference or the texel it takes next.
bool FunctionEmitter::ChooseImageBuiltin(ImageAccess& access) {
    const Instruction& inst = access.inst;
    const spv::Op op = access.op;
    const bool projective = access.projective;
    const Texture* texture = access.texture;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    uint32_t& next = access.next;
    wgsl::BuiltinFn& fn = access.fn;
    switch (op) {
        case spv::Op::OpImageSampleImplicitLod:
        case spv::Op::OpImageSampleExplicitLod:
            fn = wgsl::BuiltinFn::kTextureSample;
            break;
        case spv::Op::OpImageSampleDrefImplicitLod:
        case spv::Op::OpImageSampleDrefExplicitLod:
        case spv::Op::OpImageDrefGather: {
            fn = op == spv::Op::OpImageDrefGather ? wgsl::BuiltinFn::kTextureGatherCompare
                                                  : wgsl::BuiltinFn::kTextureSampleCompare;
            TypedExpression dref = MakeOperand(inst, 2);
            if (!dref) {
                return false;
            }
            if (projective) {
                dref.expr =
                    b().Binary(Source{}, BinaryOp::kDivide, dref.expr, ImageDivisor(access));
            }
            args.Push(dref.expr);
            next = 3;
            break;
        }
        case spv::Op::OpImageGather:
            fn = wgsl::BuiltinFn::kTextureGather;
            next = 3;
            break;
        case spv::Op::OpImageFetch:
        case spv::Op::OpImageRead:
            fn = wgsl::BuiltinFn::kTextureLoad;
            break;
        case spv::Op::OpImageWrite: {
            fn = wgsl::BuiltinFn::kTextureStore;
            TypedExpression texel = MakeOperand(inst, 2);
            if (!texel) {
                return false;
            }
            if (const auto* storage = texture->As<StorageTexture>()) {
                const Type* texel_type = parser_.TexelTypeFor(storage->format);
                if (texel_type == nullptr) {
                    return false;
                }
                const auto* vec = texel.type->UnwrapAlias()->As<Vector>();
                if (vec == nullptr || vec->size != 4) {
                    return Fail() << "storage image writes need a 4-component texel: "
                                  << Print(inst),
                           false;
                }
                texel = parser_.RectifySignedness(texel, texel_type);
            }
            args.Push(texel.expr);
            next = 3;
            break;
        }
        default:
            return Fail() << "unhandled image instruction: " << Print(inst), false;
    }
    return true;
}

/// The image operands: bias, level, gradients, offset and sample, which may change the builtin.
bool FunctionEmitter::AddImageOperands(ImageAccess& access) {
    const Instruction& inst = access.inst;
    const Texture* texture = access.texture;
    const bool is_depth = access.is_depth;
    kest::Vector<const ast::Expression*, 8>& args = access.args;
    uint32_t& next = access.next;
    wgsl::BuiltinFn& fn = access.fn;
    if (next < inst.NumInOperands()) {
        const uint32_t mask = inst.GetSingleWordInOperand(next++);
        auto operand = [&]() -> TypedExpression {
            if (next >= inst.NumInOperands()) {
                return Fail() << "missing image operand: " << Print(inst), TypedExpression{};
            }
            return MakeOperand(inst, next++);
        };
        TypedExpression bias, lod, grad_x, grad_y, offset, sample;
        if (mask & 0x1) {
            bias = operand();
        }
        if (mask & 0x2) {
            lod = operand();
        }
        if (mask & 0x4) {
            grad_x = operand();
            grad_y = operand();
        }
        if (mask & 0x8) {
            offset = AsSigned(operand());
        }
        if (mask & 0x10) {
            return Fail() << "unsupported image operand Offset (non-constant): " << Print(inst),
                   false;
        }
        if (mask & 0x20) {
            return Fail() << "unsupported image operand ConstOffsets: " << Print(inst), false;
        }
        if (mask & 0x40) {
            sample = AsSigned(operand());
        }
        if (mask & ~uint32_t{0x1 | 0x2 | 0x4 | 0x8 | 0x40}) {
            return Fail() << "unsupported image operands: " << Print(inst), false;
        }
        if (!Succeeded()) {
            return false;
        }
        if (fn == wgsl::BuiltinFn::kTextureLoad) {
            if (lod) {
                args.Push(AsSigned(lod).expr);
            } else if (sample) {
                args.Push(sample.expr);
            }
        } else if (fn == wgsl::BuiltinFn::kTextureSample) {
            if (bias) {
                fn = wgsl::BuiltinFn::kTextureSampleBias;
                args.Push(bias.expr);
            } else if (lod) {
                fn = wgsl::BuiltinFn::kTextureSampleLevel;
                args.Push(is_depth ? b().Call(Source{}, types_.I32()->Build(b()).expr, lod.expr)
                                   : lod.expr);
            } else if (grad_x) {
                fn = wgsl::BuiltinFn::kTextureSampleGrad;
                args.Push(grad_x.expr);
                args.Push(grad_y.expr);
            }
        } else if (fn == wgsl::BuiltinFn::kTextureSampleCompare) {
            if (lod) {
                fn = wgsl::BuiltinFn::kTextureSampleCompareLevel;
            }
        }
        if (offset) {
            args.Push(offset.expr);
        }
    } else if (fn == wgsl::BuiltinFn::kTextureLoad && !texture->Is<StorageTexture>()) {
        if (texture->Is<MultisampledTexture>() || texture->Is<DepthMultisampledTexture>()) {
            return Fail() << "a multisampled image fetch needs a sample: " << Print(inst), false;
        }
        args.Push(b().Literal(Source{}, int32_t{0}, ast::IntLiteralExpression::Suffix::kI));
    }
    return true;
}

}  // namespace kest::spirv::reader::ast_parser
