// The favourites store over a real data manager on a small description, with the favourites printer of the test
// root (its store key is known): creating and migrating the store, the order and its repair, writing, reading,
// renaming and deleting favourites, the features a favourite holds, and the header and footer values a
// favourite is checked against when it is applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/facade/DataMgr.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/util/TextConversion.h"
#include "support/CoreFixture.h"
#include "support/MemorySettings.h"
#include "support/ModelFolder.h"
#include "support/StoreFault.h"
#include "ui/tabs/favorites/FavoriteRegInfo.h"
#include "ui/tabs/favorites/UICmd_Favorite.h"

namespace qvtest {
namespace {

using Qvpf::CCurrentUserRegAccess;
using Qvpf::CUICmd_Favorite;
using Qvpf::FeatureList;
using Names = std::vector<std::u16string>;

// The path is relative to HKEY_CURRENT_USER and has to equal the one the store works out for the
// printer of FavouritesPrinter(), because the tests plant and read keys here directly. The key
// itself holds "DriverVersion", and each favourite is a sub-key below it.
constexpr char16_t kStore[] = u"Software\\QV Test Model\\QV Sample:00000000-0000-0000-0000-000000000001\\Favorite";

// One feature for each rule of the stored-feature filter, the header and footer features, and the built-ins:
// "Standard", "Previous" and "Office", whose settings are "*Duplex:" "Long", A3 paper onto A4 and a comment.
constexpr char kFavoriteModel[] = R"(*ModelName: "Favourites"
*MasterUnits: PAIR(1200, 1200)
*Feature: PDLKind
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: PCL
    *Option: PCL
    *Option: RKQ
}
*Feature: IsEnableChangeHF
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DefaultOption: False
    *Option: False
    *Option: True
}
*Feature: Duplex
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: None
    *Option: None
    *Option: Long
}
*Feature: Trigger
{
    *OEMDataType: PRINTERDATA
    *InvocationFeature: True
    *InputType: PickOne
    *DefaultOption: Idle
    *Option: Idle
    *Option: Run
}
*Feature: Scratch
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *DefaultOption: S0
    *Option: S0
}
*Feature: Mapped
{
    *GPDKeywordMap: Orientation
    *InputType: PickOne
    *DefaultOption: M0
    *Option: M0
}
*Feature: Installed
{
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
}
*Feature: Owner
{
    *OEMDataType: EXTERNAL
    *InputType: PickOne
    *DefaultOption: Nobody
    *Option: Nobody
}
*Feature: Booklet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: WarningDisplaying
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *DefaultOption: Show
    *Option: Show
}
*Feature: Sealweave
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
}
*Feature: JobPassword
{
    *OEMDataType: PRINTERDATA
    *Security: Encrypt
    *InputType: Text
    *DataType: STR(8)
    *DefaultOption: ""
}
*Feature: SelectedFormType
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DefaultOption: Device
    *Option: Device
    *Option: Shared
}
*Feature: SpecifyZoomValue
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(8)
    *DefaultOption: "100"
}
*Feature: UserText
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(32)
}
*Feature: PaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *GPDKeywordMap: PaperSize
    *Option: A4
    {
        *Name: "A4"
        *GPDKeywordMap: A4
        *dmPaperSize: 9
        *rcRegisterNameID: "A4"
        *PageDimensions: PAIR(9921, 14031)
        *PrintableOrigin: PAIR(200, 200)
        *PrintableArea: PAIR(9521, 13631)
    }
    *Option: A3
    {
        *Name: "A3"
        *GPDKeywordMap: A3
        *dmPaperSize: 8
        *rcRegisterNameID: "A3"
        *PageDimensions: PAIR(14031, 19843)
        *PrintableOrigin: PAIR(200, 200)
        *PrintableArea: PAIR(13631, 19443)
    }
}
*Feature: SpecialPagesSummary
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *DataType: BYTE(8)
}
*Feature: FavoriteDefaultList
{
    *OEMDataType: NODATA
    *InputType: PickOne
    *DefaultOption: Standard
    *Option: Standard { *Name: "Standard" }
    *Option: Previous { *Name: "Previous" }
    *Option: Office
    {
        *Name: "Office"
        *Comment: "Two-sided A3 pages on A4"
        *Duplex: Long
        *PaperSize: A3
        *OutputPaperSize: A4
    }
}
)";

// A switch and a position for each header and footer item, and the five font features.
std::string HeaderFooterFeatures()
{
    // The first option doubles as the default, so the list must not be empty.
    // choice("HFDateToPrint", {"Off", "On"}) yields "*DefaultOption: Off" followed by the two
    // options, and the tests rely on "Off" and "TopLeft" being the defaults.
    auto choice = [](const std::string& name, const std::vector<std::string>& options) {
        std::string text = "*Feature: " + name + "\n{\n    *OEMDataType: PRINTERDATA\n    *InputType: PickOne\n";
        text += "    *DefaultOption: " + options.front() + "\n";
        for (const std::string& option : options) text += "    *Option: " + option + "\n";
        return text + "}\n";
    };
    std::string text;
    // Six items with a switch and a position give 12 features, and the font and its four
    // attributes add 5. FeaturesToSave counts on this total of 17, so an item added here changes
    // the number there.
    for (const char* item : {"UserName", "UserID", "DocName", "PageNumber", "Date", "Time"}) {
        text += choice(std::string("HF") + item + "ToPrint", {"Off", "On"});
        text += choice(std::string("HF") + item + "Position", {"TopLeft", "TopRight", "BottomLeft"});
    }
    // The font has no default option on purpose: Model then sets it to the empty text, which is
    // the state in which the description's own font counts as the one in effect.
    text += "*Feature: HFFont\n{\n    *OEMDataType: PRINTERDATA\n    *InputType: Text\n    *DataType: STR(32)\n}\n";
    for (const char* font : {"HFFontSize", "HFFontBold", "HFFontItalic", "HFFontColor"})
        text += choice(font, {"A", "B"});
    return text;
}

// The manager can play a driver package customised by the administrator.
class FavoriteModelMgr : public Qvpf::CDeviceModelMgr {
public:
    // The flag is read at call time, so a test can switch it on a live manager. It has to be set
    // before the CUICmd_Favorite that creates the store, because the choice of built-ins is made
    // at that point: with true, "Office" is left out.
    bool IsCustomizedDriver() override { return customized; }
    bool customized = false;
};

