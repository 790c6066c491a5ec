// The header and footer content over the sample printer's manager: the record from the settings and from the
// DC's spooler job, and its drawing, with a stand-in for the rendering side's escapes and a painter that
// records what it is asked to paint; then the record through the real rendering plug-in's escapes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/RkqEscapes.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "support/InstalledManager.h"
#include "support/SampleManager.h"
#include "support/SamplePrinter.h"
#include "ui/docevents/HeaderFooterContext.h"
#include "windows.h"

namespace {

using Qvpf::HeaderFooterRecord;
using Qvpf::PageInfo;
using Qvui::HeaderFooterContext;

template <size_t N>
std::u16string Text(const char16_t (&field)[N])
{
    size_t n = 0;
    while (n < N && field[n]) ++n;
    return std::u16string(field, n);
}

// Answers the escapes as the rendering side's handlers do; the job look-up goes to the platform's spooler
// unless a test gives a block of its own.
class EscapeStandIn : public Qvui::IHeaderFooterDc {
public:
    bool haveRecord = true;
    HeaderFooterRecord record{};
    int headerModeAnswer = 1;
    uint32_t jobId = 0;
    uint32_t pageNumber = 3;
    int pageInfoAnswer = 1;
    int pageInfoCalls = 0;
    std::vector<uint32_t> headerModes;
    // When set, GetJob answers a level-1 block of this size that the filler writes into the caller's buffer.
    DWORD jobBlockSize = 0;
    std::function<void(BYTE* block)> fillJob;

    int Escape(HDC, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) override
    {
        switch (escape) {
        case Qvpf::kRkqGetHeaderFooter:
            if (!haveRecord || outSize != sizeof record) return -1;
            std::memcpy(out, &record, sizeof record);
            return 1;
        case Qvpf::kRkqGetSetHeaderMode: {
            uint32_t mode = 0;
            if (inSize == 4) std::memcpy(&mode, in, 4);
            headerModes.push_back(mode);
            return mode == 1 ? headerModeAnswer : 1;
        }
        case Qvpf::kRkqGetJobId:
            if (outSize != 4) return -1;
            std::memcpy(out, &jobId, 4);
            return 1;
        case Qvpf::kRkqGetHeaderFooterPageNum:
            if (outSize != 4) return -1;
            std::memcpy(out, &pageNumber, 4);
            return 1;
        case Qvpf::kRkqGetPageInfo: ++pageInfoCalls; return pageInfoAnswer;
        }
        return 0;
    }
    BOOL GetJob(HANDLE printer, DWORD id, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override
    {
        if (!fillJob) return GetJobW(printer, id, level, buffer, size, needed);
        *needed = jobBlockSize;
        if (!buffer || size < jobBlockSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        fillJob(buffer);
        return TRUE;
    }
};

struct PaintCall {
    std::u16string text;
    int16_t position;
    COLORREF color;
    bool booklet;
};

class RecordingPainter : public Qvui::IHeaderFooterPainter {
public:
    std::vector<PaintCall> calls;
    bool answer = true;
    bool GetHeaderFooterFont(HeaderFooterContext&, LOGFONTW*) override { return false; }
    bool PaintHeaderFooterText(HeaderFooterContext&, HDC, const PageInfo&, int, const LOGFONTW&,
                               const std::u16string& text, COLORREF color, int16_t position, bool booklet) override
    {
        calls.push_back({text, position, color, booklet});
        return answer;
    }
};

HDC const kDc = reinterpret_cast<HDC>(0x5150);

class HeaderFooter : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        // 5 March 2025, 09:07 UTC; local time one hour east; day-month-year dates.
        qvp::SetSetting("clock.fixed", "2025-03-05T09:07:00Z");
        qvp::SetSetting("clock.tzoffset", "60");
        qvp::SetSetting("locale.idate", "1");
        qvp::SetSetting("user.name", "bob");
        qvp::SetSetting("computer.name", "WORKSTATION7");
        context_.model = &Manager();
        context_.description = description_;
        context_.printer = printer_;
        context_.dcAccess = &dc_;
        context_.painter = &painter_;
    }
    void TearDown() override
    {
        if (jobId_) AbortPrinter(printer_);
        SampleManagerTest::TearDown();
    }
    void Set(std::initializer_list<std::pair<const char*, const char*>> settings)
    {
        for (const auto& [feature, option] : settings)
            ASSERT_EQ(Manager().SetOption(std::string(feature), std::string(option)), S_OK) << feature;
    }
    // A spooler job of the printer, submitted now by the platform's user, as the DC's job.
    void StartJob(const char16_t* document)
    {
        DOC_INFO_1W doc{const_cast<LPWSTR>(document), nullptr, nullptr};
        jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(jobId_, 0u) << GetLastError();
        dc_.jobId = jobId_;
    }
    // The record the rendering side holds: the one the settings filled.
    void RenderSideHoldsFilledRecord()
    {
        ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
        dc_.record = context_.record;
    }

