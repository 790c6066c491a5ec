// The direct-fax binding over the sample printer: its option bits, the copy of the library's record, and the
// starts through the library's stand-in, whose log shows what crossed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/Spooler.h"
#include "support/SampleManager.h"
#include "ui/docevents/bindings/DFaxHandlerProxy.h"
#include "ui/sheet/SystemUIInfo.h"
#include "windows.h"

namespace Qvui {
namespace {

namespace fs = std::filesystem;

// The print-time context with a help file of the test's choice.
class HelpUiInfo : public CPrintingUIInfo {
public:
    HelpUiInfo(HANDLE printer, std::u16string help) : CPrintingUIInfo(printer), help_(std::move(help)) {}
    bool GetHelpFile(std::u16string* path) override
    {
        *path = help_;
        // An empty path counts as no help file, which is how a test takes the help away after the
        // proxy is built.
        return !help_.empty();
    }
    void SetHelp(std::u16string help) { help_ = std::move(help); }

private:
    std::u16string help_;
};

// A data manager whose settings cannot be read.
class UnreadableDataMgr : public Qvpf::CDataMgr {
public:
    using Qvpf::CDataMgr::GetFeatureAttribute;
    using Qvpf::CDataMgr::GetOption;
    // The using-declarations keep the base's other overloads callable; without them these
    // overrides would hide every overload of the same name.
    HRESULT GetOption(const std::string&, std::string*) override { return E_FAIL; }
    HRESULT GetFeatureAttribute(const std::string&, const std::string&, std::vector<std::string>*) override
    {
        return E_FAIL;
    }
};

// Sample string 20835 holds this key. The folder below ends in strings 20836 and 26107, which the
// refused-phone-book cases replace one at a time.
constexpr char16_t kKey[] = u"Software\\QV Sample Printer\\Fax Phonebook";
constexpr char16_t kFolder[] = u"C:\\Users\\Public\\Documents\\QV Sample Printer\\Fax Phonebook";

class DFaxProxyTest : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before description_ and the manager are used.
        if (HasFatalFailure()) return;
        resources_ = std::make_unique<Qvpf::CResourceHandler>(description_->GetSourceFolder());
        data_.SetDeviceModelMgr(&Manager());
        data_.SetResourceHandler(resources_.get());
        unreadable_.SetDeviceModelMgr(&Manager());
        unreadable_.SetResourceHandler(resources_.get());
        // The library must lie in the driver folder before a proxy is built, because the proxy's
        // binding is already settled when NewProxy returns. A test that wants another library
        // replaces the file first.
        Library("libqvdfax.so");
        // The plug-in's file in the driver folder: the proxy takes the library's folder from it, and runs none of
        // its code.
        fs::copy_file(qvtest::BinDir() + "/libqvprnres.so", DriverPath("qvui.dll"));
        plugin_.reset(LoadLibraryExW(WindowsPath("qvui.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(plugin_) << GetLastError();
        ui_ = std::make_unique<HelpUiInfo>(printer_, WindowsPath("qvsample.chm"));
    }
    void Library(const std::string& built)
    {
        // Overwriting lets a test swap the library that SetUp has already copied.
        fs::copy_file(qvtest::BinDir() + "/" + built, DriverPath("qvdfax.dll"), fs::copy_options::overwrite_existing);
    }
    // This replaces the whole answer file, so answers from an earlier call do not linger. A proxy
    // that is already bound sees the new answers at its next start.
    void Answers(const std::string& lines) { WriteDriverFile("qvdfax.ini", "[Answers]\n" + lines); }
    std::string Log() const
    {
        // A log that was never created reads as an empty string, which is what the unbound cases
        // expect.
        std::ifstream in(root_.Path() + "/qvdfax.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::unique_ptr<CDFaxHandlerProxy> NewProxy(Qvpf::IDataMgr* data = nullptr)
    {
        // The proxy receives plain pointers to fixture members, so it must not outlive the
        // fixture. Tests keep it in a local variable.
        return std::make_unique<CDFaxHandlerProxy>(ui_.get(), data ? data : &data_, plugin_.get());
    }
    // Both kinds of start and the phone book hand over the help file first, so this line precedes
    // their own entry in the log.
    std::string HelpLine() const { return "SetHelpFax help=" + qvp::ToUtf8(WindowsPath("qvsample.chm")) + "\n"; }

    // Declared before the data managers that are given its pointer, so it is destroyed after them.
    std::unique_ptr<Qvpf::CResourceHandler> resources_;
    Qvpf::CDataMgr data_;
    UnreadableDataMgr unreadable_;
    qvp::ScopedModule plugin_;
    std::unique_ptr<HelpUiInfo> ui_;
};

TEST_F(DFaxProxyTest, OptionBitsFollowTheSettings)
{
    // Settings go into the one shared manager and stay there from row to row. The third row does
    // not name ReentryFaxAddress, for example, and runs with the "Off" left by the second.
    struct Case {
        std::vector<std::pair<const char*, const char*>> settings;
        bool unreadable;
        DWORD options;
        DWORD optionsEx;  // the sample's default paper is "Letter"
    };
    // 0x20 and 0x100000 are present in every row, even when nothing can be read. The extended set
    // adds 0x4 in every row, and 0x8 only while the default paper is readable. The first row thus
    // gives 0x150030 and 0x15003C, the last 0x100020 and 0x100024.
    const Case cases[] = {
        {{{"AddressSpecifyingMethod", "Speeddial"},
          {"ReentryFaxAddress", "On"},
          {"PDLKind", "PS"},
          {"pfsst_PJLUTF8", "Off"}},
         false,
         0x20 | 0x100000 | 0x10 | 0x10000 | 0x40000,
         0x20 | 0x100000 | 0x10 | 0x10000 | 0x40000 | 0x4 | 0x8},
        {{{"AddressSpecifyingMethod", "Addressbook"},
          {"PhonebookExpansion", "True"},
          {"RestrictMultiaddressSend", "On"},
          {"ReentryFaxAddress", "Off"},
          {"PDLKind", "RKQ"},
          {"pfsst_PJLUTF8", "On"}},
         false,
         0x20 | 0x100000 | 0x80000 | 0x2 | 0x20000 | 0x200000,
         0x20 | 0x100000 | 0x80000 | 0x2 | 0x20000 | 0x200000 | 0x4 | 0x8},
        {{{"AddressSpecifyingMethod", "Any"},
          {"PhonebookExpansion", "False"},
          {"RestrictMultiaddressSend", "Off"},
          {"PDLKind", "PCL"},
          {"pfsst_PJLUTF8", "Off"}},
         false,
         0x20 | 0x100000,
         0x20 | 0x100000 | 0x4 | 0x8},
        // Settings that cannot be read set no bit, and neither does an unreadable default paper.
        {{{"AddressSpecifyingMethod", "Speeddial"},
          {"PhonebookExpansion", "True"},
          {"PDLKind", "PS"},
          {"pfsst_PJLUTF8", "On"}},
         true,
         0x20 | 0x100000,
         0x20 | 0x100000 | 0x4},
    };
    for (const Case& c : cases) {
        for (const auto& [feature, option] : c.settings)
            ASSERT_EQ(Manager().SetOption(std::string(feature), std::string(option)), S_OK) << feature;
        // The data manager is fixed at construction, so each row needs its own proxy.
        auto proxy = NewProxy(c.unreadable ? &unreadable_ : &data_);
        EXPECT_EQ(proxy->GetFaxOptions(), c.options) << c.settings.front().second;
        EXPECT_EQ(proxy->GetFaxOptionsEx(), c.optionsEx) << c.settings.front().second;
    }
}

TEST_F(DFaxProxyTest, TheLibrarysDestinationsReachTheHolderAndItsRecordIsFreed)
{
    // The doubled backslash puts the two characters \n in the answer file; the text that comes
    // back has a real line feed there.
    Answers("Text=FAX=0311112222\\nSUBJECT=Order\nDestinations=A;B\n");
    // The model's string module, which the resource handler keeps once it has read a string, is not the proxy's.
    std::u16string warm;
    // Reading one string beforehand makes the resource handler load its module now, so it is part
    // of the baseline count and is not mistaken for a leak.
    ASSERT_TRUE(data_.LoadDescriptionString(20835, &warm));
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    {
        // The inner scope destroys the proxy before the last count, which shows that its library
        // reference is released.
        auto proxy = NewProxy();
        ASSERT_EQ(proxy->Binding().bound, 1u);
        EXPECT_NE(proxy->Binding().startDocFaxEx, nullptr);
        std::string text;
        bool cancelled = false;
        DFaxResultHolder holder;
        EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 1);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(text, "FAX=0311112222\nSUBJECT=Order");
        std::vector<std::u16string> destinations;
        ASSERT_TRUE(GetFaxDestinations(holder, &destinations));
        EXPECT_EQ(destinations, (std::vector<std::u16string>{u"A", u"B"}));
        // The record's second string as the stand-in wrote it.
        ASSERT_NE(holder.Data()->singleRecipient, nullptr);
        // The same answer appears as a single string here, separator included, while the list
        // above holds it split into "A" and "B".
        EXPECT_EQ(std::u16string(holder.Data()->singleRecipient), u"A;B");
        // A second start replaces the copy.
        Answers("Destinations=C\n");
        // The same holder is reused on purpose: only "C" may remain, with nothing left from the
        // first result.
        EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 1);
        ASSERT_TRUE(GetFaxDestinations(holder, &destinations));
        EXPECT_EQ(destinations, (std::vector<std::u16string>{u"C"}));
        // Two starts leave exactly one more module open than before, the bound library; a start
        // does not add a reference of its own.
        EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules + 1);
    }
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules);
    // 0x0010002C is 0x100000, 0x20, 0x8 and 0x4, the extended bits with the sample's default
    // settings.
    const std::string start =
        "StartDocFaxEx owner=0 key=Software\\QV Sample Printer\\Fax Phonebook options=0x0010002C "
        "printer=QV Sample\n";
    // Each record is freed once, right after its start. The holder was still readable afterwards
    // because it keeps a copy and not the library's memory.
    EXPECT_EQ(Log(),
              HelpLine() + start + "FreeAllocatedMemory_Fax\n" + HelpLine() + start + "FreeAllocatedMemory_Fax\n");
    // The phone-book key names the folder, which exists now.
    std::u16string folder;
    // The empty value name addresses the key's default value, where the folder is stored.
    EXPECT_TRUE(Qvpf::CCurrentUserRegAccess(kKey).GetString(std::u16string(), &folder));
    EXPECT_EQ(folder, kFolder);
    EXPECT_TRUE(fs::is_directory(qvp::MapPath(kFolder)));
}

TEST_F(DFaxProxyTest, ARecordLargerThan16MiBIsRefusedAndStillFreed)
{
    // One destination of 8,400,000 characters: its list alone takes 16,800,004 bytes.
    Answers("Destinations=" + std::string(8'400'000, '5') + "\n");
    auto proxy = NewProxy();
    std::string text = "untouched";
    bool cancelled = false;
    DFaxResultHolder holder;
    // The limit is 16,777,216 bytes, so the list alone exceeds it by 22,788. The start answers 0
    // without the cancel flag, and neither text nor holder is touched.
    EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 0);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(holder.size, 0u);
    EXPECT_EQ(holder.block, nullptr);
    EXPECT_EQ(text, "untouched");
    const std::string log = Log();
    // Refusing the copy must not skip the release: the free call is still the last thing logged.
    EXPECT_EQ(log.substr(log.size() - std::strlen("FreeAllocatedMemory_Fax\n")), "FreeAllocatedMemory_Fax\n");
}

