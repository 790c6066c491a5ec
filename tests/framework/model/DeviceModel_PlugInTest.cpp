// The description model over small descriptions: display names from a resource bundle, the fallbacks,
// defaults, bitmaps, the fixed paper answers, global attributes and option values through the store.
#include "framework/model/DeviceModel_PlugIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "framework/description/DXDAccess.h"
#include "framework/model/DeviceModelContainer.h"
#include "framework/util/TextConversion.h"
#include "support/MemorySettings.h"
#include "support/ModelFolder.h"
#include "support/SampleManager.h"

namespace {

using Qvpf::CDeviceModel_PlugIn;
using qvtest::ModelFolder;

// RESDLL maps short names to DLL lists, and a reference such as RESDLL.StringRes.2020 means string
// 2020 from the DLLs that StringRes names. Its list starts with model_missing.dll, which the
// fixture does not create, so a lookup has to move on to model_res.dll. There are seven features,
// with RESDLL first and Duplex second. FeatureAndOptionLists checks that count and order, so a
// feature added here changes it too.
constexpr char kDescription[] =
    "*ColorDevice: False\n"
    "*Product: \"QV Test\"\n"
    "*Feature: RESDLL\n{\n*Option: StringRes\n{\n*Name: \"model_missing.dll, model_res.dll\"\n}\n"
    "*Option: BitmapRes\n{\n*Name: model_res.dll\n}\n*Option: Gone\n{\n*Name: model_gone.dll\n}\n}\n"
    "*Feature: Duplex\n{\n*InputType: PickOne\n*rcNameID: RESDLL.StringRes.2020\n*Name: \"Not this\"\n"
    "*DefaultOption: LongEdge\n*Bitmap: RESDLL.BitmapRes.310\n*Bitmap2: RESDLL.NoSuch.1\n"
    "*Option: None\n{\n*Name: \"Off\"\n*Icon: RESDLL.BitmapRes.311\n}\n*Option: LongEdge\n{\n"
    "*rcNameID: RESDLL.StringRes.2022\n*rcRegisterNameID: RESDLL.StringRes.2023\n}\n}\n"
    "*Feature: Nameless\n{\n*InputType: PickOne\n*Option: First\n*Option: Second\n}\n"
    "*Feature: Copies\n{\n*InputType: Integer\n*Name: \"Copies\"\n}\n"
    "*Feature: Empty\n{\n*InputType: PickOne\n}\n"
    "*Feature: Lost\n{\n*rcNameID: RESDLL.StringRes.9998\n*Name: \"Fallback\"\n*Text: RESDLL.StringRes.9999\n"
    "*Menu: RESDLL.Gone.1\n{\n}\n*Menu: RESDLL.StringRes.2022\n{\n}\n}\n"
    "*Feature: PageSize\n{\n*Option: CustomPageSize\n{\n*ImageableArea: described\n}\n"
    "*Option: A5\n{\n*ImageableArea: \"(1, 2, 3, 4)\"\n}\n}\n"
    "*DeviceFont: Courier\n{\n*Name: \"Courier Device\"\n*Pitch: 10\n}\n";

// One attribute answer as the model gives it. The data pointer is not a copy: it refers to memory
// the model keeps, so an Answer must not be read after its model is gone.
struct Answer {
    DWORD type = 0;
    PBYTE data = nullptr;
    DWORD size = 0;
    // Relies on a terminator and on data not being null. Use it only after a call that succeeded
    // and answered wide text.
    std::u16string Wide() const { return std::u16string(reinterpret_cast<const char16_t*>(data)); }
    std::string Narrow() const { return std::string(reinterpret_cast<const char*>(data)); }
};

class DeviceModel_PlugInTest : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        // Only strings 2020, 2022 and 2023 exist. The description also refers to 9998 and 9999,
        // which are left out on purpose for the tests of missing strings.
        folder_.WriteStrings("model_res.dll", R"("2020": "2-Sided Printing", "2022": "Long Edge",
                                                "2023": "LONGEDGE")");
        description_ = folder_.Load(kDescription);
        // These are the names the store accepts. Nameless is in the description but not in this
        // set, and that is how the tests get a refusal from the store.
        auto settings = std::make_unique<qvtest::MemorySettings>(std::set<std::string>{"Duplex", "Copies", "Blob"});
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. It
        // stays usable because the model owns the store for the rest of the test.
        settings_ = settings.get();
        model_ = std::make_unique<CDeviceModel_PlugIn>(description_.get(), &devmode_, nullptr, std::move(settings));
    }

    // Asks for a feature attribute and checks the result code on the way, so that one line covers
    // a success or an expected failure. After a failure the answer's data may still be null and
    // should not be read.
    Answer Feature(const char* feature, const char* key, HRESULT expected = S_OK)
    {
        Answer a;
        EXPECT_EQ(model_->GetFeatureAttribute(feature, key, &a.type, &a.data, &a.size), expected) << feature << key;
        return a;
    }
    // The same for an attribute of an option. A mismatch is reported with feature, option and key,
    // and the test goes on.
    Answer Option(const char* feature, const char* option, const char* key, HRESULT expected = S_OK)
    {
        Answer a;
        EXPECT_EQ(model_->GetOptionAttribute(feature, option, key, &a.type, &a.data, &a.size), expected)
            << feature << option << key;
        return a;
    }

    ModelFolder folder_{u"C:\\Model\\"};
    // Members are destroyed in reverse order, so the model goes before the description whose raw
    // pointer it was given.
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    qvtest::MemorySettings* settings_ = nullptr;
    // A plain int stands in for the private DEVMODE. Only its address matters here, for the check
    // of what the store was attached to.
    int devmode_ = 0;
    std::unique_ptr<CDeviceModel_PlugIn> model_;
};

