// The most parts into which the writers may unfold one type or value that they write part by
// part, or copy functions for their callers, or that the compilers after them build from what
// they write whole, beyond which they report an error instead of an output that grows
// exponentially; and the counts of the zeroing stores, of zero values, of constants copied and of
// values stored whole, which the roads share.

#ifndef SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
#define SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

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
// take at most 0.35 s and 165 MB, at 32,768 zeroing stores in HLSL (BM_SharedMembersAtTheLimits
// in bench/kest_wgsl_bench.cc).

/// The stores that zero the workgroup variables of a module's compute entry points, in every
/// module whatever its size: for each entry point and each variable it reaches, one for each
/// atomic, each array and each part that one assignment zeroes, found through the structures
/// that hold them. Each store writes the path to its part, a step for each member and each array
/// index: a path of at most kOrdinaryZeroingPath steps counts as one store, a longer one as many
/// as its steps, so that what the stores write is at most kOrdinaryZeroingPath steps for each
/// one counted. A store zeroes at least one scalar of its own, of 2 bytes at least (f16), so an
/// entry point whose variables fit in 65,536 bytes of workgroup memory, the most any device
/// allows, makes at most 32,768 stores: the floor lets every such entry point through when its
/// paths are of ordinary depth, as a pipeline's module holds one entry point.
inline constexpr uint64_t kMaxZeroingStores = 32768;

/// The steps of a zeroing store's path that count as one store (see kMaxZeroingStores). The
/// project's shaders zero parts at most 3 steps deep; 4,096 atomics at the end of 240 nested
/// structures of one member each made 6.8 KB of source write a million steps.
inline constexpr uint32_t kOrdinaryZeroingPath = 16;

/// The zeroing stores that a module may make for each unit of its size, past kMaxZeroingStores
/// (see UnfoldingBudget): for each syntax-tree node of the program that the transform is given
/// on the syntax-tree roads (both writers), and on the IR road, which holds no instruction for a
/// type's declaration, for each IR instruction of the module and each part of its workgroup
/// variables' types (TypeParts). A store zeroes a part that the source declares, in at least 3
/// nodes (`a : T`: the member, its name and the type's expression, which holds the type's name)
/// and 1 type part, so entry points that zero their variables make one store for each 3 nodes,
/// or each type part, for every entry point that shares them: the factors let 12 entry points
/// share all of a module's variables on the syntax-tree roads, and 16 on the IR road, when their
/// paths are of ordinary depth. They refuse 512 variables, or 512 entry points, of one
/// 4096-atomic structure: 2,097,152 stores from 19,000 nodes (or 5,600 instructions and type
/// parts); and 4,096 atomics at the end of 240 nested structures, whose 252 steps each count
/// 1,032,192 stores. Through the C API a pipeline gives the writers its entry point alone, after
/// SingleEntryPoint, so the budget counts what that entry point zeroes.
inline constexpr uint64_t kZeroingStoresPerNode = 4;
inline constexpr uint64_t kZeroingStoresPerInstructionOrTypePart = 16;

/// The inputs and outputs of a module's entry points, counted over all of them, in every module
/// whatever its size. The SPIR-V and HLSL writers give each entry point variables (or a
/// structure's members) of its own for every input and output it has, where WGSL may declare
/// them once in a structure that many entry points take: n entry points of one structure of n
/// locations (100 KB of WGSL at n = 1,000) made 75 MB of SPIR-V in 3.8 s and 1.4 GB on the
/// syntax-tree road, and 51 MB of HLSL, four times as much for twice the source. Each member of
/// a structure that an entry point takes or returns counts one, as does each other parameter and
/// the return value; the count is taken from the declarations, before a writer does any work.
/// At the floor a SPIR-V module holds half of the 65,535 variables outside functions that a
/// module may.
/// The project's shaders count at most 22 (the most in one module, over all of its entry
/// points), and 0.18 for each syntax-tree node. Through the C API a pipeline gives the writers
/// its entry point alone.
inline constexpr uint64_t kMaxEntryPointInterfaceParts = 32768;

/// The inputs and outputs that a module's entry points may have for each syntax-tree node of the
/// program that the writer is given, past kMaxEntryPointInterfaceParts. An input or output that
/// the source declares is at least 4 nodes (`@location(0) a : f32`: the member, its attribute and
/// the attribute's value, its name and type), so the factor lets 16 entry points share all of a
/// module's structures.
inline constexpr uint64_t kEntryPointInterfacePartsPerNode = 4;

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

