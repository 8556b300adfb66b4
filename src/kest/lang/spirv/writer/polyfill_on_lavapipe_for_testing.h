// Test support: a compute device on lavapipe with the validation layer, and the table of the
// builtins that the writers' chains polyfill, with their edge inputs and the standard library's
// results. The SPIR-V writer's test and the HLSL writer's test run the same table.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_

#include <vulkan/vulkan.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kest::spirv::writer::lavapipe {

inline constexpr int32_t kMinI32 = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kMaxI32 = std::numeric_limits<int32_t>::max();
inline constexpr uint32_t kMaxU32 = std::numeric_limits<uint32_t>::max();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

/// Four 32-bit operands of one invocation; the shader reads them as a vec4<u32>.
struct Operands {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    uint32_t d = 0;
};

inline uint32_t Bits(int32_t v) {
    return static_cast<uint32_t>(v);
}
inline uint32_t Bits(float v) {
    return std::bit_cast<uint32_t>(v);
}
inline int32_t Signed(uint32_t v) {
    return static_cast<int32_t>(v);
}
inline float Float(uint32_t v) {
    return std::bit_cast<float>(v);
}

/// The list a Vulkan query gives in two calls, the count first.
template <typename T, typename Query>
inline std::vector<T> Enumerate(Query&& query) {
    uint32_t count = 0;
    query(&count, nullptr);
    std::vector<T> items(count);
    query(&count, items.data());
    items.resize(count);
    return items;
}

/// A compute device on lavapipe: an instance with the validation layer, whose warnings and
/// errors the test collects, and one queue that can run compute work.
class Lavapipe {
  public:
    Lavapipe() { Open(); }
    ~Lavapipe() { Close(); }
    Lavapipe(const Lavapipe&) = delete;
    Lavapipe& operator=(const Lavapipe&) = delete;

    /// Why there is no device, or empty when there is one.
    const std::string& Unavailable() const { return unavailable_; }

    /// The validation layer's warnings and errors so far, one a line.
    const std::string& Messages() const { return messages_; }

    /// Runs `spirv`'s entry point "main" with workgroups of 64 invocations over `inputs` (bound
    /// at 0) and gives what it wrote into the output buffer (bound at 1, one u32 per input).
    /// With `sizes`, a uniform buffer bound at 2 holds the byte sizes of the two, as a
    /// vec4<u32> whose x and y are those of bindings 0 and 1.
    std::vector<uint32_t> Run(const std::vector<uint32_t>& spirv,
                              const std::vector<Operands>& inputs,
                              bool sizes = false) {
        const VkDeviceSize input_size = inputs.size() * sizeof(Operands);
        const VkDeviceSize output_size = inputs.size() * sizeof(uint32_t);
        Buffer input = MakeBuffer(input_size);
        Buffer output = MakeBuffer(output_size);
        Buffer size_buffer;
        if (sizes) {
            size_buffer = MakeBuffer(16);
        }
        std::vector<uint32_t> result;
        if (input.buffer != VK_NULL_HANDLE && output.buffer != VK_NULL_HANDLE &&
            (!sizes || size_buffer.buffer != VK_NULL_HANDLE)) {
            Write(input, inputs.data(), input_size);
            std::vector<uint32_t> poison(inputs.size(), 0xdeadbeefu);
            Write(output, poison.data(), output_size);
            if (sizes) {
                const uint32_t byte_sizes[4] = {static_cast<uint32_t>(input_size),
                                                static_cast<uint32_t>(output_size), 0, 0};
                Write(size_buffer, byte_sizes, sizeof(byte_sizes));
            }
            if (Dispatch(spirv, input, output, sizes ? &size_buffer : nullptr,
                         static_cast<uint32_t>((inputs.size() + 63) / 64))) {
                result.resize(inputs.size());
                Read(output, result.data(), output_size);
            }
        }
        Free(input);
        Free(output);
        if (sizes) {
            Free(size_buffer);
        }
        return result;
    }

