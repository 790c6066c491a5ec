// A user-interface plug-in for the tests of the core's printer sheets ("qvuirec.dll"): it adds two template pages
// of its resource bundle and one page of OPTITEMs, and writes one line per call it receives (the sheet reasons, the
// pages' notifications, the OPTITEM callbacks and what pfnComPropSheet answered) to "C:\qvuirec.log" under the
// platform root. The current user's registry value "Mode" under "Software\QV\UiRecorder" (a text, read when an
// object is made) changes its answers:
//   revert   a chosen option is put back (Sel = OldSel) and the item reported changed
//   throw    the OPTITEM callback throws on a chosen option
//   noapply  APPLYNOW answers CPSUICB_ACTION_NO_APPLY_EXIT
//   readonly the OPTITEM page comes without CPSUIF_UPDATE_PERMISSION
//   nohide   HideStandardUI answers E_NOTIMPL
//   title    GET_INFO_HEADER answers a title of its own, "Recorder Page", with PSUIHDRF_PROPTITLE
// Each document event is a line "event NAME [input] -> RESULT"; other modes change those answers:
//   filter      QUERYFILTER lists only CREATEDCPOST, STARTDOC, ENDDOC and STARTDOCPOST
//   overfilter  QUERYFILTER fills its whole room (STARTDOC, STARTDOCPOST, then 99s) and claims 1000 entries
//   bigfilter   QUERYFILTER asks for room for 20, then lists STARTDOC first and ENDDOC twentieth
//   refusestart STARTDOC answers -1 with the last error ERROR_PRINT_CANCELLED
//   refusepost  STARTDOCPOST answers -1 with the last error ERROR_ACCESS_DENIED
//   carrier     STARTDOCPOST prints an empty job "carrier" on a context of its own of the same printer
//   extrapage   ENDDOC opens and ends a page of its own on the context
//   mark        ENDPAGE and ENDDOC send the escape 0x7000 + the event's number to the context, so that the
//               rendering plug-in's lines show where the event came
// Its private DEVMODE part holds the paper item's Sel, written on SET_RESULT. The option "Letter" carries the system's
// warning icon (OPTPF_ICONID_AS_HICON).
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "RecorderFactory.h"
#include "qvplatform/OemUIObject.h"
#include "win/compstui.h"
#include "win/printoemui.h"
#include "windows.h"

// Plain C linkage and default visibility keep the two entry points findable by their unmangled
// names when the library is loaded.
#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// GetInfo answers this value and DevMode writes it into the part's header. DevMode copies an
// incoming part only when it bears the same value, so changing it makes stored parts unrecognised.
constexpr DWORD kSignature = 0x52555651;  // "QVUR"

// The header has to stay first, because a plug-in's private DEVMODE part is expected to begin with
// OEM_DMEXTRAHEADER. The paper field is an index into the paper choices: 0 is A4, 1 is Letter.
struct RecorderPart {
    OEM_DMEXTRAHEADER header;
    DWORD paper;
};

// Raised in the constructor of UiRecorder and lowered in its destructor; DllCanUnloadNow reads it
// together with g_locks, which is handed to the factory.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};
// Filled by the first DllGetClassObject that asks for the right class, so it is set before an
// object made through the factory adds pages. The page templates are looked up in it.
HMODULE g_module = nullptr;

