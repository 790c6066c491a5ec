// The printing side of a printer's device context from CreateDCW: the printer handle the context holds, its
// rendering plug-in enabled as a qvp::PrintDevice, the printer's user-interface plug-in and the document events
// it is sent around each call (IPrintOemUI2::DocumentEvent, in the order GDI sends them to DrvDocumentEvent).
//
// The events run without the lock of the table of contexts: a plug-in may make and print another context from
// within one (a carrier job), or open and end pages of its own while its ENDDOC event runs. The context's own state
// is guarded by a recursive lock, held across its events, so such calls from the event's thread go through and
// another thread waits.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qvplatform/PrintCore.h"
#include "qvplatform/PrintDevice.h"
#include "qvplatform/Scoped.h"
#include "win/gdi.h"
#include "win/printoemui.h"

namespace qvp::printcore {

class PrinterDc {
public:
    // CreateDCW's work before the context exists: the printer opened, its user-interface plug-in loaded (a driver
    // without one, or one that cannot be loaded, prints without events), QUERYFILTER and CREATEDCPRE sent and the
    // rendering plug-in enabled over the DEVMODE that CREATEDCPRE settled. Null with the last error set when the
    // printer is none or the plug-in refuses the context; a rendering plug-in that cannot be enabled leaves a
    // context that measures and refuses StartDocW with the reason.
    static std::shared_ptr<PrinterDc> Begin(LPCWSTR device, const DEVMODEW* devmode);
    ~PrinterDc();
    PrinterDc(const PrinterDc&) = delete;
    PrinterDc& operator=(const PrinterDc&) = delete;

    // The DEVMODE the context prints with (the rendering plug-in's merged one), or the one given to Begin when no
    // rendering plug-in was enabled; null for the printer's default.
    const DEVMODEW* Devmode() const;
    // CREATEDCPOST, with the new context (null: CreateDCW failed after CREATEDCPRE).
    void Created(HDC hdc);
    // DeleteDC's work before the context goes: an open document aborted, then DELETEDC.
    void Deleting();

    // Differs: the DOCINFOW's lpszOutput is not used; the job goes to the printer's port (or where the platform
    // redirects the printer's jobs).
    int StartDoc(const DOCINFOW* info);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    bool Reset(const DEVMODEW* devmode);
    int Escape(int escape, int inSize, const void* in, int outSize, void* out);

    PrintDevice* Device() const { return device_.get(); }
    // The sentence of the last call that failed in the core or the rendering plug-in (empty after a success); from
    // the start, why the rendering plug-in could not be enabled.
    std::string LastFailure() const;

private:
    PrinterDc() = default;
    // Sends one event when the plug-in takes it; answers its result (0 when not sent). An exception out of the
    // plug-in is its failure at the events that can refuse, else unsupported.
    int Event(int event, ULONG inSize, void* in, ULONG outSize = 0, void* out = nullptr);
    void QueryFilter();
    int Fail(DWORD error, std::string why);
    // Ends the rendering side's document as aborted, the job deleted.
    void AbortDevice();

    mutable std::recursive_mutex lock_;
    std::u16string name_;
    ScopedPrinter printer_;
    std::unique_ptr<UiPlugIn> plugIn_;
    IPrintOemUI2* events_ = nullptr;  // the plug-in's object as IPrintOemUI2; one reference, released at the end
    std::shared_ptr<PrintCore> core_;
    bool wanted_[DOCUMENTEVENT_LAST] = {};
    std::vector<BYTE> givenDevmode_;
    std::unique_ptr<PrintDevice> device_;
    std::string deviceFailure_;
    HDC hdc_ = nullptr;
    PDEVMODEW chosen_ = nullptr;  // CREATEDCPRE's output, handed back at CREATEDCPOST
    enum class Doc { None, Open, Page };
    Doc doc_ = Doc::None;
    std::string failure_;
};

}  // namespace qvp::printcore
