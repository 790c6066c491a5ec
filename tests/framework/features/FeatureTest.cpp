/*
 * Checks how feature objects read, write, list and map printer options by running them against
 * in-memory device models. The container holds models by kind: 0 is the feature's own description
 * model, 1 the core and 2 the public one. A test fills the fakes' maps, builds a feature over the
 * shared `manager_` and `models_`, then compares the returned text, the HRESULT or a model's
 * `writes` log. Setup comes before the first read because a feature keeps its option list, and
 * asking the fixture for a model also creates it, so tests of a missing model depend on call
 * order.
 */
#include "framework/features/Feature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/SecureText.h"
#include "support/FakeDeviceModel.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"
#include "support/TempRoot.h"

namespace {

using Qvpf::CFeature;
using Qvpf::CFeature_GpdPpd;
using Qvpf::CFeature_PlugIn;
using qvtest::FakeDeviceModel;

// A system feature whose value a test sets.
class FixedSystemFeature : public Qvpf::CFeature_System {
public:
    using CFeature_System::CFeature_System;
    // Overriding this one hook is enough for GetCurrentOption to answer "Fixed". The literal has
    // static storage, so the pointer stays valid after the return.
    HRESULT GetCurrentOptionForRaw(const DEVMODEW*, DWORD, PCSTR* option) override
    {
        *option = "Fixed";
        return S_OK;
    }
};

class FeatureTest : public qvtest::RootedTest {
protected:
    // Creates the model on first use, so even a call made just to look changes the setup. A test
    // that needs a kind to be absent must do its checks before it first calls this with that kind.
    FakeDeviceModel* Model(int kind)
    {
        if (!models_.GetModel(kind)) models_.Add(kind);
        return static_cast<FakeDeviceModel*>(models_.GetModel(kind));
    }
    // Does not create the model for `kind`, which lets a test build a feature of kind 2 while no
    // public model exists. The trailing 0 is the byte that "NeedOptionUpdate" reports.
    std::unique_ptr<CFeature> Plain(const std::string& name, int kind = 0)
    {
        return std::make_unique<CFeature>(&manager_, &models_, name.c_str(), kind, 0);
    }
    // Takes the node from model 0, creating that model if needed. Callers fill in the attributes
    // first, so the outcome does not depend on whether the constructor or a later call reads them.
    std::unique_ptr<CFeature_PlugIn> PlugIn(const std::string& name)
    {
        return std::make_unique<CFeature_PlugIn>(&manager_, &models_, name.c_str(), Model(0)->Node(name), 0);
    }
    // A description feature "Tray" with options Auto, Upper, Lower mapped to core keyword "InputBin".
    std::unique_ptr<CFeature_PlugIn> MappedTray(const char* keywordAttribute)
    {
        FakeDeviceModel* own = Model(0);
        own->options["Tray"] = {"Upper", "Lower", "Auto"};
        own->featureAttributes[{"Tray", keywordAttribute}] = "InputBin";
        own->optionAttributes[{"Tray", "Upper", keywordAttribute}] = "Tray1";
        // "Auto" gets no keyword attribute, which leaves one option that can be matched to the
        // core only by its own name.
        own->optionAttributes[{"Tray", "Lower", keywordAttribute}] = "Tray2";
        // The two models disagree so that a read shows its source: "Upper" can only come from the
        // description, while "Lower" comes from the core's "Tray2" mapped back.
        own->current["Tray"] = "Upper";
        FakeDeviceModel* core = Model(1);
        core->options["InputBin"] = {"Tray1", "Tray2", "Auto", "Manual"};
        core->current["InputBin"] = "Tray2";
        return PlugIn("Tray");
    }
    // Copies the array into strings, so a result can still be compared after the feature rebuilds
    // its list. If the call fails and leaves the outputs alone, the range is empty and the test
    // goes on with an empty vector.
    static std::vector<std::string> List(CFeature* feature)
    {
        PCSTR* options = nullptr;
        DWORD count = 0;
        EXPECT_EQ(feature->GetOptionList(&options, &count, 0), S_OK);
        return {options, options + count};
    }
    // A null option becomes "", since building a std::string from null is undefined. Pass
    // `expected` to check a read that should fail.
    static std::string Current(CFeature* feature, HRESULT expected = S_OK)
    {
        PCSTR option = nullptr;
        EXPECT_EQ(feature->GetCurrentOption(&option), expected);
        return option ? option : "";
    }
    // Folds failure into the returned text: a bad result, or a type other than 5, gives the code
    // in angle brackets, so a failed comparison prints it. The size must count the terminating
    // NUL, for example 5 for "Mono".
    static std::string Attribute(CFeature* feature, const char* name, HRESULT* hr = nullptr)
    {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        HRESULT result = feature->GetAttribute(name, &type, &value, &size);
        if (hr) *hr = result;
        if (result != S_OK || type != 5) return "<" + std::to_string(result) + ">";
        EXPECT_EQ(size, std::strlen(reinterpret_cast<char*>(value)) + 1) << name;
        return reinterpret_cast<char*>(value);
    }
    // Customizes "Color" in the description model: flag text, stored default, and whether it is protected.
    void Customize(const std::string& flag, const std::string& stored, bool encrypted = false)
    {
        manager_.customizedDriver = true;
        FakeDeviceModel* own = Model(0);
        own->featureAttributes[{"Color", "*CustomizeFlag:"}] = flag;
        own->featureAttributes[{"Color", "*CustomizedDefault:"}] = stored;
        // The attribute is only ever added here, so after one encrypted call the feature stays
        // protected for the rest of that test.
        if (encrypted) own->featureAttributes[{"Color", "*Security:"}] = "Encrypt";
        // The plain default "Auto", the current value "Full" and the stored default the tests pass
        // in all differ, so each answer tells which of them was used.
        own->featureAttributes[{"Color", "DefaultOption"}] = "Auto";
        own->options["Color"] = {"Auto", "Mono", "Full"};
        own->current["Color"] = "Full";
    }

