// The screen's font families for EnumFontFamiliesW, from fontconfig: the host's fonts (read once per process,
// fontconfig keeps its own cache) and the font files of the root's "C:\Windows\Fonts" folder (read again
// whenever the root or the folder changed).

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdi/DeviceContexts.h"
#include "gdi/DrawLibraries.h"
#include "gdi/ScreenFonts.h"
#include "qvplatform/Platform.h"
#include "win/error.h"
#include "win/fonts.h"
#include "win/gdi.h"
#include "win/text.h"

namespace qvp::gdi {
namespace {

struct Face {
    std::u16string family, style, fullName;
    int weight = 400;
    bool italic = false;
    bool fixedPitch = false;
    DWORD fontType = 0;
    DWORD ntmFlags = 0;
};

std::string Text(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return DrawLib().FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value
               ? std::string(reinterpret_cast<const char*>(value))
               : std::string();
}

int Integer(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    return DrawLib().FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

// Every face of the configuration's fonts.
std::vector<Face> ListFaces(FcConfig* config)
{
    std::vector<Face> faces;
    FcPattern* all = DrawLib().FcPatternCreate();
    FcObjectSet* objects = DrawLib().FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FONTFORMAT, FC_WEIGHT,
                                                      FC_SLANT, FC_SPACING, FC_OUTLINE, nullptr);
    FcFontSet* set = all && objects ? DrawLib().FcFontList(config, all, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        Face face;
        face.family = ToUtf16(Text(p, FC_FAMILY));
        if (face.family.empty()) continue;
        face.style = ToUtf16(Text(p, FC_STYLE));
        face.fullName = ToUtf16(Text(p, FC_FULLNAME));
        if (face.fullName.empty()) face.fullName = face.style.empty() ? face.family : face.family + u" " + face.style;
        face.weight = DrawLib().FcWeightToOpenType(Integer(p, FC_WEIGHT, FC_WEIGHT_REGULAR));
        face.italic = Integer(p, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        face.fixedPitch = Integer(p, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
        const std::string format = Text(p, FC_FONTFORMAT);
        FcBool outline = FcTrue;
        DrawLib().FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
        if (format == "TrueType") {
            face.fontType = TRUETYPE_FONTTYPE;
        } else if (format == "CFF") {
            face.fontType = TRUETYPE_FONTTYPE;
            face.ntmFlags |= NTM_PS_OPENTYPE;
        } else if (!outline) {
            face.fontType = RASTER_FONTTYPE;
        }
        if (face.italic) face.ntmFlags |= NTM_ITALIC;
        if (face.weight >= 700) face.ntmFlags |= NTM_BOLD;
        if (!face.italic && face.weight < 700) face.ntmFlags |= NTM_REGULAR;
        faces.push_back(std::move(face));
    }
    if (set) DrawLib().FcFontSetDestroy(set);
    if (objects) DrawLib().FcObjectSetDestroy(objects);
    if (all) DrawLib().FcPatternDestroy(all);
    return faces;
}

const std::vector<Face>& HostFaces()
{
    static std::once_flag once;
    static std::vector<Face>* faces = new std::vector<Face>;  // never destroyed: enumerations may run at exit
    std::call_once(once, [] {
        if (!DrawLibrariesReady()) return;  // no fontconfig, no screen fonts to list
        // Fontconfig's current configuration, which it keeps for the process: one loaded and destroyed here
        // would leave some of fontconfig's memory behind.
        *faces = ListFaces(nullptr);
    });
    return *faces;
}

std::string XmlText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The faces of the root's font folder. Reading them makes a fontconfig configuration of the folder, which
// costs far more than an enumeration; what was read is kept until the folder changes (its modification time,
// the same test fontconfig's own cache of a folder makes), so that a caller who enumerates the faces of
// every family in turn reads the folder once.
std::vector<Face> RootFaces()
{
    struct Cache {
        std::mutex lock;
        std::string folder;
        std::filesystem::file_time_type changed;
        std::vector<Face> faces;
        bool valid = false;
    };
    static Cache* cache = new Cache;  // never destroyed: enumerations may run at exit
    const std::string folder = MapPath(u"C:\\Windows\\Fonts");
    std::error_code ec;
    const std::filesystem::file_time_type changed = std::filesystem::last_write_time(folder, ec);
    if (!ec) {
        std::lock_guard<std::mutex> hold(cache->lock);
        if (cache->valid && cache->folder == folder && cache->changed == changed) return cache->faces;
    }
    FcConfig* config = MakeRootFontConfig();
    if (!config) return {};
    std::vector<Face> faces = ListFaces(config);
    DrawLib().FcConfigDestroy(config);
    if (!ec) {
        std::lock_guard<std::mutex> hold(cache->lock);
        cache->folder = folder;
        cache->changed = changed;
        cache->faces = faces;
        cache->valid = true;
    }
    return faces;
}

}  // namespace

FcConfig* MakeRootFontConfig()
{
    const std::string folder = MapPath(u"C:\\Windows\\Fonts");
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec) || !DrawLibrariesReady()) return nullptr;
    FcConfig* config = DrawLib().FcConfigCreate();
    if (!config) return nullptr;
    // fontconfig keeps what it read of the folder in a cache of its own; it lives in the root too.
    const std::string cache = MapPath(u"C:\\Windows\\FontCache");
    std::filesystem::create_directories(cache, ec);
    const std::string xml = "<fontconfig><cachedir>" + XmlText(cache) + "</cachedir></fontconfig>";
    if (!ec) DrawLib().FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
    if (!DrawLib().FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()))) {
        DrawLib().FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

namespace {

bool SameNoCase(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
               return up(x) == up(y);
           });
}

