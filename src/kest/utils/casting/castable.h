// Castable classes: per-class records with hash codes, Is/As casts and the type-matching Switch.

#ifndef SRC_KEST_UTILS_CASTING_CASTABLE_H_
#define SRC_KEST_UTILS_CASTING_CASTABLE_H_

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kest/utils/memory/packed_distance.h"

namespace kest {

class CastableBase;

/// The constant record of one castable class. The casts below are answered from these records
/// alone: a mask test of the hash codes rejects most mismatches at once, and acceptance always
/// ends in a comparison of record addresses, so two classes sharing a hash code stay apart.
struct ClassInfo {
    /// The record of the direct base class; null only for the record of CastableBase.
    const ClassInfo* base;
    /// The fully qualified class name, for example "kest::core::type::Vector".
    const char* name;
    /// The class's own code: exactly two bits set.
    uint64_t hashcode;
    /// The OR of `hashcode` over this class and every class on its base chain.
    uint64_t full_hashcode;
    /// What the classes of a family without virtual functions do in their place: the constant
    /// `kKestClassOps<T>` that the family's root declares for each class T (see ClassOpsOf), or
    /// null. Only the root knows its type.
    const void* ops;
    /// Destroys an object of exactly this class, given its CastableBase part, in place: an arena
    /// whose objects share a base without a virtual destructor destroys them through it. Null
    /// for the record of CastableBase and for a class whose destructor is not public.
    void (*destroy)(CastableBase* object) = nullptr;
    /// Destroys and frees an object of exactly this class made by `new`, given its CastableBase
    /// part: how a `std::unique_ptr<CastableBase>` deletes what it owns. Null where `destroy` is.
    void (*delete_object)(CastableBase* object) = nullptr;

    /// The record of class T.
    template <typename T>
    static constexpr const ClassInfo& Of();

