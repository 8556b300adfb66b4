// ProgramToIR: the walk over a resolved program's declarations, statements and expressions that
// builds its IR module.

#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kest/lang/core/constant/clone_context.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/compound_assignment_statement.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/for_loop_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/increment_decrement_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/phony_expression.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/while_statement.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/index_accessor_expression.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/switch_statement.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/symbol_scopes.h"

namespace kest::wgsl::reader {

namespace {

namespace ir = core::ir;

/// An element of a vector in memory: the pointer to the vector and the element's index. The IR
/// has no pointer to a vector element, so such an element is read and written whole.
struct VectorRefElementAccess {
    ir::Value* vector = nullptr;
    ir::Value* index = nullptr;
};

/// What an expression lowers to: a value (possibly none) or a vector element in memory. Two
/// pointers, copied as such on the walk's value stack: a value is kept as a vector without an
/// index, and an element always has both.
class ValueOrVecElAccess {
  public:
    ValueOrVecElAccess(ir::Value* value = nullptr) : access_{value, nullptr} {}      // NOLINT
    ValueOrVecElAccess(const VectorRefElementAccess& element) : access_(element) {}  // NOLINT

    /// The vector element, or null for a value.
    const VectorRefElementAccess* Element() const {
        return access_.index != nullptr ? &access_ : nullptr;
    }
    /// The value; null for none and for a vector element.
    ir::Value* Value() const { return access_.index == nullptr ? access_.vector : nullptr; }

  private:
    VectorRefElementAccess access_;
};

/// The values that the expressions walked so far left for the ones above them, the last on top.
/// Kept by the converter from one expression to the next, so that its room is made once, and
/// with every operation inline: each expression pushes one and pops its operands.
class OperandStack {
  public:
    size_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    [[gnu::always_inline]] void Push(const ValueOrVecElAccess& value) {
        if (length_ == capacity_) [[unlikely]] {
            Grow();
        }
        room_[length_++] = value;
    }
    /// Takes the value on top; the stack must not be empty.
    [[gnu::always_inline]] ValueOrVecElAccess Pop() { return room_[--length_]; }
    const ValueOrVecElAccess& operator[](size_t index) const { return room_[index]; }
    /// Drops every value above the first `length`, no more than there are.
    void Resize(size_t length) { length_ = std::min(length, length_); }
    void Clear() { length_ = 0; }

  private:
    [[gnu::noinline]] void Grow() {
        room_.resize(std::max<size_t>(64, room_.size() * 2));
        capacity_ = room_.size();
    }

    std::vector<ValueOrVecElAccess> room_;
    size_t length_ = 0;
    /// The size of `room_`, kept beside the length so that a push compares the two.
    size_t capacity_ = 0;
};

/// Asks for the memory ahead of a walk that moves forwards through it, a stretch at a time: the
/// parser makes the syntax nodes of a function one after the other, and the resolver its
/// semantic nodes, so the walk over the statements of a function reads each arena forwards.
/// Each line is asked for once; a jump of the walk starts the stretch afresh.
class ReadAhead {
  public:
    /// The walk is at `address`: asks for the lines up to kDistance bytes beyond it.
    void At(const void* address) { At(reinterpret_cast<uintptr_t>(address)); }
    void At(uintptr_t at) {
        // Nearly always the stretch is asked for already and the walk has not jumped: the lines
        // up to kDistance ahead lie below `next_`, no more than kJump ahead. One compare tells.
        if (next_ - at - kDistance <= kJump - kDistance) [[likely]] {
            return;
        }
        if (at == 0) {
            return;
        }
        if (at > next_ + kJump || at + kJump < next_) {
            next_ = at & ~uintptr_t{kLine - 1};
        }
        // Four lines at a time: the stretch may end up to three lines further on.
        uintptr_t next = next_;
        for (const uintptr_t until = at + kDistance; next < until; next += 4 * kLine) {
            __builtin_prefetch(reinterpret_cast<const void*>(next));
            __builtin_prefetch(reinterpret_cast<const void*>(next + kLine));
            __builtin_prefetch(reinterpret_cast<const void*>(next + 2 * kLine));
            __builtin_prefetch(reinterpret_cast<const void*>(next + 3 * kLine));
        }
        next_ = next;
    }

  private:
    static constexpr uintptr_t kLine = 64;
    static constexpr uintptr_t kDistance = 4096;
    /// A move further than this, either way, is a jump.
    static constexpr uintptr_t kJump = 16384;
    /// The first line not asked for yet.
    uintptr_t next_ = 0;
};

/// Whether semantic nodes are of class T (or derive from it), memoized by their class: a program's
/// semantic nodes come in few classes, and a cast to a class that others derive from would walk
/// the class's bases at every node.
template <typename T>
class ClassMemo {
  public:
    /// `node` as a T, or null when it is null or of another class.
    [[gnu::always_inline]] const T* As(const CastableBase* node) {
        if (node == nullptr) {
            return nullptr;
        }
        const int32_t record = node->ClassRecordOffset();
        // Records lie at least 8 bytes apart.
        Slot& slot = slots_[(static_cast<uint32_t>(record) >> 3) % kSlots];
        if (slot.record != record) [[unlikely]] {
            slot = Slot{record, node->Is<T>()};
        }
        return slot.is_t ? static_cast<const T*>(node) : nullptr;
    }

  private:
    static constexpr uint32_t kSlots = 16;
    struct Slot {
        /// No class record lies at offset 0, that of the anchor.
        int32_t record = 0;
        bool is_t = false;
    };
    std::array<Slot, kSlots> slots_{};
};

/// A direct-mapped memo of a lookup keyed by one pointer, or with PAIRS by two: each key has one
/// slot, which the last key to land there holds. A program uses few types, so nearly every lookup
/// of one is a hit, where the hash maps behind would hash and probe.
template <typename VALUE, size_t N = 64, bool PAIRS = false>
class PointerMemo {
    static_assert((N & (N - 1)) == 0, "N is a power of two");

  public:
    /// The value memoized for the keys, or null.
    [[gnu::always_inline]] VALUE Find(const void* first, const void* second = nullptr) const {
        const Slot& slot = slots_[SlotOf(first, second)];
        return slot.Holds(first, second) ? slot.value : VALUE{};
    }
    void Set(const void* first, const void* second, VALUE value) {
        Slot& slot = slots_[SlotOf(first, second)];
        slot.keys.first = first;
        if constexpr (PAIRS) {
            slot.keys.second = second;
        }
        slot.value = value;
    }

  private:
    struct OneKey {
        const void* first = nullptr;
    };
    struct TwoKeys {
        const void* first = nullptr;
        const void* second = nullptr;
    };
    struct Slot {
        std::conditional_t<PAIRS, TwoKeys, OneKey> keys;
        VALUE value{};

        [[gnu::always_inline]] bool Holds(const void* first, const void* second) const {
            if constexpr (PAIRS) {
                return keys.first == first && keys.second == second;
            } else {
                return keys.first == first;
            }
        }
    };
    [[gnu::always_inline]] static size_t SlotOf(const void* first, const void* second) {
        const auto a = reinterpret_cast<uintptr_t>(first);
        if constexpr (PAIRS) {
            const auto b = reinterpret_cast<uintptr_t>(second);
            return ((a >> 4) ^ (a >> 10) ^ (b >> 3) ^ (b >> 9)) & (N - 1);
        } else {
            return ((a >> 4) ^ (a >> 10)) & (N - 1);
        }
    }
    std::array<Slot, N> slots_{};
};

/// `sem` without the load that reads it, as sem::ValueExpression::UnwrapLoad gives, inline: the
/// walk asks at every accessor.
[[gnu::always_inline]] inline const sem::ValueExpression* WithoutLoad(
    const sem::ValueExpression* sem) {
    return sem->Is<sem::Load>() ? static_cast<const sem::Load*>(sem)->Reference() : sem;
}

/// `sem` without its materialization, as sem::ValueExpression::UnwrapMaterialize gives, inline.
[[gnu::always_inline]] inline const sem::ValueExpression* WithoutMaterialize(
    const sem::ValueExpression* sem) {
    return sem->Is<sem::Materialize>() ? static_cast<const sem::Materialize*>(sem)->Expr() : sem;
}

/// The store type of a reference type, or the type itself, as core::type::Type::UnwrapRef gives,
/// inline.
[[gnu::always_inline]] inline const core::type::Type* WithoutReference(
    const core::type::Type* type) {
    return type->Is<core::type::Reference>()
               ? static_cast<const core::type::Reference*>(type)->StoreType()
               : type;
}

std::optional<ir::Function::ReturnBuiltin> ReturnBuiltinOf(core::BuiltinValue value) {
    switch (value) {
        case core::BuiltinValue::kPosition:
            return ir::Function::ReturnBuiltin::kPosition;
        case core::BuiltinValue::kFragDepth:
            return ir::Function::ReturnBuiltin::kFragDepth;
        case core::BuiltinValue::kSampleMask:
            return ir::Function::ReturnBuiltin::kSampleMask;
        default:
            return std::nullopt;
    }
}

std::optional<ir::FunctionParam::Builtin> ParamBuiltinOf(core::BuiltinValue value) {
    using B = ir::FunctionParam::Builtin;
    switch (value) {
        case core::BuiltinValue::kVertexIndex:
            return B::kVertexIndex;
        case core::BuiltinValue::kInstanceIndex:
            return B::kInstanceIndex;
        case core::BuiltinValue::kPosition:
            return B::kPosition;
        case core::BuiltinValue::kFrontFacing:
            return B::kFrontFacing;
        case core::BuiltinValue::kLocalInvocationId:
            return B::kLocalInvocationId;
        case core::BuiltinValue::kLocalInvocationIndex:
            return B::kLocalInvocationIndex;
        case core::BuiltinValue::kGlobalInvocationId:
            return B::kGlobalInvocationId;
        case core::BuiltinValue::kWorkgroupId:
            return B::kWorkgroupId;
        case core::BuiltinValue::kNumWorkgroups:
            return B::kNumWorkgroups;
        case core::BuiltinValue::kSampleIndex:
            return B::kSampleIndex;
        case core::BuiltinValue::kSampleMask:
            return B::kSampleMask;
        case core::BuiltinValue::kSubgroupInvocationId:
            return B::kSubgroupInvocationId;
        case core::BuiltinValue::kSubgroupSize:
            return B::kSubgroupSize;
        default:
            return std::nullopt;
    }
}

class Emitter;

/// The converter: one lives on the stack for each call of ProgramToIR.
class Impl {
  public:
    /// With `core_calls`, the builtin calls that Lower maps one to one are made as core calls.
    Impl(const Program& program, bool core_calls)
        : program_(program), sem_(program.Sem()), builder_(mod_), core_calls_(core_calls) {
        clone_ctx_.type_ctx.src.st = &program.Symbols();
        clone_ctx_.type_ctx.dst.st = &mod_.symbol_table;
        clone_ctx_.type_ctx.dst.types = &mod_.Types();
        clone_ctx_.dst.constants = &mod_.constant_manager;
    }

