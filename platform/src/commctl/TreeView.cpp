// The tree view ("SysTreeView32"): items with text, images, state and data under a hidden root; expanding and
// collapsing (TVN_ITEMEXPANDINGW, which may refuse, then TVN_ITEMEXPANDEDW), the caret (TVN_SELCHANGINGW, which
// may refuse, then TVN_SELCHANGEDW), the mouse (NM_CLICK before the selection changes, as Windows' tree does,
// NM_DBLCLK, NM_RCLICK) and the keys (TVN_KEYDOWN first), as Windows' tree view behaves.
// The vertical scroll bar shows while the shown rows do not fit (TVS_NOSCROLL: never) and scrolls them.
// Differences: a tree holds at most 2^31 - 1 items and 256 levels (an insert deeper or beyond fails with
// ERROR_INVALID_PARAMETER), so no walk of it can recurse without bound; nothing is drawn.
#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "commctl/CommonControls.h"
#include "win/gdidraw.h"
#include "win/metrics.h"
#include "win/text.h"
#include "window/Controls.h"

namespace qvp::commctl {

namespace {

// Depths run from 0 to 255: the hidden root is -1, so its children are 0, and Insert refuses a
// parent at depth 255 because 255 + 1 reaches this limit. The bound also limits the nested
// destructors that run when a whole subtree is freed.
constexpr int kMaxDepth = 256;
// Row numbers and item counts are cast to int throughout, so the number of items must stay within
// an int.
constexpr std::size_t kMaxItems = INT_MAX;

// An item is owned by its parent's children vector through a unique_ptr, so its address stays the
// same when siblings are inserted, erased or sorted. Other pointers to it (parent, map, caret,
// top) do not own it.
struct TreeItem {
    // The number given to callers in place of a pointer. Only the hidden root keeps 0, and
    // DeleteChildren relies on that to recognise it.
    uintptr_t handle = 0;
    // Null only for the hidden root, so code that reads item->parent-> without a test must be
    // given a real item.
    TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TreeItem>> children;
    std::u16string text;
    // When set, text is kept empty and TextOf asks the parent each time the text is needed.
    bool textCallback = false;
    int image = 0;
    int selectedImage = 0;
    // Negative means that no expanded image was given, and ImageOf then falls back to the plain or
    // selected one.
    int expandedImage = -1;
    int childrenFlag = 0;  // cChildren as set: 0, 1, or I_CHILDRENCALLBACK
    int integral = 1;
    // TVIS_ bits, with the state image index in bits 12 to 15. TVIS_SELECTED follows the caret and
    // is not accepted from callers' records.
    UINT state = 0;
    LPARAM param = 0;
    int depth = -1;  // the hidden root is -1
};

// The state of one window. The raw item pointers here point into the tree under root; Remove
// clears the ones that name an item it takes out, so new pointer fields of this kind need the same
// treatment there.
struct TreeState {
    TreeItem root;
    // Finds an item by handle and doubles as the test of whether a handle is still alive after the
    // parent has been notified. The hidden root is not in it, so its size is the item count.
    std::unordered_map<uintptr_t, TreeItem*> items;
    // Counts up with each new item and is not wound back on a delete, so a stale handle finds
    // nothing instead of a newer item. An insert refused for its hInsertAfter uses up a number
    // too.
    uintptr_t next = 0x100;
    TreeItem* caret = nullptr;
    TreeItem* drop = nullptr;
    TreeItem* top = nullptr;  // the first visible row
    // The item under the button press, kept with its hit flags until the release, which acts on
    // them.
    TreeItem* pressed = nullptr;
    UINT pressedFlags = 0;
    int indent = 19;
    int itemHeight = 0;  // 0: from the font and images
    // The bar is being set: the messages that causes (WM_SIZE...) leave it alone.
    bool keepingBar = false;
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateImages = nullptr;
    DWORD exStyle = 0;
};

using window::StateOf;

HTREEITEM H(const TreeItem* item) { return item ? reinterpret_cast<HTREEITEM>(item->handle) : nullptr; }

// Answers null for an unknown or deleted handle, and for the null handle and TVI_ROOT as well,
// since neither is in the map. Callers that accept the root test IsRoot first.
TreeItem* Get(TreeState* s, HTREEITEM h)
{
    auto it = s->items.find(reinterpret_cast<uintptr_t>(h));
    return it == s->items.end() ? nullptr : it->second;
}

// Both the null handle and TVI_ROOT name the hidden root.
bool IsRoot(HTREEITEM h) { return !h || h == TVI_ROOT; }

// True also for an item that only claims children through cChildren. Such an item gets a button
// and can be expanded, which gives the parent the chance to insert the children in
// TVN_ITEMEXPANDINGW. Real children count even when the flag is 0.
bool HasChildren(const TreeItem* item)
{
    return !item->children.empty() || item->childrenFlag == 1 || item->childrenFlag == I_CHILDRENCALLBACK;
}
bool Expanded(const TreeItem* item) { return (item->state & TVIS_EXPANDED) != 0; }

// A linear search of the parent's children, so its cost grows with the number of siblings. The
// item must not be the hidden root, which has no parent.
int IndexIn(const TreeItem* item)
{
    const auto& v = item->parent->children;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].get() == item) return static_cast<int>(i);
    return -1;
}

// Offset 1 gives the next sibling and -1 the previous; past either end the answer is null. For the
// last of three children, 2 + 1 = 3 is not below 3, so there is no next.
TreeItem* Sibling(const TreeItem* item, int offset)
{
    const int i = IndexIn(item) + offset;
    const auto& v = item->parent->children;
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].get() : nullptr;
}

// Whether every ancestor is expanded, so the item has a row.
bool Shown(const TreeItem* item)
{
    // The loop stops at the hidden root, whose expanded bit is not consulted, so top-level items
    // are shown whatever its state. The item's own expanded bit does not matter either.
    for (const TreeItem* p = item->parent; p && p->depth >= 0; p = p->parent)
        if (!Expanded(p)) return false;
    return true;
}

// Visits the items in the tree's order (depth first, without recursion), below collapsed items too unless only
// the rows are wanted.
template <typename Visit>
void Walk(TreeState* s, bool rowsOnly, Visit visit)
{
    // Each entry pairs a node with the index of its next child to visit. For A with child A1,
    // followed by B, the visits are A, A1, B.
    std::vector<std::pair<TreeItem*, std::size_t>> stack{{&s->root, 0}};
    while (!stack.empty()) {
        // These are references into the stack's top entry, so they dangle once emplace_back
        // reallocates. The index is therefore advanced before the push, and neither name is used
        // after it.
        auto& [node, i] = stack.back();
        if (i >= node->children.size()) {
            stack.pop_back();
            continue;
        }
        TreeItem* child = node->children[i++].get();
        // The stack holds raw pointers and child indices, so the visitor must not add or remove
        // items while the walk runs.
        visit(child);
        if (!child->children.empty() && (!rowsOnly || Expanded(child))) stack.emplace_back(child, 0);
    }
}

