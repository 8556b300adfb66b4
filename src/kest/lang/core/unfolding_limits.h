// The most parts into which the writers may unfold one type or value that they write part by
// part, or copy functions for their callers, beyond which they report an error instead of an
// output that grows exponentially; and the count of the zeroing stores, which both roads share.

#ifndef SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
#define SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"

namespace kest::core::type {
class Struct;
class Type;
}  // namespace kest::core::type

namespace kest::core {

// Structures may share member types: struct S0 { a : f32, b : f32 } and
// SK { a : S(K-1), b : S(K-1) } are K + 1 declarations whose last one unfolds into 2^(K+1)
// members. Where a writer's preparation writes such a type member by member, its output doubles
// with every level, so each of the counts below is refused beyond its limit. The project's
// shaders (every WGSL text of its sources, samples, fuzz seeds and benchmark shaders) need at
// most 6 zeroing stores for a workgroup variable, 3 helper functions for a padded store and
// 12 scalars for a constant. Each limit is far above those, and where it is reached the writers
// take at most 0.25 s and 35 MB (BM_SharedMembersAtTheLimits in bench/kest_wgsl_bench.cc).

/// The stores that zero the workgroup variables of a module's compute entry points, in every
/// module whatever its size: for each entry point and each variable it reaches, one for each
/// atomic, each array and each part that one assignment zeroes, found through the structures
/// that hold them.
inline constexpr uint64_t kMaxZeroingStores = 4096;

/// The zeroing stores that a module may make for each unit of its size, past kMaxZeroingStores
/// (see UnfoldingBudget): for each syntax-tree node of the program that the transform is given
/// on the syntax-tree roads (both writers), and on the IR road, which holds no instruction for a
/// type's declaration, for each IR instruction of the module and each part of its workgroup
/// variables' types (TypeParts). A store zeroes a part that the source declares, in at least 3
/// nodes (`a : T`: the member, its name and the type's expression, which holds the type's name)
/// and 1 type part, so entry points that zero their variables make one store for each 3 nodes,
/// or each type part, for every entry point that shares them: the factors let 12 entry points
/// share all of a module's variables on the syntax-tree roads, and 16 on the IR road. They refuse
/// 512 variables, or 512 entry points, of one 4096-atomic structure: 2,097,152 stores from 19,000
/// nodes (or 5,600 instructions and type parts). Through the C API a pipeline gives the writers its
/// entry point alone, after SingleEntryPoint, so the budget counts what that entry point zeroes.
inline constexpr uint64_t kZeroingStoresPerNode = 4;
inline constexpr uint64_t kZeroingStoresPerInstructionOrTypePart = 16;

/// The helper functions that the stores of padded values into storage memory become, in every
/// module whatever its size: for each type stored, one for the value and one for each part
/// with padding of its own, along each path to it (direct variable access makes a function of
/// each). The stores of one type share its helpers.
inline constexpr uint64_t kMaxPaddingHelpers = 4096;

/// The padding helpers that a module may make for each unit of its size, past
/// kMaxPaddingHelpers, in the units of the zeroing budget (on the IR road, the parts of the
/// stored types). A helper keeps the padding of a part that the source declares, a member or an
/// array in at least 3 nodes and 1 type part, unless the stored types reach a part along several
/// paths: types declared once and nested in one another, or stored apart as well as inside one
/// another. The factors let through every module whose helpers stand for what it declares, a
/// large padded structure stored once among them, with room for 6 helpers for each part it
/// declares on the syntax-tree roads and 8 on the IR road; past that its types reach their parts
/// along many paths. They refuse
/// 512 structures that each hold one type of 2047 helpers: 1,048,576 helpers from 13,000 nodes
/// (or 2,600 instructions and type parts). Each helper becomes a function, costlier to write
/// than a zeroing store, hence factors below the zeroing ones. Through the C API the budget
/// counts the stores of one pipeline's entry point, as the zeroing budget does.
inline constexpr uint64_t kPaddingHelpersPerNode = 2;
inline constexpr uint64_t kPaddingHelpersPerInstructionOrTypePart = 8;

/// The units in which the budgets above measure a module on each road, as refusals name them.
inline constexpr std::string_view kSyntaxTreeNodes = "syntax-tree node";
inline constexpr std::string_view kInstructionsAndTypeParts = "IR instruction or type part";

/// The scalars that the HLSL writer prints for the composite constants of any module, whatever its
/// size: the floor of its budget (kPrintedConstantScalarsPerNode).
inline constexpr uint64_t kMaxPrintedConstantScalars = 65536;

// --- Constants printed once ----------------------------------------------------------------------

// The HLSL writer and the IR road's WGSL writer print a constant where it is used, element by
// element. A constant that holds another twice prints it twice: c0 of two scalars and
// ci = array(c(i-1), c(i-1)) are K + 1 short declarations whose last prints 2^(K+1) scalars; and
// a table printed at each of its uses is copied as often. So a composite constant of more than
// kMaxRepeatedConstantScalars printed scalars that a writer would print in full more than once
// (at several uses, or several times inside the constants it prints) is declared once at module
// scope, an HLSL `static const` or a WGSL `const` named kest_constant..., and referred to by that
// name; a constant printed at one place only stays there, as every smaller one does at each use.
// Each composite printed in full is then either small or printed once, and its elements are
// arguments of the source's constructors, so what a module prints for its constants grows with
// its syntax-tree nodes, by about kMaxRepeatedConstantScalars scalars for each at most: the output
// grows with the source, however large. The project's shaders print no constant of more than 12
// scalars.

/// The most scalars that the writers print for one composite constant at more than one place.
inline constexpr uint64_t kMaxRepeatedConstantScalars = 64;

/// The scalars that the HLSL writer may print for the composite constants of the program it is
/// given, per syntax-tree node of that program, above kMaxPrintedConstantScalars: a printed
/// composite and each named declaration count once, a name in them as one scalar. Named and small
/// constants keep a module far below it (at most half of it when each use of a small constant is
/// an identifier), so it refuses only what the naming misses. Through the C API the writer is
/// given the program of one entry point. The IR road's WGSL writer has no budget: the same bound
/// holds for it per IR operand.
inline constexpr uint64_t kPrintedConstantScalarsPerNode = 64;

// Direct variable access makes a function with pointer parameters into one variant, a copy of
// its body, for each distinct set of access paths along which it is called. A call whose paths
// are its own (none starts at a parameter that the calling variant replaces) asks for one
// variant, and along its paths for the first variant of each function that it reaches: those
// copies grow with the calls of a module times the functions they reach, as a helper called for
// many variables does, a product of two counts of the source. The other variants are copies of
// copies, made because a function copied for some paths passes them on along several: functions
// that pass pointers to both members of what they receive on to the level below
// (f(i-1)(&(*p).a) and f(i-1)(&(*p).b) in fi) are called along 2^(K+1) - 1 paths from K + 1
// declarations, and a few such levels above one long function copy it thousands of times. So
// what the variants of a module copy is counted as they are planned, from the access paths
// alone, against two budgets, and the module is refused past either: a wide one for every copy
// and a narrow one for the copies of copies, which a tree of calls passes within a few levels
// of doubling. A function's first variant takes the function's place and is no copy: only the
// variants beyond it count, so a module whose functions are each called along one set of paths
// copies nothing, however many functions it has. Each budget is the module's: its limit below,
// or a factor times what the module holds, whichever is larger; the module is the one the
// transform is given, which through the C API is one entry point's (the writers see a
// pipeline's module after SingleEntryPoint). The project's shaders make no copy of a copy; every
// copy they make, at most 73 expressions (98 instructions and operands) in 4 variants beyond the
// first, is one that calls ask for. At the narrow limits, the 8178 copies of the tree on the
// syntax-tree roads (K = 12) and as many on the IR road take the writers at most 0.35 s and
// 61 MB (BM_PointerCallTreeAtTheLimits in bench/kest_wgsl_bench.cc).

/// The expressions of the bodies that direct variable access copies into the function variants
/// of one module as copies of copies, on the syntax-tree road, in a module of any size.
inline constexpr uint64_t kMaxCopiedExpressions = 65536;

/// The instructions, and their operands, that direct variable access copies into the function
/// variants of one module as copies of copies, on the IR road, in a module of any size. A call's
/// arguments cost the writer as much as the instructions do: 16383 variants of functions that
/// pass 255 pointers on took 4.5 s. The limit lets the helpers of a padded store through, which
/// become as many variants: the 4095 that kMaxPaddingHelpers lets through copy 85,732.
inline constexpr uint64_t kMaxCopiedInstructionsAndOperands = 131072;

/// The copies of copies the variants of a module may make, on either road, for each part of the
/// module: for each expression of its syntax tree on the syntax-tree road, for each instruction
/// or operand of its IR on the IR road. Trees of calls double their copies with each level and
/// pass the factor within a few.
inline constexpr uint64_t kCopiesPerModulePart = 16;

/// The parts that direct variable access copies into the function variants of one module beyond the
/// first of each function, every copy counted, in a module of any size: an expression each on the
/// syntax-tree road, an instruction or operand each on the IR road, and kPartsPerCopiedFunction for
/// each variant. A helper of 250 statements over two pointers called for 64 pairs of arrays copies
/// 63 times 8,034 parts on the IR road (506,142), one of 1,000 statements for 17 pairs 16 times
/// 32,034 (512,544), and the 2,000-statement helper over storage buffers called for 17 of them 16
/// times 36,032 on the syntax-tree roads (576,512): each at most 55% of the limit. At the limit,
/// 131 pairs of the 250-statement helper take the IR road 0.18 s and 89 MB, and 182 pairs over
/// storage the syntax-tree roads 0.83 s and 228 MB (BM_PointerParameters in
/// bench/kest_wgsl_bench.cc).
inline constexpr uint64_t kMaxCopiedParts = uint64_t{1} << 20;

/// The parts that every copy of a module may add up to for each part of the module, past
/// kMaxCopiedParts: for each expression or IR instruction and operand, and kPartsPerCopiedFunction
/// for each function. A module of about 1 MB that is one long helper may copy it twice, for 3
/// variables: 966 KB of it take the IR road 0.58 s and 339 MB and the syntax-tree roads 1.39 s and
/// 374 MB, where the module alone takes 0.33 s and 220 MB, 0.74 s and 210 MB.
inline constexpr uint64_t kCopiedPartsPerModulePart = 2;

/// What a variant counts for in every copy beyond the parts of its body, as each function does in
/// the size of the module: its declaration, parameters and name, and what the writers keep for
/// each function. A variant that only passes its pointer on costs the syntax-tree roads about
/// 5 KB and 20 us, as much as 27 of its expressions, and the IR road 1.2 KB and 6 us. So the
/// limit holds 30,000 such variants at most: 0.54 s and 174 MB on the syntax-tree roads.
inline constexpr uint64_t kPartsPerCopiedFunction = 32;

// --- Budgets of a module -------------------------------------------------------------------------

// A limit on one item alone lets a module multiply that item: 512 variables of a type just under
// the zeroing limit zero 512 times as much. And an absolute limit refuses large modules whose
// output only grows with their source. So each kind of unfolding is counted over the whole module
// the writer is given, against a budget that grows with the module: the larger of the limit above,
// which every module may unfold to whatever its size, and a factor times the module's size,
// measured in what the stage already holds (syntax-tree nodes, IR instructions, SPIR-V words).
// Through the C API the writers are given one entry point at a time, so a pipeline's verdict is
// that of the module its entry point makes; each budget's comment says which module it counts.

/// What one kind of unfolding may make in one module, and what it has made so far.
class UnfoldingBudget {
  public:
    /// A budget of at least `floor` parts and `factor` parts for each of the `module_size`
    /// units of the module's size; `unit` names one unit for the refusals ("syntax-tree node").
    UnfoldingBudget(uint64_t floor, uint64_t factor, uint64_t module_size, std::string_view unit);

