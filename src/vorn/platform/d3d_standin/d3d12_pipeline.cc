// The stand-in's root signatures, pipeline states, query heaps and command signatures.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/blob.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"

namespace vorn::platform::d3d_standin {
namespace {

// A serialised root signature: a tag, the version and the parameter and sampler counts.
constexpr char kRootSignatureTag[4] = {'V', 'R', 'S', 'G'};
// A pipeline's cached blob: a tag and the stand-in's driver version.
constexpr char kPipelineTag[4] = {'V', 'P', 'S', 'O'};
// Part of every blob CachedBlobOf builds, so raising it makes CheckCachedBlob answer blobs kept
// from before with a version mismatch. That is the path a caller takes when its pipeline cache has
// outlived a driver.
constexpr uint32_t kDriverVersion = 1;

// Sixteen bytes without padding, copied as raw memory by both Serialize and DeserializeParameters.
// A change of layout has to suit both, since the parameter words start right after this header.
struct SerializedRootSignature {
    char tag[4];
    // Written as 1 or 2 by the serializers; DeserializeParameters does not look at it, because the
    // words after the header have the same layout for both versions.
    uint32_t version;
    uint32_t parameter_count;
    // Only the number of static samplers is kept. Their contents are not serialized, and
    // DeserializeParameters ignores the number.
    uint32_t static_sampler_count;
};

// After the header, each parameter as four words (type, visibility, constant count, range count)
// and its ranges as three (type, descriptor count, offset from the table's start).
template <typename Parameter>
std::vector<uint32_t> SerializeParameters(const Parameter* parameters, uint32_t count) {
    // The template serves the 1.0 and the 1.1 parameter structures, which share the field names
    // read here. Register numbers, register spaces and flags are not written. A table with two
    // ranges gives 4 + 2 * 3 = 10 words.
    std::vector<uint32_t> words;
    // The null test matters because the callers evaluate this function before Serialize has
    // compared the count with the pointer. A count of 2 with a null array yields no words here,
    // and Serialize then refuses it.
    for (uint32_t i = 0; parameters != nullptr && i < count; ++i) {
        const Parameter& parameter = parameters[i];
        bool table = parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        // The descriptor table shares a union with the other kinds of parameter, so its range
        // count means something only when the type says table.
        uint32_t range_count = table && parameter.DescriptorTable.pDescriptorRanges != nullptr
                                   ? parameter.DescriptorTable.NumDescriptorRanges
                                   : 0;
        words.push_back(static_cast<uint32_t>(parameter.ParameterType));
        words.push_back(static_cast<uint32_t>(parameter.ShaderVisibility));
        // The same union rule holds for the constants. Other types write 0 so that each parameter
        // keeps its four fixed words.
        words.push_back(parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS
                            ? parameter.Constants.Num32BitValues
                            : 0);
        // DeserializeParameters relies on this word to know how many groups of three follow before
        // the next parameter starts.
        words.push_back(range_count);
        for (uint32_t r = 0; r < range_count; ++r) {
            const auto& range = parameter.DescriptorTable.pDescriptorRanges[r];
            words.push_back(static_cast<uint32_t>(range.RangeType));
            words.push_back(range.NumDescriptors);
            words.push_back(range.OffsetInDescriptorsFromTableStart);
        }
    }
    return words;
}

// Joins the header and the parameter words into one blob. The two flags tell whether the caller's
// arrays were there, so that this function need not know which version's structures they came
// from.
HRESULT Serialize(uint32_t version,
                  uint32_t parameter_count,
                  bool has_parameters,
                  uint32_t sampler_count,
                  bool has_samplers,
                  const std::vector<uint32_t>& parameters,
                  ID3DBlob** blob,
                  ID3DBlob** error_blob) {
    // Both outputs are cleared before any check that can fail on the description, so a caller
    // never reads a stale pointer from them. The error blob is optional, the result blob is not.
    if (error_blob != nullptr) {
        *error_blob = nullptr;
    }
    if (blob == nullptr) {
        return E_INVALIDARG;
    }
    *blob = nullptr;
    // A null array is fine as long as its count is 0: a root signature may have neither parameters
    // nor samplers.
    if ((parameter_count != 0 && !has_parameters) || (sampler_count != 0 && !has_samplers)) {
        if (error_blob != nullptr) {
            *error_blob = Blob::FromText("Root signature: a count is given without its array.");
        }
        return E_INVALIDARG;
    }
    // Value initialisation leaves no indeterminate bytes in the memory that is copied into the
    // blob below.
    SerializedRootSignature serialized = {};
    std::memcpy(serialized.tag, kRootSignatureTag, sizeof(kRootSignatureTag));
    serialized.version = version;
    serialized.parameter_count = parameter_count;
    serialized.static_sampler_count = sampler_count;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&serialized);
    std::vector<uint8_t> data(bytes, bytes + sizeof(serialized));
    const auto* words = reinterpret_cast<const uint8_t*>(parameters.data());
    // With no parameters this appends nothing and the blob is the bare 16-byte header. A single
    // table with two ranges adds 40 bytes and makes it 56.
    data.insert(data.end(), words, words + parameters.size() * sizeof(uint32_t));
    *blob = new Blob(std::move(data));
    return S_OK;
}

// The parameters of a serialised root signature; false when the blob is not one.
bool DeserializeParameters(const void* blob, size_t size, std::vector<RootParameter>* parameters) {
    // The size must cover the header and then whole words: 16 and 56 bytes pass, 15 and 18 do not.
    if (blob == nullptr || size < sizeof(SerializedRootSignature) ||
        (size - sizeof(SerializedRootSignature)) % sizeof(uint32_t) != 0) {
        return false;
    }
    // The header is copied out instead of being read in place, since the caller's pointer need not
    // be aligned for it.
    SerializedRootSignature header;
    std::memcpy(&header, blob, sizeof(header));
    if (std::memcmp(header.tag, kRootSignatureTag, sizeof(kRootSignatureTag)) != 0) {
        return false;
    }
    std::vector<uint32_t> words((size - sizeof(header)) / sizeof(uint32_t));
    // An empty vector may return a null pointer from data(), which memcpy must not be given even
    // for zero bytes.
    if (!words.empty()) {
        std::memcpy(words.data(), static_cast<const uint8_t*>(blob) + sizeof(header),
                    words.size() * sizeof(uint32_t));
    }
    size_t at = 0;
    for (uint32_t i = 0; i < header.parameter_count; ++i) {
        // `at` never exceeds words.size(), so the subtraction cannot wrap. A parameter count
        // larger than the data holds ends here at the first missing parameter. Parameters read
        // before a failure stay in the output vector, so the caller must discard it on false.
        if (words.size() - at < 4) {
            return false;
        }
        RootParameter parameter;
        parameter.type = static_cast<D3D12_ROOT_PARAMETER_TYPE>(words[at]);
        parameter.visibility = static_cast<D3D12_SHADER_VISIBILITY>(words[at + 1]);
        parameter.constant_count = words[at + 2];
        uint32_t range_count = words[at + 3];
        at += 4;
        // Dividing the remaining words avoids multiplying a count taken from the blob: as 32-bit
        // numbers, 0x55555556 * 3 would wrap to 2 and pass.
        if ((words.size() - at) / 3 < range_count) {
            return false;
        }
        // The end of the previous range, where an appended range starts. It is 64 bits wide
        // because an unbounded range has a count of UINT32_MAX, and adding an offset to that would
        // wrap in 32 bits.
        uint64_t next = 0;
        for (uint32_t r = 0; r < range_count; ++r, at += 3) {
            RootParameter::Range range;
            range.type = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(words[at]);
            range.count = words[at + 1];
            // Turns the append marker into a real offset, so users of RootParameter never meet it.
            // A range of 3 at offset 0 followed by an appended one of 2 puts the second at 3 and
            // leaves `next` at 5. After an unbounded range the offset is held at UINT32_MAX.
            range.offset = words[at + 2] == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                               ? static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX))
                               : words[at + 2];
            next = uint64_t{range.offset} + range.count;
            parameter.ranges.push_back(range);
        }
        parameters->push_back(std::move(parameter));
    }
    // Words left over mean that the counts and the data disagree, so the blob is refused as well.
    return at == words.size();
}

