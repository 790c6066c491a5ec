#include "framework/devcaps/DevCapsHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/devcaps/DevCap_InputBinCaps.h"
#include "framework/devcaps/PaperDimension.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/PrinterUserKey.h"
#include "support/MapDeviceModelMgr.h"
#include "support/SampleManager.h"
#include "windows.h"

namespace {

using Qvpf::CDevCaps_Handler;

// One question as an application asks it: the count, then the data into a buffer of exactly that many
// elements (with a guard behind it). The handler's second pass, the model bound.
struct Answer {
    bool answered = false;
    DWORD result = 0;
    std::vector<BYTE> data;
};

Answer Ask(CDevCaps_Handler& handler, WORD index, size_t elementSize, bool pass = true)
{
    Answer a;
    a.answered = handler.GetCapability(pass, index, nullptr, 0, &a.result);
    if (!a.answered || !elementSize) return a;
    std::vector<BYTE> buffer(elementSize * a.result + 16, 0xAB);
    DWORD again = 0;
    a.answered = handler.GetCapability(pass, index, buffer.data(), 0, &again);
    EXPECT_EQ(again, a.result);
    for (size_t i = elementSize * a.result; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAB) << "guard " << i;
    a.data.assign(buffer.begin(), buffer.begin() + elementSize * a.result);
    return a;
}

std::vector<WORD> Words(const Answer& a)
{
    std::vector<WORD> w(a.data.size() / 2);
    if (!w.empty()) std::memcpy(w.data(), a.data.data(), a.data.size());
    return w;
}

std::vector<std::pair<int32_t, int32_t>> Pairs(const Answer& a)
{
    std::vector<std::pair<int32_t, int32_t>> p;
    for (size_t i = 0; i + 8 <= a.data.size(); i += 8) {
        int32_t v[2];
        std::memcpy(v, a.data.data() + i, 8);
        p.emplace_back(v[0], v[1]);
    }
    return p;
}

std::u16string Name(const Answer& a, size_t at, size_t units)
{
    std::u16string n(units, u'\0');
    std::memcpy(n.data(), a.data.data() + at * units * 2, units * 2);
    return n.substr(0, n.find(u'\0'));
}

class DevCapsHandlerTest : public qvtest::SampleManagerTest {
protected:
    // The sample printer under the PostScript core: the same description over its PPD.
    std::unique_ptr<qvhost::BoundManager> OpenPostScript()
    {
        CopySample("qvsample.ppd");
        std::string error;
        auto ps = qvhost::BoundManager::Open(description_, printer_, qvp::CoreKind::PostScript,
                                             qvp::ImportHostPath(DriverPath("qvsample.ppd")), &error);
        EXPECT_NE(ps, nullptr) << error;
        if (ps) {
            EXPECT_EQ(ps->Manager().Initialize(1), S_OK);
        }
        return ps;
    }
};

// The answers of the sample description under the Unidrv core. Sizes are the description's
// "*PageDimensions:" in 1200ths of an inch, as tenths of a millimetre rounded (A4 9921 x 14031 -> 2100 x 2970).
TEST_F(DevCapsHandlerTest, UnidrvAnswersFollowTheSampleDescription)
{
    CDevCaps_Handler handler(&Manager(), false, printer_, true);

    const Answer papers = Ask(handler, DC_PAPERS, 2);
    ASSERT_TRUE(papers.answered);
    EXPECT_EQ(Words(papers), (std::vector<WORD>{9, 1, 8, 11, 27, 256}));
    const Answer sizes = Ask(handler, DC_PAPERSIZE, 8);
    ASSERT_EQ(sizes.result, 6u);
    EXPECT_EQ(Pairs(sizes)[0], std::make_pair(2100, 2970));
    EXPECT_EQ(Pairs(sizes)[2], std::make_pair(2970, 4200));  // A3
    const Answer names = Ask(handler, DC_PAPERNAMES, 128);
    ASSERT_EQ(names.result, 6u);
    EXPECT_EQ(Name(names, 0, 64), u"A4 (210 x 297 mm)");  // display names under Unidrv
    EXPECT_EQ(Name(names, 5, 64), u"Custom Size");

    const Answer resolutions = Ask(handler, DC_ENUMRESOLUTIONS, 8);
    EXPECT_EQ(Pairs(resolutions), (std::vector<std::pair<int32_t, int32_t>>{{300, 300}, {600, 600}, {1200, 1200}}));

    struct Value {
        WORD index;
        DWORD result;
    };
    const Value values[] = {
        {DC_MAXEXTENT, 2970 + 65536u * 4200},  // widest A3, longest A3
        {DC_MINEXTENT, 1100 + 65536u * 2100},  // narrowest the envelope, shortest A5
        {DC_DUPLEX, 1},                        // "DuplexOption" True
        {DC_STAPLE, 1},                        // "Finisher" BFinisher
        {DC_COLORDEVICE, 1},                   // "pfsst_ImagerType" Color
        {DC_COLLATE, 1},
        {DC_ORIENTATION, 90},
        {DC_TRUETYPE, 7},
        {DC_NUP, 1},
    };
    for (const auto& v : values) {
        const Answer a = Ask(handler, v.index, 0);
        EXPECT_TRUE(a.answered) << v.index;
        EXPECT_EQ(a.result, v.result) << v.index;
    }
    // The sample's paper sources by their "*DdmMap:" numbers (DMBIN_AUTO, the trays from 257, DMBIN_MANUAL) and
    // display names.
    EXPECT_EQ(Words(Ask(handler, DC_BINS, 2)), (std::vector<WORD>{7, 257, 258, 259, 260, 4}));
    const Answer binNames = Ask(handler, DC_BINNAMES, 2 * CCHBINNAME);
    ASSERT_EQ(binNames.result, 6u);
    EXPECT_EQ(Name(binNames, 0, CCHBINNAME), u"Auto Select");
    EXPECT_EQ(Name(binNames, 5, CCHBINNAME), u"Bypass Tray");
    // Not the plug-in's to answer.
    EXPECT_FALSE(Ask(handler, DC_COPIES, 0).answered);
}

TEST_F(DevCapsHandlerTest, PostScriptAnswersFollowTheSampleDescription)
{
    auto ps = OpenPostScript();
    ASSERT_NE(ps, nullptr);
    CDevCaps_Handler handler(&ps->Manager(), true, printer_, true);
    const Answer papers = Ask(handler, DC_PAPERS, 2);
    ASSERT_TRUE(papers.answered);
    // The custom size closes the list, sized as the default paper: the PPD's Letter, 612 x 792 points.
    EXPECT_EQ(Words(papers).back(), 256);
    EXPECT_EQ(Words(papers).front(), 9);
    const Answer sizes = Ask(handler, DC_PAPERSIZE, 8);
    EXPECT_EQ(Pairs(sizes).back(), std::make_pair(2159, 2794));
    const Answer names = Ask(handler, DC_PAPERNAMES, 128);
    EXPECT_EQ(Name(names, names.result - 1, 64), u"Custom Size");

    EXPECT_EQ(Ask(handler, DC_DUPLEX, 0).result, 1u);
    EXPECT_EQ(Ask(handler, DC_STAPLE, 0).result, 1u);
    // Collate under PostScript: the first pass never answers; the second reads spooling and storage.
    DWORD result = 0;
    EXPECT_FALSE(handler.GetCapability(false, DC_COLLATE, nullptr, 0, &result));
    EXPECT_TRUE(handler.GetCapability(true, DC_COLLATE, nullptr, 0, &result));
    // Unidrv-only indices have no object under PostScript.
    EXPECT_FALSE(Qvpf::IsHandledDeviceCapability(DC_BINS, true));
    EXPECT_TRUE(Qvpf::IsHandledDeviceCapability(DC_COLORDEVICE, false));
    EXPECT_EQ(handler.FindDevCap(DC_COLORDEVICE), nullptr);
}

// Once the printer has a default DEVMODE, a device refresh works on a manager of its own over a copy of it. That
// manager keeps the plug-in's settings like any other, so the printer-data features (the duplex unit, the
// finisher) read as they are: a private part of another layout gives the description's defaults, never a
// failed read, and every entry is kept.
TEST_F(DevCapsHandlerTest, DeviceRefreshOverThePrintersDefaultDevmodeReadsItsSettings)
{
    for (const bool foreignPart : {false, true}) {
        SCOPED_TRACE(foreignPart ? "private part of another layout" : "private part of this layout");
        const DEVMODEW* dm = Manager().GetPublicDevmode();
        ASSERT_NE(dm, nullptr);
        std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(dm),
                               reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        auto* devmode = reinterpret_cast<DEVMODEW*>(copy.data());
        const auto part = Qvpf::FindOEMDevmode(devmode, copy.size(), Qvpf::CoreKind::Unidrv);
        ASSERT_TRUE(part.has_value());
        if (foreignPart) part->data[0] ^= 0xFF;  // the signature's first byte
        PRINTER_INFO_8W level8{devmode};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&level8), 0)) << GetLastError();

        std::vector<WORD> failed;
        {
            Qvpf::CDevCaps_HandlerForDevice device(&Manager(), false, printer_);
            ASSERT_TRUE(device.OwnsManager());
            failed = device.RefreshCapabilities(Qvpf::kCapsRefreshIndices, int(std::size(Qvpf::kCapsRefreshIndices)),
                                                Qvpf::kCapsStorePrinter, false);
        }
        EXPECT_EQ(failed, std::vector<WORD>{});
        CDevCaps_Handler cold(nullptr, false, printer_, true);
        EXPECT_EQ(Ask(cold, DC_DUPLEX, 0, /*pass=*/false).result, 1u);
        EXPECT_EQ(Ask(cold, DC_STAPLE, 0, /*pass=*/false).result, 1u);
    }
}

