// The print spooler: printers, drivers, printer data, forms and jobs, kept in the platform state.
#pragma once

#include "win/types.h"
#include "win/error.h"
#include "win/file.h"
#include "win/registry.h"  // the value types of printer data

typedef void* PSECURITY_DESCRIPTOR;

// Access rights of printer handles (DELETE and READ_CONTROL come with the file rights).
#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define JOB_ACCESS_ADMINISTER 0x00000010
#define JOB_ACCESS_READ 0x00000020
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (STANDARD_RIGHTS_READ | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (STANDARD_RIGHTS_WRITE | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (STANDARD_RIGHTS_EXECUTE | PRINTER_ACCESS_USE)

// EnumPrintersW flags.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_ICON8 0x00800000

// Printer attributes.
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

// Job status bits and SetJobW commands.
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_POSITION_UNSPECIFIED 0
#define NO_PRIORITY 0
#define MIN_PRIORITY 1
#define MAX_PRIORITY 99
#define DEF_PRIORITY 1


#define ERROR_UNKNOWN_PORT 1796L
#define ERROR_INVALID_PRIORITY 1800L
#define ERROR_PRINTER_DRIVER_IN_USE 3001L

typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;
static_assert(sizeof(PRINTER_INFO_1W) == 32);

typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;
static_assert(sizeof(PRINTER_INFO_2W) == 136);

typedef struct _PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W, *LPPRINTER_INFO_4W;
static_assert(sizeof(PRINTER_INFO_4W) == 24);

typedef struct _PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;
static_assert(sizeof(PRINTER_INFO_5W) == 32);

// Level 8: the printer's global default DEVMODE; level 9: the current user's default DEVMODE.
typedef struct _PRINTER_INFO_8W {
    LPDEVMODEW pDevMode;
} PRINTER_INFO_8W, *PPRINTER_INFO_8W, *LPPRINTER_INFO_8W;
typedef struct _PRINTER_INFO_9W {
    LPDEVMODEW pDevMode;
} PRINTER_INFO_9W, *PPRINTER_INFO_9W, *LPPRINTER_INFO_9W;

typedef struct _DRIVER_INFO_1W {
    LPWSTR pName;
} DRIVER_INFO_1W, *PDRIVER_INFO_1W, *LPDRIVER_INFO_1W;

typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;
static_assert(sizeof(DRIVER_INFO_2W) == 48);

// pDependentFiles: zero-terminated file names one after another, ended by an empty one, in the
// order the driver was installed with.
typedef struct _DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;
static_assert(sizeof(DRIVER_INFO_3W) == 80);

typedef struct _JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;
static_assert(sizeof(JOB_INFO_1W) == 96);

typedef struct _JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    LPDEVMODEW pDevMode;
    LPWSTR pStatus;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;
static_assert(sizeof(JOB_INFO_2W) == 160);

typedef struct _DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

// Every call below follows the spooler's conventions: a structure's strings and DEVMODE are placed
// in the caller's buffer after the fixed part(s); a buffer that is too small fails with
// ERROR_INSUFFICIENT_BUFFER and *pcbNeeded tells the size. Printer and driver names compare without
// regard to ASCII case. Only local printers exist: server names and remote printers are not known.

// OpenPrinterW: as Windows; no pDefault (or no access asked) gives PRINTER_ACCESS_USE. Administering
// rights are refused (ERROR_ACCESS_DENIED) when the platform setting "user.admin" is "0".
QVPLATFORM_API BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
// ClosePrinter: as Windows; a document still open on the handle is aborted, so no partial output
// reaches the port.
QVPLATFORM_API BOOL ClosePrinter(HANDLE hPrinter);
// GetPrinterW levels 1, 2, 4, 5, 8 and 9. Level 8 and 9 answer a null pDevMode while no DEVMODE was
// stored (Windows would ask the driver for its default); level 2 gives the user's DEVMODE when one
// is stored, else the printer's.
QVPLATFORM_API BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// SetPrinterW levels 8 (needs PRINTER_ACCESS_ADMINISTER) and 9 (the user's own, any handle) with
// Command 0; a null pDevMode removes the stored DEVMODE.
QVPLATFORM_API BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// EnumPrintersW: PRINTER_ENUM_LOCAL (and _DEFAULT, _CONNECTIONS, which add nothing here), levels 1,
// 2, 4 and 5, in the order of the names.
QVPLATFORM_API BOOL EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                  LPDWORD pcbNeeded, LPDWORD pcReturned);
// AddPrinterW level 2: pPrinterName, pDriverName (installed) and pPortName (a file path or
// "host:port") are required; answers a handle with PRINTER_ALL_ACCESS. Needs the user's
// administering right ("user.admin").
QVPLATFORM_API HANDLE AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter);
// DeletePrinter: removes the printer with its printer data and jobs; needs DELETE access.
QVPLATFORM_API BOOL DeletePrinter(HANDLE hPrinter);

