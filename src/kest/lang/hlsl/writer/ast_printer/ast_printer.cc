// ASTPrinter: the frame, module-scope declarations, types and structures of the HLSL printer.

#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"

#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/transform/renamer.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/helpers/check_supported_extensions.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

using ast::transform::IsExactly;

namespace {

/// The storage-texture component type of `format`; null for a format without one.
const char* StorageTextureComponent(core::TexelFormat format) {
    // The result has four components whatever the format's channel count: kR32Float and
    // kRgba32Float both give "float4", and kRg32Uint gives "uint4". Only the kind of number,
    // float, signed or unsigned, chooses the case. EmitTextureType turns the null of the default
    // case into an internal error, so a format that is to be printed needs a case here.
    switch (format) {
        case core::TexelFormat::kBgra8Unorm:
        case core::TexelFormat::kR32Float:
        case core::TexelFormat::kRg32Float:
        case core::TexelFormat::kRgba16Float:
        case core::TexelFormat::kRgba32Float:
        case core::TexelFormat::kRgba8Snorm:
        case core::TexelFormat::kRgba8Unorm:
            return "float4";
        case core::TexelFormat::kR32Sint:
        case core::TexelFormat::kRg32Sint:
        case core::TexelFormat::kRgba16Sint:
        case core::TexelFormat::kRgba32Sint:
        case core::TexelFormat::kRgba8Sint:
            return "int4";
        case core::TexelFormat::kR32Uint:
        case core::TexelFormat::kRg32Uint:
        case core::TexelFormat::kRgba16Uint:
        case core::TexelFormat::kRgba32Uint:
        case core::TexelFormat::kRgba8Uint:
            return "uint4";
        default:
            return nullptr;
    }
}

/// Moves `declarations` ahead of line `first` of `buffer`, the first line of the module-scope
/// declaration that named them.
void PlaceAhead(TextGenerator::TextBuffer& declarations,
                TextGenerator::TextBuffer* buffer,
                size_t first) {
    // With nothing pending the buffer is left alone, so callers can ask after a declaration that
    // named nothing without adding a stray blank line.
    if (declarations.lines.empty()) {
        return;
    }
    // A blank line parts them from the declaration that names them.
    declarations.Append("");
    // `first` equals the line count when the declaration wrote no line of its own; the pending
    // lines then go at the end. Otherwise the insertion pushes the declaration down, below what it
    // names.
    if (first < buffer->lines.size()) {
        buffer->Insert(declarations, first, 0);
    } else {
        buffer->Append(declarations);
    }
    // Emptied so that the next call does not place the same declarations a second time.
    declarations.Clear();
}

/// " : register(<letter><binding>[, space<group>])".
void PrintRegister(StringStream& out, char letter, const BindingPoint& point) {
    out << " : register(" << letter << point.binding;
    // Group 0 is HLSL's default space and is left out. For letter 't' and binding 3 the text is "
    // : register(t3)" in group 0 and " : register(t3, space2)" in group 2.
    if (point.group != 0) {
        out << ", space" << point.group;
    }
    out << ")";
}

// The elements of each type and constant are counted once, held past the zero values' limit,
// for every budget: each is made of the same floor and factor.
static_assert(core::kMaxStoredValueElements == core::kMaxZeroValueElements &&
              core::kStoredValueElementsPerNode == core::kZeroValueElementsPerNode);
static_assert(core::kMaxConstantCopyElements == core::kMaxZeroValueElements &&
              core::kConstantCopyElementsPerNode == core::kZeroValueElementsPerNode);

}  // namespace

// Each budget is built from a floor, a factor per node and the node count of `program`, so larger
// modules may print more. `zero_value_elements_of_` takes its bound from `zero_value_elements_`,
// which must therefore be initialised before it. `symbols_` wraps the program's own symbols, the
// table that fresh names are drawn from. `sem_` points into `program` until Builder() is first
// called, so the program must outlive the printer.
ASTPrinter::ASTPrinter(const Program& program,
                       std::shared_ptr<const PrintedMemoryAccess> memory_access)
    : program_(program),
      symbols_(SymbolTable::Wrap(program.Symbols())),
      sem_(&program.Sem()),
      memory_access_(std::move(memory_access)),
      printed_constant_scalars_(core::kMaxPrintedConstantScalars,
                                core::kPrintedConstantScalarsPerNode,
                                program.ASTNodes().Count(),
                                "syntax-tree node"),
      zero_value_elements_(core::kMaxZeroValueElements,
                           core::kZeroValueElementsPerNode,
                           program.ASTNodes().Count(),
                           core::kSyntaxTreeNodes),
      stored_value_elements_(core::kMaxStoredValueElements,
                             core::kStoredValueElementsPerNode,
                             program.ASTNodes().Count(),
                             core::kSyntaxTreeNodes),
      constant_copy_elements_(core::kMaxConstantCopyElements,
                              core::kConstantCopyElementsPerNode,
                              program.ASTNodes().Count(),
                              core::kSyntaxTreeNodes),
      zero_value_elements_of_(zero_value_elements_.Limit()) {}

ASTPrinter::~ASTPrinter() = default;

