// Job ids and their row indexes, date-and-time values, and the device tables' own argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devplugin/api/LMXDeviceTables.h"
#include "devplugin/api/LMXPluginUSM.h"
#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsSnmpValue.h"

TEST(LMXDeviceTablesTest, JobIdsAndTheirIndexes)
{
    // The index made from a job id is 101, the number of characters, then each character as a
    // decimal octet: "AB" gives 101, 2, 65 and 66, joined by dots.
    char text[256];
    ASSERT_EQ(CLMXDeviceTables::make_job_index("AB", text, sizeof(text)), MGC_OK);
    EXPECT_STREQ(text, "101.2.65.66");
    ASSERT_EQ(CLMXDeviceTables::make_job_index("JOB00001", text, sizeof(text)), MGC_OK);
    EXPECT_STREQ(text, "101.8.74.79.66.48.48.48.48.49");
    // Written out, this id would take 307 characters (7 for "101.100" and 3 for each of the 100
    // octets), more than the 256 of text; the call refuses it.
    EXPECT_EQ(CLMXDeviceTables::make_job_index(std::string(100, 'J').c_str(), text, sizeof(text)), MGC_E_INVALIDARG);

    struct Case {
        const char* index;
        int status;
        const char* id;
    } cases[] = {
        {"1.8.74.79.66.48.48.48.48.49", MGC_OK, "JOB00001"},
        {"1.10.74.79.66.76.79.78.71.48.48.49", MGC_OK, "JOBLONG001"},  // more than 8 octets: kept whole
        {"1.2.65.0", MGC_OK, ""},          // a zero octet cannot be carried as text
        {"1.3.65.66", MGS_E_INDEX, ""},    // fewer octets than the length says
        {"1.1.65.66", MGS_E_INDEX, ""},    // more
        {"1.1.300", MGS_E_INDEX, ""},      // not an octet
        {"7", MGS_E_INDEX, ""},
    };
    for (const Case& c : cases) {
        // The buffer is filled beforehand, so the empty text expected of a refused index shows
        // that read_job_id clears its output on failure too.
        std::strcpy(text, "unchanged");
        EXPECT_EQ(CLMXDeviceTables::read_job_id(c.index, text, sizeof(text)), c.status) << c.index;
        EXPECT_STREQ(text, c.id) << c.index;
    }
}

TEST(LMXDeviceTablesTest, DateAndTime)
{
    struct Case {
        std::vector<unsigned char> octets;
        LMXDateTime expected;
    } cases[] = {
        {{0x07, 0xE2, 0x03, 0x0D, 0x00, 0x05, 0x1E, 0x00}, {{2018, 3, 13, 0, 5, 30}}},
        {{0x07, 0xE2, 0x03, 0x0D, 0x00, 0x05, 0x1E, 0x00, 0x2B, 0x01, 0x00}, {{2018, 3, 13, 0, 5, 30}}},
        {{0x07, 0xE3, 0x0C}, {{2019, 12, 0, 0, 0, 0}}},
        {{0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}, {{-1, -1, -128, 0, 0, 0}}},  // year wraps into int16
        {{}, {{0, 0, 0, 0, 0, 0}}},
    };
    // The first two octets form the year, high octet first: 0x07E2 is 2018. The following octets
    // give one field each and are read as signed, so 0x80 becomes -128. Fields past the end of a
    // short value stay 0, and octets after the seventh change nothing here.
    for (const Case& c : cases) {
        IMgsSnmpValue* value = mgs_create_value(MGS_TYPE_OCTET_STRING, nullptr);
        ASSERT_EQ(value->set_data(c.octets.data(), c.octets.size()), MGC_OK);
        LMXDateTime time = CLMXDeviceTables::decode_date_time(value);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(time.field[i], c.expected.field[i]) << c.octets.size() << " " << i;
        value->destroy();
    }
}

TEST(LMXDeviceTablesTest, InitializeAndCopiesOutOfOrder)
{
    CLMXDeviceTables* tables = new CLMXDeviceTables;
    CLMXPluginUSM* settings = new CLMXPluginUSM;
    EXPECT_EQ(tables->initialize(IMgcNetworkAddress::PROTOCOL_NO_TRANSPORT, "127.0.0.1", settings, 100, 0, 0),
              MGC_E_INVALIDARG);
    EXPECT_EQ(tables->initialize(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, std::string(70, '1').c_str(), settings, 100, 0,
                                 0),
              MGC_E_INVALIDARG);  // an address that does not fit is refused, not cut
    EXPECT_EQ(tables->initialize(IMgcNetworkAddress::PROTOCOL_UDP_IPV4, "127.0.0.1:1", settings, 100, 0, 0), MGC_OK);
    LMXStorageInfo storage;
    // No count call has read the storage table yet, so even index 0 is out of range.
    EXPECT_EQ(tables->get_storage_info(0, &storage), MGC_E_OUTOFRANGE);
    EXPECT_EQ(tables->get_storage_info(static_cast<unsigned>(-1), &storage), MGC_E_OUTOFRANGE);
    int count = 0;
    // The job kinds are 0 to 2 and the character set kinds 0 and 1; the first number past each
    // range is refused.
    EXPECT_EQ(tables->get_number_of_job_info(3, &count), MGC_E_INVALIDARG);
    EXPECT_EQ(tables->get_char_set(2, &count), MGC_E_INVALIDARG);
    // The tables were given the settings pointer in initialize, so they are released before the
    // settings are destroyed.
    tables->release();
    settings->destroy();
}
