// GetInstanceFeatures: the free function that reports the instance features.

#ifndef SRC_VORN_NATIVE_FREE_FUNCTIONS_H_
#define SRC_VORN_NATIVE_FREE_FUNCTIONS_H_

#include "webgpu/webgpu.h"

namespace vorn::native {

// The instance features this implementation supports: timed waits on at most 64 futures.
// A features record with a chain is left untouched and answered with false, since no
// chained structure is known here; so is a null one.
bool GetInstanceFeatures(WGPUInstanceFeatures* features);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_FREE_FUNCTIONS_H_
