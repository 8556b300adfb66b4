// raise::PassMatrixByPointer: parameters that hold a matrix are passed as pointers to a copy,
// for drivers that mishandle matrices passed by value.

#include "kest/lang/spirv/writer/raise/pass_matrix_by_pointer.h"

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/struct.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::spirv::writer::raise {
namespace {

// Rewrites functions that take matrices by value, together with the calls to them. Process picks
// the functions by asking TypeHoldsMatrix about their parameters; TransformFunction then swaps
// each such parameter for a pointer, loads it at the top of the body and gives the calls variables
// to point at. Signature and calls have to change together, since the pointer takes the position
// of the old value. Callers and callees can come in either order: a caller's parameter that is
// passed on gives way to its load, whether it is by then still an argument or already a variable's
// initializer.
struct State {
    core::ir::Module& ir;
    // Has to stay below ir: members are initialized in declaration order, and the initializers of
    // b and ty both read ir.
    core::ir::Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    /// The answers of TypeHoldsMatrix for structures, which would otherwise be walked once per
    /// path to each member when they share member types.
    Hashmap<const core::type::Struct*, bool, 8> structs_holding_matrices{};

    // Recurses through array elements and struct members, so a struct with an array<mat3x3<f32>,
    // 2> counts. A pointer to a matrix does not, so a replaced parameter is not picked again.
    bool TypeHoldsMatrix(const core::type::Type* type) {
        if (type == nullptr) {
            return false;
        }
        if (core::ir::IsExactly<core::type::Matrix>(type)) {
            return true;
        }
        if (core::ir::IsExactly<core::type::Array>(type)) {
            return TypeHoldsMatrix(type->As<core::type::Array>()->ElementType());
        }
        auto* str = type->As<core::type::Struct>();
        if (str == nullptr) {
            return false;
        }
        // Asks whether an answer is stored, not what it is, so a stored false ends the walk as
        // well.
        if (auto known = structs_holding_matrices.Get(str)) {
            return *known;
        }
        bool holds_matrix = false;
        for (const core::type::StructMember* member : str->Members()) {
            if (TypeHoldsMatrix(member->Type())) {
                holds_matrix = true;
                break;
            }
        }
        structs_holding_matrices.Add(str, holds_matrix);
        return holds_matrix;
    }

    void Process() {
        const Vector<core::ir::Function*, 8> functions(ir.functions);
        for (core::ir::Function* func : functions) {
            bool holds_matrix = false;
            for (core::ir::FunctionParam* param : func->Params()) {
                holds_matrix = holds_matrix || TypeHoldsMatrix(param->Type());
            }
            if (holds_matrix) {
                TransformFunction(func);
            }
        }
    }

    void TransformFunction(core::ir::Function* func) {
        Vector<core::ir::FunctionParam*, 4> params;
        for (core::ir::FunctionParam* param : func->Params()) {
            if (!TypeHoldsMatrix(param->Type())) {
                params.Push(param);
                continue;
            }
            const core::type::Pointer* ptr =
                ty.GetPtr(core::AddressSpace::kFunction, param->Type(), core::Access::kReadWrite);
            core::ir::FunctionParam* replacement = b.FunctionParam(ptr);
            core::ir::Load* load = b.Load(replacement);
            // Prepending puts the load ahead of the uses in the body. It also reverses the loads:
            // for matrix parameters a and b, the load of b ends up first.
            func->Block()->Prepend(load);
            param->ReplaceAllUsesWith(load->Result());

            // Each earlier parameter, changed or not, has pushed one entry, so the length is this
            // parameter's position: in g(a, x, b), b finds two entries and gets index 2.
            const size_t index = params.Length();
            func->ForEachUse([&](core::ir::Usage use) {
                if (!core::ir::IsExactly<core::ir::UserCall>(use.instruction)) {
                    return;
                }
                auto* call = use.instruction->As<core::ir::UserCall>();
                const auto args = call->Args();
                if (index >= args.Length()) {
                    // A call missing the argument is left as it is.
                    (void)args[index];
                    return;
                }
                core::ir::Value* arg = args[index];
                if (arg == nullptr || arg->Type() == nullptr) {
                    return;
                }
                core::ir::Var* var = b.Var(ty.GetPtr(core::AddressSpace::kFunction, arg->Type(),
                                                     core::Access::kReadWrite));
                var->SetInitializer(arg);
                var->InsertBefore(call);
                // Replaces only the argument operand; the call still uses func, so the uses being
                // walked stay the same.
                call->SetOperand(core::ir::UserCall::kArgsOperandOffset + index, var->Result());
            });
            params.Push(replacement);
        }
        // Set only now because the loop above iterates over the function's current parameters.
        func->SetParams(params);
    }
};

}  // namespace

Result<SuccessType> PassMatrixByPointer(core::ir::Module& mod) {
    return core::ir::transform::RunTransform(mod, "PassMatrixByPointer transform", [&] {
        State state{mod};
        state.Process();
    });
}

}  // namespace kest::spirv::writer::raise
