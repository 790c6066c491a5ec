// The screen's fonts: faces matched through the font substitutes and fontconfig, and GDI's text measures
// (GetTextMetricsW, GetTextExtentPoint32W, DrawTextW) over FreeType faces, the text shaped by HarfBuzz.
#include "gdi/ScreenFonts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "gdi/DeviceContexts.h"
#include "gdi/DrawLibraries.h"
#include "gdi/FontFolderWatch.h"
#include "gdi/HostFonts.h"
#include "gdi/ObjectTable.h"
#include "gdi/Objects.h"
#include "gdi/Screen.h"
#include "gdi/Shaping.h"
#include "qvplatform/Platform.h"
#include "qvplatform/RootChange.h"
#include "registry/RegistryStore.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdidraw.h"
#include "win/registry.h"

namespace qvp::gdi {

namespace {

// Faces matched for a stock font are shared by every resolution; a root change forgets them all (its font
// folder and substitutes are others).
std::mutex g_stockLock;
std::map<std::pair<int, int>, std::shared_ptr<const MeasuredFont>> g_stockMeasures;  // (index, dpi)

void ForgetChosenFaces();
void ForgetSharedShapes();

RootChangeHandler g_forget([] {
    ForgetChosenFaces();
    ForgetSharedShapes();
    {
        Objects& t = ObjectTable();
        std::lock_guard<std::mutex> guard(t.lock);
        t.faces.clear();
    }
    std::lock_guard<std::mutex> guard(g_stockLock);
    g_stockMeasures.clear();
});

std::u16string FaceName(const LOGFONTW& lf)
{
    size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    return std::u16string(lf.lfFaceName, n);
}

// The face a name stands for under the font substitutes, or the name itself, as the registry says now.
std::u16string ReadSubstitute(const std::u16string& face)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return face;
    WCHAR value[LF_FACESIZE * 2] = {};
    DWORD size = sizeof(value) - sizeof(WCHAR), type = 0;
    LSTATUS status = RegQueryValueExW(key, face.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || size < 2 || !value[0]) return face;
    return std::u16string(value);
}

// The substitutes read before, kept while the registry stays as it was (a font is made per text drawn, and each asks).
struct KeptSubstitutes {
    std::mutex lock;
    std::optional<registry::ContentStamp> stamp;
    std::map<std::u16string, std::u16string> byFace;
};
constexpr size_t kMostKeptSubstitutes = 256;

KeptSubstitutes& Substitutes()
{
    static auto* k = new KeptSubstitutes;  // used by other libraries' exits, so never destroyed
    return *k;
}

// The face a name stands for under the font substitutes, or the name itself.
std::u16string Substitute(const std::u16string& face)
{
    if (face.empty()) return face;
    const std::optional<registry::ContentStamp> stamp = registry::CurrentStamp();
    KeptSubstitutes& k = Substitutes();
    if (stamp) {
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.stamp == stamp)
            if (auto it = k.byFace.find(face); it != k.byFace.end()) return it->second;
    }
    std::u16string answer = ReadSubstitute(face);
    if (stamp && registry::CurrentStamp() == stamp) {
        std::lock_guard<std::mutex> guard(k.lock);
        if (k.stamp != stamp || k.byFace.size() >= kMostKeptSubstitutes) {
            k.byFace.clear();
            k.stamp = stamp;
        }
        k.byFace.emplace(face, answer);
    }
    return answer;
}

bool SameNoCase(std::u16string_view a, std::u16string_view b)
{
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return up(x) == up(y); });
}

struct Match {
    std::string file;
    int index = 0;
    bool exact = false;  // the family asked for
    bool host = false;   // one of the host's fonts
};

int MatchWeight(const LOGFONTW& lf) { return lf.lfWeight > 0 ? int(std::min<LONG>(lf.lfWeight, 1000)) : FW_NORMAL; }

std::optional<Match> MatchOf(const std::optional<ChosenFace>& chosen, const std::u16string& family, bool host)
{
    if (!chosen) return std::nullopt;
    return Match{chosen->file, chosen->index, SameNoCase(ToUtf16(chosen->family), family), host};
}

// The face a configuration of the root's folder chooses.
std::optional<Match> MatchIn(FcConfig* config, const std::u16string& family, const LOGFONTW& lf)
{
    return MatchOf(ChooseFontFace(config, ToUtf8(family), MatchWeight(lf), lf.lfItalic != 0), family, false);
}