// The rows: the items whose ancestors are all expanded, in order.
std::vector<TreeItem*> Rows(TreeState* s)
{
    // Built anew at each call from the open part of the tree. The list is a snapshot: after an
    // insert, delete, expand or collapse it has to be fetched again.
    std::vector<TreeItem*> rows;
    Walk(s, true, [&](TreeItem* item) { rows.push_back(item); });
    return rows;
}

// Answers -1 for an item under a collapsed ancestor and for null. Callers looking up the top row
// clamp that to 0 and so treat it as the start.
int RowOf(const std::vector<TreeItem*>& rows, const TreeItem* item)
{
    auto it = std::find(rows.begin(), rows.end(), item);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Zero without a list, which makes PartsOf reserve no column for it.
int ImageWidth(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    return list && ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

int ItemHeight(HWND h, TreeState* s)
{
    // A height that was set wins as it stands; the font, the images and the rounding to an even
    // number apply only to the computed height.
    if (s->itemHeight > 0) return s->itemHeight;
    int cx = 0, cy = 0;
    // With a line height of 13 and images 16 high, the text needs 15, the image raises that to 17,
    // and the rounding gives 18 unless TVS_NONEVENHEIGHT is set.
    int height = window::LineHeight(h) + 2;
    if (s->normal && ImageList_GetIconSize(s->normal, &cx, &cy)) height = std::max(height, cy + 1);
    if (!(StyleOf(h) & TVS_NONEVENHEIGHT) && (height & 1)) ++height;
    return height;
}

int VisibleRows(HWND h, TreeState* s)
{
    RECT r;
    GetClientRect(h, &r);
    // Counts whole rows only: a client height of 100 with rows of 18 gives 5. The minimum of 1
    // keeps paging and ScrollTo working in a window too low for a single row.
    return std::max(1, static_cast<int>(r.bottom - r.top) / ItemHeight(h, s));
}

// The text, asked of the parent for a callback item.
std::u16string TextOf(HWND h, TreeItem* item)
{
    // A callback text is not stored in the item after it was fetched, so each measuring and each
    // drawing of the row asks the parent again.
    if (!item->textCallback) return item->text;
    NMTVDISPINFOW di{};
    WCHAR buffer[1024] = {};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = H(item);
    di.item.state = item->state;
    di.item.lParam = item->param;
    // The parent may write into this buffer or point pszText at a string of its own, so the answer
    // is read through pszText afterwards, not from the buffer.
    di.item.pszText = buffer;
    di.item.cchTextMax = 1024;
    NotifyParent(h, TVN_GETDISPINFOW, &di.hdr);
    // A parent that cleared the pointer or put the callback marker there gave no text. The marker
    // is not a readable address and must not reach the loop below.
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKW) return {};
    std::u16string text;
    // Stops after 1024 characters even when no terminator was written; a longer string is cut
    // there.
    for (int i = 0; i < 1024 && di.item.pszText[i]; ++i) text.push_back(di.item.pszText[i]);
    return text;
}

// The image of an item from the normal list: the expanded image while open (when one was given), else the
// selected or plain one, asked of the parent for a callback index.
int ImageOf(HWND h, TreeItem* item, bool selected)
{
    // An open item's expanded image goes before the selected one, even when the item is the caret.
    if (Expanded(item) && item->expandedImage >= 0) return item->expandedImage;
    const int index = selected ? item->selectedImage : item->image;
    if (index != I_IMAGECALLBACK) return index;
    NMTVDISPINFOW di{};
    di.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    di.item.hItem = H(item);
    di.item.state = item->state;
    di.item.lParam = item->param;
    // Both fields start as I_IMAGECALLBACK, which is negative. If the parent does not answer, that
    // value comes back and DrawRowImage draws nothing for it.
    di.item.iImage = di.item.iSelectedImage = I_IMAGECALLBACK;
    NotifyParent(h, TVN_GETDISPINFOW, &di.hdr);
    return selected ? di.item.iSelectedImage : di.item.iImage;
}

// Draws an image of a list centred in the height of its part of a row; an index outside the list draws nothing.
void DrawRowImage(HIMAGELIST list, int index, HDC dc, const RECT& part)
{
    int cx = 0, cy = 0;
    if (index < 0 || index >= ImageList_GetImageCount(list) || !ImageList_GetIconSize(list, &cx, &cy)) return;
    // The image sits at the left edge of its part and is centred only vertically: one 16 high in a
    // row of 18 starts 1 below the top.
    ImageList_Draw(list, index, dc, part.left, part.top + (part.bottom - part.top - cy) / 2, ILD_TRANSPARENT);
}

// Geometry of a row: where its level starts, its button, state image, icon and label (client coordinates).
struct RowParts {
    // Parts a row does not have stay empty rectangles. PtInRect finds no point in an empty
    // rectangle, so HitTest needs no separate check for a missing part.
    RECT row{}, button{}, stateIcon{}, icon{}, label{};
};

// The row is counted from the top of the window, not from the start of the tree, so callers pass
// the row's index minus that of the first visible row. Measuring the label may ask the parent for
// its text.
RowParts PartsOf(HWND h, TreeState* s, TreeItem* item, int row)
{
    RowParts p;
    RECT client;
    GetClientRect(h, &client);
    const int height = ItemHeight(h, s), top = row * height;
    const DWORD style = StyleOf(h);
    // Top-level items get a column for lines and buttons of their own only when TVS_LINESATROOT
    // comes with one of the other two styles.
    const bool rootLines = (style & TVS_LINESATROOT) && (style & (TVS_HASLINES | TVS_HASBUTTONS));
    // With an indent of 19, an item at depth 1 starts at 38 with root lines and has its button in
    // 19 to 38. Without them it starts at 19, and an item at depth 0 starts at 0 and has no room
    // for a button.
    int x = (item->depth + (rootLines ? 1 : 0)) * s->indent;
    p.row = RECT{0, top, client.right, top + height};
    if ((style & TVS_HASBUTTONS) && x >= s->indent) p.button = RECT{x - s->indent, top, x, top + height};
    const int stateWidth = ImageWidth(s->stateImages);
    // An item whose state image index is 0 takes no space for one, so its icon and label move
    // left.
    if (stateWidth && (item->state & TVIS_STATEIMAGEMASK)) {
        p.stateIcon = RECT{x, top, x + stateWidth, top + height};
        x += stateWidth;
    }
    // The icon column is reserved for each row once a normal list is set, even if the item's index
    // draws nothing, which keeps labels of one level aligned.
    if (const int w = ImageWidth(s->normal)) {
        p.icon = RECT{x, top, x + w, top + height};
        x += w;
    }
    // The extra 6 is padding around the text; Draw puts 3 of it on the left.
    p.label = RECT{x, top, x + window::TextWidth(h, TextOf(h, item)) + 6, top + height};
    return p;
}

// Gives the item of the row under the point and says through flags which part was hit. Outside the
// client area the item is null and flags may combine, as TVHT_ABOVE with TVHT_TOLEFT for (-5, -5).
TreeItem* HitTest(HWND h, TreeState* s, POINT pt, UINT* flags)
{
    RECT client;
    GetClientRect(h, &client);
    *flags = 0;
    if (pt.y < 0) *flags |= TVHT_ABOVE;
    if (pt.y >= client.bottom) *flags |= TVHT_BELOW;
    if (pt.x < 0) *flags |= TVHT_TOLEFT;
    if (pt.x >= client.right) *flags |= TVHT_TORIGHT;
    if (*flags) return nullptr;
    const auto rows = Rows(s);
    const int first = std::max(0, RowOf(rows, s->top));
    // Rows are of equal height, so a division finds the row: y = 40 with a height of 18 is the
    // third row from the top, index 2.
    const int index = first + pt.y / ItemHeight(h, s);
    if (index < 0 || index >= static_cast<int>(rows.size())) {
        *flags = TVHT_NOWHERE;
        return nullptr;
    }
    TreeItem* item = rows[static_cast<std::size_t>(index)];
    const RowParts p = PartsOf(h, s, item, index - first);
    // The tests run from left to right across the row. The button zone is the whole indent column,
    // not just the small box drawn in it; for an item without children it falls through to
    // TVHT_ONITEMINDENT.
    if (PtInRect(&p.button, pt) && HasChildren(item)) *flags = TVHT_ONITEMBUTTON;
    else if (PtInRect(&p.stateIcon, pt)) *flags = TVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt)) *flags = TVHT_ONITEMICON;
    else if (PtInRect(&p.label, pt)) *flags = TVHT_ONITEMLABEL;
    else if (pt.x < p.label.left) *flags = TVHT_ONITEMINDENT;
    else *flags = TVHT_ONITEMRIGHT;
    return item;
}

