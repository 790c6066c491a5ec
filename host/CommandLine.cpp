/*
 * Turns command-line words into checked values and turns values back into text for messages. A
 * command declares its options on an OptionReader, each with a function that stores the value
 * through a pointer of the caller; Read then walks the words, runs those functions and returns the
 * operands, after which Require can be asked about missing options. SNMP commands declare theirs
 * with AddSnmpOptions and call ReadPassphrases after Read, which replaces a file name or "-" by
 * the pass phrase itself. Bad input is thrown as UsageError.
 */
#include "host/CommandLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "devplugin/core/MgcStatus.h"
#include "devplugin/net/MgcNetworkService.h"
#include "devplugin/snmp/MgsUsmKeyCache.h"
#include "qvplatform/Platform.h"

namespace qvhost {

namespace {

std::string RangeText(long low, long high)
{
    return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// "1, 2c or 3"
std::string ChoicesText(const std::vector<ChoiceName>& choices)
{
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) text += i + 1 == choices.size() ? " or " : ", ";
        text += choices[i].name;
    }
    return text;
}

// `option` is empty for a number that is no option's value (the port of an address).
[[noreturn]] void BadValue(const std::string& what, const std::string& text, const std::string& option,
                           const std::string& accepts)
{
    std::string of = option.empty() ? "" : " for " + option;
    throw UsageError("bad " + what + " '" + text + "'" + of + " (" + accepts + ")");
}

// The whole text must be a decimal number: "12x" fails because end does not reach the terminator.
// errno is cleared first because strtol sets it on overflow but does not reset it. The bounds must
// fit an int, as the result is cast to one.
int Number(const std::string& text, const std::string& what, const std::string& option, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        BadValue(what, text, option, RangeText(low, high));
    return static_cast<int>(value);
}

// A lone "-" and negative numbers such as "-5" are operands, not options. "--" does count as an
// option here, and Read handles it separately.
bool LooksLikeOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

// The length of the well-formed UTF-8 sequence at the start of the text; 0 when there is none.
size_t Utf8SequenceLength(std::string_view text)
{
    // The text must not be empty, since the lead byte is read before any size test.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    }
    // The size is tested before the second byte is touched. E2 82 AC gives 3; C0 AF gives 0,
    // because C0 is no valid lead byte.
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::u16string HostFile(const std::string& arg)
{
    // A text with a colon in second place ("C:\x") or a leading backslash is taken as a Windows
    // path and is only converted to UTF-16, as is an empty one. Other texts are host paths and are
    // imported.
    bool windowsPath = (arg.size() >= 2 && arg[1] == ':') || arg.rfind("\\", 0) == 0;
    if (arg.empty() || windowsPath) return qvp::ToUtf16(arg);
    std::u16string imported = qvp::ImportHostPath(arg);
    // When the import gives nothing, the absolute host path is used instead.
    return imported.empty() ? qvp::ToUtf16(std::filesystem::absolute(arg).string()) : imported;
}

// Makes any bytes printable on one line between double quotes. Quotes and backslashes are escaped,
// so an escape made here cannot be confused with the same characters in the text.
std::string Quoted(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Whole characters pass; a stray byte, and a C1 control character (which some terminals obey
            // like ESC), are shown as numbers.
            const size_t length = Utf8SequenceLength(std::string_view(text).substr(i));
            if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                out += "\\u00";
                out += kDigits[static_cast<unsigned char>(text[i + 1]) >> 4];
                out += kDigits[text[i + 1] & 15];
            } else if (length > 0) {
                out.append(text, i, length);
            } else {
                out += "\\x";
                out += kDigits[c >> 4];
                out += kDigits[c & 15];
            }
            // A stray byte advances by one, so the byte after it is judged afresh: C3 41 gives
            // \xc3 followed by A.
            i += length > 0 ? length : 1;
            continue;
        }
        ++i;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == 0x1B) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

FeaturePair ReadFeaturePair(const std::string& text)
{
    // The first "=" splits the text, so the option may contain more of them or be empty: "A=B=C"
    // is feature A with option "B=C". An empty feature name is refused.
    size_t at = text.find('=');
    if (at == std::string::npos || at == 0) throw UsageError("\"" + text + "\" is not FEATURE=OPTION");
    return {text.substr(0, at), text.substr(at + 1)};
}

int ReadNumber(const std::string& text, const std::string& what, long low, long high)
{
    return Number(text, what, "", low, high);
}

// Returns the reader so that declarations can be chained. The store functions keep the caller's
// pointers, so those variables must live until Read is done.
OptionReader& OptionReader::Add(Option option)
{
    options_.push_back(std::move(option));
    return *this;
}

OptionReader& OptionReader::Text(const std::string& name, const std::string& value, std::string* out)
{
    return Add({name, value, /*takesValue=*/true, /*repeatable=*/false, [out](const std::string& v) { *out = v; }});
}

OptionReader& OptionReader::Texts(const std::string& name, const std::string& value, std::vector<std::string>* out)
{
    auto append = [out](const std::string& v) { out->push_back(v); };
    return Add({name, value, /*takesValue=*/true, /*repeatable=*/true, append});
}

OptionReader& OptionReader::Number(const std::string& name, const std::string& what, long low, long high, int* out)
{
    // The name is qualified because the member Number hides the free function inside this class.
    return Add({name, RangeText(low, high), /*takesValue=*/true, /*repeatable=*/false,
                [=](const std::string& v) { *out = qvhost::Number(v, what, name, low, high); }});
}

OptionReader& OptionReader::Choice(const std::string& name, const std::string& what, std::vector<ChoiceName> choices,
                                   int* out)
{
    return AddChoice(name, what, std::move(choices), [out](const ChoiceName& choice) { *out = choice.value; });
}

OptionReader& OptionReader::Choice(const std::string& name, const std::string& what, std::vector<const char*> names,
                                   std::string* out)
{
    std::vector<ChoiceName> choices;
    // The 0 is a filler: this form stores the chosen name and never looks at the value.
    for (const char* choice : names) choices.push_back({choice, 0});
    return AddChoice(name, what, std::move(choices), [out](const ChoiceName& choice) { *out = choice.name; });
}

OptionReader& OptionReader::AddChoice(const std::string& name, const std::string& what,
                                      std::vector<ChoiceName> choices, std::function<void(const ChoiceName&)> take)
{
    std::string accepts = ChoicesText(choices);
    // The list is copied into the function, which runs later, during Read. Names must match
    // exactly, with case; a word that matches none is reported with the full list of choices.
    auto store = [=](const std::string& v) {
        for (const ChoiceName& choice : choices) {
            if (v == choice.name) {
                take(choice);
                return;
            }
        }
        BadValue(what, v, name, accepts);
    };
    return Add({name, accepts, /*takesValue=*/true, /*repeatable=*/false, store});
}

OptionReader& OptionReader::Flag(const std::string& name, bool* out)
{
    return Add({name, "", /*takesValue=*/false, /*repeatable=*/false, [out](const std::string&) { *out = true; }});
}

OptionReader::Option* OptionReader::Find(const std::string& word)
{
    for (Option& option : options_)
        if (option.name == word) return &option;
    return nullptr;
}

const OptionReader::Option& OptionReader::Declared(const std::string& name) const
{
    for (const Option& option : options_)
        if (option.name == name) return option;
    // A name that was never declared is a mistake in the program, not of the user, hence
    // logic_error instead of UsageError.
    throw std::logic_error("no option " + name + " is declared");
}

// Words before `first` are skipped. The placement decides what an undeclared word means: with
// Among it is an operand even if it starts with a dash, with First the first operand ends the
// options and everything after it is an operand.
Args OptionReader::Read(const Args& args, size_t first, Placement placement)
{
    // The marks are cleared so that a second Read does not report options of the first as
    // repeated; the caller's variables are not reset.
    for (Option& option : options_) option.given = false;
    Args operands;
    bool optionsEnded = false;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& word = args[i];
        Option* option = optionsEnded ? nullptr : Find(word);
        if (option == nullptr) {
            if (optionsEnded || placement == Placement::Among || !LooksLikeOption(word)) {
                operands.push_back(word);
                if (placement == Placement::First) optionsEnded = true;
                continue;
            }
            // The first "--" ends the options and is itself dropped; a later one is an operand.
            // With Among this point is not reached, so there "--" stays an operand.
            if (word == "--") {
                optionsEnded = true;
                continue;
            }
            throw UsageError("unknown option " + word);
        }
        if (option->given && !option->repeatable) throw UsageError(word + " is given more than once");
        option->given = true;
        if (!option->takesValue) {
            option->store({});
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError(word + " needs a value (" + option->accepts + ")");
        // The next word is taken as the value whatever it looks like: "-c -v" sets the community
        // to "-v".
        option->store(args[++i]);
    }
    return operands;
}

void OptionReader::Require(const std::string& name) const
{
    // Looks at the mark left by Read, so it must be called afterwards. An option given with an
    // empty value counts as given.
    const Option& option = Declared(name);
    if (!option.given) throw UsageError("missing " + name + " " + option.accepts);
}

void AddSnmpOptions(OptionReader& reader, SnmpOptions* o)
{
    // The stored numbers are not the typed ones: "-v 2c" stores 1 and "-v 3" stores 2. The pass
    // phrase options store the raw words; "-" and the file names are resolved later by
    // ReadPassphrases.
    reader.Choice("-v", "version", {{"1", 0}, {"2c", 1}, {"3", 2}}, &o->version)
        .Text("-c", "COMMUNITY", &o->community)
        .Number("-t", "time-out", 1, 600000, &o->timeout)
        .Number("-r", "retries", 0, 100, &o->retries)
        .Text("-u", "USER", &o->user)
        .Choice("-l", "security level", {{"noAuthNoPriv", 0}, {"authNoPriv", 1}, {"authPriv", 2}}, &o->level)
        .Choice("-a", "authentication protocol", {{"MD5", 1}, {"SHA", 2}}, &o->auth)
        .Choice("-x", "privacy protocol", {{"DES", 1}, {"AES", 2}}, &o->priv)
        .Text("-A", "PASSPHRASE", &o->authPassphrase)
        .Text("-X", "PASSPHRASE", &o->privPassphrase)
        .Text("--auth-pass-file", "PATH", &o->authPassFile)
        .Text("--priv-pass-file", "PATH", &o->privPassFile);
}

const char* const kPassphraseHelp =
    "         --auth-pass-file PATH, --priv-pass-file PATH: the pass phrase is the first line of the file;\n"
    "         -A - and -X - read it from the terminal without echo (either way it is not in the process list)\n";

namespace {

constexpr size_t kMaxPassphrase = 1024;
// Taken from the key cache so that the check here and the code that makes the keys share one
// limit.
constexpr size_t kMinPassphrase = CMgsUsmKeyCache::kMinPassphrase;

// The first line of the file, without its line end.
std::string PassphraseFromFile(const std::string& option, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(option + " " + path + ": the file cannot be read");
    // Only so much is read: the file may be anything.
    std::string text(kMaxPassphrase + 2, '\0');
    // The buffer has room for the longest pass phrase and a CR LF, 1026 bytes. A shorter file ends
    // the read early, and gcount tells how much arrived.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    size_t end = text.find('\n');
    if (end == std::string::npos && text.size() > kMaxPassphrase)
        throw UsageError(option + " " + path + ": the first line is longer than " + std::to_string(kMaxPassphrase) +
                         " characters");
    text.resize(end != std::string::npos ? end : text.size());
    // The CR goes before the length is tested, so a line of exactly 1024 characters with a CR LF
    // end is accepted.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kMaxPassphrase)
        throw UsageError(option + " " + path + ": the first line is longer than " + std::to_string(kMaxPassphrase) +
                         " characters");
    if (text.empty()) throw UsageError(option + " " + path + ": the file holds no pass phrase");
    return text;
}

// One line typed at the controlling terminal with echo off; the terminal's settings are put back.
std::string PassphraseFromTerminal(const std::string& option, const char* prompt)
{
    // The terminal is opened directly, so the prompt works while standard input or output is
    // redirected.
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw UsageError(option + " -: there is no terminal to read the pass phrase from");
    termios saved{};
    bool restore = ::tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        // Canonical mode stays on, so the terminal itself handles backspace and hands over
        // finished lines.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ssize_t ignored = ::write(fd, prompt, std::strlen(prompt));
    std::string text;
    bool tooLong = false;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        // After the limit, characters are still read up to the line end but not kept, so the rest
        // of the line does not go to the next reader of the terminal. The error waits until echo
        // is back on.
        if (text.size() < kMaxPassphrase) text.push_back(c);
        else tooLong = true;
    }
    if (restore) ::tcsetattr(fd, TCSAFLUSH, &saved);
    // With echo off the user's Enter does not move the cursor, so the line is ended here.
    ignored = ::write(fd, "\n", 1);
    (void)ignored;
    ::close(fd);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (tooLong)
        throw UsageError(option + " -: the pass phrase is longer than " + std::to_string(kMaxPassphrase) +
                         " characters");
    if (text.empty()) throw UsageError(option + " -: no pass phrase was typed");
    return text;
}

// Settles one pass phrase from its three sources: a file, the terminal for "-", or the word
// itself. With none given it stays empty and passes, as the length test applies to a non-empty
// one.
void Complete(std::string* passphrase, const std::string& file, const char* option, const char* fileOption,
              const char* prompt)
{
    if (!file.empty()) {
        if (!passphrase->empty()) throw UsageError(std::string(option) + " and " + fileOption + " are both given");
        *passphrase = PassphraseFromFile(fileOption, file);
    } else if (*passphrase == "-") {
        *passphrase = PassphraseFromTerminal(option, prompt);
    }
    // SNMPv3 makes its keys from pass phrases of 8 characters or more; the plug-in would only answer
    // "bad argument" for a shorter one.
    if (!passphrase->empty() && passphrase->size() < kMinPassphrase)
        throw UsageError(std::string(file.empty() ? option : fileOption) + ": the pass phrase is shorter than " +
                         std::to_string(kMinPassphrase) + " characters (SNMPv3 needs at least " +
                         std::to_string(kMinPassphrase) + ")");
}

}  // namespace

