// "qvhost jobinfo": the job information record that the user-interface plug-in fills for a print job and
// sends to the rendering plug-in, filled for a job of an installed printer, shown member by member or written
// as the blob the rendering plug-in reads; and a blob read back as the rendering plug-in rebuilds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrintJobRecord.h"
#include "host/PrinterDescription.h"
#include "qvplatform/Platform.h"
#include "win/spooler.h"

namespace qvhost {
namespace {

using namespace Qvpf;

// The members by number, with what the listing calls them; the spare members 9 and 20 are not listed.
struct MemberName {
    // The number under which the record's accessors know the member; it is also printed in front
    // of the name.
    DWORD index;
    const char* name;
    bool secret;
};
// Show walks this table from top to bottom, so its order is the order of the listing.
constexpr MemberName kMembers[] = {
    {1, "job id", false},
    {2, "document", false},
    {3, "user", false},
    {4, "printer", false},
    {5, "host", false},
    {6, "local address", false},
    {7, "port", false},
    {8, "n-up", false},
    {10, "job monitor id", false},
    {11, "form", false},
    {12, "job owner", false},
    {13, "job owner password", true},
    {14, "job owner string", false},
    {15, "host address string", false},
    {16, "account", false},
    {17, "job type", false},
    {18, "secure print user", false},
    {19, "secure print passcode", true},
    {21, "notify address", false},
    {22, "fax job text", false},
    {23, "fax line 1", false},
    {24, "fax line 2", false},
    {25, "render settings", false},
    {26, "owner string flags", false},
    {27, "owner string 1", false},
    {28, "owner string 2", false},
    {29, "owner string 3", false},
    {30, "owner string 4", false},
    {31, "owner string 5", false},
    {32, "owner string 6", false},
    {33, "owner string 7", false},
};

// The account block's text fields; the passwords in it are protected text and are not shown.
struct AccountField {
    // In bytes from the start of the block, while the width below counts 16-bit units.
    size_t offset;
    // The closing zero is included: a width of 33 takes 66 bytes and leaves room for 32
    // characters.
    size_t width;
    const char* name;
    bool secret;
};
constexpr AccountField kAccountFields[] = {
    {JobAccount::kOwnerName, 33, "owner", false},
    {JobAccount::kAccountId, 33, "account id", false},
    {JobAccount::kDomainId, 65, "domain id", false},
    {JobAccount::kOwnerPassword, 179, "owner password", true},
    {JobAccount::kBillingId, 33, "billing id", false},
    {JobAccount::kBillingPassword, 179, "billing password", true},
    {JobAccount::kPromptOwnerName, 33, "prompt owner", false},
    {JobAccount::kPromptDomainId, 65, "prompt domain id", false},
    {JobAccount::kPromptAccountId, 33, "prompt account id", false},
    {JobAccount::kPromptOwnerPassword, 179, "prompt owner password", true},
    {JobAccount::kPromptBillingId, 33, "prompt billing id", false},
    {JobAccount::kPromptBillingPassword, 179, "prompt billing password", true},
};

// Unpacks the block by hand, because this one member holds many values: the flags from its first
// four bytes, then each field of kAccountFields.
void ShowAccount(const CJobInfoRecord& record)
{
    // Zeroed first, so whatever GetAccountBlock leaves untouched reads as zero flags and empty
    // fields.
    BYTE block[kJobAccountBlockSize] = {};
    record.GetAccountBlock(block);
    // Little-endian: the bytes 01 02 00 80 give 0x80000201. The top byte is made unsigned before
    // the shift, since 0x80 moved up 24 places does not fit a signed int.
    const uint32_t flags = block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24;
    // The number base and the fill character stay set on the stream, so both are put back for the
    // numbers printed later; the width lasts for one output only.
    std::cout << "16 account: flags 0x" << std::hex << std::setw(8) << std::setfill('0') << flags << std::dec
              << std::setfill(' ') << "\n";
    for (const auto& field : kAccountFields) {
        std::u16string text;
        // Stops one unit before the width, so a field without a closing zero still ends inside its
        // own bounds.
        for (size_t i = 0; i + 1 < field.width; ++i) {
            const char16_t c =
                static_cast<char16_t>(block[field.offset + 2 * i] | block[field.offset + 2 * i + 1] << 8);
            if (!c) break;
            text += c;
        }
        // Empty fields are left out, the secret ones too, so a "(protected)" line means that the
        // field holds something.
        if (text.empty()) continue;
        std::cout << "   " << field.name << ": " << (field.secret ? "(protected)" : Quoted(qvp::ToUtf8(text)))
                  << "\n";
    }
}

void Show(const CJobInfoRecord& record)
{
    for (const auto& member : kMembers) {
        if (record.GetMemberSize(member.index) == 0) continue;
        if (member.index == kAccountBlock) {
            ShowAccount(record);
            continue;
        }
        std::cout << member.index << " " << member.name << ": ";
        WORD word = 0;
        int32_t value = 0;
        // The accessors decide the form by what they accept: a word first, then a long, and what
        // neither takes is read as text.
        if (record.GetWord(member.index, &word)) {
            std::cout << word << "\n";
        } else if (record.GetLong(member.index, &value)) {
            std::cout << value << "\n";
        } else if (member.secret && !record.GetString(member.index).empty()) {
            // Reached only by a secret that is not empty; an empty one goes on to the branch below
            // and shows as empty text.
            std::cout << "(protected)\n";
        } else {
            const std::string text = record.GetString(member.index);
            std::cout << Quoted(record.IsUtf8() ? text : AnsiToUtf8(text)) << "\n";
        }
    }
}

// The blob carries the secure-print pass code as the rendering plug-in needs it: its file is readable and
// writable by its owner only, also when it replaces an existing one.
bool WritePrivateFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    // The mode given here counts only when the file is created; an existing file keeps its old
    // mode until the fchmod below, which therefore comes before the first byte is written.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = fchmod(fd, 0600) == 0;
    // write may take fewer bytes than offered: of 1000 bytes it may take 600, and the next turn
    // offers the 400 from offset 600.
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure as well, otherwise the loop could go on without progress.
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    // close stands first so that the descriptor is released also after a failed write; an error
    // that shows only at closing makes the result false.
    return close(fd) == 0 && written;
}

int Fill(const std::string& printer, const Args& operands, const std::string& doc, const std::string& user,
         const std::string& host, const std::string& out)
{
    std::vector<FeaturePair> pairs;
    for (size_t i = 1; i < operands.size(); ++i) pairs.push_back(ReadFeaturePair(operands[i]));
    return WithPrinterManager(printer, [&](CDeviceModelMgr& manager, CDeviceDescription_PlugIn*) {
        if (!SetFeaturePairs(manager, pairs)) return 1;
        CJobInfoRecord record;
        // Any result but zero is an exit code and ends the command before anything is shown or
        // written.
        if (int failed = FillPrintJobRecord(manager, printer, doc, user, host, &record)) return failed;
        if (out.empty()) {
            Show(record);
            return 0;
        }
        std::vector<BYTE> blob(record.GetBlobSize());
        record.Serialize(blob.data(), blob.size());
        if (!WritePrivateFile(out, blob)) {
            std::cerr << "cannot write " << out << " as a file only its owner can read\n";
            return 1;
        }
        return 0;
    });
}

int Read(const std::string& path, bool utf8)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    // A record blob is at most the header and every member at its capacity: anything longer is no blob.
    constexpr std::streamsize kLongest = 16 + 33 * 12 + 116669;
    // One byte more than the limit of 16 + 396 + 116669 = 117081, so that a longer file yields
    // 117082 bytes and is told apart from one of exactly the longest size, without reading the
    // rest.
    std::vector<BYTE> blob(kLongest + 1);
    file.read(reinterpret_cast<char*>(blob.data()), kLongest + 1);
    blob.resize(static_cast<size_t>(file.gcount()));
    CJobInfoRecord record;
    // Show looks at this flag to choose between printing the texts as they are and converting them
    // from ANSI.
    record.SetUtf8(utf8);
    // The length is tested first, so a cut-off piece of a longer file never reaches Deserialize.
    if (blob.size() > static_cast<size_t>(kLongest) || !record.Deserialize(blob.data(), blob.size())) {
        std::cerr << path << " is no job information blob, or is damaged\n";
        return 1;
    }
    Show(record);
    return 0;
}

