// The security-marking block: its three stores, the fallbacks of a load, and files that announce a block
// they cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/settings/SwbInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/DescriptionFixture.h"
#include "support/UserTempFile.h"
#include "win/ini.h"

namespace Qvpf {
namespace {

// A manager that answers only the document-property file's path.
class PathOwner : public CDeviceModelMgr {
public:
    using CDeviceModelMgr::GetOption;
    HRESULT GetOption(const std::string& feature, std::u16string* option) override
    {
        if (feature != "DocPropFileName" || path.empty()) return E_FAIL;
        *option = path;
        return S_OK;
    }
    std::u16string path;
};

class SwbInfoTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        DescriptionTest::SetUp();
        WriteDriverFile("swb.dxd", "*RegSubKey: \"QV Swb Test\"\n*ModelID: 0x7B3\n");
        printer_ = AddPrinter("P", "Swb Driver", {"swb.dxd"});
        owner_.path = qvtest::UserTempFile(u"qvswb.tmp");
        file_ = qvp::MapPath(owner_.path);
    }
    static std::vector<BYTE> Bytes(std::initializer_list<int> values)
    {
        std::vector<BYTE> bytes;
        for (int v : values) bytes.push_back(static_cast<BYTE>(v));
        return bytes;
    }
    // Saves a block of its own to a store.
    void Put(int kind, const std::vector<BYTE>& bytes)
    {
        CSwbInfo info(&owner_);
        info.SetBlob(bytes);
        ASSERT_TRUE(info.Save(printer_, kind));
    }
    std::vector<BYTE> Got(int kind, bool* ok = nullptr)
    {
        CSwbInfo info(&owner_);
        const bool read = info.Load(printer_, kind);
        if (ok) *ok = read;
        return info.GetBlob();
    }

    HANDLE printer_ = nullptr;
    std::string file_;
    PathOwner owner_;
};

TEST_F(SwbInfoTest, EachStoreKeepsItsOwnBlock)
{
    Put(1, Bytes({1, 2, 3}));
    Put(2, Bytes({4, 5}));
    Put(3, Bytes({0, 0xff, 7, 8}));
    bool ok = false;
    EXPECT_EQ(Got(1, &ok), Bytes({1, 2, 3}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Got(2), Bytes({4, 5}));
    EXPECT_EQ(Got(3), Bytes({0, 0xff, 7, 8}));
    EXPECT_EQ(Got(4), Bytes({0, 0xff, 7, 8}));

    // The file keeps the size as hexadecimal text of its decimal digits ("4" is U+0034).
    std::u16string text(64, u'\0');
    const DWORD n = GetPrivateProfileStringW(u"SWBInfo", WideToHexText(u"SWBInfoSize").c_str(), u"", text.data(), 64,
                                             owner_.path.c_str());
    EXPECT_EQ(text.substr(0, n), u"0034");
}

TEST_F(SwbInfoTest, SaveWritesOnlyASetBlockToKindsOneToThree)
{
    CSwbInfo unset(&owner_);
    EXPECT_TRUE(unset.Save(printer_, 1));
    bool ok = true;
    EXPECT_TRUE(Got(1, &ok).empty());
    EXPECT_FALSE(ok);  // nothing was written

    Put(4, Bytes({9}));
    Put(7, Bytes({9}));
    EXPECT_FALSE(std::filesystem::exists(file_));
    Got(1, &ok);
    EXPECT_FALSE(ok);

    // An empty block is a block: size 0 and an empty value.
    Put(1, Bytes({6}));
    Put(1, {});
    EXPECT_TRUE(Got(1).empty());
    DWORD size = 99;
    EXPECT_TRUE(GetPrinterDataDword(printer_, u"SWBInfo", u"SWBInfoSize", &size));
    EXPECT_EQ(size, 0u);

    // Kind 3 without a file name fails.
    owner_.path.clear();
    CSwbInfo info(&owner_);
    info.SetBlob(Bytes({1}));
    EXPECT_FALSE(info.Save(printer_, 3));
}

TEST_F(SwbInfoTest, LoadFallsBackFromTheFileToTheUserToPrinterData)
{
    Put(1, Bytes({1}));
    EXPECT_EQ(Got(3), Bytes({1}));  // no file, no user value
    Put(2, Bytes({2}));
    EXPECT_EQ(Got(3), Bytes({2}));
    // A user size without a user block passes to printer data.
    ASSERT_TRUE(WritePrinterUserDword(printer_, u"SWBInfo", u"SWBInfoSize", 5));
    ASSERT_TRUE(DeletePrinterUserValue(printer_, u"SWBInfo", u"SWBInfo"));
    EXPECT_EQ(Got(2), Bytes({1}));

    Put(3, Bytes({3, 3}));
    EXPECT_EQ(Got(3), Bytes({3, 3}));
    const std::u16string sizeKey = WideToHexText(u"SWBInfoSize");
    struct Case {
        const char* what;
        std::u16string sizeText;  // null section when empty
    };
    const Case cases[] = {
        {"size not decimal", WideToHexText(u"2x")},
        {"size not matching the block", WideToHexText(u"3")},
        {"size larger than the file could hold", WideToHexText(u"4000000000")},
        {"size text not hexadecimal", u"zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WritePrivateProfileStringW(u"SWBInfo", sizeKey.c_str(), c.sizeText.c_str(), owner_.path.c_str()));
        EXPECT_EQ(Got(3), Bytes({1}));
    }
    ASSERT_TRUE(WritePrivateProfileStringW(u"SWBInfo", nullptr, nullptr, owner_.path.c_str()));
    std::ofstream(file_, std::ios::app) << "[Other]\nx=1\n";
    EXPECT_EQ(Got(3), Bytes({1}));
}

// The file's name comes with an application's DEVMODE: a name that leads out of the user's temporary folder is
// neither written nor read, even when a good file lies there.
TEST_F(SwbInfoTest, AFileOutsideTheUsersTemporaryFolderIsNeitherWrittenNorRead)
{
    Put(2, Bytes({2}));
    Put(3, Bytes({3}));
    const std::string planted = qvp::MapPath(u"C:\\Windows\\planted.tmp");
    std::filesystem::copy_file(file_, planted);
    const char16_t* names[] = {u"C:\\Windows\\planted.tmp", u"..\\planted.tmp", u"C:\\evil.tmp",
                               u"..\\..\\..\\evil.tmp", u"evil.ini"};
    for (const char16_t* name : names) {
        SCOPED_TRACE(WideToUtf8(name));
        owner_.path = name;
        CSwbInfo info(&owner_);
        info.SetBlob(Bytes({7}));
        EXPECT_FALSE(info.Save(printer_, 3));
        EXPECT_EQ(Got(3), Bytes({2}));  // the user's block, not the planted file's
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path()))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
}

TEST_F(SwbInfoTest, TheManagerHandsOutItsBlock)
{
    CDeviceModelMgr manager;
    ASSERT_NE(manager.GetSwbInfo(), nullptr);
    EXPECT_EQ(manager.GetSwbInfo(), manager.GetSwbInfo());
    EXPECT_TRUE(manager.GetSwbInfo()->GetBlob().empty());
}

}  // namespace
}  // namespace Qvpf
