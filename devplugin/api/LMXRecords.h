// The records the device plug-in copies out to the printer-management library. Their layouts cross the
// exported interface: little-endian, no gaps, texts NUL-terminated inside zero-filled fields.
#pragma once

#include <cstddef>
#include <cstdint>

// The 4-byte numbers come first and the text length is a multiple of 4, so no padding arises: 3 *
// 4 + 256 = 268. LMXTonerInfo comes to the same size, so a size cannot tell the two apart.
struct LMXStorageInfo {
    int32_t type;
    int32_t allocationUnits;
    int32_t size;
    char description[256];
};

struct LMXDeviceInfo {
    int32_t type;
    int32_t status;
    char description[256];
};

struct LMXPrinterInfo {
    int32_t status;
    // Bytes and not an integer, so byte order does not matter for them.
    unsigned char detectedErrorState[4];
};

// Ten numbers take 40 bytes and the texts 64 + 64 + 256 + 64 + 64 = 512, together 552.
struct LMXInputTrayInfo {
    int32_t type;
    int32_t dimUnit;
    int32_t mediaDimFeedDirDeclared;
    int32_t mediaDimXFeedDirDeclared;
    int32_t mediaDimFeedDirChosen;
    int32_t mediaDimXFeedDirChosen;
    int32_t capacityUnit;
    int32_t maxCapacity;
    int32_t currentLevel;
    int32_t status;
    char mediaName[64];
    char name[64];
    char description[256];
    char mediaType[64];
    char mediaColor[64];
};

// The plain record comes first and unchanged, so code that fills an LMXInputTrayInfo can be given
// tray; the 12 bytes after it make 564.
struct LMXInputTrayInfoEx {
    LMXInputTrayInfo tray;
    int32_t mediumSize;
    unsigned char reserved[8];
};

struct LMXOutputTrayInfo {
    int32_t type;
    int32_t status;
    char name[64];
    char description[256];
};

struct LMXTonerInfo {
    int32_t supplyUnit;
    int32_t maxCapacity;
    int32_t level;
    char description[256];
};

struct LMXAlertInfo {
    int32_t severityLevel;
    int32_t group;
    int32_t groupIndex;
    int32_t location;
    int32_t code;
    char description[256];
};

// Year, month, day, hour, minutes, seconds of a DateAndTime value.
struct LMXDateTime {
    // 16 bits each, because a year such as 2024 does not fit a single byte. The tenths of a second
    // and the UTC offset a DateAndTime can hold have no place here.
    int16_t field[6];
};

// Five numbers take 20 bytes and five texts 1280, so the times start at 1300; three of 12 bytes
// each end at 1336, a multiple of 4, which leaves no padding at the end.
struct LMXJobInfo {
    int32_t jobClass;
    int32_t state;
    int32_t value3;
    uint32_t value4;
    uint32_t value5;
    char text6[256];
    char text7[256];
    char text8[256];
    char jobId[256];
    char text9[256];
    LMXDateTime time10;
    LMXDateTime time11;
    LMXDateTime time12;
};

// These checks pin the layout both sides rely on: a record that changes size stops the build here
// instead of shifting fields at run time. The offsets catch what the total would not show, such as
// a name and a description changing places.
static_assert(sizeof(LMXStorageInfo) == 268 && offsetof(LMXStorageInfo, description) == 12);
static_assert(sizeof(LMXDeviceInfo) == 264 && offsetof(LMXDeviceInfo, description) == 8);
static_assert(sizeof(LMXPrinterInfo) == 8 && offsetof(LMXPrinterInfo, detectedErrorState) == 4);
static_assert(sizeof(LMXInputTrayInfo) == 552 && offsetof(LMXInputTrayInfo, mediaName) == 40 &&
              offsetof(LMXInputTrayInfo, name) == 104 && offsetof(LMXInputTrayInfo, description) == 168 &&
              offsetof(LMXInputTrayInfo, mediaType) == 424 && offsetof(LMXInputTrayInfo, mediaColor) == 488);
static_assert(sizeof(LMXInputTrayInfoEx) == 564 && offsetof(LMXInputTrayInfoEx, mediumSize) == 552 &&
              offsetof(LMXInputTrayInfoEx, reserved) == 556);
static_assert(sizeof(LMXOutputTrayInfo) == 328 && offsetof(LMXOutputTrayInfo, name) == 8 &&
              offsetof(LMXOutputTrayInfo, description) == 72);
static_assert(sizeof(LMXTonerInfo) == 268 && offsetof(LMXTonerInfo, description) == 12);
static_assert(sizeof(LMXAlertInfo) == 276 && offsetof(LMXAlertInfo, description) == 20);
static_assert(sizeof(LMXJobInfo) == 1336 && offsetof(LMXJobInfo, text6) == 20 && offsetof(LMXJobInfo, text7) == 276 &&
              offsetof(LMXJobInfo, text8) == 532 && offsetof(LMXJobInfo, jobId) == 788 &&
              offsetof(LMXJobInfo, text9) == 1044 && offsetof(LMXJobInfo, time10) == 1300 &&
              offsetof(LMXJobInfo, time11) == 1312 && offsetof(LMXJobInfo, time12) == 1324);
