// ASTPrinter: function calls and the buffer operations of generated access functions.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

/// The number of elements of a data type (1 to 4).
uint32_t ElementCount(Intrinsic::DataType type) {
    return static_cast<uint32_t>(type) / 4u + 1u;
}

/// The element kind of a data type: u32 0, f32 1, i32 2, f16 3.
uint32_t ElementKind(Intrinsic::DataType type) {
    return static_cast<uint32_t>(type) % 4u;
}

/// The template argument of the 16-bit loads and stores.
std::string F16TemplateArgument(uint32_t count) {
    if (count == 1) {
        return "float16_t";
    }
    return "vector<float16_t, " + std::to_string(count) + "> ";
}

}  // namespace

bool ASTPrinter::EmitFunctionCall(StringStream& out,
                                  const sem::Call* call,
                                  const sem::Function* func) {
    const ast::CallExpression* expr = call->Declaration();
    const ast::Function* decl = func->Declaration();
    for (const ast::Attribute* attr : decl->attributes) {
        if (attr->Is<CalculateArrayLength::BufferSizeIntrinsic>()) {
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ".GetDimensions(";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << ")";
            return true;
        }
    }
    bool atomic = false;
    for (const ast::Attribute* attr : decl->attributes) {
        if (auto* intrinsic = As<Intrinsic>(attr)) {
            switch (intrinsic->address_space) {
                case core::AddressSpace::kUniform:
                    return EmitUniformBufferAccess(out, expr, intrinsic);
                case core::AddressSpace::kStorage:
                    if (!intrinsic->IsAtomic()) {
                        return EmitStorageBufferAccess(out, expr, intrinsic);
                    }
                    atomic = true;
                    break;
                default:
                    KEST_UNREACHABLE
                        << "unsupported DecomposeMemoryAccess::Intrinsic address space:"
                        << core::ToString(intrinsic->address_space);
                    return false;
            }
            break;
        }
    }
    if (!atomic) {
        for (const ast::Attribute* attr : decl->attributes) {
            if (auto* wave =
                    As<ast::transform::CanonicalizeEntryPointIO::HLSLWaveIntrinsic>(attr)) {
                using Op = ast::transform::CanonicalizeEntryPointIO::HLSLWaveIntrinsic::Op;
                if (wave->op == Op::kWaveGetLaneIndex) {
                    out << "WaveGetLaneIndex()";
                    return true;
                }
                if (wave->op == Op::kWaveGetLaneCount) {
                    out << "WaveGetLaneCount()";
                    return true;
                }
                break;
            }
        }
    }
    out << decl->name->symbol.NameView() << "(";
    bool first = true;
    for (const ast::Expression* arg : expr->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ")";
    return true;
}

bool ASTPrinter::EmitUniformBufferAccess(StringStream& out,
                                         const ast::CallExpression* expr,
                                         const Intrinsic* intrinsic) {
    const ast::Expression* offset_arg = expr->args[0];
    BufferOperation operation{
        .buffer = intrinsic->Buffer()->identifier->symbol.NameView(),
        .op = intrinsic->op,
        .data_type = intrinsic->data_type,
        .offset = [&](StringStream& o) { return EmitExpression(o, offset_arg); },
    };
    auto* offset_sem = builder_.Sem().Get<sem::ValueExpression>(offset_arg);
    if (offset_sem != nullptr && offset_sem->ConstantValue() != nullptr) {
        const core::constant::Value* val = offset_sem->ConstantValue();
        KEST_ASSERT(val->Type()->Is<core::type::U32>());
        operation.constant_offset = static_cast<uint32_t>(val->ValueAs<int64_t>());
    }
    return EmitUniformLoad(out, operation);
}

bool ASTPrinter::EmitUniformLoad(StringStream& out, const BufferOperation& operation) {
    const std::string buffer(operation.buffer);
    const uint32_t data_type = static_cast<uint32_t>(operation.data_type);
    const bool f16 = data_type < 16 && ElementKind(operation.data_type) == 3;
    const bool scalar_f16 = operation.data_type == Intrinsic::DataType::kF16;

    bool constant = false;
    uint32_t bytes = 0;
    uint32_t index = 0;
    std::string so;   // the word offset, dynamic offsets only
    std::string sob;  // the byte offset of a dynamic f16 load
    std::string soi;  // the word offset of a dynamic f16 load
    if (operation.constant_offset) {
        bytes = *operation.constant_offset;
        index = bytes / 4;
        constant = true;
    } else if (scalar_f16) {
        sob = UniqueIdentifier("scalar_offset_bytes");
        soi = UniqueIdentifier("scalar_offset_index");
        {
            auto pre = Line();
            pre << "const uint " << sob << " = (";
            if (!operation.offset(pre)) {
                return false;
            }
            pre << ");";
        }
        Line() << "const uint " << soi << " = " << sob << " / 4;";
    } else {
        so = UniqueIdentifier("scalar_offset");
        auto pre = Line();
        pre << "const uint " << so << " = (";
        if (!operation.offset(pre)) {
            return false;
        }
        pre << ") / 4;";
    }
    if (operation.op != Intrinsic::Op::kLoad) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
                         << static_cast<uint32_t>(operation.op);
        return false;
    }
    const char component = "xyzw"[index % 4];
    auto word = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]." + component;
        }
        return buffer + "[" + so + " / 4][" + so + " % 4]";
    };
    auto pair = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]" +
                   ((index & 2) != 0 ? ".zw" : ".xy");
        }
        const std::string u4 = UniqueIdentifier("ubo_load");
        Line() << "uint4 " << u4 << " = " << buffer << "[" << so << " / 4];";
        return "((" + so + " & 2) ? " + u4 + ".zw : " + u4 + ".xy)";
    };
    auto quad = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]";
        }
        return buffer + "[" + so + " / 4]";
    };
    if (data_type >= 16) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: " << data_type;
        return false;
    }
    const uint32_t count = ElementCount(operation.data_type);
    const uint32_t kind = ElementKind(operation.data_type);
    const char* cast = kind == 1 ? "asfloat" : (kind == 2 ? "asint" : "");
    if (!f16) {
        std::string value;
        switch (count) {
            case 1:
                value = word();
                break;
            case 2:
                value = pair();
                break;
            case 3:
                value = quad() + ".xyz";
                break;
            default:
                value = quad();
                break;
        }
        if (kind == 0) {
            out << value;
        } else {
            out << cast << "(" << value << ")";
        }
        return true;
    }
    switch (count) {
        case 1:
            if (constant) {
                out << "float16_t(f16tof32(((" << buffer << "[" << index / 4 << "]." << component
                    << ((bytes % 4) == 0 ? ") & 0xFFFF)" : " >> 16) & 0xFFFF)") << "))";
            } else {
                out << "float16_t(f16tof32(((" << buffer << "[" << soi << " / 4][" << soi
                    << " % 4] >> (" << sob << " % 4 == 0 ? 0 : 16)) & 0xFFFF)))";
            }
            return true;
        case 2: {
            const std::string u = UniqueIdentifier("ubo_load");
            Line() << "uint " << u << " = " << word() << ";";
            out << "vector<float16_t, 2>(float16_t(f16tof32(" << u
                << " & 0xFFFF)), float16_t(f16tof32(" << u << " >> 16)))";
            return true;
        }
        case 3: {
            const std::string u = UniqueIdentifier("ubo_load");
            const std::string xz = UniqueIdentifier(u + "_xz");
            const std::string y = UniqueIdentifier(u + "_y");
            const std::string p = pair();
            Line() << "uint2 " << u << " = " << p << ";";
            Line() << "vector<float16_t, 2> " << xz << " = vector<float16_t, 2>(f16tof32(" << u
                   << " & 0xFFFF));";
            Line() << "float16_t " << y << " = f16tof32(" << u << "[0] >> 16);";
            out << "vector<float16_t, 3>(" << xz << "[0], " << y << ", " << xz << "[1])";
            return true;
        }
        default: {
            const std::string u = UniqueIdentifier("ubo_load");
            const std::string xz = UniqueIdentifier(u + "_xz");
            const std::string yw = UniqueIdentifier(u + "_yw");
            const std::string p = pair();
            Line() << "uint2 " << u << " = " << p << ";";
            Line() << "vector<float16_t, 2> " << xz << " = vector<float16_t, 2>(f16tof32(" << u
                   << " & 0xFFFF));";
            Line() << "vector<float16_t, 2> " << yw << " = vector<float16_t, 2>(f16tof32(" << u
                   << " >> 16));";
            out << "vector<float16_t, 4>(" << xz << "[0], " << yw << "[0], " << xz << "[1], " << yw
                << "[1])";
            return true;
        }
    }
}

