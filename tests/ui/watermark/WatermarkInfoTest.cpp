// The watermark record built from and stored into the watermark settings, over a manager whose settings take
// any text, so that values the sample's description would refuse can be given.
#include "ui/watermark/WatermarkInfo.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace qvtest {
namespace {

using Qvui::CWatermarkInfo;
using Qvui::WatermarkRecord;

// The fourteen settings as texts; the font is kept as hexadecimal text, as the settings store keeps it.
class WatermarkModelMgr : public MapDeviceModelMgr {
public:
    WatermarkModelMgr()
    {
        for (const char* f :
             {"wmType", "wmTimeFormat", "wmText", "wmBitmap", "wmLogfont", "wmColor", "wmAngle", "wmScale",
              "wmDensity", "wmPosition", "wmHorizontal", "wmVertical", "wmBorder", "wmRepeatOnWholePage"})
            AddTextFeature(f);
    }
    using MapDeviceModelMgr::GetOption;
    using MapDeviceModelMgr::SetOption;
    // Reads the stored text and turns it back into bytes. The length is overwritten only after the
    // conversion succeeded, with half the number of digits: 184 digits give 92 bytes. A missing
    // setting and a text that cannot be converted are both reported as E_FAIL.
    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* length) override
    {
        std::string text;
        if (FAILED(GetOption(feature, &text))) return E_FAIL;
        return Qvpf::HexTextToBytes(text, buffer, length) == S_OK ? (*length = DWORD(text.size() / 2), S_OK) : E_FAIL;
    }
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* bytes, DWORD count) override
    {
        return SetOption(feature, Qvpf::BytesToHexText(bytes, count));
    }
    // A refused setting reads as "(none)", which keeps it apart from a setting that exists and
    // holds an empty text. The store test depends on that difference.
    std::string Get(const std::string& feature)
    {
        std::string text;
        return SUCCEEDED(GetOption(feature, &text)) ? text : "(none)";
    }
    // The assertion returns from this helper only; the calling test goes on with a recorded
    // failure.
    void Set(const std::string& feature, const std::string& text) { ASSERT_EQ(SetOption(feature, text), S_OK); }
    // Writes a font block of any size, so a test can store one that is not a LOGFONTW. All bytes
    // are zero but the lowest of the height, which reads as 72 in little-endian order. The size
    // must not be zero, as the first byte is written without a check.
    void SetFont(DWORD size)
    {
        std::vector<BYTE> font(size, 0);
        font[0] = 72;  // lfHeight
        ASSERT_EQ(SetOptionBinary("wmLogfont", font.data(), size), S_OK);
    }
    // A complete text watermark.
    void Fill()
    {
        // Each value here is one the build accepts, so a test that changes a single setting can
        // put a refusal down to it. Calling this again restores the full set.
        for (const auto& [f, v] : std::vector<std::pair<std::string, std::string>>{{"wmType", "Text"},
                                                                                   {"wmTimeFormat", "Date"},
                                                                                   {"wmText", "Draft"},
                                                                                   {"wmBitmap", "C:\\wm.bmp"},
                                                                                   {"wmColor", "255"},
                                                                                   {"wmAngle", "45"},
                                                                                   {"wmScale", "100"},
                                                                                   {"wmDensity", "50"},
                                                                                   {"wmPosition", "Center"},
                                                                                   {"wmHorizontal", "-10"},
                                                                                   {"wmVertical", "20"},
                                                                                   {"wmBorder", "Circle"},
                                                                                   {"wmRepeatOnWholePage", "Off"}})
            Set(f, v);
        SetFont(sizeof(LOGFONTW));
    }
};

// Copies a record field up to its first NUL, so that arrays can be compared as strings. The field
// must be terminated.
std::u16string Text(const char16_t* field) { return field; }

class WatermarkInfoTest : public RootedTest {
protected:
    // The tests start from a complete valid set and change only what they are about.
    void SetUp() override
    {
        RootedTest::SetUp();
        manager_.Fill();
    }
    WatermarkModelMgr manager_;
};

