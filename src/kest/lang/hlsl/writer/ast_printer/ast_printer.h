// ASTPrinter: prints a sanitised program's syntax tree as HLSL text.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_AST_PRINTER_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_AST_PRINTER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/constant/repeated_constants.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/hlsl/writer/ast_raise/decompose_memory_access.h"
#include "kest/lang/hlsl/writer/spelled_types.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/generator/text_generator.h"
#include "kest/utils/symbol/symbol_table.h"
#include "kest/utils/text/string_stream.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant

namespace kest::core::type {
class Array;
class Matrix;
class Struct;
class Texture;
class Type;
class Vector;
}  // namespace kest::core::type

namespace kest::ast {
class AssignmentStatement;
class Module;
class BinaryExpression;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class CallExpression;
class Expression;
class ForLoopStatement;
class Function;
class IdentifierExpression;
class IfStatement;
class IndexAccessorExpression;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class ReturnStatement;
class Statement;
class SwitchStatement;
class UnaryOpExpression;
class Variable;
class WhileStatement;
}  // namespace kest::ast

namespace kest::sem {
class BuiltinFn;
class Call;
class Function;
class GlobalVariable;
class ValueConstructor;
class ValueConversion;
class Variable;
}  // namespace kest::sem

namespace kest::hlsl::writer {

class BufferAccesses;
struct BufferAccess;
struct BufferOffset;
struct BufferStore;

/// What an access function is for: whether it stores, the buffer, and the type it moves.
using AccessKey = std::tuple<bool, const sem::GlobalVariable*, const core::type::Type*>;

/// A hash of an AccessKey from its pointers' bits: a handful of keys need no more mixing than
/// the hash map's own.
struct AccessKeyHasher {
    uint64_t operator()(const AccessKey& key) const {
        const uint64_t var = reinterpret_cast<uintptr_t>(std::get<1>(key));
        const uint64_t type = reinterpret_cast<uintptr_t>(std::get<2>(key));
        return ((var >> 3) * 0x9e3779b97f4a7c15ull) ^ ((type >> 3) * 0xc2b2ae3d27d4eb4full) ^
               (std::get<0>(key) ? 1u : 0u);
    }
};

/// The buffer accesses and array lengths of a program, found once, for a printer that writes
/// them as DecomposeMemoryAccess and CalculateArrayLength would rewrite them.
struct PrintedMemoryAccess {
    explicit PrintedMemoryAccess(const Program& program);
    ~PrintedMemoryAccess();

    /// One load or store of a value, in the order the transform's copy meets them.
    struct Need {
        const ast::Function* function;
        bool store;
        const sem::GlobalVariable* var;
        const core::type::Type* type;

        bool operator==(const Need&) const = default;
    };
    /// One place in the order the printer takes the declarations in: a declaration of the
    /// module, or (null) where the transforms would have declared functions: those the copy of
    /// `functions_for` first needs, or else one size function.
    struct Placed {
        const ast::Node* decl = nullptr;
        const ast::Function* functions_for = nullptr;

        bool operator==(const Placed&) const = default;
    };

    /// The module they were found in.
    const ast::Module* module;
    std::unique_ptr<BufferAccesses> accesses;
    CalculateArrayLength::Plan lengths;
    std::vector<Need> needs;
    /// The order of the transforms' output.
    std::vector<Placed> order;
    /// Whether the printer takes them: every access is a load or store of a scalar, vector,
    /// matrix or structure of them, every arrayLength call has a value, and the transforms'
    /// functions go where Order can place them.
    bool printable = false;

  private:
    /// Finds `needs` and `order`; false when the transforms' placing of their functions is not
    /// one this follows.
    bool Order(const Program& program);
};

/// Prints one sanitised program (see Sanitize) as HLSL. Every emitter returns false on failure:
/// input that HLSL cannot express leaves an error in the diagnostics, an impossible situation an
/// internal compiler error; the first false ends printing. Generated helper functions and
/// structures are collected apart and placed ahead of everything else.
class ASTPrinter : public TextGenerator {
  public:
    /// A printer of `program`, which must outlive it. With `memory_access`, the program is one
    /// that DecomposeMemoryAccess and CalculateArrayLength have not rewritten, and whose
    /// accesses are Printable: the printer writes the text of their output itself, from
    /// `memory_access` where it was found in this program's module.
    explicit ASTPrinter(const Program& program,
                        std::shared_ptr<const PrintedMemoryAccess> memory_access = nullptr);
    ~ASTPrinter() override;

