// Window classes for the window system's tests: a recording class that logs every message its windows receive
// (and answers as DefWindowProcW does), and stand-ins of a push button, radio button, edit field and label that
// answer the dialog manager's questions as those controls do and log too. Windows are named by their text at
// creation, so a log reads "ok WM_SETFOCUS".
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "windows.h"

namespace qvtest {

// The log of the recording classes and the names of the windows it knows.
struct WindowLog {
    std::vector<std::string> entries;
    std::map<HWND, std::string> names;
    std::set<UINT> ignored{WM_GETDLGCODE,    WM_NCHITTEST,   WM_SETCURSOR,   WM_MOUSEACTIVATE,
                           WM_PAINT,         WM_ERASEBKGND,  WM_NCACTIVATE,  WM_GETTEXT,
                           WM_GETTEXTLENGTH, WM_MOUSEMOVE,   WM_CTLCOLORBTN, WM_CTLCOLORSTATIC,
                           WM_CTLCOLOREDIT,  WM_CTLCOLORDLG, WM_ENTERIDLE,   WM_NULL};
    // When not empty, only these messages are logged.
    std::set<UINT> only;
    // Commands the parents received: "id code".
    std::vector<std::pair<int, int>> commands;
    std::map<HWND, int> checks;

    static WindowLog& Get()
    {
        static WindowLog log;
        return log;
    }
    void Clear()
    {
        entries.clear();
        commands.clear();
        only.clear();
    }
};

inline const char* RecordedMessageName(UINT m)
{
    switch (m) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_ENABLE: return "WM_ENABLE";
    case WM_SETTEXT: return "WM_SETTEXT";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    case WM_SETFONT: return "WM_SETFONT";
    case WM_GETFONT: return "WM_GETFONT";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_NOTIFY: return "WM_NOTIFY";
    case WM_HELP: return "WM_HELP";
    case WM_CONTEXTMENU: return "WM_CONTEXTMENU";
    case WM_STYLECHANGING: return "WM_STYLECHANGING";
    case WM_STYLECHANGED: return "WM_STYLECHANGED";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_SYSCHAR: return "WM_SYSCHAR";
    case WM_INITDIALOG: return "WM_INITDIALOG";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_TIMER: return "WM_TIMER";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_PARENTNOTIFY: return "WM_PARENTNOTIFY";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    case WM_MOUSELEAVE: return "WM_MOUSELEAVE";
    case WM_CANCELMODE: return "WM_CANCELMODE";
    case 0x00F5: return "BM_CLICK";
    case 0x00B1: return "EM_SETSEL";
    default: return nullptr;
    }
}

inline void RecordMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& log = WindowLog::Get();
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        log.names[hwnd] = cs && cs->lpszName ? qvp::ToUtf8(cs->lpszName) : "?";
    }
    if (log.only.empty() ? log.ignored.count(msg) != 0 : log.only.count(msg) == 0) return;
    auto it = log.names.find(hwnd);
    std::string name = it == log.names.end() ? "?" : it->second;
    const char* text = RecordedMessageName(msg);
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", msg);
    std::string entry = name + " " + (text ? text : number);
    if (msg == WM_PARENTNOTIFY) entry += LOWORD(wParam) == WM_CREATE ? " create" : " destroy";
    if (msg == WM_COMMAND) log.commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    (void)lParam;
    log.entries.push_back(entry);
}

