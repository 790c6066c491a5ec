/*
 * Exercises the spooler's form database through the public calls that list, add, change, fetch and
 * delete forms, checking both results and error codes. Each test opens a printer handle with use
 * access only, builds its input with Form and, where it needs the stored list, reads it back
 * through Enum. The tests also compare the database with its change time and with its registry
 * key. Permission to change forms comes from the "user.admin" setting, which two tests switch
 * while their handle stays open.
 */
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

class FormsTest : public SpoolerTest {
protected:
    // The returned structs are copies, but their pName pointers still refer to the bytes in keep.
    // The caller must keep that buffer alive and unchanged for as long as it reads names.
    std::vector<FORM_INFO_1W> Enum(HANDLE h, std::vector<BYTE>* keep)
    {
        DWORD needed = 0, count = 0;
        // The first call passes no buffer, so it must fail and report the byte count in needed;
        // the second call fills a buffer of exactly that size.
        EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        keep->assign(needed, 0);
        EXPECT_TRUE(EnumFormsW(h, 1, keep->data(), needed, &needed, &count));
        auto* f = reinterpret_cast<FORM_INFO_1W*>(keep->data());
        return std::vector<FORM_INFO_1W>(f, f + count);
    }
    // Sizes are in thousandths of a millimetre, so 210000 is 210 mm. The printable area starts out
    // as the whole sheet, and tests override it when they need margins. Only the name pointer is
    // stored, so the string must outlive the struct.
    static FORM_INFO_1W Form(const char16_t* name, LONG cx, LONG cy)
    {
        FORM_INFO_1W f{};
        f.Flags = FORM_USER;
        f.pName = const_cast<LPWSTR>(name);
        f.Size = {cx, cy};
        f.ImageableArea = {0, 0, cx, cy};
        return f;
    }
};

TEST_F(FormsTest, BuiltInFormsComeInPaperNumberOrder)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::vector<BYTE> keep;
    auto forms = Enum(h, &keep);
    // This has to stop the test on failure, because the loop below indexes up to forms[117].
    ASSERT_GE(forms.size(), 118u);
    // Position + 1 is the DEVMODE paper number.
    struct Expect {
        short paper;
        const char16_t* name;
        LONG cx, cy;
    } expected[] = {{DMPAPER_LETTER, u"Letter", 215900, 279400}, {DMPAPER_LEGAL, u"Legal", 215900, 355600},
                    {DMPAPER_A3, u"A3", 297000, 420000},         {DMPAPER_A4, u"A4", 210000, 297000},
                    {DMPAPER_A5, u"A5", 148000, 210000},         {DMPAPER_B4, u"B4 (JIS)", 257000, 364000},
                    {DMPAPER_B5, u"B5 (JIS)", 182000, 257000},    {70, u"A6", 105000, 148000},
                    {118, u"PRC Envelope #10 Rotated", 458000, 324000}};
    for (const auto& e : expected) {
        // A4 is paper number 9, for example, so it is read from index 8.
        const auto& f = forms[e.paper - 1];
        EXPECT_EQ(std::u16string(f.pName), e.name);
        EXPECT_EQ(f.Flags, static_cast<DWORD>(FORM_BUILTIN));
        EXPECT_EQ(f.Size.cx, e.cx);
        EXPECT_EQ(f.Size.cy, e.cy);
    }
    ClosePrinter(h);
}

