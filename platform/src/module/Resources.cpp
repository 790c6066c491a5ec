// Resources of modules and the image handles made from them.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "module/Bmp.h"
#include "module/ImageTable.h"
#include "module/ModuleTable.h"
#include "module/Pictures.h"
#include "qvplatform/Images.h"
#include "qvplatform/Platform.h"
#include "win/commctrl.h"
#include "win/error.h"
#include "win/metrics.h"
#include "win/resource.h"
#include "win/text.h"
#include "window/SystemPictures.h"

using qvp::ResKey;
using qvp::modules::Module;

namespace {

// The bundle of a module, or null with ERROR_RESOURCE_DATA_NOT_FOUND (a module without resources)
// or ERROR_RESOURCE_DATA_NOT_FOUND for an unknown handle as well.
const qvp::ResourceBundle* BundleOf(HMODULE h, std::shared_ptr<Module>* keep)
{
    *keep = qvp::modules::Find(h);
    if (!*keep || !(*keep)->bundle) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return (*keep)->bundle.get();
}

const qvp::Resource* ResourceOf(HMODULE h, HRSRC r, std::shared_ptr<Module>* keep)
{
    const qvp::ResourceBundle* bundle = BundleOf(h, keep);
    if (!bundle) return nullptr;
    if (!r || !bundle->Owns(r)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<const qvp::Resource*>(r);
}

// Image handles: shared ones live as long as the module whose resource they show; others until released.
struct ImageTable {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<const qvp::ImageData>> images;
    std::map<std::pair<const void*, bool>, uintptr_t> shared;  // (resource, icon) -> handle
    uintptr_t next = 0x30000;
};

ImageTable& Images()
{
    static ImageTable* t = new ImageTable;
    return *t;
}

// The system's printer-settings module holds only the one string callers read of it: the title of the
// printing-preferences window. Its English language resources hold the newer form of the title, whose first
// three characters stand for the printer's name; the fallback resources of a language id hold the older one.
struct PrintUiRegistrar {
    PrintUiRegistrar()
    {
        qvp::RegisterBuiltinResources(u"printui.dll", R"({"strings": {"18026": "Printing Preferences"}})");
        qvp::RegisterBuiltinResources(u"C:\\Windows\\System32\\en-US\\printui.dll.mui",
                                      R"({"strings": {"15382": "%s Printing Preferences"}})");
        qvp::RegisterBuiltinResources(u"C:\\Windows\\MUI\\Fallback\\0409\\printui.dll.mui",
                                      R"({"strings": {"18026": "Printing Preferences"}})");
    }
} g_printUiRegistrar;

}  // namespace

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage)
{
    (void)wLanguage;
    if (!lpType || !lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<Module> keep;
    const qvp::ResourceBundle* bundle = BundleOf(hModule, &keep);
    if (!bundle) return nullptr;
    DWORD error = 0;
    const qvp::Resource* r = bundle->Find(ResKey::FromWin(lpType), ResKey::FromWin(lpName), &error);
    if (!r) SetLastError(error);
    return reinterpret_cast<HRSRC>(const_cast<qvp::Resource*>(r));
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType)
{
    return FindResourceExW(hModule, lpType, lpName, 0);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    std::shared_ptr<Module> keep;
    const qvp::Resource* r = ResourceOf(hModule, hResInfo, &keep);
    if (!r) return nullptr;
    // The handle is the data itself, as for resources on Windows; an empty resource still answers.
    static const uint8_t kEmpty = 0;
    return const_cast<uint8_t*>(r->data.empty() ? &kEmpty : r->data.data());
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    std::shared_ptr<Module> keep;
    const qvp::Resource* r = ResourceOf(hModule, hResInfo, &keep);
    return r ? static_cast<DWORD>(r->data.size()) : 0;
}

BOOL FreeResource(HGLOBAL hResData)
{
    (void)hResData;
    return FALSE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<Module> keep;
    const qvp::ResourceBundle* bundle = BundleOf(hInstance, &keep);
    const std::u16string* s = bundle ? bundle->String(uID & 0xFFFF) : nullptr;
    if (bundle && !s) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (cchBufferMax == 0) {
        // The string stays in the module: the caller gets a pointer to it, read-only.
        *reinterpret_cast<LPCWSTR*>(lpBuffer) = s ? s->c_str() : nullptr;
        return s ? static_cast<int>(s->size()) : 0;
    }
    if (!s) {
        lpBuffer[0] = 0;
        return 0;
    }
    size_t n = std::min(s->size(), static_cast<size_t>(cchBufferMax - 1));
    std::memcpy(lpBuffer, s->data(), n * sizeof(WCHAR));
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LPCWSTR s = nullptr;
    int len = LoadStringW(hInstance, uID, reinterpret_cast<LPWSTR>(&s), 0);
    lpBuffer[0] = 0;
    if (len <= 0 || !s) return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return 0;
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, s, len, narrow.data(), n, nullptr, nullptr);
    // Cut on a character boundary of the code page: convert back fewer characters until it fits.
    while (static_cast<int>(narrow.size()) > cchBufferMax - 1 && len > 0) {
        --len;
        n = WideCharToMultiByte(CP_ACP, 0, s, len, nullptr, 0, nullptr, nullptr);
        narrow.assign(static_cast<size_t>(std::max(n, 0)), '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, s, len, narrow.data(), n, nullptr, nullptr);
    }
    std::memcpy(lpBuffer, narrow.data(), narrow.size());
    lpBuffer[narrow.size()] = 0;
    return static_cast<int>(narrow.size());
}

namespace {

// Windows does not stretch an image beyond this on loading here: a size from a caller cannot ask for unbounded
// memory.
constexpr int kMaxLoadSize = 4096;

// A picture file a user chose is read whole before it is checked: one larger than this is refused unread.
constexpr std::streamoff kMostImageFileBytes = std::streamoff(256) << 20;

// The bytes of an open picture file; false, with nothing read, for one above kMostImageFileBytes (also one that
// grows past it while it is read).
bool ReadImageFile(std::ifstream& in, std::vector<uint8_t>* bytes)
{
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size > kMostImageFileBytes || !in) return false;
    bytes->resize(size_t(std::max<std::streamoff>(size, 0)));
    in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
    bytes->resize(size_t(in.gcount()));
    // Anything more than the size first seen is read only up to the bound.
    char more[4096];
    while (in.read(more, sizeof more), in.gcount() > 0) {
        if (std::streamoff(bytes->size()) + in.gcount() > kMostImageFileBytes) return false;
        bytes->insert(bytes->end(), more, more + in.gcount());
    }
    return true;
}

// What LoadImageW hands out for a bitmap it read: an icon gets its mask (magenta) and its size (the one asked
// for; LR_DEFAULTSIZE: the system's icon size; else its own), a bitmap is stretched to the size asked for.
std::shared_ptr<const qvp::ImageData> Prepared(std::shared_ptr<const qvp::ImageData> source, bool icon, int cx,
                                               int cy, UINT fuLoad)
{
    if (icon) {
        const int w = cx > 0 ? cx : (fuLoad & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : 0;
        const int h = cy > 0 ? cy : (fuLoad & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : 0;
        auto made = qvp::pictures::IconFromBitmap(*source, w, h);
        return made ? made : source;
    }
    const int ownHeight = source->height < 0 ? -source->height : source->height;
    const int w = cx > 0 ? cx : source->width, h = cy > 0 ? cy : ownHeight;
    const bool section = (fuLoad & LR_CREATEDIBSECTION) != 0;
    if (w == source->width && h == ownHeight) {
        if (!section || source->dibSection) return source;
        auto copy = std::make_shared<qvp::ImageData>(*source);
        copy->dibSection = true;
        return copy;
    }
    std::vector<uint32_t> argb;
    int pw = 0, ph = 0;
    if (!qvp::pictures::Pixels(*source, &argb, &pw, &ph)) return source;
    // A stretched copy is 32 bits: the depth of the file is not kept.
    auto made = qvp::pictures::FromPixels(argb, pw, ph, w, h, false);
    if (made) made->dibSection = section;
    return made;
}

}  // namespace

// Windows' LoadImageW; what differs is in win/resource.h.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    if (!name || (type != IMAGE_BITMAP && type != IMAGE_ICON) || cx < 0 || cy < 0 || cx > kMaxLoadSize ||
        cy > kMaxLoadSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool icon = type == IMAGE_ICON;
    // The system's own icons: a null module and an id (OIC_ and IDI_ values).
    if (!hInst && IS_INTRESOURCE(name) && icon && !(fuLoad & LR_LOADFROMFILE)) {
        int size = cx > 0 ? cx : (cx == 0 && (fuLoad & LR_DEFAULTSIZE)) ? GetSystemMetrics(SM_CXICON) : 32;
        if (cx == 0 && cy > 0) size = cy;
        return qvp::SystemIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)), size);
    }
    if (fuLoad & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::ifstream in(qvp::MapPath(name), std::ios::binary);
        if (!in) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        std::vector<uint8_t> bytes;
        if (!ReadImageFile(in, &bytes)) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        std::string error;
        auto image = qvp::bmp::Parse(bytes.data(), bytes.size(), &error);
        if (!image) {
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        image->icon = icon;
        return qvp::AddImage(Prepared(std::make_shared<qvp::ImageData>(std::move(*image)), icon, cx, cy, fuLoad),
                             nullptr);
    }
    HRSRC r = FindResourceW(hInst, name, icon ? RT_GROUP_ICON : RT_BITMAP);
    if (!r) return nullptr;
    const auto* res = reinterpret_cast<const qvp::Resource*>(r);
    // The module keeps the pixels; a non-shared handle gets its own reference so it outlives it. A shared one is
    // the module's resource: the first load's size stays, as on Windows.
    return qvp::AddImage(Prepared(res->image, icon, cx, cy, fuLoad), (fuLoad & LR_SHARED) ? res : nullptr);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName)
{
    return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

BOOL DestroyIcon(HICON hIcon)
{
    auto image = qvp::GetImageData(hIcon);
    // A shared icon belongs to the system: Windows refuses to destroy it.
    if (!image || !image->icon || qvp::IsSharedImage(hIcon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    qvp::ReleaseImage(hIcon);
    return TRUE;
}

HRESULT LoadIconWithScaleDown(HINSTANCE hinst, PCWSTR pszName, int cx, int cy, HICON* phico)
{
    if (!phico) return E_INVALIDARG;
    *phico = nullptr;
    if (!pszName || cx <= 0 || cy <= 0 || cx > kMaxLoadSize || cy > kMaxLoadSize) return E_INVALIDARG;
    HANDLE icon = nullptr;
    if (!hinst && IS_INTRESOURCE(pszName)) {
        // A copy of the system's icon at the size asked for, which the caller owns.
        HANDLE shared = qvp::SystemIcon(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(pszName)), cx);
        if (auto image = shared ? qvp::GetImageData(shared) : nullptr)
            icon = qvp::AddImage(Prepared(image, true, cx, cy, 0), nullptr);
    } else {
        icon = LoadImageW(hinst, pszName, IMAGE_ICON, cx, cy, 0);
    }
    if (!icon) {
        const DWORD error = GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    *phico = static_cast<HICON>(icon);
    return S_OK;
}

namespace qvp {

bool IsSharedImage(HANDLE image)
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto h = reinterpret_cast<uintptr_t>(image);
    for (const auto& [key, value] : t.shared)
        if (value == h) return true;
    return false;
}

HANDLE AddImage(std::shared_ptr<const ImageData> image, const void* sharedKey)
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    bool icon = image->icon;
    if (sharedKey) {
        auto it = t.shared.find({sharedKey, icon});
        if (it != t.shared.end()) return reinterpret_cast<HANDLE>(it->second);
    }
    uintptr_t h = t.next;
    t.next += 4;
    t.images[h] = std::move(image);
    if (sharedKey) t.shared[{sharedKey, icon}] = h;
    return reinterpret_cast<HANDLE>(h);
}

void ForgetSharedImages(const std::vector<const void*>& keys)
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const void* key : keys)
        for (bool icon : {false, true}) {
            auto it = t.shared.find({key, icon});
            if (it == t.shared.end()) continue;
            t.images.erase(it->second);
            t.shared.erase(it);
        }
}

std::size_t LiveImageCount()
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.images.size() - t.shared.size();
}

std::shared_ptr<const ImageData> GetImageData(HANDLE image)
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.images.find(reinterpret_cast<uintptr_t>(image));
    return it == t.images.end() ? nullptr : it->second;
}

bool ReleaseImage(HANDLE image)
{
    auto& t = Images();
    std::lock_guard<std::mutex> guard(t.lock);
    auto h = reinterpret_cast<uintptr_t>(image);
    auto it = t.images.find(h);
    if (it == t.images.end()) return false;
    // Shared images stay: every LoadImageW of them answers the same handle.
    for (const auto& [key, value] : t.shared)
        if (value == h) return true;
    t.images.erase(it);
    return true;
}

}  // namespace qvp
