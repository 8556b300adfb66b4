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

// --- Structured order and constructs -------------------------------------------------------------

void FunctionEmitter::OrderBlocks() {
    // A depth-first walk that lists a block after everything it leads to, merge blocks and
    // continue targets first; its reverse puts headers before their constructs, a loop's body
    // before its continue construct, and every construct before its merge. The walk keeps its
    // own stack, so a long chain of blocks cannot exhaust the call stack.
    struct Visit {
        uint32_t id = 0;
        kest::Vector<uint32_t, 8> successors;
        size_t next = 0;
    };
    std::vector<Visit> stack;
    std::vector<uint32_t> post_order;
    post_order.reserve(blocks_.size());
    std::vector<bool> entered(blocks_.size(), false);
    auto enter = [&](uint32_t id) {
        auto it = block_index_.find(id);
        if (id == 0 || it == block_index_.end() || entered[it->second]) {
            return;
        }
        entered[it->second] = true;
        const BlockInfo& info = blocks_[it->second];
        Visit visit;
        visit.id = id;
        if (info.merge_inst != nullptr) {
            visit.successors.Push(info.merge);
            if (info.is_loop_header) {
                visit.successors.Push(info.continue_target);
            }
        }
        const Instruction* term = info.block->terminator();
        const kest::Vector<uint32_t, 4> targets = SuccessorsOf(*term);
        // A conditional branch's false target is walked first, so that the true one comes
        // first in the order.
        if (term->opcode() == spv::Op::OpBranchConditional) {
            visit.successors.Push(targets[1]);
            visit.successors.Push(targets[0]);
        } else {
            for (uint32_t target : targets) {
                visit.successors.Push(target);
            }
        }
        stack.push_back(std::move(visit));
    };
    enter(blocks_.front().id);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.next < top.successors.Length()) {
            enter(top.successors[top.next++]);
            continue;
        }
        post_order.push_back(top.id);
        stack.pop_back();
    }
    block_order_.assign(post_order.rbegin(), post_order.rend());
    for (uint32_t pos = 0; pos < block_order_.size(); pos++) {
        Block(block_order_[pos])->order_pos = pos;
    }
    // A header that is never reached opens no construct: the blocks it names are plain ones.
    for (BlockInfo& block : blocks_) {
        const BlockInfo* merge_header = Block(block.merge_header);
        if (merge_header != nullptr && merge_header->order_pos == kInvalidPosition) {
            block.merge_header = 0;
        }
        const BlockInfo* continue_header = Block(block.continue_header);
        if (continue_header != nullptr && continue_header->order_pos == kInvalidPosition) {
            block.continue_header = 0;
        }
    }
}

bool FunctionEmitter::CheckHeaderOrder() {
    for (uint32_t id : block_order_) {
        const BlockInfo& header = *Block(id);
        if (header.merge == 0) {
            continue;
        }
        const BlockInfo* merge = Block(header.merge);
        const uint32_t merge_pos = merge ? merge->order_pos : kInvalidPosition;
        if (merge_pos <= header.order_pos) {
            return Fail() << "Header " << id << " does not strictly dominate its merge block "
                          << header.merge,
                   false;
        }
        if (header.continue_target != 0) {
            const BlockInfo* target = Block(header.continue_target);
            const uint32_t continue_pos = target ? target->order_pos : kInvalidPosition;
            if (continue_pos < header.order_pos) {
                return Fail() << "Loop header " << id << " does not dominate its continue target "
                              << header.continue_target,
                       false;
            }
            if (merge_pos <= continue_pos) {
                return Fail() << "Merge block " << header.merge << " for loop headed at block "
                              << id
                              << " appears at or before the loop's continue construct headed by "
                                 "block "
                              << header.continue_target,
                       false;
            }
        }
    }
    return true;
}

