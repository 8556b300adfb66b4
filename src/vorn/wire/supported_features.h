// The features whose names may cross the wire. Client and server apply the same rule.
#ifndef SRC_VORN_WIRE_SUPPORTED_FEATURES_H_
#define SRC_VORN_WIRE_SUPPORTED_FEATURES_H_

#include "webgpu/webgpu.h"

namespace vorn::wire {

// False for every feature the wire cannot carry, among them the shared-memory and shared-fence
// features, host-mapped pointers and implicit device synchronisation.
bool IsFeatureSupported(WGPUFeatureName feature);

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_SUPPORTED_FEATURES_H_