void CopyCut(const std::u16string& text, WCHAR* out, size_t capacity)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy(text.begin(), text.begin() + n, out);
    out[n] = 0;
}

int Deliver(const Face& face, BYTE charset, FONTENUMPROCW proc, LPARAM lParam)
{
    ENUMLOGFONTW elf{};
    NEWTEXTMETRICW ntm{};
    elf.elfLogFont.lfWeight = face.weight;
    elf.elfLogFont.lfItalic = face.italic ? 1 : 0;
    elf.elfLogFont.lfCharSet = charset;
    elf.elfLogFont.lfPitchAndFamily = face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    CopyCut(face.family, elf.elfLogFont.lfFaceName, LF_FACESIZE);
    CopyCut(face.fullName, elf.elfFullName, LF_FULLFACESIZE);
    CopyCut(face.style, elf.elfStyle, LF_FACESIZE);
    ntm.tmWeight = face.weight;
    ntm.tmItalic = elf.elfLogFont.lfItalic;
    ntm.tmCharSet = charset;
    // As on Windows, the low bit of tmPitchAndFamily is set for a variable pitch.
    ntm.tmPitchAndFamily = face.fixedPitch ? 0 : 1;
    ntm.ntmFlags = face.ntmFlags;
    return proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm), face.fontType, lParam);
}

// A printer's resident font as the enumeration shows it: one regular face under its own name.
Face DeviceFace(const std::u16string& name)
{
    Face face;
    face.family = name;
    face.fullName = name;
    face.style = u"Regular";
    face.fontType = DEVICE_FONTTYPE;
    face.ntmFlags = NTM_REGULAR;
    return face;
}

// The enumeration of both entry points: the screen's faces, and on a printer's information context its
// resident fonts with them (a printer prints TrueType fonts too). wanted null: one call per family; else one
// per face of that family. 0 with ERROR_INVALID_HANDLE for a context that is neither.
int Enumerate(HDC hdc, const std::u16string* wanted, BYTE charset, FONTENUMPROCW proc, LPARAM lParam)
{
    std::vector<std::u16string> deviceFonts;
    const bool printer = IsPrinterContext(hdc, &deviceFonts);
    if (!proc || (!printer && !IsScreenContext(hdc))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<Face> faces = RootFaces();
    const std::optional<std::string> system = qvp::GetSetting("screen.systemfonts");
    if (!system || *system != "0") {
        const std::vector<Face>& host = HostFaces();
        faces.insert(faces.end(), host.begin(), host.end());
    }
    // A resident font comes before a screen family of the same name: the printer's own is what it uses.
    for (const auto& name : deviceFonts) faces.push_back(DeviceFace(name));
    // Regular faces first within a family, so that the family's one call shows its plain face.
    std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
        if (a.family != b.family) return a.family < b.family;
        const bool da = a.fontType == DEVICE_FONTTYPE, db = b.fontType == DEVICE_FONTTYPE;
        if (da != db) return da;
        const bool ra = (a.ntmFlags & NTM_REGULAR) != 0, rb = (b.ntmFlags & NTM_REGULAR) != 0;
        if (ra != rb) return ra;
        return a.style < b.style;
    });
    int last = 1;
    const std::u16string* previous = nullptr;
    for (const Face& face : faces) {
        if (wanted) {
            if (!SameNoCase(face.family, *wanted)) continue;
        } else {
            if (previous && SameNoCase(*previous, face.family)) continue;
            previous = &face.family;
        }
        last = Deliver(face, charset, proc, lParam);
        if (last == 0) break;
    }
    return last;
}

}  // namespace
}  // namespace qvp::gdi

int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam)
{
    const std::u16string wanted = lpLogfont ? std::u16string(lpLogfont) : std::u16string();
    return qvp::gdi::Enumerate(hdc, lpLogfont ? &wanted : nullptr, DEFAULT_CHARSET, lpProc, lParam);
}

int EnumFontFamiliesExW(HDC hdc, LPLOGFONTW lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam, DWORD dwFlags)
{
    if (!lpLogfont || dwFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The face name may fill its field without a terminator: it ends at the field's end then.
    size_t n = 0;
    while (n < LF_FACESIZE && lpLogfont->lfFaceName[n]) ++n;
    const std::u16string wanted(lpLogfont->lfFaceName, n);
    return qvp::gdi::Enumerate(hdc, n ? &wanted : nullptr, lpLogfont->lfCharSet, lpProc, lParam);
}
