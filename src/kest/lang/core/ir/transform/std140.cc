// ir::transform::Std140: decomposes the matrices of uniform buffers whose columns are not
// 16-byte aligned into one member per column.

#include "kest/lang/core/ir/transform/std140.h"

#include <string>

#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// `type` as a matrix whose columns are not 16-byte aligned, or null.
const core::type::Matrix* AsDecomposable(const core::type::Type* type) {
    auto* mat = type != nullptr ? type->As<core::type::Matrix>() : nullptr;
    // A column alignment with any of its low four bits set is not a multiple of 16. The columns of
    // a mat3x2<f32> are vec2<f32> with alignment 8, and 8 & 0xf is 8, so the matrix is decomposed;
    // vec3<f32> columns align to 16, which gives 0 and so null.
    return mat != nullptr && (mat->ColumnType()->Align() & 0xf) != 0 ? mat : nullptr;
}

/// One run of the transform.
struct State {
    Module& ir;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    // The memo of RewriteType. Each rewritten structure gets a fresh name, so without it two
    // variables of one declared type would end up with two different structures.
    Hashmap<const core::type::Type*, const core::type::Type*, 8> rewritten_types{};
    // For each member of a declared structure, its index in the rewritten one; for a decomposed
    // matrix, the index of its first column. RewriteStruct fills it and ReplaceAccess reads it.
    Hashmap<const core::type::StructMember*, uint32_t, 8> member_index_map{};
    // The conversion function of each declared structure, shared by all loads. The declared type
    // is enough as the key because RewriteType gives it a single rewritten counterpart.
    Hashmap<const core::type::Struct*, Function*, 4> convert_functions{};

    const core::type::Pointer* UniformPtr(const core::type::Type* type) {
        return ty.GetPtr(core::AddressSpace::kUniform, type, core::Access::kReadWrite);
    }

    // Works in two passes: the first rewrites the types and collects the variables they affect,
    // the second swaps each variable and follows its uses. The type maps are therefore filled
    // before any use is rewritten.
    void Process() {
        if (ir.root_block == nullptr) {
            return;
        }
        // Collected first because the second loop inserts into and removes from the root block,
        // which must not happen while it is being iterated.
        Vector<Var*, 8> vars;
        for (Instruction* inst : *ir.root_block) {
            auto* var = inst->As<Var>();
            if (var == nullptr || !var->Alive() || var->Result() == nullptr) {
                continue;
            }
            auto* ptr = var->Result()->Type()->As<core::type::Pointer>();
            // RewriteType returns the same pointer when nothing in the type changes, so comparing
            // pointers is enough to pick the variables that need work. The address space is tested
            // first, so types used only in other address spaces are not rewritten here.
            if (ptr != nullptr && ptr->AddressSpace() == core::AddressSpace::kUniform &&
                RewriteType(ptr->StoreType()) != ptr->StoreType()) {
                vars.Push(var);
            }
        }
        for (Var* old_var : vars) {
            const core::type::Type* store_type = old_var->Result()->Type()->UnwrapPtr();
            // A separate builder makes the variable, which takes its place in the root block only
            // through ReplaceWith below.
            Var* new_var = Builder(ir).Var(UniformPtr(RewriteType(store_type)));
            if (old_var->BindingPoint().has_value()) {
                new_var->SetBindingPoint(old_var->BindingPoint()->group,
                                         old_var->BindingPoint()->binding);
            }
            if (Symbol name = ir.NameOf(old_var->Result()); name.IsValid()) {
                ir.SetName(new_var->Result(), name);
            }
            // The users must go first: this step moves them to the new variable, so that the old
            // one can then be destroyed.
            ReplaceUsers(old_var->Result(), new_var->Result());
            old_var->ReplaceWith(new_var);
            old_var->Destroy();
        }
    }

    // Rewrites each user of `old_value` to use `replacement`, which is either a pointer into the
    // rewritten buffer or, once a path has passed through a decomposed matrix, a plain value of
    // the declared type. It recurses through Replace along chains of accesses and lets.
    void ReplaceUsers(Value* old_value, Value* replacement) {
        // A copy, because Replace destroys or re-points users and so changes the usage set during
        // the loop.
        const Vector<Usage, 8> uses(old_value->Usages());
        for (const Usage& use : uses) {
            Replace(use.instruction, replacement);
        }
    }

