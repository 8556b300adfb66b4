// Tests of the stand-in's Direct3D 12 debug-layer checks: for each, correct uses that give no
// finding and wrong ones that give exactly theirs.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"
#include "vorn/platform/d3d_standin/fxc_for_testing.h"
#include "vorn/platform/d3d_standin/texture_layout.h"

namespace vorn::platform::d3d_standin {
namespace {

using CreateDeviceProc = HRESULT(WINAPI*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using GetDebugInterfaceProc = HRESULT(WINAPI*)(REFIID, void**);
using SerializeProc = HRESULT(WINAPI*)(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC*,
                                       ID3DBlob**,
                                       ID3DBlob**);

// These six cover most of the states that the tests pass in. Findings print states as hexadecimal
// numbers, so a reader needs the values: 0x0 for common, 0x400 for copy destination, 0x800 for
// copy source, 0x4 for render target, 0x8 for unordered access and 0x80 for pixel shader resource.
constexpr D3D12_RESOURCE_STATES kCommon = D3D12_RESOURCE_STATE_COMMON;
constexpr D3D12_RESOURCE_STATES kCopyDest = D3D12_RESOURCE_STATE_COPY_DEST;
constexpr D3D12_RESOURCE_STATES kCopySource = D3D12_RESOURCE_STATE_COPY_SOURCE;
constexpr D3D12_RESOURCE_STATES kRenderTarget = D3D12_RESOURCE_STATE_RENDER_TARGET;
constexpr D3D12_RESOURCE_STATES kUnorderedAccess = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
constexpr D3D12_RESOURCE_STATES kPixelShaderResource = D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// A device with the debug layer on, a direct queue, and lists that each case records into.
class D3D12ChecksTest : public ::testing::Test {
  protected:
    // The order matters: the debug layer goes on before the device is made, because a device takes
    // the layer's state at its creation. RunCasesWithAndWithoutChecks depends on that same rule to
    // get a device that reports nothing. A failed assertion here is fatal, and GoogleTest then
    // skips the test body, so no case runs on a null device.
    void SetUp() override {
        ASSERT_TRUE(d3d12_.Open(kD3D12LibraryName));
        auto get_debug =
            reinterpret_cast<GetDebugInterfaceProc>(d3d12_.GetProc("D3D12GetDebugInterface"));
        ComPtr<ID3D12Debug> debug;
        ASSERT_EQ(get_debug(IID_PPV_ARGS(&debug)), S_OK);
        debug->EnableDebugLayer();
        auto create_device =
            reinterpret_cast<CreateDeviceProc>(d3d12_.GetProc("D3D12CreateDevice"));
        ASSERT_EQ(create_device(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_)), S_OK);
        // A zeroed description asks for a direct queue, since D3D12_COMMAND_LIST_TYPE_DIRECT is 0.
        // That matches the type given to the allocator below and to each list that List makes.
        D3D12_COMMAND_QUEUE_DESC queue_desc = {};
        ASSERT_EQ(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&queue_)), S_OK);
        ASSERT_EQ(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                  IID_PPV_ARGS(&allocator_)),
                  S_OK);
    }

    // Makes a list that is already open for recording, as Direct3D 12 creates them, so callers
    // record at once without a Reset. All lists share the fixture's allocator, which is not reset
    // anywhere here, so what was recorded earlier stays valid. The check is an EXPECT because
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    ComPtr<ID3D12GraphicsCommandList> List() {
        ComPtr<ID3D12GraphicsCommandList> list;
        EXPECT_EQ(device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.Get(),
                                             nullptr, IID_PPV_ARGS(&list)),
                  S_OK);
        return list;
    }

    // Closes the list and runs it. Close is expected to return S_OK even for a list with wrong
    // calls in it: a wrong use shows up as a finding, not as a failing result. There is no fence
    // here, and callers read results right after this returns, so the tests count on the work
    // being done by then. A failed assertion leaves this function but not its caller.
    void Execute(ID3D12GraphicsCommandList* list) {
        ASSERT_EQ(list->Close(), S_OK);
        ID3D12CommandList* lists[] = {list};
        queue_->ExecuteCommandLists(1, lists);
    }

    // Records one list with `record` and executes it.
    void Submit(const std::function<void(ID3D12GraphicsCommandList*)>& record) {
        // `record` runs before this returns and is not kept, so callers may capture their locals
        // by reference. The list itself is released on return, after its execution. Findings made
        // while recording therefore come before those made by the execution, and expected lists of
        // findings follow that order.
        ComPtr<ID3D12GraphicsCommandList> list = List();
        record(list.Get());
        Execute(list.Get());
    }

    // The description is the one shape Direct3D 12 accepts for a buffer: height, depth and mip
    // count of 1, no format, and row-major layout. No resource flags are set, which the
    // Descriptors test uses to show that an unordered access view of such a buffer is refused. For
    // upload and readback heaps the given state does not matter, as ResourceStates shows.
    ComPtr<ID3D12Resource> Buffer(uint64_t size,
                                  D3D12_HEAP_TYPE type = D3D12_HEAP_TYPE_DEFAULT,
                                  D3D12_RESOURCE_STATES state = kCommon) {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = type;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
        desc.Width = size;
        desc.Height = 1;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.SampleDesc.Count = 1;
        desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
        ComPtr<ID3D12Resource> resource;
        EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state,
                                                   nullptr, IID_PPV_ARGS(&resource)),
                  S_OK);
        return resource;
    }

    // A committed 2D texture of one layer, `width` by 4 texels.
    ComPtr<ID3D12Resource> Texture2D(DXGI_FORMAT format,
                                     D3D12_RESOURCE_FLAGS flags,
                                     D3D12_RESOURCE_STATES state,
                                     uint16_t mips = 1,
                                     UINT64 width = 4,
                                     UINT samples = 1) {
        // Layout stays zero, which is D3D12_TEXTURE_LAYOUT_UNKNOWN, so the placement of texels is
        // left to the implementation. Tests that look at the bytes must therefore go through
        // ForEachRow, which asks for the layout, or copy into a buffer with a placed footprint. No
        // optimised clear value is given.
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = width;
        desc.Height = 4;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = mips;
        desc.Format = format;
        desc.SampleDesc.Count = samples;
        desc.Flags = flags;
        ComPtr<ID3D12Resource> resource;
        EXPECT_EQ(device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state,
                                                   nullptr, IID_PPV_ARGS(&resource)),
                  S_OK);
        return resource;
    }

    // A 4x4 RGBA8 texture with `mips` levels, by default one that can be a render target and
    // written through unordered access views.
    ComPtr<ID3D12Resource> Texture(D3D12_RESOURCE_STATES state,
                                   D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE,
                                   uint16_t mips = 1,
                                   bool attachment = true) {
        // The attachment flags are added to the caller's, not put in their place. A call with
        // ALLOW_SIMULTANEOUS_ACCESS thus gets a texture that can also be rendered to and cleared.
        // A test that needs a texture without these abilities has to pass false, as the
        // Descriptors test does for `plain`.
        if (attachment) {
            flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                     D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        }
        return Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, flags, state, mips);
    }

    // A 4x4 D32_FLOAT depth texture.
    ComPtr<ID3D12Resource> DepthTexture() {
        // This goes to Texture2D directly because Texture would add the render target and
        // unordered access flags, which Direct3D 12 does not allow together with
        // ALLOW_DEPTH_STENCIL.
        return Texture2D(DXGI_FORMAT_D32_FLOAT, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                         D3D12_RESOURCE_STATE_DEPTH_WRITE);
    }

    // Pass `shader_visible` as true just for heaps that a command list binds. Render target and
    // depth-stencil heaps cannot be shader visible in Direct3D 12. The difference also decides
    // outcomes in UnorderedAccessViewClears, where a CPU handle into a shader-visible heap is
    // itself the wrong use.
    ComPtr<ID3D12DescriptorHeap> Heap(D3D12_DESCRIPTOR_HEAP_TYPE type,
                                      UINT count,
                                      bool shader_visible) {
        D3D12_DESCRIPTOR_HEAP_DESC desc = {type, count,
                                           shader_visible
                                               ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE
                                               : D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                           0};
        ComPtr<ID3D12DescriptorHeap> heap;
        EXPECT_EQ(device_->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)), S_OK);
        return heap;
    }

    // A root signature of the parameters.
    ComPtr<ID3D12RootSignature> RootSignature(
        const std::vector<D3D12_ROOT_PARAMETER1>& parameters) {
        // Creation takes a serialised blob, so the parameters are first packed by the library's
        // own export and then handed over as bytes. The parameter vector, and the ranges its
        // tables point to, have to live until the serialising call returns. An empty vector is
        // fine and gives a signature of no parameters. Each call is treated as making a distinct
        // signature, even for equal parameters, and several tests rely on that.
        auto serialize =
            reinterpret_cast<SerializeProc>(d3d12_.GetProc("D3D12SerializeVersionedRootSignature"));
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc = {};
        desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        desc.Desc_1_1.NumParameters = static_cast<UINT>(parameters.size());
        desc.Desc_1_1.pParameters = parameters.data();
        ComPtr<ID3DBlob> blob;
        ComPtr<ID3DBlob> errors;
        EXPECT_EQ(serialize(&desc, &blob, &errors), S_OK);
        ComPtr<ID3D12RootSignature> signature;
        EXPECT_EQ(device_->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                               IID_PPV_ARGS(&signature)),
                  S_OK);
        return signature;
    }

    // The parameter keeps the pointer to `ranges` and copies nothing, so the array must outlive
    // the RootSignature call that serialises it. Callers hold it in a local array for that reason.
    // `count` is the number of ranges, not of descriptors: one range of two views is passed as 1.
    static D3D12_ROOT_PARAMETER1 Table(const D3D12_DESCRIPTOR_RANGE1* ranges, UINT count) {
        D3D12_ROOT_PARAMETER1 parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable = {count, ranges};
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        return parameter;
    }

    static D3D12_ROOT_PARAMETER1 RootView(D3D12_ROOT_PARAMETER_TYPE type) {
        D3D12_ROOT_PARAMETER1 parameter = {};
        parameter.ParameterType = type;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        return parameter;
    }

    // The constants sit at shader register 0, space 0, and `count` is in 32-bit values, so
    // Constants(2) takes 8 bytes of arguments. IndirectArguments sizes its strides from this.
    static D3D12_ROOT_PARAMETER1 Constants(UINT count) {
        D3D12_ROOT_PARAMETER1 parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameter.Constants = {0, 0, count};
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        return parameter;
    }

    // The shader is empty and uses no resources, so it fits whatever root signature a test passes.
    // What the dispatch checks look at, such as tables that must be set, thus comes from the
    // signature alone. The pipeline is tied to that signature: a dispatch under another one is a
    // finding. `code` has to live through the creation, because the description points into it.
    ComPtr<ID3D12PipelineState> ComputePipeline(ID3D12RootSignature* signature) {
        std::vector<uint8_t> code =
            CompileWithFxc("[numthreads(1, 1, 1)] void main() {}", "cs_5_1");
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = signature;
        desc.CS = {code.data(), code.size()};
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_EQ(device_->CreateComputePipelineState(&desc, IID_PPV_ARGS(&pipeline)), S_OK);
        return pipeline;
    }

    // A vertex shader with a constant position is enough here, as the tests look at the draw's
    // state and at what queries count, not at pixels. It reads no vertex input, so draws need no
    // vertex buffer, and an indexed draw needs just the index buffer that WorkNeedsItsState is
    // about.
    ComPtr<ID3D12PipelineState> GraphicsPipeline(ID3D12RootSignature* signature) {
        std::vector<uint8_t> code =
            CompileWithFxc("float4 main() : SV_Position { return float4(0, 0, 0, 1); }", "vs_5_1");
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = signature;
        desc.VS = {code.data(), code.size()};
        ComPtr<ID3D12PipelineState> pipeline;
        EXPECT_EQ(device_->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline)), S_OK);
        return pipeline;
    }

    // The default of subresource 0 covers the whole of a buffer or of a texture with one mip and
    // one layer. For a texture with more mips, pass an index or
    // D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, or the other levels stay in their old state.
    static D3D12_RESOURCE_BARRIER Transition(ID3D12Resource* resource,
                                             D3D12_RESOURCE_STATES before,
                                             D3D12_RESOURCE_STATES after,
                                             UINT subresource = 0) {
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {resource, subresource, before, after};
        return barrier;
    }

    // Records one barrier per call, so several calls in a row are checked one after the other,
    // each against the state that the one before it left.
    static void Barrier(ID3D12GraphicsCommandList* list,
                        ID3D12Resource* resource,
                        D3D12_RESOURCE_STATES before,
                        D3D12_RESOURCE_STATES after,
                        UINT subresource = 0) {
        D3D12_RESOURCE_BARRIER barrier = Transition(resource, before, after, subresource);
        list->ResourceBarrier(1, &barrier);
    }

    // A copy of a whole 4x4 RGBA8 texture to a buffer, or from one.
    static void CopyTexture(ID3D12GraphicsCommandList* list,
                            ID3D12Resource* texture,
                            ID3D12Resource* buffer,
                            bool to_buffer) {
        // The footprint's rows are 256 bytes apart, the pitch alignment Direct3D 12 requires,
        // although a row of four texels is 16 bytes. The last row ends at 3 * 256 + 16 = 784, so
        // the buffer needs at least that size; the tests pass 1024. The texture is the whole
        // subresource 0, as no box is given.
        D3D12_TEXTURE_COPY_LOCATION texel = {};
        texel.pResource = texture;
        texel.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        D3D12_TEXTURE_COPY_LOCATION bytes = {};
        bytes.pResource = buffer;
        bytes.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        bytes.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 256}};
        if (to_buffer) {
            // The destination comes first in CopyTextureRegion. The direction decides the states
            // needed: the texture is the copy source when copying to the buffer and the copy
            // destination otherwise. No barrier is recorded here, so the caller sets the state or
            // relies on promotion from the common state.
            list->CopyTextureRegion(&bytes, 0, 0, 0, &texel, nullptr);
        } else {
            list->CopyTextureRegion(&texel, 0, 0, 0, &bytes, nullptr);
        }
    }

    // A render target view of the texture in a heap of its own, which the fixture keeps.
    D3D12_CPU_DESCRIPTOR_HANDLE RenderTargetView(ID3D12Resource* texture) {
        // A CPU handle is a bare address that holds no reference. If the heap were released when
        // this returns, the handle would lie in a released heap, which is a finding of its own.
        // Growth of the vector moves the pointers and not the heaps, so handles given out earlier
        // stay valid until the fixture goes.
        kept_heaps_.push_back(Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, false));
        D3D12_CPU_DESCRIPTOR_HANDLE handle =
            kept_heaps_.back()->GetCPUDescriptorHandleForHeapStart();
        device_->CreateRenderTargetView(texture, nullptr, handle);
        return handle;
    }

    // `findings` is the exact list expected, in order, and an empty one means the use is correct.
    // `run` may hold expectations of its own, which are checked besides the findings.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> findings;
    };

    // Runs each case and compares the findings it made with its own.
    void RunCases(const std::vector<Case>& cases) {
        // TakeFindings is called after each case and leaves nothing for the next, so each list
        // belongs to one case. The comparison is exact: a missing, extra or reordered finding
        // fails. Objects made outside the cases do carry over from one case to the next, so the
        // order of a list can matter, as it does in Queries. A failed case does not stop those
        // after it.
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            test.run();
            EXPECT_EQ(runtime_.TakeFindings(), test.findings);
        }
    }

    // Runs each case as `RunCases` does on the fixture's device, whose debug layer is on, and
    // then again on a device made without the layer, on which no case finds anything: a wrong
    // use runs there as it does where it is found, and a case's own expectations hold on both.
    void RunCasesWithAndWithoutChecks(const std::vector<Case>& cases) {
        RunCases(cases);
        // The cases reach the device, queue and allocator through the fixture's members, so
        // swapping the members is enough to move them to another device. This works for cases that
        // make their resources, views and lists inside `run`. An object made beforehand would
        // belong to the first device, so tests that use this function create them within the case.
        ComPtr<ID3D12Device> checked_device = device_;
        ComPtr<ID3D12CommandQueue> checked_queue = queue_;
        ComPtr<ID3D12CommandAllocator> checked_allocator = allocator_;
        // The layer's state is saved, reset while the new device is made, and put back straight
        // after. The second device keeps what it saw at creation and stays without checks, while
        // the runtime's own state is again what SetUp left. Putting it back before the cases run
        // therefore does not turn the checks on for them.
        const DebugLayerState layer = runtime_->GetDebugLayerState();
        runtime_->UpdateDebugLayerState([](DebugLayerState* state) { *state = {}; });
        auto create_device =
            reinterpret_cast<CreateDeviceProc>(d3d12_.GetProc("D3D12CreateDevice"));
        ASSERT_EQ(create_device(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_)), S_OK);
        runtime_->UpdateDebugLayerState([&](DebugLayerState* state) { *state = layer; });
        D3D12_COMMAND_QUEUE_DESC queue_desc = {};
        ASSERT_EQ(device_->CreateCommandQueue(&queue_desc, IID_PPV_ARGS(&queue_)), S_OK);
        ASSERT_EQ(device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                  IID_PPV_ARGS(&allocator_)),
                  S_OK);
        // The expected findings are ignored in this round and replaced by none. The expectations
        // inside each case still count, such as the one that a refused resolve leaves its
        // destination at zero, so this shows that the refusal does not depend on the debug layer.
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + ", without the checks");
            test.run();
            EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{});
        }
        // Puts the checked objects back, so a test could go on after this call with the debug
        // layer at work. The locals held references to them throughout, since the members were
        // overwritten above.
        device_ = checked_device;
        queue_ = checked_queue;
        allocator_ = checked_allocator;
    }

    // Calls `visit` with the first byte of each row of texels of every sample of a texture's
    // subresource 0, as the stand-in holds them, and the row's length.
    template <typename Visit>
    static void ForEachRow(ID3D12Resource* texture, const Visit& visit) {
        // Gives direct access to the stored bytes, past states, barriers and command lists, so it
        // makes no findings. Tests use it to fill multisampled textures, which no copy here could
        // do, and to compare results. Rows come in order within a sample, and samples one after
        // the other; the resolve test counts calls to tell which sample it is in.
        const D3D12_RESOURCE_DESC desc = texture->GetDesc();
        PlacedSubresourceLayout layout;
        ASSERT_TRUE(GetSubresourceLayout(desc, 0, &layout));
        auto* bytes = static_cast<Resource*>(texture)->Bytes();
        // Sizes are rounded up to whole blocks. Four RGBA8 texels have a block of 1 and 4 bytes
        // each: (4 + 0) / 1 * 4 = 16. A BC1 texture 16 texels wide has blocks of 4 texels and 8
        // bytes: (16 + 3) / 4 = 4 blocks, so 32 bytes. At a height of 4 that is one row of blocks,
        // by the same rounding.
        const uint64_t row_bytes = (uint64_t{layout.width} + layout.texel.block - 1) /
                                   layout.texel.block * layout.texel.bytes;
        const uint32_t rows = (layout.height + layout.texel.block - 1) / layout.texel.block;
        for (uint32_t sample = 0; sample < desc.SampleDesc.Count; ++sample) {
            for (uint32_t y = 0; y < rows; ++y) {
                // Each sample is a whole copy of the texture's layout, SampleBytes apart, and rows
                // lie rowPitch apart within it. The visitor gets `row_bytes` and not the pitch, so
                // padding between rows is neither compared nor overwritten.
                visit(bytes + sample * SampleBytes(desc) + layout.offset + y * layout.rowPitch,
                      row_bytes);
            }
        }
    }

    // The texels of every sample of subresource 0, tightly packed, sample after sample.
    static std::vector<uint8_t> TexelsOf(ID3D12Resource* texture) {
        // Since padding is left out, the result can be compared with a vector written by hand. A
        // 4x4 RGBA8 texture gives 64 bytes for one sample and 256 for four.
        std::vector<uint8_t> texels;
        ForEachRow(texture, [&](const uint8_t* row, uint64_t size) {
            texels.insert(texels.end(), row, row + size);
        });
        return texels;
    }

    // Members are destroyed in reverse order, so the order here is part of the design: the heaps,
    // allocator, queue and device go first, then the library whose code they run, and the runtime
    // last. Moving `d3d12_` or `runtime_` below the interface pointers would release objects after
    // what they depend on has gone.
    CheckedRuntime runtime_;
    DynamicLib d3d12_;
    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12CommandQueue> queue_;
    ComPtr<ID3D12CommandAllocator> allocator_;
    std::vector<ComPtr<ID3D12DescriptorHeap>> kept_heaps_;
};

