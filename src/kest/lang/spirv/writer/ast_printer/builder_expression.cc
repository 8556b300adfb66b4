// Builder: expressions and loads, accessor nests, identifiers, value constructors and conversions.

#include "kest/lang/spirv/writer/ast_printer/builder.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/numeric_scalar.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/spirv/writer/ast_printer/builder_internal.h"
#include "kest/lang/spirv/writer/conversions_and_products.h"
#include "kest/lang/spirv/writer/core_enum_mapping.h"
#include "kest/lang/wgsl/ast/accessor_expression.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/member_accessor_expression.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"

namespace kest::spirv::writer {
namespace {

using ast::transform::IsExactly;
using core::type::Type;

/// The element type of a scalar (the scalar itself) or of a vector; null for anything else.
const Type* ElementTypeOf(const Type* type) {
    if (type->Is<core::type::Scalar>()) {
        return type;
    }
    // Matrices, arrays, structs and references fall through to null, so a caller must know that it
    // holds a scalar or a vector before it uses the result. GenerateConversion calls this once an
    // opcode has been found for the type.
    if (auto* vector = type->As<core::type::Vector>()) {
        return vector->ElementType();
    }
    return nullptr;
}

/// Types that a conversion to the same type passes through without an instruction.
/// Whether `a` and `b` are both scalars, or both vectors of one width: a conversion keeps the
/// shape.
bool HaveOneShape(const Type* a, const Type* b) {
    const auto* a_vector = a->As<core::type::Vector>();
    const auto* b_vector = b->As<core::type::Vector>();
    // At least one cast is null here, so the two pointers are equal only when both are null. Two
    // scalars therefore match, while f32 against vec3<f32> does not.
    if (a_vector == nullptr || b_vector == nullptr) {
        return a_vector == b_vector;
    }
    return a_vector->Width() == b_vector->Width();
}

// This looks at the kind of one type only, and a vector passes whatever its element is. It means
// something only beside a check that source and target are the same type, which GenerateConversion
// makes first.
bool IsPassThroughType(const Type* type) {
    return IsAnyOf<core::type::Bool, core::type::F32, core::type::I32, core::type::U32,
                   core::type::F16, core::type::Vector>(type);
}

}  // namespace

// --- Expressions and loads -----------------------------------------------------------------------

uint32_t Builder::GenerateExpression(const ast::Expression* expr) {
    // Entry point for callers that hold a syntax node. The work is done by the overload below,
    // which needs the semantic node because constant values and loads are recorded there and not
    // in the syntax tree. An id of 0 means failure, and callers pass it up as their own 0.
    auto* sem = builder_.Sem().Get<sem::Expression>(expr);
    if (sem == nullptr) {
        KEST_ICE << "unknown expression type: expression without semantic information";
        return 0;
    }
    return GenerateExpression(sem);
}

// Picks the first form that applies: an index that already has an id, a constant value, a load,
// and only then the kind of syntax node. The order matters, because the first three can be true of
// a node that the later dispatch would also accept.
uint32_t Builder::GenerateExpression(const sem::Expression* expr) {
    // The hoisted index already has an id, so that id is handed back and no second copy of its
    // instructions is emitted. Testing this first keeps the constant and load branches from
    // generating it again.
    if (hoisted_index_ != nullptr && expr->Declaration() == hoisted_index_) {
        return hoisted_index_id_;
    }
    if (auto* value = expr->As<sem::ValueExpression>()) {
        // An expression with a known value never reaches the code for its operator. For 1 + 2 with
        // the value 3 recorded, the constant 3 is used and no addition is emitted.
        if (auto* constant = value->ConstantValue()) {
            return GenerateConstantUse(constant);
        }
    }
    // A load and the reference it reads share one syntax node, so this has to come before the
    // dispatch on node kind, which would yield the pointer. Reading a variable v thus takes two
    // steps: the inner call gives the id of v, and OpLoad then gives its value.
    if (auto* load = expr->As<sem::Load>()) {
        const uint32_t reference_id = GenerateExpression(load->Reference());
        if (reference_id == 0) {
            return 0;
        }
        return GenerateLoad(load->Reference()->Type()->As<core::type::Reference>(), reference_id);
    }

    // What arrives here is neither constant nor a load, so an expression that names memory gives a
    // pointer id, and the load branch of an outer call reads through it.
    const ast::Expression* node = expr->Declaration();
    if (auto* accessor = As<ast::AccessorExpression>(node)) {
        return GenerateAccessorExpression(accessor);
    }
    if (auto* binary = As<ast::BinaryExpression>(node)) {
        return GenerateBinaryExpression(binary);
    }
    if (auto* bitcast = As<ast::BitcastExpression>(node)) {
        return GenerateBitcastExpression(bitcast);
    }
    if (auto* call = As<ast::CallExpression>(node)) {
        return GenerateCallExpression(call);
    }
    if (auto* identifier = As<ast::IdentifierExpression>(node)) {
        return GenerateIdentifierExpression(identifier);
    }
    if (auto* literal = As<ast::LiteralExpression>(node)) {
        return GenerateLiteral(literal);
    }
    if (auto* unary = As<ast::UnaryOpExpression>(node)) {
        return GenerateUnaryOpExpression(unary);
    }
    KEST_ICE << "unknown expression type: " << expr->ClassRecord().name;
    return 0;
}

// The result has the store type, not the reference type, and pointer_id must point to that type.
// The type is generated before the result id is taken; ids are numbered in the order of request,
// so swapping the two would renumber the output.
uint32_t Builder::GenerateLoad(const core::type::Reference* type, uint32_t pointer_id) {
    const uint32_t type_id = GenerateType(type ? type->StoreType() : nullptr);
    const uint32_t id = NextId();
    if (!push_function_instruction(OpLoad, {type_id, id, pointer_id})) {
        return 0;
    }
    return id;
}

// The type alone decides: a reference means that id is a pointer and gets an OpLoad, and for other
// types id is already the value and comes back unchanged.
uint32_t Builder::GenerateLoadIfNeeded(const Type* type, uint32_t id) {
    if (auto* reference = type->As<core::type::Reference>()) {
        return GenerateLoad(reference, id);
    }
    return id;
}

// --- Accessors and identifiers -------------------------------------------------------------------

uint32_t Builder::GenerateAccessorExpression(const ast::AccessorExpression* expr) {
    // The nest, from the innermost accessor to `expr`. It stops at an object with a constant
    // value: the accessors above it extract from that constant.
    Vector<const ast::Expression*, 8> nest;
    // The walk runs from the outside in. For s.a[2].x it pushes .x, [2] and .a and leaves source
    // at s; the reversal below then gives .a, [2], .x, the order in which the steps must be
    // applied.
    const ast::Expression* source = expr;
    while (IsExactly<ast::IndexAccessorExpression>(source) ||
           IsExactly<ast::MemberAccessorExpression>(source)) {
        nest.Push(source);
        source = source->As<ast::AccessorExpression>()->object;
        auto* object_sem = builder_.Sem().Get(source);
        // Going further down would generate accessors whose result is already known. Stopping here
        // makes source the constant object itself, which GenerateExpression turns into a constant
        // use.
        if (object_sem != nullptr && object_sem->ConstantValue() != nullptr) {
            break;
        }
    }
    std::reverse(nest.begin(), nest.end());

    AccessorState state;
    if (const sem::Variable* wrapped = WrappedBufferOf(source)) {
        // The nest starts at the wrapper's only member.
        state.source_id = LookupVariableId(wrapped);
        const uint32_t index_id = GenerateScalarConstant(ScalarConstant::U32(0));
        if (state.source_id == 0 || index_id == 0) {
            return 0;
        }
        // The buffer variable is a struct around the declared value, so index 0 has to lead the
        // chain. An access buf[3] becomes a chain with the indices 0 and 3; without the 0, the 3
        // would select a struct member.
        state.access_chain_indices.Push(index_id);
    } else {
        state.source_id = GenerateExpression(source);
        if (state.source_id == 0) {
            return 0;
        }
    }
    // This type sets the mode of the whole nest. While it is a reference, steps only collect index
    // ids for one access chain; once it is a value type, each step emits its own extraction and
    // replaces source_id.
    state.source_type = builder_.TypeOf(source);

    for (const ast::Expression* accessor : nest) {
        bool ok = false;
        if (auto* index = accessor->As<ast::IndexAccessorExpression>()) {
            ok = GenerateIndexAccessor(index, state);
        } else if (auto* member = accessor->As<ast::MemberAccessorExpression>()) {
            ok = GenerateMemberAccessor(member, state);
        } else {
            KEST_ICE << "invalid accessor in list: " << accessor->ClassRecord().name;
        }
        if (!ok) {
            return 0;
        }
    }

    // No pending indices means that the steps worked on values, or that a swizzle has already used
    // the indices up, so source_id is the finished result.
    if (state.access_chain_indices.IsEmpty()) {
        return state.source_id;
    }
    // The semantic node of expr may be a load, whose type is the loaded value. OpAccessChain
    // yields a pointer, so its type comes from the reference under that load. Reading through the
    // pointer is left to the load branch of GenerateExpression.
    const uint32_t pointer_type_id = GenerateType(builder_.Sem().Get(expr)->UnwrapLoad()->Type());
    if (pointer_type_id == 0) {
        return 0;
    }
    const uint32_t id = NextId();
    OperandList chain{pointer_type_id, id, state.source_id};
    for (uint32_t index_id : state.access_chain_indices) {
        chain.emplace_back(index_id);
    }
    if (!push_function_instruction(OpAccessChain, std::move(chain))) {
        return 0;
    }
    return id;
}

// Applies one [index] step to the state: on memory it adds an index id to the pending chain, on a
// value it emits an extraction at once. The index expression is generated first in both cases, and
// a failure there ends the nest.
bool Builder::GenerateIndexAccessor(const ast::IndexAccessorExpression* accessor,
                                    AccessorState& state) {
    auto* index_sem = builder_.Sem().Get(accessor->index);
    const uint32_t index_id = GenerateExpression(accessor->index);
    if (index_id == 0) {
        return false;
    }
    if (state.source_type->Is<core::type::Reference>()) {
        state.access_chain_indices.Push(index_id);
        // The accessor may carry a load. Unwrapping it keeps source_type a reference, so that the
        // next step goes on collecting indices and does not try to extract from a pointer.
        state.source_type = builder_.Sem().Get(accessor)->UnwrapLoad()->Type();
        return true;
    }

    const Type* type = builder_.TypeOf(accessor);
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return false;
    }
    const uint32_t id = NextId();
    bool ok = false;
    // OpCompositeExtract takes its index as a literal in the instruction, not as an id, so it
    // serves constant indices only. For v[2] on a vector value the operand is the number 2, and
    // index_id is not used.
    if (index_sem != nullptr && index_sem->ConstantValue() != nullptr) {
        ok = push_function_instruction(OpCompositeExtract, {type_id, id, state.source_id,
                                                            LowBitsOf(index_sem->ConstantValue())});
    } else if (state.source_type->Is<core::type::Vector>()) {
        // An index known only at run time can be applied to a vector value, since SPIR-V has an
        // instruction for that. There is none for array or matrix values, so these must be in
        // memory when they are indexed this way; otherwise the step below fails.
        ok = push_function_instruction(OpVectorExtractDynamic,
                                       {type_id, id, state.source_id, index_id});
    } else {
        KEST_ICE << "unsupported index accessor expression";
        return false;
    }
    if (!ok) {
        return false;
    }
    state.source_id = id;
    state.source_type = type;
    return true;
}

