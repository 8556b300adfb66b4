// Builder: calls of functions and builtins, with the atomic and barrier builtins.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <array>
#include <optional>
#include <utility>

#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/member_accessor_expression.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;
using core::type::Type;

}  // namespace

// --- Calls and builtin functions -----------------------------------------------------------------

uint32_t Builder::GenerateCallExpression(const ast::CallExpression* expr) {
    // The semantic node, not the syntax, decides what a call means, since a function call, a
    // builtin and a type constructor all look alike in the source. An id of 0 means failure here
    // and in the helpers below, as SPIR-V has no id 0, so callers must test for it before using a
    // result.
    auto* call = As<sem::Call>(builder_.Sem().Get(expr));
    if (call == nullptr || !IsExactly<sem::Call>(call)) {
        KEST_ICE << "unhandled call target: <none>";
        return 0;
    }
    const sem::CallTarget* target = call->Target();
    if (auto* function = target->As<sem::Function>()) {
        return GenerateFunctionCall(call, function);
    }
    if (auto* builtin = target->As<sem::BuiltinFn>()) {
        return GenerateBuiltinCall(call, builtin);
    }
    // Conversions and constructors have no callee to look up, so they go to the shared value
    // construction path instead of becoming an OpFunctionCall.
    if (target->IsAnyOf<sem::ValueConversion, sem::ValueConstructor>()) {
        return GenerateValueConstructorOrConversion(call, nullptr);
    }
    KEST_ICE << "unhandled call target: " << target->ClassRecord().name;
    return 0;
}

uint32_t Builder::GenerateFunctionCall(const sem::Call* call, const sem::Function* function) {
    // OpFunctionCall needs a result type and a result id even when the callee returns nothing, so
    // the void type is generated like any other.
    const uint32_t type_id = GenerateType(call->Type());
    if (type_id == 0) {
        return 0;
    }
    const uint32_t result_id = NextId();
    const Symbol name = function->Declaration()->name->symbol;
    // Only functions already entered in function_to_id_ can be found, so a callee must be
    // registered before the body of its caller is generated.
    const uint32_t function_id = function_to_id_.Get(name).value_or(0);
    if (function_id == 0) {
        KEST_ICE << "unable to find called function: " << NameOf(name);
        return 0;
    }
    OperandList operands{type_id, result_id, function_id};
    // Each argument emits its own instructions while the operand list is being filled. The call
    // itself is pushed after the loop, so every argument id is defined before the call uses it.
    for (const ast::Expression* arg : call->Declaration()->args) {
        const uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            return 0;
        }
        if (!IsPassablePointer(builder_.TypeOf(arg), id)) {
            return 0;
        }
        operands.emplace_back(id);
    }
    if (!push_function_instruction(OpFunctionCall, std::move(operands))) {
        return 0;
    }
    return result_id;
}

// Accepts any non-pointer at once. A pointer must pass two independent tests, on its address space
// and on what its id stands for: with a function variable v, &v passes because the id belongs to
// v, whereas &v.x yields an access chain id that is not a declared variable.
bool Builder::IsPassablePointer(const Type* type, uint32_t id) {
    auto* pointer = type->As<core::type::Pointer>();
    if (pointer == nullptr) {
        return true;
    }
    // Without the VariablePointers capability, SPIR-V takes a pointer argument only when it
    // points into function, private, workgroup or handle memory and is a whole variable or a
    // parameter. The direct variable access rewrite of the sanitiser specialises the other
    // pointer parameters away.
    const core::AddressSpace space = pointer->AddressSpace();
    // Storage and uniform pointers fail this test even when they point to a whole variable.
    const bool passable_space =
        space == core::AddressSpace::kFunction || space == core::AddressSpace::kPrivate ||
        space == core::AddressSpace::kWorkgroup || space == core::AddressSpace::kHandle;
    // A `let` is registered with its initializer's id, which may be an access chain.
    const std::optional<const sem::Variable*> var = id_to_var_.Get(id);
    const bool whole_variable =
        var.has_value() && *var != nullptr && !(*var)->Declaration()->Is<ast::Let>();
    if (passable_space && whole_variable) {
        return true;
    }
    // The message separates the two failures: a passable space means that the pointer was not a
    // whole variable, otherwise the space itself is named as the cause.
    KEST_ICE << "a pointer argument into " << core::ToString(space)
             << (passable_space ? " memory that is not a whole variable" : " memory")
             << " should have been removed by the DirectVariableAccess transform";
    return false;
}

