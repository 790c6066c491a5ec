// The core's user-interface helper: MULTI_SZ lists and attributes with size queries, and SetOptions with its
// conflict flags, over the sample model under both cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// Each string is read up to its zero and the index moves past it: after "A4" at 0 the next string
// starts at 3. An empty string or the end of the buffer ends the list.
std::vector<std::string> SplitMultiSz(const std::vector<char>& buf)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < buf.size() && buf[i];) {
        out.emplace_back(&buf[i]);
        i += out.back().size() + 1;
    }
    return out;
}

// Runs each test once per core. SetUp opens the matching sample description and picks the keywords
// under which that core knows the same settings, so the tests can be written once.
class CoreUi : public ::testing::TestWithParam<qvp::CoreKind> {
protected:
    void SetUp() override
    {
        bool uni = GetParam() == qvp::CoreKind::Unidrv;
        std::string error;
        core_ = qvp::PrintCore::Open(GetParam(),
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample." +
                                                         (uni ? "gpd" : "ppd")),
                                     nullptr, 0, 0, &error);
        // A failed assertion leaves SetUp with ui_ still null, which is why TearDown checks it
        // before the release.
        ASSERT_NE(core_, nullptr) << error;
        ui_ = core_->CreateCoreUI();
        obj_ = core_->UIObject();
        paper_ = uni ? "PaperSize" : "PageSize";
        a4_ = uni ? "A4" : "A4";
        duplex_ = uni ? "VERTICAL" : "DuplexNoTumble";
        transparency_ = uni ? "TRANSPARENCY" : "Transparency";
    }
    void TearDown() override
    {
        // Released here, while core_ is still held: the members are destroyed only after TearDown.
        if (ui_) ui_->Release();
    }
    // Asks with no buffer first, then with exactly the size the helper named.
    std::vector<char> Query(const std::function<HRESULT(PSTR, DWORD, PDWORD)>& call)
    {
        DWORD needed = 0;
        // Asking for the size is itself answered with E_OUTOFMEMORY, not S_OK; the byte count
        // comes back in needed.
        EXPECT_EQ(call(nullptr, 0, &needed), E_OUTOFMEMORY);
        // The filler is not zero, so terminators found later were written by the helper and not
        // left by the allocation.
        std::vector<char> buf(needed, '\x7f');
        // One byte too few must fail and name the same size again. The guard keeps needed - 1 from
        // becoming 0, or wrapping round if needed were 0.
        if (needed > 1) {
            DWORD again = 0;
            EXPECT_EQ(call(buf.data(), needed - 1, &again), E_OUTOFMEMORY);
            EXPECT_EQ(again, needed);
        }
        EXPECT_EQ(call(buf.data(), needed, &needed), S_OK);
        return buf;
    }
    std::string Current(const char* feature)
    {
        // The request is a MULTI_SZ of one feature, with both zeros counted in its size: "Duplex"
        // makes 8 bytes.
        std::string request = std::string(feature) + '\0' + '\0';
        auto buf = Query([&](PSTR b, DWORD cb, PDWORD n) {
            return ui_->GetOptions(obj_, 0, request.data(), DWORD(request.size()), b, cb, n);
        });
        auto pairs = SplitMultiSz(buf);
        // The answer repeats the feature before its option, so exactly two strings are expected;
        // any other count gives a text that matches no option.
        return pairs.size() == 2 ? pairs[1] : "(failed)";
    }

    std::shared_ptr<qvp::PrintCore> core_;
    IPrintCoreUI2* ui_ = nullptr;
    POEMUIOBJ obj_ = nullptr;
    const char *paper_, *a4_, *duplex_, *transparency_;
};

TEST_P(CoreUi, ListsFeaturesAndOptionsWithSizeQueries)
{
    auto features = SplitMultiSz(Query([&](PSTR b, DWORD cb, PDWORD n) { return ui_->EnumFeatures(obj_, 0, b, cb, n); }));
    EXPECT_NE(std::find(features.begin(), features.end(), paper_), features.end());
    EXPECT_NE(std::find(features.begin(), features.end(), "Duplex"), features.end());
    auto options = SplitMultiSz(
        Query([&](PSTR b, DWORD cb, PDWORD n) { return ui_->EnumOptions(obj_, 0, paper_, b, cb, n); }));
    // Both sample descriptions must list ten papers with A4 third; changing either one means
    // changing these checks.
    ASSERT_EQ(options.size(), 10u);
    EXPECT_EQ(options[2], a4_);
    DWORD needed = 0;
    char buf[64];
    // An unknown feature is an invalid argument, not an empty list.
    EXPECT_EQ(ui_->EnumOptions(obj_, 0, "Stapling", buf, sizeof buf, &needed), E_INVALIDARG);
    // The size field is filled in correctly, so a well-formed structure alone is not enough to be
    // accepted.
    OEMUIOBJ other{sizeof(OEMUIOBJ), nullptr};
    EXPECT_EQ(ui_->EnumFeatures(&other, 0, buf, sizeof buf, &needed), E_INVALIDARG) << "another core's object";
    EXPECT_EQ(ui_->EnumFeatures(obj_, 1, buf, sizeof buf, &needed), E_INVALIDARG) << "flags must be 0";
}

