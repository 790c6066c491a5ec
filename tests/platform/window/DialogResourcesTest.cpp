// Dialog templates of resource bundles as modules hand them out, resources of ELF modules, and the built-in
// printer-settings module.
#include <filesystem>
#include <fstream>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Little-endian bytes listed by hand, field by field.
struct TemplateBytes {
    std::vector<uint8_t> b;
    TemplateBytes& W(uint16_t v)
    {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    TemplateBytes& D(uint32_t v) { return W(uint16_t(v & 0xFFFF)).W(uint16_t(v >> 16)); }
    TemplateBytes& B(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    TemplateBytes& S(std::u16string_view s)
    {
        for (char16_t c : s) W(uint16_t(c));
        return W(0);
    }
};

class DialogResourcesTest : public RootedTest {
protected:
    void SetUp() override
    {
        folder_ = qvp::MapPath(qvp::DriverFolder());
        fs::create_directories(folder_);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ + "/" + name) << text; }
    std::string folder_;
};

TEST_F(DialogResourcesTest, BundleTemplateIsServedInTheExtendedBinaryForm)
{
    Write("dlg.dll", R"({"dialogs": {"100": {
        "caption": "Hi", "styles": ["DS_MODALFRAME", "WS_POPUP"], "helpId": 7, "rect": [0, 0, 100, 50],
        "font": {"face": "MS Shell Dlg", "size": 8},
        "items": [{"class": "button", "id": 1, "text": "OK", "styles": ["BS_DEFPUSHBUTTON", "WS_TABSTOP"],
                   "rect": [5, 30, 40, 14]},
                  {"class": "Static", "text": 7018, "styles": ["SS_ICON"], "exStyles": ["WS_EX_CLIENTEDGE"],
                   "rect": [-3, 2, 0, 0], "helpId": 4000000000}]}}})");
    HMODULE m = LoadLibraryW(u"dlg.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(r, nullptr) << GetLastError();
    TemplateBytes want;
    // DLGTEMPLATEEX: version 1, signature, help id, extended style, style (the font adds DS_SETFONT), 2 items,
    // the rectangle, no menu, no class, the title, then the font: 8 points, weight 400, not italic,
    // DEFAULT_CHARSET, the face.
    want.W(1).W(0xFFFF).D(7).D(0).D(0x80000000u | 0x80 | 0x40).W(2).W(0).W(0).W(100).W(50).W(0).W(0).S(u"Hi");
    want.W(8).W(400).B(0).B(1).S(u"MS Shell Dlg");
    ASSERT_EQ(want.b.size() % 4, 0u);
    // The button: help id, extended style, style, rectangle, id, the class atom 0x80, the title, no data.
    want.D(0).D(0).D(0x00010001).W(5).W(30).W(40).W(14).D(1).W(0xFFFF).W(0x80).S(u"OK").W(0);
    while (want.b.size() % 4) want.B(0);
    // The static: an icon by ordinal, id -1, a negative x.
    want.D(4000000000u).D(0x200).D(3).W(uint16_t(-3)).W(2).W(0).W(0).D(0xFFFFFFFFu).W(0xFFFF).W(0x82);
    want.W(0xFFFF).W(7018).W(0);
    ASSERT_EQ(SizeofResource(m, r), want.b.size());
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(m, r)));
    EXPECT_EQ(std::vector<uint8_t>(data, data + want.b.size()), want.b);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(DialogResourcesTest, TemplatesThatBreakTheFormatDoNotLoadAndTheRestDoes)
{
    auto item = [](const std::string& extra) {
        return R"({"class": "Button", "rect": [0, 0, 10, 10])" + extra + "}";
    };
    std::string manyItems;
    for (int i = 0; i < 65536; ++i) manyItems += (i ? "," : "") + item("");
    struct Case {
        const char* what;
        std::string dialog;
    } cases[] = {
        {"unknown style name", R"({"rect": [0,0,1,1], "styles": ["WS_CHILD", "WS_NOSUCH"]})"},
        {"extended style among styles", R"({"rect": [0,0,1,1], "styles": ["WS_EX_CLIENTEDGE"]})"},
        {"unknown class",
         R"({"rect": [0,0,1,1], "items": [)" + std::string(R"({"class": "NoSuchClass", "rect": [0,0,1,1]})") + "]}"},
        {"duplicate id",
         R"({"rect": [0,0,1,1], "items": [)" + item(R"(, "id": 5)") + "," + item(R"(, "id": 5)") + "]}"},
        {"x below -32768", R"({"rect": [-32769,0,1,1]})"},
        {"height above 32767",
         R"({"rect": [0,0,1,1], "items": [)" + item("").replace(item("").find("10]"), 3, "32768]") + "]}"},
        {"65,536 items", R"({"rect": [0,0,1,1], "items": [)" + manyItems + "]}"},
        {"caption of 32,768 characters", R"({"rect": [0,0,1,1], "caption": ")" + std::string(32768, 'x') + "\"}"},
        {"item text of 32,768 characters",
         R"({"rect": [0,0,1,1], "items": [)" + item(R"(, "text": ")" + std::string(32768, 'y') + "\"") + "]}"},
        {"font size 0", R"({"rect": [0,0,1,1], "font": {"face": "MS Shell Dlg", "size": 0}})"},
        {"font size 1639", R"({"rect": [0,0,1,1], "font": {"face": "MS Shell Dlg", "size": 1639}})"},
        {"DS_SETFONT without a font", R"({"rect": [0,0,1,1], "styles": ["DS_SETFONT"]})"},
        {"no rectangle", R"({"caption": "x"})"},
        {"unknown key", R"({"rect": [0,0,1,1], "colour": 3})"},
    };
    for (const auto& c : cases) {
        // A good template, the bad one and a string in one bundle.
        Write("bad.dll", R"({"strings": {"5": "five"}, "dialogs": {"1": {"rect": [0, 0, 10, 10], "caption": "good",
            "font": {"face": "MS Shell Dlg", "size": 1638}, "items": [)" +
                             item(R"(, "id": -1)") + "," + item(R"(, "id": -1)") + "," + item(R"(, "id": 65535)") +
                             R"(]}, "2": )" + c.dialog + "}}");
        HMODULE m = LoadLibraryW(u"bad.dll");
        ASSERT_NE(m, nullptr) << c.what << " " << GetLastError();
        SetLastError(0);
        EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(2), RT_DIALOG), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT)) << c.what;
        EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(1), RT_DIALOG), nullptr) << c.what;
        EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(3), RT_DIALOG), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND)) << c.what;
        WCHAR text[8];
        EXPECT_EQ(LoadStringW(m, 5, text, 8), 4) << c.what;
        EXPECT_TRUE(FreeLibrary(m));
    }
}

