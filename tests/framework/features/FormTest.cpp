/*
 * Exercises the two form stores and the database over them. The local store keeps its forms as
 * registry keys, the common store works on the spooler's forms, and the database sends a record to
 * one or the other by its store type. Tests write through a store or behind its back, then compare
 * what it reports with the registry or the spooler. A printer is installed before each test, a
 * device model manager is bound to it for the database tests, and the shared databases are
 * destroyed afterwards.
 */
#include "framework/features/Form.h"

#include <new>
#include <utility>

#include "framework/description/DXDSingleton.h"
#include "framework/features/FormCommon.h"
#include "framework/features/FormLocal.h"
#include "qvplatform/Scoped.h"
#include "support/CoreFixture.h"
#include "support/MapDeviceModelMgr.h"
#include "support/ModelFolder.h"

namespace qvtest {
namespace {

using Qvpf::CForm;
using Qvpf::CFormCommon;
using Qvpf::CFormLocal;
using Qvpf::FormRecord;

// The same path the database arrives at for the fixture's printer, whose description gives "QV
// Form Test" as its registry subkey.
constexpr char16_t kFormsKey[] = u"Software\\QV Form Test\\CustomForms";

std::vector<std::u16string> Names(const std::vector<FormRecord>& forms)
{
    std::vector<std::u16string> names;
    for (const auto& f : forms) names.push_back(f.formName);
    return names;
}

std::vector<std::string> InternalNames(const std::vector<FormRecord>& forms)
{
    std::vector<std::string> names;
    for (const auto& f : forms) names.push_back(f.internalName);
    return names;
}

// Sets neither id nor area. Tests that delete pass 0 for both sizes, as the store finds the form
// by its name.
FormRecord Local(const std::u16string& name, int32_t width, int32_t length, DWORD paperType = 0)
{
    FormRecord r;
    r.storeType = Qvpf::FormStoreType_Local;
    r.formName = name;
    r.width = width;
    r.length = length;
    r.paperType = paperType;
    return r;
}

// The area covers the whole sheet. Records measure upwards from the bottom edge, so top is the
// length and bottom is 0: a form of 1000 by 2000 gets {0, 2000, 1000, 0}.
FormRecord Common(const std::u16string& name, int32_t width, int32_t length, DWORD flags = FORM_USER)
{
    FormRecord r;
    r.storeType = Qvpf::FormStoreType_Common;
    r.formName = name;
    r.width = width;
    r.length = length;
    r.area = {0, length, width, 0};
    r.spoolerFlags = flags;
    return r;
}

// Writes REG_DWORD values under a subkey of the forms key, as another program (or a damaged profile) may
// have left them.
void WriteEntry(const std::u16string& subKey, const std::vector<std::pair<const char16_t*, DWORD>>& values)
{
    // The ASSERT macros need a function returning void, and a failure here ends this helper but
    // not the test that called it.
    qvp::ScopedKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(kFormsKey) + u"\\" + subKey).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, qvp::Out(key), nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values)
        ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
}

bool KeyExists(const std::u16string& path)
{
    qvp::ScopedKey key;
    // Any failure to open counts as absent, whatever its reason.
    return RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, qvp::Out(key)) == ERROR_SUCCESS;
}

DWORD ReadEntry(const std::u16string& subKey, const char16_t* value)
{
    qvp::ScopedKey key;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kFormsKey) + u"\\" + subKey).c_str(), 0, KEY_READ,
                            qvp::Out(key)),
              ERROR_SUCCESS);
    DWORD data = 0, size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    return data;
}

// The spooler's user forms, by name.
std::vector<std::u16string> SpoolerUserForms(HANDLE printer)
{
    DWORD needed = 0, count = 0;
    // Called without a buffer just to learn the size, so its failure is expected and the result is
    // ignored.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    // Elements of 8 bytes keep the buffer aligned for the pointers inside FORM_INFO_1W. The size
    // is rounded up: 100 bytes give 100 / 8 + 1 = 13 elements, or 104 bytes, and the buffer is
    // never empty.
    std::vector<uint64_t> buffer(needed / 8 + 1);
    EXPECT_TRUE(EnumFormsW(printer, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count));
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    std::vector<std::u16string> names;
    // Printer forms are returned too, since nothing but FORM_BUILTIN is left out. The names lie in
    // the buffer, so they are copied into strings before it goes away.
    for (DWORD i = 0; i < count; ++i)
        if (forms[i].Flags != FORM_BUILTIN) names.push_back(forms[i].pName);
    return names;
}

