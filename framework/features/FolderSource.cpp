/*
 * Builds a default folder path from the shared documents folder and up to two description strings.
 * InitFeatureResource must run before GetFolderPath, since without the resource handler the path
 * ends at the shared folder.
 */
#include "framework/features/FolderSource.h"

#include "win/error.h"
#include "win/file.h"

namespace Qvpf {

void InitFeatureResource(FeatureFolderSource* source, CDeviceDescription_PlugIn* description, DWORD stringId)
{
    if (!source) return;
    source->resources = std::make_unique<CResourceHandler>(description ? description->GetSourceFolder() : u"");
    source->description = description;
    source->stringId = stringId;
}

void ReleaseFeatureResource(FeatureFolderSource* source)
{
    if (source) source->resources.reset();
}

void GetFolderPath(const FeatureFolderSource& source, std::u16string* out)
{
    if (!out) return;
    out->clear();
    WCHAR shared[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, shared))) *out = shared;
    // An id of 0, a failed load or an empty text skips its level without a stray separator: with
    // "Model" and no last level, C:\Docs becomes C:\Docs\Model.
    auto append = [&](DWORD id) {
        std::u16string level;
        if (id != 0 && source.resources && source.resources->LoadDescriptionString(source.description, id, &level) &&
            !level.empty())
            *out += u"\\" + level;
    };
    append(kIdsModelFolder);
    append(source.stringId);
}

}  // namespace Qvpf