// Applies one .name step, which is either a struct member or a swizzle. Struct members and single
// components extend the chain or extract from a value; a swizzle of several components needs a
// loaded vector and therefore ends the chain.
bool Builder::GenerateMemberAccessor(const ast::MemberAccessorExpression* accessor,
                                     AccessorState& state) {
    auto* m = builder_.Sem().Get(accessor)->UnwrapLoad();
    const Type* type = m->Type();

    // One component of a value: OpCompositeExtract of a literal index.
    auto extract = [&](uint32_t index) {
        const uint32_t type_id = GenerateType(type);
        if (type_id == 0) {
            return false;
        }
        const uint32_t id = NextId();
        if (!push_function_instruction(OpCompositeExtract, {type_id, id, state.source_id, index})) {
            return false;
        }
        state.source_id = id;
        state.source_type = type;
        return true;
    };

    if (auto* access = m->As<sem::StructMemberAccess>()) {
        // The same number is used in two forms. Member 2 of a struct value is the literal 2 of
        // OpCompositeExtract, while through a reference it is the id of a u32 constant 2, because
        // access chain indices are ids and a struct index must be a constant.
        const uint32_t k = access->Member()->Index();
        if (!state.source_type->Is<core::type::Reference>()) {
            return extract(k);
        }
        const uint32_t index_id = GenerateScalarConstant(ScalarConstant::U32(k));
        if (index_id == 0) {
            return false;
        }
        state.access_chain_indices.Push(index_id);
        state.source_type = type;
        return true;
    }

    auto* swizzle = m->As<sem::Swizzle>();
    if (swizzle == nullptr) {
        KEST_ICE << "unhandled member index type: " << m->ClassRecord().name;
        return false;
    }
    const auto indices = swizzle->Indices();
    if (indices.Length() == 1) {
        if (!state.source_type->Is<core::type::Reference>()) {
            return extract(indices[0]);
        }
        // A single component of memory is one more step of the access chain, to a pointer.
        const uint32_t index_id = GenerateScalarConstant(ScalarConstant::U32(indices[0]));
        if (index_id == 0) {
            return false;
        }
        // source_type keeps the type of the vector here. One component is a scalar, which takes no
        // further accessor, so no later step of the nest reads it.
        state.access_chain_indices.Push(index_id);
        return true;
    }

    // Several components: OpVectorShuffle of a vector value, loaded when the nest still
    // addressed memory.
    const Type* incoming = state.source_type;
    // The pending indices lead to the vector, not to the swizzled result, so the chain is emitted
    // now with source_type as its pointer type. For s.v.zy this is the chain to s.v.
    if (!state.access_chain_indices.IsEmpty()) {
        const uint32_t pointer_type_id = GenerateType(state.source_type);
        if (pointer_type_id == 0) {
            return false;
        }
        const uint32_t chain_id = NextId();
        OperandList chain{pointer_type_id, chain_id, state.source_id};
        for (uint32_t index_id : state.access_chain_indices) {
            chain.emplace_back(index_id);
        }
        if (!push_function_instruction(OpAccessChain, std::move(chain))) {
            return false;
        }
        state.source_id = GenerateLoadIfNeeded(type, chain_id);
        state.source_type = type->UnwrapRef();
        // These indices are now part of the emitted chain. Left in place, they would be applied a
        // second time by GenerateAccessorExpression, to an id that is no longer the start of the
        // nest.
        state.access_chain_indices.Clear();
    }
    const uint32_t type_id = GenerateType(type);
    if (type_id == 0) {
        return false;
    }
    // The load is decided by the type saved in incoming, since the block above has replaced
    // source_type. A vector variable used without any index is also loaded here, while a vector
    // value passes through.
    const uint32_t vector_id = GenerateLoadIfNeeded(incoming, state.source_id);
    if (vector_id == 0) {
        return false;
    }
    const uint32_t id = NextId();
    // OpVectorShuffle always takes two vectors and numbers their components in one sequence.
    // Giving the same vector twice keeps the swizzle's own numbers valid, as they all fall in the
    // first: .zy becomes the literals 2 and 1.
    OperandList shuffle{type_id, id, vector_id, vector_id};
    for (uint32_t component : indices) {
        shuffle.emplace_back(component);
    }
    if (!push_function_instruction(OpVectorShuffle, std::move(shuffle))) {
        return false;
    }
    state.source_id = id;
    state.source_type = type;
    return true;
}

