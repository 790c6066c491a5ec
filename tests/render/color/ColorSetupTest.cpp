// The colour set-up of a job: the set-up flags from the settings, the transforms built from them, profile
// names, the profile warning with no one to answer it, and the header check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "render/color/ColorSetup.h"
#include "render/support/ModuleFiles.h"
#include "support/FakeDdmManager.h"
#include "support/IccProfileBuilder.h"
#include "support/RenderRecordFixture.h"
#include "support/SamplePrinter.h"
#include "windows.h"

namespace {

using namespace Qvrend;

// The Windows form of the path, as resolved names must show it; file access in these tests goes
// through MapPath first.
constexpr char16_t kColorFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\color";

class ColorSetup : public qvtest::RenderRecordTest {
protected:
    // Every item of the colour set-up at 0, then the case's values.
    void SetItems(const std::map<int, int>& values)
    {
        // Clearing the whole set first keeps one table row's values from leaking into the next, so
        // a row needs to list only what differs from 0.
        for (int id : {270, 273, 274, 275, 276, 277, 278,  279,  280,  281,  282,  283,
                       284, 285, 286, 287, 288, 291, 1303, 1304, 1305, 1314, 1326, 1327})
            manager_.values[static_cast<Qvpf::DDMID>(id)] = 0;
        for (const auto& [id, value] : values) manager_.values[static_cast<Qvpf::DDMID>(id)] = value;
        // Settings are read through a cache, so a change to the manager counts only after this
        // reset. Tests that set texts afterwards have to reset again.
        ResetDdmCache(record_, /*fill=*/false);
    }

    // The folder is made by its first query.
    std::string ColorFolder() const
    {
        WCHAR folder[MAX_PATH];
        // The size is passed in bytes, not in characters.
        DWORD size = sizeof folder;
        // This check does not stop the test on failure: the fatal form returns without a value and
        // cannot be used in a function that returns a string.
        EXPECT_TRUE(GetColorDirectoryW(nullptr, folder, &size));
        return qvp::MapPath(kColorFolder);
    }