void ReadPassphrases(SnmpOptions* o)
{
    // The authentication phrase is settled first, so with "-A - -X -" the prompts appear in that
    // order and a bad first phrase ends the command before the second prompt.
    Complete(&o->authPassphrase, o->authPassFile, "-A", "--auth-pass-file", "Authentication pass phrase: ");
    Complete(&o->privPassphrase, o->privPassFile, "-X", "--priv-pass-file", "Privacy pass phrase: ");
}

// Accepts "host", "host:port", "[host]" and "[host]:port". A text with two or more colons and no
// brackets is taken whole as the host, so "::1" keeps the default port while "[::1]:161" gives
// host "::1" and port 161.
HostPort ReadHostPort(const std::string& text, uint16_t defaultPort)
{
    HostPort address{text, defaultPort};
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) throw UsageError("bad address '" + text + "'");
        // The second argument is a length: in "[::1]" the bracket closes at 4, and three
        // characters from 1 give "::1".
        address.host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') throw UsageError("bad address '" + text + "'");
            port = text.substr(close + 2);
        }
    } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':') &&
               !is_ipx_address_text(text.c_str())) {
        address.host = text.substr(0, text.find(':'));
        port = text.substr(text.find(':') + 1);
    }
    // An empty port, as in "host:", leaves the default. The range up to 65535 keeps the cast from
    // losing bits.
    if (!port.empty()) address.port = static_cast<uint16_t>(ReadNumber(port, "port", 1, 65535));
    return address;
}

std::string StatusText(int status)
{
    // Errors reported by the agent are tried first, where 0 means the status is none of them; the
    // rest are looked up in the status table. The number is printed in every case, so an unknown
    // status can still be identified.
    if (const int errorStatus = mgs_agent_error_status(status))
        return std::string("the agent answered ") + mgs_error_status_name(errorStatus) + " (" +
               std::to_string(status) + ")";
    const MgcStatusInfo* info = mgc_find_status(status);
    return std::string(info != nullptr ? info->meaning : "unknown status") + " (" + std::to_string(status) + ")";
}

}  // namespace qvhost
