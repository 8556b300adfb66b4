// Tests of the enum converter and the handle usage record.

#include "kest/lang/spirv/reader/ast_parser/enum_converter.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/usage.h"

namespace kest::spirv::reader::ast_parser {
namespace {

class SpirvReaderEnumConverterTest : public testing::Test {
  protected:
    bool success_ = true;
    StringStream errors_;
    FailStream fail_stream_{&success_, &errors_};
    EnumConverter converter_{fail_stream_};
};

TEST_F(SpirvReaderEnumConverterTest, Conversions) {
    EXPECT_EQ(converter_.ToAddressSpace(0), core::AddressSpace::kUndefined);
    EXPECT_EQ(converter_.ToAddressSpace(12), core::AddressSpace::kStorage);
    EXPECT_EQ(converter_.ToBuiltin(15), core::BuiltinValue::kPosition);
    EXPECT_EQ(converter_.ToBuiltin(0), core::BuiltinValue::kPosition);
    EXPECT_EQ(converter_.ToBuiltin(43), core::BuiltinValue::kInstanceIndex);
    EXPECT_EQ(converter_.ToPipelineStage(4), ast::PipelineStage::kFragment);
    EXPECT_EQ(converter_.ToDim(1, true), core::type::TextureDimension::k2dArray);
    EXPECT_EQ(converter_.ToDim(3, false), core::type::TextureDimension::kCube);
    EXPECT_EQ(converter_.ToTexelFormat(0), core::TexelFormat::kUndefined);
    EXPECT_EQ(converter_.ToTexelFormat(35), core::TexelFormat::kRg32Uint);
    EXPECT_TRUE(success_);
}

TEST_F(SpirvReaderEnumConverterTest, Failures) {
    struct Case {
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
        EXPECT_EQ(errors.str(), c.message);
    }
}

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

    Usage depth;
    depth.AddDepthTexture();
    EXPECT_TRUE(depth.IsComplete());
    EXPECT_EQ(depth.ToString(), "Usage(Texture( is_sampled depth ))");

    Usage sampled_and_written;
    sampled_and_written.AddSampledTexture();
    sampled_and_written.AddStorageWriteTexture();
    EXPECT_FALSE(sampled_and_written.IsValid());

    Usage sampler_and_read;
    sampler_and_read.AddSampler();
    sampler_and_read.AddStorageReadTexture();
    EXPECT_FALSE(sampler_and_read.IsValid());

    Usage sampler_and_texture;
    sampler_and_texture.AddSampler();
    sampler_and_texture.AddSampledTexture();
    EXPECT_TRUE(sampler_and_texture.IsComplete());
    EXPECT_EQ(sampler_and_texture.ToString(), "Usage(Sampler( )Texture( is_sampled ))");

    Usage texture;
    texture.AddTexture();
    EXPECT_TRUE(texture.IsValid());
    EXPECT_FALSE(texture.IsComplete());

    Usage twice = depth;
    twice.Add(twice);
    EXPECT_EQ(twice, depth);
    EXPECT_FALSE(twice == texture);

    Usage ms;
    ms.AddMultisampledTexture();
    EXPECT_EQ(ms.ToString(), "Usage(Texture( is_sampled ms ))");
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