TEST_F(WatermarkInfoTest, BuildsEachFieldFromItsSetting)
{
    WatermarkRecord record{};
    CWatermarkInfo info(&manager_);
    ASSERT_TRUE(info.BuildWatermarkRecord(&record));
    EXPECT_EQ(record.type, Qvui::kWatermarkText);
    EXPECT_EQ(Text(record.text), u"Draft");
    EXPECT_EQ(Text(record.bitmap), u"C:\\wm.bmp");
    EXPECT_EQ(record.logfont.lfHeight, 72);
    EXPECT_EQ(record.color, 255u);
    EXPECT_EQ(record.angle, 45);
    EXPECT_EQ(record.scale, 100);
    EXPECT_EQ(record.density, 50);
    EXPECT_EQ(record.position, Qvui::kWmCenter);
    EXPECT_EQ(record.horizontal, -10);
    EXPECT_EQ(record.vertical, 20);
    EXPECT_EQ(record.border, Qvui::kWmBorderCircle);
    EXPECT_EQ(record.repeatOnWholePage, 0);
}

// Settings given, and what the build then does: a field's value, or a refusal that leaves the caller's record.
TEST_F(WatermarkInfoTest, BuildCases)
{
    // One setting is changed per row. Keywords must match exactly, so "text", "center" and "on"
    // make the whole build fail. Numbers beyond 16 bits signed are not refused but wrap: 65535 -
    // 65536 = -1 for the density. When built is false, check and expected are not used.
    struct Case {
        const char* feature;
        std::string value;
        bool built;
        const char* check;  // which field is compared below
        int64_t expected;
    } cases[] = {
        {"wmRepeatOnWholePage", "True", true, "repeat", 1},
        {"wmRepeatOnWholePage", "False", true, "repeat", 0},
        {"wmRepeatOnWholePage", "on", false, "", 0},
        {"wmAngle", "70000", true, "angle", 4464},  // 70000 - 65536
        {"wmAngle", "-30", true, "angle", -30},
        {"wmDensity", "65535", true, "density", -1},
        {"wmType", "text", false, "", 0},
        {"wmType", "Bitmap", true, "type", 1},
        {"wmBorder", "Round", false, "", 0},
        {"wmPosition", "center", false, "", 0},
        {"wmPosition", "RightBottom", true, "position", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + "=" + c.value);
        // Undoes the previous row's value; without it a refused keyword would stay and make the
        // following rows fail too.
        manager_.Fill();
        manager_.Set(c.feature, c.value);
        WatermarkRecord record;
        // A pattern no build would leave behind: if a refused build had written even part of its
        // result, the byte comparison below would show it.
        std::memset(&record, 0xA5, sizeof record);
        const WatermarkRecord before = record;
        CWatermarkInfo info(&manager_);
        ASSERT_EQ(info.BuildWatermarkRecord(&record), c.built);
        if (!c.built) {
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the caller's record is untouched";
            continue;
        }
        const std::string check = c.check;
        // Picks the field named by the row. The last branch takes every other name, so a new row
        // for another field needs a branch of its own or it is compared with the position.
        const int64_t got = check == "repeat"    ? record.repeatOnWholePage
                            : check == "angle"   ? record.angle
                            : check == "density" ? record.density
                            : check == "type"    ? record.type
                                                 : record.position;
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(WatermarkInfoTest, TextsOfEachType)
{
    // The platform's clock, zone offset and locale are set here so that the expected text does not
    // depend on the machine. The offset is in minutes, so 60 makes local time 10:07:02; the date
    // stays the same.
    qvp::SetSetting("clock.fixed", "2024-03-05T09:07:02Z");
    qvp::SetSetting("clock.tzoffset", "60");
    qvp::SetSetting("locale.lcid", "0x007f");
    WatermarkRecord record{};
    manager_.Set("wmType", "Bitmap");
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
    EXPECT_EQ(Text(record.text), u"Draft") << "a picture watermark carries its text";
    // Only the type changes here. The time format is still "Date" from the filled settings, which
    // is why the text is a date alone.
    manager_.Set("wmType", "TimeStamp");
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
    EXPECT_EQ(record.timeFormat, Qvui::kWmDate);
    EXPECT_EQ(Text(record.text), u"03/05/24") << "a time stamp carries the time, not the text";
    // An unknown time format makes a time stamp fail as a whole; it does not fall back to the
    // stored text or to another format.
    manager_.Set("wmTimeFormat", "date");
    EXPECT_FALSE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
}

// The clock stands at 2024-03-05 09:07:02 UTC, a Tuesday, and local time is an hour ahead; the invariant locale
// writes dates month first with a two-digit year.
TEST_F(WatermarkInfoTest, EachTimeFormatUnderAFixedClockAndLocale)
{
    qvp::SetSetting("clock.fixed", "2024-03-05T09:07:02Z");
    qvp::SetSetting("clock.tzoffset", "60");
    qvp::SetSetting("locale.lcid", "0x007f");
    const struct {
        const char* format;
        const char16_t* text;
    } cases[] = {
        {"DateAndTime", u"03/05/24 10:07:02"},
        {"Date", u"03/05/24"},
        {"Time", u"10:07:02"},
        {"WeekdayDateAndTime", u"Tue 03/05/24 10:07:02"},
        {"WeekdayAndDate", u"Tue 03/05/24"},
        {"WeekdayDateTimeAndTimeZone", u"Tue 03/05/24 10:07:02 UTC+01:00"},
        {"DateTimeAndTimeZone", u"03/05/24 10:07:02 UTC+01:00"},
        {"TimeAndTimeZone", u"10:07:02 UTC+01:00"},
    };
    // Both names are copied now, because the pointer from setlocale may be overwritten by a later
    // call. They are compared after the loop to show that formatting under a chosen locale did not
    // switch the process over to it.
    const std::string processLocale = std::setlocale(LC_ALL, nullptr);
    const std::string globalLocale = std::locale().name();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        manager_.Set("wmTimeFormat", c.format);
        char16_t buffer[Qvui::kWatermarkTextUnits];
        ASSERT_TRUE(CWatermarkInfo(&manager_).FormatTimeStamp(buffer));
        EXPECT_EQ(Text(buffer), c.text);
    }
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale) << "the process locale stays";
    EXPECT_EQ(std::locale().name(), globalLocale);
    // A negative offset with a part of an hour: -330 minutes is five and a half hours behind UTC,
    // so 09:07:02 becomes 03:37:02. The zone text must carry the sign and the 30 minutes, which
    // dividing by 60 alone would lose.
    qvp::SetSetting("clock.tzoffset", "-330");
    manager_.Set("wmTimeFormat", "TimeAndTimeZone");
    char16_t buffer[Qvui::kWatermarkTextUnits];
    ASSERT_TRUE(CWatermarkInfo(&manager_).FormatTimeStamp(buffer));
    EXPECT_EQ(Text(buffer), u"03:37:02 UTC-05:30");
}

