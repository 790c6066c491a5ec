// The user-interface plug-in's printer calls on installed printers, as the spooler and the core make them: the
// printer events of installation and removal, the driver upgrade and the job attributes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/settings/PrinterUserKey.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "win/error.h"
#include "win/printoemui.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

// The sample's driver names, ROT47 applied and then MD5, worked out beside the code (Python's hashlib over
// the rotated ASCII text): the names of their log-enabler files.
constexpr char16_t kUniEnablerName[] = u"952be1a33ce48a812f37acc6bcc3aaa7";  // "QV Sample Printer"
constexpr char16_t kPsEnablerName[] = u"21d2fa62025e2f13d9166f652eae2dd6";   // "QV Sample Printer PS"

// The sample description's "*RegSubKey:" below "Software": where its per-user values live.
constexpr char16_t kSampleUserRoot[] = u"Software\\QV Sample Printer";

// The values PRINTER_EVENT_INITIALIZE writes directly under "PrinterDriverData".
constexpr const char16_t* kInitializeValues[] = {u"UserEntrySubPath", u"LogEnablerFileName", u"ResourseStringdll"};

std::u16string DriverData(HANDLE printer, const std::u16string& key, const std::u16string& name)
{
    DWORD type = 0, needed = 0;
    GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, nullptr, 0, &needed);
    if (!needed || type != REG_SZ) return u"<none>";
    std::vector<BYTE> buffer(needed);
    if (GetPrinterDataExW(printer, key.c_str(), name.c_str(), &type, buffer.data(), needed, &needed) != ERROR_SUCCESS)
        return u"<none>";
    std::u16string text(reinterpret_cast<const char16_t*>(buffer.data()), needed / 2);
    return text.substr(0, text.find(u'\0'));
}

DWORD CachedResult(HANDLE printer, const std::u16string& entry)
{
    const std::u16string key = u"PrinterDriverData\\DriverSettings\\Capabilities\\" + entry;
    DWORD type = 0, value = 0, needed = 0;
    if (GetPrinterDataExW(printer, key.c_str(), u"Result", &type, reinterpret_cast<BYTE*>(&value), sizeof value,
                          &needed) != ERROR_SUCCESS)
        return DWORD(-1);
    return value;
}

void SetCachedResult(HANDLE printer, const std::u16string& entry, DWORD value)
{
    const std::u16string key = u"PrinterDriverData\\DriverSettings\\Capabilities\\" + entry;
    ASSERT_EQ(SetPrinterDataExW(printer, key.c_str(), u"Result", REG_DWORD, reinterpret_cast<BYTE*>(&value),
                                sizeof value),
              DWORD(ERROR_SUCCESS));
}

class PrinterEvents : public qvtest::SamplePrinterTest {
protected:
    // A printer opened as the spooler's administrator opens it.
    static qvp::ScopedPrinter Open(const std::u16string& name)
    {
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        qvp::ScopedPrinter printer;
        EXPECT_TRUE(OpenPrinterW(name.c_str(), qvp::Out(printer), &access)) << GetLastError();
        return printer;
    }

    static void ForgetInitializeValues(HANDLE printer)
    {
        for (const char16_t* name : kInitializeValues) DeletePrinterDataExW(printer, u"PrinterDriverData", name);
    }

    static HRESULT Send(const std::u16string& name, INT event)
    {
        std::string error;
        const HRESULT hr = qvp::SendPrinterEvent(name, event, 0, &error);
        EXPECT_TRUE(SUCCEEDED(hr) || hr == E_NOTIMPL) << error;
        return hr;
    }

    // The printer's plug-in object with the core's helper published, as the core makes it for one call.
    struct Bound {
        std::unique_ptr<qvp::UiPlugIn> plugIn;
        std::shared_ptr<qvp::PrintCore> core;
        IPrintOemUI2* object = nullptr;
    };
    static Bound Bind(HANDLE printer)
    {
        Bound bound;
        std::string error;
        bound.plugIn = qvp::UiPlugIn::ForPrinter(printer, &error);
        EXPECT_TRUE(bound.plugIn) << error;
        bound.core = qvp::PrintCore::OpenForPrinter(printer, nullptr, &error);
        EXPECT_TRUE(bound.core) << error;
        if (!bound.plugIn || !bound.core) return bound;
        qvp::ComPtr<IUnknown> helper;
        if (bound.core->Kind() == qvp::CoreKind::Unidrv) helper.Attach(bound.core->CreateUniHelper());
        else helper.Attach(bound.core->CreatePSHelper());
        EXPECT_EQ(bound.plugIn->Object()->PublishDriverInterface(helper.get()), S_OK);
        bound.plugIn->Object()->QueryInterface(IID_IPrintOemUI2, reinterpret_cast<void**>(&bound.object));
        if (bound.object) bound.object->Release();  // the plug-in object keeps its own reference
        return bound;
    }
};

