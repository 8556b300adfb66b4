// Tests of BlobCache: storing, loading and the checks on loaded values.

#include "vorn/native/blob_cache.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vorn/native/pipeline_cache.h"
#include "vorn/platform/platform.h"

namespace vorn::native {
namespace {

// The embedder's cache: a map from key bytes to value bytes.
class MapCache : public platform::CachingInterface {
  public:
    // Answers both halves of the cache's exchange: with a null `value` it reports the size,
    // otherwise it copies what fits and reports the size again. A missing key gives 0, which
    // `BlobCache` takes as a miss.
    size_t LoadData(const void* key, size_t key_size, void* value, size_t value_size) override {
        ++loads;
        auto found = entries.find(std::string(static_cast<const char*>(key), key_size));
        if (found == entries.end()) {
            return 0;
        }
        // A reference, so that the append below changes the stored entry itself.
        std::string& stored = found->second;
        if (value != nullptr) {
            std::memcpy(value, stored.data(), std::min(value_size, stored.size()));
            if (replace_between_reads) {
                // Another writer replaced the value after the size was asked for.
                stored += "more";
            }
        }
        // Read after the append: "abc" is reported as 3 bytes first and as 7 on the second call.
        return stored.size();
    }
    void StoreData(const void* key,
                   size_t key_size,
                   const void* value,
                   size_t value_size) override {
        ++stores;
        entries[std::string(static_cast<const char*>(key), key_size)] =
            std::string(static_cast<const char*>(value), value_size);
    }

    std::map<std::string, std::string> entries;
    int loads = 0;
    int stores = 0;
    bool replace_between_reads = false;
};

// Gives a key in the form `MapCache` indexes by, so a test can look into `entries` without going
// through the cache.
std::string KeyBytes(const CacheKey& key) {
    return std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

CacheKey Key(const char* text) {
    CacheKey key;
    stream::StreamIn(&key, std::string(text));
    return key;
}

TEST(BlobCache, WithoutAnInterfaceNothingIsStoredOrFound) {
    BlobCache cache(nullptr);
    cache.Store(Key("k"), CreateBlob(std::vector<uint8_t>{1}));
    EXPECT_TRUE(cache.Load(Key("k")).Empty());
}

TEST(BlobCache, StoredBytesLoadBackUnderTheirKey) {
    // Declared before the cache, which keeps a plain pointer to it, so it is destroyed after the
    // cache.
    MapCache embedder;
    BlobCache cache(&embedder);
    EXPECT_TRUE(cache.Load(Key("missing")).Empty());
    cache.Store(Key("k"), 3, "abc");
    Blob blob = cache.Load(Key("k"));
    ASSERT_EQ(blob.Size(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob.Data()), 3), "abc");
}

TEST(BlobCache, AValueThatChangesBetweenTheTwoReadsIsAMiss) {
    MapCache embedder;
    BlobCache cache(&embedder);
    cache.Store(Key("k"), 3, "abc");
    // Set after the store, so the entry exists and the size query succeeds; the miss comes from
    // the second read alone.
    embedder.replace_between_reads = true;
    EXPECT_TRUE(cache.Load(Key("k")).Empty());
}

// A backend cache that serialises a fixed text, or nothing.
class FixedPipelineCache : public PipelineCacheBase {
  public:
    FixedPipelineCache(BlobCache* cache, const CacheKey& key, std::string data)
        : PipelineCacheBase(cache, key), data_(std::move(data)) {}

  private:
    // Empty text makes an empty blob, which is a success and not an error.
    MaybeError SerializeToBlobImpl(Blob* blob) override {
        *blob = CreateBlob(std::vector<uint8_t>(data_.begin(), data_.end()));
        return {};
    }

    std::string data_;
};

TEST(PipelineCache, AHitStoresNothingAndAMissStoresTheSerialisedCache) {
    MapCache embedder;
    BlobCache cache(&embedder);
    // Nothing is stored under the key yet, so `Initialize` returns an empty blob and the flush has
    // to write.
    Ref<PipelineCacheBase> missing = AcquireRef(new FixedPipelineCache(&cache, Key("p"), "native"));
    EXPECT_TRUE(missing->Initialize().Empty());
    EXPECT_FALSE(missing->CacheHit());
    EXPECT_TRUE(missing->FlushIfNeeded().IsSuccess());
    EXPECT_EQ(embedder.entries.at(KeyBytes(Key("p"))), "native");

    // Same key, different text. The 6 bytes loaded are "native", not the 5 of "newer", so they
    // come from the store.
    Ref<PipelineCacheBase> found = AcquireRef(new FixedPipelineCache(&cache, Key("p"), "newer"));
    EXPECT_EQ(found->Initialize().Size(), 6u);
    EXPECT_TRUE(found->CacheHit());
    // The count is taken just before the flush, so the check does not depend on how many stores
    // came earlier.
    int stores = embedder.stores;
    EXPECT_TRUE(found->FlushIfNeeded().IsSuccess());
    EXPECT_EQ(embedder.stores, stores);
}

TEST(PipelineCache, AnEmptySerialisationStoresNothing) {
    MapCache embedder;
    BlobCache cache(&embedder);
    Ref<PipelineCacheBase> empty = AcquireRef(new FixedPipelineCache(&cache, Key("e"), ""));
    empty->Initialize();
    // `Flush` is called directly, without the check for a hit, so the empty serialisation itself
    // must keep the store from happening.
    EXPECT_TRUE(empty->Flush().IsSuccess());
    EXPECT_EQ(embedder.stores, 0);
}

}  // namespace
}  // namespace vorn::native