    Result<ir::Module> Build() {
        const sem::Module* sem_module = sem_.Module();
        if (sem_module == nullptr) {
            AddError(Source{}, "program has no semantic module");
            return Failure{diagnostics_};
        }
        const VectorRef<const ast::Node*> decls = sem_module->DependencyOrderedDeclarations();
        for (size_t i = 0; i < decls.Length(); i++) {
            const ast::Node* decl = decls[i];
            // A function's node lies after its body, far from where the walk of the one before
            // ends: the nodes of the declarations ahead are asked for, and the semantic entries
            // and nodes of those already asked for.
            if (i + 3 < decls.Length()) {
                __builtin_prefetch(decls[i + 3]);
            }
            if (i + 2 < decls.Length()) {
                __builtin_prefetch(reinterpret_cast<const void*>(sem_.EntryAddress(decls[i + 2])));
            }
            if (i + 1 < decls.Length()) {
                __builtin_prefetch(sem_.Get<CastableBase>(decls[i + 1]));
            }
            if (decl->IsAnyOf<ast::Struct, ast::Alias, ast::Enable, ast::DiagnosticDirective,
                              ast::ConstAssert>()) {
                continue;
            }
            if (auto* var = decl->As<ast::Variable>()) {
                ir::Block* saved = current_block_;
                current_block_ = mod_.root_block;
                EmitVariable(var);
                current_block_ = saved;
            } else if (auto* func = decl->As<ast::Function>()) {
                EmitFunction(func);
            } else {
                AddError(decl->source, std::string("unknown type: ") + decl->ClassRecord().name);
            }
            // The declarations after one that failed may use what it was to make (an override
            // stands in the expressions, sizes and workgroup sizes after it): lowering them would
            // only report the missing value again, or meet it where no input reaches.
            if (diagnostics_.ContainsErrors()) {
                break;
            }
        }
        if (internal_error_) {
            AddError(Source{}, "cannot lower the program to IR: an internal error was reported");
        }
        if (diagnostics_.ContainsErrors()) {
            return Failure{diagnostics_};
        }
        return std::move(mod_);
    }

    // ---- state ----------------------------------------------------------------------------

    const Program& program_;
    /// The program's semantic table, looked up at nearly every node.
    const sem::Info& sem_;
    /// The casts of what the table holds for expressions and statements.
    ClassMemo<sem::ValueExpression> value_sems_;
    ClassMemo<sem::Statement> statement_sems_;

    /// The semantic node of the expression `expr`, or null.
    const sem::ValueExpression* SemOf(const ast::Expression* expr) {
        return value_sems_.As(sem_.Get<CastableBase>(expr));
    }
    ir::Module mod_;
    ir::Builder builder_;
    core::constant::CloneContext clone_ctx_;
    Vector<ir::ControlInstruction*, 8> control_stack_;
    ir::Block* current_block_ = nullptr;
    ir::Function* current_function_ = nullptr;
    /// The IR values of the program's names through nested scopes, and for each name that the
    /// module has, where ModuleSymbol keeps it.
    SymbolScopes<ir::Value*, uint32_t> scopes_;
    diag::List diagnostics_;
    /// The memory ahead of the walk in the syntax and semantic arenas.
    ReadAhead syntax_ahead_;
    ReadAhead semantic_ahead_;
    /// The memory ahead of the walk in the semantic table, whose entries follow the syntax nodes.
    ReadAhead entries_ahead_;
    /// Whether builtin calls that map one to one to core calls are made as core calls.
    const bool core_calls_;
    /// The WGSL-dialect calls made, which Lower still has to rewrite.
    size_t wgsl_calls_ = 0;
    /// The copies made so far: the program's types and constants are interned, so a copy found
    /// here saves the walk of the value and the manager's lookup.
    Hashmap<const core::type::Type*, const core::type::Type*, 32> type_copies_;
    Hashmap<const core::constant::Value*, ir::Constant*, 64> constant_copies_;

    // ---- helpers --------------------------------------------------------------------------

    /// Records an internal error: the module would be missing what the failed step was to make,
    /// so the result must not be a success.
    void Failed() { internal_error_ = true; }
    bool internal_error_ = false;

    /// The module's symbol of the program's `symbol`: a name is registered in the module once,
    /// however many values it names. Which one it is rides in the symbol's slot of the scopes,
    /// beside the value it binds: one more than its place in `module_symbols_`, 0 for none yet.
    Symbol ModuleSymbol(Symbol symbol) {
        if (!symbol.IsValid()) {
            return mod_.symbol_table.Register(symbol.NameView());
        }
        uint32_t& known = scopes_.Extra(symbol);
        if (known == 0) [[unlikely]] {
            module_symbols_.Push(mod_.symbol_table.Register(symbol.NameView()));
            known = static_cast<uint32_t>(module_symbols_.Length());
        }
        return module_symbols_[known - 1];
    }
    Vector<Symbol, 0> module_symbols_;

    /// Names `value` in the module with the program's `symbol`.
    void SetName(ir::Value* value, Symbol symbol) { mod_.SetName(value, ModuleSymbol(symbol)); }

    void AddError(const Source& source, std::string_view message) {
        diagnostics_.AddError(diag::System::IR, message, source);
    }

    /// The module's copy of a program type; each type is copied once. Inline for the common
    /// case, a type met before.
    const core::type::Type* CloneType(const core::type::Type* type) {
        if (const core::type::Type* memoized = type_memo_.Find(type)) [[likely]] {
            return memoized;
        }
        return CloneTypeOnce(type);
    }
    [[gnu::noinline]] const core::type::Type* CloneTypeOnce(const core::type::Type* type) {
        if (type == nullptr) {
            return nullptr;
        }
        const core::type::Type* copy = nullptr;
        if (auto found = type_copies_.Find(type);
            const core::type::Type* const* known = found.Get()) {
            copy = *known;
        } else {
            copy = type->Clone(clone_ctx_.type_ctx);
            type_copies_.Add(type, copy);
        }
        if (copy != nullptr) {
            type_memo_.Set(type, nullptr, copy);
        }
        return copy;
    }
    PointerMemo<const core::type::Type*> type_memo_;

    /// The module's pointer type to `store` (a module type) in the address space and with the
    /// access of `ptr`.
    const core::type::Type* PointerLike(const core::type::Pointer* ptr,
                                        const core::type::Type* store) {
        if (const core::type::Type* memoized = pointer_memo_.Find(ptr, store)) {
            return memoized;
        }
        const core::type::Type* result =
            mod_.Types().GetPtr(ptr->AddressSpace(), store, ptr->Access());
        pointer_memo_.Set(ptr, store, result);
        return result;
    }
    /// Wide enough that the pointer types of a large module's accesses seldom share a slot.
    PointerMemo<const core::type::Type*, 256, /* PAIRS */ true> pointer_memo_;

    /// The module's pointer type of the program's reference type `ref`, which a variable of it
    /// holds: a memo saves the manager's lookup for each variable.
    const core::type::Pointer* PointerOf(const core::type::Reference* ref) {
        if (const core::type::Pointer* memoized = variable_pointer_memo_.Find(ref)) {
            return memoized;
        }
        const core::type::Pointer* result =
            mod_.Types().GetPtr(ref->AddressSpace(), CloneType(ref->StoreType()), ref->Access());
        variable_pointer_memo_.Set(ref, nullptr, result);
        return result;
    }
    PointerMemo<const core::type::Pointer*> variable_pointer_memo_;

