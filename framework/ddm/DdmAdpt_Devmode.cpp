/*
 * Answers numbered settings ids with values taken from the public DEVMODE, from the printer and
 * driver, or from the model's options. The DEVMODE field adapters share one path: TargetDevmode
 * picks the structure, FieldReadable or FieldWritable checks its bounds and its dmFields bit, and
 * only then are bytes copied. The address, bidi and memory adapters go through ReadOption and
 * WriteOption instead, so the model stores their state. An id that an adapter does not know gets
 * E_FAIL, while a write to an id that can only be read gets S_FALSE. The last adapter supplies
 * fixed answers for ids that the model's description leaves unmapped.
 */
#include "framework/ddm/DdmAdpt_Devmode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/model/DeviceModel_public.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kDeviceNameId = 1;
constexpr DDMID kSpecVersionId = 2;
// Id 3 reads the dmDriverVersion field of a DEVMODE, whatever wrote it; id 258 below is worked out
// from this driver's own version text. The two can differ.
constexpr DDMID kDriverVersionFieldId = 3;
constexpr DDMID kFieldsId = 6;
// Ids 14 and 20 both reach dmPrintQuality: 14 packs it with the Y resolution into one number, 20
// hands it out alone. A write through one shows in the other.
constexpr DDMID kPrintQualityId = 14;
constexpr DDMID kFormNameId = 19;
constexpr DDMID kQualityId = 20;
constexpr DDMID kYResolutionId = 21;
constexpr DDMID kDriverVersionId = 258;
constexpr DDMID kStructVersionIds[] = {257, 8204, 1793};
constexpr DDMID kModelNameId = 259;
constexpr DDMID kModelIdId = 5137;
constexpr DDMID kHostAddressId = 8209;
constexpr DDMID kIpv6AddressId = 8213;
constexpr DDMID kBidiId = 5199;
constexpr DDMID kMemoryId = 4355;

constexpr DWORD kNameChars = 32;     // dmDeviceName, dmFormName and the model name, terminator included
constexpr DWORD kAddressBytes = 84;  // 42 characters

// One public DEVMODE field: where it lies and the dmFields bit that says it is set (0: the field has none).
struct DevmodeField {
    size_t offset;
    size_t size;
    DWORD bit;
};
constexpr DevmodeField kDeviceNameField{offsetof(DEVMODEW, dmDeviceName), sizeof(DEVMODEW::dmDeviceName), 0};
constexpr DevmodeField kSpecVersionField{offsetof(DEVMODEW, dmSpecVersion), sizeof(WORD), 0};
constexpr DevmodeField kDriverVersionField{offsetof(DEVMODEW, dmDriverVersion), sizeof(WORD), 0};
constexpr DevmodeField kFieldsField{offsetof(DEVMODEW, dmFields), sizeof(DWORD), 0};
constexpr DevmodeField kPrintQualityField{offsetof(DEVMODEW, dmPrintQuality), sizeof(SHORT), DM_PRINTQUALITY};
constexpr DevmodeField kYResolutionField{offsetof(DEVMODEW, dmYResolution), sizeof(SHORT), DM_YRESOLUTION};
constexpr DevmodeField kFormNameField{offsetof(DEVMODEW, dmFormName), sizeof(DEVMODEW::dmFormName), DM_FORMNAME};

// The DEVMODE a field adapter works on: the request's, else the manager's public one (bounded by its dmSize
// alone); null when there is neither.
PDEVMODEW TargetDevmode(CDeviceModelMgr* manager, PDEVMODEW devmode, DWORD* size)
{
    // A caller's DEVMODE keeps the caller's size. For the manager's own, the size is reset through
    // the pointer, so this call has to come before any bounds check that uses the size.
    if (devmode) return devmode;
    *size = 0;
    return manager ? manager->GetPublicDevmode() : nullptr;
}

// Whether the field may be read: it lies inside the DEVMODE and, when it has a dmFields bit, the bit is set.
bool FieldReadable(const DEVMODEW* dm, DWORD size, const DevmodeField& field)
{
    // The callers pass a null DEVMODE straight on, so this test has to refuse it before dmFields
    // is read below.
    if (!PublicDevmodeCovers(dm, size, field.offset, field.size)) return false;
    if (field.bit == 0) return true;
    return PublicDevmodeCovers(dm, size, kFieldsField.offset, kFieldsField.size) && (dm->dmFields & field.bit);
}