// Gives the id bound to the variable without loading it. For a variable in memory that is a
// pointer, and the load branch of GenerateExpression adds the OpLoad.
uint32_t Builder::GenerateIdentifierExpression(const ast::IdentifierExpression* expr) {
    auto* sem = builder_.Sem().Get(expr);
    if (sem != nullptr) {
        if (auto* user = sem->UnwrapLoad()->As<sem::VariableUser>()) {
            // A wrapped buffer's own id points to the wrapper struct, not to the value that the
            // program declared, so it must not fall through to the plain lookup below.
            if (buffer_wrappers_.Contains(user->Variable())) {
                return GenerateWrappedBufferPointer(user->Variable(), user->Type());
            }
            if (!constant_lets_.IsEmpty()) {
                if (auto named = constant_lets_.Get(user->Variable())) {
                    // A let that names a constant counts as a use of that constant each time it is
                    // read, so the use is charged before the id is given out. If that fails, the
                    // whole expression fails.
                    if (!SpendConstantUse(*named)) {
                        return 0;
                    }
                }
            }
            return LookupVariableId(user->Variable());
        }
    }
    KEST_ICE << "identifier '" << NameOf(expr->identifier->symbol)
             << "' does not resolve to a variable";
    return 0;
}

// --- Initialisers and conversions ----------------------------------------------------------------

