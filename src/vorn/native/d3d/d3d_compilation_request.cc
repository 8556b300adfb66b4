// D3DCompilationRequest: everything that decides one Direct3D shader compile, and its cache key.

#include "vorn/native/d3d/d3d_compilation_request.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kest/lang/wgsl/program/program.h"
#include "vorn/common/log.h"
#include "vorn/native/blob_cache.h"
#include "vorn/native/device.h"
#include "vorn/native/kest_utils.h"
#include "vorn/platform/histogram_timer.h"

namespace vorn::native::d3d {
namespace {

using stream::Sink;
using stream::StreamIn;

// Turns a compile request into a byte key and uses that key to choose between a stored shader and
// a new compile. CreateCacheKey appends the fields in a fixed order, with a count ahead of each
// list so that neighbouring lists cannot run together. LoadCachedOrRun makes the key, tries the
// device's blob cache, and compiles when nothing is found or the stored value cannot be decoded.
// Changing the order or width of a field changes the keys, so blobs stored under the old ones are
// no longer found.
void WriteBindingPoint(Sink* sink, const kest::BindingPoint& point) {
    StreamIn(sink, point.group, point.binding);
}

// Widened to 64 bits so that the layout does not depend on the size of size_t.
void WriteCount(Sink* sink, size_t count) {
    StreamIn(sink, static_cast<uint64_t>(count));
}

// Two bytes per UTF-16 unit, after the count of units: characters beyond U+FFFF of a 32-bit
// wide string count as their surrogate pair.
void WriteWideString(Sink* sink, std::wstring_view text) {
    std::u16string units;
    for (wchar_t character : text) {
        auto code_point = static_cast<uint32_t>(character);
        // Splits a code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00. Where wchar_t has 16 bits the text already holds the pair and each
        // half takes the other branch, so both platforms write the same units.
        if (code_point >= 0x10000 && code_point <= 0x10FFFF) {
            code_point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code_point));
        }
    }
    StreamIn(sink, units);
}

}  // namespace