// Whether the field may be written: it lies inside the DEVMODE, and so does dmFields when the field has a bit
// to set there.
bool FieldWritable(const DEVMODEW* dm, DWORD size, const DevmodeField& field)
{
    // Unlike reading, writing does not ask for the dmFields bit to be set already, because the
    // write itself sets it.
    if (!PublicDevmodeCovers(dm, size, field.offset, field.size)) return false;
    return field.bit == 0 || PublicDevmodeCovers(dm, size, kFieldsField.offset, kFieldsField.size);
}

// Does no checking: FieldReadable, or a bounds check, must have passed first. The result is
// unsigned, so callers with a signed field cast it to int16_t; a stored 0xFFFC is then -4 and not
// 65532.
uint16_t ReadWord(const DEVMODEW* dm, const DevmodeField& field)
{
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(dm) + field.offset, sizeof v);
    return v;
}

// Needs FieldWritable to have answered true, since both the field and dmFields are touched.
// Setting the bit together with the value is what makes the field readable again through
// FieldReadable.
void WriteWord(DEVMODEW* dm, const DevmodeField& field, uint16_t v)
{
    std::memcpy(reinterpret_cast<BYTE*>(dm) + field.offset, &v, sizeof v);
    dm->dmFields |= field.bit;
}

// A wide text field up to its terminator or its end, whichever comes first: an application may fill it all.
std::u16string ReadName(const DEVMODEW* dm, const DevmodeField& field)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(dm) + field.offset;
    std::u16string text;
    // The bound counts characters, not bytes: a 64-byte field gives at most 32. A completely
    // filled field has no terminator, so a plain string copy would run on into the fields behind
    // it.
    for (size_t i = 0; i < field.size / sizeof(WCHAR); ++i) {
        WCHAR c;
        std::memcpy(&c, p + i * sizeof(WCHAR), sizeof c);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Adds behind what the vector already holds, so that one vector can collect the ids of several
// adapters. A null vector is ignored.
void AppendIds(std::vector<DDMID>* ids, std::initializer_list<DDMID> list)
{
    if (ids) ids->insert(ids->end(), list.begin(), list.end());
}

}  // namespace

// ---- CDdmAdpt_DeviceName ------------------------------------------------------------------------------

CDdmAdpt_DeviceName::CDdmAdpt_DeviceName(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kNameChars * sizeof(WCHAR))
{
}

void CDdmAdpt_DeviceName::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kDeviceNameId}); }

// dmDeviceName has no dmFields bit, so the field counts as present as soon as the DEVMODE is large
// enough to hold it.
HRESULT CDdmAdpt_DeviceName::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kDeviceNameId || !text || !FieldReadable(dm, size, kDeviceNameField)) return E_FAIL;
    *text = ReadName(dm, kDeviceNameField);
    return S_OK;
}

HRESULT CDdmAdpt_DeviceName::SetText(PDEVMODEW, DWORD, DDMID id, const std::u16string&)
{
    return id == kDeviceNameId ? S_FALSE : E_FAIL;  // the printer's name is not the caller's to change
}

// ---- CDdmAdpt_SpecVersion and CDdmAdpt_DMDriverVersion --------------------------------------------------

CDdmAdpt_SpecVersion::CDdmAdpt_SpecVersion(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_SpecVersion::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kSpecVersionId}); }

HRESULT CDdmAdpt_SpecVersion::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kSpecVersionId || !value || !FieldReadable(dm, size, kSpecVersionField)) return E_FAIL;
    *value = ReadWord(dm, kSpecVersionField);
    return S_OK;
}

// S_FALSE tells the caller that the id belongs here but nothing was changed; E_FAIL means that the
// id is not this adapter's. The other read-only adapters below answer in the same way.
HRESULT CDdmAdpt_SpecVersion::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return id == kSpecVersionId ? S_FALSE : E_FAIL;
}

