// Struct and StructMember: equality, layout, members, cloning and the layout listing.

#include "kest/lang/core/type/struct.h"

#include <iomanip>
#include <memory>

#include "kest/lang/core/type/manager.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/symbol/symbol_table.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

namespace {

// Implements structure types, whose identity is their name alone, together with their members.
// Flags and class bits are derived from the members once, at construction, and the layout numbers
// are taken as given by the caller. Cloning relies on the name-only identity to find a structure
// that the destination already has. Member lookup builds a shared index on first need for larger
// structures, and Layout prints the offsets with the padding made visible.
Flags FlagsFrom(VectorRef<const StructMember*> members) {
    // Starts with all three flags and takes away each one that some member's type lacks. An empty
    // structure therefore keeps them all, and a null member or member type clears them all.
    Flags flags{kConstructible, kCreationFixedFootprint, kFixedFootprint};
    for (auto* member : members) {
        const type::Type* type = member ? member->Type() : nullptr;
        for (Flag flag : {kConstructible, kCreationFixedFootprint, kFixedFootprint}) {
            if (!type || !type->TypeFlags().Contains(flag)) {
                flags.Remove(flag);
            }
        }
    }
    return flags;
}

// Bit 0 of a structure's class bits: some member's type holds an abstract numeric. Kept at
// construction, so that the question costs one test per structure instead of a walk of every
// path through the members, which shared member types make exponential in the nesting depth.
constexpr uint32_t kMemberHoldsAbstract = 1;

// One abstract member settles the answer. Null members and null types are skipped, so they count
// as not abstract.
uint32_t ClassBitsFrom(VectorRef<const StructMember*> members) {
    for (auto* member : members) {
        if (member && member->Type() && member->Type()->HoldsAbstract()) {
            return kMemberHoldsAbstract;
        }
    }
    return 0;
}

// The number of decimal digits of `value`; a zero has one digit.
int DigitCount(uint32_t value) {
    // Starts at one so that 0 to 9 need no division; 128 goes to 12 and then 1, which gives three
    // digits.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        digits++;
    }
    return digits;
}

std::string FriendlyNameOf(const type::Type* type) {
    return type ? type->UnwrapRef()->FriendlyName() : "<null>";
}

}  // namespace

StructMember::StructMember(Symbol name,
                           const type::Type* type,
                           uint32_t index,
                           uint32_t offset,
                           uint32_t align,
                           uint32_t size,
                           const StructMemberAttributes& attributes)
    : name_(name),
      type_(type),
      index_(index),
      offset_(offset),
      align_(align),
      size_(size),
      attributes_(attributes) {}

StructMember::~StructMember() = default;

StructMember* StructMember::Clone(CloneContext& ctx) const {
    // The name is registered again by its text, because the clone needs a symbol of the
    // destination's table. Index, offset, alignment, size and attributes are carried over
    // unchanged, not computed anew.
    Symbol name = ctx.dst.st->Register(name_.NameView());
    const type::Type* type = type_ ? type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<StructMember>(name, type, index_, offset_, align_, size_,
                                            attributes_);
}

// Only the name is hashed, to agree with Equals; hashing the members as well would break the
// lookup in Clone, which passes none. The flags and class bits read the argument, because the base
// is initialized before members_ exists.
Struct::Struct(Symbol name,
               VectorRef<const StructMember*> members,
               uint32_t align,
               uint32_t size,
               uint32_t size_no_padding)
    : Base(Hash(ClassInfo::Of<Struct>().full_hashcode, name),
           FlagsFrom(members),
           ClassBitsFrom(members)),
      name_(name),
      members_(CopyOf<4>(members)),
      align_(align),
      size_(size),
      size_no_padding_(size_no_padding) {}

Struct::~Struct() {
    // The index belongs to the structure and is null if FindMember never built one, which delete
    // accepts. A relaxed load is enough, since no other thread may still use an object that is
    // being destroyed.
    delete member_index_.load(std::memory_order_relaxed);
}

bool Struct::MemberHoldsAbstract() const {
    return (ClassBits() & kMemberHoldsAbstract) != 0;
}

// Structures of one name are equal even if their members or sizes differ, so a name must stand for
// one structure within a manager.
bool Struct::Equals(const UniqueNode& other) const {
    auto* str = other.As<Struct>();
    return str && str->name_ == name_;
}

std::string Struct::FriendlyName() const {
    return name_.Name();
}

uint32_t Struct::Size() const {
    return size_;
}

uint32_t Struct::Align() const {
    return align_;
}

