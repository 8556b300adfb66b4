// Parsing of the sample programs' command line.
#include "vorn/utils/sample_options.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace vorn::utils {

// Defined before the framework's other process statics, so they are destroyed after them.
wgpu::BackendType SampleBackendType = wgpu::BackendType::D3D12;
// Tells the default D3D12 from one named with -b d3d12; the backend value alone is the same in
// both.
bool SampleBackendTypeGiven = false;
wgpu::AdapterType SampleAdapterType = wgpu::AdapterType::Unknown;
CommandBufferMode SampleCommandBufferMode = CommandBufferMode::Terrible;
// Names stand in command-line order, duplicates included, and one name may be in both lists;
// parsing does not compare them.
std::vector<std::string> SampleEnabledToggles;
std::vector<std::string> SampleDisabledToggles;

namespace {

// An exact, case-sensitive match: "Vulkan" or an empty name gives nullopt. The two OpenGL names
// are known here, so they pass as values and are refused only at the end of the parse.
std::optional<wgpu::BackendType> BackendFromName(std::string_view name) {
    if (name == "null") {
        return wgpu::BackendType::Null;
    }
    if (name == "d3d11") {
        return wgpu::BackendType::D3D11;
    }
    if (name == "d3d12") {
        return wgpu::BackendType::D3D12;
    }
    if (name == "metal") {
        return wgpu::BackendType::Metal;
    }
    if (name == "vulkan") {
        return wgpu::BackendType::Vulkan;
    }
    if (name == "opengl") {
        return wgpu::BackendType::OpenGL;
    }
    if (name == "opengles") {
        return wgpu::BackendType::OpenGLES;
    }
    return std::nullopt;
}

std::optional<CommandBufferMode> CommandBufferModeFromName(std::string_view name) {
    if (name == "terrible") {
        return CommandBufferMode::Terrible;
    }
    if (name == "none") {
        return CommandBufferMode::None;
    }
    return std::nullopt;
}

// No name maps to Unknown: any adapter is what leaving the option out means.
std::optional<wgpu::AdapterType> AdapterTypeFromName(std::string_view name) {
    if (name == "discrete") {
        return wgpu::AdapterType::DiscreteGPU;
    }
    if (name == "integrated") {
        return wgpu::AdapterType::IntegratedGPU;
    }
    if (name == "cpu") {
        return wgpu::AdapterType::CPU;
    }
    return std::nullopt;
}

enum class Option { Backend, CommandBuffer, EnableToggle, DisableToggle, AdapterType };

struct OptionSpelling {
    Option option;
    std::string_view shortForm;
    std::string_view longPrefix;
};

// Tried from the top for each argument. A short form must be the whole argument, a long prefix
// includes its '=', and no prefix here begins another, so at most one row matches.
constexpr OptionSpelling kOptionSpellings[] = {
    {Option::Backend, "-b", "--backend="},
    {Option::CommandBuffer, "-c", "--cmd-buf="},
    {Option::EnableToggle, "-e", "--enable-toggle="},
    {Option::DisableToggle, "-d", "--disable-toggle="},
    {Option::AdapterType, "-a", "--adapter-type="},
};

void PrintUsage(const char* program) {
    std::printf("Usage: %s [-b BACKEND] [-c COMMAND_BUFFER] [-e TOGGLE] [-d TOGGLE] [-a ADAPTER]\n",
                program);
    std::printf("  BACKEND is one of: d3d12, metal, null, opengl, opengles, vulkan\n");
    std::printf("  COMMAND_BUFFER is one of: none, terrible\n");
    std::printf("  TOGGLE is device toggle name to enable or disable\n");
    std::printf("  ADAPTER is one of: discrete, integrated, cpu\n");
    std::fflush(stdout);
}

}  // namespace

// Walks the arguments once, writing each value into the state as it is read. A false result can
// leave the state half set: after "-b null -a gpu" the backend is Null although the parse failed,
// so the state is meaningful only after true.
bool ParseSampleOptions(int argc, const char* const* argv) {
    // These repeat the initial values above and must change together with them, or a second parse
    // in one process would start from other defaults.
    SampleBackendType = wgpu::BackendType::D3D12;
    SampleBackendTypeGiven = false;
    SampleAdapterType = wgpu::AdapterType::Unknown;
    SampleCommandBufferMode = CommandBufferMode::Terrible;
    SampleEnabledToggles.clear();
    SampleDisabledToggles.clear();

    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Seen only where an option may stand: in "-e -h" the -h has been taken as a toggle name
        // and prints no help.
        if (argument == "-h" || argument == "--help") {
            PrintUsage(argc > 0 ? argv[0] : "");
            return false;
        }

        std::optional<Option> option;
        std::string_view value;
        for (const OptionSpelling& spelling : kOptionSpellings) {
            if (argument == spelling.shortForm) {
                option = spelling.option;
                // The next argument is the value whatever it looks like; a short option at the
                // end has an empty one.
                if (i + 1 < argc) {
                    // Moving i here keeps the value from being read again as an option: in "-e -b
                    // -b null" the first -b is a toggle name, and the second takes null.
                    value = argv[++i];
                }
                break;
            }
            if (argument.starts_with(spelling.longPrefix)) {
                option = spelling.option;
                // "--backend=null" gives null and "--backend=" gives an empty value, which the
                // name lookups refuse and the toggle lists accept.
                value = argument.substr(spelling.longPrefix.size());
                break;
            }
        }
        if (!option) {
            continue;
        }

        switch (*option) {
            case Option::Backend: {
                std::optional<wgpu::BackendType> backend = BackendFromName(value);
                if (!backend) {
                    std::fprintf(stderr,
                                 "--backend expects a backend name (opengl, opengles, metal, "
                                 "d3d12, null, vulkan)\n");
                    return false;
                }
                SampleBackendType = *backend;
                SampleBackendTypeGiven = true;
                break;
            }
            case Option::CommandBuffer: {
                std::optional<CommandBufferMode> mode = CommandBufferModeFromName(value);
                if (!mode) {
                    std::fprintf(stderr,
                                 "--command-buffer expects a command buffer name (none, "
                                 "terrible)\n");
                    return false;
                }
                SampleCommandBufferMode = *mode;
                break;
            }
            case Option::EnableToggle:
                // Builds a std::string from the view, so the lists do not depend on argv after the
                // parse.
                SampleEnabledToggles.emplace_back(value);
                break;
            case Option::DisableToggle:
                SampleDisabledToggles.emplace_back(value);
                break;
            case Option::AdapterType: {
                std::optional<wgpu::AdapterType> type = AdapterTypeFromName(value);
                if (!type) {
                    std::fprintf(stderr,
                                 "--adapter-type expects an adapter type (discrete, integrated, "
                                 "cpu)\n");
                    return false;
                }
                SampleAdapterType = *type;
                break;
            }
        }
    }

    // Checked after the loop, so a later option can still replace the backend: "-b opengl -b
    // vulkan" is accepted, "-b vulkan -b opengl" is not.
    if (SampleBackendType == wgpu::BackendType::OpenGL ||
        SampleBackendType == wgpu::BackendType::OpenGLES) {
        std::fprintf(stderr,
                     "The OpenGL(ES) backend is temporarily not supported for samples. See "
                     "README.md for the backends that exist.");
        return false;
    }
    return true;
}

}  // namespace vorn::utils