  private:
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
    };

    static VKAPI_ATTR VkBool32 VKAPI_CALL
    OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
              VkDebugUtilsMessageTypeFlagsEXT,
              const VkDebugUtilsMessengerCallbackDataEXT* data,
              void* self) {
        static_cast<Lavapipe*>(self)->messages_ += std::string(data->pMessage) + "\n";
        return VK_FALSE;
    }

    void Open() {
        const std::vector<VkLayerProperties> layers =
            Enumerate<VkLayerProperties>([](uint32_t* count, VkLayerProperties* items) {
                vkEnumerateInstanceLayerProperties(count, items);
            });
        const char* const kValidation = "VK_LAYER_KHRONOS_validation";
        if (std::none_of(layers.begin(), layers.end(), [&](const VkLayerProperties& layer) {
                return std::strcmp(layer.layerName, kValidation) == 0;
            })) {
            unavailable_ = "the Khronos validation layer is not installed";
            return;
        }

        VkDebugUtilsMessengerCreateInfoEXT messenger_info{};
        messenger_info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        messenger_info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messenger_info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                     VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messenger_info.pfnUserCallback = &OnMessage;
        messenger_info.pUserData = this;

        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "kest_spirv_writer_test";
        app.apiVersion = VK_API_VERSION_1_1;
        const char* const extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
        VkInstanceCreateInfo instance_info{};
        instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        instance_info.pNext = &messenger_info;
        instance_info.pApplicationInfo = &app;
        instance_info.enabledLayerCount = 1;
        instance_info.ppEnabledLayerNames = &kValidation;
        instance_info.enabledExtensionCount = 1;
        instance_info.ppEnabledExtensionNames = extensions;
        if (vkCreateInstance(&instance_info, nullptr, &instance_) != VK_SUCCESS) {
            instance_ = VK_NULL_HANDLE;
            unavailable_ = "no Vulkan instance with the validation layer";
            return;
        }
        auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (create_messenger == nullptr ||
            create_messenger(instance_, &messenger_info, nullptr, &messenger_) != VK_SUCCESS) {
            messenger_ = VK_NULL_HANDLE;
            unavailable_ = "no debug messenger";
            return;
        }

        const std::vector<VkPhysicalDevice> devices =
            Enumerate<VkPhysicalDevice>([this](uint32_t* count, VkPhysicalDevice* items) {
                vkEnumeratePhysicalDevices(instance_, count, items);
            });
        for (VkPhysicalDevice device : devices) {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(device, &properties);
            if (std::string_view(properties.deviceName).find("llvmpipe") != std::string::npos) {
                physical_ = device;
            }
        }
        if (physical_ == VK_NULL_HANDLE) {
            unavailable_ = "lavapipe is not among the Vulkan devices";
            return;
        }

        const std::vector<VkQueueFamilyProperties> families = Enumerate<VkQueueFamilyProperties>(
            [this](uint32_t* count, VkQueueFamilyProperties* items) {
                vkGetPhysicalDeviceQueueFamilyProperties(physical_, count, items);
            });
        const uint32_t family_count = static_cast<uint32_t>(families.size());
        for (family_ = 0; family_ < family_count; family_++) {
            if ((families[family_].queueFlags & VK_QUEUE_COMPUTE_BIT) != 0) {
                break;
            }
        }
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue_info{};
        queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue_info.queueFamilyIndex = family_;
        queue_info.queueCount = 1;
        queue_info.pQueuePriorities = &priority;
        VkDeviceCreateInfo device_info{};
        device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue_info;
        if (family_ == family_count ||
            vkCreateDevice(physical_, &device_info, nullptr, &device_) != VK_SUCCESS) {
            device_ = VK_NULL_HANDLE;
            unavailable_ = "no lavapipe device with a compute queue";
            return;
        }
        vkGetDeviceQueue(device_, family_, 0, &queue_);
    }

    void Close() {
        if (device_ != VK_NULL_HANDLE) {
            vkDestroyDevice(device_, nullptr);
        }
        if (messenger_ != VK_NULL_HANDLE) {
            auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            destroy_messenger(instance_, messenger_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE) {
            vkDestroyInstance(instance_, nullptr);
        }
    }

    /// A host-visible, coherent storage or uniform buffer of `size` bytes.
    Buffer MakeBuffer(VkDeviceSize size) {
        Buffer made;
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = std::max<VkDeviceSize>(size, 16);
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        if (vkCreateBuffer(device_, &info, nullptr, &made.buffer) != VK_SUCCESS) {
            made.buffer = VK_NULL_HANDLE;
            return made;
        }
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device_, made.buffer, &requirements);
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
        const VkMemoryPropertyFlags wanted =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        uint32_t type = 0;
        while (type < memory.memoryTypeCount &&
               !((requirements.memoryTypeBits & (1u << type)) != 0 &&
                 (memory.memoryTypes[type].propertyFlags & wanted) == wanted)) {
            type++;
        }
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        if (type == memory.memoryTypeCount ||
            vkAllocateMemory(device_, &allocate, nullptr, &made.memory) != VK_SUCCESS ||
            vkBindBufferMemory(device_, made.buffer, made.memory, 0) != VK_SUCCESS) {
            ADD_FAILURE() << "no host-visible memory for a storage buffer";
            Free(made);
            made = Buffer{};
        }
        return made;
    }

    void Free(const Buffer& buffer) {
        if (buffer.buffer != VK_NULL_HANDLE) {
            vkDestroyBuffer(device_, buffer.buffer, nullptr);
        }
        if (buffer.memory != VK_NULL_HANDLE) {
            vkFreeMemory(device_, buffer.memory, nullptr);
        }
    }

    void Write(const Buffer& buffer, const void* data, VkDeviceSize size) {
        void* mapped = nullptr;
        if (vkMapMemory(device_, buffer.memory, 0, size, 0, &mapped) == VK_SUCCESS) {
            std::memcpy(mapped, data, size);
            vkUnmapMemory(device_, buffer.memory);
        }
    }

    void Read(const Buffer& buffer, void* data, VkDeviceSize size) {
        void* mapped = nullptr;
        if (vkMapMemory(device_, buffer.memory, 0, size, 0, &mapped) == VK_SUCCESS) {
            std::memcpy(data, mapped, size);
            vkUnmapMemory(device_, buffer.memory);
        }
    }

    /// Builds the pipeline of `spirv`, runs `groups` workgroups and waits for them.
    bool Dispatch(const std::vector<uint32_t>& spirv,
                  const Buffer& input,
                  const Buffer& output,
                  const Buffer* sizes,
                  uint32_t groups) {
        const uint32_t binding_count = sizes != nullptr ? 3 : 2;
        VkDescriptorSetLayoutBinding bindings[3]{};
        for (uint32_t i = 0; i < binding_count; i++) {
            bindings[i].binding = i;
            bindings[i].descriptorType =
                i < 2 ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            bindings[i].descriptorCount = 1;
            bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        }
        VkDescriptorSetLayoutCreateInfo set_layout_info{};
        set_layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        set_layout_info.bindingCount = binding_count;
        set_layout_info.pBindings = bindings;
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        vkCreateDescriptorSetLayout(device_, &set_layout_info, nullptr, &set_layout);

        VkPipelineLayoutCreateInfo layout_info{};
        layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layout_info.setLayoutCount = 1;
        layout_info.pSetLayouts = &set_layout;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        vkCreatePipelineLayout(device_, &layout_info, nullptr, &layout);

        VkShaderModuleCreateInfo module_info{};
        module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        module_info.codeSize = spirv.size() * sizeof(uint32_t);
        module_info.pCode = spirv.data();
        VkShaderModule module = VK_NULL_HANDLE;
        vkCreateShaderModule(device_, &module_info, nullptr, &module);

        VkComputePipelineCreateInfo pipeline_info{};
        pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipeline_info.stage.module = module;
        pipeline_info.stage.pName = "main";
        pipeline_info.layout = layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const bool built = vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info,
                                                    nullptr, &pipeline) == VK_SUCCESS;

        const VkDescriptorPoolSize pool_sizes[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2},
                                                    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
        VkDescriptorPoolCreateInfo pool_info{};
        pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool_info.maxSets = 1;
        pool_info.poolSizeCount = sizes != nullptr ? 2 : 1;
        pool_info.pPoolSizes = pool_sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        vkCreateDescriptorPool(device_, &pool_info, nullptr, &pool);
        VkDescriptorSetAllocateInfo set_info{};
        set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        set_info.descriptorPool = pool;
        set_info.descriptorSetCount = 1;
        set_info.pSetLayouts = &set_layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        vkAllocateDescriptorSets(device_, &set_info, &set);
        const VkDescriptorBufferInfo buffer_infos[3] = {
            {input.buffer, 0, VK_WHOLE_SIZE},
            {output.buffer, 0, VK_WHOLE_SIZE},
            {sizes != nullptr ? sizes->buffer : VK_NULL_HANDLE, 0, VK_WHOLE_SIZE}};
        VkWriteDescriptorSet writes[3]{};
        for (uint32_t i = 0; i < binding_count; i++) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = bindings[i].descriptorType;
            writes[i].pBufferInfo = &buffer_infos[i];
        }
        vkUpdateDescriptorSets(device_, binding_count, writes, 0, nullptr);

        VkCommandPoolCreateInfo command_pool_info{};
        command_pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        command_pool_info.queueFamilyIndex = family_;
        VkCommandPool command_pool = VK_NULL_HANDLE;
        vkCreateCommandPool(device_, &command_pool_info, nullptr, &command_pool);
        VkCommandBufferAllocateInfo command_info{};
        command_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        command_info.commandPool = command_pool;
        command_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        command_info.commandBufferCount = 1;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        vkAllocateCommandBuffers(device_, &command_info, &commands);

        bool ran = false;
        if (built) {
            VkCommandBufferBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            vkBeginCommandBuffer(commands, &begin);
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0,
                                    nullptr);
            vkCmdDispatch(commands, groups, 1, 1);
            // The host reads the output after the fence.
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                                 VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                 nullptr);
            vkEndCommandBuffer(commands);

            VkFenceCreateInfo fence_info{};
            fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            VkFence fence = VK_NULL_HANDLE;
            vkCreateFence(device_, &fence_info, nullptr, &fence);
            VkSubmitInfo submit{};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands;
            ran = vkQueueSubmit(queue_, 1, &submit, fence) == VK_SUCCESS &&
                  vkWaitForFences(device_, 1, &fence, VK_TRUE, 10'000'000'000ull) == VK_SUCCESS;
            vkDestroyFence(device_, fence, nullptr);
        }

        vkDestroyCommandPool(device_, command_pool, nullptr);
        vkDestroyDescriptorPool(device_, pool, nullptr);
        vkDestroyPipeline(device_, pipeline, nullptr);
        vkDestroyShaderModule(device_, module, nullptr);
        vkDestroyPipelineLayout(device_, layout, nullptr);
        vkDestroyDescriptorSetLayout(device_, set_layout, nullptr);
        EXPECT_TRUE(built) << "the pipeline was not created";
        EXPECT_TRUE(ran) << "the dispatch did not complete";
        return built && ran;
    }

    std::string unavailable_;
    std::string messages_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
};

