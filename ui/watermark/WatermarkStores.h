// The process's watermark stores: one predefined store per model description, one user store per registry root,
// and one list per pair of them. One process serves printers of different models, so none of them is bound to the
// first printer that asked. Each is made once, under one lock, and lives until the process ends (a predefined
// store and its lists until their description ends).
#pragma once

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CWaterMarkList;
class CWaterMarkPreDef;
class CWaterMarkUserDef;

class WatermarkStores {
public:
    // Null without a data manager, or when the printer's description or registry root cannot be had.
    static CWaterMarkPreDef* PreDefFor(Qvpf::IDataMgr* data);
    static CWaterMarkUserDef* UserDefFor(Qvpf::IDataMgr* data);
    static CWaterMarkList* ListFor(Qvpf::IDataMgr* data);
};

}  // namespace Qvui
