// CActionBitmap_Corporation: the maker's picture on the paper/output page, sized to its bitmap, which opens the
// maker's web site (description string 8311) when clicked.
#pragma once

#include <string>

#include "ui/controls/ActionBitmap.h"

namespace Qvui {

// The string of the web site's address.
inline constexpr DWORD kCorporationSiteString = 8311;
// The longest address the picture opens.
inline constexpr size_t kMaxWebAddressLength = 2048;

class CActionBitmap_Corporation : public CActionBitmap {
public:
    using CActionBitmap::CActionBitmap;

    // The picture, then the window resized to the bitmap of "*Bitmap:" (a resource list and an id); with fewer
    // values, or a bitmap that does not load, the window keeps its template size.
    void InitControl(CMsgInfo& msg) override;
    // Opens the web site; 1.
    LRESULT OnClick(CMsgInfo& msg) override;
};

// Whether a text may be handed to the shell as a web address: "http://" or "https://" (any case) and something
// after it, at most kMaxWebAddressLength characters, no control characters or blanks. A resource string decides
// what opens, so a program path or a document never does.
bool IsWebAddress(const std::u16string& text);

}  // namespace Qvui