CDdmAdpt_DMDriverVersion::CDdmAdpt_DMDriverVersion(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_DMDriverVersion::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kDriverVersionFieldId}); }

HRESULT CDdmAdpt_DMDriverVersion::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kDriverVersionFieldId || !value || !FieldReadable(dm, size, kDriverVersionField)) return E_FAIL;
    *value = ReadWord(dm, kDriverVersionField);
    return S_OK;
}

HRESULT CDdmAdpt_DMDriverVersion::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return id == kDriverVersionFieldId ? S_FALSE : E_FAIL;
}

// ---- CDdmAdpt_DMFields -------------------------------------------------------------------------------

CDdmAdpt_DMFields::CDdmAdpt_DMFields(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_DMFields::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kFieldsId}); }

// The mask is passed as a signed number, so a set top bit makes it negative. The cast in SetValue
// restores the same bits.
HRESULT CDdmAdpt_DMFields::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kFieldsId || !value || !FieldReadable(dm, size, kFieldsField)) return E_FAIL;
    *value = static_cast<int>(dm->dmFields);
    return S_OK;
}

HRESULT CDdmAdpt_DMFields::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kFieldsId || !FieldWritable(dm, size, kFieldsField)) return E_FAIL;
    // Replaces the whole mask rather than adding to it. Clearing a bit leaves the field's content
    // in place but hides it: without DM_PRINTQUALITY, ids 14 and 20 fail to read. Setting a bit
    // exposes whatever the field happens to hold.
    dm->dmFields = static_cast<DWORD>(value);
    return S_OK;
}

// ---- CDdmAdpt_PrintQuality ----------------------------------------------------------------------------

CDdmAdpt_PrintQuality::CDdmAdpt_PrintQuality(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_PrintQuality::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kPrintQualityId}); }

// Both fields must be present with their bits set, as half a pair cannot be packed. Quality 600
// with Y resolution 600 gives 600 * 65536 + 600 = 39322200; quality -4 with 600 gives -262144 +
// 600 = -261544.
HRESULT CDdmAdpt_PrintQuality::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kPrintQualityId || !value || !FieldReadable(dm, size, kPrintQualityField) ||
        !FieldReadable(dm, size, kYResolutionField))
        return E_FAIL;
    // Worked in 32 unsigned bits so that a large quality wraps as the packed number does instead of
    // overflowing.
    const auto quality = static_cast<int16_t>(ReadWord(dm, kPrintQualityField));
    const auto y = static_cast<int16_t>(ReadWord(dm, kYResolutionField));
    *value = static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(quality)) * 65536u +
                              static_cast<uint32_t>(static_cast<int32_t>(y)));
    return S_OK;
}

HRESULT CDdmAdpt_PrintQuality::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kPrintQualityId || !FieldWritable(dm, size, kPrintQualityField)) return E_FAIL;
    // The number packs the quality with the Y resolution as GetValue does; only the quality is written, so a
    // number whose resolution half is not the field's own would lose it: refused rather than cut.
    const int16_t y = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    // Taking the signed low half off first makes the division exact for negative halves too. For
    // -261544 the low half is 600, and (-261544 - 600) / 65536 = -4. For 131071 the low half is
    // -1, and (131071 + 1) / 65536 = 2, where a plain shift would give 1. The 64 bits keep the
    // subtraction from overflowing.
    const int64_t quality = (int64_t{value} - y) / 65536;
    // The Y field is compared whether or not its dmFields bit is set; a DEVMODE too short to hold
    // it counts as 0.
    const int16_t current = PublicDevmodeCovers(dm, size, kYResolutionField.offset, kYResolutionField.size)
                                ? static_cast<int16_t>(ReadWord(dm, kYResolutionField))
                                : 0;
    // Only the upper limit needs a test: 0x7FFFFFFF has the low half -1 and so yields 32768, one
    // too many, while the smallest int yields exactly -32768.
    if (quality > INT16_MAX || y != current) return E_INVALIDARG;
    WriteWord(dm, kPrintQualityField, static_cast<uint16_t>(static_cast<int16_t>(quality)));
    return S_OK;
}

// ---- CDdmAdpt_FormName --------------------------------------------------------------------------------