TEST_F(DeviceModel_PlugInTest, DisplayNameComesFromTheBundleOnceAndIsCached)
{
    Answer first = Feature("Duplex", "DisplayName");
    EXPECT_EQ(first.type, 6u);
    EXPECT_EQ(first.Wide(), u"2-Sided Printing");
    // The size is in bytes with the terminator: 16 characters at 2 bytes each, plus 2, makes 34.
    // The resource string also wins over the "*Name:" of the same feature.
    EXPECT_EQ(first.size, 2 * 16 + 2);
    // The bundle changes; the model answers what it loaded, from the same block.
    folder_.WriteStrings("model_res.dll", R"("2020": "changed")");
    // Equal data pointers show that the second answer is the cached block and not a fresh copy of
    // the same text.
    Answer again = Feature("Duplex", "DisplayName");
    EXPECT_EQ(again.data, first.data);
    EXPECT_EQ(again.Wide(), u"2-Sided Printing");
    // This string was not asked for before the bundle was rewritten, and the new bundle lacks
    // 2022. It is still found, so the model keeps the bundle it loaded and not just the strings
    // already answered.
    EXPECT_EQ(Option("Duplex", "LongEdge", "DisplayName").Wide(), u"Long Edge");
    // This option has no resource id, so its "*Name:" is the display name.
    EXPECT_EQ(Option("Duplex", "None", "DisplayName").Wide(), u"Off");
    EXPECT_EQ(Option("Duplex", "LongEdge", "*rcRegisterNameID:").Wide(), u"LONGEDGE");
}

TEST_F(DeviceModel_PlugInTest, NamelessEntriesAnswerUnknownOrTheirOwnText)
{
    Answer feature = Feature("Nameless", "DisplayName");
    EXPECT_EQ(feature.type, 6u);
    // With neither a resource id nor a "*Name:" the call still succeeds and answers "unknown". A
    // caller can't tell a missing name from the result code.
    EXPECT_EQ(feature.Wide(), u"unknown");
    // Seven characters and the terminator at 2 bytes each give 16.
    EXPECT_EQ(feature.size, 16u);
    EXPECT_EQ(Option("Nameless", "First", "DisplayName").Wide(), u"unknown");
    EXPECT_EQ(Option("Nameless", "First", "*rcRegisterNameID:").Wide(), u"unknown");
    // An option of a number feature is its own name.
    Answer copies = Option("Copies", "12", "DisplayName");
    // The description lists no option 12 for Copies. Its input type is Integer, so the number's
    // own text serves as the name, and (2 + 1) * 2 = 6 bytes are answered.
    EXPECT_EQ(copies.Wide(), u"12");
    EXPECT_EQ(copies.size, 6u);
    // The number's text is cached like any other name: asking again gives the same block.
    EXPECT_EQ(Option("Copies", "12", "DisplayName").data, copies.data);
    // A feature the description lacks is no feature at all.
    Feature("NoSuchFeature", "DisplayName", E_FAIL);
}

