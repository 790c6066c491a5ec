// Scripts of the window driver, run against a form shown from a resource bundle's dialog template, as "qvhost ui
// --template" shows one. An input is a script as written (its first byte printable) or, otherwise, the choice of
// verbs and targets from a vocabulary, one line per two bytes, so that the fuzzer reaches deep into the verbs.
// Any script must end: with the form closed (by the script or cancelled after a failure), the message boxes it
// opened answered, and a failure that names its line.
#include <cstdlib>
#include <fstream>
#include <string>

#include "FuzzPlatform.h"
#include "qvplatform/UiScript.h"

namespace {

constexpr char kFormBundle[] = R"({
  "format": "qvresources/1",
  "strings": { "1003": "A4\nLetter\nLegal", "1004": "one\ntwo\nthree" },
  "dialogs": {
    "200": {
      "caption": "Form",
      "styles": ["DS_MODALFRAME", "WS_POPUP", "WS_CAPTION"],
      "font": { "face": "MS Shell Dlg", "size": 8 },
      "rect": [0, 0, 200, 120],
      "items": [
        { "class": "Static", "id": 1000, "text": "&Name:", "styles": ["WS_CHILD", "WS_VISIBLE"], "rect": [5, 5, 40, 10] },
        { "class": "Edit", "id": 1001, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_BORDER", "ES_AUTOHSCROLL"],
          "rect": [50, 5, 100, 12] },
        { "class": "Button", "id": 1002, "text": "&Duplex",
          "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "BS_AUTO3STATE"], "rect": [5, 22, 80, 10] },
        { "class": "ComboBox", "id": 1003, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "CBS_DROPDOWNLIST"],
          "rect": [90, 22, 80, 60] },
        { "class": "ListBox", "id": 1004, "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "WS_BORDER", "LBS_NOTIFY"],
          "rect": [5, 40, 80, 30] },
        { "class": "Button", "id": 1005, "text": "&Warn", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"],
          "rect": [90, 40, 50, 14] },
        { "class": "Button", "id": 1006, "text": "&Gone", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"],
          "rect": [90, 60, 50, 14] },
        { "class": "Button", "id": 1, "text": "OK", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP", "BS_DEFPUSHBUTTON"],
          "rect": [90, 100, 50, 14] },
        { "class": "Button", "id": 2, "text": "Cancel", "styles": ["WS_CHILD", "WS_VISIBLE", "WS_TABSTOP"],
          "rect": [145, 100, 50, 14] }
      ]
    }
  }
})";

HWND g_form = nullptr;

// The form's procedure: rows from the bundle's strings, a message box, a control taken away under a click, a
// context menu, and OK and Cancel.
INT_PTR CALLBACK FormProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        g_form = h;
        const auto module = reinterpret_cast<HMODULE>(lParam);
        for (int id : {1003, 1004}) {
            WCHAR rows[256] = {};
            const int n = LoadStringW(module, static_cast<UINT>(id), rows, 256);
            std::u16string all(rows, static_cast<std::size_t>(n > 0 ? n : 0));
            std::size_t start = 0;
            while (start < all.size()) {
                std::size_t end = all.find(u'\n', start);
                if (end == std::u16string::npos) end = all.size();
                const std::u16string row = all.substr(start, end - start);
                SendDlgItemMessageW(h, id, id == 1003 ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(row.c_str()));
                start = end + 1;
            }
        }
        return TRUE;
    }
    case WM_CONTEXTMENU: {
        HMENU more = CreatePopupMenu();
        AppendMenuW(more, MF_STRING, 202, u"&Paste");
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 201, u"&Copy");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"&More");
        TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, h, nullptr);
        DestroyMenu(menu);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1005: MessageBoxW(h, u"Really?", u"Warn", MB_YESNOCANCEL | MB_ICONWARNING); return TRUE;
        case 1006: DestroyWindow(GetDlgItem(h, 1004)); return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(h, LOWORD(wParam)); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

const char* const kVerbs[] = {"click",  "dblclick", "rclick", "hover", "check",  "uncheck",
                              "select", "type",     "spin",   "slide", "expect", "dump"};
const char* const kTargets[] = {"#1000",      "#1001",   "#1002",     "#1003",      "#1004",       "#1005",
                                "#1006",      "#1",      "#2",        "\"Duplex\"", "\"Name:\"",   "ComboBox[0]",
                                "ListBox[0]", "Edit[0]", "Button[3]", "#65535",     "\"Really?\"", "@layout"};
const char* const kLines[] = {"press OK",
                              "press Cancel",
                              "press Warn",
                              "press Gone",
                              "press \"&Yes\"",
                              "press No",
                              "key Tab",
                              "key Enter",
                              "key Esc",
                              "key Alt+D",
                              "key Down",
                              "key Space",
                              "tab 0",
                              "menu \"More > Paste\"",
                              "menu \"Copy\"",
                              "wait 1000",
                              "wait 86400000",
                              "png",
                              "dump",
                              "expect window \"Form\"",
                              "expect message \"Really?\"",
                              "file \"C:\\x.txt\""};
const char* const kArguments[] = {"\"Letter\"", "1",       "7",          "\"x\\\"y\"",       "up 3",   "down",
                                  "enabled",    "checked", "text \"a\"", "selected \"two\"", "hidden", ""};

std::string Generated(const uint8_t* data, size_t size)
{
    std::string script;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t a = data[i], b = data[i + 1];
        if (a & 0x80) {
            script += kLines[(a & 0x7F) % std::size(kLines)];
        } else {
            script += kVerbs[a % std::size(kVerbs)];
            script += ' ';
            script += kTargets[b % std::size(kTargets)];
            script += ' ';
            script += kArguments[(b >> 4) % std::size(kArguments)];
        }
        script += '\n';
    }
    // Most scripts close the form themselves; the others show the end of a script that leaves it open.
    if (size % 4) script += "press Cancel\n";
    return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string bundlePath = [] {
        const std::string host = qvfuzz::InputFolder() + "/form.res";
        std::ofstream(host) << kFormBundle;
        qvp::SetSetting("screen.systemfonts", "0");
        return std::u16string(qvfuzz::kInputFolder) + u"\\form.res";
    }();
    static HMODULE bundle = LoadLibraryExW(bundlePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!bundle) std::abort();
    if (size == 0) return 0;
    const std::string script = data[0] >= 0x20 ? std::string(reinterpret_cast<const char*>(data), size)
                                               : Generated(data, size);
    g_form = nullptr;
    INT_PTR result = 0;
    qvp::UiScriptOptions options;
    options.output = [](const std::string&) {};
    const qvp::UiScriptResult r = qvp::RunUiScript(
        script,
        [&] {
            result =
                DialogBoxParamW(bundle, MAKEINTRESOURCEW(200), nullptr, FormProc, reinterpret_cast<LPARAM>(bundle));
        },
        options);
    // The form never outlives the run, and a failure names its line.
    if (g_form && IsWindow(g_form)) std::abort();
    if (!r.ok && r.error.rfind("script:", 0) != 0) std::abort();
    if (r.ok && result != IDOK && result != IDCANCEL) std::abort();
    return 0;
}
