// "qvhost watermark PRINTER list|show|select|save|delete": the printer's watermarks as the watermark tab and its
// edit dialog see them, on the user's document settings.
#include "host/WatermarkCommand.h"
#include "host/WatermarkPaint.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "framework/constraints/CstHandler.h"
#include "framework/description/ResourceHandler.h"
#include "framework/facade/DataMgr.h"
#include "framework/facade/LayoutHandler.h"
#include "framework/util/TextConversion.h"
#include "host/ChangeRules.h"
#include "host/DataServices.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "host/model/StoredSettings.h"
#include "ui/watermark/WaterMarkList.h"
#include "ui/watermark/WaterMarkPreDef.h"
#include "ui/watermark/WaterMarkUserDef.h"
#include "ui/watermark/WatermarkInfo.h"

namespace qvhost {
namespace {

// The printing preferences' save: the user's document defaults.
constexpr int kUserSettingsKind = StoredSettings::kUserDefaults;
// In the Windows spooler, printer information level 9 carries the per-user default DEVMODE, while
// level 8 carries the one shared by all users. It has to agree with kUserSettingsKind and with the
// printerScope=false given to SaveSettingsAs.
constexpr DWORD kUserDevmodeLevel = 9;
constexpr char kUserSheet[] = "the printing preferences";

// The table is a function-local static, so it is built on the first call. Registration objects in
// other source files run their constructors in an unspecified order relative to this file's; a
// plain global vector could still be unconstructed when one of them pushes into it.
std::vector<WatermarkSubcommand>& Subcommands()
{
    static std::vector<WatermarkSubcommand> subcommands;
    return subcommands;
}

std::string Utf8(const std::u16string& text) { return Qvpf::WideToUtf8(text); }

// The name operand of select, save and delete, then the pairs.
std::pair<std::u16string, std::vector<FeaturePair>> NameAndPairs(const std::string& subcommand, const Args& rest)
{
    // Tests for a missing operand, not an empty one: select "" arrives as one empty string and
    // passes, which is how Select is asked for no watermark. Save therefore has to refuse the
    // empty name itself.
    if (rest.empty()) throw UsageError(subcommand + " needs a watermark NAME");
    return {Qvpf::Utf8ToWide(rest[0]), ReadWatermarkPairs(rest, 1)};
}

int List(const std::string& printer, const Args& rest)
{
    return WithWatermarkSession(printer, ReadWatermarkPairs(rest, 0), false, [](WatermarkSession& s) {
        std::vector<std::u16string> names;
        // The result is kept and judged after the loop, so the names that could be read are still
        // printed before the command answers 1.
        const HRESULT hr = s.list.EnumNames(&names);
        // The predefined names come first; a name in both stores is listed twice.
        const size_t predefined = s.list.PreDef()->GetNames().size();
        // The position alone tells the store: with 3 predefined names and 5 in all, indexes 0 to 2
        // are printed as predefined and 3 and 4 as user. This depends on EnumNames putting the
        // predefined names first.
        for (size_t i = 0; i < names.size(); ++i)
            std::cout << (i < predefined ? "predefined " : "user ") << Utf8(names[i]) << "\n";
        if (FAILED(hr)) {
            // Standard output is buffered and stderr is not, so without the flush the message
            // could appear ahead of the names when both go to one terminal.
            std::cout.flush();
            std::cerr << "the user's watermarks could not all be read\n";
            return 1;
        }
        return 0;
    });
}

// Turns a record's number into its keyword. A negative value, or one equal to or above the count,
// gives "?" instead of a read outside the table.
const char* KeywordOr(const char* const* table, size_t count, int value)
{
    return value >= 0 && static_cast<size_t>(value) < count ? table[value] : "?";
}

int Show(const std::string& printer, const Args& rest)
{
    return WithWatermarkSession(printer, ReadWatermarkPairs(rest, 0), false, [](WatermarkSession& s) {
        std::u16string name;
        s.data.GetOption("wmName", &name);
        Qvui::WatermarkRecord record{};
        // The record is built from the session's manager, so the command line's pairs show in the
        // output although the session keeps nothing.
        if (!Qvui::CWatermarkInfo(s.data.GetDeviceModelMgr()).BuildWatermarkRecord(&record)) {
            std::cerr << "the watermark settings do not make a watermark record\n";
            return 1;
        }
        const LOGFONTW& font = record.logfont;
        char color[16];
        // The low byte is red, so the hexadecimal form reads blue, green, red from left to right:
        // red 255, green 128, blue 0 prints as 0x0080FF. The mask holds the number to six digits,
        // which fit the buffer with the prefix and the terminator.
        std::snprintf(color, sizeof color, "0x%06X", record.color & 0xFFFFFFu);
        std::cout << "name=" << Utf8(name) << "\n"
                  << "type="
                  << KeywordOr(Qvui::kWatermarkTypeNames, std::size(Qvui::kWatermarkTypeNames), record.type) << "\n";
        // The time format is printed for a time stamp alone; for the other types the line is left
        // out.
        if (record.type == Qvui::kWatermarkTimeStamp)
            std::cout << "timeFormat="
                      << KeywordOr(Qvui::kWatermarkTimeFormatNames, std::size(Qvui::kWatermarkTimeFormatNames),
                                   record.timeFormat)
                      << "\n";
        // The italic, underline, strike-out, character set and pitch fields are single bytes,
        // which a stream would write as characters; the int conversions make them print as
        // numbers.
        std::cout << "text=" << Utf8(record.text) << "\n"
                  << "bitmap=" << Utf8(record.bitmap) << "\n"
                  << "font=" << Utf8(font.lfFaceName) << ", height " << font.lfHeight << ", width " << font.lfWidth
                  << ", weight " << font.lfWeight << ", italic " << int(font.lfItalic) << ", underline "
                  << int(font.lfUnderline) << ", strike-out " << int(font.lfStrikeOut) << ", character set "
                  << int(font.lfCharSet) << ", pitch and family " << int(font.lfPitchAndFamily) << "\n"
                  << "color=" << color << " (red " << (record.color & 0xFF) << ", green "
                  << ((record.color >> 8) & 0xFF) << ", blue " << ((record.color >> 16) & 0xFF) << ")\n"
                  << "angle=" << record.angle << "\n"
                  << "scale=" << record.scale << "\n"
                  << "density=" << record.density << "\n"
                  << "position="
                  << KeywordOr(Qvui::kWatermarkPositionNames, std::size(Qvui::kWatermarkPositionNames),
                               record.position)
                  << "\n"
                  << "horizontal=" << record.horizontal << "\n"
                  << "vertical=" << record.vertical << "\n"
                  << "border="
                  << KeywordOr(Qvui::kWatermarkBorderNames, std::size(Qvui::kWatermarkBorderNames), record.border)
                  << "\n"
                  << "repeatOnWholePage=" << (record.repeatOnWholePage ? "On" : "Off") << "\n";
        return 0;
    });
}

int Select(const std::string& printer, const Args& rest)
{
    auto [name, pairs] = NameAndPairs("select", rest);
    // The name is captured through an initializer because a structured binding cannot be captured
    // directly in C++17. Holding a reference is enough, as the body runs before
    // WithWatermarkSession returns.
    return WithWatermarkSession(printer, pairs, true, [&name = name](WatermarkSession& s) {
        if (FAILED(s.list.Select(&s.data, name))) {
            std::cerr << "no watermark named \"" << Utf8(name) << "\"; no watermark is selected\n";
            return 1;
        }
        std::cout << (name.empty() ? std::string("no watermark selected") : "selected \"" + Utf8(name) + "\"")
                  << "\n";
        return 0;
    });
}

int Save(const std::string& printer, const Args& rest)
{
    auto [name, pairs] = NameAndPairs("save", rest);
    // Checked before the session opens, so an empty name ends as a usage error without the printer
    // being touched.
    if (name.empty()) throw UsageError("save needs a watermark NAME that is not empty");
    return WithWatermarkSession(printer, pairs, true, [&name = name](WatermarkSession& s) {
        Qvui::CWaterMarkList& list = s.list;
        const std::string quoted = "\"" + Utf8(name) + "\"";
        // This test comes before the user store is looked at, so a name that is in both stores is
        // refused as well.
        if (list.IsPredefined(name)) {
            std::cerr << quoted << " is one of the printer's own watermarks and cannot be saved over\n";
            return 1;
        }
        // Must be read before list.Save, after which the name would be found in either case. It
        // decides both the capacity test and the wording of the final message.
        const bool known = list.IsUserDefined(name);
        // Only a new name needs a free place. With 20 places and 20 stored watermarks, saving over
        // one of them goes on, while a twenty-first name is refused.
        if (!known && list.UserDef()->Count() >= list.GetUserCapacity(&s.data)) {
            std::cerr << "no place for " << quoted << ": the user's watermarks are full ("
                      << list.GetUserCapacity(&s.data) << " places)\n";
            return 1;
        }
        if (FAILED(list.Save(&s.data, name))) {
            std::cerr << quoted << " cannot be stored\n";
            return 1;
        }
        // The current watermark now goes by the name it was saved under, as in the edit dialog.
        s.data.SetOption("wmName", name);
        std::cout << (known ? "saved " : "saved new ") << quoted << "\n";
        return 0;
    });
}

int Delete(const std::string& printer, const Args& rest)
{
    auto [name, pairs] = NameAndPairs("delete", rest);
    return WithWatermarkSession(printer, pairs, true, [&name = name](WatermarkSession& s) {
        const std::string quoted = "\"" + Utf8(name) + "\"";
        // Only the user store decides here, so for a name in both stores the user's entry is
        // deleted and the predefined one stays. The predefined store is asked merely to explain a
        // refusal.
        if (!s.list.IsUserDefined(name)) {
            std::cerr << "no user watermark named " << quoted
                      << (s.list.IsPredefined(name) ? " (the printer's own cannot be deleted)" : "") << "\n";
            return 1;
        }
        if (FAILED(s.list.Delete(&s.data, name))) {
            std::cerr << quoted << " cannot be deleted\n";
            return 1;
        }
        std::cout << "deleted " << quoted << "; no watermark is selected\n";
        return 0;
    });
}

int Run(const Args& args)
{
    if (args.size() < 2) throw UsageError("watermark needs a printer name and a subcommand");
    const auto& table = Subcommands();
    // Takes the first entry with a matching name, so a second registration under the same name
    // would not be reached.
    auto it =
        std::find_if(table.begin(), table.end(), [&](const WatermarkSubcommand& c) { return c.name == args[1]; });
    if (it == table.end()) throw UsageError("unknown subcommand '" + args[1] + "'");
    // Passes on the printer and the words after the subcommand: "Office select Draft" becomes
    // run("Office", {"Draft"}).
    return it->run(args[0], Args(args.begin() + 2, args.end()));
}

// These objects fill the table during static initialization, before main runs; the functions are
// not called from anywhere else by name.
WatermarkRegistration listReg({"list", List});
WatermarkRegistration showReg({"show", Show});
WatermarkRegistration selectReg({"select", Select});
WatermarkRegistration saveReg({"save", Save});
WatermarkRegistration deleteReg({"delete", Delete});

// The usage text is joined during static initialization. kWatermarkPaintUsage is defined in
// another file, but as a character array set from literals it is constant-initialized and ready by
// then.
Registration reg(
    {"watermark", "show, select, save or delete a printer's watermarks",
     "usage: qvhost watermark PRINTER list [FEATURE=OPTION ...]\n"
     "       qvhost watermark PRINTER show [FEATURE=OPTION ...]\n"
     "       qvhost watermark PRINTER select NAME [FEATURE=OPTION ...]\n"
     "       qvhost watermark PRINTER save NAME [FEATURE=OPTION ...]\n"
     "       qvhost watermark PRINTER delete NAME [FEATURE=OPTION ...]\n"
     "       qvhost watermark PRINTER paint [FEATURE=OPTION ...] (--png FILE | --ps FILE | --pclxl FILE)\n"
     "  The watermarks of the printer on the user's document settings, as the watermark tab and its edit\n"
     "  dialog see them. The FEATURE=OPTION changes are made first, as \"qvhost settings\" makes them.\n"
     "  list: one line per watermark, the printer's own (\"predefined\") first, then the user's (\"user\")\n"
     "        in their order; a name that is both is listed twice.\n"
     "  show: the current watermark's name and the fields of its record.\n"
     "  select: makes the named watermark the current one (a predefined one before a user one of the\n"
     "        same name); the empty name \"\" selects no watermark.\n"
     "  save: stores the current watermark as the user's own under NAME (the printer's own names are\n"
     "        refused, as is a new name when the user's places are full) and names the current one so.\n"
     "  delete: removes one of the user's watermarks and selects no watermark.\n"
     "  select, save and delete keep the settings as the printing preferences save them. Exit 0; 1 when\n"
     "  a watermark store refused, with the reason; 2 for a usage error.\n" +
         std::string(kWatermarkPaintUsage),
     Run});

}  // namespace

WatermarkRegistration::WatermarkRegistration(WatermarkSubcommand subcommand)
{
    Subcommands().push_back(std::move(subcommand));
}

// Keeps the order of the words, and a feature given twice stays in the list twice. Callers pass 1
// as first when operand 0 is the NAME. The words are parsed before the session opens, so a
// malformed one throws with no settings loaded.
std::vector<FeaturePair> ReadWatermarkPairs(const Args& operands, size_t first)
{
    std::vector<FeaturePair> pairs;
    for (size_t i = first; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    return pairs;
}

// Order matters throughout: load the user's settings, take the snapshot, apply the pairs, build
// the data services, run the body, and save last. Every failure on the way returns 1 before the
// save.
int WithWatermarkSession(const std::string& printer, const std::vector<FeaturePair>& pairs, bool keep,
                         const std::function<int(WatermarkSession&)>& body)
{
    return WithPrinterCore(printer, [&](BoundManager& bound, Qvpf::CDeviceDescription_PlugIn* description,
                                        HANDLE handle, qvp::CoreKind core) {
        Qvpf::CDeviceModelMgr& manager = bound.Manager();
        manager.LoadSettings(manager.GetPrinter(), kUserSettingsKind, /*markLoaded=*/true, /*force=*/false);
        // Taken after loading and before the pairs are applied, so it holds the settings as
        // stored. Both MakeSheetChanges and SaveSettingsAs receive it; a later snapshot would
        // already contain the changes.
        const Qvpf::SettingsSnapshot before = AllSettings(manager);
        StoredSettings& store = bound.Settings();
        const bool made = MakeSheetChanges(
            bound, description, pairs,
            [&](const std::string& feature) -> std::string {
                // An empty answer accepts the feature and any other text is the reason for
                // refusing it. Without keep, this check lets every feature through, so list, show
                // and paint can try a setting that the user defaults do not hold.
                if (!keep || store.Keeps(feature.c_str(), kUserSettingsKind)) return {};
                return "\"" + feature + "\" is not kept by " + kUserSheet;
            },
            &before);
        if (!made) return 1;

        // The session holds references into this object, so it has to live until the body has
        // returned.
        DataServices services(description, manager);
        Qvpf::CDataMgr& data = services.Data();
        Qvui::CWaterMarkList* list = Qvui::CWaterMarkList::Instance(&data);
        if (!list) {
            std::cerr << "the watermarks of \"" << printer << "\" cannot be reached\n";
            return 1;
        }
        WatermarkSession session{bound, description, handle, core, data, *list};
        const int code = body(session);
        // A body that answers nonzero leaves the stored settings unwritten, even if it had already
        // changed options in the session.
        if (code != 0 || !keep) return code;
        SavedSettings saved =
            SaveSettingsAs(bound, kUserSettingsKind, /*printerScope=*/false, kUserDevmodeLevel, kUserSheet, before);
        // A body that succeeded can still end in exit code 1 here, when the save does not keep the
        // settings.
        return saved.kept ? 0 : 1;
    });
}

}  // namespace qvhost
