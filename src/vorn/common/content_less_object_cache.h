// A set of live objects found by their content, holding only weak references to them.

#ifndef SRC_VORN_COMMON_CONTENT_LESS_OBJECT_CACHE_H_
#define SRC_VORN_COMMON_CONTENT_LESS_OBJECT_CACHE_H_

#include <cstddef>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/non_copyable.h"
#include "vorn/common/ref_counted.h"
#include "vorn/common/weak_ref.h"

namespace vorn {

template <typename T>
class ContentLessObjectCache;

namespace detail {

class ContentLessObjectCacheableBase {
  public:
    virtual ~ContentLessObjectCacheableBase() = default;
};

}  // namespace detail

/// Base of a kind T whose objects a ContentLessObjectCache may hold. T derives from `RefCounted`
/// (listed first) and supplies `uint64_t GetContentHash() const` and
/// `static bool EqualForCache(const T* a, const T* b)` over the content that makes two objects
/// interchangeable. A cached object must leave its cache (`Uncache`) when it is ended.
template <typename T>
class ContentLessObjectCacheable : public detail::ContentLessObjectCacheableBase,
                                   public WeakRefSupport<T> {
  public:
    /// Whether the object is the one its cache hands out.
    bool IsCachedReference() const { return cache_ != nullptr; }

    /// Leaves the cache that holds the object, if any.
    void Uncache() {
        if (cache_ != nullptr) {
            cache_->Erase(static_cast<T*>(this));
        }
    }

  private:
    friend class ContentLessObjectCache<T>;

    ContentLessObjectCache<T>* cache_ = nullptr;
};

/// The key of a cache entry: an object to compare content with (blueprint, for `Find`), a stored
/// entry (a weak reference and the hash taken when it was inserted), or an object leaving its
/// cache (identity, for `Erase`).
template <typename T>
class ContentLessObjectCacheKey {
  public:
    struct Blueprint {
        T* object;
    };
    struct Entry {
        WeakRef<T> object;
        uint64_t hash;
    };
    struct Identity {
        T* object;
    };

    explicit ContentLessObjectCacheKey(Blueprint blueprint) : key_(blueprint) {}
    explicit ContentLessObjectCacheKey(Entry entry) : key_(std::move(entry)) {}
    explicit ContentLessObjectCacheKey(Identity identity) : key_(identity) {}

    uint64_t Hash() const {
        if (const Entry* entry = std::get_if<Entry>(&key_)) {
            return entry->hash;
        }
        return Pointer()->GetContentHash();
    }

    bool IsIdentity() const { return std::holds_alternative<Identity>(key_); }
    const Entry* GetEntry() const { return std::get_if<Entry>(&key_); }
    /// The object of a blueprint or identity key.
    T* Pointer() const {
        if (const Blueprint* blueprint = std::get_if<Blueprint>(&key_)) {
            return blueprint->object;
        }
        return std::get<Identity>(key_).object;
    }

  private:
    std::variant<Blueprint, Entry, Identity> key_;
};

/// Objects of kind T that are alive, found by content. The cache never keeps an object alive: an
/// entry whose object is dying can be neither found nor matched, and the object erases its entry
/// when it is ended. Each operation holds the cache's mutex for its whole lookup, and releases
/// the references it made for comparing only after unlocking, because the last release of a
/// cached object erases it from this same cache.
template <typename T>
class ContentLessObjectCache : public NonCopyable {
  public:
    ContentLessObjectCache() : entries_(0, KeyHash{}, KeyEqual{this}) {}
    ~ContentLessObjectCache() = default;

    /// The live object whose content equals that of `blueprint`, or null.
    Ref<T> Find(T* blueprint) {
        TemporaryReferences temporaries;
        Ref<T> result;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            temporaries_ = &temporaries;
            auto found = entries_.find(Key(typename Key::Blueprint{blueprint}));
            if (found != entries_.end()) {
                result = found->GetEntry()->object.Promote();
            }
            temporaries_ = nullptr;
        }
        return result;
    }

    /// Adds `object` unless a live object of equal content is there already. Returns the object
    /// the cache now holds for that content, and whether it is `object`.
    std::pair<Ref<T>, bool> Insert(T* object) {
        TemporaryReferences temporaries;
        std::pair<Ref<T>, bool> result;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            temporaries_ = &temporaries;
            Key key(typename Key::Entry{WeakRef<T>(object), object->GetContentHash()});
            auto [position, inserted] = entries_.insert(key);
            if (inserted) {
                object->cache_ = this;
                result = {Ref<T>(object), true};
            } else if (Ref<T> existing = position->GetEntry()->object.Promote()) {
                result = {std::move(existing), false};
            } else {
                // The equal object is dying; its own Erase finds nothing once this replaces it.
                entries_.erase(position);
                entries_.insert(std::move(key));
                object->cache_ = this;
                result = {Ref<T>(object), true};
            }
            temporaries_ = nullptr;
        }
        return result;
    }

    /// Removes the entry of exactly this object, if there is one.
    void Erase(T* object) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(Key(typename Key::Identity{object}));
        if (found != entries_.end()) {
            object->cache_ = nullptr;
            entries_.erase(found);
        }
    }

    bool Empty() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.empty();
    }

  private:
    using Key = ContentLessObjectCacheKey<T>;

    // Room for a few references before it allocates.
    class TemporaryReferences {
      public:
        TemporaryReferences() { references_.reserve(4); }
        void Add(Ref<T> reference) { references_.push_back(std::move(reference)); }

      private:
        std::vector<Ref<T>> references_;
    };

    struct KeyHash {
        size_t operator()(const Key& key) const { return static_cast<size_t>(key.Hash()); }
    };

    struct KeyEqual {
        ContentLessObjectCache* cache;

        bool operator()(const Key& a, const Key& b) const {
            bool identity = a.IsIdentity() || b.IsIdentity();
            const T* pa = cache->Unwrap(a, identity);
            const T* pb = cache->Unwrap(b, identity);
            if (pa == nullptr || pb == nullptr) {
                return false;
            }
            return identity ? pa == pb : T::EqualForCache(pa, pb);
        }
    };

    // The object a key stands for. Stored entries are promoted for a content comparison, and the
    // reference is kept until the operation has unlocked; an identity comparison only peeks.
    const T* Unwrap(const Key& key, bool identity) const {
        const typename Key::Entry* entry = key.GetEntry();
        if (entry == nullptr) {
            return key.Pointer();
        }
        if (identity) {
            return static_cast<const T*>(entry->object.PeekValue());
        }
        Ref<T> strong = entry->object.Promote();
        const T* pointer = strong.Get();
        if (strong != nullptr) {
            temporaries_->Add(std::move(strong));
        }
        return pointer;
    }

    std::mutex mutex_;
    std::unordered_set<Key, KeyHash, KeyEqual> entries_;
    TemporaryReferences* temporaries_ = nullptr;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_CONTENT_LESS_OBJECT_CACHE_H_