// The description's strings: 20540 names the header and footer font in effect when none is set.
class FavoriteDataMgr : public Qvpf::CDataMgr {
public:
    using Qvpf::CDataMgr::LoadDescriptionString;
    bool LoadDescriptionString(DWORD id, std::u16string* text) override
    {
        // Any other id fails and leaves the text as it was, so a lookup of an unexpected string
        // shows up as a missing string and not as "Sans".
        if (id != 20540) return false;
        *text = u"Sans";
        return true;
    }
};

// A favourite's values from a map, as the tabs' registry source or the edit dialog's file gives them.
class MapSource : public Qvpf::IFavoriteInterfaceForCstMsg {
public:
    // The map is taken by value and moved in, so the source stays valid after the caller's map
    // changes or goes.
    explicit MapSource(std::map<std::string, std::u16string> values) : values_(std::move(values)) {}
    // False means that the favourite does not hold the feature, which differs from holding it with
    // an empty text. The header and footer cases depend on that difference, and the output is left
    // untouched when the feature is missing.
    bool GetValue(const std::string& feature, std::u16string* value) override
    {
        auto found = values_.find(feature);
        if (found == values_.end()) return false;
        *value = found->second;
        return true;
    }

private:
    std::map<std::string, std::u16string> values_;
};

// A data manager over one description, with every stored feature at its default.
struct Model {
    // The order matters: the manager gets its description, core helper, devmode and settings
    // before Initialize, and the data manager is connected before the defaults are read through
    // it. The manager and the data manager are given plain pointers, so the Model must outlive
    // whatever uses them.
    Model(ModelFolder& folder, const std::string& text, const std::string& file, IPrintCoreHelperUni* uni,
          PDEVMODEW devmode, HANDLE printer)
    {
        description = folder.Load(text, file);
        manager = std::make_unique<FavoriteModelMgr>();
        manager->SetDeviceDescription(description.get());
        manager->SetCoreHelperUni(uni);
        manager->SetPublicDevmode(devmode);
        auto store = std::make_unique<MemorySettings>(AllFeatures(text));
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards. It
        // lets Set reach the settings while the manager holds them.
        settings = store.get();
        manager->SetSettingsStore(std::move(store));
        EXPECT_EQ(manager->Initialize(1), S_OK);
        manager->SetPrinter(printer);
        data.SetDeviceModelMgr(manager.get());
        for (const std::string& name : AllFeatures(text)) {
            // A feature without "DefaultOption", such as UserText or HFFont, leaves this list
            // empty and is set to the empty text. The others take the first entry, for example
            // "None" for Duplex.
            std::vector<std::string> defaults;
            data.GetFeatureAttribute(name, "DefaultOption", &defaults);
            Set(name, defaults.empty() ? "" : defaults.front());
        }
    }
    // Members are destroyed in reverse order of declaration, which would take the data manager
    // first. Resetting here takes the manager down while the data manager and the description it
    // was given still exist.
    ~Model() { manager.reset(); }

    // Finds the names by scanning the description text, independently of the parser under test.
    // The result is a set, so names come out sorted and a repeated one counts once.
    static std::set<std::string> AllFeatures(const std::string& text)
    {
        std::set<std::string> names;
        // The asterisk and the colon are both part of the search text, so "*InvocationFeature:
        // True" and "*Featuretype: PRINTER_PROPERTY" are not taken for features.
        for (size_t at = text.find("*Feature: "); at != std::string::npos; at = text.find("*Feature: ", at + 1)) {
            // The marker "*Feature: " is 10 characters long. The name runs from there to the next
            // blank or line end, so "*Feature: Duplex" followed by a new line gives "Duplex".
            size_t start = at + 10;
            names.insert(text.substr(start, text.find_first_of(" \n", start) - start));
        }
        return names;
    }
    // Changes the value in effect, as opposed to a value stored in a favourite. A failed ASSERT
    // leaves just this helper, so the calling test goes on after the failure is recorded.
    void Set(const std::string& feature, const std::string& option)
    {
        ASSERT_EQ(settings->SetValue(nullptr, 0, feature.c_str(), option.c_str()), S_OK) << feature;
    }

    // Declared ahead of the manager, which keeps a plain pointer to it, so that it is destroyed
    // after the manager.
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<FavoriteModelMgr> manager;
    MemorySettings* settings = nullptr;
    FavoriteDataMgr data;
};

// Each test gets an opened core, a printer whose store path is known, and a model with all
// features at their defaults. The tests act through CUICmd_Favorite or CFavoriteRegInfo and check
// the outcome by reading the registry directly, so that a wrong write cannot be hidden by an
// equally wrong read. No store is made here: it comes into being with the first CUICmd_Favorite of
// a test, which leaves room to plant an older or damaged one before that.
class FavoriteStoreTest : public CoreFixture {
protected:
    void SetUp() override
    {
        // The core comes first and the printer second, because NewModel passes on the core's
        // helper and devmode and the printer handle.
        Open(qvp::CoreKind::Unidrv);
        printer_ = FavouritesPrinter();
        ASSERT_NE(printer_, nullptr);
        model_ = NewModel(kFavoriteModel + HeaderFooterFeatures(), "favourites.dxd");
    }
    void TearDown() override
    {
        // Taken down in reverse: the model holds the printer handle and the core's helper, so it
        // has to go before both.
        model_.reset();
        printer_.reset();
        CoreFixture::TearDown();
    }
    // The model shares printer, core and folder with the fixture's own. Two models made here
    // therefore work on the same registry store and differ in description and settings alone, and
    // each needs a file name of its own.
    std::unique_ptr<Model> NewModel(const std::string& text, const std::string& file)
    {
        return std::make_unique<Model>(folder_, text, file, uni_, core_->Devmode(), printer_.get());
    }
    Qvpf::IDataMgr* Data() { return &model_->data; }

