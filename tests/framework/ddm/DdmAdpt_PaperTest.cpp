// The paper, output-size and page-layout adapters over a description that has every feature they read.
#include "framework/ddm/DdmAdpt_Paper.h"

#include "framework/features/FormRecord.h"
#include "support/DdmFixture.h"

namespace qvtest {
namespace {

using Qvpf::DDMID;

const std::string kFail = "error " + std::to_string(E_FAIL);

// Paper numbers: A4 9, Letter 1, A3 8, A5 11; the envelope and the long paper have none (code 256).
std::string PaperDescription(const std::string& modelId)
{
    // The order of the PaperSize options is part of the tests: value lists are expected in this
    // order, 9, 1, 8, 11, with the two unnumbered papers left out. OutputPaperSize and the
    // perfect-binding features carry no numbers of their own, so theirs come from the PaperSize
    // option of the same name, while BookletOutputPaperSize has its own. The model id goes in
    // twice, as *ModelID and as the default of ModelNumber.
    return R"(*ModelName: "DDM Paper"
*RegSubKey: "QV Ddm Paper"
*ModelID: )" +
           modelId + R"(
*MasterUnits: PAIR(1200, 1200)
*MaxCommonForm: 20
*MaxLocalForm: 10
*Feature: PaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *GPDKeywordMap: PaperSize
    *Option: A4 { *GPDKeywordMap: A4 *rcRegisterNameID: "A4" *DdmMap: 9 *PageDimensions: PAIR(9921, 14031) }
    *Option: Letter { *GPDKeywordMap: LETTER *rcRegisterNameID: "Letter" *DdmMap: 1
                      *PageDimensions: PAIR(10200, 13200) }
    *Option: A3 { *GPDKeywordMap: A3 *rcRegisterNameID: "A3" *DdmMap: 8 *PageDimensions: PAIR(14031, 19843) }
    *Option: A5 { *GPDKeywordMap: A5 *rcRegisterNameID: "A5" *DdmMap: 0x0B *PageDimensions: PAIR(6992, 9921) }
    *Option: Envelope { *GPDKeywordMap: ENV_DL *rcRegisterNameID: "Envelope DL" *PageDimensions: PAIR(5197, 10394) }
    *Option: LONG_A { *GPDKeywordMap: LEGAL *rcRegisterNameID: "Legal" *PageDimensions: PAIR(10200, 16800) }
}
*Feature: CustomPageWidth { *InputType: Integer *MinValue: 889 *MaxValue: 2970 *DefaultOption: 2100 }
*Feature: CustomPageLength { *InputType: Integer *MinValue: 1270 *MaxValue: 4572 *DefaultOption: 2970 }
*Feature: OutputPaperSize
{
    *InputType: PickOne
    *DefaultOption: SameAsPaperSize
    *Option: SameAsPaperSize
    *Option: A4
    *Option: Letter
    *Option: A3
    *Option: A5
    *Option: LONG_A
}
*Feature: FinishingSize { *InputType: PickOne *DefaultOption: A4 *Option: A4 }
*Feature: BodyPaperSize { *InputType: PickOne *DefaultOption: A4 *Option: A4 }
*Feature: CoverPaperSize { *InputType: PickOne *DefaultOption: A3 *Option: A3 }
*Feature: FitToNewPage { *InputType: PickOne *DefaultOption: Off *Option: Off *Option: On }
*Feature: PDLKind { *InputType: PickOne *DefaultOption: PCL *Option: PCL *Option: RKQ *Option: PS }
*Feature: BookletFitToNewPage { *InputType: PickOne *DefaultOption: Off *Option: Off *Option: On }
*Feature: BookletOutputPaperSize
{
    *InputType: PickOne
    *DefaultOption: A4
    *Option: A4 { *DdmMap: 9 }
    *Option: A3 { *DdmMap: 8 }
    *Option: Tabloid
}
*Feature: MultipleUp { *InputType: PickOne *DefaultOption: None *Option: None *Option: 2Up *Option: 4Up }
*Feature: ImageOrder
{
    *InputType: PickOne
    *DefaultOption: Regular_Horz
    *Option: Regular_Horz
    *Option: Regular_Vert
    *Option: Converse_Horz
    *Option: Converse_Vert
}
*Feature: PageLayout { *InputType: PickOne *DefaultOption: None *Option: None *Option: Booklet *Option: Poster }
*Feature: BookletLayout { *InputType: PickOne *DefaultOption: Off *Option: Off *Option: On }
*Feature: MixPageOrientation { *InputType: PickOne *DefaultOption: Portrait *Option: Portrait *Option: Landscape }
*Feature: ModelNumber { *InputType: Integer *DdmMap: 5137 *DefaultOption: )" +
           modelId + R"( }
)";
}