// One wrong barrier is followed to each place where a finding can be seen: the device's info
// queue, the call log and the runtime's list. The same text is expected in all three, so a change
// of its wording shows up here as well as in the tables of cases.
TEST_F(D3D12ChecksTest, FindingsReachTheInfoQueueAndTheCallLog) {
    ComPtr<ID3D12InfoQueue> info_queue;
    ASSERT_EQ(device_.As(&info_queue), S_OK);
    ComPtr<ID3D12Resource> texture = Texture(kCopyDest);
    // The log has to be enabled before the list is recorded, since the finding is made during the
    // ResourceBarrier call.
    runtime_->GetCallLog().SetEnabled(true);
    Submit([&](ID3D12GraphicsCommandList* list) {
        Barrier(list, texture.Get(), kCommon, kPixelShaderResource);
    });
    const std::string finding =
        "invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: the before-state 0x0 of "
        "subresource 0 differs from its state 0x400";
    ASSERT_EQ(info_queue->GetNumStoredMessages(), 1u);
    // GetMessage is called twice, as the interface intends: first with no buffer, to learn the
    // size, then with storage of that size. A message is a D3D12_MESSAGE followed by its text, and
    // pDescription points to that text, so `storage` must outlive each use of `message`.
    SIZE_T length = 0;
    ASSERT_EQ(info_queue->GetMessage(0, nullptr, &length), S_OK);
    std::vector<uint8_t> storage(length);
    auto* message = reinterpret_cast<D3D12_MESSAGE*>(storage.data());
    ASSERT_EQ(info_queue->GetMessage(0, message, &length), S_OK);
    EXPECT_EQ(message->Severity, D3D12_MESSAGE_SEVERITY_ERROR);
    EXPECT_EQ(message->ID, D3D12_MESSAGE_ID_RESOURCE_BARRIER_BEFORE_AFTER_MISMATCH);
    EXPECT_EQ(std::string(message->pDescription), finding);
    // The log also holds the ordinary calls that were made, so the finding is searched for and not
    // compared with the whole log. It has to appear there as an entry of its own with exactly this
    // text.
    std::vector<std::string> calls = runtime_->GetCallLog().Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), finding), calls.end());
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{finding});
}