TEST_F(FormsTest, UserFormAddChangeDelete)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    FILETIME before = qvp::FormsLastChange();
    FORM_INFO_1W form = Form(u"My Form", 100000, 150000);
    ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    // Adding the same form again must fail instead of replacing the first one.
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // The size differs from the built-in A4, so only the name can clash, and it does so regardless
    // of case.
    FORM_INFO_1W clash = Form(u"a4", 1000, 1000);
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&clash)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    std::vector<BYTE> keep;
    auto forms = Enum(h, &keep);
    // A new user form is listed after the built-in ones.
    EXPECT_EQ(std::u16string(forms.back().pName), u"My Form");
    EXPECT_EQ(forms.back().Flags, static_cast<DWORD>(FORM_USER));
    FILETIME added = qvp::FormsLastChange();
    // Equality is accepted because both times may fall within the same clock tick.
    EXPECT_GE((uint64_t(added.dwHighDateTime) << 32) | added.dwLowDateTime,
              (uint64_t(before.dwHighDateTime) << 32) | before.dwLowDateTime);

    FORM_INFO_1W bigger = Form(u"My Form", 120000, 170000);
    bigger.ImageableArea = {5000, 5000, 115000, 165000};
    // The lookup uses different case from the stored name, and the fetch below uses the original
    // spelling.
    ASSERT_TRUE(SetFormW(h, u"my form", 1, reinterpret_cast<LPBYTE>(&bigger))) << GetLastError();
    auto got = SizeQuery([&](BYTE* b, DWORD cb, DWORD* n) { return GetFormW(h, u"My Form", 1, b, cb, n); });
    const auto* f = reinterpret_cast<const FORM_INFO_1W*>(got.data());
    EXPECT_EQ(f->Size.cx, 120000);
    EXPECT_EQ(f->ImageableArea.left, 5000);
    EXPECT_EQ(f->ImageableArea.bottom, 165000);

    ASSERT_TRUE(DeleteFormW(h, u"My Form"));
    DWORD needed = 0;
    // An unknown name is reported ahead of the missing buffer, so the error is not
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(GetFormW(h, u"My Form", 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    // This refills keep, so the names in the earlier forms vector can't be read after this point.
    EXPECT_EQ(Enum(h, &keep).size(), 118u);
    ClosePrinter(h);
}

// Joins the two halves into one number for comparison. The high half is widened before the shift,
// since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

TEST_F(FormsTest, ChangesShowInTheFormsKeyOfTheRegistry)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    uint64_t before = Ticks(qvp::FormsLastChange());
    FORM_INFO_1W form = Form(u"Registry Form", 100000, 150000);
    ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &written),
              ERROR_SUCCESS);
    // The key's last write time must be compared before the deletion below, which changes the key
    // again.
    EXPECT_EQ(Ticks(written), Ticks(qvp::FormsLastChange()));
    EXPECT_GE(Ticks(written), before);
    // The buffer holds 28 bytes; a longer value would make the query fail with ERROR_MORE_DATA.
    // The first DWORD is the form's width.
    DWORD type = 0, data[7] = {}, size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, u"Registry Form", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(data[0], 100000u);
    ASSERT_TRUE(DeleteFormW(h, u"Registry Form"));
    EXPECT_EQ(RegQueryValueExW(key, u"Registry Form", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ClosePrinter(h);
}

TEST_F(FormsTest, BuiltInFormsAndBadFormsAreRefused)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    EXPECT_FALSE(DeleteFormW(h, u"A4"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FORM_INFO_1W a4 = Form(u"A4", 1000, 1000);
    EXPECT_FALSE(SetFormW(h, u"A4", 1, reinterpret_cast<LPBYTE>(&a4)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FORM_INFO_1W outside = Form(u"Outside", 1000, 1000);
    // The printable area now reaches 2000 on a sheet only 1000 wide.
    outside.ImageableArea.right = 2000;
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&outside)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
    FORM_INFO_1W unnamed = Form(u"", 1000, 1000);
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&unnamed)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
    // A side a DEVMODE's paper fields cannot name (whole tenths of a millimetre, 1 to 32767) is refused.
    const struct {
        // The limits are 100 (one tenth of a millimetre) and 3276700 (32767 tenths), so 99 and
        // 3276701 each miss by one unit. The largest LONG covers values where further arithmetic
        // could overflow. The accepted row comes last because all rows share one name, and a
        // stored form would make later adds clash.
        LONG cx, cy;
        bool taken;
    } sides[] = {{99, 1000, false}, {1000, 3276701, false}, {2147483647, 2147483647, false}, {100, 3276700, true}};
    for (const auto& side : sides) {
        FORM_INFO_1W form = Form(u"Side", side.cx, side.cy);
        EXPECT_EQ(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)), side.taken ? TRUE : FALSE)
            << side.cx << " " << side.cy;
        if (!side.taken) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
        }
    }
    // Without the administering right the user cannot change the database.
    qvp::SetSetting("user.admin", "0");
    // This form is valid, so the missing right is the only reason left to refuse it.
    FORM_INFO_1W ok = Form(u"Fine", 1000, 1000);
    EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&ok)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(h);
}

// A sheet without a size tells whether the user may change forms, and changes none.
TEST_F(FormsTest, RightIsCheckedBeforeTheFormAndABadFormChangesNothing)
{
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::vector<BYTE> keep;
    // Counting first keeps the final check independent of how many forms already exist.
    const size_t before = Enum(h, &keep).size();
    FORM_INFO_1W empty = Form(u"Probe", 0, 0);
    for (const char* admin : {"1", "0"}) {
        qvp::SetSetting("user.admin", admin);
        // With the right, the zero size is the error reported; without it, access is denied before
        // the size matters.
        const DWORD expected = admin[0] == '1' ? ERROR_INVALID_FORM_SIZE : ERROR_ACCESS_DENIED;
        EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&empty)));
        EXPECT_EQ(GetLastError(), expected) << admin;
        // The name is unknown too, but the form is refused first.
        EXPECT_FALSE(SetFormW(h, u"Probe", 1, reinterpret_cast<LPBYTE>(&empty)));
        EXPECT_EQ(GetLastError(), expected) << admin;
    }
    // The setting is still "0" here, so this also shows that listing forms doesn't need the right.
    EXPECT_EQ(Enum(h, &keep).size(), before);
    ClosePrinter(h);
}

}  // namespace
}  // namespace qvtest
