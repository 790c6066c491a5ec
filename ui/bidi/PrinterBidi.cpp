#include "ui/bidi/PrinterBidi.h"

#include <vector>

#include "framework/description/DXDSingleton.h"
#include "framework/description/DeviceDescription.h"
#include "framework/settings/PrinterUserKey.h"
#include "framework/settings/SettingsSaveLock.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/file.h"
#include "win/shellapi.h"
#include "win/spooler.h"
#include "win/window.h"

namespace Qvui {
namespace {

constexpr char16_t kReferenceCounter[] = u"ReferenceCounter";

}  // namespace

// Two applications may open or close a sheet of the printer at the same moment: each count is read and written back
// under the printer's lock between processes, so that neither overwrites the other's count.
bool CPrinterBidi::Acquire()
{
    const Qvpf::CSettingsSaveLock lock(printer_);
    if (lock.Failed()) return false;
    DWORD count = 0;
    if (!Qvpf::ReadPrinterUserDword(printer_, subKey_, kReferenceCounter, &count)) count = 0;
    return Qvpf::WritePrinterUserDword(printer_, subKey_, kReferenceCounter, count + 1);
}

bool CPrinterBidi::Release()
{
    const Qvpf::CSettingsSaveLock lock(printer_);
    if (lock.Failed()) return false;
    DWORD count = 0;
    if (!Qvpf::ReadPrinterUserDword(printer_, subKey_, kReferenceCounter, &count) || count == 0) return false;
    return Qvpf::WritePrinterUserDword(printer_, subKey_, kReferenceCounter, count - 1);
}

bool CBidiExe::WriteDeviceKeys(const std::u16string& subKey, Qvpf::IDataMgr* dataMgr, DWORD pollingInterval)
{
    if (!dataMgr) return false;
    auto write = [&](const char16_t* name, const std::string& utf8) {
        return Qvpf::WritePrinterUserString(printer_, subKey, name, Qvpf::Utf8ToWide(utf8));
    };
    std::string text;
    if (FAILED(dataMgr->GetOption(std::string("NetworkAddress"), &text)) || !write(u"DeviceAddress", text))
        return false;
    // The community goes in clear into the user's own key: the status monitor, a program outside this system,
    // reads it there in this form and knows no other.
    if (FAILED(dataMgr->GetOption(std::string("CommunityName"), &text)) || !write(u"SNMPCNString", text))
        return false;
    if (FAILED(dataMgr->GetGlobalAttribute(std::string("*BidiDAT:"), &text)) || !write(u"DataFileName", text))
        return false;
    if (FAILED(dataMgr->GetGlobalAttribute(std::string("*DeviceDLL:"), &text)) || !write(u"BrevantFileName", text))
        return false;
    const std::u16string help = Qvpf::FindDependentFile(dataMgr->GetPrinter(), u".chm");
    const size_t slash = help.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    const std::u16string helpId = help.substr(slash + 1) + u"," + Qvpf::Utf8ToWide(std::to_string(kBidiHelpContext));
    if (!Qvpf::WritePrinterUserString(printer_, subKey, u"HelpFileID", helpId)) return false;
    return Qvpf::WritePrinterUserDword(printer_, subKey, u"PollingInterval", pollingInterval);
}

bool CBidiExe::GetProgramPath(Qvpf::IDataMgr* dataMgr)
{
    HANDLE printer = dataMgr ? dataMgr->GetPrinter() : nullptr;
    if (!printer) return false;
    DWORD needed = 0;
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 4, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    if (!info->pPrinterName || !*info->pPrinterName) return false;
    printerName_ = info->pPrinterName;

    Qvpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception&) {
        description = nullptr;
    }
    if (!description) return false;
    std::string program;
    if (FAILED(dataMgr->GetGlobalAttribute(std::string("*BidiEXE:"), &program)) || program.empty()) return false;
    // The description names a file of its own folder. A path of any other kind would start whatever program it
    // leads to, with the user's rights.
    const std::u16string name = Qvpf::Utf8ToWide(program);
    if (!Qvpf::IsPlainFileName(name)) return false;
    const std::u16string path = description->GetSourceFolder() + name;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    programPath_ = path;
    return true;
}

bool CBidiExe::Launch(bool update)
{
    if (programPath_.empty() || printerName_.find(u'"') != std::u16string::npos) return false;
    std::u16string parameters = u"\"" + printerName_ + u"\"";
    if (update) parameters += u" -u";
    const HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, programPath_.c_str(), parameters.c_str(), nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace Qvui
