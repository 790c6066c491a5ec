#include "ui/docevents/bindings/DFaxHandlerProxy.h"

#include <array>
#include <cstring>

#include "framework/features/FeatureLogic.h"
#include "framework/features/FolderSource.h"
#include "framework/model/IDataMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/ModuleContext.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/error.h"
#include "win/file.h"
#include "win/module.h"

namespace Qvui {
namespace {

// Description strings of the phone book: the per-user key, and the folder's last level below the model's folder.
constexpr DWORD kIdsPhonebookKey = 20835;
constexpr DWORD kIdsPhonebookFolder = 26107;

// The option bits each setting sets, in the order the library documents them.
struct OptionBit {
    const char* feature;
    const char* option;
    DWORD bit;
};
constexpr OptionBit kOptionBits[] = {
    {"PDLKind", "PS", kDFaxOptionPostScript},
    {"PhonebookExpansion", "True", kDFaxOptionPhonebookExpansion},
    {"ReentryFaxAddress", "On", kDFaxOptionReentry},
    {"RestrictMultiaddressSend", "On", kDFaxOptionRestrictMultiaddress},
    {"AddressSpecifyingMethod", "Speeddial", kDFaxOptionSpeeddial},
    {"AddressSpecifyingMethod", "Addressbook", kDFaxOptionAddressbook},
};

// An entry point of the library with its own type; through a plain pointer, since it is never called as FARPROC.
template <typename T>
T Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The record's eight string pointers in their order; the first is the destination list.
constexpr size_t kStrings = 8;
using StringPointers = std::array<const char16_t*, kStrings>;

StringPointers StringsOf(const DFaxResult& r)
{
    return {r.recipientList, r.singleRecipient, r.message,     r.senderLine1,
            r.senderLine2,   r.senderLine5,     r.senderLine4, r.senderLine3};
}

void SetStrings(DFaxResult* r, const StringPointers& s)
{
    r->recipientList = s[0];
    r->singleRecipient = s[1];
    r->message = s[2];
    r->senderLine1 = s[3];
    r->senderLine2 = s[4];
    r->senderLine5 = s[5];
    r->senderLine4 = s[6];
    r->senderLine3 = s[7];
}

// The bytes of a string with its terminator; past the limit, limit + 1 (measuring stops there).
size_t StringBytes(const char16_t* s, size_t limit)
{
    size_t units = 0;
    while (s[units] != 0) {
        ++units;
        if ((units + 1) * 2 > limit) return limit + 1;
    }
    return (units + 1) * 2;
}

// The bytes of a list ended by an empty string, the closing entry included; past the limit, limit + 1.
size_t ListBytes(const char16_t* list, size_t limit)
{
    size_t total = 0;
    for (const char16_t* entry = list;;) {
        const size_t bytes = StringBytes(entry, limit - total);
        if (bytes > limit - total) return limit + 1;
        total += bytes;
        if (bytes == 2) return total;
        entry += bytes / 2;
    }
}

// Measures every string once; the total of a copy, or 0 when it would pass the limit.
size_t Measure(const DFaxResult& record, std::array<size_t, kStrings>* sizes)
{
    const StringPointers strings = StringsOf(record);
    size_t total = sizeof(DFaxResult);
    for (size_t i = 0; i < kStrings; ++i) {
        const size_t room = kMaxDFaxResultBytes - total;
        size_t bytes = 0;
        if (strings[i]) bytes = i == 0 ? ListBytes(strings[i], room) : StringBytes(strings[i], room);
        if (bytes > room) return 0;
        (*sizes)[i] = bytes;
        total += bytes;
    }
    return total;
}

void CopyMeasured(const DFaxResult& record, const std::array<size_t, kStrings>& sizes, DFaxResult* block)
{
    DFaxResult copy{};
    std::memcpy(&copy, &record, offsetof(DFaxResult, recipientList));
    const StringPointers from = StringsOf(record);
    StringPointers to{};
    auto* base = reinterpret_cast<unsigned char*>(block);
    size_t offset = sizeof(DFaxResult);
    for (size_t i = 0; i < kStrings; ++i) {
        if (!from[i]) continue;
        std::memcpy(base + offset, from[i], sizes[i]);
        to[i] = reinterpret_cast<const char16_t*>(base + offset);
        offset += sizes[i];
    }
    SetStrings(&copy, to);
    std::memcpy(block, &copy, sizeof copy);
}

// The text in the ANSI code page, converted whole; false when the code page cannot carry it (the library would
// be handed another path or key).
bool ToLibraryText(const std::u16string& text, std::string* out)
{
    *out = Qvpf::WideToAnsi(text);
    return Qvpf::AnsiToWide(*out) == text;
}

// Whether a folder from the description's strings is one the file system takes as it is: a full path on a drive
// whose levels are names (no "." or "..", none of the characters Windows refuses in a name, no closing dot or
// space, which Windows would drop).
bool IsUsableFolder(const std::u16string& path)
{
    if (path.size() < 4 || path[1] != u':' || path[2] != u'\\') return false;
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string level = path.substr(start, end - start);
        if (level.empty() || level.back() == u'.' || level.back() == u' ') return false;
        for (char16_t c : level)
            if (c < 0x20 || std::u16string_view(u"<>:\"/|?*").find(c) != std::u16string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

CDFaxHandlerProxy::CDFaxHandlerProxy(CSystemUIInfo* ui, Qvpf::IDataMgr* data)
    : CDFaxHandlerProxy(ui, data, ModuleHandle())
{
}

CDFaxHandlerProxy::CDFaxHandlerProxy(CSystemUIInfo* ui, Qvpf::IDataMgr* data, HMODULE plugin)
    : ui_(ui), data_(data), binding_(std::make_unique<DFaxBinding>()), plugin_(plugin)
{
    if (data_) Load(data_->GetDeviceModelMgr());
}

CDFaxHandlerProxy::~CDFaxHandlerProxy()
{
    if (binding_->module) FreeLibrary(binding_->module);
}

int CDFaxHandlerProxy::Load(Qvpf::IDeviceModelMgr* manager)
{
    if (binding_->module) return 1;
    WCHAR own[MAX_PATH] = {};
    const DWORD length = plugin_ ? GetModuleFileNameW(plugin_, own, MAX_PATH) : 0;
    if (length == 0 || length >= MAX_PATH || !manager) return 0;
    std::string name;
    if (FAILED(manager->GetGlobalAttribute(std::string("*DFaxDLL:"), &name))) return 0;
    // The library is a file of the plug-in's own folder: a name that reaches elsewhere is never loaded.
    const std::u16string file = Qvpf::Utf8ToWide(name);
    if (!Qvpf::IsPlainFileName(file)) return 0;
    std::u16string path(own, length);
    const size_t slash = path.find_last_of(u'\\');
    if (slash == std::u16string::npos) return 0;
    path = path.substr(0, slash + 1) + file;
    HMODULE module = nullptr;
    {
        CModuleActCtxScope context(plugin_);
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!module) return 0;
    DFaxBinding& b = *binding_;
    b.module = module;
    b.setHelpFax = Entry<DFaxSetHelpFaxFn>(module, "SetHelpFax");
    b.uiPhonebook = Entry<DFaxUiPhonebookFn>(module, "uiPhonebook");
    b.startDocFax = Entry<DFaxStartDocFaxFn>(module, "StartDocFax");
    b.startDocFaxEx = Entry<DFaxStartDocFaxExFn>(module, "StartDocFaxEx");
    b.freeAllocatedMemory = Entry<DFaxFreeAllocatedMemoryFn>(module, "FreeAllocatedMemory_Fax");
    b.bound = 1;
    return 1;
}

int CDFaxHandlerProxy::SetHelpFile()
{
    if (!binding_->bound || !binding_->setHelpFax || !ui_) return 0;
    std::u16string path;
    if (!ui_->GetHelpFile(&path) || path.empty()) return 0;
    // The library takes the path in a buffer of two bytes a character and a terminator.
    std::string text;
    if (!ToLibraryText(path, &text) || text.size() > path.size() * 2) return 0;
    return binding_->setHelpFax(text.c_str());
}

void CDFaxHandlerProxy::GetPhonebookPath(std::u16string* key)
{
    if (!key) return;
    key->clear();
    Qvpf::IDeviceModelMgr* manager = data_ ? data_->GetDeviceModelMgr() : nullptr;
    if (!manager) return;
    std::u16string folder;
    Qvpf::FeatureFolderSource source;
    Qvpf::InitFeatureResource(&source, manager->GetDeviceDescription(), kIdsPhonebookFolder);
    Qvpf::GetFolderPath(source, &folder);
    Qvpf::ReleaseFeatureResource(&source);
    if (!IsUsableFolder(folder)) return;
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return;
    std::u16string path;
    if (!data_->LoadDescriptionString(kIdsPhonebookKey, &path) || path.empty()) return;
    // The registry refuses a path it cannot hold (an empty level, a level too long); the key is then empty.
    if (!Qvpf::CCurrentUserRegAccess(path).SetString(std::u16string(), folder)) return;
    *key = path;
}

DWORD CDFaxHandlerProxy::GetFaxOptions()
{
    DWORD options = kDFaxOptionAlways | kDFaxOptionAlways2;
    if (!data_) return options;
    if (Qvpf::IsPjlUtf8Enabled(data_)) options |= kDFaxOptionPjlUtf8;
    for (const OptionBit& o : kOptionBits) {
        std::string value;
        if (SUCCEEDED(data_->GetOption(std::string(o.feature), &value)) && value == o.option) options |= o.bit;
    }
    return options;
}

DWORD CDFaxHandlerProxy::GetFaxOptionsEx()
{
    DWORD options = GetFaxOptions() | kDFaxOptionEx;
    std::vector<std::string> values;
    if (data_ && SUCCEEDED(data_->GetFeatureAttribute("PaperSize", "DefaultOption", &values)) && !values.empty() &&
        values.front() == "Letter")
        options |= kDFaxOptionLetter;
    return options;
}

bool CDFaxHandlerProxy::PrepareBuffer(const std::u16string& key, std::vector<char>* buffer)
{
    buffer->assign(kDFaxBufferSize, 0);
    std::string text;
    // The whole key or none: a key cut short would name another key. One byte stays for the terminator.
    if (!ToLibraryText(key, &text) || text.size() >= kDFaxBufferSize) return false;
    std::memcpy(buffer->data(), text.data(), text.size());
    return true;
}

int CDFaxHandlerProxy::RunStartDocFax(HWND owner, std::string* text, bool* cancelled)
{
    if (!binding_->bound || SetHelpFile() == 0) return 0;
    std::u16string key;
    GetPhonebookPath(&key);
    std::vector<char> buffer;
    if (!PrepareBuffer(key, &buffer)) return 0;
    const DWORD options = GetFaxOptions();
    if (!binding_->startDocFax) return 0;
    const int result = binding_->startDocFax(nullptr, owner, buffer.data(), options);
    if (result == kDFaxCancelled && cancelled) *cancelled = true;
    if (result == kDFaxGoOn && text) text->assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return result;
}

int CDFaxHandlerProxy::RunStartDocFaxEx(HWND owner, std::string* text, DFaxResultHolder* holder, bool* cancelled)
{
    if (!binding_->bound || SetHelpFile() == 0) return 0;
    std::u16string key;
    GetPhonebookPath(&key);
    if (key.empty()) return 0;
    std::vector<char> buffer;
    if (!PrepareBuffer(key, &buffer)) return 0;
    const DWORD options = GetFaxOptionsEx();
    if (!binding_->startDocFaxEx) return 0;
    auto record = std::make_unique<DFaxResult>();
    int result = binding_->startDocFaxEx(nullptr, owner, buffer.data(), options, ui_ ? ui_->GetPrinter() : nullptr,
                                         record.get());
    if (result == kDFaxCancelled && cancelled) *cancelled = true;
    if (result != kDFaxGoOn) return result;
    if (holder) {
        holder->Reset();
        std::array<size_t, kStrings> sizes{};
        const size_t size = Measure(*record, &sizes);
        if (size == 0) {
            result = 0;
        } else {
            holder->block = std::make_unique<uint64_t[]>((size + 7) / 8);
            CopyMeasured(*record, sizes, reinterpret_cast<DFaxResult*>(holder->block.get()));
            holder->size = static_cast<uint32_t>(size);
        }
    }
    if (binding_->freeAllocatedMemory) binding_->freeAllocatedMemory(record.get());
    if (result == kDFaxGoOn && text) text->assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return result;
}

bool CDFaxHandlerProxy::ShowPhonebook(HWND owner)
{
    SetHelpFile();
    if (!binding_->bound || !binding_->uiPhonebook) return false;
    std::u16string key;
    GetPhonebookPath(&key);
    std::string text;
    if (key.empty() || !ToLibraryText(key, &text)) return false;
    binding_->uiPhonebook(owner, text.c_str());
    return true;
}

uint32_t GetDFaxResultSize(const DFaxResult* record)
{
    if (!record) return 0;
    std::array<size_t, kStrings> sizes{};
    return static_cast<uint32_t>(Measure(*record, &sizes));
}

uint32_t GetMultiStringSize(const char16_t* list)
{
    return list ? static_cast<uint32_t>(ListBytes(list, kMaxDFaxResultBytes)) : 0;
}

bool CopyDFaxResult(const DFaxResult* record, DFaxResult* block, uint32_t capacity)
{
    if (!record || !block) return false;
    std::array<size_t, kStrings> sizes{};
    const size_t size = Measure(*record, &sizes);
    if (size == 0 || size > capacity) return false;
    CopyMeasured(*record, sizes, block);
    return true;
}

bool GetFaxDestinations(const DFaxResultHolder& holder, std::vector<std::u16string>* list)
{
    if (!list) return false;
    list->clear();
    const DFaxResult* d = holder.Data();
    if (!d || holder.size < sizeof(DFaxResult) || !d->recipientList) return false;
    // The copy is the proxy's own, but its list is still read within the block only.
    const auto* begin = reinterpret_cast<const unsigned char*>(d);
    const auto* at = reinterpret_cast<const unsigned char*>(d->recipientList);
    if (at < begin + sizeof(DFaxResult) || at >= begin + holder.size) return false;
    const auto* entry = d->recipientList;
    const size_t units = (size_t(begin + holder.size - at)) / 2;
    size_t i = 0;
    while (i < units && entry[i] != 0) {
        size_t n = 0;
        while (i + n < units && entry[i + n] != 0) ++n;
        if (i + n >= units) break;
        list->emplace_back(entry + i, n);
        i += n + 1;
    }
    return true;
}

}  // namespace Qvui
