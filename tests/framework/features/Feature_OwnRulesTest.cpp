/*
 * Checks features that add rules of their own to a stored option, covering trays, form source,
 * accounting, form folder, log font, page summary and warning display. The common fixture supplies
 * the manager with the current settings of other features, fake models by kind, with 0 for the
 * feature's own data and 1 for the core's, and a description with a string DLL. Tests fill these
 * first, then call the Raw methods of the feature and compare both the answer and what was written
 * back to models, manager or registry. Some rules reach outside these fakes, to COM, the shared
 * documents folder and the current user's registry.
 */
#include "framework/features/Feature_OwnRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/features/AccountingProbe.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/Scoped.h"
#include "support/CoreFixture.h"
#include "support/FakeDeviceModel.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"
#include "support/TempRoot.h"
#include "win/objbase.h"

namespace {

using qvtest::FakeDeviceModel;

// Derived fixtures must call this class's SetUp before adding their own data. The members are
// shared by everything one test builds, so a change to a model or the manager also reaches
// features that already exist.
class SpecialFeatureTest : public qvtest::RootedTest {
protected:
    FakeDeviceModel* Model(int kind)
    {
        // A model is created on first use and found again later, so tests can fill it before or
        // after making the feature. The cast relies on the container holding only models that its
        // Add created.
        if (!models_.GetModel(kind)) models_.Add(kind);
        return static_cast<FakeDeviceModel*>(models_.GetModel(kind));
    }
    template <class Feature>
    std::unique_ptr<Feature> Make(const std::string& name)
    {
        return std::make_unique<Feature>(&manager_, &models_, name.c_str(), Model(0)->Node(name), 0);
    }
    // A description in the manager, with the given entries and a string DLL of the given strings.
    void Describe(const std::string& entries, const std::string& strings = "")
    {
        // The strings are written before the description is loaded, so the DLL named in it is
        // already in the folder. Callers pass pairs of a number and a text, such as "26105":
        // "Forms".
        folder_.WriteStrings("special.dll", strings);
        description_ = folder_.Load(
            "*DefaultStringDLL: Strings\n*Feature: RESDLL\n{\n*Option: Strings\n{\n"
            "*Name: special.dll\n}\n}\n" +
            entries);
        // description_ owns the object and the manager gets a plain pointer. A second Describe
        // destroys the earlier description, so the pointer has to be handed over again each time.
        manager_.SetDeviceDescription(description_.get());
    }
    static std::string Current(Qvpf::CFeature* feature, HRESULT expected = S_OK)
    {
        PCSTR option = nullptr;
        EXPECT_EQ(feature->GetCurrentOptionRaw(&option), expected);
        return option ? option : "";
    }
    static std::string Default(Qvpf::CFeature* feature, HRESULT expected = S_OK)
    {
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        EXPECT_EQ(feature->GetAttributeRaw("DefaultOption", &type, &value, &size), expected);
        // The size includes the terminating zero, which is cut off here. A null value or a size of
        // 0 gives an empty string instead of reading out of bounds.
        return value ? std::string(reinterpret_cast<const char*>(value), size ? size - 1 : 0) : "";
    }
    std::string ManagerOption(const std::string& feature)
    {
        // The text stays empty when the manager does not know the feature, so a missing feature
        // fails the comparison in the test.
        std::string option;
        manager_.GetOption(feature, &option);
        return option;
    }

