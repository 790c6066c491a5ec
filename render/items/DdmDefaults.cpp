// The defaults of the setting items for the two model variants: the colour model "QV Corvane Color 1" and
// the monochrome model "QV Corvane 3". Items that the data manager always answers keep 0 (they have no entry
// here); the other entries are the documented model defaults and, where the sample model's description maps
// an item with "*DdmMap:", that description's own default.
#include <algorithm>
#include <iterator>

#include "render/items/DdmItemTable.h"

namespace Qvrend {
namespace {

// The ids first to last share one default.
struct NumberDefault {
    DdmId id;
    DdmId last;
    uint32_t color;
    uint32_t monochrome;
};

struct TextDefault {
    DdmId id;
    const char16_t* color;
    const char16_t* monochrome;
};

// In ascending id order.
constexpr NumberDefault kNumberDefaults[] = {
    {2, 2, 1025, 1025},
    {3, 3, 21040, 21040},
    {4, 4, 220, 220},
    {5, 5, 1384, 1384},
    {6, 6, 125959955, 125959955},
    {7, 7, 1, 1},
    {8, 8, 9, 9},  // A4
    {9, 9, 2970, 2970},
    {10, 10, 2100, 2100},
    {11, 11, 100, 100},
    {12, 12, 1, 1},
    {13, 13, 15, 15},
    {15, 15, 2, 1},
    {16, 16, 1, 1},
    {17, 17, 3, 3},
    {18, 18, 1, 1},
    {20, 20, 300, 600},
    {21, 21, 300, 600},
    {22, 22, 1, 1},
    {23, 23, 1, 1},
    {24, 24, 1, 1},
    {257, 257, 21040, 21040},
    {270, 270, 0, 1},
    {293, 293, 2, 2},
    {296, 296, 514, 514},  // the sample's "PosterMode" default, 2 x 2
    {306, 306, 72, 72},
    {307, 307, 700, 700},
    {346, 346, 11, 11},
    {359, 359, 9, 9},
    {360, 360, 700, 700},
    {1793, 1793, 21040, 21040},
    {5137, 5137, 1, 3},
    // 5889-5908: widths of the 20 custom papers; 5909-5928: their lengths (tenths of a millimetre).
    {5889, 5908, 2100, 2100},
    {5909, 5928, 2970, 2970},
    {8204, 8204, 21040, 21040},
    {8205, 8205, 0x01020008, 0x01010904},
};

// In ascending id order. A text item without an entry defaults to the empty text.
constexpr TextDefault kTextDefaults[] = {
    {1, u"QV Corvane Color 1", u"QV Corvane 3"},
    {19, u"A4", u"A4"},
    {259, u"QV Corvane Color 1", u"QV Corvane 3"},
    {358, u"ＭＳ ゴシック", u"ＭＳ ゴシック"},
    {1829, u"C:\\Velquist\\form", u"C:\\Velquist\\form"},
    {5121, u"", u"UnknownUser"},
    {5150, u"", u"UnknownUser"},
    // The names of the 20 custom papers.
    {5929, u"ユーザー定義1", u"ユーザー定義1"},
    {5930, u"ユーザー定義2", u"ユーザー定義2"},
    {5931, u"ユーザー定義3", u"ユーザー定義3"},
    {5932, u"ユーザー定義4", u"ユーザー定義4"},
    {5933, u"ユーザー定義5", u"ユーザー定義5"},
    {5934, u"ユーザー定義6", u"ユーザー定義6"},
    {5935, u"ユーザー定義7", u"ユーザー定義7"},
    {5936, u"ユーザー定義8", u"ユーザー定義8"},
    {5937, u"ユーザー定義9", u"ユーザー定義9"},
    {5938, u"ユーザー定義10", u"ユーザー定義10"},
    {5939, u"ユーザー定義11", u"ユーザー定義11"},
    {5940, u"ユーザー定義12", u"ユーザー定義12"},
    {5941, u"ユーザー定義13", u"ユーザー定義13"},
    {5942, u"ユーザー定義14", u"ユーザー定義14"},
    {5943, u"ユーザー定義15", u"ユーザー定義15"},
    {5944, u"ユーザー定義16", u"ユーザー定義16"},
    {5945, u"ユーザー定義17", u"ユーザー定義17"},
    {5946, u"ユーザー定義18", u"ユーザー定義18"},
    {5947, u"ユーザー定義19", u"ユーザー定義19"},
    {5948, u"ユーザー定義20", u"ユーザー定義20"},
};

// The default of a number item without an entry, and of a text item without one.
constexpr uint32_t kZeroDefault = 0;
constexpr const char16_t* kEmptyTextDefault = u"";

const NumberDefault* FindDefault(const NumberDefault (&table)[std::size(kNumberDefaults)], DdmId id)
{
    auto found = std::lower_bound(std::begin(table), std::end(table), id,
                                  [](const NumberDefault& entry, DdmId wanted) { return entry.last < wanted; });
    return found != std::end(table) && found->id <= id ? found : nullptr;
}

const TextDefault* FindDefault(const TextDefault (&table)[std::size(kTextDefaults)], DdmId id)
{
    auto found = std::lower_bound(std::begin(table), std::end(table), id,
                                  [](const TextDefault& entry, DdmId wanted) { return entry.id < wanted; });
    return found != std::end(table) && found->id == id ? found : nullptr;
}

}  // namespace

const void* GetDdmDefaultLocation(DdmId id, uint16_t kind, DdmVariant variant)
{
    bool mono = variant == DdmVariant::Monochrome;
    if (kind == kDdmText) {
        const TextDefault* entry = FindDefault(kTextDefaults, id);
        if (!entry) return &kEmptyTextDefault;
        return mono ? &entry->monochrome : &entry->color;
    }
    const NumberDefault* entry = FindDefault(kNumberDefaults, id);
    if (!entry) return &kZeroDefault;
    return mono ? &entry->monochrome : &entry->color;
}

}  // namespace Qvrend
