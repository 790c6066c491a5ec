// ChooseFontW: a modal "#32770" of combo boxes for the face, style and size, and under CF_EFFECTS the underline,
// strikeout and colour.
#include <algorithm>
#include <string>
#include <vector>

#include "comdlg/CommonDialogs.h"
#include "qvplatform/Platform.h"
#include "text/CodePages.h"
#include "win/commdlg.h"
#include "win/ddi.h"
#include "win/debug.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/msgbox.h"
#include "win/winuser.h"

namespace qvp::comdlg {

namespace {

// One row of the face list. Accept copies the name, character set and pitch into the caller's
// LOGFONTW.
struct Face {
    std::u16string name;
    BYTE charSet = DEFAULT_CHARSET;
    BYTE pitchAndFamily = 0;
    DWORD type = 0;
};

struct NamedColour {
    const char16_t* name;
    COLORREF colour;
};

// Red is the lowest byte of a COLORREF: Rgb(128, 0, 0) is 0x000080 and Rgb(0, 0, 128) is 0x800000.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// The sixteen colours the font dialog offers.
constexpr NamedColour kFontColours[] = {
    {u"Black", Rgb(0, 0, 0)},       {u"Maroon", Rgb(128, 0, 0)},    {u"Green", Rgb(0, 128, 0)},
    {u"Olive", Rgb(128, 128, 0)},   {u"Navy", Rgb(0, 0, 128)},      {u"Purple", Rgb(128, 0, 128)},
    {u"Teal", Rgb(0, 128, 128)},    {u"Gray", Rgb(128, 128, 128)},  {u"Silver", Rgb(192, 192, 192)},
    {u"Red", Rgb(255, 0, 0)},       {u"Lime", Rgb(0, 255, 0)},      {u"Yellow", Rgb(255, 255, 0)},
    {u"Blue", Rgb(0, 0, 255)},      {u"Fuchsia", Rgb(255, 0, 255)}, {u"Aqua", Rgb(0, 255, 255)},
    {u"White", Rgb(255, 255, 255)},
};

// The order carries meaning: the index is 2 for bold plus 1 for italic. Init builds it that way
// and Accept takes it apart again.
constexpr const char16_t* kStyles[] = {u"Regular", u"Italic", u"Bold", u"Bold Italic"};
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct FontDialog {
    CHOOSEFONTW* cf = nullptr;
    DWORD flags = 0;
    // The index is the row in cmb1, so the list must be complete before the dialog opens.
    std::vector<Face> faces;
    // Converts between pixels and points. The 96 stays in use when there is no screen context to
    // ask.
    int dpiY = 96;
    Hook hook;
    HWND dlg = nullptr;
};

// The enumeration passes one LPARAM, so the target list and the flags travel together.
struct FaceFilter {
    std::vector<Face>* faces;
    DWORD flags;
};

// Adds a face that passes the flags. It answers 1 in each case, also for a skipped face, because 0
// would end the enumeration.
int CALLBACK CollectFace(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param)
{
    auto* filter = reinterpret_cast<FaceFilter*>(param);
    if ((filter->flags & CF_TTONLY) && !(type & TRUETYPE_FONTTYPE)) return 1;
    if ((filter->flags & CF_SCALABLEONLY) && (type & RASTER_FONTTYPE)) return 1;
    // The low two bits hold the pitch and the higher ones the font family, so the family has to be
    // masked off before comparing.
    if ((filter->flags & CF_FIXEDPITCHONLY) && (lf->lfPitchAndFamily & 3) != FIXED_PITCH) return 1;
    const std::u16string name = lf->lfFaceName;
    // A name found before is skipped, whatever its case. The screen is enumerated first, so its
    // entry is kept when the printer has the same face.
    for (const auto& f : *filter->faces)
        if (text::EqualsNoCase(f.name, name)) return 1;
    filter->faces->push_back(Face{name, lf->lfCharSet, lf->lfPitchAndFamily, type});
    return 1;
}

// A size as typed: a whole number of points or one with a tenth ("10.5"); -1 for anything else.
int TenthsOf(const std::u16string& typed)
{
    // For "10.5" the loop reads 10, the multiplication makes it 100, and the digit after the point
    // gives 105.
    int tenths = 0;
    std::size_t i = 0;
    for (; i < typed.size() && typed[i] >= u'0' && typed[i] <= u'9'; ++i) {
        tenths = tenths * 10 + (typed[i] - u'0');
        // Stops long input before it overflows. The largest value that passes, 100000, still fits
        // an int after the multiplication by ten below.
        if (tenths > 100000) return -1;
    }
    if (i == 0) return -1;
    tenths *= 10;
    if (i < typed.size() && typed[i] == u'.') {
        ++i;
        if (i < typed.size() && typed[i] >= u'0' && typed[i] <= u'9') tenths += typed[i++] - u'0';
    }
    // The whole text has to be used up. "10." counts as 100, while "10.55", " 10" and "0" give -1.
    return i == typed.size() && tenths > 0 ? tenths : -1;
}

std::u16string Points(int tenths)
{
    // The reverse of TenthsOf: 105 gives "10.5" and 100 gives "10", without a decimal.
    std::u16string s = ToUtf16(std::to_string(tenths / 10));
    if (tenths % 10) s += u"." + ToUtf16(std::to_string(tenths % 10));
    return s;
}

// A name in a caller's fixed buffer of LF_FACESIZE characters, which need not hold a terminator.
std::u16string_view FixedName(const WCHAR* buffer)
{
    const WCHAR* end = std::find(buffer, buffer + LF_FACESIZE, u'\0');
    return std::u16string_view(buffer, static_cast<std::size_t>(end - buffer));
}

void Init(FontDialog& f)
{
    HWND d = f.dlg;
    const CHOOSEFONTW& cf = *f.cf;
    const LOGFONTW& lf = *cf.lpLogFont;
    const bool fromLogFont = f.flags & CF_INITTOLOGFONTSTRUCT;
    // The first face is selected when the caller names none or one that is not in the list.
    int face = 0;
    for (std::size_t i = 0; i < f.faces.size(); ++i) {
        SendDlgItemMessageW(d, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.faces[i].name.c_str()));
        if (fromLogFont && text::EqualsNoCase(f.faces[i].name, FixedName(lf.lfFaceName))) face = static_cast<int>(i);
    }
    SendDlgItemMessageW(d, cmb1, CB_SETCURSEL, face, 0);
    // A weight of 700 with italic gives 2 + 1, the row of Bold Italic. Weights from 600 up count
    // as bold.
    int style = fromLogFont ? (lf.lfWeight >= 600 ? 2 : 0) + (lf.lfItalic ? 1 : 0) : 0;
    for (int i = 0; i < 4; ++i) {
        SendDlgItemMessageW(d, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kStyles[i]));
        // A style name from the caller overrides the style worked out from the weight and slant;
        // an unknown name leaves that one in place.
        if ((f.flags & CF_USESTYLE) && cf.lpszStyle && text::EqualsNoCase(kStyles[i], FixedName(cf.lpszStyle)))
            style = i;
    }
    SendDlgItemMessageW(d, cmb2, CB_SETCURSEL, style, 0);
    for (int size : kSizes) {
        // Keeps sizes outside the limits out of the list. The field also takes typed sizes, so
        // Accept checks the limits again.
        if ((f.flags & CF_LIMITSIZE) && (size < cf.nSizeMin || size > cf.nSizeMax)) continue;
        const std::u16string text = Points(size * 10);
        SendDlgItemMessageW(d, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Ten points, used when the caller gives no height.
    int tenths = 100;
    // The sign tells how the height is measured and is dropped here. At 96 dots per inch a height
    // of -16 gives 16 * 720 / 96 = 120 tenths, shown as 12.
    if (fromLogFont && lf.lfHeight != 0) tenths = MulDiv(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight, 720, f.dpiY);
    SetDlgItemTextW(d, cmb3, Points(tenths).c_str());
    if (f.flags & CF_EFFECTS) {
        int colour = 0;
        for (std::size_t i = 0; i < std::size(kFontColours); ++i) {
            SendDlgItemMessageW(d, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kFontColours[i].name));
            // The comparison leaves out the top byte, which is not part of the colour. A colour
            // that is not in the table selects the first row, Black.
            if (kFontColours[i].colour == (cf.rgbColors & 0xFFFFFF)) colour = static_cast<int>(i);
        }
        SendDlgItemMessageW(d, cmb4, CB_SETCURSEL, colour, 0);
        CheckDlgButton(d, chx1, fromLogFont && lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(d, chx2, fromLogFont && lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    } else {
        for (int id : {grp1, chx1, chx2, stc4, cmb4}) ShowWindow(GetDlgItem(d, id), SW_HIDE);
    }
    if (!(f.flags & CF_SHOWHELP)) ShowWindow(GetDlgItem(d, pshHelp), SW_HIDE);
}

// OK: the size is checked (a box says why and the dialog stays open), then the record is filled.
void Accept(FontDialog& f)
{
    CHOOSEFONTW& cf = *f.cf;
    const int tenths = TenthsOf(ItemText(f.dlg, cmb3));
    const bool limited = f.flags & CF_LIMITSIZE;
    // The limits are in whole points and the size is in tenths. With a maximum of 12, "12" gives
    // 120 and passes, while "12.5" gives 125 and is refused.
    if (tenths < 0 || (limited && (tenths < cf.nSizeMin * 10 || tenths > cf.nSizeMax * 10))) {
        const std::u16string text = limited ? u"Size must be between " + ToUtf16(std::to_string(cf.nSizeMin)) +
                                                  u" and " + ToUtf16(std::to_string(cf.nSizeMax)) + u" points."
                                            : std::u16string(u"Size must be a number.");
        MessageBoxW(f.dlg, text.c_str(), u"Font", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(f.dlg, cmb3));
        return;
    }
    const int faceRow = static_cast<int>(SendDlgItemMessageW(f.dlg, cmb1, CB_GETCURSEL, 0, 0));
    // With no row selected the answer is -1, which the clamp turns into the first face. The list
    // has at least one, since ChooseFontW refuses to open without any.
    const Face& face = f.faces[std::clamp<int>(faceRow, 0, static_cast<int>(f.faces.size()) - 1)];
    const int style = std::clamp<int>(static_cast<int>(SendDlgItemMessageW(f.dlg, cmb2, CB_GETCURSEL, 0, 0)), 0, 3);
    const bool bold = style >= 2;
    const bool italic = style % 2 == 1;
    LOGFONTW& lf = *cf.lpLogFont;
    // Clearing the record first terminates the face name copied below and leaves underline and
    // strikeout off when CF_EFFECTS is not set.
    lf = LOGFONTW{};
    // The reverse of the calculation in Init: 120 tenths at 96 dots per inch give -16. A negative
    // height asks for a character height, not a cell height.
    lf.lfHeight = -MulDiv(tenths, f.dpiY, 720);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic;
    lf.lfCharSet = face.charSet;
    lf.lfOutPrecision = 3;   // OUT_STROKE_PRECIS
    lf.lfClipPrecision = 2;  // CLIP_STROKE_PRECIS
    lf.lfQuality = 1;        // DRAFT_QUALITY
    lf.lfPitchAndFamily = face.pitchAndFamily;
    // Leaves the last character of the fixed buffer at zero, so a longer name is cut but still
    // ends properly.
    const std::size_t n = std::min<std::size_t>(face.name.size(), LF_FACESIZE - 1);
    std::copy_n(face.name.begin(), n, lf.lfFaceName);
    if (f.flags & CF_EFFECTS) {
        lf.lfStrikeOut = IsDlgButtonChecked(f.dlg, chx1) == BST_CHECKED;
        lf.lfUnderline = IsDlgButtonChecked(f.dlg, chx2) == BST_CHECKED;
        const int colour = static_cast<int>(SendDlgItemMessageW(f.dlg, cmb4, CB_GETCURSEL, 0, 0));
        if (colour >= 0 && colour < static_cast<int>(std::size(kFontColours)))
            cf.rgbColors = kFontColours[colour].colour;
    }
    cf.iPointSize = tenths;
    // The regular bit excludes the other two: it is set when the style is neither bold nor italic.
    cf.nFontType = static_cast<WORD>((bold ? BOLD_FONTTYPE : 0) | (italic ? ITALIC_FONTTYPE : 0) |
                                     (bold || italic ? 0 : REGULAR_FONTTYPE) | SCREEN_FONTTYPE);
    // The caller's buffer has to hold the longest style name, Bold Italic, which takes 12
    // characters with its terminator.
    if ((f.flags & CF_USESTYLE) && cf.lpszStyle) {
        const std::u16string name = kStyles[style];
        std::copy(name.begin(), name.end(), cf.lpszStyle);
        cf.lpszStyle[name.size()] = 0;
    }
    // Comes last, so the record is complete when the dialog ends. A refused size has returned
    // before anything was written to it.
    EndDialog(f.dlg, TRUE);
}

void OnCommand(FontDialog& f, WORD id, WORD code)
{
    switch (id) {
    case IDOK: Accept(f); break;
    case IDCANCEL: EndDialog(f.dlg, FALSE); break;
    case cmb3:
        // A size chosen from the list shows in the field at once.
        if (code == CBN_SELCHANGE) {
            HWND sizes = GetDlgItem(f.dlg, cmb3);
            const int row = static_cast<int>(SendMessageW(sizes, CB_GETCURSEL, 0, 0));
            if (row >= 0) SetWindowTextW(sizes, ListText(sizes, row, true).c_str());
        }
        break;
    default: break;
    }
}

INT_PTR CALLBACK FontDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HookedDialogProc<FontDialog>(dlg, msg, wParam, lParam, Init, OnCommand);
}

}  // namespace

}  // namespace qvp::comdlg

