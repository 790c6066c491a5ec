// The device query against a printer served by Debian's snmpd: the query goes through the client, the
// device-configuration library and the device plug-in to the agent, and its answers land in the sample
// printer's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/devquery/KVRInfomationControl.h"
#include "framework/devquery/KvrInterface.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Scoped.h"
#include "support/ForwardingDataMgr.h"
#include "support/PrinterAgent.h"
#include "support/SampleManager.h"
#include "windows.h"

namespace {

constexpr char kPort[] = "C:\\out.prn";
// A printer of the device plug-in's family, but not the sample's model.
constexpr char kOtherModelOid[] = "1.3.6.1.4.1.32473.1.1.11.93.1.37.22.4.2";

// A memory feature whose options carry their sizes, as a model on the Unidrv core declares it.
constexpr char kMemoryFeature[] = R"(
*Feature: InstalledMemory
{
    *InputType: PickOne
    *DefaultOption: Memory512
    *Option: Memory512
    {
        *DdmMap: 512
    }
    *Option: Memory1024
    {
        *DdmMap: 1023
    }
}
)";

class DeviceQueryTest : public qvtest::SampleManagerTest {
protected:
    DeviceQueryTest() { topLines_ = kMemoryFeature; }
    void SetUp() override
    {
        if (!qvtest::SnmpAgent::Installed()) GTEST_SKIP() << "snmpd is not installed (scripts/setup)";
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::copy_file(QV_BIN_DIR "/libqvdevconfig.so", DriverPath("qvkvr.dll"));
        std::filesystem::copy_file(QV_BIN_DIR "/libqvdevmib.so", DriverPath("qvdevmib.dll"));
        handler_ = Qvpf::CCstHandler::Create(description_, &Manager());
        ASSERT_NE(handler_, nullptr);
        ASSERT_TRUE(layout_.Initialize(description_, &Manager()));
        resources_ = std::make_unique<Qvpf::CResourceHandler>(description_->GetSourceFolder());
        data_.SetDeviceModelMgr(&Manager());
        data_.SetCstHandler(handler_.get());
        data_.SetLayoutHandler(&layout_);
        data_.SetResourceHandler(resources_.get());
        qvp::ClearMessageBoxLog();
    }
    void TearDown() override
    {
        if (setRoute_) setRoute_(kPort, nullptr);
        library_.reset();
        SampleManagerTest::TearDown();
    }

    // Tells the library where the printer of the port is, as the host does.
    void Route(int port, int timeout = 2000, int retries = 1)
    {
        library_.reset(LoadLibraryExA(Qvpf::GetKvrLibraryPath(&data_).c_str(), nullptr, 0));
        ASSERT_TRUE(library_);
        setRoute_ = reinterpret_cast<QVZKVR_SetPortRoute_t*>(
            reinterpret_cast<void*>(GetProcAddress(library_.get(), "QVZKVR_SetPortRoute")));
        ASSERT_NE(setRoute_, nullptr);
        QvzKvrRoute route{};
        std::snprintf(route.address, sizeof route.address, "127.0.0.1:%d", port);
        route.version = 1;
        route.timeout = timeout;
        route.retries = retries;
        route.securityLevel = route.authProtocol = route.privProtocol = -1;
        ASSERT_EQ(setRoute_(kPort, &route), QVZKVR_OK);
    }
    bool StartPrinter(const char* oid = lmxtest::kModelOid)
    {
        lmxtest::ServePrinter(agent_, oid);
        if (!agent_.Start()) {
            ADD_FAILURE() << agent_.Why();
            return false;
        }
        Route(agent_.Port());
        return !HasFatalFailure();
    }
    std::string Option(const std::string& feature)
    {
        std::string value;
        EXPECT_EQ(data_.GetOption(feature, &value), S_OK) << feature;
        return value;
    }
    std::u16string ResultText(DWORD id)
    {
        std::u16string text;
        EXPECT_TRUE(data_.LoadDescriptionString(id, &text));
        return text;
    }
    std::u16string KvrResult()
    {
        std::u16string text;
        EXPECT_EQ(data_.GetOption("KVRResult", &text), S_OK);
        return text;
    }

