// The PostScript core's helper over the sample model's PPD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Copies the C strings at once, so the callers can pass the same list and n to the next
// enumeration. With n of 0 the range is empty and list is not read.
std::vector<std::string> Strings(PCSTR* list, DWORD n) { return std::vector<std::string>(list, list + n); }

// Opens a fresh core on the sample PPD for each test, so a paper or duplex choice set in one test
// does not reach the next.
class PsHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        core_ = qvp::PrintCore::Open(qvp::CoreKind::PostScript,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.ppd"),
                                     nullptr, 0, 0, &error);
        // A failed ASSERT here skips the test body but TearDown still runs, with helper_ perhaps
        // still null.
        ASSERT_NE(core_, nullptr) << error;
        helper_ = core_->CreatePSHelper();
        ASSERT_NE(helper_, nullptr);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the helper is given back while core_
        // still holds the core. The null check covers a SetUp that stopped early.
        if (helper_) helper_->Release();
    }
    // Folds a failed call and a null answer into the text "(failed)", so a comparison reports a
    // mismatch instead of building a string from a null pointer.
    std::string Option(const char* feature)
    {
        PCSTR option = nullptr;
        // Null and 0 stand in the place of a caller's devmode. The core then works on its own
        // settings, which is why a later look at core_->Devmode() shows what Set changed.
        HRESULT hr = helper_->GetOption(nullptr, 0, feature, &option);
        return SUCCEEDED(hr) && option ? option : "(failed)";
    }
    // Takes the pairs by value so that callers can write them as a braced list and data() is still
    // writable. The pairs hold bare pointers, so their strings must live until the call returns.
    // The count in written is dropped; tests judge by the HRESULT and result.
    HRESULT Set(std::vector<PRINT_FEATURE_OPTION> pairs, BOOL resolve, DWORD* result)
    {
        DWORD written = 0;
        return helper_->SetOptions(nullptr, 0, resolve, pairs.data(), static_cast<DWORD>(pairs.size()), &written,
                                   result);
    }
    // Fetches a fixed-size attribute as a T. It uses EXPECT and ADD_FAILURE because ASSERT macros
    // return without a value and cannot be used in a function that returns one. After a failure
    // the caller gets a zeroed T and the test goes on.
    template <class T>
    T Attribute(const char* feature, const char* option, const char* name, DWORD expectedType)
    {
        DWORD type = 0, size = 0;
        PBYTE data = nullptr;
        HRESULT hr = helper_->GetOptionAttribute(feature, option, name, &type, &data, &size);
        EXPECT_EQ(hr, S_OK) << feature << "/" << option << " " << name;
        EXPECT_EQ(type, expectedType);
        T value{};
        // The size must match exactly before the copy, so a wrong T neither reads past the
        // helper's data nor leaves half of value unset.
        if (SUCCEEDED(hr) && size == sizeof(T)) std::memcpy(&value, data, sizeof(T));
        else ADD_FAILURE() << "size " << size;
        return value;
    }

    std::shared_ptr<qvp::PrintCore> core_;
    IPrintCoreHelperPS* helper_ = nullptr;
};

TEST_F(PsHelper, ListsThePpdFeaturesThenTheCoresOwn)
{
    PCSTR* list = nullptr;
    DWORD n = 0;
    ASSERT_EQ(helper_->EnumFeatures(&list, &n), S_OK);
    auto features = Strings(list, n);
    // Order matters here: the features from the PPD come first, then the core's own, marked by a
    // leading percent sign. Only this start of the list is pinned, so further features may follow
    // it.
    std::vector<std::string> expectedStart{"OptionTray3", "OptionTray4", "InstalledMemory", "PageSize",
                                           "InputSlot",   "Duplex",      "Resolution",      "ColorModel",
                                           "MediaType",   "%PageOrientation", "%CustomPageSize", "%PSMemory"};
    // Guards the next line, where begin() plus the expected count would run past the end of a
    // shorter list.
    ASSERT_GE(features.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(features.begin(), features.begin() + expectedStart.size()), expectedStart);
    EXPECT_EQ(std::count(features.begin(), features.end(), "PageRegion"), 0) << "PageRegion goes with PageSize";

    ASSERT_EQ(helper_->EnumOptions("PageSize", &list, &n), S_OK);
    EXPECT_EQ(Strings(list, n), (std::vector<std::string>{"Letter", "Legal", "A4", "A5", "A3", "B4", "B5",
                                                          "Executive", "EnvDL", "CustomPageSize"}));
    ASSERT_EQ(helper_->EnumOptions("Duplex", &list, &n), S_OK);
    EXPECT_EQ(Strings(list, n), (std::vector<std::string>{"None", "DuplexNoTumble", "DuplexTumble"}));
    ASSERT_EQ(helper_->EnumOptions("%PSMemory", &list, &n), S_OK);
    // The call succeeds with a count of 0, unlike PageRegion below, which is refused because it is
    // not a feature of its own.
    EXPECT_EQ(n, 0u) << "a value feature has no option list";
    EXPECT_EQ(helper_->EnumOptions("PageRegion", &list, &n), E_INVALIDARG);
}

