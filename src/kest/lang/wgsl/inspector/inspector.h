// Inspector: what a resolved program offers and needs, as the WebGPU implementation asks for it.
#ifndef SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_H_
#define SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/wgsl/inspector/entry_point.h"
#include "kest/lang/wgsl/inspector/resource_binding.h"
#include "kest/lang/wgsl/inspector/sampler_texture_pair.h"
#include "kest/lang/wgsl/inspector/scalar_value.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
struct ClassInfo;
class Program;
}  // namespace kest

namespace kest::ast {
class Attribute;
class Expression;
class Function;
}  // namespace kest::ast

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::sem {
class Function;
class Struct;
class Variable;
}  // namespace kest::sem

namespace kest::wgsl::inspector {

/// Answers questions about one resolved, valid program: its entry points with their interfaces,
/// the resources each binds, the samplers and textures each uses together, and module-wide facts.
/// It never changes the program, and every record it returns belongs to the caller. A query for
/// a name that is no entry point adds an error to the inspector's diagnostics and gives an empty
/// result; errors stay there for later HasError calls.
class Inspector {
  public:
    /// An inspector of `program`, which must outlive it.
    explicit Inspector(const Program& program);
    ~Inspector();

    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    /// True when some query reported an error.
    bool HasError() const { return diagnostics_.ContainsErrors(); }

    /// The diagnostics, as text.
    std::string Error() const { return diagnostics_.Str(); }

    /// One record per entry point, in declaration order.
    std::vector<EntryPoint> GetEntryPoints();

    /// One outline per entry point, in declaration order, in time linear in the module: what each
    /// function reaches is worked out once for all the entry points above it, and each structure
    /// of an interface once for all the entry points that take or return it. The records of
    /// GetEntryPoints, with their bindings, can hold the product of the entry points' number and
    /// the size of what they share.
    std::vector<EntryPointOutline> GetEntryPointOutlines();

    /// The entry point named `name`, or a default record (and an error) when there is none.
    EntryPoint GetEntryPoint(const std::string& name);

    /// The record of `func`, which must be an entry point.
    EntryPoint GetEntryPoint(const ast::Function* func);

    /// The entry point named `name`, or null after adding an error.
    const ast::Function* FindEntryPointByName(const std::string& name);

    /// Every override's id, by name.
    std::map<std::string, uint16_t> GetNamedOverrideIds();

    /// Every override's default value by id; empty for an override without a constant default.
    std::map<uint16_t, ScalarValue> GetOverrideDefaultValues();

    /// The names of the extensions the module enables.
    std::vector<std::string> GetUsedExtensionNames();

    /// Each extension named by an enable directive, with the source of its name, as often as it
    /// is named.
    std::vector<std::pair<std::string, Source>> GetEnableDirectives();

    /// Every resource the entry point uses, grouped by kind in the order of ResourceType.
    std::vector<ResourceBinding> GetResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetUniformBufferResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetStorageBufferResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetReadOnlyStorageBufferResourceBindings(
        const std::string& entry_point);
    std::vector<ResourceBinding> GetSamplerResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetComparisonSamplerResourceBindings(
        const std::string& entry_point);
    std::vector<ResourceBinding> GetSampledTextureResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetMultisampledTextureResourceBindings(
        const std::string& entry_point);
    /// Write-only, read-only and read-write storage textures together.
    std::vector<ResourceBinding> GetStorageTextureResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetDepthTextureResourceBindings(const std::string& entry_point);
    std::vector<ResourceBinding> GetDepthMultisampledTextureResourceBindings(
        const std::string& entry_point);
    std::vector<ResourceBinding> GetExternalTextureResourceBindings(const std::string& entry_point);

    /// The sampler and texture bindings that the entry point's sampling calls use together,
    /// traced through function parameters to the module-scope variables, through every call site
    /// of the functions whose parameters they are: a pair that one call site passes to a function
    /// is used by every entry point that reaches the function. In the order of their first uses.
    /// The view lives as long as the inspector.
    VectorRef<SamplerTexturePair> GetSamplerTextureUses(const std::string& entry_point);

    /// The texture/sampler uses the resolver recorded for the entry point, with `placeholder` as
    /// the sampler of textures used without one.
    std::vector<SamplerTexturePair> GetSamplerTextureUses(const std::string& entry_point,
                                                          const BindingPoint& placeholder);

  private:
    /// The originating variables of a texture argument and a sampler argument, in that order.
    using VariablePair = std::pair<const sem::Variable*, const sem::Variable*>;
    using SamplerTextureCache = Hashmap<std::string, UniqueVector<SamplerTexturePair, 4>, 4>;
    /// Pairs, each with its place in the order of the texture calls and their combinations.
    using PlacedPairs = Vector<std::pair<uint64_t, SamplerTexturePair>, 4>;

    /// What an entry point's report takes from its transitive globals, worked out once for all
    /// the entry points that share one list of those of the pipeline
    /// (sem::Function::GlobalsRepresentative): a module can have many entry points that call one
    /// function over many globals.
    struct GlobalsReport {
        std::vector<Override> overrides;
        std::optional<uint64_t> workgroup_storage_size;
        std::optional<std::vector<PixelLocalMemberType>> pixel_local_members;
        std::optional<std::vector<ResourceBinding>> bindings;
    };
    GlobalsReport& GlobalsReportOf(const sem::Function* func);
    /// The overrides among the transitive globals of `func`, in their order.
    std::vector<Override> OverridesOf(const sem::Function* func) const;