    /// Prints the whole module into the main buffer. Call it once.
    bool Generate();

    /// A fresh name of the program from `prefix`.
    std::string UniqueIdentifier(std::string_view prefix);

    /// Module scope.
    bool EmitGlobalVariable(const ast::Variable* global);
    bool EmitUniformVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    bool EmitStorageVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    bool EmitHandleVariable(const ast::Variable* var, const sem::GlobalVariable* sem);
    bool EmitPrivateVariable(const sem::GlobalVariable* var);
    bool EmitWorkgroupVariable(const sem::GlobalVariable* var);
    bool EmitStructType(TextBuffer* buffer, const core::type::Struct* str);
    bool EmitFunction(const ast::Function* func);
    bool EmitFunctionBodyWithDiscard(const ast::Function* func);
    bool EmitEntryPointFunction(const ast::Function* func);
    bool EmitStorageAtomicHelper(const ast::Function* func,
                                 const DecomposeMemoryAccess::Intrinsic* intrinsic);

    /// Types.
    bool EmitType(StringStream& out,
                  const core::type::Type* type,
                  core::AddressSpace address_space,
                  core::Access access,
                  std::string_view name,
                  bool* name_printed = nullptr);
    /// EmitType of an array not declared with a typedef. One that needs a typedef (NeedsTypedef)
    /// is declared as one and named, unless this spells a `typedef_declaration` of it.
    bool EmitArrayType(StringStream& out,
                       const core::type::Array* array,
                       core::AddressSpace address_space,
                       core::Access access,
                       std::string_view name,
                       bool* name_printed,
                       bool typedef_declaration);
    /// Declares, into `into`, the typedefs that `array` and the arrays within it need, innermost
    /// first, unless they are declared already.
    bool DeclareArrayTypedefs(const core::type::Array* array, TextBuffer* into);
    /// Whether `array` needs a typedef: spelled out it would take more than kMaxSpelledArrayDepth
    /// levels of brackets, or hold an array declared with one.
    bool NeedsTypedef(const core::type::Array* array) const;
    /// EmitType of a texture, out of the common types' path.
    [[gnu::noinline]] bool EmitTextureType(StringStream& out, const core::type::Texture* tex);
    bool EmitTypeAndName(StringStream& out,
                         const core::type::Type* type,
                         core::AddressSpace address_space,
                         core::Access access,
                         std::string_view name);
    std::string StructName(const core::type::Struct* str);

    /// Statements.
    bool EmitStatements(VectorRef<const ast::Statement*> stmts);
    bool EmitStatementsWithIndent(VectorRef<const ast::Statement*> stmts);
    bool EmitStatement(const ast::Statement* stmt);
    bool EmitBlock(const ast::BlockStatement* stmt);
    bool EmitBreakIf(const ast::BreakIfStatement* stmt);
    bool EmitAssign(const ast::AssignmentStatement* stmt);
    /// `stmt`, for which ExpandsCompoundAssignment holds, as `target = (target op value);`.
    bool EmitCompoundAssign(const ast::Statement* stmt);
    /// Opens the declaration of a helper `void name(inout <container> container_name, <indices>
    /// <value> val) {` in the helper functions, `name` made unique from `prefix` and the
    /// container's type; false, with nothing declared, when the container's type cannot be
    /// printed. `name` is cleared when a parameter's type cannot be printed.
    bool DeclareSetterHelper(const char* prefix,
                             const core::type::Type* container,
                             const char* container_name,
                             const char* indices,
                             const core::type::Type* value,
                             std::string& name);
    /// Prints the statement `name(args...);`, a call of one of the printer's helper functions.
    bool EmitHelperCallStatement(const std::string& name,
                                 std::initializer_list<const ast::Expression*> args);
    bool EmitDynamicVectorAssignment(const ast::AssignmentStatement* stmt,
                                     const core::type::Vector* vec);
    bool EmitDynamicMatrixVectorAssignment(const ast::AssignmentStatement* stmt,
                                           const core::type::Matrix* mat);
    bool EmitDynamicMatrixScalarAssignment(const ast::AssignmentStatement* stmt,
                                           const core::type::Matrix* mat);
    bool EmitIf(const ast::IfStatement* stmt);
    bool EmitContinue();
    bool EmitLoop(const ast::LoopStatement* stmt);
    bool EmitForLoop(const ast::ForLoopStatement* stmt);
    bool EmitWhile(const ast::WhileStatement* stmt);
    bool EmitSwitch(const ast::SwitchStatement* stmt);
    bool EmitDefaultOnlySwitch(const ast::SwitchStatement* stmt);
    bool EmitCase(const ast::SwitchStatement* stmt, size_t case_idx);
    bool EmitReturn(const ast::ReturnStatement* stmt);
    bool EmitVar(const ast::Variable* var);
    bool EmitLet(const ast::Variable* let);

