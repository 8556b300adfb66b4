// Every literal the printer writes reads back, through the reader, as the value it holds.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/ast_printer/ast_printer_test_helper.h"

namespace kest::wgsl::writer {
namespace {

using FloatSuffix = ast::FloatLiteralExpression::Suffix;
using IntSuffix = ast::IntLiteralExpression::Suffix;

/// The value of what the printer wrote for a float literal once read back: a literal, or the
/// negation of one. Null when the expression is neither.
std::optional<double> FloatValueOf(const ast::Expression* expr, FloatSuffix suffix) {
    if (const auto* literal = As<ast::FloatLiteralExpression>(expr)) {
        // The suffix is part of the check: if 1.5f came back as a plain 1.5, the value would be
        // equal but the type would not, so it counts as not read.
        if (literal->suffix != suffix) {
            return std::nullopt;
        }
        return literal->value;
    }
    if (const auto* unary = As<ast::UnaryOpExpression>(expr)) {
        // The text "-1.5f" reads back as a negation around 1.5f, not as a negative literal.
        // Negating the double also restores negative zero, since -(0.0) has the sign bit set.
        if (unary->op == core::UnaryOp::kNegation) {
            if (auto operand = FloatValueOf(unary->expr, suffix)) {
                return -*operand;
            }
        }
    }
    return std::nullopt;
}

/// As FloatValueOf, for integers; a difference of two such values is evaluated too.
std::optional<int64_t> IntValueOf(const ast::Expression* expr, IntSuffix suffix) {
    if (const auto* literal = As<ast::IntLiteralExpression>(expr)) {
        // As for floats, a literal with another suffix counts as not read, so 0i is not accepted
        // where 0u was printed.
        if (literal->suffix != suffix) {
            return std::nullopt;
        }
        return literal->value;
    }
    if (const auto* unary = As<ast::UnaryOpExpression>(expr)) {
        if (unary->op == core::UnaryOp::kNegation) {
            if (auto operand = IntValueOf(unary->expr, suffix)) {
                return -*operand;
            }
        }
    }
    // Needed for the smallest integers, which are printed as a difference: "(-2147483647i - 1i)"
    // has a negation on the left and a literal on the right, and both must carry the expected
    // suffix.
    if (const auto* binary = As<ast::BinaryExpression>(expr)) {
        if (binary->op == core::BinaryOp::kSubtract) {
            auto lhs = IntValueOf(binary->lhs, suffix);
            auto rhs = IntValueOf(binary->rhs, suffix);
            if (lhs && rhs) {
                // Exact in 128 bits, then checked against the 64-bit range.
                const __int128 difference = static_cast<__int128>(*lhs) - *rhs;
                // The smallest 64-bit integer lands exactly on the bound: -9223372036854775807 - 1
                // equals the minimum and is accepted.
                if (difference >= std::numeric_limits<int64_t>::min()) {
                    return static_cast<int64_t>(difference);
                }
            }
        }
    }
    return std::nullopt;
}

/// Prints one `const` per literal that `make` builds from each value, reads the text back (f16
/// enabled) and gives the initializers read, in order.
template <typename T, typename MAKE>
std::vector<const ast::Expression*> PrintAndReadBack(const std::vector<T>& values,
                                                     MAKE make,
                                                     std::unique_ptr<Source::File>& file,
                                                     Program& read_back) {
    // The expressions returned point into read_back, and read_back was parsed from file. Both are
    // therefore owned by the caller and must outlive any use of the result.
    ProgramBuilder b;
    // WGSL accepts the h suffix only with this extension enabled; without it the f16 literals
    // would not read back.
    b.Enable(wgsl::Extension::kF16);
    for (size_t i = 0; i < values.size(); i++) {
        // The index gives each constant a unique name, c0, c1 and so on. The type is left empty,
        // so the literal's suffix is the only thing in the text that says what type it has.
        b.AST()->AddGlobalVariable(b.Const(Source{}, b.Ident(Source{}, "c" + std::to_string(i)),
                                           ast::Type{}, make(b, values[i])));
    }
    Printed printed = PrintBuilt(std::move(b));
    // The checks in this function are EXPECT and not ASSERT, because ASSERT returns without a
    // value and cannot be used in a function that returns one.
    EXPECT_TRUE(printed.ok) << printed.errors;
    file = std::make_unique<Source::File>("printed.wgsl", printed.text);
    read_back = reader::Parse(file.get());
    EXPECT_TRUE(read_back.IsValid()) << read_back.Diagnostics().Str();
    std::vector<const ast::Expression*> initializers;
    // A failed parse may leave no module. The loop keeps declaration order, so initializer i
    // belongs to values[i].
    if (read_back.AST() != nullptr) {
        for (const ast::Variable* var : read_back.AST()->global_variables) {
            initializers.push_back(var->initializer);
        }
    }
    EXPECT_EQ(initializers.size(), values.size());
    // Fills up with null if too few constants were read, so callers can index by the number of
    // values even after a failure.
    initializers.resize(values.size(), nullptr);
    return initializers;
}

/// The bit pattern of a float or a double.
template <typename F>
auto Bits(F value) {
    // Comparing bits tells 0.0 from -0.0, which == treats as equal. Four-byte types map to
    // uint32_t and others to uint64_t; a type of any other size does not compile, because bit_cast
    // needs equal sizes.
    return std::bit_cast<std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>>(value);
}

/// Checks that every float value, as a literal with `suffix`, reads back with the same bits.
template <typename F>
void ExpectFloatsReadBack(const std::vector<F>& values, FloatSuffix suffix) {
    // The file is declared before the program parsed from it, so it is destroyed after it.
    std::unique_ptr<Source::File> file;
    Program read_back;
    auto make = [&](ProgramBuilder& b, F value) {
        // Widening a float to double is exact, so the literal starts with precisely the value
        // under test.
        return b.Literal(Source{}, static_cast<double>(value), suffix);
    };
    std::vector<const ast::Expression*> initializers =
        PrintAndReadBack(values, make, file, read_back);
    size_t failures = 0;
    // Stops after ten failures, so that a general fault does not flood the log with thousands of
    // values.
    for (size_t i = 0; i < values.size() && failures < 10; i++) {
        std::optional<double> value = FloatValueOf(initializers[i], suffix);
        // The value read is a double and is narrowed to F before the comparison. A missing value
        // is tested first, so the optional is not dereferenced when empty.
        if (!value.has_value() || Bits(static_cast<F>(*value)) != Bits(values[i])) {
            failures++;
            ADD_FAILURE() << "value " << values[i] << " (bits " << std::hex << Bits(values[i])
                          << std::dec << ") did not read back";
        }
    }
}

/// Both signs of every value.
template <typename F>
std::vector<F> WithNegations(std::vector<F> values) {
    // The count is fixed before the loop because the vector grows inside it; testing against
    // size() would never end. The negations follow the originals: {0, 1} becomes {0, 1, -0, -1}.
    const size_t count = values.size();
    for (size_t i = 0; i < count; i++) {
        values.push_back(-values[i]);
    }
    return values;
}

TEST(ASTPrinterLiteralTest, EveryFiniteF16ValueReadsBack) {
    std::vector<float> values;
    // The counter is wider than 16 bits on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would not finish. Bit 15 is the sign, so negative values are covered without
    // WithNegations.
    for (uint32_t bits = 0; bits <= 0xFFFF; bits++) {
        // The five exponent bits are all ones for infinities and NaNs. 0x7C00 gives 0x1F and is
        // skipped; 0x7BFF gives 0x1E and is kept as 65504, the largest finite f16. That leaves
        // 63488 of the 65536 patterns.
        const bool non_finite = ((bits >> 10) & 0x1F) == 0x1F;
        if (!non_finite) {
            values.push_back(core::f16::FromBits(static_cast<uint16_t>(bits)).value);
        }
    }
    ExpectFloatsReadBack(values, FloatSuffix::kH);
}

TEST(ASTPrinterLiteralTest, F32ValuesReadBack) {
    // Edges of the format and values that are awkward in decimal. 16777217 is 2^24 + 1, which f32
    // cannot hold, so the literal here is already 16777216.
    std::vector<float> values = {
        0.0f,
        std::numeric_limits<float>::denorm_min(),
        std::nextafter(std::numeric_limits<float>::min(), 0.0f),  // the largest subnormal
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(),
        std::nextafter(1.0f, 2.0f),
        0.1f,
        1e-25f,
        16777217.0f,
    };
    // A spread over every exponent and many mantissas: every 4099th bit pattern (a prime step,
    // so the low mantissa bits vary too).
    for (uint64_t bits = 0; bits < 0x7F800000u; bits += 4099 * 8) {
        // The bound 0x7F800000 is the pattern of infinity, so each value made here is finite and
        // not negative.
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    }
    values = WithNegations(values);
    // Splits the values into modules of at most 20000 constants; the last batch takes what is
    // left.
    for (size_t begin = 0; begin < values.size(); begin += 20000) {
        std::vector<float> batch(
            values.begin() + static_cast<ptrdiff_t>(begin),
            values.begin() + static_cast<ptrdiff_t>(std::min(values.size(), begin + 20000)));
        ExpectFloatsReadBack(batch, FloatSuffix::kF);
    }
}

TEST(ASTPrinterLiteralTest, AbstractFloatValuesReadBack) {
    std::vector<double> values = {
        0.0,
        std::numeric_limits<double>::denorm_min(),
        std::nextafter(std::numeric_limits<double>::min(), 0.0),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        0.1,
        1e-300,
        1e300,
    };
    // Bit patterns from a linear congruential sequence, finite ones only.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // The size already counts the listed values, so the sequence only fills up to 20000, and the
    // negations then double that to 40000.
    while (values.size() < 20000) {
        // Unsigned arithmetic wraps modulo 2^64, which the sequence relies on. The start value is
        // fixed, so each run tests the same numbers and a failure can be repeated.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The mask clears the sign bit; WithNegations adds the negative values later.
        const double value = std::bit_cast<double>(state & 0x7FFFFFFFFFFFFFFFull);
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    ExpectFloatsReadBack(WithNegations(values), FloatSuffix::kNone);
}

TEST(ASTPrinterLiteralTest, IntegerExtremesReadBack) {
    // The value is 64 bits wide so that one field can hold the largest u32, 4294967295, as well as
    // the negative extremes.
    struct Case {
        int64_t value;
        IntSuffix suffix;
    };
    // Each signed minimum stands beside its neighbour one higher, because they are printed
    // differently: the minimum as a difference, the neighbour as an ordinary negative number.
    const std::vector<Case> cases = {
        {std::numeric_limits<int32_t>::min(), IntSuffix::kI},
        {std::numeric_limits<int32_t>::min() + 1, IntSuffix::kI},
        {std::numeric_limits<int32_t>::max(), IntSuffix::kI},
        {-1, IntSuffix::kI},
        {0, IntSuffix::kI},
        {0, IntSuffix::kU},
        {std::numeric_limits<uint32_t>::max(), IntSuffix::kU},
        {std::numeric_limits<int64_t>::min(), IntSuffix::kNone},
        {std::numeric_limits<int64_t>::min() + 1, IntSuffix::kNone},
        {std::numeric_limits<int64_t>::max(), IntSuffix::kNone},
    };
    std::unique_ptr<Source::File> file;
    Program read_back;
    auto make = [](ProgramBuilder& b, const Case& c) {
        return b.Literal(Source{}, c.value, c.suffix);
    };
    std::vector<const ast::Expression*> initializers =
        PrintAndReadBack(cases, make, file, read_back);
    for (size_t i = 0; i < cases.size(); i++) {
        // Adds the value to any failure message below, since the comparison alone would not say
        // which case it was.
        SCOPED_TRACE(cases[i].value);
        // An empty optional is not equal to any value, so an expression that could not be
        // evaluated fails here as well.
        EXPECT_EQ(IntValueOf(initializers[i], cases[i].suffix), cases[i].value);
    }
}

}  // namespace
}  // namespace kest::wgsl::writer
