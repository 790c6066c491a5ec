// Stand-ins for the per-user root and the printer identity, which come with the description loader and the
// driver-information helpers. Tests of favourites need only a fixed root and identity; delete this file when
// the framework defines GetUserRegistryRoot and GetPrinterId.
#include "framework/description/DXDSingleton.h"
#include "framework/util/DriverInfo.h"

namespace Qvpf {

std::u16string GetUserRegistryRoot(HANDLE) { return u"Software\\QV Test Model"; }

bool GetPrinterId(HANDLE printer, std::u16string* out)
{
    if (!printer) return false;
    if (out) *out = u"QV Sample:00000000-0000-0000-0000-000000000001";
    return true;
}

}  // namespace Qvpf
