// Printer: the instructions that compute or move values: accesses, operators, conversions,
// builtin calls, loads and stores, calls and variables.

#include <iterator>
#include <optional>
#include <utility>

#include "kest/lang/core/builtin_fn.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/instruction_result.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/lang/core/ir/swizzle.h"
#include "kest/lang/core/ir/unary.h"
#include "kest/lang/core/ir/user_call.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/writer/conversions_and_products.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/spirv/writer/printer/printer.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {
namespace {

namespace spv {
/// The opcode of no instruction, named as SPIR-V's headers name it: what an opcode holds until
/// a rule chooses one.
struct Op {
    // Four of the print methods below start `op` at this value and test for it before they write,
    // so an operation that no rule matched is reported and not printed. PrintConvert uses 0 for
    // the same purpose.
    static constexpr uint32_t Max = kSpirvEnumMax;
};
}  // namespace spv

/// The class of scalar a type is, or is a vector of: what picks a binary instruction's opcode.
enum class ScalarClass : uint8_t { kFloat, kSigned, kUnsigned, kBool, kNone };
// Must match the number of enumerators in ScalarClass, whose values index the columns of
// kBinaryOpcodes. A new class needs a change here and one more column in every row of that table.
constexpr size_t kScalarClasses = 5;

/// The class of `scalar`, kNone when it is of none of the scalar classes. They are final: each
/// Is is one comparison of record offsets, where IsAnyOf would walk the record's bases. The float
/// classes come first, as they are the most frequent.
[[gnu::always_inline]] inline ScalarClass ClassOfScalar(const core::type::Type* scalar) {
    if (scalar->Is<core::type::F32>() || scalar->Is<core::type::F16>() ||
        scalar->Is<core::type::AbstractFloat>()) {
        return ScalarClass::kFloat;
    }
    // An abstract integer counts as signed, as an abstract float counts as float above, so both
    // share the opcodes of the concrete types.
    if (scalar->Is<core::type::I32>() || scalar->Is<core::type::AbstractInt>()) {
        return ScalarClass::kSigned;
    }
    if (scalar->Is<core::type::U32>()) {
        return ScalarClass::kUnsigned;
    }
    // Whatever is no scalar, such as a pointer or a struct, ends as kNone. ClassOf relies on that
    // to know when a second look is due.
    return scalar->Is<core::type::Bool>() ? ScalarClass::kBool : ScalarClass::kNone;
}

/// The class of `type`, a scalar or a vector of one: found with a look at the type, and at its
/// element for a vector.
[[gnu::always_inline]] inline ScalarClass ClassOf(const core::type::Type* type) {
    // A vector's record is compared first, as a test for a class derived from it would walk the
    // record's bases; only a type of no scalar class is asked that.
    const bool vector = IsOfClass<core::type::Vector>(type);
    // The exact-class test makes the static_cast valid. For a vec3 of u32 the element u32 is
    // classified and gives kUnsigned; a plain i32 is classified itself and gives kSigned.
    const ScalarClass of =
        ClassOfScalar(vector ? static_cast<const core::type::Vector*>(type)->ElementType() : type);
    // Reached with a result of kNone from a type that is not exactly Vector. A class derived from
    // Vector is classified by its element here; anything else keeps kNone. A true Vector with an
    // unclassified element skips this, as its element was already looked at.
    if (of == ScalarClass::kNone && !vector) {
        if (auto* derived = type->As<core::type::Vector>()) {
            return ClassOfScalar(derived->ElementType());
        }
    }
    return of;
}

/// The kind of scalar a type is, or is a vector of, as flags.
struct ScalarKind {
    // At most one flag is set, since KindOf derives them from a single ScalarClass. Bool and
    // unclassified types leave the three of them false, so a false `is_signed` does not mean
    // unsigned.
    bool is_float = false;
    bool is_signed = false;
    bool is_unsigned = false;
};

// Reduces the class of `type` to flags for callers that ask a yes-or-no question, as
// PrintCoreBuiltinCall does to choose between a signed and an unsigned opcode.
[[gnu::always_inline]] inline ScalarKind KindOf(const core::type::Type* type) {
    const ScalarClass of = ClassOf(type);
    return ScalarKind{.is_float = of == ScalarClass::kFloat,
                      .is_signed = of == ScalarClass::kSigned,
                      .is_unsigned = of == ScalarClass::kUnsigned};
}

/// The class of `type` as the GLSL.std.450 table names it: bool and no class are both Other.
inline GlslStd450Types GlslStd450TypesOf(const core::type::Type* type) {
    switch (ClassOf(type)) {
        case ScalarClass::kFloat:
            return kGlslStd450Float;
        case ScalarClass::kSigned:
            return kGlslStd450Signed;
        case ScalarClass::kUnsigned:
            return kGlslStd450Unsigned;
        default:
            return kGlslStd450Other;
    }
}

/// The opcode of each binary operation on each class of scalar (float, signed, unsigned, bool,
/// none), in the order of the operations; spv::Op::Max where the operation has no form.
/// Comparisons are chosen by their operands' class, everything else by the result's.
constexpr uint32_t kNoOp = spv::Op::Max;
// Indexed as [operation][class] with the raw enumerator values, so rows follow Binary::Operation
// and columns follow ScalarClass. Dividing two vec2 of u32 reads the kDivide row at column 2 and
// finds OpUDiv; the same division on f32 reads column 0 and finds OpFDiv.
constexpr uint32_t kBinaryOpcodes[][kScalarClasses] = {
    /* kAdd */ {OpFAdd, OpIAdd, OpIAdd, OpFAdd, OpFAdd},
    /* kSubtract */ {OpFSub, OpISub, OpISub, OpFSub, OpFSub},
    /* kMultiply */ {OpFMul, OpIMul, OpIMul, kNoOp, kNoOp},
    /* kDivide */ {OpFDiv, OpSDiv, OpUDiv, kNoOp, kNoOp},
    /* kModulo */ {OpFRem, OpSRem, OpUMod, kNoOp, kNoOp},
    /* kAnd */ {kNoOp, OpBitwiseAnd, OpBitwiseAnd, OpLogicalAnd, kNoOp},
    /* kOr */ {kNoOp, OpBitwiseOr, OpBitwiseOr, OpLogicalOr, kNoOp},
    /* kXor */ {OpBitwiseXor, OpBitwiseXor, OpBitwiseXor, OpBitwiseXor, OpBitwiseXor},
    /* kEqual */ {OpFOrdEqual, OpIEqual, OpIEqual, OpLogicalEqual, kNoOp},
    /* kNotEqual */ {OpFOrdNotEqual, OpINotEqual, OpINotEqual, OpLogicalNotEqual, kNoOp},
    /* kLessThan */ {OpFOrdLessThan, OpSLessThan, OpULessThan, kNoOp, kNoOp},
    /* kGreaterThan */ {OpFOrdGreaterThan, OpSGreaterThan, OpUGreaterThan, kNoOp, kNoOp},
    /* kLessThanEqual */ {OpFOrdLessThanEqual, OpSLessThanEqual, OpULessThanEqual, kNoOp, kNoOp},
    /* kGreaterThanEqual */
    {OpFOrdGreaterThanEqual, OpSGreaterThanEqual, OpUGreaterThanEqual, kNoOp, kNoOp},
    /* kShiftLeft */
    {OpShiftLeftLogical, OpShiftLeftLogical, OpShiftLeftLogical, OpShiftLeftLogical,
     OpShiftLeftLogical},
    /* kShiftRight */ {kNoOp, OpShiftRightArithmetic, OpShiftRightLogical, kNoOp, kNoOp},
};
// This checks the number of rows, taking kShiftRight as the last operation, and not their order.
// Two enumerators swapped in the middle would still compile and then pick each other's opcodes, so
// the rows have to be moved along with them.
static_assert(std::size(kBinaryOpcodes) ==
                  static_cast<size_t>(core::ir::Binary::Operation::kShiftRight) + 1,
              "an opcode row for each binary operation");

}  // namespace

