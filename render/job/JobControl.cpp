/*
 * Frames a print job on the device data stream and frees what the job held. BeginJob writes the
 * header block, the identification lines, the begin opcode, the declarations and the first log
 * comments; EndJob writes a last log comment, the end opcode and the PJL trailer. FinishFormJob
 * sets both around the replay of a form's recorded pages and may first open a file for a copy.
 * They share one RenderPdev, whose options and recorded pages must be settled before BeginJob,
 * since the header is computed from them.
 */
#include "render/job/JobControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/util/Log.h"
#include "render/color/ColorSetup.h"
#include "render/description/DescriptionFile.h"
#include "render/entry/BitBlt.h"
#include "render/fonts/FontSubstitution.h"
#include "render/items/DdmItems.h"
#include "render/items/StreamVersion.h"
#include "render/job/JobFacts.h"
#include "render/job/JobState.h"
#include "render/job/Overlay.h"
#include "render/job/PageControl.h"
#include "render/output/BandCompression.h"
#include "render/output/QvJobInfo.h"
#include "render/output/RenderJobHeader.h"
#include "render/output/SecurityMarking.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/stream/PdlSegments.h"
#include "render/support/FailureLog.h"
#include "render/support/FormFolder.h"
#include "render/support/IndexedLocks.h"
#include "render/support/ModuleFiles.h"
#include "render/support/RenderText.h"
#include "windows.h"

