#include "gdi/DrawLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace qvp::gdi {
namespace {

// The sonames come from the build (the libraries the headers belong to).
constexpr const char* kSonames[] = {QV_CAIRO_SONAME,      QV_PIXMAN_SONAME,   QV_FREETYPE_SONAME,
                                    QV_FONTCONFIG_SONAME, QV_HARFBUZZ_SONAME, QV_PNG_SONAME};
enum Library { Cairo, Pixman, FreeType, Fontconfig, HarfBuzz, Png, LibraryCount };

struct Loaded {
    DrawFunctions functions;
    std::string error;  // empty when every function was found
};

const Loaded& Load()
{
    static const Loaded loaded = [] {
        Loaded l;
        void* handles[LibraryCount] = {};
        for (int i = 0; i < LibraryCount; ++i) {
            // RTLD_GLOBAL: the libraries load one another's symbols (cairo uses pixman, FreeType and fontconfig);
            // as linked libraries they would all be global too.
            handles[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_GLOBAL);
            if (!handles[i]) {
                const char* why = dlerror();
                l.error = why ? why : std::string(kSonames[i]) + ": cannot be loaded";
                return l;
            }
        }
#define QV_DRAW_RESOLVE(library, name)                                                          \
    if (l.error.empty()) {                                                                      \
        l.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name)); \
        if (!l.functions.name) l.error = std::string(kSonames[library]) + ": no " #name;        \
    }
        QV_DRAW_FUNCTIONS(QV_DRAW_RESOLVE)
#undef QV_DRAW_RESOLVE
        return l;
    }();
    return loaded;
}

}  // namespace

bool DrawLibrariesReady(std::string* why)
{
    const Loaded& l = Load();
    if (why) *why = l.error;
    return l.error.empty();
}

const DrawFunctions& DrawLib()
{
    const Loaded& l = Load();
    if (!l.error.empty()) {
        std::fprintf(stderr, "qvplatform: drawing without its libraries: %s\n", l.error.c_str());
        std::abort();
    }
    return l.functions;
}

}  // namespace qvp::gdi
