/*
 * Prints pages through an external merge library: a replayed page is caught in a temporary file,
 * combined with a form, and sent on as one raw image. InitFormOverlay builds the records and loads
 * the library into a FormOverlay hung on the job, which the page calls share until
 * FreeFormOverlay. For each page, BeginOverlayPage swaps the stream's output to the page file,
 * KeepOverlayPageSetup stores the page's set-up and pixel size, and EndOverlayPage restores the
 * output and calls MergeOverlayPage. The set-up has to be kept before the page ends, because a
 * merge without a pixel size is refused.
 */
#include "render/job/Overlay.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "render/items/DdmItems.h"
#include "render/job/JobState.h"
#include "render/job/PageControl.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"
#include "render/support/FailureLog.h"
#include "render/support/ModuleFiles.h"
#include "render/support/RenderText.h"
#include "render/support/TempFiles.h"
#include "windows.h"

namespace Qvrend {
namespace {

// The page record asks the component for a page at least 900 mm long.
constexpr int32_t kOverlayMinLength = 9000;
// The result file is read and written on in pieces of this size.
constexpr DWORD kMergedChunk = 64 * 1024;

// Stores the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. Higher bits
// are dropped silently, so callers check the range beforehand.
void PutU16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, then high half: 0x01000000 is stored as 00 00 00 01.
void PutU32(uint8_t* at, uint32_t value)
{
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

constexpr DdmId kItemDuplex = 16;
constexpr DdmId kItemColor = 270;
constexpr DdmId kItemShortEdgeTurn = 321;
constexpr uint8_t kCustomPaperCode = 'Q';

}  // namespace

// What overlay mode holds for a job, from InitFormOverlay to FreeFormOverlay.
struct FormOverlay {
    // Owned here. The merge pointer below is valid only while this library stays loaded.
    HMODULE library = nullptr;
    OverlayMergeProc merge = nullptr;
    std::u16string form;  // the form's full path
    // The three records are built once in InitFormOverlay and handed unchanged to the component
    // for each page.
    uint8_t colorRecord[kOverlayColorRecordSize] = {};
    uint8_t fileRecord[kOverlayFileRecordSize] = {};
    uint8_t pageRecord[kOverlayPageRecordSize] = {};
    // Sized and zeroed once, then passed writable to the component for each page; it is not
    // cleared between pages.
    std::vector<uint8_t> workBuffer;
    // The page being replayed into its page file.
    bool diverted = false;
    // The stream's own mode and file, meaningful only while diverted is true. The stream gets both
    // back when the page ends or is abandoned.
    int16_t savedMode = 0;
    HANDLE savedFile = INVALID_HANDLE_VALUE;
    // Full path of the current page file; empty means there is none to delete.
    std::u16string pageFile;
    // Its page set-up as the printer is to get it, and its size in device pixels.
    uint8_t colour = 0, bin = 0, paperCode = 0;
    // Kept as the caller gave them, for the merged page's begin; the diverted page itself is sent
    // the pixel size instead.
    float width = 0, length = 0;
    uint32_t orientationCode = 0;
    // Both are 0 when the output paper has no usable pixel size, which makes MergeOverlayPage fail
    // the page.
    uint16_t pixelWidth = 0, pixelLength = 0;
};

namespace {

// Null when there is no device, or when the job holds no overlay state, as before InitFormOverlay
// and after FreeFormOverlay.
FormOverlay* OverlayOf(const RenderPdev* pdev) { return pdev ? pdev->job.formOverlay : nullptr; }

// Deletes the file and takes it off the list of tracked files. A file already gone counts as
// deleted.
void RemoveTempFile(RenderPdev* pdev, std::u16string* path)
{
    if (path->empty()) return;
    // A file that cannot be deleted keeps its registration: a later job deletes it.
    if (DeleteFileW(path->c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        UntrackTempFile(GetJobTempKeyRoot(pdev), path->c_str());
    // Cleared even when the deletion failed, so a second call does nothing.
    path->clear();
}

// The path is set only on success. The file is tracked at once, so it can still be found if the
// job never reaches RemoveTempFile.
bool MakeTempFile(RenderPdev* pdev, std::u16string* path)
{
    WCHAR name[MAX_PATH + 1] = {};
    if (!CreateTempFileName(name)) return false;
    *path = name;
    TrackTempFile(GetJobTempKeyRoot(pdev), name);
    return true;
}

// The page's output size in device pixels: the output paper at the layout's resolution, whole pixels.
bool PagePixels(const RenderPdev* pdev, uint16_t* width, uint16_t* length)
{
    const PageLayout& layout = pdev->job.layout;
    // 254 tenths of a millimetre make an inch. The division drops the fraction: 2100 tenths at 600
    // dpi give 4960 pixels, where OverlayPixels rounds to 4961.
    const int64_t w = int64_t{layout.outputPaper.width} * layout.resolutionX / 254;
    const int64_t l = int64_t{layout.outputPaper.length} * layout.resolutionY / 254;
    // The image's width and height are 16-bit values. On failure the outputs are left untouched.
    if (w <= 0 || l <= 0 || w > 0xFFFF || l > 0xFFFF) return false;
    *width = static_cast<uint16_t>(w);
    *length = static_cast<uint16_t>(l);
    return true;
}

// The page record of the job's layout; false when a value does not fit it.
bool MakePageRecord(RenderPdev* pdev, uint8_t out[kOverlayPageRecordSize])
{
    const PageLayout& layout = pdev->job.layout;
    OverlayPageValues values;
    // The record is given a single resolution, the horizontal one, and BuildOverlayPageRecord uses
    // it for the length as well.
    values.resolution = layout.resolutionX;
    values.paperWidth = layout.outputPaper.width;
    values.paperLength = layout.outputPaper.length;
    values.duplex = GetSettingItemU16(pdev, kItemDuplex) & 0xFFFF;
    values.shortEdgeTurn = GetSettingItemU16(pdev, kItemShortEdgeTurn) & 0xFFFF;
    WCHAR folder[MAX_PATH + 1] = {};
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so a
    // result above MAX_PATH is refused too.
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || !WideToAnsiAlloc(folder, &values.tempFolder)) return false;
    return BuildOverlayPageRecord(values, out);
}

// The component's two files in the driver folder, from the driver's configuration. Null, or why not.
const char* FindOverlayComponent(RenderPdev* pdev, std::u16string* library, std::u16string* form)
{
    // Both paths are filled in before the check that the files exist, so callers may use them only
    // when the answer is null.
    const std::u16string config = Qvpf::FindDependentFile(pdev->printerHandle, u".cfg");
    if (config.empty()) return "overlay mode needs a merge component, and the driver has no configuration file";
    WCHAR value[MAX_PATH + 1] = {};
    // A missing section or key yields the empty default, which is refused below together with an
    // empty value.
    GetPrivateProfileStringW(kOverlaySection, kOverlayLibraryKey, u"", value, MAX_PATH, config.c_str());
    const std::u16string libraryName = value;
    value[0] = 0;
    GetPrivateProfileStringW(kOverlaySection, kOverlayFormKey, u"", value, MAX_PATH, config.c_str());
    const std::u16string formName = value;
    if (libraryName.empty() || formName.empty())
        return "overlay mode needs a merge component and a form, and the driver's configuration names none";
    // Both stay inside the driver folder.
    if (!Qvpf::IsPlainFileName(libraryName) || !Qvpf::IsPlainFileName(formName))
        return "the merge component or form that the driver's configuration names is not a plain file name";
    // The names are appended without a separator, so this relies on the folder ending in a
    // backslash.
    const std::u16string folder = GetDriverDirectory(pdev->printerHandle);
    if (folder.empty()) return "the driver folder cannot be found for the merge component";
    *library = folder + libraryName;
    *form = folder + formName;
    // A directory also has attributes, so the kind is tested as well as the existence.
    const DWORD libraryKind = GetFileAttributesW(library->c_str());
    const DWORD formKind = GetFileAttributesW(form->c_str());
    if (libraryKind == INVALID_FILE_ATTRIBUTES || (libraryKind & FILE_ATTRIBUTE_DIRECTORY))
        return "the merge component that the driver's configuration names is not in the driver folder";
    if (formKind == INVALID_FILE_ATTRIBUTES || (formKind & FILE_ATTRIBUTE_DIRECTORY))
        return "the form that the driver's configuration names is not in the driver folder";
    return nullptr;
}

}  // namespace

// Layout: size at 0, kind at 4, the 22 fixed words at 8 to 95, zeros at 96 to 223, the value 2 at
// 224, and zeros to the end at 236. The offsets depend on the number of words in kFixed, so adding
// or removing one shifts the last value.
bool BuildOverlayColorRecord(uint32_t colorSetting, uint8_t out[kOverlayColorRecordSize])
{
    uint32_t kind;
    // The kind is settled before anything is written. A setting of 3 is refused here, which is why
    // InitFormOverlay replaces it first.
    if (colorSetting == 1) kind = 1;
    else if (colorSetting == 2) kind = 2;
    else if (colorSetting == 0 || (colorSetting >= 4 && colorSetting <= 9)) kind = 0;
    else return false;
    static constexpr uint32_t kFixed[] = {0, 1, 0, 0, 2, 4, 2, 1, 8, 0,    0,
                                          1, 0, 0, 8, 0, 2, 3, 0, 1, 8192, 0xFF000000};
    std::memset(out, 0, kOverlayColorRecordSize);
    PutU32(out, kOverlayColorRecordSize);
    PutU32(out + 4, kind);
    uint8_t* at = out + 8;
    for (uint32_t value : kFixed) {
        PutU32(at, value);
        at += 4;
    }
    at += 128;  // two 64-byte blocks of zeros
    PutU32(at, 2);
    return true;
}

void BuildOverlayFileRecord(uint8_t out[kOverlayFileRecordSize])
{
    std::memset(out, 0, kOverlayFileRecordSize);
    PutU32(out, kOverlayFileRecordSize);
}

// Adding 127, half of 254, before the division rounds to nearest: 9000 tenths at 600 dpi are
// 21259.8 pixels and give 21260. The 64-bit product cannot overflow for the 32-bit sizes passed
// here. The rounding holds for extents that are not negative.
int64_t OverlayPixels(int64_t tenths, uint32_t resolution) { return (tenths * resolution + 127) / 254; }

bool BuildOverlayPageRecord(const OverlayPageValues& values, uint8_t out[kOverlayPageRecordSize])
{
    if (values.resolution == 0 || values.resolution > 0x7FFF || values.paperWidth <= 0 || values.paperLength <= 0)
        return false;
    const int64_t width = OverlayPixels(values.paperWidth, values.resolution);
    // As the length counts as at least 9000 tenths, the limit below refuses any resolution above
    // 924 dpi: 924 gives 32740 pixels, 925 gives 32776, and 32767 is the most allowed.
    const int64_t length = OverlayPixels(std::max(values.paperLength, kOverlayMinLength), values.resolution);
    if (width > 0x7FFF || length > 0x7FFF) return false;
    std::string folder = values.tempFolder;
    // The folder is read as a zero-terminated string, so an embedded zero would cut it short.
    if (folder.empty() || folder.find('\0') != std::string::npos) return false;
    if (folder.back() != '\\') folder += '\\';
    // Counted with the added backslash, at most 259 characters fit, which leaves one byte for the
    // terminating zero.
    if (folder.size() >= kOverlayFolderField) return false;

    // Every check lies above this line, so a refused call leaves the caller's buffer as it was.
    std::memset(out, 0, kOverlayPageRecordSize);
    PutU32(out, kOverlayPageRecordSize);
    PutU32(out + 4, 0x01000000);
    PutU32(out + 8, 0x00800000);
    PutU32(out + 12, 0x00800000);
    // Six 16-bit copies of the resolution fill bytes 16 to 27.
    for (int i = 0; i < 6; ++i) PutU16(out + 16 + 2 * i, values.resolution);
    PutU16(out + 28, static_cast<uint32_t>(width));
    PutU16(out + 30, static_cast<uint32_t>(length));
    // The terminating zero comes from the memset above, as the folder is always shorter than its
    // field.
    std::memcpy(out + 32, folder.data(), folder.size());
    uint32_t duplex = 1;
    // Setting 2 gives code 2, or 3 when shortEdgeTurn is 2; setting 3 gives 3; anything else stays
    // 1.
    if (values.duplex == 2) duplex = values.shortEdgeTurn == 2 ? 3 : 2;
    else if (values.duplex == 3) duplex = 3;
    PutU16(out + 292, duplex);
    return true;
}

int EmitMergedPage(PdlOperatorLayer* layer, const WCHAR* resultFile, uint16_t width, uint16_t height, bool color)
{
    if (!layer || !layer->stream || !resultFile || width == 0 || height == 0) return -1;
    // Worked out in 64 bits because the largest colour page exceeds 32 bits, while dataByteCount
    // holds only 32. A colour page of 4960 x 7015 needs 104,383,200 bytes.
    const uint64_t needed = uint64_t{width} * height * (color ? 3u : 1u);
    if (needed > 0xFFFFFFFFu) return -1;
    HANDLE file = CreateFileW(resultFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FailureLog("<EmitMergedPage> ") << "the merged page's file cannot be opened";
        return -1;
    }
    LARGE_INTEGER size{};
    // Checked before the image is begun, so a short file fails with nothing written. If the size
    // query itself fails, the log shows the initial 0.
    if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) < needed) {
        FailureLog("<EmitMergedPage> ") << "the merged page's file holds " << static_cast<long long>(size.QuadPart)
                                        << " bytes, the page " << needed;
        CloseHandle(file);
        return -1;
    }
    ImageHeader header;
    // Sets the two scale factors to 1; the other elements keep the header's initial values.
    header.transform[0] = header.transform[3] = 1;
    header.width = width;
    header.height = height;
    header.maskFlag = 1;
    header.sourceFlag = 2;
    header.formatKind = color ? 4 : 3;
    header.bitsPerComponent = 8;
    header.compression = 1;
    header.dataByteCount = static_cast<uint32_t>(needed);
    int status = PdlOpBeginImage(layer, &header);
    std::vector<uint8_t> chunk(kMergedChunk);
    // The last piece is usually shorter: 104,383,200 bytes are 1592 full pieces and one of 49,888.
    // If the image could not be begun, the loop is skipped and the file is still closed.
    for (uint64_t left = needed; status == 0 && left > 0;) {
        const auto want = static_cast<DWORD>(std::min<uint64_t>(left, kMergedChunk));
        DWORD got = 0;
        // The size was checked, but the file may still change under us: a short read fails the page.
        if (!ReadFile(file, chunk.data(), want, &got, nullptr) || got != want) {
            FailureLog("<EmitMergedPage> ") << "the merged page's file could not be read whole";
            status = -1;
            break;
        }
        // Anything but a full write counts as failure and ends the loop at its next test.
        if (PdlWriteBytes(layer->stream, want, chunk.data()) != static_cast<int>(want)) status = -1;
        left -= want;
    }
    CloseHandle(file);
    return status;
}

// The answers are string literals, so the caller neither frees nor copies them. Nothing is loaded
// or kept by this check.
const char* OverlayJobProblem(RenderPdev* pdev)
{
    if (!pdev || !pdev->overlayMode) return nullptr;
    // A form being registered is written without page ends: no page of it would reach its merge.
    if (pdev->formRegistrationJob) return "a form cannot be registered in overlay mode";
    std::u16string library, form;
    if (const char* why = FindOverlayComponent(pdev, &library, &form)) return why;
    // Once the first page has laid the job out, its page must fit the component's page record, whose pixel
    // fields are 16 bits: 900 mm at 1200 dpi do not.
    uint8_t record[kOverlayPageRecordSize];
    // A resolution of 0 means the layout has not been set yet, so the fit is not tested at that
    // point.
    if (pdev->job.layout.resolutionX != 0 && !MakePageRecord(pdev, record))
        return "the page at this resolution does not fit the merge component's page record";
    return nullptr;
}

// May be called at any time: without overlay state, or with no page under way, it does nothing.
void AbandonOverlayPage(RenderPdev* pdev)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o) return;
    if (o->diverted && pdev->dataStream) {
        PdlOutputStream* s = pdev->dataStream;
        // The page's bytes are dropped with its file.
        s->fillCount = 0;
        // Closed before RemoveTempFile below, since an open handle can keep Windows from deleting
        // the file. Null and INVALID_HANDLE_VALUE both count as no file.
        if (s->outputFile && s->outputFile != INVALID_HANDLE_VALUE) CloseHandle(s->outputFile);
        // The buffer was emptied above, so none of the page's bytes can reach the restored output.
        s->outputMode = o->savedMode;
        s->outputFile = o->savedFile;
    }
    o->diverted = false;
    RemoveTempFile(pdev, &o->pageFile);
}

