// ir::Function: an IR function, a value that owns its parameters, body and entry-point attributes.

#ifndef SRC_KEST_LANG_CORE_IR_FUNCTION_H_
#define SRC_KEST_LANG_CORE_IR_FUNCTION_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "kest/lang/core/ir/location.h"
#include "kest/lang/core/ir/value.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::ir {

class Block;
class FunctionParam;

/// A function of a module. Calls and returns name it as an operand.
class Function : public Castable<Function, Value> {
  public:
    KEST_CLASS_RECORD(kest::core::ir::Function);

    /// The pipeline stage of an entry point; kUndefined for other functions.
    enum class PipelineStage : uint32_t {
        kUndefined,
        kCompute,
        kFragment,
        kVertex,
    };

    /// The builtin value that an entry point's return value is written to.
    enum class ReturnBuiltin : uint32_t {
        kPosition,
        kFragDepth,
        kSampleMask,
    };

    Function(const core::type::Type* return_type,
             PipelineStage stage = PipelineStage::kUndefined,
             std::optional<std::array<uint32_t, 3>> workgroup_size = std::nullopt);
    ~Function();

    /// Marks the function dead and destroys every instruction of its body.
    void Destroy();
    /// A copy of the function and its body, not added to the module's function list.
    Function* Clone(CloneContext& ctx);

    PipelineStage Stage() const { return pipeline_stage_; }
    void SetStage(PipelineStage stage) { pipeline_stage_ = stage; }
    bool IsEntryPoint() const { return pipeline_stage_ != PipelineStage::kUndefined; }

    const std::optional<std::array<uint32_t, 3>>& WorkgroupSize() const { return workgroup_size_; }
    void SetWorkgroupSize(uint32_t x, uint32_t y, uint32_t z) { workgroup_size_ = {x, y, z}; }
    void ClearWorkgroupSize() { workgroup_size_.reset(); }

    const core::type::Type* ReturnType() const { return return_type_; }

    const std::optional<enum ReturnBuiltin>& GetReturnBuiltin() const { return return_builtin_; }
    void SetReturnBuiltin(enum ReturnBuiltin builtin) { return_builtin_ = builtin; }
    void ClearReturnBuiltin() { return_builtin_.reset(); }

    const std::optional<ir::Location>& ReturnLocation() const { return return_location_; }
    void SetReturnLocation(uint32_t location, std::optional<ir::Interpolation> interpolation) {
        return_location_ = ir::Location{.value = location, .interpolation = interpolation};
    }
    void ClearReturnLocation() { return_location_.reset(); }

    bool ReturnInvariant() const { return return_invariant_; }
    void SetReturnInvariant(bool invariant) { return_invariant_ = invariant; }

    VectorRef<FunctionParam*> Params() const { return params_; }
    void SetParams(VectorRef<FunctionParam*> params);
    void SetParams(std::initializer_list<FunctionParam*> params);

    ir::Block* Block() const { return block_; }
    void SetBlock(ir::Block* target);

  private:
    void CheckParams();

    PipelineStage pipeline_stage_ = PipelineStage::kUndefined;
    std::optional<std::array<uint32_t, 3>> workgroup_size_;
    const core::type::Type* return_type_ = nullptr;
    std::optional<enum ReturnBuiltin> return_builtin_;
    std::optional<ir::Location> return_location_;
    bool return_invariant_ = false;
    Vector<FunctionParam*, 1> params_;
    ir::Block* block_ = nullptr;
};

/// The names of the stages and return builtins, as the disassembly writes them; "<unknown>" for
/// any other value, the undefined stage included.
const char* ToString(Function::PipelineStage stage);
const char* ToString(Function::ReturnBuiltin builtin);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_FUNCTION_H_
