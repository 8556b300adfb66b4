// FunctionEmitter: the analysis of a function's control flow, the walk over its blocks in
// structured order into a stack of statement frames, the hoisting of values that outlive their
// scope, phis, instructions and wrappers.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "kest/lang/spirv/glsl_std450.h"
#include "kest/lang/spirv/reader/ast_lower/atomics.h"
#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/binary_expression.h"
#include "kest/lang/wgsl/ast/bitcast_expression.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/break_if_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_selector.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/let.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/unary_op_expression.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"
#include "source/opt/basic_block.h"
#include "source/opt/constants.h"
#include "source/opt/def_use_manager.h"
#include "source/opt/function.h"
#include "source/opt/instruction.h"
#include "source/opt/module.h"

namespace kest::spirv::reader::ast_parser {

FunctionEmitter::FunctionEmitter(ASTParser* parser,
                                 const spvtools::opt::Function& function,
                                 const EntryPointRecord* entry_point)
    : parser_(*parser),
      builder_(parser->builder()),
      types_(parser->types()),
      namer_(parser->namer()),
      function_(function),
      entry_point_(entry_point) {
    statements_stack_.Push(StatementFrame(nullptr, 0, nullptr));
}

FunctionEmitter::~FunctionEmitter() = default;

const ast::Expression* FunctionEmitter::Id(const std::string& name) {
    return b().Expr(b().Ident(Source{}, name));
}

const Type* FunctionEmitter::ResultType(const Instruction& inst) {
    return parser_.ConvertType(inst.type_id());
}

TypedExpression FunctionEmitter::Bitcast(TypedExpression expr, const Type* to) {
    if (!expr || to == nullptr || expr.type->UnwrapAlias() == to->UnwrapAlias()) {
        return expr;
    }
    return {to, b().Bitcast(Source{}, to->Build(b()), expr.expr)};
}

TypedExpression FunctionEmitter::AsSigned(TypedExpression expr) {
    if (!expr) {
        return expr;
    }
    const Type* type = expr.type->UnwrapAlias();
    if (type->Is<U32>()) {
        return Bitcast(expr, types_.I32());
    }
    if (auto* vec = type->As<Vector>(); vec && vec->type->Is<U32>()) {
        return Bitcast(expr, types_.Vector(types_.I32(), vec->size));
    }
    return expr;
}

TypedExpression FunctionEmitter::AsUnsigned(TypedExpression expr) {
    if (!expr) {
        return expr;
    }
    const Type* type = expr.type->UnwrapAlias();
    if (type->Is<I32>()) {
        return Bitcast(expr, types_.U32());
    }
    if (auto* vec = type->As<Vector>(); vec && vec->type->Is<I32>()) {
        return Bitcast(expr, types_.Vector(types_.U32(), vec->size));
    }
    return expr;
}

const Type* FunctionEmitter::StoreTypeOfVariable(const Instruction& var) {
    const Instruction* type = parser_.DefinitionOf(var.type_id());
    if (type == nullptr || type->opcode() != spv::Op::OpTypePointer) {
        return nullptr;
    }
    return parser_.ConvertType(type->GetSingleWordInOperand(1));
}

bool FunctionEmitter::Emit() {
    if (!Succeeded()) {
        return false;
    }
    if (function_.begin() == function_.end()) {
        return true;
    }
    if (entry_point_ != nullptr && !CheckInterfaceSize()) {
        return false;
    }
    if (entry_point_ != nullptr && !entry_point_->first_for_function) {
        // The emission of the function's first entry point makes the inner function.
        return EmitEntryPointWrapper();
    }
    kest::Vector<const ast::Parameter*, 8> params;
    const Type* return_type = nullptr;
    if (!ParseFunctionDeclaration(&params, &return_type)) {
        return false;
    }
    function_result_ = return_type;
    if (!AnalyzeBlocks()) {
        return false;
    }
    OrderBlocks();
    if (!CheckHeaderOrder() || !LabelControlFlowConstructs() || !MarkSwitchCases() ||
        !ClassifyCFGEdges() || !MarkIfClauses() || !ComputeHoisting()) {
        return false;
    }
    KEST_ASSERT(statements_stack_.Length() == 1);
    if (!EmitBlocksInOrder()) {
        return false;
    }
    if (statements_stack_.Length() != 1) {
        return Fail() << "internal error: statement-list stack should have 1 element but has "
                      << statements_stack_.Length(),
               false;
    }
    statements_stack_[0].Finalize(b());
    const StatementList body = statements_stack_[0].statements();
    statements_stack_.Clear();
    statements_stack_.Push(StatementFrame(constructs_.front().get(), 0, nullptr));
    std::string name = entry_point_ ? entry_point_->inner_implementation_name
                                    : namer_.GetOrMakeName(function_.result_id());
    if (entry_point_) {
        params.Clear();
    }
    b().Func(Source{}, name, params, return_type->Build(b()), body);
    if (entry_point_) {
        return EmitEntryPointWrapper();
    }
    return Succeeded();
}

bool FunctionEmitter::ParseFunctionDeclaration(kest::Vector<const ast::Parameter*, 8>* params,
                                               const Type** return_type) {
    const Instruction& def = function_.DefInst();
    *return_type = parser_.ConvertType(def.type_id());
    if (!Succeeded()) {
        return false;
    }
    if (*return_type == nullptr) {
        return Fail() << "internal error: unregistered return type for function with ID "
                      << function_.result_id(),
               false;
    }
    bool ok = true;
    function_.ForEachParam([&](const Instruction* param) {
        if (!ok) {
            return;
        }
        const Type* type = nullptr;
        const Instruction* type_inst = parser_.DefinitionOf(param->type_id());
        const bool is_handle =
            type_inst != nullptr && (type_inst->opcode() == spv::Op::OpTypeImage ||
                                     type_inst->opcode() == spv::Op::OpTypeSampler ||
                                     (type_inst->opcode() == spv::Op::OpTypePointer &&
                                      type_inst->GetSingleWordInOperand(0) == 0));
        if (is_handle) {
            type = parser_.HandleTypeOf(*param);
        } else {
            type = parser_.ConvertType(param->type_id());
        }
        if (type == nullptr) {
            if (Succeeded()) {
                Fail() << "unhandled function parameter type: " << Print(*param);
            }
            ok = false;
            return;
        }
        if (auto* ptr = type->As<Pointer>(); ptr &&
                                             ptr->address_space != core::AddressSpace::kFunction &&
                                             ptr->address_space != core::AddressSpace::kPrivate &&
                                             ptr->address_space != core::AddressSpace::kWorkgroup) {
            Fail() << "pointer parameters in this address space are not supported: "
                   << Print(*param);
            ok = false;
            return;
        }
        params->Push(b().create<ast::Parameter>(
            Source{}, b().Ident(Source{}, namer_.GetOrMakeName(param->result_id())),
            type->Build(b()), kest::VectorRef<const ast::Attribute*>{}));
        declared_types_.emplace(param->result_id(), type);
    });
    return ok && Succeeded();
}

// --- Analysis ------------------------------------------------------------------------------------

bool FunctionEmitter::AnalyzeBlocks() {
    blocks_.reserve(static_cast<size_t>(std::distance(function_.begin(), function_.end())));
    for (const auto& block : function_) {
        BlockInfo info;
        info.block = &block;
        info.id = block.id();
        block_index_[info.id] = blocks_.size();
        blocks_.push_back(std::move(info));
    }
    if (!TerminatorsAreValid() || !RegisterMerges()) {
        return false;
    }
    for (const auto& block : function_) {
        for (const auto& inst : block) {
            if (inst.result_id() != 0) {
                DefInfo def;
                def.block = block.id();
                def.inst = &inst;
                def.order_index = defs_.size();
                defs_[inst.result_id()] = def;
            }
            if (inst.opcode() == spv::Op::OpPhi) {
                defs_[inst.result_id()].is_phi = true;
                for (uint32_t i = 0; i + 1 < inst.NumInOperands(); i += 2) {
                    auto it = block_index_.find(inst.GetSingleWordInOperand(i + 1));
                    if (it != block_index_.end()) {
                        blocks_[it->second].phis_from_here.push_back(&inst);
                    }
                }
            }
        }
    }
    // Pointers and handles have no declaration: they are made again where they are used.
    for (auto& [id, def] : defs_) {
        const Instruction* type = parser_.DefinitionOf(def.inst->type_id());
        if (type == nullptr) {
            continue;
        }
        switch (type->opcode()) {
            case spv::Op::OpTypePointer:
            case spv::Op::OpTypeImage:
            case spv::Op::OpTypeSampler:
            case spv::Op::OpTypeSampledImage:
                def.inlined = true;
                break;
            default:
                break;
        }
    }
    return Succeeded();
}

const Instruction* TerminatorOf(const spvtools::opt::BasicBlock& block) {
    if (block.begin() == block.end()) {
        return nullptr;
    }
    const Instruction* last = &*block.ctail();
    return spvOpcodeIsBlockTerminator(last->opcode()) ? last : nullptr;
}

kest::Vector<uint32_t, 4> SuccessorsOf(const Instruction& terminator) {
    kest::Vector<uint32_t, 4> successors;
    switch (terminator.opcode()) {
        case spv::Op::OpBranch:
            successors.Push(terminator.GetSingleWordInOperand(0));
            break;
        case spv::Op::OpBranchConditional:
            successors.Push(terminator.GetSingleWordInOperand(1));
            successors.Push(terminator.GetSingleWordInOperand(2));
            break;
        case spv::Op::OpSwitch:
            successors.Push(terminator.GetSingleWordInOperand(1));
            for (uint32_t i = 3; i < terminator.NumInOperands(); i += 2) {
                successors.Push(terminator.GetSingleWordInOperand(i));
            }
            break;
        default:
            break;
    }
    return successors;
}

bool FunctionEmitter::TerminatorsAreValid() {
    if (!Succeeded()) {
        return false;
    }
    const uint32_t entry_id = function_.begin()->id();
    for (const auto& block : function_) {
        if (TerminatorOf(block) == nullptr) {
            return Fail() << "Block " << block.id() << " has no terminator", false;
        }
    }
    for (const auto& block : function_) {
        for (uint32_t successor : SuccessorsOf(*TerminatorOf(block))) {
            if (successor == entry_id) {
                return Fail() << "Block " << block.id() << " branches to function entry block "
                              << entry_id,
                       false;
            }
            if (Block(successor) == nullptr) {
                return Fail() << "Block " << block.id() << " in function "
                              << function_.DefInst().result_id() << " branches to " << successor
                              << " which is not a block in the function",
                       false;
            }
        }
    }
    return true;
}

bool FunctionEmitter::RegisterMerges() {
    if (!Succeeded()) {
        return false;
    }
    const uint32_t entry_id = function_.begin()->id();
    for (const auto& block : function_) {
        const uint32_t block_id = block.id();
        BlockInfo* info = Block(block_id);
        if (info == nullptr) {
            return Fail() << "internal error: block " << block_id
                          << " missing; blocks should already have been registered",
                   false;
        }
        const Instruction* terminator = TerminatorOf(block);
        const spv::Op terminator_op = terminator ? terminator->opcode() : spv::Op::OpNop;
        if (const Instruction* merge_inst = block.GetMergeInst()) {
            const bool is_loop = merge_inst->opcode() == spv::Op::OpLoopMerge;
            if (!is_loop && terminator_op != spv::Op::OpBranchConditional &&
                terminator_op != spv::Op::OpSwitch) {
                return Fail() << "Selection header " << block_id
                              << " does not end in an OpBranchConditional or OpSwitch "
                                 "instruction",
                       false;
            }
            if (is_loop && terminator_op != spv::Op::OpBranch &&
                terminator_op != spv::Op::OpBranchConditional) {
                return Fail() << "Loop header " << block_id
                              << " does not end in an OpBranch or OpBranchConditional "
                                 "instruction",
                       false;
            }
            const uint32_t merge_id = merge_inst->GetSingleWordInOperand(0);
            BlockInfo* merge = Block(merge_id);
            if (merge == nullptr) {
                return Fail() << "Structured header block " << block_id
                              << " declares invalid merge block " << merge_id,
                       false;
            }
            if (merge_id == block_id) {
                return Fail() << "Structured header block " << block_id
                              << " cannot be its own merge block",
                       false;
            }
            if (merge->merge_header != 0) {
                return Fail() << "Block " << merge_id
                              << " declared as merge block for more than one header: "
                              << merge->merge_header << ", " << block_id,
                       false;
            }
            merge->merge_header = block_id;
            info->merge_inst = merge_inst;
            info->merge = merge_id;
            if (is_loop) {
                if (block_id == entry_id) {
                    return Fail() << "Function entry block " << block_id
                                  << " cannot be a loop header",
                           false;
                }
                const uint32_t continue_id = merge_inst->GetSingleWordInOperand(1);
                BlockInfo* target = Block(continue_id);
                if (target == nullptr) {
                    return Fail() << "Structured header " << block_id
                                  << " declares invalid continue target " << continue_id,
                           false;
                }
                if (continue_id == merge_id) {
                    return Fail() << "Invalid structured header block " << block_id
                                  << ": declares block " << continue_id
                                  << " as both its merge block and continue target",
                           false;
                }
                if (target->continue_header != 0) {
                    return Fail() << "Block " << continue_id
                                  << " declared as continue target for more than one header: "
                                  << target->continue_header << ", " << block_id,
                           false;
                }
                target->continue_header = block_id;
                info->is_loop_header = true;
                info->continue_target = continue_id;
            }
        }
        bool is_self_loop = false;
        if (terminator != nullptr) {
            for (uint32_t successor : SuccessorsOf(*terminator)) {
                is_self_loop = is_self_loop || successor == block_id;
            }
        }
        info->continue_is_whole_loop = info->is_loop_header && info->continue_target == block_id;
        if (is_self_loop && !info->continue_is_whole_loop) {
            return Fail() << "Block " << block_id
                          << " branches to itself but is not its own continue target",
                   false;
        }
    }
    return true;
}

bool FunctionEmitter::ComputeHoisting() {
    // Where each value is used, as a span of positions in the structured order, and whether a
    // use lies in another construct than the definition.
    struct Uses {
        uint32_t count = 0;
        uint32_t min_pos = kInvalidPosition;
        uint32_t max_pos = 0;
        bool outside_construct = false;
        // For a phi: the span of the predecessors that write its variable.
        uint32_t min_write_pos = kInvalidPosition;
        uint32_t max_write_pos = 0;
    };
    std::unordered_map<uint32_t, Uses> uses;
    // A use of an inlined value is a use of what it is made from, at the same place.
    std::vector<std::pair<uint32_t, uint32_t>> work;  // (value id, use block)
    for (uint32_t id : block_order_) {
        const BlockInfo& block = *Block(id);
        for (const auto& inst : *block.block) {
            if (inst.opcode() == spv::Op::OpPhi) {
                Uses& phi = uses[inst.result_id()];
                for (uint32_t i = 0; i + 1 < inst.NumInOperands(); i += 2) {
                    const BlockInfo* pred = Block(inst.GetSingleWordInOperand(i + 1));
                    if (pred == nullptr || pred->order_pos == kInvalidPosition) {
                        continue;
                    }
                    phi.min_write_pos = std::min(phi.min_write_pos, pred->order_pos);
                    phi.max_write_pos = std::max(phi.max_write_pos, pred->order_pos);
                    // The phi's block takes the value; its predecessor reads it to write the
                    // phi's variable.
                    work.emplace_back(inst.GetSingleWordInOperand(i), block.id);
                    work.emplace_back(inst.GetSingleWordInOperand(i), pred->id);
                }
                continue;
            }
            if (defs_.count(inst.result_id()) && defs_[inst.result_id()].inlined) {
                continue;
            }
            inst.ForEachInId([&](const uint32_t* operand) { work.emplace_back(*operand, id); });
        }
    }
    // The pairs are ids and blocks put side by side in a word: hashed as they stand, as the
    // standard hash does, those of nearby ids and blocks fall into few buckets.
    struct MixPair {
        size_t operator()(uint64_t key) const {
            return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 16);
        }
    };
    std::unordered_set<uint64_t, MixPair> seen;
    seen.reserve(work.size());
    while (!work.empty()) {
        const uint32_t id = work.back().first;
        const uint32_t use_block = work.back().second;
        work.pop_back();
        if (!seen.insert(uint64_t{id} << 32 | use_block).second) {
            continue;
        }
        auto it = defs_.find(id);
        if (it == defs_.end()) {
            continue;
        }
        DefInfo& def = it->second;
        if (def.inlined) {
            def.inst->ForEachInId(
                [&](const uint32_t* operand) { work.emplace_back(*operand, use_block); });
            continue;
        }
        const BlockInfo* def_block = Block(def.block);
        const BlockInfo* user = Block(use_block);
        if (def.inst->opcode() == spv::Op::OpLabel || def_block == nullptr ||
            def_block->order_pos == kInvalidPosition) {
            continue;
        }
        Uses& u = uses[id];
        u.count++;
        u.min_pos = std::min(u.min_pos, user->order_pos);
        u.max_pos = std::max(u.max_pos, user->order_pos);
        u.outside_construct = u.outside_construct || user->construct != def_block->construct;
    }
    for (auto& [id, def] : defs_) {
        const BlockInfo* def_block = Block(def.block);
        if (def.inlined || def.inst->opcode() == spv::Op::OpLabel || def_block == nullptr ||
            def_block->order_pos == kInvalidPosition) {
            continue;
        }
        const uint32_t def_pos = def_block->order_pos;
        const Uses& u = uses[id];
        if (def.is_phi) {
            // The phi's variable is written at the end of every predecessor and read where
            // the phi stands.
            const Construct* spanning = ScopeSpanning(std::min(u.min_write_pos, def_pos),
                                                      std::max(u.max_write_pos, def_pos));
            Block(spanning->begin_id)->hoisted_phis.push_back(id);
        }
        if (u.count == 0) {
            continue;
        }
        // A selection header's own code runs before its branch, in the enclosing construct.
        const Construct* defined_in = def_block->construct;
        if (def_pos == defined_in->begin_pos &&
            (defined_in->kind == Construct::Kind::kIfSelection ||
             defined_in->kind == Construct::Kind::kSwitchSelection) &&
            defined_in->parent != nullptr) {
            defined_in = defined_in->parent;
        }
        const uint32_t first = std::min(u.min_pos, def_pos);
        const uint32_t last = u.max_pos;
        const bool escapes = !defined_in->Contains(first) || !defined_in->Contains(last);
        if (!escapes && !u.outside_construct) {
            continue;
        }
        const Construct* spanning = ScopeSpanning(first, last);
        if (!escapes && spanning == defined_in) {
            // Visible at every use as it stands.
            continue;
        }
        def.hoisted = true;
        Block(spanning->begin_id)->hoisted_values.push_back(id);
    }
    return Succeeded();
}

