/*
 * Supplies the display names of paper size options, filling the current custom width and length
 * into the stored text for "SpecifySize".
 */
#include "ui/dialogcontrols/DspInfo_PaperSize.h"

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/EditBox_Value.h"

namespace Qvui {

CDspInfo_PaperSize::~CDspInfo_PaperSize() = default;

const std::u16string& CDspInfo_PaperSize::GetOptionDisplayName(uint32_t index) const
{
    const std::u16string& stored = CDspInfo_Select::GetOptionDisplayName(index);
    if (GetOptionName(index) != "SpecifySize") return stored;
    // A size that cannot be read shows as 0.
    auto millimetres = [this](const char* feature) {
        int tenths = 0;
        if (!GetDataMgr() || FAILED(GetDataMgr()->GetOption(feature, &tenths))) tenths = 0;
        // Integer division drops the last digit without rounding: 2159 tenths shows as 215.
        return Qvpf::Utf8ToWide(std::to_string(tenths / 10));
    };
    // Callers get a reference to this member, so the next call for "SpecifySize" overwrites the
    // text.
    customText_ = FillTextArguments(stored, {millimetres("CustomPageWidth"), millimetres("CustomPageLength")});
    return customText_;
}

}  // namespace Qvui
