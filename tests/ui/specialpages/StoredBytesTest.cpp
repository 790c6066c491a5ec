// The special-pages record as the list writes and reads it: the layout, the code tables, damaged records, and
// the same bytes read by the rendering side's ticket.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/QjtfTicket.h"
#include "framework/jcl/SPBlob.h"
#include "support/ModelFolder.h"
#include "support/SPListFixture.h"

namespace {

using qvtest::SpecialPagesTest;
using Qvui::CSP_ListViewDisplayInfo;
using Blob = std::vector<BYTE>;

constexpr size_t kRecord = Qvpf::kSpecialPagesRecordSize;

Blob Serialized(CSP_ListViewDisplayInfo& list)
{
    DWORD size = 0;
    const BYTE* bytes = list.Serialize(&size);
    return Blob(bytes, bytes + size);
}

// A record of the given records after a count, with the end mark unless asked not to.
Blob Record(std::initializer_list<Blob> records, bool endMark = true)
{
    Blob blob{0, 0, 0, 0};
    for (const Blob& r : records) blob.insert(blob.end(), r.begin(), r.end());
    if (endMark) blob.push_back(0);
    return blob;
}

Blob CoverBytes(BYTE kind) { return Blob{kind, 14, 1, 1, 0, 0, 0, 1, 0, 0, 0x9A, 0x0B, 0x34, 0x08}; }
Blob InsertBytes(BYTE page) { return Blob{3, 17, 0, 2, 0, 1, 1, 0, 0, 3, 0, page, 0, 0, 0, 0, 0}; }
Blob ExceptionBytes(BYTE first, BYTE last) { return Blob{4, 16, 3, 0, 0, 0, 2, 0, first, 0, last, 0, 0, 0, 0, 0}; }

TEST_F(SpecialPagesTest, AnEmptyListWritesTheEndMarkAtFourAndReadsBackEmpty)
{
    CSP_ListViewDisplayInfo list;  // never loaded: the buffer is made on demand
    const Blob blob = Serialized(list);
    ASSERT_EQ(blob.size(), kRecord);
    EXPECT_EQ(blob, Blob(kRecord, 0));
    CSP_ListViewDisplayInfo other;
    EXPECT_TRUE(other.LoadFromBlob(&data_, blob.data(), blob.size()));
    EXPECT_FALSE(other.HasElements());
}

TEST_F(SpecialPagesTest, RecordsCarryTheirFieldsAndCodes)
{
    CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(&data_);
    list.AppendElement(std::make_unique<Qvui::CSP_CoverElement>("Both", "SpecifySize", "Blue", "Thick", "PrintBoth",
                                                                "On", "Point", 2970, 2100, 2, 0));
    list.AppendElement(
        std::make_unique<Qvui::CSP_InsertElement>("Before", "A3", "White", "Plain", "Off", "Inches", 7, 0, 0, 0, 0));
    list.AppendElement(qvtest::Exception(12, 12, "Letter"));
    const Blob blob = Serialized(list);
    const Blob expected = Record({
        {2, 14, 3, 0x40, 0x9C, 1, 1, 2, 1, 2, 0x9A, 0x0B, 0x34, 0x08},    // 40000 as -25536
        {3, 17, 1, 2, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0},             // insert page 0
        {4, 16, 3, 0, 0, 0, 0, 0, 12, 0, 12, 0, 0x9A, 0x0B, 0x34, 0x08},  // one page
    });
    ASSERT_EQ(blob.size(), kRecord);
    EXPECT_EQ(Blob(blob.begin(), blob.begin() + 4), (Blob{3, 0, 0, 0}));
    EXPECT_EQ(Blob(blob.begin() + 4, blob.begin() + static_cast<long>(expected.size())),
              Blob(expected.begin() + 4, expected.end()));
    EXPECT_EQ(Blob(blob.begin() + static_cast<long>(expected.size()), blob.end()),
              Blob(kRecord - expected.size(), 0));

    CSP_ListViewDisplayInfo back;
    ASSERT_TRUE(back.LoadFromBlob(&data_, blob.data(), blob.size()));
    ASSERT_EQ(back.Elements().size(), 3u);
    const Qvui::CSPElement& cover = *back.Elements().front();
    EXPECT_EQ(cover.GetKind(), 2);
    EXPECT_EQ(cover.GetPaperSize(), "SpecifySize");
    EXPECT_EQ(cover.GetPaperColor(), "Blue");
    EXPECT_EQ(cover.GetCoverPrintingOption(), "PrintBoth");
    EXPECT_EQ(cover.GetTray8Inserter(), "On");
    EXPECT_EQ(cover.GetUnits(), "Point");
    EXPECT_EQ(cover.GetCustomLength(), 2970);
    EXPECT_EQ(back.Elements().back()->GetPageText(&data_), u"12");
    EXPECT_EQ(Serialized(back), blob);
}

TEST_F(SpecialPagesTest, TwoOptionsSharingACodeDecodeToTheOneReadLast)
{
    // A value the table cannot hold keeps its low bits; one that cannot be read leaves the option out.
    for (const char* twin : {"", "2nd"}) {
        data_.optionValues[{std::string("SPPaperColor") + twin, "Blue", "*Value:"}] = {"0"};
        data_.optionValues[{std::string("SPPaperType") + twin, "Thick", "*Value:"}] = {"257"};
        data_.optionValues.erase({std::string("SPPaperType") + twin, "Tab2", "*Value:"});
    }
    CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(&data_);
    list.AppendElement(
        std::make_unique<Qvui::CSP_ExceptionElement>("A4", "White", "Thick", "Millimeter", 0, 0, 0, "None", 1, 1));
    list.AppendElement(
        std::make_unique<Qvui::CSP_ExceptionElement>("A4", "Blue", "Tab2", "Millimeter", 0, 0, 0, "None", 2, 2));
    const Blob blob = Serialized(list);
    EXPECT_EQ(blob[4 + 4], 0);       // White
    EXPECT_EQ(blob[4 + 5], 1);       // Thick: 257's low byte
    EXPECT_EQ(blob[4 + 16 + 4], 0);  // Blue shares White's code
    EXPECT_EQ(blob[4 + 16 + 5], 0);  // Tab2 has no code
    CSP_ListViewDisplayInfo back;
    back.LoadFromBlob(&data_, blob.data(), blob.size());
    ASSERT_EQ(back.Elements().size(), 2u);
    EXPECT_EQ(back.Elements().front()->GetPaperColor(), "Blue");
    EXPECT_EQ(back.Elements().front()->GetPaperType(), "Thick");
}

TEST_F(SpecialPagesTest, CodesFollowTheTablesWhenTheyChange)
{
    CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(&data_);
    for (const char* color : {"Green", "Blue"})
        list.AppendElement(
            std::make_unique<Qvui::CSP_ExceptionElement>("A4", color, "Plain", "Millimeter", 0, 0, 0, "None", 1, 1));
    Blob blob = Serialized(list);
    EXPECT_EQ(blob[4 + 4], 0);       // no code for Green yet
    EXPECT_EQ(blob[4 + 16 + 4], 1);  // Blue
    // Another description gives code 1 to Green and Blue a code of its own: the same list asked again writes
    // the codes of the grown tables.
    for (const char* twin : {"", "2nd"})
        Feature(std::string("SPPaperColor") + twin, {"White", "Green", "Blue"}, {0, 1, 7});
    list.BuildOptionCodeMaps(&data_);
    blob = Serialized(list);
    EXPECT_EQ(blob[4 + 4], 1);
    EXPECT_EQ(blob[4 + 16 + 4], 7);
    CSP_ListViewDisplayInfo back;
    ASSERT_TRUE(back.LoadFromBlob(&data_, blob.data(), blob.size()));
    ASSERT_EQ(back.Elements().size(), 2u);
    EXPECT_EQ(back.Elements().front()->GetPaperColor(), "Green");
    EXPECT_EQ(back.Elements().back()->GetPaperColor(), "Blue");
}

// Lists of printers of different models in one process: each writes and reads the codes of the model it read
// last, whichever list asked before it, and a model that ended is never taken for one made after it.
TEST_F(SpecialPagesTest, EachModelGivesItsOwnCodes)
{
    qvtest::ModelFolder folder(u"C:\\Models\\");
    auto first = folder.Load("*ModelName: \"First\"\n", "first.dxd");
    auto second = folder.Load("*ModelName: \"Second\"\n", "second.dxd");
    // The model in use answers its "*Value:"s. The tables only grow and the smallest code of a name is written,
    // so each model takes the code of the other's Blue for White: Blue is written as the code read last.
    const auto use = [this](Qvpf::CDeviceDescription_PlugIn* description, int white, int blue) {
        model_.SetDeviceDescription(description);
        for (const char* twin : {"", "2nd"})
            Feature(std::string("SPPaperColor") + twin, {"White", "Blue"}, {white, blue});
    };
    const auto blueCode = [](CSP_ListViewDisplayInfo& list) { return Serialized(list)[4 + 4]; };
    CSP_ListViewDisplayInfo a, b;
    for (CSP_ListViewDisplayInfo* list : {&a, &b})
        list->AppendElement(
            std::make_unique<Qvui::CSP_ExceptionElement>("A4", "Blue", "Plain", "Millimeter", 0, 0, 0, "None", 1, 1));
    use(first.get(), 0, 5);
    a.BuildOptionCodeMaps(&data_);
    EXPECT_EQ(blueCode(a), 5);
    use(second.get(), 5, 9);
    b.BuildOptionCodeMaps(&data_);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(blueCode(b), 9);
        EXPECT_EQ(blueCode(a), 5);  // the tables a read from the first model
    }
    a.BuildOptionCodeMaps(&data_);  // the second model: 5 is White now
    EXPECT_EQ(blueCode(a), 9);
    const Blob written = Serialized(b);
    use(first.get(), 0, 5);
    a.BuildOptionCodeMaps(&data_);  // the first model again: 5 is Blue again
    EXPECT_EQ(blueCode(a), 5);
    CSP_ListViewDisplayInfo reader;
    ASSERT_TRUE(reader.LoadFromBlob(&data_, written.data(), written.size()));
    ASSERT_EQ(reader.Elements().size(), 1u);
    EXPECT_EQ(reader.Elements().front()->GetPaperColor(), "");  // code 9 means nothing in the first model
    // The first model ends; one made after it (perhaps at its address) is read as a model of its own.
    first.reset();
    auto third = folder.Load("*ModelName: \"Third\"\n", "third.dxd");
    use(third.get(), 5, 3);
    a.BuildOptionCodeMaps(&data_);
    EXPECT_EQ(blueCode(a), 3);
    model_.SetDeviceDescription(nullptr);
}

