// "qvhost forms" on the installed sample printer: the user's local forms and the spooler's common forms,
// also from several processes at once.
#include <set>
#include <sstream>

#include "qvplatform/Scoped.h"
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
    EXPECT_EQ(RunHost(root_.Path(), "forms 'QV Sample' add More 1000 2000", &out), 1);
    EXPECT_NE(out.find("allows 10 local forms, and 10 are defined"), std::string::npos) << out;
}

TEST_F(FormsCommandTest, TwoProcessesAddingAtOnceLoseNoForm)
{
    constexpr int kEach = 4;
    std::atomic<int> failures{0};
    auto addMany = [&](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = prefix + std::to_string(i);
            std::string out;
            if (RunHost(root_.Path(), "forms 'QV Sample' add " + name + " 1000 2000", &out) != 0 ||
                RunHost(root_.Path(), "forms 'QV Sample' add " + name + " 1000 2000 --common", &out) != 0) {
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
                expected.insert(std::string(store) + " \"" + prefix + std::to_string(i) + "\" 1000 x 2000");
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace qvtest
