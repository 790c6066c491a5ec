// The module loader: Windows names to ELF shared objects, resource bundles and built-in modules.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "module/ModuleTable.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "win/debug.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace qvp::modules {

namespace {

namespace fs = std::filesystem;

// The module table and the one lock around it. The lock is recursive because functions here call
// each other while holding it, and because a library's constructors may load modules during
// dlopen. A built-in module stands in both maps, as the same object.
struct Table {
    std::recursive_mutex lock;
    std::map<uintptr_t, std::shared_ptr<Module>> modules;
    std::map<std::u16string, std::shared_ptr<Module>> builtins;  // by upper-case name without ".DLL"
    // Handle values are made up from this counter; they are not the addresses where the code lies.
    uintptr_t next = 0x7f0000000000;
    std::shared_ptr<Module> program;
};

Table& TheTable()
{
    static Table* table = new Table;  // modules may still be freed from static destructors
    return *table;
}

// Low bits of a handle that mark a data-file load. Bases are multiples of 0x10000, so these bits
// are free, and lookups mask them off.
constexpr uintptr_t kDataFileBits = 3;
constexpr char16_t kSystem32[] = u"C:\\Windows\\System32\\";

// Folds ASCII letters only; other letters must match exactly in module names.
std::u16string Upper(std::u16string s)
{
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

std::u16string FileNamePart(const std::u16string& path)
{
    size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// "x" and "x.dll" name the same module; "x." names a file without extension.
std::u16string WithExtension(std::u16string name)
{
    std::u16string file = FileNamePart(name);
    if (!file.empty() && file.back() == u'.') name.pop_back();
    else if (file.find(u'.') == std::u16string::npos) name += u".dll";
    return name;
}

// Drops folder, case and extension: "C:\Windows\System32\Ws2_32.dll" gives "WS2_32".
std::u16string BuiltinKey(const std::u16string& name)
{
    std::u16string key = Upper(FileNamePart(name));
    if (key.size() > 4 && key.compare(key.size() - 4, 4, u".DLL") == 0) key.resize(key.size() - 4);
    return key;
}

// The counter only grows, so a handle kept after its module was freed does not come to name a
// later one. The caller must hold the table lock.
uintptr_t NewBase(Table& t)
{
    uintptr_t b = t.next;
    t.next += 0x10000;
    return b;
}

void ReadSideBundle(Module& m, const std::string& file);

// What a built-in module tells of its version: the platform's own.
version::VersionTexts PlatformVersion(const std::u16string& fileName)
{
    const std::u16string file = FileNamePart(fileName);
    version::VersionTexts v;
    v.strings = {{u"CompanyName", u"QV platform"}, {u"FileDescription", file},  {u"FileVersion", u"1.0.0.0"},
                 {u"InternalName", file},          {u"OriginalFilename", file}, {u"ProductName", u"QV platform"},
                 {u"ProductVersion", u"1.0.0.0"}};
    return v;
}

// Made on first request, under the caller's lock. It is pinned, so FreeLibrary never removes it.
std::shared_ptr<Module> Program(Table& t)
{
    if (!t.program) {
        auto m = std::make_shared<Module>();
        m->kind = Module::Kind::Program;
        std::error_code ec;
        m->hostPath = fs::canonical("/proc/self/exe", ec).string();
        m->fileName = ToUtf16(m->hostPath);
        m->baseName = Upper(FileNamePart(m->fileName));
        // A null name opens the program itself, so dlsym through this handle searches the program
        // and the libraries loaded with it.
        m->dl = dlopen(nullptr, RTLD_NOW);
        // The program's own resources, like any ELF module's, are a bundle beside it.
        ReadSideBundle(*m, m->hostPath);
        m->refs = 1;
        m->pinned = true;
        m->base = NewBase(t);
        t.modules[m->base] = m;
        t.program = m;
    }
    return t.program;
}

// Falls back to the path as given when it cannot be resolved, so callers still have a name to
// compare or open.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    auto c = fs::canonical(path, ec);
    return ec ? path : c.string();
}

// An error while asking counts as not being a file; nothing is thrown.
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// A file in a host folder: the name in any case, or the build's "libNAME.so" for "NAME.dll".
std::string FindInHostFolder(const std::string& folder, const std::u16string& name)
{
    std::u16string want = Upper(name);
    std::u16string lib;
    if (want.size() > 4 && want.compare(want.size() - 4, 4, u".DLL") == 0)
        lib = u"LIB" + want.substr(0, want.size() - 4) + u".SO";
    std::error_code ec;
    std::string libMatch;
    // The scan goes on after a "lib" match, because a file with the exact name wins wherever it
    // comes in the folder. A folder that cannot be opened gives an empty scan.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::u16string file = Upper(ToUtf16(entry.path().filename().string()));
        if (file == want && entry.is_regular_file(ec)) return entry.path().string();
        if (!lib.empty() && file == lib && entry.is_regular_file(ec)) libMatch = entry.path().string();
    }
    return libMatch;
}

// A file found by the search: the host path to open, and the name GetModuleFileNameW will later
// report for it.
struct Candidate {
    std::string hostPath;
    std::u16string fileName;
};

// Finds a file in a Windows folder (ends with '\').
std::optional<Candidate> InWindowsFolder(const std::u16string& folder, const std::u16string& name)
{
    std::u16string full = folder + name;
    std::string host = MapPath(full);
    if (IsFile(host)) return Candidate{host, full};
    return std::nullopt;
}

// The reported name is the host path here, as no Windows path led to the file. CallerFolder tells
// such modules by their leading slash.
std::optional<Candidate> InHostFolder(const std::string& folder, const std::u16string& name)
{
    std::string host = FindInHostFolder(folder, name);
    if (host.empty()) return std::nullopt;
    return Candidate{host, ToUtf16(host)};
}

std::string ProgramFolder(Table& t) { return fs::path(Program(t)->hostPath).parent_path().string(); }

// The folder of the module that holds an address: its Windows folder when it was loaded by a Windows
// path, else its host folder.
std::optional<std::pair<bool, std::u16string>> CallerFolder(Table& t, const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return std::nullopt;
    // Resolved first because the loader may know the file by a link or a relative path, while the
    // table stores canonical ones.
    std::string host = Canonical(info.dli_fname);
    for (const auto& [base, m] : t.modules) {
        // A name that starts with a slash is a host path and has no Windows folder to offer.
        if (m->hostPath == host && !m->fileName.empty() && m->fileName[0] != u'/') {
            size_t cut = m->fileName.find_last_of(u'\\');
            if (cut != std::u16string::npos) return std::make_pair(true, m->fileName.substr(0, cut + 1));
        }
    }
    return std::make_pair(false, ToUtf16(fs::path(host).parent_path().string()));
}

// Search for a bare name. With search flags only the folders they name are tried; without them the
// order is the caller's folder, the driver folder, the system folder and last the program's
// folder. The first hit wins.
std::optional<Candidate> Search(Table& t, const std::u16string& name, DWORD flags, const void* caller)
{
    constexpr DWORD kSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                   LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                                   LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (flags & kSearchFlags) {
        // Only the folders named: no extra folders are registered here, so USER_DIRS adds nothing.
        bool app = flags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        bool sys = flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (app)
            if (auto c = InHostFolder(ProgramFolder(t), name)) return c;
        if (sys)
            if (auto c = InWindowsFolder(kSystem32, name)) return c;
        return std::nullopt;
    }
    // The caller's folder comes first, so a library finds its neighbours even when another folder
    // holds a file of the same name.
    if (auto folder = CallerFolder(t, caller)) {
        auto c = folder->first ? InWindowsFolder(folder->second, name) : InHostFolder(ToUtf8(folder->second), name);
        if (c) return c;
    }
    if (auto c = InWindowsFolder(DriverFolder(), name)) return c;
    if (auto c = InWindowsFolder(kSystem32, name)) return c;
    return InHostFolder(ProgramFolder(t), name);
}

enum class FileKind { Elf, Bundle, Other, Unreadable };

// Judges a file by its content, not its extension. The text is set only for a bundle and starts at
// its opening brace.
FileKind Sniff(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileKind::Unreadable;
    char head[4] = {};
    in.read(head, 4);
    if (in.gcount() == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return FileKind::Elf;
    // A file shorter than four bytes leaves the end and fail marks set, and the seeks below would
    // fail with them.
    in.clear();
    // The whole file in one read where its size is known.
    std::string all;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size > 0 && in) {
        all.resize(static_cast<size_t>(size));
        in.read(all.data(), size);
        // Cuts the string to what was really read, in case the file shrank after its size was
        // taken.
        all.resize(static_cast<size_t>(in.gcount()));
        if (in) all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());  // grown since
    } else {
        // Reached when the size is zero or cannot be told; reading up to the end works for both.
        in.clear();
        in.seekg(0);
        all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Skips a UTF-8 byte order mark and then white space, so a bundle saved by an editor that adds
    // them is still recognised.
    size_t i = all.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < all.size() && (all[i] == ' ' || all[i] == '\t' || all[i] == '\r' || all[i] == '\n')) ++i;
    if (i < all.size() && all[i] == '{') {
        *text = all.substr(i);
        return FileKind::Bundle;
    }
    return FileKind::Other;
}

