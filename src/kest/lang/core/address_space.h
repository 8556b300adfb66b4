// AddressSpace, the address space of variables and pointers, from the generated enumerations.

#ifndef SRC_KEST_LANG_CORE_ADDRESS_SPACE_H_
#define SRC_KEST_LANG_CORE_ADDRESS_SPACE_H_

// kest::core::AddressSpace: the address space of a variable or a pointer.
// The names and numbering are data: see src/kest/lang/core/enums.def.
#include "kest/lang/core/address_space_autogen.h"  // IWYU pragma: export

#endif  // SRC_KEST_LANG_CORE_ADDRESS_SPACE_H_
