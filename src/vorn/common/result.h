// vorn::Result: the value of a fallible runtime operation or its owned error, in three forms.

#ifndef SRC_VORN_COMMON_RESULT_H_
#define SRC_VORN_COMMON_RESULT_H_

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "vorn/common/ref_counted.h"

namespace vorn {

/// The result of a fallible operation: a value of type T or one owned error record of type E.
///
/// Three storage forms, picked by T:
///  - `Result<void, E>`: a single owning pointer, null on success.
///  - T a pointer to a class or a `Ref` of one: one tagged word, so the common cases cost a test
///    of a register. Both the pointee and E must be aligned to at least 4 bytes.
///  - any other T: a tag beside the error pointer and the value.
///
/// `TakeValue` and `TakeError` are each called at most once, in the state they name; afterwards
/// only destruction remains. A result that is destroyed while it still holds something releases
/// it: an unconsumed error is deleted and an unconsumed `Ref` value is released.
///
/// Errors are passed on with VORN_TRY and VORN_TRY_ASSIGN below, which add the caller's location
/// to the error's backtrace.
template <typename T, typename E>
class Result;

namespace detail {

/// The tags of the word form, in its two low bits.
enum PayloadType : uintptr_t {
    kSuccess = 0,
    kError = 1,
    kEmpty = 2,
};

inline constexpr uintptr_t kPayloadTagMask = 3;

inline uintptr_t MakePayload(const void* pointer, PayloadType type) {
    return reinterpret_cast<uintptr_t>(pointer) | type;
}

inline PayloadType GetPayloadType(uintptr_t payload) {
    return static_cast<PayloadType>(payload & kPayloadTagMask);
}

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {};

/// Pointers that are the opaque handles of a platform API, to classes that are never defined (a
/// `VkFence` of Vulkan), are held as plain values: the word form needs the pointee's alignment.
/// The headers that bring such an API in specialize it for its handle types.
template <typename T>
inline constexpr bool kIsOpaqueHandle = false;

/// Whether T is held in one tagged word. Decided without completing the pointee, so that results
/// can be named with forward-declared object types.
template <typename T>
inline constexpr bool kIsWordForm = IsRef<T>::value ||
                                    (std::is_pointer_v<T> && !kIsOpaqueHandle<T> &&
                                     std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>);

/// The tagged structure that holds any value type (form 3). The value is default-constructed
/// (null for handle types) while the result holds no value.
template <typename T, typename E>
class TaggedResult {
    static_assert(std::is_default_constructible_v<T>,
                  "results of other than pointers and Refs hold a default-constructible value");

  public:
    TaggedResult(T&& value) : type_(Type::kSuccess), value_(std::move(value)) {}
    TaggedResult(const T& value) : type_(Type::kSuccess), value_(value) {}
    TaggedResult(std::unique_ptr<E> error) : type_(Type::kError), error_(std::move(error)) {}

    template <typename U,
              typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                          !std::is_same_v<std::decay_t<U>, T> &&
                                          !std::is_same_v<std::decay_t<U>, std::unique_ptr<E>> &&
                                          !std::is_base_of_v<TaggedResult, std::decay_t<U>>>>
    TaggedResult(U&& value) : type_(Type::kSuccess), value_(std::forward<U>(value)) {}

    TaggedResult(TaggedResult&& other)
        : type_(std::exchange(other.type_, Type::kTaken)),
          error_(std::move(other.error_)),
          value_(std::exchange(other.value_, T())) {}
    TaggedResult& operator=(TaggedResult&& other) {
        if (&other != this) {
            type_ = std::exchange(other.type_, Type::kTaken);
            error_ = std::move(other.error_);
            value_ = std::exchange(other.value_, T());
        }
        return *this;
    }

    bool IsError() const { return type_ == Type::kError; }
    bool IsSuccess() const { return type_ == Type::kSuccess; }

    std::unique_ptr<E> TakeError() {
        type_ = Type::kTaken;
        return std::move(error_);
    }

