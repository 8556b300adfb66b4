// FunctionEmitter's entry-point wrapper: the pipeline inputs and outputs flattened into
// parameters and a result structure around the inner function.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

// --- Entry-point wrappers ------------------------------------------------------------------------

void FunctionEmitter::AdvanceLocation(DecorationAttributes& attributes) {
    // Moves the list on to the next location, from 2 to 3 for example. A list without a location,
    // such as that of a builtin, stays as it is, and so does a location whose expression is not an
    // integer literal.
    for (auto& attr : attributes.list) {
        if (auto* location = attr->As<ast::LocationAttribute>()) {
            if (auto* literal = location->expr->As<ast::IntLiteralExpression>()) {
                // Puts a new node into the list and leaves the old one unchanged: the parameter or
                // member just built was given the old node and has to keep its number.
                attr = b().Location(Source{},
                                    b().Literal(Source{}, static_cast<int32_t>(literal->value + 1),
                                                ast::IntLiteralExpression::Suffix::kNone));
            }
        }
    }
}

// Builds the expression that reaches one flattened value, following the type along with the
// indices. The prefix 2, 0 on a structure whose third member is an array gives that member's name
// and then [0]. An index into a type that has no parts here, such as a vector, adds nothing and
// ends the walk, and the expression built so far is returned.
const ast::Expression* FunctionEmitter::IndexInto(const std::string& var_name,
                                                  const Type* store_type,
                                                  const kest::Vector<uint32_t, 8>& index_prefix) {
    const ast::Expression* expr = Id(var_name);
    const Type* current = store_type->UnwrapAlias()->UnwrapRef()->UnwrapAlias();
    for (uint32_t index : index_prefix) {
        if (current == nullptr) {
            break;
        }
        if (auto* mat = current->As<Matrix>()) {
            expr = b().IndexAccessor(Source{}, expr,
                                     b().Literal(Source{}, static_cast<int32_t>(index),
                                                 ast::IntLiteralExpression::Suffix::kI));
            // Indexing a matrix gives a column, a vector with as many components as the matrix has
            // rows.
            current = types_.Vector(mat->type, mat->rows);
        } else if (auto* arr = current->As<Array>()) {
            expr = b().IndexAccessor(Source{}, expr,
                                     b().Literal(Source{}, static_cast<int32_t>(index),
                                                 ast::IntLiteralExpression::Suffix::kI));
            current = arr->type->UnwrapAlias();
        } else if (auto* str = current->As<Struct>()) {
            expr = b().MemberAccessor(
                Source{}, expr,
                b().Ident(Source{}, namer_.LookupMemberName(parser_.StructIdOf(str->name), index)));
            // An index past the last member leaves no type to go on with, so the next round stops
            // instead of reading outside the list.
            current = index < str->members.size() ? str->members[index] : nullptr;
        } else {
            current = nullptr;
        }
    }
    return expr;
}

namespace {

/// The most values the inputs or the outputs of one entry point may flatten to. WebGPU's limits
/// on vertex attributes, inter-stage variables and colour attachments, with the builtins, keep
/// every valid interface far below it, while an array type of a few words may ask for millions.
constexpr uint64_t kMaxPipelineValues = 256;

/// The scalars and vectors that FlattenPipeline makes of `type`, counted up to just past `limit`
/// only, so that nested arrays cannot overflow the count.
uint64_t PipelineValueCount(const Type* type, uint64_t limit, int depth = 0) {
    // A variable without a store type counts as nothing here; EmitEntryPointWrapper tests for that
    // case itself.
    if (type == nullptr) {
        return 0;
    }
    type = type->UnwrapAlias();
    if (auto* ref = type->As<Reference>()) {
        type = ref->type->UnwrapAlias();
    }
    if (depth > 16) {
        // FlattenPipeline refuses such nesting itself.
        return 1;
    }
    if (auto* mat = type->As<Matrix>()) {
        return mat->columns;
    }
    if (auto* arr = type->As<Array>()) {
        // Each element costs at least one, so that no element type can make an array that
        // flattens one element at a time for nothing.
        const uint64_t element =
            std::max<uint64_t>(PipelineValueCount(arr->type, limit, depth + 1), 1);
        // A runtime-sized array has no length to multiply by. FlattenPipeline refuses it with its
        // own error, so the count need not.
        if (arr->size == 0) {
            return element;
        }
        // Divides first, so that the product cannot overflow. With a limit of 256 and 4 values an
        // element the quotient is 64: 64 elements give 256, and 65 give 257, just past the limit.
        // An element already past the limit makes the quotient 0, so an array of it is past the
        // limit too.
        return arr->size > limit / element ? limit + 1 : arr->size * element;
    }
    if (auto* str = type->As<Struct>()) {
        uint64_t count = 0;
        for (const Type* member : str->members) {
            count += PipelineValueCount(member, limit, depth + 1);
            // Tested after each member, so the sum never grows far beyond the limit however many
            // members follow.
            if (count > limit) {
                return limit + 1;
            }
        }
        return count;
    }
    return 1;
}

}  // namespace

