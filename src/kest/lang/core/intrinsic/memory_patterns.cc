// The pointer, atomic, runtime-sized array and packed vector patterns, and the result structures
// of modf, frexp and atomicCompareExchangeWeak.

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/intrinsic/match_state.h"
#include "kest/lang/core/intrinsic/patterns.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/builtin_structs.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::intrinsic {

// Takes pointer, atomic, runtime-sized array and packed vector arguments apart, hands the pieces
// to the next patterns of the signature and assembles the answers into the parameter type. Given
// Any, the same functions pass Any or wildcards down, so the pieces come from bindings or fixed
// patterns; the result structures are built in that way alone. Nested calls advance the cursors of
// the shared MatchState, so a Match function and its Describe partner must consume patterns in the
// same order. A rejection returns at once, without rewinding cursors or undoing bindings, so a
// walk cannot resume after it.
const type::Type* MatchPtr(MatchState& state, const type::Type* type) {
    PatternNumber address_space;
    PatternNumber access;
    const type::Type* store_type = nullptr;
    const type::Pointer* pointer = nullptr;
    if (type->Is<Any>()) {
        // Wildcards ask the number patterns to supply values. An enumeration set has none to give
        // and answers empty, so a pointer can be built only where single values or bound number
        // templates stand for its address space and access.
        address_space = PatternNumber::Wildcard();
        access = PatternNumber::Wildcard();
        store_type = type;
    } else if ((pointer = type->As<type::Pointer>()) != nullptr) {
        // The enumerators travel as plain numbers, so the patterns that match vector widths can
        // carry them too; the casts at the end turn them back.
        address_space = PatternNumber::Known(static_cast<uint32_t>(pointer->AddressSpace()));
        access = PatternNumber::Known(static_cast<uint32_t>(pointer->Access()));
        store_type = pointer->StoreType();
    } else {
        return nullptr;
    }
    // The sub-patterns are read in the order of the streams: address space, store type, access.
    const PatternNumber matched_space = state.MatchNumber(address_space);
    if (!matched_space.IsKnown()) {
        return nullptr;
    }
    const type::Type* matched_store = state.Match(store_type);
    if (matched_store == nullptr) {
        return nullptr;
    }
    // Access is read last because the store type may be a nested pattern that takes numbers from
    // the same stream first.
    const PatternNumber matched_access = state.MatchNumber(access);
    if (!matched_access.IsKnown()) {
        return nullptr;
    }
    // Types are compared by address, which relies on the manager keeping one instance of each. On
    // the Any path the pointer is null, so that path goes on to GetPtr.
    if (pointer && matched_store == store_type && matched_space.value == address_space.value &&
        matched_access.value == access.value) {
        return pointer;
    }
    return state.type_manager.GetPtr(static_cast<core::AddressSpace>(matched_space.value),
                                     matched_store,
                                     static_cast<core::Access>(matched_access.value));
}

// The parts are read into locals because the operands of + may be evaluated in either order. Both
// numbers come from one stream, so reading access first would swap the two texts.
std::string DescribePtr(MatchState& state) {
    std::string address_space = state.DescribeNumber();
    std::string store_type = state.DescribeType();
    std::string access = state.DescribeNumber();
    return "ptr<" + address_space + ", " + store_type + ", " + access + ">";
}

const type::Type* MatchAtomic(MatchState& state, const type::Type* type) {
    const type::Type* store_type = nullptr;
    const type::Atomic* atomic = nullptr;
    if (type->Is<Any>()) {
        store_type = type;
    } else if ((atomic = type->As<type::Atomic>()) != nullptr) {
        store_type = atomic->ElementType();
    } else {
        return nullptr;
    }
    const type::Type* matched = state.Match(store_type);
    if (matched == nullptr) {
        return nullptr;
    }
    // A template pattern may answer with its earlier binding instead of the element it was given;
    // the atomic is then built anew around that answer.
    if (atomic && matched == store_type) {
        return atomic;
    }
    return state.type_manager.GetAtomic(matched);
}

std::string DescribeAtomic(MatchState& state) {
    return "atomic<" + state.DescribeType() + ">";
}

