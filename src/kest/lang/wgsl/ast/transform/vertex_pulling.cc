// VertexPulling: the configuration, the storage buffers, the rewriting of the vertex entry point
// and the fetch of every vertex format from u32 words.

#include "kest/lang/wgsl/ast/transform/vertex_pulling.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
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
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {

namespace {

// Turns vertex inputs that the pipeline would deliver into reads of storage buffers done by the
// shader itself. Apply picks a configuration and builds a State, whose Run finds the vertex entry
// point, declares a buffer per layout and has Process replace the function. Process walks the
// parameters first, recording in location_inputs where location values are written and in the two
// index sources where the vertex and instance index are read; the preamble with the loads and
// assignments is built from both. Insertions and replacements are registered with `ctx` before the
// nodes they affect are cloned into `b`.
constexpr uint32_t kFormatCount = static_cast<uint32_t>(VertexFormat::kUnorm10_10_10_2) + 1;

/// The name and fetched components of each format, by value.
struct FormatInfo {
    // Spelling returned by ToString, which also appears in the error about a format that does not
    // fit the shader input.
    const char* name;
    // Kind after fetching, not in memory: unorm8x2 is stored as two bytes but is kF32 here,
    // because unpack4x8unorm yields floats.
    VertexComponentKind kind;
    // Number of components the fetch yields, not a size in bytes: uint8x4 and uint32x4 both have
    // 4.
    uint32_t width;
};

// Indexed by the numeric value of VertexFormat, so the rows must stand in the order of the
// enumerators. The row count is derived from kUnorm10_10_10_2, which therefore has to stay the
// last enumerator; a format added after it would be reported as unknown. A forgotten row at the
// end would still compile and leave an entry with a null name.
constexpr FormatInfo kFormats[kFormatCount] = {
    {"uint8x2", VertexComponentKind::kU32, 2},         {"uint8x4", VertexComponentKind::kU32, 4},
    {"sint8x2", VertexComponentKind::kI32, 2},         {"sint8x4", VertexComponentKind::kI32, 4},
    {"unorm8x2", VertexComponentKind::kF32, 2},        {"unorm8x4", VertexComponentKind::kF32, 4},
    {"snorm8x2", VertexComponentKind::kF32, 2},        {"snorm8x4", VertexComponentKind::kF32, 4},
    {"uint16x2", VertexComponentKind::kU32, 2},        {"uint16x4", VertexComponentKind::kU32, 4},
    {"sint16x2", VertexComponentKind::kI32, 2},        {"sint16x4", VertexComponentKind::kI32, 4},
    {"unorm16x2", VertexComponentKind::kF32, 2},       {"unorm16x4", VertexComponentKind::kF32, 4},
    {"snorm16x2", VertexComponentKind::kF32, 2},       {"snorm16x4", VertexComponentKind::kF32, 4},
    {"float16x2", VertexComponentKind::kF32, 2},       {"float16x4", VertexComponentKind::kF32, 4},
    {"float32", VertexComponentKind::kF32, 1},         {"float32x2", VertexComponentKind::kF32, 2},
    {"float32x3", VertexComponentKind::kF32, 3},       {"float32x4", VertexComponentKind::kF32, 4},
    {"uint32", VertexComponentKind::kU32, 1},          {"uint32x2", VertexComponentKind::kU32, 2},
    {"uint32x3", VertexComponentKind::kU32, 3},        {"uint32x4", VertexComponentKind::kU32, 4},
    {"sint32", VertexComponentKind::kI32, 1},          {"sint32x2", VertexComponentKind::kI32, 2},
    {"sint32x3", VertexComponentKind::kI32, 3},        {"sint32x4", VertexComponentKind::kI32, 4},
    {"unorm10-10-10-2", VertexComponentKind::kF32, 4},
};

/// The components of a shader input of `type`.
VertexComponents ClassifyShaderType(const core::type::Type* type) {
    // A scalar counts as one component. A vector replaces this with its own width and is then
    // judged by its element type.
    uint32_t width = 1;
    if (auto* vector = type->As<core::type::Vector>()) {
        width = vector->Width();
        type = vector->ElementType();
    }
    if (type->Is<core::type::U32>()) {
        return {VertexComponentKind::kU32, width};
    }
    if (type->Is<core::type::I32>()) {
        return {VertexComponentKind::kI32, width};
    }
    if (type->Is<core::type::F32>()) {
        return {VertexComponentKind::kF32, width};
    }
    if (type->Is<core::type::F16>()) {
        return {VertexComponentKind::kF16, width};
    }
    // Other types, such as bool or a matrix, get a default-constructed result, and it is left to
    // IsCompatible to judge its kind.
    return {};
}

// Tells whether a fetched value can be assigned to an input of the given kind. Integer kinds must
// match exactly, since no conversion between i32 and u32 is generated. Both float kinds take kF32:
// no row of kFormats yields f16, and BuildPullingPreamble adds the conversion for f16 inputs.
// Widths are not compared, because the preamble trims or pads them.
bool IsCompatible(VertexComponentKind input, VertexComponentKind fetched) {
    switch (input) {
        case VertexComponentKind::kF32:
        case VertexComponentKind::kF16:
            return fetched == VertexComponentKind::kF32;
        case VertexComponentKind::kI32:
        case VertexComponentKind::kU32:
            return fetched == input;
        // A kind outside these four is compatible with nothing, not even with itself.
        default:
            return false;
    }
}

}  // namespace

// The returned view points at a string literal, so callers may keep it for as long as they like.
std::string_view ToString(VertexFormat format) {
    const auto index = static_cast<uint32_t>(format);
    // The bound check covers values cast from plain integers, which would otherwise read past the
    // end of the table.
    return index < kFormatCount ? kFormats[index].name : "<unknown>";
}

VertexComponents ClassifyVertexFormat(VertexFormat format) {
    const auto index = static_cast<uint32_t>(format);
    if (index >= kFormatCount) {
        return {};
    }
    return {kFormats[index].kind, kFormats[index].width};
}

VertexBufferLayout::VertexBufferLayout() = default;

// Nothing is validated here: a stride that is not a multiple of 4 is reported when
// BuildPullingPreamble comes to the layout. The attribute list is taken by value and moved, so a
// temporary is not copied.
VertexBufferLayout::VertexBufferLayout(uint32_t stride,
                                       VertexStepMode mode,
                                       std::vector<VertexAttributeDescriptor> attribute_list)
    : array_stride(stride), step_mode(mode), attributes(std::move(attribute_list)) {}

VertexBufferLayout::VertexBufferLayout(const VertexBufferLayout&) = default;
VertexBufferLayout& VertexBufferLayout::operator=(const VertexBufferLayout&) = default;
VertexBufferLayout::~VertexBufferLayout() = default;

VertexPulling::Config::Config() = default;
VertexPulling::Config::Config(const Config&) = default;
VertexPulling::Config& VertexPulling::Config::operator=(const Config&) = default;
VertexPulling::Config::~Config() = default;

/// The state of one Apply.
struct VertexPulling::State {
    using ExpressionFactory = std::function<const Expression*()>;

    /// The place that receives one location input.
    struct LocationInput {
        // A factory instead of a finished node, so that an assignment built later gets an
        // expression node of its own.
        ExpressionFactory expr;
        // Type taken from the semantic information of the source program. It decides the f16
        // conversion, the swizzle and the padding applied to the fetched value.
        const core::type::Type* type = nullptr;
    };

    // `src` is held by reference and must outlive the State. `ctx` clones into `b`, which is
    // declared before it and is therefore constructed first and destroyed last. The expression
    // factories capture `this`, so a State has to stay where it was built; a copy or move would
    // leave them pointing at the old object.
    State(const Program& program, const Config& config)
        : src(program), cfg(config), ctx(&b, &program, /* auto_clone_symbols */ true) {}

    const Source& Src() const { return b.CurrentSource(); }

    const IdentifierExpression* Name(Symbol symbol) { return b.Expr(b.Ident(symbol)); }
    // Used with the names of WGSL builtins, such as f16 and unpack4x8unorm; cloned and generated
    // names go through the Symbol overload.
    const IdentifierExpression* Name(std::string_view text) { return b.Expr(b.Ident(Src(), text)); }

    // The suffix fixes the literal's type to u32, matching the loaded words and indices it is
    // combined with.
    const Expression* U32(uint32_t value) {
        return b.Literal(Src(), value, IntLiteralExpression::Suffix::kU);
    }

    // Register is used instead of New because the name has to come out exactly as given to resolve
    // to the builtin type.
    Type ScalarType(std::string_view name) { return b.ty(b.Symbols().Register(name)); }

    /// vecN<`element`> called with `args`.
    const Expression* VecOf(uint32_t width,
                            std::string_view element,
                            Vector<const Expression*, 4> args) {
        // WGSL spreads a single scalar argument over the whole vector, which FetchAttribute relies
        // on to put one word in each lane before shifting. Two vec2 arguments are joined into a
        // vec4.
        return b.Call(Src(), b.ty.vec(Src(), ScalarType(element), width).expr, std::move(args));
    }

    /// vecN<u32> of u-suffixed literals: one per component, or one for all of them.
    const Expression* U32Vec(uint32_t width, Vector<uint32_t, 4> values) {
        Vector<const Expression*, 4> args;
        for (uint32_t value : values) {
            args.Push(U32(value));
        }
        return VecOf(width, "u32", std::move(args));
    }

    const Expression* Binary(core::BinaryOp op, const Expression* lhs, const Expression* rhs) {
        return b.Binary(Src(), op, lhs, rhs);
    }

    // Created on first use and then shared. The member declared in DeclareVertexBuffers and the
    // accesses built by LoadPrimitive must carry the same symbol, which a New at each place would
    // not give.
    Symbol VertexDataMemberSymbol() {
        if (!vertex_data_member.IsValid()) {
            vertex_data_member = b.Symbols().New("kest_vertex_data");
        }
        return vertex_data_member;
    }

    // Caches one symbol per slot for the same reason: DeclareVertexBuffers asks first, and the
    // loads of that slot later get the symbol of the declared variable back.
    Symbol VertexBufferSymbol(uint32_t slot) {
        return buffer_symbols.GetOrCreate(slot, [&] {
            return b.Symbols().New("kest_pulling_vertex_buffer_" + std::to_string(slot));
        });
    }

    std::optional<Program> Run() {
        const Function* entry = nullptr;
        for (const Function* function : src.AST()->functions) {
            if (function->PipelineStage() != PipelineStage::kVertex) {
                continue;
            }
            // Functions of other stages are passed over and simply cloned. A second vertex
            // function is an error, as location_inputs, the index sources and new_params hold the
            // data of a single function.
            if (entry != nullptr) {
                return ErrorProgram(b, "VertexPulling found more than one vertex entry point");
            }
            entry = function;
        }
        if (entry == nullptr) {
            return ErrorProgram(b, "Vertex stage entry point not found");
        }
        DeclareVertexBuffers();
        Process(entry);
        // Copies the rest of the module. It has to follow Process, which registers the replacement
        // of the entry point that this clone puts in place.
        ctx.Clone();
        // An error reported while the preamble was built does not end the run early; it is still
        // among the diagnostics of `b` when the program is resolved here.
        return wgsl::resolver::Resolve(b);
    }

    // Declares one struct holding a runtime-sized array of u32 and, for each layout, a read-only
    // storage variable of that type. The binding number equals the slot, so with a pulling group
    // of 4 two layouts become @group(4) @binding(0) and @group(4) @binding(1). The struct is
    // declared even when there are no layouts.
    void DeclareVertexBuffers() {
        const Symbol structure = b.Symbols().New("KestVertexData");
        Vector<const StructMember*, 1> members{b.Member(Src(), b.Ident(VertexDataMemberSymbol()),
                                                        b.ty.array(Src(), ScalarType("u32")))};
        b.AST()->AddTypeDecl(b.Struct(Src(), b.Ident(structure), std::move(members)));
        for (uint32_t slot = 0; slot < cfg.buffer_layouts.size(); slot++) {
            Vector<const Attribute*, 2> attributes{
                b.Binding(Src(),
                          b.Literal(Src(), int64_t{slot}, IntLiteralExpression::Suffix::kNone)),
                b.Group(Src(), b.Literal(Src(), int64_t{cfg.pulling_group},
                                         IntLiteralExpression::Suffix::kNone)),
            };
            b.AST()->AddGlobalVariable(b.Var(Src(), VertexBufferSymbol(slot), b.ty(structure),
                                             core::AddressSpace::kStorage, core::Access::kRead,
                                             std::move(attributes)));
        }
    }

    /// The builtin of a parameter's or member's attributes; undefined when it has none.
    core::BuiltinValue BuiltinOf(VectorRef<const Attribute*> attributes) {
        for (const Attribute* attribute : attributes) {
            if (auto* builtin = attribute->As<BuiltinAttribute>()) {
                // The attribute holds an expression, so the builtin is taken from the semantic
                // tree and not from the text. Without semantic information the result is
                // kUndefined, which NoteIndexSource ignores.
                auto* value =
                    src.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(builtin->builtin);
                return value != nullptr ? value->Value() : core::BuiltinValue::kUndefined;
            }
        }
        return core::BuiltinValue::kUndefined;
    }

    static bool HasLocation(VectorRef<const Attribute*> attributes) {
        for (const Attribute* attribute : attributes) {
            if (attribute->Is<LocationAttribute>()) {
                return true;
            }
        }
        return false;
    }

    static bool HasBuiltin(VectorRef<const Attribute*> attributes) {
        for (const Attribute* attribute : attributes) {
            if (attribute->Is<BuiltinAttribute>()) {
                return true;
            }
        }
        return false;
    }

    // Remembers where an index that the shader already takes can be read, so that Process need not
    // add a parameter for it. Other builtins leave both sources untouched.
    void NoteIndexSource(core::BuiltinValue builtin, const ExpressionFactory& source) {
        if (builtin == core::BuiltinValue::kVertexIndex) {
            vertex_index_source = source;
        } else if (builtin == core::BuiltinValue::kInstanceIndex) {
            instance_index_source = source;
        }
    }

    // Rebuilds the entry point in stages that depend on one another: the parameters fill
    // location_inputs and the index sources, missing index parameters are added next, the preamble
    // then reads all of these, and the body is cloned last.
    void Process(const Function* entry) {
        // With no statements there is nothing that reads an input, so the function is left to be
        // cloned as it stands.
        if (entry->body == nullptr || entry->body->statements.IsEmpty()) {
            return;
        }
        for (const Parameter* param : entry->params) {
            const sem::Variable* variable = src.Sem().Get(param);
            auto* structure = variable != nullptr ? variable->Type()->As<sem::Struct>() : nullptr;
            // A struct carries its location and builtin attributes on the members, any other
            // parameter carries them itself, hence the two paths.
            if (structure != nullptr) {
                ProcessStructParameter(entry, param, structure->Declaration());
            } else {
                ProcessNonStructParameter(entry, param);
            }
        }
        // Tells whether some layout advances by `mode`. An index parameter is added just for a
        // mode in use: if the layouts all step per instance, no vertex_index is added.
        auto steps = [&](VertexStepMode mode) {
            for (const VertexBufferLayout& layout : cfg.buffer_layouts) {
                if (layout.step_mode == mode) {
                    return true;
                }
            }
            return false;
        };
        // A vertex_index already taken by the shader is reused, because WGSL allows a builtin
        // input once per entry point and a second one would be rejected.
        if (!vertex_index_source && steps(VertexStepMode::kVertex)) {
            const Symbol name = b.Symbols().New("kest_pulling_vertex_index");
            new_params.Push(b.create<Parameter>(
                b.Ident(name), ScalarType("u32"),
                Vector<const Attribute*, 1>{b.Builtin(Src(), core::BuiltinValue::kVertexIndex)}));
            vertex_index_source = [this, name] { return Name(name); };
        }
        // Same rule for instance_index. Added index parameters follow the parameters kept from the
        // source function.
        if (!instance_index_source && steps(VertexStepMode::kInstance)) {
            const Symbol name = b.Symbols().New("kest_pulling_instance_index");
            new_params.Push(b.create<Parameter>(
                b.Ident(name), ScalarType("u32"),
                Vector<const Attribute*, 1>{b.Builtin(Src(), core::BuiltinValue::kInstanceIndex)}));
            instance_index_source = [this, name] { return Name(name); };
        }
        // Registered after the parameter methods have inserted their variable declarations and
        // builtin copies. The preamble assigns to those variables and may read an index from one
        // of them, so it has to come after them in the body.
        if (const BlockStatement* preamble = BuildPullingPreamble()) {
            ctx.ctx.InsertFront(entry->body->statements, preamble);
        }

        Vector<const Attribute*, 2> attributes;
        ctx.ctx.Clone(attributes, entry->attributes);
        Vector<const Attribute*, 2> return_type_attributes;
        ctx.ctx.Clone(return_type_attributes, entry->return_type_attributes);
        const Type return_type = ctx.ctx.Clone(entry->return_type);
        // The body can be cloned no earlier than this, since the insertions at its front are
        // applied while its statements are cloned.
        const BlockStatement* body = ctx.ctx.Clone(entry->body);
        // The signature is made of new_params, so pulled location inputs are gone from it, while
        // name, return type and attributes are carried over from the source function.
        auto* replacement = b.create<Function>(
            entry->source, b.Ident(ctx.ctx.Clone(entry->name->symbol)), std::move(new_params),
            return_type, body, std::move(attributes), std::move(return_type_attributes));
        ctx.ctx.Replace(entry, replacement);
    }

    // Turns a location parameter into a function-scope variable of the same name: `@location(1) p
    // : vec3<f32>` becomes `var p : vec3<f32>;`. The uses of `p` in the body thus need no change,
    // and the preamble assigns the fetched value. A builtin parameter stays in the signature, and
    // is noted first in case it is one of the two indices.
    void ProcessNonStructParameter(const Function* entry, const Parameter* param) {
        const Symbol name = ctx.ctx.Clone(param->name->symbol);
        if (HasLocation(param->attributes)) {
            auto* variable = b.Var(Src(), name, ctx.ctx.Clone(param->type));
            ctx.ctx.InsertFront(entry->body->statements, b.Decl(variable));
            auto* sem_param = src.Sem().Get<sem::Parameter>(param);
            if (sem_param == nullptr || !sem_param->Location()) {
                KEST_ICE << "Location missing value";
                return;
            }
            location_inputs.Replace(
                *sem_param->Location(),
                LocationInput{[this, name] { return Name(name); }, sem_param->Type()});
            return;
        }
        if (!HasBuiltin(param->attributes)) {
            KEST_ICE << "Invalid entry point parameter";
            return;
        }
        NoteIndexSource(BuiltinOf(param->attributes), [this, name] { return Name(name); });
        new_params.Push(ctx.ctx.Clone(param));
    }

    // Handles three shapes of struct. With builtins alone, the parameter is kept. With locations
    // alone, a variable takes its place and the parameter disappears. With both, a variable of the
    // full type is filled from two sides: the builtins from a smaller struct parameter, the
    // locations from the preamble.
    void ProcessStructParameter(const Function* entry,
                                const Parameter* param,
                                const Struct* structure) {
        const Symbol param_name = ctx.ctx.Clone(param->name->symbol);
        bool has_locations = false;
        Vector<const StructMember*, 8> builtin_members;
        for (const StructMember* member : structure->members) {
            const Symbol member_name = ctx.ctx.Clone(member->name->symbol);
            // The symbols are captured by value because the loop has moved on when the preamble
            // calls this. The expression is valid whether param_name ends up as the kept parameter
            // or as the variable that replaces it, which is not yet known at this point.
            ExpressionFactory access = [this, param_name, member_name] {
                return b.MemberAccessor(Src(), Name(param_name), b.Ident(member_name));
            };
            if (HasLocation(member->attributes)) {
                const sem::StructMember* sem = src.Sem().Get(member);
                has_locations = true;
                if (sem == nullptr) {
                    continue;
                }
                KEST_ASSERT(sem->Attributes().location.has_value());
                if (sem->Attributes().location) {
                    location_inputs.Replace(*sem->Attributes().location,
                                            LocationInput{access, sem->Type()});
                }
                continue;
            }
            if (!HasBuiltin(member->attributes)) {
                KEST_ICE << "Invalid entry point parameter";
                return;
            }
            NoteIndexSource(BuiltinOf(member->attributes), access);
            builtin_members.Push(member);
        }
        // No member has to be pulled, so the parameter can stay as it is, and an index noted above
        // is read straight from it.
        if (!has_locations) {
            new_params.Push(ctx.ctx.Clone(param));
            return;
        }
        // The variable takes over the parameter's name and full type, so member accesses in the
        // body still resolve. It has no initializer, so WGSL zeroes it, and a location member that
        // no vertex attribute supplies stays zero.
        auto* variable = b.Var(Src(), param_name, ctx.ctx.Clone(param->type));
        ctx.ctx.InsertFront(entry->body->statements, b.Decl(variable));
        if (builtin_members.IsEmpty()) {
            return;
        }
        // The builtins arrive in a structure of their own and are copied into the variable.
        Vector<const StructMember*, 8> members;
        for (const StructMember* member : builtin_members) {
            // The attributes must travel with the member, as the builtin attribute is what makes
            // the pipeline supply its value.
            Vector<const Attribute*, 4> attributes;
            ctx.ctx.Clone(attributes, member->attributes);
            members.Push(b.Member(Src(), b.Ident(ctx.ctx.Clone(member->name->symbol)),
                                  ctx.ctx.Clone(member->type), std::move(attributes)));
        }
        const Symbol builtins_struct = b.Symbols().New("");
        b.AST()->AddTypeDecl(b.Struct(Src(), b.Ident(builtins_struct), std::move(members)));
        const Symbol builtins_param = b.Symbols().New("");
        new_params.Push(b.create<Parameter>(b.Ident(builtins_param), b.ty(builtins_struct),
                                            VectorRef<const Attribute*>{}));
        // Copies the builtins into the variable one by one, so the body still finds them under the
        // old names. The copies are registered ahead of the preamble, which may read vertex_index
        // or instance_index through this variable.
        for (const StructMember* member : builtin_members) {
            const Symbol member_name = ctx.ctx.Clone(member->name->symbol);
            ctx.ctx.InsertFront(
                entry->body->statements,
                b.Assign(Src(), b.MemberAccessor(Src(), Name(param_name), b.Ident(member_name)),
                         b.MemberAccessor(Src(), Name(builtins_param), b.Ident(member_name))));
        }
    }

    /// The statements that fill every location input from the vertex buffers; null when there
    /// are none, or after an error.
    const BlockStatement* BuildPullingPreamble() {
        Vector<const Statement*, 8> statements;
        for (uint32_t slot = 0; slot < cfg.buffer_layouts.size(); slot++) {
            const VertexBufferLayout& layout = cfg.buffer_layouts[slot];
            // Buffers are indexed in u32 words, so a stride must be a whole number of them: 12
            // bytes are 3 words, while 10 bytes cannot be expressed.
            if (layout.array_stride % 4 != 0) {
                b.Diagnostics().AddError(
                    diag::System::Transform,
                    "WebGPU requires that vertex stride must be a multiple of 4 bytes, but "
                    "VertexPulling array stride for buffer " +
                        std::to_string(slot) + " was " + std::to_string(layout.array_stride) +
                        " bytes");
                return nullptr;
            }
            // Any step mode other than kVertex is treated as stepping per instance.
            const ExpressionFactory& source = layout.step_mode != VertexStepMode::kVertex
                                                  ? instance_index_source
                                                  : vertex_index_source;
            // When no index source was recorded for the step mode, a zero stands in and the layout
            // reads from its first element.
            const Expression* index = source ? source() : U32(0);
            const Symbol base = b.Symbols().New("buffer_array_base_" + std::to_string(slot));
            // Converts the element index into a word index. A stride of 16 gives index * 4u, and a
            // stride of 0 gives index * 0u, so that all invocations read the same element. At a
            // stride of 4 an element is one word and the index serves unchanged.
            if (layout.array_stride != 4) {
                index = Binary(core::BinaryOp::kMultiply, index, U32(layout.array_stride / 4));
            }
            // Computed once per layout and named, so that the loads of its attributes refer to the
            // symbol and do not repeat the multiplication.
            statements.Push(b.Decl(b.Let(Src(), base, index)));

            for (const VertexAttributeDescriptor& attribute : layout.attributes) {
                std::optional<LocationInput> input = location_inputs.Get(attribute.shader_location);
                // The layout may describe attributes the shader does not take; no load is
                // generated for them.
                if (!input) {
                    continue;
                }
                const VertexComponents shader = ClassifyShaderType(input->type);
                const VertexComponents fetched = ClassifyVertexFormat(attribute.format);
                if (!IsCompatible(shader.kind, fetched.kind)) {
                    b.Diagnostics().AddError(
                        diag::System::Transform,
                        "VertexAttributeDescriptor for location " +
                            std::to_string(attribute.shader_location) + " has format " +
                            std::string(ToString(attribute.format)) + " but shader expects " +
                            input->type->FriendlyName());
                    return nullptr;
                }
                const Expression* value =
                    FetchAttribute(base, attribute.offset, slot, attribute.format);
                if (value == nullptr) {
                    return nullptr;
                }
                // Conversion comes before the width is adapted, so that the padding below combines
                // f16 values with literals for an f16 vector. It uses the fetched width, since the
                // value still has the components of the format.
                if (shader.kind == VertexComponentKind::kF16) {
                    value =
                        fetched.width == 1
                            ? b.Call(Src(), Name("f16"), value)
                            : b.Call(Src(), b.ty.vec(Src(), ScalarType("f16"), fetched.width).expr,
                                     value);
                }
                if (shader.width < fetched.width) {
                    static constexpr const char* kSwizzles[] = {"", "x", "xy", "xyz"};
                    // The shader width is smaller than a fetched width of at most 4, so 1 to 3 are
                    // the values to expect. For example, unorm8x4 read into a vec2<f32> takes the
                    // swizzle "xy".
                    if (shader.width < 1 || shader.width > 3) {
                        KEST_UNREACHABLE << shader.width;
                        return nullptr;
                    }
                    value = b.MemberAccessor(Src(), value, b.Ident(Src(), kSwizzles[shader.width]));
                } else if (shader.width > fetched.width) {
                    // Missing components are filled from (0, 0, 0, 1) by position. A float32x2
                    // read into a vec4<f32> runs i over 2 and 3 and gives vec4<f32>(value, 0.0,
                    // 1.0); a float32 read into a vec3<f32> gets two zeros.
                    Vector<const Expression*, 4> args{value};
                    const bool is_float = shader.kind == VertexComponentKind::kF32 ||
                                          shader.kind == VertexComponentKind::kF16;
                    for (uint32_t i = fetched.width; i < shader.width; i++) {
                        const int64_t fill = i == 3 ? 1 : 0;
                        // Unsuffixed literals adapt to the constructor's element type: 0.0 can
                        // become f32 or f16, and 0 can become i32 or u32.
                        args.Push(
                            is_float ? static_cast<const Expression*>(
                                           b.Literal(Src(), static_cast<double>(fill),
                                                     FloatLiteralExpression::Suffix::kNone))
                                     : b.Literal(Src(), fill, IntLiteralExpression::Suffix::kNone));
                    }
                    value = b.Call(Src(), CreateASTTypeFor(ctx, input->type).expr, std::move(args));
                }
                statements.Push(b.Assign(Src(), input->expr(), value));
            }
        }
        // This happens with no layouts at all; any layout contributes at least its base index,
        // even if none of its attributes is used.
        if (statements.IsEmpty()) {
            return nullptr;
        }
        // The enclosing block keeps the base indices out of the scope of the shader's own
        // statements, while the variables it assigns are declared outside it and remain visible.
        return b.Block(Src(), std::move(statements));
    }

    // Fetching.

    /// The u32 word that starts at byte `offset` of the element at word `base` of slot `slot`,
    /// as `format` (float32, uint32 or sint32).
    const Expression* LoadPrimitive(Symbol base,
                                    uint32_t offset,
                                    uint32_t slot,
                                    VertexFormat format) {
        const Expression* word = nullptr;
        if (offset % 4 != 0) {
            // Straddles two words: the high bytes of one and the low bytes of the next.
            const uint32_t aligned = offset & ~3u;
            // Offset 6 gives aligned 4 and shift 16: word 1 shifted right by 16 supplies the lower
            // half and word 2 shifted left by 16 the upper half. The shift is 8, 16 or 24 here, so
            // neither shift amount reaches 32, which WGSL does not allow for a u32.
            const uint32_t shift = 8 * (offset % 4);
            // Both recursive calls pass a multiple of 4 and so take the other branch, ending the
            // recursion. They ask for kUint32 to combine raw bits; the requested format is applied
            // to the joined word.
            const Expression* low = LoadPrimitive(base, aligned, slot, VertexFormat::kUint32);
            const Expression* high = LoadPrimitive(base, aligned + 4, slot, VertexFormat::kUint32);
            word = Binary(core::BinaryOp::kOr, Binary(core::BinaryOp::kShiftRight, low, U32(shift)),
                          Binary(core::BinaryOp::kShiftLeft, high, U32(32 - shift)));
        } else {
            // The byte offset becomes a word offset: 12 gives base + 3u, and 0 uses the base
            // alone.
            const Expression* index =
                offset > 0 ? Binary(core::BinaryOp::kAdd, Name(base), U32(offset / 4))
                           : static_cast<const Expression*>(Name(base));
            word = b.IndexAccessor(Src(),
                                   b.MemberAccessor(Src(), Name(VertexBufferSymbol(slot)),
                                                    b.Ident(VertexDataMemberSymbol())),
                                   index);
        }
        // A bitcast reinterprets the stored bits, where a conversion such as f32(word) would turn
        // them into the number that the bits spell as an integer.
        switch (format) {
            case VertexFormat::kUint32:
                return word;
            case VertexFormat::kSint32:
                return b.Bitcast(Src(), ScalarType("i32"), word);
            case VertexFormat::kFloat32:
                return b.Bitcast(Src(), ScalarType("f32"), word);
            default:
                KEST_UNREACHABLE << "invalid format for LoadPrimitive"
                                 << static_cast<uint32_t>(format);
                return nullptr;
        }
    }

    /// vecN<`element`> of `count` primitives `stride` bytes apart.
    const Expression* LoadVector(Symbol base,
                                 uint32_t offset,
                                 uint32_t slot,
                                 uint32_t stride,
                                 std::string_view element,
                                 VertexFormat element_format,
                                 uint32_t count) {
        Vector<const Expression*, 4> components;
        for (uint32_t i = 0; i < count; i++) {
            // With offset 8 and stride 4, three components come from bytes 8, 12 and 16. Each goes
            // through LoadPrimitive separately, so an unaligned offset is handled per component.
            components.Push(LoadPrimitive(base, offset + stride * i, slot, element_format));
        }
        return VecOf(count, element, std::move(components));
    }

    /// The 16 bits at byte `offset` in the high half of a u32, the low half zero.
    const Expression* LoadHighHalf(Symbol base, uint32_t offset, uint32_t slot) {
        const uint32_t aligned = offset & ~3u;
        const Expression* low = LoadPrimitive(base, aligned, slot, VertexFormat::kUint32);
        // The shift depends on where the pair lies in its word. At offset 1 it occupies bits 8 to
        // 23, so a left shift by 8 brings it to bits 16 to 31, and the mask clears the byte that
        // came up from below.
        switch (offset % 4) {
            // Shifting by 16 pushes the upper two bytes out and brings in zeros, so no mask is
            // needed.
            case 0:
                return Binary(core::BinaryOp::kShiftLeft, low, U32(16));
            case 1:
                return Binary(core::BinaryOp::kAnd, Binary(core::BinaryOp::kShiftLeft, low, U32(8)),
                              U32(0xffff0000u));
            case 2:
                return Binary(core::BinaryOp::kAnd, low, U32(0xffff0000u));
            default: {
                // At offset 3 the pair straddles two words, and just this case loads the second
                // one. low >> 8 puts the first byte at bits 16 to 23, high << 24 puts the second
                // at bits 24 to 31, and the mask drops what remains of the first word.
                const Expression* high =
                    LoadPrimitive(base, aligned + 4, slot, VertexFormat::kUint32);
                return Binary(
                    core::BinaryOp::kAnd,
                    Binary(core::BinaryOp::kOr, Binary(core::BinaryOp::kShiftLeft, high, U32(24)),
                           Binary(core::BinaryOp::kShiftRight, low, U32(8))),
                    U32(0xffff0000u));
            }
        }
    }

    /// The 16 bits at byte `offset` in the low half of a u32, the high half zero.
    const Expression* LoadLowHalf(Symbol base, uint32_t offset, uint32_t slot) {
        const uint32_t aligned = offset & ~3u;
        const Expression* low = LoadPrimitive(base, aligned, slot, VertexFormat::kUint32);
        // Mirrors LoadHighHalf for the unpack4x8 builtins, which take their first two components
        // from the lower 16 bits. At offset 1 the pair moves down by 8, and the mask removes the
        // byte left above it.
        switch (offset % 4) {
            case 0:
                return Binary(core::BinaryOp::kAnd, low, U32(0xffffu));
            case 1:
                return Binary(core::BinaryOp::kAnd,
                              Binary(core::BinaryOp::kShiftRight, low, U32(8)), U32(0xffffu));
            case 2:
                // A right shift of a u32 brings in zeros, so the upper half is already clear.
                return Binary(core::BinaryOp::kShiftRight, low, U32(16));
            default: {
                // low >> 24 leaves the first byte at bits 0 to 7 and high << 8 puts the second at
                // bits 8 to 15; the mask removes the further bytes of the second word.
                const Expression* high =
                    LoadPrimitive(base, aligned + 4, slot, VertexFormat::kUint32);
                return Binary(
                    core::BinaryOp::kAnd,
                    Binary(core::BinaryOp::kOr, Binary(core::BinaryOp::kShiftLeft, high, U32(8)),
                           Binary(core::BinaryOp::kShiftRight, low, U32(24))),
                    U32(0xffffu));
            }
        }
    }

    /// `value` << `shifts` >> `down`, on whole vectors.
    const Expression* ShiftPair(const Expression* value,
                                Vector<uint32_t, 4> shifts,
                                uint32_t down) {
        // The lane count follows from the number of shifts and must equal the width of `value`. It
        // is read before `shifts` is moved. The left shift brings the wanted field to the top of
        // its lane, discarding what was above it, and the right shift brings it down. On i32 lanes
        // that right shift is arithmetic and extends the sign, so a byte 0xFF ends up as -1.
        const auto width = static_cast<uint32_t>(shifts.Length());
        return Binary(core::BinaryOp::kShiftRight,
                      Binary(core::BinaryOp::kShiftLeft, value, U32Vec(width, std::move(shifts))),
                      U32Vec(width, {down}));
    }

    const Expression* Call(std::string_view callee, const Expression* arg) {
        return b.Call(Src(), Name(callee), arg);
    }

    const Expression* Swizzle(const Expression* value, std::string_view components) {
        return b.MemberAccessor(Src(), value, b.Ident(Src(), components));
    }

    // Keeps the bits and changes just the type, which makes the right shift in ShiftPair
    // sign-extending.
    const Expression* AsI32(const Expression* value) {
        return b.Bitcast(Src(), ScalarType("i32"), value);
    }

    /// The value of the attribute at byte `offset` of the element at word `base` of slot
    /// `slot`, as `format` delivers it.
    const Expression* FetchAttribute(Symbol base,
                                     uint32_t offset,
                                     uint32_t slot,
                                     VertexFormat format) {
        // Takes a byte offset within the element, so word(offset + 4) is the next four bytes.
        // Unaligned offsets are left to LoadPrimitive.
        auto word = [&](uint32_t byte) {
            return LoadPrimitive(base, byte, slot, VertexFormat::kUint32);
        };
        switch (format) {
            case VertexFormat::kUint8x2:
                // The high half holds the first byte at bits 16 to 23 and the second at 24 to 31.
                // Bytes 1 and 2 give 0x02010000; shifted left by 8 and 0, then right by 24, the
                // lanes become 1 and 2.
                return ShiftPair(VecOf(2, "u32", {LoadHighHalf(base, offset, slot)}), {8, 0}, 24);
            case VertexFormat::kUint8x4:
                // The first byte is the lowest of the word and needs the largest shift: 0x04030201
                // becomes (1, 2, 3, 4).
                return ShiftPair(VecOf(4, "u32", {word(offset)}), {24, 16, 8, 0}, 24);
            case VertexFormat::kSint8x2:
                return ShiftPair(VecOf(2, "i32", {AsI32(LoadHighHalf(base, offset, slot))}), {8, 0},
                                 24);
            case VertexFormat::kSint8x4:
                return ShiftPair(VecOf(4, "i32", {AsI32(word(offset))}), {24, 16, 8, 0}, 24);
            case VertexFormat::kUnorm8x2:
                // The builtin returns four components; the last two come from the zeroed upper
                // half and are dropped by the swizzle.
                return Swizzle(Call("unpack4x8unorm", LoadLowHalf(base, offset, slot)), "xy");
            case VertexFormat::kUnorm8x4:
                return Call("unpack4x8unorm", word(offset));
            case VertexFormat::kSnorm8x2:
                return Swizzle(Call("unpack4x8snorm", LoadLowHalf(base, offset, slot)), "xy");
            case VertexFormat::kSnorm8x4:
                return Call("unpack4x8snorm", word(offset));
            case VertexFormat::kUint16x2:
                // The first component is the lower half: 0x00020001 becomes (1, 2).
                return ShiftPair(VecOf(2, "u32", {word(offset)}), {16, 0}, 16);
            case VertexFormat::kUint16x4:
                // The swizzle puts the first word in lanes 0 and 1 and the second in lanes 2 and
                // 3; the shifts then select the lower and the upper half within each pair.
                return ShiftPair(Swizzle(VecOf(2, "u32", {word(offset), word(offset + 4)}), "xxyy"),
                                 {16, 0, 16, 0}, 16);
            case VertexFormat::kSint16x2:
                return ShiftPair(VecOf(2, "i32", {AsI32(word(offset))}), {16, 0}, 16);
            case VertexFormat::kSint16x4:
                return ShiftPair(
                    Swizzle(VecOf(2, "i32", {AsI32(word(offset)), AsI32(word(offset + 4))}),
                            "xxyy"),
                    {16, 0, 16, 0}, 16);
            case VertexFormat::kUnorm16x2:
                return Call("unpack2x16unorm", word(offset));
            case VertexFormat::kUnorm16x4:
                // Each call returns a vec2<f32>, and the constructor joins the two in order.
                return VecOf(4, "f32",
                             {Call("unpack2x16unorm", word(offset)),
                              Call("unpack2x16unorm", word(offset + 4))});
            case VertexFormat::kSnorm16x2:
                return Call("unpack2x16snorm", word(offset));
            case VertexFormat::kSnorm16x4:
                return VecOf(4, "f32",
                             {Call("unpack2x16snorm", word(offset)),
                              Call("unpack2x16snorm", word(offset + 4))});
            case VertexFormat::kFloat16x2:
                return Call("unpack2x16float", word(offset));
            case VertexFormat::kFloat16x4:
                return VecOf(4, "f32",
                             {Call("unpack2x16float", word(offset)),
                              Call("unpack2x16float", word(offset + 4))});
            case VertexFormat::kFloat32:
                return LoadPrimitive(base, offset, slot, VertexFormat::kFloat32);
            case VertexFormat::kFloat32x2:
            case VertexFormat::kFloat32x3:
            case VertexFormat::kFloat32x4:
                // The component count comes from kFormats, which lets the three widths share one
                // call.
                return LoadVector(base, offset, slot, 4, "f32", VertexFormat::kFloat32,
                                  ClassifyVertexFormat(format).width);
            case VertexFormat::kUint32:
                return LoadPrimitive(base, offset, slot, VertexFormat::kUint32);
            case VertexFormat::kUint32x2:
            case VertexFormat::kUint32x3:
            case VertexFormat::kUint32x4:
                return LoadVector(base, offset, slot, 4, "u32", VertexFormat::kUint32,
                                  ClassifyVertexFormat(format).width);
            case VertexFormat::kSint32:
                return LoadPrimitive(base, offset, slot, VertexFormat::kSint32);
            case VertexFormat::kSint32x2:
            case VertexFormat::kSint32x3:
            case VertexFormat::kSint32x4:
                return LoadVector(base, offset, slot, 4, "i32", VertexFormat::kSint32,
                                  ClassifyVertexFormat(format).width);
            case VertexFormat::kUnorm10_10_10_2: {
                auto f32 = [&](double value) {
                    return b.Literal(Src(), value, FloatLiteralExpression::Suffix::kF);
                };
                // From the lowest bit, the fields are 10, 10, 10 and 2 bits wide. The word is
                // copied into four lanes, shifted down by each field's start and masked to its
                // width, so 0xC00003FF gives (1023, 0, 0, 3).
                const Expression* bits =
                    Binary(core::BinaryOp::kAnd,
                           Binary(core::BinaryOp::kShiftRight, VecOf(4, "u32", {word(offset)}),
                                  U32Vec(4, {0, 10, 20, 30})),
                           U32Vec(4, {1023, 1023, 1023, 3}));
                // The integers are converted by value and divided by the largest value of their
                // field, so the lanes run from 0 to 1; (1023, 0, 0, 3) becomes (1, 0, 0, 1).
                return Binary(core::BinaryOp::kDivide, VecOf(4, "f32", {bits}),
                              VecOf(4, "f32", {f32(1023), f32(1023), f32(1023), f32(3)}));
            }
        }
        // Reached by a value that has no case above. The null makes BuildPullingPreamble give up
        // without a block.
        KEST_UNREACHABLE << "format " << static_cast<uint32_t>(format);
        return nullptr;
    }

    const Program& src;
    const Config cfg;
    ProgramBuilder b;
    program::CloneContext ctx;
    // Keyed by shader location. The parameter methods fill it, and the preamble looks up each
    // vertex attribute in it.
    Hashmap<uint32_t, LocationInput, 8> location_inputs;
    // Empty until the shader's own builtin or an added parameter supplies it; Process tests for
    // that before adding one.
    ExpressionFactory vertex_index_source;
    ExpressionFactory instance_index_source;
    Symbol vertex_data_member;
    Hashmap<uint32_t, Symbol, 4> buffer_symbols;
    // Parameters of the replacement function, gathered while Process runs and moved into the new
    // function at its end.
    Vector<const Parameter*, 8> new_params;
};

VertexPulling::VertexPulling() = default;
VertexPulling::~VertexPulling() = default;

Transform::ApplyResult VertexPulling::Apply(const Program& src,
                                            const DataMap& inputs,
                                            DataMap&) const {
    // The rewriting depends on semantic information, so an invalid program is turned away before a
    // State is built.
    if (!src.IsValid()) {
        return std::nullopt;
    }
    // A Config passed in `inputs` replaces the stored one as a whole; the two are not merged.
    Config cfg = cfg_;
    if (const Config* given = inputs.Get<Config>()) {
        cfg = *given;
    }
    State state(src, cfg);
    return state.Run();
}

}  // namespace kest::ast::transform