// The resources of an ELF module: a bundle beside its file, named after it with ".res.json" appended. A
// module without one has no resources; a bundle that does not load leaves it without them too (the code
// still runs) and says why in the debug log.
void ReadSideBundle(Module& m, const std::string& file)
{
    std::string path = file + ".res.json";
    std::string text;
    if (!IsFile(path) || Sniff(path, &text) != FileKind::Bundle) return;
    try {
        m.bundle = ResourceBundle::Parse(text, fs::path(path).parent_path().string());
    } catch (const std::exception& e) {
        std::u16string line = ToUtf16(path + ": " + e.what() + "\n");
        OutputDebugStringW(line.c_str());
    }
}

// A built-in module named by its path in the system folder, or null.
std::shared_ptr<Module> BuiltinByPath(Table& t, const std::u16string& path)
{
    std::u16string upper = Upper(path);
    for (const auto& [key, m] : t.builtins)
        if (Upper(m->fileName) == upper) return m;
    return nullptr;
}

// Only a module loaded as data gets marker bits, chosen by the flags of this call. Base
// 0x7f0000010000 becomes 0x7f0000010002 as an image resource and 0x7f0000010001 otherwise, and
// both lead to the same module and count.
HMODULE HandleOf(const Module& m, DWORD flags)
{
    uintptr_t bits = 0;
    if (m.kind == Module::Kind::ElfData) bits = (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) ? 2 : 1;
    return reinterpret_cast<HMODULE>(m.base | bits);
}

