// "qvhost device": stands in for the outside printer-management library. It loads the device plug-in
// from the folder of qvhost by name and drives it only through its exported functions: discovery,
// option values, information tables and job cancel.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "devplugin/api/LMXExports.h"
#include "devplugin/api/LMXOptionKeys.h"
#include "devplugin/core/MgcStatus.h"
#include "host/Command.h"
#include "host/CommandLine.h"

namespace qvhost {
namespace {

const std::string kUsage =
    std::string(
        "usage: qvhost device find [--filter PREFIX]... [OPTIONS] HOST...\n"
        "       qvhost device options [OPTIONS] HOST[:PORT]\n"
        "       qvhost device trays|toners|storage|alerts|jobs [OPTIONS] HOST[:PORT]\n"
        "       qvhost device cancel-job [OPTIONS] HOST[:PORT] JOBID\n"
        "Options: -v 1|2c|3 -c COMMUNITY (reading and discovery) -w COMMUNITY (job cancel, default private)\n"
        "         -t MS -r RETRIES; for -v 3: -u USER -l noAuthNoPriv|authNoPriv|authPriv -a MD5|SHA -A PASSPHRASE\n"
        "         -x DES|AES -X PASSPHRASE (unset values take the plug-in's defaults)\n") +
    kPassphraseHelp +
    std::string(
        "HOST is a numeric IPv4 or IPv6 address ([::1]:PORT with a port; the port defaults to 161); find sends\n"
        "its request to each HOST (a broadcast address finds every answering printer) and prints one line per\n"
        "supported printer: address, model and sysObjectID. options prints every option key with its value\n"
        "(when the printer lacks an object the values read before it are printed and the command fails).\n"
        "trays says so when the printer reports no input trays.\n");

// Holds one parsed command line. The SNMP settings stay in snmp, while usm carries length-checked
// copies of the user name and passphrases in the fixed-size form the plug-in takes, so both have
// to be filled before a device is opened.
struct Options {
    SnmpOptions snmp;
    std::string writeCommunity;
    LMXUsmParam usm{};
    std::vector<std::string> filters;
    std::vector<std::string> operands;
};

// Copies an option's text into a fixed field of the plug-in's parameter block.
template <size_t N>
void Field(char (&field)[N], const std::string& value, const char* option)
{
    // One byte is kept back for the terminating NUL, so a field of 32 takes 31 characters, and a
    // value of 32 is refused with a usage error instead of being cut short.
    if (value.size() >= N)
        throw UsageError(std::string(option) + " takes at most " + std::to_string(N - 1) + " characters");
    // The extra byte copies the NUL that c_str() guarantees, so an empty value gives an empty
    // field.
    std::memcpy(field, value.c_str(), value.size() + 1);
}

// Turns the arguments from index first onwards into Options; Run passes 1 to step over the
// subcommand. Overlong texts leave as UsageError, before the plug-in is loaded.
Options Parse(const Args& args, size_t first)
{
    Options o;
    OptionReader reader;
    AddSnmpOptions(reader, &o.snmp);
    reader.Text("-w", "COMMUNITY", &o.writeCommunity).Texts("--filter", "PREFIX", &o.filters);
    o.operands = reader.Read(args, first, Placement::First);
    // Has to stand between Read and the Field calls: those copy the passphrases as they are at
    // that moment, so one filled in later would never reach usm.
    ReadPassphrases(&o.snmp);
    Field(o.usm.userName, o.snmp.user, "-u");
    Field(o.usm.authPassphrase, o.snmp.authPassphrase, "-A");
    Field(o.usm.privPassphrase, o.snmp.privPassphrase, "-X");
    // Unset selectors stay out of range (-1), so the plug-in keeps its defaults for them.
    o.usm.securityLevel = o.snmp.level;
    o.usm.authProtocol = o.snmp.auth;
    o.usm.privProtocol = o.snmp.priv;
    return o;
}

// Marks a failure at run time, as opposed to a wrong command line. Run catches this type and
// returns 1, while a UsageError thrown by the same functions passes through that catch to Run's
// caller.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws for each status other than MGC_OK, with the text "what: status text". Callers that must
// carry on after a failure keep the status themselves, as OptionValues does with its refresh.
void Check(int status, const std::string& what)
{
    if (status != MGC_OK) throw Failure(what + ": " + StatusText(status));
}

// The loaded plug-in and one handle of it.
class Plugin {
public:
    // Loads the library first and then has LMXInit fill handle_, which the later calls pass back.
    // A failure of either step throws, so a constructed Plugin has passed both.
    Plugin()
    {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
        // The path is built from the resolved executable, so starting qvhost through a symbolic
        // link or from another directory still finds the plug-in beside the real program.
        std::string path = (exe.parent_path() / "libqvdevmib.so").string();
        // Closing the plug-in leaves it mapped: it loads Net-SNMP, whose tables of a process must stay
        // where they are until the process ends (the program does not link Net-SNMP itself).
        lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // dlerror() gives the reason for the latest loader failure, so it is read here, before
        // another loader call can replace it.
        if (lib_ == nullptr) throw Failure("cannot load " + path + ": " + dlerror());
        Check(Entry<decltype(LMXInit)>("LMXInit")(&handle_), "LMXInit");
    }
    ~Plugin()
    {
        // The handle is given back while the library is still open, because LMXUnInit is itself
        // code of that library.
        if (handle_ != nullptr) Entry<decltype(LMXUnInit)>("LMXUnInit")(handle_);
        dlclose(lib_);
    }
    // A copy would hold the same handle and library, and both would be released twice.
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // Finds an exported function by name and gives it the type F. The lookup is repeated at each
    // call, and a missing name throws a Failure that tells which export is absent.
    template <class F>
    F* Entry(const char* name) const
    {
        void* symbol = dlsym(lib_, name);
        if (symbol == nullptr) throw Failure(std::string("the plug-in does not export ") + name);
        return reinterpret_cast<F*>(symbol);
    }
    // The handle stays owned by the Plugin and ends with it, so callers pass it on but do not
    // release it.
    void* handle() const { return handle_; }

private:
    void* lib_ = nullptr;
    void* handle_ = nullptr;
};

// Uses one name both as the declared type and as the text to look up, so the two cannot drift
// apart: CALL(LMXCancelJob, h, id) becomes plugin.Entry<decltype(LMXCancelJob)>("LMXCancelJob")(h,
// id). It needs a variable called plugin in scope and yields the function's own status, which the
// caller must check.
#define CALL(name, ...) plugin.Entry<decltype(name)>(#name)(__VA_ARGS__)

// The exported transport number of an address text: 5 for IPv6 (with brackets when a port follows),
// 2 for IPX (network:node), 1 for IPv4.
int Transport(const std::string& text)
{
    size_t colons = static_cast<size_t>(std::count(text.begin(), text.end(), ':'));
    // "::1" has two colons and "[::1]:161" starts with a bracket, so both give 5. The bracket test
    // comes first and settles the form with a port without counting.
    if ((!text.empty() && text[0] == '[') || colons > 1) return 5;
    // A single colon is ambiguous: it may separate an IPv4 port or an IPX node. A dot decides for
    // IPv4, so a dotted address with ":161" falls through to 1.
    if (colons == 1 && text.find('.') == std::string::npos) return 2;
    return 1;
}

// Prepares the handle for one printer: the communities are handed over first, then the device is
// opened. An empty community is not sent, which leaves the plug-in's own value in force.
void Open(Plugin& plugin, const Options& o, const std::string& host)
{
    if (!o.snmp.community.empty())
        Check(CALL(LMXCommandString, plugin.handle(), "CmdSetCommunityGetOption", o.snmp.community.c_str()),
              "community");
    if (!o.writeCommunity.empty())
        Check(CALL(LMXCommandString, plugin.handle(), "CmdSetCommunityWrite", o.writeCommunity.c_str()),
              "write community");
    // The host text is passed whole, with its port if it has one, and Transport classifies that
    // same text.
    Check(CALL(LMXInitDeviceEx, plugin.handle(), host.c_str(), Transport(host), o.snmp.version, &o.usm,
               o.snmp.timeout, o.snmp.retries),
          "cannot open " + host);
}

// Runs discovery on one handle for all the hosts, so filters and community are set once before the
// loop. It does not use Open, since no single device is opened, and it sets the community through
// a command of its own.
int Find(const Options& o)
{
    if (o.operands.empty()) throw UsageError("missing HOST");
    Plugin plugin;
    for (const std::string& filter : o.filters)
        Check(CALL(LMXFindAddFilter, plugin.handle(), filter.c_str()), "filter");
    if (!o.snmp.community.empty())
        Check(CALL(LMXCommandString, plugin.handle(), "CmdSetCommunityFind", o.snmp.community.c_str()), "community");
    for (const std::string& host : o.operands) {
        int count = 0;
        // A failure here ends the whole command: hosts later in the list are not asked, but the
        // lines already printed for earlier ones stay.
        Check(CALL(LMXFindDeviceSNMPEx, plugin.handle(), host.c_str(), Transport(host), o.snmp.version, &o.usm,
                   o.snmp.timeout, o.snmp.retries, &count),
              "discovery at " + host);
        char address[64], model[64], reserved[64], oid[64];
        // A return of 1 means that the buffers hold another printer; another value ends the list.
        // The results of one host are drained before the next request.
        while (CALL(LMXGetDeviceNext, plugin.handle(), address, model, reserved, oid) == 1)
            std::cout << address << " " << model << " " << oid << "\n";
    }
    return 0;
}

int OptionValues(const Options& o)
{
    if (o.operands.size() != 1) throw UsageError("options takes one HOST");
    Plugin plugin;
    Open(plugin, o, o.operands[0]);
    // A refresh that stops part-way keeps what it read; those values are printed before the failure.
    int refreshed = CALL(LMXRefreshOptions, plugin.handle());
    // Both counts start at 0 and the status of the two calls is not looked at, so a count that is
    // not delivered prints no lines for the keys of that tray kind.
    int32_t inputs = 0, outputs = 0;
    CALL(LMXGetOptionValueInteger, plugin.handle(), "NumberOfInputTray", 0, &inputs);
    CALL(LMXGetOptionValueInteger, plugin.handle(), "NumberOfOutputTray", 0, &outputs);
    // Prints one key, once per tray if it belongs to a tray kind. With three input trays such a
    // key gives KEY[0], KEY[1] and KEY[2]; a key without trays runs the loop once, with index 0
    // and no brackets.
    auto each = [&](const lmxkeys::OptionKey& key, auto print) {
        int trays = key.tray == lmxkeys::kInputTray ? inputs : key.tray == lmxkeys::kOutputTray ? outputs : 1;
        for (int i = 0; i < trays; ++i) {
            std::cout << key.key;
            if (key.tray != lmxkeys::kNoTray) std::cout << "[" << i << "]";
            std::cout << " = ";
            print(key.key, static_cast<uint16_t>(i));
            std::cout << "\n";
        }
    };
    // The three loops differ in the value type and the call they use. A key that cannot be read
    // shows its status text in place of the value, and the listing goes on.
    for (const auto& key : lmxkeys::kBooleanKeys)
        each(key, [&](const char* name, uint16_t i) {
            int16_t value = 0;
            int status = CALL(LMXGetOptionValueBoolean, plugin.handle(), name, i, &value);
            std::cout << (status != MGC_OK ? StatusText(status) : value ? "true" : "false");
        });
    for (const auto& key : lmxkeys::kIntegerKeys)
        each(key, [&](const char* name, uint16_t i) {
            int32_t value = 0;
            int status = CALL(LMXGetOptionValueInteger, plugin.handle(), name, i, &value);
            std::cout << (status != MGC_OK ? StatusText(status) : std::to_string(value));
        });
    for (const auto& key : lmxkeys::kTextKeys)
        each(key, [&](const char* name, uint16_t i) {
            // Cleared beforehand, so the buffer is an empty string if the call writes nothing.
            char value[256] = {};
            int status = CALL(LMXGetOptionValueString, plugin.handle(), name, i, value);
            std::cout << (status != MGC_OK ? StatusText(status) : std::string(value));
        });
    // The refresh status is judged last, so the values are already out when a partial read turns
    // into a Failure and exit code 1.
    Check(refreshed, "reading the options stopped part-way");
    return 0;
}

// Counts a table (which re-reads it from the printer) and prints each record. Jobs are counted with
// kind 0 (every job).
template <class Record, class Print>
void Records(Plugin& plugin, const char* title, int n, const char* getName, Print print)
{
    // The signature is built from Record, not taken from the header, because the name arrives as
    // text. Record and getName must therefore belong together; the compiler cannot notice a
    // mismatch.
    auto get = plugin.Entry<int(void*, int, Record*)>(getName);
    std::cout << title << ": " << n << "\n";
    for (int i = 0; i < n; ++i) {
        // A fresh, zeroed record each round keeps fields the plug-in leaves alone from showing the
        // previous row's values.
        Record record{};
        // A failed copy throws before its row number is printed; the rows before it remain.
        Check(get(plugin.handle(), i, &record), std::string("copying the ") + title);
        std::cout << "  " << i << ": ";
        print(record);
        std::cout << "\n";
    }
}

// Gets the count and hands it to Records. Record must be named by the caller, since no argument
// reveals it, while Print is deduced.
template <class Record, class Print>
void Table(Plugin& plugin, const char* title, const char* countName, const char* getName, Print print)
{
    int n = 0;
    // A null countName selects the job count, whose function takes a kind argument and so does not
    // fit the two-argument signature used for the other tables.
    int status = countName != nullptr
                     ? plugin.Entry<int(void*, int*)>(countName)(plugin.handle(), &n)
                     : plugin.Entry<decltype(LMXGetNumberOfJobInfo)>("LMXGetNumberOfJobInfo")(plugin.handle(), 0, &n);
    // Checked before Records prints the title, so a failed count leaves no heading behind.
    Check(status, std::string("reading the ") + title);
    Records<Record>(plugin, title, n, getName, print);
}


// Formats the first six fields as date and time. A record still zeroed by Records gives
// "0000-00-00 00:00:00", which shows a time that was not filled in.
std::string Time(const LMXDateTime& t)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.field[0], t.field[1], t.field[2], t.field[3],
                  t.field[4], t.field[5]);
    return text;
}