    std::unique_ptr<Qvpf::CCstHandler> handler_;
    Qvpf::CLayoutHandler layout_;
    std::unique_ptr<Qvpf::CResourceHandler> resources_;
    Qvpf::CDataMgr data_;
    qvtest::SnmpAgent agent_;
    qvp::ScopedModule library_;
    QVZKVR_SetPortRoute_t* setRoute_ = nullptr;
};

struct Expected {
    const char* feature;
    const char* value;
};

// What the printer of PrinterAgent.h reports: a hard disk, 1023 MB of memory (hrMemorySize 1048575 KB),
// controller 1.20.3, a fax unit; two input trays: A4 (medium code 7) 297 x 210 mm fed short edge first, plain
// white, and letter paper in ten-thousandths of inches (11 x 8.5 in) whose medium code is unknown.
constexpr Expected kQueried[] = {
    {"HardDisk", "True"},
    {"HardDisk_KVR", "True"},
    {"InstalledMemory", "Memory1024"},
    // 1.20.3 is past the first option's limit 1.10.0 and below the second's 2.0.0.
    {"ROMVersion", "ROM1_2"},
    {"FaxModule", "True"},
    // Pattern B: two trays and no feeder give "1Tray", which the model lacks: its default stays.
    {"TrayComposition", "4Tray"},
    {"HCFTray", "None"},
    {"CapsOtherChanged", "On"},
    {"CapsPapersChanged", "On"},
    {"CapsInputBinsChanged", "On"},
    {"CapsExtentChanged", "On"},
    {"CommunityName", "public"},
    {"PaperSize_Tray1", "A4"},
    {"PaperDirection_Tray1", "SEF"},
    {"PaperType_Tray1", "Plain"},
    {"PaperColor_Tray1", "White"},
    {"PaperWidth_Tray1", "297000"},
    {"PaperLength_Tray1", "210000"},
    {"PaperSize_Tray2", "*Size:215900,279400"},
    {"PaperDirection_Tray2", "SEF"},
    {"PaperType_Tray2", "*Undefined"},
    {"PaperColor_Tray2", "*Undefined"},
    {"PaperWidth_Tray2", "279400"},
    {"PaperLength_Tray2", "215900"},
};

TEST_F(DeviceQueryTest, GetInformationWritesOptionsAndTrayPapers)
{
    ASSERT_TRUE(StartPrinter());
    Qvpf::CKVRInfomationControl control(nullptr, &data_);
    std::string address;
    ASSERT_EQ(control.QueryAndReport(&address), QVZKVR_OK);
    const std::string expectedAddress = "127.0.0.1:" + std::to_string(agent_.Port());
    EXPECT_EQ(address, expectedAddress);
    EXPECT_EQ(Option("NetworkAddress"), expectedAddress);
    for (const Expected& e : kQueried) EXPECT_EQ(Option(e.feature), e.value) << e.feature;
    EXPECT_EQ(KvrResult(), ResultText(30107));
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
}

TEST_F(DeviceQueryTest, StatusAddressOnlyWritesNothing)
{
    ASSERT_TRUE(StartPrinter());
    Qvpf::CKVRInfomationControl control(nullptr, &data_);
    std::string address;
    ASSERT_EQ(control.Run(2, &address), QVZKVR_OK);
    EXPECT_EQ(address, "127.0.0.1:" + std::to_string(agent_.Port()));
    EXPECT_EQ(Option("HardDisk"), "False");
    EXPECT_EQ(Option("NetworkAddress"), "");
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");
}

