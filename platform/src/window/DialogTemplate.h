// Dialog templates: Windows' binary forms (DLGTEMPLATE and the extended DLGTEMPLATEEX with their item
// records), read into one structure and written in the extended form, and the JSON form of a resource
// bundle's "dialogs" entry (platform/README.md). The dialog functions read every template through
// ParseDialogTemplate, whether it came from a module's RT_DIALOG resource or was handed over in memory.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp::window {

// A name or an ordinal, as templates hold their menu, class and title fields (sz_Or_Ord).
struct NameOrOrdinal {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string name;  // empty and not an ordinal: the field is absent
    bool operator==(const NameOrOrdinal&) const = default;
};

struct DialogItemTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD id = 0;                        // a WORD in the old form, widened (0xFFFF stays 0xFFFF)
    NameOrOrdinal windowClass;           // ordinals 0x80 to 0x85 are the predefined classes
    NameOrOrdinal title;                 // an ordinal names a resource (an icon of a static)
    std::vector<BYTE> creationData;      // handed to WM_CREATE; without the size word of the old form
    bool operator==(const DialogItemTemplate&) const = default;
};

struct DialogTemplate {
    bool extended = true;  // read from a DLGTEMPLATEEX
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::u16string title;
    // Present when the style has DS_SETFONT (DS_SHELLFONT includes it).
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::u16string typeface;
    std::vector<DialogItemTemplate> items;
    bool operator==(const DialogTemplate&) const = default;
};

inline constexpr DWORD kDsSetFont = 0x40;
// A template's x of 0x8000 (CW_USEDEFAULT in its 16 bits): the dialog opens at the default place of a new
// top-level window, and its y is not looked at.
inline constexpr short kTemplateDefaultPlace = -32768;
// Limits of a template that loads: the longest text (caption, item text, face name) and the largest
// point size (a point size of 0 is refused too).
inline constexpr size_t kMaxTemplateText = 32767;
inline constexpr WORD kMaxPointSize = 1638;
// Passed as the size of a template handed over in memory without one: the reader then trusts the
// caller's memory as Windows does and stops where the structure ends.
inline constexpr size_t kUnknownTemplateSize = static_cast<size_t>(-1) / 2;

// Reads a DLGTEMPLATEEX (signature 0xFFFF, version 1) or an old DLGTEMPLATE of at most `size` bytes.
// False with a reason for a template that is cut short, has an unknown version, an item class ordinal
// other than the six predefined ones, a text of more than kMaxTemplateText characters or a font size of 0
// or more than kMaxPointSize points. Item ids may repeat in memory, as on Windows.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* why);

// The template in Windows' extended binary form (DLGTEMPLATEEX, DWORD-aligned item records).
std::vector<BYTE> WriteDialogTemplateEx(const DialogTemplate& dialog);

// Reads one dialog of a bundle's "dialogs" entry. False with a reason for a dialog that breaks the format:
// an unknown key, style name or class, a duplicate item id (other than -1, the id of items nobody looks up),
// a rectangle value outside -32768 to 32767, more than 65,535 items, a text of more than kMaxTemplateText
// characters or a font size of 0 or more than kMaxPointSize points.
bool ReadDialogJson(const nlohmann::json& dialog, DialogTemplate* out, std::string* why);

// A module's dialog template (FindResourceW of RT_DIALOG, then ParseDialogTemplate), as the dialog functions
// load one. False with the last error ERROR_RESOURCE_NAME_NOT_FOUND for a missing template (also in a module
// without dialogs or without resources) and ERROR_BAD_EXE_FORMAT for one that breaks the format.
bool LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DialogTemplate* out);

// The class name of an item's class field: the predefined class of an ordinal ("Button", "Edit", "Static",
// "ListBox", "ScrollBar", "ComboBox"), the name otherwise; empty for an unknown ordinal.
std::u16string ItemClassName(const NameOrOrdinal& windowClass);

}  // namespace qvp::window