int FreeFormOverlay(RenderPdev* pdev)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o) return 0;
    // Comes first because it still needs the state to give the stream its output back.
    AbandonOverlayPage(pdev);
    if (o->library) FreeLibrary(o->library);
    delete o;
    // Cleared so that later calls see no overlay state, and a second release returns at once.
    pdev->job.formOverlay = nullptr;
    return 0;
}

int InitFormOverlay(RenderPdev* pdev)
{
    if (!pdev) return -1;
    // Releases what an earlier call left, so repeated calls do not leak a library or a page file.
    FreeFormOverlay(pdev);
    if (!pdev->overlayMode) return 0;
    // Works after any step below, because members not yet set still hold their empty defaults,
    // which FreeFormOverlay skips.
    auto fail = [&](const char* why) {
        FailureLog("<InitFormOverlay> ") << "the pages cannot be merged: " << why << "\n";
        FreeFormOverlay(pdev);
        return -1;
    };
    auto* o = new FormOverlay;
    // Attached to the job before anything can fail, as FreeFormOverlay finds the state through the
    // job.
    pdev->job.formOverlay = o;
    // Value 3 of the colour setting prints in colour, or in automatic colour when near-grey counts as grey: the
    // component is told what the job does. Left as it is, the default of a colour printer would have no kind.
    uint32_t colour = GetSettingItemU16(pdev, kItemColor) & 0xFFFF;
    if (colour == 3) colour = pdev->colorMode;
    if (!BuildOverlayColorRecord(colour, o->colorRecord)) return fail("the colour setting has no colour kind");
    BuildOverlayFileRecord(o->fileRecord);
    // Sized here once, so the component gets a buffer of the full length from the first page on.
    o->workBuffer.assign(kOverlayWorkBufferSize, 0);
    if (!MakePageRecord(pdev, o->pageRecord))
        return fail("the resolution, paper or folder of temporary files does not fit the page record");
    std::u16string library;
    if (const char* why = FindOverlayComponent(pdev, &library, &o->form)) return fail(why);
    o->library = LoadLibraryW(library.c_str());
    if (!o->library) return fail("the merge component cannot be loaded");
    o->merge =
        reinterpret_cast<OverlayMergeProc>(reinterpret_cast<void*>(GetProcAddress(o->library, kOverlayMergeExport)));
    if (!o->merge) return fail("the merge component lacks its merge entry");
    return 0;
}

