// DC_BINS and DC_BINNAMES (Unidrv core): the paper sources of "InputBin" with their DEVMODE bin numbers, the
// application's own source first when the tray is chosen by the application, the DEVMODE emulation's bin
// numbers applied, and the sources the constraints hide left out.
#pragma once

#include <string>
#include <vector>

#include "framework/devcaps/DevCaps.h"
#include "framework/settings/DmeMap.h"

namespace Qvpf {

struct BinRecord {
    WORD id = 0;
    char16_t name[CCHBINNAME] = {};
};

class CDevCap_InputBinCaps : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_BINS || index == DC_BINNAMES; }

    const std::vector<BinRecord>& Bins() const { return bins_; }

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    DWORD GetDataSize(WORD index, DWORD count) override;
    bool IsChanged(int) override { return IsFlagOn("CapsInputBinsChanged"); }

    virtual bool CollectBins();
    virtual void BuildBinList(const std::vector<std::string>& keywords, std::vector<BinRecord>* list);
    virtual void WriteOutput(WORD index, void* output, DWORD count);

    void AddApplicationBin(std::vector<BinRecord>* list);
    std::vector<DmeBinPair> LoadBinEmulation();
    void ApplyBinEmulation(const std::vector<DmeBinPair>& pairs, const std::vector<BinRecord>& working,
                           std::vector<BinRecord>* list);
    void RemoveHiddenBins(std::vector<BinRecord>* list);
    bool GetBinId(const std::string& keyword, uint32_t* id);
    bool FillAndStoreBins(WORD index, DWORD count, int storeTarget);
    bool StoreBinLists(DWORD count, int storeTarget);

private:
    std::vector<BinRecord> bins_;
};

}  // namespace Qvpf
