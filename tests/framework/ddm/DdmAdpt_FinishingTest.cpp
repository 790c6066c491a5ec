// The finishing adapters over a description that has every feature they read; the ids they borrow (7, 267,
// 295, 465) are integer features that the description maps to them.
#include "framework/ddm/DdmAdpt_Finishing.h"

#include "support/DdmFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

// Get returns text, so a read that fails with E_FAIL is compared as this string and can sit in the
// same expected-value tables as ordinary numbers.
const std::string kFail = "error " + std::to_string(E_FAIL);

// Some options are there to have no code: P_Saddle, P_Centre and Slot appear in no code table
// below, so the tests use them as starting values a write must replace, or to see what a read does
// with an option it cannot translate.
std::string FinishingDescription(bool fourStaples)
{
    // The first literal is wrapped in std::string so that the + chain concatenates instead of
    // adding pointers, and the conditional needs its parentheses because + binds tighter than ?:.
    // The optional Staple4 line lands inside StapleInMenu's braces, because the next literal
    // begins with the closing brace.
    return std::string(R"(*ModelName: "DDM Finishing"
*RegSubKey: "QV Ddm Finishing"
*Feature: StapleInMenu
{
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: Staple1
    *Option: Staple2
)") + (fourStaples ? "    *Option: Staple4\n" : "") +
           R"(}
*Feature: 1Staple
{
    *InputType: PickOne
    *DefaultOption: P_TL_L_TL
    *Option: P_TL_L_TL
    *Option: P_TL_L_TR
    *Option: P_TR_L_BR
    *Option: P_BL_L_TL
    *Option: P_BR_L_BL
    *Option: P_Saddle
}
*Feature: 2Staple
{
    *InputType: PickOne
    *DefaultOption: P_L_L_T
    *Option: P_L_L_T
    *Option: P_T_L_R
    *Option: P_B_L_L
    *Option: P_R_L_B
    *Option: P_Centre
}
*Feature: PunchHoleInMenu
{
    *InputType: PickOne
    *DefaultOption: None
    *Option: None
    *Option: 2Hole
    *Option: 3Hole
    *Option: 4Hole
    *Option: CoilPunch
    *Option: CoilPunchTab
    *Option: Slot
}
*Feature: EnableMixSizePrint { *InputType: PickOne *DefaultOption: False *Option: False *Option: True }
*Feature: FoldingType
{
    *InputType: PickOne
    *DefaultOption: Off
    *Option: Off
    *Option: BiFoldSingleInside
    *Option: BiFoldSingleOutside
    *Option: BiFoldMutiple
    *Option: BiFoldAndStapleMultiple
    *Option: CTriFoldSingleInside
    *Option: CTriFoldSingleOutside
    *Option: ZTriFoldSingleInside
    *Option: ZTriFoldSingleOutside
}
*Feature: OffsetStacking
{
    *InputType: PickOne
    *DefaultOption: None
    *Option: None
    *Option: OffsetPerSet
    *Option: OffsetPerJob
    *Option: OffsetPerPage
    *Option: OffsetPerCollate
}
*Feature: BindingCode { *InputType: Integer *DdmMap: 267 *DefaultOption: 0 }
*Feature: PrintOrientation { *InputType: Integer *DdmMap: 7 *DefaultOption: 1 }
*Feature: LayoutGroup { *InputType: Integer *DdmMap: 295 *DefaultOption: 1 }
*Feature: FoldStaple { *InputType: Integer *DdmMap: 465 *DefaultOption: 0 }
)";
}

class DdmFinishingTest : public DdmFixture {
protected:
    // Registers the whole set for every test because the ids lean on each other: stapling by 326
    // goes through 342 when sizes are mixed, and punching by 344 depends on the state behind 343.
    // It may be called again within one test to change the description, after which lists follow
    // the new one.
    void MakeFinishing(bool fourStaples = true)
    {
        Make(FinishingDescription(fourStaples));
        Add<Qvpf::CDdmAdpt_OffsetCatch>();
        Add<Qvpf::CDdmAdpt_FoldingType>();
        Add<Qvpf::CDdmAdpt_MixStaple>();
        Add<Qvpf::CDdmAdpt_MixPunch>();
        Add<Qvpf::CDdmAdpt_UseTabCoatPaper>();
        Add<Qvpf::CDdmAdpt_PunchHoleSetting>();
        Add<Qvpf::CDdmAdpt_PunchEdge>();
        Add<Qvpf::CDdmAdpt_StapleEdge>();
        Add<Qvpf::CDdmAdpt_MarginEdge>();
    }
};

