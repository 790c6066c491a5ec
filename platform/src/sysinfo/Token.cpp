// Access tokens. The platform's processes all run as one user at one integrity level, which a test or an
// administrator sets with "token.integrity" (a browser-like low-integrity process asks 0x1000).
#include <cstring>
#include <memory>
#include <string>

#include "core/Handles.h"
#include "sysinfo/Settings.h"
#include "win/security.h"
#include "win/sync.h"

namespace {

class TokenObject final : public qvp::KernelObject {
public:
    qvp::HandleKind Kind() const override { return qvp::HandleKind::Kernel; }
};

DWORD IntegrityRid() { return qvp::TryNumberSetting("token.integrity").value_or(SECURITY_MANDATORY_MEDIUM_RID); }

// The label followed by its SID, as Windows lays it out in one buffer.
struct IntegrityBlock {
    TOKEN_MANDATORY_LABEL label;
    SID sid;
};

}  // namespace

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle)
{
    (void)DesiredAccess;
    if (!TokenHandle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *TokenHandle = nullptr;
    if (ProcessHandle != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    HANDLE h = qvp::handles::Add(std::make_shared<TokenObject>());
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *TokenHandle = h;
    return TRUE;
}

BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle)
{
    (void)ThreadHandle;
    (void)DesiredAccess;
    (void)OpenAsSelf;
    if (TokenHandle) *TokenHandle = nullptr;
    SetLastError(TokenHandle ? ERROR_NO_TOKEN : ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass, LPVOID TokenInformation,
                         DWORD TokenInformationLength, PDWORD ReturnLength)
{
    if (!qvp::handles::GetAs<TokenObject>(TokenHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (TokenInformationClass != TokenIntegrityLevel || !ReturnLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *ReturnLength = sizeof(IntegrityBlock);
    if (!TokenInformation || TokenInformationLength < sizeof(IntegrityBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* block = static_cast<IntegrityBlock*>(TokenInformation);
    std::memset(block, 0, sizeof *block);
    block->sid.Revision = 1;
    block->sid.SubAuthorityCount = 1;
    block->sid.IdentifierAuthority = SID_IDENTIFIER_AUTHORITY{SECURITY_MANDATORY_LABEL_AUTHORITY};
    block->sid.SubAuthority[0] = IntegrityRid();
    block->label.Label.Sid = &block->sid;
    block->label.Label.Attributes = SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED;
    return TRUE;
}

UCHAR* GetSidSubAuthorityCount(PSID pSid) { return pSid ? &static_cast<SID*>(pSid)->SubAuthorityCount : nullptr; }

// As on Windows, the index is not checked against the count: the caller reads the count first.
PDWORD GetSidSubAuthority(PSID pSid, DWORD nSubAuthority)
{
    return pSid ? &static_cast<SID*>(pSid)->SubAuthority[0] + nSubAuthority : nullptr;
}