/// The elements of the zero values of arrays and structures that a writer hands on for any
/// module, whatever its size: the floor of its budget (kZeroValueElementsPerNode). HLSL spells
/// such a value in a few characters, as a cast of 0 (`(float[256][256])0`, `(S)0`), and SPIR-V in
/// one instruction, an OpConstantNull or a constant that holds one, but the downstream compilers
/// build it element by element: a zero array of 256 x 256 x 256 floats, 196 bytes of WGSL, took
/// glslang 19 s and 5.9 GB, and lavapipe ran out of memory in its pipeline, past 11 GB. Each place
/// where a compiler builds one counts what its value holds: a scalar, each scalar of a vector or
/// a matrix, and each array and structure, besides what it holds, so that structures nested in
/// structures count their depth (ZeroValueElements). The HLSL compilers build one wherever the
/// writer prints it, for a constant, a zero-initialized variable or an assignment; lavapipe
/// builds one wherever a function uses it, as any operand, and for each private or function
/// variable that starts with one. Workgroup variables are declared without a value and zeroed by
/// their stores, which their own budget counts, or zeroed by the driver, in loops. The floor lets
/// through an array of 65,535 scalars, which glslang builds in 0.04 s and 33 MB. Lavapipe takes
/// time that grows with the square of the stores in a function, those it makes for a zero value
/// as those of the source alike (4,096 either way: 2 s), in little memory: 16,384 elements of a
/// zero function variable take it 50 s and 165 MB, 32,768 take 507 s and 241 MB, and 65,535, at
/// the floor, 2,047 s and 398 MB: far from ending the process, but no budget of the writers'
/// makes that time a fixed factor of the source, which stores written out in it take as well.
inline constexpr uint64_t kMaxZeroValueElements = 65536;

/// The zero-value elements that the HLSL writer and the syntax-tree road's SPIR-V writer may hand
/// on for the program they are given, per syntax-tree node of that program, above
/// kMaxZeroValueElements. The elements are not in the source, as a printed constant's scalars
/// mostly are, so the factor is a quarter of theirs: at it, glslang takes about 6 us and 6 KB for
/// each node on arrays, and four times that on structures nested deep (1,000 variables of
/// structures 200 deep, 52 KB of WGSL: 0.96 s and 250 MB). The project's shaders print zero
/// values of at most 1,025 elements in a module (10.4 for each of its 99 nodes), and write at
/// most 2,184 in SPIR-V (398 nodes). Through the C API the writer is given the program of one
/// entry point.
inline constexpr uint64_t kZeroValueElementsPerNode = 16;

/// The zero-value elements that the IR road's SPIR-V writer may hand on for the module it prints,
/// per IR instruction of the module and per part of the types of its zero values (TypeParts),
/// above kMaxZeroValueElements. A use of a value is an instruction's operand there, and at least
/// 3 syntax-tree nodes in the source (`f(z)`: the call, its name and the argument), so the factor
/// is 4 times the syntax-tree roads', as for the zeroing and padding budgets. The project's
/// shaders write at most 1,025 such elements (23 instructions and type parts).
inline constexpr uint64_t kZeroValueElementsPerInstructionOrTypePart = 64;

// --- Constants copied where they are used --------------------------------------------------------

// A composite constant that is not all zero is one instruction too, an OpConstantComposite whose
// elements are constants in turn, and lavapipe builds it element by element at each use as it
// builds a zero: in a function variable it starts or is stored into, as an argument, a returned
// value, or a value taken apart at a constant index. Both roads copy a constant that a function
// indexes at run time into a variable once for the places that one variable serves, but places in
// blocks that no copy reaches each take one: 2,048 reads of a table of 1,024 scalars, 114 KB of
// WGSL, each in a block of its own, were 2 million stores in one function, which took lavapipe
// past its memory. Each use of such a constant counts what its copy holds
// (ZeroValueElements::Copied: the elements besides the zeros that the zero-value budget counts), a
// variable's initializer as any other use, against a budget of the module, beside the zero values'
// one.

