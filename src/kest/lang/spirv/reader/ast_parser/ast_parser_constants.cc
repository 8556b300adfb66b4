// ASTParser: constant expressions, null values, signedness and the overrides of spec constants.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/ast_parser_internal.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "source/opt/constants.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {

using namespace parser_detail;  // NOLINT(build/namespaces)

// --- Null values ---------------------------------------------------------------------------------

const ast::Expression* ASTParser::MakeNullValue(const Type* type) {
    // The comma makes one return statement do two things: the message goes to the fail stream,
    // which marks the parse as failed, and the caller gets null. The same form is used throughout,
    // with an empty TypedExpression or false as the last operand.
    if (type == nullptr) {
        return Fail() << "trying to create null value for a null type", nullptr;
    }
    // The kind is judged behind any alias, while the zero-value call further down is built from
    // `type` itself, so an aliased array or structure is still spelled by its alias.
    const Type* unwrapped = type->UnwrapAlias();
    if (unwrapped->Is<Bool>()) {
        return builder_.Literal(Source{}, false);
    }
    if (unwrapped->Is<U32>()) {
        return builder_.Literal(Source{}, uint32_t{0}, ast::IntLiteralExpression::Suffix::kU);
    }
    if (unwrapped->Is<I32>()) {
        return builder_.Literal(Source{}, int32_t{0}, ast::IntLiteralExpression::Suffix::kI);
    }
    if (unwrapped->Is<F32>()) {
        return builder_.Literal(Source{}, 0.0, ast::FloatLiteralExpression::Suffix::kF);
    }
    // Handles, pointers and void have no value to construct: a call of one would be no
    // expression at all.
    if (!unwrapped->IsAnyOf<Vector, Matrix, Array, Struct>()) {
        return Fail() << "can't make null value for type: " << unwrapped->ClassRecord().name,
               nullptr;
    }
    // A type called with no arguments is WGSL's zero value, which spares building one argument for
    // each component, element or member.
    return builder_.Call(Source{}, type->Build(builder_).expr,
                         kest::VectorRef<const ast::Expression*>{});
}

TypedExpression ASTParser::MakeNullExpression(const Type* type) {
    // When no null value can be made, `type` is still set but `expr` is null, so the result tests
    // false. Callers must test the whole result and not its type alone.
    return {type, MakeNullValue(type)};
}

// --- Constant expressions ------------------------------------------------------------------------

