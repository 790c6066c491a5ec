#include "host/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "devplugin/core/MgcStatus.h"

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

int Number(const std::string& text, const std::string& what, const std::string& option, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        BadValue(what, text, option, RangeText(low, high));
    return static_cast<int>(value);
}

bool LooksLikeOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

}  // namespace

int ReadNumber(const std::string& text, const std::string& what, long low, long high)
{
    return Number(text, what, "", low, high);
}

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
    for (const char* choice : names) choices.push_back({choice, 0});
    return AddChoice(name, what, std::move(choices), [out](const ChoiceName& choice) { *out = choice.name; });
}

OptionReader& OptionReader::AddChoice(const std::string& name, const std::string& what,
                                      std::vector<ChoiceName> choices, std::function<void(const ChoiceName&)> take)
{
    std::string accepts = ChoicesText(choices);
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
    throw std::logic_error("no option " + name + " is declared");
}

Args OptionReader::Read(const Args& args, size_t first, Placement placement)
{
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
        option->store(args[++i]);
    }
    return operands;
}

void OptionReader::Require(const std::string& name) const
{
    const Option& option = Declared(name);
    if (!option.given) throw UsageError("missing " + name + " " + option.accepts);
}

void AddSnmpOptions(OptionReader& reader, SnmpOptions* o)
{
    reader.Choice("-v", "version", {{"1", 0}, {"2c", 1}, {"3", 2}}, &o->version)
        .Text("-c", "COMMUNITY", &o->community)
        .Number("-t", "time-out", 1, 600000, &o->timeout)
        .Number("-r", "retries", 0, 100, &o->retries)
        .Text("-u", "USER", &o->user)
        .Choice("-l", "security level", {{"noAuthNoPriv", 0}, {"authNoPriv", 1}, {"authPriv", 2}}, &o->level)
        .Choice("-a", "authentication protocol", {{"MD5", 1}, {"SHA", 2}}, &o->auth)
        .Choice("-x", "privacy protocol", {{"DES", 1}, {"AES", 2}}, &o->priv)
        .Text("-A", "PASSPHRASE", &o->authPassphrase)
        .Text("-X", "PASSPHRASE", &o->privPassphrase);
}

std::string StatusText(int status)
{
    const MgcStatusInfo* info = mgc_find_status(status);
    return std::string(info != nullptr ? info->meaning : "unknown status") + " (" + std::to_string(status) + ")";
}

}  // namespace qvhost