/// The elements of the copies of constants that are not all zero that a SPIR-V writer hands a
/// downstream compiler, for any module whatever its size: the floor of its budget, that of the
/// zero values (kMaxZeroValueElements), which lavapipe builds at the same cost. A function that
/// starts a variable with, or stores, a table of 4,096 scalars takes lavapipe 1.9 s, of 8,192
/// 8.8 s: its time grows with the square of the stores in a function, as for the zero values.
inline constexpr uint64_t kMaxConstantCopyElements = kMaxZeroValueElements;

/// The constant-copy elements that the syntax-tree road's SPIR-V writer may hand on for the
/// program it is given, per syntax-tree node of that program, above kMaxConstantCopyElements: the
/// zero values' factor. A constant's elements are in the source, at least a node each, so a table
/// that the module spells out may be copied 16 times at least, at as many places as it likes.
inline constexpr uint64_t kConstantCopyElementsPerNode = kZeroValueElementsPerNode;

/// The constant-copy elements that the IR road's SPIR-V writer may hand on for the module it
/// prints, above kMaxConstantCopyElements, per IR instruction of the module, per part of the
/// types of the constants copied (TypeParts), and per element that those constants spell
/// (ConstantParts): the IR holds no instruction for a constant, and a table's elements are most
/// of its source. The zero values' factor.
inline constexpr uint64_t kConstantCopyElementsPerModulePart =
    kZeroValueElementsPerInstructionOrTypePart;

/// The units in which the IR road measures a module for the constant copies' budget.
inline constexpr std::string_view kInstructionsTypePartsAndConstantElements =
    "IR instruction, type part or constant element";

// --- Values stored whole -------------------------------------------------------------------------

// A value of an array or a structure type that a function loads, receives or makes is one id in
// SPIR-V, and one OpStore puts it into a variable, but lavapipe stores it element by element, as
// it builds a zero or a constant: `var m = u; m = u;` over a uniform array of 4,096 mat2x2f, at
// 11,136 places (100 KB of WGSL), grew it past 9.5 GB. Its time grows with the square of the
// stores in a function: one store of 16,384 floats into a function variable takes 4.3 s, four
// 58 s, and four into storage more than 60 s. A load that is only taken apart at constant indices
// costs it little (four loads of 16,384 floats: 0.18 s), so the loads are not counted, only the
// stores, a variable's initializer as any other, of every value but a constant (whose copy the
// budgets above count): each counts the elements of a zero value of its type
// (ZeroValueElements::Of) against a budget of the module. The HLSL writer counts its assignments
// and variables' initializers alike, which the HLSL compilers copy element by element, and its
// stores into buffers against a budget of the same size: each is a call of an access function
// there, which the compilers inline (a storage structure of 16,383 members stored at 10,496
// places, 157 KB of WGSL, took the stand-in's glslang 12 s and 1.9 GB, and twice as many places
// ran it out of 4 GB).

/// The elements of the arrays and structures that a writer stores whole, for any module whatever
/// its size: the floor of the zero values' and the constant copies' budgets, which lavapipe
/// builds at the same cost. The project's shaders store at most 116 such elements in a module
/// on either SPIR-V road (uniform matrices moved out of their layout for uniform memory), and
/// assign at most 41 in HLSL.
inline constexpr uint64_t kMaxStoredValueElements = kMaxZeroValueElements;

/// The stored elements that the syntax-tree road's SPIR-V writer and the HLSL writer may hand on
/// for the program they are given, per syntax-tree node of that program, above
/// kMaxStoredValueElements: the zero values' factor. A store is at least 3 nodes (`m = u`: the
/// assignment and its two names).
inline constexpr uint64_t kStoredValueElementsPerNode = kZeroValueElementsPerNode;

/// The stored elements that the IR road's SPIR-V writer may hand on for the module it prints,
/// above kMaxStoredValueElements, per IR instruction of the module and per part of the types
/// stored (TypeParts, in kInstructionsAndTypeParts): the zero values' factor.
inline constexpr uint64_t kStoredValueElementsPerInstructionOrTypePart =
    kZeroValueElementsPerInstructionOrTypePart;

// --- Constants printed once ----------------------------------------------------------------------

