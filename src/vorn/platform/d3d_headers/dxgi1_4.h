// The DXGI interfaces that the Direct3D code uses, declared where the platform has no header.

#ifndef SRC_VORN_PLATFORM_D3D_HEADERS_DXGI1_4_H_
#define SRC_VORN_PLATFORM_D3D_HEADERS_DXGI1_4_H_

// Names, interface ids, layouts and method order are the platform's (dxgi.h to dxgi1_4.h), so
// that code written against these declarations builds unchanged against the platform's headers.
// Only the interfaces and records that the code uses are here; interfaces that appear only as
// parameters are declared, not defined.

#include <d3dcommon.h>
#include <dxgicommon.h>
#include <dxgiformat.h>

// Declares the DXGI constants, records and COM interfaces used to find adapters, create and
// present swap chains, and share resources. Control usually starts at a factory, which enumerates
// adapters and, given a device and a description record, creates a swap chain; numbered interfaces
// extend their predecessor, and a caller reaches a later one with QueryInterface. The records are
// filled by the caller or by the Get methods and cross the boundary by pointer. Field order, enum
// values, method order and ids are therefore a binary contract: a change still compiles but makes
// the two sides disagree.
#define DXGI_USAGE_SHADER_INPUT 0x00000010u
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x00000020u
#define DXGI_USAGE_BACK_BUFFER 0x00000040u
#define DXGI_USAGE_SHARED 0x00000080u
#define DXGI_USAGE_READ_ONLY 0x00000100u
#define DXGI_USAGE_DISCARD_ON_PRESENT 0x00000200u
#define DXGI_USAGE_UNORDERED_ACCESS 0x00000400u
// A creation flag for the factory rather than a usage bit, although it shares the number 1 with
// DXGI_SHARED_RESOURCE_WRITE; IDXGIFactory3::GetCreationFlags reports it back.
#define DXGI_CREATE_FACTORY_DEBUG 0x1u
// The two access bits for CreateSharedHandle. For both, OR them: 0x80000000 | 1 = 0x80000001. The
// u suffix keeps the arithmetic unsigned.
#define DXGI_SHARED_RESOURCE_READ 0x80000000u
#define DXGI_SHARED_RESOURCE_WRITE 1u
// A success code, since its top bit is clear: SUCCEEDED is true for it. Code that wants to stop
// drawing while the window is hidden must compare with this value explicitly.
#define DXGI_STATUS_OCCLUDED ((HRESULT)0x087A0001L)
// A failure code by its top bit, but one that means try again later rather than a lost device.
// Where long has 64 bits the literal is positive, and the cast to the 32-bit HRESULT makes it
// negative, as FAILED expects.
#define DXGI_ERROR_WAS_STILL_DRAWING ((HRESULT)0x887A000AL)

// Holds an OR of the DXGI_USAGE_ bits above: a buffer both sampled and rendered to has 0x10 | 0x20
// = 0x30.
typedef UINT DXGI_USAGE;
// Here a module is an opaque pointer; CreateSoftwareAdapter is the one method below that takes it.
typedef void* HMODULE;

// Past UNSPECIFIED, a value is the number of quarter turns plus one: 270 degrees is three turns,
// so 4. Do not use the value itself as a turn count.
typedef enum DXGI_MODE_ROTATION {
    DXGI_MODE_ROTATION_UNSPECIFIED = 0,
    DXGI_MODE_ROTATION_IDENTITY = 1,
    DXGI_MODE_ROTATION_ROTATE90 = 2,
    DXGI_MODE_ROTATION_ROTATE180 = 3,
    DXGI_MODE_ROTATION_ROTATE270 = 4
} DXGI_MODE_ROTATION;

// Zero leaves the choice to the system, so a zero-filled mode record asks for no particular order.
typedef enum DXGI_MODE_SCANLINE_ORDER {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
    DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
    DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3
} DXGI_MODE_SCANLINE_ORDER;

// Says how an image is fitted to a display mode. It is a different type from DXGI_SCALING below,
// which fits buffers to a window, and the numbers do not correspond: 1 is CENTERED here and NONE
// there.
typedef enum DXGI_MODE_SCALING {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2
} DXGI_MODE_SCALING;

