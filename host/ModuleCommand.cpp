#include "host/ModuleCommand.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qvhost {

int RunModuleCommand(const char* file, const char* entry, const Args& args)
{
    using Entry = int(const Args&);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::string path = (exe.parent_path() / file).string();
    // Modules keep process-wide state (the SNMP stack's among it) that is torn down at exit.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    auto* run = reinterpret_cast<Entry*>(dlsym(module, entry));
    if (run == nullptr) throw std::runtime_error(path + " does not export " + entry);
    return run(args);
}

}  // namespace qvhost
