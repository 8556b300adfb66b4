// Tests of the HRESULT checks: names, messages and the error kind of each result.

#include "vorn/native/d3d/d3d_error.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"

namespace vorn::native::d3d {
namespace {

// Drives the name lookup and the two result checks from tables of codes. One table pairs codes
// with names, a short list covers results that count as success, and the last table gives the
// check to use, the error kind and the exact message for each failure. Codes are kept unsigned so
// they can be written in hexadecimal, and are cast to the signed type at the call.
struct Case {
    uint32_t result;
    const char* name;
};

TEST(D3DErrorTest, HRESULTNames) {
    const Case cases[] = {
        {0x00000000, "S_OK"},
        {0x00000001, "S_FALSE"},
        {0x80004001, "E_NOTIMPL"},
        {0x80004005, "E_FAIL"},
        {0x800400FE, "E_FAKE_OUTOFMEMORY_ERROR_FOR_TESTING"},
        {0x800400FF, "E_FAKE_ERROR_FOR_TESTING"},
        {0x8007000E, "E_OUTOFMEMORY"},
        {0x80070057, "E_INVALIDARG"},
        {0x887A0001, "DXGI_ERROR_INVALID_CALL"},
        {0x887A0004, "DXGI_ERROR_UNSUPPORTED"},
        {0x887A0005, "DXGI_ERROR_DEVICE_REMOVED"},
        {0x887A0006, "DXGI_ERROR_DEVICE_HUNG"},
        {0x887A0007, "DXGI_ERROR_DEVICE_RESET"},
        {0x887A000A, "DXGI_ERROR_WAS_STILL_DRAWING"},
        {0x887C0001, "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS"},
        {0x887C0002, "D3D11_ERROR_FILE_NOT_FOUND"},
        {0x887C0003, "D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS"},
        {0x887C0004, "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
        {0x887E0001, "D3D12_ERROR_ADAPTER_NOT_FOUND"},
        {0x887E0002, "D3D12_ERROR_DRIVER_VERSION_MISMATCH"},
        {0x887A0002, "<Unknown HRESULT>"},
        {0x00000002, "<Unknown HRESULT>"},
    };
    // The last two rows are codes without a name, one failing and one succeeding, so the fallback
    // is seen for both signs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(HRESULTName(static_cast<int32_t>(c.result)), c.name);
    }
}

// Success depends on the sign bit alone. 0x087A0001 is DXGI_ERROR_INVALID_CALL with the top bit
// cleared, and 0x7FFFFFFF is the largest non-negative value.
TEST(D3DErrorTest, NonNegativeResultsSucceed) {
    for (uint32_t result : {0x0u, 0x1u, 0x087A0001u, 0x7FFFFFFFu}) {
        EXPECT_TRUE(CheckHRESULTImpl(static_cast<int32_t>(result), "call").IsSuccess());
        EXPECT_TRUE(CheckOutOfMemoryHRESULTImpl(static_cast<int32_t>(result), "call").IsSuccess());
    }
}

// The flag out_of_memory_check selects which of the two checks is called, so the same code can
// appear once for each.
struct ErrorCase {
    uint32_t result;
    bool out_of_memory_check;
    InternalErrorType type;
    const char* message;
};

// 0x8007000E appears twice: the general check reports an internal error with name and value, the
// other an out-of-memory error with the context alone. Device removal stays a lost device through
// either check.
TEST(D3DErrorTest, FailuresBecomeErrorsOfTheirKind) {
    const ErrorCase cases[] = {
        {0x887A0005, false, InternalErrorType::DeviceLost,
         "D3D12 create fence failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)"},
        {0x887A0006, false, InternalErrorType::Internal,
         "D3D12 create fence failed with DXGI_ERROR_DEVICE_HUNG (0x887A0006)"},
        {0x887A0007, false, InternalErrorType::Internal,
         "D3D12 create fence failed with DXGI_ERROR_DEVICE_RESET (0x887A0007)"},
        {0x887A0002, false, InternalErrorType::Internal,
         "D3D12 create fence failed with <Unknown HRESULT> (0x887A0002)"},
        {0x8007000E, false, InternalErrorType::Internal,
         "D3D12 create fence failed with E_OUTOFMEMORY (0x8007000E)"},
        {0x8007000E, true, InternalErrorType::OutOfMemory, "D3D12 create fence"},
        {0x800400FE, true, InternalErrorType::OutOfMemory, "D3D12 create fence"},
        {0x887A0005, true, InternalErrorType::DeviceLost,
         "D3D12 create fence failed with DXGI_ERROR_DEVICE_REMOVED (0x887A0005)"},
        {0x800400FF, true, InternalErrorType::Internal,
         "D3D12 create fence failed with E_FAKE_ERROR_FOR_TESTING (0x800400FF)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        auto result = static_cast<int32_t>(c.result);
        MaybeError error = c.out_of_memory_check
                               ? CheckOutOfMemoryHRESULTImpl(result, "D3D12 create fence")
                               : CheckHRESULTImpl(result, "D3D12 create fence");
        ASSERT_TRUE(error.IsError());
        std::unique_ptr<ErrorData> data = error.TakeError();
        EXPECT_EQ(data->GetType(), c.type);
        EXPECT_EQ(data->GetMessage(), c.message);
        // Asserted, not just expected, because the next lines read the first entry.
        ASSERT_FALSE(data->GetBacktrace().empty());
        // The first entry names the function that made the error. The out-of-memory check makes
        // only its own kind and passes other codes on, so those carry the general check's name.
        EXPECT_STREQ(data->GetBacktrace()[0].function, c.type == InternalErrorType::OutOfMemory
                                                           ? "CheckOutOfMemoryHRESULTImpl"
                                                           : "CheckHRESULTImpl");
        // Searches for part of the path, since the compiler may record it with a leading
        // directory.
        EXPECT_NE(std::string(data->GetBacktrace()[0].file).find("src/vorn/native/d3d/d3d_error"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace vorn::native::d3d
