// The DXC compiler's interfaces, declared where the platform has no header.

#ifndef SRC_VORN_PLATFORM_D3D_HEADERS_DXCAPI_H_
#define SRC_VORN_PLATFORM_D3D_HEADERS_DXCAPI_H_

// Names, interface and class ids and method order are those of DXC's published dxcapi.h.
// Interfaces that appear only as parameters are declared, not defined.

#include <d3dcommon.h>

// Declares what a caller needs to drive the DXC compiler through COM. DxcCreateInstanceProc makes
// an object from a class id; the compiler object takes a DxcBuffer of source and arguments, asks
// an include handler for included files, and returns a result from which the outputs are fetched
// by kind as blobs. The validator and version interfaces follow the same COM pattern. Method order
// and ids form the binary contract with the library, so adding, removing or reordering a method
// would send calls to the wrong function.
#define DXC_CP_ACP 0
#define DXC_CP_UTF16 1200
#define DXC_CP_UTF8 65001

// These four are incomplete types: pointers to them can be passed on, but calling a method, or
// holding one in a ComPtr, needs a full definition.
interface IMalloc;
interface IStream;
interface IDxcBlobUtf16;
interface IDxcBlobUtf8;

// A view of memory that the caller owns; it carries no reference count, so the bytes must stay
// alive for the whole call that reads them.
typedef struct DxcBuffer {
    LPCVOID Ptr;
    // The size is in bytes, not characters: 10 UTF-16 code units make 20.
    SIZE_T Size;
    // Takes one of the DXC_CP_ code pages above, so that the compiler knows how to read the text
    // at Ptr.
    UINT Encoding;
} DxcBuffer;

// Selects one output of a compilation in IDxcResult. The values are consecutive numbers, not bits,
// so kinds cannot be ORed together; ask for each in a call of its own.
typedef enum DXC_OUT_KIND {
    DXC_OUT_NONE = 0,
    DXC_OUT_OBJECT = 1,
    DXC_OUT_ERRORS = 2,
    DXC_OUT_PDB = 3,
    DXC_OUT_SHADER_HASH = 4,
    DXC_OUT_DISASSEMBLY = 5,
    DXC_OUT_HLSL = 6,
    DXC_OUT_TEXT = 7,
    DXC_OUT_REFLECTION = 8,
    DXC_OUT_ROOT_SIGNATURE = 9,
    DXC_OUT_EXTRA_OUTPUTS = 10,
    // Not an output. Its value needs 32 bits, which keeps the enum four bytes wide where it
    // crosses the library's boundary.
    DXC_OUT_FORCE_DWORD = 0xFFFFFFFF
} DXC_OUT_KIND;

// The type of the library's factory function. The first id picks the class to create, the second
// the interface wanted on it, and ppv receives a reference that the caller must release.
typedef HRESULT(STDAPICALLTYPE* DxcCreateInstanceProc)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);

// A counted block of bytes. The pointer belongs to the blob and is valid while a reference to it
// is held, so copy the bytes before the last Release. The two methods follow the three of
// IUnknown, in the same places as those of ID3D10Blob.
MIDL_INTERFACE("8BA5FB08-5195-40e2-AC58-0D989C3A0102")
IDxcBlob : public IUnknown {
    virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetBufferSize() = 0;
};
// The id again, as numbers, because __uuidof reads it from here; it must agree with the string
// above. The last two groups of the string, AC58-0D989C3A0102, become eight single bytes. It is
// also the id given to ID3D10Blob, so one query finds either name.
__CRT_UUID_DECL(IDxcBlob,
                0x8BA5FB08,
                0x5195,
                0x40e2,
                0xAC,
                0x58,
                0x0D,
                0x98,
                0x9C,
                0x3A,
                0x01,
                0x02)

