// For tests: runs a WGSL function of a resolved program on constant arguments, every operation
// done by the constant evaluator with the run-time semantics of the language.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_FUNCTION_EVALUATOR_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_FUNCTION_EVALUATOR_FOR_TESTING_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/intrinsic/table.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/intrinsic/table.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::ast::transform {

/// Calls a function of a resolved program with constant arguments, the way a GPU would run it:
/// each operator, builtin, constructor and conversion of the body is folded by the constant
/// evaluator in its run-time mode, where what would be a shader-creation error in a constant
/// expression (a shift by 32 or more, say) takes the language's run-time result instead. It
/// follows `let`, `var`, assignments to variables, `if` and `return`, and calls of other functions
/// of the program: the shapes of generated helper functions. Anything else stops the run with an
/// error.
class FunctionEvaluator {
  public:
    using Value = core::constant::Value;

    // Keeps a reference to program, which must outlive the evaluator. One evaluator can make
    // several calls: constants, symbols and diagnostics are shared between them, while variables
    // live in a frame made for each call.
    explicit FunctionEvaluator(const Program& program)
        : program_(program),
          constants_(core::constant::Manager::Wrap(program.Constants())),
          symbols_(SymbolTable::Wrap(program.Symbols())),
          eval_(constants_, diagnostics_, /* runtime_semantics */ true) {}

    /// The value that function `name` returns for `args`, or null with `Error()` saying why.
    const Value* Call(std::string_view name, VectorRef<const Value*> args) {
        // Fail keeps the first message it gets, so one left from an earlier run would hide the
        // cause of a new failure.
        error_.clear();
        for (const Function* fn : program_.AST()->functions) {
            if (fn->name->symbol.NameView() == name) {
                return Call(program_.Sem().Get(fn), args);
            }
        }
        return Fail("no function named " + std::string(name));
    }

    // Empty after a successful run. The next call by name clears it.
    const std::string& Error() const { return error_; }

    /// Checks the arguments of every call of a builtin: a non-empty message stops the run. A
    /// test states here what the target's native instruction requires of its operands, which
    /// the constant evaluator, following WGSL, does not.
    using Precondition =
        std::function<std::string(wgsl::BuiltinFn fn, VectorRef<const Value*> args)>;
    // An empty function turns the checks off.
    void SetPrecondition(Precondition precondition) { precondition_ = std::move(precondition); }

    core::constant::Manager& Constants() { return constants_; }

    const Value* U32(uint32_t v) { return constants_.Get(core::u32(v)); }
    const Value* I32(int32_t v) { return constants_.Get(core::i32(v)); }
    const Value* F32(float v) { return constants_.Get(core::f32(v)); }
    /// A vector of the elements' type.
    const Value* Vec(VectorRef<const Value*> elements) {
        // Needs at least one element, because the first one supplies the element type. The count
        // supplies the width: three f32 values make a vec3<f32>.
        const core::type::Type* type =
            constants_.types.GetVec(elements[0]->Type(), static_cast<uint32_t>(elements.Length()));
        return constants_.Composite(type, elements);
    }

  private:
    using Frame = Hashmap<const sem::Variable*, const Value*, 16>;

