// ir::transform::WrapEntryPointIO: the backend-neutral half of lowering entry-point inputs and
// outputs: entry points become "_inner" functions called by wrappers that a backend feeds.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_SHADER_IO_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_SHADER_IO_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::core::ir::transform {

/// What a backend makes of the inputs and outputs of one entry point.
struct ShaderIOBackendState {
    /// One declared input or output.
    struct IOEntry {
        Symbol name;
        const core::type::Type* type = nullptr;
        core::type::StructMemberAttributes attributes;
    };

    ShaderIOBackendState(Module& mod, Function* f) : ir(mod), b(mod), ty(mod.Types()), func(f) {}
    virtual ~ShaderIOBackendState();

    /// Declares an input; returns its index.
    virtual uint32_t AddInput(Symbol name,
                              const core::type::Type* type,
                              const core::type::StructMemberAttributes& attributes);
    /// Declares an output; returns its index.
    virtual uint32_t AddOutput(Symbol name,
                               const core::type::Type* type,
                               const core::type::StructMemberAttributes& attributes);
    /// Called once every input and output is declared.
    virtual Vector<Value*, 4> FinalizeInputs() = 0;
    /// Called right after FinalizeInputs; a non-null value is what the wrapper returns.
    virtual Value* FinalizeOutputs() = 0;
    /// Emits, through `builder`, what gives the value of input `index`, and returns that value.
    virtual Value* GetInput(Builder& builder, uint32_t index) = 0;
    /// Emits, through `builder`, what delivers `value` to output `index`.
    virtual void SetOutput(Builder& builder, uint32_t index, Value* value) = 0;
    /// Whether vertex entry points must also write a point size.
    virtual bool NeedsVertexPointSize() const;

    Module& ir;
    Builder b;
    core::type::Manager& ty;
    Function* func;
    Vector<IOEntry, 4> inputs;
    Vector<IOEntry, 4> outputs;
};

/// Makes the backend state of one entry point.
using ShaderIOBackendFactory =
    std::function<std::unique_ptr<ShaderIOBackendState>(Module&, Function*)>;

/// Hands every input and output of every entry point that has any to a backend state from
/// `make_backend`, renames the entry point to an ordinary function "<name>_inner", and adds a
/// wrapper entry point of the old name and stage that reads the inputs, calls it and writes the
/// outputs. Structure members whose attributes were handed over end with none. Expects a valid
/// module and reports nothing.
void WrapEntryPointIO(Module& mod, const ShaderIOBackendFactory& make_backend);

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_SHADER_IO_H_