// GetPrinterDriverW levels 1, 2 and 3 for the printer's driver (environment "Windows x64" or null).
QVPLATFORM_API BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded);
// EnumPrinterDriversW levels 1, 2 and 3: every installed driver (this machine's; pName null or empty), by name.
QVPLATFORM_API BOOL EnumPrinterDriversW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                        DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// AddPrinterDriverW level 3 (2 also): every file named (bare names are taken from the driver folder)
// must lie in the driver folder; an installed driver of that name is replaced. Needs "user.admin".
QVPLATFORM_API BOOL AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo);
// DeletePrinterDriverW: ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver; the files stay.
QVPLATFORM_API BOOL DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName);
// Windows: the folder where the system keeps colour profiles, "C:\Windows\System32\spool\drivers\color" (no
// final '\'), made on first use. pMachineName must be null or empty (ERROR_NOT_SUPPORTED otherwise). *pdwSize
// is the buffer's size in bytes; a null or short buffer gives FALSE with ERROR_INSUFFICIENT_BUFFER and the size
// needed (terminating null included) in *pdwSize; no pdwSize gives ERROR_INVALID_PARAMETER.
QVPLATFORM_API BOOL GetColorDirectoryW(LPCWSTR pMachineName, LPWSTR pBuffer, LPDWORD pdwSize);
// GetPrinterDriverDirectoryW level 1: "C:\Windows\System32\spool\drivers\x64\3" (no final '\').
QVPLATFORM_API BOOL GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level,
                                               LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);

// Printer data, as Windows: the result is the error code; keys ("PrinterDriverData\Sub") and value
// names compare without regard to ASCII case; a short buffer answers ERROR_MORE_DATA with *pcbNeeded
// and *pType filled; a missing value ERROR_FILE_NOT_FOUND. Writing and deleting need
// PRINTER_ACCESS_ADMINISTER.
QVPLATFORM_API DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                       LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
QVPLATFORM_API DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                       const BYTE* pData, DWORD cbData);
QVPLATFORM_API DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);

// Forms (level 1). The built-in forms come first, in DEVMODE paper-number order (position + 1 is the
// paper number), then the user forms in the order they were added. Changing forms needs the user's
// administering right ("user.admin"), as the server's right does on Windows; built-in forms cannot be
// changed or deleted (ERROR_INVALID_PARAMETER). As on Windows, AddFormW and SetFormW check the right
// (ERROR_ACCESS_DENIED) before the form, and refuse a bad form (ERROR_INVALID_FORM_NAME,
// ERROR_INVALID_FORM_SIZE, also for a side outside qvp::kMinFormSide to qvp::kMaxFormSide) before they
// look at the database, so that such a call changes nothing.
QVPLATFORM_API BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                               LPDWORD pcReturned);
QVPLATFORM_API BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                             LPDWORD pcbNeeded);
QVPLATFORM_API BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
QVPLATFORM_API BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm);
QVPLATFORM_API BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName);

// Jobs. A job's bytes go to the port when the document ends: a file port gets the whole file at
// once (an aborted job leaves none); a "host:port" port gets a raw TCP stream, sent in order as it is
// written (an aborted job resets the connection rather than ending it in order). Only the "RAW" data type is printed (ERROR_INVALID_DATATYPE otherwise).
QVPLATFORM_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
QVPLATFORM_API BOOL StartPagePrinter(HANDLE hPrinter);
QVPLATFORM_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
QVPLATFORM_API BOOL EndPagePrinter(HANDLE hPrinter);
QVPLATFORM_API BOOL EndDocPrinter(HANDLE hPrinter);
QVPLATFORM_API BOOL AbortPrinter(HANDLE hPrinter);
// GetJobW levels 1 and 2 of a job in the printer's queue (ERROR_INVALID_PARAMETER for an unknown id).
QVPLATFORM_API BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// SetJobW level 1 with Command 0: document name, status text, priority and queue position. Job
// control commands are not offered (ERROR_NOT_SUPPORTED).
QVPLATFORM_API BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