// The extended record wraps the plain one: everything but the medium size comes from r.tray. The
// size is printed as feed direction by cross-feed direction, and codes stay as raw numbers.
void PrintInputTray(const LMXInputTrayInfoEx& r)
{
    std::cout << "name=\"" << r.tray.name << "\" type=" << r.tray.type << " size=" << r.tray.mediaDimFeedDirChosen
              << "x" << r.tray.mediaDimXFeedDirChosen << " unit=" << r.tray.dimUnit << " level=" << r.tray.currentLevel
              << "/" << r.tray.maxCapacity << " media=\"" << r.tray.mediaName << "\" medium-size=" << r.mediumSize;
}

void PrintOutputTray(const LMXOutputTrayInfo& r)
{
    std::cout << "name=\"" << r.name << "\" type=" << r.type << " status=" << r.status << " description=\""
              << r.description << "\"";
}

// Level and capacity are printed as a raw pair and not as a percentage, with the supply unit
// beside them to read them by.
void PrintToner(const LMXTonerInfo& r)
{
    std::cout << "\"" << r.description << "\" level=" << r.level << "/" << r.maxCapacity << " unit=" << r.supplyUnit;
}

// The size and its allocation unit are left unmultiplied, for example size=1000x4096, so the
// product need not fit an integer type.
void PrintStorage(const LMXStorageInfo& r)
{
    std::cout << "\"" << r.description << "\" type=" << r.type << " size=" << r.size << "x" << r.allocationUnits;
}

