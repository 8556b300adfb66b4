// DecomposeMemoryAccess: the access functions, the offsets and the rewriting of buffer accesses.

#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/transform/shorthand_builder.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

// The buffer is handed to the base as the attribute's one identifier. A bodiless access function
// takes just an offset, and for a store or an atomic its values, so this attribute is what ties it
// to its buffer.
Intrinsic::Intrinsic(ast::NodeGeneration pid,
                     ast::NodeID nid,
                     Op o,
                     DataType type,
                     core::AddressSpace space,
                     const ast::IdentifierExpression* buffer)
    : Base(pid, nid, Vector<const ast::IdentifierExpression*, 1>{buffer}),
      op(o),
      data_type(type),
      address_space(space) {}

// The operation, data type and address space are plain values and are copied. The identifier is a
// node of the source program, so it has to be cloned for the destination.
const Intrinsic* Intrinsic::Clone(ast::CloneContext& ctx) const {
    return ctx.dst->create<Intrinsic>(op, data_type, address_space, ctx.Clone(Buffer()));
}

std::string Intrinsic::InternalName() const {
    static const char* kOps[] = {
        "intrinsic_load_",
        "intrinsic_store_",
        "intrinsic_atomic_load_",
        "intrinsic_atomic_store_",
        "intrinsic_atomic_add_",
        "intrinsic_atomic_sub_",
        "intrinsic_atomic_max_",
        "intrinsic_atomic_min_",
        "intrinsic_atomic_and_",
        "intrinsic_atomic_or_",
        "intrinsic_atomic_xor_",
        "intrinsic_atomic_exchange_",
        "intrinsic_atomic_compare_exchange_weak_",
    };
    static const char* kTypes[] = {
        "u32",      "f32",      "i32",      "f16",      "vec2_u32", "vec2_f32",
        "vec2_i32", "vec2_f16", "vec3_u32", "vec3_f32", "vec3_i32", "vec3_f16",
        "vec4_u32", "vec4_f32", "vec4_i32", "vec4_f16",
    };
    // Both enums serve as indices, so the two tables must keep the order of Op and DataType. A
    // value outside a table falls back to a shorter name instead of reading past its end. A vec2f
    // load from a storage buffer gives `intrinsic_load_storage_vec2_f32`.
    const auto o = static_cast<uint32_t>(op);
    const auto t = static_cast<uint32_t>(data_type);
    std::string name = o < 13 ? kOps[o] : "intrinsic_";
    name += core::ToString(address_space);
    name += "_";
    name += t < 16 ? kTypes[t] : "";
    return name;
}

// Gives the type of a stored value that counts as an array or structure copied whole, or null when
// it does not count: no value expression, a constant, or another kind of type. Refusal uses it to
// charge stores against its second budget.
const core::type::Type* StoredWholeType(const Program& program, const ast::Expression* value) {
    auto* value_sem = program.Sem().Get<sem::ValueExpression>(value);
    if (value_sem == nullptr || value_sem->ConstantValue() != nullptr) {
        return nullptr;
    }
    if (auto* user = value_sem->UnwrapLoad()->As<sem::VariableUser>()) {
        // A `let` is not a constant expression even when its initializer is one, so the test above
        // does not catch it. Looking through to the initializer treats `let z = S(); buf = z;`
        // like `buf = S();`.
        const sem::ValueExpression* initializer = user->Variable()->Initializer();
        if (user->Variable()->Declaration()->Is<ast::Let>() && initializer != nullptr &&
            initializer->ConstantValue() != nullptr) {
            return nullptr;
        }
    }
    const core::type::Type* type = value_sem->Type()->UnwrapRef();
    return type->IsAnyOf<core::type::Array, core::type::Struct>() ? type : nullptr;
}

