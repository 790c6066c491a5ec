// Access to the resources of the model's resource DLLs for one user (a device model, an attribute set, a
// feature, a message): finds the DLL of a list that holds a resource and loads strings by id. Each handler
// has its own resource folder, the folder of its model; handlers share the process-wide module cache,
// which keeps modules per folder. Destroying one frees only its own text.
#pragma once

#include <string>

#include "framework/description/DeviceDescription.h"
#include "win/types.h"

namespace Qvpf {

class IResourceHandler {
public:
    virtual ~IResourceHandler() = default;
    // The first DLL of the comma-separated list that loads and holds the resource (id as a numeric name,
    // type a predefined type id or a name); with id 0 the first DLL that loads at all. Null when none.
    virtual HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) = 0;
    // The folder this handler loads from; other handlers keep theirs.
    virtual void SetResourceFolder(const std::u16string& folder) = 0;
    // The string of the description's own default string DLL list; false when the list is unknown or no
    // DLL holds the id.
    virtual bool LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* out) = 0;
    // The string from the first DLL of the list that holds it (at most 8191 characters); false with out
    // unchanged when none does.
    virtual bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* out) = 0;
};

class CResourceHandler : public IResourceHandler {
public:
    // A handler that loads from the folder (the folder of its model's description).
    explicit CResourceHandler(const std::u16string& folder);
    ~CResourceHandler() override = default;
    CResourceHandler(const CResourceHandler&) = delete;
    CResourceHandler& operator=(const CResourceHandler&) = delete;

    HMODULE FindResourceModule(const std::u16string& dlls, DWORD id, LPCWSTR type) override;
    void SetResourceFolder(const std::u16string& folder) override;
    bool LoadDescriptionString(CDeviceDescription_PlugIn* description, DWORD id, std::u16string* out) override;
    bool LoadResourceString(const std::u16string& dlls, DWORD id, std::u16string* out) override;

private:
    std::u16string folder_;
    // The default string list of the description last asked about, read once per description.
    const CDeviceDescription_PlugIn* stringDllsOf_ = nullptr;
    std::u16string stringDlls_;
};

}  // namespace Qvpf
