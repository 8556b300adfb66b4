// The adapter information tool's listing and its text formatting.
#include "tools/adapter_info/adapter_info.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "vorn/native/vorn_native.h"
#include "webgpu/vorn_proc_table.h"

namespace tools::adapter_info {

// Lists the toggles and then each adapter with its identity, features and limits, as text on the
// caller's stream. PrintAdapterInfo leads: it installs the native procedure table, which the wgpu
// wrappers call through, before it passes any adapter to PrintAdapter. The formatting functions
// keep no state between calls. WrapText indents each line it starts and breaks at the last space
// or newline that fits; the indent does not count towards the width.
std::string WrapText(const std::string& text, size_t indent) {
    const std::string prefix(indent, ' ');
    std::string out;
    size_t lineStart = 0;
    size_t lastBreak = 0;
    // Whether a break character lies in the current line, at lastBreak.
    bool hasBreak = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A newline is only a place where a line may break; one that is not chosen stays in the
        // text as it is. Testing the character before the width lets a break right after a full
        // line count, so that line keeps its whole width.
        if (text[i] == ' ' || text[i] == '\n') {
            lastBreak = i;
            hasBreak = true;
        }
        if (i > lineStart && i - lineStart == kWrapWidth) {
            out += prefix;
            if (hasBreak) {
                out.append(text, lineStart, lastBreak - lineStart);
                // Skips the break character, which the new line end replaces.
                lineStart = lastBreak + 1;
            } else {
                // No break character in the whole line: it is broken where it is full.
                out.append(text, lineStart, i - lineStart);
                // Nothing is dropped here: the character at i opens the next line.
                lineStart = i;
            }
            out += '\n';
            // The new line starts without a break, for lastBreak was the latest one and the
            // characters from there up to i hold no other.
            lastBreak = lineStart;
            hasBreak = false;
        }
    }
    // The last line gets its indent but no line end, which callers add. An empty text therefore
    // gives the indent alone.
    out += prefix;
    if (lineStart < text.size()) {
        out.append(text, lineStart, std::string::npos);
    }
    return out;
}

// Takes the digits from the lowest up and puts each in front. The loop runs at least once, so 0
// has a digit to pad: 0 gives 0x0000, 0x1AB gives 0x01AB, and 0x12345 keeps its five digits.
std::string FormatHex(uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return "0x" + digits;
}

// The first group takes what is left over from groups of three: 1234567 has seven digits, so 1
// comes first, then 234 and 567, giving 1,234,567.
std::string FormatThousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    size_t firstGroup = digits.size() % 3;
    out.append(digits, 0, firstGroup);
    for (size_t i = firstGroup; i < digits.size(); i += 3) {
        // With a digit count divisible by three the first group is empty, and 123456 must not
        // begin with a comma.
        if (!out.empty()) {
            out += ',';
        }
        out.append(digits, i, 3);
    }
    return out;
}

// Compares bytes, so upper case sorts before lower case; both names must be non-null.
bool ToggleNameLess(const vorn::native::ToggleInfo* a, const vorn::native::ToggleInfo* b) {
    return std::strcmp(a->name, b->name) < 0;
}

const char* AdapterTypeName(wgpu::AdapterType type) {
    switch (static_cast<uint32_t>(type)) {
        case 0:
            return "discrete GPU";
        case 1:
            return "integrated GPU";
        case 2:
            return "CPU";
        default:
            return "unknown";
    }
}

// The names are indexed by the enum's numeric value, so their order must follow the enum; a value
// past the end gives "unknown".
const char* BackendTypeName(wgpu::BackendType type) {
    static const char* const kNames[] = {"Undefined", "Null",   "WebGPU", "D3D11",   "D3D12",
                                         "Metal",     "Vulkan", "OpenGL", "OpenGLES"};
    uint32_t value = static_cast<uint32_t>(type);
    return value < std::size(kNames) ? kNames[value] : "unknown";
}

