/*
 * Turns numbered reads and writes into reads and writes of model features. Each value, text and
 * font call first resolves its id through GetValueInfo, which yields the feature name, its kind
 * and byte size, and gives up when the map has no such id or the kind does not fit. Plain values
 * and texts then travel as option text through the manager or the base class helpers, with the map
 * translating between a choice's number and its keyword. Fonts travel as binary data in the wide
 * form, and the ANSI calls convert and go through the wide ones.
 */
#include "framework/ddm/DdmAdapter_SimpleMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

// The fields LOGFONTA and LOGFONTW share, in the same order: five numbers, then eight bytes.
template <typename To, typename From>
void CopyFontFields(const From& from, To* to)
{
    // The face name is left out because its characters are char in one structure and WCHAR in the
    // other; SetLogfontA and GetLogfontA convert it themselves.
    to->lfHeight = from.lfHeight;
    to->lfWidth = from.lfWidth;
    to->lfEscapement = from.lfEscapement;
    to->lfOrientation = from.lfOrientation;
    to->lfWeight = from.lfWeight;
    to->lfItalic = from.lfItalic;
    to->lfUnderline = from.lfUnderline;
    to->lfStrikeOut = from.lfStrikeOut;
    to->lfCharSet = from.lfCharSet;
    to->lfOutPrecision = from.lfOutPrecision;
    to->lfClipPrecision = from.lfClipPrecision;
    to->lfQuality = from.lfQuality;
    to->lfPitchAndFamily = from.lfPitchAndFamily;
}

}  // namespace

CDdmAdapter_SimpleMap::CDdmAdapter_SimpleMap(CDeviceModelMgr* manager, CDdmFeature* map)
    : CDdmAdapter(manager, DdmValueKind_Custom), map_(map)
{
}

bool CDdmAdapter_SimpleMap::GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize)
{
    // A null map answers false here, and the methods that use map_ without a check of their own do
    // so only after this call has succeeded.
    return map_ && map_->GetValueInfo(id, feature, kind, byteSize);
}

void CDdmAdapter_SimpleMap::GetIds(std::vector<DDMID>* ids)
{
    if (map_) map_->GetIds(ids, DdmValueKind_Custom);
}

DWORD CDdmAdapter_SimpleMap::GetValueType(DDMID id, int* typeClass)
{
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!GetValueInfo(id, nullptr, &kind, &bytes)) return 0;
    DWORD size = 0;
    int type = DdmTypeClass_Integer;
    switch (kind) {
    case DdmValueKind_PickOne:
    case DdmValueKind_Integer: size = 4; break;
    case DdmValueKind_Text:
        // The described size is in bytes, two to a character, so 64 bytes are answered as 32.
        size = bytes / 2;
        type = DdmTypeClass_Text;
        break;
    case DdmValueKind_Logfont:
        // The size reported is that of the ANSI structure, 60 bytes, although the stored value is
        // a LOGFONTW of up to 92.
        size = sizeof(LOGFONTA);
        type = DdmTypeClass_Font;
        break;
    default: return 0;
    }
    if (typeClass) *typeClass = type;
    return size;
}

bool CDdmAdapter_SimpleMap::GetValueList(DDMID id, std::vector<int>* values)
{
    return map_ && map_->GetValueList(id, values);
}

HRESULT CDdmAdapter_SimpleMap::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    std::string feature;
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!value || !GetValueInfo(id, &feature, &kind, &bytes)) return E_FAIL;
    // The result is one int, so a wider value is refused along with texts and fonts.
    if ((kind != DdmValueKind_PickOne && kind != DdmValueKind_Integer) || bytes > 4) return E_FAIL;
    PCSTR option = nullptr;
    HRESULT hr = Manager()->GetOption(devmode, size, feature.c_str(), &option);
    if (FAILED(hr)) return hr;
    // Without a current option the call succeeds and leaves the caller's number as it was, so the
    // caller should set it beforehand.
    if (!option) return S_OK;
    if (kind == DdmValueKind_Integer) {
        *value = static_cast<int>(StringToUInt(option));
        return S_OK;
    }
    return map_->GetValueForOption(id, option, value) ? S_OK : E_FAIL;
}

