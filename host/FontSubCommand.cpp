// "qvhost fontsub": the font substitution table of an installed printer, as the advanced configuration tab
// edits it: the table with each screen face's printer font, the printer fonts to choose from, the screen's
// fonts, setting and removing substitutes (saved at once) and the reset to the model's default table.
#include <algorithm>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/facade/DataMgr.h"
#include "framework/fontsub/FontSubstitute.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {
namespace {

using Qvpf::CFontSubstitute;

std::string U8(const std::u16string& text) { return Qvpf::WideToUtf8(text); }

// The substitutions: the table's entries (Unidrv), or each screen face the core substitutes (PostScript).
int List(CFontSubstitute& subst)
{
    // Starts with what GetTable gives; for a class other than CFontSubstituteUni, the answers for
    // the screen faces are then added, replacing an entry of the same face.
    Qvpf::FontSubstitutionTable table;
    subst.GetTable(&table);
    if (!dynamic_cast<Qvpf::CFontSubstituteUni*>(&subst)) {
        std::vector<std::u16string> screen;
        subst.GetScreenFonts(&screen);
        for (const auto& face : screen) {
            std::u16string font;
            // The comparison with S_OK is stricter than SUCCEEDED: another success code, or an
            // empty font, counts as no substitution and the face is left out.
            if (subst.GetSubstitute(face, &font) == S_OK && !font.empty()) table[face] = font;
        }
    }
    // The printed form is the FACE=FONT form that set accepts. Set and Unset end here too, so they
    // show the table after the change and return this 0.
    for (const auto& [face, font] : table) std::cout << U8(face) << "=" << U8(font) << "\n";
    return 0;
}

int Lines(const std::vector<std::u16string>& lines)
{
    for (const auto& line : lines) std::cout << U8(line) << "\n";
    return 0;
}

// Works in three steps: check the pairs, apply them, save once. A bad pair is therefore found
// before anything changes.
int Set(CFontSubstitute& subst, const std::vector<std::pair<std::u16string, std::u16string>>& pairs)
{
    std::vector<std::u16string> choices;
    if (FAILED(subst.GetPrinterFontChoices(&choices))) {
        std::cerr << "the printer's fonts cannot be listed\n";
        return 1;
    }
    for (const auto& [face, font] : pairs) {
        // LF_FACESIZE is 32 and counts the terminating null, so a face name has at most 31
        // characters. A name of 40 is refused and shown as its first 32 followed by "..."; one of
        // exactly 32 is refused too, but shown whole.
        if (!Qvpf::CFontSubstitute::IsFaceName(face)) {
            // Shown cut and with its control characters as '?', so that the message stays one readable line.
            std::cerr << "\"" << Qvpf::Printable(face.substr(0, LF_FACESIZE))
                      << (face.size() > LF_FACESIZE ? "..." : "") << "\" is no face name: a face name has 1 to "
                      << LF_FACESIZE - 1 << " characters and no control character\n";
            return 1;
        }
        if (std::find(choices.begin() + 1, choices.end(), font) == choices.end()) {
            std::cerr << "\"" << U8(font) << "\" is not one of the printer's fonts (see: qvhost fontsub PRINTER "
                      << "choices)\n";
            return 1;
        }
    }
    // Applied in command-line order, so when a face is given twice its last font is the one set
    // last. A failure returns before SaveTable, even if earlier pairs were already applied to
    // subst.
    for (const auto& [face, font] : pairs)
        if (FAILED(subst.SetSubstitute(face, font))) {
            std::cerr << "the substitute of \"" << U8(face) << "\" could not be set\n";
            return 1;
        }
    if (!subst.SaveTable()) {
        std::cerr << "the table could not be saved\n";
        return 1;
    }
    return List(subst);
}

// Removes entries in one of two ways: by setting the do-not-substitute text through subst, or, for
// a CFontSubstituteUni whose text is empty, by editing a copy of the table and putting it back.
int Unset(CFontSubstitute& subst, const std::vector<std::u16string>& faces)
{
    const std::u16string none = subst.DontSubstituteText();
    Qvpf::FontSubstitutionTable table;
    const bool own = dynamic_cast<Qvpf::CFontSubstituteUni*>(&subst) != nullptr;
    // The copy is taken before the loop, so the erasures for several faces add up in one table.
    if (own) subst.GetTable(&table);
    for (const auto& face : faces) {
        // The do-not-substitute text removes an entry; a model without that text has its entry taken out.
        if (!none.empty() || !own) {
            if (FAILED(subst.SetSubstitute(face, none))) {
                std::cerr << "the substitute of \"" << U8(face) << "\" could not be removed\n";
                return 1;
            }
        } else {
            // Erasing a face that has no entry does nothing, so naming an unsubstituted face is
            // not an error on this path.
            table.erase(face);
        }
    }
    // The same condition that leads to the erase branch. The erasures touched the copy alone, and
    // without this call SaveTable would save the table with the entries still in it.
    if (own && none.empty()) subst.SetTable(&table);
    if (!subst.SaveTable()) {
        std::cerr << "the table could not be saved\n";
        return 1;
    }
    return List(subst);
}

// Checks the whole command line first, then opens the printer, reads its stored table and carries
// out the action on it.
int Run(const Args& args)
{
    if (args.empty()) throw UsageError("fontsub needs a printer name");
    // A printer name alone means list.
    const std::string action = args.size() > 1 ? args[1] : "list";
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    std::vector<std::u16string> faces;
    if (action == "set") {
        if (args.size() < 3) throw UsageError("fontsub set needs FACE=FONT");
        for (size_t i = 2; i < args.size(); ++i) {
            // Split at the first equals sign, so a font name may contain one but a face may not:
            // "A=B=C" gives the face A and the font B=C. "=B" passes here with an empty face,
            // which Set refuses by its face-name check.
            const size_t eq = args[i].find('=');
            if (eq == std::string::npos) throw UsageError("\"" + args[i] + "\" is not FACE=FONT");
            pairs.emplace_back(Qvpf::Utf8ToWide(args[i].substr(0, eq)), Qvpf::Utf8ToWide(args[i].substr(eq + 1)));
        }
    } else if (action == "unset") {
        if (args.size() < 3) throw UsageError("fontsub unset needs FACE");
        for (size_t i = 2; i < args.size(); ++i) faces.push_back(Qvpf::Utf8ToWide(args[i]));
    } else if (action == "list" || action == "choices" || action == "screen" || action == "reset") {
        // The size may be 1 here, when list was implied, or 2.
        if (args.size() > 2) throw UsageError("fontsub " + action + " takes no operands");
    } else {
        throw UsageError("unknown fontsub action \"" + action + "\"");
    }
    using Description = Qvpf::CDeviceDescription_PlugIn;
    return WithPrinterCore(args[0], [&](BoundManager& bound, Description*, HANDLE, qvp::CoreKind kind) {
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        // The table is kept in printer data, which needs a handle with full access.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        qvp::ScopedPrinter printer;
        const std::u16string name = qvp::ToUtf16(args[0]);
        // Full access is requested for the changing actions alone, so a user without that right
        // can still list the table, the choices and the screen fonts.
        const bool change = action == "set" || action == "unset" || action == "reset";
        if (!OpenPrinterW(name.c_str(), qvp::Out(printer), change ? &defaults : nullptr)) {
            std::cerr << "the printer \"" << args[0] << "\" cannot be opened" << (change ? " to change it" : "")
                      << "\n";
            return 1;
        }
        // The PostScript core writes its table into the printer's data as it changes, through this handle.
        if (kind == qvp::CoreKind::PostScript) bound.Core().KeepFontSubstitutionsIn(printer.get());
        // Handed to the substitution object by address, like the printer handle, so both are
        // declared before subst and outlive it.
        Qvpf::CDataMgr data;
        data.SetDeviceModelMgr(&manager);
        auto subst = Qvpf::CreateFontSubstitute(&data, printer.get());
        // Each action starts from the stored table; Set and Unset change it entry by entry and
        // save the result, so entries they do not name are carried over.
        subst->ReadStoredTable();
        if (action == "choices") {
            std::vector<std::u16string> choices;
            if (FAILED(subst->GetPrinterFontChoices(&choices))) {
                std::cerr << "the printer's fonts cannot be listed\n";
                return 1;
            }
            // An empty first entry is dropped so that the output does not begin with a blank line;
            // the size is tested first because the list itself may be empty.
            if (!choices.empty() && choices[0].empty()) choices.erase(choices.begin());
            return Lines(choices);
        }
        if (action == "screen") {
            std::vector<std::u16string> screen;
            subst->GetScreenFonts(&screen);
            return Lines(screen);
        }
        if (action == "set") return Set(*subst, pairs);
        if (action == "unset") return Unset(*subst, faces);
        if (action == "reset") {
            // After the rebuild the stored table is read again, so the list printed below shows
            // what the store holds and not a leftover of the first read.
            subst->BuildDefaultTable();
            subst->ReadStoredTable();
        }
        // Reached by list directly and by reset after its rebuild; the other actions have returned
        // above.
        return List(*subst);
    });
}

Registration reg({"fontsub", "a printer's font substitution table",
                  "usage: qvhost fontsub PRINTER [list]\n"
                  "       qvhost fontsub PRINTER choices|screen|reset\n"
                  "       qvhost fontsub PRINTER set FACE=FONT …\n"
                  "       qvhost fontsub PRINTER unset FACE …\n"
                  "  list: each screen face that a printer font replaces, as FACE=FONT\n"
                  "  choices: the printer fonts a face can be given; screen: the screen's TrueType fonts\n"
                  "  set, unset: give a face one of the printer fonts, or take its substitution away, and save\n"
                  "  reset: replaces the table by the model's default substitutions for the screen's fonts\n",
                  Run});

}  // namespace
}  // namespace qvhost
