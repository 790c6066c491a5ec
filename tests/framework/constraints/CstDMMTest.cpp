// The tentative-settings view: the overlay shadows the manager for reads, never for the model value,
// and a new manager drops it.
#include "framework/constraints/CstDMM.h"

#include <gtest/gtest.h>

#include "support/ConstraintFixture.h"
#include "support/MapDeviceModelMgr.h"
#include "win/error.h"

namespace {

using Qvpf::CCstDMM;

// Checks which source answers a read through CCstDMM: the tentative overlay, the attached manager,
// or what the current question has already read. The fixture gives the view a manager with two
// features, and tests change one layer and read back through the others. The view works on a
// manager and a switch map supplied by pointer, so tests attach, swap and detach them. The
// question test uses its own manager, which counts reads.
class CstDMMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_.AddFeature("Duplex", {"None", "LongEdge"});
        manager_.AddFeature("PaperSize", {"A4", "Letter"});
    }
    qvtest::MapDeviceModelMgr manager_;
    // Declared after manager_ because it takes its address; members are destroyed in reverse
    // order, so the manager outlives the view.
    CCstDMM view_{&manager_};
};

TEST_F(CstDMMTest, TentativeValueShadowsTheManagerButNotTheModelValue)
{
    ASSERT_EQ(view_.SetTentativeValue("Duplex", "LongEdge"), S_OK);
    std::string value;
    EXPECT_EQ(view_.GetCurrentValue("Duplex", &value), S_OK);
    EXPECT_EQ(value, "LongEdge");
    std::u16string wide;
    EXPECT_EQ(view_.GetCurrentValueW("Duplex", &wide), S_OK);
    EXPECT_EQ(wide, u"LongEdge");
    EXPECT_EQ(view_.GetModelValue("Duplex", &value), S_OK);
    // The first option given to AddFeature reads back as the model value, hence None.
    EXPECT_EQ(value, "None");

    // A tentative value for a feature the manager lacks is still an answer.
    view_.SetTentativeInt("Copies", -12);
    EXPECT_EQ(view_.GetCurrentValue("Copies", &value), S_OK);
    EXPECT_EQ(value, "-12");
    EXPECT_TRUE(FAILED(view_.GetModelValue("Copies", &value)));

    view_.RemoveTentativeValue("Duplex");
    EXPECT_EQ(view_.GetCurrentValue("Duplex", &value), S_OK);
    EXPECT_EQ(value, "None");
    // Removal affects the named feature alone; the entry left is Copies.
    EXPECT_EQ(view_.GetOverlay().size(), 1u);

    qvtest::MapDeviceModelMgr other;
    view_.SetModel(&other);
    EXPECT_TRUE(view_.GetOverlay().empty());
    EXPECT_EQ(view_.GetModel(), &other);
    // Copies existed just in the overlay, so once that is dropped the read has nothing to fall
    // back on.
    EXPECT_TRUE(FAILED(view_.GetCurrentValue("Copies", &value)));
}

TEST_F(CstDMMTest, WideValuesRoundTrip)
{
    // The overlay holds narrow strings, so a non-ASCII character shows that the conversion loses
    // nothing in either direction.
    EXPECT_EQ(view_.SetTentativeValueW("Title", u"Caf\u00e9"), S_OK);
    std::u16string wide;
    EXPECT_EQ(view_.GetCurrentValueW("Title", &wide), S_OK);
    EXPECT_EQ(wide, u"Caf\u00e9");
    EXPECT_EQ(view_.SetTentativeValueW("Empty", u""), S_OK);
    // An empty value is stored as an entry, not treated as removal; at() would throw if the key
    // were absent.
    EXPECT_EQ(view_.GetOverlay().at("Empty"), "");
}

TEST_F(CstDMMTest, PageOrderIsAlwaysUsable)
{
    EXPECT_TRUE(view_.IsFeatureUsable("PageOrder"));
    EXPECT_TRUE(view_.IsFeatureUsable("Duplex"));
    EXPECT_FALSE(view_.IsFeatureUsable("Staple"));
    // With no manager at all PageOrder stays usable, while other features depend on the manager
    // having them.
    CCstDMM empty(nullptr);
    EXPECT_TRUE(empty.IsFeatureUsable("PageOrder"));
    EXPECT_FALSE(empty.IsFeatureUsable("Duplex"));
}

TEST_F(CstDMMTest, SwitchMapIsAttachedNotOwned)
{
    Qvpf::CMacroSwitchMap map;
    view_.SetSwitchMap(&map);
    EXPECT_EQ(view_.GetSwitchMap(), &map);
    map.Set("Duplex", "None");
    // Setting a feature again replaces its value, so one entry remains.
    map.Set("Duplex", "LongEdge");
    ASSERT_EQ(map.GetMap().size(), 1u);
    EXPECT_EQ(map.GetMap().at("Duplex"), "LongEdge");
    view_.SetSwitchMap(nullptr);
    EXPECT_EQ(view_.GetSwitchMap(), nullptr);
}

// Within a question every setting is asked of the manager once (a failed read included); the end of the
// outermost question and a new manager forget what was read, so a change made between questions is seen.
TEST(CstDMMQuestionTest, AQuestionReadsEachSettingOnce)
{
    qvtest::AttributeMgr manager;
    manager.AddFeature("Duplex", {"None", "LongEdge"});
    manager.unreadable.insert("Staple");
    CCstDMM view(&manager);
    std::string value;
    {
        Qvpf::CstQuestion outer(&view);
        {
            // Questions nest. The end of the inner one must keep what was read, or the
            // GetModelValue below would raise the Duplex count to 2.
            Qvpf::CstQuestion inner(&view);
            EXPECT_EQ(view.GetCurrentValue("Duplex", &value), S_OK);
            EXPECT_EQ(value, "None");
        }
        EXPECT_EQ(view.GetModelValue("Duplex", &value), S_OK);
        EXPECT_EQ(value, "None");
        for (int i = 0; i < 2; ++i) {
            // A failed read empties the output instead of leaving the old text. The second pass
            // gets the same failure from memory, so the count for Staple stays at 1.
            value = "left over";
            EXPECT_TRUE(FAILED(view.GetModelValue("Staple", &value)));
            EXPECT_EQ(value, "");
        }
        EXPECT_EQ(manager.reads["Duplex"], 1);
        EXPECT_EQ(manager.reads["Staple"], 1);
    }
    ASSERT_EQ(manager.SetOption(std::string("Duplex"), std::string("LongEdge")), S_OK);
    {
        Qvpf::CstQuestion question(&view);
        EXPECT_EQ(view.GetCurrentValue("Duplex", &value), S_OK);
        EXPECT_EQ(value, "LongEdge");
        qvtest::AttributeMgr other;
        other.AddFeature("Duplex", {"ShortEdge"});
        // Swapping managers inside an open question must drop the remembered LongEdge, otherwise
        // the read below would return the old manager's value.
        view.SetModel(&other);
        EXPECT_EQ(view.GetModelValue("Duplex", &value), S_OK);
        EXPECT_EQ(value, "ShortEdge");
        // Reattached before other goes out of scope, so the view is not left pointing at a
        // destroyed manager.
        view.SetModel(&manager);
    }
    // Outside a question every read goes to the manager.
    EXPECT_EQ(view.GetModelValue("Duplex", &value), S_OK);
    EXPECT_EQ(view.GetModelValue("Duplex", &value), S_OK);
    // One read in the first question, one in the second before the swap, and two outside: 1 + 1 +
    // 2 = 4.
    EXPECT_EQ(manager.reads["Duplex"], 4);
}

}  // namespace