TEST_F(WatermarkInfoTest, ValuesThatOverrunTheRecord)
{
    // 63 letters, a character of two units across the 64-unit limit, then more: the cut keeps the 63 letters.
    const std::u16string letters(63, u'x');
    // The letters take units 0 to 62 and the two halves of the character units 63 and 64. A plain
    // cut after 64 units would keep the first half alone, which is not valid UTF-16, so the whole
    // character is dropped.
    manager_.Set("wmText", Qvpf::WideToUtf8(letters + u"\U0001F600" + u"yyyyy"));
    WatermarkRecord record{};
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
    EXPECT_EQ(Text(record.text), letters);
    // A path of 300 units is no picture at all, as a cut one would name another file.
    manager_.Set("wmBitmap", "C:\\" + std::string(297, 'p'));
    // The build still succeeds, unlike with a wrong keyword. The record held "C:\wm.bmp" from the
    // build before, so the empty field shows that the old path was cleared and not left standing.
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
    EXPECT_EQ(Text(record.bitmap), u"");
    // A path of exactly 260 units fits.
    manager_.Set("wmBitmap", "C:\\" + std::string(257, 'p'));
    // The drive prefix has 3 units and the rest 257, which makes 260, the longest path that is
    // kept.
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record));
    EXPECT_EQ(Text(record.bitmap).size(), 260u);
    // A font of another size than a LOGFONTW.
    for (DWORD size : {100u, 60u}) {
        // A LOGFONTW takes 92 bytes, so one size is above it and one below. Either makes the whole
        // build fail; the font is neither cut nor padded.
        manager_.SetFont(size);
        EXPECT_FALSE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&record)) << size;
    }
}

