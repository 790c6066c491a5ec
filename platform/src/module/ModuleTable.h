// The process's table of loaded modules, shared by the loader and the resource functions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/ResourceBundle.h"
#include "qvplatform/Modules.h"
#include "win/types.h"

namespace qvp::modules {

struct Module {
    enum class Kind { Program, Elf, ElfData, Bundle, Builtin };
    Kind kind = Kind::Elf;
    uintptr_t base = 0;           // the handle value without its data-file bits
    std::u16string fileName;      // full path as GetModuleFileNameW answers it
    std::string hostPath;         // canonical host path ("" for built-in modules)
    // Other names the loader gave the same file (a relative or linked path of the program or of a shared
    // object), found to lead to hostPath: GetModuleHandleExW by address knows them without asking the file system.
    std::vector<std::string> loaderNames;
    std::u16string baseName;      // file name in upper case, for GetModuleHandleW
    int refs = 0;
    bool pinned = false;
    void* dl = nullptr;           // dlopen handle of ELF modules and the program
    std::unique_ptr<ResourceBundle> bundle;
    std::vector<BuiltinExport> exports;
};

// The module behind a handle (null: the program), or null when the handle names none.
std::shared_ptr<Module> Find(HMODULE h);

// Modules that LoadLibrary references hold loaded; the program, built-in and pinned modules stay for
// the life of the process and are not counted.
std::size_t OpenCount();

}  // namespace qvp::modules

namespace qvp {
// Gives a built-in module (made when missing, its exports kept) the resources of a bundle's text, which
// names no files.
void RegisterBuiltinResources(std::u16string_view name, std::string_view bundle);
}  // namespace qvp