// The bytes one argument takes in the indirect buffer. CommandSignatureFault and
// CommandSignature::ArgumentBytes both add these up, so they agree on the layout. The result 0
// stands for a type not handled here; a new type needs its case before any signature can use it.
uint32_t ArgumentSize(const D3D12_INDIRECT_ARGUMENT_DESC& argument) {
    switch (argument.Type) {
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
            return sizeof(D3D12_DRAW_ARGUMENTS);
        case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
            return sizeof(D3D12_DRAW_INDEXED_ARGUMENTS);
        case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
            return sizeof(D3D12_DISPATCH_ARGUMENTS);
        case D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW:
            return sizeof(D3D12_VERTEX_BUFFER_VIEW);
        case D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW:
            return sizeof(D3D12_INDEX_BUFFER_VIEW);
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT:
            // Each constant is one 32-bit value, so 3 values take 12 bytes.
            return 4 * argument.Constant.Num32BitValuesToSet;
        case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
        case D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW:
            return sizeof(D3D12_GPU_VIRTUAL_ADDRESS);
        default:
            return 0;
    }
}

// The arguments that start work, as opposed to those that only set state for it. A signature needs
// exactly one, at its end.
bool IsWorkArgument(D3D12_INDIRECT_ARGUMENT_TYPE type) {
    return type == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW ||
           type == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED ||
           type == D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
}

