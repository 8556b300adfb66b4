// Builder: constants and literals, declared once each at module scope.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <utility>
#include <variant>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;
using core::type::Type;

/// A constant's scalar value as a double: an integer converted, nothing as 0.
double RealOf(const core::constant::Value* value) {
    // The value is kept in a local because std::get_if returns a pointer into the variant it is
    // given.
    const auto internal = value->InternalValue();
    if (auto* integer = std::get_if<core::AInt>(&internal)) {
        return static_cast<double>(integer->value);
    }
    if (auto* real = std::get_if<core::AFloat>(&internal)) {
        return real->value;
    }
    return 0.0;
}

/// The binary16 pattern of `value` after quantising it to f16.
uint16_t F16BitsOf(float value) {
    // For example, 1.0 gives 0x3C00. The result fits the low half of the 32-bit word that
    // GenerateScalarConstant emits.
    return core::f16(value).BitsRepresentation();
}

}  // namespace

// --- Constants and literals ----------------------------------------------------------------------

uint32_t Builder::GenerateConstantNull(const Type* type) {
    // The type comes first because SPIR-V wants it declared ahead of the constant that names it.
    // An id of 0 stands for failure throughout this code and is passed up unchanged.
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return 0;
    }
    // The map is keyed on the type, so each type gets one OpConstantNull and later calls return
    // its id without emitting anything.
    return null_constant_to_id_.GetOrCreate(type, [&]() -> uint32_t {
        const uint32_t id = NextId();
        module_.PushType(OpConstantNull, {type_id, id});
        return id;
    });
}

// Counts an array's or structure's elements against the zero-value budget at every use, even
// though GenerateConstantNull declares the null just once. Scalars, vectors and matrices are not
// counted. Once the budget refuses, the error is already recorded and 0 is returned.
uint32_t Builder::GenerateZeroValueUse(const Type* type) {
    if (type->IsAnyOf<core::type::Array, core::type::Struct>() &&
        !SpendZeroValueElements(zero_value_elements_of_.Of(type), type)) {
        return 0;
    }
    return GenerateConstantNull(type);
}

// The entry point for a constant used by an expression: it charges the budget and then generates.
// Elements inside a composite go through GenerateConstant directly, so a nested array is not
// charged a second time. A null value skips the charge and is left for GenerateConstant to report.
uint32_t Builder::GenerateConstantUse(const core::constant::Value* value) {
    if (value != nullptr && !SpendConstantUse(value)) {
        return 0;
    }
    return GenerateConstant(value);
}

// The value must not be null. False means an error has been recorded and the caller has to give
// up.
bool Builder::SpendConstantUse(const core::constant::Value* value) {
    if (!value->Type()->IsAnyOf<core::type::Array, core::type::Struct>()) {
        return true;
    }
    // Both budgets go in together, and the answer comes back as text: an empty string means the
    // copy was accepted, and otherwise the string is the message to report.
    const std::string refusal = core::SpendConstantCopy(
        value, zero_value_elements_of_, zero_value_elements_, constant_copy_elements_);
    if (refusal.empty()) {
        return true;
    }
    builder_.Diagnostics().AddError(diag::System::Writer, refusal);
    return false;
}

// Charges a stored array or structure to its own budget, stored_value_elements_, separate from the
// zero-value and constant-copy budgets. An expression without a type has nothing to count and
// passes.
bool Builder::SpendStoredValue(const ast::Expression* value) {
    const Type* type = builder_.TypeOf(value);
    if (type == nullptr) {
        return true;
    }
    // Without unwrapping, a reference to an array would not match the array test below and would
    // go uncounted.
    type = type->UnwrapRef();
    // A constant's copy is counted where it is used, by SpendConstantUse.
    if (!type->IsAnyOf<core::type::Array, core::type::Struct>() ||
        CountedConstantOf(value) != nullptr) {
        return true;
    }
    const uint64_t elements = zero_value_elements_of_.Of(type);
    if (stored_value_elements_.Spend(elements)) {
        return true;
    }
    builder_.Diagnostics().AddError(
        diag::System::Writer,
        core::StoredValueRefusal(type->FriendlyName(), stored_value_elements_, elements));
    return false;
}

// Finds the array or structure constant behind an expression, either its own constant value or one
// recorded for the `let` it names. Null means there is none to count, which is also the answer for
// a scalar, vector or matrix constant.
const core::constant::Value* Builder::CountedConstantOf(const ast::Expression* expr) {
    auto* value_sem = builder_.Sem().Get<sem::ValueExpression>(expr);
    if (value_sem == nullptr) {
        return nullptr;
    }
    if (const core::constant::Value* value = value_sem->ConstantValue()) {
        return value->Type()->IsAnyOf<core::type::Array, core::type::Struct>() ? value : nullptr;
    }
    // Reading a variable may be wrapped in a load, so the load is peeled off before asking whether
    // the expression names a variable.
    auto* user = value_sem->UnwrapLoad()->As<sem::VariableUser>();
    if (user != nullptr && !constant_lets_.IsEmpty()) {
        if (auto named = constant_lets_.Get(user->Variable())) {
            return *named;
        }
    }
    return nullptr;
}

