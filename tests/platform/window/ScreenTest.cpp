// The window system's screen: font substitutes and text measures from the font files, system metrics and
// colours, system icons and cursors, activation contexts and the common controls' entry point.
#include <filesystem>
#include <fstream>
#include <list>

#include "qvplatform/Images.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/ChildProcess.h"
#include "support/DialogText.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::u16string RegText(const char16_t* value)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                   u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0, KEY_READ,
                                   &key);
    WCHAR data[64] = {};
    DWORD size = sizeof(data) - 2, type = 0;
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
    }
    return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(data) : u"<missing>";
}

HFONT Font(const char16_t* face, LONG height, LONG weight = FW_NORMAL)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view f(face);
    std::copy(f.begin(), f.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// The screen's fonts are the root's own: DejaVu Sans (the tests' copy) and DejaVu Sans Mono.
class ScreenFontsTest : public RootedTest {
protected:
    void SetUp() override
    {
        PinScreenFonts({"DejaVuSans.ttf", "DejaVuSansMono.ttf"});
        dc_ = GetDC(nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override { ReleaseDC(nullptr, dc_); }
    HDC dc_ = nullptr;
};

TEST_F(ScreenFontsTest, DialogFontMeasuresFromTheSubstitutedFace)
{
    EXPECT_EQ(RegText(u"MS Shell Dlg"), u"DejaVu Sans");
    EXPECT_EQ(RegText(u"MS Shell Dlg 2"), u"DejaVu Sans");
    EXPECT_EQ(RegText(u"MS UI Gothic"), u"IPAGothic");

    // "MS Shell Dlg" at 8 points on a 96-dpi screen: an em of 11 pixels of DejaVu Sans (2048 units, ascender
    // 1901, descender 483, average width 1038), whose 52 letters' rounded advances add up to 359 pixels. Shaped,
    // the text is a pixel narrower: the face kerns B and C by -36 units.
    HFONT font = Font(u"MS Shell Dlg", -11);
    HGDIOBJ old = SelectObject(dc_, font);
    EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmAscent, 10);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);  // set: a variable pitch
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);                      // the face's PANOSE: sans serif
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 52, &size));
    EXPECT_EQ(size.cx, 358);
    EXPECT_EQ(size.cy, 13);
    // Windows' dialog base units of that font, from the unkerned advances: (359 / 26 + 1) / 2 = 7 and the
    // height 13.
    EXPECT_EQ((size.cx / 26 + 1) / 2, 7);

    // A positive height is the cell: 16 pixels whatever the face's em.
    HFONT cell = Font(u"MS Shell Dlg", 16);
    SelectObject(dc_, cell);
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 13);
    EXPECT_EQ(tm.tmInternalLeading, 2);

    EXPECT_EQ(SelectObject(dc_, old), cell);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(DeleteObject(cell));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ScreenFontsTest, TheMappingIsData)
{
    // Mapped to the monospaced face, every character is as wide as every other.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                            0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const char16_t mono[] = u"DejaVu Sans Mono";
    ASSERT_EQ(RegSetValueExW(key, u"MS Shell Dlg", 0, REG_SZ, reinterpret_cast<const BYTE*>(mono), sizeof(mono)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HFONT font = Font(u"MS Shell Dlg", -11);
    HGDIOBJ old = SelectObject(dc_, font);
    SIZE i{}, w{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"iiii", 4, &i));
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"WWWW", 4, &w));
    EXPECT_EQ(i.cx, w.cx);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);
    SelectObject(dc_, old);
    DeleteObject(font);
}

// Whether "DejaVu Sans Mono" measures "iiii" as wide as "WWWW" on `dc`: true only when the monospaced face itself
// serves the font, not a proportional stand-in.
bool MonospacedFaceServes(HDC dc)
{
    HFONT font = Font(u"DejaVu Sans Mono", -11);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE i{}, w{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, u"iiii", 4, &i));
    EXPECT_TRUE(GetTextExtentPoint32W(dc, u"WWWW", 4, &w));
    SelectObject(dc, old);
    DeleteObject(font);
    return i.cx == w.cx;
}

// The face chosen for a font is kept for the next font of the same request, until the root's font folder changes: a
// face installed afterwards is found by the fonts made after it.
TEST_F(RootedTest, AFaceInstalledLaterIsFoundByLaterFonts)
{
    PinScreenFonts({"DejaVuSans.ttf"});
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    auto sameWidths = [dc] { return MonospacedFaceServes(dc); };
    // Without the monospaced face its closest (the proportional DejaVu Sans) serves, twice.
    EXPECT_FALSE(sameWidths());
    EXPECT_FALSE(sameWidths());
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                  qvp::MapPath(u"C:\\Windows\\Fonts") + "/DejaVuSansMono.ttf");
    EXPECT_TRUE(sameWidths());
    ReleaseDC(nullptr, dc);
}