// A refresh names each entry it could not compute or store; an index whose object keeps no entries (collation
// under Unidrv) is not one of them, and a staple answer is always computed (no finisher read counts as none).
TEST_F(DevCapsHandlerTest, RefreshNamesTheEntriesItCouldNotKeep)
{
    qvtest::MapDeviceModelMgr bare;  // knows no feature: "DuplexOption" cannot be read
    CDevCaps_Handler handler(&bare, false, printer_, true);
    const WORD indices[] = {DC_DUPLEX, DC_STAPLE, DC_COLLATE};
    EXPECT_EQ(handler.RefreshCapabilities(indices, 3, Qvpf::kCapsStorePrinter, false), std::vector<WORD>{DC_DUPLEX});
}

// A refresh into printer data lets a later handler, without any device model, answer in the first pass.
TEST_F(DevCapsHandlerTest, SecondHandlerAnswersFromTheCacheWithoutAModel)
{
    {
        Qvpf::CDevCaps_HandlerForDevice device(&Manager(), false, printer_);
        device.RefreshCapabilities(Qvpf::kCapsRefreshIndices, int(std::size(Qvpf::kCapsRefreshIndices)),
                                   Qvpf::kCapsStorePrinter, false);
    }
    CDevCaps_Handler cold(nullptr, false, printer_, true);
    struct Value {
        WORD index;
        DWORD result;
    };
    for (const Value v : {Value{DC_DUPLEX, 1}, Value{DC_STAPLE, 1}, Value{DC_COLORDEVICE, 1},
                          Value{DC_MAXEXTENT, 2970 + 65536u * 4200}, Value{DC_MINEXTENT, 1100 + 65536u * 2100}}) {
        const Answer a = Ask(cold, v.index, 0, /*pass=*/false);
        EXPECT_TRUE(a.answered) << v.index;
        EXPECT_EQ(a.result, v.result) << v.index;
    }
    const Answer resolutions = Ask(cold, DC_ENUMRESOLUTIONS, 8, /*pass=*/false);
    EXPECT_EQ(Pairs(resolutions), (std::vector<std::pair<int32_t, int32_t>>{{300, 300}, {600, 600}, {1200, 1200}}));
    // Papers need a forms database whose time was recorded: without one the first pass leaves them.
    DWORD result = 0;
    EXPECT_FALSE(cold.GetCapability(false, DC_PAPERS, nullptr, 0, &result));
}

