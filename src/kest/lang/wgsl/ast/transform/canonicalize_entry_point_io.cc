// CanonicalizeEntryPointIO: the configuration, the wave-intrinsic attribute, and the rewriting of
// each entry point into an inner function and a wrapper.

#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

namespace {

/// The rank of a builtin among the members of an input or output structure; builtins that are
/// not listed rank first.
uint32_t BuiltinOrder(core::BuiltinValue builtin) {
    // The ranks give MemberOrder something to compare, so their relative order matters and their
    // values do not. A position (1) goes before a fragment depth (5), and a builtin without a case
    // here gets 0 and goes ahead of both. Two unlisted builtins tie, and the stable sort in
    // SortMembers then keeps them in the order they were added.
    switch (builtin) {
        case core::BuiltinValue::kPosition:
            return 1;
        case core::BuiltinValue::kVertexIndex:
            return 2;
        case core::BuiltinValue::kInstanceIndex:
            return 3;
        case core::BuiltinValue::kFrontFacing:
            return 4;
        case core::BuiltinValue::kFragDepth:
            return 5;
        case core::BuiltinValue::kLocalInvocationId:
            return 6;
        case core::BuiltinValue::kLocalInvocationIndex:
            return 7;
        case core::BuiltinValue::kGlobalInvocationId:
            return 8;
        case core::BuiltinValue::kWorkgroupId:
            return 9;
        case core::BuiltinValue::kNumWorkgroups:
            return 10;
        case core::BuiltinValue::kSampleIndex:
            return 11;
        case core::BuiltinValue::kSampleMask:
            return 12;
        case core::BuiltinValue::kPointSize:
            return 13;
        default:
            return 0;
    }
}

/// GLSL's name for a builtin; an empty name for those GLSL has no variable for.
std::string_view GlslBuiltinName(core::BuiltinValue builtin, PipelineStage stage, bool is_input) {
    switch (builtin) {
        case core::BuiltinValue::kFragDepth:
            return "gl_FragDepth";
        case core::BuiltinValue::kFrontFacing:
            return "gl_FrontFacing";
        case core::BuiltinValue::kGlobalInvocationId:
            return "gl_GlobalInvocationID";
        case core::BuiltinValue::kInstanceIndex:
            return "gl_InstanceID";
        case core::BuiltinValue::kLocalInvocationId:
            return "gl_LocalInvocationID";
        case core::BuiltinValue::kLocalInvocationIndex:
            return "gl_LocalInvocationIndex";
        case core::BuiltinValue::kNumWorkgroups:
            return "gl_NumWorkGroups";
        case core::BuiltinValue::kPosition:
            // A vertex shader writes its clip-space position to gl_Position, while a fragment
            // shader reads its window position from gl_FragCoord, so the same WGSL builtin needs
            // two names.
            switch (stage) {
                case PipelineStage::kVertex:
                    return "gl_Position";
                case PipelineStage::kFragment:
                    return "gl_FragCoord";
                default:
                    return "";
            }
        case core::BuiltinValue::kSampleIndex:
            return "gl_SampleID";
        case core::BuiltinValue::kSampleMask:
            return is_input ? "gl_SampleMaskIn" : "gl_SampleMask";
        case core::BuiltinValue::kVertexIndex:
            return "gl_VertexID";
        case core::BuiltinValue::kWorkgroupId:
            return "gl_WorkGroupID";
        default:
            return "";
    }
}

// These attributes describe how a value crosses the stage boundary. They move to the wrapper's
// interface, and EditCopy strips them from the structures. Layout attributes such as `@align` and
// `@size` are not in the list, so a structure that is also used in a buffer keeps its layout.
bool IsShaderIOAttribute(const Attribute* attribute) {
    return kest::IsAnyOf<BuiltinAttribute, LocationAttribute, IndexAttribute, InterpolateAttribute,
                         InvariantAttribute>(attribute);
}

template <typename T, typename LIST>
bool HasAttribute(const LIST& attributes) {
    for (const Attribute* attribute : attributes) {
        if (attribute->Is<T>()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A mask with all 32 bits set changes nothing, and Process treats it as no fixed mask. The mask is
// read for fragment entry points and the point-size flag for vertex entry points, so both can be
// set for a module that mixes stages.
CanonicalizeEntryPointIO::Config::Config(ShaderStyle style, uint32_t sample_mask, bool point_size)
    : shader_style(style), fixed_sample_mask(sample_mask), emit_vertex_point_size(point_size) {}

CanonicalizeEntryPointIO::Config::Config(const Config&) = default;
CanonicalizeEntryPointIO::Config::~Config() = default;

CanonicalizeEntryPointIO::HLSLWaveIntrinsic::HLSLWaveIntrinsic(NodeGeneration pid,
                                                               NodeID nid,
                                                               Op operation)
    : Base(pid, nid, VectorRef<const IdentifierExpression*>{}), op(operation) {}

// Makes the copy through the destination builder, which supplies the generation and node IDs that
// the constructor asks for, so the new node belongs to the destination program and not to the
// source.
const CanonicalizeEntryPointIO::HLSLWaveIntrinsic*
CanonicalizeEntryPointIO::HLSLWaveIntrinsic::Clone(CloneContext& ctx) const {
    return ctx.dst->create<HLSLWaveIntrinsic>(op);
}

std::string CanonicalizeEntryPointIO::HLSLWaveIntrinsic::InternalName() const {
    // There is no default case, so a compiler that checks enum switches can point out a new
    // operation that has no name here. The empty name after the switch is for a value outside the
    // enumeration.
    switch (op) {
        case Op::kWaveGetLaneIndex:
            return "intrinsic_wave_get_lane_index";
        case Op::kWaveGetLaneCount:
            return "intrinsic_wave_get_lane_count";
    }
    return "";
}

/// The rewriting of one entry point.
struct CanonicalizeEntryPointIO::State {
    using ShaderStyle = CanonicalizeEntryPointIO::ShaderStyle;
    using Attributes = Vector<const Attribute*, 8>;

    /// A member of the input or output structure.
    struct InterfaceMember {
        const StructMember* member = nullptr;
        /// The resolved location; none for builtins.
        std::optional<uint32_t> location;
    };

    /// An output that the wrapper delivers.
    struct OutputValue {
        std::string name;
        Type type;
        Attributes attributes;
        const Expression* value = nullptr;
        std::optional<uint32_t> location;
    };

    // The source function is read through `func_ast` and `func_sem`, and new nodes go to `b`, the
    // builder that `context` copies into. EditCopy checks that the semantic function exists before
    // it makes a State, as Process uses it without a check.
    State(program::CloneContext& context, const Config& config, const Function* function)
        : ctx(context),
          b(*context.dst),
          cfg(config),
          func_ast(function),
          func_sem(context.src->Sem().Get(function)) {}

    const Source& Src() const { return b.CurrentSource(); }

    const IdentifierExpression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }

    const Expression* U32(uint32_t value) {
        return b.Literal(Src(), value, IntLiteralExpression::Suffix::kU);
    }

    const Expression* I32(int32_t value) {
        return b.Literal(Src(), value, IntLiteralExpression::Suffix::kI);
    }

    // WGSL source cannot declare variables in the input and output address spaces, so the
    // module-scope variables made for SPIR-V and GLSL carry this attribute to get through the
    // resolver.
    const Attribute* IgnoreAddressSpace() {
        return b.create<DisableValidationAttribute>(ValidationKind::kIgnoreAddressSpace);
    }

    PipelineStage Stage() const { return func_ast->PipelineStage(); }

    /// The builtin of `attribute`: recorded when this transform made it, resolved when it belongs
    /// to the source.
    core::BuiltinValue BuiltinOf(const BuiltinAttribute* attribute) {
        // Attributes made for the destination have no semantic nodes yet, because Apply resolves
        // the new program at the very end. Their builtins come from `builtin_values`, so code that
        // creates or copies a `@builtin` has to record it there first, or the lookup ends in the
        // internal error below.
        if (attribute->generation_id == b.ID()) {
            if (std::optional<core::BuiltinValue> value = builtin_values.Get(attribute)) {
                return *value;
            }
            KEST_ICE << "could not obtain builtin value from attribute";
            return core::BuiltinValue::kUndefined;
        }
        auto* value =
            ctx.src->Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(attribute->builtin);
        return value != nullptr ? value->Value() : core::BuiltinValue::kUndefined;
    }

    template <typename LIST>
    core::BuiltinValue BuiltinOf(const LIST& attributes) {
        for (const Attribute* attribute : attributes) {
            if (auto* builtin = ExactlyAs<BuiltinAttribute>(attribute)) {
                return BuiltinOf(builtin);
            }
        }
        return core::BuiltinValue::kUndefined;
    }

    /// Appends the copy of `attribute` to `to`, recording the builtin of a copied builtin.
    void CloneAttribute(const Attribute* attribute, Attributes& to) {
        const Attribute* copy = ctx.ctx.Clone(attribute);
        to.Push(copy);
        if (auto* builtin = ExactlyAs<BuiltinAttribute>(attribute)) {
            builtin_values.Replace(static_cast<const BuiltinAttribute*>(copy), BuiltinOf(builtin));
        }
    }

    /// Copies of the interface attributes of `attributes` (interpolation only with
    /// `keep_interpolation`) and of its internal attributes.
    template <typename LIST>
    Attributes CloneShaderIOAttributes(const LIST& attributes, bool keep_interpolation) {
        // Callers pass `keep_interpolation` as false for vertex inputs and fragment outputs, where
        // interpolation has no meaning. A structure shared between stages can carry the attribute
        // there all the same, so it is dropped here instead of being treated as an error.
        Attributes copies;
        for (const Attribute* attribute : attributes) {
            if ((IsShaderIOAttribute(attribute) &&
                 (keep_interpolation || !attribute->Is<InterpolateAttribute>())) ||
                attribute->Is<InternalAttribute>()) {
                CloneAttribute(attribute, copies);
            }
        }
        return copies;
    }

    /// The name of the wrapper's input structure parameter, made on first use.
    Symbol InputStructParamName() {
        // AddInput needs this name for its member accesses before CreateInputStruct has made the
        // parameter. Creating it once and keeping it makes both refer to the same symbol, and no
        // name is taken when nothing goes into the structure.
        if (!input_struct_param_name.IsValid()) {
            input_struct_param_name = b.Symbols().New("");
        }
        return input_struct_param_name;
    }

    /// The symbol of an input named `name`: the name itself the first time, a new one after.
    Symbol InputMemberSymbol(const std::string& name) {
        if (input_member_names.Add(name)) {
            return b.Symbols().Register(name);
        }
        return b.Symbols().New(name);
    }

    /// In HLSL style, the call of the wave-intrinsic function that stands for the subgroup builtin
    /// of `attributes`; null otherwise.
    template <typename LIST>
    const Expression* WaveIntrinsicCall(const LIST& attributes) {
        if (cfg.shader_style != ShaderStyle::kHlsl) {
            return nullptr;
        }
        const core::BuiltinValue builtin = BuiltinOf(attributes);
        // The result is kept per builtin, so an entry point that reads the subgroup size twice
        // gets one declaration and two calls. The invalid symbol for other builtins, kUndefined
        // included, is stored as well and leads to the null return below, which tells the caller
        // to add an ordinary input.
        const Symbol function = wave_intrinsic_functions.GetOrCreate(builtin, [&] {
            switch (builtin) {
                case core::BuiltinValue::kSubgroupSize:
                    return DeclareWaveIntrinsic("__WaveGetLaneCount",
                                                HLSLWaveIntrinsic::Op::kWaveGetLaneCount);
                case core::BuiltinValue::kSubgroupInvocationId:
                    return DeclareWaveIntrinsic("__WaveGetLaneIndex",
                                                HLSLWaveIntrinsic::Op::kWaveGetLaneIndex);
                default:
                    return Symbol{};
            }
        });
        if (!function.IsValid()) {
            return nullptr;
        }
        return b.Call(Src(), Name(function), VectorRef<const Expression*>{});
    }

    /// Declares a bodiless function returning u32 that stands for the wave intrinsic `op`.
    Symbol DeclareWaveIntrinsic(std::string_view name, HLSLWaveIntrinsic::Op op) {
        const Symbol symbol = b.Symbols().New(std::string(name));
        Vector<const Attribute*, 2> attributes{
            b.create<HLSLWaveIntrinsic>(op),
            b.create<DisableValidationAttribute>(ValidationKind::kFunctionHasNoBody),
        };
        b.AST()->AddFunction(b.create<Function>(
            Src(), b.Ident(symbol), VectorRef<const Parameter*>{},
            CreateASTTypeFor(ctx, b.Types().GetU32()), static_cast<const BlockStatement*>(nullptr),
            std::move(attributes), VectorRef<const Attribute*>{}));
        return symbol;
    }

    /// Makes the input `name` of `type` available inside the wrapper and gives the expression that
    /// reads it there.
    const Expression* AddInput(std::string name,
                               const core::type::Type* type,
                               std::optional<uint32_t> location,
                               Attributes attributes) {
        // How an input arrives depends on the style. MSL builtins become wrapper parameters, other
        // MSL inputs and the HLSL inputs become members of one structure, and SPIR-V and GLSL
        // inputs become module-scope variables. The caller passes the returned expression on to
        // the inner function, so any conversion back to the declared WGSL type has to be part of
        // it.
        Type ast_type = CreateASTTypeFor(ctx, type);
        const core::BuiltinValue builtin = BuiltinOf(attributes);

        if (cfg.shader_style == ShaderStyle::kMsl && builtin != core::BuiltinValue::kUndefined) {
            const Symbol symbol = InputMemberSymbol(name);
            wrapper_parameters.Push(
                b.create<Parameter>(b.Ident(symbol), ast_type, std::move(attributes)));
            return Name(symbol);
        }
        if (cfg.shader_style == ShaderStyle::kMsl || cfg.shader_style == ShaderStyle::kHlsl) {
            const Symbol symbol = InputMemberSymbol(name);
            // The resolved location is stored beside the member because SortMembers needs the
            // number, while the copied attribute may hold an expression. The access returned below
            // goes by name, so the later sorting does not affect it.
            input_struct_members.Push(
                {b.Member(Src(), b.Ident(symbol), ast_type, std::move(attributes)), location});
            return b.MemberAccessor(Src(), Name(InputStructParamName()), b.Ident(symbol));
        }

        // SPIR-V and GLSL: a module-scope input variable.
        if (Stage() == PipelineStage::kFragment && type->IsIntegerScalarOrVector() &&
            !HasAttribute<InterpolateAttribute>(attributes) &&
            (HasAttribute<LocationAttribute>(attributes) ||
             cfg.shader_style == ShaderStyle::kSpirv)) {
            // Vulkan requires flat interpolation for integer fragment inputs, as integers cannot
            // be interpolated. An attribute already written in the source is left alone. GLSL gets
            // the addition for inputs with a location, and SPIR-V for integer builtins such as the
            // sample index too.
            attributes.Push(b.Interpolate(Src(), core::InterpolationType::kFlat,
                                          core::InterpolationSampling::kUndefined));
        }
        attributes.Push(IgnoreAddressSpace());
        if (cfg.shader_style == ShaderStyle::kGlsl && builtin != core::BuiltinValue::kUndefined) {
            name = GlslBuiltinName(builtin, Stage(), /* is_input */ true);
        }
        const Symbol symbol = b.Symbols().New(name);
        const Expression* value = Name(symbol);
        // `value` and `variable_type` start out as the plain variable and its declared type. The
        // cases below change both together, so that what the wrapper reads still has type
        // `ast_type` even when the target language declares the variable differently.
        Type variable_type = ast_type;
        if (builtin != core::BuiltinValue::kUndefined) {
            if (cfg.shader_style == ShaderStyle::kGlsl) {
                switch (builtin) {
                    case core::BuiltinValue::kVertexIndex:
                    case core::BuiltinValue::kInstanceIndex:
                    case core::BuiltinValue::kSampleIndex:
                        // GLSL declares these three as signed int and WGSL as u32. The variable
                        // takes the GLSL type, and the bitcast turns the value back without
                        // changing its bits.
                        value = b.Bitcast(Src(), ast_type, value);
                        variable_type = CreateASTTypeFor(ctx, b.Types().GetI32());
                        break;
                    case core::BuiltinValue::kSampleMask:
                        // gl_SampleMaskIn is an array of signed ints with 32 samples to an
                        // element. One element covers the 32 bits of the WGSL mask, so the read
                        // takes element 0 and then casts it to u32.
                        value = b.Bitcast(Src(), ast_type, b.IndexAccessor(Src(), value, I32(0)));
                        variable_type =
                            b.ty.array(Src(), CreateASTTypeFor(ctx, b.Types().GetI32()), 1u);
                        break;
                    default:
                        break;
                }
            } else if (builtin == core::BuiltinValue::kSampleMask) {
                variable_type = b.ty.array(Src(), ast_type, 1u);
                value = b.IndexAccessor(Src(), value, I32(0));
            }
        }
        b.AST()->AddGlobalVariable(
            b.Var(Src(), symbol, variable_type, core::AddressSpace::kIn, std::move(attributes)));
        return value;
    }

    /// Records the output `name` of `type`, which the wrapper sets to `value`.
    void AddOutput(std::string name,
                   const core::type::Type* type,
                   std::optional<uint32_t> location,
                   Attributes attributes,
                   const Expression* value) {
        const core::BuiltinValue builtin = BuiltinOf(attributes);
        // Mirrors the flat interpolation that AddInput puts on integer fragment inputs, so that
        // both sides of a SPIR-V interface agree. The location test leaves builtin outputs out.
        if (cfg.shader_style == ShaderStyle::kSpirv && Stage() == PipelineStage::kVertex &&
            type->IsIntegerScalarOrVector() && HasAttribute<LocationAttribute>(attributes) &&
            !HasAttribute<InterpolateAttribute>(attributes)) {
            attributes.Push(b.Interpolate(Src(), core::InterpolationType::kFlat,
                                          core::InterpolationSampling::kUndefined));
        }
        if (cfg.shader_style == ShaderStyle::kGlsl && builtin != core::BuiltinValue::kUndefined) {
            name = GlslBuiltinName(builtin, Stage(), /* is_input */ false);
            if (builtin == core::BuiltinValue::kInstanceIndex ||
                builtin == core::BuiltinValue::kSampleIndex ||
                builtin == core::BuiltinValue::kSampleMask ||
                builtin == core::BuiltinValue::kVertexIndex) {
                // GLSL's own variable is a signed int here, so the type and the value change
                // together. The array around a sample mask is added later, in
                // CreateGlobalOutputVariables.
                type = b.Types().GetI32();
                value = b.Bitcast(Src(), CreateASTTypeFor(ctx, type), value);
            }
        }
        OutputValue output;
        output.name = std::move(name);
        output.type = CreateASTTypeFor(ctx, type);
        output.attributes = std::move(attributes);
        output.value = value;
        output.location = location;
        output_values.Push(std::move(output));
    }

    /// The inner-call argument for a parameter of structure type: the structure built from its
    /// members' inputs.
    void ProcessStructParameter(const sem::Parameter* param) {
        const bool keep_interpolation = Stage() != PipelineStage::kVertex;
        auto* structure = param->Type()->As<sem::Struct>();
        // The values go to the structure constructor by position, so they have to follow the
        // declaration order of the members.
        Vector<const Expression*, 8> values;
        for (const core::type::StructMember* member : structure->Members()) {
            if (member->Type()->Is<core::type::Struct>()) {
                KEST_ICE << "nested IO struct";
                continue;
            }
            auto* member_sem = member->As<sem::StructMember>();
            const VectorRef<const Attribute*> declared =
                member_sem != nullptr
                    ? VectorRef<const Attribute*>(member_sem->Declaration()->attributes)
                    : VectorRef<const Attribute*>{};
            if (const Expression* call = WaveIntrinsicCall(declared)) {
                values.Push(call);
                continue;
            }
            values.Push(AddInput(member->Name().Name(), member->Type(),
                                 member->Attributes().location,
                                 CloneShaderIOAttributes(declared, keep_interpolation)));
        }
        const Type declared_type = ctx.ctx.Clone(param->Declaration()->type);
        inner_call_arguments.Push(b.Call(Src(), declared_type.expr, std::move(values)));
    }

    /// The inner-call argument for any other parameter: its input, whose interface attributes
    /// leave the parameter.
    void ProcessNonStructParameter(const sem::Parameter* param) {
        const ast::Variable* declaration = param->Declaration();
        if (const Expression* call = WaveIntrinsicCall(declaration->attributes)) {
            inner_call_arguments.Push(call);
            for (const Attribute* attribute : declaration->attributes) {
                ctx.ctx.Remove(declaration->attributes, attribute);
            }
            return;
        }
        const bool keep_interpolation = Stage() != PipelineStage::kVertex;
        Attributes attributes;
        for (const Attribute* attribute : declaration->attributes) {
            if (!IsShaderIOAttribute(attribute)) {
                continue;
            }
            // The removal takes effect in the copy of the parameter that CallInnerFunction makes
            // later; the source list being walked stays as it is. Left in place, an interface
            // attribute would sit on a function that is no entry point, which WGSL does not allow.
            // Interpolation on a vertex input is removed here as well, though it is not copied.
            ctx.ctx.Remove(declaration->attributes, attribute);
            if (keep_interpolation || !IsExactly<InterpolateAttribute>(attribute)) {
                CloneAttribute(attribute, attributes);
            }
        }
        inner_call_arguments.Push(AddInput(declaration->name->symbol.Name(), param->Type(),
                                           param->Location(), std::move(attributes)));
    }

    /// Records the outputs of the inner function's result, held in `inner_result`.
    void ProcessReturnType(const core::type::Type* type, Symbol inner_result) {
        const bool keep_interpolation = Stage() != PipelineStage::kFragment;
        if (auto* structure = type->As<sem::Struct>()) {
            for (const core::type::StructMember* member : structure->Members()) {
                if (member->Type()->Is<core::type::Struct>()) {
                    KEST_ICE << "nested IO struct";
                    continue;
                }
                auto* member_sem = member->As<sem::StructMember>();
                const VectorRef<const Attribute*> declared =
                    member_sem != nullptr
                        ? VectorRef<const Attribute*>(member_sem->Declaration()->attributes)
                        : VectorRef<const Attribute*>{};
                const Expression* value = b.MemberAccessor(Src(), Name(inner_result),
                                                           b.Ident(ctx.ctx.Clone(member->Name())));
                AddOutput(member->Name().Name(), member->Type(), member->Attributes().location,
                          CloneShaderIOAttributes(declared, keep_interpolation), value);
            }
        } else if (!type->Is<core::type::Void>()) {
            AddOutput("value", func_sem->ReturnType(), func_sem->ReturnLocation(),
                      CloneShaderIOAttributes(func_ast->return_type_attributes, keep_interpolation),
                      Name(inner_result));
        }
    }

    /// SPIR-V and GLSL: a module-scope output variable per output, set at the end of the wrapper.
    void CreateGlobalOutputVariables() {
        for (OutputValue& output : output_values) {
            output.attributes.Push(IgnoreAddressSpace());
            const Symbol symbol = b.Symbols().New(output.name);
            const Expression* target = Name(symbol);
            Type type = output.type;
            // SPIR-V and GLSL both declare the output mask as an array, so the variable gets one
            // element and the assignment goes to element 0. `output.type` is the element type,
            // which AddOutput has already made i32 for GLSL.
            if (BuiltinOf(output.attributes) == core::BuiltinValue::kSampleMask) {
                type = b.ty.array(Src(), type, 1u);
                target = b.IndexAccessor(Src(), target, I32(0));
            }
            b.AST()->AddGlobalVariable(
                b.Var(Src(), symbol, type, core::AddressSpace::kOut, std::move(output.attributes)));
            wrapper_body.Push(b.Assign(Src(), target, output.value));
        }
    }

    /// Whether `a` comes before `b` in an interface structure: members with locations first, in
    /// increasing location, then builtins by rank.
    bool MemberOrder(const InterfaceMember& lhs, const InterfaceMember& rhs) {
        const bool lhs_has_location = HasAttribute<LocationAttribute>(lhs.member->attributes);
        const bool rhs_has_location = HasAttribute<LocationAttribute>(rhs.member->attributes);
        // With locations 2 and 0 and a position, the order is 0, 2, position, whatever the
        // declaration order. A vertex output structure and a fragment input structure therefore
        // list their shared locations in the same sequence.
        if (lhs_has_location && rhs_has_location) {
            if (lhs.location && rhs.location) {
                return *lhs.location < *rhs.location;
            }
            return !lhs.location && rhs.location;
        }
        if (lhs_has_location != rhs_has_location) {
            return lhs_has_location;
        }
        return BuiltinOrder(BuiltinOf(lhs.member->attributes)) <
               BuiltinOrder(BuiltinOf(rhs.member->attributes));
    }

    void SortMembers(Vector<InterfaceMember, 8>& members) {
        // Members that compare equal (outputs sharing a location) keep the order they were added.
        std::stable_sort(members.begin(), members.end(),
                         [this](const InterfaceMember& lhs, const InterfaceMember& rhs) {
                             return MemberOrder(lhs, rhs);
                         });
    }

    static Vector<const StructMember*, 8> MembersOf(const Vector<InterfaceMember, 8>& members) {
        Vector<const StructMember*, 8> list;
        for (const InterfaceMember& member : members) {
            list.Push(member.member);
        }
        return list;
    }

    /// The input structure, placed before the entry point, and the wrapper's parameter of it.
    void CreateInputStruct() {
        // Runs once the parameters have added their members, since the structure is built from the
        // complete sorted list. Its members hold the interface attributes, so the wrapper's
        // parameter of this type needs none.
        SortMembers(input_struct_members);
        const Symbol name = b.Symbols().New("");
        auto* structure = b.Struct(Src(), b.Ident(name), MembersOf(input_struct_members));
        ctx.ctx.InsertBefore(ctx.src->AST()->global_declarations, func_ast, structure);
        wrapper_parameters.Push(b.create<Parameter>(b.Ident(InputStructParamName()), b.ty(name),
                                                    VectorRef<const Attribute*>{}));
    }

    /// The output structure, placed before the entry point, and the wrapper statements that fill
    /// and return it.
    const Struct* CreateOutputStruct() {
        const Symbol wrapper_result = b.Symbols().New("wrapper_result");
        Hashset<std::string, 8> member_names;
        Vector<const Statement*, 8> assignments;
        for (OutputValue& output : output_values) {
            // Source names are kept where possible. An added output can clash with one from the
            // source: if the user's structure has a member `vertex_point_size`, the one made by
            // AddVertexPointSize finds the name taken and gets a new one.
            const Symbol member = member_names.Contains(output.name)
                                      ? b.Symbols().New(output.name)
                                      : b.Symbols().Register(output.name);
            member_names.Add(member.Name());
            output_struct_members.Push(
                {b.Member(Src(), b.Ident(member), output.type, std::move(output.attributes)),
                 output.location});
            // The assignments are gathered here and pushed later, because the variable they write
            // to must be declared first, and its declaration needs the structure that is built
            // after the sorting.
            assignments.Push(
                b.Assign(Src(), b.MemberAccessor(Src(), Name(wrapper_result), b.Ident(member)),
                         output.value));
        }
        SortMembers(output_struct_members);
        const Symbol name = b.Symbols().New("");
        auto* structure = b.Struct(Src(), b.Ident(name), MembersOf(output_struct_members));
        ctx.ctx.InsertBefore(ctx.src->AST()->global_declarations, func_ast, structure);

        wrapper_body.Push(b.Decl(b.Var(Src(), wrapper_result, b.ty(name))));
        for (const Statement* assignment : assignments) {
            wrapper_body.Push(assignment);
        }
        wrapper_body.Push(b.Return(Src(), Name(wrapper_result)));
        return structure;
    }

    /// Sets the output sample mask to the fixed mask, or adds a sample-mask output of it.
    void AddFixedSampleMask() {
        // An output mask from the source is narrowed, not replaced: with a source mask of 0x5 and
        // a fixed mask of 0x3, the result is 0x1. If the entry point writes no mask, the fixed one
        // becomes an output of its own. ProcessReturnType must have run first, or the source's
        // mask would be missed and a second mask output added.
        for (OutputValue& output : output_values) {
            for (const Attribute* attribute : output.attributes) {
                auto* builtin = ExactlyAs<BuiltinAttribute>(attribute);
                if (builtin == nullptr) {
                    continue;
                }
                if (BuiltinOf(builtin) == core::BuiltinValue::kSampleMask) {
                    output.value = b.Binary(Src(), core::BinaryOp::kAnd, output.value,
                                            U32(cfg.fixed_sample_mask));
                    return;
                }
                break;
            }
        }
        auto* attribute = b.Builtin(Src(), core::BuiltinValue::kSampleMask);
        // The new attribute has no counterpart in the source, so its builtin is recorded by hand;
        // AddOutput looks it up straight away.
        builtin_values.Replace(attribute, core::BuiltinValue::kSampleMask);
        AddOutput("fixed_sample_mask", b.Types().GetU32(), std::nullopt, Attributes{attribute},
                  U32(cfg.fixed_sample_mask));
    }

    /// Adds a point-size output of 1.0.
    void AddVertexPointSize() {
        // WGSL has no way to write a point size, while APIs such as Metal and Vulkan expect the
        // vertex shader to set one when it draws points.
        auto* attribute = b.Builtin(Src(), core::BuiltinValue::kPointSize);
        builtin_values.Replace(attribute, core::BuiltinValue::kPointSize);
        AddOutput("vertex_point_size", b.Types().GetF32(), std::nullopt, Attributes{attribute},
                  b.Literal(Src(), 1.0, FloatLiteralExpression::Suffix::kF));
    }

    /// `gl_Position.<component>`.
    const Expression* GLPosition(std::string_view component) {
        // Registers the plain name to get the symbol of the existing variable instead of a new
        // one, so the output variable from CreateGlobalOutputVariables must carry exactly this
        // name. A fresh expression is built on each call, which gives every use its own node.
        return b.MemberAccessor(Src(), Name(b.Symbols().Register("gl_Position")),
                                b.Ident(Src(), component));
    }

    /// The inner function, which replaces the entry point, and the call of it.
    const CallExpression* CallInnerFunction() {
        // Outside GLSL the wrapper keeps the entry point's name, since the application looks it up
        // by that name, and the inner function asks for a derived one, such as `shade_inner` for
        // `shade`. In GLSL the wrapper asks for `main`, so the inner function can keep the source
        // name.
        const Symbol name = cfg.shader_style == ShaderStyle::kGlsl
                                ? ctx.ctx.Clone(func_ast->name->symbol)
                                : b.Symbols().New(func_ast->name->symbol.Name() + "_inner");
        // Must follow the parameter processing: the clone of the parameters leaves out the
        // attributes removed there, and the call takes the arguments collected there. Stage and
        // return attributes are dropped, which turns the copy into an ordinary function.
        Vector<const Parameter*, 8> params;
        ctx.ctx.Clone(params, func_ast->params);
        const Type return_type = ctx.ctx.Clone(func_ast->return_type);
        const BlockStatement* body = ctx.ctx.Clone(func_ast->body);
        auto* inner =
            b.create<Function>(Src(), b.Ident(name), std::move(params), return_type, body,
                               VectorRef<const Attribute*>{}, VectorRef<const Attribute*>{});
        ctx.ctx.Replace(func_ast, inner);
        return b.Call(Src(), Name(name), std::move(inner_call_arguments));
    }

    // Inputs come first, then the inner call, then the outputs, and the wrapper is assembled last
    // from what the steps collected. The parameter steps fill `inner_call_arguments`, the call and
    // the output steps append to `wrapper_body` in execution order, and the wrapper is inserted
    // after the inner function. The collected lists are moved out on the way, so a State serves
    // one entry point and one call of this method.
    void Process() {
        const bool needs_fixed_sample_mask =
            Stage() == PipelineStage::kFragment && cfg.fixed_sample_mask != 0xFFFFFFFFu;
        const bool needs_point_size =
            Stage() == PipelineStage::kVertex && cfg.emit_vertex_point_size;

        if (!func_ast->params.IsEmpty()) {
            for (const sem::Parameter* param : func_sem->Parameters()) {
                if (param->Type()->Is<sem::Struct>()) {
                    ProcessStructParameter(param);
                } else {
                    ProcessNonStructParameter(param);
                }
            }
            if (!input_struct_members.IsEmpty()) {
                CreateInputStruct();
            }
        } else if (func_sem->ReturnType()->Is<core::type::Void>() && !needs_fixed_sample_mask &&
                   !needs_point_size && cfg.shader_style != ShaderStyle::kGlsl) {
            // Without parameters, a result or added outputs there is no interface to rewrite, and
            // the entry point stays as it is. GLSL goes on regardless, because its entry function
            // has to be called `main`.
            return;
        }

        const CallExpression* inner_call = CallInnerFunction();
        Type wrapper_return_type;
        if (func_sem->ReturnType()->Is<core::type::Void>()) {
            wrapper_body.Push(b.CallStmt(Src(), inner_call));
        } else {
            const Symbol inner_result = b.Symbols().New("inner_result");
            // Storing the result in a `let` runs the inner function once, however many outputs
            // then read a member of it.
            wrapper_body.Push(b.Decl(b.Let(Src(), inner_result, inner_call)));
            ProcessReturnType(func_sem->ReturnType(), inner_result);
        }
        if (needs_fixed_sample_mask) {
            AddFixedSampleMask();
        }
        if (needs_point_size) {
            AddVertexPointSize();
        }
        if (!output_values.IsEmpty()) {
            if (cfg.shader_style == ShaderStyle::kMsl || cfg.shader_style == ShaderStyle::kHlsl) {
                const Struct* output_struct = CreateOutputStruct();
                wrapper_return_type = b.ty(output_struct->name->symbol);
            } else {
                CreateGlobalOutputVariables();
            }
        }
        // Has to come after CreateGlobalOutputVariables, because these statements read back the
        // value just assigned to gl_Position.
        if (cfg.shader_style == ShaderStyle::kGlsl && Stage() == PipelineStage::kVertex) {
            // GLSL's clip space: y points the other way and depth runs from -1 to 1.
            wrapper_body.Push(b.Assign(Src(), GLPosition("y"),
                                       b.Unary(Src(), core::UnaryOp::kNegation, GLPosition("y"))));
            // Depth goes from the range 0 to w to the range -w to w: with w = 1, z = 0 becomes -1,
            // z = 0.5 becomes 0 and z = 1 stays 1. Subtracting w instead of 1 keeps this right
            // before the perspective division.
            wrapper_body.Push(b.Assign(
                Src(), GLPosition("z"),
                b.Binary(Src(), core::BinaryOp::kSubtract,
                         b.Binary(Src(), core::BinaryOp::kMultiply,
                                  b.Literal(Src(), 2.0, FloatLiteralExpression::Suffix::kF),
                                  GLPosition("z")),
                         GLPosition("w"))));
        }

        const Symbol wrapper_name = cfg.shader_style == ShaderStyle::kGlsl
                                        ? b.Symbols().New("main")
                                        : ctx.ctx.Clone(func_ast->name->symbol);
        // The stage and, for compute, the workgroup size go to the wrapper, which is now the entry
        // point. The return attributes are not passed on, since the output structure or variables
        // carry them.
        Vector<const Attribute*, 2> attributes;
        ctx.ctx.Clone(attributes, func_ast->attributes);
        auto* wrapper = b.create<Function>(func_ast->source, b.Ident(wrapper_name),
                                           std::move(wrapper_parameters), wrapper_return_type,
                                           b.Block(Src(), std::move(wrapper_body)),
                                           std::move(attributes), VectorRef<const Attribute*>{});
        ctx.ctx.InsertAfter(ctx.src->AST()->global_declarations, func_ast, wrapper);
    }

    program::CloneContext& ctx;
    ProgramBuilder& b;
    const Config cfg;
    const Function* const func_ast;
    const sem::Function* const func_sem;

    // For MSL this holds the builtins in the order they were added and then the input structure,
    // and for HLSL the structure alone. It stays empty for SPIR-V and GLSL.
    Vector<const Parameter*, 8> wrapper_parameters;
    Vector<InterfaceMember, 8> input_struct_members;
    Symbol input_struct_param_name;
    Vector<const Expression*, 8> inner_call_arguments;
    Vector<InterfaceMember, 8> output_struct_members;
    Vector<OutputValue, 8> output_values;
    Vector<const Statement*, 8> wrapper_body;
    Hashset<std::string, 8> input_member_names;
    Hashmap<const BuiltinAttribute*, core::BuiltinValue, 8> builtin_values;
    // Kept per entry point, so two entry points that read the same subgroup builtin each declare a
    // function of their own.
    Hashmap<core::BuiltinValue, Symbol, 2> wave_intrinsic_functions;
};

CanonicalizeEntryPointIO::CanonicalizeEntryPointIO() = default;
CanonicalizeEntryPointIO::~CanonicalizeEntryPointIO() = default;

Transform::ApplyResult CanonicalizeEntryPointIO::Apply(const Program& src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    if (!EditCopy(src, inputs, ctx)) {
        return ErrorProgram(b, std::string("missing transform data for ") + ClassRecord().name);
    }
    // EditCopy has registered its replacements, insertions and removals by now, and this call
    // copies the module with them applied. The result is then resolved afresh, which gives the new
    // nodes their semantic information.
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

bool CanonicalizeEntryPointIO::EditCopy(const Program& src,
                                        const DataMap& inputs,
                                        program::CloneContext& ctx) {
    // A missing configuration is reported before anything is edited. Apply turns the false result
    // into an error program that names this transform.
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return false;
    }

    // Interface attributes mean nothing on a structure once the entry points no longer take or
    // return it, whatever else the structure is used for.
    for (const TypeDecl* type_decl : src.AST()->type_decls) {
        // The removals apply to the copy, and the source program is not changed. The member
        // processing in State can therefore still read the attributes of a structure from its
        // source declaration after this loop.
        if (auto* structure = type_decl->As<Struct>()) {
            for (const StructMember* member : structure->members) {
                for (const Attribute* attribute : member->attributes) {
                    if (IsShaderIOAttribute(attribute)) {
                        ctx.ctx.Remove(member->attributes, attribute);
                    }
                }
            }
        }
    }

    for (const Function* function : src.AST()->functions) {
        // An entry point the resolver could not make sense of is left as it is.
        if (function->IsEntryPoint() && src.Sem().Get(function) != nullptr) {
            // A fresh State for each entry point starts with empty lists, while `ctx` and its
            // builder are shared, so names made for one entry point are already taken when the
            // next one asks for new ones.
            State state(ctx, *cfg, function);
            state.Process();
        }
    }
    return true;
}

}  // namespace kest::ast::transform
