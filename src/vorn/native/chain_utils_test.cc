// Tests of chain checks: unpacking, duplicates, cycles, groups, single kinds and branches.

#include "vorn/native/chain_utils.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/chain_utils_autogen.h"

namespace vorn::native {
namespace {

// A chain of bare headers of the given kinds, linked in order.
class Chain {
  public:
    // The vector gets its full size before any link is set, so the stored addresses stay valid;
    // growing it inside the loop could move the elements and leave next pointers dangling. A
    // copied Chain would still link into its source, so chains are handed around by const
    // reference.
    explicit Chain(std::vector<uint32_t> kinds) : links_(kinds.size()) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            // Kinds come in as plain numbers so that a test can also build links whose value has
            // no enumerator, such as 99.
            links_[i].sType = static_cast<WGPUSType>(kinds[i]);
            links_[i].next = i + 1 < kinds.size() ? &links_[i + 1] : nullptr;
        }
    }
    // An empty chain is a null pointer, just as a descriptor without extensions has it, and taking
    // the address of element 0 of an empty vector would be undefined.
    const WGPUChainedStruct* First() const { return links_.empty() ? nullptr : &links_[0]; }
    // Write access to a link lets a test rewire the chain after construction, which is how the
    // cycle is made.
    WGPUChainedStruct& operator[](size_t i) { return links_[i]; }

  private:
    std::vector<WGPUChainedStruct> links_;
};

// The same chain built from output headers. The separate type makes calls pick the
// WGPUChainedStructOut overloads and template instances, which the input chain cannot reach.
class OutChain {
  public:
    explicit OutChain(std::vector<uint32_t> kinds) : links_(kinds.size()) {
        for (size_t i = 0; i < kinds.size(); ++i) {
            links_[i].sType = static_cast<WGPUSType>(kinds[i]);
            links_[i].next = i + 1 < kinds.size() ? &links_[i + 1] : nullptr;
        }
    }
    const WGPUChainedStructOut* First() const { return links_.empty() ? nullptr : &links_[0]; }

  private:
    std::vector<WGPUChainedStructOut> links_;
};

// Consumes a failed result and returns its message, checking on the way that it is a Validation
// error with exactly one backtrace record naming the given function. The function name matters
// because nested checks report under their own names.
template <typename R>
std::string ErrorOf(R&& result, const char* function) {
    // A success yields a text that equals no expected message, so the caller's comparison fails
    // with something readable instead of an error being taken from a result that has none.
    if (!result.IsError()) {
        return "(no error)";
    }
    auto error = result.TakeError();
    EXPECT_EQ(error->GetType(), InternalErrorType::Validation);
    EXPECT_EQ(error->GetBacktrace().size(), 1u);
    // EXPECT_EQ lets the function go on after a mismatch, so an empty backtrace must be kept away
    // from the index below.
    if (!error->GetBacktrace().empty()) {
        EXPECT_STREQ(error->GetBacktrace()[0].function, function);
    }
    return error->GetMessage();
}

// What the unpacking of one structure says about a chain: the member bits it set, or its error.
struct Unpacking {
    // Bit i stands for the i-th kind in the structure's member order. Zero with an empty error
    // means that the chain was accepted and held nothing.
    uint32_t present = 0;
    std::string error;
};

// Hangs the chain on a zeroed descriptor and unpacks it. The links are bare headers without the
// payload of their kinds, so only the presence mask is taken from the record and its member
// pointers are not followed.
template <typename Descriptor>
Unpacking Unpack(const Chain& chain) {
    Descriptor descriptor = {};
    descriptor.nextInChain = chain.First();
    auto result = ValidateAndUnpackChain(&descriptor);
    if (result.IsError()) {
        return {0, ErrorOf(std::move(result), "ValidateAndUnpackChain")};
    }
    return {result.TakeValue().PresentMask(), ""};
}

// One row of the table. The std::function hides the descriptor type, so a single loop can run over
// instances of Unpack made for different structures.
struct StructureCase {
    const char* name;
    std::function<Unpacking(const Chain&)> unpack;
    // The position of a kind here is the bit expected in the presence mask, so reordering a row
    // changes what the test demands.
    std::vector<uint32_t> accepted;  // in member order
};

