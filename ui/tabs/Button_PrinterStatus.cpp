/*
 * Answers a click on the button either by launching a program or by opening the device's web page,
 * depending on the feature name it is bound to. The web path queries the device for its address,
 * turns that text into a URL and hands it to the shell; a failed query or an empty URL ends it
 * silently.
 */
#include "ui/tabs/Button_PrinterStatus.h"

#include <algorithm>

#include "framework/devquery/KVRInfomationControl.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/bidi/PrinterBidi.h"
#include "win/shellapi.h"
#include "win/window.h"

namespace Qvui {

std::u16string DeviceWebAddress(const std::string& address)
{
    if (!Qvpf::IsDeviceAddressText(address)) return {};
    // Two colons or more outside brackets is an IPv6 literal; without brackets its colons would read as a port.
    const bool bareIpv6 = address[0] != '[' && std::count(address.begin(), address.end(), ':') > 1;
    const std::string host = bareIpv6 ? "[" + address + "]" : address;
    return u"http://" + Qvpf::Utf8ToWide(host) + u"/";
}

LRESULT CButton_PrinterStatus::OnCommand(CMsgInfo& msg)
{
    Qvpf::IDataMgr* data = GetDataMgr();
    if (data && GetFeatureName() == "InvokeBidi") {
        CBidiExe program(data->GetPrinter());
        if (program.GetProgramPath(data)) program.Launch(true);
    } else if (data) {
        OpenDeviceWebPage();
    }
    if (GetWindow()) SetFocus(GetWindow());
    return CButton::OnCommand(msg);
}

void CButton_PrinterStatus::OpenDeviceWebPage()
{
    std::string address;
    {
        // The inner scope destroys the query object before the shell is called; any answer but 0
        // opens nothing.
        Qvpf::CKVRInfomationControl query(GetDlgWindow(), GetDataMgr());
        if (query.Run(2, &address) != 0) return;
    }
    const std::u16string url = DeviceWebAddress(address);
    if (url.empty()) return;
    ShellExecuteW(GetDlgWindow(), u"open", url.c_str(), u"", u"", SW_SHOW);
}

}  // namespace Qvui
