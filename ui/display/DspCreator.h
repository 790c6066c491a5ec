// CDspCreator: makes every display object by its layout name: a class with behaviour of its own for the names of
// its tables, the generic class of the name's layout type for any other name (1 tab, 2 dialog, 3 configuration
// sheet, 4 configuration page), and nothing otherwise. The objects belong to the caller.
//
// Made with a sheet's UI context, data manager and permission, it is also the dialog creator of the
// user-interface commands (IDialogCreator): a control's button opens its dialog by name through it.
#pragma once

#include <memory>
#include <string>

#include "ui/commands/ModalDialog.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CDspBase;
class CDspDlg;
class CDspPropPage;
class CSystemUIInfo;

// The layout types of the generic cases.
enum LayoutType : int {
    kLayoutTab = 1,
    kLayoutDialog = 2,
    kLayoutConfigSheet = 3,
    kLayoutConfigPage = 4,
};

class CDspCreator : public Qvpf::IDialogCreator {
public:
    CDspCreator() = default;
    // The context of the dialogs CreateDialog (name, owner) makes; none of them is owned.
    CDspCreator(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission)
        : uiInfo_(uiInfo), dataMgr_(dataMgr), permission_(permission)
    {
    }

    // A page of the document or printer sheet; null for a name that is neither in the tab table nor of type 1.
    CDspBase* CreateTab(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission, const std::string& name);
    // A modal dialog (a configuration sheet comes with its pages made); null for a name that is neither in the
    // dialog table nor of type 2 or 3.
    CDspDlg* CreateDialog(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission, const std::string& name);
    // A page of a configuration sheet; null for a name that is neither in the table nor of type 4.
    CDspPropPage* CreateConfigPage(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, bool permission,
                                   const std::string& name);

    // The dialog of the name in the creator's context, owned by the window; null as CreateDialog above, or
    // when the creator was made without a data manager.
    std::unique_ptr<Qvpf::IModalDialog> CreateDialog(const std::string& layoutName, HWND owner) override;

private:
    CSystemUIInfo* uiInfo_ = nullptr;
    Qvpf::IDataMgr* dataMgr_ = nullptr;
    bool permission_ = false;
};

}  // namespace Qvui
