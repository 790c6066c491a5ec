/*
 * Answers the marking library's questions about a printer's settings and runs its dialog, conflict
 * check and output count. An exchange opens a library handle, passes data in a fixed order and
 * releases the handle on leaving. For the dialog and the conflict check, the library's function
 * ids become DDMIDs through a constant table, are looked up in an index of adapters built on first
 * use, and come back as values in the shared id records. The driver name sent with a new handle is
 * the one the registration check stored last, so that check has to run before an exchange.
 */
#include "framework/swb/SwbHandler.h"

#include <cstdio>
#include <iterator>

#include "framework/ddm/DdmAdapterSet.h"
#include "framework/ddm/DdmAdpt_Paper.h"
#include "framework/description/ResourceHandler.h"
#include "framework/features/PaperMapping.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/debug.h"
#include "win/spooler.h"

namespace Qvpf {

namespace {

// The function-id table, row by row in its fixed order.
constexpr SwbIdRun kRow1[] = {{0x0001, 0x0019, 1}};
// A run lasts as long as both numberings step together. Here 0x0101 to 0x0120 map to 257 to 288,
// the same numbers in decimal; 0x0121 and 0x0122 jump to 1832 and 1833, and 0x0123 resumes at 291.
constexpr SwbIdRun kRow2[] = {{0x0101, 0x0120, 257}, {0x0121, 0x0122, 1832}, {0x0123, 0x012F, 291}};
constexpr SwbIdRun kRow3[] = {{0x0130, 0x0150, 304},
                              {0x0151, 0x0151, 1829},
                              {0x0152, 0x015A, 338},
                              {0x015B, 0x015B, 1831},
                              {0x015C, 0x015F, 348}};
constexpr SwbIdRun kRow4[] = {{0x0160, 0x0179, 352}, {0x017A, 0x017A, 1830}, {0x017B, 0x018F, 379}};
constexpr SwbIdRun kRow5[] = {{0x0190, 0x019E, 400}, {0x019F, 0x01B2, 1834}, {0x01B3, 0x01BF, 435}};
// The DDMIDs 456 and 457 are skipped between the two runs; row 13 gives them to the function ids
// 0x040D and 0x041F.
constexpr SwbIdRun kRow6[] = {{0x1001, 0x1008, 448}, {0x1009, 0x1021, 458}};
constexpr SwbIdRun kRow7[] = {{0x01C1, 0x01CE, 1281},
                              {0x01CF, 0x01CF, 4129},
                              {0x01D0, 0x01F3, 1296},
                              {0x01F4, 0x0200, 1335}};
// The ids 0x03D5 to 0x03D7, 0x03DA and 0x03DB lie inside the row's range but in no run, so they
// answer 0.
constexpr SwbIdRun kRow8[] = {{0x03C1, 0x03D4, 1348}, {0x03D8, 0x03D9, 1371}, {0x03DC, 0x03DC, 1375}};
constexpr SwbIdRun kRow9[] = {{0x0201, 0x0224, 1793},
                              {0x0225, 0x0228, 1855},
                              {0x0229, 0x0238, 1861},
                              {0x0239, 0x0239, 1878},
                              {0x023B, 0x0242, 1880}};
constexpr SwbIdRun kRow10[] = {{0x0901, 0x0A00, 2305}};
constexpr SwbIdRun kRow11[] = {{0x0301, 0x0320, 4097}, {0x0321, 0x032A, 4353}, {0x032B, 0x032C, 4366},
                               {0x032D, 0x0336, 4130}, {0x0337, 0x0337, 4368}, {0x0338, 0x0339, 4140},
                               {0x033A, 0x033A, 4369}, {0x033B, 0x033D, 4142}, {0x033E, 0x033F, 4370},
                               {0x0340, 0x0340, 4145}};
constexpr SwbIdRun kRow12[] = {{0x0381, 0x03A0, 4609}};
constexpr SwbIdRun kRow13[] = {{0x0401, 0x0401, 5121}, {0x0402, 0x0402, 1333}, {0x0403, 0x0403, 5123},
                               {0x0404, 0x0404, 1332}, {0x0405, 0x0405, 4365}, {0x0406, 0x0407, 5126},
                               {0x0408, 0x0408, 1334}, {0x0409, 0x040C, 5129}, {0x040D, 0x040D, 456},
                               {0x040E, 0x0412, 5134}, {0x0413, 0x0414, 1859}, {0x0415, 0x041E, 5141},
                               {0x041F, 0x041F, 457},  {0x0420, 0x0421, 5152}, {0x0422, 0x0422, 4363},
                               {0x0423, 0x0425, 5155}, {0x0426, 0x0426, 4364}, {0x0427, 0x045F, 5159}};
// The range has holes that answer 0: 0x0502 to 0x0510, 0x0513 to 0x051A and 0x05A0 to 0x05FF.
constexpr SwbIdRun kRow14[] = {{0x0501, 0x0501, 8201}, {0x0511, 0x0512, 8202}, {0x051B, 0x051E, 8204},
                               {0x051F, 0x0528, 5889}, {0x0529, 0x0532, 5909}, {0x0533, 0x053C, 5929},
                               {0x053D, 0x0587, 6145}, {0x0588, 0x0591, 6401}, {0x0592, 0x0595, 8208},
                               {0x0596, 0x059F, 5899}, {0x0600, 0x0609, 5919}, {0x060A, 0x0613, 5939},
                               {0x0614, 0x0614, 8212}, {0x0615, 0x067D, 6220}, {0x067E, 0x0687, 6411},
                               {0x0688, 0x068A, 8213}};
constexpr SwbIdRun kRow15[] = {{0x9001, 0x9004, 29186}, {0x9005, 0x9005, 29185}, {0x9006, 0x900A, 29190}};
// Sorted by function id, not by DDMID: the ids from 0x2501 on fill holes the lower ones leave.
// 0x2001 to 0x2006 give 29195 to 29200, 0x2501 gives 29201, and 0x2007 goes on at 29202.
constexpr SwbIdRun kRow16[] = {{0x2001, 0x2006, 29195}, {0x2007, 0x2017, 29202}, {0x2018, 0x2018, 29221},
                               {0x2019, 0x2027, 29231}, {0x2028, 0x2029, 29247}, {0x202A, 0x202F, 29252},
                               {0x2030, 0x2031, 29259}, {0x2032, 0x2032, 29262}, {0x2033, 0x2034, 29264},
                               {0x2035, 0x2050, 29275}, {0x2051, 0x2052, 29304}, {0x2053, 0x2056, 29307},
                               {0x2501, 0x2501, 29201}, {0x2502, 0x2503, 29219}, {0x2504, 0x250C, 29222},
                               {0x250D, 0x250D, 29246}, {0x250E, 0x2510, 29249}, {0x2511, 0x2511, 29258},
                               {0x2512, 0x2512, 29261}, {0x2513, 0x2513, 29263}, {0x2514, 0x251C, 29266},
                               {0x251D, 0x251D, 29303}, {0x251E, 0x251E, 29306}};

// Takes the run count from the array's type, so adding or removing a run needs no second edit. The
// row keeps a pointer to the array, which therefore must have static storage, as the tables above
// do.
template <size_t N>
constexpr SwbIdRow Row(uint16_t first, uint16_t last, const SwbIdRun (&runs)[N])
{
    return {first, last, runs, N};
}

constexpr DDMID kPaperSizeId = 8;
constexpr DDMID kOutputPaperSizeId = 262;
constexpr int kCustomPaper = 256;
constexpr int kSameAsPaper = 267;
// A paper value that happens to equal the DDMID kOutputPaperSizeId; the two are different kinds of
// number and must not be merged into one constant.
constexpr int kUnknownOutputPaper = 262;
// The string of the description's string DLLs that holds the library's language id.
constexpr DWORD kLanguageIdString = 8308;

// The library's result when an exchange could not be carried out.
constexpr int kDialogNotRun = 2;

// Releases the exchange's handle on every path.
struct HandleRelease {
    SwbHandle handle;
    ~HandleRelease()
    {
        if (handle) SwbReleaseHandle(handle);
    }
};

}  // namespace

// The first and last id given here must enclose the row's runs, because the lookup tests this
// range before it looks at a run. The ranges do not overlap, so the order of the rows does not
// change an answer.
const SwbIdRow kSwbFunctionIdTable[16] = {Row(0x0001, 0x0019, kRow1),  Row(0x0101, 0x012F, kRow2),
                                          Row(0x0130, 0x015F, kRow3),  Row(0x0160, 0x018F, kRow4),
                                          Row(0x0190, 0x01BF, kRow5),  Row(0x1001, 0x1021, kRow6),
                                          Row(0x01C1, 0x0200, kRow7),  Row(0x03C1, 0x03DC, kRow8),
                                          Row(0x0201, 0x0242, kRow9),  Row(0x0901, 0x0A00, kRow10),
                                          Row(0x0301, 0x0340, kRow11), Row(0x0381, 0x03A0, kRow12),
                                          Row(0x0401, 0x045F, kRow13), Row(0x0501, 0x068A, kRow14),
                                          Row(0x9001, 0x900A, kRow15), Row(0x2001, 0x251E, kRow16)};

// Adds the id's offset within its run to the run's first DDMID. 0x0122 falls in row 2, second run:
// 1832 + (0x0122 - 0x0121) = 1833. 0x023A is inside row 9's range but between two runs, so it
// gives 0, which callers treat as "no DDMID".
DDMID SwbFunctionIdToDdmId(uint16_t functionId)
{
    for (const SwbIdRow& row : kSwbFunctionIdTable) {
        if (functionId < row.rangeFirst || functionId > row.rangeLast) continue;
        for (size_t i = 0; i < row.runCount; ++i) {
            const SwbIdRun& run = row.runs[i];
            if (functionId >= run.firstFunctionId && functionId <= run.lastFunctionId)
                return static_cast<DDMID>(run.firstDdmId + (functionId - run.firstFunctionId));
        }
        return 0;  // the first row whose range holds the id decides
    }
    return 0;
}

// CDdmAdpt_PaperSizeForSWB ----------------------------------------------------------------------------------------

CDdmAdpt_PaperSizeForSWB::CDdmAdpt_PaperSizeForSWB(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_PaperSizeForSWB::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kPaperSizeId);
}