// The HLSL writer and the IR road's WGSL writer print a constant where it is used, element by
// element. A constant that holds another twice prints it twice: c0 of two scalars and
// ci = array(c(i-1), c(i-1)) are K + 1 short declarations whose last prints 2^(K+1) scalars; and
// a table printed at each of its uses is copied as often. So a composite constant of more than
// kMaxRepeatedConstantScalars printed scalars that a writer would print in full more than once
// (at several uses, or several times inside the constants it prints) is declared once at module
// scope, an HLSL `static const` or a WGSL `const` named kest_constant..., and referred to by that
// name; a constant printed at one place only stays there, as every smaller one does at each use
// until the module has printed its share of them (kMaxRepeatedSmallConstantScalars).
// Each composite printed in full is then either small or printed once, and its elements are
// arguments of the source's constructors, so what a module prints for its constants grows with
// its syntax-tree nodes, by about kMaxRepeatedConstantScalars scalars for each at most: the output
// grows with the source, however large. The project's shaders print no constant of more than 12
// scalars.

/// The most scalars that the writers print for one composite constant at more than one place.
inline constexpr uint64_t kMaxRepeatedConstantScalars = 64;

/// The scalars that a writer prints, over its whole module, for the arrays and structures that
/// are not all zero and too small to be named by the rule above, before it names those too: past
/// this share each is printed in full once more, then by name. A table of 64 scalars read at each
/// of 58,880 places (1 MB of WGSL) was printed 58,880 times: 2.4 s and 857 MB on the IR road's
/// WGSL writer, and HLSL that ran the stand-in's glslang out of 3 GB. The share is about a
/// megabyte of printed text, which no shader of the project comes near.
inline constexpr uint64_t kMaxRepeatedSmallConstantScalars = uint64_t{1} << 18;

/// The most composites (constructors, each with its type) that the writers print for one
/// composite constant at more than one place. A composite of one element holds no more scalars
/// than its element, so 100 arrays of one element nested around a scalar print one scalar and
/// 100 constructors, whose types the IR road's WGSL writer spells out at every level too: such a
/// constant is named once as well. A constant whose composites each hold two elements or more
/// prints more scalars than composites, so this names only constants of one-element composites.
inline constexpr uint64_t kMaxRepeatedConstantComposites = 64;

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

// --- Pointers put in place of their uses ---------------------------------------------------------

// The syntax-tree roads write no pointer value: each use of a pointer declared with `let` becomes
// a copy of its initializer, the access path into the variable (HLSL has no pointers). A path is
// as long as the types it reaches into are deep, up to hundreds of members and indices, and
// `let`s one step deeper each, each used often, copy the whole path at each use: 250 levels
// stored through at n places took 7 s and 2.7 GB at 1 MB. So the copies are counted, for each use
// the initializer's expressions, before any is made, against a budget of the module.

/// The expressions that the uses of a module's pointer `let`s may copy whatever its size.
inline constexpr uint64_t kMaxInlinedPointerExpressions = 65536;

/// The expressions they may copy for each syntax-tree node of the program, beyond.
inline constexpr uint64_t kInlinedPointerExpressionsPerNode = 4;

// --- Types spelled out ---------------------------------------------------------------------------

// A type that a writer spells out is spelled at each of its uses, every level of it: a variable of
// 250 nested arrays declared through an alias spells 250 levels again at each use once the alias
// is gone, and a module of short declarations becomes thousands of times larger. The IR holds no
// alias, so the IR road's WGSL writer declares an array type that would spell more than
// kMaxSpelledArrayDepth levels once, as a module-scope alias named kest_array... (whose own
// spelling names the alias of any level within it that is one), and names it at each use; and the
// syntax-tree transforms that hoist a value into a `let` or `var` leave such a type for its
// initializer to give. The HLSL writer declares such an array once as a typedef, and its buffers'
// access functions name it through an alias (kest/lang/hlsl/writer/spelled_types.h). The
// project's shaders spell 9 levels at most (a test of nested arrays), and the declarations that
// the transforms hoist 2.

/// The most levels of template lists (or of HLSL's brackets) that a writer spells out for one type
/// at each use.
inline constexpr uint32_t kMaxSpelledArrayDepth = 16;

/// The levels of template lists that spelling `type` out takes: none for a type spelled by its name
/// (a scalar, a structure), one more than its element's for an array, vector, matrix or atomic.
uint32_t SpelledDepth(const type::Type* type);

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
    /// units of the module's size; `unit` names one unit for the refusals ("syntax-tree node"),
    /// and `counted` what the parts are counted over, where that is not the whole module ("each
    /// entry point alone").
    UnfoldingBudget(uint64_t floor,
                    uint64_t factor,
                    uint64_t module_size,
                    std::string_view unit,
                    std::string_view counted = "the whole module");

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
    /// is the module's (or what the budget counts over), and how its limit is made: ", counted
    /// over the whole module, whose budget is 4 per syntax-tree node and never below 4096".
    std::string Scope(uint64_t item_parts) const;

  private:
    uint64_t floor_;
    uint64_t factor_;
    uint64_t limit_;
    std::string unit_;
    std::string counted_;
    uint64_t spent_ = 0;
};

