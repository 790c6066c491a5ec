// The core's side of a user-interface plug-in's private DEVMODE part, under both cores: the calls in the
// core's order, what each call is handed, and how a refusal or a foreign part ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvplatform/OemUIObject.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// The same value answers the core's signature question in GetInfo and heads each part DEFAULT
// writes, so the core can match a part to this plug-in.
constexpr DWORD kSignature = 0x54534554;  // 'TEST'
// The header takes three DWORDs, 12 bytes, so the marker is byte 12 of the 40; the plug-in leaves
// the bytes after it alone.
constexpr DWORD kPartSize = 40;

// A plug-in whose part is its header and a marker byte per call: DEFAULT writes 'D', CONVERT copies the input's
// marker and adds 1, MERGE copies the converted marker and adds 16. It notes the calls it gets.
class FakePlugIn final : public qvp::OemUIObject {
public:
    // One letter per call in order of arrival. DefaultDevmodeWith adds to it as well, so a test
    // clears it before the call it wants to look at.
    std::string calls;
    // SIZE reports this and DEFAULT insists on getting it back; a test changes it to report sizes
    // a DEVMODE cannot hold.
    DWORD size = kPartSize;
    HRESULT refuse = S_OK;  // answered by CONVERT
    BYTE convertedIn = 0;   // the marker CONVERT was handed

    HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buffer, DWORD cb, PDWORD needed) override
    {
        // The signature is the one question answered; any other mode, or a buffer below four
        // bytes, is an error.
        if (mode != OEMGI_GETSIGNATURE || cb < sizeof(DWORD)) return E_INVALIDARG;
        std::memcpy(buffer, &kSignature, sizeof kSignature);
        *needed = sizeof kSignature;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* helper) override
    {
        // A lower-case letter marks a null helper, so expecting "PSD" also checks that the core
        // handed over a real one.
        calls += helper ? "P" : "p";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM param) override
    {
        // Both pointers lead to the start of the plug-in's own part, not of the DEVMODE. The input
        // is read by CONVERT and MERGE alone.
        auto* out = static_cast<BYTE*>(param->pOEMDMOut);
        auto* in = static_cast<const BYTE*>(param->pOEMDMIn);
        switch (mode) {
        case OEMDM_SIZE:
            calls += "S";
            // cbBufSize is the answer here, while in DEFAULT it is the size of the buffer the core
            // provides.
            param->cbBufSize = size;
            return S_OK;
        case OEMDM_DEFAULT: {
            calls += "D";
            // A buffer of another size than SIZE asked for fails the call, which shows up as an
            // empty DEVMODE in the test.
            if (param->cbBufSize != size) return E_FAIL;
            OEM_DMEXTRAHEADER h{size, kSignature, 1};
            std::memcpy(out, &h, sizeof h);
            out[sizeof h] = 'D';
            param->pPublicDMOut->dmCopies = 3;  // a public field the plug-in's default changes
            return S_OK;
        }
        case OEMDM_CONVERT:
            calls += "C";
            // Noted before the refusal below, so the marker is known even when the call fails.
            convertedIn = in[sizeof(OEM_DMEXTRAHEADER)];
            if (FAILED(refuse)) return refuse;
            // Adding 1 here and 16 in MERGE makes the path readable from the result: +1 means
            // converted only, +17 converted and then merged.
            out[sizeof(OEM_DMEXTRAHEADER)] = static_cast<BYTE>(convertedIn + 1);
            return S_OK;
        case OEMDM_MERGE:
            calls += "M";
            // The marker already in the output is overwritten, not added to, so a merged result
            // depends on the converted part and not on the default's 'D'.
            out[sizeof(OEM_DMEXTRAHEADER)] = static_cast<BYTE>(in[sizeof(OEM_DMEXTRAHEADER)] + 16);
            return S_OK;
        }
        return E_NOTIMPL;
    }
};

class PlugInDevmode : public ::testing::TestWithParam<qvp::CoreKind> {
protected:
    // Runs once per test and core. A failed ASSERT here keeps the test body from running, so the
    // tests can use core_ without a null check.
    void SetUp() override
    {
        const bool uni = GetParam() == qvp::CoreKind::Unidrv;
        std::string error;
        core_ = qvp::PrintCore::Open(GetParam(),
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample." +
                                                         (uni ? "gpd" : "ppd")),
                                     nullptr, 0, 0, &error);
        ASSERT_NE(core_, nullptr) << error;
        plugIn_.Attach(new FakePlugIn);
    }
    // Builds the DEVMODE most tests start from. It uses EXPECT because ASSERT returns without a
    // value and cannot stand in a function that returns a vector; on failure the result is empty.
    std::vector<BYTE> Default()
    {
        std::string error;
        std::vector<BYTE> dm = core_->DefaultDevmodeWith(plugIn_.get(), nullptr, u"P", &error);
        EXPECT_FALSE(dm.empty()) << error;
        return dm;
    }
    // Counts from the end, since the plug-in's part comes last: 40 - 12 = 28 bytes before the end,
    // however large the core's own part is. The DEVMODE must hold a part of kPartSize.
    static BYTE Marker(const std::vector<BYTE>& dm) { return dm[dm.size() - kPartSize + sizeof(OEM_DMEXTRAHEADER)]; }

    // Declared first, so it is built before the core and the plug-in and destroyed after them.
    qvtest::TempRoot root_;
    std::shared_ptr<qvp::PrintCore> core_;
    qvp::ComPtr<FakePlugIn> plugIn_;
};

