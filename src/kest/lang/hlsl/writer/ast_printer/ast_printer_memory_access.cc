// ASTPrinter: buffer accesses and array lengths written as the transforms' output prints them.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/buffer_accesses.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/wgsl/ast/alias.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/literal_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/ast/traverse_expressions.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

/// The answers of Writable for structures.
using WritableStructs = Hashmap<const core::type::Struct*, bool, 8>;

/// Whether the printer writes the access functions of `type`: one buffer operation, or a matrix
/// or structure made of types it writes. Structures that share member types would be walked once
/// per path without the answers kept in `structures`.
bool Writable(const core::type::Type* type, WritableStructs& structures) {
    Intrinsic::DataType data_type;
    if (DataTypeFor(type, data_type)) {
        return true;
    }
    if (auto* mat = type->As<core::type::Matrix>()) {
        return DataTypeFor(mat->ColumnType(), data_type);
    }
    if (auto* str = type->As<core::type::Struct>()) {
        if (auto known = structures.Get(str)) {
            return *known;
        }
        bool writable = true;
        for (const core::type::StructMember* member : str->Members()) {
            if (!Writable(member->Type()->UnwrapRef(), structures)) {
                writable = false;
                break;
            }
        }
        structures.Add(str, writable);
        return writable;
    }
    return false;
}

/// The declarations of the structures `type` is made of, each after those it holds.
template <typename SET>
void StructuresOf(const core::type::Type* type, SET& seen, std::vector<const ast::Struct*>& out) {
    if (auto* array = type->As<core::type::Array>()) {
        StructuresOf(array->ElementType(), seen, out);
        return;
    }
    auto* str = type->As<sem::Struct>();
    if (str == nullptr || str->Declaration() == nullptr || !seen.Add(str->Declaration())) {
        return;
    }
    for (const core::type::StructMember* member : str->Members()) {
        StructuresOf(member->Type()->UnwrapRef(), seen, out);
    }
    out.push_back(str->Declaration());
}

}  // namespace

PrintedMemoryAccess::PrintedMemoryAccess(const Program& program)
    : module(program.AST()), accesses(std::make_unique<BufferAccesses>(program)) {
    printable = accesses->OnlyLoadsAndStores();
    WritableStructs writable_structs;
    for (const auto& [expr, access] : accesses->Loads()) {
        printable = printable && Writable(access.type, writable_structs);
    }
    for (const BufferStore& store : accesses->Stores()) {
        printable = printable && Writable(store.target.type, writable_structs);
    }
    // The lengths and the order matter only where the accesses are printed.
    if (printable) {
        lengths = CalculateArrayLength::PlanFor(program, /* report */ false,
                                                &accesses->ArrayLengthCalls());
        printable = lengths.printable && Order(program);
    }
}

PrintedMemoryAccess::~PrintedMemoryAccess() = default;

