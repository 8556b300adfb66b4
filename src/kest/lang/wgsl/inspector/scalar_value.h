// ScalarValue: the tagged 32-bit value in which the inspector reports override defaults.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_SCALAR_VALUE_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_SCALAR_VALUE_H_

#include <cstdint>

namespace kest::wgsl::inspector {

/// A boolean, a 32-bit integer or a 32-bit float, with a tag that says which; or nothing. The
/// accessors read the stored bits as the kind asked for without looking at the tag, so callers
/// test the kind first.
class ScalarValue {
  public:
    enum class Kind : uint32_t {
        kEmpty,
        kBool,
        kU32,
        kI32,
        kFloat,
    };

    /// No value.
    ScalarValue();
    explicit ScalarValue(bool value);
    explicit ScalarValue(uint32_t value);
    explicit ScalarValue(int32_t value);
    explicit ScalarValue(float value);

    Kind GetKind() const { return kind_; }
    bool IsEmpty() const { return kind_ == Kind::kEmpty; }
    bool IsBool() const { return kind_ == Kind::kBool; }
    bool IsU32() const { return kind_ == Kind::kU32; }
    bool IsI32() const { return kind_ == Kind::kI32; }
    bool IsFloat() const { return kind_ == Kind::kFloat; }

    /// The first byte of the value, as a boolean.
    bool AsBool() const;
    uint32_t AsU32() const;
    int32_t AsI32() const;
    float AsFloat() const;

  private:
    Kind kind_;
    /// The value's bytes: a boolean in the first, or the four of an integer or float.
    unsigned char bytes_[4] = {};
};

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_SCALAR_VALUE_H_
