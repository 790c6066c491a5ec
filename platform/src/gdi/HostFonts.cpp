#include "gdi/HostFonts.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "gdi/DrawLibraries.h"
#include "gdi/FaceFamily.h"
#include "qvplatform/Platform.h"

namespace qvp::gdi {
namespace {

constexpr char kFirstLine[] = "qv host fonts 2";
// Bounds of the kept file, which is read as outside input: anything past them, or any line that does not parse,
// and the whole file is ignored.
constexpr size_t kMostFileBytes = size_t(16) << 20;
constexpr size_t kMostFaces = 65536;
constexpr size_t kMostChoices = 1024;
constexpr size_t kMostSources = 65536;
constexpr size_t kMostConfigBytes = size_t(1) << 20;  // a configuration file read for the paths it names

// What a path was when the answers were made: the same type, times, size and inode later mean the same contents, as
// far as fontconfig's own caches can tell.
struct Stamp {
    char kind = '-';  // 'f' a file, 'd' a folder, 'o' anything else, '-' nothing there (or not reachable)
    int64_t modified = 0, changed = 0, size = 0;
    uint64_t inode = 0;
    bool operator==(const Stamp&) const = default;
};

struct Source {
    std::string path;
    Stamp stamp;
    bool operator==(const Source&) const = default;
};

Stamp StampOf(const std::string& path)
{
    struct stat st {};
    Stamp s;
    if (stat(path.c_str(), &st) != 0) return s;
    s.kind = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : 'o';
    s.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.size = int64_t(st.st_size);
    s.inode = uint64_t(st.st_ino);
    return s;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Everything outside the files that changes what fontconfig reads or answers: its version, the variables it and
// its configuration read, the locale (the default language of a match), the program (a rule may test it) and the
// user.
std::string Context()
{
    std::string context = "fontconfig " + std::to_string(DrawLib().FcGetVersion()) + "\n";
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    context += "program " + (n > 0 ? std::string(exe, size_t(n)) : std::string()) + "\n";
    context += "user " + std::to_string(geteuid()) + "\n";
    for (const char* name :
         {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG", "FC_PRGNAME", "HOME",
          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(name);
        context += std::string(name) + (value ? "=" + std::string(value) : std::string(" unset")) + "\n";
    }
    return context;
}

std::vector<std::string> Strings(FcStrList* list)
{
    std::vector<std::string> out;
    if (!list) return out;
    while (FcChar8* s = DrawLib().FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
    DrawLib().FcStrListDone(list);
    return out;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The paths an <include> or <dir> element of a configuration file may stand for, as fontconfig resolves them;
// false when it cannot be told (an attribute, an entity or a form not covered here).
// Reads `size` bytes from the start of an open file into `text`; false when the file gives fewer.
bool ReadWhole(int fd, size_t size, std::string* text)
{
    text->resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, text->data() + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    return done == size;
}

bool ElementPaths(const std::string& file, const std::string& attributes, std::string name, bool include,
                  std::set<std::string>* paths)
{
    name = Trimmed(name);
    if (name.empty() || name.find('&') != std::string::npos) return false;
    std::string prefix;
    if (const size_t at = attributes.find("prefix="); at != std::string::npos) {
        const size_t open = at + 7;
        if (open >= attributes.size() || (attributes[open] != '"' && attributes[open] != '\'')) return false;
        const size_t close = attributes.find(attributes[open], open + 1);
        if (close == std::string::npos) return false;
        prefix = attributes.substr(open + 1, close - open - 1);
    }
    const std::string home = Env("HOME");
    if (prefix == "xdg") {
        const std::string xdg = Env(include ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
        if (!xdg.empty()) {
            paths->insert(xdg + "/" + name);
            return true;
        }
        if (home.empty()) return false;
        paths->insert(home + (include ? "/.config/" : "/.local/share/") + name);
        return true;
    }
    if (!prefix.empty() && prefix != "default") return false;
    if (name[0] == '~') {
        if (home.empty()) return false;
        paths->insert(home + name.substr(1));
        return true;
    }
    if (name[0] == '/') {
        paths->insert(name);
        return true;
    }
    if (!include) return false;
    // A relative include is looked for along the configuration path; the including file's folder is taken too.
    std::string list = Env("FONTCONFIG_PATH");
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) paths->insert(list.substr(start, end - start) + "/" + name);
        start = end + 1;
    }
    paths->insert("/etc/fonts/" + name);
    if (const std::string folder = Parent(file); !folder.empty()) paths->insert(folder + "/" + name);
    return true;
}

// Adds the paths a configuration file includes or names as font folders; false when it cannot be read whole or a
// path cannot be told. A folder is taken as it is.
bool ScanConfigFile(const std::string& file, std::set<std::string>* paths)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return true;  // a folder of configuration files: fontconfig names each file it read of it as well
    }
    const bool ok = S_ISREG(st.st_mode) && size_t(st.st_size) <= kMostConfigBytes &&
                    ReadWhole(fd, size_t(st.st_size), &text);
    close(fd);
    if (!ok) return false;
    for (const bool include : {true, false}) {
        const std::string open = include ? "<include" : "<dir", close = include ? "</include>" : "</dir>";
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            const size_t after = at + open.size();
            if (after >= text.size()) return false;
            const char next = text[after];
            if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n' && next != '/')
                continue;  // another element (<dirs>, <directory>…)
            const size_t tagEnd = text.find('>', after);
            if (tagEnd == std::string::npos) return false;
            if (text[tagEnd - 1] == '/') continue;  // an empty element names nothing
            const size_t end = text.find(close, tagEnd);
            if (end == std::string::npos) return false;
            if (!ElementPaths(file, text.substr(after, tagEnd - after), text.substr(tagEnd + 1, end - tagEnd - 1),
                              include, paths))
                return false;
        }
    }
    return true;
}

// What the answers of a loaded configuration came from, stamped now; nothing when that cannot be told.
std::optional<std::vector<Source>> SourcesOf(FcConfig* config)
{
    if (!Env("FONTCONFIG_SYSROOT").empty()) return std::nullopt;
    const std::vector<std::string> files = Strings(DrawLib().FcConfigGetConfigFiles(config));
    if (files.empty()) return std::nullopt;
    std::set<std::string> paths;
    for (const std::string& file : files) {
        if (file.empty() || file[0] != '/') return std::nullopt;
        paths.insert(file);
        paths.insert(Parent(file));
        if (!ScanConfigFile(file, &paths)) return std::nullopt;
    }
    for (const std::string& dir : Strings(DrawLib().FcConfigGetConfigDirs(config))) paths.insert(dir);
    for (const std::string& dir : Strings(DrawLib().FcConfigGetFontDirs(config))) paths.insert(dir);
    if (paths.size() > kMostSources) return std::nullopt;
    std::vector<Source> sources;
    sources.reserve(paths.size());
    for (const std::string& path : paths) {
        if (path.empty() || path.find_first_of("\t\n\r") != std::string::npos) return std::nullopt;
        sources.push_back({path, StampOf(path)});
    }
    return sources;
}

bool Unchanged(const std::vector<Source>& sources)
{
    for (const Source& s : sources)
        if (!(StampOf(s.path) == s.stamp)) return false;
    return true;
}

// Fields are separated by tabs; a field's '%', tab, line feed and carriage return are written as %XX.
std::string Escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char digits[] = "0123456789ABCDEF";
            out += '%';
            out += digits[(unsigned char)c >> 4];
            out += digits[(unsigned char)c & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescaped(std::string_view text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) return false;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (ec != std::errc() || end != text.data() + i + 3) return false;
        out->push_back(char(value));
        i += 2;
    }
    return true;
}

template <typename Number>
bool NumberOf(std::string_view text, Number* out)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

using ChoiceKey = std::tuple<std::string, int, bool>;

struct Choice {
    std::optional<ChosenFace> face;
    bool asked = false;  // answered by fontconfig in this process, not read from the file
};

// What one read of the file holds.
struct Kept {
    std::string context;
    std::vector<Source> sources;
    bool listed = false;
    std::vector<ListedFace> faces;
    std::map<ChoiceKey, std::optional<ChosenFace>> choices;
};

std::string FileText(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && size_t(st.st_size) <= kMostFileBytes) {
        if (!ReadWhole(fd, size_t(st.st_size), &text)) text.clear();
    }
    close(fd);
    return text;
}

