// "qvhost reg": shows and changes the platform's registry, the way a person on Windows would with the
// registry tools, so that a model's keys (installation paths, per-user settings) can be looked at and set up.
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {
namespace {

// Reads and changes registry keys and values from command-line words. Run splits the key text into
// a predefined root and a path, then takes one of two ways: a path below the spooler's printers
// key goes, outside the 32-bit view, to the printer data functions, and other paths go to the
// registry functions. Both ways share ParseData, which makes the stored bytes from text, and
// DataText, which turns them back. A failed call ends in Check, which throws, so a returned 0
// means that the work was done.
struct Root {
    const char* shortName;
    const char* longName;
    HKEY key;
};

// SplitKey compares upper-cased input with these names, so an entry with a lower-case letter would
// never match.
const Root kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

struct TypeName {
    DWORD type;
    const char* name;
};

// Read in both directions: TypeText looks up the name of a number, Run the number of a name. A
// type without an entry can still be shown, but not added.
constexpr TypeName kTypes[] = {
    {REG_NONE, "REG_NONE"},           {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},       {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// Changes only the ASCII letters, whatever the locale, so the bytes of other UTF-8 characters pass
// through as they are.
std::string Upper(std::string s)
{
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// "HKLM\Software\X" -> the predefined key and the path below it.
std::pair<HKEY, std::u16string> SplitKey(const std::string& text)
{
    // Without a backslash, find gives npos and the head is the whole text: "HKCU" leaves an empty
    // path, which means the root itself. The size test below keeps substr from starting past the
    // end in that case.
    std::string head = text.substr(0, text.find('\\'));
    std::string rest = head.size() < text.size() ? text.substr(head.size() + 1) : std::string();
    for (const auto& root : kRoots)
        if (Upper(head) == root.shortName || Upper(head) == root.longName) return {root.key, qvp::ToUtf16(rest)};
    throw UsageError("unknown root key '" + head + "' (use HKLM, HKCU, HKCR or HKU)");
}

std::string Message(LSTATUS status)
{
    switch (status) {
    case ERROR_FILE_NOT_FOUND: return "not found";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_BAD_PATHNAME: return "not a key path";
    case ERROR_INVALID_PRINTER_NAME: return "no printer of that name";
    default: return "error " + std::to_string(status);
    }
}

// Takes the status as an argument because the registry functions return it; a caller whose
// function only reports success or failure must pass GetLastError() itself. `what` names the key
// or value in the message.
void Check(LSTATUS status, const std::string& what)
{
    if (status != ERROR_SUCCESS) throw std::runtime_error(what + ": " + Message(status));
}

std::string TypeText(DWORD type)
{
    // A type outside the table keeps its number, so 5 is shown as "type 5" and the value's data
    // can still be listed.
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
    return "type " + std::to_string(type);
}

// The data as reg.exe prints it: text for strings ("\0" between the strings of a list), numbers in
// hexadecimal, other data as hexadecimal bytes.
std::string DataText(DWORD type, const std::vector<BYTE>& data)
{
    std::ostringstream out;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // Copied into UTF-16 units instead of read in place, as a byte buffer promises no
        // alignment for them. An odd last byte is dropped: 5 bytes give 2 units.
        std::u16string text(data.size() / 2, u'\0');
        std::memcpy(text.data(), data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        // The terminators at the end are gone by now, so a zero left here separates two strings of
        // a list. It becomes a one-byte marker that survives the UTF-8 conversion and is written
        // as "\0" below: a, 0, b, 0, 0 prints as a\0b.
        for (char16_t& c : text)
            if (c == 0) c = u'\x1F';
        std::string utf8 = qvp::ToUtf8(text);
        for (char c : utf8) {
            if (c == '\x1F') out << "\\0";
            else out << c;
        }
    } else if ((type == REG_DWORD && data.size() == 4) || (type == REG_QWORD && data.size() == 8)) {
        // The lowest byte is stored first, so the loop runs from the last byte down: 78 56 34 12
        // gives 0x12345678. A number whose data has the wrong length doesn't get here and is shown
        // as plain bytes.
        uint64_t n = 0;
        for (size_t i = data.size(); i-- > 0;) n = (n << 8) | data[i];
        out << "0x" << std::hex << n;
    } else {
        // The width lasts for one output only and is set again for each byte. Without the cast a
        // BYTE would be written as a character.
        for (BYTE b : data) out << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(b);
    }
    return out.str();
}

// The reverse of DataText, used for both stores. Text that doesn't fit the type throws UsageError;
// REG_NONE takes hexadecimal bytes as REG_BINARY does, and empty text gives them empty data.
std::vector<BYTE> ParseData(DWORD type, const std::string& text)
{
    std::vector<BYTE> bytes;
    auto appendWide = [&](const std::u16string& s) {
        const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
        // The + 1 takes in the terminator that c_str() supplies, as stored strings include it:
        // "ab" becomes 6 bytes.
        bytes.insert(bytes.end(), p, p + (s.size() + 1) * 2);
    };
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        appendWide(qvp::ToUtf16(text));
    } else if (type == REG_MULTI_SZ) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find("\\0", start);
            if (end == std::string::npos) end = text.size();
            // Empty strings are left out, since an empty string marks the end of a list and would
            // hide those after it.
            if (end > start) appendWide(qvp::ToUtf16(text.substr(start, end - start)));
            start = end + 2;
        }
        // One more UTF-16 zero closes the list; for empty text it is all the data there is.
        bytes.push_back(0);
        bytes.push_back(0);
    } else if (type == REG_DWORD || type == REG_QWORD) {
        size_t used = 0;
        unsigned long long n = 0;
        try {
            // Base 0 lets the prefix choose the base, so 0x10 and 16 are the same number. When the
            // conversion throws, `used` stays 0 and the test below refuses the text; empty text
            // needs its own test there, because its size is 0 too.
            n = std::stoull(text, &used, 0);
        } catch (const std::exception&) {
        }
        if (text.empty() || used != text.size() || (type == REG_DWORD && n > 0xFFFFFFFFULL))
            throw UsageError("'" + text + "' is not a number for " + TypeText(type));
        // Lowest byte first, the order DataText expects: 0x12345678 is stored as 78 56 34 12.
        for (size_t i = 0; i < (type == REG_DWORD ? 4u : 8u); ++i) bytes.push_back(static_cast<BYTE>(n >> (8 * i)));
    } else {
        if (text.size() % 2) throw UsageError("binary data needs two hexadecimal digits per byte");
        for (size_t i = 0; i < text.size(); i += 2) {
            // Starts at 0 for each pair, so a failed conversion can't pass on the count of the
            // pair before. "1g" stops after one digit and is refused.
            size_t used = 0;
            unsigned long b = 0;
            try {
                b = std::stoul(text.substr(i, 2), &used, 16);
            } catch (const std::exception&) {
            }
            if (used != 2) throw UsageError("'" + text + "' is not hexadecimal data");
            bytes.push_back(static_cast<BYTE>(b));
        }
    }
    return bytes;
}

// Run passes at most one name. With a name only that value is shown; without one, the key's line,
// its values and then the keys directly below it.
int Query(HKEY root, const std::u16string& path, REGSAM view, const std::string& keyText, const Args& names)
{
    qvp::ScopedKey key;
    Check(RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, qvp::Out(key)), keyText);
    auto show = [](const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
        std::cout << "    " << (name.empty() ? "(Default)" : qvp::ToUtf8(name)) << "    " << TypeText(type) << "    "
                  << DataText(type, data) << "\n";
    };
    if (!names.empty()) {
        std::u16string name = qvp::ToUtf16(names[0]);
        DWORD type = 0, size = 0;
        // The first call has no buffer and only asks for the size, the second fetches the data.
        // The size it reports back then trims the buffer.
        Check(RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size), "value '" + names[0] + "'");
        std::vector<BYTE> data(size);
        Check(RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.data(), &size), "value '" + names[0] + "'");
        data.resize(size);
        show(name, type, data);
        return 0;
    }
    std::cout << keyText << "\n";
    // The longest name is counted in characters without its terminator, the largest data in bytes;
    // hence the extra character in the name buffer below.
    DWORD maxName = 0, maxData = 0;
    Check(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                           nullptr, nullptr),
          keyText);
    for (DWORD i = 0;; ++i) {
        std::vector<WCHAR> name(maxName + 1);
        std::vector<BYTE> data(maxData);
        // Both sizes go in as the room available and come back as the length used, so they must be
        // set again on each pass; otherwise a short value would leave too little room for the
        // next.
        DWORD count = maxName + 1, size = maxData, type = 0;
        LSTATUS s = RegEnumValueW(key.get(), i, name.data(), &count, nullptr, &type, data.data(), &size);
        if (s == ERROR_NO_MORE_ITEMS) break;
        Check(s, keyText);
        data.resize(size);
        show(std::u16string(name.data(), count), type, data);
    }
    for (DWORD i = 0;; ++i) {
        // A key name has at most 255 characters, which leaves one for the terminator.
        WCHAR name[256];
        DWORD count = 256;
        LSTATUS s = RegEnumKeyExW(key.get(), i, name, &count, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS) break;
        Check(s, keyText);
        std::cout << keyText << "\\" << qvp::ToUtf8(std::u16string(name, count)) << "\n";
    }
    return 0;
}