// Prints an access in one of three forms. A pointer result becomes one OpAccessChain; a value
// reached by constant indices becomes one OpCompositeExtract; a value whose last step is a runtime
// index into a vector ends in OpVectorExtractDynamic, after an extract of that vector if constants
// came first.
void Printer::PrintAccess(core::ir::Access* access, core::ir::InstructionResult* result) {
    const core::type::Type* type = result->Type();
    const uint32_t id = ResultId(result);
    core::ir::Value* const object = access->Object();
    // The three fixed words are the result type, the result id and the object; indices follow from
    // position 3. The length test and the overwriting of words 0 and 1 further down depend on this
    // layout.
    OperandWords operands{TypeId(type), id, ValueId(object)};

    // OpAccessChain takes its indices as ids, so constant and runtime indices are handled alike
    // here and no type has to be followed on the way.
    if (type->Is<core::type::Pointer>()) {
        for (core::ir::Value* index : access->Indices()) {
            operands.Push(ValueId(index));
        }
        current_function_.PushInstruction(OpAccessChain, operands.Words());
        return;
    }

    // Follows the type reached by the indices so far. It is needed when a runtime index turns up:
    // that index must land on a vector, and the vector's type is the type of the intermediate
    // extract.
    const core::type::Type* source_ty = object->Type();
    for (core::ir::Value* index : access->Indices()) {
        if (auto* constant = index->As<core::ir::Constant>()) {
            // OpCompositeExtract wants its indices as literal words in the instruction, not as ids
            // of constants, so the number itself is pushed.
            const uint32_t literal = LowBitsOf(constant->Value());
            operands.Push(literal);
            // A null type stays null through the remaining constants, and a runtime index after
            // them then reports an error instead of reading through it.
            source_ty = source_ty != nullptr ? source_ty->Element(literal) : nullptr;
            continue;
        }
        if (source_ty == nullptr) {
            KEST_ICE << "access index out of range";
            return;
        }
        // SPIR-V can index a value at run time only when it is a vector; an array or matrix would
        // have to be in memory and reached through a pointer. Such an access must not arrive here
        // as a value.
        KEST_ASSERT(source_ty->Is<core::type::Vector>());
        uint32_t vector = ValueId(object);
        // A length of 4 or more means that at least one constant index was pushed. For `m[1][i]`
        // on a matrix the words are {type, id, m, 1}: words 0 and 1 are replaced by the column's
        // type and a fresh id, the column is extracted, and the dynamic extract then reads from
        // it. For `v[i]` the length is 3 and the object itself is the vector.
        if (operands.Length() >= 4) {
            vector = module_.NextId();
            operands[0] = TypeId(source_ty);
            operands[1] = vector;
            current_function_.PushInstruction(OpCompositeExtract, operands.Words());
        }
        current_function_.PushInstruction(OpVectorExtractDynamic,
                                          {TypeId(type), id, vector, ValueId(index)});
        // Indexing a vector yields a scalar, so no further index can follow and the loop ends
        // here.
        return;
    }
    // Reached when the loop met no runtime index: the collected literals describe the whole path
    // in one instruction.
    current_function_.PushInstruction(OpCompositeExtract, operands.Words());
}