bool FunctionEmitter::LabelControlFlowConstructs() {
    constructs_.clear();
    if (block_order_.empty()) {
        return Fail() << "internal error: no blocks to label with constructs", false;
    }
    kest::Vector<const Construct*, 4> open;
    auto position_of = [this](uint32_t id) {
        if (id == 0) {
            return static_cast<uint32_t>(block_order_.size());
        }
        const BlockInfo* block = Block(id);
        return block ? block->order_pos : kInvalidPosition;
    };
    auto push = [&](int32_t depth, Construct::Kind kind, uint32_t begin,
                    uint32_t end) -> const Construct* {
        const uint32_t end_pos = position_of(end);
        const Construct* parent = open.IsEmpty() ? nullptr : open.Back();
        uint32_t scope_limit_pos = end_pos;
        if (kind == Construct::Kind::kLoop) {
            // A loop's names stay visible in its continue construct, which is its sibling.
            if (parent == nullptr || parent->kind != Construct::Kind::kContinue) {
                Fail() << "internal error: a loop construct without its continue construct";
                return nullptr;
            }
            scope_limit_pos = parent->end_pos;
            parent = parent->parent;
        }
        constructs_.push_back(std::make_unique<Construct>(
            parent, depth, kind, begin, end, position_of(begin), end_pos, scope_limit_pos));
        open.Push(constructs_.back().get());
        return open.Back();
    };
    push(0, Construct::Kind::kFunction, block_order_.front(), 0);
    for (uint32_t id : block_order_) {
        BlockInfo* block = Block(id);
        if (id == 0 || block == nullptr) {
            return Fail() << "internal error: a block of the structured order has no record", false;
        }
        while (!open.IsEmpty() && open.Back()->end_id == id) {
            open.Pop();
        }
        if (open.IsEmpty()) {
            return Fail() << "internal error: too many merge blocks before block " << id, false;
        }
        if (block->merge != 0) {
            const int32_t depth = open.Back()->depth + 1;
            // Every construct nests its statements at least one level deeper than its parent's,
            // so deeper constructs would be refused by the walk anyway; refusing them here keeps
            // the walks over the construct tree short.
            if (depth >= static_cast<int32_t>(kMaxConstructDepth)) {
                return Fail() << "control flow nests deeper than " << kMaxConstructDepth
                              << " levels",
                       false;
            }
            const uint32_t merge = block->merge;
            if (block->is_loop_header) {
                const uint32_t target = block->continue_target;
                push(depth, Construct::Kind::kContinue, target, merge);
                if (target != id) {
                    const Construct* loop = push(depth, Construct::Kind::kLoop, id, target);
                    if (loop == nullptr) {
                        return false;
                    }
                    // A header that branches to two blocks of the loop opens a selection too.
                    const Instruction* term = block->block->terminator();
                    if (term->opcode() == spv::Op::OpBranchConditional) {
                        const uint32_t true_pos = position_of(term->GetSingleWordInOperand(1));
                        const uint32_t false_pos = position_of(term->GetSingleWordInOperand(2));
                        if (true_pos != false_pos && loop->Contains(true_pos) &&
                            loop->Contains(false_pos)) {
                            push(depth + 1, Construct::Kind::kIfSelection, id, target);
                        }
                    }
                }
            } else if (block->block->terminator()->opcode() == spv::Op::OpBranchConditional) {
                push(depth, Construct::Kind::kIfSelection, id, merge);
            } else {
                push(depth, Construct::Kind::kSwitchSelection, id, merge);
            }
        }
        block->construct = open.Back();
    }
    if (open.Length() != 1) {
        return Fail() << "internal error: unbalanced structured constructs when labeling "
                         "structured constructs: ended with "
                      << open.Length() - 1 << " unterminated constructs",
               false;
    }
    if (open.Back()->kind != Construct::Kind::kFunction || open.Back()->depth != 0) {
        return Fail() << "internal error: outermost construct is not a function?!", false;
    }
    return true;
}

