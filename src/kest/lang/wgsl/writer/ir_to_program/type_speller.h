// TypeSpeller: the WGSL spelling of the IR's types for the program that ConvertIrToProgram
// builds, each structure declared once and arrays nested too deep declared as aliases.

#ifndef SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_TYPE_SPELLER_H_
#define SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_TYPE_SPELLER_H_

#include <cstdint>
#include <string_view>

#include "kest/lang/core/address_space.h"
#include "kest/lang/wgsl/ast/type.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::core::type {
class Array;
class Struct;
class Type;
}  // namespace kest::core::type

namespace kest::wgsl::writer {

/// What spelling a type asks of the converter that spells it.
class TypeSpellerHost {
  public:
    /// Enables `extension` in the program, once.
    virtual void RequireExtension(wgsl::Extension extension) = 0;
    /// Records that raising the current instruction failed.
    virtual void Failed() = 0;
    /// A new name from `prefix` that no value of the module takes later.
    virtual Symbol FreshSymbol(std::string_view prefix) = 0;

  protected:
    ~TypeSpellerHost() = default;
};

/// Spells IR types in the program of `b`, declaring what a spelling names: each structure once,
/// at its first spelling, and an array whose spelling would nest more template lists than
/// core::kMaxSpelledArrayDepth as an alias.
class TypeSpeller {
  public:
    TypeSpeller(ProgramBuilder& b, TypeSpellerHost& host) : b_(b), host_(host) {}

    /// The type's spelling; an empty type for void. A type that has no spelling fails the
    /// current instruction and is spelled i32.
    ast::Type Spell(const core::type::Type* type);

    /// Enables the extension that an address space needs, so that the raised text resolves.
    void RequireAddressSpaceExtension(core::AddressSpace space);

  private:
    ast::Type Named(std::string_view name);
    ast::Type Named(std::string_view name, VectorRef<const ast::Expression*> args);
    ast::Type Named(Symbol symbol);
    const ast::IntLiteralExpression* U32(uint32_t value);

    /// The levels of template lists that spelling `type` takes, where it is the element of an
    /// array just spelled: an array's own count (none once it is an alias), one for the other
    /// templated types, whose elements are named (see core::kMaxSpelledArrayDepth).
    uint32_t ElementSpelledDepth(const core::type::Type* type) const;
    ast::Type ArrayType(const core::type::Array* a);
    /// `array<element, count>` of `a`, with the attributes `attrs`.
    ast::Type SpelledArray(const core::type::Array* a,
                           const ast::Expression* element,
                           Vector<const ast::Attribute*, 1> attrs);
    ast::Type StructType(const core::type::Struct* s);

    ProgramBuilder& b_;
    TypeSpellerHost& host_;
    Hashmap<const core::type::Struct*, Symbol, 12> struct_names_;
    /// The arrays declared as aliases, and the levels of template lists that each array spelled
    /// so far takes.
    Hashmap<const core::type::Array*, Symbol, 4> array_aliases_;
    Hashmap<const core::type::Array*, uint32_t, 16> spelled_depths_;
};

}  // namespace kest::wgsl::writer

#endif  // SRC_KEST_LANG_WGSL_WRITER_IR_TO_PROGRAM_TYPE_SPELLER_H_
