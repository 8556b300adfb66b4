// Tests of the enum converter and the handle usage record.

#include "kest/lang/spirv/reader/ast_parser/enum_converter.h"

#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/spirv/reader/ast_parser/usage.h"

namespace kest::spirv::reader::ast_parser {
namespace {

// Checks the converter from both sides, and the handle usage record on its own. The fixture wires
// a flag and an error text into a stream and that stream into a converter, which serves the tests
// where every conversion should succeed. Tests of failing input build a fresh flag, text and
// converter for each case instead, because a cleared flag is never set again and messages pile up
// in one text. The usage test needs none of this and works on plain values.
class SpirvReaderEnumConverterTest : public testing::Test {
  protected:
    bool success_ = true;
    StringStream errors_;
    // Takes only the addresses of the two members above. It has to be declared before the
    // converter, which copies it during construction, as members are initialized in declaration
    // order.
    FailStream fail_stream_{&success_, &errors_};
    EnumConverter converter_{fail_stream_};
};

// Uses literal numbers rather than enumerator names, so it also pins the numeric values the
// converter sees in a module: 12 is StorageBuffer, 43 is InstanceIndex and 35 is Rg32ui.
TEST_F(SpirvReaderEnumConverterTest, Conversions) {
    EXPECT_EQ(converter_.ToAddressSpace(0), core::AddressSpace::kUndefined);
    EXPECT_EQ(converter_.ToAddressSpace(12), core::AddressSpace::kStorage);
    EXPECT_EQ(converter_.ToBuiltin(15), core::BuiltinValue::kPosition);
    EXPECT_EQ(converter_.ToBuiltin(0), core::BuiltinValue::kPosition);
    EXPECT_EQ(converter_.ToBuiltin(43), core::BuiltinValue::kInstanceIndex);
    EXPECT_EQ(converter_.ToPipelineStage(4), ast::PipelineStage::kFragment);
    EXPECT_EQ(converter_.ToDim(1, true), core::type::TextureDimension::k2dArray);
    EXPECT_EQ(converter_.ToDim(3, false), core::type::TextureDimension::kCube);
    // The result alone would look the same after a failure. The flag check at the end is what
    // proves that format 0 was accepted.
    EXPECT_EQ(converter_.ToTexelFormat(0), core::TexelFormat::kUndefined);
    EXPECT_EQ(converter_.ToTexelFormat(35), core::TexelFormat::kRg32Uint);
    EXPECT_TRUE(success_);
}

// Every row of the tables, by the numbers of the SPIR-V grammar.
TEST_F(SpirvReaderEnumConverterTest, EveryConversion) {
    using core::AddressSpace;
    using core::BuiltinValue;
    using core::TexelFormat;
    using core::type::TextureDimension;
    const std::pair<spv::ExecutionModel, ast::PipelineStage> stages[] = {
        {spv::ExecutionModel::Vertex, ast::PipelineStage::kVertex},
        {spv::ExecutionModel::Fragment, ast::PipelineStage::kFragment},
        {spv::ExecutionModel::GLCompute, ast::PipelineStage::kCompute},
    };
    // The converter takes raw numbers, so each enumerator is cast back to its word before the
    // call.
    for (const auto& [model, stage] : stages) {
        EXPECT_EQ(converter_.ToPipelineStage(static_cast<uint32_t>(model)), stage);
    }
    const std::pair<spv::StorageClass, AddressSpace> address_spaces[] = {
        {spv::StorageClass::UniformConstant, AddressSpace::kUndefined},
        {spv::StorageClass::Input, AddressSpace::kIn},
        {spv::StorageClass::Uniform, AddressSpace::kUniform},
        {spv::StorageClass::Output, AddressSpace::kOut},
        {spv::StorageClass::Workgroup, AddressSpace::kWorkgroup},
        {spv::StorageClass::Private, AddressSpace::kPrivate},
        {spv::StorageClass::Function, AddressSpace::kFunction},
        {spv::StorageClass::StorageBuffer, AddressSpace::kStorage},
    };
    for (const auto& [storage_class, address_space] : address_spaces) {
        EXPECT_EQ(converter_.ToAddressSpace(static_cast<uint32_t>(storage_class)), address_space);
    }
    // Has a row for each case label of the switch, including both sources of kPosition. A builtin
    // added to the converter is not covered until it gets a row here.
    const std::pair<spv::BuiltIn, BuiltinValue> builtins[] = {
        {spv::BuiltIn::Position, BuiltinValue::kPosition},
        {spv::BuiltIn::FragCoord, BuiltinValue::kPosition},
        {spv::BuiltIn::FrontFacing, BuiltinValue::kFrontFacing},
        {spv::BuiltIn::SampleId, BuiltinValue::kSampleIndex},
        {spv::BuiltIn::SampleMask, BuiltinValue::kSampleMask},
        {spv::BuiltIn::FragDepth, BuiltinValue::kFragDepth},
        {spv::BuiltIn::NumWorkgroups, BuiltinValue::kNumWorkgroups},
        {spv::BuiltIn::WorkgroupId, BuiltinValue::kWorkgroupId},
        {spv::BuiltIn::LocalInvocationId, BuiltinValue::kLocalInvocationId},
        {spv::BuiltIn::GlobalInvocationId, BuiltinValue::kGlobalInvocationId},
        {spv::BuiltIn::LocalInvocationIndex, BuiltinValue::kLocalInvocationIndex},
        {spv::BuiltIn::VertexIndex, BuiltinValue::kVertexIndex},
        {spv::BuiltIn::InstanceIndex, BuiltinValue::kInstanceIndex},
    };
    for (const auto& [builtin, value] : builtins) {
        EXPECT_EQ(converter_.ToBuiltin(static_cast<uint32_t>(builtin)), value);
    }
    // The flag is part of the key: Dim2D and Cube appear twice with different results, while Dim1D
    // and Dim3D appear only without layers.
    const std::tuple<spv::Dim, bool, TextureDimension> dims[] = {
        {spv::Dim::Dim1D, false, TextureDimension::k1d},
        {spv::Dim::Dim2D, false, TextureDimension::k2d},
        {spv::Dim::Dim3D, false, TextureDimension::k3d},
        {spv::Dim::Cube, false, TextureDimension::kCube},
        {spv::Dim::Dim2D, true, TextureDimension::k2dArray},
        {spv::Dim::Cube, true, TextureDimension::kCubeArray},
    };
    for (const auto& [dim, arrayed, dimension] : dims) {
        EXPECT_EQ(converter_.ToDim(static_cast<uint32_t>(dim), arrayed), dimension);
    }
    const std::pair<spv::ImageFormat, TexelFormat> formats[] = {
        {spv::ImageFormat::Unknown, TexelFormat::kUndefined},
        {spv::ImageFormat::Rgba32f, TexelFormat::kRgba32Float},
        {spv::ImageFormat::Rgba16f, TexelFormat::kRgba16Float},
        {spv::ImageFormat::R32f, TexelFormat::kR32Float},
        {spv::ImageFormat::Rgba8, TexelFormat::kRgba8Unorm},
        {spv::ImageFormat::Rgba8Snorm, TexelFormat::kRgba8Snorm},
        {spv::ImageFormat::Rg32f, TexelFormat::kRg32Float},
        {spv::ImageFormat::Rgba32i, TexelFormat::kRgba32Sint},
        {spv::ImageFormat::Rgba16i, TexelFormat::kRgba16Sint},
        {spv::ImageFormat::Rgba8i, TexelFormat::kRgba8Sint},
        {spv::ImageFormat::R32i, TexelFormat::kR32Sint},
        {spv::ImageFormat::Rg32i, TexelFormat::kRg32Sint},
        {spv::ImageFormat::Rgba32ui, TexelFormat::kRgba32Uint},
        {spv::ImageFormat::Rgba16ui, TexelFormat::kRgba16Uint},
        {spv::ImageFormat::Rgba8ui, TexelFormat::kRgba8Uint},
        {spv::ImageFormat::R32ui, TexelFormat::kR32Uint},
        {spv::ImageFormat::Rg32ui, TexelFormat::kRg32Uint},
    };
    for (const auto& [image_format, texel_format] : formats) {
        EXPECT_EQ(converter_.ToTexelFormat(static_cast<uint32_t>(image_format)), texel_format);
    }
    // One check is enough for all the loops above, since no later success can restore a cleared
    // flag. The collected text shows which number was refused.
    EXPECT_TRUE(success_) << errors_.str();

    // Every other value of each table fails: a sample of them, the first past the known ones
    // and the largest among them.
    struct Failure {
        // Returns nothing, so these rows check only the flag and the message. The values returned
        // on failure are compared in the Failures test.
        std::function<void(EnumConverter&)> convert;
        const char* message;
    };
    // The numbers sit at gaps and edges of the tables: model 3 lies between Vertex (0) and
    // Fragment (4), model 6 follows GLCompute (5), class 13 follows StorageBuffer (12), and
    // builtin 41 comes just before VertexIndex (42). Dimension 0 fails here only because it is
    // arrayed.
    const Failure failures[] = {
        {[](EnumConverter& c) { c.ToPipelineStage(3); }, "unknown SPIR-V execution model: 3"},
        {[](EnumConverter& c) { c.ToPipelineStage(6); }, "unknown SPIR-V execution model: 6"},
        {[](EnumConverter& c) { c.ToAddressSpace(5); }, "unknown SPIR-V storage class: 5"},
        {[](EnumConverter& c) { c.ToAddressSpace(13); }, "unknown SPIR-V storage class: 13"},
        {[](EnumConverter& c) { c.ToBuiltin(41); }, "unknown SPIR-V builtin: 41"},
        {[](EnumConverter& c) { c.ToDim(5, false); }, "invalid dimension: 5"},
        {[](EnumConverter& c) { c.ToDim(0, true); }, "arrayed dimension must be 2D or Cube. Got 0"},
        {[](EnumConverter& c) { c.ToTexelFormat(7); }, "invalid image format: 7"},
        {[](EnumConverter& c) { c.ToTexelFormat(36); }, "invalid image format: 36"},
    };
    for (const Failure& failure : failures) {
        bool success = true;
        StringStream errors;
        // The temporary stream is gone after this statement. The converter keeps its own copy,
        // whose pointers refer to the two locals above.
        EnumConverter converter(FailStream(&success, &errors));
        failure.convert(converter);
        EXPECT_FALSE(success) << failure.message;
        EXPECT_EQ(errors.str(), failure.message);
    }
}

TEST_F(SpirvReaderEnumConverterTest, Failures) {
    struct Case {
        // Compares the returned value inside the lambda and gives back a bool, so converters with
        // different result types fit in one table.
        std::function<bool(EnumConverter&)> convert;
        const char* message;
    };
    const Case cases[] = {
        {[](EnumConverter& c) { return c.ToAddressSpace(9) == core::AddressSpace::kUndefined; },
         "unknown SPIR-V storage class: 9"},
        {[](EnumConverter& c) { return c.ToBuiltin(1) == core::BuiltinValue::kUndefined; },
         "unknown SPIR-V builtin: 1"},
        {[](EnumConverter& c) { return c.ToPipelineStage(1) == ast::PipelineStage::kNone; },
         "unknown SPIR-V execution model: 1"},
        {[](EnumConverter& c) { return c.ToDim(2, true) == core::type::TextureDimension::kNone; },
         "arrayed dimension must be 2D or Cube. Got 2"},
        {[](EnumConverter& c) { return c.ToDim(4, false) == core::type::TextureDimension::kNone; },
         "invalid dimension: 4"},
        {[](EnumConverter& c) { return c.ToTexelFormat(34) == core::TexelFormat::kUndefined; },
         "invalid image format: 34"},
        {[](EnumConverter& c) {
             // The largest 32-bit number shows the signed cast in the message: all bits set reads
             // as -1.
             return c.ToTexelFormat(4294967295u) == core::TexelFormat::kUndefined;
         },
         "invalid image format: -1"},
    };
    for (const Case& c : cases) {
        bool success = true;
        StringStream errors;
        EnumConverter converter(FailStream(&success, &errors));
        EXPECT_TRUE(c.convert(converter)) << c.message;
        EXPECT_FALSE(success) << c.message;
        // An exact match, so it also proves that the conversion reported once: a second message
        // would be appended to the same text.
        EXPECT_EQ(errors.str(), c.message);
    }
}

// Separates two questions about a record: IsValid asks whether the recorded uses can go together,
// and IsComplete whether they are enough to settle the kind of handle. An empty record passes the
// first and fails the second.
TEST(SpirvReaderUsageTest, RecordsAndChecks) {
    Usage empty;
    EXPECT_TRUE(empty.IsValid());
    EXPECT_FALSE(empty.IsComplete());
    EXPECT_EQ(empty.ToString(), "Usage()");

    Usage comparison;
    comparison.AddComparisonSampler();
    EXPECT_TRUE(comparison.IsValid());
    EXPECT_TRUE(comparison.IsComplete());
    EXPECT_EQ(comparison.ToString(), "Usage(Sampler( comparison ))");

    // One call is expected to record two facts: a depth texture counts as sampled too, as the
    // printed form shows.
    Usage depth;
    depth.AddDepthTexture();
    EXPECT_TRUE(depth.IsComplete());
    EXPECT_EQ(depth.ToString(), "Usage(Texture( is_sampled depth ))");

    // Each use is fine alone, but one texture cannot be both sampled and written as storage.
    Usage sampled_and_written;
    sampled_and_written.AddSampledTexture();
    sampled_and_written.AddStorageWriteTexture();
    EXPECT_FALSE(sampled_and_written.IsValid());

    // A sampler conflicts with storage access, while the next case shows that it goes together
    // with a sampled texture.
    Usage sampler_and_read;
    sampler_and_read.AddSampler();
    sampler_and_read.AddStorageReadTexture();
    EXPECT_FALSE(sampler_and_read.IsValid());

    Usage sampler_and_texture;
    sampler_and_texture.AddSampler();
    sampler_and_texture.AddSampledTexture();
    EXPECT_TRUE(sampler_and_texture.IsComplete());
    // The sampler part is printed before the texture part, and a plain sampler leaves its brackets
    // empty.
    EXPECT_EQ(sampler_and_texture.ToString(), "Usage(Sampler( )Texture( is_sampled ))");

    // Knowing only that the handle is a texture contradicts nothing, yet leaves open whether it is
    // sampled or storage, so the record stays incomplete.
    Usage texture;
    texture.AddTexture();
    EXPECT_TRUE(texture.IsValid());
    EXPECT_FALSE(texture.IsComplete());

    // Merging a record into itself must change nothing, which covers both repeated facts and an
    // argument that aliases the target.
    Usage twice = depth;
    twice.Add(twice);
    EXPECT_EQ(twice, depth);
    EXPECT_FALSE(twice == texture);

    Usage ms;
    ms.AddMultisampledTexture();
    EXPECT_EQ(ms.ToString(), "Usage(Texture( is_sampled ms ))");

    // Unlike sampling and writing, reading and writing may be combined, and the result still
    // counts as a storage texture.
    Usage read_write;
    read_write.AddStorageReadTexture();
    read_write.AddStorageWriteTexture();
    EXPECT_TRUE(read_write.IsComplete());
    EXPECT_TRUE(read_write.IsStorageTexture());
    EXPECT_EQ(read_write.ToString(), "Usage(Texture( read write ))");
    StringStream printed;
    printed << read_write;
    EXPECT_EQ(printed.str(), "Usage(Texture( read write ))");

    // Both inputs are valid and complete on their own. The conflict, sampled against storage,
    // arises only from the merge, and an invalid record must not count as complete.
    Usage merged = sampler_and_texture;
    merged.Add(read_write);
    EXPECT_FALSE(merged.IsValid());
    EXPECT_FALSE(merged.IsComplete());
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