    // Gives the type with decomposable members split, or `type` itself when there are none. Only
    // arrays and structures are looked into, so a matrix that is the store type itself or an
    // array's element stays whole; the splitting happens in RewriteStruct, for direct members.
    const core::type::Type* RewriteType(const core::type::Type* type) {
        if (auto found = rewritten_types.Get(type)) {
            return *found;
        }
        const core::type::Type* result = type;
        if (auto* arr = type->As<core::type::Array>()) {
            const core::type::Type* element = RewriteType(arr->ElementType());
            if (auto count = arr->ConstantCount()) {
                result = ty.array(element, *count);
            } else if (element != arr->ElementType()) {
                // An array without a constant count is kept as it is, which is only acceptable
                // while its element type stays the same.
                KEST_ASSERT(arr->ConstantCount());
            }
        } else if (auto* str = type->As<core::type::Struct>()) {
            result = RewriteStruct(str);
        }
        rewritten_types.Add(type, result);
        return result;
    }

    // Builds the new member list in declaration order, with `index` counting the new members. For
    // members a, m (mat3x2) and b, the map gets a to 0, m to 1 and b to 4, since m takes 1, 2 and
    // 3. MakeConvertFunction relies on this same order.
    const core::type::Type* RewriteStruct(const core::type::Struct* str) {
        Vector<const core::type::StructMember*, 4> members;
        uint32_t index = 0;
        bool changed = false;
        for (const core::type::StructMember* member : str->Members()) {
            if (auto* mat = AsDecomposable(member->Type())) {
                member_index_map.Replace(member, index);
                const core::type::Vector* column = mat->ColumnType();
                for (uint32_t c = 0; c < mat->Columns(); c++) {
                    const Symbol name = ir.symbol_table.New(std::string(member->Name().NameView()) +
                                                            "_col" + std::to_string(c));
                    // Columns lie one column alignment apart, so the bytes keep their places: a
                    // mat3x2<f32> at offset 16 gives columns at 16, 24 and 32.
                    members.Push(ty.Get<core::type::StructMember>(
                        name, column, index, member->Offset() + c * column->Align(),
                        column->Align(), column->Size(), core::type::StructMemberAttributes{}));
                    index++;
                }
                changed = true;
                continue;
            }
            // Nested structures and arrays may change type, but offset, alignment and size are
            // copied from the declared member, so the layout of the buffer does not move.
            const core::type::Type* rewritten = RewriteType(member->Type());
            members.Push(ty.Get<core::type::StructMember>(
                member->Name(), rewritten, index, member->Offset(), member->Align(), member->Size(),
                core::type::StructMemberAttributes{}));
            member_index_map.Replace(member, index);
            index++;
            changed = changed || rewritten != member->Type();
        }
        // Handing back the original pointer is what tells callers that nothing changed; the new
        // members are then dropped. The index entries stay, and they equal the declared indices.
        if (!changed) {
            return str;
        }
        // New picks another name if this one is taken, so a program may already use the suffixed
        // name.
        const Symbol name = ir.symbol_table.New(std::string(str->Name().NameView()) + "_std140");
        const core::type::Struct* result = ty.Get<core::type::Struct>(
            name, members, str->Align(), str->Size(), str->SizeNoPadding());
        for (auto flag : str->GetStructFlags()) {
            result->SetStructFlag(flag);
        }
        return result;
    }

