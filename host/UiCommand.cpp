// "qvhost ui": an installed printer's property sheet (through the core's qvp::OpenPrinterSheet), or one dialog
// template of a resource bundle, shown as real windows and driven by a script of qvplatform/UiScript.h, as a person
// would use them. Exit status: 0 closed with OK, 1 closed with Cancel (or looked at without a script), 2 a script
// error or a window left open, or anything the run opened (a window, device context, menu, font, icon …) still
// open once it ended, 3 the sheet or dialog could not open, 4 a usage error.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/facade/LayoutHandler.h"
#include "framework/model/DeviceModel_public.h"
#include "host/ChangeRules.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/LiveObjects.h"
#include "host/MessageAnswers.h"
#include "host/PrinterDescription.h"
#include "host/model/BoundManager.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrinterSheet.h"
#include "qvplatform/Scoped.h"
#include "qvplatform/UiScript.h"
#include "qvplatform/WindowPicture.h"
#include "windows.h"

namespace qvhost {
namespace {

namespace fs = std::filesystem;

enum Status { kOk = 0, kCancelled = 1, kScriptError = 2, kCannotOpen = 3, kUsage = 4 };

constexpr std::size_t kMaxScript = 1024 * 1024;

const char kUsageText[] =
    "usage: qvhost ui PRINTER DOCPROP|DEVPROP [FEATURE=OPTION ...] [--as preferences|defaults|application]\n"
    "                 [--devmode-out FILE] [--script FILE|-] [--png DIR] [--dump] [--trace]\n"
    "       qvhost ui --template BUNDLE ID [--script FILE|-] [--png DIR] [--dump] [--trace]\n"
    "  DOCPROP: the printer's document sheet, as the printing preferences (--as preferences, the default: the\n"
    "  user's settings, kept after OK), the printing defaults (--as defaults) or an application's document\n"
    "  properties (--as application: the user's default DEVMODE changed by the pairs; with --devmode-out FILE\n"
    "  the outgoing DEVMODE is written to FILE after OK, as \"qvhost devmode PRINTER default -o\" writes one).\n"
    "  DEVPROP: the printer-properties sheet, with permission when the user administers printers (user.admin).\n"
    "  FEATURE=OPTION pairs change the settings the sheet opens with, in order, as the sheet makes a change: the\n"
    "  printer's rules change other settings with them, their messages take the default button and are shown on\n"
    "  stderr, and a pair the printer lacks or its rules refuse is a usage error. --template shows dialog\n"
    "  template ID of a resource bundle (a host file or an installed module's name) with a recording procedure\n"
    "  that ends on OK or Cancel; its empty list and combo boxes get the rows of the bundle's string of their id,\n"
    "  one a line.\n"
    "  Without --script the window opens, its picture goes to DIR/001-start.png with --png, --dump prints its\n"
    "  tree and it is cancelled; with one, the verbs run in order and must close it (--dump prints the tree\n"
    "  first; the script's png verbs write DIR/NNN-TAG.png, numbered from 001; DIR is made when missing).\n"
    "  Verbs, one a line, on targets #ID, \"Text\", Class[N] or @NAME: click|dblclick|rclick|hover T (its middle),\n"
    "  click|hover T X Y (a point inside T), dblclick T \"row\"|N, select T \"row\"|N [shift|ctrl],\n"
    "  drag T X,Y X,Y ... (2 to 1000 points, on the desktop), check|uncheck T, type T \"text\", key CHORD,\n"
    "  spin T up|down [N], slide T N, tab \"Title\"|N, press \"Text\", menu \"A > B\", file \"C:\\path\", wait MS,\n"
    "  expect T enabled|disabled|visible|hidden|checked|unchecked|focused, expect T text|selected \"...\",\n"
    "  expect window|message \"...\" (\\n a line break of the message), png [TAG], dump [T].\n"
    "  --trace prints the messages reaching the plug-in's dialog procedures and the sheet callbacks.\n"
    "  Standard output: the dumps, \"result OK\" or \"result CANCEL\", and after OK one\n"
    "  \"changed FEATURE=OPTION\" line per setting that changed.\n"
    "  Whatever the run opened (windows, device contexts, menus, registry keys, fonts, icons …) must be closed\n"
    "  when it ends; what is left is named on standard error.\n"
    "  Exit status: 0 OK, 1 Cancel, 2 script error or a window or object left open, 3 could not open, 4 usage\n"
    "  error.\n";

struct UiRequest {
    std::string printer;
    std::string sheet;
    std::vector<FeaturePair> pairs;
    std::string as = "preferences";
    std::string devmodeOut;
    std::string scriptFile;
    std::string png;
    bool dump = false;
    bool trace = false;
    std::string bundle;
    std::string templateId;
};

// The script's text: the file, or standard input for "-"; none larger than a script may be is read whole.
std::string ReadScript(const std::string& file)
{
    std::string text;
    auto readAll = [&](std::istream& in) {
        char chunk[65536];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
            if (text.size() > kMaxScript) break;  // the script's check names the size
        }
    };
    if (file == "-") {
        readAll(std::cin);
        return text;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UsageError("cannot read the script " + file);
    readAll(in);
    return text;
}

UiRequest ReadRequest(const Args& all)
{
    UiRequest r;
    std::string templateBundle;
    OptionReader reader;
    reader.Choice("--as", "sheet role", {"preferences", "defaults", "application"}, &r.as)
        .Text("--devmode-out", "FILE", &r.devmodeOut)
        .Text("--script", "FILE", &r.scriptFile)
        .Text("--png", "DIR", &r.png)
        .Text("--template", "BUNDLE", &templateBundle)
        .Flag("--dump", &r.dump)
        .Flag("--trace", &r.trace);
    Args args = reader.Read(all, 0, Placement::Anywhere);
    const bool asGiven = std::find(all.begin(), all.end(), "--as") != all.end();
    if (!templateBundle.empty()) {
        if (args.size() != 1) throw UsageError("--template needs a bundle and one template ID");
        if (asGiven || !r.devmodeOut.empty()) throw UsageError("--as and --devmode-out are for a printer's sheet");
        r.bundle = templateBundle;
        r.templateId = args[0];
        return r;
    }
    if (args.size() < 2) throw UsageError("ui needs a printer name and DOCPROP or DEVPROP, or --template");
    r.printer = args[0];
    r.sheet = args[1];
    if (r.sheet != "DOCPROP" && r.sheet != "DEVPROP")
        throw UsageError("\"" + r.sheet + "\" is not a sheet: DOCPROP or DEVPROP");
    for (std::size_t i = 2; i < args.size(); ++i) r.pairs.push_back(ReadFeaturePair(args[i]));
    if (r.sheet == "DEVPROP" && asGiven) throw UsageError("--as is for the document sheet (DOCPROP)");
    if (!r.devmodeOut.empty()) {
        if (r.as != "application") throw UsageError("--devmode-out needs --as application");
        const fs::path folder = fs::absolute(r.devmodeOut).parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) throw UsageError("the folder of " + r.devmodeOut + " does not exist");
    }
    return r;
}

// Writes the bytes whole or not at all: a temporary file beside the target, then renamed over it.
bool WriteWhole(const std::string& path, const std::vector<BYTE>& bytes, std::string* why)
{
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            *why = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        *why = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

// The script's runner as this command sets it up: the dump first with --dump, the window only looked at without a
// script.
struct ScriptRun {
    std::string text;
    qvp::UiScriptOptions options;

    std::string pictures;  // the host folder of --png
    int pictureCount = 0;

    ScriptRun(const UiRequest& r, bool hasScript, const std::string& script) : pictures(r.png)
    {
        options.output = [](const std::string& dump) { std::cout << dump; };
        if (!pictures.empty()) {
            options.picture = [this](HWND top, const std::string& tag, std::string* why) {
                char number[16];
                std::snprintf(number, sizeof number, "%03d-", ++pictureCount);
                const std::string path = (fs::path(pictures) / (number + tag + ".png")).string();
                return qvp::CaptureWindow(top, path, why);
            };
        }
        if (hasScript) {
            text = script;
        } else {
            options.cancelAtEnd = true;
            // The window as it opens: its start page.
            if (!pictures.empty()) text = "png start\n";
        }
        // With a script, its first line stays line 1: the dump comes as a line 0 before it.
        if (r.dump) {
            text = "dump\n" + text;
            options.firstLine = 0;
        }
    }
};

// The recording procedure of --template: the messages go to the trace like a plug-in's; the template's empty list
// and combo boxes are filled from the bundle's strings; OK and Cancel end the dialog.
struct TemplateState {
    HMODULE bundle = nullptr;
};

void FillRows(HWND dialog, HMODULE bundle)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        WCHAR cls[32] = {};
        GetClassNameW(child, cls, 32);
        const std::u16string name = cls;
        const bool combo = name == u"ComboBox";
        if (!combo && name != u"ListBox") continue;
        if (SendMessageW(child, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0) > 0) continue;
        const int id = static_cast<int>(GetWindowLongPtrW(child, GWLP_ID));
        if (id <= 0 || id > 0xFFFF) continue;
        WCHAR text[4096] = {};
        const int n = LoadStringW(bundle, static_cast<UINT>(id), text, 4096);
        std::u16string rows(text, static_cast<std::size_t>(n > 0 ? n : 0));
        std::size_t start = 0;
        while (start < rows.size()) {
            std::size_t end = rows.find(u'\n', start);
            if (end == std::u16string::npos) end = rows.size();
            const std::u16string row = rows.substr(start, end - start);
            SendMessageW(child, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
            start = end + 1;
        }
    }
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: FillRows(dialog, reinterpret_cast<TemplateState*>(lParam)->bundle); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

// The template's bytes (Windows' extended form), made a top-level dialog when it was written as a page.
std::optional<std::vector<BYTE>> TemplateBytes(HMODULE bundle, const std::string& id, std::string* why)
{
    std::u16string name = qvp::ToUtf16(id);
    LPCWSTR resource = name.c_str();
    bool number = !id.empty() && id.size() <= 5;
    for (char c : id) number = number && c >= '0' && c <= '9';
    if (number) {
        const long value = std::stol(id);
        if (value < 1 || value > 0xFFFF) number = false;
        else resource = MAKEINTRESOURCEW(value);
    }
    HRSRC found = FindResourceW(bundle, resource, RT_DIALOG);
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(bundle, found) : 0;
    if (!bytes || size < 26) {
        *why = "it has no dialog template " + id;
        return std::nullopt;
    }
    std::vector<BYTE> copy(bytes, bytes + size);
    const bool extended = copy[2] == 0xFF && copy[3] == 0xFF;
    const std::size_t at = extended ? 12 : 0;
    DWORD style = 0;
    std::memcpy(&style, copy.data() + at, sizeof style);
    if (style & WS_CHILD) {
        style = (style & ~(WS_CHILD | DS_CONTROL)) | WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        std::memcpy(copy.data() + at, &style, sizeof style);
    }
    return copy;
}

int ShowTemplate(const UiRequest& r, ScriptRun& run)
{
    std::error_code ec;
    HMODULE bundle = nullptr;
    if (fs::is_regular_file(r.bundle, ec)) {
        const std::u16string path = qvp::ImportHostPath(r.bundle);
        bundle = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    } else {
        bundle = LoadLibraryExW(qvp::ToUtf16(r.bundle).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    if (!bundle) {
        const DWORD error = GetLastError();
        std::cerr << "qvhost ui: the bundle " << r.bundle << " cannot be loaded: " << qvp::ModuleLoadFailure(error)
                  << "\n";
        return kCannotOpen;
    }
    std::string why;
    const std::optional<std::vector<BYTE>> bytes = TemplateBytes(bundle, r.templateId, &why);
    if (!bytes) {
        FreeLibrary(bundle);
        std::cerr << "qvhost ui: " << r.bundle << ": " << why << "\n";
        return kCannotOpen;
    }
    TemplateState state{bundle};
    INT_PTR result = -1;
    const qvp::UiScriptResult script = qvp::RunUiScript(
        run.text,
        [&] {
            result = DialogBoxIndirectParamW(bundle, reinterpret_cast<LPCDLGTEMPLATEW>(bytes->data()), nullptr,
                                             RecordingProc, reinterpret_cast<LPARAM>(&state));
        },
        run.options);
    FreeLibrary(bundle);
    if (result == -1) {
        std::cerr << "qvhost ui: the template " << r.templateId << " cannot be shown (error " << GetLastError()
                  << ")\n";
        return kCannotOpen;
    }
    if (!script.ok) {
        std::cerr << script.error << "\n";
        return kScriptError;
    }
    std::cout << (result == IDOK ? "result OK\n" : "result CANCEL\n");
    return result == IDOK ? kOk : kCancelled;
}

// The sheet's owner: a top-level window with the title the plug-in's host check knows.
struct OwnerWindow {
    HWND window = nullptr;
    explicit OwnerWindow(const std::u16string& title)
    {
        static const ATOM kClass = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = u"QvHostSheetOwner";
            return RegisterClassExW(&wc);
        }();
        if (kClass)
            window = CreateWindowExW(0, u"QvHostSheetOwner", title.c_str(), WS_OVERLAPPED | WS_CAPTION, 0, 0, 640,
                                     480, nullptr, nullptr, nullptr, nullptr);
    }
    ~OwnerWindow()
    {
        if (window) DestroyWindow(window);
    }
};

std::u16string PreferencesTitle()
{
    HMODULE printui = LoadLibraryExW(u"printui.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    WCHAR text[256] = {};
    const int n = printui ? LoadStringW(printui, 18026, text, 256) : 0;
    if (printui) FreeLibrary(printui);
    return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : u"Printing Preferences";
}

// The settings a listing shows, in its order, with their options as listed.
std::vector<std::pair<std::string, std::string>> Settings(Qvpf::CDeviceModelMgr& manager)
{
    std::vector<std::string> names;
    ListedFeatures(manager, &names);
    const Qvpf::SettingsSnapshot all = AllSettings(manager);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : names) {
        auto it = all.find(name);
        if (it != all.end()) out.emplace_back(name, it->second);
    }
    return out;
}

void PrintChanges(Qvpf::CDeviceModelMgr& after, const std::vector<std::pair<std::string, std::string>>& before)
{
    std::map<std::string, std::string> old(before.begin(), before.end());
    for (const auto& [feature, option] : Settings(after)) {
        auto it = old.find(feature);
        if (it != old.end() && it->second == option) continue;
        std::cout << "changed " << feature << "=" << ShownOption(after, feature, option) << "\n";
    }
}

// The sheet's kind of settings, as the settings command loads them: 2 the user's (document sheet), 0 the
// printer's (printer properties).
int SettingsKindOf(bool document) { return document ? 2 : 0; }

// Readies a manager over kept settings as the settings command reads them: its model initialised, the sheet's kind
// of settings loaded (the printer's data among them). Null with the reason when its features cannot be read.
std::unique_ptr<BoundManager> Ready(std::unique_ptr<BoundManager> bound, HANDLE printer, bool document,
                                    std::string* error)
{
    if (!bound) return nullptr;
    if (FAILED(bound->Manager().Initialize(1))) {
        *error = "the description or the core lists no features";
        return nullptr;
    }
    bound->Manager().LoadSettings(printer, SettingsKindOf(document), /*markLoaded=*/true, /*force=*/false);
    return bound;
}

int ShowSheet(const UiRequest& r, ScriptRun& run)
{
    const bool document = r.sheet == "DOCPROP";
    const bool admin = qvp::GetSetting("user.admin").value_or("1") != "0";
    bool reached = false;
    const int status = WithPrinterCore(r.printer, [&](BoundManager& bound,
                                                      Qvpf::CDeviceDescription_PlugIn* description, HANDLE,
                                                      qvp::CoreKind) {
        reached = true;
        // @NAME: the item id that the layout element's "Resource" attribute names in the printer's model.
        Qvpf::CLayoutHandler layout;
        bool layoutRead = false;
        run.options.resolveName = [&](const std::string& element, std::string* why) -> std::optional<int> {
            try {
                if (!layoutRead) layout.Initialize(description, &bound.Manager());
                layoutRead = true;
                std::u16string dlls;
                DWORD id = 0;
                if (!layout.FindElement(element)) {
                    *why = "the model's layout has no element \"" + element + "\"";
                    return std::nullopt;
                }
                if (layout.GetResource(element, "Resource", &dlls, &id) && id <= 0xFFFF) return static_cast<int>(id);
                *why = "the layout element \"" + element + "\" names no item id";
            } catch (const std::invalid_argument& e) {
                *why = std::string("the model's layout cannot be read: ") + e.what();
            }
            return std::nullopt;
        };
        // The sheet's own handle: full access for an administrator's printer properties and printing defaults,
        // which keep what they change for every user of the printer.
        qvp::ScopedPrinter printer;
        const bool keepsForEveryone = !document || r.as == "defaults";
        PRINTER_DEFAULTSW access{nullptr, nullptr,
                                 static_cast<ACCESS_MASK>((keepsForEveryone && admin) ? PRINTER_ALL_ACCESS
                                                                                      : PRINTER_ACCESS_USE)};
        const std::u16string name = qvp::ToUtf16(r.printer);
        if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), qvp::Out(printer), &access)) {
            std::cerr << "qvhost ui: \"" << r.printer << "\" cannot be opened (error " << GetLastError() << ")\n";
            return static_cast<int>(kCannotOpen);
        }
        std::string error;
        // What the run compares with after OK: the user's settings, the printer's for its properties.
        std::unique_ptr<BoundManager> printerSide;
        if (!document) {
            printerSide = Ready(bound.Reopen(printer.get(), BoundManager::Start::PrinterDefaults, &error),
                                printer.get(),
                                /*document=*/false, &error);
            if (!printerSide) {
                std::cerr << "qvhost ui: " << error << "\n";
                return static_cast<int>(kCannotOpen);
            }
        }
        BoundManager& start = document ? bound : *printerSide;
        if (document)
            start.Manager().LoadSettings(printer.get(), SettingsKindOf(true), /*markLoaded=*/true, /*force=*/false);
        const auto before = Settings(start.Manager());
        // The pairs are made as the sheet makes a change, through the printer's rules, so that the sheet opens on
        // settings it could have made itself (black and white with its grey output colour): a setting the rules
        // would put right when the sheet is applied never opens the sheet. Their messages take the default button
        // and are printed on stderr; the sheet's own are windows the script answers.
        qvp::SetMessageBoxAnswerer(MakeMessageBoxAnswerer({}, nullptr, &std::cerr));
        if (!MakeSheetChanges(start, description, r.pairs, nullptr, nullptr)) return static_cast<int>(kUsage);
        // A feature that is also a public DEVMODE field (Copies, Collate …) goes into the field as well: the sheet's
        // plug-in may be one that does not read the model's private part.
        Qvpf::CDeviceModel_public fields(start.Core().Devmode());
        for (const auto& [feature, option] : r.pairs) {
            PCSTR now = nullptr;
            if (FAILED(fields.GetOption(feature.c_str(), &now))) continue;
            const PRINT_FEATURE_OPTION pair{feature.c_str(), option.c_str()};
            DWORD result = 0;
            fields.SetOption(&pair, &result);
        }
        const std::vector<BYTE> incoming(reinterpret_cast<const BYTE*>(start.Core().Devmode()),
                                         reinterpret_cast<const BYTE*>(start.Core().Devmode()) +
                                             start.Core().DevmodeSize());

        DWORD flags = 0;
        std::u16string ownerTitle;
        if (document) {
            if (r.as != "application") flags |= DM_USER_DEFAULT;
            if (r.as == "defaults" && !admin) flags |= DM_NOPERMISSION;
            ownerTitle = r.as == "preferences" ? PreferencesTitle() : r.as == "defaults" ? u"Printing Defaults" : u"";
        } else if (!admin) {
            flags |= DPS_NOPERMISSION;
        }
        std::optional<OwnerWindow> owner;
        if (!ownerTitle.empty()) owner.emplace(ownerTitle);
        qvp::PrinterSheetOutcome outcome;
        const qvp::UiScriptResult script = qvp::RunUiScript(
            run.text,
            [&] {
                outcome =
                    qvp::OpenPrinterSheet(printer.get(),
                                          document ? qvp::PrinterSheetKind::Document : qvp::PrinterSheetKind::Printer,
                                          reinterpret_cast<const DEVMODEW*>(incoming.data()), flags,
                                          owner ? owner->window : nullptr);
            },
            run.options);
        if (!outcome.ran) {
            std::cerr << "qvhost ui: the sheet of \"" << r.printer << "\" could not open: " << outcome.error << "\n";
            return static_cast<int>(kCannotOpen);
        }
        if (!script.ok) {
            std::cerr << script.error << "\n";
            return static_cast<int>(kScriptError);
        }
        if (outcome.result != CPSUI_OK) {
            std::cout << "result CANCEL\n";
            return static_cast<int>(kCancelled);
        }
        if (!outcome.error.empty()) {
            std::cerr << "qvhost ui: " << outcome.error << "\n";
            return static_cast<int>(kScriptError);
        }
        // The outgoing settings: kept as the user's or the printer's default, or written for the application.
        std::unique_ptr<BoundManager> after;
        if (document && r.as == "application") {
            if (!r.devmodeOut.empty() && !WriteWhole(r.devmodeOut, outcome.devmode, &error)) {
                std::cerr << "qvhost ui: " << error << "\n";
                return static_cast<int>(kScriptError);
            }
            after = Ready(bound.ReopenOver(printer.get(), outcome.devmode, &error), printer.get(), document, &error);
        } else {
            if (document) {
                PRINTER_INFO_9W user{reinterpret_cast<DEVMODEW*>(outcome.devmode.data())};
                PRINTER_INFO_8W shared{reinterpret_cast<DEVMODEW*>(outcome.devmode.data())};
                const bool kept = r.as == "defaults"
                                      ? (flags & DM_NOPERMISSION) ||
                                            SetPrinterW(printer.get(), 8, reinterpret_cast<LPBYTE>(&shared), 0)
                                      : SetPrinterW(printer.get(), 9, reinterpret_cast<LPBYTE>(&user), 0);
                if (!kept) {
                    std::cerr << "qvhost ui: the settings cannot be kept (error " << GetLastError() << ")\n";
                    return static_cast<int>(kScriptError);
                }
            }
            after = Ready(bound.Reopen(printer.get(),
                                       document ? BoundManager::Start::UserDefaults
                                                : BoundManager::Start::PrinterDefaults,
                                       &error),
                          printer.get(), document, &error);
        }
        std::cout << "result OK\n";
        if (after) PrintChanges(after->Manager(), before);
        else std::cerr << "qvhost ui: the settings after OK cannot be read: " << error << "\n";
        return static_cast<int>(kOk);
    });
    // No such printer, or its description or core cannot be had: the sheet could not open.
    return reached ? status : static_cast<int>(kCannotOpen);
}

