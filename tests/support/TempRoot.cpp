/*
 * Gives tests temporary platform roots and runs qvhost against a chosen root, collecting its
 * output and exit code. Both root classes create their folder first, then point the platform at
 * it, and on destruction reset the platform's root before deleting the folder.
 */
#include "support/TempRoot.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "qvplatform/Platform.h"

namespace qvtest {

namespace {
std::string MakeTempFolder(const char* prefix)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so tmpl then holds the real path.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}
}  // namespace

ProgramRoot::ProgramRoot() : path_(MakeTempFolder("qvtest-program"))
{
    ::setenv("QVPLATFORM_ROOT", path_.c_str(), 1);
    qvp::SetRoot("");
}

ProgramRoot::~ProgramRoot()
{
    qvp::SetRoot("");
    // With an error code, remove_all reports a failed removal without throwing from the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempRoot::TempRoot() : path_(MakeTempFolder("qvtest"))
{
    qvp::SetRoot(path_);
    // Tests stand in for the host: files they write in their own temporary folder, beside the platform's
    // drives, are reachable by their host paths.
    qvp::ImportHostPath(path_);
}

TempRoot::~TempRoot()
{
    qvp::SetRoot("");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string SourceDir() { return QV_SOURCE_DIR; }
std::string BinDir() { return QV_BIN_DIR; }

std::string ListedOption(const std::string& listing, const std::string& feature)
{
    const std::string start = "\n" + feature + "=";
    // The added newline lets the first line match and ties the feature to a line's start. It also
    // shifts positions by one: for "A=1\nB=2" and B, at is 4 and from is 6, the index of the 2.
    const size_t at = ("\n" + listing).find(start);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + start.size() - 1;
    return listing.substr(from, listing.find('\n', from) - from);
}

int RunHost(const std::string& root, const std::string& args, std::string* out)
{
    return RunHostAs("", root, args, out);
}

int RunHostAs(const std::string& user, const std::string& root, const std::string& args, std::string* out)
{
    const std::string as = user.empty() ? "" : "QVPLATFORM_USER='" + user + "' ";
    // The user and root stand in single quotes and must contain none; args stays unquoted so that
    // the shell splits it.
    std::string cmd = as + "QVPLATFORM_ROOT='" + root + "' '" + BinDir() + "/qvhost' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("popen failed");
    std::array<char, 4096> buf;
    std::string text;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
    int status = pclose(p);
    if (out) *out = std::move(text);
    // Gives -1 when the shell popen started did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