// Fills a notification's record from an item. For a null item only the mask and a null handle are
// written, which is how a caret change tells of no old or no new item. The text is not included.
void FillItem(TVITEMW* out, TreeItem* item)
{
    out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    out->hItem = H(item);
    if (!item) return;
    out->state = item->state;
    out->stateMask = 0xFFFF;
    out->lParam = item->param;
    out->iImage = item->image;
    out->iSelectedImage = item->selectedImage;
}

// Keeps the first visible row on a row (after a collapse or a delete).
void FixTop(TreeState* s)
{
    // A top row that still has a row stays, so the view does not jump for changes elsewhere in the
    // tree.
    if (s->top && Shown(s->top)) return;
    TreeItem* t = s->top;
    while (t && t->depth >= 0 && !Shown(t)) t = t->parent;
    // Otherwise the nearest ancestor that is shown takes over, and failing that the first
    // top-level item. Top becomes null only when the tree is empty.
    s->top = t && t->depth >= 0 ? t : (s->root.children.empty() ? nullptr : s->root.children.front().get());
}

void ScrollTo(HWND h, TreeState* s, TreeItem* item)
{
    const auto rows = Rows(s);
    const int row = RowOf(rows, item), first = std::max(0, RowOf(rows, s->top));
    // An item without a row, for example because the parent refused to let an ancestor expand,
    // leaves the view where it is.
    if (row < 0) return;
    const int visible = VisibleRows(h, s);
    // The view moves as little as possible: an item above becomes the first row, one below the
    // last full row. For row 12 with 5 visible, the new top is row 8, so rows 8 to 12 show.
    if (row < first) s->top = item;
    else if (row >= first + visible) s->top = rows[static_cast<std::size_t>(row - visible + 1)];
    InvalidateRect(h, nullptr, TRUE);
}

// Declared ahead because the calls form a circle: Reveal calls Expand, Expand calls SetCaret after
// a collapse, and SetCaret calls Reveal. The circle ends because Reveal only expands, and an
// expansion does not move the caret.
bool Expand(HWND h, TreeState* s, TreeItem* item, UINT code, bool notifyAlways);
bool SetCaret(HWND h, TreeState* s, TreeItem* item, UINT action);

// Expands the ancestors of an item and scrolls it into view.
void Reveal(HWND h, TreeState* s, TreeItem* item)
{
    std::vector<TreeItem*> chain;
    // Collected from the item upwards and then expanded in reverse, so the outermost ancestor
    // opens first and the parent hears of the expansions from the top down.
    for (TreeItem* p = item->parent; p && p->depth >= 0; p = p->parent) chain.push_back(p);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!Expanded(*it)) Expand(h, s, *it, TVE_EXPAND, false);
    ScrollTo(h, s, item);
}

bool SetCaret(HWND h, TreeState* s, TreeItem* item, UINT action)
{
    // Selecting the caret again sends no notification but still brings the item into view. Null
    // when there is no caret also succeeds.
    if (item == s->caret) {
        if (item) Reveal(h, s, item);
        return true;
    }
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(&nm.itemOld, s->caret);
    FillItem(&nm.itemNew, item);
    // A refusal returns before anything has changed, so the caret and the selected bits stay as
    // they were.
    if (NotifyParent(h, TVN_SELCHANGINGW, &nm.hdr)) return false;
    if (!IsWindow(h)) return false;
    // The items may have gone while the parent was asked.
    TreeItem* old = s->caret && Get(s, H(s->caret)) ? s->caret : nullptr;
    if (item && !Get(s, H(item))) return false;
    // The selected bits and the caret change before TVN_SELCHANGEDW, so a parent that queries the
    // tree from its handler sees the new selection.
    if (old) old->state &= ~TVIS_SELECTED;
    s->caret = item;
    if (item) {
        item->state |= TVIS_SELECTED;
        Reveal(h, s, item);
    }
    // The records are filled again because the states have changed since TVN_SELCHANGINGW and the
    // old caret may be gone.
    FillItem(&nm.itemOld, old);
    FillItem(&nm.itemNew, item);
    nm.action = action;
    NotifyParent(h, TVN_SELCHANGEDW, &nm.hdr);
    InvalidateRect(h, nullptr, TRUE);
    return true;
}