TEST_F(DFaxProxyTest, AHelpAnswerOfZeroStopsTheStartBeforeAnyOtherCall)
{
    Answers("HelpResult=0\n");
    auto proxy = NewProxy();
    std::string text = "untouched";
    bool cancelled = false;
    DFaxResultHolder holder;
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 0);
    EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 0);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(holder.size, 0u);
    // One help line for each start and nothing after it: the zero answer ended both before the
    // start function was reached.
    EXPECT_EQ(Log(), HelpLine() + HelpLine());
    // Without a help file the library is not asked at all.
    ui_->SetHelp(std::u16string());
    // The unchanged log shows that a missing help file fails the start by itself, before any call
    // into the library.
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 0);
    EXPECT_EQ(Log(), HelpLine() + HelpLine());
}

TEST_F(DFaxProxyTest, ALibraryWithoutTheExtendedStartIsNotCalled)
{
    Library("libqvdfaxnoex.so");
    auto proxy = NewProxy();
    ASSERT_EQ(proxy->Binding().bound, 1u);
    // The extended start is an optional export: its absence leaves a null pointer but the proxy
    // still counts as bound, so callers cannot rely on the bound flag alone.
    EXPECT_EQ(proxy->Binding().startDocFaxEx, nullptr);
    std::string text;
    bool cancelled = false;
    DFaxResultHolder holder;
    EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 0);
    EXPECT_FALSE(cancelled);
    // The help file is handed over before the missing function is noticed, so one line is logged
    // even though no start follows.
    EXPECT_EQ(Log(), HelpLine());
}

