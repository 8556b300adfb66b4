// raise::VarForDynamicIndex: values indexed at run time where SPIR-V takes only literal indices
// are copied into variables and read through a pointer.

#include "kest/lang/spirv/writer/raise/var_for_dynamic_index.h"

#include <cstdint>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/combine_access_instructions.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/math/hash.h"

namespace kest::spirv::writer::raise {

/// One access to rewrite.
struct AccessRewrite {
    core::ir::Access* access = nullptr;
    /// The position among the access's indices of its first non-constant one.
    uint32_t first_dynamic_index = 0;
    /// The type that index indexes into.
    const core::type::Type* source_type = nullptr;
    /// The vector reached after the first non-constant index, where the walk stopped; none when
    /// it did not reach one.
    const core::type::Type* vector_type = nullptr;
};

/// A base value and the indices applied to it before the first non-constant one.
struct ConstantIndexPrefix {
    core::ir::Value* base = nullptr;
    Vector<core::ir::Value*, 4> indices;

    bool operator==(const ConstantIndexPrefix& other) const {
        if (base != other.base || indices.Length() != other.indices.Length()) {
            return false;
        }
        for (size_t i = 0; i < indices.Length(); i++) {
            if (indices[i] != other.indices[i]) {
                return false;
            }
        }
        return true;
    }

    uint64_t HashCode() const {
        uint64_t hash = Hash(base);
        for (core::ir::Value* index : indices) {
            hash = HashCombine(hash, index);
        }
        return hash;
    }
};

namespace {

/// The element of `type` that the constant index `constant` names.
const core::type::Type* ElementAt(const core::type::Type* type, core::ir::Constant* constant) {
    const core::constant::Value* value = constant->Value();
    uint32_t index = 0;
    if (value != nullptr && value->Type() != nullptr && value->Type()->Is<core::type::I32>()) {
        index = static_cast<uint32_t>(value->ValueAs<core::i32>().value);
    } else if (value != nullptr) {
        index = value->ValueAs<core::u32>().value;
    }
    return type->Element(index);
}

struct State {
    core::ir::Module& ir;
    core::ir::transform::InstructionCensus& census;
    const core::ir::transform::ValueAccesses* value_accesses;
    core::ir::Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    /// The prefix accesses and the copies made so far. An access shares one only where it is
    /// visible: made in the access's own block or in a block that holds it.
    Hashmap<ConstantIndexPrefix, Vector<core::ir::Instruction*, 1>, 8> prefixes{};
    Hashmap<core::ir::Value*, Vector<core::ir::Instruction*, 1>, 8> copies{};

    /// Whether `made`, placed before an earlier access, is visible at `inst`.
    static bool Visible(const core::ir::Instruction* made, const core::ir::Instruction* inst) {
        for (const core::ir::Block* block = inst->Block(); block != nullptr;) {
            if (block == made->Block()) {
                return true;
            }
            const core::ir::ControlInstruction* parent = block->Parent();
            block = parent != nullptr ? parent->Block() : nullptr;
        }
        return false;
    }

    /// The first of `made` visible at `inst`, or the one `make` makes.
    template <typename MAKE>
    core::ir::Value* Share(Vector<core::ir::Instruction*, 1>& made,
                           core::ir::Instruction* inst,
                           MAKE&& make) {
        for (core::ir::Instruction* candidate : made) {
            if (Visible(candidate, inst)) {
                return candidate->Result();
            }
        }
        core::ir::Instruction* fresh = make();
        made.Push(fresh);
        return fresh->Result();
    }

    void Process() {
        Vector<AccessRewrite, 4> rewrites;
        const auto examine = [&](core::ir::Access* access) {
            // The result lies in the access itself: most accesses, of pointers, are told apart
            // by it without a look at their object.
            const core::ir::InstructionResult* result = access->core::ir::Access::Result();
            if (result == nullptr || result->Type() == nullptr ||
                core::ir::IsExactly<core::type::Pointer>(result->Type()) ||
                access->Object() == nullptr || access->Object()->Type() == nullptr) {
                return;
            }
            if (auto rewrite = Examine(access)) {
                rewrites.Push(*rewrite);
            }
        };
        if (value_accesses == nullptr) {
            census.ForEach<core::ir::Access>(examine);
        } else {
            value_accesses->ForEach(census, examine);
        }
        for (const AccessRewrite& rewrite : rewrites) {
            Rewrite(rewrite);
        }
    }

