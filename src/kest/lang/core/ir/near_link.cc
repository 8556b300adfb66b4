// ir::NearLink: the table of the process for the targets of links that reach too far.

#include "kest/lang/core/ir/near_link.h"

#include <mutex>

#include "kest/utils/containers/hashmap.h"

namespace kest::core::ir::near_link_detail {

namespace {

struct FarTable {
    std::mutex lock;
    Hashmap<const void*, void*, 0> targets;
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
}

}  // namespace kest::core::ir::near_link_detail