CDdmAdpt_FormName::CDdmAdpt_FormName(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kNameChars * sizeof(WCHAR))
{
}

void CDdmAdpt_FormName::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kFormNameId}); }

// Needs DM_FORMNAME to be set: a name left in the field without its bit counts as absent and
// fails, rather than being returned as stale text.
HRESULT CDdmAdpt_FormName::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kFormNameId || !text || !FieldReadable(dm, size, kFormNameField)) return E_FAIL;
    *text = ReadName(dm, kFormNameField);
    return S_OK;
}

HRESULT CDdmAdpt_FormName::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    if (id != kFormNameId || !FieldWritable(dm, size, kFormNameField)) return E_FAIL;
    // A name too long for the field keeps its first 31 characters, so that the terminator still fits.
    size_t length = std::min<size_t>(text.size(), kNameChars - 1);
    // Applies only when the name is really cut. If the 31st of 40 characters is a high surrogate,
    // 30 are kept; a name of exactly 31 characters is stored whole.
    if (length > 0 && length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;  // never leave half a surrogate pair
    // Built at the full field width and filled with zeros, so the copy below supplies the
    // terminator and also wipes the tail of a longer earlier name. It must stay as large as the
    // field, because the copy takes kFormNameField.size bytes from it.
    std::u16string kept(kNameChars, u'\0');
    std::copy_n(text.begin(), length, kept.begin());
    std::memcpy(reinterpret_cast<BYTE*>(dm) + kFormNameField.offset, kept.data(), kFormNameField.size);
    // An empty name sets the bit as well, so it then reads back as an empty text and not as a
    // failure.
    dm->dmFields |= kFormNameField.bit;
    return S_OK;
}

// ---- CDdmAdpt_ResolutionPQYR --------------------------------------------------------------------------

CDdmAdpt_ResolutionPQYR::CDdmAdpt_ResolutionPQYR(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_ResolutionPQYR::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kQualityId, kYResolutionId}); }

namespace {
// Null for an id other than 20 and 21; GetValue and SetValue rely on this as their id check and
// must test it before using the field.
const DevmodeField* ResolutionField(DDMID id)
{
    if (id == kQualityId) return &kPrintQualityField;
    if (id == kYResolutionId) return &kYResolutionField;
    return nullptr;
}
}  // namespace

// The two ids are independent here: each needs only its own field and bit, while id 14 needs both.
// The cast keeps the sign, so negative quality codes come out negative.
HRESULT CDdmAdpt_ResolutionPQYR::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    const DevmodeField* field = ResolutionField(id);
    if (!field || !value || !FieldReadable(dm, size, *field)) return E_FAIL;
    *value = static_cast<int16_t>(ReadWord(dm, *field));
    return S_OK;
}

HRESULT CDdmAdpt_ResolutionPQYR::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    PDEVMODEW dm = TargetDevmode(Manager(), devmode, &size);
    const DevmodeField* field = ResolutionField(id);
    if (!field || !FieldWritable(dm, size, *field)) return E_FAIL;
    // The fields are 16-bit signed numbers: a value they cannot hold is refused, not cut to another one.
    if (value < INT16_MIN || value > INT16_MAX) return E_INVALIDARG;
    // The cast to unsigned keeps the bit pattern: -4 is stored as 0xFFFC, which GetValue turns
    // back into -4.
    WriteWord(dm, *field, static_cast<uint16_t>(value));
    return S_OK;
}

// ---- Versions -------------------------------------------------------------------------------------------

int PackDriverVersion(const std::string& version)
{
    // Components that the text does not have stay 0, so "2.5" packs the same as "2.5.0".
    uint32_t parts[3] = {};
    size_t start = 0;
    // The start may equal the length after a trailing dot, where substr still gives an empty
    // string; beyond the length it would throw. Anything after the third component is ignored.
    for (int i = 0; i < 3 && start <= version.size(); ++i) {
        size_t dot = version.find('.', start);
        std::string component = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const uint32_t number = StringToUInt(component);
        parts[i] = number;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Lays the version out in 16 bits: four for the first component, six each for the second and
    // third. "2.5.3" gives 0x2000 + 0x140 + 3 = 0x2143, or 8515. A component too large for its
    // bits loses its upper part, so a second component of 65 packs like 1.
    return static_cast<int>(((parts[0] << 12) & 0xFFFF) | ((parts[1] << 6) & 0xFFF) | (parts[2] & 0x3F));
}

CDdmAdpt_DriverVersion::CDdmAdpt_DriverVersion(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_DriverVersion::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kDriverVersionId}); }