    /// True when this record is `target` or a class derived from it. `target` must not be null.
    bool Is(const ClassInfo* target) const {
        if ((target->hashcode & ~full_hashcode) != 0) {
            return false;
        }
        for (const ClassInfo* record = this; record != nullptr; record = record->base) {
            if (record == target) {
                return true;
            }
        }
        return false;
    }
};

namespace detail {

/// The two bits of a class's hash code, chosen from a hash of its qualified name, so that they are
/// the same in every build and need no registration at start-up.
constexpr uint64_t ClassHashCode(const char* name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char* c = name; *c != '\0'; c++) {
        hash ^= static_cast<uint8_t>(*c);
        hash *= 0x100000001b3ull;
    }
    // FNV-1a leaves its low bits poorly mixed for short, similar names; fold the high bits in.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    const uint64_t first = hash % 64;
    uint64_t second = (hash >> 6) % 63;
    if (second >= first) {
        second++;
    }
    return (uint64_t{1} << first) | (uint64_t{1} << second);
}

template <typename T>
constexpr const char* RecordedClassName() {
    static_assert(std::is_same_v<typename T::KestRecordedClass, T>,
                  "the class has no class record of its own: declare one with KEST_CLASS_RECORD");
    return T::kKestClassName;
}

/// The operations of class T for its record: `T::kKestClassOps<T>`, found in the nearest class
/// of T's base chain that declares it, or null when none does.
template <typename T>
constexpr const void* ClassOpsOf() {
    if constexpr (requires { T::template kKestClassOps<T>; }) {
        return &T::template kKestClassOps<T>;
    } else {
        return nullptr;
    }
}

// The record is that of the most derived class, so the calls need no virtual table.
template <typename T>
void DestroyObject(CastableBase* object) {
    static_cast<T*>(object)->T::~T();
}
template <typename T>
void DeleteObject(CastableBase* object) {
    // T is the object's own class, so a class with virtual functions but no virtual destructor
    // is deleted rightly too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete static_cast<T*>(object);
#pragma GCC diagnostic pop
}

/// The destroy and delete functions of the record of T; null when T's destructor is not public.
template <typename T>
constexpr auto DestroyFunctionOf() -> void (*)(CastableBase*) {
    if constexpr (std::is_destructible_v<T>) {
        return &DestroyObject<T>;
    } else {
        return nullptr;
    }
}
template <typename T>
constexpr auto DeleteFunctionOf() -> void (*)(CastableBase*) {
    if constexpr (std::is_destructible_v<T>) {
        return &DeleteObject<T>;
    } else {
        return nullptr;
    }
}

template <typename T>
inline constexpr ClassInfo kClassRecord{
    &kClassRecord<typename T::TrueBase>,
    RecordedClassName<T>(),
    ClassHashCode(RecordedClassName<T>()),
    ClassHashCode(RecordedClassName<T>()) | kClassRecord<typename T::TrueBase>.full_hashcode,
    ClassOpsOf<T>(),
    DestroyFunctionOf<T>(),
    DeleteFunctionOf<T>(),
};

template <>
inline constexpr ClassInfo kClassRecord<CastableBase>{
    nullptr, "CastableBase", ClassHashCode("CastableBase"), ClassHashCode("CastableBase"), nullptr,
    nullptr, nullptr,
};

/// Where an object finds its class record: the record of CastableBase, from which every object
/// keeps the distance to its own (see CastableBase::class_record_).
inline uintptr_t RecordAnchor() {
    return reinterpret_cast<uintptr_t>(&kClassRecord<CastableBase>);
}
/// Distances go in steps of a record's alignment.
inline constexpr int kRecordStepShift = 3;
static_assert(alignof(ClassInfo) == intptr_t{1} << kRecordStepShift,
              "a step is a record's alignment");

/// The offset of a record: its distance from the anchor in steps, plus one, so that no record's
/// offset is 0. The anchor's own is 1.
inline constexpr int32_t kAnchorOffset = 1;
/// No record's offset: what kRecordOffset holds for a class whose record is out of reach, or
/// before it is set. No object holds it, so a cast that compares with it finds nothing.
inline constexpr int32_t kNoRecordOffset = 0;
/// An offset is the record's distance in steps from the step before the anchor.
using RecordDistance = PackedDistance<uintptr_t{1} << kRecordStepShift>;

/// The record at `offset`.
inline const ClassInfo& RecordAtOffset(int32_t offset) {
    // One address computation: the step before the anchor plus the scaled offset.
    return *reinterpret_cast<const ClassInfo*>(
        (RecordAnchor() - (uintptr_t{1} << kRecordStepShift)) +
        static_cast<uintptr_t>(RecordDistance::DecodeClear(static_cast<uint32_t>(offset))));
}

/// The distance of a record `distance` bytes from the anchor, from the step before the anchor.
constexpr intptr_t DistanceFromStepBeforeAnchor(intptr_t distance) {
    return static_cast<intptr_t>(static_cast<uintptr_t>(distance) +
                                 (uintptr_t{1} << kRecordStepShift));
}

/// True when a record `distance` bytes from the anchor (a multiple of a step) has an offset:
/// within 16 GiB either way. The records of one program lie together among its constant data,
/// so this holds for every record of a statically linked program; only records of separately
/// loaded libraries could lie further apart.
constexpr bool RecordDistanceFits(intptr_t distance) {
    const intptr_t from_step_before = DistanceFromStepBeforeAnchor(distance);
    // The step before the anchor itself would take offset 0, which is no record's.
    return RecordDistance::InReach(from_step_before) && from_step_before != 0;
}

/// The offset of `record`, or the anchor's when it lies out of reach, so that the object then
/// casts to no class of its own. Without a branch or a call, so that the compiler drops the
/// stores of a constructor's base levels.
inline int32_t RecordOffset(const ClassInfo& record) {
    const intptr_t distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(&record) - RecordAnchor());
    return RecordDistanceFits(distance) ? static_cast<int32_t>(RecordDistance::Encode(
                                              DistanceFromStepBeforeAnchor(distance)))
                                        : kAnchorOffset;
}

/// The offset of `record`, or kNoRecordOffset and an internal compiler error when it lies out of
/// reach.
int32_t CheckedRecordOffset(const ClassInfo& record);

/// The offset of the record of class T, worked out and checked once, when the program starts:
/// constructors store it, and casts to a final class compare with it. Until it is set (while the
/// program starts), and for a record out of reach, it is kNoRecordOffset: a constructor then
/// works the offset out itself, and a cast finds nothing.
template <typename T>
inline const int32_t kRecordOffset = CheckedRecordOffset(kClassRecord<T>);

}  // namespace detail