// Windows keeps a printer's data below the spooler's key of the printer; the platform's spooler keeps it in its
// own store, where a query of one value under that key finds it ("...\Printers\NAME\PrinterDriverData" VALUE).
constexpr char16_t kPrintersKey[] = u"SYSTEM\\CURRENTCONTROLSET\\CONTROL\\PRINT\\PRINTERS\\";

// Compares without regard to ASCII case; the prefix must stay in upper case for that. The printers
// key itself, with nothing after it, is no printer's data and is handled as an ordinary key.
bool IsPrinterDataKey(HKEY root, const std::u16string& path)
{
    const std::u16string prefix = kPrintersKey;
    if (root != HKEY_LOCAL_MACHINE || path.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = path[i];
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A printer's data key: the printer's name and the key of its data ("PrinterDriverData" and the keys below it).
struct PrinterDataKey {
    std::u16string printer, key;
};

// Expects a path that IsPrinterDataKey accepted, as it cuts the prefix off by length alone. What
// remains is split at its first backslash: Office\PrinterDriverData\Sub gives the printer "Office"
// and the key "PrinterDriverData\Sub". A printer without a key after it is refused.
PrinterDataKey SplitPrinterDataKey(const std::u16string& path, const std::string& keyText)
{
    const std::u16string below = path.substr(std::u16string(kPrintersKey).size());
    const size_t slash = below.find(u'\\');
    if (slash == std::u16string::npos || slash + 1 == below.size())
        throw UsageError("a printer's data lies under its key, as " + keyText + "\\PrinterDriverData");
    return {below.substr(0, slash), below.substr(slash + 1)};
}

// The printer of a data key, opened with the access its use needs (changes need PRINTER_ACCESS_ADMINISTER).
qvp::ScopedPrinter OpenDataPrinter(const PrinterDataKey& data, ACCESS_MASK access, const std::string& keyText)
{
    qvp::ScopedPrinter printer;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // OpenPrinterW returns only success or failure, so the reason must be fetched before another
    // call can replace it.
    if (!OpenPrinterW(data.printer.c_str(), qvp::Out(printer), &defaults)) Check(LSTATUS(GetLastError()), keyText);
    return printer;
}

// "reg add" and "reg delete" of one value of a printer's data go to the spooler's store, as its data lies there:
// the value changes, or the command fails saying why. Its keys have no life of their own there (a key is made with
// its first value), so a key alone is neither added nor deleted.
int ChangePrinterData(const std::string& sub, const std::u16string& path, const std::string& keyText,
                      const Args& rest, DWORD type)
{
    const PrinterDataKey data = SplitPrinterDataKey(path, keyText);
    if (rest.empty())
        throw std::runtime_error(keyText + ": a printer's data is " + (sub == "add" ? "added" : "deleted") +
                                 " one value at a time; give a VALUE");
    qvp::ScopedPrinter printer = OpenDataPrinter(data, PRINTER_ACCESS_ADMINISTER, keyText);
    const std::u16string name = qvp::ToUtf16(rest[0]);
    if (sub == "delete") {
        Check(LSTATUS(DeletePrinterDataExW(printer.get(), data.key.c_str(), name.c_str())),
              "value '" + rest[0] + "'");
        return 0;
    }
    // Reached only for "add", where Run has made sure that name, type and data are all there; a
    // "delete" has no rest[2] and has returned above.
    const std::vector<BYTE> bytes = ParseData(type, rest[2]);
    Check(LSTATUS(SetPrinterDataExW(printer.get(), data.key.c_str(), name.c_str(), type, bytes.data(),
                                    static_cast<DWORD>(bytes.size()))),
          "value '" + rest[0] + "'");
    return 0;
}

int QueryPrinterData(const std::u16string& path, const std::string& keyText, const std::string& value)
{
    const PrinterDataKey where = SplitPrinterDataKey(path, keyText);
    qvp::ScopedPrinter printer = OpenDataPrinter(where, PRINTER_ACCESS_USE, keyText);
    const std::u16string& key = where.key;
    const std::u16string name = qvp::ToUtf16(value);
    DWORD type = 0, size = 0;
    LSTATUS status = GetPrinterDataExW(printer.get(), key.c_str(), name.c_str(), &type, nullptr, 0, &size);
    std::vector<BYTE> data(size);
    // With no room offered, ERROR_MORE_DATA is the normal answer and brings the size; success
    // means a value without data. Other statuses skip the second call and reach Check unchanged.
    if (status == ERROR_MORE_DATA || status == ERROR_SUCCESS)
        status = GetPrinterDataExW(printer.get(), key.c_str(), name.c_str(), &type, data.data(), size, &size);
    Check(status, "value '" + value + "'");
    data.resize(size);
    std::cout << "    " << (value.empty() ? "(Default)" : value) << "    " << TypeText(type) << "    "
              << DataText(type, data) << "\n";
    return 0;
}

int Run(const Args& all)
{
    // Value names and data are free text, so only --32 is picked out of them.
    bool view32 = false;
    Args args = OptionReader().Flag("--32", &view32).Read(all, 0, Placement::Among);
    REGSAM view = view32 ? KEY_WOW64_32KEY : 0;
    if (args.size() < 2) throw UsageError(args.empty() ? "missing subcommand" : "missing key");
    const std::string& sub = args[0];
    auto [root, path] = SplitKey(args[1]);
    Args rest(args.begin() + 2, args.end());
    // With --32 this is false, so even a path below the printers key then goes to the registry
    // functions.
    const bool printerData = !view && IsPrinterDataKey(root, path);
    if (sub == "query" && rest.empty() && printerData)
        throw std::runtime_error(args[1] + ": a printer's data is queried one value at a time; give a VALUE");
    if (sub == "query" && rest.size() == 1 && printerData) return QueryPrinterData(path, args[1], rest[0]);
    if (sub == "query" && rest.size() <= 1) return Query(root, path, view, args[1], rest);
    if (sub == "add" && (rest.empty() || rest.size() == 3)) {
        DWORD type = REG_NONE;
        if (!rest.empty()) {
            // REG_NONE is itself a type that can be asked for, so it can't mark an unknown name;
            // this flag does.
            bool known = false;
            for (const auto& t : kTypes)
                if (Upper(rest[1]) == t.name) type = t.type, known = true;
            if (!known) throw UsageError("unknown value type '" + rest[1] + "'");
        }
        // Must come before RegCreateKeyExW, which would make a registry key for data that belongs
        // in the spooler's store.
        if (printerData) return ChangePrinterData(sub, path, args[1], rest, type);
        qvp::ScopedKey key;
        Check(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, qvp::Out(key), nullptr),
              args[1]);
        if (rest.empty()) return 0;
        std::vector<BYTE> data = ParseData(type, rest[2]);
        std::u16string name = qvp::ToUtf16(rest[0]);
        Check(RegSetValueExW(key.get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
              "value '" + rest[0] + "'");
        return 0;
    }
    if (sub == "delete" && rest.size() <= 1) {
        if (printerData) return ChangePrinterData(sub, path, args[1], rest, REG_NONE);
        if (rest.empty()) {
            if (!view) {
                Check(SHDeleteKeyW(root, path.c_str()), args[1]);
                return 0;
            }
            // The 32-bit view has no one-step tree deletion: empty the key, then delete it.
            {
                // The block ends the handle's life before the key itself is deleted. With no
                // subkey named, RegDeleteTreeW removes what the key holds but leaves the key.
                qvp::ScopedKey key;
                Check(RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, qvp::Out(key)), args[1]);
                Check(RegDeleteTreeW(key.get(), nullptr), args[1]);
            }
            Check(RegDeleteKeyExW(root, path.c_str(), view, 0), args[1]);
            return 0;
        }
        qvp::ScopedKey key;
        Check(RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | view, qvp::Out(key)), args[1]);
        std::u16string name = qvp::ToUtf16(rest[0]);
        Check(RegDeleteValueW(key.get(), name.c_str()), "value '" + rest[0] + "'");
        return 0;
    }
    // Ends up here for an unknown subcommand and for a wrong number of words, such as "add" with a
    // value name but no type and data.
    throw UsageError("bad arguments");
}

Registration reg({"reg", "show or change the platform's registry",
                  "usage: qvhost reg query KEY [VALUE] [--32]\n"
                  "       qvhost reg add KEY [VALUE TYPE DATA] [--32]\n"
                  "       qvhost reg delete KEY [VALUE] [--32]\n"
                  "KEY starts with HKLM, HKCU, HKCR or HKU (\"HKCU\\Software\\Vendor\"); an empty VALUE is the\n"
                  "key's default value. TYPE is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (strings separated by \\0),\n"
                  "REG_DWORD or REG_QWORD (decimal or 0x hexadecimal), REG_BINARY (hexadecimal bytes) or REG_NONE.\n"
                  "Deleting a key deletes everything below it. --32 works in the 32-bit view of\n"
                  "HKLM\\Software.\n"
                  "A printer's data is queried, added and deleted one value at a time under its spooler key,\n"
                  "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\NAME\\PrinterDriverData VALUE;\n"
                  "the spooler keeps it, and a change needs the right to administer the printer.\n",
                  Run});

}  // namespace
}  // namespace qvhost
