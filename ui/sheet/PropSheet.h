// The property-sheet objects: one per sheet the core shows, answering the common property-sheet UI's reasons.
// CDocumentPropSheet serves the printing-preferences and document sheets, CDevicePropSheet the printer sheet.
// INIT adds a page per tab of the layout's root ("DOCPROP" or "DEVPROP"); SET_RESULT (the user closed the sheet
// with OK) stores the settings and refreshes the cached device capabilities; DESTROY deletes the tab objects.
#pragma once

#include <memory>
#include <vector>

#include "ui/display/DspBase.h"
#include "ui/sheet/SystemUIInfo.h"
#include "win/compstui.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CPrinterBidi;

class CPropSheet {
public:
    // The data manager is the plug-in object's and outlives the sheet object.
    CPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback, int sheetKind,
               Qvpf::IDataMgr* dataMgr);
    virtual ~CPropSheet();
    CPropSheet(const CPropSheet&) = delete;
    CPropSheet& operator=(const CPropSheet&) = delete;

    // The reason's answer, also stored (sign-extended) in the info's Result; a missing info, or one of another
    // version, sets ERROR_INVALID_PARAMETER and answers 0.
    LONG HandleReason(PPROPSHEETUI_INFO info, LPARAM lParam);

    virtual LONG OnInit(PPROPSHEETUI_INFO info);
    // Stores the settings as the host mode keeps them and invalidates the cached capabilities; E_FAIL (nothing
    // stored) when the output-bin rule proposes more than one change.
    virtual LONG OnSetResult(PPROPSHEETUI_INFO info, PSETRESULT_INFO result);
    virtual LONG OnDestroy(PPROPSHEETUI_INFO info);
    // A tab per name of the sheet's root that the tab factory makes and that adds its page.
    virtual LONG AddPages();

    CSystemUIInfo& GetUIInfo() { return uiInfo_; }
    const std::vector<std::unique_ptr<CDspBase>>& Tabs() const { return tabs_; }

protected:
    CSystemUIInfo uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
    std::vector<std::unique_ptr<CDspBase>> tabs_;
};

class CDocumentPropSheet : public CPropSheet {
public:
    CDocumentPropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback,
                       Qvpf::IDataMgr* dataMgr);
    // Gives the open-sheet count back when DESTROY never came.
    ~CDocumentPropSheet() override;

    // Protected-mode clean-ups, one more open sheet counted for the status monitor, then the pages.
    LONG OnInit(PPROPSHEETUI_INFO info) override;
    LONG OnDestroy(PPROPSHEETUI_INFO info) override;

private:
    void ReleaseCounter();

    std::unique_ptr<CPrinterBidi> counter_;
};

class CDevicePropSheet : public CPropSheet {
public:
    CDevicePropSheet(HANDLE comPropSheet, OEMUIPSPARAM* parameters, PFNCOMPROPSHEET callback,
                     Qvpf::IDataMgr* dataMgr);
};

}  // namespace Qvui
