// ShellExecuteW: URLs and documents are recorded, programs under the root are started (or recorded when the
// setting asks for it).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "comdlg/CommonDialogs.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Shell.h"
#include "text/CodePages.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/process.h"
#include "win/shellapi.h"

extern char** environ;

namespace qvp {

namespace {

comdlg::RecordLog<ShellRecord>& Records()
{
    static auto* records = new comdlg::RecordLog<ShellRecord>;
    return *records;
}

HINSTANCE Result(int code, DWORD lastError = 0)
{
    if (lastError) SetLastError(lastError);
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code));
}

// Windows' success value: any number above 32.
constexpr int kDone = 42;

HINSTANCE Record(ShellRecord record)
{
    Records().Add(std::move(record));
    return Result(kDone);
}

// "scheme:…" with a scheme of at least two characters (one is a drive letter).
bool IsUrl(const std::u16string& file)
{
    const std::size_t colon = file.find(u':');
    if (colon == std::u16string::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char16_t c = file[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

bool IsProgram(const std::u16string& path)
{
    const std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string::npos || path.find_first_of(u"\\/", dot) != std::u16string::npos) return false;
    const std::u16string ext = path.substr(dot);
    for (const char16_t* program : {u".exe", u".com", u".bat", u".cmd"})
        if (text::EqualsNoCase(ext, program)) return true;
    return false;
}

bool IsRelative(const std::u16string& path)
{
    return !(path.size() >= 2 && path[1] == u':') && !(!path.empty() && comdlg::IsPathSeparator(path[0]));
}

// The arguments of a parameter text, as a program's command line after its name is split.
std::vector<std::u16string> SplitArguments(const std::u16string& parameters)
{
    std::vector<std::u16string> arguments;
    const std::u16string line = u"program " + parameters;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    if (!argv) return arguments;
    for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

// Starts a program without waiting for it: a first child starts it and ends at once, so the program is never
// this process's child to be waited for; a pipe closed on exec tells whether the exec worked. Answers 0 or the
// errno of the failure.
int StartProgram(const std::string& path, const std::vector<std::string>& arguments, const std::string& folder)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program belongs to this root, as the platform's own programs started from here do.
    const std::string rootVariable = "QVPLATFORM_ROOT=" + Root();
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QVPLATFORM_ROOT=", 16) != 0) envp.push_back(*e);
    envp.push_back(const_cast<char*>(rootVariable.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const pid_t program = fork();
        if (program == 0) {
            if (chdir(folder.c_str()) == 0) execve(path.c_str(), argv.data(), envp.data());
            const int error = errno;
            (void)!write(fds[1], &error, sizeof error);
            _exit(127);
        }
        if (program < 0) {
            const int error = errno;
            (void)!write(fds[1], &error, sizeof error);
        }
        _exit(0);
    }
    const int forkError = errno;
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return forkError;
    }
    int error = 0;
    ssize_t n;
    do {
        n = read(fds[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(fds[0]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

std::u16string CurrentFolder()
{
    WCHAR buffer[1024] = {};
    const DWORD n = GetCurrentDirectoryW(1024, buffer);
    return n > 0 && n < 1024 ? std::u16string(buffer, n) : std::u16string(u"C:\\");
}

}  // namespace

std::vector<ShellRecord> ShellLog() { return Records().Copy(); }

void ClearShellLog() { Records().Clear(); }

}  // namespace qvp

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd)
{
    using namespace qvp;
    (void)hwnd;
    if (!lpFile || !*lpFile) return Result(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    ShellRecord record;
    record.verb = lpOperation ? lpOperation : u"";
    record.parameters = lpParameters ? lpParameters : u"";
    record.show = nShowCmd;
    const bool open = record.verb.empty() || text::EqualsNoCase(record.verb, u"open");
    const std::u16string file = lpFile;
    if (IsUrl(file)) {
        if (!open) return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        record.kind = ShellRecord::Kind::Url;
        record.file = file;
        return Record(std::move(record));
    }
    // The working folder, which a relative file is also taken against.
    std::u16string folder = CurrentFolder();
    if (lpDirectory && *lpDirectory) {
        const std::u16string directory = lpDirectory;
        folder = comdlg::FullPathOf(IsRelative(directory) ? comdlg::JoinPath(folder, directory) : directory);
        const DWORD attrs = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY))
            return Result(SE_ERR_PNF, ERROR_PATH_NOT_FOUND);
    }
    record.directory = folder;
    record.file = comdlg::FullPathOf(IsRelative(file) ? comdlg::JoinPath(folder, file) : file);
    if (record.file.empty()) return Result(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
    if (GetFileAttributesW(record.file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_PATH_NOT_FOUND ? Result(SE_ERR_PNF) : Result(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    if (!IsProgram(record.file)) {
        if (!open) return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
        record.kind = ShellRecord::Kind::Document;
        return Record(std::move(record));
    }
    if (!open && !text::EqualsNoCase(record.verb, u"runas")) return Result(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
    record.kind = ShellRecord::Kind::Program;
    record.arguments = SplitArguments(record.parameters);
    // Only programs of the root's drives run; one in an imported host folder is the host's, not this system's.
    if (comdlg::IsHostPath(record.file)) return Result(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
    if (GetSetting(kShellRecordProgramsSetting).value_or("") == "1") return Record(std::move(record));
    const std::string host = MapPath(record.file);
    std::vector<std::string> arguments;
    for (const auto& a : record.arguments) arguments.push_back(ToUtf8(a));
    if (access(host.c_str(), X_OK) != 0) return Result(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
    const int error = StartProgram(host, arguments, MapPath(folder));
    if (error == ENOENT) return Result(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    if (error == ENOMEM || error == EAGAIN) return Result(SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY);
    if (error != 0) return Result(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED);
    record.started = true;
    return Record(std::move(record));
}
