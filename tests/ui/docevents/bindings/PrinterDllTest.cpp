// The printer resource library: named by string 2 of the plug-in's resources, loaded by its full path in the
// plug-in's folder, and taken only when it exports "OupmFunction".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "support/TempRoot.h"
#include "ui/docevents/bindings/CommonLog.h"
#include "ui/docevents/bindings/PrinterDll.h"
#include "windows.h"

namespace Qvui {
namespace {

namespace fs = std::filesystem;

// Each test gets its own driver folder, in which it writes a plug-in resource bundle and, where
// needed, installs a built library under the name the loader is to look for. The tests then watch
// the count of open module handles to tell loading, reloading and freeing apart.
class PrinterDllTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        folder_ = qvp::DriverFolder();
        // Later code appends bare file names to the folder, so it must end in exactly one
        // backslash.
        if (folder_.back() != u'\\') folder_ += u'\\';
        fs::create_directories(qvp::MapPath(folder_));
    }
    void TearDown() override
    {
        // The printer library and the source setting outlive a test, so both are cleared here, and
        // before source_ lets go of the module that the setting refers to.
        FreePrinterDll();
        SetPrinterDllSource(nullptr);
        source_.reset();
        SetCommonLogThreshold(0);
        SetCommonLogBaseName(std::u16string());
    }
    std::string Host(const std::string& name) const { return qvp::MapPath(folder_ + qvp::ToUtf16(name)); }
    // The plug-in's resources: a bundle in the driver folder whose string 2 is the text given (none without one).
    void Source(const char* name)
    {
        // The name is pasted into the JSON unescaped, so a caller doubles each backslash: the C++
        // literal "sub\\\\qvprinter" puts sub\\qvprinter in the file, which reads back as
        // sub\qvprinter.
        std::string strings = name ? std::string(R"({"2": ")") + name + "\"}" : "{}";
        // The stream is a temporary, closed at the end of this statement, so the bundle is
        // complete on disk before it is loaded.
        std::ofstream(Host("plugin.dll"), std::ios::trunc)
            << R"({"format": "qvresources/1", "strings": )" << strings << "}\n";
        source_.reset(LoadLibraryW((folder_ + u"plugin.dll").c_str()));
        ASSERT_TRUE(source_) << GetLastError();
        SetPrinterDllSource(source_.get());
    }
    // The library built as the given file, installed as "qvprinter.qpl" with its strings beside it.
    void Install(const std::string& built)
    {
        fs::copy_file(qvtest::BinDir() + "/" + built, Host("qvprinter.qpl"), fs::copy_options::overwrite_existing);
        fs::copy_file(qvtest::BinDir() + "/" + built + ".res.json", Host("qvprinter.qpl.res.json"),
                      fs::copy_options::overwrite_existing);
    }
    static std::u16string String(HMODULE module, UINT id)
    {
        WCHAR text[64] = {};
        // A null module or a missing string gives an empty result.
        const int n = module ? LoadStringW(module, id, text, 64) : 0;
        return std::u16string(text, size_t(n > 0 ? n : 0));
    }

    std::u16string folder_;
    qvp::ScopedModule source_;
};

TEST_F(PrinterDllTest, TheLibraryOfTheDriverFolderGivesItsStrings)
{
    Source("qvprinter");
    Install("libqvprnres.so");
    // Counted after Source, so the plug-in's own module is already included and the one extra
    // handle below is the printer library.
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    ASSERT_TRUE(LoadPrinterDll());
    EXPECT_EQ(String(GetPrinterDllModule(), 8308), u"1041");
    // Loaded once.
    EXPECT_TRUE(LoadPrinterDll());
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1);
    FreePrinterDll();
    EXPECT_EQ(GetPrinterDllModule(), nullptr);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules);
}

TEST_F(PrinterDllTest, ALibraryWithoutItsEntryPointIsLoadedAgainAtTheNextCall)
{
    Source("qvprinter");
    Install("libqvprnresbare.so");
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    EXPECT_FALSE(LoadPrinterDll());
    // It stays loaded until the next call, which frees it before loading afresh.
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1);
    // Had the second call kept the first handle, the count would now be modules + 2.
    EXPECT_FALSE(LoadPrinterDll());
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1);
    // The rejected library is released before its file is overwritten with the complete one.
    FreePrinterDll();
    Install("libqvprnres.so");
    EXPECT_TRUE(LoadPrinterDll());
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1);
}

TEST_F(PrinterDllTest, NoNameOrANameThatLeavesTheFolderLoadsNothing)
{
    // A loadable library is in place, so the refusals below come from the names and not from a
    // missing file.
    Install("libqvprnres.so");
    // Counted before any Source call, so here the one extra handle is the plug-in's module, not a
    // printer library.
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    for (const char* name :
         {static_cast<const char*>(nullptr), "..\\\\3\\\\qvprinter", "sub\\\\qvprinter", "C:qvprinter", ".."}) {
        Source(name);
        EXPECT_FALSE(LoadPrinterDll()) << (name ? name : "(no string 2)");
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1) << (name ? name : "(no string 2)");
    }
    std::u16string path;
    EXPECT_FALSE(MakePrinterDllName(&path, u"a/b"));
    EXPECT_TRUE(path.empty());
    ASSERT_TRUE(MakePrinterDllName(&path, u"qvprinter"));
    EXPECT_EQ(path, folder_ + u"qvprinter.qpl");
}

TEST_F(PrinterDllTest, AFailedLoadIsLoggedWithTheNameAndTheError)
{
    // A fixed clock and a zero offset make the time stamp in the log line predictable.
    qvp::SetSetting("clock.fixed", "2024-05-06T07:08:09Z");
    qvp::SetSetting("clock.tzoffset", "0");
    SetCommonLogThreshold(kCommonLogError);
    SetCommonLogBaseName(u"qvtestlog");
    // The name is acceptable but no such file exists, which gives error 126, module not found.
    Source("missing");
    EXPECT_FALSE(LoadPrinterDll());
    WCHAR temp[MAX_PATH] = {};
    // The returned length leaves out the NUL, and the path ends in a backslash, so the log's name
    // follows directly.
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    std::ifstream in(qvp::MapPath(std::u16string(temp, length) + u"qvtestlog.log"), std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The whole file is compared, so a second logged line would fail the test too.
    EXPECT_EQ(log, "2024/05/06 07:08:09 QVPS[ERROR]: coremain(609): Cannot load the Printer DLL [name = " +
                       qvp::ToUtf8(folder_) + "missing.qpl, err = 126].\r\n");
}

}  // namespace
}  // namespace Qvui
