// "qvhost rkq" as the program sees it: its texts, and the module libqvhostrkq.so beside the program that
// carries the command's work (RkqCommand.cpp) with the print-file reader and its drawing libraries.
#include <string>

#include "host/Command.h"
#include "host/ModuleCommand.h"

namespace qvhost {
namespace {

const std::string kUsage =
    "usage: qvhost rkq dump FILE [--data] [--pixels]\n"
    "       qvhost rkq render FILE -o DIR [--dpi N] [--printer NAME | --page WxH]\n"
    "dump writes one line per item of the print file in stream order: its job-control header, identification\n"
    "and trailer lines, every operator with its operands, image headers and glyph records. --data lists blocks,\n"
    "glyph rows and outlines in full; --pixels adds the CRC-32 of each image's decoded pixels. Exit code 1 with\n"
    "the offset and the reason when the file does not decode; the lines before the fault stay.\n"
    "render draws every physical page into DIR/page-NNN.png (8-bit RGB on white paper) and lists the files.\n"
    "The sheet size comes from the page set-up: a custom size, the paper records of the printer's render\n"
    "description (--printer), or --page WxH in millimetres. The resolution is --dpi, else the job's own.\n";

int Run(const Args& args) { return RunModuleCommand("libqvhostrkq.so", "QvHostRkqCommand", args); }

Registration reg({"rkq", "decode an RKQ print file: dump its items, render its pages", kUsage, Run});

}  // namespace
}  // namespace qvhost
