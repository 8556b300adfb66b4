// Raising and passing on errors: the result types, the helper macros and the API's error types.

#include "vorn/native/error.h"

namespace vorn::native {

// Translates error kinds between the internal bit values and the API's enumeration. The four
// single kinds survive a round trip, but a mask such as Validation|Internal (5) becomes Unknown,
// which comes back as Internal.
WGPUErrorType ToWGPUErrorType(InternalErrorType type) {
    switch (type) {
        case InternalErrorType::Validation:
            return WGPUErrorType_Validation;
        case InternalErrorType::DeviceLost:
            return WGPUErrorType_DeviceLost;
        case InternalErrorType::Internal:
            return WGPUErrorType_Internal;
        case InternalErrorType::OutOfMemory:
            return WGPUErrorType_OutOfMemory;
        default:
            return WGPUErrorType_Unknown;
    }
}

InternalErrorType FromWGPUErrorType(WGPUErrorType type) {
    switch (type) {
        case WGPUErrorType_Validation:
            return InternalErrorType::Validation;
        case WGPUErrorType_OutOfMemory:
            return InternalErrorType::OutOfMemory;
        case WGPUErrorType_DeviceLost:
            return InternalErrorType::DeviceLost;
        // WGPUErrorType_Internal has no case of its own and is handled here, together with
        // WGPUErrorType_NoError.
        default:
            return InternalErrorType::Internal;
    }
}

}  // namespace vorn::native
