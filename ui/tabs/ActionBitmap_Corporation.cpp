/*
 * Fits a picture control to the size of its bitmap and opens a web address from a string resource
 * when it is clicked. InitControl finds the bitmap through the feature's "*Bitmap:" attribute and
 * leaves the window size alone if a lookup fails. OnClick hands the string to the shell only if
 * IsWebAddress accepts it, because the "open" verb also starts programs and files.
 */
#include "ui/tabs/ActionBitmap_Corporation.h"

#include <vector>

#include "framework/model/IDataMgr.h"
#include "framework/util/Log.h"
#include "framework/util/TextConversion.h"
#include "win/resource.h"
#include "win/shellapi.h"
#include "win/window.h"

namespace Qvui {
namespace {

// Folds only A to Z of the text, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::u16string& text)
{
    if (text.size() > kMaxWebAddressLength) return false;
    size_t scheme = 0;
    if (StartsWithNoCase(text, u"http://")) scheme = 7;
    else if (StartsWithNoCase(text, u"https://")) scheme = 8;
    if (scheme == 0 || text.size() == scheme) return false;
    for (char16_t c : text)
        if (c <= u' ' || c == 0x7f) return false;
    return true;
}

void CActionBitmap_Corporation::InitControl(CMsgInfo& msg)
{
    CActionBitmap::InitControl(msg);
    Qvpf::IDataMgr* data = GetDataMgr();
    std::vector<std::string> values;
    if (!data || !GetWindow() || FAILED(data->GetFeatureAttribute(GetFeatureName(), "*Bitmap:", &values))) return;
    const int id = PictureIdOfValues(values);
    if (id == 0) return;
    HMODULE module = data->FindResourceModule(Qvpf::Utf8ToWide(values[0]), static_cast<DWORD>(id), RT_BITMAP);
    if (!module) return;
    CMaskedBitmap bitmap;
    // SWP_NOMOVE makes the zero coordinates ignored, so only the size changes.
    if (LoadMaskedBitmap(module, id, &bitmap))
        SetWindowPos(GetWindow(), nullptr, 0, 0, bitmap.width, bitmap.height, SWP_NOMOVE | SWP_NOZORDER);
    FreeMaskedBitmap(&bitmap);
}

LRESULT CActionBitmap_Corporation::OnClick(CMsgInfo& /*msg*/)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    std::u16string strings, address;
    if (!data || !data->GetDefaultResourceDll("String", &strings) ||
        !data->LoadResourceString(strings, kCorporationSiteString, &address))
        return 1;
    if (!IsWebAddress(address)) {
        Qvpf::CLog() << "corporation picture: string " << kCorporationSiteString << " is not a web address\n";
        return 1;
    }
    ShellExecuteW(GetDlgWindow(), u"open", address.c_str(), u"", u"", SW_SHOW);
    return 1;
}

}  // namespace Qvui
