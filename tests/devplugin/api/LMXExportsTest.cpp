// The exported functions, called through the loaded library as the printer-management library calls
// them: argument checks and out-of-order calls, then a printer served by snmpd: options, records,
// jobs, job cancel and character sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "devplugin/api/LMXExports.h"
#include "devplugin/api/MgsGetData.h"
#include "devplugin/core/MgcAutoPtr.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpPacket.h"
#include "devplugin/snmp/MgsStreamManager.h"
#include "support/FakeAgent.h"
#include "support/PrinterAgent.h"
#include "support/SnmpTestSupport.h"
#include "support/TempRoot.h"

using namespace lmxtest;

namespace {

// The entry points of one loaded library.
struct Exports {
    // The library must stay the first member: members are initialised in the order of their
    // declaration, and the initialisers of the function pointers below look their symbols up
    // through it.
    DevMib lib;
// Each member bears the name of the function it points to, so the global scope prefix is needed to
// reach the declaration. The type comes from decltype, which does not evaluate its operand, and
// the address comes from looking up the same name as a string. A changed signature in the header
// therefore changes the pointer type here as well.
#define LMX_ENTRY(name) decltype(&::name) name = lib.Get<std::remove_pointer_t<decltype(&::name)>>(#name)
    LMX_ENTRY(LMXInit);
    LMX_ENTRY(LMXUnInit);
    LMX_ENTRY(LMXCommandString);
    LMX_ENTRY(LMXCommandInteger);
    LMX_ENTRY(LMXFindDeviceSNMP);
    LMX_ENTRY(LMXFindAddFilter);
    LMX_ENTRY(LMXFindClearFilter);
    LMX_ENTRY(LMXFindResetPosition);
    LMX_ENTRY(LMXGetDeviceNext);
    LMX_ENTRY(LMXInitDevice);
    LMX_ENTRY(LMXIsSupportedOID);
    LMX_ENTRY(LMXRefreshOptions);
    LMX_ENTRY(LMXGetOptionValueBoolean);
    LMX_ENTRY(LMXGetOptionValueInteger);
    LMX_ENTRY(LMXGetOptionValueUInteger);
    LMX_ENTRY(LMXGetOptionValueString);
    LMX_ENTRY(LMXTransportAvailable);
    LMX_ENTRY(LMXGetNumberOfStorageInfo);
    LMX_ENTRY(LMXGetNumberOfDeviceInfo);
    LMX_ENTRY(LMXGetNumberOfInputTrayInfo);
    LMX_ENTRY(LMXGetNumberOfInputTrayInfoEx);
    LMX_ENTRY(LMXGetNumberOfOutputTrayInfo);
    LMX_ENTRY(LMXGetNumberOfTonerInfo);
    LMX_ENTRY(LMXGetNumberOfAlertInfo);
    LMX_ENTRY(LMXGetNumberOfJobInfo);
    LMX_ENTRY(LMXGetStorageInfo);
    LMX_ENTRY(LMXGetDeviceInfo);
    LMX_ENTRY(LMXGetInputTrayInfo);
    LMX_ENTRY(LMXGetInputTrayInfoEx);
    LMX_ENTRY(LMXGetOutputTrayInfo);
    LMX_ENTRY(LMXGetTonerInfo);
    LMX_ENTRY(LMXGetAlertInfo);
    LMX_ENTRY(LMXGetJobInfo);
    LMX_ENTRY(LMXGetPrinterInfo);
    LMX_ENTRY(LMXCancelJob);
    LMX_ENTRY(LMXGetCharSet);
#undef LMX_ENTRY
};

// Gives each test its own loaded entry points and one open handle. The handle is made in SetUp and
// given back in TearDown, so a test body may leave a device open or a discovery half read.
class LMXExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x.lib.handle, nullptr) << dlerror();
        // A symbol that is not found would leave a null pointer, and calling it would end the
        // whole test program. The last entry of the list is checked here on behalf of the list.
        ASSERT_NE(x.LMXGetCharSet, nullptr);
        ASSERT_EQ(x.LMXInit(&h), MGC_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp has failed, so the pointer may be null
        // here. The handle may be null as well, which LMXUnInit accepts, as the argument test
        // shows.
        if (x.LMXUnInit != nullptr) x.LMXUnInit(h);
    }
    // Declared before the entry points, so the root is in place when the library is loaded and is
    // removed after the members that use the library are gone.
    qvtest::TempRoot root_;
    Exports x;
    void* h = nullptr;
};

}  // namespace