TEST_F(SpecialPagesTest, ALoadOverAnotherListKeepsNothingOfIt)
{
    using Elements = std::vector<std::unique_ptr<Qvui::CSPElement>>;
    const auto first = [] {
        Elements e;
        e.push_back(std::make_unique<Qvui::CSP_CoverElement>("BothDifferent", "A3", "Blue", "Thick", "PrintBoth",
                                                             "On", "Inches", 1000, 900, 1, Qvui::kSPSelected));
        e.push_back(std::make_unique<Qvui::CSP_InsertElement>("After", "Letter", "Blue", "Tab2", "On", "Point", 3, 4,
                                                              10, 20, Qvui::kSPSelected));
        e.push_back(std::make_unique<Qvui::CSP_ExceptionElement>("SpecifySize", "CustomColor1", "Thick", "Inches",
                                                                 1500, 1200, Qvui::kSPSelected, "Duplex", 5, 9));
        e.push_back(std::make_unique<Qvui::CSP_CoverElement>("BothDifferent", "Letter", "White", "Tab2", "NoPrint",
                                                             "Off", "Point", 0, 0, 2, Qvui::kSPSelected));
        return e;
    };
    // Another order of kinds: the back cover leads, the front cover ends the record.
    const auto second = [] {
        Elements e;
        e.push_back(std::make_unique<Qvui::CSP_CoverElement>("BackOnly", "A4", "White", "Plain", "NoPrint", "Off",
                                                             "Millimeter", 2970, 2100, 2, 0));
        e.push_back(std::make_unique<Qvui::CSP_InsertElement>("Before", "A4", "White", "Plain", "Off", "Millimeter",
                                                              1, 0, 0, 0, 0));
        e.push_back(qvtest::Exception(2, 3, "A3"));
        e.push_back(qvtest::Exception(7, 7));
        e.push_back(qvtest::Cover(1, "FrontOnly", "Letter"));
        return e;
    };
    const auto store = [this](const Elements& elements) {
        CSP_ListViewDisplayInfo writer;
        writer.BuildOptionCodeMaps(&data_);
        for (const auto& e : elements) writer.AppendElement(std::unique_ptr<Qvui::CSPElement>(e->Clone()));
        return Serialized(writer);
    };
    const auto expectLoaded = [](const CSP_ListViewDisplayInfo& list, const Elements& expected) {
        ASSERT_EQ(list.Elements().size(), expected.size());
        auto want = expected.begin();
        for (const auto& e : list.Elements()) {
            EXPECT_FALSE(e->IsDifferent(want->get())) << "element " << (want - expected.begin());
            EXPECT_EQ(e->GetKind(), (*want)->GetKind());
            EXPECT_EQ(e->GetItemState(), 0);
            ++want;
        }
    };
    const Blob a = store(first()), b = store(second());
    CSP_ListViewDisplayInfo list;
    ASSERT_TRUE(list.LoadFromBlob(&data_, a.data(), a.size()));
    expectLoaded(list, first());
    for (const auto& e : list.Elements()) e->SetItemState(Qvui::kSPSelected);
    list.TakeSnapshot();
    ASSERT_TRUE(list.LoadFromBlob(&data_, b.data(), b.size()));
    expectLoaded(list, second());
    EXPECT_TRUE(list.Snapshot().empty());
    EXPECT_EQ(Serialized(list), b);
    ASSERT_TRUE(list.LoadFromBlob(&data_, a.data(), a.size()));
    expectLoaded(list, first());
    EXPECT_EQ(Serialized(list), a);
}