TEST_F(DeviceQueryTest, AnotherModelGivesItsAddressOnly)
{
    ASSERT_TRUE(StartPrinter(kOtherModelOid));
    Qvpf::CKVRInfomationControl control(nullptr, &data_);
    std::string address;
    ASSERT_EQ(control.QueryAndReport(&address), QVZKVR_S_IDENTITYONLY);
    EXPECT_EQ(Option("NetworkAddress"), "127.0.0.1:" + std::to_string(agent_.Port()));
    EXPECT_EQ(Option("HardDisk"), "False");
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");
    EXPECT_EQ(Option("CapsOtherChanged"), "Off");
    EXPECT_EQ(KvrResult(), ResultText(30108));
}

TEST_F(DeviceQueryTest, UnreachablePrinterChangesNoOption)
{
    Route(qvtest::FreeUdpPort(), /*timeout=*/200, /*retries=*/0);
    ASSERT_EQ(data_.SetOption("NetworkAddress", std::string("printer-old")), S_OK);
    Qvpf::CKVRInfomationControl silent(nullptr, &data_);
    EXPECT_EQ(silent.QueryAtAddress("127.0.0.1:" + std::to_string(qvtest::FreeUdpPort()), "public"),
              QVZKVR_E_UNREACHABLE);
    EXPECT_EQ(Option("NetworkAddress"), "printer-old");
    EXPECT_EQ(Option("CommunityName"), "");

    Qvpf::CKVRInfomationControl control(nullptr, &data_);
    std::string address = "untouched";
    EXPECT_EQ(control.QueryAndReport(&address), QVZKVR_E_UNREACHABLE);
    EXPECT_EQ(address, "");
    EXPECT_EQ(Option("NetworkAddress"), "");
    for (const char* feature : {"HardDisk", "CapsOtherChanged", "CapsPapersChanged"})
        EXPECT_NE(Option(feature), "True") << feature;
    EXPECT_EQ(Option("CapsOtherChanged"), "Off");
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");
    EXPECT_EQ(KvrResult(), ResultText(30108));
}

// The plug-in, and Net-SNMP with it, is loaded by the first select that has a printer to ask; its file is
// looked for at the open.
TEST_F(DeviceQueryTest, DevicePluginIsLoadedWhenAPrinterIsToBeAsked)
{
    ASSERT_TRUE(StartPrinter());
    auto entry = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library_.get(), name)); };
    auto* openDevice = reinterpret_cast<QVZKVR_OpenDevice_t*>(entry("QVZKVR_OpenDevice"));
    auto* selectDevice = reinterpret_cast<QVZKVR_SelectDevice_t*>(entry("QVZKVR_SelectDevice"));
    auto* closeDevice = reinterpret_cast<QVZKVR_CloseDevice_t*>(entry("QVZKVR_CloseDevice"));
    ASSERT_TRUE(openDevice && selectDevice && closeDevice);

    intptr_t device = openDevice("", "qvdevmib.dll", 0);
    ASSERT_NE(device, 0);
    EXPECT_EQ(GetModuleHandleA("qvdevmib.dll"), nullptr);
    // A port without a printer behind it has nobody to ask.
    EXPECT_EQ(selectDevice(device, nullptr, "C:\\elsewhere.prn", "", ""), QVZKVR_E_UNREACHABLE);
    EXPECT_EQ(GetModuleHandleA("qvdevmib.dll"), nullptr);
    EXPECT_EQ(selectDevice(device, nullptr, kPort, "", ""), QVZKVR_OK);
    EXPECT_NE(GetModuleHandleA("qvdevmib.dll"), nullptr);
    // Selected again, the device keeps the plug-in it started.
    EXPECT_EQ(selectDevice(device, nullptr, kPort, "", ""), QVZKVR_OK);
    EXPECT_EQ(closeDevice(device), QVZKVR_OK);
    EXPECT_EQ(GetModuleHandleA("qvdevmib.dll"), nullptr);

    // No file of that name: no device. A file without the plug-in's exports: its select says so.
    EXPECT_EQ(openDevice("", "absent.dll", 0), 0);
    std::filesystem::copy_file(QV_BIN_DIR "/libqvdevconfig.so", DriverPath("notaplugin.dll"));
    device = openDevice("", "notaplugin.dll", 0);
    ASSERT_NE(device, 0);
    EXPECT_EQ(selectDevice(device, nullptr, "C:\\elsewhere.prn", "", ""), QVZKVR_E_UNREACHABLE);
    EXPECT_EQ(selectDevice(device, nullptr, kPort, "", ""), QVZKVR_E_PLUGIN);
    EXPECT_EQ(selectDevice(device, nullptr, kPort, "", ""), QVZKVR_E_PLUGIN);
    EXPECT_EQ(closeDevice(device), QVZKVR_OK);
}