    // Features receive the addresses of these two, so they must not outlive the fixture.
    // GoogleTest builds a new fixture for each test, so no model data carries over.
    qvtest::MapDeviceModelMgr manager_;
    qvtest::FakeModelContainer models_;
};

TEST_F(FeatureTest, ReadsAndWritesGoThroughTheModelsInOrder)
{
    struct Case {
        bool own, core, pub;
        const char* expected;
    };
    // Each row removes the front model but leaves those behind it filled. In the second row both
    // core and public hold a value and "core" must win, which proves the order and not just the
    // fallback. An empty `expected` stands for E_FAIL.
    const Case cases[] = {{true, true, true, "own"},
                          {false, true, true, "core"},
                          {false, false, true, "public"},
                          {false, false, false, ""}};
    for (const Case& c : cases) {
        qvtest::FakeModelContainer models;
        FakeDeviceModel* own = models.Add(0);
        FakeDeviceModel* core = models.Add(1);
        FakeDeviceModel* pub = models.Add(2);
        if (c.own) own->current["Duplex"] = "own";
        if (c.core) core->current["Duplex"] = "core";
        if (c.pub) pub->current["Duplex"] = "public";
        CFeature feature(&manager_, &models, "Duplex", 0, 0);
        PCSTR option = nullptr;
        HRESULT hr = feature.GetCurrentOption(&option);
        EXPECT_EQ(hr, *c.expected ? S_OK : E_FAIL) << c.expected;
        if (*c.expected) {
            EXPECT_STREQ(option, c.expected);
        }
    }

    // A write stops at the first model that takes it; a missing model is skipped.
    FakeDeviceModel* core = Model(1);
    Model(2);
    // The first model refuses this write, so it moves on to the core. The public model exists only
    // so that its empty log can show the write went no further.
    Model(0)->failWrites.insert("Duplex");
    auto feature = Plain("Duplex");
    DWORD result = 9;
    EXPECT_EQ(feature->SetCurrentOption("LongEdge", &result), S_OK);
    EXPECT_EQ(core->writes, std::vector<std::string>{"Duplex=LongEdge"});
    EXPECT_TRUE(Model(2)->writes.empty());

    // With an empty container there is nothing to fall back to, so both writing and listing must
    // report E_FAIL.
    qvtest::FakeModelContainer none;
    CFeature alone(&manager_, &none, "Duplex", 0, 0);
    EXPECT_EQ(alone.SetCurrentOption("LongEdge", &result), E_FAIL);
    PCSTR* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(alone.GetOptionList(&options, &count, 0), E_FAIL);
}

TEST_F(FeatureTest, CustomizationAttributes)
{
    // This flag swaps only the reported default: "DefaultOption" turns from "Auto" into "Mono",
    // while the original stays readable as "*FactoryDefault:".
    Customize("DefaultOption", "Mono");
    auto feature = Plain("Color");
    EXPECT_EQ(Attribute(feature.get(), "*CustomizeFlag:"), "DefaultOption");
    EXPECT_EQ(Attribute(feature.get(), "DefaultOption"), "Mono");
    EXPECT_EQ(Attribute(feature.get(), "*FactoryDefault:"), "Auto");
    EXPECT_EQ(Attribute(feature.get(), "*CustomizedDefault:"), "Mono");
    EXPECT_EQ(Current(feature.get()), "Full");  // a default is not a lock

    // Not a customized driver: "None" without asking the model, and the plain default.
    manager_.customizedDriver = false;
    // The model still holds the flag text and "Mono", so "None" and "Auto" below can only result
    // from the driver switch. A new feature is built so that nothing kept by the first one
    // matters.
    auto plain = Plain("Color");
    EXPECT_EQ(plain->GetCustomizeInfo().GetFlags(), 1);
    EXPECT_EQ(Attribute(plain.get(), "*CustomizeFlag:"), "None");
    EXPECT_EQ(Attribute(plain.get(), "DefaultOption"), "Auto");
    // A missing "*CustomizedDefault:" answers the plain default.
    Model(0)->featureAttributes.erase({"Color", "*CustomizedDefault:"});
    EXPECT_EQ(Attribute(plain.get(), "*CustomizedDefault:"), "Auto");

    // A customized driver whose feature has no flag: "None" as well, and no customization.
    manager_.customizedDriver = true;
    auto bare = Plain("Duplex");
    EXPECT_EQ(Attribute(bare.get(), "*CustomizeFlag:"), "None");
    EXPECT_FALSE(bare->GetCustomizeInfo().HasCustomizedDefault());

    // "NeedOptionUpdate" is the feature's own flag byte.
    CFeature paper(&manager_, &models_, "PaperSize", 0, 1);
    // Read without the Attribute helper, because the value is a single byte and not text: the 1
    // given as the last constructor argument comes back with size 1.
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    ASSERT_EQ(paper.GetAttribute("NeedOptionUpdate", &type, &value, &size), S_OK);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(*value, 1);
}

TEST_F(FeatureTest, LockedFeatureHoldsItsCustomizedDefault)
{
    Customize("NotChange", "Mono");
    auto feature = Plain("Color");
    FakeDeviceModel* own = Model(0);
    EXPECT_EQ(Current(feature.get()), "Mono");  // the model holds "Full"

    DWORD result = 0;
    // S_FALSE means the lock refused the value, as distinct from a model failing to store it. The
    // record write below is refused with E_FAIL instead.
    EXPECT_EQ(feature->SetCurrentOption("Full", &result), S_FALSE);
    EXPECT_EQ(feature->SetCurrentOption("Mon", &result), S_FALSE);  // a prefix is not the default
    PRINT_FEATURE_OPTION pairs[] = {{"Color", "Auto"}};
    DWORD written = 0;
    EXPECT_EQ(feature->SetCurrentOptionFor(nullptr, 0, FALSE, pairs, 1, &written, &result), S_FALSE);
    // A later pair for the same feature does not get round the lock either.
    PRINT_FEATURE_OPTION sneaky[] = {{"Color", "Mono"}, {"Color", "Full"}};
    EXPECT_EQ(feature->SetCurrentOptionFor(nullptr, 0, FALSE, sneaky, 2, &written, &result), S_FALSE);
    const BYTE record[] = {1, 2};
    EXPECT_EQ(feature->SetCurrentOptionRecord(record, 2), E_FAIL);
    // One check covers all five refused calls above: the log started empty, so a write that
    // slipped through any of them would show here.
    EXPECT_TRUE(own->writes.empty());

    // The locked value itself still goes through to the model, which held "Full" until now
    // although reads already answered "Mono".
    EXPECT_EQ(feature->SetCurrentOption("Mono", &result), S_OK);
    EXPECT_EQ(own->writes, std::vector<std::string>{"Color=Mono"});

    // A failing read stays a failure; the raw read sees the stored value.
    own->failReads.insert("Color");
    Current(feature.get(), E_FAIL);
    own->failReads.clear();
    // Makes the stored value differ from the locked one again, so the raw read has to answer
    // "Full" where GetCurrentOption would answer "Mono".
    own->current["Color"] = "Full";
    PCSTR raw = nullptr;
    ASSERT_EQ(feature->GetCurrentOptionRaw(&raw), S_OK);
    EXPECT_STREQ(raw, "Full");
}

TEST_F(FeatureTest, ProtectedCustomizedDefaultIsDecodedBeforeTheLockCompares)
{
    std::string stored = Qvpf::EncodeSecureText("Mono", Qvpf::kDefaultSecureTextKey);
    // If the encoded text equalled the plain text, the checks below would pass without any
    // decoding, so the test stops here.
    ASSERT_NE(stored, "Mono");
    Customize("NotChange", stored, /*encrypted=*/true);
    auto feature = Plain("Color");
    EXPECT_EQ(Attribute(feature.get(), "DefaultOption"), "Mono");
    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOption("Mono", &result), S_OK);
    // The comparison uses the decoded default, so the stored form is refused like any other wrong
    // option.
    EXPECT_EQ(feature->SetCurrentOption(stored.c_str(), &result), S_FALSE);

