// raise::BuiltinPolyfill: core builtin calls whose SPIR-V form differs become calls of the SPIR-V
// dialect, with their operands in SPIR-V's order, or short runs of core instructions.

#include "kest/lang/spirv/writer/raise/builtin_polyfill.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/type/builtin_structs.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/ir/literal_operand.h"
#include "kest/lang/spirv/type/sampled_image.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {
namespace {

using core::ir::CoreBuiltinCall;
using core::ir::Value;
using SpirvCall = spirv::ir::BuiltinCall;

/// The rule that rewrites a call, by the builtin it calls.
enum class Rule {
    // The switch in Replacement has no rewrite for this value, so such calls have to stay out of
    // the worklist that Process builds.
    kNone,
    kArrayLength,
    kAtomic,
    kDot,
    kPackedDot,
    kQuantizeToF16,
    kSelect,
    kTextureSample,
    kTextureGather,
    kTextureLoad,
    kTextureStore,
    kTextureDimensions,
    kTextureNumLayers,
};

/// The rule for the calls of `fn`; quantizeToF16 has one only with a vector result.
constexpr Rule RuleOfBuiltin(core::BuiltinFn fn) {
    // Being constexpr, this switch also fills the table of LookedAtBuiltins, so a builtin given a
    // rule here enters the table by itself. It sees only the builtin's number; what depends on the
    // call's types is decided in RuleOf.
    switch (fn) {
        case core::BuiltinFn::kArrayLength:
            return Rule::kArrayLength;
        case core::BuiltinFn::kAtomicLoad:
        case core::BuiltinFn::kAtomicStore:
        case core::BuiltinFn::kAtomicAdd:
        case core::BuiltinFn::kAtomicSub:
        case core::BuiltinFn::kAtomicMax:
        case core::BuiltinFn::kAtomicMin:
        case core::BuiltinFn::kAtomicAnd:
        case core::BuiltinFn::kAtomicOr:
        case core::BuiltinFn::kAtomicXor:
        case core::BuiltinFn::kAtomicExchange:
        case core::BuiltinFn::kAtomicCompareExchangeWeak:
            return Rule::kAtomic;
        case core::BuiltinFn::kDot:
            return Rule::kDot;
        case core::BuiltinFn::kDot4I8Packed:
        case core::BuiltinFn::kDot4U8Packed:
            return Rule::kPackedDot;
        case core::BuiltinFn::kQuantizeToF16:
            return Rule::kQuantizeToF16;
        case core::BuiltinFn::kSelect:
            return Rule::kSelect;
        case core::BuiltinFn::kTextureSample:
        case core::BuiltinFn::kTextureSampleBias:
        case core::BuiltinFn::kTextureSampleCompare:
        case core::BuiltinFn::kTextureSampleCompareLevel:
        case core::BuiltinFn::kTextureSampleGrad:
        case core::BuiltinFn::kTextureSampleLevel:
            return Rule::kTextureSample;
        case core::BuiltinFn::kTextureGather:
        case core::BuiltinFn::kTextureGatherCompare:
            return Rule::kTextureGather;
        case core::BuiltinFn::kTextureLoad:
            return Rule::kTextureLoad;
        case core::BuiltinFn::kTextureStore:
            return Rule::kTextureStore;
        case core::BuiltinFn::kTextureDimensions:
            return Rule::kTextureDimensions;
        case core::BuiltinFn::kTextureNumLayers:
            return Rule::kTextureNumLayers;
        // Builtins that land here stay core calls. kMix is one of them: it has no rule, but
        // LookedAtBuiltins adds it by hand so that Process can collect it.
        default:
            return Rule::kNone;
    }
}

/// The rule for `call`.
Rule RuleOf(const CoreBuiltinCall* call) {
    const Rule rule = RuleOfBuiltin(call->Func());
    // A scalar quantizeToF16 keeps its core form. QuantizeToF16 relies on this, since it splits a
    // vector call into scalar calls of the same builtin, which must not ask for a rewrite again.
    if (rule == Rule::kQuantizeToF16 &&
        (call->Result() == nullptr || call->Result()->Type() == nullptr ||
         !call->Result()->Type()->Is<core::type::Vector>())) {
        return Rule::kNone;
    }
    return rule;
}

/// The image operands of one texture call, in the order of their mask bits.
struct ImageOperandSet {
    Value* bias = nullptr;
    Value* lod = nullptr;
    // The two gradients share one mask bit, and PushImageOperands looks only at `ddx` to decide
    // whether to push both, so a rule sets either both or neither.
    Value* ddx = nullptr;
    Value* ddy = nullptr;
    Value* offset = nullptr;
    Value* sample = nullptr;
};

/// The arguments of a call, read left to right. A required argument that is missing is an
/// internal error and reads as null, which makes the rule give up.
class ArgReader {
  public:
    explicit ArgReader(CoreBuiltinCall* call) : args_(call->Args()) {}

    Value* Next() {
        Value* arg = args_[position_];
        position_++;
        return arg;
    }
    // Running out of arguments is expected here, unlike in Next: the result is null and the
    // position stays. Stored in an ImageOperandSet, that null leaves the operand's mask bit clear.
    Value* Optional() { return position_ < args_.Length() ? args_[position_++] : nullptr; }
    bool HasMore() const { return position_ < args_.Length(); }