TEST_F(PsHelper, SetsAndReadsBackOptionsAndRefusesUnknownOnes)
{
    EXPECT_EQ(Option("PageSize"), "Letter");
    EXPECT_EQ(Option("%PageOrientation"), "Portrait");
    EXPECT_EQ(Option("%PSMemory"), "8192") << "the printer's FreeVM in kilobytes";
    // Starts at a value that is none of the SETOPTIONS results, so a call that never writes it
    // cannot pass by chance.
    DWORD result = 99;
    ASSERT_EQ(Set({{"PageSize", "A4"}, {"%PageOrientation", "Landscape"}, {"%PSMemory", "16384"}}, TRUE, &result),
              S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
    EXPECT_EQ(Option("PageSize"), "A4");
    EXPECT_EQ(Option("%PSMemory"), "16384");
    // The choices must also reach the public devmode fields, not just the helper's own answers.
    EXPECT_EQ(core_->Devmode()->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(core_->Devmode()->dmOrientation, DMORIENT_LANDSCAPE);

    // Only the first element names std::pair; the bare braces after it take their type from it.
    // The cases are an unknown option, an unknown feature, a negative number, a number with a
    // trailing letter, a plain number that is too small, and an unknown orientation.
    for (auto [feature, option] : {std::pair{"PageSize", "Tabloid"}, {"Stapling", "On"}, {"%PSMemory", "-5"},
                                   {"%PSMemory", "12x"}, {"%PSMemory", "12"}, {"%PageOrientation", "Sideways"}}) {
        EXPECT_EQ(Set({{feature, option}}, TRUE, &result), E_INVALIDARG) << feature << "=" << option;
    }
    // None of the refused calls may have disturbed the paper set before them.
    EXPECT_EQ(Option("PageSize"), "A4");
    PCSTR option = nullptr;
    EXPECT_EQ(helper_->GetOption(nullptr, 0, "Stapling", &option), E_INVALIDARG);
}

TEST_F(PsHelper, CustomPageSizeTakesItsTextWithinTheLimits)
{
    DWORD result = 99;
    ASSERT_EQ(Set({{"PageSize", "CustomPageSize"}, {"%CustomPageSize", "595 842 0 0 ShortEdge"}}, TRUE, &result),
              S_OK);
    EXPECT_EQ(Option("PageSize"), "CustomPageSize");
    EXPECT_EQ(Option("%CustomPageSize"), "595 842 0 0 ShortEdge");
    // The devmode counts in tenths of a millimetre: 595 points * 254 / 72 is 2099.03, stored as
    // 2099, and 842 points give 2970.39, stored as 2970.
    EXPECT_EQ(core_->Devmode()->dmPaperWidth, 2099);
    EXPECT_EQ(core_->Devmode()->dmPaperLength, 2970);
    // Each text breaks one rule: a width below the 252 point minimum, a missing feed word, an
    // unknown feed word, a third number other than 0, words for numbers, and text after the end.
    for (const char* bad : {"100 842 0 0 ShortEdge", "595 842 0 0", "595 842 0 0 Sideways", "595 842 1 0 ShortEdge",
                            "a b c d ShortEdge", "595 842 0 0 ShortEdge extra"})
        EXPECT_EQ(Set({{"%CustomPageSize", bad}}, TRUE, &result), E_INVALIDARG) << bad;
    EXPECT_EQ(Option("%CustomPageSize"), "595 842 0 0 ShortEdge");
}

TEST_F(PsHelper, AnswersPaperAttributesInMicrons)
{
    // A point is 25400 / 72 microns, rounded to the nearest: 595 points give 209902.78, so 209903.
    SIZE a4 = Attribute<SIZE>("PageSize", "A4", "PaperDimension", kADT_SIZE);
    EXPECT_EQ(a4.cx, 209903);  // 595 points
    EXPECT_EQ(a4.cy, 297039);  // 842 points
    // The vertical axis runs upward as in PostScript, so top is larger than bottom and the height
    // is top minus bottom, here 292806 - 4233 = 288573.
    RECT area = Attribute<RECT>("PageSize", "A4", "ImageableArea", kADT_RECT);
    EXPECT_EQ(area.left, 4233);     // 12 points
    EXPECT_EQ(area.top, 292806);    // 830 points, up from the lower edge
    EXPECT_EQ(area.right, 205669);  // 583 points
    EXPECT_EQ(area.bottom, 4233);
    RECT margins = Attribute<RECT>("PageSize", "CustomPageSize", "HWMargins", kADT_RECT);
    EXPECT_EQ(margins.left, 4233);

    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    ASSERT_EQ(helper_->GetOptionAttribute("PageSize", "CustomPageSize", "ParamCustomPageSize", &type, &data, &size),
              S_OK);
    EXPECT_EQ(type, DWORD(kADT_CUSTOMSIZEPARAMS));
    // Must hold before params is indexed below: the data is an array with one entry for each
    // CUSTOMPARAM index.
    ASSERT_EQ(size, sizeof(CUSTOMSIZEPARAM) * CUSTOMPARAM_MAX);
    auto* params = reinterpret_cast<const CUSTOMSIZEPARAM*>(data);
    EXPECT_EQ(params[CUSTOMPARAM_WIDTH].dwOrder, 1);
    EXPECT_EQ(params[CUSTOMPARAM_WIDTH].lMinVal, 88900);    // 252 points
    EXPECT_EQ(params[CUSTOMPARAM_HEIGHT].lMaxVal, 457200);  // 1296 points
    // The orientation is a plain number and not a length, so its limit is not scaled to microns.
    EXPECT_EQ(params[CUSTOMPARAM_ORIENTATION].lMaxVal, 3);

    // One argument is wrong in each of these three calls: the attribute name, the option, then a
    // null pointer for the type.
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A4", "Flavour", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A9", "PaperDimension", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A4", "PaperDimension", nullptr, &data, &size), E_INVALIDARG);
}

TEST_F(PsHelper, AnswersDisplayNamesGroupsAndGlobals)
{
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    // The helper call is this lambda's argument, so it has already filled type, data and size when
    // the body reads them through the captured references.
    auto wide = [&](HRESULT hr) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(type, DWORD(kADT_UNICODE));
        // The size is in bytes and includes the terminator: "B4 (JIS)" has 8 characters, so 18
        // bytes, and 18 / 2 - 1 is 8.
        return hr == S_OK ? std::u16string(reinterpret_cast<const char16_t*>(data), size / 2 - 1) : u"";
    };
    EXPECT_EQ(wide(helper_->GetFeatureAttribute("%PSMemory", "DisplayName", &type, &data, &size)),
              u"Available PostScript Memory");
    EXPECT_EQ(wide(helper_->GetFeatureAttribute("Duplex", "DisplayName", &type, &data, &size)), u"2-Sided Printing");
    EXPECT_EQ(wide(helper_->GetOptionAttribute("PageSize", "B4", "DisplayName", &type, &data, &size)), u"B4 (JIS)");
    EXPECT_EQ(wide(helper_->GetOptionAttribute("%PageOrientation", "Landscape", "DisplayName", &type, &data, &size)),
              u"Landscape");

    // A null feature selects the global attributes. As above, the size counts the terminator, here
    // one byte.
    auto text = [&](const char* feature, const char* name) {
        HRESULT hr = feature ? helper_->GetFeatureAttribute(feature, name, &type, &data, &size)
                             : helper_->GetGlobalAttribute(name, &type, &data, &size);
        EXPECT_EQ(hr, S_OK) << name;
        EXPECT_EQ(type, DWORD(kADT_ASCII));
        return hr == S_OK ? std::string(reinterpret_cast<const char*>(data), size - 1) : "";
    };
    EXPECT_EQ(text("OptionTray3", "OpenGroupType"), "InstallableOptions");
    // A feature outside the installable options answers with success and an empty text, not with
    // an error.
    EXPECT_EQ(text("PageSize", "OpenGroupType"), "");
    EXPECT_EQ(text("InputSlot", "DefaultOption"), "Auto");
    EXPECT_EQ(text(nullptr, "NickName"), "QV Sample MFP PS");

    ASSERT_EQ(helper_->GetGlobalAttribute("LanguageLevel", &type, &data, &size), S_OK);
    EXPECT_EQ(type, DWORD(kADT_DWORD));
    EXPECT_EQ(*reinterpret_cast<DWORD*>(data), 3u);
    ASSERT_EQ(helper_->GetGlobalAttribute("ColorDevice", &type, &data, &size), S_OK);
    EXPECT_EQ(type, DWORD(kADT_BOOL));
    EXPECT_EQ(*reinterpret_cast<BOOL*>(data), TRUE);
    EXPECT_EQ(helper_->GetGlobalAttribute("NoSuchKeyword", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(helper_->GetFeatureAttribute("Stapling", "DisplayName", &type, &data, &size), E_INVALIDARG);
}

TEST_F(PsHelper, UiConstraintsAreResolvedOnlyWhenAsked)
{
    DWORD result = 99;
    ASSERT_EQ(Set({{"Duplex", "DuplexNoTumble"}}, TRUE, &result), S_OK);
    // Without resolving, the call still succeeds and both clashing choices stay; only result tells
    // of the conflict.
    ASSERT_EQ(Set({{"MediaType", "Transparency"}}, FALSE, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_REMAINED));
    EXPECT_EQ(Option("Duplex"), "DuplexNoTumble");
    // Duplex is still on from the first call, so Labels clashes as well. When resolving, the
    // option just asked for wins and the older one gives way.
    ASSERT_EQ(Set({{"MediaType", "Labels"}}, TRUE, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_RESOLVED));
    EXPECT_EQ(Option("Duplex"), "None") << "a constraint without an option rules out every duplex but None";
    EXPECT_EQ(Option("MediaType"), "Labels");

    // The tray constraint: Tray3 needs the installable tray.
    const PRINT_FEATURE_OPTION* why = nullptr;
    DWORD n = 0;
    // Asks about Tray3 without selecting it. The answer names the setting that stands in the way,
    // the tray option at its present value False.
    ASSERT_EQ(helper_->WhyConstrained(nullptr, 0, "InputSlot", "Tray3", &why, &n), S_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(why[0].pszFeature, "OptionTray3");
    EXPECT_STREQ(why[0].pszOption, "False");
}

TEST_F(PsHelper, AFailureInsideTheHelperAnswersEFailAndLeavesItUsable)
{
    // The fault strikes one call only: the same request fails first and succeeds the second time,
    // and the settings are still at their defaults.
    ASSERT_TRUE(qvp::printcore::InjectHelperFault(helper_));
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A4", "PaperDimension", &type, &data, &size), E_FAIL);
    EXPECT_EQ(helper_->GetOptionAttribute("PageSize", "A4", "PaperDimension", &type, &data, &size), S_OK);
    EXPECT_EQ(Option("PageSize"), "Letter");
}

// A description opened again is read again once its text changed, and never answers from an older text: the
// same file with another default paper, then broken, then as it first was.
TEST(PsCore, ADescriptionOpenedAgainFollowsItsFile)
{
    qvtest::TempRoot root;
    std::ifstream in(qvtest::SourceDir() + "/models/qvsample/qvsample.ppd", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "*DefaultPageSize: Letter";
    // Without the line, replace below would throw on npos; this also catches a sample file that
    // could not be read.
    ASSERT_NE(sample.find(line), std::string::npos);
    std::string a4 = sample;
    a4.replace(a4.find(line), line.size(), "*DefaultPageSize: A4");
    const std::string path = root.Path() + "/copy.ppd";
    auto paper = [&](const std::string& text, std::string* error) {
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before Open reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        auto core = qvp::PrintCore::Open(qvp::CoreKind::PostScript, qvp::ToUtf16(path), nullptr, 0, 0, error);
        return core ? int(core->Devmode()->dmPaperSize) : -1;
    };
    std::string error;
    EXPECT_EQ(paper(sample, &error), DMPAPER_LETTER) << error;
    // The same text a second time must give the same answer, whether or not it is read again.
    EXPECT_EQ(paper(sample, &error), DMPAPER_LETTER) << error;
    EXPECT_EQ(paper(a4, &error), DMPAPER_A4) << error;
    EXPECT_EQ(paper("*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n*OpenUI *Duplex: PickOne\n", &error), -1);
    EXPECT_NE(error.find(path + ":3: "), std::string::npos) << error;
    // Neither the failure nor the A4 text may linger once the first text is back.
    EXPECT_EQ(paper(sample, &error), DMPAPER_LETTER) << error;
}

TEST(PsCore, MalformedPpdFailsWithFileAndLine)
{
    qvtest::TempRoot root;
    std::string path = root.Path() + "/broken.ppd";
    std::ofstream(path) << "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n*OpenUI *Duplex: PickOne\n";
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::PostScript, qvp::ToUtf16(path), nullptr, 0, 0, &error);
    EXPECT_EQ(core, nullptr);
    // The message gives the file's path, then the line number, each followed by a colon.
    EXPECT_NE(error.find(path + ":3: "), std::string::npos) << error;
}

}  // namespace