    // A favourite's sub-key is named by the hexadecimal text of its name, four digits for each
    // UTF-16 unit: "MX" is 004d0058. A backslash in a name can thus not split the key path.
    static std::u16string Hex(const std::u16string& name) { return Qvpf::WideToHexText(name); }
    // An empty name stands for the store's own key, where "DriverVersion" is kept. The inner
    // parentheses are needed: they make the right side a string, as two character arrays cannot be
    // added.
    static CCurrentUserRegAccess Key(const std::u16string& name = {})
    {
        return CCurrentUserRegAccess(name.empty() ? std::u16string(kStore) : kStore + (u"\\" + Hex(name)));
    }
    // A missing value reads as "(none)", so that it can be told from a stored empty text. A user
    // favourite's empty comment reads as "", while an elided default reads as "(none)".
    static std::u16string Value(const std::u16string& name, const std::u16string& value)
    {
        std::u16string text;
        return Key(name).GetString(value, &text) ? text : u"(none)";
    }
    static Names SubKeyNames()
    {
        Names names;
        Key().EnumSubKeys(&names);
        std::sort(names.begin(), names.end());
        return names;
    }
    // A favourite written straight into the registry, as another program or an older driver leaves it.
    static void Plant(const std::u16string& name, const char16_t* order, const char16_t* comment = u"")
    {
        // A null order or comment leaves that value out altogether. The empty default comment is
        // still written, so a favourite planted without an order gets its sub-key from the
        // comment, and the migration does not take it for one without a comment.
        if (order) {
            ASSERT_TRUE(Key(name).SetString(u"Order", order));
        }
        if (comment) {
            ASSERT_TRUE(Key(name).SetString(u"Comment", comment));
        }
    }
    // Orders of the names, as stored.
    static std::vector<std::u16string> Orders(const Names& names)
    {
        std::vector<std::u16string> orders;
        for (const auto& name : names) orders.push_back(Value(name, u"Order"));
        return orders;
    }
    // Uses a new command object for each call, so the result comes from the registry and not from
    // what an earlier object remembers. Listing also writes: it renumbers a damaged order, so raw
    // orders must be read before this call if they matter.
    Names List()
    {
        Names names;
        CUICmd_Favorite(Data()).ListFavorites(&names);
        return names;
    }
    // A user favourite made as the save dialog makes one.
    void Create(const std::u16string& name)
    {
        // The new favourite goes to the end: in a fresh store with the built-ins at 0, 1 and 2 the
        // first one gets order 3. The empty comment is written as well, since a user favourite is
        // expected to have one.
        CUICmd_Favorite store(Data());
        ASSERT_TRUE(store.AppendOrder(name));
        ASSERT_TRUE(store.SetFavoriteComment(name, u""));
    }

    ModelFolder folder_{u"C:\\Favourites\\"};
    qvp::ScopedPrinter printer_;
    // Declared last so that it goes first should TearDown not have run: it refers to the printer
    // and to the description loaded through the folder.
    std::unique_ptr<Model> model_;
};