TEST_P(CoreUi, CallsTheCoreDoesNotOfferAreRefusedWithADebugLine)
{
    std::vector<std::u16string> debug;
    // The listener refers to the local vector, so the earlier one is put back before the
    // assertions, which may leave the test early.
    auto previous = qvp::SetDebugOutputListener([&](std::u16string_view text) { debug.emplace_back(text); });
    DWORD needed = 0;
    const HRESULT simulation = ui_->QuerySimulationSupport(nullptr, 1, nullptr, 0, &needed);
    // Cleared first, so that the error read after the call can only come from it, and read before
    // the listener is changed back.
    SetLastError(0);
    const BOOL setting = ui_->DrvUpdateUISetting(nullptr, nullptr, 0, 0);
    const DWORD error = GetLastError();
    qvp::SetDebugOutputListener(std::move(previous));
    EXPECT_EQ(simulation, E_NOTIMPL);
    EXPECT_FALSE(setting);
    EXPECT_EQ(error, DWORD(ERROR_NOT_SUPPORTED));
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_NE(debug[0].find(u"QuerySimulationSupport"), std::u16string::npos);
    EXPECT_NE(debug[1].find(u"DrvUpdateUISetting"), std::u16string::npos);
}

TEST_P(CoreUi, AnswersAttributesWithSizeQueries)
{
    DWORD type = 0;
    auto name = Query([&](PSTR b, DWORD cb, PDWORD n) {
        return ui_->GetFeatureAttribute(obj_, 0, "Duplex", "DisplayName", &type, reinterpret_cast<PBYTE>(b), cb, n);
    });
    EXPECT_EQ(type, DWORD(kADT_UNICODE));
    // The size is in bytes: 16 characters and the zero make 17 units, or 34 bytes.
    ASSERT_EQ(name.size(), (std::u16string(u"2-Sided Printing").size() + 1) * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data())), u"2-Sided Printing");

    auto def = Query([&](PSTR b, DWORD cb, PDWORD n) {
        return ui_->GetFeatureAttribute(obj_, 0, paper_, "DefaultOption", &type, reinterpret_cast<PBYTE>(b), cb, n);
    });
    EXPECT_EQ(type, DWORD(kADT_ASCII));
    // The default is reported as the option's keyword, whose spelling differs between the two
    // descriptions, and not as its display name.
    EXPECT_EQ(std::string(def.data()), GetParam() == qvp::CoreKind::Unidrv ? "LETTER" : "Letter");

    DWORD needed = 0;
    BYTE small[4];
    EXPECT_EQ(ui_->GetOptionAttribute(obj_, 0, paper_, "A9", "DisplayName", &type, small, sizeof small, &needed),
              E_INVALIDARG);
    EXPECT_EQ(ui_->GetGlobalAttribute(obj_, 0, "NoSuchKeyword", &type, small, sizeof small, &needed), E_INVALIDARG);
    // The type pointer is required; without it the call is refused.
    EXPECT_EQ(ui_->GetGlobalAttribute(obj_, 0, "ModelName", nullptr, small, sizeof small, &needed), E_INVALIDARG);
}

TEST_P(CoreUi, SetOptionsKeepsOrResolvesConflictsByItsFlag)
{
    // Starts at a value that the checks never expect, so a result left unwritten shows up.
    DWORD result = 99;
    // Joins the items into a MULTI_SZ of feature and option pairs: "Duplex" and "VERTICAL" take 7
    // + 9 bytes and the closing zero makes 17.
    auto set = [&](std::vector<std::string> items, DWORD flags) {
        std::string buf;
        for (const auto& s : items) buf += s + '\0';
        buf += '\0';
        return ui_->SetOptions(obj_, flags, buf.data(), DWORD(buf.size()), &result);
    };
    // The settings build on each other: duplex is accepted first, then transparencies conflict
    // with it, and the keep flag leaves both in place.
    ASSERT_EQ(set({"Duplex", duplex_}, SETOPTIONS_FLAG_KEEP_CONFLICT), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
    ASSERT_EQ(set({"MediaType", transparency_}, SETOPTIONS_FLAG_KEEP_CONFLICT), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_REMAINED));
    EXPECT_EQ(Current("Duplex"), duplex_);
    auto constrained = SplitMultiSz(Query([&](PSTR b, DWORD cb, PDWORD n) {
        return ui_->EnumConstrainedOptions(obj_, 0, "Duplex", b, cb, n);
    }));
    EXPECT_EQ(constrained.size(), 2u);
    auto why = SplitMultiSz(Query([&](PSTR b, DWORD cb, PDWORD n) {
        return ui_->WhyConstrained(obj_, 0, "Duplex", duplex_, b, cb, n);
    }));
    // The reason comes back as the feature and option pair that rules the asked option out.
    EXPECT_EQ(why, (std::vector<std::string>{"MediaType", transparency_}));

    // When resolving, the settings of this call win and the older duplex setting gives way. The
    // paper set in the same call is kept and also reaches the DEVMODE.
    ASSERT_EQ(set({"MediaType", transparency_, paper_, a4_}, SETOPTIONS_FLAG_RESOLVE_CONFLICT), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_CONFLICT_RESOLVED));
    EXPECT_NE(Current("Duplex"), duplex_);
    EXPECT_EQ(Current(paper_), a4_);
    EXPECT_EQ(core_->Devmode()->dmPaperSize, DMPAPER_A4);

    EXPECT_EQ(set({"Duplex", duplex_}, 0), E_INVALIDARG) << "one of the two flags is needed";
    EXPECT_EQ(set({"Duplex"}, SETOPTIONS_FLAG_KEEP_CONFLICT), E_INVALIDARG) << "a feature without its option";
    EXPECT_EQ(set({"Stapling", "On"}, SETOPTIONS_FLAG_KEEP_CONFLICT), E_INVALIDARG);
    const char unterminated[] = {'D', 'u', 'p'};
    // The three bytes hold no zero, so the list must be refused within the given size and not read
    // past it.
    EXPECT_EQ(ui_->SetOptions(obj_, SETOPTIONS_FLAG_KEEP_CONFLICT, unterminated, 3, &result), E_INVALIDARG);
    // The refused calls above have left the paper as it was.
    EXPECT_EQ(Current(paper_), a4_);
}