// The states of resources across barriers, uses and executions, with the implicit promotions
// and decays that correct code relies on.
TEST_F(D3D12ChecksTest, ResourceStates) {
    ComPtr<ID3D12Resource> staging = Buffer(1024);
    const char* kCopySourceNeeds =
        "invalid state: ID3D12CommandQueue::ExecuteCommandLists: the copy source: subresource 0 is "
        "in state 0x%x where the use needs 0x800";
    // Builds the finding for a buffer that is copied from while in `state`. The needed state in
    // the text, 0x800, is the copy source state.
    auto copy_source_needs = [&](uint32_t state) {
        char text[256];
        std::snprintf(text, sizeof(text), kCopySourceNeeds, state);
        return std::string(text);
    };
    std::vector<Case> cases = {
        {"a barrier from the creation's state",
         [&] {
             ComPtr<ID3D12Resource> texture = Texture(kCopyDest);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCopyDest, kPixelShaderResource);
             });
         },
         {}},
        {"a barrier from another state than the creation's",
         [&] {
             ComPtr<ID3D12Resource> texture = Texture(kCopyDest);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCommon, kPixelShaderResource);
             });
         },
         {"invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: the before-state 0x0 of "
          "subresource 0 differs from its state 0x400"}},
        {"a barrier whose before-state is its after-state",
         [&] {
             ComPtr<ID3D12Resource> texture = Texture(kCopyDest);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCopyDest, kCopyDest);
             });
         },
         {"invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: before and after states "
          "must be different (both 0x400)"}},
        {"each subresource keeps its own state",
         [&] {
             ComPtr<ID3D12Resource> texture =
                 Texture(kCommon, D3D12_RESOURCE_FLAG_NONE, /*mips=*/2);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // With one layer, the subresource index is the mip level. The first two barriers
                 // move both levels to the render target state one by one, and the third brings
                 // both back together. That third barrier passes because it finds each level in
                 // the before-state it names.
                 Barrier(list, texture.Get(), kCommon, kRenderTarget, 1);
                 Barrier(list, texture.Get(), kCommon, kRenderTarget, 0);
                 Barrier(list, texture.Get(), kRenderTarget, kCommon,
                         D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);
                 // Level 1 went from 0x0 to 0x4 and back to 0x0 with the barrier for all
                 // subresources, so a before-state of 0x4 is now out of date. The finding names
                 // subresource 1 alone.
                 Barrier(list, texture.Get(), kRenderTarget, kCommon, 1);
             });
         },
         {"invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: the before-state 0x4 of "
          "subresource 1 differs from its state 0x0"}},
        {"upload and readback heaps hold their states, whatever the creation names",
         [&] {
             // Both buffers are created with a state their heap type does not have: the upload one
             // as copy destination, the readback one as common. The copy still passes, since an
             // upload resource stays in the generic read state and a readback resource in the copy
             // destination state.
             ComPtr<ID3D12Resource> upload = Buffer(256, D3D12_HEAP_TYPE_UPLOAD, kCopyDest);
             ComPtr<ID3D12Resource> readback = Buffer(256, D3D12_HEAP_TYPE_READBACK, kCommon);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->CopyBufferRegion(readback.Get(), 0, upload.Get(), 0, 256);
             });
         },
         {}},
        {"a barrier of an upload heap's resource",
         [&] {
             ComPtr<ID3D12Resource> upload = Buffer(256, D3D12_HEAP_TYPE_UPLOAD);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The before-state is the right one for an upload heap, so this case is about the
                 // change itself and not about a mismatch.
                 Barrier(list, upload.Get(), D3D12_RESOURCE_STATE_GENERIC_READ, kCopyDest);
             });
         },
         {"invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: a resource of an upload "
          "or readback heap cannot change its state"}},
        {"a texture's copy destination promotion does not decay",
         [&] {
             // The first copy promotes the texture from common to copy destination. That is a
             // write state, and for an ordinary texture it outlasts the execution, so the second
             // list must name kCopyDest and not kCommon as its before-state.
             ComPtr<ID3D12Resource> texture = Texture(kCommon);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 CopyTexture(list, texture.Get(), staging.Get(), false);
             });
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCopyDest, kPixelShaderResource);
             });
         },
         {}},
        {"a texture's read-only promotion decays when the execution ends",
         [&] {
             // The first copy promotes the texture to copy source, a read-only state, and the end
             // of that execution takes it back to common. The barrier of the second list proves
             // this, as it names kCommon and passes.
             ComPtr<ID3D12Resource> texture = Texture(kCommon);
             ComPtr<ID3D12Resource> destination = Buffer(1024);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 CopyTexture(list, texture.Get(), destination.Get(), true);
             });
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCommon, kRenderTarget);
             });
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kRenderTarget, kCommon);
                 CopyTexture(list, texture.Get(), destination.Get(), true);
             });
             // The third list set the common state by a barrier and then promoted it again by a
             // copy. The promotion decayed as before, so the state is 0x0 and a barrier from 0x800
             // is wrong. Reaching the common state through a barrier makes no difference to
             // promotion or decay.
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCopySource, kRenderTarget);
             });
         },
         {"invalid barrier: ID3D12GraphicsCommandList::ResourceBarrier: the before-state 0x800 "
          "of subresource 0 differs from its state 0x0"}},
        {"a texture is not promoted to a render target",
         [&] {
             ComPtr<ID3D12Resource> texture = Texture(kCommon);
             // Making the view is fine in any state, as no command runs. The wrong use appears
             // when the clear is executed: an ordinary texture in the common state is promoted for
             // copies and shader reads but not for rendering, so a barrier to kRenderTarget is
             // needed first.
             D3D12_CPU_DESCRIPTOR_HANDLE view = RenderTargetView(texture.Get());
             const float black[4] = {0, 0, 0, 0};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->ClearRenderTargetView(view, black, 0, nullptr);
             });
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: the cleared render target "
          "view: subresource 0 is in state 0x0 where the use needs 0x4"}},
        {"a simultaneous-access texture is promoted to anything and decays",
         [&] {
             // Differs from the case before in one flag. The same clear now promotes the texture
             // to the render target state, and although that is a write, the state decays to
             // common when the execution ends. The barrier from kCommon in the second list checks
             // it.
             ComPtr<ID3D12Resource> texture =
                 Texture(kCommon, D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS);
             D3D12_CPU_DESCRIPTOR_HANDLE view = RenderTargetView(texture.Get());
             const float black[4] = {0, 0, 0, 0};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->ClearRenderTargetView(view, black, 0, nullptr);
             });
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, texture.Get(), kCommon, kCopySource);
             });
         },
         {}},
        {"a promotion to a write state needs a barrier before a read",
         [&] {
             ComPtr<ID3D12Resource> buffer = Buffer(256);
             ComPtr<ID3D12Resource> other = Buffer(256);
             ComPtr<ID3D12Resource> third = Buffer(256);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // This copy promotes `buffer` to copy destination. Within the same list there is
                 // no decay, and a promoted write state is not promoted further, so the next copy
                 // finds the buffer in 0x400 where it needs 0x800. A barrier between the two
                 // copies is what correct code has.
                 list->CopyBufferRegion(buffer.Get(), 0, other.Get(), 0, 256);
                 list->CopyBufferRegion(third.Get(), 0, buffer.Get(), 0, 256);
             });
         },
         {copy_source_needs(0x400)}},
        {"buffers decay whatever their state",
         [&] {
             ComPtr<ID3D12Resource> buffer = Buffer(256);
             ComPtr<ID3D12Resource> other = Buffer(256);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The buffer is put in the unordered access state by an explicit barrier, not by
                 // promotion, and still decays when the execution ends. The next list can then
                 // copy from it without a barrier, and the barrier after that copy starts from
                 // kCopySource, the state the copy promoted it to within the list.
                 Barrier(list, buffer.Get(), kCommon, kUnorderedAccess);
             });
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->CopyBufferRegion(other.Get(), 0, buffer.Get(), 0, 256);
                 Barrier(list, buffer.Get(), kCopySource, kCopyDest);
             });
         },
         {}},
        {"a copy from a state the buffer was put in explicitly",
         [&] {
             // Here the state comes from the creation and no execution has ended since, so nothing
             // has decayed. Promotion starts from the common state alone, so the copy finds 0x8.
             // Compare the case above, where an execution lies between.
             ComPtr<ID3D12Resource> buffer = Buffer(256, D3D12_HEAP_TYPE_DEFAULT, kUnorderedAccess);
             ComPtr<ID3D12Resource> other = Buffer(256);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->CopyBufferRegion(other.Get(), 0, buffer.Get(), 0, 256);
             });
         },
         {copy_source_needs(0x8)}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, Descriptors) {
    UINT increment =
        device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    ComPtr<ID3D12DescriptorHeap> heap = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, false);
    ComPtr<ID3D12DescriptorHeap> other = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, false);
    D3D12_CPU_DESCRIPTOR_HANDLE start = heap->GetCPUDescriptorHandleForHeapStart();
    // The heaps have four descriptors of 64 bytes, so the last one starts at 192 bytes. The cases
    // use it as the furthest valid place for one view and as a start from which a range of two
    // runs out.
    D3D12_CPU_DESCRIPTOR_HANDLE last = {start.ptr + 3 * increment};
    // The four resources differ in what views they allow: `texture` permits render target and
    // unordered access views, `plain` neither, `depth` a depth-stencil view, and `buffer` no
    // unordered access view. Each refused view below thus fails on a single missing flag.
    ComPtr<ID3D12Resource> texture = Texture(kCommon);
    ComPtr<ID3D12Resource> plain = Texture(kCommon, D3D12_RESOURCE_FLAG_NONE, 1, false);
    ComPtr<ID3D12Resource> depth = DepthTexture();
    ComPtr<ID3D12Resource> buffer = Buffer(256);
    ComPtr<ID3D12DescriptorHeap> render_target_heap =
        Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, false);
    ComPtr<ID3D12DescriptorHeap> depth_stencil_heap =
        Heap(D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1, false);
    D3D12_CPU_DESCRIPTOR_HANDLE render_targets =
        render_target_heap->GetCPUDescriptorHandleForHeapStart();
    D3D12_CPU_DESCRIPTOR_HANDLE depth_stencils =
        depth_stencil_heap->GetCPUDescriptorHandleForHeapStart();
    std::vector<Case> cases = {
        {"a view in the heap's last descriptor",
         [&] { device_->CreateShaderResourceView(texture.Get(), nullptr, last); },
         {}},
        {"a view past the heap's end",
         [&] {
             // 4 * 64 = 256 bytes is the first address after the heap. A lone handle there belongs
             // to no heap, so the finding cannot name one. A range that starts inside the heap and
             // runs out of it is reported differently, as in the copies further down.
             device_->CreateShaderResourceView(texture.Get(), nullptr, {start.ptr + 4 * increment});
         },
         {"invalid descriptor: ID3D12Device::CreateShaderResourceView: the handle is in no "
          "descriptor heap"}},
        {"a view in a released heap",
         [&] {
             D3D12_CPU_DESCRIPTOR_HANDLE released;
             {
                 // The inner scope drops the heap's last reference, while the handle, a plain
                 // address, survives it. The finding tells a released heap apart from an address
                 // that was in no heap at all.
                 ComPtr<ID3D12DescriptorHeap> gone =
                     Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, false);
                 released = gone->GetCPUDescriptorHandleForHeapStart();
             }
             device_->CreateUnorderedAccessView(texture.Get(), nullptr, nullptr, released);
         },
         {"invalid descriptor: ID3D12Device::CreateUnorderedAccessView: the handle is in a "
          "released descriptor heap"}},
        {"a view between two descriptors",
         [&] { device_->CreateShaderResourceView(texture.Get(), nullptr, {start.ptr + 8}); },
         {"invalid descriptor: ID3D12Device::CreateShaderResourceView: the handle is 8 bytes from "
          "the heap's start, not on a boundary of its descriptors of 64 bytes"}},
        {"a shader resource view in a render target heap",
         [&] { device_->CreateShaderResourceView(texture.Get(), nullptr, render_targets); },
         {"invalid descriptor: ID3D12Device::CreateShaderResourceView: the handle is in a heap "
          "of type D3D12_DESCRIPTOR_HEAP_TYPE_RTV where D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV is "
          "needed"}},
        {"a sampler in a view heap",
         [&] {
             D3D12_SAMPLER_DESC sampler = {};
             device_->CreateSampler(&sampler, start);
         },
         {"invalid descriptor: ID3D12Device::CreateSampler: the handle is in a heap of type "
          "D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV where D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER is "
          "needed"}},
        {"a render target view and a depth-stencil view of attachments, in their heaps",
         [&] {
             // The correct counterpart of the refusals around it: each view is made in a heap of
             // its own type, from a resource created with the flag it needs. It also puts real
             // attachments behind `render_targets` and `depth_stencils`, which the
             // OMSetRenderTargets cases below bind.
             device_->CreateRenderTargetView(texture.Get(), nullptr, render_targets);
             device_->CreateDepthStencilView(depth.Get(), nullptr, depth_stencils);
             device_->CreateUnorderedAccessView(texture.Get(), nullptr, nullptr, start);
         },
         {}},
        {"a render target view of a texture without ALLOW_RENDER_TARGET",
         [&] { device_->CreateRenderTargetView(plain.Get(), nullptr, render_targets); },
         {"invalid view: ID3D12Device::CreateRenderTargetView: the resource was not created "
          "with D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET"}},
        {"a depth-stencil view of a texture without ALLOW_DEPTH_STENCIL",
         [&] { device_->CreateDepthStencilView(plain.Get(), nullptr, depth_stencils); },
         {"invalid view: ID3D12Device::CreateDepthStencilView: the resource was not created "
          "with D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL"}},
        {"an unordered access view of a buffer without ALLOW_UNORDERED_ACCESS",
         [&] {
             // The view is well formed apart from the resource's flags: a raw view has to have the
             // format R32_TYPELESS, and four elements of 4 bytes lie within the 256 bytes of the
             // buffer. So the missing ALLOW_UNORDERED_ACCESS is the one reason for a finding.
             D3D12_UNORDERED_ACCESS_VIEW_DESC view = {};
             view.Format = DXGI_FORMAT_R32_TYPELESS;
             view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
             view.Buffer = {0, 4, 0, 0, D3D12_BUFFER_UAV_FLAG_RAW};
             device_->CreateUnorderedAccessView(buffer.Get(), nullptr, &view, start);
         },
         {"invalid view: ID3D12Device::CreateUnorderedAccessView: the resource was not created "
          "with D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS"}},
        {"attachments set from their heaps",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->OMSetRenderTargets(1, &render_targets, FALSE, &depth_stencils);
             });
         },
         {}},
        {"attachments set from heaps of other types",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The two handles are swapped. Each is checked on its own, so one call gives two
                 // findings, the render target's first. The expected list has to keep that order.
                 list->OMSetRenderTargets(1, &depth_stencils, FALSE, &render_targets);
             });
         },
         {"invalid descriptor: ID3D12GraphicsCommandList::OMSetRenderTargets: render target 0: "
          "the handle is in a heap of type D3D12_DESCRIPTOR_HEAP_TYPE_DSV where "
          "D3D12_DESCRIPTOR_HEAP_TYPE_RTV is needed",
          "invalid descriptor: ID3D12GraphicsCommandList::OMSetRenderTargets: the depth-stencil "
          "view: the handle is in a heap of type D3D12_DESCRIPTOR_HEAP_TYPE_RTV where "
          "D3D12_DESCRIPTOR_HEAP_TYPE_DSV is needed"}},
        {"a render target between two descriptors",
         [&] {
             // Render target descriptors are 32 bytes long here, against 64 for views in a
             // CBV/SRV/UAV heap, so the size in the text depends on the heap's type. The boundary
             // is checked when the handle is bound, not just when a view is made.
             D3D12_CPU_DESCRIPTOR_HANDLE between = {render_targets.ptr + 4};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->OMSetRenderTargets(1, &between, FALSE, nullptr);
             });
         },
         {"invalid descriptor: ID3D12GraphicsCommandList::OMSetRenderTargets: render target 0: "
          "the handle is 4 bytes from the heap's start, not on a boundary of its descriptors of "
          "32 bytes"}},
        {"a copy of a whole heap",
         [&] {
             // The destination comes before the source in both copying calls. Four descriptors
             // from the start use the heap to its end, the largest range that fits.
             device_->CopyDescriptorsSimple(4, other->GetCPUDescriptorHandleForHeapStart(), start,
                                            D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
         },
         {}},
        {"a copy that names another heap type than its heaps'",
         [&] {
             // Both heaps are of the other type, but one finding is expected: the destination
             // range is reported and the source is not reported after it. The next case has a
             // correct destination, to get to the source's check.
             device_->CopyDescriptorsSimple(1, other->GetCPUDescriptorHandleForHeapStart(), start,
                                            D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
         },
         {"invalid descriptor: ID3D12Device::CopyDescriptorsSimple: the destination range: the "
          "handle is in a heap of type D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV where "
          "D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER is needed"}},
        {"a range copy from a heap of another type",
         [&] {
             // Null size arrays mean that each range holds one descriptor. The destination is a
             // render target heap, as the call's type says, so just the source is wrong.
             D3D12_CPU_DESCRIPTOR_HANDLE destinations[] = {render_targets};
             D3D12_CPU_DESCRIPTOR_HANDLE sources[] = {start};
             device_->CopyDescriptors(1, destinations, nullptr, 1, sources, nullptr,
                                      D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
         },
         {"invalid descriptor: ID3D12Device::CopyDescriptors: the source range: the handle is in "
          "a heap of type D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV where "
          "D3D12_DESCRIPTOR_HEAP_TYPE_RTV is needed"}},
        {"a copy from between two descriptors",
         [&] {
             device_->CopyDescriptorsSimple(1, other->GetCPUDescriptorHandleForHeapStart(),
                                            {start.ptr + 32},
                                            D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
         },
         {"invalid descriptor: ID3D12Device::CopyDescriptorsSimple: the source range: the handle "
          "is 32 bytes from the heap's start, not on a boundary of its descriptors of 64 "
          "bytes"}},
        {"a copy past a heap's end",
         [&] {
             // The range starts on the last descriptor, so the first of the two fits and the
             // second does not. The message counts descriptors from the handle, since the handle
             // itself is valid.
             device_->CopyDescriptorsSimple(2, other->GetCPUDescriptorHandleForHeapStart(), last,
                                            D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
         },
         {"invalid descriptor: ID3D12Device::CopyDescriptorsSimple: the source range: 2 "
          "descriptors from the handle reach past the end of its heap"}},
        {"ranges that copy as many descriptors as they take",
         [&] {
             // Ranges need not match one to one; the totals do. The one destination range of 3 is
             // filled from sources of 2 and 1: descriptors 0 and 1 of `heap` go to 0 and 1 of
             // `other`, and descriptor 3 goes to 2.
             D3D12_CPU_DESCRIPTOR_HANDLE destinations[] = {
                 other->GetCPUDescriptorHandleForHeapStart()};
             UINT destination_sizes[] = {3};
             D3D12_CPU_DESCRIPTOR_HANDLE sources[] = {start, last};
             UINT source_sizes[] = {2, 1};
             device_->CopyDescriptors(1, destinations, destination_sizes, 2, sources, source_sizes,
                                      D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
         },
         {}},
        {"a range copy past a heap's end",
         [&] {
             D3D12_CPU_DESCRIPTOR_HANDLE destinations[] = {last};
             UINT destination_sizes[] = {2};
             D3D12_CPU_DESCRIPTOR_HANDLE sources[] = {start};
             UINT source_sizes[] = {2};
             device_->CopyDescriptors(1, destinations, destination_sizes, 1, sources, source_sizes,
                                      D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
         },
         {"invalid descriptor: ID3D12Device::CopyDescriptors: the destination range: 2 "
          "descriptors from the handle reach past the end of its heap"}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, TablesLieInTheBoundHeap) {
    // The table takes two descriptors and the heap has four, so it may start at 0, 1 or 2. Started
    // at 2 it ends at 4, just inside, while started at 3 it would end at 5. The check must count
    // the whole table and not just look at its first handle.
    D3D12_DESCRIPTOR_RANGE1 ranges[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0}};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 1)});
    ComPtr<ID3D12PipelineState> pipeline = ComputePipeline(signature.Get());
    ComPtr<ID3D12DescriptorHeap> bound = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, true);
    // The second heap has the same type, size and visibility as the first. The one thing wrong
    // with a table in it is that SetDescriptorHeaps was given the other heap.
    ComPtr<ID3D12DescriptorHeap> unbound = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4, true);
    UINT increment =
        device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_GPU_DESCRIPTOR_HANDLE start = bound->GetGPUDescriptorHandleForHeapStart();
    // The calls are in the order that correct code needs. The heap is bound first, since the table
    // is checked against the bound heap when it is set. The root signature comes before the table,
    // since setting a root signature drops the root arguments set earlier.
    auto dispatch_with_table = [&](D3D12_GPU_DESCRIPTOR_HANDLE table) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            ID3D12DescriptorHeap* heaps[] = {bound.Get()};
            list->SetDescriptorHeaps(1, heaps);
            list->SetPipelineState(pipeline.Get());
            list->SetComputeRootSignature(signature.Get());
            list->SetComputeRootDescriptorTable(0, table);
            list->Dispatch(1, 1, 1);
        });
    };
    const std::string outside =
        "invalid table: ID3D12GraphicsCommandList::SetComputeRootDescriptorTable: root parameter "
        "0's table is outside the bound CBV/SRV/UAV heap";
    // This finding follows each refused table. A table that fails its check is not recorded, so
    // the parameter still counts as unset when Dispatch looks at it, and the cases expect both
    // findings in that order.
    const std::string unset =
        "invalid work: ID3D12GraphicsCommandList::Dispatch: root parameter 0's descriptor table "
        "is not set";
    std::vector<Case> cases = {
        {"a table of the heap's last two descriptors",
         [&] { dispatch_with_table({start.ptr + 2 * increment}); },
         {}},
        {"a table that reaches past the heap",
         [&] { dispatch_with_table({start.ptr + 3 * increment}); },
         {outside, unset}},
        {"a table in a heap that is not bound",
         [&] { dispatch_with_table(unbound->GetGPUDescriptorHandleForHeapStart()); },
         {outside, unset}},
        {"a table between two descriptors",
         [&] { dispatch_with_table({start.ptr + 16}); },
         {"invalid table: ID3D12GraphicsCommandList::SetComputeRootDescriptorTable: root "
          "parameter 0's table is not on a descriptor boundary of the bound CBV/SRV/UAV heap",
          unset}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, WorkNeedsItsState) {
    D3D12_DESCRIPTOR_RANGE1 ranges[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0}};
    ComPtr<ID3D12RootSignature> signature = RootSignature({});
    // Made from the same empty parameter list as `signature`, yet a dispatch that mixes the two is
    // expected to fail. A pipeline is thus matched with its root signature as an object and not by
    // content.
    ComPtr<ID3D12RootSignature> other = RootSignature({});
    ComPtr<ID3D12RootSignature> with_table = RootSignature({Table(ranges, 1)});
    ComPtr<ID3D12PipelineState> compute = ComputePipeline(signature.Get());
    // This pipeline is built with the signature that has the table. A dispatch with both therefore
    // passes the signature check and gets as far as the missing descriptor heap.
    ComPtr<ID3D12PipelineState> table_compute = ComputePipeline(with_table.Get());
    ComPtr<ID3D12PipelineState> graphics = GraphicsPipeline(signature.Get());
    ComPtr<ID3D12Resource> indices = Buffer(256);
    // The view covers 256 bytes of 16-bit indices, so 128 of them, and the draws below take 3. The
    // buffer was made in the common state, which promotes to the index buffer state without a
    // barrier.
    D3D12_INDEX_BUFFER_VIEW index_view = {indices->GetGPUVirtualAddress(), 256,
                                          DXGI_FORMAT_R16_UINT};
    // A null argument leaves out the call that would set that piece of state, so that each case
    // can lack exactly one. Nothing carries over between cases, since Submit records a new list
    // each time.
    auto dispatch = [&](ID3D12PipelineState* pipeline, ID3D12RootSignature* root) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            if (pipeline != nullptr) {
                list->SetPipelineState(pipeline);
            }
            if (root != nullptr) {
                list->SetComputeRootSignature(root);
            }
            list->Dispatch(1, 1, 1);
        });
    };
    std::vector<Case> cases = {
        {"a dispatch with its pipeline and root signature",
         [&] { dispatch(compute.Get(), signature.Get()); },
         {}},
        {"a dispatch of the most groups a dimension allows",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(compute.Get());
                 list->SetComputeRootSignature(signature.Get());
                 // 65535 is the largest count in a dimension, which Direct3D 12 names
                 // D3D12_CS_DISPATCH_MAX_THREAD_GROUPS_PER_DIMENSION. All three are at the limit
                 // at once, so the check is of each dimension and not of their product.
                 list->Dispatch(65535, 65535, 65535);
             });
         },
         {}},
        {"a dispatch of more groups than a dimension allows",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(compute.Get());
                 list->SetComputeRootSignature(signature.Get());
                 // One more than the limit, and in the middle dimension, so that the finding has
                 // to name ThreadGroupCountY. The pipeline and root signature are set, which
                 // leaves the count as the one thing wrong.
                 list->Dispatch(1, 65536, 1);
             });
         },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: ThreadGroupCountY 65536 is more "
          "than the 65535 a dimension allows"}},
        {"a dispatch without a pipeline",
         [&] { dispatch(nullptr, signature.Get()); },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: no compute pipeline state is set"}},
        {"a dispatch with a graphics pipeline",
         [&] { dispatch(graphics.Get(), signature.Get()); },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: no compute pipeline state is set"}},
        {"a dispatch without a root signature",
         [&] { dispatch(compute.Get(), nullptr); },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: no compute root signature is set"}},
        {"a dispatch with another root signature than the pipeline's",
         [&] { dispatch(compute.Get(), other.Get()); },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: the compute root signature is not "
          "the one the pipeline state was made with"}},
        {"a dispatch with tables but no heaps",
         [&] { dispatch(table_compute.Get(), with_table.Get()); },
         {"invalid work: ID3D12GraphicsCommandList::Dispatch: root parameter 0 is a descriptor "
          "table, but no CBV/SRV/UAV heap is set"}},
        {"an indexed draw with its index buffer",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(graphics.Get());
                 list->SetGraphicsRootSignature(signature.Get());
                 list->IASetIndexBuffer(&index_view);
                 list->DrawIndexedInstanced(3, 1, 0, 0, 0);
             });
         },
         {}},
        {"an indexed draw without an index buffer",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(graphics.Get());
                 list->SetGraphicsRootSignature(signature.Get());
                 list->DrawIndexedInstanced(3, 1, 0, 0, 0);
             });
         },
         {"invalid work: ID3D12GraphicsCommandList::DrawIndexedInstanced: no index buffer is "
          "set"}},
        {"an index buffer in another state than the index buffer state",
         [&] {
             // The buffer is created as a copy destination, so it is not in the common state and
             // no promotion applies. Recording the draw is fine; the finding comes from the
             // execution, when the states are compared, and 0x2 in it is the index buffer state.
             ComPtr<ID3D12Resource> written = Buffer(256, D3D12_HEAP_TYPE_DEFAULT, kCopyDest);
             D3D12_INDEX_BUFFER_VIEW view = {written->GetGPUVirtualAddress(), 256,
                                             DXGI_FORMAT_R16_UINT};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(graphics.Get());
                 list->SetGraphicsRootSignature(signature.Get());
                 list->IASetIndexBuffer(&view);
                 list->DrawIndexedInstanced(3, 1, 0, 0, 0);
             });
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: the index buffer: subresource "
          "0 is in state 0x400 where the use needs 0x2"}},
    };
    RunCases(cases);
}