// The file's answers, or nothing when it is missing, damaged or past a bound.
std::optional<Kept> Parse(const std::string& text)
{
    if (text.empty() || text.back() != '\n') return std::nullopt;
    Kept kept;
    size_t lines = 0, start = 0;
    bool ended = false, first = true;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (ended) return std::nullopt;  // nothing after the end
        if (first) {
            if (line != kFirstLine) return std::nullopt;
            first = false;
            ++lines;
            continue;
        }
        const std::vector<std::string_view> f = Fields(line);
        if (f[0] == "context" && f.size() == 2 && kept.context.empty()) {
            if (!Unescaped(f[1], &kept.context) || kept.context.empty()) return std::nullopt;
        } else if (f[0] == "source" && f.size() == 7) {
            Source s;
            if (f[1].size() != 1 || std::string_view("fdo-").find(f[1][0]) == std::string_view::npos ||
                !NumberOf(f[2], &s.stamp.modified) || !NumberOf(f[3], &s.stamp.changed) ||
                !NumberOf(f[4], &s.stamp.size) || !NumberOf(f[5], &s.stamp.inode) || !Unescaped(f[6], &s.path) ||
                s.path.empty() || s.path[0] != '/' || kept.sources.size() >= kMostSources)
                return std::nullopt;
            s.stamp.kind = f[1][0];
            kept.sources.push_back(std::move(s));
        } else if (f[0] == "listed" && f.size() == 1) {
            kept.listed = true;
        } else if (f[0] == "face" && f.size() == 10) {
            ListedFace face;
            int outline = 0;
            if (!Unescaped(f[1], &face.family) || !Unescaped(f[2], &face.style) || !Unescaped(f[3], &face.fullName) ||
                !Unescaped(f[4], &face.format) || !NumberOf(f[5], &face.weight) || !NumberOf(f[6], &face.slant) ||
                !NumberOf(f[7], &face.spacing) || !NumberOf(f[8], &outline) || outline < 0 || outline > 1 ||
                !NumberOf(f[9], &face.familyClass) || (face.familyClass & ~0xF0) != 0 ||
                kept.faces.size() >= kMostFaces)
                return std::nullopt;
            face.outline = outline == 1;
            kept.faces.push_back(std::move(face));
        } else if (f[0] == "choice" && (f.size() == 5 || f.size() == 8)) {
            std::string family;
            int weight = 0, italic = 0, found = 0;
            if (!Unescaped(f[1], &family) || !NumberOf(f[2], &weight) || !NumberOf(f[3], &italic) || italic < 0 ||
                italic > 1 || !NumberOf(f[4], &found) || found != (f.size() == 8 ? 1 : 0) ||
                kept.choices.size() >= kMostChoices)
                return std::nullopt;
            std::optional<ChosenFace> face;
            if (found) {
                face.emplace();
                if (!Unescaped(f[5], &face->file) || face->file.empty() || face->file[0] != '/' ||
                    !NumberOf(f[6], &face->index) || face->index < 0 || !Unescaped(f[7], &face->family))
                    return std::nullopt;
            }
            if (!kept.choices.emplace(ChoiceKey{family, weight, italic == 1}, std::move(face)).second)
                return std::nullopt;
        } else if (f[0] == "end" && f.size() == 2) {
            size_t count = 0;
            if (!NumberOf(f[1], &count) || count != lines) return std::nullopt;
            ended = true;
        } else {
            return std::nullopt;
        }
        ++lines;
    }
    if (!ended || kept.context.empty() || kept.sources.empty()) return std::nullopt;
    if (!kept.listed && !kept.faces.empty()) return std::nullopt;
    // A chosen face lies in one of the font folders the answers came from.
    std::set<std::string> folders;
    for (const Source& s : kept.sources)
        if (s.stamp.kind == 'd') folders.insert(s.path);
    for (const auto& [key, face] : kept.choices)
        if (face && !folders.count(Parent(face->file))) return std::nullopt;
    return kept;
}