TEST_F(DeviceModel_PlugInTest, AMissingStringFailsTheLookupWithoutACrash)
{
    // No DLL of the list holds the name's string: the display name falls back to "*Name:".
    EXPECT_EQ(Feature("Lost", "DisplayName").Wide(), u"Fallback");
    // A string no DLL holds fails the text lookup, again on the next call: nothing was cached.
    Feature("Lost", "*Text:", E_FAIL);
    Feature("Lost", "*Text:", E_FAIL);
    // An attribute set skips the reference whose DLL is gone and keeps the one that loads.
    Qvpf::DxdNode lost;
    // The null first argument starts the search at the top of the description, where the features
    // are.
    ASSERT_EQ(description_->FindNode(nullptr, &lost, "*Feature:", "Lost"), S_OK);
    Qvpf::CDDAttribute set;
    set.Assign(description_.get(), lost);
    std::vector<std::u16string> strings;
    // One of the two "*Menu:" references is lost and the call still reports S_OK. The number of
    // strings can therefore be smaller than the number of entries.
    EXPECT_EQ(set.GetStrings("*Menu:", &strings), S_OK);
    EXPECT_EQ(strings, std::vector<std::u16string>{u"Long Edge"});
}

TEST_F(DeviceModel_PlugInTest, AMissingBundleAnswersFailuresAndUnknown)
{
    // F and O carry resource ids but no "*Name:", and the only DLL named was never written. This
    // leaves the display names nothing but their last fallback.
    auto description = folder_.Load(
        "*Feature: RESDLL\n{\n*Option: StringRes\n{\n*Name: absent_res.dll\n}\n}\n"
        "*Feature: F\n{\n*rcNameID: RESDLL.StringRes.1\n*Text: RESDLL.StringRes.2\n"
        "*Option: O\n{\n*rcNameID: RESDLL.StringRes.3\n}\n}\n",
        "absent.dxd");
    CDeviceModel_PlugIn model(description.get(), nullptr, nullptr);
    Answer a;
    ASSERT_EQ(model.GetFeatureAttribute("F", "DisplayName", &a.type, &a.data, &a.size), S_OK);
    EXPECT_EQ(a.Wide(), u"unknown");
    ASSERT_EQ(model.GetOptionAttribute("F", "O", "DisplayName", &a.type, &a.data, &a.size), S_OK);
    EXPECT_EQ(a.Wide(), u"unknown");
    // Two different failures: "*Text:" exists but its string can't be loaded, which gives E_FAIL,
    // while the key on the next line is not in the description at all and gives E_INVALIDARG.
    EXPECT_EQ(model.GetFeatureAttribute("F", "*Text:", &a.type, &a.data, &a.size), E_FAIL);
    EXPECT_EQ(model.GetNodeAttributeTextW(nullptr, "*Missing:", &a.data, &a.size), E_INVALIDARG);
}

// Two models in one process: each reads its own bundles from its own folder, also when both name a DLL
// alike and after the other's model is made.
TEST_F(DeviceModel_PlugInTest, ASecondModelKeepsItsOwnStringsAndLeavesTheFirstOnesAlone)
{
    // This folder has a model_res.dll too, with another text for 2020. If bundles were shared by
    // file name alone, one of the two models would show the other's string.
    ModelFolder otherFolder(u"C:\\Other Model\\");
    otherFolder.WriteStrings("model_res.dll", R"("2020": "Two-Sided Other")");
    otherFolder.WriteStrings("other_only.dll", R"("5": "Other Only")");
    // The order of the DLL list is tested from both sides: string 5 is in the first DLL, while
    // 2020 is missing there and has to come from the second.
    auto otherDescription = otherFolder.Load(
        "*Feature: RESDLL\n{\n*Option: StringRes\n{\n*Name: \"other_only.dll, model_res.dll\"\n}\n}\n"
        "*Feature: Duplex\n{\n*rcNameID: RESDLL.StringRes.2020\n*Option: None\n{\n*rcNameID: "
        "RESDLL.StringRes.5\n}\n}\n");
    CDeviceModel_PlugIn other(otherDescription.get(), nullptr, nullptr);

    Answer a;
    ASSERT_EQ(other.GetFeatureAttribute("Duplex", "DisplayName", &a.type, &a.data, &a.size), S_OK);
    EXPECT_EQ(a.Wide(), u"Two-Sided Other");
    ASSERT_EQ(other.GetOptionAttribute("Duplex", "None", "DisplayName", &a.type, &a.data, &a.size), S_OK);
    EXPECT_EQ(a.Wide(), u"Other Only");
    // The first model, made before, still reads its own folder, though the other model loaded a DLL of
    // the same name from its folder.
    EXPECT_EQ(Feature("Duplex", "DisplayName").Wide(), u"2-Sided Printing");
    EXPECT_EQ(Option("Duplex", "LongEdge", "DisplayName").Wide(), u"Long Edge");
    // A third model over the first folder, made after the other one, reads the first folder too.
    CDeviceModel_PlugIn third(description_.get(), nullptr, nullptr);
    // String 2022 exists only in the first folder. Had the third model picked up the other
    // folder's model_res.dll, LongEdge, which has no "*Name:", would answer "unknown".
    ASSERT_EQ(third.GetOptionAttribute("Duplex", "LongEdge", "DisplayName", &a.type, &a.data, &a.size), S_OK);
    EXPECT_EQ(a.Wide(), u"Long Edge");
}

