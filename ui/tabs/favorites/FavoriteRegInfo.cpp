/*
 * Reads the names of a printer's stored favourites into memory at construction and answers lookups
 * by index or name from that copy. A deletion goes to the registry and is followed by a fresh
 * reading, so indices taken before it no longer hold.
 */
#include "ui/tabs/favorites/FavoriteRegInfo.h"

#include <algorithm>

#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/TextConversion.h"
#include "ui/tabs/favorites/UICmd_Favorite.h"

namespace Qvpf {

CFavoriteRegInfo::CFavoriteRegInfo(HANDLE printer) : keyPath_(FavoriteStoreKeyPath(printer)) { ReadNames(); }

void CFavoriteRegInfo::ReadNames()
{
    names_.clear();
    std::vector<std::u16string> subKeys;
    if (keyPath_.empty() || !CCurrentUserRegAccess(keyPath_).EnumSubKeys(&subKeys)) return;
    for (const std::u16string& subKey : subKeys) {
        // A sub-key whose name does not decode is left out, so Count can be lower than the number
        // of sub-keys.
        std::u16string name;
        if (DecodeFavoriteKeyName(subKey, &name)) names_.push_back(std::move(name));
    }
}

std::u16string CFavoriteRegInfo::GetName(size_t index) { return index < names_.size() ? names_[index] : u""; }

bool CFavoriteRegInfo::FindIndex(const std::u16string& name, size_t* index)
{
    auto found = std::find(names_.begin(), names_.end(), name);
    if (found == names_.end() || !index) return false;
    *index = static_cast<size_t>(found - names_.begin());
    return true;
}

size_t CFavoriteRegInfo::Count() { return names_.size(); }

bool CFavoriteRegInfo::DeleteFavorite(const std::u16string& name)
{
    if (keyPath_.empty() || name.empty()) return false;
    const bool deleted = CCurrentUserRegAccess(keyPath_).DeleteSubKey(WideToHexText(name));
    ReadNames();
    return deleted;
}

}  // namespace Qvpf