TypedExpression ASTParser::MakeConstantExpression(uint32_t id) {
    // After the first failure nothing more is built and no second message is added, so the error
    // text stays with the original cause.
    if (!success_) {
        return {};
    }
    // The workgroup size is what the entry point's attribute says: each component is its
    // recorded literal, the default value of a component that is a specialization constant.
    const WorkgroupSizeBuiltinInfo& workgroup_size = workgroup_size_builtin_;
    // Zero is never a valid SPIR-V id, so it stands for a module without this builtin. The test
    // also keeps the unset component ids, which are zero too, from being compared below.
    if (workgroup_size.builtin_constant_id != 0) {
        if (id == workgroup_size.builtin_constant_id) {
            // Each call comes back to the component lookup below and returns there. With recorded
            // values 8, 4 and 1 of type u32, the result is a three-component vector call on 8u, 4u
            // and 1u. It is built afresh at each use and never becomes a named const.
            const TypedExpression x = MakeConstantExpression(workgroup_size.x_constant_id);
            const TypedExpression y = MakeConstantExpression(workgroup_size.y_constant_id);
            const TypedExpression z = MakeConstantExpression(workgroup_size.z_constant_id);
            if (!x || !y || !z) {
                return {};
            }
            const Type* type = types_->Vector(x.type, 3);
            return {type,
                    builder_.Call(Source{}, type->Build(builder_).expr, x.expr, y.expr, z.expr)};
        }
        // This lookup comes before the one for overrides, so a component id gives its recorded
        // literal wherever it is used, not only inside the workgroup size. Moving it below would
        // make a specialized component refer to its override instead.
        const uint32_t* value = id == workgroup_size.x_constant_id   ? &workgroup_size.x_value
                                : id == workgroup_size.y_constant_id ? &workgroup_size.y_value
                                : id == workgroup_size.z_constant_id ? &workgroup_size.z_value
                                                                     : nullptr;
        if (value != nullptr) {
            const Type* type = ConvertType(workgroup_size.component_type_id);
            if (type == nullptr) {
                return {};
            }
            return MakeScalarConstantExpression(Source{}, type, *value);
        }
    }
    // Composite constants nest no deeper than their types, which ConvertType bounds; an
    // explicit stack still keeps the walk off the native one.
    const Instruction* inst = DefinitionOf(id);
    if (inst == nullptr) {
        return Fail() << "ID " << id << " is not a registered instruction", TypedExpression{};
    }
    // Refused before the result type is converted, so the message names the operation even if its
    // type could not be converted either.
    if (inst->opcode() == spv::Op::OpSpecConstantOp) {
        return Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite",
               TypedExpression{};
    }
    switch (inst->opcode()) {
        case spv::Op::OpConstantTrue:
        case spv::Op::OpConstantFalse:
        case spv::Op::OpConstant:
        case spv::Op::OpConstantNull:
        case spv::Op::OpConstantComposite:
        case spv::Op::OpUndef:
        case spv::Op::OpSpecConstantTrue:
        case spv::Op::OpSpecConstantFalse:
        case spv::Op::OpSpecConstant:
        case spv::Op::OpSpecConstantComposite:
            break;
        default:
            return Fail() << "unhandled constant instruction " << Print(*inst), TypedExpression{};
    }
    const Type* type = ConvertType(inst->type_id());
    if (type == nullptr) {
        // The result can be empty here with no failure recorded, when the type has no WGSL
        // counterpart. Callers therefore have to test the expression itself; `success()` alone
        // does not tell them that a value was made.
        return {};
    }
    const Source source = SourceOf(inst);
    // A scalar specialization constant is named by its override; one that has none is not a
    // value WGSL can give.
    if (scalar_spec_constants_.count(id)) {
        // An id gets into this set only after EmitSpecConstantOverrides has declared its override,
        // so that pass must run before expressions are requested. Both sides ask the namer with
        // the same id, which is what ties this identifier to the declaration.
        return {type, builder_.Expr(builder_.Ident(source, namer_.GetOrMakeName(id)))};
    }
    switch (inst->opcode()) {
        case spv::Op::OpSpecConstantTrue:
        case spv::Op::OpSpecConstantFalse:
        case spv::Op::OpSpecConstant:
            return Fail() << "unhandled constant instruction " << Print(*inst), TypedExpression{};
        case spv::Op::OpConstantTrue:
            return {type, builder_.Literal(source, true)};
        case spv::Op::OpConstantFalse:
            return {type, builder_.Literal(source, false)};
        case spv::Op::OpConstant: {
            const Type* scalar = type->UnwrapAlias();
            if (!scalar->Is<I32>() && !scalar->Is<U32>() && !scalar->Is<F32>()) {
                return Fail() << "unhandled constant type " << DescribeType(inst->type_id()),
                       TypedExpression{};
            }
            const TypedExpression value =
                MakeScalarConstantExpression(source, type, inst->GetSingleWordInOperand(0));
            // The scalar helper returns the plain scalar type; putting `type` back keeps an alias
            // the constant was declared with. A failed value gets a null type, so the result is
            // wholly empty.
            return {value ? type : nullptr, value.expr};
        }
        case spv::Op::OpConstantNull:
        case spv::Op::OpUndef:
            // An undefined value may be anything, so zero is a valid choice, and it makes the
            // result the same at each use.
            return MakeNullExpression(type);
        default:
            break;
    }
    // A composite: named once as a module-scope const when it is used more than once.
    if (inst->opcode() == spv::Op::OpSpecConstantComposite) {
        return Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite",
               TypedExpression{};
    }
    // From the second request on, a shared composite is only its name; the const was declared by
    // the first request. Without this lookup each request would add another declaration.
    if (auto it = composite_constant_names_.find(id); it != composite_constant_names_.end()) {
        return {type, builder_.Expr(builder_.Ident(source, it->second))};
    }
    if (const auto* constant = constant_mgr_->FindDeclaredConstant(id);
        constant != nullptr && constant->IsZero()) {
        // An all-zero composite becomes a call without arguments. It is short enough to repeat at
        // each use, so it returns before the constituents are walked and before a const could be
        // declared.
        return {type, builder_.Call(source, type->Build(builder_).expr,
                                    kest::VectorRef<const ast::Expression*>{})};
    }
    kest::Vector<const ast::Expression*, 4> args;
    bool all_same = true;
    for (uint32_t i = 0; i < inst->NumInOperands(); i++) {
        const uint32_t constituent = inst->GetSingleWordInOperand(i);
        TypedExpression element = MakeConstantExpression(constituent);
        if (!element) {
            // A constituent may be empty without a failure, when its type has no WGSL counterpart.
            // The composite cannot be built without it, so that becomes a failure here; one
            // already recorded is not reported twice.
            if (success_) {
                Fail() << "invalid constant with ID " << constituent;
            }
            return {};
        }
        // Ids are compared, not values: constituents 5, 5, 5, 5 count as the same, while 5, 5, 5,
        // 6 do not, even if constants 5 and 6 hold equal values.
        all_same = all_same && constituent == inst->GetSingleWordInOperand(0);
        args.Push(element.expr);
    }
    // One scalar argument fills a whole vector in WGSL, so four equal constituents shrink to one.
    // Arrays, structures and matrices have no such form and keep their full list. The emptiness
    // test matters because resizing an empty list to 1 would add an element that is no expression.
    if (all_same && type->Is<Vector>() && !args.IsEmpty()) {
        args.Resize(1);
    }
    const ast::Expression* call = builder_.Call(source, type->Build(builder_).expr, args);
    // NumUses includes debug instructions, so a constant with an OpName and a single real use
    // counts 2 and is declared as a const. Only a count of exactly 1 is written in place.
    if (NumUses(id) == 1) {
        return {type, call};
    }
    const std::string name = namer_.GetOrMakeName(id);
    const Symbol symbol = builder_.Symbols().Register(name);
    auto* decl = builder_.Const(source, builder_.Ident(symbol), type->Build(builder_), call);
    builder_.AST()->AddGlobalVariable(decl);
    composite_constant_names_[id] = symbol;
    return {type, builder_.Expr(builder_.Ident(source, symbol))};
}

