// "qvhost color": the colour state that a job of the printer with the given settings would have, built by the
// render side's own set-up over a plug-in PDEV and render record made as a PDEV makes them, and what each of its
// transforms makes of the given colours.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/RenderSide.h"
#include "render/color/ColorConversion.h"
#include "render/color/ColorSetup.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/job/JobOptions.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace qvhost {
namespace {

// The parsed command line. The pairs and colours keep the order in which they were typed, which is
// also the order in which the colours are printed.
struct Request {
    std::string printer;
    std::vector<FeaturePair> pairs;
    std::vector<uint32_t> colors;  // 0xRRGGBB
    std::string convert;           // "text", "graphics", "image" or empty
};

// Length and digits are checked before the conversion because std::stoul would also take blanks, a
// sign or a 0x prefix and would stop quietly at a wrong character. Six digits fit 32 bits, so it
// cannot overflow: "FF8000" gives 0xFF8000.
uint32_t ReadColor(const std::string& text)
{
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw UsageError("a colour is six hexadecimal digits RRGGBB, not \"" + text + "\"");
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
}

// The first argument is the printer; the others are told apart by their form and may be mixed
// freely. A word with "=" is a pair and what remains must be a colour, so an unknown option such
// as "--foo" is reported as a bad colour. If --convert is repeated, the last one holds.
Request Parse(const Args& args)
{
    if (args.empty()) throw UsageError("color needs a printer name");
    Request request;
    request.printer = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--convert") {
            if (++i >= args.size()) throw UsageError("--convert needs text, graphics or image");
            if (args[i] != "text" && args[i] != "graphics" && args[i] != "image")
                throw UsageError("--convert takes text, graphics or image, not \"" + args[i] + "\"");
            request.convert = args[i];
        } else if (args[i].find('=') != std::string::npos) request.pairs.push_back(ReadFeaturePair(args[i]));
        else request.colors.push_back(ReadColor(args[i]));
    }
    return request;
}

// Pads with zeros to the given number of digits but never cuts: Hex(0xA, 2) is "0A" and
// Hex(0x12345, 4) is "12345". The buffer holds the 8 digits of the largest value.
std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Pixels are blue, green, red.
uint32_t FromPixel(const uint8_t p[3]) { return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }

// Shows the effect of each transform by itself: all of them start from the given colour, not from
// the result of the one before, so the lines are not the steps of a chain.
void ShowColor(const Qvrend::ColorState& state, uint32_t color)
{
    // The casts keep the low byte, which turns 0xRRGGBB into blue, green, red: 0x112233 becomes
    // 33, 22, 11. FromPixel reverses this for printing.
    const uint8_t in[3] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    std::cout << "color " << Hex(color, 6) << "\n";
    // Each call works on a fresh copy of the input, since the conversions below write their result
    // over their source.
    auto line = [&](const char* name, auto convert) {
        uint8_t out[3] = {in[0], in[1], in[2]};
        convert(out);
        std::cout << name << " " << Hex(FromPixel(out), 6) << "\n";
    };
    // A null pointer means the state has no such transform, and its line is left out instead of
    // repeating the colour unchanged. The two helpers after this one follow the same rule.
    auto transform = [&](const char* name, const Qvrend::ColorTransform* t) {
        if (t) line(name, [&](uint8_t* p) { Qvrend::ApplyTransform(t, p, p, 1); });
    };
    auto adjustment = [&](const char* name, const Qvrend::AdjustmentMatrix* m) {
        if (m) line(name, [&](uint8_t* p) { Qvrend::ApplyAdjustmentMatrix(m, p, p, 1); });
    };
    auto gray = [&](const char* name, const Qvrend::GrayAdjustment* g) {
        if (g)
            line(name, [&](uint8_t* p) {
                for (int i = 0; i < 3; ++i) p[i] = Qvrend::ApplyGrayAdjustment(*g, p[i]);
            });
    };
    // The usage text promises the lines in this order, so a change here needs the same change
    // there.
    transform("temperature", state.temperature);
    transform("monitor-profile", state.monitorProfile);
    transform("image-profile", state.imageProfile);
    adjustment("text-adjustment", state.textAdjust);
    adjustment("graphics-adjustment", state.graphicsAdjust);
    adjustment("image-adjustment", state.imageAdjust);
    gray("text-gray", state.textGray);
    gray("graphics-gray", state.graphicsGray);
    if (state.dualColor)
        line("dual-color", [&](uint8_t* p) { Qvrend::ApplyDualColorTable(state.dualColor, p, p, 1); });
}

