/*
 * Finds the watermarks a printer description predefines and copies a chosen one into the current
 * settings. The constructor pairs each readable display name with its option keyword, and Apply
 * turns a name back into that keyword to fetch the attributes one by one. The attribute readers
 * ask the option first and then, through the key table, the default of the matching setting. Texts
 * are taken from the raw UTF-16 bytes, keywords and numbers from the string form, and ReadFont
 * builds the font from its own group of keys. After construction the members are just read.
 */
#include "ui/watermark/WaterMarkPreDef.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <memory>
#include <mutex>

#include "framework/description/DeviceDescription.h"
#include "framework/features/HostHelpers.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/watermark/WatermarkStores.h"
#include "win/fonts.h"

namespace Qvui {
namespace {

// The settings whose "DefaultOption" stands in for a missing description key.
constexpr std::pair<const char*, const char*> kKeyTable[] = {
    {"*Name:", "wmName"},
    {"*Type:", "wmType"},
    {"*Text:", "wmText"},
    {"*Bitmap:", "wmBitmap"},
    {"*TimeFormat:", "wmTimeFormat"},
    {"*Color:", "wmColor"},
    {"*Angle:", "wmAngle"},
    {"*Density:", "wmDensity"},
    {"*Scale:", "wmScale"},
    {"*Position:", "wmPosition"},
    {"*Horizontal:", "wmHorizontal"},
    {"*Vertical:", "wmVertical"},
    {"*IsRepeatOnWholePage:", "wmRepeatOnWholePage"},
    {"*Border:", "wmBorder"},
};

// The GDI names of the LOGFONT field values.
struct Constant {
    const char* name;
    int value;
};
// One table serves the different font fields, so a lookup does not know which field it is for.
// Several names share a value, such as FW_NORMAL and FW_REGULAR at 400, which does no harm because
// the search goes by name.
constexpr Constant kConstants[] = {
    {"FW_DONTCARE", FW_DONTCARE},
    {"FW_THIN", FW_THIN},
    {"FW_EXTRALIGHT", FW_EXTRALIGHT},
    {"FW_ULTRALIGHT", FW_ULTRALIGHT},
    {"FW_LIGHT", FW_LIGHT},
    {"FW_NORMAL", FW_NORMAL},
    {"FW_REGULAR", FW_REGULAR},
    {"FW_MEDIUM", FW_MEDIUM},
    {"FW_SEMIBOLD", FW_SEMIBOLD},
    {"FW_DEMIBOLD", FW_DEMIBOLD},
    {"FW_BOLD", FW_BOLD},
    {"FW_EXTRABOLD", FW_EXTRABOLD},
    {"FW_ULTRABOLD", FW_ULTRABOLD},
    {"FW_HEAVY", FW_HEAVY},
    {"FW_BLACK", FW_BLACK},
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"BALTIC_CHARSET", BALTIC_CHARSET},
    {"CHINESEBIG5_CHARSET", CHINESEBIG5_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
    {"GB2312_CHARSET", GB2312_CHARSET},
    {"GREEK_CHARSET", GREEK_CHARSET},
    {"HANGUL_CHARSET", HANGUL_CHARSET},
    {"MAC_CHARSET", MAC_CHARSET},
    {"OEM_CHARSET", OEM_CHARSET},
    {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},
    {"TURKISH_CHARSET", TURKISH_CHARSET},
    {"VIETNAMESE_CHARSET", VIETNAMESE_CHARSET},
    {"JOHAB_CHARSET", JOHAB_CHARSET},
    {"ARABIC_CHARSET", ARABIC_CHARSET},
    {"HEBREW_CHARSET", HEBREW_CHARSET},
    {"THAI_CHARSET", THAI_CHARSET},
    {"OUT_CHARACTER_PRECIS", OUT_CHARACTER_PRECIS},
    {"OUT_DEFAULT_PRECIS", OUT_DEFAULT_PRECIS},
    {"OUT_DEVICE_PRECIS", OUT_DEVICE_PRECIS},
    {"OUT_OUTLINE_PRECIS", OUT_OUTLINE_PRECIS},
    {"OUT_PS_ONLY_PRECIS", OUT_PS_ONLY_PRECIS},
    {"OUT_RASTER_PRECIS", OUT_RASTER_PRECIS},
    {"OUT_STRING_PRECIS", OUT_STRING_PRECIS},
    {"OUT_STROKE_PRECIS", OUT_STROKE_PRECIS},
    {"OUT_TT_ONLY_PRECIS", OUT_TT_ONLY_PRECIS},
    {"OUT_TT_PRECIS", OUT_TT_PRECIS},
    {"CLIP_CHARACTER_PRECIS", CLIP_CHARACTER_PRECIS},
    {"CLIP_DEFAULT_PRECIS", CLIP_DEFAULT_PRECIS},
    {"CLIP_DFA_DISABLE", CLIP_DFA_DISABLE},
    {"CLIP_EMBEDDED", CLIP_EMBEDDED},
    {"CLIP_LH_ANGLES", CLIP_LH_ANGLES},
    {"CLIP_MASK", CLIP_MASK},
    {"CLIP_DFA_OVERRIDE", CLIP_DFA_OVERRIDE},
    {"CLIP_STROKE_PRECIS", CLIP_STROKE_PRECIS},
    {"CLIP_TT_ALWAYS", CLIP_TT_ALWAYS},
    {"ANTIALIASED_QUALITY", ANTIALIASED_QUALITY},
    {"CLEARTYPE_QUALITY", CLEARTYPE_QUALITY},
    {"DEFAULT_QUALITY", DEFAULT_QUALITY},
    {"DRAFT_QUALITY", DRAFT_QUALITY},
    {"NONANTIALIASED_QUALITY", NONANTIALIASED_QUALITY},
    {"PROOF_QUALITY", PROOF_QUALITY},
    {"DEFAULT_PITCH", DEFAULT_PITCH},
    {"FIXED_PITCH", FIXED_PITCH},
    {"VARIABLE_PITCH", VARIABLE_PITCH},
    {"FF_DECORATIVE", FF_DECORATIVE},
    {"FF_DONTCARE", FF_DONTCARE},
    {"FF_MODERN", FF_MODERN},
    {"FF_ROMAN", FF_ROMAN},
    {"FF_SCRIPT", FF_SCRIPT},
    {"FF_SWISS", FF_SWISS},
};

// The raw form's UTF-16 text of an attribute of the list feature's option.
bool RawWide(Qvpf::IDataMgr* data, const std::string& feature, const std::string& option, const std::string& key,
             std::u16string* text)
{
    DWORD type = 0, size = 0;
    PBYTE bytes = nullptr;
    // A call that succeeds without handing over bytes counts as a missing attribute, so the
    // callers skip the option or take the default.
    if (FAILED(data->GetOptionAttribute(feature.c_str(), option.c_str(), key.c_str(), &type, &bytes, &size)) ||
        !bytes)
        return false;
    const auto* units = reinterpret_cast<const char16_t*>(bytes);
    // The size counts bytes, so 10 bytes give 5 units and an odd last byte is dropped. The copy
    // stops at the first zero unit or at this count, so the data need not be terminated.
    const size_t count = size / sizeof(char16_t);
    *text = std::u16string(units, std::find(units, units + count, u'\0'));
    // A value that starts with a zero unit still succeeds, with an empty text, and
    // GetAttributeWide then returns that instead of looking for a default.
    return true;
}

}  // namespace

// For " -12pt" this skips the blank, notes the minus, collects 12, stops at the "p" and returns
// -12.
int LeadingNumber(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    // Either sign is stepped over, but one at most: in "+-5" the minus then ends the number before
    // any digit, which gives 0.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // The limit is 2147483648, one more than INT_MAX, so that the magnitude of INT_MIN can
        // still be held. Capping at each digit keeps the next multiplication by ten far inside 64
        // bits.
        if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;  // saturates; no overflow however long
    }
    if (negative) return static_cast<int>(std::max<int64_t>(-value, INT_MIN));
    // The same capped magnitude that gives INT_MIN with a minus comes down to 2147483647 here.
    return static_cast<int>(std::min<int64_t>(value, INT_MAX));
}