// Returns true for the types that one intrinsic can move: u32, f32, i32, f16 and their vectors.
// False, with `out` untouched, means that the caller has to take the type apart (array, matrix,
// structure) or report it.
bool DataTypeFor(const core::type::Type* type, Intrinsic::DataType& out) {
    uint32_t width = 1;
    const core::type::Type* element = type;
    if (auto* vec = type->As<core::type::Vector>()) {
        width = vec->Width();
        element = vec->ElementType();
    }
    uint32_t kind = 0;
    if (element->Is<core::type::U32>()) {
        kind = 0;
    } else if (element->Is<core::type::F32>()) {
        kind = 1;
    } else if (element->Is<core::type::I32>()) {
        kind = 2;
    } else if (element->Is<core::type::F16>()) {
        kind = 3;
    } else {
        return false;
    }
    if (width < 1 || width > 4) {
        return false;
    }
    // The data types run in groups of four, one group for each width, in the order u32, f32, i32,
    // f16. For vec3<i32>, 4 * (3 - 1) + 2 = 10, which is "vec3_i32" in the table of InternalName.
    // The width check above keeps the result below 16.
    out = static_cast<Intrinsic::DataType>(4 * (width - 1) + kind);
    return true;
}

namespace {

/// Hashes a pair of pointers.
struct PairHash {
    template <typename A, typename B>
    size_t operator()(const std::pair<A, B>& pair) const {
        return std::hash<A>()(pair.first) * 31 + std::hash<B>()(pair.second);
    }
};

}  // namespace

struct DecomposeMemoryAccess::State {
    explicit State(const Program& program)
        : src(program), ctx(&b, &program, /* auto_clone_symbols */ true), sb(b) {}

    const Program& src;
    // Members are initialized in the order of declaration, and both the clone context and the
    // shorthand builder are constructed from this builder, so it has to stay ahead of them.
    ProgramBuilder b;
    program::CloneContext ctx;
    ast::transform::ShorthandBuilder sb;
    // Functions made so far, keyed by type and by the id of the buffer's symbol in the
    // destination. The buffer belongs in the key because its name is fixed in the function's
    // intrinsic, so two buffers of one type cannot share a function.
    std::unordered_map<std::pair<const core::type::Type*, uint64_t>, Symbol, PairHash> loads;
    std::unordered_map<std::pair<const core::type::Type*, uint64_t>, Symbol, PairHash> stores;
    std::unordered_map<std::pair<const core::type::Type*, uint64_t>,
                       std::unordered_map<const sem::BuiltinFn*, Symbol>,
                       PairHash>
        atomics;

    /// The u32 expression of `offset` in the destination program.
    const ast::Expression* BuildExpression(const BufferOffset* offset) {
        switch (offset->kind) {
            case BufferOffset::Kind::kLiteral:
                return sb.U32(offset->literal);
            case BufferOffset::Kind::kAdd:
            case BufferOffset::Kind::kMul: {
                // The operands are built as separate statements, since C++ leaves the evaluation
                // order of call arguments open and the nodes would otherwise be created in an
                // order that depends on the compiler. The expression itself keeps lhs on the left.
                const ast::Expression* rhs = BuildExpression(offset->rhs);
                const ast::Expression* lhs = BuildExpression(offset->lhs);
                return offset->kind == BufferOffset::Kind::kAdd ? sb.Add(lhs, rhs)
                                                                : sb.Mul(lhs, rhs);
            }
            case BufferOffset::Kind::kExpr: {
                auto* sem = src.Sem().Get<sem::ValueExpression>(offset->expr);
                // Cloning runs through the registered edits, so an index that itself reads a
                // buffer, as in `a[b[i]]`, comes out with its inner read already turned into a
                // load call.
                const ast::Expression* copy = ctx.ctx.Clone(offset->expr);
                if (sem != nullptr && sem->Type()->UnwrapRef()->Is<core::type::U32>()) {
                    return copy;
                }
                // Offsets are computed in u32 and WGSL does not convert implicitly between i32 and
                // u32, so an index of another type is wrapped in u32(...).
                return sb.Call(sb.TypeName("u32"), copy);
            }
        }
        return sb.U32(0);
    }

    /// The arrays that the functions name through an alias, and the levels of template lists that
    /// each array spelled so far takes.
    std::unordered_map<const core::type::Array*, Symbol> array_aliases;
    std::unordered_map<const core::type::Array*, uint32_t> spelled_depths;

