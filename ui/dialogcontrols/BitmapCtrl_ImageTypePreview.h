// The colour pages' preview of the output colour, image type, image quality and colour mode that are set: a
// picture chosen by a key that the current options' codes add up to, looked up in the column of pictures that
// "PDLKind" chose when the control was made.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ui/controls/BitmapCtrl.h"

namespace Qvui {

struct ImageTypePreviewEntry {
    int32_t key;
    uint32_t bitmapId;
};

class CBitmapCtrl_ImageTypePreview : public CBitmapCtrl {
public:
    // Reads "PDLKind" once: "PS" takes the PostScript column, anything else (or nothing) the other one.
    CBitmapCtrl_ImageTypePreview(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                 const std::string& name);
    ~CBitmapCtrl_ImageTypePreview() override;
    // Any change of the settings may change the picture.
    bool NeedsRedraw(int flags, bool loaded) override;
    // 0 (no picture) when "PDLKind" names no rule or the key has no picture.
    int GetBitmapId() override;

    // The code of an option name of the six features the key is made of; 0 for a name not listed.
    static int32_t OptionCode(const std::string& option);
    // The 58 keys of a column with their pictures, in key order.
    static std::span<const ImageTypePreviewEntry> Column(bool postScript);

private:
    // The key by the PostScript rule or by the adjustment rule.
    int32_t PostScriptKey();
    int32_t AdjustmentKey();

    std::span<const ImageTypePreviewEntry> column_;
};

}  // namespace Qvui
