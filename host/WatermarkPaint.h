// "qvhost watermark PRINTER paint": the current watermark painted on the current paper, as a PNG picture of the
// page on the screen back-end, or as a PostScript or PCL XL page of the printer back-ends.
#pragma once

#include <string>

#include "host/Command.h"

namespace Qvpf {
class CDeviceModelMgr;
}

namespace qvhost {

enum class WatermarkOutput { Png, PostScript, PclXl };

// The output options of paint: exactly one of --png FILE, --ps FILE, --pclxl FILE among the arguments from
// `first` on; the other arguments are answered in order. Throws UsageError otherwise.
Args ReadWatermarkOutput(const Args& args, size_t first, WatermarkOutput* kind, std::string* file);

// Builds the record from the manager's watermark settings and paints it with the painter: on a white page of the
// current paper at the screen's resolution, in colour only while "wmPreviewInColor" is "On" (Png), or with the
// printer back-end at the public DEVMODE's resolution inside a page's set-up and end. Exit code 0, or 1 with the reason on stderr.
int PaintWatermark(Qvpf::CDeviceModelMgr& manager, WatermarkOutput kind, const std::string& file);

// The usage lines of paint, for the watermark command's help.
extern const char kWatermarkPaintUsage[];

}  // namespace qvhost