bool ASTPrinter::EmitStorageBufferAccess(StringStream& out,
                                         const ast::CallExpression* expr,
                                         const Intrinsic* intrinsic) {
    const ast::Expression* offset_arg = expr->args[0];
    return EmitStorageOperation(
        out, BufferOperation{
                 .buffer = intrinsic->Buffer()->identifier->symbol.NameView(),
                 .op = intrinsic->op,
                 .data_type = intrinsic->data_type,
                 .offset = [&](StringStream& o) { return EmitExpression(o, offset_arg); },
                 .value = expr->args.Length() > 1 ? expr->args[1] : nullptr,
             });
}

bool ASTPrinter::EmitStorageOperation(StringStream& out, const BufferOperation& operation) {
    const std::string buffer(operation.buffer);
    const ast::Expression* value = operation.value;
    const uint32_t data_type = static_cast<uint32_t>(operation.data_type);
    if (operation.op != Intrinsic::Op::kLoad && operation.op != Intrinsic::Op::kStore) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
                         << static_cast<uint32_t>(operation.op);
        return false;
    }
    if (data_type >= 16) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: " << data_type;
        return false;
    }
    const uint32_t count = ElementCount(operation.data_type);
    const uint32_t kind = ElementKind(operation.data_type);
    const std::string suffix = count > 1 ? std::to_string(count) : "";
    if (operation.op == Intrinsic::Op::kLoad) {
        if (kind == 3) {
            out << buffer << ".Load<" << F16TemplateArgument(count) << ">(";
            if (!operation.offset(out)) {
                return false;
            }
            out << ")";
            return true;
        }
        const char* cast = kind == 1 ? "asfloat(" : (kind == 2 ? "asint(" : "");
        out << cast << buffer << ".Load" << suffix << "(";
        if (!operation.offset(out)) {
            return false;
        }
        out << ")" << (kind == 0 ? "" : ")");
        return true;
    }
    if (value == nullptr) {
        KEST_ICE << "buffer store without a value";
        return false;
    }
    if (kind == 3) {
        out << buffer << ".Store<" << F16TemplateArgument(count) << ">(";
        if (!operation.offset(out)) {
            return false;
        }
        out << ", ";
        if (!EmitExpression(out, value)) {
            return false;
        }
        out << ")";
        return true;
    }
    out << buffer << ".Store" << suffix << "(";
    if (!operation.offset(out)) {
        return false;
    }
    out << ", asuint(";
    if (!EmitTextureOrBufferCallArgument(out, value)) {
        return false;
    }
    out << "))";
    return true;
}