TEST_F(FavoriteStoreTest, FirstUseCreatesTheStoreWithTheBuiltIns)
{
    struct Case {
        bool customized;
        Names builtIns;
    } cases[] = {
        {false, {u"Standard", u"Previous", u"Office"}},
        {true, {u"Standard", u"Previous"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customized);
        // Deleting a key that does not exist returns an error, and in the first round there is no
        // store yet, hence the check before the deletion. In the second round the store of the
        // first must go, or the built-ins would not be created anew.
        ASSERT_TRUE(Key().KeyExists() ? RegDeleteTreeW(HKEY_CURRENT_USER, kStore) == ERROR_SUCCESS : true);
        model_->manager->customized = c.customized;
        // Construction alone creates the store. The version and the built-ins are checked with no
        // further write in between.
        CUICmd_Favorite store(Data());
        EXPECT_EQ(Value({}, u"DriverVersion"), u"6.9.6.1");
        Names builtIns;
        store.ListBuiltInFavorites(&builtIns);
        EXPECT_EQ(builtIns, c.builtIns);
        EXPECT_EQ(List(), c.builtIns);
        std::vector<std::u16string> expected;
        // The built-ins are numbered from 0 in the order they are listed, so the orders are "0",
        // "1", "2", or "0", "1" for the customised driver.
        for (size_t i = 0; i < c.builtIns.size(); ++i) expected.push_back(Qvpf::Utf8ToWide(std::to_string(i)));
        EXPECT_EQ(Orders(c.builtIns), expected);
        // A built-in's sub-key holds its place only.
        std::vector<std::u16string> values;
        ASSERT_TRUE(Key(u"Standard").EnumValueNames(&values));
        EXPECT_EQ(values, std::vector<std::u16string>{u"Order"});
        EXPECT_EQ(store.CountFavorites(), c.builtIns.size());
    }
}

TEST_F(FavoriteStoreTest, AStoreOfAnOlderLayoutIsMigrated)
{
    // No "DriverVersion": "Old" has no comment and goes, "Mine" stays, "Standard" keeps its sub-key, the other
    // built-ins are appended.
    Plant(u"Old", u"0", nullptr);
    Plant(u"Mine", u"1", u"kept");
    Plant(u"Standard", u"2", nullptr);
    // The constructor migrates, so the planted keys must be in place before it. "Standard" has no
    // comment either but survives where "Old" does not, because it is a built-in.
    CUICmd_Favorite store(Data());
    EXPECT_EQ(Value({}, u"DriverVersion"), u"6.9.6.1");
    EXPECT_FALSE(store.FavoriteExists(u"Old"));
    EXPECT_EQ(List(), (Names{u"Mine", u"Standard", u"Previous", u"Office"}));
    // The orders close up after the deletion: "Mine" goes from 1 to 0 and "Standard" from 2 to 1,
    // then "Previous" and "Office" are appended at 2 and 3.
    EXPECT_EQ(Orders({u"Mine", u"Standard", u"Previous", u"Office"}), (Names{u"0", u"1", u"2", u"3"}));
    EXPECT_EQ(Value(u"Mine", u"Comment"), u"kept");
}

TEST_F(FavoriteStoreTest, ListingRepairsADamagedOrderAndDeletesNothing)
{
    struct Planted {
        const char16_t* name;
        const char16_t* order;  // null: no "Order" value
    };
    // How the stored text is read decides the sorting. "junk" counts as 0 and "0x4" as 4, so with
    // C at 3 the result is A, C, B. "-1" comes after 3, not before it. Two favourites at 3 are
    // both kept, A ahead of B.
    struct Case {
        const char* what;
        std::vector<Planted> planted;
        Names listed;  // the user favourites, after the built-ins' 0, 1, 2
    } cases[] = {
        {"a gap past the end", {{u"A", u"3"}, {u"B", u"4"}, {u"C", u"8"}}, {u"A", u"B", u"C"}},
        {"two in one place", {{u"A", u"3"}, {u"B", u"3"}}, {u"A", u"B"}},
        {"text that is no number, hexadecimal text",
         {{u"A", u"junk"}, {u"B", u"0x4"}, {u"C", u"3"}},
         {u"A", u"C", u"B"}},
        {"a negative order", {{u"A", u"-1"}, {u"B", u"3"}}, {u"B", u"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is not checked, because in the first round there is no key to delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, kStore);
        // The temporary object creates a store of the current layout. Without it the planted
        // favourites would sit in a store with no "DriverVersion" and go through the migration
        // instead of the repair.
        CUICmd_Favorite{Data()};  // the built-ins at 0, 1, 2
        for (const Planted& p : c.planted) Plant(p.name, p.order);
        Names expected = {u"Standard", u"Previous", u"Office"};
        // Text that reads as 0 sorts before the built-ins' 0, in enumeration order after the built-ins.
        Names listed = List();
        // Where a favourite read as 0 lands among the built-ins is not the point here, so the
        // built-ins are filtered out and just the relative order of the users' favourites is
        // compared.
        Names users(listed.begin(), listed.end());
        users.erase(std::remove_if(users.begin(), users.end(),
                                   [&](const std::u16string& n) {
                                       return std::find(expected.begin(), expected.end(), n) != expected.end();
                                   }),
                    users.end());
        EXPECT_EQ(users, c.listed);
        ASSERT_EQ(listed.size(), expected.size() + c.planted.size()) << "nothing deleted, nothing hidden";
        std::vector<std::u16string> orders;
        for (size_t i = 0; i < listed.size(); ++i) orders.push_back(Qvpf::Utf8ToWide(std::to_string(i)));
        // Read from the registry after the listing, which shows that the repair was written back.
        // With A, B and C planted at 3, 4 and 8, C is stored as 5 afterwards.
        EXPECT_EQ(Orders(listed), orders) << "renumbered 0 to n-1";
        EXPECT_EQ(List(), listed) << "the same order the next time";
    }
}

TEST_F(FavoriteStoreTest, RepairTable)
{
    // Three favourites alone in a store of the current layout, as the tests of the order give them.
    struct Case {
        // The cases trace to 0, 1, 2 each time: orders 0, 1, 5 move C from 5 to 2; with A and B
        // both at 1 and C at 0, C stays and A and B take 1 and 2; a missing order reads as 0, so C
        // passes A at 1 and B at 2.
        const char* what;
        std::vector<std::pair<const char16_t*, const char16_t*>> planted;
        Names listed;
    } cases[] = {
        {"orders 0, 1, 5", {{u"A", u"0"}, {u"B", u"1"}, {u"C", u"5"}}, {u"A", u"B", u"C"}},
        {"equal orders list both", {{u"A", u"1"}, {u"B", u"1"}, {u"C", u"0"}}, {u"C", u"A", u"B"}},
        {"a missing order sorts first", {{u"A", u"1"}, {u"B", u"2"}, {u"C", nullptr}}, {u"C", u"A", u"B"}},
    };
    model_->manager->customized = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, kStore);
        // The version marks the store as current. Opening it then neither migrates it nor adds the
        // built-ins, and the listing holds just the planted three.
        ASSERT_TRUE(Key().SetString(u"DriverVersion", u"6.9.6.1"));
        for (const auto& [name, order] : c.planted) Plant(name, order);
        EXPECT_EQ(List(), c.listed);
        EXPECT_EQ(Orders(c.listed), (Names{u"0", u"1", u"2"}));
        CUICmd_Favorite store(Data());
        // Appending is tested after the repair, because the next place follows from the orders
        // then stored: 0, 1 and 2 are taken, so D gets 3.
        ASSERT_TRUE(store.AppendOrder(u"D"));
        EXPECT_EQ(Value(u"D", u"Order"), u"3") << "a new favourite takes a place of its own";
    }
}

TEST_F(FavoriteStoreTest, ADeletionOfTheSaveDialogsLeavesEveryFavourite)
{
    for (const char16_t* name : {u"A", u"B", u"C"}) Create(name);
    // Made after the three favourites, so that its list includes them: three built-ins and A, B, C
    // make 6 entries.
    Qvpf::CFavoriteRegInfo info(printer_.get());
    size_t index = 0;
    ASSERT_TRUE(info.FindIndex(u"B", &index));
    EXPECT_EQ(info.GetName(index), u"B");
    const size_t before = info.Count();
    ASSERT_TRUE(info.DeleteFavorite(u"B"));
    EXPECT_EQ(info.Count(), before - 1);
    EXPECT_FALSE(info.FindIndex(u"B", &index));
    // The old count is now past the end, and such an index gives an empty name instead of reading
    // beyond the list.
    EXPECT_EQ(info.GetName(before), u"");
    // A, B and C had 3, 4 and 5. This deletion leaves the gap at 4, so the check has to come
    // before List(), which would close it by moving C to 4.
    EXPECT_EQ(Orders({u"A", u"C"}), (Names{u"3", u"5"})) << "the others keep their places";
    EXPECT_EQ(List(), (Names{u"Standard", u"Previous", u"Office", u"A", u"C"}));
    EXPECT_FALSE(info.DeleteFavorite(u"B")) << "nothing left to delete";
}

TEST_F(FavoriteStoreTest, DefaultsAreNotStoredAndBuiltInsRefuseWrites)
{
    Create(u"Mine");
    CUICmd_Favorite store(Data());
    ASSERT_TRUE(store.SaveFavoriteValue(u"Mine", "Duplex", u"Long"));
    EXPECT_EQ(Value(u"Mine", u"Duplex"), u"Long");
    // Storing the default removes the value instead of writing "None". A missing value then reads
    // back as the default, so no information is lost.
    ASSERT_TRUE(store.SaveFavoriteValue(u"Mine", "Duplex", u"None"));
    EXPECT_EQ(Value(u"Mine", u"Duplex"), u"(none)") << "the default deletes the stored value";
    ASSERT_TRUE(store.SaveFavoriteValue(u"Mine", "UserText", u"")) << "no default: only the empty text is elided";
    EXPECT_EQ(Value(u"Mine", u"UserText"), u"(none)");
    ASSERT_TRUE(store.SaveFavoriteValue(u"Mine", "UserText", u"x"));
    EXPECT_EQ(Value(u"Mine", u"UserText"), u"x");

    // One expected result for each kind of write. "Previous" accepts values, as it is filled by
    // the program, but keeps its name, its comment and its existence; the other built-ins and a
    // name that does not exist refuse all of them.
    struct Case {
        const char16_t* name;
        bool values, comment, rename, remove;
    } cases[] = {
        {u"Previous", true, false, false, false},
        {u"Standard", false, false, false, false},
        {u"Office", false, false, false, false},
        {u"Nobody", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Qvpf::WideToUtf8(c.name));
        EXPECT_EQ(store.SaveFavorite(c.name), c.values);
        EXPECT_EQ(store.SaveFavoriteValue(c.name, "Duplex", u"Long"), c.values);
        // Beyond the feature's own value, this call stores the same text as "SelectedFormName" and
        // a "SelectedFormType" with it, which is checked on "Previous" below.
        EXPECT_EQ(store.SavePaperSizeValue(c.name, "Duplex", u"Long"), c.values);
        EXPECT_EQ(store.SetFavoriteComment(c.name, u"x"), c.comment);
        EXPECT_EQ(store.RenameFavorite(c.name, u"Renamed"), c.rename);
        EXPECT_EQ(store.DeleteFavorite(c.name), c.remove);
    }
    EXPECT_EQ(Value(u"Previous", u"Duplex"), u"Long");
    EXPECT_EQ(Value(u"Previous", u"SelectedFormName"), u"Long");
    // "Device" is the default of this feature and is stored all the same: the form type written
    // along with a paper size is not dropped as SaveFavoriteValue drops a default.
    EXPECT_EQ(Value(u"Previous", u"SelectedFormType"), u"Device");
    EXPECT_EQ(Value(u"Standard", u"Duplex"), u"(none)");
    // Starting a save removes the values of the last one, so that a feature now at its default
    // does not keep an old value. The place in the order must survive, as the check of "1" shows.
    EXPECT_TRUE(store.SaveFavorite(u"Previous"));
    EXPECT_EQ(Value(u"Previous", u"Duplex"), u"(none)") << "cleared for the next values";
    EXPECT_EQ(Value(u"Previous", u"Order"), u"1");
}

TEST_F(FavoriteStoreTest, OnlyFeaturesOfTheListAreWritten)
{
    Create(u"Mine");
    // Value by value, and within a save, which keeps the favourite's key open for its values.
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "in a save" : "alone");
        // A new object for each round, so that the round without a save does not share a key held
        // open by the other.
        CUICmd_Favorite store(Data());
        if (saving) {
            ASSERT_TRUE(store.SaveFavorite(u"Mine"));
        }
        // An imported section named like the store's own values reaches the commit as a feature.
        for (const char* name : {"Order", "Comment", "SelectedFormName", "NoSuchFeature", "JobPassword"}) {
            // Accepting "Order" would replace the favourite's place, 3, by 9, and "Comment" would
            // overwrite its comment. "JobPassword" is a real feature of the model but a secret, so
            // it is refused like an unknown name.
            EXPECT_FALSE(store.SaveFavoriteValue(u"Mine", name, u"9")) << name;
            EXPECT_FALSE(store.SavePaperSizeValue(u"Mine", name, u"9")) << name;
        }
        EXPECT_TRUE(store.SaveFavoriteValue(u"Mine", "Duplex", u"Long"));
        EXPECT_EQ(Value(u"Mine", u"Duplex"), u"Long");
        EXPECT_TRUE(store.SaveFavoriteValue(u"Mine", "Duplex", u"None"));
        EXPECT_EQ(Value(u"Mine", u"Duplex"), u"(none)");
        EXPECT_EQ(Value(u"Mine", u"Order"), u"3");
        // The empty text, and not "(none)", shows that the comment is still there after the
        // clearing at the start of a save.
        EXPECT_EQ(Value(u"Mine", u"Comment"), u"");
        EXPECT_EQ(Value(u"Mine", u"JobPassword"), u"(none)");
    }
}