// Adds up the values of the inputs and of the outputs separately, each against the full limit,
// before any syntax tree is built. The loops of FlattenPipeline run once for each element with no
// limit of their own, and EmitEntryPointWrapper does not call this check, so it has to come first.
bool FunctionEmitter::CheckInterfaceSize() {
    const uint32_t per_vertex = parser_.position_builtin().per_vertex_variable_id;
    auto check = [&](const std::vector<uint32_t>& ids, const char* direction) {
        uint64_t count = 0;
        for (uint32_t id : ids) {
            const Instruction* var = parser_.DefinitionOf(id);
            if (id == per_vertex || var == nullptr || var->opcode() != spv::Op::OpVariable) {
                // The per-vertex block gives the position alone; the wrapper reports the rest.
                count += 1;
                continue;
            }
            count += PipelineValueCount(StoreTypeOfVariable(*var), kMaxPipelineValues);
            if (count > kMaxPipelineValues) {
                // The comma operator discards the failure stream once the message is written and
                // makes the returned value false.
                return Fail() << "the pipeline " << direction << " of entry point '"
                              << entry_point_->name << "' make more than " << kMaxPipelineValues
                              << " values, more than any WebGPU shader stage accepts",
                       false;
            }
        }
        return Succeeded();
    };
    // The outputs are not counted once the inputs have failed, so one error is reported, not two.
    return check(entry_point_->inputs, "inputs") && check(entry_point_->outputs, "outputs");
}

// Goes through the type depth first and calls leaf for each scalar or vector, with the path to it
// in index_prefix. attributes is passed on by reference, so the location keeps counting from leaf
// to leaf: a matrix of two columns at location 3 gives leaves at 3 and 4 and hands back 5.
// index_prefix is a copy, so what one level pushes is not seen by its caller. The first failure
// ends the walk.
bool FunctionEmitter::FlattenPipeline(const Type* tip_type,
                                      kest::Vector<uint32_t, 8> index_prefix,
                                      DecorationAttributes& attributes,
                                      const PipelineLeaf& leaf) {
    const Type* tip = tip_type->UnwrapAlias();
    if (auto* ref = tip->As<Reference>()) {
        tip = ref->type;
    }
    // Each level of nesting adds one index, so this bounds the recursion too: a path of 16 indices
    // passes and one of 17 fails.
    if (index_prefix.Length() > 16) {
        return Fail() << "pipeline variable nests too deeply", false;
    }
    if (auto* mat = tip->As<Matrix>()) {
        // A slot for this level, which the loop overwrites for each column; the path grows with
        // the depth, not with the number of columns.
        index_prefix.Push(0);
        for (uint32_t c = 0; c < mat->columns; c++) {
            index_prefix.Back() = c;
            if (!FlattenPipeline(types_.Vector(mat->type, mat->rows), index_prefix, attributes,
                                 leaf)) {
                return false;
            }
        }
        return Succeeded();
    }
    if (auto* arr = tip->As<Array>()) {
        // Each element becomes a parameter or member of its own, which takes a length known in
        // advance.
        if (arr->size == 0) {
            return Fail() << "runtime-size array not allowed on pipeline IO", false;
        }
        index_prefix.Push(0);
        for (uint32_t i = 0; i < arr->size; i++) {
            index_prefix.Back() = i;
            if (!FlattenPipeline(arr->type, index_prefix, attributes, leaf)) {
                return false;
            }
        }
        return Succeeded();
    }
    if (auto* str = tip->As<Struct>()) {
        // Member decorations are looked up by the structure's id and the member's index, so the id
        // has to be found from the type's name.
        const uint32_t id = parser_.StructIdOf(str->name);
        index_prefix.Push(0);
        for (uint32_t i = 0; i < str->members.size(); i++) {
            index_prefix.Back() = i;
            // Each member has its own decorations; the numbering goes on after it.
            DecorationAttributes member_attributes = attributes;
            if (!parser_.ConvertPipelineDecorations(
                    str->members[i], parser_.MemberDecorationsOf(id, i), &member_attributes)) {
                return false;
            }
            if (!FlattenPipeline(str->members[i], index_prefix, member_attributes, leaf)) {
                return false;
            }
            // Hands the count back to the structure's own list: after the member's leaves its list
            // holds the next location, and the next member's copy starts from there. Three scalars
            // in a structure at location 1 thus get 1, 2 and 3. If the structure has no location
            // itself, there is nothing to replace.
            for (auto* attr : member_attributes.list) {
                if (attr->Is<ast::LocationAttribute>()) {
                    for (auto& own : attributes.list) {
                        if (own->Is<ast::LocationAttribute>()) {
                            own = attr;
                        }
                    }
                    break;
                }
            }
        }
        return Succeeded();
    }
    if (!leaf(tip, index_prefix, attributes)) {
        return false;
    }
    // Comes after the leaf, which must still see the current number. A vector takes one location,
    // as a scalar does.
    AdvanceLocation(attributes);
    return Succeeded();
}

