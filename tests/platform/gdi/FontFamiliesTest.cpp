#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "win/fonts.h"
#include "windows.h"

namespace {

struct Seen {
    std::u16string face, fullName, style;
    DWORD type;
    DWORD flags;
    BYTE logfontPitchAndFamily, metricsPitchAndFamily;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM out)
{
    const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(font);
    const auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(metrics);
    reinterpret_cast<std::vector<Seen>*>(out)->push_back({font->lfFaceName, elf->elfFullName, elf->elfStyle, type,
                                                          ntm->ntmFlags, font->lfPitchAndFamily,
                                                          ntm->tmPitchAndFamily});
    return 1;
}

int CALLBACK StopAtFirst(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return 0;
}

// The screen offers exactly the root's font folder: three faces of two families, one of them in two files.
class FontFamiliesTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        qvp::SetSetting("screen.systemfonts", "0");
        const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
        std::filesystem::create_directories(fonts);
        const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
        for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"})
            std::filesystem::copy_file(dejavu + f, fonts + "/" + f);
        std::filesystem::copy_file(dejavu + "DejaVuSans.ttf", fonts + "/copy.ttf");
        screen_ = GetDC(nullptr);
        ASSERT_NE(screen_, nullptr);
    }
    void TearDown() override { ReleaseDC(nullptr, screen_); }
    HDC screen_ = nullptr;
};