void PrintDevice(const LMXDeviceInfo& r)
{
    std::cout << "\"" << r.description << "\" type=" << r.type << " status=" << r.status;
}

// Group and index are joined by a dot, so group 8 with index 1 reads group=8.1.
void PrintAlert(const LMXAlertInfo& r)
{
    std::cout << "\"" << r.description << "\" severity=" << r.severityLevel << " group=" << r.group << "."
              << r.groupIndex << " location=" << r.location << " code=" << r.code;
}

// The four texts are quoted and keep their order in the record, so an empty one shows as "" and
// the positions stay readable.
void PrintJob(const LMXJobInfo& r)
{
    std::cout << "id=\"" << r.jobId << "\" class=" << r.jobClass << " state=" << r.state << " \"" << r.text6
              << "\" \"" << r.text7 << "\" \"" << r.text8 << "\" \"" << r.text9 << "\" " << Time(r.time10);
}

// The input trays. The plug-in answers a failure to the count of its extended tray records when the
// printer has no input tray at all; the plain tray count, which is 0 then, tells that apart from a
// read that failed, and the user is told in words.
void InputTrays(Plugin& plugin)
{
    int n = 0;
    int status = CALL(LMXGetNumberOfInputTrayInfoEx, plugin.handle(), &n);
    if (status == MGC_E_FAIL) {
        // Starts at -1 so that a call which succeeds without writing a count is not mistaken for a
        // printer with zero trays.
        int plain = -1;
        if (CALL(LMXGetNumberOfInputTrayInfo, plugin.handle(), &plain) == MGC_OK && plain == 0) {
            std::cout << "input trays: none (the printer reports no input trays)\n";
            return;
        }
    }
    // Reports the status of the extended count, also after the plain count was tried, so the first
    // failure is the one the user sees.
    Check(status, "reading the input trays");
    Records<LMXInputTrayInfoEx>(plugin, "input trays", n, "LMXGetInputTrayInfoEx", PrintInputTray);
}

