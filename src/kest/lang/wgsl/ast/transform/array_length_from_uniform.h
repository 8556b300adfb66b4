// ArrayLengthFromUniform: arrayLength of storage buffers computed from buffer sizes that a
// uniform buffer holds.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_

#include <cstdint>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"

namespace kest::ast::transform {

/// For backends that cannot query the length of a runtime-sized array: every `arrayLength` of a
/// storage buffer that the caller lists becomes (buffer size - offset of the array) / stride,
/// with the buffer's size in bytes read from a uniform buffer of sizes that the transform
/// declares. The caller says at which index of that uniform each buffer's size is, and learns
/// which indices the program reads; calls on buffers it does not list stay as they are.
///
/// The sizes are read as `array<vec4<u32>, N>`: size index k is component k % 4 of element k / 4.
class ArrayLengthFromUniform final : public Castable<ArrayLengthFromUniform, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::ArrayLengthFromUniform);

    /// The input record; the transform needs one.
    class Config final : public Castable<Config, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::ArrayLengthFromUniform::Config);

        /// With an empty map, which the caller fills.
        explicit Config(BindingPoint sizes_binding);
        Config(const Config&);
        ~Config() override;
        Config& operator=(const Config&);

        /// Where the uniform buffer of the sizes is bound.
        BindingPoint sizes_binding;
        /// The index of each storage buffer's size in the sizes, by the buffer's binding point.
        Hashmap<BindingPoint, uint32_t, 8> size_index_by_binding;
    };

    /// The output record, when the program calls arrayLength.
    class Result final : public Castable<Result, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::ArrayLengthFromUniform::Result);

        explicit Result(Hashset<uint32_t, 8> used_size_indices);
        Result(const Result&);
        ~Result() override;

        /// The size indices that the rewritten program reads.
        const Hashset<uint32_t, 8> size_indices_used;
    };

    ArrayLengthFromUniform();
    ~ArrayLengthFromUniform() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_