  private:
    Slice<Value* const> args_;
    size_t position_ = 0;
};

/// Whether `value` and its type are there to be used.
bool Typed(const Value* value) {
    return value != nullptr && value->Type() != nullptr;
}

// The working state of one run over a module. BuiltinPolyfill fills the first four members by
// position, so their order matters. `mix_calls` and `noted` may be null: without the first no mix
// calls are collected, without the second the whole census is searched.
struct State {
    core::ir::Module& ir;
    core::ir::transform::InstructionCensus& census;
    MixCalls* mix_calls;
    const core::ir::transform::NotedCalls* noted;
    // The builder and the type manager are initialized from `ir`, which must therefore be declared
    // before them.
    core::ir::Builder b{ir};
    core::type::Manager& ty{ir.Types()};

    // Works in two phases: it first collects the calls that have a rule, then rewrites them. The
    // rules add and replace instructions, which would otherwise change the census while it is
    // being walked, and the calls they create are not picked up in the same run.
    void Process() {
        Vector<CoreBuiltinCall*, 4> worklist;
        const core::ir::transform::BuiltinFnSet& looked_at = LookedAtBuiltins();
        const auto select = [&](CoreBuiltinCall* call) {
            // Most calls are of builtins without a rule, passed by one look at a table.
            if (!looked_at[static_cast<uint8_t>(call->Func())]) {
                return;
            }
            // Mix calls are handed to the caller and left unchanged here. They are taken before
            // the exact class test below, which applies only to the worklist.
            if (mix_calls != nullptr && call->Func() == core::BuiltinFn::kMix) {
                mix_calls->Push(call);
            }
            // Only calls of exactly this class are rewritten; an instance of a derived class is
            // passed over even if its builtin has a rule.
            if (core::ir::IsExactly<CoreBuiltinCall>(call) && RuleOf(call) != Rule::kNone) {
                worklist.Push(call);
            }
        };
        // When the calls were noted beforehand, only those are looked at instead of all builtin
        // calls of the census. Both ways go through the same filter.
        if (noted != nullptr) {
            noted->calls.ForEach(census, select);
        } else {
            census.ForEach<CoreBuiltinCall>(select);
        }
        for (CoreBuiltinCall* call : worklist) {
            // Everything a rule builds goes directly before the call, so the new values are
            // defined ahead of the call's uses.
            b.SetInsertionPoint(core::ir::Builder::InsertionPoints::InsertBefore{call});
            // Final reads this field to know which call to replace, so it is set just around the
            // rule.
            replacing = call;
            Value* replacement = Replacement(call);
            replacing = nullptr;
            b.SetInsertionPoint(std::monostate{});
            // A rule answers null when an argument or type it needs is missing. That counts as an
            // internal error and ends the run: the calls later in the worklist keep their core
            // form.
            if (replacement == nullptr) {
                KEST_ASSERT(replacement);
                return;
            }
            // A rule that ended in Final has already put its new call in place of this one. The
            // other rules return a value computed beside the call, and its uses are moved over
            // here.
            if (call->Alive()) {
                core::ir::transform::ReplaceResult(ir, call, replacement);
            }
        }
    }

    /// The call whose rule runs.
    CoreBuiltinCall* replacing = nullptr;

    /// The dialect call of `fn` that takes the place of the call whose rule runs, and its
    /// result with the uses and name it has, as the rule's last step.
    Value* Final(spirv::BuiltinFn fn, VectorRef<Value*> args) {
        // No result type is passed, because the new call takes over the result of the old one.
        // Final therefore fits only where the dialect instruction yields exactly the type of the
        // core call. A rule that must reshape the value uses Call and leaves the replacement to
        // Process.
        return core::ir::transform::ReplaceTakingResult<SpirvCall>(ir, replacing, fn, args)
            ->Result();
    }

    Value* Replacement(CoreBuiltinCall* call) {
        // Checked once for all rules, which then read `call->Result()->Type()` without a test of
        // their own.
        if (call->Result() == nullptr || call->Result()->Type() == nullptr) {
            return nullptr;
        }
        switch (RuleOf(call)) {
            case Rule::kArrayLength:
                return ArrayLength(call);
            case Rule::kAtomic:
                return Atomic(call);
            case Rule::kDot:
                return Dot(call);
            case Rule::kPackedDot:
                return PackedDot(call);
            case Rule::kQuantizeToF16:
                return QuantizeToF16(call);
            case Rule::kSelect:
                return Select(call);
            case Rule::kTextureSample:
                return TextureSample(call);
            case Rule::kTextureGather:
                return TextureGather(call);
            case Rule::kTextureLoad:
                return TextureLoad(call);
            case Rule::kTextureStore:
                return TextureStore(call);
            case Rule::kTextureDimensions:
                return TextureDimensions(call);
            case Rule::kTextureNumLayers:
                return TextureNumLayers(call);
            case Rule::kNone:
                break;
        }
        return nullptr;
    }

    /// The literal words made so far: a few small numbers, each asked for at many calls. A
    /// literal is shared like any constant, so one operand of each number serves every call.
    /// The smallest numbers (member indices, scopes) are found by their value.
    std::array<spirv::ir::LiteralOperand*, 16> small_literals{};
    // Holds the numbers from 16 up, which have no slot in the array above: for example the image
    // operand mask 0x40 of a load with a sample index.
    Hashmap<uint32_t, spirv::ir::LiteralOperand*, 8> literals{};

