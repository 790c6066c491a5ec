/*
 * Checks how driver settings travel to the security-marking library and how its answers come back.
 * A fixture test typically scripts the library's replies through SwbProduct::Answers, calls the
 * handler, then compares what the library was given, through SwbProduct::Received, and what
 * changed in the manager. Inside an exchange the library lists function ids, the table turns them
 * into DDMIDs, adapters supply the values, and the resulting records go back together with the
 * settings block. Replies, block and options persist between calls in one test, so the order of
 * the steps matters. Two small managers replace the sample one where a single attribute has to be
 * controlled.
 */
#include "framework/swb/SwbHandler.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/SampleManager.h"
#include "support/SwbProductFixture.h"

namespace {

using namespace Qvpf;
using qvtest::SwbProduct;

TEST(SwbFunctionIdTable, RowsHoldThePairsOfTheTable)
{
    // The number of pairs of each row, and 1,249 in all; no DDMID twice; the ranges do not overlap.
    const size_t expected[16] = {25, 47, 48, 48, 48, 33, 64, 23, 65, 256, 64, 32, 95, 275, 10, 116};
    // Shared by all rows, so a DDMID that turns up in two different rows fails just like one
    // repeated inside a row.
    std::set<DDMID> seen;
    size_t total = 0;
    for (size_t r = 0; r < 16; ++r) {
        const SwbIdRow& row = kSwbFunctionIdTable[r];
        size_t pairs = 0;
        for (size_t i = 0; i < row.runCount; ++i) {
            const SwbIdRun& run = row.runs[i];
            // Fatal, unlike the checks after it: a reversed run would make the unsigned pair count
            // below wrap to a huge number.
            ASSERT_LE(run.firstFunctionId, run.lastFunctionId);
            EXPECT_GE(run.firstFunctionId, row.rangeFirst) << r;
            EXPECT_LE(run.lastFunctionId, row.rangeLast) << r;
            // Runs must ascend strictly within a row. Gaps are allowed, but a shared function id
            // is not.
            if (i > 0) {
                EXPECT_GT(run.firstFunctionId, row.runs[i - 1].lastFunctionId) << r;
            }
            // The counter is wider than the 16-bit function ids, so a run ending at 0xFFFF could
            // still finish. DDMIDs advance in step with the function ids: the third id of a run
            // gets firstDdmId + 2.
            for (unsigned f = run.firstFunctionId; f <= run.lastFunctionId; ++f)
                EXPECT_TRUE(seen.insert(DDMID(run.firstDdmId + (f - run.firstFunctionId))).second) << f;
            pairs += run.lastFunctionId - run.firstFunctionId + 1u;
        }
        EXPECT_EQ(pairs, expected[r]) << "row " << r + 1;
        total += pairs;
        // Comparing with the earlier rows only is enough, since each pair of rows then meets once.
        for (size_t o = 0; o < r; ++o)
            EXPECT_TRUE(row.rangeLast < kSwbFunctionIdTable[o].rangeFirst ||
                        row.rangeFirst > kSwbFunctionIdTable[o].rangeLast)
                << r << " " << o;
    }
    EXPECT_EQ(total, 1249u);

    // Spot checks of the lookup. Some ids equal their DDMID (0x0105 is 261), others do not (0x0121
    // gives 1832). An id without a pair gives 0, even right behind a mapped one: 0x0019 gives 25
    // and 0x001A gives 0.
    const struct {
        uint16_t functionId;
        DDMID id;
    } cases[] = {{0x0105, 261},  {0x0121, 1832}, {0x9005, 29185}, {0x0502, 0},    {0x0001, 1},
                 {0x0019, 25},   {0x001A, 0},    {0x023A, 0},     {0x2057, 0},    {0x251E, 29306},
                 {0x0A00, 2560}, {0x0000, 0},    {0xFFFF, 0},     {0x0340, 4145}, {0x03D5, 0}};
    for (const auto& c : cases) EXPECT_EQ(SwbFunctionIdToDdmId(c.functionId), c.id) << std::hex << c.functionId;
}

// The sample printer with the security-marking product installed and the printer's driver registered.
class SwbHandlerTest : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        // Has to be appended before the base SetUp runs, because the tests use Sealweave on the
        // manager that it leaves ready. The default "Off" is what the cancelled-dialog cases
        // expect to find unchanged.
        topLines_ +=
            "*Feature: Sealweave\n{\n    *InputType: PickOne\n    *DefaultOption: Off\n"
            "    *Option: Off\n    *Option: On\n}\n";
        SampleManagerTest::SetUp();
        SwbProduct::Install();
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unregistered driver.
        ASSERT_TRUE(qvhost::RegisterSwbDriver("QV Sample Printer", &error)) << error;
    }
    void TearDown() override
    {
        // The log is not owned by the fixture, so messages recorded by one test would otherwise be
        // counted in the next.
        qvp::ClearMessageBoxLog();
        SampleManagerTest::TearDown();
    }

    void Set(const char* feature, const char* option)
    {
        // A fatal assertion in a helper leaves only the helper. The calling test continues, with
        // the failure recorded.
        ASSERT_EQ(Manager().SetOption(std::string(feature), std::string(option)), S_OK) << feature;
    }
    std::string Get(const char* feature)
    {
        std::string option;
        // The marker text makes a failed read differ from an option that is really empty.
        return SUCCEEDED(Manager().GetOption(std::string(feature), &option)) ? option : "(failed)";
    }
    std::vector<BYTE> Block() { return Manager().GetSwbInfo()->GetBlob(); }
};