// Finds the opcode by table lookup, with the operation as row and the scalar class as column, then
// writes a single instruction with the two operands. An entry of kNoOp and an operation past the
// end of the table take the same error path.
void Printer::PrintBinary(core::ir::Binary* binary, core::ir::InstructionResult* result) {
    using Op = enum core::ir::Binary::Operation;
    const uint32_t id = ResultId(result);
    core::ir::Value* const lhs_value = binary->LHS();
    const uint32_t lhs = ValueId(lhs_value);
    const uint32_t rhs = ValueId(binary->RHS());
    const core::type::Type* type = result->Type();

    const Op operation = binary->Operation();
    const size_t row = static_cast<size_t>(operation);
    uint32_t op = spv::Op::Max;
    // An operation value beyond the table leaves `op` at Max, so the check below reports it and
    // nothing is read past the last row.
    if (row < std::size(kBinaryOpcodes)) [[likely]] {
        // Comparisons are chosen by their operands' class, everything else by the result's.
        const bool compares = operation >= Op::kEqual && operation <= Op::kGreaterThanEqual;
        // For `a < b` on two vec2 of i32 the result is a vec2 of bool, whose column holds no
        // opcode; the left operand's class gives OpSLessThan. A right shift goes by its result:
        // i32 gives the arithmetic shift, u32 the logical one. The range test needs the six
        // comparisons to stay adjacent in the enum.
        op = kBinaryOpcodes[row][static_cast<size_t>(ClassOf(compares ? lhs_value->Type() : type))];
    }
    if (op == spv::Op::Max) {
        // Valid IR has no such operation; report it rather than write an opcode of no meaning.
        KEST_ICE << "unhandled binary instruction " << binary->FriendlyName() << " on "
                 << type->FriendlyName();
        return;
    }
    current_function_.PushInstruction(op, {TypeId(type), id, lhs, rhs});
}

// A cast to the value's own type writes no instruction, as OpBitcast is meant for two different
// types; the result becomes an alias of the value's id. Types are compared by pointer, so equal
// types must be the same object for this to take effect.
void Printer::PrintBitcast(core::ir::Bitcast* bitcast, core::ir::InstructionResult* result) {
    core::ir::Value* value = bitcast->Operands()[0];
    const core::type::Type* type = result->Type();
    if (type == value->Type()) {
        AliasResult(result, ValueId(value));
        return;
    }
    current_function_.PushInstruction(OpBitcast, {TypeId(type), ResultId(result), ValueId(value)});
}

