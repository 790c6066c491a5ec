// The capability classes: one class per group of DeviceCapabilities indices that the user-interface plug-in
// answers. An object computes its answer from the device model, writes the output elements in the layout
// DeviceCapabilities defines, and reads and writes its entries of the capabilities cache.
//
// DeviceCapabilities does not pass the size of the caller's output buffer; a caller sizes it from a count
// question (null output) of the same list. An object therefore remembers the count it last answered for its
// list, and a later question with an output buffer never writes more elements than that count, whatever the
// cache or the model say by then (another process may have rewritten the cache in between).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/devcaps/DevCapsCache.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/devcaps.h"
#include "win/types.h"

namespace Qvpf {

// Store targets of the long-time entries.
constexpr int kCapsStorePrinter = 1;
constexpr int kCapsStoreUser = 2;

class CDevCaps {
public:
    // The manager and the cache (null for the classes without one) are the handler's and outlive the object.
    CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode);
    virtual ~CDevCaps() = default;
    CDevCaps(const CDevCaps&) = delete;
    CDevCaps& operator=(const CDevCaps&) = delete;

    // The answer for the index: pass false is the first pass (cache only, no model needed), true the second
    // (model bound). True when answered: *result is set and, with an output, the elements are written.
    virtual bool GetCapability(WORD index, bool pass, void* output, DWORD coreResult, DWORD* result);
    // Recomputes and stores the long-time entries of the object into storeTarget; with changedOnly only when
    // IsChanged says the answers may have changed.
    virtual bool Refresh(WORD index, int storeTarget, bool changedOnly);
    virtual bool HandlesIndex(WORD index) = 0;
    // Whether the object keeps cache entries for the index (a class without a cache, or without an entry name
    // for it, answers only from the model).
    bool KeepsEntries(WORD index)
    {
        std::u16string name;
        return cache_ && GetEntryName(index, &name);
    }
    virtual HRESULT GetResultCode() { return resultCode_; }

protected:
    virtual bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) = 0;
    virtual bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget);
    virtual bool GetEntryName(WORD index, std::u16string* name);
    // Bytes of "Data" for an answer of count elements; 0 for indices whose answer is a value.
    virtual DWORD GetDataSize(WORD index, DWORD count);
    virtual bool LoadRecentEntry(WORD index, void* output, DWORD coreResult, DWORD* result);
    virtual bool LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass);
    virtual void StoreRecentEntry(WORD index, const void* output, DWORD count);
    virtual bool StoreLongTimeEntry(WORD index, const void* data, DWORD count, int storeTarget);
    virtual bool IsChanged(int storeTarget);
    virtual bool CanUseCache(bool pass) { return !pass && cache_; }

    // Whether the index is one the paper entries' form times guard.
    static bool IsPaperIndex(WORD index)
    {
        return index == DC_PAPERS || index == DC_PAPERSIZE || index == DC_PAPERNAMES;
    }
    // Reads an option of the manager; false when it cannot be read.
    bool ReadOption(const char* feature, std::string* option);
    // Whether the option of the feature is exactly "On".
    bool IsFlagOn(const char* feature);
    // How many of count elements a question with an output may write: count, or less when the caller's last
    // count question allowed less.
    DWORD Writable(DWORD count) const;
    // Takes an answer read from the cache: with an output, the data must have the length its result needs
    // and fit what the count question allowed; then it is copied. False leaves output and result untouched.
    bool TakeCached(WORD index, const std::vector<BYTE>& data, DWORD value, void* output, DWORD* result);

    IDeviceModelMgr* manager_;
    CDevCapsCache* cache_;
    HRESULT resultCode_;

private:
    // The count the object last answered to a question without output, for its list indices.
    std::optional<DWORD> allowed_;
};

// DC_MINEXTENT and DC_MAXEXTENT: the smallest and largest paper of "PaperSize" (selection 1).
class CDevCap_xxxExtentCaps : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_MINEXTENT || index == DC_MAXEXTENT; }

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    bool IsChanged(int) override { return IsFlagOn("CapsExtentChanged"); }
    virtual bool CollectSizes();
    // Width and length in tenths of a millimetre, 16 bits each, as width + 65536 × length.
    virtual DWORD GetMaxExtent();
    virtual DWORD GetMinExtent();

private:
    std::vector<std::pair<int32_t, int32_t>> sizes_;
};

// DC_DUPLEX from "DuplexOption", DC_STAPLE from "Finisher": values kept as long-time entries.
class CDevCap_Duplex : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_DUPLEX; }

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
};

class CDevCap_Staple : public CDevCap_Duplex {
public:
    using CDevCap_Duplex::CDevCap_Duplex;
    bool HandlesIndex(WORD index) override { return index == DC_STAPLE; }

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
};

// DC_COLORDEVICE from "pfsst_ImagerType" (Unidrv core): the long-time entry lives in printer data only.
class CDevCap_ColorDevice : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_COLORDEVICE; }
    bool Refresh(WORD index, int storeTarget, bool changedOnly) override;

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    bool LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass) override;
};

// DC_ENUMRESOLUTIONS from the "Resolution" options (Unidrv core).
class CDevCap_EnumResolutions : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_ENUMRESOLUTIONS; }
    bool Refresh(WORD index, int storeTarget, bool changedOnly) override;

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    DWORD GetDataSize(WORD, DWORD count) override { return 8 * count; }
    bool LoadLongTimeEntry(WORD index, void* output, DWORD coreResult, DWORD* result, bool pass) override;
    virtual bool CollectResolutions();
    virtual void WriteResolutions(void* output, DWORD count);

private:
    std::vector<std::pair<int32_t, int32_t>> pairs_;
};

// The dots per inch an option keyword of "Resolution" names: "DPI600", "600dpi", "600x1200dpi" and the like.
// False for a keyword that names no resolution.
bool ParseResolutionKeyword(const std::string& keyword, int32_t* x, int32_t* y);

// DC_COLLATE under the PostScript core: whether the device can collate (spooling or job storage).
class CDevCap_CollateCaps_PS : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_COLLATE; }
    bool GetCapability(WORD index, bool pass, void* output, DWORD coreResult, DWORD* result) override;

protected:
    bool Compute(WORD index, void* output, DWORD coreResult, DWORD* result) override;
    bool ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget) override;
    bool GetEntryName(WORD index, std::u16string* name) override;
    virtual bool HasJobStorage(DWORD* value);
    virtual bool StoreLocalMachineEntry(WORD index, const void* output, DWORD value);

private:
    std::string OptionOr(const char* feature, const char* fallback);
};

// Fixed answers without cache.
class CDevCap_CollateCaps : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_COLLATE; }

protected:
    bool Compute(WORD, void*, DWORD, DWORD* result) override;
};

class CDevCap_OrientationCaps : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_ORIENTATION; }

protected:
    bool Compute(WORD, void*, DWORD, DWORD* result) override;
};

class CDevCap_TrueType : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_TRUETYPE; }

protected:
    bool Compute(WORD, void*, DWORD, DWORD* result) override;
};

class CDevCap_NupCaps : public CDevCaps {
public:
    using CDevCaps::CDevCaps;
    bool HandlesIndex(WORD index) override { return index == DC_NUP; }

protected:
    bool Compute(WORD, void* output, DWORD, DWORD* result) override;
};

// The entry name of an index ("DC_PAPERS" …); empty for an index without entries.
std::u16string CapsEntryName(WORD index);

}  // namespace Qvpf
