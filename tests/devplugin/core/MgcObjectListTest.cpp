/*
 * Exercises an owning list that is filled at both ends and walked through position objects the
 * list hands out. Counted raises a counter outside itself on each destroy, so the tests can tell
 * an element the list released from one it handed back to the caller. A position is released
 * through its list before that list is destroyed.
 */
#include "devplugin/core/MgcObjectList.h"

#include <gtest/gtest.h>

namespace {

// An element that counts its releases.
struct Counted {
    explicit Counted(int* released, int id = 0) : released(released), id(id) {}
    void destroy()
    {
        ++*released;
        delete this;
    }
    int* released;
    int id;
};

TEST(MgcObjectListTest, WalkOfAnEmptyListEndsAtOnce)
{
    int err = 1;
    IMgcObjectList<Counted>* list = mgc_create_object_list<Counted>(&err);
    ASSERT_NE(list, nullptr);
    IMgcListPosition<Counted>* position = list->get_head_position(&err);
    EXPECT_EQ(err, MGC_OK);
    EXPECT_EQ(list->get_at(position), nullptr);
    list->get_next(position);
    // With no element to stand on, stepping and removing must both do nothing and leave the list
    // usable for the calls below.
    list->remove_at(position);
    list->release_position(position);
    EXPECT_EQ(list->add_tail(nullptr), MGC_E_INVALIDARG);
    list->remove_head();
    list->destroy();
}

TEST(MgcObjectListTest, KeepsOrderAndReleasesWhatItOwns)
{
    int released = 0;
    IMgcObjectList<Counted>* list = mgc_create_object_list<Counted>(nullptr);
    list->add_tail(new Counted(&released, 2));
    list->add_head(new Counted(&released, 1));
    list->add_tail(new Counted(&released, 3));
    ASSERT_EQ(list->get_count(), 3u);
    IMgcListPosition<Counted>* position = list->get_head_position(nullptr);
    int order = 0;
    for (Counted* item; (item = list->get_at(position)) != nullptr; list->get_next(position)) {
        // Gathers the ids as decimal digits: 0, 1, 12, 123. A swapped, missing or repeated element
        // changes the number.
        order = order * 10 + item->id;
    }
    EXPECT_EQ(order, 123);
    list->reset_position(position);
    list->get_next(position);
    list->get_next(position);
    // Fetched before the removal, since the position yields null afterwards and the element could
    // no longer be reached.
    Counted* last = list->get_at(position);
    list->remove_at(position);  // the caller owns it now
    EXPECT_EQ(list->get_at(position), nullptr);
    EXPECT_EQ(list->get_count(), 2u);
    EXPECT_EQ(released, 0);
    EXPECT_EQ(last->id, 3);
    last->destroy();
    list->remove_tail();
    // Element 3 was destroyed by the caller and element 2 by remove_tail. Element 1 and the one
    // added below bring the count to 4 on destroy.
    EXPECT_EQ(released, 2);
    list->release_position(position);
    list->add_tail(new Counted(&released));
    list->destroy();
    EXPECT_EQ(released, 4);
}

TEST(MgcObjectListTest, PositionsOfAnotherListAreIgnored)
{
    int released = 0;
    IMgcObjectList<Counted>* a = mgc_create_object_list<Counted>(nullptr);
    IMgcObjectList<Counted>* b = mgc_create_object_list<Counted>(nullptr);
    a->add_tail(new Counted(&released));
    b->add_tail(new Counted(&released));
    IMgcListPosition<Counted>* position = a->get_head_position(nullptr);
    EXPECT_EQ(b->get_at(position), nullptr);
    // The position belongs to a, so b must keep its only element.
    b->remove_at(position);
    EXPECT_EQ(b->get_count(), 1u);
    a->release_position(position);
    a->destroy();
    b->destroy();
    EXPECT_EQ(released, 2);
}

}  // namespace