bool IsOverlayPageDiverted(const RenderPdev* pdev)
{
    const FormOverlay* o = OverlayOf(pdev);
    return o && o->diverted;
}

int BeginOverlayPage(RenderPdev* pdev)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o || o->diverted || !pdev->dataStream) {
        FailureLog("<BeginOverlayPage> ") << "a page in overlay mode without its merge component\n";
        return -1;
    }
    PdlOutputStream* s = pdev->dataStream;
    // What comes before the page goes where it belongs.
    if (PdlFlush(s) != 0 || !MakeTempFile(pdev, &o->pageFile)) return -1;
    // Saved after the flush and before the swap, so the bytes written earlier have already gone to
    // the original output.
    o->savedMode = s->outputMode;
    o->savedFile = s->outputFile;
    // Detaches the saved handle. Otherwise, if opening the page file failed, the clean-up below
    // could close the original output.
    s->outputFile = INVALID_HANDLE_VALUE;
    if (PdlOpenOutputFile(s, o->pageFile.c_str()) != 0 || PdlSetOutputMode(s, kPdlModePageFile) != 0) {
        if (s->outputFile && s->outputFile != INVALID_HANDLE_VALUE) CloseHandle(s->outputFile);
        s->outputMode = o->savedMode;
        s->outputFile = o->savedFile;
        RemoveTempFile(pdev, &o->pageFile);
        FailureLog("<BeginOverlayPage> ") << "the page file cannot be opened\n";
        return -1;
    }
    // Set last, so a true value means that the page file is open and the saved mode and file are
    // valid.
    o->diverted = true;
    return 0;
}