// Describes a display mode and, inside DXGI_SWAP_CHAIN_DESC, the size and format of the back
// buffers.
typedef struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    // A fraction, so that rates such as 60000/1001 (about 59.94 Hz) are exact.
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
} DXGI_MODE_DESC;

// The value 2 is not used, so do not loop over the range or index a table by it without a gap. The
// two FLIP effects need at least two buffers and no multisampling, and with them the back buffer
// changes after each Present.
typedef enum DXGI_SWAP_EFFECT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4
} DXGI_SWAP_EFFECT;

// Single bits to be ORed into the Flags of a swap chain description: waitable latency and tearing
// together are 0x40 | 0x800 = 0x840.
typedef enum DXGI_SWAP_CHAIN_FLAG {
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 0x1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2,
    DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE = 0x4,
    DXGI_SWAP_CHAIN_FLAG_RESTRICTED_CONTENT = 0x8,
    DXGI_SWAP_CHAIN_FLAG_RESTRICT_SHARED_RESOURCE_DRIVER = 0x10,
    DXGI_SWAP_CHAIN_FLAG_DISPLAY_ONLY = 0x20,
    // Must be set at creation for GetFrameLatencyWaitableObject to be of use.
    DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT = 0x40,
    DXGI_SWAP_CHAIN_FLAG_FOREGROUND_LAYER = 0x80,
    DXGI_SWAP_CHAIN_FLAG_FULLSCREEN_VIDEO = 0x100,
    DXGI_SWAP_CHAIN_FLAG_YUV_VIDEO = 0x200,
    DXGI_SWAP_CHAIN_FLAG_HW_PROTECTED = 0x400,
    // Needed at creation before a Present may ask for tearing. ResizeBuffers takes flags too, so
    // pass the bit again there or it is lost.
    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING = 0x800,
    DXGI_SWAP_CHAIN_FLAG_RESTRICTED_TO_ALL_HOLOGRAPHIC_DISPLAYS = 0x1000
} DXGI_SWAP_CHAIN_FLAG;

// The older description, taken by CreateSwapChain and returned by GetDesc of the swap chain. It
// carries the window and the windowed state itself, which the newer path passes separately.
typedef struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    // With a FLIP effect, 2 is the least that works.
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    // Holds DXGI_SWAP_CHAIN_FLAG bits; it is a UINT because an OR of enumerators is not itself an
    // enumerator.
    UINT Flags;
} DXGI_SWAP_CHAIN_DESC;

// Relates presents to display refreshes. The counters are 32-bit and unsigned, so subtract them as
// unsigned to get a right difference across a wrap: 2 - 0xffffffff is 3.
typedef struct DXGI_FRAME_STATISTICS {
    UINT PresentCount;
    UINT PresentRefreshCount;
    UINT SyncRefreshCount;
    // In ticks of the performance counter, not in seconds; divide a difference by the counter's
    // frequency.
    LARGE_INTEGER SyncQPCTime;
    LARGE_INTEGER SyncGPUTime;
} DXGI_FRAME_STATISTICS;

// Describes the surfaces of IDXGIDevice::CreateSurface, where one record serves all surface_count
// of them.
typedef struct DXGI_SURFACE_DESC {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
} DXGI_SURFACE_DESC;

// Wraps a handle for CreateSurface.
typedef struct DXGI_SHARED_RESOURCE {
    HANDLE Handle;
} DXGI_SHARED_RESOURCE;

// Starts at 1, so a zero-filled entry in the array given to QueryResourceResidency is none of
// these states.
typedef enum DXGI_RESIDENCY {
    DXGI_RESIDENCY_FULLY_RESIDENT = 1,
    DXGI_RESIDENCY_RESIDENT_IN_SHARED_MEMORY = 2,
    DXGI_RESIDENCY_EVICTED_TO_DISK = 3
} DXGI_RESIDENCY;

// Bits found in the Flags of the later adapter records. Test with &, as in Flags & SOFTWARE,
// because other bits may be set too; NONE is zero and needs a comparison.
typedef enum DXGI_ADAPTER_FLAG {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
    DXGI_ADAPTER_FLAG_FORCE_DWORD = 0xffffffff
} DXGI_ADAPTER_FLAG;