    /// A literal word operand of `value`.
    spirv::ir::LiteralOperand* Literal(uint32_t value) {
        // The literal wraps the module's u32 constant of this value and is allocated in the
        // module's value arena.
        const auto make = [&] {
            return ir.value_arena.Create<spirv::ir::LiteralOperand>(
                ir.constant_manager.Get(core::u32(value)));
        };
        if (value < small_literals.size()) {
            // Taken by reference, so that the assignment below fills the slot and the next request
            // for the number finds it.
            spirv::ir::LiteralOperand*& literal = small_literals[value];
            if (literal == nullptr) {
                literal = make();
            }
            return literal;
        }
        return literals.GetOrCreate(value, make);
    }

    /// A dialect call of `fn`, placed before the call being replaced.
    SpirvCall* Call(const core::type::Type* type, spirv::BuiltinFn fn, VectorRef<Value*> args) {
        // Unlike Final, this makes a new result of the given type and leaves the old call as it
        // is. The position comes from the insertion point that Process has set.
        return b.Call<SpirvCall>(type, fn, args);
    }

    /// The member index that `constant` names: the low 32 bits of an integer, a float truncated
    /// toward zero, 0 for anything else.
    static uint32_t MemberIndex(const core::ir::Constant* constant) {
        // Reads the value by its own type, since an index may be signed, unsigned or a float. For
        // example, i32 2, u32 2 and a float 2.7 all name member 2.
        const core::constant::Value* value = constant->Value();
        const core::type::Type* type = value != nullptr ? value->Type() : nullptr;
        if (type == nullptr) {
            return 0;
        }
        if (type->Is<core::type::I32>()) {
            // The cast keeps the bit pattern, so a negative index wraps: -1 becomes 4294967295.
            return static_cast<uint32_t>(value->ValueAs<core::i32>().value);
        }
        if (type->Is<core::type::U32>()) {
            return value->ValueAs<core::u32>().value;
        }
        if (type->IsFloatScalar()) {
            const double number = value->ValueAs<double>();
            // Written as a negated comparison so that NaN, for which each comparison is false,
            // also ends here. The upper bound is 2 to the 32nd, the first value that no longer
            // fits, so the cast below is always in range.
            if (!(number >= 0.0) || number >= 4294967296.0) {
                return 0;
            }
            return static_cast<uint32_t>(std::trunc(number));
        }
        return 0;
    }

    // SPIR-V asks for an array length by a pointer to the enclosing structure and a member number,
    // whereas the core call has a pointer to the array itself. The rule therefore goes back to the
    // access that made the pointer and takes both from it: for `arrayLength(&s.data)` with `data`
    // as member 1, the operands become `s` and the literal 1.
    Value* ArrayLength(CoreBuiltinCall* call) {
        Value* arg = call->Args()[0];
        core::ir::Instruction* source = nullptr;
        while (arg != nullptr) {
            // A value that no instruction produced, such as a function parameter, has no source,
            // which ends the walk without an access.
            auto* result = arg->As<core::ir::InstructionResult>();
            source = result != nullptr ? result->Source() : nullptr;
            if (source == nullptr || !core::ir::IsExactly<core::ir::Let>(source)) {
                break;
            }
            // A `let` only gives the pointer another name, so the walk goes on from the value it
            // names, through as many of them as there are.
            arg = source->As<core::ir::Let>()->Value();
        }
        // The walk leaves `source` at the first instruction that is not a `let`. Only an access
        // can supply the structure and the member.
        core::ir::Access* access =
            source != nullptr && core::ir::IsExactly<core::ir::Access>(source)
                ? source->As<core::ir::Access>()
                : nullptr;
        if (access == nullptr) {
            KEST_ASSERT(access);
            return nullptr;
        }
        // One index means that the access goes from the structure straight to its member. With
        // more, the object would not be the structure that directly holds the array.
        if (access->Indices().Length() != 1u) {
            KEST_ASSERT(access->Indices().Length() == 1u);
            return nullptr;
        }
        if (!Typed(access->Object()) ||
            !access->Object()->Type()->UnwrapPtr()->Is<core::type::Struct>()) {
            KEST_ASSERT(access->Object()->Type()->UnwrapPtr()->Is<core::type::Struct>());
            return nullptr;
        }
        auto* index = access->Indices()[0] != nullptr
                          ? access->Indices()[0]->As<core::ir::Constant>()
                          : nullptr;
        if (index == nullptr) {
            // Only constant member indices reach here from WGSL.
            KEST_ASSERT(index);
            return nullptr;
        }
        // The member number is a Literal and not a constant, because the SPIR-V instruction holds
        // it as a literal word rather than as the id of a value.
        return Final(spirv::BuiltinFn::kArrayLength,
                     Vector<Value*, 2>{access->Object(), Literal(MemberIndex(index))});
    }

