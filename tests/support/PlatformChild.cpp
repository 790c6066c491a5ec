// A second process for the platform's tests of what several processes do to one platform root.
//
//   qvtest_platform_child ROOT ini FILE SECTION PREFIX COUNT
//       writes COUNT keys PREFIX0 … PREFIX<COUNT-1> (each with the value v<i>) into the section of the
//       Windows path FILE with WritePrivateProfileStringW; exit code 0 when every write succeeded, else
//       1 with the failing call's error on stderr.
//   qvtest_platform_child ROOT job PRINTER OUTPUT
//       opens the printer, starts a document that goes to the Windows path OUTPUT, writes a few bytes
//       and ends at once without ending the document, as a killed process would; exit code 0 when the
//       document was started.
//   qvtest_platform_child ROOT hold FILE MARKER
//       opens the Windows path FILE for reading and writing without sharing, as a job holds its spool file,
//       creates the Windows path MARKER (closed before it appears under that name), and keeps the file open
//       until MARKER is deleted (at most 60 s); exit code 0 when the file was held and MARKER deleted.
//   qvtest_platform_child ROOT regset KEY NAME TEXT
//       sets the REG_SZ value NAME of HKEY_LOCAL_MACHINE's KEY (made when missing) to TEXT; exit code 0 when set.
//   qvtest_platform_child ROOT regdelete KEY
//       deletes HKEY_LOCAL_MACHINE's KEY with everything below it; exit code 0 when deleted.
//   qvtest_platform_child ROOT prnset PRINTER KEY NAME TEXT
//       sets the printer's REG_SZ printer data value NAME under KEY to TEXT; exit code 0 when set.
//   qvtest_platform_child ROOT prndelete PRINTER
//       deletes the printer; exit code 0 when deleted.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvplatform/Platform.h"
#include "windows.h"

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "%s failed with error %lu\n", what, static_cast<unsigned long>(GetLastError()));
    return 1;
}

int WriteKeys(const std::u16string& file, const std::u16string& section, const std::string& prefix, long count)
{
    for (long i = 0; i < count; ++i) {
        std::u16string key = qvp::ToUtf16(prefix + std::to_string(i));
        std::u16string value = qvp::ToUtf16("v" + std::to_string(i));
        if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()))
            return Fail("WritePrivateProfileStringW");
    }
    return 0;
}

int LeaveJob(const std::u16string& printer, const std::u16string& output)
{
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return Fail("OpenPrinterW");
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Left behind"), const_cast<LPWSTR>(output.c_str()), nullptr};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc))) return Fail("StartDocPrinterW");
    DWORD written = 0;
    char data[] = "partial job";
    if (!WritePrinter(h, data, sizeof data - 1, &written)) return Fail("WritePrinter");
    // Ends without EndDocPrinter or ClosePrinter and without running destructors, as a crash would.
    std::fflush(nullptr);
    std::_Exit(0);
}

int HoldFile(const std::u16string& file, const std::u16string& marker)
{
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
    // The marker appears under its name only once it is closed: made under another name and renamed, so
    // that the parent, which deletes it as soon as it sees it, never meets this process's own handle of it.
    const std::u16string making = marker + u".making";
    HANDLE made = CreateFileW(making.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (made == INVALID_HANDLE_VALUE) return Fail("CreateFileW of the marker");
    CloseHandle(made);
    if (!MoveFileW(making.c_str(), marker.c_str())) return Fail("MoveFileW of the marker");
    for (int waited = 0; GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; waited += 10) {
        if (waited >= 60000) return Fail("waiting for the marker to go");
        Sleep(10);
    }
    CloseHandle(held);
    return 0;
}

int SetRegistryText(const std::u16string& path, const std::u16string& name, const std::u16string& text)
{
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                DWORD((text.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    SetLastError(DWORD(status));
    return status == ERROR_SUCCESS ? 0 : Fail("RegSetValueExW");
}

int DeleteRegistryKey(const std::u16string& path)
{
    LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    SetLastError(DWORD(status));
    return status == ERROR_SUCCESS ? 0 : Fail("RegDeleteTreeW");
}

HANDLE OpenAdministered(const std::u16string& printer)
{
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    return OpenPrinterW(printer.c_str(), &h, &defaults) ? h : nullptr;
}

int SetPrinterText(const std::u16string& printer, const std::u16string& key, const std::u16string& name,
                   const std::u16string& text)
{
    HANDLE h = OpenAdministered(printer);
    if (!h) return Fail("OpenPrinterW");
    DWORD status = SetPrinterDataExW(h, key.c_str(), name.c_str(), REG_SZ,
                                     reinterpret_cast<const BYTE*>(text.c_str()),
                                     DWORD((text.size() + 1) * sizeof(char16_t)));
    ClosePrinter(h);
    SetLastError(status);
    return status == ERROR_SUCCESS ? 0 : Fail("SetPrinterDataExW");
}

int DeleteNamedPrinter(const std::u16string& printer)
{
    HANDLE h = OpenAdministered(printer);
    if (!h) return Fail("OpenPrinterW");
    const BOOL deleted = DeletePrinter(h);
    const DWORD error = GetLastError();
    ClosePrinter(h);
    SetLastError(error);
    return deleted ? 0 : Fail("DeletePrinter");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT ini|job|hold|regset|regdelete|prnset|prndelete …\n", argv[0]);
        return 2;
    }
    qvp::SetRoot(argv[1]);
    std::string command = argv[2];
    if (command == "ini" && argc == 7)
        return WriteKeys(qvp::ToUtf16(argv[3]), qvp::ToUtf16(argv[4]), argv[5], std::strtol(argv[6], nullptr, 10));
    if (command == "hold" && argc == 5) return HoldFile(qvp::ToUtf16(argv[3]), qvp::ToUtf16(argv[4]));
    if (command == "job" && argc == 5) return LeaveJob(qvp::ToUtf16(argv[3]), qvp::ToUtf16(argv[4]));
    if (command == "regset" && argc == 6)
        return SetRegistryText(qvp::ToUtf16(argv[3]), qvp::ToUtf16(argv[4]), qvp::ToUtf16(argv[5]));
    if (command == "regdelete" && argc == 4) return DeleteRegistryKey(qvp::ToUtf16(argv[3]));
    if (command == "prnset" && argc == 7)
        return SetPrinterText(qvp::ToUtf16(argv[3]), qvp::ToUtf16(argv[4]), qvp::ToUtf16(argv[5]),
                              qvp::ToUtf16(argv[6]));
    if (command == "prndelete" && argc == 4) return DeleteNamedPrinter(qvp::ToUtf16(argv[3]));
    std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
    return 2;
}
