// Binding options from a program: a walk over its module-scope resource variables.
#include "tools/stage_repeater/generate_bindings.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/texture.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/sem/global_variable.h"

namespace kest::cmd {
namespace {

using BindingPointSet = std::unordered_set<BindingPoint, spirv::writer::BindingPointHasher>;

// Calls `visit` with each module-scope variable that has a binding point, in declaration order.
template <typename VISIT>
void ForEachResourceVariable(const Program& program, VISIT&& visit) {
    // A program without a syntax tree gives no visits, so both functions below return empty maps
    // for it.
    if (program.AST() == nullptr) {
        return;
    }
    for (const ast::Variable* declaration : program.AST()->global_variables) {
        const auto* global = program.Sem().Get<sem::GlobalVariable>(declaration);
        // Variables such as var<private> and var<workgroup> have no binding point and are passed
        // over here.
        if (global == nullptr || !global->BindingPoint().has_value()) {
            continue;
        }
        visit(*global, *global->BindingPoint());
    }
}

// The next free binding number of each group: one past the highest seen, 0 for a new group.
class NextBindings {
  public:
    void See(const BindingPoint& point) {
        // A group seen for the first time starts at 0 through operator[]. The order of calls does
        // not matter: binding 7 sets the next number to 8, and a later binding 3 leaves it there.
        uint32_t& next = next_[point.group];
        if (next < point.binding + 1) {
            next = point.binding + 1;
        }
    }
    // Two more numbers in the group; returns the first.
    uint32_t TakeTwo(uint32_t group) {
        // A reference into the map, so the addition below is kept for the next call: with 2
        // stored, one call returns 2 and the following one returns 4.
        uint32_t& next = next_[group];
        const uint32_t first = next;
        next += 2;
        return first;
    }

  private:
    std::unordered_map<uint32_t, uint32_t> next_;
};

bool IsExternalTexture(const sem::GlobalVariable& variable) {
    // UnwrapRef takes off the variable's reference type, so that the test sees the type of the
    // resource itself.
    return Is<core::type::ExternalTexture>(variable.Type()->UnwrapRef());
}

}  // namespace

// Works in two passes. The walk enters every ordinary resource under its own point and only
// collects the external textures; their extra numbers are given out afterwards, when the highest
// binding of each group is known. With an external texture at binding 0 and a sampler declared
// later at binding 7, numbering during the walk would hand out 1 and 2, while the second pass
// gives 8 and 9.
spirv::writer::Bindings MakeSpirvBindings(const Program& program) {
    spirv::writer::Bindings bindings;
    BindingPointSet seen;
    NextBindings next;
    std::vector<BindingPoint> external_textures;
    ForEachResourceVariable(program,
                            [&](const sem::GlobalVariable& variable, const BindingPoint& point) {
                                // The set covers all kinds of resource together: after a uniform
                                // buffer at (0, 0), a storage buffer at (0, 0) gets no entry in
                                // any map.
                                if (!seen.insert(point).second) {
                                    return;
                                }
                                next.See(point);
                                if (IsExternalTexture(variable)) {
                                    // The point goes into `external_textures` alone, since the
                                    // switch below would otherwise be free to enter it as a handle
                                    // too.
                                    external_textures.push_back(point);
                                    return;
                                }
                                const core::type::Type* type = variable.Type()->UnwrapRef();
                                spirv::writer::BindingMap* map = nullptr;
                                switch (variable.AddressSpace()) {
                                    case core::AddressSpace::kUniform:
                                        map = &bindings.uniform;
                                        break;
                                    case core::AddressSpace::kStorage:
                                        map = &bindings.storage;
                                        break;
                                    case core::AddressSpace::kHandle:
                                        if (Is<core::type::Sampler>(type)) {
                                            map = &bindings.sampler;
                                        } else if (Is<core::type::StorageTexture>(type)) {
                                            map = &bindings.storage_texture;
                                        } else if (Is<core::type::Texture>(type)) {
                                            map = &bindings.texture;
                                        }
                                        break;
                                    // Other address spaces leave `map` null, and the variable gets
                                    // no entry.
                                    default:
                                        break;
                                }
                                if (map != nullptr) {
                                    map->emplace(point, point);
                                }
                            });
    // Textures of one group take their pairs in declaration order: with bindings 0 and 1 both
    // external, the first gets 2 and 3, the second 4 and 5.
    for (const BindingPoint& point : external_textures) {
        const uint32_t first = next.TakeTwo(point.group);
        // The initializer lists the parameters first, then plane 0, then plane 1, which is why
        // first + 1 stands before first. Plane 0 keeps the texture's own point.
        bindings.external_texture.emplace(
            point, spirv::writer::ExternalTextureBinding{BindingPoint{point.group, first + 1},
                                                         point, BindingPoint{point.group, first}});
    }
    return bindings;
}

// The same two passes as in MakeSpirvBindings, but without a set of seen points: a second external
// texture at one point is collected again and takes a pair of its own.
hlsl::writer::ExternalTextureOptions::BindingsMap MakeExternalTextureBindings(
    const Program& program) {
    hlsl::writer::ExternalTextureOptions::BindingsMap map;
    NextBindings next;
    std::vector<BindingPoint> external_textures;
    ForEachResourceVariable(program,
                            [&](const sem::GlobalVariable& variable, const BindingPoint& point) {
                                next.See(point);
                                if (IsExternalTexture(variable)) {
                                    external_textures.push_back(point);
                                }
                            });
    for (const BindingPoint& point : external_textures) {
        const uint32_t first = next.TakeTwo(point.group);
        // Assignment lets a later declaration replace an earlier one, where emplace would keep the
        // first. Here plane 1 comes before the parameters, the reverse of the SPIR-V initializer.
        map[point] = hlsl::writer::ExternalTextureOptions::BindingPoints{
            BindingPoint{point.group, first}, BindingPoint{point.group, first + 1}};
    }
    return map;
}

}  // namespace kest::cmd
