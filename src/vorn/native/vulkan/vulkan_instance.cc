// VulkanInstance: one loaded Vulkan implementation with its VkInstance and debug messenger.

#include "vorn/native/vulkan/vulkan_instance.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "vorn/common/log.h"
#include "vorn/native/instance.h"
#include "vorn/native/vulkan/device_vk.h"
#include "vorn/native/vulkan/utils_vk.h"
#include "vorn/native/vulkan/vulkan_error.h"

namespace vorn::native::vulkan {

// Brings up one Vulkan implementation and tears it down again: it opens the library, reads what it
// offers, creates a VkInstance with the wanted layers and extensions, installs a debug messenger
// and lists the physical devices. Initialize runs these steps in a fixed order, because later ones
// use entry points and results of earlier ones. Once the instance exists, the enabled selection
// replaces the offer in `global_info_`. Validation messages return through a callback that drops
// the listed ones, hands errors to the device an object's name points to and logs the rest. A
// mutex guards the map of listening devices.
const char kVulkanLibraryName[] = "libvulkan.so.1";

// Synchronisation reports that are known to be wrong for the backend's barriers, two pipeline
// messages about fragment outputs that WebGPU allows, and the layer's reports of its own waits
// for its bookkeeping thread, which give up after a fixed ten seconds that a machine stalled on
// memory outlasts: they say nothing of the application's use of Vulkan ("most likely a
// validation bug"), and the fence, semaphore or queue is right once the thread catches up.
const SuppressedMessage kSuppressedMessages[16] = {
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "depth aspect during store with storeOp VK_ATTACHMENT_STORE_OP_STORE. Access info (usage: "
     "SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_STORAGE_READ, read_barriers: VkPipelineStageFlags2KHR(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "depth aspect during store with storeOp VK_ATTACHMENT_STORE_OP_STORE. Access info (usage: "
     "SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_STORAGE_READ, read_barriers: VkPipelineStageFlags2(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "depth aspect during store with storeOp VK_ATTACHMENT_STORE_OP_STORE. Access info (usage: "
     "SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_SAMPLED_READ, read_barriers: VkPipelineStageFlags2KHR(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "depth aspect during store with storeOp VK_ATTACHMENT_STORE_OP_STORE. Access info (usage: "
     "SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_SAMPLED_READ, read_barriers: VkPipelineStageFlags2(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "stencil aspect during store with stencilStoreOp VK_ATTACHMENT_STORE_OP_STORE. Access info "
     "(usage: SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_STORAGE_READ, read_barriers: VkPipelineStageFlags2KHR(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "stencil aspect during store with stencilStoreOp VK_ATTACHMENT_STORE_OP_STORE. Access info "
     "(usage: SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_STORAGE_READ, read_barriers: VkPipelineStageFlags2(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "stencil aspect during store with stencilStoreOp VK_ATTACHMENT_STORE_OP_STORE. Access info "
     "(usage: SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_SAMPLED_READ, read_barriers: VkPipelineStageFlags2KHR(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-READ",
     "stencil aspect during store with stencilStoreOp VK_ATTACHMENT_STORE_OP_STORE. Access info "
     "(usage: SYNC_LATE_FRAGMENT_TESTS_DEPTH_STENCIL_ATTACHMENT_WRITE, prior_usage: "
     "SYNC_FRAGMENT_SHADER_SHADER_SAMPLED_READ, read_barriers: VkPipelineStageFlags2(0)"},
    {"SYNC-HAZARD-WRITE-AFTER-WRITE",
     "Access info (usage: SYNC_COPY_TRANSFER_WRITE, prior_usage: SYNC_COPY_TRANSFER_WRITE, "
     "write_barriers: 0, command: vkCmdCopyBufferToImage"},
    {"SYNC-HAZARD-READ-AFTER-WRITE",
     "Access info (usage: SYNC_COPY_TRANSFER_READ, prior_usage: SYNC_COPY_TRANSFER_WRITE, "
     "write_barriers: 0, command: vkCmdCopyBufferToImage"},
    {"SYNC-HAZARD-WRITE-AFTER-WRITE",
     "Access info (usage: SYNC_IMAGE_LAYOUT_TRANSITION, prior_usage: SYNC_COPY_TRANSFER_WRITE, "
     "write_barriers: 0, command: vkCmdCopyBufferToImage"},
    {"VUID-VkGraphicsPipelineCreateInfo-pStages-06896",
     "contains fragment shader state, but stages"},
    {"UNASSIGNED-CoreValidation-Shader-OutputNotConsumed",
     "fragment shader writes to output location 0 with no matching attachment"},
    {"UNASSIGNED-VkFence-state-timeout", "Timeout waiting for fence state to update."},
    {"UNASSIGNED-VkSemaphore-state-timeout",
     "Timeout waiting for timeline semaphore state to update."},
    {"UNASSIGNED-VkQueue-state-timeout", "Timeout waiting for queue state to update."},
};

namespace {

// Used for both the messenger of instance creation and the lasting one. Info and verbose messages
// are not asked for, nor, in the types below, performance messages.
constexpr VkDebugUtilsMessageSeverityFlagsEXT kMessageSeverities =
    VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
constexpr VkDebugUtilsMessageTypeFlagsEXT kMessageTypes =
    VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;

}  // namespace

bool IsSuppressedMessage(const char* message_id, const char* message) {
    // A message without an id is never suppressed.
    if (message_id == nullptr) {
        return false;
    }
    // A null message is treated as empty text, so the comparisons below need no null check of
    // their own.
    std::string_view text = message != nullptr ? message : "";
    // This must be the whole text, under any id. A longer message that merely contains VK_SUCCESS
    // goes on to the table.
    if (text == "VK_SUCCESS") {
        return true;
    }
    std::string_view id = message_id;
    return std::any_of(std::begin(kSuppressedMessages), std::end(kSuppressedMessages),
                       [&](const SuppressedMessage& suppressed) {
                           // Both parts are substring matches, and both must hit. The fence
                           // timeout id with "Timeout waiting for fence state to update."
                           // somewhere in the text is dropped, while the same id with other text
                           // is reported. Shortening a table entry therefore widens what it hides.
                           return id.find(suppressed.messageId) != std::string_view::npos &&
                                  text.find(suppressed.messageText) != std::string_view::npos;
                       });
}

namespace {

// Serves while vkCreateInstance and vkDestroyInstance run, which the lasting messenger does not
// cover. It logs whatever it gets as a warning, without the suppression table, and leaves
// `user_data` alone, since none is set for it.
VKAPI_ATTR VkBool32 VKAPI_CALL
InstanceCreationMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                  VkDebugUtilsMessageTypeFlagsEXT types,
                                  const VkDebugUtilsMessengerCallbackDataEXT* data,
                                  void* user_data) {
    WarningLog() << (data->pMessage != nullptr ? data->pMessage : "");
    // VK_TRUE would tell the layer to abort the Vulkan call that caused the message.
    return VK_FALSE;
}

VKAPI_ATTR VkBool32 VKAPI_CALL
DebugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                       VkDebugUtilsMessageTypeFlagsEXT types,
                       const VkDebugUtilsMessengerCallbackDataEXT* data,
                       void* user_data) {
    if (IsSuppressedMessage(data->pMessageIdName, data->pMessage)) {
        return VK_FALSE;
    }
    // Vulkan allows the id to be null. Such a message has passed the suppression check and is
    // logged under this placeholder.
    std::string_view message_id =
        data->pMessageIdName != nullptr ? data->pMessageIdName : "(no message id)";
    const char* message = data->pMessage != nullptr ? data->pMessage : "";

    if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0) {
        auto* vulkan_instance = static_cast<VulkanInstance*>(user_data);
        // The first object whose prefix belongs to a registered device decides who gets the error,
        // and the log line is then left out. With objects of no known device first and a
        // registered one second, the second gets it. Warnings do not take this path and are only
        // logged.
        for (uint32_t index = 0; index < data->objectCount; ++index) {
            std::string prefix = DebugPrefixFromObjectName(data->pObjects[index].pObjectName);
            // The device receives the text alone, while the log lines below put the id in front of
            // it.
            if (!prefix.empty() &&
                vulkan_instance->RouteMessageToDevice(std::move(prefix), message)) {
                return VK_FALSE;
            }
        }
        ErrorLog() << message_id << ": " << message;
    } else {
        WarningLog() << message_id << ": " << message;
    }
    return VK_FALSE;
}

}  // namespace