TEST_P(PlugInDevmode, DefaultPutsThePlugInsPartBehindTheCoresAndKeepsItsPublicChanges)
{
    std::vector<BYTE> dm = Default();
    ASSERT_EQ(dm.size(), sizeof(DEVMODEW) + core_->CoreExtraSize() + kPartSize);
    EXPECT_EQ(plugIn_->calls, "PSD");
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    // dmDriverExtra covers both private parts, the core's and the plug-in's, but not the public
    // DEVMODEW.
    EXPECT_EQ(pub->dmDriverExtra, core_->CoreExtraSize() + kPartSize);
    EXPECT_EQ(pub->dmCopies, 3);
    EXPECT_EQ(Marker(dm), 'D');
}

TEST_P(PlugInDevmode, APartSizeNoDevmodeCanHoldIsRefused)
{
    // No part at all, one byte short of the 12-byte header, and 65536, one more than the WORD
    // dmDriverExtra can express.
    for (DWORD size : {DWORD{0}, DWORD{sizeof(OEM_DMEXTRAHEADER) - 1}, DWORD{0x10000}}) {
        plugIn_->size = size;
        std::string error;
        EXPECT_TRUE(core_->DefaultDevmodeWith(plugIn_.get(), nullptr, u"P", &error).empty()) << size;
        EXPECT_NE(error.find("does not fit"), std::string::npos) << error;
    }
}

TEST_P(PlugInDevmode, TakingInConvertsTheCallersPartAndMergesItIntoTheDefault)
{
    std::vector<BYTE> app = Default();
    // Differs from the default's 'D', so the result shows whose part was converted.
    app[app.size() - kPartSize + sizeof(OEM_DMEXTRAHEADER)] = 'a';
    plugIn_->calls.clear();
    std::string error, note;
    std::vector<BYTE> out = core_->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P",
                                                     reinterpret_cast<const DEVMODEW*>(app.data()),
                                                     static_cast<DWORD>(app.size()), true, &error, &note);
    ASSERT_FALSE(out.empty()) << error;
    // The default is built in full first (PSD), because MERGE needs it as the target for the
    // converted part.
    EXPECT_EQ(plugIn_->calls, "PSDCM");
    EXPECT_EQ(plugIn_->convertedIn, 'a');
    // 'a' is 97: CONVERT makes it 98 and MERGE 114.
    EXPECT_EQ(Marker(out), 'a' + 1 + 16);
    EXPECT_TRUE(note.empty()) << note;

    // Without the merge, the converted part is the answer.
    out = core_->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P", reinterpret_cast<const DEVMODEW*>(app.data()),
                                   static_cast<DWORD>(app.size()), false, &error, &note);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(Marker(out), 'a' + 1);
}

TEST_P(PlugInDevmode, APartTheCoreCannotTrustIsNotHandedToThePlugIn)
{
    struct Case {
        const char* what;
        size_t at;  // offset from the part's start
        DWORD value;
    };
    // Each row spoils one header field of an otherwise valid part: a size of 41 runs one byte past
    // the 40 that are there, and 4 does not even cover the header.
    const Case cases[] = {
        {"another plug-in's signature", offsetof(OEM_DMEXTRAHEADER, dwSignature), 0x12345678},
        {"a size past the driver data", offsetof(OEM_DMEXTRAHEADER, dwSize), kPartSize + 1},
        {"a size shorter than its header", offsetof(OEM_DMEXTRAHEADER, dwSize), 4},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> app = Default();
        std::memcpy(app.data() + app.size() - kPartSize + c.at, &c.value, sizeof c.value);
        plugIn_->calls.clear();
        std::string error, note;
        std::vector<BYTE> out = core_->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P",
                                                         reinterpret_cast<const DEVMODEW*>(app.data()),
                                                         static_cast<DWORD>(app.size()), true, &error, &note);
        // A foreign part is no error: the caller still gets a DEVMODE, with the plug-in's default
        // part, and learns of the loss from the note.
        ASSERT_FALSE(out.empty()) << c.what << ": " << error;
        EXPECT_EQ(plugIn_->calls, "PSD") << c.what;
        EXPECT_EQ(Marker(out), 'D') << c.what;
        EXPECT_NE(note.find("no private part"), std::string::npos) << c.what;
    }
}