    // A protected default that does not decode holds the feature at nothing: no default, no lock.
    Customize("NotChange", "!!", /*encrypted=*/true);
    auto broken = Plain("Color");
    EXPECT_FALSE(broken->GetCustomizeInfo().HasCustomizedDefault());
    // If the undecodable text had been kept as the locked value, this would be S_FALSE.
    EXPECT_EQ(broken->SetCurrentOption("Full", &result), S_OK);
    EXPECT_EQ(Attribute(broken.get(), "DefaultOption"), "Auto");
}

TEST_F(FeatureTest, MappedFeatureReadsAndWritesTheCoreKeyword)
{
    auto tray = MappedTray("*GPDKeywordMap:");
    EXPECT_STREQ(tray->GetKeyword(), "InputBin");
    EXPECT_EQ(Current(tray.get()), "Lower");  // the core holds Tray2
    Model(1)->current["InputBin"] = "Manual";
    EXPECT_EQ(Current(tray.get()), "Manual");  // no option maps to it: the core's keyword
    PCSTR mapped = nullptr;
    // The output is filled in either way: TRUE gives the mapped keyword, FALSE hands back the
    // option name itself, as with "Auto" below.
    EXPECT_TRUE(tray->MapOptionToKeyword("Upper", &mapped));
    EXPECT_STREQ(mapped, "Tray1");
    EXPECT_FALSE(tray->MapOptionToKeyword("Auto", &mapped));
    EXPECT_STREQ(mapped, "Auto");

    // Auto has no keyword of its own but the core knows it; Lower is listed although the core lists it
    // under its keyword.
    EXPECT_EQ(List(tray.get()), (std::vector<std::string>{"Upper", "Lower", "Auto"}));

    DWORD result = 0;
    EXPECT_EQ(tray->SetCurrentOption("Upper", &result), S_OK);
    EXPECT_EQ(Model(1)->writes, std::vector<std::string>{"InputBin=Tray1"});
    // A mapped write that the core accepts leaves the description model alone; "Upper" has a
    // keyword no other option shares.
    EXPECT_TRUE(Model(0)->writes.empty());
}