// The font folder moved away and made again under another spelling: the Windows path maps to the new one, whose faces
// the next fonts find.
TEST_F(RootedTest, AFontFolderMadeAgainIsFoundByLaterFonts)
{
    PinScreenFonts({"DejaVuSans.ttf"});
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    auto sameWidths = [dc] { return MonospacedFaceServes(dc); };
    EXPECT_FALSE(sameWidths());
    EXPECT_FALSE(sameWidths());
    const std::string windows = qvp::MapPath(u"C:\\Windows");
    fs::rename(windows + "/Fonts", windows + "/Elsewhere");
    fs::create_directory(windows + "/FONTS");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", windows + "/FONTS/DejaVuSansMono.ttf");
    ASSERT_EQ(qvp::MapPath(u"C:\\Windows\\Fonts"), windows + "/FONTS");
    EXPECT_TRUE(sameWidths());
    // And the old folder back in its place: its face serves again.
    fs::remove_all(windows + "/FONTS");
    fs::rename(windows + "/Elsewhere", windows + "/Fonts");
    EXPECT_FALSE(sameWidths());
    ReleaseDC(nullptr, dc);
}

// Another process changes a substitute: the next text drawn here takes the new face, however often the old one was
// used before.
TEST_F(ScreenFontsTest, ASubstituteAnotherProcessChangesTakesEffect)
{
    auto monospaced = [this] {
        HFONT font = Font(u"MS Shell Dlg", -11);
        HGDIOBJ old = SelectObject(dc_, font);
        RECT i{}, w{};
        EXPECT_GT(DrawTextW(dc_, u"iiii", 4, &i, DT_CALCRECT | DT_SINGLELINE), 0);
        EXPECT_GT(DrawTextW(dc_, u"WWWW", 4, &w, DT_CALCRECT | DT_SINGLELINE), 0);
        SelectObject(dc_, old);
        DeleteObject(font);
        return i.right == w.right;
    };
    auto change = [this](const char* face) {
        return WaitChild(
            StartPlatformChild(root_.Path(),
                               {"regset", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                                "MS Shell Dlg", face}));
    };
    EXPECT_FALSE(monospaced());
    EXPECT_FALSE(monospaced());
    ASSERT_EQ(change("DejaVu Sans Mono"), 0);
    EXPECT_TRUE(monospaced());
    EXPECT_TRUE(monospaced());
    ASSERT_EQ(change("DejaVu Sans"), 0);
    EXPECT_FALSE(monospaced());
}

