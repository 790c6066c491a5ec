// BMP files as the drawing layer's bitmap reads them for a bitmap watermark: the header reader and the load and
// conversion through the platform must stay inside the file and end on every input, and a bitmap that loaded
// holds a 24-bit DIB of the size its header gave, within the limits, whose pixel work stays inside it.
#include <cstdint>

#include "FuzzPlatform.h"
#include "ui/drawing/Bitmap.h"
#include "ui/drawing/DC.h"
#include "ui/drawing/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string path = qvfuzz::WriteInputFile("input.bmp", data, size);
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) abort();
    {
        Qvui::CPaintDC dc(memory, nullptr);
        Qvui::CGraphics graphics(&dc);
        Qvui::CBitmap header(path);
        const bool read = header.ReadFileHeader();
        Qvui::CBitmap bitmap(path);
        if (bitmap.Load()) {
            const Qvui::ImageRef image = bitmap.Image();
            if (!read || !image.header || image.header->biBitCount != 24 || image.header->biWidth != header.Width() ||
                image.header->biHeight != header.Height() || bitmap.Width() < 1 ||
                bitmap.Width() > Qvui::kMaxBitmapSide || bitmap.Height() < 1 ||
                bitmap.Height() > Qvui::kMaxBitmapSide)
                __builtin_trap();
            if (!bitmap.ApplyDensity(40) || !bitmap.ToGray() || !bitmap.Resample(0.3)) __builtin_trap();
        }
    }
    DeleteDC(memory);
    return 0;
}
