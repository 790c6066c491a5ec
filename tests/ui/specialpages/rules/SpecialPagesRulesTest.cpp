// The special-pages rule run over a fixture description through the real facade: the rule settings, the 52
// macros with short lists and four custom-size macros. One table of lists and macro lists with the rules each
// leaves "True"; then the writes themselves, refused solve writes, the macro map and the custom-size range.
#include "ui/specialpages/rules/SpecialPagesRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/constraints/CstHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/util/Log.h"
#include "host/model/DescriptionSettings.h"
#include "qvplatform/MessageBoxes.h"
#include "support/CoreFixture.h"
#include "support/ModelFolder.h"
#include "ui/specialpages/SPDisplayInfoRegistry.h"
#include "ui/specialpages/SP_CoverElement.h"
#include "ui/specialpages/SP_ExceptionElement.h"
#include "ui/specialpages/SP_InsertElement.h"
#include "ui/specialpages/SP_ListViewDisplayInfo.h"

namespace qvtest {
namespace {

using Qvui::SPFeatureMacroMap;

// PickOne makes the first entry the default option, so a fresh model stands on A4. DefaultMacros
// also puts this text into each paper-size list it does not narrow, so a size added here is
// accepted by those lists at once.
constexpr char kSizes[] = "A4,A3,Letter,B5,SpecifySize";
// "Plain" comes first and is therefore the default paper type. The same text fills the paper-type
// macro lists, so a row that wants a type refused has to override the macro.
constexpr char kTypes[] = "Plain,Thick,Thin,Tab,OHP,PrePrinted,Recycled";
// 100 to 300 mm wide, 100 to 450 mm long, no bounds.
constexpr char kStapleRange[] = "\"SpecifySize^(100000,100000,300000,450000)-\"";

// A data manager that counts the "True" writes of each setting, plain and through the constraint solve.
class RecordingDataMgr : public Qvpf::CDataMgr {
public:
    using CDataMgr::GetOption;
    using CDataMgr::SetOption;
    // Counts a read before passing it on, so a read of a setting the model lacks counts too. The
    // fixture's own Get() comes through here as well, which is why tests that check read counts do
    // so before they call Get() or TrueRules().
    HRESULT GetOption(const std::string& feature, std::string* option) override
    {
        ++reads[feature];
        return CDataMgr::GetOption(feature, option);
    }
    // "False" writes are left out, because the reset at the start of a run writes them and would
    // blur the counts. The count goes up before the base class answers, so it tells how often a
    // rule tried to write, not whether the value was kept.
    HRESULT SetOption(const std::string& feature, const std::string& value) override
    {
        if (value == "True") ++plainTrue[feature];
        return CDataMgr::SetOption(feature, value);
    }
    // Counts attempts, refused ones included. With the value read back afterwards, a test can tell
    // a rule that tried and was turned down (count above 0, value "False") from one that never
    // tried.
    bool SolveConstraintAction(const std::string& feature, const std::string& option,
                               Qvpf::ICstHandler* handler) override
    {
        ++solves[feature];
        return CDataMgr::SolveConstraintAction(feature, option, handler);
    }
    // The three maps are keyed by the full setting name, with "SP_CNST_" in front. They live as
    // long as the data manager: Build() starts them at zero with a new object, while another
    // Fill() and Run() add to the old numbers.
    std::map<std::string, int> reads;
    std::map<std::string, int> plainTrue;
    std::map<std::string, int> solves;
};

// Writes one PickOne feature block. The first name of the comma-separated list becomes the
// default, so "False,True" gives a setting that starts "False".
std::string PickOne(const std::string& name, const std::string& options)
{
    std::string text = "*Feature: " + name + "\n{\n    *InputType: PickOne\n    *DefaultOption: ";
    text += options.substr(0, options.find(',')) + "\n";
    size_t at = 0;
    // For "Off,On" (6 characters) the first comma is at 3, giving "Off" and a restart at 4. The
    // next search finds nothing, so min() yields 6, giving "On", and 7 ends the loop. Clamping to
    // the text's length is what lets the last name through without a comma after it.
    while (at <= options.size()) {
        const size_t comma = std::min(options.find(',', at), options.size());
        text += "    *Option: " + options.substr(at, comma - at) + "\n";
        at = comma + 1;
    }
    return text + "}\n";
}

// The fixture's macros by name (without "@"): sizes and types the checks of plain A4 special pages pass.
std::map<std::string, std::string> DefaultMacros()
{
    std::map<std::string, std::string> macros;
    // Starts from lists that accept whatever the fixture offers, so that an unmodified model
    // breaks few rules and a test has to narrow just the macro it is about.
    for (size_t i = 0; i < Qvui::kSPMacroCount; ++i) {
        const Qvui::SPMacroRow& row = Qvui::kSPMacroTable[i];
        // The table's names start with "@", the form in which a macro is asked for, while a
        // "*ConstraintMacro:" block is named without it. The + 1 steps over that character.
        macros[row.macro + 1] =
            std::string("LIST(") + (std::string(row.feature) == "PaperSize" ? kSizes : kTypes) + ")";
    }
    // Lists that break a rule when they list the paper.
    macros["CM_SPPaperSize_CanSelectBy_SPPaperType_Tab"] = "LIST(Tab)";
    macros["CM_SPPaperSize_CanSelectBy_SPPaperType_OHP"] = "LIST(OHP)";
    macros["CM_SPPaperSize_CanSelectBy_SPPaperType_ExceptThickType"] = "LIST(Thick)";
    // B5 is the one size on this list, so a B5 cover printed on both sides breaks
    // "PaperSize_CannotInvert" where an A4 one does not.
    macros["CM_PaperSize_Cannot_Invert"] = "LIST(B5)";
    macros["CM_PaperType_Cannot_Invert"] = "LIST(OHP)";
    macros["CM_PaperType_PrePrinted"] = "LIST(PrePrinted)";
    // The three types singled out here and above (OHP, PrePrinted, Recycled) let a row break one
    // of these paper rules by its type alone, without an override.
    macros["CM_PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto"] = "LIST(Recycled)";
    // B5 is on neither this list nor the big one. That is why the row with the B5 cover expects
    // 6851 and 6852, the same two rules that break when a model lacks both lists.
    macros["CM_PaperSize_Small"] = "LIST(A4,Letter,SpecifySize)";
    macros["CM_PaperSize_Big"] = "LIST(A3)";
    // The rear staples take fixed sizes only.
    macros["CM_PaperSize_Can_LEF_Rear_Staple"] = "LIST(A4,Letter)";
    macros["CM_PaperSize_Can_SEF_Rear_Staple"] = "LIST(A4,Letter)";
    for (const char* custom :
         {"CM_PaperSize_Custom_CanSelectWhen_Staple1", "CM_PaperSize_Custom_CanSelectWhen_Staple2",
          "CM_PaperSize_Custom_CanSelectWhen_Staple4", "CM_PaperSize_Custom_CanInvert"})
        macros[custom] = kStapleRange;
    return macros;
}

// The description: the paper features, the inserter, every rule setting, the macros (an empty text leaves a
// macro out) and extra text.
std::string Description(const std::map<std::string, std::string>& overrides, const std::string& extra,
                        const std::set<std::string>& withoutRules = {})
{
    // Puts the model text together in a fixed order: features, rule settings, macros, then the
    // caller's extra text. The rule settings come from SPRuleIds(), so a new rule gets its
    // "False,True" setting here without a change to this function.
    std::string text = "*ModelName: \"Rules\"\n";
    text += PickOne("PaperSize", kSizes) + PickOne("PaperType", kTypes) + PickOne("SPTray8Inserter", "Off,On");
    for (const char* id : Qvui::SPRuleIds())
        if (!withoutRules.count(id)) text += PickOne(id, "False,True");
    std::map<std::string, std::string> macros = DefaultMacros();
    // An override replaces a default of the same name or adds a new macro, as "CM_Outside" does.
    // An empty value stays in the map and is skipped when the blocks are written, so the extra
    // text can then define a macro of that name in a form a single "*Return:" cannot express, such
    // as a "*Switch:".
    for (const auto& [name, value] : overrides) macros[name] = value;
    for (const auto& [name, value] : macros)
        if (!value.empty()) text += "*ConstraintMacro: " + name + "\n{\n    *Return: " + value + "\n}\n";
    return text + extra;
}

// One "*ConstraintsArray:" of the entries.
std::string Array(const std::string& name, std::initializer_list<const char*> entries)
{
    // The entries go into the text as they stand, so each one has to be a complete constraint such
    // as "LIST(PaperSize.A4,NORMAL,NONE)".
    std::string text = "*ConstraintsArray: " + name + "\n{\n";
    for (const char* entry : entries) text += std::string("    *Constraint: ") + entry + "\n";
    return text + "}\n";
}

// An element of a table row; the fields that do not apply to its kind are not used.
struct El {
    // The rows use 1 for a front cover, 2 for a back cover, 3 for an insert and 4 for an
    // exception. Rows name their fields with designated initializers, which C++ accepts in
    // declaration order only, so moving a field breaks the rows that name it out of the new order.
    int kind;
    const char* size = "A4";
    const char* type = "Plain";
    const char* printing = "Blank";    // covers
    const char* tray8 = "Off";         // covers and inserts
    const char* coverOption = "Both";  // covers
    const char* duplex = "None";       // exceptions
    // The default is 210 by 297 mm. The macro ranges count in thousandths of a millimetre, a
    // hundred times finer, so 2100 is compared as 210000 and lies inside kStapleRange. A
    // "SpecifySize" row therefore fits unless it changes a dimension or the range.
    int width = 2100;                  // tenths of a millimetre
    int length = 2970;
};

// Any kind other than insert and exception becomes a cover, and the kind is handed on so that
// front and back stay apart. The three constructors take the length before the width, the reverse
// of the order in El. Swapping the two would compile, since both are int, and would move custom
// sizes in or out of their ranges.
std::unique_ptr<Qvui::CSPElement> Make(const El& e)
{
    if (e.kind == Qvui::kSPInsert)
        return std::make_unique<Qvui::CSP_InsertElement>("After", e.size, "White", e.type, e.tray8, "Millimeter", 1,
                                                         3, e.length, e.width, 0);
    if (e.kind == Qvui::kSPException)
        return std::make_unique<Qvui::CSP_ExceptionElement>(e.size, "White", e.type, "Millimeter", e.length, e.width,
                                                            0, e.duplex, 2, 4);
    return std::make_unique<Qvui::CSP_CoverElement>(e.coverOption, e.size, "White", e.type, e.printing, e.tray8,
                                                    "Millimeter", e.length, e.width, e.kind, 0);
}

// Each test builds a model from text with Build(), puts elements into the shared list with Fill(),
// starts the rules with Run() and reads the settings back. The model objects belong to the
// fixture, the list to the registry, so a new Build() keeps the elements of the last Fill().
class SpecialPagesRulesTest : public CoreFixture {
protected:
    void SetUp() override { Open(qvp::CoreKind::Unidrv); }
    void TearDown() override
    {
        // The manager was given uni_ and the devmode of core_, so it is released before the base
        // class tears down. The registry goes as well, so that the next test does not start with
        // this one's elements.
        Drop();
        Qvui::DestroySPDisplayInfoRegistry();
        CoreFixture::TearDown();
    }