TEST_F(DeviceModel_PlugInTest, DefaultOptionAndBitmaps)
{
    EXPECT_EQ(Feature("Duplex", "DefaultOption").Narrow(), "LongEdge");
    // Nameless gives no "*DefaultOption:", so the first option listed is the default.
    EXPECT_EQ(Feature("Nameless", "DefaultOption").Narrow(), "First");
    // With no default given and no option to fall back on, the call fails and does not answer an
    // empty name.
    Feature("Empty", "DefaultOption", E_INVALIDARG);
    Answer bitmap = Feature("Duplex", "*Bitmap:");
    EXPECT_EQ(bitmap.type, 5u);
    // The reference is turned into text: BitmapRes names model_res.dll and the id is 310, giving
    // "model_res.dll=310". That is 17 characters, so the size checked below is 18. The bundle has
    // no entry 310, so this is a location and no proof that a bitmap is there.
    EXPECT_EQ(bitmap.Narrow(), "model_res.dll=310");
    EXPECT_EQ(bitmap.size, bitmap.Narrow().size() + 1);
    EXPECT_EQ(Feature("Duplex", "*Bitmap:").data, bitmap.data);
    // RESDLL has no option NoSuch, so no DLL name can be found for the reference, and the
    // attribute fails although its line exists.
    Feature("Duplex", "*Bitmap2:", E_FAIL);
    EXPECT_EQ(Option("Duplex", "None", "*Icon:").Narrow(), "model_res.dll=311");
}

TEST_F(DeviceModel_PlugInTest, PageSizeConstants)
{
    // The description has its own "*ImageableArea:" for this paper, with the text "described". The
    // plain key must answer the model's fixed rectangle instead.
    Answer custom = Option("PageSize", "CustomPageSize", "ImageableArea");
    ASSERT_EQ(custom.type, 9u);
    // Asserted before the copy, since memcpy reads a whole RECT from the answer. Copying also
    // avoids assuming that the byte pointer is aligned for one.
    ASSERT_EQ(custom.size, sizeof(RECT));
    RECT area;
    std::memcpy(&area, custom.data, sizeof area);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.right, 210000);
    EXPECT_EQ(area.bottom, 297000);
    Answer dimension = Option("PageSize", "CustomPageSize", "PaperDimension");
    EXPECT_EQ(dimension.type, 8u);
    EXPECT_EQ(dimension.size, 8u);
    // Any other paper has no fixed area: the key is looked up in the description as it stands.
    Option("PageSize", "A5", "ImageableArea", E_INVALIDARG);
    // The full spelling finds the description's text, and the plain "ImageableArea" above does
    // not. The model does not add the asterisk and colon to this key by itself.
    EXPECT_EQ(Option("PageSize", "A5", "*ImageableArea:").Narrow(), "(1, 2, 3, 4)");
    Answer height = Option("PageSize", "A5", "MaxMediaHeight");
    EXPECT_EQ(height.type, 4u);
    // A5 describes no such value, so this is a constant of the model, answered as a DWORD.
    EXPECT_EQ(*reinterpret_cast<DWORD*>(height.data), 1116000u);
    // "Anything" is not an option of PageSize. The fixed media limits are answered without
    // checking that the paper exists.
    EXPECT_EQ(*reinterpret_cast<DWORD*>(Option("PageSize", "Anything", "MaxMediaWidth").data), 840000u);
}

