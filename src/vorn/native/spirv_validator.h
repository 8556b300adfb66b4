// ValidateSpirv: the SPIRV-Tools verdict on SPIR-V words, with its messages in the device's log.

#ifndef SRC_VORN_NATIVE_SPIRV_VALIDATOR_H_
#define SRC_VORN_NATIVE_SPIRV_VALIDATOR_H_

#include <cstddef>
#include <cstdint>

#include "vorn/native/error.h"

namespace vorn::native {

class DeviceBase;

/// Validates the words for SPIR-V 1.3 under Vulkan 1.1. Every validator message goes to the
/// device's log; an invalid module, or `dump`, also logs the disassembly. Ids are named after
/// their types in both, unless naming them would take more than a budget proportional to the
/// words: then they are shown by number, and a log line says so.
MaybeError ValidateSpirv(DeviceBase* device, const uint32_t* words, size_t word_count, bool dump);

/// ValidateSpirv with the naming budget given, in characters (see
/// kest::spirv::reader::FriendlyNames).
MaybeError ValidateSpirvWithNameBudget(DeviceBase* device,
                                       const uint32_t* words,
                                       size_t word_count,
                                       bool dump,
                                       uint64_t name_budget);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SPIRV_VALIDATOR_H_