namespace Qvrend {
namespace {

constexpr DdmId kItemPrintQuality = 14;
constexpr DdmId kItemUseDevmodeQuality = 386;
constexpr DdmId kItemResolution = 348;
constexpr DdmId kItemFormName = 338;
constexpr DdmId kItemDefaultFontName = 340;
constexpr DdmId kItemSpecVersion = 8205;
constexpr DdmId kItemFormFolder = 1829;
constexpr UINT kFormFileExtensionId = 26104;
// The extension of the form copy when the resource module has none.
constexpr char16_t kDefaultFormExtension[4] = u"frm";

constexpr uint32_t kCapReducedFontsA = 2048;
constexpr uint32_t kCapReducedFontsB = 4096;
// Compression libraries serve streams above these versions: glyphs, then bands too.
constexpr uint32_t kSpecGlyphCodec = 0x01010800;
constexpr uint32_t kSpecBandCodec = 0x01010900;
// Compared with >=, so this version itself takes the declaration, while the two codec versions
// above are compared with > and are excluded.
constexpr uint32_t kSpecDefaultFont = 0x01010902;

// The longest text of one job-log comment part (message, or document and port).
constexpr size_t kLogPartBytes = 261;
constexpr size_t kLogDocumentChars = 64;
// Form and font names are declared with their first characters only.
constexpr size_t kDeclaredNameChars = 9;

PdlOutputStream* StreamOf(RenderPdev* pdev) { return pdev ? pdev->dataStream : nullptr; }

int WriteOpcode(RenderPdev* pdev, uint16_t opcode) { return PdlWriteU16(StreamOf(pdev), opcode) < 0 ? -1 : 0; }

// A text setting item; empty when it cannot be read.
std::u16string SettingText(RenderPdev* pdev, DdmId id)
{
    uint32_t kind = 0, size = 0;
    const char16_t* text = nullptr;
    if (QueryDdmItem(id, pdev, &kind, &size, &text) != kDdmOk || !text) return {};
    return text;
}

// UTF-16 to the system ANSI code page; false when the conversion fails.
bool ToAnsi(const std::u16string& text, std::string* out) { return WideToAnsiAlloc(text.c_str(), out); }

bool ReadOsVersion(OSVERSIONINFOW* info)
{
    std::memset(info, 0, sizeof *info);
    // GetVersionExW fails unless the structure states its own size, so this is set after the
    // clearing and before the call.
    info->dwOSVersionInfoSize = sizeof *info;
    return GetVersionExW(info) != FALSE;
}

std::u16string PortName(HANDLE printer)
{
    if (!printer) return {};
    DWORD needed = 0;
    // The first call has no buffer and is expected to fail; it only leaves the byte count in
    // needed. DescriptionFilePath asks in the same two steps.
    GetPrinterW(printer, 5, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_5W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 5, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    // pPortName points into buffer, which is destroyed on return, so the name is copied first.
    return info->pPortName ? std::u16string(info->pPortName) : std::u16string();
}

// The ".ddd" among the driver's dependent files; empty when there is none.
std::u16string DescriptionFilePath(HANDLE printer)
{
    if (!printer) return {};
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_3W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    // The list is a run of zero-terminated names closed by an empty one; each step skips a name
    // and its terminator.
    for (const WCHAR* file = info->pDependentFiles; file && *file;
         file += std::char_traits<WCHAR>::length(file) + 1) {
        std::u16string name(file);
        if (name.size() >= 4) {
            std::u16string ext = name.substr(name.size() - 4);
            for (char16_t& c : ext)
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (ext == u".ddd") return name;
        }
    }
    return {};
}

std::u16string Widen(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The names the form and the default font are declared with: the first characters, in the ANSI code page.
int EmitDeclaredName(RenderPdev* pdev, DdmId item, uint16_t opcode, bool withKind)
{
    if (!pdev || !pdev->operatorLayer || !pdev->dataStream) return -1;
    std::u16string name = SettingText(pdev, item);
    // The cut counts UTF-16 characters before the conversion; in a double-byte code page nine
    // characters can become 18 bytes, and the length field states bytes.
    if (name.size() > kDeclaredNameChars) name.resize(kDeclaredNameChars);
    std::string bytes;
    if (!ToAnsi(name, &bytes)) return -1;
    std::vector<uint8_t> op;
    op.push_back(static_cast<uint8_t>(opcode >> 8));
    op.push_back(static_cast<uint8_t>(opcode));
    if (withKind) {
        op.push_back(0);
        op.push_back(1);
    }
    op.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    op.push_back(static_cast<uint8_t>(bytes.size()));
    op.insert(op.end(), bytes.begin(), bytes.end());
    return PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(op.size()), op.data()) < 0 ? -1 : 0;
}

QvJobFacts JobFacts(RenderPdev* pdev)
{
    QvJobProgress progress;
    progress.layoutDuplexKind = pdev->job.layout.duplexKind;
    progress.nupCount = pdev->jobNupCount ? pdev->jobNupCount : 1;
    progress.logicalPageCountValid = pdev->job.logicalPageCountValid != 0;
    // Each destination's job of a direct fax counts its cover sheet, which the sheet counter does not.
    progress.faxCoverPage = pdev->faxCoverPage != 0;
    return MakeQvJobFacts(pdev, progress);
}

}  // namespace

// Counts sides with four pages and two sides to a sheet, rounded up to whole sheets. Eight pages
// give n = 7 and (7 + 4) / 4 * 2 = 4; nine pages give 6. A single-sided cover takes two pages and
// one side, so eight pages give (7 + 6) / 4 * 2 - 1 = 5. The division must come before the
// multiplication, or the rounding is lost.
int32_t BookletSideCount(uint32_t bookletFinishing, uint32_t coverSingleSided, uint16_t recordedPages)
{
    if (bookletFinishing != 1 || recordedPages == 0) return 0;
    const int32_t n = recordedPages - 1;
    return coverSingleSided ? (n + 6) / 4 * 2 - 1 : (n + 4) / 4 * 2;
}

int WriteJobControlBlock(RenderPdev* pdev, bool begin)
{
    if (!pdev || !pdev->dataStream) return -1;
    if (begin) {
        // This reads segmentItemCount, so a job with booklet finishing must have recorded its
        // pages before the header is written, or the header announces too few sides.
        pdev->job.bookletSideCount =
            BookletSideCount(pdev->bookletFinishing, pdev->coverSingleSided, pdev->segmentItemCount);
        std::vector<BYTE> block;
        if (!BuildRenderJobHeader(pdev->oemPdev, &block, pdev->job.bookletSideCount)) {
            FailureLog("<BeginJob> ") << "the job header cannot be built\n";
            return -1;
        }
        // The whole block, however long its ticket makes it.
        return PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(block.size()), block.data()) < 0 ? -1 : 0;
    }
    char uel[16] = {};
    // The universal exit sequence is nine bytes long and exactly nine are written below, so
    // another length is a failure.
    if (WriteUEL(uel, sizeof uel) != 9) return -1;
    static constexpr char kEndOfJob[] = "@PJL EOJ\n";
    if (!pdev->qvJobInfoOn || !pdev->job.qvJobInfo) {
        std::string trailer = std::string(uel, 9) + kEndOfJob;
        return PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(trailer.size()), trailer.data()) < 0 ? -1 : 0;
    }
    if (PdlWriteBytes(pdev->dataStream, 9, uel) < 0) return -1;
    char piece[513];
    int more = 0;
    // The comment lines come out of the record in pieces of at most one buffer, and more tells
    // whether to call again. A count of 0 writes nothing but does not end the loop.
    do {
        uint16_t flags = 0;
        const int count = WriteQvJobInfoComments(pdev->job.qvJobInfo, piece, sizeof piece, &more, &flags);
        if (count < 0) return -1;
        if (count > 0 && PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(count), piece) < 0) return -1;
    } while (more);
    return PdlWriteBytes(pdev->dataStream, sizeof kEndOfJob - 1, kEndOfJob) < 0 ? -1 : 0;
}