std::string Format(const std::string& context, const std::vector<Source>& sources, bool listed,
                   const std::vector<ListedFace>& faces, const std::map<ChoiceKey, Choice>& choices)
{
    std::string out = std::string(kFirstLine) + "\n";
    size_t lines = 1;
    out += "context\t" + Escaped(context) + "\n";
    ++lines;
    for (const Source& s : sources) {
        out += "source\t" + std::string(1, s.stamp.kind) + "\t" + std::to_string(s.stamp.modified) + "\t" +
               std::to_string(s.stamp.changed) + "\t" + std::to_string(s.stamp.size) + "\t" +
               std::to_string(s.stamp.inode) + "\t" + Escaped(s.path) + "\n";
        ++lines;
    }
    if (listed) {
        out += "listed\n";
        ++lines;
        for (const ListedFace& f : faces) {
            out += "face\t" + Escaped(f.family) + "\t" + Escaped(f.style) + "\t" + Escaped(f.fullName) + "\t" +
                   Escaped(f.format) + "\t" + std::to_string(f.weight) + "\t" + std::to_string(f.slant) + "\t" +
                   std::to_string(f.spacing) + "\t" + (f.outline ? "1" : "0") + "\t" + std::to_string(f.familyClass) +
                   "\n";
            ++lines;
        }
    }
    for (const auto& [key, choice] : choices) {
        out += "choice\t" + Escaped(std::get<0>(key)) + "\t" + std::to_string(std::get<1>(key)) + "\t" +
               (std::get<2>(key) ? "1" : "0");
        if (choice.face)
            out += "\t1\t" + Escaped(choice.face->file) + "\t" + std::to_string(choice.face->index) + "\t" +
                   Escaped(choice.face->family) + "\n";
        else out += "\t0\n";
        ++lines;
    }
    out += "end\t" + std::to_string(lines) + "\n";
    return out;
}