// Builds the row from one name, used both as text and as part of the type.
// VORN_CASE(BufferDescriptor, 1016, 1007) gives the name "BufferDescriptor", the function
// Unpack<WGPUBufferDescriptor> and the kinds {1016, 1007}. With no kinds after the name, the
// accepted list is empty.
#define VORN_CASE(NAME, ...)            \
    StructureCase {                     \
#NAME, &Unpack < WGPU##NAME>, { \
            __VA_ARGS__                 \
        }                               \
    }

// Every extensible input structure with the kinds it takes, in member order.
std::vector<StructureCase> Structures() {
    // Member order is not numeric order: on SharedTextureMemoryDescriptor 1107 comes last, after
    // 1109, and so owns bit 9. Structures without extensions are listed too, so that each probe
    // kind is shown to be rejected on them.
    return {
        VORN_CASE(BindGroupEntry, 12),
        VORN_CASE(BindGroupLayoutEntry, 13),
        VORN_CASE(BufferDescriptor, 1016, 1007),
        VORN_CASE(CommandEncoderDescriptor, 1003),
        VORN_CASE(DeviceDescriptor, 1008, 1005),
        VORN_CASE(InstanceDescriptor, 1008, 1004),
        VORN_CASE(MultisampleState, 1012),
        VORN_CASE(PipelineLayoutDescriptor, 1015),
        VORN_CASE(PrimitiveState, 7),
        VORN_CASE(RenderPassColorAttachment, 1013),
        VORN_CASE(RenderPassDescriptor, 15, 1014),
        VORN_CASE(RequestAdapterOptions, 1008, 1010, 1011),
        VORN_CASE(ShaderModuleDescriptor, 5, 6, 1009),
        VORN_CASE(SharedFenceDescriptor, 1204, 1206, 1208, 1210, 1212),
        VORN_CASE(SharedTextureMemoryBeginAccessDescriptor, 1202),
        VORN_CASE(SharedTextureMemoryDescriptor, 1100, 1101, 1102, 1103, 1104, 1105, 1106, 1108,
                  1109, 1107),
        VORN_CASE(SurfaceDescriptor, 9, 4, 1, 2, 3, 8, 11, 14),
        VORN_CASE(TextureDescriptor, 1000),
        VORN_CASE(BindGroupDescriptor),
        VORN_CASE(BindGroupLayoutDescriptor),
        VORN_CASE(BufferBindingLayout),
        VORN_CASE(BufferMapCallbackInfo),
        VORN_CASE(ColorTargetState),
        VORN_CASE(CommandBufferDescriptor),
        VORN_CASE(CompilationInfo),
        VORN_CASE(CompilationMessage),
        VORN_CASE(ComputePassDescriptor),
        VORN_CASE(ComputePipelineDescriptor),
        VORN_CASE(ConstantEntry),
        VORN_CASE(CopyTextureForBrowserOptions),
        VORN_CASE(DepthStencilState),
        VORN_CASE(ExternalTextureDescriptor),
        VORN_CASE(FragmentState),
        VORN_CASE(ImageCopyBuffer),
        VORN_CASE(ImageCopyExternalTexture),
        VORN_CASE(ImageCopyTexture),
        VORN_CASE(InstanceFeatures),
        VORN_CASE(PipelineLayoutStorageAttachment),
        VORN_CASE(ProgrammableStageDescriptor),
        VORN_CASE(QuerySetDescriptor),
        VORN_CASE(QueueDescriptor),
        VORN_CASE(QueueWorkDoneCallbackInfo),
        VORN_CASE(RenderBundleDescriptor),
        VORN_CASE(RenderBundleEncoderDescriptor),
        VORN_CASE(RenderPassStorageAttachment),
        VORN_CASE(RenderPipelineDescriptor),
        VORN_CASE(RequiredLimits),
        VORN_CASE(SamplerBindingLayout),
        VORN_CASE(SamplerDescriptor),
        VORN_CASE(StorageTextureBindingLayout),
        VORN_CASE(SwapChainDescriptor),
        VORN_CASE(TextureBindingLayout),
        VORN_CASE(TextureDataLayout),
        VORN_CASE(TextureViewDescriptor),
        VORN_CASE(VertexState),
    };
}

#undef VORN_CASE

// Every kind that some structure of this system takes, and a few that none takes.
const std::vector<uint32_t> kProbeKinds = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,
    13,   14,   15,   99,   1000, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
    1011, 1012, 1013, 1014, 1015, 1016, 1017, 1100, 1101, 1102, 1103, 1104, 1105,
    1106, 1107, 1108, 1109, 1200, 1202, 1204, 1206, 1208, 1210, 1211, 1212};