int PdlWriteHeaderLines(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    const uint32_t v = GetSpecVersion(pdev);
    char line[128];
    // The three low bytes of the version are printed in decimal and the top byte is left out:
    // 0x01010902 gives "%QVRKQ-1.9.2%" and a line feed.
    int n = std::snprintf(line, sizeof line, "%sQVRKQ-%d.%d.%d%s%c", "%", static_cast<int>((v >> 16) & 0xFF),
                          static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF), "%", '\n');
    int status = PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(n), line) < 0 ? -1 : 0;
    OSVERSIONINFOW os;
    DWORD major = 5, minor = 0;
    if (ReadOsVersion(&os)) {
        major = os.dwMajorVersion;
        minor = os.dwMinorVersion;
    }
    // The system version is printed in hexadecimal, the driver's digits in decimal with the third
    // padded to two places: version 5.0 yields "%WINNT-5.0,RKQDRV-6906.1%", and a major version of
    // 10 appears as "a".
    n = std::snprintf(line, sizeof line, "%s%s%x.%x,%s%d%d%02d.%d%s%c", "%", "WINNT-", static_cast<unsigned>(major),
                      static_cast<unsigned>(minor), "RKQDRV-", 6, 9, 6, 1, "%", '\n');
    if (PdlWriteBytes(pdev->dataStream, static_cast<uint32_t>(n), line) < 0) status = -1;
    return status;
}

