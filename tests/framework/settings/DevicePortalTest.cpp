// The accounting presets of a printer and their two printer-data values.
#include "framework/settings/DevicePortal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/util/DriverInfo.h"
#include "support/DescriptionFixture.h"
#include "support/StoreFault.h"

namespace Qvpf {
namespace {

// Each test gets its own printer "P". Info() and Mode() read the printer data directly rather than
// through the portal, so Save and Load are each checked against what is really stored and an error
// shared by both cannot cancel out.
class DevicePortalTest : public qvtest::DescriptionTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the driver file and the printer below are made with
        // its helpers.
        DescriptionTest::SetUp();
        WriteDriverFile("model.dxd", "*Feature: A { *DefaultOption: X }\n");
        printer_ = AddPrinter("P", "Portal Driver", {"model.dxd"});
    }
    std::vector<std::u16string> Info()
    {
        std::vector<std::u16string> lines;
        EXPECT_TRUE(GetPrinterDataMultiSz(printer_, u"", u"OEMJobAccountInfo", &lines));
        return lines;
    }
    DWORD Mode()
    {
        // 99 is neither mode the tests expect (0 or 1), so a read that fails without writing
        // cannot pass for a stored mode.
        DWORD mode = 99;
        EXPECT_TRUE(GetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", &mode));
        return mode;
    }
    std::u16string Get(CDevicePortal& portal, const char16_t* name)
    {
        std::u16string text;
        // The marker tells a name without a value apart from one whose value is the empty text.
        return portal.GetValue(name, &text) ? text : u"<none>";
    }
    HANDLE printer_ = nullptr;
};

TEST_F(DevicePortalTest, SavesTheModeTheFlagBitsAndTheValuesInTableOrder)
{
    CDevicePortal portal;
    ASSERT_TRUE(portal.SetValue(u"AccountMode", u"Administrator"));
    ASSERT_TRUE(portal.Save(printer_));
    EXPECT_EQ(Mode(), 0u);
    // Names that were never set add no line, while the flags line is written even when no bit is
    // set.
    EXPECT_EQ(Info(), std::vector<std::u16string>{u"Flags=0"});

    ASSERT_TRUE(portal.SetValue(u"AccountMode", u"User"));
    ASSERT_TRUE(portal.SetValue(u"AccountPopup_Admin", u"On"));
    ASSERT_TRUE(portal.SetValue(u"HideAccountID_Admin", u"True"));
    ASSERT_TRUE(portal.SetValue(u"HideJobOwnerName_Admin", u"true"));  // not the set text: clear
    ASSERT_TRUE(portal.SetValue(u"BillingIDPassword_Admin", u"sealed=="));
    ASSERT_TRUE(portal.SetValue(u"JobOwnerName_Admin", u"ann"));
    ASSERT_TRUE(portal.Save(printer_));
    EXPECT_EQ(Mode(), 1u);
    // The popup and the hidden account ID give the bits 2 and 16, together 18. The user ID comes
    // before the password although it was set after it.
    EXPECT_EQ(Info(), (std::vector<std::u16string>{u"Flags=18", u"UserId=ann", u"ChargePassword=sealed=="}));
}

TEST_F(DevicePortalTest, LoadsFlagsIntoTextsAndKeepsWhatTheValuesDoNotName)
{
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", 2));
    // The list mixes good and odd lines: one without an equals sign and one with an unknown key
    // are passed over, "Password=a=b" is split at its first equals sign only, and an empty value
    // still counts as a value.
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"OEMJobAccountInfo",
                                      {u"Flags=3", u"no equals sign", u"Password=a=b", u"Unknown=x", u"Flags= +5x",
                                       u"ChargeUserId="}));
    CDevicePortal portal;
    // Set before loading, under a name that no line of the list carries, to show that Load does
    // not clear it.
    ASSERT_TRUE(portal.SetValue(u"AccountID_Admin", u"kept"));
    ASSERT_TRUE(portal.Load(printer_));
    struct Expected {
        const char16_t* name;
        const char16_t* text;
    };
    // The later flags line wins: " +5x" reads as 5, bits 1 and 4, which turns on the name entry
    // and the previous settings. With the earlier 3, bit 4 would be clear. The stored mode 2 reads
    // as "Administrator".
    constexpr Expected kLoaded[] = {
        {u"AccountMode", u"Administrator"},      {u"SpecifyJobOwnerName_Admin", u"EnterName"},
        {u"AccountPopup_Admin", u"Off"},         {u"DisplayPreviousAccountSettings_Admin", u"True"},
        {u"HideJobOwnerName_Admin", u"False"},   {u"HideAccountID_Admin", u"False"},
        {u"JobOwnerNamePassword_Admin", u"a=b"}, {u"BillingID_Admin", u""},
        {u"AccountID_Admin", u"kept"},           {u"JobOwnerName_Admin", u"<none>"},
    };
    for (const auto& [name, text] : kLoaded) EXPECT_EQ(Get(portal, name), text) << qvp::ToUtf8(name);

    // Without a "Flags" line the flag texts stay; mode 1 is "User"; a missing list changes nothing else.
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"OEMJobAccountInfo", {u"UserId=bob"}));
    ASSERT_TRUE(SetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", 1));
    ASSERT_TRUE(portal.Load(printer_));
    EXPECT_EQ(Get(portal, u"SpecifyJobOwnerName_Admin"), u"EnterName");
    EXPECT_EQ(Get(portal, u"JobOwnerName_Admin"), u"bob");
    EXPECT_EQ(Get(portal, u"AccountMode"), u"User");
    // A negative number is accepted too: -1 has every bit set, so the hidden account ID turns on.
    ASSERT_TRUE(SetPrinterDataMultiSz(printer_, u"", u"OEMJobAccountInfo", {u"Flags=-1"}));
    ASSERT_TRUE(portal.Load(printer_));
    EXPECT_EQ(Get(portal, u"HideAccountID_Admin"), u"True");
}