const Struct* Struct::Clone(CloneContext& ctx) const {
    Symbol name = ctx.dst.st->Register(name_.NameView());
    // The destination keeps the structure it already has of this name, so its members need not
    // be cloned again: structures that share member types would clone them once per path.
    if (const Struct* existing = ctx.dst.types->Find<Struct>(name, VectorRef<const StructMember*>{},
                                                             align_, size_, size_no_padding_)) {
        return existing;
    }
    // Members are cloned in order, so that each keeps its position matching its stored index.
    // Unlike the types inside them, the members themselves must not be null here.
    kest::Vector<const StructMember*, 4> members;
    for (auto* member : members_) {
        members.Push(member->Clone(ctx));
    }
    return ctx.dst.types->Get<Struct>(name, members, align_, size_, size_no_padding_);
}

// Members can differ in type, so there is no common element type: the caller's fallback is
// returned with the real member count. Element() gives the type at one position.
ElementTypeAndCount Struct::Elements(const type::Type* type_if_invalid, uint32_t) const {
    return {type_if_invalid, static_cast<uint32_t>(members_.Length())};
}

const type::Type* Struct::Element(uint32_t index) const {
    return index < members_.Length() ? members_[index]->Type() : nullptr;
}

const StructMember* Struct::FindMember(Symbol name) const {
    // Short structures are scanned directly, which needs neither an allocation nor shared state.
    if (members_.Length() <= kScannedMembers) {
        for (auto* member : members_) {
            if (member->Name() == name) {
                return member;
            }
        }
        return nullptr;
    }
    // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
    // sees the filled map.
    const Hashmap<Symbol, uint32_t, 0>* index = member_index_.load(std::memory_order_acquire);
    if (index == nullptr) {
        auto made = std::make_unique<Hashmap<Symbol, uint32_t, 0>>();
        made->Reserve(members_.Length());
        for (uint32_t i = 0; i < members_.Length(); i++) {
            made->Add(members_[i]->Name(), i);
        }
        // Another thread may have been first; its index is the same.
        const Hashmap<Symbol, uint32_t, 0>* expected = nullptr;
        // Publishes the finished map only if none is set yet. On failure the exchange writes the
        // winner's pointer into expected, and the local map is freed when made goes out of scope.
        if (member_index_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
            // Ownership is given up only after the exchange succeeded; from then on the destructor
            // frees the map.
            index = made.release();
        } else {
            index = expected;
        }
    }
    // The map holds positions, not pointers, so a hit is turned back into a member through
    // members_.
    std::optional<uint32_t> found = index->Get(name);
    return found ? members_[*found] : nullptr;
}

// Replaces the whole earlier list instead of adding to it. The method is const because the list
// plays no part in the hash or equality, but unlike the member index it is written without
// synchronization, so callers must not race on it.
void Struct::SetConcreteTypes(VectorRef<const Struct*> types) const {
    concrete_types_ = kest::Vector<const Struct*, 2>(types);
}

std::string Struct::Layout() const {
    // Returning early also protects the Back() call below, which needs at least one member.
    if (members_.IsEmpty()) {
        return "";
    }

    const StructMember* last = members_.Back();
    // The end of the last member is where tail padding would start. A last member at offset 16
    // with size 12 ends at 28; in a structure of size 32 that leaves 4 bytes, which get a line of
    // their own at the end.
    const uint32_t end = last->Offset() + last->Size();
    const int offset_width = DigitCount(end);
    const int size_width = DigitCount(size_);
    const int align_width = DigitCount(align_);

    StringStream out;
    // A width set with setw applies to the next value only, so it is set again before each number.
    auto line = [&](uint32_t offset, uint32_t align, uint32_t size, const std::string& text) {
        out << "/* offset(" << std::setw(offset_width) << offset << ") align("
            << std::setw(align_width) << align << ") size(" << std::setw(size_width) << size
            << ") */   " << text << ";\n";
    };

    out << "/*          " << std::setw(offset_width) << " "
        << "align(" << std::setw(align_width) << align_ << ") size(" << std::setw(size_width)
        << size_ << ") */ struct " << UnwrapRef()->FriendlyName() << " {\n";

    for (uint32_t i = 0; i < members_.Length(); i++) {
        const StructMember* member = members_[i];
        if (i > 0) {
            const StructMember* previous = members_[i - 1];
            const uint32_t previous_end = previous->Offset() + previous->Size();
            // A gap exists only if the member starts past its predecessor's end: after offset 0
            // and size 4, a member at 16 leaves 12 bytes from offset 4. The test also keeps the
            // unsigned subtraction from wrapping.
            if (member->Offset() > previous_end) {
                line(previous_end, 1, member->Offset() - previous_end,
                     "// -- implicit field alignment padding --");
            }
        }
        line(member->Offset(), member->Align(), member->Size(),
             member->Name().Name() + " : " + FriendlyNameOf(member->Type()));
    }

    if (size_ > end) {
        line(end, 1, size_ - end, "// -- implicit struct size padding --");
    }

    // The three column widths are added up so that the closing marker falls under those of the
    // lines above.
    out << "/*                         " << std::setw(offset_width + size_width + align_width)
        << " "
        << "*/ };";
    return out.str();
}

}  // namespace kest::core::type
