// Painting as Windows does it: update regions (pixman regions in client coordinates), WM_NCPAINT, WM_ERASEBKGND
// and WM_PAINT, and the device contexts of windows, which draw into the picture (canvas) of their top-level
// window, offset to the window and clipped to what of it shows: its parents' client areas, and with
// WS_CLIPSIBLINGS and WS_CLIPCHILDREN its siblings above it and its children. Pictures of windows are made here.
#include <algorithm>
#include <cstring>
#include <string>

#include "gdi/PngFile.h"
#include "gdi/Screen.h"
#include "module/ImageTable.h"
#include "qvplatform/WindowPicture.h"
#include "win/error.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "window/WindowSystem.h"

namespace qvp::window {

using gdi::Canvas;
using gdi::Region;

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
constexpr LONG kMaxPictureSide = 16384;
RECTL ToL(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(hwnd, message, wParam, lParam);
}

// The top-level window of a window (itself for one); lock held.
std::shared_ptr<Window> TopOf(std::shared_ptr<Window> w)
{
    while (w && (w->style & WS_CHILD) && w->parent && w->parent != DesktopHandle()) {
        auto p = Find(w->parent);
        if (!p) break;
        w = p;
    }
    return w;
}

// The window's rectangle and client rectangle on its top-level window's canvas; lock held.
void CanvasRects(const Window& w, const Window& top, RECT* window, RECT* client)
{
    const RECT screen = ScreenWindowRect(w);
    const POINT origin = ClientOrigin(w);
    const POINT base{top.rect.left, top.rect.top};
    // ClientOrigin of a top-level window is its client's screen position; of a child, its parent's origin plus its
    // client's offset.
    POINT clientAt = (w.style & WS_CHILD) ? origin : POINT{w.client.left, w.client.top};
    if (window) *window = {screen.left - base.x, screen.top - base.y, screen.right - base.x, screen.bottom - base.y};
    if (client)
        *client = {clientAt.x - base.x, clientAt.y - base.y, clientAt.x - base.x + Width(w.client),
                   clientAt.y - base.y + Height(w.client)};
}

bool Shown(const Window& w) { return (w.style & WS_VISIBLE) != 0; }

// What of a window shows on its top-level canvas: its client area (or whole window), within each ancestor's
// client area, less the siblings above it (WS_CLIPSIBLINGS, here and for each ancestor that has it) and its
// children (WS_CLIPCHILDREN); empty for a window that is hidden or has a hidden ancestor. Lock held.
Region VisibleRegion(const std::shared_ptr<Window>& w, const std::shared_ptr<Window>& top, bool whole)
{
    Region r;
    RECT window, client;
    CanvasRects(*w, *top, &window, &client);
    r.Reset(ToL(whole ? window : client));
    if (w->style & WS_CLIPCHILDREN)
        for (HWND c : w->children) {
            auto cw = Find(c);
            if (!cw || !Shown(*cw)) continue;
            RECT cr;
            CanvasRects(*cw, *top, &cr, nullptr);
            r.Subtract(ToL(cr));
        }
    std::shared_ptr<Window> cur = w;
    while (cur && cur != top) {
        if (!Shown(*cur)) return Region();
        auto parent = Find(cur->parent);
        if (!parent) return Region();
        RECT pc;
        CanvasRects(*parent, *top, nullptr, &pc);
        r.Intersect(ToL(pc));
        if (cur->style & WS_CLIPSIBLINGS)
            for (HWND s : parent->children) {
                if (s == cur->handle) break;  // the ones before it lie above it
                auto sw = Find(s);
                if (!sw || !Shown(*sw)) continue;
                RECT sr;
                CanvasRects(*sw, *top, &sr, nullptr);
                r.Subtract(ToL(sr));
            }
        cur = parent;
    }
    if (!Shown(*top)) return Region();
    return r;
}

// The top-level window's canvas, made (or made again at a new size) when needed; a new canvas has everything
// in the tree to paint. Lock held. Null when the drawing libraries are missing.
std::shared_ptr<Canvas> CanvasOf(const std::shared_ptr<Window>& top, std::vector<HWND>* repaint)
{
    const LONG w = std::max<LONG>(1, Width(top->rect)), h = std::max<LONG>(1, Height(top->rect));
    if (top->canvas && top->canvas->Width() == w && top->canvas->Height() == h) return top->canvas;
    // A window larger than a picture may be gets none (up to 1 GiB of pixels otherwise): its contexts draw
    // nothing, as the screen's own.
    if (w > kMaxPictureSide || h > kMaxPictureSide) {
        top->canvas.reset();
        return nullptr;
    }
    top->canvas = Canvas::MakeFilled(w, h, gdi::PixelOf(GetSysColor(COLOR_3DFACE)));
    if (!top->canvas) return nullptr;
    if (repaint) repaint->push_back(top->handle);
    return top->canvas;
}

void AddUpdate(Window& w, const Region& r, bool erase)
{
    if (r.Empty()) return;
    if (!w.invalid || !w.update) {
        if (!w.invalid) w.update = std::make_shared<Region>(r);
        // else: the whole client area is already due
    } else {
        w.update->Union(r);
    }
    w.invalid = true;
    if (w.update) {
        RECTL e = w.update->Extents();
        w.invalidRect = {e.left, e.top, e.right, e.bottom};
    } else {
        w.invalidRect = {0, 0, Width(w.client), Height(w.client)};
    }
    if (erase) w.erase = true;
    if (w.queue) w.queue->wake.notify_all();
}

// The update region of a window as a region (the whole client area when none is kept); lock held.
Region UpdateOf(const Window& w)
{
    Region r;
    if (!w.invalid) return r;
    if (w.update) return *w.update;
    r.Reset({0, 0, Width(w.client), Height(w.client)});
    return r;
}

void ClearUpdate(Window& w)
{
    w.invalid = false;
    w.update.reset();
    w.invalidRect = {0, 0, 0, 0};
}

// Invalidates a region of a window's client area (client coordinates), and of its children below it unless the
// window clips them (or always with allChildren, never with noChildren). Lock held.
void Invalidate(Window& w, Region r, bool erase, bool allChildren, bool noChildren)
{
    Region client;
    client.Reset({0, 0, Width(w.client), Height(w.client)});
    r.Intersect(client);
    if (r.Empty()) return;
    AddUpdate(w, r, erase);
    if (noChildren || (!allChildren && (w.style & WS_CLIPCHILDREN))) return;
    if (w.children.empty()) return;
    const RECTL e = r.Extents();
    for (const auto& cw : FindChildren(w)) {
        if (!cw || !Shown(*cw)) continue;
        // The child's client area is in the parent's client coordinates: a child beside the region gets
        // nothing, which is known without making its part.
        const RECT& c = cw->client;
        if (c.right <= e.left || c.left >= e.right || c.bottom <= e.top || c.top >= e.bottom) continue;
        Region part = r;
        part.Translate(-c.left, -c.top);
        Invalidate(*cw, part, erase, allChildren, noChildren);
    }
}

void Validate(const std::shared_ptr<Window>& w, const Region* r, bool children)
{
    if (!r) {
        ClearUpdate(*w);
    } else if (w->invalid) {
        Region left = UpdateOf(*w);
        left.Subtract(*r);
        if (left.Empty()) ClearUpdate(*w);
        else {
            w->update = std::make_shared<Region>(left);
            RECTL e = left.Extents();
            w->invalidRect = {e.left, e.top, e.right, e.bottom};
        }
    }
    if (children)
        for (HWND c : w->children)
            if (auto cw = Find(c)) Validate(cw, nullptr, true);
}

// A context on a window's part of its top-level canvas: the client area or the whole window, less what the
// update region leaves out when given; one that draws nothing for a window without pixels.
HDC WindowContext(HWND hwnd, bool whole, const Region* only, std::vector<HWND>* repaint)
{
    if (!gdi::DrawLibrariesReady()) return gdi::OpenWindowContext(hwnd, nullptr, {0, 0}, nullptr);
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) return nullptr;
    auto top = TopOf(w);
    auto canvas = CanvasOf(top, repaint);
    if (!canvas) return gdi::OpenWindowContext(hwnd, nullptr, {0, 0}, nullptr);
    Region visible = VisibleRegion(w, top, whole);
    RECT window, client;
    CanvasRects(*w, *top, &window, &client);
    const POINT origin = whole ? POINT{window.left, window.top} : POINT{client.left, client.top};
    if (only) {
        Region part = *only;
        part.Translate(origin.x, origin.y);
        visible.Intersect(part);
    }
    return gdi::OpenWindowContext(hwnd, canvas, origin, &visible);
}

