// Tests of the stand-in's Direct3D 11 runtime checks: for each, correct uses that give no finding
// and wrong ones that give exactly theirs.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/common/dynamic_lib.h"
#include "vorn/platform/d3d_standin/checked_runtime.h"
#include "vorn/platform/d3d_standin/d3d11_objects.h"
#include "vorn/platform/d3d_standin/fxc_for_testing.h"

namespace vorn::platform::d3d_standin {
namespace {

class D3D11ChecksTest : public ::testing::Test {
  protected:
    // The debug flag gives the device its info queue, which the tests that query ID3D11InfoQueue
    // depend on; the checks themselves are already forced by runtime_. A failed assertion here
    // keeps the test body from running, so the bodies can use device_ and context_ without testing
    // them for null.
    void SetUp() override {
        ASSERT_TRUE(d3d11_.Open(kD3D11LibraryName));
        auto create_device =
            reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(d3d11_.GetProc("D3D11CreateDevice"));
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
        ASSERT_EQ(
            create_device(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_DEBUG,
                          levels, 1, D3D11_SDK_VERSION, &device_, nullptr, &context_),
            S_OK);
    }

    // An EXPECT rather than an ASSERT, because a fatal assertion can only return from a function
    // that returns void. When creation fails, the failure is recorded and the caller goes on with
    // whatever the pointer then holds. The other factories that return a pointer follow the same
    // rule.
    ComPtr<ID3D11VertexShader> VertexShader(const std::vector<uint8_t>& code) {
        ComPtr<ID3D11VertexShader> shader;
        EXPECT_EQ(device_->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK);
        return shader;
    }

    // Makes a layout of one element, TEXCOORD0, read per vertex from vertex buffer slot 0 at
    // offset 0. `code` is the bytecode of a vertex shader, whose input signature the layout is
    // made against; a draw with a shader of another signature is what the mismatch case provokes.
    ComPtr<ID3D11InputLayout> InputLayout(const std::vector<uint8_t>& code, DXGI_FORMAT format) {
        D3D11_INPUT_ELEMENT_DESC element = {
            "TEXCOORD", 0, format, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ComPtr<ID3D11InputLayout> layout;
        EXPECT_EQ(device_->CreateInputLayout(&element, 1, code.data(), code.size(), &layout), S_OK);
        return layout;
    }

    ComPtr<ID3D11Texture2D> Texture(UINT bind) {
        // One mip, one layer and one sample, so subresource 0 is the whole texture: 4 rows of 4
        // texels of 4 bytes, 16 bytes a row and 64 in all. The boxes and row pitches in the tests
        // that use this texture are worked out from these numbers.
        D3D11_TEXTURE2D_DESC desc = {
            4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // One row of a test's table. `run` makes the calls, and `findings` lists exactly what they
    // must give, in order, with an empty list for a correct use. The lambdas capture locals by
    // reference, so a table has to run before the test's objects go out of scope.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> findings;
    };

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            // Bindings of the previous case must not reach this one: a vertex shader left bound,
            // for example, would silence the case that expects none. Only the context's state is
            // reset; the contents of textures that the cases share carry over.
            context_->ClearState();
            test.run();
            // Taking the findings also empties the list, so each case starts from none. Findings
            // made while a test prepared its objects, before the first case, would show up in that
            // first case's list and fail it.
            EXPECT_EQ(runtime_.TakeFindings(), test.findings);
        }
    }

