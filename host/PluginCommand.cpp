// "qvhost plugin": a printer's rendering plug-in loaded and enabled as the print core does it, and what the core
// sees of it, one "name value" pair per line:
//   GetInfo.signature, GetInfo.version, GetInfo.helpers      the GetInfo answers, in hexadecimal
//   EnableDriver.version, EnableDriver.hooks                  the DDI version and the number of hook entries
//   hook.N NAME                                               the hook table in order (N from 1)
//   DriverDMS 0xFLAGS                                         the surface's HOOK_ flags
//   GDIINFO.MEMBER VALUE, DEVINFO.MEMBER VALUE                every member of the enabled PDEV's records
//   paper.input.FIELD, paper.output.FIELD                     the render record's two papers
//   printable.FIELD                                           the printable area (tenths of a millimetre)
//   adjustment.FIELD                                          the GetPDEVAdjustment sizes (device pixels)
//   fonts.*, font.N.FIELD (--fonts)                           the device fonts, published or not
//   substitute.N.face, substitute.N.code (--substitute)       each face asked for and its code, or none
// Names never hold a space; texts of the records are quoted (Quoted). FEATURE=OPTION pairs are set into the job's DEVMODE first, without the constraint
// rules, as an application's DEVMODE would carry them.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/RenderSide.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/entry/DdiHooks.h"
#include "render/fonts/DeviceFontListing.h"
#include "render/fonts/FontSubstitution.h"
#include "render/paper/PaperRecords.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"