// Runs each probe kind against each structure, alone and doubled, and then all accepted kinds
// together. A kind added to a structure must be entered in its row, in the right position, or the
// test fails.
TEST(ChainUtils, EveryStructureTakesExactlyItsKindsOnceEach) {
    const auto structures = Structures();
    // Catches a row lost from the table, which the loop itself could not notice. The number has to
    // move along with the table.
    EXPECT_EQ(structures.size(), 55u);
    for (const StructureCase& s : structures) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.unpack(Chain({})).present, 0u);
        EXPECT_EQ(s.unpack(Chain({})).error, "");
        for (uint32_t kind : kProbeKinds) {
            SCOPED_TRACE(kind);
            Unpacking once = s.unpack(Chain({kind}));
            // The distance from the start of the row to the found kind is the member index;
            // reaching the end means that the structure must refuse the kind.
            auto member = std::find(s.accepted.begin(), s.accepted.end(), kind);
            if (member == s.accepted.end()) {
                // Only fragments of the message are compared, because the table knows kinds by
                // number and the message prints their names.
                EXPECT_NE(once.error.find("Unexpected chained struct of type "), std::string::npos);
                EXPECT_NE(once.error.find(std::string(" found on ") + s.name + " chain."),
                          std::string::npos);
                // A refused kind has no bit to compare, and doubling it would again report it as
                // unexpected rather than as a duplicate.
                continue;
            }
            EXPECT_EQ(once.error, "");
            // Exactly one bit may be set. For RequestAdapterOptions, 1010 is the second entry, so
            // the mask must be 1 << 1 = 2.
            EXPECT_EQ(once.present, 1u << (member - s.accepted.begin()));
            Unpacking twice = s.unpack(Chain({kind, kind}));
            EXPECT_NE(twice.error.find("Duplicate chained struct of type "), std::string::npos);
        }
        // For a structure without kinds the full chain is the empty one, which was already checked
        // at the top of the loop.
        if (!s.accepted.empty()) {
            Unpacking all = s.unpack(Chain(s.accepted));
            EXPECT_EQ(all.error, "");
            // All low bits must be set: ShaderModuleDescriptor has three kinds, giving (1 << 3) -
            // 1 = 7. Kinds that exclude each other are included, since unpacking looks at
            // membership and duplicates and leaves allowed combinations to ValidateBranches.
            EXPECT_EQ(all.present, (1u << s.accepted.size()) - 1);
        }
    }
}

// Uses full structures instead of bare headers, because the record must hand back the caller's own
// addresses. The options are linked ahead of the WGSL structure to show that members are filled by
// kind and not by position, and the kind that was not chained has to stay null.
TEST(ChainUtils, UnpackedMembersPointAtTheCallersStructures) {
    WGPUShaderModuleWGSLDescriptor wgsl = {};
    wgsl.chain.sType = WGPUSType_ShaderModuleWGSLDescriptor;
    WGPUVornShaderModuleSPIRVOptionsDescriptor options = {};
    options.chain.sType = WGPUSType_VornShaderModuleSPIRVOptionsDescriptor;
    options.chain.next = &wgsl.chain;
    WGPUShaderModuleDescriptor descriptor = {};
    descriptor.nextInChain = &options.chain;

    auto result = ValidateAndUnpackChain(&descriptor);
    ASSERT_TRUE(result.IsSuccess());
    auto unpacked = result.TakeValue();
    EXPECT_EQ(unpacked.shaderModuleWGSLDescriptor, &wgsl);
    EXPECT_EQ(unpacked.vornShaderModuleSPIRVOptionsDescriptor, &options);
    EXPECT_EQ(unpacked.shaderModuleSPIRVDescriptor, nullptr);
}

