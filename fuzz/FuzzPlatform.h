// The fuzz programs' private platform: a folder per fuzz program, made once before the first input and
// removed when the program ends, that holds the platform root (so no fuzz program reads or writes the
// user's own), and for targets whose readers read files, one file on the root's drive C that takes each
// input. The folder is made in memory (/dev/shm) where the machine has it: the profile writer syncs each
// file it writes, and every input would otherwise wait for the disk.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "qvplatform/Platform.h"
#include "qvplatform/Spooler.h"
#include "windows.h"

namespace qvfuzz {

// Answers the program's private folder, making it and pointing the platform's root into it on the first
// call. An unwritable temporary folder is a fault of the machine, not of an input: it aborts.
inline const std::string& PrivateFolder()
{
    static const std::string folder = [] {
        std::filesystem::path parent = "/dev/shm";
        if (access(parent.c_str(), W_OK | X_OK) != 0) parent = std::filesystem::temp_directory_path();
        std::string path = (parent / "qvfuzz-XXXXXX").string();
        if (!mkdtemp(path.data())) abort();
        qvp::SetRoot(path + "/root");
        return path;
    }();
    static const bool removeAtExit = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(PrivateFolder(), ec);
               }) == 0;
    }();
    (void)removeAtExit;
    return folder;
}

// The folder of the input files on the root's drive C, as a Windows path and as the host folder it is
// kept in; made once.
constexpr char16_t kInputFolder[] = u"C:\\Fuzz";

inline const std::string& InputFolder()
{
    static const std::string folder = [] {
        PrivateFolder();
        std::string host = qvp::MapPath(kInputFolder);
        std::error_code ec;
        std::filesystem::create_directories(host, ec);
        if (ec) abort();
        return host;
    }();
    return folder;
}

// Writes head, then the input bytes, to the file of that name in the input folder; answers the file's
// Windows path, which the platform's file calls find without searching a folder. An unwritable folder
// aborts, as above.
inline std::u16string WriteInputFile(const std::string& name, const uint8_t* data, size_t size,
                                     const std::string& head = {})
{
    std::string path = InputFolder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if ((!head.empty() && fwrite(head.data(), 1, head.size(), f) != head.size()) ||
        (size && fwrite(data, 1, size, f) != size))
        abort();
    fclose(f);
    return std::u16string(kInputFolder) + u"\\" + qvp::ToUtf16(name);
}

// Sets up what every input of the program shares: the private folder and root, then the state database
// and the platform's settings, read once here rather than while the first input is timed.
inline void SetUpPlatform()
{
    InputFolder();
    GetACP();
}

// Installs, in the program's private root, a driver whose one dependent file "fuzz.dxd" holds the description,
// and a printer "Fuzz" on it; answers the printer's handle, open for the program's life. A set-up that fails is
// a fault of the program, not of an input: it aborts.
inline HANDLE InstallDescriptionPrinter(const char* description)
{
    const std::string folder = qvp::MapPath(qvp::DriverFolder());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/render.dll") << "x";
    std::ofstream(folder + "/fuzz.dxd") << description;
    std::u16string files = std::u16string(u"fuzz.dxd") + u'\0' + u'\0';
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = const_cast<LPWSTR>(u"Fuzz Driver");
    driver.pDriverPath = driver.pDataFile = driver.pConfigFile = const_cast<LPWSTR>(u"render.dll");
    driver.pDependentFiles = files.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) abort();
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(u"Fuzz");
    info.pDriverName = driver.pName;
    info.pPortName = const_cast<LPWSTR>(u"C:\\out.prn");
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!printer) abort();
    return printer;
}

}  // namespace qvfuzz

// libFuzzer calls this once before the first input. A target with more to set up defines
// QVFUZZ_OWN_INITIALIZE and its own, which calls qvfuzz::SetUpPlatform() first.
#ifndef QVFUZZ_OWN_INITIALIZE
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    return 0;
}
#endif