TypedExpression ASTParser::MakeScalarConstantExpression(const Source& source,
                                                        const Type* type,
                                                        uint32_t word) {
    const Type* scalar = type != nullptr ? type->UnwrapAlias() : nullptr;
    if (scalar != nullptr && scalar->Is<I32>()) {
        // The 32 bits are kept and only read as signed: 0xFFFFFFFF gives -1i here and 4294967295u
        // in the unsigned case below.
        return {types_->I32(), builder_.Literal(source, static_cast<int32_t>(word),
                                                ast::IntLiteralExpression::Suffix::kI)};
    }
    if (scalar != nullptr && scalar->Is<U32>()) {
        return {types_->U32(),
                builder_.Literal(source, word, ast::IntLiteralExpression::Suffix::kU)};
    }
    if (scalar != nullptr && scalar->Is<F32>()) {
        float value;
        static_assert(sizeof(value) == sizeof(word));
        // The word holds the bits of the float, so it is copied rather than converted: 0x3F800000
        // becomes 1.0, where a numeric conversion would give 1065353216.0.
        std::memcpy(&value, &word, sizeof(value));
        // Written so that a NaN fails too: no WGSL constant expression evaluates to one.
        constexpr float kLargest = std::numeric_limits<float>::max();
        // Infinities fail as well: 0x7F800000 is greater than the largest finite value. The bounds
        // themselves are accepted.
        if (!(value <= kLargest && value >= -kLargest)) {
            return Fail() << "value cannot be represented as 'f32': " << value, TypedExpression{};
        }
        // Widening a float to double is exact, so the literal carries the same value as the word.
        return {types_->F32(), builder_.Literal(source, static_cast<double>(value),
                                                ast::FloatLiteralExpression::Suffix::kF)};
    }
    return Fail() << "expected scalar constant", TypedExpression{};
}