bool ASTPrinter::EmitStorageAtomicHelper(const ast::Function* func, const Intrinsic* intrinsic) {
    const std::string buffer(intrinsic->Buffer()->identifier->symbol.NameView());
    const std::string name(func->name->symbol.NameView());
    auto* sem = builder_.Sem().Get(func);
    if (sem == nullptr) {
        KEST_ICE << "function without semantic information";
        return false;
    }
    const core::type::Type* ret = sem->ReturnType();
    const core::type::Type* value_type =
        sem->Parameters().Length() > 1 ? sem->Parameters()[1]->Type()->UnwrapRef() : nullptr;
    const auto undefined = core::AddressSpace::kUndefined;
    const auto no_access = core::Access::kUndefined;

    auto close = [&]() {
        DecrementIndent();
        Line() << "}";
        Line();
    };
    using Op = Intrinsic::Op;
    switch (intrinsic->op) {
        case Op::kAtomicLoad: {
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset) {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "value")) {
                    DecrementIndent();
                    return false;
                }
                l << " = 0;";
            }
            Line() << buffer << ".InterlockedOr(offset, 0, value);";
            Line() << "return value;";
            close();
            return true;
        }
        case Op::kAtomicStore: {
            {
                auto l = Line();
                l << "void " << name << "(uint offset, ";
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "ignored")) {
                    DecrementIndent();
                    return false;
                }
                l << ";";
            }
            Line() << buffer << ".InterlockedExchange(offset, value, ignored);";
            close();
            return true;
        }
        case Op::kAtomicAdd:
        case Op::kAtomicSub:
        case Op::kAtomicMax:
        case Op::kAtomicMin:
        case Op::kAtomicAnd:
        case Op::kAtomicOr:
        case Op::kAtomicXor:
        case Op::kAtomicExchange: {
            const char* method = "InterlockedAdd";
            switch (intrinsic->op) {
                case Op::kAtomicMax:
                    method = "InterlockedMax";
                    break;
                case Op::kAtomicMin:
                    method = "InterlockedMin";
                    break;
                case Op::kAtomicAnd:
                    method = "InterlockedAnd";
                    break;
                case Op::kAtomicOr:
                    method = "InterlockedOr";
                    break;
                case Op::kAtomicXor:
                    method = "InterlockedXor";
                    break;
                case Op::kAtomicExchange:
                    method = "InterlockedExchange";
                    break;
                default:
                    break;
            }
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset, ";
                if (!EmitTypeAndName(l, ret, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "original_value")) {
                    DecrementIndent();
                    return false;
                }
                l << " = 0;";
            }
            Line() << buffer << "." << method << "(offset, "
                   << (intrinsic->op == Op::kAtomicSub ? "-" : "") << "value, original_value);";
            Line() << "return original_value;";
            close();
            return true;
        }
        case Op::kAtomicCompareExchangeWeak: {
            auto* str = ret->As<core::type::Struct>();
            if (str == nullptr || !EmitStructType(&helpers_, str)) {
                return false;
            }
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset, ";
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "compare")) {
                    return false;
                }
                l << ", ";
                const core::type::Type* new_type = sem->Parameters().Length() > 2
                                                       ? sem->Parameters()[2]->Type()->UnwrapRef()
                                                       : value_type;
                if (!EmitTypeAndName(l, new_type, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "result")) {
                    DecrementIndent();
                    return false;
                }
                l << "=";
                if (!EmitZeroValue(l, ret)) {
                    DecrementIndent();
                    return false;
                }
                l << ";";
            }
            Line() << buffer
                   << ".InterlockedCompareExchange(offset, compare, value, result.old_value);";
            Line() << "result.exchanged = result.old_value == compare;";
            Line() << "return result;";
            close();
            return true;
        }
        default:
            KEST_UNREACHABLE << "unsupported atomic DecomposeMemoryAccess::Intrinsic::Op: "
                             << static_cast<uint32_t>(intrinsic->op);
            return false;
    }
}