// Maps the function to its opcode, declares what that opcode requires of the module, then writes
// the arguments as they stand. Nothing is reordered or added, so the call must already hold its
// arguments in the operand order of the SPIR-V instruction.
void Printer::PrintSpirvBuiltinCall(spirv::ir::BuiltinCall* call,
                                    core::ir::InstructionResult* result) {
    using Fn = spirv::BuiltinFn;
    const uint32_t id = ResultId(result);
    uint32_t op = spv::Op::Max;
    switch (call->Func()) {
        case Fn::kArrayLength:
            op = OpArrayLength;
            break;
        case Fn::kAtomicAnd:
            op = OpAtomicAnd;
            break;
        case Fn::kAtomicCompareExchange:
            op = OpAtomicCompareExchange;
            break;
        case Fn::kAtomicExchange:
            op = OpAtomicExchange;
            break;
        case Fn::kAtomicIadd:
            op = OpAtomicIAdd;
            break;
        case Fn::kAtomicIsub:
            op = OpAtomicISub;
            break;
        case Fn::kAtomicLoad:
            op = OpAtomicLoad;
            break;
        case Fn::kAtomicOr:
            op = OpAtomicOr;
            break;
        case Fn::kAtomicSmax:
            op = OpAtomicSMax;
            break;
        case Fn::kAtomicSmin:
            op = OpAtomicSMin;
            break;
        case Fn::kAtomicStore:
            op = OpAtomicStore;
            break;
        case Fn::kAtomicUmax:
            op = OpAtomicUMax;
            break;
        case Fn::kAtomicUmin:
            op = OpAtomicUMin;
            break;
        case Fn::kAtomicXor:
            op = OpAtomicXor;
            break;
        case Fn::kDot:
            op = OpDot;
            break;
        case Fn::kImageDrefGather:
            op = OpImageDrefGather;
            break;
        case Fn::kImageFetch:
            op = OpImageFetch;
            break;
        case Fn::kImageGather:
            op = OpImageGather;
            break;
        case Fn::kImageQuerySize:
            op = OpImageQuerySize;
            // SPIR-V allows the image query instructions only in a module that declares
            // ImageQuery, so the capability is pushed where the opcode is chosen.
            module_.PushCapability(CapabilityImageQuery);
            break;
        case Fn::kImageQuerySizeLod:
            op = OpImageQuerySizeLod;
            module_.PushCapability(CapabilityImageQuery);
            break;
        case Fn::kImageRead:
            op = OpImageRead;
            break;
        case Fn::kImageSampleImplicitLod:
            op = OpImageSampleImplicitLod;
            break;
        case Fn::kImageSampleExplicitLod:
            op = OpImageSampleExplicitLod;
            break;
        case Fn::kImageSampleDrefImplicitLod:
            op = OpImageSampleDrefImplicitLod;
            break;
        case Fn::kImageSampleDrefExplicitLod:
            op = OpImageSampleDrefExplicitLod;
            break;
        case Fn::kImageWrite:
            op = OpImageWrite;
            break;
        case Fn::kMatrixTimesMatrix:
        case Fn::kMatrixTimesScalar:
        case Fn::kMatrixTimesVector:
        case Fn::kVectorTimesMatrix:
        case Fn::kVectorTimesScalar: {
            // The raise named the product from conversions_and_products.def.
            const ProductRow* product = ProductRowOf(call->Func());
            // The five product functions share one lookup, so each of them needs a row in the
            // table. Without one there is no opcode to write, and the call is reported and
            // dropped.
            if (product == nullptr) {
                KEST_ICE << "a product without a line in the table";
                return;
            }
            op = product->opcode;
            break;
        }
        case Fn::kSampledImage:
            op = OpSampledImage;
            break;
        case Fn::kSelect:
            op = OpSelect;
            break;
        case Fn::kSdot:
        case Fn::kUdot:
            // The signed and unsigned forms differ in the opcode alone. Both need the extension,
            // the general dot product capability and the one for four 8-bit components packed into
            // a 32-bit word.
            op = call->Func() == Fn::kSdot ? OpSDot : OpUDot;
            module_.PushExtension("SPV_KHR_integer_dot_product");
            module_.PushCapability(CapabilityDotProduct);
            module_.PushCapability(CapabilityDotProductInput4x8BitPacked);
            break;
        case Fn::kNone:
            KEST_ICE << "undefined spirv ir function";
            return;
    }
    // The switch has no default case, so a function value that matches none of the cases arrives
    // here with `op` unchanged.
    if (op == spv::Op::Max) {
        KEST_ICE << "undefined spirv ir function";
        return;
    }
    OperandWords operands;
    const core::type::Type* type = result->Type();
    // Instructions without a result, such as OpAtomicStore and OpImageWrite, have neither a type
    // word nor an id word. Writing them would shift each real operand by two places.
    if (!type->Is<core::type::Void>()) {
        operands.Push(TypeId(type));
        operands.Push(id);
    }
    for (core::ir::Value* arg : call->Args()) {
        operands.Push(ValueId(arg));
    }
    current_function_.PushInstruction(op, operands.Words());
}

