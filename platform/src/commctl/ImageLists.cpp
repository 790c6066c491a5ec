// Image lists: images of one size in order, kept as the icons and bitmap strips they came from (an image is a
// part of its source: the whole icon, or one list-sized cell of a bitmap). The handle is an object of the handle
// table, so the leak check counts image lists until ImageList_Destroy.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Handles.h"
#include "module/ImageTable.h"
#include "module/Pictures.h"
#include "qvplatform/Images.h"
#include "win/commctrl.h"
#include "win/gdidraw.h"
#include "win/metrics.h"

namespace qvp::commctl {

namespace {

// One entry of a list. Cells cut from the same strip share one source, which lives as long as an
// entry or a running draw holds it. An entry without a source is an empty place, which
// ImageList_Draw refuses.
struct Image {
    std::shared_ptr<const ImageData> source;
    int cell = 0;  // the cell of a bitmap strip
    COLORREF maskColour = CLR_INVALID_COLOUR;
    // Marks "no mask colour". RGB() leaves the top byte 0, so no real colour can equal this value.
    static constexpr COLORREF CLR_INVALID_COLOUR = 0xFFFFFFFF;
};

// The lock guards images. The size and flags are set in ImageList_Create before the handle exists
// and do not change afterwards, so they may be read without it.
class ImageList final : public KernelObject {
public:
    HandleKind Kind() const override { return HandleKind::ImageList; }
    std::mutex lock;
    int cx = 0, cy = 0;
    UINT flags = 0;
    int grow = 0;
    std::vector<Image> images;
};

// The returned shared pointer keeps the list alive for the length of the caller's work, even if
// another thread destroys the handle meanwhile.
std::shared_ptr<ImageList> ListOf(HIMAGELIST himl)
{
    return himl ? handles::GetAs<ImageList>(reinterpret_cast<HANDLE>(himl)) : nullptr;
}

// The images a bitmap holds at the list's width (a strip of cells; at least one).
int CellsOf(const ImageData& image, int cx) { return std::max(1, static_cast<int>(image.width) / std::max(1, cx)); }

// Adds one entry per cell and returns the index of the first, or -1. A bitmap 70 wide in a list of
// width 16 gives 70 / 16 = 4 cells, numbered 0 to 3; the last 6 columns of pixels belong to no
// cell.
int AddBitmap(HIMAGELIST himl, HBITMAP bitmap, COLORREF mask)
{
    auto list = ListOf(himl);
    auto image = GetImageData(bitmap);
    // Icons are refused here because they are not cut into cells; they enter through
    // ImageList_ReplaceIcon.
    if (!list || !image || image->icon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::lock_guard<std::mutex> guard(list->lock);
    const int first = static_cast<int>(list->images.size());
    const int cells = CellsOf(*image, list->cx);
    // Indices are handed out as int, so the count has to stay within INT32_MAX.
    if (list->images.size() + static_cast<std::size_t>(cells) > static_cast<std::size_t>(INT32_MAX)) return -1;
    for (int i = 0; i < cells; ++i) list->images.push_back(Image{image, i, mask});
    return first;
}

}  // namespace

}  // namespace qvp::commctl

using namespace qvp::commctl;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow)
{
    if (cx <= 0 || cy <= 0 || cx > 32767 || cy > 32767 || cInitial < 0 || cGrow < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->grow = cGrow;
    // The initial count is only a hint for memory, capped so that a huge value does not allocate
    // up front; the list still starts with no images.
    list->images.reserve(static_cast<std::size_t>(std::min(cInitial, 1024)));
    return reinterpret_cast<HIMAGELIST>(qvp::handles::Add(list));
}

BOOL ImageList_Destroy(HIMAGELIST himl)
{
    if (!ListOf(himl)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return qvp::handles::Remove(reinterpret_cast<HANDLE>(himl)) ? TRUE : FALSE;
}

// An index of -1 appends, another valid index overwrites that entry; the index used is returned,
// or -1 on failure. The entry holds the icon's data and not its handle.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon)
{
    auto list = ListOf(himl);
    auto image = qvp::GetImageData(hicon);
    if (!list || !image || !image->icon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::lock_guard<std::mutex> guard(list->lock);
    if (i == -1) {
        if (list->images.size() >= static_cast<std::size_t>(INT32_MAX)) return -1;
        list->images.push_back(Image{image, 0, Image::CLR_INVALID_COLOUR});
        return static_cast<int>(list->images.size()) - 1;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    list->images[static_cast<std::size_t>(i)] = Image{image, 0, Image::CLR_INVALID_COLOUR};
    return i;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask)
{
    (void)hbmMask;
    return AddBitmap(himl, hbmImage, Image::CLR_INVALID_COLOUR);
}

// The mask colour is stored with the entries but takes effect only in a list made with ILC_MASK,
// which ImageList_Draw checks.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask)
{
    return AddBitmap(himl, hbmImage, crMask);
}

// An index of -1 empties the list. Removing one image moves those after it down by one, so indices
// the caller kept for them no longer fit.
BOOL ImageList_Remove(HIMAGELIST himl, int i)
{
    auto list = ListOf(himl);
    if (!list) return FALSE;
    std::lock_guard<std::mutex> guard(list->lock);
    if (i == -1) {
        list->images.clear();
        return TRUE;
    }
    if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
    list->images.erase(list->images.begin() + i);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl)
{
    auto list = ListOf(himl);
    if (!list) return 0;
    std::lock_guard<std::mutex> guard(list->lock);
    return static_cast<int>(list->images.size());
}

BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount)
{
    auto list = ListOf(himl);
    if (!list || uNewCount > static_cast<UINT>(INT32_MAX)) return FALSE;
    std::lock_guard<std::mutex> guard(list->lock);
    // Growing adds entries without a source, to be filled by ImageList_ReplaceIcon before they can
    // be drawn; shrinking drops the entries at the end.
    list->images.resize(uNewCount);
    return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy)
{
    auto list = ListOf(himl);
    if (!list || !cx || !cy) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle)
{
    auto list = ListOf(himl);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry is copied under the lock and the slow work is done outside it. The copy shares the
    // source, so the pixels stay valid if the entry is removed meanwhile.
    Image image;
    int cx = 0, cy = 0;
    bool masked = false;
    {
        std::lock_guard<std::mutex> guard(list->lock);
        if (i < 0 || i >= static_cast<int>(list->images.size()) ||
            !list->images[static_cast<std::size_t>(i)].source) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        image = list->images[static_cast<std::size_t>(i)];
        cx = list->cx;
        cy = list->cy;
        masked = list->flags & ILC_MASK;
    }
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!qvp::pictures::Pixels(*image.source, &pixels, &w, &h) || w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // The picture's part that is this image: the whole icon, or the bitmap's cell, with its mask colour clear.
    int partWidth = w, left = 0;
    // Cell 2 of a 64-pixel strip with cx 16 starts at 32. A bitmap 10 pixels wide, narrower than
    // the cell, is taken whole: partWidth 10, left 0.
    if (!image.source->icon) {
        partWidth = std::min(cx, w);
        left = std::min(image.cell * cx, w - partWidth);
    }
    std::vector<uint32_t> part(static_cast<std::size_t>(partWidth) * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < partWidth; ++col) {
            uint32_t p = pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                static_cast<std::size_t>(left + col)];
            if (!image.source->icon) {
                const uint32_t rgb = p & 0xFFFFFF;
                // The pixels hold red in the third byte and COLORREF holds it in the lowest, so
                // the channels are swapped before comparing: 0xFF0000 becomes 0x0000FF.
                const COLORREF colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
                p = masked && image.maskColour != Image::CLR_INVALID_COLOUR && colour == image.maskColour
                        ? 0
                        : (rgb | 0xFF000000u);
            }
            part[static_cast<std::size_t>(row) * static_cast<std::size_t>(partWidth) +
                 static_cast<std::size_t>(col)] = p;
        }
    // A wholly clear image draws nothing (a picture whose every alpha is 0 would be read back as opaque).
    if (std::none_of(part.begin(), part.end(), [](uint32_t p) { return (p >> 24) != 0; })) return TRUE;
    // The number of quarters of the highlight colour to mix in; when both blend flags are set, 50
    // percent wins.
    if (const int quarters = (fStyle & ILD_BLEND50) ? 2 : (fStyle & ILD_BLEND25) ? 1 : 0) {
        const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
        // In the order blue, green, red, to match the byte that shift 8 * c picks from the pixel.
        const uint32_t mix[3] = {GetBValue(hl), GetGValue(hl), static_cast<uint32_t>(GetRValue(hl))};
        for (uint32_t& p : part) {
            // The alpha byte is kept, so clear pixels stay clear and the blend tints the picture
            // alone.
            uint32_t out = p & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p >> (8 * c)) & 0xFF;
                // Adding 2 before dividing by 4 rounds to the nearest: 101 blended one quarter
                // towards 200 is (303 + 200 + 2) / 4 = 126.
                out |= ((v * static_cast<uint32_t>(4 - quarters) + mix[c] * static_cast<uint32_t>(quarters) + 2) / 4)
                       << (8 * c);
            }
            p = out;
        }
    }
    // Drawn as an icon of the list's size, through the one routine that blends icons onto a device context.
    HANDLE drawn = qvp::AddImage(qvp::pictures::FromPixels(part, partWidth, h, cx, cy, true), nullptr);
    if (!drawn) return FALSE;
    const BOOL ok = DrawIconEx(hdcDst, x, y, static_cast<HICON>(drawn), cx, cy, 0, nullptr,
                               (fStyle & ILD_MASK) ? DI_MASK : DI_NORMAL);
    // The temporary image is released whether or not the drawing worked; otherwise each draw would
    // leave a handle behind.
    qvp::ReleaseImage(drawn);
    return ok;
}
