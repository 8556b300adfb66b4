// A wire server over the real implementation on the null backend, fed streams of client commands
// that may be anything: every command reaches the implementation's own validation, so a call that
// the implementation cannot take (a null object where one is optional, say) shows as a crash.
// Used by the server's fuzzer over the null backend and by the replay of its corpus; tests only.
#ifndef SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_
#define SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "vorn/native/vorn_native.h"
#include "vorn/wire/wire_server.h"

namespace vorn::wire::testing {

class NullBackendServer {
  public:
    NullBackendServer() {
        const CProcedureTable& procs = native::GetNativeProcTable();
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Null;
        procs.instanceRequestAdapter(
            instance_.GetHandle(), &options,
            [](WGPURequestAdapterStatus status, WGPUAdapter adapter, const char*, void* userdata) {
                *static_cast<WGPUAdapter*>(userdata) =
                    status == WGPURequestAdapterStatus_Success ? adapter : nullptr;
            },
            &adapter_);
    }
    ~NullBackendServer() {
        if (adapter_ != nullptr) {
            native::GetNativeProcTable().adapterRelease(adapter_);
        }
    }
    NullBackendServer(const NullBackendServer&) = delete;
    NullBackendServer& operator=(const NullBackendServer&) = delete;

    bool HasAdapter() const { return adapter_ != nullptr; }

    // Hands the stream to a new server that knows the instance as instance 1 and a new device of
    // the null adapter as device 1, as a client that reserved them first would. Returns whether
    // the server handled every command; the device is released with the server.
    bool Replay(const char* data, size_t size) {
        if (adapter_ == nullptr) {
            return false;
        }
        const CProcedureTable& procs = native::GetNativeProcTable();
        WGPUDevice device = procs.adapterCreateDevice(adapter_, nullptr);
        if (device == nullptr) {
            return false;
        }
        DiscardingSerializer replies;
        WireServerDescriptor descriptor;
        descriptor.procs = &procs;
        descriptor.serializer = &replies;
        // Commands that announce more are refused before anything is taken for them.
        descriptor.maxCommandSize = 1 << 24;
        bool handled = false;
        {
            WireServer server(&descriptor);
            if (server.InjectInstance(instance_.GetHandle(), 1, 0) &&
                server.InjectDevice(device, 1, 0)) {
                handled = server.HandleCommands(data, size) != nullptr;
            }
            // Callbacks the commands asked for run before the server goes away.
            procs.instanceProcessEvents(instance_.GetHandle());
        }
        procs.deviceRelease(device);
        return handled;
    }

  private:
    // What the server answers is not under test here.
    class DiscardingSerializer final : public CommandSerializer {
      public:
        void* GetCmdSpace(size_t size) override {
            buffer_.resize(size);
            return buffer_.data();
        }
        bool Flush() override { return true; }
        size_t GetMaximumAllocationSize() const override { return 1 << 20; }

      private:
        std::vector<char> buffer_;
    };

    native::Instance instance_;
    WGPUAdapter adapter_ = nullptr;
};

}  // namespace vorn::wire::testing

#endif  // SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_