// The caller sized its buffer from the count; another process then stored a longer list. The data question
// neither takes the longer stored list nor writes beyond the count it was told.
TEST_F(DevCapsHandlerTest, DataQuestionNeverExceedsTheCountQuestion)
{
    CDevCaps_Handler refresh(&Manager(), false, printer_, true);
    const WORD index = DC_ENUMRESOLUTIONS;
    refresh.RefreshCapabilities(&index, 1, Qvpf::kCapsStorePrinter, false);

    CDevCaps_Handler handler(&Manager(), false, printer_, true);
    DWORD count = 0;
    ASSERT_TRUE(handler.GetCapability(false, DC_ENUMRESOLUTIONS, nullptr, 0, &count));
    ASSERT_EQ(count, 3u);

    Qvpf::CDevCapsCache other(printer_, true);
    std::vector<int32_t> longer(2 * 7, 300);
    ASSERT_TRUE(other.StorePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", reinterpret_cast<const BYTE*>(longer.data()),
                                        DWORD(longer.size() * 4), 7));

    std::vector<BYTE> buffer(8 * count + 32, 0xAB);
    DWORD result = 0;
    EXPECT_FALSE(handler.GetCapability(false, DC_ENUMRESOLUTIONS, buffer.data(), 0, &result));
    ASSERT_TRUE(handler.GetCapability(true, DC_ENUMRESOLUTIONS, buffer.data(), 0, &result));
    EXPECT_EQ(result, 3u);
    for (size_t i = 8 * count; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;

    // Even a model list longer than the count is cut to it: a model with three resolutions.
    qvtest::MapDeviceModelMgr model;
    model.AddFeature("Resolution", {"DPI300", "DPI600", "DPI1200"});
    CDevCaps_Handler small(&model, false, printer_, true);
    ASSERT_TRUE(small.GetCapability(false, DC_ENUMRESOLUTIONS, nullptr, 0, &count));
    EXPECT_EQ(count, 7u);  // the other process's list, whole
    other.StorePrinterEntry(u"DC_ENUMRESOLUTIONS_LONGTIME", nullptr, 0, 1);
    DWORD one = 0;
    ASSERT_TRUE(small.GetCapability(false, DC_ENUMRESOLUTIONS, nullptr, 0, &one));
    ASSERT_EQ(one, 1u);
    std::vector<BYTE> single(8 + 32, 0xAB);
    ASSERT_TRUE(small.GetCapability(true, DC_ENUMRESOLUTIONS, single.data(), 0, &result));
    EXPECT_EQ(result, 1u);
    for (size_t i = 8; i < single.size(); ++i) ASSERT_EQ(single[i], 0xAB) << i;
}