/// One builtin: the WGSL body of `fn f(a : u32, b : u32, c : u32, d : u32) -> u32`, its result
/// from the C++ standard library, and the inputs it runs on.
struct Case {
    const char* name;
    const char* body;
    std::function<uint32_t(const Operands&)> expected;
    std::vector<Operands> inputs;
};

inline const uint32_t kU32s[] = {0u,          1u,          2u,          3u,          7u,
                                 8u,          0x10u,       0xffu,       0x100u,      0xffffu,
                                 0x10000u,    0x00f00000u, 0x12345678u, 0x7fffffffu, 0x80000000u,
                                 0x80000001u, 0xfffffffeu, 0xffffffffu};

inline const int32_t kI32s[] = {0,       1,           -1,      -2,         2,       3,
                                -3,      7,           -7,      0x1234,     -0x1234, 0xf000,
                                kMinI32, kMinI32 + 1, kMaxI32, kMaxI32 - 1};

/// Bit offsets and counts: inside, at and beyond the 32 bits, and values that wrap a sum.
inline const uint32_t kPositions[] = {0u, 1u, 4u, 8u, 28u, 31u, 32u, 33u, 0x7fffffffu, 0xffffffffu};

inline std::vector<Operands> Singles() {
    std::vector<Operands> inputs;
    for (uint32_t v : kU32s) {
        inputs.push_back({v});
    }
    for (int32_t v : kI32s) {
        inputs.push_back({Bits(v)});
    }
    return inputs;
}