// The face the host's fonts give.
std::optional<Match> MatchOnHost(const std::u16string& family, const LOGFONTW& lf)
{
    return MatchOf(ChooseHostFontFace(ToUtf8(family), MatchWeight(lf), lf.lfItalic != 0), family, true);
}

// A font file's bytes, read in one piece (a face file of several megabytes read character by character costs tens
// of milliseconds) into memory made present in one step (first touched page by page, a face file of several
// hundred kilobytes costs a page fault a page); one copy serves FreeType's face and HarfBuzz's. Nothing for a
// file that cannot be read whole.
std::optional<FontBytes> ReadFontFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    void* memory = MAP_FAILED;
    size_t size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size = size_t(st.st_size);
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    }
    size_t done = 0;
    while (memory != MAP_FAILED && done < size) {
        const ssize_t n = read(fd, static_cast<BYTE*>(memory) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the file was cut short after it was measured
        done += size_t(n);
    }
    close(fd);
    if (memory == MAP_FAILED) return std::nullopt;
    std::shared_ptr<const void> owner(memory, [size](const void* p) { munmap(const_cast<void*>(p), size); });
    if (done < size) return std::nullopt;
    mprotect(memory, size, PROT_READ);
    return FontBytes{static_cast<const BYTE*>(memory), size, std::move(owner)};
}

// The faces fontconfig chose, by what was asked (the family after substitution, the weight and slant given to
// fontconfig, whether the host's fonts count), each with the state of the root's font folder it was
// chosen at: a font added to or removed from the folder is chosen again. Forgotten when the root changes. Matching
// builds a fontconfig configuration of the root's folder each time, which costs far more than the text it measures.
struct ChosenFaces {
    std::mutex lock;
    std::map<std::tuple<std::u16string, int, bool, bool>, std::pair<std::optional<Match>, FontFolderState>> byRequest;
};
constexpr size_t kMostChosenFaces = 1024;

ChosenFaces& Chosen()
{
    static auto* c = new ChosenFaces;  // used by other libraries' exits, so never destroyed
    return *c;
}

void ForgetChosenFaces()
{
    ChosenFaces& c = Chosen();
    std::lock_guard<std::mutex> guard(c.lock);
    c.byRequest.clear();
}

// The face of a font record and its shaping data: the root's own font files first, then (unless
// "screen.systemfonts" is "0") the host's; a family found by name wins over fontconfig's closest face.
std::pair<std::shared_ptr<GlyphSource>, std::shared_ptr<const Shaper>> Resolve(const LOGFONTW& lf)
{
    if (!DrawLibrariesReady()) return {};
    std::u16string family = Substitute(FaceName(lf));
    const std::optional<std::string> system = GetSetting("screen.systemfonts");
    const bool hostFonts = !system || *system != "0";
    const auto request = std::make_tuple(family, lf.lfWeight > 0 ? int(std::min<LONG>(lf.lfWeight, 1000)) : FW_NORMAL,
                                         lf.lfItalic != 0, hostFonts);
    const FontFolderState folderTime = CurrentFontFolderState();
    std::optional<Match> best;
    std::optional<FontBytes> bytes;
    // A second pass only when the host's face, taken from answers kept by an earlier process, cannot be read: those
    // answers are then doubted and fontconfig asked.
    for (int pass = 0; pass < 2; ++pass) {
        bool chosen = false;
        if (pass == 0) {
            ChosenFaces& c = Chosen();
            std::lock_guard<std::mutex> guard(c.lock);
            auto it = c.byRequest.find(request);
            if (it != c.byRequest.end() && it->second.second == folderTime) {
                best = it->second.first;
                chosen = true;
            }
        }
        if (!chosen) {
            best.reset();
            if (FcConfig* root = MakeRootFontConfig()) {
                best = MatchIn(root, family, lf);
                DrawLib().FcConfigDestroy(root);
            }
            // The host's fonts through fontconfig's own current configuration, which it keeps for the process (a
            // configuration loaded and destroyed here would leave some of its memory behind), or its answer kept
            // from an earlier process.
            if ((!best || !best->exact) && hostFonts)
                if (auto m = MatchOnHost(family, lf); m && (!best || m->exact)) best = m;
            ChosenFaces& c = Chosen();
            std::lock_guard<std::mutex> guard(c.lock);
            if (c.byRequest.size() >= kMostChosenFaces) c.byRequest.clear();
            c.byRequest[request] = {best, folderTime};
        }
        if (!best) return {};
        Objects& t = ObjectTable();
        {
            std::lock_guard<std::mutex> guard(t.lock);
            auto it = t.faces.find({best->file, best->index});
            if (it != t.faces.end()) return it->second;
        }
        bytes = ReadFontFile(best->file);
        if (bytes) break;
        if (!best->host || pass == 1) return {};
        DoubtHostFontAnswers();
    }
    Objects& t = ObjectTable();
    std::string error;
    std::shared_ptr<GlyphSource> source = OpenSharedFontFile(*bytes, best->index, &error);
    if (!source) return {};
    std::shared_ptr<const Shaper> shaper = Shaper::Open(*bytes, best->index);
    std::lock_guard<std::mutex> guard(t.lock);
    auto& slot = t.faces[{best->file, best->index}];
    slot = {source, shaper};
    return slot;
}

