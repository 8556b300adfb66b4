// Tests of the generated validators of every enumeration and bitmask of the C interface.

#include "vorn/native/validation_utils_autogen.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native {
namespace {

using Validator = vorn::Result<void, ErrorData> (*)(uint32_t);

// Wraps a validator of any enum or flags type in a function that takes a plain uint32_t. The
// validator is a template argument and not a runtime one, so each instantiation is an ordinary
// function whose address fits the `Validator` pointer. That lets one table hold validators with
// different parameter types, and one loop run them all.
template <typename T, vorn::Result<void, ErrorData> (*Validate)(T)>
vorn::Result<void, ErrorData> Call(uint32_t value) {
    // The cast also lets through numbers that no enumerator names, which the rejection checks
    // depend on.
    return Validate(static_cast<T>(value));
}

// Both ends are included, so {0, 0} stands for the single value 0.
struct Range {
    uint32_t first;
    uint32_t last;
};

// The accepted values of every enumeration and bitmask of the C interface.
struct Family {
    const char* type;  // the C name, as the message spells it
    Validator validate;
    // Values between two ranges count as rejected: {0, 0} and {2, 3} for PresentMode leave out 1.
    std::vector<Range> accepted;
};

// Builds the message name, the C type and the validator's name from one token, so they cannot
// drift apart. The ranges are variadic because their braces contain commas, which the preprocessor
// would otherwise take as argument separators.
#define VORN_ENUM(NAME, ...)                                \
    Family {                                                \
        "WGPU" #NAME, &Call<WGPU##NAME, &Validate##NAME>, { \
            __VA_ARGS__                                     \
        }                                                   \
    }
// For a bitmask the C type ends in Flags, but the name in the message does not:
// WGPUBufferUsageFlags is reported as WGPUBufferUsage. One range from 0 is enough, since the known
// bits are the lowest ones and every combination of them lies below their sum; three bits give 0
// to 7.
#define VORN_FLAGS(NAME, ...)                                      \
    Family {                                                       \
        "WGPU" #NAME, &Call<WGPU##NAME##Flags, &Validate##NAME>, { \
            __VA_ARGS__                                            \
        }                                                          \
    }

// The table is built on the first call and shared afterwards, so references to its rows stay valid
// for the whole run.
const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        VORN_ENUM(AdapterType, {0, 3}),
        VORN_ENUM(AddressMode, {0, 2}),
        VORN_ENUM(AlphaMode, {0, 2}),
        VORN_ENUM(BackendType, {1, 8}),
        VORN_ENUM(BlendFactor, {0, 16}),
        VORN_ENUM(BlendOperation, {0, 4}),
        VORN_ENUM(BufferBindingType, {1, 3}),
        VORN_ENUM(BufferMapAsyncStatus, {0, 8}),
        VORN_ENUM(BufferMapState, {0, 2}),
        VORN_ENUM(CallbackMode, {0, 2}),
        VORN_ENUM(CompareFunction, {1, 8}),
        VORN_ENUM(CompilationInfoRequestStatus, {0, 3}),
        VORN_ENUM(CompilationMessageType, {0, 2}),
        VORN_ENUM(CreatePipelineAsyncStatus, {0, 5}),
        VORN_ENUM(CullMode, {0, 2}),
        VORN_ENUM(DeviceLostReason, {0, 1}),
        VORN_ENUM(ErrorFilter, {0, 2}),
        VORN_ENUM(ErrorType, {0, 5}),
        VORN_ENUM(ExternalTextureRotation, {0, 3}),
        VORN_ENUM(FeatureName, {1, 12}, {1002, 1023}, {1100, 1108}, {1200, 1204}),
        VORN_ENUM(FilterMode, {0, 1}),
        VORN_ENUM(FrontFace, {0, 1}),
        VORN_ENUM(IndexFormat, {0, 2}),
        VORN_ENUM(LoadOp, {0, 2}),
        VORN_ENUM(LoggingType, {0, 3}),
        VORN_ENUM(MipmapFilterMode, {0, 1}),
        VORN_ENUM(PipelineStatisticName, {0, 4}),
        VORN_ENUM(PowerPreference, {0, 2}),
        VORN_ENUM(PresentMode, {0, 0}, {2, 3}),
        VORN_ENUM(PrimitiveTopology, {0, 4}),
        VORN_ENUM(QueryType, {0, 2}),
        VORN_ENUM(QueueWorkDoneStatus, {0, 3}),
        VORN_ENUM(RequestAdapterStatus, {0, 3}),
        VORN_ENUM(RequestDeviceStatus, {0, 2}),
        VORN_ENUM(SType, {1, 9}, {11, 15}, {1000, 1000}, {1003, 1018}, {1100, 1109}, {1200, 1213}),
        VORN_ENUM(SamplerBindingType, {1, 3}),
        VORN_ENUM(SharedFenceType, {1, 5}),
        VORN_ENUM(StencilOperation, {0, 7}),
        VORN_ENUM(StorageTextureAccess, {1, 3}),
        VORN_ENUM(StoreOp, {0, 2}),
        VORN_ENUM(TextureAspect, {0, 4}),
        VORN_ENUM(TextureDimension, {0, 2}),
        VORN_ENUM(TextureFormat, {1, 103}),
        VORN_ENUM(TextureSampleType, {1, 5}),
        VORN_ENUM(TextureViewDimension, {1, 6}),
        VORN_ENUM(VertexFormat, {1, 31}),
        VORN_ENUM(VertexStepMode, {0, 2}),
        VORN_ENUM(WaitStatus, {0, 5}),
        VORN_FLAGS(BufferUsage, {0, 0x3FF}),
        VORN_FLAGS(ColorWriteMask, {0, 0xF}),
        VORN_FLAGS(MapMode, {0, 0x3}),
        VORN_FLAGS(ShaderStage, {0, 0x7}),
        VORN_FLAGS(TextureUsage, {0, 0x7F}),
    };
    return families;
}