PrintedMemoryAccess::PrintedMemoryAccess(const Program& program)
    : module(program.AST()), accesses(std::make_unique<BufferAccesses>(program)) {
    // The lengths matter only where the accesses are printed.
    if (accesses->OnlyPlainOperations()) {
        lengths = CalculateArrayLength::PlanFor(program, /* report */ false);
    } else {
        lengths.printable = false;
    }
    if (lengths.printable && !Order(program)) {
        lengths.printable = false;
    }
}

bool PrintedMemoryAccess::Order(const Program& program) {
    const sem::Module* sem_module = program.Sem().Module();
    if (sem_module == nullptr) {
        return false;
    }
    VectorRef<const ast::Node*> sorted = sem_module->DependencyOrderedDeclarations();
    std::unordered_map<const ast::Node*, size_t> position;
    for (size_t i = 0; i < sorted.Length(); ++i) {
        position.emplace(sorted[i], i);
    }
    // Module-scope names other than structures': a structure that CalculateArrayLength's
    // functions pull ahead of everything must depend on nothing else.
    std::unordered_set<uint32_t> other_names;
    for (const ast::Node* decl : module->global_declarations) {
        if (auto* var = decl->As<ast::Variable>()) {
            other_names.insert(var->name->symbol.Id());
        } else if (auto* fn = decl->As<ast::Function>()) {
            other_names.insert(fn->name->symbol.Id());
        } else if (auto* alias = decl->As<ast::Alias>()) {
            other_names.insert(alias->name->symbol.Id());
        }
    }
    bool followed = true;
    std::function<bool(const ast::Expression*)> names_structures = [&](const ast::Expression* e) {
        if (e->Is<ast::LiteralExpression>()) {
            return true;
        }
        auto* ident = e->As<ast::IdentifierExpression>();
        if (ident == nullptr || other_names.count(ident->identifier->symbol.Id()) != 0) {
            return false;
        }
        if (auto* templated = ident->identifier->As<ast::TemplatedIdentifier>()) {
            for (const ast::Expression* arg : templated->arguments) {
                if (!names_structures(arg)) {
                    return false;
                }
            }
        }
        return true;
    };

    // Each size function comes first, after the structures its buffer's type needs.
    std::unordered_set<const ast::Node*> pulled;
    std::function<void(const core::type::Type*)> pull = [&](const core::type::Type* type) {
        if (auto* array = type->As<core::type::Array>()) {
            pull(array->ElementType());
            return;
        }
        auto* str = type->As<sem::Struct>();
        if (str == nullptr || str->Declaration() == nullptr ||
            pulled.count(str->Declaration()) != 0) {
            return;
        }
        const ast::Struct* decl = str->Declaration();
        if (!decl->attributes.IsEmpty()) {
            followed = false;
        }
        for (const ast::StructMember* member : decl->members) {
            followed = followed && names_structures(member->type.expr);
            for (const ast::Attribute* attr : member->attributes) {
                const ast::Expression* value = nullptr;
                if (auto* align = attr->As<ast::StructMemberAlignAttribute>()) {
                    value = align->expr.Get();
                } else if (auto* size = attr->As<ast::StructMemberSizeAttribute>()) {
                    value = size->expr.Get();
                }
                followed = followed && value != nullptr && value->Is<ast::LiteralExpression>();
            }
        }
        pulled.insert(decl);
        for (const core::type::StructMember* member : str->Members()) {
            pull(member->Type());
        }
        order.push_back(decl);
    };
    for (const CalculateArrayLength::Plan::Step& step : lengths.steps) {
        if (step.kind == CalculateArrayLength::Plan::Step::Kind::kSizeFunction) {
            pull(step.ref->StoreType());
            order.push_back(nullptr);
        }
    }

    // DecomposeMemoryAccess declares the bodiless functions of a load or store type of a
    // buffer just ahead of the function whose copy first needs them; they depend on the buffer
    // alone, which must come before already.
    std::unordered_map<const ast::Function*, std::vector<BufferAccess>> loads_in;
    std::unordered_map<const ast::Function*, std::vector<BufferAccess>> stores_in;
    for (const auto& [expr, access] : accesses->Loads()) {
        auto* sem = program.Sem().Get<sem::ValueExpression>(expr);
        const sem::Function* fn =
            sem != nullptr && sem->Stmt() != nullptr ? sem->Stmt()->Function() : nullptr;
        if (fn == nullptr) {
            return false;
        }
        loads_in[fn->Declaration()].push_back(access);
    }
    for (const BufferStore& store : accesses->Stores()) {
        const sem::Statement* stmt = program.Sem().Get(store.assignment);
        const sem::Function* fn = stmt != nullptr ? stmt->Function() : nullptr;
        if (fn == nullptr) {
            return false;
        }
        stores_in[fn->Declaration()].push_back(store.target);
    }
    std::set<std::pair<const sem::GlobalVariable*, const core::type::Type*>> loads;
    std::set<std::pair<const sem::GlobalVariable*, const core::type::Type*>> stores;
    // The index in `sorted` ahead of which each function's new access functions go.
    std::unordered_map<size_t, bool> declared_at;
    size_t next = 0;
    for (const ast::Node* decl : module->global_declarations) {
        auto it = position.find(decl);
        if (it == position.end()) {
            continue;
        }
        const size_t start = next;
        next = std::max(next, it->second + 1);
        auto* fn = decl->As<ast::Function>();
        if (fn == nullptr) {
            continue;
        }
        bool declares = false;
        auto need = [&](auto& keys, const BufferAccess& access) {
            if (!keys.emplace(access.var, access.type).second) {
                return;
            }
            declares = true;
            auto var = position.find(access.var->Declaration());
            followed = followed && var != position.end() && var->second < start;
        };
        if (auto l = loads_in.find(fn); l != loads_in.end()) {
            for (const BufferAccess& access : l->second) {
                need(loads, access);
            }
        }
        if (auto st = stores_in.find(fn); st != stores_in.end()) {
            for (const BufferAccess& access : st->second) {
                need(stores, access);
            }
        }
        if (declares) {
            declared_at.emplace(start, true);
        }
    }
    for (size_t i = 0; i < sorted.Length(); ++i) {
        if (declared_at.count(i) != 0) {
            order.push_back(nullptr);
        }
        if (pulled.count(sorted[i]) == 0) {
            order.push_back(sorted[i]);
        }
    }
    return followed;
}