    qvtest::MapDeviceModelMgr manager_;
    qvtest::FakeModelContainer models_;
    qvtest::ModelFolder folder_{u"C:\\Special\\"};
    std::unique_ptr<Qvpf::CDeviceDescription_PlugIn_bin> description_;
};

// InputBin ------------------------------------------------------------------------------------------------

class InputBinTest : public SpecialFeatureTest {
protected:
    // Description options TrayA and TrayB feed from the core's "Upper", TrayX from "Lower"; Manual has no
    // core tray. The manager's "InputSlot" is the core setting the feature keeps in step.
    void SetUp() override
    {
        SpecialFeatureTest::SetUp();
        models_.unidrv = false;
        FakeDeviceModel* own = Model(0);
        // The order is deliberately not alphabetical. TrayB stands before TrayA, which tells
        // "first by name" apart from "first in the list".
        own->options["InputBin"] = {"TrayX", "TrayB", "TrayA", "Manual"};
        own->featureAttributes[{"InputBin", "*PPDKeywordMap:"}] = "InputSlot";
        own->featureAttributes[{"InputBin", "*GPDKeywordMap:"}] = "InputSlot";
        // Both keyword attributes get the same entries, so the tests do not depend on which of the
        // two the feature looks up for the driver type.
        for (const char* key : {"*PPDKeywordMap:", "*GPDKeywordMap:"}) {
            own->optionAttributes[{"InputBin", "TrayA", key}] = "Upper";
            own->optionAttributes[{"InputBin", "TrayB", key}] = "Upper";
            own->optionAttributes[{"InputBin", "TrayX", key}] = "Lower";
        }
        FakeDeviceModel* core = Model(1);
        core->options["InputSlot"] = {"Upper", "Lower", "Manual"};
        // The core model starts at "Lower" while the manager below starts at "Upper", the first
        // entry of its list. The reading tests need this disagreement.
        core->current["InputSlot"] = "Lower";
        manager_.AddFeature("InputSlot", {"Upper", "Lower", "Manual"});
    }
};

TEST_F(InputBinTest, WritingUnderPostScriptSetsTheCoreTrayOfTheOption)
{
    auto feature = Make<Qvpf::CFeature_InputBin>("InputBin");
    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOptionRaw("TrayX", &result), S_OK);
    // TrayX maps to "Lower", so the manager's setting moves away from its initial "Upper".
    EXPECT_EQ(ManagerOption("InputSlot"), "Lower");
    // An option without a core tray leaves the core's setting alone.
    EXPECT_EQ(feature->SetCurrentOptionRaw("Manual", &result), S_OK);
    // The core also has an option called "Manual", but equal names do not count: only the keyword
    // map links an option to a core tray.
    EXPECT_EQ(ManagerOption("InputSlot"), "Lower");

    DEVMODEW devmode{};
    PRINT_FEATURE_OPTION pair{"InputBin", "TrayB"};
    DWORD written = 0;
    EXPECT_EQ(feature->SetCurrentOptionForRaw(&devmode, sizeof devmode, FALSE, &pair, 1, &written, &result), S_OK);
    // The list write follows the same path: TrayB maps to "Upper", and the setting moves back from
    // "Lower".
    EXPECT_EQ(ManagerOption("InputSlot"), "Upper");

    // Under Unidrv the feature is a plain description feature.
    models_.unidrv = true;
    EXPECT_EQ(feature->SetCurrentOptionRaw("TrayX", &result), S_OK);
    // TrayX would have set "Lower" under PostScript. The feature object is the same as before, so
    // the driver type is looked at on each call.
    EXPECT_EQ(ManagerOption("InputSlot"), "Upper");
}

TEST_F(InputBinTest, ReadingCorrectsAnOptionApartFromTheCoreTray)
{
    // The macro returns the options that may not be chosen. TrayA and TrayB both feed from
    // "Upper"; taking TrayA away leaves TrayB.
    Describe("*ConstraintMacro: CM_InputBin_CannotSelectWhen_HCFTray\n{\n*Return: TrayA\n}\n");
    auto feature = Make<Qvpf::CFeature_InputBin>("InputBin");
    // The feature reads TrayX (the core's "Lower") while the core's tray setting is "Upper": TrayA is ruled
    // out by the macro, so TrayB becomes the option, and is stored.
    EXPECT_EQ(Current(feature.get()), "TrayB");
    // The correction is also written to the core model, which began at "Lower". Without that, the
    // next read would find the same disagreement again.
    EXPECT_EQ(Model(1)->current["InputSlot"], "Upper");
    EXPECT_EQ(ManagerOption("InputSlot"), "Upper");
    // Model and manager agree now, so a second read must leave everything as it is.
    EXPECT_EQ(Current(feature.get()), "TrayB");
}