MIDL_INTERFACE("7241d424-2646-4191-97c0-98e96e42fc68")
IDxcBlobEncoding : public IDxcBlob {
    virtual HRESULT STDMETHODCALLTYPE GetEncoding(BOOL * pKnown, UINT32 * pCodePage) = 0;
};
// The id is not inherited from IDxcBlob: a derived interface needs its own declaration, or
// __uuidof would fall back to the general template.
__CRT_UUID_DECL(IDxcBlobEncoding,
                0x7241d424,
                0x2646,
                0x4191,
                0x97,
                0xc0,
                0x98,
                0xe9,
                0x6e,
                0x42,
                0xfc,
                0x68)

MIDL_INTERFACE("7f61fc7d-950d-467f-b3e3-3c02fb49187c")
IDxcIncludeHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE LoadSource(LPCWSTR pFilename,
                                                 IDxcBlob * *ppIncludeSource) = 0;
};
// This interface may be implemented by the caller, whose QueryInterface compares the requested id
// with this one. LoadSource hands over a reference through ppIncludeSource, so a handler that
// returns a blob it keeps must add one.
__CRT_UUID_DECL(IDxcIncludeHandler,
                0x7f61fc7d,
                0x950d,
                0x467f,
                0xb3,
                0xe3,
                0x3c,
                0x02,
                0xfb,
                0x49,
                0x18,
                0x7c)

