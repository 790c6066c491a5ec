#include "framework/features/PaperTexts.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/description/ResourceAccess.h"
#include "framework/description/ResourceHandler.h"
#include "framework/util/TextConversion.h"
#include "qvplatform/PaperUnits.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/msgbox.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

// Up to two whole numbers of a "PaperDimension" answer, given either as two values or as one text that
// holds both.
bool ReadTwoNumbers(const std::vector<std::string>& values, int32_t numbers[2])
{
    size_t found = 0;
    for (const std::string& value : values) {
        const char* p = value.c_str();
        while (*p && found < 2) {
            const bool sign = (*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9';
            if (!sign && (*p < '0' || *p > '9')) {
                ++p;
                continue;
            }
            char* end = nullptr;
            const long long number = std::strtoll(p, &end, 10);
            if (number < INT32_MIN || number > INT32_MAX) return false;
            numbers[found++] = static_cast<int32_t>(number);
            p = end;
            // A decimal part is not part of a whole number.
            if (*p == '.')
                while (*++p >= '0' && *p <= '9') {
                }
        }
    }
    return found == 2;
}

// FormatMessageW over a source text with string inserts; empty when it fails.
std::u16string FormatWithInserts(const std::u16string& source, std::initializer_list<const std::u16string*> inserts)
{
    std::vector<DWORD_PTR> arguments;
    for (const std::u16string* insert : inserts) arguments.push_back(reinterpret_cast<DWORD_PTR>(insert->c_str()));
    LPWSTR buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       source.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&buffer), 0,
                       reinterpret_cast<va_list*>(arguments.data()));
    if (!buffer) return {};
    std::u16string text(buffer, length);
    LocalFree(buffer);
    return text;
}

std::u16string Decimal(int64_t value)
{
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

bool IsMetricUser()
{
    WCHAR measure[4] = {};
    return GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4) > 0 && measure[0] == u'0' &&
           measure[1] == 0;
}

}  // namespace

bool GetPaperDimension(IDeviceModelMgr* manager, const std::string& paperFeature, int32_t* shorter, int32_t* longer)
{
    if (!shorter || !longer) return false;
    *shorter = *longer = 0;
    std::string option;
    std::vector<std::string> values;
    int32_t numbers[2] = {};
    if (!manager || FAILED(manager->GetOption(paperFeature, &option)) ||
        FAILED(manager->GetOptionAttribute(paperFeature, option, "PaperDimension", &values)) ||
        !ReadTwoNumbers(values, numbers))
        return false;
    *shorter = qvp::MicronsToTenths(std::min(numbers[0], numbers[1]));
    *longer = qvp::MicronsToTenths(std::max(numbers[0], numbers[1]));
    return true;
}

bool ClassifyImageableArea(int32_t refWidth, int32_t refLength, int32_t width, int32_t length, std::string* out)
{
    if (!out) return false;
    out->clear();
    if (width == refWidth && length == refLength) *out = "OFF";
    else if (width < refWidth && length == refLength) *out = "FACE";
    else if (width < refWidth && length < refLength) *out = "FULLBLEED";
    return !out->empty();
}

uint16_t ComputeFormNameCrc16(const BYTE* bytes, size_t count)
{
    uint16_t crc = 0;
    if (!bytes) return crc;
    for (size_t i = 0; i < count; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<uint16_t>((crc << 1) | ((bytes[i] >> bit) & 1));
            if (top) crc ^= 0x1021;
        }
    }
    return crc;
}

namespace {

// The number text of kIdsTenthsNumber with the decimal separator in place of its '.'; false when it cannot be
// had.
bool LoadTenthsFormat(IResourceHandler* resources, const std::u16string& dlls, const std::u16string& decimalSeparator,
                      std::u16string* format)
{
    if (!resources || !resources->LoadResourceString(dlls, kIdsTenthsNumber, format)) return false;
    // Without a separator of the user's (the settings give none before a sheet has read the locale) the
    // text's own "." stays: 7.9 must not read as 79.
    if (decimalSeparator.empty()) return true;
    if (size_t dot = format->find(u'.'); dot != std::u16string::npos) format->replace(dot, 1, decimalSeparator);
    return true;
}

// A value that is not whole through the number text.
std::u16string FormatTenths(const std::u16string& format, int64_t value)
{
    // The sign goes with the whole part, so that -0.5 does not read as 0.-5.
    const int64_t magnitude = value < 0 ? -value : value;
    std::u16string whole = Decimal(magnitude / 10);
    if (value < 0) whole.insert(0, 1, u'-');
    const std::u16string part = Decimal(magnitude % 10);
    return FormatWithInserts(format, {&whole, &part});
}

}  // namespace

