// Float and double to text: the shortest decimal that reads back, and bit-preserving forms.

#include "kest/utils/strconv/float_to_string.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::strconv {
namespace {

/// The bit layout of one IEEE-754 binary format.
template <typename F>
struct Layout;

template <>
struct Layout<float> {
    using Bits = uint32_t;
    static constexpr int kMantissaBits = 23;
    static constexpr int kExponentBits = 8;
    static constexpr int kMinNormalExponent = -126;
    static constexpr int kExponentBias = 127;
    static constexpr int kGeneralPrecision = 9;
};

template <>
struct Layout<double> {
    using Bits = uint64_t;
    static constexpr int kMantissaBits = 52;
    static constexpr int kExponentBits = 11;
    static constexpr int kMinNormalExponent = -1022;
    static constexpr int kExponentBias = 1023;
    static constexpr int kGeneralPrecision = 17;
};

template <typename F>
void WriteDecimal(std::ostream& out, F value) {
    // 20 digits after the point, as a fixed-point stream in the classic locale writes them, but
    // without the cost of making a stream for every number. The largest double takes 309
    // digits before the point.
    char digits[400];
    auto [last, failure] =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 20);
    std::string text;
    if (failure == std::errc()) {
        text.assign(digits, last);
    } else {
        std::ostringstream fixed;
        fixed.imbue(std::locale::classic());
        fixed.flags(fixed.flags() | std::ios_base::fixed | std::ios_base::showpoint);
        fixed.precision(20);
        fixed << value;
        text = fixed.str();
    }

    // The fixed form is exact only when it reads back as the same value; it loses everything for
    // tiny magnitudes, whose 20 digits after the point are all zero.
    double read_back = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read_back);
    bool exact = error == std::errc() && end == text.data() + text.size() &&
                 static_cast<F>(read_back) == value;
    if (exact) {
        while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') {
            text.pop_back();
        }
        out << text;
        return;
    }

    std::ostringstream general;
    general.imbue(std::locale::classic());
    general.precision(Layout<F>::kGeneralPrecision);
    general << value;
    out << general.str();
}

/// Appends `digits` hexadecimal digits of `value` (most significant first), without the trailing
/// zero digits.
template <typename Bits>
void WriteHexFraction(std::ostream& out, Bits value, int digits) {
    char text[16];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    }
    while (digits > 0 && text[digits - 1] == '0') {
        --digits;
    }
    out.write(text, digits);
}

template <typename F>
std::string BitPreserving(F value) {
    using L = Layout<F>;
    using Bits = typename L::Bits;
    constexpr Bits kMantissaMask = (Bits{1} << L::kMantissaBits) - 1;
    constexpr Bits kExponentMask = (Bits{1} << L::kExponentBits) - 1;
    // Hexadecimal digits needed for the mantissa, which is left-aligned to a multiple of 4 bits.
    constexpr int kFractionDigits = (L::kMantissaBits + 3) / 4;
    constexpr int kFractionShift = kFractionDigits * 4 - L::kMantissaBits;

    Bits bits;
    std::memcpy(&bits, &value, sizeof(bits));

    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (bits >> (sizeof(Bits) * 8 - 1)) {
        out << "-";
        bits &= ~(Bits{1} << (sizeof(Bits) * 8 - 1));
        std::memcpy(&value, &bits, sizeof(bits));
    }

    Bits exponent = (bits >> L::kMantissaBits) & kExponentMask;
    Bits mantissa = bits & kMantissaMask;

    bool is_normal = exponent != 0 && exponent != kExponentMask;
    bool is_zero = exponent == 0 && mantissa == 0;
    if (is_normal || is_zero) {
        WriteDecimal(out, value);
        return out.str();
    }

    out << "0x";
    if (exponent == kExponentMask) {
        if (mantissa == 0) {
            out << "1p+" << (L::kExponentBias + 1);
        } else {
            out << "1.";
            WriteHexFraction(out, static_cast<Bits>(mantissa << kFractionShift), kFractionDigits);
            out << "p+" << (L::kExponentBias + 1);
        }
        return out.str();
    }

    // Subnormal: move the leading one up to the implicit bit's neighbour and count the exponent
    // down with it.
    KEST_ASSERT(mantissa != 0);
    constexpr Bits kTopBit = Bits{1} << (L::kMantissaBits - 1);
    int binary_exponent = L::kMinNormalExponent;
    for (int step = 0; step < L::kMantissaBits; ++step) {
        --binary_exponent;
        if (mantissa & kTopBit) {
            break;
        }
        mantissa <<= 1;
    }
    out << "1";
    // The bits below the leading one, left-aligned to whole hexadecimal digits.
    Bits fraction = static_cast<Bits>((mantissa & (kTopBit - 1)) << (kFractionShift + 1)) &
                    ((Bits{1} << (kFractionDigits * 4)) - 1);
    if (fraction != 0) {
        out << ".";
        WriteHexFraction(out, fraction, kFractionDigits);
    }
    out << "p" << binary_exponent;
    return out.str();
}

}  // namespace

void WriteFloat(std::ostream& out, float value) {
    WriteDecimal(out, value);
}

void WriteDouble(std::ostream& out, double value) {
    WriteDecimal(out, value);
}

std::string FloatToString(float value) {
    StringStream out;
    out << value;
    return out.str();
}

std::string DoubleToString(double value) {
    StringStream out;
    out << value;
    return out.str();
}

std::string FloatToBitPreservingString(float value) {
    return BitPreserving(value);
}

std::string DoubleToBitPreservingString(double value) {
    return BitPreserving(value);
}

}  // namespace kest::strconv
