/*
 * Tests the list of variable bindings: marking errors by index, copying against moving, and
 * handing ownership out. MakeList supplies numbered bindings, and Statuses turns their status
 * values into one comparable text. Whatever a removing or copying call returns belongs to the
 * test, which destroys it apart from the source list.
 */
#include "devplugin/core/MgsVarBindList.h"

#include <gtest/gtest.h>

#include <string>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/snmp/MgsOid.h"

namespace {

// Binding i gets the OID 1.3.6.1.i and the integer value i, so a later check can tell from either
// one which binding it holds.
IMgsVarBindList* MakeList(int n)
{
    IMgsVarBindList* list = mgs_create_varbind_list(nullptr);
    for (int i = 1; i <= n; ++i) {
        const std::string oid = "1.3.6.1." + std::to_string(i);
        // The list takes over both new objects; nothing here destroys them.
        EXPECT_EQ(list->append(mgs_create_oid(oid.c_str(), nullptr), mgs_create_value_int(i, MGS_TYPE_INTEGER, nullptr)),
                  MGC_OK);
    }
    return list;
}

// Each value is followed by a space, the last one too, so expected texts end in a space.
std::string Statuses(const IMgsVarBindList* list)
{
    std::string out;
    for (size_t i = 0; i < list->count(); ++i) {
        out += std::to_string(list->get_at(i)->get_status()) + " ";
    }
    return out;
}

TEST(MgsVarBindListTest, MarksTheBindingAnErrorIndexNames)
{
    IMgsVarBindList* list = MakeList(3);
    // The error index counts from 1, so 2 names the binding at position 1; the others get 100.
    list->mark_error(5, 2);
    EXPECT_EQ(Statuses(list), "100 5 100 ");
    // Index 0 names no binding, nor does 4 in a list of three; both leave 100 everywhere and the 5
    // is not kept.
    list->mark_error(5, 0);
    EXPECT_EQ(Statuses(list), "100 100 100 ");
    list->mark_error(5, 4);
    EXPECT_EQ(Statuses(list), "100 100 100 ");
    list->mark_all(0);
    EXPECT_EQ(Statuses(list), "0 0 0 ");
    list->destroy();
}

TEST(MgsVarBindListTest, SubListCopiesAndTakeFirstMoves)
{
    IMgsVarBindList* list = MakeList(3);
    int err = 1;
    // Positions count from 0 here, unlike error indexes. Only two bindings follow position 0, so
    // the count of 10 is cut to 2.
    IMgsVarBindList* tail = list->sub_list(1, 10, &err);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(err, MGC_OK);
    ASSERT_EQ(tail->count(), 2u);
    EXPECT_STREQ(tail->get_at(0)->get_oid()->c_str(), "1.3.6.1.2");
    EXPECT_NE(tail->get_at(0), list->get_at(1));
    EXPECT_TRUE(tail->get_at(0)->equals(list->get_at(1)));
    // A start equal to the count is an error, not an empty list.
    EXPECT_EQ(list->sub_list(3, 1, &err), nullptr);
    EXPECT_EQ(err, MGC_E_INVALIDARG);

    // Asking for more than there is moves both bindings and leaves tail empty but usable.
    IMgsVarBindList* moved = tail->take_first(5, &err);
    EXPECT_EQ(moved->count(), 2u);
    EXPECT_EQ(tail->count(), 0u);
    EXPECT_EQ(tail->take_front(), nullptr);
    EXPECT_FALSE(tail->pop_front(nullptr, nullptr));

    IMgsVarBindList* copy = list->clone(&err);
    EXPECT_TRUE(copy->equals(list));
    // Changes the copy alone, so the difference shows both that status counts in equals and that
    // the clone is separate.
    copy->get_at(2)->set_status(100);
    EXPECT_FALSE(copy->equals(list));
    EXPECT_FALSE(copy->equals(nullptr));
    for (IMgsVarBindList* l : {list, tail, moved, copy}) {
        l->destroy();
    }
}

TEST(MgsVarBindListTest, RemoveAndPopHandOutOwnership)
{
    IMgsVarBindList* list = MakeList(3);
    IMgsVarBind* removed = nullptr;
    EXPECT_EQ(list->remove_at(3, &removed), MGC_E_INVALIDARG);
    EXPECT_EQ(list->remove_at(1, &removed), MGC_OK);
    EXPECT_STREQ(removed->get_oid()->c_str(), "1.3.6.1.2");
    removed->destroy();
    IMgsOid* oid = nullptr;
    IMgsSnmpValue* value = nullptr;
    // Splits the front binding into its OID and value, each of which the caller must destroy.
    EXPECT_TRUE(list->pop_front(&oid, &value));
    EXPECT_STREQ(oid->c_str(), "1.3.6.1.1");
    EXPECT_EQ(value->get_int32(nullptr), 1);
    oid->destroy();
    value->destroy();
    EXPECT_EQ(list->prepend(nullptr, nullptr), MGC_E_INVALIDARG);
    // The OID is required but the value is not; a missing value becomes one of the null type.
    EXPECT_EQ(list->prepend(mgs_create_oid("1.2", nullptr), nullptr), MGC_OK);
    EXPECT_EQ(list->get_at(0)->get_value()->get_type(), MGS_TYPE_NULL);
    // Three bindings, less the one removed and the one popped, plus the one put in front.
    EXPECT_EQ(list->count(), 2u);
    list->destroy();
}

TEST(MgsVarBindTest, BindingsWithDifferentStatusesDiffer)
{
    IMgsVarBind* a = mgs_create_varbind(nullptr);
    IMgsVarBind* b = mgs_create_varbind(nullptr);
    a->set(mgs_create_oid("1.3", nullptr), nullptr);
    b->set(mgs_create_oid("1.3", nullptr), nullptr);
    EXPECT_TRUE(a->equals(b));
    b->set_status(100);
    EXPECT_FALSE(a->equals(b));
    a->destroy();
    b->destroy();
}

}  // namespace