TEST(ChainUtils, UnpackingReportsTheFirstOffenderWithItsMessage) {
    // The first 1016 is accepted and sets its member; the second finds that member already set and
    // is the one reported.
    EXPECT_EQ(Unpack<WGPUBufferDescriptor>(Chain({1016, 1016})).error,
              "Duplicate chained struct of type SType::BufferHostMappedPointer found on "
              "BufferDescriptor chain.");
    // The kind is named in full even though this structure does not take it, so naming does not
    // depend on what the structure accepts.
    EXPECT_EQ(Unpack<WGPUSamplerDescriptor>(Chain({6})).error,
              "Unexpected chained struct of type SType::ShaderModuleWGSLDescriptor found on "
              "SamplerDescriptor chain.");
    // A kind without a name prints as the bare prefix.
    EXPECT_EQ(Unpack<WGPUBufferDescriptor>(Chain({99})).error,
              "Unexpected chained struct of type SType:: found on BufferDescriptor chain.");
    // Not accepted, then a duplicate of an accepted kind: the first offender wins.
    EXPECT_EQ(Unpack<WGPUBufferDescriptor>(Chain({1016, 6, 1016})).error,
              "Unexpected chained struct of type SType::ShaderModuleWGSLDescriptor found on "
              "BufferDescriptor chain.");
}

// The cast selects the overload for the texture descriptor, as a bare nullptr would not tell the
// overloads apart. A null structure counts as one without a chain, so the call succeeds and leaves
// the member null.
TEST(ChainUtils, UnpackingANullStructureGivesAnEmptyRecord) {
    auto result = ValidateAndUnpackChain(static_cast<const WGPUTextureDescriptor*>(nullptr));
    ASSERT_TRUE(result.IsSuccess());
    EXPECT_EQ(result.TakeValue().vornTextureInternalUsageDescriptor, nullptr);
}

// Relinks the tail to the head, so that walking goes 1016, 1007, 1016 and on. The third step meets
// a kind already seen, and that is what ends the walk, as there is no null link to stop at.
TEST(ChainUtils, CyclicChainsEndAsDuplicates) {
    Chain cycle({1016, 1007});
    cycle[1].next = &cycle[0];
    EXPECT_EQ(Unpack<WGPUBufferDescriptor>(cycle).error,
              "Duplicate chained struct of type SType::BufferHostMappedPointer found on "
              "BufferDescriptor chain.");
    // Both kinds belong to groups of their own, so neither an exclusion nor an unsupported kind
    // could explain the failure; only the repeated visit can.
    EXPECT_EQ(ErrorOf(ValidateSTypes(cycle.First(),
                                     {{WGPUSType_BufferHostMappedPointer},
                                      {WGPUSType_VornBufferDescriptorErrorInfoFromWireClient}}),
                      "ValidateSTypes"),
              "Extension chain has duplicate sType SType::BufferHostMappedPointer.");
    // This check looks no further than whether the first link has a successor, so a cycle is to it
    // simply a chain of more than one structure.
    EXPECT_EQ(ErrorOf(ValidateSingleSType(cycle.First(), WGPUSType_BufferHostMappedPointer),
                      "ValidateSingleSType"),
              "Chain can only contain a single chained struct.");
}

// Each kind sits in its own group, which lets the two appear together. Put into a single group
// they would exclude each other.
const STypeGroups kInstanceGroups = {{WGPUSType_VornInstanceDescriptor},
                                     {WGPUSType_VornTogglesDescriptor}};

TEST(ChainUtils, GroupCheckPermitsEachKindOfItsGroupsOnce) {
    // No group has to be present, so a null chain passes. The temporary Chain lives until the end
    // of the full expression, which keeps the pointer from First() valid for the whole check.
    EXPECT_TRUE(ValidateSTypes(Chain({}).First(), kInstanceGroups).IsSuccess());
    EXPECT_TRUE(ValidateSTypes(Chain({1008}).First(), kInstanceGroups).IsSuccess());
    EXPECT_TRUE(ValidateSTypes(Chain({1008, 1004}).First(), kInstanceGroups).IsSuccess());
    // The two 1008 links are not neighbours, so a comparison with just the previous link would not
    // be enough to find the duplicate.
    EXPECT_EQ(ErrorOf(ValidateSTypes(Chain({1008, 1004, 1008}).First(), kInstanceGroups),
                      "ValidateSTypes"),
              "Extension chain has duplicate sType SType::VornTogglesDescriptor.");
    // Here 1004 belongs to a group and passes, leaving 1005, found in no group, to be named.
    EXPECT_EQ(
        ErrorOf(ValidateSTypes(Chain({1004, 1005}).First(), kInstanceGroups), "ValidateSTypes"),
        "Unsupported sType SType::VornCacheDeviceDescriptor.");
    // Several unsupported kinds: the first in chain order is named.
    EXPECT_EQ(
        ErrorOf(ValidateSTypes(Chain({6, 1004, 5}).First(), kInstanceGroups), "ValidateSTypes"),
        "Unsupported sType SType::ShaderModuleWGSLDescriptor.");
}

