// Struct and StructMember: named, laid-out structures with their interface attributes.

#ifndef SRC_KEST_LANG_CORE_TYPE_STRUCT_H_
#define SRC_KEST_LANG_CORE_TYPE_STRUCT_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/type/node.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/containers/enum_set.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::core::type {

class Struct;

/// The entry-point interface role of a structure.
enum class PipelineStageUsage : uint32_t {
    kVertexInput,
    kVertexOutput,
    kFragmentInput,
    kFragmentOutput,
    kComputeInput,
    kComputeOutput,
};

/// The interface attributes of a structure member.
struct StructMemberAttributes {
    std::optional<uint32_t> location;
    std::optional<uint32_t> index;
    std::optional<core::BuiltinValue> builtin;
    std::optional<std::pair<core::InterpolationType, core::InterpolationSampling>> interpolation;
    bool invariant = false;
};

/// One laid-out member of a structure. Members are not interned: each request makes a node.
class StructMember : public Castable<StructMember, Node> {
  public:
    KEST_CLASS_RECORD(kest::core::type::StructMember);
    using SkipsDestructor = StructMember;

    StructMember(Symbol name,
                 const type::Type* type,
                 uint32_t index,
                 uint32_t offset,
                 uint32_t align,
                 uint32_t size,
                 const StructMemberAttributes& attributes);
    ~StructMember() override;

    Symbol Name() const { return name_; }
    const type::Struct* Struct() const { return struct_; }
    /// Set by the structure's creator once the structure exists.
    void SetStruct(const type::Struct* s) { struct_ = s; }
    const type::Type* Type() const { return type_; }
    uint32_t Index() const { return index_; }
    uint32_t Offset() const { return offset_; }
    uint32_t Align() const { return align_; }
    uint32_t Size() const { return size_; }
    const StructMemberAttributes& Attributes() const { return attributes_; }
    /// Replaces the attributes, for the passes that move them off the structure.
    void SetAttributes(const StructMemberAttributes& attributes) const { attributes_ = attributes; }

    /// A new member in the destination manager, with the name registered in its symbol table.
    StructMember* Clone(CloneContext& ctx) const;

  private:
    const Symbol name_;
    const type::Struct* struct_ = nullptr;
    const type::Type* const type_;
    const uint32_t index_;
    const uint32_t offset_;
    const uint32_t align_;
    const uint32_t size_;
    mutable StructMemberAttributes attributes_;
};

enum StructFlag {
    /// The structure is the top-level type of a buffer block.
    kBlock,
};

using StructFlags = EnumSet<StructFlag>;

/// A named, laid-out structure. Structures are interned by name.
class Struct : public Castable<Struct, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Struct);

    Struct(Symbol name,
           VectorRef<const StructMember*> members,
           uint32_t align,
           uint32_t size,
           uint32_t size_no_padding);
    ~Struct() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Struct* Clone(CloneContext& ctx) const override;
    ElementTypeAndCount Elements(const type::Type* type_if_invalid = nullptr,
                                 uint32_t count_if_invalid = 0) const override;
    const type::Type* Element(uint32_t index) const override;

    Symbol Name() const { return name_; }
    VectorRef<const StructMember*> Members() const { return members_; }

    /// The first member named `name`, or null. A structure of more than kScannedMembers members
    /// finds it through an index made at its first lookup: the zeroing of a workgroup variable,
    /// for one, names every member of its structure.
    const StructMember* FindMember(Symbol name) const;

    /// The most members that FindMember scans.
    static constexpr size_t kScannedMembers = 16;

    /// True when the type of some member holds an abstract numeric (Type::HoldsAbstract).
    bool MemberHoldsAbstract() const;

    /// The end of the last member, without trailing padding.
    uint32_t SizeNoPadding() const { return size_no_padding_; }

    /// The layout listing quoted by memory-layout diagnostics; empty for no members.
    std::string Layout() const;

    void SetStructFlag(StructFlag flag) const { struct_flags_.Add(flag); }
    bool HasStructFlag(StructFlag flag) const { return struct_flags_.Contains(flag); }
    StructFlags GetStructFlags() const { return struct_flags_; }

    void AddUsage(core::AddressSpace space) const { address_space_usage_.Add(space); }
    bool UsedAs(core::AddressSpace space) const { return address_space_usage_.Contains(space); }
    const EnumSet<core::AddressSpace>& AddressSpaceUsage() const { return address_space_usage_; }

    void AddUsage(PipelineStageUsage usage) const { pipeline_stage_uses_.Add(usage); }
    const EnumSet<PipelineStageUsage>& PipelineStageUses() const { return pipeline_stage_uses_; }

    /// The concrete structures an abstract builtin result structure converts to, in rank order.
    void SetConcreteTypes(VectorRef<const Struct*> types) const;
    VectorRef<const Struct*> ConcreteTypes() const { return concrete_types_; }

  private:
    const Symbol name_;
    const kest::Vector<const StructMember*, 4> members_;
    const uint32_t align_;
    const uint32_t size_;
    const uint32_t size_no_padding_;
    // Usage is recorded on the shared, interned node while the program is resolved and
    // prepared; it only ever grows.
    mutable StructFlags struct_flags_;
    mutable EnumSet<core::AddressSpace> address_space_usage_;
    mutable EnumSet<PipelineStageUsage> pipeline_stage_uses_;
    mutable kest::Vector<const Struct*, 2> concrete_types_;
    /// FindMember's index of a large structure: the index of the first member of each name,
    /// made at the first question. Types are shared by the programs that wrap their manager, which
    /// may be read on several threads at once, so the index is published once, as sem::Function
    /// publishes its callees.
    mutable std::atomic<const Hashmap<Symbol, uint32_t, 0>*> member_index_{nullptr};
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_STRUCT_H_