namespace qvhost {
namespace {

// Always ten characters, zero-padded with upper-case digits, so 0x500 is written 0x00000500; with
// the terminator that is 11 of the 16 bytes. A negative HRESULT passed here converts to its
// unsigned form and keeps its usual look, such as 0x80004001.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// The value is written as it comes, so a text that may hold spaces or line breaks has to be quoted
// by the caller, as Text and ListPaper do, or the one-pair-per-line form is lost.
void Line(const std::string& name, const std::string& value) { std::cout << name << " " << value << "\n"; }
// Taking long long lets the integer members of the records share one overload: a BYTE such as
// lfItalic comes out as a number and not as a character, a bool as 0 or 1, and signed members keep
// their sign.
void Line(const std::string& name, long long value) { Line(name, std::to_string(value)); }

// Reads a fixed-size array that may be full to its last element and so have no terminator. The
// capacity counts WCHARs, not bytes: "Arial" in an array of 32 stops at the zero after 5, and a
// full array stops at 32.
std::string Text(const WCHAR* text, size_t capacity)
{
    // The bound is tested before the element, so text[capacity] is never read.
    size_t length = 0;
    while (length < capacity && text[length]) ++length;
    return Quoted(Qvpf::WideToUtf8(std::u16string(text, length)));
}

// Calls the plug-in's own GetInfo and EnableDriver, not the device's stored results, except for
// the hook flags in the last line. A call that fails is written as "failed" and the listing goes
// on; nothing here changes the command's exit code.
void ListInfo(qvp::PrintDevice& device)
{
    IPrintOemUni3* plugIn = device.PlugIn();
    // The three queries share this buffer, and it is printed only after the query of the same line
    // succeeded, so a failed query cannot show the previous answer.
    DWORD value = 0, needed = 0;
    const struct {
        DWORD mode;
        const char* name;
    } modes[] = {{OEMGI_GETSIGNATURE, "GetInfo.signature"},
                 {OEMGI_GETVERSION, "GetInfo.version"},
                 {OEMGI_GETREQUESTEDHELPERINTERFACES, "GetInfo.helpers"}};
    for (const auto& m : modes)
        Line(m.name, SUCCEEDED(plugIn->GetInfo(m.mode, &value, sizeof value, &needed)) ? Hex(value) : "failed");

    // Zeroed so that a plug-in that succeeds without filling the table shows a count of 0 and a
    // null hook pointer, not leftover stack bytes.
    DRVENABLEDATA table{};
    if (FAILED(plugIn->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof table, &table))) {
        Line("EnableDriver", "failed");
    } else {
        Line("EnableDriver.version", Hex(table.iDriverVersion));
        Line("EnableDriver.hooks", table.c);
        // The count alone is not enough to read the table: with a null pdrvfn the count is still
        // printed above, but no hook line follows.
        for (ULONG i = 0; i < table.c && table.pdrvfn; ++i) {
            const char* name = Qvrend::HookName(table.pdrvfn[i].iFunc);
            // An index that HookName does not know is still listed, by its number: an iFunc of 200
            // without a name in third place would give "hook.3 index-200".
            Line("hook." + std::to_string(i + 1), name ? name : "index-" + std::to_string(table.pdrvfn[i].iFunc));
        }
    }
    Line("DriverDMS", Hex(device.HookFlags()));
}

// The names of the second and third lines differ only in the case of the last letter, so whoever
// reads the output must compare names with case. The numbers are the record's raw integers, not
// scaled.
void ListColor(const std::string& name, const CIECHROMA& c)
{
    Line(name + ".x", c.x);
    Line(name + ".y", c.y);
    Line(name + ".Y", c.Y);
}

// Version and flag members are written in hexadecimal, where single bits can be read off, and
// counts and sizes in decimal, with no unit conversion. The members are named by hand, so a member
// is shown only if it has its own line here.
void ListGdiInfo(const GDIINFO& g)
{
    const std::string p = "GDIINFO.";
    Line(p + "ulVersion", Hex(g.ulVersion));
    Line(p + "ulTechnology", g.ulTechnology);
    Line(p + "ulHorzSize", g.ulHorzSize);
    Line(p + "ulVertSize", g.ulVertSize);
    Line(p + "ulHorzRes", g.ulHorzRes);
    Line(p + "ulVertRes", g.ulVertRes);
    Line(p + "cBitsPixel", g.cBitsPixel);
    Line(p + "cPlanes", g.cPlanes);
    Line(p + "ulNumColors", g.ulNumColors);
    Line(p + "flRaster", Hex(g.flRaster));
    Line(p + "ulLogPixelsX", g.ulLogPixelsX);
    Line(p + "ulLogPixelsY", g.ulLogPixelsY);
    Line(p + "flTextCaps", Hex(g.flTextCaps));
    Line(p + "ulDACRed", g.ulDACRed);
    Line(p + "ulDACGreen", g.ulDACGreen);
    Line(p + "ulDACBlue", g.ulDACBlue);
    Line(p + "ulAspectX", g.ulAspectX);
    Line(p + "ulAspectY", g.ulAspectY);
    Line(p + "ulAspectXY", g.ulAspectXY);
    Line(p + "xStyleStep", g.xStyleStep);
    Line(p + "yStyleStep", g.yStyleStep);
    Line(p + "denStyleStep", g.denStyleStep);
    Line(p + "ptlPhysOffset.x", g.ptlPhysOffset.x);
    Line(p + "ptlPhysOffset.y", g.ptlPhysOffset.y);
    Line(p + "szlPhysSize.cx", g.szlPhysSize.cx);
    Line(p + "szlPhysSize.cy", g.szlPhysSize.cy);
    Line(p + "ulNumPalReg", g.ulNumPalReg);
    const COLORINFO& c = g.ciDevice;
    ListColor(p + "ciDevice.Red", c.Red);
    ListColor(p + "ciDevice.Green", c.Green);
    ListColor(p + "ciDevice.Blue", c.Blue);
    ListColor(p + "ciDevice.Cyan", c.Cyan);
    ListColor(p + "ciDevice.Magenta", c.Magenta);
    ListColor(p + "ciDevice.Yellow", c.Yellow);
    ListColor(p + "ciDevice.AlignmentWhite", c.AlignmentWhite);
    Line(p + "ciDevice.RedGamma", c.RedGamma);
    Line(p + "ciDevice.GreenGamma", c.GreenGamma);
    Line(p + "ciDevice.BlueGamma", c.BlueGamma);
    Line(p + "ciDevice.MagentaInCyanDye", c.MagentaInCyanDye);
    Line(p + "ciDevice.YellowInCyanDye", c.YellowInCyanDye);
    Line(p + "ciDevice.CyanInMagentaDye", c.CyanInMagentaDye);
    Line(p + "ciDevice.YellowInMagentaDye", c.YellowInMagentaDye);
    Line(p + "ciDevice.CyanInYellowDye", c.CyanInYellowDye);
    Line(p + "ciDevice.MagentaInYellowDye", c.MagentaInYellowDye);
    Line(p + "ulDevicePelsDPI", g.ulDevicePelsDPI);
    Line(p + "ulPrimaryOrder", g.ulPrimaryOrder);
    Line(p + "ulHTPatternSize", g.ulHTPatternSize);
    Line(p + "ulHTOutputFormat", g.ulHTOutputFormat);
    Line(p + "flHTFlags", Hex(g.flHTFlags));
    Line(p + "ulVRefresh", g.ulVRefresh);
    Line(p + "ulBltAlignment", g.ulBltAlignment);
    Line(p + "ulPanningHorzRes", g.ulPanningHorzRes);
    Line(p + "ulPanningVertRes", g.ulPanningVertRes);
    Line(p + "xPanningAlignment", g.xPanningAlignment);
    Line(p + "yPanningAlignment", g.yPanningAlignment);
    Line(p + "cxHTPat", g.cxHTPat);
    Line(p + "cyHTPat", g.cyHTPat);
    // The halftone pattern pointers are reduced to "set" or "none" because an address says nothing
    // to the reader and can differ between two runs of the same printer, which would spoil a
    // comparison of their output.
    Line(p + "pHTPatA", g.pHTPatA ? "set" : "none");
    Line(p + "pHTPatB", g.pHTPatB ? "set" : "none");
    Line(p + "pHTPatC", g.pHTPatC ? "set" : "none");
    Line(p + "flShadeBlend", Hex(g.flShadeBlend));
    Line(p + "ulPhysicalPixelCharacteristics", g.ulPhysicalPixelCharacteristics);
    Line(p + "ulPhysicalPixelGamma", g.ulPhysicalPixelGamma);
}

// The name is the prefix of the font's lines, which lets the three default fonts of DEVINFO share
// this code. The sign of lfHeight matters and is kept: a negative height measures the character, a
// positive one the cell.
void ListFont(const std::string& name, const LOGFONTW& f)
{
    Line(name + ".lfFaceName", Text(f.lfFaceName, LF_FACESIZE));
    Line(name + ".lfHeight", f.lfHeight);
    Line(name + ".lfWidth", f.lfWidth);
    Line(name + ".lfWeight", f.lfWeight);
    Line(name + ".lfItalic", f.lfItalic);
    Line(name + ".lfCharSet", f.lfCharSet);
    // This byte packs the pitch in its low bits and the family in its high four, which hexadecimal
    // keeps apart: a fixed-pitch font of the modern family is 0x00000031.
    Line(name + ".lfPitchAndFamily", Hex(f.lfPitchAndFamily));
}

void ListDevInfo(const DEVINFO& d)
{
    const std::string p = "DEVINFO.";
    Line(p + "flGraphicsCaps", Hex(d.flGraphicsCaps));
    ListFont(p + "lfDefaultFont", d.lfDefaultFont);
    ListFont(p + "lfAnsiVarFont", d.lfAnsiVarFont);
    ListFont(p + "lfAnsiFixFont", d.lfAnsiFixFont);
    Line(p + "cFonts", d.cFonts);
    Line(p + "iDitherFormat", d.iDitherFormat);
    Line(p + "cxDither", d.cxDither);
    Line(p + "cyDither", d.cyDither);
    // A palette handle is shown only as present or absent, since its value has no meaning outside
    // the process.
    Line(p + "hpalDefault", d.hpalDefault ? "set" : "none");
    Line(p + "flGraphicsCaps2", Hex(d.flGraphicsCaps2));
}

// Used for both papers of the render record, with the prefix telling them apart. The numbers are
// printed as the record holds them, without conversion.
void ListPaper(const std::string& name, const Qvrend::PaperRecord& paper)
{
    // The division turns the array's bytes into a count of WCHARs, which is what Text expects;
    // passing the plain sizeof would let it read past the end of a full name.
    Line(name + ".form", Text(paper.formName, sizeof paper.formName / sizeof paper.formName[0]));
    // The keyword is a narrow array that may lack a terminator, so its length is bounded by the
    // array's size.
    Line(name + ".keyword", Quoted(std::string(paper.keyword, strnlen(paper.keyword, sizeof paper.keyword))));
    Line(name + ".left", paper.left);
    Line(name + ".top", paper.top);
    Line(name + ".right", paper.right);
    Line(name + ".bottom", paper.bottom);
    Line(name + ".width", paper.width);
    Line(name + ".length", paper.length);
    Line(name + ".turned", paper.turned);
    Line(name + ".default", paper.defaultPaper);
}

// The render record of the enabled PDEV: its papers and printable area, and the adjustment sizes.
int ListPapers(qvp::PrintDevice& device)
{
    DEVOBJ* devobj = device.DevObj();
    Qvrend::RenderPdev* record = RenderRecordOf(device);
    // Without a record there are no papers to list, so the exit code is 1 and Run stops before the
    // fonts. What ListInfo, ListGdiInfo and ListDevInfo wrote before this stays on standard
    // output.
    if (!record) {
        std::cerr << "the plug-in's PDEV has no render record\n";
        return 1;
    }
    ListPaper("paper.input", record->inputPaper);
    ListPaper("paper.output", record->outputPaper);
    Qvrend::PrintableArea area{};
    // The area is computed here from the record and its user margins. A failure replaces the six
    // lines by a single "printable failed" and does not end the listing or change the exit code.
    if (Qvrend::ComputePrintableArea(record, &record->userMargins, &area)) {
        Line("printable.paperWidth", area.paperWidth);
        Line("printable.paperHeight", area.paperHeight);
        Line("printable.width", area.width);
        Line("printable.height", area.height);
        Line("printable.x", area.x);
        Line("printable.y", area.y);
    } else {
        Line("printable", "failed");
    }
    // Buffers of zeros, so that every size the plug-in answers is written into them.
    const struct {
        DWORD type;
        // The index in sizes of the first of the two numbers read for a kind: type 16 is read from
        // sizes[0] and sizes[1], type 8 from sizes[2] and sizes[3].
        int first;
        const char* names[2];
    } kinds[] = {{16, 0, {"adjustment.paperWidth", "adjustment.paperHeight"}},
                 {8, 2, {"adjustment.printableWidth", "adjustment.printableHeight"}}};
    for (const auto& k : kinds) {
        // Declared inside the loop, so the second query starts from zeros again and cannot show
        // numbers left by the first.
        LONG sizes[4] = {};
        BOOL done = FALSE;
        HRESULT hr = device.PlugIn()->GetPDEVAdjustment(devobj, k.type, sizes, sizeof sizes, &done);
        // When the call fails, both names carry its HRESULT in hexadecimal in place of a size, so
        // a value starting with 0x marks a failure and a plain decimal is a real answer.
        for (int i = 0; i < 2; ++i) Line(k.names[i], SUCCEEDED(hr) ? std::to_string(sizes[k.first + i]) : Hex(hr));
    }
    return 0;
}

// The device fonts of the enabled PDEV's record and the substitutions asked for.
int ListFonts(qvp::PrintDevice& device, bool fonts, const std::vector<std::string>& substitutes)
{
    // Returns before the record is looked up, so a plain listing ends with 0 here.
    if (!fonts && substitutes.empty()) return 0;
    Qvrend::RenderPdev* record = RenderRecordOf(device);
    // No message is needed: Run calls ListPapers first, which reports a missing record and ends
    // the command.
    if (!record) return 1;
    Qvrend::FontListingLines lines;
    if (fonts) Qvrend::ListDeviceFonts(record, &lines);
    int code = 0;
    // A substitution that fails sets the exit code to 1 but does not stop the others. The number
    // passed on is the place on the command line, counted from 1, so when the second of three
    // fails the third is still number 3.
    for (size_t i = 0; i < substitutes.size(); ++i) {
        const std::string& spec = substitutes[i];
        if (!Qvrend::ListSubstitution(record, static_cast<unsigned>(i + 1), spec, &lines)) {
            std::cerr << "the substitution of " << Quoted(spec) << " failed\n";
            code = 1;
        }
    }
    // The lines are gathered first and written only here, after any failure message of the loop
    // has gone to standard error.
    for (const auto& [name, value] : lines) Line(name, value);
    return code;
}

// Arguments are checked completely before the printer is touched. Then, inside the callback, the
// pairs are set, the device is opened over the resulting DEVMODE, and the listings run in a fixed
// order; the callback's result is passed back as the command's result.
int Run(const Args& args)
{
    bool fonts = false;
    std::vector<std::string> substitutes;
    OptionReader reader;
    Args operands = reader.Flag("--fonts", &fonts)
                        .Texts("--substitute", "FACE[,bold][,italic]", &substitutes)
                        .Read(args, 0, Placement::Anywhere);
    // The parsed request is thrown away: this pass exists to reject a malformed FACE before
    // anything is loaded or printed. ListSubstitution later gets the original text again.
    for (const std::string& spec : substitutes) {
        Qvrend::SubstituteRequest request;
        if (!Qvrend::ParseSubstituteSpec(spec, &request))
            throw UsageError("--substitute takes FACE[,bold][,italic], not \"" + spec + "\"");
    }
    if (operands.empty()) throw UsageError("plugin needs a printer name");
    std::vector<FeaturePair> pairs;
    // The first operand is the printer and each later one must be a pair, so the printer's name
    // has to come before the pairs.
    for (size_t i = 1; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    const std::string printer = operands[0];

    return WithPrinterCore(printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn*, HANDLE,
                                        qvp::CoreKind kind) {
        // Checked before the pairs are set and the device is opened, because under the PostScript
        // core there is no rendering plug-in to list.
        if (kind != qvp::CoreKind::Unidrv) {
            std::cerr << "the printer's driver runs under the PostScript core, which loads no rendering plug-in\n";
            return 1;
        }
        // Must come before the device is opened: the pairs change the core's DEVMODE, and the
        // plug-in is enabled from that DEVMODE below.
        if (!SetFeaturePairs(bound.Manager(), pairs)) return 1;
        qvp::PrintCore& core = bound.Core();
        qvp::PrintDeviceOptions options;
        options.printer = qvp::ToUtf16(printer);
        // This is a pointer into the core's DEVMODE, not a copy, so the core has to stay alive and
        // its settings unchanged while the device is being opened with it.
        options.devmode = core.Devmode();
        options.devmodeSize = core.DevmodeSize();
        // The command only reads what enabling the plug-in gives; it starts no document and draws
        // no page, unlike the print command, which leaves this option at its default.
        options.spool = false;
        std::string error;
        // The device stays open until the callback returns, which the listings rely on: they read
        // its records and the plug-in's render record in place.
        auto device = qvp::PrintDevice::Open(options, &error);
        if (!device) {
            std::cerr << error << "\n";
            return 1;
        }
        ListInfo(*device);
        ListGdiInfo(device->GdiInfo());
        ListDevInfo(device->DevInfo());
        // Runs before ListFonts because it is the one that reports a missing render record; a
        // result other than 0 ends the command with that code.
        if (int code = ListPapers(*device)) return code;
        return ListFonts(*device, fonts, substitutes);
    });
}

Registration reg(
    {"plugin", "a printer's rendering plug-in as the print core loads it, and what the core sees",
     "usage: qvhost plugin PRINTER [FEATURE=OPTION ...] [--fonts] [--substitute FACE[,bold][,italic] ...]\n"
     "  loads the printer's rendering plug-in through its COM entry and enables it as the print core\n"
     "  does (DEVMODE, hook table, PDEV), with the FEATURE=OPTION pairs set into the job's DEVMODE, and\n"
     "  lists one \"name value\" pair per line: the GetInfo answers, the hook table in order, the\n"
     "  DriverDMS flags, every member of GDIINFO and DEVINFO, the input and output papers, the printable\n"
     "  area and the GetPDEVAdjustment sizes\n"
     "  --fonts: every device font of the PDEV, published or not, with its number, face, family and\n"
     "           key metrics\n"
     "  --substitute: the device font code that replaces the TrueType face (bold, italic), or none\n",
     Run});

}  // namespace
}  // namespace qvhost