const char* PowerPreferenceName(wgpu::PowerPreference preference) {
    switch (static_cast<uint32_t>(preference)) {
        case 0:
            return "<undefined>";
        case 1:
            return "low power";
        case 2:
            return "high performance";
        default:
            return "<unknown>";
    }
}

// Takes the vector by value, so sorting moves only this copy's pointers and leaves the caller's
// order alone.
void PrintToggles(std::vector<const vorn::native::ToggleInfo*> toggles, std::ostream& out) {
    std::sort(toggles.begin(), toggles.end(), ToggleNameLess);
    out << "Toggles\n=======\n";
    bool first = true;
    for (const vorn::native::ToggleInfo* toggle : toggles) {
        if (!first) {
            out << "\n";
        }
        first = false;
        out << "  Name: " << toggle->name << "\n";
        out << WrapText(toggle->description, 4) << "\n";
        out << "    " << toggle->url << "\n";
    }
    out << "\n";
}

namespace {

void PrintLimits(const wgpu::Limits& limits, std::ostream& out) {
// The member's name serves both as the label and as the field read. The braces widen 32-bit limits
// to 64 bits and reject a narrowing conversion; a 32-bit limit left undefined prints as
// 4,294,967,295.
#define VORN_ADAPTER_INFO_LIMIT(NAME) \
    out << "    " #NAME ": " << FormatThousands(uint64_t{limits.NAME}) << "\n";
    VORN_ADAPTER_INFO_LIMIT(maxTextureDimension1D)
    VORN_ADAPTER_INFO_LIMIT(maxTextureDimension2D)
    VORN_ADAPTER_INFO_LIMIT(maxTextureDimension3D)
    VORN_ADAPTER_INFO_LIMIT(maxTextureArrayLayers)
    VORN_ADAPTER_INFO_LIMIT(maxBindGroups)
    VORN_ADAPTER_INFO_LIMIT(maxDynamicUniformBuffersPerPipelineLayout)
    VORN_ADAPTER_INFO_LIMIT(maxDynamicStorageBuffersPerPipelineLayout)
    VORN_ADAPTER_INFO_LIMIT(maxSampledTexturesPerShaderStage)
    VORN_ADAPTER_INFO_LIMIT(maxSamplersPerShaderStage)
    VORN_ADAPTER_INFO_LIMIT(maxStorageBuffersPerShaderStage)
    VORN_ADAPTER_INFO_LIMIT(maxStorageTexturesPerShaderStage)
    VORN_ADAPTER_INFO_LIMIT(maxUniformBuffersPerShaderStage)
    VORN_ADAPTER_INFO_LIMIT(maxUniformBufferBindingSize)
    VORN_ADAPTER_INFO_LIMIT(maxStorageBufferBindingSize)
    VORN_ADAPTER_INFO_LIMIT(minUniformBufferOffsetAlignment)
    VORN_ADAPTER_INFO_LIMIT(minStorageBufferOffsetAlignment)
    VORN_ADAPTER_INFO_LIMIT(maxVertexBuffers)
    VORN_ADAPTER_INFO_LIMIT(maxVertexAttributes)
    VORN_ADAPTER_INFO_LIMIT(maxVertexBufferArrayStride)
    VORN_ADAPTER_INFO_LIMIT(maxInterStageShaderComponents)
    VORN_ADAPTER_INFO_LIMIT(maxInterStageShaderVariables)
    VORN_ADAPTER_INFO_LIMIT(maxColorAttachments)
    VORN_ADAPTER_INFO_LIMIT(maxComputeWorkgroupStorageSize)
    VORN_ADAPTER_INFO_LIMIT(maxComputeInvocationsPerWorkgroup)
    VORN_ADAPTER_INFO_LIMIT(maxComputeWorkgroupSizeX)
    VORN_ADAPTER_INFO_LIMIT(maxComputeWorkgroupSizeY)
    VORN_ADAPTER_INFO_LIMIT(maxComputeWorkgroupSizeZ)
    VORN_ADAPTER_INFO_LIMIT(maxComputeWorkgroupsPerDimension)
#undef VORN_ADAPTER_INFO_LIMIT
}

// A text the implementation may leave null prints as empty.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void PrintAdapter(const wgpu::Adapter& adapter, std::ostream& out) {
    wgpu::VornAdapterPropertiesPowerPreference power;
    // Preset to 0, so that an implementation which does not fill the chained struct leads to
    // "<undefined>" in the listing.
    power.powerPreference = static_cast<wgpu::PowerPreference>(0);
    wgpu::AdapterProperties properties;
    // Has to be linked before GetProperties, which finds the power struct only through this chain.
    properties.nextInChain = &power.chain;
    adapter.GetProperties(&properties);