// The builder is made on the first call only, since wrapping the program is work that many modules
// do not need. From then on `sem_` points at the builder's semantic information instead of the
// program's, so a reference to the earlier one should not be kept across the first call.
ProgramBuilder& ASTPrinter::Builder() {
    if (builder_ == nullptr) [[unlikely]] {
        builder_ = std::make_unique<ProgramBuilder>(ProgramBuilder::Wrap(program_));
        sem_ = &builder_->Sem();
    }
    return *builder_;
}

// Recording an error does not stop the printing. The functions here return false right after it,
// and that result is what carries the failure up to Generate.
void ASTPrinter::AddError(const std::string& message) {
    diagnostics_.AddError(diag::System::Writer, message);
}

// The name is made through `symbols_`, so it is registered there and a later request cannot
// receive it again. The returned string is a copy that does not depend on the symbol table.
std::string ASTPrinter::UniqueIdentifier(std::string_view prefix) {
    return std::string(symbols_.New(prefix).NameView());
}

// Writes the whole module into the main buffer and returns false at the first failure, when the
// text may be incomplete. Each declaration is printed first and what it turned out to need is then
// moved ahead of it; the helpers go in last, at the top. The list below holds the extensions that
// pass the first check, which does not promise that each use of them can be printed: a
// push_constant variable is still refused in EmitGlobalVariable.
bool ASTPrinter::Generate() {
    const Vector<wgsl::Extension, 8> supported{
        wgsl::Extension::kBrisalinDisableUniformityAnalysis,
        wgsl::Extension::kBrisalinExperimentalDp4a,
        wgsl::Extension::kBrisalinExperimentalFullPtrParameters,
        wgsl::Extension::kBrisalinExperimentalPushConstant,
        wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture,
        wgsl::Extension::kBrisalinExperimentalSubgroups,
        wgsl::Extension::kF16,
        wgsl::Extension::kBrisalinInternalDualSourceBlending,
    };
    if (!wgsl::CheckSupportedExtensions("HLSL", *program_.AST(), diagnostics_, supported)) {
        return false;
    }
    if (memory_access_ != nullptr && !PrepareMemoryAccess()) {
        return false;
    }

    // The text is about six characters a node, in lines of about 35: room for a little more,
    // so that the buffer is not copied as it grows (pages of the room left unused are never
    // touched).
    const size_t nodes = program_.ASTNodes().Count();
    // The first argument is room for characters, the second for lines: 10,000 nodes reserve 80,000
    // characters and 2,500 lines, against an expected 60,000 characters in about 1,700 lines.
    main_buffer_.Reserve(nodes * 8, nodes / 4);

    const ClassInfo* last_kind = nullptr;
    size_t last_padding_line = 0;
    // HLSL needs every declaration ahead of its uses, which the transforms' helpers need not
    // be: the declarations go in dependency order, which is declaration order wherever that
    // already has them ahead.
    const sem::Module* module = Sem().Module();
    if (module == nullptr) {
        KEST_ICE << "program without a semantic module";
        return false;
    }
    // Blank lines go between declarations of different kinds and ahead of every function.
    auto space = [&](const ClassInfo* kind, bool function) {
        // No blank line goes ahead of the first declaration, nor straight after another one. The
        // second test matters for declarations that print nothing, such as a module-scope const:
        // the blank line written for it leaves the line count at `last_padding_line`, so the next
        // declaration does not add another. The starting value 0 does the same while the buffer is
        // still empty.
        if (current_buffer_->lines.size() != last_padding_line && last_kind != nullptr &&
            (last_kind != kind || function)) {
            Line();
            last_padding_line = current_buffer_->lines.size();
        }
        last_kind = kind;
    };
    auto print = [&](const ast::Node* decl) {
        if (auto* global = decl->As<ast::Variable>()) {
            return EmitGlobalVariable(global);
        }
        if (auto* str = decl->As<ast::Struct>()) {
            auto* sem = Sem().Get<sem::Struct>(str);
            if (sem == nullptr) {
                KEST_ICE << "structure without semantic information";
                return false;
            }
            const auto& usage = sem->AddressSpaceUsage();
            const size_t buffers = (usage.Contains(core::AddressSpace::kStorage) ? 1u : 0u) +
                                   (usage.Contains(core::AddressSpace::kUniform) ? 1u : 0u);
            // A structure used only in storage and uniform buffers is not declared, because those
            // buffers are written as ByteAddressBuffer and as uint4 arrays that never name it.
            // Used in storage and uniform, it has two bits set and `buffers` is 2, so it is
            // skipped; used in storage and function, it has two bits against 1 and is printed. One
            // with no recorded use compares 0 with 0 and is skipped too, unless `written_structs_`
            // holds it.
            if (static_cast<size_t>(std::popcount(usage.Mask())) != buffers ||
                written_structs_.Contains(sem)) {
                return EmitStructType(current_buffer_, sem);
            }
            return true;
        }
        if (auto* func = decl->As<ast::Function>()) {
            return func->IsEntryPoint() ? EmitEntryPointFunction(func) : EmitFunction(func);
        }
        KEST_ICE << "unhandled module-scope declaration: " << decl->ClassRecord().name;
        return false;
    };
    auto emit = [&](const ast::Node* decl) {
        // These declarations have no HLSL text. They return before `space`, so they neither add a
        // blank line nor change the kind that the next declaration is compared with.
        if (decl->IsAnyOf<ast::Alias, ast::DiagnosticDirective, ast::Enable, ast::ConstAssert>()) {
            return true;
        }
        space(&decl->ClassRecord(), decl->Is<ast::Function>());
        // Taken after `space`, so that what is hoisted lands between the blank line and the
        // declaration.
        const size_t first = current_buffer_->lines.size();
        if (!print(decl)) {
            return false;
        }
        // The constants go first because both calls insert at the same line: the typedefs, placed
        // second, end up above the constants, whose declarations may spell them. Swapping the
        // calls would put a typedef below its use.
        PlaceConstantDeclarations(first);
        PlaceTypeDeclarations(first);
        return true;
    };
    if (memory_access_ == nullptr) {
        for (const ast::Node* decl : module->DependencyOrderedDeclarations()) {
            if (!emit(decl)) {
                return false;
            }
        }
    } else {
        // The order of the transforms' output, with the functions they would have declared.
        const ClassInfo* function_kind = &ClassInfo::Of<ast::Function>();
        // An entry is one of three things: a declaration of the program, a position that only asks
        // for function spacing, or a node for which access functions are to be declared.
        for (const PrintedMemoryAccess::Placed& placed : memory_access_->order) {
            if (placed.decl != nullptr) {
                if (!emit(placed.decl)) {
                    return false;
                }
                continue;
            }
            // Nothing is printed for this entry, but the spacing and `last_kind` change as if a
            // function stood here, so the blank lines match the order being followed.
            if (placed.functions_for == nullptr) {
                space(function_kind, true);
                continue;
            }
            const std::vector<const AccessFunction*>* functions =
                declared_for_.Find(placed.functions_for).Get();
            // A node without an entry in `declared_for_` gives a null list, which the loop
            // condition treats as empty.
            for (size_t i = 0; functions != nullptr && i < functions->size(); ++i) {
                const AccessFunction* fn = (*functions)[i];
                space(function_kind, true);
                const size_t first = current_buffer_->lines.size();
                // An intrinsic function gets its spacing but no text. Several in a row still leave
                // a single blank line, since `space` does not pad twice at the same line count.
                if (!fn->intrinsic && !EmitAccessFunction(*fn)) {
                    return false;
                }
                PlaceTypeDeclarations(first);
            }
        }
    }

    // Only the declarations of the module print constants; any that another part named go first,
    // with the typedefs they spell.
    PlaceConstantDeclarations(0);
    PlaceTypeDeclarations(0);
    // The helpers are inserted after all other placing, so they end up above the leftover
    // constants and typedefs too. Helper text therefore cannot rely on a typedef that waits in
    // `type_declarations_`; EmitStructType keeps to this by writing typedefs into the helpers
    // themselves.
    if (!helpers_.lines.empty()) {
        if (current_buffer_->lines.empty()) {
            current_buffer_->Append(helpers_);
        } else {
            current_buffer_->Insert(helpers_, 0, 0);
        }
    }
    return true;
}