TEST_F(SwbHandlerTest, InteractionNeedsTheFlagTheProductAndTheRegistration)
{
    CSwbHandler handler(printer_, &Manager());
    EXPECT_TRUE(handler.IsInteractionEnabled());
    // The same handler answers differently once the library file is gone, so the result must not
    // be remembered from the first call.
    std::filesystem::remove(qvp::MapPath(qvhost::kSwbLibraryPath));
    EXPECT_FALSE(handler.IsInteractionEnabled());
}

// A manager whose description answers the interaction flag with the given text, or not at all.
class FlagManager : public CDeviceModelMgr {
public:
    using CDeviceModelMgr::GetGlobalAttribute;
    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override
    {
        // The key is matched whole, with its trailing colon. The null test must come before the
        // assignment below, since building a std::string from a null pointer is undefined; it also
        // plays the case of a description without the attribute.
        if (key != "*CapSupport_ENABLE_SWB_INTERACTION:" || !flag) return E_FAIL;
        *value = flag;
        return S_OK;
    }
    const char* flag = nullptr;
};

// Product and registration are in place from SetUp, so the flag text alone decides. The comparison
// is by exact bytes: another case, a trailing space or "1" all count as not enabled.
TEST_F(SwbHandlerTest, InteractionFlagMustBeExactlyTrue)
{
    const struct {
        const char* flag;
        bool enabled;
    } cases[] = {{"True", true}, {"TRUE", false}, {"true", false}, {"True ", false}, {"1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        FlagManager manager;
        manager.flag = c.flag;
        CSwbHandler handler(printer_, &manager);
        EXPECT_EQ(handler.IsInteractionEnabled(), c.enabled) << (c.flag ? c.flag : "(none)");
    }
}

TEST_F(SwbHandlerTest, HandleCarriesPrinterDriverLanguageAndLanguageId)
{
    CSwbHandler handler(printer_, &Manager());
    ASSERT_TRUE(handler.IsPrinterRegistered());
    Set("PDLKind", "PCL");
    // Creating the handle is what passes these texts to the library, and they can still be read
    // after the handle is released. "Driver" is the name registered in SetUp, while "Printer" is a
    // different, shorter text.
    SwbHandle handle = handler.CreateLibraryHandle();
    ASSERT_NE(handle, nullptr);
    SwbReleaseHandle(handle);
    EXPECT_EQ(SwbProduct::Received("Printer"), "QV Sample");
    EXPECT_EQ(SwbProduct::Received("Driver"), "QV Sample Printer");
    EXPECT_EQ(SwbProduct::Received("Language"), "PCLXL");
    EXPECT_EQ(SwbProduct::Received("LanguageId"), "1041");
    // The option is read each time a handle is created, so the existing handler picks up the
    // change: "PCL" is sent as "PCLXL", "RKQ" as "KOLMI".
    Set("PDLKind", "RKQ");
    handle = handler.CreateLibraryHandle();
    ASSERT_NE(handle, nullptr);
    SwbReleaseHandle(handle);
    EXPECT_EQ(SwbProduct::Received("Language"), "KOLMI");
}

TEST_F(SwbHandlerTest, PostScriptGetsNoHandleAndEveryExchangeFails)
{
    Set("PDLKind", "PS");
    CSwbHandler handler(printer_, &Manager());
    EXPECT_EQ(handler.CreateLibraryHandle(), nullptr);
    // Each exchange translates the missing handle into its own failure value: 2 for the dialog, -1
    // for the conflict check, false for the outputs.
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 2);
    // No block is set here, and that alone would give 1 (no conflict). The missing handle takes
    // precedence over it.
    EXPECT_EQ(handler.CheckConflict(nullptr), -1);
    // An arbitrary starting value that shows the output argument is left alone on failure.
    int count = 42;
    EXPECT_FALSE(handler.GetNumberOfOutputs({}, {}, &count));
    EXPECT_EQ(count, 42);
    EXPECT_EQ(SwbProduct::Received("Printer"), "");  // the library was never asked
}

