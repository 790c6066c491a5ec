// The files of the sample model's description in models/qvsample: fixtures that lay out a driver folder by hand
// copy the main file (or write an amended one) and every file it includes.
#pragma once

namespace qvtest {

inline constexpr const char kSampleMainDescription[] = "qvsample.dxd";
// The files "qvsample.dxd" includes.
inline constexpr const char* kSampleDescriptionIncludes[] = {"qvsample_ui.dxdt", "qvsample_sp.dxdt",
                                                             "qvsample_headerfooter.dxdt", "qvsample_customform.dxdt",
                                                             "qvsample_watermark.dxdt"};

}  // namespace qvtest