TEST_F(LMXExportsTest, ArgumentChecksAndCallsOutOfOrder)
{
    int n = 0;
    int16_t flag = 0;
    int32_t number = 0;
    uint32_t unsignedNumber = 0;
    char text[256];
    char a[64], b[64], c[64], d[64];
    LMXStorageInfo storage;
    LMXJobInfo job;
    LMXPrinterInfo printer;
    int one = 1;
    // The calls are made while this array is being built, from the first row to the last, and the
    // loop below merely compares the stored results. Row order therefore matters: a row that
    // opened a device or ran a discovery successfully would change what the later "before opening"
    // rows meet.
    struct Case {
        const char* what;
        int status;
        int expected;
    } cases[] = {
        {"LMXInit with a null out pointer", x.LMXInit(nullptr), MGC_E_INVALIDARG},
        {"command in other letter case", x.LMXCommandString(h, "cmdSetCommunityFind", "x"), MGC_E_NOTSUPPORTED},
        {"command with a suffix", x.LMXCommandString(h, "CmdSetCommunityFindX", "x"), MGC_E_NOTSUPPORTED},
        {"command without value", x.LMXCommandString(h, "CmdSetCommunityFind", nullptr), MGC_E_INVALIDARG},
        {"command on a null handle", x.LMXCommandString(nullptr, "CmdSetCommunityFind", "x"), MGC_E_INVALIDARG},
        {"known command", x.LMXCommandString(h, "CmdSetCommunityWrite", "private"), MGC_OK},
        {"integer command", x.LMXCommandInteger(h, "anything", &one), MGC_E_NOTSUPPORTED},
        {"integer command, null value", x.LMXCommandInteger(h, "anything", nullptr), MGC_E_INVALIDARG},
        {"discovery, transport 3", x.LMXFindDeviceSNMP(h, nullptr, 3, 100, 0, &n), MGC_E_NOTSUPPORTED},
        {"discovery, transport 4", x.LMXFindDeviceSNMP(h, nullptr, 4, 100, 0, &n), MGC_E_INVALIDARG},
        {"discovery, null count", x.LMXFindDeviceSNMP(h, nullptr, 1, 100, 0, nullptr), MGC_E_INVALIDARG},
        {"IPX discovery to the IPv4 broadcast", x.LMXFindDeviceSNMP(h, nullptr, 2, 100, 0, &n), MGC_E_INVALIDARG},
        {"filter, null text", x.LMXFindAddFilter(h, nullptr), MGC_E_INVALIDARG},
        {"next device before any discovery", x.LMXGetDeviceNext(h, a, b, c, d), 0},
        {"next device, null output", x.LMXGetDeviceNext(h, nullptr, b, c, d), 0},
        {"open, null address", x.LMXInitDevice(h, nullptr, 1, 100, 0), MGC_E_INVALIDARG},
        {"open, transport 4", x.LMXInitDevice(h, "127.0.0.1", 4, 100, 0), MGC_E_INVALIDARG},
        {"supported OID on a fresh handle", x.LMXIsSupportedOID(h, "1.3"), 0},
        {"supported OID, null handle", x.LMXIsSupportedOID(nullptr, "1.3"), MGC_E_INVALIDARG},
        {"refresh before opening", x.LMXRefreshOptions(h), MGC_E_NOTINITIALIZED},
        {"boolean before opening", x.LMXGetOptionValueBoolean(h, "HardDisk", 0, &flag), MGC_E_NOTINITIALIZED},
        {"integer, null key", x.LMXGetOptionValueInteger(h, nullptr, 0, &number), MGC_E_INVALIDARG},
        {"unsigned before opening", x.LMXGetOptionValueUInteger(h, "x", 0, &unsignedNumber), MGC_E_NOTINITIALIZED},
        {"string, null buffer", x.LMXGetOptionValueString(h, "SysName", 0, nullptr), MGC_E_INVALIDARG},
        {"transport 3", x.LMXTransportAvailable(3), 0},
        {"transport 4", x.LMXTransportAvailable(4), 0},
        {"storage count before opening", x.LMXGetNumberOfStorageInfo(h, &n), MGC_E_NOTINITIALIZED},
        {"toner count, null count", x.LMXGetNumberOfTonerInfo(h, nullptr), MGC_E_INVALIDARG},
        {"storage record before opening", x.LMXGetStorageInfo(h, 0, &storage), MGC_E_NOTINITIALIZED},
        {"job record, null handle", x.LMXGetJobInfo(nullptr, 0, &job), MGC_E_INVALIDARG},
        {"job count, kind 3", x.LMXGetNumberOfJobInfo(h, 3, &n), MGC_E_INVALIDARG},
        {"job count, kind -1", x.LMXGetNumberOfJobInfo(h, static_cast<unsigned>(-1), &n), MGC_E_INVALIDARG},
        {"job count before opening", x.LMXGetNumberOfJobInfo(h, 0, &n), MGC_E_NOTINITIALIZED},
        {"character set, kind 2", x.LMXGetCharSet(h, 2, &n), MGC_E_INVALIDARG},
        {"printer status before opening", x.LMXGetPrinterInfo(h, &printer), MGC_E_NOTINITIALIZED},
        {"cancel, null id", x.LMXCancelJob(h, nullptr), MGC_E_INVALIDARG},
        {"cancel before opening", x.LMXCancelJob(h, "AB"), MGC_E_NOTINITIALIZED},
    };
    // The rows are compared after the last call has been made, with expectations that do not stop
    // the test, so one run names every row that differs.
    for (const Case& k : cases) EXPECT_EQ(k.status, k.expected) << k.what;
    // A 51st filter is accepted and dropped.
    for (int i = 0; i < 51; ++i) EXPECT_EQ(x.LMXFindAddFilter(h, "1.3.6.1.4.1.32473"), MGC_OK);
    // These functions return nothing, so the check is that they come back at all when given a null
    // handle.
    x.LMXFindClearFilter(nullptr);
    x.LMXFindResetPosition(nullptr);
    x.LMXFindResetPosition(h);
    x.LMXUnInit(nullptr);
    (void)text;
}