class DdmPaperTest : public DdmFixture {
protected:
    // Can be called again within a test to start over with another model id, as
    // MixedOrientationByModelFamily does for its four models.
    void MakePaper(const std::string& modelId = "2037")
    {
        Make(PaperDescription(modelId));
        Add<Qvpf::CDdmAdpt_OutputPaperSize>();
        Add<Qvpf::CDdmAdpt_PaperSize_PerfectBinding>();
        Add<Qvpf::CDdmAdpt_CustomPaperSize>();
        Add<Qvpf::CDdmAdpt_CustomPaperName>();
        Add<Qvpf::CDdmAdpt_NupType>();
        Add<Qvpf::CDdmAdpt_PageComposeType>();
        Add<Qvpf::CDdmAdpt_MixPageOrientation>();
    }
};

TEST_F(DdmPaperTest, OutputSizeFollowsFittingOutsideTheOwnLanguage)
{
    MakePaper();
    // A3 has no number in OutputPaperSize; the 8 is found by looking A3 up in PaperSize.
    // SameAsPaperSize is not a PaperSize option and reads 267, the same code as a job that is not
    // fitted.
    struct Case {
        const char* kind;
        const char* fit;
        const char* output;
        std::string expected;
    } cases[] = {
        {"PCL", "Off", "A3", "267"},  // not fitted: the job keeps its paper
        {"RKQ", "Off", "A3", "8"},    // the own language fits by the output size alone
        {"PCL", "On", "A3", "8"},
        {"PCL", "On", "A5", "11"},  // "*DdmMap:" in hexadecimal
        {"PCL", "On", "SameAsPaperSize", "267"},
        {"PS", "On", "LONG_A", "256"},  // a paper without a number
    };
    for (const Case& c : cases) {
        Set("PDLKind", c.kind);
        Set("FitToNewPage", c.fit);
        Set("OutputPaperSize", c.output);
        EXPECT_EQ(Get(262), c.expected) << c.kind << " " << c.fit << " " << c.output;
    }
}

TEST_F(DdmPaperTest, OutputSizeWrites)
{
    MakePaper();
    // 267 switches fitting off outside the own language and leaves the size.
    Set("FitToNewPage", "On");
    // A3 is stored first so that a write of 267 that touched the size would show.
    Set("OutputPaperSize", "A3");
    EXPECT_EQ(Put(262, 267), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "Off");
    EXPECT_EQ(Option("OutputPaperSize"), "A3");

    // Under the own language it is the size that goes back to the paper's.
    Set("PDLKind", "RKQ");
    // With fitting off and A3 chosen this language still reads 8, so switching fitting off could
    // not bring 267 back. The write has to leave fitting alone and change the size.
    Set("FitToNewPage", "On");
    EXPECT_EQ(Put(262, 267), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "On");
    EXPECT_EQ(Option("OutputPaperSize"), "SameAsPaperSize");

    // A paper number switches fitting on and chooses the size; 311 the long paper.
    Set("PDLKind", "PCL");
    Set("FitToNewPage", "Off");
    EXPECT_EQ(Put(262, 1), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "On");
    EXPECT_EQ(Option("OutputPaperSize"), "Letter");
    EXPECT_EQ(Get(262), "1");
    // 311 has a rule of its own, as LONG_A has no number in the description. Under PostScript that
    // paper reads as 256, not as the 311 that chose it.
    EXPECT_EQ(Put(262, 311), S_OK);
    EXPECT_EQ(Option("OutputPaperSize"), "LONG_A");

    // A number no paper has fails and changes nothing, fitting included.
    Set("FitToNewPage", "Off");
    // The number has to be resolved before fitting is touched; the other order would leave fitting
    // on after a failed write.
    EXPECT_EQ(Put(262, 4242), E_FAIL);
    EXPECT_EQ(Option("FitToNewPage"), "Off");
    EXPECT_EQ(Option("OutputPaperSize"), "LONG_A");
    // 256 names no paper: it is not stored while another paper is chosen.
    Set("FitToNewPage", "On");
    Set("OutputPaperSize", "A4");
    EXPECT_EQ(Put(262, 256), S_FALSE);
    EXPECT_EQ(Option("OutputPaperSize"), "A4");

    // 267 comes first, then the numbered papers in description order. 311 is accepted by a write
    // yet is not listed, and neither is 256.
    EXPECT_EQ(List(262), (std::vector<int>{267, 9, 1, 8, 11}));
}

