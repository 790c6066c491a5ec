/*
 * Manages which printer font replaces each TrueType face of the screen. CreateFontSubstitute
 * chooses the class by "PluginType" and enumerates the fonts at once, but leaves reading a stored
 * table to the caller. The base class holds the screen's device context and font list and gives
 * neutral answers. CFontSubstitutePS passes each substitution straight to the data manager, while
 * CFontSubstituteUni collects them in table_ and writes them to the printer's data on SaveTable.
 * That table holds display names in memory and QFM names when stored, so saving and loading both
 * translate through the device font list.
 */
#include "framework/fontsub/FontSubstitute.h"

#include <algorithm>

#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"
#include "win/fonts.h"
#include "win/gdi.h"

namespace Qvpf {

namespace {

constexpr char kDontSubstitute[] = "DontSubstiture";
// SaveTable writes both values; ReadStoredTable needs just the first, because the bytes come back
// with their own length.
constexpr char16_t kTableName[] = u"FontSubTable";
constexpr char16_t kTableSizeName[] = u"FontSubTableSize";

// What the enumeration callbacks fill.
struct FontWalk {
    HDC screen = nullptr;
    std::vector<std::u16string> names;
    std::vector<std::u16string> families;
};

// GDI calls this once per font and hands back the FontWalk pointer through the LPARAM. Returning 1
// keeps the enumeration going; 0 would end it at this font.
int CALLBACK CollectTrueTypeFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM walk)
{
    if (font && (type & TRUETYPE_FONTTYPE)) reinterpret_cast<FontWalk*>(walk)->families.push_back(font->lfFaceName);
    return 1;
}

// A printer's own font: a device font that is neither TrueType nor an OpenType font with PostScript outlines
// (those the printer receives from the computer; they are no choice of a resident font).
int CALLBACK CollectDeviceFont(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM walk)
{
    if (!font || !(type & DEVICE_FONTTYPE) || (type & TRUETYPE_FONTTYPE)) return 1;
    if (metric && (reinterpret_cast<const NEWTEXTMETRICW*>(metric)->ntmFlags & NTM_PS_OPENTYPE)) return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font);
    // The full name field may fill its field without a terminator.
    size_t n = 0;
    while (n < LF_FULLFACESIZE && full->elfFullName[n]) ++n;
    reinterpret_cast<FontWalk*>(walk)->names.emplace_back(full->elfFullName, n);
    return 1;
}

// Run once per family by CFontSubstituteUni, it gathers the full name of each face, where
// CollectTrueTypeFamily gathers family names.
int CALLBACK CollectTrueTypeFullName(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM walk)
{
    // For TrueType faces the record is an ENUMLOGFONTW.
    if (font && (type & TRUETYPE_FONTTYPE))
        reinterpret_cast<FontWalk*>(walk)->names.push_back(reinterpret_cast<const ENUMLOGFONTW*>(font)->elfFullName);
    return 1;
}

std::u16string Wide(const std::string& utf8) { return Utf8ToWide(utf8); }

// The next zero-terminated UTF-16LE string from the bytes at *at; a string the bytes end inside ends with them.
std::u16string NextString(const std::vector<BYTE>& bytes, size_t* at)
{
    std::u16string out;
    while (*at + 1 < bytes.size()) {
        // The low byte comes first: the bytes 41 00 00 00 give "A" and move *at on by 4.
        const char16_t unit = static_cast<char16_t>(bytes[*at] | (bytes[*at + 1] << 8));
        *at += 2;
        if (unit == 0) return out;
        out.push_back(unit);
    }
    *at = bytes.size();
    // Bytes that end without a terminator, or with one odd byte left over, put *at at the end, so
    // the loop in ReadStoredTable stops.
    return out;
}

// The counterpart of NextString. An empty text becomes two zero bytes, which read back as an empty
// string.
void AppendString(const std::u16string& text, std::vector<BYTE>* bytes)
{
    for (char16_t unit : text) {
        bytes->push_back(static_cast<BYTE>(unit & 0xFF));
        bytes->push_back(static_cast<BYTE>(unit >> 8));
    }
    bytes->push_back(0);
    bytes->push_back(0);
}

}  // namespace

// CFontSubstitute ------------------------------------------------------------------------------------------------

