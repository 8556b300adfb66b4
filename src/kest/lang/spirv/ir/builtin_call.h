// spirv::ir::BuiltinCall: a call of a builtin function of the SPIR-V dialect of the IR.

#ifndef SRC_KEST_LANG_SPIRV_IR_BUILTIN_CALL_H_
#define SRC_KEST_LANG_SPIRV_IR_BUILTIN_CALL_H_

#include <string>

#include "kest/lang/core/ir/builtin_call.h"
#include "kest/lang/spirv/builtin_fn.h"

namespace kest::spirv::ir {

/// A call of a SPIR-V dialect function, made by the SPIR-V writer's preparation passes.
class BuiltinCall final : public Castable<BuiltinCall, core::ir::BuiltinCall> {
  public:
    KEST_CLASS_RECORD(kest::spirv::ir::BuiltinCall);

    BuiltinCall(core::ir::ResultArg result,
                spirv::BuiltinFn func,
                VectorRef<core::ir::Value*> args);
    ~BuiltinCall();

    /// "spirv." followed by the function's name.
    std::string FriendlyName() const;
    BuiltinCall* Clone(core::ir::CloneContext& ctx);
    size_t FuncNumber() const { return static_cast<size_t>(func_); }
    const core::intrinsic::DialectTable& TableData() const;

    spirv::BuiltinFn Func() const { return func_; }

  private:
    spirv::BuiltinFn func_;
};

}  // namespace kest::spirv::ir

#endif  // SRC_KEST_LANG_SPIRV_IR_BUILTIN_CALL_H_