bool FunctionEmitter::MarkSwitchCases() {
    if (!Succeeded()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::Kind::kSwitchSelection) {
            continue;
        }
        const uint32_t header = construct->begin_id;
        const Instruction* term = Block(header)->block->terminator();
        if (term->opcode() != spv::Op::OpSwitch || term->NumInOperands() < 2) {
            continue;
        }
        // A target lies after the header and no later than the merge; the messages name a
        // default target and a case target differently.
        auto target_in_place = [&](uint32_t target, const char* back_edge_name,
                                   const char* escape_name) {
            const uint32_t pos = Block(target)->order_pos;
            if (construct->begin_pos >= pos) {
                return Fail() << "Switch branch from block " << header << " to " << back_edge_name
                              << " " << target << " can't be a back-edge",
                       false;
            }
            if (construct->end_pos < pos) {
                return Fail() << "Switch branch from block " << header << " to " << escape_name
                              << " " << target << " escapes the selection construct",
                       false;
            }
            return true;
        };
        const uint32_t default_id = term->GetSingleWordInOperand(1);
        BlockInfo* default_block = Block(default_id);
        if (default_block == nullptr) {
            return Fail() << "internal error: switch default target " << default_id
                          << " is not a block of the function",
                   false;
        }
        if (!target_in_place(default_id, "default target block", "default block")) {
            return false;
        }
        if (default_block->default_of_switch != nullptr) {
            return Fail() << "Block " << default_id
                          << " is declared as the default target for two OpSwitch "
                             "instructions, at blocks "
                          << default_block->default_of_switch->begin_id << " and " << header,
                   false;
        }
        if (default_block->merge_header != 0 && default_block->merge_header != header) {
            return Fail() << "Block " << default_id
                          << " is the default block for switch-selection header " << header
                          << " and also the merge block for " << default_block->merge_header
                          << " (violates dominance rule)",
                   false;
        }
        default_block->default_of_switch = construct;
        default_block->default_equals_merge = default_block->order_pos == construct->end_pos;

        // The selector values of each distinct case target, in the order the targets first
        // appear.
        std::vector<uint32_t> targets;
        std::unordered_map<uint32_t, std::vector<uint64_t>> values_of;
        std::unordered_set<uint64_t> seen;
        for (uint32_t k = 2; k + 1 < term->NumInOperands(); k += 2) {
            const auto& literal = term->GetInOperand(k);
            uint64_t value = literal.words.empty() ? 0 : literal.words[0];
            if (literal.words.size() > 1) {
                value |= uint64_t{literal.words[1]} << 32;
            }
            if (!seen.insert(value).second) {
                return Fail() << "Duplicate case value " << value << " in OpSwitch in block "
                              << header,
                       false;
            }
            const uint32_t target = term->GetSingleWordInOperand(k + 1);
            auto [entry, is_new] = values_of.try_emplace(target);
            if (is_new) {
                targets.push_back(target);
            }
            entry->second.push_back(value);
        }
        for (uint32_t target : targets) {
            BlockInfo* case_block = Block(target);
            if (case_block == nullptr) {
                return Fail() << "internal error: switch case target " << target
                              << " is not a block of the function",
                       false;
            }
            case_block->case_literals = std::move(values_of[target]);
            if (!target_in_place(target, "case target block", "case target block")) {
                return false;
            }
            if (case_block->merge_header != 0 && case_block->merge_header != header) {
                return Fail() << "Block " << target
                              << " is a case block for switch-selection header " << header
                              << " and also the merge block for " << case_block->merge_header
                              << " (violates dominance rule)",
                       false;
            }
            if (case_block->case_of_switch != nullptr) {
                return Fail() << "Block " << target
                              << " is declared as the switch case target for two OpSwitch "
                                 "instructions, at blocks "
                              << case_block->case_of_switch->begin_id << " and " << header,
                       false;
            }
            case_block->case_of_switch = construct;
        }
    }
    return true;
}

const FunctionEmitter::BlockInfo* FunctionEmitter::BreakableHeader(const Construct* construct) {
    if (construct == nullptr) {
        return nullptr;
    }
    switch (construct->kind) {
        case Construct::Kind::kLoop:
        case Construct::Kind::kSwitchSelection:
            return Block(construct->begin_id);
        case Construct::Kind::kContinue: {
            const BlockInfo* target = Block(construct->begin_id);
            return target ? Block(target->continue_header) : nullptr;
        }
        default:
            return nullptr;
    }
}

const Construct* FunctionEmitter::LoopOfContinue(const Construct* construct) {
    if (construct == nullptr || construct->kind != Construct::Kind::kContinue) {
        return nullptr;
    }
    const BlockInfo* header = BreakableHeader(construct);
    if (header == nullptr || header->id == construct->begin_id) {
        return nullptr;
    }
    for (const Construct* c = header->construct; c != nullptr; c = c->parent) {
        if (c->kind == Construct::Kind::kLoop) {
            return c;
        }
    }
    return nullptr;
}