inline std::vector<Operands> SignedPairs() {
    std::vector<Operands> inputs;
    for (int32_t a : kI32s) {
        for (int32_t b : kI32s) {
            inputs.push_back({Bits(a), Bits(b)});
        }
    }
    return inputs;
}

inline std::vector<Operands> UnsignedPairs() {
    std::vector<Operands> inputs;
    for (uint32_t a : kU32s) {
        for (uint32_t b : kU32s) {
            inputs.push_back({a, b});
        }
    }
    return inputs;
}

/// A value with each position and count.
inline std::vector<Operands> BitFields() {
    std::vector<Operands> inputs;
    for (uint32_t e : {0x12345678u, 0xf0f0f0f0u, 0x80000000u}) {
        for (uint32_t offset : kPositions) {
            for (uint32_t count : kPositions) {
                inputs.push_back({e, offset, count, ~e});
            }
        }
    }
    return inputs;
}

/// Floats around the limits of the integer types; with `subnormal`, also a value that a device
/// may flush to zero.
inline std::vector<Operands> Floats(bool subnormal) {
    std::vector<float> inputs = {0.0f,
                                 -0.0f,
                                 0.5f,
                                 -0.5f,
                                 1.0f,
                                 1.5f,
                                 -1.5f,
                                 std::nextafter(2147483648.0f, 0.0f),
                                 2147483648.0f,
                                 -2147483648.0f,
                                 std::nextafter(-2147483648.0f, -kInf),
                                 3.0e9f,
                                 -3.0e9f,
                                 std::nextafter(4294967296.0f, 0.0f),
                                 4294967296.0f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 kInf,
                                 -kInf};
    if (subnormal) {
        inputs.push_back(1.0e-40f);
    }
    std::vector<Operands> operands;
    for (float v : inputs) {
        operands.push_back({Bits(v)});
    }
    return operands;
}

