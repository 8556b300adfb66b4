// FunctionEmitter's pointers into memory: the path of each access chain and copy, worked out
// once from its base's, and the per-vertex block and the point size, which have no memory.

#include "kest/lang/spirv/reader/ast_parser/function.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/function_records.h"
#include "kest/lang/spirv/reader/ast_parser/spirv_word.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "source/opt/constants.h"
#include "source/opt/instruction.h"

namespace kest::spirv::reader::ast_parser {

namespace {

// Indexed by the value of a component step, which ExtendPath keeps between 0 and 3; step value 2
// gives "z".
constexpr const char* kComponentLetters[] = {"x", "y", "z", "w"};

bool IsLink(const Instruction& inst) {
    const spv::Op op = inst.opcode();
    // In each of these three instructions in-operand 0 is the pointer it derives from. PathOf
    // reads that operand without looking, so an instruction with no operands must not count as a
    // link.
    return inst.NumInOperands() > 0 &&
           (op == spv::Op::OpAccessChain || op == spv::Op::OpInBoundsAccessChain ||
            op == spv::Op::OpCopyObject);
}

}  // namespace

// --- Paths ---------------------------------------------------------------------------------------

bool FunctionEmitter::IsMemoryPointer(const DefInfo& def) {
    // A pointer that is not inlined is not followed as a path, whatever its type.
    if (!def.inlined) {
        return false;
    }
    const Instruction* type = parser_.DefinitionOf(def.inst->type_id());
    // In-operand 0 of a pointer type is its storage class. UniformConstant holds images and
    // samplers, which are handles and not memory that can be indexed into, so pointers to them are
    // left out.
    return type != nullptr && type->opcode() == spv::Op::OpTypePointer &&
           type->GetSingleWordInOperand(0) != Word(spv::StorageClass::UniformConstant);
}

const FunctionEmitter::PointerPath* FunctionEmitter::PathOf(uint32_t id) {
    // Each path is stored once worked out, so later requests for the same pointer, or for others
    // built on it, do not repeat the walk. A failed path is not stored.
    if (auto known = pointer_paths_.find(id); known != pointer_paths_.end()) {
        return &known->second;
    }
    // The access chains and copies from `id` down to the first pointer whose path is known, or
    // that starts one: a variable or a parameter.
    std::vector<const Instruction*> links;
    uint32_t at = id;
    // The walk goes from the pointer towards its base. If `c` copies `b` and `b` is a chain on the
    // variable `v`, then `links` becomes c, b and the walk stops at `v`, whose starting path is
    // stored. Using a loop, not recursion, keeps long chains from using up the stack.
    while (!pointer_paths_.count(at)) {
        auto def = defs_.find(at);
        if (def == defs_.end() || !IsLink(*def->second.inst)) {
            PointerPath start;
            if (parser_.SpecialBuiltin(at) == Word(spv::BuiltIn::PointSize)) {
                // Neither root nor type is set, since nothing will be built from this path; the
                // flag alone passes to whatever derives from it.
                start.point_size = true;
            } else if (at == parser_.position_builtin().per_vertex_variable_id) {
                // The block as a whole has no type here. ExtendPath has to see a member index
                // before the path leads to anything, and `root` is kept for the case where that
                // member is the position.
                start.per_vertex_block = true;
                start.root = at;
            } else {
                // Only the type is kept from this expression. MakePathExpression makes the root
                // again for each use.
                TypedExpression root = MakeExpression(at);
                if (!root) {
                    return nullptr;
                }
                start.root = at;
                start.type = root.type;
                const Instruction* root_def = parser_.DefinitionOf(at);
                const Instruction* root_type =
                    root_def != nullptr ? parser_.DefinitionOf(root_def->type_id()) : nullptr;
                // The SPIR-V pointee type is needed next to the WGSL type, because ExtendPath
                // finds the type behind each index by following SPIR-V type ids.
                if (root_type != nullptr && root_type->opcode() == spv::Op::OpTypePointer) {
                    start.pointee_type_id = root_type->GetSingleWordInOperand(1);
                }
            }
            pointer_paths_.emplace(at, std::move(start));
            break;
        }
        links.push_back(def->second.inst);
        // Each link is a definition in `defs_`, so a walk without repeats cannot collect more
        // links than there are definitions: with five definitions, a sixth link proves a cycle.
        // Without this the loop would never end.
        if (links.size() > defs_.size()) {
            return Fail() << "internal error: the pointer " << id << " is defined in a cycle",
                   nullptr;
        }
        at = def->second.inst->GetSingleWordInOperand(0);
    }
    // The link pushed last is nearest the start, so going backwards ensures that the path of a
    // link's base is in the map before the link needs it. The decrement inside the condition lets
    // the unsigned counter stop after index 0.
    for (size_t i = links.size(); i-- > 0;) {
        const Instruction& link = *links[i];
        // Elements of the map stay where they are as it grows.
        const PointerPath& base = pointer_paths_.at(link.GetSingleWordInOperand(0));
        PointerPath path;
        if (!ExtendPath(link, base, &path)) {
            return nullptr;
        }
        pointer_paths_.emplace(link.result_id(), std::move(path));
    }
    return &pointer_paths_.at(id);
}

bool FunctionEmitter::ExtendPath(const Instruction& link,
                                 const PointerPath& base,
                                 PointerPath* path) {
    if (base.point_size) {
        // What the point size is made of is never looked at: it has no memory.
        path->point_size = true;
        return true;
    }
    // The whole path is taken over, the per-vertex flag included, so a chain on a copy of the
    // block's pointer is treated like one on the variable itself.
    if (link.opcode() == spv::Op::OpCopyObject) {
        *path = base;
        return true;
    }
    const uint32_t result_id = link.result_id();
    // In-operand 0 is the base, so the indices begin at 1. The position case below uses up one
    // index and moves this to 2.
    uint32_t first_index = 1;
    if (base.per_vertex_block) {
        // The first index picks a member of the block: the position is the block's variable
        // itself, the point size is fixed, and the rest have no WGSL counterpart.
        if (link.NumInOperands() < 2) {
            // A chain without indices would give a pointer to the whole block again, and there is
            // no WGSL value for that.
            return Fail() << "operations producing a pointer to a per-vertex structure are not "
                             "supported: "
                          << Print(link),
                   false;
        }
        const uint32_t index_id = link.GetSingleWordInOperand(1);
        if (parser_.DefinitionOf(index_id) == nullptr) {
            return Fail() << "first index of access chain does not reference an instruction: "
                          << Print(link),
                   false;
        }
        const auto* constant = parser_.constants()->FindDeclaredConstant(index_id);
        if (constant == nullptr) {
            return Fail() << "first index of access chain into per-vertex structure is not a "
                             "constant: "
                          << Print(link),
                   false;
        }
        const auto* integer = constant->AsIntConstant();
        if (integer == nullptr) {
            return Fail() << "first index of access chain into per-vertex structure is not a "
                             "constant integer: "
                          << Print(link),
                   false;
        }
        const uint64_t member = integer->GetZeroExtendedValue();
        const PositionBuiltinInfo& position = parser_.position_builtin();
        bool is_point_size = false;
        for (const Decoration& decoration : parser_.MemberDecorationsOf(
                 position.per_vertex_struct_id, static_cast<uint32_t>(member))) {
            // A BuiltIn decoration is two words, the decoration and the builtin. One match among
            // the member's decorations is enough.
            is_point_size = is_point_size || (decoration.size() == 2 &&
                                              decoration[0] == Word(spv::Decoration::BuiltIn) &&
                                              decoration[1] == Word(spv::BuiltIn::PointSize));
        }
        if (member == position.position_member) {
            // The block's variable is the position, declared as the parser declares it.
            TypedExpression variable = MakeExpression(base.root);
            if (!variable) {
                return false;
            }
            // The path starts afresh at the position variable instead of copying the base, so it
            // does not carry the block flag that MakePathExpression refuses. If the position is
            // member 0, a chain with the constant indices 0 and 1 drops the 0 and ends as the
            // variable followed by `.y`.
            path->root = base.root;
            path->type = variable.type;
            path->pointee_type_id = position.position_type_id;
            first_index = 2;
        } else if (is_point_size) {
            path->point_size = true;
            return true;
        } else {
            return Fail() << "accessing per-vertex member " << member
                          << " is not supported. Only Position is supported, and PointSize is "
                             "ignored",
                   false;
        }
    } else {
        *path = base;
    }
    const auto* ref = path->type != nullptr ? path->type->As<Reference>() : nullptr;
    if (ref == nullptr) {
        return Fail() << "Access chain %" << result_id << " base pointer is not of pointer type",
               false;
    }
    // From here two descriptions of the same type are followed side by side: `type` in WGSL terms
    // and `type_id` in the SPIR-V module. Each case must advance both, or the next index is
    // checked against the wrong type.
    const Type* type = ref->type;
    uint32_t type_id = path->pointee_type_id;
    // Reports that the two descriptions have drifted apart, for example a SPIR-V vector where the
    // WGSL type is none.
    auto mismatch = [&] {
        return Fail() << "internal error: the types of access chain " << Print(link)
                      << " are not those of its base",
               false;
    };
    for (uint32_t position = first_index; position < link.NumInOperands(); position++) {
        const uint32_t index_id = link.GetSingleWordInOperand(position);
        const Instruction* type_def = parser_.DefinitionOf(type_id);
        if (type_def == nullptr) {
            return Fail() << "pointee type %" << type_id << " is invalid after following "
                          << position - first_index << " indices: " << Print(link),
                   false;
        }
        const Type* unwrapped = type->UnwrapAlias();
        const auto* constant = parser_.constants()->FindDeclaredConstant(index_id);
        const auto* integer = constant != nullptr ? constant->AsIntConstant() : nullptr;
        // By default the step keeps the id of the index, and its expression is made only when the
        // path is used. Constant vector indices and structure members replace this with a step
        // that needs no expression.
        AccessStep step{.kind = AccessStep::Kind::kIndex, .value = index_id};
        switch (type_def->opcode()) {
            case spv::Op::OpTypeVector: {
                const auto* vector = unwrapped->As<Vector>();
                if (vector == nullptr) {
                    return mismatch();
                }
                const uint32_t count = type_def->GetSingleWordInOperand(1);
                if (integer != nullptr) {
                    const int64_t value = integer->GetSignExtendedValue();
                    // The cast folds two tests into one: -1 turns into the largest 64-bit value
                    // and so fails the same comparison as an index that is too high.
                    if (static_cast<uint64_t>(value) >= count) {
                        return Fail() << "Access chain %" << result_id << " index %" << index_id
                                      << " value " << value << " is out of bounds for vector of "
                                      << count << " elements",
                               false;
                    }
                    // Passing the bounds test is not enough for a vector of more than four
                    // elements, as kComponentLetters has only four entries.
                    if (value > 3) {
                        return Fail() << "internal error: swizzle index " << value
                                      << " is too big. Max handled index is 3",
                               false;
                    }
                    step = {.kind = AccessStep::Kind::kComponent,
                            .value = static_cast<uint32_t>(value)};
                }
                type = vector->type;
                type_id = type_def->GetSingleWordInOperand(0);
                break;
            }
            case spv::Op::OpTypeMatrix: {
                const auto* matrix = unwrapped->As<Matrix>();
                if (matrix == nullptr) {
                    return mismatch();
                }
                // Indexing a matrix selects a column, which has as many elements as the matrix has
                // rows: from a matrix of 3 columns and 4 rows this gives a vector of 4. The column
                // type is in-operand 0 of the matrix type.
                type = types_.Vector(matrix->type, matrix->rows);
                type_id = type_def->GetSingleWordInOperand(0);
                break;
            }
            case spv::Op::OpTypeArray:
            case spv::Op::OpTypeRuntimeArray: {
                const auto* array = unwrapped->As<Array>();
                if (array == nullptr) {
                    return mismatch();
                }
                // Sized and runtime arrays both keep their element type in in-operand 0, so they
                // share this case; the length plays no part in the path.
                type = array->type;
                type_id = type_def->GetSingleWordInOperand(0);
                break;
            }
            case spv::Op::OpTypeStruct: {
                const auto* structure = unwrapped->As<Struct>();
                if (structure == nullptr) {
                    return mismatch();
                }
                // Members may differ in type, so the type behind the index is known only if the
                // index is a constant.
                if (integer == nullptr) {
                    return Fail() << "Access chain %" << result_id << " index %" << index_id
                                  << " is a non-constant index into a structure %" << type_id,
                           false;
                }
                const int64_t value = integer->GetSignExtendedValue();
                const uint32_t count = type_def->NumInOperands();
                // The value indexes both the operands of the SPIR-V type and the WGSL member list
                // below, so it has to be within each of them.
                if (value < 0 || value >= count ||
                    static_cast<size_t>(value) >= structure->members.size()) {
                    return Fail() << "Access chain %" << result_id << " index value " << value
                                  << " is out of bounds for structure %" << type_id << " having "
                                  << count << " members",
                           false;
                }
                const auto member = static_cast<uint32_t>(value);
                // The structure's id goes into the step because MakePathExpression looks the
                // member's name up by structure and number, and by then the types are no longer
                // followed.
                step = {.kind = AccessStep::Kind::kMember, .value = member, .struct_id = type_id};
                type = structure->members[member];
                // The in-operands of a structure type are its member types in order, so member 2
                // has its type in in-operand 2.
                type_id = type_def->GetSingleWordInOperand(member);
                break;
            }
            default:
                return Fail() << "Access chain with unknown or invalid pointee type %" << type_id
                              << ": " << Print(*type_def),
                       false;
        }
        path->steps.push_back(step);
    }
    // Only the type referred to changes along a chain. The address space and access mode are those
    // of the base, so an element of a read-only buffer stays read-only.
    path->type = types_.Reference(ref->address_space, type, ref->access);
    path->pointee_type_id = type_id;
    return true;
}

TypedExpression FunctionEmitter::MakePathExpression(const PointerPath& path) {
    // Callers have to deal with these two kinds of pointer first, as the store instruction does
    // with IsPointSizePointer.
    if (path.per_vertex_block || path.point_size) {
        return Fail() << "internal error: the pointer path has no memory", TypedExpression{};
    }
    TypedExpression root = MakeExpression(path.root);
    if (!root) {
        return {};
    }
    const ast::Expression* expr = root.expr;
    // The steps are applied from the root outwards, each wrapping the expression so far. A member
    // `m`, an index `i` and the component 2 on the root `v` give `v.m[i].z`.
    for (const AccessStep& step : path.steps) {
        switch (step.kind) {
            case AccessStep::Kind::kMember:
                expr = b().MemberAccessor(
                    Source{}, expr,
                    b().Ident(Source{}, namer_.LookupMemberName(step.struct_id, step.value)));
                break;
            case AccessStep::Kind::kComponent:
                expr = b().MemberAccessor(Source{}, expr,
                                          b().Ident(Source{}, kComponentLetters[step.value]));
                break;
            case AccessStep::Kind::kIndex: {
                TypedExpression index = MakeExpression(step.value);
                if (!index) {
                    return {};
                }
                expr = b().IndexAccessor(Source{}, expr, index.expr);
                break;
            }
        }
    }
    // The type was worked out by ExtendPath when the path was made, so it is not derived again
    // from the expression.
    return {path.type, expr};
}

// --- The per-vertex block and the point size -----------------------------------------------------

bool FunctionEmitter::IsPointSizePointer(uint32_t id) {
    if (parser_.SpecialBuiltin(id) == Word(spv::BuiltIn::PointSize)) {
        return true;
    }
    auto def = defs_.find(id);
    // Ids that are not memory pointers are turned away before PathOf, which would otherwise try to
    // make an expression for them as the start of a path.
    if (def == defs_.end() || !IsMemoryPointer(def->second)) {
        return false;
    }
    const PointerPath* path = PathOf(id);
    // False can also mean that PathOf failed, so a caller that gets false has to check for failure
    // before it treats the pointer as an ordinary one.
    return path != nullptr && path->point_size;
}

bool FunctionEmitter::IsConstantOne(uint32_t id) {
    const auto* constant = parser_.constants()->FindDeclaredConstant(id);
    const auto* scalar = constant != nullptr ? constant->AsFloatConstant() : nullptr;
    // Only a constant held in one word can be read as a 32-bit float below; a 64-bit constant
    // takes two words and is answered with false.
    if (scalar == nullptr || scalar->words().size() != 1) {
        return false;
    }
    const uint32_t word = scalar->words()[0];
    float value = 0.0f;
    // Copying the bytes keeps the bit pattern, where a numeric conversion would change it: the
    // word 0x3F800000 becomes 1.0.
    std::memcpy(&value, &word, sizeof(value));
    return value == 1.0f;
}

bool FunctionEmitter::CheckPerVertexResult(const Instruction& inst) {
    const PositionBuiltinInfo& position = parser_.position_builtin();
    // Zero stands for no result type in the first test and for no per-vertex structure in the
    // second; in either case there is nothing to refuse.
    if (inst.type_id() == 0 || position.per_vertex_struct_id == 0) {
        return true;
    }
    if (inst.type_id() == position.per_vertex_struct_id) {
        return Fail() << "operations producing a per-vertex structure are not supported: "
                      << Print(inst),
               false;
    }
    // Only the pointer to the whole block is refused here. A chain to one of its members has
    // another result type, passes, and is judged by ExtendPath.
    if (inst.type_id() == position.struct_pointer_type_id) {
        return Fail() << "operations producing a pointer to a per-vertex structure are not "
                         "supported: "
                      << Print(inst),
               false;
    }
    return true;
}

}  // namespace kest::spirv::reader::ast_parser