TEST_F(DialogResourcesTest, ElfModulesReadTheBundleBesideThem)
{
    // An ELF shared object installed as a plug-in, with its bundle under its file name plus ".res.json".
    fs::copy_file(BinDir() + "/libqvddirec.so", folder_ + "/plugres.dll");
    std::ofstream(folder_ + "/plugres.manifest") << "<assembly/>";
    std::ofstream(folder_ + "/tray.bmp", std::ios::binary)
        << std::string("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 30) +
               std::string(40, '\0');
    Write("plugres.dll.res.json", R"({"strings": {"300": "plug-in text"}, "icons": {"9": "tray.bmp"},
        "data": {"24": {"2": {"file": "plugres.manifest"}}}})");
    for (DWORD flags : {DWORD(0), DWORD(LOAD_LIBRARY_AS_DATAFILE)}) {
        HMODULE m = LoadLibraryExW(u"plugres.dll", nullptr, flags);
        ASSERT_NE(m, nullptr) << GetLastError();
        WCHAR text[32];
        EXPECT_EQ(LoadStringW(m, 300, text, 32), 12);
        EXPECT_EQ(std::u16string(text), u"plug-in text");
        HRSRC manifest = FindResourceW(m, MAKEINTRESOURCEW(2), RT_MANIFEST);
        ASSERT_NE(manifest, nullptr);
        EXPECT_EQ(SizeofResource(m, manifest), 11u);
        HANDLE icon = LoadImageW(m, MAKEINTRESOURCEW(9), IMAGE_ICON, 0, 0, 0);
        EXPECT_NE(icon, nullptr);
        EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
        EXPECT_TRUE(FreeLibrary(m));
    }
    // Without a bundle beside it a module has no resources; with one that is broken, neither, but it loads.
    Write("plugres.dll.res.json", R"({"strings": {"x": "bad id"}})");
    HMODULE m = LoadLibraryExW(u"plugres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(2), RT_MANIFEST), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(DialogResourcesTest, PrintUiHoldsThePrintingPreferencesTitle)
{
    // Loaded by its path in the system folder, as the shell's title is read, and by its bare name.
    for (const char16_t* name :
         {u"C:\\Windows\\System32\\printui.dll", u"PrintUI", u"c:\\windows\\system32\\PRINTUI.DLL"}) {
        HMODULE m = LoadLibraryW(name);
        ASSERT_NE(m, nullptr) << GetLastError();
        WCHAR title[260];
        EXPECT_EQ(LoadStringW(m, 18026, title, 260), 20);
        EXPECT_EQ(std::u16string(title), u"Printing Preferences");
        EXPECT_EQ(LoadStringW(m, 15382, title, 260), 0);
        EXPECT_TRUE(FreeLibrary(m));
    }
    HMODULE data = LoadLibraryExW(u"printui.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(FreeLibrary(data));
    // Newer versions read the English language module, whose title begins with the printer name's placeholder;
    // another language has none, and the caller then has no title.
    HMODULE mui = LoadLibraryW(u"C:\\Windows\\System32\\en-US\\printui.dll.mui");
    ASSERT_NE(mui, nullptr);
    WCHAR text[260];
    EXPECT_EQ(LoadStringW(mui, 15382, text, 260), 23);
    EXPECT_EQ(std::u16string(text), u"%s Printing Preferences");
    EXPECT_TRUE(FreeLibrary(mui));
    EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\fr-FR\\printui.dll.mui"), nullptr);
}

}  // namespace
}  // namespace qvtest