/// extractBits with the offset and count clamped to the 32 bits.
inline uint32_t ExtractBits(uint32_t e, uint32_t offset, uint32_t count, bool is_signed) {
    const uint32_t o = std::min(offset, 32u);
    const uint32_t c = std::min(count, 32u - o);
    if (c == 0) {
        return 0;
    }
    const uint64_t field = (static_cast<uint64_t>(e) >> o) & ((uint64_t{1} << c) - 1);
    if (is_signed && (field >> (c - 1)) != 0) {
        return static_cast<uint32_t>(field | ~((uint64_t{1} << c) - 1));
    }
    return static_cast<uint32_t>(field);
}

inline uint32_t InsertBits(uint32_t e, uint32_t newbits, uint32_t offset, uint32_t count) {
    const uint32_t o = std::min(offset, 32u);
    const uint32_t c = std::min(count, 32u - o);
    const uint64_t mask = ((uint64_t{1} << c) - 1) << o;
    return static_cast<uint32_t>((e & ~mask) | ((static_cast<uint64_t>(newbits) << o) & mask));
}

inline uint32_t FirstLeadingBitSigned(int32_t v) {
    const uint32_t x = static_cast<uint32_t>(v < 0 ? ~v : v);
    return x == 0 ? kMaxU32 : static_cast<uint32_t>(std::bit_width(x) - 1);
}

inline uint32_t SaturatingToI32(float v) {
    if (v >= 2147483648.0f) {
        return Bits(kMaxI32);
    }
    if (v < -2147483648.0f) {
        return Bits(kMinI32);
    }
    return Bits(static_cast<int32_t>(v));
}

inline uint32_t SaturatingToU32(float v) {
    if (v >= 4294967296.0f) {
        return kMaxU32;
    }
    if (v <= -1.0f) {
        return 0;
    }
    return static_cast<uint32_t>(v);
}