TEST_F(InputBinTest, WithoutAMacroTheFirstOptionByNameIsTaken)
{
    auto feature = Make<Qvpf::CFeature_InputBin>("InputBin");
    // No description is loaded, so nothing is ruled out. Of the two options that feed from
    // "Upper", TrayA wins although TrayB is listed first.
    EXPECT_EQ(Current(feature.get()), "TrayA");
}

TEST_F(InputBinTest, TheCoreTrayFollowsWhenNoOptionFeedsFromIt)
{
    // "Manual" is a tray setting that no option maps to, so there is no option the feature could
    // switch to.
    manager_.SetOption("InputSlot", std::string("Manual"));
    auto feature = Make<Qvpf::CFeature_InputBin>("InputBin");
    EXPECT_EQ(Current(feature.get()), "TrayX");
    // The correction runs the other way here: the option stays TrayX and the manager's setting is
    // brought to TrayX's tray.
    EXPECT_EQ(ManagerOption("InputSlot"), "Lower");
}

TEST_F(InputBinTest, ReadingFromADevmodeAnswersWhatItNowHolds)
{
    auto feature = Make<Qvpf::CFeature_InputBin>("InputBin");
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    PCSTR option = nullptr;
    EXPECT_EQ(feature->GetCurrentOptionForRaw(&devmode, sizeof devmode, &option), S_OK);
    ASSERT_NE(option, nullptr);
    // The answer is the corrected option and not TrayX, which the DEVMODE stood for before the
    // call.
    EXPECT_STREQ(option, "TrayA");
    EXPECT_EQ(Model(1)->current["InputSlot"], "Upper");
    // The core model was last handed the caller's own DEVMODE, so the correction lands there and
    // not in a copy.
    EXPECT_EQ(Model(1)->lastDevmode, &devmode);
}

// DefaultSource ---------------------------------------------------------------------------------------------

TEST_F(SpecialFeatureTest, FormSourceInTheDevmodeReadsFormSource)
{
    Model(0)->options["DefaultSource"] = {"Auto", "Tray1"};
    Model(0)->current["DefaultSource"] = "Tray1";
    auto feature = Make<Qvpf::CFeature_DefaultSource>("DefaultSource");
    // The manager has no public DEVMODE yet, so the stored option is answered.
    EXPECT_EQ(Current(feature.get()), "Tray1");
    DEVMODEW devmode{};
    devmode.dmSize = sizeof devmode;
    devmode.dmDefaultSource = DMBIN_FORMSOURCE;
    // From here on the manager's DEVMODE says form source. It stays in place for the table below,
    // where a DEVMODE passed by the caller has to take precedence over it.
    manager_.SetPublicDevmode(&devmode);
    EXPECT_EQ(Current(feature.get()), "FormSource");

    struct Case {
        SHORT source;
        DWORD size;
        bool given;
        const char* expected;
    };
    // A size of 40 bytes ends inside dmDeviceName, which alone takes 64 bytes, long before
    // dmDefaultSource. In the last row the source 1 is not passed at all, and the answer comes
    // from the manager's DEVMODE.
    const Case cases[] = {
        {DMBIN_FORMSOURCE, sizeof(DEVMODEW), true, "FormSource"},
        {1, sizeof(DEVMODEW), true, "Tray1"},
        {DMBIN_FORMSOURCE, 40, true, "Tray1"},  // too short to hold the field
        {1, 0, false, "FormSource"},            // no DEVMODE: the manager's
    };
    for (const Case& c : cases) {
        DEVMODEW given{};
        // dmSize is complete in every row, so the short row can only be recognised by the size
        // argument.
        given.dmSize = sizeof given;
        given.dmDefaultSource = c.source;
        PCSTR option = nullptr;
        EXPECT_EQ(feature->GetCurrentOptionForRaw(c.given ? &given : nullptr, c.size, &option), S_OK);
        EXPECT_STREQ(option, c.expected) << c.source << " " << c.size;
    }
}