MIDL_INTERFACE("e5204dc7-d18c-4c3c-bdfb-851673980fe7")
IDxcLibrary : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetMalloc(IMalloc * pMalloc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob * pBlob, UINT32 offset,
                                                         UINT32 length, IDxcBlob * *ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobFromFile(LPCWSTR pFileName, UINT32 * codePage,
                                                         IDxcBlobEncoding * *pBlobEncoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingFromPinned(
        LPCVOID pText, UINT32 size, UINT32 codePage, IDxcBlobEncoding * *pBlobEncoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnHeapCopy(
        LPCVOID pText, UINT32 size, UINT32 codePage, IDxcBlobEncoding * *pBlobEncoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnMalloc(
        LPCVOID pText, IMalloc * pIMalloc, UINT32 size, UINT32 codePage,
        IDxcBlobEncoding * *pBlobEncoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIncludeHandler(IDxcIncludeHandler * *ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStreamFromBlobReadOnly(IDxcBlob * pBlob,
                                                                   IStream * *ppStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlobAsUtf8(IDxcBlob * pBlob,
                                                    IDxcBlobEncoding * *pBlobEncoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBlobAsUtf16(IDxcBlob * pBlob,
                                                     IDxcBlobEncoding * *pBlobEncoding) = 0;
};
// Of the creators above, the pinned one does not copy the text, so that memory must outlive the
// blob; the heap copy one does, so its source can be freed after the call. Choosing the wrong one
// leaves a blob that points at freed memory.
__CRT_UUID_DECL(IDxcLibrary,
                0xe5204dc7,
                0xd18c,
                0x4c3c,
                0xbd,
                0xfb,
                0x85,
                0x16,
                0x73,
                0x98,
                0x0f,
                0xe7)

MIDL_INTERFACE("CEDB484A-D4E9-445A-B991-CA21CA157DC2")
IDxcOperationResult : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetStatus(HRESULT * pStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResult(IDxcBlob * *ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorBuffer(IDxcBlobEncoding * *ppErrors) = 0;
};
// Two results must be checked with this interface: the HRESULT of the call that produced the
// object tells whether the compiler ran, and GetStatus tells whether the shader was accepted. A
// shader with a syntax error can give success for the first and failure for the second.
__CRT_UUID_DECL(IDxcOperationResult,
                0xCEDB484A,
                0xD4E9,
                0x445A,
                0xB9,
                0x91,
                0xCA,
                0x21,
                0xCA,
                0x15,
                0x7D,
                0xC2)

MIDL_INTERFACE("58346CDA-DDE7-4497-9461-6F87AF5E0659")
IDxcResult : public IDxcOperationResult {
    virtual BOOL STDMETHODCALLTYPE HasOutput(DXC_OUT_KIND dxcOutKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutput(DXC_OUT_KIND dxcOutKind, REFIID iid,
                                                void** ppvObject, IDxcBlobUtf16** ppOutputName) = 0;
    virtual UINT32 STDMETHODCALLTYPE GetNumOutputs() = 0;
    virtual DXC_OUT_KIND STDMETHODCALLTYPE GetOutputByIndex(UINT32 Index) = 0;
    virtual DXC_OUT_KIND STDMETHODCALLTYPE PrimaryOutput() = 0;
};
// Extends the operation result, so GetStatus works on it directly. HasOutput returns a BOOL: test
// it against zero, not with SUCCEEDED, for which FALSE (0) would count as success.
__CRT_UUID_DECL(IDxcResult,
                0x58346CDA,
                0xDDE7,
                0x4497,
                0x94,
                0x61,
                0x6F,
                0x87,
                0xAF,
                0x5E,
                0x06,
                0x59)

MIDL_INTERFACE("228B4687-5A6A-4730-900C-9702B2203F54")
IDxcCompiler3 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Compile(const DxcBuffer* pSource, LPCWSTR* pArguments,
                                              UINT32 argCount, IDxcIncludeHandler* pIncludeHandler,
                                              REFIID riid, LPVOID* ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disassemble(const DxcBuffer* pObject, REFIID riid,
                                                  LPVOID* ppResult) = 0;
};
// Pass the id of IDxcResult as riid to Compile to reach the outputs by kind; ppResult is untyped,
// so the id and the pointer's type must match. IID_PPV_ARGS derives both from one variable.
__CRT_UUID_DECL(IDxcCompiler3,
                0x228B4687,
                0x5A6A,
                0x4730,
                0x90,
                0x0C,
                0x97,
                0x02,
                0xB2,
                0x20,
                0x3F,
                0x54)

MIDL_INTERFACE("A6E82BD2-1FD7-4826-9811-2857E797F49A")
IDxcValidator : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Validate(IDxcBlob * pShader, UINT32 Flags,
                                               IDxcOperationResult * *ppResult) = 0;
};
// Validate reports as Compile does: its HRESULT covers the call, and GetStatus of the returned
// object covers the shader.
__CRT_UUID_DECL(IDxcValidator,
                0xA6E82BD2,
                0x1FD7,
                0x4826,
                0x98,
                0x11,
                0x28,
                0x57,
                0xE7,
                0x97,
                0xF4,
                0x9A)

MIDL_INTERFACE("b04f5b50-2059-4f12-a8ff-a1e0cde1cc7e")
IDxcVersionInfo : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVersion(UINT32 * pMajor, UINT32 * pMinor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlags(UINT32 * pFlags) = 0;
};
// Asked for with QueryInterface on an object already created, such as the compiler; it has no
// class id of its own below.
__CRT_UUID_DECL(IDxcVersionInfo,
                0xb04f5b50,
                0x2059,
                0x4f12,
                0xa8,
                0xff,
                0xa1,
                0xe0,
                0xcd,
                0xe1,
                0xcc,
                0x7e)

// The class ids that DxcCreateInstance accepts.
constexpr CLSID CLSID_DxcLibrary = {0x6245d6af,
                                    0x66e0,
                                    0x48fd,
                                    {0x80, 0xb4, 0x4d, 0x27, 0x17, 0x96, 0x74, 0x8c}};
// Names the class to create, not an interface: pass it as rclsid with the id of IDxcCompiler3 as
// riid. Swapping the two compiles, since both are GUIDs, and fails at run time.
constexpr CLSID CLSID_DxcCompiler = {0x73e22d93,
                                     0xe6ce,
                                     0x47f3,
                                     {0xb5, 0xbf, 0xf0, 0x66, 0x4f, 0x39, 0xc1, 0xb0}};
// Being constexpr, this has internal linkage, so including the header in several source files
// causes no duplicate definition.
constexpr CLSID CLSID_DxcValidator = {0x8ca3e215,
                                      0xf728,
                                      0x4cf3,
                                      {0x8c, 0xdd, 0x88, 0xaf, 0x91, 0x75, 0x87, 0xa1}};

#endif  // SRC_VORN_PLATFORM_D3D_HEADERS_DXCAPI_H_