    /// The module's IR constant for a copy of `value`, or null when it cannot be copied.
    /// Inline for the common case, a value met before.
    ir::Constant* CloneConstant(const core::constant::Value* value) {
        if (ir::Constant* memoized = constant_memo_.Find(value)) [[likely]] {
            return memoized;
        }
        return CloneConstantOnce(value);
    }
    [[gnu::noinline]] ir::Constant* CloneConstantOnce(const core::constant::Value* value) {
        if (value == nullptr) {
            return nullptr;
        }
        ir::Constant* constant = nullptr;
        if (auto found = constant_copies_.Find(value); ir::Constant* const* copy = found.Get()) {
            constant = *copy;
        } else {
            const core::constant::Value* cloned = value->Clone(clone_ctx_);
            constant = cloned != nullptr ? builder_.Constant(cloned) : nullptr;
            if (constant != nullptr) {
                constant_copies_.Add(value, constant);
            }
        }
        if (constant != nullptr) {
            constant_memo_.Set(value, nullptr, constant);
        }
        return constant;
    }
    PointerMemo<ir::Constant*> constant_memo_;

    /// The module's u32 constant `value`. Member and swizzle indices are small, so theirs are
    /// kept in an array: an index there instead of the managers' two hash lookups each time.
    ir::Constant* U32Constant(uint32_t value) {
        if (value >= small_u32_constants_.size()) {
            return builder_.Constant(core::u32(value));
        }
        ir::Constant*& constant = small_u32_constants_[value];
        if (constant == nullptr) {
            constant = builder_.Constant(core::u32(value));
        }
        return constant;
    }
    std::array<ir::Constant*, 32> small_u32_constants_{};

    /// The module's bool constant `value`, which every short-circuit operator yields on one side:
    /// kept at hand instead of the managers' two hash lookups each time.
    ir::Constant* BoolConstant(bool value) {
        ir::Constant*& constant = bool_constants_[value ? 1 : 0];
        if (constant == nullptr) {
            constant = builder_.Constant(value);
        }
        return constant;
    }
    std::array<ir::Constant*, 2> bool_constants_{};

    /// Appends `inst` to the current block; nothing when there is none (after a terminator).
    void Append(ir::Instruction* inst) {
        if (current_block_ != nullptr) [[likely]] {
            current_block_->Append(inst);
        } else {
            AppendedAfterTerminator(inst);
        }
    }
    [[gnu::noinline]] void AppendedAfterTerminator(ir::Instruction* inst) {
        KEST_ICE << "instruction " << inst->FriendlyName() << " emitted after a terminator";
        Failed();
    }

    void AppendTerminator(ir::Terminator* terminator) {
        if (current_block_ == nullptr) {
            KEST_ASSERT(current_block_);
            Failed();
            return;
        }
        if (IsTerminated(current_block_)) {
            KEST_ASSERT(current_block_->Terminator() == nullptr);
            Failed();
        }
        current_block_->Append(terminator);
        current_block_ = nullptr;
    }

    /// Whether `block` ends in a terminator, as Block::Terminator tells, with the cast memoized
    /// by class: asked before every terminator the walk places.
    bool IsTerminated(const ir::Block* block) { return terminators_.As(block->Back()) != nullptr; }
    ClassMemo<ir::Terminator> terminators_;

    /// Gives the current block the terminator that `make` creates, unless there is no current
    /// block or it already ends in a terminator.
    template <typename MAKE>
    void Close(MAKE&& make) {
        if (current_block_ != nullptr && !IsTerminated(current_block_)) {
            AppendTerminator(make());
        }
    }

    /// A name scope and a control instruction, pushed for the life of the object.
    class ControlScope {
      public:
        ControlScope(Impl& impl, ir::ControlInstruction* control) : impl_(impl) {
            impl_.scopes_.Push();
            impl_.control_stack_.Push(control);
        }
        ~ControlScope() {
            if (impl_.control_stack_.IsEmpty()) {
                KEST_ASSERT(!impl_.control_stack_.IsEmpty());
                impl_.Failed();
            } else {
                impl_.control_stack_.Pop();
            }
            impl_.scopes_.Pop();
        }
        ControlScope(const ControlScope&) = delete;
        ControlScope& operator=(const ControlScope&) = delete;

      private:
        Impl& impl_;
    };

    /// The innermost loop (or, with `or_switch`, loop or switch) on the control stack.
    ir::ControlInstruction* FindTarget(bool or_switch) {
        for (size_t i = control_stack_.Length(); i > 0; --i) {
            ir::ControlInstruction* control = control_stack_[i - 1];
            if (control->Is<ir::Loop>() || (or_switch && control->Is<ir::Switch>())) {
                return control;
            }
        }
        return nullptr;
    }

    // ---- functions and variables ---------------------------------------------------------

    /// The interpolation of an interpolate attribute.
    ir::Interpolation InterpolationOf(const ast::InterpolateAttribute* attr) {
        ir::Interpolation interpolation;
        if (auto* type =
                sem_.Get<sem::BuiltinEnumExpression<core::InterpolationType>>(attr->type)) {
            interpolation.type = type->Value();
        }
        if (attr->sampling != nullptr) {
            if (auto* sampling = sem_.Get<sem::BuiltinEnumExpression<core::InterpolationSampling>>(
                    attr->sampling)) {
                interpolation.sampling = sampling->Value();
            }
        }
        return interpolation;
    }

    std::optional<core::BuiltinValue> BuiltinOf(const ast::BuiltinAttribute* attr) {
        if (auto* value = sem_.Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attr->builtin)) {
            return value->Value();
        }
        // The resolver gives every builtin attribute its value.
        KEST_ICE << "Builtin attribute sem invalid";
        Failed();
        return std::nullopt;
    }

    void EmitFunction(const ast::Function* ast_func) {
        if (!control_stack_.IsEmpty()) {
            KEST_ASSERT(control_stack_.IsEmpty());
            Failed();
        }
        const sem::Function* sem_func = sem_.Get(ast_func);
        if (sem_func == nullptr) {
            AddError(ast_func->source, "function without semantic information");
            return;
        }
        const core::type::Type* return_type = CloneType(sem_func->ReturnType());
        // Made as the builder's Function makes it, named through the module-symbol memo instead
        // of by a fresh lookup of the name's text.
        ir::Function* func = mod_.value_arena.Create<ir::Function>(
            return_type, ir::Function::PipelineStage::kUndefined, std::nullopt);
        func->SetBlock(builder_.Block());
        // The name read once: a copied program may keep a declaration's name node far from it,
        // behind a call.
        const Symbol func_name = ast_func->name->symbol;
        SetName(func, func_name);
        mod_.functions.Push(func);
        current_function_ = func;
        scopes_.Bind(func_name, func);

        switch (ast_func->PipelineStage()) {
            case ast::PipelineStage::kCompute: {
                func->SetStage(ir::Function::PipelineStage::kCompute);
                const sem::WorkgroupSize& size = sem_func->WorkgroupSize();
                if (!size[0].has_value()) {
                    // A size that depends on an override has no value until it is substituted.
                    AddError(ast_func->source,
                             "the workgroup size of a compute entry point has no value");
                    current_function_ = nullptr;
                    return;
                }
                func->SetWorkgroupSize(*size[0], size[1].value_or(1), size[2].value_or(1));
                break;
            }
            case ast::PipelineStage::kFragment:
                func->SetStage(ir::Function::PipelineStage::kFragment);
                break;
            case ast::PipelineStage::kVertex:
                func->SetStage(ir::Function::PipelineStage::kVertex);
                break;
            case ast::PipelineStage::kNone:
                break;
            default:
                KEST_ICE << "Invalid pipeline stage";
                Failed();
                current_function_ = nullptr;
                return;
        }

        if (func->IsEntryPoint()) {
            std::optional<ir::Interpolation> interpolation;
            for (const ast::Attribute* attr : ast_func->return_type_attributes) {
                if (auto* interp = attr->As<ast::InterpolateAttribute>()) {
                    interpolation = InterpolationOf(interp);
                } else if (attr->Is<ast::InvariantAttribute>()) {
                    func->SetReturnInvariant(true);
                } else if (auto* builtin_attr = attr->As<ast::BuiltinAttribute>()) {
                    if (auto builtin = BuiltinOf(builtin_attr)) {
                        if (auto mapped = ReturnBuiltinOf(*builtin)) {
                            func->SetReturnBuiltin(*mapped);
                        } else {
                            // Only "__point_size", which WGSL text cannot name: a program made
                            // inside the system that kept it for another writer.
                            KEST_ICE << "Unknown builtin value in return attributes "
                                     << core::ToString(*builtin);
                            Failed();
                        }
                    }
                }
            }
            if (sem_func->ReturnLocation().has_value()) {
                func->SetReturnLocation(*sem_func->ReturnLocation(), interpolation);
            }
        }

        scopes_.Push();
        Vector<ir::FunctionParam*, 8> params;
        for (const ast::Parameter* ast_param : ast_func->params) {
            const sem::Parameter* sem_param = sem_.Get(ast_param);
            if (sem_param == nullptr) {
                AddError(ast_param->source, "parameter without semantic information");
                continue;
            }
            ir::FunctionParam* param = builder_.FunctionParam(CloneType(sem_param->Type()));
            const Symbol param_name = ast_param->name->symbol;
            SetName(param, param_name);
            std::optional<ir::Interpolation> interpolation;
            for (const ast::Attribute* attr : ast_param->attributes) {
                if (auto* interp = attr->As<ast::InterpolateAttribute>()) {
                    interpolation = InterpolationOf(interp);
                } else if (attr->Is<ast::InvariantAttribute>()) {
                    param->SetInvariant(true);
                } else if (auto* builtin_attr = attr->As<ast::BuiltinAttribute>()) {
                    if (auto builtin = BuiltinOf(builtin_attr)) {
                        if (auto mapped = ParamBuiltinOf(*builtin)) {
                            param->SetBuiltin(*mapped);
                        } else {
                            // As for results.
                            KEST_ICE << "Unknown builtin value in parameter attributes "
                                     << core::ToString(*builtin);
                            Failed();
                        }
                    }
                }
            }
            if (sem_param->Location().has_value()) {
                param->SetLocation(*sem_param->Location(), interpolation);
            }
            if (sem_param->BindingPoint().has_value()) {
                param->SetBindingPoint(sem_param->BindingPoint()->group,
                                       sem_param->BindingPoint()->binding);
            }
            scopes_.Bind(param_name, param);
            params.Push(param);
        }
        func->SetParams(params);

        ir::Block* saved = current_block_;
        current_block_ = func->Block();
        scopes_.Push();
        if (ast_func->body != nullptr) {
            EmitStatements(ast_func->body->statements);
        }
        scopes_.Pop();

        if (current_block_ != nullptr && !IsTerminated(current_block_)) {
            const sem::Statement* body = sem_.Get(ast_func->body);
            if (body == nullptr || body->Behaviors().Contains(sem::Behavior::kNext)) {
                AppendTerminator(builder_.Return(func));
            } else {
                AppendTerminator(builder_.Unreachable());
            }
        }
        if (!control_stack_.IsEmpty()) {
            KEST_ASSERT(control_stack_.IsEmpty());
            Failed();
        }
        current_function_ = nullptr;
        current_block_ = saved;
        scopes_.Pop();
    }

