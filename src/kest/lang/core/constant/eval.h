// Eval, the constant evaluator of builtins, operators and constructors, and its slot list.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_EVAL_H_
#define SRC_KEST_LANG_CORE_CONSTANT_EVAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kest/lang/core/number.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/result/result.h"

namespace kest {
class Source;
}  // namespace kest

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::core::constant {

class Manager;
class Value;

/// Every evaluation function of the overload tables, in slot order: X(slot, member). The tables
/// build their `constant_evaluators` array from this list, so the numbering lives here only: the
/// builtin functions in alphabetical order, the pass-through of a construction, the operators,
/// then the value constructors and conversions.
///
/// When adding an evaluation function: declare it as a member of Eval below; insert it here at
/// the slot of its first use in the overload descriptions (the generated table checks every slot
/// against that order) and renumber the slots after it, which must stay dense; name it with
/// `const=` on its overloads in the description.
#define KEST_CONSTANT_EVAL_FUNCTIONS(X) \
    X(0, abs)                           \
    X(1, acos)                          \
    X(2, acosh)                         \
    X(3, all)                           \
    X(4, any)                           \
    X(5, asin)                          \
    X(6, asinh)                         \
    X(7, atan)                          \
    X(8, atan2)                         \
    X(9, atanh)                         \
    X(10, ceil)                         \
    X(11, clamp)                        \
    X(12, cos)                          \
    X(13, cosh)                         \
    X(14, countLeadingZeros)            \
    X(15, countOneBits)                 \
    X(16, countTrailingZeros)           \
    X(17, cross)                        \
    X(18, degrees)                      \
    X(19, determinant)                  \
    X(20, distance)                     \
    X(21, dot)                          \
    X(22, exp)                          \
    X(23, exp2)                         \
    X(24, extractBits)                  \
    X(25, faceForward)                  \
    X(26, firstLeadingBit)              \
    X(27, firstTrailingBit)             \
    X(28, floor)                        \
    X(29, fma)                          \
    X(30, fract)                        \
    X(31, frexp)                        \
    X(32, insertBits)                   \
    X(33, inverseSqrt)                  \
    X(34, ldexp)                        \
    X(35, length)                       \
    X(36, log)                          \
    X(37, log2)                         \
    X(38, max)                          \
    X(39, min)                          \
    X(40, mix)                          \
    X(41, modf)                         \
    X(42, normalize)                    \
    X(43, pack2x16float)                \
    X(44, pack2x16snorm)                \
    X(45, pack2x16unorm)                \
    X(46, pack4x8snorm)                 \
    X(47, pack4x8unorm)                 \
    X(48, pow)                          \
    X(49, quantizeToF16)                \
    X(50, radians)                      \
    X(51, reflect)                      \
    X(52, refract)                      \
    X(53, reverseBits)                  \
    X(54, round)                        \
    X(55, saturate)                     \
    X(56, select_bool)                  \
    X(57, select_bool_vector)           \
    X(58, sign)                         \
    X(59, sin)                          \
    X(60, sinh)                         \
    X(61, smoothstep)                   \
    X(62, sqrt)                         \
    X(63, step)                         \
    X(64, tan)                          \
    X(65, tanh)                         \
    X(66, transpose)                    \
    X(67, trunc)                        \
    X(68, unpack2x16float)              \
    X(69, unpack2x16snorm)              \
    X(70, unpack2x16unorm)              \
    X(71, unpack4x8snorm)               \
    X(72, unpack4x8unorm)               \
    X(73, PassThrough)                  \
    X(74, Not)                          \
    X(75, Complement)                   \
    X(76, UnaryMinus)                   \
    X(77, Plus)                         \
    X(78, Subtract)                     \
    X(79, Times)                        \
    X(80, MatrixTimesVector)            \
    X(81, VectorTimesMatrix)            \
    X(82, MatrixTimesMatrix)            \
    X(83, Divide)                       \
    X(84, Modulo)                       \
    X(85, Xor)                          \
    X(86, And)                          \
    X(87, Or)                           \
    X(88, ShortCircuitAnd)              \
    X(89, ShortCircuitOr)               \
    X(90, Equal)                        \
    X(91, NotEqual)                     \
    X(92, LessThan)                     \
    X(93, GreaterThan)                  \
    X(94, LessThanEqual)                \
    X(95, GreaterThanEqual)             \
    X(96, ShiftLeft)                    \
    X(97, ShiftRight)                   \
    X(98, ZeroCtor)                     \
    X(99, ConversionCtor)               \
    X(100, SplatCtor)                   \
    X(101, VectorFromScalars)           \
    X(102, VectorFromMixed)             \
    X(103, MatrixFromScalars)           \
    X(104, MatrixFromColumns)

/// The number of evaluation functions in the table.
#define KEST_CONSTANT_EVAL_COUNT_ONE(slot, name) +1
inline constexpr size_t kNumEvalFunctions =
    0 KEST_CONSTANT_EVAL_FUNCTIONS(KEST_CONSTANT_EVAL_COUNT_ONE);
#undef KEST_CONSTANT_EVAL_COUNT_ONE

/// Folds builtin calls, operators, value constructors and conversions of constant values into
/// new constant values, with the overflow, domain and representability checks of the language.
/// Every value it makes belongs to `constants`; every problem goes to `diagnostics`.
class Eval {
  public:
    /// A failure carries nothing: its diagnostic has already been added.
    struct Error {};

    /// A folded value, or the failure after its report. Success may hold null where an operation
    /// says that there is no constant value.
    using Result = kest::Result<const Value*, Error>;

    /// The result of a checked scalar step over the number type T.
    template <typename T>
    using NumberResult = kest::Result<T, Error>;

    /// The one signature of every evaluation function of the table.
    using Function = Result (Eval::*)(const core::type::Type* ty,
                                      VectorRef<const Value*> args,
                                      const Source& source);

    /// With `runtime_semantics`, problems are warnings and evaluation goes on with a fallback
    /// value; without, they are errors and the evaluation fails.
    Eval(Manager& constants, diag::List& diagnostics, bool runtime_semantics = false);

    Eval(const Eval&) = delete;
    Eval& operator=(const Eval&) = delete;

#define KEST_CONSTANT_EVAL_DECLARE(slot, name) \
    Result name(const core::type::Type* ty, VectorRef<const Value*> args, const Source& source);
    KEST_CONSTANT_EVAL_FUNCTIONS(KEST_CONSTANT_EVAL_DECLARE)
#undef KEST_CONSTANT_EVAL_DECLARE

    /// The value of an array or structure constructor of `ty` with `args` (all present).
    Result Construct(const core::type::Type* ty, VectorRef<const Value*> args);

    /// `value` converted to `ty`, as for materialisation and value conversion.
    Result Convert(const core::type::Type* ty, const Value* value, const Source& source);

    /// Element `index` of `obj` (null when the object has no value) of type `obj_ty`, which may
    /// be a reference. Out-of-bounds problems are placed at `index_source`.
    Result Index(const Value* obj,
                 const core::type::Type* obj_ty,
                 const Value* index,
                 const Source& index_source);

    /// The elements of `vector` at `indices`: one element, or a value of `ty`.
    Result Swizzle(const core::type::Type* ty, const Value* vector, VectorRef<uint32_t> indices);

    /// The bits of `value` read as a value of `ty`.
    Result Bitcast(const core::type::Type* ty, const Value* value, const Source& source);

    /// A scalar of type `t` holding `v`; a float that is not finite is reported.
    Result MakeScalar(const Source& source, const core::type::Type* t, bool v);
    Result MakeScalar(const Source& source, const core::type::Type* t, u32 v);
    Result MakeScalar(const Source& source, const core::type::Type* t, i32 v);
    Result MakeScalar(const Source& source, const core::type::Type* t, AInt v);
    Result MakeScalar(const Source& source, const core::type::Type* t, f32 v);
    Result MakeScalar(const Source& source, const core::type::Type* t, f16 v);
    Result MakeScalar(const Source& source, const core::type::Type* t, AFloat v);

    /// Checked scalar arithmetic. The members exist for AInt, AFloat, f32 and f16; division and
    /// remainder also for i32 and u32; square root for AFloat, f32 and f16.
    template <typename T>
    NumberResult<T> AddChecked(const Source& source, T a, T b);
    template <typename T>
    NumberResult<T> SubChecked(const Source& source, T a, T b);
    template <typename T>
    NumberResult<T> MulChecked(const Source& source, T a, T b);
    template <typename T>
    NumberResult<T> DivChecked(const Source& source, T a, T b);
    template <typename T>
    NumberResult<T> ModChecked(const Source& source, T a, T b);
    template <typename T>
    NumberResult<T> SqrtChecked(const Source& source, T x);

    /// Sums of products formed and added left to right, stopping at the first failing step.
    template <typename T>
    NumberResult<T> DotProduct2(const Source& source, T a1, T a2, T b1, T b2);
    template <typename T>
    NumberResult<T> DotProduct3(const Source& source, T a1, T a2, T a3, T b1, T b2, T b3);
    template <typename T>
    NumberResult<T>
    DotProduct4(const Source& source, T a1, T a2, T a3, T a4, T b1, T b2, T b3, T b4);

    /// Determinants from the matrix elements given column by column (AFloat, f32 and f16).
    template <typename T>
    NumberResult<T> Determinant2(const Source& source, T a, T b, T c, T d);
    template <typename T>
    NumberResult<T> Determinant3(const Source& source, T a, T b, T c, T d, T e, T f, T g, T h, T i);
    template <typename T>
    NumberResult<T> Determinant4(const Source& source,
                                 T a,
                                 T b,
                                 T c,
                                 T d,
                                 T e,
                                 T f,
                                 T g,
                                 T h,
                                 T i,
                                 T j,
                                 T k,
                                 T l,
                                 T m,
                                 T n,
                                 T o,
                                 T p);

    /// The dot product of two vector values, as a scalar of their element type.
    Result VectorDot(const Source& source, const Value* u, const Value* v);

    /// The length of a float scalar or vector value, as a scalar of `ty`.
    Result LengthOf(const Source& source, const core::type::Type* ty, const Value* v);

    /// The square root of the float scalar `x`, as a scalar of `ty`.
    Result SqrtElement(const Source& source, const core::type::Type* ty, const Value* x);

    /// The checked sum of products a1·b1 + a2·b2 (+ ...), read as the number type of `a1` (an
    /// abstract float, f32 or f16), made a scalar of `el_ty`; the empty result for other types.
    Result ScalarDot2(const Source& source,
                      const core::type::Type* el_ty,
                      const Value* a1,
                      const Value* a2,
                      const Value* b1,
                      const Value* b2);
    Result ScalarDot3(const Source& source,
                      const core::type::Type* el_ty,
                      const Value* a1,
                      const Value* a2,
                      const Value* a3,
                      const Value* b1,
                      const Value* b2,
                      const Value* b3);
    Result ScalarDot4(const Source& source,
                      const core::type::Type* el_ty,
                      const Value* a1,
                      const Value* a2,
                      const Value* a3,
                      const Value* a4,
                      const Value* b1,
                      const Value* b2,
                      const Value* b3,
                      const Value* b4);

    /// `e` clamped to [`low`, `high`]; `low` above `high` is reported. T is AInt, AFloat, f32
    /// (which serves f16 too), i32 or u32.
    template <typename T>
    NumberResult<T> ClampChecked(const Source& source, T e, T low, T high);

    /// Reports one problem at `source` under the constant-evaluation system: an error without
    /// runtime semantics, else a warning.
    void ReportError(const std::string& message, const Source& source);

    /// Makes every value the evaluator returns.
    Manager& constants;
    /// Receives the errors, warnings and notes of evaluation.
    diag::List& diagnostics;
    /// Off: a problem is an error and the operation fails. On: a warning, and a fallback value.
    const bool runtime_semantics;

  private:
    /// Element-wise products and differences with a scalar operand broadcast.
    Result Mul(const Source& source, const core::type::Type* ty, const Value* a, const Value* b);
    Result Sub(const Source& source, const core::type::Type* ty, const Value* a, const Value* b);

    /// Adds the note "when calculating <builtin>" after the report of a failed step.
    void AddNote(const std::string& builtin, const Source& source);

    /// The scalar step of Convert.
    Result ConvertScalar(const Value* value, const core::type::Type* target, const Source& source);
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_EVAL_H_
