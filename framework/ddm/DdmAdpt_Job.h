// The adapters of the job-handling settings: the job type, the accounting mode, the time of a delayed job,
// the mailbox number, and the passwords and pass codes that go with them.
//
// Passwords. A feature holding a password or pass code ("*Security:" "Encrypt") keeps the plain text, which
// every store keeps sealed. Two adapters take passwords by number:
// - CDdmAdpt_Password (1858, 5159 … 5185) takes the protected form (the printer's secure text codec) and
//   stores the plain text; it never hands a password back through the DDM operations: a read answers
//   E_ACCESSDENIED. Those operations reach any caller that holds the manager (the security-marking
//   library's requests among them), and the protected form is only a scramble.
// - CDdmAdpt_PasswordWithEncrypting (29185 … 29192) takes the plain text and reads back as an empty text.
// The one reader of a password is CDdmJobHeaderReader, which the render side's job-header code holds: it
// gives the protected form that the job header carries to the printer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ddm/DdmAdapter.h"

namespace Qvpf {

// Ids 334 (the job kind: 0 normal, 1 secure, 2 sample, 3 mailbox, 4 delayed, 5 fax) and 336 (1 for a
// form-registration job) over "JobType".
class CDdmAdpt_PrintType : public CDdmAdapter {
public:
    explicit CDdmAdpt_PrintType(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    // E_FAIL for a keyword outside the table, never 0.
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    // 336 = 0 leaves a selected "Form" (S_OK). The write's result is answered.
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
    // 334: 0 to 4, and 5 when "JobType" lists "Fax"; 336: 0, 1.
    bool GetValueList(DDMID id, std::vector<int>* values) override;
};

// Ids 451 (hour) and 452 (minute) of "DelayedPrintTime", which holds hour × 256 + minute as decimal text.
// A write of an hour outside 0 to 23 or a minute outside 0 to 59 is refused (E_FAIL).
class CDdmAdpt_DelayedPrintTime : public CDdmAdapter {
public:
    explicit CDdmAdpt_DelayedPrintTime(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// Id 435: "MailboxNumber", 5 characters.
class CDdmAdpt_KnowledgeBoxNo : public CDdmAdapter {
public:
    explicit CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
};

// Passwords and pass codes in their protected form. The capacity of an id is that of the protected form of
// "*MaxLength:" bytes with its terminator: (L + 2) / 3 × 4 + 1 characters.
class CDdmAdpt_Password : public CDdmAdapter {
public:
    explicit CDdmAdpt_Password(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    DWORD GetValueType(DDMID id, int* typeClass) override;
    // E_ACCESSDENIED for every password id: see CDdmJobHeaderReader.
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    // Takes the protected form and stores its plain text. A text that is not a protected form of at most
    // "*MaxLength:" bytes is refused (E_INVALIDARG) and the stored password stays.
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
    bool GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize) override;

private:
    friend class CDdmJobHeaderReader;
    // The protected form of the stored password; the feature's failure code when it cannot be read.
    HRESULT ReadProtected(PDEVMODEW devmode, DWORD size, DDMID id, std::string* text);
};

// The same passwords in plain text, write-only: a read gives an empty text, and an empty text written changes
// nothing (S_FALSE). Capacity "*MaxLength:" + 1 characters.
class CDdmAdpt_PasswordWithEncrypting : public CDdmAdapter {
public:
    explicit CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgr* manager);
    void GetIds(std::vector<DDMID>* ids) override;
    DWORD GetValueType(DDMID id, int* typeClass) override;
    HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text) override;
    HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text) override;
    bool GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize) override;
};

// The render side's reader of the passwords that go into a job's header. It is the only way to a stored
// password: whoever holds one can read the protected forms of the printer's passwords, so only the job-header
// code makes one, over its own manager, and keeps it to itself.
class CDdmJobHeaderReader {
public:
    // The manager is not owned and must outlive the reader.
    explicit CDdmJobHeaderReader(CDeviceModelMgr* manager);
    ~CDdmJobHeaderReader();
    CDdmJobHeaderReader(const CDdmJobHeaderReader&) = delete;
    CDdmJobHeaderReader& operator=(const CDdmJobHeaderReader&) = delete;

    // The protected form of the password of an id of CDdmAdpt_Password (1858, 5159 … 5185) under the DEVMODE
    // context, as the job header carries it; empty when no password is set. E_FAIL for another id, or the
    // feature's failure code.
    HRESULT GetProtectedPassword(PDEVMODEW devmode, DWORD size, DDMID id, std::string* text);

private:
    std::unique_ptr<CDdmAdpt_Password> passwords_;
};

}  // namespace Qvpf
