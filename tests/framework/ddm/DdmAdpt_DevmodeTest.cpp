// The DEVMODE field, version and identity adapters: fields are read only where dmSize covers them and
// dmFields marks them, the form name is cut to fit, versions and names ignore writes, and the option-backed
// adapters (address, bidirectional switch, memory, defaults) over the sample model.
#include "framework/ddm/DdmAdpt_Devmode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "support/DdmModelFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

// Checks adapters of two sorts. The first read and write fields of a DEVMODE passed with its size,
// or of the manager's public one when the pointer is null; the others answer from the model and
// are called with a null DEVMODE. The results carry meaning throughout: S_FALSE is a write that is
// deliberately ignored, E_FAIL a field or value that is not available, E_INVALIDARG a resolution
// that cannot be stored as given. Google Test builds a new fixture for each test, so changes to
// dm_ do not leak from one test to the next.
class DdmDevmodeTest : public DdmModelFixture<> {
protected:
    void SetUp() override
    {
        Make();
        dm_.dmSize = sizeof dm_;
        dm_.dmSpecVersion = 0x0401;
        dm_.dmDriverVersion = 0x0600;
        // The Win32 symbolic quality DMRES_HIGH is -4. A negative number here makes sign handling
        // visible wherever quality is packed or range-checked.
        dm_.dmPrintQuality = -4;
        dm_.dmYResolution = 600;
        // Only these two fields are marked. The form name is covered by dmSize but stays unmarked,
        // which a later test uses.
        dm_.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        std::u16string name = u"Office Printer";
        // Copies no terminator; dm_ is value-initialised, so the zeros after the 14 characters end
        // the name.
        std::copy(name.begin(), name.end(), dm_.dmDeviceName);
    }
    DEVMODEW dm_{};
};

TEST_F(DdmDevmodeTest, FieldsReadFromTheGivenDevmode)
{
    Qvpf::CDdmAdpt_SpecVersion spec(manager_.get());
    Qvpf::CDdmAdpt_DMDriverVersion driver(manager_.get());
    Qvpf::CDdmAdpt_DMFields fields(manager_.get());
    Qvpf::CDdmAdpt_PrintQuality quality(manager_.get());
    Qvpf::CDdmAdpt_ResolutionPQYR resolution(manager_.get());
    Qvpf::CDdmAdpt_DeviceName device(manager_.get());
    struct Row {
        Qvpf::CDdmAdapter* adapter;
        DDMID id;
        int value;
    };
    // Ids 20 and 21 are two fields behind one adapter, while id 14 joins the same two fields into
    // one number.
    const Row rows[] = {
        {&spec, 2, 0x0401},      {&driver, 3, 0x0600},   {&fields, 6, DM_PRINTQUALITY | DM_YRESOLUTION},
        {&quality, 14, -261544},  // -4 × 65536 + 600
        {&resolution, 20, -4},   {&resolution, 21, 600},
    };
    for (const Row& row : rows) {
        int value = 0;
        EXPECT_EQ(row.adapter->GetValue(&dm_, sizeof dm_, row.id, &value), S_OK) << row.id;
        EXPECT_EQ(value, row.value) << row.id;
    }
    std::u16string name;
    EXPECT_EQ(device.GetText(&dm_, sizeof dm_, 1, &name), S_OK);
    EXPECT_EQ(name, u"Office Printer");

    // Versions and the device name cannot be written: ignored, and said so.
    EXPECT_EQ(spec.SetValue(&dm_, sizeof dm_, 2, 5), S_FALSE);
    EXPECT_EQ(driver.SetValue(&dm_, sizeof dm_, 3, 5), S_FALSE);
    EXPECT_EQ(device.SetText(&dm_, sizeof dm_, 1, u"Other"), S_FALSE);
    EXPECT_EQ(dm_.dmSpecVersion, 0x0401);
    EXPECT_EQ(dm_.dmDriverVersion, 0x0600);
}