    // Rewrites one user. New instructions go in front of it, so their results are available
    // wherever the user's result was.
    void Replace(Instruction* inst, Value* replacement) {
        b.InsertBefore(inst, [&] {
            if (auto* access = inst->As<Access>()) {
                ReplaceAccess(access, replacement);
            } else if (auto* load = inst->As<Load>()) {
                Value* value = replacement;
                // Through a pointer, the load reads the rewritten type and has to be converted
                // back. A replacement that is already a value was reassembled from its columns, so
                // it has the declared type and stands in for the load directly.
                if (replacement->Type()->Is<core::type::Pointer>()) {
                    value = Convert(b.Load(replacement)->Result(), load->Result()->Type());
                }
                load->Result()->ReplaceAllUsesWith(value);
                load->Destroy();
            } else if (auto* lve = inst->As<LoadVectorElement>()) {
                if (replacement->Type()->Is<core::type::Pointer>()) {
                    // A vector that no decomposed matrix holds: its type is unchanged, so only
                    // the pointer it is read through changes.
                    lve->SetOperand(0, replacement);
                } else {
                    // The vector is a column of a reassembled matrix and no longer in memory, so
                    // the element is picked from the value with the same index.
                    Access* element =
                        b.Access(lve->Result()->Type(), replacement, lve->Operands()[1]);
                    lve->Result()->ReplaceAllUsesWith(element->Result());
                    lve->Destroy();
                }
            } else if (auto* let = inst->As<Let>()) {
                // A let that names the pointer is dissolved: its users take the replacement
                // directly, as the let's declared type might no longer fit.
                ReplaceUsers(let->Result(), replacement);
                let->Destroy();
            }
        });
    }

    // Follows the index path through the declared types while building the matching path into the
    // rewritten ones. Structure indices are remapped, others are kept. On reaching a decomposed
    // matrix it loads all the columns, constructs the matrix, and applies the rest of the path to
    // that value.
    void ReplaceAccess(Access* access, Value* replacement) {
        // The access still refers to the old object here, so this is the declared type, which the
        // member lookups below need.
        const core::type::Type* current = access->Object()->Type()->UnwrapPtr();
        Vector<Value*, 4> indices;
        for (Value* index : access->Indices()) {
            bool selected_member = false;
            if (auto* str = current->As<core::type::Struct>()) {
                auto* constant = index->As<Constant>();
                const uint32_t old_index =
                    constant != nullptr ? constant->Value()->ValueAs<core::u32>().value : 0;
                if (constant == nullptr || old_index >= str->Members().Length()) {
                    KEST_ASSERT(constant != nullptr && old_index < str->Members().Length());
                    return;
                }
                const core::type::StructMember* member = str->Members()[old_index];
                indices.Push(
                    b.Constant(core::u32(member_index_map.Get(member).value_or(old_index))));
                current = member->Type();
                selected_member = true;
            } else {
                indices.Push(index);
                current = current->Elements().type;
            }
            if (current == nullptr) {
                return;
            }
            // Only a matrix selected as a structure member was split; one reached through an array
            // index still exists whole in the buffer.
            if (auto* mat = selected_member ? AsDecomposable(current) : nullptr) {
                const uint32_t first =
                    indices.Back()->As<Constant>()->Value()->ValueAs<core::u32>().value;
                const bool through_pointer = replacement->Type()->Is<core::type::Pointer>();
                Vector<Value*, 4> columns;
                for (uint32_t c = 0; c < mat->Columns(); c++) {
                    // Only the last index varies, while the path before it is shared. For member 1
                    // of a structure {vec4, mat3x2, f32}, `first` is 1 and the columns are read at
                    // 1, 2 and 3.
                    indices.Back() = b.Constant(core::u32(first + c));
                    if (through_pointer) {
                        Access* column =
                            b.Access(UniformPtr(mat->ColumnType()), replacement, indices);
                        columns.Push(b.Load(column)->Result());
                    } else {
                        columns.Push(b.Access(mat->ColumnType(), replacement, indices)->Result());
                    }
                }
                replacement = b.Construct(mat, columns)->Result();
                // The path so far is used up by the column reads; later indices start afresh from
                // the constructed matrix.
                indices.Clear();
            }
        }
        // With no indices left, the path ended at the matrix and the constructed value itself
        // replaces the access.
        if (!indices.IsEmpty()) {
            // A pointer leads into the rewritten buffer and needs the rewritten pointee type,
            // whereas a value already has its declared type.
            const core::type::Type* type = replacement->Type()->Is<core::type::Pointer>()
                                               ? UniformPtr(RewriteType(current))
                                               : current;
            replacement = b.Access(type, replacement, indices)->Result();
        }
        ReplaceUsers(access->Result(), replacement);
        access->Destroy();
    }

