// Overload lookups of builtins, operators, constructors and conversions over a dialect table.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_TABLE_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_TABLE_H_

// Overload selection over a dialect table, and the lookups through which the resolver and the IR
// validator reach it: builtin calls, unary and binary operators (compound assignments included),
// and value constructors and conversions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/table_data.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/core/unary_op.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/result/result.h"

namespace kest {
class Source;
class StringStream;
class SymbolTable;
}  // namespace kest

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::core::type {
class Manager;
class Type;
}  // namespace kest::core::type

namespace kest::core::intrinsic {

/// The caller's environment of a lookup: the table to search, the manager that owns every type
/// the lookup returns, the symbols of the program or module, and the list that receives the
/// error of a failed lookup.
struct Context {
    const DialectTable& table;
    type::Manager& type_manager;
    SymbolTable& symbol_table;
    diag::List& diagnostics;
};

/// One parameter of a selected overload, with its type resolved for the call.
struct OverloadParameter {
    const type::Type* type = nullptr;
    ParameterUsage usage = ParameterUsage::kNone;
};

/// The overload that a lookup selected. It points into the table and into the context's type
/// manager, and stays valid as long as that manager.
struct Overload {
    /// The chosen record; the resolver reads its flags.
    const OverloadRecord* record = nullptr;
    /// The void type when the overload returns nothing.
    const type::Type* return_type = nullptr;
    Vector<OverloadParameter, 8> parameters;
    /// Null when the overload cannot be evaluated at compile time.
    constant::Eval::Function evaluator = nullptr;
};

/// One overload as a selection tried it.
struct Candidate {
    const OverloadRecord* record = nullptr;
    TemplateBindings bindings;
    /// Filled only for an overload that matches.
    Vector<OverloadParameter, 8> parameters;
    /// 0 for a match; otherwise grows with the distance from one.
    uint64_t penalty = 0;
};

/// Writes the error of a lookup that found no overload; called with every candidate of the
/// range, the closest first. A reference to a callable that the lookup keeps in its frame.
class NoMatchReporter {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, NoMatchReporter>)
        NoMatchReporter(const F& reporter)  // NOLINT(runtime/explicit)
        : object_(&reporter), call_([](const void* object, VectorRef<Candidate> candidates) {
              (*static_cast<const F*>(object))(candidates);
          }) {}

    void operator()(VectorRef<Candidate> candidates) const { call_(object_, candidates); }

  private:
    const void* object_;
    void (*call_)(const void* object, VectorRef<Candidate> candidates);
};

/// The kinds of value constructor and conversion, the index of `conversion_ranges`.
enum class CtorConvKind : uint8_t {
    kI32,
    kU32,
    kF32,
    kF16,
    kBool,
    kVec2,
    kVec3,
    kVec4,
    kMat2x2,
    kMat2x3,
    kMat2x4,
    kMat3x2,
    kMat3x3,
    kMat3x4,
    kMat4x2,
    kMat4x3,
    kMat4x4,
    kPackedVec3,
    kNone,
};

/// The text of a constructor or conversion kind ("vec3", "mat3x2"), which is also the display
/// name of its lookups; "<unknown>" above kNone.
const char* CtorConvKindName(uint8_t kind);

inline const char* CtorConvKindName(CtorConvKind kind) {
    return CtorConvKindName(static_cast<uint8_t>(kind));
}

/// Selects the overload of `range` that fits `args` best. `name` is the display name of what is
/// called (used in messages only); `bindings` holds the template arguments spelled out in the
/// source. When no overload fits, `on_no_match` is called with every candidate, the closest
/// first. Every failure it returns carries no diagnostics of its own.
Result<Overload> SelectOverload(Context& context,
                                const OverloadRange& range,
                                std::string_view name,
                                VectorRef<const type::Type*> args,
                                EvaluationStage earliest_stage,
                                TemplateBindings bindings,
                                const NoMatchReporter& on_no_match);

/// The overload of builtin function `fn` (a value of the dialect's builtin-function enumeration)
/// for `args`. On failure the error is in the context's diagnostics.
Result<Overload> LookupFn(Context& context,
                          std::string_view name,
                          size_t fn,
                          VectorRef<const type::Type*> args,
                          EvaluationStage earliest_stage,
                          const Source& source);

/// The overload of the unary operator `op` (!, ~ or -) for `arg`.
Result<Overload> LookupUnary(Context& context,
                             core::UnaryOp op,
                             const type::Type* arg,
                             EvaluationStage earliest_stage,
                             const Source& source);

/// The overload of the binary operator `op` for `lhs` and `rhs`. `is_compound` names the
/// operator as a compound assignment (a += b) in messages; the overloads are the same.
Result<Overload> LookupBinary(Context& context,
                              core::BinaryOp op,
                              const type::Type* lhs,
                              const type::Type* rhs,
                              EvaluationStage earliest_stage,
                              const Source& source,
                              bool is_compound);

/// The overload of the value constructor or conversion of `kind` (a CtorConvKind value) for
/// `args`. `template_type` is the element type written after the name (the f32 of
/// vec3<f32>(...)), or null.
Result<Overload> LookupCtorConv(Context& context,
                                std::string_view name,
                                size_t kind,
                                const type::Type* template_type,
                                VectorRef<const type::Type*> args,
                                EvaluationStage earliest_stage,
                                const Source& source);

/// The text of a call as written: name, explicit template type, argument types.
std::string DescribeCall(std::string_view name,
                         VectorRef<const type::Type*> args,
                         const type::Type* template_type = nullptr);

/// Writes `overload` in its generic form, named `name`: parameters, result, and the constraints
/// of its templates.
void DescribeOverload(StringStream& out,
                      Context& context,
                      const OverloadRecord& overload,
                      std::string_view name);

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_TABLE_H_