TEST_F(FavoriteStoreTest, ASaveEndsWhenItsFavouriteGoes)
{
    Create(u"Mine");
    CUICmd_Favorite store(Data());
    // From here on the object holds the key of "Mine" open. The rename has to end that save, or a
    // later value under the old name could reach a key that no longer stands for a favourite.
    ASSERT_TRUE(store.SaveFavorite(u"Mine"));
    ASSERT_TRUE(store.RenameFavorite(u"Mine", u"Yours"));
    EXPECT_FALSE(store.SaveFavoriteValue(u"Mine", "Duplex", u"Long")) << "the old name is gone";
    // The refused write must not bring the old sub-key back, as creating it on demand would leave
    // a favourite without order or comment.
    EXPECT_FALSE(Key(u"Mine").KeyExists());
    // A second save is opened under the new name, because the deletion is to be tested with a key
    // held open as well.
    ASSERT_TRUE(store.SaveFavorite(u"Yours"));
    ASSERT_TRUE(store.DeleteFavorite(u"Yours"));
    EXPECT_FALSE(store.SaveFavoriteValue(u"Yours", "Duplex", u"Long"));
    EXPECT_FALSE(Key(u"Yours").KeyExists());
}

TEST_F(FavoriteStoreTest, ReadingFavouriteValues)
{
    Create(u"Mine");
    CUICmd_Favorite store(Data());
    ASSERT_TRUE(store.SaveFavoriteValue(u"Mine", "Duplex", u"Long"));
    // The call returns true when the favourite has a value of its own. Otherwise it returns false,
    // but still hands out the default and sets isDefault, so a false result alone does not mean
    // that the outputs are unusable.
    struct Case {
        const char16_t* name;
        const char* feature;
        bool result;
        const char16_t* value;
        bool isDefault;
    } cases[] = {
        {u"Mine", "Duplex", true, u"Long", false},
        {u"Mine", "SelectedFormType", false, u"Device", true},
        {u"Office", "Duplex", true, u"Long", false},
        {u"Office", "SelectedFormType", false, u"Device", true},
        // A3 onto A4 with the same margins: 69.8 % across, 70.1 % along, rounded: 70.
        {u"Office", "SpecifyZoomValue", true, u"70", false},
        {u"Standard", "SpecifyZoomValue", false, u"100", true},
        {u"Previous", "Duplex", false, u"None", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Qvpf::WideToUtf8(c.name) + " " + c.feature);
        std::u16string value = u"unset";
        // Starts as the opposite of what is expected, so a call that does not write the output
        // fails the check.
        bool isDefault = !c.isDefault;
        EXPECT_EQ(store.LoadFavoriteValue(c.name, c.feature, &value, &isDefault), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(isDefault, c.isDefault);
    }
    // A byte array's default is the hexadecimal text of its bytes: an empty record of eight bytes.
    EXPECT_EQ(store.GetDefaultValue("SpecialPagesSummary"), u"0000000000000000");

    std::u16string value = u"unset";
    bool isDefault = false;
    // An unknown favourite also returns false, but in contrast to a default nothing is written. A
    // caller has to initialise its variables to tell the two apart.
    EXPECT_FALSE(store.LoadFavoriteValue(u"Nobody", "Duplex", &value, &isDefault));
    EXPECT_EQ(value, u"unset") << "an unknown favourite leaves the outputs";

    FeatureList features;
    ASSERT_TRUE(store.LoadFavoriteSettings(u"Office", &features));
    // "Office" also has the attributes Name, Comment and OutputPaperSize. They are no features of
    // the list and are left out, although OutputPaperSize takes part in the zoom value above.
    EXPECT_EQ(features, (FeatureList{"Duplex", "PaperSize"})) << "the features of the list it has attributes of";
    ASSERT_TRUE(store.LoadFavoriteSettings(u"Mine", &features));
    EXPECT_EQ(features, (FeatureList{"Duplex"})) << "\"Order\" and \"Comment\" are no features";

    std::u16string comment;
    ASSERT_TRUE(store.GetFavoriteComment(u"Office", &comment));
    EXPECT_EQ(comment, u"Two-sided A3 pages on A4");
    // The percent signs must come back unchanged: a comment is plain text and not a format string.
    ASSERT_TRUE(store.SetFavoriteComment(u"Mine", u"100% of %s"));
    ASSERT_TRUE(store.GetFavoriteComment(u"Mine", &comment));
    EXPECT_EQ(comment, u"100% of %s");
    Names usable;
    store.ListUsableFavorites(&usable);
    // The built-ins are left out here, even "Office" with settings of its own, so the one user
    // favourite is the whole list.
    EXPECT_EQ(usable, Names{u"Mine"});
}

TEST_F(FavoriteStoreTest, DeletingAndRenaming)
{
    for (const char16_t* name : {u"A", u"B", u"C"}) Create(name);
    CUICmd_Favorite store(Data());
    ASSERT_TRUE(store.DeleteFavorite(u"B"));
    EXPECT_EQ(List(), (Names{u"Standard", u"Previous", u"Office", u"A", u"C"}));
    // C has moved from 5 to 4 and closed the gap that B left, in contrast to a deletion through
    // CFavoriteRegInfo, which keeps the gap until the next listing.
    EXPECT_EQ(Orders({u"A", u"C"}), (Names{u"3", u"4"}));
    EXPECT_FALSE(store.DeleteFavorite(u"B"));

    ASSERT_TRUE(store.SaveFavoriteValue(u"A", "Duplex", u"Long"));
    ASSERT_TRUE(store.SetFavoriteComment(u"A", u"note"));
    // The rename keeps the place in the order and carries over the values and the comment: Z
    // stands where A stood, ahead of C.
    ASSERT_TRUE(store.RenameFavorite(u"A", u"Z"));
    EXPECT_EQ(List(), (Names{u"Standard", u"Previous", u"Office", u"Z", u"C"}));
    EXPECT_EQ(Value(u"Z", u"Duplex"), u"Long");
    EXPECT_EQ(Value(u"Z", u"Comment"), u"note");
    EXPECT_FALSE(store.RenameFavorite(u"Z", u"C")) << "the new name exists";
    EXPECT_FALSE(store.RenameFavorite(u"Z", u"Office")) << "a built-in's name";

    // The list must name each stored favourite exactly once, built-ins included. The two refused
    // calls below cover a list of the right length with C twice and Z missing, and one that is too
    // short.
    ASSERT_TRUE(store.ReorderFavorites({u"C", u"Z", u"Office", u"Previous", u"Standard"}));
    EXPECT_EQ(List(), (Names{u"C", u"Z", u"Office", u"Previous", u"Standard"}));
    EXPECT_FALSE(store.ReorderFavorites({u"C", u"C", u"Office", u"Previous", u"Standard"}));
    EXPECT_FALSE(store.ReorderFavorites({u"C", u"Z"}));
}

TEST_F(FavoriteStoreTest, FailedDeletionsAndCopiesChangeNothing)
{
    for (const char16_t* name : {u"A", u"B", u"C"}) Create(name);
    CUICmd_Favorite store(Data());
    // A key with a key below it cannot be deleted.
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kStore) + u"\\" + Hex(u"B") + u"\\Below").SetString(u"x", u"y"));
    EXPECT_FALSE(store.DeleteFavorite(u"B"));
    // A deletion that fails must not renumber: B is still there, so closing its place would give
    // it and C the same order.
    EXPECT_EQ(Orders({u"A", u"B", u"C"}), (Names{u"3", u"4", u"5"}));

    ASSERT_TRUE(store.SaveFavoriteValue(u"A", "Duplex", u"Long"));
    ASSERT_TRUE(store.SaveFavoriteValue(u"A", "UserText", u"t"));
    // A now holds four values: "Order", "Comment", "Duplex" and "UserText". The third name in
    // enumeration order is chosen for the fault, so that a copy in that order has already written
    // two values when it fails. The size check guards the index 2.
    std::vector<std::u16string> values;
    ASSERT_TRUE(Key(u"A").EnumValueNames(&values));
    ASSERT_GE(values.size(), 3u);
    {
        // The fault lasts for this block, so the checks after it read the registry undisturbed.
        StoreFault fault(root_.Path(), StoreFault::Store::Registry, Qvpf::WideToUtf8(values[2]));
        EXPECT_FALSE(store.RenameFavorite(u"A", u"Z"));
    }
    EXPECT_FALSE(Key(u"Z").KeyExists()) << "no half copy";
    // A is still listed under its old name and in its old place: the source may go only once the
    // copy is complete.
    EXPECT_EQ(List(), (Names{u"Standard", u"Previous", u"Office", u"A", u"B", u"C"}));
}