    void EmitVariable(const ast::Variable* var) {
        const sem::Variable* sem_var = sem_.Get(var);
        if (var->Is<ast::Var>()) {
            if (sem_var == nullptr) {
                AddError(var->source, "variable without semantic information");
                return;
            }
            auto* ref =
                sem_var->Type() != nullptr ? sem_var->Type()->As<core::type::Reference>() : nullptr;
            if (ref == nullptr) {
                AddError(var->source, "variable of no reference type");
                return;
            }
            ir::Var* ir_var = builder_.Var(PointerOf(ref));
            if (var->initializer != nullptr) {
                ir::Value* init = EmitValueExpression(var->initializer);
                if (init == nullptr) {
                    ir_var->Destroy();
                    return;
                }
                ir_var->SetInitializer(init);
            }
            Append(ir_var);
            if (auto* global = sem_var->As<sem::GlobalVariable>()) {
                bool has_binding = false;
                bool has_group = false;
                for (const ast::Attribute* attr : var->attributes) {
                    has_binding = has_binding || attr->Is<ast::BindingAttribute>();
                    has_group = has_group || attr->Is<ast::GroupAttribute>();
                }
                if (has_binding && has_group && global->BindingPoint().has_value()) {
                    ir_var->SetBindingPoint(global->BindingPoint()->group,
                                            global->BindingPoint()->binding);
                }
            }
            const Symbol name = var->name->symbol;
            scopes_.Bind(name, ir_var->Result());
            SetName(ir_var->Result(), name);
        } else if (var->Is<ast::Let>()) {
            ir::Instruction* last = current_block_ != nullptr ? current_block_->Back() : nullptr;
            ir::Value* value = EmitValueExpression(var->initializer);
            if (value == nullptr) {
                return;
            }
            if (current_block_ != nullptr && current_block_->Back() == last) {
                ir::Let* let = builder_.Make<ir::Let>(value->Type(), value);
                Append(let);
                value = let->Result();
            }
            const Symbol name = var->name->symbol;
            SetName(value, name);
            scopes_.Bind(name, value);
        } else if (var->Is<ast::Override>()) {
            AddError(var->source,
                     "found an `Override` variable. The SubstituteOverrides transform must be run "
                     "before converting to IR");
        } else if (var->Is<ast::Const>()) {
            // Every use of a constant is lowered to its value.
        } else {
            AddError(var->source, std::string("unknown variable: ") + var->ClassRecord().name);
        }
    }

    // ---- statements -----------------------------------------------------------------------

    template <typename LIST>
    void EmitStatements(const LIST& statements) {
        const size_t count = statements.Length();
        for (size_t i = 0; i < count; i++) {
            const ast::Statement* stmt = statements[i];
            // The next statement's node, asked for while this one is lowered, and the memory
            // the next statements' syntax and semantic nodes lie in.
            if (i + 1 < count) {
                __builtin_prefetch(statements[i + 1]);
            }
            syntax_ahead_.At(stmt);
            entries_ahead_.At(sem_.EntryAddress(stmt));
            const CastableBase* entry = sem_.Get<CastableBase>(stmt);
            semantic_ahead_.At(entry);
            EmitStatement(stmt);
            if (const sem::Statement* sem_stmt = statement_sems_.As(entry)) {
                if (!sem_stmt->Behaviors().Contains(sem::Behavior::kNext)) {
                    break;
                }
            }
        }
    }

