// SubresourceStorage: one value per aspect, array layer and mip level of a texture, compressed.

#ifndef SRC_VORN_NATIVE_SUBRESOURCE_STORAGE_H_
#define SRC_VORN_NATIVE_SUBRESOURCE_STORAGE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "vorn/common/assert.h"
#include "vorn/native/error.h"
#include "vorn/native/subresource.h"

// One value of T for each (aspect, array layer, mip level) of a texture, stored compressed: one
// value for a whole aspect while all its subresources agree, else one per array layer while all
// the levels of that layer agree, else one per level. A storage that never saw a partial update
// allocates nothing beyond its fixed part. The trackers keep texture usages in it; backends keep
// their own per-subresource state.

namespace vorn::native {

// Keeps per-subresource state at the coarsest of three levels that can represent it: aspect, layer
// or single mip level. `Update` splits an aspect or layer only when a range covers part of it, and
// tries to join the pieces again after a visit that covered the whole. `Merge` is built on
// `Update`, while `Iterate` and `Get` only read, testing the aspect flag first and the layer flag
// second. That order is essential: the layer arrays do not exist until the first split, and a
// value slot is meaningful only when the flags above it say so.
template <typename T>
class SubresourceStorage {
  public:
    /// Every aspect compressed, holding `initial`.
    SubresourceStorage(Aspect aspects,
                       uint32_t array_layer_count,
                       uint32_t mip_level_count,
                       T initial = {})
        : aspects_(aspects),
          mip_level_count_(mip_level_count),
          array_layer_count_(array_layer_count) {
        // The counts are kept in 16 and 8 bits, so larger ones would be cut short and every slot
        // computed from them would be wrong.
        VORN_ASSERT(array_layer_count <= UINT16_MAX && mip_level_count <= UINT8_MAX);
        aspect_compressed_.fill(true);
        aspect_values_.fill(initial);
    }

    // Moving hands over the arrays but leaves the flags behind, so a moved-from storage should
    // only be assigned to or destroyed.
    SubresourceStorage(SubresourceStorage&&) = default;
    SubresourceStorage& operator=(SubresourceStorage&&) = default;
    SubresourceStorage(const SubresourceStorage& other) { *this = other; }
    SubresourceStorage& operator=(const SubresourceStorage& other) {
        // Without this test, self-assignment would free the arrays below before they could be
        // copied.
        if (&other != this) {
            aspects_ = other.aspects_;
            mip_level_count_ = other.mip_level_count_;
            array_layer_count_ = other.array_layer_count_;
            aspect_compressed_ = other.aspect_compressed_;
            aspect_values_ = other.aspect_values_;
            layer_compressed_.reset();
            values_.reset();
            if (other.values_ != nullptr) {
                // Computed from this object's own fields, which is why the aspects and counts are
                // copied first.
                size_t layers = LayerSlotCount();
                size_t values = layers * mip_level_count_;
                layer_compressed_ = std::make_unique<bool[]>(layers);
                values_ = std::make_unique<T[]>(values);
                std::copy(other.layer_compressed_.get(), other.layer_compressed_.get() + layers,
                          layer_compressed_.get());
                std::copy(other.values_.get(), other.values_.get() + values, values_.get());
            }
        }
        return *this;
    }

    Aspect GetAspects() const { return aspects_; }
    uint32_t GetArrayLayerCount() const { return array_layer_count_; }
    uint32_t GetMipLevelCount() const { return mip_level_count_; }

    /// Applies `f(range, value&)` to every subresource of `range`, to a whole aspect or layer at
    /// once where it can.
    template <typename F>
    void Update(const SubresourceRange& range, F&& f) {
        // The range must lie within the storage's aspects, layers and levels, as slots are
        // computed straight from it. Only a range that starts at 0 and spans the full count
        // qualifies for the whole-aspect or whole-layer shortcuts.
        bool all_levels = range.baseMipLevel == 0 && range.levelCount == mip_level_count_;
        bool all_layers = range.baseArrayLayer == 0 && range.layerCount == array_layer_count_;
        for (Aspect aspect : IterateAspects(range.aspects)) {
            uint8_t index = GetAspectIndex(aspect);
            if (aspect_compressed_[index]) {
                if (all_levels && all_layers) {
                    // One call stands for the whole aspect, so `f` must derive the new value from
                    // the old one and the range it is given, not count its calls.
                    f(SubresourceRange(aspect, 0, array_layer_count_, 0, mip_level_count_),
                      aspect_values_[index]);
                    continue;
                }
                // Part of the aspect is about to differ, so its value is first spread over the
                // layers; the untouched layers keep it.
                DecompressAspect(index);
            }
            for (uint32_t layer = range.baseArrayLayer;
                 layer < range.baseArrayLayer + range.layerCount; ++layer) {
                size_t slot = LayerSlot(index, layer);
                if (layer_compressed_[slot]) {
                    // A compressed layer updated over its full height stays compressed, with one
                    // call to `f`. Otherwise it is split. With 4 levels and a range of level 2
                    // only, the old value is copied to levels 1 to 3 and `f` is then called for
                    // level 2 alone.
                    if (all_levels) {
                        f(SubresourceRange(aspect, layer, 1, 0, mip_level_count_),
                          LayerValue(slot));
                        continue;
                    }
                    DecompressLayer(slot);
                }
                for (uint32_t level = range.baseMipLevel;
                     level < range.baseMipLevel + range.levelCount; ++level) {
                    f(SubresourceRange::MakeSingle(aspect, layer, level), Value(slot, level));
                }
                // Only a visit to all levels pays for the comparison. Equal values reached through
                // separate partial updates therefore stay stored per level until a later update
                // covers the full layer.
                if (all_levels) {
                    RecompressLayer(slot);
                }
            }
            // Runs after the layers have had their own chance to join, since an aspect can only
            // join when its layers are all compressed.
            if (all_levels && all_layers) {
                RecompressAspect(index);
            }
        }
    }