// Writes the file through a temporary one renamed into place; a failure leaves the old file (or none).
void WriteFile(const std::string& path, const std::string& text)
{
    // The folder is made inside an existing one only: a root that is gone is not made again.
    if (mkdir(Parent(path).c_str(), 0755) != 0 && errno != EEXIST) return;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == text.size() && fchmod(fd, 0644) == 0;
    close(fd);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

}  // namespace

struct HostFontAnswers::State {
    std::string (*pathOf)() = nullptr;
    bool started = false;
    std::string context;  // of this process
    // The file's when its sources were unchanged at the start, or else (once fontconfig was asked) those of the
    // configuration fontconfig loaded. Empty: none known, and nothing is written.
    std::vector<Source> sources;
    bool fromFile = false;       // the sources and the answers not asked came from the file
    bool tookFile = false;       // answers were taken from the file at the start
    bool asked = false;          // fontconfig's configuration was loaded for these answers
    bool listed = false;         // faces holds the list
    bool facesFromFile = false;  // and it came from the file
    bool facesStale = false;     // the file it came from no longer holds: it is listed anew for writing
    std::vector<ListedFace> faces;
    std::map<ChoiceKey, Choice> choices;

    std::string Path() const
    {
        try {
            return pathOf ? pathOf() : std::string();
        } catch (...) {
            return {};
        }
    }