uint32_t Builder::GenerateBuiltinCall(const sem::Call* call, const sem::BuiltinFn* builtin) {
    using wgsl::BuiltinFn;
    // The id is reserved before the arguments are generated, so it is often lower than the ids of
    // its own operands. That is valid, because SPIR-V orders definitions by instruction position
    // and not by id number.
    const uint32_t result_id = NextId();
    const uint32_t result_type_id = GenerateType(builtin->ReturnType());
    if (result_type_id == 0) {
        return 0;
    }

    // The plain derivative opcodes need no extra capability, but the Fine and Coarse forms require
    // DerivativeControl to be declared in the module.
    if (builtin->IsFineDerivative() || builtin->IsCoarseDerivative()) {
        module_.PushCapability(CapabilityDerivativeControl);
    }
    if (builtin->IsImageQuery()) {
        module_.PushCapability(CapabilityImageQuery);
    }

    // The next three families build their own operand lists and report success as a bool, which is
    // turned back into the id-or-zero convention here.
    if (builtin->IsTexture()) {
        return GenerateTextureBuiltin(call, builtin, result_type_id, result_id) ? result_id : 0;
    }
    // A barrier defines no result, so the returned id names nothing in the module. It only tells
    // the caller that generation succeeded and must not be used as an operand.
    if (builtin->IsBarrier()) {
        return GenerateBarrierBuiltin(builtin) ? result_id : 0;
    }
    if (builtin->IsAtomic()) {
        return GenerateAtomicBuiltin(call, builtin, result_type_id, result_id) ? result_id : 0;
    }

    // The remaining builtins share one path: the switch chooses op and may extend the operands,
    // then the loop at the end appends the arguments in source order. Cases whose arguments need
    // reordering, widening or no instruction at all return from inside the switch.
    OperandList operands{result_type_id, result_id};
    uint32_t op = 0;

    auto generate_argument_value = [&](size_t i) {
        return GenerateBuiltinArgument(call, builtin, i);
    };
    // OpExtInst expects the import id and the instruction number between the result id and the
    // arguments, so this has to run before the argument loop. For min(a, b) the list becomes type,
    // result, import, instruction, a, b.
    auto use_glsl_std450 = [&](uint32_t instruction) {
        operands.emplace_back(GenerateGlslStd450Import());
        operands.emplace_back(instruction);
        op = OpExtInst;
    };
    auto parameter_type = [&](size_t i) { return builtin->Parameters()[i]->Type(); };

    switch (builtin->Fn()) {
        case BuiltinFn::kAbs:
            // An unsigned value is its own absolute value, so no instruction is emitted and the
            // reserved result id goes unused. A signed abs would read 0xFFFFFFFF as -1 and return
            // 1.
            if (builtin->ReturnType()->IsUnsignedIntegerScalarOrVector()) {
                return generate_argument_value(0);
            }
            use_glsl_std450(GlslStd450InstructionFor(builtin));
            break;
        case BuiltinFn::kAll:
        case BuiltinFn::kAny:
            // OpAll and OpAny accept boolean vectors only. For a single bool the answer is the
            // argument itself, so its id is returned directly.
            if (IsExactly<core::type::Bool>(parameter_type(0))) {
                return generate_argument_value(0);
            }
            op = builtin->Fn() == BuiltinFn::kAll ? OpAll : OpAny;
            break;
        // The argument is a pointer whose syntax has to be taken apart, so it must not go through
        // the general argument loop.
        case BuiltinFn::kArrayLength:
            return GenerateArrayLength(call, result_type_id, result_id);
        case BuiltinFn::kCountOneBits:
            op = OpBitCount;
            break;
        case BuiltinFn::kDot: {
            auto* vector = parameter_type(0)->As<core::type::Vector>();
            if (vector != nullptr && vector->ElementType()->IsIntegerScalar()) {
                // OpDot takes floats only: integer vectors multiply and add per component.
                return GenerateIntegerDot(call, builtin, vector, result_id);
            }
            op = OpDot;
            break;
        }
        case BuiltinFn::kDot4I8Packed:
        case BuiltinFn::kDot4U8Packed:
            return GeneratePackedDot(call, builtin, result_type_id, result_id);
        case BuiltinFn::kDpdx:
            op = OpDPdx;
            break;
        case BuiltinFn::kDpdy:
            op = OpDPdy;
            break;
        case BuiltinFn::kFwidth:
            op = OpFwidth;
            break;
        case BuiltinFn::kDpdxFine:
            op = OpDPdxFine;
            break;
        case BuiltinFn::kDpdyFine:
            op = OpDPdyFine;
            break;
        case BuiltinFn::kFwidthFine:
            op = OpFwidthFine;
            break;
        case BuiltinFn::kDpdxCoarse:
            op = OpDPdxCoarse;
            break;
        case BuiltinFn::kDpdyCoarse:
            op = OpDPdyCoarse;
            break;
        case BuiltinFn::kFwidthCoarse:
            op = OpFwidthCoarse;
            break;
        case BuiltinFn::kExtractBits:
            // The signedness decides how the extracted field is extended: four set bits give 15 as
            // u32 but -1 as i32. insertBits needs no such choice because it leaves the other bits
            // as they were.
            op = parameter_type(0)->IsUnsignedIntegerScalarOrVector() ? OpBitFieldUExtract
                                                                      : OpBitFieldSExtract;
            break;
        case BuiltinFn::kInsertBits:
            op = OpBitFieldInsert;
            break;
        case BuiltinFn::kMix:
            return GenerateMix(call, builtin, result_type_id, result_id);
        case BuiltinFn::kQuantizeToF16:
            op = OpQuantizeToF16;
            break;
        case BuiltinFn::kReverseBits:
            op = OpBitReverse;
            break;
        case BuiltinFn::kSelect:
            return GenerateSelect(call, builtin, result_type_id, result_id);
        case BuiltinFn::kSubgroupBallot:
            return GenerateSubgroupBallot(result_type_id, result_id);
        case BuiltinFn::kSubgroupBroadcast:
            return GenerateSubgroupBroadcast(call, builtin, result_type_id, result_id);
        case BuiltinFn::kTranspose:
            op = OpTranspose;
            break;
        default: {
            // A zero instruction number means that the builtin has no GLSL.std.450 counterpart. A
            // new builtin without a case above or an entry in that mapping therefore ends in this
            // error.
            const uint32_t instruction = GlslStd450InstructionFor(builtin);
            if (instruction == 0) {
                KEST_ICE << "unknown method " << builtin->str();
                return 0;
            }
            use_glsl_std450(instruction);
            break;
        }
    }

    // Argument instructions are emitted here, ahead of the builtin's own instruction, which is
    // pushed only once all of the ids are known.
    for (size_t i = 0; i < call->Arguments().Length(); i++) {
        const uint32_t id = generate_argument_value(i);
        if (id == 0) {
            return 0;
        }
        operands.emplace_back(id);
    }
    if (!push_function_instruction(op, std::move(operands))) {
        return 0;
    }
    return result_id;
}

