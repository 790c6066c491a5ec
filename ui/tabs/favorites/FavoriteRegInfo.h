// CFavoriteRegInfo: the favourites of a printer as the registry enumerates their sub-keys, with deletion, for the
// save and load setting dialogs. It keeps no registry handle between calls.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

// The stored names as the registry enumerates them, with deletion. A snapshot: only its own DeleteFavorite reads
// the names again.
class CFavoriteRegInfo {
public:
    explicit CFavoriteRegInfo(HANDLE printer);

    // Empty when the index is out of range.
    virtual std::u16string GetName(size_t index);
    virtual bool FindIndex(const std::u16string& name, size_t* index);
    virtual size_t Count();
    // Deletes the favourite's sub-key and reads the names again; false when nothing was deleted. The remaining
    // favourites keep their "Order" values; the next CUICmd_Favorite::ListFavorites closes the gap.
    virtual bool DeleteFavorite(const std::u16string& name);

private:
    void ReadNames();

    std::vector<std::u16string> names_;
    std::u16string keyPath_;
};

}  // namespace Qvpf