// Kinds 5 and 6 share a group while 1009 has its own. The later cases combine two faults in one
// chain to pin down which is reported: duplicates, then exclusions, then unsupported kinds.
TEST(ChainUtils, KindsOfOneGroupExcludeEachOther) {
    const STypeGroups groups = {
        {WGPUSType_ShaderModuleSPIRVDescriptor, WGPUSType_ShaderModuleWGSLDescriptor},
        {WGPUSType_VornShaderModuleSPIRVOptionsDescriptor}};
    // One kind from each group is enough for this check. It does not know that 1009 only
    // accompanies 5; the same chain is refused by ValidateBranches in the shader module test
    // below.
    EXPECT_TRUE(ValidateSTypes(Chain({6, 1009}).First(), groups).IsSuccess());
    EXPECT_TRUE(ValidateSTypes(Chain({5}).First(), groups).IsSuccess());
    // The later kind of the group is named, whatever the order in the chain.
    EXPECT_EQ(ErrorOf(ValidateSTypes(Chain({6, 5}).First(), groups), "ValidateSTypes"),
              "sType SType::ShaderModuleWGSLDescriptor is part of a group of exclusive sTypes "
              "that is already present.");
    // Duplicates are reported before anything else.
    EXPECT_EQ(ErrorOf(ValidateSTypes(Chain({6, 5, 6}).First(), groups), "ValidateSTypes"),
              "Extension chain has duplicate sType SType::ShaderModuleWGSLDescriptor.");
    // An exclusion is reported before an unsupported kind.
    EXPECT_EQ(ErrorOf(ValidateSTypes(Chain({99, 6, 5}).First(), groups), "ValidateSTypes"),
              "sType SType::ShaderModuleWGSLDescriptor is part of a group of exclusive sTypes "
              "that is already present.");
}

// Repeats the main outcomes of the group check through the overload for output chains, which must
// give the same messages as the one for input chains.
TEST(ChainUtils, GroupCheckOfOutputChains) {
    EXPECT_TRUE(
        ValidateSTypes(OutChain({1017}).First(), {{WGPUSType_VornExperimentalSubgroupLimits}})
            .IsSuccess());
    // Shared-texture-memory properties take no chained structure at all.
    EXPECT_TRUE(ValidateSTypes(OutChain({}).First(), {}).IsSuccess());
    // With no groups at all each kind is unsupported, so only a null chain can pass.
    EXPECT_EQ(ErrorOf(ValidateSTypes(OutChain({1017}).First(), {}), "ValidateSTypes"),
              "Unsupported sType SType::VornExperimentalSubgroupLimits.");
    EXPECT_EQ(ErrorOf(ValidateSTypes(OutChain({1017, 1017}).First(),
                                     {{WGPUSType_VornExperimentalSubgroupLimits}}),
                      "ValidateSTypes"),
              "Extension chain has duplicate sType SType::VornExperimentalSubgroupLimits.");
}

TEST(ChainUtils, SingleKindChecks) {
    // The cast supplies the chain type, which the template cannot deduce from a bare nullptr.
    EXPECT_TRUE(ValidateSingleSType(static_cast<const WGPUChainedStruct*>(nullptr),
                                    WGPUSType_VornTextureInternalUsageDescriptor)
                    .IsSuccess());
    EXPECT_TRUE(
        ValidateSingleSType(Chain({1000}).First(), WGPUSType_VornTextureInternalUsageDescriptor)
            .IsSuccess());
    // Two structures fail on the count even when both are of the expected kind.
    EXPECT_EQ(ErrorOf(ValidateSingleSType(Chain({1000, 1000}).First(),
                                          WGPUSType_VornTextureInternalUsageDescriptor),
                      "ValidateSingleSType"),
              "Chain can only contain a single chained struct.");
    // The expected function is ValidateSingleSTypeInner here, since the outer template handles
    // only the empty chain and the count and passes the comparison of kinds on.
    EXPECT_EQ(ErrorOf(ValidateSingleSType(Chain({7}).First(),
                                          WGPUSType_VornTextureInternalUsageDescriptor),
                      "ValidateSingleSTypeInner"),
              "Unsupported sType (SType::PrimitiveDepthClipControl). Expected "
              "(SType::VornTextureInternalUsageDescriptor)");
}