    // Replaces the whole model: description, device model manager, constraint handler and data
    // manager, with counters at zero. It can be called several times in one test. The element list
    // is not touched.
    void Build(const std::map<std::string, std::string>& macros = {}, const std::string& extra = {},
               const std::set<std::string>& withoutRules = {})
    {
        // The old objects point at each other, so they are released in order first. Assigning a
        // new description straight over the old one would pull it from under the manager still
        // using it.
        Drop();
        description_ = folder_.Load(Description(macros, extra, withoutRules));
        manager_ = std::make_unique<Qvpf::CDeviceModelMgr>();
        manager_->SetDeviceDescription(description_.get());
        manager_->SetCoreHelperUni(uni_);
        manager_->SetPublicDevmode(core_->Devmode());
        // The store reads from the same description object as the manager, so the settings and the
        // features they belong to come from one text.
        manager_->SetSettingsStore(std::make_unique<qvhost::DescriptionSettings>(description_.get()));
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        handler_ = Qvpf::CCstHandler::Create(description_.get(), manager_.get());
        ASSERT_NE(handler_, nullptr);
        data_ = std::make_unique<RecordingDataMgr>();
        data_->SetDeviceModelMgr(manager_.get());
        data_->SetCstHandler(handler_.get());
        // Comes last, because the refresh works on the model manager and the constraint handler
        // that the two lines before it connect.
        data_->RefreshFeatureStates();
    }
    void Drop()
    {
        // The reverse of the order in Build(): the data manager was given raw pointers to the
        // handler and the manager, the handler was made from the manager and the description, and
        // the manager was given the description. The members are declared so that plain
        // destruction follows the same order.
        data_.reset();
        handler_.reset();
        manager_.reset();
        description_.reset();
    }

    static Qvui::CSP_ListViewDisplayInfo& List()
    {
        // List 0 of the process-wide registry. No pointer is kept between calls, because
        // TearDown() destroys the registry.
        return *Qvui::GetSPDisplayInfo(Qvui::GetSPDisplayInfoRegistry(), 0);
    }
    static void Fill(const std::vector<El>& elements)
    {
        // Replaces the old elements instead of adding to them. The order of the vector is the
        // order of the list, and several tests depend on it, since an earlier element can break a
        // rule or change a setting before a later one is tested.
        List().ClearElements();
        for (const El& e : elements) List().AppendElement(Make(e));
    }

    // One run with a context made for it, as a page makes it.
    void Run()
    {
        // A new map for each run, filled from the current data manager. Keeping one across Build()
        // would answer from the macros of the earlier model.
        SPFeatureMacroMap context;
        Qvui::InitSPFeatureMacroMap(&context, data_.get());
        Qvui::EvaluateSpecialPagesRules(context);
    }
    std::string Get(const std::string& feature)
    {
        // A setting the model does not have leaves the text empty, which is how a test tells a
        // missing rule from one that reads "False". The call goes through the recording manager
        // and so adds one to its read count.
        std::string value;
        data_->GetOption(feature, &value);
        return value;
    }
    // The rules that read "True", without their "SP_CNST_" prefix; every other rule must read "False".
    std::set<std::string> TrueRules()
    {
        std::set<std::string> rules;
        for (const char* id : Qvui::SPRuleIds()) {
            const std::string value = Get(id);
            // "SP_CNST_" is 8 characters long, so "SP_CNST_6551" goes into the set as "6551", the
            // form the expected sets are written in. A setting that is missing or holds another
            // text fails here with its full name.
            if (value == "True") rules.insert(std::string(id).substr(8));
            else EXPECT_EQ(value, "False") << id;
        }
        return rules;
    }

