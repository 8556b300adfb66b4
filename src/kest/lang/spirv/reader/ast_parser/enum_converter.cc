// EnumConverter: the conversion tables of execution models, storage classes, builtins,
// dimensions and image formats.

#include "kest/lang/spirv/reader/ast_parser/enum_converter.h"

namespace kest::spirv::reader::ast_parser {

ast::PipelineStage EnumConverter::ToPipelineStage(uint32_t model) {
    switch (model) {
        case 0:
            return ast::PipelineStage::kVertex;
        case 4:
            return ast::PipelineStage::kFragment;
        case 5:
            return ast::PipelineStage::kCompute;
        default:
            break;
    }
    Fail() << "unknown SPIR-V execution model: " << model;
    return ast::PipelineStage::kNone;
}

core::AddressSpace EnumConverter::ToAddressSpace(uint32_t storage_class) {
    switch (storage_class) {
        case 0:
            return core::AddressSpace::kUndefined;
        case 1:
            return core::AddressSpace::kIn;
        case 2:
            return core::AddressSpace::kUniform;
        case 3:
            return core::AddressSpace::kOut;
        case 4:
            return core::AddressSpace::kWorkgroup;
        case 6:
            return core::AddressSpace::kPrivate;
        case 7:
            return core::AddressSpace::kFunction;
        case 12:
            return core::AddressSpace::kStorage;
        default:
            break;
    }
    Fail() << "unknown SPIR-V storage class: " << storage_class;
    return core::AddressSpace::kUndefined;
}

core::BuiltinValue EnumConverter::ToBuiltin(uint32_t builtin) {
    switch (builtin) {
        case 0:
        case 15:
            return core::BuiltinValue::kPosition;
        case 17:
            return core::BuiltinValue::kFrontFacing;
        case 18:
            return core::BuiltinValue::kSampleIndex;
        case 20:
            return core::BuiltinValue::kSampleMask;
        case 22:
            return core::BuiltinValue::kFragDepth;
        case 24:
            return core::BuiltinValue::kNumWorkgroups;
        case 26:
            return core::BuiltinValue::kWorkgroupId;
        case 27:
            return core::BuiltinValue::kLocalInvocationId;
        case 28:
            return core::BuiltinValue::kGlobalInvocationId;
        case 29:
            return core::BuiltinValue::kLocalInvocationIndex;
        case 42:
            return core::BuiltinValue::kVertexIndex;
        case 43:
            return core::BuiltinValue::kInstanceIndex;
        default:
            break;
    }
    Fail() << "unknown SPIR-V builtin: " << builtin;
    return core::BuiltinValue::kUndefined;
}

core::type::TextureDimension EnumConverter::ToDim(uint32_t dim, bool arrayed) {
    using D = core::type::TextureDimension;
    if (arrayed) {
        switch (dim) {
            case 1:
                return D::k2dArray;
            case 3:
                return D::kCubeArray;
            default:
                break;
        }
        Fail() << "arrayed dimension must be 2D or Cube. Got " << static_cast<int32_t>(dim);
        return D::kNone;
    }
    switch (dim) {
        case 0:
            return D::k1d;
        case 1:
            return D::k2d;
        case 2:
            return D::k3d;
        case 3:
            return D::kCube;
        default:
            break;
    }
    Fail() << "invalid dimension: " << static_cast<int32_t>(dim);
    return D::kNone;
}

core::TexelFormat EnumConverter::ToTexelFormat(uint32_t format) {
    using F = core::TexelFormat;
    switch (format) {
        case 0:
            return F::kUndefined;
        case 1:
            return F::kRgba32Float;
        case 2:
            return F::kRgba16Float;
        case 3:
            return F::kR32Float;
        case 4:
            return F::kRgba8Unorm;
        case 5:
            return F::kRgba8Snorm;
        case 6:
            return F::kRg32Float;
        case 21:
            return F::kRgba32Sint;
        case 22:
            return F::kRgba16Sint;
        case 23:
            return F::kRgba8Sint;
        case 24:
            return F::kR32Sint;
        case 25:
            return F::kRg32Sint;
        case 30:
            return F::kRgba32Uint;
        case 31:
            return F::kRgba16Uint;
        case 32:
            return F::kRgba8Uint;
        case 33:
            return F::kR32Uint;
        case 35:
            return F::kRg32Uint;
        default:
            break;
    }
    Fail() << "invalid image format: " << static_cast<int32_t>(format);
    return F::kUndefined;
}

}  // namespace kest::spirv::reader::ast_parser