    HeaderFooterContext context_;
    EscapeStandIn dc_;
    RecordingPainter painter_;
    DWORD jobId_ = 0;
};

TEST_F(HeaderFooter, ItemsAtOnePositionArePaintedAsOneText)
{
    Set({{"HFUserNameToPrint", "On"},
         {"HFDateToPrint", "On"},
         {"HFUserNamePosition", "LeftTop"},
         {"HFDatePosition", "LeftTop"}});
    RenderSideHoldsFilledRecord();
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    ASSERT_EQ(painter_.calls.size(), 1u);
    EXPECT_EQ(painter_.calls[0].text, u"bob : 05/03/2025");
    EXPECT_EQ(painter_.calls[0].position, 0x0101);
    EXPECT_EQ(dc_.headerModes, (std::vector<uint32_t>{1, 0}));

    // A user ID that is on but empty, placed with the user name, is left out without its separator.
    painter_.calls.clear();
    dc_.record.userId[0] = 0;
    dc_.record.positions[1] = 0x0101;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    ASSERT_EQ(painter_.calls.size(), 1u);
    EXPECT_EQ(painter_.calls[0].text, u"bob : 05/03/2025");
}

TEST_F(HeaderFooter, RecordFromSettings)
{
    Set({{"HFUserNameToPrint", "On"},
         {"HFUserNamePosition", "RightBottom"},
         {"HFUserIDToPrint", "On"},
         {"HFUserIDPosition", "Top"},
         {"HFDocNameToPrint", "Off"},
         {"HFTimeToPrint", "On"},
         {"HFTimePosition", "Bottom"}});
    context_.documentName = u"ignored: its item is off";
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    const HeaderFooterRecord& r = context_.record;
    EXPECT_EQ(r.flag, 1u);
    // Every position is set from the settings: -1 for the items that are off.
    const int16_t expected[6] = {0x0303, 0x0201, -1, -1, -1, 0x0203};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.positions[i], expected[i]) << i;
    EXPECT_EQ(Text(r.userName), u"bob");
    // Without "*CapSupport_JBA:" "True": the log-on name, a backslash and the computer's name.
    EXPECT_EQ(Text(r.userId), u"bob\\WORKSTATION7");
    EXPECT_EQ(Text(r.documentName), u"");
    EXPECT_EQ(Text(r.date), u"");
    EXPECT_EQ(Text(r.time), u"10:07");

    // The user ID is cut to 32 characters; a 300-character document name keeps 260.
    qvp::SetSetting("user.name", "averyveryverylongusername");
    Set({{"HFDocNameToPrint", "On"}});
    context_.documentName = std::u16string(290, u'd') + u"0123456789";
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(r.userId), u"averyveryverylongusername\\WORKST");
    EXPECT_EQ(Text(r.documentName), std::u16string(260, u'd'));
    EXPECT_EQ(r.positions[2], 0x0201);  // the sample's default for the document name: "Top"

    // Nothing on: no flag.
    Set({{"HFUserNameToPrint", "Off"},
         {"HFUserIDToPrint", "Off"},
         {"HFDocNameToPrint", "Off"},
         {"HFTimeToPrint", "Off"}});
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(r.flag, 0u);
    EXPECT_EQ(Text(r.userName), u"");

    HeaderFooterContext noModel;
    EXPECT_EQ(Qvui::FillHeaderFooterRecord(noModel), -1);
}