TEST_F(DevCapsHandlerTest, ChangedOnlyRefreshFollowsTheFlagsAndResetsThem)
{
    CDevCaps_Handler handler(&Manager(), false, printer_, true);
    handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices, Qvpf::kCapsRefreshOnChange, Qvpf::kCapsStorePrinter,
                                false);
    auto stored = [&] {
        CDevCaps_Handler cold(nullptr, false, printer_, true);
        DWORD result = 99;
        EXPECT_TRUE(cold.GetCapability(false, DC_DUPLEX, nullptr, 0, &result));
        return result;
    };
    ASSERT_EQ(stored(), 1u);

    // The duplex unit goes, but no flag says so: nothing of the "other" class is stored again.
    ASSERT_EQ(Manager().SetOption(std::string("DuplexOption"), std::string("False")), S_OK);
    handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices, Qvpf::kCapsRefreshOnChange, Qvpf::kCapsStorePrinter, true);
    EXPECT_EQ(stored(), 1u);

    ASSERT_EQ(Manager().SetOption(std::string("CapsOtherChanged"), std::string("On")), S_OK);
    EXPECT_TRUE(Qvpf::IsCapsRefreshNeeded(printer_, &Manager()));
    handler.RefreshCapabilities(Qvpf::kCapsRefreshIndices, Qvpf::kCapsRefreshOnChange, Qvpf::kCapsStorePrinter, true);
    EXPECT_EQ(stored(), 0u);
    for (const char* flag : Qvpf::kCapsChangedFlags) {
        std::string option;
        ASSERT_EQ(Manager().GetOption(std::string(flag), &option), S_OK);
        EXPECT_EQ(option, "Off") << flag;
    }
}