TEST(LMXLibraryTest, ExportsTheLMXFunctionsAndOptionClassesOnly)
{
    // The tool nm is asked for the dynamic symbols that the library itself defines; the symbols it
    // imports are left out by --defined-only.
    std::string command = "nm -D --defined-only " QV_BIN_DIR "/libqvdevmib.so";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> lmx;
    std::vector<std::string> others;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        char type = 0;
        char name[900] = {};
        // A line holds the address, the type letter and the name. The address is skipped and does
        // not count towards the result, so 2 means that both the type and the name were read. The
        // width of 899 leaves room for the terminator in the 900 bytes.
        if (std::sscanf(line, "%*s %c %899s", &type, name) != 2) continue;
        std::string symbol = name;
        // Names that begin with LMX are counted whatever their type. Those with LMX further
        // inside, as in the mangled names of C++ classes, are passed over, and the remaining ones
        // are kept if they are global code or data (T, D or B), which leaves out weak symbols.
        if (symbol.rfind("LMX", 0) == 0)
            lmx.insert(symbol);
        else if (symbol.find("LMX") == std::string::npos && (type == 'T' || type == 'D' || type == 'B'))
            others.push_back(symbol);
    }
    pclose(pipe);
    // This is an exact count: 36 of the functions are looked up by Exports above and two more are
    // exported. A new or removed export must change the number here. It also catches a run of nm
    // that printed nothing, as the set would then be empty.
    EXPECT_EQ(lmx.size(), 38u);
    // Our code has no other visible symbol; what remains comes from the sanitizers' run time.
    for (const std::string& symbol : others)
        EXPECT_TRUE(symbol.find("Mgc") == std::string::npos && symbol.find("Mgs") == std::string::npos &&
                    symbol.find("mgc_") == std::string::npos && symbol.find("mgs_") == std::string::npos)
            << symbol;
}

namespace {

// Adds a printer served by snmpd to the handle of the base fixture. SetUp does not open the
// device, since some derived fixtures serve a printer whose opening is expected to fail; a test
// calls Open itself and judges the status.
class LMXPrinterTest : public LMXExportsTest {
protected:
    void SetUp() override
    {
        LMXExportsTest::SetUp();
        // Skipping in SetUp keeps the test body from running, while TearDown still gives back the
        // handle made just above.
        if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
        // What the agent serves has to be settled before it starts. The call is virtual, so a
        // derived fixture can serve another printer and keep the rest of this set-up.
        Configure(agent_);
        ASSERT_TRUE(agent_.Start()) << agent_.Why();
        // The port is taken from the running agent and goes into the address text, as
        // "address:port".
        address_ = "127.0.0.1:" + std::to_string(agent_.Port());
    }
    virtual void Configure(qvtest::SnmpAgent& agent) { ServePrinter(agent); }
    int Open() { return x.LMXInitDevice(h, address_.c_str(), 1, 1000, 1); }
    int32_t Integer(const char* key, int index = 0)
    {
        // The start value is one that the tests never expect, so a call that reports success
        // without writing its output is noticed.
        int32_t value = -12345;
        EXPECT_EQ(x.LMXGetOptionValueInteger(h, key, static_cast<uint16_t>(index), &value), MGC_OK) << key;
        return value;
    }
    bool Boolean(const char* key)
    {
        // Starting from -1 means that true is answered for a written 1 and nothing else.
        int16_t value = -1;
        EXPECT_EQ(x.LMXGetOptionValueBoolean(h, key, 0, &value), MGC_OK) << key;
        return value == 1;
    }
    std::string Text(const char* key, int index = 0)
    {
        char buffer[256];
        // The buffer is filled with a visible letter so that a text without its terminator shows
        // up as trailing "z" characters in the comparison; strnlen keeps the read within the
        // buffer in that case.
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(x.LMXGetOptionValueString(h, key, static_cast<uint16_t>(index), buffer), MGC_OK) << key;
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }
    // What the agent holds at an OID now, read with the read community.
    int AgentValue(const std::string& oid)
    {
        // The value is fetched with a request object of its own and not through the handle under
        // test, so it shows what really reached the agent and not what the handle remembers.
        IMgsGetData* get = mgc_create_get_data(nullptr);
        MgsUsmSettings none{"", 0, 0, 0, "", "", ""};
        get->init("127.0.0.1", IMgcNetworkAddress::PROTOCOL_UDP_IPV4, static_cast<uint16_t>(agent_.Port()), 0, &none,
                  1000, 1, 0);
        get->add_oid_string(oid.c_str(), false);
        int value = -1;
        int status = get->get_data(&value);
        get->destroy();
        // A failed read hands back its status in place of the value, so the reason appears in the
        // message of the failing comparison.
        return status == MGC_OK ? value : status;
    }
    // The agent lives until after TearDown, so the handle is closed while the printer can still
    // answer.
    qvtest::SnmpAgent agent_;
    std::string address_;
};

}  // namespace