TEST_F(ScreenFontsTest, DrawTextMeasuresByGdiRules)
{
    // DejaVu Sans at an em of 11 pixels: "Hello" 28, a space 3, "OK" 16, "&" 9; lines 13 high.
    HFONT font = Font(u"MS Shell Dlg", -11);
    HGDIOBJ old = SelectObject(dc_, font);
    struct Case {
        const char16_t* text;
        UINT format;
        LONG width;  // of the rectangle, before
        LONG wantRight, wantBottom;
    } cases[] = {
        {u"Hello Hello Hello", DT_CALCRECT | DT_WORDBREAK, 60, 59, 26},
        {u"Hello Hello Hello", DT_CALCRECT | DT_SINGLELINE, 60, 90, 13},
        {u"Hello\nHello Hello", DT_CALCRECT, 10, 59, 26},
        {u"Hello\r\n\r\nOK", DT_CALCRECT, 10, 28, 39},
        {u"HelloHello", DT_CALCRECT | DT_WORDBREAK, 30, 56, 13},                   // a word wider stays whole
        {u"HelloHello", DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL, 30, 28, 26},  // or breaks with an edit's rule
        {u"&OK", DT_CALCRECT | DT_SINGLELINE, 0, 16, 13},
        {u"&OK", DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, 0, 25, 13},
        {u"&&", DT_CALCRECT | DT_SINGLELINE, 0, 9, 13},
        {u" ", DT_CALCRECT, 0, 3, 13},
    };
    for (const auto& c : cases) {
        RECT r{5, 7, 5 + c.width, 7};
        int height = DrawTextW(dc_, c.text, -1, &r, c.format);
        EXPECT_EQ(r.right - 5, c.wantRight) << qvp::ToUtf8(c.text) << " " << c.format;
        EXPECT_EQ(r.bottom - 7, c.wantBottom) << qvp::ToUtf8(c.text) << " " << c.format;
        EXPECT_EQ(height, c.wantBottom) << qvp::ToUtf8(c.text);
        EXPECT_EQ(r.left, 5);
        EXPECT_EQ(r.top, 7);
    }
    // A count shorter than the text measures only that much.
    RECT r{0, 0, 0, 0};
    DrawTextW(dc_, u"HelloOK", 5, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, 28);
    EXPECT_EQ(DrawTextW(dc_, u"x", -1, nullptr, DT_CALCRECT), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    SelectObject(dc_, old);
    DeleteObject(font);
    EXPECT_EQ(DrawTextW(reinterpret_cast<HDC>(0x1234), u"x", -1, &r, DT_CALCRECT), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(ScreenMetrics, MetricsScaleWithTheResolution)
{
    TempRoot root;
    struct Case {
        int index;
        int at96, at144;
    } cases[] = {
        {SM_CXSMICON, 16, 24}, {SM_CYSMICON, 16, 24},  {SM_CXICON, 32, 48},
        {SM_CYICON, 32, 48},   {SM_CXVSCROLL, 17, 26}, {SM_CXMENUCHECK, 13, 20},
        {SM_CXEDGE, 2, 3},     {SM_CXBORDER, 1, 2},    {9999, 0, 0},
    };
    for (const char* dpi : {"96", "144"}) {
        qvp::SetSetting("screen.dpi", dpi);
        for (const auto& c : cases)
            EXPECT_EQ(GetSystemMetrics(c.index), dpi[0] == '9' ? c.at96 : c.at144) << c.index << " at " << dpi;
    }
    qvp::SetSetting("screen.width", "800");
    qvp::SetSetting("screen.height", "600");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);

    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0));
    EXPECT_EQ(ncm.iScrollWidth, 26);
    EXPECT_EQ(ncm.lfMessageFont.lfHeight, -18);  // 9 points at 144 dpi
    EXPECT_EQ(std::u16string(ncm.lfMessageFont.lfFaceName), u"MS Shell Dlg");
    // The record of the versions before Vista is answered too; other sizes are not.
    NONCLIENTMETRICSW old{};
    old.cbSize = sizeof(old) - sizeof(int);
    old.iPaddedBorderWidth = 77;
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &old, 0));
    EXPECT_EQ(old.iPaddedBorderWidth, 77);
    ncm.cbSize = 100;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &ncm, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(ScreenMetrics, SystemColoursAndTheirBrushes)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW));
    EXPECT_NE(GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_WINDOWTEXT));
    for (int bad : {-1, 25, 31}) {
        EXPECT_EQ(GetSysColor(bad), 0u) << bad;
        EXPECT_EQ(GetSysColorBrush(bad), nullptr) << bad;
    }
    for (int index : {COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_WINDOW}) {
        HBRUSH brush = GetSysColorBrush(index);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(GetSysColorBrush(index), brush);
        LOGBRUSH lb{};
        ASSERT_EQ(GetObjectW(brush, sizeof(lb), &lb), int(sizeof(lb)));
        EXPECT_EQ(lb.lbColor, GetSysColor(index));
        // The system's brush outlives a DeleteObject.
        EXPECT_TRUE(DeleteObject(brush));
        EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    }
}

TEST(ScreenMetrics, ScaledDownIconsAreTheCallersAndSharedOnesCannotBeDestroyed)
{
    TempRoot root;
    HICON shared = LoadIconW(nullptr, IDI_WARNING);
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(DestroyIcon(shared));
    EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), shared);
    EXPECT_TRUE(qvp::GetImageData(shared));
    HICON scaled = nullptr;
    ASSERT_EQ(LoadIconWithScaleDown(nullptr, IDI_WARNING, 12, 12, &scaled), S_OK);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, shared);
    EXPECT_EQ(qvp::GetImageData(scaled)->width, 12);
    EXPECT_TRUE(DestroyIcon(scaled));
    EXPECT_FALSE(qvp::GetImageData(scaled));
    HICON none = reinterpret_cast<HICON>(1);
    EXPECT_EQ(LoadIconWithScaleDown(nullptr, MAKEINTRESOURCEW(32600), 16, 16, &none),
              HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(LoadIconWithScaleDown(nullptr, IDI_WARNING, 0, 16, &none), E_INVALIDARG);
}

