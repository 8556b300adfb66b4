// FunctionEmitter's values: operands, composites, shuffles and binary operations.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Values --------------------------------------------------------------------------------------

TypedExpression FunctionEmitter::MakeOperand(const Instruction& inst, uint32_t in_index) {
    // The index counts in-operands, which leave out the result type and the result id: for OpIAdd,
    // 0 is the left operand and 1 the right. An instruction with too few words fails here with its
    // text, so the word below is read only when it exists.
    if (in_index >= inst.NumInOperands()) {
        return Fail() << "internal error: missing operand " << in_index << " of " << Print(inst),
               TypedExpression{};
    }
    return MakeExpression(inst.GetSingleWordInOperand(in_index));
}

// Turns an id into an expression and its type by asking in a fixed order: special builtins,
// parameters, module variables, the function's own definitions, and last the module's constants.
// An empty result means failure, so callers test it before they touch its type or its expression.
TypedExpression FunctionEmitter::MakeExpression(uint32_t id) {
    // Once an error has been reported nothing more is built, so the first message is not followed
    // by others that merely result from it.
    if (!Succeeded()) {
        return {};
    }
    // This id has no memory in WGSL and so no expression. The test comes first because the same id
    // could otherwise be found below as a module variable and be named like any other.
    if (parser_.SpecialBuiltin(id) == Word(spv::BuiltIn::PointSize)) {
        return Fail() << "unhandled use of a pointer to the PointSize builtin, with ID: " << id,
               TypedExpression{};
    }
    if (auto it = declared_types_.find(id); it != declared_types_.end()) {
        // A parameter.
        const Type* type = it->second;
        const std::string name = namer_.GetOrMakeName(id);
        // A pointer parameter is dereferenced at once and typed as a reference, the same form a
        // variable gets below. Code that reads, writes or indexes through the result therefore
        // need not know whether it started from a parameter or a variable.
        if (auto* ptr = type->As<Pointer>()) {
            return {types_.Reference(ptr->address_space, ptr->type, ptr->access),
                    b().Unary(Source{}, core::UnaryOp::kIndirection, Id(name))};
        }
        return {type, Id(name)};
    }
    // Module variables are named directly, and the type returned beside the name decides how the
    // use is read: a handle has its own type, other address spaces give a reference to the stored
    // type.
    if (auto* var = parser_.GetModuleVariable(id)) {
        const Instruction* inst = parser_.DefinitionOf(id);
        const std::string name = namer_.GetOrMakeName(id);
        // Textures and samplers cannot be loaded or stored as memory in WGSL, so the type here is
        // the handle's own and not a reference to it.
        if (var->address_space == core::AddressSpace::kHandle) {
            return {parser_.HandleTypeOf(*inst), Id(name)};
        }
        const Type* store = nullptr;
        // The per-vertex block's variable stands for the position alone, so its stored type is a
        // vector of four floats and not the structure that the SPIR-V variable declares.
        if (id == parser_.position_builtin().per_vertex_variable_id) {
            store = types_.Vector(types_.F32(), 4);
        } else {
            store = StoreTypeOfVariable(*inst);
        }
        if (store == nullptr) {
            return {};
        }
        return {types_.Reference(var->address_space, store, var->access), Id(name)};
    }
    auto it = defs_.find(id);
    // An id the function does not define, and that is neither a parameter nor a module variable,
    // can only be usable as a constant.
    if (it == defs_.end()) {
        TypedExpression constant = parser_.MakeConstantExpression(id);
        // The error is added only if making the constant has not already reported one. An id
        // without any definition is printed as its bare number, since there is no instruction to
        // print.
        if (!constant && Succeeded()) {
            const Instruction* inst = parser_.DefinitionOf(id);
            Fail() << "unhandled value: " << (inst ? Print(*inst) : std::to_string(id));
        }
        return constant;
    }
    const DefInfo& def = it->second;
    const Instruction& inst = *def.inst;
    if (def.point_size_value) {
        // WGSL has no point size but 1.0.
        return {types_.F32(), b().Literal(Source{}, 1.0, ast::FloatLiteralExpression::Suffix::kF)};
    }
    // A value that is not inlined has a declaration, so a use is just its name. It makes no
    // difference here whether that declaration is a hoisted variable or stands at the definition.
    if (!def.inlined) {
        const Type* type = ResultType(inst);
        if (type == nullptr) {
            return {};
        }
        // This must be decided before the name is used: a block without a place in the structured
        // order emits no statements, and its name would refer to nothing in the WGSL.
        if (const BlockInfo* def_block = Block(def.block);
            def_block != nullptr && def_block->order_pos == kInvalidPosition) {
            // The walk never reaches the block, which declares nothing; the use, in a block
            // the walk places but control never enters, reads the value as zero.
            return parser_.MakeNullExpression(type);
        }
        return {type, Id(namer_.GetOrMakeName(id))};
    }
    // From here on the value has no declaration to name, so its expression is made afresh from the
    // defining instruction at each use.
    switch (inst.opcode()) {
        case spv::Op::OpVariable: {
            const Type* store = StoreTypeOfVariable(inst);
            if (store == nullptr) {
                return {};
            }
            return {types_.Reference(core::AddressSpace::kFunction, store),
                    Id(namer_.GetOrMakeName(id))};
        }
        case spv::Op::OpAccessChain:
        case spv::Op::OpInBoundsAccessChain:
        case spv::Op::OpCopyObject: {
            // Memory pointers go through the path worked out for them, copies included, so a chain
            // of access chains and copies ends up as one expression from the root variable. A copy
            // that is not a memory pointer is handled further down.
            if (IsMemoryPointer(def)) {
                const PointerPath* path = PathOf(id);
                if (path == nullptr) {
                    return {};
                }
                // Such a path holds no root and no steps to print, so it has to be refused before
                // MakePathExpression sees it.
                if (path->point_size) {
                    return Fail()
                               << "unhandled use of a pointer to the PointSize builtin, with ID: "
                               << id,
                           TypedExpression{};
                }
                return MakePathExpression(*path);
            }
            // An access chain that does not lead to memory has no form here and falls to the
            // errors after the switch. Only a copy goes on.
            if (inst.opcode() != spv::Op::OpCopyObject) {
                break;
            }
            // A copy of a handle is the handle: copies of copies are followed in a loop.
            uint32_t source = inst.GetSingleWordInOperand(0);
            // If %3 copies %2 and %2 copies %1, the source moves from %2 to %1 and the loop ends
            // there, so a long run of copies does not deepen the recursion. It stops early at a
            // copy that is not inlined, because that one has a name. The operand count is tested
            // before the operand is read.
            for (auto copy = defs_.find(source);
                 copy != defs_.end() && copy->second.inlined &&
                 copy->second.inst->opcode() == spv::Op::OpCopyObject &&
                 copy->second.inst->NumInOperands() > 0;
                 copy = defs_.find(source)) {
                source = copy->second.inst->GetSingleWordInOperand(0);
            }
            return MakeExpression(source);
        }
        case spv::Op::OpLoad:
        case spv::Op::OpSampledImage:
        case spv::Op::OpImage: {
            // For a handle these instructions produce no WGSL of their own. The value is traced
            // back to the variable or parameter that declares the object, and the use becomes the
            // expression of that declaration.
            const Instruction* object = parser_.MemoryObjectDeclarationOf(id, true);
            if (object == nullptr) {
                return Fail() << "could not find the image of " << Print(inst), TypedExpression{};
            }
            return MakeExpression(object->result_id());
        }
        default:
            break;
    }
    // Reached by the opcodes and access chains that broke out of the switch. Both outcomes are
    // failures; the type only decides which message is given.
    if (parser_.HandleFormOf(inst.type_id()) == ASTParser::HandleForm::kHandle) {
        // An undefined sampled image passed to a call, say: WGSL has nothing to name it by.
        return Fail() << "internal error: unhandled use of opaque object with ID: " << id,
               TypedExpression{};
    }
    return Fail() << "unhandled pointer or handle value: " << Print(inst), TypedExpression{};
}

