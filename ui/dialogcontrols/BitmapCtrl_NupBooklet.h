// The picture of how a job's pages lie on the sheet: N-up, booklet, booklet with several pages per side, or
// poster. The current options of up to fourteen settings make a preview key of letters; the picture's id follows
// from the key's letters by fixed numbering rules (a key outside them has no picture), and a booklet with several
// pages per side is looked up in a fixed table by five option indexes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/controls/BitmapCtrl.h"

namespace Qvui {

class CBitmapCtrl_NupBooklet : public CBitmapCtrl {
public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_NupBooklet() override;
    // Any setting named here may change the picture, also one the control is not bound to.
    bool NeedsRedraw(int flags, bool loaded) override;
    // Reads the settings at every call; 0 when the key has no picture.
    int GetBitmapId() override;

    // The ids of the numbering rules: a booklet or N-up key (layout keys) and a poster key. 0 for any other text.
    static int LayoutIdOfKey(std::string_view key);
    static int PosterIdOfKey(std::string_view key);
    // The picture of a booklet with 2, 4, 6 or 8 pages per side by its index (48 pages + 12 order + 6 orientation
    // + 2 finishing + outline); 0 for 2-up with a vertical order and outside the table.
    static int BookletNupId(int index);

    // The keys the builders make of the current settings.
    std::string NupKey();
    std::string BookletKey();
    std::string PosterKey();
    int BookletNupIndex();

private:
    bool Is(const char* feature, const char* option);
    char RotationLetter();
};

}  // namespace Qvui
