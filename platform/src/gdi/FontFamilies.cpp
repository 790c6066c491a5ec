// The screen's font families for EnumFontFamiliesW, from fontconfig: the host's fonts (read once per process,
// fontconfig keeps its own cache) and the font files of the root's "C:\Windows\Fonts" folder (read again
// whenever the root or the folder changed).

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdi/DeviceContexts.h"
#include "gdi/DrawLibraries.h"
#include "gdi/HostFonts.h"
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
    BYTE familyClass = FF_DONTCARE;
    DWORD fontType = 0;
    DWORD ntmFlags = 0;
};

// A face as the enumeration shows it.
Face FaceOf(const ListedFace& listed)
{
    Face face;
    face.family = ToUtf16(listed.family);
    face.style = ToUtf16(listed.style);
    face.fullName = ToUtf16(listed.fullName);
    if (face.fullName.empty()) face.fullName = face.style.empty() ? face.family : face.family + u" " + face.style;
    face.weight = DrawLib().FcWeightToOpenType(listed.weight);
    face.italic = listed.slant != FC_SLANT_ROMAN;
    face.fixedPitch = listed.spacing >= FC_MONO;
    face.familyClass = BYTE(listed.familyClass & 0xF0);
    if (listed.format == "TrueType") {
        face.fontType = TRUETYPE_FONTTYPE;
    } else if (listed.format == "CFF") {
        face.fontType = TRUETYPE_FONTTYPE;
        face.ntmFlags |= NTM_PS_OPENTYPE;
    } else if (!listed.outline) {
        face.fontType = RASTER_FONTTYPE;
    }
    if (face.italic) face.ntmFlags |= NTM_ITALIC;
    if (face.weight >= 700) face.ntmFlags |= NTM_BOLD;
    if (!face.italic && face.weight < 700) face.ntmFlags |= NTM_REGULAR;
    return face;
}

// The faces of a list that have a family.
std::vector<Face> FacesOf(const std::vector<ListedFace>& listed)
{
    std::vector<Face> faces;
    faces.reserve(listed.size());
    for (const ListedFace& listedFace : listed)
        if (Face face = FaceOf(listedFace); !face.family.empty()) faces.push_back(std::move(face));
    return faces;
}