    /// `type` as the functions' declarations spell it. The function of each level of an array
    /// spells that level and, in its loop, the element's: so that a deep array does not cost its
    /// depth in each, one that would spell more than kMaxSpelledArrayDepth levels is declared once
    /// as an alias, whose own spelling names the alias of any deeper stretch within it.
    ast::Type T(const core::type::Type* type) {
        auto* array = type->As<core::type::Array>();
        if (array == nullptr) {
            return ast::transform::Transform::CreateASTTypeFor(ctx, type);
        }
        if (auto found = array_aliases.find(array); found != array_aliases.end()) {
            return b.ty(found->second);
        }
        const std::optional<uint32_t> count = array->ConstantCount();
        // An array without a constant count also takes this path, because the spelling below needs
        // a number. Its levels are still recorded, so an array around it can count them.
        if (!count || !array->IsStrideImplicit()) {
            // A strided array keeps its attribute, which an alias does not take; such arrays come
            // from SPIR-V, whose layouts do not nest so deep.
            uint32_t levels = 0;
            for (const core::type::Type* level = array; level->Is<core::type::Array>();
                 level = level->As<core::type::Array>()->ElementType()) {
                levels++;
            }
            spelled_depths[array] = levels;
            return ast::transform::Transform::CreateASTTypeFor(ctx, type);
        }
        const core::type::Type* element = array->ElementType();
        // The element must be spelled first: this call fills in the element's entry of
        // spelled_depths, which the sum below reads.
        const ast::Type element_type = T(element);
        uint32_t levels = 1;
        if (auto* element_array = element->As<core::type::Array>()) {
            // If the element became an alias its entry is 0, so this array starts again at one
            // level. If it was written out, its levels add up: an array of three written levels
            // makes this one four.
            levels += spelled_depths[element_array];
        }
        const ast::Type spelled = b.ty.array(b.CurrentSource(), element_type, *count);
        if (levels <= kMaxSpelledArrayDepth) {
            spelled_depths[array] = levels;
            return spelled;
        }
        const Symbol alias = b.Symbols().New("kest_buffer_array");
        b.AST()->AddTypeDecl(b.create<ast::Alias>(b.CurrentSource(), b.Ident(alias), spelled));
        array_aliases.emplace(array, alias);
        // A mention of the alias is a plain name and spells no template list, so it adds no levels
        // to an array around it.
        spelled_depths[array] = 0;
        return b.ty(alias);
    }

