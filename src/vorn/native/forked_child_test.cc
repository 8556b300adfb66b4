// A child forked after its parent had the compiler's threads compile shaders compiles its own, on
// every backend, from a small stack, from a thread it started and from the thread that forked: it
// has none of the parent's threads, and starts its own.

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/small_stack.h"
#include "vorn/native/small_stack_devices_for_testing.h"
#include "vorn/native/test_utils.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/forked_child_for_testing.h"

namespace vorn::native {
namespace {

using testing_utils::BackendDevice;
using testing_utils::CreateModuleAndPipeline;
using testing_utils::Outcome;
using testing_utils::RecordedError;

// The default stack of musl's threads: less than the compiler's, so the compiler's threads serve
// it.
constexpr size_t kSmallStack = size_t{128} << 10;

/// A compute shader of its own for each `tag`, so that no cache of the parent's or of an earlier
/// call answers for the compiler.
std::string TaggedShader(int tag) {
    return "const tag = " + std::to_string(tag) +
           "u;\n"
           "@compute @workgroup_size(1) fn main() {\n"
           "  var x = tag;\n"
           "  x = x * 3u + 1u;\n"
           "}\n";
}

/// Creates the tagged module and its compute pipeline on the calling thread, at once or on the
/// worker pool; "" when both were made and the device reported nothing, otherwise what went wrong.
std::string CreateTagged(BackendDevice* backend_device, int tag, bool asynchronous = false) {
    const Outcome outcome =
        CreateModuleAndPipeline(backend_device->device, TaggedShader(tag), {}, asynchronous);
    std::string report;
    for (const std::string& error : outcome.errors) {
        report += error + "\n";
    }
    for (const RecordedError& error : backend_device->recorder.uncaptured) {
        report += error.message + "\n";
    }
    backend_device->recorder.uncaptured.clear();
    for (const testing_utils::RecordedLoss& loss : backend_device->recorder.lost) {
        report += "lost: " + loss.message + "\n";
    }
    if (!outcome.pipeline_made) {
        report += "no pipeline for shader " + std::to_string(tag) + "\n";
    }
    return report;
}

/// The child's compiles, each of a shader of its own: from a small stack, from a thread the
/// child starts, whose stack is the process's default, and from the thread that forked, whose
/// pipeline is also made on the worker pool.
std::string CompileInChild(BackendDevice* backend_device) {
    std::string report;
    kest::test::RunOnSmallStack([&] { report += CreateTagged(backend_device, 1); }, kSmallStack);
    std::thread([&] { report += CreateTagged(backend_device, 2); }).join();
    report += CreateTagged(backend_device, 3);
    report += CreateTagged(backend_device, 4, /*asynchronous=*/true);
    return report;
}

// After the parent compiled from a small stack, so that the compiler's threads exist in it, a
// forked child compiles from a small stack, from a new thread and from the thread that forked, on
// every backend: on Vulkan on a device of its own, since the parent's belongs to the parent.
// Under the sanitizers even an 8 MiB thread hands the compiler's work over, so every one of the
// child's calls needs a compiler thread of the child's.
TEST(ForkedChild, CompilesOnEveryBackend) {
    // ThreadSanitizer's runtime cannot follow this child, even with die_after_fork=0: in the
    // child, whose Vulkan driver and compiler start threads again, the runtime reports "dup
    // thread with used id" and the child fails. That is the runtime's limit after a fork, not
    // this code's, so the test runs in every other build.
    if (KEST_THREAD_SANITIZER) {
        GTEST_SKIP() << "ThreadSanitizer's runtime fails this forked child with \"dup thread "
                        "with used id\", even with die_after_fork=0";
    }
    platform::d3d_standin::CheckedRuntime runtime;
    const WGPUBackendType kBackends[] = {WGPUBackendType_Null, WGPUBackendType_Vulkan,
                                         WGPUBackendType_D3D12, WGPUBackendType_D3D11};
    for (const WGPUBackendType backend : kBackends) {
        SCOPED_TRACE("backend " + std::to_string(backend));
        BackendDevice parent(backend, size_t{8} << 20);
        ASSERT_NE(parent.device, nullptr);
        std::string report;
        kest::test::RunOnSmallStack([&] { report = CreateTagged(&parent, 0); }, kSmallStack);
        ASSERT_EQ(report, "");
        report = platform::InForkedChild([backend, &parent, &runtime] {
            std::string child_report;
            if (backend == WGPUBackendType_Vulkan) {
                BackendDevice own(backend, size_t{8} << 20);
                if (own.device == nullptr) {
                    return std::string("no Vulkan device in the child");
                }
                child_report = CompileInChild(&own);
            } else {
                child_report = CompileInChild(&parent);
            }
            for (const std::string& finding : runtime.TakeFindings()) {
                child_report += "stand-in finding: " + finding + "\n";
            }
            return child_report;
        });
        EXPECT_EQ(report, "");
        // The parent's own threads still serve it.
        kest::test::RunOnSmallStack([&] { report = CreateTagged(&parent, 5); }, kSmallStack);
        EXPECT_EQ(report, "");
    }
}

}  // namespace
}  // namespace vorn::native