    void EmitStatement(const ast::Statement* stmt) {
        // The most frequent kinds first.
        if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
            EmitAssignment(assign);
        } else if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
            EmitVariable(decl->variable.Get());
        } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
            ValueOrVecElAccess lhs = EmitExpression(compound->lhs);
            ir::Value* rhs = EmitValueExpression(compound->rhs);
            if (rhs == nullptr) {
                return;
            }
            EmitCompoundAssignment(lhs, rhs, compound->op);
        } else if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
            EmitIf(if_stmt);
        } else if (auto* block = stmt->As<ast::BlockStatement>()) {
            scopes_.Push();
            EmitStatements(block->statements);
            scopes_.Pop();
        } else if (stmt->Is<ast::BreakStatement>()) {
            ir::ControlInstruction* target = FindTarget(/* or_switch */ true);
            if (target == nullptr) {
                KEST_ASSERT(target);
                Failed();
                KEST_UNREACHABLE;
                Failed();
                return;
            }
            if (auto* loop = target->As<ir::Loop>()) {
                AppendTerminator(builder_.ExitLoop(loop));
            } else {
                AppendTerminator(builder_.ExitSwitch(target->As<ir::Switch>()));
            }
        } else if (auto* break_if = stmt->As<ast::BreakIfStatement>()) {
            auto* loop = FindTarget(/* or_switch */ false);
            if (loop == nullptr) {
                KEST_ASSERT(loop);
                Failed();
                return;
            }
            ir::Value* cond = EmitValueExpression(break_if->condition);
            if (cond == nullptr) {
                return;
            }
            AppendTerminator(builder_.BreakIf(loop->As<ir::Loop>(), cond));
        } else if (auto* call = stmt->As<ast::CallStatement>()) {
            (void)EmitValueExpression(call->expr);
        } else if (stmt->Is<ast::ContinueStatement>()) {
            ir::ControlInstruction* loop = FindTarget(/* or_switch */ false);
            if (loop == nullptr) {
                KEST_ASSERT(loop);
                Failed();
                KEST_UNREACHABLE;
                Failed();
                return;
            }
            AppendTerminator(builder_.Continue(loop->As<ir::Loop>()));
        } else if (stmt->Is<ast::DiscardStatement>()) {
            Append(builder_.Discard());
        } else if (auto* loop = stmt->As<ast::LoopStatement>()) {
            EmitLoop(loop);
        } else if (auto* for_loop = stmt->As<ast::ForLoopStatement>()) {
            EmitForLoop(for_loop);
        } else if (auto* while_stmt = stmt->As<ast::WhileStatement>()) {
            EmitWhile(while_stmt);
        } else if (auto* ret = stmt->As<ast::ReturnStatement>()) {
            if (ret->value == nullptr) {
                AppendTerminator(builder_.Return(current_function_));
            } else if (ir::Value* value = EmitValueExpression(ret->value)) {
                AppendTerminator(builder_.Return(current_function_, value));
            }
        } else if (auto* sw = stmt->As<ast::SwitchStatement>()) {
            EmitSwitch(sw);
        } else if (auto* inc = stmt->As<ast::IncrementDecrementStatement>()) {
            EmitIncrementDecrement(inc);
        } else if (stmt->Is<ast::ConstAssert>()) {
            // Checked by the resolver.
        } else {
            AddError(stmt->source,
                     std::string("unknown statement type: ") + stmt->ClassRecord().name);
        }
    }

    void EmitAssignment(const ast::AssignmentStatement* assign) {
        if (assign->lhs->Is<ast::PhonyExpression>()) {
            (void)EmitValueExpression(assign->rhs);
            return;
        }
        ValueOrVecElAccess lhs = EmitExpression(assign->lhs);
        ir::Value* rhs = EmitValueExpression(assign->rhs);
        if (rhs == nullptr || current_block_ == nullptr) {
            return;
        }
        if (auto* el = lhs.Element()) {
            Append(builder_.StoreVectorElement(el->vector, el->index, rhs));
        } else if (ir::Value* to = lhs.Value()) {
            Append(builder_.Store(to, rhs));
        }
    }

    void EmitCompoundAssignment(const ValueOrVecElAccess& lhs, ir::Value* rhs, core::BinaryOp op) {
        if (current_block_ == nullptr) {
            return;
        }
        if (auto* el = lhs.Element()) {
            ir::LoadVectorElement* load = builder_.LoadVectorElement(el->vector, el->index);
            Append(load);
            ir::Binary* binary = MapBinaryOp(load->Result()->Type(), load->Result(), rhs, op);
            if (binary == nullptr) {
                return;
            }
            Append(binary);
            Append(builder_.StoreVectorElement(el->vector, el->index, binary->Result()));
        } else if (ir::Value* to = lhs.Value()) {
            ir::Load* load = builder_.Load(to);
            Append(load);
            ir::Binary* binary = MapBinaryOp(load->Result()->Type(), load->Result(), rhs, op);
            if (binary == nullptr) {
                return;
            }
            Append(binary);
            Append(builder_.Store(to, binary->Result()));
        }
    }

    void EmitIncrementDecrement(const ast::IncrementDecrementStatement* stmt) {
        ValueOrVecElAccess lhs = EmitExpression(stmt->lhs);
        const core::type::Type* type = program_.TypeOf(stmt->lhs);
        const bool is_signed = type != nullptr && type->UnwrapRef()->IsSignedIntegerScalar();
        ir::Value* one =
            is_signed ? builder_.Constant(core::i32(1)) : static_cast<ir::Value*>(U32Constant(1));
        EmitCompoundAssignment(lhs, one,
                               stmt->increment ? core::BinaryOp::kAdd : core::BinaryOp::kSubtract);
    }

    void EmitIf(const ast::IfStatement* stmt) {
        ir::Value* cond = EmitValueExpression(stmt->condition);
        if (cond == nullptr) {
            return;
        }
        ir::If* if_ = builder_.If(cond);
        Append(if_);
        ControlScope scope(*this, if_);
        ir::Block* saved = current_block_;
        current_block_ = if_->True();
        scopes_.Push();
        EmitStatements(stmt->body->statements);
        scopes_.Pop();
        Close([&] { return builder_.ExitIf(if_); });
        current_block_ = saved;
        if (stmt->else_statement != nullptr) {
            current_block_ = if_->False();
            EmitStatement(stmt->else_statement);
            Close([&] { return builder_.ExitIf(if_); });
            current_block_ = saved;
        }
    }

    void EmitLoop(const ast::LoopStatement* stmt) {
        ir::Loop* loop = builder_.Loop();
        Append(loop);
        ControlScope scope(*this, loop);
        ir::Block* saved = current_block_;
        current_block_ = loop->Body();
        EmitStatements(stmt->body->statements);
        Close([&] { return builder_.Continue(loop); });
        current_block_ = loop->Continuing();
        if (stmt->continuing != nullptr) {
            scopes_.Push();
            EmitStatements(stmt->continuing->statements);
            scopes_.Pop();
        }
        Close([&] { return builder_.NextIteration(loop); });
        current_block_ = saved;
    }

    /// Emits, in the current block, `if (cond) {} else { exit the loop }`.
    void EmitLoopCondition(ir::Loop* loop, ir::Value* cond) {
        ir::If* if_ = builder_.If(cond);
        Append(if_);
        ir::Block* body = current_block_;
        current_block_ = if_->True();
        AppendTerminator(builder_.ExitIf(if_));
        current_block_ = if_->False();
        AppendTerminator(builder_.ExitLoop(loop));
        current_block_ = body;
    }

    void EmitWhile(const ast::WhileStatement* stmt) {
        ir::Loop* loop = builder_.Loop();
        Append(loop);
        ControlScope scope(*this, loop);
        ir::Block* saved = current_block_;
        current_block_ = loop->Continuing();
        AppendTerminator(builder_.NextIteration(loop));
        current_block_ = loop->Body();
        if (ir::Value* cond = EmitValueExpression(stmt->condition)) {
            EmitLoopCondition(loop, cond);
            EmitStatements(stmt->body->statements);
            Close([&] { return builder_.Continue(loop); });
        }
        current_block_ = saved;
    }

    void EmitForLoop(const ast::ForLoopStatement* stmt) {
        ir::Loop* loop = builder_.Loop();
        Append(loop);
        ControlScope scope(*this, loop);
        ir::Block* saved = current_block_;
        if (stmt->initializer != nullptr) {
            current_block_ = loop->Initializer();
            EmitStatement(stmt->initializer);
            Close([&] { return builder_.NextIteration(loop); });
            current_block_ = saved;
        }
        current_block_ = loop->Body();
        bool ok = true;
        if (stmt->condition != nullptr) {
            if (ir::Value* cond = EmitValueExpression(stmt->condition)) {
                EmitLoopCondition(loop, cond);
            } else {
                ok = false;
            }
        }
        if (ok) {
            scopes_.Push();
            EmitStatements(stmt->body->statements);
            scopes_.Pop();
            Close([&] { return builder_.Continue(loop); });
            if (stmt->continuing != nullptr) {
                current_block_ = loop->Continuing();
                EmitStatement(stmt->continuing);
                if (current_block_ != nullptr) {
                    AppendTerminator(builder_.NextIteration(loop));
                }
            }
        }
        current_block_ = saved;
    }

    void EmitSwitch(const ast::SwitchStatement* stmt) {
        ir::Value* cond = EmitValueExpression(stmt->condition);
        if (cond == nullptr) {
            return;
        }
        const sem::SwitchStatement* sem_switch = sem_.Get(stmt);
        ir::Switch* sw = builder_.Switch(cond);
        Append(sw);
        ControlScope scope(*this, sw);
        if (sem_switch == nullptr) {
            AddError(stmt->source, "switch without semantic information");
            return;
        }
        for (const sem::CaseStatement* sem_case : sem_switch->Cases()) {
            Vector<ir::Constant*, 4> selectors;
            for (const sem::CaseSelector* selector : sem_case->Selectors()) {
                if (selector->IsDefault()) {
                    selectors.Push(nullptr);
                } else if (ir::Constant* c = CloneConstant(selector->Value())) {
                    selectors.Push(c);
                } else {
                    KEST_UNREACHABLE << "constant clone failed";
                    Failed();
                }
            }
            ir::Block* case_block = builder_.Case(sw, selectors);
            ir::Block* saved = current_block_;
            current_block_ = case_block;
            scopes_.Push();
            EmitStatements(sem_case->Declaration()->body->statements);
            scopes_.Pop();
            Close([&] { return builder_.ExitSwitch(sw); });
            current_block_ = saved;
        }
    }

    // ---- expressions ----------------------------------------------------------------------

    /// The IR operation of a binary operator; none for the short-circuit operators, which are
    /// lowered to `if` instructions.
    static std::optional<enum ir::Binary::Operation> IrBinaryOp(core::BinaryOp op) {
        using Op = enum ir::Binary::Operation;
        switch (op) {
            case core::BinaryOp::kAdd:
                return Op::kAdd;
            case core::BinaryOp::kSubtract:
                return Op::kSubtract;
            case core::BinaryOp::kMultiply:
                return Op::kMultiply;
            case core::BinaryOp::kDivide:
                return Op::kDivide;
            case core::BinaryOp::kModulo:
                return Op::kModulo;
            case core::BinaryOp::kAnd:
                return Op::kAnd;
            case core::BinaryOp::kOr:
                return Op::kOr;
            case core::BinaryOp::kXor:
                return Op::kXor;
            case core::BinaryOp::kEqual:
                return Op::kEqual;
            case core::BinaryOp::kNotEqual:
                return Op::kNotEqual;
            case core::BinaryOp::kLessThan:
                return Op::kLessThan;
            case core::BinaryOp::kGreaterThan:
                return Op::kGreaterThan;
            case core::BinaryOp::kLessThanEqual:
                return Op::kLessThanEqual;
            case core::BinaryOp::kGreaterThanEqual:
                return Op::kGreaterThanEqual;
            case core::BinaryOp::kShiftLeft:
                return Op::kShiftLeft;
            case core::BinaryOp::kShiftRight:
                return Op::kShiftRight;
            case core::BinaryOp::kLogicalAnd:
            case core::BinaryOp::kLogicalOr:
                break;
        }
        return std::nullopt;
    }

    /// The binary instruction of `op` on `lhs` and `rhs`, not placed; null after an internal
    /// error for an operator that has none.
    ir::Binary* MapBinaryOp(const core::type::Type* type,
                            ir::Value* lhs,
                            ir::Value* rhs,
                            core::BinaryOp op) {
        if (const std::optional<enum ir::Binary::Operation> ir_op = IrBinaryOp(op)) [[likely]] {
            return builder_.Make<ir::Binary>(type, *ir_op, lhs, rhs);
        }
        return NoBinaryOp(op);
    }
    [[gnu::noinline, gnu::cold]] ir::Binary* NoBinaryOp(core::BinaryOp op) {
        if (op == core::BinaryOp::kLogicalAnd || op == core::BinaryOp::kLogicalOr) {
            KEST_ICE << "short circuit op should have already been handled";
        } else {
            KEST_UNREACHABLE;
        }
        Failed();
        return nullptr;
    }

    ValueOrVecElAccess EmitExpression(const ast::Expression* root);
    /// The walk of expressions, made at the first expression that is not a constant and kept
    /// for the next ones.
    std::unique_ptr<Emitter> emitter_;

    ir::Value* EmitValueExpression(const ast::Expression* expr) {
        ValueOrVecElAccess result = EmitExpression(expr);
        if (result.Element() != nullptr) {
            KEST_ICE << "expression did not resolve to a value";
            Failed();
            return nullptr;
        }
        return result.Value();
    }
};

/// Lowers one expression tree in post-order, so every expression leaves exactly one value (null
/// when it failed) on a value stack, and an expression's operands are the values its children
/// left on top of it. The walk recurses while it is shallow, as nearly every expression is;
/// below kMaxDepth an explicit stack of work items stands in for the native stack, so a deep
/// expression costs heap memory, not call depth.
class Emitter {
  public:
    explicit Emitter(Impl& impl) : impl_(impl), b_(impl.builder_) {}