// What is wrong with a command signature, as the debug layer checks its creation; empty when
// nothing is. Root arguments need the root signature they set, and only they do; the draw or
// dispatch comes last, once; each root argument must fit its parameter.
std::string CommandSignatureFault(const D3D12_COMMAND_SIGNATURE_DESC& desc,
                                  RootSignature* root_signature) {
    // The sum of the packed argument sizes, compared with the stride once all arguments have
    // passed.
    uint32_t bytes = 0;
    bool sets_root_arguments = false;
    for (UINT i = 0; i < desc.NumArgumentDescs; ++i) {
        const D3D12_INDIRECT_ARGUMENT_DESC& argument = desc.pArgumentDescs[i];
        uint32_t size = ArgumentSize(argument);
        if (size == 0) {
            return absl::StrFormat("argument %u has an unknown type %d", i,
                                   static_cast<int>(argument.Type));
        }
        bytes += size;
        bool work = IsWorkArgument(argument.Type);
        // One comparison covers both faults: a draw that is not last, and a last argument that is
        // not a draw or dispatch. Constant then draw passes, while draw then draw fails at the
        // first, where `work` is true but more arguments follow.
        if (work != (i + 1 == desc.NumArgumentDescs)) {
            return "the draw or dispatch argument must be the last and only one";
        }
        // Vertex and index buffer views set input state and not root arguments, so they need no
        // root signature.
        if (work || argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW ||
            argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW) {
            continue;
        }
        sets_root_arguments = true;
        if (root_signature == nullptr) {
            return absl::StrFormat("argument %u sets a root argument without a root signature", i);
        }
        // The constant buffer, shader resource and unordered access members of the union each
        // consist of just the root parameter index, so reading it through ConstantBufferView
        // serves all three.
        UINT index = argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT
                         ? argument.Constant.RootParameterIndex
                         : argument.ConstantBufferView.RootParameterIndex;
        const std::vector<RootParameter>& parameters = root_signature->Parameters();
        if (index >= parameters.size()) {
            return absl::StrFormat("argument %u names root parameter %u of %u", i, index,
                                   parameters.size());
        }
        const RootParameter& parameter = parameters[index];
        // The last branch can assume an unordered access view: the size test removed unknown
        // types, and the `continue` above removed work and buffer-binding arguments.
        D3D12_ROOT_PARAMETER_TYPE expected =
            argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT
                ? D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS
            : argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW
                ? D3D12_ROOT_PARAMETER_TYPE_CBV
            : argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW
                ? D3D12_ROOT_PARAMETER_TYPE_SRV
                : D3D12_ROOT_PARAMETER_TYPE_UAV;
        if (parameter.type != expected) {
            return absl::StrFormat("argument %u does not match the type of root parameter %u", i,
                                   index);
        }
        // The sum is taken in 64 bits so that a huge offset cannot wrap below the limit. For a
        // parameter of 4 constants, offset 2 with 2 values ends at 4 and fits; with 3 values it
        // ends at 5 and is a fault.
        if (argument.Type == D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT &&
            uint64_t{argument.Constant.DestOffsetIn32BitValues} +
                    argument.Constant.Num32BitValuesToSet >
                parameter.constant_count) {
            return absl::StrFormat(
                "argument %u sets constants %u to %u of root parameter %u, which has %u", i,
                argument.Constant.DestOffsetIn32BitValues,
                argument.Constant.DestOffsetIn32BitValues + argument.Constant.Num32BitValuesToSet,
                index, parameter.constant_count);
        }
    }
    // Reached only after every argument has been looked at, since one root argument anywhere in
    // the list justifies the root signature.
    if (!sets_root_arguments && root_signature != nullptr) {
        return "a root signature is given, but no argument sets a root argument";
    }
    // The stride may exceed the arguments, which leaves padding between commands. One constant and
    // an indexed draw take 4 + 20 = 24 bytes: strides of 24 and 32 pass, 20 is too small and 26 is
    // not a multiple of 4.
    if (desc.ByteStride < bytes || desc.ByteStride % 4 != 0) {
        return absl::StrFormat("the byte stride %u does not hold the %u bytes of the arguments",
                               desc.ByteStride, bytes);
    }
    return "";
}

