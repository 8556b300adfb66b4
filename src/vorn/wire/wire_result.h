// The result of every step that writes, reads or resolves wire records.
#ifndef SRC_VORN_WIRE_WIRE_RESULT_H_
#define SRC_VORN_WIRE_WIRE_RESULT_H_

#include <cstdint>

namespace vorn::wire {

// There is no recoverable error on the wire: the first failure ends the operation.
enum class [[nodiscard]] WireResult : uint32_t{
    Success = 0,
    FatalError = 1,
};

}  // namespace vorn::wire

// Returns FatalError from the enclosing function when the step fails.
#define WIRE_TRY(expression)                                                  \
    do {                                                                      \
        if ((expression) != ::vorn::wire::WireResult::Success) [[unlikely]] { \
            return ::vorn::wire::WireResult::FatalError;                      \
        }                                                                     \
    } while (false)

#endif  // SRC_VORN_WIRE_WIRE_RESULT_H_