int Run(const Args& all)
{
    UiRequest request;
    std::string script;
    try {
        request = ReadRequest(all);
        if (!request.scriptFile.empty()) script = ReadScript(request.scriptFile);
    } catch (const UsageError& e) {
        std::cerr << "qvhost ui: " << e.what() << "\n" << kUsageText;
        return kUsage;
    }
    if (!request.png.empty()) {
        // The picture folder is made when missing and handed to the platform, before anything opens.
        std::error_code ec;
        fs::create_directories(request.png, ec);
        if (ec || !fs::is_directory(request.png) || qvp::ImportHostPath(request.png).empty()) {
            std::cerr << "qvhost ui: the picture folder " << request.png << " cannot be made"
                      << (ec ? ": " + ec.message() : std::string()) << "\n"
                      << kUsageText;
            return kUsage;
        }
        request.png = fs::absolute(request.png).string();
    }
    ScriptRun run(request, !request.scriptFile.empty(), script);
    // A script of the wrong form runs nothing: the window does not open.
    const qvp::UiScriptResult checked = qvp::CheckUiScript(run.text, run.options);
    if (!checked.ok) {
        std::cerr << checked.error << "\n";
        return kScriptError;
    }
    if (request.trace) qvp::SetUiTrace([](const std::string& line) { std::cout << "trace " << line << "\n"; });
    const LiveObjects before = LiveObjects::Now();
    int status = request.bundle.empty() ? ShowSheet(request, run) : ShowTemplate(request, run);
    qvp::SetUiTrace({});
    // The sheet or dialog and everything its pages made are gone by now: what is still open was left behind.
    const std::string left = LiveObjects::Now().LeftSince(before);
    if (!left.empty()) {
        std::cerr << "qvhost ui: the run left open " << left << "\n";
        if (status == kOk || status == kCancelled) status = kScriptError;
    }
    return status;
}

Registration reg({"ui", "show a printer's property sheet or a dialog template as windows, driven by a script",
                  kUsageText, Run});

}  // namespace
}  // namespace qvhost