    ModelFolder folder_{u"C:\\Model\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<Qvpf::CDeviceModelMgr> manager_;
    std::unique_ptr<Qvpf::CCstHandler> handler_;
    std::unique_ptr<RecordingDataMgr> data_;
};

using Rules = std::set<std::string>;
// Joins two sets, so a rule named on both sides counts once and rows can add groups without care
// for overlap. The left side is a copy, which keeps the shared constants unchanged.
Rules operator+(Rules a, const Rules& b)
{
    a.insert(b.begin(), b.end());
    return a;
}
// What every cover (cover option "Both"), insert and exception sets.
const Rules kCover = {"6551", "6548", "6553", "7017", "8975", "6618_COVER"};
// An insert breaks these by being in the list, whatever its size, paper or tray. Each row with an
// insert has to add the group, because the comparison is for the exact set.
const Rules kInsert = {"6558", "6566", "6569", "6574", "6577", "6580", "6972"};
const Rules kException = {"6589", "6586", "6595", "6598", "6601", "6604", "7019"};
// Broken as soon as the list holds an element of any kind; the empty list is the row that leaves
// it out. The run writes it for the list as a whole, so it has no row in the rule table.
const Rules kAny = {"7031"};

// Punch macros that list neither the fixture's sizes nor its plain paper.
const std::map<std::string, std::string> kNoPunch = {
    {"CM_PaperType_CanSelectWhen_Punch", "LIST(Thick)"},
    {"CM_PaperSize_CanSelectWhen_LEF_PunchHole2", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_LEF_PunchHole3", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_LEF_PunchHole4", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_SEF_PunchHole2", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_SEF_PunchHole3", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_SEF_PunchHole4", "LIST(B5)"},
    {"CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil", "LIST(B5)"},
    {"CM_PaperType_CanSelectWhen_CoilPunch", "LIST(Thick)"},
    {"CM_PaperType_CanSelectWhen_Staple", "LIST(Thick)"},
};

// One row: the elements, the macros that differ from DefaultMacros() and the exact set of rules
// that must end "True". The extra text comes last and defaults to empty, since few rows need a
// constraint.
struct Case {
    Case(const char* name, std::vector<El> elements, std::map<std::string, std::string> macros, Rules expected,
         std::string extra = {})
        : name(name),
          elements(std::move(elements)),
          macros(std::move(macros)),
          expected(std::move(expected)),
          extra(std::move(extra))
    {
    }
    const char* name;
    std::vector<El> elements;
    std::map<std::string, std::string> macros;
    // Names without the "SP_CNST_" prefix, as TrueRules() returns them. A rule that is broken but
    // not listed fails the row just as a listed one that is not broken.
    Rules expected;
    std::string extra;  // constraints
};

// Checks the end state for each list, not how it came about; the tests that count writes and reads
// cover that.
TEST_F(SpecialPagesRulesTest, EachListLeavesExactlyItsBrokenRulesTrue)
{
    const El customInside{.kind = 3, .size = "SpecifySize"};
    // 310 mm, compared as 310000 against an upper limit of 300000. The default length still fits,
    // so the width alone breaks the range rules.
    const El customWide{.kind = 3, .size = "SpecifySize", .width = 3100};
    // In the rows with bounds, a custom insert is 210000 wide and 297000 long, inside the limits.
    // With ">=WIDTH(200000)" and "<LENGTH(300000)" both bounds hit, so 6621 and the other rules on
    // that macro break. With ">LENGTH(300000)" the length does not hit, and one hit is not enough.
    const Case cases[] = {
        {"an empty list", {}, {}, {}},
        {"one insert", {{.kind = 3}}, {}, kInsert + kAny},
        {"a blank front cover", {{.kind = 1}}, {}, kCover + kAny},
        // Fed from the inserter: no punch or coil rule looks at it; the inserter rules do.
        {"a blank front cover from the inserter",
         {{.kind = 1, .tray8 = "On"}},
         kNoPunch,
         kCover + kAny + Rules{"6868", "9040", "7645", "6704"}},
        {"a printed back cover off the inserter",
         {{.kind = 2, .printing = "Back"}},
         kNoPunch,
         kCover + kAny + Rules{"6624", "7915", "SC16251", "8904", "6704"}},
        {"an insert from the inserter",
         {{.kind = 3, .tray8 = "On"}},
         kNoPunch,
         kInsert + kAny +
             Rules{"6623", "6651_2HOLES", "6651_3HOLES", "6651_4HOLES", "6651_COIL", "6868", "9040", "7645"}},
        {"an insert off the inserter",
         {{.kind = 3}},
         kNoPunch,
         kInsert + kAny + Rules{"6623",        "6644",        "6646_2HOLES", "6646_3HOLES", "6646_4HOLES",
                                "6646_COIL",   "6648_2HOLES", "6648_3HOLES", "6648_4HOLES", "6648_COIL",
                                "7110_2HOLES", "7110_3HOLES", "7110_4HOLES", "7110_COIL",   "7111_2HOLES",
                                "7111_3HOLES", "7111_4HOLES", "7111_COIL",   "6651_2HOLES", "6651_3HOLES",
                                "6651_4HOLES", "6651_COIL",   "8905"}},
        // The rear-staple rules compare "SpecifySize" itself; the others take the custom range.
        {"a custom insert inside the ranges",
         {customInside},
         {},
         kInsert + kAny + Rules{"6630", "6631", "7098", "7099"}},
        {"a custom insert wider than the ranges",
         {customWide},
         {},
         kInsert + kAny +
             Rules{"6621", "6629", "6634", "6627", "6628", "6632", "6633", "7096", "7097", "7100", "7101", "6630",
                   "6631", "7098", "7099", "PaperSize_CannotInvert", "6663", "6666", "6668"}},
        {"a custom insert where both bounds of the two-staple range hit",
         {customInside},
         {{"CM_PaperSize_Custom_CanSelectWhen_Staple2",
           "\"SpecifySize^(100000,100000,300000,450000)^>=WIDTH(200000)^<LENGTH(300000)-\""}},
         kInsert + kAny + Rules{"6621", "6627", "6628", "7096", "7097", "6630", "6631", "7098", "7099", "6666"}},
        {"a custom insert where one bound hits",
         {customInside},
         {{"CM_PaperSize_Custom_CanSelectWhen_Staple2",
           "\"SpecifySize^(100000,100000,300000,450000)^>=WIDTH(200000)^>LENGTH(300000)-\""}},
         kInsert + kAny + Rules{"6630", "6631", "7098", "7099"}},
        {"two short-edge exceptions",
         {{.kind = 4, .duplex = "DuplexShortEdge"}, {.kind = 4, .duplex = "DuplexShortEdge"}},
         {},
         kException + kAny + Rules{"8980"}},
        {"a pre-printed exception without duplex", {{.kind = 4, .type = "PrePrinted"}}, {}, kException + kAny},
        {"a front cover printed on both sides of pre-printed paper",
         {{.kind = 1, .type = "PrePrinted", .printing = "Both"}},
         {},
         kCover + kAny + Rules{"PaperType_PrePrinted"}},
        {"a front cover alone",
         {{.kind = 1, .coverOption = "FrontOnly"}},
         {},
         kCover + kAny + Rules{"6614", "6615", "6616"}},
        {"a cover whose cover option is None",
         {{.kind = 1, .coverOption = "None"}},
         {},
         kAny + Rules{"6551", "6548", "6553", "7017", "8975", "6614", "6615", "6616"}},
        {"a back cover printed on tab stock",
         {{.kind = 2, .type = "Tab", .printing = "Back"}},
         {},
         kCover + kAny + Rules{"7915", "SC16251", "7965_7966_7967_7968_INDEX1_2"}},
        {"a blank back cover on tab stock", {{.kind = 2, .type = "Tab"}}, {}, kCover + kAny},
        {"a thin exception",
         {{.kind = 4, .type = "Thin"}},
         {},
         kException + kAny + Rules{"6624_6644_6681_THIN_PAPER"}},
        {"a model without small and big sizes",
         {{.kind = 1}, {.kind = 3}, {.kind = 4}},
         {{"CM_PaperSize_Small", ""}, {"CM_PaperSize_Big", ""}},
         kCover + kInsert + kException + kAny + Rules{"6851", "6852"}},
        {"a printed cover on paper that takes no duplex",
         {{.kind = 1, .printing = "Printed"}},
         {{"CM_PaperType_CanSelectWhen_Duplex", "LIST(Thick)"}},
         kCover + kAny + Rules{"6618_OPTION", "6618_PAPERTYPE"}},
        {"a blank cover in neither two-hole direction",
         {{.kind = 1}},
         {{"CM_PaperSize_CanSelectWhen_LEF_PunchHole2", "LIST(A3)"},
          {"CM_PaperSize_CanSelectWhen_SEF_PunchHole2", "LIST(Letter)"}},
         kCover + kAny + Rules{"6700_2HOLES", "6626_2HOLES", "7108_2HOLES", "6697_2HOLES", "7109_2HOLES"}},
        {"paper that takes no coil punch",
         {{.kind = 1}, {.kind = 3}, {.kind = 4}},
         {{"CM_PaperType_CanSelectWhen_CoilPunch", "LIST(Thick)"}},
         kCover + kInsert + kException + kAny + Rules{"8904", "8905", "8906"}},
        {"transparencies without perfect finishing",
         {{.kind = 4, .type = "OHP"}},
         {{"CM_PaperType_CanSelectWhen_PrefectFinishing", "LIST(Plain)"}},
         kException + kAny + Rules{"9008", "PaperType_CannotInvert"}},
        {"paper limited when coil punched",
         {{.kind = 3, .type = "Recycled"}},
         {},
         kInsert + kAny + Rules{"PaperType_LimitationWhen_CoilPunch_And_OutputOptionIsAuto"}},
        // A fitting custom size after a broken one leaves the rule broken.
        {"a fixed size that cannot be inverted, then a custom size that can",
         {{.kind = 1, .size = "B5", .printing = "Both"}, {.kind = 2, .size = "SpecifySize", .printing = "Both"}},
         {},
         kCover + kAny + Rules{"PaperSize_CannotInvert", "SC16251", "6851", "6852"}},
        {"a custom cover outside the inverting range, then one inside",
         {{.kind = 1, .size = "SpecifySize", .printing = "Both", .width = 3100},
          {.kind = 2, .size = "SpecifySize", .printing = "Both"}},
         {},
         kCover + kAny + Rules{"PaperSize_CannotInvert", "SC16251", "6663", "6666", "6668", "6703", "6706", "6708"}},
        {"a cover from a hidden inserter",
         {{.kind = 1, .tray8 = "On"}},
         {},
         kCover + kAny + Rules{"9040", "7645"},
         Array("NoInserter", {"LIST(SPTray8Inserter,HIDE,NONE)", "LIST(PaperSize.A4,NORMAL,NONE)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row, so no macro or constraint carries over. The last row's
        // constraint hides the inserter while the paper size is A4, the default, and its expected
        // set then lacks 6868, which the earlier row with a visible inserter has.
        Build(c.macros, c.extra);
        Fill(c.elements);
        Run();
        EXPECT_EQ(TrueRules(), c.expected);
    }
}

// The six fixed-size staple lists without A4.
const std::map<std::string, std::string> kNoFixedStaple = {
    {"CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1", "LIST(A3)"},
    {"CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1", "LIST(A3)"},
    {"CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2", "LIST(A3)"},
    {"CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2", "LIST(A3)"},
    {"CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple4", "LIST(A3)"},
    {"CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple4", "LIST(A3)"},
};
// No output method takes A4 or plain paper.
const std::map<std::string, std::string> kNoOutput = {
    {"CM_PaperSize_CanOutput_OutputMethod_FaceUp", "LIST(A3)"},
    {"CM_PaperSize_CanOutput_OutputMethod_Top", "LIST(A3)"},
    {"CM_PaperSize_CanOutput_OutputMethod_LargeStack", "LIST(A3)"},
    {"CM_PaperSize_CanOutput_OutputMethod_HCStack", "LIST(A3)"},
    {"CM_PaperSize_CanOutput_OutputMethod_FaceDown", "LIST(A3)"},
    {"CM_PaperSize_CanOutput_OutputMethod_MailBin", "LIST(A3)"},
    {"CM_PaperType_CanOutput_OutputMethod_FaceUp", "LIST(Thick)"},
    {"CM_PaperType_CanOutput_OutputMethod_Top", "LIST(Thick)"},
    {"CM_PaperType_CanOutput_OutputMethod_LargeStack", "LIST(Thick)"},
    {"CM_PaperType_CanOutput_OutputMethod_HCStack", "LIST(Thick)"},
    {"CM_PaperType_CanOutput_OutputMethod_FaceDown", "LIST(Thick)"},
    {"CM_PaperType_CanOutput_OutputMethod_MailBin", "LIST(Thick)"},
};
// The eleven insert rules that depend on the staple size lists. The custom insert that is too wide
// in the test above breaks the same eleven through the custom ranges, so fixed and custom sizes
// meet in the same settings.
const Rules kInsertFixedStaple = {"6621", "6629", "6634", "6627", "6628", "6632",
                                  "6633", "7096", "7097", "7100", "7101"};
// Added only for a blank cover that is not fed from the inserter. A printed cover and one from the
// inserter do not break these on the same macros.
const Rules kBlankCoverStaple = {"6702", "6707", "6709", "6710", "7090", "7091", "7094", "7095"};
// Broken by covers, inserts and exceptions alike when neither direction's list takes the size.
const Rules kEveryStaple = {"6663", "6666", "6668"};
// Broken by a cover whether it is blank or printed and wherever it is fed from.
const Rules kCoverStaple = {"6703", "6706", "6708"};

TEST_F(SpecialPagesRulesTest, StapleOutputAndFoldRulesBreakForTheirGroupsAndListsOnly)
{
    // A blank front cover fed from the inserter. In this table it brings 6868, 9040 and 7645 with
    // it whatever the macros say, so each row that uses it lists those three.
    const El fromInserter{.kind = 1, .tray8 = "On"};
    // A rule for one direction breaks on its own list, a rule for both needs both to refuse: with
    // A4 off the "LEF" two-staple list, 6667 and 7102 break while 6666 holds, as the "SEF" list
    // still takes A4. In the two-cover row 260000 exceeds the limit of 250000 and breaks 6666 and
    // 6706; the second cover, at 210000, fits but does not clear them. A macro left out with an
    // empty text counts as one that does not list the paper.
    const Case cases[] = {
        // Stapling and punching.
        {"an exception the short-edge two-staple list takes",
         {{.kind = 4}},
         {{"CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2", "LIST(A3)"}},
         kException + kAny + Rules{"6667", "7102"}},
        {"a blank front cover from the inserter on a size no stapler takes",
         {fromInserter},
         kNoFixedStaple,
         kCover + kAny + Rules{"6868", "9040", "7645"} + kCoverStaple + kEveryStaple},
        {"a printed cover on a size no stapler takes",
         {{.kind = 1, .printing = "Both"}},
         kNoFixedStaple,
         kCover + kAny + kCoverStaple + kEveryStaple},
        {"a blank cover off the inserter on a size no stapler takes",
         {{.kind = 1}},
         kNoFixedStaple,
         kCover + kAny + kCoverStaple + kEveryStaple + kBlankCoverStaple},
        {"an insert on a size no stapler takes",
         {{.kind = 3}},
         kNoFixedStaple,
         kInsert + kAny + kInsertFixedStaple + kEveryStaple},
        {"an exception on a size no stapler takes",
         {{.kind = 4}},
         kNoFixedStaple,
         kException + kAny + kEveryStaple + Rules{"6662", "6667", "6669", "6670", "7102", "7103", "7106", "7107"}},
        {"exceptions on paper and sizes the rear staples and punches do not take",
         {{.kind = 4, .type = "Thick"}},
         {{"CM_PaperType_CanSelectWhen_Staple", "LIST(Plain)"},
          {"CM_PaperType_CanSelectWhen_Punch", "LIST(Plain)"},
          {"CM_PaperSize_Can_LEF_Rear_Staple", "LIST(A3)"},
          {"CM_PaperSize_Can_SEF_Rear_Staple", "LIST(A3)"}},
         kException + kAny + Rules{"6664", "6681", "6661", "6665", "7104", "7105"}},
        // The fitting second size leaves the rules that do not read their setting broken.
        {"a cover outside the two-staple range, then one inside",
         {{.kind = 1, .size = "SpecifySize", .printing = "Both", .width = 2600},
          {.kind = 2, .size = "SpecifySize", .printing = "Both"}},
         {{"CM_PaperSize_Custom_CanSelectWhen_Staple2", "\"SpecifySize^(100000,100000,250000,450000)-\""}},
         kCover + kAny + Rules{"6666", "6706", "SC16251"}},
        {"an exception the long-edge three-hole punch takes",
         {{.kind = 4}},
         {{"CM_PaperSize_CanSelectWhen_SEF_PunchHole3", "LIST(B5)"}},
         kException + kAny + Rules{"6685_3HOLES", "7113_3HOLES"}},
        {"an exception no punch takes",
         {{.kind = 4}},
         kNoPunch,
         kException + kAny + Rules{"6664",        "6681",        "8906",        "6683_2HOLES", "6683_3HOLES",
                                   "6683_4HOLES", "6683_COIL",   "7112_2HOLES", "7112_3HOLES", "7112_4HOLES",
                                   "7112_COIL",   "6685_2HOLES", "6685_3HOLES", "6685_4HOLES", "6685_COIL",
                                   "7113_2HOLES", "7113_3HOLES", "7113_4HOLES", "7113_COIL",   "6688_2HOLES",
                                   "6688_3HOLES", "6688_4HOLES", "6688_COIL"}},
        // Output methods.
        {"an insert the face-up tray takes and the top tray does not",
         {{.kind = 3}},
         {{"CM_PaperSize_CanOutput_OutputMethod_Top", "LIST(A3)"}},
         kInsert + kAny + Rules{"6652_TOP"}},
        {"an insert, an exception and a blank cover no output method takes",
         {{.kind = 3}, {.kind = 4}, {.kind = 1}},
         kNoOutput,
         kInsert + kException + kCover + kAny +
             Rules{"6652_FACEUP", "6652_TOP", "6652_LARGESTACK", "6652_HCSTACK", "6652_FACEDOWN", "6652_MAILBIN",
                   "6654_FACEUP", "6654_TOP", "6654_LARGESTACK", "6654_HCSTACK", "6654_FACEDOWN", "6654_MAILBIN",
                   "6689_FACEUP", "6689_TOP", "6689_LARGESTACK", "6689_HCSTACK", "6689_FACEDOWN", "6689_MAILBIN",
                   "6691_FACEUP", "6691_TOP", "6691_LARGESTACK", "6691_HCSTACK", "6691_FACEDOWN", "6691_MAILBIN",
                   "6724_FACEUP", "6724_TOP", "6724_LARGESTACK", "6724_HCSTACK", "6724_FACEDOWN", "6724_MAILBIN",
                   "6726_FACEUP", "6726_TOP", "6726_LARGESTACK", "6726_HCSTACK", "6726_FACEDOWN", "6726_MAILBIN"} +
             // Z-folded half sheets: the stacker and mailbox rows take the lists of "None", which list plain paper.
             Rules{"7181_TOP", "7181_LARGESTACK", "7181_FACEUP", "7181_FACEDOWN", "7183_TOP", "7183_LARGESTACK",
                   "7183_FACEUP", "7183_FACEDOWN", "7185_TOP", "7185_LARGESTACK", "7185_FACEUP", "7185_FACEDOWN"}},
        {"a blank cover from the inserter no output method takes",
         {fromInserter},
         kNoOutput,
         kCover + kAny +
             Rules{"6868", "9040", "7645", "6726_FACEUP", "6726_TOP", "6726_LARGESTACK", "6726_HCSTACK",
                   "6726_FACEDOWN", "6726_MAILBIN", "7181_TOP", "7181_LARGESTACK", "7181_FACEUP", "7181_FACEDOWN"}},
        {"a Z-folded cover on paper the stacker does not take and output method None does",
         {{.kind = 1}},
         {{"CM_PaperType_CanOutput_OutputMethod_HCStack", "LIST(Thick)"}},
         kCover + kAny + Rules{"6726_HCSTACK"}},
        {"a cover on paper that cannot be Z-folded",
         {{.kind = 1}},
         {{"CM_PaperType_CanSelectWhen_ZFoldHalfSheet", "LIST(Thick)"}},
         kCover + kAny +
             Rules{"7181_NONE", "7181_TOP", "7181_LARGESTACK", "7181_FACEUP", "7181_FACEDOWN", "7181_HCSTACK",
                   "7181_MAILBIN"}},
        {"an exception and an insert on paper that cannot be Z-folded",
         {{.kind = 4}, {.kind = 3}},
         {{"CM_PaperType_CanSelectWhen_ZFoldHalfSheet", ""}},
         kException + kInsert + kAny +
             Rules{"7183_NONE", "7183_TOP", "7183_LARGESTACK", "7183_FACEUP", "7183_FACEDOWN", "7183_HCSTACK",
                   "7183_MAILBIN", "7185_NONE", "7185_TOP", "7185_LARGESTACK", "7185_FACEUP", "7185_FACEDOWN",
                   "7185_HCSTACK", "7185_MAILBIN"}},
        // Folding and booklets.
        {"an insert the two-fold takes and the C-fold does not",
         {{.kind = 3}},
         {{"CM_PaperSize_CanSelectWhen_FoldingType_CTriFold", "LIST(A3)"}},
         kInsert + kAny + Rules{"6657_Z_FOLD", "6657_THREE_FOLD"}},
        {"an insert on paper the two-fold takes and fold-and-staple does not",
         {{.kind = 3}},
         {{"CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple", "LIST(Thick)"}},
         kInsert + kAny + Rules{"6659_TWO_FOLD_MULTI", "7070"}},
        {"a blank cover from the inserter the two-fold does not take",
         {fromInserter},
         {{"CM_PaperSize_CanSelectWhen_FoldingType_BiFold", "LIST(A3)"}},
         kCover + kAny + Rules{"6868", "9040", "7645", "6729_TWO_FOLD", "6729_TWO_FOLD_MULTI"}},
        {"a blank cover off the inserter the two-fold does not take",
         {{.kind = 1}},
         {{"CM_PaperSize_CanSelectWhen_FoldingType_BiFold", "LIST(A3)"}},
         kCover + kAny + Rules{"6729_TWO_FOLD", "6729_TWO_FOLD_MULTI", "6721", "7076"}},
        {"a printed cover the two-fold does not take",
         {{.kind = 1, .printing = "Both"}},
         {{"CM_PaperSize_CanSelectWhen_FoldingType_BiFold", "LIST(A3)"}},
         kCover + kAny},
        {"an exception, an insert and a cover on a size booklets do not take",
         {{.kind = 4}, {.kind = 3}, {.kind = 1}},
         {{"CM_PaperSize_CanSelectWhen_BookletFinishing", "LIST(A3)"}},
         kException + kInsert + kCover + kAny + Rules{"7087", "7074"}},
        {"an exception, an insert and a cover on paper no fold takes",
         {{.kind = 4}, {.kind = 3}, {.kind = 1, .printing = "Both"}},
         {{"CM_PaperType_CanSelectWhen_FoldingType_CTriFold", "LIST(Thick)"},
          {"CM_PaperType_CanSelectWhen_FoldingType_BiFold", "LIST(Thick)"},
          {"CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple", "LIST(Thick)"}},
         kException + kInsert + kCover + kAny +
             Rules{"6659_Z_FOLD", "6659_THREE_FOLD", "6659_TWO_FOLD", "6659_TWO_FOLD_MULTI", "6695_Z_FOLD",
                   "6695_THREE_FOLD", "6695_TWO_FOLD", "6695_TWO_FOLD_MULTI", "6731_Z_FOLD", "6731_THREE_FOLD",
                   "6731_TWO_FOLD", "6731_TWO_FOLD_MULTI", "7070", "7072", "7078", "7079", "7083", "7085"}},
        {"an exception and an insert on a size no fold takes",
         {{.kind = 4}, {.kind = 3}},
         {{"CM_PaperSize_CanSelectWhen_FoldingType_CTriFold", "LIST(A3)"},
          {"CM_PaperSize_CanSelectWhen_FoldingType_BiFold", "LIST(A3)"}},
         kException + kInsert + kAny +
             Rules{"6657_Z_FOLD", "6657_THREE_FOLD", "6657_TWO_FOLD", "6657_TWO_FOLD_MULTI", "6693_Z_FOLD",
                   "6693_THREE_FOLD", "6693_TWO_FOLD", "6693_TWO_FOLD_MULTI", "7068", "7081"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.macros, c.extra);
        Fill(c.elements);
        Run();
        EXPECT_EQ(TrueRules(), c.expected);
    }
}

// The golden run: lists that leave out some sizes and types, and twelve elements: covers printed and blank, on
// and off the inserter, inserts and exceptions of fixed and custom sizes, on tab stock, transparencies, thin and
// pre-printed paper. The rules that end "True" are the list under tests/ui/specialpages/rules/golden.
TEST_F(SpecialPagesRulesTest, TheGoldenRunOverEveryRuleEndsWithTheReviewedList)
{
    // Macros not named here keep the full lists of DefaultMacros(). A change to those defaults, or
    // to kSizes and kTypes, can therefore change this result as well and call for a new golden
    // list.
    Build({
        {"CM_PaperType_CanSelectWhen_Punch", "LIST(Plain,Thick,Recycled,PrePrinted)"},
        {"CM_PaperType_CanSelectWhen_Staple", "LIST(Plain,Thick,Recycled,PrePrinted)"},
        {"CM_PaperType_CanSelectWhen_CoilPunch", "LIST(Plain,Recycled)"},
        {"CM_PaperSize_CanSelectWhen_LEF_PunchHole3", "LIST(A4,Letter)"},
        {"CM_PaperSize_CanSelectWhen_SEF_PunchHole3", "LIST(A3)"},
        {"CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2", "LIST(A4,Letter)"},
        {"CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2", "LIST(A3)"},
        {"CM_PaperSize_Custom_CanSelectWhen_Staple2", "\"SpecifySize^(150000,150000,300000,450000)-\""},
        {"CM_PaperSize_CanSelectWhen_FoldingType_CTriFold", "LIST(A4,Letter)"},
        {"CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple", "LIST(Plain,Recycled)"},
        {"CM_PaperSize_CanOutput_OutputMethod_MailBin", "LIST(A4,Letter)"},
        {"CM_PaperType_CanOutput_OutputMethod_HCStack", "LIST(Plain,Recycled,Thick,PrePrinted)"},
        {"CM_PaperType_CanOutput_OutputMethod_MailBin", "LIST(Plain)"},
        {"CM_PaperType_CanOutput_OutputMethod_None", "LIST(Plain,Recycled,Thick,PrePrinted,Tab)"},
        {"CM_PaperType_CanSelectWhen_ZFoldHalfSheet", "LIST(Plain,Recycled,PrePrinted,Tab,Thick)"},
        {"CM_PaperSize_CanSelectWhen_BookletFinishing", "LIST(A4,A3,Letter)"},
        {"CM_PaperType_CanSelectWhen_Duplex", "LIST(Plain,Recycled,Thick,PrePrinted)"},
        {"CM_PaperType_CanSelectWhen_PrefectFinishing", "LIST(Plain,Thick,Recycled,PrePrinted)"},
    });
    // The two custom elements fall on either side of the two-staple range. The insert becomes
    // 250000 by 350000 and fits between 150000 and 300000 by 450000; the exception becomes 120000
    // by 180000 and is too narrow. Both fit the other three custom ranges, which start at 100000.
    Fill({
        {.kind = 1, .printing = "Both"},
        {.kind = 2, .size = "A3", .type = "Thick"},
        {.kind = 1, .size = "Letter", .type = "Tab", .tray8 = "On"},
        {.kind = 2, .type = "PrePrinted", .printing = "Back", .tray8 = "On"},
        {.kind = 3},
        {.kind = 3, .size = "SpecifySize", .type = "Tab", .width = 2500, .length = 3500},
        {.kind = 3, .size = "B5", .type = "OHP", .tray8 = "On"},
        {.kind = 3, .size = "Letter", .type = "Thin"},
        {.kind = 4, .size = "A3", .duplex = "DuplexShortEdge"},
        {.kind = 4, .size = "SpecifySize", .type = "Recycled", .width = 1200, .length = 1800},
        {.kind = 4, .type = "PrePrinted", .duplex = "DuplexLongEdge"},
        {.kind = 4, .size = "B5", .type = "Thin"},
    });
    Run();
    std::vector<std::string> broken;
    // Does the work of TrueRules() but keeps the full names and the order of SPRuleIds(), because
    // this vector is also what an update writes to the file.
    for (const char* id : Qvui::SPRuleIds()) {
        const std::string value = Get(id);
        if (value == "True") broken.push_back(id);
        else EXPECT_EQ(value, "False") << id;
    }

    const std::string path = std::string(QV_SOURCE_DIR) + "/tests/ui/specialpages/rules/golden/rules-true.txt";
    std::ifstream in(path);
    // Lines that start with "#" are kept aside so that an update can write them back at the top.
    // Blank lines are dropped.
    std::vector<std::string> header;
    std::set<std::string> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('#')) header.push_back(line);
        else if (!line.empty()) expected.insert(line);
    }
    // With QV_UPDATE_GOLDEN set to exactly "1" the list is rewritten from this run and the test
    // returns before comparing anything, so a run in this mode passes whatever list it produced.
    // Any other value is ignored.
    if (const char* update = std::getenv("QV_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // Opening with trunc empties the file, which works because the loop above has already read
        // it to the end and holds its header lines.
        std::ofstream out(path, std::ios::trunc);
        for (const std::string& line : header) out << line << '\n';
        for (const std::string& id : broken) out << id << '\n';
        return;
    }
    // A missing or unreadable file also ends up here, as an empty set. Stopping at this point
    // gives one message with the path instead of one failure for each broken rule.
    ASSERT_FALSE(expected.empty()) << "no golden list at " << path;
    // Each difference by name.
    for (const std::string& id : broken)
        EXPECT_TRUE(expected.count(id)) << id << " ends \"True\"; the golden list has it \"False\"";
    // The second pass looks the other way round. It also catches a name in the file that is no
    // longer a rule, since such a name can never be among the broken ones.
    const std::set<std::string> got(broken.begin(), broken.end());
    for (const std::string& id : expected)
        EXPECT_TRUE(got.count(id)) << id << " ends \"False\"; the golden list has it \"True\"";
}

TEST_F(SpecialPagesRulesTest, ARuleThatReadsFirstIsWrittenOnceAndTheUnreadRulesForEachElement)
{
    // The refusing punch macros make both covers break the punch rules, so the counts show whether
    // the second cover writes again.
    Build(kNoPunch);
    Fill({{.kind = 1},
          {.kind = 2},
          {.kind = 4, .duplex = "DuplexShortEdge"},
          {.kind = 4, .duplex = "DuplexShortEdge"}});
    Run();
    // Two covers break this rule, but the second one reads "True" and skips the test, so there is
    // one write. 8975 does not read its setting first and is written for each of the two covers,
    // 8980 likewise for each short-edge exception.
    EXPECT_EQ(data_->plainTrue["SP_CNST_6624"], 1);
    EXPECT_EQ(data_->plainTrue["SP_CNST_6700_2HOLES"], 1);
    EXPECT_EQ(data_->plainTrue["SP_CNST_8975"], 2);
    EXPECT_EQ(data_->plainTrue["SP_CNST_8980"], 2);
    // The presence group is entered through its first rule alone.
    for (const char* id : {"SP_CNST_6589", "SP_CNST_6586", "SP_CNST_6595", "SP_CNST_6598", "SP_CNST_6601",
                           "SP_CNST_6604", "SP_CNST_7019"})
        EXPECT_EQ(data_->plainTrue[id], 1) << id;
    // A second run starts from the reset: the same writes again, and nothing of the first is left over.
    Fill({{.kind = 3}});
    // The counters belong to the data manager, which lives on because there is no new Build().
    // Without clearing them the counts of the first run would hide that the second wrote nothing.
    data_->plainTrue.clear();
    Run();
    // The list now holds an insert alone, so no cover rule can write "True". The "False" values
    // that follow must come from the reset at the start of the run.
    EXPECT_EQ(data_->plainTrue["SP_CNST_6624"], 0);
    EXPECT_EQ(Get("SP_CNST_6624"), "False");
    EXPECT_EQ(Get("SP_CNST_8980"), "False");
    EXPECT_EQ(Get("SP_CNST_6644"), "True");
}

TEST_F(SpecialPagesRulesTest, TheCoverDuplexRulesReadAllThreeFirstAndWriteEachOnce)
{
    Build({{"CM_PaperType_CanSelectWhen_Duplex", "LIST(Thick)"}});
    // The first cover breaks the cover rule and the paper rule, the second the printing rule and both others again.
    Fill({{.kind = 1}, {.kind = 2, .printing = "Printed"}, {.kind = 3}});
    Run();
    // Both covers would break this rule and the paper rule. One write each shows that the second
    // cover found them "True" already.
    EXPECT_EQ(data_->plainTrue["SP_CNST_6618_COVER"], 1);
    EXPECT_EQ(data_->plainTrue["SP_CNST_6618_PAPERTYPE"], 1);
    // The first cover is blank and leaves this rule alone; "Printed" on the second breaks it, as
    // its plain paper is not on the duplex list.
    EXPECT_EQ(data_->plainTrue["SP_CNST_6618_OPTION"], 1);
    // Read for every element, the insert included, before its kind is looked at.
    for (const char* id : {"SP_CNST_6618_OPTION", "SP_CNST_6618_COVER", "SP_CNST_6618_PAPERTYPE"})
        EXPECT_EQ(data_->reads[id], 3) << id;
}

TEST_F(SpecialPagesRulesTest, ACopyEqualsItsSourceAfterEveryRun)
{
    // Two inserts: the first breaks the punch rules and its copies follow; the second is not tested.
    Build(kNoPunch);
    Fill({{.kind = 3}, {.kind = 3}});
    Run();
    for (const char* end : {"2HOLES", "3HOLES", "4HOLES", "COIL"}) {
        EXPECT_EQ(Get(std::string("SP_CNST_7110_") + end), "True") << end;
        // One write for two inserts: the second finds the source rule "True", skips the test and
        // with it the copy. A count of 2 would mean the copy is made even when nothing was tested.
        EXPECT_EQ(data_->plainTrue[std::string("SP_CNST_7110_") + end], 1) << end;
        // The 7108 settings are copies that a blank cover breaks. This list has no cover, so they
        // must stay "False" although the macros would refuse one.
        EXPECT_EQ(Get(std::string("SP_CNST_7108_") + end), "False") << end;
    }
    // With nothing tested the copies read "False" like their sources.
    Fill({{.kind = 4}});
    // An exception alone: no rule that feeds these copies is tested, so what the first run left
    // "True" has to be gone.
    Run();
    for (const char* copy :
         {"SP_CNST_7108_2HOLES", "SP_CNST_7109_COIL", "SP_CNST_7110_3HOLES", "SP_CNST_7111_4HOLES"})
        EXPECT_EQ(Get(copy), "False") << copy;
}

TEST_F(SpecialPagesRulesTest, AnExceptionPunchRuleWritesItsCopyOnlyWhenItIsTested)
{
    // The first exception breaks every one-direction punch rule; the second is not tested, nor are its copies
    // written again.
    Build(kNoPunch);
    // The insert at the end would show up as an extra write if the exception rules did not look at
    // the kind of element first.
    Fill({{.kind = 4}, {.kind = 4}, {.kind = 3}});
    Run();
    for (const char* end : {"2HOLES", "3HOLES", "4HOLES", "COIL"}) {
        for (const char* copy : {"SP_CNST_7112_", "SP_CNST_7113_"}) {
            // A single write although two exceptions fail the same lists. The value check after it
            // makes sure that this one write was also kept.
            EXPECT_EQ(data_->plainTrue[copy + std::string(end)], 1) << copy << end;
            EXPECT_EQ(Get(copy + std::string(end)), "True") << copy << end;
        }
    }
}

TEST_F(SpecialPagesRulesTest, ARuleReadsItsSettingForTheElementsOfItsGroupOnly)
{
    // The top tray takes no A4: the first insert breaks the insert rule, the second still reads it.
    Build({{"CM_PaperSize_CanOutput_OutputMethod_Top", "LIST(A3)"}});
    Fill({{.kind = 3}, {.kind = 3}, {.kind = 4}, {.kind = 1, .tray8 = "On"}});
    Run();
    // A snapshot taken straight after the run, so that later lookups cannot change the counts. The
    // helper uses at() behind count() because the map is const and a setting that was never read
    // has no entry.
    const std::map<std::string, int> reads = data_->reads;
    auto readsOf = [&](const std::string& id) { return reads.count(id) ? reads.at(id) : 0; };
    EXPECT_EQ(data_->plainTrue["SP_CNST_6652_TOP"], 1);
    // Two inserts, two reads: the first finds "False" and breaks the rule, the second finds "True"
    // and stops there. The face-up rule is also read twice, but because it holds for both inserts
    // and is tested each time.
    EXPECT_EQ(readsOf("SP_CNST_6652_TOP"), 2);
    EXPECT_EQ(readsOf("SP_CNST_6652_FACEUP"), 2);
    EXPECT_EQ(readsOf("SP_CNST_6652_MAILBIN"), 2);
    // One exception and one blank cover in the list, so one read for each of their groups. More
    // would mean that a rule reads its setting before it checks the kind of element.
    EXPECT_EQ(readsOf("SP_CNST_6689_FACEUP"), 1);
    EXPECT_EQ(readsOf("SP_CNST_6726_FACEUP"), 1);
    // No blank cover off the inserter: nothing reads the settings of its rules.
    EXPECT_EQ(readsOf("SP_CNST_6724_FACEUP"), 0);
    EXPECT_EQ(readsOf("SP_CNST_6724_MAILBIN"), 0);
    EXPECT_EQ(readsOf("SP_CNST_6721"), 0);
    // The exception punch rules read for the exception alone, the one-direction rules once more when they copy
    // their value.
    EXPECT_EQ(readsOf("SP_CNST_6688_2HOLES"), 1);
    EXPECT_EQ(readsOf("SP_CNST_6688_COIL"), 1);
    // One read before the test and one more to fetch the value for the copy. The 6688 rules have
    // no copy and stay at one.
    EXPECT_EQ(readsOf("SP_CNST_6683_2HOLES"), 2);
    // A rule of every element reads for each; the rules that do not read their setting never do.
    EXPECT_EQ(readsOf("SP_CNST_9008"), 4);
    // Zero also shows that the reset writes the settings without reading them first.
    EXPECT_EQ(readsOf("SP_CNST_6663"), 0);
    EXPECT_EQ(readsOf("SP_CNST_6666"), 0);
}

TEST_F(SpecialPagesRulesTest, ASolveWriteTheModelRefusesLeavesTheRuleFalseAndTheNextElementTriesAgain)
{
    // The constraint forbids the value "True" of this one setting. The rule writes through the
    // constraint solve, so the model can refuse, which a plain SetOption() count would not show.
    Build({}, Array("NoPrePrinted", {"LIST(SP_CNST_PaperType_PrePrinted.True,NOTALLOW,NONE)"}));
    // Empties the log so that the check after the run sees only message boxes raised by the run
    // itself.
    qvp::ClearMessageBoxLog();
    Fill({{.kind = 1, .type = "PrePrinted", .printing = "Both"},
          {.kind = 2, .type = "PrePrinted", .printing = "Both"}});
    Run();
    EXPECT_EQ(Get("SP_CNST_PaperType_PrePrinted"), "False");
    // The refused write leaves "False", so the second cover reads the rule as unbroken, tests it
    // and tries again. That makes two attempts and no plain write to get round the refusal.
    EXPECT_EQ(data_->solves["SP_CNST_PaperType_PrePrinted"], 2);
    EXPECT_EQ(data_->plainTrue["SP_CNST_PaperType_PrePrinted"], 0);
    EXPECT_TRUE(qvp::MessageBoxLog().empty());
    // Without the constraint the same list breaks the rule at its first element.
    Build();
    Fill({{.kind = 1, .type = "PrePrinted", .printing = "Both"},
          {.kind = 2, .type = "PrePrinted", .printing = "Both"}});
    Run();
    EXPECT_EQ(Get("SP_CNST_PaperType_PrePrinted"), "True");
    // Build() made a new data manager, so the count starts at zero. The first cover's write is
    // accepted, and the second reads "True" and does not try.
    EXPECT_EQ(data_->solves["SP_CNST_PaperType_PrePrinted"], 1);
}

TEST_F(SpecialPagesRulesTest, ACustomSizeRangeIsAskedAgainAfterASolveWrite)
{
    // The two-staple range is 200 mm wide while "RangeWidth" is "Narrow", 400 mm once it is "Wide"; the solve write
    // of the transparency rule changes it.
    Build({{"CM_PaperSize_Custom_CanSelectWhen_Staple2", ""}},
          PickOne("RangeWidth", "Narrow,Wide") +
              "*ConstraintMacro: CM_PaperSize_Custom_CanSelectWhen_Staple2\n{\n    *Switch: RangeWidth\n    {\n"
              "        *Case: Narrow\n        {\n            *Return: \"^(100000,100000,200000,450000)-\"\n"
              "        }\n        *Case: Wide\n        {\n"
              "            *Return: \"^(100000,100000,400000,450000)-\"\n        }\n    }\n}\n" +
              Array("WideWithTransparencies",
                    {"LIST(SP_CNST_PaperType_CannotInvert.True,SILENTCHANGE,RangeWidth.Wide)"}));
    // The order matters. The first insert, at 150000, fits the narrow range and has it asked for
    // once. The transparency then breaks its rule, and that solve write turns "RangeWidth" to
    // "Wide". The last insert, at 250000, fits only the wide limit of 400000, so a range
    // remembered from the first insert would break 6621.
    Fill({{.kind = 3, .size = "SpecifySize", .width = 1500},
          {.kind = 4, .type = "OHP"},
          {.kind = 3, .size = "SpecifySize", .width = 2500}});
    Run();
    EXPECT_EQ(Get("SP_CNST_PaperType_CannotInvert"), "True");
    // Proves that the solve write really moved the setting; without that the next check would say
    // nothing about asking again.
    EXPECT_EQ(Get("RangeWidth"), "Wide");
    // The second insert fits the wide range.
    EXPECT_EQ(Get("SP_CNST_6621"), "False");
    // While the range is narrow, the same insert breaks it.
    Build({{"CM_PaperSize_Custom_CanSelectWhen_Staple2", "\"^(100000,100000,200000,450000)-\""}});
    // There is no new Fill(): the list lives in the registry and still holds the three elements.
    // Now 250000 is over the fixed limit of 200000.
    Run();
    EXPECT_EQ(Get("SP_CNST_6621"), "True");
}

TEST_F(SpecialPagesRulesTest, ARuleTheModelLacksIsLostAndTheOthersRun)
{
    // The log is switched on and its configuration path set before the model is built, so that the
    // run's message about missing settings reaches the file.
    folder_.Write("model.cfg", "[Log]\r\nLog=1\r\n");
    Qvpf::SetLogConfigPath(folder_.Folder() + u"model.cfg");
    Build(kNoPunch, {}, {"SP_CNST_6624", "SP_CNST_8975"});
    Fill({{.kind = 1}});
    Run();
    // Empty, not "False": the feature does not exist, so the read has nothing to return.
    // TrueRules() would report that as a failure, so this test reads settings one by one.
    EXPECT_EQ(Get("SP_CNST_6624"), "");
    EXPECT_EQ(data_->plainTrue["SP_CNST_6624"], 0);
    EXPECT_EQ(Get("SP_CNST_6700_2HOLES"), "True");
    EXPECT_EQ(Get("SP_CNST_7031"), "True");
    // One line of the debug log says so.
    std::ifstream in(qvp::MapPath(u"C:\\DEBUG_LOG\\DEBUG_LOG.txt"), std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Searches for the fragment up to the line end, because the log can hold other lines. The
    // wording, the order of the names and the CR LF are part of the check, and a failure prints
    // the whole log.
    EXPECT_NE(log.find("lacks 2 rule settings: SP_CNST_6624 SP_CNST_8975\r\n"), std::string::npos) << log;
}

TEST(SpecialPagesRuleData, TheResetHoldsEveryRuleOnceAndEachHasARowThatWritesIt)
{
    const auto ids = Qvui::SPRuleIds();
    const std::set<std::string> reset(ids.begin(), ids.end());
    // The two sizes together show that no name occurs twice, since a set would be smaller than the
    // list. Both numbers have to follow when a rule is added or removed.
    EXPECT_EQ(ids.size(), 250u);
    EXPECT_EQ(reset.size(), 250u);
    int lastStep = 0;
    // Every setting has a rule that writes it, besides the two the run writes for the whole list.
    std::set<std::string> written = {"SP_CNST_7031", "SP_CNST_7645"};
    // Collects whatever a row can write: its own setting, those listed in "also" and the copy. A
    // row whose own setting was already collected fails, even if an earlier row only named it in
    // "also" or as its copy, while "also" and copy targets may repeat.
    for (const Qvui::SPRuleRow& row : Qvui::SPRuleRows()) {
        EXPECT_TRUE(reset.count(row.id)) << row.id;
        EXPECT_TRUE(written.insert(row.id).second) << row.id << " has two rows";
        for (const char* id : row.also) {
            EXPECT_TRUE(reset.count(id)) << row.id << " writes " << id;
            written.insert(id);
        }
        if (row.copyTo) {
            EXPECT_TRUE(reset.count(row.copyTo)) << row.id << " copies to " << row.copyTo;
            written.insert(row.copyTo);
        }
        // The table has to be sorted by step, with equal steps allowed, and 18 is the highest step
        // accepted here.
        EXPECT_GE(row.step, lastStep) << row.id;
        EXPECT_LE(row.step, 18) << row.id;
        lastStep = row.step;
    }
    // Fails in both directions: a setting that is reset but never written, or one that is written
    // but would keep its value from the run before.
    EXPECT_EQ(written, reset);
}

TEST_F(SpecialPagesRulesTest, TheMacroMapHoldsTheFiftyTwoMacrosAndOnlyThem)
{
    Build({{"CM_PaperType_CanSelectWhen_Punch", ""}, {"CM_Outside", "LIST(A4)"}});
    SPFeatureMacroMap context;
    Qvui::InitSPFeatureMacroMap(&context, data_.get());
    // The count stays at 52 although the punch macro was left out and "CM_Outside" was added. The
    // map follows the fixed table, and a macro the model lacks still gets its entry, with an empty
    // list. The size is checked first because the [] in the next check would add a missing key.
    EXPECT_EQ(context.macroOptions.size(), 52u);
    EXPECT_EQ(context.macroOptions["@CM_PaperSize_Big"], (std::vector<std::string>{"A3"}));
    // Evaluated on the paper types.
    EXPECT_TRUE(context.IsInMacroList("@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab", "Tab"));
    EXPECT_FALSE(context.IsNotInMacroList("@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab", "Tab"));
    EXPECT_TRUE(context.IsNotInMacroList("@CM_SPPaperSize_CanSelectBy_SPPaperType_Tab", "Plain"));
    // A macro the model lacks lists nothing; one outside the 52 is not asked.
    EXPECT_TRUE(context.IsNotInMacroList("@CM_PaperType_CanSelectWhen_Punch", "Plain"));
    // For a macro without a list, "not in" is true and "in" is false, so a rule that requires the
    // paper to be listed breaks.
    EXPECT_FALSE(context.IsInMacroList("@CM_PaperType_CanSelectWhen_Punch", "Plain"));
    // For a name outside the table both questions answer false. "Not in" is therefore not simply
    // the opposite of "in", and a rule that names an unknown macro would never break through
    // either.
    EXPECT_FALSE(context.IsNotInMacroList("@CM_Outside", "Plain"));
    EXPECT_FALSE(context.IsInMacroList("@CM_Outside", "A4"));
}

TEST_F(SpecialPagesRulesTest, TheSizeRangeIsReadFromTheMacrosResultText)
{
    Build({{"CM_Spec", "\"SpecifySize^(100,200,300,400)^>=WIDTH(150)^<LENGTH(250)-\""}},
          "*ConstraintMacro: CM_BySize\n{\n    *Switch: PaperSize\n    {\n        *Case: A3\n        {\n"
          "            *Return: \"^(1,2,3,4)-\"\n        }\n        *Case: A4\n        {\n"
          "            *Return: \"^(5,6,7,8)-\"\n        }\n    }\n}\n");
    SPFeatureMacroMap context;
    Qvui::InitSPFeatureMacroMap(&context, data_.get());
    Qvui::SPSizeRange range;
    context.GetMacroSizeRange("@CM_Spec", &range);
    // The order in the text is minimum width, minimum length, maximum width, maximum length. Four
    // different numbers make a swapped pair visible.
    EXPECT_EQ((std::vector<int>{range.minWidth, range.minLength, range.maxWidth, range.maxLength}),
              (std::vector<int>{100, 200, 300, 400}));
    EXPECT_EQ(range.widthBound, 150);
    EXPECT_EQ(range.widthComparison, ">=");
    EXPECT_EQ(range.lengthBound, 250);
    EXPECT_EQ(range.lengthComparison, "<");
    // The case of the current paper size; a macro that cannot be had leaves the range as it was.
    Qvui::SPSizeRange bySize;
    context.GetMacroSizeRange("@CM_BySize", &bySize);
    // The paper size stands on its default, A4, so the case with 5,6,7,8 applies; the A3 case
    // would give 4.
    EXPECT_EQ(bySize.maxLength, 8);
    context.GetMacroSizeRange("@CM_Nowhere", &bySize);
    context.GetMacroSizeRange("NotAMacro", &bySize);
    // Neither an unknown macro nor a name without "@" may reset the range, so the 5 of the earlier
    // call must still be there.
    EXPECT_EQ(bySize.minWidth, 5);
}

TEST(SpecialPagesSizeRange, ResultTextsOfEveryShape)
{
    struct RangeCase {
        const char* text;
        std::vector<int> expected;  // four limits, width bound, length bound
        const char* widthComparison;
        const char* lengthComparison;
    };
    // Reading starts at the first "^" and ends at the last "-". It has to be the last one, because
    // a number can carry a minus sign: cutting "^(99999999999,-99999999999,12abc,)-" at its first
    // "-" would lose the second number. In the row ending "LENGTH(6-" the cut leaves a token
    // without ")", so the width bound of 5 is kept and the length bound stays 0.
    const RangeCase cases[] = {
        {"X^(100,200,300,400)^>=WIDTH(150)^<LENGTH(250)-", {100, 200, 300, 400, 150, 250}, ">=", "<"},
        // No "^": the text from its start; no "-": to its end.
        {"(1,2,3,4)-", {1, 2, 3, 4, 0, 0}, "", ""},
        {"^( 7 ,+8,9,10)^>WIDTH(11)", {7, 8, 9, 10, 11, 0}, ">", ""},
        // A token without ")" ends the parse unread.
        {"^(1,2,3,4)^>WIDTH(5)^<LENGTH(6-", {1, 2, 3, 4, 5, 0}, ">", ""},
        // The last "-" before the first "^": nothing to read.
        {"-x^(1,2,3,4)^>WIDTH(5)", {0, 0, 0, 0, 0, 0}, "", ""},
        // Numbers saturate at the int32 limits and stop at the first other character.
        {"^(99999999999,-99999999999,12abc,)-", {INT32_MAX, INT32_MIN, 12, 0, 0, 0}, "", ""},
        // Missing numbers are 0; tokens of another form are ignored.
        {"^(5)^=WIDTH(3)^>HEIGHT(4)^<LENGTH()-", {5, 0, 0, 0, 0, 0}, "", "<"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new range for each text, so the zeros and empty comparisons expected are the initial
        // values and not leftovers of the row before.
        Qvui::SPSizeRange range;
        SPFeatureMacroMap::ParseSizeRangeText(c.text, &range);
        EXPECT_EQ((std::vector<int>{range.minWidth, range.minLength, range.maxWidth, range.maxLength,
                                    range.widthBound, range.lengthBound}),
                  c.expected);
        EXPECT_EQ(range.widthComparison, c.widthComparison);
        EXPECT_EQ(range.lengthComparison, c.lengthComparison);
    }
    // Starts at -1 so that the 0 that follows shows a text without a parenthesis still sets the
    // value.
    int32_t value = -1;
    Qvui::ParseParenthesizedNumber("WIDTH", &value);
    EXPECT_EQ(value, 0);
    // What stands before the parenthesis is ignored, and blanks before the sign are skipped.
    Qvui::ParseParenthesizedNumber(">=WIDTH(  -42)", &value);
    EXPECT_EQ(value, -42);
}

TEST(SpecialPagesSizeRange, CompareWithBound)
{
    // The bound is the second argument and the value the third, so this reads "5 is at least 5".
    // With ">", 6 passes a bound of 5 and 5 does not.
    EXPECT_TRUE(Qvui::CompareWithBound(">=", 5, 5));
    EXPECT_FALSE(Qvui::CompareWithBound(">=", 5, 4));
    EXPECT_TRUE(Qvui::CompareWithBound("<", 5, 4));
    EXPECT_FALSE(Qvui::CompareWithBound("<", 5, 5));
    EXPECT_TRUE(Qvui::CompareWithBound(">", 5, 6));
    EXPECT_FALSE(Qvui::CompareWithBound(">", 5, 5));
    // "<=" and the empty comparison answer true here even for 600 against 5. The answer of this
    // helper alone therefore does not settle an at-most bound; the "CM_BothAtMost" sizes in the
    // next test show how the range check treats one.
    EXPECT_TRUE(Qvui::CompareWithBound("<=", 5, 600));
    EXPECT_TRUE(Qvui::CompareWithBound("", INT32_MIN, INT32_MAX));
}

TEST_F(SpecialPagesRulesTest, ACustomSizeBreaksItsRangeOutsideTheLimitsOrWhereBothBoundsHit)
{
    // The four macros share their limits and differ in the bounds alone. They are outside the 52
    // macros of the map, which does not matter, because a range is asked from the model by name.
    Build({{"CM_Limits", "\"^(100,200,300,400)-\""},
           {"CM_BothAtMost", "\"^(100,200,300,400)^<=WIDTH(250)^<=LENGTH(350)-\""},
           {"CM_LengthAtMost", "\"^(100,200,300,400)^<=LENGTH(350)-\""},
           {"CM_AtLeastBelow", "\"^(100,200,300,400)^>=WIDTH(250)^<LENGTH(350)-\""}});
    struct SizeCase {
        const char* macro;
        int width;  // tenths of a millimetre
        int length;
        bool breaks;
    };
    // Sizes are multiplied by 100 before the comparison: width 4 is 400 and exceeds 300, length 1
    // is 100 and falls short of 200. The limits themselves are allowed, so length 4 passes against
    // 400. For "CM_AtLeastBelow", 3x3 gives 300 >= 250 and 300 < 350, both bounds hit and the size
    // breaks; at width 2 the first does not hit. "CM_LengthAtMost" has one bound and so cannot
    // have two hits.
    const SizeCase cases[] = {
        {"@CM_Limits", 2, 3, false},
        {"@CM_Limits", 4, 3, true},
        {"@CM_Limits", 2, 1, true},
        {"@CM_BothAtMost", 2, 3, true},
        {"@CM_BothAtMost", 2, 4, false},
        {"@CM_LengthAtMost", 2, 3, false},
        {"@CM_AtLeastBelow", 3, 3, true},
        {"@CM_AtLeastBelow", 2, 3, false},
        // A macro that gives no range: any positive size breaks it.
        {"@CM_Nowhere", 1, 1, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.macro) + " " + std::to_string(c.width) + "x" + std::to_string(c.length));
        SPFeatureMacroMap context;
        Qvui::InitSPFeatureMacroMap(&context, data_.get());
        // The check is called directly, without the full run that would reset the settings.
        // Without this line a "True" from one size would still be there for the next, as the model
        // is built once for the whole table.
        Qvui::ResetSpecialPagesRules(context);
        auto element = Make({.kind = 3, .size = "SpecifySize", .width = c.width, .length = c.length});
        const Qvui::SPElementValues values(*element);
        Qvui::SPRuleRun run(context, values);
        // Any rule setting would do here, since the macro is passed separately. 6621 is borrowed
        // to receive the result.
        Qvui::CheckCustomSizeRange(run, "SP_CNST_6621", c.macro);
        EXPECT_EQ(Get("SP_CNST_6621"), c.breaks ? "True" : "False");
    }
}

}  // namespace
}  // namespace qvtest
