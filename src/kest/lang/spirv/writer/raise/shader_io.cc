// raise::ShaderIO: entry-point parameters and return values become the Input and Output
// variables that SPIR-V entry points read and write.

#include "kest/lang/spirv/writer/raise/shader_io.h"

#include <memory>
#include <string>

#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/shader_io.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {
namespace {

using core::ir::transform::ShaderIOBackendState;

/// Whether `index` is in `list`; when it is not, the list reports the internal error itself.
template <typename LIST>
bool InRange(const LIST& list, uint32_t index) {
    if (index < list.Length()) {
        return true;
    }
    (void)list[index];
    return false;
}

/// The SPIR-V side of the shader-interface driver, for one entry point.
struct StateImpl : ShaderIOBackendState {
    // `cfg` and `clamp_args` are kept as references, so both must outlive this state. `clamp_args`
    // refers to the caller's pointer itself: a block stored through it by one state is what the
    // next state finds.
    StateImpl(core::ir::Module& mod,
              core::ir::Function* f,
              const ShaderIOConfig& cfg,
              core::ir::Var*& clamp_args)
        : ShaderIOBackendState(mod, f), config(cfg), depth_clamp_args(clamp_args) {}
    ~StateImpl() override = default;

    // Entry `i` here belongs to `inputs[i]`, and `output_vars[i]` to `outputs[i]`: GetInput and
    // SetOutput use one index for both lists. Each list is empty until its Finalize method has
    // run.
    Vector<core::ir::Var*, 4> input_vars;
    Vector<core::ir::Var*, 4> output_vars;
    const ShaderIOConfig& config;
    /// The push-constant block of depth limits, made when the first depth is clamped and shared
    /// by every entry point of the module: each entry point may use one push-constant block.
    core::ir::Var*& depth_clamp_args;

    /// Declares one variable per entry of `entries` in `address_space`.
    void DeclareVariables(const Vector<IOEntry, 4>& entries,
                          Vector<core::ir::Var*, 4>& vars,
                          core::AddressSpace address_space,
                          core::Access access,
                          const char* suffix) {
        const bool is_input = address_space == core::AddressSpace::kIn;
        const Symbol func_name = ir.NameOf(func);
        for (const IOEntry& entry : entries) {
            std::string name = func_name.IsValid() ? func_name.Name() : std::string();
            const core::type::Type* store_type = entry.type;
            core::ir::IOAttributes attributes;
            attributes.location = entry.attributes.location;
            attributes.index = entry.attributes.index;
            attributes.builtin = entry.attributes.builtin;
            attributes.invariant = entry.attributes.invariant;
            if (entry.attributes.interpolation.has_value()) {
                attributes.interpolation = core::ir::Interpolation{
                    .type = entry.attributes.interpolation->first,
                    .sampling = entry.attributes.interpolation->second,
                };
            }
            if (entry.attributes.builtin.has_value()) {
                const core::BuiltinValue builtin = *entry.attributes.builtin;
                if (builtin == core::BuiltinValue::kSampleMask) {
                    // SPIR-V declares the sample mask as an array of words.
                    store_type = ty.array(ty.GetU32(), 1);
                }
                name += "_";
                name += core::ToString(builtin);
                // Vulkan requires integer fragment inputs to be flat, and WGSL gives builtins no
                // interpolation attribute: `sample_index`, a u32, gets flat here. The test looks
                // at `store_type`, so the sample mask, by now an array, goes without. Integers at
                // a location keep the interpolation copied above.
                if (is_input && func->Stage() == core::ir::Function::PipelineStage::kFragment &&
                    store_type->IsIntegerScalarOrVector()) {
                    attributes.interpolation = core::ir::Interpolation{
                        .type = core::InterpolationType::kFlat,
                        .sampling = core::InterpolationSampling::kUndefined,
                    };
                }
            } else {
                // Location 0 with index 1 in `main` gives `main_loc0_idx1`, then the suffix.
                // Without the index, two dual-source outputs at one location would ask for the
                // same name.
                name += "_loc" + std::to_string(entry.attributes.location.value_or(0));
                if (entry.attributes.index.has_value()) {
                    name += "_idx" + std::to_string(*entry.attributes.index);
                }
            }
            name += suffix;
            // The pointer is to `store_type`, not `entry.type`. The two differ for the sample
            // mask, which is why GetInput and SetOutput step into the array.
            core::ir::Var* var = b.Var(name, ty.GetPtr(address_space, store_type, access));
            var->SetAttributes(attributes);
            ir.root_block->Append(var);
            vars.Push(var);
        }
    }

    // The empty list means the wrapper gets no parameters: its input values come from GetInput,
    // which needs the variables declared here.
    Vector<core::ir::Value*, 4> FinalizeInputs() override {
        DeclareVariables(inputs, input_vars, core::AddressSpace::kIn, core::Access::kRead,
                         "_Input");
        return {};
    }

