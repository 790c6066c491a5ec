// The text beside a paper-size choice that says how the page is scaled: the fit of the paper onto the output
// paper as "N%", or the N-up/booklet note instead. Under the RKQ language it names the papers first ("A4 > A3")
// and takes the application zoom when that is on.
#pragma once

#include <string>

#include "ui/controls/StaticText.h"

namespace Qvui {

class CStaticText_ZoomInfo_AdvancePaperSelection : public CStaticText {
public:
    CStaticText_ZoomInfo_AdvancePaperSelection(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                               const std::string& name, std::string ownerName);
    ~CStaticText_ZoomInfo_AdvancePaperSelection() override;
    bool Refresh(CMsgInfo& msg) override;
    // The text last shown; 0.
    LRESULT OnToolTipText(CMsgInfo& msg) override;
    // Under RKQ the paper-size zoom texts of the pages always have a tooltip: their text is often cut.
    bool WantsToolTip() override;

    // Build the text into Text(); false when a setting could not be read (what was built so far stays).
    bool BuildZoomInfoText();
    bool BuildZoomInfoTextRKQ();
    // The name before its first "(", without the blanks before it; a name without "(" whole.
    static std::u16string TrimPaperDisplayName(const std::u16string& name);

    const std::u16string& Text() const { return text_; }

private:
    bool IsNupOrBooklet();
    std::u16string Description(DWORD id);
    std::u16string PaperName(const std::string& option);

    std::u16string text_;
};

}  // namespace Qvui