// Each UTF-16 unit outside ASCII becomes one question mark, so the log stays plain ASCII. A
// character made of a surrogate pair therefore gives two of them.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The file is opened, appended to and closed for each line, so nothing stays open between calls
// and earlier lines are already handed over if a later call throws. If the file cannot be opened
// the line is dropped silently. The calls made here can change the thread's last error, which
// matters to Event.
void Record(const std::string& line)
{
    HANDLE file = CreateFileW(u"C:\\qvuirec.log", FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A reason not listed still gives a line, under the name OTHER.
const char* ReasonName(WORD reason)
{
    switch (reason) {
    case PROPSHEETUI_REASON_INIT: return "INIT";
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return "GET_INFO_HEADER";
    case PROPSHEETUI_REASON_DESTROY: return "DESTROY";
    case PROPSHEETUI_REASON_SET_RESULT: return "SET_RESULT";
    default: return "OTHER";
    }
}

const char* CallbackName(WORD reason)
{
    switch (reason) {
    case CPSUICB_REASON_SEL_CHANGED: return "SEL_CHANGED";
    case CPSUICB_REASON_PUSHBUTTON: return "PUSHBUTTON";
    case CPSUICB_REASON_ECB_CHANGED: return "ECB_CHANGED";
    case CPSUICB_REASON_EXTPUSH: return "EXTPUSH";
    case CPSUICB_REASON_APPLYNOW: return "APPLYNOW";
    case CPSUICB_REASON_OPTITEM_SETFOCUS: return "OPTITEM_SETFOCUS";
    case CPSUICB_REASON_SETACTIVE: return "SETACTIVE";
    case CPSUICB_REASON_KILLACTIVE: return "KILLACTIVE";
    default: return "OTHER";
    }
}

class Sheet;
Sheet* g_sheet = nullptr;  // the sheet being shown; its pages and callback reach it here

// The state of one sheet: its pages' handles, the OPTITEM page's records and the mode.
class Sheet {
public:
    // The items must be built before AddPages hands out their addresses. They point at other
    // members of this same object, so a Sheet must not be copied or moved.
    Sheet(const std::u16string& mode, PFNCOMPROPSHEET com, HANDLE root) : com_(com), root_(root), mode_(mode)
    {
        BuildItems();
    }

    // A substring search, so one registry text can switch on several modes: "revert noapply" sets
    // both. It also means that "overfilter" and "bigfilter" contain "filter", which fixes the
    // order of the tests in Event.
    bool Mode(const char16_t* word) const { return mode_.find(word) != std::u16string::npos; }

    // Adds the two template pages first, then the OPTITEM page, and logs the answer to each. The
    // returned handles are kept because the later CPSFUNC_SET_RESULT calls must name the page they
    // speak for.
    void AddPages()
    {
        // The number is at once the template's resource id, the page's lParam and, less 100, its
        // place in pageHandles_: page 101 uses slot 1. Another page needs a larger array and an id
        // that follows on.
        for (int id : {100, 101}) {
            PROPSHEETPAGEW page{};
            page.dwSize = sizeof page;
            page.hInstance = g_module;
            page.pszTemplate = MAKEINTRESOURCEW(id);
            page.pfnDlgProc = PageProc;
            page.lParam = id;
            const LONG_PTR handle = com_(root_, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
            pageHandles_[id - 100] = handle;
            Record("CPSFUNC_ADD_PROPSHEETPAGEW " + std::to_string(id) + (handle ? " added" : " refused"));
        }
        // This structure is local, but the items and the page description it points to are
        // members, so they live as long as the sheet does.
        COMPROPSHEETUI ui{};
        ui.cbSize = sizeof ui;
        ui.Flags = Mode(u"readonly") ? 0 : CPSUIF_UPDATE_PERMISSION;
        ui.hInstCaller = g_module;
        ui.pfnCallBack = Callback;
        ui.pOptItem = items_;
        ui.cOptItem = kItems;
        ui.pDlgPage = &dlgPage_;
        ui.cDlgPage = 1;
        ui.CallerVersion = 0x100;
        ui.OptItemVersion = 0x100;
        // Starts at zero so that the line has a defined value even if the call does not write it.
        // The cast to LONG below lets an error code show as a negative number.
        DWORD count = 0;
        treeHandle_ = com_(root_, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui),
                           reinterpret_cast<LPARAM>(&count));
        Record("CPSFUNC_ADD_PCOMPROPSHEETUIW pages=" + std::to_string(static_cast<LONG>(count)));
        // A constant stands where a returned handle belongs, to record how the sheet's function
        // answers a handle it did not give out.
        const LONG_PTR madeUp = com_(root_, CPSFUNC_SET_RESULT, 0x5EED, CPSUI_OK);
        Record("CPSFUNC_SET_RESULT made-up handle -> " + std::to_string(madeUp));
    }

    // Item 1 is "Paper" in kDefs. Reordering that table would make this read another item's
    // selection.
    DWORD PaperSel() const { return static_cast<DWORD>(items_[1].Sel); }

private:
    static constexpr WORD kItems = 6;

    // The text is kept by pointer and not copied, so it has to outlive the sheet. The callers pass
    // literals, or null where the entry carries no text.
    static OPTPARAM Param(const char16_t* text, BYTE flags = 0)
    {
        OPTPARAM p{};
        p.cbSize = sizeof p;
        p.Flags = flags;
        p.pData = const_cast<LPWSTR>(text);
        return p;
    }

    // Works from the bottom up, as each layer holds addresses of the one below: choices, then the
    // types that point to them, then the items that point to the types.
    void BuildItems()
    {
        paper_[0] = Param(u"A4");
        paper_[1] = Param(u"Letter", OPTPF_ICONID_AS_HICON);
        // With OPTPF_ICONID_AS_HICON set on this entry, IconID is taken as an icon handle instead
        // of a resource id, hence the cast.
        paper_[1].IconID = reinterpret_cast<ULONG_PTR>(LoadIconW(nullptr, IDI_WARNING));
        // The hidden and the disabled entry still count as positions, so A3 stays index 3 although
        // Legal is not shown.
        paper_[2] = Param(u"Legal", OPTPF_HIDE);
        paper_[3] = Param(u"A3", OPTPF_DISABLED);
        onOff_[0] = Param(u"Off");
        onOff_[1] = Param(u"On");
        duplex_[0] = Param(u"Off");
        duplex_[1] = Param(u"Long edge");
        copies_[0] = Param(u"copies");
        copies_[1] = Param(nullptr);
        // For an up-down control the second entry holds the range instead of a choice: the lowest
        // value in IconID and the highest in lParam, here 1 to 99.
        copies_[1].IconID = 1;
        copies_[1].lParam = 99;
        setup_[0] = Param(nullptr);
        // This style makes pData a function address instead of a text, which is why it is
        // overwritten with the callback below.
        setup_[0].Style = PUSHBUTTON_TYPE_CALLBACK;
        setup_[0].pData = reinterpret_cast<LPWSTR>(reinterpret_cast<void*>(&Callback));
        // The count has to agree with the length of the array passed, since nothing here derives
        // it.
        auto type = [](OPTTYPE& t, BYTE kind, WORD count, OPTPARAM* params) {
            t = OPTTYPE{};
            t.cbSize = sizeof t;
            t.Type = kind;
            t.Count = count;
            t.pOptParam = params;
        };
        type(types_[0], TVOT_COMBOBOX, 4, paper_);
        type(types_[1], TVOT_UDARROW, 2, copies_);
        type(types_[2], TVOT_COMBOBOX, 2, onOff_);
        type(types_[3], TVOT_PUSHBUTTON, 1, setup_);
        type(types_[4], TVOT_COMBOBOX, 2, duplex_);
        booklet_ = EXTCHKBOX{};
        booklet_.cbSize = sizeof booklet_;
        booklet_.pTitle = const_cast<LPWSTR>(u"Booklet");
        booklet_.pCheckedName = booklet_.pTitle;
        // Level 0 is the root, and the level 1 rows become its children by following it. The sel
        // column is an index for the comboboxes but the number itself for "Copies", where 1 is the
        // bottom of its range.
        const struct {
            const char16_t* name;
            BYTE level;
            DWORD flags;
            LONG sel;
            OPTTYPE* type;
        } kDefs[kItems] = {{u"Options", 0, 0, 0, nullptr},   {u"Paper", 1, 0, 0, &types_[0]},
                           {u"Copies", 1, 0, 1, &types_[1]}, {u"Staple", 1, OPTIF_DISABLED, 0, &types_[2]},
                           {u"Setup", 1, 0, 0, &types_[3]},  {u"Duplex", 1, 0, 0, &types_[4]}};
        for (WORD i = 0; i < kItems; ++i) {
            OPTITEM& item = items_[i];
            item = OPTITEM{};
            item.cbSize = sizeof item;
            item.Level = kDefs[i].level;
            // Each item, the root included, asks for callbacks, so that its events reach the log;
            // the row's own flags are added on top.
            item.Flags = OPTIF_CALLBACK | kDefs[i].flags;
            item.pName = const_cast<LPWSTR>(kDefs[i].name);
            item.Sel = kDefs[i].sel;
            item.pOptType = kDefs[i].type;
        }
        // Item 5 is "Duplex". Its extra check box is what makes CPSUICB_REASON_ECB_CHANGED
        // possible on this page.
        items_[5].pExtChkBox = &booklet_;
        dlgPage_ = DLGPAGE{};
        dlgPage_.cbSize = sizeof dlgPage_;
        dlgPage_.pTabName = const_cast<LPWSTR>(u"Options");
        dlgPage_.DlgTemplateID = DP_STD_TREEVIEWPAGE;
    }

    // Builds and writes the line before a mode can act, so a call that ends in a throw is logged
    // too. The sheet is reached through g_sheet because a static callback has no object of its
    // own.
    static LONG CALLBACK Callback(PCPSUICBPARAM param)
    {
        Sheet* s = g_sheet;
        std::string line = std::string("callback ") + CallbackName(param->Reason);
        if (param->pCurItem && param->pCurItem->pName) line += " " + Utf8(param->pCurItem->pName);
        if (param->Reason == CPSUICB_REASON_SEL_CHANGED)
            line += " Sel=" + std::to_string(param->pCurItem->Sel) + " OldSel=" + std::to_string(param->OldSel);
        if (param->Reason == CPSUICB_REASON_ECB_CHANGED)
            line += (param->pCurItem->Flags & OPTIF_ECB_CHECKED) ? " checked" : " unchecked";
        Record(line);
        // Without a current sheet there is no mode to ask and no function to call, so the call is
        // only logged.
        if (!s) return CPSUICB_ACTION_NONE;
        switch (param->Reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            if (s->Mode(u"throw")) throw std::runtime_error("the recorder was told to throw");
            if (s->Mode(u"revert")) {
                // Going from A4 to Letter arrives as Sel=1 OldSel=0, and this puts 0 back. The
                // flag marks which item changed and the return value tells the caller to look for
                // such flags, so both are needed for the display to follow.
                param->pCurItem->Sel = param->OldSel;
                param->pCurItem->Flags |= OPTIF_CHANGED;
                return CPSUICB_ACTION_OPTIF_CHANGED;
            }
            return CPSUICB_ACTION_NONE;
        case CPSUICB_REASON_APPLYNOW: {
            // Returns ahead of the CPSFUNC_SET_RESULT call, so in this mode no "tree page" line is
            // written.
            if (s->Mode(u"noapply")) return CPSUICB_ACTION_NO_APPLY_EXIT;
            const LONG_PTR answer = s->com_(s->root_, CPSFUNC_SET_RESULT, s->treeHandle_, CPSUI_OK);
            Record("CPSFUNC_SET_RESULT tree page -> " + std::to_string(answer));
            return CPSUICB_ACTION_ITEMS_APPLIED;
        }
        default: return CPSUICB_ACTION_NONE;
        }
    }

    // Serves both template pages and tells them apart by the id stored in the window at
    // WM_INITDIALOG. Other messages and notifications without a name here return FALSE, leaving
    // them to the default handling.
    static INT_PTR CALLBACK PageProc(HWND h, UINT msg, WPARAM, LPARAM lParam)
    {
        if (msg == WM_INITDIALOG) {
            const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
            // WM_NOTIFY does not bring the page's lParam, so the id is kept in the window for the
            // later notifications.
            SetWindowLongPtrW(h, DWLP_USER, page->lParam);
            Record("page " + std::to_string(page->lParam) + " WM_INITDIALOG");
            return TRUE;
        }
        if (msg != WM_NOTIFY) return FALSE;
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        const LONG_PTR id = GetWindowLongPtrW(h, DWLP_USER);
        const char* name = n->code == PSN_SETACTIVE     ? "PSN_SETACTIVE"
                           : n->code == PSN_KILLACTIVE  ? "PSN_KILLACTIVE"
                           : n->code == PSN_APPLY       ? "PSN_APPLY"
                           : n->code == PSN_RESET       ? "PSN_RESET"
                           : n->code == PSN_QUERYCANCEL ? "PSN_QUERYCANCEL"
                                                        : nullptr;
        if (!name) return FALSE;
        Record("page " + std::to_string(id) + " " + name);
        // The id leads back to the handle that AddPages stored, so each page reports its own
        // result: page 100 uses slot 0.
        if (n->code == PSN_APPLY && g_sheet) {
            const LONG_PTR answer =
                g_sheet->com_(g_sheet->root_, CPSFUNC_SET_RESULT, g_sheet->pageHandles_[id - 100], CPSUI_OK);
            Record("page " + std::to_string(id) + " CPSFUNC_SET_RESULT -> " + std::to_string(answer));
        }
        // For a dialog procedure the answer to a notification goes through DWLP_MSGRESULT and
        // counts only when TRUE is returned. Zero accepts the page change, the apply or the
        // cancel.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
        return TRUE;
    }

    PFNCOMPROPSHEET com_;
    HANDLE root_;
    std::u16string mode_;
    LONG_PTR pageHandles_[2] = {};
    LONG_PTR treeHandle_ = 0;
    // Storage for the whole tree: types_ points into these arrays, and items_ points to types_ and
    // booklet_. The sheet's function gets only addresses, so all of it must last until the sheet
    // is destroyed.
    OPTPARAM paper_[4], onOff_[2], duplex_[2], copies_[2], setup_[1];
    OPTTYPE types_[5];
    EXTCHKBOX booklet_;
    OPTITEM items_[kItems];
    DLGPAGE dlgPage_;
};

// The object that the factory serves. It reads its mode once, answers the size, default and merge
// requests for its DEVMODE part, and logs document events in Event. The property sheet calls all
// go to Sheets, which owns one Sheet from INIT to DESTROY.
class UiRecorder final : public qvp::OemUIObjectOf<IPrintOemUI2, IID_IPrintOemUI2> {
public:
    UiRecorder()
    {
        ++g_objects;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\QV\\UiRecorder", 0, KEY_READ, &key) == ERROR_SUCCESS) {
            WCHAR mode[64] = {};
            // The size offered leaves out the last WCHAR, 126 of 128 bytes, so the zeroed buffer
            // stays terminated even if the stored text lacks its end. A longer text makes the
            // query fail, and mode_ stays empty.
            DWORD type = 0, size = sizeof mode - sizeof(WCHAR);
            if (RegQueryValueExW(key, u"Mode", nullptr, &type, reinterpret_cast<LPBYTE>(mode), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                mode_ = mode;
            RegCloseKey(key);
        }
    }

    // The older IPrintOemUI is answered here; other ids go on to the base, which is set up for
    // IPrintOemUI2. The pointer handed out carries a reference, which the caller must release.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv && riid == IID_IPrintOemUI) {
            *ppv = static_cast<IPrintOemUI*>(this);
            AddRef();
            return S_OK;
        }
        return OemUIObjectOf::QueryInterface(riid, ppv);
    }
    // The needed size is written before the buffer is checked, so a first call with a null buffer
    // fails but still learns it. Modes other than OEMGI_GETSIGNATURE get the same version number
    // that DevMode writes into the header.
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) override
    {
        if (!needed) return E_FAIL;
        *needed = sizeof(DWORD);
        if (!buffer || size < sizeof(DWORD)) return E_FAIL;
        const DWORD value = mode == OEMGI_GETSIGNATURE ? kSignature : 0x00010000;
        std::memcpy(buffer, &value, sizeof value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM param) override
    {
        if (!param) return E_POINTER;
        // Handled before the buffer checks, as a caller asking for the size has no buffer yet.
        if (mode == OEMDM_SIZE) {
            param->cbBufSize = sizeof(RecorderPart);
            return S_OK;
        }
        if (param->cbBufSize < sizeof(RecorderPart) || !param->pOEMDMOut) return E_FAIL;
        auto* out = static_cast<RecorderPart*>(param->pOEMDMOut);
        if (mode == OEMDM_DEFAULT) {
            *out = RecorderPart{{sizeof(RecorderPart), kSignature, 0x00010000}, 0};
            return S_OK;
        }
        const auto* in = static_cast<const RecorderPart*>(param->pOEMDMIn);
        // Merges only a part with this plug-in's signature and at least its size; otherwise the
        // output keeps what it already held. From a larger part only the first
        // sizeof(RecorderPart) bytes are taken.
        if (in && in->header.dwSignature == kSignature && in->header.dwSize >= sizeof(RecorderPart)) *out = *in;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* unknown) override
    {
        if (!unknown) return E_POINTER;
        void* p = nullptr;
        // The interface is asked for only to learn which kind of object was passed. Its reference
        // is given back at once, and no pointer is kept for later.
        if (SUCCEEDED(unknown->QueryInterface(IID_IPrintCoreUI2, &p)) && p) {
            static_cast<IUnknown*>(p)->Release();
            Record("PublishDriverInterface IPrintCoreUI2");
        } else {
            Record("PublishDriverInterface helper");
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override
    {
        return Sheets("DocumentPropertySheets", info, lParam);
    }
    HRESULT STDMETHODCALLTYPE DevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) override
    {
        return Sheets("DevicePropertySheets", info, lParam);
    }
    HRESULT STDMETHODCALLTYPE QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HideStandardUI(DWORD mode) override
    {
        Record("HideStandardUI " + std::to_string(mode));
        return mode_.find(u"nohide") == std::u16string::npos ? S_OK : E_NOTIMPL;
    }
    // The HRESULT says only that the event was handled; a refusal travels in the result value. A
    // null result pointer is turned away before Event runs, so such a call leaves no line.
    HRESULT STDMETHODCALLTYPE DocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG inSize, PVOID in, ULONG outSize,
                                            PVOID out, PINT result) override
    {
        if (!result) return E_POINTER;
        *result = Event(printer, hdc, event, inSize, in, outSize, out);
        return S_OK;
    }

private:
    bool Mode(const char16_t* word) const { return mode_.find(word) != std::u16string::npos; }

    // Each case extends the line or changes the answer, and the common end writes it. The returns
    // inside QUERYFILTER and CREATEDCPRE, taken when a structure is absent or too small, leave
    // before that and log nothing.
    int Event(HANDLE, HDC hdc, INT event, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
    {
        static constexpr const char* kNames[] = {"?",           "CREATEDCPRE",  "CREATEDCPOST", "RESETDCPRE",
                                                 "RESETDCPOST", "STARTDOC",     "STARTPAGE",    "ENDPAGE",
                                                 "ENDDOC",      "ABORTDOC",     "DELETEDC",     "ESCAPE",
                                                 "ENDDOCPOST",  "STARTDOCPOST", "QUERYFILTER"};
        // The table is indexed by the event number itself, with a placeholder at 0, so numbers
        // outside 1 to 14 must not reach it and are shown as a question mark.
        std::string line = std::string("event ") + (event >= 1 && event <= 14 ? kNames[event] : "?");
        int answer = DOCUMENTEVENT_SUCCESS;
        DWORD refusal = 0;  // the last error of a refusal, set once the line is written (writing sets its own)
        switch (event) {
        case DOCUMENTEVENT_QUERYFILTER: {
            auto* filter = static_cast<DOCEVENT_FILTER*>(out);
            if (!filter || outSize < sizeof(DOCEVENT_FILTER)) return DOCUMENTEVENT_FAILURE;
            line += " allocated=" + std::to_string(filter->cElementsAllocated);
            // The longer words are tested first: each contains "filter", so the plain test placed
            // earlier would take their cases.
            if (Mode(u"overfilter")) {
                // Every entry of its room written, and counts far past it.
                for (UINT i = 0; i < filter->cElementsAllocated; ++i)
                    filter->aDocEventCall[i] = i == 0   ? DOCUMENTEVENT_STARTDOC
                                               : i == 1 ? DOCUMENTEVENT_STARTDOCPOST
                                                        : 99;
                filter->cElementsNeeded = filter->cElementsReturned = 1000;
            } else if (Mode(u"bigfilter")) {
                // Room for 20 asked first; then STARTDOC first and ENDDOC last of 20 entries.
                filter->cElementsNeeded = 20;
                // With room for fewer than 20 the answer is "none returned, 20 needed", which lets
                // the caller come back with a larger buffer.
                filter->cElementsReturned = 0;
                if (filter->cElementsAllocated >= 20) {
                    // Clears the entries between the first and the last, so a caller that stops at
                    // the first zero or at a smaller count misses ENDDOC.
                    for (UINT i = 0; i < 20; ++i) filter->aDocEventCall[i] = 0;
                    filter->aDocEventCall[0] = DOCUMENTEVENT_STARTDOC;
                    filter->aDocEventCall[19] = DOCUMENTEVENT_ENDDOC;
                    filter->cElementsReturned = 20;
                }
            } else if (Mode(u"filter")) {
                static constexpr DWORD kFew[] = {DOCUMENTEVENT_CREATEDCPOST, DOCUMENTEVENT_STARTDOC,
                                                 DOCUMENTEVENT_ENDDOC, DOCUMENTEVENT_STARTDOCPOST};
                filter->cElementsNeeded = 4;
                filter->cElementsReturned = 0;
                // Stops at the room available while the needed count stays 4. With room for 2,
                // only CREATEDCPOST and STARTDOC are listed.
                for (DWORD e : kFew)
                    if (filter->cElementsReturned < filter->cElementsAllocated)
                        filter->aDocEventCall[filter->cElementsReturned++] = e;
            }
            break;
        }
        case DOCUMENTEVENT_CREATEDCPRE: {
            const auto* pre = static_cast<const DOCEVENT_CREATEDCPRE*>(in);
            if (!pre || inSize < sizeof *pre) return DOCUMENTEVENT_FAILURE;
            // Kept because STARTDOCPOST does not bring the printer's name, and PrintCarrier needs
            // it to open its own context.
            device_ = pre->pszDevice ? pre->pszDevice : u"";
            line += " device=\"" + Utf8(device_) + "\" ic=" + std::to_string(pre->bIC) +
                    " dm=" + (pre->pdm ? "yes" : "no") + " hdc=" + (hdc ? "set" : "null");
            break;
        }
        case DOCUMENTEVENT_CREATEDCPOST: line += std::string(" hdc=") + (hdc ? "set" : "null"); break;
        case DOCUMENTEVENT_STARTDOC: {
            // The input is a pointer to a DOCINFOW pointer, so both levels and the name are tested
            // before the text is read. A missing name is logged as an empty one.
            const auto* const* info = static_cast<const DOCINFOW* const*>(in);
            const bool named = info && inSize >= sizeof *info && *info && (*info)->lpszDocName;
            line += " doc=\"" + (named ? Utf8((*info)->lpszDocName) : std::string()) + "\"";
            if (Mode(u"refusestart")) {
                refusal = ERROR_PRINT_CANCELLED;
                answer = DOCUMENTEVENT_FAILURE;
            }
            break;
        }
        case DOCUMENTEVENT_STARTDOCPOST: {
            // A missing or short input is logged as job -1.
            const LONG job = in && inSize >= sizeof(LONG) ? *static_cast<const LONG*>(in) : -1;
            line += " job=" + std::to_string(job);
            if (Mode(u"refusepost")) {
                refusal = ERROR_ACCESS_DENIED;
                answer = DOCUMENTEVENT_FAILURE;
            } else if (Mode(u"carrier") && !t_carrier) {
                // Written before the job starts, so lines from events of the carrier itself fall
                // between this one and the outcome line.
                Record(line + " (carrier starts)");
                line = "event STARTDOCPOST carrier " + PrintCarrier();
            }
            break;
        }
        case DOCUMENTEVENT_ESCAPE: {
            const auto* call = static_cast<const DOCEVENT_ESCAPE*>(in);
            if (call && inSize >= sizeof *call)
                line += " esc=" + std::to_string(call->iEscape) + " in=" + std::to_string(call->cjInput);
            break;
        }
        case DOCUMENTEVENT_RESETDCPRE: {
            const auto* const* dm = static_cast<const DEVMODEW* const*>(in);
            line += std::string(" dm=") + (dm && inSize >= sizeof *dm && *dm ? "yes" : "no");
            break;
        }
        case DOCUMENTEVENT_ENDDOC:
            if (Mode(u"extrapage")) {
                // Logged before the page is opened, so events that the extra page raises appear
                // after it. The line is then replaced by one with the two return values.
                Record(line + " (extra page)");
                const int started = StartPage(hdc), ended = EndPage(hdc);
                line = "event ENDDOC extra page " + std::to_string(started) + " " + std::to_string(ended);
            }
            [[fallthrough]];
        case DOCUMENTEVENT_ENDPAGE:
            // ENDPAGE is number 7 and ENDDOC number 8 in the table above, so the escapes are
            // 0x7007 and 0x7008. With "extrapage" also set, the ENDDOC mark follows the extra
            // page.
            if (Mode(u"mark")) ExtEscape(hdc, 0x7000 + event, 0, nullptr, 0, nullptr);
            break;
        default: break;
        }
        Record(line + " -> " + std::to_string(answer));
        if (refusal) SetLastError(refusal);
        return answer;
    }

    // An empty job on a context of its own of the printer the events are for, as a carrier job is printed:
    // "job=N ended=R deleted=R", or the step that failed.
    std::string PrintCarrier()
    {
        // Set before the context is made and cleared only after it is deleted, so the flag covers
        // every call in between that can raise events.
        t_carrier = true;
        std::string outcome;
        HDC dc = CreateDCW(u"WINSPOOL", device_.c_str(), nullptr, nullptr);
        if (!dc) {
            outcome = "made no context";
        } else {
            DOCINFOW info{sizeof info, u"carrier", nullptr, nullptr, 0};
            const int job = StartDocW(dc, &info);
            // EndDoc is called only for a job that started. The outcome prints whether there was a
            // job, 1 or 0, and not its number, so the text does not vary with the job counter.
            const int ended = job > 0 ? EndDoc(dc) : 0;
            outcome = "job=" + std::to_string(job > 0) + " ended=" + std::to_string(ended) +
                      " deleted=" + std::to_string(DeleteDC(dc));
        }
        t_carrier = false;
        return outcome;
    }

    static thread_local bool t_carrier;  // a carrier job is being printed: its events print none of their own
    std::u16string device_;

    // Private, so outside code cannot delete the object directly and its end comes through the
    // base class. A sheet that never got its DESTROY is freed here.
    ~UiRecorder() override
    {
        delete sheet_;
        --g_objects;
    }

    // Common to document and device sheets, which differ only in the name logged. INIT creates the
    // Sheet, SET_RESULT reads it and DESTROY frees it, so a result arriving outside that span
    // finds no sheet and stores nothing.
    HRESULT Sheets(const char* call, PPROPSHEETUI_INFO info, LPARAM lParam)
    {
        // The version is checked before other fields are read, as their layout depends on it.
        if (!info || info->Version != PROPSHEETUI_INFO_VERSION) return E_INVALIDARG;
        std::string line = std::string(call) + " " + ReasonName(info->Reason);
        const auto* param = reinterpret_cast<const OEMUIPSPARAM*>(info->lParamInit);
        switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            Record(line);
            // A second INIT without a DESTROY replaces the former sheet instead of leaking it.
            delete sheet_;
            sheet_ = new Sheet(mode_, info->pfnComPropSheet, info->hComPropSheet);
            // Set before the pages are added, so a callback or page message that arrives during
            // AddPages already finds its sheet.
            g_sheet = sheet_;
            sheet_->AddPages();
            info->Result = 1;
            return S_OK;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            Record(line + " title=" + (header && header->pTitle ? Utf8(header->pTitle) : std::string("(none)")));
            if (header && mode_.find(u"title") != std::u16string::npos) {
                // Static, because the header keeps only the pointer and its reader uses it after
                // this function has returned.
                static char16_t title[] = u"Recorder Page";
                header->pTitle = title;
                header->Flags |= PSUIHDRF_PROPTITLE;
            }
            return S_OK;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            Record(line + " " + std::to_string(result ? result->Result : -1));
            // Stores the index of the chosen paper in the private DEVMODE part: Letter gives 1. It
            // must happen here, since DESTROY frees the items it is read from.
            if (sheet_ && param && param->pOEMDM)
                static_cast<RecorderPart*>(param->pOEMDM)->paper = sheet_->PaperSel();
            return S_OK;
        }
        case PROPSHEETUI_REASON_DESTROY:
            Record(line);
            // Cleared before the delete, so a late callback sees null and only logs instead of
            // reaching a freed sheet.
            g_sheet = nullptr;
            delete sheet_;
            sheet_ = nullptr;
            return S_OK;
        default: Record(line); return S_OK;
        }
    }

    // Owned by this object; g_sheet is a second, non-owning pointer to the same sheet.
    Sheet* sheet_ = nullptr;
    std::u16string mode_;
};


thread_local bool UiRecorder::t_carrier = false;

}  // namespace

QV_PLUGIN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_OEMUI) return CLASS_E_CLASSNOTAVAILABLE;
    // The module is found from an address inside it, once, and later calls reuse the handle. The
    // unchanged reference count means that holding the handle does not keep the library loaded.
    if (!g_module)
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&DllGetClassObject), &g_module);
    return qvrec::RecorderFactory<UiRecorder>::Serve(g_locks, riid, ppv);
}

// Unloading is allowed only when no object lives and no lock is held; otherwise code still in use
// would be unmapped.
QV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
