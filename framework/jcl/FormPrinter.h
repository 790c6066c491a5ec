// CFormPrinter: the printer holder of a form-registration job, and the steps of that job. The job is the
// form file's page-description data between a new PJL header and trailer made from the current settings
// and a job information record of job type "Form".
//
// Everything that can refuse the job (the account step, the job record, the form file's layout, the header
// and trailer) is settled before the job starts: a raw TCP port streams bytes as they are written, so a
// check that failed after the first write would leave a partial job at the printer.
#pragma once

#include <string>

#include "win/types.h"

namespace Qvpf {

class CQvFormFile;
class CUICmd_RegisterForm;
class CJobInfoRecord;
class IDataMgr;
class IDeviceModelMgr;

class CFormPrinter {
public:
    // The pieces in which the form's data is read and written.
    static constexpr DWORD kPieceSize = 512;

    CFormPrinter() = default;
    // Aborts a job that was started and not ended, then closes the printer.
    virtual ~CFormPrinter();
    CFormPrinter(const CFormPrinter&) = delete;
    CFormPrinter& operator=(const CFormPrinter&) = delete;

    // Opens the printer by name with default access; false when it cannot be opened.
    bool Open(const std::u16string& name);
    // Ends the page and the document and closes the printer; false when the job did not reach the port
    // whole (it is then aborted, and nothing of it stays at a file port).
    bool Finish();
    HANDLE Handle() const { return printer_; }
    // Starts the document of one page; false when the spooler refuses it.
    bool Start(const std::u16string& documentName);
    // After the job failed at the port: the spooler's status text of the job, which says how much of it the
    // printer took; empty when there is none (the job did not start, or failed before the port).
    std::u16string FailureStatus() const;

    // Runs the whole job for the command on the manager's printer: 0 when the job was delivered, -1 when
    // it was refused or failed (GetLastError tells why where the platform said; the command keeps the
    // languages of a form refused for its language, and what the printer took of a job that failed).
    static int Print(CUICmd_RegisterForm* command, IDeviceModelMgr* manager, CQvFormFile* file);
    // The account step before the job; false stops the job. May prompt the user through the command's
    // prompts, and refuses a job that needs a prompt the command does not have.
    static bool ConfirmAccounting(CUICmd_RegisterForm* command, IDataMgr* data, HWND parent);
    // Fills the record for a form job of the data manager's printer; false when the printer cannot be read.
    static bool BuildJobInfo(CUICmd_RegisterForm* command, CJobInfoRecord* record,
                             const std::u16string& documentName);
    // Whether the job is to be reported to the job-monitor library. Loads and releases the library once.
    static bool CheckJobMonitor(IDeviceModelMgr* manager);
    // Write a header or trailer text made by the PJL maker; true only when it is not empty and all of it was
    // written.
    static bool WriteHeader(CFormPrinter* printer, const std::string& header);
    static bool WriteTrailer(CFormPrinter* printer, const std::string& trailer);
    // Writes the form's data that CQvFormFile::LocatePDL located; false when none was located or a read
    // or write fails.
    static bool WriteFormBody(CFormPrinter* printer, CQvFormFile* file);

private:
    HANDLE printer_ = nullptr;
    DWORD job_ = 0;
    bool abort_ = false;
};

}  // namespace Qvpf