PrintedMemoryAccess::~PrintedMemoryAccess() = default;

bool PrintedMemoryAccess::Printable() const {
    return lengths.printable;
}

bool ASTPrinter::PrepareMemoryAccess() {
    if (memory_access_->module != program_.AST()) {
        // Found before a step that copied the program after all.
        memory_access_ = std::make_shared<PrintedMemoryAccess>(program_);
    }
    if (!memory_access_->Printable()) {
        KEST_ICE << "buffer accesses that the printer does not write";
        return false;
    }
    accesses_ = memory_access_->accesses.get();
    CalculateArrayLength::Plan lengths = memory_access_->lengths;
    CalculateArrayLength::TakeNames(lengths, builder_.Symbols());
    lengths_ = CalculateArrayLength::ForPrinter(lengths);
    // DecomposeMemoryAccess names a bodiless function for each type it moves to or from a
    // buffer; the names are never printed, but the printer's own names come after them.
    std::set<std::pair<const sem::GlobalVariable*, const core::type::Type*>> loads;
    std::set<std::pair<const sem::GlobalVariable*, const core::type::Type*>> stores;
    auto name = [&](const BufferAccess& access, const char* suffix) {
        builder_.Symbols().New(std::string(access.var->Declaration()->name->symbol.NameView()) +
                               suffix);
    };
    for (const auto& [expr, access] : accesses_->Loads()) {
        if (loads.emplace(access.var, access.type).second) {
            name(access, "_load");
        }
    }
    for (const BufferStore& store : accesses_->Stores()) {
        if (stores.emplace(store.target.var, store.target.type).second) {
            name(store.target, "_store");
        }
    }
    return true;
}

