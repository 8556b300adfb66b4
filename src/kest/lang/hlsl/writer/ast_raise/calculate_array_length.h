// CalculateArrayLength: arrayLength of storage buffers from the buffers' byte sizes.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kest/lang/wgsl/ast/internal_attribute.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
class SymbolTable;
}  // namespace kest

namespace kest::ast {
class BlockStatement;
class CallExpression;
class Statement;
}  // namespace kest::ast

namespace kest::core::type {
class Reference;
}  // namespace kest::core::type

namespace kest::program {
class CloneContext;
}  // namespace kest::program

namespace kest::hlsl::writer {

/// Replaces every `arrayLength` of a runtime-sized array in a storage buffer by the length
/// computed from the buffer's size in bytes, which a bodiless function marked with
/// BufferSizeIntrinsic reads (the HLSL printer prints its calls as GetDimensions). The size is
/// read once per buffer and block.
class CalculateArrayLength final
    : public Castable<CalculateArrayLength, ast::transform::Transform> {
  public:
    KEST_CLASS_RECORD(kest::hlsl::writer::CalculateArrayLength);

    /// Marks the function that stands for GetDimensions: (buffer, result pointer).
    class BufferSizeIntrinsic final : public Castable<BufferSizeIntrinsic, ast::InternalAttribute> {
      public:
        KEST_CLASS_RECORD(kest::hlsl::writer::CalculateArrayLength::BufferSizeIntrinsic);

        BufferSizeIntrinsic(ast::NodeGeneration pid, ast::NodeID nid);

        const BufferSizeIntrinsic* Clone(ast::CloneContext& ctx) const;
        /// "intrinsic_buffer_size".
        std::string InternalName() const;
    };

    CalculateArrayLength();
    ~CalculateArrayLength() override;

    ApplyResult Apply(const Program& program,
                      const ast::transform::DataMap& inputs,
                      ast::transform::DataMap& outputs) const override;

    /// Registers on `ctx`, whose copy of `program` is not made yet, the edits that Apply makes,
    /// so that another transform's copy makes them too; nothing when no function calls
    /// arrayLength.
    static void EditCopy(const Program& program, program::CloneContext& ctx);

    /// One read of a buffer's size, put before the first statement of a block:
    /// `var result : u32 = 0u;`, the size function's call on the buffer and `result`, and
    /// `let length : u32 = (result - offset) / element_size;` (no subtraction for a bare array).
    struct SizeRead {
        /// The buffer variable's identifier, as the argument names it.
        const ast::Expression* buffer = nullptr;
        Symbol function;
        Symbol result;
        Symbol length;
        /// The array's byte offset in the buffer's structure; absent for a bare array.
        std::optional<uint32_t> offset;
        uint32_t element_size = 0;
    };

    /// What EditCopy does to a program, step by step in the order it goes.
    struct Plan {
        struct Step {
            enum class Kind { kSizeFunction, kRemove, kRead, kReplace };
            Kind kind;
            /// kSizeFunction: the buffer's reference type, and the function's name.
            const core::type::Reference* ref = nullptr;
            Symbol name;
            /// kRemove: the call statement; kRead: the block's first statement.
            const ast::Statement* stmt = nullptr;
            /// kRead: the block whose statements the read goes before.
            const ast::BlockStatement* block = nullptr;
            SizeRead read;
            /// kRead: the step of the size function; kReplace: the step of the read.
            size_t step = 0;
            /// kReplace: the arrayLength call, replaced by the read's length.
            const ast::CallExpression* call = nullptr;
        };
        std::vector<Step> steps;
        /// No call is removed and no form needed an internal compiler error.
        bool printable = true;
    };

    /// The plan of `program`'s lengths, without names. With `report`, the forms that the
    /// transform meets only with an internal compiler error raise it. `named_calls`, when
    /// given, are the calls of the program for which IsNamedArrayLength holds, in the order of
    /// its nodes, which saves a walk over them.
    static Plan PlanFor(const Program& program,
                        bool report,
                        const std::vector<const ast::CallExpression*>* named_calls = nullptr);
    /// Whether `call` names arrayLength (the builtin, or a function of that name).
    static bool IsNamedArrayLength(const ast::CallExpression* call);
    /// Gives the plan's functions, variables and lets their names from `symbols`, in the order
    /// the transform takes them.
    static void TakeNames(Plan& plan, SymbolTable& symbols);

    /// The reads to print before each statement and the length of each arrayLength call, for
    /// a printer that writes the lengths itself.
    struct Printed {
        Hashmap<const ast::Statement*, std::vector<SizeRead>, 8> reads;
        Hashmap<const ast::CallExpression*, Symbol, 8> lengths;
    };
    static Printed ForPrinter(const Plan& plan);
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_CALCULATE_ARRAY_LENGTH_H_
