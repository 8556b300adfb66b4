// RepeatedConstants: the large constants that a printer would print in full more than once, which
// it declares once and refers to by name instead.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_REPEATED_CONSTANTS_H_
#define SRC_KEST_LANG_CORE_CONSTANT_REPEATED_CONSTANTS_H_

#include <cstdint>

#include "kest/utils/containers/hashmap.h"

namespace kest::core::constant {

class Value;

/// Decides which constants a printer names (see kMaxRepeatedConstantScalars). The printer counts
/// each use of a constant that it will print, where it meets the constant outside other
/// constants, then plans; while it prints, it asks before each composite whether to print it in
/// full or by name. A constant of at most kMaxRepeatedConstantScalars printed scalars is printed in
/// full while the module's prints of such arrays and structures stay within
/// kMaxRepeatedSmallConstantScalars.
class RepeatedConstants {
  public:
    /// The scalars that a printer writes for `value` in full: one for a scalar, for a value that is
    /// all zero (a zero-value constructor or cast) and for a vector whose elements are one value;
    /// otherwise the sum over its elements. Held at kMaxRepeatedConstantScalars + 1.
    uint64_t PrintedScalars(const Value* value);

    /// The composites that a printer writes for `value` in full: none for a scalar, one for a
    /// value that is all zero and for a vector; otherwise one and the sum over its elements.
    /// Held at kMaxRepeatedConstantComposites + 1.
    uint64_t PrintedComposites(const Value* value);

    /// Whether `value` prints as more than kMaxRepeatedConstantScalars scalars or more than
    /// kMaxRepeatedConstantComposites composites.
    bool Large(const Value* value);

    /// Counts one use of `value`: a place where the printer prints it outside other constants.
    /// Uses of values that are not large are not kept.
    void CountUse(const Value* value);

    /// Once every use is counted: marks for naming the large values that would be printed more
    /// than once, at several uses or several times inside the large values printed in full
    /// (each of which, named or not, is printed in full once).
    void Plan();

    /// Asked once for each print of a composite `value`, before it: whether the printer prints its
    /// name (declaring it on the first such print) rather than the value in full. True for a
    /// value that Plan marked, and for a large value printed in full once already, at a use that
    /// the counting did not see, which is marked then; otherwise the print is recorded. A small
    /// array or structure is printed in full until the module's prints of them pass
    /// kMaxRepeatedSmallConstantScalars, and is then named as an uncounted large value is.
    bool Names(const Value* value);

    /// Whether `value` is marked for naming, so far.
    bool IsNamed(const Value* value) const;

  private:
    enum class Printed : uint8_t { kOnce, kByName };

    Hashmap<const Value*, uint64_t, 8> scalars_;
    Hashmap<const Value*, uint64_t, 8> composites_;
    /// The uses counted of each large value, held at 2.
    Hashmap<const Value*, uint8_t, 8> uses_;
    Hashmap<const Value*, Printed, 8> printed_;
    /// The scalars printed so far for small arrays and structures, held just past
    /// kMaxRepeatedSmallConstantScalars.
    uint64_t small_scalars_ = 0;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_REPEATED_CONSTANTS_H_
