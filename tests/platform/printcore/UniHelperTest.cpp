// The Unidrv core's helper over the sample model's GPD.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Exercises the helper object of a Unidrv print core over a sample GPD: listing features and
// options, reading and writing them in a DEVMODE, conflicts, font substitutions and interface
// lookup. The fixture opens a core, takes one helper from it and builds a default DEVMODE in a
// byte buffer. Tests hand that buffer to the helper and compare option names with the public
// fields, since both must tell the same story. A null DEVMODE means the core's current one, which
// is separate from the caller's buffer. Foreign and older DEVMODEs pass through the core's
// conversion first and are then read through the helper.
std::vector<std::string> UniStrings(PCSTR* list, DWORD n) { return std::vector<std::string>(list, list + n); }

// Each test gets its own core, helper and DEVMODE, so options set or faults injected in one test
// do not reach the next.
class UniHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        core_ = qvp::PrintCore::Open(qvp::CoreKind::Unidrv,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.gpd"),
                                     nullptr, 0, 0, &error);
        ASSERT_NE(core_, nullptr) << error;
        helper_ = core_->CreateUniHelper();
        ASSERT_NE(helper_, nullptr);
        // The 16 asks for that many plug-in bytes. The buffer is laid out as the public DEVMODEW,
        // then CoreExtraSize() bytes of the core, then these 16, and dmDriverExtra counts the last
        // two parts together.
        devmode_ = core_->DefaultDevmode(u"QV Sample", 16);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed, so the helper may still be null.
        // It also runs before the members are destroyed, so the core is still held while the
        // helper is released.
        if (helper_) helper_->Release();
    }
    // The pointer is taken from the vector on each call, so it stays right after a test assigns a
    // saved copy to devmode_. A pointer kept across such an assignment may not.
    DEVMODEW* Dm() { return reinterpret_cast<DEVMODEW*>(devmode_.data()); }
    DWORD DmSize() { return static_cast<DWORD>(devmode_.size()); }
    // Without a DEVMODE the size passed is 0 and the helper answers from the core's current one. A
    // failed call or a null answer becomes "(failed)", so a comparison reports a mismatch instead
    // of building a string from a null pointer.
    std::string Option(const char* feature, const DEVMODEW* dm = nullptr)
    {
        PCSTR option = nullptr;
        HRESULT hr = helper_->GetOption(dm, dm ? DmSize() : 0, feature, &option);
        return SUCCEEDED(hr) && option ? option : "(failed)";
    }
    // Applies the pairs to the fixture's DEVMODE in one call. The resolve flag says whether the
    // helper may change other features to remove a conflict. Tests that don't care for the number
    // written leave it out, and a local takes it.
    HRESULT Set(std::vector<PRINT_FEATURE_OPTION> pairs, BOOL resolve, DWORD* result, DWORD* written = nullptr)
    {
        DWORD w = 99;
        HRESULT hr = helper_->SetOptions(Dm(), DmSize(), resolve, pairs.data(), static_cast<DWORD>(pairs.size()),
                                         written ? written : &w, result);
        return hr;
    }

    std::shared_ptr<qvp::PrintCore> core_;
    // Holds one reference, which TearDown gives back.
    IPrintCoreHelperUni* helper_ = nullptr;
    std::vector<BYTE> devmode_;
};

TEST_F(UniHelper, ListsTheSampleFeaturesAndOptions)
{
    PCSTR* list = nullptr;
    DWORD n = 0;
    ASSERT_EQ(helper_->EnumFeatures(&list, &n), S_OK);
    // Vector equality checks the order as well as the names. UniStrings copies the strings out, so
    // list and n can be used again for the next call.
    EXPECT_EQ(UniStrings(list, n), (std::vector<std::string>{"Orientation", "PaperSize", "InputBin", "Duplex",
                                                             "Resolution", "ColorMode", "MediaType"}));
    ASSERT_EQ(helper_->EnumOptions("PaperSize", &list, &n), S_OK);
    EXPECT_EQ(UniStrings(list, n), (std::vector<std::string>{"LETTER", "LEGAL", "A4", "A5", "A3", "B4", "B5",
                                                             "EXECUTIVE", "CUSTOMSIZE", "ENV_DL"}));
    ASSERT_EQ(helper_->EnumOptions("InputBin", &list, &n), S_OK);
    EXPECT_EQ(UniStrings(list, n), (std::vector<std::string>{"AUTO", "Tray1", "Tray2", "Tray3", "Tray4", "MANUAL"}));
    // An unknown feature and a null one are refused alike, rather than answered with an empty
    // list.
    EXPECT_EQ(helper_->EnumOptions("Stapling", &list, &n), E_INVALIDARG);
    EXPECT_EQ(helper_->EnumOptions(nullptr, &list, &n), E_INVALIDARG);
}