TEST_F(DdmDevmodeTest, AFieldIsReadOnlyWhenDmSizeCoversItAndDmFieldsMarksIt)
{
    Qvpf::CDdmAdpt_ResolutionPQYR resolution(manager_.get());
    Qvpf::CDdmAdpt_FormName form(manager_.get());
    int value = 7;
    dm_.dmFields = DM_PRINTQUALITY;  // the Y resolution is not set
    EXPECT_EQ(resolution.GetValue(&dm_, sizeof dm_, 20, &value), S_OK);
    EXPECT_EQ(resolution.GetValue(&dm_, sizeof dm_, 21, &value), E_FAIL);
    // The value is the one from the successful read of id 20: the failed read of id 21 left the
    // output alone.
    EXPECT_EQ(value, -4);
    std::u16string text;
    EXPECT_EQ(form.GetText(&dm_, sizeof dm_, 19, &text), E_FAIL);

    // A DEVMODE whose dmSize ends before dmPrintQuality, or a caller's size that does.
    dm_.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    // The structure now ends exactly where dmPrintQuality begins, so the field is outside it
    // although dmFields still marks it. Writing is refused as well, since it would touch memory
    // the structure does not claim.
    dm_.dmSize = offsetof(DEVMODEW, dmPrintQuality);
    EXPECT_EQ(resolution.GetValue(&dm_, sizeof dm_, 20, &value), E_FAIL);
    EXPECT_EQ(resolution.SetValue(&dm_, sizeof dm_, 20, 300), E_FAIL);
    EXPECT_EQ(dm_.dmPrintQuality, -4);
    // dmSize is restored so that only the caller's size limits the next two reads. It stops at the
    // start of dmYResolution, and dmPrintQuality lies wholly before that point, so id 21 fails and
    // id 20 still succeeds.
    dm_.dmSize = sizeof dm_;
    EXPECT_EQ(resolution.GetValue(&dm_, offsetof(DEVMODEW, dmYResolution), 21, &value), E_FAIL);
    EXPECT_EQ(resolution.GetValue(&dm_, offsetof(DEVMODEW, dmYResolution), 20, &value), S_OK);
}

TEST_F(DdmDevmodeTest, WritesSetTheFieldAndItsDmFieldsBit)
{
    Qvpf::CDdmAdpt_PrintQuality quality(manager_.get());
    Qvpf::CDdmAdpt_ResolutionPQYR resolution(manager_.get());
    Qvpf::CDdmAdpt_DMFields fields(manager_.get());
    // The low part, 600, equals the current dmYResolution; the write would be refused otherwise,
    // as the next test shows.
    EXPECT_EQ(quality.SetValue(&dm_, sizeof dm_, 14, 1200 * 65536 + 600), S_OK);
    EXPECT_EQ(dm_.dmPrintQuality, 1200);
    EXPECT_EQ(dm_.dmYResolution, 600);
    // With no bits set beforehand, the comparison below shows that the write marks its own field
    // and no other.
    dm_.dmFields = 0;
    EXPECT_EQ(resolution.SetValue(&dm_, sizeof dm_, 21, 300), S_OK);
    EXPECT_EQ(dm_.dmYResolution, 300);
    EXPECT_EQ(dm_.dmFields, static_cast<DWORD>(DM_YRESOLUTION));
    // Id 6 replaces the whole mask: DM_YRESOLUTION, set just before, is gone afterwards.
    EXPECT_EQ(fields.SetValue(&dm_, sizeof dm_, 6, DM_COPIES), S_OK);
    EXPECT_EQ(dm_.dmFields, static_cast<DWORD>(DM_COPIES));
}

