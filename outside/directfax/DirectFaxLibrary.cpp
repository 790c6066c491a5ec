// Stand-in for the driver family's direct-fax library. It shows no dialog and keeps no phone book: every answer
// comes from the settings file "qvdfax.ini" beside the loaded library, section [Answers], and every call is
// recorded as one line in "qvdfax.log" in the platform's root folder, so that a test or a person sees what crossed.
//
// [Answers] (a missing key takes its default):
//   HelpResult=1          what SetHelpFax answers
//   Result=1              what StartDocFax and StartDocFaxEx answer (1 go on, 0 cancelled, anything else failure)
//   Text=                 the result text written into the caller's buffer on 1; "\n" stands for a line feed
//   Destinations=A;B      the fax destinations (';' between them): StartDocFaxEx's destination list, and the
//                         record's second string as written
// Log lines (texts as the caller gave them, bytes of the ANSI code page):
//   SetHelpFax help=PATH
//   uiPhonebook owner=0|1 key=KEY
//   StartDocFax owner=0|1 key=KEY options=0xHHHHHHHH
//   StartDocFaxEx owner=0|1 key=KEY options=0xHHHHHHHH printer=NAME
//   FreeAllocatedMemory_Fax
//
// Built a second time with QVDFAX_NO_EX as a library without StartDocFaxEx, as an older library would be.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/common/StandInFiles.h"
#include "qvplatform/Platform.h"
#include "win/spooler.h"
#include "win/types.h"

#define QV_OUTSIDE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The buffer the starts exchange, with the key in and the text out.
constexpr size_t kBufferSize = 25712;

// The record StartDocFaxEx fills: a u32, four bytes, eight UTF-16 string pointers (the first a list ended by an
// empty string).
struct FaxRecord {
    uint32_t wanted;
    uint8_t paperKind;
    uint8_t recipientKind;
    uint8_t senderWanted;
    uint8_t unused;
    char16_t* strings[8];
};
static_assert(sizeof(FaxRecord) == 72);

std::mutex g_lock;

std::string Beside(const char* name) { return qvstandin::Beside(reinterpret_cast<const void*>(&Beside), name); }

std::map<std::string, std::string> ReadAnswers()
{
    std::map<std::string, std::string> values;
    for (auto& [key, value] : qvstandin::ReadIniSection(Beside("qvdfax.ini"), "Answers")) values[key] = value;
    return values;
}

int Number(const std::map<std::string, std::string>& answers, const char* key, int fallback)
{
    auto it = answers.find(key);
    return it == answers.end() || it->second.empty() ? fallback : std::atoi(it->second.c_str());
}

std::string Text(const std::map<std::string, std::string>& answers, const char* key)
{
    auto it = answers.find(key);
    if (it == answers.end()) return {};
    std::string out;
    for (size_t i = 0; i < it->second.size(); ++i) {
        if (it->second[i] == '\\' && i + 1 < it->second.size() && it->second[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += it->second[i];
        }
    }
    return out;
}

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::ofstream out(qvp::Root() + "/qvdfax.log", std::ios::binary | std::ios::app);
    out << line << "\n";
}

// The key the caller put in the buffer, read no further than the buffer.
std::string KeyIn(const char* buffer)
{
    return buffer ? std::string(buffer, strnlen(buffer, kBufferSize)) : "(none)";
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

#ifndef QVDFAX_NO_EX
std::string PrinterName(HANDLE printer)
{
    if (!printer) return "(none)";
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    std::vector<BYTE> info(needed ? needed : 1);
    if (!needed || !GetPrinterW(printer, 4, info.data(), needed, &needed)) return "(unreadable)";
    const auto* p = reinterpret_cast<const PRINTER_INFO_4W*>(info.data());
    return p->pPrinterName ? qvp::ToUtf8(p->pPrinterName) : "(none)";
}
#endif

int Start(const char* call, HWND owner, char* buffer, uint32_t options, const std::string& more)
{
    Log(std::string(call) + " owner=" + (owner ? "1" : "0") + " key=" + KeyIn(buffer) + " options=" + Hex(options) +
        more);
    const auto answers = ReadAnswers();
    const int result = Number(answers, "Result", 1);
    if (result == 1 && buffer) {
        const std::string text = Text(answers, "Text");
        const size_t n = std::min(text.size(), kBufferSize - 1);
        std::memset(buffer, 0, kBufferSize);
        std::memcpy(buffer, text.data(), n);
    }
    return result;
}

#ifndef QVDFAX_NO_EX
char16_t* NewString(const std::u16string& text)
{
    auto* s = new char16_t[text.size() + 1];
    std::memcpy(s, text.data(), text.size() * 2);
    s[text.size()] = 0;
    return s;
}
#endif

}  // namespace

QV_OUTSIDE_EXPORT int SetHelpFax(const char* helpFile)
{
    Log(std::string("SetHelpFax help=") + (helpFile ? helpFile : "(none)"));
    return Number(ReadAnswers(), "HelpResult", 1);
}

QV_OUTSIDE_EXPORT int uiPhonebook(HWND owner, const char* key)
{
    Log(std::string("uiPhonebook owner=") + (owner ? "1" : "0") + " key=" + (key ? key : "(none)"));
    return 1;
}

QV_OUTSIDE_EXPORT int StartDocFax(void* /*reserved*/, HWND owner, char* buffer, uint32_t options)
{
    return Start("StartDocFax", owner, buffer, options, std::string());
}

#ifndef QVDFAX_NO_EX
QV_OUTSIDE_EXPORT int StartDocFaxEx(void* /*reserved*/, HWND owner, char* buffer, uint32_t options, HANDLE printer,
                                    void* answer)
{
    auto* record = static_cast<FaxRecord*>(answer);
    const int result = Start("StartDocFaxEx", owner, buffer, options, " printer=" + PrinterName(printer));
    if (result != 1 || !record) return result;
    const std::string destinations = Text(ReadAnswers(), "Destinations");
    std::u16string list;
    size_t count = 0;
    for (size_t start = 0; start <= destinations.size() && !destinations.empty();) {
        size_t end = destinations.find(';', start);
        if (end == std::string::npos) end = destinations.size();
        if (end > start) {
            list += qvp::ToUtf16(destinations.substr(start, end - start)) + u'\0';
            ++count;
        }
        start = end + 1;
    }
    std::memset(record, 0, sizeof *record);
    if (count != 0) {
        record->recipientKind = 1;
        record->strings[0] = NewString(list);  // the list's closing empty entry is the string's terminator
        record->strings[1] = NewString(qvp::ToUtf16(destinations));
    }
    return result;
}
#endif

QV_OUTSIDE_EXPORT void FreeAllocatedMemory_Fax(void* result)
{
    auto* record = static_cast<FaxRecord*>(result);
    Log("FreeAllocatedMemory_Fax");
    if (!record) return;
    for (char16_t*& s : record->strings) {
        delete[] s;
        s = nullptr;
    }
}