// The type serves only to name the culprit in the error; the amount charged is `elements`.
bool Builder::SpendZeroValueElements(uint64_t elements, const Type* type) {
    if (zero_value_elements_.Spend(elements)) {
        return true;
    }
    builder_.Diagnostics().AddError(
        diag::System::Writer,
        core::ZeroValueRefusal(type->FriendlyName(), zero_value_elements_, elements));
    return false;
}

uint32_t Builder::GenerateConstant(const core::constant::Value* value) {
    if (value == nullptr) {
        KEST_ICE << "unhandled constant type: <none>";
        return 0;
    }
    // Tested ahead of the type dispatch, so every all-zero value, from a scalar to a whole
    // structure, collapses into one OpConstantNull without visiting its elements. It also applies
    // during recursion: in vec2<f32>(0, 1) the first element is the f32 null and the second an
    // OpConstant.
    if (value->AllZero()) {
        return GenerateConstantNull(value->Type());
    }
    const Type* type = value->Type();
    if (type->Is<core::type::Bool>()) {
        const auto internal = value->InternalValue();
        bool truth = false;
        if (auto* integer = std::get_if<core::AInt>(&internal)) {
            truth = integer->value != 0;
        } else if (auto* real = std::get_if<core::AFloat>(&internal)) {
            truth = real->value != 0.0;
        }
        return GenerateScalarConstant(ScalarConstant::Bool(truth));
    }
    if (type->Is<core::type::F32>()) {
        return GenerateScalarConstant(ScalarConstant::F32(static_cast<float>(RealOf(value))));
    }
    if (type->Is<core::type::F16>()) {
        return GenerateScalarConstant(
            ScalarConstant::F16Bits(F16BitsOf(static_cast<float>(RealOf(value)))));
    }
    if (type->Is<core::type::I32>()) {
        // Signed values go through their low 32 bits, so -1 travels as 0xFFFFFFFF and comes back
        // as -1.
        return GenerateScalarConstant(ScalarConstant::I32(static_cast<int32_t>(LowBitsOf(value))));
    }
    if (type->Is<core::type::U32>()) {
        return GenerateScalarConstant(ScalarConstant::U32(LowBitsOf(value)));
    }
    if (auto* vector = type->As<core::type::Vector>()) {
        return GenerateCompositeConstant(value, vector, vector->Width());
    }
    // A matrix is a composite of its columns, and each column recurses as a vector. A mat2x3
    // therefore has two operands, each the id of a vec3 constant.
    if (auto* matrix = type->As<core::type::Matrix>()) {
        return GenerateCompositeConstant(value, matrix, matrix->Columns());
    }
    if (IsExactly<core::type::Array>(type)) {
        auto* array = type->As<core::type::Array>();
        // An array sized by an override has no constant count here, so there is no element count
        // to build from.
        if (auto count = array->ConstantCount()) {
            return GenerateCompositeConstant(value, array, *count);
        }
        KEST_ICE << "array size is an override-expression, when expected a constant-expression.\n"
                    "Was the SubstituteOverride transform run?";
        return 0;
    }
    if (auto* str = type->As<core::type::Struct>()) {
        return GenerateCompositeConstant(value, str,
                                         static_cast<uint32_t>(str->Members().Length()));
    }
    KEST_ICE << "unhandled constant type: " << type->FriendlyName();
    return 0;
}

uint32_t Builder::GenerateCompositeConstant(const core::constant::Value* value,
                                            const Type* type,
                                            uint32_t count) {
    // There are two levels of sharing. This one recognises the same value object and skips the
    // walk over its elements; the lookup by operands below catches a different object with equal
    // contents.
    if (std::optional<uint32_t> known = composite_constant_to_id_.Get(value)) {
        return *known;
    }
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return 0;
    }
    // The second slot is the result id, left at 0 for now. The lookup key is copied from the list
    // in this state, so it depends on type and elements alone: two equal vec2 constants both give
    // {type, 0, x, y}. Filling in the id earlier would make every key unique.
    OperandList operands{type_id, 0u};
    operands.reserve(2 + count);
    for (uint32_t i = 0; i < count; i++) {
        // Elements are emitted before the composite because SPIR-V constants may refer only to ids
        // already declared. If one fails, nothing is cached for the composite.
        const uint32_t element_id = GenerateConstant(value->Index(i));
        if (element_id == 0) {
            return 0;
        }
        operands.emplace_back(element_id);
    }
    HashedOperandList key(operands);
    if (const uint32_t existing = LookupComposite(0, key)) {
        composite_constant_to_id_.Add(value, existing);
        return existing;
    }
    const uint32_t id = NextId();
    operands[1] = id;
    module_.PushType(OpConstantComposite, std::move(operands));
    RecordComposite(0, std::move(key), id);
    composite_constant_to_id_.Add(value, id);
    return id;
}

