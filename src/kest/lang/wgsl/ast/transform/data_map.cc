// Data and DataMap: storing, replacing and finding records by their class record.

#include "kest/lang/wgsl/ast/transform/data_map.h"

namespace kest::ast::transform {

Data::Data() = default;
Data::Data(const Data&) = default;
Data::~Data() = default;
Data& Data::operator=(const Data&) = default;

DataMap::DataMap() = default;

DataMap::DataMap(DataMap&& other) : records_(std::move(other.records_)) {
    // A moved-from standard map is only "valid"; the map promises to be empty.
    other.records_.clear();
}

DataMap& DataMap::operator=(DataMap&& other) {
    if (this != &other) {
        records_.clear();
        records_ = std::move(other.records_);
        other.records_.clear();
    }
    return *this;
}

DataMap::~DataMap() = default;

void DataMap::Put(const ClassInfo* key, std::unique_ptr<Data> record) {
    records_[key] = std::move(record);
}

const Data* DataMap::Find(const ClassInfo* key) const {
    auto found = records_.find(key);
    return found != records_.end() ? found->second.get() : nullptr;
}

}  // namespace kest::ast::transform