// Adds a parameter for each leaf, and a statement that copies it into its place in the variable.
// index_prefix must be the path from store_type to tip_type, since the copies are indexed from the
// whole variable. The statements have to run before the inner function reads the variable.
bool FunctionEmitter::FlattenInput(const std::string& var_name,
                                   const Type* store_type,
                                   kest::Vector<uint32_t, 8> index_prefix,
                                   const Type* tip_type,
                                   const Type* forced_type,
                                   DecorationAttributes& attributes,
                                   kest::Vector<const ast::Parameter*, 8>& params,
                                   StatementList& stmts) {
    return FlattenPipeline(
        tip_type, std::move(index_prefix), attributes,
        [&](const Type* tip, const kest::Vector<uint32_t, 8>& prefix,
            DecorationAttributes& leaf_attributes) {
            bool is_builtin = false;
            for (auto* attr : leaf_attributes.list) {
                is_builtin |= attr->Is<ast::BuiltinAttribute>();
            }
            // WGSL fixes the type of a builtin, and the SPIR-V variable may differ from it, as
            // with an i32 vertex index where WGSL has u32. forced_type describes the builtin only,
            // so other leaves keep their own type.
            const Type* param_type = is_builtin ? forced_type : tip;
            const std::string param_name = namer_.ReserveDerivedName(var_name + "_param");
            params.Push(b().create<ast::Parameter>(Source{}, b().Ident(Source{}, param_name),
                                                   param_type->Build(b()), leaf_attributes.list));
            TypedExpression value{param_type, Id(param_name)};
            // Converts from the parameter's type back to the variable's, keeping the bits.
            if (is_builtin && tip != forced_type) {
                value = Bitcast(value, tip);
            }
            stmts.Push(b().Assign(Source{}, IndexInto(var_name, store_type, prefix), value.expr));
            return true;
        });
}

// The counterpart of FlattenInput: each leaf becomes a structure member and an expression that
// reads it from the variable. members and values grow together, since the wrapper passes the
// values to the structure's constructor by position.
bool FunctionEmitter::FlattenOutput(const std::string& var_name,
                                    const Type* store_type,
                                    kest::Vector<uint32_t, 8> index_prefix,
                                    const Type* tip_type,
                                    const Type* forced_type,
                                    DecorationAttributes& attributes,
                                    kest::Vector<const ast::StructMember*, 8>& members,
                                    kest::Vector<const ast::Expression*, 8>& values) {
    return FlattenPipeline(
        tip_type, std::move(index_prefix), attributes,
        [&](const Type* tip, const kest::Vector<uint32_t, 8>& prefix,
            DecorationAttributes& leaf_attributes) {
            bool is_builtin = false;
            for (auto* attr : leaf_attributes.list) {
                is_builtin |= attr->Is<ast::BuiltinAttribute>();
            }
            const Type* member_type = is_builtin ? forced_type : tip;
            const std::string member_name = namer_.ReserveDerivedName(var_name);
            members.Push(b().Member(Source{}, b().Ident(Source{}, member_name),
                                    member_type->Build(b()), leaf_attributes.list));
            TypedExpression value{tip, IndexInto(var_name, store_type, prefix)};
            // Converts the other way from an input: the variable's own type is read and turned
            // into the type that WGSL gives the builtin.
            if (is_builtin && forced_type != tip) {
                value = Bitcast(value, forced_type);
            }
            values.Push(value.expr);
            return true;
        });
}

