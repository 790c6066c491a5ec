// CommonPropertySheetUIW and the pfnComPropSheet it hands to sheet functions: the reasons in the order the common
// property-sheet UI gives them, the pages the functions add, and the results pages report.
#include "CommonSheet.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commctl/SheetClasses.h"
#include "win/debug.h"
#include "window/UiTrace.h"

namespace qvp::printcore {

namespace {

// One added page, or the pages of one COMPROPSHEETUI; its address is the handle callers get.
struct PageGroup {
    std::vector<HPROPSHEETPAGE> pages;                 // until the sheet takes them
    std::vector<std::unique_ptr<TreeViewPage>> trees;  // the tree-view pages among them
    LRESULT result = -1;                               // CPSFUNC_SET_RESULT's, -1 until reported
};

// A page's dialog procedure as the plug-in gave it, called through GuardedPageProc: an exception it lets out
// ends the sheet instead of unwinding through the window system.
struct GuardedPage {
    DLGPROC real = nullptr;
    SheetRun* run = nullptr;
};
std::mutex g_guardsLock;
std::map<const void*, GuardedPage> g_guardsByRecord;  // by the page record WM_INITDIALOG points at
std::map<HWND, GuardedPage> g_guardsByWindow;

INT_PTR CALLBACK GuardedPageProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    GuardedPage guard;
    {
        std::lock_guard<std::mutex> lock(g_guardsLock);
        if (msg == WM_INITDIALOG) {
            auto it = g_guardsByRecord.find(reinterpret_cast<const void*>(lParam));
            if (it != g_guardsByRecord.end()) {
                guard = g_guardsByWindow[h] = it->second;
                // The sheet a failure closes is the page's parent.
                guard.run->sheet = GetParent(h);
            }
        } else if (auto it = g_guardsByWindow.find(h); it != g_guardsByWindow.end()) {
            guard = it->second;
            if (msg == WM_NCDESTROY) g_guardsByWindow.erase(it);
        }
    }
    if (!guard.real) return FALSE;
    // The trace names the plug-in's own procedure, which this guard stands in front of.
    if (window::UiTracing()) window::UiTraceDialogMessage(h, guard.real, msg, wParam, lParam);
    try {
        return guard.real(h, msg, wParam, lParam);
    } catch (const std::exception& e) {
        guard.run->Fail("a page's dialog procedure threw \"" + std::string(e.what()) + "\"",
                        ERROR_UNHANDLED_EXCEPTION);
    } catch (...) {
        guard.run->Fail("a page's dialog procedure threw", ERROR_UNHANDLED_EXCEPTION);
    }
    return FALSE;
}

// One CommonPropertySheetUIW call; its address is the root handle (hComPropSheet).
struct Session {
    SheetRun run;
    std::vector<std::unique_ptr<PageGroup>> groups;
    std::vector<const void*> guardedRecords;
    ~Session()
    {
        std::lock_guard<std::mutex> lock(g_guardsLock);
        for (const void* record : guardedRecords) g_guardsByRecord.erase(record);
    }
    std::size_t PageCount() const
    {
        std::size_t n = 0;
        for (const auto& g : groups) n += g->pages.size();
        return n;
    }
    PageGroup* Group(LPARAM handle)
    {
        for (auto& g : groups)
            if (reinterpret_cast<LPARAM>(g.get()) == handle) return g.get();
        return nullptr;
    }
};

std::mutex g_sessionsLock;
std::set<Session*> g_sessions;

Session* SessionOf(HANDLE root)
{
    std::lock_guard<std::mutex> guard(g_sessionsLock);
    auto* s = static_cast<Session*>(root);
    return g_sessions.count(s) ? s : nullptr;
}

void Log(const std::string& text)
{
    const std::string line = "common property sheet: " + text + "\n";
    const std::u16string wide(line.begin(), line.end());
    OutputDebugStringW(wide.c_str());
}

LONG_PTR Refuse(DWORD error)
{
    SetLastError(error);
    return 0;
}

LONG_PTR AddPage(Session* s, HPROPSHEETPAGE page)
{
    if (!page) return 0;
    auto group = std::make_unique<PageGroup>();
    group->pages.push_back(page);
    s->groups.push_back(std::move(group));
    return reinterpret_cast<LONG_PTR>(s->groups.back().get());
}

// CPSFUNC_ADD_PCOMPROPSHEETUIW: the pages of a COMPROPSHEETUI, after the whole record family was checked.
LONG_PTR AddComPropSheet(Session* s, const COMPROPSHEETUI* ui, DWORD* count)
{
    auto answer = [&](LONG n) {
        if (count) *count = static_cast<DWORD>(n);
    };
    std::string why;
    if (!CheckComPropSheetUI(ui, &why)) {
        Log("CPSFUNC_ADD_PCOMPROPSHEETUIW refused: " + why);
        answer(ERR_CPSUI_GETLASTERROR);
        return Refuse(ERROR_INVALID_PARAMETER);
    }
    auto group = std::make_unique<PageGroup>();
    // Without DLGPAGEs (or with one of the predefined page sets) the items go to one tree-view page.
    static const DLGPAGE kTreeOnly{sizeof(DLGPAGE), 0, nullptr, nullptr, 0, {DP_STD_TREEVIEWPAGE}};
    std::vector<DLGPAGE> pages;
    if (ui->cDlgPage) pages.assign(ui->pDlgPage, ui->pDlgPage + ui->cDlgPage);
    else pages.push_back(kTreeOnly);
    for (const DLGPAGE& page : pages) {
        if (page.Flags & DPF_USE_HDLGTEMPLATE || page.DlgTemplateID < DP_STD_RESERVED_START) {
            Log("CPSFUNC_ADD_PCOMPROPSHEETUIW refused: a DLGPAGE of the caller's own template is not supported");
            answer(ERR_CPSUI_GETLASTERROR);
            return Refuse(ERROR_NOT_SUPPORTED);
        }
        if (page.DlgTemplateID != DP_STD_TREEVIEWPAGE) {
            Log("the core's standard document pages are not offered; the DLGPAGE asking for one adds no page");
            continue;
        }
        auto tree = MakeTreeViewPage(*ui, page, &s->run);
        PROPSHEETPAGEW record = tree->Page();
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(&record);
        if (!handle) {
            answer(ERR_CPSUI_GETLASTERROR);
            for (HPROPSHEETPAGE made : group->pages) DestroyPropertySheetPage(made);
            return 0;
        }
        group->pages.push_back(handle);
        group->trees.push_back(std::move(tree));
    }
    answer(static_cast<LONG>(group->pages.size()));
    s->groups.push_back(std::move(group));
    return reinterpret_cast<LONG_PTR>(s->groups.back().get());
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2)
{
    Session* s = SessionOf(hComPropSheet);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERR_CPSUI_GETLASTERROR;
    }
    switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        // Only a page CreatePropertySheetPageW made is taken: DestroyPropertySheetPage tells.
        if (!page) return Refuse(ERROR_INVALID_PARAMETER);
        return AddPage(s, page);
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
        const auto* given = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
        HPROPSHEETPAGE page = CreatePropertySheetPageW(given);
        if (!page) return 0;
        // The sheet keeps its own copy of the record: its dialog procedure is called through the guard.
        auto* record = const_cast<PROPSHEETPAGEW*>(qvp::window::PageRecord(page));
        if (record->pfnDlgProc) {
            std::lock_guard<std::mutex> lock(g_guardsLock);
            g_guardsByRecord[record] = GuardedPage{record->pfnDlgProc, &s->run};
            s->guardedRecords.push_back(record);
            record->pfnDlgProc = GuardedPageProc;
        }
        return AddPage(s, page);
    }
    case CPSFUNC_ADD_PCOMPROPSHEETUIW:
        return AddComPropSheet(s, reinterpret_cast<const COMPROPSHEETUI*>(lParam1),
                               reinterpret_cast<DWORD*>(lParam2));
    case CPSFUNC_SET_RESULT: {
        PageGroup* group = s->Group(lParam1);
        if (!group) {
            SetLastError(ERROR_INVALID_HANDLE);
            return -1;
        }
        group->result = lParam2;
        return 1;
    }
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(s->PageCount());
    default: SetLastError(ERROR_NOT_SUPPORTED); return ERR_CPSUI_GETLASTERROR;
    }
}