TEST_F(LMXPrinterTest, OpeningAndTheOptionValues)
{
    // Opening comes first and LMXRefreshOptions second; the option values below are what that
    // refresh read from the printer.
    ASSERT_EQ(Open(), MGC_OK);
    EXPECT_EQ(x.LMXIsSupportedOID(h, "1.3.6.1.4.1.32473.1.1.11.93"), 1);
    EXPECT_EQ(x.LMXIsSupportedOID(h, "1.3.6.1.4.1.32473.2"), 0);
    EXPECT_EQ(x.LMXIsSupportedOID(h, ""), 1);
    ASSERT_EQ(x.LMXRefreshOptions(h), MGC_OK);
    EXPECT_EQ(Text("SysName"), "printer-one");
    EXPECT_EQ(Text("PrinterRomVersion"), "Printer Controller v1.20.3 - Processor");
    // The three numbers are taken from the controller's text after the "v": 1.20.3 gives 1, 20 and
    // 3. A text of another form leaves them unset, which LMXOtherControllerTest covers.
    EXPECT_EQ(Integer("PrinterRomVersionMajor"), 1);
    EXPECT_EQ(Integer("PrinterRomVersionMinor"), 20);
    EXPECT_EQ(Integer("PrinterRomVersionRevision"), 3);
    EXPECT_TRUE(Boolean("HardDisk"));
    EXPECT_TRUE(Boolean("FAXUnit"));
    EXPECT_TRUE(Boolean("Finisher"));
    EXPECT_FALSE(Boolean("Scanner"));
    EXPECT_TRUE(Boolean("DuplexModule"));
    EXPECT_TRUE(Boolean("OffsetCatch"));
    EXPECT_TRUE(Boolean("InTrayMSI"));
    EXPECT_TRUE(Boolean("FAXISDNG4Kit"));
    EXPECT_FALSE(Boolean("FAXLineSwitchKit"));
    EXPECT_EQ(Integer("FinisherType"), 6);
    EXPECT_EQ(Integer("FAXSIPStatus"), 5);
    EXPECT_EQ(Integer("MemorySizeInKByte"), 1048575);
    // The size in megabytes is cut and not rounded: 1048575 / 1024 is a little under 1024 and
    // reads as 1023.
    EXPECT_EQ(Integer("MemorySizeInMByte"), 1023);
    EXPECT_EQ(Integer("FAXMaxSpeedDial"), 200);
    EXPECT_EQ(Integer("PaperSizeGroupSetting"), 2);
    EXPECT_EQ(Integer("PaperSize8KSetting"), 1);
    EXPECT_EQ(Integer("PrintLimitedColorSetting"), 0);  // served as -1
    EXPECT_EQ(Integer("MinPasswordLength"), 8);
    EXPECT_EQ(Integer("UserPromptSetting"), 1);
    EXPECT_EQ(Integer("FAXType"), 3);
    EXPECT_EQ(Text("NetWareSAPUnitName"), "NW-PRN");
    EXPECT_EQ(Integer("NumberOfInputTray"), 2);
    // The index passed in counts from 0, while the printer's own tray index counts from 1, so the
    // second tray answers 2.
    EXPECT_EQ(Integer("InputTrayIndex", 1), 2);
    EXPECT_EQ(Integer("InputTrayMediaSize", 0), 25);  // 210000 x 297000 is A4
    EXPECT_EQ(Integer("InputTrayMediaDirection", 0), 3);
    // The percentage is cut too: 249 * 100 / 500 is 49.8 and reads as 49.
    EXPECT_EQ(Integer("InputTrayCurrentLevelInPercent", 0), 49);  // 249 of 500
    EXPECT_EQ(Integer("InputTrayMaxCapacityInSheets", 0), 500);
    EXPECT_EQ(Integer("InputTrayMediaSize", 1), 10000);  // inches are not converted
    EXPECT_EQ(Integer("InputTrayMediaDirection", 1), 1);
    // The agent serves -3 as the second tray's level, as the record test shows. A negative level
    // is not a number of sheets, so no percentage is worked out from it.
    EXPECT_EQ(Integer("InputTrayCurrentLevelInPercent", 1), -1);
    EXPECT_EQ(Integer("InputTrayType", 1), 5);
    EXPECT_EQ(Text("InputTrayName", 0), "Tray 1");
    EXPECT_EQ(Text("InputTrayDescription", 1), "Manual feed");
    EXPECT_EQ(Text("InputTrayMediaType", 0), "stationery");
    EXPECT_EQ(Integer("NumberOfOutputTray"), 1);
    EXPECT_EQ(Text("OutputTrayName", 0), "Face down");
    int32_t n = 0;
    // With two trays, index 2 is out of range for both of these keys. The tray name is a text, and
    // asking for it as an integer is refused for its kind before the index matters; the tray type
    // is an integer, so there the index decides.
    EXPECT_EQ(x.LMXGetOptionValueInteger(h, "InputTrayName", 2, &n), MGC_E_NOTSUPPORTED);
    EXPECT_EQ(x.LMXGetOptionValueInteger(h, "InputTrayType", 2, &n), MGC_E_OUTOFRANGE);
    uint32_t u = 0;
    // The key exists as a signed integer. The unsigned getter does not convert it but answers as
    // for a key it does not have.
    EXPECT_EQ(x.LMXGetOptionValueUInteger(h, "MemorySizeInKByte", 0, &u), MGC_E_NOTSUPPORTED);
}