    /// A bodiless function carrying `intrinsic`, appended to the module.
    void AddIntrinsicFunction(Symbol name,
                              Vector<const ast::Parameter*, 4> params,
                              ast::Type return_type,
                              const ast::Attribute* intrinsic) {
        Vector<const ast::Attribute*, 2> attributes;
        // The attribute is null when GetAtomicFunction found no data type for its operation. The
        // function is then still declared, so that the calls to it resolve.
        if (intrinsic != nullptr) {
            attributes.Push(intrinsic);
        }
        attributes.Push(
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody));
        b.AST()->AddFunction(
            b.create<ast::Function>(b.CurrentSource(), b.Ident(name), std::move(params),
                                    return_type, static_cast<const ast::BlockStatement*>(nullptr),
                                    std::move(attributes), VectorRef<const ast::Attribute*>{}));
    }

    /// The element count of `array`, one after an internal compiler error when it has none.
    static uint32_t CountOf(const core::type::Array* array) {
        if (std::optional<uint32_t> count = array->ConstantCount()) {
            return *count;
        }
        // The error is reported and the count of one lets the building go on with a well-formed
        // loop.
        KEST_ICE << "unexpected non-constant array count";
        return 1;
    }

    // Builds, once for each type and buffer, a function from a byte offset to a value. A scalar or
    // vector becomes a bodiless intrinsic. Other types recurse into their parts and add each
    // part's offset to the one passed in, so that for a structure with a u32 at 0 and a matrix at
    // 16 the matrix loader gets `offset + 16u`.
    Symbol GetLoadFunction(const core::type::Type* type,
                           core::AddressSpace address_space,
                           Symbol buffer) {
        auto key = std::make_pair(type, uint64_t{buffer.Id()});
        if (auto it = loads.find(key); it != loads.end()) {
            return it->second;
        }
        Vector<const ast::Parameter*, 4> params{sb.Param("offset", sb.TypeName("u32"))};
        // The name is reserved before any recursion, while the function is appended after its
        // parts are done. The outer function therefore holds the earlier symbol but stands later
        // in the module.
        const Symbol name = b.Symbols().New(std::string(buffer.NameView()) + "_load");
        Intrinsic::DataType data_type;
        if (DataTypeFor(type, data_type)) {
            AddIntrinsicFunction(
                name, std::move(params), T(type),
                b.create<Intrinsic>(Intrinsic::Op::kLoad, data_type, address_space, sb.Id(buffer)));
        } else if (auto* array = type->As<core::type::Array>()) {
            const Symbol element =
                GetLoadFunction(array->ElementType()->UnwrapRef(), address_space, buffer);
            const Symbol arr = b.Symbols().New("arr");
            const Symbol i = b.Symbols().New("i");
            const uint32_t count = CountOf(array);
            // The copy is a loop rather than one call per element, so the size of the function
            // does not grow with the count. For array<vec2f> with a stride of 8, element 3 is
            // loaded from `offset + 3 * 8`. The stride is used, not the element's size, because
            // elements can have padding between them.
            const ast::Statement* loop = b.For(
                b.CurrentSource(), sb.Var(i, ast::Type{}, sb.U32(0)),
                sb.Lt(sb.Id(i), sb.U32(count)), sb.Assign(sb.Id(i), sb.Add(sb.Id(i), sb.U32(1))),
                sb.Block(Vector<const ast::Statement*, 1>{sb.Assign(
                    sb.Index(sb.Id(arr), sb.Id(i)),
                    sb.Call(element,
                            sb.Add(sb.Id("offset"), sb.Mul(sb.Id(i), sb.U32(array->Stride())))))}));
            b.Func(b.CurrentSource(), name, std::move(params), T(type),
                   Vector<const ast::Statement*, 3>{sb.Var(arr, T(type)), loop,
                                                    sb.Return(sb.Id(arr))});
        } else {
            Vector<const ast::Expression*, 8> values;
            if (auto* mat = type->As<core::type::Matrix>()) {
                const Symbol column = GetLoadFunction(mat->ColumnType(), address_space, buffer);
                // The columns are unrolled with literal offsets. A mat3x3f has a column stride of
                // 16, so its vec3f columns are loaded from offset, offset + 16 and offset + 32.
                for (uint32_t c = 0; c < mat->Columns(); ++c) {
                    values.Push(
                        sb.Call(column, sb.Add(sb.Id("offset"), sb.U32(c * mat->ColumnStride()))));
                }
            } else if (auto* str = type->As<core::type::Struct>()) {
                for (const core::type::StructMember* member : str->Members()) {
                    const ast::Expression* offset =
                        sb.Add(sb.Id("offset"), sb.U32(member->Offset()));
                    const Symbol fn =
                        GetLoadFunction(member->Type()->UnwrapRef(), address_space, buffer);
                    values.Push(sb.Call(fn, offset));
                }
            }
            // The loaded parts become the arguments of the type's constructor, so they must stay
            // in the order of columns or members.
            const ast::Expression* value = sb.CallOf(T(type).expr, std::move(values));
            if (type->Is<core::type::Struct>()) {
                // HLSL builds a structure only in a declaration: the value is named here, as
                // PromoteInitializersToLet would, so that it need not copy the program again.
                const Symbol result = b.Symbols().New();
                b.Func(
                    b.CurrentSource(), name, std::move(params), T(type),
                    Vector<const ast::Statement*, 2>{
                        b.Decl(b.Let(b.CurrentSource(), result, value)), sb.Return(sb.Id(result))});
            } else {
                b.Func(b.CurrentSource(), name, std::move(params), T(type),
                       Vector<const ast::Statement*, 1>{sb.Return(value)});
            }
        }
        loads.emplace(key, name);
        return name;
    }

    // Mirrors GetLoadFunction: the same key, the same split of types and the same offsets, with
    // the value as a second parameter and no result. A change to the layout arithmetic in one has
    // to be made in the other, or values would be written where they are not read.
    Symbol GetStoreFunction(const core::type::Type* type, Symbol buffer) {
        auto key = std::make_pair(type, uint64_t{buffer.Id()});
        if (auto it = stores.find(key); it != stores.end()) {
            return it->second;
        }
        Vector<const ast::Parameter*, 4> params{sb.Param("offset", sb.TypeName("u32")),
                                                sb.Param("value", T(type))};
        const Symbol name = b.Symbols().New(std::string(buffer.NameView()) + "_store");
        Intrinsic::DataType data_type;
        if (DataTypeFor(type, data_type)) {
            // The address space is fixed here, whereas a load passes it in: WGSL lets a shader
            // write to storage buffers but not to uniform ones.
            AddIntrinsicFunction(name, std::move(params), ast::Type{},
                                 b.create<Intrinsic>(Intrinsic::Op::kStore, data_type,
                                                     core::AddressSpace::kStorage, sb.Id(buffer)));
        } else {
            Vector<const ast::Statement*, 8> body;
            if (auto* array = type->As<core::type::Array>()) {
                // The loop indexes this `var` copy of the parameter with its run-time counter. The
                // matrix branch below needs no copy, since it indexes `value` with literals.
                const Symbol copy = b.Symbols().New("array");
                body.Push(sb.Var(copy, ast::Type{}, sb.Id("value")));
                const Symbol element = GetStoreFunction(array->ElementType()->UnwrapRef(), buffer);
                const Symbol i = b.Symbols().New("i");
                const uint32_t count = CountOf(array);
                body.Push(b.For(
                    b.CurrentSource(), sb.Var(i, ast::Type{}, sb.U32(0)),
                    sb.Lt(sb.Id(i), sb.U32(count)),
                    sb.Assign(sb.Id(i), sb.Add(sb.Id(i), sb.U32(1))),
                    sb.Block(Vector<const ast::Statement*, 1>{sb.CallStatement(sb.Call(
                        element, sb.Add(sb.Id("offset"), sb.Mul(sb.Id(i), sb.U32(array->Stride()))),
                        sb.Index(sb.Id(copy), sb.Id(i))))})));
            } else if (auto* mat = type->As<core::type::Matrix>()) {
                const Symbol column = GetStoreFunction(mat->ColumnType(), buffer);
                for (uint32_t c = 0; c < mat->Columns(); ++c) {
                    body.Push(sb.CallStatement(
                        sb.Call(column, sb.Add(sb.Id("offset"), sb.U32(c * mat->ColumnStride())),
                                sb.Index(sb.Id("value"), sb.U32(c)))));
                }
            } else if (auto* str = type->As<core::type::Struct>()) {
                for (const core::type::StructMember* member : str->Members()) {
                    const ast::Expression* offset =
                        sb.Add(sb.Id("offset"), sb.U32(member->Offset()));
                    // The member's name is a symbol of the source program, so it goes through the
                    // clone context to match the name that the copied structure has.
                    const ast::Expression* value =
                        sb.Member(sb.Id("value"), ctx.ctx.Clone(member->Name()));
                    const Symbol fn = GetStoreFunction(member->Type()->UnwrapRef(), buffer);
                    body.Push(sb.CallStatement(sb.Call(fn, offset, value)));
                }
            }
            b.Func(b.CurrentSource(), name, std::move(params), ast::Type{}, std::move(body));
        }
        stores.emplace(key, name);
        return name;
    }

    // Maps the WGSL builtin to the intrinsic's operation. nullopt stands for a builtin that is no
    // atomic operation of this list, which GetAtomicFunction reports as an internal compiler
    // error.
    static std::optional<Intrinsic::Op> AtomicOpFor(wgsl::BuiltinFn fn) {
        switch (fn) {
            case wgsl::BuiltinFn::kAtomicLoad:
                return Intrinsic::Op::kAtomicLoad;
            case wgsl::BuiltinFn::kAtomicStore:
                return Intrinsic::Op::kAtomicStore;
            case wgsl::BuiltinFn::kAtomicAdd:
                return Intrinsic::Op::kAtomicAdd;
            case wgsl::BuiltinFn::kAtomicSub:
                return Intrinsic::Op::kAtomicSub;
            case wgsl::BuiltinFn::kAtomicMax:
                return Intrinsic::Op::kAtomicMax;
            case wgsl::BuiltinFn::kAtomicMin:
                return Intrinsic::Op::kAtomicMin;
            case wgsl::BuiltinFn::kAtomicAnd:
                return Intrinsic::Op::kAtomicAnd;
            case wgsl::BuiltinFn::kAtomicOr:
                return Intrinsic::Op::kAtomicOr;
            case wgsl::BuiltinFn::kAtomicXor:
                return Intrinsic::Op::kAtomicXor;
            case wgsl::BuiltinFn::kAtomicExchange:
                return Intrinsic::Op::kAtomicExchange;
            case wgsl::BuiltinFn::kAtomicCompareExchangeWeak:
                return Intrinsic::Op::kAtomicCompareExchangeWeak;
            default:
                return std::nullopt;
        }
    }

    Symbol GetAtomicFunction(const core::type::Type* type,
                             const sem::BuiltinFn* builtin,
                             Symbol buffer) {
        auto key = std::make_pair(type, uint64_t{buffer.Id()});
        // Atomics have one more level of look-up than loads and stores, because a buffer and type
        // can need a separate function for each builtin, such as one for atomicAdd and one for
        // atomicLoad.
        auto& by_builtin = atomics[key];
        if (auto it = by_builtin.find(builtin); it != by_builtin.end()) {
            return it->second;
        }
        Vector<const ast::Parameter*, 4> params{sb.Param("offset", sb.TypeName("u32"))};
        // Starts at 1 because parameter 0 is the pointer to the atomic, which the byte offset
        // replaces. atomicAdd(&sb.count, 2u) thus becomes a call with the offset and 2u.
        for (size_t i = 1; i < builtin->Parameters().Length(); ++i) {
            params.Push(
                sb.Param("param_" + std::to_string(i), T(builtin->Parameters()[i]->Type())));
        }
        std::optional<Intrinsic::Op> op = AtomicOpFor(builtin->Fn());
        if (!op) {
            KEST_ICE << "invalid IntrinsicType for DecomposeMemoryAccess::Intrinsic: "
                     << type->ClassRecord().name;
            op = Intrinsic::Op::kAtomicLoad;
        }
        const ast::Attribute* intrinsic = nullptr;
        Intrinsic::DataType data_type;
        if (DataTypeFor(type, data_type)) {
            intrinsic =
                b.create<Intrinsic>(*op, data_type, core::AddressSpace::kStorage, sb.Id(buffer));
        } else {
            KEST_ICE << "IntrinsicAtomicFor() returned nullptr for fn " << builtin->str()
                     << " and type " << type->ClassRecord().name;
        }
        const Symbol name = b.Symbols().New(std::string(buffer.NameView()) + builtin->str());
        // Stays empty for a builtin that returns nothing, such as atomicStore, which declares the
        // function without a return type.
        ast::Type return_type;
        if (!builtin->ReturnType()->Is<core::type::Void>()) {
            return_type = T(builtin->ReturnType());
        }
        AddIntrinsicFunction(name, std::move(params), return_type, intrinsic);
        by_builtin.emplace(builtin, name);
        return name;
    }

    // Gives the buffer's symbol in the destination program. The function maps are keyed by its id
    // and the intrinsics refer to it, so the source symbol would not do for either.
    Symbol BufferName(const BufferAccess& access) {
        return ctx.ctx.Clone(access.var->Declaration()->name->symbol);
    }

    // Registers the replacements first and then makes the copy. The access functions come into
    // being during the copy, when a replacement asks for one, so a type that nothing loads or
    // stores gets no function.
    ApplyResult Run(const BufferAccesses& found) {
        if (!found.HasBuffers()) {
            return std::nullopt;
        }
        for (const BufferAtomic& atomic : found.Atomics()) {
            // The supplier runs when the copy reaches this call, after the loop variable is gone,
            // so it captures the access by value. It captures `this` too, so the State has to live
            // until Clone is done.
            ctx.ctx.Replace(atomic.call, [this, atomic] {
                const BufferAccess& access = atomic.target;
                const ast::Expression* offset = BuildExpression(access.offset);
                const core::type::Type* type = access.type;
                // The access is typed as atomic<u32> or atomic<i32>, which DataTypeFor does not
                // accept. The plain element type is what the intrinsic is named after.
                if (auto* element = type->As<core::type::Atomic>()) {
                    type = element->ElementType();
                }
                const Symbol fn = GetAtomicFunction(type, atomic.builtin, BufferName(access));
                Vector<const ast::Expression*, 4> args{offset};
                // Skips the pointer argument, in step with the parameters that GetAtomicFunction
                // declares. The others are cloned, so a buffer read among them is rewritten as
                // well.
                for (size_t i = 1; i < atomic.call->args.Length(); ++i) {
                    args.Push(ctx.ctx.Clone(atomic.call->args[i]));
                }
                return sb.CallOf(sb.Id(fn), std::move(args));
            });
        }
        for (const auto& [expr, access] : found.Loads()) {
            // `access = access` makes a named copy of the structured binding, which would
            // otherwise refer to the loop's element.
            ctx.ctx.Replace(expr, [this, access = access] {
                const ast::Expression* offset = BuildExpression(access.offset);
                const Symbol fn =
                    GetLoadFunction(access.type, access.var->AddressSpace(), BufferName(access));
                return sb.Call(fn, offset);
            });
        }
        for (const BufferStore& store : found.Stores()) {
            ctx.ctx.Replace(store.assignment, [this, store] {
                const ast::Expression* offset = BuildExpression(store.target.offset);
                const Symbol fn = GetStoreFunction(store.target.type, BufferName(store.target));
                // Cloning the right side applies the load replacements inside it, so `a = b`
                // between two buffers becomes a store call whose value is a load call.
                const ast::Expression* value = ctx.ctx.Clone(store.assignment->rhs);
                return sb.CallStatement(sb.Call(fn, offset, value));
            });
        }
        // The array lengths, which come next in the chain, take this copy too: they read the
        // same program and edit other nodes, and this saves a large module's chain a copy and
        // a resolve.
        CalculateArrayLength::EditCopy(src, ctx);
        // Has to come after the last registration, because an edit registered later would miss the
        // nodes already copied.
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
};