// Keeps the real set-up for the merged page and gives the caller the values to send into the page
// file. Without overlay state the sent values are left untouched.
void KeepOverlayPageSetup(RenderPdev* pdev, uint8_t colour, uint8_t bin, uint8_t paperCode, float width, float length,
                          uint32_t orientationCode, uint8_t* sentCode, float* sentWidth, float* sentLength)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o) return;
    o->colour = colour, o->bin = bin, o->paperCode = paperCode;
    o->width = width, o->length = length;
    o->orientationCode = orientationCode;
    // A size that does not fit is only noted here as 0; the failure is reported when the page is
    // merged.
    if (!PagePixels(pdev, &o->pixelWidth, &o->pixelLength)) o->pixelWidth = o->pixelLength = 0;
    *sentCode = kCustomPaperCode;
    *sentWidth = o->pixelWidth;
    *sentLength = o->pixelLength;
}

int EndOverlayPage(RenderPdev* pdev)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o || !o->diverted || !pdev->dataStream) return -1;
    PdlOutputStream* s = pdev->dataStream;
    // Closed before the merge, as the component opens the page file by name and needs it complete.
    int status = PdlCloseOutputFile(s);
    // Given back even when closing failed, and before the merge, because MergeOverlayPage writes
    // the merged page through this same stream.
    s->outputMode = o->savedMode;
    s->outputFile = o->savedFile;
    o->diverted = false;
    if (status == 0) status = MergeOverlayPage(pdev);
    else FailureLog("<EndOverlayPage> ") << "the page file cannot be written whole\n";
    RemoveTempFile(pdev, &o->pageFile);
    return status ? -1 : 0;
}