// An unreadable option, "SpecifySize" and a missing map all count as custom paper and succeed with
// 256. A map text that is present but does not parse is an error instead, and the library's record
// then stays 0. The text may be hexadecimal or decimal: "0x0009" and "9" both give 9.
HRESULT CDdmAdpt_PaperSizeForSWB::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value || id != kPaperSizeId) return E_FAIL;
    std::string option;
    std::vector<std::string> map;
    if (FAILED(ReadOption(devmode, size, "PaperSize", &option)) || option == "SpecifySize" ||
        FAILED(Manager()->GetOptionAttribute(std::string("PaperSize"), option, std::string("*DdmMap:"), &map)) ||
        map.empty()) {
        *value = kCustomPaper;
        return S_OK;
    }
    const std::string& text = map.front();
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t number = 0;
        // Ten characters are "0x" and eight digits, the most a 32-bit number can hold; a longer
        // text is refused before it is parsed.
        if (text.size() > 10 || !ParseHex(text.c_str() + 2, &number)) return E_FAIL;
        *value = static_cast<int>(number);
        return S_OK;
    }
    int32_t number = 0;
    if (!ParseSigned(text.c_str(), &number)) return E_FAIL;
    *value = number;
    return S_OK;
}

// CDdmAdpt_OutputPaperSizeForSWB ----------------------------------------------------------------------------------

