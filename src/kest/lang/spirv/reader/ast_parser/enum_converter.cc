// EnumConverter: the conversion tables of execution models, storage classes, builtins,
// dimensions and image formats.

#include "kest/lang/spirv/reader/ast_parser/enum_converter.h"

#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"

namespace kest::spirv::reader::ast_parser {

// Turns raw SPIR-V enumerant numbers into the compiler's own enumerations, with a switch for each
// table. A number that has a case returns straight from the switch. Any other breaks out to the
// code below it, where Fail() clears the shared success flag, the number is written into the
// shared error text, and an empty enumerator is returned. Nothing is thrown, so a caller learns of
// a failure from the flag and has to check it before relying on the result. The functions keep
// nothing else between calls, so their order affects only the order of the messages.
ast::PipelineStage EnumConverter::ToPipelineStage(uint32_t model) {
    switch (model) {
        case Word(spv::ExecutionModel::Vertex):
            return ast::PipelineStage::kVertex;
        case Word(spv::ExecutionModel::Fragment):
            return ast::PipelineStage::kFragment;
        case Word(spv::ExecutionModel::GLCompute):
            return ast::PipelineStage::kCompute;
        default:
            break;
    }
    Fail() << "unknown SPIR-V execution model: " << model;
    return ast::PipelineStage::kNone;
}

// The returned kUndefined is ambiguous: class 0 (UniformConstant) gives it as a valid answer,
// while class 9 gives it after a failure. Only the success flag tells the two apart.
core::AddressSpace EnumConverter::ToAddressSpace(uint32_t storage_class) {
    switch (storage_class) {
        case Word(spv::StorageClass::UniformConstant):
            return core::AddressSpace::kUndefined;
        case Word(spv::StorageClass::Input):
            return core::AddressSpace::kIn;
        // The choice rests on the class number alone. A block in the Uniform class comes out as
        // kUniform whatever its decorations say, and only the StorageBuffer class yields kStorage.
        case Word(spv::StorageClass::Uniform):
            return core::AddressSpace::kUniform;
        case Word(spv::StorageClass::Output):
            return core::AddressSpace::kOut;
        case Word(spv::StorageClass::Workgroup):
            return core::AddressSpace::kWorkgroup;
        case Word(spv::StorageClass::Private):
            return core::AddressSpace::kPrivate;
        case Word(spv::StorageClass::Function):
            return core::AddressSpace::kFunction;
        case Word(spv::StorageClass::StorageBuffer):
            return core::AddressSpace::kStorage;
        default:
            break;
    }
    Fail() << "unknown SPIR-V storage class: " << storage_class;
    return core::AddressSpace::kUndefined;
}

// Here kUndefined is returned only on failure, unlike in ToAddressSpace, since no case maps to it.
core::BuiltinValue EnumConverter::ToBuiltin(uint32_t builtin) {
    switch (builtin) {
        // Two builtins share one result: 0 (Position) and 15 (FragCoord) both give kPosition. The
        // mapping cannot be reversed without knowing more, such as the pipeline stage.
        case Word(spv::BuiltIn::Position):
        case Word(spv::BuiltIn::FragCoord):
            return core::BuiltinValue::kPosition;
        case Word(spv::BuiltIn::FrontFacing):
            return core::BuiltinValue::kFrontFacing;
        case Word(spv::BuiltIn::SampleId):
            return core::BuiltinValue::kSampleIndex;
        case Word(spv::BuiltIn::SampleMask):
            return core::BuiltinValue::kSampleMask;
        case Word(spv::BuiltIn::FragDepth):
            return core::BuiltinValue::kFragDepth;
        case Word(spv::BuiltIn::NumWorkgroups):
            return core::BuiltinValue::kNumWorkgroups;
        case Word(spv::BuiltIn::WorkgroupId):
            return core::BuiltinValue::kWorkgroupId;
        case Word(spv::BuiltIn::LocalInvocationId):
            return core::BuiltinValue::kLocalInvocationId;
        case Word(spv::BuiltIn::GlobalInvocationId):
            return core::BuiltinValue::kGlobalInvocationId;
        case Word(spv::BuiltIn::LocalInvocationIndex):
            return core::BuiltinValue::kLocalInvocationIndex;
        case Word(spv::BuiltIn::VertexIndex):
            return core::BuiltinValue::kVertexIndex;
        case Word(spv::BuiltIn::InstanceIndex):
            return core::BuiltinValue::kInstanceIndex;
        default:
            break;
    }
    Fail() << "unknown SPIR-V builtin: " << builtin;
    return core::BuiltinValue::kUndefined;
}

// The same number means different things by the flag: dim 1 gives k2d when arrayed is false and
// k2dArray when it is true. The arrayed branch returns on every path, so an arrayed request never
// falls through to the plain table.
core::type::TextureDimension EnumConverter::ToDim(uint32_t dim, bool arrayed) {
    using D = core::type::TextureDimension;
    if (arrayed) {
        switch (dim) {
            case Word(spv::Dim::Dim2D):
                return D::k2dArray;
            case Word(spv::Dim::Cube):
                return D::kCubeArray;
            default:
                break;
        }
        // Also reached by dimensions that are valid without layers, such as 0 (1D) and 2 (3D),
        // hence a message that names the arrayed rule.
        Fail() << "arrayed dimension must be 2D or Cube. Got " << static_cast<int32_t>(dim);
        return D::kNone;
    }
    switch (dim) {
        case Word(spv::Dim::Dim1D):
            return D::k1d;
        case Word(spv::Dim::Dim2D):
            return D::k2d;
        case Word(spv::Dim::Dim3D):
            return D::k3d;
        case Word(spv::Dim::Cube):
            return D::kCube;
        default:
            break;
    }
    Fail() << "invalid dimension: " << static_cast<int32_t>(dim);
    return D::kNone;
}

// The accepted numbers are not one contiguous range: 6 (Rg32f) converts, 7 fails, and 35 (Rg32ui)
// converts again. A range check could not replace the cases.
core::TexelFormat EnumConverter::ToTexelFormat(uint32_t format) {
    using F = core::TexelFormat;
    switch (format) {
        // An Unknown format is a valid input and leaves the flag alone, though its result equals
        // the one returned on failure.
        case Word(spv::ImageFormat::Unknown):
            return F::kUndefined;
        case Word(spv::ImageFormat::Rgba32f):
            return F::kRgba32Float;
        case Word(spv::ImageFormat::Rgba16f):
            return F::kRgba16Float;
        case Word(spv::ImageFormat::R32f):
            return F::kR32Float;
        case Word(spv::ImageFormat::Rgba8):
            return F::kRgba8Unorm;
        case Word(spv::ImageFormat::Rgba8Snorm):
            return F::kRgba8Snorm;
        case Word(spv::ImageFormat::Rg32f):
            return F::kRg32Float;
        case Word(spv::ImageFormat::Rgba32i):
            return F::kRgba32Sint;
        case Word(spv::ImageFormat::Rgba16i):
            return F::kRgba16Sint;
        case Word(spv::ImageFormat::Rgba8i):
            return F::kRgba8Sint;
        case Word(spv::ImageFormat::R32i):
            return F::kR32Sint;
        case Word(spv::ImageFormat::Rg32i):
            return F::kRg32Sint;
        case Word(spv::ImageFormat::Rgba32ui):
            return F::kRgba32Uint;
        case Word(spv::ImageFormat::Rgba16ui):
            return F::kRgba16Uint;
        case Word(spv::ImageFormat::Rgba8ui):
            return F::kRgba8Uint;
        case Word(spv::ImageFormat::R32ui):
            return F::kR32Uint;
        case Word(spv::ImageFormat::Rg32ui):
            return F::kRg32Uint;
        default:
            break;
    }
    // The cast makes the message signed, so 4294967295 is reported as -1. The switch above still
    // compares the unsigned value.
    Fail() << "invalid image format: " << static_cast<int32_t>(format);
    return F::kUndefined;
}

}  // namespace kest::spirv::reader::ast_parser