// If Initialize fails, the only reference is dropped on return, so the destructor also has to
// clean up an instance that was set up halfway.
ResultOrError<Ref<VulkanInstance>> VulkanInstance::Create(const InstanceBase* instance,
                                                          VulkanDriver driver) {
    Ref<VulkanInstance> vulkan_instance = AcquireRef(new VulkanInstance());
    VORN_TRY(vulkan_instance->Initialize(instance, driver));
    return vulkan_instance;
}

VulkanInstance::~VulkanInstance() {
    // The messenger is a child of the VkInstance and must go first. It is null when the extension
    // was not enabled or when Initialize stopped before creating it.
    if (debug_messenger_ != VK_NULL_HANDLE) {
        functions_.DestroyDebugUtilsMessengerEXT(vk_instance_, debug_messenger_, nullptr);
    }
    if (vk_instance_ != VK_NULL_HANDLE) {
        functions_.DestroyInstance(vk_instance_, nullptr);
    }
}

MaybeError VulkanInstance::Initialize(const InstanceBase* instance, VulkanDriver driver) {
    if (driver == VulkanDriver::System) {
        std::vector<std::string> tried;
        std::vector<std::string> failures;
        // The first file that opens wins and ends the search, so the order of the paths is their
        // priority.
        for (const std::string& path : instance->GetRuntimeSearchPaths()) {
            // The path is joined as it stands, so a directory has to end in its separator:
            // "/usr/lib/" gives "/usr/lib/libvulkan.so.1".
            std::string file_name = path + kVulkanLibraryName;
            std::string failure;
            if (library_.Open(file_name, &failure)) {
                break;
            }
            tried.push_back(std::move(file_name));
            failures.push_back(std::move(failure));
        }
        // Failed attempts count only if no file opened at all. After a later success, the
        // collected names and reasons are dropped.
        if (!library_.Valid()) {
            std::string searched;
            for (const std::string& file_name : tried) {
                searched += (searched.empty() ? "" : ", ") + file_name;
            }
            auto error = VORN_INTERNAL_ERROR("Couldn't load Vulkan. Searched %s.", searched);
            // The loader's own reasons say why each file failed.
            for (std::string& failure : failures) {
                error->AppendBackendMessage(std::move(failure));
            }
            return error;
        }
    }

#if !defined(VORN_ENABLE_VULKAN_VALIDATION_LAYERS)
    // This only warns. CreateVkInstance still turns the validation layer on if the library reports
    // it.
    if (instance->IsBackendValidationEnabled()) {
        WarningLog() << "Backend validation enabled but Vorn was not built with "
                        "VORN_ENABLE_VULKAN_VALIDATION_LAYERS.";
    }
#endif

    // GatherGlobalInfo calls through these pointers, so they have to be loaded first. They are the
    // functions that work without a VkInstance.
    VORN_TRY(functions_.LoadGlobalProcs(library_));
    VORN_TRY_ASSIGN(global_info_, GatherGlobalInfo(functions_));
    // A loader without vkEnumerateInstanceVersion counts as 1.0 and is turned away here as well.
    // The check applies to the system driver only.
    if (driver == VulkanDriver::System && global_info_.apiVersion < kVulkanVersion_1_1) {
        return VORN_INTERNAL_ERROR(
            "Linux Vulkan 1.0 driver is unsupported. At least Vulkan 1.1 is required on Linux.");
    }

    // Must run while `global_info_` still describes the offer, because the selection is made from
    // it.
    VORN_TRY_ASSIGN(VulkanGlobalSelection selection, CreateVkInstance(instance));
    // Assigns the base part only, so `apiVersion` survives. From here on HasExtension answers
    // whether an extension is enabled, no longer whether it is offered. The per-layer sets are
    // overwritten too, with those of the selection, which CreateVkInstance does not fill.
    static_cast<VulkanGlobalSelection&>(global_info_) = selection;

    // Comes after the assignment above so that the loader is given the enabled extensions.
    VORN_TRY(functions_.LoadInstanceProcs(vk_instance_, global_info_));

    if (global_info_.HasExtension(InstanceExtension::DebugUtils)) {
        VkDebugUtilsMessengerCreateInfoEXT info = {};
        info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        info.messageSeverity = kMessageSeverities;
        info.messageType = kMessageTypes;
        info.pfnUserCallback = DebugMessengerCallback;
        // The callback casts this pointer back to reach the listener map, so the messenger must
        // not outlive this object. The destructor sees to that.
        info.pUserData = this;
        VORN_CHECK_VK_SUCCESS(functions_.CreateDebugUtilsMessengerEXT(vk_instance_, &info, nullptr,
                                                                      &debug_messenger_),
                              "vkCreateDebugUtilsMessengerEXT");
    }

    VORN_TRY_ASSIGN(physical_device_handles_, GatherPhysicalDevices(vk_instance_, functions_));
    return {};
}