// Texts shaped in one face at one scale, shared by every font that resolves to them: a font made anew (as most text
// drawing does, one font a call) finds its texts shaped already. Each entry holds its face, so that no other face
// takes its address. Emptied when full and when the root changes.
struct SharedShapes {
    std::mutex lock;
    std::map<std::tuple<const GlyphSource*, const Shaper*, double>,
             std::pair<std::shared_ptr<GlyphSource>, std::shared_ptr<ShapeCache>>>
        byFace;
};
constexpr size_t kMostSharedShapes = 256;

SharedShapes& Shapes()
{
    static auto* s = new SharedShapes;  // used by other libraries' exits, so never destroyed
    return *s;
}

void ForgetSharedShapes()
{
    SharedShapes& s = Shapes();
    std::lock_guard<std::mutex> guard(s.lock);
    s.byFace.clear();
}

std::shared_ptr<ShapeCache> ShapesOf(const std::shared_ptr<GlyphSource>& source,
                                     const std::shared_ptr<const Shaper>& shaper, double scale)
{
    SharedShapes& s = Shapes();
    std::lock_guard<std::mutex> guard(s.lock);
    auto key = std::make_tuple(source.get(), shaper.get(), scale);
    auto it = s.byFace.find(key);
    if (it != s.byFace.end()) return it->second.second;
    if (s.byFace.size() >= kMostSharedShapes) s.byFace.clear();
    auto cache = std::make_shared<ShapeCache>();
    s.byFace.emplace(key, std::make_pair(source, cache));
    return cache;
}

std::shared_ptr<const MeasuredFont> Measure(const LOGFONTW& lf, int dpiY)
{
    (void)dpiY;  // sizes are in pixels already; the resolution is the key of the caches only
    auto m = std::make_shared<MeasuredFont>();
    std::tie(m->source, m->shaper) = Resolve(lf);
    FaceInfo face = m->source ? m->source->Face() : FaceInfo();
    double units = face.unitsPerEm > 0 ? face.unitsPerEm : 1000;
    double cellUnits = std::max(1, face.ascender - face.descender);
    double em = lf.lfHeight < 0   ? -double(lf.lfHeight)
                : lf.lfHeight > 0 ? lf.lfHeight * units / cellUnits
                                  : 16 * units / cellUnits;
    m->scale = em / units;
    // What a text's shape depends on: the face, its shaping data and the scale.
    if (m->source) m->shaped = ShapesOf(m->source, m->shaper, m->scale);
    TEXTMETRICW& tm = m->metrics;
    tm.tmAscent = LONG(std::lround(face.ascender * m->scale));
    if (lf.lfHeight > 0) {
        tm.tmHeight = lf.lfHeight;
        tm.tmDescent = tm.tmHeight - tm.tmAscent;
    } else {
        tm.tmDescent = LONG(std::lround(-face.descender * m->scale));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
    }
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(em)));
    tm.tmExternalLeading = LONG(std::lround(face.lineGap * m->scale));
    tm.tmAveCharWidth = std::max<LONG>(1, LONG(std::lround(face.averageWidth * m->scale)));
    tm.tmMaxCharWidth = std::max<LONG>(1, LONG(std::lround(face.maxAdvance * m->scale)));
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : (face.bold ? FW_BOLD : FW_NORMAL);
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = dpiY > 0 ? dpiY : 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // As on Windows, the low bit means a variable pitch; the high nibble is the face's family.
    tm.tmPitchAndFamily = BYTE((face.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                               (face.trueType ? TMPF_TRUETYPE : 0) | face.family);
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? 0 : lf.lfCharSet;
    return m;
}

}  // namespace