// A fixed-size array is rejected before any pattern is read. Unlike the pointer and atomic
// patterns, this one does not answer the argument itself even when its element matches unchanged,
// since the argument may carry layout values that the built type leaves at 0.
const type::Type* MatchArray(MatchState& state, const type::Type* type) {
    const type::Type* element = nullptr;
    if (type->Is<Any>()) {
        element = type;
    } else if (auto* array = type->As<type::Array>();
               array && array->Count()->Is<type::RuntimeArrayCount>()) {
        element = array->ElementType();
    } else {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    // The parameter is the runtime-sized array of the element without a layout of its own.
    auto& types = state.type_manager;
    return types.Get<type::Array>(matched, types.Get<type::RuntimeArrayCount>(), 0u, 0u, 0u, 0u);
}

std::string DescribeArray(MatchState& state) {
    return "array<" + state.DescribeType() + ">";
}

// An unpacked vector is rejected before any pattern is read, even if its element would match.
const type::Type* MatchPackedVec3(MatchState& state, const type::Type* type) {
    const type::Type* element = nullptr;
    const type::Vector* vector = nullptr;
    if (type->Is<Any>()) {
        element = type;
    } else if ((vector = type->As<type::Vector>()) != nullptr && vector->Packed()) {
        element = vector->ElementType();
    } else {
        return nullptr;
    }
    const type::Type* matched = state.Match(element);
    if (matched == nullptr) {
        return nullptr;
    }
    if (vector && matched == element && vector->Width() == 3) {
        return vector;
    }
    return state.type_manager.GetPackedVec(matched, 3);
}

std::string DescribePackedVec3(MatchState& state) {
    return "packedVec3<" + state.DescribeType() + ">";
}

namespace {

using StructBuilder = const type::Struct* (*)(type::Manager&, SymbolTable&, const type::Type*);

// The result structures are return types only: they build from the bindings and match nothing.
const type::Type* MatchResult(MatchState& state, const type::Type* type, StructBuilder build) {
    if (!type->Is<Any>()) {
        return nullptr;
    }
    // Any is passed on as it is, so a template pattern answers with its binding. While that
    // template is unbound the answer is null, and no structure is created.
    const type::Type* element = state.Match(type);
    if (element == nullptr) {
        return nullptr;
    }
    return build(state.type_manager, state.symbol_table, element);
}

const type::Type* MatchVectorResult(MatchState& state,
                                    const type::Type* type,
                                    StructBuilder build) {
    if (!type->Is<Any>()) {
        return nullptr;
    }
    // There is no argument to take the width from, so a wildcard fetches it. With the number
    // template bound to 3 and the type template to f32, the builder receives vec3<f32>.
    const PatternNumber width = state.MatchNumber(PatternNumber::Wildcard());
    if (!width.IsKnown()) {
        return nullptr;
    }
    const type::Type* element = state.Match(type);
    if (element == nullptr) {
        return nullptr;
    }
    return build(state.type_manager, state.symbol_table,
                 state.type_manager.GetVec(element, width.value));
}

}  // namespace

const type::Type* MatchModfResult(MatchState& state, const type::Type* type) {
    // MatchModfResultVec uses the same builder; only the type handed over differs, the bare
    // element here and a vector there.
    return MatchResult(state, type, &type::CreateModfResult);
}

std::string DescribeModfResult(MatchState& state) {
    return "__modf_result_" + state.DescribeType();
}

const type::Type* MatchModfResultVec(MatchState& state, const type::Type* type) {
    return MatchVectorResult(state, type, &type::CreateModfResult);
}

std::string DescribeModfResultVec(MatchState& state) {
    // The width is read before the element, as in MatchVectorResult. Templates appear by name and
    // not by bound value: a number template named N with an f32 element gives
    // __modf_result_vecN_f32.
    std::string width = state.DescribeNumber();
    return "__modf_result_vec" + width + "_" + state.DescribeType();
}

const type::Type* MatchFrexpResult(MatchState& state, const type::Type* type) {
    return MatchResult(state, type, &type::CreateFrexpResult);
}

std::string DescribeFrexpResult(MatchState& state) {
    return "__frexp_result_" + state.DescribeType();
}

const type::Type* MatchFrexpResultVec(MatchState& state, const type::Type* type) {
    return MatchVectorResult(state, type, &type::CreateFrexpResult);
}

std::string DescribeFrexpResultVec(MatchState& state) {
    std::string width = state.DescribeNumber();
    return "__frexp_result_vec" + width + "_" + state.DescribeType();
}

const type::Type* MatchAtomicCompareExchangeResult(MatchState& state, const type::Type* type) {
    // Reads one type pattern for the element and no number of its own, so a signature must not
    // place a width after this pattern.
    return MatchResult(state, type, &type::CreateAtomicCompareExchangeResult);
}

std::string DescribeAtomicCompareExchangeResult(MatchState& state) {
    return "__atomic_compare_exchange_result<" + state.DescribeType() + ">";
}

}  // namespace kest::core::intrinsic
