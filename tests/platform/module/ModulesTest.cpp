/*
 * Checks the loading of modules through Windows' calls, where a module is a JSON resource bundle,
 * a shared object of the host or the built-in Ws2_32. The fixture writes a bundle and two small
 * BMP files into the driver folder; a test then loads a module, takes strings, pictures, raw data
 * or functions from its handle and compares them with values worked out by hand. The last error is
 * shared state, so it is read straight after the call it belongs to. Loads are counted: a module
 * loaded twice is freed twice, and its shared icons end with it.
 */
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "qvplatform/Images.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "win/winsock.h"
#include "windows.h"

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// An export as the function type the caller knows it by.
template <typename F>
F Proc(HMODULE m, const char* name)
{
    // The step through void* avoids the warning some compilers give for a cast between unlike
    // function types. A null answer stays null, so the tests assert the result before they call
    // it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// A 2 x 2 24-bit BMP file.
std::string SmallBmp()
{
    // 70 bytes: a 14-byte file header, a 40-byte info header and two rows of 8. A row has two
    // pixels of 3 bytes, 6 in all, and BMP pads rows to a multiple of 4. The zero fill leaves the
    // pixels black and the compression field 0, which means none.
    std::string f(14 + 40 + 16, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        // BMP numbers are little-endian whatever the host is: the size 70 becomes 46 00 00 00.
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    // The pixels start after both headers, 14 + 40.
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    // A positive height means the bottom row is stored first; the order of the pixels in MaskedBmp
    // depends on it.
    put32(22, 2);
    // One plane, then 24 bits per pixel. Both are 16-bit fields whose high bytes stay 0.
    f[26] = 1;
    f[28] = 24;
    return f;
}

// A 2 x 2 24-bit BMP file: bottom row magenta and red, top row green and blue.
std::string MaskedBmp()
{
    std::string f = SmallBmp();
    // A pixel is stored blue, green, red, so FF 00 FF is magenta and 00 00 FF is red. The two
    // zeros that end each row are its padding.
    const unsigned char pixels[16] = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0, 0,
                                      0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0};
    for (int i = 0; i < 16; ++i) f[54 + i] = static_cast<char>(pixels[i]);
    return f;
}

// One pixel as 0xAARRGGBB on a little-endian host. The image must have 32 bits per pixel behind a
// 40-byte header, as loaded icons do, and x and y must lie inside it: neither is checked.
uint32_t PixelAt(const qvp::ImageData& image, int x, int yFromTop)
{
    uint32_t v = 0;
    // Rows lie bottom first: in an image 4 by 4, y 0 is stored row 3, which starts at byte 40 + 3
    // * 4 * 4 = 88. With 4 bytes per pixel a row needs no padding.
    const auto row = static_cast<std::size_t>(image.height - 1 - yFromTop);
    std::memcpy(&v,
                image.dib.data() + 40 +
                    (row * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4,
                4);
    return v;
}

// Gives each test a fresh "strings.dll" bundle with its pictures in the driver folder; tests add
// further bundles beside it through folder_.
class ModulesTest : public RootedTest {
protected:
    void SetUp() override
    {
        folder_ = qvp::MapPath(qvp::DriverFolder());
        // This makes the driver folder too, as the parent of img. Without it the streams below
        // would fail to open and say nothing.
        fs::create_directories(folder_ + "/img");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before a module load reads it.
        std::ofstream(folder_ + "/img/tray.bmp", std::ios::binary) << SmallBmp();
        std::ofstream(folder_ + "/img/mask.bmp", std::ios::binary) << MaskedBmp();
        // The bundle is JSON text under a .dll name, and its picture paths start from its own
        // folder. Type "10" under data is RT_RCDATA. Icon 7018 is plain black, while 7019 has the
        // magenta pixel that becomes transparent.
        std::ofstream(folder_ + "/strings.dll") << R"({
  "format": "qvresources/1",
  "strings": { "7": "seven", "4011": "Setting conflict", "4012": "", "9": "日本語" },
  "bitmaps": { "101": "img/tray.bmp" },
  "icons": { "7018": "img/tray.bmp", "7019": "img/mask.bmp" },
  "data": { "10": { "1": { "hex": "00 01 ff" } }, "Custom": { "Name": { "text": "abc" } } }
})";
    }
    // The driver folder as a host path, for the file streams; the module calls are given Windows
    // paths or bare names.
    std::string folder_;
};