    /// Expressions.
    bool EmitExpression(StringStream& out, const ast::Expression* expr);
    bool EmitIndexAccessor(StringStream& out, const ast::IndexAccessorExpression* expr);
    bool EmitBinary(StringStream& out, const ast::BinaryExpression* expr);
    bool EmitBitcast(StringStream& out, const ast::BitcastExpression* expr);
    bool EmitCall(StringStream& out, const ast::CallExpression* expr);
    bool EmitIdentifier(StringStream& out, const ast::IdentifierExpression* expr);
    bool EmitLiteral(StringStream& out, const ast::LiteralExpression* lit);
    bool EmitMemberAccessor(StringStream& out, const ast::MemberAccessorExpression* expr);
    bool EmitUnaryOp(StringStream& out, const ast::UnaryOpExpression* expr);
    bool EmitConstant(StringStream& out,
                      const core::constant::Value* constant,
                      bool is_variable_initializer);
    /// EmitConstant of an array or structure that is not all zero, printed in full.
    bool EmitCompositeConstant(StringStream& out,
                               const core::constant::Value* constant,
                               bool is_variable_initializer);
    /// Prints the name of `constant`, which is printed once, at module scope (see
    /// kMaxRepeatedConstantScalars): declared on the first need, ahead of the module-scope
    /// declaration being printed.
    bool EmitConstantName(StringStream& out, const core::constant::Value* constant);
    /// How many scalars EmitConstant prints for `constant` in full, with the constants in it that
    /// it names as one each, held at one more than the limit of the module's budget.
    uint64_t PrintedScalars(const core::constant::Value* constant);
    bool EmitValue(StringStream& out, const core::type::Type* type, int value);
    bool EmitZeroValue(StringStream& out, const core::type::Type* type);
    bool EmitValueConstructor(StringStream& out,
                              const sem::Call* call,
                              const sem::ValueConstructor* ctor);
    bool EmitValueConversion(StringStream& out,
                             const sem::Call* call,
                             const sem::ValueConversion* conv);
    bool EmitFunctionCall(StringStream& out, const sem::Call* call, const sem::Function* func);
    bool EmitUniformBufferAccess(StringStream& out,
                                 const ast::CallExpression* expr,
                                 const DecomposeMemoryAccess::Intrinsic* intrinsic);
    bool EmitStorageBufferAccess(StringStream& out,
                                 const ast::CallExpression* expr,
                                 const DecomposeMemoryAccess::Intrinsic* intrinsic);
    bool EmitTextureOrBufferCallArgument(StringStream& out, const ast::Expression* expr);