    // Returns null so that a caller can report and leave in one statement. Only the first message
    // is kept, so the innermost cause survives while the failure passes up through the nested
    // calls.
    const Value* Fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return nullptr;
    }

    // Serves both the outer call by name and the calls met inside a body. The argument count is
    // checked here, but the argument types are not compared with the parameters.
    const Value* Call(const sem::Function* fn, VectorRef<const Value*> args) {
        if (fn == nullptr || fn->Parameters().Length() != args.Length()) {
            return Fail("wrong function or arguments");
        }
        // A new frame for each call keeps the caller's variables out of the callee, and lets a
        // function called twice start afresh.
        Frame frame;
        for (size_t i = 0; i < args.Length(); i++) {
            frame.Replace(fn->Parameters()[i], args[i]);
        }
        const Value* result = nullptr;
        // Run can succeed and still leave result null, when the body ends without reaching a
        // return. That is reported as an error below, since a caller needs a value.
        if (!Run(fn->Declaration()->body, frame, result)) {
            return nullptr;
        }
        return result != nullptr ? result : Fail("the function did not return a value");
    }

    /// Runs `statement`; false after an error. `result` is set by a return.
    bool Run(const Statement* statement, Frame& frame, const Value*& result) {
        // A non-null result means that a return has run, perhaps deep inside a nested if, so the
        // remaining statements of this block are skipped, and those of the enclosing blocks in
        // turn. Blocks share the function's frame; shadowed names don't collide, as the keys are
        // semantic variables and not names.
        if (auto* block = statement->As<BlockStatement>()) {
            for (const Statement* inner : block->statements) {
                if (!Run(inner, frame, result)) {
                    return false;
                }
                if (result != nullptr) {
                    return true;
                }
            }
            return true;
        }
        if (auto* decl = statement->As<VariableDeclStatement>()) {
            const sem::Variable* variable = program_.Sem().Get(decl->variable);
            // A declaration without an initializer starts at zero, as WGSL requires. The type of a
            // var is a reference, so it is unwrapped to get the type of the stored value.
            const Value* value = decl->variable->initializer != nullptr
                                     ? Evaluate(decl->variable->initializer, frame)
                                     : constants_.Zero(variable->Type()->UnwrapRef());
            if (value == nullptr) {
                return false;
            }
            frame.Replace(variable, value);
            return true;
        }
        if (auto* assign = statement->As<AssignmentStatement>()) {
            auto* target = program_.Sem().Get(assign->lhs);
            // Only a whole variable can be the target. An assignment to a component such as v.x
            // has no variable user on its left side and stops the run.
            auto* user = target != nullptr ? target->As<sem::VariableUser>() : nullptr;
            if (user == nullptr) {
                Fail("can only assign to a variable");
                return false;
            }
            const Value* value = Evaluate(assign->rhs, frame);
            if (value == nullptr) {
                return false;
            }
            frame.Replace(user->Variable(), value);
            return true;
        }
        if (auto* ret = statement->As<ReturnStatement>()) {
            // A null result here means that the evaluation failed, and the false returned with it
            // keeps it apart from a block that simply ran to its end.
            result = Evaluate(ret->value, frame);
            return result != nullptr;
        }
        if (auto* if_stmt = statement->As<IfStatement>()) {
            const Value* condition = Evaluate(if_stmt->condition, frame);
            if (condition == nullptr) {
                return false;
            }
            // Only the chosen branch runs, so an unsupported statement in the other one does no
            // harm. With a false condition and no else, the run goes on after the if.
            if (condition->ValueAs<bool>()) {
                return Run(if_stmt->body, frame, result);
            }
            return if_stmt->else_statement == nullptr ||
                   Run(if_stmt->else_statement, frame, result);
        }
        // Loops, among others, end here. The message gives the class of the syntax node, which
        // shows which case is not covered.
        Fail(std::string("unhandled statement ") + statement->ClassRecord().name);
        return false;
    }

    // Built for each lookup over the same type manager and diagnostics list, so that Fold can put
    // the reason for a failed lookup in its message.
    core::intrinsic::Context Context() {
        return core::intrinsic::Context{wgsl::intrinsic::WgslTable, constants_.types, symbols_,
                                        diagnostics_};
    }

    /// Calls the evaluator of a looked-up overload.
    const Value* Fold(const Result<core::intrinsic::Overload>& overload,
                      const core::type::Type* type,
                      VectorRef<const Value*> args,
                      const Source& source) {
        // Covers two cases: no overload matches the operand types, or the matching one has no
        // constant evaluator. The diagnostics gathered so far come before the source position.
        if (overload != Success || overload->evaluator == nullptr) {
            return Fail(diagnostics_.Str() + "no constant evaluator for an operation at " +
                        std::to_string(source.range.begin.line) + ":" +
                        std::to_string(source.range.begin.column));
        }
        // The overload stores a pointer to a member function of the evaluator, so it is called
        // through eval_, which was set up with run-time semantics.
        auto folded = (eval_.*(overload->evaluator))(type, args, source);
        if (folded != Success || folded.Get() == nullptr) {
            return Fail("the evaluation failed at " + std::to_string(source.range.begin.line) +
                        ":" + std::to_string(source.range.begin.column));
        }
        return folded.Get();
    }

    // Reading a var has a reference type, while overloads are matched on value types: a reference
    // to u32 becomes u32.
    static const core::type::Type* TypeOf(const sem::ValueExpression* expr) {
        return expr->Type()->UnwrapRef();
    }

    // Recursive: operands are evaluated first and then folded. The order of the cases matters,
    // with known constants and variables taken before the operators.
    const Value* Evaluate(const Expression* expr, Frame& frame) {
        const sem::ValueExpression* value = program_.Sem().Get(expr);
        if (value == nullptr) {
            return Fail("an expression without semantic information");
        }
        // Values that the resolver already knows are used as they are. Literals are handled here,
        // which is why no case for them follows.
        if (value->ConstantValue() != nullptr) {
            return value->ConstantValue();
        }
        // Looks through wrappers such as the load of a var, so that the variable, swizzle or call
        // beneath can be recognised.
        const sem::ValueExpression* inner = value->Unwrap();
        if (auto* user = inner->As<sem::VariableUser>()) {
            // Parameters and local declarations are put in the frame by Call and Run. A
            // module-scope var has no entry there, so reading one is an error.
            std::optional<const Value*> found = frame.Get(user->Variable());
            return found ? *found : Fail("a variable without a value");
        }
        if (auto* binary = expr->As<BinaryExpression>()) {
            // Both sides are evaluated whatever the operator is, including && and ||, before
            // either is checked. If both fail, the message of the left one is kept.
            const Value* lhs = Evaluate(binary->lhs, frame);
            const Value* rhs = Evaluate(binary->rhs, frame);
            if (lhs == nullptr || rhs == nullptr) {
                return nullptr;
            }
            auto context = Context();
            // The lookup asks for the constant stage although the operands are not constants in
            // the shader, because the result is folded here and now.
            auto overload = core::intrinsic::LookupBinary(
                context, binary->op, TypeOf(program_.Sem().Get(binary->lhs)),
                TypeOf(program_.Sem().Get(binary->rhs)), core::EvaluationStage::kConstant,
                expr->source, false);
            return Fold(overload, TypeOf(value), Vector<const Value*, 2>{lhs, rhs}, expr->source);
        }
        if (auto* unary = expr->As<UnaryOpExpression>()) {
            const Value* operand = Evaluate(unary->expr, frame);
            if (operand == nullptr) {
                return nullptr;
            }
            auto context = Context();
            auto overload = core::intrinsic::LookupUnary(
                context, unary->op, TypeOf(program_.Sem().Get(unary->expr)),
                core::EvaluationStage::kConstant, expr->source);
            return Fold(overload, TypeOf(value), Vector<const Value*, 1>{operand}, expr->source);
        }
        if (auto* index = expr->As<IndexAccessorExpression>()) {
            const Value* object = Evaluate(index->object, frame);
            const Value* idx = Evaluate(index->index, frame);
            if (object == nullptr || idx == nullptr) {
                return nullptr;
            }
            // The object is evaluated as a whole and one element is then taken from it. Its
            // unwrapped type is passed along, so indexing a var works as indexing a value does.
            auto element = eval_.Index(object, TypeOf(program_.Sem().Get(index->object)), idx,
                                       index->index->source);
            return element == Success ? element.Get() : Fail("an index out of range");
        }
        if (auto* swizzle = inner->As<sem::Swizzle>()) {
            // Only a member accessor has swizzle semantics, so the cast holds. The indices follow
            // the written order: v.zx gives 2, 0.
            auto* member = static_cast<const MemberAccessorExpression*>(expr);
            const Value* object = Evaluate(member->object, frame);
            if (object == nullptr) {
                return nullptr;
            }
            auto swizzled = eval_.Swizzle(TypeOf(swizzle), object, swizzle->Indices());
            return swizzled == Success ? swizzled.Get() : Fail("a failed swizzle");
        }
        if (auto* call = inner->As<sem::Call>()) {
            return EvaluateCall(static_cast<const CallExpression*>(expr), call, frame);
        }
        // Access to a structure member ends here, since only swizzles are handled above.
        return Fail(std::string("unhandled expression ") + expr->ClassRecord().name);
    }

    // Evaluates the arguments from left to right, stopping at the first failure, and then acts on
    // the kind of target: builtin, conversion, constructor or function of the program.
    const Value* EvaluateCall(const CallExpression* expr, const sem::Call* call, Frame& frame) {
        Vector<const Value*, 4> args;
        Vector<const core::type::Type*, 4> types;
        for (size_t i = 0; i < expr->args.Length(); i++) {
            const Value* arg = Evaluate(expr->args[i], frame);
            if (arg == nullptr) {
                return nullptr;
            }
            args.Push(arg);
            // Kept in step with args, index by index: the types choose the overload and the values
            // feed it.
            types.Push(TypeOf(call->Arguments()[i]));
        }
        const core::type::Type* type = call->Type();
        auto context = Context();
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            if (precondition_) {
                // Runs before the builtin is folded and sees the evaluated arguments. A message
                // such as "bad width" is reported after the builtin's name and a colon, and the
                // builtin is then not evaluated.
                std::string broken = precondition_(builtin->Fn(), args);
                if (!broken.empty()) {
                    return Fail(std::string(builtin->str()) + ": " + broken);
                }
            }
            auto overload = core::intrinsic::LookupFn(
                context, builtin->str(), static_cast<size_t>(builtin->Fn()), types,
                core::EvaluationStage::kConstant, expr->source);
            return Fold(overload, type, args, expr->source);
        }
        if (call->Target()->Is<sem::ValueConversion>()) {
            auto converted = eval_.Convert(type, args[0], expr->source);
            return converted == Success ? converted.Get() : Fail("a failed conversion");
        }
        if (call->Target()->Is<sem::ValueConstructor>()) {
            // A constructor without arguments, such as vec4<f32>(), gives the zero value of its
            // type. This comes before the choice of kind, so it also serves types that the choice
            // rejects.
            if (args.IsEmpty()) {
                return constants_.Zero(type);
            }
            // Stays null for scalars; only a vector constructor passes an element type to the
            // lookup.
            const core::type::Type* element = nullptr;
            core::intrinsic::CtorConvKind kind = core::intrinsic::CtorConvKind::kNone;
            if (auto* vector = type->As<core::type::Vector>()) {
                element = vector->ElementType();
                // Relies on the kinds for vectors of width 2, 3 and 4 being consecutive: width 3
                // gives kVec2 + 3 - 2, the one right after kVec2.
                kind = static_cast<core::intrinsic::CtorConvKind>(
                    static_cast<uint32_t>(core::intrinsic::CtorConvKind::kVec2) + vector->Width() -
                    2);
            } else if (type->Is<core::type::I32>()) {
                kind = core::intrinsic::CtorConvKind::kI32;
            } else if (type->Is<core::type::U32>()) {
                kind = core::intrinsic::CtorConvKind::kU32;
            } else if (type->Is<core::type::F32>()) {
                kind = core::intrinsic::CtorConvKind::kF32;
            } else if (type->Is<core::type::F16>()) {
                kind = core::intrinsic::CtorConvKind::kF16;
            } else if (type->Is<core::type::Bool>()) {
                kind = core::intrinsic::CtorConvKind::kBool;
            } else {
                // Matrices, arrays and structures built from arguments stop here.
                return Fail("a constructor of an unhandled type");
            }
            auto overload = core::intrinsic::LookupCtorConv(
                context, core::intrinsic::CtorConvKindName(kind), static_cast<size_t>(kind),
                element, types, core::EvaluationStage::kConstant, expr->source);
            return Fold(overload, type, args, expr->source);
        }
        if (auto* fn = call->Target()->As<sem::Function>()) {
            // Goes to the overload that leaves error_ alone, so a failure in the callee reaches
            // the outermost caller with its message intact.
            return Call(fn, args);
        }
        return Fail("an unhandled call target");
    }

    const Program& program_;
    core::constant::Manager constants_;
    SymbolTable symbols_;
    // Written to by lookups and by eval_, and read by Fold for its message.
    diag::List diagnostics_;
    // Declared after constants_ and diagnostics_ because it is constructed from them, and members
    // are initialized in order of declaration.
    core::constant::Eval eval_;
    std::string error_;
    Precondition precondition_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_FUNCTION_EVALUATOR_FOR_TESTING_H_
