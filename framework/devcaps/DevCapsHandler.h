// The capability handler: answers the core's DeviceCapabilities questions for the indices the user-interface
// plug-in handles, with one capability object per class (made on first need, kept for the handler's life) and
// one capabilities cache; and refreshes the long-time cache entries when the printer is set up or its
// properties change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/devcaps/DevCaps.h"
#include "framework/devcaps/DevCapsCache.h"
#include "framework/model/IDeviceModelMgr.h"

namespace Qvpf {

class CDeviceModelMgr;

// Whether the plug-in answers the index under the core (PostScript or Unidrv).
bool IsHandledDeviceCapability(WORD index, bool isPostScript);

// The four flags that say which capability answers may have changed, in the order they are read and reset.
inline constexpr const char* kCapsChangedFlags[] = {"CapsOtherChanged", "CapsInputBinsChanged", "CapsExtentChanged",
                                                    "CapsPapersChanged"};

// The indices a refresh of the printer's entries goes through: all of them when the printer is set up, the
// first six when its properties change.
inline constexpr WORD kCapsRefreshIndices[] = {DC_PAPERS, DC_BINS,   DC_MAXEXTENT,       DC_COLLATE,
                                               DC_DUPLEX, DC_STAPLE, DC_ENUMRESOLUTIONS, DC_COLORDEVICE};
inline constexpr int kCapsRefreshOnChange = 6;

class CDevCaps_Handler {
public:
    // The manager and the printer handle are the caller's and outlive the handler.
    CDevCaps_Handler(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer, bool stampPrinterEntries);
    virtual ~CDevCaps_Handler();
    CDevCaps_Handler(const CDevCaps_Handler&) = delete;
    CDevCaps_Handler& operator=(const CDevCaps_Handler&) = delete;

    // The object's answer for the index (see CDevCaps::GetCapability); false when no class answers it.
    virtual bool GetCapability(bool secondPass, WORD index, void* output, DWORD coreResult, DWORD* result);
    // Refreshes, in list order, each index the core handles; with changedOnly the four flags are "Off" after.
    // Answers the indices whose entries could not be computed or stored (those that keep entries at all).
    virtual std::vector<WORD> RefreshCapabilities(const WORD* indices, int count, int storeTarget, bool changedOnly);

    // The object for the index, made and kept on first need; null when no class answers it.
    CDevCaps* FindDevCap(WORD index);
    CDevCaps* CreateDevCap(WORD index);
    void ResetCapsChangedFlags();

    IDeviceModelMgr* Manager() const { return manager_; }
    bool IsPostScript() const { return isPostScript_; }
    CDevCapsCache* Cache() const { return cache_.get(); }

protected:
    IDeviceModelMgr* manager_;
    bool isPostScript_;
    HANDLE printer_;
    std::vector<std::unique_ptr<CDevCaps>> caps_;
    std::unique_ptr<CDevCapsCache> cache_;
};

// A handler over the printer's global default DEVMODE instead of the caller's settings: a private manager is
// built over a copy of it (with M's flags copied), so that a refresh stores what every user starts from. Without
// a readable default DEVMODE it works on M itself.
class CDevCaps_HandlerForDevice : public CDevCaps_Handler {
public:
    CDevCaps_HandlerForDevice(IDeviceModelMgr* manager, bool isPostScript, HANDLE printer);
    ~CDevCaps_HandlerForDevice() override;

    bool OwnsManager() const { return ownManager_ != nullptr; }

private:
    // The private manager reads both buffers: it is declared last, so that it goes first.
    std::vector<BYTE> devmode_;
    // The description's defaults, when the copy holds no private part of the current layout.
    std::vector<BYTE> defaultPart_;
    std::unique_ptr<CDeviceModelMgr> ownManager_;
};

// Whether a property change needs a refresh: one of the four flags is exactly "On", or the printer-data form
// time is no longer current.
bool IsCapsRefreshNeeded(HANDLE printer, IDeviceModelMgr* manager);

}  // namespace Qvpf
