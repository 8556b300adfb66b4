// type::Manager: the getters of unique scalars, vectors, matrices, arrays, pointers and structures.

#include "kest/lang/core/type/manager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::core::type {

namespace {

constexpr uint64_t kMaxU32 = std::numeric_limits<uint32_t>::max();

// Sizes, strides and offsets are 32-bit. A layout that does not fit is a fault of the caller,
// which should have rejected the declaration; it is reported and the value saturates, so that a
// limit check further on still fails rather than seeing a small wrapped number.
uint32_t Checked(uint64_t value) {
    if (value > kMaxU32) {
        KEST_ICE << "type layout exceeds 32 bits: " << value;
        return static_cast<uint32_t>(kMaxU32);
    }
    return static_cast<uint32_t>(value);
}

// `value` rounded up to a multiple of `alignment`; an alignment of 0 leaves it unchanged.
uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    if (alignment == 0) {
        return value;
    }
    uint64_t rounded = (uint64_t{value} + alignment - 1) / alignment * alignment;
    return Checked(rounded);
}

uint32_t ImplicitStride(const type::Type* element) {
    return RoundUp(element->Size(), element->Align());
}

}  // namespace

uint64_t Manager::UniqueNodeHasher::operator()(const ConstantArrayCount& count) const {
    return HashCombine(count.unique_hash, count.value);
}

uint64_t Manager::UniqueNodeHasher::operator()(const Array& array) const {
    return HashCombine(array.unique_hash, array.ElementType());
}

uint64_t Manager::UniqueNodeHasher::Stored(const UniqueNode& node) const {
    // Every constant count carries its class's hash; other nodes seldom do.
    if (node.unique_hash == ClassInfo::Of<ConstantArrayCount>().full_hashcode) [[unlikely]] {
        if (auto* count = node.As<ConstantArrayCount>()) {
            return (*this)(*count);
        }
    }
    if (auto* array = node.As<Array>()) {
        return (*this)(*array);
    }
    return node.unique_hash;
}

// A program makes a few dozen types and constants, 2 to 8 KiB of them for the bench shaders:
// the arena ends within 1 KiB of what it holds. It records only the nodes it must destroy, 0 to
// 36 of them for the bench shaders (structures and their members, composite constants).
Manager::Manager() {
    nodes_.SetFirstBlockSize(1024);
    nodes_.SetFirstChunkRecords(40);
}

// The scalars kept at hand go with the nodes: the moved-from manager looks its own up again.
Manager::Manager(Manager&& other)
    : nodes_(std::move(other.nodes_)),
      unique_nodes_(std::move(other.unique_nodes_)),
      scalars_(std::exchange(other.scalars_, Scalars{})) {}

Manager& Manager::operator=(Manager&& other) {
    if (this != &other) {
        nodes_ = std::move(other.nodes_);
        unique_nodes_ = std::move(other.unique_nodes_);
        scalars_ = std::exchange(other.scalars_, Scalars{});
    }
    return *this;
}

// The arena destroys the nodes in creation order; none of their destructors looks at another
// node.
Manager::~Manager() = default;

Manager Manager::Wrap(const Manager& inner) {
    Manager outer;
    outer.unique_nodes_ = decltype(unique_nodes_)::Wrap(inner.unique_nodes_);
    // The inner scalars are the ones that a lookup in the wrapper would find.
    outer.scalars_ = inner.scalars_;
    return outer;
}

const Void* Manager::MakeVoid() {
    scalars_.void_type = Get<Void>();
    return scalars_.void_type;
}

const Bool* Manager::MakeBool() {
    scalars_.bool_type = Get<Bool>();
    return scalars_.bool_type;
}

const I32* Manager::MakeI32() {
    scalars_.i32 = Get<I32>();
    return scalars_.i32;
}

const U32* Manager::MakeU32() {
    scalars_.u32 = Get<U32>();
    return scalars_.u32;
}

const F32* Manager::MakeF32() {
    scalars_.f32 = Get<F32>();
    return scalars_.f32;
}

const F16* Manager::MakeF16() {
    scalars_.f16 = Get<F16>();
    return scalars_.f16;
}

const AbstractFloat* Manager::MakeAFloat() {
    scalars_.abstract_float = Get<AbstractFloat>();
    return scalars_.abstract_float;
}

const AbstractInt* Manager::MakeAInt() {
    scalars_.abstract_int = Get<AbstractInt>();
    return scalars_.abstract_int;
}

const Atomic* Manager::GetAtomic(const type::Type* element) {
    return Get<Atomic>(element);
}

const Vector* Manager::GetVec(const type::Type* element, uint32_t width) {
    return Get<Vector>(element, width, false);
}

const Vector* Manager::GetPackedVec(const type::Type* element, uint32_t width) {
    return Get<Vector>(element, width, true);
}

const Matrix* Manager::GetMat(const Vector* column_type, uint32_t columns) {
    return Get<Matrix>(column_type, columns);
}

const Matrix* Manager::GetMat(const type::Type* element, uint32_t columns, uint32_t rows) {
    return GetMat(GetVec(element, rows), columns);
}

const Array* Manager::array(const type::Type* element, uint32_t count, uint32_t stride) {
    if (element == nullptr) {
        KEST_ICE << "array of a null element type";
        return nullptr;
    }
    const uint32_t implicit_stride = ImplicitStride(element);
    if (stride == 0) {
        stride = implicit_stride;
    } else {
        KEST_ASSERT(stride >= implicit_stride);
    }
    const uint32_t size = Checked(uint64_t{stride} * count);
    return Get<Array>(element, Get<ConstantArrayCount>(count), element->Align(), size, stride,
                      implicit_stride);
}

const Array* Manager::GetRuntimeArray(const type::Type* element, uint32_t stride) {
    if (element == nullptr) {
        KEST_ICE << "runtime array of a null element type";
        return nullptr;
    }
    const uint32_t implicit_stride = ImplicitStride(element);
    if (stride == 0) {
        stride = implicit_stride;
    }
    return Get<Array>(element, Get<RuntimeArrayCount>(), element->Align(), stride, stride,
                      implicit_stride);
}

const Pointer* Manager::GetPtr(core::AddressSpace address_space,
                               const type::Type* store_type,
                               core::Access access) {
    return Get<Pointer>(address_space, store_type, access);
}

const Struct* Manager::GetStruct(Symbol name, VectorRef<StructMemberDescriptor> members) {
    kest::Vector<const StructMember*, 4> laid_out;
    uint32_t offset = 0;
    uint32_t struct_align = 0;
    for (uint32_t index = 0; index < members.Length(); index++) {
        const StructMemberDescriptor& member = members[index];
        const uint32_t size = member.type ? member.type->Size() : 0;
        const uint32_t align = std::max<uint32_t>(member.type ? member.type->Align() : 0, 1);
        offset = RoundUp(offset, align);
        laid_out.Push(Get<StructMember>(member.name, member.type, index, offset, align, size,
                                        member.attributes));
        offset = Checked(uint64_t{offset} + size);
        struct_align = std::max(struct_align, align);
    }
    const uint32_t size_no_padding = offset;
    const uint32_t size = RoundUp(offset, struct_align);
    // The arguments build a key and then, for a new structure, the stored node: the member
    // list is lent, never given away.
    return Get<Struct>(name, laid_out, struct_align, size, size_no_padding);
}

const Struct* Manager::GetStruct(Symbol name,
                                 std::initializer_list<StructMemberDescriptor> members) {
    kest::Vector<StructMemberDescriptor, 4> descriptors(members);
    return GetStruct(name, descriptors);
}

}  // namespace kest::core::type