// Constants collect in their own buffer while a declaration is being printed, because its line is
// not finished at the moment it names them. `first` must be a line index in `current_buffer_`
// taken before that declaration was printed.
void ASTPrinter::PlaceConstantDeclarations(size_t first) {
    PlaceAhead(constant_declarations_, current_buffer_, first);
}

void ASTPrinter::PlaceTypeDeclarations(size_t first) {
    PlaceAhead(type_declarations_, current_buffer_, first);
}

// Chooses the printer by the exact node class, then by address space. A class derived from Var,
// Override or Const matches none of the tests and reaches the internal error at the end, rather
// than being printed as its base class.
bool ASTPrinter::EmitGlobalVariable(const ast::Variable* global) {
    if (global->Is<ast::Var>() && IsExactly<ast::Var>(global)) {
        auto* sem = Sem().Get<sem::GlobalVariable>(global);
        if (sem == nullptr) {
            KEST_ICE << "module-scope variable without semantic information";
            return false;
        }
        switch (sem->AddressSpace()) {
            case core::AddressSpace::kUniform:
                return EmitUniformVariable(global, sem);
            case core::AddressSpace::kStorage:
                return EmitStorageVariable(global, sem);
            case core::AddressSpace::kHandle:
                return EmitHandleVariable(global, sem);
            case core::AddressSpace::kPrivate:
                return EmitPrivateVariable(sem);
            case core::AddressSpace::kWorkgroup:
                return EmitWorkgroupVariable(sem);
            case core::AddressSpace::kPushConstant:
                AddError("unhandled address space push_constant");
                return false;
            default:
                KEST_ICE << "unhandled address space " << core::ToString(sem->AddressSpace());
                return false;
        }
    }
    if (IsExactly<ast::Override>(global)) {
        AddError(
            "override-expressions should have been removed with the SubstituteOverride transform");
        return false;
    }
    // A module-scope const writes nothing at its own place and counts as success.
    if (IsExactly<ast::Const>(global)) {
        return true;
    }
    KEST_ICE << "unhandled global variable type " << global->ClassRecord().name;
    return false;
}