TEST_F(LMXPrinterTest, RecordsAsTheAgentServedThem)
{
    // The record calls need an open device but no LMXRefreshOptions, which serves the option
    // values alone.
    ASSERT_EQ(Open(), MGC_OK);
    int n = -1;
    // The count call reads the table from the printer and the record calls then hand out its rows
    // by index, so a count has to come before the records of its table.
    ASSERT_EQ(x.LMXGetNumberOfStorageInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(x.LMXGetNumberOfStorageInfo(h, &n), MGC_OK);
    EXPECT_EQ(n, 2);  // counting again re-reads, it does not add
    LMXStorageInfo storage;
    ASSERT_EQ(x.LMXGetStorageInfo(h, 0, &storage), MGC_OK);
    EXPECT_EQ(storage.type, 2);
    EXPECT_EQ(storage.allocationUnits, 1024);
    EXPECT_EQ(storage.size, 4096);
    EXPECT_STREQ(storage.description, "RAM");
    ASSERT_EQ(x.LMXGetStorageInfo(h, 1, &storage), MGC_OK);
    EXPECT_EQ(storage.type, 0);
    // A 300-character text is cut to the 256-byte field with its terminator.
    EXPECT_EQ(std::string(storage.description), kLongText.substr(0, 255));
    EXPECT_EQ(x.LMXGetStorageInfo(h, 2, &storage), MGC_E_OUTOFRANGE);
    EXPECT_EQ(x.LMXGetStorageInfo(h, -1, &storage), MGC_E_OUTOFRANGE);

    ASSERT_EQ(x.LMXGetNumberOfDeviceInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 5);
    // The types are collected first and compared afterwards, which shows that a device of an
    // unrecognised type keeps its place in the list with type 0 and does not move the later ones.
    int types[5] = {};
    LMXDeviceInfo device;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(x.LMXGetDeviceInfo(h, i, &device), MGC_OK);
        types[i] = device.type;
    }
    EXPECT_EQ(types[0], 5);
    EXPECT_EQ(types[1], 154);
    EXPECT_EQ(types[2], 0);  // hrDeviceType 7 is not one of the recognised types
    EXPECT_EQ(types[3], 0);  // private type 110 neither
    EXPECT_EQ(types[4], 201);
    ASSERT_EQ(x.LMXGetDeviceInfo(h, 4, &device), MGC_OK);
    EXPECT_EQ(device.status, 5);
    EXPECT_STREQ(device.description, "Fax SIP");

    LMXPrinterInfo printer;
    ASSERT_EQ(x.LMXGetPrinterInfo(h, &printer), MGC_OK);
    EXPECT_EQ(printer.status, 3);
    // The error state is a string of bits with zero octets in it, so it is compared as four bytes
    // and not as text.
    const unsigned char errors[4] = {0x00, 0x40, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(printer.detectedErrorState, errors, 4), 0);

    ASSERT_EQ(x.LMXGetNumberOfInputTrayInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 2);
    LMXInputTrayInfo tray;
    ASSERT_EQ(x.LMXGetInputTrayInfo(h, 0, &tray), MGC_OK);
    // The fields are listed in the order of the table's columns, which begin at column 2, and must
    // stay in step with the served values below. For example, position 7 holds the maximum
    // capacity, 500, and is reported as column 9.
    const int32_t numbers[] = {tray.type, tray.dimUnit, tray.mediaDimFeedDirDeclared, tray.mediaDimXFeedDirDeclared,
                               tray.mediaDimFeedDirChosen, tray.mediaDimXFeedDirChosen, tray.capacityUnit,
                               tray.maxCapacity, tray.currentLevel, tray.status};
    const int32_t served[] = {4, 4, 297000, 210000, 297000, 210000, 8, 500, 249, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(numbers[i], served[i]) << "column " << i + 2;
    EXPECT_STREQ(tray.mediaName, "A4 plain");
    EXPECT_STREQ(tray.name, "Tray 1");
    EXPECT_STREQ(tray.description, "Cassette 1");
    EXPECT_STREQ(tray.mediaType, "stationery");
    EXPECT_STREQ(tray.mediaColor, "white");

    // The private medium-size column has a row for the first tray only.
    ASSERT_EQ(x.LMXGetNumberOfInputTrayInfoEx(h, &n), MGC_OK);
    // The count follows the trays and not the rows of the private column. The second tray is
    // therefore still handed out, with -1 as its medium size and its ordinary fields filled.
    ASSERT_EQ(n, 2);
    LMXInputTrayInfoEx ex;
    ASSERT_EQ(x.LMXGetInputTrayInfoEx(h, 0, &ex), MGC_OK);
    EXPECT_EQ(ex.mediumSize, 7);
    EXPECT_STREQ(ex.tray.name, "Tray 1");
    ASSERT_EQ(x.LMXGetInputTrayInfoEx(h, 1, &ex), MGC_OK);
    EXPECT_EQ(ex.mediumSize, -1);
    // This is the served level as it stands; the option reader answers -1 for its percentage.
    EXPECT_EQ(ex.tray.currentLevel, -3);

    ASSERT_EQ(x.LMXGetNumberOfOutputTrayInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 1);
    LMXOutputTrayInfo output;
    ASSERT_EQ(x.LMXGetOutputTrayInfo(h, 0, &output), MGC_OK);
    EXPECT_EQ(output.type, 3);
    EXPECT_EQ(output.status, 0);
    EXPECT_STREQ(output.name, "Face down");
    EXPECT_STREQ(output.description, "Main output");

    // Supplies of types 3, 4 and 3 give two toner records in row order.
    ASSERT_EQ(x.LMXGetNumberOfTonerInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 2);
    LMXTonerInfo toner;
    // Index 1 is the third supply served, because the one of type 4 between the two toners takes
    // up no record.
    ASSERT_EQ(x.LMXGetTonerInfo(h, 1, &toner), MGC_OK);
    EXPECT_EQ(toner.supplyUnit, 13);
    EXPECT_EQ(toner.maxCapacity, 100);
    EXPECT_EQ(toner.level, 77);
    EXPECT_STREQ(toner.description, "Cyan toner");

    ASSERT_EQ(x.LMXGetNumberOfAlertInfo(h, &n), MGC_OK);
    ASSERT_EQ(n, 1);
    LMXAlertInfo alert;
    ASSERT_EQ(x.LMXGetAlertInfo(h, 0, &alert), MGC_OK);
    EXPECT_EQ(alert.severityLevel, 4);
    EXPECT_EQ(alert.group, 8);
    EXPECT_EQ(alert.groupIndex, 1);
    EXPECT_EQ(alert.location, 1101);
    EXPECT_EQ(alert.code, 15);
    EXPECT_STREQ(alert.description, "Paper jam");
}

TEST_F(LMXPrinterTest, JobsCancelAndCharacterSets)
{
    ASSERT_EQ(Open(), MGC_OK);
    int n = -1;
    // Kind 0 finds both jobs, while kinds 1 and 2 find one each. LMXGetJobInfo is not told a kind,
    // so the records of kind 0 are read before another kind is counted.
    ASSERT_EQ(x.LMXGetNumberOfJobInfo(h, 0, &n), MGC_OK);
    ASSERT_EQ(n, 2);
    LMXJobInfo job;
    ASSERT_EQ(x.LMXGetJobInfo(h, 0, &job), MGC_OK);
    EXPECT_EQ(job.jobClass, 3);
    EXPECT_EQ(job.state, 3);
    EXPECT_EQ(job.value3, 5);
    EXPECT_EQ(job.value4, 7u);
    EXPECT_EQ(job.value5, 8u);
    EXPECT_STREQ(job.text6, "Report.pdf");
    EXPECT_STREQ(job.text7, "alice");
    EXPECT_EQ(std::string(job.text8), kLongText.substr(0, 255));
    EXPECT_STREQ(job.jobId, "JOB00001");
    EXPECT_STREQ(job.text9, "job nine");
    const int16_t time10[6] = {2018, 3, 13, 0, 5, 30};
    // A date that carries no more than a year leaves the other five fields 0.
    const int16_t time11[6] = {2019, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(job.time10.field[i], time10[i]);
        EXPECT_EQ(job.time11.field[i], time11[i]);
        EXPECT_EQ(job.time12.field[i], time10[i]);  // 11 octets give the same six fields
    }
    ASSERT_EQ(x.LMXGetJobInfo(h, 1, &job), MGC_OK);
    EXPECT_STREQ(job.jobId, "JOBLONG001");  // longer than 8 octets: kept whole
    EXPECT_EQ(x.LMXGetJobInfo(h, 2, &job), MGC_E_OUTOFRANGE);
    ASSERT_EQ(x.LMXGetNumberOfJobInfo(h, 1, &n), MGC_OK);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(x.LMXGetNumberOfJobInfo(h, 2, &n), MGC_OK);
    EXPECT_EQ(n, 1);

    // The SET goes with the write community "private" (the read community may not write) ...
    std::string first = std::string(kCancelColumn) + ".101." + (kJobIndex + 2);
    // Adding 2 to kJobIndex is pointer arithmetic: it skips the first two characters of the row
    // index, and 101 takes their place, the form make_job_index gives ("JOB00001" becomes 101, 8,
    // 74 and so on). The 0 read before the cancel shows that the later value came from it.
    ASSERT_EQ(AgentValue(first), 0);
    ASSERT_EQ(x.LMXCancelJob(h, "JOB00001"), MGC_OK);
    EXPECT_EQ(AgentValue(first), 1414);
    // ... and the id of more than 8 octets the job table handed out cancels that job.
    std::string second = std::string(kCancelColumn) + ".101." + (kLongJobIndex + 2);
    // The id is passed exactly as LMXGetJobInfo gave it out. Were it cut to 8 octets there, the
    // index built from it would name another row and the SET would miss this job.
    ASSERT_EQ(x.LMXCancelJob(h, "JOBLONG001"), MGC_OK);
    EXPECT_EQ(AgentValue(second), 1414);
    // A job the printer does not have: the agent refuses the SET.
    EXPECT_EQ(x.LMXCancelJob(h, "AB"), MGC_E_NOTAVAILABLE);

    int charSet = 0;
    // Kinds 0 and 1 are separate settings of the printer and are served with different values, so
    // mixing them up would be noticed. Kind 2 is refused, as the argument test shows.
    ASSERT_EQ(x.LMXGetCharSet(h, 0, &charSet), MGC_OK);
    EXPECT_EQ(charSet, 3);
    ASSERT_EQ(x.LMXGetCharSet(h, 1, &charSet), MGC_OK);
    EXPECT_EQ(charSet, 106);
}

TEST_F(LMXPrinterTest, AnotherWriteCommunityIsUsedForTheCancelOnly)
{
    // The write community is set before the device is opened, so the opened device works with it
    // from the start.
    ASSERT_EQ(x.LMXCommandString(h, "CmdSetCommunityWrite", "public"), MGC_OK);
    ASSERT_EQ(Open(), MGC_OK);
    int n = 0;
    EXPECT_EQ(x.LMXGetNumberOfAlertInfo(h, &n), MGC_OK);  // reads still use the read community
    // "public" may not write: the agent refuses the SET.
    EXPECT_NE(x.LMXCancelJob(h, "JOB00001"), MGC_OK);
    // The refusal is checked at the agent as well: the cancel column still holds 0, so nothing was
    // written.
    EXPECT_EQ(AgentValue(std::string(kCancelColumn) + ".101." + (kJobIndex + 2)), 0);
}

namespace {

// Serves a printer whose identifier only looks like the supported one: it ends in 41 where the
// supported model has 4. A comparison of the leading characters would accept it, so the match has
// to respect whole sub-identifiers.
class LMXOtherModelTest : public LMXPrinterTest {
    void Configure(qvtest::SnmpAgent& agent) override
    {
        ServePrinter(agent, "1.3.6.1.4.1.32473.1.1.11.93.1.37.22.41");
    }
};

// Serves the supported model with a controller text that holds no version of the expected form, so
// opening succeeds and the version step of the refresh finds nothing to read.
class LMXOtherControllerTest : public LMXPrinterTest {
    void Configure(qvtest::SnmpAgent& agent) override { ServePrinter(agent, kModelOid, "Engine firmware 4.2"); }
};

}  // namespace

namespace {

// A printer without fax unit and input trays, with a booklet unit and 51 devices: the controller, the
// hard disk, 46 more, the booklet unit, the finisher (the 50th) and the fax SIP (the 51st). The fax
// objects and settings are served all the same.
class LMXOtherPartsTest : public LMXPrinterTest {
    // The 46 further devices are chosen to reach the limit of the option reader: 2 before them and
    // 3 after them make 51, one more than the 50 it keeps.
    void Configure(qvtest::SnmpAgent& agent) override
    {
        PrinterParts parts;
        parts.faxUnit = false;
        parts.inputTrays = false;
        parts.booklet = true;
        parts.moreDevices = 46;
        ServePrinter(agent, kModelOid, "Printer Controller v1.20.3 - Processor", parts);
    }
};

}  // namespace

TEST_F(LMXOtherPartsTest, OptionsFollowTheDevicesThePrinterHas)
{
    ASSERT_EQ(Open(), MGC_OK);
    ASSERT_EQ(x.LMXRefreshOptions(h), MGC_OK);
    // Without a fax unit the fax objects are not read, and only five device settings are.
    EXPECT_FALSE(Boolean("FAXUnit"));
    // The same objects read as true, 200 and 3 on the printer with a fax unit. Here they are
    // served but left at their defaults, so the device list decides what is asked for.
    EXPECT_FALSE(Boolean("FAXISDNG4Kit"));
    EXPECT_EQ(Integer("FAXMaxSpeedDial"), 0);
    EXPECT_EQ(Integer("FAXType"), 0);
    EXPECT_EQ(Integer("MinPasswordLength"), 8);
    // The booklet unit's maximum impression is read from its text.
    EXPECT_TRUE(Boolean("FinisherBooklet"));
    EXPECT_EQ(Integer("FinisherBookletImpression"), 50);
    // The option reader keeps the first 50 devices: the finisher is one of them, the fax SIP is not.
    EXPECT_TRUE(Boolean("Finisher"));
    EXPECT_EQ(Integer("FAXSIPStatus"), 0);
    EXPECT_EQ(Integer("NumberOfInputTray"), 0);
}

TEST_F(LMXOtherPartsTest, APrinterWithoutInputTrays)
{
    ASSERT_EQ(Open(), MGC_OK);
    int n = -1;
    ASSERT_EQ(x.LMXGetNumberOfInputTrayInfo(h, &n), MGC_OK);
    EXPECT_EQ(n, 0);
    // The extended records answer -1 when there is no tray at all, and leave the count alone.
    n = 7;
    // The count is set to 7 beforehand to tell "left alone" from "set to 0". A caller must look at
    // the status before using the count, unlike with the plain tray count above, which succeeds
    // with 0.
    EXPECT_EQ(x.LMXGetNumberOfInputTrayInfoEx(h, &n), -1);
    EXPECT_EQ(n, 7);
    // The device records have no such limit.
    ASSERT_EQ(x.LMXGetNumberOfDeviceInfo(h, &n), MGC_OK);
    EXPECT_EQ(n, 51);
}

TEST_F(LMXOtherModelTest, AnotherModelIsRefusedButTheReaderStays)
{
    // Opening sets up the option reader and the device tables, and the refusal leaves just the
    // first usable: the record calls answer that nothing is open, while a refresh and the option
    // values work.
    EXPECT_EQ(Open(), MGC_E_INVALIDARG);
    int n = 0;
    EXPECT_EQ(x.LMXGetNumberOfTonerInfo(h, &n), MGC_E_NOTINITIALIZED);
    EXPECT_EQ(x.LMXRefreshOptions(h), MGC_OK);  // the reader still queries the printer
    EXPECT_EQ(Text("SysName"), "printer-one");
}

TEST_F(LMXOtherControllerTest, AnUnexpectedControllerTextLeavesTheVersionUnset)
{
    ASSERT_EQ(Open(), MGC_OK);
    // The refresh succeeds although the version could not be read; the raw text is kept and the
    // numbers stay 0.
    EXPECT_EQ(x.LMXRefreshOptions(h), MGC_OK);
    EXPECT_EQ(Text("PrinterRomVersion"), "Engine firmware 4.2");
    EXPECT_EQ(Integer("PrinterRomVersionMajor"), 0);
    EXPECT_EQ(Integer("NumberOfInputTray"), 2);  // the later steps still ran
    EXPECT_EQ(Integer("MemorySizeInMByte"), 1023);
}

TEST_F(LMXExportsTest, DiscoveryKeepsSupportedPrintersThatPassTheFilters)
{
    if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
    // Two printers of the supported model (sub-identifiers 1 and 2 after its prefix) and one whose
    // sysObjectID continues the prefix with another digit.
    const char* oids[] = {"1.3.6.1.4.1.32473.1.1.11.93.1.37.22.4.1", "1.3.6.1.4.1.32473.1.1.11.93.1.37.22.4.2",
                          "1.3.6.1.4.1.32473.1.1.11.93.1.37.22.41"};
    qvtest::SnmpAgent agents[3];
    std::string hosts[3];
    for (int i = 0; i < 3; ++i) {
        // The identifier is set before the start, since the agent answers with what it was
        // configured with.
        agents[i].SysObjectId(oids[i]);
        ASSERT_TRUE(agents[i].Start()) << agents[i].Why();
        hosts[i] = "127.0.0.1:" + std::to_string(agents[i].Port());
    }
    // Each search goes to the address and port of one agent, so the count is 0 or 1 and tells
    // whether that printer was accepted. A printer that is left out does not make the search fail,
    // hence MGC_OK in both cases.
    auto find = [&](int i) {
        int count = -1;
        EXPECT_EQ(x.LMXFindDeviceSNMP(h, hosts[i].c_str(), 1, 500, 0, &count), MGC_OK);
        return count;
    };
    // The third text starts as "x" so that the empty text expected below must have been written by
    // the call.
    char address[64], model[64], reserved[64] = "x", oid[64];
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        int count = find(i);
        found += count;
        if (count == 1) {
            // LMXGetDeviceNext answers 1 and moves on for each entry, then 0 at the end of the
            // list. The address comes without the port, so the three agents cannot be told apart
            // by it and the identifier is compared as well.
            ASSERT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 1);
            EXPECT_STREQ(address, "127.0.0.1");
            EXPECT_STREQ(model, "Corvane-IX Q5310");
            EXPECT_STREQ(reserved, "");
            EXPECT_STREQ(oid, oids[i]);
            EXPECT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 0);
            x.LMXFindResetPosition(h);
            EXPECT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 1);  // the same entry again
        } else {
            EXPECT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 0);
        }
    }
    // The two agents of the supported model are found; the one whose identifier ends in 41 is not.
    EXPECT_EQ(found, 2);
    // A filter on the prefix with sub-identifier 1 keeps the first printer only, until it is cleared.
    ASSERT_EQ(x.LMXFindAddFilter(h, oids[0]), MGC_OK);
    // Filters apply to the searches made after they are added and stay until they are cleared, so
    // the second printer disappears here and is found again below.
    EXPECT_EQ(find(0), 1);
    EXPECT_EQ(find(1), 0);
    x.LMXFindClearFilter(h);
    EXPECT_EQ(find(1), 1);
    // Nobody answers: a discovery that finds nothing succeeds with no printer.
    int count = -1;
    EXPECT_EQ(x.LMXFindDeviceSNMP(h, ("127.0.0.1:" + std::to_string(qvtest::FreeUdpPort())).c_str(), 1, 200, 0, &count),
              MGC_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 0);
}