    // All atomic operations begin with pointer, scope and memory semantics. A load adds nothing,
    // the others add their value, and a compare-exchange goes its own way through CompareExchange.
    Value* Atomic(CoreBuiltinCall* call) {
        const core::type::Type* result_type = call->Result()->Type();
        Value* ptr = call->Args()[0];
        if (!Typed(ptr)) {
            return nullptr;
        }
        auto* ptr_type = ptr->Type()->As<core::type::Pointer>();
        // The scope follows from the address space of the pointer: storage memory is shared across
        // the device, workgroup memory only within one workgroup. Any other space, or an operand
        // that is no pointer, is an internal error.
        uint32_t scope = 0;
        if (ptr_type != nullptr && ptr_type->AddressSpace() == core::AddressSpace::kStorage) {
            scope = 1;  // Device
        } else if (ptr_type != nullptr &&
                   ptr_type->AddressSpace() == core::AddressSpace::kWorkgroup) {
            scope = 2;  // Workgroup
        } else {
            KEST_UNREACHABLE << "unhandled atomic address space";
            return nullptr;
        }
        // Scope and semantics are ordinary u32 constants, not Literals, since SPIR-V takes them as
        // ids. Semantics 0 is the relaxed ordering, with no further memory synchronized.
        Value* scope_value = b.Constant(core::u32(scope));
        Value* semantics = b.Constant(core::u32(0));
        // Six places are enough for the longest form, the compare-exchange: pointer, scope, two
        // semantics, value and comparator.
        Vector<Value*, 6> args{ptr, scope_value, semantics};

        spirv::BuiltinFn fn = spirv::BuiltinFn::kNone;
        // Minimum and maximum are the only operations here with separate signed and unsigned
        // forms. The result type tells them apart, as it is the type of the atomic's value.
        const bool is_signed = result_type->IsSignedIntegerScalar();
        switch (call->Func()) {
            case core::BuiltinFn::kAtomicLoad:
                fn = spirv::BuiltinFn::kAtomicLoad;
                break;
            case core::BuiltinFn::kAtomicStore:
                fn = spirv::BuiltinFn::kAtomicStore;
                break;
            case core::BuiltinFn::kAtomicAdd:
                fn = spirv::BuiltinFn::kAtomicIadd;
                break;
            case core::BuiltinFn::kAtomicSub:
                fn = spirv::BuiltinFn::kAtomicIsub;
                break;
            case core::BuiltinFn::kAtomicMax:
                fn = is_signed ? spirv::BuiltinFn::kAtomicSmax : spirv::BuiltinFn::kAtomicUmax;
                break;
            case core::BuiltinFn::kAtomicMin:
                fn = is_signed ? spirv::BuiltinFn::kAtomicSmin : spirv::BuiltinFn::kAtomicUmin;
                break;
            case core::BuiltinFn::kAtomicAnd:
                fn = spirv::BuiltinFn::kAtomicAnd;
                break;
            case core::BuiltinFn::kAtomicOr:
                fn = spirv::BuiltinFn::kAtomicOr;
                break;
            case core::BuiltinFn::kAtomicXor:
                fn = spirv::BuiltinFn::kAtomicXor;
                break;
            case core::BuiltinFn::kAtomicExchange:
                fn = spirv::BuiltinFn::kAtomicExchange;
                break;
            case core::BuiltinFn::kAtomicCompareExchangeWeak:
                // Returns before the shared ending, because both the operand order and the result
                // type differ from those of the other atomics.
                return CompareExchange(call, args);
            default:
                return nullptr;
        }
        // Each operation left at this point, the store included, has its value as the second
        // argument; only a load has none.
        if (fn != spirv::BuiltinFn::kAtomicLoad) {
            Value* value = call->Args()[1];
            if (value == nullptr) {
                return nullptr;
            }
            args.Push(value);
        }
        return Final(fn, args);
    }

    // Continues the vector that Atomic began, which already holds pointer, scope and semantics.
    // Since the instruction yields just the old value, while the core call yields a structure, the
    // rule builds the rest itself.
    Value* CompareExchange(CoreBuiltinCall* call, Vector<Value*, 6>& args) {
        Value* comparator = call->Args()[1];
        Value* value = call->Args()[2];
        if (!Typed(comparator) || !Typed(value)) {
            return nullptr;
        }
        // Equal and unequal semantics, then the value before the comparator, in SPIR-V's order.
        args.Push(args[2]);
        args.Push(value);
        args.Push(comparator);
        SpirvCall* exchange = Call(value->Type(), spirv::BuiltinFn::kAtomicCompareExchange, args);
        // The exchange took place exactly when the old value equals the comparator. With
        // comparator 5, an old value of 5 gives true, and an old value of 7 gives false with
        // memory left unchanged.
        core::ir::Binary* exchanged = b.Equal(ty.GetBool(), exchange, comparator);
        const core::type::Struct* result_type =
            core::type::CreateAtomicCompareExchangeResult(ty, ir.symbol_table, value->Type());
        if (result_type == nullptr) {
            return nullptr;
        }
        // The members are the old value, then the flag. The result belongs to the new
        // construction, so Process moves the uses of the old call to it.
        return b.Construct(result_type, exchange, exchanged)->Result();
    }