// Generates argument i and makes it match the parameter type. A variable named as an argument
// yields a reference, that is, an address, which most opcodes cannot take as a value.
uint32_t Builder::GenerateBuiltinArgument(const sem::Call* call,
                                          const sem::BuiltinFn* builtin,
                                          size_t i) {
    const sem::ValueExpression* arg = call->Arguments()[i];
    auto* sem_arg = builder_.Sem().Get<sem::Expression>(arg->Declaration());
    if (sem_arg == nullptr) {
        return 0;
    }
    const uint32_t id = GenerateExpression(sem_arg);
    if (id == 0) {
        return 0;
    }
    const Type* parameter_type = builtin->Parameters()[i]->Type();
    // A reference is loaded only when the parameter wants a value. If the parameter is itself a
    // pointer, the address is what the builtin needs and is passed on unchanged.
    if (auto* reference = arg->Type()->As<core::type::Reference>();
        reference != nullptr && !parameter_type->Is<core::type::Pointer>()) {
        return GenerateLoad(reference, id);
    }
    return id;
}

// Generates the listed arguments in the order of the indices, which is also the order of their
// instructions and of the returned ids. N is deduced from the braces, so {2, 1, 0} returns three
// ids with argument 2 first. The first failure gives nullopt, so a caller never sees a partly
// filled array.
template <size_t N>
std::optional<std::array<uint32_t, N>> Builder::GenerateBuiltinArguments(
    const sem::Call* call,
    const sem::BuiltinFn* builtin,
    const size_t (&indices)[N]) {
    std::array<uint32_t, N> ids{};
    for (size_t i = 0; i < N; i++) {
        ids[i] = GenerateBuiltinArgument(call, builtin, indices[i]);
        if (ids[i] == 0) {
            return std::nullopt;
        }
    }
    return ids;
}