// Filled by IDXGIAdapter::GetDesc. It has no flags, so telling a software adapter apart through
// flags takes DXGI_ADAPTER_DESC1.
typedef struct DXGI_ADAPTER_DESC {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    // Memory sizes are in bytes and as wide as a pointer; cast to UINT, 8 GiB would become 0.
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    // Identifies the adapter on this machine until restart. It is the value to compare when
    // matching a device to an adapter, since two equal cards share vendor and device ids.
    LUID AdapterLuid;
} DXGI_ADAPTER_DESC;

// Repeats the fields of DXGI_ADAPTER_DESC in the same order and adds Flags at the end. The records
// are unrelated types in C++, so the one passed must match the method, GetDesc or GetDesc1.
typedef struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
} DXGI_ADAPTER_DESC1;

// Ordered from coarse to fine, so a comparison such as >= PIXEL_BOUNDARY asks for at least that
// granularity.
typedef enum DXGI_GRAPHICS_PREEMPTION_GRANULARITY {
    DXGI_GRAPHICS_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
    DXGI_GRAPHICS_PREEMPTION_PRIMITIVE_BOUNDARY = 1,
    DXGI_GRAPHICS_PREEMPTION_TRIANGLE_BOUNDARY = 2,
    DXGI_GRAPHICS_PREEMPTION_PIXEL_BOUNDARY = 3,
    DXGI_GRAPHICS_PREEMPTION_INSTRUCTION_BOUNDARY = 4
} DXGI_GRAPHICS_PREEMPTION_GRANULARITY;

// The matching scale for compute work. Its numbers name other boundaries than the graphics scale:
// 1 is a dispatch here and a primitive there.
typedef enum DXGI_COMPUTE_PREEMPTION_GRANULARITY {
    DXGI_COMPUTE_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
    DXGI_COMPUTE_PREEMPTION_DISPATCH_BOUNDARY = 1,
    DXGI_COMPUTE_PREEMPTION_THREAD_GROUP_BOUNDARY = 2,
    DXGI_COMPUTE_PREEMPTION_THREAD_BOUNDARY = 3,
    DXGI_COMPUTE_PREEMPTION_INSTRUCTION_BOUNDARY = 4
} DXGI_COMPUTE_PREEMPTION_GRANULARITY;

// Adds the two preemption scales after Flags; filled by IDXGIAdapter2::GetDesc2.
typedef struct DXGI_ADAPTER_DESC2 {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags;
    DXGI_GRAPHICS_PREEMPTION_GRANULARITY GraphicsPreemptionGranularity;
    DXGI_COMPUTE_PREEMPTION_GRANULARITY ComputePreemptionGranularity;
} DXGI_ADAPTER_DESC2;

// Tells the compositor how to read the alpha of the back buffer. With PREMULTIPLIED the colour is
// already scaled by alpha: half-transparent white is (0.5, 0.5, 0.5, 0.5), not (1, 1, 1, 0.5).
typedef enum DXGI_ALPHA_MODE {
    DXGI_ALPHA_MODE_UNSPECIFIED = 0,
    DXGI_ALPHA_MODE_PREMULTIPLIED = 1,
    DXGI_ALPHA_MODE_STRAIGHT = 2,
    DXGI_ALPHA_MODE_IGNORE = 3,
    DXGI_ALPHA_MODE_FORCE_DWORD = 0xffffffff
} DXGI_ALPHA_MODE;

// Applies when the back buffer and its target differ in size. Zero means STRETCH, so a zero-filled
// description stretches.
typedef enum DXGI_SCALING {
    DXGI_SCALING_STRETCH = 0,
    DXGI_SCALING_NONE = 1,
    DXGI_SCALING_ASPECT_RATIO_STRETCH = 2
} DXGI_SCALING;