// An item is not its own ancestor, so callers that mean the whole subtree test for equality as
// well. The hidden root counts as an ancestor of each item, and a null item has none.
bool IsAncestor(const TreeItem* ancestor, const TreeItem* item)
{
    for (const TreeItem* p = item ? item->parent : nullptr; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

void DeleteChildren(HWND h, TreeState* s, TreeItem* item);

// Expands, collapses or toggles; a programmatic change notifies only until the item was first expanded, a user's
// always. Answers whether anything changed.
bool Expand(HWND h, TreeState* s, TreeItem* item, UINT code, bool notifyAlways)
{
    // TVE_TOGGLE covers both action bits (collapse 1, expand 2), so the mask leaves the action and
    // drops modifiers: TVE_COLLAPSE | TVE_COLLAPSERESET, 0x8001, becomes 1. The modifiers are read
    // from code later.
    UINT action = code & TVE_TOGGLE;
    if (action == TVE_TOGGLE) action = Expanded(item) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
    const bool expand = action == TVE_EXPAND;
    if (!HasChildren(item) || expand == Expanded(item)) {
        // A collapse with reset on an item that is already collapsed still deletes its children,
        // though the answer is false because the expansion did not change.
        if (!expand && (code & TVE_COLLAPSERESET) && !item->children.empty()) {
            // The handle is copied first, because the deletions notify the parent, which may
            // delete this item too. The item is touched afterwards only if the copied handle is
            // still found.
            const HTREEITEM handle = H(item);
            DeleteChildren(h, s, item);
            if (IsWindow(h) && Get(s, handle)) item->state &= ~TVIS_EXPANDEDONCE;
        }
        return false;
    }
    // TVIS_EXPANDEDONCE is the memory of the first expansion: once it is set, changes made by
    // message stay silent, while those by mouse or key still notify.
    const bool notify = notifyAlways || !(item->state & TVIS_EXPANDEDONCE);
    NMTREEVIEWW nm{};
    nm.action = action;
    FillItem(&nm.itemNew, item);
    if (notify) {
        if (NotifyParent(h, TVN_ITEMEXPANDINGW, &nm.hdr) || !IsWindow(h) || !Get(s, H(item))) return false;
    }
    if (expand) {
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        item->state &= ~TVIS_EXPANDED;
        if (code & TVE_COLLAPSERESET) {
            const HTREEITEM handle = H(item);
            DeleteChildren(h, s, item);
            // The collapse has already happened, so the answer is true even if the item or the
            // window went away during the deletions.
            if (!IsWindow(h) || !Get(s, handle)) return true;
            // With the bit cleared, the next expansion notifies again and the parent can fill the
            // item anew.
            item->state &= ~TVIS_EXPANDEDONCE;
        }
        // Must follow the clearing of TVIS_EXPANDED, because FixTop judges by that bit whether the
        // top row is still shown.
        FixTop(s);
    }
    InvalidateRect(h, nullptr, TRUE);
    if (notify) {
        // Filled again so that TVN_ITEMEXPANDEDW carries the state after the change.
        FillItem(&nm.itemNew, item);
        nm.action = action;
        NotifyParent(h, TVN_ITEMEXPANDEDW, &nm.hdr);
    }
    // A caret hidden by the collapse moves to the item collapsed.
    if (!expand && IsWindow(h) && s->caret && IsAncestor(item, s->caret) && Get(s, H(item)))
        SetCaret(h, s, item, TVC_UNKNOWN);
    return true;
}

// Removes one item and its subtree, telling the parent of each (the children first). The subtree leaves the tree
// before the parent hears of it, so a parent that deletes or inserts meanwhile (or destroys the tree) finds no
// half-removed item.
void Remove(HWND h, TreeState* s, TreeItem* item)
{
    auto& siblings = item->parent->children;
    auto at = std::find_if(siblings.begin(), siblings.end(), [item](const auto& p) { return p.get() == item; });
    // Holds the subtree until the function returns, so the node pointers on the stack below stay
    // valid although the tree no longer contains them. The item must be in its parent's list and
    // cannot be the hidden root.
    std::unique_ptr<TreeItem> owned = std::move(*at);
    siblings.erase(at);
    // Copies of what the notifications need, so they can be sent without reading the items.
    std::vector<std::pair<uintptr_t, LPARAM>> gone;  // post-order
    std::vector<std::pair<TreeItem*, std::size_t>> stack{{item, 0}};
    while (!stack.empty()) {
        // As in Walk, these references end with the next push, so the index is advanced first and
        // the loop starts over after it.
        auto& [node, i] = stack.back();
        if (i < node->children.size()) {
            TreeItem* child = node->children[i++].get();
            stack.emplace_back(child, 0);
            continue;
        }
        // A node is recorded once its children are done: for A with children A1 and A2 the order
        // is A1, A2, A.
        gone.emplace_back(node->handle, node->param);
        // Off the map before the first notification, so a parent that asks for one of these
        // handles while handling TVN_DELETEITEMW finds nothing.
        s->items.erase(node->handle);
        if (s->caret == node) s->caret = nullptr;
        if (s->drop == node) s->drop = nullptr;
        if (s->pressed == node) s->pressed = nullptr;
        // Top may be left null here; DeleteChildren and DeleteItem call FixTop afterwards to
        // choose a new first row.
        if (s->top == node) s->top = nullptr;
        stack.pop_back();
    }
    for (const auto& [handle, param] : gone) {
        // A parent that destroys the tree from its handler is told of no further items, and the
        // state must not be used any more.
        if (!IsWindow(h)) break;
        NMTREEVIEWW nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = reinterpret_cast<HTREEITEM>(handle);
        nm.itemOld.lParam = param;
        NotifyParent(h, TVN_DELETEITEMW, &nm.hdr);
    }
}

void DeleteChildren(HWND h, TreeState* s, TreeItem* item)
{
    // The root has handle 0; any other item may go while the parent is told of the caret's move.
    const uintptr_t handle = item->handle;
    // Checked again before each removal, since any of the notifications may have destroyed the
    // window or deleted this item.
    auto alive = [&] { return IsWindow(h) && (!handle || Get(s, reinterpret_cast<HTREEITEM>(handle))); };
    // The caret moves up to the item itself. If the parent refuses, it stays below until Remove
    // clears it along with its item.
    if (s->caret && IsAncestor(item, s->caret)) SetCaret(h, s, handle ? item : nullptr, TVC_UNKNOWN);
    if (!alive()) return;
    // Moved beforehand so that the view stays near the emptied item; otherwise Remove would clear
    // top and FixTop would go back to the start of the tree.
    if (s->top && IsAncestor(item, s->top)) s->top = handle ? item : nullptr;
    while (alive() && !item->children.empty()) Remove(h, s, item->children.back().get());
    if (IsWindow(h)) FixTop(s);
}

bool DeleteItem(HWND h, TreeState* s, HTREEITEM handle)
{
    if (IsRoot(handle)) {
        // Clearing the whole tree drops the caret without a selection notification; only
        // TVN_DELETEITEMW is sent, for each item. With the caret null, no removal has to find it a
        // new place.
        s->caret = nullptr;
        s->top = nullptr;
        while (IsWindow(h) && !s->root.children.empty()) Remove(h, s, s->root.children.back().get());
        if (IsWindow(h)) InvalidateRect(h, nullptr, TRUE);
        return true;
    }
    TreeItem* item = Get(s, handle);
    if (!item) return false;
    // The caret moves off the subtree first: to the next sibling, else the previous, else the parent.
    if (s->caret && (s->caret == item || IsAncestor(item, s->caret))) {
        TreeItem* to = Sibling(item, 1);
        if (!to) to = Sibling(item, -1);
        if (!to && item->parent->depth >= 0) to = item->parent;
        const bool moved = SetCaret(h, s, to, TVC_UNKNOWN);
        if (!IsWindow(h)) return true;
        // The item is deleted even if the parent refuses the new caret. The caret is then dropped
        // without TVN_SELCHANGEDW.
        if (!moved && s->caret) {
            s->caret->state &= ~TVIS_SELECTED;
            s->caret = nullptr;
        }
        // Looked up again by handle, since the parent may have deleted the item during the caret's
        // move. In that case the work is done and the answer is still true.
        item = Get(s, handle);
        if (!item) return true;
    }
    // Top follows the same order of successors as the caret, chosen while the item still has its
    // place among its siblings.
    if (s->top && (s->top == item || IsAncestor(item, s->top))) {
        TreeItem* to = Sibling(item, 1);
        if (!to) to = Sibling(item, -1);
        s->top = to ? to : (item->parent->depth >= 0 ? item->parent : nullptr);
    }
    // Taken before the removal, because the parent window may delete this tree parent from a
    // notification. It is 0 for a top-level item, which has no parent to update.
    const uintptr_t parentHandle = item->parent->handle;
    Remove(h, s, item);
    if (!IsWindow(h)) return true;
    TreeItem* parent = parentHandle ? Get(s, reinterpret_cast<HTREEITEM>(parentHandle)) : nullptr;
    // An item that lost its last child and claims none is no longer expanded, so children inserted
    // later start out hidden and expanding it has an effect again.
    if (parent && parent->children.empty() && parent->childrenFlag == 0) parent->state &= ~TVIS_EXPANDED;
    FixTop(s);
    InvalidateRect(h, nullptr, TRUE);
    return true;
}

// Takes over only the fields named in the mask; the rest keep their values. Insert and
// TVM_SETITEMW share it.
void ApplyItem(TreeItem* item, const TVITEMW& in, bool extended, const TVITEMEXW* ex)
{
    if (in.mask & TVIF_TEXT) {
        // The callback marker is compared as a pointer and must not be read as a string. A null
        // pointer with TVIF_TEXT gives an empty text.
        item->textCallback = in.pszText == LPSTR_TEXTCALLBACKW;
        item->text.clear();
        if (!item->textCallback && in.pszText)
            for (const WCHAR* p = in.pszText; *p; ++p) item->text.push_back(*p);
    }
    if (in.mask & TVIF_IMAGE) item->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) item->param = in.lParam;
    if (in.mask & TVIF_CHILDREN) item->childrenFlag = in.cChildren;
    if (in.mask & TVIF_STATE) {
        // The caret is the control's to set: TVIS_SELECTED is not taken from a record.
        const UINT mask = in.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
        // Bits outside the mask survive: a state of 0x2020 (state image 2, expanded) with mask
        // 0xF000 and value 0x1000 becomes 0x1020.
        item->state = (item->state & ~mask) | (in.state & mask);
    }
    if (extended && ex) {
        // The longer record is read only when its own mask bits are set, since a caller without
        // them may have passed a plain TVITEMW that ends earlier. An integral height below 1 is
        // ignored.
        if ((in.mask & TVIF_INTEGRAL) && ex->iIntegral > 0) item->integral = ex->iIntegral;
        if (in.mask & TVIF_EXPANDEDIMAGE) item->expandedImage = ex->iExpandedImage;
    }
}

HTREEITEM Insert(HWND h, TreeState* s, const TVINSERTSTRUCTW* in)
{
    if (!in) return nullptr;
    TreeItem* parent = IsRoot(in->hParent) ? &s->root : Get(s, in->hParent);
    // All three refusals come before an item is made, so a failed insert leaves the tree
    // unchanged.
    if (!parent || parent->depth + 1 >= kMaxDepth || s->items.size() >= kMaxItems) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto item = std::make_unique<TreeItem>();
    item->handle = s->next++;
    item->parent = parent;
    item->depth = parent->depth + 1;
    const bool extended = (in->item.mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE)) != 0;
    ApplyItem(item.get(), in->item, extended, &in->itemex);
    auto& v = parent->children;
    // The end is the default, used for TVI_LAST and for a null hInsertAfter.
    std::size_t at = v.size();
    if (in->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in->hInsertAfter == TVI_SORT) {
        // Passes all texts that are less or equal, ignoring case, so an equal text lands after
        // those already there. The position is right only if the siblings are already sorted.
        // Callback items compare as empty text.
        at = 0;
        while (at < v.size() && lstrcmpiW(v[at]->text.c_str(), item->text.c_str()) <= 0) ++at;
    } else if (in->hInsertAfter != TVI_LAST && in->hInsertAfter) {
        TreeItem* after = Get(s, in->hInsertAfter);
        // The item to insert after must be a child of the same parent. On failure the unique_ptr
        // frees the new item, which is not yet in the map or the tree.
        if (!after || after->parent != parent) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        at = static_cast<std::size_t>(IndexIn(after)) + 1;
    }
    // Taken before the move below empties the unique_ptr.
    TreeItem* raw = item.get();
    // A view scrolled to its start stays there: an item inserted before the first row becomes the first row.
    const bool atStart = !s->top || s->top == s->root.children.front().get();
    s->items[raw->handle] = raw;
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    if (atStart) s->top = s->root.children.front().get();
    InvalidateRect(h, nullptr, TRUE);
    return H(raw);
}

