// The reader of Windows' binary dialog templates, which the dialog functions call for every template.
#include <filesystem>
#include <fstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "window/DialogTemplate.h"
#include "windows.h"

namespace qvtest {
namespace {

using qvp::window::DialogTemplate;
using qvp::window::ParseDialogTemplate;

struct Le {
    std::vector<uint8_t> b;
    Le& W(uint16_t v)
    {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Le& D(uint32_t v) { return W(uint16_t(v & 0xFFFF)).W(uint16_t(v >> 16)); }
    Le& S(std::u16string_view s)
    {
        for (char16_t c : s) W(uint16_t(c));
        return W(0);
    }
    Le& Align()
    {
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
};

TEST(DialogTemplateReader, OldFormReadsWithWordIdsAndCountedCreationData)
{
    Le t;
    // DLGTEMPLATE: style DS_SETFONT | WS_CHILD, no extended style, 2 items, rectangle, menu by ordinal 9,
    // class by name, title, 9 points and the face.
    t.D(0x40000040).D(0).W(2).W(1).W(2).W(3).W(4).W(0xFFFF).W(9).S(u"MyClass").S(u"T").W(9).S(u"Face").Align();
    // An edit with 4 bytes of creation data after its size word (which counts itself: 6).
    t.D(0x50010080)
        .D(0x200)
        .W(10)
        .W(20)
        .W(30)
        .W(40)
        .W(0xFFFF)
        .W(0xFFFF)
        .W(0x81)
        .S(u"")
        .W(6)
        .W(0xABCD)
        .W(0x1234)
        .Align();
    // A control of a named class without creation data.
    t.D(0x50000000).D(0).W(1).W(1).W(1).W(1).W(77).S(u"SysTabControl32").W(0xFFFF).W(300).W(0);
    DialogTemplate d;
    std::string why;
    ASSERT_TRUE(ParseDialogTemplate(t.b.data(), t.b.size(), &d, &why)) << why;
    EXPECT_FALSE(d.extended);
    EXPECT_EQ(d.style, 0x40000040u);
    EXPECT_EQ(d.x + d.y + d.cx + d.cy, 10);
    EXPECT_TRUE(d.menu.isOrdinal);
    EXPECT_EQ(d.menu.ordinal, 9);
    EXPECT_EQ(d.windowClass.name, u"MyClass");
    EXPECT_EQ(d.title, u"T");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.typeface, u"Face");
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].id, 0xFFFFu);
    EXPECT_EQ(qvp::window::ItemClassName(d.items[0].windowClass), u"Edit");
    EXPECT_EQ(d.items[0].exStyle, 0x200u);
    EXPECT_EQ(d.items[0].creationData, (std::vector<BYTE>{0xCD, 0xAB, 0x34, 0x12}));
    EXPECT_EQ(d.items[1].id, 77u);
    EXPECT_EQ(qvp::window::ItemClassName(d.items[1].windowClass), u"SysTabControl32");
    EXPECT_TRUE(d.items[1].title.isOrdinal);
    EXPECT_EQ(d.items[1].title.ordinal, 300);

    // Written in the extended form and read again, nothing changes but the form.
    std::vector<BYTE> ex = qvp::window::WriteDialogTemplateEx(d);
    DialogTemplate again;
    ASSERT_TRUE(ParseDialogTemplate(ex.data(), ex.size(), &again, &why)) << why;
    EXPECT_TRUE(again.extended);
    again.extended = false;
    EXPECT_EQ(again, d);
}

TEST(DialogTemplateReader, BrokenTemplatesAreRefused)
{
    Le ok;
    ok.W(1)
        .W(0xFFFF)
        .D(0)
        .D(0)
        .D(0x40)
        .W(1)
        .W(0)
        .W(0)
        .W(10)
        .W(10)
        .W(0)
        .W(0)
        .S(u"")
        .W(8)
        .W(400)
        .W(0x0100)
        .S(u"F")
        .Align();
    ok.D(0).D(0).D(0).W(0).W(0).W(5).W(5).D(3).W(0xFFFF).W(0x80).S(u"x").W(2).W(0x0101);
    DialogTemplate d;
    std::string why;
    ASSERT_TRUE(ParseDialogTemplate(ok.b.data(), ok.b.size(), &d, &why)) << why;
    EXPECT_EQ(d.items.at(0).creationData.size(), 2u);
    // Every shorter piece of it ends inside a record.
    for (size_t n = 0; n < ok.b.size(); ++n) EXPECT_FALSE(ParseDialogTemplate(ok.b.data(), n, &d, &why)) << n;

    struct Case {
        const char* what;
        size_t at;  // the byte changed
        uint16_t value;
    } cases[] = {
        {"version 2", 0, 2},
        {"font size 0", 32, 0},
        {"font size 1639", 32, 1639},
        {"class ordinal 0x86", 70, 0x86},
    };
    for (const auto& c : cases) {
        Le bad = ok;
        bad.b[c.at] = uint8_t(c.value & 0xFF);
        bad.b[c.at + 1] = uint8_t(c.value >> 8);
        EXPECT_FALSE(ParseDialogTemplate(bad.b.data(), bad.b.size(), &d, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // A title of 32,768 characters; one of 32,767 is read.
    for (size_t length : {size_t(32767), size_t(32768)}) {
        Le t;
        t.W(1).W(0xFFFF).D(0).D(0).D(0).W(0).W(0).W(0).W(1).W(1).W(0).W(0).S(std::u16string(length, u'a'));
        EXPECT_EQ(ParseDialogTemplate(t.b.data(), t.b.size(), &d, &why), length == 32767) << length;
    }
}

class DialogTemplateLoad : public RootedTest {};

TEST_F(DialogTemplateLoad, MissingAndBadTemplatesGiveTheirErrors)
{
    std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/tpl.dll") << R"({"dialogs": {"1": {"rect": [0, 0, 5, 5], "caption": "one"},
        "2": {"rect": [0, 0, 5, 5], "styles": ["NOPE"]}}, "data": {"5": {"3": {"hex": "01 00 FF FF 00"}}}})";
    std::ofstream(folder + "/plain.dll") << R"({"strings": {"1": "x"}})";
    HMODULE m = LoadLibraryW(u"tpl.dll");
    HMODULE plain = LoadLibraryW(u"plain.dll");
    ASSERT_TRUE(m && plain);
    DialogTemplate d;
    ASSERT_TRUE(qvp::window::LoadDialogTemplate(m, MAKEINTRESOURCEW(1), &d));
    EXPECT_EQ(d.title, u"one");
    struct Case {
        HMODULE module;
        WORD id;
        DWORD error;
    } cases[] = {
        {m, 2, ERROR_BAD_EXE_FORMAT},               // breaks the format
        {m, 3, ERROR_BAD_EXE_FORMAT},               // raw bytes filed as a dialog
        {m, 4, ERROR_RESOURCE_NAME_NOT_FOUND},      // no such id
        {plain, 1, ERROR_RESOURCE_NAME_NOT_FOUND},  // a module without dialogs
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(qvp::window::LoadDialogTemplate(c.module, MAKEINTRESOURCEW(c.id), &d)) << c.id;
        EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
    FreeLibrary(m);
    FreeLibrary(plain);
}

}  // namespace
}  // namespace qvtest
