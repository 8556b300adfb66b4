// Tests of the bind group tracker: which descriptor sets it binds, and when, over real layouts
// and groups of a lavapipe device, with the bind calls captured by a procedure table of the
// test's own.

#include "vorn/native/vulkan/bind_group_tracker_vk.h"

#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/vulkan/bind_group_vk.h"
#include "vorn/native/vulkan/buffer_vk.h"
#include "vorn/native/vulkan/command_recording_context_vk.h"
#include "vorn/native/vulkan/pipeline_layout_vk.h"
#include "vorn/native/vulkan/vulkan_functions.h"
#include "vorn/native/vulkan/vulkan_gpu_test.h"
#include "vorn/utils/binding_init.h"

namespace vorn::native::vulkan {
namespace {

// Drives a BindGroupTracker by hand and compares the full list of bind calls it issues with an
// expected one. RecordBind stands in for CmdBindDescriptorSets in the fixture's function table and
// appends a BindCall to the vector behind `g_calls`, which SetUp points at `calls_`. Layouts,
// groups and pipelines are real device objects, so the handles in the calls can be matched with
// what Layout and Set return. Each test sets pipelines and groups, calls Apply, and checks order,
// set index, handle and offsets in one comparison.
struct BindCall {
    VkPipelineLayout layout;
    uint32_t firstSet;
    VkDescriptorSet set;
    std::vector<uint32_t> offsets;

    bool operator==(const BindCall&) const = default;
};

// The Vulkan entry point has no user data argument, so RecordBind reaches the running test's
// vector through this global. TearDown sets it back to null.
std::vector<BindCall>* g_calls = nullptr;

void VKAPI_PTR RecordBind(VkCommandBuffer,
                          VkPipelineBindPoint,
                          VkPipelineLayout layout,
                          uint32_t first_set,
                          uint32_t set_count,
                          const VkDescriptorSet* sets,
                          uint32_t offset_count,
                          const uint32_t* offsets) {
    // A BindCall holds one handle, so a call that bound several sets at once could not be recorded
    // whole.
    ASSERT_EQ(set_count, 1u);
    g_calls->push_back(
        {layout, first_set, sets[0], std::vector<uint32_t>(offsets, offsets + offset_count)});
}

class BindGroupTrackerTest : public testing::VulkanGpuTest {
  protected:
    void SetUp() override {
        VulkanGpuTest::SetUp();
        // A gtest failure or skip returns from the function it occurs in and no further, so SetUp
        // has to stop by itself before it uses a device that may not exist.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        functions_.CmdBindDescriptorSets = &RecordBind;
        g_calls = &calls_;
        storage_ = utils::MakeBindGroupLayout(
            device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage}});
        // The trailing `true` gives the binding a dynamic offset. The layout therefore differs
        // from `storage_`, and its groups are set with one offset.
        dynamic_ = utils::MakeBindGroupLayout(
            device, {{0, wgpu::ShaderStage::Compute, wgpu::BufferBindingType::Storage, true}});
        // Holds the largest dynamic offset used here: 768 plus the 16 bytes a group binds is 784.
        buffer_ = MakeBuffer(1024, wgpu::BufferUsage::Storage);
    }
    void TearDown() override {
        g_calls = nullptr;
        VulkanGpuTest::TearDown();
    }

    wgpu::BindGroup Group(const wgpu::BindGroupLayout& layout) {
        return utils::MakeBindGroup(device, layout, {{0, buffer_, 0, 16}});
    }

    /// A pipeline whose layout has `layouts` as its groups.
    wgpu::ComputePipeline Pipeline(std::vector<wgpu::BindGroupLayout> layouts) {
        std::string wgsl;
        // Declares one storage variable per layout, `b0`, `b1` and so on. The second loop writes
        // to each, so that the shader uses every group of the pipeline layout.
        for (size_t group = 0; group < layouts.size(); ++group) {
            wgsl += "@group(" + std::to_string(group) + ") @binding(0) var<storage, read_write> b" +
                    std::to_string(group) + " : array<u32, 4>;\n";
        }
        wgsl += "@compute @workgroup_size(1) fn main() {\n";
        for (size_t group = 0; group < layouts.size(); ++group) {
            wgsl += "  b" + std::to_string(group) + "[0] = 1u;\n";
        }
        wgsl += "}\n";
        return MakeComputePipeline(wgsl.c_str(), utils::MakePipelineLayout(device, layouts));
    }

    static PipelineBase* Native(const wgpu::ComputePipeline& pipeline) {
        // The cast goes to the concrete base ComputePipelineBase, and the return converts that to
        // PipelineBase, which lets the compiler adjust the pointer if the two bases start at
        // different addresses.
        return reinterpret_cast<ComputePipelineBase*>(pipeline.Get());
    }
    static BindGroupBase* Native(const wgpu::BindGroup& group) {
        return reinterpret_cast<BindGroupBase*>(group.Get());
    }
    static VkDescriptorSet Set(const wgpu::BindGroup& group) {
        return static_cast<BindGroup*>(Native(group))->GetHandle();
    }
    static VkPipelineLayout Layout(const wgpu::ComputePipeline& pipeline) {
        return static_cast<PipelineLayout*>(Native(pipeline)->GetLayout())->GetHandle();
    }