// The recording class: logs, then answers as DefWindowProcW.
inline LRESULT CALLBACK RecordingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RecordMessage(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Stand-ins of the controls, by their low style bits: 0 push button, 1 default push button, 9 radio button,
// 2 check box (all "TestButton"); "TestEdit" an edit field; "TestLabel" a label.
inline LRESULT CALLBACK TestButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RecordMessage(hwnd, msg, wParam, lParam);
    const DWORD type = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & 0xF;
    auto notify = [&] {
        if (type == 9) {
            // An automatic radio button checks itself and unchecks the others of its group.
            HWND parent = GetParent(hwnd);
            for (HWND h = GetNextDlgGroupItem(parent, hwnd, FALSE); h && h != hwnd;
                 h = GetNextDlgGroupItem(parent, h, FALSE))
                WindowLog::Get().checks[h] = 0;
            WindowLog::Get().checks[hwnd] = 1;
        } else if (type == 2) {
            WindowLog::Get().checks[hwnd] ^= 1;
        }
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), 0), reinterpret_cast<LPARAM>(hwnd));
    };
    switch (msg) {
    case WM_GETDLGCODE:
        if (type == 9) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == 2) return DLGC_BUTTON;
        return DLGC_BUTTON | (type == 1 ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_LBUTTONUP:
    case 0x00F5 /* BM_CLICK */: notify(); return 0;
    case 0x00F0 /* BM_GETCHECK */: return WindowLog::Get().checks[hwnd];
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

inline LRESULT CALLBACK TestEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RecordMessage(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_CHAR: {
        // Types into its text, as an edit field does.
        std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
        text.push_back(static_cast<char16_t>(wParam));
        DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

inline LRESULT CALLBACK TestLabelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    RecordMessage(hwnd, msg, wParam, lParam);
    if (msg == WM_GETDLGCODE) return DLGC_STATIC;
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registers the test classes once per process ("Recorder", "TestButton", "TestEdit", "TestLabel").
inline void RegisterTestWindowClasses()
{
    static const bool done = [] {
        const struct {
            const char16_t* name;
            WNDPROC proc;
        } kClasses[] = {{u"Recorder", RecordingWindowProc},
                        {u"TestButton", TestButtonProc},
                        {u"TestEdit", TestEditProc},
                        {u"TestLabel", TestLabelProc}};
        for (const auto& c : kClasses) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = c.proc;
            wc.lpszClassName = c.name;
            RegisterClassExW(&wc);
        }
        return true;
    }();
    (void)done;
}

// Writes dialog templates in the extended binary form, field by field as the layout prescribes.
class TemplateWriter {
public:
    TemplateWriter(DWORD style, short x, short y, short cx, short cy, const std::u16string& title,
                   const std::u16string& face = u"MS Shell Dlg", WORD points = 8)
    {
        Word(1);
        Word(0xFFFF);
        Dword(0);  // help id
        Dword(0);  // extended style
        Dword(style);
        countAt_ = bytes_.size();
        Word(0);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(0);  // no menu
        Word(0);  // the dialog class
        String(title);
        if (style & DS_SETFONT) {
            Word(points);
            Word(400);
            bytes_.push_back(0);
            bytes_.push_back(1);
            String(face);
        }
    }
    TemplateWriter& Item(const std::u16string& cls, DWORD id, const std::u16string& text, DWORD style, short x,
                         short y, short cx, short cy)
    {
        while (bytes_.size() % 4) bytes_.push_back(0);
        Dword(0);
        Dword(0);
        Dword(style);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Dword(id);
        String(cls);
        String(text);
        Word(0);
        ++count_;
        bytes_[countAt_] = static_cast<BYTE>(count_);
        bytes_[countAt_ + 1] = static_cast<BYTE>(count_ >> 8);
        return *this;
    }
    // Items by class ordinal (0x0080 Button …) for the reader's table.
    TemplateWriter& OrdinalItem(WORD ordinal, DWORD id, DWORD style)
    {
        while (bytes_.size() % 4) bytes_.push_back(0);
        Dword(0);
        Dword(0);
        Dword(style);
        for (int i = 0; i < 4; ++i) Word(10);
        Dword(id);
        Word(0xFFFF);
        Word(ordinal);
        Word(0);
        Word(0);
        ++count_;
        bytes_[countAt_] = static_cast<BYTE>(count_);
        return *this;
    }
    std::vector<BYTE>& Bytes() { return bytes_; }
    const void* Data() const { return bytes_.data(); }

private:
    void Word(WORD w)
    {
        bytes_.push_back(static_cast<BYTE>(w));
        bytes_.push_back(static_cast<BYTE>(w >> 8));
    }
    void Dword(DWORD d)
    {
        Word(static_cast<WORD>(d));
        Word(static_cast<WORD>(d >> 16));
    }
    void String(const std::u16string& s)
    {
        for (char16_t c : s) Word(c);
        Word(0);
    }
    std::vector<BYTE> bytes_;
    std::size_t countAt_ = 0;
    int count_ = 0;
};

}  // namespace qvtest
