// Tests of object creation through the C functions: content caches, pipelines and error objects.

#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/device.h"
#include "vorn/native/sampler.h"
#include "vorn/native/test_utils.h"

namespace vorn::native {
namespace {

using testing_utils::CreateShaderModule;
using testing_utils::NullDevice;
using testing_utils::WithoutLineNumbers;

// Checks creation through the C functions on a null device: that equal descriptors share one
// object, that asynchronous pipelines answer once through the callback queue, and that failed
// creations give error objects later calls reject. Errors and callbacks reach the tests only after
// a flush, so most tests create, flush and then read the recorder or an AsyncAnswer. Handles are
// compared as pointers to prove sharing, and each handle received is released separately, even
// when several name the same object.
constexpr char kComputeSource[] = "@compute @workgroup_size(1) fn main() {}";

// The layout stays null, so a valid pipeline gets its default layout from the shader. Tests pass a
// null module to get a descriptor that fails validation.
WGPUComputePipelineDescriptor ComputeDescriptor(WGPUShaderModule module) {
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.compute.module = module;
    descriptor.compute.entryPoint = "main";
    return descriptor;
}

/// What one asynchronous pipeline creation called back with.
struct AsyncAnswer {
    // Counted rather than flagged, so a callback that runs twice is caught.
    int calls = 0;
    // Starts at a value that none of the tests expects, so a callback that never ran cannot pass a
    // status check.
    WGPUCreatePipelineAsyncStatus status = WGPUCreatePipelineAsyncStatus_Force32;
    // The reference belongs to whoever holds the answer, so a test must release any pipeline that
    // is not null.
    WGPUComputePipeline pipeline = nullptr;
    std::string message;