TEST_F(WatermarkInfoTest, StoresEveryFieldOnItsOwn)
{
    CWatermarkInfo info(&manager_);
    // This is a reference to the record inside the object, so the assignments below change what
    // StoreWatermarkRecord writes.
    WatermarkRecord& record = info.Record();
    record.type = Qvui::kWatermarkBitmap;
    record.timeFormat = 9;  // outside the table: an empty keyword
    std::u16string text = u"Proof";
    // Only the five letters are copied, without a NUL. The text ends correctly because the rest of
    // the object's own record is still zero.
    std::copy(text.begin(), text.end(), record.text);
    record.logfont.lfWeight = 700;
    record.color = 0x00FF00;
    record.angle = -30;
    record.scale = 50;
    record.density = -1;
    record.position = 9;  // outside the table: the setting stays
    record.horizontal = 15;
    record.vertical = -15;
    record.border = Qvui::kWmBorderSquare;
    record.repeatOnWholePage = 1;
    // Succeeds although the position has no keyword to store: one field that cannot be written
    // does not stop the others.
    ASSERT_TRUE(info.StoreWatermarkRecord());
    EXPECT_EQ(manager_.Get("wmType"), "Bitmap");
    EXPECT_EQ(manager_.Get("wmText"), "Proof");
    // The two values outside their tables are treated differently. The time format is overwritten
    // with an empty text, while the position below keeps the "Center" it was filled with.
    EXPECT_EQ(manager_.Get("wmTimeFormat"), "");
    // The record's path was never set, so storing it replaces the filled "C:\wm.bmp" with an empty
    // text: an empty field is written, not skipped.
    EXPECT_EQ(manager_.Get("wmBitmap"), "");
    // The colour is stored as a decimal number: 0x00FF00 is 255 * 256 = 65280.
    EXPECT_EQ(manager_.Get("wmColor"), "65280");
    EXPECT_EQ(manager_.Get("wmAngle"), "-30");
    EXPECT_EQ(manager_.Get("wmScale"), "50");
    EXPECT_EQ(manager_.Get("wmDensity"), "-1");
    EXPECT_EQ(manager_.Get("wmPosition"), "Center");
    EXPECT_EQ(manager_.Get("wmHorizontal"), "15");
    EXPECT_EQ(manager_.Get("wmVertical"), "-15");
    EXPECT_EQ(manager_.Get("wmBorder"), "Square");
    EXPECT_EQ(manager_.Get("wmRepeatOnWholePage"), "On");
    WatermarkRecord back{};
    // The store left this setting empty, so it gets a valid keyword before the settings are read
    // back.
    manager_.Set("wmTimeFormat", "Date");
    ASSERT_TRUE(CWatermarkInfo(&manager_).BuildWatermarkRecord(&back));
    // The weight has gone through the hexadecimal text and back, so both binary conversions of the
    // fake manager are used here.
    EXPECT_EQ(back.logfont.lfWeight, 700);
    EXPECT_EQ(back.repeatOnWholePage, 1);

    // A manager that refuses everything: nothing was written.
    MapDeviceModelMgr empty;
    CWatermarkInfo none(&empty);
    // The full record is copied in, so the failure comes from the manager's refusals and not from
    // having nothing to store. A single setting written is not tested here; the case is that none
    // was.
    none.Record() = record;
    EXPECT_FALSE(none.StoreWatermarkRecord());
}

}  // namespace
}  // namespace qvtest
