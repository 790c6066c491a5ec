// "qvhost forms" on the installed sample printer: the user's local forms and the spooler's common forms,
// also from several processes at once.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "support/SamplePrinter.h"

namespace qvtest {
namespace {

using FormsCommandTest = SamplePrinterTest;

TEST_F(FormsCommandTest, AddsListsAndDeletesLocalAndCommonForms)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Card 100000 150000", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add 'Shared Sheet' 120000 180000 --common", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    // The common form follows the spooler's 118 built-in forms, so it is paper number 119.
    EXPECT_EQ(out,
              "common QVC_119 \"Shared Sheet\" 120000 x 180000\n"
              "local QVL_1 \"Card\" 100000 x 150000\n");

    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' delete Card", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' delete 'Shared Sheet' --common", &out), 0) << out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    EXPECT_EQ(out, "");
}

TEST_F(FormsCommandTest, RefusesClashesBadSizesAndFormsTheUserMayNotChange)
{
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Card 100000 150000", &out), 0) << out;
    struct Case {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"add Card 1000 1000", 1, "there is a local form named \"Card\" already"},
        // The spooler's names clash in any letter case, built-in forms included.
        {"add a4 1000 1000 --common", 1, "there is a common form named \"a4\" already"},
        {"add 'A name much longer than thirty-one' 1000 1000", 1, "a form name has 1 to 31 characters"},
        {"add Flat 0 1000", 2, "bad width '0'"},
        {"add Flat 1000 x", 2, "bad length 'x'"},
        {"delete Nothing", 1, "no local form named \"Nothing\""},
        {"delete A4 --common", 1, "no common form named \"A4\""},
        {"frob", 2, "unknown forms action"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("forms 'QV Sample' ") + c.args, &out), c.code) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
    EXPECT_EQ(RunHost(root_.Path(), "forms Nobody list", &out), 1);
    EXPECT_NE(out.find("no printer named \"Nobody\""), std::string::npos) << out;
}

TEST_F(FormsCommandTest, ModelLimitsTheNumberOfLocalForms)
{
    // The sample model allows 10 local forms; this process writes them as the form database keeps them.
    for (int i = 0; i < 10; ++i) {
        std::u16string key = u"Software\\QV Sample Printer\\CustomForms\\004600";
        key += static_cast<char16_t>(u'a' + i / 10);
        key += static_cast<char16_t>(u'0' + i % 10);
        qvp::ScopedKey form;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  qvp::Out(form), nullptr),
                  ERROR_SUCCESS);
        for (const char16_t* value : {u"FormWidth", u"FormLength"}) {
            DWORD size = 1000;
            ASSERT_EQ(RegSetValueExW(form.get(), value, 0, REG_DWORD, reinterpret_cast<BYTE*>(&size), sizeof size),
                      ERROR_SUCCESS);
        }
    }
    std::string out;
    EXPECT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add More 100000 150000", &out), 1);
    EXPECT_NE(out.find("allows 10 local forms, and 10 are defined"), std::string::npos) << out;
}

// The sample model shows forms 88.9 to 297 mm wide and 127 to 457.2 mm long (its custom-size limits, in
// tenths); a form outside them is refused in either store, and neither store changes.
TEST_F(FormsCommandTest, AFormThePrinterWouldNotShowIsRefused)
{
    const char* const limits = "the printer's model shows forms 88900 to 297000 wide and 127000 to 457200 long; ";
    const struct {
        const char* args;
        const char* says;  // after the limits; null when the form is added
    } cases[] = {
        {"add Dot 1 1", "1 x 1 is not among them"},
        {"add Square 100000 100000", "100000 x 100000 is not among them"},
        {"add Long 100000 3300000", "100000 x 3300000 is not among them"},
        {"add Huge 2147483647 2147483647 --common", "2147483647 x 2147483647 is not among them"},
        {"add Narrow 88899 127000 --common", "88899 x 127000 is not among them"},
        {"add Least 88900 127000", nullptr},
        {"add Most 297000 457200 --common", nullptr},
        // A local name may be that of a built-in form; the spooler's names are its own.
        {"add A4 210000 297000", nullptr},
    };
    std::string out;
    for (const auto& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("forms 'QV Sample' ") + c.args, &out), c.says ? 1 : 0)
            << c.args << ": " << out;
        if (c.says) {
            EXPECT_NE(out.find(limits + std::string(c.says)), std::string::npos) << c.args << ": " << out;
        }
    }
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    EXPECT_EQ(out,
              "common QVC_119 \"Most\" 297000 x 457200\n"
              "local QVL_1 \"A4\" 210000 x 297000\n"
              "local QVL_2 \"Least\" 88900 x 127000\n");
}

