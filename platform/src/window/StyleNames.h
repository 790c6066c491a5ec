// The platform's own table of window style names, for the dialog templates of resource bundles (and for
// anything else that shows or reads styles by name).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "win/types.h"

namespace qvp::window {

enum class StyleKind { Style, ExStyle };

struct StyleName {
    const char* name;
    DWORD value;
    StyleKind kind;
};

// Every name the table knows: WS_, DS_ and the standard and common controls' styles (BS_, SS_, ES_, LBS_,
// CBS_, SBS_, TCS_, TBS_, UDS_, PBS_, LVS_, TVS_, TTS_), and WS_EX_ as extended styles.
std::span<const StyleName> StyleNames();
// The value of a name (exact spelling, upper case), or nothing for a name the table does not know.
std::optional<StyleName> FindStyleName(std::string_view name);

}  // namespace qvp::window