TEST_F(DeviceModel_PlugInTest, ColorDeviceReadsFalseOnlyInItsTwoSpellings)
{
    struct Case {
        const char* text;
        BYTE expected;
    };
    // The comparison is by exact spelling: "false" and "No" both read as a colour device. A more
    // lenient comparison would change the answer for descriptions written that way.
    const Case cases[] = {{"False", 0}, {"FALSE", 0}, {"false", 1}, {"No", 1}, {"True", 1}};
    for (const Case& c : cases) {
        // Each pass writes a new description and makes a new model, so no answer cached for an
        // earlier spelling can leak into the next.
        auto description = folder_.Load(std::string("*ColorDevice: ") + c.text + "\n", "color.dxd");
        CDeviceModel_PlugIn model(description.get(), nullptr, nullptr);
        Answer a;
        ASSERT_EQ(model.GetGlobalAttribute("ColorDevice", &a.type, &a.data, &a.size), S_OK) << c.text;
        EXPECT_EQ(a.type, 1u);
        EXPECT_EQ(a.size, 1u);
        EXPECT_EQ(a.data[0], c.expected) << c.text;
    }
    auto without = folder_.Load("*Product: x\n", "nocolor.dxd");
    CDeviceModel_PlugIn model(without.get(), nullptr, nullptr);
    Answer a;
    // With no "*ColorDevice:" line there is no default: the caller gets a failure and has to
    // decide for itself.
    EXPECT_TRUE(FAILED(model.GetGlobalAttribute("ColorDevice", &a.type, &a.data, &a.size)));
}

TEST_F(DeviceModel_PlugInTest, GlobalAttributesAndDeviceFonts)
{
    Answer product;
    ASSERT_EQ(model_->GetGlobalAttribute("Product", &product.type, &product.data, &product.size), S_OK);
    EXPECT_EQ(product.type, 7u);
    // Here the size excludes a terminator: it is 7 for "QV Test", with the quotes removed. The
    // text is therefore built from pointer and size, unlike the narrow answers read by Narrow().
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(product.data), product.size), "QV Test");
    PCSTR* fonts = nullptr;
    DWORD count = 0;
    ASSERT_EQ(model_->EnumDeviceFonts(&fonts, &count), S_OK);
    ASSERT_EQ(count, 1u);
    Answer font;
    ASSERT_EQ(model_->GetDeviceFontAttribute(fonts[0], "DisplayName", &font.type, &font.data, &font.size), S_OK);
    EXPECT_EQ(font.Wide(), u"Courier Device");
    ASSERT_EQ(model_->GetDeviceFontAttribute("Courier", "*Pitch:", &font.type, &font.data, &font.size), S_OK);
    EXPECT_EQ(font.Narrow(), "10");
    // For a font that is not described, an ordinary key fails but the display name succeeds with
    // "unknown". An unknown feature is stricter: its display name fails with E_FAIL.
    EXPECT_EQ(model_->GetDeviceFontAttribute("Times", "*Pitch:", &font.type, &font.data, &font.size), E_INVALIDARG);
    EXPECT_EQ(model_->GetDeviceFontAttribute("Times", "DisplayName", &font.type, &font.data, &font.size), S_OK);
    EXPECT_EQ(font.Wide(), u"unknown");
}

TEST_F(DeviceModel_PlugInTest, FeatureAndOptionLists)
{
    PCSTR* features = nullptr;
    DWORD count = 0;
    // The count pointer is required, since the list carries no end mark of its own that the caller
    // is told about.
    EXPECT_EQ(model_->EnumFeatures(&features, nullptr), E_INVALIDARG);
    ASSERT_EQ(model_->EnumFeatures(&features, &count), S_OK);
    // RESDLL counts as a feature like the others, and the list follows the order of the
    // description, so index 1 is Duplex.
    EXPECT_EQ(count, 7u);
    EXPECT_STREQ(features[1], "Duplex");
    PCSTR* options = nullptr;
    ASSERT_EQ(model_->EnumOptions("Duplex", &options, &count), S_OK);
    EXPECT_EQ(count, 2u);
    // Unlike the core models, which pass on the core's E_INVALIDARG, this model answers E_FAIL for
    // an unknown feature.
    EXPECT_EQ(model_->EnumOptions("NoSuchFeature", &options, &count), E_FAIL);
    std::vector<Qvpf::DxdNode> nodes;
    ASSERT_EQ(model_->EnumFeatureNodes(&nodes), S_OK);
    EXPECT_EQ(nodes.size(), 7u);
}

