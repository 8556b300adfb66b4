// ValidateSpirv: the SPIRV-Tools verdict on SPIR-V words, with its messages in the device's log.

#include "vorn/native/spirv_validator.h"

#include <string>

#include "spirv-tools/libspirv.hpp"
#include "vorn/native/device.h"
#include "vorn/native/issue_tracker.h"

namespace vorn::native {

namespace {

WGPULoggingType ToLoggingType(spv_message_level_t level) {
    switch (level) {
        case SPV_MSG_INFO:
            return WGPULoggingType_Info;
        case SPV_MSG_WARNING:
            return WGPULoggingType_Warning;
        default:
            return WGPULoggingType_Error;
    }
}

}  // namespace

MaybeError ValidateSpirv(DeviceBase* device, const uint32_t* words, size_t word_count, bool dump) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer([device](spv_message_level_t level, const char*,
                                      const spv_position_t& position, const char* message) {
        std::string text = "SPIRV line " + std::to_string(position.index) + ": " + message + "\n";
        device->EmitLog(ToLoggingType(level), text.c_str());
    });

    const bool valid = tools.Validate(words, word_count);
    if (!valid || dump) {
        std::string disassembly;
        std::string text;
        if (tools.Disassemble(
                words, word_count, &disassembly,
                SPV_BINARY_TO_TEXT_OPTION_INDENT | SPV_BINARY_TO_TEXT_OPTION_FRIENDLY_NAMES)) {
            text = "/* Dumped generated SPIRV disassembly */\n" + disassembly;
        } else {
            text = "/* Failed to disassemble generated SPIRV */";
        }
        device->EmitLog(WGPULoggingType_Info, text.c_str());
    }
    VORN_INVALID_IF(!valid, "Produced invalid SPIRV. Please file a bug at %s.",
                    kShaderCompilerIssueTracker);
    return {};
}

}  // namespace vorn::native