CacheKey D3DCompilationRequest::CreateCacheKey(const DeviceBase* device) const {
    CacheKey key;
    // Without a device the key simply starts at the tag.
    if (device != nullptr) {
        StreamIn(&key, device->GetCacheKey());
    }
    // The tag with its terminating zero.
    constexpr char kTag[] = "D3DCompilationRequest";
    stream::detail::WriteBytes(&key, kTag, sizeof(kTag));

    // The name and stage keep apart the entry points of one program, whose text is the same.
    StreamIn(&key, hlsl.program, hlsl.entryPointName, hlsl.stage, hlsl.shaderModel);
    // Reserved.
    key.insert(key.end(), 32, 0);
    StreamIn(&key, hlsl.firstIndexOffsetShaderRegister, hlsl.firstIndexOffsetRegisterSpace,
             hlsl.usesNumWorkgroups, hlsl.numWorkgroupsShaderRegister,
             hlsl.numWorkgroupsRegisterSpace);

    WriteCount(&key, hlsl.externalTextureBindings.size());
    // Map order comes from BindingPointLess, so the order of insertion does not affect the key.
    for (const auto& [point, expanded] : hlsl.externalTextureBindings) {
        WriteBindingPoint(&key, point);
        WriteBindingPoint(&key, expanded.plane1);
        WriteBindingPoint(&key, expanded.params);
    }
    WriteBindingPoint(&key, hlsl.arrayLengthFromUniform.ubo_binding);
    WriteCount(&key, hlsl.arrayLengthFromUniform.bindpoint_to_size_index.size());
    for (const auto& [point, index] : hlsl.arrayLengthFromUniform.bindpoint_to_size_index) {
        WriteBindingPoint(&key, point);
        StreamIn(&key, index);
    }
    WriteCount(&key, hlsl.remappedBindingPoints.size());
    for (const auto& [source, destination] : hlsl.remappedBindingPoints) {
        WriteBindingPoint(&key, source);
        WriteBindingPoint(&key, destination);
    }
    WriteCount(&key, hlsl.remappedAccessControls.size());
    for (const auto& [point, access] : hlsl.remappedAccessControls) {
        WriteBindingPoint(&key, point);
        StreamIn(&key, access);
    }

    // The flag separates a missing config, which writes false alone, from a config without values,
    // which writes true and a count of 0.
    StreamIn(&key, hlsl.substituteOverrideConfig.has_value());
    if (hlsl.substituteOverrideConfig.has_value()) {
        std::vector<std::pair<uint16_t, double>> values;
        for (auto [id, value] : hlsl.substituteOverrideConfig->override_values) {
            values.emplace_back(id, value);
        }
        // Sorting by id makes the key independent of the order in which the config yields its
        // values: ids 7 and 3 are written as 3, 7 either way.
        std::sort(values.begin(), values.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        WriteCount(&key, values.size());
        for (const auto& [id, value] : values) {
            StreamIn(&key, id, value);
        }
    }

    StreamIn(&key, hlsl.usedInterstageLocations, hlsl.limits.maxComputeWorkgroupSizeX,
             hlsl.limits.maxComputeWorkgroupSizeY, hlsl.limits.maxComputeWorkgroupSizeZ,
             hlsl.limits.maxComputeInvocationsPerWorkgroup,
             hlsl.limits.maxComputeWorkgroupStorageSize);
    // dumpShaders belongs in the key because it decides whether the result carries its HLSL text;
    // without it a dump could be served a shader stored with none.
    StreamIn(&key, hlsl.disableSymbolRenaming, hlsl.isRobustnessEnabled, hlsl.disableWorkgroupInit,
             hlsl.polyfillReflectVec2F32, hlsl.dumpShaders);
    WriteCount(&key, hlsl.bindingPointsIgnoredInRobustness.size());
    // Written in the vector's own order, unsorted: the same points in another order make a
    // different key.
    for (const kest::BindingPoint& point : hlsl.bindingPointsIgnoredInRobustness) {
        WriteBindingPoint(&key, point);
    }

    StreamIn(&key, bytecode.hasShaderF16Feature, bytecode.compileFlags,
             static_cast<uint32_t>(bytecode.compiler), bytecode.compilerVersion);
    WriteWideString(&key, bytecode.dxcShaderProfile);
    StreamIn(&key, bytecode.fxcShaderProfile);
    return key;
}

ResultOrError<CompiledShaderCacheResult> LoadCachedOrRun(
    DeviceBase* device,
    const D3DCompilationRequest& request,
    const std::function<ResultOrError<CompiledShader>(Blob)>& from_blob,
    const std::function<ResultOrError<CompiledShader>(D3DCompilationRequest)>& compile,
    std::string_view histogram_name) {
    CompiledShaderCacheResult result;
    // The key holds the program's WGSL text.
    VORN_TRY_ASSIGN(result.key,
                    RunShaderCompiler(device, [&] { return request.CreateCacheKey(device); }));
    std::string hit_name = std::string(histogram_name) + ".CacheHit";
    std::string miss_name = std::string(histogram_name) + ".CacheMiss";
    // Created after the key, so neither recorded time includes making it.
    platform::HistogramTimer timer(histogram_name.empty() ? nullptr : device->GetPlatform());

    Blob cached = device->GetBlobCache()->Load(result.key);
    // An empty blob counts as a miss.
    if (!cached.Empty()) {
        ResultOrError<CompiledShader> decoded = from_blob(std::move(cached));
        if (decoded.IsSuccess()) {
            timer.Record(hit_name.c_str());
            result.shader = decoded.TakeValue();
            result.isCached = true;
            return result;
        }
        // A decode failure, such as a blob cut short, is logged and not returned; control falls
        // through to the compile.
        ErrorLog() << decoded.TakeError()->GetFormattedMessage();
    }

    // Restarts the clock so that the miss time leaves out the lookup and a failed decode.
    timer.Reset();
    // An error from the compile returns here, so no miss time is recorded for it.
    VORN_TRY_ASSIGN(result.shader, RunShaderCompiler(device, [&] { return compile(request); }));
    timer.Record(miss_name.c_str());
    result.isCached = false;
    return result;
}

}  // namespace vorn::native::d3d
