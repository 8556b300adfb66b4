// A wire server over the real implementation on the null backend, fed streams of client commands
// that may be anything: every command reaches the implementation's own validation, so a call that
// the implementation cannot take (a null object where one is optional, say) shows as a crash.
// Used by the server's fuzzer over the null backend and by the replay of its corpus; tests only.
// Like the rest of the wire it speaks only the C API: the caller hands it the implementation's
// procedure table.
#ifndef SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_
#define SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "vorn/wire/wire_server.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace vorn::wire::testing {

class NullBackendServer {
  public:
    /// `procs` is the implementation's own table (not the wire client's), kept for the server's
    /// life.
    explicit NullBackendServer(const CProcedureTable& procs) : procs_(procs) {
        instance_ = procs_.createInstance(nullptr);
        if (instance_ == nullptr) {
            return;
        }
        WGPURequestAdapterOptions options = {};
        options.backendType = WGPUBackendType_Null;
        procs_.instanceRequestAdapter(
            instance_, &options,
            [](WGPURequestAdapterStatus status, WGPUAdapter adapter, const char*, void* userdata) {
                *static_cast<WGPUAdapter*>(userdata) =
                    status == WGPURequestAdapterStatus_Success ? adapter : nullptr;
            },
            &adapter_);
    }
    ~NullBackendServer() {
        if (adapter_ != nullptr) {
            procs_.adapterRelease(adapter_);
        }
        if (instance_ != nullptr) {
            procs_.instanceRelease(instance_);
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
        WGPUDevice device = procs_.adapterCreateDevice(adapter_, nullptr);
        if (device == nullptr) {
            return false;
        }
        DiscardingSerializer replies;
        WireServerDescriptor descriptor;
        descriptor.procs = &procs_;
        descriptor.serializer = &replies;
        // Commands that announce more are refused before anything is taken for them.
        descriptor.maxCommandSize = 1 << 24;
        bool handled = false;
        {
            WireServer server(&descriptor);
            if (server.InjectInstance(instance_, 1, 0) && server.InjectDevice(device, 1, 0)) {
                handled = server.HandleCommands(data, size) != nullptr;
            }
            // Callbacks the commands asked for run before the server goes away.
            procs_.instanceProcessEvents(instance_);
        }
        procs_.deviceRelease(device);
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

    const CProcedureTable& procs_;
    WGPUInstance instance_ = nullptr;
    WGPUAdapter adapter_ = nullptr;
};

}  // namespace vorn::wire::testing

#endif  // SRC_VORN_WIRE_NULL_BACKEND_SERVER_H_
