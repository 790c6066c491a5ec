#include "framework/jcl/FormPrinter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/features/AccountingProbe.h"
#include "framework/features/FeatureLogic.h"
#include "framework/jcl/FormFile.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/JobMonitorClient.h"
#include "framework/jcl/JobMonitorLibrary.h"
#include "framework/jcl/PjlCommand.h"
#include "framework/jcl/PjlMaker.h"
#include "framework/jcl/UICmd_RegisterForm.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/DriverInfo.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/text.h"

namespace Qvpf {

namespace {

constexpr char kFormJobType[] = "Form";

std::string ReadOption(IDeviceModelMgr* manager, const char* feature, bool* read = nullptr)
{
    std::string option;
    const bool ok = manager && SUCCEEDED(manager->GetOption(std::string(feature), &option));
    if (read) *read = ok;
    return ok ? option : std::string();
}

// Whether the print-time account prompt applies to a form job: the prompt setting of the account mode in
// use is on, unless the account id is chosen from a list that has none to choose.
bool IsFormAccountPromptDue(IDeviceModelMgr* manager)
{
    bool read = false;
    const std::string mode = ReadOption(manager, "AccountMode", &read);
    if (!read) return false;
    const std::string popup =
        ReadOption(manager, mode == "Administrator" ? "AccountPopup_Admin" : "AccountPopup_User", &read);
    if (!read || popup != "On") return false;
    return !(ReadOption(manager, "AccountIDSelection") == "UserID_AccountID" &&
             ReadOption(manager, "SelectAccountingID") == "None");
}

// Language names compare without regard to letter case; an empty name matches none.
bool SameLanguage(const std::string& a, const std::string& b)
{
    return !a.empty() && lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Writes all the bytes; false on a failed or short write.
bool WriteAll(HANDLE printer, const void* bytes, DWORD count)
{
    DWORD written = 0;
    return WritePrinter(printer, const_cast<void*>(bytes), count, &written) && written == count;
}

bool WriteText(CFormPrinter* printer, const std::string& text)
{
    if (!printer || !printer->Handle() || text.empty() || text.size() > 0xFFFFFFFFu) return false;
    return WriteAll(printer->Handle(), text.data(), static_cast<DWORD>(text.size()));
}

// The account texts of the command go into the record's account block at their widths.
void PutAccountText(BYTE* block, size_t offset, const WCHAR* text, size_t width)
{
    size_t length = 0;
    while (length + 1 < width && text[length]) ++length;
    std::memset(block + offset, 0, 2 * width);
    for (size_t i = 0; i < length; ++i) {
        block[offset + 2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        block[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// The job-monitor report of one job: opened before the job starts (its id goes into the job's header),
// sent only once the job reached the port.
class MonitorReport {
public:
    ~MonitorReport()
    {
        if (client_) client_->Close();
    }
    void Open(CJobInfoRecord* record, IDeviceModelMgr* manager)
    {
        client_ = std::make_unique<CJobMonitorClient>();
        client_->Init();
        if (client_->Open(record, manager)) client_->SetJobInfo();
    }
    void Send()
    {
        if (client_ && client_->IsSent()) ZorLibLoader_Send(client_->GetHandle());
    }

private:
    std::unique_ptr<CJobMonitorClient> client_;
};

}  // namespace

CFormPrinter::~CFormPrinter()
{
    if (!printer_) return;
    // The reason the job stopped stays the caller's to read.
    const DWORD error = GetLastError();
    if (abort_) AbortPrinter(printer_);
    ClosePrinter(printer_);
    SetLastError(error);
}

bool CFormPrinter::Open(const std::u16string& name)
{
    HANDLE opened = nullptr;
    if (printer_ || !OpenPrinterW(name.c_str(), &opened, nullptr)) return false;
    printer_ = opened;
    abort_ = true;
    return true;
}

bool CFormPrinter::Start(const std::u16string& documentName)
{
    if (!printer_ || job_) return false;
    std::u16string name = documentName;
    DOC_INFO_1W doc{};
    doc.pDocName = name.data();
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    return job_ != 0 && StartPagePrinter(printer_);
}

std::u16string CFormPrinter::FailureStatus() const
{
    if (!printer_ || !job_) return {};
    const DWORD error = GetLastError();
    std::u16string status;
    DWORD needed = 0;
    GetJobW(printer_, job_, 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(JOB_INFO_1W)));
    if (needed && GetJobW(printer_, job_, 1, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        if (info->pStatus) status = info->pStatus;
    }
    SetLastError(error);
    return status;
}

bool CFormPrinter::Finish()
{
    if (!printer_) return false;
    // A page or document that cannot be ended is not delivered: the handle stays, so the destructor aborts
    // what is left of the job.
    if (!EndPagePrinter(printer_) || !EndDocPrinter(printer_)) return false;
    abort_ = false;
    ClosePrinter(printer_);
    printer_ = nullptr;
    return true;
}

int CFormPrinter::Print(CUICmd_RegisterForm* command, IDeviceModelMgr* manager, CQvFormFile* file)
{
    if (!command || !manager || !file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    PrinterInfoBuffer info;
    info.printer = manager->GetPrinter();
    info.level = 2;
    if (!info.printer || !LoadPrinterInfo(&info)) return -1;
    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.Data());
    if (!level2->pPrinterName) return -1;
    CFormPrinter printer;
    if (!printer.Open(level2->pPrinterName)) return -1;
    if (!ConfirmAccounting(command, command->DataMgr(), command->Parent())) return -1;

    std::u16string documentName;
    file->GetDocumentName(&documentName);
    if (!BuildJobInfo(command, &command->record, documentName)) return -1;
    // The form file is checked whole before the job starts, so a malformed one sends nothing.
    SetLastError(0);
    if (!file->LocatePDL()) {
        if (GetLastError() != ERROR_ARITHMETIC_OVERFLOW) SetLastError(ERROR_INVALID_DATA);
        return -1;
    }
    // The form's own language switch is replaced by the new header's, which names the job's language: a
    // form in another language would be read as that one.
    CPJLMaker maker(manager, &command->record);
    const std::string jobLanguage = PjlLanguageName(maker.Pdl()) ? PjlLanguageName(maker.Pdl()) : "";
    if (!SameLanguage(file->Language(), jobLanguage)) {
        command->formLanguage = file->Language();
        command->jobLanguage = jobLanguage;
        SetLastError(ERROR_INVALID_DATATYPE);
        return -1;
    }

    MonitorReport monitor;
    if (CheckJobMonitor(manager)) monitor.Open(&command->record, manager);
    std::string header, trailer;
    maker.MakeHeader(&header);
    // A file with its own trailer keeps it, and gets no second one.
    const bool ownTrailer = file->Layout() == FormLayout::kOwnTrailer;
    if (!ownTrailer) maker.MakeTrailer(&trailer);
    if (header.empty() || (!ownTrailer && trailer.empty())) return -1;

    if (!printer.Start(documentName)) return -1;
    if (!WriteHeader(&printer, header) || !WriteFormBody(&printer, file) ||
        (!ownTrailer && !WriteTrailer(&printer, trailer)) || !printer.Finish()) {
        command->failureStatus = printer.FailureStatus();
        return -1;
    }
    monitor.Send();
    return 0;
}

bool CFormPrinter::ConfirmAccounting(CUICmd_RegisterForm* command, IDataMgr* data, HWND parent)
{
    std::string system;
    if (!command || !data || FAILED(data->GetOption(std::string("AccountingSystem"), &system))) return true;
    if (system == "UseTool") {
        if (!IsAccountingComponentAvailable()) return true;
        if (!command->Prompts()) {
            SetLastError(ERROR_CANCELLED);
            return false;
        }
        command->printTimeAccount = command->Prompts()->RunToolAuthentication(parent, &command->account);
        if (command->printTimeAccount == 0) SetLastError(ERROR_CANCELLED);
        return command->printTimeAccount != 0;
    }
    if (system == "Standard") {
        if (!IsFormAccountPromptDue(data->GetDeviceModelMgr())) return true;
        if (!command->Prompts() || command->Prompts()->ShowEnterUserDetails(data, parent) == 2) {
            SetLastError(ERROR_CANCELLED);
            return false;
        }
    }
    return true;
}

bool CFormPrinter::BuildJobInfo(CUICmd_RegisterForm* command, CJobInfoRecord* record,
                                const std::u16string& documentName)
{
    IDataMgr* data = command ? command->DataMgr() : nullptr;
    if (!data || !record) return false;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    // Each run starts from a fresh record, so nothing of an earlier registration is sent again.
    record->Reset();
    record->SetManager(manager);
    record->SetUtf8(IsPjlUtf8EnabledForModel(manager));
    BYTE block[kJobAccountBlockSize] = {};
    record->GetAccountBlock(block);
    auto writeFlags = [&](DWORD flags) {
        for (int i = 0; i < 4; ++i) block[JobAccount::kFlags + i] = static_cast<BYTE>(flags >> (8 * i));
    };
    if (command->printTimeAccount) {
        writeFlags(JobAccount::kSuppliedAtPrintTime);
        record->SetRaw(kAccountBlock, block, sizeof block);
    }

    PrinterInfoBuffer info;
    info.printer = data->GetPrinter();
    info.level = 5;
    if (!info.printer || !LoadPrinterInfo(&info)) return false;
    const auto* level5 = reinterpret_cast<const PRINTER_INFO_5W*>(info.Data());
    if (!record->SetStringW(kPortName, level5->pPortName ? level5->pPortName : u"") ||
        !record->SetStringW(kPrinterName, level5->pPrinterName ? level5->pPrinterName : u""))
        return false;
    // A document name longer than the form-name member (325 bytes with its zero) is cut rather than refused:
    // it only names the form. It starts no longer than the member, so the cut takes few tries.
    std::u16string name = documentName.substr(0, 324);
    while (!name.empty() && !(record->SetStringW(kFormName, name) && record->SetStringW(kDocumentName, name)))
        name.pop_back();

    record->FillJobSettings();
    record->FillHelperStrings();
    record->SetString(kJobType, kFormJobType);
    record->SetWord(kNupCount, 1);

    if (command->printTimeAccount) {
        record->GetAccountBlock(block);
        PutAccountText(block, JobAccount::kOwnerName, command->account.ownerName, 33);
        PutAccountText(block, JobAccount::kAccountId, command->account.accountId, 33);
        PutAccountText(block, JobAccount::kOwnerPassword, command->account.ownerPassword, 179);
        PutAccountText(block, JobAccount::kDomainId, command->account.domainId, 65);
        PutAccountText(block, JobAccount::kBillingId, u"", 33);
        PutAccountText(block, JobAccount::kBillingPassword, u"", 179);
        record->SetRaw(kAccountBlock, block, sizeof block);
    }
    return true;
}

bool CFormPrinter::CheckJobMonitor(IDeviceModelMgr* manager)
{
    std::string flag;
    if (!manager || FAILED(manager->GetGlobalAttribute(std::string("*CapSupport_PGWRD:"), &flag)) || flag != "True")
        return false;
    bool read = false;
    const std::string use = ReadOption(manager, "UsePageWarden", &read);
    if (!read || use == "Off") return false;
    ZorLibDll* probe = ZorLibLoader_Init();
    if (!probe) return false;
    ZorLibLoader_Uninit(probe);
    return true;
}

bool CFormPrinter::WriteHeader(CFormPrinter* printer, const std::string& header)
{
    return WriteText(printer, header);
}

bool CFormPrinter::WriteTrailer(CFormPrinter* printer, const std::string& trailer)
{
    return WriteText(printer, trailer);
}

bool CFormPrinter::WriteFormBody(CFormPrinter* printer, CQvFormFile* file)
{
    if (!printer || !printer->Handle() || !file || file->Layout() == FormLayout::kUnknown) return false;
    const DWORD start = file->DataStart(), end = file->DataEnd();
    if (end <= start || !file->Seek(start)) return false;
    BYTE piece[kPieceSize];
    for (DWORD left = end - start; left > 0;) {
        const DWORD got = file->Read(piece, std::min(left, kPieceSize));
        if (got == 0 || !WriteAll(printer->Handle(), piece, got)) return false;
        left -= got;
    }
    return true;
}

}  // namespace Qvpf