// The expected kinds are tried from left to right, and only the last one reaches
// ValidateSingleSTypeInner, which writes the message. That is why an error names a single kind
// although seven were allowed.
TEST(ChainUtils, SingleKindOfSeveralNamesOnlyTheLastInItsMessage) {
    // The chain is gone once the lambda returns, so the result has to carry all that its message
    // needs.
    auto surface = [](uint32_t kind) {
        return ValidateSingleSType(
            Chain({kind}).First(), WGPUSType_SurfaceDescriptorFromAndroidNativeWindow,
            WGPUSType_SurfaceDescriptorFromMetalLayer, WGPUSType_SurfaceDescriptorFromWindowsHWND,
            WGPUSType_SurfaceDescriptorFromWindowsCoreWindow,
            WGPUSType_SurfaceDescriptorFromWindowsSwapChainPanel,
            WGPUSType_SurfaceDescriptorFromXlibWindow,
            WGPUSType_SurfaceDescriptorFromWaylandSurface);
    };
    // Seven distinct kinds against seven expected ones, so each position of the argument list is
    // matched once, including the last, which is decided by the inner function.
    for (uint32_t kind : {9u, 1u, 2u, 11u, 14u, 3u, 8u}) {
        EXPECT_TRUE(surface(kind).IsSuccess()) << kind;
    }
    // A SurfaceDescriptor does unpack kind 4, but it is not among the seven given here, so all the
    // comparisons fail and the last expected kind is named.
    EXPECT_EQ(ErrorOf(surface(4), "ValidateSingleSTypeInner"),
              "Unsupported sType (SType::SurfaceDescriptorFromCanvasHTMLSelector). Expected "
              "(SType::SurfaceDescriptorFromWaylandSurface)");
}

// The template also accepts output chains; a match and a mismatch show that both ways out pick the
// output overload.
TEST(ChainUtils, SingleKindOfOutputChains) {
    EXPECT_TRUE(ValidateSingleSType(OutChain({1006}).First(),
                                    WGPUSType_VornAdapterPropertiesPowerPreference)
                    .IsSuccess());
    EXPECT_EQ(ErrorOf(ValidateSingleSType(OutChain({1211}).First(),
                                          WGPUSType_VornAdapterPropertiesPowerPreference),
                      "ValidateSingleSTypeInner"),
              "Unsupported sType (SType::SharedFenceDXGISharedHandleExportInfo). Expected "
              "(SType::VornAdapterPropertiesPowerPreference)");
}

// Runs the two stages in the order real callers need: unpacking turns the chain into a record,
// then the record's mask is matched against the branches. The chain must hold only kinds that the
// descriptor takes, each once, because the record is taken right after the EXPECT.
template <typename Set, typename Descriptor>
vorn::Result<WGPUSType, ErrorData> MatchBranches(const Chain& chain) {
    Descriptor descriptor = {};
    descriptor.nextInChain = chain.First();
    auto unpacked = ValidateAndUnpackChain(&descriptor);
    EXPECT_TRUE(unpacked.IsSuccess());
    return ValidateBranches<Set>(unpacked.TakeValue());
}

// The part of the message that does not depend on the chain. Branches appear in the order of the
// set, and optional extensions follow the root in parentheses.
constexpr char kShaderModuleBranchList[] =
    "Expected chain root to match one of the following branch types with optional "
    "extensions:\n"
    "  - [ SType::ShaderModuleWGSLDescriptor ]\n"
    "  - [ SType::ShaderModuleSPIRVDescriptor -> (SType::VornShaderModuleSPIRVOptionsDescriptor) "
    "]\n";

