// Basic Windows data types, result codes, COM basics and the byte-exact structures the system uses.
// Sizes follow 64-bit Windows (LLP64): LONG and DWORD are 32 bits, pointers 64 bits. WCHAR is UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Calling-convention and annotation words of Windows code; they mean nothing on this platform.
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define __stdcall
#define __cdecl
#ifndef CONST
#define CONST const
#endif

// Gives a declaration default symbol visibility, so it stays exported from a shared library even
// when the rest is built with hidden visibility.
#define QVPLATFORM_API __attribute__((visibility("default")))

typedef int32_t BOOL;
typedef uint8_t BYTE;
// One byte, whereas BOOL is four. Swapping the two in a structure would move every field that
// follows.
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
// Fixed at 32 bits rather than spelled long, because long is 64 bits on LP64 systems and would
// break the structure sizes asserted further down.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef char CHAR;
typedef unsigned char UCHAR;
// Matches u"" literals. An L"" literal is wchar_t, a different type that is often 32 bits wide,
// and does not convert.
typedef char16_t WCHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef void VOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef uint32_t LCID;
typedef uint16_t LANGID;
typedef uint16_t ATOM;
// Signed on purpose: failure codes have bit 31 set and so read as negative, which is what
// SUCCEEDED and FAILED test.
typedef int32_t HRESULT;
typedef uint32_t COLORREF;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef SIZE_T* PSIZE_T;
typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* BSTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// The first argument becomes the low byte and the second the high byte: MAKEWORD(0x34, 0x12) is
// 0x1234. Both are cut to 8 bits first.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The low word comes first, and signs survive only within each half: MAKELONG(-1, 2) is
// 0x0002FFFF, so a reader of signed values has to cast LOWORD and HIWORD to SHORT to get -1 back.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// Yields bits 16 to 31 only. The cast to WORD drops whatever a 64-bit argument holds above them,
// so 0x12345678 gives 0x1234.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// The primary language takes the low 10 bits and the sublanguage starts at bit 10: MAKELANGID(9,
// 1) is 0x0409. Nothing masks p, so a value above 0x3FF would run into the sublanguage bits.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
// Carries a 16-bit number in a pointer argument. The result addresses no memory, so code that
// accepts names or numbers must test IS_INTRESOURCE before reading it as text.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Also true for a null pointer, whose upper bits are zero as well.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each component is cut to 8 bits, so
// 256 becomes 0 and is not clamped to 255.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

// Handles are opaque pointers; each kind is its own type so that they do not mix by accident.
#define QV_DECLARE_HANDLE(name) \
    struct name##__ {           \
        int unused;             \
    };                          \
    typedef struct name##__* name
// Being void*, this accepts any of the typed handles below without a cast, so the compiler cannot
// catch a wrong kind passed as a HANDLE.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
QV_DECLARE_HANDLE(HKEY);
QV_DECLARE_HANDLE(HINSTANCE);
QV_DECLARE_HANDLE(HWND);
QV_DECLARE_HANDLE(HDC);
QV_DECLARE_HANDLE(HBITMAP);
QV_DECLARE_HANDLE(HICON);
QV_DECLARE_HANDLE(HFONT);
QV_DECLARE_HANDLE(HBRUSH);
QV_DECLARE_HANDLE(HPEN);
QV_DECLARE_HANDLE(HMENU);
QV_DECLARE_HANDLE(HRSRC);
typedef HKEY* PHKEY;
// The same type as HINSTANCE, so the two mix freely and cannot be told apart by overloading.
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HCURSOR;
// Untyped so that bitmaps, fonts, brushes and pens all convert to it implicitly; going back to the
// specific type needs a cast in C++.
typedef void* HGDIOBJ;
typedef ULONG_PTR HCRYPTPROV;
typedef ULONG_PTR HCRYPTHASH;
typedef LONG_PTR LRESULT;
// WPARAM is unsigned and LPARAM signed, but both are pointer-sized, so either can carry an address
// in a message.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG LSTATUS;