    // Receives the address of an AsyncAnswer as userdata, so that object must stay alive and in
    // place until the callback has run.
    static void OnCompute(WGPUCreatePipelineAsyncStatus status,
                          WGPUComputePipeline pipeline,
                          const char* message,
                          void* userdata) {
        auto* answer = static_cast<AsyncAnswer*>(userdata);
        ++answer->calls;
        answer->status = status;
        answer->pipeline = pipeline;
        // A null message is stored as (null), so the check for an empty message in ExpectSuccess
        // also proves that the pointer was not null.
        answer->message = message != nullptr ? message : "(null)";
    }
};

/// Starts an asynchronous creation, which calls back only from the callback queue, and flushes it.
AsyncAnswer CreateAsyncAndFlush(NullDevice& null, const WGPUComputePipelineDescriptor& descriptor) {
    // The callback writes to this local through userdata, which is why the flush has to happen
    // before the function returns.
    AsyncAnswer answer;
    wgpuDeviceCreateComputePipelineAsync(null.device, &descriptor, &AsyncAnswer::OnCompute,
                                         &answer);
    EXPECT_EQ(answer.calls, 0) << "the callback runs from the callback queue";
    null.Flush();
    EXPECT_EQ(answer.calls, 1);
    return answer;
}

/// A success gives a pipeline and no message; on a lost device the pipeline is an error one.
void ExpectSuccess(const AsyncAnswer& answer, bool error_pipeline) {
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_Success);
    EXPECT_EQ(answer.message, "");
    // A failed ASSERT leaves only this helper, not the calling test, but it keeps a null handle
    // away from IsErrorObject.
    ASSERT_NE(answer.pipeline, nullptr);
    EXPECT_EQ(IsErrorObject(answer.pipeline), error_pipeline);
}

// --- Content caches ------------------------------------------------------------------------------

TEST(ObjectCaches, EqualSamplersAreOneObjectAndDifferentOnesAreNot) {
    NullDevice null;
    // A null descriptor asks for the defaults, so these two calls describe the same sampler.
    WGPUSampler first = wgpuDeviceCreateSampler(null.device, nullptr);
    WGPUSampler second = wgpuDeviceCreateSampler(null.device, nullptr);
    EXPECT_EQ(first, second);
    WGPUSamplerDescriptor linear = DefaultSamplerDescriptor();
    linear.magFilter = WGPUFilterMode_Linear;
    WGPUSampler other = wgpuDeviceCreateSampler(null.device, &linear);
    // Only the magnification filter differs from the defaults, and that is enough to give a
    // separate object.
    EXPECT_NE(other, first);
    EXPECT_FALSE(IsErrorObject(other));
    // A single linear filter makes the sampler filtering; the defaults, with no linear filter, are
    // checked for the opposite in BothZeroClampsFindTheSameSampler.
    EXPECT_TRUE(reinterpret_cast<SamplerBase*>(other)->IsFiltering());
    wgpuSamplerRelease(other);
    // first and second are the same pointer, but each creation handed out its own reference, so
    // both are released.
    wgpuSamplerRelease(second);
    wgpuSamplerRelease(first);
    null.Flush();
    // Adds one failure per error with its message, which says more than a wrong count would.
    for (const auto& error : null.recorder.uncaptured) {
        ADD_FAILURE() << error.message;
    }
}

// One row of the sampler table: the descriptor fields that vary between cases, and the error
// expected for them.
struct SamplerCase {
    // Becomes part of the test's name, so it must be unique in the table and made of characters
    // that are valid in an identifier.
    const char* name;
    float lod_min;
    float lod_max;
    uint16_t anisotropy;
    WGPUFilterMode min_filter;
    WGPUMipmapFilterMode mipmap_filter;
    WGPUCompareFunction compare;
    const char* error;  // The first line of the error, or null when the descriptor is valid.
};

class SamplerValidation : public testing::TestWithParam<SamplerCase> {};

TEST_P(SamplerValidation, ReportsTheFirstRuleBroken) {
    const SamplerCase& c = GetParam();
    NullDevice null;
    WGPUSamplerDescriptor descriptor = {};
    descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
    descriptor.addressModeV = WGPUAddressMode_Repeat;
    descriptor.addressModeW = WGPUAddressMode_MirrorRepeat;
    // Fixed to linear in every case, so whether the anisotropy rule is met depends on the row's
    // minification and mipmap filters alone.
    descriptor.magFilter = WGPUFilterMode_Linear;
    descriptor.minFilter = c.min_filter;
    descriptor.mipmapFilter = c.mipmap_filter;
    descriptor.lodMinClamp = c.lod_min;
    descriptor.lodMaxClamp = c.lod_max;
    descriptor.compare = c.compare;
    descriptor.maxAnisotropy = c.anisotropy;
    WGPUSampler sampler = wgpuDeviceCreateSampler(null.device, &descriptor);
    // Errors reach the recorder through the callback queue, so nothing can be read from it before
    // this.
    null.Flush();
    // A failed creation still returns a handle, and its kind has to agree with the row: an error
    // object exactly when an error is expected.
    EXPECT_EQ(IsErrorObject(sampler), c.error != nullptr);
    if (c.error == nullptr) {
        EXPECT_TRUE(null.recorder.uncaptured.empty());
    } else {
        // Must stop the test on a mismatch, since element 0 is read next. It also proves that a
        // descriptor breaking several rules reports only one error.
        ASSERT_EQ(null.recorder.uncaptured.size(), 1u);
        // The whole text is compared: the rule's own line first, then the contexts from the
        // innermost outwards.
        EXPECT_EQ(null.recorder.uncaptured[0].message,
                  std::string(c.error) +
                      "\n - While validating [SamplerDescriptor]\n"
                      " - While calling [Device].CreateSampler([SamplerDescriptor]).\n");
    }
    // Error objects are counted like valid ones and need their release too.
    wgpuSamplerRelease(sampler);
}

constexpr WGPUFilterMode kNearest = WGPUFilterMode_Nearest;
constexpr WGPUFilterMode kLinear = WGPUFilterMode_Linear;
constexpr WGPUMipmapFilterMode kMipNearest = WGPUMipmapFilterMode_Nearest;
constexpr WGPUMipmapFilterMode kMipLinear = WGPUMipmapFilterMode_Linear;
// Undefined makes an ordinary sampler rather than a comparison one.
constexpr WGPUCompareFunction kNoCompare = WGPUCompareFunction_Undefined;

// The rows also fix the order of the checks. NaNBeforeOtherClampChecks has a NaN minimum and a
// maximum of -1, which breaks the negative rule as well, yet only the NaN is reported. The
// anisotropy rows show that the filter rule depends on the value: 1 is accepted with nearest
// filters, while 16 with a nearest mipmap filter is refused. An anisotropy of 0 fails a rule of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Samplers,
    SamplerValidation,
    testing::Values(
        SamplerCase{"Defaults", 0, 32, 1, kNearest, kMipNearest, kNoCompare, nullptr},
        SamplerCase{"Comparison", 0, 32, 1, kNearest, kMipNearest, WGPUCompareFunction_Less,
                    nullptr},
        SamplerCase{"NegativeClamp", -1, 32, 1, kNearest, kMipNearest, kNoCompare,
                    "LOD clamp bounds [-1.000000, 32.000000] contain contain a negative number."},
        SamplerCase{"MinAboveMax", 5, 2, 1, kNearest, kMipNearest, kNoCompare,
                    "LOD min clamp (5.000000) is larger than the max clamp (2.000000)."},
        SamplerCase{"NaNBeforeOtherClampChecks", std::numeric_limits<float>::quiet_NaN(), -1, 1,
                    kNearest, kMipNearest, kNoCompare,
                    "LOD clamp bounds [nan, -1.000000] contain a NaN."},
        SamplerCase{"AnisotropyWithLinearFilters", 0, 32, 16, kLinear, kMipLinear, kNoCompare,
                    nullptr},
        SamplerCase{"AnisotropyWithANearestMipmapFilter", 0, 32, 16, kLinear, kMipNearest,
                    kNoCompare,
                    "One of minFilter (FilterMode::Linear), magFilter (FilterMode::Linear) or "
                    "mipmapFilter (MipmapFilterMode::Nearest) is not FilterMode::Linear while "
                    "using anisotropic filter (maxAnisotropy is 16.000000)"},
        SamplerCase{"NoAnisotropy", 0, 32, 0, kNearest, kMipNearest, kNoCompare,
                    "Max anisotropy (0.000000) is less than 1."},
        SamplerCase{"InvalidMinFilter", 0, 32, 1, static_cast<WGPUFilterMode>(2), kMipNearest,
                    kNoCompare, "Value 2 is invalid for WGPUFilterMode."},
        SamplerCase{"InvalidCompare", 0, 32, 1, kNearest, kMipNearest,
                    static_cast<WGPUCompareFunction>(9),
                    "Value 9 is invalid for WGPUCompareFunction."}),
    [](const testing::TestParamInfo<SamplerCase>& info) { return info.param.name; });