// A view in a table is used where the work runs: a texture written through an unordered access
// view needs that state, and one sampled through a shader resource view is promoted.
TEST_F(D3D12ChecksTest, ViewsInTablesAreUsed) {
    // One table with two ranges: the shader resource view is at offset 0, and APPEND places the
    // unordered access view right after it, at offset 1. dispatch_on writes its two views into the
    // heap in this same order.
    D3D12_DESCRIPTOR_RANGE1 ranges[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, 0},
        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND}};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 2)});
    ComPtr<ID3D12PipelineState> pipeline = ComputePipeline(signature.Get());
    ComPtr<ID3D12DescriptorHeap> heap = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2, true);
    UINT increment =
        device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Writes the two views anew for each case and then dispatches. The views go in through the CPU
    // handles and are found through the table's GPU handle, which names the same heap. Reusing the
    // two descriptors works because the dispatch of the case before has been executed by the time
    // they are overwritten.
    auto dispatch_on = [&](ID3D12Resource* sampled, ID3D12Resource* written) {
        D3D12_CPU_DESCRIPTOR_HANDLE start = heap->GetCPUDescriptorHandleForHeapStart();
        device_->CreateShaderResourceView(sampled, nullptr, start);
        device_->CreateUnorderedAccessView(written, nullptr, nullptr, {start.ptr + increment});
        Submit([&](ID3D12GraphicsCommandList* list) {
            ID3D12DescriptorHeap* heaps[] = {heap.Get()};
            list->SetDescriptorHeaps(1, heaps);
            list->SetPipelineState(pipeline.Get());
            list->SetComputeRootSignature(signature.Get());
            list->SetComputeRootDescriptorTable(0, heap->GetGPUDescriptorHandleForHeapStart());
            list->Dispatch(1, 1, 1);
        });
    };
    std::vector<Case> cases = {
        {"a sampled texture in the common state and a written one in the unordered access state",
         [&] {
             ComPtr<ID3D12Resource> sampled = Texture(kCommon);
             ComPtr<ID3D12Resource> written = Texture(kUnorderedAccess);
             dispatch_on(sampled.Get(), written.Get());
             // The sampled texture decayed.
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The read promoted the texture out of the common state, and the end of that
                 // execution took it back, so a barrier from kCommon matches. The two Submit calls
                 // have to stay apart: within one list the texture would still be in its promoted
                 // state.
                 Barrier(list, sampled.Get(), kCommon, kRenderTarget);
             });
         },
         {}},
        {"a written texture in the common state",
         [&] {
             ComPtr<ID3D12Resource> sampled = Texture(kCommon);
             // An ordinary texture is not promoted for unordered access, in contrast to the
             // sampled one beside it, which is in the same state and causes no finding. The
             // finding comes from a view in a table, although no call on the list names the
             // texture.
             ComPtr<ID3D12Resource> written = Texture(kCommon);
             dispatch_on(sampled.Get(), written.Get());
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: an unordered access view: "
          "subresource 0 is in state 0x0 where the use needs 0x8"}},
        {"a sampled texture in a render target state",
         [&] {
             // The needed state is 0x40, the non-pixel shader resource state, because the view is
             // read by a dispatch. The written texture is in its right state, so the sampled one
             // alone is found.
             ComPtr<ID3D12Resource> sampled = Texture(kRenderTarget);
             ComPtr<ID3D12Resource> written = Texture(kUnorderedAccess);
             dispatch_on(sampled.Get(), written.Get());
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: a shader resource view: "
          "subresource 0 is in state 0x4 where the use needs 0x40"}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, IndirectArguments) {
    ComPtr<ID3D12RootSignature> signature = RootSignature({Constants(2)});
    // Same parameters as `signature` but another object. A command signature made for this one is
    // valid in itself and is refused when it is executed under the other.
    ComPtr<ID3D12RootSignature> other = RootSignature({Constants(2)});
    ComPtr<ID3D12PipelineState> pipeline = ComputePipeline(signature.Get());
    // The result of the creation is not checked, because several cases expect a refusal and look
    // at the finding. The arguments come by value, so the vector that the description points to
    // lives through the call. The last field of the description is the node mask.
    auto make_signature = [&](std::vector<D3D12_INDIRECT_ARGUMENT_DESC> arguments, UINT stride,
                              ID3D12RootSignature* root) {
        D3D12_COMMAND_SIGNATURE_DESC desc = {stride, static_cast<UINT>(arguments.size()),
                                             arguments.data(), 0};
        ComPtr<ID3D12CommandSignature> command_signature;
        device_->CreateCommandSignature(&desc, root, IID_PPV_ARGS(&command_signature));
        return command_signature;
    };
    D3D12_INDIRECT_ARGUMENT_DESC dispatch_argument = {};
    dispatch_argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    auto constants = [](UINT count) {
        D3D12_INDIRECT_ARGUMENT_DESC argument = {};
        argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT;
        // The fields are the root parameter, the first constant to set and how many to set. Each
        // constant adds 4 bytes to the arguments of a command.
        argument.Constant = {0, 0, count};
        return argument;
    };
    // A dispatch argument is three 32-bit group counts, so 12 bytes, and `plain` packs its
    // commands with no gap. `wide` has the same argument with 12 unused bytes after it, to tell
    // the size of the arguments from the distance between commands.
    ComPtr<ID3D12CommandSignature> plain = make_signature({dispatch_argument}, 12, nullptr);
    ComPtr<ID3D12CommandSignature> wide = make_signature({dispatch_argument}, 24, nullptr);
    // The size is exactly three commands of `plain`. From offset 0 the last starts at 24 and ends
    // at 36, which fits; from offset 4 it ends at 4 + 24 + 12 = 40, which does not. Two commands
    // of `wide` end at 24 + 12 = 36 and fit, although two full strides would be 48.
    ComPtr<ID3D12Resource> arguments = Buffer(36);
    // Room for one 32-bit count. At offset 0 it fits, and at offset 4 it would take bytes 4 to 8
    // of a buffer of 4. A null count buffer, as most cases pass, means that the number of commands
    // is the one given in the call.
    ComPtr<ID3D12Resource> count = Buffer(4);
    // The arguments come from the shared buffer, and the pipeline and root signature are set
    // correctly, so that a case differs just in its command signature, number of commands and
    // offsets. An offset of ~3 is 2^64 - 4: adding 12 gives 2^64 + 8, which in 64 bits would wrap
    // to 8 and seem to fit in 36 bytes. The same offset for the count wraps to 0. Both must still
    // be found.
    auto execute = [&](ID3D12CommandSignature* command_signature, UINT commands, UINT64 offset,
                       ID3D12Resource* count_buffer, UINT64 count_offset) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            list->SetPipelineState(pipeline.Get());
            list->SetComputeRootSignature(signature.Get());
            list->ExecuteIndirect(command_signature, commands, arguments.Get(), offset,
                                  count_buffer, count_offset);
        });
    };
    const char* kCreate = "invalid command signature: ID3D12Device::CreateCommandSignature: ";
    std::vector<Case> cases = {
        {"a dispatch signature of stride 12",
         [&] { make_signature({dispatch_argument}, 12, nullptr); },
         {}},
        {"a stride shorter than the arguments",
         [&] { make_signature({dispatch_argument}, 8, nullptr); },
         {std::string(kCreate) + "the byte stride 8 does not hold the 12 bytes of the arguments"}},
        {"constants and a dispatch in a stride of their 20 bytes",
         [&] {
             // Two constants of 4 bytes and a dispatch of 12 make 20 bytes, so this stride is the
             // shortest that holds them. A root signature has to be given, since the constants are
             // root arguments.
             make_signature({constants(2), dispatch_argument}, 20, signature.Get());
         },
         {}},
        {"more constants than the root parameter has",
         [&] {
             // The stride of 24 is right for three constants and a dispatch, so the stride check
             // passes. What is left is that root parameter 0 has two constants. The finding's "0
             // to 3" excludes its end: constants 0, 1 and 2 are meant.
             make_signature({constants(3), dispatch_argument}, 24, signature.Get());
         },
         {std::string(kCreate) +
          "argument 0 sets constants 0 to 3 of root parameter 0, which has 2"}},
        {"constants without a root signature",
         [&] {
             make_signature({constants(2), dispatch_argument}, 20, nullptr);
         },
         {std::string(kCreate) + "argument 0 sets a root argument without a root signature"}},
        {"a root signature for a signature that sets no root argument",
         [&] { make_signature({dispatch_argument}, 12, signature.Get()); },
         {std::string(kCreate) +
          "a root signature is given, but no argument sets a root argument"}},
        {"a dispatch that is not the last argument",
         [&] {
             // The same arguments as in the valid case, in the other order. The stride and root
             // signature still fit, so the position of the dispatch is the one thing refused.
             make_signature({dispatch_argument, constants(2)}, 20, signature.Get());
         },
         {std::string(kCreate) + "the draw or dispatch argument must be the last and only one"}},
        {"three commands that end at the buffer's end",
         [&] { execute(plain.Get(), 3, 0, count.Get(), 0); },
         {}},
        {"three commands that end past the buffer",
         [&] { execute(plain.Get(), 3, 4, nullptr, 0); },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the arguments of 3 "
          "commands from offset 4 end at byte 40 of a buffer of 36"}},
        {"the last command's arguments, not its stride, must fit",
         [&] { execute(wide.Get(), 2, 0, nullptr, 0); },
         {}},
        {"a count past its buffer",
         [&] { execute(plain.Get(), 1, 0, count.Get(), 4); },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the count at offset 4 is "
          "outside its buffer of 4 bytes"}},
        {"arguments from an offset whose end does not fit in 64 bits",
         [&] { execute(plain.Get(), 1, ~uint64_t{3}, nullptr, 0); },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the arguments of 1 "
          "commands from offset 18446744073709551612 end at byte 18446744073709551624 of a "
          "buffer of 36"}},
        {"many commands whose end does not fit in 64 bits",
         [&] {
             // The last command starts at (2^32 - 2) * (2^32 - 4), which fits in 64 bits by
             // itself. The offset of 2^40 and the 12 bytes of arguments carry the end past 2^64.
             // The finding must print the full sum, 18446745147451375636, so the arithmetic has to
             // be wider than 64 bits, or guarded in some way that keeps the whole value.
             ComPtr<ID3D12CommandSignature> widest =
                 make_signature({dispatch_argument}, 0xFFFFFFFC, nullptr);
             execute(widest.Get(), 0xFFFFFFFF, uint64_t{1} << 40, nullptr, 0);
         },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the arguments of "
          "4294967295 commands from offset 1099511627776 end at byte 18446745147451375636 of a "
          "buffer of 36"}},
        {"a count at an offset whose end does not fit in 64 bits",
         [&] { execute(plain.Get(), 1, 0, count.Get(), ~uint64_t{3}); },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the count at offset "
          "18446744073709551612 is outside its buffer of 4 bytes"}},
        {"a command signature of another root signature",
         [&] {
             // Its constants make the command signature depend on a root signature. One that sets
             // no root arguments, like `plain`, is made without one and runs under the bound
             // signature with no finding.
             ComPtr<ID3D12CommandSignature> others =
                 make_signature({constants(2), dispatch_argument}, 20, other.Get());
             execute(others.Get(), 1, 0, nullptr, 0);
         },
         {"invalid indirect: ID3D12GraphicsCommandList::ExecuteIndirect: the command signature "
          "was made for another root signature than the bound one"}},
        {"arguments in another state than the indirect argument state",
         [&] {
             // Holds exactly one command of 12 bytes, so the range is in order. The state was set
             // at creation and not reached from common, so no promotion applies, and the execution
             // finds 0x8 in place of the indirect argument state, 0x200.
             ComPtr<ID3D12Resource> written = Buffer(12, D3D12_HEAP_TYPE_DEFAULT, kUnorderedAccess);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->SetPipelineState(pipeline.Get());
                 list->SetComputeRootSignature(signature.Get());
                 list->ExecuteIndirect(plain.Get(), 1, written.Get(), 0, nullptr, 0);
             });
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: the indirect arguments: "
          "subresource 0 is in state 0x8 where the use needs 0x200"}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, Queries) {
    D3D12_QUERY_HEAP_DESC desc = {D3D12_QUERY_HEAP_TYPE_OCCLUSION, 2, 0};
    ComPtr<ID3D12QueryHeap> heap;
    ASSERT_EQ(device_->CreateQueryHeap(&desc, IID_PPV_ARGS(&heap)), S_OK);
    D3D12_QUERY_HEAP_DESC timestamp_desc = {D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 2, 0};
    ComPtr<ID3D12QueryHeap> timestamps;
    ASSERT_EQ(device_->CreateQueryHeap(&timestamp_desc, IID_PPV_ARGS(&timestamps)), S_OK);
    // Kept apart from `timestamps` because two cases need a query that no execution has ended.
    // Query 0 of this heap has to stay so: a case that ended it in an executed list before them
    // would make their expected finding disappear.
    ComPtr<ID3D12QueryHeap> fresh;
    ASSERT_EQ(device_->CreateQueryHeap(&timestamp_desc, IID_PPV_ARGS(&fresh)), S_OK);
    // Two results of 8 bytes, so resolving both queries fits from offset 0 and from no later one.
    // From offset 8 the end is 24.
    ComPtr<ID3D12Resource> results = Buffer(16);
    constexpr D3D12_QUERY_TYPE kOcclusion = D3D12_QUERY_TYPE_OCCLUSION;
    std::vector<Case> cases = {
        {"begun and ended queries, resolved",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The queries are begun in the opposite order of their indices, which is allowed,
                 // and each is ended before the next one begins. The resolve then covers both,
                 // within the list that ended them.
                 list->BeginQuery(heap.Get(), kOcclusion, 1);
                 list->EndQuery(heap.Get(), kOcclusion, 1);
                 list->BeginQuery(heap.Get(), kOcclusion, 0);
                 list->EndQuery(heap.Get(), kOcclusion, 0);
                 list->ResolveQueryData(heap.Get(), kOcclusion, 0, 2, results.Get(), 0);
             });
         },
         {}},
        {"a query resolved in a later execution than the one that ended it",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // Depends on the case before, whose execution ended query 1 of this heap. That a
                 // query has ended is thus remembered across lists, and moving this case to the
                 // front would give it a finding.
                 list->ResolveQueryData(heap.Get(), kOcclusion, 1, 1, results.Get(), 0);
             });
         },
         {}},
        {"a query resolved that no execution ended",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // Query 1 is ended and query 0 is not, and the resolve covers both. The finding
                 // names just query 0, so each query of the range is looked at by itself. It comes
                 // from the execution, because a list cannot know at recording what other lists
                 // will have ended.
                 list->EndQuery(fresh.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
                 list->ResolveQueryData(fresh.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 2,
                                        results.Get(), 0);
             });
         },
         {"invalid query: ID3D12CommandQueue::ExecuteCommandLists: ResolveQueryData of query 0, "
          "which no execution ended"}},
        {"a query ended in a list that never ran",
         [&] {
             // The list ends query 0 and is closed correctly, but it is not given to a queue.
             // Recording an end therefore counts for nothing until the list is executed, and the
             // resolve in the second list finds the query not ended.
             ComPtr<ID3D12GraphicsCommandList> unsubmitted = List();
             unsubmitted->EndQuery(fresh.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
             ASSERT_EQ(unsubmitted->Close(), S_OK);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->ResolveQueryData(fresh.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 1,
                                        results.Get(), 0);
             });
         },
         {"invalid query: ID3D12CommandQueue::ExecuteCommandLists: ResolveQueryData of query 0, "
          "which no execution ended"}},
        {"a resolve whose end does not fit in 64 bits",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The offset ~7 is 2^64 - 8, and two results of 8 bytes end at 2^64 + 8. In 64
                 // bits that wraps to 8, which would seem to fit in the 16 bytes of the buffer.
                 // The finding prints the true end.
                 list->ResolveQueryData(heap.Get(), kOcclusion, 0, 2, results.Get(), ~uint64_t{7});
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::ResolveQueryData: 2 results from offset "
          "18446744073709551608 end at byte 18446744073709551624 of a buffer of 16"}},
        {"a query ended without a begin",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // Query 0 was begun and ended by an earlier case, and that does not help: whether
                 // a query is open is a matter of the list being recorded, and this list has not
                 // begun it.
                 list->EndQuery(heap.Get(), kOcclusion, 0);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::EndQuery: query 0 was not begun"}},
        {"a query begun twice",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The second BeginQuery is refused and the first stays in force, so the EndQuery
                 // below closes it and Close has nothing to add. Without that end, a second
                 // finding about an open query would follow.
                 list->BeginQuery(heap.Get(), kOcclusion, 0);
                 list->BeginQuery(heap.Get(), kOcclusion, 0);
                 list->EndQuery(heap.Get(), kOcclusion, 0);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::BeginQuery: query 0 is begun already"}},
        {"a query past the heap",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // Valid indices are 0 and 1. The refused query does not count as begun, so
                 // closing the list does not report it as left open.
                 list->BeginQuery(heap.Get(), kOcclusion, 2);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::BeginQuery: query 2 of a heap of 2"}},
        {"a query that a list leaves begun",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The finding comes from Close, which Execute calls, because only then is it
                 // known that no end will follow. Close still returns S_OK, or the assertion in
                 // Execute would fail as well.
                 list->BeginQuery(heap.Get(), kOcclusion, 0);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::Close: 1 queries are begun and not ended"}},
        {"timestamps only end",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // The right use and the wrong one are side by side: a timestamp is taken by
                 // EndQuery alone, and BeginQuery is refused for it whatever the index. The
                 // refused begin is not left open either.
                 list->EndQuery(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
                 list->BeginQuery(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::BeginQuery: a timestamp query only ends"}},
        {"a resolve past the heap",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // Queries 1 and 2 are asked for, and the heap ends with query 1. The finding
                 // names the first index that is outside. The destination is large enough, so the
                 // range of queries is what is wrong.
                 list->ResolveQueryData(heap.Get(), kOcclusion, 1, 2, results.Get(), 0);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::ResolveQueryData: query 2 of a heap of 2"}},
        {"a resolve past the destination",
         [&] {
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->ResolveQueryData(heap.Get(), kOcclusion, 0, 2, results.Get(), 8);
             });
         },
         {"invalid query: ID3D12GraphicsCommandList::ResolveQueryData: 2 results from offset 8 "
          "end at byte 24 of a buffer of 16"}},
    };
    RunCases(cases);
}

// Resolves write what the stand-in knows: timestamps that increase in the order the executions
// take them, the samples of the draws (the setting's per draw) and their vertices; zeros for the
// rest of the statistics.
TEST_F(D3D12ChecksTest, ResolvesWriteTheResults) {
    // A value other than 0 or 1 makes the occlusion counts telling: a binary result of 1 cannot be
    // mistaken for a count, and two draws give 10.
    runtime_->UpdateSettings([](Settings* settings) { settings->samples_per_draw = 5; });
    ComPtr<ID3D12RootSignature> signature = RootSignature({});
    ComPtr<ID3D12PipelineState> graphics = GraphicsPipeline(signature.Get());
    auto make_heap = [&](D3D12_QUERY_HEAP_TYPE type, UINT count) {
        D3D12_QUERY_HEAP_DESC desc = {type, count, 0};
        ComPtr<ID3D12QueryHeap> heap;
        EXPECT_EQ(device_->CreateQueryHeap(&desc, IID_PPV_ARGS(&heap)), S_OK);
        return heap;
    };
    ComPtr<ID3D12QueryHeap> timestamps = make_heap(D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 3);
    ComPtr<ID3D12QueryHeap> occlusion = make_heap(D3D12_QUERY_HEAP_TYPE_OCCLUSION, 3);
    ComPtr<ID3D12QueryHeap> statistics = make_heap(D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS, 1);
    constexpr uint64_t kStatisticsBytes = sizeof(D3D12_QUERY_DATA_PIPELINE_STATISTICS);
    // The results are laid out by hand: timestamps 0, 1 and 2 at bytes 0, 8 and 16, the occlusion
    // count at 24, the two binary results at 32 and 40, and the statistics at 256. Filling the
    // buffer with 0xFF first makes sure that the zeros expected below were written by a resolve
    // and were not there already.
    ComPtr<ID3D12Resource> results = Buffer(256 + kStatisticsBytes);
    // Results of an earlier use, which the resolves overwrite.
    std::memset(static_cast<Resource*>(results.Get())->Bytes(), 0xFF, 256 + kStatisticsBytes);
    auto draw = [&](ID3D12GraphicsCommandList* list, UINT vertices, UINT instances) {
        list->SetPipelineState(graphics.Get());
        list->SetGraphicsRootSignature(signature.Get());
        list->DrawInstanced(vertices, instances, 0, 0);
    };
    // The occlusion and statistics queries are open together, around the same two draws, and two
    // timestamps enclose everything. Queries of different heaps may overlap like this.
    Submit([&](ID3D12GraphicsCommandList* list) {
        list->EndQuery(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
        list->BeginQuery(occlusion.Get(), D3D12_QUERY_TYPE_OCCLUSION, 0);
        list->BeginQuery(statistics.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0);
        draw(list, 3, 1);
        draw(list, 6, 2);
        list->EndQuery(statistics.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0);
        list->EndQuery(occlusion.Get(), D3D12_QUERY_TYPE_OCCLUSION, 0);
        // The same heap serves both kinds of occlusion query; the type given to the calls decides
        // whether the result is a count or 0 and 1. One draw passes samples, so query 1 resolves
        // to 1. Query 2 below has no draw between its begin and end and resolves to 0.
        list->BeginQuery(occlusion.Get(), D3D12_QUERY_TYPE_BINARY_OCCLUSION, 1);
        draw(list, 3, 1);
        list->EndQuery(occlusion.Get(), D3D12_QUERY_TYPE_BINARY_OCCLUSION, 1);
        list->BeginQuery(occlusion.Get(), D3D12_QUERY_TYPE_BINARY_OCCLUSION, 2);
        list->EndQuery(occlusion.Get(), D3D12_QUERY_TYPE_BINARY_OCCLUSION, 2);
        list->EndQuery(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
    });
    // A list recorded first but executed later takes the later timestamp.
    ComPtr<ID3D12GraphicsCommandList> later = List();
    later->EndQuery(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 2);
    // Executed between the recording of `later` and its execution. It resolves just the first two
    // timestamps, as the third has not been taken yet and would be a finding.
    Submit([&](ID3D12GraphicsCommandList* list) {
        list->ResolveQueryData(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 2, results.Get(),
                               0);
    });
    Execute(later.Get());
    Submit([&](ID3D12GraphicsCommandList* list) {
        // This has to come after `later` has been executed, because that is when timestamp 2 is
        // taken. The byte offsets place each result behind those of the earlier resolve, which
        // this list does not overwrite.
        list->ResolveQueryData(timestamps.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 2, 1, results.Get(),
                               16);
        list->ResolveQueryData(occlusion.Get(), D3D12_QUERY_TYPE_OCCLUSION, 0, 1, results.Get(),
                               24);
        list->ResolveQueryData(occlusion.Get(), D3D12_QUERY_TYPE_BINARY_OCCLUSION, 1, 2,
                               results.Get(), 32);
        list->ResolveQueryData(statistics.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0, 1,
                               results.Get(), 256);
    });
    // Checked before the bytes are read: if a resolve was refused, its finding explains the
    // failure better than the 0xFF bytes it would leave.
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{});
    const uint8_t* bytes = static_cast<Resource*>(results.Get())->Bytes();
    uint64_t words[6];
    std::memcpy(words, bytes, sizeof(words));
    // The first three words are the timestamps. Their values are not fixed, just their order. Word
    // 2 is greater than word 1 although its list was opened before the resolving list, so the time
    // is taken at execution and not at recording.
    EXPECT_GT(words[0], 0u);
    EXPECT_GT(words[1], words[0]);
    EXPECT_GT(words[2], words[1]);
    EXPECT_EQ(words[3], 10u);  // two draws of 5 samples
    EXPECT_EQ(words[4], 1u);
    EXPECT_EQ(words[5], 0u);
    D3D12_QUERY_DATA_PIPELINE_STATISTICS counted;
    std::memcpy(&counted, bytes + 256, sizeof(counted));
    D3D12_QUERY_DATA_PIPELINE_STATISTICS expected = {};
    // Vertices are counted per instance: 3 * 1 for the first draw and 6 * 2 for the second, so 15.
    // The third draw came after the query had ended and is not included. The other counters,
    // shader invocations among them, are expected to be zero.
    expected.IAVertices = 3 + 6 * 2;
    // A comparison of bytes is sound here because the structure consists of 64-bit counters alone
    // and has no padding.
    EXPECT_EQ(std::memcmp(&counted, &expected, sizeof(counted)), 0);
}

// A placed footprint's rows are at least as long apart as a row of its texels.
TEST_F(D3D12ChecksTest, CopyFootprintsHaveARowPitch) {
    ComPtr<ID3D12Resource> texture = Texture(kCopyDest);
    ComPtr<ID3D12Resource> staging = Buffer(1024);
    // Copies one row of the texture with the given pitch, in either direction. The texture rests
    // in the copy destination state between cases, so a copy to the buffer moves it to copy source
    // and back. Without the second barrier the next case would start in another state.
    auto copy = [&](UINT row_pitch, bool to_buffer) {
        D3D12_TEXTURE_COPY_LOCATION texel = {};
        texel.pResource = texture.Get();
        texel.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        D3D12_TEXTURE_COPY_LOCATION bytes = {};
        bytes.pResource = staging.Get();
        bytes.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        bytes.PlacedFootprint = {0, {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 1, 1, row_pitch}};
        // The box is the first row: texels 0 to 4 across and 0 to 1 down, with the ends excluded.
        // It matches the footprint of 4 by 1, whereas a null box would ask for all four rows. In
        // the other direction the footprint is the source, and its own size limits the copy.
        D3D12_BOX row = {0, 0, 0, 4, 1, 1};
        Submit([&](ID3D12GraphicsCommandList* list) {
            if (to_buffer) {
                Barrier(list, texture.Get(), kCopyDest, kCopySource);
                list->CopyTextureRegion(&bytes, 0, 0, 0, &texel, &row);
                Barrier(list, texture.Get(), kCopySource, kCopyDest);
            } else {
                list->CopyTextureRegion(&texel, 0, 0, 0, &bytes, nullptr);
            }
        });
    };
    // With one row, the distance to the next is not used to find any byte, yet a pitch of 0 is
    // still refused. The rule is about the footprint itself: 4 texels of 4 bytes make rows of 16,
    // and the pitch has to be at least that.
    const std::string prefix = "invalid copy: ID3D12GraphicsCommandList::CopyTextureRegion: ";
    std::vector<Case> cases = {
        {"a row of 16 bytes in a pitch of 256", [&] { copy(256, false); }, {}},
        {"a source footprint of pitch 0",
         [&] { copy(0, false); },
         {prefix + "the source footprint's row pitch 0 is less than its rows of 16 bytes"}},
        {"a destination footprint of pitch 0",
         [&] { copy(0, true); },
         {prefix + "the destination footprint's row pitch 0 is less than its rows of 16 bytes"}},
    };
    RunCases(cases);
}

TEST_F(D3D12ChecksTest, UnorderedAccessViewClears) {
    // A clear through an unordered access view takes two handles to the same view: a GPU handle in
    // the bound shader-visible heap and a CPU handle in a heap that is not shader visible. The
    // setup makes all of these valid, so that each case can replace one of them.
    ComPtr<ID3D12Resource> texture = Texture(kUnorderedAccess);
    ComPtr<ID3D12Resource> other = Texture(kUnorderedAccess);
    ComPtr<ID3D12DescriptorHeap> cpu_heap = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2, false);
    ComPtr<ID3D12DescriptorHeap> gpu_heap = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2, true);
    ComPtr<ID3D12DescriptorHeap> unbound = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1, true);
    UINT increment =
        device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_CPU_DESCRIPTOR_HANDLE cpu = cpu_heap->GetCPUDescriptorHandleForHeapStart();
    D3D12_CPU_DESCRIPTOR_HANDLE other_cpu = {cpu.ptr + increment};
    device_->CreateUnorderedAccessView(texture.Get(), nullptr, nullptr, cpu);
    device_->CreateUnorderedAccessView(other.Get(), nullptr, nullptr, other_cpu);
    // The view is copied into both shader-visible heaps. The one in `unbound` is thus a true view
    // of the right texture, and a clear that uses it is wrong just because the heap is not bound.
    device_->CopyDescriptorsSimple(1, gpu_heap->GetCPUDescriptorHandleForHeapStart(), cpu,
                                   D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    device_->CopyDescriptorsSimple(1, unbound->GetCPUDescriptorHandleForHeapStart(), cpu,
                                   D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    const UINT zero[4] = {};
    // Binds `gpu_heap` whatever handle is passed in, so the cases choose the handles and the
    // resource but not the bound heap.
    auto clear = [&](D3D12_GPU_DESCRIPTOR_HANDLE gpu, D3D12_CPU_DESCRIPTOR_HANDLE cpu_handle,
                     ID3D12Resource* resource) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            ID3D12DescriptorHeap* heaps[] = {gpu_heap.Get()};
            list->SetDescriptorHeaps(1, heaps);
            list->ClearUnorderedAccessViewUint(gpu, cpu_handle, resource, zero, 0, nullptr);
        });
    };
    const std::string prefix =
        "invalid clear: ID3D12GraphicsCommandList::ClearUnorderedAccessViewUint: ";
    // The stand-in checks these clears but does not write them, which fails the test too.
    const std::string not_written =
        "the stand-in cannot perform this clear: "
        "ID3D12GraphicsCommandList::ClearUnorderedAccessViewUint: it does not write unordered "
        "access views";
    std::vector<Case> cases = {
        {"handles of one view in the bound heap and a CPU heap",
         [&] { clear(gpu_heap->GetGPUDescriptorHandleForHeapStart(), cpu, texture.Get()); },
         {not_written}},
        {"a GPU handle of a heap that is not bound",
         [&] { clear(unbound->GetGPUDescriptorHandleForHeapStart(), cpu, texture.Get()); },
         {prefix + "the GPU handle is outside the bound shader-visible heap"}},
        {"a GPU handle between two descriptors",
         [&] {
             // 8 bytes into a descriptor of 64. The address is inside the bound heap, so the check
             // of the heap passes and the one of the boundary does not.
             clear({gpu_heap->GetGPUDescriptorHandleForHeapStart().ptr + 8}, cpu, texture.Get());
         },
         {prefix + "the GPU handle is not on a descriptor boundary of the bound heap"}},
        {"a CPU handle between two descriptors",
         [&] {
             clear(gpu_heap->GetGPUDescriptorHandleForHeapStart(), {cpu.ptr + 8}, texture.Get());
         },
         {prefix + "the CPU handle is not on a descriptor boundary of its heap"}},
        {"a CPU handle of the shader-visible heap",
         [&] {
             // The handle names the right view, but in the heap that is bound. Direct3D 12 wants
             // the CPU handle in a heap the CPU can read fast, and shader-visible heaps are
             // usually slow to read.
             clear(gpu_heap->GetGPUDescriptorHandleForHeapStart(),
                   gpu_heap->GetCPUDescriptorHandleForHeapStart(), texture.Get());
         },
         {prefix + "the CPU handle is in a shader-visible heap"}},
        {"handles of views of different resources",
         [&] { clear(gpu_heap->GetGPUDescriptorHandleForHeapStart(), other_cpu, texture.Get()); },
         {prefix + "the CPU and GPU handles do not name one unordered access view of the "
                   "resource"}},
        {"a resource that is not in the unordered access state",
         [&] {
             // The views and handles agree with one another, so the state is what is wrong: 0x80
             // where 0x8 is needed. This case overwrites `other_cpu` and the first descriptor of
             // `gpu_heap` with views of a texture that is released when it ends. It has to stay
             // last, since the cases above use those descriptors for `texture` and `other`.
             ComPtr<ID3D12Resource> sampled = Texture(kPixelShaderResource);
             device_->CreateUnorderedAccessView(sampled.Get(), nullptr, nullptr, other_cpu);
             device_->CopyDescriptorsSimple(1, gpu_heap->GetCPUDescriptorHandleForHeapStart(),
                                            other_cpu, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
             clear(gpu_heap->GetGPUDescriptorHandleForHeapStart(), other_cpu, sampled.Get());
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: an unordered access view: "
          "subresource 0 is in state 0x80 where the use needs 0x8",
          not_written}},
    };
    RunCases(cases);
}

// A render-target clear writes every colour format that the stand-in packs, and zero into any
// other; one it cannot write fails the test as the stand-in's own limit.
TEST_F(D3D12ChecksTest, RenderTargetClearsTheStandInCannotWriteAreFindings) {
    // The textures start in the render target state, so the clears need no barrier, and a state
    // finding cannot hide what the cases are about.
    auto target_of = [&](DXGI_FORMAT format) {
        return Texture2D(format, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, kRenderTarget);
    };
    ComPtr<ID3D12Resource> half = target_of(DXGI_FORMAT_R16G16B16A16_FLOAT);
    ComPtr<ID3D12Resource> packed = target_of(DXGI_FORMAT_B5G6R5_UNORM);
    D3D12_CPU_DESCRIPTOR_HANDLE half_view = RenderTargetView(half.Get());
    D3D12_CPU_DESCRIPTOR_HANDLE packed_view = RenderTargetView(packed.Get());
    auto clear = [&](D3D12_CPU_DESCRIPTOR_HANDLE view, const float(&color)[4]) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            list->ClearRenderTargetView(view, color, 0, nullptr);
        });
    };
    std::vector<Case> cases = {
        {"a colour of a format the stand-in packs",
         [&] {
             // The colour consists of values that half precision holds exactly, and it is not
             // zero, so the check of the bytes after the cases can be exact.
             clear(half_view, {0.5f, 1, 2, 1});
         },
         {}},
        {"zero into a format it does not pack",
         [&] {
             // Zero is all zero bits in this format, so it can be written without knowing how the
             // channels are packed. The same holds for any format whose zero is made of zero
             // bytes, which is why such a clear passes where the colour in the next case does not.
             clear(packed_view, {0, 0, 0, 0});
         },
         {}},
        {"a colour into a format it does not pack",
         [&] {
             // Full red needs real packing into 5, 6 and 5 bits. The finding prints the colour and
             // the number of the format, 85, which is DXGI_FORMAT_B5G6R5_UNORM.
             clear(packed_view, {1, 0, 0, 1});
         },
         {"the stand-in cannot perform this clear: "
          "ID3D12GraphicsCommandList::ClearRenderTargetView(1, 0, 0, 1): it does not write texels "
          "of format 85"}},
    };
    RunCases(cases);

    // The packed colour is the one written: half-precision 0.5, 1, 2 and 1.
    ComPtr<ID3D12Resource> readback = Buffer(1024, D3D12_HEAP_TYPE_READBACK, kCopyDest);
    Submit([&](ID3D12GraphicsCommandList* list) {
        // The type is left at zero, which is D3D12_RESOURCE_BARRIER_TYPE_TRANSITION. The texture
        // is still in the render target state it was created in, as a clear does not change the
        // state and a texture does not decay from it.
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Transition = {half.Get(), 0, kRenderTarget, kCopySource};
        list->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = half.Get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        D3D12_TEXTURE_COPY_LOCATION to = {};
        to.pResource = readback.Get();
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = {0, {DXGI_FORMAT_R16G16B16A16_FLOAT, 4, 4, 1, 256}};
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    });
    void* mapped = nullptr;
    ASSERT_EQ(readback->Map(0, nullptr, &mapped), S_OK);
    uint16_t texel[4];
    // Reads the texel at column 3, row 3: rows are 256 bytes apart and texels 8 bytes, so it
    // starts at 768 + 24 = 792. Looking at the last texel shows that the clear reached the end of
    // the texture and not just its first bytes.
    std::memcpy(texel, static_cast<const uint8_t*>(mapped) + 256 * 3 + 8 * 3, sizeof(texel));
    readback->Unmap(0, nullptr);
    // A half has 5 exponent bits with a bias of 15 above 10 bits of fraction. So 1 is 15 << 10 =
    // 0x3c00, 0.5 is 14 << 10 = 0x3800 and 2 is 16 << 10 = 0x4000.
    EXPECT_EQ(std::vector<uint16_t>(texel, texel + 4),
              (std::vector<uint16_t>{0x3800, 0x3c00, 0x4000, 0x3c00}));
}