TEST_F(SwbHandlerTest, ValueRequestsAreAnsweredByTheBridgesAdapters)
{
    // 0x0008: id 8 (the paper size), 0x0106: id 262 (the output paper size), 0x0502: nothing,
    // 0x0001: id 1, which no adapter of the sample answers.
    SwbProduct::Answers("IDs=0x0008,0x0106,0x0502,0x0001\n");
    Set("PaperSize", "A3");  // "*DdmMap:" 8
    // Needed for the output size to count on its own: under "PCL" with this option "Off" it would
    // only follow the paper size.
    Set("FitToNewPage", "On");
    Set("OutputPaperSize", "A5");  // the "PaperSize" option A5: "*DdmMap:" 11
    CSwbHandler handler(printer_, &Manager());
    SwbHandle handle = handler.CreateLibraryHandle();
    ASSERT_NE(handle, nullptr);
    // Takes the id list from the library, maps each id to its DDMID, asks the adapters and keeps
    // one record per id, in the order of the list.
    ASSERT_TRUE(handler.AnswerValueRequests(handle));
    SwbReleaseHandle(handle);
    const auto& records = handler.GetIdRecords();
    ASSERT_EQ(records.size(), 4u);
    // An id without a DDMID and an id no adapter answers both end up as 0, and the call still
    // succeeds. Records must not be dropped for them, or later ones would move out of step with
    // the library's list.
    const int expected[] = {8, 11, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].size, 12u);
        EXPECT_EQ(records[i].value, expected[i]) << i;
    }
    // The record keeps the library's own function id, even where no DDMID belongs to it.
    EXPECT_EQ(records[2].functionId, 0x0502);
}