TEST_F(ModulesTest, StringLoadsFromABundleByIdAndAMissingIdFails)
{
    // A bare name is found in the driver folder; ".dll" is optional.
    HMODULE m = LoadLibraryExW(u"STRINGS", nullptr, DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(m, nullptr) << GetLastError();
    WCHAR buffer[64];
    // The answer counts characters without the terminator.
    EXPECT_EQ(LoadStringW(m, 4011, buffer, 64), 16);
    EXPECT_EQ(std::u16string(buffer), u"Setting conflict");
    // Cut to the buffer, terminated.
    EXPECT_EQ(LoadStringW(m, 4011, buffer, 5), 4);
    EXPECT_EQ(std::u16string(buffer), u"Sett");
    // A zero-sized buffer answers a read-only pointer to the string.
    LPCWSTR direct = nullptr;
    // With size 0 the buffer argument is taken as the place to store a pointer, hence the cast of
    // &direct. The text is then read by its length, since resource strings carry no terminator.
    EXPECT_EQ(LoadStringW(m, 7, reinterpret_cast<LPWSTR>(&direct), 0), 5);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 5), u"seven");
    // Cleared first, so that the error read below must come from this call.
    SetLastError(0);
    // Id 8 is absent although its neighbours 7 and 9 are there; the failed call also empties the
    // buffer, which still held "Sett".
    EXPECT_EQ(LoadStringW(m, 8, buffer, 64), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(buffer[0], 0);
    char narrow[8];
    EXPECT_EQ(LoadStringA(m, 7, narrow, 8), 5);
    EXPECT_STREQ(narrow, "seven");
    // Narrow strings follow the ANSI code page and are never cut inside a character.
    qvp::SetSetting("acp", "932");
    // Three characters of two bytes each in code page 932. With room for 4 bytes, one goes to the
    // terminator and the 3 left hold one whole character, so the answer is 2.
    EXPECT_EQ(LoadStringA(m, 9, narrow, 8), 6);
    EXPECT_EQ(LoadStringA(m, 9, narrow, 4), 2);
    EXPECT_STREQ(narrow, "\x93\xfa");
    // Strings also answer as Windows' RT_STRING blocks: block 1 holds ids 0-15.
    HRSRC block = FindResourceW(m, MAKEINTRESOURCEW(1), RT_STRING);
    ASSERT_NE(block, nullptr);
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(m, block)));
    EXPECT_EQ(words[0], 0);  // id 0 is empty
    // Seven empty strings take one word each, which puts the length of id 7 at word 7 and its text
    // at words 8 to 12.
    EXPECT_EQ(words[7], 5);  // id 7 after seven empty ones
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(words + 8), 5), u"seven");
    // A bundle is data without code, so a lookup of any function is expected to fail in the usual
    // way, not to crash.
    EXPECT_EQ(GetProcAddress(m, "DllGetClassObject"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(ModulesTest, SampleModelBundleHoldsItsStrings)
{
    // A full path to a bundle also loads when its name ends in .json. The host path is turned into
    // a Windows path first.
    HMODULE m = LoadLibraryW(qvp::ImportHostPath(SourceDir() + "/models/qvsample/qvsample_res.json").c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    WCHAR buffer[64];
    // Only the presence of text is checked, so the wording in the sample model can change freely.
    EXPECT_GT(LoadStringW(m, 4011, buffer, 64), 0);
    EXPECT_GT(LoadStringW(m, 4106, buffer, 64), 0);
    FreeLibrary(m);
}

TEST_F(ModulesTest, ResourcesByIdNameAndType)
{
    HMODULE m = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\strings.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    HRSRC raw = FindResourceW(m, MAKEINTRESOURCEW(1), RT_RCDATA);
    ASSERT_NE(raw, nullptr);
    // The hex text "00 01 ff" becomes three bytes, the last of them 0xFF.
    EXPECT_EQ(SizeofResource(m, raw), 3u);
    EXPECT_EQ(static_cast<const BYTE*>(LockResource(LoadResource(m, raw)))[2], 0xFF);
    HRSRC named = FindResourceExW(m, u"CUSTOM", u"name", 0);  // names compare without case
    ASSERT_NE(named, nullptr);
    // "abc" is stored as its three bytes, with no terminator counted.
    EXPECT_EQ(SizeofResource(m, named), 3u);
    // The type is there but not the name, and below not even the type: the two cases have
    // different error codes.
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(2), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));

    HBITMAP bmp = LoadBitmapW(m, MAKEINTRESOURCEW(101));
    ASSERT_NE(bmp, nullptr);
    auto image = qvp::GetImageData(bmp);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->bitCount, 24);
    // The image keeps the 40-byte info header and the 16 bytes of pixels; the 14-byte file header
    // is dropped. A bitmap also keeps its 24 bits, while icons become 32.
    EXPECT_EQ(image->dib.size(), 40u + 16u);
    EXPECT_TRUE(qvp::ReleaseImage(bmp));
    // An LR_SHARED icon belongs to the module, so the test does not destroy it.
    HANDLE icon = LoadImageW(m, MAKEINTRESOURCEW(7018), IMAGE_ICON, 0, 0, LR_SHARED);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadImageW(m, MAKEINTRESOURCEW(7018), IMAGE_ICON, 0, 0, LR_SHARED), icon);  // shared: one handle
    EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(7018), RT_GROUP_ICON), nullptr);
    FreeLibrary(m);
}

