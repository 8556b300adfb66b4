// PrivateData: the data that DXGI and Direct3D 12 objects keep under a GUID for their users.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_PRIVATE_DATA_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_PRIVATE_DATA_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// Set and read as the platform's SetPrivateData and GetPrivateData: null data removes, a read
/// without room answers the size, a read with too little room DXGI_ERROR_MORE_DATA.
class PrivateData {
  public:
    HRESULT Set(REFGUID guid, UINT size, const void* data) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (data == nullptr) {
            entries_.erase(Key(guid));
            return S_OK;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        entries_[Key(guid)] = std::vector<uint8_t>(bytes, bytes + size);
        return S_OK;
    }

    HRESULT Get(REFGUID guid, UINT* size, void* data) {
        if (size == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(Key(guid));
        if (found == entries_.end()) {
            *size = 0;
            return DXGI_ERROR_NOT_FOUND;
        }
        if (data != nullptr) {
            if (*size < found->second.size()) {
                *size = static_cast<UINT>(found->second.size());
                return DXGI_ERROR_MORE_DATA;
            }
            std::memcpy(data, found->second.data(), found->second.size());
        }
        *size = static_cast<UINT>(found->second.size());
        return S_OK;
    }

  private:
    static std::vector<uint8_t> Key(REFGUID guid) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&guid);
        return std::vector<uint8_t>(bytes, bytes + sizeof(GUID));
    }

    std::mutex mutex_;
    std::map<std::vector<uint8_t>, std::vector<uint8_t>> entries_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_PRIVATE_DATA_H_