// Handles a call in three steps: calls that equal their argument become aliases, builtins with a
// GLSL.std.450 instruction go through OpExtInst, and the rest get a core opcode from the switch.
// Operands that the IR call does not carry are pushed during selection, so they stand before the
// call's own arguments.
void Printer::PrintCoreBuiltinCall(core::ir::CoreBuiltinCall* call,
                                   core::ir::InstructionResult* result) {
    using Fn = core::BuiltinFn;
    const core::type::Type* type = result->Type();
    const auto args = call->Args();
    const Fn func = call->Func();

    // An unsigned value is its own absolute value, and any or all of a single bool is that bool;
    // OpAny and OpAll accept only vectors. The test comes before ResultId, so that the result
    // takes the argument's id and not a new one.
    if ((func == Fn::kAbs && type->IsUnsignedIntegerScalarOrVector()) ||
        ((func == Fn::kAny || func == Fn::kAll) && !args.IsEmpty() &&
         core::ir::IsExactly<core::type::Bool>(args[0]->Type()))) {
        AliasResult(result, ValueId(args[0]));
        return;
    }

    const uint32_t id = ResultId(result);
    OperandWords operands{TypeId(type), id};
    uint32_t op = spv::Op::Max;
    // Sets up an extended instruction: after the result type and id come the id of the imported
    // set and the instruction's number in it, then the arguments. It has to run before the
    // arguments are pushed.
    auto glsl = [&](uint32_t instruction) {
        op = OpExtInst;
        operands.Push(glsl_std450_id_ != 0 ? glsl_std450_id_ : GlslStd450Import());
        operands.Push(instruction);
    };
    const bool is_signed = KindOf(type).is_signed;
    // OpControlBarrier has no result, so the type and id already collected are thrown away. Its
    // three operands, execution scope, memory scope and semantics, are ids of u32 constants and
    // not literal words.
    auto barrier = [&](uint32_t semantics) {
        op = OpControlBarrier;
        operands.Clear();
        operands.Push(ConstantId(ir_.constant_manager.Get(core::u32(ScopeWorkgroup))));
        operands.Push(ConstantId(ir_.constant_manager.Get(core::u32(ScopeWorkgroup))));
        operands.Push(ConstantId(ir_.constant_manager.Get(core::u32(semantics))));
    };

    // The table is asked first, so a builtin it covers does not enter the switch, where the
    // default case would report it as unimplemented.
    if (GlslStd450Writes<GlslStd450Road::kIr>(func)) {
        // A result of a class the builtin has no instruction for is left without a form.
        const uint32_t instruction =
            GlslStd450InstructionOf<GlslStd450Road::kIr>(func, GlslStd450TypesOf(type));
        // Zero stands for no instruction. `op` then keeps its initial value, and the check after
        // the switch stops the call.
        if (instruction != 0) {
            glsl(instruction);
        }
    } else {
        switch (func) {
            case Fn::kExtractBits:
                // The sign decides how the extracted field is widened: four bits 1111 become -1
                // for i32 and 15 for u32. Inserting bits widens nothing, so kInsertBits needs no
                // such choice.
                op = is_signed ? OpBitFieldSExtract : OpBitFieldUExtract;
                break;
            case Fn::kAll:
                op = OpAll;
                break;
            case Fn::kAny:
                op = OpAny;
                break;
            case Fn::kCountOneBits:
                op = OpBitCount;
                break;
            case Fn::kInsertBits:
                op = OpBitFieldInsert;
                break;
            case Fn::kReverseBits:
                op = OpBitReverse;
                break;
            case Fn::kQuantizeToF16:
                op = OpQuantizeToF16;
                break;
            case Fn::kTranspose:
                op = OpTranspose;
                break;
            case Fn::kDpdx:
                op = OpDPdx;
                break;
            case Fn::kDpdy:
                op = OpDPdy;
                break;
            case Fn::kFwidth:
                op = OpFwidth;
                break;
            case Fn::kDpdxCoarse:
                op = OpDPdxCoarse;
                // The coarse and fine derivatives need DerivativeControl; the plain ones above do
                // not, which is why they push no capability.
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kDpdyCoarse:
                op = OpDPdyCoarse;
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kFwidthCoarse:
                op = OpFwidthCoarse;
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kDpdxFine:
                op = OpDPdxFine;
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kDpdyFine:
                op = OpDPdyFine;
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kFwidthFine:
                op = OpFwidthFine;
                module_.PushCapability(CapabilityDerivativeControl);
                break;
            case Fn::kTextureNumLevels:
                op = OpImageQueryLevels;
                module_.PushCapability(CapabilityImageQuery);
                break;
            case Fn::kTextureNumSamples:
                op = OpImageQuerySamples;
                module_.PushCapability(CapabilityImageQuery);
                break;
            case Fn::kSubgroupBallot:
                op = OpGroupNonUniformBallot;
                module_.PushCapability(CapabilityGroupNonUniformBallot);
                // The scope is the first operand after the result id, followed by the predicate.
                // The builtin has no predicate of its own, and a constant true sets the bit of
                // each active invocation.
                operands.Push(ConstantId(ir_.constant_manager.Get(core::u32(ScopeSubgroup))));
                operands.Push(ConstantId(ir_.constant_manager.Get(true)));
                break;
            case Fn::kSubgroupBroadcast:
                op = OpGroupNonUniformBroadcast;
                module_.PushCapability(CapabilityGroupNonUniformBallot);
                // The scope has to come before the value and the invocation id, which the argument
                // loop adds afterwards.
                operands.Push(ConstantId(ir_.constant_manager.Get(core::u32(ScopeSubgroup))));
                break;
            case Fn::kStorageBarrier:
                // The three barriers share scopes and acquire-release ordering and differ in the
                // memory they order. Storage buffers fall under UniformMemory in SPIR-V's
                // semantics.
                barrier(MemorySemanticsAcquireRelease | MemorySemanticsUniformMemory);
                break;
            case Fn::kWorkgroupBarrier:
                barrier(MemorySemanticsAcquireRelease | MemorySemanticsWorkgroupMemory);
                break;
            case Fn::kTextureBarrier:
                barrier(MemorySemanticsAcquireRelease | MemorySemanticsImageMemory);
                break;
            default:
                KEST_ICE << "unimplemented builtin function: " << core::ToString(func);
                break;
        }
    }
    KEST_ASSERT(op != spv::Op::Max);
    if (op == spv::Op::Max) {
        // Nothing is written for a call without a form: its result stays undefined, and the
        // error fails the compilation.
        return;
    }
    // The arguments go last, after the type and id and after any set, instruction number or scope
    // pushed above. For a barrier the list was cleared, so its three constants are what is
    // written.
    for (core::ir::Value* arg : args) {
        operands.Push(ValueId(arg));
    }
    current_function_.PushInstruction(op, operands.Words());
}

// Imports the GLSL.std.450 set on first use and returns the same id from then on, so a module that
// calls none of its instructions has no import from here.
uint32_t Printer::GlslStd450Import() {
    // Zero marks the set as not yet imported; it is never a valid SPIR-V id, so it cannot be
    // mistaken for one.
    if (glsl_std450_id_ == 0) {
        glsl_std450_id_ = module_.NextId();
        OperandWords words{glsl_std450_id_};
        words.PushString("GLSL.std.450");
        module_.PushExtInstImport(OpExtInstImport, words.Words());
    }
    return glsl_std450_id_;
}

// Builds a composite from its operands in order. A single operand that already has the result's
// type, such as a vec3 made from a vec3, is aliased instead: OpCompositeConstruct needs at least
// two constituents for a vector.
void Printer::PrintConstruct(core::ir::Construct* construct, core::ir::InstructionResult* result) {
    const core::type::Type* type = result->Type();
    const auto args = construct->Operands();
    if (args.Length() == 1 && args[0] != nullptr && args[0]->Type() == type) {
        AliasResult(result, ValueId(args[0]));
        return;
    }
    OperandWords operands{TypeId(type), ResultId(result)};
    for (core::ir::Value* arg : args) {
        operands.Push(ValueId(arg));
    }
    current_function_.PushInstruction(OpCompositeConstruct, operands.Words());
}

