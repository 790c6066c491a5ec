/*
 * Copies the current settings into a named favourite. Two settings decide whether anything
 * happens; the favourite is then saved by name before its values are stored feature by feature.
 */
#include "ui/tabs/ProtectedFavorite.h"

#include <string>

#include "framework/model/IDataMgr.h"
#include "ui/tabs/favorites/UICmd_Favorite.h"

namespace Qvui {
namespace {

bool SettingIs(Qvpf::IDataMgr* data, const char* feature, const char* option)
{
    std::string value;
    // A setting that cannot be read counts as no match, so the save is skipped.
    return SUCCEEDED(data->GetOption(feature, &value)) && value == option;
}

}  // namespace

void SaveProtectedModeFavorite(Qvpf::IDataMgr* dataMgr)
{
    if (!dataMgr || !SettingIs(dataMgr, "PDLKind", "PS") || !SettingIs(dataMgr, "IsIEProtectedProcess", "True"))
        return;
    Qvpf::CUICmd_Favorite favorites(dataMgr);
    const std::u16string previous = favorites.GetPreviousName();
    favorites.SaveFavorite(previous);
    for (const std::string& feature : favorites.GetFavoriteFeatures()) {
        std::u16string value;
        // An unreadable feature is stored as empty text, not left out.
        if (FAILED(dataMgr->GetOption(feature, &value))) value.clear();
        favorites.SaveFavoriteValue(previous, feature, value);
    }
}

}  // namespace Qvui