// 0.0f and -0.0f compare equal but differ in their bits, so a cache key made from the raw bits
// would give two samplers here.
TEST(ObjectCaches, BothZeroClampsFindTheSameSampler) {
    NullDevice null;
    WGPUSamplerDescriptor descriptor = DefaultSamplerDescriptor();
    WGPUSampler positive = wgpuDeviceCreateSampler(null.device, &descriptor);
    descriptor.lodMinClamp = -0.0f;
    WGPUSampler negative = wgpuDeviceCreateSampler(null.device, &descriptor);
    EXPECT_EQ(positive, negative);
    EXPECT_FALSE(reinterpret_cast<SamplerBase*>(positive)->IsComparison());
    EXPECT_FALSE(reinterpret_cast<SamplerBase*>(positive)->IsFiltering());
    wgpuSamplerRelease(negative);
    wgpuSamplerRelease(positive);
}

// The source text decides: the third module differs from the others in one digit of its workgroup
// size and must be a separate object.
TEST(ObjectCaches, EqualShaderSourcesAreOneModule) {
    NullDevice null;
    WGPUShaderModule first = CreateShaderModule(null.device, kComputeSource);
    WGPUShaderModule second = CreateShaderModule(null.device, kComputeSource);
    WGPUShaderModule other =
        CreateShaderModule(null.device, "@compute @workgroup_size(2) fn main() {}");
    EXPECT_EQ(first, second);
    EXPECT_NE(other, first);
    wgpuShaderModuleRelease(other);
    wgpuShaderModuleRelease(second);
    wgpuShaderModuleRelease(first);
}