// Takes the opcode from the conversion table by the classes of the two types, drops it when the
// sizes contradict it, and adds the constants that conversions to and from bool need. An `op` of 0
// means no conversion and ends in an error.
void Printer::PrintConvert(core::ir::Convert* convert, core::ir::InstructionResult* result) {
    const core::type::Type* to = result->Type();
    core::ir::Value* arg = convert->Operands()[0];
    const core::type::Type* from = arg->Type();
    OperandWords operands{TypeId(to), ResultId(result), ValueId(arg)};

    const std::optional<ConversionClass> from_class = ConversionClassOf(from);
    const std::optional<ConversionClass> to_class = ConversionClassOf(to);
    // A type outside the table's classes has no ConversionClass, which gives 0 here and not a
    // lookup with an empty optional.
    uint32_t op = from_class.has_value() && to_class.has_value()
                      ? ConversionRowOf(*from_class, *to_class).ir
                      : 0;
    // FConvert changes a float's width and Bitcast keeps an integer's: a conversion between two
    // types of one class is one of those or none.
    if ((op == OpFConvert && to->Size() == from->Size()) ||
        (op == OpBitcast && to->Size() != from->Size())) {
        // From f32 to f16 the sizes are 4 and 2, so OpFConvert stands; from f32 to f32 they are
        // equal and it is dropped. From i32 to u32 both are 4, so OpBitcast stands.
        op = 0;
    }
    if (op == OpINotEqual || op == OpFUnordNotEqual) {
        // A conversion to bool is a comparison with zero. The null constant has the source type,
        // so a vector is compared component by component. With the unordered float comparison a
        // NaN converts to true.
        operands.Push(ConstantNullId(from));
    } else if (op == OpSelect) {
        // A conversion from bool selects between one and zero. Both constants must have exactly
        // the result's element type, hence one branch for each scalar type a bool can become.
        const core::type::Type* element = to->DeepestElement();
        core::ir::Constant* one = nullptr;
        core::ir::Constant* zero = nullptr;
        if (element->Is<core::type::F32>()) {
            one = ir_builder_.Constant(core::f32(1));
            zero = ir_builder_.Constant(core::f32(0));
        } else if (element->Is<core::type::F16>()) {
            one = ir_builder_.Constant(core::f16(1));
            zero = ir_builder_.Constant(core::f16(0));
        } else if (element->Is<core::type::I32>()) {
            one = ir_builder_.Constant(core::i32(1));
            zero = ir_builder_.Constant(core::i32(0));
        } else if (element->Is<core::type::U32>()) {
            one = ir_builder_.Constant(core::u32(1));
            zero = ir_builder_.Constant(core::u32(0));
        }
        KEST_ASSERT(one && zero);
        // Returning here keeps a null constant out of Splat and ConstantId even when the assertion
        // reports the problem and lets the code run on.
        if (one == nullptr || zero == nullptr) {
            return;
        }
        // The two objects of OpSelect must have the result's type. For a vec3 of bool converted to
        // a vec3 of i32 they become (1, 1, 1) and (0, 0, 0), and each component is chosen by its
        // own bool.
        if (auto* vector = to->As<core::type::Vector>()) {
            one = ir_builder_.Splat(to, one, vector->Width());
            zero = ir_builder_.Splat(to, zero, vector->Width());
        }
        // OpSelect takes the object for true before the object for false, so `one` has to be
        // pushed first.
        operands.Push(ConstantId(one));
        operands.Push(ConstantId(zero));
    } else if (op == 0) {
        KEST_ICE << "unhandled convert instruction";
        return;
    }
    current_function_.PushInstruction(op, operands.Words());
}

// Complement has one opcode, while negation depends on whether the result is float or signed.
// Negating any other type leaves `op` unset and is reported.
void Printer::PrintUnary(core::ir::Unary* unary, core::ir::InstructionResult* result) {
    const uint32_t id = ResultId(result);
    const core::type::Type* type = result->Type();
    uint32_t op = spv::Op::Max;
    switch (unary->Kind()) {
        case core::ir::Unary::Kind::kComplement:
            op = OpNot;
            break;
        case core::ir::Unary::Kind::kNegation:
            if (type->IsFloatScalarOrVector()) {
                op = OpFNegate;
            } else if (type->IsSignedIntegerScalarOrVector()) {
                op = OpSNegate;
            }
            break;
    }
    if (op == spv::Op::Max) {
        KEST_ICE << "unhandled unary instruction on " << type->FriendlyName();
        return;
    }
    current_function_.PushInstruction(op, {TypeId(type), id, ValueId(unary->Value())});
}

void Printer::PrintLoad(core::ir::Load* load, core::ir::InstructionResult* result) {
    const uint32_t type_id = TypeId(result->Type());
    current_function_.PushInstruction(OpLoad, {type_id, ResultId(result), ValueId(load->From())});
}

// OpStore names the pointer first and the value second, and it has no result id.
void Printer::PrintStore(core::ir::Store* store) {
    current_function_.PushInstruction(OpStore, {ValueId(store->To()), ValueId(store->From())});
}