uint32_t Builder::GenerateScalarConstant(const ScalarConstant& constant) {
    if (auto id = scalar_constant_to_id_.Get(constant)) {
        return *id;
    }
    core::type::Manager& types = builder_.Types();
    // The kind decides the type, and a type that stays null ends in 0 below instead of an
    // instruction without a result type.
    const Type* type = nullptr;
    switch (constant.kind) {
        case ScalarConstant::Kind::kBool:
            type = types.GetBool();
            break;
        case ScalarConstant::Kind::kU32:
            type = types.GetU32();
            break;
        case ScalarConstant::Kind::kI32:
            type = types.GetI32();
            break;
        case ScalarConstant::Kind::kF32:
            type = types.GetF32();
            break;
        case ScalarConstant::Kind::kF16:
            type = types.GetF16();
            break;
    }
    if (type == nullptr) {
        return 0;
    }
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return 0;
    }
    const uint32_t id = NextId();
    // OpConstant carries its literal as one 32-bit word here. An f32 supplies its whole bit
    // pattern, while an f16 uses the low 16 bits, as in 0x3C00 for 1.0.
    const uint32_t bits = static_cast<uint32_t>(constant.value);
    switch (constant.kind) {
        case ScalarConstant::Kind::kBool:
            // A boolean has no literal operand; the opcode itself holds the value.
            module_.PushType(bits != 0 ? OpConstantTrue : OpConstantFalse, {type_id, id});
            break;
        case ScalarConstant::Kind::kU32:
        case ScalarConstant::Kind::kI32:
        case ScalarConstant::Kind::kF16:
        case ScalarConstant::Kind::kF32:
            module_.PushType(OpConstant, {type_id, id, bits});
            break;
    }
    scalar_constant_to_id_.Add(constant, id);
    return id;
}

uint32_t Builder::GenerateSplatConstant(const core::type::Vector* type, uint32_t scalar_id) {
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0 || scalar_id == 0) {
        return 0;
    }
    // Packs the width into the high half and the scalar's id into the low half: width 4 with id 27
    // gives 0x40000001B. The element type needs no place in the key because the scalar's id
    // already implies it.
    const uint64_t key = static_cast<uint64_t>(type->Width()) << 32 | scalar_id;
    return splat_constant_to_id_.GetOrCreate(key, [&]() -> uint32_t {
        const uint32_t id = NextId();
        OperandList operands{type_id, id};
        for (uint32_t i = 0; i < type->Width(); i++) {
            operands.emplace_back(scalar_id);
        }
        module_.PushType(OpConstantComposite, std::move(operands));
        return id;
    });
}

uint32_t Builder::GenerateLiteral(const ast::LiteralExpression* literal) {
    ScalarConstant constant;
    if (auto* boolean = literal->As<ast::BoolLiteralExpression>()) {
        constant = ScalarConstant::Bool(boolean->value);
    } else if (auto* integer = literal->As<ast::IntLiteralExpression>()) {
        // Going through unsigned types makes the cut to 32 bits well defined: -1 becomes
        // 0xFFFFFFFF, which the signed branch turns back into -1.
        const auto low_bits = static_cast<uint32_t>(static_cast<uint64_t>(integer->value));
        // A literal without a suffix is treated as i32. Unlike GenerateConstant, this path has no
        // zero test, so a literal 0 becomes an OpConstant with value 0 and not an OpConstantNull.
        if (integer->suffix == ast::IntLiteralExpression::Suffix::kU) {
            constant = ScalarConstant::U32(low_bits);
        } else {
            constant = ScalarConstant::I32(static_cast<int32_t>(low_bits));
        }
    } else if (auto* real = literal->As<ast::FloatLiteralExpression>()) {
        const float value = static_cast<float>(real->value);
        if (real->suffix == ast::FloatLiteralExpression::Suffix::kH) {
            constant = ScalarConstant::F16Bits(F16BitsOf(value));
        } else {
            constant = ScalarConstant::F32(value);
        }
    } else {
        KEST_ICE << "unknown literal type";
        return 0;
    }
    // Any error already in the diagnostics, not just one from this literal, stops the constant
    // from being emitted.
    if (builder_.Diagnostics().ContainsErrors()) {
        return 0;
    }
    return GenerateScalarConstant(constant);
}

}  // namespace kest::spirv::writer
