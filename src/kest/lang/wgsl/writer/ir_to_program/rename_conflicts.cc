// RenameConflicts: a walk that simulates WGSL's lexical scopes over the IR module.

#include "kest/lang/wgsl/writer/ir_to_program/rename_conflicts.h"

#include <string>
#include <string_view>

#include "kest/lang/core/ir/constant.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/control_instruction.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/function.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/multi_in_block.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl::writer {

namespace {

namespace ir = core::ir;
namespace ty = core::type;

/// A structure that WGSL predeclares (the result structures of some builtins).
bool IsBuiltinStruct(const ty::Struct* s) {
    const std::string_view name = s->Name().NameView();
    return !name.empty() && name[0] == '_';
}

// Walks the module in the order its declarations and uses will appear in WGSL, keeping a stack of
// scopes as it goes. Declare enters names and settles clashes inside one scope; CheckResolvesTo
// tests each use against the stack and renames what would hide the intended declaration. Names are
// read from the module at each step, so a rename takes effect for all later lookups.
class State {
  public:
    explicit State(ir::Module& mod) : mod_(mod) {}

    void Run() {
        // Module scope stays at the bottom of the stack for the whole walk; DeclareModuleScope
        // reaches it through Front(), so it must be pushed first.
        scopes_.Push(Scope{});
        DeclareModuleScope();
        for (ir::Instruction* inst : *mod_.root_block) {
            Process(inst);
        }
        for (ir::Function* func : mod_.functions) {
            // Parameters and the outermost statements of the body share this one scope, as WGSL
            // requires. A local with a parameter's name is therefore a clash, and the local is
            // renamed, not treated as shadowing.
            scopes_.Push(Scope{});
            for (ir::FunctionParam* param : func->Params()) {
                CheckTypeNames(param->Type());
                if (Symbol name = mod_.NameOf(param); name.IsValid()) {
                    Declare(scopes_.Back(), param, name.NameView());
                }
            }
            for (ir::Instruction* inst : *func->Block()) {
                Process(inst);
            }
            scopes_.Pop();
        }
        scopes_.Clear();
    }

  private:
    /// From identifier text to what it declares; null stands for what WGSL predeclares.
    using Scope = Hashmap<std::string_view, const CastableBase*, 8>;

    ir::Module& mod_;
    // Innermost scope last, so lookups run from the back.
    Vector<Scope, 8> scopes_;

    // Enters module-scope names before anything is processed, because WGSL lets them be used ahead
    // of their declaration. Structures go first: they cannot be renamed, so a variable or function
    // with the same name has to be the one that gives way.
    void DeclareModuleScope() {
        Scope& scope = scopes_.Front();
        for (CastableBase* node : mod_.Types().Arena().Objects()) {
            if (auto* s = node->As<ty::Struct>(); s != nullptr && !IsBuiltinStruct(s)) {
                Declare(scope, s, s->Name().NameView());
            }
        }
        for (ir::Instruction* inst : *mod_.root_block) {
            for (ir::InstructionResult* result : inst->Results()) {
                if (Symbol name = mod_.NameOf(result); name.IsValid()) {
                    Declare(scope, result, name.NameView());
                }
            }
        }
        for (ir::Function* func : mod_.functions) {
            if (Symbol name = mod_.NameOf(func); name.IsValid()) {
                Declare(scope, func, name.NameView());
            }
        }
    }

    void ProcessBlock(ir::Block* block) {
        if (block == nullptr) {
            return;
        }
        for (ir::Instruction* inst : *block) {
            Process(inst);
        }
    }

    void Process(ir::Instruction* inst) {
        // Operands are checked before the results are declared, since a WGSL declaration comes
        // into scope after its own initializer. An inner `x` computed from an outer `x` thus still
        // reads the outer one.
        for (ir::Value* operand : inst->Operands()) {
            if (operand == nullptr) {
                continue;
            }
            if (Symbol name = mod_.NameOf(operand); name.IsValid()) {
                CheckResolvesTo(name.NameView(), operand);
            }
            // A constant has its type written out in the text, for example in `vec3<f32>(1.0f)`,
            // so the names in that type must resolve too.
            if (auto* c = operand->As<ir::Constant>()) {
                CheckTypeNames(c->Type());
            }
        }
        if (auto* loop = inst->As<ir::Loop>()) {
            // The three scopes nest: the body sees what the initializer declares, and the
            // continuing block sees both. The general branch below gives sibling scopes instead,
            // so loops have to be handled before it.
            scopes_.Push(Scope{});
            ProcessBlock(loop->Initializer());
            scopes_.Push(Scope{});
            ProcessBlock(loop->Body());
            scopes_.Push(Scope{});
            ProcessBlock(loop->Continuing());
            scopes_.Pop();
            scopes_.Pop();
            scopes_.Pop();
        } else if (auto* control = inst->As<ir::ControlInstruction>()) {
            control->ForeachBlock([&](ir::Block* block) {
                // Each block gets a scope of its own, so the two branches of an if may use the
                // same name without a rename.
                scopes_.Push(Scope{});
                ProcessBlock(block);
                scopes_.Pop();
            });
        } else if (inst->IsAnyOf<ir::Var, ir::Construct>()) {
            if (ir::InstructionResult* result = inst->Result()) {
                CheckTypeNames(result->Type());
            }
        } else if (auto* core_call = inst->As<ir::CoreBuiltinCall>()) {
            // A builtin is called by its plain name. If a value named `max` is visible at a call
            // of `max`, that value is the one renamed.
            CheckResolvesTo(core::ToString(core_call->Func()), nullptr);
        } else if (auto* wgsl_call = inst->As<wgsl::ir::BuiltinCall>()) {
            // The WGSL text names the builtin just as it names a core one.
            CheckResolvesTo(wgsl::ToString(wgsl_call->Func()), nullptr);
        }
        // Root block results were entered earlier by DeclareModuleScope; meeting them again here
        // is harmless, because Declare accepts the same declaration twice.
        for (ir::InstructionResult* result : inst->Results()) {
            if (Symbol name = mod_.NameOf(result); name.IsValid()) {
                Declare(scopes_.Back(), result, name.NameView());
            }
        }
    }