TEST_F(ModulesTest, IconsTakeTheirMaskFromMagentaAndTheSizeAskedFor)
{
    HMODULE m = LoadLibraryW(u"strings.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    // The last argument 0 asks for a private copy, which the test destroys itself.
    HANDLE icon = LoadImageW(m, MAKEINTRESOURCEW(7019), IMAGE_ICON, 4, 4, 0);
    ASSERT_NE(icon, nullptr);
    auto image = qvp::GetImageData(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->icon);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->bitCount, 32);
    // Asked for at 4 by 4, the 2 by 2 picture doubles: pixel (3, 1) comes from (1, 0), (1, 3) from
    // (0, 1) and (2, 2) from (1, 1). The top byte is the alpha, FF where the picture shows.
    EXPECT_EQ(PixelAt(*image, 0, 0), 0xFF00FF00u);  // green, each source pixel now two by two
    EXPECT_EQ(PixelAt(*image, 3, 1), 0xFF0000FFu);  // blue
    EXPECT_EQ(PixelAt(*image, 1, 3), 0u);           // magenta: transparent
    EXPECT_EQ(PixelAt(*image, 2, 2), 0xFFFF0000u);  // red
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(icon)));
    // The system's icon size by default, or its own.
    HANDLE big = LoadImageW(m, MAKEINTRESOURCEW(7019), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
    EXPECT_EQ(qvp::GetImageData(big)->width, GetSystemMetrics(SM_CXICON));
    DestroyIcon(static_cast<HICON>(big));
    // Size 0 without LR_DEFAULTSIZE keeps the picture's own width of 2.
    HANDLE own = LoadImageW(m, MAKEINTRESOURCEW(7019), IMAGE_ICON, 0, 0, 0);
    EXPECT_EQ(qvp::GetImageData(own)->width, 2);
    DestroyIcon(static_cast<HICON>(own));
    // A bitmap stretched to the size asked for; a size beyond reason is refused.
    HANDLE wide = LoadImageW(m, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 6, 2, LR_CREATEDIBSECTION);
    EXPECT_EQ(qvp::GetImageData(wide)->width, 6);
    EXPECT_TRUE(qvp::ReleaseImage(wide));
    EXPECT_EQ(LoadImageW(m, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 5000, 5000, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FreeLibrary(m);
}

// A shared icon lives as long as its module: after FreeLibrary its handle is gone, and a bundle loaded later (whose
// resources may reuse the freed ones' memory) shows its own pictures, never one shared for the bundle before.
TEST_F(ModulesTest, SharedIconsEndWithTheirModule)
{
    // Builds a 2 x 2 picture of one colour, so that a single pixel tells which file an icon came
    // from.
    auto solid = [](BYTE red, BYTE green, BYTE blue) {
        std::string f = SmallBmp();
        for (int i = 0; i < 4; ++i) {
            // Rows are 8 bytes apart and pixels 3: i = 3 gives 54 + 8 + 3 = 65, the last pixel.
            // The padding is skipped.
            const size_t at = 54 + size_t(i / 2) * 8 + size_t(i % 2) * 3;
            f[at] = char(blue);
            f[at + 1] = char(green);
            f[at + 2] = char(red);
        }
        return f;
    };
    std::ofstream(folder_ + "/img/red.bmp", std::ios::binary) << solid(0xFF, 0, 0);
    std::ofstream(folder_ + "/img/blue.bmp", std::ios::binary) << solid(0, 0, 0xFF);
    // The handle of icon 1 from the round before, kept past its module's end on purpose.
    HANDLE before = nullptr;
    // Many rounds give freed memory and handles a chance to be used again, which one reload might
    // not show.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds exchange the two colours under the same ids, so a picture left over from the
        // round before has the wrong colour.
        const bool swapped = round % 2 == 1;
        std::ofstream(folder_ + "/swap.dll")
            << (swapped ? R"({"format": "qvresources/1", "icons": {"1": "img/blue.bmp", "2": "img/red.bmp"}})"
                        : R"({"format": "qvresources/1", "icons": {"1": "img/red.bmp", "2": "img/blue.bmp"}})");
        HMODULE m = LoadLibraryW(u"swap.dll");
        ASSERT_NE(m, nullptr) << GetLastError();
        // Asked before this round loads an icon, so the old handle cannot yet have been given to a
        // new one.
        if (before) EXPECT_EQ(qvp::GetImageData(before), nullptr);
        const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
        for (int id : {1, 2}) {
            HANDLE icon = LoadImageW(m, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_SHARED);
            ASSERT_NE(icon, nullptr);
            auto image = qvp::GetImageData(icon);
            ASSERT_NE(image, nullptr);
            // In round 1 swapped is true: for id 1 the test is true != true, hence blue, as the
            // swapped bundle says.
            EXPECT_EQ(PixelAt(*image, 1, 1), (id == 1) != swapped ? red : blue) << id;
            if (id == 1) before = icon;
        }
        EXPECT_TRUE(FreeLibrary(m));
    }
    EXPECT_EQ(qvp::GetImageData(before), nullptr);
}

TEST_F(ModulesTest, MalformedBundlesDoNotLoad)
{
    // In turn: a path that leaves the bundle's folder, JSON cut short, an unknown key, an id above
    // 65535, a picture that is no BMP (strings.dll exists, but is text), and a file that is not
    // JSON.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"escape.dll", R"({"bitmaps": {"1": "../../../../etc/passwd"}})"},
        {"notjson.dll", R"({"strings": )"},
        {"unknown.dll", R"({"stringz": {}})"},
        {"badid.dll", R"({"strings": {"70000": "x"}})"},
        {"badbmp.dll", R"({"bitmaps": {"1": "strings.dll"}})"},
        {"plain.dll", "just text"},
    };
    for (const auto& c : cases) {
        std::ofstream(folder_ + "/" + c.name) << c.text;
        EXPECT_EQ(LoadLibraryW(qvp::ToUtf16(c.name).c_str()), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.name;
        // In words, with what is wrong: a text that is no bundle, or the bundle's first fault.
        const std::string why = qvp::ModuleLoadFailure(GetLastError());
        // The first character decides: a text that opens with '{' counts as a bundle, even when
        // its JSON is broken as in notjson.dll. The fault named after the colon is left open,
        // apart from the closing bracket.
        const std::string expected = c.text[0] == '{'
                                         ? "it is not a valid module (a resource bundle that breaks its format: "
                                         : "it is not a valid module (neither a resource bundle nor a shared object)";
        EXPECT_EQ(why.substr(0, expected.size()), expected) << c.name;
        EXPECT_EQ(why.back(), ')') << c.name;
    }
    EXPECT_EQ(LoadLibraryW(u"nothere.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(qvp::ModuleLoadFailure(GetLastError()), "it was not found");
    // A code with no load of its own behind it: the plain reason, or the system's text with the number.
    const struct {
        DWORD error;
        std::string words;
    } kCodes[] = {{ERROR_BAD_EXE_FORMAT, "it is not a valid module"},
                  {ERROR_FILE_NOT_FOUND, "it was not found"},
                  {ERROR_ACCESS_DENIED, "it cannot be read"}};
    // The last load failed as not found, so ERROR_BAD_EXE_FORMAT must not bring back the detail of
    // an earlier bundle.
    for (const auto& c : kCodes) EXPECT_EQ(qvp::ModuleLoadFailure(c.error), c.words) << c.error;
    const std::string other = qvp::ModuleLoadFailure(ERROR_NOT_ENOUGH_MEMORY);
    // An assertion, because the lines below count back 10 and 11 characters from the end. " (error
    // 8)" is 10 long, and the character before it must not be a full stop.
    ASSERT_GT(other.size(), 10u);
    EXPECT_EQ(other.substr(other.size() - 10), " (error 8)") << other;
    EXPECT_NE(other[other.size() - 11], '.') << other;
}

TEST_F(ModulesTest, SharedObjectsAreOpenedAndCounted)
{
    // "qvplatform.dll" finds the build's libqvplatform.so beside the program.
    HMODULE a = LoadLibraryW(u"qvplatform.dll");
    ASSERT_NE(a, nullptr) << GetLastError();
    // The same file by another name answers the same handle but counts as a second load, so two
    // FreeLibrary calls are due at the end.
    HMODULE b = LoadLibraryW(qvp::ImportHostPath(BinDir() + "/libqvplatform.so").c_str());
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleHandleW(u"QVPLATFORM"), nullptr);  // known by the file name it was found as
    EXPECT_EQ(GetModuleHandleW(u"libqvplatform.so"), a);

    WCHAR name[MAX_PATH];
    DWORD n = GetModuleFileNameW(a, name, MAX_PATH);
    std::u16string full(name, n);
    // 17 is the length of "/libqvplatform.so"; the size is tested first so that the subtraction
    // cannot wrap.
    EXPECT_TRUE(full.size() > 17 && full.compare(full.size() - 17, 17, u"/libqvplatform.so") == 0);
    WCHAR small[5];
    // A name cut short answers the buffer size, not the characters written: here 4 and a
    // terminator.
    EXPECT_EQ(GetModuleFileNameW(a, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[4], 0);

    // The symbol of a C library: cos from the maths library, found through dladdr.
    Dl_info info{};
    // The declared type picks the double version among the overloads of std::cos.
    double (*cosine)(double) = &std::cos;
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(cosine), &info));
    HMODULE m = LoadLibraryW(qvp::ImportHostPath(info.dli_fname).c_str());
    ASSERT_NE(m, nullptr) << GetLastError();
    auto fn = Proc<double (*)(double)>(m, "cos");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(m, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // As a data file it is not run: the handle is marked and has no functions.
    HMODULE data = LoadLibraryExW(qvp::ToUtf16(info.dli_fname).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) & 1, 1u);
    EXPECT_EQ(GetProcAddress(data, "cos"), nullptr);
    EXPECT_TRUE(FreeLibrary(data));
    EXPECT_TRUE(FreeLibrary(m));

    HMODULE self = nullptr;
    // With FROM_ADDRESS the name argument is an address inside the module sought.
    // UNCHANGED_REFCOUNT leaves the count at two, which the FreeLibrary calls below rely on.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(&LoadLibraryW), &self));
    EXPECT_EQ(self, a);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    // After the second release the name is no longer known and a third release fails.
    EXPECT_EQ(GetModuleHandleW(u"libqvplatform.so"), nullptr);
    EXPECT_FALSE(FreeLibrary(a));
}

TEST_F(ModulesTest, Ws2_32IsBuiltIn)
{
    HMODULE ws = LoadLibraryA("Ws2_32");
    ASSERT_NE(ws, nullptr);
    // Case and the ".dll" ending make no difference. This is a second load, matched by the second
    // FreeLibrary at the end.
    EXPECT_EQ(LoadLibraryW(u"ws2_32.DLL"), ws);
    auto startup = Proc<int (*)(WORD, LPWSADATA)>(ws, "WSAStartup");
    auto cleanup = Proc<int (*)()>(ws, "WSACleanup");
    auto lastError = Proc<int (*)()>(ws, "WSAGetLastError");
    auto hostname = Proc<int (*)(char*, int)>(ws, "gethostname");
    auto resolve = Proc<INT (*)(PCSTR, PCSTR, const ADDRINFOA*, PADDRINFOA*)>(ws, "getaddrinfo");
    auto release = Proc<void (*)(PADDRINFOA)>(ws, "freeaddrinfo");
    auto nameinfo = Proc<INT (*)(const SOCKADDR*, int, PCHAR, DWORD, PCHAR, DWORD, INT)>(ws, "getnameinfo");
    ASSERT_TRUE(startup && cleanup && lastError && hostname && resolve && release && nameinfo);

    char name[256];
    EXPECT_EQ(hostname(name, sizeof name), SOCKET_ERROR);  // not started yet
    EXPECT_EQ(lastError(), WSANOTINITIALISED);
    WSADATA data{};
    ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(hostname(name, sizeof name), 0);
    // One byte has room for the terminator alone, so the name cannot fit.
    EXPECT_EQ(hostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSAEFAULT);

    ADDRINFOA hints{};
    hints.ai_family = AF_INET6;
    // AI_NUMERICHOST allows literal addresses and no name lookup, so the test needs no name
    // server.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    PADDRINFOA result = nullptr;
    ASSERT_EQ(resolve("::1", nullptr, &hints, &result), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->ai_family, AF_INET6);  // Windows' 23
    EXPECT_EQ(result->ai_addr->sa_family, AF_INET6);
    EXPECT_EQ(result->ai_addrlen, sizeof(SOCKADDR_IN6));
    const auto* six = reinterpret_cast<const SOCKADDR_IN6*>(result->ai_addr);
    // "::1" is fifteen zero bytes and a final 1.
    EXPECT_EQ(six->sin6_addr.u.Byte[15], 1);
    char text[NI_MAXHOST];
    EXPECT_EQ(nameinfo(result->ai_addr, static_cast<int>(result->ai_addrlen), text, sizeof text, nullptr, 0,
                       NI_NUMERICHOST),
              0);
    EXPECT_STREQ(text, "::1");
    release(result);
    // The text is no literal address, so it fails without a lookup.
    EXPECT_EQ(resolve("not an address", nullptr, &hints, &result), WSAHOST_NOT_FOUND);
    hints.ai_flags = 0x40000;  // no such flag
    EXPECT_EQ(resolve("::1", nullptr, &hints, &result), WSAEINVAL);

    EXPECT_EQ(cleanup(), 0);
    // One startup allows one cleanup; the second finds the sockets already stopped.
    EXPECT_EQ(cleanup(), SOCKET_ERROR);
    EXPECT_EQ(lastError(), WSANOTINITIALISED);
    FreeLibrary(ws);
    FreeLibrary(ws);
}

}  // namespace
}  // namespace qvtest