    out << "Adapter\n=======\n";
    std::ostringstream identity;
    identity << "VendorID: " << FormatHex(properties.vendorID) << "\n";
    identity << "Vendor: " << OrEmpty(properties.vendorName) << "\n";
    identity << "Architecture: " << OrEmpty(properties.architecture) << "\n";
    identity << "DeviceID: " << FormatHex(properties.deviceID) << "\n";
    identity << "Name: " << OrEmpty(properties.name) << "\n";
    identity << "Driver description: " << OrEmpty(properties.driverDescription) << "\n";
    identity << "Adapter Type: " << AdapterTypeName(properties.adapterType) << "\n";
    identity << "Backend Type: " << BackendTypeName(properties.backendType) << "\n";
    out << identity.str();
    out << "Power: " << PowerPreferenceName(power.powerPreference) << "\n\n";

    out << "  Features\n  ========\n";
    // The first call, given null, only asks for the count; the second fills a vector of that size.
    size_t featureCount = adapter.EnumerateFeatures(nullptr);
    std::vector<wgpu::FeatureName> features(featureCount, static_cast<wgpu::FeatureName>(0));
    // Takes the smaller count, so the loop neither reads past the vector nor prints entries the
    // second call did not report.
    featureCount = std::min(featureCount, adapter.EnumerateFeatures(features.data()));
    for (size_t i = 0; i < featureCount; ++i) {
        vorn::native::FeatureInfo info =
            vorn::native::CopyFeatureInfo(static_cast<WGPUFeatureName>(features[i]));
        out << "   * " << OrEmpty(info.name) << "\n";
        out << WrapText(OrEmpty(info.description), 6) << "\n";
        out << "      " << OrEmpty(info.url) << "\n";
    }

    // Every limit starts undefined (all bits set), so that one the implementation leaves alone
    // shows as such.
    wgpu::SupportedLimits limits;
    // Covers only the inner limits; the chain pointer of the outer struct must stay null for
    // GetLimits.
    std::memset(static_cast<void*>(&limits.limits), 0xFF, sizeof(limits.limits));
    // When the limits cannot be had, the whole section is left out.
    if (adapter.GetLimits(&limits)) {
        out << "\n  Adapter Limits\n  ==============\n";
        PrintLimits(limits.limits, out);
        out << "\n";
    }
}

void PrintAdapterInfo(std::ostream& out) {
    PrintToggles(vorn::native::ListAllToggleInfos(), out);

    // Must come before the first wgpu call below, since wgpuAdapterReference already goes through
    // this table.
    SetCProcedureTable(&vorn::native::GetNativeProcTable());
    {
        vorn::native::Instance instance;
        std::vector<vorn::native::Adapter> adapters = instance.EnumerateAdapters();
        for (const vorn::native::Adapter& nativeAdapter : adapters) {
            WGPUAdapter handle = nativeAdapter.GetHandle();
            // Acquire takes over a reference without adding one, while nativeAdapter keeps its
            // own. Without this extra reference the wrapper's destructor would release the one
            // nativeAdapter still holds.
            wgpuAdapterReference(handle);
            wgpu::Adapter adapter = wgpu::Adapter::Acquire(handle);
            PrintAdapter(adapter, out);
        }
    }
    out.flush();
}

}  // namespace tools::adapter_info