TEST_F(HeaderFooter, DatesFollowTheLocaleOrder)
{
    Set({{"HFDateToPrint", "On"}});
    const struct {
        const char* order;
        const char16_t* date;
    } cases[] = {{"0", u"03/05/2025"}, {"1", u"05/03/2025"}, {"2", u"2025/03/05"}, {"7", u"2025/03/05"}};
    for (const auto& c : cases) {
        qvp::SetSetting("locale.idate", c.order);
        ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
        EXPECT_EQ(Text(context_.record.date), c.date) << c.order;
        EXPECT_EQ(context_.record.flag, 1u);
    }
}

TEST_F(HeaderFooter, ColoursAndCodes)
{
    const struct {
        const char* option;
        BYTE red, green, blue;
    } colours[] = {{"Black", 0, 0, 0},      {"Red", 255, 51, 0},    {"Orange", 255, 153, 51}, {"Yellow", 255, 204, 0},
                   {"Green", 99, 137, 101}, {"Blue", 51, 102, 204}, {"Purple", 141, 81, 147}};
    for (const auto& c : colours) {
        Set({{"HFFontColor", c.option}});
        COLORREF color = 0x12345678;
        ASSERT_TRUE(Qvui::GetHeaderFooterColor(context_, "HFFontColor", &color)) << c.option;
        EXPECT_EQ(GetRValue(color), c.red) << c.option;
        EXPECT_EQ(GetGValue(color), c.green) << c.option;
        EXPECT_EQ(GetBValue(color), c.blue) << c.option;
    }
    // "Blue" reaches the painter.
    Set({{"HFFontColor", "Blue"}, {"HFPageNumberToPrint", "On"}});
    RenderSideHoldsFilledRecord();
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    ASSERT_EQ(painter_.calls.size(), 1u);
    EXPECT_EQ(painter_.calls[0].color, RGB(51, 102, 204));
    // The sample's "Page %d", with the rendering side's page number (0 in a record the settings filled).
    EXPECT_EQ(painter_.calls[0].text, u"Page 0");
    EXPECT_EQ(painter_.calls[0].position, 0x0203);

    int16_t code = 99;
    Set({{"AccountMode", "Administrator"}});
    EXPECT_TRUE(Qvui::GetOptionCode(context_, "AccountMode", &code));
    EXPECT_EQ(code, 0);
    Set({{"SpecifyJobOwnerName_User", "OwnerNameForAllUser"}});
    EXPECT_TRUE(Qvui::GetOptionCode(context_, "SpecifyJobOwnerName_User", &code));
    EXPECT_EQ(code, 7);
    // An option outside the table leaves the code as it was.
    Set({{"SpecifyJobOwnerName_User", "EnterName"}});
    EXPECT_FALSE(Qvui::GetOptionCode(context_, "SpecifyJobOwnerName_User", &code));
    EXPECT_EQ(code, 7);
    COLORREF color = 5;
    EXPECT_FALSE(Qvui::GetHeaderFooterColor(context_, "AccountMode", &color));
    EXPECT_EQ(color, 5u);
}

// The process's user "SYSTEM" is the spooler's account: the name printed is the job's owner, never the
// machine's last log-on user; without a job, no name.
TEST_F(HeaderFooter, SystemAccountPrintsTheJobsOwner)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string other = u"mallory";
    RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                   static_cast<DWORD>((other.size() + 1) * 2));
    RegCloseKey(key);
    Set({{"HFUserNameToPrint", "On"}});
    qvp::SetSetting("user.name", "alice");
    StartJob(u"Report");
    qvp::SetSetting("user.name", "SYSTEM");

    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userName), u"");
    context_.dc = kDc;
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userName), u"alice");

    char16_t name[1024];
    DWORD length = 1024;
    context_.dc = nullptr;
    EXPECT_FALSE(Qvui::GetLoginUserName(context_, name, &length));
    EXPECT_EQ(std::u16string(name), u"UnknownUser");
    qvp::SetSetting("user.name", "   ");
    length = 1024;
    Qvui::GetLoginUserName(context_, name, &length);
    EXPECT_EQ(std::u16string(name, length), u"UnknownUser");
}