// The newer description, used by the CreateSwapChainFor methods of IDXGIFactory2. Size and format
// stand directly in it, while the refresh rate and windowed state move to
// DXGI_SWAP_CHAIN_FULLSCREEN_DESC and the window becomes an argument.
typedef struct DXGI_SWAP_CHAIN_DESC1 {
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    // Also the number of frames that per-buffer state has to cover when it is indexed by
    // GetCurrentBackBufferIndex.
    UINT BufferCount;
    DXGI_SCALING Scaling;
    DXGI_SWAP_EFFECT SwapEffect;
    DXGI_ALPHA_MODE AlphaMode;
    UINT Flags;
} DXGI_SWAP_CHAIN_DESC1;

// Goes with DXGI_SWAP_CHAIN_DESC1 when a window is the target; the composition and core window
// creators take no such record.
typedef struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
    DXGI_RATIONAL RefreshRate;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
    BOOL Windowed;
} DXGI_SWAP_CHAIN_FULLSCREEN_DESC;

// Tells Present1 which parts of the frame changed. Zero-filled, it describes a full update, as
// there are no rectangles and no scroll.
typedef struct DXGI_PRESENT_PARAMETERS {
    UINT DirtyRectsCount;
    // An array of DirtyRectsCount entries, owned by the caller; the count must not exceed the
    // array, or Present1 reads past its end.
    RECT* pDirtyRects;
    RECT* pScrollRect;
    // The offset belongs to pScrollRect, so the two are set together or both left null.
    POINT* pScrollOffset;
} DXGI_PRESENT_PARAMETERS;

// Floats from 0 to 1 for the usual range, not bytes: mid grey is 0.5, not 128.
typedef struct DXGI_RGBA {
    float r;
    float g;
    float b;
    float a;
} DXGI_RGBA;

// Field names give row and column, stored row by row. For a row vector, x' = x * _11 + y * _21 +
// _31, so _31 and _32 are the translation: halving x = 200 with _11 = 0.5, _21 = 0 and _31 = 10
// gives 110.
typedef struct DXGI_MATRIX_3X2_F {
    float _11;
    float _12;
    float _21;
    float _22;
    float _31;
    float _32;
} DXGI_MATRIX_3X2_F;

// Budgets are kept per group, so one query does not give the whole picture. On a discrete card
// LOCAL is the card's own memory and NON_LOCAL is system memory.
typedef enum DXGI_MEMORY_SEGMENT_GROUP {
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1
} DXGI_MEMORY_SEGMENT_GROUP;

// All four amounts are bytes, for one node and one segment group.
typedef struct DXGI_QUERY_VIDEO_MEMORY_INFO {
    UINT64 Budget;
    // May exceed Budget. Both are unsigned, so compare before subtracting: a budget of 4 GiB less
    // a usage of 5 GiB wraps to a huge number instead of showing 1 GiB too much.
    UINT64 CurrentUsage;
    UINT64 AvailableForReservation;
    UINT64 CurrentReservation;
} DXGI_QUERY_VIDEO_MEMORY_INFO;

// Incomplete types, enough for the pointer parameters below. Code that receives such a pointer
// cannot release it through this type without a definition.
interface IDXGIOutput;
interface IDXGISurface;
interface IDXGISurface2;

// The root of the DXGI interfaces here. GetParent walks up the chain of creation, from adapter to
// factory for example, and returns a reference that the caller must release. With three methods
// from IUnknown before them, its four methods hold slots 3 to 6 of the method table, counting from
// 0, and derived interfaces continue from 7.
MIDL_INTERFACE("aec22fb8-76f3-4639-9be0-28eb43a67a2e")
IDXGIObject : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size,
                                                     const void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid,
                                                              const IUnknown* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT * data_size,
                                                     void* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) = 0;
};
// Gives __uuidof the same id as the string above, spelled as numbers; change one and the other
// must follow. The end of the string, 9be0-28eb43a67a2e, becomes the eight single bytes.
__CRT_UUID_DECL(IDXGIObject,
                0xaec22fb8,
                0x76f3,
                0x4639,
                0x9b,
                0xe0,
                0x28,
                0xeb,
                0x43,
                0xa6,
                0x7a,
                0x2e)