TEST_F(FeatureTest, FailedCoreWriteFallsBackOnlyUnderUnidrv)
{
    // Both passes trace the same write: "Upper" maps to "Tray1" and the core refuses "InputBin".
    // Under unidrv the feature then writes "Tray=Upper" to its own model under its own names;
    // otherwise the call fails and nothing is written. The flag also selects which keyword
    // attribute is read, so the setup has to switch with it.
    for (bool unidrv : {true, false}) {
        qvtest::FakeModelContainer models;
        models_.unidrv = unidrv;
        models.unidrv = unidrv;
        FakeDeviceModel* own = models.Add(0);
        FakeDeviceModel* core = models.Add(1);
        const char* attribute = unidrv ? "*GPDKeywordMap:" : "*PPDKeywordMap:";
        own->options["Tray"] = {"Upper"};
        own->featureAttributes[{"Tray", attribute}] = "InputBin";
        own->optionAttributes[{"Tray", "Upper", attribute}] = "Tray1";
        core->failWrites.insert("InputBin");
        CFeature_PlugIn tray(&manager_, &models, "Tray", own->Node("Tray"), 0);
        DWORD result = 0;
        EXPECT_EQ(tray.SetCurrentOption("Upper", &result), unidrv ? S_OK : E_FAIL) << unidrv;
        // Checked before SetCurrentOptionFor runs, since that call can write to the same log
        // again.
        EXPECT_EQ(own->writes, unidrv ? std::vector<std::string>{"Tray=Upper"} : std::vector<std::string>{});
        PRINT_FEATURE_OPTION pair = {"Tray", "Upper"};
        DWORD written = 0;
        EXPECT_EQ(tray.SetCurrentOptionFor(nullptr, 0, FALSE, &pair, 1, &written, &result), unidrv ? S_OK : E_FAIL);
    }
    // The keyword attribute of the other core is not read.
    models_.unidrv = false;
    auto tray = MappedTray("*GPDKeywordMap:");
    // With no keyword the feature is treated as unmapped, so the read below gives the
    // description's "Upper" and not "Lower", which the core's "Tray2" would map to.
    EXPECT_STREQ(tray->GetKeyword(), "");
    EXPECT_EQ(Current(tray.get()), "Upper");
}

