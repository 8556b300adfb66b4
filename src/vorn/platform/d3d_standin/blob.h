// Blobs: the byte buffers that the stand-in's compilers hand out (ID3DBlob, IDxcBlobEncoding).

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_BLOB_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_BLOB_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "vorn/platform/d3d_standin/com_object.h"

namespace vorn::platform::d3d_standin {

/// An FXC blob; its buffer pointer is null when it is empty.
class Blob final : public ComObject<ID3D10Blob, ID3D10Blob> {
  public:
    explicit Blob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    static Blob* FromText(std::string_view text) {
        return new Blob(std::vector<uint8_t>(text.begin(), text.end()));
    }

    LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
        return bytes_.empty() ? nullptr : bytes_.data();
    }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes_.size(); }

  private:
    std::vector<uint8_t> bytes_;
};

/// A DXC blob with a known code page (UTF-8 for text, none for bytecode).
class DxcBlob final : public ComObject<IDxcBlobEncoding, IDxcBlob, IDxcBlobEncoding> {
  public:
    DxcBlob(std::vector<uint8_t> bytes, UINT32 code_page)
        : bytes_(std::move(bytes)), code_page_(code_page) {}
    static DxcBlob* FromText(std::string_view text) {
        return new DxcBlob(std::vector<uint8_t>(text.begin(), text.end()), DXC_CP_UTF8);
    }

    LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
        return bytes_.empty() ? nullptr : bytes_.data();
    }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return bytes_.size(); }
    HRESULT STDMETHODCALLTYPE GetEncoding(BOOL* known, UINT32* code_page) override {
        if (known == nullptr || code_page == nullptr) {
            return E_POINTER;
        }
        *known = code_page_ != DXC_CP_ACP;
        *code_page = code_page_;
        return S_OK;
    }

  private:
    std::vector<uint8_t> bytes_;
    UINT32 code_page_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_BLOB_H_