std::shared_ptr<Region> RegionOfHandle(HRGN h)
{
    gdi::ObjectInfo info;
    if (!h || !gdi::DescribeObject(h, &info) || info.kind != gdi::ObjectKind::Region) return nullptr;
    return info.region;
}

// Makes the windows of a new canvas paint everything again.
void RepaintTrees(const std::vector<HWND>& tops)
{
    for (HWND h : tops) RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace

void InvalidateAll(Window& w)
{
    if (!w.invalid) w.update.reset();
    w.invalid = true;
    w.update.reset();
    w.invalidRect = RECT{0, 0, Width(w.client), Height(w.client)};
    w.erase = true;
    w.ncPaint = true;
}

// Runs the paints due in a top-level window's tree (parents before children) and its owned popups, as the
// message loop would before it idles.
void PaintPending(HWND top)
{
    std::vector<HWND> order;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        std::vector<HWND> stack{top};
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            auto w = Find(h);
            if (!w || !Shown(*w)) continue;
            order.push_back(h);
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    for (HWND h : order) {
        bool paint = false, frame = false;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            auto w = Find(h);
            if (!w || !IsVisibleChain(h)) continue;
            paint = w->invalid;
            frame = w->ncPaint;
        }
        if (paint) {
            SendTo(h, WM_PAINT, 0, 0);
        } else if (frame) {
            {
                std::lock_guard<std::recursive_mutex> guard(Sys().lock);
                if (auto w = Find(h)) w->ncPaint = false;
            }
            SendTo(h, WM_NCPAINT, 1, 0);
        }
        // A procedure that did not validate is not asked again here (DispatchMessageW does the same).
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (auto w = Find(h)) {
            ClearUpdate(*w);
            w->ncPaint = false;
            w->erase = false;
        }
    }
}

}  // namespace qvp::window