// A view of a video-format texture covers one plane, which its plane slice names, in that
// plane's format; any other view of one is a finding and leaves its descriptor as it was.
TEST_F(D3D12ChecksTest, ViewsOfVideoFormatsNameOnePlane) {
    // NV12 has two planes: plane 0 holds luma, one R8 value per texel, and plane 1 holds chroma,
    // pairs in R8G8 at half the width and height. At 8 by 4 texels, the planes are 8 by 4 and 4 by
    // 2.
    ComPtr<ID3D12Resource> video = Texture2D(
        DXGI_FORMAT_NV12,
        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
        kCommon, 1, 8);
    ASSERT_NE(video, nullptr);
    ComPtr<ID3D12DescriptorHeap> views = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1, false);
    ComPtr<ID3D12DescriptorHeap> targets = Heap(D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, false);
    // The plane slice is the third field of a Texture2D view and the fifth of an array view, so
    // the two have to be filled in separately. The cases use both shapes, which shows that the
    // plane is read from the right place in each.
    auto shader_resource = [&](DXGI_FORMAT format, uint32_t plane, bool array) {
        D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = format;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.ViewDimension =
            array ? D3D12_SRV_DIMENSION_TEXTURE2DARRAY : D3D12_SRV_DIMENSION_TEXTURE2D;
        if (array) {
            view.Texture2DArray = {0, 1, 0, 1, plane, 0};
        } else {
            view.Texture2D = {0, 1, plane, 0};
        }
        device_->CreateShaderResourceView(video.Get(), &view,
                                          views->GetCPUDescriptorHandleForHeapStart());
    };
    // The unordered access and render target views have no range of mips, so their fields are the
    // mip slice and then the plane slice.
    auto unordered_access = [&](DXGI_FORMAT format, uint32_t plane) {
        D3D12_UNORDERED_ACCESS_VIEW_DESC view = {};
        view.Format = format;
        view.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        view.Texture2D = {0, plane};
        device_->CreateUnorderedAccessView(video.Get(), nullptr, &view,
                                           views->GetCPUDescriptorHandleForHeapStart());
    };
    auto render_target = [&](DXGI_FORMAT format, uint32_t plane) {
        D3D12_RENDER_TARGET_VIEW_DESC view = {};
        view.Format = format;
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        view.Texture2D = {0, plane};
        device_->CreateRenderTargetView(video.Get(), &view,
                                        targets->GetCPUDescriptorHandleForHeapStart());
    };
    const std::string not_one_plane = ": not one plane of a video format";
    const std::string srv = "invalid view: ID3D12Device::CreateShaderResourceView";
    std::vector<Case> cases = {
        {"the luma plane read", [&] { shader_resource(DXGI_FORMAT_R8_UNORM, 0, false); }, {}},
        {"the chroma plane read", [&] { shader_resource(DXGI_FORMAT_R8G8_UNORM, 1, true); }, {}},
        {"the chroma plane read in the luma format",
         [&] { shader_resource(DXGI_FORMAT_R8_UNORM, 1, false); },
         {srv + not_one_plane}},
        {"a third plane",
         [&] { shader_resource(DXGI_FORMAT_R8G8_UNORM, 2, true); },
         {srv + not_one_plane}},
        {"the whole texture read",
         [&] {
             // A null description asks for a view of the whole resource in its own format. For
             // ordinary textures, such as those in the Descriptors test, this works, but NV12 is
             // not the format of either plane, so there is no such view.
             device_->CreateShaderResourceView(video.Get(), nullptr,
                                               views->GetCPUDescriptorHandleForHeapStart());
         },
         {srv + not_one_plane}},
        {"the chroma plane written", [&] { unordered_access(DXGI_FORMAT_R8G8_UNORM, 1); }, {}},
        {"a write in no plane's format",
         [&] { unordered_access(DXGI_FORMAT_R32_UINT, 0); },
         {"invalid view: ID3D12Device::CreateUnorderedAccessView" + not_one_plane}},
        {"the luma plane rendered", [&] { render_target(DXGI_FORMAT_R8_UNORM, 0); }, {}},
        {"the luma plane rendered in the chroma format",
         [&] { render_target(DXGI_FORMAT_R8G8_UNORM, 0); },
         {"invalid view: ID3D12Device::CreateRenderTargetView" + not_one_plane}},
    };
    // Both descriptors start each case as null views; the resource a descriptor names lies
    // after its kind, 8 bytes in.
    auto names_video = [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) {
        uint64_t resource = 0;
        std::memcpy(&resource, reinterpret_cast<const uint8_t*>(handle.ptr) + 8, sizeof(resource));
        return resource == reinterpret_cast<uintptr_t>(video.Get());
    };
    // RunCases is not used here, because the descriptors have to be reset before each case and
    // looked at after it.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Without the reset, a view left by an earlier case would still name the texture, and a
        // refused view could not be told from a written one.
        device_->CreateShaderResourceView(nullptr, nullptr,
                                          views->GetCPUDescriptorHandleForHeapStart());
        device_->CreateRenderTargetView(nullptr, nullptr,
                                        targets->GetCPUDescriptorHandleForHeapStart());
        test.run();
        EXPECT_EQ(runtime_.TakeFindings(), test.findings);
        // Works both ways: a case without findings must have written its view to one of the two
        // descriptors, and a refused one must have left both as null views. Either heap may hold
        // the view, since the cases write to different ones.
        EXPECT_EQ(names_video(views->GetCPUDescriptorHandleForHeapStart()) ||
                      names_video(targets->GetCPUDescriptorHandleForHeapStart()),
                  test.findings.empty());
    }
}