// The colour through the conversions of the kind, as a drawing of a page in automatic colour gets it: "KIND
// RRGGBB", or "KIND gray HH" for a gray ink value (00 white, FF black); false when the conversion fails.
bool ShowConversion(Qvrend::ColorState& state, Qvrend::RenderPdev* record, const std::string& kind, uint32_t color)
{
    const uint8_t in[3] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)};
    uint8_t out[3] = {};
    // Set again for each colour, so that a conversion starts from the same page mode whatever was
    // converted before it.
    record->pageColorMode = 0;
    int result = 0;
    if (kind == "image") {
        // The image path needs its preparation first, here for one 24-bit pixel under source copy
        // (CC); if that fails the conversion is not tried.
        if (Qvrend::PrepareImageConversion(&state, nullptr, record, nullptr, 1, 1, 24, 2, 0xCC) != 0) return false;
        result = Qvrend::ConvertImageColors(record, &state, in, out, 1, 1, nullptr, nullptr, 0, 4, 24, 0);
    } else {
        // Every kind but "image" and "text" is handled as graphics here; Parse has already limited
        // the kind to the three words.
        const int which = kind == "text" ? Qvrend::kConvertText : Qvrend::kConvertGraphics;
        result = Qvrend::ConvertBrushBitmap(&state, 0, record, in, out, 1, 1, which, 0);
    }
    // A gray result is a single ink byte, so out[0] alone is read, and a value of 80 prints as
    // "text gray 80". For a colour all three bytes are put together. Any other result counts as a
    // failure and prints nothing.
    if (result == Qvrend::kConvertedGray) std::cout << kind << " gray " << Hex(out[0], 2) << "\n";
    else if (result == Qvrend::kConvertedColor) std::cout << kind << " " << Hex(FromPixel(out), 6) << "\n";
    else return false;
    return true;
}

// The work happens inside the callback, which gets the manager with the pairs already set, and the
// callback's answer becomes the exit code. The order is fixed: the device object and its render
// record, then the job options, then the colour state, which is built from that record.
int Run(const Args& args)
{
    const Request request = Parse(args);
    return WithRenderManager(request.printer, request.pairs,
                             [&](Qvpf::CDeviceModelMgrDdm& ddm, Qvpf::CDeviceDescription_PlugIn* description,
                                 HANDLE printer) {
                                 Qvrend::COemPDEVUni pdev(printer, description);
                                 pdev.AttachDataManager(&ddm);
                                 Qvrend::RenderPdev* record = AttachRenderRecord(pdev, printer);
                                 // The exit code is 1 here without a message from this function.
                                 if (!record) return 1;
                                 // The job options come first, as at a job's first page: they choose the dual colour.
                                 if (Qvrend::LoadJobOptions(record, Qvrend::GetSpecVersion(record), nullptr,
                                                            nullptr) != 0) {
                                     std::cerr
                                         << "the job options cannot be loaded: the duplex setting is not 1, 2 or 3\n";
                                     return 1;
                                 }
                                 Qvrend::ColorState* state = nullptr;
                                 const int result =
                                     Qvrend::InitColorConversion(&state, record, nullptr, nullptr, printer);
                                 if (result != 0) {
                                     std::cerr << "the colour state cannot be built (" << result << ")\n";
                                     return 1;
                                 }
                                 std::cout << "flags 0x" << Hex(state->setupFlags, 4) << "\n";
                                 int status = 0;
                                 for (uint32_t color : request.colors) {
                                     ShowColor(*state, color);
                                     // The transform lines of a colour are already printed when
                                     // its conversion fails. The loop is left with break, not
                                     // return, so that the state is still freed; the remaining
                                     // colours are skipped.
                                     if (!request.convert.empty() &&
                                         !ShowConversion(*state, record, request.convert, color)) {
                                         std::cerr << "the colour cannot be converted: a colour setting cannot be "
                                                      "read\n";
                                         status = 1;
                                         break;
                                     }
                                 }
                                 // Must come before the end of the callback, where the device
                                 // object that the render record was attached to is destroyed.
                                 Qvrend::FreeColorConversion(state);
                                 return status;
                             });
}

// The text below states what Run and ShowColor do, including the order of the lines and the exit
// codes, so it has to change together with them.
Registration reg(
    {"color", "the colour state a job of a printer would have, and what it makes of colours",
     "usage: qvhost color PRINTER [FEATURE=OPTION ...] [--convert text|graphics|image] [RRGGBB ...]\n"
     "  Builds the colour state of a job with the printer's current settings and the FEATURE=OPTION\n"
     "  pairs (set without the constraint rules), as the render side builds it before the first page,\n"
     "  after the job options (which choose the dual colour).\n"
     "  Prints \"flags 0xXXXX\", the set-up flags (hexadecimal), then for each colour a line\n"
     "  \"color RRGGBB\" and one \"NAME RRGGBB\" line for each transform that was built, in this order:\n"
     "  temperature, monitor-profile, image-profile, text-adjustment, graphics-adjustment,\n"
     "  image-adjustment, text-gray, graphics-gray (the gray adjustment on each byte), dual-color.\n"
     "  A profile that cannot be used is left out, as a job does when its warning is answered OK.\n"
     "  With --convert KIND, each colour then goes through the conversions of text, graphics or\n"
     "  images on a page in automatic colour: a line \"KIND RRGGBB\", or \"KIND gray HH\" for a gray ink\n"
     "  value (hexadecimal, 00 white, FF black).\n"
     "  Exit code 0, 1 for a bad printer or pair, job options that cannot be loaded, a state that\n"
     "  cannot be built or a colour that cannot be converted, 2 on a usage error.\n",
     Run});

}  // namespace
}  // namespace qvhost
