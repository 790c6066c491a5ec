#include "gdi/DrawLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace qvp::gdi {
namespace {

// The sonames come from the build (the libraries the headers belong to). Cairo comes last: it is opened only
// when something is drawn, since it brings the X libraries with it.
constexpr const char* kSonames[] = {QV_PIXMAN_SONAME,   QV_FREETYPE_SONAME, QV_FONTCONFIG_SONAME,
                                    QV_HARFBUZZ_SONAME, QV_PNG_SONAME,      QV_CAIRO_SONAME};
enum Library { Pixman, FreeType, Fontconfig, HarfBuzz, Png, Cairo, LibraryCount };

DrawFunctions g_functions;  // filled by the two loads below, each member once, before it is handed out

// Opens the libraries [first, last] and finds their functions; the reason when one is missing.
std::string Open(int first, int last)
{
    void* handles[LibraryCount] = {};
    for (int i = first; i <= last; ++i) {
        // RTLD_GLOBAL: the libraries load one another's symbols (cairo uses pixman, FreeType and fontconfig);
        // as linked libraries they would all be global too.
        handles[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            const char* why = dlerror();
            return why ? why : std::string(kSonames[i]) + ": cannot be loaded";
        }
    }
    std::string error;
#define QV_DRAW_RESOLVE(library, name)                                                          \
    if (error.empty() && library >= first && library <= last) {                                 \
        g_functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name)); \
        if (!g_functions.name) error = std::string(kSonames[library]) + ": no " #name;          \
    }
    QV_DRAW_FUNCTIONS(QV_DRAW_RESOLVE)
#undef QV_DRAW_RESOLVE
    return error;
}

// Empty when every library but cairo and its functions are there.
const std::string& BaseError()
{
    static const std::string error = Open(Pixman, Png);
    return error;
}

// Empty when all six and their functions are there.
const std::string& AllError()
{
    static const std::string error = BaseError().empty() ? Open(Cairo, Cairo) : BaseError();
    return error;
}

}  // namespace

bool DrawLibrariesReady(std::string* why)
{
    const std::string& error = AllError();
    if (why) *why = error;
    return error.empty();
}

bool BaseLibrariesReady(std::string* why)
{
    const std::string& error = BaseError();
    if (why) *why = error;
    return error.empty();
}

const DrawFunctions& DrawLib()
{
    const std::string& error = BaseError();
    if (!error.empty()) {
        std::fprintf(stderr, "qvplatform: drawing without its libraries: %s\n", error.c_str());
        std::abort();
    }
    return g_functions;
}

}  // namespace qvp::gdi
