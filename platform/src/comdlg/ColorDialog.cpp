// ChooseColorW: a modal "#32770" with list boxes of the basic and custom colours and, once opened fully, edits for
// red, green and blue.
#include <string>
#include <vector>

#include "comdlg/CommonDialogs.h"
#include "qvplatform/Platform.h"
#include "win/commdlg.h"
#include "win/debug.h"
#include "win/msgbox.h"
#include "win/winuser.h"

namespace qvp::comdlg {

namespace {

// ChooseColorW reads this many entries through lpCustColors and OK writes as many back, so the
// caller's array must hold at least 16.
constexpr int kCustomColours = 16;
// The order must stay red, green, blue: ShowCurrent pairs entry i with Channel(colour, i).
constexpr int kChannels[] = {COLOR_RED, COLOR_GREEN, COLOR_BLUE};

// Red sits in the low byte: Rgb(255, 128, 0) is 0x0080FF. Nothing is masked, so a component
// outside 0 to 255 would spill into its neighbours.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }
int Channel(COLORREF c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

// The basic colours: four levels of red and green by three of blue, black first and white last.
std::vector<COLORREF> BasicColours()
{
    std::vector<COLORREF> colours;
    // Blue varies fastest, so the 48 entries stand at (4 * red level + green level) * 3 + blue
    // level: (85, 0, 128) is entry 13. The list box is filled in this order, and its row numbers
    // index this vector directly.
    for (int r : {0, 85, 170, 255})
        for (int g : {0, 85, 170, 255})
            for (int b : {0, 128, 255}) colours.push_back(Rgb(r, g, b));
    return colours;
}

std::u16string RowText(COLORREF c)
{
    return ToUtf16(std::to_string(Channel(c, 0)) + ", " + std::to_string(Channel(c, 1)) + ", " +
                   std::to_string(Channel(c, 2)));
}

struct ColorDialog {
    CHOOSECOLORW* cc = nullptr;
    std::vector<COLORREF> basic = BasicColours();
    // A working copy: the caller's array changes only when OK is accepted.
    COLORREF custom[kCustomColours] = {};
    COLORREF current = 0;
    int slot = 0;  // the custom colour "Add to Custom Colors" replaces
    // Set while ShowCurrent writes the edits, so that OnCommand ignores the EN_CHANGE those writes
    // raise.
    bool updating = false;
    Hook hook;
    HWND dlg = nullptr;
};

// A channel's edit: its value 0 to 255, or -1.
int ChannelValue(HWND dlg, int id)
{
    const std::u16string text = ItemText(dlg, id);
    // At most three digits are accepted, so the sum below cannot pass 999: "007" gives 7, while
    // "256" and an empty edit give -1.
    if (text.empty() || text.size() > 3) return -1;
    int v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v <= 255 ? v : -1;
}

void ShowCurrent(ColorDialog& f)
{
    // Without this guard, writing red would raise EN_CHANGE, and the handler would rebuild
    // f.current from the new red and the old green and blue; the loop would then show those old
    // values.
    f.updating = true;
    for (int i = 0; i < 3; ++i)
        SetDlgItemTextW(f.dlg, kChannels[i], ToUtf16(std::to_string(Channel(f.current, i))).c_str());
    f.updating = false;
}

void OpenFully(ColorDialog& f)
{
    // The template creates these controls without WS_VISIBLE. Showing COLOR_RED also switches on
    // the range check that OK makes.
    for (int id : {COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_ADD, stc1, stc2, stc3})
        ShowWindow(GetDlgItem(f.dlg, id), SW_SHOW);
    // Opening is one way: nothing here hides the controls again, so the button has no further use.
    EnableWindow(GetDlgItem(f.dlg, COLOR_MIX), FALSE);
}

void Init(ColorDialog& f)
{
    HWND d = f.dlg;
    for (COLORREF c : f.basic) {
        const std::u16string row = RowText(c);
        SendDlgItemMessageW(d, COLOR_BOX1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    for (COLORREF c : f.custom) {
        const std::u16string row = RowText(c);
        SendDlgItemMessageW(d, COLOR_CUSTOM1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    // The list has no LBS_SORT, so row i still shows basic[i]. A colour outside the basic set
    // leaves the list without a selection.
    for (std::size_t i = 0; i < f.basic.size(); ++i)
        if (f.basic[i] == f.current) SendDlgItemMessageW(d, COLOR_BOX1, LB_SETCURSEL, i, 0);
    ShowCurrent(f);
    const DWORD flags = f.cc->Flags;
    // CC_PREVENTFULLOPEN wins when both flags are given.
    if (flags & CC_PREVENTFULLOPEN) EnableWindow(GetDlgItem(d, COLOR_MIX), FALSE);
    else if (flags & CC_FULLOPEN) OpenFully(f);
    if (!(flags & CC_SHOWHELP)) ShowWindow(GetDlgItem(d, pshHelp), SW_HIDE);
}

void OnCommand(ColorDialog& f, WORD id, WORD code)
{
    HWND d = f.dlg;
    switch (id) {
    case IDOK: {
        // An edit with an invalid value leaves f.current at the last valid colour, so accepting it
        // would return something other than what is shown. The first bad channel gets the focus
        // and the dialog stays open with nothing written back. Hidden edits cannot be typed into
        // and are skipped.
        if (IsWindowVisible(GetDlgItem(d, COLOR_RED))) {
            for (int channel : kChannels) {
                if (ChannelValue(d, channel) >= 0) continue;
                MessageBoxW(d, u"Enter a value between 0 and 255.", u"Color", MB_OK | MB_ICONWARNING);
                SetFocus(GetDlgItem(d, channel));
                return;
            }
        }
        // The caller's record is written only here, so cancelling leaves its result and its custom
        // colours as they were.
        f.cc->rgbResult = f.current;
        std::copy(std::begin(f.custom), std::end(f.custom), f.cc->lpCustColors);
        EndDialog(d, TRUE);
        break;
    }
    case IDCANCEL: EndDialog(d, FALSE); break;
    case COLOR_MIX: OpenFully(f); break;
    case COLOR_BOX1:
    case COLOR_CUSTOM1:
        if (code == LBN_SELCHANGE) {
            const int row = static_cast<int>(SendDlgItemMessageW(d, id, LB_GETCURSEL, 0, 0));
            // LB_GETCURSEL answers LB_ERR (-1) when no row is selected, which must not index the
            // arrays below.
            if (row < 0) break;
            // Picking a custom colour also makes its row the next one that COLOR_ADD overwrites.
            if (id == COLOR_CUSTOM1) f.slot = row;
            f.current = id == COLOR_BOX1 ? f.basic[row] : f.custom[row];
            ShowCurrent(f);
        }
        break;
    case COLOR_RED:
    case COLOR_GREEN:
    case COLOR_BLUE:
        if (code == EN_CHANGE && !f.updating) {
            const int r = ChannelValue(d, COLOR_RED), g = ChannelValue(d, COLOR_GREEN),
                      b = ChannelValue(d, COLOR_BLUE);
            // While any channel is empty or above 255, the previous colour stays current, so a
            // half-typed number does no harm.
            if (r >= 0 && g >= 0 && b >= 0) f.current = Rgb(r, g, b);
        }
        break;
    case COLOR_ADD: {
        f.custom[f.slot] = f.current;
        HWND list = GetDlgItem(d, COLOR_CUSTOM1);
        const std::u16string row = RowText(f.current);
        // Deleting and inserting at the same index keeps row i showing custom[i], which the
        // selection handler relies on.
        SendMessageW(list, LB_DELETESTRING, f.slot, 0);
        SendMessageW(list, LB_INSERTSTRING, f.slot, reinterpret_cast<LPARAM>(row.c_str()));
        // Repeated adding fills successive slots and wraps from 15 to 0.
        f.slot = (f.slot + 1) % kCustomColours;
        break;
    }
    default: break;
    }
}

INT_PTR CALLBACK ColorDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HookedDialogProc<ColorDialog>(dlg, msg, wParam, lParam, Init, OnCommand);
}

}  // namespace

}  // namespace qvp::comdlg

using namespace qvp::comdlg;

BOOL ChooseColorW(LPCHOOSECOLORW lpcc)
{
    // This comes before any read of lpcc because it turns away null, and it clears the error left
    // by an earlier call.
    if (!CheckRecordSize(lpcc)) return FALSE;
    const DWORD flags = lpcc->Flags;
    if (!lpcc->lpCustColors) return Fail(CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER);
    if (!CheckRecord(flags & CC_ENABLEHOOK, lpcc->lpfnHook, flags & (CC_ENABLETEMPLATE | CC_ENABLETEMPLATEHANDLE),
                     "ChooseColorW", lpcc->hwndOwner))
        return FALSE;
    // Asked after the record checks, so a bad record reports its own error even on a thread that
    // cannot show a dialog.
    if (!CanShow("ChooseColorW")) return FALSE;

    ColorDialog f;
    f.cc = lpcc;
    std::copy(lpcc->lpCustColors, lpcc->lpCustColors + kCustomColours, f.custom);
    // The top byte is dropped so that only the three channels remain; OK therefore writes the
    // entries back without it.
    for (COLORREF& c : f.custom) c &= 0xFFFFFF;
    f.current = (flags & CC_RGBINIT) ? lpcc->rgbResult & 0xFFFFFF : 0;
    // A procedure given without CC_ENABLEHOOK is ignored. The hook receives the caller's record,
    // not the ColorDialog.
    if (flags & CC_ENABLEHOOK) f.hook = Hook{lpcc->lpfnHook, reinterpret_cast<LPARAM>(lpcc)};

    TemplateBuilder t(u"Color", 250, 170);
    const DWORD tab = WS_VISIBLE | WS_TABSTOP;
    // Order matters: a label's mnemonic moves the focus to the next control that can take it, so
    // each label stands just before its list or edit. Items without WS_VISIBLE wait for OpenFully.
    t.Add(kStatic, -1, u"&Basic colors:", WS_VISIBLE, 6, 6, 110, 9)
        .Add(kListBox, COLOR_BOX1, u"", tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_GROUP, 6, 16, 110, 70)
        .Add(kStatic, -1, u"&Custom colors:", WS_VISIBLE, 6, 90, 110, 9)
        .Add(kListBox, COLOR_CUSTOM1, u"", tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_GROUP, 6, 100, 110, 44)
        .Add(kButton, COLOR_MIX, u"&Define Custom Colors >>", tab | WS_GROUP, 6, 150, 110, 14)
        .Add(kStatic, stc1, u"&Red:", 0, 126, 16, 40, 9)
        .Add(kEdit, COLOR_RED, u"", WS_TABSTOP | WS_BORDER | ES_NUMBER | WS_GROUP, 170, 14, 30, 12)
        .Add(kStatic, stc2, u"&Green:", 0, 126, 32, 40, 9)
        .Add(kEdit, COLOR_GREEN, u"", WS_TABSTOP | WS_BORDER | ES_NUMBER | WS_GROUP, 170, 30, 30, 12)
        .Add(kStatic, stc3, u"Bl&ue:", 0, 126, 48, 40, 9)
        .Add(kEdit, COLOR_BLUE, u"", WS_TABSTOP | WS_BORDER | ES_NUMBER | WS_GROUP, 170, 46, 30, 12)
        .Add(kButton, COLOR_ADD, u"&Add to Custom Colors", WS_TABSTOP | WS_GROUP, 126, 66, 110, 14)
        .Add(kButton, IDOK, u"OK", tab | BS_DEFPUSHBUTTON | WS_GROUP, 126, 150, 36, 14)
        .Add(kButton, IDCANCEL, u"Cancel", tab, 166, 150, 36, 14)
        .Add(kButton, pshHelp, u"&Help", tab, 206, 150, 36, 14);
    // The window keeps a pointer to f, which is good for the whole run because Run returns only
    // once the dialog has ended.
    return DialogAnswer(t.Run(lpcc->hwndOwner, ColorDialogProc, reinterpret_cast<LPARAM>(&f)));
}