// Relies on EndOverlayPage having closed the page file and restored the stream. The page file
// stays the caller's to delete; the result file is created and deleted here.
int MergeOverlayPage(RenderPdev* pdev)
{
    FormOverlay* o = OverlayOf(pdev);
    if (!o || !o->merge || o->pageFile.empty() || !pdev->operatorLayer) return -1;
    if (o->pixelWidth == 0 || o->pixelLength == 0) {
        FailureLog("<MergeOverlayPage> ") << "the output paper has no size in pixels\n";
        return -1;
    }
    std::u16string result;
    if (!MakeTempFile(pdev, &result)) return -1;
    std::string page, merged, form;
    int status = 0;
    // The component takes ANSI names, so a path that cannot be converted fails the page before the
    // component is called.
    if (!WideToAnsiAlloc(o->pageFile.c_str(), &page) || !WideToAnsiAlloc(result.c_str(), &merged) ||
        !WideToAnsiAlloc(o->form.c_str(), &form)) {
        FailureLog("<MergeOverlayPage> ") << "a file name has no ANSI form\n";
        status = -1;
    } else if (o->merge(page.c_str(), merged.c_str(), o->colorRecord, o->fileRecord, o->pageRecord,
                        o->workBuffer.data(), form.c_str()) == 0) {
        FailureLog("<MergeOverlayPage> ") << "the merge component failed the page\n";
        status = -1;
    }
    // Taken from the page's own colour byte, so grey and colour pages can alternate within one
    // job.
    const bool colour = IsColorPageByte(o->colour);
    if (status == 0) {
        // A result shorter than the page fails it before any of it is written.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // EmitMergedPage checks the size as well, but by then the page begin would already have
        // been written.
        const uint64_t needed = uint64_t{o->pixelWidth} * o->pixelLength * (colour ? 3u : 1u);
        if (!GetFileAttributesExW(result.c_str(), GetFileExInfoStandard, &data) ||
            ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow) < needed) {
            FailureLog("<MergeOverlayPage> ") << "the merge component's result is shorter than the page\n";
            status = -1;
        }
    }
    if (status == 0) {
        // The merged page goes to the printer as an ordinary page.
        const uint32_t mode = pdev->overlayMode;
        // Set to 0 while the page is written and put back below. An early return in between would
        // leave overlay mode off for the rest of the job.
        pdev->overlayMode = 0;
        // The results are combined with OR, so later steps still run after a failure, and any
        // nonzero value makes the answer -1.
        status |= ResetGraphicsState(pdev, false);
        status |= EmitPageRecord(pdev, o->colour, o->bin, o->paperCode, o->width, o->length, o->orientationCode);
        const PageLayout& layout = pdev->job.layout;
        // A resolution of 0 is replaced by 1 to avoid dividing by zero.
        const float r = static_cast<float>(layout.resolutionY ? layout.resolutionY : 1);
        const float points = 72.0f / r;
        // Maps pixels counted down from the top edge to points counted up from the bottom. At 600
        // dpi a pixel is 0.12 points; with paper 2970 tenths long, row 0 lies at about 841.89
        // points and each further row 0.12 lower.
        const float m[6] = {points,  0, 0,
                            -points, 0, static_cast<float>(layout.outputPaper.length) * r / 254.0f * points};
        status |= PdlOpSetMatrix(pdev->operatorLayer, m);
        status |= EmitMergedPage(pdev->operatorLayer, result.c_str(), o->pixelWidth, o->pixelLength, colour);
        if (!pdev->formRegistrationJob) status |= PdlWriteU16(pdev->dataStream, kOpLogicalPageEnd) < 0 ? -1 : 0;
        status |= PdlWriteU16(pdev->dataStream, kOpPhysicalPageEnd) < 0 ? -1 : 0;
        pdev->overlayMode = mode;
    }
    // Reached on success and failure alike once the result file exists.
    RemoveTempFile(pdev, &result);
    return status ? -1 : 0;
}

// Scales points to pixels and turns the vertical axis over. With the identity matrix, 600 dpi and
// paper 2970 tenths long, the point (72, 72) lands at x = 600 and y = 7015.75 - 600 = 6415.75.
void ToDeviceMatrix(const RenderPdev* pdev, const float in[6], float out[6])
{
    const PageLayout& layout = pdev->job.layout;
    const auto x = static_cast<float>(layout.resolutionX), y = static_cast<float>(layout.resolutionY);
    const double top = double{static_cast<float>(layout.outputPaper.length)} * y / 254.0;
    // Built in a local array and copied afterwards, so in and out may be the same matrix.
    const float m[6] = {x * in[0] / 72,    -(y * in[1] / 72), x * in[2] / 72,
                        -(y * in[3] / 72), x * in[4] / 72,    static_cast<float>(top - double{y * in[5] / 72})};
    std::copy(m, m + 6, out);
}

}  // namespace Qvrend