    /// One buffer operation: of a generated access function, or of an access that the printer
    /// writes out itself.
    struct BufferOperation {
        std::string_view buffer;
        DecomposeMemoryAccess::Intrinsic::Op op;
        DecomposeMemoryAccess::Intrinsic::DataType data_type;
        /// Prints the byte offset.
        std::function<bool(StringStream&)> offset;
        /// The byte offset, when it is a constant.
        std::optional<uint32_t> constant_offset;
        /// The value stored.
        const ast::Expression* value = nullptr;
        /// Or its text, where it is no expression of the program.
        std::function<bool(StringStream&)> value_text;
    };
    bool EmitUniformLoad(StringStream& out, const BufferOperation& operation);
    /// EmitUniformLoad of a dynamic offset, 16-bit values or an operation it does not take.
    [[gnu::noinline]] bool EmitOtherUniformLoad(StringStream& out,
                                                const BufferOperation& operation);
    bool EmitStorageOperation(StringStream& out, const BufferOperation& operation);
    /// The offset as DecomposeMemoryAccess builds its expression.
    bool EmitBufferOffset(StringStream& out, const BufferOffset* offset);
    bool EmitBufferLoad(StringStream& out, const BufferAccess& access);
    bool EmitBufferStore(const BufferStore& store);
    /// The size reads that CalculateArrayLength puts before `stmt`.
    bool EmitSizeReads(const ast::Statement* stmt);
    /// Finds the accesses and lengths to print, and takes the names that the two transforms
    /// would have taken ahead of the printer's own.
    bool PrepareMemoryAccess();
    /// A function that DecomposeMemoryAccess would have made, with the names it would have taken.
    struct AccessFunction {
        bool store = false;
        const sem::GlobalVariable* var = nullptr;
        const core::type::Type* type = nullptr;
        Symbol name;
        /// A structure load's named value.
        Symbol value;
        /// Bodiless: one buffer operation, written where it is called.
        bool intrinsic = false;
        /// The functions of the members, or of the column.
        std::vector<const AccessFunction*> parts;
    };
    /// The access function for a load or store of `type`, made with its parts on first need
    /// and appended to `made` in the order completed.
    const AccessFunction* AccessFunctionFor(bool store,
                                            const sem::GlobalVariable* var,
                                            const core::type::Type* type,
                                            std::vector<const AccessFunction*>& made);
    /// The text of a composite's access function.
    bool EmitAccessFunction(const AccessFunction& fn);

    /// Builtins.
    bool EmitBuiltinCall(StringStream& out, const sem::Call* call, const sem::BuiltinFn* builtin);
    std::string_view BuiltinFunctionName(const sem::BuiltinFn* builtin);
    bool EmitSelectCall(StringStream& out, const ast::CallExpression* expr);
    bool EmitSignCall(StringStream& out, const sem::Call* call, const sem::BuiltinFn* builtin);
    bool EmitQuantizeToF16Call(StringStream& out,
                               const ast::CallExpression* expr,
                               const sem::BuiltinFn* builtin);
    bool EmitBarrierCall(StringStream& out, const sem::BuiltinFn* builtin);
    bool EmitWorkgroupAtomicCall(StringStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::BuiltinFn* builtin);
    bool EmitSubgroupCall(StringStream& out,
                          const ast::CallExpression* expr,
                          const sem::BuiltinFn* builtin);
    bool EmitTextureCall(StringStream& out, const sem::Call* call, const sem::BuiltinFn* builtin);

    /// Writes the body of a generated builtin helper into the buffer, given its parameter
    /// names; false after an error diagnostic.
    using BuiltinBody =
        std::function<bool(TextBuffer* buffer, const std::vector<std::string>& params)>;
    bool CallBuiltinHelper(StringStream& out,
                           const ast::CallExpression* call,
                           const sem::BuiltinFn* builtin,
                           const BuiltinBody& body);
    bool EmitModfCall(StringStream& out,
                      const ast::CallExpression* expr,
                      const sem::BuiltinFn* builtin);
    bool EmitFrexpCall(StringStream& out,
                       const ast::CallExpression* expr,
                       const sem::BuiltinFn* builtin);
    bool EmitDegreesCall(StringStream& out,
                         const ast::CallExpression* expr,
                         const sem::BuiltinFn* builtin);
    bool EmitRadiansCall(StringStream& out,
                         const ast::CallExpression* expr,
                         const sem::BuiltinFn* builtin);
    bool EmitTruncCall(StringStream& out,
                       const ast::CallExpression* expr,
                       const sem::BuiltinFn* builtin);
    bool EmitDataPackingCall(StringStream& out,
                             const ast::CallExpression* expr,
                             const sem::BuiltinFn* builtin);
    bool EmitDataUnpackingCall(StringStream& out,
                               const ast::CallExpression* expr,
                               const sem::BuiltinFn* builtin);
    bool EmitDP4aCall(StringStream& out,
                      const ast::CallExpression* expr,
                      const sem::BuiltinFn* builtin);

