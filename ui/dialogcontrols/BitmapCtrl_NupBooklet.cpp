/*
 * Picks the layout preview picture from the current settings. GetBitmapId branches on the page
 * layout: N-up, poster and plain booklet settings become short letter keys, which the key parsers
 * turn into ids by arithmetic, while booklets with 2, 4, 6 or 8 pages per side use a numeric index
 * into a table. Key builders and parsers must agree on letters and positions, because an unknown
 * letter or length yields 0, no picture.
 */
#include "ui/dialogcontrols/BitmapCtrl_NupBooklet.h"

#include <string_view>

namespace Qvui {
namespace {

// The booklet pictures of several pages per side, in index order: 0 for 2-up with a vertical order (the layout
// cannot be folded that way), every other entry numbered on from 14000.
constexpr std::array<int32_t, 192> MakeBookletNupTable()
{
    std::array<int32_t, 192> table{};
    int32_t next = 14000;
    for (int index = 0; index < 192; ++index) {
        // A page count spans 48 entries and an order 12, the same weights as in BookletNupIndex.
        // The zero entries use up no number: index 11 holds 14011, 12 to 23 hold 0, and index 24
        // goes on with 14012.
        const int pages = index / 48;
        const int order = index / 12 % 4;
        table[index] = pages == 0 && (order == 1 || order == 3) ? 0 : next++;
    }
    return table;
}

constexpr std::array<int32_t, 192> kBookletNupTable = MakeBookletNupTable();
static_assert(kBookletNupTable[95] == 14071 && kBookletNupTable[12] == 0 && kBookletNupTable[191] == 14167);

// The place of a letter among the letters a position of a key takes; -1 for another letter.
int LetterIndex(char letter, std::string_view letters)
{
    const size_t at = letters.find(letter);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The index of an option in a short list; 0 for an option not listed (or none).
int OptionIndex(const std::string& option, std::initializer_list<const char*> options)
{
    int index = 0;
    for (const char* name : options) {
        if (option == name) return index;
        ++index;
    }
    return 0;
}

constexpr int kFoldPicture = 40284;
constexpr int kFoldAndStaplePicture = 40285;
constexpr int kBookletFirstId = 40028;
constexpr int kNupFirstId = 40300;
// One colour takes 4 ids for single pages, 16 for 2-up and 32 for each of the six other page
// counts: 4 + 16 + 192 = 212.
constexpr int kNupColourBlock = 212;
constexpr int kPosterFirstId = 21000;

// A booklet key: colour, finishing, orientation, binding edge, subsets, staple, rotation, then "B" for outlines.
int BookletId(std::string_view key)
{
    if (key.size() != 7 && !(key.size() == 8 && key[7] == 'B')) return 0;
    const int colour = LetterIndex(key[0], "CM");
    const int finishing = LetterIndex(key[1], "BH");
    const int orientation = LetterIndex(key[2], "PL");
    const int edge = LetterIndex(key[3], "LR");
    const int subsets = LetterIndex(key[4], "CS");
    const int staple = LetterIndex(key[5], "NH");
    const int rotation = LetterIndex(key[6], "NR");
    // An unknown letter gives -1, which has the sign bit set, so the OR is negative as soon as one
    // place is.
    if ((colour | finishing | orientation | edge | subsets | staple | rotation) < 0) return 0;
    // Each letter weighs one bit, and orientation outweighs finishing although it follows it in
    // the key. "MHPLCHNB" gives 40028 + 128 + 32 + 4 + 1 = 40193.
    return kBookletFirstId + 128 * colour + 64 * orientation + 32 * finishing + 16 * edge + 8 * subsets + 4 * staple +
           2 * rotation + (key.size() == 8 ? 1 : 0);
}

// An N-up key: colour, pages, orientation, order and outline ("NN" for one page), rotation.
int NupId(std::string_view key)
{
    if (key.size() != 6) return 0;
    const int colour = LetterIndex(key[0], "CM");
    const int orientation = LetterIndex(key[2], "PL");
    const int rotation = LetterIndex(key[5], "NR");
    if ((colour | orientation | rotation) < 0) return 0;
    // The mark for an unrecognised page count, order or outline has to be negative, since 0 is the
    // valid offset of "C1PNNN".
    int offset = -1;
    if (key[1] == '1') {
        if (key[3] == 'N' && key[4] == 'N') offset = 2 * orientation + rotation;
    } else if (key[1] == '2') {
        const int order = LetterIndex(key[3], "NR");
        const int outline = LetterIndex(key[4], "NB");
        if ((order | outline) >= 0) offset = 4 + 8 * orientation + 4 * order + 2 * outline + rotation;
    } else if (const int pages = LetterIndex(key[1], "4689AC"); pages >= 0) {
        const int order = LetterIndex(key[3], "NCRQ");
        const int outline = LetterIndex(key[4], "NB");
        // The first 20 offsets belong to single pages and 2-up. "M6LCBN" gives 20 + 32 + 16 + 4 +
        // 2 = 74, so the id is 40300 + 212 + 74 = 40586.
        if ((order | outline) >= 0) offset = 20 + 32 * pages + 16 * orientation + 4 * order + 2 * outline + rotation;
    }
    return offset < 0 ? 0 : kNupFirstId + kNupColourBlock * colour + offset;
}

}  // namespace

CBitmapCtrl_NupBooklet::~CBitmapCtrl_NupBooklet() = default;

// Both arguments are ignored: the picture depends on many settings, and any of them may have
// changed.
bool CBitmapCtrl_NupBooklet::NeedsRedraw(int, bool) { return true; }

int CBitmapCtrl_NupBooklet::LayoutIdOfKey(std::string_view key)
{
    // The length alone tells the keys apart: N-up keys have 6 letters, booklet keys 7, or 8 with
    // outlines.
    if (key.size() == 6) return NupId(key);
    return BookletId(key);
}

int CBitmapCtrl_NupBooklet::PosterIdOfKey(std::string_view key)
{
    // "CP" or "MB", orientation, tiles ("2", "3", "4", "12", "13", "14"), crop marks, rotation.
    if (key.size() < 6 || key.size() > 7) return 0;
    int colour = -1;
    if (key.substr(0, 2) == "CP") colour = 0;
    if (key.substr(0, 2) == "MB") colour = 1;
    const int orientation = LetterIndex(key[2], "PL");
    // The tiles take one or two characters between three leading and two trailing letters, so crop
    // marks and rotation are read from the end.
    const std::string_view tiles = key.substr(3, key.size() - 5);
    const int crop = LetterIndex(key[key.size() - 2], "NC");
    const int rotation = LetterIndex(key[key.size() - 1], "NR");
    if ((colour | orientation | crop | rotation) < 0) return 0;
    int offset = -1;
    if (tiles == "2" || tiles == "3" || tiles == "4" || tiles == "12") {
        const int tile = tiles == "12" ? 3 : tiles[0] - '2';
        offset = 4 * tile + 2 * crop + rotation;
    } else if ((tiles == "13" || tiles == "14") && crop == 0) {
        // Strips of three or four sheets have no crop-mark pictures.
        offset = (tiles == "13" ? 16 : 18) + rotation;
    }
    // An orientation spans 20 ids: four tilings of 4 and two strips of 2. "MBL12CR" gives 21000 +
    // 40 + 20 + 12 + 2 + 1 = 21075.
    return offset < 0 ? 0 : kPosterFirstId + 40 * colour + 20 * orientation + offset;
}

int CBitmapCtrl_NupBooklet::BookletNupId(int index)
{
    return index >= 0 && index < static_cast<int>(kBookletNupTable.size()) ? kBookletNupTable[index] : 0;
}

bool CBitmapCtrl_NupBooklet::Is(const char* feature, const char* option)
{
    // An unreadable setting reads as empty and so matches no option.
    return ReadSetting(feature) == option;
}

// The answer depends on two settings: the rotation option "Landscape" gives 'R' on a landscape
// page but 'N' on a portrait one.
char CBitmapCtrl_NupBooklet::RotationLetter()
{
    const std::string rotation = ReadSetting("ImageRotation");
    return rotation == ReadSetting("Orientation") || rotation == "All" ? 'R' : 'N';
}

std::string CBitmapCtrl_NupBooklet::NupKey()
{
    std::string key(1, Is("OutputColor", "Auto") ? 'C' : 'M');
    const std::string pages = ReadSetting("MultipleUp");
    constexpr struct {
        const char* option;
        char letter;
    } kPages[] = {{"None", '1'}, {"2Up", '2'}, {"4Up", '4'},  {"6Up", '6'},
                  {"8Up", '8'},  {"9Up", '9'}, {"16Up", 'A'}, {"32Up", 'C'}};
    // An option not listed adds no letter; the key then has five letters, and LayoutIdOfKey
    // answers 0 for it.
    for (const auto& row : kPages)
        if (pages == row.option) key += row.letter;
    key += Is("Orientation", "Portrait") ? 'P' : 'L';
    if (pages == "None") {
        key += "NN";
    } else {
        const std::string order = ReadSetting("ImageOrder");
        // NupId knows only 'N' and 'R' as orders of 2-up, so the vertical orders must not pass
        // their own letters here.
        if (pages == "2Up") key += order == "Converse_Horz" ? 'R' : 'N';
        else if (order == "Regular_Vert") key += 'C';
        else if (order == "Converse_Horz") key += 'R';
        else if (order == "Converse_Vert") key += 'Q';
        else key += 'N';
        key += Is("DrawOutlines", "On") ? 'B' : 'N';
    }
    key += RotationLetter();
    return key;
}

std::string CBitmapCtrl_NupBooklet::BookletKey()
{
    std::string key;
    key += Is("OutputColor", "Auto") ? 'C' : 'M';
    // The finishing feeds two letters, this one and the staple letter below: "Off" gives B and N,
    // "Fold" H and N, "FoldAndStaple" H and H.
    key += Is("BookletFinishing", "Off") ? 'B' : 'H';
    key += Is("Orientation", "Portrait") ? 'P' : 'L';
    key += Is("BindEdge", "LeftTop") ? 'L' : 'R';
    key += Is("Divide", "NoSubsets") ? 'C' : 'S';
    key += Is("BookletFinishing", "FoldAndStaple") ? 'H' : 'N';
    key += RotationLetter();
    // Without outlines nothing is appended, as BookletId reads them from the key's length.
    if (Is("DrawOutlines", "On")) key += 'B';
    return key;
}

std::string CBitmapCtrl_NupBooklet::PosterKey()
{
    std::string key = Is("OutputColor", "Auto") ? "CP" : "MB";
    key += Is("Orientation", "Portrait") ? 'P' : 'L';
    const std::string tiles = ReadSetting("PosterMode");
    constexpr struct {
        const char* option;
        const char* tiles;
    } kTiles[] = {{"1x2", "12"}, {"1x3", "13"}, {"1x4", "14"}, {"2x2", "2"}, {"3x3", "3"}};
    // The tiles for every option not in the table, an unreadable one included.
    const char* letters = "4";
    for (const auto& row : kTiles)
        if (tiles == row.option) letters = row.tiles;
    key += letters;
    key += Is("PosterCropMarks", "On") ? 'C' : 'N';
    key += RotationLetter();
    return key;
}

int CBitmapCtrl_NupBooklet::BookletNupIndex()
{
    const int pages = OptionIndex(ReadSetting("MultipleUp"), {"2Up", "4Up", "6Up", "8Up"});
    const int order =
        OptionIndex(ReadSetting("ImageOrder"), {"Regular_Horz", "Regular_Vert", "Converse_Horz", "Converse_Vert"});
    const int orientation = OptionIndex(ReadSetting("Orientation"), {"Portrait", "Landscape"});
    const int finishing = OptionIndex(ReadSetting("BookletFinishing"), {"Off", "FoldAndStaple", "Fold"});
    const int outline = OptionIndex(ReadSetting("DrawOutlines"), {"Off", "On"});
    // Each weight is the product of the option counts after it, so the combinations do not
    // overlap. "4Up", "Regular_Vert", "Landscape", "Fold" with outlines gives 48 + 12 + 6 + 4 + 1
    // = 71. Unlisted options count as 0, which keeps the index within 0 to 191.
    return 48 * pages + 12 * order + 6 * orientation + 2 * finishing + outline;
}

int CBitmapCtrl_NupBooklet::GetBitmapId()
{
    const std::string layout = ReadSetting("PageLayout");
    if (layout == "None") {
        // The booklet-creation dialog shows the fold alone while it is open without a booklet layout.
        if (Is("IsOpenBookletCreationDialog", "True") && Is("BookletLayout", "Off")) {
            if (Is("BookletFinishing", "Fold")) return kFoldPicture;
            if (Is("BookletFinishing", "FoldAndStaple")) return kFoldAndStaplePicture;
        }
        return LayoutIdOfKey(NupKey());
    }
    // Any layout but "None" and "Booklet", an unreadable one included, is shown as a poster.
    if (layout != "Booklet") return PosterIdOfKey(PosterKey());
    const std::string pages = ReadSetting("MultipleUp");
    // The table covers just these four counts. The test must come first, because BookletNupIndex
    // would take any other count for "2Up"; the key used instead leaves the page count out.
    if (pages == "2Up" || pages == "4Up" || pages == "6Up" || pages == "8Up") return BookletNupId(BookletNupIndex());
    return LayoutIdOfKey(BookletKey());
}

}  // namespace Qvui