bool PrintedMemoryAccess::Order(const Program& program) {
    const sem::Module* sem_module = program.Sem().Module();
    if (sem_module == nullptr) {
        return false;
    }
    VectorRef<const ast::Node*> sorted = sem_module->DependencyOrderedDeclarations();
    Hashmap<const ast::Node*, size_t, 32> position;
    for (size_t i = 0; i < sorted.Length(); ++i) {
        position.Add(sorted[i], i);
    }
    // Module-scope names other than structures': a structure that CalculateArrayLength's
    // functions pull ahead of everything must depend on nothing else. Found on first need.
    Hashset<uint32_t, 16> other_names;
    bool named = false;
    auto names_structures = [&](auto& self, const ast::Expression* e) -> bool {
        if (!named) {
            named = true;
            for (const ast::Node* decl : module->global_declarations) {
                if (auto* var = decl->As<ast::Variable>()) {
                    other_names.Add(var->name->symbol.Id());
                } else if (auto* fn = decl->As<ast::Function>()) {
                    other_names.Add(fn->name->symbol.Id());
                } else if (auto* alias = decl->As<ast::Alias>()) {
                    other_names.Add(alias->name->symbol.Id());
                }
            }
        }
        if (e->Is<ast::LiteralExpression>()) {
            return true;
        }
        auto* ident = e->As<ast::IdentifierExpression>();
        if (ident == nullptr || other_names.Contains(ident->identifier->symbol.Id())) {
            return false;
        }
        if (auto* templated = ident->identifier->As<ast::TemplatedIdentifier>()) {
            for (const ast::Expression* arg : templated->arguments) {
                if (!self(self, arg)) {
                    return false;
                }
            }
        }
        return true;
    };

    // Each size function comes first, after the structures its buffer's type needs.
    Hashset<const ast::Node*, 8> pulled;
    for (const CalculateArrayLength::Plan::Step& step : lengths.steps) {
        if (step.kind != CalculateArrayLength::Plan::Step::Kind::kSizeFunction) {
            continue;
        }
        std::vector<const ast::Struct*> structures;
        StructuresOf(step.ref->StoreType(), pulled, structures);
        for (const ast::Struct* decl : structures) {
            if (!decl->attributes.IsEmpty()) {
                return false;
            }
            for (const ast::StructMember* member : decl->members) {
                if (!names_structures(names_structures, member->type.expr)) {
                    return false;
                }
                for (const ast::Attribute* attr : member->attributes) {
                    const ast::Expression* value = nullptr;
                    if (auto* align = attr->As<ast::StructMemberAlignAttribute>()) {
                        value = align->expr.Get();
                    } else if (auto* size = attr->As<ast::StructMemberSizeAttribute>()) {
                        value = size->expr.Get();
                    }
                    if (value == nullptr || !value->Is<ast::LiteralExpression>()) {
                        return false;
                    }
                }
            }
            order.push_back(Placed{.decl = decl});
        }
        order.push_back(Placed{});
    }

    // DecomposeMemoryAccess's copy meets the accesses of each function in the order their
    // nodes were made, but for a store, which it takes before the value stored. It declares the
    // functions of each load or store type of a buffer just ahead of the function whose copy
    // first needs them; they depend on the buffer and the structures they move, which must come
    // before already.
    struct Met {
        uint64_t at;
        Need need;
    };
    // The copy builds an offset's later index first, which the order of the nodes does not
    // follow: at most one index of an access may hold a load.
    auto one_index_loads = [&](const BufferOffset* offset) {
        Vector<const ast::Expression*, 4> indices;
        Vector<const BufferOffset*, 8> pending{offset};
        while (!pending.IsEmpty()) {
            const BufferOffset* o = pending.Pop();
            if (o->kind == BufferOffset::Kind::kExpr) {
                indices.Push(o->expr);
            } else if (o->kind != BufferOffset::Kind::kLiteral) {
                pending.Push(o->lhs);
                pending.Push(o->rhs);
            }
        }
        size_t loading = 0;
        for (size_t i = 0; i < indices.Length() && indices.Length() > 1; ++i) {
            bool loads = false;
            ast::TraverseExpressions(indices[i], [&](const ast::Expression* e) {
                loads = loads || accesses->LoadAt(e) != nullptr;
                return loads ? ast::TraverseAction::kStop : ast::TraverseAction::kDescend;
            });
            loading += loads ? 1 : 0;
        }
        return loading <= 1;
    };
    Hashmap<const ast::Function*, std::vector<Met>, 8> met;
    for (const auto& [expr, access] : accesses->Loads()) {
        auto* sem = program.Sem().Get<sem::ValueExpression>(expr);
        const sem::Function* fn =
            sem != nullptr && sem->Stmt() != nullptr ? sem->Stmt()->Function() : nullptr;
        if (fn == nullptr || !one_index_loads(access.offset)) {
            return false;
        }
        met.GetOrAddDefault(fn->Declaration())
            ->push_back(Met{
                .at = uint64_t{expr->node_id.value} * 2,
                .need = Need{fn->Declaration(), /* store */ false, access.var, access.type},
            });
    }
    for (const BufferStore& store : accesses->Stores()) {
        const sem::Statement* stmt = program.Sem().Get(store.assignment);
        const sem::Function* fn = stmt != nullptr ? stmt->Function() : nullptr;
        if (fn == nullptr || !one_index_loads(store.target.offset)) {
            return false;
        }
        met.GetOrAddDefault(fn->Declaration())
            ->push_back(Met{
                .at = uint64_t{store.assignment->lhs->node_id.value} * 2 + 1,
                .need =
                    Need{fn->Declaration(), /* store */ true, store.target.var, store.target.type},
            });
    }
    Hashset<AccessKey, 16, AccessKeyHasher> made;
    // Whether the need makes a function; the parts of a composite are needed with it.
    auto make = [&](auto& self, bool store, const sem::GlobalVariable* var,
                    const core::type::Type* type) -> bool {
        if (!made.Add(std::make_tuple(store, var, type))) {
            return false;
        }
        if (auto* mat = type->As<core::type::Matrix>()) {
            self(self, store, var, mat->ColumnType());
        } else if (auto* str = type->As<core::type::Struct>()) {
            for (const core::type::StructMember* member : str->Members()) {
                self(self, store, var, member->Type()->UnwrapRef());
            }
        }
        return true;
    };
    Hashmap<size_t, const ast::Function*, 8> declared_for;
    std::vector<const ast::Struct*> needed;
    bool followed = true;
    size_t next = 0;
    for (const ast::Node* decl : module->global_declarations) {
        const size_t* at = position.Find(decl).Get();
        if (at == nullptr) {
            continue;
        }
        const size_t start = next;
        next = std::max(next, *at + 1);
        auto* fn = decl->As<ast::Function>();
        std::vector<Met>* found = fn != nullptr ? met.Find(fn).Get() : nullptr;
        if (found == nullptr) {
            continue;
        }
        std::vector<Met>& in_fn = *found;
        std::stable_sort(in_fn.begin(), in_fn.end(),
                         [](const Met& a, const Met& b) { return a.at < b.at; });
        bool declares = false;
        for (const Met& m : in_fn) {
            needs.push_back(m.need);
            if (!make(make, m.need.store, m.need.var, m.need.type)) {
                continue;
            }
            declares = true;
            Hashset<const ast::Node*, 8> seen;
            seen.Add(m.need.var->Declaration());
            needed.clear();
            StructuresOf(m.need.type, seen, needed);
            for (const ast::Node* before : seen) {
                const size_t* p = position.Find(before).Get();
                followed = followed && p != nullptr && *p < start;
            }
        }
        if (declares) {
            // A function that an earlier one calls is ordered with that one's dependencies,
            // where the functions it needs go in the order it names them.
            followed = followed && *at >= start;
            declared_for.Add(start, fn);
        }
    }
    for (size_t i = 0; i < sorted.Length(); ++i) {
        if (const ast::Function* const* fn = declared_for.Find(i).Get()) {
            order.push_back(Placed{.functions_for = *fn});
        }
        if (!pulled.Contains(sorted[i])) {
            order.push_back(Placed{.decl = sorted[i]});
        }
    }
    return followed;
}