/// The refusal of a module whose unfolding passes `budget` at an item that makes `item_parts`
/// parts. An item that passes the budget by itself is named as the refused one, "<alone> more
/// than <limit> <unit>" with the budget's Scope(); otherwise the count is the module's, and the
/// item the one at which it passed: "<module> more than <limit> <unit>, counted over the whole
/// module, ...; it passes the budget at <at> <item_parts>". `alone` and `module` end in their
/// verb ("... takes"), `at` in its own (", which takes").
std::string BudgetRefusal(std::string_view alone,
                          std::string_view module,
                          std::string_view at,
                          std::string_view unit,
                          const UnfoldingBudget& budget,
                          uint64_t item_parts);

/// The refusal of zeroing the workgroup variables of a module, whose stores pass `budget` at the
/// variable `variable` of type `type`, which takes `stores`: the same text on both roads. A
/// variable that passes the budget alone is named as the refused one ("zero-initializing
/// workgroup variable 'w' of type 'A' takes more than 32768 stores"); otherwise the count is the
/// module's, and the variable the one at which it passed ("zero-initializing the workgroup
/// variables of the module's entry points takes more than ...; it passes the budget at variable
/// 'w16' of type 'A', which takes 256").
std::string ZeroingRefusal(std::string_view variable,
                           std::string_view type,
                           const UnfoldingBudget& budget,
                           uint64_t stores);

/// The refusal of a module whose entry points' inputs and outputs pass `budget` at the entry
/// point `entry_point`, which has `parts`: "entry point 'main' has more than <limit> inputs and
/// outputs" for one past the budget by itself, otherwise "the module's entry points have more
/// than ...; it passes the budget at entry point 'main', which has <parts>".
std::string EntryPointInterfaceRefusal(std::string_view entry_point,
                                       const UnfoldingBudget& budget,
                                       uint64_t parts);

/// The refusal of keeping the padding of a module's stored values, whose helper functions pass
/// `budget` at a stored value of type `type`, which takes `helpers`: the same text on both roads,
/// naming the type as ZeroingRefusal names the variable.
std::string PaddingRefusal(std::string_view type, const UnfoldingBudget& budget, uint64_t helpers);

/// The refusal of a module's zero values, whose elements (ZeroValueElements) pass `budget` at one
/// of type `type` that holds `elements`, the same text in every writer: "a zero value of type 'T'
/// holds more than <limit> elements" for one past the budget by itself, otherwise "the module's
/// zero values hold more than ...; it passes the budget at a zero value of type 'T', which holds
/// <elements>". Where the zeros are the parts of a constant that is not all zero, `type` is the
/// constant's and `within` says so ("the zeros within a constant of type 'T'").
std::string ZeroValueRefusal(std::string_view type,
                             const UnfoldingBudget& budget,
                             uint64_t elements,
                             bool within = false);

/// The refusal of a module's copies of constants that are not all zero, whose elements
/// (ZeroValueElements::Copied) pass `budget` at a copy of a constant of type `type` that holds
/// `elements`, the same text on both roads: "a copy of a constant of type 'T' holds more than
/// <limit> elements" for one past the budget by itself, otherwise "the module's copies of
/// constants hold more than ...; it passes the budget at a copy of a constant of type 'T', which
/// holds <elements>".
std::string ConstantCopyRefusal(std::string_view type,
                                const UnfoldingBudget& budget,
                                uint64_t elements);

class ZeroValueElements;

/// Counts a copy of `value`, an array or a structure constant, that a writer hands on: the zero
/// arrays and structures within it against `zero_values` (ZeroValueElements::Within) and the rest
/// of it against `copies` (ZeroValueElements::Copied), as `elements` counts them. The refusal of
/// the first budget it passes (ZeroValueRefusal, ConstantCopyRefusal), empty within both.
std::string SpendConstantCopy(const constant::Value* value,
                              ZeroValueElements& elements,
                              UnfoldingBudget& zero_values,
                              UnfoldingBudget& copies);