    // Float vectors have a SPIR-V instruction of their own; integer vectors are multiplied and
    // added up component by component, as that instruction takes floats only.
    Value* Dot(CoreBuiltinCall* call) {
        Value* lhs = call->Args()[0];
        Value* rhs = call->Args()[1];
        if (!Typed(lhs) || !Typed(rhs)) {
            return nullptr;
        }
        const core::type::Type* result_type = call->Result()->Type();
        if (!result_type->IsIntegerScalar()) {
            return Final(spirv::BuiltinFn::kDot, Vector<Value*, 2>{lhs, rhs});
        }
        auto* vec = lhs->Type()->As<core::type::Vector>();
        if (vec == nullptr) {
            KEST_ASSERT(vec);
            return nullptr;
        }
        const core::type::Type* element = vec->ElementType();
        Value* sum = nullptr;
        // For (1, 2, 3) and (4, 5, 6) the running sum is 4, then 14, then 32.
        for (uint32_t i = 0; i < vec->Width(); i++) {
            core::ir::Access* a = b.Access(element, lhs, core::u32(i));
            core::ir::Access* c = b.Access(element, rhs, core::u32(i));
            Value* product = b.Multiply(element, a, c)->Result();
            // The first product starts the sum, so a vector of width n costs n multiplications and
            // n - 1 additions, with no addition to zero.
            sum = sum == nullptr ? product : b.Add(element, sum, product)->Result();
        }
        return sum;
    }

    // The two words stay packed: no lanes are extracted, and the signed or unsigned instruction is
    // chosen by the builtin alone.
    Value* PackedDot(CoreBuiltinCall* call) {
        Value* lhs = call->Args()[0];
        Value* rhs = call->Args()[1];
        if (lhs == nullptr || rhs == nullptr) {
            return nullptr;
        }
        // The literal 0 names the packed vector format of four 8-bit lanes.
        const spirv::BuiltinFn fn = call->Func() == core::BuiltinFn::kDot4I8Packed
                                        ? spirv::BuiltinFn::kSdot
                                        : spirv::BuiltinFn::kUdot;
        return Final(fn, Vector<Value*, 3>{lhs, rhs, Literal(0)});
    }

    // Takes the vector apart, quantizes each component with the scalar builtin, and constructs a
    // vector of the same type. The scalar calls remain core calls, since RuleOf gives a rule only
    // to those with a vector result.
    Value* QuantizeToF16(CoreBuiltinCall* call) {
        Value* arg = call->Args()[0];
        auto* vec = Typed(arg) ? arg->Type()->As<core::type::Vector>() : nullptr;
        if (vec == nullptr) {
            KEST_ASSERT(vec);
            return nullptr;
        }
        Vector<Value*, 4> components;
        for (uint32_t i = 0; i < vec->Width(); i++) {
            core::ir::Access* element = b.Access(ty.GetF32(), arg, core::u32(i));
            components.Push(
                b.Call(ty.GetF32(), core::BuiltinFn::kQuantizeToF16, element)->Result());
        }
        return b.Construct(vec, components)->Result();
    }

    // The core call has the order false value, true value, condition; the SPIR-V instruction wants
    // the condition first and the true value before the false one.
    Value* Select(CoreBuiltinCall* call) {
        Value* false_value = call->Args()[0];
        Value* true_value = call->Args()[1];
        Value* condition = call->Args()[2];
        if (!Typed(condition) || false_value == nullptr || true_value == nullptr) {
            return nullptr;
        }
        const core::type::Type* result_type = call->Result()->Type();
        if (auto* vec = result_type->As<core::type::Vector>()) {
            // A single bool that chooses between whole vectors is repeated to the width of the
            // result, so that there is one condition per component: for a vec3 result, `c` becomes
            // (c, c, c). A condition that is already a vector passes unchanged.
            if (condition->Type()->Is<core::type::Scalar>()) {
                Vector<Value*, 4> copies;
                for (uint32_t i = 0; i < vec->Width(); i++) {
                    copies.Push(condition);
                }
                condition = b.Construct(ty.GetVec(ty.GetBool(), vec->Width()), copies)->Result();
            }
        }
        return Final(spirv::BuiltinFn::kSelect,
                     Vector<Value*, 3>{condition, true_value, false_value});
    }

    // Textures.

    static const core::type::Texture* TextureOf(const Value* texture) {
        // Null stands both for a value that is missing or untyped and for one that is not a
        // texture, so the rules need one test for all of these.
        return Typed(texture) ? texture->Type()->As<core::type::Texture>() : nullptr;
    }

    // Tells the rules two things: that an array index follows the coordinates among the arguments,
    // and that a size query returns the layer count as an extra component.
    static bool Arrayed(const core::type::Texture* texture) {
        return core::type::IsArrayedDimension(texture->Dim());
    }

    /// The coordinates with the array index appended, converted to their element type.
    Value* ExtendCoordsWithArrayIndex(Value* coords, Value* index) {
        // The core call passes the layer as a separate argument, while SPIR-V expects it as the
        // last coordinate: vec2f(x, y) with the i32 layer 3 becomes vec3f(x, y, 3.0). Null is
        // returned for coordinates that are not a vector, and the callers give up on it.
        auto* vec = Typed(coords) ? coords->Type()->As<core::type::Vector>() : nullptr;
        if (vec == nullptr || !Typed(index)) {
            return nullptr;
        }
        const core::type::Type* element = vec->ElementType();
        // The components of a vector share one type, so the index is converted only where its type
        // differs, typically an integer index beside float coordinates.
        if (index->Type() != element) {
            index = b.Convert(element, index)->Result();
        }
        return b.Construct(ty.GetVec(element, vec->Width() + 1), coords, index)->Result();
    }

