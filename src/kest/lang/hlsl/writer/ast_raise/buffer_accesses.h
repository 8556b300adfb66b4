// BufferAccesses: the storage and uniform buffer accesses of a program and their byte offsets.

#ifndef SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_BUFFER_ACCESSES_H_
#define SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_BUFFER_ACCESSES_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kest/utils/containers/hashmap.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest {
class Program;
}  // namespace kest

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::ast {
class AssignmentStatement;
class CallExpression;
class Expression;
}  // namespace kest::ast

namespace kest::sem {
class BuiltinFn;
class Info;
class GlobalVariable;
}  // namespace kest::sem

namespace kest::hlsl::writer {

/// A byte offset into a buffer: a literal, the sum or product of two offsets, or an index
/// expression of the program. Constants fold as the offset is built, never reassociated.
struct BufferOffset {
    enum class Kind { kLiteral, kAdd, kMul, kExpr };
    Kind kind = Kind::kLiteral;
    uint32_t literal = 0;
    /// The literal stands for an offset past 32 bits.
    bool out_of_bounds = false;
    const BufferOffset* lhs = nullptr;
    const BufferOffset* rhs = nullptr;
    const ast::Expression* expr = nullptr;

    bool IsLiteral(uint32_t value) const { return kind == Kind::kLiteral && literal == value; }
};

/// One access: the buffer, the offset of the accessed bytes and the type found there.
struct BufferAccess {
    const sem::GlobalVariable* var = nullptr;
    const BufferOffset* offset = nullptr;
    const core::type::Type* type = nullptr;

    explicit operator bool() const { return var != nullptr; }
};

/// One write into a buffer.
struct BufferStore {
    const ast::AssignmentStatement* assignment;
    BufferAccess target;
};

/// One atomic builtin on a buffer.
struct BufferAtomic {
    const ast::CallExpression* call;
    const sem::BuiltinFn* builtin;
    BufferAccess target;
};

/// Every access of a program to its storage and uniform buffers, found in one pass over its
/// nodes in creation order, in which an access chain is seen from its root outwards: each
/// member, index and single-component swizzle takes over the access of its object, so what is
/// left are the outermost expressions of the chains, each a load of its whole value.
class BufferAccesses {
  public:
    /// What the pass looks for besides the accesses.
    enum class Also {
        kNothing,
        /// Whether PromoteInitializersToLet would move a construction (see PromotesInitializer):
        /// the memory-access step asks both of the same program, so the accesses it hands the
        /// printer come with the answer, from the same pass.
        kPromotions,
    };

    explicit BufferAccesses(const Program& program, Also also = Also::kPromotions);
    BufferAccesses(const BufferAccesses&) = delete;
    BufferAccesses& operator=(const BufferAccesses&) = delete;

    /// Whether the program declares a storage or uniform variable.
    bool HasBuffers() const { return has_buffers_; }
    /// The loads, in the order their expressions were found.
    const std::vector<std::pair<const ast::Expression*, BufferAccess>>& Loads() const {
        return loads_;
    }
    const std::vector<BufferStore>& Stores() const { return stores_; }
    const std::vector<BufferAtomic>& Atomics() const { return atomics_; }
    /// The calls named arrayLength, in the order of the program's nodes.
    const std::vector<const ast::CallExpression*>& ArrayLengthCalls() const {
        return array_length_calls_;
    }

    /// The load of `expr`, or null.
    const BufferAccess* LoadAt(const ast::Expression* expr) const;
    /// The store of `assignment`, or null.
    const BufferStore* StoreAt(const ast::AssignmentStatement* assignment) const;

    /// With Also::kPromotions, whether PromoteInitializersToLet may find a construction to move:
    /// one it promotes, a module-scope constant named where it promotes it, or a function-scope
    /// constant of a structure or array (taken to be named somewhere). True without the look.
    bool PromotesInitializer() const { return promotes_initializer_; }

    /// Whether every access is a load or a store, none an address and none atomic, and no
    /// offset holds an index expression of constant value, so that each access is a load or
    /// store at an offset printed from its tree.
    bool OnlyLoadsAndStores() const;

  private:
    const BufferOffset* NewOffset(const BufferOffset& offset);
    /// A new offset of `kind`, the sum or product of `lhs` and `rhs`.
    const BufferOffset* NewOffset(BufferOffset::Kind kind,
                                  const BufferOffset* lhs,
                                  const BufferOffset* rhs);
    const BufferOffset* MakeOffset(uint32_t value);
    const BufferOffset* MakeOffset(const ast::Expression* expr);
    const BufferOffset* OutOfBounds();
    /// The offset 0 that every chain starts from, made once.
    const BufferOffset* zero_ = nullptr;
    const BufferOffset* AddOffsets(const BufferOffset* a, const BufferOffset* b);
    const BufferOffset* MulOffsets(const BufferOffset* a, const BufferOffset* b);
    void RecordAccess(const ast::Expression* expr, const BufferAccess& access);
    BufferAccess ClaimAccess(const ast::Expression* expr);
    const sem::GlobalVariable* BufferOf(const ast::Expression* expr) const;
    bool Promotes(const ast::Expression* expr) const;

    /// The program's semantic information, while the scan runs.
    const sem::Info* sem_;
    bool has_buffers_ = false;
    bool constant_index_ = false;
    bool promotes_initializer_ = true;
    /// One access found, in the order found; claimed once an expression around it takes it over.
    struct Record {
        const ast::Expression* expr;
        BufferAccess access;
        bool claimed = false;
    };
    std::vector<Record> records_;
    /// The record of each expression found, by index.
    Hashmap<const ast::Expression*, uint32_t, 64> record_index_;
    /// The record of `expr` while no other has taken it over, or null.
    Record* Pending(const ast::Expression* expr);
    std::vector<std::pair<const ast::Expression*, BufferAccess>> loads_;
    std::vector<BufferStore> stores_;
    Hashmap<const ast::AssignmentStatement*, std::size_t, 8> store_index_;
    std::vector<BufferAtomic> atomics_;
    std::vector<const ast::CallExpression*> array_length_calls_;
    /// Every offset made, freed together: an arena, since an offset is made for each step of
    /// every access chain and never freed alone.
    BlockAllocator<BufferOffset> offsets_;
};

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_AST_RAISE_BUFFER_ACCESSES_H_
