// Fuzzes the wire server over the real implementation on the null backend: the input is a stream
// of client commands, and every command the server decodes reaches the implementation's own
// validation, so an argument the implementation cannot take crashes here.
#include <cstddef>
#include <cstdint>

#include "vorn/native/vorn_native.h"
#include "vorn/wire/null_backend_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One instance for the whole run: each input gets a device and a server of its own.
    static vorn::wire::testing::NullBackendServer* server =
        new vorn::wire::testing::NullBackendServer(vorn::native::GetNativeProcTable());
    server->Replay(reinterpret_cast<const char*>(data), size);
    return 0;
}