int WriteJobLogComment(RenderPdev* pdev, const WCHAR* message, uint32_t flags)
{
    if (!pdev || !pdev->operatorLayer || !pdev->dataStream) return -1;
    // Restarting the clock can be the whole request: with a null message nothing is written,
    // otherwise the comment follows.
    if (flags & kLogRestartClock) {
        pdev->job.logClock = GetTickCount();
        if (!message) return 0;
    }
    // The parts always follow in one order inside a single pair of quotation marks: time stamp
    // with document and port, elapsed time, message. EndJob's comment thus reads "[12ms]EndJob"
    // when 12 ms have passed.
    std::string text = "\"";
    if (flags & kLogTimeStamp) {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        char stamp[96];
        std::snprintf(stamp, sizeof stamp, "[%04d,%02d/%02d,%02d:%02d:%02d]", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
        text += stamp;
        std::u16string document(pdev->documentName,
                                std::min<size_t>(std::char_traits<WCHAR>::length(pdev->documentName),
                                                 kLogDocumentChars));
        std::string documentBytes, portBytes;
        ToAnsi(document, &documentBytes);
        ToAnsi(PortName(pdev->printerHandle), &portBytes);
        std::string part = "[" + documentBytes + "][" + portBytes + "]";
        if (part.size() > kLogPartBytes) part.resize(kLogPartBytes);
        text += part;
    }
    if (flags & kLogElapsed) {
        char elapsed[32];
        // The subtraction is unsigned, so it stays right when the tick counter wraps in between: 5
        // - 0xFFFFFFFB gives 10.
        std::snprintf(elapsed, sizeof elapsed, "[%ldms]", static_cast<long>(GetTickCount() - pdev->job.logClock));
        text += elapsed;
    }
    if (message) {
        std::string bytes;
        ToAnsi(message, &bytes);
        if (bytes.size() > kLogPartBytes) bytes.resize(kLogPartBytes);
        text += bytes;
    }
    text += "\"";
    return PdlWriteJobLogComment(pdev->dataStream, text.data(), text.size()) < 0 ? -1 : 0;
}

// Writes up to three comments. The one with time, document and port is tried first; the versions
// follow only when a description file path and the system version can be read, and their absence
// is no failure. The clock is not restarted here.
int WriteJobStartLog(RenderPdev* pdev)
{
    if (!pdev) return -1;
    int status = WriteJobLogComment(pdev, u"", kLogTimeStamp);
    const std::u16string path = DescriptionFilePath(pdev->printerHandle);
    const size_t slash = path.rfind(u'\\');
    OSVERSIONINFOW os;
    if (path.empty() || slash == std::u16string::npos || !ReadOsVersion(&os)) return status;
    std::string file, servicePack;
    ToAnsi(path.substr(slash + 1), &file);
    ToAnsi(os.szCSDVersion, &servicePack);
    const auto version = static_cast<unsigned long>(GetDdmValue(pdev, kItemSpecVersion, 5, 4) & 0xFFFFFFFF);
    char line[600];
    // The numbers are hexadecimal without a prefix, so build 7601 appears as 1db1. A description
    // file that is not loaded counts as version 0.
    std::snprintf(line, sizeof line, "[%s:%lx:%lx][%lx:%lx:%lx:%lx:%s][%lx]", file.c_str(),
                  static_cast<unsigned long>(pdev->dddFile ? pdev->dddFile->fileVersion : 0),
                  static_cast<unsigned long>(pdev->cddFile ? pdev->cddFile->fileVersion : 0),
                  static_cast<unsigned long>(os.dwMajorVersion), static_cast<unsigned long>(os.dwMinorVersion),
                  static_cast<unsigned long>(os.dwBuildNumber), static_cast<unsigned long>(os.dwPlatformId),
                  servicePack.c_str(), version);
    status |= WriteJobLogComment(pdev, Widen(line).c_str(), kLogElapsed);
    status |= WriteJobLogComment(pdev, u"[PF06090601][DRV-x64]", kLogElapsed);
    return status;
}

int EmitFormName(RenderPdev* pdev) { return EmitDeclaredName(pdev, kItemFormName, kOpFormName, false); }

int EmitDefaultFontDeclaration(RenderPdev* pdev)
{
    return EmitDeclaredName(pdev, kItemDefaultFontName, kOpDefaultFont, true);
}

// One item decides which of two others holds the resolution. The value is cut to 16 bits before
// the test for 0, so the result is never 0.
uint16_t GetOutputResolution(RenderPdev* pdev)
{
    if (!pdev) return 200;
    const DdmId item = GetSettingNumber(pdev, kItemUseDevmodeQuality, 3, 2) == 1 ? kItemPrintQuality
                                                                                 : kItemResolution;
    const auto dpi = static_cast<uint16_t>(GetSettingNumber(pdev, item, 3, 2));
    return dpi ? dpi : 200;
}

int EmitResolution(RenderPdev* pdev)
{
    if (!pdev || !pdev->operatorLayer) return -1;
    return PdlOpSetResolution(pdev->operatorLayer, GetOutputResolution(pdev));
}

// Each step returns at once on failure, so nothing is written after a part that failed. A
// form-registration job declares its form name and no resolution. The log comments come last and
// supply the result, so their failure also fails the beginning of the job.
int BeginJob(RenderPdev* pdev, uint32_t jobIndex)
{
    (void)jobIndex;  // the job sets of direct fax choose their record by it
    if (!pdev || !pdev->dataStream) return -1;
    if (WriteJobControlBlock(pdev, true) != 0) return -1;
    if (PdlWriteHeaderLines(pdev) != 0) return -1;
    if (WriteOpcode(pdev, kOpBeginJob) != 0 || PdlWriteByte(pdev->dataStream, kBeginJobOperand) < 0) return -1;
    if (pdev->formRegistrationJob == 1 && EmitFormName(pdev) != 0) return -1;
    if (pdev->defaultFontSet == 1 && pdev->specVersion >= kSpecDefaultFont && EmitDefaultFontDeclaration(pdev) != 0)
        return -1;
    if (pdev->formRegistrationJob == 0 && EmitResolution(pdev) != 0) return -1;
    return WriteJobStartLog(pdev);
}

// The status of the log comment is dropped. A failed end opcode does not stop the trailer, which
// still closes the PJL job, but the result is then -1 whatever the trailer gave.
int EndJob(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    WriteJobLogComment(pdev, u"EndJob", kLogElapsed);
    const bool endWritten = WriteOpcode(pdev, kOpEndJob) == 0;
    // Must come before the trailer, because WriteJobControlBlock draws its comment lines from this
    // record.
    FinishQvJobInfo(pdev->job.qvJobInfo, JobFacts(pdev));
    const int trailer = WriteJobControlBlock(pdev, false);
    return endWritten ? trailer : -1;
}

int SelectFontSubstitutionSet(RenderPdev* pdev)
{
    if (!pdev) return -1;
    const bool reduced = IsCapabilitySupported(pdev, kCapReducedFontsA) ||
                         IsCapabilitySupported(pdev, kCapReducedFontsB);
    // The set is fetched and attached under the lock; a return between enter and leave would keep
    // the lock held.
    EnterIndexedLock(3);
    SetFontSubstitutionSet(pdev, reduced ? GetReducedSubstitutionSet() : GetFullSubstitutionSet());
    LeaveIndexedLock(3);
    return 0;
}

// Loads at most one library. Version 0x01010800 gets none, 0x01010801 to 0x01010900 get the glyph
// codec, and later versions get both. Every early return leaves both pointers null. The pointers
// are cleared without freeing, so a table from an earlier load must be released first.
void LoadCompressionDll(RenderPdev* pdev)
{
    if (!pdev) return;
    pdev->job.glyphCodec = nullptr;
    pdev->job.bandCodec = nullptr;
    if (pdev->overlayMode || pdev->specVersion <= kSpecGlyphCodec) return;
    const std::u16string path = BuildDriverDllPath(pdev, pdev->printerHandle, DescriptionDll::Compression);
    if (path.empty()) return;
    CompressionCodecTable* table = LoadCompressionLibrary(path.c_str());
    if (!table) return;  // the job uses its own codecs
    pdev->job.glyphCodec = table;
    if (pdev->specVersion > kSpecBandCodec) pdev->job.bandCodec = table;
}

int ReleaseJobMonitorLibrary(RenderPdev* pdev)
{
    if (!pdev || !pdev->job.jobMonitor) return 0;
    auto* handle = static_cast<Qvpf::ZorLibDll*>(pdev->job.jobMonitor);
    // Cleared before the last use of the library, so that FreeJobResources finds null and does not
    // unload it again.
    pdev->job.jobMonitor = nullptr;
    // Sending needs the loaded library, so it comes first; unloading runs even when sending
    // failed.
    const bool sent = Qvpf::ZorLibLoader_Send(handle) == 1;
    const bool unloaded = Qvpf::ZorLibLoader_Uninit(handle) == 1;
    return sent && unloaded ? 0 : -1;
}

// Resets each pointer together with the memory it named, so the record keeps no pointer to freed
// memory. A job monitor still present is unloaded without sending, so ReleaseJobMonitorLibrary
// must run first when its data is wanted.
int FreeJobResources(RenderPdev* pdev)
{
    if (!pdev) return -1;
    JobState& job = pdev->job;
    FreeColorConversion(pdev->colorState);
    pdev->colorState = nullptr;
    delete job.colorClassification;
    job.colorClassification = nullptr;
    if (job.jobMonitor) {
        Qvpf::ZorLibLoader_Uninit(static_cast<Qvpf::ZorLibDll*>(job.jobMonitor));
        job.jobMonitor = nullptr;
    }
    PdlOpFree(pdev->operatorLayer);
    pdev->operatorLayer = nullptr;
    // One table serves both codecs when both are set.
    FreeCompressionLibrary(job.glyphCodec ? job.glyphCodec : job.bandCodec);
    job.glyphCodec = nullptr;
    job.bandCodec = nullptr;
    FreeBandState(job.bandState, job.bandList);
    job.bandState = nullptr;
    job.bandList = nullptr;
    delete job.qvJobInfo;
    job.qvJobInfo = nullptr;
    delete[] static_cast<uint8_t*>(job.pageFrameState);
    job.pageFrameState = nullptr;
    delete[] job.swbSettings;
    delete[] job.swbExtra;
    job.swbSettings = job.swbExtra = nullptr;
    job.swbSettingsSize = job.swbExtraSize = 0;
    DeleteSecurityMarkingFile(pdev);
    job.savedLayout = {};
    FreeFormOverlay(pdev);
    pdev->jobResources = 0;
    return 0;
}

// Refuses ".." anywhere, even in "a..b", and the colon as well as the slashes. The yen sign counts
// as a separator because Japanese code pages can turn it into the backslash byte 0x5C.
bool IsPlainFormName(const std::u16string& name)
{
    if (name.empty() || name.find(u"..") != std::u16string::npos) return false;
    return name.find_first_of(u"\\/:\u00A5") == std::u16string::npos;
}

int OpenFormFile(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    const std::u16string folder = SettingText(pdev, kItemFormFolder);
    const int made = EnsureFormFolder(pdev->resourceDll, folder.c_str());
    // A cancelled folder fails the call, while a skipped one counts as success without a copy.
    if (made == kFormFolderCancelled) return -1;
    if (made == kFormFolderSkipped) return 0;
    const std::u16string name = SettingText(pdev, kItemFormName);
    // The copy is the printer's form under the user's name: a name that would put it outside the folder, or
    // give it no name at all, leaves the job without its copy, as a folder that cannot be made does.
    if (!IsPlainFormName(name)) {
        Qvpf::CLog() << "<OpenFormFile> the form name is no plain file name: the form goes without its copy\n";
        return 0;
    }
    // Holds three characters and the terminator; LoadStringW cuts a longer resource and returns 0
    // for a missing one, which selects the default.
    WCHAR extension[4] = {};
    if (!pdev->resourceDll || LoadStringW(pdev->resourceDll, kFormFileExtensionId, extension, 4) <= 0)
        std::copy(kDefaultFormExtension, kDefaultFormExtension + 4, extension);
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'\\') path += u'\\';
    path += name + u"." + extension;
    if (path.size() > 260) return -1;
    pdev->dataStream->messageId = kPdlFormFolderWriteFailureTextId;
    // Only a stream that goes to the printer alone gets a copy; other modes stay unchanged and
    // count as success.
    if (pdev->dataStream->outputMode != kPdlModePrinter) return 0;
    if (PdlOpenOutputFile(pdev->dataStream, path.c_str()) != 0) return -1;
    return PdlSetOutputMode(pdev->dataStream, kPdlModePrinterAndFile) < 0 ? -1 : 0;
}

