// Tests of VkResult names and of the checks that turn results into errors.

#include "vorn/native/vulkan/vulkan_error.h"

#include <string>

#include "gtest/gtest.h"

namespace vorn::native::vulkan {
namespace {

// Feeds chosen VkResult values straight to both checks, with no driver involved. FailureOf opens
// the returned MaybeError and keeps its type and message in a Failure, which the tests can compare
// after the error object is gone. The last test runs one table of results through both checks to
// show where they agree and where they part.
struct Failure {
    InternalErrorType type;
    std::string message;
};

Failure FailureOf(MaybeError result) {
    EXPECT_TRUE(result.IsError());
    if (!result.IsError()) {
        return {InternalErrorType::None, ""};
    }
    std::unique_ptr<ErrorData> error = result.TakeError();
    return {error->GetType(), error->GetMessage()};
}

TEST(VulkanError, ResultsPrintByName) {
    EXPECT_STREQ(VkResultName(VK_SUCCESS), "VK_SUCCESS");
    EXPECT_STREQ(VkResultName(VK_INCOMPLETE), "VK_INCOMPLETE");
    EXPECT_STREQ(VkResultName(VK_ERROR_DEVICE_LOST), "VK_ERROR_DEVICE_LOST");
    EXPECT_STREQ(VkResultName(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR),
                 "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR");
    EXPECT_STREQ(VkResultName(VK_FAKE_DEVICE_OOM_FOR_TESTING), "VK_FAKE_DEVICE_OOM_FOR_TESTING");
    // VK_SUBOPTIMAL_KHR is a real Vulkan result, but VkResultName has no case for it and so falls
    // back to the unknown text.
    EXPECT_STREQ(VkResultName(VK_SUBOPTIMAL_KHR), "<Unknown VkResult>");
    EXPECT_STREQ(VkResultName(static_cast<VkResult>(-1000001004)), "<Unknown VkResult>");
}

TEST(VulkanError, OnlySuccessSucceeds) {
    EXPECT_TRUE(CheckVkSuccessImpl(VK_SUCCESS, "x").IsSuccess());
    EXPECT_TRUE(CheckVkOOMThenSuccessImpl(VK_SUCCESS, "x").IsSuccess());
    // Vulkan defines these as status codes rather than errors; the checks must refuse them all the
    // same.
    for (VkResult result : {VK_TIMEOUT, VK_NOT_READY, VK_INCOMPLETE}) {
        SCOPED_TRACE(VkResultName(result));
        EXPECT_EQ(FailureOf(CheckVkSuccessImpl(result, "x")).type, InternalErrorType::Internal);
        EXPECT_EQ(FailureOf(CheckVkOOMThenSuccessImpl(result, "x")).type,
                  InternalErrorType::Internal);
    }
}

TEST(VulkanError, TheKindOfErrorFollowsTheResultAndTheCheck) {
    // `plain` is the type expected from CheckVkSuccessImpl and `oom_first` the one from
    // CheckVkOOMThenSuccessImpl. They differ in the three out-of-memory rows and match in the
    // rest.
    struct Case {
        VkResult result;
        InternalErrorType plain;
        InternalErrorType oom_first;
    };
    const Case cases[] = {
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, InternalErrorType::Internal,
         InternalErrorType::OutOfMemory},
        {VK_ERROR_OUT_OF_HOST_MEMORY, InternalErrorType::Internal, InternalErrorType::OutOfMemory},
        {VK_FAKE_DEVICE_OOM_FOR_TESTING, InternalErrorType::Internal,
         InternalErrorType::OutOfMemory},
        {VK_ERROR_DEVICE_LOST, InternalErrorType::DeviceLost, InternalErrorType::DeviceLost},
        {VK_FAKE_ERROR_FOR_TESTING, InternalErrorType::Internal, InternalErrorType::Internal},
        {static_cast<VkResult>(-1000001004), InternalErrorType::Internal,
         InternalErrorType::Internal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VkResultName(c.result));
        Failure plain = FailureOf(CheckVkSuccessImpl(c.result, "vkAllocateMemory"));
        EXPECT_EQ(plain.type, c.plain);
        EXPECT_EQ(plain.message,
                  std::string("vkAllocateMemory failed with ") + VkResultName(c.result));
        Failure oom_first = FailureOf(CheckVkOOMThenSuccessImpl(c.result, "vkAllocateMemory"));
        EXPECT_EQ(oom_first.type, c.oom_first);
        // The choice of check may change the type of the error but not its text.
        EXPECT_EQ(oom_first.message, plain.message);
    }
}

}  // namespace
}  // namespace vorn::native::vulkan