    T TakeValue() {
        type_ = Type::kTaken;
        return std::exchange(value_, T());
    }

  private:
    enum class Type : int32_t {
        kSuccess = 0,
        kError = 1,
        kTaken = 2,
    };

    Type type_;
    std::unique_ptr<E> error_;
    T value_ = T();
};

/// The tagged word that holds a pointer to a class (form 2); the value owns nothing.
template <typename T, typename E>
class PointerResult {
  public:
    PointerResult(T* value) : payload_(MakePayload(value, kSuccess)) {
        static_assert(alignof(T) >= 4, "the word form needs 4-byte aligned values");
    }
    PointerResult(std::unique_ptr<E> error) : payload_(MakeErrorPayload(std::move(error))) {}

    PointerResult(PointerResult&& other) : payload_(std::exchange(other.payload_, kEmpty)) {}
    PointerResult& operator=(PointerResult&& other) {
        if (&other != this) {
            Clear();
            payload_ = std::exchange(other.payload_, kEmpty);
        }
        return *this;
    }

    ~PointerResult() { Clear(); }

    bool IsError() const { return GetPayloadType(payload_) == kError; }
    bool IsSuccess() const { return GetPayloadType(payload_) == kSuccess; }

    std::unique_ptr<E> TakeError() {
        return std::unique_ptr<E>(reinterpret_cast<E*>(std::exchange(payload_, kEmpty) ^ kError));
    }

    T* TakeValue() { return reinterpret_cast<T*>(std::exchange(payload_, kEmpty)); }

  private:
    static uintptr_t MakeErrorPayload(std::unique_ptr<E> error) {
        static_assert(alignof(E) >= 4, "the word form needs 4-byte aligned errors");
        return MakePayload(error.release(), kError);
    }

    void Clear() {
        if (IsError()) {
            TakeError().reset();
        }
        payload_ = kEmpty;
    }

    uintptr_t payload_;
};

}  // namespace detail

/// Form 1: no value.
template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    Result(std::unique_ptr<E> error) : error_(std::move(error)) {}

    Result(Result&& other) = default;
    Result& operator=(Result&& other) = default;

    bool IsError() const { return error_ != nullptr; }
    bool IsSuccess() const { return error_ == nullptr; }

    std::unique_ptr<E> TakeError() { return std::move(error_); }

  private:
    std::unique_ptr<E> error_;
};

/// Form 2 for raw pointers to classes; other pointers take form 3.
template <typename T, typename E>
class [[nodiscard]] Result<T*, E> : public std::conditional_t<detail::kIsWordForm<T*>,
                                                              detail::PointerResult<T, E>,
                                                              detail::TaggedResult<T*, E>> {
    using Base = std::conditional_t<detail::kIsWordForm<T*>,
                                    detail::PointerResult<T, E>,
                                    detail::TaggedResult<T*, E>>;

  public:
    Result(T* value) : Base(value) {}
    Result(std::nullptr_t) : Base(static_cast<T*>(nullptr)) {}
    Result(std::unique_ptr<E> error) : Base(std::move(error)) {}

    template <typename U,
              typename = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Result(Result<U*, E>&& other) : Base(ConvertFrom(std::move(other))) {}

  private:
    template <typename U>
    static Base ConvertFrom(Result<U*, E>&& other) {
        if (other.IsError()) {
            return Base(other.TakeError());
        }
        return Base(static_cast<T*>(other.TakeValue()));
    }
};

/// Form 2 for counted references: a success carries one strong reference.
template <typename T, typename E>
class [[nodiscard]] Result<Ref<T>, E> {
  public:
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Result(Ref<U>&& value) : payload_(MakeValuePayload(Ref<T>(std::move(value)))) {}

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Result(const Ref<U>& value) : payload_(MakeValuePayload(Ref<T>(value))) {}

