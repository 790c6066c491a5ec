// CWatermarkInfo: decodes the fourteen settings of the current watermark into a WatermarkRecord and encodes a
// record back into them, through the device-model manager. Built on the stack by its callers.
#pragma once

#include <string>

#include "ui/watermark/WatermarkRecord.h"
#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvui {

// The option keywords of the record's enumerations, in the order of their values; compared case-sensitively.
inline constexpr const char* kWatermarkTypeNames[] = {"Text", "Bitmap", "TimeStamp"};
inline constexpr const char* kWatermarkTimeFormatNames[] =
    {"DateAndTime",         "Date",           "Time",
     "WeekdayDateAndTime",  "WeekdayAndDate", "WeekdayDateTimeAndTimeZone",
     "DateTimeAndTimeZone", "TimeAndTimeZone"};
inline constexpr const char* kWatermarkPositionNames[] = {"LeftTop", "Top",        "RightTop", "Left",       "Center",
                                                          "Right",   "LeftBottom", "Bottom",   "RightBottom"};
inline constexpr const char* kWatermarkBorderNames[] = {"Off", "Circle", "Square"};

// The index of the keyword in a table; -1 when it is not there.
template <size_t N>
int WatermarkKeywordIndex(const char* const (&table)[N], const std::string& keyword)
{
    for (size_t i = 0; i < N; ++i)
        if (keyword == table[i]) return static_cast<int>(i);
    return -1;
}

class CWatermarkInfo {
public:
    // The manager is not owned and must outlive the object; the embedded record starts cleared.
    explicit CWatermarkInfo(Qvpf::IDeviceModelMgr* manager);
    virtual ~CWatermarkInfo();

    // Decodes the settings into the embedded record and copies it whole into *record. False at the first
    // setting that cannot be read or holds a keyword outside its table, with *record untouched; also false for
    // a font that is not exactly a LOGFONTW. A text longer than its field is cut at a character boundary; a
    // picture path longer than its field is left empty (a cut path would name another file).
    bool BuildWatermarkRecord(WatermarkRecord* record);
    // Writes every field of the embedded record into its setting, each write on its own; true when at least
    // one was written.
    bool StoreWatermarkRecord();
    // Formats now by "wmTimeFormat" into the 65 units of buffer (cut at a character boundary), with the
    // conventions of the user's locale; the process's own locale is left as it is. False for a format that
    // cannot be read or is not in the table.
    bool FormatTimeStamp(WCHAR* buffer);

    // The embedded record, which StoreWatermarkRecord writes; callers copy a record in before storing.
    WatermarkRecord& Record() { return record_; }

private:
    Qvpf::IDeviceModelMgr* manager_;
    WatermarkRecord record_;
};

// The time-stamp text of one format (0 to 7) for a local time, in the user's locale: what FormatTimeStamp writes,
// without the cut. Empty for a format outside the table.
std::u16string FormatWatermarkTime(int timeFormat, const SYSTEMTIME& local, int offsetMinutes);

}  // namespace Qvui