BOOL GetItem(HWND h, TreeState* s, TVITEMW* out)
{
    TreeItem* item = out ? Get(s, out->hItem) : nullptr;
    if (!item) return FALSE;
    // The text is copied into the caller's buffer, so a null pointer or a size of 0 skips it. For
    // a callback item the parent is asked.
    if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0)
        CopyText(TextOf(h, item), out->pszText, static_cast<std::size_t>(out->cchTextMax));
    // The index is returned as stored, so it may be I_IMAGECALLBACK; unlike ImageOf, this does not
    // ask the parent.
    if (out->mask & TVIF_IMAGE) out->iImage = item->image;
    if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = item->selectedImage;
    if (out->mask & TVIF_PARAM) out->lParam = item->param;
    if (out->mask & TVIF_STATE) out->state = item->state;
    // The callback value is passed back as it was set. Otherwise 1 covers both real and claimed
    // children.
    if (out->mask & TVIF_CHILDREN)
        out->cChildren = item->childrenFlag == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (HasChildren(item) ? 1 : 0);
    if (out->mask & (TVIF_INTEGRAL | TVIF_EXPANDEDIMAGE)) {
        // The extended bits in the mask are the caller's word that the record is really a
        // TVITEMEXW; without them nothing past TVITEMW is written.
        auto* ex = reinterpret_cast<TVITEMEXW*>(out);
        if (out->mask & TVIF_INTEGRAL) ex->iIntegral = item->integral;
        if (out->mask & TVIF_EXPANDEDIMAGE) ex->iExpandedImage = item->expandedImage;
    }
    return TRUE;
}

// Moves by a signed number of rows and answers null beyond either end. A null item has no row and
// also gives null, so the mouse wheel can pass an empty tree's top.
TreeItem* NextRow(TreeState* s, TreeItem* item, int offset)
{
    const auto rows = Rows(s);
    const int row = RowOf(rows, item);
    if (row < 0) return nullptr;
    const int to = row + offset;
    return to >= 0 && to < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(to)] : nullptr;
}