TypedExpression FunctionEmitter::FollowLiteralIndices(const Instruction& inst,
                                                      TypedExpression current,
                                                      uint32_t type_id,
                                                      uint32_t first_index) {
    // Only these two instructions carry literal indices that may be followed here, and the name
    // goes into the messages below. Another opcode is a mistake of the caller and fails before an
    // operand is read as an index.
    const char* operation = inst.opcode() == spv::Op::OpCompositeExtract  ? "OpCompositeExtract"
                            : inst.opcode() == spv::Op::OpCompositeInsert ? "OpCompositeInsert"
                                                                          : nullptr;
    if (operation == nullptr) {
        return Fail() << "internal error: unhandled " << Print(inst), TypedExpression{};
    }
    static constexpr const char* kSwizzle[] = {"x", "y", "z", "w"};
    const uint32_t result_id = inst.result_id();
    // The walk keeps two views of the same type, the SPIR-V id and the WGSL type of the current
    // expression. This is the failure for the case where they no longer describe the same kind of
    // composite.
    auto mismatch = [&] {
        return Fail() << "internal error: the types of " << Print(inst)
                      << " are not those of its composite",
               TypedExpression{};
    };
    auto literal = [&](uint32_t index) {
        return b().Literal(Source{}, static_cast<int32_t>(index),
                           ast::IntLiteralExpression::Suffix::kI);
    };
    // Each index goes one level down and wraps the expression once more. With indices 0, 2, 1 into
    // a structure whose member m is a matrix, s becomes s.m, then s.m[2], then s.m[2].y. Without
    // indices the expression comes back as it was. The type id and the current expression must
    // advance together, or the next level is checked against the wrong type.
    for (uint32_t position = first_index; position < inst.NumInOperands(); position++) {
        const uint32_t index = inst.GetSingleWordInOperand(position);
        const Instruction* type_def = parser_.DefinitionOf(type_id);
        if (type_def == nullptr) {
            return Fail() << "composite type %" << type_id << " is invalid after following "
                          << position - first_index << " indices: " << Print(inst),
                   TypedExpression{};
        }
        // Aliases are removed at every level, because a member or an element may itself have an
        // aliased type, which the casts below would not recognise as a vector, matrix, array or
        // structure.
        const Type* type = current.type->UnwrapAlias();
        switch (type_def->opcode()) {
            case spv::Op::OpTypeVector: {
                const auto* vec = type->As<Vector>();
                const uint32_t count = type_def->GetSingleWordInOperand(1);
                // The count is the literal second operand of the vector type, so for three
                // components the indices 0 to 2 pass and 3 fails.
                if (index >= count) {
                    return Fail() << operation << " %" << result_id << " index value " << index
                                  << " is out of bounds for vector of " << count << " elements",
                           TypedExpression{};
                }
                // Matters only for a vector type declared with more than four components: its
                // count would admit index 4, but the table of letters ends at 3.
                if (index > 3) {
                    return Fail() << "internal error: swizzle index " << index
                                  << " is too big. Max handled index is 3",
                           TypedExpression{};
                }
                if (vec == nullptr) {
                    return mismatch();
                }
                current = {vec->type, b().MemberAccessor(Source{}, current.expr,
                                                         b().Ident(Source{}, kSwizzle[index]))};
                break;
            }
            case spv::Op::OpTypeMatrix: {
                const auto* mat = type->As<Matrix>();
                const uint32_t count = type_def->GetSingleWordInOperand(1);
                if (index >= count) {
                    return Fail() << operation << " %" << result_id << " index value " << index
                                  << " is out of bounds for matrix of " << count << " elements",
                           TypedExpression{};
                }
                if (mat == nullptr) {
                    return mismatch();
                }
                // Indexing a matrix selects a column, so the new type is a vector as long as the
                // matrix has rows. For a matrix of 3 columns and 2 rows the index may be 0 to 2
                // and the result has 2 components.
                current = {types_.Vector(mat->type, mat->rows),
                           b().IndexAccessor(Source{}, current.expr, literal(index))};
                break;
            }
            case spv::Op::OpTypeArray: {
                // Unlike a vector's or a matrix's count, an array's length is given in SPIR-V as
                // the id of a constant and not as a literal, so there is no number in the type
                // instruction to compare the index with.
                const auto* arr = type->As<Array>();
                if (arr == nullptr) {
                    return mismatch();
                }
                current = {arr->type, b().IndexAccessor(Source{}, current.expr, literal(index))};
                break;
            }
            // The length of a runtime array is unknown until the shader runs, so it cannot be part
            // of a composite value held outside memory.
            case spv::Op::OpTypeRuntimeArray:
                return Fail() << "can't do " << operation << " on a runtime array: " << Print(inst),
                       TypedExpression{};
            case spv::Op::OpTypeStruct: {
                const auto* str = type->As<Struct>();
                // The operands of a structure type are the type ids of its members, so their
                // number is the number of members.
                const uint32_t count = type_def->NumInOperands();
                if (index >= count) {
                    return Fail() << operation << " %" << result_id << " index value " << index
                                  << " is out of bounds for structure %" << type_id << " having "
                                  << count << " members",
                           TypedExpression{};
                }
                // The member list of the WGSL type is checked separately, because it is the list
                // indexed just below.
                if (str == nullptr || index >= str->members.size()) {
                    return mismatch();
                }
                // The member's name is looked up under the id of the structure that holds it, so
                // this has to happen before the type id moves on to the member's type.
                current = {str->members[index],
                           b().MemberAccessor(
                               Source{}, current.expr,
                               b().Ident(Source{}, namer_.LookupMemberName(type_id, index)))};
                break;
            }
            // An index too many ends here: after a vector's component has been selected the type
            // is a scalar, which has no parts.
            default:
                return Fail() << operation << " with bad type %" << type_id << ": "
                              << Print(*type_def),
                       TypedExpression{};
        }
        // In a structure type, operand n is the type of member n. In vector, matrix and array
        // types, operand 0 is the type of the component, column or element whatever the index is,
        // so 0 is read for those.
        type_id = type_def->GetSingleWordInOperand(
            type_def->opcode() == spv::Op::OpTypeStruct ? index : 0);
    }
    return current;
}

