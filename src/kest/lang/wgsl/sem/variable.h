// sem::Variable: a declared var, let, const, override or parameter.

#ifndef SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_
#define SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_

#include <cstdint>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/wgsl/sem/near_node.h"
#include "kest/lang/wgsl/sem/node.h"

namespace kest::ast {
class Variable;
}  // namespace kest::ast
namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant
namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {

class CallTarget;
struct ParameterExtra;
class ValueExpression;
class VariableUser;

/// A declared `var`, `let`, `const`, `override` or function parameter.
class Variable : public Castable<Variable, Node> {
  public:
    KEST_CLASS_RECORD(kest::sem::Variable);

    /// `constant_value` is the variable's compile-time value, or null.
    Variable(const ast::Variable* declaration,
             const core::type::Type* type,
             core::EvaluationStage stage,
             core::AddressSpace address_space,
             core::Access access,
             const core::constant::Value* constant_value);

    const ast::Variable* Declaration() const { return declaration_; }
    const core::type::Type* Type() const { return type_; }
    core::EvaluationStage Stage() const {
        return static_cast<core::EvaluationStage>(kinds_ >> kStageShift);
    }
    core::AddressSpace AddressSpace() const {
        return static_cast<core::AddressSpace>(kinds_ & kAddressSpaceMask);
    }
    core::Access Access() const {
        return static_cast<core::Access>((kinds_ >> kAccessShift) & kAccessMask);
    }
    /// The compile-time value, or null; a parameter has none.
    const core::constant::Value* ConstantValue() const {
        return parameter_usage_ == kNotAParameter ? constant_value_ : nullptr;
    }

    /// The initializer, or null; set once the resolver has resolved it. A parameter has none.
    const ValueExpression* Initializer() const {
        return parameter_usage_ == kNotAParameter
                   ? static_cast<const ValueExpression*>(ReadWord(initializer_or_owner_))
                   : nullptr;
    }
    /// Sets the initializer; on a parameter, which has none, this is an internal compiler error
    /// and sets nothing.
    void SetInitializer(const ValueExpression* initializer);

    /// The expressions that name a variable, in the order added. The users are linked through
    /// themselves in a ring, the last back to the first, so a variable holds one pointer (to the
    /// last) however many users it has, and parameters of builtin functions, which have none, pay
    /// for no list.
    class UserList {
      public:
        class Iterator {
          public:
            const VariableUser* operator*() const { return user_; }
            Iterator& operator++();
            bool operator==(const Iterator& other) const { return user_ == other.user_; }
            bool operator!=(const Iterator& other) const { return user_ != other.user_; }

          private:
            friend class UserList;
            Iterator(const VariableUser* user, const VariableUser* last)
                : user_(user), last_(last) {}
            const VariableUser* user_;
            /// Where the ring closes.
            const VariableUser* last_;
        };

        Iterator begin() const;
        Iterator end() const { return Iterator(nullptr, nullptr); }
        bool IsEmpty() const { return last_ == nullptr; }
        /// Walks the list.
        uint64_t Length() const;

      private:
        friend class Variable;
        explicit UserList(const VariableUser* last) : last_(last) {}
        const VariableUser* last_;
    };

    /// Every expression that names the variable, in resolution order.
    UserList Users() const {
        return UserList(static_cast<const VariableUser*>(ReadWord(last_user_)));
    }
    /// Adds `user`, an expression that names this variable and is not yet a user. Anything else
    /// is an internal compiler error and adds nothing.
    void AddUser(const VariableUser* user);

  protected:
    /// The parameter_usage_ of a variable that is no parameter; no usage has this value.
    static constexpr uint8_t kNotAParameter = 0xff;
    /// The parameter_index_ of a parameter whose position does not fit: the position is then in
    /// its side record (see Parameter).
    static constexpr uint16_t kIndexElsewhere = 0xffff;

    /// A parameter's: a runtime value without a constant, with its usage and position.
    Variable(const ast::Variable* declaration,
             const core::type::Type* type,
             core::AddressSpace address_space,
             core::Access access,
             uint8_t parameter_usage,
             uint32_t parameter_index);

    // The initializer or owner and the last user, and a local variable's statement and what it
    // shadows, are semantic nodes made by the same resolver (or types), kept in 4-byte words
    // (see NearNode): every variable is then 8 bytes smaller, and a local variable 16.
    using NodeWord = NearNode<0>;

    /// What `word`, one of the variable's node words, points at.
    const void* ReadWord(uint32_t word) const {
        if (!NodeWord::IsNear(word)) [[unlikely]] {
            return NodeWord::IsNull(word) ? nullptr : ReadFarWord(word);
        }
        return NodeWord::DecodeNear(this, word);
    }
    /// The word of `node`, a semantic node, a type or null.
    uint32_t MakeWord(const void* node) const {
        uint32_t word;
        if (NodeWord::EncodeNear(this, node, word)) [[likely]] {
            return word;
        }
        return MakeFarWord(node);
    }
    [[gnu::noinline]] const void* ReadFarWord(uint32_t word) const;
    [[gnu::noinline]] uint32_t MakeFarWord(const void* node) const;

  private:
    friend class Parameter;

    // The address space, the access and the stage share a byte, so that with a parameter's usage
    // and position they take the four bytes that follow the class record: every variable is then
    // one word smaller.
    static constexpr unsigned kAccessShift = 4;
    static constexpr unsigned kStageShift = 6;
    static constexpr uint8_t kAddressSpaceMask = 0xf;
    static constexpr uint8_t kAccessMask = 0x3;
    /// The byte of `stage`, `address_space` and `access`; a value that does not fit is an
    /// internal compiler error and reads back as the undefined address space or access, or the
    /// runtime stage.
    static uint8_t Kinds(core::EvaluationStage stage,
                         core::AddressSpace address_space,
                         core::Access access);

    const uint8_t kinds_;
    /// A parameter's core::ParameterUsage, else kNotAParameter.
    const uint8_t parameter_usage_;
    /// A parameter's position in its list, or kIndexElsewhere; else 0.
    const uint16_t parameter_index_;
    const ast::Variable* const declaration_;
    const core::type::Type* const type_;
    /// A parameter never has a constant: the field holds what only some parameters have
    /// instead (see Parameter).
    union {
        const core::constant::Value* constant_value_;
        ParameterExtra* parameter_extra_;
    };
    /// The initializer. A parameter never has one: the word holds its owner instead (see
    /// Parameter::Owner()).
    uint32_t initializer_or_owner_ = NodeWord::kFarBit;
    /// The last user, whose next is the first.
    uint32_t last_user_ = NodeWord::kFarBit;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_VARIABLE_H_