CFontSubstitute::CFontSubstitute(IDataMgr* dataMgr, HANDLE printer) : dataMgr_(dataMgr), printer_(printer)
{
    // The screen's device context (the desktop's, which GetDC of no window gives).
    screen_ = GetDC(nullptr);
}

CFontSubstitute::~CFontSubstitute()
{
    // A context from GetDC is given back with ReleaseDC; the one CFontSubstitutePS gets from
    // CreateICW needs DeleteDC instead.
    if (screen_) ReleaseDC(nullptr, screen_);
}

// The base reports success and leaves the caller's list as it was.
HRESULT CFontSubstitute::GetPrinterFontChoices(std::vector<std::u16string>*) { return S_OK; }

HRESULT CFontSubstitute::GetScreenFonts(std::vector<std::u16string>* fonts)
{
    if (!fonts) return E_INVALIDARG;
    if (screenFonts_.empty()) return E_FAIL;
    // The fonts go in front of whatever the caller's list already holds; nothing is cleared.
    fonts->insert(fonts->begin(), screenFonts_.begin(), screenFonts_.end());
    return S_OK;
}

HRESULT CFontSubstitute::GetSubstitute(const std::u16string&, std::u16string*) { return S_OK; }

HRESULT CFontSubstitute::SetSubstitute(const std::u16string&, const std::u16string&) { return S_OK; }

bool CFontSubstitute::SaveTable() { return true; }

void CFontSubstitute::ReadStoredTable() {}

void CFontSubstitute::BuildDefaultTable() {}

void CFontSubstitute::GetTable(FontSubstitutionTable*) {}

// The caller's table is emptied although nothing is kept, which matches how
// CFontSubstituteUni::SetTable leaves it.
void CFontSubstitute::SetTable(FontSubstitutionTable* table)
{
    if (table) table->clear();
}

// Only appends; SortUnique has to run before screenFonts_ is searched or shown.
void CFontSubstitute::AddFontName(const std::u16string& name) { screenFonts_.push_back(name); }

void CFontSubstitute::EnumerateFonts() { SortUnique(&screenFonts_); }

// Accepts 1 to 31 characters, since LF_FACESIZE counts the terminator, and refuses control
// characters. That also shuts out an embedded zero, which would split the name in the stored
// table.
bool CFontSubstitute::IsFaceName(const std::u16string& face)
{
    if (face.empty() || face.size() > LF_FACESIZE - 1) return false;
    return std::none_of(face.begin(), face.end(), [](char16_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); });
}

// Empty when the text cannot be had, so callers must be ready for a marker that matches no real
// choice.
std::u16string CFontSubstitute::DontSubstituteText()
{
    std::u16string text;
    if (!dataMgr_ || !dataMgr_->GetFeatureDisplayName(std::string(kDontSubstitute), &text)) text.clear();
    return text;
}

void CFontSubstitute::SortUnique(std::vector<std::u16string>* names)
{
    // std::unique drops equal neighbours only, so the sort must come first. Its plain string order
    // is also the one the binary search in BuildDefaultTable relies on.
    std::sort(names->begin(), names->end());
    names->erase(std::unique(names->begin(), names->end()), names->end());
}

// CFontSubstitutePS ----------------------------------------------------------------------------------------------

CFontSubstitutePS::CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer) : CFontSubstitute(dataMgr, printer)
{
    // The printer's information context, by the name the spooler knows the printer under.
    PrinterInfoBuffer info;
    info.printer = printer;
    info.level = 4;
    // Any failure up to here leaves the object without an information context; EnumerateFonts then
    // skips the printer's own fonts.
    if (!printer || !LoadPrinterInfo(&info) || !info.Data()) return;
    const auto* level4 = reinterpret_cast<const PRINTER_INFO_4W*>(info.Data());
    if (!level4->pPrinterName) return;
    // The name points into the buffer of info, which therefore has to live until this call is
    // done. An information context is enough to list fonts, as nothing is drawn.
    printerIC_ = CreateICW(nullptr, level4->pPrinterName, nullptr, nullptr);
    if (printerIC_) SetGraphicsMode(printerIC_, GM_ADVANCED);
}

