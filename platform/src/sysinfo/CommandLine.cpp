// The process's command line.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "sysinfo/Settings.h"
#include "win/memory.h"
#include "win/process.h"

namespace {

// The only characters that separate arguments in Split; Quote must put quotes around any argument
// that holds one of them.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::u16string Quote(const std::u16string& argument)
{
    // An empty argument still needs its pair of quotes, or it would vanish between the blanks.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        // Backslashes are held back until the next character shows whether they must be doubled:
        // one backslash before a quote becomes three and then the quote, but before a letter it
        // stays one.
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, u'\\');
    out.push_back(u'"');
    return out;
}

std::u16string OwnCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::u16string line;
    size_t start = 0;
    // The kernel ends each argument with a NUL, so for "a\0b\0" start goes 0, 2, 4 and stops
    // without adding an empty last argument. An unreadable file gives an empty line.
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        if (!line.empty()) line.push_back(u' ');
        line += Quote(qvp::ToUtf16(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return line;
}

std::u16string ProgramPath()
{
    char path[4096] = {};
    // readlink writes no terminator, so the text is cut by the returned length; a failure gives an
    // empty path.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? qvp::ToUtf16(std::string(path, static_cast<size_t>(n))) : std::u16string();
}

std::vector<std::u16string> Split(const std::u16string& line)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    // The program name: no escapes, quotes only delimit.
    std::u16string program;
    // A missing closing quote makes the rest of the line the program name. A line that starts with
    // a blank gives an empty name, and the text after the blank becomes the first argument.
    if (i < line.size() && line[i] == u'"') {
        size_t close = line.find(u'"', i + 1);
        program = line.substr(i + 1, close == std::u16string::npos ? std::u16string::npos : close - i - 1);
        i = close == std::u16string::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) program.push_back(line[i++]);
    }
    args.push_back(program);

    while (true) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        // Trailing blanks end the line here without adding an empty argument.
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            if (line[i] == u'\\') {
                size_t backslashes = 0;
                while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
                // Backslashes are special only before a quote: each pair gives one, and an odd one
                // left over makes the quote literal. Three and a quote give one backslash and a
                // quote character; two and a quote give one backslash, and the next pass treats
                // the quote as a delimiter.
                if (i < line.size() && line[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                }
            } else if (line[i] == u'"') {
                // Inside quotes a doubled quote stands for one quote character and the quoted
                // stretch goes on, so "a""b c" is the single argument a"b c.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(arg);
    }
    return args;
}

}  // namespace

// GetCommandLineW: as Windows, a text owned by the process; every distinct line the setting gave is kept,
// so that a pointer handed out earlier stays valid.
LPWSTR GetCommandLineW()
{
    static std::mutex lock;
    static std::set<std::u16string> lines;
    std::u16string line;
    if (auto setting = qvp::TrySetting("process.command-line"); setting && !setting->empty())
        line = qvp::ToUtf16(*setting);
    else line = OwnCommandLine();
    std::lock_guard<std::mutex> guard(lock);
    // Set nodes do not move when others are inserted, so the pointer stays good; a line seen
    // before returns the text already stored.
    return const_cast<LPWSTR>(lines.insert(line).first->c_str());
}

// CommandLineToArgvW: one block, the pointer array first and the texts after it.
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs)
{
    if (!pNumArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    // A null or empty line yields one argument, the path of the running executable.
    if (!lpCmdLine || !*lpCmdLine) args.push_back(ProgramPath());
    else args = Split(lpCmdLine);

    size_t units = 0;
    for (const auto& a : args) units += a.size() + 1;
    // One extra slot holds the closing null pointer. For "a" and "bc" with 8-byte pointers this is
    // 24 bytes, followed by 5 two-byte units of text, terminators included.
    size_t pointers = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, pointers + units * sizeof(WCHAR)));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<LPWSTR>(block + pointers);
    for (size_t k = 0; k < args.size(); ++k) {
        argv[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    argv[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return argv;
}
