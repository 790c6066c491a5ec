// A resource bundle: the JSON file that stands for a resource DLL (format in platform/README.md).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/VersionBlock.h"
#include "qvplatform/Images.h"
#include "win/types.h"

namespace qvp {

// A resource type or name: a 16-bit id, or a name kept in upper case (names compare without case).
struct ResKey {
    bool isId = true;
    WORD id = 0;
    std::u16string name;
    static ResKey FromWin(LPCWSTR p);  // MAKEINTRESOURCE values and "#123" are ids
    static ResKey FromText(const std::string& text);
    bool operator<(const ResKey& o) const
    {
        if (isId != o.isId) return isId;
        return isId ? id < o.id : name < o.name;
    }
};

struct Resource {
    std::vector<uint8_t> data;
    std::shared_ptr<const ImageData> image;  // bitmaps and icons
};

class ResourceBundle {
public:
    // Reads a bundle; files it names are read relative to folder. Throws std::invalid_argument with
    // a message for a malformed bundle or a missing or bad file.
    static std::unique_ptr<ResourceBundle> Parse(std::string_view json, const std::string& folder);
    // The shared images of the bundle's pictures end with it.
    ~ResourceBundle();

    // The resource, or null with *error ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND, or
    // ERROR_BAD_EXE_FORMAT for a dialog template that breaks the format (the bundle's other resources load).
    const Resource* Find(const ResKey& type, const ResKey& name, DWORD* error) const;
    // The string of an id, or null.
    const std::u16string* String(UINT id) const;
    // Why a dialog template of the bundle did not load, or null when it did or does not exist.
    const std::string* BadDialog(const ResKey& name) const;
    // True when the resource lives in this bundle.
    bool Owns(const void* resource) const;
    // Gives a bundle without version information the version block of these texts (a built-in module's own).
    void AddVersionIfMissing(const version::VersionTexts& texts);

private:
    static std::unique_ptr<ResourceBundle> ParseJson(std::string_view json, const std::string& folder);
    std::map<ResKey, std::map<ResKey, std::unique_ptr<Resource>>> resources_;
    std::map<UINT, std::u16string> strings_;
    std::map<ResKey, std::string> badDialogs_;  // name -> why it did not load
    std::string badVersion_;                    // why the version did not load; empty when it did or is missing
};

}  // namespace qvp