TEST_F(DeviceModel_PlugInTest, OptionsGoThroughTheSettingsStore)
{
    // Constructing the model is enough to attach the store to the DEVMODE; no separate call is
    // needed.
    EXPECT_EQ(settings_->attached, &devmode_);
    // The description gives Duplex only None and LongEdge, yet ShortEdge is accepted and read
    // back. The value is not checked against the option list on this path.
    PRINT_FEATURE_OPTION pair{"Duplex", "ShortEdge"};
    DWORD result = 99;
    ASSERT_EQ(model_->SetOption(&pair, &result), S_OK);
    EXPECT_EQ(result, 0u);
    PCSTR option = nullptr;
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "ShortEdge");
    EXPECT_EQ(model_->GetAreaState(6, "Duplex"), 2);
    // The store's refusal comes back unchanged.
    PRINT_FEATURE_OPTION unknown{"Nameless", "First"};
    EXPECT_EQ(model_->SetOption(&unknown, &result), E_FAIL);
    EXPECT_EQ(model_->GetOption("Nameless", &option), E_FAIL);

    // Conflict resolution is refused for more than one pair; without it only the first pair is written.
    PRINT_FEATURE_OPTION pairs[] = {{"Duplex", "None"}, {"Copies", "3"}};
    DWORD written = 0;
    // The TRUE asks for conflict resolution. The call is refused as a whole, before the first pair
    // is written, so Duplex still reads ShortEdge afterwards.
    EXPECT_EQ(model_->SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &result), E_FAIL);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "ShortEdge");
    ASSERT_EQ(model_->SetOptions(nullptr, 0, FALSE, pairs, 2, &written, &result), S_OK);
    // Two pairs went in and one was written, with S_OK all the same. A caller has to look at this
    // count to notice that Copies was left out.
    EXPECT_EQ(written, 1u);
    ASSERT_EQ(model_->GetOption("Duplex", &option), S_OK);
    EXPECT_STREQ(option, "None");
    // The store knows the name Copies, but nothing was ever stored under it, and a name without a
    // value fails to read.
    EXPECT_EQ(model_->GetOption("Copies", &option), E_FAIL);

    const BYTE bytes[] = {0x00, 0xAB, 0x10};
    ASSERT_EQ(model_->SetOptionBinary("Blob", bytes, 3), S_OK);
    ASSERT_EQ(model_->GetOption("Blob", &option), S_OK);
    // Binary values are kept as lower-case hex text, two digits a byte: 00, AB and 10 become
    // "00ab10". The leading zero byte survives, which plain text would cut off.
    EXPECT_STREQ(option, "00ab10");
    BYTE back[3] = {};
    // The length goes in as the room in the buffer, which is exactly the 3 bytes stored.
    DWORD length = 3;
    ASSERT_EQ(model_->GetOptionBinary("Blob", back, &length), S_OK);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);

    // The model hands both numbers to the store as they are. Different values are used so that a
    // mix-up of saving and loading would show.
    model_->SaveSettings(nullptr, 4);
    model_->LoadSettings(nullptr, 5);
    EXPECT_EQ(settings_->saved, 4);
    EXPECT_EQ(settings_->loaded, 5);
    int other = 0;
    // Attaching another DEVMODE moves the existing store to it; the model and its store are not
    // replaced.
    model_->SetOEMDevmode(&other);
    EXPECT_EQ(settings_->attached, &other);
}

TEST_F(DeviceModel_PlugInTest, WithoutAStoreOptionsFailAndStatesAreUnset)
{
    CDeviceModel_PlugIn model(description_.get(), nullptr, nullptr);
    PRINT_FEATURE_OPTION pair{"Duplex", "None"};
    PCSTR option = nullptr;
    // The null result pointer is accepted here: the missing store is reported as E_FAIL without
    // anything being written.
    EXPECT_EQ(model.SetOption(&pair, nullptr), E_FAIL);
    EXPECT_EQ(model.GetOption("Duplex", &option), E_FAIL);
    // A model without a store answers 3 for the state, where the test above gets 2 after setting
    // Duplex.
    EXPECT_EQ(model.GetAreaState(0, "Duplex"), 3);
    // A store is optional but a description is not. A constructor has no result code to return, so
    // a null description throws.
    EXPECT_THROW(CDeviceModel_PlugIn(nullptr, nullptr, nullptr), std::invalid_argument);
}