// Handles the five table subcommands. Run admits no other names, which is why the last branch can
// take "jobs" without testing for it.
int Tables(const std::string& what, const Options& o)
{
    if (o.operands.size() != 1) throw UsageError(what + " takes one HOST");
    Plugin plugin;
    Open(plugin, o, o.operands[0]);
    if (what == "trays") {
        // With no input trays this returns normally, so the output trays are still listed.
        InputTrays(plugin);
        Table<LMXOutputTrayInfo>(plugin, "output trays", "LMXGetNumberOfOutputTrayInfo", "LMXGetOutputTrayInfo",
                                 PrintOutputTray);
    } else if (what == "toners") {
        Table<LMXTonerInfo>(plugin, "toners", "LMXGetNumberOfTonerInfo", "LMXGetTonerInfo", PrintToner);
    } else if (what == "storage") {
        Table<LMXStorageInfo>(plugin, "storage", "LMXGetNumberOfStorageInfo", "LMXGetStorageInfo", PrintStorage);
        Table<LMXDeviceInfo>(plugin, "devices", "LMXGetNumberOfDeviceInfo", "LMXGetDeviceInfo", PrintDevice);
    } else if (what == "alerts") {
        // The printer's status is read and printed ahead of the alert table, so it is visible even
        // if reading the alerts then fails.
        LMXPrinterInfo printer{};
        Check(CALL(LMXGetPrinterInfo, plugin.handle(), &printer), "reading the printer status");
        char line[80];
        // Gives the four state bytes two hex digits each, so 4, 0, 0, 0 reads "04 00 00 00".
        std::snprintf(line, sizeof(line), "printer status %d, errors %02x %02x %02x %02x\n", printer.status,
                      printer.detectedErrorState[0], printer.detectedErrorState[1], printer.detectedErrorState[2],
                      printer.detectedErrorState[3]);
        std::cout << line;
        Table<LMXAlertInfo>(plugin, "alerts", "LMXGetNumberOfAlertInfo", "LMXGetAlertInfo", PrintAlert);
    } else {
        Table<LMXJobInfo>(plugin, "jobs", nullptr, "LMXGetJobInfo", PrintJob);
    }
    return 0;
}