    /// Combines `other`, a storage of the same texture, subresource by subresource through
    /// `f(range, value&, other_value)`.
    template <typename U, typename F>
    void Merge(const SubresourceStorage<U>& other, F&& f) {
        // Both storages must have the same aspects and dimensions, because slots computed from
        // this one are used to index `other`.
        for (Aspect aspect : IterateAspects(aspects_)) {
            uint8_t index = GetAspectIndex(aspect);
            if (other.aspect_compressed_[index]) {
                const U& other_value = other.aspect_values_[index];
                // A single value on the other side applies to the full aspect, so `Update` can
                // keep this side compressed or join it again.
                Update(
                    SubresourceRange(aspect, 0, array_layer_count_, 0, mip_level_count_),
                    [&](const SubresourceRange& range, T& value) { f(range, value, other_value); });
                continue;
            }
            if (aspect_compressed_[index]) {
                DecompressAspect(index);
            }
            for (uint32_t layer = 0; layer < array_layer_count_; ++layer) {
                // From here on the other side's granularity drives the walk: a compressed layer of
                // `other` is merged in one `Update`, and a split layer level by level. Because
                // these updates cover one layer at a time, a texture with several layers is not
                // joined back into one aspect value here, even if the results agree.
                size_t slot = LayerSlot(index, layer);
                if (other.layer_compressed_[slot]) {
                    const U& other_value = other.LayerValue(slot);
                    Update(SubresourceRange(aspect, layer, 1, 0, mip_level_count_),
                           [&](const SubresourceRange& range, T& value) {
                               f(range, value, other_value);
                           });
                    continue;
                }
                for (uint32_t level = 0; level < mip_level_count_; ++level) {
                    const U& other_value = other.Value(slot, level);
                    Update(SubresourceRange::MakeSingle(aspect, layer, level),
                           [&](const SubresourceRange& range, T& value) {
                               f(range, value, other_value);
                           });
                }
            }
        }
    }

    /// Visits every stored value with `f(range, value)`, which returns a `MaybeError`; stops at
    /// the first error.
    template <typename F>
    MaybeError Iterate(F&& f) const {
        // The ranges passed to `f` do not overlap and together cover the storage, going by aspect,
        // then layer, then level. Their sizes reflect the current compression, so the same
        // contents can arrive in a different number of calls.
        for (Aspect aspect : IterateAspects(aspects_)) {
            uint8_t index = GetAspectIndex(aspect);
            if (aspect_compressed_[index]) {
                VORN_TRY(f(SubresourceRange(aspect, 0, array_layer_count_, 0, mip_level_count_),
                           aspect_values_[index]));
                continue;
            }
            for (uint32_t layer = 0; layer < array_layer_count_; ++layer) {
                size_t slot = LayerSlot(index, layer);
                if (layer_compressed_[slot]) {
                    VORN_TRY(f(SubresourceRange(aspect, layer, 1, 0, mip_level_count_),
                               LayerValue(slot)));
                    continue;
                }
                for (uint32_t level = 0; level < mip_level_count_; ++level) {
                    VORN_TRY(
                        f(SubresourceRange::MakeSingle(aspect, layer, level), Value(slot, level)));
                }
            }
        }
        return {};
    }

    /// The value of one subresource.
    const T& Get(Aspect aspect, uint32_t array_layer, uint32_t mip_level) const {
        // The result refers into the storage. A later `Update` may move the live value to another
        // slot, so the reference should not be kept across one.
        uint8_t index = GetAspectIndex(aspect);
        if (aspect_compressed_[index]) {
            return aspect_values_[index];
        }
        size_t slot = LayerSlot(index, array_layer);
        if (layer_compressed_[slot]) {
            return LayerValue(slot);
        }
        return Value(slot, mip_level);
    }

    bool IsAspectCompressedForTesting(Aspect aspect) const {
        return aspect_compressed_[GetAspectIndex(aspect)];
    }
    bool IsLayerCompressedForTesting(Aspect aspect, uint32_t layer) const {
        uint8_t index = GetAspectIndex(aspect);
        // The aspect flag has to be tested first, as the layer array may still be null while the
        // aspect is compressed.
        return aspect_compressed_[index] || layer_compressed_[LayerSlot(index, layer)];
    }