int FinishFormJob(RenderPdev* pdev)
{
    if (!pdev || !pdev->dataStream) return -1;
    int status = PdlSegmentItemEnd(pdev, pdev->physicalPageCount);
    const bool withFile = !pdev->job.formFileDisabled;
    // The file is opened before BeginJob, so the copy receives the header and the declarations as
    // well as the pages.
    if (withFile) status |= OpenFormFile(pdev);
    BeginJob(pdev, 0);
    if ((pdev->jobFlags & kJobOutputBegun) && (pdev->segmentState & kSegmentSetOpen)) {
        // Items are numbered from segmentBaseIndex: base 10 with three items replays 10, 11 and
        // 12. The first failure ends the loop.
        for (uint32_t n = 0; n < pdev->segmentItemCount && status == 0; ++n) {
            uint8_t colour = 0;
            const uint32_t item = pdev->segmentBaseIndex + n;
            status |= DeterminePageColor(pdev, &colour, item, kNoItem, pdev->colorMode);
            if (status == 0) status |= ReplaySegment(pdev, item, kReplayPageBegin, colour, -1);
        }
    } else {
        status = -1;
    }
    // Both closing parts are tried even after a failed replay, so that the form and the job are
    // still ended; status keeps the failure.
    const bool endForm = WriteOpcode(pdev, kOpEndFormDefinition) == 0;
    const int ended = EndJob(pdev);
    status |= endForm ? ended : -1;
    if (withFile && pdev->dataStream->outputFile != INVALID_HANDLE_VALUE && pdev->dataStream->outputFile)
        PdlCloseOutputFile(pdev->dataStream);
    return status ? -1 : 0;
}

