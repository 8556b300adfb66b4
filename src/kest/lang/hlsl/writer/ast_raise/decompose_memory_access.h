// DecomposeMemoryAccess: storage and uniform buffer accesses as calls of byte-offset functions.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/core/address_space.h"
#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::hlsl::writer {

class BufferAccesses;

/// Removes every direct use of a storage or uniform buffer variable: each load becomes a call of
/// a load function, each assignment into a storage buffer a call of a store function, and each
/// atomic builtin on a storage buffer a call of an atomic function, all taking the byte offset
/// of the access. The functions of scalars, vectors and atomics have no body and carry an
/// Intrinsic attribute, whose calls the HLSL printer prints as byte-address buffer operations;
/// those of arrays, matrices and structures call them.
class DecomposeMemoryAccess final
    : public Castable<DecomposeMemoryAccess, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::DecomposeMemoryAccess);

    /// Marks a bodiless access function as one primitive buffer operation.
    class Intrinsic final : public Castable<Intrinsic, ast::InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::hlsl::writer::DecomposeMemoryAccess::Intrinsic);

        enum class Op : uint32_t {
            kLoad,
            kStore,
            kAtomicLoad,
            kAtomicStore,
            kAtomicAdd,
            kAtomicSub,
            kAtomicMax,
            kAtomicMin,
            kAtomicAnd,
            kAtomicOr,
            kAtomicXor,
            kAtomicExchange,
            kAtomicCompareExchangeWeak,
        };

        /// 4 * (element count - 1) + the element kind (u32 0, f32 1, i32 2, f16 3).
        enum class DataType : uint32_t {
            kU32,
            kF32,
            kI32,
            kF16,
            kVec2U32,
            kVec2F32,
            kVec2I32,
            kVec2F16,
            kVec3U32,
            kVec3F32,
            kVec3I32,
            kVec3F16,
            kVec4U32,
            kVec4F32,
            kVec4I32,
            kVec4F16,
        };

        Intrinsic(ast::NodeGeneration pid,
                  ast::NodeID nid,
                  Op op,
                  DataType data_type,
                  core::AddressSpace address_space,
                  const ast::IdentifierExpression* buffer);

        const Intrinsic* Clone(ast::CloneContext& ctx) const;
        /// For example "intrinsic_load_uniform_vec3_f32".
        std::string InternalName() const;

        /// The identifier of the buffer variable.
        const ast::IdentifierExpression* Buffer() const { return dependencies[0]; }
        /// Neither a load nor a store.
        bool IsAtomic() const { return op != Op::kLoad && op != Op::kStore; }

        const Op op;
        const DataType data_type;
        const core::AddressSpace address_space;
    };

    DecomposeMemoryAccess();
    ~DecomposeMemoryAccess() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// What Apply gives, from the accesses found in `program` already. The caller has checked
    /// them against the budget (Refusal).
    static ApplyResult Rewrite(const Program& program, const BufferAccesses& accesses);

    /// The refused program, with its error, when the access functions of `accesses` would take
    /// more parts than `program` may (kMaxAccessFunctionParts); none when they fit.
    static std::optional<Program> Refusal(const Program& program, const BufferAccesses& accesses);

    struct State;
};

// Each buffer has access functions of its own: a load or a store of a type makes a function of
// the type, and one of each type within it, for each buffer. So n buffers of one type declared
// once make n copies of functions as large as the type, which has one function for each level of
// an array and a statement for each member: a product of two counts of the source, 75 KB of
// HLSL for each 60-byte buffer of a 250-level array. The parts of those functions are counted
// before any is made, against a budget of the module (core::UnfoldingBudget): each function
// counts kPartsPerAccessFunction, or one where it is a single buffer operation, and each member,
// column or loop in it one. The printer's writing of the accesses makes the same functions and
// is given the same verdict. Through the C API the writers are given one entry point's module,
// whose buffers the per-stage limits keep to a few.

/// What a function of a composite counts for, beyond its parts: one with a loop or a
/// constructor, copied by each later step, costs the writer about a hundred times a member's
/// statement (27 us and 8 KB against 0.2 us and 0.2 KB); counted as 8, 20 buffers of a 250-level
/// array still fit the floor.
inline constexpr uint64_t kPartsPerAccessFunction = 8;

/// The parts of the access functions of every module, whatever its size: 20 buffers, the most
/// a stage may use, of a 250-level array (9 parts a level, 45,000), or 8 storage buffers of a
/// structure of 8,183 f32 members. At the floor, 29 buffers of a 250-level array (9 KB of
/// WGSL) take the writer 0.3 s and 69 MB; at the limit of a 1 MB module, 66 of them 0.85 s and
/// 240 MB, of which the rest of the module takes 0.16 s and 78 MB.
inline constexpr uint64_t kMaxAccessFunctionParts = 65536;

/// The parts of the access functions that a module may make for each syntax-tree node of the
/// program that the transform is given, past kMaxAccessFunctionParts. A part stands for one that
/// the source declares: a member (`a : T`, 3 nodes) one, a level of an array (its template,
/// element and count, at least 3 nodes) nine; so 3 buffers of a structure fit, and a third of a
/// buffer of an array for each level. The project's shaders make at most 109, and 1.03 per node
/// (a test of std140 layouts, 62 parts of 60 nodes): a module as dense as that is refused past the
/// floor, beyond 65,000 nodes of buffer declarations.
inline constexpr uint64_t kAccessFunctionPartsPerNode = 1;

/// The data type of a scalar or vector of u32, f32, i32 or f16; false for any other type.
bool DataTypeFor(const core::type::Type* type, DecomposeMemoryAccess::Intrinsic::DataType& out);

/// The array or structure type that a store of `value` copies whole, as the HLSL compilers copy
/// it element by element: null for any other type, and for a constant, or a `let` that names one,
/// whose elements are counted where the constant is printed. `value` is of `program`.
const core::type::Type* StoredWholeType(const Program& program, const ast::Expression* value);

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_
