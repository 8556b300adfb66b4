// A limit of the process's address space a little above what it has mapped, under which what
// allocates past the room left fails, as it would when memory runs out. Tests only, and not
// under the sanitizers, whose own mappings fail under the limit and end the process.

#ifndef SRC_KEST_UTILS_TEST_ADDRESS_SPACE_LIMIT_H_
#define SRC_KEST_UTILS_TEST_ADDRESS_SPACE_LIMIT_H_

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>

namespace kest::test {

/// The bytes of address space the process has mapped.
inline size_t MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

/// For its life, lets the process map `headroom` bytes more than it had mapped.
class AddressSpaceLimit {
  public:
    explicit AddressSpaceLimit(size_t headroom) {
        getrlimit(RLIMIT_AS, &before_);
        rlimit limit = before_;
        limit.rlim_cur = std::min<rlim_t>(MappedBytes() + headroom, before_.rlim_max);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

  private:
    rlimit before_;
};

}  // namespace kest::test

#endif  // SRC_KEST_UTILS_TEST_ADDRESS_SPACE_LIMIT_H_