    // Runs each case as `RunCases` does on the fixture's device, which checks, and then again on
    // a device made without the checks, on which no case finds anything: a wrong use runs there
    // as it does where it is found, and a case's own expectations hold on both.
    void RunCasesWithAndWithoutChecks(const std::vector<Case>& cases) {
        // The cases name device_ and context_ through the captured fixture, so swapping those two
        // members is enough to send the same lambdas to another device.
        RunCases(cases);
        ComPtr<ID3D11Device> checked_device = device_;
        ComPtr<ID3D11DeviceContext> checked_context = context_;
        // The setting is lifted only while the second device is made. It is set back before the
        // cases run on that device, and they still expect no finding, so this relies on a device
        // settling at its creation whether it checks.
        runtime_->UpdateDebugLayerState(
            [](DebugLayerState* state) { state->checks_forced = false; });
        auto create_device =
            reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(d3d11_.GetProc("D3D11CreateDevice"));
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1};
        // The two copies above keep the checked device and context alive while the members are
        // emptied to receive the new ones.
        device_ = nullptr;
        context_ = nullptr;
        // The flags are 0 here, without the debug flag that SetUp passes, so that the debug layer
        // is not asked for either.
        ASSERT_EQ(create_device(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1,
                                D3D11_SDK_VERSION, &device_, nullptr, &context_),
                  S_OK);
        runtime_->UpdateDebugLayerState(
            [](DebugLayerState* state) { state->checks_forced = true; });
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + ", without the checks");
            context_->ClearState();
            test.run();
            // The expected list is empty whatever test.findings says. What still has to hold in
            // this pass are the expectations inside `run`, such as a refused copy leaving its
            // destination as it was.
            EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{});
        }
        // Putting the checked pair back drops the last references that the fixture holds to the
        // unchecked device, and leaves the fixture as SetUp made it.
        device_ = checked_device;
        context_ = checked_context;
    }

    // A 2D texture of one layer and mip.
    ComPtr<ID3D11Texture2D> Texture(UINT width,
                                    UINT height,
                                    DXGI_FORMAT format,
                                    UINT samples,
                                    UINT bind,
                                    D3D11_USAGE usage = D3D11_USAGE_DEFAULT,
                                    UINT cpu_access = 0) {
        // The sample quality is 0 and there are no misc flags. A staging texture has to pass 0 for
        // `bind`, since Direct3D 11 lets no staging resource be bound to the pipeline, and names
        // its access in `cpu_access`.
        D3D11_TEXTURE2D_DESC desc = {width,        height, 1,    1,          format,
                                     {samples, 0}, usage,  bind, cpu_access, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    // Calls `visit` with the first byte of each row of texels of every sample of a resource's
    // subresource 0, as the stand-in holds them, and the row's length.
    template <typename Visit>
    static void ForEachRow(ID3D11Resource* resource, const Visit& visit) {
        D3D11Storage* storage = StorageOf(resource);
        const SubresourceLayout& layout = storage->subresources[0];
        // The row's length counts texels only, without the padding that row_pitch may add, so
        // visitors neither compare nor overwrite bytes between rows. For a width of 4 and texels
        // of 4 bytes it is 16, whatever the pitch.
        const uint32_t row_bytes = layout.width * storage->GetTexelSize().bytes;
        for (uint32_t sample = 0; sample < storage->sample_count; ++sample) {
            for (uint32_t y = 0; y < layout.height; ++y) {
                // Samples lie one after another, each a full set of slices: sample 1, row 2 starts
                // at offset + depth_pitch × depth + 2 × row_pitch. The factors are widened to 64
                // bits before they are multiplied, so that the products do not wrap in 32 bits.
                // The pointer is writable, which lets FillTexels share this walk with TexelsOf.
                visit(storage->Bytes() + layout.offset +
                          uint64_t{sample} * layout.depth_pitch * layout.depth +
                          uint64_t{y} * layout.row_pitch,
                      row_bytes);
            }
        }
    }

    // The texels of every sample of subresource 0, tightly packed, sample after sample.
    static std::vector<uint8_t> TexelsOf(ID3D11Resource* resource) {
        // Because the rows are packed, two textures whose pitches differ still compare equal when
        // their texels do. A 4 × 4 texture of 4-byte texels gives 64 bytes with one sample and 256
        // with four.
        std::vector<uint8_t> texels;
        ForEachRow(resource, [&](const uint8_t* row, uint32_t size) {
            texels.insert(texels.end(), row, row + size);
        });
        return texels;
    }

    // Gives each byte of every sample's texels of subresource 0 a value of its own.
    static void FillTexels(ID3D11Resource* resource) {
        // The sequence runs on across rows and samples instead of starting again, so a copy that
        // repeated sample 0 or swapped two rows would be seen.
        uint8_t next = 1;
        ForEachRow(resource, [&](uint8_t* row, uint32_t size) {
            for (uint32_t i = 0; i < size; ++i) {
                row[i] = next;
                // The step runs 1, 8, 43, 218, then 1093, which the cast cuts to 69. Modulo 256 it
                // visits all 256 values before it repeats, exactly enough for the largest texture
                // filled here: 4 × 4 texels of 4 bytes with 4 samples.
                next = static_cast<uint8_t>(next * 5 + 3);
            }
        });
    }

    // Members are destroyed in reverse order, so as the first one this outlives the library, the
    // device and the context. Its destructor then also sees what their release found. Moving it
    // below them would lose those findings.
    CheckedRuntime runtime_;
    // Declared before the device and the context, so that the library object is still there when
    // they are released.
    DynamicLib d3d11_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
};

// Reads four floats of TEXCOORD0 where kPairShader reads two. That difference in the input
// signature is what makes a layout built for one of them wrong for the other.
constexpr char kPositionShader[] =
    "float4 main(float4 position : TEXCOORD0) : SV_Position { return position; }";
constexpr char kPairShader[] =
    "float4 main(float2 position : TEXCOORD0) : SV_Position { return float4(position, 0, 1); }";
// Takes no vertex input, so a draw with it needs neither an input layout nor a vertex buffer. The
// cases about other parts of the draw use it to keep input findings out of their lists.
constexpr char kNoInputShader[] = "float4 main() : SV_Position { return float4(0, 0, 0, 1); }";
constexpr char kPixelShader[] = "float4 main() : SV_Target { return float4(1, 1, 1, 1); }";

TEST_F(D3D11ChecksTest, DrawsNeedShadersAndAMatchingInputLayout) {
    // The bytecode is kept in locals because it is needed twice: once to make the shader and once
    // to make the input layout from its signature.
    std::vector<uint8_t> position_code = CompileWithFxc(kPositionShader, "vs_5_0");
    std::vector<uint8_t> pair_code = CompileWithFxc(kPairShader, "vs_5_0");
    ComPtr<ID3D11VertexShader> position = VertexShader(position_code);
    ComPtr<ID3D11VertexShader> no_input = VertexShader(CompileWithFxc(kNoInputShader, "vs_5_0"));
    std::vector<uint8_t> pixel_code = CompileWithFxc(kPixelShader, "ps_5_0");
    ComPtr<ID3D11PixelShader> pixel;
    ASSERT_EQ(device_->CreatePixelShader(pixel_code.data(), pixel_code.size(), nullptr, &pixel),
              S_OK);
    ComPtr<ID3D11InputLayout> position_layout =
        InputLayout(position_code, DXGI_FORMAT_R32G32B32A32_FLOAT);
    // A valid layout in itself, made against the two-float shader. It becomes wrong only when a
    // draw pairs it with the four-float one.
    ComPtr<ID3D11InputLayout> pair_layout = InputLayout(pair_code, DXGI_FORMAT_R32G32_FLOAT);
    ComPtr<ID3D11Texture2D> target = Texture(D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11RenderTargetView> view;
    ASSERT_EQ(device_->CreateRenderTargetView(target.Get(), nullptr, &view), S_OK);
    ID3D11RenderTargetView* views[] = {view.Get()};
    // 64 bytes at a stride of 16 hold four vertices, so the draws of three stay inside the buffer.
    D3D11_BUFFER_DESC vertex_desc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ComPtr<ID3D11Buffer> vertices;
    ASSERT_EQ(device_->CreateBuffer(&vertex_desc, nullptr, &vertices), S_OK);
    ID3D11Buffer* const vertex_buffers[] = {vertices.Get()};
    const UINT strides[] = {16};
    const UINT offsets[] = {0};
    std::vector<Case> cases = {
        {"a vertex shader and its input layout",
         [&] {
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->IASetInputLayout(position_layout.Get());
             // The layout's element reads slot 0, so the buffer has to be there; a slot that the
             // layout reads and that holds nothing is a finding of its own.
             context_->IASetVertexBuffers(0, 1, vertex_buffers, strides, offsets);
             context_->Draw(3, 0);
         },
         {}},
        {"a vertex shader without inputs needs no layout",
         [&] {
             context_->VSSetShader(no_input.Get(), nullptr, 0);
             context_->Draw(3, 0);
         },
         {}},
        {"no vertex shader",
         [&] { context_->Draw(3, 0); },
         {"invalid draw: ID3D11DeviceContext::Draw: no vertex shader is bound"}},
        {"render targets and a pixel shader",
         [&] {
             // The target is bound together with a pixel shader here and without one in the next
             // case. Both expect no finding, so the pair shows that a missing pixel shader is
             // accepted even when there are targets to write.
             context_->VSSetShader(no_input.Get(), nullptr, 0);
             context_->PSSetShader(pixel.Get(), nullptr, 0);
             context_->OMSetRenderTargets(1, views, nullptr);
             context_->DrawInstanced(3, 1, 0, 0);
         },
         {}},
        // The platform runs it: depth and stencil still work, nothing reaches the targets.
        {"render targets without a pixel shader",
         [&] {
             context_->VSSetShader(no_input.Get(), nullptr, 0);
             context_->OMSetRenderTargets(1, views, nullptr);
             context_->DrawInstanced(3, 1, 0, 0);
         },
         {}},
        {"inputs without an input layout",
         [&] {
             // No vertex buffer is bound either, yet one finding is expected: without a layout
             // nothing says which buffer slots the draw would read.
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->Draw(3, 0);
         },
         {"invalid draw: ID3D11DeviceContext::Draw: the vertex shader reads inputs, but no input "
          "layout is bound"}},
        {"an input layout of another signature",
         [&] {
             // Shader and layout are each valid, and only their pairing is wrong. The case binds
             // no vertex buffer and still lists a single finding, so the mismatch is expected
             // alone, without a second finding about slot 0. The draw is indexed so that the
             // finding has to name the method that was called.
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->IASetInputLayout(pair_layout.Get());
             context_->DrawIndexed(3, 0, 0);
         },
         {"invalid draw: ID3D11DeviceContext::DrawIndexed: the input layout was made for a "
          "vertex shader whose inputs differ from the bound one's"}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, DispatchesStayWithinTheGroupsADimensionAllows) {
    // The limit is inclusive and holds for each dimension on its own: 65535 in all three passes,
    // and 65536 in one does not. Each dimension over the limit gives its own finding, in the order
    // X, Y, Z, so the last case lists two. 0xFFFFFFFF has to be printed as 4294967295, which shows
    // that the count is treated as unsigned. No compute shader is bound in these cases, and that
    // is not expected to be a finding.
    std::vector<Case> cases = {
        {"the most groups each dimension allows",
         [&] { context_->Dispatch(65535, 65535, 65535); },
         {}},
        {"one group too many in X",
         [&] { context_->Dispatch(65536, 1, 1); },
         {"invalid work: ID3D11DeviceContext::Dispatch: ThreadGroupCountX 65536 is more than the "
          "65535 a dimension allows"}},
        {"too many in Y and Z",
         [&] { context_->Dispatch(1, 70000, 0xFFFFFFFFu); },
         {"invalid work: ID3D11DeviceContext::Dispatch: ThreadGroupCountY 70000 is more than the "
          "65535 a dimension allows",
          "invalid work: ID3D11DeviceContext::Dispatch: ThreadGroupCountZ 4294967295 is more than "
          "the 65535 a dimension allows"}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, AResourceIsNotBoundForReadingAndWritingAtOnce) {
    // All three bind flags are set so that one texture can be a render target, a shader resource
    // and an unordered-access target. The conflicts below are between views of this one resource,
    // not between views that are the same object.
    ComPtr<ID3D11Texture2D> texture = Texture(
        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS);
    ComPtr<ID3D11Texture2D> other = Texture(D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11RenderTargetView> target;
    ComPtr<ID3D11ShaderResourceView> sampled;
    ComPtr<ID3D11ShaderResourceView> other_sampled;
    ComPtr<ID3D11UnorderedAccessView> written;
    ASSERT_EQ(device_->CreateRenderTargetView(texture.Get(), nullptr, &target), S_OK);
    ASSERT_EQ(device_->CreateShaderResourceView(texture.Get(), nullptr, &sampled), S_OK);
    ASSERT_EQ(device_->CreateShaderResourceView(other.Get(), nullptr, &other_sampled), S_OK);
    ASSERT_EQ(device_->CreateUnorderedAccessView(texture.Get(), nullptr, &written), S_OK);
    ID3D11RenderTargetView* targets[] = {target.Get()};
    ID3D11ShaderResourceView* sampled_views[] = {sampled.Get()};
    ID3D11ShaderResourceView* other_views[] = {other_sampled.Get()};
    // Slots are emptied by binding an array that holds a null view.
    ID3D11ShaderResourceView* no_views[] = {nullptr};
    ID3D11UnorderedAccessView* written_views[] = {written.Get()};
    std::vector<Case> cases = {
        {"another resource read while one is written",
         [&] {
             // The view that is read belongs to the other texture, so writing one resource while
             // reading another passes.
             context_->OMSetRenderTargets(1, targets, nullptr);
             context_->PSSetShaderResources(0, 1, other_views);
         },
         {}},
        {"a resource read, unbound, then written",
         [&] {
             context_->PSSetShaderResources(0, 1, sampled_views);
             // The read has to be gone before the target is bound. Without this call the case
             // would be the next one, which expects a finding.
             context_->PSSetShaderResources(0, 1, no_views);
             context_->OMSetRenderTargets(1, targets, nullptr);
         },
         {}},
        {"a resource read, then written",
         [&] {
             // Slot 2 rather than 0, so that the finding has to name the slot where the read was
             // really bound. When the write comes second it wins: the target stays bound and the
             // read is removed.
             context_->PSSetShaderResources(2, 1, sampled_views);
             context_->OMSetRenderTargets(1, targets, nullptr);
             // The runtime unbound the read, so binding the target again finds nothing.
             context_->OMSetRenderTargets(1, targets, nullptr);
         },
         {"invalid binding: ID3D11DeviceContext::OMSetRenderTargets: a resource bound for "
          "reading (pixel shader resource slot 2) is bound for writing, so the runtime unbinds "
          "it from reading"}},
        {"a resource written, then read",
         [&] {
             // The opposite order of the case before. The write is already bound, so it stays and
             // the new read is the one refused. The two are bound to different stages, compute and
             // vertex, which shows that the conflict is looked for across stages.
             context_->CSSetUnorderedAccessViews(0, 1, written_views, nullptr);
             context_->VSSetShaderResources(1, 1, sampled_views);
         },
         {"invalid binding: ID3D11DeviceContext::VSSetShaderResources: the resource of slot 1 is "
          "bound for writing, so the runtime leaves it unbound"}},
        {"a compute read of a resource that a draw writes",
         [&] {
             // Binds no render targets and one unordered-access view from slot 0, so the write
             // belongs to the draw side of the pipeline. A compute read of the same resource is
             // refused even though a draw and a dispatch do not run as one call.
             context_->OMSetRenderTargetsAndUnorderedAccessViews(0, nullptr, nullptr, 0, 1,
                                                                 written_views, nullptr);
             context_->CSSetShaderResources(0, 1, sampled_views);
         },
         {"invalid binding: ID3D11DeviceContext::CSSetShaderResources: the resource of slot 0 is "
          "bound for writing, so the runtime leaves it unbound"}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, CopiesAndUpdatesStayInTheirResources) {
    ComPtr<ID3D11Texture2D> source = Texture(D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> destination = Texture(D3D11_BIND_SHADER_RESOURCE);
    // One whole texture of data, 4 × 4 texels of 4 bytes, which matches the row pitch of 16 that
    // the updates pass.
    std::vector<uint8_t> texels(4 * 4 * 4, 7);
    std::vector<Case> cases = {
        {"a box inside both textures",
         [&] {
             // A box lists left, top, front, right, bottom, back, and the last three are
             // exclusive. This one is 2 × 2 texels; placed at (2, 2) it ends at 4 in both
             // directions, exactly the edge of the texture.
             D3D11_BOX box = {0, 0, 0, 2, 2, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 2, 2, 0, source.Get(), 0, &box);
         },
         {}},
        {"a box that lands past the destination",
         [&] {
             // The same box placed at x = 3 would end at 5, past the width of 4. The box is inside
             // the source, so only the destination can give the finding.
             D3D11_BOX box = {0, 0, 0, 2, 2, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 3, 0, 0, source.Get(), 0, &box);
         },
         {"invalid copy: out of bounds"}},
        {"a box past the source",
         [&] {
             // The box spans x from 2 to 5 in a source of width 4. Its 3 texels would fit the
             // destination at 0, so here the source is the side at fault.
             D3D11_BOX box = {2, 0, 0, 5, 1, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 0, 0, 0, source.Get(), 0, &box);
         },
         {"invalid copy: out of bounds"}},
        {"an update inside the texture",
         [&] {
             // Covers x and y from 1 up to 4, which is 3 × 3 texels. The data pointer stands for
             // the box's first texel, not the texture's, so three rows are read, 16 bytes apart.
             D3D11_BOX box = {1, 1, 0, 4, 4, 1};
             context_->UpdateSubresource(destination.Get(), 0, &box, texels.data(), 16, 0);
         },
         {}},
        {"an update past the texture",
         [&] {
             // Only the right edge differs from the case before: 5 is one texel past the width.
             D3D11_BOX box = {1, 1, 0, 5, 4, 1};
             context_->UpdateSubresource(destination.Get(), 0, &box, texels.data(), 16, 0);
         },
         {"invalid update: out of bounds"}},
    };
    RunCases(cases);
}

// A block-compressed format copies with an uncompressed one whose texel has a block's bytes, one
// texel to one block, each side's box in its own texels; both count in whole blocks of a mip's
// physical extent, its size rounded up to whole blocks.
TEST_F(D3D11ChecksTest, CompressedCopiesCountWholeBlocksOfThePhysicalExtent) {
    // Bind flags are 0, since these textures are only copied and updated. With a bind flag missing
    // from the list, no case here depends on a view or a draw.
    auto texture = [&](UINT width, UINT height, UINT mips, DXGI_FORMAT format) {
        D3D11_TEXTURE2D_DESC desc = {width, height, mips, 1, format, {1, 0}, D3D11_USAGE_DEFAULT,
                                     0,     0,      0};
        ComPtr<ID3D11Texture2D> made;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &made), S_OK);
        return made;
    };
    // 20 × 12 with mips of 10 × 6 (physical 12 × 8) and 5 × 3 (physical 8 × 4).
    ComPtr<ID3D11Texture2D> bc1 = texture(20, 12, 3, DXGI_FORMAT_BC1_UNORM);
    // A BC7 block holds 16 bytes and a BC1 block 8, both for 4 × 4 texels. The two let each texel
    // size below meet a format that it matches and one that it does not.
    ComPtr<ID3D11Texture2D> bc7 = texture(20, 12, 3, DXGI_FORMAT_BC7_UNORM);
    // Exactly the physical extent of the second mip of bc1, so a whole copy fits in both
    // directions with nothing to spare.
    ComPtr<ID3D11Texture2D> bc1_small = texture(12, 8, 1, DXGI_FORMAT_BC1_UNORM);
    // A texel has four channels of 16 bits, 8 bytes, the size of a BC1 block. The texture below
    // has four of 32 bits, 16 bytes, the size of a BC7 block.
    ComPtr<ID3D11Texture2D> rgba16 = texture(20, 12, 1, DXGI_FORMAT_R16G16B16A16_UINT);
    ComPtr<ID3D11Texture2D> rgba32 = texture(20, 12, 1, DXGI_FORMAT_R32G32B32A32_UINT);
    auto copy = [&](ID3D11Resource* to, UINT to_index, UINT x, UINT y, ID3D11Resource* from,
                    UINT from_index, const D3D11_BOX* box) {
        context_->CopySubresourceRegion(to, to_index, x, y, 0, from, from_index, box);
    };
    const std::string mismatch = "invalid copy: resources or subresources that do not match";
    const std::string out_of_bounds = "invalid copy: out of bounds";
    // These boxes are in texels of the uncompressed source, where one texel becomes one block. Mip
    // 0 is 20 × 12, so 5 × 3 blocks; mip 1 is 10 × 6, rounded up to 12 × 8, so 3 × 2; mip 2 is 5 ×
    // 3, rounded up to 8 × 4, so 2 × 1.
    const D3D11_BOX mip0_blocks = {0, 0, 0, 5, 3, 1};
    const D3D11_BOX mip1_blocks = {0, 0, 0, 3, 2, 1};
    const D3D11_BOX mip2_blocks = {0, 0, 0, 2, 1, 1};
    // The same mip 1 as above, but counted in texels of the compressed side. It reaches past the
    // mip's logical 10 × 6 and is still valid.
    const D3D11_BOX mip1_physical = {0, 0, 0, 12, 8, 1};
    std::vector<Case> cases = {
        {"texels into each mip's blocks of 8 bytes",
         [&] {
             // Each copy fills its mip to the last block, so a check against the logical size
             // would refuse the second and third: 3 blocks are 12 texels, more than the mip's 10,
             // and 2 blocks are 8, more than 5.
             copy(bc1.Get(), 0, 0, 0, rgba16.Get(), 0, &mip0_blocks);
             copy(bc1.Get(), 1, 0, 0, rgba16.Get(), 0, &mip1_blocks);
             copy(bc1.Get(), 2, 0, 0, rgba16.Get(), 0, &mip2_blocks);
         },
         {}},
        {"texels into blocks of 16 bytes",
         [&] { copy(bc7.Get(), 1, 0, 0, rgba32.Get(), 0, &mip1_blocks); },
         {}},
        {"blocks into texels",
         [&] {
             // The box is in texels of the compressed source: x from 4 to 12 and y from 4 to 12
             // are 2 × 2 blocks. They land as 2 × 2 texels at (3, 1). The destination offset needs
             // no multiple of 4, because that side is uncompressed.
             const D3D11_BOX box = {4, 4, 0, 12, 12, 1};
             copy(rgba16.Get(), 0, 3, 1, bc1.Get(), 0, &box);
         },
         {}},
        {"a whole small mip into a texture of its physical size",
         [&] {
             // A null box stands for the whole subresource, and for a compressed mip that means
             // its physical extent. Both calls therefore copy the same 3 × 2 blocks, and neither
             // gives a finding.
             copy(bc1_small.Get(), 0, 0, 0, bc1.Get(), 1, nullptr);
             copy(bc1_small.Get(), 0, 0, 0, bc1.Get(), 1, &mip1_physical);
         },
         {}},
        {"a texture of a mip's physical size into the mip",
         [&] { copy(bc1.Get(), 1, 0, 0, bc1_small.Get(), 0, nullptr); },
         {}},
        {"texels of 16 bytes into blocks of 8",
         [&] { copy(bc1.Get(), 0, 0, 0, rgba32.Get(), 0, &mip0_blocks); },
         {mismatch}},
        {"blocks of 16 bytes into texels of 8",
         [&] { copy(rgba16.Get(), 0, 0, 0, bc7.Get(), 0, &mip1_physical); },
         {mismatch}},
        {"texels past the mip's blocks",
         [&] {
             // Four texels would become four blocks, x up to 16, while the mip has three blocks,
             // up to 12. The box lies well inside the uncompressed source, so the limit that
             // counts is the destination's.
             const D3D11_BOX box = {0, 0, 0, 4, 2, 1};
             copy(bc1.Get(), 1, 0, 0, rgba16.Get(), 0, &box);
         },
         {out_of_bounds}},
        {"texels off a block's corner",
         [&] { copy(bc1.Get(), 0, 2, 0, rgba16.Get(), 0, &mip1_blocks); },
         {out_of_bounds}},
        {"a box past the mip's physical extent",
         [&] {
             // The right edge 16 is a multiple of 4, so the alignment is right and only the extent
             // is exceeded: mip 1 ends at 12.
             const D3D11_BOX box = {0, 0, 0, 16, 8, 1};
             copy(rgba16.Get(), 0, 0, 0, bc1.Get(), 1, &box);
         },
         {out_of_bounds}},
        {"a box off a block's corner",
         [&] {
             // The box is 4 × 4 texels, a block in size, but it starts at x = 2 and so cuts
             // through two blocks. An edge inside a block gives the same finding as one outside
             // the extent.
             const D3D11_BOX box = {2, 0, 0, 6, 4, 1};
             copy(rgba16.Get(), 0, 0, 0, bc1.Get(), 0, &box);
         },
         {out_of_bounds}},
        {"an update of a small mip's physical extent",
         [&] {
             // 3 × 2 blocks of 8 bytes, 48 bytes in all. The row pitch of 24 in the call counts a
             // row of blocks, not a row of texels.
             std::vector<uint8_t> blocks(3 * 2 * 8, 7);
             context_->UpdateSubresource(bc1.Get(), 1, &mip1_physical, blocks.data(), 3 * 8, 0);
         },
         {}},
        {"an update past a small mip's physical extent",
         [&] {
             // One more block in width than the mip has, with data and pitch enlarged to match, so
             // that the box is the only thing wrong.
             std::vector<uint8_t> blocks(4 * 2 * 8, 7);
             const D3D11_BOX box = {0, 0, 0, 16, 8, 1};
             context_->UpdateSubresource(bc1.Get(), 1, &box, blocks.data(), 4 * 8, 0);
         },
         {"invalid update: out of bounds"}},
        {"a whole mip into a texture smaller than its physical size",
         [&] { copy(bc1_small.Get(), 0, 4, 0, bc1.Get(), 1, nullptr); },
         {out_of_bounds}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, FindingsReachTheInfoQueue) {
    ComPtr<ID3D11InfoQueue> info_queue;
    // The queue is there because SetUp asked for the debug layer.
    ASSERT_EQ(device_.As(&info_queue), S_OK);
    context_->Draw(3, 0);
    const std::string finding =
        "invalid draw: ID3D11DeviceContext::Draw: no vertex shader is bound";
    // Exactly one message, so making the device and querying the queue must have stored none.
    ASSERT_EQ(info_queue->GetNumStoredMessages(), 1u);
    SIZE_T length = 0;
    // The first call passes no message and asks only for the length. The second fills a buffer of
    // that length, which holds the description as well as the D3D11_MESSAGE itself, so a plain
    // D3D11_MESSAGE on the stack would be too small. The description is read while `storage` is
    // still alive.
    ASSERT_EQ(info_queue->GetMessage(0, nullptr, &length), S_OK);
    std::vector<uint8_t> storage(length);
    auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
    ASSERT_EQ(info_queue->GetMessage(0, message, &length), S_OK);
    EXPECT_EQ(message->Severity, D3D11_MESSAGE_SEVERITY_ERROR);
    EXPECT_EQ(std::string(message->pDescription), finding);
    // The same text has to arrive on both paths, the queue and the runtime's list. Taking it here
    // also keeps runtime_ from failing the test when it is destroyed.
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{finding});
}

// The buffer sits at b1 rather than b0, so that a finding about it has to name the register the
// shader declares and not simply the first slot.
constexpr char kOffsetShader[] = R"(
cbuffer Offset : register(b1) { float4 offset; };
float4 main(float4 position : TEXCOORD0) : SV_Position { return position + offset; })";
// The view and the sampler have different slots, 2 and 3, so their findings cannot be mistaken for
// each other. Nothing in main reads the texture at t4, and no case expects a finding for slot 4.
constexpr char kSampleShader[] = R"(
Texture2D<float4> color : register(t2);
Texture2D<float4> unused : register(t4);
SamplerState linear_sampler : register(s3);
float4 main(float4 position : SV_Position) : SV_Target {
    return color.Sample(linear_sampler, position.xy);
})";
// The unordered-access view is no shader-resource view, and the unused buffer needs nothing.
constexpr char kComputeShader[] = R"(
StructuredBuffer<uint> input : register(t0);
StructuredBuffer<uint> unused : register(t1);
RWStructuredBuffer<uint> output : register(u0);
cbuffer Scale : register(b0) { uint scale; };
[numthreads(1, 1, 1)] void main() { output[0] = input[0] * scale; })";

// The debug layer warns where a slot that the shaders or the input layout read holds nothing;
// the warning is a finding whenever the info queue keeps it.
TEST_F(D3D11ChecksTest, DrawsAndDispatchesWarnOfSlotsTheirShadersReadLeftEmpty) {
    std::vector<uint8_t> offset_code = CompileWithFxc(kOffsetShader, "vs_5_0");
    ComPtr<ID3D11VertexShader> vertex = VertexShader(offset_code);
    std::vector<uint8_t> sample_code = CompileWithFxc(kSampleShader, "ps_5_0");
    ComPtr<ID3D11PixelShader> pixel;
    ASSERT_EQ(device_->CreatePixelShader(sample_code.data(), sample_code.size(), nullptr, &pixel),
              S_OK);
    std::vector<uint8_t> compute_code = CompileWithFxc(kComputeShader, "cs_5_0");
    ComPtr<ID3D11ComputeShader> compute;
    ASSERT_EQ(
        device_->CreateComputeShader(compute_code.data(), compute_code.size(), nullptr, &compute),
        S_OK);
    // The one element reads vertex buffer slot 1.
    D3D11_INPUT_ELEMENT_DESC element = {
        "TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // The layout is made against the offset shader's own signature, so the layout matches in each
    // draw below, and only empty slots are left to find.
    ComPtr<ID3D11InputLayout> layout;
    ASSERT_EQ(
        device_->CreateInputLayout(&element, 1, offset_code.data(), offset_code.size(), &layout),
        S_OK);
    // Makes buffers of 64 bytes. A non-zero `misc` means a structured buffer here, with a stride
    // of 4 for its uint elements, which gives 16 of them; the others have stride 0. 64 is also a
    // multiple of 16, as Direct3D 11 asks of constant buffers.
    auto buffer = [&](UINT bind, UINT misc) {
        D3D11_BUFFER_DESC desc = {64, D3D11_USAGE_DEFAULT, bind, 0, misc, misc != 0 ? 4u : 0u};
        ComPtr<ID3D11Buffer> made;
        EXPECT_EQ(device_->CreateBuffer(&desc, nullptr, &made), S_OK);
        return made;
    };
    ComPtr<ID3D11Buffer> vertices = buffer(D3D11_BIND_VERTEX_BUFFER, 0);
    ComPtr<ID3D11Buffer> constants = buffer(D3D11_BIND_CONSTANT_BUFFER, 0);
    ComPtr<ID3D11Buffer> input =
        buffer(D3D11_BIND_SHADER_RESOURCE, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED);
    ComPtr<ID3D11Buffer> output =
        buffer(D3D11_BIND_UNORDERED_ACCESS, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED);
    ComPtr<ID3D11ShaderResourceView> input_view;
    ComPtr<ID3D11UnorderedAccessView> output_view;
    ASSERT_EQ(device_->CreateShaderResourceView(input.Get(), nullptr, &input_view), S_OK);
    ASSERT_EQ(device_->CreateUnorderedAccessView(output.Get(), nullptr, &output_view), S_OK);
    ComPtr<ID3D11Texture2D> texture = Texture(D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11ShaderResourceView> texture_view;
    ASSERT_EQ(device_->CreateShaderResourceView(texture.Get(), nullptr, &texture_view), S_OK);
    D3D11_SAMPLER_DESC sampler_desc = {};
    ComPtr<ID3D11SamplerState> sampler;
    ASSERT_EQ(device_->CreateSamplerState(&sampler_desc, &sampler), S_OK);

    ID3D11Buffer* const vertex_buffers[] = {vertices.Get()};
    ID3D11Buffer* const constant_buffers[] = {constants.Get()};
    ID3D11Buffer* const no_buffers[] = {nullptr};
    ID3D11ShaderResourceView* const texture_views[] = {texture_view.Get()};
    ID3D11ShaderResourceView* const input_views[] = {input_view.Get()};
    ID3D11UnorderedAccessView* const output_views[] = {output_view.Get()};
    ID3D11SamplerState* const samplers[] = {sampler.Get()};
    const UINT strides[] = {16};
    const UINT offsets[] = {0};
    // The newer interface has its own calls for constant buffers. Some cases bind through it and
    // others through the older one, so both have to act on the same slots. Null offsets and counts
    // bind whole buffers.
    ComPtr<ID3D11DeviceContext1> context1;
    ASSERT_EQ(context_.As(&context1), S_OK);
    // Everything that the draw reads, but for the parts named.
    struct Omit {
        bool vertex_buffer = false;
        bool constant_buffer = false;
        bool view = false;
        bool sampler = false;
    };
    // A part that is omitted is not unbound; its slot is left as it was. The lambda therefore
    // gives a real gap only after ClearState, which RunCases calls before each case and the filter
    // loop calls itself.
    auto bind_draw = [&](Omit omit) {
        context_->VSSetShader(vertex.Get(), nullptr, 0);
        context_->PSSetShader(pixel.Get(), nullptr, 0);
        context_->IASetInputLayout(layout.Get());
        if (!omit.vertex_buffer) {
            context_->IASetVertexBuffers(1, 1, vertex_buffers, strides, offsets);
        }
        if (!omit.constant_buffer) {
            context_->VSSetConstantBuffers(1, 1, constant_buffers);
        }
        if (!omit.view) {
            context_->PSSetShaderResources(2, 1, texture_views);
        }
        if (!omit.sampler) {
            context_->PSSetSamplers(3, 1, samplers);
        }
    };
    // The shader and its output view are bound in any case, so the two flags decide about the read
    // slots only.
    auto bind_dispatch = [&](bool view, bool constant_buffer) {
        context_->CSSetShader(compute.Get(), nullptr, 0);
        context_->CSSetUnorderedAccessViews(0, 1, output_views, nullptr);
        if (view) {
            context_->CSSetShaderResources(0, 1, input_views);
        }
        if (constant_buffer) {
            context1->CSSetConstantBuffers1(0, 1, constant_buffers, nullptr, nullptr);
        }
    };
    std::vector<Case> cases = {
        {"a draw with every slot it reads bound",
         [&] {
             bind_draw({});
             context_->Draw(3, 0);
         },
         {}},
        {"a vertex buffer that the input layout reads",
         [&] {
             bind_draw({.vertex_buffer = true});
             context_->Draw(3, 0);
         },
         {"invalid draw: ID3D11DeviceContext::Draw: the input layout reads vertex buffer slot 1, "
          "but none is bound"}},
        {"a vertex buffer bound at another slot",
         [&] {
             // A buffer in slot 0 does not make up for the empty slot 1 that the layout's element
             // names. The draw method differs from the case before, and the finding has to follow
             // it.
             bind_draw({.vertex_buffer = true});
             context_->IASetVertexBuffers(0, 1, vertex_buffers, strides, offsets);
             context_->DrawInstanced(3, 1, 0, 0);
         },
         {"invalid draw: ID3D11DeviceContext::DrawInstanced: the input layout reads vertex buffer "
          "slot 1, but none is bound"}},
        {"a constant buffer bound, then emptied",
         [&] {
             bind_draw({});
             // Binding a null buffer through the newer call has to empty the slot that the older
             // call filled. The draw then reports the slot's present state, not whether something
             // was once bound there.
             context1->VSSetConstantBuffers1(1, 1, no_buffers, nullptr, nullptr);
             context_->DrawIndexed(3, 0, 0);
         },
         {"invalid draw: ID3D11DeviceContext::DrawIndexed: the vertex shader expects a constant "
          "buffer at slot 1, but none is bound"}},
        {"the pixel shader's view and sampler bound to the vertex stage",
         [&] {
             // Slots belong to a stage: a view in slot 2 and a sampler in slot 3 of the vertex
             // stage leave the pixel stage's slots empty. The two findings come with the view
             // first and the sampler second.
             bind_draw({.view = true, .sampler = true});
             context_->VSSetShaderResources(2, 1, texture_views);
             context_->VSSetSamplers(3, 1, samplers);
             context_->Draw(3, 0);
         },
         {"invalid draw: ID3D11DeviceContext::Draw: the pixel shader expects a shader-resource "
          "view at slot 2, but none is bound",
          "invalid draw: ID3D11DeviceContext::Draw: the pixel shader expects a sampler at slot 3, "
          "but none is bound"}},
        {"a dispatch with every slot it reads bound",
         [&] {
             bind_dispatch(true, true);
             context_->Dispatch(1, 1, 1);
         },
         {}},
        {"a dispatch without its view and constant buffer",
         [&] {
             // The finding about the constant buffer comes before the one about the view. Slot 1,
             // which the shader declares but does not read, is empty too and is not listed.
             bind_dispatch(false, false);
             context_->Dispatch(1, 1, 1);
         },
         {"invalid dispatch: ID3D11DeviceContext::Dispatch: the compute shader expects a constant "
          "buffer at slot 0, but none is bound",
          "invalid dispatch: ID3D11DeviceContext::Dispatch: the compute shader expects a "
          "shader-resource view at slot 0, but none is bound"}},
        {"a dispatch after the state is cleared",
         [&] {
             bind_dispatch(true, true);
             // Clearing drops what bind_dispatch bound, and only the shader and the constant
             // buffer are bound again. One finding is expected, for the view. The output view is
             // gone as well, and the list has no finding for it.
             context_->ClearState();
             context_->CSSetShader(compute.Get(), nullptr, 0);
             context_->CSSetConstantBuffers(0, 1, constant_buffers);
             context_->DispatchIndirect(input.Get(), 0);
         },
         {"invalid dispatch: ID3D11DeviceContext::DispatchIndirect: the compute shader expects a "
          "shader-resource view at slot 0, but none is bound"}},
    };
    RunCases(cases);

    // The warning is on the info queue; the filter that the backends push keeps it, so it
    // counts, and only a filter that denies warnings or its id drops it.
    ComPtr<ID3D11InfoQueue> info_queue;
    ASSERT_EQ(device_.As(&info_queue), S_OK);
    const std::string warning =
        "invalid draw: ID3D11DeviceContext::Draw: the pixel shader expects a sampler at slot 3, "
        "but none is bound";
    // The severities and ids that this filter denies include neither warnings nor the sampler's
    // id, so the sampler warning gets through.
    D3D11_MESSAGE_SEVERITY backend_severities[] = {D3D11_MESSAGE_SEVERITY_INFO,
                                                   D3D11_MESSAGE_SEVERITY_MESSAGE};
    D3D11_MESSAGE_ID backend_ids[] = {D3D11_MESSAGE_ID_DEVICE_DRAW_RENDERTARGETVIEW_NOT_SET,
                                      D3D11_MESSAGE_ID_SETPRIVATEDATA_CHANGINGPARAMS};
    D3D11_MESSAGE_SEVERITY warnings[] = {D3D11_MESSAGE_SEVERITY_WARNING};
    D3D11_MESSAGE_ID sampler_ids[] = {D3D11_MESSAGE_ID_DEVICE_DRAW_SAMPLER_NOT_SET};
    // A queue filter is an allow list followed by a deny list. Each holds three pairs of a count
    // and a pointer: categories, severities and ids. The entries below leave the allow list empty,
    // which restricts nothing, and fill only the deny list.
    struct FilterCase {
        const char* name;
        D3D11_INFO_QUEUE_FILTER filter;
        std::vector<std::string> findings;
    };
    const FilterCase filters[] = {
        {"the backends' filter",
         {{}, {0, nullptr, 2, backend_severities, 2, backend_ids}},
         {warning}},
        {"a filter of warnings", {{}, {0, nullptr, 1, warnings, 0, nullptr}}, {}},
        {"a filter of the id", {{}, {0, nullptr, 0, nullptr, 1, sampler_ids}}, {}},
    };
    for (const FilterCase& test : filters) {
        SCOPED_TRACE(test.name);
        // The cases above left their own messages on this queue. Without clearing them, the count
        // checked below would include them, and message 0 would be an old one.
        info_queue->ClearStoredMessages();
        // PushStorageFilter takes a pointer to a filter that is not const, and the table is const,
        // so the call gets a copy.
        D3D11_INFO_QUEUE_FILTER filter = test.filter;
        ASSERT_EQ(info_queue->PushStorageFilter(&filter), S_OK);
        context_->ClearState();
        // Everything but the sampler is bound, so the draw has exactly one warning to give, and
        // the filter alone decides whether it is kept.
        bind_draw({.sampler = true});
        context_->Draw(3, 0);
        // Popped straight after the draw, so that the filters do not pile up from one round to the
        // next.
        info_queue->PopStorageFilter();
        EXPECT_EQ(runtime_.TakeFindings(), test.findings);
        // The findings and the queue have to agree: a warning that the filter denies is in
        // neither, and one that it lets through is in both.
        ASSERT_EQ(info_queue->GetNumStoredMessages(), test.findings.size());
        // A denied warning leaves the queue empty, and then there is no message 0 to read.
        if (!test.findings.empty()) {
            SIZE_T length = 0;
            ASSERT_EQ(info_queue->GetMessage(0, nullptr, &length), S_OK);
            std::vector<uint8_t> storage(length);
            auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
            ASSERT_EQ(info_queue->GetMessage(0, message, &length), S_OK);
            // An empty slot is a warning, while a draw without a vertex shader is an error, as
            // FindingsReachTheInfoQueue expects.
            EXPECT_EQ(message->Severity, D3D11_MESSAGE_SEVERITY_WARNING);
            EXPECT_EQ(message->ID, D3D11_MESSAGE_ID_DEVICE_DRAW_SAMPLER_NOT_SET);
            EXPECT_EQ(std::string(message->pDescription), warning);
        }
    }
}

// A view of a video-format texture covers one plane, in that plane's format: any other is a
// finding and makes no view.
TEST_F(D3D11ChecksTest, ViewsOfVideoFormatsNameOnePlane) {
    // NV12 holds a full-size luma plane of one 8-bit channel and a chroma plane of two, at half
    // the width and height: here 8 × 4 and 4 × 2. The bind flags allow all three kinds of view, so
    // a refusal comes from the view's description and not from a missing flag.
    D3D11_TEXTURE2D_DESC desc = {
        8,
        4,
        1,
        1,
        DXGI_FORMAT_NV12,
        {1, 0},
        D3D11_USAGE_DEFAULT,
        D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS,
        0,
        0};
    ComPtr<ID3D11Texture2D> video;
    ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, &video), S_OK);
    auto shader_resource = [&](DXGI_FORMAT format, D3D11_SRV_DIMENSION dimension) {
        D3D11_SHADER_RESOURCE_VIEW_DESC view_desc = {};
        view_desc.Format = format;
        view_desc.ViewDimension = dimension;
        // Texture2DArray is one member of a union. The mip fields lie at the same place in the 1D
        // and 2D members, so filling this one serves each dimension that the cases pass; ArraySize
        // counts only for the array dimension.
        view_desc.Texture2DArray.MipLevels = 1;
        view_desc.Texture2DArray.ArraySize = 1;
        // The view is released when the lambda returns. Only the result and the findings matter to
        // the cases.
        ComPtr<ID3D11ShaderResourceView> view;
        return device_->CreateShaderResourceView(video.Get(), &view_desc, &view);
    };
    auto render_target = [&](DXGI_FORMAT format) {
        D3D11_RENDER_TARGET_VIEW_DESC view_desc = {};
        view_desc.Format = format;
        view_desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        ComPtr<ID3D11RenderTargetView> view;
        return device_->CreateRenderTargetView(video.Get(), &view_desc, &view);
    };
    // Goes through the array dimension with a single layer, so plane views are tried in that form
    // too, while render_target uses the plain 2D one.
    auto unordered_access = [&](DXGI_FORMAT format) {
        D3D11_UNORDERED_ACCESS_VIEW_DESC view_desc = {};
        view_desc.Format = format;
        view_desc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
        view_desc.Texture2DArray.ArraySize = 1;
        ComPtr<ID3D11UnorderedAccessView> view;
        return device_->CreateUnorderedAccessView(video.Get(), &view_desc, &view);
    };
    const std::string not_one_plane = "not one plane of a video format";
    // `findings` has two uses: it is the expected list, and whether it is empty decides which
    // result `make` must return.
    struct ViewCase {
        const char* name;
        std::function<HRESULT()> make;
        std::vector<std::string> findings;
    };
    const ViewCase cases[] = {
        {"the luma plane read",
         [&] { return shader_resource(DXGI_FORMAT_R8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D); },
         {}},
        {"the chroma plane read",
         [&] {
             return shader_resource(DXGI_FORMAT_R8G8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
         },
         {}},
        {"a read in no plane's format",
         [&] { return shader_resource(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D); },
         {"invalid view: ID3D11Device::CreateShaderResourceView: " + not_one_plane}},
        {"a read of the whole texture",
         [&] {
             // Without a description the view would take the texture's own format and so cover
             // both planes, which is refused like a format that belongs to no plane.
             ComPtr<ID3D11ShaderResourceView> view;
             return device_->CreateShaderResourceView(video.Get(), nullptr, &view);
         },
         {"invalid view: ID3D11Device::CreateShaderResourceView: " + not_one_plane}},
        {"a read that is not 2D",
         [&] { return shader_resource(DXGI_FORMAT_R8_UNORM, D3D11_SRV_DIMENSION_TEXTURE1D); },
         {"invalid view: ID3D11Device::CreateShaderResourceView: " + not_one_plane}},
        {"the luma plane rendered", [&] { return render_target(DXGI_FORMAT_R8_UNORM); }, {}},
        {"a render target in no plane's format",
         [&] { return render_target(DXGI_FORMAT_R16_UNORM); },
         {"invalid view: ID3D11Device::CreateRenderTargetView: " + not_one_plane}},
        {"the chroma plane written", [&] { return unordered_access(DXGI_FORMAT_R8G8_UNORM); }, {}},
        {"a write in no plane's format",
         [&] { return unordered_access(DXGI_FORMAT_R32_UINT); },
         {"invalid view: ID3D11Device::CreateUnorderedAccessView: " + not_one_plane}},
    };
    for (const ViewCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A finding and a failed call go together here: a refused view returns E_INVALIDARG and an
        // accepted one S_OK, so a view that was reported but still made would fail the test.
        EXPECT_EQ(test.make(), test.findings.empty() ? S_OK : E_INVALIDARG);
        // These cases run outside RunCases, so the findings are taken here, once per round. Making
        // a view binds nothing, so there is no context state to clear between them.
        EXPECT_EQ(runtime_.TakeFindings(), test.findings);
    }
}

// A clear that names no view or values is the application's fault; one that the stand-in
// cannot perform is its own limit, and fails the test too, so that no test passes on a clear
// that never happened.
TEST_F(D3D11ChecksTest, ClearsThatDoNotHappenAreFindings) {
    // The texture is a local, and only the view is returned. A Direct3D 11 view holds a reference
    // to its resource, so the texture lives on with it.
    auto target_of = [&](DXGI_FORMAT format) {
        D3D11_TEXTURE2D_DESC desc = {
            4, 4, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        ComPtr<ID3D11RenderTargetView> view;
        EXPECT_EQ(device_->CreateRenderTargetView(texture.Get(), nullptr, &view), S_OK);
        return view;
    };
    ComPtr<ID3D11RenderTargetView> rgba = target_of(DXGI_FORMAT_R8G8B8A8_UNORM);
    // A 16-bit format that packs three channels of 5, 6 and 5 bits. Its DXGI_FORMAT value is 85,
    // the number in the expected finding.
    ComPtr<ID3D11RenderTargetView> packed = target_of(DXGI_FORMAT_B5G6R5_UNORM);
    ComPtr<ID3D11Texture2D> texture = Texture(D3D11_BIND_UNORDERED_ACCESS);
    ComPtr<ID3D11UnorderedAccessView> written;
    ASSERT_EQ(device_->CreateUnorderedAccessView(texture.Get(), nullptr, &written), S_OK);
    const FLOAT color[4] = {1, 0, 0, 1};
    const UINT values[4] = {1, 2, 3, 4};
    const std::string rgba_name = ObjectName(rgba.Get());
    const std::string packed_name = ObjectName(packed.Get());
    std::vector<Case> cases = {
        {"a clear of a format the stand-in writes",
         [&] { context_->ClearRenderTargetView(rgba.Get(), color); },
         {}},
        {"a clear of a format the stand-in does not write",
         [&] { context_->ClearRenderTargetView(packed.Get(), color); },
         {"the stand-in cannot perform this clear: ID3D11DeviceContext::ClearRenderTargetView(" +
          packed_name + ", 1 0 0 1): it does not write texels of format 85"}},
        {"a clear without values",
         [&] { context_->ClearUnorderedAccessViewUint(written.Get(), nullptr); },
         {"invalid clear: ID3D11DeviceContext::ClearUnorderedAccessViewUint: no values"}},
        {"a clear of no view",
         [&] { context_->ClearUnorderedAccessViewFloat(nullptr, color); },
         {"invalid clear: ID3D11DeviceContext::ClearUnorderedAccessViewFloat: no view of the "
          "device"}},
        {"an unordered-access clear of a format the stand-in writes",
         [&] { context_->ClearUnorderedAccessViewUint(written.Get(), values); },
         {}},
        {"a clear of a view's rectangles, which the stand-in does not offer",
         [&] {
             ComPtr<ID3D11DeviceContext1> context1;
             // An ASSERT inside the lambda returns from the lambda only; the failure is recorded,
             // and RunCases goes on to compare the findings.
             ASSERT_EQ(context_.As(&context1), S_OK);
             context1->ClearView(rgba.Get(), color, nullptr, 0);
         },
         {"the stand-in cannot perform this clear: ID3D11DeviceContext1::ClearView(" + rgba_name +
          "): it does not offer ClearView"}},
    };
    RunCases(cases);
}

// --- Multisampled copies and resolves, empty boxes and copy formats ------------------------------

constexpr char kMismatch[] = "invalid copy: resources or subresources that do not match";

// `count` texels of the value `texel`.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& texel, size_t count) {
    // With the 4-byte average and a count of 16 this gives the 64 bytes of a 4 × 4 texture, in the
    // packed order that TexelsOf returns.
    std::vector<uint8_t> texels;
    for (size_t i = 0; i < count; ++i) {
        texels.insert(texels.end(), texel.begin(), texel.end());
    }
    return texels;
}
constexpr char kWholeOnly[] =
    "invalid copy: multisampled and depth-stencil resources copy whole subresources, without a "
    "box or an offset";

// Multisampled subresources copy whole, every sample, between resources of one sample count;
// depth-stencil ones copy whole too. A box or an offset is refused, as are different counts.
TEST_F(D3D11ChecksTest, MultisampledAndDepthStencilResourcesCopyOnlyWhole) {
    constexpr UINT kTarget = D3D11_BIND_RENDER_TARGET;
    constexpr UINT kDepth = D3D11_BIND_DEPTH_STENCIL;
    // Covers exactly the whole 4 × 4 subresource. The cases still expect a refusal, so it is the
    // presence of a box that counts, not its size.
    const D3D11_BOX whole_box = {0, 0, 0, 4, 4, 1};
    std::vector<Case> cases = {
        {"every sample of a multisampled subresource, into one of its family",
         [&] {
             // The two formats differ only in sRGB encoding and belong to one family. The copy
             // moves bytes without converting them, so the texels have to be identical afterwards.
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             ComPtr<ID3D11Texture2D> to =
                 Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, kTarget);
             // Each byte of the source's samples its own, so that a sample left behind shows.
             FillTexels(from.Get());
             context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
             EXPECT_EQ(TexelsOf(to.Get()), TexelsOf(from.Get()));
         },
         {}},
        {"a multisampled subresource with a box",
         [&] {
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, &whole_box);
         },
         {kWholeOnly}},
        {"a multisampled subresource at an offset",
         [&] {
             // The source is 2 × 2 and would fit at x = 2 in a width of 4. The offset is therefore
             // the only reason for the refusal, not the bounds.
             ComPtr<ID3D11Texture2D> from = Texture(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             context_->CopySubresourceRegion(to.Get(), 0, 2, 0, 0, from.Get(), 0, nullptr);
         },
         {kWholeOnly}},
        {"subresources of different sample counts",
         [&] {
             // The counts go from 4 to 2 and from 4 to 1. A copy does not reduce samples, not even
             // into a single-sampled texture, which is the work of ResolveSubresource. Each call
             // gives its own mismatch.
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 4, kTarget);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 2, kTarget);
             ComPtr<ID3D11Texture2D> single = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
             context_->CopySubresourceRegion(single.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
         },
         {kMismatch, kMismatch}},
        {"a depth-stencil subresource whole, into one of its family",
         [&] {
             // The typeless format stands for the same 24 and 8 bits, so it is of the depth
             // format's family. Depth and stencil share the 4 bytes of a texel, and comparing
             // whole texels covers both.
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT, 1, kDepth);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R24G8_TYPELESS, 1, kDepth);
             FillTexels(from.Get());
             context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
             EXPECT_EQ(TexelsOf(to.Get()), TexelsOf(from.Get()));
         },
         {}},
        {"a depth-stencil subresource with a box or at an offset",
         [&] {
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT, 1, kDepth);
             // Twice the source's size in each direction, so that the copy to (4, 4) would fit and
             // only the rule about whole copies can refuse it.
             ComPtr<ID3D11Texture2D> to = Texture(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, 1, kDepth);
             // A staging texture has no bind flags, so on this side the format or the source has
             // to make the rule apply.
             ComPtr<ID3D11Texture2D> staging = Texture(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, 1, 0,
                                                       D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
             context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, &whole_box);
             context_->CopySubresourceRegion(to.Get(), 0, 4, 4, 0, from.Get(), 0, nullptr);
             // Either side of the copy may be the depth-stencil one.
             context_->CopySubresourceRegion(staging.Get(), 0, 4, 0, 0, from.Get(), 0, nullptr);
             EXPECT_EQ(TexelsOf(to.Get()), std::vector<uint8_t>(8 * 8 * 4, 0));
         },
         {kWholeOnly, kWholeOnly, kWholeOnly}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

// A resolve writes each texel's average of its samples: only from a multisampled source into a
// single-sampled destination of its size, in a typed format of normalised or float channels
// that both resources' formats belong to. A refused resolve writes nothing.
TEST_F(D3D11ChecksTest, ResolvesAverageTheSamplesInAFormatThatResolves) {
    // The table that follows is chosen so that a wrong resolve shows. Red differs in every sample,
    // so taking a single sample gives 0, 64, 128 or 255 and not the average; green and alpha are
    // constant and have to come out unchanged; blue differs in the last sample only, so leaving
    // that one out would give 255.
    constexpr UINT kTarget = D3D11_BIND_RENDER_TARGET;
    // Sample s of every texel: red 0, 64, 128, 255; green 10; blue 255 but for the last sample;
    // alpha 255.
    const uint8_t kSamples[4][4] = {
        {0, 10, 255, 255}, {64, 10, 255, 255}, {128, 10, 255, 255}, {255, 10, 0, 255}};
    // (0 + 64 + 128 + 255) / 4 = 111.75 and 3 × 255 / 4 = 191.25, to the nearest.
    const std::vector<uint8_t> kAverage = {112, 10, 191, 255};
    auto multisampled = [&](DXGI_FORMAT format) {
        ComPtr<ID3D11Texture2D> texture = Texture(4, 4, format, 4, kTarget);
        D3D11Storage* storage = StorageOf(texture.Get());
        const SubresourceLayout& layout = storage->subresources[0];
        for (uint32_t sample = 0; sample < 4; ++sample) {
            for (uint32_t y = 0; y < 4; ++y) {
                for (uint32_t x = 0; x < 4; ++x) {
                    // The texture has one slice, so a sample is depth_pitch bytes long. Sample 2,
                    // row 1, texel 3 therefore lies at offset + 2 × depth_pitch + row_pitch + 12.
                    std::memcpy(storage->Bytes() + layout.offset +
                                    sample * uint64_t{layout.depth_pitch} +
                                    y * uint64_t{layout.row_pitch} + x * 4,
                                kSamples[sample], 4);
                }
            }
        }
        return texture;
    };
    std::vector<Case> cases = {
        {"the average of every texel's samples",
         [&] {
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
             // All 16 texels got the same samples, so all must hold the same average: red 447 / 4
             // = 111.75 becomes 112, and blue 765 / 4 = 191.25 becomes 191. Cutting off the
             // fraction would give 111 for red.
             EXPECT_EQ(TexelsOf(to.Get()), Repeated(kAverage, 16));
         },
         {}},
        {"typeless resources in a typed format of their family",
         [&] {
             // Typeless resources do not say how their bits are to be averaged. The format
             // argument does, so the result is the same as in the case before.
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
             EXPECT_EQ(TexelsOf(to.Get()), Repeated(kAverage, 16));
         },
         {}},
        {"a single-sampled source",
         [&] {
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {"invalid resolve: the source is not multisampled"}},
        {"a multisampled destination",
         [&] {
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             // Two samples against the source's four. A destination has to have one, and the
             // finding names the count that it has.
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 2, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {"invalid resolve: the destination has 2 samples"}},
        {"subresources of different sizes",
         [&] {
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             // Half the source's height. A resolve has no box to choose a part with, so the sizes
             // have to be equal.
             ComPtr<ID3D11Texture2D> to = Texture(4, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UNORM);
         },
         {"invalid resolve: subresources of different sizes"}},
        {"an integer format",
         [&] {
             // The resources and the argument agree here, so the format itself is what is refused.
             // 30 is the DXGI_FORMAT value of R8G8B8A8_UINT.
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_UINT);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UINT, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_R8G8B8A8_UINT);
         },
         {"invalid resolve: format 30 does not resolve"}},
        {"a typeless format",
         [&] {
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_TYPELESS);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS, 1, kTarget);
             // The same pair of typeless resources resolves when the argument is typed; here the
             // argument is typeless as well, and 27 is its value.
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0,
                                          DXGI_FORMAT_R8G8B8A8_TYPELESS);
         },
         {"invalid resolve: format 27 does not resolve"}},
        {"a format of another family, which writes nothing",
         [&] {
             ComPtr<ID3D11Texture2D> from = multisampled(DXGI_FORMAT_R8G8B8A8_UNORM);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, kTarget);
             context_->ResolveSubresource(to.Get(), 0, from.Get(), 0, DXGI_FORMAT_B8G8R8A8_UNORM);
             // The source holds non-zero samples, so a resolve that went ahead in spite of the
             // finding would leave bytes other than zero. The check runs on the unchecked device
             // too, where nothing is reported but the refusal still has to hold.
             EXPECT_EQ(TexelsOf(to.Get()), std::vector<uint8_t>(64, 0));
         },
         {"invalid resolve: format 87 is not of the family of both resources' formats, 28 and "
          "28"}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

// An empty box (left not before right, top not above bottom, or front not before back) copies
// or updates nothing, wherever it lies; a box that holds texels past the extent is refused.
TEST_F(D3D11ChecksTest, EmptyBoxesCopyAndUpdateNothing) {
    ComPtr<ID3D11Texture2D> source = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0);
    ComPtr<ID3D11Texture2D> destination = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0);
    const std::vector<uint8_t> sevens(4 * 4 * 4, 7);
    // The source is filled with sevens so that a texel copied by mistake would differ from what
    // the destination held. A null box updates the whole subresource.
    context_->UpdateSubresource(source.Get(), 0, nullptr, sevens.data(), 16, 0);
    // Taken once, before the cases. None of them may change the destination, so they all compare
    // with this one snapshot, in both passes.
    const std::vector<uint8_t> untouched = TexelsOf(destination.Get());
    auto copy = [&](const D3D11_BOX& box, UINT x = 0) {
        context_->CopySubresourceRegion(destination.Get(), 0, x, 0, 0, source.Get(), 0, &box);
    };
    auto update = [&](const D3D11_BOX& box) {
        context_->UpdateSubresource(destination.Get(), 0, &box, sevens.data(), 16, 0);
    };
    std::vector<Case> cases = {
        {"copies of boxes with no width, a top below the bottom or no depth",
         [&] {
             // The three boxes are empty in one direction each: left and right are both 2, top 3
             // is below bottom 1, and front and back are both 0. The edges are unsigned, so a
             // height worked out as 1 - 3 would wrap to a huge number instead of a negative one;
             // emptiness has to be decided by comparing the edges.
             copy({2, 0, 0, 2, 4, 1});
             copy({0, 3, 0, 4, 1, 1});
             copy({0, 0, 0, 4, 4, 0});
             EXPECT_EQ(TexelsOf(destination.Get()), untouched);
         },
         {}},
        {"a copy of an empty box past the extent, to a place past it",
         [&] {
             // Both the box, from 9 to 9 in a width of 4, and the target at x = 100 lie outside.
             // No finding is expected, so the test for emptiness has to come before the one for
             // bounds.
             copy({9, 9, 0, 9, 12, 1}, 100);
             EXPECT_EQ(TexelsOf(destination.Get()), untouched);
         },
         {}},
        {"updates of empty boxes",
         [&] {
             // Left 3 is past right 1, then front and back are both 1, and the last box is a
             // single point outside the texture.
             update({3, 1, 0, 1, 4, 1});
             update({0, 0, 1, 4, 4, 1});
             update({7, 7, 0, 7, 7, 1});
             EXPECT_EQ(TexelsOf(destination.Get()), untouched);
         },
         {}},
        {"a copy and an update of boxes past the extent",
         [&] {
             // These two boxes hold texels. The copy spans x from 2 to 5 and the update y from 3
             // to 5, both past 4. They are refused whole: not even the part inside the texture is
             // written.
             copy({2, 0, 0, 5, 1, 1});
             update({0, 3, 0, 4, 5, 1});
             EXPECT_EQ(TexelsOf(destination.Get()), untouched);
         },
         {"invalid copy: out of bounds", "invalid update: out of bounds"}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

// Copies join formats of one family, and a block-compressed family with an uncompressed one whose
// texels hold a block's bytes; texels of the same bytes in other families do not copy.
TEST_F(D3D11ChecksTest, CopiesJoinFormatsOfAFamilyAndBlocksWithTexelsOfTheirBytes) {
    // `bind` goes to the destination only, for the cases that copy into a depth format. The null
    // box takes the whole 4 × 4 texture.
    auto copy_whole = [&](DXGI_FORMAT to_format, DXGI_FORMAT from_format, UINT bind = 0) {
        ComPtr<ID3D11Texture2D> from = Texture(4, 4, from_format, 1, 0);
        ComPtr<ID3D11Texture2D> to = Texture(4, 4, to_format, 1, bind);
        context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
    };
    // Texels of a block's bytes into the blocks of a 4 × 4 block-compressed texture.
    auto copy_into_block = [&](DXGI_FORMAT to_format, DXGI_FORMAT from_format) {
        // One texel on one side and one block on the other, so the sizes fit for each pair tried.
        // What is left to decide is whether the formats join. Equal bytes are not enough: R32G8X24
        // has texels of 8 bytes, like a BC1 block, and is still refused below.
        ComPtr<ID3D11Texture2D> from = Texture(1, 1, from_format, 1, 0);
        ComPtr<ID3D11Texture2D> to = Texture(4, 4, to_format, 1, 0);
        context_->CopySubresourceRegion(to.Get(), 0, 0, 0, 0, from.Get(), 0, nullptr);
    };
    std::vector<Case> cases = {
        {"formats of one family, typeless or typed",
         [&] {
             copy_whole(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM);
             copy_whole(DXGI_FORMAT_R8G8B8A8_UINT, DXGI_FORMAT_R8G8B8A8_TYPELESS);
             // A depth format and a colour format, joined because both belong to the family of a
             // single 32-bit channel.
             copy_whole(DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, D3D11_BIND_DEPTH_STENCIL);
         },
         {}},
        {"texels of 8 and 16 bytes of every such family and the blocks of their size",
         [&] {
             // BC1 and BC4 have blocks of 8 bytes, and the other five compressed formats here have
             // 16. The uncompressed partners vary between float, integer and typeless, since the
             // channels' type plays no part in a copy of bytes.
             copy_into_block(DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT);
             copy_into_block(DXGI_FORMAT_BC4_SNORM, DXGI_FORMAT_R32G32_UINT);
             copy_into_block(DXGI_FORMAT_BC2_UNORM_SRGB, DXGI_FORMAT_R32G32B32A32_FLOAT);
             copy_into_block(DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT);
             copy_into_block(DXGI_FORMAT_BC5_SNORM, DXGI_FORMAT_R32G32B32A32_UINT);
             copy_into_block(DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_R32G32B32A32_TYPELESS);
             copy_into_block(DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_R32G32B32A32_UINT);
         },
         {}},
        {"texels of four bytes of other families",
         [&] {
             // The texels have 4 bytes on both sides in each of the two calls. A check that
             // compared only sizes would let them through.
             copy_whole(DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R8G8B8A8_UNORM);
             copy_whole(DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R32_UINT,
                        D3D11_BIND_DEPTH_STENCIL);
         },
         {kMismatch, kMismatch}},
        {"blocks of 8 bytes of two compressed families",
         [&] { copy_whole(DXGI_FORMAT_BC4_UNORM, DXGI_FORMAT_BC1_UNORM); },
         {kMismatch}},
        {"texels of 8 bytes of another family into blocks of 8 bytes",
         [&] { copy_into_block(DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_R32G8X24_TYPELESS); },
         {kMismatch}},
        {"whole resources of other families",
         [&] {
             ComPtr<ID3D11Texture2D> from = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0);
             ComPtr<ID3D11Texture2D> to = Texture(4, 4, DXGI_FORMAT_R32_FLOAT, 1, 0);
             // Tried in both directions, since the rule does not depend on which side is the
             // destination. CopyResource has its own wording, which speaks of whole resources and
             // not of subresources.
             context_->CopyResource(to.Get(), from.Get());
             context_->CopyResource(from.Get(), to.Get());
         },
         {"invalid copy: resources of formats that do not copy to each other",
          "invalid copy: resources of formats that do not copy to each other"}},
    };
    RunCasesWithAndWithoutChecks(cases);
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
