// Driver information and printer-data helpers: owning buffers for what the spooler tells about a
// printer's driver, printer and jobs, the driver's dependent files, typed reads and writes of the
// driver's printer data under "PrinterDriverData", and the printer identity "PRNID". Every operation
// takes a printer handle the caller opened and reports failure only through its result.
#pragma once

#include <string>
#include <vector>

#include "qvplatform/Scoped.h"
#include "win/spooler.h"
#include "win/types.h"

namespace Qvpf {

// One buffer of GetPrinterDriverW data for one information level; null when nothing was loaded.
class CDriverInfo {
public:
    CDriverInfo() = default;
    virtual ~CDriverInfo();
    CDriverInfo(const CDriverInfo&) = delete;
    CDriverInfo& operator=(const CDriverInfo&) = delete;

    // Reads into a first buffer, or when the record is larger into one of its size; the buffer stays null on
    // any failure.
    void Load(HANDLE printer, DWORD level);

protected:
    std::vector<BYTE> buffer_;
};

class CDriverInfo1 : public CDriverInfo {
public:
    virtual DRIVER_INFO_1W* Get();
};

class CDriverInfo3 : public CDriverInfo {
public:
    virtual DRIVER_INFO_3W* Get();
};

// GetPrinterW (or, with a job id, GetJobW) data of one level; the holder frees it when it goes.
struct PrinterInfoBuffer {
    std::vector<BYTE> buffer;
    HANDLE printer = nullptr;
    DWORD jobId = 0;
    DWORD level = 0;
    BYTE* Data() { return buffer.empty() ? nullptr : buffer.data(); }
};

bool LoadPrinterInfo(PrinterInfoBuffer* info);
bool LoadJobInfo(PrinterInfoBuffer* info);
void FreeInfoBuffer(PrinterInfoBuffer* info);

// The driver's name (level 1), empty when it cannot be read.
std::u16string GetDriverName(HANDLE printer);
// The dependent files of the printer's driver in their order (level 3); empty when unavailable.
std::vector<std::u16string> GetDependentFiles(HANDLE printer);
// The first dependent file whose extension (with its dot) matches, else empty.
std::u16string FindDependentFile(HANDLE printer, const std::u16string& extension);
// The folder of the printer's driver files (that of its rendering plug-in), with its closing '\'; empty
// when it cannot be read.
std::u16string GetDriverFolder(HANDLE printer);
// Whether a file name from a description stays inside the folder it is looked for in: no folder part, no
// drive, no parent reference, not empty.
bool IsPlainFileName(const std::u16string& name);
// Whether the text from the path's last '.' equals the extension, A-Z compared without case.
bool HasFileExtension(const std::u16string& path, const std::u16string& extension);

// Printer data under "PrinterDriverData" (or "PrinterDriverData\<subKey>"); true only on success.
bool GetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::u16string* out);
bool GetPrinterDataMultiSz(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           std::vector<std::u16string>* out);
bool GetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD* out);
bool GetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>* out);
bool GetPrinterDataBuffer(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD* size,
                          BYTE* buffer);
// A new copy of a value of any type directly under "PrinterDriverData"; the caller frees it with
// delete[]. Null when absent.
BYTE* GetPrinterDataAlloc(HANDLE printer, const std::u16string& name, DWORD* needed);
bool SetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const std::u16string& value);
bool SetPrinterDataMultiSz(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                           const std::vector<std::u16string>& values);
bool SetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name, DWORD value);
// The list is consumed: it is empty afterwards.
bool SetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>* values);
bool SetPrinterDataBuffer(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const BYTE* data, DWORD size);
bool SetDriverDataBinary(HANDLE printer, const char16_t* name, const BYTE* data, DWORD size);
bool DeletePrinterDataValue(HANDLE printer, const std::u16string& subKey, const std::u16string& name);

// The printer's identity "PRNID" (driver name, ':', UUID), made and stored when absent; false when
// it can be neither read nor made. out may be null.
bool GetPrinterId(HANDLE printer, std::u16string* out);
bool SetPrinterId(HANDLE printer, const std::u16string& id);

// Opens the printer again by its name (PRINTER_INFO_4) with PRINTER_ALL_ACCESS, as deleting printer data needs;
// false (the holder empty) when the name cannot be read or the caller may not have full access.
bool OpenPrinterFullAccess(HANDLE printer, qvp::ScopedPrinter* full);

}  // namespace Qvpf