// A resolution written by number either fits its 16-bit field as given or is refused with nothing written:
// never cut to another resolution.
TEST_F(DdmDevmodeTest, ResolutionsThatDoNotFitTheirFieldsAreRefused)
{
    Qvpf::CDdmAdpt_PrintQuality quality(manager_.get());
    Qvpf::CDdmAdpt_ResolutionPQYR resolution(manager_.get());
    struct Row {
        Qvpf::CDdmAdapter* adapter;
        DDMID id;
        short y;  // dmYResolution before the write
        int value;
        HRESULT result;
        short quality, yResolution;  // the fields afterwards
    };
    // A dmPrintQuality or dmYResolution holds -32768 to 32767, and the first rows test both sides
    // of each limit. For id 14 the low 16 bits, read as signed, must match the present Y
    // resolution, so 5 is refused against 600. Taking that part off first gives the quality: -4 ×
    // 65536 - 1 has low part -1, and the rest divides to -4, where a plain shift would give -5.
    // 2147483647 also has low part -1, which leaves 32768, one too many.
    const Row rows[] = {
        {&resolution, 20, 600, 32767, S_OK, 32767, 600},
        {&resolution, 20, 600, 32768, E_INVALIDARG, -4, 600},
        {&resolution, 20, 600, -32768, S_OK, -32768, 600},
        {&resolution, 20, 600, -32769, E_INVALIDARG, -4, 600},
        {&resolution, 20, 600, 1000000, E_INVALIDARG, -4, 600},     // once kept as 16960
        {&resolution, 21, 600, 2147483647, E_INVALIDARG, -4, 600},  // once kept as -1, draft
        {&resolution, 21, 600, -1, S_OK, -4, -1},
        // Id 14 packs quality × 65536 + Y resolution and writes the quality only.
        {&quality, 14, 600, 1200 * 65536 + 600, S_OK, 1200, 600},
        {&quality, 14, 600, 1200 * 65536 + 5, E_INVALIDARG, -4, 600},  // once kept as 1200, dropping the 5
        {&quality, 14, 600, 5, E_INVALIDARG, -4, 600},
        {&quality, 14, -1, -4 * 65536 - 1, S_OK, -4, -1},  // a negative resolution borrows from the quality
        {&quality, 14, -1, 32767 * 65536 - 1, S_OK, 32767, -1},
        {&quality, 14, -1, 2147483647, E_INVALIDARG, -4, -1},  // quality 32768
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << " " << row.value);
        // Both fields are reset for each row, so a refused write must show exactly these starting
        // values.
        dm_.dmPrintQuality = -4;
        dm_.dmYResolution = row.y;
        EXPECT_EQ(row.adapter->SetValue(&dm_, sizeof dm_, row.id, row.value), row.result);
        EXPECT_EQ(dm_.dmPrintQuality, row.quality);
        EXPECT_EQ(dm_.dmYResolution, row.yResolution);
    }
}

