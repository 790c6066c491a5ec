// Logical palettes: counted objects that contexts select and realise; the true-colour surfaces keep every pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "qvplatform/Platform.h"
#include "qvplatform/WindowPicture.h"
#include "support/DrawingLeakTest.h"
#include "windows.h"

namespace qvtest::screen_palettes {
namespace {

// A LOGPALETTE record of exactly `count` entries (at least its one declared entry), which a test may then mislabel.
std::vector<BYTE> PaletteRecord(WORD version, WORD count, const std::vector<PALETTEENTRY>& entries)
{
    // LOGPALETTE already contains one PALETTEENTRY, so n entries need n - 1 more: three entries
    // take 8 + 2 * 4 = 16 bytes. An empty list is handled apart, since size() - 1 would wrap round
    // to a huge size.
    std::vector<BYTE> record(sizeof(LOGPALETTE) + (entries.empty() ? 0 : entries.size() - 1) * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(record.data());
    lp->palVersion = version;
    // The count is stored as given and not checked against `entries`, so a record can claim more
    // entries than its buffer holds.
    lp->palNumEntries = count;
    for (size_t i = 0; i < entries.size(); ++i) lp->palPalEntry[i] = entries[i];
    return record;
}

class ScreenPalettesTest : public DrawingLeakTest {};

TEST_F(ScreenPalettesTest, APaletteIsSelectedRealisedAndRestoredAroundTheDibsOwnColours)
{
    // Every channel value differs, so a read from the wrong entry or the wrong channel shows up in
    // the checks below.
    const std::vector<PALETTEENTRY> entries = {{10, 20, 30, 0}, {40, 50, 60, PC_NOCOLLAPSE}, {70, 80, 90, 0}};
    std::vector<BYTE> record = PaletteRecord(0x300, 3, entries);
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(qvp::LiveDrawingObjects(), objects_ + 1);
    EXPECT_EQ(GetObjectType(palette), DWORD(OBJ_PAL));
    WORD count = 0;
    // For a palette GetObjectW gives just the number of entries, as a WORD, not the LOGPALETTE it
    // was made from.
    EXPECT_EQ(GetObjectW(palette, sizeof count, &count), int(sizeof count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    PALETTEENTRY read[4] = {};
    // Four entries are asked for from index 1 but only 1 and 2 exist, so two come back and read[0]
    // is the palette's entry 1.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, read), 2u);
    EXPECT_EQ(read[0].peRed, 40);
    EXPECT_EQ(read[0].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(read[1].peBlue, 90);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(4, 1, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // The palette replaced is kept in `old`, to be put back before `palette` is deleted.
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    EXPECT_EQ(old, GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette);
    EXPECT_EQ(RealizePalette(dc), 0u);  // a true-colour surface has no palette to set
    // An 8-bit DIB: its pixels are its own table's colours, whatever palette is selected.
    struct {
        // The 4 near the end is biClrUsed. With 0 there an 8-bit DIB would mean a table of 256
        // colours, far more than the four that follow.
        BITMAPINFOHEADER header;
        // RGBQUAD stores blue first, so {0, 0, 255, 0} is red and the table reads red, green,
        // blue, white.
        RGBQUAD table[4];
    } info{{sizeof(BITMAPINFOHEADER), 4, 1, 1, 8, BI_RGB, 0, 0, 0, 4, 0},
           {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}}};
    // The indexes run backwards through the table, giving white, blue, green, red. Four one-byte
    // pixels fill a DWORD-aligned row without padding.
    const BYTE indexes[4] = {3, 2, 1, 0};
    ASSERT_EQ(SetDIBits(dc, bitmap, 0, 1, indexes, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 0));
    // Saved and taken back with the rest of the state.
    SaveDC(dc);
    // Another palette is selected after the save, so that RestoreDC has a change to undo.
    SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), TRUE);
    RestoreDC(dc, -1);
    // The return value is the palette selected until now, which shows that RestoreDC brought
    // `palette` back.
    EXPECT_EQ(SelectPalette(dc, old, FALSE), palette);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(qvp::LiveDrawingObjects(), objects_);
    // The handle is stale by now, and asking for its entry count gives 0.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
}

TEST_F(ScreenPalettesTest, TheDefaultPaletteHoldsTheTwentyStaticColoursForTheProcess)
{
    HGDIOBJ stock = GetStockObject(DEFAULT_PALETTE);
    ASSERT_NE(stock, nullptr);
    auto palette = static_cast<HPALETTE>(stock);
    ASSERT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 20u);
    PALETTEENTRY e[20] = {};
    ASSERT_EQ(GetPaletteEntries(palette, 0, 20, e), 20u);
    EXPECT_EQ(RGB(e[0].peRed, e[0].peGreen, e[0].peBlue), RGB(0, 0, 0));
    EXPECT_EQ(RGB(e[7].peRed, e[7].peGreen, e[7].peBlue), RGB(192, 192, 192));
    EXPECT_EQ(RGB(e[19].peRed, e[19].peGreen, e[19].peBlue), RGB(255, 255, 255));
    // Deleting a stock object reports success but does nothing, as the unchanged count of 20 then
    // shows.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 20u);
}

TEST_F(ScreenPalettesTest, WrongRecordsAndForeignHandlesAreRefusedUnread)
{
    const std::vector<PALETTEENTRY> one = {{1, 2, 3, 0}};
    struct Case {
        const char* what;
        std::vector<BYTE> record;
    };
    const Case cases[] = {
        {"another version", PaletteRecord(0x200, 1, one)},
        {"no entries", PaletteRecord(0x300, 0, one)},
        {"more than 256 entries, past the record's one", PaletteRecord(0x300, 257, one)},
        {"all the entries a count can say, past the record's one", PaletteRecord(0x300, 0xFFFF, one)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so that an error left by the one before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(CreatePalette(reinterpret_cast<const LOGPALETTE*>(c.record.data())), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(CreatePalette(nullptr), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    // No handle, two live objects of other kinds, and a number that no call here returned.
    const HGDIOBJ foreign[] = {nullptr, brush, GetStockObject(WHITE_PEN), reinterpret_cast<HGDIOBJ>(0x4321)};
    for (HGDIOBJ h : foreign) {
        SetLastError(0);
        EXPECT_EQ(SelectPalette(dc, static_cast<HPALETTE>(h), FALSE), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        PALETTEENTRY e{};
        EXPECT_EQ(GetPaletteEntries(static_cast<HPALETTE>(h), 0, 1, &e), 0u);
    }
    // The refused selections left the context's own palette in place.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    // A palette on a handle that is no context.
    std::vector<BYTE> record = PaletteRecord(0x300, 1, one);
    HPALETTE palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(record.data()));
    SetLastError(0);
    // Here the palette is valid and the context is not, so the error is ERROR_INVALID_HANDLE
    // rather than the ERROR_INVALID_PARAMETER of a wrong palette.
    EXPECT_EQ(SelectPalette(reinterpret_cast<HDC>(brush), palette, FALSE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Failure is GDI_ERROR because 0 is an ordinary result, the one a true-colour context gives.
    EXPECT_EQ(RealizePalette(reinterpret_cast<HDC>(brush)), UINT(GDI_ERROR));
    DeleteObject(palette);
    DeleteObject(brush);
    DeleteDC(dc);
}

}  // namespace
}  // namespace qvtest::screen_palettes