// Does not look at the DEVMODE: the answer describes the running driver, not the one that filled
// the structure.
HRESULT CDdmAdpt_DriverVersion::GetValue(PDEVMODEW, DWORD, DDMID id, int* value)
{
    if (id != kDriverVersionId || !value) return E_FAIL;
    *value = PackDriverVersion(kDdmDriverVersionText);
    return S_OK;
}

HRESULT CDdmAdpt_DriverVersion::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return id == kDriverVersionId ? S_FALSE : E_FAIL;
}

CDdmAdpt_DMStructVersion::CDdmAdpt_DMStructVersion(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_DMStructVersion::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->insert(ids->end(), std::begin(kStructVersionIds), std::end(kStructVersionIds));
}

// Holds no version of its own: it asks the manager for id 258, so the three ids listed here follow
// that one. Any answer but S_OK, S_FALSE included, counts as a failure.
HRESULT CDdmAdpt_DMStructVersion::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!HasId(id) || !value || !Manager()) return E_FAIL;
    int version = 0;
    if (Manager()->GetDdmValue(devmode, size, kDriverVersionId, &version) != S_OK) return E_FAIL;
    *value = version & 0xFFFF;
    return S_OK;
}

HRESULT CDdmAdpt_DMStructVersion::SetValue(PDEVMODEW, DWORD, DDMID id, int) { return HasId(id) ? S_FALSE : E_FAIL; }

// ---- Identity --------------------------------------------------------------------------------------------

CDdmAdpt_ModelName::CDdmAdpt_ModelName(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kNameChars * sizeof(WCHAR))
{
}

void CDdmAdpt_ModelName::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kModelNameId}); }

HRESULT CDdmAdpt_ModelName::GetText(PDEVMODEW, DWORD, DDMID id, std::u16string* text)
{
    if (id != kModelNameId || !text || !Manager()) return E_FAIL;
    // Printer and level have to be set before the load, and level 2 is what makes the cast to
    // PRINTER_INFO_2W below valid. The driver name points into this buffer, so it is copied into a
    // string of its own before the buffer goes.
    PrinterInfoBuffer info;
    info.printer = Manager()->GetPrinter();
    info.level = 2;
    if (!info.printer || !LoadPrinterInfo(&info) || !info.Data()) return E_FAIL;
    const auto* printer = reinterpret_cast<const PRINTER_INFO_2W*>(info.Data());
    if (!printer->pDriverName) return E_FAIL;
    std::u16string name(printer->pDriverName);
    // A name that does not fit the id's capacity with its terminator is not handed out cut: a cut name
    // would name another driver.
    if (name.size() >= kNameChars) return E_FAIL;
    *text = std::move(name);
    return S_OK;
}

HRESULT CDdmAdpt_ModelName::SetText(PDEVMODEW, DWORD, DDMID id, const std::u16string&)
{
    return id == kModelNameId ? S_FALSE : E_FAIL;
}

CDdmAdpt_ModelID::CDdmAdpt_ModelID(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_Integer) {}

void CDdmAdpt_ModelID::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kModelIdId}); }

// The number comes from the model's description, not from the DEVMODE. A missing or empty
// attribute fails, so that it cannot pass for a model with some default number.
HRESULT CDdmAdpt_ModelID::GetValue(PDEVMODEW, DWORD, DDMID id, int* value)
{
    if (id != kModelIdId || !value || !Manager()) return E_FAIL;
    std::string text;
    if (FAILED(Manager()->GetGlobalAttribute("*ModelID:", &text)) || text.empty()) return E_FAIL;
    *value = static_cast<int>(StringToUInt(text));
    return S_OK;
}

HRESULT CDdmAdpt_ModelID::SetValue(PDEVMODEW, DWORD, DDMID id, int) { return id == kModelIdId ? S_FALSE : E_FAIL; }