    /// The HLSL system-value semantic of `builtin`, empty when there is none.
    static std::string BuiltinSemanticName(core::BuiltinValue builtin);

    /// Whether the printer writes `stmt`, a compound assignment or an increment or decrement, as
    /// the plain assignment that ExpandCompoundAssignment makes of it, so that the sanitising
    /// chain need not: its target is a function, private or workgroup variable or a member of
    /// one, named directly; its operator needs neither a polyfill nor `mul`; and its value has
    /// no side effects.
    static bool ExpandsCompoundAssignment(const sem::Info& sem, const ast::Statement* stmt);

    /// The HLSL text of `op` between two operands; null for an operator that is not written so.
    static const char* BinaryOperatorText(core::BinaryOp op);
    /// The interpolation modifiers, each followed by a blank; empty for none.
    static std::string InterpolationModifiers(core::InterpolationType type,
                                              core::InterpolationSampling sampling);

    /// 32- and 16-bit float literals.
    static void PrintF32(StringStream& out, float value);
    static void PrintF16(StringStream& out, float value);

  private:
    /// One texture builtin's call as EmitTextureCall prints it.
    class TextureCall;

    /// Adds an error diagnostic.
    void AddError(const std::string& message);

    /// Counts the uses of the constants that the printer prints outside other constants, and
    /// plans which of them it names: once, before the first large one is printed.
    void PlanRepeatedConstants();
    /// Counts PrintedScalars of `constant` against the module's budget; false, with an error,
    /// past it.
    bool SpendPrintedScalars(const core::constant::Value* constant);
    /// Counts the elements of a zero value of `type` against the module's budget before it is
    /// printed; false, with an error, past it.
    bool SpendZeroValueElements(const core::type::Type* type);
    /// Whether EmitConstant prints `constant` by its name, declared once at module scope; the
    /// plan of the names is made when the first large constant is asked about.
    bool NamesConstant(const core::constant::Value* constant);
    /// The array or structure constant that `expr`'s value is, or that the `let` it names holds;
    /// null for any other value.
    const core::constant::Value* HeldConstantOf(const ast::Expression* expr);
    /// The array or structure constant that the `let` that `expr` names holds; null for any
    /// other expression.
    const core::constant::Value* ConstantOfLet(const ast::Expression* expr);
    /// Counts a copy of `constant` (core::SpendConstantCopy) against the module's budgets; false,
    /// with an error, past them. The copies counted are those of a constant printed by name and of
    /// a `let` that holds one, where no other budget counts them: a constant printed in full
    /// counts its scalars (SpendPrintedScalars), a zero its elements (SpendZeroValueElements).
    bool SpendConstantCopy(const core::constant::Value* constant);
    /// Counts the elements of `value`, an array or a structure that is not a constant, assigned
    /// or given to a variable whole, against the module's budget (kMaxStoredValueElements);
    /// false, with an error, past it.
    bool SpendStoredValue(const ast::Expression* value);
    /// Places the constants declared so far ahead of line `first` of the current buffer, the first
    /// line of the module-scope declaration that named them.
    void PlaceConstantDeclarations(size_t first);
    /// Places the typedefs declared so far ahead of line `first` of the current buffer, the first
    /// line of the module-scope declaration (or of the constants ahead of it) that named them.
    void PlaceTypeDeclarations(size_t first);

    /// The program's semantic information; once the printer has added nodes, the builder's,
    /// which holds theirs too.
    const sem::Info& Sem() const { return *sem_; }
    /// A builder wrapped around the program, made when the printer first adds nodes.
    ProgramBuilder& Builder();