TEST_F(FavoriteStoreTest, NamesThatCannotBeStored)
{
    CUICmd_Favorite store(Data());
    // The limit follows from the key name: 63 characters make 252 hexadecimal digits and fit the
    // registry's 255 characters for a key name, while 64 make 256 and do not.
    EXPECT_TRUE(store.AppendOrder(std::u16string(63, u'n')));
    EXPECT_FALSE(store.AppendOrder(std::u16string(64, u'n')));
    EXPECT_FALSE(store.AppendOrder(u""));
    EXPECT_FALSE(store.AppendOrder(u"Office")) << "exists";

    // Upper-case digits are listed but not found, as names compare by their lower-case text.
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kStore) + u"\\004D0058").SetString(u"Order", u"9"));
    Names listed = List();
    // Its order 9 puts it behind the built-ins at 0 to 2 and the long name at 3.
    EXPECT_EQ(listed.back(), u"MX");
    EXPECT_FALSE(store.FavoriteExists(u"MX"));
    // Both classes read the same store and must agree on which sub-keys count, including this one
    // with upper-case digits.
    EXPECT_EQ(Qvpf::CFavoriteRegInfo(printer_.get()).Count(), listed.size());

    // A sub-key that is no name's text is left alone.
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kStore) + u"\\Stray").SetString(u"Order", u"0"));
    // Three digits are less than one UTF-16 unit, so this cannot be a name although the characters
    // are hexadecimal.
    ASSERT_TRUE(CCurrentUserRegAccess(std::u16string(kStore) + u"\\00a").SetString(u"Order", u"0"));
    EXPECT_EQ(List(), listed);
    EXPECT_EQ(Value(u"", u"DriverVersion"), u"6.9.6.1");
    std::u16string order;
    // The order of the stray key is still "0" after the listing, so the repair did not renumber it
    // along with the favourites.
    EXPECT_TRUE(CCurrentUserRegAccess(std::u16string(kStore) + u"\\Stray").GetString(u"Order", &order));
    EXPECT_EQ(order, u"0");
}