// ---- CDdmAdpt_NetworkAddress --------------------------------------------------------------------------

CDdmAdpt_NetworkAddress::CDdmAdpt_NetworkAddress(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Text, kAddressBytes)
{
}

void CDdmAdpt_NetworkAddress::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kHostAddressId, kIpv6AddressId}); }

// One option holds the address for both ids, and a colon in it marks it as IPv6. The id of the
// other kind succeeds with an empty text: with "fe80::1" stored, 8213 returns it and 8209 returns
// "".
HRESULT CDdmAdpt_NetworkAddress::GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text)
{
    if ((id != kHostAddressId && id != kIpv6AddressId) || !text) return E_FAIL;
    std::string address;
    if (HRESULT hr = ReadOption(devmode, size, "NetworkAddress", &address); FAILED(hr)) return hr;
    const bool ipv6 = address.find(':') != std::string::npos;
    if (ipv6 != (id == kIpv6AddressId)) address.clear();
    *text = Utf8ToWide(address);
    return S_OK;
}

HRESULT CDdmAdpt_NetworkAddress::SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text)
{
    if (id != kHostAddressId && id != kIpv6AddressId) return E_FAIL;
    // GetText gives an empty text for the kind not in use, so a caller that writes back both ids
    // it has read would otherwise erase the stored address.
    if (text.empty()) return S_FALSE;  // an empty address never replaces a known one
    // Both ids write the same option and replace what is there. The text itself, not the id used
    // for writing, decides which id reads it back.
    return WriteOption(devmode, size, "NetworkAddress", WideToUtf8(text).c_str());
}

// ---- CDdmAdpt_ConfigEnableBidi ------------------------------------------------------------------------

CDdmAdpt_ConfigEnableBidi::CDdmAdpt_ConfigEnableBidi(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_ConfigEnableBidi::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kBidiId}); }

namespace {
// The feature set decides which option carries the switch, so reading and writing both go through
// here to reach the same one. The names are lookup keys and must match the model's spelling
// exactly.
PCSTR BidiSwitch(const std::string& featureSet)
{
    return featureSet == "WS" ? "BiDirectionalCommunication" : "GetTrayInfomation";
}
}  // namespace

// A feature set that cannot be read is a failure here, whereas SetValue goes on with the other
// switch. Any state but "On" reads as 0.
HRESULT CDdmAdpt_ConfigEnableBidi::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kBidiId || !value) return E_FAIL;
    std::string featureSet, state;
    if (FAILED(ReadOption(devmode, size, "pfsst_FeatureSet", &featureSet))) return E_FAIL;
    if (FAILED(ReadOption(devmode, size, BidiSwitch(featureSet), &state))) return E_FAIL;
    *value = state == "On" ? 1 : 0;
    return S_OK;
}

HRESULT CDdmAdpt_ConfigEnableBidi::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kBidiId || (value != 0 && value != 1)) return E_FAIL;
    std::string featureSet;
    ReadOption(devmode, size, "pfsst_FeatureSet", &featureSet);  // unreadable: not "WS"
    return WriteOption(devmode, size, BidiSwitch(featureSet), value == 1 ? "On" : "Off");
}

bool CDdmAdpt_ConfigEnableBidi::GetValueList(DDMID id, std::vector<int>* values)
{
    if (id != kBidiId || !values) return false;
    values->insert(values->end(), {0, 1});
    return true;
}

// ---- CDdmAdpt_MemorySelect ----------------------------------------------------------------------------

CDdmAdpt_MemorySelect::CDdmAdpt_MemorySelect(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_MemorySelect::GetIds(std::vector<DDMID>* ids) { AppendIds(ids, {kMemoryId}); }

// The value is the position of the selected option in the model's list, so it has meaning only for
// that list and its order. With options A, B and C and B selected, the answer is 1.
HRESULT CDdmAdpt_MemorySelect::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (id != kMemoryId || !value || !Manager()) return E_FAIL;
    *value = 0;
    std::string selected;
    std::vector<std::string> options;
    if (FAILED(ReadOption(devmode, size, "InstalledMemory", &selected)) ||
        FAILED(Manager()->EnumOptions("InstalledMemory", &options, 0)))
        return E_FAIL;
    auto at = std::find(options.begin(), options.end(), selected);
    // A selection that the model does not list has no position. The value has already been set to
    // 0 by then, so callers must go by the result code and not by the number.
    if (at == options.end()) return E_FAIL;
    *value = static_cast<int>(at - options.begin());
    return S_OK;
}