// OpArrayLength takes a pointer to the enclosing structure and a literal member index, not a
// pointer to the array. The argument is therefore taken apart as syntax, from &buffer.items to the
// object buffer plus an index.
uint32_t Builder::GenerateArrayLength(const sem::Call* call,
                                      uint32_t result_type_id,
                                      uint32_t result_id) {
    OperandList operands{result_type_id, result_id};
    auto* address_of = call->Declaration()->args[0]->As<ast::UnaryOpExpression>();
    // The address-of must be written in the call itself. A pointer held in a `let` reaches this
    // point as an identifier and is rejected.
    if (address_of == nullptr || address_of->op != core::UnaryOp::kAddressOf) {
        KEST_ICE << "arrayLength() expected pointer to member access, got "
                 << call->Declaration()->args[0]->ClassRecord().name;
        return 0;
    }
    if (const sem::Variable* wrapped = WrappedBufferOf(address_of->expr)) {
        // The runtime-sized array is the wrapper's only member.
        const uint32_t struct_id = LookupVariableId(wrapped);
        if (struct_id == 0) {
            return 0;
        }
        operands.emplace_back(struct_id);
        // This 0 is a literal member index, not an id, so it does not follow the
        // zero-means-failure convention.
        operands.emplace_back(0u);
        if (!push_function_instruction(OpArrayLength, std::move(operands))) {
            return 0;
        }
        return result_id;
    }
    auto* accessor = address_of->expr->As<ast::MemberAccessorExpression>();
    if (accessor == nullptr) {
        KEST_ICE << "arrayLength() expected pointer to member access, got pointer to "
                 << address_of->expr->ClassRecord().name;
        return 0;
    }
    // The object is generated without a load, because the instruction needs the address of the
    // structure.
    const uint32_t struct_id = GenerateExpression(accessor->object);
    if (struct_id == 0) {
        return 0;
    }
    operands.emplace_back(struct_id);
    // The object's type is a reference to the structure, so the reference has to be removed before
    // the cast can succeed.
    const Type* object_type = builder_.TypeOf(accessor->object)->UnwrapRef();
    auto* str = object_type->As<core::type::Struct>();
    if (str == nullptr) {
        KEST_ICE << "invalid type (" << object_type->FriendlyName() << ") for runtime array length";
        return 0;
    }
    // WGSL allows a runtime-sized array only as the last member, so the index follows from the
    // member count: a structure with two members gives 1.
    operands.emplace_back(static_cast<uint32_t>(str->Members().Length() - 1));
    if (!push_function_instruction(OpArrayLength, std::move(operands))) {
        return 0;
    }
    return result_id;
}