    // Peels a type from the outside in and checks each name that spelling it needs. For
    // `ptr<function, vec4<f32>>` that is the access mode, `function`, `vec4` and `f32`.
    void CheckTypeNames(const ty::Type* type) {
        while (type != nullptr) {
            if (type->Is<ty::Scalar>()) {
                // Held in a local because CheckResolvesTo takes a view of the text.
                const std::string name = type->FriendlyName();
                CheckResolvesTo(name, nullptr);
                return;
            }
            if (auto* v = type->As<ty::Vector>()) {
                CheckResolvesTo("vec" + std::to_string(v->Width()), nullptr);
                type = v->ElementType();
            } else if (auto* m = type->As<ty::Matrix>()) {
                CheckResolvesTo(
                    "mat" + std::to_string(m->Columns()) + "x" + std::to_string(m->Rows()),
                    nullptr);
                type = m->ElementType();
            } else if (auto* p = type->As<ty::Pointer>()) {
                CheckResolvesTo(core::ToString(p->Access()), nullptr);
                CheckResolvesTo(core::ToString(p->AddressSpace()), nullptr);
                type = p->StoreType();
            } else if (auto* s = type->As<ty::Struct>()) {
                // A user's structure must resolve to its own declaration, while a predeclared one
                // was left out of module scope and is checked against null.
                CheckResolvesTo(s->Name().NameView(), IsBuiltinStruct(s) ? nullptr : s);
                return;
            } else {
                return;
            }
        }
    }

    // Makes `identifier` mean `expected` at this point of the walk. It searches outward, renaming
    // each declaration in the way, until it meets the expected one. With a null `expected` nothing
    // entered by Declare matches, so declarations of that name are renamed in all open scopes.
    void CheckResolvesTo(std::string_view identifier, const CastableBase* expected) {
        for (size_t i = scopes_.Length(); i > 0; --i) {
            Scope& scope = scopes_[i - 1];
            auto found = scope.Find(identifier);
            const CastableBase* const* decl = found.Get();
            if (decl == nullptr) {
                continue;
            }
            if (*decl == expected) {
                return;
            }
            // Copied out first, because `decl` points into the map entry that Remove deletes.
            const CastableBase* hiding = *decl;
            scope.Remove(identifier);
            Rename(hiding, identifier);
        }
    }

    // The first declaration of a name in a scope keeps it, and a different one that follows is
    // renamed. The same name in an outer scope is left alone here, as shadowing is legal until a
    // use needs the outer declaration.
    void Declare(Scope& scope, const CastableBase* decl, std::string_view identifier) {
        auto found = scope.Find(identifier);
        if (const CastableBase* const* existing = found.Get()) {
            if (*existing != decl) {
                Rename(decl, identifier);
            }
            return;
        }
        // Keys view the text held by the module's symbol table, which outlives the walk.
        scope.Add(mod_.symbol_table.Register(identifier).NameView(), decl);
    }

    void Rename(const CastableBase* decl, std::string_view old_name) {
        if (auto* value = decl->As<ir::Value>()) {
            // Derives an unused name from the old one. Since it is new to the module's symbol
            // table, it need not be entered in a scope to avoid a clash.
            const Symbol fresh = mod_.symbol_table.New(old_name);
            // The scopes hold const pointers because they also refer to structure types; the value
            // itself belongs to the mutable module.
            mod_.SetName(const_cast<ir::Value*>(value), fresh);
            return;
        }
        // Structure names are fixed once the type exists.
        KEST_ICE << "unhandled type for renaming: " << decl->ClassRecord().name;
    }
};

}  // namespace

Result<SuccessType> RenameConflicts(core::ir::Module& mod) {
    // An invalid module is turned away before the walk, so the caller gets the validator's reasons
    // and no name has been changed.
    if (auto valid = core::ir::ValidateAndDump(mod, "RenameConflicts transform");
        valid != Success) {
        return valid;
    }
    State(mod).Run();
    return Success;
}

}  // namespace kest::wgsl::writer