    /// Appends the image-operands mask and the values it announces. With `float_lod`, an integer
    /// level is converted to f32.
    void PushImageOperands(Vector<Value*, 8>& operands,
                           const ImageOperandSet& set,
                           bool float_lod) {
        // The mask stands before the values it announces but is known only after them, so its
        // place is reserved here and filled at the end. A sample with a level and an offset gets
        // 0x2 | 0x8 = 0xA, followed by the level and then the offset.
        const size_t mask_at = operands.Length();
        operands.Push(nullptr);
        uint32_t mask = 0;
        // SPIR-V reads the values in ascending order of their mask bits, so these blocks must keep
        // their order.
        if (set.bias != nullptr) {
            operands.Push(set.bias);
            mask |= 0x1;
        }
        if (set.lod != nullptr) {
            Value* lod = set.lod;
            // Sampling takes its level as a float, but the level for a depth texture is an integer
            // in WGSL. A fetch takes an integer level, so its rule passes `float_lod` as false.
            if (float_lod && Typed(lod) && lod->Type()->IsIntegerScalar()) {
                lod = b.Convert(ty.GetF32(), lod)->Result();
            }
            operands.Push(lod);
            mask |= 0x2;
        }
        if (set.ddx != nullptr) {
            operands.Push(set.ddx);
            operands.Push(set.ddy);
            mask |= 0x4;
        }
        if (set.offset != nullptr) {
            operands.Push(set.offset);
            mask |= 0x8;
        }
        if (set.sample != nullptr) {
            operands.Push(set.sample);
            mask |= 0x40;
        }
        // The mask is written even when it is 0, so the operand after the coordinates, or after
        // the reference, component or texel, is always present.
        operands[mask_at] = Literal(mask);
    }

    /// Whether every value of `values` is there.
    static bool All(std::initializer_list<const Value*> values) {
        for (const Value* value : values) {
            if (value == nullptr) {
                return false;
            }
        }
        return true;
    }

    // SPIR-V samples through a texture and sampler joined into one value, which must be used in
    // the block that makes it. Building a new one right before each call keeps to that.
    Value* SampledImage(Value* texture, Value* sampler) {
        const auto* type = ty.Get<spirv::type::SampledImage>(texture->Type());
        return Call(type, spirv::BuiltinFn::kSampledImage, Vector<Value*, 2>{texture, sampler})
            ->Result();
    }

    // The arguments are read strictly in WGSL's order: texture, sampler, coordinates, array index
    // if the texture is arrayed, what the variant needs, then an optional offset. Reading any of
    // them out of turn would shift all that follow.
    Value* TextureSample(CoreBuiltinCall* call) {
        ArgReader args(call);
        Value* texture = args.Next();
        Value* sampler = args.Next();
        Value* coords = args.Next();
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr || !All({sampler, coords})) {
            return nullptr;
        }
        Value* array_index = Arrayed(texture_type) ? args.Next() : nullptr;
        if (Arrayed(texture_type) && array_index == nullptr) {
            return nullptr;
        }

        ImageOperandSet set;
        Value* depth_ref = nullptr;
        spirv::BuiltinFn fn = spirv::BuiltinFn::kImageSampleImplicitLod;
        switch (call->Func()) {
            case core::BuiltinFn::kTextureSample:
                break;
            case core::BuiltinFn::kTextureSampleBias:
                set.bias = args.Next();
                break;
            case core::BuiltinFn::kTextureSampleCompare:
                depth_ref = args.Next();
                fn = spirv::BuiltinFn::kImageSampleDrefImplicitLod;
                break;
            case core::BuiltinFn::kTextureSampleCompareLevel:
                depth_ref = args.Next();
                // This variant has no level argument: it always compares at level 0, which the
                // explicit form of the instruction must be told.
                set.lod = b.Constant(core::f32(0.0f));
                fn = spirv::BuiltinFn::kImageSampleDrefExplicitLod;
                break;
            case core::BuiltinFn::kTextureSampleGrad:
                set.ddx = args.Next();
                set.ddy = args.Next();
                fn = spirv::BuiltinFn::kImageSampleExplicitLod;
                break;
            case core::BuiltinFn::kTextureSampleLevel:
                set.lod = args.Next();
                fn = spirv::BuiltinFn::kImageSampleExplicitLod;
                break;
            default:
                return nullptr;
        }
        // The offset comes last in each variant, so it can be read only after the switch has
        // consumed the variant's own arguments.
        set.offset = args.Optional();
        const bool needs_depth_ref = fn == spirv::BuiltinFn::kImageSampleDrefImplicitLod ||
                                     fn == spirv::BuiltinFn::kImageSampleDrefExplicitLod;
        // Required arguments are checked before the sampled image and the coordinates are built,
        // so giving up here leaves no half-finished run of instructions behind.
        if ((needs_depth_ref && depth_ref == nullptr) ||
            (call->Func() == core::BuiltinFn::kTextureSampleBias && set.bias == nullptr) ||
            (call->Func() == core::BuiltinFn::kTextureSampleLevel && set.lod == nullptr) ||
            (call->Func() == core::BuiltinFn::kTextureSampleGrad &&
             (set.ddx == nullptr || set.ddy == nullptr))) {
            return nullptr;
        }

