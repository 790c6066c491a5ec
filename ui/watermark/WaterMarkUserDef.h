// CWaterMarkUserDef: the user's own watermarks in the registry, one sub-key per watermark under the model's
// per-user root and "WaterMark", named by the hexadecimal text of the name's UTF-16 units, with one value per
// watermark setting and an "Order" that places it in the user's list. It keeps no cache and no handle: every
// operation reads and writes the registry, so another process's changes show at the next call.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

inline constexpr char16_t kWaterMarkSubKey[] = u"WaterMark";

class CWaterMarkUserDef {
public:
    // The store of the data manager's printer's registry root, made on the first call for that root (under a
    // lock) and kept for the process: printers of two models keep two stores. Null when the printer's root
    // cannot be had (its description cannot be loaded), so nothing is written under a guessed key.
    static CWaterMarkUserDef* Instance(Qvpf::IDataMgr* data);
    // The store key below HKEY_CURRENT_USER for the data manager's printer: its per-user root, "\" and the
    // sub-key name. False when the root cannot be had.
    static bool StoreKeyFor(Qvpf::IDataMgr* data, const std::u16string& subKey, std::u16string* path);

    explicit CWaterMarkUserDef(std::u16string storeKey);
    virtual ~CWaterMarkUserDef();

    // Exact and case-sensitive, over EnumNames.
    virtual bool Exists(const std::u16string& name);
    // Whether the current settings differ from what is stored under the current "wmName" (a value missing from
    // the store, or of another type, differs).
    virtual bool IsModified(Qvpf::IDataMgr* data);
    // Load (reload set) or Save of the current "wmName".
    virtual HRESULT SaveOrReloadCurrent(Qvpf::IDataMgr* data, bool reload);
    // Removes the watermark and numbers those after it from its place on, so the places stay 0 to n - 2.
    // E_FAIL, changing nothing, for a name that is not stored.
    virtual HRESULT Delete(const std::u16string& name);
    // Stores the current settings under the name. A new name goes to the end of the list, and is refused
    // (E_FAIL, nothing written) when the store is full or its key cannot be made; a stored name keeps its place.
    virtual HRESULT Save(Qvpf::IDataMgr* data, const std::u16string& name);
    // Sets the settings and "wmName" from what is stored under the name; values missing from the store, of
    // another type, or a font that is not one LOGFONTW leave their settings. On a PostScript printer a
    // transparent watermark option becomes "Background" when a picture watermark replaces another kind.
    // E_FAIL, changing nothing, for a name that is not stored.
    virtual HRESULT Load(Qvpf::IDataMgr* data, const std::u16string& name);
    // The number of sub-keys; 0 when the store key cannot be opened.
    virtual unsigned Count();
    // One less than the options of the feature "Watermark"; 0 for a model without them.
    virtual unsigned Capacity(Qvpf::IDataMgr* data);
    // The names in their "Order". An "Order" outside 0 to n - 1, or already taken, puts its name after the
    // ordered ones in registry order; places nobody takes are dropped. S_OK with an empty list when the store
    // key cannot be opened; E_FAIL with the names read so far when the enumeration stops part-way.
    virtual HRESULT EnumNames(std::vector<std::u16string>* names);
    // Deletes the name's sub-key only.
    virtual HRESULT DeleteKey(const std::u16string& name);

    const std::u16string& StoreKey() const { return storeKey_; }

private:
    std::u16string SubKeyPath(const std::u16string& name) const;

    std::u16string storeKey_;
};

}  // namespace Qvui