// The module has two entry points, so the third pipeline can differ from the first in its entry
// point alone, with the same module.
TEST(ObjectCaches, EqualComputePipelinesAreOneObjectWhileOneLives) {
    NullDevice null;
    WGPUShaderModule module = CreateShaderModule(
        null.device,
        "@compute @workgroup_size(1) fn main() {}\n@compute @workgroup_size(1) fn other() {}");
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(module);
    WGPUComputePipeline first = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    WGPUComputePipeline second = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    // Checked before the comparison, so that the equality below is about valid pipelines and not
    // error objects.
    ASSERT_FALSE(IsErrorObject(first));
    EXPECT_EQ(first, second);
    descriptor.compute.entryPoint = "other";
    WGPUComputePipeline other = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    EXPECT_NE(other, first);
    wgpuComputePipelineRelease(other);
    wgpuComputePipelineRelease(second);
    wgpuComputePipelineRelease(first);
    wgpuShaderModuleRelease(module);
    // Flushing before the last check brings in any error still queued; without it the empty list
    // would prove nothing.
    null.Flush();
    EXPECT_TRUE(null.recorder.uncaptured.empty());
}

// --- Asynchronous pipeline creation --------------------------------------------------------------

TEST(AsyncPipelines, ASuccessCallsBackOnceWhenFlushedAndEntersTheCacheThen) {
    NullDevice null;
    WGPUShaderModule module = CreateShaderModule(null.device, kComputeSource);
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(module);
    AsyncAnswer answer = CreateAsyncAndFlush(null, descriptor);
    ExpectSuccess(answer, /*error_pipeline=*/false);

    // Now cached: a synchronous creation and a second asynchronous one find the same pipeline.
    WGPUComputePipeline sync = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    // The asynchronous pipeline is put in the cache by its callback task, which the flush has
    // already run, so this call finds it there.
    EXPECT_EQ(sync, answer.pipeline);
    AsyncAnswer again = CreateAsyncAndFlush(null, descriptor);
    EXPECT_EQ(again.status, WGPUCreatePipelineAsyncStatus_Success);
    EXPECT_EQ(again.pipeline, answer.pipeline);
    // The second creation has its own answer, so the first one's count must still be 1.
    EXPECT_EQ(answer.calls, 1);
    // Three handles to one pipeline, each with a reference of its own.
    wgpuComputePipelineRelease(again.pipeline);
    wgpuComputePipelineRelease(sync);
    wgpuComputePipelineRelease(answer.pipeline);
    wgpuShaderModuleRelease(module);
}

