#include "host/PrinterDescription.h"

#include <iostream>
#include <stdexcept>

#include "framework/description/DXDSingleton.h"
#include "qvplatform/Platform.h"
#include "qvplatform/Scoped.h"
#include "win/spooler.h"

namespace qvhost {

int WithPrinterDescription(const std::string& printer,
                           const std::function<int(Qvpf::CDeviceDescription_PlugIn*, HANDLE)>& run)
{
    std::u16string name = qvp::ToUtf16(printer);
    qvp::ScopedPrinter handle;
    if (!OpenPrinterW(name.c_str(), qvp::Out(handle), nullptr)) {
        std::cerr << "no printer named \"" << printer << "\"\n";
        return 1;
    }
    int code = 1;
    try {
        Qvpf::CDeviceDescription_PlugIn* description =
            Qvpf::CDXDSingleton::GetInstance()->GetDescription(handle.get());
        if (!description)
            std::cerr << "the description of \"" << printer << "\" cannot be loaded\n";
        else
            code = run(description, handle.get());
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << "\n";
    }
    return code;
}

}  // namespace qvhost