// WatermarkStores keeps the object, so the pointer is borrowed and callers must not delete it.
CWaterMarkPreDef* CWaterMarkPreDef::Instance(Qvpf::IDataMgr* data) { return WatermarkStores::PreDefFor(data); }

// Without a data manager, or when the enumeration fails, the store is simply empty: Count gives 0
// and Apply refuses any name.
CWaterMarkPreDef::CWaterMarkPreDef(Qvpf::IDataMgr* data, std::string listFeature)
    : listFeature_(std::move(listFeature))
{
    std::vector<std::string> options;
    if (data && SUCCEEDED(data->EnumOptions(listFeature_, &options, 0))) {
        for (const std::string& option : options) {
            std::u16string name;
            if (!RawWide(data, listFeature_, option, "*Name:", &name)) continue;
            // The list grows just when the map accepts the name, so both hold the same names. If
            // options A and B are both called "Draft", the name leads to A and is listed once.
            if (keywords_.emplace(name, option).second) names_.push_back(name);
        }
    }
    // Filled whether or not the options could be read, because the attribute readers need it for
    // their defaults.
    for (const auto& [key, setting] : kKeyTable) keyTable_.emplace(key, setting);
}

CWaterMarkPreDef::~CWaterMarkPreDef() = default;

bool CWaterMarkPreDef::Contains(const std::u16string& name) { return keywords_.count(name) != 0; }

