// SingleEntryPoint: the walk over the module-scope declarations that keeps what one entry point
// needs.

#include "kest/lang/wgsl/ast/transform/single_entry_point.h"

#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/const.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {
namespace {

/// Whether `type_decl` declares an override-sized array that uses an override outside `used`.
bool UsesOtherOverrides(const Program& src,
                        const TypeDecl* type_decl,
                        const UniqueVector<const sem::GlobalVariable*, 0>& used) {
    auto* array = ExactlyAs<core::type::Array>(src.TypeOf(type_decl));
    if (array == nullptr) {
        return false;
    }
    // Null is taken to mean that the size names no override, as in array<i32, 4>, so a fixed-size
    // array stays whatever the entry point uses.
    const sem::Info::OverrideList* overrides = src.Sem().ReferencedOverrides(array);
    if (overrides == nullptr) {
        return false;
    }
    // One override outside the set is enough to drop the declaration. Apply drops that override
    // too, so a kept copy would name something that no longer exists. If only n is used,
    // array<i32, n> stays and array<i32, (m * 2)> goes.
    for (const sem::GlobalVariable* override : *overrides) {
        if (!used.Contains(override)) {
            return true;
        }
    }
    return false;
}

// Tells whether the source already fixes the override's id. Apply adds an attribute only when this
// is false, so that an override never ends up with two.
bool HasIdAttribute(const Override* override) {
    for (const Attribute* attribute : override->attributes) {
        if (attribute->Is<IdAttribute>()) {
            return true;
        }
    }
    return false;
}

}  // namespace

SingleEntryPoint::Config::Config(std::string entry_point_name)
    : entry_point(std::move(entry_point_name)) {}
SingleEntryPoint::Config::Config(const Config&) = default;
SingleEntryPoint::Config::~Config() = default;
SingleEntryPoint::Config& SingleEntryPoint::Config::operator=(const Config&) = default;

SingleEntryPoint::SingleEntryPoint() = default;
SingleEntryPoint::~SingleEntryPoint() = default;

// Builds the reduced program in one walk over the declarations of src, which is only read: each
// declaration is either cloned through ctx into b or left out. Bad input gives a program carrying
// an error instead of a skipped result.
Transform::ApplyResult SingleEntryPoint::Apply(const Program& src,
                                               const DataMap& inputs,
                                               DataMap&) const {
    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);

    const Config* config = inputs.Get<Config>();
    if (config == nullptr) {
        return ErrorProgram(b, std::string("missing transform data for ") + ClassRecord().name);
    }

    const Function* entry_point = nullptr;
    for (const Function* function : src.AST()->functions) {
        // Being an entry point is tested along with the name, so a plain function of that name
        // does not match and the search ends in the "not found" error below.
        if (function->IsEntryPoint() && function->name->symbol.NameView() == config->entry_point) {
            entry_point = function;
            break;
        }
    }
    if (entry_point == nullptr) {
        return ErrorProgram(b, "entry point '" + config->entry_point + "' not found");
    }

    // The sets that decide what stays hang on this semantic node, so the walk cannot start without
    // it.
    const sem::Function* sem_entry_point = src.Sem().Get(entry_point);
    if (sem_entry_point == nullptr) {
        KEST_ICE << "entry point '" << config->entry_point << "' has no semantic information";
        return wgsl::resolver::Resolve(b);
    }
    // Holds semantic nodes, not syntax nodes, so each declaration below is first mapped to its
    // sem::GlobalVariable before the lookup. The set also covers what called functions reference,
    // and it decides overrides, variables and override-sized arrays alike.
    const auto& used = sem_entry_point->TransitivelyReferencedGlobals();

    Module* module = b.AST();
    // Walks in source order, so the declarations that stay keep their relative order; only the
    // entry point is moved.
    for (const Node* decl : src.AST()->global_declarations) {
        // As also accepts classes derived from TypeDecl, so structs and aliases both land here,
        // while the other branches ask for one exact class.
        if (auto* type_decl = decl->As<TypeDecl>()) {
            if (!UsesOtherOverrides(src, type_decl, used)) {
                module->AddTypeDecl(ctx.ctx.Clone(type_decl));
            }
        } else if (auto* override = ExactlyAs<Override>(decl)) {
            auto* global = ExactlyAs<sem::GlobalVariable>(src.Sem().Get(override));
            if (global == nullptr || !used.Contains(global)) {
                continue;
            }
            // An explicit @id is cloned along with the override's other attributes, so only an id
            // that was assigned implicitly has to be written out.
            if (!HasIdAttribute(override)) {
                // Keep the id the resolver chose: the pipeline names the override by it.
                auto* id = b.Literal(b.CurrentSource(), int64_t{global->OverrideId()},
                                     IntLiteralExpression::Suffix::kNone);
                // This must come before the Clone of the override below, which picks up the
                // registered insertion. If implicit_a had id 0 and implicit_b id 1, and only
                // implicit_b stays, it becomes @id(1); without the attribute, resolving the result
                // would number it 0.
                ctx.ctx.InsertFront(override->attributes, b.create<IdAttribute>(id));
            }
            module->AddGlobalVariable(ctx.ctx.Clone(override));
        } else if (auto* var = ExactlyAs<Var>(decl)) {
            auto* global = src.Sem().Get<sem::GlobalVariable>(var);
            // A variable the entry point does not reach is dropped even if it has a binding.
            if (global != nullptr && used.Contains(global)) {
                module->AddGlobalVariable(ctx.ctx.Clone(var));
            }
        } else if (auto* constant = ExactlyAs<Const>(decl)) {
            // Constants skip the lookup in the used set because type declarations and assertions
            // that are kept regardless of use may name them.
            module->AddGlobalVariable(ctx.ctx.Clone(constant));
        } else if (auto* function = ExactlyAs<Function>(decl)) {
            if (function == entry_point) {
                continue;  // it comes last
            }
            const sem::Function* sem_function = src.Sem().Get(function);
            // Other entry points drop out here as well, since WGSL does not let a function call an
            // entry point.
            if (sem_function != nullptr &&
                sem_entry_point->TransitivelyCalledFunctions().Contains(sem_function)) {
                module->AddFunction(ctx.ctx.Clone(function));
            }
        } else if (auto* enable = ExactlyAs<Enable>(decl)) {
            module->AddEnable(ctx.ctx.Clone(enable));
        } else if (auto* directive = ExactlyAs<DiagnosticDirective>(decl)) {
            module->AddDiagnosticDirective(ctx.ctx.Clone(directive));
        } else if (auto* assertion = ExactlyAs<ConstAssert>(decl)) {
            // Already checked, and it can only name constants, which are all kept.
            module->AddConstAssert(ctx.ctx.Clone(assertion));
        } else {
            // A new kind of module-scope declaration needs its own branch above, or it ends up
            // here.
            KEST_UNREACHABLE << "unhandled global declaration: " << decl->ClassRecord().name;
        }
    }

    // WGSL lets module-scope declarations appear in any order, so putting the entry point after
    // its callees does not change the meaning.
    module->AddFunction(ctx.ctx.Clone(entry_point));
    // The clones carry syntax only; resolving computes their semantic information afresh,
    // including the override ids, which is why the walk pinned them.
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