uint32_t Builder::GenerateValueConstructorOrConversion(const sem::Call* call,
                                                       const ast::Variable* var) {
    // True only for the initialiser of a module-scope variable; without a var the call is treated
    // as part of a function. It matters twice below: conversions are refused, and vector arguments
    // are taken apart by module-level instructions.
    const bool module_init =
        var != nullptr && IsExactly<sem::GlobalVariable>(builder_.Sem().Get<sem::Variable>(var));
    const Type* result_type = call->Type()->UnwrapRef();
    const auto args = call->Arguments();
    // A call such as vec3<f32>() is the zero value. Returning here also guarantees that args[0]
    // exists for the code below.
    if (args.IsEmpty()) {
        return GenerateZeroValueUse(result_type);
    }

    bool constant_composite = IsConstantConstructor(call->Declaration());
    bool spec_composite = false;
    if (builder_.Diagnostics().ContainsErrors()) {
        return 0;
    }

    const Type* first_type = args[0]->Type()->UnwrapRef();
    bool can_convert = false;
    if (result_type->Is<core::type::Scalar>()) {
        // A scalar has room for one argument, so f32(i) can only be a conversion, or the identity
        // when the types match.
        can_convert = true;
    } else if (result_type->IsScalarVector() && first_type->IsScalarVector()) {
        // A first argument as wide as the result leaves room for no other, so vec3<f32>(v) with a
        // vec3<i32> v is a conversion. With a vec2<f32> first the widths are 3 and 2, and the call
        // is built as a composite.
        can_convert = result_type->As<core::type::Vector>()->Width() ==
                      first_type->As<core::type::Vector>()->Width();
    } else if (result_type->Is<core::type::Matrix>() && first_type->Is<core::type::Matrix>()) {
        // A matrix of another type can only be a conversion, which SPIR-V does not have: the
        // conversion reports it, where a composite of the one matrix would be invalid.
        can_convert = true;
    }
    if (can_convert) {
        return GenerateConversion(result_type, args[0]->Declaration(), module_init);
    }

    const uint32_t result_type_id = GenerateType(result_type);
    if (result_type_id == 0) {
        return 0;
    }
    // Only a vector is reduced to its element here. For a matrix, an array or a struct this stays
    // the result type itself, which the loop below recognises in order to take each argument
    // whole, as one operand.
    const Type* element_type = result_type;
    if (auto* vector = result_type->As<core::type::Vector>()) {
        element_type = vector->ElementType();
    }

    // Slot 0 is the result type and slot 1 is kept at 0 until the result id is known, so the
    // constituents start at slot 2. The lookup key relies on that 0.
    OperandList operands{result_type_id, 0u};
    for (const sem::ValueExpression* arg : args) {
        const uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            return 0;
        }
        const Type* arg_type = arg->Type()->UnwrapRef();
        if (arg_type == element_type ||
            element_type->IsAnyOf<core::type::Matrix, core::type::Array, core::type::Struct>()) {
            operands.emplace_back(id);
        } else if (arg_type->Is<core::type::Scalar>() && element_type->Is<core::type::Scalar>()) {
            operands.emplace_back(
                GenerateConversion(element_type, arg->Declaration(), module_init));
        } else if (auto* arg_vector = arg_type->As<core::type::Vector>()) {
            const uint32_t arg_element_type_id = GenerateType(arg_vector->ElementType());
            if (arg_element_type_id == 0) {
                return 0;
            }
            // A vector argument is spread into its components. vec4<f32>(v, 0.0, 1.0) with a vec2
            // v gives two extracts, for i = 0 and 1, followed by the two scalars: four
            // constituents in all.
            for (uint32_t i = 0; i < arg_vector->Width(); i++) {
                const uint32_t extract = NextId();
                if (module_init) {
                    // At module scope the components are taken apart by constant
                    // instructions; OpCompositeExtract takes its index as a literal.
                    module_.PushType(OpSpecConstantOp,
                                     {arg_element_type_id, extract, OpCompositeExtract, id, i});
                    spec_composite = true;
                } else {
                    if (!push_function_instruction(OpCompositeExtract,
                                                   {arg_element_type_id, extract, id, i})) {
                        return 0;
                    }
                    // The extract is an instruction of the function body, and a constant at module
                    // level cannot refer to its result, so the composite has to be built in the
                    // function as well.
                    constant_composite = false;
                }
                operands.emplace_back(extract);
            }
        } else {
            KEST_ICE << "Unhandled type cast value type";
            return 0;
        }
    }

    // A vector made from one scalar lists it once per element.
    if (args.Length() == 1 && result_type->IsScalarVector() &&
        args[0]->Type()->UnwrapRef()->Is<core::type::Scalar>()) {
        // One constituent is already in slot 2, so the loop starts at 1 and adds the rest: for a
        // width of 3 it adds two copies.
        const uint32_t width = result_type->As<core::type::Vector>()->Width();
        const Operand scalar = operands[2];
        for (uint32_t i = 1; i < width; i++) {
            operands.emplace_back(scalar);
        }
    }

    // Constant composites are declared at module level and can be shared from scope 0. Others are
    // recorded under the innermost scope, since an instruction emitted inside one block need not
    // have run where another block would reuse it.
    const size_t depth = (spec_composite || constant_composite) ? 0 : scope_stack_.Length() - 1;
    // The key is taken while slot 1 is still 0, so two composites of the same type and
    // constituents compare equal. Built after the id is filled in, it would be different each time
    // and nothing would be reused.
    HashedOperandList key(operands);
    if (const uint32_t existing = LookupComposite(depth, key)) {
        return existing;
    }
    const uint32_t id = NextId();
    operands[1] = id;
    // This is tested first because constant_composite can still be true here: the module-scope
    // branch of the loop sets spec_composite and leaves the other flag alone. Constituents made by
    // OpSpecConstantOp need the spec constant form.
    if (spec_composite) {
        module_.PushType(OpSpecConstantComposite, std::move(operands));
    } else if (constant_composite) {
        module_.PushType(OpConstantComposite, std::move(operands));
    } else if (!push_function_instruction(OpCompositeConstruct, std::move(operands))) {
        return 0;
    }
    // Recorded only after the instruction has been added, so a failed append leaves no id behind
    // for a later lookup to find.
    RecordComposite(depth, std::move(key), id);
    return id;
}

