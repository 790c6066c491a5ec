// Loading and unloading the device plug-in: the library's global objects are built once, in their
// fixed order, when the plug-in is loaded, and released in reverse when it is unloaded. This object is
// the plug-in's only static initialiser.
#include "devplugin/core/MgcLibrary.h"

namespace {

struct CDevMibLoad {
    CDevMibLoad() { CMgcLibrary::instance().start(); }
    ~CDevMibLoad() { CMgcLibrary::instance().stop(); }
};

CDevMibLoad g_load;

}  // namespace