ResultOrError<VulkanGlobalSelection> VulkanInstance::CreateVkInstance(
    const InstanceBase* instance) {
    VulkanGlobalSelection selection;
    std::vector<const char*> layer_names;
    // Starts from the extensions offered without any layer. Those of a layer join only when the
    // layer is used, since requesting them without it would make vkCreateInstance fail with
    // VK_ERROR_EXTENSION_NOT_PRESENT.
    InstanceExtensionSet requested = global_info_.extensions;

    auto use_layer = [&](InstanceLayer layer) {
        layer_names.push_back(GetInstanceLayerRow(layer).name);
        selection.layers.Set(layer);
        requested |= global_info_.layerExtensions[static_cast<size_t>(layer)];
    };
    // Validation has to be both asked for and reported. If the layer is absent, creation goes on
    // without it and without an error.
    if (instance->IsBackendValidationEnabled() &&
        global_info_.layers.Has(InstanceLayer::Validation)) {
        use_layer(InstanceLayer::Validation);
    }
    // No setting is consulted for this layer: being reported is enough.
    if (global_info_.layers.Has(InstanceLayer::ImagePipeSwapchain)) {
        use_layer(InstanceLayer::ImagePipeSwapchain);
    }
    // Records the full set, including extensions that are not named to Vulkan below, so
    // HasExtension also holds for those the version provides.
    selection.extensions = requested;

    // Extensions that became core at or below the reported version are enabled by the version.
    std::vector<const char*> extension_names;
    requested.ForEach([&](InstanceExtension extension) {
        const InstanceExtensionRow& row = GetInstanceExtensionRow(extension);
        // With a reported version of 1.1, an extension promoted in 1.1 is not named (1.1 > 1.1 is
        // false), but one promoted in 1.2 is.
        if (row.promotedIn > global_info_.apiVersion) {
            extension_names.push_back(row.name);
        }
    });

    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    // Caps the version the application asks for: a reported 1.2 stays 1.2, while anything above
    // 1.3 becomes 1.3.
    application.apiVersion = std::min(global_info_.apiVersion, kVulkanVersion_1_3);

    VkInstanceCreateInfo create_info = {};
    create_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create_info.pApplicationInfo = &application;
    create_info.enabledLayerCount = static_cast<uint32_t>(layer_names.size());
    // `create_info` points into the two name vectors, so they must not grow or go out of scope
    // before vkCreateInstance.
    create_info.ppEnabledLayerNames = layer_names.data();
    create_info.enabledExtensionCount = static_cast<uint32_t>(extension_names.size());
    create_info.ppEnabledExtensionNames = extension_names.data();

    // `tail` is the place where the next optional structure gets linked. With both present the
    // chain is messenger, then validation features; with one missing, the other follows
    // `create_info` directly. Both are declared outside their `if` blocks because the chain refers
    // to them until the create call.
    const void** tail = &create_info.pNext;
    VkDebugUtilsMessengerCreateInfoEXT creation_messenger = {};
    if (selection.HasExtension(InstanceExtension::DebugUtils)) {
        creation_messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        creation_messenger.messageSeverity = kMessageSeverities;
        creation_messenger.messageType = kMessageTypes;
        creation_messenger.pfnUserCallback = InstanceCreationMessengerCallback;
        *tail = &creation_messenger;
        tail = &creation_messenger.pNext;
    }
    VkValidationFeatureEnableEXT synchronization =
        VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    VkValidationFeaturesEXT validation_features = {};
    // The extension alone is not enough: synchronisation checks are switched on only if backend
    // validation was asked for.
    if (instance->IsBackendValidationEnabled() &&
        selection.HasExtension(InstanceExtension::ValidationFeatures)) {
        validation_features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
        validation_features.enabledValidationFeatureCount = 1;
        validation_features.pEnabledValidationFeatures = &synchronization;
        *tail = &validation_features;
        tail = &validation_features.pNext;
    }

    // The handle goes straight into the member, so the destructor owns it from here on, even if a
    // later step of Initialize fails.
    VORN_CHECK_VK_SUCCESS(functions_.CreateInstance(&create_info, nullptr, &vk_instance_),
                          "vkCreateInstance");
    return selection;
}