// The declared type is not spelled: the block holds one array of uint4 under the variable's name,
// large enough for the type's bytes. A variable without a binding point falls back to group 0,
// binding 0, which prints as register(b0).
bool ASTPrinter::EmitUniformVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    const BindingPoint point = sem->BindingPoint().value_or(BindingPoint{});
    const core::type::Type* type = sem->Type()->UnwrapRef();
    const std::string name(var->name->symbol.NameView());
    {
        // The scope ends this line's writer before the member line is begun, which keeps the lines
        // in order; the scope below does the same for the indentation.
        auto out = Line();
        out << "cbuffer cbuffer_" << name;
        PrintRegister(out, 'b', point);
        out << " {";
    }
    {
        ScopedIndent indent(this);
        // The size is rounded up to whole 16-byte rows: 16 bytes give (16 + 15) / 16 = 1 element
        // and 20 bytes give 35 / 16 = 2. EmitType uses the same formula for the uniform address
        // space, so the two have to change together.
        Line() << "uint4 " << name << "[" << ((type->Size() + 15u) / 16u) << "];";
    }
    Line() << "};";
    return true;
}

// The prefix and the register letter both follow from `read_only` and must agree, as HLSL binds
// read-only buffers to t registers and writable ones to u. With read access at binding 0 of group
// 0 the line is "ByteAddressBuffer b : register(t0);", and with read_write at binding 2 of group 1
// it is "RWByteAddressBuffer b : register(u2, space1);". The store type is not spelled, so
// runtime-sized arrays raise no problem here.
bool ASTPrinter::EmitStorageVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    const BindingPoint point = sem->BindingPoint().value_or(BindingPoint{});
    const bool read_only = sem->Access() == core::Access::kRead;
    auto out = Line();
    out << (read_only ? "" : "RW") << "ByteAddressBuffer " << var->name->symbol.NameView();
    PrintRegister(out, read_only ? 't' : 'u', point);
    out << ";";
    return true;
}

bool ASTPrinter::EmitHandleVariable(const ast::Variable* var, const sem::GlobalVariable* sem) {
    const core::type::Type* type = sem->Type()->UnwrapRef();
    auto out = Line();
    if (!EmitTypeAndName(out, type, sem->AddressSpace(), sem->Access(),
                         std::string(var->name->symbol.NameView()))) {
        return false;
    }
    char letter = 0;
    // Storage textures are tested ahead of textures in general, since they are textures as well
    // and a writable one would otherwise get 't'. Only read access gives 't', matching the "RW"
    // that EmitTextureType writes for other accesses.
    if (auto* storage = type->As<core::type::StorageTexture>()) {
        letter = storage->Access() == core::Access::kRead ? 't' : 'u';
    } else if (type->Is<core::type::Texture>()) {
        letter = 't';
    } else if (type->Is<core::type::Sampler>()) {
        letter = 's';
    }
    // A handle that is neither a texture nor a sampler has no letter and is declared without a
    // register.
    if (letter != 0) {
        PrintRegister(out, letter, sem->BindingPoint().value_or(BindingPoint{}));
    }
    out << ";";
    return true;
}

bool ASTPrinter::EmitPrivateVariable(const sem::GlobalVariable* var) {
    const ast::Variable* decl = var->Declaration();
    const core::type::Type* type = var->Type()->UnwrapRef();
    auto out = Line();
    out << "static ";
    if (!EmitTypeAndName(out, type, var->AddressSpace(), var->Access(),
                         std::string(decl->name->symbol.NameView()))) {
        return false;
    }
    out << " = ";
    // The variable gets a value in either case: its own initialiser, or the zero value of its
    // type, which WGSL prescribes for a private variable declared without one.
    if (decl->initializer != nullptr) {
        if (!EmitExpression(out, decl->initializer)) {
            return false;
        }
    } else if (!EmitZeroValue(out, type)) {
        return false;
    }
    out << ";";
    return true;
}

bool ASTPrinter::EmitWorkgroupVariable(const sem::GlobalVariable* var) {
    const ast::Variable* decl = var->Declaration();
    const core::type::Type* type = var->Type()->UnwrapRef();
    auto out = Line();
    out << "groupshared ";
    if (!EmitTypeAndName(out, type, var->AddressSpace(), var->Access(),
                         std::string(decl->name->symbol.NameView()))) {
        return false;
    }
    // Unlike a private variable, one without an initialiser is declared bare, with no zero value
    // written.
    if (decl->initializer != nullptr) {
        out << " = ";
        if (!EmitExpression(out, decl->initializer)) {
            return false;
        }
    }
    out << ";";
    return true;
}

// Gives the name under which a structure is both declared and used, so all text that names a
// structure has to come through here. An ordinary name is returned as it is. One that begins with
// two underscores, or is longer than kMaxSpelledNameBytes, is replaced by a fresh name.
std::string ASTPrinter::StructName(const core::type::Struct* str) {
    const std::string_view name = str->Name().NameView();
    const bool internal = name.size() >= 2 && name[0] == '_' && name[1] == '_';
    if (!internal && name.size() <= kMaxSpelledNameBytes) {
        return std::string(name);
    }
    // The replacement is remembered per structure. Asking for a fresh name at each use would give
    // a different one every time, and the uses would no longer match the declaration.
    auto it = builtin_struct_names_.find(str);
    if (it != builtin_struct_names_.end()) {
        return it->second;
    }
    // HLSL never sees a leading double underscore; a long name lends the fresh one its start, cut
    // where a character begins.
    std::string_view hint = internal ? name.substr(2) : name;
    // The length is measured on the whole name, while the hint has already lost its underscores,
    // so a long internal name is shortened from its third character on.
    if (name.size() > kMaxSpelledNameBytes) {
        hint = ast::transform::Renamer::LongNameHint(hint);
    }
    // The start of a long name may be a word of HLSL's.
    std::string fresh(
        ast::transform::Renamer::NewName(symbols_, hint, ast::transform::Renamer::WordList::kHlsl)
            .NameView());
    builtin_struct_names_.emplace(str, fresh);
    return fresh;
}