using namespace qvp::window;
using qvp::gdi::Region;

// Windows' GetDC; no window, or the desktop window, gives the screen's context.
HDC GetDC(HWND hWnd)
{
    if (!hWnd || hWnd == DesktopHandle()) return qvp::gdi::OpenScreenContext(hWnd);
    if (!Live(hWnd)) return nullptr;
    std::vector<HWND> repaint;
    HDC dc = WindowContext(hWnd, false, nullptr, &repaint);
    RepaintTrees(repaint);
    return dc;
}

HDC GetWindowDC(HWND hWnd)
{
    if (!hWnd || hWnd == DesktopHandle()) return qvp::gdi::OpenScreenContext(hWnd);
    if (!Live(hWnd)) return nullptr;
    std::vector<HWND> repaint;
    HDC dc = WindowContext(hWnd, true, nullptr, &repaint);
    RepaintTrees(repaint);
    return dc;
}

namespace {

BOOL InvalidateWith(HWND hWnd, const Region* r, BOOL bErase, UINT extra)
{
    if (!hWnd) return TRUE;  // the whole screen: every window paints when it is pictured
    auto w = Live(hWnd);
    if (!w) return FALSE;
    return RedrawWindow(hWnd, nullptr, r ? const_cast<Region*>(r) : nullptr,
                        RDW_INVALIDATE | (bErase ? RDW_ERASE : 0) | extra | 0x80000000u)
               ? TRUE
               : FALSE;
}

}  // namespace

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    if (lpRect && !qvp::gdi::DrawLibrariesReady()) lpRect = nullptr;
    if (!lpRect) return InvalidateWith(hWnd, nullptr, bErase, 0);
    Region r;
    r.Reset({std::min(lpRect->left, lpRect->right), std::min(lpRect->top, lpRect->bottom),
             std::max(lpRect->left, lpRect->right), std::max(lpRect->top, lpRect->bottom)});
    return InvalidateWith(hWnd, &r, bErase, 0);
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    if (!hRgn) return InvalidateWith(hWnd, nullptr, bErase, 0);
    auto r = RegionOfHandle(hRgn);
    if (!r) return FALSE;
    return InvalidateWith(hWnd, r.get(), bErase, 0);
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    if (!lpRect || !qvp::gdi::DrawLibrariesReady()) {
        if (!lpRect) ClearUpdate(*w);
        return TRUE;
    }
    Region r;
    r.Reset({lpRect->left, lpRect->top, lpRect->right, lpRect->bottom});
    Validate(w, &r, false);
    return TRUE;
}