const Construct* FunctionEmitter::ScopeSpanning(uint32_t first, uint32_t last) {
    const Construct* construct = nullptr;
    if (first < block_order_.size()) {
        construct = Block(block_order_[first])->construct;
    }
    // Each step goes to a construct that ends later, so the walk is bounded by their number.
    for (size_t steps = 0; construct != nullptr && !construct->ScopeContains(last); steps++) {
        if (steps > constructs_.size()) {
            construct = nullptr;
            break;
        }
        // A continue construct's names are those of its loop.
        const Construct* loop = LoopOfContinue(construct);
        construct = loop != nullptr ? loop : construct->parent;
    }
    if (construct == nullptr) {
        KEST_ICE << "no construct spans the positions " << first << " and " << last;
        // The function's names are visible everywhere.
        construct = constructs_.front().get();
    }
    return construct;
}

// --- Edges and if-selection clauses --------------------------------------------------------------

namespace {

/// The distinct successors of `block`, in the order its terminator names them.
kest::Vector<uint32_t, 4> DistinctSuccessors(const spvtools::opt::BasicBlock& block) {
    const Instruction* term = block.terminator();
    if (term == nullptr) {
        return {};
    }
    kest::Vector<uint32_t, 4> successors = SuccessorsOf(*term);
    if (term->opcode() != spv::Op::OpSwitch) {
        if (successors.Length() == 2 && successors[0] == successors[1]) {
            successors.Pop();
        }
        return successors;
    }
    // A switch may name a great many targets, each several times.
    kest::Vector<uint32_t, 4> distinct;
    std::unordered_set<uint32_t> seen;
    for (uint32_t id : successors) {
        if (seen.insert(id).second) {
            distinct.Push(id);
        }
    }
    return distinct;
}

}  // namespace