// Installing the printer sent the event already; sent again after its values were dropped, it writes them as
// the installation did, and it refreshes the long-time capability entries that a stale answer had replaced.
TEST_F(PrinterEvents, InitializeWritesThePrinterDataAndRefreshesTheCapabilities)
{
    qvp::ScopedPrinter printer = Open(u"QV Sample");
    ASSERT_TRUE(printer);
    const std::u16string id = DriverData(printer.get(), u"PrinterDriverData", u"PRNID");
    ASSERT_EQ(id.rfind(u"QV Sample Printer:", 0), 0u) << qvp::ToUtf8(id);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"UserEntrySubPath"),
                  std::u16string(kSampleUserRoot) + u"\\" + id);
        EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"LogEnablerFileName"), kUniEnablerName);
        // The description's "String" list is one DLL, with no comma: the whole list.
        EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"ResourseStringdll"), u"qvsample_res.dll");
        // The sample's six papers and six bins (its description's lists).
        EXPECT_EQ(CachedResult(printer.get(), u"DC_PAPERS_LONGTIME"), 6u);
        EXPECT_EQ(CachedResult(printer.get(), u"DC_BINS_LONGTIME"), 6u);

        ForgetInitializeValues(printer.get());
        SetCachedResult(printer.get(), u"DC_PAPERS_LONGTIME", 99);
        SetCachedResult(printer.get(), u"DC_BINS_LONGTIME", 99);
        EXPECT_EQ(Send(u"QV Sample", PRINTER_EVENT_INITIALIZE), S_OK);
    }
    // The printer's identity stays what it was.
    EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"PRNID"), id);
}

// A name that is no printer is answered S_OK and nothing is written anywhere; an event the plug-in does not
// handle is E_NOTIMPL.
TEST_F(PrinterEvents, EventsForNoPrinterWriteNothing)
{
    qvp::ScopedPrinter printer = Open(u"QV Sample");
    ASSERT_TRUE(printer);
    ForgetInitializeValues(printer.get());
    std::u16string key;
    ASSERT_TRUE(Qvpf::GetPrinterUserKey(printer.get(), &key));
    ASSERT_TRUE(Qvpf::WritePrinterUserString(printer.get(), u"Probe", u"Value", u"kept"));
    Bound bound = Bind(printer.get());
    ASSERT_TRUE(bound.object);
    std::u16string missing = u"QV Sample Missing";
    for (INT event : {PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_DELETE, PRINTER_EVENT_DELETE_CONNECTION})
        EXPECT_EQ(bound.object->PrinterEvent(missing.data(), event, 0, 0), S_OK) << event;
    for (const char16_t* name : kInitializeValues)
        EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", name), u"<none>") << qvp::ToUtf8(name);
    std::u16string kept;
    EXPECT_TRUE(Qvpf::ReadPrinterUserString(printer.get(), u"Probe", u"Value", &kept));
    EXPECT_EQ(kept, u"kept");

    std::u16string name = u"QV Sample";
    for (INT event : {PRINTER_EVENT_ADD_CONNECTION, 0, 5, 99})
        EXPECT_EQ(bound.object->PrinterEvent(name.data(), event, 0, 0), E_NOTIMPL) << event;
    EXPECT_EQ(bound.object->PrinterEvent(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"UserEntrySubPath"), u"<none>");
}

// Deleting the printer (or a connection to it) forgets the current user's data of it.
TEST_F(PrinterEvents, DeleteForgetsTheUsersDataOfThePrinter)
{
    for (INT event : {PRINTER_EVENT_DELETE, PRINTER_EVENT_DELETE_CONNECTION}) {
        qvp::ScopedPrinter printer = Open(u"QV Sample");
        ASSERT_TRUE(printer);
        std::u16string key;
        ASSERT_TRUE(Qvpf::GetPrinterUserKey(printer.get(), &key));
        ASSERT_TRUE(Qvpf::WritePrinterUserString(printer.get(), u"Probe", u"Value", u"gone"));
        EXPECT_EQ(Send(u"QV Sample", event), S_OK) << event;
        qvp::ScopedKey opened;
        EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, qvp::Out(opened)), ERROR_SUCCESS)
            << event;
    }
}

