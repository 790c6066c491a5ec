// "qvhost devmode": a printer's DEVMODE as the core and the plug-ins build it. "default" writes the printer's
// default DEVMODE (public part, core part, the plug-in's private part); "show" lists a DEVMODE's public fields
// and its private part's header and values by feature; "convert" and "merge" take a DEVMODE file as an
// application's document would bring it and run the plug-in's DevMode operations on it.
//
// The core loads the printer's user-interface plug-in and calls its DevMode entry as it does on Windows.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/settings/DevmodeHandler.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"

namespace qvhost {
namespace {

// Translates between two separate enumerations of the same idea. Anything other than Unidrv
// becomes PostScript, so a further kind would need a case here.
Qvpf::CoreKind FrameworkCore(qvp::CoreKind kind)
{
    return kind == qvp::CoreKind::Unidrv ? Qvpf::CoreKind::Unidrv : Qvpf::CoreKind::PostScript;
}

// Replaces the file at path with the given bytes. An existing file is emptied on opening, so
// callers come here when the result is complete.
void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may be written out just now, and a full disk
    // would show up at this point.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The plug-in's side of one printer: the user-interface plug-in's object the core calls.
struct PlugInSide {
    // The manager and the printer handle are borrowed from Run's callback, while plugIn is owned.
    // The object must not outlive that callback.
    BoundManager& bound;
    HANDLE printer;
    qvp::CoreKind kind;
    // Null when the printer has no such plug-in; Run tests this before calling a function that
    // uses it.
    std::unique_ptr<qvp::UiPlugIn> plugIn;

