/*
 * Turns device font data into name and value lines appended to the caller's vector, in two
 * independent paths. One walks the font tables of the PDEV and only reads them. The other parses a
 * face argument into a request, adjusts that request to the matching host TrueType face if there
 * is one, and asks the substitution for a code. Its lines are added only after the substitution
 * has succeeded, so a failure leaves the vector as it was.
 */
#include "render/fonts/DeviceFontListing.h"

#include <algorithm>
#include <cstdio>

#include "framework/util/TextConversion.h"
#include "render/fonts/DeviceFonts.h"
#include "render/fonts/FontSubstitution.h"
#include "render/pdev/RenderPdev.h"
#include "windows.h"

namespace Qvrend {

namespace {

// The digit count is a minimum width: 5 with two digits gives "0x05", and a larger value is
// written in full rather than cut.
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
    return text;
}

// The offset counts bytes from the start of the metrics, so the pointer is stepped as BYTE before
// it becomes text.
std::string NameAt(const IFIMETRICS* ifi, PTRDIFF offset)
{
    const auto* text = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
    return Qvpf::WideToUtf8(text);
}

}  // namespace

void ListDeviceFonts(const RenderPdev* pdev, FontListingLines* lines)
{
    if (!pdev || !lines) return;
    // Without an entry table both counts are written as 0 and the loop is skipped.
    const uint32_t records = pdev->fontEntries ? pdev->fontRecordCount : 0;
    lines->emplace_back("fonts.records", std::to_string(records));
    lines->emplace_back("fonts.published", std::to_string(pdev->fontEntries ? pdev->publishedFontCount : 0));
    for (uint32_t i = 0; i < records; ++i) {
        const DeviceFontEntry* entry = pdev->fontEntries[i];
        const IFIMETRICS* ifi = DeviceFontMetrics(entry);
        // Entries and names are indexed differently: fontEntryRecords[i] leads from entry i to its
        // place in fontNames and fontRecordNumbers.
        const DeviceFontNameEntry& name = pdev->fontNames[pdev->fontEntryRecords[i]];
        const std::string key = "font." + std::to_string(i + 1) + ".";
        auto add = [&](const char* what, std::string value) { lines->emplace_back(key + what, std::move(value)); };
        add("record", std::to_string(pdev->fontRecordNumbers[pdev->fontEntryRecords[i]]));
        add("number", std::to_string(entry->fontNumber));
        add("published", i < pdev->publishedFontCount ? "yes" : "no");
        add("name", Qvpf::WideToUtf8(name.name));
        add("face", NameAt(ifi, ifi->dpwszFaceName));
        add("family", NameAt(ifi, ifi->dpwszFamilyName));
        add("charSet", std::to_string(ifi->jWinCharSet));
        add("pitchFamily", Hex(ifi->jWinPitchAndFamily, 2));
        add("weight", std::to_string(ifi->usWinWeight));
        add("italic", name.italic ? "yes" : "no");
        add("average", std::to_string(ifi->fwdAveCharWidth));
        add("maximum", std::to_string(ifi->fwdMaxCharInc));
        add("ascender", std::to_string(ifi->fwdWinAscender));
        add("descender", std::to_string(ifi->fwdWinDescender));
        add("first", Hex(ifi->chFirstChar, 2));
        add("last", Hex(ifi->chLastChar, 2));
        add("kerningPairs", std::to_string(entry->kerningCount));
        add("lookup", entry->lookupValid ? "valid" : "invalid");
    }
}

bool ParseSubstituteSpec(const std::string& spec, SubstituteRequest* request)
{
    if (!request) return false;
    const size_t comma = spec.find(',');
    const std::string face = spec.substr(0, comma);
    if (face.empty()) return false;
    // Filled locally, so a refused spec leaves the caller's request unchanged.
    SubstituteRequest r;
    r.face = Qvpf::Utf8ToWide(face);
    r.family = r.face;
    // For "Arial,bold,italic" the commas are at 5 and 10, so the first word is the 4 characters
    // from 6. A trailing comma yields an empty word, which is refused.
    for (size_t at = comma; at != std::string::npos;) {
        const size_t next = spec.find(',', at + 1);
        const std::string word = spec.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (word == "bold") {
            r.weight = 700;
            r.selection |= FM_SEL_BOLD;
        } else if (word == "italic") {
            r.italic = true;
            r.selection |= FM_SEL_ITALIC;
        } else {
            return false;
        }
        at = next;
    }
    bool ascii = true;
    for (char16_t c : r.face) ascii = ascii && c < 0x80;
    r.charSet = ascii ? ANSI_CHARSET : SHIFTJIS_CHARSET;
    r.pitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
    *request = std::move(r);
    return true;
}

bool ListSubstitution(RenderPdev* pdev, unsigned number, const std::string& spec, FontListingLines* lines)
{
    SubstituteRequest request;
    if (!pdev || !lines || !ParseSubstituteSpec(spec, &request)) return false;
    // A face the screen has is asked for as a document's text in it asks: with the pitch and family, weight and
    // slant of the face itself.
    LOGFONTW host{};
    if (FindHostTrueTypeFace(request.face, &host)) {
        request.pitchAndFamily = host.lfPitchAndFamily;
        // The host face can only raise the weight: a "bold" request of 700 stays 700 for a host
        // weight of 400, and a host weight of 900 makes it 900.
        if (host.lfWeight > static_cast<LONG>(request.weight)) {
            request.weight = static_cast<USHORT>(std::min<LONG>(host.lfWeight, 1000));
            if (request.weight >= FW_BOLD) request.selection |= FM_SEL_BOLD;
        }
        if (host.lfItalic) {
            request.italic = true;
            request.selection |= FM_SEL_ITALIC;
        }
    }
    // Preset to the value that is listed as "none" if the substitution succeeds without choosing a
    // font.
    uint32_t code = 0xFFFF;
    if (!ChooseSubstituteForRequest(pdev, request, &code, nullptr, /*noStyle=*/false)) return false;
    const std::string key = "substitute." + std::to_string(number) + ".";
    lines->emplace_back(key + "face", spec);
    lines->emplace_back(key + "code", code == 0xFFFF ? std::string("none") : Hex(code, 4));
    return true;
}

}  // namespace Qvrend