TEST_F(FontFamiliesTest, FamiliesOnceEachThenTheFacesOfOne)
{
    std::vector<Seen> seen;
    EXPECT_EQ(EnumFontFamiliesW(screen_, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].face, u"DejaVu Sans");
    EXPECT_EQ(seen[0].fullName, u"DejaVu Sans");  // the regular face speaks for the family
    EXPECT_EQ(seen[0].type, DWORD(TRUETYPE_FONTTYPE));
    EXPECT_EQ(seen[1].face, u"DejaVu Sans Mono");
    // Pitch and family as Windows reports them: the sans serif face variable and swiss (the metrics' low bit set
    // for a variable pitch), the monospaced one fixed and modern.
    EXPECT_EQ(seen[0].logfontPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    EXPECT_EQ(seen[0].metricsPitchAndFamily, 1 | FF_SWISS);
    EXPECT_EQ(seen[1].logfontPitchAndFamily, FIXED_PITCH | FF_MODERN);
    EXPECT_EQ(seen[1].metricsPitchAndFamily, FF_MODERN);

    seen.clear();
    EnumFontFamiliesW(screen_, u"dejavu sans", Collect, reinterpret_cast<LPARAM>(&seen));
    // The copy of a file is the same face, listed once.
    std::vector<std::u16string> names;
    for (const auto& s : seen) names.push_back(s.fullName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Bold"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].flags & NTM_BOLD);
    EXPECT_TRUE(seen[0].flags & NTM_REGULAR);

    seen.clear();
    EXPECT_EQ(EnumFontFamiliesW(screen_, u"No Such Family", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
    EXPECT_TRUE(seen.empty());
}

// The folder is read once and kept: a face added or removed afterwards shows at the next enumeration.
TEST_F(FontFamiliesTest, AChangedFolderIsReadAgain)
{
    auto families = [&] {
        std::vector<Seen> seen;
        EnumFontFamiliesW(screen_, nullptr, Collect, reinterpret_cast<LPARAM>(&seen));
        std::vector<std::u16string> names;
        for (const auto& s : seen) names.push_back(s.face);
        return names;
    };
    EXPECT_EQ(families(), (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono"}));
    const std::string fonts = qvp::MapPath(u"C:\\Windows\\Fonts");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", fonts + "/serif.ttf");
    EXPECT_EQ(families(), (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}));
    std::filesystem::remove(fonts + "/DejaVuSansMono.ttf");
    EXPECT_EQ(families(), (std::vector<std::u16string>{u"DejaVu Sans", u"DejaVu Serif"}));
}

// The desktop window's contexts are the screen's: its fonts enumerate on them, and ReleaseDC of the desktop (or of
// no window) ends them; a window's context does not end by the desktop's name.
TEST_F(FontFamiliesTest, TheDesktopsContextIsTheScreens)
{
    const std::size_t handles = qvp::OpenHandleCount();
    for (bool whole : {false, true}) {
        HDC desktop = whole ? GetWindowDC(GetDesktopWindow()) : GetDC(GetDesktopWindow());
        ASSERT_NE(desktop, nullptr);
        std::vector<Seen> seen;
        EXPECT_EQ(EnumFontFamiliesW(desktop, u"DejaVu Sans", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].face, u"DejaVu Sans");
        EXPECT_EQ(GetDeviceCaps(desktop, LOGPIXELSX), GetDeviceCaps(screen_, LOGPIXELSX));
        EXPECT_EQ(ReleaseDC(GetDesktopWindow(), desktop), 1);
        EXPECT_EQ(ReleaseDC(GetDesktopWindow(), desktop), 0);  // ended once
    }
    HDC other = GetDC(GetDesktopWindow());
    EXPECT_EQ(ReleaseDC(nullptr, other), 1);
    qvp::ScopedWindow window(
        CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    HDC mine = GetDC(window.get());
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), mine), 0);
    EXPECT_EQ(ReleaseDC(window.get(), mine), 1);
    window.reset();
    EXPECT_EQ(qvp::OpenHandleCount(), handles);
}

TEST_F(FontFamiliesTest, CallbackStopsTheWalkAndOnlyScreenContextsEnumerate)
{
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesW(screen_, nullptr, StopAtFirst, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
    SetLastError(0);
    EXPECT_EQ(EnumFontFamiliesW(reinterpret_cast<HDC>(0x42), nullptr, StopAtFirst, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(EnumFontFamiliesW(screen_, nullptr, nullptr, 0), 0);
}

}  // namespace

namespace {

// The table of character sets, code pages and code-page bits, reached from each of its three keys; a font
// signature with several bits gives its lowest known one, and values the table lacks give FALSE.
TEST(TranslateCharsetInfo, FindsEntriesByCharsetCodePageAndSignature)
{
    struct Entry {
        UINT charset, codePage;
        int bit;
    };
    const Entry table[] = {{0, 1252, 0},   {238, 1250, 1}, {204, 1251, 2},  {161, 1253, 3},
                           {162, 1254, 4}, {177, 1255, 5}, {178, 1256, 6},  {186, 1257, 7},
                           {163, 1258, 8}, {222, 874, 16}, {128, 932, 17},  {134, 936, 18},
                           {129, 949, 19}, {136, 950, 20}, {130, 1361, 21}, {2, 42, 31}};
    auto asPointer = [](UINT v) { return reinterpret_cast<DWORD*>(static_cast<uintptr_t>(v)); };
    for (const Entry& e : table) {
        SCOPED_TRACE(e.codePage);
        CHARSETINFO byCharset{}, byCodePage{}, bySignature{};
        ASSERT_TRUE(TranslateCharsetInfo(asPointer(e.charset), &byCharset, TCI_SRCCHARSET));
        EXPECT_EQ(byCharset.ciACP, e.codePage);
        EXPECT_EQ(byCharset.fs.fsCsb[0], DWORD(1) << e.bit);
        ASSERT_TRUE(TranslateCharsetInfo(asPointer(e.codePage), &byCodePage, TCI_SRCCODEPAGE));
        EXPECT_EQ(byCodePage.ciCharset, e.charset);
        DWORD fsCsb[2] = {DWORD(1) << e.bit, 0};
        ASSERT_TRUE(TranslateCharsetInfo(fsCsb, &bySignature, TCI_SRCFONTSIG));
        EXPECT_EQ(bySignature.ciCharset, e.charset);
        EXPECT_EQ(bySignature.ciACP, e.codePage);
    }

    DWORD several[2] = {(1u << 17) | (1u << 2), 0};  // Japanese and Cyrillic: Cyrillic's bit is the lower
    CHARSETINFO info{};
    ASSERT_TRUE(TranslateCharsetInfo(several, &info, TCI_SRCFONTSIG));
    EXPECT_EQ(info.ciACP, 1251u);

    info.ciCharset = 77;
    DWORD reserved[2] = {1u << 12, 0};
    EXPECT_FALSE(TranslateCharsetInfo(reserved, &info, TCI_SRCFONTSIG));
    EXPECT_FALSE(TranslateCharsetInfo(asPointer(1), &info, TCI_SRCCHARSET));  // DEFAULT_CHARSET is no entry
    EXPECT_FALSE(TranslateCharsetInfo(asPointer(65001), &info, TCI_SRCCODEPAGE));
    EXPECT_FALSE(TranslateCharsetInfo(asPointer(0), &info, 0x1000));
    EXPECT_FALSE(TranslateCharsetInfo(nullptr, &info, TCI_SRCFONTSIG));
    EXPECT_FALSE(TranslateCharsetInfo(asPointer(0), nullptr, TCI_SRCCHARSET));
    EXPECT_EQ(info.ciCharset, 77u);  // untouched by every refusal
}

}  // namespace
