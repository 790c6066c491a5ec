// A page of the display framework for the benchmarks: its dialog template in a resource bundle on drive C, and the
// page procedure through which every message reaches it, as the framework's own pages get them.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "ui/display/DspBasic.h"
#include "windows.h"

namespace qvbench {

// Writes a bundle of one child dialog template (id 100) of the given items (template items as JSON objects,
// joined by commas) and size in dialog units to C:\Bench\<file>, and loads it; null when it does not load.
inline HMODULE LoadPageBundle(const std::string& items, const std::u16string& file, int cx, int cy)
{
    const std::string bundle =
        "{\"format\":\"qvresources/1\",\"dialogs\":{\"100\":{\"caption\":\"Page\",\"styles\":[\"DS_CONTROL\","
        "\"WS_CHILD\"],\"font\":{\"face\":\"MS Shell Dlg\",\"size\":8},\"rect\":[0,0," +
        std::to_string(cx) + "," + std::to_string(cy) + "],\"items\":[" + items + "]}}}";
    const std::u16string path = u"C:\\Bench\\" + file;
    std::ofstream(qvp::MapPath(path), std::ios::binary) << bundle;
    return LoadLibraryW(path.c_str());
}

// The page attaches itself as the framework's page procedure does when it is made; every later message goes
// through that procedure. The page is the dialog's creation parameter.
inline INT_PTR CALLBACK BenchPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        reinterpret_cast<Qvui::CDspBasic*>(lParam)->AttachWindow(window);
        return TRUE;
    }
    return Qvui::PageDialogProc(window, message, wParam, lParam);
}

// The page's window of template 100 of the module, owned by the owner; null when it cannot be made.
inline HWND CreatePageWindow(HMODULE module, HWND owner, Qvui::CDspBasic* page)
{
    return CreateDialogParamW(module, MAKEINTRESOURCEW(100), owner, &BenchPageProc, reinterpret_cast<LPARAM>(page));
}

// The window system's side of a page's refresh: each item's selection, enabled state and text set, as the controls
// set them; every second round enables the items.
inline void RefreshRound(const std::vector<HWND>& items, bool enable)
{
    for (HWND item : items) {
        SendMessageW(item, CB_SETCURSEL, enable ? 1 : 0, 0);
        EnableWindow(item, enable);
        SetWindowTextW(item, enable ? u"Automatic" : u"Manual feed");
    }
}

}  // namespace qvbench