// Either container kind will do. The disassembly text is thrown away; only whether the bytecode
// could be disassembled counts.
bool IsShader(const D3D12_SHADER_BYTECODE& shader) {
    std::string text;
    return DisassembleBytecode(shader.pShaderBytecode, shader.BytecodeLength, BytecodeKind::Dxbc,
                               &text) ||
           DisassembleBytecode(shader.pShaderBytecode, shader.BytecodeLength, BytecodeKind::Dxil,
                               &text);
}

// Depends only on the kind of pipeline and the driver version, not on shaders or state, so all
// compute pipelines share one blob and all graphics pipelines another. The kind goes in without
// its terminator: "compute" gives 4 + 4 + 7 = 15 bytes, "graphics" 16.
std::vector<uint8_t> CachedBlobOf(const char* kind) {
    std::vector<uint8_t> blob(kPipelineTag, kPipelineTag + sizeof(kPipelineTag));
    // Low byte first whatever the host's byte order, so version 1 becomes the bytes 1, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
        blob.push_back(static_cast<uint8_t>(kDriverVersion >> shift));
    }
    blob.insert(blob.end(), kind, kind + std::strlen(kind));
    return blob;
}

// A cached blob of another driver, or of another kind of pipeline, is refused as the
// platform's drivers refuse them.
HRESULT CheckCachedBlob(const D3D12_CACHED_PIPELINE_STATE& cached, const char* kind) {
    // Giving no cached blob is the ordinary case and not an error.
    if (cached.pCachedBlob == nullptr || cached.CachedBlobSizeInBytes == 0) {
        return S_OK;
    }
    // Rebuilding the expected bytes and comparing them whole needs no parser. The sizes are
    // compared first, so memcmp never reads beyond the caller's blob.
    std::vector<uint8_t> expected = CachedBlobOf(kind);
    if (cached.CachedBlobSizeInBytes != expected.size() ||
        std::memcmp(cached.pCachedBlob, expected.data(), expected.size()) != 0) {
        // The cast makes the value a negative HRESULT, which is what the FAILED tests of the
        // callers look for.
        return static_cast<HRESULT>(0x887E0002);  // D3D12_ERROR_DRIVER_VERSION_MISMATCH
    }
    return S_OK;
}

}  // namespace

// Every call makes a new Blob, which the caller owns and has to release.
HRESULT PipelineState::GetCachedBlob(ID3DBlob** blob) {
    if (blob == nullptr) {
        return E_INVALIDARG;
    }
    *blob = new Blob(cached_blob_);
    return S_OK;
}