TEST_F(DdmPaperTest, PostScriptOutputSizeReadsTheBookletFirst)
{
    MakePaper();
    Set("PDLKind", "PS");
    // The other adapter of id 262 is in this manager's set: the PostScript one is asked directly.
    Qvpf::CDdmAdpt_OutputPaperSize_PS adapter(manager_.get());
    // Result codes other than S_OK, S_FALSE included, become kFail, so a number in the
    // expectations below also shows that the call succeeded.
    auto get = [&] {
        int value = 0;
        HRESULT hr = adapter.GetValue(nullptr, 0, 262, &value);
        return hr == S_OK ? std::to_string(value) : kFail;
    };
    EXPECT_EQ(get(), "267");
    Set("FitToNewPage", "On");
    Set("OutputPaperSize", "A3");
    EXPECT_EQ(get(), "8");
    Set("BookletFitToNewPage", "On");
    Set("BookletOutputPaperSize", "A4");
    // With both fittings on, the booklet's A4 wins over the plain A3, which would read 8.
    EXPECT_EQ(get(), "9");
    // A booklet size without a number falls back to the plain output size.
    Set("BookletOutputPaperSize", "Tabloid");
    EXPECT_EQ(get(), "8");

    // While booklet fitting is on, writes choose the booklet size by its own numbers.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 262, 8), S_OK);
    EXPECT_EQ(Option("BookletOutputPaperSize"), "A3");
    // 1 is Letter in PaperSize, but the booklet feature has no option with that number, and the
    // write does not fall back to the plain size.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 262, 1), E_FAIL);
    // 267 takes both fittings off, so that 267 is what reads back.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 262, 267), S_OK);
    // Taking off booklet fitting alone would not do: FitToNewPage is still on with A3 from above,
    // and the next read would give 8.
    EXPECT_EQ(Option("BookletFitToNewPage"), "Off");
    EXPECT_EQ(Option("FitToNewPage"), "Off");
    EXPECT_EQ(get(), "267");
    // With booklet fitting off again, a write goes to the plain size and switches plain fitting
    // on.
    EXPECT_EQ(adapter.SetValue(nullptr, 0, 262, 11), S_OK);
    EXPECT_EQ(Option("FitToNewPage"), "On");
    EXPECT_EQ(Option("OutputPaperSize"), "A5");

    std::vector<int> list;
    EXPECT_TRUE(adapter.GetValueList(262, &list));
    // Unlike the other adapter's list this one has no 267, although the adapter accepts and
    // returns it.
    EXPECT_EQ(list, (std::vector<int>{9, 1, 8, 11}));
}