// Gives every test a freshly installed printer whose description names the registry subkey for
// local forms. Store tests pass the handle and the forms key to a store themselves; the database
// tests build on this fixture and let the database work both out.
class FormTest : public RootedTest {
protected:
    void SetUp() override
    {
        printer_ = InstallDescribedPrinter(u"QV Forms", "formtest", "*RegSubKey: \"QV Form Test\"\n");
        // A fatal failure in SetUp keeps the test body from running with a null printer.
        ASSERT_NE(printer_, nullptr);
    }
    // GetInstance hands out the same database again on later calls, so it would outlast the test.
    // TearDown runs before the fixture's members are destroyed, so the databases go while the
    // printer handle still exists.
    void TearDown() override { CForm::DestroyInstances(); }

    HANDLE printer() { return printer_.get(); }

    qvp::ScopedPrinter printer_;
};

// Local store ------------------------------------------------------------------------------------

TEST_F(FormTest, LocalFormIsAKeyNamedByItsNameInHexadecimal)
{
    // The key name has four hexadecimal digits for each UTF-16 unit: "A" is 0041 and "4" is 0034,
    // hence 00410034.
    CFormLocal store(printer(), 10, u"", kFormsKey);
    ASSERT_TRUE(store.AddForm(Local(u"A4", 210000, 297000, 5)));
    EXPECT_EQ(ReadEntry(u"00410034", u"FormWidth"), 210000u);
    EXPECT_EQ(ReadEntry(u"00410034", u"FormLength"), 297000u);
    EXPECT_EQ(ReadEntry(u"00410034", u"FormPaperType"), 5u);

    FormRecord r;
    ASSERT_TRUE(store.GetFormByName(u"A4", &r));
    // Ids of local forms start at 256 while the number in the internal name starts at 1, so the
    // first form is 256 and QVL_1.
    EXPECT_EQ(r.id, 256u);
    EXPECT_EQ(r.internalName, "QVL_1");
    EXPECT_EQ(r.storeType, static_cast<DWORD>(Qvpf::FormStoreType_Local));
    // Local() gave no area, yet the form comes back with the full sheet as its area: 0, length,
    // width, 0.
    EXPECT_EQ(r.area.left, 0);
    EXPECT_EQ(r.area.top, 297000);
    EXPECT_EQ(r.area.right, 210000);
    EXPECT_EQ(r.area.bottom, 0);
    EXPECT_EQ(r.paperType, 5u);
    EXPECT_FALSE(store.GetFormByName(u"a4", &r));

    // Adding under an existing name overwrites; a missing paper type reads as 0.
    ASSERT_TRUE(store.UpdateForm(Local(u"A4", 100000, 150000)));
    ASSERT_EQ(store.GetForms(false).size(), 1u);
    EXPECT_EQ(store.GetForms(false)[0].width, 100000);
    EXPECT_EQ(store.GetForms(false)[0].paperType, 0u);
}

// Internal names of local forms are positions, not lasting identities. Once Alpha is gone, Beta
// moves from QVL_2 to QVL_1 and Gamma from QVL_3 to QVL_2, so an internal name kept across a
// deletion may find a different form.
TEST_F(FormTest, DeletingALocalFormRenumbersTheLaterOnes)
{
    CFormLocal store(printer(), 10, u"", kFormsKey);
    for (auto name : {u"Alpha", u"Beta", u"Gamma"}) ASSERT_TRUE(store.AddForm(Local(name, 1000, 2000)));
    EXPECT_EQ(InternalNames(store.GetForms(false)), (std::vector<std::string>{"QVL_1", "QVL_2", "QVL_3"}));
    // The zero sizes do not matter: deletion goes by the name, and fails below once that name is
    // gone.
    ASSERT_TRUE(store.DeleteForm(Local(u"Alpha", 0, 0)));
    EXPECT_EQ(Names(store.GetForms(false)), (std::vector<std::u16string>{u"Beta", u"Gamma"}));
    EXPECT_EQ(InternalNames(store.GetForms(false)), (std::vector<std::string>{"QVL_1", "QVL_2"}));
    FormRecord r;
    ASSERT_TRUE(store.FindForm("QVL_2", &r));
    EXPECT_EQ(r.formName, u"Gamma");
    EXPECT_FALSE(store.DeleteForm(Local(u"Alpha", 0, 0)));
}