// All bits set, not null, so a plain null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Security attributes of created objects; the platform ignores the descriptor.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Result codes --------------------------------------------------------------------------------

#define S_OK ((HRESULT)0)
// Positive, so it passes SUCCEEDED. Callers that need to tell it from full success must compare
// with S_OK.
#define S_FALSE ((HRESULT)1)
// The cast matters: where long is 64 bits, 0x80004001L is a positive number, and an HRESULT
// holding the same bits is negative, so comparing them without the cast would never match.
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
// Win32 error 87 (0x57) wrapped with facility 7, so HRESULT_FROM_WIN32(87) gives this same value.
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define FACILITY_WIN32 7
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// The mask also removes the sign bits that the right shift of a negative code brings in:
// 0x80070005 gives 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
inline HRESULT HRESULT_FROM_WIN32(unsigned long x)
{
    // Zero stays S_OK, and a value whose low 32 bits are already negative as an HRESULT passes
    // through unchanged, so converting twice does no harm. Otherwise the low 16 bits are kept and
    // wrapped: 122 becomes 0x8007007A.
    return (HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}
// The parts are not masked, so each must fit its field. MAKE_HRESULT(1, 7, 5) is 0x80070005.
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))

// Geometry -----------------------------------------------------------------------------------

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT, POINTL, *PPOINTL;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE, SIZEL, *PSIZEL;

// By Windows convention right and bottom lie just outside the area, so the width is right - left
// and the height is bottom - top.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT, RECTL, *PRECTL;
typedef const RECT* LPCRECT;

typedef struct _POINTS {
    SHORT x;
    SHORT y;
} POINTS;

static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16);

// Time ---------------------------------------------------------------------------------------

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

// Two DWORDs give this 4-byte alignment, so its address should not be cast to a 64-bit integer
// pointer. Copy the halves into a ULARGE_INTEGER and read QuadPart instead.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
static_assert(sizeof(FILETIME) == 8);

// The halves overlay QuadPart in little-endian order: 0x100000002 reads as HighPart 1 and LowPart
// 2. HighPart is signed because it carries the sign of the whole.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// GUIDs and COM basics ------------------------------------------------------------------------

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID, IID, CLSID, UUID;
typedef GUID* LPGUID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
static_assert(sizeof(GUID) == 16);

// Comparing raw bytes works because the fields add up to 16 (4 + 2 + 2 + 8) and leave no padding
// with undefined content.
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// IUnknown: every interface of the plug-ins derives from it; reference counts are the object's.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
    // The virtual destructor adds vtable entries after Release, so methods of derived interfaces
    // sit later than in Windows' own layout. Callers and implementations must both be compiled
    // against this declaration.
    virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

// Inline constexpr gives the whole program one definition, although many sources include this
// header.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Printing structures --------------------------------------------------------------------------

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define LF_FACESIZE 32

// DEVMODEW: the public part of a DEVMODE, 220 bytes; the private part follows at dmSize.
typedef struct _devicemodeW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    // The size of the public part and therefore the offset of the private one, which is
    // dmDriverExtra bytes long. A full copy needs dmSize + dmDriverExtra bytes, for example 220 +
    // 100 = 320; sizeof(DEVMODEW) would lose the private part.
    WORD dmSize;
    WORD dmDriverExtra;
    // Says which members are meaningful: a value such as dmCopies counts only when its bit, here
    // DM_COPIES, is set too.
    DWORD dmFields;
    // Both arms take 16 bytes: eight SHORTs, or a POINTL and two DWORDs. Writing dmPosition
    // therefore overwrites dmOrientation through dmPaperWidth.
    union {
        struct {
            SHORT dmOrientation;
            SHORT dmPaperSize;
            // Paper length and width are in tenths of a millimetre, so A4 is 2970 by 2100. Forms
            // use thousandths, which makes the factor between them 100.
            SHORT dmPaperLength;
            SHORT dmPaperWidth;
            SHORT dmScale;
            SHORT dmCopies;
            SHORT dmDefaultSource;
            // A negative value is one of the DMRES_ levels; a positive one is a resolution in dots
            // per inch.
            SHORT dmPrintQuality;
        };
        struct {
            POINTL dmPosition;
            DWORD dmDisplayOrientation;
            DWORD dmDisplayFixedOutput;
        };
    };
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    // Holds at most 31 characters and the terminator. Its 64 bytes run from offset 102 to 166,
    // where dmLogPixels follows without padding.
    WCHAR dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    union {
        DWORD dmDisplayFlags;
        DWORD dmNup;
    };
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;
typedef DEVMODEW DEVMODE;
typedef PDEVMODEW PDEVMODE;
typedef LPDEVMODEW LPDEVMODE;