HRESULT Device::CreateRootSignature(UINT,
                                    const void* serialized,
                                    SIZE_T size,
                                    REFIID riid,
                                    void** out) {
    // A result set in the runtime's settings wins over all argument checks, so this failure can be
    // provoked even with a valid blob. Zero means that nothing is injected.
    if (HRESULT injected = Runtime::Get().GetSettings().create_root_signature_result;
        injected != 0) {
        return injected;
    }
    // Filled by DeserializeParameters and moved into the RootSignature, where
    // CommandSignatureFault later reads it through Parameters(). A failed parse drops the partly
    // filled vector here.
    std::vector<RootParameter> parameters;
    if (out == nullptr || !DeserializeParameters(serialized, size, &parameters)) {
        return E_INVALIDARG;
    }
    return HandOut(
        static_cast<ID3D12RootSignature*>(new RootSignature(this, std::move(parameters))), riid,
        out);
}

HRESULT Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc,
                                           REFIID riid,
                                           void** out) {
    // Recorded before any check, so the log also counts calls that fail.
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateComputePipelineState");
    // Removal comes before the argument checks: on a removed device even an invalid description
    // answers DXGI_ERROR_DEVICE_REMOVED.
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    if (desc == nullptr || out == nullptr || desc->pRootSignature == nullptr ||
        !IsShader(desc->CS)) {
        return E_INVALIDARG;
    }
    // Checked after the shader, so a stale blob is reported only for a description that is
    // otherwise acceptable. The caller can then try again without the blob.
    HRESULT cached = CheckCachedBlob(desc->CachedPSO, "compute");
    if (FAILED(cached)) {
        return cached;
    }
    return HandOut(static_cast<ID3D12PipelineState*>(new PipelineState(
                       this, CachedBlobOf("compute"), true, desc->pRootSignature)),
                   riid, out);
}

HRESULT Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc,
                                            REFIID riid,
                                            void** out) {
    Runtime::Get().GetCallLog().Record("ID3D12Device::CreateGraphicsPipelineState");
    if (Runtime::Get().GetSettings().device_removed) {
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    // The vertex shader is required. The pixel shader may be absent, as in depth-only passes, but
    // one that is given has to be valid.
    if (desc == nullptr || out == nullptr || desc->pRootSignature == nullptr ||
        !IsShader(desc->VS) || (desc->PS.pShaderBytecode != nullptr && !IsShader(desc->PS))) {
        return E_INVALIDARG;
    }
    // The kind is part of the comparison, so a blob from a compute pipeline is refused here
    // although its driver version matches.
    HRESULT cached = CheckCachedBlob(desc->CachedPSO, "graphics");
    if (FAILED(cached)) {
        return cached;
    }
    return HandOut(static_cast<ID3D12PipelineState*>(new PipelineState(
                       this, CachedBlobOf("graphics"), false, desc->pRootSignature)),
                   riid, out);
}

HRESULT Device::CreateQueryHeap(const D3D12_QUERY_HEAP_DESC* desc, REFIID riid, void** out) {
    if (desc == nullptr || desc->Count == 0) {
        return E_INVALIDARG;
    }
    // A null output pointer asks only whether the description is valid. S_FALSE says that it is
    // and that no object was made.
    if (out == nullptr) {
        return S_FALSE;
    }
    return HandOut(static_cast<ID3D12QueryHeap*>(new QueryHeap(this, *desc)), riid, out);
}

// The packed size of one command's arguments without the padding up to the stride. It uses the
// same sizes as CommandSignatureFault, which has made sure that the stride is at least this large.
uint32_t CommandSignature::ArgumentBytes() const {
    uint32_t bytes = 0;
    for (const D3D12_INDIRECT_ARGUMENT_DESC& argument : arguments_) {
        bytes += ArgumentSize(argument);
    }
    return bytes;
}

HRESULT Device::CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc,
                                       ID3D12RootSignature* root_signature,
                                       REFIID riid,
                                       void** out) {
    // CommandSignatureFault indexes the argument array without testing it, so a missing or empty
    // array has to be turned away first.
    if (desc == nullptr || desc->NumArgumentDescs == 0 || desc->pArgumentDescs == nullptr) {
        return E_INVALIDARG;
    }
    if (HRESULT injected = Runtime::Get().GetSettings().create_command_signature_result;
        injected != 0) {
        return injected;
    }
    std::string fault = CommandSignatureFault(*desc, static_cast<RootSignature*>(root_signature));
    if (!fault.empty()) {
        Report(D3D12_MESSAGE_ID_CREATE_COMMANDSIGNATURE,
               "invalid command signature: ID3D12Device::CreateCommandSignature: " + fault);
        return E_INVALIDARG;
    }
    // The null output is looked at only after the full check, so a caller that merely validates
    // still gets the fault and its message.
    if (out == nullptr) {
        return S_FALSE;
    }
    // The arguments are copied into a vector, so the caller's array need not outlive the call.
    return HandOut(static_cast<ID3D12CommandSignature*>(new CommandSignature(
                       this, desc->ByteStride,
                       std::vector<D3D12_INDIRECT_ARGUMENT_DESC>(
                           desc->pArgumentDescs, desc->pArgumentDescs + desc->NumArgumentDescs),
                       root_signature)),
                   riid, out);
}

