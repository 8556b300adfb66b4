// ir::NearLink: the table of the process for the targets of links that reach too far.

#include "kest/lang/core/ir/near_link.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "kest/utils/containers/hashmap.h"

namespace kest::core::ir::near_link_detail {

namespace {

struct FarTable {
    std::mutex lock;
    Hashmap<const void*, void*, 0> targets;
    /// The entries of `targets`, for AnyFar.
    std::atomic<size_t> count{0};
};

FarTable& Table() {
    // Never destroyed, so that links in objects destroyed at exit still find it.
    static FarTable* table = new FarTable;
    return *table;
}

}  // namespace

void PutFar(const void* link, void* target) {
    FarTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.targets.Replace(link, target);
    table.count.store(table.targets.Count(), std::memory_order_relaxed);
}

void* GetFar(const void* link) {
    FarTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    return table.targets.Get(link).value_or(nullptr);
}

void EraseFar(const void* link) {
    FarTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    table.targets.Remove(link);
    table.count.store(table.targets.Count(), std::memory_order_relaxed);
}

bool AnyFar() {
    return Table().count.load(std::memory_order_relaxed) != 0;
}

void EraseFarWithin(const void* object, size_t bytes) {
    FarTable& table = Table();
    const std::lock_guard<std::mutex> guard(table.lock);
    // Links lie on 4-byte boundaries.
    const uintptr_t start = reinterpret_cast<uintptr_t>(object);
    for (uintptr_t at = (start + 3) & ~uintptr_t{3}; at + 4 <= start + bytes; at += 4) {
        table.targets.Remove(reinterpret_cast<const void*>(at));
    }
    table.count.store(table.targets.Count(), std::memory_order_relaxed);
}

}  // namespace kest::core::ir::near_link_detail