// Expands the dot product into extracts, multiplications and a running sum. For (1, 2, 3) and (4,
// 5, 6) the products are 4, 10 and 18, and the sum goes 4, 14, 32. The final addition must write
// result_id, since that is the id the caller hands on.
uint32_t Builder::GenerateIntegerDot(const sem::Call* call,
                                     const sem::BuiltinFn* builtin,
                                     const core::type::Vector* vector,
                                     uint32_t result_id) {
    const uint32_t element_type_id = GenerateType(vector->ElementType());
    if (element_type_id == 0) {
        return 0;
    }
    const auto arguments = GenerateBuiltinArguments(call, builtin, {0, 1});
    if (!arguments) {
        return 0;
    }
    const auto [a_id, b_id] = *arguments;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < vector->Width(); i++) {
        const uint32_t a = NextId();
        const uint32_t b = NextId();
        const uint32_t product = NextId();
        if (!push_function_instruction(OpCompositeExtract, {element_type_id, a, a_id, i}) ||
            !push_function_instruction(OpCompositeExtract, {element_type_id, b, b_id, i}) ||
            !push_function_instruction(OpIMul, {element_type_id, product, a, b})) {
            return 0;
        }
        // The first product starts the sum, which saves an addition to zero. A vector of width n
        // thus needs n - 1 additions.
        if (i == 0) {
            sum = product;
            continue;
        }
        // Intermediate sums get fresh ids because SPIR-V lets each id be defined only once.
        // Vectors have at least two components, so the last index always reaches this line and
        // result_id is defined.
        const uint32_t new_sum = i == vector->Width() - 1 ? result_id : NextId();
        if (!push_function_instruction(OpIAdd, {element_type_id, new_sum, sum, product})) {
            return 0;
        }
        sum = new_sum;
    }
    return result_id;
}

// Both builtins take two u32 words and differ only in how each byte is read: 0xFF counts as -1 for
// the signed form and 255 for the unsigned one. The opcode carries that difference, so the
// operands need no conversion.
uint32_t Builder::GeneratePackedDot(const sem::Call* call,
                                    const sem::BuiltinFn* builtin,
                                    uint32_t result_type_id,
                                    uint32_t result_id) {
    const auto arguments = GenerateBuiltinArguments(call, builtin, {0, 1});
    if (!arguments) {
        return 0;
    }
    const auto [a_id, b_id] = *arguments;
    // The two operands are packed vectors of four 8-bit integers; the format is the
    // instruction's one optional operand.
    const uint32_t dot = builtin->Fn() == wgsl::BuiltinFn::kDot4I8Packed ? OpSDot : OpUDot;
    if (!push_function_instruction(
            dot, {result_type_id, result_id, a_id, b_id, PackedVectorFormat4x8Bit})) {
        return 0;
    }
    return result_id;
}

// FMix works per component and needs all three operands to have the result type, while WGSL also
// allows a scalar factor with vectors. Such a factor is repeated first: 0.25 with vec3 operands
// becomes (0.25, 0.25, 0.25).
uint32_t Builder::GenerateMix(const sem::Call* call,
                              const sem::BuiltinFn* builtin,
                              uint32_t result_type_id,
                              uint32_t result_id) {
    const uint32_t import_id = GenerateGlslStd450Import();
    const auto arguments = GenerateBuiltinArguments(call, builtin, {0, 1, 2});
    if (!arguments) {
        return 0;
    }
    auto [x_id, y_id, a_id] = *arguments;
    if (builtin->ReturnType()->Is<core::type::Vector>() &&
        builtin->Parameters()[2]->Type()->Is<core::type::Scalar>()) {
        // The type of the first parameter serves as the splat type because it is the vector type
        // being mixed. The new id replaces the scalar one, so the push below handles both forms.
        a_id = GenerateSplat(a_id, builtin->Parameters()[0]->Type());
        if (a_id == 0) {
            return 0;
        }
    }
    if (!push_function_instruction(
            OpExtInst, {result_type_id, result_id, import_id, GLSLstd450FMix, x_id, y_id, a_id})) {
        return 0;
    }
    return result_id;
}