TEST(ScreenMetrics, SystemIconsAndCursors)
{
    TempRoot root;
    // The icons the Parts show (information 32516, warning 32515, error, question), shared, at the size asked.
    for (LPCWSTR id : {MAKEINTRESOURCEW(32516), MAKEINTRESOURCEW(32515), IDI_ERROR, IDI_QUESTION}) {
        HICON icon = LoadIconW(nullptr, id);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(LoadIconW(nullptr, id), icon);
        auto image = qvp::GetImageData(icon);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 32);
        HANDLE small = LoadImageW(nullptr, id, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED);
        ASSERT_NE(small, nullptr);
        EXPECT_NE(small, icon);
        EXPECT_EQ(qvp::GetImageData(small)->width, 16);
    }
    // Four different pictures: their centre pixels are not all alike.
    auto centre = [](LPCWSTR id) {
        auto image = qvp::GetImageData(LoadIconW(nullptr, id));
        uint32_t v = 0;
        std::memcpy(&v, image->dib.data() + 40 + (16 * 32 + 16) * 4, 4);
        return v;
    };
    EXPECT_NE(centre(IDI_ERROR), centre(IDI_WARNING));
    EXPECT_NE(centre(IDI_WARNING), centre(IDI_INFORMATION));
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(32600)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));

    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_TRUE(arrow && hand);
    EXPECT_NE(arrow, hand);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), hand);
    HCURSOR before = SetCursor(hand);
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(SetCursor(arrow), hand);
    EXPECT_EQ(GetCursor(), arrow);
    SetCursor(before);
}

class ActivationContextTest : public RootedTest {
protected:
    void SetUp() override
    {
        folder_ = qvp::MapPath(qvp::DriverFolder());
        fs::create_directories(folder_);
        std::ofstream(folder_ + "/withmanifest.dll") << R"({"data": {"24": {"2": {"text": "<assembly/>"}}}})";
        std::ofstream(folder_ + "/without.dll") << R"({"strings": {"1": "x"}})";
    }
    ACTCTXW Record(const char16_t* file, LPCWSTR resource = MAKEINTRESOURCEW(2))
    {
        paths_.push_back(std::u16string(qvp::DriverFolder()) + u"\\" + file);
        ACTCTXW a{};
        a.cbSize = sizeof(a);
        a.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        a.lpSource = paths_.back().c_str();
        a.lpResourceName = resource;
        return a;
    }
    std::string folder_;
    std::list<std::u16string> paths_;  // the sources of the records made, which keep pointing at them
};

TEST_F(ActivationContextTest, HandlesAreCountedUntilReleased)
{
    const size_t before = qvp::OpenHandleCount(qvp::HandleKind::ActivationContext);
    ACTCTXW a = Record(u"withmanifest.dll");
    HANDLE ctx = CreateActCtxW(&a);
    ASSERT_NE(ctx, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 1);
    ULONG_PTR outer = 0, inner = 0;
    ASSERT_TRUE(ActivateActCtx(ctx, &outer));
    ASSERT_TRUE(ActivateActCtx(nullptr, &inner));
    // Released while active: the activation keeps it until it ends.
    ReleaseActCtx(ctx);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 1);
    // Only the latest activation may end, unless forced.
    EXPECT_FALSE(DeactivateActCtx(0, outer));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(DeactivateActCtx(DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION, outer));
    EXPECT_FALSE(DeactivateActCtx(0, inner));  // ended with it
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before);

    // A tab that forgets its context is seen.
    HANDLE forgotten = CreateActCtxW(&a);
    ASSERT_NE(forgotten, INVALID_HANDLE_VALUE);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 1);
    AddRefActCtx(forgotten);
    ReleaseActCtx(forgotten);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before + 1);
    ReleaseActCtx(forgotten);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::ActivationContext), before);
    EXPECT_FALSE(ActivateActCtx(forgotten, &outer));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ActivationContextTest, ContextsThatCannotBeMade)
{
    struct Case {
        const char* what;
        ACTCTXW record;
        DWORD error;
    } cases[] = {
        {"no manifest resource", Record(u"without.dll"), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"another manifest id", Record(u"withmanifest.dll", MAKEINTRESOURCEW(1)), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"no such file", Record(u"nothere.dll"), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateActCtxW(&c.record), INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    ACTCTXW small = Record(u"withmanifest.dll");
    small.cbSize = sizeof(small) - 8;
    EXPECT_EQ(CreateActCtxW(&small), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateActCtxW(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(CommonControls, InitCommonControlsExChecksItsRecord)
{
    struct Case {
        DWORD size, classes;
        BOOL want;
    } cases[] = {
        {8, ICC_WIN95_CLASSES, TRUE},
        {8, ICC_STANDARD_CLASSES | ICC_LINK_CLASS | ICC_TAB_CLASSES, TRUE},
        {8, 0, TRUE},
        {12, ICC_WIN95_CLASSES, FALSE},
        {4, ICC_WIN95_CLASSES, FALSE},
        {8, 0x00010000, FALSE},
    };
    for (const auto& c : cases) {
        INITCOMMONCONTROLSEX icc{c.size, c.classes};
        SetLastError(0);
        EXPECT_EQ(InitCommonControlsEx(&icc), c.want) << c.size << " " << c.classes;
        EXPECT_EQ(GetLastError(), c.want ? 0u : DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

}  // namespace
}  // namespace qvtest