// A name longer than its field in the ANSI code page is cut at a character, not emptied.
TEST_F(HeaderFooter, LongNamesAreCutNotEmptied)
{
    Set({{"HFUserNameToPrint", "On"}});
    qvp::SetSetting("user.name", std::string(70, 'a'));
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userName), std::u16string(63, u'a'));

    // Two bytes each in code page 932: 31 characters fill 62 of the 63 bytes.
    qvp::SetSetting("acp", "932");
    std::u16string kanji(40, u'\u65E5');
    char16_t field[64];
    Qvui::StoreItemText(context_, kanji, field, 63);
    EXPECT_EQ(std::u16string(field), std::u16string(31, u'\u65E5'));
    // A character the code page lacks comes back as its default character.
    qvp::SetSetting("acp", "1252");
    Qvui::StoreItemText(context_, u"a\u65E5b", field, 63);
    EXPECT_EQ(std::u16string(field), u"a?b");
}

// A model whose page-number text holds printf directives.
class HeaderFooterPageFormat : public HeaderFooter {
protected:
    void SetUp() override
    {
        bundleEdits_ = {{"\"26101\": \"Page %d\"", "\"26101\": \"%s%n%d%d!xyz\""}};
        HeaderFooter::SetUp();
    }
};

// The text is cut to nine characters; only its first "%d" takes the number, the rest is printed as it stands.
TEST_F(HeaderFooterPageFormat, PageNumberFormatIsText)
{
    Set({{"HFPageNumberToPrint", "On"}});
    RenderSideHoldsFilledRecord();
    dc_.record.pageNumber = 12;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    ASSERT_EQ(painter_.calls.size(), 1u);
    EXPECT_EQ(painter_.calls[0].text, u"%s%n12%d!");
}

TEST_F(HeaderFooter, RecordFromTheSpoolerJob)
{
    Set({{"HFUserNameToPrint", "On"},
         {"HFUserIDToPrint", "On"},
         {"HFDocNameToPrint", "On"},
         {"HFPageNumberToPrint", "On"},
         {"HFDateToPrint", "On"},
         {"HFTimeToPrint", "On"}});
    StartJob((std::u16string(300, u'x')).c_str());
    dc_.haveRecord = false;
    dc_.pageNumber = 4;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    const HeaderFooterRecord& r = context_.record;
    EXPECT_EQ(r.flag, 1u);
    EXPECT_EQ(Text(r.userName), u"bob");
    EXPECT_EQ(Text(r.userId), u"bob\\WORKSTATION7");
    EXPECT_EQ(Text(r.documentName), std::u16string(260, u'x'));
    EXPECT_EQ(r.pageNumber, 4);
    EXPECT_EQ(Text(r.date), u"05/03/2025");  // submitted 09:07 UTC, one hour east
    EXPECT_EQ(Text(r.time), u"10:07");
    // The sample's default positions: user name and ID top left, the name "Top", the page number "Bottom",
    // date and time top right.
    const int16_t expected[6] = {0x0101, 0x0101, 0x0201, 0x0203, 0x0301, 0x0301};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.positions[i], expected[i]) << i;
    ASSERT_EQ(painter_.calls.size(), 4u);
    EXPECT_EQ(painter_.calls[0].text, u"bob : bob\\WORKSTATION7");
    EXPECT_EQ(painter_.calls[1].text, std::u16string(260, u'x'));
    EXPECT_EQ(painter_.calls[2].text, u"Page 4");
    EXPECT_EQ(painter_.calls[3].text, u"05/03/2025 : 10:07");

    // Once flagged, the record only takes the new page number.
    dc_.pageNumber = 5;
    dc_.jobId = 0;
    HeaderFooterRecord out{};
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(out.pageNumber, 5);
    EXPECT_EQ(Text(out.userName), u"bob");
    EXPECT_FALSE(Qvui::BuildHeaderFooterFromJob(context_, kDc, nullptr));

    // No job and no record: nothing is drawn, the header mode is only left.
    context_.record = HeaderFooterRecord{};
    dc_.headerModes.clear();
    painter_.calls.clear();
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), -1);
    EXPECT_EQ(dc_.headerModes, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(painter_.calls.empty());
}