bool FunctionEmitter::ClassifyCFGEdges() {
    if (!Succeeded()) {
        return false;
    }
    for (uint32_t source_id : block_order_) {
        BlockInfo* source = Block(source_id);
        if (source_id == 0 || source == nullptr || source->construct == nullptr) {
            return Fail() << "internal error: block " << source_id
                          << " of the structured order has no record",
                   false;
        }
        const uint32_t s = source->order_pos;
        const Construct* construct = source->construct;
        const kest::Vector<uint32_t, 4> successors = DistinctSuccessors(*source->block);
        if (successors.IsEmpty() && construct->nearest_continue != nullptr) {
            return Fail() << "Invalid function exit at block " << source_id
                          << " from continue construct starting at "
                          << construct->nearest_continue->begin_id,
                   false;
        }
        uint32_t back_edges = 0;
        kest::Vector<uint32_t, 4> normal_exits;
        kest::Vector<uint32_t, 4> if_exits;
        for (uint32_t dest_id : successors) {
            const BlockInfo* dest = Block(dest_id);
            if (dest == nullptr || dest->order_pos == kInvalidPosition) {
                return Fail() << "internal error: successor " << dest_id << " of block "
                              << source_id << " has no place in the structured order",
                       false;
            }
            const uint32_t d = dest->order_pos;
            const Construct* continue_construct = construct->nearest_continue;
            auto not_last_in_continue = [&](const Construct* k) {
                return Fail() << "Invalid exit (" << source_id << "->" << dest_id
                              << ") from continue construct: " << source_id
                              << " is not the last block in the continue construct starting at "
                              << k->begin_id << " (violates post-dominance rule)",
                       false;
            };
            if (s >= d) {
                source->edge_classes.Push({dest_id, EdgeClass::kBackEdge});
                if (continue_construct == nullptr) {
                    return Fail() << "Invalid backedge (" << source_id << "->" << dest_id
                                  << "): " << source_id << " is not in a continue construct",
                           false;
                }
                if (s + 1 != continue_construct->end_pos) {
                    return not_last_in_continue(continue_construct);
                }
                const BlockInfo* target = Block(continue_construct->begin_id);
                const uint32_t header = target != nullptr ? target->continue_header : 0;
                if (header != dest_id) {
                    return Fail() << "Invalid backedge (" << source_id << "->" << dest_id
                                  << "): does not branch to the corresponding loop header, "
                                     "expected "
                                  << header,
                           false;
                }
                back_edges++;
                continue;
            }
            if (continue_construct != nullptr && continue_construct->Contains(s) &&
                !continue_construct->Contains(d) && s + 1 != continue_construct->end_pos) {
                return not_last_in_continue(continue_construct);
            }
            if (const BlockInfo* breakable = BreakableHeader(construct->nearest_breakable);
                breakable != nullptr && dest_id == breakable->merge) {
                const bool is_switch =
                    breakable->construct != nullptr &&
                    breakable->construct->kind == Construct::Kind::kSwitchSelection;
                source->edge_classes.Push(
                    {dest_id, is_switch ? EdgeClass::kSwitchExit : EdgeClass::kLoopExit});
                continue;
            }
            if (const BlockInfo* loop = BreakableHeader(construct->nearest_loop);
                loop != nullptr && dest_id == loop->continue_target) {
                source->edge_classes.Push({dest_id, EdgeClass::kContinueEdge});
                continue;
            }
            const BlockInfo* first = Block(construct->begin_id);
            if (first != nullptr && first->merge != 0 && dest_id == first->merge) {
                source->edge_classes.Push({dest_id, EdgeClass::kIfExit});
                if_exits.Push(dest_id);
                continue;
            }
            EdgeClass edge_class = EdgeClass::kForwardEdge;
            const Construct* entered_switch =
                dest->case_of_switch != nullptr ? dest->case_of_switch : dest->default_of_switch;
            if (entered_switch != nullptr && entered_switch->begin_id != source_id) {
                edge_class = EdgeClass::kFallthrough;
            }
            source->edge_classes.Push({dest_id, edge_class});
            normal_exits.Push(dest_id);
            if (d > construct->end_pos) {
                // A loop's construct ends at its continue target; past the loop's merge is
                // past the loop.
                const char* bypassed = "merge block";
                uint32_t bypassed_id = construct->end_id;
                if (construct->kind == Construct::Kind::kLoop) {
                    const BlockInfo* header = Block(construct->begin_id);
                    const BlockInfo* merge = header ? Block(header->merge) : nullptr;
                    if (merge != nullptr && d >= merge->order_pos) {
                        bypassed_id = merge->id;
                    } else {
                        bypassed = "continue target";
                    }
                }
                return Fail() << "Branch from block " << source_id << " to block " << dest_id
                              << " is an invalid exit from construct starting at block "
                              << construct->begin_id << "; branch bypasses " << bypassed << " "
                              << bypassed_id,
                       false;
            }
            const Construct* dest_construct = dest->construct;
            if (dest_construct != nullptr && dest_id != dest_construct->begin_id &&
                !dest_construct->Contains(s)) {
                return Fail() << "Branch from " << source_id << " to " << dest_id << " bypasses "
                              << (dest_construct->kind == Construct::Kind::kContinue
                                      ? "continue target "
                                      : "header ")
                              << dest_construct->begin_id << " (dominance rule violated)",
                       false;
            }
            if (edge_class == EdgeClass::kFallthrough) {
                return Fail() << "Fallthrough not permitted in WGSL", false;
            }
        }
        if (back_edges > 1) {
            return Fail() << "Block " << source_id << " has too many backedges: " << back_edges,
                   false;
        }
        if (normal_exits.Length() > 1 && source->merge == 0) {
            return Fail() << "Control flow diverges at block " << source_id << " (to "
                          << normal_exits[0] << ", " << normal_exits[1]
                          << ") but it is not a structured header (it has no merge instruction)",
                   false;
        }
        if (normal_exits.Length() + if_exits.Length() > 1 && source->merge == 0) {
            // The selection is left early from here: the rest of it runs only while its
            // guard is still true.
            for (uint32_t exit : if_exits) {
                BlockInfo* header = Block(Block(exit)->merge_header);
                if (header != nullptr && header->guard_var_name.empty()) {
                    header->guard_var_name =
                        namer_.ReserveDerivedName("guard" + std::to_string(header->id));
                }
            }
        }
    }
    return Succeeded();
}