    /// Lowers `root`, whose semantic node is `sem`.
    ValueOrVecElAccess Run(const ast::Expression* root, const sem::ValueExpression* sem) {
        // What a failed walk before may have left.
        values_.Clear();
        saved_blocks_.Clear();
        // The root's constant was looked for by the caller.
        if (auto* ident = root->As<ast::IdentifierExpression>()) {
            PushIdentifier(ident, sem);
        } else {
            depth_ = 1;
            Recurse(root, sem);
        }
        depth_ = 0;
        if (values_.Length() != 1) [[unlikely]] {
            return WalkLeftOtherThanOne();
        }
        return values_.Pop();
    }

  private:
    enum class Kind : uint8_t {
        kProcess,
        kBinary,
        kBeginShortCircuit,
        kEndShortCircuit,
        kAccess,
        kUnary,
        kCall,
        kBitcast,
    };
    /// A step of the walk; the steps after an expression's operands carry the expression's
    /// semantic node, found when the walk reached the expression.
    struct Task {
        Kind kind;
        const ast::Expression* expr;
        const sem::ValueExpression* sem;
    };

    void Push(Kind kind, const ast::Expression* expr, const sem::ValueExpression* sem) {
        tasks_.Push(Task{kind, expr, sem});
    }
    /// Pushes the walk of `expr`, whose node is asked for now: the walk reaches it after its
    /// siblings, and a program too large for the caches would stall there otherwise.
    void PushProcess(const ast::Expression* expr) {
        __builtin_prefetch(expr);
        tasks_.Push(Task{Kind::kProcess, expr, nullptr});
    }
    void Failed() { impl_.Failed(); }

    /// The depth of expressions the walk recurses into; the ones below are left to the stack of
    /// work items.
    static constexpr size_t kMaxDepth = 48;

