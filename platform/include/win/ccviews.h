// The common controls that show items: image lists, the tree view ("SysTreeView32"), the list view
// ("SysListView32") and its header ("SysHeader32"), with their styles, messages, records and notifications.
// Records have Windows' 64-bit layouts. Part of win/commctrl.h.
#pragma once

#include "win/ccbars.h"

// Image lists ------------------------------------------------------------------------------------------------
struct _IMAGELIST;
// The struct is only declared, so a handle can be passed around but not dereferenced. As a type of
// its own it also cannot be mixed up with an HTREEITEM without a cast.
typedef struct _IMAGELIST* HIMAGELIST;

// ILC_MASK is a single bit, but the colour depth is a number in bits 1 to 7, equal to the bits per
// pixel. ILC_COLOR24 is 0x18, which contains the bits of ILC_COLOR16 and ILC_COLOR8, so mask the
// flags with 0xFE and compare instead of testing one bit.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
#define ILC_PALETTE 0x00000800
#define ILC_MIRROR 0x00002000

// Both markers are negative, so they cannot collide with a real image index, which starts at 0.
// Check for them before using an image field as an index.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
// Moves a state image index into bits 12 to 15, the field of TVIS_STATEIMAGEMASK and
// LVIS_STATEIMAGEMASK: 2 becomes 0x2000. Zero means no state image, and 15 is the largest index
// that fits; 16 would give 0x10000, outside the mask.
#define INDEXTOSTATEIMAGEMASK(i) ((i) << 12)
// The same for the overlay index in bits 8 to 11: 3 becomes 0x0300, within the 0x0F00 of the
// overlay masks.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)

// Windows' image lists: images of one size kept in order. An image list is a handle the leak check counts
// (qvp::HandleKind::ImageList) until ImageList_Destroy. Icons and bitmaps are kept as the images they are and
// drawn at the list's size.
// ImageList_Create: NULL with ERROR_INVALID_PARAMETER for a size outside 1 to 32,767 or a negative count.
QVPLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
QVPLATFORM_API BOOL ImageList_Destroy(HIMAGELIST himl);
// ImageList_ReplaceIcon: index -1 appends; answers the index, -1 for a bad list, icon or index. The icon is
// copied: the caller may destroy it afterwards.
QVPLATFORM_API int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
// ImageList_Add: a bitmap as as many images as its width holds (at least one); answers the first index.
QVPLATFORM_API int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// crMask stands in for a mask bitmap: it is the mask colour whose pixels ImageList_Draw leaves
// unpainted in a list made with ILC_MASK.
QVPLATFORM_API int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// ImageList_Remove: index -1 removes every image.
QVPLATFORM_API BOOL ImageList_Remove(HIMAGELIST himl, int i);
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
QVPLATFORM_API int ImageList_GetImageCount(HIMAGELIST himl);
QVPLATFORM_API BOOL ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount);
QVPLATFORM_API BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED ILD_BLEND50
#define ILD_MASK 0x00000010
// ImageList_Draw: the image at the list's size with its top left at (x, y). An icon's transparent pixels and, in a
// list made with ILC_MASK, a bitmap's pixels of its mask colour leave the destination as it was (lists have no
// background colour of their own, so ILD_NORMAL and ILD_TRANSPARENT draw alike). ILD_BLEND25 and ILD_BLEND50 mix
// the image's pixels with the highlight colour by a quarter and a half; ILD_MASK draws black where the image is
// opaque. FALSE for a bad list or index, or an image whose form is not read here.
QVPLATFORM_API BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);

// Tree view ---------------------------------------------------------------------------------------------------
#define WC_TREEVIEWW u"SysTreeView32"
struct _TREEITEM;
typedef struct _TREEITEM* HTREEITEM;

// These styles fill the low 16 bits of the window style; the high 16 bits belong to the general
// WS_ styles, so 0x8000 is the last bit free for a control's own use.
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_RTLREADING 0x0040
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000

// The mask bits tell which fields of an item record count. The last three name fields that only
// TVITEMEXW has, so setting them on a plain TVITEMW would point a reader past its 56 bytes.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIF_INTEGRAL 0x0080
#define TVIF_STATEEX 0x0100
#define TVIF_EXPANDEDIMAGE 0x0200