// An empty result means that the builtin has no semantic here; EmitStructType reports that as
// "unsupported builtin".
std::string ASTPrinter::BuiltinSemanticName(core::BuiltinValue builtin) {
    switch (builtin) {
        case core::BuiltinValue::kFragDepth:
            return "SV_Depth";
        case core::BuiltinValue::kFrontFacing:
            return "SV_IsFrontFace";
        case core::BuiltinValue::kGlobalInvocationId:
            return "SV_DispatchThreadID";
        case core::BuiltinValue::kInstanceIndex:
            return "SV_InstanceID";
        case core::BuiltinValue::kLocalInvocationId:
            return "SV_GroupThreadID";
        case core::BuiltinValue::kLocalInvocationIndex:
            return "SV_GroupIndex";
        case core::BuiltinValue::kPosition:
            return "SV_Position";
        case core::BuiltinValue::kSampleIndex:
            return "SV_SampleIndex";
        case core::BuiltinValue::kSampleMask:
            return "SV_Coverage";
        case core::BuiltinValue::kVertexIndex:
            return "SV_VertexID";
        case core::BuiltinValue::kWorkgroupId:
            return "SV_GroupID";
        default:
            return "";
    }
}

// Each word ends in a space, so the result can stand directly before the type: linear with
// centroid sampling gives "noperspective centroid ". The names cross over between the languages:
// WGSL's linear is without perspective correction, HLSL's noperspective, while WGSL's perspective
// is what HLSL calls linear.
std::string ASTPrinter::InterpolationModifiers(core::InterpolationType type,
                                               core::InterpolationSampling sampling) {
    std::string modifiers;
    switch (type) {
        case core::InterpolationType::kFlat:
            modifiers += "nointerpolation ";
            break;
        case core::InterpolationType::kLinear:
            modifiers += "noperspective ";
            break;
        case core::InterpolationType::kPerspective:
            modifiers += "linear ";
            break;
        default:
            break;
    }
    switch (sampling) {
        case core::InterpolationSampling::kCentroid:
            modifiers += "centroid ";
            break;
        case core::InterpolationSampling::kSample:
            modifiers += "sample ";
            break;
        // Other samplings add no word. The result is empty only if the type added none either, and
        // EmitStructType refuses that case.
        default:
            break;
    }
    return modifiers;
}

bool ASTPrinter::EmitStructType(TextBuffer* buffer, const core::type::Struct* str) {
    // Add returns false for a structure already recorded, so asking again is a successful no-op
    // and the structure is written once, in the buffer of the first request. It is recorded before
    // its members are printed.
    if (!emitted_structs_.Add(str)) {
        return true;
    }
    // The typedefs of the members go ahead of the structure: with the module-scope declaration
    // being printed, or in the helpers, which go ahead of everything, when it is printed there.
    TextBuffer* typedefs = buffer == &helpers_ ? &helpers_ : &type_declarations_;
    for (const core::type::StructMember* member : str->Members()) {
        auto* array = member->Type()->As<core::type::Array>();
        // This loop has to finish before the "struct" line is written, since a typedef appended to
        // `helpers_` later would land inside the structure. Arrays that can be spelled in place,
        // or that already have a typedef, are passed over by NeedsTypedef.
        if (array != nullptr && NeedsTypedef(array) && !DeclareArrayTypedefs(array, typedefs)) {
            return false;
        }
    }
    Line(buffer) << "struct " << StructName(str) << " {";
    buffer->IncrementIndent();
    const auto& uses = str->PipelineStageUses();
    for (const core::type::StructMember* member : str->Members()) {
        std::string pre;
        std::string post;
        const core::type::StructMemberAttributes& attributes = member->Attributes();
        if (attributes.location) {
            const uint32_t location = *attributes.location;
            // The semantic for a location depends on the stage and direction, so the structure
            // must serve exactly one of them.
            if (std::popcount(uses.Mask()) != 1) {
                KEST_ICE << "invalid entry point IO struct uses";
            }
            // Vertex outputs and fragment inputs share the TEXCOORD semantic, so location 2 is
            // TEXCOORD2 on both sides of the interface and the stages link by it.
            if (uses.Contains(core::type::PipelineStageUsage::kVertexInput) ||
                uses.Contains(core::type::PipelineStageUsage::kVertexOutput) ||
                uses.Contains(core::type::PipelineStageUsage::kFragmentInput)) {
                post += " : TEXCOORD" + std::to_string(location);
            } else if (uses.Contains(core::type::PipelineStageUsage::kFragmentOutput)) {
                // With dual-source blending the index is added to the location: location 0 with
                // index 1 becomes SV_Target1.
                post += " : SV_Target" +
                        std::to_string(attributes.index ? location + *attributes.index : location);
            } else {
                KEST_ICE << "invalid use of location attribute";
            }
        }
        if (attributes.builtin) {
            const std::string semantic = BuiltinSemanticName(*attributes.builtin);
            if (semantic.empty()) {
                AddError("unsupported builtin");
                // The early returns undo the indentation raised above, so the buffer's level is
                // the same on failure as on success.
                buffer->DecrementIndent();
                return false;
            }
            post += " : " + semantic;
        }
        if (attributes.interpolation) {
            const std::string modifiers = InterpolationModifiers(attributes.interpolation->first,
                                                                 attributes.interpolation->second);
            if (modifiers.empty()) {
                AddError("unsupported interpolation");
                buffer->DecrementIndent();
                return false;
            }
            pre += modifiers;
        }
        if (attributes.invariant) {
            pre += "precise ";
        }
        // The line is begun only after the attributes have been checked, so an unsupported builtin
        // or interpolation leaves no partial member line.
        auto out = Line(buffer);
        out << pre;
        // The undefined address space makes EmitType spell the member's value type rather than a
        // buffer or a uint4 array.
        if (!EmitTypeAndName(out, member->Type(), core::AddressSpace::kUndefined,
                             core::Access::kReadWrite, std::string(member->Name().NameView()))) {
            buffer->DecrementIndent();
            return false;
        }
        out << post << ";";
    }
    buffer->DecrementIndent();
    Line(buffer) << "};";
    return true;
}

