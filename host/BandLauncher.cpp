// "qvhost band" as the program sees it: its texts, and the module libqvhostband.so beside the program that
// carries the command's work (BandCommand.cpp) with band compression, libjpeg and libpng.
#include <string>

#include "host/Command.h"
#include "host/ModuleCommand.h"

namespace qvhost {
namespace {

const std::string kUsage =
    "usage: qvhost band IMAGE [--gray] [--method row|jpeg|codec6|codec7] [--rop HEX] [--codec LIBRARY] [-o OUT]\n"
    "Makes the image band that the raster output would send from a PNG or PNM (P5, P6) image and compresses it\n"
    "as the rendering plug-in does for the requested method (default row), printing\n"
    "'method M format F bytes N' for the image header. The band holds 24-bit pixels stored blue, green, red\n"
    "(format 4), with --gray one ink byte a pixel, 0 white and 255 black (format 3), and for the codec methods\n"
    "1-bit pixels (format 10, a dark pixel is 1). The raster operation is source copy (kind 2, code CC) unless\n"
    "--rop gives another ternary code. --codec names the compression library for codec6 and codec7 (default:\n"
    "the stand-in beside qvhost). -o OUT writes the bytes that follow the image header. Exit code 1 for an image\n"
    "that cannot be read, is damaged, or makes a band of more than 1 GiB.\n";

int Run(const Args& args) { return RunModuleCommand("libqvhostband.so", "QvHostBandCommand", args); }

Registration reg({"band", "compress an image as a raster band of the rendering plug-in", kUsage, Run});

}  // namespace
}  // namespace qvhost