// An item's state mixes single flags in the low byte with two 4-bit numbers above them, the
// overlay index and the state image index. Compare those two as whole fields under their masks.
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_EXPANDPARTIAL 0x0080
#define TVIS_OVERLAYMASK 0x0F00
#define TVIS_STATEIMAGEMASK 0xF000
#define TVIS_USERMASK 0xF000

#define I_CHILDRENCALLBACK (-1)
// A marker, not a string: the cast through LONG_PTR sign-extends -1 to a pointer with all 64 bits
// set. Compare pszText with it before reading any text.
#define LPSTR_TEXTCALLBACKW ((LPWSTR)(LONG_PTR)-1)

// Pseudo-handles for hParent and hInsertAfter that must not be dereferenced. The negative int is
// sign-extended to 64 bits, so TVI_ROOT is 0xFFFFFFFFFFFF0000 and TVI_SORT ends in 0003.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

// The action is a number in the low two bits: TVE_TOGGLE is 3, so a bare test for TVE_EXPAND would
// also match it. Mask with 3 and compare; the two high values are modifiers added to an action, as
// in 0x8001 for collapse with reset.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003
#define TVE_EXPANDPARTIAL 0x4000
#define TVE_COLLAPSERESET 0x8000

// Consecutive codes, not bits, so they cannot be combined. TVGN_CARET stands for the selected
// item.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
// The value is 0x46. The indent, the button and the space right of the label are left out, so a
// click on an expand button does not count as a hit on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

// Each control family has its own block of message numbers: list view from 0x1000, tree view from
// 0x1100, header from 0x1200. An offset must stay below 0x100 to keep out of the next block.
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_SETEXTENDEDSTYLE (TV_FIRST + 44)
#define TVM_GETEXTENDEDSTYLE (TV_FIRST + 45)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)

typedef struct tagTVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    // Names the bits of state that count. With state 0x2000 and stateMask 0xF000 only the state
    // image changes, and selection and expansion stay as they are.
    UINT stateMask;
    LPWSTR pszText;
    // The size of the pszText buffer when text is being fetched, in characters with the
    // terminator, not in bytes.
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    // A flag rather than a count: 0 for no children, 1 for some, or I_CHILDRENCALLBACK to have the
    // parent window asked.
    int cChildren;
    LPARAM lParam;
} TVITEMW, *LPTVITEMW;
// These records travel as pointers inside message parameters, where the compiler cannot check
// their type. The assertion stops the build if a changed field shifts the layout both sides rely
// on.
static_assert(sizeof(TVITEMW) == 56);

// The first ten fields repeat TVITEMW in the same order, so code that knows only the shorter
// record can read the start of this one. Keep that prefix identical and the additions behind
// lParam.
typedef struct tagTVITEMEXW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    int iIntegral;
    UINT uStateEx;
    HWND hwnd;
    int iExpandedImage;
    int iReserved;
} TVITEMEXW, *LPTVITEMEXW;
static_assert(sizeof(TVITEMEXW) == 80);

typedef struct tagTVINSERTSTRUCTW {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    // Both members start at offset 16 and share their first 56 bytes. A caller that fills only
    // item leaves the last 24 bytes unset, so its mask must not name the extended fields.
    union {
        TVITEMEXW itemex;
        TVITEMW item;
    };
} TVINSERTSTRUCTW, *LPTVINSERTSTRUCTW;
static_assert(sizeof(TVINSERTSTRUCTW) == 96);

// The caller supplies pt in client coordinates; the hit test fills flags and hItem, with a null
// hItem when no item is there.
typedef struct tagTVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
} TVHITTESTINFO, *LPTVHITTESTINFO;
static_assert(sizeof(TVHITTESTINFO) == 24);

// The first two arguments are the items' own lParam values, not their handles, so items need
// meaningful lParams to be sorted. The third is passed through from the caller; the sign of the
// result gives the order.
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// The unsigned subtraction wraps on purpose: 0U - 400U is 0xFFFFFE70. Notification codes are thus
// UINT values that compare directly with the unsigned code in NMHDR.
#define TVN_FIRST (0U - 400U)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_GETINFOTIPW (TVN_FIRST - 14)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_GETDISPINFOW (TVN_FIRST - 52)
#define TVN_SETDISPINFOW (TVN_FIRST - 53)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_DELETEITEMW (TVN_FIRST - 58)

