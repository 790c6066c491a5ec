// CSwbHandler: the bridge between the driver's settings and the outside security-marking library (through
// the client of SwbClient.h). The library does not know the driver's features: it asks for driver settings
// by its own function ids, which the bridge answers with DDMID values read through an adapter set of its
// own; it keeps its settings as an opaque block (CSwbInfo), shows its own dialog, checks the driver settings
// for conflicts with its block and says how many outputs a job will produce.
//
// Each exchange opens its own library handle and releases it before it returns. A failure anywhere (no
// handle, a library entry missing or answering its failure value, a count out of bounds) is reported as the
// exchange's failure value; nothing is changed then.
//
// Ownership: the printer handle and the manager are borrowed and must outlive the bridge; the bridge owns
// its feature map, adapters and id records. Threads: none; one exchange at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ddm/DdmAdapter.h"
#include "framework/ddm/DdmFeature.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/swb/SwbClient.h"
#include "win/types.h"

namespace Qvpf {

// The library's function ids and the DDMIDs that answer them: rows of an inclusive function-id range, each
// with runs of consecutive function ids mapped to consecutive DDMIDs.
struct SwbIdRun {
    uint16_t firstFunctionId;
    uint16_t lastFunctionId;
    DDMID firstDdmId;
};
struct SwbIdRow {
    uint16_t rangeFirst;
    uint16_t rangeLast;
    const SwbIdRun* runs;
    size_t runCount;
};
extern const SwbIdRow kSwbFunctionIdTable[16];
// The DDMID of a function id: the first row whose range holds it, then that row's run; 0 for none.
DDMID SwbFunctionIdToDdmId(uint16_t functionId);

// Id 8: the paper size as a DEVMODE paper number ("*DdmMap:" of the "PaperSize" option; 256 for a custom
// size or when there is none).
class CDdmAdpt_PaperSizeForSWB : public CDdmAdapter {
public:
    explicit CDdmAdpt_PaperSizeForSWB(CDeviceModelMgr* manager);
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
};

// Id 262: the output paper size as a DEVMODE paper number (267 for "same as the paper size").
class CDdmAdpt_OutputPaperSizeForSWB : public CDdmAdapter {
public:
    explicit CDdmAdpt_OutputPaperSizeForSWB(CDeviceModelMgr* manager);
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    void GetIds(std::vector<DDMID>* ids) override;
};

class CSwbHandler {
public:
    CSwbHandler(HANDLE printer, CDeviceModelMgr* manager);
    virtual ~CSwbHandler();
    CSwbHandler(const CSwbHandler&) = delete;
    CSwbHandler& operator=(const CSwbHandler&) = delete;

    // true when the description allows the interaction ("*CapSupport_ENABLE_SWB_INTERACTION:" exactly
    // "True"), the product is installed and it knows the printer's driver.
    virtual bool IsInteractionEnabled();
    // Runs the library's settings dialog; its result (1: accepted, and "Sealweave" and the block follow it),
    // or 2 when the exchange cannot be carried out.
    virtual int ShowSettingsDialog(HWND owner);
    // The library's conflict answer (0: a conflict the user did not resolve), 1 when there is no marking
    // block, -1 on failure.
    virtual int CheckConflict(HWND owner);
    // The number of outputs the library says a job with these blocks produces; false on failure (count
    // untouched).
    virtual bool GetNumberOfOutputs(const std::vector<BYTE>& first, const std::vector<BYTE>& second, int* count);

    bool IsPrinterRegistered();
    // A library handle for the printer, or null (see the failure cases above).
    SwbHandle CreateLibraryHandle();
    // Asks the library which ids it wants and answers each that has a value (the others stay 0); false when
    // the library's count or id list failed or the count is out of bounds.
    bool AnswerValueRequests(SwbHandle handle);
    void CreateDdmAdapters();
    void AddDdmAdapter(std::unique_ptr<CDdmAdapter> adapter);

    const std::vector<SwbIdRecord>& GetIdRecords() const { return records_; }

    // The most id records and settings bytes the bridge accepts from the library.
    static constexpr int kMaxIdRecords = 65536;
    static constexpr int kMaxSettingsSize = 16 * 1024 * 1024;

private:
    HANDLE printer_;
    CDeviceModelMgr* manager_;
    std::vector<SwbIdRecord> records_;
    std::unique_ptr<CDdmFeature> featureMap_;
    std::vector<std::unique_ptr<CDdmAdapter>> adapters_;
    std::unordered_map<DDMID, CDdmAdapter*> index_;
    std::string driverName_;   // ANSI, set by IsPrinterRegistered
    std::string printerName_;  // ANSI, set by CreateLibraryHandle
};

}  // namespace Qvpf