std::u16string FormatTenthsText(IResourceHandler* resources, const std::u16string& dlls,
                                const std::u16string& decimalSeparator, int32_t tenths)
{
    const int64_t value = tenths;
    if (value % 10 == 0) return Decimal(value / 10);
    std::u16string format;
    if (!LoadTenthsFormat(resources, dlls, decimalSeparator, &format)) return {};
    return FormatTenths(format, value);
}

std::u16string LoadLocalizedText(IResourceHandler* resources, CDeviceDescription_PlugIn* description,
                                 const std::u16string& name, const std::u16string& decimalSeparator, int32_t width,
                                 int32_t length)
{
    return CPaperLabeler(resources, description, decimalSeparator).Label(name, width, length);
}

CPaperLabeler::CPaperLabeler(IResourceHandler* resources, CDeviceDescription_PlugIn* description,
                             const std::u16string& decimalSeparator)
    : resources_(resources), description_(description), decimalSeparator_(decimalSeparator)
{
}

std::u16string CPaperLabeler::Tenths(int32_t tenths)
{
    const int64_t value = tenths;
    if (value % 10 == 0) return Decimal(value / 10);
    if (!tenthsRead_) {
        tenthsUsable_ = LoadTenthsFormat(resources_, dlls_, decimalSeparator_, &tenthsFormat_);
        tenthsRead_ = true;
    }
    return tenthsUsable_ ? FormatTenths(tenthsFormat_, value) : std::u16string();
}

std::u16string CPaperLabeler::Label(const std::u16string& name, int32_t width, int32_t length)
{
    if (!read_) {
        read_ = true;
        if (!resources_ || !description_ || !GetDefaultDllName(description_, "String", &dlls_)) return {};
        metric_ = IsMetricUser();
        usable_ =
            resources_->LoadResourceString(dlls_, metric_ ? kIdsPaperLabelMetric : kIdsPaperLabelInch, &labelFormat_);
    }
    if (!usable_) return {};
    // Whole millimetres in tenths, or tenths of an inch, each rounded to the nearest: A4 reads 210 x 297 mm
    // also where a description gives it in master units (209.994 mm), and 8.3 x 11.7 in.
    auto convert = [this](int64_t thousandths) -> int32_t {
        if (metric_) return qvp::MicronsToMillimetres(thousandths) * 10;
        return qvp::ScaleRounded(thousandths, 1, 2540);
    };
    const std::u16string widthText = Tenths(convert(width));
    const std::u16string lengthText = Tenths(convert(length));
    if (widthText.empty() || lengthText.empty()) return {};
    return FormatWithInserts(labelFormat_, {&name, &widthText, &lengthText});
}

std::u16string PickKeyedText(const std::string& key, const std::u16string& text)
{
    constexpr char16_t kSeparator = u'\r';
    size_t separator = text.find(kSeparator);
    if (separator == std::u16string::npos) return text;
    const std::u16string lead = text.substr(0, separator);
    const std::u16string* chosen = &lead;
    std::u16string fallback;
    // Entries are pairs: the separator before a key, the key, a separator, the key's text.
    while (separator + 1 < text.size()) {
        const size_t keyStart = separator + 1;
        const size_t keyEnd = text.find(kSeparator, keyStart);
        if (keyEnd == std::u16string::npos || keyEnd + 1 >= text.size()) break;
        const size_t textEnd = text.find(kSeparator, keyEnd + 1);
        std::u16string entry =
            text.substr(keyEnd + 1, textEnd == std::u16string::npos ? std::u16string::npos : textEnd - keyEnd - 1);
        const std::string entryKey = WideToUtf8(text.substr(keyStart, keyEnd - keyStart));
        if (entryKey == key) return entry;
        if (entryKey.empty()) {
            fallback = std::move(entry);
            chosen = &fallback;
        }
        if (textEnd == std::u16string::npos) break;
        separator = textEnd;
    }
    return *chosen;
}

}  // namespace Qvpf