TEST_F(FeatureTest, OptionsSharingACoreKeywordKeepTheChosenOne)
{
    FakeDeviceModel* own = Model(0);
    // "Staple2" is listed first on purpose: the answer "Staple1" then proves that ties go by name
    // and not by list position.
    own->options["Finish"] = {"Staple2", "Staple1", "None"};
    own->featureAttributes[{"Finish", "*GPDKeywordMap:"}] = "Staple";
    own->optionAttributes[{"Finish", "Staple2", "*GPDKeywordMap:"}] = "On";
    own->optionAttributes[{"Finish", "Staple1", "*GPDKeywordMap:"}] = "On";
    own->optionAttributes[{"Finish", "None", "*GPDKeywordMap:"}] = "Off";
    FakeDeviceModel* core = Model(1);
    core->options["Staple"] = {"On", "Off"};
    core->current["Staple"] = "On";
    auto finish = PlugIn("Finish");

    // Nothing chosen through the description: the first in option-name order.
    PCSTR option = "On";
    // `option` is both input and output: it goes in as the core's value and comes back as the
    // description's option.
    EXPECT_TRUE(finish->MapKeywordToOption(&option));
    EXPECT_STREQ(option, "Staple1");
    EXPECT_EQ(Current(finish.get()), "Staple1");

    // The choice is kept beside the core's value and read back.
    DWORD result = 0;
    // Both staple options send "On" to the core, so its value alone cannot tell them apart and the
    // choice has to be remembered separately.
    EXPECT_EQ(finish->SetCurrentOption("Staple2", &result), S_OK);
    EXPECT_EQ(core->current["Staple"], "On");
    EXPECT_EQ(Current(finish.get()), "Staple2");
    // A stored choice that no longer matches the core's value does not count.
    core->current["Staple"] = "Off";
    // The remembered "Staple2" maps to "On", which differs from "Off", so the core's value is
    // mapped back afresh and gives "None".
    EXPECT_EQ(Current(finish.get()), "None");
}