TEST_F(DevicePortalTest, RefusesOtherNamesAndTextsThatWouldSplitTheirLine)
{
    CDevicePortal portal;
    EXPECT_FALSE(portal.SetValue(u"PaperSize", u"A4"));
    // Names are matched with their case.
    EXPECT_FALSE(portal.SetValue(u"accountmode", u"User"));
    // The explicit length is needed, since a plain literal would end at the first null. 15 counts
    // "ann", the null, the ten characters of "UserId=eve" and the literal's own terminator. In a
    // list of null-terminated strings the tail would become a line of its own.
    EXPECT_FALSE(portal.SetValue(u"JobOwnerName_Admin", std::u16string(u"ann\0UserId=eve", 15)));
    EXPECT_EQ(Get(portal, u"JobOwnerName_Admin"), u"<none>");
    EXPECT_EQ(Get(portal, u"PaperSize"), u"<none>");
    EXPECT_TRUE(CDevicePortal::IsKnownName(u"BillingID_Admin"));
    // "Flags" is a key inside the stored list, not the name of a preset.
    EXPECT_FALSE(CDevicePortal::IsKnownName(u"Flags"));
}

// The mode and the list are one account: when the list cannot be written after the mode was, the mode goes
// back to what it was (or away, when there was none), so that no new mode pairs with the old list.
TEST_F(DevicePortalTest, AFailedListWriteLeavesNoHalfAccount)
{
    CDevicePortal portal;
    ASSERT_TRUE(portal.SetValue(u"AccountMode", u"User"));
    {
        // The fault lasts for this block only, so the later Save can succeed.
        qvtest::StoreFault fault(root_.Path(), qvtest::StoreFault::Store::PrinterData, "OEMJobAccountInfo");
        EXPECT_FALSE(portal.Save(printer_));
    }
    DWORD mode = 0;
    EXPECT_FALSE(GetPrinterDataDword(printer_, u"", u"OEMJobAccountMode", &mode));

    ASSERT_TRUE(portal.SetValue(u"JobOwnerName_Admin", u"ann"));
    // This good save stores mode 1 with "ann", the pair that must survive the next failure.
    ASSERT_TRUE(portal.Save(printer_));
    ASSERT_TRUE(portal.SetValue(u"AccountMode", u"Administrator"));
    ASSERT_TRUE(portal.SetValue(u"JobOwnerName_Admin", u"bob"));
    {
        qvtest::StoreFault fault(root_.Path(), qvtest::StoreFault::Store::PrinterData, "OEMJobAccountInfo");
        EXPECT_FALSE(portal.Save(printer_));
    }
    EXPECT_EQ(Mode(), 1u);
    EXPECT_EQ(Info(), (std::vector<std::u16string>{u"Flags=0", u"UserId=ann"}));
}

}  // namespace
}  // namespace Qvpf