CDdmAdpt_OutputPaperSizeForSWB::CDdmAdpt_OutputPaperSizeForSWB(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_OutputPaperSizeForSWB::GetIds(std::vector<DDMID>* ids)
{
    if (ids) ids->push_back(kOutputPaperSizeId);
}

// With a PDLKind other than "RKQ" and FitToNewPage "Off", the answer is 267 whatever
// OutputPaperSize says. If either of those two options cannot be read, this shortcut is skipped
// and OutputPaperSize decides; only a failure to read that one is an error.
HRESULT CDdmAdpt_OutputPaperSizeForSWB::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value || id != kOutputPaperSizeId) return E_FAIL;
    std::string pdl, fit;
    if (SUCCEEDED(ReadOption(devmode, size, "PDLKind", &pdl)) && pdl != "RKQ" &&
        SUCCEEDED(ReadOption(devmode, size, "FitToNewPage", &fit)) && fit == "Off") {
        *value = kSameAsPaper;
        return S_OK;
    }
    std::string output;
    if (FAILED(ReadOption(devmode, size, "OutputPaperSize", &output))) return E_FAIL;
    if (output == "SameAsPaperSize") {
        *value = kSameAsPaper;
        return S_OK;
    }
    // The paper number is read as unsigned and accepted up to 9999; 10000 and above become 262.
    const uint32_t number = StringToUInt(GetPaperDdmValue(Manager(), output));
    *value = number > 9999 ? kUnknownOutputPaper : static_cast<int>(number);
    return S_OK;
}