unsigned CWaterMarkPreDef::Count() { return static_cast<unsigned>(names_.size()); }

unsigned CWaterMarkPreDef::Capacity() { return Count(); }

const std::vector<std::u16string>& CWaterMarkPreDef::GetNames() { return names_; }

HRESULT CWaterMarkPreDef::Apply(Qvpf::IDataMgr* data, const std::u16string& name)
{
    // The test must come before the map access below, whose operator[] would add an unknown name
    // with an empty keyword and make Contains true for it from then on.
    if (!data || !Contains(name)) return E_FAIL;
    const std::string option = keywords_[name];
    LOGFONTW font{};
    ReadFont(data, option, &font);
    data->SetOption("wmName", GetAttributeWide(data, option, "*Name:"));
    data->SetOption("wmType", GetAttribute(data, option, "*Type:"));
    data->SetOption("wmText", GetAttributeWide(data, option, "*Text:"));
    data->SetOption("wmBitmap", GetAttributeWide(data, option, "*Bitmap:"));
    data->SetOption("wmTimeFormat", GetAttribute(data, option, "*TimeFormat:"));
    // The font travels as one whole LOGFONTW, the exact size that CWaterMarkUserDef::Save and
    // IsModified require when they read this setting back.
    data->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&font), sizeof font);
    // A number found neither in the option nor in the default reads as 0, and that 0 is written
    // like any other value.
    data->SetOption("wmColor", GetAttributeInt(data, option, "*Color:"));
    data->SetOption("wmAngle", GetAttributeInt(data, option, "*Angle:"));
    data->SetOption("wmDensity", GetAttributeInt(data, option, "*Density:"));
    data->SetOption("wmScale", GetAttributeInt(data, option, "*Scale:"));
    data->SetOption("wmPosition", GetAttribute(data, option, "*Position:"));
    data->SetOption("wmHorizontal", GetAttributeInt(data, option, "*Horizontal:"));
    data->SetOption("wmVertical", GetAttributeInt(data, option, "*Vertical:"));
    data->SetOption("wmRepeatOnWholePage", GetAttribute(data, option, "*IsRepeatOnWholePage:"));
    data->SetOption("wmBorder", GetAttribute(data, option, "*Border:"));
    // Success means that the name was known; the results of the single writes are not looked at.
    return S_OK;
}

