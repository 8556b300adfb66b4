// Float and double to text: shortest round-tripping decimal, and exact bit-preserving text.

#ifndef SRC_KEST_UTILS_STRCONV_FLOAT_TO_STRING_H_
#define SRC_KEST_UTILS_STRCONV_FLOAT_TO_STRING_H_

#include <ostream>
#include <string>

namespace kest::strconv {

/// Writes `value` as the shortest of the two decimal forms that reads back as the same value: the
/// fixed-point expansion with trailing zeros dropped when it reads back exactly, otherwise the
/// general format with 9 significant digits. This is how kest::StringStream prints a float.
void WriteFloat(std::ostream& out, float value);

/// The 64-bit counterpart of WriteFloat, with 17 significant digits in the general format.
void WriteDouble(std::ostream& out, double value);

/// The text kest::StringStream writes for `value`.
std::string FloatToString(float value);

/// The text kest::StringStream writes for `value`.
std::string DoubleToString(double value);

/// Text that denotes exactly `value`: decimal text for zeros and normal numbers, hexadecimal-float
/// text for infinities, NaNs (with their payload) and subnormal numbers.
std::string FloatToBitPreservingString(float value);

/// The 64-bit counterpart of FloatToBitPreservingString.
std::string DoubleToBitPreservingString(double value);

}  // namespace kest::strconv

#endif  // SRC_KEST_UTILS_STRCONV_FLOAT_TO_STRING_H_
