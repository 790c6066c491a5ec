// A second process for the capabilities cache's tests of two processes on one platform root.
//
//   qvtest_devcaps_child ROOT PRINTER ENTRY COUNT
//       opens the printer with full access and rewrites its printer-data cache entry ENTRY COUNT times through
//       CDevCapsCache, alternately as a list of 2 and of 40 WORDs; every WORD of a list holds its length, so a
//       reader can tell a list that was written as a whole from a mixed one. Exit code 0 when every write
//       succeeded, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/devcaps/DevCapsCache.h"
#include "qvplatform/Platform.h"
#include "windows.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ROOT PRINTER ENTRY COUNT\n", argv[0]);
        return 2;
    }
    qvp::SetRoot(argv[1]);
    std::u16string printer = qvp::ToUtf16(argv[2]);
    const std::u16string entry = qvp::ToUtf16(argv[3]);
    const long count = std::strtol(argv[4], nullptr, 10);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(printer.data(), &h, &access)) return 1;
    Qvpf::CDevCapsCache cache(h, /*stampPrinterEntries=*/true);
    int code = 0;
    for (long i = 0; i < count; ++i) {
        const WORD n = i % 2 ? 40 : 2;
        std::vector<WORD> list(n, n);
        if (!cache.StorePrinterEntry(entry, reinterpret_cast<const BYTE*>(list.data()), DWORD(2 * n), n)) code = 1;
    }
    ClosePrinter(h);
    return code;
}