// An upgrade refreshes only what an object that worked with the printer's settings holds; it always leaves the
// core its own work (E_NOTIMPL).
TEST_F(PrinterEvents, UpgradeStoresAgainOnlyAfterSettingsWereLoaded)
{
    qvp::ScopedPrinter printer = Open(u"QV Sample");
    ASSERT_TRUE(printer);
    const std::u16string table = u"stale table";
    auto setTable = [&] {
        ASSERT_EQ(SetPrinterDataExW(printer.get(), u"PrinterDriverData", u"DeviceFontTable", REG_SZ,
                                    reinterpret_cast<const BYTE*>(table.c_str()), DWORD(table.size() + 1) * 2),
                  DWORD(ERROR_SUCCESS));
    };
    setTable();
    std::u16string name = u"QV Sample";
    DRIVER_UPGRADE_INFO_1 upgrade{name.data(), nullptr};
    {
        Bound fresh = Bind(printer.get());
        ASSERT_TRUE(fresh.object);
        EXPECT_EQ(fresh.object->UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
        EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"DeviceFontTable"), table);
    }
    Bound used = Bind(printer.get());
    ASSERT_TRUE(used.object);
    EXPECT_EQ(used.object->PrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    setTable();
    SetCachedResult(printer.get(), u"DC_BINS_LONGTIME", 99);
    EXPECT_EQ(used.object->UpgradePrinter(3, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
    EXPECT_EQ(used.object->UpgradePrinter(1, nullptr), E_NOTIMPL);
    EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"DeviceFontTable"), table);
    EXPECT_EQ(used.object->UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
    EXPECT_EQ(DriverData(printer.get(), u"PrinterDriverData", u"DeviceFontTable"), u"<none>");
    EXPECT_EQ(CachedResult(printer.get(), u"DC_BINS_LONGTIME"), 6u);
}

TEST_F(PrinterEvents, JobAttributesUnderUnidrvNeedNoModel)
{
    qvp::ScopedPrinter printer = Open(u"QV Sample");
    ASSERT_TRUE(printer);
    Bound bound = Bind(printer.get());
    ASSERT_TRUE(bound.object);
    struct Case {
        DWORD level;
        DWORD duplexFlags;
        DWORD colorOptimization;
    };
    // Each level's record ends where the next one's fields begin: a field is written only at a level that has it.
    const Case cases[] = {{1, 0x10, 7}, {2, 0x10, 0}, {3, 0x10, 0}, {4, 0x10 | DONT_SEND_EXTRA_PAGES_FOR_DUPLEX, 0}};
    for (const Case& c : cases) {
        ATTRIBUTE_INFO_4 info{};
        info.dwDuplexFlags = 0x10;
        info.dwColorOptimization = 7;
        info.dwDrvNumberOfCopies = 5;
        EXPECT_EQ(bound.object->QueryJobAttributes(printer.get(), nullptr, c.level, reinterpret_cast<LPBYTE>(&info)),
                  S_OK);
        EXPECT_EQ(info.dwDuplexFlags, c.duplexFlags) << c.level;
        EXPECT_EQ(info.dwColorOptimization, c.colorOptimization) << c.level;
        EXPECT_EQ(info.dwDrvNumberOfCopies, 5u) << c.level;
    }
    EXPECT_EQ(bound.object->QueryJobAttributes(printer.get(), nullptr, 4, nullptr), S_OK);
}

// Under the PostScript core the answer comes from the model: the job's "Collate" (its DEVMODE's dmCollate) and the
// printer's disks. A printer that collates without a disk has the spooler send one copy; without a DEVMODE the
// collation cannot be read and the spooler keeps its own answer. A Unidrv printer is served by the same process.
class PostScriptPrinterEvents : public PrinterEvents {
protected:
    void SetUp() override
    {
        PrinterEvents::SetUp();
        std::string out;
        ASSERT_EQ(qvtest::RunHost(root_.Path(),
                                  "printer add 'Plain PS' --core ps --model '" + qvtest::SourceDir() +
                                      "/models/qvsample'",
                                  &out),
                  0)
            << out;
    }

    // The copies the plug-in leaves the spooler for a job of the printer's default DEVMODE with this collation
    // (none: no DEVMODE at all).
    static DWORD Copies(const std::u16string& name, int collate, HRESULT expected)
    {
        qvp::ScopedPrinter printer = Open(name);
        Bound bound = Bind(printer.get());
        EXPECT_TRUE(bound.object);
        if (!bound.object) return 0;
        std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(bound.core->Devmode()),
                                  reinterpret_cast<const BYTE*>(bound.core->Devmode()) + bound.core->DevmodeSize());
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        dm->dmCollate = short(collate);
        dm->dmFields |= DM_COLLATE;
        ATTRIBUTE_INFO_4 info{};
        info.dwDrvNumberOfCopies = 5;
        info.dwColorOptimization = 7;
        EXPECT_EQ(bound.object->QueryJobAttributes(printer.get(), collate < 0 ? nullptr : dm, 4,
                                                   reinterpret_cast<LPBYTE>(&info)),
                  expected)
            << collate;
        EXPECT_EQ(info.dwColorOptimization, 7u);
        EXPECT_EQ(info.dwDuplexFlags, DWORD(DONT_SEND_EXTRA_PAGES_FOR_DUPLEX));
        return info.dwDrvNumberOfCopies;
    }
};