const std::vector<Face>& HostFaces()
{
    static std::once_flag once;
    static std::vector<Face>* faces = new std::vector<Face>;  // never destroyed: enumerations may run at exit
    std::call_once(once, [] {
        if (!BaseLibrariesReady()) return;  // no fontconfig, no screen fonts to list
        // Fontconfig's current configuration, which it keeps for the process (one loaded and destroyed here
        // would leave some of fontconfig's memory behind), or its answer kept from an earlier process.
        *faces = FacesOf(HostFontFaces());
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

// The screen's faces in enumeration order, with the positions of each family's faces under its name in upper
// case, so that the faces of one family are found without a walk over all of them.
struct ScreenList {
    std::vector<Face> faces;
    std::unordered_map<std::u16string, std::vector<size_t>> byFamily;
};
using FaceList = std::shared_ptr<const ScreenList>;

std::u16string Upper(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return out;
}

// Regular faces first within a family, so that the family's one call shows its plain face; a resident font
// before a screen family of the same name.
void SortFaces(std::vector<Face>* faces)
{
    std::stable_sort(faces->begin(), faces->end(), [](const Face& a, const Face& b) {
        if (a.family != b.family) return a.family < b.family;
        const bool da = a.fontType == DEVICE_FONTTYPE, db = b.fontType == DEVICE_FONTTYPE;
        if (da != db) return da;
        const bool ra = (a.ntmFlags & NTM_REGULAR) != 0, rb = (b.ntmFlags & NTM_REGULAR) != 0;
        if (ra != rb) return ra;
        return a.style < b.style;
    });
}

// The screen's faces in enumeration order: the root's font folder (with the host's fonts unless the setting
// "screen.systemfonts" is "0"). Reading the folder makes a fontconfig configuration of it, which costs far
// more than an enumeration; the list is kept until the root, the folder (its modification time, the same
// test fontconfig's own cache of a folder makes) or the setting changes, so that a caller who enumerates the
// faces of every family in turn reads and sorts them once.
FaceList ScreenFaces()
{
    struct Cache {
        std::mutex lock;
        std::string root;
        std::string folder;
        std::filesystem::file_time_type changed;
        bool system = false;
        FaceList faces;
    };
    static Cache* cache = new Cache;  // never destroyed: enumerations may run at exit
    // Mapping the folder's Windows path looks it up on the disk; under the same root it maps to the same
    // folder.
    const std::string root = Root();
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(cache->lock);
        if (cache->root == root) folder = cache->folder;
    }
    if (folder.empty()) folder = MapPath(u"C:\\Windows\\Fonts");
    const std::optional<std::string> setting = qvp::GetSetting("screen.systemfonts");
    const bool system = !setting || *setting != "0";
    // A folder that is not there (a root without fonts of its own) is a state too: its time reads as the least.
    std::error_code ec;
    std::filesystem::file_time_type changed = std::filesystem::last_write_time(folder, ec);
    bool cacheable = !ec;
    if (ec && !std::filesystem::exists(folder, ec) && !ec) {
        changed = std::filesystem::file_time_type::min();
        cacheable = true;
    }
    if (cacheable) {
        std::lock_guard<std::mutex> hold(cache->lock);
        if (cache->faces && cache->folder == folder && cache->changed == changed && cache->system == system)
            return cache->faces;
    }
    auto list = std::make_shared<ScreenList>();
    std::vector<Face>& faces = list->faces;
    if (FcConfig* config = MakeRootFontConfig()) {
        faces = FacesOf(ListFontFaces(config));
        DrawLib().FcConfigDestroy(config);
    }
    if (system) {
        const std::vector<Face>& host = HostFaces();
        faces.insert(faces.end(), host.begin(), host.end());
    }
    SortFaces(&faces);
    for (size_t i = 0; i < faces.size(); ++i) list->byFamily[Upper(faces[i].family)].push_back(i);
    FaceList result = list;
    if (cacheable) {
        std::lock_guard<std::mutex> hold(cache->lock);
        cache->root = root;
        cache->folder = folder;
        cache->changed = changed;
        cache->system = system;
        cache->faces = result;
    }
    return result;
}

}  // namespace

FcConfig* MakeRootFontConfig()
{
    const std::string folder = MapPath(u"C:\\Windows\\Fonts");
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec) || !BaseLibrariesReady()) return nullptr;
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
    elf.elfLogFont.lfPitchAndFamily = BYTE((face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | face.familyClass);
    CopyCut(face.family, elf.elfLogFont.lfFaceName, LF_FACESIZE);
    CopyCut(face.fullName, elf.elfFullName, LF_FULLFACESIZE);
    CopyCut(face.style, elf.elfStyle, LF_FACESIZE);
    ntm.tmWeight = face.weight;
    ntm.tmItalic = elf.elfLogFont.lfItalic;
    ntm.tmCharSet = charset;
    // As on Windows, the low bit of tmPitchAndFamily is set for a variable pitch; the high nibble is the family.
    ntm.tmPitchAndFamily = BYTE((face.fixedPitch ? 0 : 1) | face.familyClass);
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
    const FaceList screen = ScreenFaces();
    int last = 1;
    if (wanted && deviceFonts.empty()) {
        const auto found = screen->byFamily.find(Upper(*wanted));
        if (found == screen->byFamily.end()) return last;
        for (size_t i : found->second) {
            last = Deliver(screen->faces[i], charset, proc, lParam);
            if (last == 0) break;
        }
        return last;
    }
    const std::vector<Face>* faces = &screen->faces;
    std::vector<Face> withDevice;
    if (!deviceFonts.empty()) {
        // A printer's resident fonts join the screen's for this enumeration only.
        withDevice = screen->faces;
        for (const auto& name : deviceFonts) withDevice.push_back(DeviceFace(name));
        SortFaces(&withDevice);
        faces = &withDevice;
    }
    const std::u16string* previous = nullptr;
    for (const Face& face : *faces) {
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