TEST_P(PlugInDevmode, ARefusedPartOrAMalformedDevmodeGivesNothing)
{
    std::vector<BYTE> app = Default();
    plugIn_->refuse = E_INVALIDARG;
    std::string error, note;
    EXPECT_TRUE(core_
                    ->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P", reinterpret_cast<const DEVMODEW*>(app.data()),
                                        static_cast<DWORD>(app.size()), true, &error, &note)
                    .empty());
    EXPECT_NE(error.find("refuses"), std::string::npos) << error;

    // A DEVMODE whose sizes are wrong is named with the field that is wrong. The shortest public part ends with
    // dmFields (64 bytes of name, four WORDs, a DWORD: 76 bytes); the longest is 220 bytes.
    plugIn_->refuse = S_OK;
    // The refusal is lifted above, so the failures that follow can come from the sizes alone.
    const auto* dm = reinterpret_cast<const DEVMODEW*>(app.data());
    // Taken from the DEVMODE itself, as the core's share of the driver data is not a fixed number
    // in this test.
    const std::string extra = std::to_string(dm->dmDriverExtra);
    struct Case {
        WORD dmSize;
        // The length told to the core, not that of the vector: the row with 60 still passes the
        // whole buffer.
        DWORD bytes;
        std::string expected;
    } cases[] = {
        {dm->dmSize, static_cast<DWORD>(app.size() - 1),
         "is not a DEVMODE: its dmSize 220 and dmDriverExtra " + extra + " pass the end of its " +
             std::to_string(app.size() - 1) + " bytes"},
        {72, static_cast<DWORD>(app.size()), "is not a DEVMODE: its dmSize 72 is below the 76 bytes of the shortest"},
        {221, static_cast<DWORD>(app.size()),
         "is not a DEVMODE: its dmSize 221 is above the 220 bytes of the longest"},
        {dm->dmSize, 60, "is not a DEVMODE: its 60 bytes are fewer than the 76 bytes of the shortest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh copy per row, so one row's dmSize does not carry over to the next.
        std::vector<BYTE> bad = app;
        reinterpret_cast<DEVMODEW*>(bad.data())->dmSize = c.dmSize;
        EXPECT_TRUE(core_
                        ->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P",
                                            reinterpret_cast<const DEVMODEW*>(bad.data()), c.bytes, true, &error,
                                            &note)
                        .empty());
        // rfind from position 0 matches at the start only; the message may go on after the
        // expected text.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

// The device's name is the core's to write, as Windows' cores write it: the printer's name, cut to 31 characters,
// whatever name the application's DEVMODE held. A paper number no paper of the printer has leaves the core's
// paper as it was; neither it nor the name reaches the core's settings.
TEST_P(PlugInDevmode, TakingInWritesThePrintersNameAndLeavesAnUnknownPaperOut)
{
    const bool uni = GetParam() == qvp::CoreKind::Unidrv;
    std::vector<BYTE> app = Default();
    auto* pub = reinterpret_cast<DEVMODEW*>(app.data());
    const std::u16string other = u"Another printer";
    // Clears the whole field first, so nothing of the old name is left behind the new one and it
    // ends in a null.
    std::fill(std::begin(pub->dmDeviceName), std::end(pub->dmDeviceName), u'\0');
    std::copy(other.begin(), other.end(), pub->dmDeviceName);
    pub->dmPaperSize = 9999;
    // The bit marks the paper as set by the application; 9999 is thus a request the core must
    // weigh, not a field it can skip.
    pub->dmFields |= DM_PAPERSIZE;
    const std::u16string longName = u"A printer whose name is longer than the field";
    const struct {
        std::u16string name;
        // The 45 characters of the long name come out as the first 31, leaving the last of the 32
        // places for the null.
        std::u16string expected;
    } kCases[] = {
        {u"P", u"P"},
        {longName, longName.substr(0, CCHDEVICENAME - 1)},
        {u"", other},  // no name given: the caller's stands
    };
    // Both cores' helpers are held through their common interface, so the GetOption call below
    // serves either; just the feature's name differs.
    qvp::ComPtr<IPrintCoreHelper> helper;
    if (uni) helper.Attach(core_->CreateUniHelper());
    else helper.Attach(core_->CreatePSHelper());
    for (const auto& c : kCases) {
        std::string error, note;
        std::vector<BYTE> out = core_->TakeInDevmodeWith(plugIn_.get(), nullptr, c.name,
                                                         reinterpret_cast<const DEVMODEW*>(app.data()),
                                                         static_cast<DWORD>(app.size()), true, &error, &note);
        ASSERT_FALSE(out.empty()) << error;
        const auto* merged = reinterpret_cast<const DEVMODEW*>(out.data());
        // Takes all 32 characters by count, so the read stays in the field even if the null were
        // absent; the next line cuts at the first null.
        const std::u16string name(merged->dmDeviceName, CCHDEVICENAME);
        EXPECT_EQ(name.substr(0, name.find(u'\0')), c.expected);
        EXPECT_EQ(merged->dmDeviceName[CCHDEVICENAME - 1], u'\0');
        PCSTR paper = nullptr;
        ASSERT_EQ(helper->GetOption(merged, static_cast<DWORD>(out.size()), uni ? "PaperSize" : "PageSize", &paper),
                  S_OK);
        EXPECT_STREQ(paper, uni ? "LETTER" : "Letter") << "the description's default paper";
        EXPECT_EQ(merged->dmPaperSize, DMPAPER_LETTER);
    }
}

// After a merge the public fields follow the settings the DEVMODE carries: an application's DEVMODE whose core
// settings changed while its public fields stayed behind (their dmFields bits clear) comes out with public
// fields that say what the settings say; a field the application did set (the copies) stands.
TEST_P(PlugInDevmode, AfterAMergeThePublicFieldsFollowTheSettings)
{
    const bool uni = GetParam() == qvp::CoreKind::Unidrv;
    std::vector<BYTE> app = Default();
    // The same three settings in each description's own words: GPD names for Unidrv, PPD names for
    // PostScript.
    std::vector<PRINT_FEATURE_OPTION> pairs = {{uni ? "PaperSize" : "PageSize", "A3"},
                                               {"Duplex", uni ? "VERTICAL" : "DuplexNoTumble"},
                                               {uni ? "ColorMode" : "ColorModel", uni ? "Mono" : "Gray"}};
    if (uni) pairs.push_back({"Orientation", "LANDSCAPE_CC90"});
    qvp::ComPtr<IPrintCoreHelper> helper;
    if (uni) helper.Attach(core_->CreateUniHelper());
    else helper.Attach(core_->CreatePSHelper());
    DWORD written = 0, result = 0;
    // Writes the options into the core's private part of the application's DEVMODE, which the
    // merge later reads.
    ASSERT_EQ(helper->SetOptions(reinterpret_cast<DEVMODEW*>(app.data()), static_cast<DWORD>(app.size()), FALSE,
                                 pairs.data(), static_cast<DWORD>(pairs.size()), &written, &result),
              S_OK);
    auto* pub = reinterpret_cast<DEVMODEW*>(app.data());
    // From here the public fields are made to contradict those settings, whatever SetOptions left
    // in them.
    pub->dmPaperSize = DMPAPER_LETTER;
    pub->dmOrientation = DMORIENT_PORTRAIT;
    pub->dmDuplex = DMDUP_SIMPLEX;
    pub->dmColor = DMCOLOR_COLOR;
    pub->dmFields &= ~static_cast<DWORD>(DM_PAPERSIZE | DM_ORIENTATION | DM_DUPLEX | DM_COLOR);
    // Not the 3 of the plug-in's default, so a 4 in the result can only be the application's.
    pub->dmCopies = 4;
    pub->dmFields |= DM_COPIES;

    std::string error, note;
    std::vector<BYTE> out = core_->TakeInDevmodeWith(plugIn_.get(), nullptr, u"P",
                                                     reinterpret_cast<const DEVMODEW*>(app.data()),
                                                     static_cast<DWORD>(app.size()), true, &error, &note);
    ASSERT_FALSE(out.empty()) << error;
    const auto* merged = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(merged->dmPaperSize, DMPAPER_A3);
    EXPECT_EQ(merged->dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(merged->dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(merged->dmCopies, 4);
    // Orientation was set as an option for Unidrv alone, so there is nothing to compare under
    // PostScript.
    if (uni) {
        EXPECT_EQ(merged->dmOrientation, DMORIENT_LANDSCAPE);
    }
    // The paper, duplex and color bits were cleared on the way in, so the merge must have set them
    // again. The mask leaves other bits out of the comparison.
    EXPECT_EQ(merged->dmFields & (DM_PAPERSIZE | DM_DUPLEX | DM_COLOR | DM_COPIES),
              DWORD{DM_PAPERSIZE | DM_DUPLEX | DM_COLOR | DM_COPIES});
}

INSTANTIATE_TEST_SUITE_P(BothCores, PlugInDevmode,
                         ::testing::Values(qvp::CoreKind::Unidrv, qvp::CoreKind::PostScript), [](const auto& info) {
                             // Names the runs after the core instead of by index; gtest needs
                             // these names to be unique and free of spaces.
                             return info.param == qvp::CoreKind::Unidrv ? "Unidrv" : "PostScript";
                         });

}  // namespace