TEST(AsyncPipelines, AnInvalidDescriptorReachesOnlyTheCallback) {
    NullDevice null;
    // The open scope is there to show that the failure is not reported twice: it would capture a
    // validation error if one were raised on the device.
    wgpuDevicePushErrorScope(null.device, WGPUErrorFilter_Validation);
    // The null module is what makes the descriptor invalid.
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(nullptr);
    descriptor.label = "no module";
    AsyncAnswer answer = CreateAsyncAndFlush(null, descriptor);
    wgpuDevicePopErrorScope(null.device, &testing_utils::CallbackRecorder::OnPopped,
                            &null.recorder);
    // The result of the pop is queued as well, so a second flush is needed after the one in
    // CreateAsyncAndFlush.
    null.Flush();
    EXPECT_EQ(answer.status, WGPUCreatePipelineAsyncStatus_ValidationError);
    EXPECT_EQ(answer.pipeline, nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test: further context
    // lines may follow the two given here.
    EXPECT_EQ(
        answer.message.rfind("[null] is invalid.\n"
                             " - While validating compute stage ([null], entryPoint: main).\n",
                             0),
        0u)
        << answer.message;
    ASSERT_EQ(null.recorder.popped.size(), 1u);
    // NoError means the scope was open but captured nothing, so the callback was the only one
    // told.
    EXPECT_EQ(null.recorder.popped[0].type, WGPUErrorType_NoError);
    EXPECT_TRUE(null.recorder.uncaptured.empty());
}

// The same null module gives ValidationError on a live device. After the loss the answer is
// Success with an error pipeline and an empty message, as AddComputePipelineAsyncCallbackTask does
// for a device that is not Alive.
TEST(AsyncPipelines, ALostDeviceAnswersWithAnErrorPipelineAndNoError) {
    NullDevice null;
    wgpuDeviceForceLoss(null.device, WGPUDeviceLostReason_Undefined, "gone");
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(nullptr);
    AsyncAnswer answer = CreateAsyncAndFlush(null, descriptor);
    ExpectSuccess(answer, /*error_pipeline=*/true);
    // The error pipeline carries a reference like any other, so it is released.
    wgpuComputePipelineRelease(answer.pipeline);
}

// No flush happens between the creation and the destruction, so the callback has to come while the
// device is destroyed or the NullDevice goes out of scope.
TEST(AsyncPipelines, ACreationStillPendingWhenTheDeviceGoesCallsBackOnce) {
    // Declared outside the block, so that it outlives the device and a late callback still has
    // somewhere to write.
    AsyncAnswer answer;
    {
        NullDevice null;
        WGPUShaderModule module = CreateShaderModule(null.device, kComputeSource);
        WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(module);
        wgpuDeviceCreateComputePipelineAsync(null.device, &descriptor, &AsyncAnswer::OnCompute,
                                             &answer);
        // Released while the creation may still be running, so the creation must hold whatever it
        // needs from the module.
        wgpuShaderModuleRelease(module);
        wgpuDeviceDestroy(null.device);
    }
    EXPECT_EQ(answer.calls, 1);
    // The outcome is left open, and only the single call is required. A pipeline, if one came,
    // still has to be released.
    if (answer.pipeline != nullptr) {
        wgpuComputePipelineRelease(answer.pipeline);
    }
}

// --- Error objects -------------------------------------------------------------------------------

// Each failed creation gives an error object; using it, in a call on it or as an argument of
// another call, reports a validation error naming it and never crashes.
TEST(ErrorObjects, FailedCreationsGiveErrorObjectsThatEveryUseRejects) {
    NullDevice null;
    WGPUBufferDescriptor bad_buffer = {};
    bad_buffer.usage = 0x10000;
    bad_buffer.size = 4;
    // This label is replaced further down, and the messages must then show the new one.
    bad_buffer.label = "bad";
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(null.device, &bad_buffer);
    WGPUShaderModuleDescriptor no_source = {};
    WGPUShaderModule module = wgpuDeviceCreateShaderModule(null.device, &no_source);
    WGPUSamplerDescriptor bad_sampler = {};
    bad_sampler.addressModeU = static_cast<WGPUAddressMode>(0x7f);
    WGPUSampler sampler = wgpuDeviceCreateSampler(null.device, &bad_sampler);
    // These stop the test if a creation unexpectedly succeeded, as the rest would then not be
    // exercising error objects.
    ASSERT_TRUE(IsErrorObject(buffer));
    ASSERT_TRUE(IsErrorObject(module));
    ASSERT_TRUE(IsErrorObject(sampler));
    null.Flush();
    // One error per failed creation. The list is then cleared, so that the final comparison sees
    // only errors from later uses.
    EXPECT_EQ(null.recorder.uncaptured.size(), 3u);
    null.recorder.uncaptured.clear();

    // Calls on the error objects.
    EXPECT_EQ(wgpuBufferGetSize(buffer), 4u);
    wgpuBufferSetLabel(buffer, "renamed");
    wgpuBufferUnmap(buffer);
    wgpuBufferDestroy(buffer);
    wgpuShaderModuleSetLabel(module, nullptr);
    wgpuSamplerSetLabel(sampler, "s");

    // The error objects as arguments.
    WGPUQueue queue = wgpuDeviceGetQueue(null.device);
    uint32_t word = 0;
    // Gives the first expected message, which carries the name set by wgpuBufferSetLabel above.
    wgpuQueueWriteBuffer(queue, buffer, 0, &word, sizeof(word));
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(module);
    // Gives the second message and another error object, so one failure passes on to what is built
    // from it.
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(null.device, &descriptor);
    EXPECT_TRUE(IsErrorObject(pipeline));
    // Gives the third message, this time from a call on an error object rather than from an
    // argument.
    WGPUBindGroupLayout layout = wgpuComputePipelineGetBindGroupLayout(pipeline, 0);
    EXPECT_TRUE(IsErrorObject(layout));

    null.Flush();
    std::vector<std::string> messages;
    for (const auto& error : null.recorder.uncaptured) {
        EXPECT_EQ(error.type, WGPUErrorType_Validation) << error.message;
        // Keeps the first line only, leaving the contexts out of the comparison. Without a line
        // break, find returns npos and the whole message is kept.
        messages.push_back(error.message.substr(0, error.message.find('\n')));
    }
    // Three messages in call order, from the write, the pipeline creation and the layout query.
    // The size query, label changes, unmap and destroy above add none.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "[Invalid Buffer \"renamed\"] is invalid.",
                            "[Invalid ShaderModule] is invalid.",
                            "[Invalid ComputePipeline] is invalid.",
                        }));
    wgpuBindGroupLayoutRelease(layout);
    wgpuComputePipelineRelease(pipeline);
    wgpuQueueRelease(queue);
    wgpuSamplerRelease(sampler);
    wgpuShaderModuleRelease(module);
    wgpuBufferRelease(buffer);
}