using namespace qvp::comdlg;

BOOL ChooseFontW(LPCHOOSEFONTW lpcf)
{
    if (!CheckRecordSize(lpcf)) return FALSE;
    const DWORD flags = lpcf->Flags;
    // Needed even without CF_INITTOLOGFONTSTRUCT, because Accept writes the chosen font through
    // this pointer.
    if (!lpcf->lpLogFont) return Fail(CDERR_INITIALIZATION, ERROR_INVALID_PARAMETER);
    // With the limits the wrong way round no size could pass the check in Accept, and OK would be
    // refused each time.
    if ((flags & CF_LIMITSIZE) && lpcf->nSizeMax < lpcf->nSizeMin) return Fail(CFERR_MAXLESSTHANMIN, 0);
    if (!CheckRecord(flags & CF_ENABLEHOOK, lpcf->lpfnHook, flags & (CF_ENABLETEMPLATE | CF_ENABLETEMPLATEHANDLE),
                     "ChooseFontW", lpcf->hwndOwner))
        return FALSE;

    FontDialog f;
    f.cf = lpcf;
    f.flags = flags;
    FaceFilter filter{&f.faces, flags};
    HDC screen = GetDC(nullptr);
    if (screen) {
        // With no family named, the enumeration goes over the installed families and calls
        // CollectFace for each one it reports.
        EnumFontFamiliesW(screen, nullptr, CollectFace, reinterpret_cast<LPARAM>(&filter));
        f.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    // A printer's information context adds the printer's own faces.
    if ((flags & CF_PRINTERFONTS) && lpcf->hDC)
        EnumFontFamiliesW(lpcf->hDC, nullptr, CollectFace, reinterpret_cast<LPARAM>(&filter));
    if (f.faces.empty()) return Fail(CFERR_NOFONTS, 0);
    // Init divides by this value, so a device that reports nothing usable gets the usual 96.
    if (f.dpiY <= 0) f.dpiY = 96;
    if (!CanShow("ChooseFontW")) return FALSE;
    if (flags & CF_ENABLEHOOK) f.hook = Hook{lpcf->lpfnHook, reinterpret_cast<LPARAM>(lpcf)};

    // The height of a combo box includes its open list, so the heights of 80 and 100 reach below
    // the controls that follow.
    TemplateBuilder t(u"Font", 240, 150);
    const DWORD tab = WS_VISIBLE | WS_TABSTOP;
    t.Add(kStatic, stc1, u"&Font:", WS_VISIBLE, 6, 6, 94, 9)
        .Add(kComboBox, cmb1, u"", tab | WS_VSCROLL | CBS_DROPDOWNLIST | WS_GROUP, 6, 16, 94, 100)
        .Add(kStatic, stc2, u"Font st&yle:", WS_VISIBLE, 106, 6, 60, 9)
        .Add(kComboBox, cmb2, u"", tab | WS_VSCROLL | CBS_DROPDOWNLIST | WS_GROUP, 106, 16, 60, 80)
        .Add(kStatic, stc3, u"&Size:", WS_VISIBLE, 172, 6, 40, 9)
        .Add(kComboBox, cmb3, u"", tab | WS_VSCROLL | CBS_DROPDOWN | WS_GROUP, 172, 16, 40, 100)
        .Add(kButton, grp1, u"Effects", WS_VISIBLE | BS_GROUPBOX, 6, 40, 94, 70)
        .Add(kButton, chx1, u"Stri&keout", tab | BS_AUTOCHECKBOX | WS_GROUP, 12, 52, 80, 10)
        .Add(kButton, chx2, u"&Underline", tab | BS_AUTOCHECKBOX, 12, 66, 80, 10)
        .Add(kStatic, stc4, u"&Color:", WS_VISIBLE, 12, 82, 80, 9)
        .Add(kComboBox, cmb4, u"", tab | WS_VSCROLL | CBS_DROPDOWNLIST | WS_GROUP, 12, 92, 80, 100)
        .Add(kButton, IDOK, u"OK", tab | BS_DEFPUSHBUTTON | WS_GROUP, 190, 110, 44, 14)
        .Add(kButton, IDCANCEL, u"Cancel", tab, 190, 128, 44, 14)
        .Add(kButton, pshHelp, u"&Help", tab, 140, 128, 44, 14);
    // The state is local, which is enough because Run returns after the dialog has closed.
    return DialogAnswer(t.Run(lpcf->hwndOwner, FontDialogProc, reinterpret_cast<LPARAM>(&f)));
}
