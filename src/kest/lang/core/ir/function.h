// ir::Function: an IR function, a value that owns its parameters, body and entry-point attributes.

#ifndef SRC_KEST_LANG_CORE_IR_FUNCTION_H_
#define SRC_KEST_LANG_CORE_IR_FUNCTION_H_

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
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

    const std::optional<std::array<uint32_t, 3>>& WorkgroupSize() const;
    void SetWorkgroupSize(uint32_t x, uint32_t y, uint32_t z) {
        EntryPoint().workgroup_size = {x, y, z};
    }
    void ClearWorkgroupSize() {
        if (entry_point_ != nullptr) {
            entry_point_->workgroup_size.reset();
        }
    }

    const core::type::Type* ReturnType() const { return return_type_; }

    const std::optional<enum ReturnBuiltin>& GetReturnBuiltin() const;
    void SetReturnBuiltin(enum ReturnBuiltin builtin) { EntryPoint().return_builtin = builtin; }
    void ClearReturnBuiltin() {
        if (entry_point_ != nullptr) {
            entry_point_->return_builtin.reset();
        }
    }

    const std::optional<ir::Location>& ReturnLocation() const;
    void SetReturnLocation(uint32_t location, std::optional<ir::Interpolation> interpolation) {
        EntryPoint().return_location =
            ir::Location{.value = location, .interpolation = interpolation};
    }
    void ClearReturnLocation() {
        if (entry_point_ != nullptr) {
            entry_point_->return_location.reset();
        }
    }

    bool ReturnInvariant() const {
        return entry_point_ != nullptr && entry_point_->return_invariant;
    }
    void SetReturnInvariant(bool invariant) {
        if (invariant || entry_point_ != nullptr) {
            EntryPoint().return_invariant = invariant;
        }
    }

    VectorRef<FunctionParam*> Params() const { return params_; }
    void SetParams(VectorRef<FunctionParam*> params);
    void SetParams(std::initializer_list<FunctionParam*> params);

    ir::Block* Block() const { return block_; }
    void SetBlock(ir::Block* target);

  private:
    void CheckParams();

    /// The attributes that only entry points have: held apart, so that the many other functions
    /// do not carry them.
    struct EntryPointAttributes {
        std::optional<std::array<uint32_t, 3>> workgroup_size;
        std::optional<enum ReturnBuiltin> return_builtin;
        std::optional<ir::Location> return_location;
        bool return_invariant = false;
    };

    EntryPointAttributes& EntryPoint();

    PipelineStage pipeline_stage_ = PipelineStage::kUndefined;
    const core::type::Type* return_type_ = nullptr;
    std::unique_ptr<EntryPointAttributes> entry_point_;
    Vector<FunctionParam*, 2> params_;
    ir::Block* block_ = nullptr;
};

/// The names of the stages and return builtins, as the disassembly writes them; "<unknown>" for
/// any other value, the undefined stage included.
const char* ToString(Function::PipelineStage stage);
const char* ToString(Function::ReturnBuiltin builtin);

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_FUNCTION_H_