template <typename T>
constexpr const ClassInfo& ClassInfo::Of() {
    static_assert(std::is_base_of_v<CastableBase, T>, "T is not a castable class");
    return detail::kClassRecord<std::remove_cv_t<T>>;
}

/// Declares the class record of a castable class, spelling out its fully qualified name. Place it
/// in the public section of every class that derives through kest::Castable:
///
///   class Vector : public Castable<Vector, Type> {
///     public:
///       KEST_CLASS_RECORD(kest::core::type::Vector);
///       ...
#define KEST_CLASS_RECORD(CLASS) KEST_CLASS_RECORD_NAMED(CLASS, #CLASS)

/// As KEST_CLASS_RECORD, for a class template whose record name depends on its arguments: NAME is
/// a constant expression of type `const char*`, and CLASS the class itself (within the template,
/// its injected name).
#define KEST_CLASS_RECORD_NAMED(CLASS, NAME) \
    using KestRecordedClass = CLASS;         \
    static constexpr const char* kKestClassName = NAME

/// The class that declares the member function of type M. A class record that calls a kind's own
/// function tells with it whether the kind declares the function or inherits the base's, the one
/// that calls through the record: `MemberClassOf<decltype(&T::Clone)>::Type`.
template <typename M>
struct MemberClassOf;
template <typename C, typename R, typename... ARGS>
struct MemberClassOf<R (C::*)(ARGS...)> {
    using Type = C;
};
template <typename C, typename R, typename... ARGS>
struct MemberClassOf<R (C::*)(ARGS...) const> {
    using Type = C;
};

/// A field that reads as a `const T*` of a castable class without being one (a syntax node's
/// 4-byte child): it names the pointer as `Pointer` and reads it with `Get()`. Is, As, IsAnyOf and
/// Switch take it as they take the pointer.
template <typename P>
concept CastablePointerProxy = requires(const P& proxy) {
    typename P::Pointer;
    { proxy.Get() } -> std::same_as<typename P::Pointer>;
};

/// True when `object` is not null and its class is TO or derives from TO.
template <typename TO, typename FROM>
inline bool Is(const FROM* object) {
    static_assert(std::is_base_of_v<CastableBase, TO>, "TO is not a castable class");
    if (object == nullptr) {
        return false;
    }
    if constexpr (std::is_base_of_v<TO, FROM>) {
        return true;
    } else {
        if constexpr (std::is_final_v<TO>) {
            // The offsets compare as the records would, and need no record read.
            return object->ClassRecordOffset() == detail::kRecordOffset<std::remove_cv_t<TO>>;
        } else {
            return object->ClassRecord().Is(&ClassInfo::Of<TO>());
        }
    }
}

/// `object` as a TO when Is<TO>(object) holds, otherwise null.
template <typename TO, typename FROM>
inline TO* As(FROM* object) {
    return Is<TO>(object) ? static_cast<TO*>(object) : nullptr;
}
template <typename TO, typename FROM>
inline const TO* As(const FROM* object) {
    return Is<TO>(object) ? static_cast<const TO*>(object) : nullptr;
}

template <typename TO, CastablePointerProxy P>
inline bool Is(const P& proxy) {
    return Is<TO>(proxy.Get());
}
template <typename TO, CastablePointerProxy P>
inline const TO* As(const P& proxy) {
    return As<TO>(proxy.Get());
}

namespace detail {

template <typename FIRST, typename... REST>
inline bool RecordIsAnyOf(const ClassInfo& record) {
    // Every listed class contributes two bits, so fewer than two shared bits rules all out. (No
    // population count: without a target that has the instruction, it is a library call.)
    constexpr uint64_t kMask =
        (ClassInfo::Of<FIRST>().hashcode | ... | ClassInfo::Of<REST>().hashcode);
    const uint64_t shared = record.full_hashcode & kMask;
    if ((shared & (shared - 1)) == 0) {
        return false;
    }
    if (record.Is(&ClassInfo::Of<FIRST>())) {
        return true;
    }
    if constexpr (sizeof...(REST) > 0) {
        return RecordIsAnyOf<REST...>(record);
    } else {
        return false;
    }
}

}  // namespace detail

