// For tests: compute shaders run on lavapipe with the Khronos validation layer watching.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_TEST_HELPER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_TEST_HELPER_H_

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace kest::spirv::writer::test {

/// The list a Vulkan query gives in two calls, the count first.
template <typename T, typename Query>
std::vector<T> Enumerate(Query&& query) {
    // The first call, with no array, only fills in the count; the second fills at most that many
    // items and sets the count to what it wrote. The last resize drops the unused tail, so a list
    // that shrank from 3 to 2 between the calls does not end in a zeroed item.
    uint32_t count = 0;
    query(&count, nullptr);
    std::vector<T> items(count);
    query(&count, items.data());
    items.resize(count);
    return items;
}

/// A buffer a compute shader is run with: its binding in group 0, whether it is a uniform
/// buffer rather than a storage buffer, and its contents. With an `image_width`, it is a sampled
/// 2D image of r32uint texels instead, in rows of that many words, which the shader only reads;
/// with `image_layers` too, a 2D array image of that many layers, one after the other.
struct BoundBuffer {
    // Binding numbers need not follow the order of the vector, but two entries of one run may not
    // share a number, since Dispatch makes one layout binding for each.
    uint32_t binding = 0;
    // Looked at only when `image_width` is 0; an image is bound as a sampled image whatever this
    // says.
    bool uniform = false;
    // The length sets the byte size of the buffer and how much Run copies back. Run does not
    // resize it, so make room for the shader's output before the call.
    std::vector<uint32_t> words;
    // Zero marks a buffer, and so MakeImage, which divides by this width, is not reached with
    // zero.
    uint32_t image_width = 0;
    // Zero and 1 both make an image of one layer, but they differ in the view: 0 gives a plain 2D
    // view and 1 gives a 2D array view.
    uint32_t image_layers = 0;
};

/// A compute device on lavapipe: an instance with the validation layer, whose warnings and
/// errors the test collects, and one queue that can run compute work.
class Lavapipe {
  public:
    // A failed Open does not throw. It leaves the reason in `unavailable_`, which a test has to
    // look at before it calls Run.
    Lavapipe() { Open(); }
    ~Lavapipe() { Close(); }
    // The debug messenger holds `this` as its user data, and the destructor destroys the handles,
    // so a copy would destroy them twice and the object must stay where it was made.
    Lavapipe(const Lavapipe&) = delete;
    Lavapipe& operator=(const Lavapipe&) = delete;

    /// Why there is no device, or empty when there is one.
    const std::string& Unavailable() const { return unavailable_; }

    /// The validation layer's warnings and errors so far, one a line.
    const std::string& Messages() const { return messages_; }

    /// Whether shaders may use f16, with 16-bit storage buffers, inputs and outputs.
    bool HasFloat16() const { return float16_; }

    /// Runs `spirv`'s entry point "main" in `groups` workgroups with `buffers` bound in group 0.
    /// On return each buffer holds what the shader left in it; false when it could not run.
    bool Run(const std::vector<uint32_t>& spirv,
             std::vector<BoundBuffer>& buffers,
             uint32_t groups) {
        // `made` gets one entry for each entry of `buffers`, in the same order, and Dispatch and
        // the copy back rely on that shared index. The calls below use `device_` without a check,
        // so Unavailable() must be empty.
        std::vector<Buffer> made;
        bool ready = true;
        for (const BoundBuffer& bound : buffers) {
            if (bound.image_width != 0) {
                made.push_back(MakeImage(bound));
                // An image counts as made when it has its view, which MakeImage creates last. Its
                // texels are already written by then, so there is no Write here.
                ready = ready && made.back().view != VK_NULL_HANDLE;
                continue;
            }
            made.push_back(MakeBuffer(bound.words.size() * sizeof(uint32_t), bound.uniform));
            // Once one entry fails, `ready` stays false: later entries are still created, but
            // buffers are no longer filled and nothing is dispatched.
            ready = ready && made.back().buffer != VK_NULL_HANDLE;
            if (ready) {
                Write(made.back(), bound.words.data(), bound.words.size() * sizeof(uint32_t));
            }
        }
        const bool ran = ready && Dispatch(spirv, buffers, made, groups);
        for (size_t i = 0; i < made.size(); i++) {
            // Images have no `buffer` handle and so are not read back; their `words` stay as the
            // caller gave them. After a failed run the buffers keep their old contents too.
            if (ran && made[i].buffer != VK_NULL_HANDLE) {
                Read(made[i], buffers[i].words.data(), buffers[i].words.size() * sizeof(uint32_t));
            }
            // Runs for each entry whether or not the dispatch happened, since entries that were
            // made in part still own handles.
            Free(made[i]);
        }
        return ran;
    }

  private:
    // Holds either a buffer or an image with its view, along with the memory behind it. A null
    // handle means that part was not made. There is no destructor: copies share the handles, and
    // Free must be called once for each set of them.
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkImage image = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
    };

    // Vulkan takes a plain function pointer, so this is static and gets the object back through
    // `self`, which Open sets as pUserData.
    static VKAPI_ATTR VkBool32 VKAPI_CALL
    OnMessage(VkDebugUtilsMessageSeverityFlagBitsEXT,
              VkDebugUtilsMessageTypeFlagsEXT,
              const VkDebugUtilsMessengerCallbackDataEXT* data,
              void* self) {
        static_cast<Lavapipe*>(self)->messages_ += std::string(data->pMessage) + "\n";
        // VK_FALSE lets the Vulkan call that caused the message go on, so a message is only
        // recorded and does not change what the call returns.
        return VK_FALSE;
    }

    // Goes from layer to instance, messenger, physical device, queue family and device, each step
    // needing the one before. A step that fails sets `unavailable_` and returns; the handles not
    // yet made stay null, which is how Close knows what to skip.
    void Open() {
        const std::vector<VkLayerProperties> layers =
            Enumerate<VkLayerProperties>([](uint32_t* count, VkLayerProperties* items) {
                vkEnumerateInstanceLayerProperties(count, items);
            });
        const char* const kValidation = "VK_LAYER_KHRONOS_validation";
        // Looking for the layer first gives a reason that names it; otherwise vkCreateInstance
        // would fail and the reason would be the vaguer one below.
        if (std::none_of(layers.begin(), layers.end(), [&](const VkLayerProperties& layer) {
                return std::strcmp(layer.layerName, kValidation) == 0;
            })) {
            unavailable_ = "the Khronos validation layer is not installed";
            return;
        }

        // Used twice: chained to the instance creation and again to make the lasting messenger.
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
        // Version 1.1 has vkGetPhysicalDeviceFeatures2 and the 16-bit storage features in core,
        // which is why only the float16 extension is named when the device is created.
        app.apiVersion = VK_API_VERSION_1_1;
        const char* const extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
        VkInstanceCreateInfo instance_info{};
        instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        // The messenger cannot exist before the instance does, so this chained copy is what
        // reports on vkCreateInstance and vkDestroyInstance themselves.
        instance_info.pNext = &messenger_info;
        instance_info.pApplicationInfo = &app;
        instance_info.enabledLayerCount = 1;
        instance_info.ppEnabledLayerNames = &kValidation;
        instance_info.enabledExtensionCount = 1;
        instance_info.ppEnabledExtensionNames = extensions;
        if (vkCreateInstance(&instance_info, nullptr, &instance_) != VK_SUCCESS) {
            // Put back to null because Close destroys whatever is not null, and a failed call need
            // not leave the handle so.
            instance_ = VK_NULL_HANDLE;
            unavailable_ = "no Vulkan instance with the validation layer";
            return;
        }
        // Debug utils is an extension, so its functions are looked up through the instance rather
        // than linked. The lookup gives null when the function is not there, and that is tested
        // before the call.
        auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (create_messenger == nullptr ||
            create_messenger(instance_, &messenger_info, nullptr, &messenger_) != VK_SUCCESS) {
            messenger_ = VK_NULL_HANDLE;
            unavailable_ = "no debug messenger";
            return;
        }

        // Physical devices belong to the instance, so Close has nothing to free for them.
        const std::vector<VkPhysicalDevice> devices =
            Enumerate<VkPhysicalDevice>([this](uint32_t* count, VkPhysicalDevice* items) {
                vkEnumeratePhysicalDevices(instance_, count, items);
            });
        for (VkPhysicalDevice device : devices) {
            VkPhysicalDeviceProperties properties;
            vkGetPhysicalDeviceProperties(device, &properties);
            // Lavapipe reports a device name that contains "llvmpipe", not its own name. The loop
            // has no break, so with two matches the last one is kept.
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
        // The loop counts in the member itself, so it ends on the first family with compute. If
        // there is none, `family_` equals `family_count`, which is tested before the device is
        // created.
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
        // Shaders may use f16 where the device has it: the writer then declares the 16-bit
        // storage capabilities too.
        VkPhysicalDevice16BitStorageFeatures storage16{};
        storage16.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_16BIT_STORAGE_FEATURES;
        VkPhysicalDeviceShaderFloat16Int8Features float16{};
        float16.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_FLOAT16_INT8_FEATURES;
        // The chain runs from `features` to `float16` to `storage16`. It serves twice: the query
        // fills it with what the device supports, and device creation then enables what is still
        // VK_TRUE in it.
        float16.pNext = &storage16;
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &float16;
        const std::vector<VkExtensionProperties> device_extensions =
            Enumerate<VkExtensionProperties>([this](uint32_t* count, VkExtensionProperties* items) {
                vkEnumerateDeviceExtensionProperties(physical_, nullptr, count, items);
            });
        // The address of this pointer also serves as the one-item extension list of the device.
        const char* const kFloat16 = VK_KHR_SHADER_FLOAT16_INT8_EXTENSION_NAME;
        const bool has_float16 = std::any_of(device_extensions.begin(), device_extensions.end(),
                                             [&](const VkExtensionProperties& e) {
                                                 return std::strcmp(e.extensionName, kFloat16) == 0;
                                             });
        // The float16 struct belongs to the extension, so the query is made only where the device
        // lists it. Without it `float16_` stays false.
        if (has_float16) {
            vkGetPhysicalDeviceFeatures2(physical_, &features);
            // Int8 and 16-bit push constants are cleared after the query and before creation, so
            // they stay off even where the device has them. A shader that uses them then draws a
            // validation message.
            float16.shaderInt8 = VK_FALSE;
            storage16.storagePushConstant16 = VK_FALSE;
            // All three are needed. A device with f16 arithmetic but without 16-bit inputs and
            // outputs gives false, and is then created without the extension or the chain.
            float16_ = float16.shaderFloat16 == VK_TRUE &&
                       storage16.storageBuffer16BitAccess == VK_TRUE &&
                       storage16.storageInputOutput16 == VK_TRUE;
        }
        VkDeviceCreateInfo device_info{};
        device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        // The features go in through pNext, and pEnabledFeatures must stay null when they do. With
        // a null chain no optional feature is enabled at all, the core ones included.
        device_info.pNext = float16_ ? &features : nullptr;
        device_info.queueCreateInfoCount = 1;
        device_info.pQueueCreateInfos = &queue_info;
        device_info.enabledExtensionCount = float16_ ? 1 : 0;
        device_info.ppEnabledExtensionNames = &kFloat16;
        // The family test comes first, so vkCreateDevice is not called with an index past the last
        // family.
        if (family_ == family_count ||
            vkCreateDevice(physical_, &device_info, nullptr, &device_) != VK_SUCCESS) {
            device_ = VK_NULL_HANDLE;
            unavailable_ = "no lavapipe device with a compute queue";
            return;
        }
        // The queue belongs to the device and goes away with it. Index 0 is the only one asked for
        // in `queue_info`.
        vkGetDeviceQueue(device_, family_, 0, &queue_);
    }

    // Children go before their parents. The device is destroyed while the messenger still listens,
    // so messages about objects left alive on it are still collected, and the instance goes last.
    void Close() {
        if (device_ != VK_NULL_HANDLE) {
            vkDestroyDevice(device_, nullptr);
        }
        if (messenger_ != VK_NULL_HANDLE) {
            // This lookup is as needed as the one in Open, since the function is not linked
            // either.
            auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            destroy_messenger(instance_, messenger_, nullptr);
        }
        if (instance_ != VK_NULL_HANDLE) {
            vkDestroyInstance(instance_, nullptr);
        }
    }

    /// A host-visible, coherent storage or uniform buffer of `size` bytes.
    Buffer MakeBuffer(VkDeviceSize size, bool uniform) {
        Buffer made;
        VkBufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // Vulkan does not allow a buffer of size 0, so small ones are rounded up: empty `words`
        // and a single word of 4 bytes both give 16 bytes. Write and Read still use the caller's
        // own size.
        info.size = std::max<VkDeviceSize>(size, 16);
        info.usage =
            uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        if (vkCreateBuffer(device_, &info, nullptr, &made.buffer) != VK_SUCCESS) {
            made.buffer = VK_NULL_HANDLE;
            return made;
        }
        // The driver may ask for more bytes than `info.size`, so the allocation follows these
        // requirements and not the buffer's size.
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device_, made.buffer, &requirements);
        made.memory = Allocate(requirements);
        // The null test comes first, so a failed allocation is not bound.
        if (made.memory == VK_NULL_HANDLE ||
            vkBindBufferMemory(device_, made.buffer, made.memory, 0) != VK_SUCCESS) {
            ADD_FAILURE() << "no host-visible memory for a buffer";
            // Free takes a buffer made in part. The reset to nulls afterwards is what makes Run
            // see the failure and keeps it from freeing the same handles again.
            Free(made);
            made = Buffer{};
        }
        return made;
    }

    /// Host-visible memory of `requirements`, or null.
    VkDeviceMemory Allocate(const VkMemoryRequirements& requirements) {
        VkPhysicalDeviceMemoryProperties memory;
        vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
        // Coherent memory is what lets Write and Read copy through a mapping without flush or
        // invalidate calls.
        const VkMemoryPropertyFlags wanted =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        // Takes the first type that the resource allows and that has both wanted flags. With
        // memoryTypeBits 6 (binary 110), type 0 is passed over; if type 1 is not coherent, it is
        // passed over too and type 2 is taken. Reaching memoryTypeCount means that none fits.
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
        VkDeviceMemory made = VK_NULL_HANDLE;
        // The first test keeps an index past the last type from reaching vkAllocateMemory.
        if (type == memory.memoryTypeCount ||
            vkAllocateMemory(device_, &allocate, nullptr, &made) != VK_SUCCESS) {
            return VK_NULL_HANDLE;
        }
        return made;
    }

    /// The linear, host-written r32uint image of `bound`, with its view; no view when it could
    /// not be made.
    Buffer MakeImage(const BoundBuffer& bound) {
        Buffer made;
        // Zero layers means a plain image, which still has one layer in Vulkan's terms.
        const uint32_t layers = std::max(bound.image_layers, 1u);
        // The height is not given but worked out: 12 words with a width of 2 and 3 layers give 12
        // / 2 / 3 = 2 rows a layer. The division rounds down, so words beyond the last full row
        // are not copied.
        const auto height = static_cast<uint32_t>(bound.words.size() / bound.image_width / layers);
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R32_UINT;
        info.extent = {bound.image_width, height, 1};
        info.mipLevels = 1;
        info.arrayLayers = layers;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        // Linear tiling gives rows at offsets the host can ask for, so the texels can be copied
        // straight in without a staging buffer.
        info.tiling = VK_IMAGE_TILING_LINEAR;
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        // This layout keeps what the host writes before the first transition; from an undefined
        // layout the transition in Dispatch could discard the texels.
        info.initialLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
        if (vkCreateImage(device_, &info, nullptr, &made.image) != VK_SUCCESS) {
            made.image = VK_NULL_HANDLE;
            ADD_FAILURE() << "no linear r32uint image";
            return made;
        }
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device_, made.image, &requirements);
        made.memory = Allocate(requirements);
        if (made.memory == VK_NULL_HANDLE ||
            vkBindImageMemory(device_, made.image, made.memory, 0) != VK_SUCCESS) {
            ADD_FAILURE() << "no host-visible memory for an image";
            // Returned with its image and perhaps its memory still set but no view: Run takes that
            // as a failure and frees what is there.
            return made;
        }
        void* mapped = nullptr;
        if (vkMapMemory(device_, made.memory, 0, VK_WHOLE_SIZE, 0, &mapped) == VK_SUCCESS) {
            for (uint32_t layer = 0; layer < layers; layer++) {
                const VkImageSubresource texels{VK_IMAGE_ASPECT_COLOR_BIT, 0, layer};
                VkSubresourceLayout layout;
                // Each layer has its own offset, and rowPitch may be more than the width in bytes,
                // so the copy goes row by row and not in one block.
                vkGetImageSubresourceLayout(device_, made.image, &texels, &layout);
                for (uint32_t row = 0; row < height; row++) {
                    // The source is packed and the target is not. With 2 rows of 2 texels a layer,
                    // layer 1, row 1 starts at word (1 * 2 + 1) * 2 = 6, and its 8 bytes go to
                    // that layer's offset plus one rowPitch.
                    std::memcpy(static_cast<char*>(mapped) + layout.offset + row * layout.rowPitch,
                                bound.words.data() + (layer * height + row) * bound.image_width,
                                bound.image_width * sizeof(uint32_t));
                }
            }
            vkUnmapMemory(device_, made.memory);
        }
        VkImageViewCreateInfo view_info{};
        view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view_info.image = made.image;
        // Chosen from the caller's count and not from `layers`, so that a 2D array of one layer
        // still gets the array view that its shader declares.
        view_info.viewType =
            bound.image_layers != 0 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        view_info.format = VK_FORMAT_R32_UINT;
        view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
        if (vkCreateImageView(device_, &view_info, nullptr, &made.view) != VK_SUCCESS) {
            made.view = VK_NULL_HANDLE;
            ADD_FAILURE() << "no view of an image";
        }
        return made;
    }

    // The view goes before its image, and memory goes after what is bound to it. Null handles are
    // skipped, so this also takes what a failed MakeBuffer or MakeImage left. The device must be
    // done with the objects.
    void Free(const Buffer& buffer) {
        if (buffer.view != VK_NULL_HANDLE) {
            vkDestroyImageView(device_, buffer.view, nullptr);
        }
        if (buffer.image != VK_NULL_HANDLE) {
            vkDestroyImage(device_, buffer.image, nullptr);
        }
        if (buffer.buffer != VK_NULL_HANDLE) {
            vkDestroyBuffer(device_, buffer.buffer, nullptr);
        }
        if (buffer.memory != VK_NULL_HANDLE) {
            vkFreeMemory(device_, buffer.memory, nullptr);
        }
    }

    // Copies to the start of the buffer. The bytes are visible to the shader without a barrier,
    // because vkQueueSubmit makes earlier host writes available to the work it submits.
    void Write(const Buffer& buffer, const void* data, VkDeviceSize size) {
        void* mapped = nullptr;
        if (vkMapMemory(device_, buffer.memory, 0, size, 0, &mapped) == VK_SUCCESS) {
            std::memcpy(mapped, data, size);
            vkUnmapMemory(device_, buffer.memory);
        }
    }

    // Relies on Dispatch having recorded the barrier to host reads and waited on the fence; before
    // that the mapping need not show what the shader wrote.
    void Read(const Buffer& buffer, void* data, VkDeviceSize size) {
        void* mapped = nullptr;
        if (vkMapMemory(device_, buffer.memory, 0, size, 0, &mapped) == VK_SUCCESS) {
            std::memcpy(data, mapped, size);
            vkUnmapMemory(device_, buffer.memory);
        }
    }

    /// Builds the pipeline of `spirv`, runs `groups` workgroups and waits for them.
    bool Dispatch(const std::vector<uint32_t>& spirv,
                  const std::vector<BoundBuffer>& buffers,
                  const std::vector<Buffer>& made,
                  uint32_t groups) {
        // `buffers` and `made` describe the same entries under the same index: the first gives
        // binding and kind, the second the Vulkan handles.
        const auto count = static_cast<uint32_t>(buffers.size());
        // Used for both the set layout and the descriptor writes, whose types must agree for each
        // binding.
        auto type_of = [&](uint32_t i) {
            if (buffers[i].image_width != 0) {
                return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            }
            return buffers[i].uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                      : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        };
        std::vector<VkDescriptorSetLayoutBinding> bindings(count);
        for (uint32_t i = 0; i < count; i++) {
            bindings[i].binding = buffers[i].binding;
            bindings[i].descriptorType = type_of(i);
            bindings[i].descriptorCount = 1;
            bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
        }
        VkDescriptorSetLayoutCreateInfo set_layout_info{};
        set_layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        set_layout_info.bindingCount = count;
        set_layout_info.pBindings = bindings.data();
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
        // codeSize is in bytes while `spirv` counts words, so 5 words give 20.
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
        // Without a pipeline nothing is recorded or submitted, but the function still goes on to
        // the cleanup at its end.
        const bool built = vkCreateComputePipelines(device_, VK_NULL_HANDLE, 1, &pipeline_info,
                                                    nullptr, &pipeline) == VK_SUCCESS;

        // Each kind gets room for all the entries, which is enough for any mix: 2 storage buffers
        // and 1 image take 2 and 1 from pools of 3.
        const VkDescriptorPoolSize pool_sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, count},
                                                   {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, count},
                                                   {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, count}};
        VkDescriptorPoolCreateInfo pool_info{};
        pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool_info.maxSets = 1;
        pool_info.poolSizeCount = 3;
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
        // Sized up front because `writes` keeps pointers to the elements; growing these vectors
        // later would move them before vkUpdateDescriptorSets reads them.
        std::vector<VkDescriptorBufferInfo> buffer_infos(count);
        std::vector<VkDescriptorImageInfo> image_infos(count);
        std::vector<VkWriteDescriptorSet> writes(count);
        std::vector<VkImageMemoryBarrier> to_general;
        for (uint32_t i = 0; i < count; i++) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = buffers[i].binding;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = type_of(i);
            if (made[i].view != VK_NULL_HANDLE) {
                // The layout named here is the one the image must be in when the shader reads it,
                // so it has to match the barrier's newLayout below.
                image_infos[i] = {VK_NULL_HANDLE, made[i].view, VK_IMAGE_LAYOUT_GENERAL};
                writes[i].pImageInfo = &image_infos[i];
                VkImageMemoryBarrier barrier{};
                barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
                barrier.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
                barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
                // Must be the layout the image was created with, so that the transition keeps the
                // texels MakeImage wrote.
                barrier.oldLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
                barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
                // Both are ignored because the image stays with one queue family and no ownership
                // is handed over.
                barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.image = made[i].image;
                // Covers all layers, by the same rule of at least one that MakeImage uses; a layer
                // left out would stay in the old layout.
                barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0,
                                            std::max(buffers[i].image_layers, 1u)};
                to_general.push_back(barrier);
            } else {
                // The whole buffer is bound, with the padding MakeBuffer adds. One word is bound
                // as 16 bytes, so a runtime-sized array of u32 at its start has length 4 in the
                // shader, not 1.
                buffer_infos[i] = {made[i].buffer, 0, VK_WHOLE_SIZE};
                writes[i].pBufferInfo = &buffer_infos[i];
            }
        }
        vkUpdateDescriptorSets(device_, count, writes.data(), 0, nullptr);

        VkCommandPoolCreateInfo command_pool_info{};
        command_pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The pool must be of the family that `queue_` came from, or its command buffers could not
        // be submitted there.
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
            // Only images need this step, as buffers have no layout. It is recorded ahead of the
            // dispatch, so the shader reads after the transition.
            if (!to_general.empty()) {
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_HOST_BIT,
                                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0,
                                     nullptr, static_cast<uint32_t>(to_general.size()),
                                     to_general.data());
            }
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0,
                                    nullptr);
            // `groups` counts workgroups along x only; y and z stay at 1.
            vkCmdDispatch(commands, groups, 1, 1);
            // The host reads the output after the fence.
            VkMemoryBarrier barrier{};
            // The fence tells the host that the work has ended, but does not by itself make shader
            // writes visible to it, even in coherent memory. This one global barrier does so for
            // all the buffers at once.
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
            // Created unsignaled. If the submit fails, the && below skips the wait, which would
            // not end on a fence that no work signals.
            vkCreateFence(device_, &fence_info, nullptr, &fence);
            VkSubmitInfo submit{};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands;
            // No deadline: lavapipe on a loaded machine may take long over a large shader, and
            // nothing the dispatch uses may be destroyed before it ends. CTest's time limit
            // stops a dispatch that never does.
            ran = vkQueueSubmit(queue_, 1, &submit, fence) == VK_SUCCESS &&
                  vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
            vkDestroyFence(device_, fence, nullptr);
        }

        // Destroying the two pools frees the command buffer and the descriptor set taken from
        // them, so these are not freed one by one. Vulkan ignores null handles here, so a pipeline
        // that was not built needs no test.
        vkDestroyCommandPool(device_, command_pool, nullptr);
        vkDestroyDescriptorPool(device_, pool, nullptr);
        vkDestroyPipeline(device_, pipeline, nullptr);
        vkDestroyShaderModule(device_, module, nullptr);
        vkDestroyPipelineLayout(device_, layout, nullptr);
        vkDestroyDescriptorSetLayout(device_, set_layout, nullptr);
        // Checked after the cleanup, and with EXPECT because an ASSERT cannot return from a
        // function that gives a bool. A pipeline that was not built also leaves `ran` false, so
        // both failures are reported.
        EXPECT_TRUE(built) << "the pipeline was not created";
        EXPECT_TRUE(ran) << "the dispatch did not complete";
        return built && ran;
    }

    // Written only by Open. Empty means that Open reached its end, so the device and its queue can
    // be used.
    std::string unavailable_;
    // Grows through OnMessage for as long as the instance lives and is not cleared between runs,
    // so after several runs it holds the messages of them all.
    std::string messages_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    // Set by Open and used again for the command pool in Dispatch, which must match the queue.
    uint32_t family_ = 0;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    // Set before the device is created, since it decides which extension and features the device
    // gets.
    bool float16_ = false;
};

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_LAVAPIPE_TEST_HELPER_H_
