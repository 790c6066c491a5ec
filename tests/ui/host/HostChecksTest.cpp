// The plug-in's questions about its surroundings, over real platform windows, the platform's version and
// token settings and its printer UI module.
#include <gtest/gtest.h>

#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "ui/host/HostChecks.h"
#include "windows.h"

namespace {

class HostChecks : public qvtest::RootedTest {
protected:
    // A sheet as a host shows one: the host's top window, the sheet window with the title, and a page in it.
    HWND Page(const char16_t* sheetTitle)
    {
        top_.reset(
            CreateWindowExW(0, u"#32770", u"host", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr));
        HWND sheet = CreateWindowExW(0, u"#32770", sheetTitle, WS_POPUP, 0, 0, 300, 200, top_.get(), nullptr, nullptr,
                                     nullptr);
        HWND page =
            CreateWindowExW(0, u"#32770", u"page", WS_CHILD, 0, 0, 200, 100, sheet, nullptr, nullptr, nullptr);
        EXPECT_TRUE(top_ && sheet && page);
        return page;
    }

    static void SetMultiUiLanguage(const char16_t* value)
    {
        qvp::ScopedKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0, KEY_WRITE, nullptr,
                                  qvp::Out(key), nullptr),
                  ERROR_SUCCESS);
        DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * sizeof(char16_t));
        ASSERT_EQ(RegSetValueExW(key.get(), u"MultiUILanguageID", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 bytes),
                  ERROR_SUCCESS);
    }

    qvp::ScopedWindow top_;
};

TEST(HostVersionCode, FollowsTheMajorAndMinorVersion)
{
    struct Case {
        DWORD major, minor;
        bool atLeast10;
        int code;
    } cases[] = {
        {4, 0, false, 0}, {5, 0, false, 1}, {5, 1, false, 2}, {5, 2, false, 3}, {5, 3, false, 0},
        {6, 0, false, 4}, {6, 3, false, 4}, {7, 0, false, 0}, {10, 0, true, 5}, {11, 2, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qvui::OsVersionCodeOf(c.major, c.minor, c.atLeast10), c.code) << c.major << "." << c.minor;
}

TEST(HostTitleRule, APatternInsideTheDriverNameNeedsASecondOccurrence)
{
    const std::u16string pattern = u"Printing Defaults";
    EXPECT_TRUE(Qvui::IsTitleMatchOutsideDriverName(u"Printing Defaults", pattern, u"QV Sample", 0));
    EXPECT_FALSE(Qvui::IsTitleMatchOutsideDriverName(u"X Printing Defaults", pattern, u"X Printing Defaults", 2));
    EXPECT_TRUE(Qvui::IsTitleMatchOutsideDriverName(u"X Printing Defaults Printing Defaults", pattern,
                                                    u"X Printing Defaults", 2));
}

TEST_F(HostChecks, TheSheetTypeAndTheTitleGiveTheHostMode)
{
    int detail = -1;
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"Printing Defaults"), u"QV Sample", Qvui::kSheetDocumentUserDefault, &detail),
              Qvui::kHostKnownPreferences);
    EXPECT_EQ(detail, Qvui::kDetailDefaultsTitle);

    // The text stands in the title only as part of the driver name.
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"X Printing Defaults"), u"X Printing Defaults",
                                  Qvui::kSheetDocumentUserDefault, &detail),
              Qvui::kHostOtherPreferences);
    EXPECT_EQ(detail, Qvui::kDetailNoTitle);

    // The system's own title, read from the printer UI module's language resources.
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"QV Sample Printing Preferences"), u"QV Sample",
                                  Qvui::kSheetDocumentUserDefault, &detail),
              Qvui::kHostKnownPreferences);
    EXPECT_EQ(detail, Qvui::kDetailSystemTitle);

    EXPECT_EQ(Qvui::GetHostUiMode(nullptr, u"QV Sample", Qvui::kSheetNoParameters, &detail), Qvui::kHostNoSheet);
    EXPECT_EQ(detail, Qvui::kDetailNone);
    // On this version a top window outside SHELL32 leaves the sheet type as it is.
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"Printing Defaults"), u"QV Sample", Qvui::kSheetPrinter, &detail),
              Qvui::kHostPrinterSheet);
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"x"), u"QV Sample", Qvui::kSheetDocument, &detail), Qvui::kHostApplication);
    EXPECT_EQ(Qvui::GetHostUiMode(Page(u"x"), u"QV Sample", 9, &detail), Qvui::kHostUndetermined);
    EXPECT_FALSE(Qvui::IsShellHostedWindow(Page(u"x")));
    EXPECT_FALSE(Qvui::IsShellHostedWindow(nullptr));
}

// The three routes to the system's title: the fallback language id of the registry, the module of the
// system folder on older versions, and the preferred language's resources on newer ones.
TEST_F(HostChecks, ThePreferencesTitleComesByTheRouteTheSystemGives)
{
    std::u16string title;
    ASSERT_TRUE(Qvui::LoadPrintUiTitle(&title));
    EXPECT_EQ(title, u"Printing Preferences");

    // A language without fallback resources: no title, and no other route is tried.
    SetMultiUiLanguage(u"0407");
    EXPECT_FALSE(Qvui::LoadPrintUiTitle(&title));
    SetMultiUiLanguage(u"409");
    title.clear();
    ASSERT_TRUE(Qvui::LoadPrintUiTitle(&title));
    EXPECT_EQ(title, u"Printing Preferences");
    // Not hexadecimal: as if absent, so the newer route answers.
    SetMultiUiLanguage(u"04G7");
    EXPECT_TRUE(Qvui::LoadPrintUiTitle(&title));

    // A user whose display language has no resources gets no title, and the title match then fails.
    qvp::SetSetting("locale.lcid", "0x0407");
    EXPECT_FALSE(Qvui::LoadPrintUiTitle(&title));
    int detail = -1;
    EXPECT_FALSE(Qvui::MatchPrintUiTitle(Page(u"QV Sample Printing Preferences"), u"QV Sample", &detail));
    EXPECT_EQ(detail, Qvui::kDetailNoTitle);

    // Windows XP reads the module of the system folder.
    qvp::SetSetting("os.version", "5.1.2600");
    EXPECT_TRUE(Qvui::LoadPrintUiTitle(&title));
    EXPECT_EQ(title, u"Printing Preferences");
    qvp::SetSetting("os.version", "4.0.1381");
    EXPECT_FALSE(Qvui::LoadPrintUiTitle(&title));
}

TEST_F(HostChecks, TheIntegrityLevelDecidesProtectedMode)
{
    struct Case {
        const char* rid;
        int code;
    } cases[] = {{"0x1000", Qvui::kIntegrityLow},    {"0x1FFF", Qvui::kIntegrityLow},
                 {"0x2000", Qvui::kIntegrityMedium}, {"0x2FFF", Qvui::kIntegrityMedium},
                 {"0x3000", Qvui::kIntegrityHigh},   {"0x4000", Qvui::kIntegrityHigh}};
    for (const Case& c : cases) {
        qvp::SetSetting("token.integrity", c.rid);
        EXPECT_EQ(Qvui::GetIntegrityLevelCode(), c.code) << c.rid;
        EXPECT_EQ(Qvui::IsProtectedModeProcess(), c.code == Qvui::kIntegrityLow) << c.rid;
    }
}

}  // namespace