// CSwbHandler ----------------------------------------------------------------------------------------------------

CSwbHandler::CSwbHandler(HANDLE printer, CDeviceModelMgr* manager) : printer_(printer), manager_(manager) {}

CSwbHandler::~CSwbHandler()
{
    // The adapters go first: the generic one reads the feature map.
    index_.clear();
    adapters_.clear();
    featureMap_.reset();
}

// The cheap description check comes first, then the registry and file checks. Because the tests
// short-circuit, the driver name is refreshed only when the first two succeed.
bool CSwbHandler::IsInteractionEnabled()
{
    std::string allowed;
    if (!manager_ ||
        FAILED(manager_->GetGlobalAttribute(std::string("*CapSupport_ENABLE_SWB_INTERACTION:"), &allowed)) ||
        allowed != "True")
        return false;
    return SwbIsInstalled() && IsPrinterRegistered();
}

// Stores the driver name as a side effect. CreateLibraryHandle sends that stored name and does not
// read it again, so this must have run for the printer before an exchange starts.
bool CSwbHandler::IsPrinterRegistered()
{
    driverName_ = WideToAnsi(GetDriverName(printer_));
    return SwbIsPrinterRegistered(driverName_.c_str());
}

// Collects the printer name, the page language and the language id the library wants, and gives up
// with null at the first one it cannot get, before the library is loaded.
SwbHandle CSwbHandler::CreateLibraryHandle()
{
    if (!manager_) return nullptr;
    PrinterInfoBuffer info;
    info.printer = printer_;
    info.level = 4;
    // The size is checked before the cast, so the record's fixed part is known to lie inside the
    // buffer. The name it points to is copied into a member, as the buffer ends with this call.
    if (!LoadPrinterInfo(&info) || info.buffer.size() < sizeof(PRINTER_INFO_4W)) return nullptr;
    const auto* named = reinterpret_cast<const PRINTER_INFO_4W*>(info.Data());
    printerName_ = named->pPrinterName ? WideToAnsi(named->pPrinterName) : std::string();

    std::string pdl;
    if (FAILED(manager_->GetOption(std::string("PDLKind"), &pdl))) return nullptr;
    // Only two page languages have a name the library is given: "RKQ" goes out as "KOLMI" and
    // "PCL" as "PCLXL". With any other PDLKind there is no handle, and so no exchange.
    const char* language = pdl == "RKQ" ? "KOLMI" : pdl == "PCL" ? "PCLXL" : nullptr;
    if (!language) return nullptr;

    CResourceHandler resources(GetDriverFolder(printer_));
    std::u16string idText;
    int32_t languageId = 0;
    if (!resources.LoadDescriptionString(manager_->GetDeviceDescription(), kLanguageIdString, &idText) ||
        idText.empty() || !ParseSigned(WideToUtf8(idText).c_str(), &languageId))
        return nullptr;
    return SwbCreateHandle(printerName_.c_str(), driverName_.c_str(), language, languageId);
}

