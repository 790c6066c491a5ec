// What every qvhost command shares in reading its command line: one option reader with typed values,
// the SNMP option group of the commands that talk to printers, and the texts of the device plug-in's
// status codes. Every misuse fails one way: a UsageError whose message names the option or operand and
// what it accepts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/Command.h"

namespace qvhost {

// Where a command's options may stand among its operands.
enum class Placement {
    First,     // before the operands: the first word that is no option ends them
    Anywhere,  // between the operands too; every word that looks like an option must be a known one
    Among,     // known options are picked out anywhere; every other word is an operand, even one that
               // starts with '-' (for commands whose operands are free text)
};

// One named value of a choice: the word on the command line and what it stands for.
struct ChoiceName {
    const char* name;
    int value;
};

// A UTF-8 text for output between double quotes, with '"' and '\' escaped by a backslash and nothing that a
// terminal would obey: ESC, CR and LF shown as \e, \r and \n, other control bytes and bytes that are no
// part of a UTF-8 character as \xHH, C1 control characters as \u00HH.
std::string Quoted(const std::string& text);

// A file named on the command line: a Windows path (a drive letter and colon, or a leading
// backslash) names a file under the platform root and is passed on as it is; any other is a host
// path, imported into the platform (with its folder, so that includes are found beside it). One that
// does not exist is passed on absolute, for the reader's own message.
std::u16string HostFile(const std::string& arg);

// A FEATURE=OPTION operand of the commands that read or change a printer's settings.
using FeaturePair = std::pair<std::string, std::string>;
// Splits the text at its first '='; fails when there is none or the feature before it is empty.
FeaturePair ReadFeaturePair(const std::string& text);

// A whole number written in decimal within [low, high]; fails naming `what` and the range otherwise.
int ReadNumber(const std::string& text, const std::string& what, long low, long high);

// The options of one command, declared before Read. An option is a word of more than one character
// that starts with '-' and is not a negative number; "--" ends the options, so the words after it are
// operands. Each declared option may be given once, except those declared with Texts.
class OptionReader {
public:
    // An option whose value is any text; `value` names it in messages ("COMMUNITY").
    OptionReader& Text(const std::string& name, const std::string& value, std::string* out);
    // Like Text, but the option may be given again; each value is appended in order.
    OptionReader& Texts(const std::string& name, const std::string& value, std::vector<std::string>* out);
    // An option whose value is a whole number within [low, high]; `what` names it ("time-out").
    OptionReader& Number(const std::string& name, const std::string& what, long low, long high, int* out);
    // An option whose value is one of the names; *out takes that name's value.
    OptionReader& Choice(const std::string& name, const std::string& what, std::vector<ChoiceName> choices, int* out);
    // An option whose value is one of the names; *out takes the name given.
    OptionReader& Choice(const std::string& name, const std::string& what, std::vector<const char*> names,
                         std::string* out);
    // An option without a value; *out becomes true when it is given.
    OptionReader& Flag(const std::string& name, bool* out);

    // Reads args from `first` on into the declared destinations and answers the operands in order.
    // Throws UsageError on an unknown or repeated option, a missing value or a value out of range;
    // destinations of options read before the failure keep what was stored.
    Args Read(const Args& args, size_t first, Placement placement);

    // Throws UsageError ("missing -o OUT") unless the option was given in the last Read.
    void Require(const std::string& name) const;

private:
    struct Option {
        std::string name;
        std::string accepts;  // for messages: the value's name, or the numbers or names it takes
        bool takesValue = true;
        bool repeatable = false;
        std::function<void(const std::string&)> store;
        bool given = false;
    };
    OptionReader& Add(Option option);
    OptionReader& AddChoice(const std::string& name, const std::string& what, std::vector<ChoiceName> choices,
                            std::function<void(const ChoiceName&)> take);
    Option* Find(const std::string& word);
    const Option& Declared(const std::string& name) const;

    std::vector<Option> options_;
};

// A device's address as the command line gives it: "HOST", "HOST:PORT" or "[IPV6]:PORT" (an IPv6 address
// without brackets and an IPX address take no port). The port is the default when none is given. Throws
// UsageError for a bracket without its end, text after it that is no ":PORT", and a port outside 1 to 65535.
struct HostPort {
    std::string host;
    uint16_t port = 0;
};
HostPort ReadHostPort(const std::string& text, uint16_t defaultPort);

// The SNMP options of the commands that talk to a printer: -v -c -t -r and, for SNMPv3, -u -l -a -A -x
// -X --auth-pass-file --priv-pass-file. Each command sets its own defaults in the fields before reading
// and calls ReadPassphrases after it; the pass phrases are never part of a message.
struct SnmpOptions {
    int version = 0;  // -v: 0 for 1, 1 for 2c, 2 for 3
    std::string community;
    int timeout = 1000;          // -t, in milliseconds
    int retries = 1;             // -r
    std::string user;            // -u
    int level = -1;              // -l: 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv
    int auth = -1;               // -a: 1 MD5, 2 SHA
    int priv = -1;               // -x: 1 DES, 2 AES
    std::string authPassphrase;  // -A, or what ReadPassphrases read for "-A -" or --auth-pass-file
    std::string privPassphrase;  // -X, or what ReadPassphrases read for "-X -" or --priv-pass-file
    std::string authPassFile;    // --auth-pass-file
    std::string privPassFile;    // --priv-pass-file
};

// Declares the SNMP options on the reader, storing into *options.
void AddSnmpOptions(OptionReader& reader, SnmpOptions* options);

// The lines of a command's help that say how pass phrases can be given without showing them in the
// process list.
extern const char* const kPassphraseHelp;

// Completes the pass phrases once the options are read, so that they need not stand on the command
// line: a --auth-pass-file or --priv-pass-file gives the first line of that file (without its line
// end), and "-A -" or "-X -" reads the pass phrase from the terminal with echo off. Throws UsageError
// when a pass phrase is given both ways, a file cannot be read, holds no pass phrase or a line longer
// than 1,024 characters, or no terminal can be opened. The messages name the option or the file,
// never the pass phrase.
void ReadPassphrases(SnmpOptions* options);

// A status of the device plug-in's library as its meaning and number, for messages:
// "timeout (-203)".
std::string StatusText(int status);

}  // namespace qvhost