bool ASTPrinter::PrepareMemoryAccess() {
    if (memory_access_->module != program_.AST()) {
        // Found before a step that copied the program after all.
        memory_access_ = std::make_shared<PrintedMemoryAccess>(program_);
    }
    if (!memory_access_->printable) {
        KEST_ICE << "buffer accesses that the printer does not write";
        return false;
    }
    accesses_ = memory_access_->accesses.get();
    CalculateArrayLength::Plan lengths = memory_access_->lengths;
    CalculateArrayLength::TakeNames(lengths, symbols_);
    lengths_ = CalculateArrayLength::ForPrinter(lengths);
    // The access functions' names come next, in the order the copy makes the functions; the
    // printer's own names come after them.
    for (const PrintedMemoryAccess::Need& need : memory_access_->needs) {
        AccessFunctionFor(need.store, need.var, need.type,
                          *declared_for_.GetOrAddDefault(need.function));
    }
    // A structure that an access function takes or gives is used outside the buffers there.
    auto written = [&](auto& self, const core::type::Type* type) -> void {
        auto* str = type->As<core::type::Struct>();
        if (str == nullptr || !written_structs_.Add(str)) {
            return;
        }
        for (const core::type::StructMember* member : str->Members()) {
            self(self, member->Type()->UnwrapRef());
        }
    };
    for (const AccessFunction& fn : access_functions_) {
        if (!fn.intrinsic) {
            written(written, fn.type);
        }
    }
    return true;
}

