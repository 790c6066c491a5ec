// The public-DEVMODE model: its field table, reads and writes inside dmSize, attributes and favourites.
#include "framework/model/DeviceModel_public.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/CoreFixture.h"

namespace {

using Qvpf::CDeviceModel_public;
using Qvpf::PublicDevmodeFieldTable;

// Zeroes each field and sets dmSize to the whole structure, so no field lies outside the bound the
// model checks. Cases that need a shorter DEVMODE set dmSize themselves.
DEVMODEW FullDevmode()
{
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    return dm;
}

// Copies the bytes out with memcpy, so the offset needs no particular alignment for T. The caller
// must keep offset plus sizeof(T) inside the DEVMODE.
template <class T>
T FieldAt(const DEVMODEW& dm, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(&dm) + offset, sizeof(T));
    return v;
}

// Seeds the answer with a marker, so a call that leaves the pointer alone can be told from one
// that answers. The marker can come back with S_OK as well as with a failure, so callers compare
// the text too.
std::string Read(CDeviceModel_public& model, const char* feature, HRESULT expected = S_OK)
{
    PCSTR option = "(unchanged)";
    EXPECT_EQ(model.GetOption(feature, &option), expected) << feature;
    return option;
}

// Starts result at 99, which makes a successful write that forgets to store 0 visible. After a
// failure result is not checked, and the HRESULT goes back to the caller to judge.
HRESULT Write(CDeviceModel_public& model, const char* feature, const char* option)
{
    PRINT_FEATURE_OPTION pair{feature, option};
    DWORD result = 99;
    HRESULT hr = model.SetOption(&pair, &result);
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(result, 0u);
    }
    return hr;
}

// The order of the table is also the order of EnumFeatures, so moving or inserting a row changes
// both and has to be repeated in the list here.
TEST(PublicDevmodeFieldTable, ListsTheFieldsInOrderAtTheirDevmodeOffsets)
{
    struct Expected {
        const char* name;
        size_t offset;
    };
    const Expected expected[] = {
        {"DMFields", offsetof(DEVMODEW, dmFields)},           {"dmPaperSize", offsetof(DEVMODEW, dmPaperSize)},
        {"PaperLength", offsetof(DEVMODEW, dmPaperLength)},   {"PaperWidth", offsetof(DEVMODEW, dmPaperWidth)},
        {"dmFormName", offsetof(DEVMODEW, dmFormName)},       {"InputBin", offsetof(DEVMODEW, dmDefaultSource)},
        {"AppZoomValue", offsetof(DEVMODEW, dmScale)},        {"Copies", offsetof(DEVMODEW, dmCopies)},
        {"ColorMode", offsetof(DEVMODEW, dmColor)},           {"TTOption", offsetof(DEVMODEW, dmTTOption)},
        {"ICMMethod", offsetof(DEVMODEW, dmICMMethod)},       {"ICMIntent", offsetof(DEVMODEW, dmICMIntent)},
        {"Orientation", offsetof(DEVMODEW, dmOrientation)},   {"Duplex", offsetof(DEVMODEW, dmDuplex)},
        {"Collate", offsetof(DEVMODEW, dmCollate)},           {"PaperType", offsetof(DEVMODEW, dmMediaType)},
        {"PrintQuality", offsetof(DEVMODEW, dmPrintQuality)}, {"YResolution", offsetof(DEVMODEW, dmYResolution)},
    };
    // Has to stop the test when the counts differ, because the loop below uses one index for both
    // arrays.
    ASSERT_EQ(std::size(expected), std::size(PublicDevmodeFieldTable));
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    PCSTR* names = nullptr;
    DWORD n = 0;
    ASSERT_EQ(model.EnumFeatures(&names, &n), S_OK);
    ASSERT_EQ(n, 18u);
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(PublicDevmodeFieldTable[i].name, expected[i].name);
        EXPECT_EQ(PublicDevmodeFieldTable[i].offset, expected[i].offset) << expected[i].name;
        EXPECT_STREQ(names[i], expected[i].name);
        // Compares addresses: the lookup hands out the table's own row, not a copy.
        EXPECT_EQ(Qvpf::FindPublicDevmodeField(expected[i].name), &PublicDevmodeFieldTable[i]);
    }
    EXPECT_EQ(Qvpf::FindPublicDevmodeField("duplex"), nullptr) << "names compare exactly";
}