    // Reads the kept file once.
    void Start()
    {
        if (started) return;
        started = true;
        context = Context();
        const std::string path = Path();
        if (path.empty()) return;
        std::optional<Kept> kept = Parse(FileText(path));
        if (!kept || kept->context != context || !Unchanged(kept->sources)) return;
        fromFile = tookFile = true;
        sources = std::move(kept->sources);
        if (kept->listed) {
            listed = facesFromFile = true;
            faces = std::move(kept->faces);
        }
        for (auto& [key, face] : kept->choices) choices[key] = Choice{std::move(face), false};
    }

    // Drops the answers that came from the file.
    void ForgetFileAnswers()
    {
        for (auto it = choices.begin(); it != choices.end();)
            it = it->second.asked ? std::next(it) : choices.erase(it);
        facesStale = facesFromFile;
        fromFile = false;
    }

    // fontconfig's configuration is loaded (its current one, which it keeps for the process): the answers
    // written from now on are of its sources. When those are not the file's, the file's answers go.
    void AskFontconfig()
    {
        if (asked) return;
        asked = true;
        FcConfig* config = DrawLib().FcConfigGetCurrent();
        std::optional<std::vector<Source>> now = config ? SourcesOf(config) : std::nullopt;
        if (!(fromFile && now && *now == sources)) ForgetFileAnswers();
        fromFile = false;
        sources = now ? std::move(*now) : std::vector<Source>();
    }

    void Save()
    {
        const std::string path = Path();
        if (path.empty() || sources.empty() || !asked) return;
        const std::vector<ListedFace> fresh = listed && facesStale ? ListFontFaces(nullptr)
                                                                   : std::vector<ListedFace>();
        WriteFile(path, Format(context, sources, listed, facesStale ? fresh : faces, choices));
    }
};

HostFontAnswers::HostFontAnswers(std::string (*path)()) : s_(std::make_unique<State>()) { s_->pathOf = path; }

HostFontAnswers::~HostFontAnswers() = default;

const std::vector<ListedFace>& HostFontAnswers::Faces()
{
    State& a = *s_;
    if (a.listed || !BaseLibrariesReady()) return a.faces;
    a.Start();
    if (a.listed) return a.faces;
    a.faces = ListFontFaces(nullptr);
    a.listed = true;
    a.AskFontconfig();
    a.Save();
    return a.faces;
}

std::optional<ChosenFace> HostFontAnswers::Choose(const std::string& family, int weight, bool italic)
{
    State& a = *s_;
    if (!BaseLibrariesReady()) return std::nullopt;
    a.Start();
    const ChoiceKey key{family, weight, italic};
    if (auto it = a.choices.find(key); it != a.choices.end()) return it->second.face;
    std::optional<ChosenFace> face = ChooseFontFace(nullptr, family, weight, italic);
    a.AskFontconfig();
    if (!a.listed) {
        // The file holds the list too, for the next process that enumerates.
        a.faces = ListFontFaces(nullptr);
        a.listed = true;
    }
    if (a.choices.size() >= kMostChoices) a.choices.clear();
    a.choices[key] = Choice{face, true};
    a.Save();
    return face;
}

void HostFontAnswers::Doubt()
{
    State& a = *s_;
    const bool sourcesFromFile = a.fromFile;
    a.ForgetFileAnswers();
    if (sourcesFromFile) a.sources.clear();  // taken anew from fontconfig when it is asked
}

bool HostFontAnswers::FromFile() const { return s_->tookFile; }

bool HostFontAnswers::AskedFontconfig() const { return s_->asked; }

namespace {

struct ProcessAnswers {
    std::mutex lock;
    HostFontAnswers answers{&HostFontAnswersPath};
};

ProcessAnswers& Process()
{
    static auto* p = new ProcessAnswers;  // never destroyed: fonts may be asked for at exit
    return *p;
}

}  // namespace

bool FontconfigReady() { return BaseLibrariesReady(); }

