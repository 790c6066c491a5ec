// The special pages' list as the commands reach it: one list per process of the covers, inserts and page
// exceptions that the special-pages dialogs edit, kept in the binary setting "SpecialPagesSummary" (a four-byte
// element count, the records, and a kind byte 0 after the last one).
#pragma once

#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSP_ListViewDisplayInfo {
public:
    // The code of the last edit action when every element was removed.
    static constexpr int kAllRemoved = 6;

    virtual ~CSP_ListViewDisplayInfo() = default;

    // Loads the stored record when none is loaded, removes every element and resets the cover settings; whether
    // elements were removed. The list, its records and cover settings come with the special pages (subsystem
    // 14); until then it holds no element, so nothing is removed or reset.
    virtual bool RemoveAllElements(Qvpf::IDataMgr* /*dataMgr*/) { return false; }
    // The record of the list as the setting keeps it; with no element, the zero count and the closing byte.
    virtual std::vector<BYTE> Serialize() const { return std::vector<BYTE>(5, 0); }
    // The code of the list's last edit action, which the special-pages controls read back.
    virtual void SetLastAction(int code) { lastAction_ = code; }
    int GetLastAction() const { return lastAction_; }

private:
    int lastAction_ = 0;
};

// The process's lists of special pages, by id; id 0 is the one the sheets share.
class CSP_DisplayInfoRegistry {
public:
    CSP_ListViewDisplayInfo* Get(int id) { return id == 0 ? &shared_ : nullptr; }

private:
    CSP_ListViewDisplayInfo shared_;
};

inline CSP_DisplayInfoRegistry* GetSPDisplayInfoRegistry()
{
    static CSP_DisplayInfoRegistry registry;
    return &registry;
}

// The list of the id in the registry; null without a registry or for an id it has no list of.
inline CSP_ListViewDisplayInfo* GetSPDisplayInfo(CSP_DisplayInfoRegistry* registry, int id)
{
    return registry ? registry->Get(id) : nullptr;
}

}  // namespace Qvui