TEST_F(DFaxProxyTest, APhonebookFolderThatCannotBeMadeLeavesTheKeyEmpty)
{
    // A file stands where the model's folder would be.
    const std::string model = qvp::MapPath(u"C:\\Users\\Public\\Documents\\QV Sample Printer");
    // Only the parent is created. The last component must stay free for the file that blocks the
    // folder.
    fs::create_directories(fs::path(model).parent_path());
    std::ofstream(model) << "a file";
    auto proxy = NewProxy();
    std::u16string key = u"untouched";
    // A failure clears the output, so the caller does not go on with an old key.
    proxy->GetPhonebookPath(&key);
    EXPECT_TRUE(key.empty());
    std::string text;
    bool cancelled = false;
    DFaxResultHolder holder;
    // The extended start needs a key and gives up after the help call; its function does not
    // appear in the log.
    EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 0);
    // The plain start goes on with an empty key.
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 1);
    EXPECT_EQ(Log(), HelpLine() + HelpLine() + "StartDocFax owner=0 key= options=0x00100020\n");
    // The registry key is not left behind when its folder cannot be made.
    EXPECT_FALSE(Qvpf::CCurrentUserRegAccess(kKey).KeyExists());
}

TEST_F(DFaxProxyTest, ACancelSetsTheFlagAndHandsNothingOver)
{
    Answers("Result=0\nText=ignored\nDestinations=A\n");
    auto proxy = NewProxy();
    std::string text;
    bool cancelled = false;
    // Zero is also what a failed start answers, so a caller has to read the flag to tell a cancel
    // from a failure.
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(text.empty());
    // Cleared so that the extended start has to set the flag itself.
    cancelled = false;
    DFaxResultHolder holder;
    EXPECT_EQ(proxy->RunStartDocFaxEx(nullptr, &text, &holder, &cancelled), 0);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(holder.size, 0u);
    // Any other answer is a failure, not a cancel.
    Answers("Result=2\n");
    cancelled = false;
    // The library's own answer is passed through unchanged.
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 2);
    EXPECT_FALSE(cancelled);
}