// The account settings name the user ID: without "*CapSupport_JBA:", the administrator's or user's own name
// for all users, else the job's owner and machine.
TEST_F(HeaderFooter, UserIdFromTheJobAndTheAccountSettings)
{
    Set({{"HFUserIDToPrint", "On"},
         {"AccountMode", "User"},
         {"SpecifyJobOwnerName_User", "OwnerNameForAllUser"},
         {"JobOwnerName_User", "team"},
         {"JobOwnerName_Admin", "admins"}});
    StartJob(u"Report");
    HeaderFooterRecord out{};
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"team");
    context_.record = HeaderFooterRecord{};
    Set({{"AccountMode", "Administrator"}});
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"bob\\WORKSTATION7");
    context_.record = HeaderFooterRecord{};
    Set({{"SpecifyJobOwnerName_Admin", "OwnerNameForAllUser"}});
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"admins");
}

class HeaderFooterJba : public HeaderFooter {
protected:
    void SetUp() override
    {
        descriptionEdits_ = {{"*CapSupport_JBA: False", "*CapSupport_JBA: True"}};
        HeaderFooter::SetUp();
    }
};

TEST_F(HeaderFooterJba, UserIdFromTheOwnerSettings)
{
    Set({{"HFUserIDToPrint", "On"},
         {"AccountMode", "Administrator"},
         {"AccountPopup_Admin", "On"},
         {"JobOwnerName_Popup", "asked"},
         {"JobOwnerName_Admin", "entered"}});
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userId), u"asked");
    Set({{"AccountPopup_Admin", "Off"}, {"SpecifyJobOwnerName_Admin", "EnterName"}});
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userId), u"entered");
    // An empty entered name takes the log-on name; so does a user's account without any owner setting.
    Set({{"JobOwnerName_Admin", ""}});
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userId), u"bob");
    Set({{"AccountMode", "User"}});
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context_), 1);
    EXPECT_EQ(Text(context_.record.userId), u"bob");

    // From the job: the job's owner when no setting applies; an empty entered name stays empty.
    StartJob(u"Report");
    qvp::SetSetting("user.name", "carol");
    context_.record = HeaderFooterRecord{};
    HeaderFooterRecord out{};
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"bob");
    context_.record = HeaderFooterRecord{};
    Set({{"AccountMode", "Administrator"}});
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"");
}

// A model whose settings offer options the tables do not know.
class HeaderFooterOtherOptions : public HeaderFooter {
protected:
    void SetUp() override
    {
        descriptionEdits_ = {
            {"*Option: Purple { *Name: \"Purple\" }",
             "*Option: Purple { *Name: \"Purple\" }\n    *Option: Teal { *Name: \"Teal\" }"},
            {"*Option: User { *Name: \"User\" }",
             "*Option: User { *Name: \"User\" }\n    *Option: Guest { *Name: \"Guest\" }"},
            {"    *Option: RightBottom\n", "    *Option: Middle { *Name: \"Middle\" }\n    *Option: RightBottom\n"},
        };
        HeaderFooter::SetUp();
    }
};