CFontSubstitutePS::~CFontSubstitutePS()
{
    if (printerIC_) DeleteDC(printerIC_);
}

void CFontSubstitutePS::EnumerateFonts()
{
    FontWalk walk;
    // A null family name makes GDI report one font for each family, so this list holds families
    // and not their single styles.
    if (screen_) EnumFontFamiliesW(screen_, nullptr, CollectTrueTypeFamily, reinterpret_cast<LPARAM>(&walk));
    for (const auto& family : walk.families) AddFontName(family);
    SortUnique(&screenFonts_);
    // Without an information context (a printer that cannot be read) the choices are the do-not-substitute
    // text and what AddDeviceFontName added.
    FontWalk device;
    // The printer's fonts are collected in a walk of their own, so that screen and device names
    // stay apart.
    if (printerIC_) EnumFontFamiliesW(printerIC_, nullptr, CollectDeviceFont, reinterpret_cast<LPARAM>(&device));
    for (const auto& name : device.names) AddDeviceFontName(name);
    // Needed on a repeated call too, because the names of the earlier call are still in the list.
    SortUnique(&deviceFonts_);
}

void CFontSubstitutePS::AddDeviceFontName(const std::u16string& name) { deviceFonts_.push_back(name); }

HRESULT CFontSubstitutePS::GetPrinterFontChoices(std::vector<std::u16string>* choices)
{
    if (!choices) return E_INVALIDARG;
    choices->clear();
    // The do-not-substitute text takes the first place even when it is empty, so device font i
    // stands at i + 1.
    choices->push_back(DontSubstituteText());
    choices->insert(choices->end(), deviceFonts_.begin(), deviceFonts_.end());
    return S_OK;
}

HRESULT CFontSubstitutePS::GetSubstitute(const std::u16string& face, std::u16string* font)
{
    if (!font || !dataMgr_) return E_INVALIDARG;
    font->clear();
    PCWSTR name = nullptr;
    const HRESULT hr = dataMgr_->GetFontSubstitution(face.c_str(), &name);
    // The name is copied at once and the pointer is not freed here. Success with an empty font
    // means that the data manager named no substitute.
    if (SUCCEEDED(hr) && name) *font = name;
    return hr;
}

HRESULT CFontSubstitutePS::SetSubstitute(const std::u16string& face, const std::u16string& font)
{
    if (!dataMgr_) return E_INVALIDARG;
    // An empty font and the do-not-substitute text both mean removal, which goes to the data
    // manager as a null font.
    const bool none = font.empty() || font == DontSubstituteText();
    // The face is checked only when a font is set, so a substitution can be removed even for a
    // face name that IsFaceName refuses.
    if (!none && !IsFaceName(face)) return E_INVALIDARG;
    return dataMgr_->SetFontSubstitution(face.c_str(), none ? nullptr : font.c_str());
}

bool CFontSubstitutePS::SaveTable()
{
    std::vector<std::string> features;
    if (!dataMgr_ || FAILED(dataMgr_->EnumFeatures(&features))) return false;
    for (const auto& feature : features) {
        std::vector<std::string> map;
        if (dataMgr_->GetFeatureType(feature) != 2 ||
            FAILED(dataMgr_->GetFeatureAttribute(feature, std::string("*PPDKeywordMap:"), &map)))
            continue;
        std::string option;
        // Sets the option to the value it already has. The return ends the loop, so just the first
        // matching feature is touched and its outcome is the result.
        return SUCCEEDED(dataMgr_->GetOption(feature, &option)) && SUCCEEDED(dataMgr_->SetOption(feature, option));
    }
    // No printer feature to touch: the core keeps its table with the printer as each substitution is set (a
    // change it could not keep failed in SetSubstitute), so nothing is left to save.
    return true;
}

// CFontSubstituteUni ---------------------------------------------------------------------------------------------

CFontSubstituteUni::CFontSubstituteUni(IDataMgr* dataMgr, HANDLE printer) : CFontSubstitute(dataMgr, printer) {}

CFontSubstituteUni::~CFontSubstituteUni() = default;

