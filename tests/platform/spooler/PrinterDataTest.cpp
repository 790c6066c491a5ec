#include "support/ChildProcess.h"
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

class PrinterDataTest : public SpoolerTest {};

TEST_F(PrinterDataTest, ValuesRoundTripByTypeWithSizeQueries)
{
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    DWORD dword = 0x12345678;
    std::u16string sz = u"Ünïcode text";
    std::u16string multi = std::u16string(u"one") + u'\0' + u"two" + u'\0' + u'\0';
    std::vector<BYTE> binary = {0, 1, 2, 0xFF, 0};
    struct Case {
        const char16_t* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    } cases[] = {
        {u"Dword", REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4},
        {u"Text", REG_SZ, reinterpret_cast<const BYTE*>(sz.c_str()), DWORD((sz.size() + 1) * 2)},
        {u"List", REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()), DWORD(multi.size() * 2)},
        {u"Blob", REG_BINARY, binary.data(), DWORD(binary.size())},
        {u"Empty", REG_BINARY, nullptr, 0},
    };
    const char16_t* key = u"PrinterDriverData\\DriverSettings\\Capabilities";
    for (const auto& c : cases)
        ASSERT_EQ(SetPrinterDataExW(h, key, c.name, c.type, c.data, c.size), static_cast<DWORD>(ERROR_SUCCESS));

    HANDLE reader = Open(PRINTER_ACCESS_USE);
    for (const auto& c : cases) {
        SCOPED_TRACE(qvp::ToUtf8(c.name));
        DWORD type = 0, needed = 0;
        // The size query answers the size and the type; an empty value is read at once.
        DWORD rc = GetPrinterDataExW(reader, u"printerdriverdata\\driversettings\\CAPABILITIES", c.name, &type,
                                     nullptr, 0, &needed);
        EXPECT_EQ(rc, c.size ? static_cast<DWORD>(ERROR_MORE_DATA) : static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(needed, c.size);
        std::vector<BYTE> buffer(needed + 4, 0xEE);
        if (c.size > 1) {
            EXPECT_EQ(GetPrinterDataExW(reader, key, c.name, &type, buffer.data(), needed - 1, &needed),
                      static_cast<DWORD>(ERROR_MORE_DATA));
            EXPECT_EQ(buffer[0], 0xEE);  // nothing written into a short buffer
        }
        ASSERT_EQ(GetPrinterDataExW(reader, key, c.name, &type, buffer.data(), DWORD(buffer.size()), &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(needed, c.size);
        if (c.size) {
            EXPECT_EQ(std::memcmp(buffer.data(), c.data, c.size), 0);
        }
        EXPECT_EQ(buffer[c.size], 0xEE);
    }
    EXPECT_EQ(DeletePrinterDataExW(h, key, u"dword"), static_cast<DWORD>(ERROR_SUCCESS));
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataExW(reader, key, u"Dword", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DeletePrinterDataExW(h, key, u"Dword"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Values live under their own key only.
    EXPECT_EQ(GetPrinterDataExW(reader, u"PrinterDriverData", u"Text", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataExW(reader, u"", u"Text", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ClosePrinter(reader);
    ClosePrinter(h);
}

// Key and value names compare without regard to case for all of Unicode, as registry names do (printer data
// lives in the registry on Windows): one value, whichever spelling writes, reads or deletes it.
TEST_F(PrinterDataTest, NamesIgnoreCaseBeyondAscii)
{
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    DWORD v = 1;
    ASSERT_EQ(SetPrinterDataExW(h, u"Réglages\\Ключ", u"Σίγμα", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0u);
    v = 2;
    ASSERT_EQ(SetPrinterDataExW(h, u"RÉGLAGES\\ключ", u"ΣΊΓΜΑ", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0u);
    DWORD got = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataExW(h, u"réglages\\КЛЮЧ", u"σίγμα", nullptr, reinterpret_cast<BYTE*>(&got), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(DeletePrinterDataExW(h, u"RéGLAGES\\КлЮч", u"ΣίΓμΑ"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetPrinterDataExW(h, u"Réglages\\Ключ", u"Σίγμα", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Letters that differ, not only in case, stay apart.
    ASSERT_EQ(SetPrinterDataExW(h, u"Réglages", u"e", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0u);
    EXPECT_EQ(GetPrinterDataExW(h, u"Reglages", u"e", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrinterDataExW(h, u"Réglages", u"é", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ClosePrinter(h);
}

TEST_F(PrinterDataTest, DataGoesWithItsPrinter)
{
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    DWORD v = 7;
    ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData", u"PRNID", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), 0u);
    ASSERT_TRUE(DeletePrinter(h));
    // A handle of the printer that went reads no value of it, not even one that was there.
    DWORD gone = 0;
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"PRNID", nullptr, nullptr, 0, &gone),
              static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"Missing", nullptr, nullptr, 0, &gone),
              static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    ClosePrinter(h);
    AddPrinter(kPrinter, "127.0.0.1:9100");
    HANDLE again = Open(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataExW(again, u"PrinterDriverData", u"PRNID", nullptr, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ClosePrinter(again);
}

// Reads of printer data are kept in memory until some process changes a printer or its data: each read here is
// made twice (the second from memory), and still follows what another process writes or deletes.
TEST_F(PrinterDataTest, ReadsFollowWhatAnotherProcessChanges)
{
    const char16_t* key = u"PrinterDriverData";
    auto text = [&](HANDLE h, const char16_t* name) -> std::u16string {
        WCHAR data[32] = {};
        DWORD type = 0, needed = 0;
        const DWORD rc =
            GetPrinterDataExW(h, key, name, &type, reinterpret_cast<BYTE*>(data), sizeof data - 2, &needed);
        if (rc != ERROR_SUCCESS) return u"<error " + qvp::ToUtf16(std::to_string(rc)) + u">";
        return type == REG_SZ ? std::u16string(data) : u"<type>";
    };
    auto other = [&](const std::vector<std::string>& args) { return WaitChild(StartPlatformChild(Root(), args)); };
    const std::u16string missing = u"<error " + qvp::ToUtf16(std::to_string(ERROR_FILE_NOT_FOUND)) + u">";
    const std::u16string gone = u"<error " + qvp::ToUtf16(std::to_string(ERROR_INVALID_PRINTER_NAME)) + u">";

    HANDLE h = Open(PRINTER_ALL_ACCESS);
    const std::u16string first = u"first";
    ASSERT_EQ(SetPrinterDataExW(h, key, u"Kept", REG_SZ, reinterpret_cast<const BYTE*>(first.c_str()), 12), 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text(h, u"Kept"), u"first");
        EXPECT_EQ(text(h, u"Later"), missing);
    }
    ASSERT_EQ(other({"prnset", "Test Printer", "PrinterDriverData", "Kept", "second"}), 0);
    ASSERT_EQ(other({"prnset", "Test Printer", "PrinterDriverData", "Later", "added"}), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(text(h, u"Kept"), u"second");
        EXPECT_EQ(text(h, u"Later"), u"added");
    }
    // This process's own change is read back at once too.
    ASSERT_EQ(DeletePrinterDataExW(h, key, u"Later"), 0u);
    EXPECT_EQ(text(h, u"Later"), missing);

    // The printer deleted by the other process: its handle here finds no printer; one added again under the name
    // has none of the old data.
    ASSERT_EQ(other({"prndelete", "Test Printer"}), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(text(h, u"Kept"), gone);
    ClosePrinter(h);
    AddPrinter(kPrinter, "C:\\out.prn");
    HANDLE again = Open(PRINTER_ACCESS_USE);
    EXPECT_EQ(text(again, u"Kept"), missing);
    ASSERT_EQ(other({"prnset", "Test Printer", "PrinterDriverData", "Kept", "third"}), 0);
    EXPECT_EQ(text(again, u"Kept"), u"third");
    ClosePrinter(again);
}

}  // namespace
}  // namespace qvtest