// Fetches the arguments in reverse, so that the ids arrive in the operand order of OpSelect and
// need no further shuffling.
uint32_t Builder::GenerateSelect(const sem::Call* call,
                                 const sem::BuiltinFn* builtin,
                                 uint32_t result_type_id,
                                 uint32_t result_id) {
    // select(f, t, c) is t where c holds: OpSelect takes the condition first.
    const auto arguments = GenerateBuiltinArguments(call, builtin, {2, 1, 0});
    if (!arguments) {
        return 0;
    }
    auto [condition_id, true_id, false_id] = *arguments;
    // A scalar condition with vector values is widened to one bool per component. With vec2
    // operands a true condition becomes (true, true), which takes both components from the true
    // value.
    if (auto* vector = builtin->ReturnType()->As<core::type::Vector>();
        vector != nullptr && builtin->Parameters()[2]->Type()->Is<core::type::Scalar>()) {
        auto* bool_vector = builder_.Types().GetVec(builder_.Types().GetBool(), vector->Width());
        // The boolean vector type may not have been used in the module before, so it is generated,
        // and its failure caught, ahead of the splat.
        if (GenerateType(bool_vector) == 0) {
            return 0;
        }
        condition_id = GenerateSplat(condition_id, bool_vector);
        if (condition_id == 0) {
            return 0;
        }
    }
    if (!push_function_instruction(OpSelect,
                                   {result_type_id, result_id, condition_id, true_id, false_id})) {
        return 0;
    }
    return result_id;
}

// Each active invocation votes with the constant true, so the resulting bit mask shows which
// invocations are active. If only invocations 0 and 2 are active, the first word is binary 101, or
// 5.
uint32_t Builder::GenerateSubgroupBallot(uint32_t result_type_id, uint32_t result_id) {
    module_.PushCapability(CapabilityGroupNonUniformBallot);
    // The scope operand is the id of a constant and not a literal, so the scope must be generated
    // as a u32 constant first.
    const uint32_t scope_id = GenerateScalarConstant(ScalarConstant::U32(ScopeSubgroup));
    const uint32_t true_id = GenerateScalarConstant(ScalarConstant::Bool(true));
    if (scope_id == 0 || true_id == 0 ||
        !push_function_instruction(OpGroupNonUniformBallot,
                                   {result_type_id, result_id, scope_id, true_id})) {
        return 0;
    }
    return result_id;
}

// Needs the same capability as the ballot. The scope comes first among the operands, followed by
// the value and then the invocation whose value is handed to the others, which matches the WGSL
// argument order.
uint32_t Builder::GenerateSubgroupBroadcast(const sem::Call* call,
                                            const sem::BuiltinFn* builtin,
                                            uint32_t result_type_id,
                                            uint32_t result_id) {
    module_.PushCapability(CapabilityGroupNonUniformBallot);
    const auto arguments = GenerateBuiltinArguments(call, builtin, {0, 1});
    if (!arguments) {
        return 0;
    }
    const auto [value_id, lane_id] = *arguments;
    const uint32_t scope_id = GenerateScalarConstant(ScalarConstant::U32(ScopeSubgroup));
    if (scope_id == 0 ||
        !push_function_instruction(OpGroupNonUniformBroadcast,
                                   {result_type_id, result_id, scope_id, value_id, lane_id})) {
        return 0;
    }
    return result_id;
}

// --- Atomic and barrier builtins -----------------------------------------------------------------