// What the thread's last failed load left besides its error code, for ModuleLoadFailure.
struct LoadFault {
    DWORD error = ERROR_SUCCESS;
    std::string detail;
};
// Kept for each thread, like the last error that it goes with.
thread_local LoadFault t_fault;

// Sets the detail and the last error together and answers null, so a failing path in Load can
// return it directly.
HMODULE Fail(DWORD error, std::string detail = {})
{
    t_fault = LoadFault{error, std::move(detail)};
    SetLastError(error);
    return nullptr;
}

// The common path of the LoadLibrary functions: find the file or built-in module, reuse an entry
// already loaded, else open it and enter it in the table. A success adds one reference, which
// FreeLibrary gives back.
HMODULE Load(const std::u16string& requested, DWORD flags, const void* caller)
{
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // Cleared at the start, so a detail from an earlier failure cannot be told for this load.
    t_fault = LoadFault{};
    bool dataFile = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    std::u16string name = WithExtension(requested);
    // A colon counts as well, so a name such as "C:x" is treated as a path and not searched for.
    bool hasPath = name.find_first_of(u"\\/:") != std::u16string::npos;
    std::optional<Candidate> found;
    if (hasPath) {
        std::string host = MapPath(name);
        // The name with its extension goes first, then the name just as requested: "C:\a\x" tries
        // "x.dll" and then "x".
        if (IsFile(host)) found = Candidate{host, name};
        else if (name != requested && IsFile(MapPath(requested))) found = Candidate{MapPath(requested), requested};
        else if (auto b = BuiltinByPath(t, name); b && (!dataFile || b->bundle)) {
            // The built-in modules live in the system folder, where no file stands for them.
            ++b->refs;
            return HandleOf(*b, flags);
        }
    } else {
        // A built-in module is loaded as a data file only for its resources.
        if (auto b = t.builtins.find(BuiltinKey(name)); b != t.builtins.end() && (!dataFile || b->second->bundle)) {
            ++b->second->refs;
            return HandleOf(*b->second, flags);
        }
        // A module of that file name that is loaded already is the one answered, as on Windows.
        std::u16string upper = Upper(name);
        for (auto& [base, m] : t.modules) {
            // A data-file load cannot share the entry of running code and goes on to the search;
            // an entry loaded as data does not serve a normal load either.
            if (m->baseName == upper && m->kind != Module::Kind::ElfData && m->kind != Module::Kind::Program &&
                !dataFile) {
                ++m->refs;
                return HandleOf(*m, flags);
            }
        }
        found = Search(t, name, flags, caller);
    }
    if (!found) return Fail(ERROR_MOD_NOT_FOUND);
    // One file reached through different links gets one canonical path and so one module.
    std::string canonical = Canonical(found->hostPath);
    std::string text;
    FileKind kind = Sniff(canonical, &text);
    if (kind == FileKind::Unreadable) return Fail(ERROR_ACCESS_DENIED);
    if (kind == FileKind::Other) return Fail(ERROR_BAD_EXE_FORMAT, "neither a resource bundle nor a shared object");
    // A bundle has no code, so it is the same kind of module with or without the data-file flags.
    Module::Kind want = kind == FileKind::Bundle ? Module::Kind::Bundle
                      : dataFile                 ? Module::Kind::ElfData
                                                 : Module::Kind::Elf;
    // The kind must match too: a shared object loaded both as code and as data has two entries
    // with separate counts.
    for (auto& [base, m] : t.modules) {
        if (m->hostPath == canonical && m->kind == want) {
            ++m->refs;
            return HandleOf(*m, flags);
        }
    }
    // Enters the table only at the end, so a load that fails on the way leaves no half-made entry
    // behind.
    auto m = std::make_shared<Module>();
    m->kind = want;
    m->hostPath = canonical;
    m->fileName = found->fileName;
    m->baseName = Upper(FileNamePart(found->fileName));
    m->refs = 1;
    if (want == Module::Kind::Bundle) {
        try {
            m->bundle = ResourceBundle::Parse(text, fs::path(canonical).parent_path().string());
        } catch (const std::exception& e) {
            return Fail(ERROR_BAD_EXE_FORMAT, std::string("a resource bundle that breaks its format: ") + e.what());
        }
    } else if (want == Module::Kind::Elf) {
        ReadSideBundle(*m, found->hostPath);
        // Clears any older message, so the text read after a failure belongs to this dlopen.
        dlerror();
        // RTLD_NOW binds the symbols at once, so a missing function fails the load instead of a
        // later call. RTLD_LOCAL keeps the library's names from serving others; GetProcAddress
        // asks through the handle.
        m->dl = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m->dl) {
            // A shared object that cannot be bound (a missing library or symbol) fails as a
            // missing dependency does on Windows.
            const char* why = dlerror();
            return Fail(ERROR_MOD_NOT_FOUND, why ? why : "it cannot be bound");
        }
    }
    // Loaded as data, the shared object itself is never opened with dlopen, so none of its code
    // runs; only the bundle beside it is read.
    if (want == Module::Kind::ElfData) ReadSideBundle(*m, found->hostPath);
    m->base = NewBase(t);
    t.modules[m->base] = m;
    return HandleOf(*m, flags);
}

}  // namespace