DecomposeMemoryAccess::DecomposeMemoryAccess() = default;
DecomposeMemoryAccess::~DecomposeMemoryAccess() = default;

// Collects the accesses once and gives the same set to both steps, so that the size check covers
// the loads and stores that are then rewritten. The check comes first, before any function is
// built for a type that would unfold too far.
ast::transform::Transform::ApplyResult DecomposeMemoryAccess::Apply(
    const Program& program,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    const BufferAccesses accesses(program, BufferAccesses::Also::kNothing);
    if (std::optional<Program> refused = Refusal(program, accesses)) {
        return refused;
    }
    return Rewrite(program, accesses);
}

// Returns a program that carries an error when the rewrite would grow too large, and nullopt when
// it may go ahead. It counts without building anything: first the parts of the load and store
// functions, then the elements of the values stored whole.
std::optional<Program> DecomposeMemoryAccess::Refusal(const Program& program,
                                                      const BufferAccesses& accesses) {
    core::UnfoldingBudget budget(kMaxAccessFunctionParts, kAccessFunctionPartsPerNode,
                                 program.ASTNodes().Count(), core::kSyntaxTreeNodes);
    // The functions made so far, as Rewrite keys them: a load or a store, the buffer, the type.
    Hashset<std::tuple<bool, const sem::GlobalVariable*, const core::type::Type*>, 16> made;
    const uint64_t limit = budget.Limit();
    auto parts_of = [&](auto& self, bool store, const sem::GlobalVariable* var,
                        const core::type::Type* type) -> uint64_t {
        // A function already counted costs nothing more, just as Rewrite reuses it. The key is
        // entered before the recursion, so a type that occurs several times within one structure
        // is charged once. Loads and stores are kept apart, because each makes a function of its
        // own.
        if (!made.Add(std::make_tuple(store, var, type))) {
            return 0;
        }
        Intrinsic::DataType data_type;
        if (DataTypeFor(type, data_type)) {
            return 1;
        }
        // A function with a body costs a fixed share, called P here, plus its parts, while a
        // bodiless one costs 1. Loading `struct { a : u32, b : mat3x3f }` costs P + 2 for the
        // structure, 1 for the u32, P + 3 for the matrix and 1 for its column: 2P + 7. A second
        // load from the same buffer costs 0.
        uint64_t count = kPartsPerAccessFunction;
        if (auto* array = type->As<core::type::Array>()) {
            count = core::AddParts(
                count + 1, self(self, store, var, array->ElementType()->UnwrapRef()), limit);
        } else if (auto* mat = type->As<core::type::Matrix>()) {
            count = core::AddParts(count + mat->Columns(),
                                   self(self, store, var, mat->ColumnType()), limit);
        } else if (auto* str = type->As<core::type::Struct>()) {
            count = core::AddParts(count, str->Members().Length(), limit);
            for (const core::type::StructMember* member : str->Members()) {
                count = core::AddParts(count, self(self, store, var, member->Type()->UnwrapRef()),
                                       limit);
            }
        }
        return count;
    };
    // The returned program starts from an empty builder and holds no code from the source, just
    // the error, which points at the buffer's declaration. The buffer and type named are those of
    // the access that broke the budget, even if earlier ones used up most of it.
    auto refusal = [&](const BufferAccess& access, uint64_t parts) {
        ProgramBuilder refused;
        const ast::Variable* declaration = access.var->Declaration();
        refused.Diagnostics().AddError(
            diag::System::Transform,
            "the access functions of buffer '" + declaration->name->symbol.Name() + "' for type '" +
                access.type->FriendlyName() + "' take more than " + std::to_string(budget.Limit()) +
                " parts" + budget.Scope(parts),
            declaration->source);
        return wgsl::resolver::Resolve(refused);
    };
    for (const auto& [expr, access] : accesses.Loads()) {
        const uint64_t parts = parts_of(parts_of, false, access.var, access.type);
        // Spending adds up over the loads and then the stores, so many moderate buffers can reach
        // the limit together although none of them would alone.
        if (!budget.Spend(parts)) {
            return refusal(access, parts);
        }
    }
    for (const BufferStore& store : accesses.Stores()) {
        const uint64_t parts = parts_of(parts_of, true, store.target.var, store.target.type);
        if (!budget.Spend(parts)) {
            return refusal(store.target, parts);
        }
    }
    // A store of an array or a structure into a buffer is a call of its access function, which
    // the HLSL compilers inline and copy element by element, as they copy any other value stored
    // whole: each counts the elements of its type, as the printer counts its assignments and
    // initializers, against a budget of the same size.
    core::UnfoldingBudget stored(core::kMaxStoredValueElements, core::kStoredValueElementsPerNode,
                                 program.ASTNodes().Count(), core::kSyntaxTreeNodes);
    core::ZeroValueElements elements_of(stored.Limit());
    // Unlike the functions above, stores are charged each time, not once for a type: two stores of
    // an array of 100 u32 count its elements twice, as each call is inlined separately.
    for (const BufferStore& store : accesses.Stores()) {
        const core::type::Type* type = StoredWholeType(program, store.assignment->rhs);
        if (type == nullptr) {
            continue;
        }
        const uint64_t elements = elements_of.Of(type);
        if (!stored.Spend(elements)) {
            ProgramBuilder refused;
            refused.Diagnostics().AddError(
                diag::System::Transform,
                core::StoredValueRefusal(type->FriendlyName(), stored, elements), Source{});
            return wgsl::resolver::Resolve(refused);
        }
    }
    return std::nullopt;
}

ast::transform::Transform::ApplyResult DecomposeMemoryAccess::Rewrite(
    const Program& program,
    const BufferAccesses& accesses) {
    // The replacements registered by Run point into this State, and Run both copies and resolves
    // before it returns, so a local object lives long enough.
    State state(program);
    return state.Run(accesses);
}

}  // namespace kest::hlsl::writer
