// WatermarkRecord: the current watermark decoded from its settings into one fixed value that drawing code works
// on. It owns no memory and is copied as a whole (byte copy) between its owners and lists.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>

namespace Qvui {

// "wmType".
enum WatermarkType : int32_t {
    kWatermarkText = 0,
    kWatermarkBitmap = 1,
    kWatermarkTimeStamp = 2,
};

// "wmTimeFormat".
enum WatermarkTimeFormat : int32_t {
    kWmDateAndTime = 0,
    kWmDate = 1,
    kWmTime = 2,
    kWmWeekdayDateAndTime = 3,
    kWmWeekdayAndDate = 4,
    kWmWeekdayDateTimeAndTimeZone = 5,
    kWmDateTimeAndTimeZone = 6,
    kWmTimeAndTimeZone = 7,
};

// "wmPosition".
enum WatermarkPosition : int32_t {
    kWmLeftTop = 0,
    kWmTop = 1,
    kWmRightTop = 2,
    kWmLeft = 3,
    kWmCenter = 4,
    kWmRight = 5,
    kWmLeftBottom = 6,
    kWmBottom = 7,
    kWmRightBottom = 8,
};

// "wmBorder".
enum WatermarkBorder : int32_t {
    kWmBorderOff = 0,
    kWmBorderCircle = 1,
    kWmBorderSquare = 2,
};

// Capacities of the record's texts in UTF-16 units, the terminator included.
inline constexpr size_t kWatermarkTextUnits = 65;
inline constexpr size_t kWatermarkBitmapUnits = 261;

struct WatermarkRecord {
    int32_t type;        // WatermarkType
    int32_t timeFormat;  // WatermarkTimeFormat; meaningful for a time stamp only
    // NUL-terminated: the text (Text and Bitmap) or the formatted date and time (TimeStamp).
    WCHAR text[kWatermarkTextUnits];
    // NUL-terminated path of the BMP file of a bitmap watermark (carried for the other types too).
    WCHAR bitmap[kWatermarkBitmapUnits];
    LOGFONTW logfont;
    uint32_t color;             // COLORREF: red in the low byte, then green, then blue
    int16_t angle;              // degrees
    int16_t scale;              // percent of the bitmap's own size
    int16_t density;            // percent; 100 is full colour, lower values lighten towards white
    int32_t position;           // WatermarkPosition
    int32_t horizontal;         // offset from the position, tenths of a millimetre
    int32_t vertical;           // offset from the position, tenths of a millimetre
    int32_t border;             // WatermarkBorder
    uint8_t repeatOnWholePage;  // 1: repeated over the whole page; 0: drawn once
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(WatermarkRecord, logfont) == 660);
static_assert(offsetof(WatermarkRecord, position) == 764);
static_assert(offsetof(WatermarkRecord, repeatOnWholePage) == 780);
static_assert(sizeof(WatermarkRecord) == 784);

}  // namespace Qvui