// Puts the wrapper's body together in the order it must run: copy the parameters into the
// variables, call the inner function, return the outputs. The output values are expressions inside
// the return statement, so they are read after the call.
bool FunctionEmitter::EmitEntryPointWrapper() {
    kest::Vector<const ast::Parameter*, 8> params;
    StatementList stmts;
    for (uint32_t id : entry_point_->inputs) {
        const Instruction* var = parser_.DefinitionOf(id);
        if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
            KEST_ICE << "pipeline input is not a variable";
            continue;
        }
        const Type* store_type = StoreTypeOfVariable(*var);
        if (store_type == nullptr) {
            return false;
        }
        const Type* forced = store_type;
        DecorationAttributes attributes;
        // False has two meanings here: an error if Succeeded() is false too, otherwise a variable
        // that gets no parameter and is passed over.
        if (!parser_.ConvertDecorationsForVariable(id, &forced, &attributes, true)) {
            if (!Succeeded()) {
                return false;
            }
            continue;
        }
        const std::string name = namer_.GetOrMakeName(id);
        kest::Vector<uint32_t, 8> prefix;
        const Type* tip = store_type;
        // SPIR-V's sample mask is an array of 32-bit words, while WGSL's is a single u32. Starting
        // with the prefix 0 and the element type passes the first word only.
        if (attributes.sample_mask) {
            auto* arr = store_type->UnwrapRef()->UnwrapAlias()->As<Array>();
            if (arr == nullptr) {
                return Fail() << "the sample mask must be an array", false;
            }
            prefix.Push(0);
            tip = arr->type;
        }
        if (!FlattenInput(name, store_type, prefix, tip, forced, attributes, params, stmts)) {
            return false;
        }
    }
    // The inner function takes no arguments and its result is not used; values pass in and out
    // through the variables alone.
    stmts.Push(b().CallStmt(
        Source{},
        b().Call(Source{}, b().Expr(b().Ident(Source{}, entry_point_->inner_implementation_name)),
                 kest::VectorRef<const ast::Expression*>{})));
    ast::Type return_type;
    kest::Vector<const ast::StructMember*, 8> members;
    kest::Vector<const ast::Expression*, 8> values;
    const auto& position = parser_.position_builtin();
    for (uint32_t id : entry_point_->outputs) {
        // Of the per-vertex block only the position is returned, as one vec4f read by the
        // variable's name, without flattening. Zero is not a valid SPIR-V id, so it never counts
        // as a match.
        if (id == position.per_vertex_variable_id && id != 0) {
            const std::string name = namer_.GetOrMakeName(id);
            kest::Vector<const ast::Attribute*, 1> attrs{
                b().Builtin(Source{}, core::BuiltinValue::kPosition)};
            members.Push(b().Member(Source{}, b().Ident(Source{}, name),
                                    types_.Vector(types_.F32(), 4)->Build(b()), attrs));
            values.Push(Id(name));
            continue;
        }
        const Instruction* var = parser_.DefinitionOf(id);
        if (var == nullptr || var->opcode() != spv::Op::OpVariable) {
            KEST_ICE << "pipeline output is not a variable";
            continue;
        }
        const Type* store_type = StoreTypeOfVariable(*var);
        if (store_type == nullptr) {
            if (!Succeeded()) {
                return false;
            }
            continue;
        }
        const Type* forced = store_type;
        DecorationAttributes attributes;
        if (!parser_.ConvertDecorationsForVariable(id, &forced, &attributes, true)) {
            if (!Succeeded()) {
                return false;
            }
            continue;
        }
        const std::string name = namer_.GetOrMakeName(id);
        kest::Vector<uint32_t, 8> prefix;
        const Type* tip = store_type;
        if (attributes.sample_mask) {
            auto* arr = store_type->UnwrapRef()->UnwrapAlias()->As<Array>();
            if (arr == nullptr) {
                return Fail() << "the sample mask must be an array", false;
            }
            prefix.Push(0);
            tip = arr->type;
        }
        if (!FlattenOutput(name, store_type, prefix, tip, forced, attributes, members, values)) {
            return false;
        }
    }
    // WGSL has no empty structures, so with no outputs none is declared, the return type stays
    // unset and the body ends with the call.
    if (!members.IsEmpty()) {
        const std::string struct_name = namer_.ReserveDerivedName(entry_point_->name + "_out");
        const Symbol symbol = b().Symbols().Register(struct_name);
        const auto* str = b().Struct(Source{}, b().Ident(symbol), members);
        b().AST()->AddGlobalDeclaration(str);
        return_type = ast::Type{b().Expr(b().Ident(symbol))};
        stmts.Push(b().Return(Source{}, b().Call(Source{}, b().Expr(b().Ident(symbol)), values)));
    }
    kest::Vector<const ast::Attribute*, 2> attributes{b().Stage(Source{}, entry_point_->stage)};
    const auto& size = entry_point_->workgroup_size;
    // Only compute entry points take a workgroup size, and WGSL accepts no zero in it, so the
    // attribute needs all three sizes.
    if (entry_point_->stage == ast::PipelineStage::kCompute && size[0] && size[1] && size[2]) {
        attributes.Push(b().WorkgroupSize(Source{},
                                          b().Literal(Source{}, static_cast<int32_t>(size[0]),
                                                      ast::IntLiteralExpression::Suffix::kI),
                                          b().Literal(Source{}, static_cast<int32_t>(size[1]),
                                                      ast::IntLiteralExpression::Suffix::kI),
                                          b().Literal(Source{}, static_cast<int32_t>(size[2]),
                                                      ast::IntLiteralExpression::Suffix::kI)));
    }
    b().Func(Source{}, entry_point_->name, params, return_type, stmts, attributes);
    return Succeeded();
}

}  // namespace kest::spirv::reader::ast_parser
