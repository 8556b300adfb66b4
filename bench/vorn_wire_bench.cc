// Benchmarks of the wire: 10,000 draws sent by the client and handled by the server, beside a
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "vorn/wire/command_serializer.h"
#include "vorn/wire/wire_client.h"
#include "vorn/wire/wire_cmd_autogen.h"
#include "vorn/wire/wire_deserialize_allocator.h"
#include "vorn/wire/wire_server.h"

namespace {

// Both constants fix the work of one pass at 10,000 × 32 = 320,000 bytes. The benchmarks report
// that same amount per pass, so their bytes per second can be compared directly.
constexpr uint32_t kDrawCount = 10000;
constexpr size_t kDrawSize = 32;

// Grants from one buffer that the benchmark empties before each pass.
class LinearSerializer final : public vorn::wire::CommandSerializer {
  public:
    explicit LinearSerializer(size_t capacity) : bytes_(capacity) {}
    // Grants are laid end to end with no padding, so the bytes from data() up to size() are
    // exactly the commands in the order they were asked for.
    void* GetCmdSpace(size_t size) override {
        // Comparing with the space left, not adding size to used_, keeps a huge size from wrapping
        // round; used_ never exceeds the capacity, so the subtraction can't either. With 4096
        // bytes and 4064 used, a request for 32 fits and one for 33 gets nullptr, leaving used_ as
        // it was.
        if (size > bytes_.size() - used_) {
            return nullptr;
        }
        char* space = bytes_.data() + used_;
        used_ += size;
        return space;
    }
    bool Flush() override { return true; }
    // This is the whole capacity, not what is left, so a request within it can still be refused
    // until Reset is called.
    size_t GetMaximumAllocationSize() const override { return bytes_.size(); }

    // Only the offset goes back. The old bytes stay in place until later grants overwrite them, so
    // they must be read or copied before the next commands are written.
    void Reset() { used_ = 0; }
    const char* data() const { return bytes_.data(); }
    size_t size() const { return used_; }

  private:
    std::vector<char> bytes_;
    size_t used_ = 0;
};

// A client with a render pass encoder, whose commands land in `serializer`.
struct ClientWithPass {
    // Construction already writes commands into the serializer, and a server has to handle these
    // before any draw, because the draws refer to the pass they create. The serializer is borrowed
    // and must outlive this object.
    explicit ClientWithPass(LinearSerializer* serializer)
        : client(vorn::wire::WireClientDescriptor{serializer}) {
        WGPUDevice device = client.ReserveDevice().device;
        WGPUCommandEncoder encoder = procs.deviceCreateCommandEncoder(device, nullptr);
        WGPURenderPassDescriptor descriptor = {};
        pass = procs.commandEncoderBeginRenderPass(encoder, &descriptor);
    }

    void Draws() {
        for (uint32_t i = 0; i < kDrawCount; ++i) {
            // The loop index goes in as the first vertex, so no two records of a pass are
            // identical.
            procs.renderPassEncoderDraw(pass, 3, 1, i, 0);
        }
    }

    vorn::wire::WireClient client;
    const CProcedureTable& procs = vorn::wire::client::GetClientProcTable();
    WGPURenderPassEncoder pass = nullptr;
};

// The few procedures the server calls here, over handles that are never dereferenced.
CProcedureTable DrawProcs() {
    // Entries not set below stay null, so a command added to ClientWithPass needs its procedure
    // here too, or the server would call through a null pointer.
    CProcedureTable procs = {};
    procs.deviceReference = [](WGPUDevice) {};
    procs.deviceRelease = [](WGPUDevice) {};
    procs.deviceSetUncapturedErrorCallback = [](WGPUDevice, WGPUErrorCallback, void*) {};
    procs.deviceSetLoggingCallback = [](WGPUDevice, WGPULoggingCallback, void*) {};
    procs.deviceSetDeviceLostCallback = [](WGPUDevice, WGPUDeviceLostCallback, void*) {};
    procs.deviceCreateCommandEncoder = [](WGPUDevice, const WGPUCommandEncoderDescriptor*) {
        return reinterpret_cast<WGPUCommandEncoder>(0x200);
    };
    procs.commandEncoderRelease = [](WGPUCommandEncoder) {};
    procs.commandEncoderBeginRenderPass = [](WGPUCommandEncoder, const WGPURenderPassDescriptor*) {
        return reinterpret_cast<WGPURenderPassEncoder>(0x300);
    };
    procs.renderPassEncoderRelease = [](WGPURenderPassEncoder) {};
    // The barrier makes the compiler assume that memory is read and written here, so the otherwise
    // empty call still counts as having an effect.
    procs.renderPassEncoderDraw = [](WGPURenderPassEncoder, uint32_t, uint32_t, uint32_t,
                                     uint32_t) { benchmark::ClobberMemory(); };
    return procs;
}

// A server that knows the client's device, encoder and pass, and the bytes of the draws.
struct ServerWithPass {
    ServerWithPass() : server(&descriptor) {
        LinearSerializer sent(kDrawCount * kDrawSize + (1 << 12));
        ClientWithPass client(&sent);
        // The device must be known before the setup commands are handled, since the first of them
        // creates an encoder from it. The numbers have to match the reservation that
        // ClientWithPass made.
        server.InjectDevice(reinterpret_cast<WGPUDevice>(0x100), 1, 0);
        server.HandleCommands(sent.data(), sent.size());
        // Dropping the setup commands leaves only draws in the buffer. Draws create and destroy
        // nothing, so a benchmark can hand the same bytes to the server again and again.
        sent.Reset();
        client.Draws();
        // The copy is needed because the local serializer ends with this constructor, and it is
        // taken before the local client is destroyed.
        bytes.assign(sent.data(), sent.data() + sent.size());
    }