inline std::vector<Case> Cases() {
    return {
        {"countLeadingZeros u32", "return countLeadingZeros(a);",
         [](const Operands& v) { return static_cast<uint32_t>(std::countl_zero(v.a)); }, Singles()},
        {"countLeadingZeros i32", "return bitcast<u32>(countLeadingZeros(bitcast<i32>(a)));",
         [](const Operands& v) { return static_cast<uint32_t>(std::countl_zero(v.a)); }, Singles()},
        {"countTrailingZeros", "return countTrailingZeros(a);",
         [](const Operands& v) { return static_cast<uint32_t>(std::countr_zero(v.a)); }, Singles()},
        {"firstLeadingBit u32", "return firstLeadingBit(a);",
         [](const Operands& v) {
             return v.a == 0 ? kMaxU32 : static_cast<uint32_t>(std::bit_width(v.a) - 1);
         },
         Singles()},
        {"firstLeadingBit i32", "return bitcast<u32>(firstLeadingBit(bitcast<i32>(a)));",
         [](const Operands& v) { return FirstLeadingBitSigned(Signed(v.a)); }, Singles()},
        {"firstTrailingBit", "return firstTrailingBit(a);",
         [](const Operands& v) {
             return v.a == 0 ? kMaxU32 : static_cast<uint32_t>(std::countr_zero(v.a));
         },
         Singles()},
        {"extractBits u32", "return extractBits(a, b, c);",
         [](const Operands& v) { return ExtractBits(v.a, v.b, v.c, false); }, BitFields()},
        {"extractBits i32", "return bitcast<u32>(extractBits(bitcast<i32>(a), b, c));",
         [](const Operands& v) { return ExtractBits(v.a, v.b, v.c, true); }, BitFields()},
        {"insertBits", "return insertBits(a, d, b, c);",
         [](const Operands& v) { return InsertBits(v.a, v.d, v.b, v.c); }, BitFields()},
        {"i32 division", "return bitcast<u32>(bitcast<i32>(a) / bitcast<i32>(b));",
         [](const Operands& v) {
             const int32_t a = Signed(v.a);
             const int32_t b = Signed(v.b);
             return Bits(b == 0 || (a == kMinI32 && b == -1) ? a : a / b);
         },
         SignedPairs()},
        {"i32 remainder", "return bitcast<u32>(bitcast<i32>(a) % bitcast<i32>(b));",
         [](const Operands& v) {
             const int32_t a = Signed(v.a);
             const int32_t b = Signed(v.b);
             return Bits(b == 0 || (a == kMinI32 && b == -1) ? 0 : a % b);
         },
         SignedPairs()},
        {"u32 division and remainder", "return (a / b) ^ ((a % b) << 16u);",
         [](const Operands& v) {
             const uint32_t quotient = v.b == 0 ? v.a : v.a / v.b;
             const uint32_t remainder = v.b == 0 ? 0 : v.a % v.b;
             return quotient ^ (remainder << 16);
         },
         UnsignedPairs()},
        {"shifts", "return (a << b) ^ bitcast<u32>(bitcast<i32>(a) >> b) ^ (a >> (b + 1u));",
         [](const Operands& v) {
             const uint32_t left = v.a << (v.b & 31);
             const uint32_t arithmetic = Bits(Signed(v.a) >> (v.b & 31));
             const uint32_t logical = v.a >> ((v.b + 1) & 31);
             return left ^ arithmetic ^ logical;
         },
         UnsignedPairs()},
        {"clamp i32",
         "return bitcast<u32>(clamp(bitcast<i32>(a), min(bitcast<i32>(b), bitcast<i32>(c)), "
         "max(bitcast<i32>(b), bitcast<i32>(c))));",
         [](const Operands& v) {
             const int32_t low = std::min(Signed(v.b), Signed(v.c));
             const int32_t high = std::max(Signed(v.b), Signed(v.c));
             return Bits(std::clamp(Signed(v.a), low, high));
         },
         [] {
             std::vector<Operands> inputs;
             for (Operands pair : SignedPairs()) {
                 pair.c = 0u - pair.b;
                 inputs.push_back(pair);
             }
             return inputs;
         }()},
        {"f32 to i32", "return bitcast<u32>(i32(bitcast<f32>(a)));",
         [](const Operands& v) { return SaturatingToI32(Float(v.a)); }, Floats(true)},
        {"f32 to u32", "return u32(bitcast<f32>(a));",
         [](const Operands& v) { return SaturatingToU32(Float(v.a)); }, Floats(true)},
        // Adding zero makes a -0.0 result +0.0, whichever zero the clamp gives.
        {"saturate", "return bitcast<u32>(saturate(bitcast<f32>(a)) + 0.0);",
         [](const Operands& v) { return Bits(std::clamp(Float(v.a), 0.0f, 1.0f) + 0.0f); },
         Floats(false)},
    };
}

inline std::string Shader(const char* body) {
    return std::string(R"(
@group(0) @binding(0) var<storage, read> operands : array<vec4<u32>>;
@group(0) @binding(1) var<storage, read_write> results : array<u32>;

fn f(a : u32, b : u32, c : u32, d : u32) -> u32 {
  )") + body +
           R"(
}

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let i = id.x;
  if (i < arrayLength(&results)) {
    let v = operands[i];
    results[i] = f(v.x, v.y, v.z, v.w);
  }
}
)";
}

}  // namespace kest::spirv::writer::lavapipe

#endif  // SRC_KEST_LANG_SPIRV_WRITER_POLYFILL_ON_LAVAPIPE_FOR_TESTING_H_
