// ir::SpillPool: the small heap blocks that use lists, operand lists and result lists spill to.

#ifndef SRC_KEST_LANG_CORE_IR_SPILL_POOL_H_
#define SRC_KEST_LANG_CORE_IR_SPILL_POOL_H_

#include <cstddef>

namespace kest::core::ir {

/// The heap blocks that IR objects move their lists to once they outgrow the room in place: a
/// value's uses from its fourth on, an instruction's operands past its inline slots. A lowering
/// makes thousands of them, nearly all of 32 to 256 bytes and the rest (the uses of the values
/// used most) up to a few KiB, and the module's teardown frees them all at once, which the
/// general-purpose allocator answers slowly (the frees overflow its per-thread caches, and the
/// next large request consolidates them). Blocks of up to 4 KiB are kept instead on lists of the
/// thread that frees them, one list per size, and handed out again from there; the lists of a
/// thread keep a few MiB at most, and larger blocks go to the general-purpose allocator.
///
/// In builds with the address sanitizer nothing is kept, so that a use of a freed list is still
/// caught.
class SpillPool {
  public:
    /// A block of `bytes` bytes, aligned as operator new aligns.
    static void* Allocate(size_t bytes);
    /// Gives back a block that Allocate(`bytes`) gave.
    static void Free(void* block, size_t bytes);
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_SPILL_POOL_H_