// Every staple code: written, the features it sets, and read back.
TEST_F(DdmFinishingTest, StapleCodesRoundTrip)
{
    MakeFinishing();
    struct Case {
        // Each code is two bytes, high × 256 + low: 259 is 1 × 256 + 3 and 774 is 3 × 256 + 6. A
        // four-staple code is the two-staple code of the same position plus 2056 (8 × 256 + 8), so
        // 257 becomes 2313, and both store P_T_L_R in 2Staple.
        int code;
        const char* menu;
        const char* feature;
        const char* position;
    } cases[] = {
        {0, "Off", nullptr, nullptr},
        {257, "Staple2", "2Staple", "P_T_L_R"},
        {259, "Staple1", "1Staple", "P_TL_L_TR"},
        {260, "Staple1", "1Staple", "P_TR_L_BR"},
        {514, "Staple2", "2Staple", "P_B_L_L"},
        {515, "Staple1", "1Staple", "P_BL_L_TL"},
        {516, "Staple1", "1Staple", "P_BR_L_BL"},
        {771, "Staple2", "2Staple", "P_L_L_T"},
        {774, "Staple1", "1Staple", "P_TL_L_TL"},
        {1028, "Staple2", "2Staple", "P_R_L_B"},
        {2313, "Staple4", "2Staple", "P_T_L_R"},
        {2570, "Staple4", "2Staple", "P_B_L_L"},
        {2827, "Staple4", "2Staple", "P_L_L_T"},
        {3084, "Staple4", "2Staple", "P_R_L_B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Starts each case from positions that no code stands for, so an expected position can
        // only come from the write under test and not from the case before it.
        Set("StapleInMenu", "Staple1");
        Set("1Staple", "P_Saddle");
        Set("2Staple", "P_Centre");
        EXPECT_EQ(Put(326, c.code), S_OK);
        EXPECT_EQ(Option("StapleInMenu"), c.menu);
        // Code 0 only switches the stapler off and names no position, hence the null feature in
        // its row.
        if (c.feature) {
            EXPECT_EQ(Option(c.feature), c.position);
        }
        EXPECT_EQ(Get(326), std::to_string(c.code));
    }

    // Mixed paper sizes: the stapling goes through id 342 and the position stays.
    Set("EnableMixSizePrint", "True");
    Set("2Staple", "P_B_L_L");
    EXPECT_EQ(Put(326, 1542), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Staple1");
    EXPECT_EQ(Get(326), "1542");
    EXPECT_EQ(Put(326, 1799), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Staple2");
    EXPECT_EQ(Get(326), "1799");
    // With mixed sizes there is no separate four-staple code: Staple4 reads as 1799, the same as
    // Staple2, so the read does not tell the two apart.
    Set("StapleInMenu", "Staple4");
    EXPECT_EQ(Get(326), "1799");
    EXPECT_EQ(Option("2Staple"), "P_B_L_L");
    // Four staples leave mixed-size stapling and still end with four staples.
    EXPECT_EQ(Put(326, 2570), S_OK);
    EXPECT_EQ(Option("StapleInMenu"), "Staple4");

    // Near misses matter here: 258, 1029 and 3085 are each one above a valid code, so a code has
    // to match exactly and not merely have a known high byte.
    for (int bad : {1, 258, 1029, 3085, -257}) EXPECT_EQ(Put(326, bad), E_FAIL) << bad;
}

// A read of 326 does not fail on a position without a code. It falls back to the code of the last
// coded option in the feature's order: P_BR_L_BL gives 516, P_R_L_B gives 1028, and with four
// staples 1028 + 2056 = 3084. Id 344 reads the same P_Centre as an error instead.
TEST_F(DdmFinishingTest, UnlistedStaplePositionsReadAsTheLastCode)
{
    MakeFinishing();
    struct Case {
        const char* menu;
        std::string expected;
    } cases[] = {{"Staple1", "516"}, {"Staple2", "1028"}, {"Staple4", "3084"}};
    Set("1Staple", "P_Saddle");
    Set("2Staple", "P_Centre");
    for (const Case& c : cases) {
        Set("StapleInMenu", c.menu);
        EXPECT_EQ(Get(326), c.expected) << c.menu;
    }
}

TEST_F(DdmFinishingTest, FourStaplesOnlyWhereTheMenuHasThem)
{
    MakeFinishing(/*fourStaples=*/true);
    // The order is part of the expectation: off, one staple, two staples, four staples, then the
    // two mixed-size codes. Those last two are listed although EnableMixSizePrint is at its
    // default, False.
    EXPECT_EQ(List(326), (std::vector<int>{0, 774, 259, 260, 516, 515, 257, 514, 771, 1028, 2313, 2570, 2827, 3084,
                                           1542, 1799}));
    MakeFinishing(/*fourStaples=*/false);
    EXPECT_EQ(List(326), (std::vector<int>{0, 774, 259, 260, 516, 515, 257, 514, 771, 1028, 1542, 1799}));
    // A code the stapler cannot do changes nothing: not the selection, not the position.
    Set("StapleInMenu", "Staple1");
    // 2570 stands for P_B_L_L, so starting from another position would reveal a write that stored
    // the position before finding that the menu lacks Staple4.
    Set("2Staple", "P_L_L_T");
    EXPECT_EQ(Put(326, 2570), E_FAIL);
    EXPECT_EQ(Option("StapleInMenu"), "Staple1");
    EXPECT_EQ(Option("2Staple"), "P_L_L_T");
}

TEST_F(DdmFinishingTest, PunchKindAndTabPaper)
{
    MakeFinishing();
    struct Read {
        // Reading and writing 445 are not inverse. None and 2Hole both read as 0, while writing 0
        // gives 2Hole, so writing back what was read from None turns punching on. Slot has no kind
        // and fails for 445, yet still answers 0 for 1360.
        const char* punch;
        std::string kind;
        std::string tab;
    } reads[] = {
        {"None", "0", "0"},      {"2Hole", "0", "0"},        {"4Hole", "1", "0"},  {"3Hole", "2", "0"},
        {"CoilPunch", "3", "0"}, {"CoilPunchTab", "3", "1"}, {"Slot", kFail, "0"},
    };
    for (const Read& r : reads) {
        Set("PunchHoleInMenu", r.punch);
        EXPECT_EQ(Get(445), r.kind) << r.punch;
        EXPECT_EQ(Get(1360), r.tab) << r.punch;
    }

    // Coil punching keeps the tab paper that is in force.
    struct Write {
        const char* before;
        int kind;
        const char* after;
    } writes[] = {
        {"None", 0, "2Hole"},          {"None", 1, "4Hole"},
        {"None", 2, "3Hole"},          {"CoilPunchTab", 3, "CoilPunchTab"},
        {"CoilPunch", 3, "CoilPunch"}, {"3Hole", 3, "CoilPunch"},
    };
    for (const Write& w : writes) {
        Set("PunchHoleInMenu", w.before);
        EXPECT_EQ(Put(445, w.kind), S_OK) << w.before << " " << w.kind;
        EXPECT_EQ(Option("PunchHoleInMenu"), w.after) << w.before << " " << w.kind;
    }
    EXPECT_EQ(Put(445, 4), E_FAIL);
    // Kind 3 is accepted by a write but is not offered in the list. The rest follow the option
    // order 2Hole, 3Hole, 4Hole, which gives 0, 2, 1.
    EXPECT_EQ(List(445), (std::vector<int>{0, 2, 1}));

    Set("PunchHoleInMenu", "3Hole");
    EXPECT_EQ(Put(1360, 0), S_OK);  // no tab paper already holds
    EXPECT_EQ(Option("PunchHoleInMenu"), "3Hole");
    // Tab paper exists only as CoilPunchTab, so asking for it replaces the 3Hole selection.
    // Switching it off again leads to CoilPunch, not back to 3Hole.
    EXPECT_EQ(Put(1360, 1), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunchTab");
    EXPECT_EQ(Put(1360, 0), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunch");
    EXPECT_EQ(Put(1360, 2), E_FAIL);
    EXPECT_EQ(Option("PunchHoleInMenu"), "CoilPunch");
}

// Punching has no position feature of its own: 344 stores its edge in 2Staple, with the same codes
// as two staples in 326. Moving the punch edge therefore moves the staples too.
TEST_F(DdmFinishingTest, PunchPositionAndMixedSizes)
{
    MakeFinishing();
    struct Case {
        int code;
        const char* position;
    } cases[] = {{257, "P_T_L_R"}, {514, "P_B_L_L"}, {771, "P_L_L_T"}, {1028, "P_R_L_B"}};
    Set("PunchHoleInMenu", "2Hole");
    for (const Case& c : cases) {
        EXPECT_EQ(Put(344, c.code), S_OK);
        EXPECT_EQ(Option("2Staple"), c.position);
        EXPECT_EQ(Get(344), std::to_string(c.code));
    }
    Set("2Staple", "P_Centre");
    EXPECT_EQ(Get(344), kFail);
    // Code 0 changes only PunchHoleInMenu. P_Centre is still in 2Staple, yet 344 now reads 0,
    // because no punching is settled before the position is looked at.
    EXPECT_EQ(Put(344, 0), S_OK);
    EXPECT_EQ(Option("PunchHoleInMenu"), "None");
    EXPECT_EQ(Get(344), "0");
    EXPECT_EQ(Put(344, 1), E_FAIL);

    // Mixed-size punching is read from the punch kind; a write of it stores nothing.
    EXPECT_EQ(Get(343), "0");
    EXPECT_EQ(Put(344, 1542), S_FALSE);
    EXPECT_EQ(Option("PunchHoleInMenu"), "None");
    Set("EnableMixSizePrint", "True");
    Set("PunchHoleInMenu", "4Hole");
    EXPECT_EQ(Get(343), "1");
    EXPECT_EQ(Get(344), "1542");
    EXPECT_EQ(Put(344, 1542), S_OK);  // already in force
    // The value in force is 1. A known value that differs from it answers S_FALSE, because there
    // is nothing to store it in, while one outside 0 and 1 answers E_FAIL.
    EXPECT_EQ(Put(343, 0), S_FALSE);
    EXPECT_EQ(Put(343, 2), E_FAIL);
    EXPECT_EQ(List(344), (std::vector<int>{0, 257, 514, 771, 1028, 1542}));
    EXPECT_EQ(List(343), (std::vector<int>{0, 1}));
}

TEST_F(DdmFinishingTest, MixedStapling)
{
    MakeFinishing();
    Set("StapleInMenu", "Staple2");
    EXPECT_EQ(Get(342), "0");  // sizes not mixed
    Set("EnableMixSizePrint", "True");
    EXPECT_EQ(Get(342), "2");
    // Only the first element spells out std::pair; the braced ones after it take its type. The
    // order 1, 2, 0 makes each write change the menu, which starts at Staple2.
    for (auto [value, menu] : {std::pair{1, "Staple1"}, {2, "Staple2"}, {0, "Off"}}) {
        EXPECT_EQ(Put(342, value), S_OK);
        EXPECT_EQ(Option("StapleInMenu"), menu);
        EXPECT_EQ(Get(342), std::to_string(value));
    }
    EXPECT_EQ(Put(342, 3), E_FAIL);
    EXPECT_EQ(Option("StapleInMenu"), "Off");
}

TEST_F(DdmFinishingTest, MarginEdgeThroughTheBindingCode)
{
    MakeFinishing();
    // Two code sets serve edges 1 to 4: 6, 8, 1, 2 and 5, 4, 3, 7. Orientation 1 uses the first
    // for groups 1, 4, 9 and 16 and the second for 2, 8 and 32; orientation 2 swaps them. Edge 1
    // is thus 6 at 1/1, 5 at 1/2, 5 at 2/4 and 6 at 2/2. Edge 0 is code 0.
    struct Case {
        int orientation;
        int group;
        int edge;
        std::string code;
    } cases[] = {
        {1, 1, 1, "6"},  {1, 4, 2, "8"}, {1, 9, 3, "1"},  {1, 16, 4, "2"}, {1, 2, 1, "5"}, {1, 8, 2, "4"},
        {1, 32, 3, "3"}, {1, 2, 4, "7"}, {2, 4, 1, "5"},  {2, 1, 2, "4"},  {2, 1, 3, "3"}, {2, 1, 4, "7"},
        {2, 2, 1, "6"},  {2, 8, 2, "8"}, {2, 32, 3, "1"}, {2, 2, 4, "2"},  {2, 2, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + "/" + std::to_string(c.group) + "/" + std::to_string(c.edge));
        Set("PrintOrientation", std::to_string(c.orientation));
        Set("LayoutGroup", std::to_string(c.group));
        EXPECT_EQ(Put(325, c.edge), S_OK);
        EXPECT_EQ(Option("BindingCode"), c.code);
        EXPECT_EQ(Get(325), std::to_string(c.edge));
    }
    // A group or orientation outside the tables stores nothing.
    Set("BindingCode", "3");
    Set("LayoutGroup", "6");
    EXPECT_EQ(Put(325, 1), E_FAIL);
    // Puts back a valid group first, so that the next refusal is due to the orientation alone.
    Set("LayoutGroup", "4");
    Set("PrintOrientation", "3");
    EXPECT_EQ(Put(325, 1), E_FAIL);
    EXPECT_EQ(Put(325, 5), E_FAIL);
    EXPECT_EQ(Option("BindingCode"), "3");
    Set("BindingCode", "9");
    EXPECT_EQ(Get(325), kFail);
}

TEST_F(DdmFinishingTest, FoldKindKeepsTheSide)
{
    MakeFinishing();
    EXPECT_EQ(Put(450, 1), S_FALSE);  // no single fold: no side to take
    EXPECT_EQ(Option("FoldingType"), "Off");
    EXPECT_EQ(Put(450, 0), S_OK);  // inside already holds
    // 448 sets the kind and 450 the side, but both live in one FoldingType option. A change of
    // kind has to read the side from the old option, so this starts from an outside fold of
    // another kind.
    Set("FoldingType", "CTriFoldSingleOutside");
    EXPECT_EQ(Put(448, 4), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldSingleOutside");
    EXPECT_EQ(Put(450, 0), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldSingleInside");
    EXPECT_EQ(Put(448, 2), S_OK);
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleInside");
    EXPECT_EQ(Put(450, 1), S_OK);
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleOutside");
    EXPECT_EQ(Put(450, 2), E_FAIL);  // only inside and outside
    EXPECT_EQ(Option("FoldingType"), "ZTriFoldSingleOutside");
    // Kind 5 has two options, and FoldStaple picks between them at the moment of the write: 2
    // gives the stapled one, 1 the plain one. Writing 5 again after FoldStaple changes therefore
    // still switches the option, although 448 already read 5. Neither has a side, and 450 reads 0.
    Set("FoldStaple", "2");
    EXPECT_EQ(Put(448, 5), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldAndStapleMultiple");
    EXPECT_EQ(Get(448), "5");
    EXPECT_EQ(Get(450), "0");
    Set("FoldStaple", "1");
    EXPECT_EQ(Put(448, 5), S_OK);
    EXPECT_EQ(Option("FoldingType"), "BiFoldMutiple");
    EXPECT_EQ(Put(448, 0), S_OK);
    EXPECT_EQ(Option("FoldingType"), "Off");
    for (int bad : {1, 6, -1}) EXPECT_EQ(Put(448, bad), E_FAIL) << bad;
}

TEST_F(DdmFinishingTest, OffsetPerPageOnlyWithoutOffsetPerJobOrSet)
{
    MakeFinishing();
    // 331 and 474 share the one OffsetStacking option, and 331 wins. 474 will not displace a
    // per-job offset and answers S_FALSE, so 331 must be set to 0 first; in the other direction
    // 331 replaces OffsetPerCollate straight away.
    Set("OffsetStacking", "OffsetPerJob");
    EXPECT_EQ(Put(474, 1), S_FALSE);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerJob");
    EXPECT_EQ(Put(474, 0), S_OK);  // per page is off already
    EXPECT_EQ(Put(331, 0), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "None");
    EXPECT_EQ(Put(474, 1), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerPage");
    EXPECT_EQ(Put(474, 2), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerCollate");
    EXPECT_EQ(Put(331, 2), S_OK);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerSet");
    EXPECT_EQ(Put(331, 3), E_FAIL);
    EXPECT_EQ(Put(474, 3), E_FAIL);
    EXPECT_EQ(Option("OffsetStacking"), "OffsetPerSet");
    EXPECT_EQ(List(331), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(List(474), (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace qvtest