    // The profile must be written before InitColorConversion runs, since that is when it is
    // opened.
    void WriteMonitorProfile(const std::string& name)
    {
        qvtest::IccProfileBuilder profile;
        profile.AddSrgbMatrixTags();
        profile.Write(ColorFolder() + "/" + name);
    }
};

// With item 1314 at 1 each kind has its own levels, and a kind is flagged only if its bit in item
// 273 is set and one of its levels is not 0. In the first such row 273 is 7, but no graphics level
// is set, so item 1327 adds no gray flag for graphics. With 1314 at 0 the kinds share the flags
// 0x0020 and 0x0040.
TEST_F(ColorSetup, FlagsFollowTheSettings)
{
    const struct {
        const char* what;
        std::map<int, int> items;
        uint32_t dualColor, pageColorMode;
        // The temperature rows mark the edges: items 287 at 3 and 288 at 9 still give 0x0080,
        // while 287 at 6 or 288 at 10 drops it. Dropping it leaves other flags alone, as 0x0400
        // from item 291 shows.
        uint16_t flags;
    } cases[] = {
        {"nothing on", {}, 0, 0, 0},
        {"per kind with grays",
         {{1314, 1}, {273, 7}, {270, 2}, {275, 10}, {281, -5}, {1326, 1}, {1327, 1}},
         0,
         0,
         0x0001 | 0x0002 | 0x0010},
        {"per kind, graphics only", {{1314, 1}, {273, 2}, {276, 1}, {275, 10}, {1327, 1}}, 0, 0, 0x0004 | 0x0008},
        {"per kind, black and white has no gray",
         {{1314, 1}, {273, 1}, {270, 1}, {283, 10}, {1326, 1}},
         0,
         0,
         0x0001},
        {"kind bit off", {{1314, 1}, {273, 2}, {275, 10}}, 0, 0, 0},
        {"common", {{273, 4}, {278, 20}, {1327, 1}}, 0, 0, 0x0020 | 0x0040},
        {"common without gray", {{273, 4}, {278, 20}}, 0, 0, 0x0020},
        {"common levels all 0", {{273, 7}}, 0, 0, 0},
        {"temperature", {{286, 1}, {287, 1}, {288, 3}}, 0, 0, 0x0080},
        {"temperature index 3 still flagged", {{286, 1}, {287, 3}, {288, 9}}, 0, 0, 0x0080},
        {"temperature beyond its range", {{286, 1}, {287, 6}, {291, 1}}, 0, 0, 0x0400},
        {"gamma beyond its range", {{286, 1}, {288, 10}}, 0, 0, 0},
        {"library", {{291, 3}}, 0, 0, 0x0400},
        {"dual colour replaces the library", {{291, 3}}, 2, 0, 0x0800},
        {"black-and-white page keeps the library", {{291, 3}}, 2, 1, 0x0400},
    };
    for (const auto& c : cases) {
        SetItems(c.items);
        // The record is shared by all rows, so both fields are written each time; otherwise the
        // dual colour value of 2 would stay for later rows.
        record_->dualColor = c.dualColor;
        record_->pageColorMode = c.pageColorMode;
        ColorState state{};
        ReadColorSettings(&state, record_);
        EXPECT_EQ(state.setupFlags, c.flags) << c.what;
    }
}

// A name must be a single file name. Folder separators, drive colons, dot names and the empty name
// all resolve to an empty string, and the same rule then decides whether ReadColorSettings sets a
// profile flag.
TEST_F(ColorSetup, ProfileNamesArePlainNamesInTheColourFolder)
{
    const std::u16string folder = std::u16string(kColorFolder) + u"\\";
    EXPECT_EQ(ResolveProfileName(u"monitor.icc"), folder + u"monitor.icc");
    for (const char16_t* bad : {u"..", u".", u"..\\x.icc", u"C:\\x.icc", u"sub/x.icc", u"a:b", u""})
        EXPECT_EQ(ResolveProfileName(bad), u"") << qvp::ToUtf8(bad);

    // No profile is written in this test: the flags come from the settings and names alone, and
    // whether a file is usable is found out later. Item 1305 makes images use the monitor profile,
    // so with item 1303 off there is none to use and the flag stays clear, even though an image
    // name is given.
    const struct {
        const char* what;
        std::map<int, int> items;
        std::u16string monitor, image;
        uint16_t flags;
    } cases[] = {
        {"monitor", {{286, 2}, {1303, 1}}, u"m.icc", u"", 0x0100},
        {"monitor serves images", {{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}}, u"m.icc", u"", 0x0300},
        {"image only", {{286, 2}, {1304, 1}}, u"", u"i.icc", 0x0200},
        {"image from monitor without monitor", {{286, 2}, {1304, 1}, {1305, 1}}, u"m.icc", u"i.icc", 0},
        {"monitor named with a folder", {{286, 2}, {1303, 1}}, u"..\\m.icc", u"", 0},
        {"image named ..", {{286, 2}, {1304, 1}}, u"", u"..", 0},
        {"profiles without correction 2", {{286, 1}, {287, 9}, {1303, 1}}, u"m.icc", u"", 0},
    };
    for (const auto& c : cases) {
        SetItems(c.items);
        manager_.texts[1832] = c.monitor;
        manager_.texts[1833] = c.image;
        // SetItems has already reset the cache, but the two names were set after it, so a second
        // reset is needed for them to be seen.
        ResetDdmCache(record_, false);
        ColorState state{};
        ReadColorSettings(&state, record_);
        EXPECT_EQ(state.setupFlags, c.flags) << c.what;
    }
}

TEST_F(ColorSetup, BuildsWhatTheFlagsAskAndFreesSharedTransformsOnce)
{
    WriteMonitorProfile("m.icc");
    // Item 1314 stays 0, so the kinds share one adjustment: 273 and 274 give 0x0020, and 1326 with
    // 270 at 2 gives 0x0040. The profile items give 0x0100 and 0x0200, and the dual colour below
    // adds 0x0800.
    SetItems({{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}, {273, 7}, {274, 10}, {1326, 1}, {270, 2}});
    manager_.texts[1832] = u"m.icc";
    record_->dualColor = 3;
    ResetDdmCache(record_, false);
    ColorState* state = nullptr;
    ASSERT_EQ(InitColorConversion(&state, record_, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->setupFlags, 0x0100 | 0x0200 | 0x0020 | 0x0040 | 0x0800);
    ASSERT_NE(state->monitorProfile, nullptr);
    EXPECT_EQ(state->monitorProfile->kind, kTransformMatrix);
    // Images take the monitor's profile, so both fields hold the same pointer. The adjustment and
    // gray fields below are shared in the same way, and FreeColorConversion must release each
    // object once however many fields name it.
    EXPECT_EQ(state->imageProfile, state->monitorProfile);
    ASSERT_NE(state->textAdjust, nullptr);
    EXPECT_EQ(state->textAdjust, state->imageAdjust);
    EXPECT_EQ(state->textGray, state->graphicsGray);
    ASSERT_NE(state->dualColor, nullptr);
    // The kind is not the record's number: a dualColor of 3 gives kind 1.
    EXPECT_EQ(state->dualColor->kind, 1);  // green
    EXPECT_EQ(FreeColorConversion(state), 0);
    EXPECT_EQ(FreeColorConversion(nullptr), -1);
    EXPECT_EQ(InitColorConversion(nullptr, record_, nullptr, nullptr, nullptr), -1);
}

TEST_F(ColorSetup, UnusableProfileWithNoOneToAnswerPrintsWithoutIt)
{
    // The monitor profile is missing and the image profile is damaged: the warning answers OK by itself.
    std::string damaged(200, 'x');
    // The 200 bytes are enough to hold a 128-byte ICC header, so this file differs from one that
    // is merely too short. It is closed before the set-up opens it.
    FILE* f = std::fopen((ColorFolder() + "/damaged.icc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
    // The first pass turns the monitor profile on, and neither file it names exists; the second
    // leaves the monitor off, so the damaged image profile is met alone.
    for (const auto& [monitorOn, imageName] : {std::pair{1, u"x.icc"}, std::pair{0, u"damaged.icc"}}) {
        SetItems({{286, 2}, {1303, monitorOn}, {1304, 1}, {275, 1}});
        manager_.texts[1832] = u"missing.icc";
        manager_.texts[1833] = imageName;
        ResetDdmCache(record_, false);
        ColorState* state = nullptr;
        // An unusable profile does not fail the set-up: the call succeeds and only the profile
        // pointers stay null.
        ASSERT_EQ(InitColorConversion(&state, record_, nullptr, nullptr, nullptr), 0) << monitorOn;
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->monitorProfile, nullptr);
        EXPECT_EQ(state->imageProfile, nullptr);
        FreeColorConversion(state);
    }
}

TEST_F(ColorSetup, LibraryThatCannotBeLoadedIsNotUsed)
{
    // Item 291 at 1 asks for the library, but no printer is passed whose driver folder could hold
    // it.
    SetItems({{291, 1}});
    ColorState* state = nullptr;
    ASSERT_EQ(InitColorConversion(&state, record_, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(state->libraryHandle, 0u);
    EXPECT_EQ(state->library, nullptr);
    // The flag that the settings asked for is taken back, so code that tests it does not go on to
    // call entry points that were never filled in.
    EXPECT_EQ(state->setupFlags & 0x0400, 0);
    FreeColorConversion(state);
}

TEST_F(ColorSetup, HeaderCheck)
{
    // Each file starts as the same valid sRGB profile and gets one change, so a result can be put
    // down to that change. The files are written while the table below is being initialised,
    // before the first check.
    auto write = [&](const std::string& name, auto change) {
        qvtest::IccProfileBuilder p;
        p.AddSrgbMatrixTags();
        change(p);
        const std::string path = root_.Path() + "/" + name;
        p.Write(path);
        return path;
    };
    const struct {
        const char* what;
        std::string path;
        // Positive results name the accepted signature, 1 for acsp and 2 for okcc. Among the
        // failures, a wrong device class and a wrong colour space share -6, while a wrong
        // connection space has its own, -7.
        int result;
    } cases[] = {
        {"acsp", write("a.icc", [](auto&) {}), 1},
        {"okcc", write("o.icc", [](auto& p) { p.signature = "okcc"; }), 2},
        {"output device", write("p.icc", [](auto& p) { p.deviceClass = "prtr"; }), -6},
        {"CMYK", write("c.icc", [](auto& p) { p.colorSpace = "CMYK"; }), -6},
        {"Luv", write("l.icc", [](auto& p) { p.connectionSpace = "Luv "; }), -7},
        {"signature", write("s.icc", [](auto& p) { p.signature = "nope"; }), -5},
        {"missing", root_.Path() + "/none.icc", -2},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckICCProfileHeader(c.path.c_str()), c.result) << c.what;
    const std::string shortFile = root_.Path() + "/short.icc";
    // Opening for writing and closing at once leaves an empty file, which answers -3 and so is
    // told apart from a missing one at -2.
    std::fclose(std::fopen(shortFile.c_str(), "wb"));
    EXPECT_EQ(CheckICCProfileHeader(shortFile.c_str()), -3);
}

}  // namespace

namespace {

using namespace Qvrend;

// The outside colour library installed in the sample printer's driver folder under the description's names.
class ColorLibrarySetup : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the printer opened below has to exist by then.
        qvtest::SamplePrinterTest::SetUp();
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE raw = nullptr;
        ASSERT_TRUE(OpenPrinterW(u"QV Sample", &raw, &defaults));
        printer_ = qvp::ScopedPrinter(raw);
        folder_ = qvp::MapPath(GetDriverDirectory(printer_.get()));
        // The driver description's keywords give the file names, so Install has to copy a build
        // under exactly these names for it to be found.
        manager_.globals = {{"*RMOkrIFDLL:", "qvokrif.dll"}, {"*RMOkrDLL:", "qvokr.dat"}};
        for (int id : {270, 273, 274, 278, 282, 286, 1303, 1304, 1314, 1326, 1327}) manager_.values[id] = 0;
        // This value reaches the library as its mode, which the test below expects as 2 both in
        // the state and in the logged begin call.
        manager_.values[291] = 2;
        pdev_ = std::make_unique<COemPDEVUni>(printer_.get(), nullptr);
        pdev_->AttachDataManager(&manager_);
        record_ = CreateRenderPdev(printer_.get(), pdev_.get());
        ASSERT_NE(record_, nullptr);
        pdev_->SetRenderPdev(record_);
        ResetDdmCache(record_, false);
    }

    // The copy replaces whatever an earlier case installed. Passing withData as false does not
    // remove an existing data file, so a caller that needs it absent has to delete it first.
    void Install(const std::string& build, bool withData)
    {
        std::filesystem::copy_file(qvtest::BinDir() + "/" + build, folder_ + "/qvokrif.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        if (withData) std::ofstream(folder_ + "/qvokr.dat") << "levels";
    }

    // A log that does not exist reads as an empty string, which is how a library that was never
    // called appears.
    std::string Calls() const
    {
        std::ifstream in(qvp::MapPath(u"C:\\QvOkr\\calls.txt"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of these members matters: they are destroyed from last to first, so pdev_ goes
    // before the manager and the printer handle it was given.
    qvp::ScopedPrinter printer_;
    std::string folder_;
    qvtest::FakeDdmManager manager_;
    std::unique_ptr<COemPDEVUni> pdev_;
    RenderPdev* record_ = nullptr;  // freed by pdev_
};

TEST_F(ColorLibrarySetup, LoadedLibraryStretchesAGroupAndIsReleasedWithTheState)
{
    Install("libqvokrif.so", /*withData=*/true);
    ColorState* state = nullptr;
    ASSERT_EQ(InitColorConversion(&state, record_, nullptr, nullptr, printer_.get()), 0);
    EXPECT_EQ(state->setupFlags, kSetupOutsideLibrary);
    ASSERT_NE(state->libraryHandle, 0u);
    EXPECT_EQ(state->libraryMode, 2);
    // One group of one image whose values span 50..150: mode 2 stretches them to 0..255.
    const uint8_t image[6] = {50, 100, 150, 100, 100, 100};
    uint8_t out[6];
    // The calls follow the order of a real group: begin, one param call for each image, end, and
    // only then convert, since the stretch depends on the range gathered from the whole group.
    ASSERT_EQ(state->okrBegin(state->libraryHandle, state->libraryMode), 0);
    ASSERT_EQ(state->okrParam(state->libraryHandle, image, 2, 1), 0);
    ASSERT_EQ(state->okrEnd(state->libraryHandle), 0);
    ASSERT_EQ(state->okrConvert(state->libraryHandle, image, out, 2, 1), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 128);  // (50 x 255 + 50) / 100
    EXPECT_EQ(out[2], 255);
    // The state is freed before the log is read because the final "delete" and "free" lines are
    // written during this call.
    FreeColorConversion(state);
    const std::string calls = Calls();
    EXPECT_NE(calls.find("load "), std::string::npos) << calls;
    // The text is matched as one piece, so an extra, missing or reordered call breaks it. The load
    // line is checked by its start and its end only, because the folder in between differs from
    // run to run.
    EXPECT_NE(calls.find("qvokr.dat\nbegin 2\nparam 2x1\nend 0\nconvert 2x1\ndelete\nfree\n"), std::string::npos)
        << calls;
}

TEST_F(ColorLibrarySetup, IncompleteFailingOrReplacedLibraryIsNotUsed)
{
    // In each row the set-up itself succeeds and the library flag is gone. The middle row is the
    // one where the library is loaded and asked, but gives no handle.
    const struct {
        const char* what;
        const char* build;
        bool withData;
        uint32_t dualColor;
        uint16_t flags;
    } cases[] = {
        {"missing an entry point", "libqvokrifmin.so", true, 0, 0},
        {"no handle without its data", "libqvokrif.so", false, 0, 0},
        {"replaced by dual colour", "libqvokrif.so", true, 1, kSetupDualColor},
    };
    for (const auto& c : cases) {
        // Install would leave the first row's data file in place, and the second row depends on
        // its absence. Removing a file that is not there does no harm.
        std::filesystem::remove(folder_ + "/qvokr.dat");
        // The log has to start empty for each row, or the load recorded by the second would be
        // taken for one made by the third.
        std::filesystem::remove(qvp::MapPath(u"C:\\QvOkr\\calls.txt"));
        Install(c.build, c.withData);
        record_->dualColor = c.dualColor;
        ColorState* state = nullptr;
        ASSERT_EQ(InitColorConversion(&state, record_, nullptr, nullptr, printer_.get()), 0) << c.what;
        EXPECT_EQ(state->setupFlags, c.flags) << c.what;
        EXPECT_EQ(state->libraryHandle, 0u) << c.what;
        EXPECT_EQ(state->library, nullptr) << c.what;
        FreeColorConversion(state);
        // An incomplete library is never asked for a handle; dual colour never loads it.
        EXPECT_EQ(Calls().find("load") != std::string::npos, c.withData == false) << c.what;
    }
}

}  // namespace