    uint64_t ComputeWorkgroupStorageSize(const sem::Function* func) const;
    std::vector<PixelLocalMemberType> ComputePixelLocalMemberTypes(const sem::Function* func) const;
    /// Appends the stage variables of a value of `type` named `name`: none for a builtin, one
    /// per member (recursively) for a structure, else one.
    void AddStageVariables(const std::string& name,
                           const core::type::Type* type,
                           VectorRef<const ast::Attribute*> attributes,
                           std::optional<uint32_t> location,
                           std::vector<StageVariable>& variables) const;
    /// Whether AddStageVariables would make a variable of `type` with `attributes` and `location`
    /// (or of one of its members) whose types or interpolation are kUnknown, or could not classify
    /// it; each structure is looked at once, the answer kept in `structures`.
    bool HasUnknownStageVariables(const core::type::Type* type,
                                  VectorRef<const ast::Attribute*> attributes,
                                  std::optional<uint32_t> location,
                                  Hashmap<const sem::Struct*, bool, 8>& structures) const;
    /// Whether a value of `type` with `attributes` is, or has a member that is, `builtin`.
    bool ContainsBuiltin(core::BuiltinValue builtin,
                         const core::type::Type* type,
                         VectorRef<const ast::Attribute*> attributes) const;
    std::pair<ComponentType, CompositionType> ComponentAndCompositionOf(
        const core::type::Type* type) const;
    std::pair<InterpolationType, InterpolationSampling> InterpolationOf(
        const core::type::Type* type,
        VectorRef<const ast::Attribute*> attributes) const;

    /// One binding per (variable, binding point) that `select` picks from the entry point's
    /// semantic function, made by `make`, which leaves a variable out by giving nothing.
    template <typename SELECT, typename MAKE>
    std::vector<ResourceBinding> CollectBindings(const std::string& entry_point,
                                                 SELECT&& select,
                                                 MAKE&& make);
    std::vector<ResourceBinding> CollectStorageBuffers(const std::string& entry_point,
                                                       bool read_only);
    std::vector<ResourceBinding> CollectSamplers(const std::string& entry_point,
                                                 core::type::SamplerKind kind);
    std::vector<ResourceBinding> CollectSampledTextures(const std::string& entry_point,
                                                        bool multisampled);
    std::vector<ResourceBinding> CollectStorageTextures(const std::string& entry_point);
    std::vector<ResourceBinding> CollectTexturesOfType(const std::string& entry_point,
                                                       const ClassInfo* texture_class,
                                                       ResourceBinding::ResourceType type);

    /// The semantic function of the entry point named `name`, or null after adding an error.
    const sem::Function* FindSemanticEntryPoint(const std::string& name);

    /// Finds the pairs of every texture call of the module, for GetSamplerTextureUses.
    void BuildSamplerTextureCache();

    /// Each combination of module-scope variables that `texture` and `sampler` can originate
    /// from, following parameters through every call site, once, in the order found.
    Vector<VariablePair, 4> GetOriginatingResources(const ast::Expression* texture,
                                                    const ast::Expression* sampler) const;
    /// The combinations that the pair of origins `start` leads to, in the order found, kept for
    /// every later call.
    const UniqueVector<VariablePair, 4>& OriginatingCombinations(const VariablePair& start) const;

    /// The variable that `expr` is rooted in when that is a module-scope variable or a function
    /// parameter; null after an internal compiler error otherwise.
    const sem::Variable* OriginOf(const ast::Expression* expr) const;

    const Program& program_;
    diag::List diagnostics_;
    /// The first function of each name, built on the first search by name: a module can declare
    /// tens of thousands of entry points, each asked for by name several times.
    std::unique_ptr<Hashmap<Symbol, const ast::Function*, 8>> functions_by_name_;
    /// The pairs that each function's own texture calls use, the first use of each in the
    /// function; built on the first request for an entry point's sampler/texture uses.
    std::unique_ptr<Hashmap<const sem::Function*, PlacedPairs, 8>> pairs_by_function_;
    /// Each entry point's sampler/texture uses, made on the first request for them.
    SamplerTextureCache sampler_texture_cache_;
    /// The pairs of origins walked by OriginatingCombinations, each with the index of its
    /// combinations in `results`.
    struct Origins {
        Hashmap<VariablePair, size_t, 8> walked;
        std::vector<UniqueVector<VariablePair, 4>> results;
    };
    mutable Origins origins_;
    /// GlobalsReportOf's reports, by the function whose list of globals they read. The reports
    /// are owned by `globals_report_storage_`, so that growing the table moves pointers only.
    Hashmap<const sem::Function*, GlobalsReport*, 8> globals_reports_;
    std::vector<std::unique_ptr<GlobalsReport>> globals_report_storage_;
};

}  // namespace kest::wgsl::inspector

#endif  // SRC_KEST_LANG_WGSL_INSPECTOR_INSPECTOR_H_