/// True when `object` is not null and Is holds for at least one of TOs.
template <typename... TOs, typename FROM>
inline bool IsAnyOf(const FROM* object) {
    static_assert(sizeof...(TOs) > 0, "IsAnyOf needs at least one class");
    if (object == nullptr) {
        return false;
    }
    return detail::RecordIsAnyOf<TOs...>(object->ClassRecord());
}
template <typename... TOs, CastablePointerProxy P>
inline bool IsAnyOf(const P& proxy) {
    return IsAnyOf<TOs...>(proxy.Get());
}

/// The root of every castable class of the compiler: it holds the record of the object's most
/// derived class, and nothing else. It has no virtual table, so that objects that need none (the
/// semantic nodes) take 4 bytes of header. An arena of a base without a virtual destructor
/// destroys its objects through their records (see ClassInfo::destroy), and so does a
/// `std::unique_ptr<CastableBase>`. A class whose objects are deleted through a pointer to
/// another base declares a virtual destructor there; such a class keeps its virtual table at
/// offset 0 and this part at offset 8, so pointers to this part are converted with static_cast,
/// never reinterpreted.
class CastableBase {
  public:
    CastableBase(const CastableBase& other) = default;
    /// Assignment copies the state, never the class: the record stays the target's own.
    CastableBase& operator=(const CastableBase&) { return *this; }

    /// The record of the object's most derived class.
    const ClassInfo& ClassRecord() const { return detail::RecordAtOffset(class_record_); }
    /// The offset of that record (see detail::RecordOffset), which casts compare.
    int32_t ClassRecordOffset() const { return class_record_; }

    /// True when the object's class is TO or derives from TO.
    template <typename TO>
    bool Is() const {
        return kest::Is<TO>(this);
    }

    /// The object as a TO when Is<TO>() holds, otherwise null.
    template <typename TO>
    TO* As() {
        return kest::As<TO>(this);
    }
    template <typename TO>
    const TO* As() const {
        return kest::As<TO>(this);
    }

    /// True when Is holds for at least one of TOs.
    template <typename... TOs>
    bool IsAnyOf() const {
        return kest::IsAnyOf<TOs...>(this);
    }

  protected:
    CastableBase() = default;
    /// Not virtual, and so not public: nothing is deleted as a CastableBase.
    ~CastableBase() = default;

    /// The record, as its offset from the anchor (see detail::RecordAnchor). Four bytes, where a
    /// pointer takes eight: the first small fields of a derived class sit in the four after it,
    /// which makes the objects of many classes, syntax and semantic nodes above all, 8 bytes
    /// smaller. A cast finds the record with two instructions more than a pointer would take.
    int32_t class_record_ = detail::kAnchorOffset;
};

static_assert(sizeof(CastableBase) == 4, "a castable object's header is its record alone");

/// Placed between a castable class and its direct base:
/// `class CLASS : public Castable<CLASS, BASE>`. Every constructor stores the record of CLASS once
/// BASE is constructed, so a fully constructed object carries the record of its most derived
/// class. CLASS constructs its base as `Base(...)`.
template <typename CLASS, typename BASE = CastableBase>
class Castable : public BASE {
  public:
    /// The direct base class of CLASS.
    using TrueBase = BASE;
    /// The class to name in the constructors of CLASS.
    using Base = Castable;

    template <typename... ARGS>
    explicit(sizeof...(ARGS) == 1) Castable(ARGS&&... args) : BASE(std::forward<ARGS>(args)...) {
        this->class_record_ = OwnRecordOffset();
    }
    Castable(const Castable& other) : BASE(other) { this->class_record_ = OwnRecordOffset(); }
    Castable(Castable&& other) : BASE(std::move(other)) { this->class_record_ = OwnRecordOffset(); }
    Castable& operator=(const Castable&) = default;
    Castable& operator=(Castable&&) = default;

  private:
    static int32_t OwnRecordOffset() {
        const int32_t offset = detail::kRecordOffset<CLASS>;
        if (offset == detail::kNoRecordOffset) [[unlikely]] {
            return detail::RecordOffset(ClassInfo::Of<CLASS>());
        }
        return offset;
    }

  public:
    /// As CastableBase::Is, answered at compile time when CLASS derives from TO.
    template <typename TO>
    bool Is() const {
        return kest::Is<TO>(static_cast<const CLASS*>(this));
    }