LONG MeasuredFont::Advance(char32_t c) const
{
    if (!source) return LONG(std::lround(metrics.tmHeight / 2.0));
    return LONG(std::lround(source->Advance(source->GlyphOf(c)) * scale));
}

char32_t CodePointAt(std::u16string_view text, size_t i, size_t* units)
{
    const char32_t c = text[i];
    *units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        *units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return c;
}

namespace {

// The positions of a laid-out text once its glyphs are placed: the width, and where the code units inside a
// cluster start (where their cluster does).
void FinishLayout(ShapedText* s, LONG width)
{
    const size_t n = s->at.size() - 1;
    s->starts[0] = s->starts[n] = true;
    s->at[n] = width;
    for (size_t i = 1; i < n; ++i)
        if (!s->starts[i]) s->at[i] = s->at[i - 1];
}

ShapedText EmptyLayout(size_t n)
{
    ShapedText s;
    s.at.assign(n + 1, 0);
    s.starts.assign(n + 1, false);
    return s;
}

}  // namespace

ShapedText MeasuredFont::Shape(std::u16string_view text) const
{
    // Labels are short; a long text is shaped each time rather than kept.
    constexpr size_t kLongest = 256, kMostTexts = 1024;
    const bool keep = text.size() <= kLongest && this->shaped;
    if (keep) {
        std::lock_guard<std::mutex> guard(this->shaped->lock);
        auto it = this->shaped->texts.find(std::u16string(text));
        if (it != this->shaped->texts.end()) return it->second;
    }
    ShapedText s = ShapeNow(text);
    if (keep) {
        std::lock_guard<std::mutex> guard(this->shaped->lock);
        if (this->shaped->texts.size() >= kMostTexts) this->shaped->texts.clear();
        this->shaped->texts.emplace(text, s);
    }
    return s;
}

ShapedText MeasuredFont::ShapeNow(std::u16string_view text) const
{
    std::vector<ShapedGlyph> shaped;
    if (source && shaper) shaped = shaper->Shape(text);
    if (shaped.empty()) return Unshaped(text, nullptr);
    const size_t n = text.size();
    ShapedText s = EmptyLayout(n);
    s.glyphs.reserve(shaped.size());
    LONG pen = 0;
    for (const ShapedGlyph& g : shaped) {
        // Left to right, the clusters come in the order of the text; the first glyph of each says where its
        // characters start.
        const size_t cluster = std::min<size_t>(g.cluster, n - 1);
        if (!s.starts[cluster]) {
            s.starts[cluster] = true;
            s.at[cluster] = pen;
        }
        s.glyphs.push_back(
            {HGLYPH(g.glyph), pen + LONG(std::lround(g.dx * scale)), -LONG(std::lround(g.dy * scale))});
        pen += LONG(std::lround(g.advance * scale));
    }
    FinishLayout(&s, pen);
    return s;
}

ShapedText MeasuredFont::Unshaped(std::u16string_view text, const INT* dx) const
{
    ShapedText s = EmptyLayout(text.size());
    LONG pen = 0;
    for (size_t i = 0, units = 1; i < text.size(); i += units) {
        const char32_t c = CodePointAt(text, i, &units);
        s.starts[i] = true;
        s.at[i] = pen;
        s.glyphs.push_back({source ? source->GlyphOf(c) : 0, pen, 0});
        if (!dx) pen += Advance(c);
        else
            for (size_t k = 0; k < units; ++k) pen += dx[i + k];
    }
    FinishLayout(&s, pen);
    return s;
}

LONG MeasuredFont::Width(std::u16string_view text) const { return text.empty() ? 0 : Shape(text).Width(); }

std::shared_ptr<const MeasuredFont> MeasureFont(HGDIOBJ font, int dpiY)
{
    auto v = reinterpret_cast<uintptr_t>(font);
    if (v >= kStockBase && v < kStockBase + kStockCount) {
        auto s = StockObject(int(v - kStockBase));
        if (!s || s->kind != Kind::Font) return nullptr;
        std::lock_guard<std::mutex> guard(g_stockLock);
        auto& slot = g_stockMeasures[{int(v - kStockBase), dpiY}];
        if (!slot) slot = Measure(s->font, dpiY);
        return slot;
    }
    LOGFONTW lf{};
    {
        Objects& t = ObjectTable();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.live.find(v);
        if (it == t.live.end() || it->second.kind != Kind::Font) return nullptr;
        if (auto m = it->second.measured.find(dpiY); m != it->second.measured.end()) return m->second;
        lf = it->second.font;
    }
    // Matched outside the lock: the registry and fontconfig take their time.
    auto measured = Measure(lf, dpiY);
    Objects& t = ObjectTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.live.find(v);
    if (it != t.live.end()) it->second.measured[dpiY] = measured;
    return measured;
}