const ASTPrinter::AccessFunction* ASTPrinter::AccessFunctionFor(
    bool store,
    const sem::GlobalVariable* var,
    const core::type::Type* type,
    std::vector<const AccessFunction*>& made) {
    const auto key = std::make_tuple(store, var, type);
    if (const AccessFunction* const* found = access_function_of_.Find(key).Get()) {
        return *found;
    }
    AccessFunction& fn = access_functions_.emplace_back();
    fn.store = store;
    fn.var = var;
    fn.type = type;
    fn.name = symbols_.New(std::string(var->Declaration()->name->symbol.NameView()) +
                           (store ? "_store" : "_load"));
    Intrinsic::DataType data_type;
    fn.intrinsic = DataTypeFor(type, data_type);
    if (auto* mat = type->As<core::type::Matrix>()) {
        fn.parts.push_back(AccessFunctionFor(store, var, mat->ColumnType(), made));
    } else if (auto* str = type->As<core::type::Struct>(); str != nullptr && !fn.intrinsic) {
        for (const core::type::StructMember* member : str->Members()) {
            fn.parts.push_back(AccessFunctionFor(store, var, member->Type()->UnwrapRef(), made));
        }
        if (!store) {
            fn.value = symbols_.New();
        }
    }
    access_function_of_.Add(key, &fn);
    made.push_back(&fn);
    return &fn;
}

bool ASTPrinter::EmitAccessFunction(const AccessFunction& fn) {
    const auto undefined = core::AddressSpace::kUndefined;
    const std::string_view buffer = fn.var->Declaration()->name->symbol.NameView();
    const bool uniform = fn.var->AddressSpace() == core::AddressSpace::kUniform;
    // `offset` plus the part's byte offset.
    auto part_offset = [](uint32_t bytes) {
        return [bytes](StringStream& o) {
            o << "(offset + " << bytes << "u)";
            return true;
        };
    };
    // A part at `bytes`: the buffer operation, or a call of the part's function.
    auto emit_part = [&](StringStream& out, const AccessFunction& part, uint32_t bytes,
                         const std::function<bool(StringStream&)>& value) {
        if (!part.intrinsic) {
            out << part.name.NameView() << "(";
            part_offset(bytes)(out);
            if (value) {
                out << ", ";
                value(out);
            }
            out << ")";
            return true;
        }
        BufferOperation operation{
            .buffer = buffer,
            .op = part.store ? Intrinsic::Op::kStore : Intrinsic::Op::kLoad,
            .data_type = Intrinsic::DataType::kU32,
            .offset = part_offset(bytes),
            .value_text = value,
        };
        DataTypeFor(part.type, operation.data_type);
        if (!part.store && uniform) {
            return EmitUniformLoad(out, operation);
        }
        return EmitStorageOperation(out, operation);
    };
    {
        auto out = Line();
        if (fn.store) {
            out << "void " << fn.name.NameView() << "(uint offset, ";
            if (!EmitTypeAndName(out, fn.type, undefined, core::Access::kUndefined, "value")) {
                return false;
            }
            out << ") {";
        } else {
            if (!EmitType(out, fn.type, undefined, core::Access::kReadWrite, "")) {
                return false;
            }
            out << " " << fn.name.NameView() << "(uint offset) {";
        }
    }
    // The parts: the columns of a matrix, the members of a structure.
    struct Part {
        const AccessFunction* fn;
        uint32_t bytes;
        std::string value;
    };
    std::vector<Part> parts;
    auto* mat = fn.type->As<core::type::Matrix>();
    auto* str = fn.type->As<core::type::Struct>();
    if (mat != nullptr) {
        for (uint32_t c = 0; c < mat->Columns(); ++c) {
            parts.push_back(
                Part{fn.parts[0], c * mat->ColumnStride(), "value[" + std::to_string(c) + "u]"});
        }
    } else if (str != nullptr) {
        for (size_t m = 0; m < str->Members().Length(); ++m) {
            const core::type::StructMember* member = str->Members()[m];
            parts.push_back(Part{fn.parts[m], member->Offset(),
                                 "value." + std::string(member->Name().NameView())});
        }
    }
    {
        ScopedIndent indent(this);
        if (fn.store) {
            for (const Part& part : parts) {
                auto out = Line();
                if (!emit_part(out, *part.fn, part.bytes, [&part](StringStream& o) {
                        o << part.value;
                        return true;
                    })) {
                    return false;
                }
                out << ";";
            }
        } else if (mat != nullptr || str != nullptr) {
            // A matrix is returned as it is built; a structure is built only in a declaration.
            {
                auto out = Line();
                if (mat != nullptr) {
                    out << "return ";
                    if (!EmitType(out, mat, undefined, core::Access::kReadWrite, "")) {
                        return false;
                    }
                    out << "(";
                } else {
                    out << "const ";
                    if (!EmitTypeAndName(out, str, undefined, core::Access::kUndefined,
                                         std::string(fn.value.NameView()))) {
                        return false;
                    }
                    out << " = {";
                }
                for (size_t i = 0; i < parts.size(); ++i) {
                    out << (i == 0 ? "" : ", ");
                    if (!emit_part(out, *parts[i].fn, parts[i].bytes, nullptr)) {
                        return false;
                    }
                }
                out << (mat != nullptr ? ");" : "};");
            }
            if (str != nullptr) {
                Line() << "return " << fn.value.NameView() << ";";
            }
        }
    }
    Line() << "}";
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
            auto* sem = Sem().Get<sem::ValueExpression>(offset->expr);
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
    const AccessFunction* const* found =
        access_function_of_.Find(std::make_tuple(false, access.var, access.type)).Get();
    if (found == nullptr) {
        KEST_ICE << "buffer load without its access function";
        return false;
    }
    const AccessFunction& fn = **found;
    auto offset = [&](StringStream& o) { return EmitBufferOffset(o, access.offset); };
    if (!fn.intrinsic) {
        out << fn.name.NameView() << "(";
        if (!offset(out)) {
            return false;
        }
        out << ")";
        return true;
    }
    BufferOperation operation{
        .buffer = access.var->Declaration()->name->symbol.NameView(),
        .op = Intrinsic::Op::kLoad,
        .data_type = Intrinsic::DataType::kU32,
        .offset = offset,
    };
    DataTypeFor(access.type, operation.data_type);
    if (access.offset->kind == BufferOffset::Kind::kLiteral) {
        operation.constant_offset = access.offset->literal;
    }
    if (access.var->AddressSpace() == core::AddressSpace::kUniform) {
        return EmitUniformLoad(out, operation);
    }
    return EmitStorageOperation(out, operation);
}

