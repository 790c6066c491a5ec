// Where new top-level windows open: the default place of CW_USEDEFAULT, a cascade from the last window that took
// one, and the work area that DS_CENTER and message boxes centre in.
#include <algorithm>
#include <mutex>

#include "win/metrics.h"
#include "window/WindowSystem.h"

namespace qvp::window {

RECT WorkAreaOf(HWND /*window*/)
{
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = Desktop().rect;
    return work;
}

POINT DefaultPlace(SIZE size)
{
    const RECT work = WorkAreaOf(nullptr);
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const POINT first{work.left + step, work.top + step};
    POINT at = first;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        const std::shared_ptr<Window> last = Sys().lastDefaultPlace.lock();
        if (last && !last->destroyed) at = POINT{last->rect.left + step, last->rect.top + step};
    }
    const auto fits = [&](POINT p) { return p.x + size.cx <= work.right && p.y + size.cy <= work.bottom; };
    if (fits(at)) return at;
    return fits(first) ? first : POINT{work.left, work.top};
}

void TookDefaultPlace(HWND hwnd)
{
    std::shared_ptr<Window> w = Find(hwnd);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    Sys().lastDefaultPlace = w;
}

void CentreInWorkArea(HWND hwnd, HWND owner)
{
    const RECT work = WorkAreaOf(owner);
    RECT r;
    if (!GetWindowRect(hwnd, &r)) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A window larger than the work area keeps its top left corner (and caption) inside it.
    const int x = std::max<int>(work.left, work.left + ((work.right - work.left) - w) / 2);
    const int y = std::max<int>(work.top, work.top + ((work.bottom - work.top) - h) / 2);
    SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace qvp::window