HRESULT CDdmAdpt_MemorySelect::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kMemoryId || !Manager()) return E_FAIL;
    std::vector<std::string> options;
    if (FAILED(Manager()->EnumOptions("InstalledMemory", &options, 0))) return E_FAIL;
    // The negative test comes before the cast to an unsigned type. An empty option list refuses
    // every value.
    if (value < 0 || static_cast<size_t>(value) >= options.size()) return E_FAIL;
    return WriteOption(devmode, size, "InstalledMemory", options[static_cast<size_t>(value)].c_str());
}

bool CDdmAdpt_MemorySelect::GetValueList(DDMID id, std::vector<int>* values)
{
    if (id != kMemoryId || !values || !Manager()) return false;
    std::vector<std::string> options;
    if (FAILED(Manager()->EnumOptions("InstalledMemory", &options, 0))) return false;
    // Offers the positions 0 to count - 1, the same range that SetValue accepts, provided the
    // model's list stays the same.
    for (size_t i = 0; i < options.size(); ++i) values->push_back(static_cast<int>(i));
    return true;
}

// ---- CDdmAdpt_RequisiteFeatures -----------------------------------------------------------------------

namespace {
struct RequisiteDefault {
    DDMID id;
    PCSTR feature;
    int value;
};
// The feature name is used only to look for a mapping in the description; the id and the value are
// what the adapter answers with.
constexpr RequisiteDefault kRequisiteDefaults[] = {
    {271, "ImageQuality", 1}, {1318, "PrintAsGray", 0}, {270, "OutputColor", 1},
    {8, "PaperSize", 9},      {383, "Margins", 0},      {1355, "BarcodeMode", 0},
};

const RequisiteDefault* FindRequisite(DDMID id)
{
    for (const auto& row : kRequisiteDefaults)
        if (row.id == id) return &row;
    return nullptr;
}
}  // namespace

// Settles once, at construction, which ids this adapter lists. A row is left out only if its
// feature has a "*DdmMap:" whose first entry is not empty; without a manager, or when the
// attribute cannot be read, the row is kept.
CDdmAdpt_RequisiteFeatures::CDdmAdpt_RequisiteFeatures(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
    for (const auto& row : kRequisiteDefaults) {
        std::vector<std::string> map;
        if (manager && SUCCEEDED(manager->GetFeatureAttribute(row.feature, "*DdmMap:", &map)) && !map.empty() &&
            !map.front().empty())
            continue;  // the description answers this id itself
        ids_.push_back(row.id);
    }
}

void CDdmAdpt_RequisiteFeatures::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->insert(ids->end(), ids_.begin(), ids_.end());
}

// False when the description maps all the features in the table, which leaves this adapter with
// nothing to list.
bool CDdmAdpt_RequisiteFeatures::HasIds() { return !ids_.empty(); }

// Searches the table and not ids_, so an id left out by the constructor would still get its
// default if asked for here. The DEVMODE plays no part in the answer.
HRESULT CDdmAdpt_RequisiteFeatures::GetValue(PDEVMODEW, DWORD, DDMID id, int* value)
{
    const RequisiteDefault* row = FindRequisite(id);
    if (!row || !value) return E_FAIL;
    *value = row->value;
    return S_OK;
}

HRESULT CDdmAdpt_RequisiteFeatures::SetValue(PDEVMODEW, DWORD, DDMID id, int)
{
    return FindRequisite(id) ? S_FALSE : E_FAIL;
}

bool CDdmAdpt_RequisiteFeatures::GetValueList(DDMID id, std::vector<int>* values)
{
    const RequisiteDefault* row = FindRequisite(id);
    if (!values) return false;
    // The default is the only choice offered, in keeping with SetValue, which changes nothing.
    if (row) values->push_back(row->value);
    return true;
}

}  // namespace Qvpf