TEST_F(DdmPaperTest, PerfectBindingSizes)
{
    MakePaper();
    struct Case {
        DDMID id;
        const char* feature;
    } cases[] = {{29280, "FinishingSize"}, {29277, "BodyPaperSize"}, {29299, "CoverPaperSize"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        // The description gives this feature a single option, yet it can read and store sizes
        // outside it, A5 for instance: the numbers are looked up among the PaperSize options, not
        // the feature's own.
        Set(c.feature, "A3");
        EXPECT_EQ(Get(c.id), "8");
        EXPECT_EQ(Put(c.id, 11), S_OK);
        EXPECT_EQ(Option(c.feature), "A5");
        EXPECT_EQ(Get(c.id), "11");
        EXPECT_EQ(Put(c.id, 4242), E_FAIL);
        EXPECT_EQ(Put(c.id, 256), S_FALSE);  // two papers have no number: neither is guessed
        EXPECT_EQ(Option(c.feature), "A5");
        EXPECT_EQ(List(c.id), (std::vector<int>{9, 1, 8, 11}));
    }
    EXPECT_EQ(Get(29278), kFail);
}

TEST_F(DdmPaperTest, CustomFormsByPosition)
{
    MakePaper();
    Qvpf::CForm* forms = Qvpf::CForm::GetInstance(manager_.get());
    ASSERT_NE(forms, nullptr);
    const struct {
        const char16_t* name;
        int32_t width;
        int32_t length;
    } added[] = {{u"First", 100000, 150000}, {u"Second", 120099, 180050}, {u"Third", 210000, 297000}};
    for (const auto& f : added) {
        Qvpf::FormRecord r;
        r.storeType = Qvpf::FormStoreType_Local;
        r.formName = f.name;
        r.width = f.width;
        r.length = f.length;
        ASSERT_TRUE(forms->AddForm(r));
    }
    // Ids run in blocks of twenty positions: widths 5889 to 5908, lengths 5909 to 5928, names 5929
    // to 5948. A position is counted from the first id of its block, so 5911 is the length of the
    // third form. Forms keep thousandths of a millimetre, and dividing by 100 drops the rest:
    // 120099 gives 1200 and 180050 gives 1800.
    struct Case {
        DDMID id;
        std::string expected;
    } cases[] = {
        {5889, "1000"}, {5890, "1200"},               // tenths of a millimetre, truncated
        {5891, "2100"}, {5892, "0"},    {5908, "0"},  // forms that do not exist read 0
        {5909, "1500"}, {5910, "1800"}, {5911, "2970"}, {5928, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.id), c.expected) << c.id;
    EXPECT_EQ(Get(5888), kFail);  // owned by no adapter here
    EXPECT_EQ(Put(5889, 5), S_FALSE);
    EXPECT_EQ(Get(5889), "1000");

    PCWSTR text = nullptr;
    // ASSERT and not EXPECT, because text is null until a call fills it and a string cannot be
    // built from a null pointer.
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 5931, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"Third");
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 5932, &text), S_OK);
    // A position without a form succeeds with an empty name; one step past the block, at 5949, the
    // call fails instead.
    EXPECT_EQ(std::u16string(text), u"");
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 5948, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 5949, &text), E_FAIL);
    Qvpf::CDdmAdapter* names = manager_->FindDdmAdapter(5929);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->SetString(nullptr, 0, 5929, "Renamed", 7), S_FALSE);
    ASSERT_EQ(manager_->GetDdmStringPtr(nullptr, 0, 5929, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"First");
}