TEST_F(PostScriptPrinterEvents, CopiesFollowCollationAndDisks)
{
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Copies(u"Plain PS", DMCOLLATE_TRUE, S_OK), 1u);
        EXPECT_EQ(Copies(u"Plain PS", DMCOLLATE_FALSE, S_OK), 5u);
        EXPECT_EQ(Copies(u"Plain PS", -1, E_NOTIMPL), 5u);
        // The Unidrv printer, in the same process, is set up as its own model says.
        EXPECT_EQ(Send(u"QV Sample", PRINTER_EVENT_INITIALIZE), S_OK);
    }
    // A printer with a disk collates the copies itself.
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(), "settings 'Plain PS' HardDisk=True --scope printer", &out), 0) << out;
    EXPECT_EQ(Copies(u"Plain PS", DMCOLLATE_TRUE, S_OK), 5u);
    // Each printer's enabler name is that of its own driver.
    qvp::ScopedPrinter uni = Open(u"QV Sample");
    qvp::ScopedPrinter ps = Open(u"Plain PS");
    EXPECT_EQ(DriverData(uni.get(), u"PrinterDriverData", u"LogEnablerFileName"), kUniEnablerName);
    EXPECT_EQ(DriverData(ps.get(), u"PrinterDriverData", u"LogEnablerFileName"), kPsEnablerName);
}

// An object that serves one printer's model is not made to load or store its settings into a printer of another
// driver that an upgrade or an event names: nothing of that printer changes.
TEST_F(PostScriptPrinterEvents, AnObjectKeepsToItsOwnModel)
{
    qvp::ScopedPrinter uni = Open(u"QV Sample");
    qvp::ScopedPrinter ps = Open(u"Plain PS");
    ASSERT_TRUE(uni && ps);
    const std::u16string table = u"kept table";
    ASSERT_EQ(SetPrinterDataExW(ps.get(), u"PrinterDriverData", u"DeviceFontTable", REG_SZ,
                                reinterpret_cast<const BYTE*>(table.c_str()), DWORD(table.size() + 1) * 2),
              DWORD(ERROR_SUCCESS));
    SetCachedResult(ps.get(), u"DC_BINS_LONGTIME", 99);
    Bound bound = Bind(uni.get());
    ASSERT_TRUE(bound.object);
    std::u16string own = u"QV Sample", other = u"Plain PS";
    ASSERT_EQ(bound.object->PrinterEvent(own.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    DRIVER_UPGRADE_INFO_1 upgrade{other.data(), nullptr};
    EXPECT_EQ(bound.object->UpgradePrinter(1, reinterpret_cast<PBYTE>(&upgrade)), E_NOTIMPL);
    EXPECT_EQ(bound.object->PrinterEvent(other.data(), PRINTER_EVENT_INITIALIZE, 0, 0), S_OK);
    EXPECT_EQ(DriverData(ps.get(), u"PrinterDriverData", u"DeviceFontTable"), table);
    EXPECT_EQ(CachedResult(ps.get(), u"DC_BINS_LONGTIME"), 99u);
}

}  // namespace