MIDL_INTERFACE("3d3e0379-f9de-4d58-bb6c-18d62992f1a6")
IDXGIDeviceSubObject : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) = 0;
};
// GetDevice returns the device that made the object, as whichever interface riid names. This step
// takes slot 7, so the methods of swap chains, resources and keyed mutexes start at 8.
__CRT_UUID_DECL(IDXGIDeviceSubObject,
                0x3d3e0379,
                0xf9de,
                0x4d58,
                0xbb,
                0x6c,
                0x18,
                0xd6,
                0x29,
                0x92,
                0xf1,
                0xa6)

MIDL_INTERFACE("9d8e1289-d7b3-465f-8126-250e349af85d")
IDXGIKeyedMutex : public IDXGIDeviceSubObject {
    virtual HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 Key, DWORD dwMilliseconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64 Key) = 0;
};
// The key passes turns between users of a shared resource: AcquireSync waits until the resource
// was released with the same key. One side can acquire 0 and release 1, the other acquire 1 and
// release 0. A timeout comes back as a positive code that SUCCEEDED accepts, so compare the result
// with S_OK before touching the resource.
__CRT_UUID_DECL(IDXGIKeyedMutex,
                0x9d8e1289,
                0xd7b3,
                0x465f,
                0x81,
                0x26,
                0x25,
                0x0e,
                0x34,
                0x9a,
                0xf8,
                0x5d)

MIDL_INTERFACE("035f3ab4-482e-4e50-b41f-8a7f8bd8960b")
IDXGIResource : public IDXGIDeviceSubObject {
    virtual HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE * shared_handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUsage(DXGI_USAGE * usage) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEvictionPriority(UINT eviction_priority) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEvictionPriority(UINT * eviction_priority) = 0;
};
// Queried from a texture or buffer rather than created. The handle from GetSharedHandle is not one
// for CloseHandle, unlike the one CreateSharedHandle makes in the interface below.
__CRT_UUID_DECL(IDXGIResource,
                0x035f3ab4,
                0x482e,
                0x4e50,
                0xb4,
                0x1f,
                0x8a,
                0x7f,
                0x8b,
                0xd8,
                0x96,
                0x0b)

MIDL_INTERFACE("30961379-4609-4a41-998e-54fe567ee0c1")
IDXGIResource1 : public IDXGIResource {
    virtual HRESULT STDMETHODCALLTYPE CreateSubresourceSurface(UINT index,
                                                               IDXGISurface2 * *surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSharedHandle(
        const SECURITY_ATTRIBUTES* attributes, DWORD access, const WCHAR* name, HANDLE* handle) = 0;
};
// The handle that CreateSharedHandle returns is a real system handle: whoever receives it must
// close it, and the resource stays alive while it is open. Its access argument takes the
// DXGI_SHARED_RESOURCE_ bits.
__CRT_UUID_DECL(IDXGIResource1,
                0x30961379,
                0x4609,
                0x4a41,
                0x99,
                0x8e,
                0x54,
                0xfe,
                0x56,
                0x7e,
                0xe0,
                0xc1)

MIDL_INTERFACE("2411e7e1-12ac-4ccf-bd14-9798e8534dc0")
IDXGIAdapter : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output_idx, IDXGIOutput * *output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID guid,
                                                            LARGE_INTEGER * umd_version) = 0;
};
// EnumOutputs is called with 0, 1, 2 and so on until it fails; a failure at 0 means an adapter
// with no display, which may still render.
__CRT_UUID_DECL(IDXGIAdapter,
                0x2411e7e1,
                0x12ac,
                0x4ccf,
                0xbd,
                0x14,
                0x97,
                0x98,
                0xe8,
                0x53,
                0x4d,
                0xc0)

MIDL_INTERFACE("54ec77fa-1377-44e6-8c32-88fd5f44c84c")
IDXGIDevice : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter * *adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(
        const DXGI_SURFACE_DESC* desc, UINT surface_count, DXGI_USAGE usage,
        const DXGI_SHARED_RESOURCE* shared_resource, IDXGISurface** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryResourceResidency(
        IUnknown* const* resources, DXGI_RESIDENCY* residency, UINT resource_count) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(INT priority) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(INT * priority) = 0;
};
// Queried from a Direct3D 11 device. GetAdapter and then GetParent lead from it to the factory
// that the device belongs to, which is the factory to use for its swap chain. Every step returns a
// reference of its own to release.
__CRT_UUID_DECL(IDXGIDevice,
                0x54ec77fa,
                0x1377,
                0x44e6,
                0x8c,
                0x32,
                0x88,
                0xfd,
                0x5f,
                0x44,
                0xc8,
                0x4c)

