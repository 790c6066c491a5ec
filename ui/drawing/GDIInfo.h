// GDIInfo: the screen's resolution in pixels per inch.
#pragma once

#include <cstdint>

namespace Qvui {

class GDIInfo {
public:
    // Reads LOGPIXELSX and LOGPIXELSY of the screen; 96 each when the screen's DC cannot be had.
    GDIInfo();
    virtual ~GDIInfo() = default;

    int32_t HorizontalResolution() const { return m_x; }
    int32_t VerticalResolution() const { return m_y; }

private:
    int32_t m_x = 96;
    int32_t m_y = 96;
};

}  // namespace Qvui
