// What the window driver's Dump shows of the common controls: their style names, state and items.
#include <cstdio>

#include "commctl/CommonControls.h"

namespace qvp::commctl {

namespace {

// An entry applies when the style, cut down to mask, equals bits. For a plain flag the two are the
// same; for a choice stored in several bits, mask spans the whole field, so its alternatives
// exclude one another.
struct StyleName {
    DWORD bits;
    DWORD mask;
    const char* name;
};

constexpr StyleName kUpDown[] = {
    {0x1, 0x1, "UDS_WRAP"},      {0x2, 0x2, "UDS_SETBUDDYINT"},   {0x4, 0x4, "UDS_ALIGNRIGHT"},
    {0x8, 0x8, "UDS_ALIGNLEFT"}, {0x10, 0x10, "UDS_AUTOBUDDY"},   {0x20, 0x20, "UDS_ARROWKEYS"},
    {0x40, 0x40, "UDS_HORZ"},    {0x80, 0x80, "UDS_NOTHOUSANDS"}, {0x100, 0x100, "UDS_HOTTRACK"},
};
constexpr StyleName kTrackbar[] = {
    {0x1, 0x1, "TBS_AUTOTICKS"},     {0x2, 0x2, "TBS_VERT"},           {0x4, 0x4, "TBS_TOP"},
    {0x8, 0x8, "TBS_BOTH"},          {0x10, 0x10, "TBS_NOTICKS"},      {0x20, 0x20, "TBS_ENABLESELRANGE"},
    {0x40, 0x40, "TBS_FIXEDLENGTH"}, {0x80, 0x80, "TBS_NOTHUMB"},      {0x100, 0x100, "TBS_TOOLTIPS"},
    {0x200, 0x200, "TBS_REVERSED"},  {0x400, 0x400, "TBS_DOWNISLEFT"},
};
// The formats come before DTS_UPDOWN because DTS_TIMEFORMAT contains its bit. For 0x9 the format
// is named first and clears 0xD from the remaining bits, so DTS_UPDOWN is not named as well.
// Changing the order would change the output.
constexpr StyleName kDateTime[] = {
    {0x9, 0xD, "DTS_TIMEFORMAT"},     {0xC, 0xD, "DTS_SHORTDATECENTURYFORMAT"},
    {0x4, 0xD, "DTS_LONGDATEFORMAT"}, {0x1, 0x1, "DTS_UPDOWN"},
    {0x2, 0x2, "DTS_SHOWNONE"},       {0x10, 0x10, "DTS_APPCANPARSE"},
    {0x20, 0x20, "DTS_RIGHTALIGN"},
};
constexpr StyleName kTreeView[] = {
    {0x1, 0x1, "TVS_HASBUTTONS"},          {0x2, 0x2, "TVS_HASLINES"},          {0x4, 0x4, "TVS_LINESATROOT"},
    {0x8, 0x8, "TVS_EDITLABELS"},          {0x10, 0x10, "TVS_DISABLEDRAGDROP"}, {0x20, 0x20, "TVS_SHOWSELALWAYS"},
    {0x40, 0x40, "TVS_RTLREADING"},        {0x80, 0x80, "TVS_NOTOOLTIPS"},      {0x100, 0x100, "TVS_CHECKBOXES"},
    {0x200, 0x200, "TVS_TRACKSELECT"},     {0x400, 0x400, "TVS_SINGLEEXPAND"},  {0x800, 0x800, "TVS_INFOTIP"},
    {0x1000, 0x1000, "TVS_FULLROWSELECT"}, {0x2000, 0x2000, "TVS_NOSCROLL"},    {0x4000, 0x4000, "TVS_NONEVENHEIGHT"},
    {0x8000, 0x8000, "TVS_NOHSCROLL"},
};
// The first four entries share the two-bit view field, so exactly one of them matches the style.
// LVS_ICON is zero there and is therefore named when neither bit is set.
constexpr StyleName kListView[] = {
    {0x0, 0x3, "LVS_ICON"},
    {0x1, 0x3, "LVS_REPORT"},
    {0x2, 0x3, "LVS_SMALLICON"},
    {0x3, 0x3, "LVS_LIST"},
    {0x4, 0x4, "LVS_SINGLESEL"},
    {0x8, 0x8, "LVS_SHOWSELALWAYS"},
    {0x10, 0x10, "LVS_SORTASCENDING"},
    {0x20, 0x20, "LVS_SORTDESCENDING"},
    {0x40, 0x40, "LVS_SHAREIMAGELISTS"},
    {0x80, 0x80, "LVS_NOLABELWRAP"},
    {0x100, 0x100, "LVS_AUTOARRANGE"},
    {0x200, 0x200, "LVS_EDITLABELS"},
    {0x400, 0x400, "LVS_OWNERDRAWFIXED"},
    {0x800, 0x800, "LVS_ALIGNLEFT"},
    {0x1000, 0x1000, "LVS_OWNERDATA"},
    {0x2000, 0x2000, "LVS_NOSCROLL"},
    {0x4000, 0x4000, "LVS_NOCOLUMNHEADER"},
    {0x8000, 0x8000, "LVS_NOSORTHEADER"},
};
// Bits without an entry, such as 0x1 here, are not named and stay in the caller's remaining bits.
constexpr StyleName kHeader[] = {
    {0x2, 0x2, "HDS_BUTTONS"},    {0x4, 0x4, "HDS_HOTTRACK"},   {0x8, 0x8, "HDS_HIDDEN"},
    {0x40, 0x40, "HDS_DRAGDROP"}, {0x80, 0x80, "HDS_FULLDRAG"}, {0x100, 0x100, "HDS_FILTERBAR"},
};
constexpr StyleName kToolTip[] = {
    {0x1, 0x1, "TTS_ALWAYSTIP"}, {0x2, 0x2, "TTS_NOPREFIX"},  {0x10, 0x10, "TTS_NOANIMATE"},
    {0x20, 0x20, "TTS_NOFADE"},  {0x40, 0x40, "TTS_BALLOON"}, {0x80, 0x80, "TTS_CLOSE"},
};

// The style decides what matches, while left tracks the bits no name has claimed yet. With both at
// 0x5, the list view table gives LVS_REPORT|LVS_SINGLESEL and brings left to 0.
template <std::size_t N>
std::string Names(DWORD style, const StyleName (&table)[N], DWORD* left)
{
    std::string out;
    for (const auto& s : table) {
        if ((style & s.mask) != s.bits) continue;
        // A zero-valued choice has no bits of its own to find in left, so it is held back only if
        // its field still has unclaimed bits there.
        if (s.bits == 0 && (*left & s.mask) != 0) continue;
        // An entry whose bits were already claimed by an earlier one is skipped, so table order
        // settles any overlap.
        if ((*left & s.mask) != s.bits && s.bits != 0) continue;
        if (!out.empty()) out += '|';
        out += s.name;
        *left &= ~s.mask;
    }
    return out;
}

// The classes that answer the driver's private questions.
bool Answers(HWND h)
{
    // The private messages go to these classes alone; any other window would receive a number it
    // does not know. Menu windows are included although StyleNames has no table for them.
    return IsClass(h, UPDOWN_CLASSW) || IsClass(h, TRACKBAR_CLASSW) || IsClass(h, DATETIMEPICK_CLASSW) ||
           IsClass(h, WC_TREEVIEWW) || IsClass(h, WC_LISTVIEWW) || IsClass(h, WC_HEADERW) ||
           IsClass(h, TOOLTIPS_CLASSW) || IsClass(h, u"#32768");
}

}  // namespace

// A class without a table gives an empty string and leaves left untouched, so its bits all remain
// for the caller to show.
std::string StyleNames(HWND h, DWORD low, DWORD* left)
{
    if (IsClass(h, UPDOWN_CLASSW)) return Names(low, kUpDown, left);
    if (IsClass(h, TRACKBAR_CLASSW)) return Names(low, kTrackbar, left);
    if (IsClass(h, DATETIMEPICK_CLASSW)) return Names(low, kDateTime, left);
    if (IsClass(h, WC_TREEVIEWW)) return Names(low, kTreeView, left);
    if (IsClass(h, WC_LISTVIEWW)) return Names(low, kListView, left);
    if (IsClass(h, WC_HEADERW)) return Names(low, kHeader, left);
    if (IsClass(h, TOOLTIPS_CLASSW)) return Names(low, kToolTip, left);
    return {};
}

std::string StateText(HWND h)
{
    std::string state;
    // The window writes into the local string through the pointer, which is valid because
    // SendMessageW waits for the handler. For a class that does not answer, the text stays empty.
    if (Answers(h)) SendMessageW(h, kQueryState, 0, reinterpret_cast<LPARAM>(&state));
    return state;
}

std::vector<std::string> ItemLines(HWND h)
{
    std::vector<std::string> lines;
    // The same exchange as in StateText, with a vector that the window fills with lines. An empty
    // result can mean a control with no items or a class that is not asked.
    if (Answers(h)) SendMessageW(h, kQueryItems, 0, reinterpret_cast<LPARAM>(&lines));
    return lines;
}

}  // namespace qvp::commctl