TEST_F(DFaxProxyTest, AJapaneseHelpPathReachesTheLibraryWholeInCodePage932)
{
    // The help path crosses to the library as bytes in the active code page, so the setting
    // decides which bytes the log shows.
    qvp::SetSetting("acp", "932");
    ui_->SetHelp(u"C:\\\u6587\u66F8\\qvsample.chm");
    auto proxy = NewProxy();
    EXPECT_EQ(proxy->SetHelpFile(), 1);
    // 文 is 95 B6 and 書 8F 91 in code page 932.
    EXPECT_EQ(Log(), "SetHelpFax help=C:\\\x95\xB6\x8F\x91\\qvsample.chm\n");
    // A path the code page cannot write is not handed over at all.
    ui_->SetHelp(u"C:\\\u0416\u00E9\u20AC\\qvsample.chm");
    EXPECT_EQ(proxy->SetHelpFile(), 0);
    // The log has not grown, so the library was not called with a damaged path.
    EXPECT_EQ(Log(), "SetHelpFax help=C:\\\x95\xB6\x8F\x91\\qvsample.chm\n");
}

TEST_F(DFaxProxyTest, ThePhoneBookIsShownWithItsKey)
{
    auto proxy = NewProxy();
    EXPECT_TRUE(proxy->ShowPhonebook(nullptr));
    // The phone book takes the key but no option bits, and like a start it is preceded by the help
    // call.
    EXPECT_EQ(Log(), HelpLine() + "uiPhonebook owner=0 key=Software\\QV Sample Printer\\Fax Phonebook\n");
}

