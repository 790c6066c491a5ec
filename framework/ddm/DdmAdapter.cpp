#include "framework/ddm/DdmAdapter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/util/TextConversion.h"

namespace Qvpf {

namespace {

constexpr DWORD kIntegerSize = 4;
constexpr DWORD kLogfontSize = 60;

// The tables of the seven table adapters, in their rows' order: the first row that matches answers.
constexpr DdmMultiIdsHeader kOffsetCatchHeader{"OffsetStacking", 331, 474, 0};
constexpr DdmMultiIdsRow kOffsetCatchRows[] = {
    {"None", 0, 0, 0},          {"OffsetPerSet", 2, 0, 0},     {"OffsetPerJob", 1, 0, 0},
    {"OffsetPerPage", 0, 1, 0}, {"OffsetPerCollate", 0, 2, 0},
};

constexpr DdmMultiIdsHeader kWatermarkOptionsHeader{"WatermarkOptions", 1287, 1338, 0};
constexpr DdmMultiIdsRow kWatermarkOptionsRows[] = {
    {"Foreground", 0, 0, 0},
    {"Transparency", 1, 0, 0},
    {"Background", 0, 1, 0},
};

constexpr DdmMultiIdsHeader kEnableJbaHeader{"AccountingSystem", 5203, 5186, 0};
constexpr DdmMultiIdsRow kEnableJbaRows[] = {
    {"None", 0, 0, 0},
    {"Standard", 1, 0, 0},
    {"UseTool", 1, 1, 0},
};

constexpr DdmMultiIdsHeader kFoldingTypeHeader{"FoldingType", 448, 450, 0};
constexpr DdmMultiIdsRow kFoldingTypeRows[] = {
    {"Off", 0, 0, 0},
    {"BiFoldSingleInside", 4, 0, 0},
    {"BiFoldSingleOutside", 4, 1, 0},
    {"BiFoldMutiple", 5, 0, 0},
    {"BiFoldAndStapleMultiple", 5, 0, 0},
    {"CTriFoldSingleInside", 3, 0, 0},
    {"CTriFoldSingleOutside", 3, 1, 0},
    {"ZTriFoldSingleInside", 2, 0, 0},
    {"ZTriFoldSingleOutside", 2, 1, 0},
};

constexpr DdmMultiIdsHeader kProfileInputImageHeader{"ProfileInputImage", 1304, 1305, 0};
constexpr DdmMultiIdsRow kProfileInputImageRows[] = {
    {"None", 0, 0, 0},
    {"Monitor", 1, 1, 0},
    {"FileName", 1, 0, 0},
};

constexpr DdmMultiIdsHeader kSeparatorOptionsHeader{"SeparatorOptions", 1313, 441, 0};
constexpr DdmMultiIdsRow kSeparatorOptionsRows[] = {
    {"None", 0, 0, 0},
    {"Blank", 1, 0, 0},
    {"Printed", 1, 1, 0},
};

constexpr DdmMultiIdsHeader kCenterMarginHeader{"CenterMargin", 1291, 1292, 0};
constexpr DdmMultiIdsRow kCenterMarginRows[] = {
    {"Off", 0, 0, 0},
    {"On", 1, 0, 0},
    {"Auto", 1, 1, 0},
};

// The ANSI form of a wide text cut so that it and its terminator fit into `room` bytes, never inside a
// character (a surrogate pair or a double-byte character stays whole). *cut tells whether anything was left
// out; *needed is the room the whole text takes.
std::string FitAnsi(const std::u16string& text, size_t room, bool* cut, size_t* needed)
{
    std::string whole = WideToAnsi(text);
    *needed = whole.size() + 1;
    *cut = false;
    if (whole.size() < room) return whole;
    *cut = true;
    std::string kept;
    for (size_t i = 0; i < text.size();) {
        size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        std::string piece = WideToAnsi(text.substr(i, units));
        if (kept.size() + piece.size() + 1 > room) break;
        kept += piece;
        i += units;
    }
    return kept;
}

}  // namespace

const DdmMultiIdsTable kOffsetCatchTable{&kOffsetCatchHeader, kOffsetCatchRows, std::size(kOffsetCatchRows)};
const DdmMultiIdsTable kWatermarkOptionsTable{&kWatermarkOptionsHeader, kWatermarkOptionsRows,
                                              std::size(kWatermarkOptionsRows)};
const DdmMultiIdsTable kEnableJbaTable{&kEnableJbaHeader, kEnableJbaRows, std::size(kEnableJbaRows)};
const DdmMultiIdsTable kFoldingTypeTable{&kFoldingTypeHeader, kFoldingTypeRows, std::size(kFoldingTypeRows)};
const DdmMultiIdsTable kProfileInputImageTable{&kProfileInputImageHeader, kProfileInputImageRows,
                                               std::size(kProfileInputImageRows)};
const DdmMultiIdsTable kSeparatorOptionsTable{&kSeparatorOptionsHeader, kSeparatorOptionsRows,
                                              std::size(kSeparatorOptionsRows)};
const DdmMultiIdsTable kCenterMarginTable{&kCenterMarginHeader, kCenterMarginRows, std::size(kCenterMarginRows)};

// CDdmAdapter ----------------------------------------------------------------------------------------------------

CDdmAdapter::CDdmAdapter(CDeviceModelMgr* manager, DdmValueKind kind, DWORD byteSize) : manager_(manager), kind_(kind)
{
    switch (kind) {
    case DdmValueKind_PickOne:
    case DdmValueKind_Integer:
        size_ = kIntegerSize;
        typeClass_ = DdmTypeClass_Integer;
        break;
    case DdmValueKind_Text:
        size_ = std::min<DWORD>(byteSize / 2, kMaxDdmTextChars);
        typeClass_ = DdmTypeClass_Text;
        break;
    case DdmValueKind_Logfont:
        size_ = kLogfontSize;
        typeClass_ = DdmTypeClass_Font;
        break;
    default: break;
    }
}

CDdmAdapter::~CDdmAdapter() { textCache_.clear(); }

bool CDdmAdapter::HasId(DDMID id)
{
    std::vector<DDMID> ids;
    GetIds(&ids);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

HRESULT CDdmAdapter::SetValue(PDEVMODEW, DWORD, DDMID, int) { return E_FAIL; }
HRESULT CDdmAdapter::GetValue(PDEVMODEW, DWORD, DDMID, int*) { return E_FAIL; }

HRESULT CDdmAdapter::SetString(PDEVMODEW devmode, DWORD size, DDMID id, PCSTR text, int length)
{
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!GetValueInfo(id, nullptr, &kind, &bytes) || kind != DdmValueKind_Text) return E_FAIL;
    if (!text || length < 0 || static_cast<DWORD>(length) > bytes / 2) return E_FAIL;
    // Only the characters the caller declared are read: a text without a terminator within them is not
    // followed further into the caller's memory.
    std::string ansi(text, strnlen(text, static_cast<size_t>(length)));
    return SetText(devmode, size, id, AnsiToWide(ansi));
}

HRESULT CDdmAdapter::GetStringPtr(PDEVMODEW devmode, DWORD size, DDMID id, PCWSTR* text)
{
    DdmValueKind kind = DdmValueKind_Custom;
    if (!text || !GetValueInfo(id, nullptr, &kind, nullptr) || kind != DdmValueKind_Text) return E_FAIL;
    std::u16string value;
    HRESULT hr = GetText(devmode, size, id, &value);
    if (FAILED(hr)) return hr;
    *text = textCache_.insert(std::move(value)).first->c_str();
    return hr;
}

HRESULT CDdmAdapter::GetString(PDEVMODEW devmode, DWORD size, DDMID id, PSTR buffer, DWORD* length)
{
    DdmValueKind kind = DdmValueKind_Custom;
    DWORD bytes = 0;
    if (!length || !GetValueInfo(id, nullptr, &kind, &bytes) || kind != DdmValueKind_Text) return E_FAIL;
    const DWORD capacity = bytes / 2;
    if (*length < capacity) {
        *length = capacity;
        return E_FAIL;
    }
    if (!buffer || *length == 0) return E_FAIL;
    std::u16string value;
    HRESULT hr = GetText(devmode, size, id, &value);
    if (FAILED(hr)) return hr;
    bool cut = false;
    size_t needed = 0;
    std::string ansi = FitAnsi(value, *length, &cut, &needed);
    // A text that has characters but no ANSI form would come out empty: that is no answer.
    if (ansi.empty() && !value.empty() && WideToAnsi(value).empty()) {
        buffer[0] = '\0';
        return E_FAIL;
    }
    std::memcpy(buffer, ansi.data(), ansi.size());
    buffer[ansi.size()] = '\0';
    if (cut) {
        *length = static_cast<DWORD>(std::min<size_t>(needed, UINT32_MAX));
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT CDdmAdapter::SetLogfontW(DDMID, const LOGFONTW&) { return E_FAIL; }
HRESULT CDdmAdapter::SetLogfontA(DDMID, const LOGFONTA&) { return E_FAIL; }
HRESULT CDdmAdapter::GetLogfontW(DDMID, LOGFONTW*) { return E_FAIL; }
HRESULT CDdmAdapter::GetLogfontA(DDMID, LOGFONTA*) { return E_FAIL; }

DWORD CDdmAdapter::GetValueType(DDMID, int* typeClass)
{
    if (typeClass) *typeClass = typeClass_;
    return size_;
}

bool CDdmAdapter::GetValueList(DDMID, std::vector<int>*) { return false; }
HRESULT CDdmAdapter::GetText(PDEVMODEW, DWORD, DDMID, std::u16string*) { return E_FAIL; }
HRESULT CDdmAdapter::SetText(PDEVMODEW, DWORD, DDMID, const std::u16string&) { return E_FAIL; }

bool CDdmAdapter::GetValueInfo(DDMID, std::string* feature, DdmValueKind* kind, DWORD* byteSize)
{
    if (feature) feature->clear();
    if (kind) *kind = kind_;
    if (byteSize) *byteSize = kind_ == DdmValueKind_Text ? size_ * 2 : size_;
    return true;
}

bool CDdmAdapter::IsOptionListed(const std::string& feature, const std::string& option)
{
    std::vector<std::string> options;
    if (!manager_ || FAILED(manager_->EnumOptions(feature, &options, 0))) return false;
    return std::find(options.begin(), options.end(), option) != options.end();
}

HRESULT CDdmAdapter::ReadOption(PDEVMODEW devmode, DWORD size, PCSTR feature, std::string* option)
{
    option->clear();
    if (!manager_) return E_FAIL;
    PCSTR text = nullptr;
    HRESULT hr = manager_->GetOption(devmode, size, feature, &text);
    if (SUCCEEDED(hr) && text) *option = text;
    return hr;
}

HRESULT CDdmAdapter::WriteOption(PDEVMODEW devmode, DWORD size, PCSTR feature, PCSTR option)
{
    return manager_ ? manager_->SetOption(devmode, size, feature, option) : E_FAIL;
}

// CDdmAdpt_MultiIDs ----------------------------------------------------------------------------------------------

CDdmAdpt_MultiIDs::CDdmAdpt_MultiIDs(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_MultiIDs::SetTable(const DdmMultiIdsHeader* header, const DdmMultiIdsRow* rows, size_t rowCount)
{
    header_ = header;
    rows_ = rows;
    rowCount_ = rows ? rowCount : 0;
}

int CDdmAdpt_MultiIDs::ColumnOf(DDMID id) const
{
    if (!header_ || id == 0) return 0;
    if (id == header_->id1) return 1;
    if (id == header_->id2) return 2;
    if (id == header_->id3) return 3;
    return 0;
}

int CDdmAdpt_MultiIDs::ValueIn(const DdmMultiIdsRow& row, int column)
{
    return column == 1 ? row.value1 : column == 2 ? row.value2 : row.value3;
}

void CDdmAdpt_MultiIDs::GetIds(std::vector<DDMID>* ids)
{
    if (!header_ || !ids) return;
    ids->push_back(header_->id1);
    if (header_->id2) ids->push_back(header_->id2);
    if (header_->id3) ids->push_back(header_->id3);
}

HRESULT CDdmAdpt_MultiIDs::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    const int column = ColumnOf(id);
    if (!value || !rows_ || column == 0) return E_FAIL;
    std::string option;
    if (FAILED(ReadOption(devmode, size, header_->feature, &option))) return E_FAIL;
    for (size_t i = 0; i < rowCount_; ++i) {
        if (option != rows_[i].option) continue;
        *value = ValueIn(rows_[i], column);
        return S_OK;
    }
    return E_FAIL;
}

bool CDdmAdpt_MultiIDs::GetValueList(DDMID id, std::vector<int>* values)
{
    const int column = ColumnOf(id);
    if (!values || !rows_ || column == 0) return false;
    bool appended = false;
    for (size_t i = 0; i < rowCount_; ++i) {
        int v = ValueIn(rows_[i], column);
        if (std::find(values->begin(), values->end(), v) != values->end()) continue;
        values->push_back(v);
        appended = true;
    }
    return appended;
}

HRESULT CDdmAdpt_MultiIDs::SetMultiIdsValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    const int column = ColumnOf(id);
    if (!rows_ || column == 0) return E_FAIL;
    for (size_t i = 0; i < rowCount_; ++i)
        if (ValueIn(rows_[i], column) == value) return WriteOption(devmode, size, header_->feature, rows_[i].option);
    return E_FAIL;
}

// The members' tables ---------------------------------------------------------------------------------------------

CDdmAdpt_SeparatorOptions::CDdmAdpt_SeparatorOptions(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
{
    SetTable(kSeparatorOptionsTable);
}

HRESULT CDdmAdpt_SeparatorOptions::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (value == 0 || value == 1) {
        int current = 0;
        if (GetValue(devmode, size, id, &current) == E_FAIL) return E_FAIL;
        if (current == value) return S_OK;
    }
    return SetMultiIdsValue(devmode, size, id, value);
}

CDdmAdpt_CenterMargin::CDdmAdpt_CenterMargin(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
{
    SetTable(kCenterMarginTable);
}

HRESULT CDdmAdpt_CenterMargin::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    int current = 0;
    if (GetValue(devmode, size, id, &current) == E_FAIL) return E_FAIL;
    if ((current != 0) == (value != 0)) return S_OK;
    return SetMultiIdsValue(devmode, size, id, value);
}

}  // namespace Qvpf