TEST_F(FormTest, LocalStoreShowsNoMoreThanItsMaximum)
{
    CFormLocal store(printer(), 2, u"", kFormsKey);
    // The maximum limits what is shown, not what is stored: the third form is added with success
    // and gets its key, but the list stays at two.
    for (auto name : {u"One", u"Two", u"Three"}) EXPECT_TRUE(store.AddForm(Local(name, 1000, 2000)));
    EXPECT_TRUE(KeyExists(std::u16string(kFormsKey) + u"\\" + Qvpf::WideToHexText(u"Three")));
    EXPECT_EQ(store.GetForms(false).size(), 2u);

    CFormLocal none(printer(), 0, u"", kFormsKey);
    // Three keys exist by now, and a maximum of 0 still counts as a successful load, just with an
    // empty list.
    EXPECT_TRUE(none.Reload());
    EXPECT_TRUE(none.GetForms(false).empty());
}

TEST_F(FormTest, BadLocalEntriesAreSkippedAndTheRestLoad)
{
    const std::u16string first = Qvpf::WideToHexText(u"First"), last = Qvpf::WideToHexText(u"Last");
    // The entry lacking its width comes first in name and in writing order, so a reload that stopped at
    // it would load nothing.
    WriteEntry(Qvpf::WideToHexText(u"ANoWidth"), {{u"FormLength", 2000}});
    WriteEntry(first, {{u"FormWidth", 1000}, {u"FormLength", 2000}});
    WriteEntry(Qvpf::WideToHexText(u"NoLength"), {{u"FormWidth", 1000}});
    WriteEntry(Qvpf::WideToHexText(u"ZeroWidth"), {{u"FormWidth", 0}, {u"FormLength", 2000}});
    // Read as a signed 32-bit number, 0x80000000 is -2147483648, and a width must be above zero.
    WriteEntry(Qvpf::WideToHexText(u"Negative"), {{u"FormWidth", 0x80000000u}, {u"FormLength", 2000}});
    WriteEntry(u"not hex", {{u"FormWidth", 1000}, {u"FormLength", 2000}});
    // Three digits do not make up a whole four-digit unit.
    WriteEntry(u"004", {{u"FormWidth", 1000}, {u"FormLength", 2000}});
    // This decodes to a single null character, which is no usable name.
    WriteEntry(u"0000", {{u"FormWidth", 1000}, {u"FormLength", 2000}});
    // Decodes well, but 40 units exceed the 31 a form name may have.
    WriteEntry(Qvpf::WideToHexText(std::u16string(40, u'L')), {{u"FormWidth", 1000}, {u"FormLength", 2000}});
    WriteEntry(last, {{u"FormWidth", 3000}, {u"FormLength", 4000}});
    // Upper-case digits spell the same name.
    WriteEntry(u"004D", {{u"FormWidth", 1000}, {u"FormLength", 2000}});

    CFormLocal store(printer(), 10, u"", kFormsKey);
    ASSERT_TRUE(store.Reload());
    auto names = Names(store.GetForms(false));
    // Sorted so that the test does not depend on the order in which the registry lists the keys.
    // "M" comes from the key 004D.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Last", u"M"}));
}

TEST_F(FormTest, LocalStoreRefusesWhatDoesNotFitAndWritesNothing)
{
    CFormLocal store(printer(), 10, u"", kFormsKey);
    // The longest name allowed, one unit shorter than the first refused case. It is the one form
    // counted from here on.
    EXPECT_TRUE(store.AddForm(Local(std::u16string(31, u'n'), 1000, 2000)));
    struct Case {
        const char* what;
        FormRecord record;
    } cases[] = {
        {"name too long", Local(std::u16string(32, u'n'), 1000, 2000)},
        {"empty name", Local(u"", 1000, 2000)},
        {"zero width", Local(u"Flat", 0, 2000)},
        {"negative length", Local(u"Flat", 1000, -2)},
    };
    for (const auto& c : cases) EXPECT_FALSE(store.AddForm(c.record)) << c.what;
    EXPECT_EQ(store.GetForms(false).size(), 1u);
    // "Flat" is used by both bad sizes, so this one check shows that neither left a key behind.
    EXPECT_FALSE(KeyExists(std::u16string(kFormsKey) + u"\\" + Qvpf::WideToHexText(u"Flat")));

    // An empty name would name the forms key itself: it stays, with its form.
    EXPECT_FALSE(store.DeleteForm(Local(u"", 0, 0)));
    EXPECT_TRUE(KeyExists(kFormsKey));
    ASSERT_TRUE(store.Reload());
    EXPECT_EQ(store.GetForms(false).size(), 1u);

    // A key path too long for the registry's buffers reads and writes nothing.
    CFormLocal longPath(printer(), 10, u"", u"Software\\" + std::u16string(260, u'k') + u"\\CustomForms");
    EXPECT_FALSE(longPath.AddForm(Local(u"Any", 1000, 2000)));
    EXPECT_FALSE(longPath.Reload());
    EXPECT_FALSE(KeyExists(u"Software\\" + std::u16string(260, u'k')));
}

