// Result, the value or the failure of a fallible compiler operation, with Success and Failure.

#ifndef SRC_KEST_UTILS_RESULT_RESULT_H_
#define SRC_KEST_UTILS_RESULT_RESULT_H_

#include <string_view>
#include <utility>
#include <variant>

#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest {

/// The success value of operations that have no value to return.
struct SuccessType {};

/// The one value of SuccessType. Results compare with it to tell success from failure.
static constexpr const SuccessType Success;

/// The default failure of a Result: the diagnostics that explain why the operation failed.
struct Failure {
    /// A failure with no diagnostics.
    Failure();

    /// A failure holding one error with the message, no source and the system
    /// diag::System::Unknown.
    explicit Failure(std::string_view message);

    /// A failure whose reason is `diagnostics`.
    explicit Failure(diag::List diagnostics);

    /// The diagnostics that describe the failure; may be empty.
    diag::List reason;
};

/// Holds either the value of a fallible operation or its failure. A default-constructed Result
/// holds neither, and every read of it reports an internal compiler error.
template <typename SUCCESS_TYPE, typename FAILURE_TYPE = Failure>
struct [[nodiscard]] Result {
    using ResultType = SUCCESS_TYPE;
    using FailureType = FAILURE_TYPE;

    /// An empty result.
    Result() = default;

    Result(const SUCCESS_TYPE& success) : value{std::in_place_index<1>, success} {}
    Result(SUCCESS_TYPE&& success) : value{std::in_place_index<1>, std::move(success)} {}
    Result(const FAILURE_TYPE& failure) : value{std::in_place_index<2>, failure} {}
    Result(FAILURE_TYPE&& failure) : value{std::in_place_index<2>, std::move(failure)} {}

    /// The success value. The result must hold one: compare with kest::Success first.
    SUCCESS_TYPE& Get() {
        Validate();
        return std::get<1>(value);
    }
    const SUCCESS_TYPE& Get() const {
        Validate();
        return std::get<1>(value);
    }

    SUCCESS_TYPE* operator->() { return &Get(); }
    const SUCCESS_TYPE* operator->() const { return &Get(); }
    SUCCESS_TYPE& operator*() { return Get(); }
    const SUCCESS_TYPE& operator*() const { return Get(); }

    /// The failure value. The result must hold one: compare with kest::Success first.
    FAILURE_TYPE& Failure() {
        Validate();
        return std::get<2>(value);
    }
    const FAILURE_TYPE& Failure() const {
        Validate();
        return std::get<2>(value);
    }

    /// True when the result holds a success value.
    bool operator==(SuccessType) const {
        Validate();
        return value.index() == 1;
    }

    /// Empty (index 0), success (index 1) or failure (index 2).
    std::variant<std::monostate, SUCCESS_TYPE, FAILURE_TYPE> value;

  private:
    void Validate() const { KEST_ASSERT(!std::holds_alternative<std::monostate>(value)); }
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_RESULT_RESULT_H_
