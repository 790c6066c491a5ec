// The paper, finishing and tray adapters on the sample printer's own description: what the render side reads
// by number for settings a user of the sample printer can make, and what its writes set.
#include <fstream>
#include <sstream>

#include "framework/ddm/DdmAdpt_Finishing.h"
#include "framework/ddm/DdmAdpt_Paper.h"
#include "framework/ddm/DdmAdpt_Tray.h"
#include "support/DdmFixture.h"
#include "support/SampleFiles.h"

namespace qvtest {
namespace {

// Binary mode keeps the bytes, line endings included, as they are on disk. A file that cannot be
// opened yields empty text, with no error raised here.
std::string SampleFile(const std::string& name)
{
    std::ifstream in(SourceDir() + "/models/qvsample/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DdmSampleTest : public DdmFixture {
protected:
    void SetUp() override
    {
        DdmFixture::SetUp();
        // The other description files are put in the test folder before MakeSample builds a
        // manager from the main one.
        for (const char* f : qvtest::kSampleDescriptionIncludes) folder_.Write(f, SampleFile(f));
        MakeSample();
    }
    // A fresh manager over the sample with the adapters of the three families.
    void MakeSample()
    {
        MakeAsWritten(SampleFile("qvsample.dxd"));
        Add<Qvpf::CDdmAdpt_OffsetCatch>();
        Add<Qvpf::CDdmAdpt_NupType>();
        Add<Qvpf::CDdmAdpt_PunchHoleSetting>();
        Add<Qvpf::CDdmAdpt_FoldingType>();
        Add<Qvpf::CDdmAdpt_MixStaple>();
        Add<Qvpf::CDdmAdpt_MixPunch>();
        Add<Qvpf::CDdmAdpt_UseTabCoatPaper>();
        Add<Qvpf::CDdmAdpt_PunchEdge>();
        Add<Qvpf::CDdmAdpt_StapleEdge>();
        Add<Qvpf::CDdmAdpt_PaperInDevice>();
        Add<Qvpf::CDdmAdpt_CustomPaperSize>();
        Add<Qvpf::CDdmAdpt_CustomPaperName>();
        Add<Qvpf::CDdmAdpt_PageComposeType>();
        Add<Qvpf::CDdmAdpt_PaperSize_PerfectBinding>();
        Add<Qvpf::CDdmAdpt_OutputPaperSize>();
    }
};

TEST_F(DdmSampleTest, ReadsOneRowPerFamily)
{
    // An empty settings list reads the sample's defaults. Some ids share a feature: the punch edge
    // 344 takes its position from 2Staple, as two staples do, and 448 and 450 both read
    // FoldingType, giving 2 and 1 for the same option. Tray 2 is one id past the first of its
    // block, 6146 after 6145, and its width of 210000 reads as 2100.
    struct Case {
        std::vector<std::pair<const char*, const char*>> settings;
        Qvpf::DDMID id;
        std::string expected;
    } cases[] = {
        {{}, 262, "267"},
        {{{"FitToNewPage", "On"}, {"OutputPaperSize", "A3"}}, 262, "8"},
        {{{"MultipleUp", "2Up"}, {"ImageOrder", "Converse_Horz"}}, 264, "2"},
        {{{"PageLayout", "Booklet"}}, 321, "2"},
        {{}, 326, "0"},
        {{{"StapleInMenu", "Staple1"}, {"1Staple", "P_TR_L_BR"}}, 326, "260"},
        {{{"StapleInMenu", "Staple2"}, {"2Staple", "P_T_L_R"}}, 326, "257"},
        {{{"EnableMixSizePrint", "True"}, {"StapleInMenu", "Staple2"}}, 326, "1799"},
        {{{"PunchHoleInMenu", "2Hole"}, {"2Staple", "P_R_L_B"}}, 344, "1028"},
        {{{"PunchHoleInMenu", "4Hole"}}, 445, "1"},
        {{{"FoldingType", "ZTriFoldSingleOutside"}}, 448, "2"},
        {{{"FoldingType", "ZTriFoldSingleOutside"}}, 450, "1"},
        {{{"OffsetStacking", "OffsetPerJob"}}, 331, "1"},
        {{}, 6145, "273"},  // tray 1 before the printer was asked
        {{}, 6175, "28"},
        {{}, 6295, "0"},
        {{{"PaperSize_Tray2", "A4"}}, 6146, "9"},
        {{{"PaperDirection_Tray2", "LEF"}}, 6161, "1"},
        {{{"PaperType_Tray2", "Recycled"}}, 6176, "2"},
        {{{"PaperWidth_Tray2", "210000"}}, 6191, "2100"},
        {{{"PaperColor_Tray2", "Blue"}}, 6296, "3"},
        {{}, 5889, "0"},  // no custom forms
    };
    for (const Case& c : cases) {
        // Settings are not undone between rows, so a new manager is made for each; otherwise a
        // staple set by one row would still be there for the next.
        MakeSample();
        for (const auto& [feature, option] : c.settings) Set(feature, option);
        EXPECT_EQ(Get(c.id), c.expected) << c.id;
    }
}

TEST_F(DdmSampleTest, WritesSetTheSampleFeatures)
{
    // These rows share one manager and run in order. A row that expects E_FAIL names what an
    // earlier row stored, to show that the failed write left it alone: Staple2 stays from the
    // write of 771, and 4Hole from the row just before. 450 likewise builds on 448: writing 1
    // keeps the kind of fold and turns BiFoldSingleInside into BiFoldSingleOutside.
    struct Case {
        Qvpf::DDMID id;
        int value;
        HRESULT result;
        const char* feature;
        const char* option;
    } cases[] = {
        {262, 11, S_OK, "OutputPaperSize", "A5"},
        {264, 4, S_OK, "ImageOrder", "Regular_Vert"},
        {321, 2, S_OK, "BookletLayout", "On"},
        {326, 771, S_OK, "2Staple", "P_L_L_T"},
        {326, 259, E_FAIL, "StapleInMenu", "Staple2"},   // the sample has no such position
        {326, 2313, E_FAIL, "StapleInMenu", "Staple2"},  // nor four staples
        {344, 257, S_OK, "2Staple", "P_T_L_R"},
        {445, 1, S_OK, "PunchHoleInMenu", "4Hole"},
        {445, 2, E_FAIL, "PunchHoleInMenu", "4Hole"},  // no three holes
        {448, 4, S_OK, "FoldingType", "BiFoldSingleInside"},
        {450, 1, S_OK, "FoldingType", "BiFoldSingleOutside"},
        {331, 2, S_OK, "OffsetStacking", "OffsetPerSet"},
        {6146, 8, S_OK, "PaperSize_Tray2", "A3"},
        {6177, 5, S_OK, "PaperType_Tray3", "Thick"},
        {6298, 2, S_OK, "PaperColor_Tray4", "Yellow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Put(c.id, c.value), c.result) << c.id << " " << c.value;
        EXPECT_EQ(Option(c.feature), c.option) << c.id << " " << c.value;
    }
    // The job keeps its paper again, whichever way the description language fits.
    EXPECT_EQ(Put(262, 267), S_OK);
    // The loop left A5 as the output size, so the 267 read here comes from the write.
    EXPECT_EQ(Get(262), "267");
}

}  // namespace
}  // namespace qvtest