std::shared_ptr<const MeasuredFont> ContextFont(HDC hdc)
{
    HGDIOBJ font = nullptr;
    if (!SelectedObject(hdc, Slot::Font, &font)) return nullptr;
    int dpi = ContextDpiY(hdc);
    std::shared_ptr<const MeasuredFont> m = font ? MeasureFont(font, dpi) : nullptr;
    // A font deleted while selected: the context measures with its stock font again.
    return m ? m : MeasureFont(reinterpret_cast<HGDIOBJ>(kStockBase + SYSTEM_FONT), dpi);
}

bool DialogBaseUnits(HFONT font, int dpiY, SIZE* units)
{
    auto m = MeasureFont(font, dpiY);
    if (!m) return false;
    // The letters' own advances, unkerned, as GDI's extents give them on Windows: dialog units (and every item
    // rectangle of a template) stay what they are there.
    LONG letters = 0;
    for (char32_t c = U'a'; c <= U'z'; ++c) letters += m->Advance(c) + m->Advance(c - U'a' + U'A');
    units->cx = (letters / 26 + 1) / 2;
    units->cy = m->metrics.tmHeight;
    return true;
}

bool FontRecord(HGDIOBJ font, LOGFONTW* out)
{
    Objects& t = ObjectTable();
    std::lock_guard<std::mutex> guard(t.lock);
    Object copy;
    Object* o = FindObject(t, font, &copy);
    if (!o || o->kind != Kind::Font) return false;
    *out = o->font;
    return true;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm)
{
    auto m = ContextFont(hdc);
    if (!m || !lptm) {
        SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *lptm = m->metrics;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl)
{
    if (c < 0 || !psizl || (c > 0 && !lpString)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto m = ContextFont(hdc);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    psizl->cx = c ? m->Width(std::u16string_view(lpString, size_t(c))) : 0;
    psizl->cy = m->metrics.tmHeight;
    return TRUE;
}

namespace {

// One line of DrawTextW's layout: its text (mnemonic marks removed, tabs kept), where it starts in the shown
// text, and its width.
struct Line {
    std::u16string text;
    size_t start = 0;
    LONG width = 0;
};

LONG TabStop(const MeasuredFont& m, UINT format)
{
    const int tabChars = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : 8;
    return std::max<LONG>(1, (tabChars ? tabChars : 8) * m.metrics.tmAveCharWidth);
}

// Calls put(segment, x) for each run between tabs, x where it starts; answers the line's width.
template <typename F>
LONG ForEachTabRun(const MeasuredFont& m, std::u16string_view text, UINT format, F&& put)
{
    if (!(format & DT_EXPANDTABS)) {
        put(text, 0);
        return m.Width(text);
    }
    const LONG stop = TabStop(m, format);
    LONG x = 0;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\t') {
            put(text.substr(start, i - start), x);
            x += m.Width(text.substr(start, i - start));
            if (i < text.size()) x = (x / stop + 1) * stop;
            start = i + 1;
        }
    }
    return x;
}

LONG LineWidth(const MeasuredFont& m, std::u16string_view text, UINT format)
{
    return ForEachTabRun(m, text, format, [](std::u16string_view, LONG) {});
}

// The text as shown: "&&" is a '&', a single '&' marks the next character and is not shown; *mark is the shown
// position of the last marked character (npos for none).
std::u16string WithoutPrefixes(std::u16string_view text, size_t* mark)
{
    std::u16string out;
    *mark = std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size()) {
            if (text[i + 1] != u'&') *mark = out.size();
            out.push_back(text[++i]);
        }
    }
    return out;
}