// Ignores the data-file bits. The shared pointer keeps the module's record alive for the caller
// after the lock is released, even if another thread frees the module.
std::shared_ptr<Module> Find(HMODULE h)
{
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (!h) return Program(t);
    auto it = t.modules.find(reinterpret_cast<uintptr_t>(h) & ~kDataFileBits);
    return it == t.modules.end() ? nullptr : it->second;
}

std::size_t OpenCount()
{
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::size_t count = 0;
    // Counts each module once, however many references it has.
    for (const auto& [base, m] : t.modules)
        if (!m->pinned && m->refs > 0) ++count;
    return count;
}

}  // namespace qvp::modules

namespace qvp {

// Registering a name again replaces its exports but keeps the handle and resources, so handles
// already given out stay good.
void RegisterBuiltinModule(std::u16string_view name, std::vector<BuiltinExport> exports)
{
    using namespace modules;
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    // A name with a folder ("C:\\Windows\\System32\\en-US\\x.dll.mui") is reached only by that path: its key
    // is the whole path, which no bare name matches.
    bool atPath = name.find(u'\\') != std::u16string_view::npos;
    std::u16string key = atPath ? Upper(std::u16string(name)) : BuiltinKey(std::u16string(name));
    auto& slot = t.builtins[key];
    if (!slot) {
        slot = std::make_shared<Module>();
        slot->kind = Module::Kind::Builtin;
        slot->fileName =
            atPath ? std::u16string(name)
                   : std::u16string(kSystem32) + WithExtension(std::u16string(FileNamePart(std::u16string(name))));
        slot->baseName = Upper(FileNamePart(slot->fileName));
        slot->refs = 1;
        slot->pinned = true;
        slot->base = NewBase(t);
        // Even a module without resources gets a bundle, which holds its version. Load needs it to
        // answer a data-file request for a built-in module.
        slot->bundle = std::make_unique<ResourceBundle>();
        slot->bundle->AddVersionIfMissing(PlatformVersion(slot->fileName));
        t.modules[slot->base] = slot;
    }
    slot->exports = std::move(exports);
}

// Adds up references where OpenCount counts modules: one library loaded three times gives 3 here
// and 1 there.
std::size_t ModuleReferenceCount()
{
    using namespace modules;
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::size_t count = 0;
    for (const auto& [base, m] : t.modules)
        if (!m->pinned && m->refs > 0) count += std::size_t(m->refs);
    return count;
}

// Puts a load error into words. It must run on the thread whose load failed, before that thread
// loads again.
std::string ModuleLoadFailure(DWORD error)
{
    const modules::LoadFault& fault = modules::t_fault;
    // The detail is used only when the error asked about is the one recorded; otherwise it would
    // explain a different failure.
    const std::string detail = fault.error == error ? fault.detail : std::string();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return "it was not found";
    case ERROR_MOD_NOT_FOUND:
        return detail.empty() ? "it was not found" : "a library it needs cannot be loaded (" + detail + ")";
    case ERROR_ACCESS_DENIED: return "it cannot be read";
    case ERROR_BAD_EXE_FORMAT:
        return detail.empty() ? "it is not a valid module" : "it is not a valid module (" + detail + ")";
    default: break;
    }
    // With the allocate flag the system stores the address of a buffer of its own here, which is
    // why it is released with LocalFree below.
    LPWSTR text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string words = n ? ToUtf8(std::u16string(text, n)) : std::string("it cannot be loaded");
    if (text) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) words.pop_back();
    return words + " (error " + std::to_string(error) + ")";
}

