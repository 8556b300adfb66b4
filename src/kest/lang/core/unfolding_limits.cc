// The budgets of a module's unfoldings, the count of the stores that zero a workgroup value part
// by part, the elements of zero values and of constants copied, the parts of types and constants
// for the IR road's budgets, and the depth of a spelled type.

#include "kest/lang/core/unfolding_limits.h"

#include <string>

#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/math/hash.h"

namespace kest::core {

// Limits how far a module's types and constants may be unfolded: counters work out the cost of an
// item, a budget takes it, and a refusal text is built when it does not fit. SpendConstantCopy
// shows the whole path. The zeroing and element counters recurse and cache their results, whereas
// the part counters add each distinct node once to a running total. SpelledDepth stands apart,
// following element types down a single chain until it meets null or a type of another kind, such
// as a structure.
uint32_t SpelledDepth(const type::Type* type) {
    uint32_t depth = 0;
    while (type != nullptr) {
        if (auto* array = type->As<type::Array>()) {
            type = array->ElementType();
        } else if (auto* vector = type->As<type::Vector>()) {
            type = vector->ElementType();
        } else if (auto* matrix = type->As<type::Matrix>()) {
            type = matrix->ElementType();
        } else if (auto* atomic = type->As<type::Atomic>()) {
            type = atomic->ElementType();
        } else {
            break;
        }
        depth++;
    }
    return depth;
}

// The limit grows with the module but never drops below the floor: with floor 100 and factor 8, a
// module size of 50 gives 400 and one of 10 gives 100, not 80.
UnfoldingBudget::UnfoldingBudget(uint64_t floor,
                                 uint64_t factor,
                                 uint64_t module_size,
                                 std::string_view unit,
                                 std::string_view counted)
    : floor_(floor), factor_(factor), unit_(unit), counted_(counted) {
    // Sizes are counts of what a module holds in memory, far below 2^32; the product is held at
    // 2^62 all the same, so that no size wraps it below the floor and Spend's sums never wrap.
    const uint64_t cap = uint64_t{1} << 62;
    const uint64_t scaled = factor != 0 && module_size > cap / factor ? cap : factor * module_size;
    limit_ = std::max(floor, scaled);
}

std::string UnfoldingBudget::Scope(uint64_t item_parts) const {
    // When the limit is the bare floor and the item alone is past it, the module's size did not
    // raise the figure, so the message needs no account of it.
    if (limit_ == floor_ && item_parts > floor_) {
        return "";
    }
    return ", counted over " + counted_ + ", whose budget is " + std::to_string(factor_) + " per " +
           unit_ + " and never below " + std::to_string(floor_);
}

std::string BudgetRefusal(std::string_view alone,
                          std::string_view module,
                          std::string_view at,
                          std::string_view unit,
                          const UnfoldingBudget& budget,
                          uint64_t item_parts) {
    // With a limit of 100, an item of 150 parts is blamed alone, while one of 30 that no longer
    // fits after 80 were spent is reported as the module's total, with the item named as the place
    // where it passed.
    const bool by_itself = item_parts > budget.Limit();
    std::string text = std::string(by_itself ? alone : module) + " more than " +
                       std::to_string(budget.Limit()) + " " + std::string(unit) +
                       budget.Scope(item_parts);
    if (!by_itself) {
        text += "; it passes the budget at " + std::string(at) + " " + std::to_string(item_parts);
    }
    return text;
}

std::string ZeroingRefusal(std::string_view variable,
                           std::string_view type,
                           const UnfoldingBudget& budget,
                           uint64_t stores) {
    const std::string item =
        "variable '" + std::string(variable) + "' of type '" + std::string(type) + "'";
    return BudgetRefusal("zero-initializing workgroup " + item + " takes",
                         "zero-initializing the workgroup variables of the module's entry points "
                         "takes",
                         item + ", which takes", "stores", budget, stores);
}

std::string EntryPointInterfaceRefusal(std::string_view entry_point,
                                       const UnfoldingBudget& budget,
                                       uint64_t parts) {
    const std::string item = "entry point '" + std::string(entry_point) + "'";
    return BudgetRefusal(item + " has", "the module's entry points have", item + ", which has",
                         "inputs and outputs", budget, parts);
}

std::string PaddingRefusal(std::string_view type, const UnfoldingBudget& budget, uint64_t helpers) {
    const std::string item = "a stored value of type '" + std::string(type) + "'";
    return BudgetRefusal("keeping the padding of " + item + " takes",
                         "keeping the padding of the module's stored values takes",
                         item + ", which takes", "helper functions", budget, helpers);
}

std::string ZeroValueRefusal(std::string_view type,
                             const UnfoldingBudget& budget,
                             uint64_t elements,
                             bool within) {
    const std::string quoted = "'" + std::string(type) + "'";
    const std::string value =
        within ? "the zeros within a constant of type " + quoted : "a zero value of type " + quoted;
    const std::string verb = within ? " hold" : " holds";
    return BudgetRefusal(value + verb, "the module's zero values hold", value + ", which" + verb,
                         "elements", budget, elements);
}

namespace {

/// The refusal of a module's copies of `kind` ("constant", "value") whose elements pass `budget`
/// at a copy of type `type` that holds `elements`.
std::string CopyRefusal(std::string_view kind,
                        std::string_view type,
                        const UnfoldingBudget& budget,
                        uint64_t elements) {
    const std::string copy =
        "a copy of a " + std::string(kind) + " of type '" + std::string(type) + "'";
    return BudgetRefusal(copy + " holds", "the module's copies of " + std::string(kind) + "s hold",
                         copy + ", which holds", "elements", budget, elements);
}

}  // namespace

std::string ConstantCopyRefusal(std::string_view type,
                                const UnfoldingBudget& budget,
                                uint64_t elements) {
    return CopyRefusal("constant", type, budget, elements);
}

// Charges one copy of `value` to two budgets, zeros first, and returns an empty string when
// neither refuses. `value` must not be null, since its type is read before the counters make their
// null checks.
std::string SpendConstantCopy(const constant::Value* value,
                              ZeroValueElements& elements,
                              UnfoldingBudget& zero_values,
                              UnfoldingBudget& copies) {
    const std::string type = value->Type()->FriendlyName();
    const uint64_t zeros = elements.Within(value);
    if (zeros != 0 && !zero_values.Spend(zeros)) {
        return ZeroValueRefusal(type, zero_values, zeros, /* within */ !value->AllZero());
    }
    const uint64_t copied = elements.Copied(value);
    if (copied != 0 && !copies.Spend(copied)) {
        return ConstantCopyRefusal(type, copies, copied);
    }
    return "";
}

std::string StoredValueRefusal(std::string_view type,
                               const UnfoldingBudget& budget,
                               uint64_t elements) {
    return CopyRefusal("value", type, budget, elements);
}

// A structure qualifies only if every member does, at all levels, so one atomic or array deep
// inside disqualifies each structure around it.
bool ZeroingStoreCount::ZeroableInOneStore(const type::Type* type) {
    if (type->IsAnyOf<type::Atomic, type::Array>()) {
        return false;
    }
    auto* str = type->As<type::Struct>();
    if (str == nullptr) {
        return true;
    }
    if (auto known = zeroable_.Get(str)) {
        return *known;
    }
    bool zeroable = true;
    for (const type::StructMember* member : str->Members()) {
        if (!ZeroableInOneStore(member->Type())) {
            zeroable = false;
            break;
        }
    }
    zeroable_.Add(str, zeroable);
    return zeroable;
}

uint64_t ZeroingStoreCount::StructAtDepth::HashCode() const {
    return Hash(str, depth);
}

// Counts the stores that zero a value reached by `depth` steps of array or member access. Up to
// kOrdinaryZeroingPath a store costs one; beyond it, a store costs the length of its whole path.
// An array contributes its element's stores once, not multiplied by its length.
uint64_t ZeroingStoreCount::Stores(const type::Type* type, uint64_t depth) {
    if (depth > kOrdinaryZeroingPath) {
        // Every path below is longer than an ordinary one and counts its steps.
        const StoresAndSteps within = Within(type);
        // Division guards the product against overflow, and limit_ + 1 stands for any figure past
        // the limit. The product is the path down to `type`, once for each store; the steps below
        // it are added next.
        const uint64_t to_value =
            within.stores > limit_ / depth ? limit_ + 1 : within.stores * depth;
        return AddParts(to_value, within.steps, limit_);
    }
    if (auto* arr = type->As<type::Array>()) {
        return Stores(arr->ElementType(), depth + 1);
    }
    // An atomic takes a store of its own, and so does every other type that is no structure.
    auto* str = type->As<type::Struct>();
    if (str == nullptr || ZeroableInOneStore(str)) {
        return 1;
    }
    // The depth belongs in the key because the same structure can cost more where its members fall
    // beyond the ordinary path. Deeper visits go to Within, whose results do not depend on depth.
    const StructAtDepth key{str, depth};
    if (auto known = shallow_.Get(key)) {
        return *known;
    }
    uint64_t stores = 0;
    for (const type::StructMember* member : str->Members()) {
        stores = AddParts(stores, Stores(member->Type(), depth + 1), limit_);
    }
    shallow_.Add(key, stores);
    return stores;
}

// Gives the stores below `type` and the summed lengths of their paths from it. One more level
// lengthens every path by one, so the steps grow by the number of stores. For an array of a
// structure of two atomics, each atomic is {1, 0}, the structure {2, 2} and the array {2, 4};
// Stores then makes 2d + 4 of it at a depth d beyond the ordinary path, which is two paths of d +
// 2.
ZeroingStoreCount::StoresAndSteps ZeroingStoreCount::Within(const type::Type* type) {
    if (auto* arr = type->As<type::Array>()) {
        const StoresAndSteps element = Within(arr->ElementType());
        return {element.stores, AddParts(element.steps, element.stores, limit_)};
    }
    auto* str = type->As<type::Struct>();
    if (str == nullptr || ZeroableInOneStore(str)) {
        return {1, 0};
    }
    if (auto known = within_.Get(str)) {
        return *known;
    }
    StoresAndSteps within;
    for (const type::StructMember* member : str->Members()) {
        const StoresAndSteps in_member = Within(member->Type());
        within.stores = AddParts(within.stores, in_member.stores, limit_);
        within.steps =
            AddParts(within.steps, AddParts(in_member.steps, in_member.stores, limit_), limit_);
    }
    within_.Add(str, within);
    return within;
}

// Counts the components of a zero value of `type`, with one more for each array or structure
// itself. An array of four vec3<u32> comes to 1 + 4 * 3 = 13.
uint64_t ZeroValueElements::Of(const type::Type* type) {
    if (auto* vec = type->As<type::Vector>()) {
        return vec->Width();
    }
    if (auto* mat = type->As<type::Matrix>()) {
        return uint64_t{mat->Columns()} * mat->Rows();
    }
    if (!type->IsAnyOf<type::Array, type::Struct>()) {
        return 1;
    }
    if (auto known = of_.Get(type)) {
        return *known;
    }
    uint64_t elements = 1;
    if (auto* array = type->As<type::Array>()) {
        // An array without a constant count is taken as having 0 elements and so comes to 1.
        // Longer counts are cut to limit_ + 1, itself already past the limit.
        const uint64_t count = std::min<uint64_t>(array->ConstantCount().value_or(0), limit_ + 1);
        elements = AddParts(1, MultiplyParts(count, Of(array->ElementType()), limit_), limit_);
    } else {
        for (const type::StructMember* member : type->As<type::Struct>()->Members()) {
            elements = AddParts(elements, Of(member->Type()), limit_);
        }
    }
    of_.Add(type, elements);
    return elements;
}

// Counts the zeros held as whole arrays or structures inside `value`. A zero scalar, vector or
// matrix gives 0 here, because Copied counts it with the array or structure that holds it.
uint64_t ZeroValueElements::Within(const constant::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    const type::Type* type = value->Type();
    if (!type->IsAnyOf<type::Array, type::Struct>()) {
        return 0;
    }
    if (value->AllZero()) {
        return Of(type);
    }
    if (auto known = within_.Get(value)) {
        return *known;
    }
    uint64_t elements = 0;
    // A splat keeps one element value for all its positions, so that value is counted once and
    // multiplied.
    if (auto* splat = value->As<constant::Splat>()) {
        const uint64_t count = std::min<uint64_t>(splat->count, limit_ + 1);
        elements = MultiplyParts(count, Within(splat->el), limit_);
    } else {
        // The walk ends once the limit is passed, so a huge constant need not be read to its end.
        // The partial sum is cached too, but it still reads as past the limit.
        for (uint64_t i = 0, n = value->NumElements(); i < n && elements <= limit_; i++) {
            elements = AddParts(elements, Within(value->Index(i)), limit_);
        }
    }
    within_.Add(value, elements);
    return elements;
}

// Counts what Within leaves out, plus one for each array or structure that is not wholly zero. For
// a structure holding the u32 7 and a zeroed array of four u32, Within gives 1 + 4 = 5 for the
// array, and Copied gives 1 for the structure and 1 for the 7, so 2.
uint64_t ZeroValueElements::Copied(const constant::Value* value) {
    if (value == nullptr) {
        return 0;
    }
    const type::Type* type = value->Type();
    if (!type->IsAnyOf<type::Array, type::Struct>() || value->AllZero()) {
        return 0;
    }
    if (auto known = copied_.Get(value)) {
        return *known;
    }
    // An element that is itself an array or a structure copies what it does not hold as zeros;
    // any other is copied whole, its zeros too.
    const auto element = [&](const constant::Value* el) {
        return el->Type()->IsAnyOf<type::Array, type::Struct>() ? Copied(el) : Of(el->Type());
    };
    uint64_t elements = 1;
    if (auto* splat = value->As<constant::Splat>()) {
        const uint64_t count = std::min<uint64_t>(splat->count, limit_ + 1);
        elements = AddParts(1, MultiplyParts(count, element(splat->el), limit_), limit_);
    } else {
        for (uint64_t i = 0, n = value->NumElements(); i < n && elements <= limit_; i++) {
            elements = AddParts(elements, element(value->Index(i)), limit_);
        }
    }
    copied_.Add(value, elements);
    return elements;
}

// Counts 1 for each array and the number of members for each structure; other types add nothing.
// reached_ outlives the call, so a type met again adds nothing. A structure with two members of
// the same array type of u32 gives 2 + 1 = 3.
void TypeParts::Add(const type::Type* type) {
    if (auto* arr = type->As<type::Array>()) {
        if (reached_.Add(arr)) {
            count_ += 1;
            Add(arr->ElementType());
        }
    } else if (auto* str = type->As<type::Struct>()) {
        if (reached_.Add(str)) {
            count_ += str->Members().Length();
            for (const type::StructMember* member : str->Members()) {
                Add(member->Type());
            }
        }
    }
}

// Sums the element counts of distinct composite constants; a scalar shows up only in the count of
// what holds it. The test of reached_ comes last so that it marks only values that are counted,
// and a repeated visit ends there.
void ConstantParts::Add(const constant::Value* value) {
    if (!value->Type()->IsAnyOf<type::Vector, type::Matrix, type::Array, type::Struct>() ||
        value->AllZero() || !reached_.Add(value)) {
        return;
    }
    count_ += value->NumElements();
    if (auto* splat = value->As<constant::Splat>()) {
        Add(splat->el);
        return;
    }
    for (uint64_t i = 0, n = value->NumElements(); i < n; i++) {
        Add(value->Index(i));
    }
}

}  // namespace kest::core
