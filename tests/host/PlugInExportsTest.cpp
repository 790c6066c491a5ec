// The plug-ins show the core only their specified entry points: the framework and the other static parts linked
// into each stay private to it, so that two plug-ins in one process never bind to each other's copies and loading
// one resolves no more than the few symbols it takes from outside.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/TempRoot.h"

namespace qvtest {
namespace {

// The names a shared object defines in its dynamic symbol table (what another module can bind to), or an empty
// set with a failure when the file is not a 64-bit ELF object with such a table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::uint64_t size = in.good() ? static_cast<std::uint64_t>(in.tellg()) : 0;
    // Bytes [offset, offset + count) of the file, empty when they are not all there.
    auto read = [&](std::uint64_t offset, std::uint64_t count) {
        std::vector<char> bytes;
        if (offset > size || count > size - offset) return bytes;
        bytes.resize(count);
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(bytes.data(), static_cast<std::streamsize>(count))) bytes.clear();
        return bytes;
    };
    std::set<std::string> names;
    Elf64_Ehdr header{};
    const std::vector<char> head = read(0, sizeof header);
    if (head.size() == sizeof header) std::memcpy(&header, head.data(), sizeof header);
    const std::vector<char> table = read(header.e_shoff, std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr));
    if (head.empty() || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || table.empty()) {
        ADD_FAILURE() << path << " is not a readable 64-bit ELF object";
        return names;
    }
    auto section = [&](std::size_t index) {
        Elf64_Shdr s{};
        std::memcpy(&s, table.data() + index * sizeof s, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum) continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        const std::vector<char> entries = read(symbols.sh_offset, symbols.sh_size);
        const std::vector<char> text = read(strings.sh_offset, strings.sh_size);
        for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= entries.size(); at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, entries.data() + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= text.size()) continue;
            const int kind = ELF64_ST_TYPE(symbol.st_info);
            if (kind == STT_SECTION || kind == STT_FILE) continue;
            const char* name = text.data() + symbol.st_name;
            names.emplace(name, strnlen(name, text.size() - symbol.st_name));
        }
        return names;
    }
    ADD_FAILURE() << path << " has no dynamic symbol table";
    return names;
}

TEST(PlugInExports, EachPlugInDefinesOnlyItsEntryPoints)
{
    const struct {
        const char* file;
        std::set<std::string> entries;
    } plugIns[] = {
        {"libqvui.so", {"DllGetClassObject", "DllCanUnloadNow", "Pr_NotStealModule"}},
        {"libqvrend.so", {"DllGetClassObject", "DllCanUnloadNow"}},
    };
    for (const auto& plugIn : plugIns) {
        const std::set<std::string> defined = DefinedDynamicSymbols(BinDir() + "/" + plugIn.file);
        std::set<std::string> others;
        for (const std::string& name : defined) {
            // Type descriptions of function types, which a sanitizing compiler emits for its call checks, are
            // compared by name across modules, and the linker's bounds of the coverage counters of a fuzzing
            // build are found by name: they may show.
            if (plugIn.entries.count(name) || name.rfind("_ZTIF", 0) == 0 || name.rfind("_ZTSF", 0) == 0 ||
                name.rfind("__start___sancov_", 0) == 0 || name.rfind("__stop___sancov_", 0) == 0)
                continue;
            others.insert(name);
        }
        for (const std::string& entry : plugIn.entries)
            EXPECT_TRUE(defined.count(entry)) << plugIn.file << ": " << entry;
        EXPECT_TRUE(others.empty()) << plugIn.file << " defines " << others.size() << " more symbols, such as "
                                    << *others.begin();
    }
}

// The PDF module links MuPDF's static libraries, which were not compiled hidden: of the C names (MuPDF and the
// libraries in it are C) only its entry may show, never one of MuPDF's thousands of functions, each of which
// loading the module would otherwise bind by a lookup. The standard library's template pieces (C++ names) may.
TEST(PlugInExports, ThePdfModuleDefinesOnlyItsEntry)
{
    const std::set<std::string> defined = DefinedDynamicSymbols(BinDir() + "/libqvprintpdf_mupdf.so");
    EXPECT_TRUE(defined.count("QvPdfModuleEntries"));
    std::set<std::string> others;
    for (const std::string& name : defined)
        if (name != "QvPdfModuleEntries" && name.rfind("_Z", 0) != 0 && name.rfind("__start___sancov_", 0) != 0 &&
            name.rfind("__stop___sancov_", 0) != 0)
            others.insert(name);
    EXPECT_TRUE(others.empty()) << "the PDF module defines " << others.size() << " more C symbols, such as "
                                << *others.begin();
}

}  // namespace
}  // namespace qvtest