// A user with a per-printer key, a handler that lives as long as its plug-in object, and the printer set up
// again and a form added by others meanwhile. After the printer's refresh the next question needs no model,
// though the user's own copies predate it; after a change of forms the first paper question misses and
// rebuilds the list with the new form, and its repeat is answered from the cache.
TEST_F(DevCapsHandlerTest, RefreshAndFormChangeKeepRepeatsOutOfTheModel)
{
    std::u16string userKey;
    ASSERT_TRUE(Qvpf::GetPrinterUserKey(printer_, &userKey));
    ASSERT_TRUE(Qvpf::EnsurePrinterUserKey(printer_, userKey));
    auto addForm = [&](const char16_t* name) {
        FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(name), {100000, 150000}, {0, 0, 100000, 150000}};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
        // The forms key's time is trusted only once it lies in the past.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    };
    addForm(u"Caps One");

    CDevCaps_Handler handler(&Manager(), false, printer_, true);
    ASSERT_EQ(Ask(handler, DC_PAPERS, 2).result, 7u);  // the sample's six and the spooler's form
    ASSERT_EQ(Ask(handler, DC_DUPLEX, 0).result, 1u);
    {
        Qvpf::CDevCaps_HandlerForDevice device(&Manager(), false, printer_);
        device.RefreshCapabilities(Qvpf::kCapsRefreshIndices, int(std::size(Qvpf::kCapsRefreshIndices)),
                                   Qvpf::kCapsStorePrinter, false);
    }
    CDevCaps_Handler cold(nullptr, false, printer_, true);
    EXPECT_EQ(Ask(cold, DC_DUPLEX, 0, /*pass=*/false).result, 1u);
    const Answer refreshed = Ask(cold, DC_PAPERS, 2, /*pass=*/false);
    ASSERT_TRUE(refreshed.answered);
    EXPECT_EQ(refreshed.result, 7u);

    addForm(u"Caps Two");
    DWORD result = 0;
    EXPECT_FALSE(handler.GetCapability(false, DC_PAPERS, nullptr, 0, &result));
    const Answer rebuilt = Ask(handler, DC_PAPERS, 2);
    ASSERT_EQ(rebuilt.result, 8u);  // the same object, its list built again
    for (WORD index : {WORD(DC_PAPERS), WORD(DC_PAPERNAMES)}) {
        CDevCaps_Handler again(nullptr, false, printer_, true);
        const Answer repeat = Ask(again, index, index == DC_PAPERS ? 2 : 128, /*pass=*/false);
        EXPECT_TRUE(repeat.answered) << index;
        EXPECT_EQ(repeat.result, 8u) << index;
        if (index == DC_PAPERS) EXPECT_EQ(repeat.data, rebuilt.data);
        else EXPECT_EQ(Name(repeat, 6, 64), u"Caps Two (3.9 x 5.9 in)");  // before the custom size
    }

    // A form added between the count question and the data question: the list grows, the answer does not.
    DWORD count = 0;
    ASSERT_TRUE(handler.GetCapability(true, DC_PAPERS, nullptr, 0, &count));
    ASSERT_EQ(count, 8u);
    addForm(u"Caps Three");
    std::vector<BYTE> buffer(2 * count + 16, 0xAB);
    ASSERT_TRUE(handler.GetCapability(true, DC_PAPERS, buffer.data(), 0, &result));
    EXPECT_EQ(result, count);
    for (size_t i = 2 * count; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << i;
}

// Through the core: the core's answer is offered to the plug-in's object, which replaces the lists it handles
// and leaves the others; a caller's buffer of the count it was told is filled and not passed.
TEST_F(DevCapsHandlerTest, CoreOffersItsAnswerToThePlugIn)
{
    // The system's user-interface plug-in, loaded by its Windows name as the core loads a driver's plug-in.
    std::string error;
    std::unique_ptr<qvp::UiPlugIn> plugIn = qvp::UiPlugIn::Load(u"qvui.dll", &error);
    ASSERT_TRUE(plugIn) << error;
    IPrintOemUI* object = plugIn->Object();
    qvp::PrintCore& core = bound_->Core();
    const int papers = core.CapabilityWith(object, printer_, u"QV Sample", DC_PAPERS, nullptr, 2);
    EXPECT_EQ(papers, 6);  // the plug-in's list; the GPD alone sizes 9 papers (its custom size has none)
    EXPECT_EQ(core.Capability(DC_PAPERS, nullptr), 9);
    std::vector<WORD> ids(papers + 8, 0xABAB);
    ASSERT_EQ(core.CapabilityWith(object, printer_, u"QV Sample", DC_PAPERS, ids.data(), 2), papers);
    EXPECT_EQ(std::vector<WORD>(ids.begin(), ids.begin() + papers), (std::vector<WORD>{9, 1, 8, 11, 27, 256}));
    for (int i = papers; i < int(ids.size()); ++i) EXPECT_EQ(ids[i], 0xABAB);
    // Copies are the core's alone; sources fall back to the core's six (the sample's sources carry no numbers).
    EXPECT_EQ(core.CapabilityWith(object, printer_, u"QV Sample", DC_COPIES, nullptr, 0), 999);
    EXPECT_EQ(core.CapabilityWith(object, printer_, u"QV Sample", DC_BINS, nullptr, 2), 6);
}

TEST(DevCapsNamesTest, LongNamesAreCutNotEmptied)
{
    struct Case {
        std::u16string name;
        size_t field;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"Tray 1", 24, u"Tray 1"},
        {std::u16string(23, u'x'), 24, std::u16string(23, u'x')},
        {std::u16string(30, u'y'), 24, std::u16string(23, u'y')},
        // A pair of surrogates that does not fit whole is left out whole.
        {std::u16string(22, u'z') + u"\xD83D\xDE00", 24, std::u16string(22, u'z')},
        {std::u16string(64, u'p'), 64, std::u16string(63, u'p')},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> field(c.field, u'#');
        Qvpf::CopyNameField(c.name, field.data(), field.size());
        EXPECT_EQ(std::u16string(field.data()), c.expected);
        EXPECT_EQ(field.back(), u'\0');
    }
}