// --- Resolves and copy formats -------------------------------------------------------------------

// A resolve writes each texel's average of its samples: from a multisampled source in the
// resolve source state into a single-sampled destination of its size in the resolve destination
// state, in a typed format of normalised or float channels that both resources' formats belong
// to. The debug layer checks the call's arguments as it is recorded; a refused resolve writes
// nothing.
TEST_F(D3D12ChecksTest, ResolvesAverageTheSamplesInAFormatThatResolves) {
    constexpr D3D12_RESOURCE_STATES kSource = D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
    constexpr D3D12_RESOURCE_STATES kDestination = D3D12_RESOURCE_STATE_RESOLVE_DEST;
    constexpr D3D12_RESOURCE_FLAGS kTarget = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // Sample s of every texel: red 0, 64, 128, 255; green 10; blue 255 but for the last sample;
    // alpha 255. (0 + 64 + 128 + 255) / 4 = 111.75 and 3 × 255 / 4 = 191.25, to the nearest.
    const uint8_t kSamples[4][4] = {
        {0, 10, 255, 255}, {64, 10, 255, 255}, {128, 10, 255, 255}, {255, 10, 0, 255}};
    const std::vector<uint8_t> kAverage = {112, 10, 191, 255};
    auto repeated = [](const std::vector<uint8_t>& texel) {
        std::vector<uint8_t> texels;
        for (int i = 0; i < 16; ++i) {
            texels.insert(texels.end(), texel.begin(), texel.end());
        }
        return texels;
    };
    auto multisampled = [&](DXGI_FORMAT format,
                            D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_RESOLVE_SOURCE) {
        // Makes a 4x4 texture of four samples. The pattern is written straight into its bytes, so
        // it gets there whatever state the texture is in. Texels are written as 4 bytes each, so
        // this suits formats of that size alone.
        ComPtr<ID3D12Resource> texture = Texture2D(format, kTarget, state, 1, 4, 4);
        uint32_t sample = 0;
        // The visitor is called once per row, and a sample has four rows, so `sample` counts rows
        // and `sample / 4` is the index of the sample: calls 0 to 3 write sample 0, and calls 12
        // to 15 sample 3.
        ForEachRow(texture.Get(), [&](uint8_t* row, uint64_t) {
            for (uint32_t x = 0; x < 4; ++x) {
                std::memcpy(row + x * 4, kSamples[sample / 4], 4);
            }
            ++sample;
        });
        return texture;
    };
    // Made in the resolve destination state. The width can be changed so that one case gets a
    // destination of another size than its source.
    auto single = [&](DXGI_FORMAT format, UINT64 width = 4) {
        return Texture2D(format, kTarget, kDestination, 1, width);
    };
    // The destination and its subresource come before the source. No barrier is recorded, so the
    // textures must already be in the two resolve states, which is how the helpers above make
    // them.
    auto resolve = [&](ID3D12Resource* to, ID3D12Resource* from, DXGI_FORMAT format) {
        Submit([&](ID3D12GraphicsCommandList* list) {
            list->ResolveSubresource(to, 0, from, 0, format);
        });
    };
    const std::string prefix = "invalid resolve: ID3D12GraphicsCommandList::ResolveSubresource: ";
    std::vector<Case> cases = {
        {"the average of every texel's samples",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UNORM);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
             EXPECT_EQ(TexelsOf(to.Get()), repeated(kAverage));
         },
         {}},
        {"typeless resources in a typed format of their family",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             // Typeless resources say how the bits are split but not what they mean. The format
             // given to the call supplies that, and it has to be a typed one: passing the typeless
             // format itself is a finding further down.
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
             EXPECT_EQ(TexelsOf(to.Get()), repeated(kAverage));
         },
         {}},
        {"a cleared multisampled target, every sample of which the clear wrote",
         [&] {
             ComPtr<ID3D12Resource> from =
                 Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kTarget, kRenderTarget, 1, 4, 4);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UNORM);
             D3D12_CPU_DESCRIPTOR_HANDLE view = RenderTargetView(from.Get());
             // The expected average equals the clear colour just when each of the four samples has
             // it. Had the clear written the first sample alone, the average would be about a
             // quarter of it, since a new texture starts as zeros.
             const float magenta[4] = {1, 0, 1, 1};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->ClearRenderTargetView(view, magenta, 0, nullptr);
                 Barrier(list, from.Get(), kRenderTarget, kSource);
                 list->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
             });
             EXPECT_EQ(TexelsOf(to.Get()), repeated({0xff, 0x00, 0xff, 0xff}));
         },
         {}},
        {"resources in other states than the resolve's",
         [&] {
             // Both states are wrong on purpose, and both are reported, the destination first. The
             // texture in the common state shows that there is no promotion to the resolve source
             // state. The findings come from the execution, unlike those of the arguments in the
             // cases below.
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM, kCommon);
             ComPtr<ID3D12Resource> to = Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kTarget, kCopyDest);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {"invalid state: ID3D12CommandQueue::ExecuteCommandLists: the resolve destination: "
          "subresource 0 is in state 0x400 where the use needs 0x1000",
          "invalid state: ID3D12CommandQueue::ExecuteCommandLists: the resolve source: "
          "subresource 0 is in state 0x0 where the use needs 0x2000"}},
        {"a single-sampled source",
         [&] {
             ComPtr<ID3D12Resource> from = Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kTarget, kSource);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UNORM);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {prefix + "the source is not multisampled"}},
        {"a multisampled destination",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             // Two samples against four in the source. A destination must have one, so the count
             // is refused for itself and not for being different from the source's.
             ComPtr<ID3D12Resource> to =
                 Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, kTarget, kDestination, 1, 4, 2);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {prefix + "the destination has 2 samples"}},
        {"subresources of different sizes",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UNORM, 8);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {prefix + "subresources of different sizes"}},
        {"an integer format",
         [&] {
             // The numbers in these findings are DXGI_FORMAT values: 30 is R8G8B8A8_UINT, 27 is
             // R8G8B8A8_TYPELESS, 28 is R8G8B8A8_UNORM and 34 is R16G16_FLOAT. Integers are
             // refused because a resolve averages, which is defined for normalised and float
             // channels.
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UINT);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UINT);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_UINT);
         },
         {prefix + "format 30 does not resolve"}},
        {"a typeless format",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R8G8B8A8_TYPELESS);
         },
         {prefix + "format 27 does not resolve"}},
        {"a format of another family, which writes nothing",
         [&] {
             ComPtr<ID3D12Resource> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             ComPtr<ID3D12Resource> to = single(DXGI_FORMAT_R8G8B8A8_UNORM);
             // R16G16_FLOAT resolves in general and also has 4 bytes per texel, so neither of
             // those is the reason for the refusal. The 64 bytes of the destination are still the
             // zeros it was created with, and since this expectation also runs on the device
             // without checks, the refusal holds there too.
             resolve(to.Get(), from.Get(), DXGI_FORMAT_R16G16_FLOAT);
             EXPECT_EQ(TexelsOf(to.Get()), std::vector<uint8_t>(64, 0));
         },
         {prefix + "format 34 is not of the family of both resources' formats, 28 and 28"}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

// Texture-region copies join formats of one family, and a block-compressed family with an
// uncompressed one whose texels hold a block's bytes, each side's box and offset in its own
// texels; texels of the same bytes in other families do not copy, nor do whole resources.
TEST_F(D3D12ChecksTest, CopiesJoinFormatsOfAFamilyAndBlocksWithTexelsOfTheirBytes) {
    // A location of a whole texture, subresource 0. The footprint case below builds its own,
    // because a buffer has to describe its format and pitch itself.
    auto location = [](ID3D12Resource* texture) {
        D3D12_TEXTURE_COPY_LOCATION copy = {};
        copy.pResource = texture;
        copy.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        return copy;
    };
    // `x` and `y` are in texels of the destination and the box in texels of the source. The two
    // differ when one side is block-compressed, where positions still count texels and not blocks.
    auto copy = [&](ID3D12Resource* to, UINT x, UINT y, ID3D12Resource* from,
                    const D3D12_BOX* box) {
        D3D12_TEXTURE_COPY_LOCATION destination = location(to);
        D3D12_TEXTURE_COPY_LOCATION source = location(from);
        Submit([&](ID3D12GraphicsCommandList* list) {
            list->CopyTextureRegion(&destination, x, y, 0, &source, box);
        });
    };
    // The states are given at creation, so no copy here needs a barrier before its first use, and
    // the findings are about formats alone.
    auto texture = [&](DXGI_FORMAT format, D3D12_RESOURCE_STATES state, UINT64 width = 4) {
        return Texture2D(format, D3D12_RESOURCE_FLAG_NONE, state, 1, width);
    };
    const std::string refused = "invalid copy: the regions do not fit or their texels differ";
    std::vector<Case> cases = {
        {"formats of one family",
         [&] {
             ComPtr<ID3D12Resource> from = texture(DXGI_FORMAT_R8G8B8A8_UNORM, kCopySource);
             ComPtr<ID3D12Resource> to = texture(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, kCopyDest);
             copy(to.Get(), 0, 0, from.Get(), nullptr);
         },
         {}},
        {"texels into the blocks of their bytes, and blocks back into texels",
         [&] {
             // Texels of 8 bytes, 8 × 4, each byte its own, and BC1 of 16 × 4: 4 × 1 blocks.
             ComPtr<ID3D12Resource> texels = texture(DXGI_FORMAT_R16G16B16A16_UINT, kCopySource, 8);
             ComPtr<ID3D12Resource> blocks = texture(DXGI_FORMAT_BC1_UNORM, kCopyDest, 16);
             ComPtr<ID3D12Resource> back = texture(DXGI_FORMAT_R32G32_FLOAT, kCopyDest, 8);
             // The texture has 8 * 4 texels of 8 bytes, so 256 bytes. Counting from 1, the last
             // one wraps round to 0, and each byte value occurs exactly once. A misplaced byte can
             // thus be seen whatever its place.
             uint8_t next = 1;
             ForEachRow(texels.Get(), [&](uint8_t* row, uint64_t size) {
                 for (uint64_t i = 0; i < size; ++i) {
                     row[i] = next++;
                 }
             });
             const std::vector<uint8_t> counted = TexelsOf(texels.Get());
             // Texels 2 and 3 of row 1 into blocks 1 and 2.
             const D3D12_BOX two_texels = {2, 1, 0, 4, 2, 1};
             // The destination's x of 4 is the first texel of block 1, as blocks are 4 texels
             // wide. A box of two texels becomes two blocks, 8 texels across, since one texel of 8
             // bytes fills one BC1 block.
             copy(blocks.Get(), 4, 0, texels.Get(), &two_texels);
             std::vector<uint8_t> expected(4 * 8, 0);
             // Rows of the source are 64 bytes, so texel 2 of row 1 starts at 64 + 2 * 8 = 80. The
             // 16 bytes of two texels land at byte 8 of the destination, where block 1 starts.
             // Blocks 0 and 3 keep their zeros.
             std::copy(counted.begin() + 64 + 16, counted.begin() + 64 + 32, expected.begin() + 8);
             EXPECT_EQ(TexelsOf(blocks.Get()), expected);
             // Blocks 1 and 2 back into texels 5 and 6 of row 3.
             Submit([&](ID3D12GraphicsCommandList* list) {
                 Barrier(list, blocks.Get(), kCopyDest, kCopySource);
             });
             // In texels of the compressed texture, blocks 1 and 2 reach from 4 to 12 across and 0
             // to 4 down. The box has to be on block boundaries, and its 8 by 4 texels turn into 2
             // by 1 in the destination.
             const D3D12_BOX two_blocks = {4, 0, 0, 12, 4, 1};
             copy(back.Get(), 5, 3, blocks.Get(), &two_blocks);
             std::vector<uint8_t> placed(8 * 4 * 8, 0);
             // The bytes should come back as they were first written, now at row 3, texel 5: 3 *
             // 64 + 5 * 8 = 232. The destination is a float format, so this also shows that the
             // copy moves bits and converts nothing.
             std::copy(counted.begin() + 64 + 16, counted.begin() + 64 + 32,
                       placed.begin() + 3 * 64 + 5 * 8);
             EXPECT_EQ(TexelsOf(back.Get()), placed);
         },
         {}},
        {"texels of four bytes of other families",
         [&] {
             ComPtr<ID3D12Resource> from = texture(DXGI_FORMAT_R8G8B8A8_UNORM, kCopySource);
             ComPtr<ID3D12Resource> to = texture(DXGI_FORMAT_R32_FLOAT, kCopyDest);
             copy(to.Get(), 0, 0, from.Get(), nullptr);
         },
         {refused}},
        {"blocks of 8 bytes of two compressed families",
         [&] {
             // Equal block sizes are not enough. A compressed format pairs with its own family or
             // with an uncompressed one, so BC1 does not copy to BC4 although both have blocks of
             // 8 bytes.
             ComPtr<ID3D12Resource> from = texture(DXGI_FORMAT_BC1_UNORM, kCopySource);
             ComPtr<ID3D12Resource> to = texture(DXGI_FORMAT_BC4_UNORM, kCopyDest);
             copy(to.Get(), 0, 0, from.Get(), nullptr);
         },
         {refused}},
        {"a footprint of another family than its texture",
         [&] {
             ComPtr<ID3D12Resource> to = texture(DXGI_FORMAT_R8G8B8A8_UNORM, kCopyDest);
             ComPtr<ID3D12Resource> staging = Buffer(1024);
             D3D12_TEXTURE_COPY_LOCATION destination = location(to.Get());
             D3D12_TEXTURE_COPY_LOCATION bytes = {};
             bytes.pResource = staging.Get();
             bytes.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
             // The footprint is well formed, with a pitch of 256 and the right size, and its
             // texels have as many bytes as the texture's. Its format alone is wrong, so the rule
             // about families also covers the buffer's side of a copy.
             bytes.PlacedFootprint = {0, {DXGI_FORMAT_R32_FLOAT, 4, 4, 1, 256}};
             Submit([&](ID3D12GraphicsCommandList* list) {
                 list->CopyTextureRegion(&destination, 0, 0, 0, &bytes, nullptr);
             });
         },
         {refused}},
        {"whole resources of other families",
         [&] {
             ComPtr<ID3D12Resource> from = texture(DXGI_FORMAT_R8G8B8A8_UNORM, kCopySource);
             ComPtr<ID3D12Resource> to = texture(DXGI_FORMAT_R32_FLOAT, kCopyDest);
             Submit([&](ID3D12GraphicsCommandList* list) {
                 // CopyResource has a check and a finding of its own, which speaks of the
                 // resources' formats, because there are no regions to fit. The sizes of the two
                 // textures are equal, so the formats are the one difference.
                 list->CopyResource(to.Get(), from.Get());
             });
         },
         {"invalid copy: resources of formats that do not copy to each other"}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