static_assert(sizeof(DEVMODEW) == 220);
// The offsets are checked besides the total size because two changes could cancel out in the sum
// and still shift the fields between them.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

#define DM_SPECVERSION 0x0401

// dmFields bits
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)
#define DMBIN_UPPER 1
// Shares the value 1 with DMBIN_UPPER, so a switch cannot have a case for both.
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MIDDLE 3
#define DMBIN_MANUAL 4
#define DMBIN_ENVELOPE 5
#define DMBIN_ENVMANUAL 6
#define DMBIN_AUTO 7
#define DMBIN_TRACTOR 8
#define DMBIN_SMALLFMT 9
#define DMBIN_LARGEFMT 10
#define DMBIN_LARGECAPACITY 11
#define DMBIN_CASSETTE 14
#define DMBIN_FORMSOURCE 15
// Device-specific sources are numbered from here up; DMMEDIA_USER and DMPAPER_USER play the same
// part for media and paper.
#define DMBIN_USER 256
#define DMMEDIA_STANDARD 1
#define DMMEDIA_TRANSPARENCY 2
#define DMMEDIA_GLOSSY 3
#define DMMEDIA_USER 256

#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_USER 256

// LOGFONT: 92 bytes wide, 60 bytes narrow.
typedef struct tagLOGFONTW {
    // Negative asks for a character height and positive for a cell height, so the sign must
    // survive any scaling.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;

// Agrees with LOGFONTW up to offset 28; only the face name differs (32 bytes against 64).
// Converting between them can copy the leading fields but must convert the name's text.
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
static_assert(sizeof(LOGFONTW) == 92);
static_assert(sizeof(LOGFONTA) == 60);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

// A form of the spooler's forms database (level 1). Sizes in thousandths of a millimetre.
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002
// The 40 bytes include 4 of padding after Flags, which align the pointer to 8.
typedef struct _FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    // A4 is 210000 by 297000 in these units.
    SIZEL Size;
    RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;
static_assert(sizeof(FORM_INFO_1W) == 40);

// A feature/option pair of the core's helper interfaces.
typedef struct _PRINT_FEATURE_OPTION {
    LPCSTR pszFeature;
    LPCSTR pszOption;
} PRINT_FEATURE_OPTION, *PPRINT_FEATURE_OPTION;

// The data types of attribute answers of the core helpers.
typedef enum _EATTRIBUTE_DATATYPE {
    kADT_UNKNOWN = 0,
    kADT_BOOL = 1,
    kADT_INT = 2,
    kADT_LONG = 3,
    kADT_DWORD = 4,
    kADT_ASCII = 5,
    kADT_UNICODE = 6,
    kADT_BINARY = 7,
    kADT_SIZE = 8,
    kADT_RECT = 9,
    kADT_CUSTOMSIZEPARAMS = 10,
    // One past the last real type, usable as an exclusive upper bound. A new type goes before it,
    // and this number must then rise.
    kADT_MAX = 11
} EATTRIBUTE_DATATYPE;