    /// As CastableBase::As.
    template <typename TO>
    TO* As() {
        return kest::As<TO>(static_cast<CLASS*>(this));
    }
    template <typename TO>
    const TO* As() const {
        return kest::As<TO>(static_cast<const CLASS*>(this));
    }
};

namespace detail {

/// True when objects of class U carry U's own record: U derives through Castable<U, ...>. An
/// object of a class derived without it carries the record of its nearest recorded base.
template <typename U>
constexpr bool kOwnsClassRecord = [] {
    if constexpr (requires { typename U::TrueBase; }) {
        return std::is_base_of_v<Castable<U, typename U::TrueBase>, U>;
    } else {
        return false;
    }
}();

}  // namespace detail

}  // namespace kest

/// A `std::unique_ptr<CastableBase>` deletes what it owns through its class record, as a virtual
/// destructor would: the object may be of any castable class with a record of its own.
template <>
struct std::default_delete<kest::CastableBase> {
    constexpr default_delete() noexcept = default;
    template <typename U>
    requires std::is_convertible_v<U*, kest::CastableBase*> default_delete(const default_delete<U>&)
    noexcept {
        static_assert(std::is_same_v<U, kest::CastableBase> || kest::detail::kOwnsClassRecord<U>,
                      "the object is deleted through its class record, so U needs a record of "
                      "its own (derive it through Castable<U, ...>)");
    }
    void operator()(kest::CastableBase* object) const {
        object->ClassRecord().delete_object(object);
    }
};