TypedExpression ASTParser::RectifySignedness(TypedExpression expr, const Type* want) {
    if (!expr || want == nullptr || expr.type == want) {
        return expr;
    }
    const Type* have = expr.type->UnwrapAlias();
    const Type* target = want->UnwrapAlias();
    // An i32 and an alias of i32 need no bitcast. The expression then keeps its own type, so the
    // returned type may be the alias or the plain type rather than `want`.
    if (have == target) {
        return expr;
    }
    // Only integer scalars and vectors are cast; a float or bool comes back unchanged even though
    // `want` differs. Component counts are not compared, so `want` must have the same shape as the
    // expression.
    if (have->IsIntegerScalarOrVector() && target->IsIntegerScalarOrVector()) {
        return {want, builder_.Bitcast(Source{}, want->Build(builder_), expr.expr)};
    }
    return expr;
}

// --- Specialization constants --------------------------------------------------------------------

bool ASTParser::EmitSpecConstantOverrides() {
    for (const Instruction& inst : ir_module_->types_values()) {
        const spv::Op op = inst.opcode();
        // An operation on specialization constants is refused only where a value asks for it.
        if (op != spv::Op::OpSpecConstantTrue && op != spv::Op::OpSpecConstantFalse &&
            op != spv::Op::OpSpecConstant) {
            continue;
        }
        const uint32_t id = inst.result_id();
        const Type* type = ConvertType(inst.type_id());
        const ast::Expression* init = nullptr;
        if (op == spv::Op::OpSpecConstant) {
            const Type* scalar = type != nullptr ? type->UnwrapAlias() : nullptr;
            if (scalar == nullptr ||
                !(scalar->Is<I32>() || scalar->Is<U32>() || scalar->Is<F32>())) {
                return Fail() << " invalid result type for OpSpecConstant " << Print(inst), false;
            }
            // Only the first word is read: every type WGSL has here is 32 bits wide.
            TypedExpression value =
                MakeScalarConstantExpression(SourceOf(&inst), type, inst.GetSingleWordInOperand(0));
            if (!value) {
                return false;
            }
            init = value.expr;
        } else if (type == nullptr) {
            // A boolean whose type did not convert gets no override and is skipped, whereas
            // OpSpecConstant fails above. If the conversion recorded a failure, the final
            // `success_` still reports it.
            continue;
        } else {
            init = builder_.Literal(SourceOf(&inst), op == spv::Op::OpSpecConstantTrue);
        }
        kest::Vector<const ast::Attribute*, 1> attributes;
        for (const Decoration& decoration : DecorationsOf(id)) {
            // A SpecId is two words, the kind and the id. The first one found is used and ends the
            // search; without one the override has no id attribute. The largest id accepted is
            // 65535, so 65536 fails.
            if (decoration.size() == 2 && decoration[0] == Word(spv::Decoration::SpecId)) {
                if (decoration[1] > 65535) {
                    return Fail() << "SpecId too large. WGSL override IDs must be between 0 and "
                                     "65535: ID %"
                                  << id << " has SpecId " << decoration[1],
                           false;
                }
                attributes.Push(builder_.create<ast::IdAttribute>(
                    Source{}, builder_.Literal(Source{}, decoration[1],
                                               ast::IntLiteralExpression::Suffix::kNone)));
                break;
            }
        }
        // Only constants that really got a declaration are recorded. One left out is absent from
        // the set, so MakeConstantExpression fails when something uses it instead of naming an
        // override that does not exist.
        if (MakeOverride(inst, type, init, attributes) != nullptr) {
            scalar_spec_constants_.insert(id);
        }
    }
    return success_;
}

const ast::Override* ASTParser::MakeOverride(const Instruction& inst,
                                             const Type* type,
                                             const ast::Expression* initializer,
                                             kest::VectorRef<const ast::Attribute*> attributes) {
    DecorationAttributes decorations;
    for (auto* attr : attributes) {
        decorations.list.Push(attr);
    }
    // The address of `type` is passed, so the call may replace it; the declaration below must
    // therefore build the type after this call, not before.
    if (!ConvertDecorationsForVariable(inst.result_id(), &type, &decorations, false)) {
        return nullptr;
    }
    const std::string name = namer_.GetOrMakeName(inst.result_id());
    auto* decl =
        builder_.create<ast::Override>(SourceOf(&inst), builder_.Ident(Source{}, name),
                                       type->Build(builder_), initializer, decorations.list);
    builder_.AST()->AddGlobalVariable(decl);
    return decl;
}

}  // namespace kest::spirv::reader::ast_parser