// Every row: write an option, see it in the DEVMODE field, read it back.
TEST(PublicModel, EachFieldIsWrittenIntoTheDevmodeAndReadBack)
{
    // The text read back is kept apart from the text written because parsing can drop part of it:
    // "12abc" is stored as 12 and read as "12".
    struct Case {
        const char* feature;
        const char* option;
        uint32_t raw;  // the field's bytes (2 or 4) as a number
        const char* readBack;
    };
    // Numbers are signed 16-bit values in the short fields: -5 is stored as 0x10000 - 5 = 0xFFFB
    // and must come back as "-5", not "65531". The form name is text and has no raw number, so it
    // is tested after the loop.
    const Case cases[] = {
        {"DMFields", "1049", 1049, "1049"},
        {"dmPaperSize", "9", 9, "9"},
        {"PaperLength", "2970", 2970, "2970"},
        {"PaperWidth", "-5", 0xFFFB, "-5"},
        {"InputBin", "15", 15, "15"},
        {"AppZoomValue", "80", 80, "80"},
        {"Copies", "12abc", 12, "12"},
        {"ColorMode", "Mono", 1, "Mono"},
        {"TTOption", "DownloadOutline", 4, "DownloadOutline"},
        {"ICMMethod", "Device", 4, "Device"},
        {"ICMIntent", "AbsColorIMetric", 4, "AbsColorIMetric"},
        {"Orientation", "Landscape", 2, "Landscape"},
        {"Duplex", "DuplexShortEdge", 3, "DuplexShortEdge"},
        {"Collate", "Off", 0, "Off"},  // over a DEVMODE that starts with collation on
        {"PaperType", "258", 258, "258"},
        {"PrintQuality", "1200", 1200, "1200"},
        {"YResolution", "600", 600, "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        DEVMODEW dm = FullDevmode();
        // "Off" is stored as 0, which a zeroed DEVMODE already holds. Starting from 1 proves that
        // the write took place.
        dm.dmCollate = 1;
        CDeviceModel_public model(&dm);
        ASSERT_EQ(Write(model, c.feature, c.option), S_OK);
        const Qvpf::PublicDevmodeField* f = Qvpf::FindPublicDevmodeField(c.feature);
        // Reads as many bytes as the table row states. The unsigned types keep 0xFFFB from being
        // sign-extended before it is compared with the expected number.
        uint32_t raw = f->size == 2 ? FieldAt<uint16_t>(dm, f->offset) : FieldAt<uint32_t>(dm, f->offset);
        EXPECT_EQ(raw, c.raw);
        EXPECT_EQ(Read(model, c.feature), c.readBack);
    }

    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    ASSERT_EQ(Write(model, "dmFormName", "Letter"), S_OK);
    EXPECT_EQ(std::u16string(dm.dmFormName), u"Letter");
    EXPECT_EQ(Read(model, "dmFormName"), "Letter");
}

TEST(PublicModel, WritesLeaveDmFieldsAndOtherFieldsAlone)
{
    DEVMODEW dm = FullDevmode();
    // Only the collate bit is set, so a write of PaperType that added its own bit to dmFields
    // would show in the comparison below.
    dm.dmFields = DM_COLLATE;
    // The upper half holds a 7 that must survive. Writing 258, which is 0x0102, replaces the lower
    // half and gives 0x00070102.
    dm.dmMediaType = 0x00070000;
    CDeviceModel_public model(&dm);
    ASSERT_EQ(Write(model, "Collate", "Off"), S_OK);
    ASSERT_EQ(Write(model, "PaperType", "258"), S_OK);
    EXPECT_EQ(dm.dmFields, DWORD(DM_COLLATE));
    EXPECT_EQ(dm.dmMediaType, 0x00070102u) << "only the low 16 bits are the pseudo-feature";
    // The lower 16 bits are read as a signed number, so 0xFFFF answers "-1" although the field
    // itself is a DWORD.
    dm.dmMediaType = 0xFFFF;
    EXPECT_EQ(Read(model, "PaperType"), "-1");
    // Text without leading digits counts as 0 and the write still succeeds.
    ASSERT_EQ(Write(model, "Copies", "abc"), S_OK);
    EXPECT_EQ(dm.dmCopies, 0);
    ASSERT_EQ(Write(model, "Copies", "99999999999"), S_OK) << "held to 32 bits, stored in 16";
    // S_OK therefore does not prove that a named option was stored. A caller who needs to know has
    // to read the value back.
    ASSERT_EQ(Write(model, "Duplex", "Sideways"), S_OK) << "an unknown option writes nothing";
    EXPECT_EQ(dm.dmDuplex, 0);
}

TEST(PublicModel, ValuesWithoutAnOptionAndEmptyFormNamesLeaveTheAnswerAlone)
{
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    // The zeroed dmDuplex matches none of its named options. That is a success without an answer,
    // so the caller's pointer keeps what it held before.
    EXPECT_EQ(Read(model, "Duplex"), "(unchanged)");
    EXPECT_EQ(Read(model, "dmFormName"), "(unchanged)");
    dm.dmDuplex = 3;
    EXPECT_EQ(Read(model, "Duplex"), "DuplexShortEdge");
    dm.dmFormName[0] = 0x3042;  // not a Latin-1 character
    // A name that can't be converted is a failure, unlike the empty name above, which succeeds.
    // Both leave the pointer alone.
    EXPECT_EQ(Read(model, "dmFormName", E_FAIL), "(unchanged)");
    EXPECT_EQ(Read(model, "NoSuchField", E_FAIL), "(unchanged)");
}

TEST(PublicModel, FormNamesOf32OrMoreCharactersAreCutToFitTheirTerminator)
{
    DEVMODEW dm = FullDevmode();
    dm.dmLogPixels = 0x1234;  // directly after dmFormName
    WORD logPixelsBefore = dm.dmLogPixels;
    CDeviceModel_public model(&dm);
    // The field has 32 characters, one of them for the terminator, so 31 of these 40 remain.
    std::string longName(40, 'x');
    ASSERT_EQ(Write(model, "dmFormName", longName.c_str()), S_OK);
    EXPECT_EQ(std::u16string(dm.dmFormName), std::u16string(31, u'x'));
    EXPECT_EQ(dm.dmFormName[31], 0);
    EXPECT_EQ(dm.dmLogPixels, logPixelsBefore) << "nothing past dmFormName";
    EXPECT_EQ(Read(model, "dmFormName"), std::string(31, 'x'));
}

TEST(PublicModel, AnUnterminatedFormNameIsReadUpTo32Characters)
{
    DEVMODEW dm = FullDevmode();
    // Fills the field directly, because a name written through the model always ends in a
    // terminator. A read that ran past the 32 characters would pick up the 'G' that follows.
    for (auto& c : dm.dmFormName) c = u'F';
    dm.dmLogPixels = 'G';  // directly after the field: must not be read as a character
    CDeviceModel_public model(&dm);
    EXPECT_EQ(Read(model, "dmFormName"), std::string(32, 'F'));
}

TEST(PublicModel, AShortDevmodeLeavesFieldsPastDmSizeUntouched)
{
    // An application's DEVMODE of an older layout: dmSize ends before dmICMMethod.
    std::vector<BYTE> bytes(sizeof(DEVMODEW), 0xAB);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    // The form name still lies wholly inside this size, while dmLogPixels and what follows it lie
    // outside. The 0xAB filler there shows any stray write.
    dm->dmSize = offsetof(DEVMODEW, dmLogPixels);
    // Replaces the filler with a known value, so the later change to 2 comes from the write.
    dm->dmDuplex = 1;
    CDeviceModel_public model(dm);
    for (const char* feature : {"ICMMethod", "ICMIntent", "PaperType"}) {
        SCOPED_TRACE(feature);
        // The bound is checked before the text is used: "Device" has no digits, and for a numeric
        // field inside dmSize such text would be stored as 0 with S_OK.
        EXPECT_EQ(Write(model, feature, "Device"), E_FAIL);
        EXPECT_EQ(Read(model, feature, E_FAIL), "(unchanged)");
    }
    for (size_t i = offsetof(DEVMODEW, dmLogPixels); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xAB) << i;
    EXPECT_EQ(Write(model, "Duplex", "DuplexLongEdge"), S_OK) << "fields inside dmSize are still written";
    EXPECT_EQ(dm->dmDuplex, 2);

    // The caller's size bounds the DEVMODE too.
    DEVMODEW full = FullDevmode();
    PRINT_FEATURE_OPTION pair{"Collate", "Off"};
    full.dmCollate = 1;
    // This overload works on the DEVMODE passed in, not on the one the model holds. Its dmSize
    // covers the whole structure, but the size argument ends just before dmCollate, and the
    // smaller bound wins.
    EXPECT_EQ(model.SetOption(&full, offsetof(DEVMODEW, dmCollate), &pair, nullptr), E_FAIL);
    EXPECT_EQ(full.dmCollate, 1);
    // dmSize itself starts at byte 68, so with 4 bytes it can't be read at all.
    EXPECT_EQ(model.SetOption(&full, 4, &pair, nullptr), E_FAIL) << "too short to hold dmSize";
}

TEST(PublicModel, NamedValuesListTheirOptionsAndOthersHaveNone)
{
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    PCSTR* options = nullptr;
    DWORD n = 7;
    ASSERT_EQ(model.EnumOptions("TTOption", &options, &n), S_OK);
    EXPECT_EQ(qvtest::Strings(options, n),
              (std::vector<std::string>{"Bitmap", "SubDev", "Download", "DownloadOutline"}));
    // A numeric field has no option list. The failure also resets the count from 4 to 0, so a loop
    // over it does nothing.
    EXPECT_EQ(model.EnumOptions("Copies", &options, &n), E_FAIL);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(model.EnumOptions("NoSuch", &options, &n), E_FAIL);
}

TEST(PublicModel, AttributesAnswerDisplayNamesDefaultsAndAnEmptyGroup)
{
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    DWORD type = 0, size = 0;
    PBYTE data = nullptr;
    ASSERT_EQ(model.GetFeatureAttribute("Orientation", "DefaultOption", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Portrait");
    EXPECT_EQ(type, DWORD(kADT_ASCII));
    // Sizes are in bytes and include the terminator: "Portrait" has 8 characters, plus 1.
    EXPECT_EQ(size, 9u);
    ASSERT_EQ(model.GetFeatureAttribute("Copies", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<PCWSTR>(data)), u"Copies");
    EXPECT_EQ(type, DWORD(kADT_UNICODE));
    // Wide text counts two bytes a character: (6 + 1) * 2 = 14.
    EXPECT_EQ(size, 14u);
    ASSERT_EQ(model.GetFeatureAttribute("Copies", "OpenGroupType", &type, &data, &size), S_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "");
    // An empty answer is still a success and takes the two bytes of a lone wide terminator. Its
    // first byte is zero, so the narrow comparison above sees an empty string.
    EXPECT_EQ(size, 2u);
    // An unknown attribute of a known field is E_FAIL, while an unknown field or a missing output
    // pointer is E_INVALIDARG.
    EXPECT_EQ(model.GetFeatureAttribute("Copies", "Other", &type, &data, &size), E_FAIL);
    EXPECT_EQ(model.GetFeatureAttribute("NoSuch", "DisplayName", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetFeatureAttribute("Copies", "DisplayName", &type, nullptr, &size), E_INVALIDARG);

    ASSERT_EQ(model.GetOptionAttribute("Duplex", "DuplexLongEdge", "DisplayName", &type, &data, &size), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<PCWSTR>(data)), u"DuplexLongEdge");
    // "DuplexLongEdge" has 14 characters: (14 + 1) * 2 = 30.
    EXPECT_EQ(size, 30u);
    // Copies takes numbers and has no named options, so even a valid number is not an option that
    // could have attributes.
    EXPECT_EQ(model.GetOptionAttribute("Copies", "1", "DisplayName", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetOptionAttribute("Duplex", "Sideways", "DisplayName", &type, &data, &size), E_INVALIDARG);
    EXPECT_EQ(model.GetOptionAttribute("Duplex", "None", "DefaultOption", &type, &data, &size), E_INVALIDARG);
}

TEST(PublicModel, SetOptionsWritesOnlyTheFirstPair)
{
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    PRINT_FEATURE_OPTION pairs[] = {{"Copies", "3"}, {"Duplex", "DuplexLongEdge"}};
    DWORD written = 0, result = 9;
    // With TRUE as the third argument the call is refused before anything is written, as dmCopies
    // shows.
    EXPECT_EQ(model.SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &result), E_FAIL);
    EXPECT_EQ(dm.dmCopies, 0);
    // A null DEVMODE with size 0 selects the one the model was given. Two pairs go in, yet the
    // count written is 1 and Duplex stays 0.
    ASSERT_EQ(model.SetOptions(nullptr, 0, FALSE, pairs, 2, &written, &result), S_OK);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmDuplex, 0);
    EXPECT_EQ(model.SetOptions(nullptr, 0, FALSE, pairs, 0, &written, &result), E_INVALIDARG);

    // A model may be built without a DEVMODE. Reads and writes fail until SetPublicDevmode
    // supplies one, and then work on it at once.
    CDeviceModel_public empty(nullptr);
    PCSTR option = nullptr;
    EXPECT_EQ(empty.GetOption("Copies", &option), E_INVALIDARG);
    EXPECT_EQ(Write(empty, "Copies", "1"), E_INVALIDARG);
    empty.SetPublicDevmode(&dm);
    EXPECT_EQ(empty.GetOption("Copies", &option), S_OK);
    EXPECT_STREQ(option, "3");
}

// The case below reads the registry and needs a printer, so it derives from the support fixture;
// the cases above work in memory alone.
class PublicFavourites : public qvtest::RootedTest {};

TEST_F(PublicFavourites, SavedAndLoadedRestoreTheValues)
{
    qvp::ScopedPrinter printer = qvtest::FavouritesPrinter();
    DEVMODEW dm = FullDevmode();
    CDeviceModel_public model(&dm);
    ASSERT_EQ(Write(model, "Copies", "4"), S_OK);
    ASSERT_EQ(Write(model, "Duplex", "DuplexLongEdge"), S_OK);
    ASSERT_EQ(Write(model, "Orientation", "Landscape"), S_OK);
    model.SaveFavoriteValues(printer.get(), u"Draft \u00e9");

    // Stored under the hexadecimal form of the name, one string value per pseudo-feature with a value.
    HKEY key = nullptr;
    // Each UTF-16 unit of the name becomes four lowercase hexadecimal digits: 'D' is 0044, the
    // space 0020 and the accented e 00e9. The key name thus stays plain whatever the favourite is
    // called.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Software\\QV Test Model\\QV Sample:00000000-0000-0000-0000-000000000001\\Favorite\\"
                            u"00440072006100660074002000e9",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR text[64] = {};
    DWORD size = sizeof(text), type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Copies", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"4");
    // The query overwrites size with the bytes it returned, so it must be set to the buffer's full
    // size again before the next call.
    size = sizeof(text);
    EXPECT_EQ(RegQueryValueExW(key, u"dmFormName", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_FILE_NOT_FOUND)
        << "an empty form name has no current option and is not written";
    RegCloseKey(key);

    // A second, zeroed DEVMODE takes the place of the first, so the values 4, 2 and 2 below can
    // only come from the stored favourite.
    DEVMODEW other = FullDevmode();
    model.SetPublicDevmode(&other);
    model.LoadFavoriteValues(printer.get(), u"Draft \u00e9");
    EXPECT_EQ(other.dmCopies, 4);
    EXPECT_EQ(other.dmDuplex, 2);
    EXPECT_EQ(other.dmOrientation, 2);
    EXPECT_EQ(other.dmColor, 0) << "a field whose value names no option was not saved";
}

}  // namespace
