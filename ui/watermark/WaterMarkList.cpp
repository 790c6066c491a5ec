/*
 * Routes watermark questions and actions to the predefined or the user store and merges their
 * answers. Actions on the current watermark read its name from "wmName" and go on only when the
 * user store knows it. Selecting and deleting both pass through ResetEditSettings, so edits not
 * yet saved are lost there. The two free functions at the end prepare the settings that the
 * preview and the edit dialog start from.
 */
#include "ui/watermark/WaterMarkList.h"

#include <algorithm>

#include "framework/model/IDataMgr.h"
#include "ui/commands/UICmd_Default.h"
#include "ui/watermark/WaterMarkPreDef.h"
#include "ui/watermark/WaterMarkUserDef.h"
#include "ui/watermark/WatermarkStores.h"

namespace Qvui {

CWaterMarkList* CWaterMarkList::Instance(Qvpf::IDataMgr* data) { return WatermarkStores::ListFor(data); }

CWaterMarkList::CWaterMarkList(CWaterMarkPreDef* preDef, CWaterMarkUserDef* userDef)
    : preDef_(preDef), userDef_(userDef)
{
}

CWaterMarkList::~CWaterMarkList() = default;

bool CWaterMarkList::IsPredefined(const std::u16string& name) { return preDef_->Contains(name); }

bool CWaterMarkList::IsUserDefined(const std::u16string& name) { return userDef_->Exists(name); }

bool CWaterMarkList::Exists(const std::u16string& name) { return IsUserDefined(name) || IsPredefined(name); }

bool CWaterMarkList::IsUserModified(Qvpf::IDataMgr* data)
{
    std::u16string name;
    // A missing data manager, an unreadable name and a name unknown to the user store all read as
    // "not modified", before any settings are compared.
    if (!data || FAILED(data->GetOption("wmName", &name)) || !IsUserDefined(name)) return false;
    return userDef_->IsModified(data);
}

HRESULT CWaterMarkList::SyncUserDefinition(Qvpf::IDataMgr* data, bool reload)
{
    std::u16string name;
    if (!data || FAILED(data->GetOption("wmName", &name)) || !IsUserDefined(name)) return E_FAIL;
    return userDef_->SaveOrReloadCurrent(data, reload);
}

HRESULT CWaterMarkList::Select(Qvpf::IDataMgr* data, const std::u16string& name)
{
    if (!data) return E_FAIL;
    // The reset must come first; after Apply or Load it would wipe out the values just set.
    ResetEditSettings(data);
    if (name.empty()) return S_OK;
    // Any failure of Apply, not just an unknown name, leads on to the user store.
    if (SUCCEEDED(preDef_->Apply(data, name))) return S_OK;
    return SUCCEEDED(userDef_->Load(data, name)) ? S_OK : E_FAIL;
}

HRESULT CWaterMarkList::Delete(Qvpf::IDataMgr* data, const std::u16string& name)
{
    if (!data || name.empty() || !IsUserDefined(name)) return E_FAIL;
    if (FAILED(userDef_->Delete(name))) return E_FAIL;
    // This happens whichever user watermark was deleted, even one that was not the current
    // "wmName".
    Select(data, u"");
    return S_OK;
}

HRESULT CWaterMarkList::Save(Qvpf::IDataMgr* data, const std::u16string& name)
{
    // A user watermark under a predefined name would be hidden, since Select tries the predefined
    // store first.
    if (!data || name.empty() || IsPredefined(name)) return E_FAIL;
    return userDef_->Save(data, name);
}

unsigned CWaterMarkList::GetMaxCount(Qvpf::IDataMgr* data) { return preDef_->Capacity() + userDef_->Capacity(data); }

unsigned CWaterMarkList::GetUserCapacity(Qvpf::IDataMgr* data) { return userDef_->Capacity(data); }

unsigned CWaterMarkList::GetCount() { return preDef_->Count() + userDef_->Count(); }

HRESULT CWaterMarkList::EnumNames(std::vector<std::u16string>* names)
{
    if (!names) return E_FAIL;
    names->clear();
    // The result is held back until the predefined names are in front: user names A and B with
    // predefined X give X, A, B, and a partial read still yields a usable list.
    const HRESULT hr = userDef_->EnumNames(names);
    const std::vector<std::u16string>& predefined = preDef_->GetNames();
    names->insert(names->begin(), predefined.begin(), predefined.end());
    return FAILED(hr) ? E_FAIL : S_OK;
}

void CWaterMarkList::ResetEditSettings(Qvpf::IDataMgr* data)
{
    if (!data) return;
    Qvpf::CUICmd_Default(data, Qvpf::SheetKind_Document, kEditWatermarkLayout).Execute();
}

void LoadWatermarkPreviewSettings(Qvpf::IDataMgr* data)
{
    if (!data) return;
    std::vector<std::string> values;
    // An attribute may have several values; the first is taken, and an empty list leaves the
    // setting alone.
    if (SUCCEEDED(data->GetFeatureAttribute("wmPreviewInColor", "DefaultOption", &values)) && !values.empty())
        data->SetOption("wmPreviewInColor", values.front());
    std::string option;
    if (SUCCEEDED(data->GetOption("PaperSize", &option))) data->SetOption("wmPreviewPaperSize", option);
    // Both reads share the string, so it is emptied to keep the paper size out of the orientation
    // read.
    option.clear();
    if (SUCCEEDED(data->GetOption("Orientation", &option))) data->SetOption("wmPreviewOrientation", option);
}

CWaterMarkList* OpenEditWatermarkDialog(Qvpf::IDataMgr* data)
{
    if (!data) return nullptr;
    CWaterMarkList* list = CWaterMarkList::Instance(data);
    std::u16string name;
    // When "wmName" cannot be read, "wmOldName" keeps what it held before.
    if (SUCCEEDED(data->GetOption("wmName", &name))) data->SetOption("wmOldName", name);
    data->SetOption("IsOpenWatermarkDialog", std::string("True"));
    return list;
}

}  // namespace Qvui