    /// Lowers the operand `expr` of an expression the walk recurses into: a constant or an
    /// identifier, as most operands are, at once, the others by recursion while the walk is
    /// shallow and through ProcessDeep below.
    [[gnu::always_inline]] void Operand(const ast::Expression* expr) {
        const sem::ValueExpression* sem = SemOf(expr);
        if (PushConstant(sem)) {
            return;
        }
        if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            PushIdentifierInline(ident, sem);
            return;
        }
        if (depth_ < kMaxDepth) [[likely]] {
            depth_++;
            Recurse(expr, sem);
            depth_--;
            return;
        }
        ProcessDeep(expr, sem);
    }

    /// Lowers `expr`, whose semantic node is `sem`, and its operands on the stack of work items,
    /// below kMaxDepth; `expr` has no constant value, which Operand looked for.
    [[gnu::noinline]] void ProcessDeep(const ast::Expression* expr,
                                       const sem::ValueExpression* sem) {
        const size_t base = tasks_.Length();
        Schedule(expr, sem);
        while (tasks_.Length() > base) {
            const Task task = tasks_.Pop();
            RunTask(task);
        }
    }

    void RunTask(const Task& task) {
        if (task.kind == Kind::kProcess) {
            // Within the stack of work items: no recursion.
            if (const sem::ValueExpression* sem = SemOf(task.expr); !PushConstant(sem)) {
                Schedule(task.expr, sem);
            }
            return;
        }
        EmitStep(task.kind, task.expr, task.sem);
    }

    /// Lowers `expr` itself, whose semantic node is `sem` and whose operands left their values
    /// on top of the stack: the step of kind `kind`, which the class of `expr` decided.
    [[gnu::always_inline]] void EmitStep(Kind kind,
                                         const ast::Expression* expr,
                                         const sem::ValueExpression* sem) {
        switch (kind) {
            case Kind::kProcess:
                break;
            case Kind::kBinary:
                values_.Push(EmitBinary(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kBeginShortCircuit:
                values_.Push(
                    BeginShortCircuit(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kEndShortCircuit:
                values_.Push(EndShortCircuit(static_cast<const ast::BinaryExpression*>(expr), sem));
                break;
            case Kind::kAccess:
                values_.Push(EmitAccess(static_cast<const ast::AccessorExpression*>(expr), sem));
                break;
            case Kind::kUnary:
                values_.Push(EmitUnary(static_cast<const ast::UnaryOpExpression*>(expr), sem));
                break;
            case Kind::kCall:
                values_.Push(EmitCall(static_cast<const ast::CallExpression*>(expr), sem));
                break;
            case Kind::kBitcast:
                values_.Push(EmitBitcast(static_cast<const ast::BitcastExpression*>(expr), sem));
                break;
        }
    }

    const sem::ValueExpression* SemOf(const ast::Expression* expr) { return impl_.SemOf(expr); }

    static constexpr ir::Value* kNone = nullptr;

    /// `value`, loaded when the expression (of semantic node `sem`) is a load of it.
    ir::Value* Loaded(const sem::ValueExpression* sem, ir::Value* value) {
        if (value == nullptr) {
            return nullptr;
        }
        if (sem != nullptr && sem->Is<sem::Load>()) {
            return EmitLoad(value);
        }
        return value;
    }
    [[gnu::noinline, gnu::flatten]] ir::Value* EmitLoad(ir::Value* from) {
        ir::Load* load = b_.Load(from);
        impl_.Append(load);
        return load->Result();
    }

    /// Takes the value on top of the stack: the last operand not yet taken.
    ValueOrVecElAccess PopOperand() {
        if (values_.IsEmpty()) [[unlikely]] {
            return OperandMissing();
        }
        return values_.Pop();
    }

    /// The value of an operand; null when it has none or is a vector element.
    ir::Value* ValueOf(const ValueOrVecElAccess& operand) {
        if (operand.Element() != nullptr) [[unlikely]] {
            return NotAValue();
        }
        return operand.Value();
    }

    // The failures of the helpers above, out of their way.
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess WalkLeftOtherThanOne() {
        KEST_ICE << "expression walk left " << values_.Length() << " values";
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess OperandMissing() {
        KEST_ICE << "expression operand missing";
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ValueOrVecElAccess AccessFailed(const char* message,
                                                                 const char* name = "") {
        KEST_ICE << message << name;
        Failed();
        return kNone;
    }
    [[gnu::noinline, gnu::cold]] ir::Value* NotAValue() {
        KEST_ICE << "expression did not resolve to a value";
        Failed();
        return nullptr;
    }
    [[gnu::noinline, gnu::cold]] void UnknownIdentifier(const ast::IdentifierExpression* ident) {
        impl_.AddError(ident->source, "unable to find identifier " +
                                          std::string(ident->identifier->symbol.NameView()));
    }

    /// Pushes the IR constant of an expression (of semantic node `sem`) that has a constant
    /// value, and returns true; false for the others.
    [[gnu::always_inline]] bool PushConstant(const sem::ValueExpression* sem) {
        if (sem != nullptr) {
            if (const core::constant::Value* cv = sem->ConstantValue()) {
                if (ir::Constant* c = impl_.CloneConstant(cv)) {
                    values_.Push(c);
                    return true;
                }
            }
        }
        return false;
    }

    /// Lowers `expr`, an expression without operands: an identifier, a literal, or one that
    /// cannot be lowered.
    void ProcessLeaf(const ast::Expression* expr, const sem::ValueExpression* sem) {
        if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            PushIdentifier(ident, sem);
        } else if (expr->Is<ast::LiteralExpression>()) {
            if (sem == nullptr) {
                impl_.AddError(expr->source,
                               std::string("failed to get semantic information for node ") +
                                   expr->ClassRecord().name);
                values_.Push(kNone);
                return;
            }
            ir::Constant* c = impl_.CloneConstant(sem->ConstantValue());
            if (c == nullptr) {
                impl_.AddError(expr->source, std::string("failed to get constant value for node ") +
                                                 expr->ClassRecord().name);
                values_.Push(kNone);
                return;
            }
            values_.Push(Loaded(sem, c));
        } else {
            impl_.AddError(expr->source, std::string("Unhandled: ") + expr->ClassRecord().name);
            values_.Push(kNone);
        }
    }

    /// Pushes the value an identifier (of semantic node `sem`) names, loaded when it is a load.
    void PushIdentifier(const ast::IdentifierExpression* ident, const sem::ValueExpression* sem) {
        PushIdentifierInline(ident, sem);
    }
    [[gnu::always_inline]] void PushIdentifierInline(const ast::IdentifierExpression* ident,
                                                     const sem::ValueExpression* sem) {
        // The symbol alone: the identifier's full view would find its node and source too.
        ir::Value* value = impl_.scopes_.Get(ident->identifier.GetSymbol());
        if (value == nullptr) [[unlikely]] {
            UnknownIdentifier(ident);
        }
        values_.Push(Loaded(sem, value));
    }

    /// Lowers the operands of `expr` by recursion, then `expr` itself: the operands in order by
    /// one loop, so that the walk of an operand is inlined once.
    void Recurse(const ast::Expression* expr, const sem::ValueExpression* sem) {
        std::array<const ast::Expression*, 2> pair;
        const ast::Expression* const* operands = pair.data();
        size_t count = 1;
        Kind kind;
        // The kinds by frequency; identifiers, which operands and roots take care of, with the
        // leaves at the end.
        if (auto* binary = expr->As<ast::BinaryExpression>()) {
            pair = {binary->lhs.Get(), binary->rhs.Get()};
            __builtin_prefetch(pair[1]);
            if (binary->op == core::BinaryOp::kLogicalAnd ||
                binary->op == core::BinaryOp::kLogicalOr) [[unlikely]] {
                RecurseShortCircuit(binary, sem, pair[0], pair[1]);
                return;
            }
            count = 2;
            kind = Kind::kBinary;
        } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            pair[0] = member->object.Get();
            kind = Kind::kAccess;
        } else if (auto* call = expr->As<ast::CallExpression>()) {
            operands = call->args.begin();
            count = call->args.Length();
            for (size_t i = 0; i < count; i++) {
                __builtin_prefetch(operands[i]);
            }
            kind = Kind::kCall;
        } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
            pair = {index->object.Get(), index->index};
            __builtin_prefetch(pair[1]);
            count = 2;
            kind = Kind::kAccess;
        } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            pair[0] = unary->expr;
            kind = Kind::kUnary;
        } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
            pair[0] = bitcast->expr;
            kind = Kind::kBitcast;
        } else {
            ProcessLeaf(expr, sem);
            return;
        }
        for (size_t i = 0; i < count; i++) {
            Operand(operands[i]);
        }
        EmitStep(kind, expr, sem);
    }

    /// Lowers a short-circuit operator, `lhs` and `rhs` its operands, by recursion.
    [[gnu::noinline]] void RecurseShortCircuit(const ast::BinaryExpression* binary,
                                               const sem::ValueExpression* sem,
                                               const ast::Expression* lhs,
                                               const ast::Expression* rhs) {
        Operand(lhs);
        values_.Push(BeginShortCircuit(binary, sem));
        Operand(rhs);
        values_.Push(EndShortCircuit(binary, sem));
    }

    /// Pushes the steps that lower the operands of `expr`, then `expr` itself; lowers an
    /// expression without operands at once.
    void Schedule(const ast::Expression* expr, const sem::ValueExpression* sem) {
        if (auto* binary = expr->As<ast::BinaryExpression>()) {
            if (binary->op == core::BinaryOp::kLogicalAnd ||
                binary->op == core::BinaryOp::kLogicalOr) {
                Push(Kind::kEndShortCircuit, expr, sem);
                PushProcess(binary->rhs.Get());
                Push(Kind::kBeginShortCircuit, expr, sem);
                PushProcess(binary->lhs.Get());
            } else {
                Push(Kind::kBinary, expr, sem);
                PushProcess(binary->rhs.Get());
                PushProcess(binary->lhs.Get());
            }
        } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
            Push(Kind::kAccess, expr, sem);
            PushProcess(index->index);
            PushProcess(index->object.Get());
        } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
            Push(Kind::kAccess, expr, sem);
            PushProcess(member->object.Get());
        } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            Push(Kind::kUnary, expr, sem);
            PushProcess(unary->expr);
        } else if (auto* call = expr->As<ast::CallExpression>()) {
            Push(Kind::kCall, expr, sem);
            for (size_t i = call->args.Length(); i > 0; --i) {
                PushProcess(call->args[i - 1]);
            }
        } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
            Push(Kind::kBitcast, expr, sem);
            PushProcess(bitcast->expr);
        } else {
            ProcessLeaf(expr, sem);
        }
    }

    [[gnu::flatten]] ir::Value* EmitBinary(const ast::BinaryExpression* expr,
                                           const sem::ValueExpression* sem) {
        const ValueOrVecElAccess rhs_operand = PopOperand();
        const ValueOrVecElAccess lhs_operand = PopOperand();
        const core::type::Type* type = impl_.CloneType(sem != nullptr ? sem->Type() : nullptr);
        ir::Value* lhs = ValueOf(lhs_operand);
        if (lhs == nullptr) {
            return nullptr;
        }
        ir::Value* rhs = ValueOf(rhs_operand);
        if (rhs == nullptr || type == nullptr) {
            return nullptr;
        }
        ir::Binary* binary = impl_.MapBinaryOp(type, lhs, rhs, expr->op);
        if (binary == nullptr) {
            return nullptr;
        }
        impl_.Append(binary);
        return Loaded(sem, binary->Result());
    }

    /// Leaves the `if` whose result is the expression's value on the stack, under the right-hand
    /// side's value.
    ir::Value* BeginShortCircuit(const ast::BinaryExpression* expr,
                                 const sem::ValueExpression* sem) {
        ir::Value* lhs = ValueOf(PopOperand());
        if (lhs == nullptr || impl_.current_block_ == nullptr) {
            return nullptr;
        }
        ir::If* if_ = b_.If(lhs);
        impl_.Append(if_);
        if_->SetResults(
            Vector<ir::InstructionResult*, 1>{b_.InstructionResult(impl_.mod_.Types().GetBool())});
        ir::Block* picked = nullptr;
        if (expr->op == core::BinaryOp::kLogicalAnd) {
            if_->False()->Append(b_.ExitIf(if_, impl_.BoolConstant(false)));
            picked = if_->True();
        } else {
            if_->True()->Append(b_.ExitIf(if_, impl_.BoolConstant(true)));
            picked = if_->False();
        }
        saved_blocks_.Push(impl_.current_block_);
        impl_.current_block_ = picked;
        return Loaded(sem, if_->Result());
    }

    ValueOrVecElAccess EndShortCircuit(const ast::BinaryExpression* expr,
                                       const sem::ValueExpression* sem) {
        const ValueOrVecElAccess rhs_operand = PopOperand();
        const ValueOrVecElAccess bound = PopOperand();
        ir::If* if_ = nullptr;
        if (ir::Value* value = bound.Value()) {
            if (auto* result = value->As<ir::InstructionResult>()) {
                if_ = result->Source() != nullptr ? result->Source()->As<ir::If>() : nullptr;
            }
        }
        if (if_ == nullptr) {
            KEST_ASSERT(if_);
            Failed();
            return kNone;
        }
        ir::Value* rhs = ValueOf(rhs_operand);
        if (rhs == nullptr) {
            return bound;
        }
        impl_.Append(b_.ExitIf(if_, rhs));
        if (saved_blocks_.IsEmpty()) {
            KEST_ASSERT(!saved_blocks_.IsEmpty());
            Failed();
            return bound;
        }
        impl_.current_block_ = saved_blocks_.Pop();
        return bound;
    }

    ir::Value* EmitUnary(const ast::UnaryOpExpression* expr, const sem::ValueExpression* sem) {
        ir::Value* operand = ValueOf(PopOperand());
        if (operand == nullptr) {
            return nullptr;
        }
        const core::type::Type* type = impl_.CloneType(sem != nullptr ? sem->Type() : nullptr);
        ir::Instruction* inst = nullptr;
        switch (expr->op) {
            case core::UnaryOp::kComplement:
                inst = b_.Complement(type, operand);
                break;
            case core::UnaryOp::kNegation:
                inst = b_.Negation(type, operand);
                break;
            case core::UnaryOp::kNot:
                inst = b_.Not(type, operand);
                break;
            case core::UnaryOp::kAddressOf:
            case core::UnaryOp::kIndirection:
                return Loaded(sem, operand);
        }
        if (inst == nullptr) {
            KEST_UNREACHABLE;
            Failed();
            return nullptr;
        }
        impl_.Append(inst);
        return Loaded(sem, inst->Result());
    }

    ir::Value* EmitBitcast(const ast::BitcastExpression* expr, const sem::ValueExpression* sem) {
        ir::Value* operand = ValueOf(PopOperand());
        if (operand == nullptr) {
            return nullptr;
        }
        ir::Bitcast* bitcast =
            b_.Bitcast(impl_.CloneType(sem != nullptr ? sem->Type() : nullptr), operand);
        impl_.Append(bitcast);
        return Loaded(sem, bitcast->Result());
    }

    [[gnu::flatten]] ir::Value* EmitCall(const ast::CallExpression* expr,
                                         const sem::ValueExpression* sem) {
        // The arguments' values, the last on top.
        const size_t arg_count = expr->args.Length();
        if (values_.Length() < arg_count) {
            KEST_ICE << "call arguments missing";
            Failed();
            values_.Clear();
            return nullptr;
        }
        const size_t first = values_.Length() - arg_count;
        if (sem != nullptr && sem->ConstantValue() != nullptr) {
            values_.Resize(first);
            if (ir::Constant* c = impl_.CloneConstant(sem->ConstantValue())) {
                return Loaded(sem, c);
            }
            impl_.AddError(expr->source, std::string("failed to get constant value for call ") +
                                             expr->ClassRecord().name);
            return nullptr;
        }
        Vector<ir::Value*, 8> args;
        for (size_t i = 0; i < arg_count; ++i) {
            ir::Value* value = ValueOf(values_[first + i]);
            if (value == nullptr) {
                impl_.AddError(expr->args[i]->source, "failed to convert arguments");
                values_.Resize(first);
                return nullptr;
            }
            args.Push(value);
        }
        values_.Resize(first);
        const sem::Call* call = sem != nullptr ? WithoutMaterialize(sem)->As<sem::Call>() : nullptr;
        if (call == nullptr) {
            impl_.AddError(expr->source,
                           std::string("failed to get semantic information for call ") +
                               expr->ClassRecord().name);
            return nullptr;
        }
        const core::type::Type* type = impl_.CloneType(call->Target()->ReturnType());
        // Every kind of call is an ir::Call, whose result is read inline.
        ir::Call* inst = nullptr;
        if (auto* builtin = call->Target()->As<sem::BuiltinFn>()) {
            std::optional<core::BuiltinFn> core_fn;
            if (impl_.core_calls_) {
                core_fn = CoreFunctionOf(builtin->Fn());
            }
            if (core_fn.has_value()) {
                inst = b_.Make<ir::CoreBuiltinCall>(type, *core_fn, VectorRef<ir::Value*>(args));
            } else {
                inst = impl_.mod_.instruction_arena.Create<wgsl::ir::BuiltinCall>(
                    b_.InstructionResult(type), builtin->Fn(), args);
                impl_.wgsl_calls_++;
            }
        } else if (call->Target()->Is<sem::ValueConstructor>()) {
            inst = b_.Make<ir::Construct>(type, VectorRef<ir::Value*>(args));
        } else if (call->Target()->Is<sem::ValueConversion>()) {
            if (args.IsEmpty()) {
                KEST_ICE << "conversion without argument";
                Failed();
                return nullptr;
            }
            inst = b_.Convert(type, args[0]);
        } else {
            const ast::ExpressionIdentifier& target = expr->target->identifier;
            if (target.Templated() != nullptr) {
                KEST_UNIMPLEMENTED << "missing templated ident support";
                Failed();
                return nullptr;
            }
            const Symbol target_symbol = target.GetSymbol();
            auto* func = impl_.scopes_.Get(target_symbol);
            auto* ir_func = func != nullptr ? func->As<ir::Function>() : nullptr;
            if (ir_func == nullptr) {
                KEST_ICE << "no function for call of " << target_symbol.NameView();
                Failed();
                return nullptr;
            }
            inst = b_.Make<ir::UserCall>(type, ir_func, VectorRef<ir::Value*>(args));
        }
        impl_.Append(inst);
        return Loaded(sem, inst->Result());
    }

    [[gnu::flatten]] ValueOrVecElAccess EmitAccess(const ast::AccessorExpression* expr,
                                                   const sem::ValueExpression* sem) {
        // The object's value, and the index's for an index accessor, on top.
        const auto* index_accessor = expr->As<ast::IndexAccessorExpression>();
        const ValueOrVecElAccess index_operand = index_accessor != nullptr ? PopOperand() : kNone;
        const ValueOrVecElAccess object_operand = PopOperand();
        if (sem == nullptr) {
            return kNone;
        }
        // The accessor itself, under the load that reads it as a value.
        const sem::ValueExpression* accessed = WithoutLoad(sem);
        // An element of a vector in memory.
        if (auto* accessor = accessor_sems_.As(accessed)) {
            const core::type::Type* object_type =
                accessor->Object() != nullptr ? accessor->Object()->Type() : nullptr;
            auto* ref = object_type != nullptr ? object_type->As<core::type::Reference>() : nullptr;
            if (ref != nullptr && vector_types_.As(ref->StoreType()) != nullptr) {
                ir::Value* vector = nullptr;
                ir::Value* index = nullptr;
                if (auto* swizzle = accessor->As<sem::Swizzle>()) {
                    vector = ValueOf(object_operand);
                    if (!swizzle->Indices().IsEmpty()) {
                        index = impl_.U32Constant(swizzle->Indices()[0]);
                    }
                } else if (accessor->Is<sem::IndexAccessorExpression>()) {
                    vector = ValueOf(object_operand);
                    index = index_accessor != nullptr ? ValueOf(index_operand) : nullptr;
                }
                if (vector != nullptr && index != nullptr) {
                    if (sem->Is<sem::Load>()) {
                        ir::LoadVectorElement* load = b_.LoadVectorElement(vector, index);
                        impl_.Append(load);
                        return load->Result();
                    }
                    return VectorRefElementAccess{vector, index};
                }
            }
        }

        ir::Value* object = ValueOf(object_operand);
        if (object == nullptr) [[unlikely]] {
            return AccessFailed("KEST_UNREACHABLE no object result");
        }

        const sem::ValueExpression* unwrapped = WithoutMaterialize(accessed);
        if (unwrapped->Type() == nullptr) [[unlikely]] {
            return AccessFailed("accessor without type");
        }
        const core::type::Type* result_type = impl_.CloneType(WithoutReference(unwrapped->Type()));
        if (result_type == nullptr) [[unlikely]] {
            return AccessFailed("accessor type not copied");
        }
        if (auto* ptr =
                object->Type() != nullptr ? object->Type()->As<core::type::Pointer>() : nullptr;
            ptr != nullptr && !result_type->Is<core::type::Pointer>()) {
            result_type = impl_.PointerLike(ptr, result_type);
        }

        ir::Value* index = nullptr;
        if (unwrapped->Is<sem::IndexAccessorExpression>()) {
            if (index_accessor == nullptr) [[unlikely]] {
                return AccessFailed("index access without index");
            }
            // A constant index left its IR constant, as every constant operand does.
            index = ValueOf(index_operand);
        } else if (auto* member = unwrapped->As<sem::StructMemberAccess>()) {
            index = impl_.U32Constant(member->Member()->Index());
        } else if (auto* swizzle = unwrapped->As<sem::Swizzle>()) {
            if (swizzle->Indices().Length() == 1) {
                index = impl_.U32Constant(swizzle->Indices()[0]);
            } else {
                ir::Swizzle* inst = b_.Swizzle(result_type, object, swizzle->Indices());
                impl_.Append(inst);
                return Loaded(sem, inst->Result());
            }
        } else {
            return AccessFailed("invalid accessor: ", unwrapped->ClassRecord().name);
        }
        if (index == nullptr) {
            return kNone;
        }

        // Extend the access that produced the object, when it is an unnamed temporary.
        if (auto* result = results_.As(object); result != nullptr) {
            if (auto* access =
                    result->Source() != nullptr ? result->Source()->As<ir::Access>() : nullptr;
                access != nullptr && !impl_.mod_.NameOf(result).IsValid()) {
                access->AddIndex(index);
                access->SetResults(
                    Vector<ir::InstructionResult*, 1>{b_.InstructionResult(result_type)});
                if (impl_.current_block_ != nullptr && impl_.current_block_->Back() != access) {
                    if (access->Block() != nullptr) {
                        access->Block()->Remove(access);
                    }
                    impl_.Append(access);
                }
                return Loaded(sem, access->Result());
            }
        }
        ir::Access* access = b_.Access(result_type, object, index);
        impl_.Append(access);
        return Loaded(sem, access->Result());
    }

    Impl& impl_;
    ir::Builder& b_;
    /// The casts of the accessors' semantic nodes, of their objects' store types and of the
    /// objects' values.
    ClassMemo<sem::AccessorExpression> accessor_sems_;
    ClassMemo<core::type::Vector> vector_types_;
    ClassMemo<ir::InstructionResult> results_;
    Vector<Task, 64> tasks_;
    Vector<ir::Block*, 8> saved_blocks_;
    OperandStack values_;
    /// The expressions the walk is recursing into.
    size_t depth_ = 0;
};

