/*
 * Answers the bin number and bin name queries from one list, bins_, which is built on the first
 * query and then reused, so that entry i of both answers describes the same source. Building runs
 * in a fixed order: the application's entry, the printer's options, the renumbering by emulation
 * pairs, and last the removal of hidden sources. When a cache is present, a computed answer also
 * stores both lists whole, whichever of the two was asked for.
 */
#include "framework/devcaps/DevCap_InputBinCaps.h"

#include <cstring>

#include "framework/constraints/ConstraintText.h"
#include "framework/constraints/CstHandler.h"
#include "framework/constraints/CstOptionsInfo.h"
#include "framework/devcaps/PaperDimension.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr char kInputBin[] = "InputBin";

BinRecord MakeBin(uint32_t id, const std::u16string& name)
{
    BinRecord b;
    b.id = WORD(id);
    CopyNameField(name, b.name, CCHBINNAME);
    return b;
}

}  // namespace

bool CDevCap_InputBinCaps::GetEntryName(WORD index, std::u16string* name)
{
    if (!HandlesIndex(index)) return false;
    *name = CapsEntryName(index);
    return true;
}

DWORD CDevCap_InputBinCaps::GetDataSize(WORD index, DWORD count)
{
    // Three bins need 6 bytes of numbers, or 144 bytes of names at 24 two-byte units each.
    if (index == DC_BINS) return 2 * count;
    if (index == DC_BINNAMES) return sizeof(BinRecord::name) * count;
    return 0;
}

bool CDevCap_InputBinCaps::GetBinId(const std::string& keyword, uint32_t* id)
{
    std::vector<std::string> values;
    if (FAILED(manager_->GetOptionAttribute(kInputBin, keyword, "*DdmMap:", &values)) || values.empty()) return false;
    *id = StringToUInt(values.front());
    return true;
}

void CDevCap_InputBinCaps::AddApplicationBin(std::vector<BinRecord>* list)
{
    std::string method;
    if (!ReadOption("PaperTraySelectionMethod", &method) || method != "Application") return;
    std::u16string name;
    // A missing display name leaves the entry in the list with an empty name instead of dropping
    // it.
    if (!manager_->GetOptionDisplayName("DefaultSource", "FormSource", &name)) name.clear();
    list->push_back(MakeBin(DMBIN_FORMSOURCE, name));
}

std::vector<DmeBinPair> CDevCap_InputBinCaps::LoadBinEmulation()
{
    std::vector<DmeBinPair> pairs;
    const DmeMap* map = nullptr;
    // Owns a map read from the file and must live as long as the map pointer, which is still used
    // after the block that loads it. A map taken from the model is only borrowed.
    ScopedDmeMap loaded;
    if (auto* model = dynamic_cast<CDeviceModelMgr*>(manager_)) map = model->GetDmeMap();
    if (!map) {
        const std::u16string cfg = FindDependentFile(manager_->GetPrinter(), u".cfg");
        if (cfg.empty()) return pairs;
        loaded = LoadDmeMap(cfg.c_str());
        map = loaded.get();
    }
    std::string emulation;
    if (!map || !map->sectionFound || !ReadOption("DevmodeEmulation", &emulation) || emulation != "On") return pairs;
    // A failed read may have filled part of the pairs; clearing them makes the caller use the
    // plain bin list.
    if (DmeGetChangedBinMappings(map, &pairs) != 0) pairs.clear();
    return pairs;
}

// Works in two passes, so renumbered bins come after the untouched ones. With bins 7 and 260 and a
// pair of windowsValue 7 and driverValue 260, the first pass drops 7 and keeps 260; the second
// appends a copy of 260, with its name, numbered 7.
void CDevCap_InputBinCaps::ApplyBinEmulation(const std::vector<DmeBinPair>& pairs,
                                             const std::vector<BinRecord>& working, std::vector<BinRecord>* list)
{
    for (const auto& bin : working) {
        bool replaced = false;
        for (const auto& p : pairs) replaced = replaced || bin.id == WORD(p.windowsValue);
        if (!replaced) list->push_back(bin);
    }
    for (const auto& p : pairs)
        for (const auto& bin : working)
            if (bin.id == WORD(p.driverValue)) {
                BinRecord copy = bin;
                copy.id = WORD(p.windowsValue);
                list->push_back(copy);
                // One copy per pair, even when several bins share the driver value.
                break;
            }
}

