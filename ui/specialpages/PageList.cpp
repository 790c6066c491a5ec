#include "ui/specialpages/PageList.h"

#include <algorithm>
#include <cstddef>

namespace Qvui {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr long long kHuge = 1LL << 40;  // above every int

// The number of the digit run at text[at]; at moves past it. A run beyond an int gives INT_MAX; no digit
// gives 0 and a syntax error.
int ReadNumber(const std::string& text, size_t* at, bool* error)
{
    if (*at >= text.size() || !IsDigit(text[*at])) {
        *error = true;
        // A character that starts no number is stepped over, so that the scan always moves on.
        if (*at < text.size()) ++*at;
        return 0;
    }
    long long value = 0;
    for (; *at < text.size() && IsDigit(text[*at]); ++*at) {
        value = value * 10 + (text[*at] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(value);
}

// Drops the blanks right after a "-" (left to right), then those right before one (right to left).
std::string CleanItem(const std::string& item)
{
    std::string forward;
    for (char c : item) {
        if (c == ' ' && !forward.empty() && forward.back() == '-') continue;
        forward += c;
    }
    std::string backward;
    for (size_t i = forward.size(); i-- > 0;) {
        if (forward[i] == ' ' && !backward.empty() && backward.back() == '-') continue;
        backward += forward[i];
    }
    return std::string(backward.rbegin(), backward.rend());
}

void ParseToken(const std::string& token, std::vector<SPPageRange>* ranges, bool* error)
{
    size_t at = 0;
    while (at < token.size()) {
        SPPageRange range;
        if (token[at] == '-') {
            ++at;
            if (at < token.size() && token[at] != '-') range.last = ReadNumber(token, &at, error);
        } else {
            range.first = ReadNumber(token, &at, error);
            if (at >= token.size() || token[at] != '-') {
                range.last = range.first;
            } else if (at + 1 >= token.size() || token[at + 1] == '-') {
                ++at;  // open end
            } else {
                ++at;
                range.last = ReadNumber(token, &at, error);
                if (at < token.size() && token[at] == '-') *error = true;
            }
        }
        ranges->push_back(range);
    }
}

// Calls item(text) for each comma-separated item, blanks and commas before it skipped.
template <typename Item>
void ForEachItem(const std::string& text, Item item)
{
    size_t at = 0;
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        if (at >= text.size()) return;
        const size_t end = text.find(',', at);
        item(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return;
        at = end;
    }
}

bool ParseItem(const std::string& item, std::vector<SPPageRange>* ranges)
{
    bool error = false;
    const std::string cleaned = CleanItem(item);
    size_t at = 0;
    while (at < cleaned.size()) {
        const size_t end = cleaned.find(' ', at);
        const std::string token = cleaned.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!token.empty()) ParseToken(token, ranges, &error);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return error;
}

}  // namespace

bool ParsePageList(const std::string& text, std::vector<SPPageRange>* ranges)
{
    bool error = false;
    for (char c : text)
        if (!IsDigit(c) && c != ' ' && c != ',' && c != '-') error = true;
    std::vector<SPPageRange> local;
    if (!ranges) ranges = &local;
    ForEachItem(text, [&](const std::string& item) { error = ParseItem(item, ranges) || error; });
    return error;
}

int CheckPageList(const std::string& text, int minimum, int maximum)
{
    if (text.empty()) return kPageListValid;
    bool digit = false;
    for (char c : text) digit = digit || IsDigit(c);
    if (!digit) return kPageListNoDigit;
    for (size_t at = 0; at < text.size();) {
        if (!IsDigit(text[at])) {
            ++at;
            continue;
        }
        // Read wider than an int, so that a run beyond an int is outside any limit.
        long long number = 0;
        for (; at < text.size() && IsDigit(text[at]); ++at) number = std::min(number * 10 + (text[at] - '0'), kHuge);
        if (number < minimum || number > maximum) return kPageListOutside;
    }
    int result = kPageListValid;
    ForEachItem(text, [&](const std::string& item) {
        if (result != kPageListValid) return;
        std::vector<SPPageRange> ranges;
        if (ParseItem(item, &ranges) || item.find_first_not_of("0123456789 -") != std::string::npos) {
            result = kPageListSyntax;
            return;
        }
        bool openSeen = false;
        for (const SPPageRange& r : ranges) {
            if (r.last < r.first) {
                result = kPageListReversed;
                return;
            }
            // Each open end counts, so a range open at both ends is two.
            for (const bool open : {r.first == kOpenFirstPage, r.last == kOpenLastPage}) {
                if (!open) continue;
                if (openSeen) {
                    result = kPageListOpenEnds;
                    return;
                }
                openSeen = true;
            }
        }
    });
    return result;
}

}  // namespace Qvui