ValueOrVecElAccess Impl::EmitExpression(const ast::Expression* root) {
    // A constant needs no walk, and no emitter to be set up.
    const sem::ValueExpression* sem = SemOf(root);
    if (sem != nullptr) {
        if (const core::constant::Value* value = sem->ConstantValue()) {
            if (ir::Constant* constant = CloneConstant(value)) {
                return constant;
            }
        }
    }
    if (emitter_ == nullptr) {
        emitter_ = std::make_unique<Emitter>(*this);
    }
    return emitter_->Run(root, sem);
}

/// The walk of ProgramToIR over a valid program; with `core_calls`, making core calls where
/// Lower maps one to one. `wgsl_calls` receives the number of WGSL-dialect calls made.
Result<core::ir::Module> ConvertValid(const Program& program, bool core_calls, size_t& wgsl_calls) {
    Impl impl(program, core_calls);
    // One result, returned by name, so that the module is moved once, into it.
    Result<core::ir::Module> result = impl.Build();
    wgsl_calls = impl.wgsl_calls_;
    if (result != Success) {
        diag::List list = result.Failure().reason;
        diag::Diagnostic note;
        note.severity = diag::Severity::Note;
        note.system = diag::System::IR;
        note.message = "AST:\n" + Program::printer(program);
        list.Add(std::move(note));
        result = Failure{std::move(list)};
    }
    return result;
}

/// As ConvertValid, for any program: an invalid one gives its own diagnostics.
Result<core::ir::Module> Convert(const Program& program, bool core_calls, size_t& wgsl_calls) {
    if (!program.IsValid()) {
        return Failure{program.Diagnostics()};
    }
    return ConvertValid(program, core_calls, wgsl_calls);
}

}  // namespace

Result<core::ir::Module> ProgramToIR(const Program& program) {
    size_t wgsl_calls = 0;
    return Convert(program, /* core_calls */ false, wgsl_calls);
}

Result<core::ir::Module> ProgramToCoreIR(const Program& program) {
    size_t wgsl_calls = 0;
    Result<core::ir::Module> ir = Convert(program, /* core_calls */ true, wgsl_calls);
    if (ir == Success) {
        // Lower would validate first and then find nothing to rewrite.
        Result<SuccessType> lowered =
            wgsl_calls != 0 ? Lower(ir.Get())
                            : core::ir::ValidateAndDump(ir.Get(), "lowering from WGSL");
        if (lowered != Success) {
            ir = Failure{lowered.Failure().reason};
        }
    }
    return ir;
}

}  // namespace kest::wgsl::reader