// AccountingSystem ------------------------------------------------------------------------------------------

// A stand-in for the accounting component: a class factory whose objects answer its interface.
struct StandInComponent : IClassFactory {
    // The count begins at 1 for the test's own reference. The component lives on the test's stack,
    // so Release only counts down and deletes nothing.
    ULONG refs = 1;
    // Counts the objects handed out, which shows how often the feature really asked for the
    // component.
    int created = 0;
    struct Object : IUnknown {
        // A new object carries one reference that belongs to whoever asked for it, and its last
        // Release deletes it.
        ULONG refs = 1;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override
        {
            ULONG left = --refs;
            if (!left) delete this;
            return left;
        }
    };
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override
    {
        // Only the accounting interface is served, so a request for another one fails and is not
        // counted.
        if (riid != Qvpf::kIidAccountingComponent) return E_NOINTERFACE;
        ++created;
        *out = new Object;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST_F(SpecialFeatureTest, AccountingDefaultDependsOnTheFeatureSetAndTheComponent)
{
    // "Standard" is missing from this list, so when it is answered below it comes from the
    // feature's own rule and not from the model.
    Model(0)->options["AccountingSystem"] = {"Off", "Account"};
    Model(0)->featureAttributes[{"AccountingSystem", "DefaultOption"}] = "Account";
    auto feature = Make<Qvpf::CFeature_AccountingSystem>("AccountingSystem");
    EXPECT_EQ(Default(feature.get()), "Account");  // no feature set
    // The first entry, "XX", is the current one. Any feature set other than "QV" gives "Standard"
    // here, while having no feature set at all leaves the description's default.
    manager_.AddFeature("pfsst_FeatureSet", {"XX", "QV"});
    EXPECT_EQ(Default(feature.get()), "Standard");
    manager_.SetOption("pfsst_FeatureSet", std::string("QV"));
    // The component is not installed: answered at once, without the long wait.
    EXPECT_EQ(Default(feature.get()), "Standard");

    StandInComponent component;
    DWORD cookie = 0;
    // COM must be initialised on this thread before the class object can be registered.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Registering the factory in the process lets an activation find it without registry entries.
    // The component has to stay alive until the registration is revoked.
    ASSERT_EQ(CoRegisterClassObject(Qvpf::kClsidAccountingComponent, &component, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    EXPECT_EQ(Default(feature.get()), "Account");
    EXPECT_EQ(Default(feature.get()), "Account");
    // The two queries made one object each, so the outcome is not held and a component that comes
    // or goes changes the next answer.
    EXPECT_EQ(component.created, 2);  // asked anew every time
    // Other attributes never probe; the description's result code stays with the fallback value.
    Model(0)->attributeResults[{"AccountingSystem", "DefaultOption"}] = S_FALSE;
    // The registration is taken back while COM is still running and the component still exists.
    // After this the component counts as not installed.
    CoRevokeClassObject(cookie);
    CoUninitialize();
    EXPECT_EQ(Default(feature.get(), S_FALSE), "Standard");
    EXPECT_EQ(component.created, 2);
}

// FormFolder ------------------------------------------------------------------------------------------------

TEST_F(SpecialFeatureTest, FormFolderDefaultIsBelowTheSharedDocuments)
{
    // The two texts become the folder levels below the shared documents, in the order model name,
    // then forms.
    Describe("", R"("20836": "QV Model", "26105": "Forms")");
    // The description's own default has to lose, so it is a path that cannot be mistaken for the
    // expected one.
    Model(0)->featureAttributes[{"FormFolder", "DefaultOption"}] = "C:\\Description";
    auto feature = Make<Qvpf::CFeature_FormFolder>("FormFolder");
    WCHAR shared[MAX_PATH] = {};
    // The test asks the system for the folder instead of spelling out a path, since its location
    // depends on the environment.
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, shared), S_OK);
    const std::string expected = Qvpf::WideToUtf8(shared) + "\\QV Model\\Forms";
    EXPECT_EQ(Default(feature.get()), expected);
    // A second query must give the same path and not append the levels to the first result.
    EXPECT_EQ(Default(feature.get()), expected);
}

TEST_F(SpecialFeatureTest, FormFolderLeavesOutLevelsWithoutText)
{
    // The model name has no text here. Its level is dropped together with its backslash, so the
    // path has no empty part.
    Describe("", R"("26105": "Forms")");
    auto feature = Make<Qvpf::CFeature_FormFolder>("FormFolder");
    WCHAR shared[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, shared), S_OK);
    EXPECT_EQ(Default(feature.get()), Qvpf::WideToUtf8(shared) + "\\Forms");
}

// wmLogfont -------------------------------------------------------------------------------------------------

class LogFontTest : public SpecialFeatureTest {
protected:
    void SetUp() override
    {
        SpecialFeatureTest::SetUp();
        // The first text is the character set as a decimal number and the second the face name.
        // Both end up in the expected record below.
        Describe("", R"("21090": "128", "50109": "Sample Sans")");
        Model(0)->options["wmLogfont"] = {};
        expected_.lfHeight = 72;
        expected_.lfWeight = 400;
        expected_.lfQuality = 2;
        expected_.lfCharSet = 128;
        const std::u16string face = u"Sample Sans";
        // The terminating zero is not copied. The record was zeroed when it was created, so the
        // rest of the face name is zero, which the byte comparisons rely on.
        std::copy(face.begin(), face.end(), expected_.lfFaceName);
        // As text the font is the hex form of the whole record, two digits per byte.
        expectedText_ = Qvpf::BytesToHexText(reinterpret_cast<const BYTE*>(&expected_), sizeof expected_);
    }
    LOGFONTW expected_{};
    std::string expectedText_;
};

TEST_F(LogFontTest, DefaultFontFromTheDescriptionStrings)
{
    auto feature = Make<Qvpf::CFeature_LogFont>("wmLogfont");
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    ASSERT_EQ(feature->GetAttributeRaw("DefaultOption", &type, &value, &size), S_OK);
    // 92 bytes is the size of LOGFONTW: five 4-byte fields, eight single bytes and 32 characters
    // of 2 bytes. The value is the bare record, with no terminating zero counted.
    ASSERT_EQ(size, 92u);
    // All bytes are compared, so the fields not set in SetUp must be zero too.
    EXPECT_EQ(std::memcmp(value, &expected_, sizeof expected_), 0);
    EXPECT_EQ(expectedText_.size(), 184u);
}

TEST_F(LogFontTest, ZeroTextsAndRecordsStandForTheDefaultFont)
{
    auto feature = Make<Qvpf::CFeature_LogFont>("wmLogfont");
    FakeDeviceModel* own = Model(0);
    // A text of zeros stands for the default font at any length: six digits here and one further
    // down, far from the 184 of a full record.
    own->current["wmLogfont"] = "000000";
    EXPECT_EQ(Current(feature.get()), expectedText_);
    own->current["wmLogfont"] = "48";
    // One digit other than zero is enough for the text to be passed on unchanged, even though it
    // is too short for a font.
    EXPECT_EQ(Current(feature.get()), "48");

    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOptionRaw("", &result), S_OK);
    EXPECT_EQ(own->current["wmLogfont"], expectedText_);
    PRINT_FEATURE_OPTION pair{"wmLogfont", "0"};
    DWORD written = 0;
    // Overwriting the stored text first makes sure that the default found afterwards was written
    // by the list call and not left from the write above.
    own->current["wmLogfont"] = "x";
    EXPECT_EQ(feature->SetCurrentOptionForRaw(nullptr, 0, FALSE, &pair, 1, &written, &result), S_OK);
    EXPECT_EQ(own->current["wmLogfont"], expectedText_);

