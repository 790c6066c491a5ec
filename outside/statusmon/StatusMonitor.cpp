// Stand-in for the printer's status-monitor program, which the user-interface plug-in starts with the printer's
// name in double quotes (and " -u" to update a running one) after writing its parameters into the printer's
// per-user key "Printer Bidi". It shows nothing: each start appends to its record, under the platform root, the
// command line it received and the values it found there, as the real program would read them.
//
// Record: C:\ProgramData\Velquist\StatusMonitor\launches.txt, one block per start:
//   command: "My Printer" -u
//   DeviceAddress=…          (each value of the key that is there, in this order; missing ones are left out)
//   …
//   end
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/settings/PrinterUserKey.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/spooler.h"

namespace {

constexpr char16_t kRecordPath[] = u"C:\\ProgramData\\Velquist\\StatusMonitor\\launches.txt";
constexpr char16_t kKey[] = u"Printer Bidi";

// An argument as a command line shows it: quoted when it holds a blank or is empty.
std::string Shown(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t") == std::string::npos) return argument;
    return "\"" + argument + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    std::string record = "command:";
    for (int i = 1; i < argc; ++i) record += " " + Shown(argv[i]);
    record += "\n";

    if (argc > 1) {
        const std::u16string name = qvp::ToUtf16(argv[1]);
        qvp::ScopedPrinter printer;
        if (OpenPrinterW(name.c_str(), qvp::Out(printer), nullptr)) {
            for (const char16_t* value :
                 {u"DeviceAddress", u"SNMPCNString", u"DataFileName", u"BrevantFileName", u"HelpFileID"}) {
                std::u16string text;
                if (Qvpf::ReadPrinterUserString(printer.get(), kKey, value, &text))
                    record += qvp::ToUtf8(value) + "=" + qvp::ToUtf8(text) + "\n";
            }
            for (const char16_t* value : {u"PollingInterval", u"ReferenceCounter"}) {
                DWORD number = 0;
                if (Qvpf::ReadPrinterUserDword(printer.get(), kKey, value, &number))
                    record += qvp::ToUtf8(value) + "=" + std::to_string(number) + "\n";
            }
        } else {
            record += "no printer\n";
        }
    }
    record += "end\n";

    // One write of the whole block, so that blocks of two starts never mix.
    const std::string path = qvp::MapPath(kRecordPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    const bool written = write(fd, record.data(), record.size()) == ssize_t(record.size());
    close(fd);
    return written ? 0 : 1;
}