// A colour outside the table paints black; a position outside it prints nothing for any item; an account mode
// other than the two takes the user's settings.
TEST_F(HeaderFooterOtherOptions, OptionsOutsideTheTables)
{
    Set({{"HFUserNameToPrint", "On"},
         {"HFUserIDToPrint", "On"},
         {"HFDateToPrint", "On"},
         {"HFTimeToPrint", "On"},
         {"HFUserIDPosition", "Middle"},
         {"HFDatePosition", "Middle"},
         {"HFTimePosition", "Bottom"},
         {"HFFontColor", "Teal"},
         {"AccountMode", "Guest"},
         {"SpecifyJobOwnerName_User", "OwnerNameForAllUser"},
         {"JobOwnerName_User", "team"},
         {"JobOwnerName_Admin", "admins"}});
    RenderSideHoldsFilledRecord();
    const int16_t expected[6] = {0x0101, -1, -1, -1, -1, 0x0203};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(context_.record.positions[i], expected[i]) << i;
    dc_.record.flag = 1;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    ASSERT_EQ(painter_.calls.size(), 2u);
    EXPECT_EQ(painter_.calls[0].color, RGB(0, 0, 0));
    EXPECT_EQ(painter_.calls[1].text, u"10:07");

    StartJob(u"Report");
    context_.record = HeaderFooterRecord{};
    HeaderFooterRecord out{};
    ASSERT_TRUE(Qvui::BuildHeaderFooterFromJob(context_, kDc, &out));
    EXPECT_EQ(Text(out.userId), u"team");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.positions[i], expected[i]) << i;
}

TEST_F(HeaderFooter, FailuresEndTheDrawingAndLeaveHeaderMode)
{
    Set({{"HFUserNameToPrint", "On"}, {"HFPageNumberToPrint", "On"}});
    RenderSideHoldsFilledRecord();
    dc_.headerModeAnswer = 0;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), -1);
    EXPECT_EQ(dc_.headerModes, (std::vector<uint32_t>{1, 0}));
    EXPECT_TRUE(painter_.calls.empty());

    dc_.headerModeAnswer = 1;
    dc_.headerModes.clear();
    painter_.answer = false;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 0);
    EXPECT_EQ(painter_.calls.size(), 1u);
    EXPECT_EQ(dc_.headerModes, (std::vector<uint32_t>{1, 0}));

    // Booklets with several pages a side ask for the page information before each item.
    painter_.answer = true;
    painter_.calls.clear();
    Set({{"PageLayout", "Booklet"}, {"MultipleUp", "2Up"}});
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, true), 1);
    EXPECT_EQ(dc_.pageInfoCalls, 2);
    EXPECT_FALSE(painter_.calls[0].booklet);
    dc_.pageInfoAnswer = 0;
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, true), 0);

    // A record without items is done without painting.
    dc_.record.flag = 0;
    painter_.calls.clear();
    EXPECT_EQ(Qvui::DrawHeaderFooter(context_, kDc, PageInfo{}, false), 1);
    EXPECT_TRUE(painter_.calls.empty());
}

// The job's texts are read only where they lie, terminated, within the block the spooler answered.
TEST_F(HeaderFooter, JobTextsOutsideTheBlockReadAsEmpty)
{
    static const char16_t outside[] = u"outside";
    dc_.jobId = 9;
    dc_.jobBlockSize = sizeof(JOB_INFO_1W) + 16;
    dc_.fillJob = [](BYTE* block) {
        auto* job = reinterpret_cast<JOB_INFO_1W*>(block);
        auto* texts = reinterpret_cast<char16_t*>(block + sizeof(JOB_INFO_1W));
        job->JobId = 9;
        job->pUserName = const_cast<LPWSTR>(outside);
        std::memcpy(texts, u"ab\0", 8);      // "ab" at the start, terminated
        std::memcpy(texts + 4, u"zzzz", 8);  // runs to the block's end without its NUL
        job->pMachineName = texts;
        job->pDocument = texts + 4;
        job->pDatatype = reinterpret_cast<LPWSTR>(block + sizeof(JOB_INFO_1W) + 1);  // not on a character
    };
    std::vector<BYTE> block;
    const JOB_INFO_1W* job = Qvui::ReadDcJob(context_, kDc, &block);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->pUserName, nullptr);
    EXPECT_EQ(Qvui::JobText(job->pMachineName), u"ab");
    EXPECT_EQ(job->pDocument, nullptr);
    EXPECT_EQ(job->pDatatype, nullptr);

    // A size answer below the fixed part, or beyond reason, is not read; neither is a DC without a job.
    dc_.jobBlockSize = 20;
    EXPECT_EQ(Qvui::ReadDcJob(context_, kDc, &block), nullptr);
    dc_.jobBlockSize = 0x40000000;
    EXPECT_EQ(Qvui::ReadDcJob(context_, kDc, &block), nullptr);
    dc_.fillJob = nullptr;
    dc_.jobId = 0;
    EXPECT_EQ(Qvui::ReadDcJob(context_, kDc, &block), nullptr);
}