bool ASTPrinter::EmitBufferStore(const BufferStore& store) {
    const BufferAccess& target = store.target;
    const AccessFunction* const* found =
        access_function_of_.Find(std::make_tuple(true, target.var, target.type)).Get();
    if (found == nullptr) {
        KEST_ICE << "buffer store without its access function";
        return false;
    }
    const AccessFunction& fn = **found;
    auto out = Line();
    if (!fn.intrinsic) {
        out << fn.name.NameView() << "(";
        if (!EmitBufferOffset(out, target.offset)) {
            return false;
        }
        out << ", ";
        if (!EmitExpression(out, store.assignment->rhs)) {
            return false;
        }
        out << ");";
        return true;
    }
    BufferOperation operation{
        .buffer = target.var->Declaration()->name->symbol.NameView(),
        .op = Intrinsic::Op::kStore,
        .data_type = Intrinsic::DataType::kU32,
        .offset = [&](StringStream& o) { return EmitBufferOffset(o, target.offset); },
        .value = store.assignment->rhs,
    };
    DataTypeFor(target.type, operation.data_type);
    if (!EmitStorageOperation(out, operation)) {
        return false;
    }
    out << ";";
    return true;
}

bool ASTPrinter::EmitSizeReads(const ast::Statement* stmt) {
    if (lengths_.reads.IsEmpty()) {
        return true;
    }
    const std::vector<CalculateArrayLength::SizeRead>* reads = lengths_.reads.Find(stmt).Get();
    if (reads == nullptr) {
        return true;
    }
    for (const CalculateArrayLength::SizeRead& read : *reads) {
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