    Result(std::unique_ptr<E> error) : payload_(MakeErrorPayload(std::move(error))) {}

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Result(Result<Ref<U>, E>&& other) {
        if (other.IsError()) {
            payload_ = MakeErrorPayload(other.TakeError());
        } else {
            payload_ = MakeValuePayload(Ref<T>(other.TakeValue()));
        }
    }

    Result(Result&& other) : payload_(std::exchange(other.payload_, detail::kEmpty)) {}
    Result& operator=(Result&& other) {
        if (&other != this) {
            Clear();
            payload_ = std::exchange(other.payload_, detail::kEmpty);
        }
        return *this;
    }

    ~Result() { Clear(); }

    bool IsError() const { return detail::GetPayloadType(payload_) == detail::kError; }
    bool IsSuccess() const { return detail::GetPayloadType(payload_) == detail::kSuccess; }

    std::unique_ptr<E> TakeError() {
        E* error = reinterpret_cast<E*>(std::exchange(payload_, detail::kEmpty) ^ detail::kError);
        return std::unique_ptr<E>(error);
    }

    /// The receiver adopts the reference the result carried: no count changes on the way.
    Ref<T> TakeValue() {
        return AcquireRef(reinterpret_cast<T*>(std::exchange(payload_, detail::kEmpty)));
    }

  private:
    static uintptr_t MakeValuePayload(Ref<T> value) {
        static_assert(alignof(T) >= 4, "the word form needs 4-byte aligned values");
        return detail::MakePayload(value.Detach(), detail::kSuccess);
    }
    static uintptr_t MakeErrorPayload(std::unique_ptr<E> error) {
        static_assert(alignof(E) >= 4, "the word form needs 4-byte aligned errors");
        return detail::MakePayload(error.release(), detail::kError);
    }

    void Clear() {
        if (IsError()) {
            TakeError().reset();
        } else if (IsSuccess()) {
            TakeValue() = nullptr;
        }
        payload_ = detail::kEmpty;
    }

    uintptr_t payload_;
};

/// Form 3: any other value type.
template <typename T, typename E>
class [[nodiscard]] Result : public detail::TaggedResult<T, E> {
  public:
    using detail::TaggedResult<T, E>::TaggedResult;
};

}  // namespace vorn

#define VORN_RESULT_CONCAT_INNER(a, b) a##b
#define VORN_RESULT_CONCAT(a, b) VORN_RESULT_CONCAT_INNER(a, b)

/// Evaluates EXPR, a `vorn::Result`; on error, appends this location to the error's backtrace
/// and returns the error from the enclosing function.
#define VORN_TRY(EXPR)                                                     \
    do {                                                                   \
        auto vorn_try_result = (EXPR);                                     \
        if (vorn_try_result.IsError()) {                                   \
            auto vorn_try_error = vorn_try_result.TakeError();             \
            vorn_try_error->AppendBacktrace(__FILE__, __func__, __LINE__); \
            return {std::move(vorn_try_error)};                            \
        }                                                                  \
    } while (0)

/// Evaluates EXPR, a `vorn::Result` with a value; on error, appends this location to the error's
/// backtrace and returns the error; otherwise assigns the value to VAR, which may be a
/// declaration (`VORN_TRY_ASSIGN(Ref<Thing> thing, MakeThing())`).
#define VORN_TRY_ASSIGN(VAR, EXPR) \
    VORN_TRY_ASSIGN_IMPL(VORN_RESULT_CONCAT(vorn_try_result_, __LINE__), VAR, EXPR)

#define VORN_TRY_ASSIGN_IMPL(RESULT, VAR, EXPR)                        \
    auto RESULT = (EXPR);                                              \
    if (RESULT.IsError()) {                                            \
        auto vorn_try_error = RESULT.TakeError();                      \
        vorn_try_error->AppendBacktrace(__FILE__, __func__, __LINE__); \
        return {std::move(vorn_try_error)};                            \
    }                                                                  \
    VAR = RESULT.TakeValue()

#endif  // SRC_VORN_COMMON_RESULT_H_