// Sources: the application's own first when the application picks the tray, then each option with a DEVMODE
// number and a name, a long name cut to its field.
TEST(DevCapsBinsTest, ApplicationSourceFirstAndLongNamesCut)
{
    qvtest::MapDeviceModelMgr model;
    model.AddFeature("InputBin", {"Auto", "Tray1", "NoNumber", "Bypass"});
    model.SetOptionText("InputBin", "Auto", "*DdmMap:", "7");
    model.SetOptionText("InputBin", "Tray1", "*DdmMap:", "0x101");
    model.SetOptionText("InputBin", "Bypass", "*DdmMap:", "4");
    model.AddFeature("PaperTraySelectionMethod", {"Application", "Printer"});
    model.AddFeature("DefaultSource", {"FormSource"});
    Qvpf::CDevCap_InputBinCaps bins(&model, nullptr, S_DEVCAP_OUTPUT_FULL_REPLACEMENT);
    DWORD count = 0;
    ASSERT_TRUE(bins.GetCapability(DC_BINS, true, nullptr, 0, &count));
    ASSERT_EQ(count, 4u);
    std::vector<WORD> ids(count);
    ASSERT_TRUE(bins.GetCapability(DC_BINS, true, ids.data(), 0, &count));
    EXPECT_EQ(ids, (std::vector<WORD>{15, 7, 257, 4}));
}

}  // namespace