TEST_F(FeatureTest, KeywordOptionListWithoutPerOptionKeywords)
{
    FakeDeviceModel* own = Model(0);
    own->options["Media"] = {"Plain", "Thick", "Glossy"};
    own->featureAttributes[{"Media", "*GPDKeywordMap:"}] = "MediaType";
    Model(1)->options["MediaType"] = {"Glossy", "Plain", "Film"};
    auto media = PlugIn("Media");
    // Without per-option keywords, options match by name and keep the description's order: "Thick"
    // is unknown to the core, and "Film" is not in the description.
    EXPECT_EQ(List(media.get()), (std::vector<std::string>{"Plain", "Glossy"}));

    // The description lists none: the core's options.
    own->options["Empty"] = {};
    own->featureAttributes[{"Empty", "*GPDKeywordMap:"}] = "MediaType";
    auto empty = PlugIn("Empty");
    EXPECT_EQ(List(empty.get()), (std::vector<std::string>{"Glossy", "Plain", "Film"}));

    // No core model: the list cannot be read.
    qvtest::FakeModelContainer models;
    // Only kind 0 is added, with the same description data copied in, so the absent core is what
    // makes the list fail.
    models.Add(0)->options = own->options;
    models.GetModel(0);
    static_cast<FakeDeviceModel*>(models.GetModel(0))->featureAttributes = own->featureAttributes;
    CFeature_PlugIn alone(&manager_, &models, "Media", own->Node("Media"), 0);
    PCSTR* options = nullptr;
    DWORD count = 0;
    EXPECT_EQ(alone.GetOptionList(&options, &count, 0), E_FAIL);
}

TEST_F(FeatureTest, DisplayNameFallsBackToTheCoreOnlyForUnknown)
{
    auto tray = MappedTray("*GPDKeywordMap:");
    Model(1)->wideAttributes[{"InputBin", "DisplayName"}] = u"Paper Source";
    auto name = [&]() -> std::u16string {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        // Only negative results count as failure, so a name delivered with S_FALSE is still
        // returned.
        if (tray->GetAttribute("DisplayName", &type, &value, &size) < 0 || type != 6) return u"<fail>";
        return reinterpret_cast<const char16_t*>(value);
    };
    // The core already holds "Paper Source" at this point, so this shows that an outright failure
    // does not fall back to it.
    EXPECT_EQ(name(), u"<fail>");  // the description has no answer at all
    Model(0)->wideAttributes[{"Tray", "DisplayName"}] = u"unknown";
    EXPECT_EQ(name(), u"unknown");  // a real answer
    Model(0)->attributeResults[{"Tray", "DisplayName"}] = S_FALSE;
    EXPECT_EQ(name(), u"Paper Source");  // the description's stand-in name
    Model(0)->wideAttributes[{"Tray", "DisplayName"}] = u"Tray";
    // The result is still S_FALSE here, so that alone does not trigger the fallback; the name must
    // also be "unknown".
    EXPECT_EQ(name(), u"Tray");
}

