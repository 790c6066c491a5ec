// Reading a dialog template in Windows' extended binary form (win/dialog.h describes the layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp::window {

// A class or title field: an ordinal (0xFFFF and a WORD), a string, or nothing.
struct NameOrOrdinal {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;
};

struct DialogItem {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::u16string className;  // ordinals already turned into their class names
    NameOrOrdinal title;
    std::vector<BYTE> creationData;  // with its leading count word, as WM_CREATE hands it over
};

struct DialogFontSpec {
    WORD points = 0;
    WORD weight = 0;
    bool italic = false;
    BYTE charset = 0;
    std::u16string face;
};

struct DialogTemplate {
    DWORD helpId = 0;
    DWORD exStyle = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal className;  // empty: the dialog class
    std::u16string title;
    std::optional<DialogFontSpec> font;
    std::vector<DialogItem> items;
};

// Longest text a template's strings may have.
constexpr std::size_t kMaxTemplateText = 32767;
// Largest font size in points.
constexpr WORD kMaxTemplatePoints = 1638;

// Reads a template of at most `size` bytes (SIZE_MAX when the caller does not know it: a template in memory).
// Nullopt for anything that breaks the layout: the wrong version or signature, records past the size, a string
// longer than kMaxTemplateText without its terminator, an unknown class ordinal, a font size of 0 or above
// kMaxTemplatePoints. *error (optional) says which.
std::optional<DialogTemplate> ReadDialogTemplate(const void* data, std::size_t size, std::string* error = nullptr);

}  // namespace qvp::window