  private:
    // `Merge` reads the private flags and values of a storage with another value type, which is a
    // separate class.
    template <typename U>
    friend class SubresourceStorage;

    // The single aspects of a set, lowest bit first.
    struct AspectRange {
        // The remaining bits are the whole state. For Depth|Stencil, 0b110, dereferencing isolates
        // the lowest bit, 0b010 (Depth); incrementing clears it, leaving 0b100 (Stencil); the next
        // increment gives 0, which equals `end()`. An empty set starts out equal to `end()`.
        struct Iterator {
            uint8_t bits;
            Aspect operator*() const { return static_cast<Aspect>(bits & (~bits + 1)); }
            Iterator& operator++() {
                bits &= bits - 1;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return bits != other.bits; }
        };
        uint8_t bits;
        Iterator begin() const { return {bits}; }
        Iterator end() const { return {0}; }
    };
    static AspectRange IterateAspects(Aspect aspects) {
        return {static_cast<uint8_t>(static_cast<uint8_t>(aspects) & 0x3F)};
    }

    // A stencil-only storage counts two aspects here: with 3 layers it has 6 slots and uses slots
    // 3 to 5, because the index of Stencil is 1.
    size_t LayerSlotCount() const { return size_t{GetAspectCount(aspects_)} * array_layer_count_; }
    // Layers of one aspect are adjacent, and so are the levels of one layer. With 6 layers and 4
    // levels, aspect index 1 and layer 2 give slot 8, whose values are at 32 to 35.
    size_t LayerSlot(uint8_t aspect_index, uint32_t layer) const {
        return size_t{aspect_index} * array_layer_count_ + layer;
    }
    // A compressed layer keeps its value in the place of level 0; the places of its other levels
    // may hold outdated values.
    T& LayerValue(size_t slot) { return values_[slot * mip_level_count_]; }
    const T& LayerValue(size_t slot) const { return values_[slot * mip_level_count_]; }
    T& Value(size_t slot, uint32_t level) { return values_[slot * mip_level_count_ + level]; }
    const T& Value(size_t slot, uint32_t level) const {
        return values_[slot * mip_level_count_ + level];
    }

    // Fills only the level 0 place of each layer, which is enough while the layers are compressed.
    void DecompressAspect(uint8_t index) {
        aspect_compressed_[index] = false;
        if (values_ == nullptr) {
            size_t layers = LayerSlotCount();
            layer_compressed_ = std::make_unique<bool[]>(layers);
            // Flags are set only when the arrays are created. On a later split they are still true
            // for this aspect, since `RecompressAspect` joins it only when they all are.
            std::fill(layer_compressed_.get(), layer_compressed_.get() + layers, true);
            values_ = std::make_unique<T[]>(layers * mip_level_count_);
        }
        for (uint32_t layer = 0; layer < array_layer_count_; ++layer) {
            LayerValue(LayerSlot(index, layer)) = aspect_values_[index];
        }
    }

    void DecompressLayer(size_t slot) {
        layer_compressed_[slot] = false;
        // Level 0 already holds the layer's value, so copying starts at level 1.
        for (uint32_t level = 1; level < mip_level_count_; ++level) {
            Value(slot, level) = LayerValue(slot);
        }
    }

    void RecompressLayer(size_t slot) {
        for (uint32_t level = 1; level < mip_level_count_; ++level) {
            // Uses T's `==`; values that compare equal are treated as interchangeable, and the one
            // at level 0 survives.
            if (!(Value(slot, level) == LayerValue(slot))) {
                return;
            }
        }
        layer_compressed_[slot] = true;
    }

    void RecompressAspect(uint8_t index) {
        size_t first = LayerSlot(index, 0);
        for (uint32_t layer = 0; layer < array_layer_count_; ++layer) {
            size_t slot = LayerSlot(index, layer);
            // The flag is tested before the value because level 0 speaks for a layer only while
            // that layer is compressed.
            if (!layer_compressed_[slot] || !(LayerValue(slot) == LayerValue(first))) {
                return;
            }
        }
        // The per-aspect value went out of date while the aspect was split, so it is refreshed
        // before the flag makes it current again. The arrays stay allocated for the next split.
        aspect_values_[index] = LayerValue(first);
        aspect_compressed_[index] = true;
    }

    Aspect aspects_;
    uint8_t mip_level_count_;
    uint16_t array_layer_count_;
    // Indexed by `GetAspectIndex`, like the values below, which count only while the matching flag
    // is true.
    std::array<bool, 2> aspect_compressed_;
    std::array<T, 2> aspect_values_;
    // Both arrays are null until the first split and are created together, covering the slots of
    // all aspects at once.
    std::unique_ptr<bool[]> layer_compressed_;
    std::unique_ptr<T[]> values_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_SUBRESOURCE_STORAGE_H_
