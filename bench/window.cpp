// What the window system costs against the drawing it feeds. The reference is cairo drawing a 560 x 520 sheet page
// (a tab strip, 39 labelled fields, four buttons) straight onto an image surface. The window system's cases draw
// nothing: a dialog of 60 items made from a binary template and destroyed (goal: at most 10 x the reference), one
// refresh round over its 60 items (CB_SETCURSEL, EnableWindow, SetWindowTextW; goal: at most 2 x the reference),
// a same-thread SendMessageW of WM_GETTEXTLENGTH (goal: under 1 us) beside a direct call of the procedure; and the
// property sheets over them: a sheet of three such pages opened and cancelled (goal: at most 2 x the 60-item dialog)
// and one refresh of the tree-view page of 200 items with 20 changed (goal: at most 4 x the 60-item refresh round).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Platform.h"
#include "qvplatform/WindowPicture.h"
#include "win/compstui.h"
#include "windows.h"

namespace {

using qvbench::UseRoot;

void DrawPage(cairo_t* cr)
{
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.94);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_line_width(cr, 1);
    static const char* kTabs[] = {"General", "Paper", "Finishing", "Quality", "Security"};
    for (int i = 0; i < 5; ++i) {
        cairo_set_source_rgb(cr, i == 0 ? 1 : 0.9, i == 0 ? 1 : 0.9, i == 0 ? 1 : 0.9);
        cairo_rectangle(cr, 6.5 + i * 90, 6.5, 88, 22);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 14 + i * 90, 22);
        cairo_show_text(cr, kTabs[i]);
    }
    for (int i = 0; i < 39; ++i) {
        const double x = 12 + (i / 13) * 180, y = 40 + (i % 13) * 32;
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x, y + 12);
        std::string label = "Field " + std::to_string(i + 1) + ":";
        cairo_show_text(cr, label.c_str());
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, x + 0.5, y + 15.5, 160, 14);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x + 4, y + 26);
        cairo_show_text(cr, "Automatic");
    }
    static const char* kButtons[] = {"OK", "Cancel", "Apply", "Help"};
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_rectangle(cr, 196.5 + i * 90, 488.5, 80, 24);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.4, 0.4, 0.4);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 222 + i * 90, 505);
        cairo_show_text(cr, kButtons[i]);
    }
}