// The record the settings fill, set on the sample printer's rendering plug-in, reads back byte for byte.
class HeaderFooterOnRenderer : public qvtest::SamplePrinterTest {};

TEST_F(HeaderFooterOnRenderer, RecordReadsBackByteForByte)
{
    std::string out;
    ASSERT_EQ(qvtest::RunHost(root_.Path(),
                              "settings 'QV Sample' HFUserNameToPrint=On HFUserIDToPrint=On HFDocNameToPrint=On "
                              "HFDateToPrint=On HFTimeToPrint=On HFDocNamePosition=LeftBottom",
                              &out),
              0)
        << out;
    qvp::SetSetting("clock.fixed", "2025-03-05T09:07:00Z");
    qvp::SetSetting("user.name", "bob");
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Sample";
    options.outputFile = u"C:\\job.out";
    std::string error;
    auto device = qvp::PrintDevice::Open(options, &error);
    ASSERT_NE(device, nullptr) << error;
    ASSERT_TRUE(device->StartDoc(u"Quarterly report", &error)) << error;

    // The user-interface side's manager over the same printer and job DEVMODE.
    Qvpf::CDXDSingleton loader;
    HANDLE handle = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"QV Sample"), &handle, nullptr));
    qvp::ScopedPrinter printer(handle);
    Qvpf::CDeviceDescription_PlugIn* description = nullptr;
    auto bound = qvtest::OpenInstalledManager(loader, printer.get(), &description, &error);
    ASSERT_NE(bound, nullptr) << error;
    ASSERT_EQ(bound->Manager().Initialize(1), S_OK);

    struct DeviceEscapes : Qvui::CPlatformHeaderFooterDc {
        qvp::PrintDevice* device;
        int Escape(HDC, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) override
        {
            return static_cast<int>(device->Escape(escape, inSize, in, outSize, out));
        }
    } escapes;
    escapes.device = device.get();
    HeaderFooterContext context;
    context.model = &bound->Manager();
    context.description = description;
    context.printer = printer.get();
    context.dcAccess = &escapes;
    context.documentName = u"Quarterly report";
    ASSERT_EQ(Qvui::FillHeaderFooterRecord(context), 1);
    EXPECT_EQ(context.record.positions[2], 0x0103);
    EXPECT_EQ(Text(context.record.userName), u"bob");

    EXPECT_EQ(device->Escape(Qvpf::kRkqSetHeaderFooter, sizeof context.record, &context.record, 0, nullptr), 1u);
    HeaderFooterRecord back{};
    std::memset(&back, 0xCC, sizeof back);
    EXPECT_EQ(device->Escape(Qvpf::kRkqGetHeaderFooter, 0, nullptr, sizeof back, &back), 1u);
    EXPECT_EQ(std::memcmp(&back, &context.record, sizeof back), 0);
    EXPECT_EQ(Text(back.documentName), u"Quarterly report");
    EXPECT_EQ(Text(back.date), u"03/05/2025");  // the platform's default locale is en-US
    ASSERT_TRUE(device->EndDoc(/*abort=*/true, &error)) << error;
}

}  // namespace