HRESULT WINAPI D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                           D3D_ROOT_SIGNATURE_VERSION version,
                                           ID3DBlob** blob,
                                           ID3DBlob** error_blob) {
    // This older entry point takes 1.0 descriptions only; 1.1 has to come through
    // D3D12SerializeVersionedRootSignature. On this early return the output pointers are left
    // untouched.
    if (desc == nullptr || version != D3D_ROOT_SIGNATURE_VERSION_1_0) {
        return E_INVALIDARG;
    }
    return Serialize(0x1, desc->NumParameters, desc->pParameters != nullptr,
                     desc->NumStaticSamplers, desc->pStaticSamplers != nullptr,
                     SerializeParameters(desc->pParameters, desc->NumParameters), blob, error_blob);
}

HRESULT WINAPI D3D12SerializeVersionedRootSignature(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc,
                                                    ID3DBlob** blob,
                                                    ID3DBlob** error_blob) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    // Version selects the valid member of the union, so neither description may be read before
    // this switch. The 0x1 and 0x2 passed on equal the platform's values for the two versions.
    switch (desc->Version) {
        case D3D_ROOT_SIGNATURE_VERSION_1_0:
            return Serialize(
                0x1, desc->Desc_1_0.NumParameters, desc->Desc_1_0.pParameters != nullptr,
                desc->Desc_1_0.NumStaticSamplers, desc->Desc_1_0.pStaticSamplers != nullptr,
                SerializeParameters(desc->Desc_1_0.pParameters, desc->Desc_1_0.NumParameters), blob,
                error_blob);
        case D3D_ROOT_SIGNATURE_VERSION_1_1:
            return Serialize(
                0x2, desc->Desc_1_1.NumParameters, desc->Desc_1_1.pParameters != nullptr,
                desc->Desc_1_1.NumStaticSamplers, desc->Desc_1_1.pStaticSamplers != nullptr,
                SerializeParameters(desc->Desc_1_1.pParameters, desc->Desc_1_1.NumParameters), blob,
                error_blob);
        default:
            return E_INVALIDARG;
    }
}

// Nothing reads serialized root signatures back yet: the deserializers are exported, as the
// platform's library has them, and answer that they have no such object.
HRESULT WINAPI D3D12CreateRootSignatureDeserializer(LPCVOID, SIZE_T, REFIID, void** deserializer) {
    if (deserializer != nullptr) {
        *deserializer = nullptr;
    }
    return E_NOINTERFACE;
}

HRESULT WINAPI D3D12CreateVersionedRootSignatureDeserializer(LPCVOID,
                                                             SIZE_T,
                                                             REFIID,
                                                             void** deserializer) {
    if (deserializer != nullptr) {
        *deserializer = nullptr;
    }
    return E_NOINTERFACE;
}

}  // namespace vorn::platform::d3d_standin