TEST_F(SwbHandlerTest, PaperAdaptersFollowTheirRules)
{
    CDdmAdpt_PaperSizeForSWB paper(&Manager());
    CDdmAdpt_OutputPaperSizeForSWB output(&Manager());
    int value = 0;
    Set("PaperSize", "SpecifySize");
    ASSERT_EQ(paper.GetValue(nullptr, 0, 8, &value), S_OK);
    // "SpecifySize" answers 256, while a named size answers the number of its "*DdmMap:" text, as
    // A4 does with 9.
    EXPECT_EQ(value, 256);
    Set("PaperSize", "A4");
    ASSERT_EQ(paper.GetValue(nullptr, 0, 8, &value), S_OK);
    EXPECT_EQ(value, 9);
    // "PCL" with "FitToNewPage" "Off": the output follows the paper.
    Set("PDLKind", "PCL");
    Set("FitToNewPage", "Off");
    Set("OutputPaperSize", "A3");
    ASSERT_EQ(output.GetValue(nullptr, 0, 262, &value), S_OK);
    // 267 is the answer for an output that follows the paper. The A3 chosen just above is ignored
    // here.
    EXPECT_EQ(value, 267);
    // "RKQ" skips that test.
    Set("PDLKind", "RKQ");
    ASSERT_EQ(output.GetValue(nullptr, 0, 262, &value), S_OK);
    // The options are the same as before except for the language, and now the A3 counts: 8.
    EXPECT_EQ(value, 8);
    Set("OutputPaperSize", "SameAsPaperSize");
    ASSERT_EQ(output.GetValue(nullptr, 0, 262, &value), S_OK);
    EXPECT_EQ(value, 267);
    // An adapter answers its own id only, 8 for the paper and 262 for the output, and refuses
    // others.
    EXPECT_EQ(paper.GetValue(nullptr, 0, 9, &value), E_FAIL);
}

// A manager whose paper size is "Odd", with the given "*DdmMap:" text.
class OddPaperManager : public CDeviceModelMgr {
public:
    using CDeviceModelMgr::GetOption;
    using CDeviceModelMgr::GetOptionAttribute;
    HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override
    {
        if (std::string(feature) != "PaperSize") return E_FAIL;
        *option = "Odd";
        return S_OK;
    }
    HRESULT GetOptionAttribute(const std::string& feature, const std::string& option, const std::string& key,
                               std::vector<std::string>* values) override
    {
        if (feature != "PaperSize" || option != "Odd" || key != "*DdmMap:") return E_FAIL;
        // Passes the text on unparsed, so that reading the number is left entirely to the adapter
        // under test.
        values->push_back(map);
        return S_OK;
    }
    std::string map;
};

// A "0x" or "0X" prefix selects hexadecimal, otherwise the text is decimal and may be negative.
// Eight hex digits fill 32 bits, so "0xFFFFFFFF" becomes -1, while the nine digits of
// "0x123456789" do not fit and fail. A prefix without digits fails too.
TEST(SwbPaperSizeAdapter, DdmMapTextIsReadAsHexOrDecimal)
{
    const struct {
        const char* map;
        HRESULT hr;
        int value;
    } cases[] = {{"0x0009", S_OK, 9},        {"0X1F", S_OK, 31},  {"12", S_OK, 12},
                 {"-5", S_OK, -5},           {"0xZZ", E_FAIL, 0}, {"abc", E_FAIL, 0},
                 {"0x123456789", E_FAIL, 0}, {"0x", E_FAIL, 0},   {"0xFFFFFFFF", S_OK, -1}};
    for (const auto& c : cases) {
        OddPaperManager manager;
        manager.map = c.map;
        CDdmAdpt_PaperSizeForSWB paper(&manager);
        int value = 0;
        EXPECT_EQ(paper.GetValue(nullptr, 0, 8, &value), c.hr) << c.map;
        // What value holds after a failure is deliberately left open, so callers must look at the
        // result first.
        if (c.hr == S_OK) {
            EXPECT_EQ(value, c.value) << c.map;
        }
    }
}

TEST_F(SwbHandlerTest, EveryIdWithAValueIsAnsweredPastAFailingOne)
{
    // 0x0101 is id 257, the DEVMODE structure version, which reads the driver version by number through the
    // manager: the user interface's manager answers no numbers, so that id fails here.
    SwbProduct::Answers("IDs=0x0008,0x0101,0x0008\n");
    Set("PaperSize", "A4");
    CSwbHandler handler(printer_, &Manager());
    SwbHandle handle = handler.CreateLibraryHandle();
    ASSERT_NE(handle, nullptr);
    // A failing id does not fail the call. Its record stays 0, and the repeated 0x0008 gets a
    // record and a value of its own.
    ASSERT_TRUE(handler.AnswerValueRequests(handle));
    SwbReleaseHandle(handle);
    const auto& records = handler.GetIdRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].value, 9);
    EXPECT_EQ(records[1].value, 0);
    EXPECT_EQ(records[2].value, 9);
}

