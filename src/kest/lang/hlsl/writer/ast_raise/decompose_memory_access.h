// DecomposeMemoryAccess: storage and uniform buffer accesses as calls of byte-offset functions.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_

#include <cstdint>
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

    /// What Apply gives, from the accesses found in `program` already.
    static ApplyResult Rewrite(const Program& program, const BufferAccesses& accesses);

    struct State;
};

/// The data type of a scalar or vector of u32, f32, i32 or f16; false for any other type.
bool DataTypeFor(const core::type::Type* type, DecomposeMemoryAccess::Intrinsic::DataType& out);

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_DECOMPOSE_MEMORY_ACCESS_H_