TEST_F(FavoriteStoreTest, WithoutAPrinterIdNothingIsStored)
{
    qvp::ScopedPrinter printer =
        InstallDescribedPrinter(u"QV Without Id", "withoutid", "*RegSubKey: \"QV Without Id\"\n");
    ASSERT_NE(printer, nullptr);
    // Makes the access to the printer's "PRNID" fail for the rest of the test. It has to be in
    // place before the printer is handed over and the store is opened, since the store's path
    // contains the id.
    StoreFault fault(root_.Path(), StoreFault::Store::PrinterData, "PRNID");
    model_->manager->SetPrinter(printer.get());
    CUICmd_Favorite store(Data());
    EXPECT_FALSE(store.AppendOrder(u"Mine"));
    Names names;
    store.ListFavorites(&names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(store.CountFavorites(), 0u);
    EXPECT_EQ(Qvpf::CFavoriteRegInfo(printer.get()).Count(), 0u);
    // Looks at the upper part of the path, so that a store made under an incomplete path, without
    // the id, would be noticed too.
    EXPECT_FALSE(CCurrentUserRegAccess(u"Software\\QV Without Id").KeyExists());
    // The local printer is closed at the end of this test while the model lives on until TearDown,
    // so the manager gets the fixture's printer back first.
    model_->manager->SetPrinter(printer_.get());
}

TEST_F(FavoriteStoreTest, FeaturesToSave)
{
    CUICmd_Favorite store(Data());
    // Model order; per rule: "Trigger" starts an action, "Scratch" is kept nowhere, "Installed" belongs to the
    // printer sheet, "Owner" lives outside the settings, "IsEnableChangeHF" and "WarningDisplaying" are no
    // stored settings, "Sealweave" is the marking's own, "JobPassword" a secret; "Mapped" stays by its core
    // keyword and "Booklet" always.
    const FeatureList expected = {"PDLKind",          "Duplex",           "Mapped",   "Booklet",
                                  "SelectedFormType", "SpecifyZoomValue", "UserText", "PaperSize"};
    FeatureList features = store.GetFavoriteFeatures();
    // The minimum keeps the iterator within the list if it is shorter than expected; the
    // comparison then reports the difference.
    FeatureList head(features.begin(), features.begin() + std::min(features.size(), expected.size()));
    EXPECT_EQ(head, expected);
    // The 17 are two features for each of the six items and five for the font, 25 in all.
    // "SpecialPagesSummary" and "FavoriteDefaultList" also stand in the model, but are kept
    // nowhere and do not count.
    EXPECT_EQ(features.size(), expected.size() + 17) << "and the header and footer features";

    // An "RKQ" model adds "WarningDisplaying"; a second model in the process keeps a list of its own.
    auto other = NewModel(std::string(kFavoriteModel) +
                              "*Feature: Extra\n{\n    *OEMDataType: PRINTERDATA\n    *InputType: PickOne\n"
                              "    *DefaultOption: E\n    *Option: E\n}\n",
                          "other.dxd");
    // Set before the list is asked for, because the list depends on this value.
    // "WarningDisplaying" is then added at the end, not at its place in the model.
    other->Set("PDLKind", "RKQ");
    CUICmd_Favorite second(&other->data);
    FeatureList otherFeatures = second.GetFavoriteFeatures();
    EXPECT_EQ(otherFeatures,
              (FeatureList{"PDLKind", "Duplex", "Mapped", "Booklet", "SelectedFormType", "SpecifyZoomValue",
                           "UserText", "PaperSize", "Extra", "WarningDisplaying"}));
    EXPECT_EQ(CUICmd_Favorite(Data()).GetFavoriteFeatures(), features) << "the first model's list is its own";

    // With this setting at "True" the header and footer are locked, and all 17 of their features
    // are dropped, so exactly the eight expected ones remain in their order.
    model_->Set("IsEnableChangeHF", "True");
    ASSERT_TRUE(store.DropHeaderFooterFeatures(&features));
    EXPECT_EQ(features, expected);
}

TEST_F(FavoriteStoreTest, HeaderAndFooterValuesInEffect)
{
    // The favourite's switch "S" and position "P" of one item against those in effect: switch "On", position
    // "TopRight" unless the case says otherwise. Every other item stays at its defaults in both.
    struct Case {
        // A position counts only along with a switch. If the switches differ, the position is
        // answered with an empty value; if they agree, with the one in effect. A favourite without
        // a position stands for the default "TopLeft", which therefore differs from "TopRight".
        // The changed list names features the favourite holds, so "P" is missing there when it has
        // none, while "S" is named even when the switches agree.
        const char* what;
        std::map<std::string, std::u16string> favorite;
        const char* currentPosition;
        std::vector<std::pair<std::string, std::string>> solutions;
        FeatureList changed;
    } cases[] = {
        {"no switch in the favourite", {{"P", u"BottomLeft"}}, "TopRight", {}, {}},
        {"another switch", {{"S", u"Off"}}, "TopRight", {{"P", ""}}, {"S"}},
        {"another switch, with a position", {{"S", u"Off"}, {"P", u"TopRight"}}, "TopRight", {{"P", ""}}, {"S", "P"}},
        {"the same switch, another position",
         {{"S", u"On"}, {"P", u"BottomLeft"}},
         "TopRight",
         {{"P", "TopRight"}},
         {"S", "P"}},
        {"the same switch and position", {{"S", u"On"}, {"P", u"TopRight"}}, "TopRight", {}, {}},
        {"the same switch, no position, a position off its default",
         {{"S", u"On"}},
         "TopRight",
         {{"P", "TopRight"}},
         {"S"}},
        {"the same switch, no position, the default position", {{"S", u"On"}}, "TopLeft", {}, {}},
    };
    const char* const items[] = {"UserName", "UserID", "DocName", "PageNumber", "Date", "Time"};
    model_->Set("IsEnableChangeHF", "True");
    for (const char* item : items) {
        const std::string toPrint = std::string("HF") + item + "ToPrint",
                          position = std::string("HF") + item + "Position";
        // Lets one table serve all six items: "S" becomes, for example, "HFDateToPrint", and "P"
        // becomes "HFDatePosition".
        auto named = [&](const std::string& placeholder) { return placeholder == "S" ? toPrint : position; };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(item) + ": " + c.what);
            // The settings persist from one case to the next, so all items go back to their
            // defaults before the one under test is set. A leftover value could otherwise add a
            // difference of its own.
            for (const char* other : items) {
                model_->Set(std::string("HF") + other + "ToPrint", "Off");
                model_->Set(std::string("HF") + other + "Position", "TopLeft");
            }
            model_->Set(toPrint, "On");
            model_->Set(position, c.currentPosition);
            std::map<std::string, std::u16string> favorite;
            for (const auto& [key, value] : c.favorite) favorite[named(key)] = value;
            MapSource source(favorite);
            Qvpf::CFinalSolutionsInfo solutions;
            FeatureList changed;
            // Starts as false and has to be raised by the call whenever something changed, and
            // stay false when nothing did.
            bool flag = false;
            CUICmd_Favorite(Data()).AdjustHeaderFooterValues(&source, &solutions, &changed, &flag);
            std::vector<std::pair<std::string, std::string>> got, expected;
            for (const auto& entry : solutions.GetList()) got.emplace_back(entry.feature, entry.value);
            for (const auto& [feature, option] : c.solutions) expected.emplace_back(named(feature), option);
            FeatureList expectedChanged;
            for (const std::string& feature : c.changed) expectedChanged.push_back(named(feature));
            EXPECT_EQ(got, expected);
            EXPECT_EQ(changed, expectedChanged);
            EXPECT_EQ(flag, !c.changed.empty());
        }
    }

    // The six pairs in their order, each with another switch.
    for (const char* item : items) model_->Set(std::string("HF") + item + "ToPrint", "Off");
    std::map<std::string, std::u16string> all;
    for (const char* item : items) all[std::string("HF") + item + "ToPrint"] = u"On";
    MapSource source(all);
    Qvpf::CFinalSolutionsInfo solutions;
    FeatureList changed;
    bool flag = false;
    CUICmd_Favorite(Data()).AdjustHeaderFooterValues(&source, &solutions, &changed, &flag);
    // The source map sorts its keys by name and would begin with "HFDateToPrint". The expected
    // list begins with "HFUserNameToPrint", so the order comes from the method and not from the
    // source.
    EXPECT_EQ(changed, (FeatureList{"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint", "HFPageNumberToPrint",
                                    "HFDateToPrint", "HFTimeToPrint"}));
}