// The vector owns the adapter and the index holds plain pointers to it. Growing the vector moves
// the owning pointers, not the adapters, so indexed pointers stay valid until the destructor
// clears both.
void CSwbHandler::AddDdmAdapter(std::unique_ptr<CDdmAdapter> adapter)
{
    if (!adapter) return;
    CDdmAdapter* added = adapters_.emplace_back(std::move(adapter)).get();
    std::vector<DDMID> ids;
    added->GetIds(&ids);
    for (DDMID id : ids)
        if (id != 0) index_.emplace(id, added);  // an id already indexed keeps its first adapter
}

// Builds the set once; later calls return at once because the adapter list is no longer empty. The
// feature map is made first, since the shared set is built on it.
void CSwbHandler::CreateDdmAdapters()
{
    if (!adapters_.empty() || !manager_) return;
    if (!featureMap_) featureMap_ = std::make_unique<CDdmFeature>(manager_);
    // The bridge's own adapters are added before the shared set, because the index keeps the first
    // adapter for an id. Adding them later would let another adapter that answers id 8 take the
    // paper size.
    AddDdmAdapter(std::make_unique<CDdmAdpt_PaperSizeForSWB>(manager_));
    AddDdmAdapter(std::make_unique<CDdmAdpt_OutputPaperSizeForSWB>(manager_));
    // The manager's set without its output-size adapter: id 262 belongs to the bridge's own.
    CreateDdmAdapterSet(manager_, featureMap_.get(), [this](std::unique_ptr<CDdmAdapter> adapter) {
        if (!dynamic_cast<CDdmAdpt_OutputPaperSize*>(adapter.get())) AddDdmAdapter(std::move(adapter));
    });
}

// Runs in three steps: ask for the count, let the library fill in the function ids, then write a
// value beside each id. The records stay in the member for the caller to hand back, and are
// replaced by the next call. One value that cannot be read does not fail the call.
bool CSwbHandler::AnswerValueRequests(SwbHandle handle)
{
    records_.clear();
    const int count = SwbGetNumOfIDs(handle);
    // The count sizes the array the library then writes into: it must be one the bridge can hold.
    if (count < 0 || count > kMaxIdRecords) return false;
    if (count == 0) return true;
    // Each record is built with its size field set to 12 and the rest 0 before the library sees
    // the array.
    records_.assign(static_cast<size_t>(count), SwbIdRecord{});
    if (SwbGetIDList(handle, records_.data()) == 0) {
        records_.clear();
        return false;
    }
    CreateDdmAdapters();
    for (SwbIdRecord& record : records_) {
        // Clears whatever the library left in the field, so an id without a DDMID, an adapter or a
        // readable value goes back as 0.
        record.value = 0;
        const DDMID id = SwbFunctionIdToDdmId(record.functionId);
        auto it = id ? index_.find(id) : index_.end();
        if (it == index_.end()) continue;
        int value = 0;
        // The adapter writes to a local, and only an exact S_OK copies it to the record; another
        // success code counts as no value.
        if (it->second->GetValue(nullptr, 0, id, &value) == S_OK) {
            record.value = value;
            continue;
        }
        // The id stays 0 and the walk goes on: the library gets every value that can be read.
        const std::string text = "Fail to access Ombrel Devmode from SWB. a_wFuncID = ";
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04x\n", static_cast<unsigned>(id));
        const std::u16string message = Utf8ToWide(text + digits);
        OutputDebugStringW(message.c_str());
    }
    return true;
}