// The labels exist to tell the two devices apart in the message; the module has no label and
// appears as its type alone.
TEST(ErrorObjects, AnObjectOfAnotherDeviceIsRefusedByName) {
    WGPUDeviceDescriptor named = {};
    named.label = "first";
    NullDevice first(&named);
    named.label = "second";
    NullDevice second(&named);
    // The module is valid on its own device, so the mismatch is the only reason for the failure.
    WGPUShaderModule module = CreateShaderModule(first.device, kComputeSource);
    WGPUComputePipelineDescriptor descriptor = ComputeDescriptor(module);
    WGPUComputePipeline pipeline = wgpuDeviceCreateComputePipeline(second.device, &descriptor);
    EXPECT_TRUE(IsErrorObject(pipeline));
    second.Flush();
    // The error goes to the device that was called, not to the one that owns the module.
    ASSERT_EQ(second.recorder.uncaptured.size(), 1u);
    // A validation error with contexts shows no backtrace.
    EXPECT_EQ(second.recorder.uncaptured[0].message,
              "[ShaderModule] is associated with [Device \"first\"], and cannot be used with "
              "[Device \"second\"].\n"
              " - While validating compute stage ([ShaderModule], entryPoint: main).\n"
              " - While calling [Device \"second\"].CreateComputePipeline("
              "[ComputePipelineDescriptor]).\n");
    wgpuComputePipelineRelease(pipeline);
    wgpuShaderModuleRelease(module);
}

}  // namespace
}  // namespace vorn::native