// HLSL puts array sizes after the name, so the name has to be handed down to EmitType, which
// reports whether it placed it. For "float a[4]" it did; for "float a", or an array spelled by its
// typedef, the name is added here after a space. An empty name prints the type alone.
bool ASTPrinter::EmitTypeAndName(StringStream& out,
                                 const core::type::Type* type,
                                 core::AddressSpace address_space,
                                 core::Access access,
                                 std::string_view name) {
    bool name_printed = false;
    if (!EmitType(out, type, address_space, access, name, &name_printed)) {
        return false;
    }
    if (!name.empty() && !name_printed) {
        out << " " << name;
    }
    return true;
}

// Walks from the outermost array inwards collecting sizes, then prints the innermost element, the
// name and the sizes in that order: array<array<f32, 3>, 4> named a becomes "float a[4][3]". An
// array too deep for that is printed as a typedef's name, with `*name_printed` left alone so that
// the caller appends the name. With `typedef_declaration` set the depth limit is not applied and
// an inner typedef ends the walk.
bool ASTPrinter::EmitArrayType(StringStream& out,
                               const core::type::Array* array,
                               core::AddressSpace address_space,
                               core::Access access,
                               std::string_view name,
                               bool* name_printed,
                               bool typedef_declaration) {
    Vector<uint32_t, 4> sizes;
    const core::type::Type* base = array;
    while (auto* arr = base->As<core::type::Array>()) {
        const bool named =
            arr != array && !array_typedefs_.IsEmpty() && array_typedefs_.Contains(arr);
        // The inner typedef becomes the element of this declaration, and EmitType below prints its
        // name.
        if (named && typedef_declaration) {
            break;
        }
        if (arr->Count()->Is<core::type::RuntimeArrayCount>()) {
            KEST_ICE << "runtime arrays may only exist in storage buffers, which should have "
                        "been transformed into a ByteAddressBuffer";
            return false;
        }
        const std::optional<uint32_t> count = arr->ConstantCount();
        if (!count) {
            AddError(
                "array size is an override-expression, when expected a "
                "constant-expression.\nWas the SubstituteOverride transform run?");
            return false;
        }
        // `sizes` already holds the permitted number of levels when this test meets one more
        // array, so exactly kMaxSpelledArrayDepth levels are still spelled out.
        // DeclareArrayTypedefs calls back with `typedef_declaration` set, which cannot reach this
        // branch, so the recursion ends there.
        if (named || (sizes.Length() == kMaxSpelledArrayDepth && !typedef_declaration)) {
            // Spelled out, the array would take more levels than a use may, or hold a typedef:
            // it becomes one.
            if (!DeclareArrayTypedefs(array, &type_declarations_)) {
                return false;
            }
            const std::string* typedef_name = array_typedefs_.Find(array).Get();
            if (typedef_name == nullptr) {
                KEST_ICE << "deep array without a typedef";
                return false;
            }
            out << *typedef_name;
            return true;
        }
        sizes.Push(*count);
        base = arr->ElementType();
    }
    if (!EmitType(out, base, address_space, access, "")) {
        return false;
    }
    if (!name.empty()) {
        out << " " << name;
        if (name_printed != nullptr) {
            *name_printed = true;
        }
    }
    for (uint32_t size : sizes) {
        out << "[" << size << "]";
    }
    return true;
}

// Tells whether a use of `array` would need a typedef that is not declared yet. It is false if
// `array` has its own typedef, and true if an inner array has one or there are more than
// kMaxSpelledArrayDepth levels. The walk stops at the first level that decides.
bool ASTPrinter::NeedsTypedef(const core::type::Array* array) const {
    uint32_t levels = 0;
    const core::type::Type* type = array;
    while (auto* arr = type->As<core::type::Array>()) {
        if (!array_typedefs_.IsEmpty() && array_typedefs_.Contains(arr)) {
            return arr != array;
        }
        if (++levels > kMaxSpelledArrayDepth) {
            return true;
        }
        type = arr->ElementType();
    }
    return false;
}

