// The option keys and the two conversions of tray dimensions and levels, on a reader whose values are
// set directly (no printer needed).
#include <gtest/gtest.h>

#include <cstring>

#include "devplugin/api/LMXTarn2Option.h"
#include "devplugin/core/MgcStatus.h"

namespace {

// Deriving from the option class lets the tests write its inherited fields directly and, through
// the using-declarations, call the conversions and the version parser from outside the class. Each
// setter changes only the fields it names, so whatever a test does not set keeps the value it got
// at construction.
class Reader : public CLMXTarn2Option {
public:
    using CLMXDevCommOption::ConvertMediumLevel;
    using CLMXDevCommOption::MediaDimensionToMediumSize;
    using CLMXDevCommOption::parse_version_value;
    void AddDevice(int index, int status = 0)
    {
        // The count is still the old one here and moves on only with the status write below, so
        // index and status land in the same entry.
        m_devices[m_deviceCount].index = index;
        m_devices[m_deviceCount++].status = status;
    }
    void AddInputTray()
    {
        // Rows count from 1 while option indexes count from 0: the first tray added sits at index
        // 0 with row 1.
        m_inputs[m_inputCount].row = m_inputCount + 1;
        ++m_inputCount;
    }
    void AddOutputTray(int stacking) { m_outputs[m_outputCount++].offsetStacking = stacking; }
    void Memory(int kbytes) { m_memorySize = kbytes; }
    void Rom(const char* text) { std::strcpy(m_printerRomVersion, text); }
    int Major() const { return m_romMajor; }
    int Minor() const { return m_romMinor; }
    int Revision() const { return m_romRevision; }
};

bool Flag(const Reader& r, const char* key, int index = 0)
{
    // Starts as true so that a call returning MGC_OK without writing the output shows up wherever
    // false is expected. The check is EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    bool value = true;
    EXPECT_EQ(r.get_option(key, &value, index), MGC_OK) << key;
    return value;
}

int32_t Number(const Reader& r, const char* key, int index = 0)
{
    // A start value that no test expects, so an output left unwritten cannot pass for a real 0.
    int32_t value = -12345;
    EXPECT_EQ(r.get_option(key, &value, index), MGC_OK) << key;
    return value;
}

}  // namespace

TEST(LMXOptionKeysTest, MediumSizeFromDimensions)
{
    struct Case {
        // Inputs first, then the expected size and direction. The edges are compared with a
        // tolerance: 299000 against 297000 is 2000 off and matches, while 212001 against 210000 is
        // 2001 off and does not. In the matching rows direction is 3 when the feed edge is the
        // longer one and 2 when it is the shorter.
        int32_t unit, feed, crossFeed, size, direction;
    } cases[] = {
        {4, 297000, 210000, 25, 3},      // A4, long edge fed
        {4, 210000, 297000, 25, 2},      // A4, short edge fed
        {4, 299000, 212000, 25, 3},      // both edges 2000 off still match
        {4, 297000, 212001, 10000, 1},   // one micrometre too far: no row
        {3, 297000, 210000, 10000, 1},   // ten-thousandths of inches: not converted
        {4, -1, 210000, 10000, 1},       // a negative dimension: not converted
        {4, 355600, 215900, 2, 3},       // first matching row wins (legal)
        {4, 235000, 120000, 10013, 3},   // last row of the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.feed << "x" << c.crossFeed);
        // These start values equal the expectation of the unmatched rows, so those rows pass
        // whether the conversion leaves the outputs alone or writes 10000 and 1 itself.
        int32_t size = 10000, direction = 1;
        Reader::MediaDimensionToMediumSize(c.unit, c.feed, c.crossFeed, &size, &direction);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(direction, c.direction);
    }
}

TEST(LMXOptionKeysTest, LevelInPercent)
{
    struct Case {
        // The percentage is cut off, not rounded: 249 of 500 is 49.8 and gives 49. A level of -2
        // or a maximum of 0 gives -1, yet the maximum is still passed on.
        int32_t unit, max, level, maxOut, percent;
    } cases[] = {
        {8, 500, 249, 500, 49}, {8, 500, 250, 500, 50}, {8, 250, 125, 250, 50},
        {8, 250, -2, 250, -1},  {8, 0, 10, 0, -1},      {4, 500, 250, -7, -7},  // other units write nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " " << c.level << "/" << c.max);
        // No converted row expects -7, so finding it afterwards in the unit 4 row proves that
        // neither output was written.
        int32_t maxOut = -7, percent = -7;
        Reader::ConvertMediumLevel(c.unit, c.max, c.level, &maxOut, &percent);
        EXPECT_EQ(maxOut, c.maxOut);
        EXPECT_EQ(percent, c.percent);
    }
}

TEST(LMXOptionKeysTest, BeforeTheFirstRefreshEverythingIsEmpty)
{
    Reader r;
    for (const char* key : {"Scanner", "HardDisk", "DuplexModule", "Finisher", "FAXISDNG4Kit", "OutTrayCenter2"})
        EXPECT_FALSE(Flag(r, key)) << key;
    for (const char* key : {"MemorySizeInKByte", "NumberOfInputTray", "FinisherType", "FAXSIPStatus",
                            "PrinterRomVersionMajor", "MinPasswordLength"})
        EXPECT_EQ(Number(r, key), 0) << key;
    const char* text = nullptr;
    // ASSERT stops the test here if the call fails. EXPECT_STREQ tells a null pointer from an
    // empty string, so the option has to hand out a real, empty text.
    ASSERT_EQ(r.get_option("SysName", &text, 0), MGC_OK);
    EXPECT_STREQ(text, "");
    int32_t n = 0;
    // With no trays the count is 0, so even index 0 is out of range.
    EXPECT_EQ(r.get_option("InputTrayType", &n, 0), MGC_E_OUTOFRANGE);
    EXPECT_EQ(r.get_option("OutputTrayName", &text, 0), MGC_E_OUTOFRANGE);
}