bool ASTPrinter::EmitBufferOffset(StringStream& out, const BufferOffset* offset) {
    switch (offset->kind) {
        case BufferOffset::Kind::kLiteral:
            out << offset->literal << "u";
            return true;
        case BufferOffset::Kind::kAdd:
        case BufferOffset::Kind::kMul: {
            ScopedParen paren(out);
            if (!EmitBufferOffset(out, offset->lhs)) {
                return false;
            }
            out << (offset->kind == BufferOffset::Kind::kAdd ? " + " : " * ");
            return EmitBufferOffset(out, offset->rhs);
        }
        case BufferOffset::Kind::kExpr: {
            auto* sem = builder_.Sem().Get<sem::ValueExpression>(offset->expr);
            if (sem != nullptr && sem->Type()->UnwrapRef()->Is<core::type::U32>()) {
                return EmitExpression(out, offset->expr);
            }
            out << "uint(";
            if (!EmitExpression(out, offset->expr)) {
                return false;
            }
            out << ")";
            return true;
        }
    }
    return false;
}

bool ASTPrinter::EmitBufferLoad(StringStream& out, const BufferAccess& access) {
    BufferOperation operation{
        .buffer = access.var->Declaration()->name->symbol.NameView(),
        .op = Intrinsic::Op::kLoad,
        .data_type = Intrinsic::DataType::kU32,
        .offset = [&](StringStream& o) { return EmitBufferOffset(o, access.offset); },
    };
    if (!DataTypeFor(access.type, operation.data_type)) {
        KEST_ICE << "buffer load of a composite";
        return false;
    }
    if (access.offset->kind == BufferOffset::Kind::kLiteral) {
        operation.constant_offset = access.offset->literal;
    }
    if (access.var->AddressSpace() == core::AddressSpace::kUniform) {
        return EmitUniformLoad(out, operation);
    }
    return EmitStorageOperation(out, operation);
}

bool ASTPrinter::EmitBufferStore(const BufferStore& store) {
    BufferOperation operation{
        .buffer = store.target.var->Declaration()->name->symbol.NameView(),
        .op = Intrinsic::Op::kStore,
        .data_type = Intrinsic::DataType::kU32,
        .offset = [&](StringStream& o) { return EmitBufferOffset(o, store.target.offset); },
        .value = store.assignment->rhs,
    };
    if (!DataTypeFor(store.target.type, operation.data_type)) {
        KEST_ICE << "buffer store of a composite";
        return false;
    }
    auto out = Line();
    if (!EmitStorageOperation(out, operation)) {
        return false;
    }
    out << ";";
    return true;
}

bool ASTPrinter::EmitSizeReads(const ast::Statement* stmt) {
    auto it = lengths_.reads.find(stmt);
    if (it == lengths_.reads.end()) {
        return true;
    }
    for (const CalculateArrayLength::SizeRead& read : it->second) {
        auto* buffer = read.buffer->As<ast::IdentifierExpression>();
        if (buffer == nullptr) {
            KEST_ICE << "buffer size of an expression that names no variable";
            return false;
        }
        const std::string_view result = read.result.NameView();
        Line() << "uint " << result << " = 0u;";
        Line() << buffer->identifier->symbol.NameView() << ".GetDimensions(" << result << ");";
        auto out = Line();
        out << "const uint " << read.length.NameView() << " = (";
        if (read.offset) {
            out << "(" << result << " - " << *read.offset << "u)";
        } else {
            out << result;
        }
        out << " / " << read.element_size << "u);";
    }
    return true;
}

}  // namespace kest::hlsl::writer
