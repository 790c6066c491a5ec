// The binding of the outside direct-fax library that the model description names under "*DFaxDLL:". When a fax
// job starts, the document events let the library ask the user for the destinations; the fax settings' phone-book
// button lets it show its phone book. The proxy loads the library from the driver folder, resolves its five entry
// points by name (each may be missing), prepares what they take from the settings (option bits, the help file,
// the phone-book key) and copies the library's answer into memory the caller owns.
//
// Texts cross in the ANSI code page. The phone book is handed over as the path of a per-user registry key whose
// default value names the phone-book folder.
//
// A proxy serves one document event or one dialog on one thread; each proxy loads the library for itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/docevents/FaxCoverSheetData.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
class IDeviceModelMgr;
}  // namespace Qvpf

namespace Qvui {

class CSystemUIInfo;

// The record the library fills at the start of a fax job: the cover sheet's data.
using DFaxResult = FaxCoverSheetData;

// The entry points as the library is called. The first argument of the two starts is always null. The record
// passes as an untyped pointer: the library declares its own record type.
extern "C" {
using DFaxSetHelpFaxFn = int (*)(const char* helpFile);
using DFaxUiPhonebookFn = int (*)(HWND owner, const char* phonebookKey);
using DFaxStartDocFaxFn = int (*)(void* reserved, HWND owner, char* buffer, DWORD options);
using DFaxStartDocFaxExFn = int (*)(void* reserved, HWND owner, char* buffer, DWORD options, HANDLE printer,
                                    void* result);
using DFaxFreeAllocatedMemoryFn = void (*)(void* result);
}

// The buffer the starts exchange: it enters holding the phone-book key and leaves holding the result text.
constexpr size_t kDFaxBufferSize = 25712;
// The largest copy of a result the proxy keeps; a larger answer is refused.
constexpr uint32_t kMaxDFaxResultBytes = 16u << 20;

// The result of a start: the libraries' answers to RunStartDocFax and RunStartDocFaxEx.
constexpr int kDFaxCancelled = 0;
constexpr int kDFaxGoOn = 1;

// The option bits handed to the starts.
constexpr DWORD kDFaxOptionPhonebookExpansion = 0x2;
constexpr DWORD kDFaxOptionEx = 0x4;
constexpr DWORD kDFaxOptionLetter = 0x8;
constexpr DWORD kDFaxOptionPostScript = 0x10;
constexpr DWORD kDFaxOptionAlways = 0x20;
constexpr DWORD kDFaxOptionReentry = 0x10000;
constexpr DWORD kDFaxOptionRestrictMultiaddress = 0x20000;
constexpr DWORD kDFaxOptionSpeeddial = 0x40000;
constexpr DWORD kDFaxOptionAddressbook = 0x80000;
constexpr DWORD kDFaxOptionAlways2 = 0x100000;
constexpr DWORD kDFaxOptionPjlUtf8 = 0x200000;

// The loaded library: zero until a load succeeds.
struct DFaxBinding {
    HMODULE module = nullptr;
    DWORD bound = 0;  // 1 after a successful load
    DFaxSetHelpFaxFn setHelpFax = nullptr;
    DFaxUiPhonebookFn uiPhonebook = nullptr;
    DFaxStartDocFaxFn startDocFax = nullptr;
    DFaxStartDocFaxExFn startDocFaxEx = nullptr;
    DFaxFreeAllocatedMemoryFn freeAllocatedMemory = nullptr;
};

// The caller's copy of a result: one block, the 72-byte record first, its string pointers pointing into the
// block behind it. Empty until a start fills it; a later start replaces it.
struct DFaxResultHolder {
    std::unique_ptr<uint64_t[]> block;
    uint32_t size = 0;