void CDevCap_InputBinCaps::RemoveHiddenBins(std::vector<BinRecord>* list)
{
    auto handler = CCstHandler::Create(manager_->GetDeviceDescription(), manager_);
    // Without a constraint handler the list stays unfiltered.
    if (!handler) return;
    CCstOptionsInfo states;
    handler->CollectOptionStates(nullptr, 0, kInputBin, &states);
    std::vector<BinRecord> kept;
    for (const auto& bin : *list) {
        bool hidden = false;
        for (const auto& s : states.GetList()) {
            uint32_t id = 0;
            // The records carry no option keyword, so the hidden option's number is read again and
            // cut to 16 bits, as MakeBin did, before comparing. Every bin with that number goes.
            if (s.level == HIDE && GetBinId(s.option, &id) && WORD(id) == bin.id) hidden = true;
        }
        if (!hidden) kept.push_back(bin);
    }
    *list = std::move(kept);
}

void CDevCap_InputBinCaps::BuildBinList(const std::vector<std::string>& keywords, std::vector<BinRecord>* list)
{
    AddApplicationBin(list);
    const std::vector<DmeBinPair> pairs = LoadBinEmulation();
    std::vector<BinRecord> working;
    for (const auto& k : keywords) {
        uint32_t id = 0;
        std::u16string name;
        // An option lacking either a number or a display name is skipped, which keeps the numbers
        // and names in step.
        if (!GetBinId(k, &id) || !manager_->GetOptionDisplayName(kInputBin, k, &name)) continue;
        working.push_back(MakeBin(id, name));
    }
    if (pairs.empty()) list->insert(list->end(), working.begin(), working.end());
    else ApplyBinEmulation(pairs, working, list);
    RemoveHiddenBins(list);
}

bool CDevCap_InputBinCaps::CollectBins()
{
    if (!bins_.empty()) return true;
    PCSTR* options = nullptr;
    DWORD count = 0;
    if (!manager_ || FAILED(manager_->EnumOptions(kInputBin, &options, &count, 0))) return false;
    std::vector<std::string> keywords;
    for (DWORD i = 0; i < count; ++i)
        if (options[i]) keywords.emplace_back(options[i]);
    BuildBinList(keywords, &bins_);
    // A printer without sources this model can number is left to the core's answer: an empty list would
    // replace the core's sources with none.
    return !bins_.empty();
}

void CDevCap_InputBinCaps::WriteOutput(WORD index, void* output, DWORD count)
{
    if (!output) return;
    auto* out = static_cast<BYTE*>(output);
    // Entries past the end of the list are never read, even if the caller's count is larger.
    count = std::min<DWORD>(count, DWORD(bins_.size()));
    for (DWORD i = 0; i < count; ++i) {
        if (index == DC_BINS) std::memcpy(out + 2 * i, &bins_[i].id, 2);
        else if (index == DC_BINNAMES)
            std::memcpy(out + sizeof bins_[i].name * i, bins_[i].name, sizeof bins_[i].name);
    }
}

bool CDevCap_InputBinCaps::Compute(WORD index, void* output, DWORD, DWORD* result)
{
    if (!CollectBins()) return false;
    DWORD count = DWORD(bins_.size());
    if (output) {
        // Without an output buffer the result is the full number of bins; with one it is the
        // number written, as limited by Writable.
        count = Writable(count);
        WriteOutput(index, output, count);
    }
    *result = count;
    return true;
}

bool CDevCap_InputBinCaps::FillAndStoreBins(WORD index, DWORD count, int storeTarget)
{
    std::vector<BYTE> buffer(GetDataSize(index, count));
    WriteOutput(index, buffer.data(), count);
    return StoreLongTimeEntry(index, buffer.empty() ? nullptr : buffer.data(), count, storeTarget);
}

bool CDevCap_InputBinCaps::StoreBinLists(DWORD count, int storeTarget)
{
    return FillAndStoreBins(DC_BINS, count, storeTarget) && FillAndStoreBins(DC_BINNAMES, count, storeTarget);
}

bool CDevCap_InputBinCaps::ComputeAndStore(WORD index, void* output, DWORD coreResult, DWORD* result, int storeTarget)
{
    if (!Compute(index, output, coreResult, result)) return false;
    // Stores from the whole of bins_, not from the possibly shortened answer. A failed store does
    // not fail the query, because the answer is already written.
    if (cache_) StoreBinLists(DWORD(bins_.size()), storeTarget);
    return true;
}

}  // namespace Qvpf