void RegisterBuiltinResources(std::u16string_view name, std::string_view bundle)
{
    using namespace modules;
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    bool atPath = name.find(u'\\') != std::u16string_view::npos;
    std::u16string key = atPath ? Upper(std::u16string(name)) : BuiltinKey(std::u16string(name));
    // Takes the lock a second time inside the call, which the recursive mutex allows.
    if (!t.builtins.count(key)) RegisterBuiltinModule(name, {});
    auto& slot = t.builtins[key];
    // Replaces the earlier bundle as a whole. The assignment comes after parsing, so a text that
    // fails to parse leaves the old resources in place.
    slot->bundle = ResourceBundle::Parse(bundle, "");
    slot->bundle->AddVersionIfMissing(PlatformVersion(slot->fileName));
}

}  // namespace qvp

using qvp::modules::Module;

HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    if (!lpLibFileName || !*lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The return address must be taken in the exported function itself: it lies in the module that
    // called, and the search begins in that module's folder.
    return qvp::modules::Load(lpLibFileName, dwFlags, __builtin_return_address(0));
}

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Calls Load directly rather than LoadLibraryExW, which would see this function as the caller
    // and search the wrong folder.
    return qvp::modules::Load(lpLibFileName, 0, __builtin_return_address(0));
}

namespace {
std::u16string FromAnsi(LPCSTR s)
{
    // With length -1 the count includes the closing zero: "abc" gives 4, and the string is cut
    // back to 3 at the end.
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}
}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return qvp::modules::Load(FromAnsi(lpLibFileName), 0, __builtin_return_address(0));
}

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags)
{
    if (!lpLibFileName || !*lpLibFileName || hFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return qvp::modules::Load(FromAnsi(lpLibFileName), dwFlags, __builtin_return_address(0));
}

// A null handle means the program. Names are matched exactly, case included.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    auto m = qvp::modules::Find(hModule);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Ordinals have no counterpart in a shared object, and a handle opened as data gives no access
    // to code.
    if (!lpProcName || IS_INTRESOURCE(lpProcName) || (reinterpret_cast<uintptr_t>(hModule) & qvp::modules::kDataFileBits)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* address = nullptr;
    if (m->kind == Module::Kind::Builtin) {
        for (const auto& e : m->exports)
            if (e.name == lpProcName) address = e.address;
    } else if (m->dl) {
        address = dlsym(m->dl, lpProcName);
    }
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    using namespace qvp::modules;
    auto& t = TheTable();
    // Holds the module past its removal from the table, so it can be closed after the lock is
    // released.
    std::shared_ptr<Module> doomed;
    {
        std::lock_guard<std::recursive_mutex> guard(t.lock);
        // Null is refused here, although the lookups take it as the program.
        auto it = hLibModule ? t.modules.find(reinterpret_cast<uintptr_t>(hLibModule) & ~kDataFileBits) : t.modules.end();
        if (it == t.modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        auto& m = it->second;
        // Succeeds without touching the count, so freeing a built-in module or the program too
        // often does no harm.
        if (m->pinned) return TRUE;
        if (--m->refs > 0) return TRUE;
        // Copied before the erase, which destroys the map entry that m refers to.
        doomed = m;
        t.modules.erase(it);
    }
    // Closed outside the table lock: the library's destructors may free modules of their own.
    if (doomed->dl) dlclose(doomed->dl);
    return TRUE;
}

// Adds no reference, so the handle is good only while someone else keeps the module loaded.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    using namespace qvp::modules;
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    if (!lpModuleName) return reinterpret_cast<HMODULE>(Program(t)->base);
    std::u16string name = WithExtension(lpModuleName);
    bool hasPath = name.find_first_of(u"\\/:") != std::u16string::npos;
    // A name with a folder is compared with the full stored path, a bare one with the file name
    // alone.
    std::u16string upper = Upper(hasPath ? name : FileNamePart(name));
    if (!hasPath)
        if (auto b = t.builtins.find(BuiltinKey(name)); b != t.builtins.end())
            return reinterpret_cast<HMODULE>(b->second->base);
    for (const auto& [base, m] : t.modules) {
        // Modules loaded only as data do not count as loaded here.
        if (m->kind == Module::Kind::ElfData) continue;
        if ((hasPath ? Upper(m->fileName) : m->baseName) == upper) return reinterpret_cast<HMODULE>(base);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName)
{
    if (!lpModuleName) return GetModuleHandleW(nullptr);
    return GetModuleHandleW(FromAnsi(lpModuleName).c_str());
}

BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule)
{
    using namespace qvp::modules;
    // The three known flags fill the lowest three bits. Pinning and leaving the count unchanged
    // contradict each other, so both together are refused.
    if (!phModule || (dwFlags & ~7u) ||
        ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    auto& t = TheTable();
    std::lock_guard<std::recursive_mutex> guard(t.lock);
    std::shared_ptr<Module> m;
    // In this mode lpModuleName is no string but an address inside the wanted module, so it must
    // not be read as text.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (!lpModuleName || !dladdr(lpModuleName, &info) || !info.dli_fname) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        // The code of a shared object or of the program: the last module of the table known by the path (its
        // canonical one, or a name the loader gave it before when `loaderName`).
        auto codeModule = [&t](const std::string& path, bool loaderName) {
            std::shared_ptr<Module> found;
            for (const auto& [base, mod] : t.modules) {
                if (mod->kind != Module::Kind::Elf && mod->kind != Module::Kind::Program) continue;
                if (mod->hostPath == path ||
                    (loaderName &&
                     std::find(mod->loaderNames.begin(), mod->loaderNames.end(), path) != mod->loaderNames.end()))
                    found = mod;
            }
            return found;
        };
        // The file system is asked once for each name the loader gives: a control asks for its own module at
        // every step.
        const std::string loaderName = info.dli_fname;
        // Tried first with the loader's own name, which needs no file access once that name has
        // been remembered.
        m = codeModule(loaderName, true);
        std::string host = loaderName;
        if (!m) {
            host = Canonical(loaderName);
            m = codeModule(host, false);
            // A bounded list: the loader has one name for each object it loaded.
            if (m && host != loaderName && m->loaderNames.size() < 8) m->loaderNames.push_back(loaderName);
        }
        if (!m) {
            // A shared object loaded without LoadLibrary (linked in, or opened by the host itself).
            m = std::make_shared<Module>();
            m->kind = Module::Kind::Elf;
            m->hostPath = host;
            m->fileName = qvp::ToUtf16(host);
            m->baseName = Upper(FileNamePart(m->fileName));
            // RTLD_NOLOAD answers a handle only if the object is already loaded, so asking about
            // an address never loads anything.
            m->dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            ReadSideBundle(*m, info.dli_fname);
            m->refs = 1;
            m->pinned = true;  // this table did not load it, so it never unloads it
            m->base = NewBase(t);
            t.modules[m->base] = m;
        }
    } else {
        // Sets the last error itself when nothing is found. The lock is held across this call and
        // Find, so the module cannot vanish between them.
        HMODULE h = GetModuleHandleW(lpModuleName);
        if (!h) return FALSE;
        m = Find(h);
    }
    // Pinning takes no reference: from then on FreeLibrary leaves the module alone whatever its
    // count.
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) m->pinned = true;
    else if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) ++m->refs;
    *phModule = reinterpret_cast<HMODULE>(m->base);
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    auto m = qvp::modules::Find(hModule);
    if (!m) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!lpFilename && nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& name = m->fileName;
    // Strictly smaller, as the closing zero needs a place too: a name of 5 characters fits a
    // buffer of 6 but not of 5.
    if (name.size() < nSize) {
        std::memcpy(lpFilename, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(name.size());
    }
    // Keeps the start of the name and ends it with a zero. A name of 10 characters in a buffer of
    // 4 gives 3 characters and the result 4, so a result equal to nSize tells the caller to try a
    // larger buffer.
    std::memcpy(lpFilename, name.data(), (nSize - 1) * sizeof(WCHAR));
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}
