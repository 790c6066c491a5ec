// DC_PAPERS, DC_PAPERSIZE and DC_PAPERNAMES: one object serves the three lists of the printer's papers, built
// once from the "PaperSize" options and the spooler's forms. The PostScript leaf names papers by their form
// names and adds the custom size; the Unidrv leaf names them by display names and adds the form the public
// DEVMODE selects when the description does not list it.
#pragma once

#include <string>
#include <vector>

#include "framework/devcaps/DevCaps.h"

namespace Qvpf {

struct PaperRecord {
    uint32_t id = 0;    // the DC_PAPERS value: a DMPAPER_ number or a form index
    int32_t width = 0;  // tenths of a millimetre
    int32_t length = 0;
    uint32_t formType = 0;
    std::string keyword;  // the "PaperSize" option
    std::u16string formName;
    std::u16string displayName;
};

// One spooler form as EnumFormsW level 1 gives it (size in thousandths of a millimetre).
struct SpoolerForm {
    std::u16string name;
    SIZE size{0, 0};
};

// The printer's forms in spooler order; empty when they cannot be read.
std::vector<SpoolerForm> ReadSpoolerForms(HANDLE printer);

class CDevCap_PaperCaps : public CDevCaps {
public:
    CDevCap_PaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode, HANDLE printer,
                      bool isPostScript);
    bool HandlesIndex(WORD index) override { return IsPaperIndex(index); }

    const std::vector<PaperRecord>& Papers() const { return papers_; }

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    DWORD GetDataSize(WORD index, DWORD count) override;
    bool LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass) override;
    bool IsChanged(int storeTarget) override;

    // Builds the paper list, or reuses the one built under the spooler forms the printer has now.
    virtual bool CollectPapers();
    virtual void AddPaperOptions(const std::vector<std::string>& keywords);
    virtual bool AddPaperOption(const std::string& keyword);
    virtual bool IsDevmodeFormPaper(bool pass);
    virtual void AddDevmodeForm() {}
    // Writes the first count records of the index's list.
    virtual void WriteOutput(WORD index, void* output, DWORD count);
    virtual std::u16string GetRecordName(const PaperRecord& record) { return record.displayName; }
    virtual bool FillAndStore(WORD index, std::vector<BYTE>* buffer, DWORD count, int storeTarget);
    virtual bool StoreAllLists(DWORD count, int storeTarget);

    bool GetFormName(const std::string& keyword, std::u16string* name);
    bool GetDisplayName(const std::string& keyword, std::u16string* name);
    bool GetFormId(const std::string& keyword, uint32_t* id);
    bool GetFormType(const std::string& keyword, uint32_t* value);

    // Whether the list may be reused: it is built, and the spooler's forms have not been written since. A list
    // from older forms is dropped, with the forms read for it, and the model's form database is reloaded.
    bool ListIsCurrent();
    // The list from the model and the spooler forms, whatever was there.
    bool BuildPapers();

    std::vector<PaperRecord> papers_;
    // The forms key's last write time read before the list was built (zero when it could not be read).
    FILETIME listFormsTime_{0, 0};
    HANDLE printer_;
    bool isPostScript_;
    std::vector<SpoolerForm> forms_;
    bool formsRead_ = false;
};

class CDevCap_PaperCaps_Uni : public CDevCap_PaperCaps {
public:
    CDevCap_PaperCaps_Uni(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode, HANDLE printer);

protected:
    void AddDevmodeForm() override;
};

class CDevCap_PaperCaps_PS : public CDevCap_PaperCaps {
public:
    CDevCap_PaperCaps_PS(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode, HANDLE printer);

protected:
    bool CollectPapers() override;
    bool AddPaperOption(const std::string& keyword) override;
    std::u16string GetRecordName(const PaperRecord& record) override { return record.formName; }
    void BuildCustomSizeRecord();
    void AddFormRecord(long formIndex, const PaperRecord& record);
};

}  // namespace Qvpf