TEST_F(DdmDevmodeTest, FormNamesLongerThan31CharactersAreCut)
{
    // dmFormName has 32 units and the last is kept for the terminator, leaving 31 characters. The
    // loop tries lengths of 31, 32 and 36.
    Qvpf::CDdmAdpt_FormName form(manager_.get());
    const std::u16string name31 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
    ASSERT_EQ(name31.size(), 31u);
    std::u16string text;
    for (const std::u16string& given : {name31, name31 + u"5", name31 + u"56789"}) {
        EXPECT_EQ(form.SetText(&dm_, sizeof dm_, 19, given), S_OK);
        EXPECT_TRUE(dm_.dmFields & DM_FORMNAME);
        EXPECT_EQ(form.GetText(&dm_, sizeof dm_, 19, &text), S_OK);
        EXPECT_EQ(text, name31);
        EXPECT_EQ(dm_.dmFormName[31], u'\0');
    }
    // Through the ANSI text operations: a 31-character name round trips.
    EXPECT_EQ(form.SetString(&dm_, sizeof dm_, 19, "Letter Small", 12), S_OK);
    char buffer[32] = {};
    // Holds the buffer's size on entry; GetString takes a pointer to it.
    DWORD length = sizeof buffer;
    EXPECT_EQ(form.GetString(&dm_, sizeof dm_, 19, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "Letter Small");
}

TEST_F(DdmDevmodeTest, WithoutAnyDevmodeTheFieldsFail)
{
    // Takes away the fallback as well, so a null pointer leaves the adapters no structure to read
    // or write.
    manager_->SetPublicDevmode(nullptr);
    Qvpf::CDdmAdpt_DMFields fields(manager_.get());
    Qvpf::CDdmAdpt_FormName form(manager_.get());
    int value = 0;
    EXPECT_EQ(fields.GetValue(nullptr, 0, 6, &value), E_FAIL);
    EXPECT_EQ(form.SetText(nullptr, 0, 19, u"A4"), E_FAIL);
}

TEST_F(DdmDevmodeTest, TheManagersPublicDevmodeAnswersWhenNoneIsGiven)
{
    manager_->SetPublicDevmode(&dm_);
    Qvpf::CDdmAdpt_ResolutionPQYR resolution(manager_.get());
    int value = 0;
    // The size of 0 belongs to the null pointer and does not limit the manager's own structure.
    EXPECT_EQ(resolution.GetValue(nullptr, 0, 21, &value), S_OK);
    EXPECT_EQ(value, 600);
}

TEST_F(DdmDevmodeTest, VersionsAndIdentity)
{
    // The first three components take 4, 6 and 6 bits: 6 << 12 is 24576, 9 << 6 is 576, and adding
    // 6 gives 25158. The fourth component is dropped and missing ones count as 0. In "16.64.64"
    // each number is one past what its bits can hold, so each becomes 0.
    EXPECT_EQ(Qvpf::PackDriverVersion("6.9.6.1"), 25158);
    EXPECT_EQ(Qvpf::PackDriverVersion("1.2"), (1 << 12) | (2 << 6));
    EXPECT_EQ(Qvpf::PackDriverVersion(""), 0);
    EXPECT_EQ(Qvpf::PackDriverVersion("16.64.64"), 0);  // each component cut to its bits
    Qvpf::CDdmAdpt_DriverVersion version(manager_.get());
    int value = 0;
    EXPECT_EQ(version.GetValue(nullptr, 0, 258, &value), S_OK);
    EXPECT_EQ(value, 25158);
    EXPECT_EQ(version.SetValue(nullptr, 0, 258, 1), S_FALSE);

    Qvpf::CDdmAdpt_ModelID model(manager_.get());
    EXPECT_EQ(model.GetValue(nullptr, 0, 5137, &value), S_OK);
    EXPECT_EQ(value, 0x2A10);  // the sample's "*ModelID:"
    EXPECT_EQ(model.SetValue(nullptr, 0, 5137, 1), S_FALSE);
    Qvpf::CDdmAdpt_ModelName name(manager_.get());
    std::u16string text;
    EXPECT_EQ(name.GetText(nullptr, 0, 259, &text), E_FAIL);  // no printer
    EXPECT_EQ(name.SetText(nullptr, 0, 259, u"x"), S_FALSE);
}

TEST_F(DdmDevmodeTest, NetworkAddressSplitsIpv6FromTheRest)
{
    Qvpf::CDdmAdpt_NetworkAddress adapter(manager_.get());
    struct Row {
        const char16_t* address;
        const char16_t* host;  // id 8209
        const char16_t* ipv6;  // id 8213
    };
    // One stored address is split over two ids. Every row writes through 8209, whatever the kind
    // of address, and the id that does not fit the kind answers S_OK with an empty text instead of
    // failing.
    for (const Row& row : {Row{u"192.0.2.7", u"192.0.2.7", u""}, Row{u"printer.example", u"printer.example", u""},
                           Row{u"2001:db8::7", u"", u"2001:db8::7"}}) {
        EXPECT_EQ(adapter.SetText(nullptr, 0, 8209, row.address), S_OK);
        std::u16string host, ipv6;
        EXPECT_EQ(adapter.GetText(nullptr, 0, 8209, &host), S_OK);
        EXPECT_EQ(adapter.GetText(nullptr, 0, 8213, &ipv6), S_OK);
        EXPECT_EQ(host, row.host);
        EXPECT_EQ(ipv6, row.ipv6);
    }
    // Id 8213 only reads. The write is ignored, so the address stored by the last row must still
    // be there.
    EXPECT_EQ(adapter.SetText(nullptr, 0, 8213, u""), S_FALSE);
    EXPECT_EQ(Get("NetworkAddress"), "2001:db8::7");
}

TEST_F(DdmDevmodeTest, BidirectionalSwitchFollowsTheFeatureSet)
{
    Qvpf::CDdmAdpt_ConfigEnableBidi adapter(manager_.get());
    struct Row {
        const char* featureSet;
        const char* feature;
    };
    // The feature set decides which feature stands behind the same id. It changes while the
    // adapter lives, so the choice has to be made at each call.
    for (const Row& row : {Row{"WS", "BiDirectionalCommunication"}, Row{"QV", "GetTrayInfomation"}}) {
        Set("pfsst_FeatureSet", row.featureSet);
        // Off is written before on, so the keyword is seen to change in both directions whatever
        // the default was.
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 5199, 0), S_OK);
        EXPECT_EQ(Get(row.feature), "Off");
        int value = -1;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 5199, &value), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 5199, 1), S_OK);
        EXPECT_EQ(Get(row.feature), "On");
        EXPECT_EQ(adapter.GetValue(nullptr, 0, 5199, &value), S_OK);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(adapter.SetValue(nullptr, 0, 5199, 2), E_FAIL);
    }
}