int Run(const Args& all)
{
    std::string doc = "qvhost job", user, host, out, read;
    bool utf8 = false;
    OptionReader reader;
    reader.Text("--doc", "NAME", &doc)
        .Text("--user", "NAME", &user)
        .Text("--host", "NAME", &host)
        .Text("-o", "FILE", &out)
        .Text("--read", "FILE", &read)
        .Flag("--utf8", &utf8);
    Args operands = reader.Read(all, 0, Placement::Anywhere);
    if (!read.empty()) {
        if (!operands.empty()) throw UsageError("--read takes no printer or settings");
        return Read(read, utf8);
    }
    if (operands.empty()) throw UsageError("jobinfo needs a printer name, or --read FILE");
    return Fill(operands[0], operands, doc, user, host, out);
}

// Constructing this object adds the command to the table that main searches, which happens before
// main starts.
Registration reg(
    {"jobinfo", "fill a print job's information record, or read one back",
     "usage: qvhost jobinfo PRINTER [--doc NAME] [--user NAME] [--host NAME] [FEATURE=OPTION ...]\n"
     "                      [-o FILE]\n"
     "       qvhost jobinfo --read FILE [--utf8]\n"
     "  fills the job information record of a print job of the printer (document NAME, default\n"
     "  \"qvhost job\"), with FEATURE=OPTION settings for this job only, and prints its members; --user\n"
     "  and --host replace the names the job gives. With -o the record is written to FILE as the blob\n"
     "  the rendering plug-in receives. --read prints the members of such a blob (--utf8 when its texts\n"
     "  are UTF-8). Passwords and pass codes are never shown.\n",
     Run});

}  // namespace
}  // namespace qvhost