// Checks the same defaults twice, as option names through the helper and as public DEVMODE fields.
// An application reads only the latter, so the two must agree.
TEST_F(UniHelper, DefaultDevmodeCarriesTheDescriptionDefaults)
{
    EXPECT_EQ(Option("PaperSize", Dm()), "LETTER");
    EXPECT_EQ(Option("Duplex", Dm()), "NONE");
    EXPECT_EQ(Option("Resolution"), "600dpi");  // the current DEVMODE
    EXPECT_EQ(Dm()->dmSize, sizeof(DEVMODEW));
    // The 16 is the plug-in size SetUp asked for.
    EXPECT_EQ(Dm()->dmDriverExtra, core_->CoreExtraSize() + 16);
    EXPECT_EQ(Dm()->dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(std::u16string(Dm()->dmFormName), u"Letter");
    EXPECT_EQ(Dm()->dmColor, DMCOLOR_COLOR);
    EXPECT_EQ(Dm()->dmPrintQuality, 600);
    EXPECT_EQ(Dm()->dmDefaultSource, DMBIN_AUTO);
    EXPECT_EQ(std::u16string(Dm()->dmDeviceName), u"QV Sample");
}

TEST_F(UniHelper, SetsAndReadsBackAnOptionInADevmode)
{
    DWORD result = 99, written = 0;
    ASSERT_EQ(Set({{"PaperSize", "A4"}, {"InputBin", "Tray2"}}, FALSE, &result, &written), S_OK);
    // One is counted for each pair of the call.
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
    EXPECT_EQ(Option("PaperSize", Dm()), "A4");
    EXPECT_EQ(Option("InputBin", Dm()), "Tray2");
    // SetOptions also brings the public fields into line with the options it stores in the core's
    // part.
    EXPECT_EQ(Dm()->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(Dm()->dmDefaultSource, 258);
    EXPECT_EQ(Option("PaperSize"), "LETTER") << "the current DEVMODE is not the caller's";
    // The plug-ins' part after the core's part is left alone.
    for (size_t i = sizeof(DEVMODEW) + core_->CoreExtraSize(); i < devmode_.size(); ++i) EXPECT_EQ(devmode_[i], 0);

    // A DEVMODE converted through the core keeps the options and the plug-in bytes.
    devmode_.back() = 0x5A;
    // Asking for the same 16 plug-in bytes keeps the total size, so the marker 0x5A must again be
    // the last byte.
    auto converted = core_->ConvertDevmode(Dm(), DmSize(), 16);
    ASSERT_EQ(converted.size(), devmode_.size());
    EXPECT_EQ(converted.back(), 0x5A);
    PCSTR option = nullptr;
    ASSERT_EQ(helper_->GetOption(reinterpret_cast<DEVMODEW*>(converted.data()), DWORD(converted.size()), "PaperSize",
                                 &option),
              S_OK);
    EXPECT_STREQ(option, "A4");
}

// The sample's papers are given in 1200ths of an inch, a few of them a little off the whole tenth (A4's 9921 units
// are 209.9945 mm): the public fields and DC_PAPERSIZE give the sizes of Windows' forms, each length rounded to the
// nearest tenth of a millimetre (Executive's 7.25 inches are 184.15 mm, a half that rounds up).
TEST_F(UniHelper, TheStandardPapersHaveTheSizesOfWindowsForms)
{
    // Expected sizes by option. Letter is 8.5 by 11 inches, and at 254 tenths of a millimetre to
    // the inch that gives 2159 by 2794. CUSTOMSIZE is left out because it has no fixed form.
    const struct {
        const char* option;
        SHORT paper;
        SHORT width, length;  // tenths of a millimetre
    } kForms[] = {
        {"LETTER", DMPAPER_LETTER, 2159, 2794},
        {"LEGAL", DMPAPER_LEGAL, 2159, 3556},
        {"A4", DMPAPER_A4, 2100, 2970},
        {"A5", DMPAPER_A5, 1480, 2100},
        {"A3", DMPAPER_A3, 2970, 4200},
        {"B4", DMPAPER_B4, 2570, 3640},
        {"B5", DMPAPER_B5, 1820, 2570},
        {"EXECUTIVE", 7, 1842, 2667},  // DMPAPER_EXECUTIVE
        {"ENV_DL", 27, 1100, 2200},    // DMPAPER_ENV_DL
    };
    // A null output asks only for the number of entries, which then sizes the two arrays below.
    const int count = core_->Capability(DC_PAPERS, nullptr);
    // The two lists are parallel: the size at an index belongs to the paper number at that index.
    // Different counts would break the lookup below.
    ASSERT_EQ(core_->Capability(DC_PAPERSIZE, nullptr), count);
    std::vector<WORD> papers(static_cast<size_t>(count));
    std::vector<POINT> sizes(static_cast<size_t>(count));
    core_->Capability(DC_PAPERS, papers.data());
    core_->Capability(DC_PAPERSIZE, sizes.data());
    for (const auto& f : kForms) {
        SCOPED_TRACE(f.option);
        DWORD result = 0;
        // Each round overwrites the paper of the same DEVMODE, so width and length left from the
        // previous form would show up as a mismatch.
        ASSERT_EQ(Set({{"PaperSize", f.option}}, FALSE, &result), S_OK);
        EXPECT_EQ(Dm()->dmPaperSize, f.paper);
        EXPECT_EQ(Dm()->dmPaperWidth, f.width);
        EXPECT_EQ(Dm()->dmPaperLength, f.length);
        // Finds the paper's place in the list by its number. When it is missing, at ends up equal
        // to the list's size, and the assertion stops the test before sizes is indexed with it.
        size_t at = 0;
        while (at < papers.size() && papers[at] != static_cast<WORD>(f.paper)) ++at;
        ASSERT_LT(at, papers.size());
        EXPECT_EQ(sizes[at].x, f.width);
        EXPECT_EQ(sizes[at].y, f.length);
    }
}

TEST_F(UniHelper, PublicFieldsOfAForeignDevmodeBecomeOptions)
{
    // An application's DEVMODE with eight private bytes of another driver.
    std::vector<BYTE> buf(sizeof(DEVMODEW) + 8, 0xEE);
    auto& app = *reinterpret_cast<DEVMODEW*>(buf.data());
    // Clears the public part only. The eight private bytes keep 0xEE, so they would be
    // recognisable if the conversion carried them over.
    std::memset(&app, 0, sizeof app);
    app.dmSize = sizeof(DEVMODEW);
    app.dmDriverExtra = 8;
    // Only these three fields are marked as set. MediaType is not among them, so it must come out
    // of the conversion as the default, STANDARD.
    app.dmFields = DM_PAPERSIZE | DM_DUPLEX | DM_ORIENTATION;
    app.dmPaperSize = DMPAPER_A3;
    app.dmDuplex = DMDUP_HORIZONTAL;
    app.dmOrientation = DMORIENT_LANDSCAPE;
    PCSTR option = nullptr;
    // GetOption reads the core's private part and does not translate public fields: dmPaperSize
    // says A3, yet the answer is LETTER. Only ConvertDevmode turns public fields into options.
    EXPECT_EQ(helper_->GetOption(&app, DWORD(buf.size()), "PaperSize", &option), S_OK) << "no core part: defaults";
    EXPECT_STREQ(option, "LETTER");
    // The plug-in size asked for equals the foreign driver's extra size, so a matching byte count
    // alone must not make those bytes pass as the plug-ins'.
    auto converted = core_->ConvertDevmode(&app, DWORD(buf.size()), 8);
    ASSERT_EQ(converted.size(), sizeof(DEVMODEW) + core_->CoreExtraSize() + 8);
    for (size_t i = converted.size() - 8; i < converted.size(); ++i)
        EXPECT_EQ(converted[i], 0) << "another driver's private bytes are not taken as the plug-ins'";
    auto* dm = reinterpret_cast<DEVMODEW*>(converted.data());
    // The first element is written as a std::pair to fix the list's element type; the others can
    // then be plain braces.
    for (auto [feature, expected] : {std::pair{"PaperSize", "A3"},
                                     {"Duplex", "HORIZONTAL"},
                                     {"Orientation", "LANDSCAPE_CC90"},
                                     {"MediaType", "STANDARD"}}) {
        ASSERT_EQ(helper_->GetOption(dm, DWORD(converted.size()), feature, &option), S_OK);
        EXPECT_STREQ(option, expected) << feature;
    }
}

// Applications may hand in a DEVMODE of an older version whose public part ends earlier (dmSize below 220); the
// private part follows at dmSize, and the fields past dmSize are absent, whatever bytes lie there.
TEST_F(UniHelper, OlderShorterDevmodesAreTaken)
{
    // The 0x0320 layout ends before dmICMMethod (188 bytes); sixteen private bytes of another driver follow, which
    // hold DMMEDIA_TRANSPARENCY where the newer layout has dmMediaType.
    constexpr WORD kOldSize = offsetof(DEVMODEW, dmICMMethod);
    // The buffer has 188 + 16 = 204 bytes. In the newer layout dmMediaType sits at offset 196,
    // which here falls inside the private bytes.
    std::vector<BYTE> buf(kOldSize + 16, 0);
    auto* app = reinterpret_cast<DEVMODEW*>(buf.data());
    app->dmSpecVersion = 0x0320;
    app->dmSize = kOldSize;
    app->dmDriverExtra = 16;
    // DM_MEDIATYPE is set although the field lies past dmSize. The flag alone must not make the
    // conversion read it.
    app->dmFields = DM_PAPERSIZE | DM_DUPLEX | DM_MEDIATYPE;
    app->dmPaperSize = DMPAPER_A3;
    app->dmDuplex = DMDUP_HORIZONTAL;
    const DWORD transparency = DMMEDIA_TRANSPARENCY;
    // Writes bytes 196 to 199. Taken as dmMediaType they would give TRANSPARENCY instead of the
    // STANDARD expected below.
    std::memcpy(buf.data() + offsetof(DEVMODEW, dmMediaType), &transparency, 4);

    auto converted = core_->ConvertDevmode(app, DWORD(buf.size()), 8);
    ASSERT_EQ(converted.size(), sizeof(DEVMODEW) + core_->CoreExtraSize() + 8);
    auto* dm = reinterpret_cast<DEVMODEW*>(converted.data());
    // Whatever the input's size and version, the conversion answers in the current layout.
    EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(dm->dmSpecVersion, DM_SPECVERSION);
    PCSTR option = nullptr;
    for (auto [feature, expected] :
         {std::pair{"PaperSize", "A3"}, {"Duplex", "HORIZONTAL"}, {"MediaType", "STANDARD"}}) {
        ASSERT_EQ(helper_->GetOption(dm, DWORD(converted.size()), feature, &option), S_OK);
        EXPECT_STREQ(option, expected) << feature;
    }
    EXPECT_EQ(dm->dmMediaType, static_cast<DWORD>(DMMEDIA_STANDARD));

    // A short DEVMODE that carries this core's part right after its public part: the helper reads and writes
    // the options there and leaves the public fields it lacks alone.
    std::vector<BYTE> shortDm(kOldSize + dm->dmDriverExtra);
    // Builds the short form by hand: the first 188 bytes of the public part, then the private part
    // moved from offset 220 to 188. dmDriverExtra lies within the copied bytes and stays right.
    std::memcpy(shortDm.data(), converted.data(), kOldSize);
    std::memcpy(shortDm.data() + kOldSize, converted.data() + sizeof(DEVMODEW), dm->dmDriverExtra);
    auto* old = reinterpret_cast<DEVMODEW*>(shortDm.data());
    // The helper finds the private part by dmSize, so this must match the place the bytes were
    // copied to.
    old->dmSize = kOldSize;
    DWORD cb = DWORD(shortDm.size());
    ASSERT_EQ(helper_->GetOption(old, cb, "PaperSize", &option), S_OK);
    EXPECT_STREQ(option, "A3");
    PRINT_FEATURE_OPTION pairs[] = {{"PaperSize", "A4"}, {"MediaType", "Thick"}};
    DWORD written = 0, result = 0;
    // The paper has a public field within the 188 bytes, the media type has none. Both must be
    // readable as options afterwards, while Duplex keeps its earlier value.
    ASSERT_EQ(helper_->SetOptions(old, cb, FALSE, pairs, 2, &written, &result), S_OK);
    for (auto [feature, expected] :
         {std::pair{"PaperSize", "A4"}, {"MediaType", "Thick"}, {"Duplex", "HORIZONTAL"}}) {
        ASSERT_EQ(helper_->GetOption(old, cb, feature, &option), S_OK);
        EXPECT_STREQ(option, expected) << feature;
    }
    EXPECT_EQ(old->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(old->dmFields & DM_MEDIATYPE, 0u) << "a field past dmSize is not marked set";

    // Shorter than dmFields, or longer than this version: not a DEVMODE the spooler takes.
    for (WORD size : {WORD(offsetof(DEVMODEW, dmFields)), WORD(sizeof(DEVMODEW) + 2)}) {
        // Both sizes tried, 72 and 222, fit into this buffer of 222 bytes, so it is dmSize itself
        // that gets refused and not a short buffer. Refusal is an empty vector.
        std::vector<BYTE> bad(sizeof(DEVMODEW) + 2, 0);
        reinterpret_cast<DEVMODEW*>(bad.data())->dmSize = size;
        EXPECT_TRUE(core_->ConvertDevmode(reinterpret_cast<DEVMODEW*>(bad.data()), DWORD(bad.size()), 0).empty())
            << size;
    }
}

TEST_F(UniHelper, RefusesUnknownFeaturesOptionsAndShortDevmodes)
{
    // A copy of the whole buffer, so that a change in the public, core or plug-in bytes would be
    // seen.
    std::vector<BYTE> before = devmode_;
    DWORD result = 99, written = 99;
    // The first pair is good and the second is not. The call must check all pairs before it
    // writes, or A4 would be left behind.
    EXPECT_EQ(Set({{"PaperSize", "A4"}, {"PaperSize", "Tabloid"}}, TRUE, &result, &written), E_INVALIDARG);
    EXPECT_EQ(Set({{"Stapling", "On"}}, TRUE, &result, &written), E_INVALIDARG);
    EXPECT_EQ(Set({{"PaperSize", nullptr}}, TRUE, &result, &written), E_INVALIDARG);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(devmode_, before) << "a refused call changes nothing";
    PCSTR option = nullptr;
    EXPECT_EQ(helper_->GetOption(Dm(), DmSize(), "Stapling", &option), E_INVALIDARG);
    // One byte less than dmSize and dmDriverExtra together call for.
    EXPECT_EQ(helper_->GetOption(Dm(), DmSize() - 1, "PaperSize", &option), E_INVALIDARG);
    // Too short even for the public part.
    EXPECT_EQ(helper_->GetOption(Dm(), sizeof(DEVMODEW) - 1, "PaperSize", &option), E_INVALIDARG);
    EXPECT_EQ(helper_->SetOptions(Dm(), DmSize(), TRUE, nullptr, 1, &written, &result), E_INVALIDARG);
}

// Duplex printing conflicts with some media types in the sample. The tests follow one conflict
// through reporting, explanation and resolution.
TEST_F(UniHelper, ConflictsAreResolvedOnlyWhenAsked)
{
    DWORD result = 99;
    ASSERT_EQ(Set({{"Duplex", "VERTICAL"}}, TRUE, &result), S_OK);

    // Without resolution the conflict stays and is reported.
    auto saved = devmode_;
    // A conflict that remains is no failure: the call answers S_OK, stores the option and tells of
    // the conflict through result.
    ASSERT_EQ(Set({{"MediaType", "TRANSPARENCY"}}, FALSE, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_REMAINED));
    EXPECT_EQ(Option("Duplex", Dm()), "VERTICAL");
    PCSTR* list = nullptr;
    DWORD n = 0;
    // Lists the Duplex options that the other current choices rule out, including the one now
    // selected. NONE is absent, so it is what resolution can fall back to.
    ASSERT_EQ(helper_->EnumConstrainedOptions(Dm(), DmSize(), "Duplex", &list, &n), S_OK);
    EXPECT_EQ(UniStrings(list, n), (std::vector<std::string>{"VERTICAL", "HORIZONTAL"}));
    const PRINT_FEATURE_OPTION* why = nullptr;
    // The answer names the choice on the other side of the conflict, not the Duplex option asked
    // about.
    ASSERT_EQ(helper_->WhyConstrained(Dm(), DmSize(), "Duplex", "HORIZONTAL", &why, &n), S_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(why[0].pszFeature, "MediaType");
    EXPECT_STREQ(why[0].pszOption, "TRANSPARENCY");

    // With resolution the feature that was not asked for gives way.
    devmode_ = saved;
    // Starts again from VERTICAL with the earlier media type, the same state as for the call
    // without resolution.
    ASSERT_EQ(Set({{"MediaType", "TRANSPARENCY"}}, TRUE, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_RESOLVED));
    EXPECT_EQ(Option("Duplex", Dm()), "NONE");
    EXPECT_EQ(Dm()->dmDuplex, DMDUP_SIMPLEX);

    // Both sides asked for: nothing can give way.
    ASSERT_EQ(Set({{"MediaType", "Labels"}, {"Duplex", "HORIZONTAL"}}, TRUE, &result), S_OK);
    // Both features are named in the call, so neither may be changed, and the result is the same
    // as without resolution.
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_REMAINED));
}

TEST_F(UniHelper, KeepsFontSubstitutions)
{
    // Starts as a non-null pointer, so the null expected next shows that the call wrote its
    // answer. No substitution is S_OK with null, not an error.
    PCWSTR device = u"x";
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(helper_->SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::u16string(device), u"Helvetica");
    // A null device font removes the substitution.
    ASSERT_EQ(helper_->SetFontSubstitution(u"Arial", nullptr), S_OK);
    ASSERT_EQ(helper_->GetFontSubstitution(u"Arial", &device), S_OK);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(helper_->SetFontSubstitution(nullptr, u"Helvetica"), E_INVALIDARG);
}

TEST_F(UniHelper, AFailureInsideTheHelperAnswersEFailAndLeavesItUsable)
{
    DWORD result = 0;
    // Leaves a known paper in the DEVMODE, against which the failed call can be checked.
    ASSERT_EQ(Set({{"PaperSize", "A5"}}, TRUE, &result), S_OK);
    // The fault hits one call only: the next SetOptions fails and the same call after it succeeds.
    ASSERT_TRUE(qvp::printcore::InjectHelperFault(helper_));
    EXPECT_EQ(Set({{"PaperSize", "A3"}}, TRUE, &result), E_FAIL);
    EXPECT_EQ(Option("PaperSize", Dm()), "A5") << "the failed call wrote nothing";
    ASSERT_EQ(Set({{"PaperSize", "A3"}}, TRUE, &result), S_OK);
    EXPECT_EQ(Option("PaperSize", Dm()), "A3");
}

TEST_F(UniHelper, AnswersItsInterfacesOnly)
{
    void* p = nullptr;
    ASSERT_EQ(helper_->QueryInterface(IID_IPrintCoreHelper, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(helper_));
    // A successful QueryInterface hands out a reference of its own, separate from the fixture's.
    static_cast<IUnknown*>(p)->Release();
    EXPECT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperPS, &p), E_NOINTERFACE);
    // A refused query clears the output, which still held the pointer from the query before.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(core_->CreatePSHelper(), nullptr);
    EXPECT_EQ(helper_->CreateInstanceOfMSXMLObject(IID_IUnknown, nullptr, 1, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
}

}  // namespace

namespace {

TEST(UniCore, OpensItsDescriptionByWindowsPath)
{
    // This test does without the fixture, because the description has to lie inside a platform
    // root, where drive_c stands for C:.
    qvtest::TempRoot root;
    std::string folder = root.Path() + "/drive_c/Windows/System32/spool/drivers/x64/3";
    std::filesystem::create_directories(folder);
    // Stored in upper case and opened below in lower case, so the lookup has to ignore case even
    // on a file system that does not.
    std::filesystem::copy_file(qvtest::SourceDir() + "/models/qvsample/qvsample.gpd", folder + "/QVSAMPLE.GPD");
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv,
                                     u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qvsample.gpd", nullptr, 0, 0,
                                     &error);
    ASSERT_NE(core, nullptr) << error;
    EXPECT_EQ(core->Devmode()->dmPaperSize, DMPAPER_LETTER);
    // A network path has no place in the root. The assignment also lets go of the first core, so
    // the null checked next comes from this call.
    core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv, u"\\\\server\\share\\qvsample.gpd", nullptr, 0, 0, &error);
    EXPECT_EQ(core, nullptr);
    EXPECT_NE(error.find("not a path this platform can open"), std::string::npos) << error;
}

}  // namespace