#undef VORN_ENUM
#undef VORN_FLAGS

// The ranges are the expected answer, independent of the validators. For SType, 10 falls between
// {1, 9} and {11, 15}, matches neither and is rejected.
bool IsAccepted(const Family& family, uint32_t value) {
    for (const Range& range : family.accepted) {
        if (value >= range.first && value <= range.last) {
            return true;
        }
    }
    return false;
}

// Every accepted value, both neighbours of every range, and patterns that read as negative.
std::vector<uint32_t> Probes(const Family& family) {
    // The fixed probes lie at the low end, around the blocks that start at 1000, 1100 and 1200,
    // and at the top of the 32-bit range. Whether one is valid depends on the family, which
    // IsAccepted decides later.
    std::vector<uint32_t> probes = {0,          1,          2,          3,         999,
                                    1000,       1001,       1099,       1199,      1299,
                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const Range& range : family.accepted) {
        // A range must end below 0xFFFFFFFF, or `value` would wrap to 0 and the loop would not
        // finish.
        for (uint32_t value = range.first; value <= range.last; ++value) {
            probes.push_back(value);
        }
        // Without this check, a range starting at 0 would wrap to 0xFFFFFFFF and not give a
        // neighbour.
        if (range.first > 0) {
            probes.push_back(range.first - 1);
        }
        // For PresentMode the two ranges add 0, 1, then 2, 3, 1, 4. Repeated probes do no harm, as
        // each one is judged on its own.
        probes.push_back(range.last + 1);
    }
    return probes;
}

TEST(ValidationUtils, ThereIsOneValidatorPerEnumerationAndBitmask) {
    // 48 enumerations and 5 bitmasks. A row added to the table or dropped from it has to change
    // this number too.
    EXPECT_EQ(Families().size(), 53u);
}

TEST(ValidationUtils, EachFamilyAcceptsItsSetAndRejectsEverythingElseWithItsMessage) {
    for (const Family& family : Families()) {
        for (uint32_t value : Probes(family)) {
            // Adds the type and the value to any failure inside the loop, which would otherwise
            // not show which of the many probes went wrong.
            SCOPED_TRACE(std::string(family.type) + " " + std::to_string(value));
            auto result = family.validate(value);
            if (IsAccepted(family, value)) {
                EXPECT_TRUE(result.IsSuccess());
                continue;
            }
            // Has to be fatal, because the lines below take the error out of the result. A value
            // accepted by mistake therefore ends the whole test at that point.
            ASSERT_TRUE(result.IsError());
            auto error = result.TakeError();
            EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
            EXPECT_EQ(error->GetMessage(),
                      "Value " + std::to_string(value) + " is invalid for " + family.type + ".");
            // One frame is expected, that of the validator itself; the `Call` wrapper adds none.
            ASSERT_EQ(error->GetBacktrace().size(), 1u);
            // The function is the validator named after the type without its WGPU prefix.
            EXPECT_EQ(std::string(error->GetBacktrace()[0].function),
                      std::string("Validate") + (family.type + 4));
        }
    }
}