    // The printer's default DEVMODE as the core builds it with the plug-in.
    bool Default(const std::string& deviceName, std::vector<BYTE>* devmode)
    {
        std::string error;
        *devmode = bound.Core().DefaultDevmodeWith(plugIn->Object(), printer, qvp::ToUtf16(deviceName), &error);
        // An empty result is the failure signal. The reason is printed here, so callers return
        // without a message of their own.
        if (devmode->empty()) std::cerr << error << "\n";
        return !devmode->empty();
    }
};

// The public fields within the DEVMODE's dmSize, one per line.
void ShowPublic(std::ostream& out, const DEVMODEW* dm)
{
    // A device name may fill its whole field with no terminator. Copying exactly CCHDEVICENAME
    // characters into a string adds one, and the next line can then cut at the first NUL without
    // reading beyond the field.
    std::u16string device(dm->dmDeviceName, dm->dmDeviceName + CCHDEVICENAME);
    device.resize(std::char_traits<char16_t>::length(device.c_str()));
    out << "public part (" << dm->dmSize << " bytes, driver data " << dm->dmDriverExtra << " bytes)\n";
    out << "  dmDeviceName=" << qvp::ToUtf8(device) << "\n";
    // The stream keeps its number base, so hex is switched back to decimal before the next values.
    out << "  dmSpecVersion=0x" << std::hex << dm->dmSpecVersion << " dmDriverVersion=0x" << dm->dmDriverVersion
        << std::dec << "\n";
    // Describes a field by name, offset and size, so one loop can print them all. The macro below
    // derives the three from the structure itself.
    struct Field {
        const char* name;
        size_t offset;
        size_t size;
    };
#define QV_FIELD(f)                                    \
    {                                                  \
#f, offsetof(DEVMODEW, f), sizeof(DEVMODEW::f) \
    }
    // The entries must stay in ascending offset order, because the loop stops at the first one
    // that does not fit.
    static constexpr Field kFields[] = {
        QV_FIELD(dmFields),       QV_FIELD(dmOrientation), QV_FIELD(dmPaperSize),  QV_FIELD(dmPaperLength),
        QV_FIELD(dmPaperWidth),   QV_FIELD(dmScale),       QV_FIELD(dmCopies),     QV_FIELD(dmDefaultSource),
        QV_FIELD(dmPrintQuality), QV_FIELD(dmColor),       QV_FIELD(dmDuplex),     QV_FIELD(dmYResolution),
        QV_FIELD(dmTTOption),     QV_FIELD(dmCollate),     QV_FIELD(dmNup),        QV_FIELD(dmICMMethod),
        QV_FIELD(dmICMIntent),    QV_FIELD(dmMediaType),   QV_FIELD(dmDitherType),
    };
#undef QV_FIELD
    const BYTE* bytes = reinterpret_cast<const BYTE*>(dm);
    for (const Field& f : kFields) {
        // An older or shorter DEVMODE ends early, and bytes after dmSize are not public fields.
        // With dmSize 102, dmCollate at offset 100 with 2 bytes still fits, and the listing stops
        // at dmNup.
        if (f.offset + f.size > dm->dmSize) break;
        int64_t value = 0;
        if (f.size == 2) {
            // The two-byte fields are signed, so a print quality of -4 is shown as -4 and not as
            // 65532.
            int16_t v;
            std::memcpy(&v, bytes + f.offset, 2);
            value = v;
        } else {
            // The other listed fields are four bytes wide and unsigned; a 64-bit value holds both
            // kinds without loss.
            uint32_t v;
            std::memcpy(&v, bytes + f.offset, 4);
            value = v;
        }
        out << "  " << f.name << "=";
        // dmFields is a bit mask, which is easier to read in hexadecimal.
        if (std::strcmp(f.name, "dmFields") == 0) out << "0x" << std::hex << value << std::dec << "\n";
        else out << value << "\n";
    }
    // Handled apart from the table because it is text. The whole field has to lie within dmSize,
    // as part of it might end without a terminator.
    if (offsetof(DEVMODEW, dmFormName) + sizeof(dm->dmFormName) <= dm->dmSize) {
        std::u16string form(dm->dmFormName, dm->dmFormName + CCHFORMNAME);
        form.resize(std::char_traits<char16_t>::length(form.c_str()));
        out << "  dmFormName=" << qvp::ToUtf8(form) << "\n";
    }
}

// Lists a DEVMODE to out and returns the exit code. Errors go to the error stream, so they never
// mix with a listing that is saved to a file.
int Show(PlugInSide& side, std::vector<BYTE>& devmode, std::ostream& out)
{
    // Runs before a field is read, since the sizes inside a file need not match its length. An
    // empty text means no fault.
    const std::string fault = qvp::PrintCore::DevmodeSizeFault(reinterpret_cast<const DEVMODEW*>(devmode.data()),
                                                               static_cast<DWORD>(devmode.size()));
    if (!fault.empty()) {
        std::cerr << "not a DEVMODE: " << fault << "\n";
        return 1;
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    ShowPublic(out, dm);
    const Qvpf::CoreKind core = FrameworkCore(side.kind);
    // A DEVMODE without this plug-in's part is no error: the public part has been listed, so the
    // result is 0.
    auto part = Qvpf::FindOEMDevmode(dm, devmode.size(), core);
    if (!part) {
        out << "no private part of this plug-in\n";
        return 0;
    }
    const Qvpf::OemDevmodeHeader h = part->ReadHeader();
    WORD stamp = 0;
    // The stamp is copied from its byte offset in the part, which works whatever the alignment
    // there.
    std::memcpy(&stamp, part->data + Qvpf::kLayoutStampOffset, sizeof(stamp));
    out << std::hex << std::setfill('0');
    out << "private part (" << std::dec << part->size << " bytes)\n" << std::hex;
    // setw holds for one value and is repeated, whereas the fill character and base persist until
    // reset. A signature of 0x1a is thus padded to 0000001a.
    out << "  size=" << std::dec << h.size << " signature=0x" << std::hex << std::setw(8) << h.signature
        << " version=0x" << std::setw(8) << h.version << "\n";
    out << "  size2=" << std::dec << h.size2 << " signature2=0x" << std::hex << std::setw(8) << h.signature2
        << " version2=0x" << std::setw(8) << h.version2 << "\n";
    // The model id is still printed in hex from the line above. The int() casts make the flags
    // appear as numbers even where they are byte-sized.
    out << "  modelId=0x" << h.modelId << " InitialSyncPending=" << std::dec << int(h.initialSyncPending)
        << " LocalePaperIsLetter=" << int(h.localePaperIsLetter) << " layoutStamp=0x" << std::hex << std::setw(4)
        << stamp << std::dec << std::setfill(' ') << "\n";
    // A handler of the plug-in's kind reads the values by the printer's layout.
    auto handler = std::make_unique<Qvpf::CDevmodeHandler>(side.printer, Qvpf::DevmodeCaller::UserInterface, core);
    // The layout comes from the printer and not from the DEVMODE, so a file is read by the rules
    // of the named printer.
    if (!handler->EnsureValuesLayout(side.printer)) {
        std::cerr << "the printer's values layout cannot be read\n";
        return 1;
    }
    // The layout belongs to handler, which therefore has to live until the loop below is done.
    Qvpf::CPreservation_Devmode& layout = handler->ValuesLayout();
    // In the order the values lie in the part.
    std::vector<std::pair<DWORD, std::string>> order;
    // A feature for which the layout has no value object has no place in the part and is skipped.
    for (const std::string& name : layout.GetFeatureNames())
        if (Qvpf::CFeatureOnDevmode* value = layout.FindValueObject(name.c_str()))
            order.emplace_back(value->GetOffset(), name);
    // Pairs compare by offset first and then by name, so the order is the same on each run even if
    // offsets are equal.
    std::sort(order.begin(), order.end());
    out << "values\n";
    for (const auto& [offset, name] : order) {
        // A password or pass code is never shown; that it is kept is all the listing says.
        if (layout.FindValueObject(name.c_str())->GetItem().flags & Qvpf::kItemEncrypt) {
            out << "  " << name << "=(protected)\n";
            continue;
        }
        const char* text = nullptr;
        // A value that cannot be read gets a line with its offset, and the listing continues with
        // exit code 0.
        if (layout.GetDevmodeValue(dm, devmode.size(), core, name.c_str(), &text) == S_OK && text)
            out << "  " << name << "=" << text << "\n";
        else out << "  " << name << " cannot be read at offset " << offset << "\n";
    }
    return 0;
}

// Converts (and merges) a DEVMODE file as the core does for an application's DEVMODE: the core's conversion
// brings it to this core's layout, the plug-in converts its private part into a copy of the default and, for a
// merge, merges it.
int ConvertOrMerge(PlugInSide& side, const std::string& printerName, bool merge, const std::string& inPath,
                   const std::string& outPath)
{
    // The input is read completely before the output is opened, so both may be the same file.
    std::vector<BYTE> input = ReadDevmodeFile(inPath);
    // error explains an empty result, while note accompanies a successful one and does not change
    // the exit code.
    std::string error, note;
    std::vector<BYTE> result =
        side.bound.Core().TakeInDevmodeWith(side.plugIn->Object(), side.printer, qvp::ToUtf16(printerName),
                                            reinterpret_cast<const DEVMODEW*>(input.data()),
                                            static_cast<DWORD>(input.size()), merge, &error, &note);
    // Returning here, before WriteBytes, leaves an existing output file as it was.
    if (result.empty()) {
        std::cerr << inPath << " " << error << "; nothing is written\n";
        return 1;
    }
    if (!note.empty()) std::cerr << inPath << " " << note << "\n";
    WriteBytes(outPath, result);
    return 0;
}

// Checks action, operand count and -o before the printer is opened, so a usage error does not
// depend on the printer.
int Run(const Args& all)
{
    std::string outPath;
    OptionReader reader;
    reader.Text("-o", "FILE", &outPath);
    Args args = reader.Read(all, 0, Placement::Anywhere);
    if (args.size() < 2) throw UsageError("devmode needs a printer name and default, show, convert or merge");
    const std::string& printer = args[0];
    const std::string& action = args[1];
    if (action == "default" || action == "show") {
        // The count includes printer and action: show may have one more operand, its file, and
        // default none.
        if (args.size() > (action == "show" ? 3u : 2u)) throw UsageError(action + " takes no further operand");
    } else if (action == "convert" || action == "merge") {
        if (args.size() != 3) throw UsageError(action + " needs one input DEVMODE file");
        // The converted DEVMODE is binary and is always written to a file, so convert and merge
        // insist on -o.
        reader.Require("-o");
    } else {
        throw UsageError("unknown devmode action \"" + action + "\": default, show, convert or merge");
    }
    return WithPrinterCore(printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn*, HANDLE handle,
                                        qvp::CoreKind kind) {
        std::string error;
        // Created once per run and held by side until the callback returns, because both building
        // and converting call into it.
        PlugInSide side{bound, handle, kind, qvp::UiPlugIn::ForPrinter(handle, &error)};
        if (!side.plugIn) {
            std::cerr << "\"" << printer << "\" has no user-interface plug-in to build its DEVMODE"
                      << (error.empty() ? std::string() : ": " + error) << "\n";
            return 1;
        }
        if (action == "convert" || action == "merge")
            return ConvertOrMerge(side, printer, action == "merge", args[2], outPath);
        std::vector<BYTE> devmode;
        // A file given to show replaces the printer's default. Otherwise the default is built, and
        // its failure has already been reported.
        if (action == "show" && args.size() == 3) devmode = ReadDevmodeFile(args[2]);
        else if (!side.Default(printer, &devmode)) return 1;
        if (action == "default") {
            if (outPath.empty()) {
                std::cout.write(reinterpret_cast<const char*>(devmode.data()),
                                static_cast<std::streamsize>(devmode.size()));
                // The state of the stream becomes the exit code, so a failed write is not taken
                // for success.
                return std::cout ? 0 : 1;
            }
            WriteBytes(outPath, devmode);
            return 0;
        }
        if (outPath.empty()) return Show(side, devmode, std::cout);
        // The listing is gathered in memory first. If Show fails, the output file is neither
        // created nor emptied.
        std::ostringstream text;
        int code = Show(side, devmode, text);
        if (code == 0) {
            const std::string s = text.str();
            WriteBytes(outPath, std::vector<BYTE>(s.begin(), s.end()));
        }
        return code;
    });
}

// Registers the command at program start, with its help text and Run as the function to call.
Registration reg(
    {"devmode", "build, show, convert and merge a printer's DEVMODE as the core and the plug-ins do",
     "usage: qvhost devmode PRINTER default [-o FILE]\n"
     "       qvhost devmode PRINTER show [DEVMODE-FILE] [-o FILE]\n"
     "       qvhost devmode PRINTER convert|merge IN -o OUT\n"
     "  default: the printer's default DEVMODE (public part, core part, the plug-in's private part) as\n"
     "  bytes, to FILE or standard output; show: the public fields and the private part's header and\n"
     "  values by feature, of the given DEVMODE file or of the printer's default; convert and merge: an\n"
     "  application's DEVMODE file brought to the printer's layout, its private part converted (and\n"
     "  merged into the default) by the plug-in, written to OUT\n",
     Run});

}  // namespace
}  // namespace qvhost
