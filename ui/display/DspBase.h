// CDspBase: the root of every display object of the user interface (the pages of the document and printer
// sheets, the modal dialogs, the pages of configuration sheets). It carries the sheet's UI context, the data
// manager, the object's layout name and permission, and runs the common initialisation when the first page of a
// sheet comes up: the settings are loaded and made consistent before anything is shown, and the messages raised
// on the way are shown at once or queued until the page is on screen.
//
// Threads: display objects live on the thread that runs their sheet or dialog; nothing here is locked.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/CstEntries.h"
#include "win/types.h"

namespace Qvpf {
class CCstMessage;
class IDataMgr;
}  // namespace Qvpf

namespace Qvui {

class CSystemUIInfo;

// The features an application sets through the public DEVMODE, examined in this order in host mode 3.
inline constexpr const char* ApplicationDevmodeFeatures[] = {
    "PaperSize", "PaperType", "Resolution",   "Duplex",   "Collate",   "Orientation",
    "ColorMode", "InputBin",  "AppZoomValue", "TTOption", "ICMMethod", "ICMIntent",
};

// Lives while the device query runs; the Basic and Paper/Output tabs embed one.
class CBidiKVRInitializer {
public:
    explicit CBidiKVRInitializer(Qvpf::IDataMgr* dataMgr) : dataMgr_(dataMgr) {}
    virtual ~CBidiKVRInitializer() = default;
    Qvpf::IDataMgr* GetDataMgr() const { return dataMgr_; }

private:
    Qvpf::IDataMgr* dataMgr_;
    [[maybe_unused]] std::map<std::string, std::string> values_;
};

class CDspBase {
public:
    // Neither the context nor the data manager is owned; both outlive the object.
    CDspBase(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, const std::string& name, bool permission);
    virtual ~CDspBase();
    CDspBase(const CDspBase&) = delete;
    CDspBase& operator=(const CDspBase&) = delete;

    // Adds the object as a page of its sheet; the page handle, or 0 when no page was added.
    virtual INT_PTR AddPage() = 0;
    // The owner of a modal dialog, set by whoever opens it.
    virtual void SetParentWindow(HWND window) { parentWindow_ = window; }
    virtual const std::string& GetName() const { return name_; }
    virtual CSystemUIInfo* GetUIInfo() const { return uiInfo_; }
    virtual Qvpf::IDataMgr* GetDataMgr() const { return dataMgr_; }
    virtual HWND GetParentWindow() const { return parentWindow_; }
    virtual bool HasPermission() const { return permission_; }
    virtual INT_PTR GetPageHandle() const { return pageHandle_; }
    virtual void SetPageHandle(INT_PTR handle) { pageHandle_ = handle; }
    // The common initialisation of a sheet; with onceOnly, nothing once the settings are loaded, so that only the
    // first page of a sheet to come up does it. The window is the page's.
    virtual void Initialize(bool onceOnly, HWND window);
    // Tooltips are on unless "pfsst_UseToolTip" is "Off".
    virtual bool IsToolTipEnabled();
    // Deletes the queued messages.
    virtual void DeleteChildren();

    // The messages queued for the page to show once it is on screen (null entries are skipped when shown).
    const std::vector<std::unique_ptr<Qvpf::CCstMessage>>& PendingMessages() const { return pendingMessages_; }

    // The steps of Initialize, each reading and writing settings through the data manager; a setting that cannot
    // be read skips the step's action.
    void CheckApplicationDevmode();
    bool GetFeatureDefault(const std::string& feature, std::string* value);
    void RunOpenChecks();
    void CheckJobType();
    bool IsSamplePrintSingleCopy();
    bool IsHeldJobWithoutUserId();
    void CheckEcoLoomOutputSize();
    void CheckPaperTraySelection();
    void CheckSecurePrintPasscode();
    void CheckMargins();
    void CheckHeaderFooterLimit();
    bool IsPrinterPropertyConstraint(const std::string& feature, const std::string& option);
    bool HasPrinterPropertyFeature(const std::vector<Qvpf::FeatureValueEntry>& list);

protected:
    // The setting's current option; empty when it cannot be read.
    std::string Option(const std::string& feature);
    // The first value of the feature's "DefaultOption" attribute; empty when there is none.
    std::string FirstDefaultOption(const std::string& feature);
    // The default DLL list of the model's strings, for the messages.
    std::u16string StringDll();
    // The decimal separator of the user's locale, when it is one character of one byte in the ANSI code page.
    void ApplyDecimalSeparator();

private:
    CSystemUIInfo* uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
    std::string name_;
    bool permission_;
    HWND parentWindow_ = nullptr;
    INT_PTR pageHandle_ = 0;
    std::vector<std::unique_ptr<Qvpf::CCstMessage>> pendingMessages_;
};

}  // namespace Qvui
