/*
 * Steps a feature to its next option on a click and remembers an accepted step in clicked_. The
 * flag makes NeedsRedraw answer yes until InvalidatePicture clears it.
 */
#include "ui/controls/SelectOptionBitmap.h"

#include <string>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/model/IDataMgr.h"

namespace Qvui {

CSelectOptionBitmap::~CSelectOptionBitmap() = default;

bool CSelectOptionBitmap::InvalidatePicture()
{
    clicked_ = false;
    return CClickBitmap::InvalidatePicture();
}

bool CSelectOptionBitmap::NeedsRedraw(int flags, bool loaded)
{
    // The base stands first so that it is asked every time, also after a click.
    return CClickBitmap::NeedsRedraw(flags, loaded) || clicked_;
}

LRESULT CSelectOptionBitmap::OnClick(CMsgInfo& msg)
{
    CDspInfo* info = GetDspInfo();
    if (!info || !GetDataMgr() || info->GetOptionCount() == 0) return 1;
    std::u16string strings;
    if (!GetDataMgr()->GetDefaultResourceDll("String", &strings)) strings.clear();
    Qvpf::CCstMessageCreator creator(GetDataMgr(), strings, GetDlgWindow());
    const uint32_t next = info->NextSelectableIndex();
    // Only an accepted step sets the flag and posts a refresh; a refusal reloads the stored value
    // instead.
    if (info->SelectOptionChecked(&creator, info->GetVisibleOptionCount(next))) {
        clicked_ = true;
        msg.PostRefresh();
    } else {
        // A refused option stays out of the binding: the next click steps on from the option still set.
        info->LoadValue();
    }
    return 1;
}

}  // namespace Qvui