std::vector<ListedFace> ListFontFaces(FcConfig* config)
{
    std::vector<ListedFace> faces;
    const DrawFunctions& fc = DrawLib();
    FcPattern* all = fc.FcPatternCreate();
    FcObjectSet* objects = fc.FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT,
                                               FC_SPACING, FC_OUTLINE, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = all && objects ? fc.FcFontList(config, all, objects) : nullptr;
    auto text = [&](FcPattern* p, const char* object) {
        FcChar8* value = nullptr;
        return fc.FcPatternGetString(p, object, 0, &value) == FcResultMatch && value
                   ? std::string(reinterpret_cast<const char*>(value))
                   : std::string();
    };
    auto integer = [&](FcPattern* p, const char* object, int fallback) {
        int value = 0;
        return fc.FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : fallback;
    };
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        ListedFace face;
        face.family = text(p, FC_FAMILY);
        face.style = text(p, FC_STYLE);
        face.fullName = text(p, FC_FULLNAME);
        face.format = text(p, FC_FONTFORMAT);
        face.weight = integer(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
        face.slant = integer(p, FC_SLANT, FC_SLANT_ROMAN);
        face.spacing = integer(p, FC_SPACING, FC_PROPORTIONAL);
        FcBool outline = FcTrue;
        fc.FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
        face.outline = outline != FcFalse;
        // The family class is in the face's own tables, which fontconfig does not list: each file is opened once
        // here, when the listing is asked of fontconfig, and the kept answers hold it afterwards.
        face.familyClass = FamilyClassOfFile(text(p, FC_FILE), integer(p, FC_INDEX, 0));
        // Listed with its file, a face that two files hold comes twice: it is kept once, where it first came.
        if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(std::move(face));
    }
    if (set) fc.FcFontSetDestroy(set);
    if (objects) fc.FcObjectSetDestroy(objects);
    if (all) fc.FcPatternDestroy(all);
    return faces;
}

std::optional<ChosenFace> ChooseFontFace(FcConfig* config, const std::string& family, int weight, bool italic)
{
    const DrawFunctions& fc = DrawLib();
    FcPattern* want = fc.FcPatternCreate();
    if (!want) return std::nullopt;
    if (!family.empty()) fc.FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fc.FcPatternAddInteger(want, FC_WEIGHT, fc.FcWeightFromOpenType(weight));
    fc.FcPatternAddInteger(want, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc.FcConfigSubstitute(config, want, FcMatchPattern);
    fc.FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = fc.FcFontMatch(config, want, &result);
    fc.FcPatternDestroy(want);
    if (!got) return std::nullopt;
    ChosenFace chosen;
    FcChar8* text = nullptr;
    if (fc.FcPatternGetString(got, FC_FILE, 0, &text) == FcResultMatch && text)
        chosen.file = reinterpret_cast<const char*>(text);
    fc.FcPatternGetInteger(got, FC_INDEX, 0, &chosen.index);
    text = nullptr;
    if (fc.FcPatternGetString(got, FC_FAMILY, 0, &text) == FcResultMatch && text)
        chosen.family = reinterpret_cast<const char*>(text);
    fc.FcPatternDestroy(got);
    if (chosen.file.empty()) return std::nullopt;
    return chosen;
}

const std::vector<ListedFace>& HostFontFaces()
{
    ProcessAnswers& p = Process();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.answers.Faces();
}

std::optional<ChosenFace> ChooseHostFontFace(const std::string& family, int weight, bool italic)
{
    ProcessAnswers& p = Process();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.answers.Choose(family, weight, italic);
}

void DoubtHostFontAnswers()
{
    ProcessAnswers& p = Process();
    std::lock_guard<std::mutex> hold(p.lock);
    p.answers.Doubt();
}

std::string HostFontAnswersPath() { return MapPath(u"C:\\Windows\\FontCache") + "/host-fonts"; }

}  // namespace qvp::gdi
