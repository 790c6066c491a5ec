/*
 * Exercises the spooler's printer and driver calls: listing drivers and printers, opening handles,
 * reading and setting DEVMODEs, deleting printers, and finding the colour folder. The tests build
 * on the printer and driver that the fixture installs, open a handle with the access they need,
 * make the calls and close the handle. Variable-sized answers are asked for twice, first for the
 * size and then with a buffer of that size; the structures that come back point into that buffer,
 * so it has to outlive them. After a refused call GetLastError is read before any further API
 * call, which could replace the code.
 */
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

class PrintersTest : public SpoolerTest {};

TEST_F(PrintersTest, DriverListsDependentFilesInInstalledOrder)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    // SizeQuery supplies the buffer, its size and the place for the needed size; the handle and
    // the level 3 stay fixed in the lambda.
    auto buffer = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetPrinterDriverW(h, nullptr, 3, b, cb, n); });
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pName), kDriver);
    EXPECT_EQ(std::u16string(info->pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\model.gpd");
    std::vector<std::u16string> deps;
    // The list is a run of null-terminated strings ended by an empty one, so the step is the
    // length plus one. The folder has 40 characters and "model.dxd" 9, so the second path starts
    // 50 characters after the first.
    for (LPCWSTR s = info->pDependentFiles; *s; s += std::u16string(s).size() + 1) deps.emplace_back(s);
    const std::u16string folder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    EXPECT_EQ(deps, (std::vector<std::u16string>{folder + u"model.dxd", folder + u"model.cfg", folder + u"strings.dll"}));
    // Every string lies in the caller's buffer, after the fixed part.
    auto inside = [&](const void* p) {
        auto* b = static_cast<const BYTE*>(p);
        // The lower bound leaves out the structure itself and the upper bound is one past the last
        // byte, so a pointer into the spooler's own storage would fail here.
        return b >= buffer.data() + sizeof(DRIVER_INFO_3W) && b < buffer.data() + buffer.size();
    };
    EXPECT_TRUE(inside(info->pName) && inside(info->pDependentFiles) && inside(info->pConfigFile));
    ClosePrinter(h);
}

// What caches of facts learnt through a printer handle compare: the handle's object, the printer set,
// and the count of spooler calls made through handles.
TEST_F(PrintersTest, HandleSerialsPrinterSetVersionAndCallCount)
{
    HANDLE a = Open(PRINTER_ACCESS_USE);
    // This handle needs full access because the printer is deleted through it further down.
    HANDLE b = Open(PRINTER_ALL_ACCESS);
    const uint64_t serialA = qvp::PrinterHandleSerial(a);
    EXPECT_NE(serialA, 0u);
    EXPECT_NE(qvp::PrinterHandleSerial(b), 0u);
    // Both handles name the same printer, yet their serials differ: a serial stands for the open
    // handle, not for the printer.
    EXPECT_NE(qvp::PrinterHandleSerial(b), serialA);
    EXPECT_EQ(qvp::PrinterHandleSerial(a), serialA);
    EXPECT_EQ(qvp::PrinterHandleSerial(nullptr), 0u);
    // A valid handle of another kind must answer 0 just as null does, so 0 can serve as "no
    // printer handle".
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(qvp::PrinterHandleSerial(event), 0u) << "no printer handle";
    CloseHandle(event);

    const uint64_t calls = qvp::SpoolerHandleCallCount();
    DWORD needed = 0;
    // The results are ignored because only the count matters. Without a buffer both calls can
    // answer no more than a size, and they still count, which gives calls + 2.
    GetPrinterW(a, 2, nullptr, 0, &needed);
    GetPrinterDriverW(a, nullptr, 1, nullptr, 0, &needed);
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls + 2);
    EXPECT_EQ(qvp::PrinterHandleSerial(a), serialA);
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls + 2) << "the serial is no spooler call";

    const uint64_t version = qvp::PrinterSetVersion();
    ASSERT_TRUE(ClosePrinter(a));
    // A closed handle loses its serial, so a fact stored under the old serial no longer matches
    // it.
    EXPECT_EQ(qvp::PrinterHandleSerial(a), 0u);
    EXPECT_EQ(qvp::PrinterSetVersion(), version) << "closing a handle changes no printer";
    ASSERT_TRUE(DeletePrinter(b)) << GetLastError();
    // Deleting and adding each move the version on by one. The printer added below has the old
    // name, but the version ends at version + 2 and does not return to its first value.
    EXPECT_EQ(qvp::PrinterSetVersion(), version + 1);
    AddPrinter(kPrinter, (std::filesystem::path(Root()) / "out.prn").string());
    EXPECT_EQ(qvp::PrinterSetVersion(), version + 2);
    ClosePrinter(b);
}