TEST_F(FeatureTest, MacroNarrowsTheOptionListAndFollowsTheSettingsItReads)
{
    qvtest::ModelFolder folder{u"C:\\Model\\"};
    // CM_Staple allows "Right" and "None" while Duplex is "None", and only "None" for any other
    // value. CM_Punch returns a name that Punch does not list, which gives the empty result.
    auto description = folder.Load(
        "*ConstraintMacro: CM_Staple\n{\n*Switch: Duplex\n{\n*Case: None\n{\n*Return: LIST(Right,None)\n}\n}\n"
        "*Return: LIST(None)\n}\n"
        "*ConstraintMacro: CM_Punch\n{\n*Return: LIST(Nothing)\n}\n");
    manager_.SetDeviceDescription(description.get());
    manager_.AddFeature("Duplex", {"None", "LongEdge"});
    FakeDeviceModel* own = Model(0);
    own->options["Staple"] = {"None", "Left", "Right"};
    own->options["Punch"] = {"Off", "TwoHoles"};
    own->options["Color"] = {"Auto", "Mono"};
    auto staple = PlugIn("Staple");
    auto punch = PlugIn("Punch");
    auto color = PlugIn("Color");

    EXPECT_EQ(List(color.get()), (std::vector<std::string>{"Auto", "Mono"}));    // no macro
    EXPECT_EQ(List(staple.get()), (std::vector<std::string>{"None", "Right"}));  // input order kept
    // No InvalidateOptionLists call follows, so the feature has to notice by itself that a setting
    // its macro read has changed.
    manager_.SetOption("Duplex", std::string("LongEdge"));
    // Filtering some other list in between does not make the kept list look current.
    PCSTR some[] = {"Left", "None"};
    std::vector<std::string> filtered;
    EXPECT_EQ(staple->FilterOptionsByMacro(some, 2, &filtered), S_OK);
    EXPECT_EQ(filtered, (std::vector<std::string>{"None"}));
    EXPECT_EQ(List(staple.get()), (std::vector<std::string>{"None"}));
    manager_.SetOption("Duplex", std::string("None"));
    EXPECT_EQ(List(staple.get()), (std::vector<std::string>{"None", "Right"}));

    // A macro that yields nothing listed leaves an empty list, worked out once.
    EXPECT_TRUE(List(punch.get()).empty());
    // Counted after the first listing, so an unchanged number shows that an empty list is kept too
    // and not mistaken for one not yet built.
    int enumerations = own->enumCalls;
    EXPECT_TRUE(List(punch.get()).empty());
    EXPECT_EQ(own->enumCalls, enumerations);

    std::vector<std::string> assembled = {"Left", "Right", "Extra", "None"};
    // Filters the caller's vector in place and keeps its order. Duplex is back at "None", so
    // "Left" and "Extra" are dropped. A name without a macro, as below, leaves the vector
    // untouched.
    EXPECT_EQ(staple->RemoveMacroExcludedOptions("Staple", &assembled), S_OK);
    EXPECT_EQ(assembled, (std::vector<std::string>{"Right", "None"}));
    assembled = {"A", "B"};
    EXPECT_EQ(staple->RemoveMacroExcludedOptions("NoSuchMacro", &assembled), S_OK);
    EXPECT_EQ(assembled.size(), 2u);

    // The list is the feature's own copy: it survives a change of the model's list until invalidated.
    own->options["Color"] = {"Full"};
    EXPECT_EQ(List(color.get()), (std::vector<std::string>{"Auto", "Mono"}));
    color->InvalidateOptionLists();
    EXPECT_EQ(List(color.get()), (std::vector<std::string>{"Full"}));
}