// Measures arrays from the inside out and declares a typedef wherever the spelled depth would pass
// the limit. If the limit were 2, array<array<array<array<f32, 5>, 4>, 3>, 2> would have depths 1
// and 2 for its two inner arrays, then "typedef float A[3][4][5];" for the third and "typedef A
// B[2];" for the outermost. Each array outside a typedef gets its own, so the outermost has one
// whenever the limit was passed.
bool ASTPrinter::DeclareArrayTypedefs(const core::type::Array* array, TextBuffer* into) {
    // The levels not measured yet, outermost first, and the levels that the element of the
    // innermost of them spells, none for a typedef's.
    Vector<const core::type::Array*, 32> unmeasured;
    uint32_t levels = 0;
    bool element_named = false;
    const core::type::Type* type = array;
    while (auto* arr = type->As<core::type::Array>()) {
        // The walk stops at an array measured by an earlier call, so shared inner types are
        // neither measured nor declared twice. If `array` itself is known, nothing is left to do.
        if (const uint32_t* spelled = spelled_depths_.Find(arr).Get()) {
            levels = *spelled;
            element_named = array_typedefs_.Contains(arr);
            break;
        }
        unmeasured.Push(arr);
        type = arr->ElementType();
    }
    // Going backwards handles inner arrays first, which appends their typedefs ahead of the outer
    // ones that name them.
    for (size_t i = unmeasured.Length(); i-- > 0;) {
        const core::type::Array* arr = unmeasured[i];
        if (element_named || ++levels > kMaxSpelledArrayDepth) {
            // The declaration spells the array's own stretch, whose element is a typedef's or
            // spells kMaxSpelledArrayDepth levels: whatever it names is declared already. Its
            // line is complete only then, so it is written apart and appended.
            const std::string typedef_name = UniqueIdentifier("kest_array");
            LineWriter declaration_writer(nullptr);
            StringStream& declaration = declaration_writer;
            declaration << "typedef ";
            bool name_printed = false;
            if (!EmitArrayType(declaration, arr, core::AddressSpace::kUndefined,
                               core::Access::kReadWrite, typedef_name, &name_printed,
                               /* typedef_declaration */ true)) {
                return false;
            }
            declaration << ";";
            into->Append(declaration.str());
            // Recorded only once its line is in `into`, so a failed declaration leaves no name
            // behind for uses to print. The depth becomes 0 because a use now spells just that
            // name.
            array_typedefs_.Add(arr, typedef_name);
            levels = 0;
            element_named = true;
        }
        spelled_depths_.Add(arr, levels);
    }
    return true;
}

// Examples of the result are "Texture2D<int4>" for texture_2d<i32> and "RWTexture2D<float4>" for a
// write-only rgba8unorm storage texture. Plain depth textures get no element type, which HLSL then
// takes to be float4.
bool ASTPrinter::EmitTextureType(StringStream& out, const core::type::Texture* tex) {
    if (tex->Is<core::type::ExternalTexture>()) {
        KEST_ICE << "Multiplanar external texture transform was not run.";
        return false;
    }
    auto* storage = tex->As<core::type::StorageTexture>();
    const bool ms =
        tex->IsAnyOf<core::type::MultisampledTexture, core::type::DepthMultisampledTexture>();
    if (storage != nullptr && storage->Access() != core::Access::kRead) {
        out << "RW";
    }
    out << "Texture";
    switch (tex->Dim()) {
        case core::type::TextureDimension::k1d:
            out << "1D";
            break;
        case core::type::TextureDimension::k2d:
            out << (ms ? "2DMS" : "2D");
            break;
        case core::type::TextureDimension::k2dArray:
            out << (ms ? "2DMSArray" : "2DArray");
            break;
        case core::type::TextureDimension::k3d:
            out << "3D";
            break;
        case core::type::TextureDimension::kCube:
            out << "Cube";
            break;
        case core::type::TextureDimension::kCubeArray:
            out << "CubeArray";
            break;
        default:
            KEST_UNREACHABLE << "unexpected TextureDimension " << static_cast<uint32_t>(tex->Dim());
            return false;
    }
    if (storage != nullptr) {
        const char* component = StorageTextureComponent(storage->TexelFormat());
        if (component == nullptr) {
            KEST_ICE << "Unsupported StorageTexture TexelFormat: "
                     << static_cast<uint32_t>(storage->TexelFormat());
            return false;
        }
        out << "<" << component << ">";
    } else if (tex->Is<core::type::DepthMultisampledTexture>()) {
        // HLSL's multisampled textures have no default element type, so one is written here even
        // though the depth type carries none.
        out << "<float4>";
    } else if (tex->IsAnyOf<core::type::SampledTexture, core::type::MultisampledTexture>()) {
        const core::type::Type* sampled =
            tex->Is<core::type::SampledTexture>()
                ? tex->As<core::type::SampledTexture>()->SampledType()
                : tex->As<core::type::MultisampledTexture>()->SampledType();
        out << "<";
        if (sampled->Is<core::type::F32>()) {
            out << "float4";
        } else if (sampled->Is<core::type::I32>()) {
            out << "int4";
        } else if (sampled->Is<core::type::U32>()) {
            out << "uint4";
        } else {
            KEST_ICE << "Unsupported multisampled texture type";
            return false;
        }
        out << ">";
    }
    return true;
}