    const Program& program_;
    /// The program's names and those the printer takes.
    SymbolTable symbols_;
    std::unique_ptr<ProgramBuilder> builder_;
    const sem::Info* sem_;
    std::shared_ptr<const PrintedMemoryAccess> memory_access_;
    /// With memory_access_: the accesses, and the lengths with their names.
    const BufferAccesses* accesses_ = nullptr;
    CalculateArrayLength::Printed lengths_;
    std::deque<AccessFunction> access_functions_;
    Hashmap<AccessKey, const AccessFunction*, 16, AccessKeyHasher> access_function_of_;
    /// The functions the copy of each function would first need, in the order made.
    Hashmap<const ast::Function*, std::vector<const AccessFunction*>, 8> declared_for_;
    /// The structures those functions move, which the printer declares as their transforms'
    /// output would have them used.
    Hashset<const core::type::Struct*, 8> written_structs_;
    /// Generated helper functions and structures, placed at the top of the output.
    TextBuffer helpers_;
    std::unordered_map<const core::type::Struct*, std::string> builtin_struct_names_;
    /// Prints the continuing statements of the loop being printed.
    std::function<bool()> emit_continuing_;
    std::unordered_map<const sem::BuiltinFn*, std::string> builtins_;
    std::unordered_map<const core::type::Type*,
                       std::unordered_map<const core::type::Type*, std::string>>
        bitcast_funcs_;
    std::unordered_map<const core::type::Vector*, std::string> dynamic_vector_write_;
    std::unordered_map<const core::type::Matrix*, std::string> dynamic_matrix_vector_write_;
    std::unordered_map<const core::type::Matrix*, std::string> dynamic_matrix_scalar_write_;
    Hashset<const core::type::Struct*, 8> emitted_structs_;
    /// The arrays declared with typedefs, and their names.
    Hashmap<const core::type::Array*, std::string, 4> array_typedefs_;
    /// The levels of brackets that arrays spelled so far take at a use, none for a typedef's.
    Hashmap<const core::type::Array*, uint32_t, 16> spelled_depths_;
    /// The typedefs declared so far, placed ahead of the module-scope declaration that first
    /// spelled them.
    TextBuffer type_declarations_;
    /// PrintedScalars of the composite constants asked about: a value that holds another many
    /// times (a structure whose members share a type) would be walked once per path.
    Hashmap<const core::constant::Value*, uint64_t, 8> printed_scalars_;
    /// The scalars printed for composite constants, against the module's budget.
    core::UnfoldingBudget printed_constant_scalars_;
    /// The elements of the zero values printed, against the module's budget.
    core::UnfoldingBudget zero_value_elements_;
    /// The elements of the arrays and structures assigned whole, against the module's budget.
    core::UnfoldingBudget stored_value_elements_;
    /// The elements of the copies of constants printed by name, and of the `let`s that hold
    /// them, against the module's budget: a name is a few characters, and each copy of it all of
    /// its elements for the HLSL compilers.
    core::UnfoldingBudget constant_copy_elements_;
    /// The `let`s whose value is an array or structure constant, and the constant.
    Hashmap<const sem::Variable*, const core::constant::Value*, 4> constant_lets_;
    /// Whether the expression that EmitExpression prints next is the object of an index or a
    /// member: indexed in place, not copied.
    bool accessed_object_ = false;
    /// Whether the constant that EmitConstant prints outside other constants is copied where it
    /// is printed: the object of no index or member.
    bool constant_copied_ = false;
    /// The elements of a zero value of each type asked about, held past the budget's limit.
    core::ZeroValueElements zero_value_elements_of_;
    /// Which constants are printed once and named, found from their uses when the first large
    /// one is printed.
    core::constant::RepeatedConstants repeated_constants_;
    bool repeated_constants_planned_ = false;
    /// The names of those declared so far.
    Hashmap<const core::constant::Value*, std::string, 8> constant_names_;
    /// Their declarations, placed ahead of the module-scope declaration that first names them.
    TextBuffer constant_declarations_;
    /// How deep EmitConstant is in the constant it prints: a print in full counts against the
    /// budget where it starts.
    uint32_t constant_depth_ = 0;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_PRINTER_AST_PRINTER_H_
