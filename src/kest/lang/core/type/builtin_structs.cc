// The interned result structures of modf, frexp and atomicCompareExchangeWeak, by argument type.

#include "kest/lang/core/type/builtin_structs.h"

#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::type {

namespace {

// Indexed by the element (f32, f16, abstract) and then by the width (2, 3, 4).
constexpr core::BuiltinType kModfVecNames[3][3] = {
    {core::BuiltinType::kModfResultVec2F32, core::BuiltinType::kModfResultVec3F32,
     core::BuiltinType::kModfResultVec4F32},
    {core::BuiltinType::kModfResultVec2F16, core::BuiltinType::kModfResultVec3F16,
     core::BuiltinType::kModfResultVec4F16},
    {core::BuiltinType::kModfResultVec2Abstract, core::BuiltinType::kModfResultVec3Abstract,
     core::BuiltinType::kModfResultVec4Abstract},
};

// Maps an argument type to a builtin name and two member types, then asks the type manager for the
// structure of that name. The modf and frexp paths test scalars first and then vectors by width
// and element; an argument that matches nothing reports an internal error and gives null. For
// abstract floats the f32 and f16 structures are obtained too and attached to the abstract one.
// Rows of the name tables follow ElementKind and columns follow WidthIndex, so an f16 vector of
// width 3 reads [1][1], kFrexpResultVec3F16.
constexpr core::BuiltinType kFrexpVecNames[3][3] = {
    {core::BuiltinType::kFrexpResultVec2F32, core::BuiltinType::kFrexpResultVec3F32,
     core::BuiltinType::kFrexpResultVec4F32},
    {core::BuiltinType::kFrexpResultVec2F16, core::BuiltinType::kFrexpResultVec3F16,
     core::BuiltinType::kFrexpResultVec4F16},
    {core::BuiltinType::kFrexpResultVec2Abstract, core::BuiltinType::kFrexpResultVec3Abstract,
     core::BuiltinType::kFrexpResultVec4Abstract},
};

// The values serve as row numbers of both name tables, so a change of order here must be made in
// both tables as well.
enum ElementKind { kF32Element, kF16Element, kAbstractElement };

// Registers the member names and the structure name, then gets the structure by that name. If the
// manager already holds one under the name, it comes back with the members it has, and the member
// types passed here have no effect.
const Struct* MakeStruct(Manager& types,
                         SymbolTable& symbols,
                         core::BuiltinType name,
                         const char* first_name,
                         const Type* first_type,
                         const char* second_name,
                         const Type* second_type) {
    Symbol first = symbols.Register(first_name);
    Symbol second = symbols.Register(second_name);
    return types.GetStruct(symbols.Register(core::ToString(name)),
                           {{first, first_type, {}}, {second, second_type, {}}});
}

// The width of a vector as an index into the name tables, or -1 when the width has no name.
int WidthIndex(const Vector* vec) {
    uint32_t width = vec->Width();
    // The range is tested before the subtraction: width 2 gives 0 and width 4 gives 2, while a
    // width of 1 gives -1 and does not wrap around.
    return width >= 2 && width <= 4 ? static_cast<int>(width) - 2 : -1;
}

}  // namespace

// Both members take the argument's own type, so a vec3 of f32 gives fract and whole as vec3 of
// f32.
const Struct* CreateModfResult(Manager& types, SymbolTable& symbols, const Type* type) {
    auto make = [&](core::BuiltinType name, const Type* t) {
        return MakeStruct(types, symbols, name, "fract", t, "whole", t);
    };
    // These class tests accept a null type and simply fail on it, so a null argument falls through
    // to the error at the end.
    if (kest::Is<F32>(type)) {
        return make(core::BuiltinType::kModfResultF32, type);
    }
    if (kest::Is<F16>(type)) {
        return make(core::BuiltinType::kModfResultF16, type);
    }
    if (kest::Is<AbstractFloat>(type)) {
        auto* abstract = make(core::BuiltinType::kModfResultAbstract, type);
        // The order matters: f32 stands before f16, and a conversion from the abstract structure
        // ranks the first entry 1 and the second 2.
        kest::Vector<const Struct*, 2> concrete{
            make(core::BuiltinType::kModfResultF32, types.GetF32()),
            make(core::BuiltinType::kModfResultF16, types.GetF16()),
        };
        abstract->SetConcreteTypes(concrete);
        return abstract;
    }
    if (auto* vec = kest::As<Vector>(type)) {
        const Type* element = vec->ElementType();
        const int width = WidthIndex(vec);
        // This check has to precede the table lookups, because -1 would read in front of the row.
        if (width < 0) {
            KEST_UNREACHABLE << "unhandled modf type";
            return nullptr;
        }
        // The real width goes to GetVec, while the index goes to the tables: for a vec3 they are 3
        // and 1.
        const uint32_t n = vec->Width();
        if (kest::Is<F32>(element)) {
            return make(kModfVecNames[kF32Element][width], vec);
        }
        if (kest::Is<F16>(element)) {
            return make(kModfVecNames[kF16Element][width], vec);
        }
        if (kest::Is<AbstractFloat>(element)) {
            auto* abstract = make(kModfVecNames[kAbstractElement][width], vec);
            // Each concrete form has the same name and member types as a direct request with that
            // concrete vector, so both ways lead to one interned structure.
            kest::Vector<const Struct*, 2> concrete{
                make(kModfVecNames[kF32Element][width], types.GetVec(types.GetF32(), n)),
                make(kModfVecNames[kF16Element][width], types.GetVec(types.GetF16(), n)),
            };
            abstract->SetConcreteTypes(concrete);
            return abstract;
        }
        // Reached by a vector of valid width whose element is not a float, such as a vec3 of i32.
        KEST_UNREACHABLE << "unhandled modf type";
        return nullptr;
    }
    KEST_UNREACHABLE << "unhandled modf type";
    return nullptr;
}