    const BYTE zeros[92] = {};
    EXPECT_EQ(feature->SetCurrentOptionRecordRaw(zeros, sizeof zeros), S_OK);
    // Records are kept in the model's binary store, apart from the texts, so the substitution has
    // to happen on this path as well.
    EXPECT_EQ(own->binary["wmLogfont"], std::string(reinterpret_cast<const char*>(&expected_), 92));
    // Zeros are put straight into the store here, bypassing the write rule, so that only the read
    // can replace them.
    own->binary["wmLogfont"] = std::string(92, '\0');
    BYTE record[92] = {};
    DWORD recordSize = sizeof record;
    EXPECT_EQ(feature->GetOptionInfoRaw(record, &recordSize), S_OK);
    EXPECT_EQ(std::memcmp(record, &expected_, sizeof record), 0);
    // A record of another size is left as it is.
    own->binary["wmLogfont"] = std::string(8, '\0');
    // The buffer starts with a 1, so a 0 afterwards shows that the stored bytes were copied and
    // the call did not simply leave it alone.
    BYTE small[8] = {1};
    DWORD smallSize = sizeof small;
    EXPECT_EQ(feature->GetOptionInfoRaw(small, &smallSize), S_OK);
    EXPECT_EQ(small[0], 0);
}

TEST_F(LogFontTest, LongFaceNameIsCutToTheField)
{
    // The name has 36 characters. The field holds 32 including the terminating zero, so 31 remain:
    // the 26 capitals and "abcde".
    Describe("", R"("50109": "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij")");
    auto feature = Make<Qvpf::CFeature_LogFont>("wmLogfont");
    DWORD type = 0, size = 0;
    PBYTE value = nullptr;
    ASSERT_EQ(feature->GetAttributeRaw("DefaultOption", &type, &value, &size), S_OK);
    const auto* font = reinterpret_cast<const LOGFONTW*>(value);
    EXPECT_EQ(std::u16string(font->lfFaceName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    // The new description has no text for the character set, and the field is then 0.
    EXPECT_EQ(font->lfCharSet, 0);
}

// SpecialPagesSummary ---------------------------------------------------------------------------------------

TEST_F(SpecialFeatureTest, SpecialPagesRecordSizeComesFromTheDataType)
{
    Describe("");
    struct Case {
        const char* dataType;  // null: no entry
        DWORD size;
    };
    // Only a usable count in brackets sets the size. A missing entry, no brackets, zero, letters
    // or too large a number all give 8283. 4000000000 would still fit in a DWORD, so the limit
    // lies below what the type can hold.
    const Case cases[] = {
        {"BYTE(100)", 100},         {"BYTE", 8283},    {"BYTE(0)", 8283}, {nullptr, 8283},
        {"BYTE(4000000000)", 8283}, {"BYTE(x)", 8283},
    };
    for (const Case& c : cases) {
        FakeDeviceModel* own = Model(0);
        // The entry of the previous row must go first, or the row without an entry would still see
        // it.
        own->featureAttributes.erase({"SpecialPagesSummary", "*DataType:"});
        if (c.dataType) own->featureAttributes[{"SpecialPagesSummary", "*DataType:"}] = c.dataType;
        auto feature = Make<Qvpf::CFeature_OwnRulesPageSummary>("SpecialPagesSummary");
        DWORD type = 0, size = 0;
        PBYTE value = nullptr;
        ASSERT_EQ(feature->GetAttributeRaw("DefaultOption", &type, &value, &size), S_OK);
        EXPECT_EQ(size, c.size) << (c.dataType ? c.dataType : "-");
        // The default is a blank record, so each of the reported bytes has to be zero.
        EXPECT_TRUE(std::all_of(value, value + size, [](BYTE b) { return b == 0; }));
    }
}

// WarningDisplaying -----------------------------------------------------------------------------------------

class WarningDisplayingTest : public SpecialFeatureTest {
protected:
    void SetUp() override
    {
        SpecialFeatureTest::SetUp();
        // The printer supplies the identity from which the registry value's name is built. The
        // fixture keeps the handle open, and the manager only borrows it.
        printer_ = qvtest::FavouritesPrinter();
        manager_.SetPrinter(printer_.get());
        Model(0)->options["WarningDisplaying"] = {"Show", "NotShow"};
        Model(0)->featureAttributes[{"WarningDisplaying", "DefaultOption"}] = "Show";
    }
    // The REG_SZ value under the message box's key; "(none)" when it is missing.
    static std::u16string Value(const std::u16string& name)
    {
        qvp::ScopedKey key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, qvp::Out(key)) != ERROR_SUCCESS) return u"(none)";
        // The buffer is zeroed and much longer than the expected "no" and "On", so the text stays
        // terminated.
        WCHAR data[64] = {};
        DWORD type = 0, bytes = sizeof data;
        if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
            ERROR_SUCCESS)
            return u"(none)";
        return data;
    }
    static constexpr char16_t kKey[] =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
    // The value name is the printer's name, a colon and an identifier. It has to match what
    // FavouritesPrinter sets up, or lookups in the tests find nothing.
    static constexpr char16_t kId[] = u"QV Sample:00000000-0000-0000-0000-000000000001";
    qvp::ScopedPrinter printer_;
};