TEST_F(LMXExportsTest, DiscoveryRefusesASysObjectIdThatDoesNotFitItsField)
{
    if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
    // The supported model's identifier continued to 63 characters fits the 64-byte field with its
    // terminator; at 64 characters it does not, and a cut one is not the printer's identifier.
    auto continued = [](size_t length) {
        // Adds ".5" as long as it fits, then a single "5" when one character is missing, which
        // turns the last ".5" into ".55" and keeps the identifier valid. Starting from an odd
        // length, 63 is reached by pairs alone and 64 needs the single digit.
        std::string oid = kModelOid;
        while (oid.size() + 2 <= length) oid += ".5";
        if (oid.size() < length) oid += "5";
        return oid;
    };
    struct Case {
        std::string oid;
        int count;
    } cases[] = {{continued(63), 1}, {continued(64), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oid);
        // Makes sure of the built lengths first; with a wrong length the counts below would say
        // nothing about the limit of the field.
        ASSERT_EQ(c.oid.size(), c.count == 1 ? 63u : 64u);
        qvtest::SnmpAgent agent;
        agent.SysObjectId(c.oid);
        ASSERT_TRUE(agent.Start()) << agent.Why();
        int count = -1;
        EXPECT_EQ(x.LMXFindDeviceSNMP(h, ("127.0.0.1:" + std::to_string(agent.Port())).c_str(), 1, 500, 0, &count),
                  MGC_OK);
        EXPECT_EQ(count, c.count);
        char address[64], model[64], reserved[64], oid[64];
        // The expected count serves as the expected answer too: 1 when the single entry is handed
        // out, 0 when the list is empty.
        ASSERT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), c.count);
        // Without an entry the texts are not filled in, so the identifier is compared for the
        // accepted printer alone.
        if (c.count == 1) {
            EXPECT_EQ(oid, c.oid);
        }
    }
}