TEST_P(CoreUi, AFailureInsideTheHelperAnswersEFail)
{
    // The injected fault strikes one call only: the next identical call succeeds, so a failure
    // does not spoil the helper.
    ASSERT_TRUE(qvp::printcore::InjectHelperFault(ui_));
    DWORD needed = 0;
    char buf[4096];
    EXPECT_EQ(ui_->EnumFeatures(obj_, 0, buf, sizeof buf, &needed), E_FAIL);
    EXPECT_EQ(ui_->EnumFeatures(obj_, 0, buf, sizeof buf, &needed), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothCores, CoreUi, ::testing::Values(qvp::CoreKind::Unidrv, qvp::CoreKind::PostScript),
                         [](const auto& info) { return info.param == qvp::CoreKind::Unidrv ? "Unidrv" : "PostScript"; });

TEST(CoreUiPostScript, PSMemoryBufferOfTheSettingsFacadeReachesTheCore)
{
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::PostScript,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.ppd"),
                                     nullptr, 0, 0, &error);
    ASSERT_NE(core, nullptr) << error;
    IPrintCoreUI2* ui = core->CreateCoreUI();
    // "%PSMemory", its zero, the value at offset 10, two zeros: value length + 12 bytes.
    char buf[64] = {};
    // Ten bytes are the nine characters and their zero. The value fills bytes 10 to 13, and bytes
    // 14 and 15 are zeros from the initialisation, 16 in all.
    std::memcpy(buf, "%PSMemory", 10);
    std::memcpy(buf + 10, "4096", 4);
    DWORD result = 99;
    EXPECT_EQ(ui->SetOptions(core->UIObject(), SETOPTIONS_FLAG_KEEP_CONFLICT, buf, 4 + 12, &result), S_OK);
    EXPECT_EQ(result, DWORD(SETOPTIONS_RESULT_NO_CONFLICT));
    IPrintCoreHelperPS* ps = core->CreatePSHelper();
    PCSTR option = nullptr;
    // Read back through the other interface, which shows that the value is held by the core and
    // not just by the helper that set it.
    ASSERT_EQ(ps->GetOption(nullptr, 0, "%PSMemory", &option), S_OK);
    EXPECT_STREQ(option, "4096");
    ps->Release();
    ui->Release();
}

TEST(CoreUiUnidrv, AnswersGpdEntriesByKeyword)
{
    std::string error;
    auto core = qvp::PrintCore::Open(qvp::CoreKind::Unidrv,
                                     qvp::ImportHostPath(qvtest::SourceDir() + "/models/qvsample/qvsample.gpd"),
                                     nullptr, 0, 0, &error);
    ASSERT_NE(core, nullptr) << error;
    IPrintCoreUI2* ui = core->CreateCoreUI();
    DWORD type = 0, needed = 0;
    SIZE size{};
    ASSERT_EQ(ui->GetOptionAttribute(core->UIObject(), 0, "PaperSize", "A4", "PageDimensions", &type,
                                     reinterpret_cast<PBYTE>(&size), sizeof size, &needed),
              S_OK);
    EXPECT_EQ(type, DWORD(kADT_SIZE));
    // In master units of 1200 to the inch: 9921 / 1200 x 25.4 is about 210 mm, and 14031 gives
    // about 297 mm, the A4 sheet.
    EXPECT_EQ(size.cx, 9921);
    EXPECT_EQ(size.cy, 14031);
    ASSERT_EQ(ui->GetGlobalAttribute(core->UIObject(), 0, "MasterUnits", &type, reinterpret_cast<PBYTE>(&size),
                                     sizeof size, &needed),
              S_OK);
    // The same structure is used again, so 1200 must have been written by this call; the one
    // before left 9921.
    EXPECT_EQ(size.cx, 1200);
    ui->Release();
}

}  // namespace