TEST_F(WarningDisplayingTest, ChoiceLivesWhereTheMessageBoxKeepsIt)
{
    auto feature = Make<Qvpf::CFeature_WarningDisplaying>("WarningDisplaying");
    // Never set: the description's default.
    EXPECT_EQ(Current(feature.get()), "Show");
    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOptionRaw("NotShow", &result), S_OK);
    // The registry holds the answer to "show again?", so the option "NotShow" is stored as "no".
    EXPECT_EQ(Value(kId), u"no");
    EXPECT_EQ(Value(std::u16string(kId) + u"IsInitialized"), u"On");
    EXPECT_EQ(Current(feature.get()), "NotShow");
    // The model is kept in step with the registry, so code that reads the stored option sees the
    // same choice.
    EXPECT_EQ(Model(0)->current["WarningDisplaying"], "NotShow");

    PRINT_FEATURE_OPTION pair{"WarningDisplaying", "Show"};
    DWORD written = 0;
    EXPECT_EQ(feature->SetCurrentOptionForRaw(nullptr, 0, FALSE, &pair, 1, &written, &result), S_OK);
    // "Show" is expressed by removing the value, not by writing an opposite text. A missing value
    // is also the state of a choice never made.
    EXPECT_EQ(Value(kId), u"(none)");
    EXPECT_EQ(Current(feature.get()), "Show");

    // The message box's check box writes the value itself; the feature reads it back.
    qvp::ScopedKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, qvp::Out(key),
                              nullptr),
              ERROR_SUCCESS);
    const std::u16string no = u"no";
    // The size is in bytes and includes the terminator: two letters and a zero at 2 bytes each
    // make 6.
    RegSetValueExW(key.get(), kId, 0, REG_SZ, reinterpret_cast<const BYTE*>(no.c_str()), 6);
    EXPECT_EQ(Current(feature.get()), "NotShow");
    // Only a read took place since the value was written, so the read itself has to carry the
    // choice over into the model.
    EXPECT_EQ(Model(0)->current["WarningDisplaying"], "NotShow");
}

TEST_F(WarningDisplayingTest, WithoutAPrinterIdentityItFails)
{
    // Without a printer there is no identity to build the value name from, so neither reading nor
    // writing has a place to go.
    manager_.SetPrinter(nullptr);
    auto feature = Make<Qvpf::CFeature_WarningDisplaying>("WarningDisplaying");
    Current(feature.get(), E_FAIL);
    DWORD result = 0;
    EXPECT_EQ(feature->SetCurrentOptionRaw("NotShow", &result), E_FAIL);
    // The failed write must leave no value behind under the printer's usual name.
    EXPECT_EQ(Value(kId), u"(none)");
}

}  // namespace