typedef struct tagNMTREEVIEWW {
    NMHDR hdr;
    // Its meaning depends on hdr.code: a TVC_ cause for selection changes, a TVE_ action for
    // expanding and collapsing.
    UINT action;
    // Which of the two items is filled depends on the notification: a selection change uses both,
    // a deletion itemOld, an expansion itemNew. Within each, read only the fields its mask names.
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
} NMTREEVIEWW, *LPNMTREEVIEWW;
static_assert(sizeof(NMTREEVIEWW) == 152);

// For TVN_GETDISPINFOW the item's mask lists what the control wants, and the handler fills in just
// those fields before returning.
typedef struct tagTVDISPINFOW {
    NMHDR hdr;
    TVITEMW item;
} NMTVDISPINFOW, *LPNMTVDISPINFOW;
static_assert(sizeof(NMTVDISPINFOW) == 80);

// Windows packs the key records of the tree and list views to single bytes.
#pragma pack(push, 1)
typedef struct tagTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    // Packing puts this at offset 26 (24 for hdr, 2 for the key), where natural alignment would
    // give 28 and a record of 32 bytes. Read it through the record; a plain UINT pointer to it
    // would be misaligned.
    UINT flags;
} NMTVKEYDOWN, *LPNMTVKEYDOWN;
typedef struct tagLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMLVKEYDOWN, *LPNMLVKEYDOWN;
#pragma pack(pop)
static_assert(sizeof(NMTVKEYDOWN) == 30 && sizeof(NMLVKEYDOWN) == 30);

// Header control ---------------------------------------------------------------------------------------------
#define WC_HEADERW u"SysHeader32"
#define HDS_HORZ 0x0000
#define HDS_BUTTONS 0x0002
#define HDS_HIDDEN 0x0008

#define HDI_WIDTH 0x0001
// The same bit as HDI_WIDTH, because both sizes share the single field cxy.
#define HDI_HEIGHT HDI_WIDTH
#define HDI_TEXT 0x0002
#define HDI_FORMAT 0x0004
#define HDI_LPARAM 0x0008
#define HDI_BITMAP 0x0010
#define HDI_IMAGE 0x0020
#define HDI_ORDER 0x0080

#define HDF_LEFT 0x0000
#define HDF_RIGHT 0x0001
#define HDF_CENTER 0x0002
// Alignment is a number in the low two bits, and HDF_LEFT is 0, so it can be recognised only by
// masking and comparing. HDF_STRING is a separate bit that may be added to it.
#define HDF_JUSTIFYMASK 0x0003
#define HDF_STRING 0x4000

#define HDM_FIRST 0x1200
#define HDM_GETITEMCOUNT (HDM_FIRST + 0)
#define HDM_DELETEITEM (HDM_FIRST + 2)
#define HDM_GETITEMRECT (HDM_FIRST + 7)
#define HDM_INSERTITEMW (HDM_FIRST + 10)
#define HDM_GETITEMW (HDM_FIRST + 11)
#define HDM_SETITEMW (HDM_FIRST + 12)

#define HDN_FIRST (0U - 300U)
#define HDN_ITEMCLICKW (HDN_FIRST - 22)

// As in the item records, mask says which fields count. Four bytes of padding after type and four
// more after state bring the size to 72.
typedef struct _HD_ITEMW {
    UINT mask;
    int cxy;
    LPWSTR pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
    UINT type;
    void* pvFilter;
    UINT state;
} HDITEMW, *LPHDITEMW;
static_assert(sizeof(HDITEMW) == 72);

typedef struct tagNMHEADERW {
    NMHDR hdr;
    int iItem;
    int iButton;
    HDITEMW* pitem;
} NMHEADERW, *LPNMHEADERW;
static_assert(sizeof(NMHEADERW) == 40);

// List view ---------------------------------------------------------------------------------------------------
#define WC_LISTVIEWW u"SysListView32"
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
// The view is a number in the low two bits, not a set of flags. LVS_LIST is 3 and so contains
// LVS_REPORT; test (style & LVS_TYPEMASK) == LVS_REPORT.
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNLEFT 0x0800
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// These live apart from the window style and are set with LVM_SETEXTENDEDLISTVIEWSTYLE. Their
// values overlap the LVS_ ones (0x0001 is LVS_REPORT there), so the two sets must not be mixed in
// one word.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_DOUBLEBUFFER 0x00010000

#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_GROUPID 0x00000100
#define LVIF_COLUMNS 0x00000200
#define LVIF_NORECOMPUTE 0x00000800
// Set by a handler of LVN_GETDISPINFOW in its answer, to have the control store the data and not
// ask for it again.
#define LVIF_DI_SETITEM 0x00001000

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_OVERLAYMASK 0x0F00
// Check boxes use this field too: state image 1 is unchecked and 2 is checked, so a checked item
// has 0x2000 here.
#define LVIS_STATEIMAGEMASK 0xF000