void ReferenceCairoPage(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 560, 520);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        DrawPage(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(ReferenceCairoPage)->Unit(benchmark::kMillisecond);

// The platform's standard control classes are registered; a build without them has nothing to measure.
bool StandardClasses()
{
    for (const char16_t* name : {u"Button", u"Static", u"Edit", u"ListBox", u"ComboBox"}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        if (!GetClassInfoExW(nullptr, name, &wc)) return false;
    }
    return true;
}

// A page of 60 items: 20 labels, 20 combo boxes, 10 edit fields, 6 check boxes, 4 push buttons.
std::vector<BYTE> PageTemplate()
{
    std::vector<BYTE> b;
    auto word = [&](WORD w) {
        b.push_back(static_cast<BYTE>(w));
        b.push_back(static_cast<BYTE>(w >> 8));
    };
    auto dword = [&](DWORD d) {
        word(static_cast<WORD>(d));
        word(static_cast<WORD>(d >> 16));
    };
    auto text = [&](const std::u16string& s) {
        for (char16_t c : s) word(c);
        word(0);
    };
    word(1);
    word(0xFFFF);
    dword(0);
    dword(0);
    dword(DS_SETFONT | DS_CONTROL | WS_CHILD);
    word(60);
    for (WORD v : {0, 0, 373, 320}) word(v);
    word(0);
    word(0);
    text(u"");
    word(8);
    word(400);
    b.push_back(0);
    b.push_back(1);
    text(u"MS Shell Dlg");
    auto item = [&](const std::u16string& cls, DWORD id, const std::u16string& title, DWORD style, short x, short y,
                    short cx, short cy) {
        while (b.size() % 4) b.push_back(0);
        dword(0);
        dword(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
        dword(id);
        text(cls);
        text(title);
        word(0);
    };
    for (int i = 0; i < 20; ++i) {
        const short x = static_cast<short>(5 + (i / 10) * 185), y = static_cast<short>(5 + (i % 10) * 20);
        item(u"Static", 1000 + i, u"Setting " + std::u16string(1, char16_t(u'A' + i)) + u":", 0, x, y, 60, 8);
        item(u"ComboBox", 1100 + i, u"", 3 /* CBS_DROPDOWNLIST */ | WS_TABSTOP | WS_VSCROLL, x + 65, y, 110, 100);
    }
    for (int i = 0; i < 10; ++i)
        item(u"Edit", 1200 + i, u"", WS_TABSTOP | WS_BORDER, static_cast<short>(5 + (i % 5) * 72), 210 + (i / 5) * 16,
             68, 12);
    for (int i = 0; i < 6; ++i)
        item(u"Button", 1300 + i, u"Option", 3 /* BS_AUTOCHECKBOX */ | WS_TABSTOP, static_cast<short>(5 + i * 60),
             245, 58, 10);
    for (int i = 0; i < 4; ++i)
        item(u"Button", 1400 + i, u"Button", WS_TABSTOP, static_cast<short>(150 + i * 55), 290, 50, 14);
    return b;
}

INT_PTR CALLBACK PageProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void DialogCreateDestroy60(benchmark::State& state)
{
    UseRoot();
    if (!StandardClasses()) return state.SkipWithError("the standard controls are not registered");
    const std::vector<BYTE> tpl = PageTemplate();
    HWND sheet = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        HWND page = CreateDialogIndirectParamW(nullptr, tpl.data(), sheet, PageProc, 0);
        if (!page) state.SkipWithError("the page was not made");
        DestroyWindow(page);
    }
    DestroyWindow(sheet);
}
BENCHMARK(DialogCreateDestroy60)->Unit(benchmark::kMillisecond);

void RefreshRound60(benchmark::State& state)
{
    UseRoot();
    if (!StandardClasses()) return state.SkipWithError("the standard controls are not registered");
    const std::vector<BYTE> tpl = PageTemplate();
    HWND sheet = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogIndirectParamW(nullptr, tpl.data(), sheet, PageProc, 0);
    std::vector<HWND> items;
    for (HWND h = GetWindow(page, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        items.push_back(h);
        // The combo boxes (ids 1100 to 1119) hold a feature's choices, as a sheet's do.
        const int id = GetDlgCtrlID(h);
        if (id < 1100 || id >= 1120) continue;
        for (const char16_t* choice : {u"Automatic", u"Manual feed", u"Tray 1", u"Tray 2", u"Envelope feeder"})
            SendMessageW(h, 0x0143 /* CB_ADDSTRING */, 0, reinterpret_cast<LPARAM>(choice));
    }
    bool enable = false;
    for (auto _ : state) {
        for (HWND h : items) {
            SendMessageW(h, 0x014E /* CB_SETCURSEL */, enable ? 1 : 0, 0);
            EnableWindow(h, enable);
            SetWindowTextW(h, enable ? u"Automatic" : u"Manual feed");
        }
        enable = !enable;
    }
    DestroyWindow(page);
    DestroyWindow(sheet);
}
BENCHMARK(RefreshRound60)->Unit(benchmark::kMillisecond);

// The start page posts Cancel when it is shown, so that the sheet's modal loop ends once the page stands.
INT_PTR CALLBACK SheetPageProc(HWND h, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE)
        PostMessageW(GetParent(h), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    return FALSE;
}

// A sheet of three pages of the 60-item template, opened and cancelled: only the start page is made (goal: at most
// 2 x DialogCreateDestroy60).
void SheetOpen3x60(benchmark::State& state)
{
    UseRoot();
    if (!StandardClasses()) return state.SkipWithError("the standard controls are not registered");
    const std::vector<BYTE> tpl = PageTemplate();
    PROPSHEETPAGEW pages[3]{};
    for (PROPSHEETPAGEW& p : pages) {
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        p.pResource = tpl.data();
        p.pszTitle = u"Page";
        p.pfnDlgProc = SheetPageProc;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Sheet";
    header.nPages = 3;
    header.ppsp = pages;
    for (auto _ : state)
        if (PropertySheetW(&header) != 0) state.SkipWithError("the sheet did not open and cancel");
}
BENCHMARK(SheetOpen3x60)->Unit(benchmark::kMillisecond);

// The tree-view page of 200 items; each measured round is one callback answering CPSUICB_ACTION_OPTIF_CHANGED
// with 20 items changed (goal: at most 4 x RefreshRound60). The rounds run inside the page's first SETACTIVE,
// each as a PSN_SETACTIVE sent to the page.
struct TreeBench {
    benchmark::State* state = nullptr;
    std::vector<OPTITEM> items;
    OPTTYPE type{};
    OPTPARAM params[5]{};
    bool measuring = false;
    LONG flip = 0;
    int64_t refreshes = 0;  // rounds the page called back for: one per iteration when the page works
};
TreeBench* g_tree = nullptr;

LONG CALLBACK TreeBenchCallback(PCPSUICBPARAM param)
{
    TreeBench& b = *g_tree;
    if (param->Reason != CPSUICB_REASON_SETACTIVE) return CPSUICB_ACTION_NONE;
    if (b.measuring) {
        ++b.refreshes;
        b.flip ^= 1;
        for (std::size_t i = 0; i < b.items.size(); i += 10) {
            b.items[i].Sel = b.flip;
            b.items[i].Flags |= OPTIF_CHANGED;
        }
        return CPSUICB_ACTION_OPTIF_CHANGED;
    }
    b.measuring = true;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = GetParent(param->hDlg);
    n.hdr.code = PSN_SETACTIVE;
    for (auto _ : *b.state) SendMessageW(param->hDlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    b.measuring = false;
    PostMessageW(GetParent(param->hDlg), PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    return CPSUICB_ACTION_NONE;
}

LONG CALLBACK TreeBenchSheet(PPROPSHEETUI_INFO info, LPARAM)
{
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    static DLGPAGE page{sizeof(DLGPAGE), 0, nullptr, const_cast<LPWSTR>(u"Items"), 0, {DP_STD_TREEVIEWPAGE}};
    COMPROPSHEETUI ui{};
    ui.cbSize = sizeof ui;
    ui.Flags = CPSUIF_UPDATE_PERMISSION;
    ui.pfnCallBack = TreeBenchCallback;
    ui.pOptItem = g_tree->items.data();
    ui.cOptItem = static_cast<WORD>(g_tree->items.size());
    ui.pDlgPage = &page;
    ui.cDlgPage = 1;
    DWORD count = 0;
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui),
                          reinterpret_cast<LPARAM>(&count));
    return 1;
}

void TreePageRefresh200(benchmark::State& state)
{
    UseRoot();
    TreeBench b;
    b.state = &state;
    for (OPTPARAM& p : b.params) {
        p.cbSize = sizeof p;
        p.pData = const_cast<LPWSTR>(u"Tray 1");
    }
    b.type = OPTTYPE{sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 5, 0, b.params, 0, {}, {}};
    b.items.resize(200);
    for (std::size_t i = 0; i < b.items.size(); ++i) {
        OPTITEM& item = b.items[i];
        item.cbSize = sizeof item;
        item.Level = i % 20 == 0 ? 0 : 1;
        item.Flags = OPTIF_CALLBACK;
        item.pName = const_cast<LPWSTR>(u"Setting");
        item.pOptType = i % 20 == 0 ? nullptr : &b.type;
    }
    g_tree = &b;
    DWORD result = 0;
    if (CommonPropertySheetUIW(nullptr, TreeBenchSheet, 0, &result) != 0)
        state.SkipWithError("the tree-view page was not shown");
    // One callback per iteration shows that every round reached the page.
    state.counters["refreshes"] = static_cast<double>(b.refreshes);
    g_tree = nullptr;
}
BENCHMARK(TreePageRefresh200)->Unit(benchmark::kMillisecond);

void SendGetTextLength(benchmark::State& state)
{
    UseRoot();
    HWND w = CreateWindowExW(0, u"Static", u"Paper size", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0));
    DestroyWindow(w);
}
BENCHMARK(SendGetTextLength);

void DirectProcGetTextLength(benchmark::State& state)
{
    UseRoot();
    HWND w = CreateWindowExW(0, u"Static", u"Paper size", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
    for (auto _ : state) benchmark::DoNotOptimize(proc(w, WM_GETTEXTLENGTH, 0, 0));
    DestroyWindow(w);
}
BENCHMARK(DirectProcGetTextLength);

// Drawing the 60-item page into its window's picture, before any PNG: the whole window invalidated, then
// painted (frames, backgrounds, every control's look and text) and copied out as a picture. Goal: at most 8 x
// the reference case.
void DrawPage60(benchmark::State& state)
{
    UseRoot();
    if (!StandardClasses()) return state.SkipWithError("the standard controls are not registered");
    const std::vector<BYTE> tpl = PageTemplate();
    HWND sheet =
        CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 560, 520, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateDialogIndirectParamW(nullptr, tpl.data(), sheet, PageProc, 0);
    if (!page) return state.SkipWithError("the page was not made");
    ShowWindow(page, SW_SHOW);
    for (HWND h = GetWindow(page, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(h);
        if (id < 1100 || id >= 1120) continue;
        for (const char16_t* choice : {u"Automatic", u"Manual feed", u"Tray 1"})
            SendMessageW(h, 0x0143 /* CB_ADDSTRING */, 0, reinterpret_cast<LPARAM>(choice));
        SendMessageW(h, 0x014E /* CB_SETCURSEL */, 0, 0);
    }
    qvp::WindowPicture picture;
    if (!qvp::PictureOfWindow(sheet, &picture)) return state.SkipWithError("no picture");
    for (auto _ : state) {
        RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        qvp::PictureOfWindow(sheet, &picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    DestroyWindow(page);
    DestroyWindow(sheet);
}
BENCHMARK(DrawPage60)->Unit(benchmark::kMillisecond);

}  // namespace
