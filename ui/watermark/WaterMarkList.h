// CWaterMarkList: everything the watermark tab and the edit dialog ask about the set of watermarks, over the
// predefined store (the model description) and the user's store (the registry): which names exist and where,
// how many there are and may be, the names in display order, selecting, saving and deleting, and putting the
// watermark settings back to their defaults. The stores do the work; the list decides which one a name means.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CWaterMarkPreDef;
class CWaterMarkUserDef;

// The layout of the watermark edit dialog, whose settings ResetEditSettings puts back.
inline constexpr char kEditWatermarkLayout[] = "DLG_D026_EditWatermark";

class CWaterMarkList {
public:
    // The list over the stores of the data manager's model and registry root (see WatermarkStores); null when
    // either cannot be had.
    static CWaterMarkList* Instance(Qvpf::IDataMgr* data);

    // Neither store is owned; both must outlive the list.
    CWaterMarkList(CWaterMarkPreDef* preDef, CWaterMarkUserDef* userDef);
    virtual ~CWaterMarkList();

    virtual bool IsPredefined(const std::u16string& name);
    virtual bool IsUserDefined(const std::u16string& name);
    // A user watermark, else a predefined one.
    virtual bool Exists(const std::u16string& name);
    // Whether the current "wmName" is a user watermark whose settings differ from what is stored.
    virtual bool IsUserModified(Qvpf::IDataMgr* data);
    // For a user watermark as the current "wmName": the stored values replace the settings (reload) or the
    // settings are saved under the name; E_FAIL for any other current watermark.
    virtual HRESULT SyncUserDefinition(Qvpf::IDataMgr* data, bool reload);
    // Puts the watermark settings back to their defaults, then applies the name: the empty name is "no
    // watermark" (S_OK), a predefined name wins over a user one, and a name found nowhere is E_FAIL with the
    // settings left at their defaults.
    virtual HRESULT Select(Qvpf::IDataMgr* data, const std::u16string& name);
    // Deletes a user watermark and selects no watermark; E_FAIL, changing nothing, for the empty name and for a
    // name that is not a user watermark.
    virtual HRESULT Delete(Qvpf::IDataMgr* data, const std::u16string& name);
    // Saves the settings as a user watermark; E_FAIL, writing nothing, for the empty name, a predefined name or
    // a new name when the user's store is full.
    virtual HRESULT Save(Qvpf::IDataMgr* data, const std::u16string& name);
    // Predefined and user capacities added.
    virtual unsigned GetMaxCount(Qvpf::IDataMgr* data);
    virtual unsigned GetUserCapacity(Qvpf::IDataMgr* data);
    virtual unsigned GetCount();
    // The predefined names in description order, then the user's in their order; a name in both stores is
    // listed twice. E_FAIL when the user's store could not be read whole (the names read are still there).
    virtual HRESULT EnumNames(std::vector<std::u16string>* names);
    // Runs the page's "Defaults" over the edit dialog's layout on the document sheet.
    virtual void ResetEditSettings(Qvpf::IDataMgr* data);

    CWaterMarkPreDef* PreDef() const { return preDef_; }
    CWaterMarkUserDef* UserDef() const { return userDef_; }

private:
    CWaterMarkPreDef* preDef_;
    CWaterMarkUserDef* userDef_;
};

// Prepares the watermark preview's settings: its colour mode from its default, its paper and orientation from
// the document's "PaperSize" and "Orientation". A value that cannot be read leaves its setting.
void LoadWatermarkPreviewSettings(Qvpf::IDataMgr* data);

// What the watermark edit dialog does when it is made, beside its base's construction: finds its list, keeps the
// current "wmName" in "wmOldName" and sets "IsOpenWatermarkDialog" to "True". Answers the list (null when the
// stores cannot be had; the two settings are written all the same).
CWaterMarkList* OpenEditWatermarkDialog(Qvpf::IDataMgr* data);

}  // namespace Qvui