void CFontSubstituteUni::EnumerateFonts()
{
    FontWalk walk;
    if (screen_) {
        EnumFontFamiliesW(screen_, nullptr, CollectTrueTypeFamily, reinterpret_cast<LPARAM>(&walk));
        // The second walk appends to names only, so the families being looped over do not change
        // underneath the loop.
        for (const auto& family : walk.families)
            EnumFontFamiliesW(screen_, family.c_str(), CollectTrueTypeFullName, reinterpret_cast<LPARAM>(&walk));
    }
    for (const auto& name : walk.names) AddFontName(name);
    SortUnique(&screenFonts_);
}

// toQfm chooses the direction: display name to QFM name for saving, the reverse for loading.
// emplace keeps the first of two fonts that share a key.
HRESULT CFontSubstituteUni::BuildFontNameMap(bool toQfm, std::map<std::u16string, std::u16string>* map)
{
    std::vector<std::string> fonts;
    if (!dataMgr_ || FAILED(dataMgr_->EnumDeviceFonts(&fonts))) return E_FAIL;
    for (const auto& font : fonts) {
        std::vector<std::string> display, qfm;
        // One font without a display name fails the whole map, but the entries made before it
        // stay; SaveTable gives up on that result, while ReadStoredTable uses what is there.
        if (FAILED(dataMgr_->GetDeviceFontAttribute(font, std::string("DisplayName"), &display)) || display.empty())
            return E_FAIL;
        if (FAILED(dataMgr_->GetDeviceFontAttribute(font, std::string("*QFMName:"), &qfm)) || qfm.empty())
            continue;  // a font without a printer name cannot stand in a stored table
        if (toQfm) map->emplace(Wide(display.front()), Wide(qfm.front()));
        else map->emplace(Wide(qfm.front()), Wide(display.front()));
    }
    return S_OK;
}

HRESULT CFontSubstituteUni::GetPrinterFontChoices(std::vector<std::u16string>* choices)
{
    if (!choices) return E_INVALIDARG;
    choices->clear();
    choices->push_back(DontSubstituteText());
    std::vector<std::string> fonts;
    // On failure here or in the loop, choices keeps the do-not-substitute text and the names added
    // so far.
    if (!dataMgr_ || FAILED(dataMgr_->EnumDeviceFonts(&fonts))) return E_FAIL;
    for (const auto& font : fonts) {
        std::vector<std::string> display;
        if (FAILED(dataMgr_->GetDeviceFontAttribute(font, std::string("DisplayName"), &display)) || display.empty())
            return E_FAIL;
        choices->push_back(Wide(display.front()));
    }
    return S_OK;
}

HRESULT CFontSubstituteUni::GetSubstitute(const std::u16string& face, std::u16string* font)
{
    if (!font) return E_INVALIDARG;
    auto it = table_.find(face);
    if (it != table_.end()) {
        *font = it->second;
        return S_OK;
    }
    *font = DontSubstituteText();
    // S_FALSE tells the caller that *font is the do-not-substitute text and not a table entry.
    // When that text cannot be had, the answer is S_OK with an empty font.
    return font->empty() ? S_OK : S_FALSE;
}

HRESULT CFontSubstituteUni::SetSubstitute(const std::u16string& face, const std::u16string& font)
{
    const std::u16string none = DontSubstituteText();
    // Unlike in CFontSubstitutePS, an empty font is no removal: it is stored as an entry with an
    // empty name. Removal skips the face check.
    if (!none.empty() && font == none) {
        table_.erase(face);
        return S_OK;
    }
    if (!IsFaceName(face)) return E_INVALIDARG;
    table_[face] = font;
    return S_OK;
}