TEST_F(SwbHandlerTest, LibraryCountsAndListFailuresAreFailures)
{
    CSwbHandler handler(printer_, &Manager());
    const struct {
        const char* answers;
        bool ok;
        size_t records;
    } cases[] = {
        {"IDs=1,2\n", true, 2},
        {"NumOfIDs=0\n", true, 0},
        {"IDs=1\nNumOfIDs=-1\n", false, 0},
        {"IDs=1\nNumOfIDs=-7\n", false, 0},
        {"IDs=1\nNumOfIDs=100000000\n", false, 0},  // never sizes an array from it
        {"IDs=1\nGetIDList=0\n", false, 0},
    };
    // One handler serves all cases, so the two records of the first must be gone when the second
    // reports zero ids. An empty list is a success; a negative or oversized count, or a failed
    // list call, is a failure that leaves no records.
    for (const auto& c : cases) {
        SwbProduct::Answers(c.answers);
        SwbHandle handle = handler.CreateLibraryHandle();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handler.AnswerValueRequests(handle), c.ok) << c.answers;
        EXPECT_EQ(handler.GetIdRecords().size(), c.records) << c.answers;
        SwbReleaseHandle(handle);
    }
    // The exchanges report it as their failure.
    SwbProduct::Answers("IDs=1\nGetIDList=0\n");
    // CheckConflict reports no conflict when there is no block, which could hide the list failure
    // this case is after.
    Manager().GetSwbInfo()->SetBlob({1, 2});
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 2);
    EXPECT_EQ(handler.CheckConflict(nullptr), -1);
}

TEST_F(SwbHandlerTest, SettingsDialogAcceptedSetsMarkingAndBlock)
{
    SwbProduct::Answers("IDs=0x0008\nDialogResult=1\nDialogMarking=1\nDialogSettings=0A0B0C\n");
    Set("PaperSize", "A4");
    Manager().GetSwbInfo()->SetBlob({0x01, 0x02});
    CSwbHandler handler(printer_, &Manager());
    // Only the result 1 stores anything. The marking answer becomes the Sealweave option, and the
    // returned bytes replace the whole block, here three bytes in place of two.
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 1);
    EXPECT_EQ(Get("Sealweave"), "On");
    EXPECT_EQ(Block(), (std::vector<BYTE>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(SwbProduct::Received("DriverValues"), "0x0008=9");
    EXPECT_EQ(SwbProduct::Received("Settings"), "0102");  // the block it was given
    // Accepted with marking off.
    SwbProduct::Answers("DialogResult=1\nDialogMarking=0\nDialogSettings=FF\n");
    // Starts from "On", so this shows that accepting can also switch marking off again.
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 1);
    EXPECT_EQ(Get("Sealweave"), "Off");
    EXPECT_EQ(Block(), (std::vector<BYTE>{0xFF}));
}

TEST_F(SwbHandlerTest, SettingsDialogCancelledOrFailedChangesNothing)
{
    Manager().GetSwbInfo()->SetBlob({0x01});
    CSwbHandler handler(printer_, &Manager());
    // The library's own results 0, 3 and -1 are passed through unchanged. When the driver values
    // or the block cannot be handed over, or the settings size is unusable, the handler answers 2.
    const struct {
        const char* answers;
        int result;
    } cases[] = {
        {"DialogResult=0\nDialogSettings=AA\nDialogMarking=1\n", 0},
        {"DialogResult=3\nDialogSettings=AA\nDialogMarking=1\n", 3},
        {"SetDriverSettings=0\nDialogSettings=AA\n", 2},
        {"SetSWBSettings=0\nDialogSettings=AA\n", 2},
        {"SizeOfSettings=-1\n", 2},
        {"SizeOfSettings=2000000000\n", 2},
        {"DialogResult=-1\nDialogSettings=AA\n", -1},
    };
    // The manager is shared by the cases, so anything stored by one of them would still show in
    // those that follow.
    for (const auto& c : cases) {
        SwbProduct::Answers(c.answers);
        EXPECT_EQ(handler.ShowSettingsDialog(nullptr), c.result) << c.answers;
        EXPECT_EQ(Get("Sealweave"), "Off") << c.answers;
        EXPECT_EQ(Block(), (std::vector<BYTE>{0x01})) << c.answers;
    }
}

