// CGSToken: whether the drawing layer is started and which DC drawing objects are made on. Each thread has its own
// token, and CGraphics objects nest on it: the innermost open one is the current DC, and closing it gives the
// current DC back to the one opened before. So a preview drawing on the user-interface thread and a print-time
// drawing on the printing thread never take each other's DC or stop each other's module.
#pragma once

#include <vector>

namespace Qvui {

class CDC;

class CGSToken {
public:
    // This thread's token (not started, no current DC, until a CGraphics opens here).
    static CGSToken& Instance();

    bool IsStarted() const { return !m_open.empty(); }
    // The DC of the innermost open CGraphics of this thread, or null.
    CDC* CurrentDC() const { return m_open.empty() ? nullptr : m_open.back(); }

    // A CGraphics opened on the DC, or closed: closing takes out the innermost entry of that DC, wherever it is.
    void Open(CDC* dc);
    void Close(CDC* dc);

private:
    std::vector<CDC*> m_open;
};

}  // namespace Qvui
