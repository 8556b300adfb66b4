// Benchmarks of the WebGPU implementation's common runtime, each against a baseline doing the same
// work in the same run. Sections:
//   1. Reference counting: copying and releasing a vorn::Ref against a raw pointer and a
//      std::shared_ptr.
//   2. The C entry path: a C function jumping through the process-wide procedure table to a
//      method, against calling the method directly.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "vorn/common/ref_counted.h"
#include "webgpu/vorn_proc_table.h"
#include "webgpu/webgpu.h"

namespace {

////////////////////////////////////////////////////////////////////////////////////////////////////
// 1. Reference counting
////////////////////////////////////////////////////////////////////////////////////////////////////

class Counted : public vorn::RefCounted {
  public:
    int payload = 1;
};

struct Plain {
    int payload = 1;
};

// One copy and one release per iteration. The pointer is shared with all threads, so that the
// threaded runs measure a contended count, as on an object that several threads use at once.
vorn::Ref<Counted>& SharedRef() {
    static vorn::Ref<Counted> ref = vorn::AcquireRef(new Counted());
    return ref;
}

std::shared_ptr<Plain>& SharedPtr() {
    static std::shared_ptr<Plain> ptr = std::make_shared<Plain>();
    return ptr;
}

void BM_RawPointerCopy(benchmark::State& state) {
    static Plain object;
    Plain* source = &object;
    for (auto _ : state) {
        Plain* copy = source;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RawPointerCopy)->ThreadRange(1, 4);

void BM_RefCopyRelease(benchmark::State& state) {
    const vorn::Ref<Counted>& source = SharedRef();
    for (auto _ : state) {
        vorn::Ref<Counted> copy = source;
        benchmark::DoNotOptimize(copy.Get());
    }
}
BENCHMARK(BM_RefCopyRelease)->ThreadRange(1, 4);

void BM_SharedPtrCopyRelease(benchmark::State& state) {
    const std::shared_ptr<Plain>& source = SharedPtr();
    for (auto _ : state) {
        std::shared_ptr<Plain> copy = source;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopyRelease)->ThreadRange(1, 4);

// Moving hands the reference over without touching the count: the cost should be that of the
// raw pointer copy.
void BM_RefMove(benchmark::State& state) {
    vorn::Ref<Counted> a = SharedRef();
    vorn::Ref<Counted> b;
    for (auto _ : state) {
        b = std::move(a);
        a = std::move(b);
        benchmark::DoNotOptimize(a.Get());
    }
}
BENCHMARK(BM_RefMove);

void BM_SharedPtrMove(benchmark::State& state) {
    std::shared_ptr<Plain> a = SharedPtr();
    std::shared_ptr<Plain> b;
    for (auto _ : state) {
        b = std::move(a);
        a = std::move(b);
        benchmark::DoNotOptimize(a.get());
    }
}
BENCHMARK(BM_SharedPtrMove);

////////////////////////////////////////////////////////////////////////////////////////////////////
// 2. The C entry path
////////////////////////////////////////////////////////////////////////////////////////////////////

// Stands in for a frontend object: C handles are the objects themselves, and the native procedure
// casts the handle back and calls the method. The method is kept out of line so that both paths
// pay for one real call to it.
class Buffer {
  public:
    __attribute__((noinline)) uint64_t APIGetSize() const { return size_; }

  private:
    uint64_t size_ = 256;
};

uint64_t NativeBufferGetSize(WGPUBuffer buffer) {
    return reinterpret_cast<const Buffer*>(buffer)->APIGetSize();
}

void BM_DirectMethodCall(benchmark::State& state) {
    Buffer buffer;
    const Buffer* object = &buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object);
        benchmark::DoNotOptimize(object->APIGetSize());
    }
}
BENCHMARK(BM_DirectMethodCall);

void BM_CFunctionThroughTable(benchmark::State& state) {
    CProcedureTable table = {};
    table.bufferGetSize = NativeBufferGetSize;
    SetCProcedureTable(&table);

    Buffer buffer;
    WGPUBuffer handle = reinterpret_cast<WGPUBuffer>(&buffer);
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle);
        benchmark::DoNotOptimize(wgpuBufferGetSize(handle));
    }
    SetCProcedureTable(nullptr);
}
BENCHMARK(BM_CFunctionThroughTable);

}  // namespace

BENCHMARK_MAIN();