// Follows the same selection as modf, but the second member is an integer exponent: i32 for f32
// and f16 arguments, abstract-int for abstract floats.
const Struct* CreateFrexpResult(Manager& types, SymbolTable& symbols, const Type* type) {
    auto make = [&](core::BuiltinType name, const Type* fract, const Type* exp) {
        return MakeStruct(types, symbols, name, "fract", fract, "exp", exp);
    };
    if (kest::Is<F32>(type)) {
        return make(core::BuiltinType::kFrexpResultF32, type, types.GetI32());
    }
    if (kest::Is<F16>(type)) {
        return make(core::BuiltinType::kFrexpResultF16, type, types.GetI32());
    }
    if (kest::Is<AbstractFloat>(type)) {
        auto* abstract = make(core::BuiltinType::kFrexpResultAbstract, type, types.GetAInt());
        // The exponent becomes i32 in both concrete forms; only the type of fract differs between
        // them.
        kest::Vector<const Struct*, 2> concrete{
            make(core::BuiltinType::kFrexpResultF32, types.GetF32(), types.GetI32()),
            make(core::BuiltinType::kFrexpResultF16, types.GetF16(), types.GetI32()),
        };
        abstract->SetConcreteTypes(concrete);
        return abstract;
    }
    if (auto* vec = kest::As<Vector>(type)) {
        const Type* element = vec->ElementType();
        const int width = WidthIndex(vec);
        if (width < 0) {
            KEST_UNREACHABLE << "unhandled frexp type";
            return nullptr;
        }
        const uint32_t n = vec->Width();
        if (kest::Is<F32>(element)) {
            // The exponent vector has as many elements as the argument, so a vec2 of f32 is paired
            // with a vec2 of i32.
            return make(kFrexpVecNames[kF32Element][width], vec, types.GetVec(types.GetI32(), n));
        }
        if (kest::Is<F16>(element)) {
            return make(kFrexpVecNames[kF16Element][width], vec, types.GetVec(types.GetI32(), n));
        }
        if (kest::Is<AbstractFloat>(element)) {
            auto* vec_f32 = types.GetVec(types.GetF32(), n);
            auto* vec_f16 = types.GetVec(types.GetF16(), n);
            auto* vec_i32 = types.GetVec(types.GetI32(), n);
            auto* vec_aint = types.GetVec(types.GetAInt(), n);
            auto* abstract = make(kFrexpVecNames[kAbstractElement][width], vec, vec_aint);
            kest::Vector<const Struct*, 2> concrete{
                make(kFrexpVecNames[kF32Element][width], vec_f32, vec_i32),
                make(kFrexpVecNames[kF16Element][width], vec_f16, vec_i32),
            };
            abstract->SetConcreteTypes(concrete);
            return abstract;
        }
        KEST_UNREACHABLE << "unhandled frexp type";
        return nullptr;
    }
    KEST_UNREACHABLE << "unhandled frexp type";
    return nullptr;
}

// The argument type becomes old_value and the second member is bool for either name. Only i32 and
// u32 have a name here; f32, bool, vectors and null end in the error.
const Struct* CreateAtomicCompareExchangeResult(Manager& types,
                                                SymbolTable& symbols,
                                                const Type* type) {
    auto make = [&](core::BuiltinType name) {
        return MakeStruct(types, symbols, name, "old_value", type, "exchanged", types.GetBool());
    };
    if (kest::Is<I32>(type)) {
        return make(core::BuiltinType::kAtomicCompareExchangeResultI32);
    }
    if (kest::Is<U32>(type)) {
        return make(core::BuiltinType::kAtomicCompareExchangeResultU32);
    }
    KEST_UNREACHABLE << "unhandled atomic_compare_exchange type";
    return nullptr;
}

}  // namespace kest::core::type
