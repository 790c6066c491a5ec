/*
 * Finds strings and other resources by walking a comma-separated DLL list in order; each name is
 * loaded from this handler's folder through the shared module cache, and the first DLL that
 * answers wins. The default-list lookup puts one step in front: it fetches the description's own
 * list, keeps it, and passes it to the plain string lookup.
 */
#include "framework/description/ResourceHandler.h"

#include <algorithm>

#include "framework/description/ResourceAccess.h"
#include "win/resource.h"

namespace Qvpf {

namespace {

constexpr int kStringBufferChars = 8192;

}  // namespace

CResourceHandler::CResourceHandler(const std::u16string& folder) : folder_(folder) {}

void CResourceHandler::SetResourceFolder(const std::u16string& folder) { folder_ = folder; }

HMODULE CResourceHandler::FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type)
{
    for (const std::u16string& name : SplitDllList(dlls)) {
        HMODULE module = CResourceAccess::LoadModule(folder_, name);
        if (!module) continue;
        if (id == 0) return module;
        if (FindResourceW(module, MAKEINTRESOURCEW(id & 0xFFFF), type)) return module;
    }
    return nullptr;
}

bool CResourceHandler::LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* out)
{
    if (!out) return false;
    for (const std::u16string& name : SplitDllList(dlls)) {
        // A one-name list with id 0 only asks for the module to load; the string is looked for
        // below.
        HMODULE module = FindResourceModule(name, 0, nullptr);
        if (!module) continue;
        // The string where the module keeps it, cut as a buffer of kStringBufferChars would cut it.
        LPCWSTR text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer into the module and returns the
        // length. That text need not be null-terminated, so the count must bound the copy.
        const int count = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
        if (count > 0 && text) {
            out->assign(text, std::min(static_cast<size_t>(count), static_cast<size_t>(kStringBufferChars - 1)));
            return true;
        }
    }
    return false;
}

bool CResourceHandler::LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* out)
{
    if (!description) return false;
    if (stringDllsOf_ != description || stringDlls_.empty()) {
        std::u16string list;
        if (!GetDefaultDllName(description, "String", &list)) return false;
        stringDlls_ = list;
        stringDllsOf_ = description;
    }
    return LoadResourceString(stringDlls_, id, out);
}

}  // namespace Qvpf