TEST_F(LMXExportsTest, DiscoveryHandsOutTheLaterAnswerFirst)
{
    // Two printers of the supported model answer: the agent first, then, a little later, another
    // sender (another port, so another printer).
    const std::string first = std::string(kModelOid) + ".1";
    const std::string later = std::string(kModelOid) + ".2";
    // The agent's handler uses this socket by reference, so it is declared before the agent and
    // outlives it.
    snmptest::UdpSocket other;
    snmptest::FakeAgent agent([&](const snmptest::Bytes& request, int from, snmptest::FakeAgent& self) {
        auto answer = [&](const std::string& sysObjectId) {
            CMgcReleasePtr<IMgsSnmpPacket> packet(mgs_create_snmp_packet(nullptr));
            CMgcReleasePtr<IMgcByteBuffer> in(snmptest::Buffer(request));
            // The request is decoded and the same packet is turned into the response. It thus
            // keeps the request id, by which SNMP matches an answer to its question, and just the
            // type and the value of the first variable change.
            if (CMgsStreamManager::instance()->decode_packet(in.get(), packet.get(), 0) != MGC_OK)
                return snmptest::Bytes{};
            packet->get_pdu()->set_type(MGS_PDU_RESPONSE);
            packet->get_pdu()->get_varbind_list()->get_at(0)->set_value(snmptest::MakeOid(sysObjectId.c_str()));
            packet->get_target()->set_max_message_size(1472);
            CMgcReleasePtr<IMgcByteBuffer> out(mgc_create_byte_buffer(nullptr));
            if (CMgsStreamManager::instance()->encode_packet(packet.get(), out.get(), nullptr) != MGC_OK)
                return snmptest::Bytes{};
            return snmptest::Remaining(out.get());
        };
        // The first answer leaves from the agent's own port and the second from the other socket.
        // The pause between them fixes the order of arrival and is short against the 400 given to
        // the search, so both are counted.
        self.Socket().SendTo(answer(first), from);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        other.SendTo(answer(later), from);
    });
    int count = -1;
    ASSERT_EQ(x.LMXFindDeviceSNMP(h, ("127.0.0.1:" + std::to_string(agent.Port())).c_str(), 1, 400, 0, &count),
              MGC_OK);
    ASSERT_EQ(count, 2);
    char address[64], model[64], reserved[64], oid[64];
    ASSERT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 1);
    // The list is handed out from the newest entry back, so the printer that answered last comes
    // first. Code that relies on the order of arrival has to read it backwards.
    EXPECT_EQ(oid, later);
    ASSERT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 1);
    EXPECT_EQ(oid, first);
    EXPECT_EQ(x.LMXGetDeviceNext(h, address, model, reserved, oid), 0);
}
