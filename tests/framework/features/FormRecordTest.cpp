/*
 * Checks how form records are compared, turned into the spooler's FORM_INFO_1W and back, reset,
 * and how form names are judged. A fully filled sample record is the usual starting point: a test
 * takes a fresh copy, changes what it is about and looks at the result. None of this opens a
 * printer or the registry.
 */
#include "framework/features/FormRecord.h"

namespace qvtest {
namespace {

using Qvpf::FormRecord;

// The area is left 1000, top 195000, right 99000, bottom 4000, so top is the larger number. The
// margins differ on purpose for the conversion test: swapping top and bottom gives 4000 and
// 195000, while subtracting from the length would give 5000 and 196000.
FormRecord Sample()
{
    FormRecord r;
    r.id = 7;
    r.width = 100000;
    r.length = 200000;
    r.area = {1000, 195000, 99000, 4000};
    r.storeType = Qvpf::FormStoreType_Common;
    r.internalName = "QVC_7";
    r.formName = u"Card";
    r.spoolerFlags = FORM_USER;
    r.displayName = u"Card (100 x 200 mm)";
    r.paperType = 3;
    return r;
}

TEST(FormRecordTest, EqualityComparesEveryFieldButTheDisplayName)
{
    FormRecord other = Sample();
    other.displayName = u"something else";
    EXPECT_TRUE(Qvpf::FormRecordsEqual(Sample(), other));

    // Every entry alters one field of a fresh copy, so a field left out of the comparison fails
    // under its own label. The two name entries change only letter case, which shows that names
    // compare exactly.
    const std::vector<std::pair<const char*, std::function<void(FormRecord&)>>> changes = {
        {"id", [](FormRecord& r) { r.id = 8; }},
        {"width", [](FormRecord& r) { r.width += 1; }},
        {"length", [](FormRecord& r) { r.length += 1; }},
        {"left", [](FormRecord& r) { r.area.left += 1; }},
        {"top", [](FormRecord& r) { r.area.top += 1; }},
        {"right", [](FormRecord& r) { r.area.right += 1; }},
        {"bottom", [](FormRecord& r) { r.area.bottom += 1; }},
        {"store type", [](FormRecord& r) { r.storeType = Qvpf::FormStoreType_Local; }},
        {"internal name", [](FormRecord& r) { r.internalName = "qvc_7"; }},
        {"form name", [](FormRecord& r) { r.formName = u"card"; }},
        {"spooler flags", [](FormRecord& r) { r.spoolerFlags = FORM_PRINTER; }},
        {"paper type", [](FormRecord& r) { r.paperType = 0; }},
    };
    for (const auto& [field, change] : changes) {
        FormRecord changed = Sample();
        change(changed);
        EXPECT_FALSE(Qvpf::FormRecordsEqual(Sample(), changed)) << field;
    }
}

TEST(FormRecordTest, SpoolerFormsMeasureTopAndBottomFromTheOtherEdge)
{
    FormRecord r = Sample();
    FORM_INFO_1W form = Qvpf::FormRecordToSpoolerForm(r);
    EXPECT_EQ(form.Flags, static_cast<DWORD>(FORM_USER));
    EXPECT_EQ(std::u16string(form.pName), u"Card");
    EXPECT_EQ(form.Size.cx, 100000);
    EXPECT_EQ(form.Size.cy, 200000);
    // left, top, right, bottom: the record's bottom becomes the spooler's top and the other way round.
    EXPECT_EQ(form.ImageableArea.left, 1000);
    EXPECT_EQ(form.ImageableArea.top, 4000);
    EXPECT_EQ(form.ImageableArea.right, 99000);
    EXPECT_EQ(form.ImageableArea.bottom, 195000);

    FormRecord back;
    back.id = 99;
    Qvpf::SpoolerFormToFormRecord(form, &back);
    EXPECT_EQ(back.area.top, 195000);
    EXPECT_EQ(back.area.bottom, 4000);
    EXPECT_EQ(back.formName, u"Card");
    EXPECT_EQ(back.width, 100000);
    EXPECT_EQ(back.id, 99u);  // not the spooler's to say

    // The record still holds "Card" from the conversion above, so a null name has to clear the
    // text, not leave it alone.
    form.pName = nullptr;
    Qvpf::SpoolerFormToFormRecord(form, &back);
    EXPECT_EQ(back.formName, u"");
}

TEST(FormRecordTest, InitEmptiesTheTextsAndPaperTypeOnly)
{
    FormRecord r = Sample();
    Qvpf::InitFormRecord(&r);
    EXPECT_TRUE(r.internalName.empty() && r.formName.empty() && r.displayName.empty());
    EXPECT_EQ(r.paperType, 0u);
    // The size survives, so a caller cannot count on Init to zero the numbers.
    EXPECT_EQ(r.width, 100000);
    Qvpf::DestroyFormRecord(&r);
    EXPECT_TRUE(r.formName.empty());
}

TEST(FormRecordTest, FormNamesFitADevmode)
{
    // A DEVMODE form name has room for 32 units including the terminator, which leaves 31 for the
    // text.
    EXPECT_TRUE(Qvpf::IsValidFormName(std::u16string(31, u'x')));
    EXPECT_FALSE(Qvpf::IsValidFormName(std::u16string(32, u'x')));
    EXPECT_FALSE(Qvpf::IsValidFormName(u""));
    // The explicit length of 3 keeps the embedded null in the string; without it the text would
    // end after "a" and be a valid name.
    EXPECT_FALSE(Qvpf::IsValidFormName(std::u16string(u"a\0b", 3)));
}

}  // namespace
}  // namespace qvtest