    // Null means no return value: the outputs leave through the stores that SetOutput makes, and
    // the wrapper returns void.
    core::ir::Value* FinalizeOutputs() override {
        DeclareVariables(outputs, output_vars, core::AddressSpace::kOut, core::Access::kWrite,
                         "_Output");
        return nullptr;
    }

    // Adds a load of input `index` through `builder` and returns the loaded value. An index
    // outside either list yields null.
    core::ir::Value* GetInput(core::ir::Builder& builder, uint32_t index) override {
        if (!InRange(inputs, index) || !InRange(input_vars, index)) {
            return nullptr;
        }
        const IOEntry& entry = inputs[index];
        const auto* ptr = ty.GetPtr(core::AddressSpace::kIn, entry.type, core::Access::kRead);
        core::ir::Value* from = input_vars[index]->Result();
        // The variable is `array<u32, 1>` while the entry point expects a u32, so element 0 is
        // loaded and not the whole array.
        if (entry.attributes.builtin == core::BuiltinValue::kSampleMask) {
            from = builder.Access(ptr, from, core::u32(0))->Result();
        }
        return builder.Load(from)->Result();
    }

    void SetOutput(core::ir::Builder& builder, uint32_t index, core::ir::Value* value) override {
        if (!InRange(outputs, index) || !InRange(output_vars, index)) {
            return;
        }
        const IOEntry& entry = outputs[index];
        const auto* ptr = ty.GetPtr(core::AddressSpace::kOut, entry.type, core::Access::kWrite);
        core::ir::Value* to = output_vars[index]->Result();
        if (entry.attributes.builtin == core::BuiltinValue::kSampleMask) {
            to = builder.Access(ptr, to, core::u32(0))->Result();
        }
        if (entry.attributes.builtin == core::BuiltinValue::kFragDepth && config.clamp_frag_depth) {
            value = ClampFragDepth(builder, value);
        }
        builder.Store(to, value);
    }

    /// `value` clamped to the depth range of the push-constant block, made at first need.
    core::ir::Value* ClampFragDepth(core::ir::Builder& builder, core::ir::Value* value) {
        // Null until the first clamp of the run. Later clamps, those of other entry points
        // included, skip the scan, so the block made below is not mistaken for a push constant of
        // the shader.
        if (depth_clamp_args == nullptr) {
            // The loop has no early exit: each push-constant variable found is reported, and where
            // the error is captured, as in the tests, the block is made all the same.
            for (core::ir::Instruction* inst : *ir.root_block) {
                auto* var = inst->As<core::ir::Var>();
                if (var == nullptr || var->Result() == nullptr) {
                    continue;
                }
                auto* var_ptr = var->Result()->Type()->As<core::type::Pointer>();
                if (var_ptr != nullptr &&
                    var_ptr->AddressSpace() == core::AddressSpace::kPushConstant) {
                    KEST_ICE << "cannot clamp frag_depth with pre-existing push constants";
                }
            }
            // A fresh name: a structure the shader declares under this name is not the block.
            const core::type::Struct* args_type =
                ty.GetStruct(ir.symbol_table.New("FragDepthClampArgs"),
                             {
                                 {ir.symbol_table.Register("min"), ty.GetF32()},
                                 {ir.symbol_table.Register("max"), ty.GetF32()},
                             });
            // Vulkan requires the structure of a push-constant variable to be decorated as a
            // block.
            args_type->SetStructFlag(core::type::StructFlag::kBlock);
            depth_clamp_args = b.Var(
                "kest_frag_depth_clamp_args",
                ty.GetPtr(core::AddressSpace::kPushConstant, args_type, core::Access::kReadWrite));
            ir.root_block->Append(depth_clamp_args);
        }
        // Each clamp loads the block anew. Indices 0 and 1 follow the member order above, `min`
        // then `max`; changing one side alone would swap the limits.
        core::ir::Load* args = builder.Load(depth_clamp_args);
        core::ir::Access* min = builder.Access(ty.GetF32(), args, core::u32(0));
        core::ir::Access* max = builder.Access(ty.GetF32(), args, core::u32(1));
        // With limits 0.25 and 0.75, a depth of 0.9 becomes 0.75 and a depth of 0.5 is unchanged.
        return builder.Call(ty.GetF32(), core::BuiltinFn::kClamp, value, min, max)->Result();
    }

    // When true, a vertex entry point gets one more output, the point size, which is declared and
    // stored through this state like the others.
    bool NeedsVertexPointSize() const override { return config.emit_vertex_point_size; }
};

}  // namespace

Result<SuccessType> ShaderIO(core::ir::Module& mod, const ShaderIOConfig& config) {
    return core::ir::transform::RunTransform(mod, "ShaderIO transform", [&] {
        // Lives for the whole run, outside the per-function states, so that entry points share one
        // block. It starts null, so a module without a clamped depth gets no block.
        core::ir::Var* depth_clamp_args = nullptr;
        core::ir::transform::WrapEntryPointIO(
            mod, [&](core::ir::Module& m, core::ir::Function* func) {
                return std::make_unique<StateImpl>(m, func, config, depth_clamp_args);
            });
    });
}

}  // namespace kest::spirv::writer::raise