bool Builder::GenerateAtomicBuiltin(const sem::Call* call,
                                    const sem::BuiltinFn* builtin,
                                    Operand result_type,
                                    Operand result_id) {
    using wgsl::BuiltinFn;
    // The memory scope follows from the address space of the atomic: workgroup memory is shared
    // within one workgroup, while storage buffers are visible to the whole device. Any other space
    // is treated as an internal error.
    uint32_t memory_scope = 0;
    auto* pointer = builtin->Parameters()[0]->Type()->As<core::type::Pointer>();
    const core::AddressSpace address_space =
        pointer ? pointer->AddressSpace() : core::AddressSpace::kUndefined;
    switch (address_space) {
        case core::AddressSpace::kStorage:
            memory_scope = ScopeDevice;
            break;
        case core::AddressSpace::kWorkgroup:
            memory_scope = ScopeWorkgroup;
            break;
        default:
            KEST_UNREACHABLE << "unhandled atomic address space " << core::ToString(address_space);
            return false;
    }
    const uint32_t scope_id = GenerateScalarConstant(ScalarConstant::U32(memory_scope));
    if (scope_id == 0) {
        return false;
    }
    // The atomics carry no ordering for other memory accesses. Shaders obtain that ordering from
    // the barrier builtins, which set acquire-release semantics below.
    const uint32_t semantics_id = GenerateScalarConstant(ScalarConstant::U32(MemorySemanticsNone));
    if (semantics_id == 0) {
        return false;
    }
    // The pointer is generated as an address and never loaded, because the atomic instruction must
    // perform the memory access itself.
    const uint32_t pointer_id = GenerateExpression(call->Arguments()[0]);
    if (pointer_id == 0) {
        return false;
    }
    uint32_t value_id = 0;
    // The value to write is the last argument in every form that has one: v in atomicAdd(p, v) and
    // also in atomicCompareExchangeWeak(p, c, v). atomicLoad has a single argument, leaves
    // value_id at 0 and does not use it.
    if (call->Arguments().Length() >= 2) {
        value_id = GenerateExpression(call->Arguments().Back());
        if (value_id == 0) {
            return false;
        }
    }

    // The read-modify-write instructions share one operand layout and differ only in opcode. Each
    // returns the value held before the operation, which is also what WGSL returns.
    auto read_modify_write = [&](uint32_t op) {
        return push_function_instruction(
            op, {result_type, result_id, pointer_id, scope_id, semantics_id, value_id});
    };
    // Only max and min depend on the sign. Between 0xFFFFFFFF and 1, the unsigned maximum is
    // 0xFFFFFFFF, but the signed maximum is 1 because the first value reads as -1. Addition and
    // subtraction yield the same bits either way.
    auto is_signed = [&] {
        return builtin->Parameters().Length() > 1 &&
               builtin->Parameters()[1]->Type()->Is<core::type::I32>();
    };

    switch (builtin->Fn()) {
        case BuiltinFn::kAtomicLoad:
            return push_function_instruction(
                OpAtomicLoad, {result_type, result_id, pointer_id, scope_id, semantics_id});
        // OpAtomicStore has neither a result type nor a result id, so the id reserved by the
        // caller stays undefined and serves only as a sign of success.
        case BuiltinFn::kAtomicStore:
            return push_function_instruction(OpAtomicStore,
                                             {pointer_id, scope_id, semantics_id, value_id});
        case BuiltinFn::kAtomicAdd:
            return read_modify_write(OpAtomicIAdd);
        case BuiltinFn::kAtomicSub:
            return read_modify_write(OpAtomicISub);
        case BuiltinFn::kAtomicMax:
            return read_modify_write(is_signed() ? OpAtomicSMax : OpAtomicUMax);
        case BuiltinFn::kAtomicMin:
            return read_modify_write(is_signed() ? OpAtomicSMin : OpAtomicUMin);
        case BuiltinFn::kAtomicAnd:
            return read_modify_write(OpAtomicAnd);
        case BuiltinFn::kAtomicOr:
            return read_modify_write(OpAtomicOr);
        case BuiltinFn::kAtomicXor:
            return read_modify_write(OpAtomicXor);
        case BuiltinFn::kAtomicExchange:
            return read_modify_write(OpAtomicExchange);
        // SPIR-V returns just the old value, whereas WGSL returns a structure with old_value and
        // exchanged, so the flag is computed and the pair is built here. If memory holds 2 and the
        // call is (p, 1, 2), the old value 2 differs from 1, nothing is written and the result is
        // (2, false).
        case BuiltinFn::kAtomicCompareExchangeWeak: {
            const uint32_t comparator_id = GenerateExpression(call->Arguments()[1]);
            if (comparator_id == 0) {
                return false;
            }
            // The instruction yields the plain integer, so its type comes from the value
            // parameter. result_type is the whole structure and is needed only for the final
            // composite.
            const uint32_t value_type_id = GenerateType(builtin->Parameters()[2]->Type());
            if (value_type_id == 0) {
                return false;
            }
            const uint32_t bool_type_id = GenerateType(builder_.Types().GetBool());
            if (bool_type_id == 0) {
                return false;
            }
            const uint32_t old_value_id = NextId();
            // The two semantics operands cover the equal and the unequal outcome. The new value
            // precedes the comparator, opposite to WGSL, and since both have the same type,
            // swapping them would still give a valid module with the wrong behaviour.
            if (!push_function_instruction(OpAtomicCompareExchange,
                                           {value_type_id, old_value_id, pointer_id, scope_id,
                                            semantics_id, semantics_id, value_id, comparator_id})) {
                return false;
            }
            const uint32_t exchanged_id = NextId();
            // The exchange took place exactly when the old value equals the comparator, so this
            // comparison recovers the flag without touching memory again.
            if (!push_function_instruction(
                    OpIEqual, {bool_type_id, exchanged_id, old_value_id, comparator_id})) {
                return false;
            }
            // The operand order must follow the member order of the result structure, old value at
            // index 0 and flag at index 1, because later member accesses extract by index.
            return push_function_instruction(OpCompositeConstruct,
                                             {result_type, result_id, old_value_id, exchanged_id});
        }
        default:
            break;
    }
    KEST_UNREACHABLE << "unhandled atomic builtin " << builtin->str();
    return false;
}