void CWaterMarkPreDef::ReadFont(Qvpf::IDataMgr* data, const std::string& option, LOGFONTW* font)
{
    if (!font) return;
    *font = LOGFONTW{};
    // The font keys are not in the key table, so a missing one has no default to fall back on.
    // Numbers then become 0 and flags become false.
    font->lfHeight = GetAttributeInt(data, option, "*FontHeight:");
    font->lfWidth = GetAttributeInt(data, option, "*FontWidth:");
    font->lfEscapement = GetAttributeInt(data, option, "*FontEscapement:");
    font->lfOrientation = GetAttributeInt(data, option, "*FontOrientation:");
    // Names and plain numbers are both accepted here: "FW_BOLD" and "700" give the same weight.
    font->lfWeight = LookupConstant(GetAttribute(data, option, "*FontWeight:"));
    font->lfItalic = GetAttributeBool(data, option, "*FontItalic:") ? 1 : 0;
    font->lfUnderline = GetAttributeBool(data, option, "*FontUnderline:") ? 1 : 0;
    font->lfStrikeOut = GetAttributeBool(data, option, "*FontStrikeOut:") ? 1 : 0;
    // The field is one byte, so a number above 255 would keep just its low eight bits.
    font->lfCharSet = static_cast<BYTE>(LookupConstant(GetAttribute(data, option, "*FontCharSet:")));
    font->lfOutPrecision = static_cast<BYTE>(LookupConstant(GetAttribute(data, option, "*FontOutPrecision:")));
    // Clip precision combines bits, hence ParseFlags and not a single lookup:
    // "CLIP_LH_ANGLES|CLIP_TT_ALWAYS" is 16 | 32 = 48.
    font->lfClipPrecision = static_cast<BYTE>(ParseFlags(GetAttribute(data, option, "*FontClipPrecision:")));
    font->lfQuality = static_cast<BYTE>(LookupConstant(GetAttribute(data, option, "*FontQuality:")));
    // Pitch and family share this byte, the pitch in the low bits and the family in the high ones:
    // "FIXED_PITCH|FF_MODERN" is 1 | 48 = 49.
    font->lfPitchAndFamily = static_cast<BYTE>(ParseFlags(GetAttribute(data, option, "*FontPitchAndFamily:")));
    // The face field holds 31 units and the terminator; a longer name keeps its first 31, never half a character.
    std::u16string face = GetAttributeWide(data, option, "*FontFaceName:");
    Qvpf::TruncateAtCharBoundary(&face, LF_FACESIZE - 1, /*check=*/true);
    // The copy writes no terminator. It relies on the cut to 31 units above and on the structure
    // having been cleared, which leaves a zero behind the name.
    std::copy(face.begin(), face.end(), font->lfFaceName);
}

// A piece with a trailing blank, such as "FF_ROMAN ", matches no name and adds 0, while " 16"
// still adds 16 because the number reader skips leading white space.
int CWaterMarkPreDef::ParseFlags(const std::string& text)
{
    int flags = 0;
    size_t start = 0;
    // The last piece sets the start to one past the length, which ends the loop. An empty text
    // makes one pass that adds nothing.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        if (bar > start) flags |= LookupConstant(text.substr(start, bar - start));
        start = bar + 1;
    }
    return flags;
}

int CWaterMarkPreDef::LookupConstant(const std::string& text)
{
    for (const Constant& constant : kConstants)
        if (text == constant.name) return constant.value;
    // Plain numbers arrive here, and so do unknown names, which have no leading digit and give 0.
    return LeadingNumber(text);
}

std::string CWaterMarkPreDef::GetAttribute(Qvpf::IDataMgr* data, const std::string& option, const std::string& key)
{
    if (!data) return {};
    std::vector<std::string> values;
    // A success with an empty list counts as missing, and of several values the first is taken.
    if (SUCCEEDED(data->GetOptionAttribute(listFeature_, option, key, &values)) && !values.empty())
        return values.front();
    auto setting = keyTable_.find(key);
    if (setting == keyTable_.end()) return {};
    values.clear();
    // The default belongs to the setting's own feature, not to the list feature: a missing
    // "*Angle:" asks "wmAngle" for its "DefaultOption".
    if (SUCCEEDED(data->GetFeatureAttribute(setting->second, "DefaultOption", &values)) && !values.empty())
        return values.front();
    return {};
}

bool CWaterMarkPreDef::GetAttributeBool(Qvpf::IDataMgr* data, const std::string& option, const std::string& key)
{
    // A missing attribute arrives as an empty text and is therefore false.
    return GetAttribute(data, option, key) == "True";
}

std::u16string CWaterMarkPreDef::GetAttributeWide(Qvpf::IDataMgr* data, const std::string& option,
                                                  const std::string& key)
{
    if (!data) return {};
    std::u16string text;
    if (RawWide(data, listFeature_, option, key, &text)) return text;
    // From here the search goes straight to the default; the option's string form is not tried.
    // That default comes as UTF-8 and has to be widened.
    auto setting = keyTable_.find(key);
    if (setting == keyTable_.end()) return {};
    std::vector<std::string> values;
    if (SUCCEEDED(data->GetFeatureAttribute(setting->second, "DefaultOption", &values)) && !values.empty())
        return Qvpf::Utf8ToWide(values.front());
    return {};
}

int CWaterMarkPreDef::GetAttributeInt(Qvpf::IDataMgr* data, const std::string& option, const std::string& key)
{
    return LeadingNumber(GetAttribute(data, option, key));
}

}  // namespace Qvui