TypedExpression FunctionEmitter::MakeCompositeExtract(const Instruction& inst) {
    TypedExpression current = MakeOperand(inst, 0);
    if (!current) {
        return {};
    }
    // The walk needs the SPIR-V type id of the composite, which the expression's WGSL type does
    // not give, so it is read from the instruction that defines the operand.
    const Instruction* composite = parser_.DefinitionOf(inst.GetSingleWordInOperand(0));
    if (composite == nullptr) {
        return Fail() << "internal error: the composite of " << Print(inst) << " has no definition",
               TypedExpression{};
    }
    // Operand 0 is the composite itself and the literal indices start at 1.
    return FollowLiteralIndices(inst, current, composite->type_id(), 1);
}

// The two vectors are numbered as one row, the second continuing after the first. With two vectors
// of 2 components, the indices 1 0 give a.yx, while 0 3 give a constructor of a.x and c.y, as 3 -
// 2 = 1.
TypedExpression FunctionEmitter::MakeVectorShuffle(const Instruction& inst) {
    TypedExpression a = MakeOperand(inst, 0);
    TypedExpression c = MakeOperand(inst, 1);
    const Type* result = ResultType(inst);
    if (!a || !c || result == nullptr) {
        return {};
    }
    auto* a_vec = a.type->UnwrapAlias()->As<Vector>();
    auto* c_vec = c.type->UnwrapAlias()->As<Vector>();
    auto* r_vec = result->As<Vector>();
    if (a_vec == nullptr || c_vec == nullptr || r_vec == nullptr) {
        return Fail() << "invalid vector shuffle: " << Print(inst), TypedExpression{};
    }
    static constexpr const char* kSwizzle[] = {"x", "y", "z", "w"};
    // All components from the first vector: a swizzle of it.
    bool all_first = true;
    std::string swizzle;
    for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
        const uint32_t index = inst.GetSingleWordInOperand(i);
        // One index outside the first vector is enough to drop the swizzle gathered so far and use
        // the constructor below. The marker 0xFFFFFFFF, being large, takes this way too. The bound
        // of 4 keeps the index within the table of letters.
        if (index >= a_vec->size || index >= 4) {
            all_first = false;
            break;
        }
        swizzle += kSwizzle[index];
    }
    if (all_first) {
        return {result, b().MemberAccessor(Source{}, a.expr, b().Ident(Source{}, swizzle))};
    }
    kest::Vector<const ast::Expression*, 4> components;
    for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
        const uint32_t index = inst.GetSingleWordInOperand(i);
        // SPIR-V uses this index for a component whose value is undefined, so zero is a valid
        // choice. It has to be tested before the ranges, where it would be reported as too large.
        if (index == 0xFFFFFFFFu) {
            components.Push(parser_.MakeNullValue(r_vec->type));
        } else if (index < a_vec->size) {
            // Because the branch above took the indices below the first vector's size, the
            // subtraction in this condition cannot wrap around.
            components.Push(
                b().MemberAccessor(Source{}, a.expr, b().Ident(Source{}, kSwizzle[index])));
        } else if (index - a_vec->size < c_vec->size) {
            components.Push(b().MemberAccessor(Source{}, c.expr,
                                               b().Ident(Source{}, kSwizzle[index - a_vec->size])));
        } else {
            return Fail() << "invalid vectorshuffle ID %" << inst.result_id()
                          << ": index too large: " << index,
                   TypedExpression{};
        }
    }
    return {result, b().Call(Source{}, result->Build(b()).expr, components)};
}