// Returns the first reason that applies. The record is read without a null test, and
// LoadJobOptions must have finished, since it may switch a poster or booklet off again after
// reading the setting.
const char* UnsupportedJobReason(RenderPdev* pdev)
{
    if (pdev->posterOn) {
        // Each tile is a sheet of its own, replayed from one recorded page.
        if (pdev->jobNupCount > 1) return "a poster takes one page to a sheet: N-up cannot be combined with it";
        if (pdev->jobDuplex == 2) return "poster tiles are single sheets: a poster cannot be printed on both sides";
        if (pdev->formRegistrationJob) return "a poster cannot be registered as a form";
        if (pdev->insertSheetsOn) return "inserted sheets cannot be placed between poster tiles";
        if (pdev->posterColumns < 1 || pdev->posterColumns > 4 || pdev->posterRows < 1 || pdev->posterRows > 4)
            return "the poster grid is not within 1 to 4 tiles each way";
    }
    if (const char* overlay = OverlayJobProblem(pdev)) return overlay;
    // These kinds of job have their pages recorded, which reversing, driver copies and a deferred
    // header depend on below.
    const bool recorded = pdev->storedJob || pdev->formRegistrationJob || pdev->bookletOn;
    // A booklet imposes its recorded pages at the end of the document; blank sheets between them are not laid out.
    if (pdev->bookletOn && (pdev->insertSheetsOn || pdev->coverMode || pdev->backCoverOn || pdev->perPageDuplex))
        return "covers, inserted sheets and per-page duplex are not available with booklets yet";
    if ((pdev->reverseOrder || pdev->hostCopies || pdev->deferJobHeader) && !recorded)
        return "reversed, driver-copied and deferred-header jobs need their pages recorded";
    if (pdev->job.pageFrame) return "a page frame is not available yet";
    return nullptr;
}

}  // namespace Qvrend
