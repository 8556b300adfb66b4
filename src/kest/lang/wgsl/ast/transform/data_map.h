// Data and DataMap: the configuration and result records of transforms, one per record class.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_DATA_MAP_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_DATA_MAP_H_

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "kest/utils/casting/castable.h"

namespace kest::ast::transform {

/// The base of every record that a caller hands to a transform (its configuration) or that a
/// transform hands back (its results). Each record class declares its own class record, under
/// which a DataMap keeps it.
class Data : public Castable<Data> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Data);

    Data();
    Data(const Data&);
    virtual ~Data();
    Data& operator=(const Data&);
};

/// An owning map from a record class to one record of exactly that class. A record is found only
/// under the class it was added as: a record of a class derived from another record class is not
/// found under the base.
class DataMap {
  public:
    DataMap();
    /// Leaves `other` empty and usable.
    DataMap(DataMap&& other);
    /// Deletes this map's records, then takes over those of `other`, which is left empty.
    DataMap& operator=(DataMap&& other);
    DataMap(const DataMap&) = delete;
    DataMap& operator=(const DataMap&) = delete;
    ~DataMap();

    /// Stores a new T made from `args` under T's class record; a record already stored under it
    /// is deleted and replaced.
    template <typename T, typename... ARGS>
    void Add(ARGS&&... args) {
        static_assert(std::is_base_of_v<Data, T>, "T is not a transform record class");
        Put(&ClassInfo::Of<T>(), std::make_unique<T>(std::forward<ARGS>(args)...));
    }

    /// The record stored under T's class record, or null when there is none. Creates nothing.
    template <typename T>
    const T* Get() const {
        static_assert(std::is_base_of_v<Data, T>, "T is not a transform record class");
        return static_cast<const T*>(Find(&ClassInfo::Of<T>()));
    }

    /// The number of records held.
    size_t Count() const { return records_.size(); }

  private:
    void Put(const ClassInfo* key, std::unique_ptr<Data> record);
    const Data* Find(const ClassInfo* key) const;

    std::unordered_map<const ClassInfo*, std::unique_ptr<Data>> records_;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_DATA_MAP_H_