// Opens the device like the reading commands, where Open also passes on the -w community. The job
// id goes to the plug-in as text, unparsed, and success is printed after the plug-in has returned
// MGC_OK.
int CancelJob(const Options& o)
{
    if (o.operands.size() != 2) throw UsageError("cancel-job takes HOST and JOBID");
    Plugin plugin;
    Open(plugin, o, o.operands[0]);
    Check(CALL(LMXCancelJob, plugin.handle(), o.operands[1].c_str()), "cancelling job " + o.operands[1]);
    std::cout << "job " << o.operands[1] << " cancelled\n";
    return 0;
}

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    const std::string& what = args[0];
    // Options are parsed before the subcommand name is examined, so a bad option is reported ahead
    // of an unknown subcommand.
    Options o = Parse(args, 1);
    try {
        if (what == "find") return Find(o);
        if (what == "options") return OptionValues(o);
        if (what == "trays" || what == "toners" || what == "storage" || what == "alerts" || what == "jobs")
            return Tables(what, o);
        if (what == "cancel-job") return CancelJob(o);
    } catch (const Failure& failure) {
        // Flushes rows already printed so that they come before the error when both streams go to
        // one terminal.
        std::cout << std::flush;
        std::cerr << "qvhost device: " << failure.what() << "\n";
        return 1;
    }
    throw UsageError("unknown subcommand '" + what + "'");
}

// Constructed at program start, which makes the command known without a call from elsewhere.
// kUsage is defined earlier in the same source, so it is initialised before it is used here.
Registration reg({"device", "find printers, read their options and tables and cancel jobs through the device plug-in",
                  kUsage, Run});

}  // namespace
}  // namespace qvhost