// SPIR-V has no load of one vector component through a pointer to the vector, so this takes two
// instructions: an access chain to the component, then a load through it. For element 2 of a vec4
// of f32, the chain yields a pointer to f32 and the load yields the f32.
void Printer::PrintLoadVectorElement(core::ir::LoadVectorElement* load,
                                     core::ir::InstructionResult* result) {
    core::ir::Value* const from_value = load->From();
    auto* pointer = from_value->Type()->As<core::type::Pointer>();
    if (pointer == nullptr) {
        KEST_ICE << "vector element load through a value that is no pointer";
        return;
    }
    // The pointer to the component has no value in the IR that could own it, so its id comes
    // straight from the module and is used by the load below alone.
    const uint32_t element_id = module_.NextId();
    const uint32_t element_pointer_id = ElementPointerId(pointer, result->Type());
    const uint32_t from = ValueId(from_value);
    const uint32_t index = ValueId(load->Index());
    current_function_.PushInstruction(OpAccessChain, {element_pointer_id, element_id, from, index});
    const uint32_t type_id = TypeId(result->Type());
    current_function_.PushInstruction(OpLoad, {type_id, ResultId(result), element_id});
}

// The counterpart of the element load: the chain points at one component and the store writes just
// that one, leaving the vector's other components as they were.
void Printer::PrintStoreVectorElement(core::ir::StoreVectorElement* store) {
    core::ir::Value* const to_value = store->To();
    core::ir::Value* const value = store->Value();
    auto* pointer = to_value->Type()->As<core::type::Pointer>();
    if (pointer == nullptr) {
        KEST_ICE << "vector element store through a value that is no pointer";
        return;
    }
    const uint32_t element_id = module_.NextId();
    // The stored value has the component's type, so its type serves as the pointee. Both callers
    // must pass the vector's element type, because the cached id is found by the vector pointer
    // alone.
    const uint32_t element_pointer_id = ElementPointerId(pointer, value->Type());
    const uint32_t to = ValueId(to_value);
    const uint32_t index = ValueId(store->Index());
    current_function_.PushInstruction(OpAccessChain, {element_pointer_id, element_id, to, index});
    current_function_.PushInstruction(OpStore, {element_id, ValueId(value)});
}

uint32_t Printer::ElementPointerId(const core::type::Pointer* pointer,
                                   const core::type::Type* element) {
    // The pointer's vector fixes the element type, so the pointer alone is the key: the type
    // manager is asked once per vector pointer type.
    return element_pointer_ids_.GetOrCreate(pointer, [&] {
        // Address space and access are carried over from the vector's pointer; only the pointee
        // changes. SPIR-V requires the result of an access chain to have the storage class of its
        // base.
        return TypeId(ir_.Types().GetPtr(pointer->AddressSpace(), element, pointer->Access()));
    });
}

// OpVectorShuffle picks from two vectors laid end to end, so the object is given twice and the
// indices reach into the first copy. For `v.zx` on a vec3 the words after the result id are v, v,
// 2, 0. The indices are literals and are pushed without going through ValueId.
void Printer::PrintSwizzle(core::ir::Swizzle* swizzle, core::ir::InstructionResult* result) {
    const uint32_t id = ResultId(result);
    const uint32_t object = ValueId(swizzle->Object());
    OperandWords operands{TypeId(result->Type()), id, object, object};
    for (uint32_t index : swizzle->Indices()) {
        operands.Push(index);
    }
    current_function_.PushInstruction(OpVectorShuffle, operands.Words());
}

// OpFunctionCall carries a result type and id even when the callee returns void, so there is no
// test for void here as there is in PrintSpirvBuiltinCall.
void Printer::PrintUserCall(core::ir::UserCall* call, core::ir::InstructionResult* result) {
    const uint32_t id = ResultId(result);
    OperandWords operands{TypeId(result->Type()), id, ValueId(call->Target())};
    for (core::ir::Value* arg : call->Args()) {
        operands.Push(ValueId(arg));
    }
    current_function_.PushInstruction(OpFunctionCall, operands.Words());
}

// A let only names a value that already has an id, so no instruction is written and its uses refer
// to that id.
void Printer::PrintLet(core::ir::Let* let, core::ir::InstructionResult* result) {
    AliasResult(result, ValueId(let->Value()));
}

// --- Variables and their decorations -------------------------------------------------------------

