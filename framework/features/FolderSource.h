// Default folders for the files a user picks in a file dialog (form files, favourites exports, job files):
// the machine's shared documents folder, then the model's folder name and a last level, both from the
// description's strings. The folder source record holds what the path is built from.
#pragma once

#include <memory>
#include <string>

#include "framework/description/DeviceDescription.h"
#include "framework/description/ResourceHandler.h"
#include "win/types.h"

namespace Qvpf {

// Description string of the model's own folder level below the shared documents folder.
constexpr DWORD kIdsModelFolder = 20836;

struct FeatureFolderSource {
    std::unique_ptr<CResourceHandler> resources;       // over the description's source folder; owned
    CDeviceDescription_PlugIn* description = nullptr;  // not owned
    DWORD stringId = 0;                                // the last folder level; 0 for none
};

// Builds the record's resource handler over the description's source folder and keeps the other two.
void InitFeatureResource(FeatureFolderSource* source, CDeviceDescription_PlugIn* description, DWORD stringId);
void ReleaseFeatureResource(FeatureFolderSource* source);
// The shared documents folder (empty when it cannot be had), then '\' and string kIdsModelFolder, then '\'
// and the record's string, each level only when its text is not empty.
void GetFolderPath(const FeatureFolderSource& source, std::u16string* out);

}  // namespace Qvpf