TEST_F(FeatureTest, PropertyAndInputTypes)
{
    struct Case {
        const char* featureType;
        const char* inputType;
        bool action;
        int property;
        Qvpf::FeatureInputType input;
    };
    // A null field leaves the attribute out. The second row has both an input type and an action,
    // and the input type wins; the action decides only when no type is given, as in the fifth row.
    // An unrecognised type falls back to PickOne.
    const Case cases[] = {
        {"PRINTER_PROPERTY", "PickOne", false, 2, Qvpf::FeatureInputType_PickOne},
        {"DOC_PROPERTY", "Integer", true, 1, Qvpf::FeatureInputType_Integer},
        {nullptr, "Text", false, 1, Qvpf::FeatureInputType_Text},
        {nullptr, "Other", false, 1, Qvpf::FeatureInputType_PickOne},
        {nullptr, nullptr, true, 1, Qvpf::FeatureInputType_ActionOnly},
        {nullptr, nullptr, false, 1, Qvpf::FeatureInputType_PickOne},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The rows share model 0, so each needs its own feature name or it would see attributes
        // set by an earlier row.
        std::string name = "F" + std::to_string(i++);
        FakeDeviceModel* own = Model(0);
        if (c.featureType) own->featureAttributes[{name, "*Featuretype:"}] = c.featureType;
        if (c.inputType) own->featureAttributes[{name, "*InputType:"}] = c.inputType;
        if (c.action) own->featureAttributes[{name, "*Action:"}] = "Run";
        auto feature = PlugIn(name);
        EXPECT_EQ(feature->GetPropertyType(), c.property) << name;
        EXPECT_EQ(feature->GetInputType(), c.input) << name;
    }
    // For this class the property type follows the core's "OpenGroupType", so the attribute is set
    // on model 1 and not on the description.
    Model(1)->featureAttributes[{"Installed", "OpenGroupType"}] = "InstallableOptions";
    CFeature_GpdPpd installed(&manager_, &models_, "Installed", 0);
    CFeature_GpdPpd other(&manager_, &models_, "Other", 0);
    EXPECT_EQ(installed.GetPropertyType(), 2);
    EXPECT_EQ(other.GetPropertyType(), 1);
    EXPECT_EQ(other.GetInputType(), Qvpf::FeatureInputType_PickOne);
    EXPECT_EQ(Plain("Pseudo", 2)->GetPropertyType(), 0);
    EXPECT_EQ(Plain("Pseudo", 2)->GetInputType(), Qvpf::FeatureInputType_None);
}

TEST_F(FeatureTest, HasDMFieldReadsThePublicModel)
{
    auto feature = Plain("Orientation", 2);
    EXPECT_FALSE(feature->HasDMField(nullptr, 0, 1));  // no public model
    // This first Model(2) call creates the public model, so the check without one has to come
    // before it. The value 5 has bits 4 and 1 set, hence TRUE for 4 and FALSE for 2.
    Model(2)->current["DMFields"] = "5";
    EXPECT_TRUE(feature->HasDMField(nullptr, 0, 4));
    EXPECT_FALSE(feature->HasDMField(nullptr, 0, 2));
    // The leading digit alone would still contain bit 4, so FALSE shows that text with trailing
    // characters is rejected as a whole.
    Model(2)->current["DMFields"] = "5x";
    EXPECT_FALSE(feature->HasDMField(nullptr, 0, 4));
}

TEST_F(FeatureTest, RecordValuesAndSystemFeatures)
{
    FakeDeviceModel* own = Model(0);
    own->options["Watermark"] = {};
    auto watermark = PlugIn("Watermark");
    // Starts with 0 and ends with 255, so code that treated the record as NUL-terminated text
    // would lose bytes.
    const BYTE record[] = {0, 7, 255};
    EXPECT_EQ(watermark->SetCurrentOptionRecord(record, 3), S_OK);
    BYTE buffer[8] = {};
    // Goes in as the buffer's capacity, 8, and comes back as the number of bytes in the record, 3.
    DWORD size = sizeof(buffer);
    ASSERT_EQ(watermark->GetOptionInfo(buffer, &size), S_OK);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buffer[2], 255);
    EXPECT_EQ(Plain("Pseudo", 2)->GetOptionInfo(buffer, &size), E_FAIL);

    FixedSystemFeature system(&manager_, &models_, "OSType", 0);
    EXPECT_EQ(Current(&system), "Fixed");
    DWORD result = 0;
    // A system feature can be read but not set: even its current value is refused, and its raw
    // attributes fail as well.
    EXPECT_EQ(system.SetCurrentOption("Fixed", &result), E_FAIL);
    DWORD type = 0;
    PBYTE value = nullptr;
    EXPECT_EQ(system.GetAttributeRaw("DisplayName", &type, &value, &size), E_FAIL);
}

}  // namespace
