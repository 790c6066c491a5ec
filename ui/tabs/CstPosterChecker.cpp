#include "ui/tabs/CstPosterChecker.h"

#include <cstdint>
#include <memory>

#include "framework/constraints/CstMessages.h"
#include "framework/features/PaperInfo.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

namespace {

// The settings a check records, in the order its messages list them.
constexpr const char* kWatched[] = {"PaperSize",        "OutputPaperSize", "ApplicationZoom",
                                    "SpecifyZoomValue", "PageLayout",      "PosterMode"};
static_assert(std::size(kWatched) == 6);

constexpr uint32_t kGrid1x2 = 0x0102;

bool IsRkq(Qvpf::IDataMgr* dataMgr)
{
    std::string kind;
    return SUCCEEDED(dataMgr->GetOption("PDLKind", &kind)) && kind == "RKQ";
}

}  // namespace

bool CCstPosterChecker::Init(const std::string& feature, const std::string& value)
{
    if (!dataMgr_ || !IsRkq(dataMgr_)) return true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].feature = kWatched[i];
        pending_.push_back(i);
    }
    opening_ = feature == "DocProp" && value == "OPEN";
    for (size_t i : pending_) {
        Entry& entry = entries_[i];
        if (entry.feature == feature) {
            entry.value = value;
            continue;
        }
        if (FAILED(dataMgr_->GetOption(entry.feature, &entry.value))) return false;
    }
    return true;
}

std::string CCstPosterChecker::GetRecordedValue(const std::string& feature) const
{
    for (size_t i : pending_)
        if (entries_[i].feature == feature) return entries_[i].value;
    return {};
}

bool CCstPosterChecker::GetPrintableSize(const std::string& paper, int32_t* width, int32_t* length) const
{
    std::unique_ptr<Qvpf::CPaperInfo> info(Qvpf::CPaperInfo::Create(dataMgr_->GetDeviceModelMgr(), paper));
    if (!info) return false;
    *width = info->imageableWidth;
    *length = info->imageableLength;
    return true;
}

int CCstPosterChecker::Evaluate()
{
    if (!dataMgr_ || !IsRkq(dataMgr_)) return kFits;

    std::vector<std::string> map;
    if (FAILED(dataMgr_->GetOptionAttribute("PosterMode", GetRecordedValue("PosterMode"), "*DdmMap:", &map)) ||
        map.empty())
        return kCannotEvaluate;
    const uint32_t grid = Qvpf::StringToUInt(map.front());
    const int64_t across = (grid >> 8) & 0xFF;
    const int64_t down = grid & 0xFF;

    if (GetRecordedValue("PageLayout") != "Poster" || GetRecordedValue("ApplicationZoom") != "On") return kFits;
    // A grid without sheets on one side describes no poster at all; nothing can be said of its fit.
    if (across == 0 || down == 0) return kCannotEvaluate;

    const std::string paper = GetRecordedValue("PaperSize");
    std::string output = GetRecordedValue("OutputPaperSize");
    if (output == "SameAsPaperSize") output = paper;
    // The zoom is read as the description's numbers are; a text with a minus sign stays a negative zoom.
    const int64_t zoom = static_cast<int32_t>(Qvpf::StringToUInt(GetRecordedValue("SpecifyZoomValue")));

    int32_t pw = 0, pl = 0;
    if (!GetPrintableSize(paper, &pw, &pl) || pw <= 0 || pl <= 0) return kCannotEvaluate;
    int32_t ow = pw, ol = pl;
    if (output != paper && !GetPrintableSize(output, &ow, &ol)) return kCannotEvaluate;
    // An output paper without a printable area holds no part of any poster.
    if (ow <= 0 || ol <= 0) return kCannotEvaluate;

    // Every product in 64 bits: a 3 m sheet at 1000 % or a wide grid passes 2^31.
    int64_t dx = 0, dy = 0;
    if (grid == kGrid1x2) {
        dx = int64_t{ol} * across * 100 - int64_t{pw} * zoom;
        dy = int64_t{ow} * down * 100 - int64_t{pl} * zoom;
    } else {
        dx = int64_t{ow} * across * 100 - int64_t{pw} * zoom;
        dy = int64_t{ol} * down * 100 - int64_t{pl} * zoom;
    }
    int result = dx < 0 || dy < 0 ? kTooLarge : kFits;
    // The 1 x 2 grid lies across the sheet: only its length decides "too small", and that test wins.
    if (grid == kGrid1x2) {
        if (dy > int64_t{ow} * 100) result = kTooSmall;
    } else if (dx >= int64_t{ow} * 100 && dy >= int64_t{ol} * 100) {
        result = kTooSmall;
    }
    return result;
}

void CCstPosterChecker::Check(const std::string& feature, const std::string& value)
{
    const int verdict = Evaluate();
    if (verdict != kTooLarge && verdict != kTooSmall) return;

    std::u16string strings;
    dataMgr_->GetDefaultResourceDll("String", &strings);
    Qvpf::FeatureValueList listed;
    for (size_t i : pending_) {
        const Entry& entry = entries_[i];
        if (entry.feature == "PageLayout" || entry.feature == feature) continue;
        listed.push_back({entry.feature, entry.value});
    }
    std::erase_if(pending_,
                  [&](size_t i) { return entries_[i].feature == "PageLayout" || entries_[i].feature == feature; });

    if (verdict == kTooLarge) {
        if (opening_) Qvpf::CCstMessage_34(dataMgr_, strings, owner_).ShowWithArgs(listed);
        else Qvpf::CCstMessage_25(dataMgr_, strings, owner_).ShowWithArgs(feature, value, listed);
        return;
    }
    if (opening_) Qvpf::CCstMessage_35(dataMgr_, strings, owner_).ShowWithArgs(listed);
    else Qvpf::CCstMessage_26(dataMgr_, strings, owner_).ShowWithArgs(feature, value, listed);
}

}  // namespace Qvui