// The map holds a plain pointer and does not keep the device alive, so the device must unregister
// before it is destroyed. `emplace` leaves an existing entry untouched, so prefixes have to be
// unique among registered devices.
void VulkanInstance::RegisterDeviceForMessages(Device* device) {
    std::lock_guard<std::mutex> lock(listeners_mutex_);
    message_listeners_.emplace(device->GetDebugPrefix(), device);
}

void VulkanInstance::UnregisterDeviceForMessages(Device* device) {
    std::lock_guard<std::mutex> lock(listeners_mutex_);
    // Removal goes by prefix, so the device must still return the one it registered with. A prefix
    // that is not in the map is ignored.
    message_listeners_.erase(device->GetDebugPrefix());
}

bool VulkanInstance::RouteMessageToDevice(std::string prefix, std::string message) {
    std::lock_guard<std::mutex> lock(listeners_mutex_);
    auto listener = message_listeners_.find(prefix);
    if (listener == message_listeners_.end()) {
        // Tells the callback that no device took the message, so it tries the next object or logs
        // the error.
        return false;
    }
    // The lock is held during this call, so a device cannot finish unregistering while it handles
    // a message. For the same reason OnDebugMessage must not register, unregister or route on this
    // thread: the mutex is not recursive.
    listener->second->OnDebugMessage(std::move(message));
    return true;
}

}  // namespace vorn::native::vulkan