// Breaks one paragraph into lines no wider than `limit` after spaces; a word wider than that stays whole, or is
// broken between characters with DT_EDITCONTROL. The paragraph is shaped once and the breaks are chosen from
// its positions, so a long text costs time in proportion to its length (tabs, whose width depends on the
// line's start, are measured per line). Each line is then measured by itself: without the kerning across its
// break it can come out wider, and then gives back its last word.
void Wrap(const MeasuredFont& m, const std::u16string& para, size_t offset, LONG limit, UINT format,
          std::vector<Line>* out)
{
    const ShapedText shaped = m.Shape(para);
    const bool tabs = (format & DT_EXPANDTABS) && para.find(u'\t') != std::u16string::npos;
    auto trimmed = [&](size_t a, size_t b) {
        while (b > a && para[b - 1] == u' ') --b;
        return b;
    };
    auto part = [&](size_t a, size_t b) { return std::u16string_view(para.data() + a, b - a); };
    auto width = [&](size_t a, size_t b) {
        b = trimmed(a, b);
        return tabs ? LineWidth(m, part(a, b), format) : shaped.at[b] - shaped.at[a];
    };
    auto nextCluster = [&](size_t i) {
        do ++i;
        while (i < para.size() && !shaped.starts[i]);
        return i;
    };
    size_t start = 0;
    std::vector<size_t> fits;  // the ends of the words that fit on the line, in order
    do {
        fits.clear();
        size_t fit = std::u16string::npos, end = start;
        while (end < para.size()) {
            size_t wordEnd = end;
            while (wordEnd < para.size() && para[wordEnd] == u' ') ++wordEnd;
            while (wordEnd < para.size() && para[wordEnd] != u' ') ++wordEnd;
            if (width(start, wordEnd) <= limit) {
                fit = end = wordEnd;
                fits.push_back(fit);
                continue;
            }
            if (fit == std::u16string::npos) {
                // The first word alone is too wide.
                fit = wordEnd;
                if (format & DT_EDITCONTROL) {
                    fit = nextCluster(start);
                    while (fit < wordEnd && width(start, nextCluster(fit)) <= limit) fit = nextCluster(fit);
                }
            }
            break;
        }
        if (fit == std::u16string::npos) fit = para.size();
        size_t last = trimmed(start, fit);
        LONG lineWidth = LineWidth(m, part(start, last), format);
        while (lineWidth > limit && fits.size() > 1) {
            fits.pop_back();
            fit = fits.back();
            last = trimmed(start, fit);
            lineWidth = LineWidth(m, part(start, last), format);
        }
        out->push_back({para.substr(start, last - start), offset + start, lineWidth});
        start = fit;
        while (start < para.size() && para[start] == u' ') ++start;
    } while (start < para.size());
}

// The length of the longest start of `text`, cut between character clusters, that is at most `limit` wide
// with `after` drawn behind it. The text is shaped once; its positions hold the kerning across the cut and
// lack the kerning before `after`, so the last candidates are measured whole (a few at most: a long line
// costs time in proportion to its length).
size_t FittingStart(const MeasuredFont& m, std::u16string_view text, std::u16string_view after, LONG limit)
{
    const ShapedText shaped = m.Shape(text);
    const LONG tail = m.Width(after);
    size_t keep = text.size();
    auto back = [&] {
        do --keep;
        while (keep > 0 && !shaped.starts[keep]);
    };
    while (keep > 0 && shaped.at[keep] + tail > limit) back();
    for (int tries = 0; keep > 0 && tries < 4; ++tries) {
        std::u16string whole(text.substr(0, keep));
        whole += after;
        if (m.Width(whole) <= limit) break;
        back();
    }
    return keep;
}

