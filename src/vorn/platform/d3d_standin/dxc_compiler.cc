// The stand-in for DXC: the library and compiler of dxcompiler.dll, the validator of dxil.dll.

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "vorn/platform/d3d_standin/blob.h"
#include "vorn/platform/d3d_standin/exports.h"
#include "vorn/platform/d3d_standin/hlsl_check.h"
#include "vorn/platform/d3d_standin/runtime.h"

namespace vorn::platform::d3d_standin {
namespace {

// Wide strings of this platform hold one code point per character.
std::string WideToUtf8(const wchar_t* text) {
    // Each code point goes to the shortest UTF-8 form that holds it, and a null pointer gives an
    // empty string, so a null entry among the compile arguments becomes an empty argument. U+20AC
    // takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    std::string utf8;
    for (; text != nullptr && *text != 0; ++text) {
        uint32_t c = static_cast<uint32_t>(*text);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Code points from 0x10000 up carry their top bits in the lead byte and three groups
            // of six after it: U+1F600 becomes F0 9F 98 80.
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// What shader model 6.2 and 6.4 add to the language that glslang's HLSL front end lacks: the
// 16-bit float's name under the 16-bit types, and the packed dot products. The source's own
// lines keep their numbers.
std::string ShaderModelPrelude(const std::string& profile, bool enable_16bit_types) {
    // "cs_6_4": the major and minor digits close the profile.
    int model = 0;
    // The size test comes first, because the indexing below would run before the start of a
    // shorter string. For "cs_6_4" the character before the last is the underscore, so '6' and '4'
    // give 6 * 10 + 4 = 64. A profile that fails the test leaves the model at 0 and gets no
    // prelude.
    if (profile.size() >= 6 && profile[profile.size() - 2] == '_') {
        model = (profile[profile.size() - 3] - '0') * 10 + (profile.back() - '0');
    }
    std::string prelude;
    if (enable_16bit_types && model >= 62) {
        prelude += "#define float16_t half\n";
    }
    // The signed version shifts each byte to the top of the word and back down, so that its sign
    // bit spreads: a low byte of 0xFF becomes 0xFF000000 and then -1. The top byte is already in
    // place and needs just the right shift. The unsigned version masks the bytes instead, so 0xFF
    // counts as 255.
    if (model >= 64) {
        prelude +=
            "int dot4add_i8packed(uint a, uint b, int acc) {\n"
            "  return acc + (int(a << 24) >> 24) * (int(b << 24) >> 24) +\n"
            "         (int(a << 16) >> 24) * (int(b << 16) >> 24) +\n"
            "         (int(a << 8) >> 24) * (int(b << 8) >> 24) + (int(a) >> 24) * (int(b) >> "
            "24);\n"
            "}\n"
            "uint dot4add_u8packed(uint a, uint b, uint acc) {\n"
            "  return acc + dot(uint4(a & 0xFFu, (a >> 8) & 0xFFu, (a >> 16) & 0xFFu, a >> 24),\n"
            "                   uint4(b & 0xFFu, (b >> 8) & 0xFFu, (b >> 16) & 0xFFu, b >> 24));\n"
            "}\n";
    }
    // The directive must be the last line of the prelude, as it numbers the line that follows it,
    // which is the first line of the caller's source. Anything added to the prelude belongs above
    // it.
    if (!prelude.empty()) {
        prelude += "#line 1\n";
    }
    return prelude;
}

// Both pointers are checked before either is written, so a failed call leaves the caller's values
// as they were. The compiler and the validator share it, each passing its own version from the
// settings.
HRESULT ReportVersion(const DxcVersion& version, UINT32* major, UINT32* minor) {
    if (major == nullptr || minor == nullptr) {
        return E_POINTER;
    }
    *major = version.major;
    *minor = version.minor;
    return S_OK;
}

// The outcome of one compile or validation, fixed at construction. Either blob may be null: a
// failed compile has no object, a validation has none at all, and the error buffer can be left out
// by a setting. The accessors below therefore work from which blobs are present and not from the
// status.
class DxcResult final : public ComObject<IDxcResult, IDxcOperationResult, IDxcResult> {
  public:
    DxcResult(HRESULT status, IDxcBlob* object, IDxcBlobEncoding* errors)
        : status_(status), object_(object), errors_(errors) {}

    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* status) override {
        if (status == nullptr) {
            return E_POINTER;
        }
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResult(IDxcBlob** result) override {
        return HandOutBlob(object_.Get(), result);
    }
    HRESULT STDMETHODCALLTYPE GetErrorBuffer(IDxcBlobEncoding** errors) override {
        return HandOutBlob(errors_.Get(), errors);
    }
    BOOL STDMETHODCALLTYPE HasOutput(DXC_OUT_KIND kind) override {
        // A kind other than these two counts as absent, as does one of these whose blob is null.
        return (kind == DXC_OUT_OBJECT && object_ != nullptr) ||
               (kind == DXC_OUT_ERRORS && errors_ != nullptr);
    }
    HRESULT STDMETHODCALLTYPE GetOutput(DXC_OUT_KIND kind,
                                        REFIID iid,
                                        void** object,
                                        IDxcBlobUtf16** name) override {
        if (name != nullptr) {
            *name = nullptr;
        }
        // The casts give both branches the common type IUnknown, which the conditional needs since
        // the two blobs have different interface types. A null blob stays null through the cast
        // and ends in the E_INVALIDARG branch, the same as an unknown kind.
        IUnknown* output = kind == DXC_OUT_OBJECT   ? static_cast<IUnknown*>(object_.Get())
                           : kind == DXC_OUT_ERRORS ? static_cast<IUnknown*>(errors_.Get())
                                                    : nullptr;
        if (object == nullptr) {
            return E_POINTER;
        }
        if (output == nullptr) {
            *object = nullptr;
            return E_INVALIDARG;
        }
        // QueryInterface picks the interface that the caller asked for and takes the reference
        // that the caller must release.
        return output->QueryInterface(iid, object);
    }
    UINT32 STDMETHODCALLTYPE GetNumOutputs() override {
        return (object_ != nullptr ? 1 : 0) + (errors_ != nullptr ? 1 : 0);
    }
    DXC_OUT_KIND STDMETHODCALLTYPE GetOutputByIndex(UINT32 index) override {
        // Outputs are numbered without gaps, object first. When the object is there, index 1 is
        // lowered to 0 and then stands for the errors; when it is missing, index 0 is the errors
        // straight away. An index past the last output gives DXC_OUT_NONE, so indices below
        // GetNumOutputs name real outputs.
        if (object_ != nullptr) {
            if (index == 0) {
                return DXC_OUT_OBJECT;
            }
            --index;
        }
        return index == 0 && errors_ != nullptr ? DXC_OUT_ERRORS : DXC_OUT_NONE;
    }
    DXC_OUT_KIND STDMETHODCALLTYPE PrimaryOutput() override { return DXC_OUT_OBJECT; }

  private:
    // Shared by the two older getters. The caller receives a reference of its own, while the
    // result keeps the one it holds. A missing blob is no error here: the call succeeds and hands
    // out null, so callers have to test the pointer, whereas GetOutput answers E_INVALIDARG for
    // the same case.
    template <typename T>
    static HRESULT HandOutBlob(T* blob, T** out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = blob;
        if (blob != nullptr) {
            blob->AddRef();
        }
        return S_OK;
    }

    HRESULT status_;
    ComPtr<IDxcBlob> object_;
    ComPtr<IDxcBlobEncoding> errors_;
};

// The compiler and the validator answer their version through a second interface.
template <typename Interface>
class VersionedObject : public Interface, public IDxcVersionInfo {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // Two bases derive from IUnknown, so the object holds two IUnknown subobjects. The answer
        // for IUnknown goes through Interface each time, because COM clients compare that pointer
        // to tell whether two interfaces belong to one object.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
        } else if (riid == __uuidof(IDxcVersionInfo)) {
            *object = static_cast<IDxcVersionInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++reference_count_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone after the delete. The atomic
        // decrement lets just one of several releasing threads see zero.
        ULONG remaining = --reference_count_;
        if (remaining == 0) {
            delete this;
        }
        return remaining;
    }
    HRESULT STDMETHODCALLTYPE GetFlags(UINT32* flags) override {
        if (flags == nullptr) {
            return E_POINTER;
        }
        *flags = 0;
        return S_OK;
    }

  protected:
    // Virtual, so that the delete in Release runs the derived destructor, and protected, so that
    // outside code has to go through Release.
    virtual ~VersionedObject() = default;

  private:
    // Starts at 1 for the reference of whoever creates the object; a single Release without any
    // AddRef destroys it.
    std::atomic<ULONG> reference_count_{1};
};

// Compile turns the source into text that the HLSL checker can take and wraps the checker's
// outcome in a DxcResult. A shader that fails to compile is reported through that result's status,
// while the return value of Compile tells whether a result could be delivered.
class DxcCompiler final : public VersionedObject<IDxcCompiler3> {
  public:
    HRESULT STDMETHODCALLTYPE Compile(const DxcBuffer* source,
                                      LPCWSTR* arguments,
                                      UINT32 argument_count,
                                      IDxcIncludeHandler* /*include_handler*/,
                                      REFIID riid,
                                      LPVOID* result) override {
        // No exception leaves the library, as none leaves the platform's.
        try {
            Runtime& runtime = Runtime::Get();
            std::vector<std::string> utf8_arguments;
            // A null argument array is read as no arguments, whatever the count says.
            for (UINT32 i = 0; arguments != nullptr && i < argument_count; ++i) {
                utf8_arguments.push_back(WideToUtf8(arguments[i]));
            }
            // The call and its arguments are recorded before any parameter is checked, so calls
            // rejected below show up in the log too.
            runtime.GetCallLog().Record("IDxcCompiler3::Compile(" +
                                        absl::StrJoin(utf8_arguments, " ") + ")");
            runtime.SetLastDxcArguments(utf8_arguments);
            if (result == nullptr) {
                return E_POINTER;
            }
            *result = nullptr;
            // A null pointer is accepted when the size is 0, which is an empty source. The
            // encoding has to be stated as UTF-8, since the bytes are appended to the prelude
            // without conversion.
            if (source == nullptr || (source->Ptr == nullptr && source->Size != 0) ||
                source->Encoding != DXC_CP_UTF8) {
                return E_INVALIDARG;
            }

            std::string profile;
            std::string entry_point;
            bool enable_16bit_types = false;
            for (size_t i = 0; i < utf8_arguments.size(); ++i) {
                const std::string& argument = utf8_arguments[i];
                // An option that stands last has no value to take and is skipped. Otherwise the
                // increment in the branch consumes the value, so in "-T cs_6_4 -E main" neither
                // "cs_6_4" nor "main" is examined as an option itself. Arguments not listed here
                // have no effect on the check, and a repeated option keeps its last value.
                bool has_value = i + 1 < utf8_arguments.size();
                if (argument == "-T" && has_value) {
                    profile = utf8_arguments[++i];
                } else if (argument == "-E" && has_value) {
                    entry_point = utf8_arguments[++i];
                } else if (argument == "/enable-16bit-types") {
                    enable_16bit_types = true;
                }
            }
            // The prelude depends on the profile and the 16-bit switch, so it can be built once
            // the whole argument list has been read.
            std::string text = ShaderModelPrelude(profile, enable_16bit_types);
            text.append(static_cast<const char*>(source->Ptr), source->Size);
            HlslCheckResult check =
                CheckHlsl(text, entry_point, profile, enable_16bit_types, BytecodeKind::Dxil);
            ComPtr<IDxcBlob> object;
            ComPtr<IDxcBlobEncoding> errors;
            if (check.success) {
                // Attach takes over the reference that the new blob starts with; assigning the raw
                // pointer would add a second one and leak the blob.
                object.Attach(new DxcBlob(std::move(check.bytecode), DXC_CP_ACP));
            }
            // The setting drops the buffer for failed compiles alone. With it on, a failure
            // carries a status and a null error buffer, a case that callers must be able to
            // handle.
            if (check.success || !runtime.GetSettings().dxc_omit_error_buffer) {
                errors.Attach(DxcBlob::FromText(check.messages));
            }
            const HRESULT status = check.success         ? S_OK
                                   : check.out_of_memory ? E_OUTOFMEMORY
                                                         : E_FAIL;
            // The result takes its own references to both blobs, so the local pointers may release
            // theirs on return.
            return HandOut(new DxcResult(status, object.Get(), errors.Get()), riid, result);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        // The compile ran out of memory before it handed out its result: one that says so, if
        // there is the memory for it.
        if (result == nullptr) {
            // The null test is repeated because the exception may come from converting or logging
            // the arguments, ahead of the first test.
            return E_OUTOFMEMORY;
        }
        // Building the out-of-memory result allocates as well, so a second failure falls back to
        // the bare code with no result object.
        try {
            ComPtr<IDxcBlobEncoding> errors;
            errors.Attach(DxcBlob::FromText(kOutOfMemoryMessage));
            return HandOut(new DxcResult(E_OUTOFMEMORY, nullptr, errors.Get()), riid, result);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE Disassemble(const DxcBuffer* object,
                                          REFIID riid,
                                          LPVOID* result) override {
        Runtime::Get().GetCallLog().Record("IDxcCompiler3::Disassemble");
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        std::string text;
        // The disassembler's success decides the answer: a null buffer or bytes it does not accept
        // as DXIL give E_INVALIDARG, with the output already set to null.
        if (object == nullptr ||
            !DisassembleBytecode(object->Ptr, object->Size, BytecodeKind::Dxil, &text)) {
            return E_INVALIDARG;
        }
        return HandOut(DxcBlob::FromText(text), riid, result);
    }

    HRESULT STDMETHODCALLTYPE GetVersion(UINT32* major, UINT32* minor) override {
        return ReportVersion(Runtime::Get().GetSettings().dxc_compiler_version, major, minor);
    }
};

// A shader passes when its bytes can be disassembled as DXIL; the disassembly text itself is
// dropped. The verdict sits in the result's status, so Validate returns S_OK for a rejected shader
// as well, and callers must read GetStatus.
class DxcValidator final : public VersionedObject<IDxcValidator> {
  public:
    HRESULT STDMETHODCALLTYPE Validate(IDxcBlob* shader,
                                       UINT32 /*flags*/,
                                       IDxcOperationResult** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        std::string text;
        bool valid = shader != nullptr &&
                     DisassembleBytecode(shader->GetBufferPointer(), shader->GetBufferSize(),
                                         BytecodeKind::Dxil, &text);
        ComPtr<IDxcBlobEncoding> errors;
        errors.Attach(DxcBlob::FromText(valid ? "" : "error: not DXIL bytecode\n"));
        *result = new DxcResult(valid ? S_OK : E_FAIL, nullptr, errors.Get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetVersion(UINT32* major, UINT32* minor) override {
        return ReportVersion(Runtime::Get().GetSettings().dxc_validator_version, major, minor);
    }
};

class DxcLibrary final : public ComObject<IDxcLibrary, IDxcLibrary> {
  public:
    HRESULT STDMETHODCALLTYPE SetMalloc(IMalloc*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CreateBlobFromBlob(IDxcBlob* blob,
                                                 UINT32 offset,
                                                 UINT32 length,
                                                 IDxcBlob** result) override {
        if (blob == nullptr || result == nullptr ||
            uint64_t{offset} + length > blob->GetBufferSize()) {
            return E_INVALIDARG;
        }
        const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
        *result =
            new DxcBlob(std::vector<uint8_t>(bytes + offset, bytes + offset + length), DXC_CP_ACP);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobFromFile(LPCWSTR, UINT32*, IDxcBlobEncoding**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingFromPinned(LPCVOID text,
                                                               UINT32 size,
                                                               UINT32 code_page,
                                                               IDxcBlobEncoding** blob) override {
        // The bytes are copied here too, so the caller's memory need not outlive the blob,
        // although the pinned form asks the caller to keep it.
        return CreateBlobWithEncodingOnHeapCopy(text, size, code_page, blob);
    }
    HRESULT STDMETHODCALLTYPE CreateBlobWithEncodingOnHeapCopy(LPCVOID text,
                                                               UINT32 size,
                                                               UINT32 code_page,
                                                               IDxcBlobEncoding** blob) override {
        // Null text is allowed with size 0 and gives an empty blob.
        if (blob == nullptr || (text == nullptr && size != 0)) {
            return E_INVALIDARG;
        }
        const auto* bytes = static_cast<const uint8_t*>(text);
        *blob = new DxcBlob(std::vector<uint8_t>(bytes, bytes + size), code_page);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateBlobWithEncodingOnMalloc(LPCVOID, IMalloc*, UINT32, UINT32, IDxcBlobEncoding**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateIncludeHandler(IDxcIncludeHandler**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateStreamFromBlobReadOnly(IDxcBlob*, IStream**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBlobAsUtf8(IDxcBlob*, IDxcBlobEncoding**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBlobAsUtf16(IDxcBlob*, IDxcBlobEncoding**) override {
        return E_NOTIMPL;
    }
};

// The platform's code for a class id that the library does not offer.
constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111);

}  // namespace

HRESULT STDAPICALLTYPE DxcCompilerCreateInstance(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (clsid == CLSID_DxcLibrary) {
        Runtime::Get().GetCallLog().Record("dxcompiler.dll DxcCreateInstance(CLSID_DxcLibrary)");
        return HandOut(new DxcLibrary(), riid, object);
    }
    if (clsid == CLSID_DxcCompiler) {
        Runtime::Get().GetCallLog().Record("dxcompiler.dll DxcCreateInstance(CLSID_DxcCompiler)");
        // The class reaches IUnknown by two bases, so the cast names the one to go through.
        return HandOut(static_cast<IDxcCompiler3*>(new DxcCompiler()), riid, object);
    }
    if (clsid == CLSID_DxcValidator) {
        // As DXC's own, the compiler library hands out the validator of dxil.dll.
        Runtime::Get().GetCallLog().Record("dxcompiler.dll DxcCreateInstance(CLSID_DxcValidator)");
        // With the validator's library marked absent, control leaves this branch for the shared
        // ending, which nulls the output and answers as for an unknown class. When it is present,
        // the log gets two entries, this one and that of DxilCreateInstance.
        if (!Runtime::Get().IsLibraryAbsent(kDxilLibraryName)) {
            return DxilCreateInstance(clsid, riid, object);
        }
    } else {
        Runtime::Get().GetCallLog().Record("dxcompiler.dll DxcCreateInstance(unknown class)");
    }
    if (object != nullptr) {
        *object = nullptr;
    }
    return kClassNotAvailable;
}

// Offers the validator and nothing else. It is reached directly as well as through
// DxcCompilerCreateInstance, and the log entry names dxil.dll either way.
HRESULT STDAPICALLTYPE DxilCreateInstance(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (clsid == CLSID_DxcValidator) {
        Runtime::Get().GetCallLog().Record("dxil.dll DxcCreateInstance(CLSID_DxcValidator)");
        return HandOut(static_cast<IDxcValidator*>(new DxcValidator()), riid, object);
    }
    Runtime::Get().GetCallLog().Record("dxil.dll DxcCreateInstance(unknown class)");
    if (object != nullptr) {
        *object = nullptr;
    }
    return kClassNotAvailable;
}

}  // namespace vorn::platform::d3d_standin