// A hostile model: limits far beyond any sheet, or none at all. Forms still have sides that a DEVMODE names and
// the spooler keeps (0.1 mm to 3.2767 m); without limits the printer shows no form, so none is added.
TEST_F(FormsCommandTest, AHostileModelsLimitsAddNoFormThePrinterCannotUse)
{
    const std::string dxd = qvp::MapPath(qvp::DriverFolder()) + "/qvsample.dxd";
    auto rewrite = [&](const std::string& from, const std::string& to) {
        std::ifstream in(dxd, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(dxd, std::ios::binary | std::ios::trunc) << text;
    };
    rewrite("*MinValue: 889\n    *MaxValue: 2970", "*MinValue: -5\n    *MaxValue: 2147483647");
    rewrite("*MinValue: 1270\n    *MaxValue: 4572", "*MinValue: 0\n    *MaxValue: 2147483647");
    const char* const sides = "a form's sides lie between 100 and 3276700";
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"add Dot 99 1000", sides},        {"add Huge 4000000 4000000 --common", sides},
        {"add Huge 1000 3276701", sides},  {"add Biggest 3276700 3276700 --common", nullptr},
        {"add Smallest 100 100", nullptr},
    };
    std::string out;
    for (const auto& c : cases) {
        EXPECT_EQ(RunHost(root_.Path(), std::string("forms 'QV Sample' ") + c.args, &out), c.says ? 1 : 0)
            << c.args << ": " << out;
        if (c.says) {
            EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        }
    }
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    EXPECT_EQ(out,
              "common QVC_119 \"Biggest\" 3276700 x 3276700\n"
              "local QVL_1 \"Smallest\" 100 x 100\n");

    rewrite("*MinValue: -5\n", "");
    EXPECT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Card 100000 150000", &out), 1);
    EXPECT_NE(out.find("the printer's model gives no size limits for custom forms"), std::string::npos) << out;
}

// A form the local store keeps but does not show (here one without a readable size) still owns its name:
// adding one of that name is refused and leaves it as it was.
TEST_F(FormsCommandTest, AStoredFormTheStoreDoesNotShowKeepsItsName)
{
    // "Hidden" as the form database names its key: four hexadecimal digits per UTF-16 unit.
    const char16_t key[] = u"Software\\QV Sample Printer\\CustomForms\\00480069006400640065006e";
    qvp::ScopedKey form;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(form),
                              nullptr),
              ERROR_SUCCESS);
    DWORD length = 150000;
    ASSERT_EQ(RegSetValueExW(form.get(), u"FormLength", 0, REG_DWORD, reinterpret_cast<BYTE*>(&length),
                             sizeof length),
              ERROR_SUCCESS);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add Hidden 100000 200000", &out), 1);
    EXPECT_NE(out.find("there is a local form named \"Hidden\" already"), std::string::npos) << out;
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(form.get(), u"FormLength", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 150000u);
    EXPECT_EQ(RegQueryValueExW(form.get(), u"FormWidth", nullptr, nullptr, nullptr, nullptr),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FormsCommandTest, TwoProcessesAddingAtOnceLoseNoForm)
{
    constexpr int kEach = 4;
    std::atomic<int> failures{0};
    auto addMany = [&](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = prefix + std::to_string(i);
            std::string out;
            if (RunHost(root_.Path(), "forms 'QV Sample' add " + name + " 100000 150000", &out) != 0 ||
                RunHost(root_.Path(), "forms 'QV Sample' add " + name + " 100000 150000 --common", &out) != 0) {
                ADD_FAILURE() << name << ": " << out;
                ++failures;
            }
        }
    };
    std::thread first(addMany, "P"), second(addMany, "Q");
    first.join();
    second.join();
    ASSERT_EQ(failures, 0);
    std::string out;
    ASSERT_EQ(RunHost(root_.Path(), "forms 'QV Sample' list", &out), 0) << out;
    // Each line: store, keyword, quoted name, size. Every form of both processes is there, in both stores.
    std::set<std::string> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t quote = line.find('"');
        ASSERT_NE(quote, std::string::npos) << line;
        listed.insert(line.substr(0, line.find(' ')) + " " + line.substr(quote));
    }
    std::set<std::string> expected;
    for (const char* prefix : {"P", "Q"})
        for (int i = 0; i < kEach; ++i)
            for (const char* store : {"common", "local"})
                expected.insert(std::string(store) + " \"" + prefix + std::to_string(i) + "\" 100000 x 150000");
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace qvtest