        Value* sampled = SampledImage(texture, sampler);
        if (array_index != nullptr) {
            coords = ExtendCoordsWithArrayIndex(coords, array_index);
            if (coords == nullptr) {
                return nullptr;
            }
        }
        Vector<Value*, 8> operands{sampled, coords};
        if (depth_ref != nullptr) {
            operands.Push(depth_ref);
        }
        PushImageOperands(operands, set, /* float_lod */ true);
        // A comparison yields one f32. Every other sample yields four components in SPIR-V, even
        // for a depth texture, whose core call returns a scalar.
        const core::type::Type* result_type =
            depth_ref != nullptr ? static_cast<const core::type::Type*>(ty.GetF32())
                                 : ty.GetVec4(ty.GetF32());
        SpirvCall* sample = Call(result_type, fn, operands);
        // Brings the four components back to the scalar that the core call promises: the depth is
        // in component 0.
        if (depth_ref == nullptr && (texture_type->Is<core::type::DepthTexture>() ||
                                     texture_type->Is<core::type::DepthMultisampledTexture>())) {
            return b.Access(ty.GetF32(), sample, core::u32(0))->Result();
        }
        return sample->Result();
    }

    Value* TextureGather(CoreBuiltinCall* call) {
        ArgReader args(call);
        Value* component = nullptr;
        Value* first = args.Next();
        if (first == nullptr) {
            return nullptr;
        }
        Value* texture = first;
        // An integer in first place is the component to gather, as in `textureGather(1, t, s,
        // uv)`. Without it the first argument is already the texture, and component 0 is used.
        if (Typed(first) && first->Type()->IsIntegerScalar()) {
            component = first;
            texture = args.Next();
        } else {
            component = b.Constant(core::u32(0));
        }
        Value* sampler = args.Next();
        Value* coords = args.Next();
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr || !All({sampler, coords})) {
            return nullptr;
        }
        Value* array_index = Arrayed(texture_type) ? args.Next() : nullptr;
        const bool compare = call->Func() == core::BuiltinFn::kTextureGatherCompare;
        // The reference depth comes after the array index, so the index must have been read by
        // now.
        Value* depth_ref = compare ? args.Next() : nullptr;
        if ((Arrayed(texture_type) && array_index == nullptr) ||
            (compare && depth_ref == nullptr)) {
            return nullptr;
        }
        ImageOperandSet set;
        set.offset = args.Optional();