    std::optional<AccessRewrite> Examine(core::ir::Access* access) {
        std::optional<AccessRewrite> rewrite;
        const core::type::Type* current = access->Object()->Type();
        const auto indices = access->Indices();
        for (uint32_t k = 0; k < indices.Length() && current != nullptr; k++) {
            if (current->Is<core::type::Vector>()) {
                if (rewrite.has_value()) {
                    rewrite->vector_type = current;
                }
                break;
            }
            auto* constant = indices[k] != nullptr ? indices[k]->As<core::ir::Constant>() : nullptr;
            if (!rewrite.has_value() && constant == nullptr) {
                rewrite = AccessRewrite{
                    .access = access, .first_dynamic_index = k, .source_type = current};
            }
            current = constant != nullptr ? ElementAt(current, constant) : current->Elements().type;
        }
        return rewrite;
    }

    void Rewrite(const AccessRewrite& rewrite) {
        core::ir::Access* access = rewrite.access;
        const auto indices = access->Indices();
        const uint32_t first = rewrite.first_dynamic_index;

        core::ir::Value* source = access->Object();
        if (first > 0) {
            ConstantIndexPrefix key{source, {}};
            for (uint32_t i = 0; i < first; i++) {
                key.indices.Push(indices[i]);
            }
            auto& made =
                prefixes.GetOrCreate(key, [] { return Vector<core::ir::Instruction*, 1>{}; });
            source = Share(made, access, [&] {
                core::ir::Access* prefix = b.Access(rewrite.source_type, access->Object());
                for (core::ir::Value* index : key.indices) {
                    prefix->AddOperand(prefix->Operands().Length(), index);
                }
                prefix->InsertBefore(access);
                return prefix;
            });
        }

        auto& made = copies.GetOrCreate(source, [] { return Vector<core::ir::Instruction*, 1>{}; });
        core::ir::Value* copy = Share(made, access, [&] {
            core::ir::Var* var = b.Var(
                ty.GetPtr(core::AddressSpace::kFunction, source->Type(), core::Access::kReadWrite));
            var->SetInitializer(source);
            var->InsertBefore(access);
            return var;
        });

        Vector<core::ir::Value*, 4> remaining;
        for (size_t i = first; i < indices.Length(); i++) {
            remaining.Push(indices[i]);
        }
        const core::type::Type* element = access->Result()->Type();
        core::ir::Value* vector_index = nullptr;
        if (rewrite.vector_type != nullptr && !remaining.IsEmpty()) {
            vector_index = remaining.Pop();
            element = rewrite.vector_type;
        }
        core::ir::Access* pointer = b.Access(
            ty.GetPtr(core::AddressSpace::kFunction, element, core::Access::kReadWrite), copy);
        for (core::ir::Value* index : remaining) {
            pointer->AddOperand(pointer->Operands().Length(), index);
        }
        pointer->InsertBefore(access);

        core::ir::Instruction* load = nullptr;
        if (vector_index != nullptr) {
            load = b.LoadVectorElement(pointer, vector_index);
        } else {
            load = b.Load(pointer);
        }
        access->Result()->ReplaceAllUsesWith(load->Result());
        access->ReplaceWith(load);
        access->Destroy();
    }
};

}  // namespace

Result<SuccessType> VarForDynamicIndex(core::ir::Module& mod,
                                       core::ir::transform::InstructionCensus* census,
                                       const core::ir::transform::ValueAccesses* value_accesses) {
    return core::ir::transform::RunCensusTransform(
        mod, "VarForDynamicIndex transform", census,
        [&](core::ir::transform::InstructionCensus& instructions) {
            State state{mod, instructions, census != nullptr ? value_accesses : nullptr};
            state.Process();
        });
}

}  // namespace kest::spirv::writer::raise