HRESULT CDdmAdapter_SimpleMap::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    std::string feature, option;
    DdmValueKind kind = DdmValueKind_Custom;
    if (!GetValueInfo(id, &feature, &kind, nullptr)) return E_FAIL;
    if (kind == DdmValueKind_PickOne) {
        if (!map_->GetOptionForValue(id, value, &option)) return E_FAIL;
    } else if (kind == DdmValueKind_Integer) {
        option = IntToString(value);
    } else {
        return E_FAIL;
    }
    return WriteOption(devmode, size, feature.c_str(), option.c_str());
}

HRESULT CDdmAdapter_SimpleMap::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    std::string feature, option;
    if (!text || !GetValueInfo(id, &feature, nullptr, nullptr)) return E_FAIL;
    // A secret ("*Security:" "Encrypt") is never handed out by number, in the clear or otherwise.
    if (Manager() && IsProtectedFeature(*Manager(), feature)) return E_ACCESSDENIED;
    HRESULT hr = ReadOption(devmode, size, feature.c_str(), &option);
    if (FAILED(hr)) return hr;
    *text = Utf8ToWide(option);
    return hr;
}

HRESULT CDdmAdapter_SimpleMap::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    std::string feature;
    if (!GetValueInfo(id, &feature, nullptr, nullptr)) return E_FAIL;
    std::string option = WideToUtf8(text);
    return WriteOption(devmode, size, feature.c_str(), option.c_str());
}

HRESULT CDdmAdapter_SimpleMap::SetLogfontW(DDMID id, const LOGFONTW& font)
{
    std::string feature;
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!GetValueInfo(id, &feature, &kind, &bytes) || kind != DdmValueKind_Logfont) return E_FAIL;
    // The stored value holds at most one LOGFONTW, whatever the description says.
    bytes = std::min<DWORD>(bytes, sizeof(LOGFONTW));
    // A described size below 92 stores only the front of the structure: 60 bytes keep the 28 bytes
    // of numbers and flags and the first 16 characters of the face name.
    return Manager()->SetOptionBinary(feature, reinterpret_cast<const BYTE*>(&font), bytes);
}

HRESULT CDdmAdapter_SimpleMap::GetLogfontW(DDMID id, LOGFONTW* font)
{
    std::string feature;
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!font || !GetValueInfo(id, &feature, &kind, &bytes) || kind != DdmValueKind_Logfont) return E_FAIL;
    // Zeroed first, so that a stored value shorter than a LOGFONTW leaves zeros, never stale memory.
    BYTE buffer[sizeof(LOGFONTW)] = {};
    DWORD length = std::min<DWORD>(bytes, sizeof(buffer));
    HRESULT hr = Manager()->GetOptionBinary(feature, buffer, &length);
    if (FAILED(hr)) return hr;
    // The caller's font is written only once the read has succeeded, so a failure leaves it
    // unchanged.
    std::memcpy(font, buffer, sizeof(buffer));
    // The face name always ends inside its field.
    font->lfFaceName[LF_FACESIZE - 1] = 0;
    return S_OK;
}

HRESULT CDdmAdapter_SimpleMap::SetLogfontA(DDMID id, const LOGFONTA& font)
{
    LOGFONTW wide{};
    CopyFontFields(font, &wide);
    // The face name is read within its field, terminated or not, and cut to 31 characters.
    std::u16string face = AnsiToWide(std::string(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE)));
    face.resize(std::min<size_t>(face.size(), LF_FACESIZE - 1));
    // The target starts zeroed and at most 31 of its 32 characters are filled, so the name stays
    // terminated.
    std::copy(face.begin(), face.end(), wide.lfFaceName);
    return SetLogfontW(id, wide);
}

HRESULT CDdmAdapter_SimpleMap::GetLogfontA(DDMID id, LOGFONTA* font)
{
    LOGFONTW wide{};
    if (!font || FAILED(GetLogfontW(id, &wide))) return E_FAIL;
    *font = LOGFONTA{};
    CopyFontFields(wide, font);
    size_t units = 0;
    while (units < LF_FACESIZE && wide.lfFaceName[units]) ++units;
    std::string face = WideToAnsi(std::u16string(wide.lfFaceName, units));
    // Characters can take two bytes in an ANSI code page: 20 of them may need 40 bytes, more than
    // the 31 that leave room for the end, and cutting there could split a character.
    if (face.size() <= LF_FACESIZE - 1) std::memcpy(font->lfFaceName, face.data(), face.size());
    return S_OK;
}

}  // namespace Qvpf
