// "qvhost reg": the registry through the host, each command its own process.
#include <gtest/gtest.h>

#include "qvplatform/Platform.h"
#include "support/SamplePrinter.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace {

// The temporary root is the only thing the runs share, so each query proves that an earlier add
// was written to storage under that root and did not just live in a process. The steps depend on
// their order: the deletes at the end act on what the adds created.
TEST(RegistryCommand, AddQueryAndDeleteAcrossRuns)
{
    qvtest::TempRoot root;
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root.Path(),
                              "reg add 'HKLM\\SOFTWARE\\QvVendor' DRVIFInstallPath REG_SZ 'C:\\qv\\lib.dll'", &out),
              0)
        << out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg add 'HKLM\\SOFTWARE\\QvVendor' Count REG_DWORD 0x10", &out), 0) << out;
    // The C++ literal reaches the host as a\0b, with a backslash and a zero as two visible
    // characters. That is the notation for the break between two strings, and the query prints it
    // back the same way.
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg add 'HKLM\\SOFTWARE\\QvVendor' List REG_MULTI_SZ 'a\\0b'", &out), 0)
        << out;
    // With no value name, the add creates just the key.
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg add 'HKLM\\SOFTWARE\\QvVendor\\PRINTERS'", &out), 0) << out;

    // The lower-case spelling checks that key lookup ignores case. The subkey line expected below
    // joins the path as typed here with the subkey's name as it was stored, hence "PRINTERS" in
    // capitals.
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg query 'hklm\\software\\qvvendor'", &out), 0) << out;
    EXPECT_NE(out.find("DRVIFInstallPath    REG_SZ    C:\\qv\\lib.dll"), std::string::npos) << out;
    EXPECT_NE(out.find("Count    REG_DWORD    0x10"), std::string::npos) << out;
    EXPECT_NE(out.find("List    REG_MULTI_SZ    a\\0b"), std::string::npos) << out;
    EXPECT_NE(out.find("hklm\\software\\qvvendor\\PRINTERS"), std::string::npos) << out;

    // What the host wrote is what the functions read.
    qvp::SetRoot(root.Path());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\QvVendor", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The size goes in as the buffer's capacity in bytes, 4 for a DWORD. The 0x10 given to the
    // host must come back as the number 16, not as text.
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 16u);
    RegCloseKey(key);

    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg delete 'HKLM\\SOFTWARE\\QvVendor' Count", &out), 0) << out;
    EXPECT_EQ(qvtest::RunHost(root.Path(), "reg query 'HKLM\\SOFTWARE\\QvVendor' Count", &out), 1);
    EXPECT_NE(out.find("value 'Count': not found"), std::string::npos) << out;
    // Without a value name the key itself goes, although its PRINTERS subkey is still there.
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg delete 'HKLM\\SOFTWARE\\QvVendor'", &out), 0) << out;
    EXPECT_EQ(qvtest::RunHost(root.Path(), "reg query 'HKLM\\SOFTWARE\\QvVendor'", &out), 1);
}

TEST(RegistryCommand, The32BitViewAndMisuse)
{
    qvtest::TempRoot root;
    std::string out;
    // With --32 the key lands under WOW6432Node, so the plain path must not find it, while the
    // full path spelled out does.
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg add 'HKLM\\Software\\Old' InstallDir REG_SZ x --32", &out), 0) << out;
    EXPECT_EQ(qvtest::RunHost(root.Path(), "reg query 'HKLM\\Software\\Old'", &out), 1);
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg query 'HKLM\\Software\\WOW6432Node\\Old' InstallDir", &out), 0) << out;
    ASSERT_EQ(qvtest::RunHost(root.Path(), "reg delete 'HKLM\\Software\\Old' --32", &out), 0) << out;
    EXPECT_EQ(qvtest::RunHost(root.Path(), "reg query 'HKLM\\Software\\Old' --32", &out), 1);

    // Misuse exits with 2, whereas a well-formed command whose key or value does not exist exits
    // with 1. In the REG_BINARY case, "abc" has three digits, so the last one has no partner to
    // form a byte.
    struct Case {
        const char* args;
        const char* message;
    } const cases[] = {
        {"reg", "missing subcommand"},
        {"reg query", "missing key"},
        {"reg query 'HKXX\\Software'", "unknown root key 'HKXX'"},
        {"reg add 'HKCU\\Software\\X' v REG_DWORD twelve", "is not a number"},
        {"reg add 'HKCU\\Software\\X' v REG_BINARY abc", "two hexadecimal digits"},
        {"reg add 'HKCU\\Software\\X' v REG_FLOAT 1", "unknown value type"},
        {"reg frob 'HKCU\\Software'", "bad arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvtest::RunHost(root.Path(), c.args, &out), 2) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
}

// A value of a printer's data is added, changed and deleted where the spooler keeps it, as the query and the plug-in
// read it; what cannot be done there fails with the reason and changes nothing.
class RegistryPrinterDataTest : public qvtest::SamplePrinterTest {
protected:
    int Reg(const std::string& args, std::string* out) { return qvtest::RunHost(root_.Path(), "reg " + args, out); }
    // The single quotes belong to the string: they keep the space in "QV Sample" from splitting
    // the key into two arguments.
    const std::string key_ =
        "'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\QV Sample\\PrinterDriverData'";
};

TEST_F(RegistryPrinterDataTest, AddAndDeleteChangeThePrintersData)
{
    std::string out;
    ASSERT_EQ(Reg("add " + key_ + " Sample REG_DWORD 0x2a", &out), 0) << out;
    ASSERT_EQ(Reg("query " + key_ + " Sample", &out), 0) << out;
    EXPECT_EQ(out, "    Sample    REG_DWORD    0x2a\n");
    // Adding under an existing name replaces both type and data, here a number by a string,
    // without a delete first.
    ASSERT_EQ(Reg("add " + key_ + " Sample REG_SZ 'in words'", &out), 0) << out;
    ASSERT_EQ(Reg("query " + key_ + " Sample", &out), 0) << out;
    EXPECT_EQ(out, "    Sample    REG_SZ    in words\n");
    ASSERT_EQ(Reg("delete " + key_ + " Sample", &out), 0) << out;
    EXPECT_EQ(Reg("query " + key_ + " Sample", &out), 1);
    EXPECT_NE(out.find("value 'Sample': not found"), std::string::npos) << out;

    // These exit with 1, not the 2 of misuse, even where a VALUE is lacking. The first case relies
    // on the delete above having already removed Sample.
    struct Case {
        std::string args;
        const char* says;
    } const refused[] = {
        {"delete " + key_ + " Sample", "value 'Sample': not found"},
        {"add " + key_, "added one value at a time; give a VALUE"},
        {"delete " + key_, "deleted one value at a time; give a VALUE"},
        {"query " + key_, "queried one value at a time; give a VALUE"},
        {"add 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Nobody\\PrinterDriverData' X REG_SZ y",
         "no printer of that name"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Reg(c.args, &out), 1) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    }
    // The printer's own values stay.
    ASSERT_EQ(Reg("query " + key_ + " LogEnablerFileName", &out), 0) << out;
}

}  // namespace