// The model names the library with a path: the proxy stays unbound and every operation answers 0.
class DFaxNamedWithAPathTest : public DFaxProxyTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // The edit must be in place before the base SetUp runs, because that is where the sample
        // is prepared from it.
        descriptionEdits_ = {{"*DFaxDLL: \"qvdfax.dll\"", std::string("*DFaxDLL: \"") + GetParam() + "\""}};
        DFaxProxyTest::SetUp();
    }
};

TEST_P(DFaxNamedWithAPathTest, TheProxyStaysUnbound)
{
    // The named file exists where the path leads: a load would succeed.
    fs::copy_file(qvtest::BinDir() + "/libqvdfax.so", qvp::MapPath(u"C:\\x.so"));
    // The driver-folder copy serves the "..\x.so" case, the one above serves "C:\x.so". With both
    // present, an unbound proxy means the name was refused and not that the file was absent.
    fs::copy_file(qvtest::BinDir() + "/libqvdfax.so", DriverPath("../x.so"));
    const size_t modules = qvp::OpenHandleCount(qvp::HandleKind::Module);
    auto proxy = NewProxy();
    EXPECT_EQ(proxy->Binding().bound, 0u);
    EXPECT_EQ(proxy->Binding().module, nullptr);
    // The count is unchanged, so no library was loaded and dropped again.
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Module), modules);
    std::string text;
    bool cancelled = false;
    EXPECT_EQ(proxy->RunStartDocFax(nullptr, &text, &cancelled), 0);
    EXPECT_EQ(proxy->SetHelpFile(), 0);
    EXPECT_FALSE(proxy->ShowPhonebook(nullptr));
    // Not even the help call is made while the proxy is unbound.
    EXPECT_EQ(Log(), "");
}

// Each pair of backslashes here leaves two in the description text, standing for one in the name.
// The last name has no separator at all, but its drive prefix makes it a path too.
INSTANTIATE_TEST_SUITE_P(Names, DFaxNamedWithAPathTest,
                         ::testing::Values("..\\\\x.so", "C:\\\\x.so", "sub\\\\qvdfax.dll", "C:qvdfax.dll"));

// Description strings of the phone book that the file system or the registry refuses: the key is empty.
class DFaxRefusedPhonebookTest : public DFaxProxyTest,
                                 public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
protected:
    void SetUp() override
    {
        // Like the description edits, the string replacement has to be set before the base SetUp.
        bundleEdits_ = {{GetParam().first, GetParam().second}};
        DFaxProxyTest::SetUp();
    }
};

TEST_P(DFaxRefusedPhonebookTest, TheKeyIsEmpty)
{
    auto proxy = NewProxy();
    std::u16string key = u"untouched";
    proxy->GetPhonebookPath(&key);
    EXPECT_TRUE(key.empty());
    EXPECT_FALSE(fs::exists(qvp::MapPath(u"C:\\x")));
}

// The first three spoil the folder: steps to parent folders, a "?" that Windows forbids in names,
// and a trailing dot that Windows would strip. The last two spoil the registry key: an empty
// component between two backslashes, and an empty key.
INSTANTIATE_TEST_SUITE_P(
    Strings, DFaxRefusedPhonebookTest,
    ::testing::Values(std::make_pair(R"("26107": "Fax Phonebook")", R"("26107": "..\\..\\..\\x")"),
                      std::make_pair(R"("26107": "Fax Phonebook")", R"("26107": "Fax?Phonebook")"),
                      std::make_pair(R"("20836": "QV Sample Printer")", R"("20836": "QV Sample Printer.")"),
                      std::make_pair(R"("20835": "Software\\QV Sample Printer\\Fax Phonebook")",
                                     R"("20835": "Software\\\\Fax Phonebook")"),
                      std::make_pair(R"("20835": "Software\\QV Sample Printer\\Fax Phonebook")", R"("20835": "")")));