// The order matters: driver values first, then the stored block, then the buffer size, then the
// dialog. A failure before the dialog gives 2, while the dialog's own result passes through
// unchanged, including the -1 for which the client has already warned the user.
int CSwbHandler::ShowSettingsDialog(HWND owner)
{
    // Declared before the buffers, so it is destroyed after them and the handle stays open for as
    // long as they exist.
    HandleRelease exchange{CreateLibraryHandle()};
    if (!exchange.handle) return kDialogNotRun;
    if (!AnswerValueRequests(exchange.handle) || SwbSetDriverSettings(exchange.handle, records_.data()) == 0)
        return kDialogNotRun;
    // The manager needs no null check here: CreateLibraryHandle gives no handle without one, and
    // the method has returned by then.
    CSwbInfo* info = manager_->GetSwbInfo();
    if (!info) return kDialogNotRun;
    const std::vector<BYTE> block = info->GetBlob();
    if (SwbSetSwbSettings(exchange.handle, block.empty() ? nullptr : block.data(), static_cast<DWORD>(block.size()),
                          nullptr, 0) == 0)
        return kDialogNotRun;
    const int size = SwbGetSizeOfSettings(exchange.handle);
    // Refuses both the client's -1 for a missing entry and a size above 16 MiB before it sizes the
    // buffer.
    if (size < 0 || size > kMaxSettingsSize) return kDialogNotRun;
    std::vector<BYTE> buffer(static_cast<size_t>(size), 0);
    int markingOn = 0;
    const int result = SwbDisplayUI(exchange.handle, owner, buffer.empty() ? nullptr : buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &markingOn);
    // The option and the block change together and only on 1, so a cancelled or failed dialog
    // leaves both as they were.
    if (result == 1) {
        manager_->SetOption(std::string("Sealweave"), std::string(markingOn ? "On" : "Off"));
        info->SetBlob(buffer);
    }
    return result;
}

// Passes the id records straight to the check instead of handing them over as driver settings
// first. They are requested before the block is looked at, so a failed request gives -1 even when
// there is no block.
int CSwbHandler::CheckConflict(HWND owner)
{
    HandleRelease exchange{CreateLibraryHandle()};
    if (!exchange.handle || !AnswerValueRequests(exchange.handle)) return -1;
    CSwbInfo* info = manager_->GetSwbInfo();
    if (!info) return -1;
    const std::vector<BYTE> block = info->GetBlob();
    // Without a block there is nothing to conflict with, so the library is not asked and no
    // warning can appear.
    if (block.empty()) return 1;
    return SwbCheckConflict(exchange.handle, records_.empty() ? nullptr : records_.data(), block.data(),
                            static_cast<DWORD>(block.size()), owner);
}

// Needs the two blocks only and requests no driver values. An empty block goes out as a null
// pointer with size 0. A count of 0 is a valid answer; a negative one is a failure.
bool CSwbHandler::GetNumberOfOutputs(const std::vector<BYTE>& first, const std::vector<BYTE>& second, int* count)
{
    if (!count) return false;
    HandleRelease exchange{CreateLibraryHandle()};
    if (!exchange.handle ||
        SwbSetSwbSettings(exchange.handle, first.empty() ? nullptr : first.data(), static_cast<DWORD>(first.size()),
                          second.empty() ? nullptr : second.data(), static_cast<int>(second.size())) == 0)
        return false;
    const int outputs = SwbGetNumOfOutputs(exchange.handle);
    if (outputs < 0) return false;
    *count = outputs;
    return true;
}

}  // namespace Qvpf
