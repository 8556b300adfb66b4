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

    ComPtr<ID3D11VertexShader> VertexShader(const std::vector<uint8_t>& code) {
        ComPtr<ID3D11VertexShader> shader;
        EXPECT_EQ(device_->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK);
        return shader;
    }

    ComPtr<ID3D11InputLayout> InputLayout(const std::vector<uint8_t>& code, DXGI_FORMAT format) {
        D3D11_INPUT_ELEMENT_DESC element = {
            "TEXCOORD", 0, format, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ComPtr<ID3D11InputLayout> layout;
        EXPECT_EQ(device_->CreateInputLayout(&element, 1, code.data(), code.size(), &layout), S_OK);
        return layout;
    }

    ComPtr<ID3D11Texture2D> Texture(UINT bind) {
        D3D11_TEXTURE2D_DESC desc = {
            4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
        ComPtr<ID3D11Texture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
        return texture;
    }

    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> findings;
    };

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            context_->ClearState();
            test.run();
            EXPECT_EQ(runtime_.TakeFindings(), test.findings);
        }
    }

    CheckedRuntime runtime_;
    DynamicLib d3d11_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
};

constexpr char kPositionShader[] =
    "float4 main(float4 position : TEXCOORD0) : SV_Position { return position; }";
constexpr char kPairShader[] =
    "float4 main(float2 position : TEXCOORD0) : SV_Position { return float4(position, 0, 1); }";
constexpr char kNoInputShader[] = "float4 main() : SV_Position { return float4(0, 0, 0, 1); }";
constexpr char kPixelShader[] = "float4 main() : SV_Target { return float4(1, 1, 1, 1); }";

TEST_F(D3D11ChecksTest, DrawsNeedShadersAndAMatchingInputLayout) {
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
    ComPtr<ID3D11InputLayout> pair_layout = InputLayout(pair_code, DXGI_FORMAT_R32G32_FLOAT);
    ComPtr<ID3D11Texture2D> target = Texture(D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11RenderTargetView> view;
    ASSERT_EQ(device_->CreateRenderTargetView(target.Get(), nullptr, &view), S_OK);
    ID3D11RenderTargetView* views[] = {view.Get()};
    std::vector<Case> cases = {
        {"a vertex shader and its input layout",
         [&] {
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->IASetInputLayout(position_layout.Get());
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
             context_->VSSetShader(no_input.Get(), nullptr, 0);
             context_->PSSetShader(pixel.Get(), nullptr, 0);
             context_->OMSetRenderTargets(1, views, nullptr);
             context_->DrawInstanced(3, 1, 0, 0);
         },
         {}},
        {"render targets without a pixel shader",
         [&] {
             context_->VSSetShader(no_input.Get(), nullptr, 0);
             context_->OMSetRenderTargets(1, views, nullptr);
             context_->DrawInstanced(3, 1, 0, 0);
         },
         {"invalid draw: ID3D11DeviceContext::DrawInstanced: render targets are bound, but no "
          "pixel shader"}},
        {"inputs without an input layout",
         [&] {
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->Draw(3, 0);
         },
         {"invalid draw: ID3D11DeviceContext::Draw: the vertex shader reads inputs, but no input "
          "layout is bound"}},
        {"an input layout of another signature",
         [&] {
             context_->VSSetShader(position.Get(), nullptr, 0);
             context_->IASetInputLayout(pair_layout.Get());
             context_->DrawIndexed(3, 0, 0);
         },
         {"invalid draw: ID3D11DeviceContext::DrawIndexed: the input layout was made for a "
          "vertex shader whose inputs differ from the bound one's"}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, AResourceIsNotBoundForReadingAndWritingAtOnce) {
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
    ID3D11ShaderResourceView* no_views[] = {nullptr};
    ID3D11UnorderedAccessView* written_views[] = {written.Get()};
    std::vector<Case> cases = {
        {"another resource read while one is written",
         [&] {
             context_->OMSetRenderTargets(1, targets, nullptr);
             context_->PSSetShaderResources(0, 1, other_views);
         },
         {}},
        {"a resource read, unbound, then written",
         [&] {
             context_->PSSetShaderResources(0, 1, sampled_views);
             context_->PSSetShaderResources(0, 1, no_views);
             context_->OMSetRenderTargets(1, targets, nullptr);
         },
         {}},
        {"a resource read, then written",
         [&] {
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
             context_->CSSetUnorderedAccessViews(0, 1, written_views, nullptr);
             context_->VSSetShaderResources(1, 1, sampled_views);
         },
         {"invalid binding: ID3D11DeviceContext::VSSetShaderResources: the resource of slot 1 is "
          "bound for writing, so the runtime leaves it unbound"}},
        {"a compute read of a resource that a draw writes",
         [&] {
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
    std::vector<uint8_t> texels(4 * 4 * 4, 7);
    std::vector<Case> cases = {
        {"a box inside both textures",
         [&] {
             D3D11_BOX box = {0, 0, 0, 2, 2, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 2, 2, 0, source.Get(), 0, &box);
         },
         {}},
        {"a box that lands past the destination",
         [&] {
             D3D11_BOX box = {0, 0, 0, 2, 2, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 3, 0, 0, source.Get(), 0, &box);
         },
         {"invalid copy: out of bounds"}},
        {"a box past the source",
         [&] {
             D3D11_BOX box = {2, 0, 0, 5, 1, 1};
             context_->CopySubresourceRegion(destination.Get(), 0, 0, 0, 0, source.Get(), 0, &box);
         },
         {"invalid copy: out of bounds"}},
        {"an update inside the texture",
         [&] {
             D3D11_BOX box = {1, 1, 0, 4, 4, 1};
             context_->UpdateSubresource(destination.Get(), 0, &box, texels.data(), 16, 0);
         },
         {}},
        {"an update past the texture",
         [&] {
             D3D11_BOX box = {1, 1, 0, 5, 4, 1};
             context_->UpdateSubresource(destination.Get(), 0, &box, texels.data(), 16, 0);
         },
         {"invalid update: out of bounds"}},
    };
    RunCases(cases);
}

TEST_F(D3D11ChecksTest, FindingsReachTheInfoQueue) {
    ComPtr<ID3D11InfoQueue> info_queue;
    ASSERT_EQ(device_.As(&info_queue), S_OK);
    context_->Draw(3, 0);
    const std::string finding =
        "invalid draw: ID3D11DeviceContext::Draw: no vertex shader is bound";
    ASSERT_EQ(info_queue->GetNumStoredMessages(), 1u);
    SIZE_T length = 0;
    ASSERT_EQ(info_queue->GetMessage(0, nullptr, &length), S_OK);
    std::vector<uint8_t> storage(length);
    auto* message = reinterpret_cast<D3D11_MESSAGE*>(storage.data());
    ASSERT_EQ(info_queue->GetMessage(0, message, &length), S_OK);
    EXPECT_EQ(message->Severity, D3D11_MESSAGE_SEVERITY_ERROR);
    EXPECT_EQ(std::string(message->pDescription), finding);
    EXPECT_EQ(runtime_.TakeFindings(), std::vector<std::string>{finding});
}

}  // namespace
}  // namespace vorn::platform::d3d_standin
