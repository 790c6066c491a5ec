// CUICmd_RegisterForm: the command of the form registration button. It sends a form file (a job that this
// driver printed to a file) to the printer again as a form-registration job, with a new job header that
// carries the current job attributes.
#pragma once

#include <string>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/UICommand.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// The account data the accounting tool's authentication returns, UTF-16 and zero-terminated within each
// field; the owner password arrives in its protected form.
struct FormAccountData {
    WCHAR ownerName[33] = {};
    WCHAR ownerPassword[179] = {};
    WCHAR accountId[33] = {};
    WCHAR domainId[65] = {};
};

// The prompts a form registration may need before its job starts. They belong to the user interface; a
// command without them refuses a job that would need one rather than send it without account data.
class IFormAccountPrompts {
public:
    virtual ~IFormAccountPrompts() = default;
    // The accounting tool's authentication prompt: fills *data and answers non-zero when account data was
    // supplied, 0 when the user gave none (cancelled). Blocks until the user answers.
    virtual BYTE RunToolAuthentication(HWND parent, FormAccountData* data) = 0;
    // The user details dialog, which keeps what was entered in the settings: 1 OK, 2 cancel.
    virtual int ShowEnterUserDetails(IDataMgr* data, HWND parent) = 0;
};

class CUICmd_RegisterForm : public CUICommand {
public:
    // Neither the data manager nor the prompts are owned; both must outlive the command. The data manager
    // must have its device-model manager and printer set.
    CUICmd_RegisterForm(IDataMgr* data, HWND parent, std::u16string formPath, IFormAccountPrompts* prompts = nullptr);
    ~CUICmd_RegisterForm() override = default;

    // Sends the form file as a form-registration job to the printer of the data manager's device-model
    // manager. 1 when the whole job reached the printer's port; 0 when the file is malformed or in
    // another language than the job's, the account step is refused or cancelled (nothing is sent then), or
    // the job cannot be started, written or ended (the printer may then hold part of it: failureStatus says).
    INT64 Execute() override;

    IDataMgr* DataMgr() const { return data_; }
    HWND Parent() const { return parent_; }
    const std::u16string& FormPath() const { return formPath_; }
    IFormAccountPrompts* Prompts() const { return prompts_; }

    // Set when the accounting tool's authentication supplied the account data of this job.
    BYTE printTimeAccount = 0;
    CJobInfoRecord record;
    FormAccountData account;
    // Set when the form was refused for its language (ERROR_INVALID_DATATYPE): the one its switch line
    // names (empty when it names none) and the job's.
    std::string formLanguage, jobLanguage;
    // Set when the job failed at the printer's port: the spooler's account of how much of it the printer
    // took.
    std::u16string failureStatus;

private:
    IDataMgr* data_;
    HWND parent_;
    std::u16string formPath_;
    IFormAccountPrompts* prompts_;
};

}  // namespace Qvpf
