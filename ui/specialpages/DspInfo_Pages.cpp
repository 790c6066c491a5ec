#include "ui/specialpages/DspInfo_Pages.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Qvui {

namespace {

// A decimal attribute, saturated into an int; absent ones leave the value as it is.
void ReadPageLimit(Qvpf::IDataMgr* dataMgr, const std::string& feature, const char* key, int* value)
{
    std::string text;
    if (!ReadFirstFeatureValue(dataMgr, feature, key, &text)) return;
    *value = static_cast<int>(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

}  // namespace

bool CDspInfo_Pages::SetFeature(const std::string& name)
{
    if (!CDspInfo_Text::SetFeature(name)) return false;
    maxValue_ = 0;
    minValue_ = 0;
    ReadPageLimit(GetDataMgr(), name, "*MaxValue:", &maxValue_);
    ReadPageLimit(GetDataMgr(), name, "*MinValue:", &minValue_);
    return true;
}

}  // namespace Qvui