TEST(ChainUtils, ShaderModuleChainsMatchTheirBranch) {
    auto match = &MatchBranches<ShaderModuleBranches, WGPUShaderModuleDescriptor>;
    auto wgsl = match(Chain({6}));
    ASSERT_TRUE(wgsl.IsSuccess());
    EXPECT_EQ(wgsl.TakeValue(), WGPUSType_ShaderModuleWGSLDescriptor);
    // The extension comes before its root in the chain and still matches, because the branches are
    // compared with a mask that has lost the chain order.
    auto spirv = match(Chain({1009, 5}));
    ASSERT_TRUE(spirv.IsSuccess());
    EXPECT_EQ(spirv.TakeValue(), WGPUSType_ShaderModuleSPIRVDescriptor);
    // Extensions are optional, so the root alone selects the same branch.
    auto spirv_alone = match(Chain({5}));
    ASSERT_TRUE(spirv_alone.IsSuccess());
    EXPECT_EQ(spirv_alone.TakeValue(), WGPUSType_ShaderModuleSPIRVDescriptor);

    // Members are ordered 5, 6, 1009, so this chain gives the mask 0b110. The WGSL branch has its
    // root but does not allow 1009, and the SPIR-V branch lacks its root 5, so neither matches.
    EXPECT_EQ(ErrorOf(match(Chain({6, 1009})), "ValidateBranches"),
              std::string(kShaderModuleBranchList) +
                  "Instead found: ( SType::ShaderModuleWGSLDescriptor, "
                  "SType::VornShaderModuleSPIRVOptionsDescriptor,  )");
    // Members are listed in member order, not chain order.
    EXPECT_EQ(ErrorOf(match(Chain({6, 5})), "ValidateBranches"),
              std::string(kShaderModuleBranchList) +
                  "Instead found: ( SType::ShaderModuleSPIRVDescriptor, "
                  "SType::ShaderModuleWGSLDescriptor,  )");
    // Unlike ValidateSingleSType, a branch check refuses an empty chain, since each branch needs
    // its root. The found list is then just the opening and closing parts with nothing between
    // them.
    EXPECT_EQ(ErrorOf(match(Chain({})), "ValidateBranches"),
              std::string(kShaderModuleBranchList) + "Instead found: (  )");
}

// The two texture sets work on the same descriptor type, so unpacking accepts the same kinds for
// both and only the set given to ValidateBranches decides what passes.
TEST(ChainUtils, SharedTextureMemoryAndFenceBranches) {
    auto d3d11 =
        &MatchBranches<D3D11SharedTextureMemoryBranches, WGPUSharedTextureMemoryDescriptor>;
    auto d3d12 =
        &MatchBranches<D3D12SharedTextureMemoryBranches, WGPUSharedTextureMemoryDescriptor>;
    auto fence = &MatchBranches<SharedFenceBranches, WGPUSharedFenceDescriptor>;

    auto texture = d3d11(Chain({1107}));
    ASSERT_TRUE(texture.IsSuccess());
    EXPECT_EQ(texture.TakeValue(), WGPUSType_SharedTextureMemoryD3D11Texture2DDescriptor);
    auto handle = d3d12(Chain({1106}));
    ASSERT_TRUE(handle.IsSuccess());
    EXPECT_EQ(handle.TakeValue(), WGPUSType_SharedTextureMemoryDXGISharedHandleDescriptor);
    auto fence_handle = fence(Chain({1210}));
    ASSERT_TRUE(fence_handle.IsSuccess());
    EXPECT_EQ(fence_handle.TakeValue(), WGPUSType_SharedFenceDXGISharedHandleDescriptor);

    // Both kinds are roots and neither branch lists the other as an extension, so each branch
    // fails on the surplus member. 1106 is listed first because it precedes 1107 in member order,
    // although the chain has them reversed.
    EXPECT_EQ(ErrorOf(d3d11(Chain({1107, 1106})), "ValidateBranches"),
              "Expected chain root to match one of the following branch types with optional "
              "extensions:\n"
              "  - [ SType::SharedTextureMemoryDXGISharedHandleDescriptor ]\n"
              "  - [ SType::SharedTextureMemoryD3D11Texture2DDescriptor ]\n"
              "Instead found: ( SType::SharedTextureMemoryDXGISharedHandleDescriptor, "
              "SType::SharedTextureMemoryD3D11Texture2DDescriptor,  )");
    // The D3D11 set accepted this kind above. It unpacks just as well here but is no root of the
    // D3D12 set.
    EXPECT_TRUE(d3d12(Chain({1107})).IsError());
    // 1204 is a kind the fence descriptor unpacks, so the failure comes from the branch set and
    // not from unpacking.
    EXPECT_TRUE(fence(Chain({1204})).IsError());
}

}  // namespace
}  // namespace vorn::native
