// wgsl::ir::BuiltinCall: a call of a builtin function of the WGSL dialect of the IR.

#ifndef SRC_KEST_LANG_WGSL_IR_BUILTIN_CALL_H_
#define SRC_KEST_LANG_WGSL_IR_BUILTIN_CALL_H_

#include <string>

#include "kest/lang/core/ir/builtin_call.h"
#include "kest/lang/wgsl/builtin_fn.h"

namespace kest::wgsl::ir {

/// A call of a WGSL builtin function, one that the core dialect may lack (workgroupUniformLoad).
class BuiltinCall final : public Castable<BuiltinCall, core::ir::BuiltinCall> {
  public:
    KEST_CLASS_RECORD(kest::wgsl::ir::BuiltinCall);

    BuiltinCall(core::ir::ResultArg result, wgsl::BuiltinFn fn, VectorRef<core::ir::Value*> args);
    ~BuiltinCall();

    /// "wgsl." followed by the function's name.
    std::string FriendlyName() const;
    /// The copy takes its arguments through the context's Remap, as every other kind does: a
    /// value from outside the copied code stays that value.
    BuiltinCall* Clone(core::ir::CloneContext& ctx);
    size_t FuncNumber() const { return static_cast<size_t>(fn_); }
    const core::intrinsic::DialectTable& TableData() const;

    wgsl::BuiltinFn Func() const { return fn_; }

  private:
    wgsl::BuiltinFn fn_;
};

}  // namespace kest::wgsl::ir

#endif  // SRC_KEST_LANG_WGSL_IR_BUILTIN_CALL_H_