TEST_F(SwbHandlerTest, ConflictCheck)
{
    CSwbHandler handler(printer_, &Manager());
    // No block: no conflict, and the library's check is not asked.
    SwbProduct::Answers("IDs=0x0008\nConflict=0\n");
    Set("PaperSize", "A4");
    // The scripted reply is 0, a conflict, so the answer 1 can only come from the handler itself.
    EXPECT_EQ(handler.CheckConflict(nullptr), 1);
    EXPECT_EQ(SwbProduct::Received("ConflictValues"), "");
    Manager().GetSwbInfo()->SetBlob({0x05});
    EXPECT_EQ(handler.CheckConflict(nullptr), 0);
    // The values travel with the check itself, and A4 arrives as 9.
    EXPECT_EQ(SwbProduct::Received("ConflictValues"), "0x0008=9");
    EXPECT_EQ(SwbProduct::Received("Settings"), "05");
    EXPECT_EQ(SwbProduct::Received("DriverValues"), "");  // not sent through SetDriverSettings
    SwbProduct::Answers("Conflict=1\n");
    EXPECT_EQ(handler.CheckConflict(nullptr), 1);
    // Emptied first so that the single message counted below belongs to the failing check.
    qvp::ClearMessageBoxLog();
    SwbProduct::Answers("Conflict=-1\n");
    EXPECT_EQ(handler.CheckConflict(reinterpret_cast<HWND>(0x10)), -1);
    EXPECT_EQ(qvp::MessageBoxLog().size(), 1u);
}

TEST_F(SwbHandlerTest, NumberOfOutputs)
{
    CSwbHandler handler(printer_, &Manager());
    SwbProduct::Answers("Outputs=4\n");
    int count = 0;
    // Both blocks come from the arguments, not from the manager, and reach the library as two
    // separate settings.
    ASSERT_TRUE(handler.GetNumberOfOutputs({0x01, 0x02}, {0x03}, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(SwbProduct::Received("Settings"), "0102");
    EXPECT_EQ(SwbProduct::Received("Settings2"), "03");
    for (const char* answers : {"Outputs=-1\n", "Outputs=-3\n", "SetSWBSettings=0\n", "CreateHandle=0\n"}) {
        SwbProduct::Answers(answers);
        // Set again in each round, so that a write by any one failing reply would be noticed.
        count = 42;
        EXPECT_FALSE(handler.GetNumberOfOutputs({}, {}, &count)) << answers;
        EXPECT_EQ(count, 42) << answers;
    }
}

TEST_F(SwbHandlerTest, LibraryWithoutTheLaterEntries)
{
    // Replaces the library from SetUp with one that has fewer entry points. A missing entry has to
    // end in the ordinary failure value of each exchange.
    SwbProduct::Install("libqvswbmin.so");
    SwbProduct::Answers("IDs=0x0008\n");
    // With a block present, the conflict check cannot end early with its "no conflict" answer.
    Manager().GetSwbInfo()->SetBlob({0x05});
    CSwbHandler handler(printer_, &Manager());
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 2);
    EXPECT_EQ(handler.CheckConflict(nullptr), -1);
    int count = 0;
    EXPECT_FALSE(handler.GetNumberOfOutputs({}, {}, &count));
    // Not installed at all.
    std::filesystem::remove(qvp::MapPath(qvhost::kSwbLibraryPath));
    EXPECT_EQ(handler.ShowSettingsDialog(nullptr), 2);
    EXPECT_EQ(handler.CheckConflict(nullptr), -1);
}

}  // namespace
