// Adapter: the stand-in's IDXGIAdapter3, one per adapter profile.

#include "vorn/platform/d3d_standin/dxgi_adapter.h"

#include <string>

#include "absl/strings/str_format.h"

namespace vorn::platform::d3d_standin {
namespace {

// The description's UTF-8 decoded into the platform's wide characters, cut to fit with its
// terminator; an ill-formed byte becomes U+FFFD.
template <size_t N>
void CopyDescription(const std::string& utf8, WCHAR (&out)[N]) {
    size_t written = 0;
    // One element stays reserved for the terminator, so the write after the loop is in bounds even
    // when the text was cut.
    for (size_t i = 0; i < utf8.size() && written + 1 < N;) {
        auto byte = static_cast<uint8_t>(utf8[i]);
        uint32_t code_point = 0xFFFD;
        // The lead byte gives the length of the sequence. Length 0 marks a byte that cannot start
        // one, such as a stray continuation byte 0x80; it is stepped over singly and leaves
        // U+FFFD.
        size_t length = byte < 0x80           ? 1
                        : (byte >> 5) == 0x6  ? 2
                        : (byte >> 4) == 0xE  ? 3
                        : (byte >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 1) {
            code_point = byte;
        } else if (length > 1 && i + length <= utf8.size()) {
            // The mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for two,
            // three or four bytes. For E2 82 AC it leaves 2, and the loop then adds six bits at a
            // time to reach 0x20AC.
            code_point = byte & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                auto next = static_cast<uint8_t>(utf8[i + k]);
                if ((next & 0xC0) != 0x80) {
                    code_point = 0xFFFD;
                    // Only the bytes before the offending one are consumed, so that one is decoded
                    // afresh: E2 41 42 gives U+FFFD, then "AB".
                    length = k;
                    break;
                }
                code_point = (code_point << 6) | (next & 0x3F);
            }
        }
        i += length == 0 ? 1 : length;
        if constexpr (sizeof(WCHAR) == 2) {
            if (code_point >= 0x10000) {
                // A surrogate pair needs two elements besides the terminator. If they are not
                // there the text ends, as half a pair would be ill-formed.
                if (written + 2 >= N) {
                    break;
                }
                // U+1F600 leaves 0xF600, whose upper part 0x3D gives D83D and whose lower ten bits
                // 0x200 give DE00. The second half is written by the common line below.
                code_point -= 0x10000;
                out[written++] = static_cast<WCHAR>(0xD800 + (code_point >> 10));
                code_point = 0xDC00 + (code_point & 0x3FF);
            }
        }
        out[written++] = static_cast<WCHAR>(code_point);
    }
    out[written] = 0;
}

}  // namespace

Adapter::Adapter(IUnknown* factory, AdapterProfile profile)
    : DxgiObject(factory), profile_(std::move(profile)) {}

// Source of all three description calls, which check the pointer before coming here. The structure
// is cleared first, so fields that the profile does not cover read as zero.
void Adapter::FillDescription(DXGI_ADAPTER_DESC2* desc) const {
    *desc = {};
    CopyDescription(profile_.description, desc->Description);
    desc->VendorId = profile_.vendor_id;
    desc->DeviceId = profile_.device_id;
    desc->SubSysId = profile_.subsystem_id;
    desc->Revision = profile_.revision;
    desc->DedicatedVideoMemory = profile_.dedicated_video_memory;
    desc->SharedSystemMemory = profile_.shared_system_memory;
    desc->AdapterLuid = {profile_.luid_low, profile_.luid_high};
    desc->Flags = profile_.software ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
}

// No index has an output, so a caller's enumeration loop ends at its first step.
HRESULT Adapter::EnumOutputs(UINT, IDXGIOutput** result) {
    if (result != nullptr) {
        *result = nullptr;
    }
    return DXGI_ERROR_NOT_FOUND;
}

HRESULT Adapter::GetDesc(DXGI_ADAPTER_DESC* desc) {
    Runtime::Get().GetCallLog().Record("IDXGIAdapter::GetDesc");
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    // A negative HRESULT is a failure. A profile can thus make the description calls fail, and the
    // caller's structure is then left untouched.
    if (profile_.get_desc_result < 0) {
        return profile_.get_desc_result;
    }
    DXGI_ADAPTER_DESC2 full;
    FillDescription(&full);
    // The older structure has the same leading fields as DXGI_ADAPTER_DESC2, so copying its size
    // fills it and leaves off the later ones. GetDesc1 relies on the same layout and gets Flags in
    // addition.
    std::memcpy(desc, &full, sizeof(*desc));
    return S_OK;
}