TEST_F(SpecialPagesTest, AFullListFillsTheRecordToItsLastByte)
{
    CSP_ListViewDisplayInfo list;
    list.AppendElement(qvtest::Cover(1));
    for (int i = 1; i <= 250; ++i) list.AppendElement(qvtest::Insert(i));
    for (int i = 1; i <= 250; ++i) list.AppendElement(qvtest::Exception(1000 + i, 1000 + i));
    list.AppendElement(qvtest::Cover(2));
    const Blob blob = Serialized(list);
    EXPECT_EQ(blob[0] | (blob[1] << 8), 502);
    EXPECT_EQ(blob[8282 - 14 - 16], 4);  // the last exception ends right before the back cover
    EXPECT_EQ(blob[8282 - 14], 2);
    EXPECT_EQ(blob[8282], 0);
    CSP_ListViewDisplayInfo back;
    back.LoadFromBlob(&data_, blob.data(), blob.size());
    EXPECT_EQ(back.Elements().size(), 502u);
    EXPECT_FALSE(back.CanAddInsert());
    EXPECT_FALSE(back.CanAddException());
}

TEST_F(SpecialPagesTest, ADamagedRecordGivesAnEmptyListAtOnce)
{
    Blob zeroLength = Record({CoverBytes(1), InsertBytes(2)});
    zeroLength[4 + 14 + 1] = 0;
    Blob shortLength = Record({CoverBytes(1)});
    shortLength[5] = 13;
    Blob pastSize = Record({InsertBytes(2)});
    pastSize[5] = 200;
    const struct {
        const char* what;
        Blob blob;
        size_t elements;
    } cases[] = {
        {"good records", Record({CoverBytes(1), InsertBytes(2), ExceptionBytes(3, 4), CoverBytes(2)}), 4},
        {"a length byte of 0", zeroLength, 0},
        {"a length byte below the kind's size", shortLength, 0},
        {"a length past the size", pastSize, 0},
        {"kind 7 after good records",
         Record({CoverBytes(1), InsertBytes(2), Blob{7, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}), 0},
        {"records ending at the size without an end mark", Record({CoverBytes(1), InsertBytes(2)}, false), 0},
        {"a size of 3", Blob{1, 0, 0}, 0},
        {"a count that disagrees with the records",
         [] {
             Blob b = Record({InsertBytes(5)});
             b[0] = 9;
             return b;
         }(),
         1},
    };
    for (const auto& c : cases) {
        CSP_ListViewDisplayInfo list;
        ASSERT_TRUE(list.LoadFromBlob(&data_, c.blob.data(), c.blob.size())) << c.what;
        EXPECT_EQ(list.Elements().size(), c.elements) << c.what;
        // The damaged bytes stay in the buffer: the same setting is not parsed again.
        EXPECT_FALSE(list.LoadFromBlob(&data_, c.blob.data(), c.blob.size())) << c.what;
    }
}

TEST_F(SpecialPagesTest, OnlyTheFirst8283BytesAreRead)
{
    // 592 cover records end at 4 + 592 * 14 = 8292: the end mark lies past the record's size, so the blob is
    // refused on both sides however long it is.
    Blob blob{0, 0, 0, 0};
    for (int i = 0; i < 592; ++i) {
        const Blob cover = CoverBytes(1);
        blob.insert(blob.end(), cover.begin(), cover.end());
    }
    blob.push_back(0);
    std::vector<Qvpf::SpecialPageEntry> entries;
    EXPECT_EQ(Qvpf::ParseSpecialPagesBlob(&entries, blob.data(), blob.size()), 0u);
    EXPECT_TRUE(entries.empty());
    // One record fewer and the end mark at 8278 is read.
    blob.resize(4 + 591 * 14);
    blob.push_back(0);
    EXPECT_EQ(Qvpf::ParseSpecialPagesBlob(&entries, blob.data(), blob.size()), 591u);
}

TEST_F(SpecialPagesTest, BothPlugInsReduceValuesAlike)
{
    EXPECT_EQ(Qvpf::SpecialPagesPaperSizeCode("40000"), -25536);
    EXPECT_EQ(Qvpf::SpecialPagesPaperSizeCode(" -1"), -1);
    EXPECT_EQ(Qvpf::SpecialPagesOptionCode("-1"), 255);
    EXPECT_EQ(Qvpf::SpecialPagesOptionCode("+258xyz"), 2);
    EXPECT_EQ(Qvpf::SpecialPagesOptionCode("x1"), 0);
    // 10^20 - 1 is -1 modulo 2^20, so its low 8 and 16 bits are all ones.
    EXPECT_EQ(Qvpf::SpecialPagesOptionCode("99999999999999999999"), 255);
    EXPECT_EQ(Qvpf::SpecialPagesPaperSizeCode("99999999999999999999"), -1);
}

TEST_F(SpecialPagesTest, TheRenderingSideNamesWhatTheListWrote)
{
    // The rendering side reads the same "*Value:"s from the description, with the ticket's vocabulary.
    for (const auto& [key, values] : data_.optionValues)
        model_.SetOptionText(std::get<0>(key), std::get<1>(key), std::get<2>(key), values.front());
    model_.AddFeature("PaperType", {"Plain", "Thick"});
    model_.SetOptionText("PaperType", "Thick", "*QJTFSyntax:", "keyword");
    model_.SetOptionText("PaperType", "Thick", "*QJTFValue:", "heavy");
    model_.AddFeature("Duplex", {"Simplex", "LongEdge"});
    model_.SetOptionText("Duplex", "LongEdge", "*Value:", "2");  // what "ExceptionDuplex" "Duplex" means
    model_.SetOptionText("Duplex", "LongEdge", "*QJTFSyntax:", "keyword");
    model_.SetOptionText("Duplex", "LongEdge", "*QJTFValue:", "two-sided-long-edge");
    model_.SetOptionText("CoverPrintingOptions", "PrintBoth", "*QJTFSyntax:", "keyword");
    model_.SetOptionText("CoverPrintingOptions", "PrintBoth", "*QJTFValue:", "print-both");
    model_.SetOptionText("SPPaperSize", "A3", "*QJTFSyntax:", "integer");
    model_.SetOptionText("SPPaperSize", "A3", "*QJTFValue:", "(29700,42000)");

    CSP_ListViewDisplayInfo list;
    list.BuildOptionCodeMaps(&data_);
    list.AppendElement(std::make_unique<Qvui::CSP_CoverElement>("FrontOnly", "A3", "White", "Thick", "PrintBoth",
                                                                "Off", "Millimeter", 0, 0, 1, 0));
    list.AppendElement(
        std::make_unique<Qvui::CSP_ExceptionElement>("A3", "White", "Thick", "Millimeter", 0, 0, 0, "Duplex", 3, 5));
    const Blob blob = Serialized(list);
    Qvpf::SpecialPagesTicket ticket(&model_);
    ASSERT_TRUE(ticket.LoadSpecialPages(blob.data(), blob.size(), Qvpf::SpecialPagesOptions{}));
    std::string text;
    ASSERT_TRUE(ticket.GetTicketText(&text));
    for (const char* part :
         {"<cover-type syntax=\"keyword\">print-both</cover-type>",
          "<media-type syntax=\"keyword\">heavy</media-type>", "<x-dimension syntax=\"integer\">29700</x-dimension>",
          "<sides syntax=\"keyword\">two-sided-long-edge</sides>", "<lower-bound syntax=\"integer\">3</lower-bound>",
          "<upper-bound syntax=\"integer\">5</upper-bound>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

}  // namespace