    // The order of these members matters: the descriptor points to the table and the reply buffer,
    // and the server is built from the descriptor, so each must be constructed before the next and
    // outlive it.
    CProcedureTable procs = DrawProcs();
    LinearSerializer replies{1 << 12};
    vorn::wire::WireServerDescriptor descriptor{&procs, &replies};
    vorn::wire::WireServer server;
    std::vector<char> bytes;
};

void BM_MemcpyOfTheDrawBytes(benchmark::State& state) {
    // Filling both vectors writes to their memory before timing starts, so the first copy doesn't
    // pay for touching fresh pages.
    std::vector<char> source(kDrawCount * kDrawSize, 1);
    std::vector<char> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_MemcpyOfTheDrawBytes);

// The id maps of the record benchmarks: one pass encoder, id 1.
class PassIds final : public vorn::wire::ObjectIdProvider, public vorn::wire::ObjectIdResolver {
  public:
// Ids and handles convert by a shift: id 1 becomes handle 16, and any handle that isn't null
// becomes id 1. The plain forms fail on a null handle or an id other than 1, while the optional
// forms pair null with id 0 and always succeed.
#define VORN_BENCH_KIND(Kind)                                                                     \
    vorn::wire::WireResult GetId(Kind object, vorn::wire::ObjectId* out) const override {         \
        *out = 1;                                                                                 \
        return object != nullptr ? vorn::wire::WireResult::Success                                \
                                 : vorn::wire::WireResult::FatalError;                            \
    }                                                                                             \
    vorn::wire::WireResult GetOptionalId(Kind object, vorn::wire::ObjectId* out) const override { \
        *out = object != nullptr;                                                                 \
        return vorn::wire::WireResult::Success;                                                   \
    }                                                                                             \
    vorn::wire::WireResult GetFromId(vorn::wire::ObjectId id, Kind* out) const override {         \
        *out = reinterpret_cast<Kind>(uintptr_t{id} << 4);                                        \
        return id == 1 ? vorn::wire::WireResult::Success : vorn::wire::WireResult::FatalError;    \
    }                                                                                             \
    vorn::wire::WireResult GetOptionalFromId(vorn::wire::ObjectId id, Kind* out) const override { \
        *out = reinterpret_cast<Kind>(uintptr_t{id} << 4);                                        \
        return vorn::wire::WireResult::Success;                                                   \
    }
    // Each line adds four overloads, picked by the handle type. Because they are marked override,
    // a kind that the two interfaces don't declare fails to compile.
    VORN_BENCH_KIND(WGPUAdapter)
    VORN_BENCH_KIND(WGPUBindGroup)
    VORN_BENCH_KIND(WGPUBindGroupLayout)
    VORN_BENCH_KIND(WGPUBuffer)
    VORN_BENCH_KIND(WGPUCommandBuffer)
    VORN_BENCH_KIND(WGPUCommandEncoder)
    VORN_BENCH_KIND(WGPUComputePassEncoder)
    VORN_BENCH_KIND(WGPUComputePipeline)
    VORN_BENCH_KIND(WGPUDevice)
    VORN_BENCH_KIND(WGPUExternalTexture)
    VORN_BENCH_KIND(WGPUInstance)
    VORN_BENCH_KIND(WGPUPipelineLayout)
    VORN_BENCH_KIND(WGPUQuerySet)
    VORN_BENCH_KIND(WGPUQueue)
    VORN_BENCH_KIND(WGPURenderBundle)
    VORN_BENCH_KIND(WGPURenderBundleEncoder)
    VORN_BENCH_KIND(WGPURenderPassEncoder)
    VORN_BENCH_KIND(WGPURenderPipeline)
    VORN_BENCH_KIND(WGPUSampler)
    VORN_BENCH_KIND(WGPUShaderModule)
    VORN_BENCH_KIND(WGPUSurface)
    VORN_BENCH_KIND(WGPUSwapChain)
    VORN_BENCH_KIND(WGPUTexture)
    VORN_BENCH_KIND(WGPUTextureView)
#undef VORN_BENCH_KIND
};

// The records alone: the generated Serialize of 10,000 draws into one buffer, then their
// Deserialize. As in the server, a draw takes no scratch memory and leaves the allocator as
// it was, so nothing resets it.
void BM_SerializeAndDeserializeDrawRecords(benchmark::State& state) {
    using vorn::wire::RenderPassEncoderDrawCmd;
    std::vector<char> bytes(kDrawCount * kDrawSize);
    PassIds ids;
    vorn::wire::WireDeserializeAllocator allocator;
    RenderPassEncoderDrawCmd draw;
    // Handle 16 is what id 1 decodes to in PassIds, so the pass survives the round trip unchanged.
    draw.self = reinterpret_cast<WGPURenderPassEncoder>(16);
    draw.vertexCount = 3;
    draw.instanceCount = 1;
    for (auto _ : state) {
        // A new SerializeBuffer each pass starts again at the front of the same storage, which has
        // room for exactly 10,000 records.
        vorn::wire::SerializeBuffer out(bytes.data(), bytes.size());
        for (uint32_t i = 0; i < kDrawCount; ++i) {
            draw.firstVertex = i;
            if (draw.Serialize(kDrawSize, &out, ids) != vorn::wire::WireResult::Success) {
                // SkipWithError only marks the run as failed; the return is what leaves the loop.
                state.SkipWithError("a draw was not written");
                return;
            }
        }
        // Every decoded field is used, as the call the server makes with them would.
        uint64_t checksum = 0;
        vorn::wire::DeserializeBuffer in(bytes.data(), bytes.size());
        for (uint32_t i = 0; i < kDrawCount; ++i) {
            RenderPassEncoderDrawCmd decoded;
            if (decoded.Deserialize(&in, &allocator, ids) != vorn::wire::WireResult::Success) {
                state.SkipWithError("a draw was not read");
                return;
            }
            checksum += reinterpret_cast<uintptr_t>(decoded.self) + decoded.vertexCount +
                        decoded.instanceCount + decoded.firstVertex + decoded.firstInstance;
        }
        // Without this the checksum would be unused and the compiler could drop the decoding that
        // feeds it.
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SerializeAndDeserializeDrawRecords);

// The client's entry point, its command record and its serialisation into the transport.
void BM_SerializeDraws(benchmark::State& state) {
    LinearSerializer serializer(kDrawCount * kDrawSize + (1 << 12));
    ClientWithPass client(&serializer);
    for (auto _ : state) {
        // Needed on every pass: the buffer holds 324,096 bytes, so a second 320,000 on top of the
        // first would run out and GetCmdSpace would return nullptr. The first call also discards
        // the setup commands.
        serializer.Reset();
        client.Draws();
        benchmark::DoNotOptimize(serializer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDrawCount * kDrawSize));
}
BENCHMARK(BM_SerializeDraws);

// The server's receiving loop: decoding, id resolution, dispatch and the procedure call.
void BM_DeserializeDraws(benchmark::State& state) {
    ServerWithPass server;
    // This ties kDrawSize to what the client really writes. If a draw took 24 bytes, the size
    // would be 240,000 and the run would stop here instead of reporting a wrong rate.
    if (server.bytes.size() != kDrawCount * kDrawSize) {
        state.SkipWithError("the draws did not take 32 bytes each");
        return;
    }
    for (auto _ : state) {
        if (server.server.HandleCommands(server.bytes.data(), server.bytes.size()) == nullptr) {
            state.SkipWithError("the server refused the draws");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * server.bytes.size()));
}
BENCHMARK(BM_DeserializeDraws);

// Both halves, as one frame of draws crosses the wire.
void BM_SerializeAndDeserializeDraws(benchmark::State& state) {
    ServerWithPass server;
    LinearSerializer serializer(kDrawCount * kDrawSize + (1 << 12));
    // This is a different client from the one whose setup the server handled. It works because
    // both make the same calls in the same order on a fresh client, so the pass gets the same id
    // on each. Its own setup commands are never sent, as the first Reset drops them.
    ClientWithPass client(&serializer);
    size_t setup = serializer.size();
    for (auto _ : state) {
        serializer.Reset();
        client.Draws();
        // The size is tested first, so a pass that came out short or long never reaches the
        // server.
        if (serializer.size() != kDrawCount * kDrawSize ||
            server.server.HandleCommands(serializer.data(), serializer.size()) == nullptr) {
            state.SkipWithError("the server refused the draws");
            return;
        }
    }
    benchmark::DoNotOptimize(setup);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDrawCount * kDrawSize));
}
BENCHMARK(BM_SerializeAndDeserializeDraws);

}  // namespace

// This defines main, so it has to stand outside the unnamed namespace; it runs the benchmarks
// registered above.
BENCHMARK_MAIN();