bool FunctionEmitter::MarkIfClauses() {
    if (!Succeeded()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::Kind::kIfSelection) {
            continue;
        }
        BlockInfo* header = Block(construct->begin_id);
        const Instruction* term = header ? header->block->terminator() : nullptr;
        if (term == nullptr || term->opcode() != spv::Op::OpBranchConditional) {
            return Fail() << "internal error: if-selection header " << construct->begin_id
                          << " does not end in a conditional branch",
                   false;
        }
        const uint32_t true_id = term->GetSingleWordInOperand(1);
        const uint32_t false_id = term->GetSingleWordInOperand(2);
        const BlockInfo* true_head = Block(true_id);
        const BlockInfo* false_head = Block(false_id);
        if (true_head == nullptr || false_head == nullptr) {
            return Fail() << "internal error: a branch of if-selection header " << header->id
                          << " is not a block of the function",
                   false;
        }
        const uint32_t t = true_head->order_pos;
        const uint32_t f = false_head->order_pos;
        auto edge_class_to = [header](uint32_t id) {
            const EdgeClass* edge_class = header->EdgeClassTo(id);
            return edge_class != nullptr ? *edge_class : EdgeClass::kForwardEdge;
        };
        header->true_edge = edge_class_to(true_id);
        header->false_edge = edge_class_to(false_id);
        const bool contains_true = construct->Contains(t);
        const bool contains_false = construct->Contains(f);
        if (contains_true) {
            header->then_start = true_id;
        }
        if (contains_false) {
            header->else_start = false_id;
        }
        if (contains_true && true_head->merge_header != 0 &&
            true_head->merge_header != header->id) {
            return Fail() << "Block " << true_id << " is the true branch for if-selection header "
                          << header->id << " and also the merge block for header block "
                          << true_head->merge_header << " (violates dominance rule)",
                   false;
        }
        if (!contains_false) {
            continue;
        }
        if (false_head->merge_header != 0 && false_head->merge_header != header->id) {
            return Fail() << "Block " << false_id << " is the false branch for if-selection header "
                          << header->id << " and also the merge block for header block "
                          << false_head->merge_header << " (violates dominance rule)",
                   false;
        }
        if (!contains_true || t == f) {
            continue;
        }
        // The clause that comes first in the structured order ends just before the other
        // starts; a branch from there into the selection is where the two meet.
        const uint32_t end_pos = std::max(t, f) - 1;
        if (end_pos >= block_order_.size()) {
            return Fail() << "internal error: the first clause of if-selection " << header->id
                          << " ends outside the structured order",
                   false;
        }
        const BlockInfo& clause_end = *Block(block_order_[end_pos]);
        uint32_t premerge = 0;
        uint32_t if_exit = 0;
        for (const BlockInfo::Edge& edge : clause_end.edge_classes) {
            const uint32_t dest_id = edge.target;
            const BlockInfo* dest = Block(dest_id);
            if (dest == nullptr) {
                continue;
            }
            if (edge.edge_class == EdgeClass::kForwardEdge &&
                construct->Contains(dest->order_pos)) {
                if (premerge != 0) {
                    return Fail() << "invalid structure: then-clause headed by block " << true_id
                                  << " ending at block " << clause_end.id
                                  << " has two forward edges to within selection"
                                  << " going to " << premerge << " and " << dest_id,
                           false;
                }
                header->premerge_start = dest_id;
                if (dest->merge_header != 0) {
                    return Fail() << "Block " << dest_id << " is the merge block for "
                                  << dest->merge_header
                                  << " but has alternate paths reaching it, starting from"
                                  << " blocks " << true_id << " and " << false_id
                                  << " which are the true and false branches for the"
                                  << " if-selection header block " << header->id
                                  << " (violates dominance rule)",
                           false;
                }
                premerge = dest_id;
            } else if (edge.edge_class == EdgeClass::kIfExit) {
                if_exit = dest_id;
            }
        }
        if (premerge != 0 && if_exit != 0) {
            return Fail() << "Block " << clause_end.id << " in if-selection headed at block "
                          << header->id << " branches to both the merge block " << if_exit
                          << " and also to block " << premerge << " later in the selection",
                   false;
        }
    }
    return Succeeded();
}

}  // namespace kest::spirv::reader::ast_parser
