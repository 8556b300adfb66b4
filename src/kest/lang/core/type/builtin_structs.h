// The result structures of modf, frexp and atomicCompareExchangeWeak.

#ifndef SRC_KEST_LANG_CORE_TYPE_BUILTIN_STRUCTS_H_
#define SRC_KEST_LANG_CORE_TYPE_BUILTIN_STRUCTS_H_

namespace kest {
class SymbolTable;
}  // namespace kest

namespace kest::core::type {

class Manager;
class Struct;
class Type;

/// The result structure of modf for an f32, f16 or abstract-float scalar or vector; null after
/// an internal compiler error for any other type.
const Struct* CreateModfResult(Manager& types, SymbolTable& symbols, const Type* type);

/// The result structure of frexp for an f32, f16 or abstract-float scalar or vector; null after
/// an internal compiler error for any other type.
const Struct* CreateFrexpResult(Manager& types, SymbolTable& symbols, const Type* type);

/// The result structure of atomicCompareExchangeWeak for i32 or u32; null after an internal
/// compiler error for any other type.
const Struct* CreateAtomicCompareExchangeResult(Manager& types,
                                                SymbolTable& symbols,
                                                const Type* type);

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_BUILTIN_STRUCTS_H_