TEST_F(FavoriteStoreTest, HeaderAndFooterFonts)
{
    // The solution is the value in effect, not the favourite's. An empty current font stands for
    // the description's "Sans": it equals a stored "Sans" and replaces a stored "Serif". In the
    // last case size and colour are "B" against "A" and get "A", while bold is "A" on both sides
    // and yields nothing.
    struct Case {
        const char* what;
        std::map<std::string, std::u16string> favorite;
        const char* currentFont;
        std::vector<std::pair<std::string, std::string>> solutions;
    } cases[] = {
        {"an empty font is the description's", {{"HFFont", u"Sans"}}, "", {}},
        {"an empty font against another", {{"HFFont", u"Serif"}}, "", {{"HFFont", "Sans"}}},
        {"a font set", {{"HFFont", u"Sans"}}, "Mono", {{"HFFont", "Mono"}}},
        {"size, bold and colour",
         {{"HFFontSize", u"B"}, {"HFFontBold", u"A"}, {"HFFontColor", u"B"}},
         "",
         {{"HFFontSize", "A"}, {"HFFontColor", "A"}}},
    };
    model_->Set("IsEnableChangeHF", "True");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in each case, because the font of the case before would otherwise still be in
        // effect.
        model_->Set("HFFont", c.currentFont);
        MapSource source(c.favorite);
        Qvpf::CFinalSolutionsInfo solutions;
        FeatureList changed;
        bool flag = false;
        CUICmd_Favorite(Data()).AdjustHeaderFooterValues(&source, &solutions, &changed, &flag);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& entry : solutions.GetList()) got.emplace_back(entry.feature, entry.value);
        EXPECT_EQ(got, c.solutions);
        EXPECT_EQ(flag, !c.solutions.empty());
    }

    // Nothing while the administrator has not locked the header and footer.
    model_->Set("IsEnableChangeHF", "False");
    // Both values differ from those in effect, an empty font and the switch at "Off", and would be
    // reported if the header and footer were locked. The empty result is thus due to the setting
    // alone.
    MapSource source({{"HFFont", u"Serif"}, {"HFUserNameToPrint", u"On"}});
    Qvpf::CFinalSolutionsInfo solutions;
    FeatureList changed;
    bool flag = false;
    CUICmd_Favorite(Data()).AdjustHeaderFooterValues(&source, &solutions, &changed, &flag);
    EXPECT_TRUE(solutions.GetList().empty());
    EXPECT_FALSE(flag);
}

}  // namespace
}  // namespace qvtest