MIDL_INTERFACE("310d36a0-d2e7-4c0a-aa04-6a9d23b8886a")
IDXGISwapChain : public IDXGIDeviceSubObject {
    virtual HRESULT STDMETHODCALLTYPE Present(UINT sync_interval, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT buffer_idx, REFIID riid, void** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput * target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL * fullscreen,
                                                         IDXGIOutput * *target) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC * desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT buffer_count, UINT width, UINT height,
                                                    DXGI_FORMAT format, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* target_mode_desc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput * *output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS * stats) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT * last_present_count) = 0;
};
// GetBuffer adds a reference to the back buffer. Release all of them, including views made on the
// buffers, before ResizeBuffers, which fails while any remain. There, zero for the count, width or
// height and an UNKNOWN format keep or derive the present values, while flags are taken as given.
__CRT_UUID_DECL(IDXGISwapChain,
                0x310d36a0,
                0xd2e7,
                0x4c0a,
                0xaa,
                0x04,
                0x6a,
                0x9d,
                0x23,
                0xb8,
                0x88,
                0x6a)

MIDL_INTERFACE("7b7166ec-21c7-44ae-b21a-c9ae321ae369")
IDXGIFactory : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter_idx, IDXGIAdapter * *adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND * window) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChain(
        IUnknown * device, DXGI_SWAP_CHAIN_DESC * desc, IDXGISwapChain * *swapchain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE swrast,
                                                            IDXGIAdapter * *adapter) = 0;
};
// For Direct3D 11 the device argument of CreateSwapChain is the device; for Direct3D 12 it is the
// command queue that presents. The parameter is a plain IUnknown, so passing the wrong one
// compiles and fails only when run.
__CRT_UUID_DECL(IDXGIFactory,
                0x7b7166ec,
                0x21c7,
                0x44ae,
                0xb2,
                0x1a,
                0xc9,
                0xae,
                0x32,
                0x1a,
                0xe3,
                0x69)

MIDL_INTERFACE("29038f61-3839-4626-91fd-086879011a05")
IDXGIAdapter1 : public IDXGIAdapter {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1 * pDesc) = 0;
};
// GetDesc1 is a new method and not an override: GetDesc stays at slot 8 and this one takes slot
// 10, after the three of IDXGIAdapter.
__CRT_UUID_DECL(IDXGIAdapter1,
                0x29038f61,
                0x3839,
                0x4626,
                0x91,
                0xfd,
                0x08,
                0x68,
                0x79,
                0x01,
                0x1a,
                0x05)

MIDL_INTERFACE("770aae78-f26f-4dba-a829-253c83d1b387")
IDXGIFactory1 : public IDXGIFactory {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1 * *ppAdapter) = 0;
    virtual BOOL STDMETHODCALLTYPE IsCurrent() = 0;
};
// IsCurrent returns a BOOL, not an HRESULT. Once it gives FALSE the adapter list is out of date,
// and a new factory has to be created, as this one does not refresh itself. EnumAdapters1 ends its
// list with a failing result, like EnumAdapters.
__CRT_UUID_DECL(IDXGIFactory1,
                0x770aae78,
                0xf26f,
                0x4dba,
                0xa8,
                0x29,
                0x25,
                0x3c,
                0x83,
                0xd1,
                0xb3,
                0x87)

MIDL_INTERFACE("790a45f7-0d42-4876-983a-0a55cfe6f4aa")
IDXGISwapChain1 : public IDXGISwapChain {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1 * pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC *
                                                        pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHwnd(HWND * pHwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID refiid, void** ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE Present1(
        UINT SyncInterval, UINT PresentFlags,
        const DXGI_PRESENT_PARAMETERS* pPresentParameters) = 0;
    virtual BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput * *ppRestrictToOutput) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* pColor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA * pColor) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION Rotation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION * pRotation) = 0;
};
// Its methods begin at slot 18, after the eight of IDXGIDeviceSubObject and the ten of
// IDXGISwapChain. GetHwnd and GetCoreWindow depend on how the swap chain was made: one created for
// composition has neither, so expect them to fail. Present1 with empty parameters does the work of
// Present.
__CRT_UUID_DECL(IDXGISwapChain1,
                0x790a45f7,
                0x0d42,
                0x4876,
                0x98,
                0x3a,
                0x0a,
                0x55,
                0xcf,
                0xe6,
                0xf4,
                0xaa)