// The message is written out in full here, whereas the table test assembles it from the family's
// name, so these cases also pin the exact wording.
struct MessageCase {
    Validator validate;
    uint32_t value;
    const char* message;
};

TEST(ValidationUtils, MessagesShowTheValueAsAnUnsignedNumber) {
    // Several values sit right at a boundary: 104 follows the last texture format 103, 0x400 is
    // the first bit above 0x3FF and prints as 1024, and 0x80 is the first above 0x7F. 0xFFFFFFFF
    // must print as 4294967295 and not as -1.
    const MessageCase cases[] = {
        {&Call<WGPUPresentMode, &ValidatePresentMode>, 1,
         "Value 1 is invalid for WGPUPresentMode."},
        {&Call<WGPUTextureFormat, &ValidateTextureFormat>, 104,
         "Value 104 is invalid for WGPUTextureFormat."},
        {&Call<WGPUVertexFormat, &ValidateVertexFormat>, 0,
         "Value 0 is invalid for WGPUVertexFormat."},
        {&Call<WGPUSType, &ValidateSType>, 10, "Value 10 is invalid for WGPUSType."},
        {&Call<WGPUTextureAspect, &ValidateTextureAspect>, 0xFFFFFFFF,
         "Value 4294967295 is invalid for WGPUTextureAspect."},
        {&Call<WGPUBufferUsageFlags, &ValidateBufferUsage>, 0x400,
         "Value 1024 is invalid for WGPUBufferUsage."},
        {&Call<WGPUTextureUsageFlags, &ValidateTextureUsage>, 0x80,
         "Value 128 is invalid for WGPUTextureUsage."},
        {&Call<WGPUMapModeFlags, &ValidateMapMode>, 0xFFFFFFFF,
         "Value 4294967295 is invalid for WGPUMapMode."},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.message);
        auto result = c.validate(c.value);
        ASSERT_TRUE(result.IsError());
        EXPECT_EQ(result.TakeError()->GetMessage(), c.message);
    }
}

TEST(ValidationUtils, TheBacktraceNamesTheValidatorInItsGeneratedSource) {
    // Calls the validator directly and not through `Call`. Texture formats start at 1, so 0 is
    // certain to give an error.
    auto result = ValidateTextureFormat(static_cast<WGPUTextureFormat>(0));
    ASSERT_TRUE(result.IsError());
    auto error = result.TakeError();
    ASSERT_EQ(error->GetBacktrace().size(), 1u);
    EXPECT_STREQ(error->GetBacktrace()[0].function, "ValidateTextureFormat");
    EXPECT_STREQ(error->GetBacktrace()[0].file, "src/vorn/native/validation_utils_autogen.cc");
    // Only a positive line is required, since the exact number moves whenever the generated source
    // changes.
    EXPECT_GT(error->GetBacktrace()[0].line, 0);
}

TEST(ValidationUtils, UndefinedKeepsItsMeaningWhereCallersGiveItOne) {
    // These five types have 0 inside their accepted range, so the validator lets Undefined pass
    // and its meaning is left to the caller.
    EXPECT_TRUE(ValidateIndexFormat(WGPUIndexFormat_Undefined).IsSuccess());
    EXPECT_TRUE(ValidateLoadOp(WGPULoadOp_Undefined).IsSuccess());
    EXPECT_TRUE(ValidateStoreOp(WGPUStoreOp_Undefined).IsSuccess());
    EXPECT_TRUE(ValidatePowerPreference(WGPUPowerPreference_Undefined).IsSuccess());
    EXPECT_TRUE(ValidateDeviceLostReason(WGPUDeviceLostReason_Undefined).IsSuccess());
    // The ranges of these three start at 1, so their zero value is an error like any other unknown
    // number.
    EXPECT_TRUE(ValidateVertexFormat(WGPUVertexFormat_Undefined).IsError());
    EXPECT_TRUE(ValidateTextureFormat(WGPUTextureFormat_Undefined).IsError());
    EXPECT_TRUE(ValidateSType(WGPUSType_Invalid).IsError());
}

}  // namespace
}  // namespace vorn::native
