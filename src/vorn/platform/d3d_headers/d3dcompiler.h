// The FXC compiler's entry points and flags, declared where the platform has no header.

#ifndef SRC_VORN_PLATFORM_D3D_HEADERS_D3DCOMPILER_H_
#define SRC_VORN_PLATFORM_D3D_HEADERS_D3DCOMPILER_H_

// Names and values are the platform's (d3dcompiler.h); the blob and include interfaces come from
// d3dcommon.h.

#include <d3dcommon.h>

// Supplies the option bits, function pointer types and blob id needed to call the FXC compiler
// through pointers. A caller ORs compile bits into Flags1 of pD3DCompile, gets code and messages
// back as blobs, and can pass the bytes of the code blob to pD3DDisassemble with a separate set of
// bits. No function is declared here, so values and signatures must agree with the library the
// pointers come from.
#define D3DCOMPILE_DEBUG 0x00000001
#define D3DCOMPILE_SKIP_VALIDATION 0x00000002
#define D3DCOMPILE_SKIP_OPTIMIZATION 0x00000004
#define D3DCOMPILE_PACK_MATRIX_ROW_MAJOR 0x00000008
#define D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR 0x00000010
#define D3DCOMPILE_PARTIAL_PRECISION 0x00000020
#define D3DCOMPILE_FORCE_VS_SOFTWARE_NO_OPT 0x00000040
#define D3DCOMPILE_FORCE_PS_SOFTWARE_NO_OPT 0x00000080
#define D3DCOMPILE_NO_PRESHADER 0x00000100
#define D3DCOMPILE_AVOID_FLOW_CONTROL 0x00000200
#define D3DCOMPILE_PREFER_FLOW_CONTROL 0x00000400
#define D3DCOMPILE_ENABLE_STRICTNESS 0x00000800
#define D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY 0x00001000
#define D3DCOMPILE_IEEE_STRICTNESS 0x00002000
// The four levels are values of one two-bit field, not independent flags: LEVEL0 | LEVEL3 is
// 0x4000 | 0x8000 = 0xc000, which is LEVEL2. LEVEL1 is zero, so & cannot find it; mask with 0xc000
// and compare.
#define D3DCOMPILE_OPTIMIZATION_LEVEL0 0x00004000
#define D3DCOMPILE_OPTIMIZATION_LEVEL1 0x00000000
#define D3DCOMPILE_OPTIMIZATION_LEVEL2 0x0000c000
#define D3DCOMPILE_OPTIMIZATION_LEVEL3 0x00008000
#define D3DCOMPILE_RESERVED16 0x00010000
#define D3DCOMPILE_RESERVED17 0x00020000
#define D3DCOMPILE_WARNINGS_ARE_ERRORS 0x00040000
#define D3DCOMPILE_RESOURCES_MAY_ALIAS 0x00080000
#define D3DCOMPILE_ENABLE_UNBOUNDED_DESCRIPTOR_TABLES 0x00100000
#define D3DCOMPILE_ALL_RESOURCES_BOUND 0x00200000
#define D3DCOMPILE_DEBUG_NAME_FOR_SOURCE 0x00400000
#define D3DCOMPILE_DEBUG_NAME_FOR_BINARY 0x00800000

// These go in Flags of pD3DDisassemble. Their values overlap the compile bits: 0x1 is also
// D3DCOMPILE_DEBUG.
#define D3D_DISASM_ENABLE_COLOR_CODE 0x00000001
#define D3D_DISASM_ENABLE_DEFAULT_VALUE_PRINTS 0x00000002
#define D3D_DISASM_ENABLE_INSTRUCTION_NUMBERING 0x00000004
#define D3D_DISASM_ENABLE_INSTRUCTION_CYCLE 0x00000008
#define D3D_DISASM_DISABLE_DEBUG_INFO 0x00000010
#define D3D_DISASM_ENABLE_INSTRUCTION_OFFSET 0x00000020
#define D3D_DISASM_INSTRUCTION_ONLY 0x00000040
#define D3D_DISASM_PRINT_HEX_LITERALS 0x00000080

// The caller releases both output blobs. Messages can hold warnings after a success, so judge by
// the HRESULT.
typedef HRESULT(WINAPI* pD3DCompile)(LPCVOID pSrcData,
                                     SIZE_T SrcDataSize,
                                     LPCSTR pFileName,
                                     const D3D_SHADER_MACRO* pDefines,
                                     ID3DInclude* pInclude,
                                     LPCSTR pEntrypoint,
                                     LPCSTR pTarget,
                                     UINT Flags1,
                                     UINT Flags2,
                                     ID3DBlob** ppCode,
                                     ID3DBlob** ppErrorMsgs);

typedef HRESULT(WINAPI* pD3DDisassemble)(LPCVOID pSrcData,
                                         SIZE_T SrcDataSize,
                                         UINT Flags,
                                         LPCSTR szComments,
                                         ID3DBlob** ppDisassembly);

// Ties the id to the blob type that d3dcommon.h defines, so that IID_PPV_ARGS and ComPtr can ask
// for it.
__CRT_UUID_DECL(ID3D10Blob,
                0x8ba5fb08,
                0x5195,
                0x40e2,
                0xac,
                0x58,
                0x0d,
                0x98,
                0x9c,
                0x3a,
                0x01,
                0x02)

#endif  // SRC_VORN_PLATFORM_D3D_HEADERS_D3DCOMPILER_H_