    const DFaxResult* Data() const { return reinterpret_cast<const DFaxResult*>(block.get()); }
    FaxCoverSheetHolder View() const { return {Data(), size}; }
    void Reset()
    {
        block.reset();
        size = 0;
    }
};

class CDFaxHandlerProxy {
public:
    // Binds the library named by the description of the data manager's model, from the plug-in's own folder.
    CDFaxHandlerProxy(CSystemUIInfo* ui, Qvpf::IDataMgr* data);
    // The same from the folder of the given module's file: that of the plug-in a caller outside it acts for.
    CDFaxHandlerProxy(CSystemUIInfo* ui, Qvpf::IDataMgr* data, HMODULE plugin);
    virtual ~CDFaxHandlerProxy();
    CDFaxHandlerProxy(const CDFaxHandlerProxy&) = delete;
    CDFaxHandlerProxy& operator=(const CDFaxHandlerProxy&) = delete;

    // 1 when the library is loaded, else 0. "*DFaxDLL:" must be a plain file name of the plug-in's folder.
    int Load(Qvpf::IDeviceModelMgr* manager);

    // The library's answer to the help file's path ("SetHelpFax"); 0 when unbound, without a help file, or when the
    // path cannot be written in the ANSI code page.
    int SetHelpFile();

    // The phone-book key: the description's string 20835, a per-user key whose default value is set to the
    // phone-book folder (the shared documents folder, then strings 20836 and 26107), made when missing. Empty when
    // the folder or the key cannot be had.
    void GetPhonebookPath(std::u16string* key);

    // The option bits of the settings; an unreadable setting sets no bit.
    DWORD GetFaxOptions();
    // GetFaxOptions and kDFaxOptionEx, and kDFaxOptionLetter when the default paper is "Letter".
    DWORD GetFaxOptionsEx();

    // The fax start ("StartDocFax"): the library's result, or 0 when it cannot be called. Result 0 sets the
    // cancelled flag; result 1 hands over the library's text. An empty phone-book key is handed over as such.
    // The library's entry point of the same name is "StartDocFax"; this is the start the document events call.
    int RunStartDocFax(HWND owner, std::string* text, bool* cancelled);

    // The fax start with the cover sheet's record ("StartDocFaxEx"): as RunStartDocFax, and on result 1 the
    // holder receives a copy of the record, which the library then frees. Answers 0 without calling the library
    // when the phone-book key is empty, and 0 when the record is larger than kMaxDFaxResultBytes (the holder
    // stays empty). The library's entry point of the same name is "StartDocFaxEx".
    int RunStartDocFaxEx(HWND owner, std::string* text, DFaxResultHolder* holder, bool* cancelled);

    // The phone-book button: the help file, then "uiPhonebook" with the phone-book key. False when the library
    // lacks the entry point or the key cannot be had.
    bool ShowPhonebook(HWND owner);

    const DFaxBinding& Binding() const { return *binding_; }

private:
    // The start buffer holding the key's narrow form; false when it does not fit or is not expressible.
    bool PrepareBuffer(const std::u16string& key, std::vector<char>* buffer);

    CSystemUIInfo* ui_;
    Qvpf::IDataMgr* data_;
    std::unique_ptr<DFaxBinding> binding_;
    HMODULE plugin_;
};

// The bytes a copy of the record takes: 72 and, for each string set, its bytes (the list with its closing empty
// entry). 0 for a null record or when the copy would be larger than kMaxDFaxResultBytes.
uint32_t GetDFaxResultSize(const DFaxResult* record);
// The bytes of a list of strings ended by an empty one, closing entry included; 0 for null. Measuring stops past
// kMaxDFaxResultBytes (the answer is then larger than that).
uint32_t GetMultiStringSize(const char16_t* list);
// Copies the record and its strings into the block, pointers aimed inside it; false when they do not fit the
// capacity or the record is too large. Each string is measured once, before anything is copied.
bool CopyDFaxResult(const DFaxResult* record, DFaxResult* block, uint32_t capacity);
// The destination list of a held copy; false (and an empty list) when the copy has none.
bool GetFaxDestinations(const DFaxResultHolder& holder, std::vector<std::u16string>* list);

}  // namespace Qvui