TreeItem* GetNext(TreeState* s, UINT code, HTREEITEM handle)
{
    TreeItem* item = Get(s, handle);
    switch (code) {
    case TVGN_ROOT: return s->root.children.empty() ? nullptr : s->root.children.front().get();
    case TVGN_NEXT: return item ? Sibling(item, 1) : nullptr;
    case TVGN_PREVIOUS: return item ? Sibling(item, -1) : nullptr;
    // The hidden root is not given out: a top-level item answers that it has no parent.
    case TVGN_PARENT: return item && item->parent->depth >= 0 ? item->parent : nullptr;
    case TVGN_CHILD: {
        // The null handle and TVI_ROOT are accepted here and give the first top-level item, the
        // same answer as TVGN_ROOT.
        TreeItem* of = IsRoot(handle) ? &s->root : item;
        return of && !of->children.empty() ? of->children.front().get() : nullptr;
    }
    case TVGN_FIRSTVISIBLE: return s->top;
    // Visible here means having a row under expanded ancestors; the row may be scrolled out of the
    // window.
    case TVGN_NEXTVISIBLE: return item ? NextRow(s, item, 1) : nullptr;
    case TVGN_PREVIOUSVISIBLE: return item ? NextRow(s, item, -1) : nullptr;
    case TVGN_DROPHILITE: return s->drop;
    case TVGN_CARET: return s->caret;
    case TVGN_LASTVISIBLE: {
        const auto rows = Rows(s);
        return rows.empty() ? nullptr : rows.back();
    }
    default: return nullptr;
    }
}

// A click's work after the button is released: NM_CLICK first, then (unless the parent answered non-zero) the
// expand button, the check box or the caret.
void Clicked(HWND h, TreeState* s, TreeItem* item, UINT flags)
{
    // NM_CLICK is sent even when the press was on no item, as below the last row.
    if (NotifyParent(h, NM_CLICK) || !IsWindow(h) || !item || !Get(s, H(item))) return;
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(h, s, item, TVE_TOGGLE, true);
        return;
    }
    if ((flags & TVHT_ONITEMSTATEICON) && (StyleOf(h) & TVS_CHECKBOXES)) {
        // State image 2 is checked and 1 unchecked. 0x2000 >> 12 is 2 and turns to 1; any other
        // value, including 0, turns to 2.
        const UINT image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
        item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1u : 2u);
        InvalidateRect(h, nullptr, TRUE);
        return;
    }
    // The space to the left and right of an item's parts selects it only with TVS_FULLROWSELECT.
    // Without check boxes, the state image selects like the label does.
    const bool fullRow = (StyleOf(h) & TVS_FULLROWSELECT) && (flags & (TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT));
    if ((flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMSTATEICON)) || fullRow)
        SetCaret(h, s, item, TVC_BYMOUSE);
}

void Key(HWND h, TreeState* s, WPARAM vk)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    NotifyParent(h, TVN_KEYDOWN, &kd.hdr);
    if (!IsWindow(h)) return;
    // Fetched only after TVN_KEYDOWN, because the parent may have changed the tree while handling
    // it. The caret is read after it for the same reason.
    const auto rows = Rows(s);
    if (rows.empty()) return;
    TreeItem* caret = s->caret;
    // Without a caret the row is -1, so VK_DOWN goes to row 0.
    const int row = caret ? RowOf(rows, caret) : -1;
    const int last = static_cast<int>(rows.size()) - 1;
    // Targets past an end stop at the first or last row. A move that ends on the caret itself
    // sends no notification, as SetCaret only reveals it.
    auto rowAt = [&](int i) { return rows[static_cast<std::size_t>(std::clamp(i, 0, last))]; };
    switch (vk) {
    case VK_UP: SetCaret(h, s, rowAt(row < 0 ? 0 : row - 1), TVC_BYKEYBOARD); break;
    case VK_DOWN: SetCaret(h, s, rowAt(row + 1), TVC_BYKEYBOARD); break;
    case VK_HOME: SetCaret(h, s, rowAt(0), TVC_BYKEYBOARD); break;
    case VK_END: SetCaret(h, s, rowAt(last), TVC_BYKEYBOARD); break;
    // A page is one row less than the window shows, so one row stays common to both: from row 10
    // with 5 visible, up goes to 6 and down to 14.
    case VK_PRIOR: SetCaret(h, s, rowAt(row - VisibleRows(h, s) + 1), TVC_BYKEYBOARD); break;
    case VK_NEXT: SetCaret(h, s, rowAt(row + VisibleRows(h, s) - 1), TVC_BYKEYBOARD); break;
    case VK_RIGHT:
        if (!caret) break;
        // The first press opens a closed item, the next one enters its first child. An open item
        // that only claims children stays where it is.
        if (HasChildren(caret) && !Expanded(caret)) Expand(h, s, caret, TVE_EXPAND, true);
        else if (!caret->children.empty()) SetCaret(h, s, caret->children.front().get(), TVC_BYKEYBOARD);
        break;
    case VK_LEFT:
        if (!caret) break;
        // The mirror of VK_RIGHT: an open item closes first, and the next press goes to its
        // parent. A closed top-level item stays.
        if (Expanded(caret) && HasChildren(caret)) Expand(h, s, caret, TVE_COLLAPSE, true);
        else if (caret->parent->depth >= 0) SetCaret(h, s, caret->parent, TVC_BYKEYBOARD);
        break;
    case VK_RETURN: NotifyParent(h, NM_RETURN); break;
    case VK_SPACE:
        if (caret && (StyleOf(h) & TVS_CHECKBOXES)) {
            const UINT image = (caret->state & TVIS_STATEIMAGEMASK) >> 12;
            caret->state = (caret->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1u : 2u);
        }
        break;
    default: break;
    }
}

void DumpItems(HWND h, TreeState* s, std::vector<std::string>* out)
{
    Walk(s, false, [&](TreeItem* item) {
        // Two spaces per level, so an item at depth 2 is preceded by four. Items under collapsed
        // ancestors are listed too.
        std::string line(static_cast<std::size_t>(item->depth) * 2, ' ');
        line += "item " + Quoted(TextOf(h, item));
        if (HasChildren(item)) line += Expanded(item) ? " expanded" : " collapsed";
        if (item == s->caret) line += " selected";
        if (item->state & TVIS_BOLD) line += " bold";
        const UINT image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
        if ((StyleOf(h) & TVS_CHECKBOXES) && image) line += image == 2 ? " checked" : " unchecked";
        out->push_back(line);
    });
}