TEST(DFaxResult, ARecordWithOnlyItsDestinationsCopiesInto82Bytes)
{
    const char16_t list[] = u"A\0B\0";  // the literal's own terminator closes the list
    DFaxResult record{};
    record.recipientList = list;
    // Five 16-bit units: A, null, B, null and the closing null, so 10 bytes. With the 72-byte
    // record in front, the total is 82.
    EXPECT_EQ(GetMultiStringSize(list), 10u);
    EXPECT_EQ(GetMultiStringSize(nullptr), 0u);
    ASSERT_EQ(GetDFaxResultSize(&record), 82u);
    DFaxResultHolder holder;
    // Eleven 8-byte units give 88 bytes, enough for 82, and keep the block aligned for the
    // record's pointers.
    holder.block = std::make_unique<uint64_t[]>(11);
    auto* block = reinterpret_cast<DFaxResult*>(holder.block.get());
    // One byte too few is refused, so the size passed in acts as a hard bound.
    EXPECT_FALSE(CopyDFaxResult(&record, block, 81));
    ASSERT_TRUE(CopyDFaxResult(&record, block, 82));
    // The block was filled by hand here, so its size has to be recorded before GetFaxDestinations
    // can use the holder.
    holder.size = 82;
    const auto* base = reinterpret_cast<const unsigned char*>(block);
    // The copied pointer leads into the block itself, directly behind the record, so the copy no
    // longer depends on the source strings.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block->recipientList), base + 72);
    EXPECT_EQ(std::memcmp(base + 72, u"A\0B\0", 10), 0);
    // Strings that were null in the source stay null and take no space.
    for (const char16_t* other : {block->singleRecipient, block->message, block->senderLine1, block->senderLine2,
                                  block->senderLine3, block->senderLine4, block->senderLine5})
        EXPECT_EQ(other, nullptr);
    std::vector<std::u16string> destinations;
    ASSERT_TRUE(GetFaxDestinations(holder, &destinations));
    EXPECT_EQ(destinations, (std::vector<std::u16string>{u"A", u"B"}));
}

TEST(DFaxResult, EveryStringIsCopiedBehindTheRecordAndATooLargeRecordIsRefused)
{
    const char16_t list[] = u"A\0";
    DFaxResult record{};
    record.wanted = 7;
    record.paperKind = 1;
    record.recipientList = list;
    record.message = u"hello";
    // An empty string is not the same as a null one: it costs two bytes for its terminator and
    // arrives as a valid pointer.
    record.senderLine3 = u"";
    // 72 + list (4 + 2) + "hello" (12) + "" (2).
    ASSERT_EQ(GetDFaxResultSize(&record), 92u);
    std::vector<uint64_t> storage(12);
    auto* block = reinterpret_cast<DFaxResult*>(storage.data());
    ASSERT_TRUE(CopyDFaxResult(&record, block, 92));
    EXPECT_EQ(block->wanted, 7u);
    EXPECT_EQ(block->paperKind, 1);
    EXPECT_EQ(std::u16string(block->message), u"hello");
    // The list fills bytes 72 to 77, so the message starts at 78. Its 12 bytes end at 90, where
    // the empty sender line begins.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block->message), reinterpret_cast<unsigned char*>(block) + 78);
    EXPECT_EQ(std::u16string(block->senderLine3), u"");
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block->senderLine3),
              reinterpret_cast<unsigned char*>(block) + 90);
    EXPECT_EQ(block->singleRecipient, nullptr);

    // More than 16 MiB of strings is no result to keep.
    const std::u16string huge(kMaxDFaxResultBytes / 2, u'x');
    record.message = huge.c_str();
    EXPECT_EQ(GetDFaxResultSize(&record), 0u);
    // The buffer is as large as before; the copy fails because the record itself no longer has an
    // acceptable size.
    EXPECT_FALSE(CopyDFaxResult(&record, block, 92));
    EXPECT_EQ(GetDFaxResultSize(nullptr), 0u);
    DFaxResultHolder empty;
    // Filled beforehand to show that a failed read empties the list and does not leave old
    // destinations in it.
    std::vector<std::u16string> destinations = {u"stale"};
    EXPECT_FALSE(GetFaxDestinations(empty, &destinations));
    EXPECT_TRUE(destinations.empty());
}

}  // namespace
}  // namespace Qvui
