// How a feature takes its value, as the manager and the feature objects answer it.
#pragma once

namespace Qvpf {

enum FeatureInputType : int {
    FeatureInputType_Integer = 2,
    FeatureInputType_PickOne = 6,
    FeatureInputType_Text = 7,
    FeatureInputType_ActionOnly = 8,
    // A system feature, or a name without a feature object.
    FeatureInputType_None = 11,
};

}  // namespace Qvpf