    /// The most parts the module may unfold to.
    uint64_t Limit() const { return limit_; }

    /// Counts `parts` more; false once the parts counted pass the limit, and after that.
    bool Spend(uint64_t parts) {
        spent_ = std::min(spent_ + std::min(parts, limit_ + 1), limit_ + 1);
        return spent_ <= limit_;
    }

    /// The parts counted so far, held at one more than the limit.
    uint64_t Spent() const { return spent_; }

    /// Whether the parts counted passed the limit.
    bool Passed() const { return spent_ > limit_; }

    /// What a refusal adds after its count ("... takes more than <Limit()> stores"): nothing
    /// when the limit is the floor and the refused item alone makes `item_parts`, more than the
    /// floor, so that a small module's refusal reads as it always has; otherwise that the count
    /// is the module's, and how its limit is made: ", counted over the whole module, whose
    /// budget is 4 per syntax-tree node and never below 4096".
    std::string Scope(uint64_t item_parts) const;

  private:
    uint64_t floor_;
    uint64_t factor_;
    uint64_t limit_;
    std::string unit_;
    uint64_t spent_ = 0;
};

/// The refusal of zeroing the workgroup variable `variable` of type `type` in `stores`, which
/// pass `budget`: the same text on both roads.
std::string ZeroingRefusal(std::string_view variable,
                           std::string_view type,
                           const UnfoldingBudget& budget,
                           uint64_t stores);

/// The refusal of keeping the padding of a stored value of type `type` with `helpers` helper
/// functions, which pass `budget`: the same text on both roads.
std::string PaddingRefusal(std::string_view type, const UnfoldingBudget& budget, uint64_t helpers);

/// `a + b` for counts of parts, held at `limit` + 1 once they pass `limit`; `a` and `b` are at
/// most `limit` + 1 themselves.
inline uint64_t AddParts(uint64_t a, uint64_t b, uint64_t limit) {
    return std::min(a + b, limit + 1);
}

/// `count` times `parts`, held as AddParts holds its sum; `count` is below 2^32.
inline uint64_t MultiplyParts(uint64_t count, uint64_t parts, uint64_t limit) {
    return std::min(count * parts, limit + 1);
}

/// How the workgroup zeroing transforms of both roads zero a value part by part: which types one
/// store of the zero value zeroes, and how many stores a type takes. The answers for structures
/// are kept, since structures that share member types would otherwise be walked once per path.
class ZeroingStoreCount {
  public:
    /// Counts held at one more than `limit`, the zeroing budget's Limit().
    explicit ZeroingStoreCount(uint64_t limit) : limit_(limit) {}

    /// Whether one store of the zero value zeroes a value of `type`: one that holds no atomic and
    /// no array.
    bool ZeroableInOneStore(const type::Type* type);

    /// The stores that zero a value of `type`, one for each atomic and each part that one store
    /// zeroes, those of an array's element serving all its elements; held at one more than the
    /// limit.
    uint64_t Stores(const type::Type* type);

  private:
    uint64_t limit_;
    Hashmap<const type::Struct*, bool, 8> zeroable_;
    Hashmap<const type::Struct*, uint64_t, 8> stores_;
};

/// The size of some types in the parts that their declarations name: the members of each
/// distinct structure and the element of each distinct array reached from them, each counted
/// once however many paths reach it. The IR holds no instruction for a type's declaration, so
/// the IR road's budgets add this to the instructions, as the syntax-tree roads count a
/// declaration's nodes.
class TypeParts {
  public:
    /// Counts the parts reached from `type` that no type added before reaches.
    void Add(const type::Type* type);

    /// The parts counted.
    uint64_t Count() const { return count_; }

  private:
    Hashset<const type::Type*, 8> reached_;
    uint64_t count_ = 0;
};

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
