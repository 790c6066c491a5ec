/*
 * Turns a changed option description into a refresh: GetRefreshFlags keeps the new text and raises
 * a flag, which makes the inherited Refresh call ShowText.
 */
#include "ui/controls/StaticTextDescription.h"

#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"

namespace Qvui {

int CStaticTextDescription::GetRefreshFlags()
{
    int flags = CStaticText::GetRefreshFlags();
    std::string option;
    if (SUCCEEDED(GetDataMgr()->GetOption(GetFeatureName(), &option))) {
        // A missing description counts as empty and clears the old one; if the option itself
        // cannot be read, the old text stays.
        std::vector<std::string> values;
        std::u16string text;
        if (SUCCEEDED(GetDataMgr()->GetOptionAttribute(GetFeatureName(), option, "*Description:", &values)) &&
            !values.empty())
            text = Qvpf::Utf8ToWide(values.front());
        if (text != GetText()) {
            SetText(text);
            flags |= kRefreshRebound;
        }
    }
    return flags;
}

std::u16string CStaticTextDescription::GetDisplayText() { return GetText(); }

}  // namespace Qvui