// The three barriers differ only in the memory class they order. Each combines that class with
// acquire-release, since the class bit alone names the memory without asking for any ordering: for
// workgroup memory, 8 | 256 gives 264.
bool Builder::GenerateBarrierBuiltin(const sem::BuiltinFn* builtin) {
    uint32_t semantics = 0;
    switch (builtin->Fn()) {
        case wgsl::BuiltinFn::kStorageBarrier:
            semantics = MemorySemanticsAcquireRelease | MemorySemanticsUniformMemory;
            break;
        case wgsl::BuiltinFn::kWorkgroupBarrier:
            semantics = MemorySemanticsAcquireRelease | MemorySemanticsWorkgroupMemory;
            break;
        case wgsl::BuiltinFn::kTextureBarrier:
            semantics = MemorySemanticsAcquireRelease | MemorySemanticsImageMemory;
            break;
        default:
            KEST_ICE << "unexpected barrier builtin type " << builtin->str();
            return false;
    }
    // Execution and memory scope are separate operands that happen to be equal here. Both requests
    // give the same constant id, as the expected text of the barrier test shows.
    const uint32_t execution_scope_id = GenerateScalarConstant(ScalarConstant::U32(ScopeWorkgroup));
    const uint32_t memory_scope_id = GenerateScalarConstant(ScalarConstant::U32(ScopeWorkgroup));
    const uint32_t semantics_id = GenerateScalarConstant(ScalarConstant::U32(semantics));
    if (execution_scope_id == 0 || memory_scope_id == 0 || semantics_id == 0) {
        return false;
    }
    // OpControlBarrier takes ids of constants for all three operands, in the order execution
    // scope, memory scope, semantics, and it defines no result.
    return push_function_instruction(OpControlBarrier,
                                     {execution_scope_id, memory_scope_id, semantics_id});
}

}  // namespace kest::spirv::writer