// --- Binary operations ---------------------------------------------------------------------------

namespace {

/// How a binary instruction takes its operands: as the result type, as signed, as unsigned,
/// as the first operand's type, or as they are.
enum class BinarySign : uint8_t { kAsResult, kSigned, kUnsigned, kFirst, kNone };

/// The SPIR-V instructions that are one WGSL binary expression: its operator, how it takes
/// its operands, and whether it is a shift (whose amount is unsigned in WGSL).
struct BinaryForm {
    spv::Op opcode;
    BinaryOp op;
    // For a shift this governs the left operand only; the amount is always converted to unsigned
    // on its own.
    BinarySign sign;
    bool shift;
};

// The order of rows has no meaning, as they are found by opcode through the index below. The
// logical AND and OR use the operators & and |, which WGSL also defines for vectors of bool, where
// && and || take only scalars.
constexpr BinaryForm kBinaryForms[] = {
    {spv::Op::OpIAdd, BinaryOp::kAdd, BinarySign::kAsResult, false},
    {spv::Op::OpISub, BinaryOp::kSubtract, BinarySign::kAsResult, false},
    {spv::Op::OpIMul, BinaryOp::kMultiply, BinarySign::kAsResult, false},
    {spv::Op::OpSDiv, BinaryOp::kDivide, BinarySign::kSigned, false},
    {spv::Op::OpUDiv, BinaryOp::kDivide, BinarySign::kUnsigned, false},
    {spv::Op::OpSRem, BinaryOp::kModulo, BinarySign::kSigned, false},
    {spv::Op::OpUMod, BinaryOp::kModulo, BinarySign::kUnsigned, false},
    {spv::Op::OpFAdd, BinaryOp::kAdd, BinarySign::kNone, false},
    {spv::Op::OpFSub, BinaryOp::kSubtract, BinarySign::kNone, false},
    {spv::Op::OpFMul, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpVectorTimesScalar, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpMatrixTimesScalar, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpVectorTimesMatrix, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpMatrixTimesVector, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpMatrixTimesMatrix, BinaryOp::kMultiply, BinarySign::kNone, false},
    {spv::Op::OpFDiv, BinaryOp::kDivide, BinarySign::kNone, false},
    {spv::Op::OpFRem, BinaryOp::kModulo, BinarySign::kNone, false},
    {spv::Op::OpBitwiseAnd, BinaryOp::kAnd, BinarySign::kAsResult, false},
    {spv::Op::OpBitwiseOr, BinaryOp::kOr, BinarySign::kAsResult, false},
    {spv::Op::OpBitwiseXor, BinaryOp::kXor, BinarySign::kAsResult, false},
    {spv::Op::OpLogicalAnd, BinaryOp::kAnd, BinarySign::kNone, false},
    {spv::Op::OpLogicalOr, BinaryOp::kOr, BinarySign::kNone, false},
    {spv::Op::OpLogicalEqual, BinaryOp::kEqual, BinarySign::kNone, false},
    {spv::Op::OpLogicalNotEqual, BinaryOp::kNotEqual, BinarySign::kNone, false},
    {spv::Op::OpShiftLeftLogical, BinaryOp::kShiftLeft, BinarySign::kAsResult, true},
    {spv::Op::OpShiftRightLogical, BinaryOp::kShiftRight, BinarySign::kUnsigned, true},
    {spv::Op::OpShiftRightArithmetic, BinaryOp::kShiftRight, BinarySign::kSigned, true},
    {spv::Op::OpIEqual, BinaryOp::kEqual, BinarySign::kFirst, false},
    {spv::Op::OpINotEqual, BinaryOp::kNotEqual, BinarySign::kFirst, false},
    {spv::Op::OpSGreaterThan, BinaryOp::kGreaterThan, BinarySign::kSigned, false},
    {spv::Op::OpSGreaterThanEqual, BinaryOp::kGreaterThanEqual, BinarySign::kSigned, false},
    {spv::Op::OpSLessThan, BinaryOp::kLessThan, BinarySign::kSigned, false},
    {spv::Op::OpSLessThanEqual, BinaryOp::kLessThanEqual, BinarySign::kSigned, false},
    {spv::Op::OpUGreaterThan, BinaryOp::kGreaterThan, BinarySign::kUnsigned, false},
    {spv::Op::OpUGreaterThanEqual, BinaryOp::kGreaterThanEqual, BinarySign::kUnsigned, false},
    {spv::Op::OpULessThan, BinaryOp::kLessThan, BinarySign::kUnsigned, false},
    {spv::Op::OpULessThanEqual, BinaryOp::kLessThanEqual, BinarySign::kUnsigned, false},
    {spv::Op::OpFOrdEqual, BinaryOp::kEqual, BinarySign::kNone, false},
    {spv::Op::OpFOrdNotEqual, BinaryOp::kNotEqual, BinarySign::kNone, false},
    {spv::Op::OpFOrdLessThan, BinaryOp::kLessThan, BinarySign::kNone, false},
    {spv::Op::OpFOrdLessThanEqual, BinaryOp::kLessThanEqual, BinarySign::kNone, false},
    {spv::Op::OpFOrdGreaterThan, BinaryOp::kGreaterThan, BinarySign::kNone, false},
    {spv::Op::OpFOrdGreaterThanEqual, BinaryOp::kGreaterThanEqual, BinarySign::kNone, false},
};

/// Every binary opcode is below this, so the forms are indexed by opcode.
constexpr size_t kBinaryOpcodeLimit = 256;

/// For each opcode below kBinaryOpcodeLimit, one more than the index of its form in
/// kBinaryForms; 0 for an opcode of no form. Every binary instruction is looked up here.
constexpr auto kBinaryFormIndex = [] {
    std::array<uint8_t, kBinaryOpcodeLimit> index{};
    // Entries hold the row number plus one, so that 0 can mean no form; the limit keeps the
    // largest entry within a byte.
    static_assert(std::size(kBinaryForms) < 255, "the index holds a form's place in a byte");
    for (size_t i = 0; i < std::size(kBinaryForms); i++) {
        // This runs at compile time, so a row whose opcode is not below the limit stops the build
        // instead of writing outside the array.
        index[static_cast<size_t>(kBinaryForms[i].opcode)] = static_cast<uint8_t>(i + 1);
    }
    return index;
}();

/// Whether no opcode has two forms, which the index would keep the last of.
constexpr bool BinaryFormsAreOnePerOpcode() {
    for (size_t i = 0; i < std::size(kBinaryForms); i++) {
        // If rows 3 and 9 had the same opcode, the index would hold 10 for it, row 3 would expect
        // 4, and the check would fail.
        if (kBinaryFormIndex[static_cast<size_t>(kBinaryForms[i].opcode)] != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(BinaryFormsAreOnePerOpcode(), "an opcode has one binary form");

/// The form of `opcode`; null for an instruction of no plain form.
const BinaryForm* BinaryFormOf(spv::Op opcode) {
    const size_t number = static_cast<size_t>(opcode);
    // The range test has to come first, since it guards the array access that follows it.
    if (number >= kBinaryOpcodeLimit || kBinaryFormIndex[number] == 0) {
        return nullptr;
    }
    return &kBinaryForms[kBinaryFormIndex[number] - 1];
}

}  // namespace

// Instructions that need several expressions are built in the switch; the others are looked up in
// the table, have their operands converted to the signs the operator needs, and have the result
// converted back if its type differs.
TypedExpression FunctionEmitter::MakeBinary(const Instruction& inst) {
    const Type* result = ResultType(inst);
    TypedExpression lhs = MakeOperand(inst, 0);
    TypedExpression rhs = MakeOperand(inst, 1);
    if (!lhs || !rhs || result == nullptr) {
        return {};
    }
    // The instructions that are more than one expression.
    switch (inst.opcode()) {
        case spv::Op::OpFUnordEqual:
        case spv::Op::OpFUnordNotEqual:
        case spv::Op::OpFUnordLessThan:
        case spv::Op::OpFUnordLessThanEqual:
        case spv::Op::OpFUnordGreaterThan:
        case spv::Op::OpFUnordGreaterThanEqual: {
            // The negation of the opposite ordered comparison.
            BinaryOp negated = BinaryOp::kNotEqual;
            switch (inst.opcode()) {
                case spv::Op::OpFUnordNotEqual:
                    negated = BinaryOp::kEqual;
                    break;
                case spv::Op::OpFUnordLessThan:
                    // An unordered comparison is true when an operand is NaN, while the WGSL
                    // operator is false then. So a < b becomes !(a >= b): with a NaN the inner
                    // test is false and the negation true.
                    negated = BinaryOp::kGreaterThanEqual;
                    break;
                case spv::Op::OpFUnordLessThanEqual:
                    negated = BinaryOp::kGreaterThan;
                    break;
                case spv::Op::OpFUnordGreaterThan:
                    negated = BinaryOp::kLessThanEqual;
                    break;
                case spv::Op::OpFUnordGreaterThanEqual:
                    negated = BinaryOp::kLessThan;
                    break;
                // OpFUnordEqual has no case of its own and keeps the initial not-equal operator.
                default:
                    break;
            }
            return {result, b().Unary(Source{}, core::UnaryOp::kNot,
                                      b().Binary(Source{}, negated, lhs.expr, rhs.expr))};
        }
        case spv::Op::OpSMod: {
            // The remainder with the sign of the divisor: r, or r + y when r is not zero and
            // the signs of r and y differ. Every use gets nodes of its own.
            auto x = [&] { return AsSigned(MakeOperand(inst, 0)); };
            auto y = [&] { return AsSigned(MakeOperand(inst, 1)); };
            auto r = [&] { return b().Binary(Source{}, BinaryOp::kModulo, x().expr, y().expr); };
            // The arithmetic is done in the signed type, even if the instruction's result is
            // unsigned; the conversion to the result type comes last.
            const Type* type = x().type;
            auto zero = [&] { return parser_.MakeNullValue(type); };
            // Only the sign of the WGSL remainder matters here, and it follows the dividend. For
            // -7 and 3, r is -1: r < 0 is true and y < 0 is false, so the signs differ and the
            // result is -1 + 3 = 2.
            const ast::Expression* signs_differ =
                b().Binary(Source{}, BinaryOp::kNotEqual,
                           b().Binary(Source{}, BinaryOp::kLessThan, r(), zero()),
                           b().Binary(Source{}, BinaryOp::kLessThan, y().expr, zero()));
            const ast::Expression* adjust =
                b().Binary(Source{}, BinaryOp::kAnd,
                           b().Binary(Source{}, BinaryOp::kNotEqual, r(), zero()), signs_differ);
            // The arguments of select are the value for false, the value for true and the
            // condition, so plain r comes first. Unlike an if statement, select also works per
            // component when the operands are vectors.
            TypedExpression value{
                type,
                b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kSelect),
                         kest::Vector<const ast::Expression*, 3>{
                             r(), b().Binary(Source{}, BinaryOp::kAdd, r(), y().expr), adjust})};
            return parser_.RectifySignedness(value, result);
        }
        case spv::Op::OpFMod: {
            // x - y * floor(x / y), every use with nodes of its own.
            const ast::Expression* quotient =
                b().Binary(Source{}, BinaryOp::kDivide, lhs.expr, rhs.expr);
            const ast::Expression* floored =
                b().Call(Source{}, b().Expr(wgsl::BuiltinFn::kFloor), quotient);
            // For -5.5 and 2.0 the quotient is -2.75, its floor -3, and the result -5.5 + 6 = 0.5,
            // which has the sign of the divisor. The % operator would give -1.5, which is why
            // OpFMod has no row in the table.
            return {result, b().Binary(Source{}, BinaryOp::kSubtract, MakeOperand(inst, 0).expr,
                                       b().Binary(Source{}, BinaryOp::kMultiply,
                                                  MakeOperand(inst, 1).expr, floored))};
        }
        default:
            break;
    }
    const BinaryForm* form = BinaryFormOf(inst.opcode());
    if (form == nullptr) {
        return FailUnhandled(inst), TypedExpression{};
    }
    const BinaryOp op = form->op;
    const bool shift = form->shift;
    // The type the bare WGSL expression has. It is the result type unless operands are converted
    // to signed or unsigned below, and it tells the last step whether a conversion is needed.
    const Type* operand_type = result;
    switch (form->sign) {
        case BinarySign::kAsResult:
            // SPIR-V lets the operands and the result of integer arithmetic differ in signedness,
            // but WGSL wants one type throughout, so the operands are brought to the result's.
            lhs = parser_.RectifySignedness(lhs, result);
            if (!shift) {
                rhs = parser_.RectifySignedness(rhs, result);
            }
            break;
        case BinarySign::kSigned:
            // For OpSDiv with an unsigned result, both operands are read as signed and the
            // quotient is signed; operand_type records that, and the end of the method converts it
            // to unsigned.
            lhs = AsSigned(lhs);
            if (!shift) {
                rhs = AsSigned(rhs);
            }
            operand_type = lhs.type;
            break;
        case BinarySign::kUnsigned:
            // The operand's sign selects the operation in WGSL. For a logical right shift of the
            // 32-bit value -8 by 1, the unsigned form gives 0x7FFFFFFC, where a signed left
            // operand would give -4.
            lhs = AsUnsigned(lhs);
            if (!shift) {
                rhs = AsUnsigned(rhs);
            }
            operand_type = lhs.type;
            break;
        case BinarySign::kFirst:
            // Equality yields a bool, so the result type says nothing about the operands; the
            // second is matched to the first instead.
            rhs = parser_.RectifySignedness(rhs, lhs.type);
            break;
        case BinarySign::kNone:
            break;
    }
    if (shift) {
        // The shift amount is unsigned in WGSL.
        rhs = AsUnsigned(rhs);
    }
    TypedExpression value{operand_type, b().Binary(Source{}, op, lhs.expr, rhs.expr)};
    const bool is_comparison = op == BinaryOp::kEqual || op == BinaryOp::kNotEqual ||
                               op == BinaryOp::kLessThan || op == BinaryOp::kLessThanEqual ||
                               op == BinaryOp::kGreaterThan || op == BinaryOp::kGreaterThanEqual;
    // A comparison is a bool or a vector of bool, whatever type its operands were given.
    // operand_type may be an integer type at this point, so the result type is returned directly
    // and no signedness is converted.
    if (is_comparison) {
        return {result, value.expr};
    }
    return parser_.RectifySignedness(value, result);
}

TypedExpression FunctionEmitter::MakeOuterProduct(const Instruction& inst) {
    // The column vector times each component of the row vector: a matrix of as many columns as
    // the row has components, each as long as the column.
    const Type* result = ResultType(inst);
    TypedExpression column = MakeOperand(inst, 0);
    TypedExpression row = MakeOperand(inst, 1);
    // A failed operand has no type to look at, so each one is tested before its type is unwrapped,
    // and a null here stands for either failure or a wrong kind of type.
    const auto* matrix = result != nullptr ? result->UnwrapAlias()->As<Matrix>() : nullptr;
    const auto* column_vec = column ? column.type->UnwrapAlias()->As<Vector>() : nullptr;
    const auto* row_vec = row ? row.type->UnwrapAlias()->As<Vector>() : nullptr;
    // The component types must be the same, and the sizes must cross: a column of 2 and a row of 3
    // need a matrix of 3 columns and 2 rows. The limits of 4 keep the indices within the table of
    // letters used below.
    if (matrix == nullptr || column_vec == nullptr || row_vec == nullptr ||
        matrix->type != column_vec->type || matrix->type != row_vec->type ||
        matrix->columns != row_vec->size || matrix->rows != column_vec->size ||
        matrix->columns > 4 || matrix->rows > 4) {
        return Fail() << "invalid outer product instruction: bad types " << Print(inst),
               TypedExpression{};
    }
    static constexpr const char* kSwizzle[] = {"x", "y", "z", "w"};
    // Every use of an operand is a node of its own.
    auto component = [&](uint32_t operand, uint32_t index) {
        return b().MemberAccessor(Source{}, MakeOperand(inst, operand).expr,
                                  b().Ident(Source{}, kSwizzle[index]));
    };
    kest::Vector<const ast::Expression*, 4> columns;
    for (uint32_t c = 0; c < matrix->columns; c++) {
        kest::Vector<const ast::Expression*, 4> elements;
        for (uint32_t r = 0; r < matrix->rows; r++) {
            // Operand 1 is the row and operand 0 the column, so element r of column c is row[c] *
            // column[r]. With column (1, 2) and row (3, 4, 5), the first matrix column is (3, 6)
            // and the last (5, 10).
            elements.Push(
                b().Binary(Source{}, BinaryOp::kMultiply, component(1, c), component(0, r)));
        }
        columns.Push(b().Call(Source{}, column_vec->Build(b()).expr, elements));
    }
    return {result, b().Call(Source{}, matrix->Build(b()).expr, columns)};
}

// --- Composites ----------------------------------------------------------------------------------

std::optional<bool> FunctionEmitter::EmitCompositeInstruction(const Instruction& inst,
                                                              StatementList& out) {
    // The answer has three states: true or false for an instruction that belongs here, telling
    // whether it was emitted, and no value for one that does not, so that the caller can tell a
    // foreign opcode from a failure.
    const spv::Op op = inst.opcode();
    switch (op) {
        case spv::Op::OpCompositeExtract:
            return EmitConstDefOrWriteToHoisted(inst, MakeCompositeExtract(inst), out);
        case spv::Op::OpCompositeConstruct: {
            const Type* result = ResultType(inst);
            if (result == nullptr) {
                return false;
            }
            kest::Vector<const ast::Expression*, 4> args;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                TypedExpression arg = MakeOperand(inst, i);
                if (!arg) {
                    return false;
                }
                args.Push(arg.expr);
            }
            // The operands can be passed on one for one, since a WGSL vector constructor also
            // accepts shorter vectors and joins their components, as OpCompositeConstruct does.
            return EmitConstDefOrWriteToHoisted(
                inst, {result, b().Call(Source{}, result->Build(b()).expr, args)}, out);
        }
        case spv::Op::OpCompositeInsert:
        case spv::Op::OpVectorInsertDynamic: {
            // A copy of the composite with one part replaced.
            const Type* result = ResultType(inst);
            const bool dynamic = op == spv::Op::OpVectorInsertDynamic;
            // The two instructions order their operands differently: OpCompositeInsert has the new
            // part first and the composite second, OpVectorInsertDynamic the vector first, then
            // the component, then the index.
            TypedExpression object = MakeOperand(inst, dynamic ? 1 : 0);
            TypedExpression composite = MakeOperand(inst, dynamic ? 0 : 1);
            if (!object || !composite || result == nullptr) {
                return false;
            }
            // The copy needs a name apart from that of the result, since both may be declared in
            // the same function: for a result named r, the name asked for is r_1.
            const std::string temp =
                namer_.ReserveDerivedName(namer_.GetOrMakeName(inst.result_id()) + "_1");
            // It has to be a var, because WGSL does not allow assigning to a part of a let. The
            // statements go out in the order declare, assign, define the result; the last would
            // otherwise read the copy without the change.
            out.Push(b().Decl(b().Var(Source{}, temp, result->Build(b()), composite.expr)));
            const ast::Expression* target = Id(temp);
            if (dynamic) {
                TypedExpression index = MakeOperand(inst, 2);
                if (!index) {
                    return false;
                }
                target = b().IndexAccessor(Source{}, target, index.expr);
            } else {
                // The walk starts at the copy, so the path it builds is one that can be assigned
                // to. The composite has the type of the result, hence the instruction's own type
                // id, and the indices start after the two operands, at 2.
                TypedExpression part =
                    FollowLiteralIndices(inst, {result, target}, inst.type_id(), 2);
                if (!part) {
                    return false;
                }
                target = part.expr;
            }
            out.Push(b().Assign(Source{}, target, object.expr));
            // The result is given its own definition from the finished copy, so later uses find it
            // under the result's name like any other value.
            return EmitConstDefOrWriteToHoisted(inst, {result, Id(temp)}, out);
        }
        case spv::Op::OpVectorExtractDynamic: {
            TypedExpression vec = MakeOperand(inst, 0);
            TypedExpression index = MakeOperand(inst, 1);
            if (!vec || !index) {
                return false;
            }
            return EmitConstDefOrWriteToHoisted(
                inst, {ResultType(inst), b().IndexAccessor(Source{}, vec.expr, index.expr)}, out);
        }
        case spv::Op::OpVectorShuffle:
            return EmitConstDefOrWriteToHoisted(inst, MakeVectorShuffle(inst), out);
        default:
            return std::nullopt;
    }
}

}  // namespace kest::spirv::reader::ast_parser