TEST_F(DdmPaperTest, NupCodes)
{
    MakePaper();
    // None reads 0 even with an order set. In these rows two pages give 2 for Converse_Horz and 1
    // otherwise, while four pages have a code for each of the four orders, 3 to 6.
    struct Case {
        const char* pages;
        const char* order;
        std::string expected;
    } cases[] = {
        {"None", "Converse_Vert", "0"}, {"2Up", "Regular_Horz", "1"},  {"2Up", "Converse_Vert", "1"},
        {"2Up", "Converse_Horz", "2"},  {"4Up", "Regular_Horz", "3"},  {"4Up", "Regular_Vert", "4"},
        {"4Up", "Converse_Horz", "5"},  {"4Up", "Converse_Vert", "6"},
    };
    for (const Case& c : cases) {
        Set("MultipleUp", c.pages);
        Set("ImageOrder", c.order);
        EXPECT_EQ(Get(264), c.expected) << c.pages << " " << c.order;
    }
    // A write takes the order only.
    const char* written[] = {"Regular_Horz", "Regular_Horz",  "Converse_Horz", "Regular_Horz",
                             "Regular_Vert", "Converse_Horz", "Converse_Vert"};
    // Codes 0, 1 and 3 share Regular_Horz, and 2 and 5 share Converse_Horz, because the page count
    // is not written. With 4Up left from the last row above, a written 1 would therefore read back
    // as 3.
    for (int code = 0; code <= 6; ++code) {
        // Converse_Vert is put back before each write so that a leftover of the previous round
        // cannot pass for a result.
        Set("ImageOrder", "Converse_Vert");
        EXPECT_EQ(Put(264, code), S_OK) << code;
        EXPECT_EQ(Option("ImageOrder"), written[code]) << code;
        EXPECT_EQ(Option("MultipleUp"), "4Up");
    }
    EXPECT_EQ(Put(264, 7), E_FAIL);
    EXPECT_EQ(Put(264, -1), E_FAIL);
    EXPECT_EQ(List(264), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(DdmPaperTest, NupIdDependsOnTheLanguageAtFirstAsking)
{
    MakePaper();
    Set("PDLKind", "PS");
    // Built here and not taken from the manager, so that its first GetIds comes while PostScript
    // is set.
    Qvpf::CDdmAdpt_NupType nup(manager_.get());
    std::vector<DDMID> ids;
    nup.GetIds(&ids);
    // The sample platform is no "WindowsVista": no id under PostScript, and the choice is kept.
    EXPECT_TRUE(ids.empty());
    Set("PDLKind", "PCL");
    nup.GetIds(&ids);
    EXPECT_TRUE(ids.empty());
    // A second object over the same manager gets its id, so the choice is kept in the adapter
    // object and not in the manager.
    Qvpf::CDdmAdpt_NupType other(manager_.get());
    other.GetIds(&ids);
    EXPECT_EQ(ids, (std::vector<DDMID>{264}));
}

TEST_F(DdmPaperTest, PageComposition)
{
    MakePaper();
    // One code stands for two features, PageLayout and BookletLayout, which a write has to keep in
    // step.
    EXPECT_EQ(Put(321, 2), S_OK);
    EXPECT_EQ(Option("PageLayout"), "Booklet");
    EXPECT_EQ(Option("BookletLayout"), "On");
    EXPECT_EQ(Get(321), "2");
    // Written while a booklet is set, to show that going to a poster also clears BookletLayout.
    EXPECT_EQ(Put(321, 1), S_OK);
    EXPECT_EQ(Option("PageLayout"), "Poster");
    EXPECT_EQ(Option("BookletLayout"), "Off");
    EXPECT_EQ(Get(321), "1");
    EXPECT_EQ(Put(321, 0), S_OK);
    EXPECT_EQ(Option("PageLayout"), "None");
    EXPECT_EQ(Put(321, 3), E_FAIL);
    // 1 is missing here although the write above succeeded in the same language: the list is
    // narrower than what a write accepts.
    EXPECT_EQ(List(321), (std::vector<int>{0, 2}));

    // Posters are refused under PostScript; the list offers them only under the own language.
    Set("PDLKind", "PS");
    EXPECT_EQ(Put(321, 1), E_FAIL);
    EXPECT_EQ(Option("PageLayout"), "None");
    Set("PDLKind", "RKQ");
    EXPECT_EQ(List(321), (std::vector<int>{0, 2, 1}));
}

TEST_F(DdmPaperTest, MixedOrientationByModelFamily)
{
    // Landscape reads 0 for 2048 and 2063, that is 0x800 and 0x80F, and 2 for 2032 and 2160, 0x7F0
    // and 0x870. Portrait is 1 for both kinds.
    struct Case {
        const char* model;
        int landscape;
    } cases[] = {{"2048", 0}, {"2063", 0}, {"2032", 2}, {"2160", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        MakePaper(c.model);
        Set("MixPageOrientation", "Landscape");
        EXPECT_EQ(Get(328), std::to_string(c.landscape));
        EXPECT_EQ(List(328), (std::vector<int>{c.landscape, 1}));
        // The other kind's landscape code writes portrait.
        EXPECT_EQ(Put(328, 2 - c.landscape), S_OK);
        EXPECT_EQ(Option("MixPageOrientation"), "Portrait");
        EXPECT_EQ(Put(328, c.landscape), S_OK);
        EXPECT_EQ(Option("MixPageOrientation"), "Landscape");
        EXPECT_EQ(Put(328, 3), E_FAIL);
    }
}

}  // namespace
}  // namespace qvtest