/// The refusal of a module's stores of whole arrays and structures that are not constants, whose
/// elements (ZeroValueElements::Of their type) pass `budget` at a copy of a value of type `type`
/// that holds `elements`, the same text on both roads: "a copy of a value of type 'T' holds more
/// than <limit> elements" for one past the budget by itself, otherwise "the module's copies of
/// values hold more than ...; it passes the budget at a copy of a value of type 'T', which holds
/// <elements>".
std::string StoredValueRefusal(std::string_view type,
                               const UnfoldingBudget& budget,
                               uint64_t elements);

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

    /// The stores that zero a variable of `type`, one for each atomic and each part that one
    /// store zeroes, those of an array's element serving all its elements, each counted as its
    /// path's steps from the variable make it (kOrdinaryZeroingPath); held at one more than the
    /// limit.
    uint64_t Stores(const type::Type* type) { return Stores(type, 0); }

  private:
    /// A structure reached some steps from the variable.
    struct StructAtDepth {
        const type::Struct* str = nullptr;
        uint64_t depth = 0;
        bool operator==(const StructAtDepth&) const = default;
        uint64_t HashCode() const;
    };

    /// The stores within a value and the sum of their steps from it, each held at one more than
    /// the limit: a value reached D steps from the variable, deeper than kOrdinaryZeroingPath,
    /// takes stores * D + steps.
    struct StoresAndSteps {
        uint64_t stores = 0;
        uint64_t steps = 0;
    };

    /// The stores of a value of `type` reached `depth` steps from the variable.
    uint64_t Stores(const type::Type* type, uint64_t depth);

    /// The stores within a value of `type` and their steps.
    StoresAndSteps Within(const type::Type* type);

    uint64_t limit_;
    Hashmap<const type::Struct*, bool, 8> zeroable_;
    /// Stores of structures reached at most kOrdinaryZeroingPath steps deep.
    Hashmap<StructAtDepth, uint64_t, 8> shallow_;
    Hashmap<const type::Struct*, StoresAndSteps, 8> within_;
};

/// The elements of zero values, as the writers count them against the budget of
/// kMaxZeroValueElements: what a downstream compiler builds, element by element, where the writer
/// hands it a zero array or structure in a few characters or words. The answers for arrays,
/// structures and constants are kept, since types that share their parts would otherwise be
/// walked once per path.
class ZeroValueElements {
  public:
    /// Counts held at one more than `limit`, the budget's Limit().
    explicit ZeroValueElements(uint64_t limit) : limit_(limit) {}

    /// The elements of a zero value of `type`: 1 for a scalar, the scalars of a vector or a
    /// matrix, and for an array or a structure 1 besides what its elements or members hold.
    uint64_t Of(const type::Type* type);

    /// The elements of the zero arrays and structures that `value` holds: Of its type when it is
    /// such a zero itself, else the sum over its elements; 0 for a scalar, a vector and a matrix,
    /// whose zeros are as small as their type.
    uint64_t Within(const constant::Value* value);

    /// The elements of a copy of `value` besides the zero arrays and structures within it, which
    /// Within counts: for an array or a structure that is not all zero, 1 besides what each
    /// element holds, Copied for an array or a structure, Of its type for any other; 0 for a zero
    /// value, a scalar, a vector and a matrix. Within and Copied add up to Of the value's type.
    uint64_t Copied(const constant::Value* value);

  private:
    uint64_t limit_;
    Hashmap<const type::Type*, uint64_t, 8> of_;
    Hashmap<const constant::Value*, uint64_t, 8> within_;
    Hashmap<const constant::Value*, uint64_t, 8> copied_;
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

/// The size of some constants in the elements that their declarations spell: the elements of each
/// distinct vector, matrix, array and structure value reached from them that is not all zero,
/// each counted once however many paths reach it (a value whose elements are all one value
/// spells each of them). The IR holds no instruction for a constant, so the IR road's budget of
/// constant copies adds this to the instructions, as the syntax-tree road counts a constant's
/// nodes.
class ConstantParts {
  public:
    /// Counts the elements reached from `value` that no value added before reaches.
    void Add(const constant::Value* value);

    /// The elements counted.
    uint64_t Count() const { return count_; }

  private:
    Hashset<const constant::Value*, 8> reached_;
    uint64_t count_ = 0;
};

}  // namespace kest::core

#endif  // SRC_KEST_LANG_CORE_UNFOLDING_LIMITS_H_
