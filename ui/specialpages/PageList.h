// Page lists as the user types them for inserts and exception pages: single pages and ranges separated by
// commas or blanks, a range open at either end ("7-", "-3", "-").
#pragma once

#include <climits>
#include <string>
#include <vector>

namespace Qvui {

// A range of a page list; an open start holds INT_MIN, an open end INT_MAX.
struct SPPageRange {
    int first = INT_MIN;
    int last = INT_MAX;
};

constexpr int kOpenFirstPage = INT_MIN;
constexpr int kOpenLastPage = INT_MAX;

// Appends the ranges of the text in the order written; true when a syntax error was seen (ranges before and
// after it stay). A character other than a digit, blank, comma or "-" is a syntax error. A number beyond an
// int saturates at the int's largest value.
bool ParsePageList(const std::string& text, std::vector<SPPageRange>* ranges);

// Results of checking a page list (CEditBox_Pages::ValidatePageList).
enum PageListResult : int {
    kPageListValid = 0,
    kPageListSyntax = 1,    // a refused character or a syntax error
    kPageListNoDigit = 2,   // no digit in the text
    kPageListOutside = 3,   // a number below the minimum or above the maximum
    kPageListReversed = 4,  // a range whose last page is below its first
    kPageListOpenEnds = 5,  // two open ends in one comma-separated item
};

// Steps 3 to 6 of the check of a narrow page list that the character check has passed; an empty text is valid.
int CheckPageList(const std::string& text, int minimum, int maximum);

}  // namespace Qvui