BOOL ValidateRgn(HWND hWnd, HRGN hRgn)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    auto r = hRgn ? RegionOfHandle(hRgn) : nullptr;
    if (hRgn && !r) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    Validate(w, r.get(), false);
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    bool invalid;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        invalid = w->invalid;
        if (lpRect) *lpRect = invalid ? w->invalidRect : RECT{0, 0, 0, 0};
    }
    if (invalid && bErase) {
        // Windows erases now when asked.
        HDC dc = GetDC(hWnd);
        bool erase;
        {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            erase = std::exchange(w->erase, false);
        }
        if (erase && dc) SendTo(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        if (dc) ReleaseDC(hWnd, dc);
    }
    return invalid ? TRUE : FALSE;
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    (void)bErase;
    auto w = Live(hWnd);
    auto r = RegionOfHandle(hRgn);
    if (!w || !r) return ERROR;
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    *r = UpdateOf(*w);
    int n = 0;
    r->Boxes(&n);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL UpdateWindow(HWND hWnd)
{
    auto w = Live(hWnd);
    if (!w) return FALSE;
    bool paint;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        paint = w->invalid && IsVisibleChain(hWnd);
    }
    if (paint) SendTo(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, void* hrgnUpdate, UINT flags)
{
    if (!hWnd) return TRUE;
    auto w = Live(hWnd);
    if (!w) return FALSE;
    // The high bit marks a region of this file (InvalidateRect, InvalidateRgn) instead of a handle.
    const bool internal = (flags & 0x80000000u) != 0;
    flags &= ~0x80000000u;
    const bool drawing = qvp::gdi::DrawLibrariesReady();
    std::shared_ptr<Region> area;
    if (drawing) {
        if (internal && hrgnUpdate) area = std::make_shared<Region>(*static_cast<Region*>(hrgnUpdate));
        else if (hrgnUpdate) {
            auto r = RegionOfHandle(static_cast<HRGN>(hrgnUpdate));
            if (!r) return FALSE;
            area = std::make_shared<Region>(*r);
        } else if (lprcUpdate) {
            area = std::make_shared<Region>();
            area->Reset({lprcUpdate->left, lprcUpdate->top, lprcUpdate->right, lprcUpdate->bottom});
        }
    }
    const bool all = (flags & RDW_ALLCHILDREN) != 0, none = (flags & RDW_NOCHILDREN) != 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (flags & RDW_INVALIDATE) {
            if (drawing) {
                Region r;
                if (area) r = *area;
                else r.Reset({0, 0, Width(w->client), Height(w->client)});
                Invalidate(*w, r, (flags & RDW_ERASE) != 0, all, none);
            } else {
                InvalidateAll(*w);
                w->ncPaint = false;
            }
            if (flags & RDW_FRAME) w->ncPaint = true;
            if (flags & RDW_INTERNALPAINT) w->invalid = true;
        }
        if (flags & RDW_VALIDATE) {
            Validate(w, area.get(), all);
            if (flags & RDW_NOFRAME) w->ncPaint = false;
            if (flags & RDW_NOERASE) w->erase = false;
        }
        if (flags & RDW_FRAME) w->ncPaint = true;
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        std::vector<HWND> tree{hWnd};
        if (!none) {
            std::lock_guard<std::recursive_mutex> guard(Sys().lock);
            for (size_t i = 0; i < tree.size(); ++i)
                if (auto t = Find(tree[i])) tree.insert(tree.end(), t->children.begin(), t->children.end());
        }
        for (HWND h : tree) UpdateWindow(h);
    }
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    auto w = Live(hWnd);
    if (!w || !lpPaint) return nullptr;
    std::memset(lpPaint, 0, sizeof *lpPaint);
    bool frame;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        frame = std::exchange(w->ncPaint, false);
    }
    // The frame first, as Windows sends WM_NCPAINT from BeginPaint.
    if (frame) SendTo(hWnd, WM_NCPAINT, 1, 0);
    if (!Live(hWnd)) return nullptr;
    std::shared_ptr<Region> update;
    bool erase;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (w->invalid && qvp::gdi::DrawLibrariesReady()) update = std::make_shared<Region>(UpdateOf(*w));
        lpPaint->rcPaint = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
        erase = std::exchange(w->erase, false);
        ClearUpdate(*w);
    }
    std::vector<HWND> repaint;
    HDC dc = WindowContext(hWnd, false, update ? update.get() : nullptr, &repaint);
    lpPaint->hdc = dc;
    lpPaint->fErase = TRUE;
    if (erase && dc) lpPaint->fErase = SendTo(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    RepaintTrees(repaint);
    return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    (void)hWnd;
    if (lpPaint && lpPaint->hdc) ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

// Pictures -------------------------------------------------------------------------------------------------------

namespace qvp {

namespace {

// The top-level windows a window owns, directly or through its own popups, bottom of the z-order first; lock
// held.
std::vector<std::shared_ptr<window::Window>> OwnedPopups(HWND top)
{
    std::vector<HWND> owners{top};
    std::vector<std::shared_ptr<window::Window>> out;
    auto& tops = Desktop().children;
    bool grew = true;
    while (grew) {
        grew = false;
        for (HWND h : tops) {
            auto w = Find(h);
            if (!w || !Shown(*w) || !w->owner) continue;
            if (std::find(owners.begin(), owners.end(), h) != owners.end()) continue;
            // Owned by the window, a popup of it, or a window inside either.
            auto ownerTop = TopOf(Find(w->owner));
            if (ownerTop && std::find(owners.begin(), owners.end(), ownerTop->handle) != owners.end()) {
                owners.push_back(h);
                grew = true;
            }
        }
    }
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (std::find(owners.begin() + 1, owners.end(), *it) != owners.end())
            if (auto w = Find(*it)) out.push_back(w);
    return out;
}

}  // namespace

namespace {

// A window's picture as its sources give it: pieces of canvases placed on the desktop's colour, the later piece
// over the earlier.
struct PictureSources {
    struct Piece {
        std::shared_ptr<Canvas> canvas;
        RECT from;  // the part of the canvas
        POINT to;   // where its top left lands in the picture
    };
    LONG width = 0;
    LONG height = 0;
    uint32_t background = 0;
    std::vector<Piece> pieces;
};

// Row y of the picture into `row` (room for the picture's width).
void ComposeRow(const PictureSources& p, LONG y, uint32_t* row)
{
    std::fill(row, row + p.width, p.background);
    for (const PictureSources::Piece& piece : p.pieces) {
        const Canvas& c = *piece.canvas;
        const LONG from = piece.from.top + (y - piece.to.y);
        if (from < std::max<LONG>(piece.from.top, 0) || from >= std::min<LONG>(piece.from.bottom, c.Height()))
            continue;
        // Columns of the canvas inside both the piece and the picture.
        const LONG first = std::max({piece.from.left, LONG(0), piece.from.left - piece.to.x});
        const LONG last = std::min({piece.from.right, c.Width(), piece.from.left - piece.to.x + p.width});
        const uint32_t* source = c.Row(from);
        const LONG shift = piece.to.x - piece.from.left;
        for (LONG x = first; x < last; ++x) row[x + shift] = source[x] & 0xFFFFFF;
    }
}

// Runs the paints due, then hands the picture's sources to `use` under the window system's lock (so that
// nothing draws into them meanwhile); what `use` answers, or false with the reason.
template <class Use>
bool WithPicture(HWND window, std::string* error, Use use)
{
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::string why;
    if (!gdi::DrawLibrariesReady(&why)) {
        if (error) *error = why;
        return false;
    }
    std::shared_ptr<window::Window> w = Find(window);
    if (!w || window == DesktopHandle()) return fail("no such window");
    std::shared_ptr<window::Window> top;
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        top = TopOf(w);
        const LONG width = Width(w->rect), height = Height(w->rect);
        if (width > window::kMaxPictureSide || height > window::kMaxPictureSide)
            return fail("the picture would be larger than 16384 x 16384 pixels");
    }
    std::vector<HWND> paintTops{top->handle};
    {
        std::lock_guard<std::recursive_mutex> guard(Sys().lock);
        if (w == top)
            for (auto& p : OwnedPopups(top->handle)) paintTops.push_back(p->handle);
        std::vector<HWND> repaint;
        for (HWND h : paintTops)
            if (auto t = Find(h)) CanvasOf(t, &repaint);
        for (HWND h : repaint)
            if (auto t = Find(h)) {
                // Everything of a new canvas is due.
                std::vector<HWND> stack{h};
                while (!stack.empty()) {
                    auto x = Find(stack.back());
                    stack.pop_back();
                    if (!x) continue;
                    InvalidateAll(*x);
                    stack.insert(stack.end(), x->children.begin(), x->children.end());
                }
            }
    }
    for (HWND h : paintTops) PaintPending(h);
    if (!Find(window)) return fail("the window went away");
    std::lock_guard<std::recursive_mutex> guard(Sys().lock);
    top = TopOf(Find(window));
    w = Find(window);
    if (!top || !top->canvas) return fail("the window has no picture");
    RECT area;
    CanvasRects(*w, *top, &area, nullptr);
    // Screen coordinates of the picture: the window, grown to hold the popups of a top-level window.
    RECT screen = ScreenWindowRect(*w);
    std::vector<std::shared_ptr<window::Window>> popups;
    if (w == top) {
        popups = OwnedPopups(top->handle);
        for (auto& p : popups) UnionRect(&screen, &screen, &p->rect);
    }
    PictureSources sources;
    sources.width = Width(screen);
    sources.height = Height(screen);
    if (sources.width <= 0 || sources.height <= 0) return fail("the window has no size");
    if (sources.width > window::kMaxPictureSide || sources.height > window::kMaxPictureSide)
        return fail("the picture would be larger than 16384 x 16384 pixels");
    sources.background = gdi::PixelOf(GetSysColor(COLOR_DESKTOP));
    const RECT wr = ScreenWindowRect(*w);
    sources.pieces.push_back({top->canvas, area, {wr.left - screen.left, wr.top - screen.top}});
    for (auto& p : popups)
        if (p->canvas)
            sources.pieces.push_back({p->canvas,
                                      {0, 0, p->canvas->Width(), p->canvas->Height()},
                                      {p->rect.left - screen.left, p->rect.top - screen.top}});
    return use(sources);
}

}  // namespace

bool PictureOfWindow(HWND window, WindowPicture* out, std::string* error)
{
    if (!out) {
        if (error) *error = "no picture to fill";
        return false;
    }
    return WithPicture(window, error, [&](const PictureSources& sources) {
        out->width = sources.width;
        out->height = sources.height;
        out->pixels.resize(size_t(sources.width) * size_t(sources.height));
        for (LONG y = 0; y < sources.height; ++y)
            ComposeRow(sources, y, out->pixels.data() + size_t(y) * size_t(sources.width));
        return true;
    });
}

bool CaptureWindow(HWND window, const std::string& path, std::string* error)
{
    // Written a row at a time as the sources give it: no copy of the whole picture is made.
    return WithPicture(window, error, [&](const PictureSources& sources) {
        auto row = [](void* context, LONG y, uint32_t* scratch) -> const uint32_t* {
            ComposeRow(*static_cast<const PictureSources*>(context), y, scratch);
            return scratch;
        };
        return gdi::WritePng(path, sources.width, sources.height, row, const_cast<PictureSources*>(&sources), error);
    });
}

std::size_t LiveDrawingObjects()
{
    return gdi::LiveCanvasCount() + gdi::OpenWindowContextCount() + gdi::LiveObjectCount() + LiveImageCount();
}

}  // namespace qvp