// Calls the sheet function for one reason; an exception it lets out fails the run.
LONG CallSheetFunction(Session* s, PFNPROPSHEETUI function, PROPSHEETUI_INFO* info, WORD reason, LPARAM lParam)
{
    info->Reason = reason;
    info->Result = 0;
    if (window::UiTracing()) window::UiTraceLine("sheet function reason=" + std::to_string(reason));
    try {
        return function(info, lParam);
    } catch (const std::exception& e) {
        s->run.Fail("the sheet function threw \"" + std::string(e.what()) + "\" for reason " + std::to_string(reason),
                    ERROR_UNHANDLED_EXCEPTION);
    } catch (...) {
        s->run.Fail("the sheet function threw for reason " + std::to_string(reason), ERROR_UNHANDLED_EXCEPTION);
    }
    return -1;
}

thread_local std::string t_lastFailure;

}  // namespace

std::string LastSheetFailure() { return t_lastFailure; }

}  // namespace qvp::printcore

using namespace qvp::printcore;

LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult)
{
    if (pResult) *pResult = CPSUI_CANCEL;
    t_lastFailure.clear();
    if (!pfnPropSheetUI) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_GETLASTERROR;
    }
    auto session = std::make_unique<Session>();
    Session* s = session.get();
    {
        std::lock_guard<std::mutex> guard(g_sessionsLock);
        g_sessions.insert(s);
    }
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Flags = PSUIINFO_UNICODE;
    info.hComPropSheet = s;
    info.pfnComPropSheet = ComPropSheet;
    info.lParamInit = lParam;
    DWORD result = CPSUI_CANCEL;
    const LONG init = CallSheetFunction(s, pfnPropSheetUI, &info, PROPSHEETUI_REASON_INIT, lParam);
    if (!s->run.failed && (init <= 0 || s->PageCount() == 0))
        s->run.Fail(s->PageCount() == 0 ? kNoPageAdded : "the sheet function refused PROPSHEETUI_REASON_INIT",
                    ERROR_INVALID_PARAMETER);
    if (!s->run.failed) {
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        header.hWndParent = hWndOwner;
        CallSheetFunction(s, pfnPropSheetUI, &info, PROPSHEETUI_REASON_GET_INFO_HEADER,
                          reinterpret_cast<LPARAM>(&header));
        std::u16string caption = header.pTitle ? std::u16string(header.pTitle) : std::u16string();
        if (header.Flags & PSUIHDRF_PROPTITLE) caption += u" Properties";
        std::vector<HPROPSHEETPAGE> pages;
        for (auto& g : s->groups) pages.insert(pages.end(), g->pages.begin(), g->pages.end());
        PROPSHEETHEADERW sheet{};
        sheet.dwSize = sizeof sheet;
        sheet.dwFlags = (header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0;
        sheet.hwndParent = hWndOwner;
        sheet.hInstance = header.hInst;
        sheet.pszCaption = caption.c_str();
        sheet.nPages = static_cast<UINT>(pages.size());
        sheet.phpage = pages.data();
        // The sheet owns the pages from here on, and frees them when it ends.
        for (auto& g : s->groups) g->pages.clear();
        if (!s->run.failed) {
            // The sheet's window is known once it exists: the first page's WM_INITDIALOG sees it as its parent.
            const INT_PTR shown = PropertySheetW(&sheet);
            s->run.sheet = nullptr;
            if (shown > 0 && !s->run.failed) {
                result = shown == ID_PSREBOOTSYSTEM     ? CPSUI_REBOOTSYSTEM
                         : shown == ID_PSRESTARTWINDOWS ? CPSUI_RESTARTWINDOWS
                                                        : CPSUI_OK;
                SETRESULT_INFO set{sizeof(SETRESULT_INFO), 0, s, static_cast<LRESULT>(result)};
                CallSheetFunction(s, pfnPropSheetUI, &info, PROPSHEETUI_REASON_SET_RESULT,
                                  reinterpret_cast<LPARAM>(&set));
            } else if (shown < 0 && !s->run.failed) {
                s->run.Fail("the property sheet could not be shown", GetLastError());
            }
        } else {
            for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);
        }
    }
    // DESTROY comes whatever happened before, so that the function frees what INIT made.
    CallSheetFunction(s, pfnPropSheetUI, &info, PROPSHEETUI_REASON_DESTROY, result == CPSUI_OK);
    for (auto& g : s->groups)
        for (HPROPSHEETPAGE page : g->pages) DestroyPropertySheetPage(page);
    {
        std::lock_guard<std::mutex> guard(g_sessionsLock);
        g_sessions.erase(s);
    }
    if (s->run.failed) {
        t_lastFailure = s->run.why;
        SetLastError(s->run.error);
        return ERR_CPSUI_GETLASTERROR;
    }
    if (pResult) *pResult = result;
    return 0;
}
