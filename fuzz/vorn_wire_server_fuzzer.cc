// Fuzzes the wire server's command handling: the input is a stream of client commands, handled
// by a server over a stand-in implementation that checks every call the server makes and counts
// every object it hands out, so that a call with a null, unknown or released object, a read
// through a wrong decoded pointer and an object the server forgets to release all show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vorn/wire/checking_implementation.h"
#include "vorn/wire/wire_server.h"

namespace {

// Keeps the last replies only: what the server sends is not under test here.
class DiscardingSerializer final : public vorn::wire::CommandSerializer {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vorn::wire::testing::CheckingImplementation;
    using vorn::wire::testing::FakeKind;
    CheckingImplementation implementation;
    DiscardingSerializer replies;
    vorn::wire::WireServerDescriptor descriptor;
    descriptor.procs = &implementation.GetProcs();
    descriptor.serializer = &replies;
    // Commands that announce more are refused before anything is taken for them.
    descriptor.maxCommandSize = 1 << 24;
    {
        vorn::wire::WireServer server(&descriptor);
        server.InjectInstance(CheckingImplementation::Make<WGPUInstance>(FakeKind::Instance), 1, 0);
        server.InjectDevice(CheckingImplementation::Make<WGPUDevice>(FakeKind::Device), 1, 0);
        server.HandleCommands(reinterpret_cast<const char*>(data), size);
    }
    if (vorn::wire::testing::LiveFakeObjectCount() != 2) {
        vorn::wire::testing::FailCheck("the server did not release every object it obtained");
    }
    return 0;
}