MIDL_INTERFACE("50c83a1c-e072-4c48-87b0-3630fa36a6d0")
IDXGIFactory2 : public IDXGIFactory1 {
    virtual BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(
        IUnknown * pDevice, HWND hWnd, const DXGI_SWAP_CHAIN_DESC1* pDesc,
        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* pFullscreenDesc, IDXGIOutput* pRestrictToOutput,
        IDXGISwapChain1** ppSwapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForCoreWindow(
        IUnknown * pDevice, IUnknown * pWindow, const DXGI_SWAP_CHAIN_DESC1* pDesc,
        IDXGIOutput* pRestrictToOutput, IDXGISwapChain1** ppSwapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSharedResourceAdapterLuid(HANDLE hResource,
                                                                   LUID * pLuid) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterStereoStatusWindow(HWND WindowHandle, UINT wMsg,
                                                                 DWORD * pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterStereoStatusEvent(HANDLE hEvent,
                                                                DWORD * pdwCookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterStereoStatus(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusWindow(HWND WindowHandle, UINT wMsg,
                                                                    DWORD * pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusEvent(HANDLE hEvent,
                                                                   DWORD * pdwCookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterOcclusionStatus(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSwapChainForComposition(
        IUnknown * pDevice, const DXGI_SWAP_CHAIN_DESC1* pDesc, IDXGIOutput* pRestrictToOutput,
        IDXGISwapChain1** ppSwapChain) = 0;
};
// The creators return an IDXGISwapChain1; query it for IDXGISwapChain3 when the back buffer index
// is needed. The Register methods give a cookie that must be kept, as the matching Unregister
// takes nothing else to identify the registration.
__CRT_UUID_DECL(IDXGIFactory2,
                0x50c83a1c,
                0xe072,
                0x4c48,
                0x87,
                0xb0,
                0x36,
                0x30,
                0xfa,
                0x36,
                0xa6,
                0xd0)

MIDL_INTERFACE("0aa1ae0a-fa0e-4b84-8644-e05ff8e5acb5")
IDXGIAdapter2 : public IDXGIAdapter1 {
    virtual HRESULT STDMETHODCALLTYPE GetDesc2(DXGI_ADAPTER_DESC2 * pDesc) = 0;
};
// Query for this from an adapter that EnumAdapters1 returned; if the query fails, GetDesc1 is
// still there but gives no preemption details.
__CRT_UUID_DECL(IDXGIAdapter2,
                0x0aa1ae0a,
                0xfa0e,
                0x4b84,
                0x86,
                0x44,
                0xe0,
                0x5f,
                0xf8,
                0xe5,
                0xac,
                0xb5)

MIDL_INTERFACE("a8be2ac4-199f-4946-b331-79599fb98de7")
IDXGISwapChain2 : public IDXGISwapChain1 {
    virtual HRESULT STDMETHODCALLTYPE SetSourceSize(UINT width, UINT height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSourceSize(UINT * width, UINT * height) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT max_latency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT * max_latency) = 0;
    virtual HANDLE STDMETHODCALLTYPE GetFrameLatencyWaitableObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMatrixTransform(const DXGI_MATRIX_3X2_F* matrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMatrixTransform(DXGI_MATRIX_3X2_F * matrix) = 0;
};
// The waitable object must be closed by the caller. Wait on it before starting a frame:
// SetMaximumFrameLatency sets how many frames may be queued, and a wait placed after rendering
// would no longer reduce the delay between input and display.
__CRT_UUID_DECL(IDXGISwapChain2,
                0xa8be2ac4,
                0x199f,
                0x4946,
                0xb3,
                0x31,
                0x79,
                0x59,
                0x9f,
                0xb9,
                0x8d,
                0xe7)

MIDL_INTERFACE("25483823-cd46-4c7d-86ca-47aa95b837bd")
IDXGIFactory3 : public IDXGIFactory2 {
    virtual UINT STDMETHODCALLTYPE GetCreationFlags() = 0;
};
// GetCreationFlags returns the bits themselves, not an HRESULT: a factory made with
// DXGI_CREATE_FACTORY_DEBUG has bit 0x1 set.
__CRT_UUID_DECL(IDXGIFactory3,
                0x25483823,
                0xcd46,
                0x4c7d,
                0x86,
                0xca,
                0x47,
                0xaa,
                0x95,
                0xb8,
                0x37,
                0xbd)

MIDL_INTERFACE("94d99bdb-f1f8-4ab0-b236-7da0170edab1")
IDXGISwapChain3 : public IDXGISwapChain2 {
    virtual UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckColorSpaceSupport(DXGI_COLOR_SPACE_TYPE colour_space,
                                                             UINT * colour_space_support) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorSpace1(DXGI_COLOR_SPACE_TYPE colour_space) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers1(
        UINT buffer_count, UINT width, UINT height, DXGI_FORMAT format, UINT flags,
        const UINT* node_mask, IUnknown* const* present_queue) = 0;
};
// Read GetCurrentBackBufferIndex again after each Present and each resize; counting frames by hand
// goes wrong after a resize. CheckColorSpaceSupport succeeds even for an unsupported space, so its
// output bits decide. In ResizeBuffers1, node_mask and present_queue are arrays with one entry per
// buffer: three buffers need three of each.
__CRT_UUID_DECL(IDXGISwapChain3,
                0x94d99bdb,
                0xf1f8,
                0x4ab0,
                0xb2,
                0x36,
                0x7d,
                0xa0,
                0x17,
                0x0e,
                0xda,
                0xb1)

MIDL_INTERFACE("1bc6ea02-ef36-464f-bf0c-21ca39e5168a")
IDXGIFactory4 : public IDXGIFactory3 {
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID iid, void** adapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID iid, void** adapter) = 0;
};
// EnumAdapterByLuid finds the adapter whose description has that AdapterLuid, which links a
// Direct3D 12 device back to DXGI. EnumWarpAdapter gives the software renderer, a fallback for
// machines without a suitable card.
__CRT_UUID_DECL(IDXGIFactory4,
                0x1bc6ea02,
                0xef36,
                0x464f,
                0xbf,
                0x0c,
                0x21,
                0xca,
                0x39,
                0xe5,
                0x16,
                0x8a)

MIDL_INTERFACE("645967a4-1392-4310-a798-8053ce3e93fd")
IDXGIAdapter3 : public IDXGIAdapter2 {
    virtual HRESULT STDMETHODCALLTYPE RegisterHardwareContentProtectionTeardownStatusEvent(
        HANDLE event, DWORD * cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterHardwareContentProtectionTeardownStatus(
        DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(
        UINT node_index, DXGI_MEMORY_SEGMENT_GROUP segment_group,
        DXGI_QUERY_VIDEO_MEMORY_INFO * memory_info) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoMemoryReservation(
        UINT node_index, DXGI_MEMORY_SEGMENT_GROUP segment_group, UINT64 reservation) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterVideoMemoryBudgetChangeNotificationEvent(
        HANDLE event, DWORD * cookie) = 0;
    virtual void STDMETHODCALLTYPE UnregisterVideoMemoryBudgetChangeNotification(DWORD cookie) = 0;
};
// QueryVideoMemoryInfo answers for one node and group at a time, and the budget moves as other
// programs use memory, so query repeatedly or register an event. The event stays the caller's;
// unregister by cookie before closing it, or the system would signal a closed handle.
__CRT_UUID_DECL(IDXGIAdapter3,
                0x645967a4,
                0x1392,
                0x4310,
                0xa7,
                0x98,
                0x80,
                0x53,
                0xce,
                0x3e,
                0x93,
                0xfd)

#endif  // SRC_VORN_PLATFORM_D3D_HEADERS_DXGI1_4_H_