// A driver of the fixture's plug-in files without dependent files.
DRIVER_INFO_3W DriverWithoutDependents(const char16_t* name, const char16_t* dataFile)
{
    // Zeroing leaves pDependentFiles null, which is how a driver without dependent files is
    // described.
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    // The casts are needed because the structure's fields are not const. Only pointers are stored,
    // so the caller's strings must live as long as the structure is used.
    d.pName = const_cast<LPWSTR>(name);
    d.pDriverPath = const_cast<LPWSTR>(u"render.dll");
    d.pDataFile = const_cast<LPWSTR>(dataFile);
    d.pConfigFile = const_cast<LPWSTR>(u"ui.dll");
    return d;
}

TEST_F(PrintersTest, DriverFilesMustBeInTheDriverFolder)
{
    // A bare file name is looked up in the driver folder, where this one does not exist.
    DRIVER_INFO_3W d = DriverWithoutDependents(u"Other", u"missing.gpd");
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The folder does hold a model.gpd, but a full path that leads elsewhere is refused as a bad
    // parameter rather than reported as a missing file.
    d.pDataFile = const_cast<LPWSTR>(u"C:\\Windows\\model.gpd");
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Every installed driver, by name, with its files as the spooler keeps them (full paths in the driver folder).
TEST_F(PrintersTest, EnumPrinterDriversListsEveryDriverWithItsFiles)
{
    // This driver is installed after the fixture's own but expected first below, so a list in
    // order of installation would fail.
    DRIVER_INFO_3W d = DriverWithoutDependents(u"Another Driver", u"model.gpd");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();

    DWORD count = 0;
    // The count is captured by reference and so holds what the last call inside SizeQuery wrote.
    std::vector<BYTE> buffer = SizeQuery(
        [&](BYTE* b, DWORD cb, DWORD* n) { return EnumPrinterDriversW(nullptr, nullptr, 3, b, cb, n, &count); });
    ASSERT_EQ(count, 2u);
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(std::u16string(drivers[0].pName), u"Another Driver");
    // No dependent files reads back as a null pointer, not as an empty list, so a reader has to
    // test the pointer before walking it.
    EXPECT_EQ(drivers[0].pDependentFiles, nullptr);
    EXPECT_EQ(std::u16string(drivers[1].pName), kDriver);
    EXPECT_EQ(std::u16string(drivers[1].pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\model.gpd");
    std::vector<std::u16string> deps;
    for (LPCWSTR f = drivers[1].pDependentFiles; f && *f; f += std::u16string(f).size() + 1) deps.emplace_back(f);
    EXPECT_EQ(deps.size(), 3u);
    EXPECT_EQ(deps.back(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\strings.dll");

    DWORD needed = 0;
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 4, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    // A server name is refused: only local drivers can be listed.
    EXPECT_FALSE(EnumPrinterDriversW(u"\\\\elsewhere", nullptr, 3, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PrintersTest, UseHandleCannotChangeThePrinter)
{
    HANDLE use = Open(PRINTER_ACCESS_USE);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmCopies = 3;
    // Levels 8 and 9 share one layout, a single DEVMODE pointer, so this structure serves the
    // calls at both levels.
    PRINTER_INFO_8W info{&dm};
    EXPECT_FALSE(SetPrinterW(use, 8, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    DWORD v = 1;
    EXPECT_EQ(SetPrinterDataExW(use, u"PrinterDriverData", u"X", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
              static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The value was never written, yet the answer is access denied and not file not found: the
    // right is checked before the value is looked up.
    EXPECT_EQ(DeletePrinterDataExW(use, u"PrinterDriverData", u"X"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeletePrinter(use));
    // The user's own defaults (level 9) need no administering right.
    EXPECT_TRUE(SetPrinterW(use, 9, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ClosePrinter(use);

    HANDLE admin = Open(PRINTER_ALL_ACCESS);
    // The same data goes through with full access, which shows that the refusal above came from
    // the handle's rights and not from the DEVMODE.
    EXPECT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ClosePrinter(admin);
}

TEST_F(PrintersTest, AllAccessRefusedWithoutTheUsersRight)
{
    // The right is taken away only after the fixture has set up its printer, so what is tested is
    // the opening alone.
    qvp::SetSetting("user.admin", "0");
    // Generic access bits must be treated like the specific ones: generic all includes
    // administering and is refused, generic read does not and is granted.
    constexpr ACCESS_MASK kGenericAll = 0x10000000, kGenericRead = 0x80000000;
    for (ACCESS_MASK access : {ACCESS_MASK(PRINTER_ALL_ACCESS), ACCESS_MASK(PRINTER_ACCESS_ADMINISTER), kGenericAll}) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE h = nullptr;
        EXPECT_FALSE(OpenPrinterW(kPrinter, &h, &defaults));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(h, nullptr);
    }
    HANDLE use = Open(PRINTER_ACCESS_USE);
    EXPECT_NE(use, nullptr);
    ClosePrinter(use);
    HANDLE read = Open(kGenericRead);
    EXPECT_NE(read, nullptr);
    ClosePrinter(read);
}

TEST_F(PrintersTest, DevmodeLevelsRoundTripAndSizeQueries)
{
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    auto level = [&](DWORD n) {
        return SizeQuery([&](BYTE* b, DWORD cb, DWORD* need) { return GetPrinterW(h, n, b, cb, need); });
    };
    // The temporary buffer lives until the end of the full expression, so the pointer can still be
    // read here. It is null as long as no default has been set.
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_8W*>(level(8).data())->pDevMode, nullptr);
    // A DEVMODE with a private part travels whole.
    std::vector<BYTE> dm(sizeof(DEVMODEW) + 8);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmSize = sizeof(DEVMODEW);
    // The private part follows the public one directly and its length stands in dmDriverExtra, so
    // the whole block is sizeof(DEVMODEW) + 8 bytes.
    pub->dmDriverExtra = 8;
    pub->dmCopies = 2;
    std::memcpy(dm.data() + sizeof(DEVMODEW), "QVPFdata", 8);
    // Only the pointer is kept here, so later changes made through pub reach the next SetPrinterW
    // call without rebuilding the structure.
    PRINTER_INFO_8W in{pub};
    ASSERT_TRUE(SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&in), 0));
    auto buffer = level(8);
    const DEVMODEW* out = reinterpret_cast<PRINTER_INFO_8W*>(buffer.data())->pDevMode;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->dmCopies, 2);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(out) + sizeof(DEVMODEW), "QVPFdata", 8), 0);
    // Level 2 shows the user's DEVMODE once there is one.
    pub->dmCopies = 5;
    // Copies are 5 here and 2 at level 8, so the level 2 answer below tells which of the two
    // DEVMODEs it came from.
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&in), 0));
    auto two = level(2);
    auto* info2 = reinterpret_cast<PRINTER_INFO_2W*>(two.data());
    EXPECT_EQ(info2->pDevMode->dmCopies, 5);
    EXPECT_EQ(std::u16string(info2->pPrinterName), kPrinter);
    EXPECT_EQ(std::u16string(info2->pDriverName), kDriver);
    EXPECT_TRUE(info2->Attributes & PRINTER_ATTRIBUTE_LOCAL);
    // A DEVMODE that claims a public part larger than the structure is refused.
    pub->dmSize = 4000;
    // The block behind pub has only 8 bytes after the public part, so copying 4000 bytes would
    // read far beyond its end.
    EXPECT_FALSE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&in), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    ClosePrinter(h);
}

TEST_F(PrintersTest, EnumeratesLevelFourAndRemovesPrinters)
{
    AddPrinter(u"Another", "127.0.0.1:9100");
    DWORD needed = 0, count = 0;
    // This call is expected to fail; it is made for the needed size, which then sizes the buffer.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    auto* p = reinterpret_cast<PRINTER_INFO_4W*>(buffer.data());
    EXPECT_EQ(std::u16string(p[0].pPrinterName), u"Another");
    EXPECT_EQ(std::u16string(p[1].pPrinterName), kPrinter);

    HANDLE h = Open(PRINTER_ALL_ACCESS, u"another");  // names compare without case
    ASSERT_TRUE(DeletePrinter(h));
    DWORD n = 0;
    // The handle outlives its printer: calls through it report an invalid printer name, and it
    // still has to be closed.
    EXPECT_FALSE(GetPrinterW(h, 4, nullptr, 0, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    ClosePrinter(h);
    HANDLE gone = nullptr;
    EXPECT_FALSE(OpenPrinterW(u"Another", &gone, nullptr));
    // The fixture's printer still uses this driver, so the driver cannot be removed even though
    // the other printer is gone.
    EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, kDriver));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The colour folder: the size in bytes with its terminating null, asked with a short buffer first; the folder
// exists under the root once asked for.
TEST_F(PrintersTest, ColorDirectoryTellsItsSizeAndIsMade)
{
    const std::u16string expected = u"C:\\Windows\\System32\\spool\\drivers\\color";
    // The path has 39 characters, so with its null the size is 40 * 2 = 80 bytes.
    const DWORD bytes = static_cast<DWORD>((expected.size() + 1) * sizeof(char16_t));
    // The size is in bytes: 10 covers the five characters of the buffer below.
    DWORD size = 10;
    char16_t small[5] = {u'x', 0, 0, 0, 0};
    EXPECT_FALSE(GetColorDirectoryW(nullptr, small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, bytes);
    EXPECT_EQ(small[0], u'x');  // a short buffer is left as it was
    size = 0;
    EXPECT_FALSE(GetColorDirectoryW(nullptr, nullptr, &size));
    EXPECT_EQ(size, bytes);

    std::vector<char16_t> buffer(expected.size() + 1, u'?');
    // Exactly the size reported before must be enough.
    size = bytes;
    ASSERT_TRUE(GetColorDirectoryW(nullptr, buffer.data(), &size));
    EXPECT_EQ(std::u16string(buffer.data()), expected);
    // MapPath turns the Windows path into the one under the test root, where the folder must now
    // exist.
    EXPECT_TRUE(std::filesystem::is_directory(qvp::MapPath(expected)));

    EXPECT_FALSE(GetColorDirectoryW(u"\\\\elsewhere", buffer.data(), &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(GetColorDirectoryW(nullptr, buffer.data(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace qvtest
