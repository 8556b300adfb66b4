// The records FunctionEmitter keeps per block and per definition, and the helpers its files
// share: the room every file of the emitter includes after function.h.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_RECORDS_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function.h"
#include "source/opt/basic_block.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

using spvtools::opt::Instruction;
using BinaryOp = core::BinaryOp;

/// How deeply the statements of a function body may nest, counting the ifs on flow guards; the
/// WGSL that deeper nesting makes would be refused later.
inline constexpr uint32_t kMaxConstructDepth = 100;

inline constexpr uint32_t kInvalidPosition = 0xFFFFFFFFu;

inline std::string Print(const Instruction& inst) {
    return inst.PrettyPrint();
}

/// The terminator of `block`, or null when its last instruction is none.
const Instruction* TerminatorOf(const spvtools::opt::BasicBlock& block);

/// The targets of `terminator` in successor order: a conditional branch's true target first,
/// a switch's default first, then its cases in operand order (a label may repeat).
kest::Vector<uint32_t, 4> SuccessorsOf(const Instruction& terminator);

struct FunctionEmitter::BlockInfo {
    const spvtools::opt::BasicBlock* block = nullptr;
    uint32_t id = 0;
    const Instruction* merge_inst = nullptr;
    uint32_t merge = 0;
    uint32_t continue_target = 0;
    bool is_loop_header = false;
    /// The loop header whose continue target this block is, or 0.
    uint32_t continue_header = 0;
    /// The header whose merge block this block is, or 0.
    uint32_t merge_header = 0;
    /// The block's place in the structured order; kInvalidPosition when the order never
    /// reaches it.
    uint32_t order_pos = kInvalidPosition;
    /// The innermost construct the block lies in (for a header, the one it opens).
    const Construct* construct = nullptr;
    /// The switch whose default target this block is, and whether it is also its merge.
    const Construct* default_of_switch = nullptr;
    bool default_equals_merge = false;
    /// The switch whose case target this block is, and the selector values that lead here.
    const Construct* case_of_switch = nullptr;
    std::optional<std::vector<uint64_t>> case_literals;
    /// Values whose variables are declared at the start of this block: the value itself, and
    /// for a phi the variable its predecessors write.
    std::vector<uint32_t> hoisted_values;
    std::vector<uint32_t> hoisted_phis;
    std::vector<const Instruction*> phis_from_here;  // phis of successors, with this as pred
    /// A loop header that is its own continue target: the loop is one continue construct.
    bool continue_is_whole_loop = false;
    /// The class of the edge to each distinct successor, in successor order. Only blocks that
    /// end in a branch have theirs looked up, and those have at most two.
    struct Edge {
        uint32_t target;
        EdgeClass edge_class;
    };
    kest::Vector<Edge, 2> edge_classes;
    /// The class of the edge to `target`; null when `target` is no successor.
    const EdgeClass* EdgeClassTo(uint32_t target) const {
        for (const Edge& edge : edge_classes) {
            if (edge.target == target) {
                return &edge.edge_class;
            }
        }
        return nullptr;
    }
    /// For an if-selection header: the classes of its two branches, the first blocks of its
    /// clauses when they lie in the selection, and where the clauses meet before the merge.
    EdgeClass true_edge = EdgeClass::kForwardEdge;
    EdgeClass false_edge = EdgeClass::kForwardEdge;
    uint32_t then_start = 0;
    uint32_t else_start = 0;
    uint32_t premerge_start = 0;
    /// For an if-selection header left early from inside: the variable that is true until then.
    std::string guard_var_name;
};

struct FunctionEmitter::DefInfo {
    uint32_t block = 0;
    const Instruction* inst = nullptr;
    /// Where the definition stands among the function's definitions: hoisted declarations
    /// keep that order.
    size_t order_index = 0;
    /// Declared as a variable ahead of its definition and assigned where it is defined.
    bool hoisted = false;
    /// Has no declaration of its own: re-made at every use (pointers and handles).
    bool inlined = false;
    bool is_phi = false;
    bool emitted = false;
    /// A load of the point size, which WGSL fixes at 1.0: every use reads that constant.
    bool point_size_value = false;
};

/// One step of an access into memory: a structure member, a vector component named by its
/// letter, or an index by the value of an id.
struct FunctionEmitter::AccessStep {
    enum class Kind : uint8_t { kMember, kComponent, kIndex };
    Kind kind = Kind::kIndex;
    /// The member's or the component's number, or the id of the index.
    uint32_t value = 0;
    /// For a member, the structure type it is a member of.
    uint32_t struct_id = 0;
};

/// What a pointer of the function denotes, worked out once from what its base denotes: the
/// declaration it starts from and the steps from there, or the point size, which has no memory.
struct FunctionEmitter::PointerPath {
    /// A pointer to the point size: loads read 1.0, stores of 1.0 are dropped.
    bool point_size = false;
    /// The per-vertex block itself, before the index that picks its member.
    bool per_vertex_block = false;
    /// The variable or parameter the steps start from; for the position member of the
    /// per-vertex block, the block's variable, which stands for the position.
    uint32_t root = 0;
    std::vector<AccessStep> steps;
    /// The reference the steps reach, and the SPIR-V type id of the memory there.
    const Type* type = nullptr;
    uint32_t pointee_type_id = 0;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_RECORDS_H_