TEST(LMXOptionKeysTest, KeysOfTheWrongTypeIndexesAndNullArguments)
{
    Reader r;
    r.AddInputTray();
    r.AddOutputTray(3);
    bool flag = false;
    int32_t number = 0;
    uint32_t unsignedNumber = 0;
    const char* text = nullptr;
    // The calls run in order while the table is being built and share their output variables, so
    // only the returned statuses are compared. The cast on the null output picks the bool
    // overload; a bare nullptr would be ambiguous between the pointer types.
    struct Case {
        const char* what;
        int status;
        int expected;
    } cases[] = {
        {"boolean key through the integer overload", r.get_option("HardDisk", &number, 0), MGC_E_NOTSUPPORTED},
        {"unknown key", r.get_option("harddisk", &flag, 0), MGC_E_NOTSUPPORTED},
        {"key with a suffix", r.get_option("HardDiskX", &flag, 0), MGC_E_NOTSUPPORTED},
        {"unsigned overload, known key", r.get_option("MemorySizeInKByte", &unsignedNumber, 0), MGC_E_NOTSUPPORTED},
        {"unsigned overload, null key", r.get_option(nullptr, &unsignedNumber, 0), MGC_E_INVALIDARG},
        {"null output", r.get_option("HardDisk", static_cast<bool*>(nullptr), 0), MGC_E_INVALIDARG},
        {"null key", r.get_option(nullptr, &text, 0), MGC_E_INVALIDARG},
        {"tray index = count", r.get_option("InputTrayName", &text, 1), MGC_E_OUTOFRANGE},
        {"tray index -1", r.get_option("InputTrayName", &text, -1), MGC_E_OUTOFRANGE},
        {"tray index 0", r.get_option("InputTrayName", &text, 0), MGC_OK},
        {"output tray 1 of 1", r.get_option("OutputOffsetStacking", &flag, 1), MGC_E_OUTOFRANGE},
        {"key without tray ignores the index", r.get_option("SysName", &text, 99), MGC_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    // The stacking value 3 set above reads as true: the flag does not require exactly 1.
    EXPECT_TRUE(Flag(r, "OutputOffsetStacking", 0));
}

TEST(LMXOptionKeysTest, UnitsFromTheDeviceTable)
{
    Reader r;
    r.AddDevice(168);
    r.AddDevice(137);
    r.AddDevice(129);
    // The only entry with a nonzero status, and the source of the 5 expected from FAXSIPStatus
    // below.
    r.AddDevice(141, 5);
    // One kilobyte short of 1024 MB: 1048575 / 1024 is cut off to 1023.
    r.Memory(1048575);
    EXPECT_FALSE(Flag(r, "OutTrayCenter2"));  // a finisher is there too
    EXPECT_TRUE(Flag(r, "Finisher"));
    EXPECT_TRUE(Flag(r, "FinisherPunch"));
    EXPECT_TRUE(Flag(r, "FinisherPunchHole4"));
    EXPECT_FALSE(Flag(r, "FinisherPunchHole2"));
    EXPECT_EQ(Number(r, "FinisherType"), 6);
    EXPECT_EQ(Number(r, "FAXSIPStatus"), 5);
    EXPECT_EQ(Number(r, "MemorySizeInMByte"), 1023);

    // Devices can only be appended, so each combination needs its own reader. Entry 168 counts as
    // OutTrayCenter2 when it stands alone, but not beside 162, which yields finisher type 7.
    Reader center;
    center.AddDevice(168);
    center.AddDevice(162);
    EXPECT_FALSE(Flag(center, "OutTrayCenter2"));
    EXPECT_EQ(Number(center, "FinisherType"), 7);
    Reader alone;
    alone.AddDevice(168);
    EXPECT_TRUE(Flag(alone, "OutTrayCenter2"));
}

TEST(LMXOptionKeysTest, ControllerVersionBanner)
{
    Reader r;
    r.Rom("Printer Controller v1.20.3 - Processor");
    // Parsing works on the text stored by Rom, so the banner has to be set first; the three
    // numbers are read afterwards.
    EXPECT_EQ(r.parse_version_value(), MGC_OK);
    EXPECT_EQ(r.Major(), 1);
    EXPECT_EQ(r.Minor(), 20);
    EXPECT_EQ(r.Revision(), 3);
    // A fresh reader, so the 0 expected for the major number cannot be confused with the 1 parsed
    // above. This banner lacks the leading word "Printer" and is rejected despite its complete
    // version.
    Reader other;
    other.Rom("Controller v1.20.3");
    EXPECT_EQ(other.parse_version_value(), MGC_E_FAIL);
    EXPECT_EQ(other.Major(), 0);
    Reader partial;
    partial.Rom("Printer Controller v7.x");
    EXPECT_EQ(partial.parse_version_value(), MGC_E_FAIL);
    EXPECT_EQ(partial.Major(), 0);  // nothing half-written
}