bool FunctionEmitter::DeclareHoisted(const BlockInfo& block, StatementList& out) {
    struct Declaration {
        size_t order_index;
        uint32_t id;
        bool phi;
    };
    std::vector<Declaration> declarations;
    for (uint32_t id : block.hoisted_phis) {
        declarations.push_back({defs_[id].order_index, id, true});
    }
    for (uint32_t id : block.hoisted_values) {
        declarations.push_back({defs_[id].order_index, id, false});
    }
    // In definition order; a phi's variable before the phi's value.
    std::stable_sort(
        declarations.begin(), declarations.end(), [](const Declaration& x, const Declaration& y) {
            return x.order_index != y.order_index ? x.order_index < y.order_index : x.phi && !y.phi;
        });
    for (const Declaration& declaration : declarations) {
        const Instruction& inst = *defs_[declaration.id].inst;
        const Type* type = ResultType(inst);
        if (type == nullptr) {
            return Fail() << "unhandled value type: " << Print(inst), false;
        }
        const std::string name = namer_.GetOrMakeName(declaration.id);
        out.Push(
            b().Decl(b().Var(Source{}, declaration.phi ? name + "_phi" : name, type->Build(b()))));
    }
    return true;
}

FunctionEmitter::BlockInfo* FunctionEmitter::Block(uint32_t id) {
    auto it = block_index_.find(id);
    return it == block_index_.end() ? nullptr : &blocks_[it->second];
}

}  // namespace kest::spirv::reader::ast_parser