void Printer::PrintVar(core::ir::Var* var) {
    // A variable may be the module's.
    core::ir::InstructionResult* result = var->Result();
    const uint32_t id = ValueId(result);
    auto* pointer = result->Type()->As<core::type::Pointer>();
    if (pointer == nullptr) {
        KEST_ICE << "variable whose result is no pointer";
        return;
    }
    const uint32_t type_id = TypeId(pointer);
    const core::type::Type* store_type = pointer->StoreType();
    const core::AddressSpace space = pointer->AddressSpace();
    const uint32_t storage_class = StorageClassOf(space);
    // The type word is the pointer type, not the type stored. Some of the cases below append an
    // initializer as a fourth word, which has to be in place before the variable is pushed.
    OperandWords operands{type_id, id, storage_class};

    // The address space decides where the variable goes. Module-scope variables join the types and
    // constants, where SPIR-V wants them, and must be printed with no function open; function
    // variables go to the open function. The assertions in the cases hold the caller to this.
    switch (space) {
        case core::AddressSpace::kIn:
        case core::AddressSpace::kOut:
            KEST_ASSERT(!current_function_);
            module_.PushType(OpVariable, operands.Words());
            PrintIOAttributes(id, var->Attributes(), space);
            break;
        case core::AddressSpace::kFunction:
            KEST_ASSERT(current_function_);
            // Without an initializer the variable is given the null constant, so that it starts as
            // zero and not undefined.
            if (var->Initializer() == nullptr) {
                operands.Push(ConstantNullId(store_type));
                current_function_.PushVariable(operands.Words());
            } else {
                // The initializer may be computed at run time, which OpVariable does not accept,
                // so it is stored separately. PushVariable keeps the declaration apart from the
                // instructions because SPIR-V wants a function's variables at the start of its
                // first block, while the store belongs at the current place.
                current_function_.PushVariable(operands.Words());
                current_function_.PushInstruction(OpStore, {id, ValueId(var->Initializer())});
            }
            break;
        case core::AddressSpace::kPrivate:
            KEST_ASSERT(!current_function_);
            // At module scope there is no block to hold a store, so the initial value has to be an
            // operand of OpVariable and therefore a constant; a missing one becomes the null
            // constant.
            if (var->Initializer() == nullptr) {
                operands.Push(ConstantNullId(store_type));
            } else {
                KEST_ASSERT(var->Initializer()->Is<core::ir::Constant>());
                operands.Push(ValueId(var->Initializer()));
            }
            module_.PushType(OpVariable, operands.Words());
            break;
        case core::AddressSpace::kPushConstant:
            KEST_ASSERT(!current_function_);
            // Push constants are filled from outside the shader, so no initializer is added.
            module_.PushType(OpVariable, operands.Words());
            break;
        case core::AddressSpace::kWorkgroup:
            KEST_ASSERT(!current_function_);
            // Vulkan accepts no initializer but null on workgroup memory, and that only with its
            // zero-initialization feature, so the operand is added on request. Without the flag
            // the memory starts undefined as far as this declaration goes.
            if (zero_init_workgroup_memory_) {
                operands.Push(ConstantNullId(store_type));
            }
            module_.PushType(OpVariable, operands.Words());
            break;
        case core::AddressSpace::kHandle:
        case core::AddressSpace::kStorage:
        case core::AddressSpace::kUniform: {
            KEST_ASSERT(!current_function_);
            module_.PushType(OpVariable, operands.Words());
            // The binding point becomes two decorations, the group as the descriptor set and the
            // binding as the binding number. A resource without one is reported, though its
            // variable has already been written.
            if (const auto& binding = var->BindingPoint()) {
                module_.PushAnnotation(OpDecorate, {id, DecorationDescriptorSet, binding->group});
                module_.PushAnnotation(OpDecorate, {id, DecorationBinding, binding->binding});
            } else {
                KEST_ICE << "resource variable without a binding point";
            }
            // Stays empty for samplers, sampled textures and other stores that are neither a
            // storage texture nor a struct, and an empty optional equals neither value tested
            // below. A storage texture carries its access in its own type, a buffer struct in the
            // pointer.
            std::optional<core::Access> access;
            if (auto* storage = store_type->As<core::type::StorageTexture>()) {
                access = storage->Access();
            } else if (store_type->Is<core::type::Struct>()) {
                access = pointer->Access();
            }
            // Read access forbids writes and write access forbids reads; read-write access matches
            // neither branch and adds no decoration. Uniform structs pass through here too, so one
            // with a read-only pointer is marked NonWritable.
            if (access == core::Access::kRead) {
                module_.PushAnnotation(OpDecorate, {id, DecorationNonWritable});
            } else if (access == core::Access::kWrite) {
                module_.PushAnnotation(OpDecorate, {id, DecorationNonReadable});
            }
            break;
        }
        default:
            KEST_ICE << "unimplemented variable address space " << core::ToString(space);
            break;
    }

    // The name is debug information for the variable's id; an unnamed variable is left without
    // one.
    if (Symbol name = ir_.NameOf(result); name.IsValid()) {
        PushName(id, name.NameView());
    }
}

// Turns the attributes of a shader input or output into decorations on its variable. Each
// attribute is tested by itself, so several can apply to one variable and an absent one adds
// nothing.
void Printer::PrintIOAttributes(uint32_t id,
                                const core::ir::IOAttributes& attributes,
                                core::AddressSpace address_space) {
    if (attributes.location) {
        module_.PushAnnotation(OpDecorate, {id, DecorationLocation, *attributes.location});
    }
    if (attributes.index) {
        // The index tells apart two fragment outputs at the same location, as dual-source blending
        // uses them.
        module_.PushAnnotation(OpDecorate, {id, DecorationIndex, *attributes.index});
    }
    if (attributes.interpolation) {
        PushInterpolationDecorations(module_, id, attributes.interpolation->type,
                                     attributes.interpolation->sampling);
    }
    if (attributes.builtin) {
        // The address space is passed along because one builtin can have different SPIR-V names by
        // direction: a position is Position when written by a vertex shader and FragCoord when
        // read by a fragment shader.
        module_.PushAnnotation(
            OpDecorate,
            {id, DecorationBuiltIn, BuiltInOf(*attributes.builtin, address_space, module_)});
    }
    if (attributes.invariant) {
        // Invariant asks that the same computation give the same value in different pipelines,
        // which matters when several passes must produce matching depths. It takes no further
        // operand.
        module_.PushAnnotation(OpDecorate, {id, DecorationInvariant});
    }
}

}  // namespace kest::spirv::writer