HRESULT Adapter::GetDesc1(DXGI_ADAPTER_DESC1* desc) {
    Runtime::Get().GetCallLog().Record("IDXGIAdapter1::GetDesc1");
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    if (profile_.get_desc_result < 0) {
        return profile_.get_desc_result;
    }
    DXGI_ADAPTER_DESC2 full;
    FillDescription(&full);
    std::memcpy(desc, &full, sizeof(*desc));
    return S_OK;
}

HRESULT Adapter::GetDesc2(DXGI_ADAPTER_DESC2* desc) {
    if (desc == nullptr) {
        return E_INVALIDARG;
    }
    if (profile_.get_desc_result < 0) {
        return profile_.get_desc_result;
    }
    FillDescription(desc);
    return S_OK;
}

HRESULT Adapter::CheckInterfaceSupport(REFGUID guid, LARGE_INTEGER* umd_version) {
    bool asks_device = guid == __uuidof(IDXGIDevice);
    Runtime::Get().GetCallLog().Record(absl::StrFormat("IDXGIAdapter::CheckInterfaceSupport(%s)",
                                                       asks_device ? "IDXGIDevice" : "other"));
    if (!asks_device) {
        return DXGI_ERROR_UNSUPPORTED;
    }
    // A profile without a driver version answers with its configured result and does not write the
    // version.
    if (!profile_.driver_version.has_value()) {
        return profile_.query_driver_version_result;
    }
    // The version is optional: with a null pointer the call just tells whether the interface is
    // supported.
    if (umd_version != nullptr) {
        umd_version->QuadPart = static_cast<int64_t>(*profile_.driver_version);
    }
    return S_OK;
}

HRESULT Adapter::RegisterHardwareContentProtectionTeardownStatusEvent(HANDLE, DWORD*) {
    return E_NOTIMPL;
}

void Adapter::UnregisterHardwareContentProtectionTeardownStatus(DWORD) {}

HRESULT Adapter::QueryVideoMemoryInfo(UINT node,
                                      DXGI_MEMORY_SEGMENT_GROUP group,
                                      DXGI_QUERY_VIDEO_MEMORY_INFO* info) {
    // A single node is modelled, so any index but 0 is refused, as is an unknown segment group.
    if (info == nullptr || node != 0 ||
        (group != DXGI_MEMORY_SEGMENT_GROUP_LOCAL &&
         group != DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL)) {
        return E_INVALIDARG;
    }
    *info = {};
    info->Budget = group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL ? profile_.local_budget
                                                            : profile_.non_local_budget;
    // Half of the group's budget is offered: a budget of 8 GiB gives 4 GiB.
    info->AvailableForReservation = info->Budget / 2;
    // The two halves form the key under which the runtime counts memory use: high 1 and low 2 give
    // 0x100000002. The high half passes through uint32_t because the braces refuse a narrowing
    // conversion from a signed type.
    uint64_t luid = (uint64_t{static_cast<uint32_t>(profile_.luid_high)} << 32) | profile_.luid_low;
    info->CurrentUsage =
        Runtime::Get().GetMemoryUsage(luid, group == DXGI_MEMORY_SEGMENT_GROUP_LOCAL ? 0 : 1);
    return S_OK;
}

// Accepted without being stored, so QueryVideoMemoryInfo goes on reporting a current reservation
// of 0.
HRESULT Adapter::SetVideoMemoryReservation(UINT, DXGI_MEMORY_SEGMENT_GROUP, UINT64) {
    return S_OK;
}

HRESULT Adapter::RegisterVideoMemoryBudgetChangeNotificationEvent(HANDLE, DWORD*) {
    return E_NOTIMPL;
}

// Registration hands out no cookie, so there is nothing to undo.
void Adapter::UnregisterVideoMemoryBudgetChangeNotification(DWORD) {}

}  // namespace vorn::platform::d3d_standin