        Value* sampled = SampledImage(texture, sampler);
        if (array_index != nullptr) {
            coords = ExtendCoordsWithArrayIndex(coords, array_index);
            if (coords == nullptr) {
                return nullptr;
            }
        }
        // Both instructions have the same shape; their third operand is the reference depth for a
        // comparison and the component otherwise.
        Vector<Value*, 8> operands{sampled, coords, compare ? depth_ref : component};
        PushImageOperands(operands, set, /* float_lod */ true);
        // A gather returns four components in either form, just like the core call, so Final can
        // take over its result directly.
        return Final(compare ? spirv::BuiltinFn::kImageDrefGather : spirv::BuiltinFn::kImageGather,
                     operands);
    }

    Value* TextureLoad(CoreBuiltinCall* call) {
        ArgReader args(call);
        Value* texture = args.Next();
        Value* coords = args.Next();
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr || coords == nullptr) {
            return nullptr;
        }
        Value* array_index = Arrayed(texture_type) ? args.Next() : nullptr;
        if (Arrayed(texture_type) && array_index == nullptr) {
            return nullptr;
        }
        ImageOperandSet set;
        // The same argument position means the sample index for a multisampled texture and the mip
        // level for the others. A storage texture has neither, which Optional reads as null.
        if (texture_type->Is<core::type::MultisampledTexture>() ||
            texture_type->Is<core::type::DepthMultisampledTexture>()) {
            set.sample = args.Optional();
        } else {
            set.lod = args.Optional();
        }
        if (array_index != nullptr) {
            coords = ExtendCoordsWithArrayIndex(coords, array_index);
            if (coords == nullptr) {
                return nullptr;
            }
        }
        Vector<Value*, 8> operands{texture, coords};
        PushImageOperands(operands, set, /* float_lod */ false);

        const core::type::Type* result_type = call->Result()->Type();
        const core::type::Type* scalar_result = nullptr;
        // SPIR-V reads four components at a time. Where the core call returns a scalar, as for a
        // depth texture, the read is given a vec4 of that type and component 0 is taken from it
        // below.
        if (result_type->Is<core::type::Scalar>()) {
            scalar_result = result_type;
            result_type = ty.GetVec4(result_type);
        }
        // Storage textures are read with kImageRead; kImageFetch is for sampled textures.
        const spirv::BuiltinFn fn = core::ir::IsExactly<core::type::StorageTexture>(texture_type)
                                        ? spirv::BuiltinFn::kImageRead
                                        : spirv::BuiltinFn::kImageFetch;
        SpirvCall* load = Call(result_type, fn, operands);
        if (scalar_result != nullptr) {
            return b.Access(scalar_result, load, core::u32(0))->Result();
        }
        return load->Result();
    }

    Value* TextureStore(CoreBuiltinCall* call) {
        ArgReader args(call);
        Value* texture = args.Next();
        Value* coords = args.Next();
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr || coords == nullptr) {
            return nullptr;
        }
        Value* array_index = Arrayed(texture_type) ? args.Next() : nullptr;
        // The texel to write follows the array index, if there is one, so the two reads cannot be
        // swapped.
        Value* value = args.Next();
        if ((Arrayed(texture_type) && array_index == nullptr) || value == nullptr) {
            return nullptr;
        }
        if (array_index != nullptr) {
            coords = ExtendCoordsWithArrayIndex(coords, array_index);
            if (coords == nullptr) {
                return nullptr;
            }
        }
        Vector<Value*, 8> operands{texture, coords, value};
        // A write has no image operands here, and the empty set adds just the mask 0.
        PushImageOperands(operands, ImageOperandSet{}, /* float_lod */ false);
        // The void result is returned all the same, because Process takes a null as a failed rule.
        return Call(ty.GetVoid(), spirv::BuiltinFn::kImageWrite, operands)->Result();
    }

    /// Whether the size of `texture` is queried without a level.
    static bool QueriedWithoutLevel(const core::type::Texture* texture) {
        // These textures have no mip levels to choose from, and SPIR-V has a separate query
        // without a level for them. TextureDimensions and TextureNumLayers must both ask here, so
        // that they choose the same form.
        return texture->Is<core::type::MultisampledTexture>() ||
               texture->Is<core::type::DepthMultisampledTexture>() ||
               texture->Is<core::type::StorageTexture>();
    }

    Value* TextureDimensions(CoreBuiltinCall* call) {
        ArgReader args(call);
        Value* texture = args.Next();
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr) {
            return nullptr;
        }
        Vector<Value*, 8> operands{texture};
        spirv::BuiltinFn fn = spirv::BuiltinFn::kImageQuerySize;
        if (!QueriedWithoutLevel(texture_type)) {
            fn = spirv::BuiltinFn::kImageQuerySizeLod;
            Value* level = args.Optional();
            // The query with a level cannot do without one, so a call that names none asks for
            // level 0, the full size.
            operands.Push(level != nullptr ? level : b.Constant(core::u32(0)));
        }
        const core::type::Type* result_type = call->Result()->Type();
        // For an arrayed texture SPIR-V returns the layer count after the size, so the query is
        // one component wider than the core result. A 64 by 32 texture with 6 layers answers (64,
        // 32, 6), of which the swizzle keeps (64, 32).
        if (Arrayed(texture_type)) {
            auto* vec = result_type->As<core::type::Vector>();
            if (vec == nullptr) {
                return nullptr;
            }
            SpirvCall* query = Call(ty.GetVec(vec->ElementType(), vec->Width() + 1), fn, operands);
            return b.Swizzle(result_type, query, {0u, 1u})->Result();
        }
        return Final(fn, operands);
    }

    // There is no query for the layers alone: the rule asks for the whole size and takes component
    // 2, the 6 in (64, 32, 6).
    Value* TextureNumLayers(CoreBuiltinCall* call) {
        Value* texture = call->Args()[0];
        const core::type::Texture* texture_type = TextureOf(texture);
        if (texture_type == nullptr) {
            return nullptr;
        }
        Vector<Value*, 8> operands{texture};
        spirv::BuiltinFn fn = spirv::BuiltinFn::kImageQuerySize;
        if (!QueriedWithoutLevel(texture_type)) {
            fn = spirv::BuiltinFn::kImageQuerySizeLod;
            // The number of layers is the same at each mip level, so level 0 serves.
            operands.Push(b.Constant(core::u32(0)));
        }
        SpirvCall* query = Call(ty.GetVec3(ty.GetU32()), fn, operands);
        return b.Access(ty.GetU32(), query, core::u32(2))->Result();
    }
};

}  // namespace

Result<SuccessType> BuiltinPolyfill(core::ir::Module& mod,
                                    core::ir::transform::InstructionCensus* census,
                                    MixCalls* mix_calls,
                                    const core::ir::transform::NotedCalls* noted) {
    return core::ir::transform::RunCensusTransform(
        mod, "BuiltinPolyfill transform", census,
        [&](core::ir::transform::InstructionCensus& instructions) {
            // The noted calls are used only along with a census passed in by the caller. Without
            // one, they are ignored and Process searches the census that RunCensusTransform
            // supplies.
            State state{mod, instructions, mix_calls, census != nullptr ? noted : nullptr};
            state.Process();
        });
}

const core::ir::transform::BuiltinFnSet& LookedAtBuiltins() {
    // Computed at compile time from RuleOfBuiltin, so the table cannot fall out of step with the
    // switch, and Process pays one array read per call.
    static constexpr core::ir::transform::BuiltinFnSet kLookedAt = [] {
        core::ir::transform::BuiltinFnSet set{};
        set[static_cast<uint8_t>(core::BuiltinFn::kMix)] = true;
        for (uint32_t number = 0; number < set.size(); number++) {
            if (RuleOfBuiltin(static_cast<core::BuiltinFn>(number)) != Rule::kNone) {
                // quantizeToF16 is marked whatever its result type, since the table knows only the
                // builtin; RuleOf then sorts out the scalar calls.
                set[number] = true;
            }
        }
        return set;
    }();
    return kLookedAt;
}

}  // namespace kest::spirv::writer::raise