TEST_F(DeviceModel_PlugInTest, KeysAndArguments)
{
    EXPECT_EQ(model_->MakeAttributeKey("DefaultOption"), "*DefaultOption:");
    EXPECT_EQ(model_->MakeAttributeKey(nullptr), "");
    // The mark "*%*" stands before, between and after the three parts. A null option leaves its
    // place empty, so two marks meet after F, and a feature's attribute gets a different key from
    // that of one of its options.
    EXPECT_EQ(model_->MakeCacheKey("F", nullptr, "DisplayName"), "*%*F*%**%*DisplayName*%*");
    Answer a;
    // Null and empty are told apart throughout: a null key or output pointer gives E_FAIL, while
    // an empty key is looked up as a name that doesn't exist and gives E_INVALIDARG.
    EXPECT_EQ(model_->GetFeatureAttribute("Duplex", nullptr, &a.type, &a.data, &a.size), E_FAIL);
    EXPECT_EQ(model_->GetGlobalAttribute("ColorDevice", &a.type, nullptr, &a.size), E_FAIL);
    EXPECT_EQ(model_->GetAttributeText(nullptr, "", &a.type, &a.data, &a.size), E_INVALIDARG);
    Qvpf::CDDAttribute set;
    EXPECT_EQ(model_->GetGlobalAttributeSet(nullptr, &set), E_FAIL);
    EXPECT_EQ(model_->GetGlobalAttributeSet("", &set), E_INVALIDARG);
}

TEST_F(DeviceModel_PlugInTest, TheContainerCreatesTheDescriptionModelOnceAndReattachesTheDevmode)
{
    Qvpf::CDeviceModelContainer container;
    container.CreatePlugInModel(description_.get(), &devmode_, nullptr);
    Qvpf::CDeviceModel* made = container.GetModel(0);
    ASSERT_NE(made, nullptr);
    PCSTR* features = nullptr;
    DWORD count = 0;
    ASSERT_EQ(made->EnumFeatures(&features, &count), S_OK);
    ASSERT_GT(count, 0u);
    EXPECT_STREQ(features[0], "RESDLL");
    int other = 0;
    // The second call brings another DEVMODE but must keep the model. Pointers handed out by
    // GetModel, such as made, would dangle if it were replaced.
    container.CreatePlugInModel(description_.get(), &other, nullptr);
    EXPECT_EQ(container.GetModel(0), made) << "a filled kind is never replaced";
}

}  // namespace

// The sample model names everything a sheet, a message or "qvhost describe" shows: every listed feature and every
// option of one has a display name, read from a resource id or from "*Name:". The Unidrv core's own features would
// have none (its helper answers no attributes), so the description names each core feature it lists.
namespace qvtest {
namespace {

using SampleDisplayNamesTest = SampleManagerTest;

TEST_F(SampleDisplayNamesTest, EveryFeatureAndOptionHasADisplayName)
{
    // The fallback name counts as unnamed as well. The description model answers "unknown" with
    // S_OK, so neither the result code nor a test for empty text would find the gap.
    auto unnamed = [](const std::u16string& name) { return name.empty() || name == u"unknown"; };
    std::vector<std::string> features;
    ASSERT_EQ(Manager().EnumFeatures(&features), S_OK);
    // The description's features and the core's: far more than a handful, so a listing that came back short
    // does not pass for a named one.
    ASSERT_GT(features.size(), 200u);
    for (const std::string& feature : features) {
        std::u16string name;
        // The result code is ignored on purpose of the check below: name is new and empty in each
        // pass, so a call that writes nothing is reported as unnamed.
        Manager().GetFeatureDisplayName(feature, &name);
        EXPECT_FALSE(unnamed(name)) << feature << ": \"" << Qvpf::WideToUtf8(name) << "\"";
        std::vector<std::string> options;
        // A feature whose options can't be listed is skipped only for its options; its own name
        // has already been checked above.
        if (FAILED(Manager().EnumOptions(feature, &options, 0))) continue;
        for (const std::string& option : options) {
            std::u16string optionName;
            Manager().GetOptionDisplayName(feature, option, &optionName);
            EXPECT_FALSE(unnamed(optionName))
                << feature << "=" << option << ": \"" << Qvpf::WideToUtf8(optionName) << "\"";
        }
    }
}

}  // namespace
}  // namespace qvtest