// Tells whether a constructor is made only of literals, materialized values and nested
// constructors. vec2<f32>(1.0, 2.0) qualifies; vec2<f32>(x, 1.0) does not, because the identifier
// x reaches the end of the callback. A call that converts a value does not qualify either.
bool Builder::IsConstantConstructor(const ast::Expression* expr) const {
    bool is_constant = true;
    ast::TraverseExpressions(expr, [&](const ast::Expression* node) {
        if (node->Is<ast::LiteralExpression>()) {
            return ast::TraverseAction::kDescend;
        }
        if (auto* call = node->As<ast::CallExpression>()) {
            auto* sem = builder_.Sem().Get(call);
            if (sem != nullptr && sem->Is<sem::Materialize>()) {
                // A materialized value is a constant whatever expression it was written as, so its
                // arguments are not visited; an operator among them would wrongly clear the flag.
                return ast::TraverseAction::kSkip;
            }
            if (auto* sem_call = As<sem::Call>(sem)) {
                if (IsExactly<sem::ValueConstructor>(sem_call->Target())) {
                    return ast::TraverseAction::kDescend;
                }
            }
        }
        is_constant = false;
        return ast::TraverseAction::kStop;
    });
    return is_constant;
}

// Returns the id of `from` converted to `to`, which may be the id of `from` itself when nothing
// has to change. The instruction used depends on the pair of types: a comparison for a conversion
// to bool, a select for one from bool, and a single-operand instruction for the rest.
uint32_t Builder::GenerateConversion(const Type* to,
                                     const ast::Expression* from,
                                     bool is_module_scope) {
    if (is_module_scope) {
        KEST_ICE << "Module-level conversions are not supported. Conversions should have already "
                    "been constant-folded by the FoldConstants transform.";
        return 0;
    }
    // The id is reserved before the types are known to differ, so a conversion that passes its
    // value through leaves a gap in the numbering. SPIR-V allows this, but moving the line
    // renumbers the output.
    const uint32_t result_id = NextId();
    const uint32_t to_id = GenerateType(to);
    if (to_id == 0) {
        return 0;
    }
    const uint32_t value_id = GenerateExpression(from);
    if (value_id == 0) {
        return 0;
    }
    const Type* from_type = builder_.TypeOf(from)->UnwrapRef();
    if (from_type->Is<core::type::Matrix>()) {
        // Types are compared by address, which relies on each type being represented by a single
        // object. A matrix of the same type is returned as it is.
        if (from_type == to) {
            return value_id;
        }
        KEST_ICE << "matrix conversion is not supported and should have been handled by "
                    "VectorizeMatrixConversions";
        KEST_ICE << "unable to determine conversion type for cast, from: "
                 << from_type->FriendlyName() << " to: " << to->FriendlyName();
        return 0;
    }
    if (from_type == to && IsPassThroughType(from_type)) {
        return value_id;
    }
    const std::optional<ConversionClass> from_class = ConversionClassOf(from_type);
    const std::optional<ConversionClass> to_class = ConversionClassOf(to);
    // Opcode 0 is OpNop, which is no conversion, so it can stand for the absence of one. It
    // results when either type has no conversion class, when the shapes differ, as with a vec2 to
    // a vec3, or when the row itself holds 0.
    const uint32_t op =
        from_class.has_value() && to_class.has_value() && HaveOneShape(from_type, to)
            ? ConversionRowOf(*from_class, *to_class).syntax_tree
            : 0;
    if (op == 0) {
        KEST_ICE << "Invalid from_type";
        KEST_ICE << "unable to determine conversion type for cast, from: "
                 << from_type->FriendlyName() << " to: " << to->FriendlyName();
        return 0;
    }
    // A number becomes a bool by comparing it with the null constant of its own type, so 7u gives
    // true and 0u gives false. For a vector the null has the same width and the comparison is made
    // for each component.
    if (op == OpINotEqual || op == OpFUnordNotEqual) {
        // A NaN converts to true, as any value that is not zero.
        const uint32_t null_id = GenerateConstantNull(from_type);
        if (!push_function_instruction(op, {to_id, result_id, value_id, null_id})) {
            return 0;
        }
        return result_id;
    }
    if (op == OpSelect) {
        const Type* to_element = ElementTypeOf(to);
        uint32_t zero_id = 0;
        uint32_t one_id = 0;
        if (to_element->Is<core::type::F32>()) {
            zero_id = GenerateScalarConstant(ScalarConstant::F32(0.0f));
            one_id = GenerateScalarConstant(ScalarConstant::F32(1.0f));
        } else if (to_element->Is<core::type::F16>()) {
            // Half floats are given by their bits. In 0x3c00 the exponent field is 15, equal to
            // the bias of the format, and the fraction is 0, so the value is 1.0.
            zero_id = GenerateScalarConstant(ScalarConstant::F16Bits(0x0000));
            one_id = GenerateScalarConstant(ScalarConstant::F16Bits(0x3c00));
        } else if (to_element->Is<core::type::U32>()) {
            zero_id = GenerateScalarConstant(ScalarConstant::U32(0));
            one_id = GenerateScalarConstant(ScalarConstant::U32(1));
        } else if (to_element->Is<core::type::I32>()) {
            zero_id = GenerateScalarConstant(ScalarConstant::I32(0));
            one_id = GenerateScalarConstant(ScalarConstant::I32(1));
        } else {
            KEST_ICE << "invalid destination type for bool conversion";
            return 0;
        }
        // OpSelect needs both choices to have the result type, so for a vec3 the scalars 0 and 1
        // become constants of three equal components.
        if (auto* vector = to->As<core::type::Vector>()) {
            zero_id = GenerateSplatConstant(vector, zero_id);
            one_id = GenerateSplatConstant(vector, one_id);
        }
        if (zero_id == 0 || one_id == 0) {
            return 0;
        }
        // The value chosen for true comes first, so true gives one and false gives zero. Swapping
        // the last two operands would invert the conversion without making the module invalid.
        if (!push_function_instruction(OpSelect, {to_id, result_id, value_id, one_id, zero_id})) {
            return 0;
        }
        return result_id;
    }
    // The remaining opcodes take the value as their only operand, for scalars and vectors alike.
    if (!push_function_instruction(op, {to_id, result_id, value_id})) {
        return 0;
    }
    return result_id;
}

}  // namespace kest::spirv::writer