    void Apply() { tracker_.Apply(functions_, &context_, VK_PIPELINE_BIND_POINT_COMPUTE); }

    VulkanFunctions functions_;
    CommandRecordingContext context_;
    BindGroupTracker tracker_;
    std::vector<BindCall> calls_;
    wgpu::BindGroupLayout storage_;
    wgpu::BindGroupLayout dynamic_;
    wgpu::Buffer buffer_;
};

TEST_F(BindGroupTrackerTest, UnchangedGroupsWithoutOffsetsAreBoundOnce) {
    wgpu::ComputePipeline pipeline = Pipeline({storage_});
    wgpu::BindGroup group = Group(storage_);
    tracker_.OnSetPipeline(Native(pipeline));
    tracker_.OnSetBindGroup(0, Native(group), 0, nullptr);
    Apply();
    tracker_.OnSetBindGroup(0, Native(group), 0, nullptr);
    Apply();
    Apply();
    // The second set repeats the same group without offsets, so it marks nothing and three Apply
    // calls give one bind.
    EXPECT_EQ(calls_, (std::vector<BindCall>{{Layout(pipeline), 0, Set(group), {}}}));
}

TEST_F(BindGroupTrackerTest, GroupsWithDynamicOffsetsAreBoundAfterEverySet) {
    wgpu::ComputePipeline pipeline = Pipeline({dynamic_});
    wgpu::BindGroup group = Group(dynamic_);
    tracker_.OnSetPipeline(Native(pipeline));
    uint32_t offset = 256;
    tracker_.OnSetBindGroup(0, Native(group), 1, &offset);
    Apply();
    // The variable can be reused because the tracker copied 256 into its own vector during the
    // first set.
    offset = 512;
    tracker_.OnSetBindGroup(0, Native(group), 1, &offset);
    Apply();
    // No set since the last bind: nothing more.
    Apply();
    EXPECT_EQ(calls_, (std::vector<BindCall>{{Layout(pipeline), 0, Set(group), {256}},
                                             {Layout(pipeline), 0, Set(group), {512}}}));
}

TEST_F(BindGroupTrackerTest, GroupsOutsideTheLayoutWaitForALayoutThatHasThem) {
    wgpu::ComputePipeline one = Pipeline({storage_});
    wgpu::ComputePipeline two = Pipeline({storage_, storage_});
    wgpu::BindGroup first = Group(storage_);
    wgpu::BindGroup second = Group(storage_);
    tracker_.OnSetPipeline(Native(one));
    tracker_.OnSetBindGroup(0, Native(first), 0, nullptr);
    // Group 1 is not in the layout of `one`, so the tracker keeps it and the first Apply binds
    // group 0 alone.
    tracker_.OnSetBindGroup(1, Native(second), 0, nullptr);
    Apply();
    ASSERT_EQ(calls_, (std::vector<BindCall>{{Layout(one), 0, Set(first), {}}}));
    // The second layout shares group 0 with the first: only group 1 is bound.
    tracker_.OnSetPipeline(Native(two));
    Apply();
    EXPECT_EQ(calls_, (std::vector<BindCall>{{Layout(one), 0, Set(first), {}},
                                             {Layout(two), 1, Set(second), {}}}));
}

TEST_F(BindGroupTrackerTest, ALayoutThatDiffersFromGroupKOnRebindsFromK) {
    // Layouts (storage, storage, storage) then (storage, dynamic, storage): group 0 is
    // inherited, groups 1 and 2 are bound again, group 1 with its new group and offset.
    wgpu::ComputePipeline before = Pipeline({storage_, storage_, storage_});
    wgpu::ComputePipeline after = Pipeline({storage_, dynamic_, storage_});
    std::vector<wgpu::BindGroup> groups = {Group(storage_), Group(storage_), Group(storage_)};
    wgpu::BindGroup with_offset = Group(dynamic_);
    tracker_.OnSetPipeline(Native(before));
    for (uint32_t index = 0; index < 3; ++index) {
        tracker_.OnSetBindGroup(index, Native(groups[index]), 0, nullptr);
    }
    Apply();
    // Drops the three binds made under the first layout, leaving the ones that the change of
    // layout causes.
    calls_.clear();
    tracker_.OnSetPipeline(Native(after));
    uint32_t offset = 768;
    tracker_.OnSetBindGroup(1, Native(with_offset), 1, &offset);
    Apply();
    // Group 2 was not set again, yet it is bound again: Vulkan keeps sets across layouts just up
    // to the first set layout that differs, here number 1.
    EXPECT_EQ(calls_, (std::vector<BindCall>{{Layout(after), 1, Set(with_offset), {768}},
                                             {Layout(after), 2, Set(groups[2]), {}}}));
}

}  // namespace
}  // namespace vorn::native::vulkan