// The stored form is a run of face and QFM name pairs in zero-terminated UTF-16LE, closed by an
// empty string. Face "Ab" with QFM name "C" takes 6 + 4 + 2 = 12 bytes; an empty table takes 2.
std::vector<BYTE> CFontSubstituteUni::Encode(const FontSubstitutionTable& table,
                                             const std::map<std::u16string, std::u16string>& displayToQfm)
{
    std::vector<BYTE> bytes;
    for (const auto& [face, display] : table) {
        if (face.empty()) continue;  // an empty face name would end the stored table early
        auto qfm = displayToQfm.find(display);
        AppendString(face, &bytes);
        // A display name that no device font has is written as an empty string, not left out, so
        // that the pairs stay in step for NextString.
        AppendString(qfm == displayToQfm.end() ? std::u16string() : qfm->second, &bytes);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

bool CFontSubstituteUni::SaveTable()
{
    std::map<std::u16string, std::u16string> displayToQfm;
    // Without every device font's name the stored table would lose substitutions: nothing is written then.
    if (FAILED(BuildFontNameMap(/*toQfm=*/true, &displayToQfm))) return false;
    std::vector<BYTE> bytes = Encode(table_, displayToQfm);
    const DWORD size = static_cast<DWORD>(bytes.size());
    // The size is written only after the table itself was accepted, and both must succeed.
    return SetPrinterDataBinary(printer_, std::u16string(), kTableName, &bytes) &&
           SetPrinterDataDword(printer_, std::u16string(), kTableSizeName, size);
}

void CFontSubstituteUni::ReadStoredTable()
{
    std::vector<BYTE> bytes;
    // Without a stored value table_ stays as it is.
    if (!GetPrinterDataBinary(printer_, std::u16string(), kTableName, &bytes)) return;
    std::map<std::u16string, std::u16string> qfmToDisplay;
    BuildFontNameMap(/*toQfm=*/false, &qfmToDisplay);  // a partial map names what it can
    size_t at = 0;
    while (at < bytes.size()) {
        const std::u16string face = NextString(bytes, &at);
        // An empty face is the end mark that Encode writes; whatever follows it is ignored.
        if (face.empty()) break;
        const std::u16string qfm = NextString(bytes, &at);
        auto display = qfmToDisplay.find(qfm);
        // A QFM name missing from the map keeps its face, with an empty display name. emplace does
        // not replace a face already in table_, which is not cleared here.
        table_.emplace(face, display == qfmToDisplay.end() ? std::u16string() : display->second);
    }
}

void CFontSubstituteUni::BuildDefaultTable()
{
    std::vector<std::string> fonts;
    // The font list is read before the table is cleared, so a failure keeps the current
    // substitutions and saves nothing.
    if (!dataMgr_ || FAILED(dataMgr_->EnumDeviceFonts(&fonts))) return;
    table_.clear();
    for (const auto& font : fonts) {
        std::vector<std::u16string> faces;
        std::vector<std::string> display;
        if (FAILED(dataMgr_->GetSubstFontNames(font, &faces)) ||
            FAILED(dataMgr_->GetDeviceFontAttribute(font, std::string("DisplayName"), &display)) || display.empty())
            continue;
        // Only faces present on the screen are mapped. The binary search needs screenFonts_
        // sorted, so EnumerateFonts must have run after the last AddFontName.
        for (const auto& face : faces)
            if (std::binary_search(screenFonts_.begin(), screenFonts_.end(), face))
                table_[face] = Wide(display.front());  // a later device font overwrites an earlier one
    }
    // Saved even when empty: a reset must not bring back the substitutions of the table it replaces.
    SaveTable();
}

// Hands out a copy; changes to it count only once they are passed to SetTable.
void CFontSubstituteUni::GetTable(FontSubstitutionTable* table)
{
    if (table) *table = table_;
}

void CFontSubstituteUni::SetTable(FontSubstitutionTable* table)
{
    if (!table) return;
    // Replaces the whole table in memory; the printer's data changes only with the next SaveTable.
    table_ = *table;
    table->clear();
}

// CreateFontSubstitute -------------------------------------------------------------------------------------------

std::unique_ptr<CFontSubstitute> CreateFontSubstitute(IDataMgr* dataMgr, HANDLE printer)
{
    std::string plugin;
    // A missing data manager or an unreadable option leaves plugin empty, which selects
    // CFontSubstituteUni.
    if (!dataMgr || FAILED(dataMgr->GetOption(std::string("PluginType"), &plugin))) plugin.clear();
    std::unique_ptr<CFontSubstitute> made;
    if (plugin == "PScript") made = std::make_unique<CFontSubstitutePS>(dataMgr, printer);
    else made = std::make_unique<CFontSubstituteUni>(dataMgr, printer);
    // Done after construction, because a call from the base constructor would reach the base
    // version and not the derived class's enumeration.
    made->EnumerateFonts();
    return made;
}

}  // namespace Qvpf