    // Turns a value of a rewritten type back into the declared `type`, emitting code at the
    // current insertion point. Equal types need no code. Structures go through a shared function,
    // arrays through a loop, and both call back into Convert for their parts.
    Value* Convert(Value* source, const core::type::Type* type) {
        if (type == nullptr || source->Type() == type) {
            return source;
        }
        if (auto* str = type->As<core::type::Struct>()) {
            Function* func = nullptr;
            if (auto found = convert_functions.Get(str)) {
                func = *found;
            } else {
                func = MakeConvertFunction(str, source->Type());
                convert_functions.Add(str, func);
            }
            return b.Call(str, func, source)->Result();
        }
        if (auto* arr = type->As<core::type::Array>()) {
            const uint32_t count = arr->ConstantCount().value_or(0);
            // The result is assembled in a function variable, one element per iteration, and
            // loaded as a whole after the loop.
            Var* var =
                b.Var(ty.GetPtr(core::AddressSpace::kFunction, arr, core::Access::kReadWrite));
            Loop* loop = b.Loop();
            BlockParam* idx = b.BlockParam("idx", ty.GetU32());
            loop->Body()->SetParams({idx});
            b.Append(loop->Initializer(), [&] { b.NextIteration(loop, core::u32(0)); });
            b.Append(loop->Body(), [&] {
                // Tested before the element is touched: with a count of 4 the body converts
                // elements 0 to 3 and leaves when idx is 4.
                Binary* done = b.GreaterThanEqual(ty.GetBool(), idx, core::u32(count));
                If* if_ = b.If(done);
                b.Append(if_->True(), [&] { b.ExitLoop(loop); });
                Access* to = b.Access(ty.GetPtr(core::AddressSpace::kFunction, arr->ElementType(),
                                                core::Access::kReadWrite),
                                      var, idx);
                const core::type::Type* source_element = source->Type()->Elements().type;
                Access* element = b.Access(source_element, source, idx);
                b.Store(to, Convert(element->Result(), arr->ElementType()));
                b.Continue(loop);
            });
            b.Append(loop->Continuing(),
                     [&] { b.NextIteration(loop, b.Add(ty.GetU32(), idx, core::u32(1))); });
            return b.Load(var)->Result();
        }
        return source;
    }

    // Creates a function that rebuilds `declared` from its rewritten form. The loop runs over the
    // declared members while `i` runs over the rewritten ones, moving on by the number of columns
    // for a decomposed matrix and by one otherwise.
    Function* MakeConvertFunction(const core::type::Struct* declared,
                                  const core::type::Type* source_type) {
        auto* source = source_type->As<core::type::Struct>();
        Function* func =
            b.Function("convert_" + std::string(declared->Name().NameView()), declared);
        FunctionParam* input = b.FunctionParam("input", source_type);
        func->SetParams({input});
        // The caller is in the middle of emitting code elsewhere, possibly in another conversion
        // function, so its insertion point is put back before returning.
        const auto saved = b.GetInsertionPoint();
        b.SetInsertionPoint(Builder::InsertionPoints::AppendToBlock{func->Block()});
        Vector<Value*, 4> values;
        uint32_t i = 0;
        for (const core::type::StructMember* member : declared->Members()) {
            if (auto* mat = AsDecomposable(member->Type())) {
                Vector<Value*, 4> columns;
                for (uint32_t c = 0; c < mat->Columns(); c++) {
                    columns.Push(b.Access(mat->ColumnType(), input, core::u32(i))->Result());
                    i++;
                }
                values.Push(b.Construct(mat, columns)->Result());
                continue;
            }
            // A nested structure or array is read with its rewritten type; Convert then brings it
            // back to the declared one.
            const core::type::Type* source_member =
                source != nullptr && i < source->Members().Length() ? source->Members()[i]->Type()
                                                                    : member->Type();
            Value* value = b.Access(source_member, input, core::u32(i))->Result();
            values.Push(Convert(value, member->Type()));
            i++;
        }
        b.Return(func, b.Construct(declared, values));
        b.SetInsertionPoint(saved);
        return func;
    }
};

}  // namespace

// The state lives for a single call, so its maps never carry over from one module to another.
Result<SuccessType> Std140(Module& mod) {
    return RunTransform(mod, "Std140 transform", [&] { State{mod}.Process(); });
}

}  // namespace kest::core::ir::transform