namespace kest {

/// The case of a Switch that reports an unimplemented internal compiler error, naming the class
/// of the object that no other case matched, at the site of the Switch. Write it as
/// KEST_ICE_ON_NO_MATCH.
struct SwitchMustMatchCase {
    const char* file;
    size_t line;
};

#define KEST_ICE_ON_NO_MATCH      \
    ::kest::SwitchMustMatchCase { \
        __FILE__, __LINE__        \
    }

namespace detail {

/// Reports the standard no-match case of Switch for an object of class `record` (null for a null
/// object). Out of line: it is the cold path of every Switch.
void ReportUnhandledSwitchCase(const SwitchMustMatchCase& site, const ClassInfo* record);

template <typename F>
struct SwitchCaseSignature : SwitchCaseSignature<decltype(&F::operator())> {};
template <typename R, typename... PARAMS>
struct SwitchCaseSignature<R (*)(PARAMS...)> {
    using Return = R;
    using Params = std::tuple<PARAMS...>;
};
template <typename R, typename... PARAMS>
struct SwitchCaseSignature<R (&)(PARAMS...)> : SwitchCaseSignature<R (*)(PARAMS...)> {};
template <typename C, typename R, typename... PARAMS>
struct SwitchCaseSignature<R (C::*)(PARAMS...)> : SwitchCaseSignature<R (*)(PARAMS...)> {};
template <typename C, typename R, typename... PARAMS>
struct SwitchCaseSignature<R (C::*)(PARAMS...) const> : SwitchCaseSignature<R (*)(PARAMS...)> {};

template <typename CASE>
struct SwitchCaseTraits {
    using Signature = SwitchCaseSignature<std::remove_cvref_t<CASE>>;
    static_assert(std::tuple_size_v<typename Signature::Params> <= 1,
                  "a Switch case takes one pointer to a class, or nothing for the default case");
    static constexpr bool kIsDefault = std::tuple_size_v<typename Signature::Params> == 0;
    using Return = typename Signature::Return;
};

template <>
struct SwitchCaseTraits<SwitchMustMatchCase> {
    static constexpr bool kIsDefault = true;
};

template <typename CASE>
constexpr bool kIsDefaultCase = SwitchCaseTraits<std::remove_cvref_t<CASE>>::kIsDefault;

template <typename CASE>
constexpr bool kIsMustMatchCase = std::is_same_v<std::remove_cvref_t<CASE>, SwitchMustMatchCase>;

/// The class a typed case takes.
template <typename CASE>
using SwitchCaseClass = std::remove_cv_t<std::remove_pointer_t<
    std::tuple_element_t<0,
                         typename SwitchCaseTraits<std::remove_cvref_t<CASE>>::Signature::Params>>>;

/// A case's return type; the must-match case returns nothing of its own.
template <typename CASE>
struct SwitchCaseReturn {
    using Type = typename SwitchCaseTraits<std::remove_cvref_t<CASE>>::Return;
};
template <>
struct SwitchCaseReturn<SwitchMustMatchCase> {
    using Type = void;
};

template <typename... TYPES>
struct TypeList {};

template <typename T>
struct SwitchChosenReturn {
    using Type = T;
};

/// The first of CANDIDATES to which every non-void type of ALL converts.
template <typename ALL, typename... CANDIDATES>
struct SwitchPickReturn;
template <typename... ALL>
struct SwitchPickReturn<TypeList<ALL...>> {
    static_assert((std::is_void_v<ALL> && ...),
                  "the cases of a Switch return types without a common type");
    using Type = void;
};
template <typename... ALL, typename FIRST, typename... REST>
struct SwitchPickReturn<TypeList<ALL...>, FIRST, REST...> {
    static constexpr bool kAllConvert =
        !std::is_void_v<FIRST> && ((std::is_void_v<ALL> || std::is_convertible_v<ALL, FIRST>)&&...);
    using Type = typename std::conditional_t<kAllConvert,
                                             SwitchChosenReturn<FIRST>,
                                             SwitchPickReturn<TypeList<ALL...>, REST...>>::Type;
};

/// The result of a Switch: the first case result type to which every other case's result
/// converts, ignoring cases that return nothing and the must-match case.
template <typename... CASES>
using SwitchReturn = typename SwitchPickReturn<
    TypeList<typename SwitchCaseReturn<std::remove_cvref_t<CASES>>::Type...>,
    typename SwitchCaseReturn<std::remove_cvref_t<CASES>>::Type...>::Type;

template <typename R, size_t I, typename FROM, typename CASES>
R SwitchDefault(FROM* object, CASES& cases) {
    if constexpr (I == std::tuple_size_v<CASES>) {
        // No default case: the no-match result is a default value.
        if constexpr (!std::is_void_v<R>) {
            return R{};
        }
    } else {
        using Case = std::tuple_element_t<I, CASES>;
        if constexpr (kIsMustMatchCase<Case>) {
            ReportUnhandledSwitchCase(std::get<I>(cases),
                                      object != nullptr ? &object->ClassRecord() : nullptr);
            if constexpr (!std::is_void_v<R>) {
                return R{};
            }
        } else if constexpr (kIsDefaultCase<Case>) {
            return static_cast<R>(std::get<I>(cases)());
        } else {
            return SwitchDefault<R, I + 1>(object, cases);
        }
    }
}

template <typename R, size_t I, typename FROM, typename CASES>
R SwitchFrom(FROM* object, CASES& cases) {
    if constexpr (I == std::tuple_size_v<CASES>) {
        return SwitchDefault<R, 0>(object, cases);
    } else {
        using Case = std::tuple_element_t<I, CASES>;
        if constexpr (!kIsDefaultCase<Case>) {
            if (auto* cast = As<SwitchCaseClass<Case>>(object)) {
                return static_cast<R>(std::get<I>(cases)(cast));
            }
        }
        return SwitchFrom<R, I + 1>(object, cases);
    }
}

}  // namespace detail

/// Calls the first case, in the order written, whose class `object` Is, with `object` cast to
/// that class. When none matches, or `object` is null, calls the default case (a callable taking
/// nothing, or KEST_ICE_ON_NO_MATCH) if there is one. Returns the chosen case's result, or a
/// default value when no case was called.
template <typename FROM, typename... CASES>
inline auto Switch(FROM* object, CASES&&... cases) {
    static_assert(std::is_base_of_v<CastableBase, std::remove_cv_t<FROM>>,
                  "Switch needs a castable object");
    static_assert((0 + ... + (detail::kIsDefaultCase<CASES> ? 1 : 0)) <= 1,
                  "a Switch has at most one default case");
    using R = detail::SwitchReturn<CASES...>;
    std::tuple<CASES&...> case_list{cases...};
    return detail::SwitchFrom<R, 0>(object, case_list);
}
template <CastablePointerProxy P, typename... CASES>
inline auto Switch(const P& proxy, CASES&&... cases) {
    return Switch(proxy.Get(), std::forward<CASES>(cases)...);
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_CASTING_CASTABLE_H_
