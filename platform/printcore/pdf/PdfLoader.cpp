// The functions of PdfPrint.h as programs link them: each loads the module that holds MuPDF on first use and
// calls its function. A module that cannot be loaded fails the call with the reason, as a document that
// cannot be read does.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "PdfModule.h"
#include "PdfPrint.h"
#include "qvplatform/Platform.h"
#include "windows.h"

namespace qvp::pdf {

namespace {

// The folder of the running program, where the build and an installation put the module beside it.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string program(path, static_cast<size_t>(n));
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

struct Module {
    const ModuleEntries* entries = nullptr;
    std::string failure;  // why it could not be loaded
};

// Loaded once per process and kept: MuPDF's state lives as long as the program.
const Module& TheModule()
{
    static Module module;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string folder = ProgramFolder();
        void* handle = nullptr;
        if (!folder.empty()) handle = dlopen((folder + "/" + kModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        // Not beside the program: the library search path, as for any shared library.
        if (!handle) handle = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            module.failure = std::string("the PDF module cannot be loaded: ") + (why ? why : kModuleName);
            return;
        }
        using EntriesFunction = const ModuleEntries* (*)();
        auto entriesOf = reinterpret_cast<EntriesFunction>(dlsym(handle, kEntriesSymbol));
        const ModuleEntries* entries = entriesOf ? entriesOf() : nullptr;
        if (!entries || entries->size != sizeof(ModuleEntries)) {
            module.failure = std::string("the PDF module ") + kModuleName + " is not of this build";
            return;
        }
        module.entries = entries;
    });
    return module;
}

const ModuleEntries* Entries(std::string* error)
{
    const Module& module = TheModule();
    if (!module.entries && error) *error = module.failure;
    return module.entries;
}

}  // namespace

bool PrintFile(PrintDevice& device, const std::string& path, const std::u16string& documentName,
               const PrintOptions& options, std::string* error)
{
    const ModuleEntries* entries = Entries(error);
    return entries && entries->printFile(device, path, documentName, options, error);
}

namespace {

// Why a call on the printer context failed: the context's sentence and, for the events' refusal, its last error.
std::string ContextFailure(HDC dc, DWORD lastError)
{
    std::string why = PrinterContextFailure(dc);
    if (why.empty()) why = "the printer's context refused the call";
    if (why != "the document events refused the job" || lastError == ERROR_SUCCESS) return why;
    if (lastError == ERROR_PRINT_CANCELLED) return why + ": cancelled by the user";
    WCHAR buffer[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        lastError, 0, buffer, 256, nullptr);
    std::u16string text(buffer, length);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) text.pop_back();
    return why + ": " + (text.empty() ? "error " + std::to_string(lastError) : ToUtf8(text));
}

}  // namespace

bool PrintFile(HDC dc, const std::string& path, const std::u16string& documentName, const PrintOptions& options,
               std::string* error)
{
    PrintDevice* device = PrinterContextDevice(dc);
    if (!device) {
        if (error) *error = ContextFailure(dc, ERROR_SUCCESS);
        return false;
    }
    const auto check = [dc](bool ok, std::string* why) {
        if (!ok && why) *why = ContextFailure(dc, GetLastError());
        return ok;
    };
    const PrintOptions::DocumentCalls calls{[&](const std::u16string& name, std::string* why) {
                                                DOCINFOW info{sizeof info, name.c_str(), nullptr, nullptr, 0};
                                                return check(StartDocW(dc, &info) > 0, why);
                                            },
                                            [&](std::string* why) { return check(StartPage(dc) > 0, why); },
                                            [&](std::string* why) { return check(EndPage(dc) > 0, why); },
                                            [&](bool abort, std::string* why) {
                                                return check((abort ? AbortDoc(dc) : EndDoc(dc)) > 0, why);
                                            }};
    PrintOptions through = options;
    through.calls = &calls;
    return PrintFile(*device, path, documentName, through, error);
}

bool RenderReference(const std::string& path, int page, SIZE dpi, SIZE pageSize, std::vector<BYTE>* rgb,
                     std::string* error)
{
    const ModuleEntries* entries = Entries(error);
    return entries && entries->renderReference(path, page, dpi, pageSize, rgb, error);
}

int PageCount(const std::string& path, std::string* error)
{
    const ModuleEntries* entries = Entries(error);
    return entries ? entries->pageCount(path, error) : -1;
}

int PrepareFile(const std::string& path, std::string* error)
{
    const ModuleEntries* entries = Entries(error);
    return entries ? entries->prepareFile(path, error) : -1;
}

struct PreparedFile::State {
    std::string path;
    std::thread thread;
    bool answered = false;  // pages and error hold PrepareFile's answer
    int pages = -1;
    std::string error;
};

PreparedFile::PreparedFile(std::string path) : state_(std::make_unique<State>())
{
    state_->path = std::move(path);
    try {
        state_->thread =
            std::thread([state = state_.get()] { state->pages = PrepareFile(state->path, &state->error); });
    } catch (const std::system_error&) {
        // Wait prepares the file itself.
    }
}

PreparedFile::~PreparedFile()
{
    if (state_->thread.joinable()) state_->thread.join();
}

int PreparedFile::Wait(std::string* error)
{
    if (!state_->answered) {
        if (state_->thread.joinable()) state_->thread.join();
        else state_->pages = PrepareFile(state_->path, &state_->error);
        state_->answered = true;
    }
    if (state_->pages < 0 && error) *error = state_->error;
    return state_->pages;
}

}  // namespace qvp::pdf
