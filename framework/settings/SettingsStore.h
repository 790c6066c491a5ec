// The settings store of one device model: nine storage areas, one per place a plug-in feature's value can
// live, looked up in index order, and loaded and saved together for one settings kind (0 to 9), which each
// area turns into the store it uses (see SaveStoreKind and LoadStoreKind).
//
// A save writes every area; when one of its writes fails, what the areas written so far replaced is written
// back (single values, and the values blocks, stamps and account values that areas write as a whole) and Save
// answers false. A load answers false when a store it needs
// cannot be reached (no printer, no document-property file named, no favourite named).
#pragma once

#include <array>
#include <memory>
#include <ostream>

#include "framework/description/DeviceDescription.h"
#include "framework/settings/Preservation.h"
#include "framework/settings/PrinterDriverSettings.h"
#include "framework/util/CoreKind.h"
#include "framework/util/HexTextCache.h"

namespace Qvpf {

// A block of values: owned blocks are released by Free and the destructor; block 0 only records where the
// DEVMODE's values lie.
class CPreservingMemory {
public:
    CPreservingMemory() = default;
    virtual ~CPreservingMemory() { Free(); }
    CPreservingMemory(const CPreservingMemory&) = delete;
    CPreservingMemory& operator=(const CPreservingMemory&) = delete;

    virtual void Free();
    // A zeroed, owned block of this size; false when the size is 0.
    bool Allocate(DWORD size);
    // Points at memory the block does not own.
    void Refer(BYTE* data, DWORD size);
    BYTE* Data() const { return data_; }
    DWORD Size() const { return size_; }

private:
    std::unique_ptr<BYTE[]> owned_;
    BYTE* data_ = nullptr;
    DWORD size_ = 0;
};

class CPrinterDriverSettingsStore : public CPrinterDriverSettings {
public:
    static constexpr int kAreaCount = 9;

    // Without a description the areas stay empty and every lookup fails. The running core decides where a
    // DEVMODE's private part lies.
    CPrinterDriverSettingsStore(CDeviceDescription_PlugIn* description, HANDLE printer, void* privateDevmode,
                                CoreKind core = CoreKind::Unidrv);
    ~CPrinterDriverSettingsStore() override;

    // The store kind (StoreKind) that a settings kind selects for an area; 7 for a kind or area out of range.
    static int SaveStoreKind(int settingsKind, int area);
    static int LoadStoreKind(int settingsKind, int area);

    void AttachOEMDevmode(void* privateDevmode) override;
    HRESULT GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value) override;
    HRESULT SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count) override;
    HRESULT SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value) override;
    bool Save(HANDLE printer, int kind) override;
    bool Load(HANDLE printer, int kind) override;
    int GetAreaState(int area, PCSTR feature) override;
    bool GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values) override;

    // The result of the construction's Init: false when the description's identity could not be written.
    bool Initialized() const { return initialized_; }
    // The size of a DEVMODE private part of this description's layout (header and values, rounded up to whole
    // words); 0 when the description keeps no values in the DEVMODE.
    DWORD CurrentPartSize() const;
    // Makes `part` (size bytes, at least CurrentPartSize) a private part of the current layout holding the
    // description's defaults, and attaches it; false, with nothing written, when it is too small.
    bool InitDefaultPart(BYTE* part, DWORD size);
    CPreservation* GetArea(int index) const;

protected:
    // The area object of a row; the table's classes. Tests put their own areas in place.
    virtual std::unique_ptr<CPreservation> MakeArea(int index);
    // Builds the areas; called by the constructor of this class and of test classes that replace MakeArea.
    struct Deferred {};
    CPrinterDriverSettingsStore(Deferred, CDeviceDescription_PlugIn* description, HANDLE printer, CoreKind core);
    void Build(void* privateDevmode);

private:
    bool Init();
    void PassProperties(bool load);

    CDeviceDescription_PlugIn* description_;
    HANDLE printer_;
    CoreKind core_;
    std::array<std::unique_ptr<CPreservation>, kAreaCount> areas_;
    CHexTextCache binaryTexts_;  // the bytes of the binary values read last
    std::array<CPreservingMemory, kAreaCount> blocks_;
    bool initialized_ = false;
};

// The debug log's dump of the settings a private DEVMODE part holds ("<PrivateDevmode>" and a line per dumped
// feature, secrets protected), read through a temporary description model over a copy of the part; a part that
// is not of the description's current layout, or none, is named as such and not read.
void DumpPrivatePart(std::ostream& log, CDeviceDescription_PlugIn* description, HANDLE printer, const void* part,
                     CoreKind core);

}  // namespace Qvpf
