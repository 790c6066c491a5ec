// "qvhost jobmonitor": the job-monitoring product (the platform's stand-in for its client library)
// installed, a print job of a printer reported to it as the driver reports a job, and the jobs it keeps.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobMonitorClient.h"
#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrintJobRecord.h"
#include "host/PrinterDescription.h"
#include "host/model/JobMonitorProduct.h"
#include "qvplatform/Platform.h"

namespace qvhost {
namespace {

namespace R = Qvpf::JobMonitorRecordLayout;
namespace X = Qvpf::JobMonitorExtensionLayout;

// The store's header and entry sizes (see the stand-in library).
constexpr size_t kStoreHeader = 16;
// List reads the job's number at offset 0 of this head, its state at 4 and the client's number at
// 8.
constexpr size_t kEntryHead = 16;
// An entry is the head, the record and the extension without gaps; List finds both parts by these
// sizes.
constexpr size_t kEntrySize = kEntryHead + R::kSize + X::kSize;
// The largest store that is listed.
constexpr std::uintmax_t kMaxStoreBytes = 64u * 1024 * 1024;

uint32_t U32(const BYTE* bytes)
{
    // Little-endian: the bytes 10 27 00 00 give 10000. The cast keeps a top byte of 0x80 or more
    // from being shifted into the sign of an int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// A text field up to its zero, in UTF-8; a field without its zero shows as "(unterminated)".
std::string Text(const BYTE* bytes, size_t offset, size_t chars)
{
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (c == u'\0') return Qvpf::WideToUtf8(text);
        text += c;
    }
    return "(unterminated)";
}

// Serves both the entries of the store and the client's own buffers, so a reported job and a
// listed one look alike. It checks no lengths: the caller must pass at least R::kSize and X::kSize
// bytes.
void ShowRecords(const BYTE* record, const BYTE* extension)
{
    std::cout << "printer: " << Text(record, R::kPrinterName, R::kPrinterNameChars) << "\n"
              << "port: " << Text(record, R::kPortName, R::kPortNameChars) << "\n"
              << "user: " << Text(record, R::kUserName, R::kUserNameChars) << "\n"
              << "job id: " << Text(extension, X::kJobId, X::kJobIdChars) << "\n"
              << "document: " << Text(extension, X::kDocumentName, X::kDocumentNameChars) << "\n"
              << "form: " << Text(extension, X::kFormName, X::kFormNameChars) << "\n"
              << "fax lines: " << Text(extension, X::kFaxLine1, X::kFaxLineChars) << " | "
              << Text(extension, X::kFaxLine2, X::kFaxLineChars) << "\n"
              << "job kind: " << U32(extension + X::kJobKind) << "\n"
              << "time stamp: " << U32(extension + X::kTimeStamp) << "\n"
              << "delay: " << U32(extension + X::kDelay) << "\n"
              << "staple offered: " << U32(extension + X::kStapleOffered) << "\n";
}

int Install()
{
    std::error_code ec;
    // canonical follows the link to the real program file, so the library is expected in the
    // program's own folder, whatever the working directory: /opt/qv/qvhost leads to
    // /opt/qv/libqvjobmonitor.so.
    const std::filesystem::path library =
        std::filesystem::canonical("/proc/self/exe", ec).parent_path() / "libqvjobmonitor.so";
    std::string error;
    // With ec set the path above is just the bare file name, so the test of ec comes first and no
    // installation is tried.
    if (ec || !InstallJobMonitorProduct(library.string(), &error)) {
        std::cerr << (ec ? "cannot find the folder of qvhost: " + ec.message() : error) << "\n";
        return 1;
    }
    std::cout << "installed the job-monitoring product: " << qvp::ToUtf8(kJobMonitorLibraryPath) << "\n";
    return 0;
}

int List()
{
    const std::string path = qvp::MapPath(kJobMonitorStorePath);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Without a store file_size fails; having no jobs yet is an ordinary state, so the command
    // succeeds.
    if (ec) {
        std::cout << "no jobs reported\n";
        return 0;
    }
    // Tested before the whole file is read into memory below.
    if (size > kMaxStoreBytes) {
        std::cerr << "the job store is larger than " << kMaxStoreBytes << " bytes\n";
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested first, since the signature and the count in bytes 12 to 15 can be read
    // only from a full header.
    if (bytes.size() < kStoreHeader || std::string(bytes.begin(), bytes.begin() + 4) != "ZLJM") {
        std::cerr << "the job store is damaged\n";
        return 1;
    }
    const uint32_t count = U32(bytes.data() + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = kStoreHeader + size_t{i} * kEntrySize;
        // The count comes from the file and may promise more than the file holds, so each entry
        // must fit whole before it is read. The jobs before the cut are already printed by then.
        if (at + kEntrySize > bytes.size()) {
            std::cerr << "the job store ends inside job " << i + 1 << "\n";
            return 1;
        }
        const BYTE* entry = bytes.data() + at;
        // State 2 shows as "sent" and every other value as "handed over".
        std::cout << "job " << U32(entry) << " of client " << U32(entry + 8) << ": "
                  << (U32(entry + 4) == 2 ? "sent" : "handed over") << "\n";
        ShowRecords(entry + kEntryHead, entry + kEntryHead + R::kSize);
    }
    return 0;
}

int Report(const std::string& printer, const std::string& doc, const std::string& user, const std::string& host,
           const std::vector<FeaturePair>& pairs)
{
    // The factory passed last makes this command work on a CDeviceModelMgrDdm, where jobinfo and
    // layout leave the choice to WithPrinterManager.
    return WithPrinterManager(
        printer,
        [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
            if (!SetFeaturePairs(manager, pairs)) return 1;
            Qvpf::CJobInfoRecord record;
            if (int failed = FillPrintJobRecord(manager, printer, doc, user, host, &record)) return failed;
            Qvpf::CJobMonitorClient client;
            client.Init();
            // The client receives the address of the record, so the record is declared before it
            // and destroyed after it. A refusal ends the command before SetJobInfo and the
            // sending.
            if (!client.Open(&record, &manager)) {
                std::cerr << "the job-monitor library is not available or refused the job: not reported\n";
                return 1;
            }
            client.SetJobInfo();
            // The report is sent only when IsSent holds after SetJobInfo, and only a result of 1
            // counts as success.
            const bool sent = client.IsSent() && Qvpf::ZorLibLoader_Send(client.GetHandle()) == 1;
            std::cout << "client id: " << Qvpf::AnsiToUtf8(client.GetClientId()) << "\n"
                      << "monitor id: " << record.GetString(Qvpf::kJobMonitorId) << "\n";
            // Shown while the client is still open, and also when the sending failed, so that the
            // fields can be examined in that case.
            ShowRecords(client.GetRecord().data(), client.GetExtension().data());
            std::cout << "reported: " << (sent ? "yes" : "no") << "\n";
            client.Close();
            if (!sent) std::cerr << "the job-monitor library did not take the job's report\n";
            return sent ? 0 : 1;
        },
        [] { return std::make_unique<Qvpf::CDeviceModelMgrDdm>(); });
}

int Run(const Args& all)
{
    std::string doc = "Document", user, host;
    OptionReader reader;
    reader.Text("--doc", "NAME", &doc).Text("--user", "NAME", &user).Text("--host", "NAME", &host);
    const Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (operands.empty()) throw UsageError("jobmonitor needs install, list or a printer name");
    // These two words are subcommands when they stand first; anything else there is taken as a
    // printer name.
    if (operands[0] == "install" || operands[0] == "list") {
        if (operands.size() != 1) throw UsageError("jobmonitor " + operands[0] + " takes no further arguments");
        return operands[0] == "install" ? Install() : List();
    }
    std::vector<FeaturePair> pairs;
    for (size_t i = 1; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    return Report(operands[0], doc, user, host, pairs);
}

// A UsageError thrown by Run reaches main, which prints this usage text after the message and
// exits with 2.
Registration reg({"jobmonitor", "the job-monitoring product: install it, report a print job to it, list its jobs",
                  "usage: qvhost jobmonitor install\n"
                  "       qvhost jobmonitor PRINTER [--doc NAME] [--user NAME] [--host NAME] [FEATURE=OPTION ...]\n"
                  "       qvhost jobmonitor list\n"
                  "  install puts the platform's stand-in of the product's client library in place and registers\n"
                  "  its folder. PRINTER reports a print job of the printer as the driver does (its records are\n"
                  "  handed to the library and the report sent) and shows the client id, the job's monitor id and\n"
                  "  the records' fields; it fails when the library is not available or refuses the job.\n"
                  "  FEATURE=OPTION pairs are set for this job only. list shows the jobs the stand-in keeps.\n",
                  Run});

}  // namespace
}  // namespace qvhost