// A line cut to fit `limit` with "..." as the ellipsis format asks: at its end (DT_END_ELLIPSIS), after its
// last whole word that fits (DT_WORD_ELLIPSIS), or in the middle keeping what follows the last backslash
// (DT_PATH_ELLIPSIS). Lines that fit are kept.
void Ellipsize(const MeasuredFont& m, Line* line, LONG limit, UINT format)
{
    if (line->width <= limit) return;
    const std::u16string dots = u"...";
    std::u16string& t = line->text;
    if (format & DT_PATH_ELLIPSIS) {
        const size_t slash = t.rfind(u'\\');
        const std::u16string tail = slash == std::u16string::npos ? std::u16string() : t.substr(slash);
        std::u16string head = t.substr(0, t.size() - tail.size());
        head.resize(FittingStart(m, head, dots + tail, limit));
        t = head + dots + tail;
    } else {
        size_t keep = FittingStart(m, t, dots, limit);
        if ((format & DT_WORD_ELLIPSIS) && !(format & DT_END_ELLIPSIS)) {
            // Back to the end of a word, when one fits.
            size_t word = keep;
            while (word > 0 && t[word - 1] != u' ' && word < t.size() && t[word] != u' ') --word;
            if (word > 0) keep = word;
            while (keep > 0 && t[keep - 1] == u' ') --keep;
        }
        t = t.substr(0, keep) + dots;
    }
    line->width = m.Width(t);
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    if (!lprc || (!lpchText && cchText != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto m = ContextFont(hdc);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::u16string_view raw;
    if (cchText < 0) raw = lpchText ? std::u16string_view(lpchText) : std::u16string_view();
    else raw = std::u16string_view(lpchText ? lpchText : u"", size_t(cchText));
    size_t mark = std::u16string::npos;
    std::u16string text = (format & DT_NOPREFIX) ? std::u16string(raw) : WithoutPrefixes(raw, &mark);
    std::vector<std::pair<std::u16string, size_t>> paragraphs;
    if (format & DT_SINGLELINE) {
        paragraphs.emplace_back(text, 0);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\r' || text[i] == u'\n') {
                paragraphs.emplace_back(text.substr(start, i - start), start);
                if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
                start = i + 1;
            }
        }
    }
    std::vector<Line> lines;
    const LONG limit = lprc->right - lprc->left;
    for (const auto& [para, offset] : paragraphs) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) Wrap(*m, para, offset, limit, format, &lines);
        else lines.push_back({para, offset, LineWidth(*m, para, format)});
    }
    const bool ellipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    if (ellipsis)
        for (Line& line : lines) Ellipsize(*m, &line, limit, format);
    const LONG lineHeight = m->metrics.tmHeight + ((format & DT_EXTERNALLEADING) ? m->metrics.tmExternalLeading : 0);
    LONG width = 0;
    for (const auto& line : lines) width = std::max(width, line.width);
    const LONG height = lineHeight * LONG(lines.size());
    if (format & DT_CALCRECT) {
        if (!ellipsis || width < limit) lprc->right = lprc->left + width;
        lprc->bottom = lprc->top + height;
        return height;
    }
    // Where the text starts: a single line centred or at the bottom of the rectangle.
    LONG top = lprc->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) top = lprc->top + (lprc->bottom - lprc->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) top = lprc->bottom - lineHeight;
    }
    DrawState state;
    // While a path is open the lines add their outlines to it (clipping does not apply to a path), also on a
    // context without pixels.
    if (ReadDrawState(hdc, &state) && (state.target || state.pathOpen)) {
        const bool inPath = state.pathOpen;
        const int saved = inPath ? 0 : SaveDC(hdc);
        if (!inPath && !(format & DT_NOCLIP))
            IntersectClipRect(hdc, lprc->left, lprc->top, lprc->right, lprc->bottom);
        LONG y = top;
        for (const Line& line : lines) {
            const LONG x = (format & DT_CENTER)  ? lprc->left + (limit - line.width) / 2
                           : (format & DT_RIGHT) ? lprc->right - line.width
                                                 : lprc->left;
            // The marked character, when it is on this line and was not cut away.
            LONG from = 0, to = 0;
            const bool marked = mark != std::u16string::npos && !(format & DT_HIDEPREFIX) && mark >= line.start &&
                                mark < line.start + line.text.size() && line.text[mark - line.start] != u'\t';
            ForEachTabRun(*m, line.text, format, [&](std::u16string_view run, LONG at) {
                const size_t runStart = size_t(run.data() - line.text.data());
                if (marked && mark - line.start >= runStart && mark - line.start < runStart + run.size()) {
                    // Under the marked letter where the shaped run puts it, as wide as the letter's own advance.
                    const size_t k = mark - line.start - runStart;
                    size_t units = 1;
                    from = at + m->Shape(run).at[k];
                    to = from + m->Advance(CodePointAt(run, k, &units));
                }
                if (!(format & DT_PREFIXONLY)) DrawTextRun(hdc, x + at, y, run, 0, 0);
            });
            if (to > from) DrawTextRun(hdc, x, y, u"", from, to);
            y += lineHeight;
        }
        if (!inPath) RestoreDC(hdc, saved);
    }
    // With a centred or bottom line, the bottom of the text from the rectangle's top.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return top - lprc->top + height;
    return height;
}
