// The reader and writer of the feature-data cache blobs that the storage areas keep in printer data
// (values beginning "FeatureDataCache_", valid while "FeatureDataCache_ID" matches the description). Its
// operations belong to the settings storage, the only code that makes one; it holds no state.
#pragma once

namespace Qvpf {

class CFeatureDataCache {
public:
    CFeatureDataCache() = default;
    virtual ~CFeatureDataCache() = default;
};

}  // namespace Qvpf
