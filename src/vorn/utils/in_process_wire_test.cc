// Tests of the flush of an in-process wire over the null backend.
#include "vorn/utils/in_process_wire.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "vorn/native/vorn_native.h"
#include "vorn/utils/terrible_command_buffer.h"

namespace vorn::utils {
namespace {

// The server's serializer: hands its grants on to the server-to-client buffer until it is told
// to refuse them all.
class ServerTransport final : public wire::CommandSerializer {
  public:
    explicit ServerTransport(TerribleCommandBuffer* inner) : inner_(inner) {}

    void* GetCmdSpace(size_t size) override {
        return refusing ? nullptr : inner_->GetCmdSpace(size);
    }
    bool Flush() override { return inner_->Flush(); }
    size_t GetMaximumAllocationSize() const override { return inner_->GetMaximumAllocationSize(); }
    bool FlushFailed() const override { return inner_->FlushFailed(); }

    bool refusing = false;

  private:
    TerribleCommandBuffer* inner_;
};

struct AdapterAnswer {
    int calls = 0;
    WGPURequestAdapterStatus status = WGPURequestAdapterStatus_Force32;
    std::string message;
    WGPUAdapter adapter = nullptr;
};

// A client and a server joined in the process, the client's instance filed on the server.
class InProcessWireTest : public ::testing::Test {
  protected:
    InProcessWireTest() {
        wire::WireServerDescriptor serverDescriptor;
        serverDescriptor.procs = &native::GetNativeProcTable();
        serverDescriptor.serializer = &serverTransport_;
        server_ = std::make_unique<wire::WireServer>(&serverDescriptor);
        clientToServer_.AttachHandler(server_.get());
        client_ = std::make_unique<wire::WireClient>(wire::WireClientDescriptor{&clientToServer_});
        serverToClient_.AttachHandler(client_.get());
        wire::ReservedInstance reserved = client_->ReserveInstance();
        instance_ = reserved.instance;
        EXPECT_TRUE(
            server_->InjectInstance(nativeInstance_.GetHandle(), reserved.id, reserved.generation));
    }

    ~InProcessWireTest() override {
        client_.reset();
        serverToClient_.AttachHandler(nullptr);
        clientToServer_.Flush();
        server_.reset();
    }

    bool Flush() {
        return FlushInProcessWire(&clientToServer_, &serverToClient_, server_.get(), client_.get());
    }

    void RequestAdapter(AdapterAnswer* answer) {
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Null;
        wire_.instanceRequestAdapter(
            instance_, &options,
            [](WGPURequestAdapterStatus status, WGPUAdapter adapter, const char* message,
               void* userdata) {
                auto* into = static_cast<AdapterAnswer*>(userdata);
                ++into->calls;
                into->status = status;
                into->message = message != nullptr ? message : "";
                into->adapter = adapter;
            },
            answer);
    }

    native::Instance nativeInstance_;
    const CProcedureTable& wire_ = wire::client::GetClientProcTable();
    TerribleCommandBuffer clientToServer_;
    TerribleCommandBuffer serverToClient_;
    ServerTransport serverTransport_{&serverToClient_};
    std::unique_ptr<wire::WireServer> server_;
    std::unique_ptr<wire::WireClient> client_;
    WGPUInstance instance_ = nullptr;
};

TEST_F(InProcessWireTest, TheAnswerComesBackInTheSameFlush) {
    AdapterAnswer answer;
    RequestAdapter(&answer);
    EXPECT_TRUE(Flush());
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.status, WGPURequestAdapterStatus_Success);
    ASSERT_NE(answer.adapter, nullptr);
    wire_.adapterRelease(answer.adapter);
    EXPECT_TRUE(Flush());
    EXPECT_FALSE(server_->IsConnectionLost());
}

// The reply that finds no room loses the connection: the client is disconnected in the same
// flush, which answers the request as a lost connection does, once; later requests are answered
// at once, and every later flush fails.
TEST_F(InProcessWireTest, AServerThatGaveTheConnectionUpHasItsClientDisconnected) {
    AdapterAnswer first;
    AdapterAnswer second;
    serverTransport_.refusing = true;
    RequestAdapter(&first);
    EXPECT_FALSE(Flush());
    EXPECT_TRUE(server_->IsConnectionLost());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.status, WGPURequestAdapterStatus_Unknown);
    EXPECT_EQ(first.message, "GPU connection lost");
    EXPECT_EQ(first.adapter, nullptr);

    serverTransport_.refusing = false;
    RequestAdapter(&second);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.status, WGPURequestAdapterStatus_Error);
    EXPECT_FALSE(Flush());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

}  // namespace
}  // namespace vorn::utils