// The plain look: each shown row indented by its depth, a framed button with a plus or a minus for an item
// with children, a check box in the state image's place (or the state image), the item's image, its text, the selected item in the highlight colours
// (the face's without the focus, with TVS_SHOWSELALWAYS) with its dotted rectangle while focused.
void Draw(HWND h, TreeState* s, HDC dc)
{
    HBRUSH back = window::ControlColors(h, dc, WM_CTLCOLOREDIT);
    RECT c;
    GetClientRect(h, &c);
    FillRect(dc, &c, back);
    const bool focused = GetFocus() == h;
    const std::vector<TreeItem*> rows = Rows(s);
    const int first = s->top ? std::max(0, RowOf(rows, s->top)) : 0;
    // Kept so that each row can put it back after a highlighted label changed it.
    const COLORREF text = GetTextColor(dc);
    for (int i = first; i < static_cast<int>(rows.size()); ++i) {
        TreeItem* item = rows[static_cast<std::size_t>(i)];
        const RowParts p = PartsOf(h, s, item, i - first);
        // A row partly below the edge is still drawn; the first one that starts at or under it
        // ends the loop.
        if (p.row.top >= c.bottom) break;
        if (!IsRectEmpty(&p.button) && HasChildren(item)) {
            // The box is 9 by 9 around the middle of the button column: for 0 to 19 the centre is
            // 9 and the box runs from 5 to 14. The minus is a bar 5 wide, and a closed item gets
            // the upright bar that makes it a plus.
            const int cx = (p.button.left + p.button.right) / 2, cy = (p.button.top + p.button.bottom) / 2;
            RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
            window::FlatBox(dc, box, COLOR_WINDOW, COLOR_3DSHADOW);
            RECT minus{cx - 2, cy, cx + 3, cy + 1};
            FillRect(dc, &minus, GetSysColorBrush(COLOR_WINDOWTEXT));
            if (!Expanded(item)) {
                RECT plus{cx, cy - 2, cx + 1, cy + 3};
                FillRect(dc, &plus, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        if (!(StyleOf(h) & TVS_CHECKBOXES) && !IsRectEmpty(&p.stateIcon))
            DrawRowImage(s->stateImages, static_cast<int>((item->state & TVIS_STATEIMAGEMASK) >> 12), dc,
                         p.stateIcon);
        // The caret's item gets its selected image with or without the focus; only the label's
        // colours depend on it.
        if (!IsRectEmpty(&p.icon)) DrawRowImage(s->normal, ImageOf(h, item, item == s->caret), dc, p.icon);
        if ((StyleOf(h) & TVS_CHECKBOXES) && !IsRectEmpty(&p.stateIcon)) {
            const int cy = (p.stateIcon.top + p.stateIcon.bottom) / 2;
            const RECT box{p.stateIcon.left + 2, cy - 5, p.stateIcon.left + 13, cy + 6};
            const bool checked = ((item->state & TVIS_STATEIMAGEMASK) >> 12) == 2;
            window::CheckBox(dc, box, checked ? BST_CHECKED : BST_UNCHECKED, COLOR_WINDOW, COLOR_WINDOWTEXT);
        }
        const bool selected = item == s->caret && (focused || (StyleOf(h) & TVS_SHOWSELALWAYS));
        if (selected) {
            FillRect(dc, &p.label, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
            if (focused) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        RECT label = p.label;
        label.left += 3;
        window::ControlText(h, dc, TextOf(h, item), label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SetTextColor(dc, text);
        if (selected && focused) DrawFocusRect(dc, &p.label);
    }
}

LRESULT CALLBACK TreeProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_NCCREATE has made the state and again after WM_NCDESTROY; messages at those
    // times get the default handling.
    auto* s = StateOf<TreeState>(h);
    if (!s && msg != WM_NCCREATE) return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCCREATE: window::MakeState<TreeState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: window::Painted(h, [&](HDC dc) { Draw(h, s, dc); }); return 0;
    // The window still exists here, so the parent hears TVN_DELETEITEMW for each item. The state
    // itself lives on until WM_NCDESTROY.
    case WM_DESTROY: DeleteItem(h, s, TVI_ROOT); return 0;
    case WM_NCDESTROY: window::DropState<TreeState>(h); return DefWindowProcW(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        NotifyParent(h, NM_SETFOCUS);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(h, NM_KILLFOCUS);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN: {
        // Focus is taken first because it notifies the parent, which may change the tree; the hit
        // test then sees the result.
        SetFocus(h);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        s->pressed = HitTest(h, s, pt, &s->pressedFlags);
        // With the capture, the release arrives here even if the mouse has left the window.
        SetCapture(h);
        return 0;
    }
    case WM_LBUTTONUP: {
        // A release without the capture does not complete a press of this tree, so it is ignored.
        if (GetCapture() != h) return 0;
        ReleaseCapture();
        // What was under the press counts, not the place of the release.
        Clicked(h, s, s->pressed, s->pressedFlags);
        if (IsWindow(h)) s->pressed = nullptr;
        return 0;
    }
    // No capture is taken here, so the release that ends a double click is ignored by WM_LBUTTONUP
    // and sends no second NM_CLICK.
    case WM_LBUTTONDBLCLK: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        TreeItem* item = HitTest(h, s, pt, &flags);
        if (NotifyParent(h, NM_DBLCLK) || !IsWindow(h)) return 0;
        if (item && Get(s, H(item)) && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) && HasChildren(item))
            Expand(h, s, item, TVE_TOGGLE, true);
        return 0;
    }
    case WM_RBUTTONDOWN: SetFocus(h); return 0;
    case WM_RBUTTONUP:
        // A non-zero answer ends it here; otherwise the default procedure turns the release into
        // WM_CONTEXTMENU.
        if (NotifyParent(h, NM_RCLICK) || !IsWindow(h)) return 0;
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // One notch is a delta of 120 and scrolls three rows, with positive values going up: 240
        // moves top up by 6 rows. If fewer are left above, top goes to the first item; a move down
        // past the last row is dropped.
        const int notches = static_cast<short>(HIWORD(wParam)) / 120;
        if (TreeItem* to = NextRow(s, s->top, -3 * notches)) s->top = to;
        else if (notches > 0 && !s->root.children.empty()) s->top = s->root.children.front().get();
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_VSCROLL: {
        const auto rows = Rows(s);
        if (rows.empty()) return 0;
        const int page = VisibleRows(h, s), first = std::max(0, RowOf(rows, s->top));
        // The last argument is the highest first row that still fills the window: 15 for 20 rows
        // with 5 visible.
        const int to = window::ScrolledTo(h, SB_VERT, wParam, first, 1, page, static_cast<int>(rows.size()) - page);
        if (to != first) {
            s->top = rows[static_cast<std::size_t>(to)];
            InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
    }
    case WM_KEYDOWN: Key(h, s, wParam); return 0;
    case WM_SETFONT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(h, s, reinterpret_cast<TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: return DeleteItem(h, s, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND: {
        TreeItem* item = Get(s, reinterpret_cast<HTREEITEM>(lParam));
        return item && Expand(h, s, item, static_cast<UINT>(wParam), false);
    }
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        // On entry the caller's rectangle holds the item's handle in its first bytes, so it has to
        // be read before the result overwrites it.
        TreeItem* item = r ? Get(s, *reinterpret_cast<HTREEITEM*>(lParam)) : nullptr;
        if (!item) return FALSE;
        const auto rows = Rows(s);
        const int row = RowOf(rows, item), first = std::max(0, RowOf(rows, s->top));
        // A collapsed-away item has row -1 and fails the first test; one scrolled out of the
        // window fails as well.
        if (row < first || row >= first + VisibleRows(h, s)) return FALSE;
        const RowParts p = PartsOf(h, s, item, row - first);
        *r = wParam ? p.label : p.row;
        return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(s->items.size());
    case TVM_GETINDENT: return s->indent;
    case TVM_SETINDENT:
        // The upper limit keeps depth times indent well within an int: 256 levels of 32767 are
        // about 8.4 million.
        s->indent = std::clamp(static_cast<int>(wParam), 0, 32767);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? s->stateImages : s->normal);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? s->stateImages : s->normal;
        // An unknown kind leaves before anything is written, although slot already refers to the
        // normal list by then.
        if (wParam != TVSIL_STATE && wParam != TVSIL_NORMAL) return 0;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        // The previous list goes back to the caller; the tree does not destroy it.
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(
            H(GetNext(s, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam))));
    case TVM_SELECTITEM: {
        const auto handle = reinterpret_cast<HTREEITEM>(lParam);
        TreeItem* item = Get(s, handle);
        // A null handle is valid and clears the caret or the drop highlight, while a non-null one
        // that is not found is an error.
        if (handle && !item) return FALSE;
        switch (wParam & 0xFF) {
        case TVGN_CARET: return SetCaret(h, s, item, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
            if (s->drop) s->drop->state &= ~TVIS_DROPHILITED;
            s->drop = item;
            if (item) item->state |= TVIS_DROPHILITED;
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        case TVGN_FIRSTVISIBLE:
            if (!item) return FALSE;
            // The ancestors are opened first so that the item gets a row. Setting top afterwards
            // overrides the smaller scroll that Reveal makes.
            Reveal(h, s, item);
            s->top = item;
            return TRUE;
        default: return FALSE;
        }
    }
    case TVM_GETVISIBLECOUNT: return VisibleRows(h, s);
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        info->hItem = H(HitTest(h, s, info->pt, &info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDREN: {
        TreeItem* item = IsRoot(reinterpret_cast<HTREEITEM>(lParam)) ? &s->root
                                                                     : Get(s, reinterpret_cast<HTREEITEM>(lParam));
        if (!item) return FALSE;
        // Sorting moves only the owning pointers, so the items' addresses, the handle map, the
        // caret and top stay valid. Equal texts keep their order, deeper levels are not touched,
        // and callback items compare as empty.
        std::stable_sort(item->children.begin(), item->children.end(), [](const auto& a, const auto& b) {
            return lstrcmpiW(a->text.c_str(), b->text.c_str()) < 0;
        });
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
        TreeItem* item = Get(s, reinterpret_cast<HTREEITEM>(lParam));
        if (!item) return FALSE;
        Reveal(h, s, item);
        return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
        // Taken before the change, since the message answers with the previous height.
        const int old = ItemHeight(h, s);
        // -1 goes back to the computed height. The minimum of 1 matters because VisibleRows and
        // HitTest divide by the height.
        s->itemHeight = static_cast<int>(wParam) == -1 ? 0 : std::clamp(static_cast<int>(wParam), 1, 32767);
        InvalidateRect(h, nullptr, TRUE);
        return old;
    }
    case TVM_GETITEMHEIGHT: return ItemHeight(h, s);
    case TVM_SETBKCOLOR:
    case TVM_SETTEXTCOLOR: return static_cast<LRESULT>(-1);
    case TVM_GETITEMSTATE: {
        TreeItem* item = Get(s, reinterpret_cast<HTREEITEM>(wParam));
        return item ? (item->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_SETEXTENDEDSTYLE: {
        const DWORD old = s->exStyle;
        // Only the bits named in wParam change: a style of 5 with mask 4 and value 0 becomes 1.
        s->exStyle = (s->exStyle & ~static_cast<DWORD>(wParam)) |
                     (static_cast<DWORD>(lParam) & static_cast<DWORD>(wParam));
        return old;
    }
    case TVM_GETEXTENDEDSTYLE: return s->exStyle;
    case TVM_GETITEMW: return GetItem(h, s, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: {
        auto* in = reinterpret_cast<TVITEMW*>(lParam);
        TreeItem* item = in ? Get(s, in->hItem) : nullptr;
        if (!item) return FALSE;
        const bool extended = (in->mask & (TVIF_INTEGRAL | TVIF_STATEEX | TVIF_EXPANDEDIMAGE)) != 0;
        ApplyItem(item, *in, extended, reinterpret_cast<TVITEMEXW*>(in));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case kQueryItems: DumpItems(h, s, reinterpret_cast<std::vector<std::string>*>(lParam)); return TRUE;
    case kQueryState: {
        *reinterpret_cast<std::string*>(lParam) = " items=" + std::to_string(s->items.size());
        return TRUE;
    }
    case kQueryButtonRect: {
        TreeItem* item = Get(s, reinterpret_cast<HTREEITEM>(wParam));
        const auto rows = Rows(s);
        const int row = item ? RowOf(rows, item) : -1, first = std::max(0, RowOf(rows, s->top));
        // Fails for rows outside the window. For a shown item without a button the answer is TRUE
        // with an empty rectangle.
        if (row < first || row >= first + VisibleRows(h, s)) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = PartsOf(h, s, item, row - first).button;
        return TRUE;
    }
    case kQueryItemText: {
        TreeItem* item = Get(s, reinterpret_cast<HTREEITEM>(wParam));
        if (!item) return FALSE;
        *reinterpret_cast<std::u16string*>(lParam) = TextOf(h, item);
        return TRUE;
    }
    default: return DefWindowProcW(h, msg, wParam, lParam);
    }
}

// The tree's procedure, with its vertical bar kept to its shown rows.
LRESULT CALLBACK TreeWithBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The message is handled first, so the bar is set from the rows, height and top row it left
    // behind.
    const LRESULT r = TreeProc(h, msg, wParam, lParam);
    if (LeavesRows(msg)) return r;
    // Fetched after the message, which may have destroyed the window and its state with it.
    auto* s = StateOf<TreeState>(h);
    if (!s || s->keepingBar || (StyleOf(h) & TVS_NOSCROLL)) return r;
    // Setting the bar can send messages back into this procedure; the flag makes those nested
    // calls return before they set it again.
    s->keepingBar = true;
    const auto rows = Rows(s);
    window::SetRowBar(h, static_cast<int>(rows.size()), VisibleRows(h, s), std::max(0, RowOf(rows, s->top)));
    s->keepingBar = false;
    return r;
}

}  // namespace

// Hands out the outer procedure; using TreeProc directly would leave the scroll bar out of step
// with the rows.
WNDPROC TreeViewProcedure() { return TreeWithBarProc; }

}  // namespace qvp::commctl