TEST_F(DdmDevmodeTest, MemoryIsThePositionInTheOptionList)
{
    Make(R"(*Feature: InstalledMemory
{
    *InputType: PickOne
    *DefaultOption: 512MB
    *Option: 512MB
    *Option: 1024MB
}
)");
    Qvpf::CDdmAdpt_MemorySelect adapter(manager_.get());
    int value = -1;
    EXPECT_EQ(adapter.GetValue(nullptr, 0, 4355, &value), S_OK);
    EXPECT_EQ(value, 0);  // "512MB"
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4355, 1), S_OK);
    EXPECT_EQ(Get("InstalledMemory"), "1024MB");
    // With two options the valid positions are 0 and 1, so 2 is the first past the end. Both
    // refusals leave the stored option alone.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4355, 2), E_FAIL);
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 4355, -1), E_FAIL);
    EXPECT_EQ(Get("InstalledMemory"), "1024MB");
    std::vector<int> values;
    EXPECT_TRUE(adapter.GetValueList(4355, &values));
    EXPECT_EQ(values, (std::vector<int>{0, 1}));
}

TEST_F(DdmDevmodeTest, RequisiteDefaultsStandInForUnmappedFeatures)
{
    Make(R"(*Feature: PaperSize
{
    *InputType: PickOne
    *DdmMap: 8
    *DefaultOption: A4
    *Option: A4
}
*Feature: Margins
{
    *InputType: PickOne
    *DdmMap: 383
    *DefaultOption: Off
    *Option: Off
}
)");
    // PaperSize already maps id 8, so GetIds leaves it out of the list. Asked for directly, the
    // adapter still answers it with 9, the Win32 number for A4.
    Qvpf::CDdmAdpt_RequisiteFeatures adapter(manager_.get());
    std::vector<DDMID> ids;
    adapter.GetIds(&ids);
    EXPECT_EQ(ids, (std::vector<DDMID>{271, 1318, 270, 1355}));
    EXPECT_TRUE(adapter.HasIds());
    struct Row {
        DDMID id;
        int value;
    };
    // These are fixed answers: the list of values holds just the one that is read, and writes are
    // ignored.
    for (const Row& row : {Row{271, 1}, Row{1318, 0}, Row{270, 1}, Row{8, 9}, Row{1355, 0}}) {
        int value = -1;
        EXPECT_EQ(adapter.GetValue(nullptr, 0, row.id, &value), S_OK);
        EXPECT_EQ(value, row.value);
        std::vector<int> values;
        EXPECT_TRUE(adapter.GetValueList(row.id, &values));
        EXPECT_EQ(values, std::vector<int>{row.value});
        EXPECT_EQ(adapter.SetValue(nullptr, 0, row.id, 5), S_FALSE);
    }
}

// Uses the manager that looks adapters up by id, where the other tests call an adapter directly.
// There is no SetUp here, so the test has to call Make itself.
class DdmVersionRoutingTest : public DdmModelFixture<Qvpf::CDeviceModelMgrDdm> {};

TEST_F(DdmVersionRoutingTest, StructureVersionsAreTheDriverVersionThroughTheManager)
{
    Make();
    manager_->EnsureDdmAdapters();
    // The manager takes ownership through the unique_ptr, while each adapter keeps a plain pointer
    // back to it.
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_DriverVersion>(manager_.get()));
    manager_->AddDdmAdapter(std::make_unique<Qvpf::CDdmAdpt_DMStructVersion>(manager_.get()));
    // Four ids must give one and the same packed version, and a write through the manager must
    // hand the adapter's S_FALSE on unchanged.
    for (DDMID id : {DDMID{258}, DDMID{257}, DDMID{8204}, DDMID{1793}}) {
        int value = 0;
        EXPECT_EQ(manager_->GetDdmValue(nullptr, 0, id, &value), S_OK) << id;
        EXPECT_EQ(value, 25158) << id;
        EXPECT_EQ(manager_->SetDdmValue(nullptr, 0, id, 1), S_FALSE) << id;
    }
}

}  // namespace
}  // namespace qvtest