TEST_F(FormTest, LocalNamesMatchExactlyAndOnlyForTheLocalStoreType)
{
    CFormLocal store(printer(), 10, u"", kFormsKey);
    ASSERT_TRUE(store.AddForm(Local(u"Card", 1000, 2000)));
    // Starts at a value the store would not report, so that the 0 below proves the call wrote it.
    DWORD flags = 99;
    EXPECT_TRUE(store.IsNameUsed(u"Card", Qvpf::FormStoreType_Local, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(store.IsNameUsed(u"card", Qvpf::FormStoreType_Local, &flags));
    EXPECT_FALSE(store.IsNameUsed(u"Card", Qvpf::FormStoreType_Common, &flags));
}

// Common store -----------------------------------------------------------------------------------

TEST_F(FormTest, CommonStoreShowsUserFormsAndListedPrinterFormsOnly)
{
    // The forms go straight to the spooler, past the store. "\System" is a user form that stays
    // hidden because of its leading backslash; of the two printer forms, the one named in the
    // store's list is shown.
    for (const auto& f :
         {Common(u"My Form", 100000, 150000), Common(u"\\System", 1000, 1000),
          Common(u"Tray Form", 90000, 120000, FORM_PRINTER), Common(u"Other Tray", 90000, 120000, FORM_PRINTER)}) {
        FORM_INFO_1W info = Qvpf::FormRecordToSpoolerForm(f);
        ASSERT_TRUE(AddFormW(printer(), 1, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    }
    CFormCommon store(printer(), 10, u"", {u"", u"Tray Form"});
    ASSERT_TRUE(store.Reload());
    auto shown = store.GetForms(false);
    EXPECT_EQ(Names(shown), (std::vector<std::u16string>{u"My Form", u"Tray Form"}));

    // True asks for the other half: the forms the store knows but does not show.
    auto remaining = store.GetForms(true);
    // At least one built-in form plus "\System" and "Other Tray".
    ASSERT_GE(remaining.size(), 3u);
    // Every built-in form stays behind, in spooler order: Letter is paper number 1.
    EXPECT_EQ(remaining[0].formName, u"Letter");
    EXPECT_EQ(remaining[0].id, 1u);
    EXPECT_EQ(remaining[0].internalName, "QVC_1");
    const auto names = Names(remaining);
    EXPECT_NE(std::find(names.begin(), names.end(), u"\\System"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"Other Tray"), names.end());

    // Ids and internal names are spooler positions: "My Form" follows the built-in forms.
    const DWORD builtins = static_cast<DWORD>(remaining.size()) - 2;
    // The 2 taken off are "\System" and "Other Tray", the forms left behind that are not built in.
    // With 100 built-in forms, "My Form" would be number 101 and QVC_101.
    EXPECT_EQ(shown[0].id, builtins + 1);
    EXPECT_EQ(shown[0].internalName, "QVC_" + std::to_string(builtins + 1));
    EXPECT_EQ(shown[0].storeType, static_cast<DWORD>(Qvpf::FormStoreType_Common));

    std::vector<FormRecord> appended;
    // Appending keeps what the vector already holds, so the two calls add up to both halves.
    store.AppendForms(&appended, false);
    store.AppendForms(&appended, true);
    EXPECT_EQ(appended.size(), shown.size() + remaining.size());

    // Without a maximum nothing is shown; with 1 the second user form waits among the remaining ones.
    CFormCommon none(printer(), 0, u"", {u"Tray Form"});
    ASSERT_TRUE(none.Reload());
    EXPECT_TRUE(none.GetForms(false).empty());
    CFormCommon one(printer(), 1, u"", {u"Tray Form"});
    ASSERT_TRUE(one.Reload());
    EXPECT_EQ(Names(one.GetForms(false)), (std::vector<std::u16string>{u"My Form"}));
}

TEST_F(FormTest, CommonStoreAddsUpdatesAndDeletesSpoolerForms)
{
    CFormCommon store(printer(), 10, u"", {});
    FormRecord card = Common(u"Card", 100000, 150000);
    card.area = {1000, 148000, 99000, 3000};
    ASSERT_TRUE(store.AddForm(card));
    FormRecord r;
    ASSERT_TRUE(store.GetFormByName(u"Card", &r));
    EXPECT_EQ(r.area.top, 148000);
    EXPECT_EQ(r.area.bottom, 3000);

    std::vector<BYTE> buffer(512);
    DWORD needed = 0;
    // Asks the spooler itself, not the store, to see what was really written: its top is the
    // record's bottom, 3000.
    ASSERT_TRUE(GetFormW(printer(), u"Card", 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
    EXPECT_EQ(reinterpret_cast<FORM_INFO_1W*>(buffer.data())->ImageableArea.top, 3000);

    // A name the spooler knows in any letter case clashes.
    EXPECT_FALSE(store.AddForm(Common(u"CARD", 1000, 1000)));
    // Built-in forms take part in the clash as well: "a4" meets the spooler's A4.
    EXPECT_FALSE(store.AddForm(Common(u"a4", 1000, 1000)));
    EXPECT_FALSE(store.AddForm(Common(std::u16string(32, u'c'), 1000, 1000)));

    card.width = 120000;
    card.area = {0, 150000, 120000, 0};
    ASSERT_TRUE(store.UpdateForm(card));
    ASSERT_TRUE(store.GetFormByName(u"Card", &r));
    EXPECT_EQ(r.width, 120000);
    // Updating does not create: a name the spooler lacks is a failure.
    EXPECT_FALSE(store.UpdateForm(Common(u"Missing", 1000, 1000)));

    ASSERT_TRUE(store.DeleteForm(card));
    EXPECT_FALSE(store.GetFormByName(u"Card", &r));
    // The store's own list could be right while the form lingered in the spooler, so the spooler
    // is asked too.
    EXPECT_TRUE(SpoolerUserForms(printer()).empty());
    EXPECT_FALSE(store.DeleteForm(Common(u"A4", 1000, 1000, FORM_BUILTIN)));
}

TEST_F(FormTest, CommonNamesMatchWithoutRegardToAsciiCase)
{
    CFormCommon store(printer(), 10, u"", {});
    DWORD flags = 99;
    // No Reload has run on this store, and the built-in form is found all the same. The flags tell
    // the caller what kind of form holds the name.
    EXPECT_TRUE(store.IsNameUsed(u"a4", Qvpf::FormStoreType_Common, &flags));
    EXPECT_EQ(flags, static_cast<DWORD>(FORM_BUILTIN));
    EXPECT_FALSE(store.IsNameUsed(u"a4", Qvpf::FormStoreType_Local, &flags));
    // The spooler is asked afresh: a form another program added counts before any reload.
    const FormRecord fresh = Common(u"Fresh", 1000, 1000);
    // FORM_INFO_1W carries its name as a pointer, so the record is kept in a variable that
    // outlives the AddFormW call.
    FORM_INFO_1W info = Qvpf::FormRecordToSpoolerForm(fresh);
    ASSERT_TRUE(AddFormW(printer(), 1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_TRUE(store.IsNameUsed(u"FRESH", Qvpf::FormStoreType_Common, &flags));
    EXPECT_EQ(flags, static_cast<DWORD>(FORM_USER));
    // A longer name that merely begins with a known one is not a match.
    EXPECT_FALSE(store.IsNameUsed(u"Fresher", Qvpf::FormStoreType_Common, &flags));
}

TEST_F(FormTest, CommonFormsAreEditableForTheDialogsPurposeOnly)
{
    CFormCommon store(printer(), 10, u"", {u"Tray Form"});
    // Two things must hold: the purpose is 3, and the form is a user form or a printer form named
    // in the store's list. "Tray" is just the beginning of the listed "Tray Form" and is refused,
    // so the whole name counts.
    struct Case {
        FormRecord record;
        int purpose;
        bool editable;
    } cases[] = {
        {Common(u"Mine", 1, 1), 3, true},
        {Common(u"Mine", 1, 1), 2, false},
        {Common(u"A4", 1, 1, FORM_BUILTIN), 3, false},
        {Common(u"Tray Form", 1, 1, FORM_PRINTER), 3, true},
        {Common(u"Tray", 1, 1, FORM_PRINTER), 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.CanEdit(c.record, c.purpose), c.editable) << qvp::ToUtf8(c.record.formName) << c.purpose;
    CFormLocal local(printer(), 10, u"", kFormsKey);
    // Purpose 0 is accepted here, so the rule on purpose above belongs to the common store.
    EXPECT_TRUE(local.CanEdit(Local(u"Any", 1, 1), 0));
}

// The database ---------------------------------------------------------------------------------

class FormDatabaseTest : public FormTest {
protected:
    void SetUp() override
    {
        // Must come first: it installs the printer whose handle the manager is given next.
        FormTest::SetUp();
        manager_.SetPrinter(printer());
        // The maxima are text attributes of the model, looked up with the asterisk and the colon
        // as part of the key.
        manager_.globalAttributes["*MaxLocalForm:"] = "10";
        manager_.globalAttributes["*MaxCommonForm:"] = "10";
        manager_.AddFeature("DecimalComma", {"Comma", "Point"});
    }
    MapDeviceModelMgr manager_;
};

TEST_F(FormDatabaseTest, RecordsGoToTheStoreOfTheirType)
{
    CForm* db = CForm::GetInstance(&manager_);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetStore(Qvpf::FormStoreType_Local)->GetDecimalComma(), u"Comma");
    EXPECT_EQ(db->GetStore(Qvpf::FormStoreType_Local)->GetMaxForms(), 10);
    ASSERT_TRUE(db->AddForm(Local(u"Mine", 1000, 2000)));
    ASSERT_TRUE(db->AddForm(Common(u"Shared", 3000, 4000)));
    FormRecord orphan = Local(u"Nowhere", 1000, 2000);
    // Neither store has type 3, so the record has nowhere to go and the calls fail instead of
    // falling back to a store.
    orphan.storeType = 3;
    EXPECT_FALSE(db->AddForm(orphan));
    EXPECT_FALSE(db->CheckForm(orphan, Qvpf::kFormEditPurpose));

    // Common forms first, then local ones.
    std::vector<FormRecord> all;
    ASSERT_TRUE(db->EnumForms(&all, Qvpf::kEnumCommonForms | Qvpf::kEnumLocalForms, false));
    EXPECT_EQ(Names(all), (std::vector<std::u16string>{u"Shared", u"Mine"}));
    EXPECT_EQ(db->CountLocalForms(), 1);
    EXPECT_EQ(db->CountCommonForms(), 1);

    FormRecord r;
    // An internal name is enough to search the whole database, while the lookup by name below
    // needs the store type and fails when given the wrong one.
    ASSERT_TRUE(db->FindForm("QVL_1", &r));
    EXPECT_EQ(r.formName, u"Mine");
    EXPECT_FALSE(db->GetForm(u"Mine", Qvpf::FormStoreType_Common, &r));
    ASSERT_TRUE(db->GetForm(u"Shared", Qvpf::FormStoreType_Common, &r));
    EXPECT_TRUE(db->CheckForm(r, Qvpf::kFormEditPurpose));
    DWORD flags = 0;
    // Each store keeps its own rule on letter case behind the database: "shared" matches the
    // common form "Shared", but "mine" does not match the local form "Mine".
    EXPECT_TRUE(db->IsNameUsed(u"shared", Qvpf::FormStoreType_Common, &flags));
    EXPECT_FALSE(db->IsNameUsed(u"mine", Qvpf::FormStoreType_Local, &flags));

    r.width = 3500;
    // Moves the right edge along with the width, from 3000 to 3500, so that the area again spans
    // the sheet.
    r.area.right = 3500;
    ASSERT_TRUE(db->UpdateForm(r));
    ASSERT_TRUE(db->DeleteForm(Local(u"Mine", 0, 0)));
    EXPECT_EQ(db->CountLocalForms(), 0);

    // A later Init of the same model keeps the loaded forms and maxima, and takes the new decimal text.
    manager_.SetOption("DecimalComma", std::string("Point"));
    manager_.globalAttributes["*MaxLocalForm:"] = "1";
    EXPECT_EQ(CForm::GetInstance(&manager_), db);
    EXPECT_EQ(db->GetStore(Qvpf::FormStoreType_Local)->GetDecimalComma(), u"Point");
    EXPECT_EQ(db->GetStore(Qvpf::FormStoreType_Local)->GetMaxForms(), 10);
}

TEST_F(FormDatabaseTest, MissingMaximaShowNoForms)
{
    manager_.globalAttributes.clear();
    // Built directly, not through GetInstance, so its maxima are read from the attributes as they
    // are now.
    CForm db;
    ASSERT_TRUE(db.Init(&manager_));
    // Adding succeeds although the count stays 0, because a maximum limits the list and not the
    // writing.
    ASSERT_TRUE(db.AddForm(Local(u"Mine", 1000, 2000)));
    EXPECT_EQ(db.CountLocalForms(), 0);
    std::vector<FormRecord> remaining;
    db.EnumForms(&remaining, Qvpf::kEnumCommonForms, true);
    EXPECT_FALSE(remaining.empty());
    EXPECT_EQ(db.CountCommonForms(), 0);

    EXPECT_FALSE(db.Init(nullptr));
    EXPECT_EQ(CForm::GetInstance(nullptr), nullptr);
}

// Finding the access mode involves trying out a form, which must leave no trace and spare a form
// that already has the name. The loop runs it once with and once without administrator rights,
// with a new database each time because an answer is kept.
TEST_F(FormDatabaseTest, AccessProbeChangesNoForm)
{
    // Another user's form has the probe's first name; it must come through untouched.
    const FormRecord theirs = Common(u"FormForTryDBAccess", 1000, 1000);
    FORM_INFO_1W taken = Qvpf::FormRecordToSpoolerForm(theirs);
    ASSERT_TRUE(AddFormW(printer(), 1, reinterpret_cast<LPBYTE>(&taken)));
    struct Case {
        const char* admin;
        int mode;
    } cases[] = {{"1", Qvpf::FormDBAccess_AddAndChange}, {"0", Qvpf::FormDBAccess_ReadOnly}};
    for (const auto& c : cases) {
        qvp::SetSetting("user.admin", c.admin);
        CForm db;
        ASSERT_TRUE(db.Init(&manager_));
        EXPECT_EQ(db.GetDBAccessMode(), c.mode) << c.admin;
        // Exactly the other user's form is left, so a form added by the probe would show up here.
        EXPECT_EQ(SpoolerUserForms(printer()), (std::vector<std::u16string>{u"FormForTryDBAccess"}));
        std::vector<BYTE> buffer(512);
        DWORD needed = 0;
        ASSERT_TRUE(GetFormW(printer(), u"FormForTryDBAccess", 1, buffer.data(), 512, &needed));
        // A width of 1000 means the existing form was neither changed nor replaced.
        EXPECT_EQ(reinterpret_cast<FORM_INFO_1W*>(buffer.data())->Size.cx, 1000);
        // The answer stays for the life of the database.
        qvp::SetSetting("user.admin", c.admin[0] == '1' ? "0" : "1");
        EXPECT_EQ(db.GetDBAccessMode(), c.mode);
    }
    CForm unbound;
    // A database that was never bound to a printer reports the lesser access.
    EXPECT_EQ(unbound.GetDBAccessMode(), Qvpf::FormDBAccess_ReadOnly);
}

TEST_F(FormDatabaseTest, PrintersOfDifferentModelsKeepTheirOwnForms)
{
    qvp::ScopedPrinter other = InstallDescribedPrinter(u"QV Other", "formother", "*RegSubKey: \"QV Other Model\"\n");
    Qvpf::CDXDSingleton holder;
    // The two managers get different descriptions, and it is by description that GetInstance tells
    // their databases apart.
    manager_.SetDeviceDescription(holder.GetDescription(printer()));
    MapDeviceModelMgr otherManager;
    otherManager.SetPrinter(other.get());
    otherManager.SetDeviceDescription(holder.GetDescription(other.get()));
    otherManager.globalAttributes["*MaxLocalForm:"] = "3";

    CForm* mine = CForm::GetInstance(&manager_);
    CForm* theirs = CForm::GetInstance(&otherManager);
    ASSERT_NE(mine, theirs);
    EXPECT_EQ(theirs->GetStore(Qvpf::FormStoreType_Local)->GetMaxForms(), 3);
    ASSERT_TRUE(mine->AddForm(Local(u"Mine", 1000, 2000)));
    ASSERT_TRUE(theirs->AddForm(Local(u"Theirs", 1000, 2000)));
    // Reads the forms again from the registry. If both models shared a key, the count below would
    // be 2.
    theirs->Reload();
    EXPECT_EQ(mine->CountLocalForms(), 1);
    EXPECT_EQ(theirs->CountLocalForms(), 1);
    EXPECT_TRUE(KeyExists(u"Software\\QV Other Model\\CustomForms\\" + Qvpf::WideToHexText(u"Theirs")));
    // The holder, the second manager and the second printer end with this scope, before TearDown
    // runs, so the databases made from them are dropped first.
    CForm::DestroyInstances();
}

// A database belongs to its description. A process serves printer after printer, and a description made after
// another ended may get its address: here a description for a printer of another model is made in the very place
// of the ended one, and its database keeps the forms under its own model's key.
TEST_F(FormDatabaseTest, ADescriptionAtAnEndedOnesAddressGetsADatabaseOfItsOwn)
{
    qvp::ScopedPrinter other = InstallDescribedPrinter(u"QV Other", "formother", "*RegSubKey: \"QV Other Model\"\n");
    MapDeviceModelMgr otherManager;
    otherManager.SetPrinter(other.get());
    otherManager.globalAttributes["*MaxLocalForm:"] = "10";
    ModelFolder folder(u"C:\\Placed\\");
    folder.Write("placed.dxd", "*Feature: F\n{\n*DefaultOption: X\n}\n");
    using Qvpf::CDeviceDescription_PlugIn_bin;
    // One block of raw storage for both rounds makes the second description land at the first
    // one's address for certain, instead of by chance of the heap. The alignment is needed to
    // construct an object in it.
    alignas(CDeviceDescription_PlugIn_bin) unsigned char place[sizeof(CDeviceDescription_PlugIn_bin)];
    const std::pair<MapDeviceModelMgr*, std::u16string> uses[] = {
        {&manager_, u"Software\\QV Form Test\\CustomForms\\"},
        {&otherManager, u"Software\\QV Other Model\\CustomForms\\"},
    };
    for (const auto& [manager, key] : uses) {
        SCOPED_TRACE(qvp::ToUtf8(key));
        Qvpf::CDxdTree tree(folder.Folder() + u"placed.dxd");
        auto* description = new (place) CDeviceDescription_PlugIn_bin(Qvpf::BuildBinaryImage(tree.GetRoot()));
        manager->SetDeviceDescription(description);
        CForm* forms = CForm::GetInstance(manager);
        ASSERT_NE(forms, nullptr);
        EXPECT_TRUE(forms->AddForm(Local(u"Placed", 1000, 2000)));
        // Were the first round's database found again by address, the second round's form would
        // land under "QV Form Test" and this check would fail.
        EXPECT_TRUE(KeyExists(key + Qvpf::WideToHexText(u"Placed")));
        // An object made by placement new is ended by calling its destructor; the storage stays
        // for the next round.
        description->~CDeviceDescription_PlugIn_bin();
    }
}

TEST_F(FormDatabaseTest, ThreadsAddingAtOnceLoseNoForm)
{
    // Created while the maximum is still 10. The raised maximum on the next line therefore applies
    // to the second database and not to this one.
    CForm* db = CForm::GetInstance(&manager_);
    manager_.globalAttributes["*MaxLocalForm:"] = "100";
    CForm big;
    ASSERT_TRUE(big.Init(&manager_));
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run. Names go from T0F0 to T3F7, so no two threads write the same form.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&big, t] {
            for (int i = 0; i < 8; ++i)
                EXPECT_TRUE(big.AddForm(
                    Local(qvp::ToUtf16("T" + std::to_string(t) + "F" + std::to_string(i)), 1000 + i, 2000)));
        });
    for (auto& th : threads) th.join();
    // 4 threads with 8 forms each make 32, well below the maximum of 100, so a smaller count means
    // a lost form.
    EXPECT_EQ(big.CountLocalForms(), 32);
    // The forms were added through another database object, so this one has to read the registry
    // again. It then shows 10 of the 32, its own maximum.
    ASSERT_TRUE(db->Reload());
    EXPECT_EQ(db->CountLocalForms(), 10);
}

}  // namespace
}  // namespace qvtest