// The four state filters have the same values as the matching LVIS_ bits; the direction bits are
// this set's own. LVNI_ALL is 0 and adds no filter.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020

#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003

// Negative, so these cannot be mistaken for a width in pixels when passed to LVM_SETCOLUMNWIDTH.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// Codes, not bits. The caller writes one into the left field of the RECT before sending
// LVM_GETITEMRECT, and the answer overwrites it.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// Shares 0x0008 with LVHT_ONITEMSTATEICON, as in Windows, so a point above the items also passes a
// test against LVHT_ONITEM (0x000E). Check iItem for -1 as well before treating a hit as one on an
// item.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020

#define LVM_FIRST 0x1000
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_GETSELECTIONMARK (LVM_FIRST + 66)
#define LVM_SETSELECTIONMARK (LVM_FIRST + 67)
#define LVM_SETTOOLTIPS (LVM_FIRST + 74)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_GETTOOLTIPS (LVM_FIRST + 78)
#define LVM_FINDITEMW (LVM_FIRST + 83)
#define LVM_GETCOLUMNW (LVM_FIRST + 95)
#define LVM_SETCOLUMNW (LVM_FIRST + 96)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)

typedef struct tagLVITEMW {
    UINT mask;
    int iItem;
    // Zero means the item itself, the first column; subitems count from 1, while iItem counts from
    // 0. lParam belongs to the whole item, not to a subitem.
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    // Points to an array of cColumns numbers, with piColFmt as a parallel array of the same
    // length, so the count must match both.
    UINT* puColumns;
    int* piColFmt;
    int iGroup;
} LVITEMW, *LPLVITEMW;
static_assert(sizeof(LVITEMW) == 88);

typedef struct tagLVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    // Ties the column to the subitem whose text it shows. iOrder is its position on screen, which
    // can differ once columns are rearranged.
    int iSubItem;
    int iImage;
    int iOrder;
    int cxMin;
    int cxDefault;
    int cxIdeal;
} LVCOLUMNW, *LPLVCOLUMNW;
static_assert(sizeof(LVCOLUMNW) == 56);

// pt goes in and the rest comes out, iItem being -1 when nothing was hit. iSubItem is meaningful
// after LVM_SUBITEMHITTEST, not after a plain LVM_HITTEST.
typedef struct tagLVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
    int iGroup;
} LVHITTESTINFO, *LPLVHITTESTINFO;
static_assert(sizeof(LVHITTESTINFO) == 24);

typedef struct tagLVFINDINFOW {
    // Chooses the search key: lParam under LVFI_PARAM, otherwise the text in psz.
    UINT flags;
    LPCWSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
} LVFINDINFOW, *LPFINDINFOW;
static_assert(sizeof(LVFINDINFOW) == 40);

// Receives the lParam values of two items and then the caller's own sort value, as PFNTVCOMPARE
// does. Item indexes are not passed.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// The families' codes count downwards from different bases (100 here, 300 for the header, 400 for
// the tree), so one WM_NOTIFY handler can tell them apart. A new code must not run into the next
// base.
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFOW (LVN_FIRST - 77)

typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    // Compare this with uOldState to find what changed: an item has just been selected when
    // LVIS_SELECTED is set here and clear there. uChanged holds LVIF_ bits, so look for LVIF_STATE
    // first.
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
static_assert(sizeof(NMLISTVIEW) == 64);

// Repeats NMLISTVIEW field by field and adds the key flags at offset 64, so a handler for the
// shorter record can read this one. Keep the common part in step.
typedef struct tagNMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    // A combination of the LVKF_ bits for the modifier keys held down, 0 when there were none.
    UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;
static_assert(sizeof(NMITEMACTIVATE) == 72);

#define LVKF_ALT 0x0001
#define LVKF_CONTROL 0x0002
#define LVKF_SHIFT 0x0004

typedef struct tagLVDISPINFOW {
    NMHDR hdr;
    // A handler asked for text either copies at most cchTextMax characters into pszText or points
    // it at its own string, which must then outlive the handler's return.
    LVITEMW item;
} NMLVDISPINFOW;
static_assert(sizeof(NMLVDISPINFOW) == 112);