class LockedDeviceQueryTest : public DeviceQueryTest {
protected:
    // The administrator's driver package locks the hard disk to its default, "False".
    LockedDeviceQueryTest()
    {
        topLines_ += "*CustomizedDriver: True\n";
        featureLines_["HardDisk"] = "    *CustomizeFlag: NotChange\n";
    }
};

TEST_F(LockedDeviceQueryTest, LockedOptionIsLeftAloneWithItsWarning)
{
    ASSERT_TRUE(StartPrinter());
    Qvpf::CKVRInfomationControl control(nullptr, &data_);
    std::string address;
    EXPECT_EQ(control.QueryAndReport(&address), QVZKVR_E_FAIL);
    for (const char* feature : {"HardDisk", "HardDisk_KVR", "FaxModule"}) EXPECT_EQ(Option(feature), "False");
    EXPECT_EQ(Option("InstalledMemory"), "Memory512");
    EXPECT_EQ(Option("PaperSize_Tray1"), "*Undefined");
    EXPECT_EQ(Option("CapsOtherChanged"), "Off");
    const auto boxes = qvp::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    std::u16string warning;
    ASSERT_TRUE(data_.LoadResourceString(u"qvsample_res.dll", 4163, &warning));
    EXPECT_EQ(boxes[0].text, warning);
}

// A data manager whose description names the library file given.
class LibraryNameDataMgr : public qvtest::ForwardingDataMgr {
public:
    LibraryNameDataMgr(Qvpf::IDeviceModelMgr* manager, std::string name)
        : ForwardingDataMgr(manager), name_(std::move(name))
    {
    }
    HRESULT GetGlobalAttribute(const std::string& key, std::string* value) override
    {
        if (key != "*DriverKVRDLL:") return ForwardingDataMgr::GetGlobalAttribute(key, value);
        *value = name_;
        return S_OK;
    }

private:
    std::string name_;
};

TEST_F(DeviceQueryTest, LibraryMustBeAPlainFileOfTheDriverFolder)
{
    const std::string folder = Qvpf::GetKvrLibraryPath(&data_);
    ASSERT_GT(folder.size(), std::string("qvkvr.dll").size());
    const std::string prefix = folder.substr(0, folder.size() - std::string("qvkvr.dll").size());
    EXPECT_EQ(prefix.substr(0, 2), "C:");
    EXPECT_EQ(prefix.back(), '\\');
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {
        {"qvkvr.dll", true},
        {"..\\qvkvr.dll", false},
        {"../qvkvr.dll", false},
        {"sub\\qvkvr.dll", false},
        {"C:\\Windows\\qvkvr.dll", false},
        {"/usr/lib/libc.so.6", false},
        {"D:qvkvr.dll", false},
        {"", false},
        {"..", false},
        // A name that fills the path to 259 characters is taken; one more would have to be cut: refused.
        {std::string(259 - prefix.size(), 'k'), true},
        {std::string(260 - prefix.size(), 'k'), false},
    };
    for (const Case& c : cases) {
        LibraryNameDataMgr data(&Manager(), c.name);
        EXPECT_EQ(Qvpf::GetKvrLibraryPath(&data), c.taken ? prefix + c.name : "") << c.name;
    }
}

}  // namespace
