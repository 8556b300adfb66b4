// BuiltinEnumExpression<E>: an expression naming an enumerant, with a class per enumeration.

#ifndef SRC_KEST_LANG_WGSL_SEM_BUILTIN_ENUM_EXPRESSION_H_
#define SRC_KEST_LANG_WGSL_SEM_BUILTIN_ENUM_EXPRESSION_H_

#include <cstdint>

#include "kest/lang/wgsl/sem/expression.h"

namespace kest::core {
enum class Access : uint8_t;
enum class AddressSpace : uint8_t;
enum class BuiltinValue : uint8_t;
enum class InterpolationSampling : uint8_t;
enum class InterpolationType : uint8_t;
enum class TexelFormat : uint8_t;
}  // namespace kest::core

namespace kest::sem {

/// The base of the expressions that name an enumerant, such as `read_write` or `uniform`.
class BuiltinEnumExpressionBase : public Castable<BuiltinEnumExpressionBase, Expression> {
  public:
    KEST_CLASS_RECORD(kest::sem::BuiltinEnumExpressionBase);

    BuiltinEnumExpressionBase(const ast::Expression* declaration, const Statement* statement);
};

namespace detail {

/// The class-record name of the expression naming an enumerant of E.
template <typename E>
struct BuiltinEnumExpressionName;

#define KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(ENUM)                 \
    template <>                                                        \
    struct BuiltinEnumExpressionName<core::ENUM> {                     \
        static constexpr const char* kName =                           \
            "kest::sem::BuiltinEnumExpression<kest::core::" #ENUM ">"; \
    }
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(Access);
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(AddressSpace);
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(BuiltinValue);
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(InterpolationSampling);
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(InterpolationType);
KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME(TexelFormat);
#undef KEST_DETAIL_BUILTIN_ENUM_EXPRESSION_NAME

}  // namespace detail

/// An expression that names an enumerant of E. Each enumeration has a class of its own, so an
/// address space never passes for an access mode of the same number.
template <typename E>
class BuiltinEnumExpression final
    : public Castable<BuiltinEnumExpression<E>, BuiltinEnumExpressionBase> {
    using CastableT = Castable<BuiltinEnumExpression<E>, BuiltinEnumExpressionBase>;

  public:
    KEST_CLASS_RECORD_NAMED(BuiltinEnumExpression, detail::BuiltinEnumExpressionName<E>::kName);

    BuiltinEnumExpression(const ast::Expression* declaration, const Statement* statement, E value)
        : CastableT(declaration, statement), value_(value) {}

    /// The enumerant named.
    E Value() const { return value_; }

  private:
    const E value_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_BUILTIN_ENUM_EXPRESSION_H_