// The address space is looked at before the type: uniform and storage have one buffer spelling
// each, and only the others spell the type itself. `*name_printed` is cleared first and set only
// where the name had to go inside the type, so callers need not initialise it.
bool ASTPrinter::EmitType(StringStream& out,
                          const core::type::Type* type,
                          core::AddressSpace address_space,
                          core::Access access,
                          std::string_view name,
                          bool* name_printed) {
    if (name_printed != nullptr) {
        *name_printed = false;
    }
    if (address_space == core::AddressSpace::kUniform) {
        if (type == nullptr) {
            AddError("unknown type in EmitType");
            return false;
        }
        // The name sits before the brackets, so it is reported as printed.
        out << "uint4 " << name << "[" << ((type->Size() + 15u) / 16u) << "]";
        if (name_printed != nullptr) {
            *name_printed = true;
        }
        return true;
    }
    // The type is not read in this branch, so it comes before the null check that the spellings
    // below depend on.
    if (address_space == core::AddressSpace::kStorage) {
        if (access != core::Access::kRead) {
            out << "RW";
        }
        out << "ByteAddressBuffer";
        return true;
    }
    if (type == nullptr) {
        AddError("unknown type in EmitType");
        return false;
    }
    if (auto* array = type->As<core::type::Array>()) {
        // An array with a typedef is spelled by that name from then on, even where it is the
        // element of something else. The name passed in is not placed, so `*name_printed` stays
        // false.
        if (!array_typedefs_.IsEmpty()) {
            if (const std::string* typedef_name = array_typedefs_.Find(array).Get()) {
                out << *typedef_name;
                return true;
            }
        }
        return EmitArrayType(out, array, address_space, access, name, name_printed,
                             /* typedef_declaration */ false);
    }
    if (type->Is<core::type::Bool>()) {
        out << "bool";
        return true;
    }
    if (type->Is<core::type::F32>()) {
        out << "float";
        return true;
    }
    if (type->Is<core::type::F16>()) {
        out << "float16_t";
        return true;
    }
    if (type->Is<core::type::I32>()) {
        out << "int";
        return true;
    }
    if (type->Is<core::type::U32>()) {
        out << "uint";
        return true;
    }
    if (auto* vec = type->As<core::type::Vector>()) {
        const core::type::Type* element = vec->ElementType();
        // These elements have HLSL shorthands such as "float3" and "bool2"; others, such as f16,
        // take the long form, "vector<float16_t, 3>".
        if (element
                ->IsAnyOf<core::type::F32, core::type::I32, core::type::U32, core::type::Bool>()) {
            if (!EmitType(out, element, address_space, access, "")) {
                return false;
            }
            out << vec->Width();
            return true;
        }
        out << "vector<";
        if (!EmitType(out, element, address_space, access, "")) {
            return false;
        }
        out << ", " << vec->Width() << ">";
        return true;
    }
    // The columns are written where HLSL expects rows: mat2x3<f32>, two columns of three, becomes
    // "float2x3", two rows of three. A WGSL column is thus an HLSL row, and m[i] selects the same
    // vector in both. Code that multiplies or indexes matrices depends on this.
    if (auto* mat = type->As<core::type::Matrix>()) {
        if (mat->ElementType()->Is<core::type::F16>()) {
            out << "matrix<";
            if (!EmitType(out, mat->ElementType(), address_space, access, "")) {
                return false;
            }
            out << ", " << mat->Columns() << ", " << mat->Rows() << ">";
            return true;
        }
        if (!EmitType(out, mat->ElementType(), address_space, access, "")) {
            return false;
        }
        out << mat->Columns() << "x" << mat->Rows();
        return true;
    }
    if (type->Is<core::type::Pointer>()) {
        KEST_ICE << "Attempting to emit pointer type. These should have been removed with the "
                    "SimplifyPointers transform";
        return false;
    }
    if (auto* sampler = type->As<core::type::Sampler>()) {
        out << "Sampler";
        if (sampler->IsComparison()) {
            out << "Comparison";
        }
        out << "State";
        return true;
    }
    // Only the name is written. The declaration has to come from EmitStructType, ahead of the use.
    if (auto* str = type->As<core::type::Struct>()) {
        out << StructName(str);
        return true;
    }
    if (auto* tex = type->As<core::type::Texture>()) {
        return EmitTextureType(out, tex);
    }
    // HLSL has no atomic type, so atomic<u32> is just "uint". The element is a scalar that does
    // not place the name, so `*name_printed` correctly remains false.
    if (auto* atomic = type->As<core::type::Atomic>()) {
        return EmitType(out, atomic->ElementType(), address_space, access, name);
    }
    if (type->Is<core::type::Void>()) {
        out << "void";
        return true;
    }
    // Types without a branch above end here, references among them, which is why the variable
    // printers call UnwrapRef first.
    AddError("unknown type in EmitType");
    return false;
}

}  // namespace kest::hlsl::writer
