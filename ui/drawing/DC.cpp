/*
 * Picks the back-end that suits a device context. The screen context makes one fixed kind, while
 * the printer context reads its setting at each call and hands the new back-end its output owner
 * once, at creation, so a later change of owner doesn't reach it.
 */
#include "ui/drawing/DC.h"

#include <string>

#include "framework/model/IDeviceModelMgr.h"
#include "ui/drawing/XDriverDisp.h"
#include "ui/drawing/XDriverPCL.h"
#include "ui/drawing/XDriverPS.h"

namespace Qvui {

CDC::CDC(HDC hdc, uint8_t isPrinter, Qvpf::IDeviceModelMgr* settings, DEVMODEW* devmode)
    : m_hdc(hdc), m_isPrinter(isPrinter), m_settings(settings), m_devmode(devmode)
{
}

IXDriver* CDC::CreateXDriver() { return nullptr; }

CPrintDC::CPrintDC(HDC hdc, Qvpf::IDeviceModelMgr* settings, DEVMODEW* devmode) : CDC(hdc, 1, settings, devmode) {}

IXDriver* CPrintDC::CreateXDriver()
{
    std::string kind;
    // Clearing after a failed read keeps a partly written value from choosing a back-end.
    if (!Settings() || FAILED(Settings()->GetOption("PDLKind", &kind))) kind.clear();
    CXDriver* driver = nullptr;
    if (kind == "PS") driver = new CXDriverPS();
    else if (kind == "PCL") driver = new CXDriverPCL();
    else return nullptr;
    driver->SetOutput(m_output);
    return driver;
}

CPaintDC::CPaintDC(HDC hdc, Qvpf::IDeviceModelMgr* settings) : CDC(hdc, 0, settings, nullptr) {}

IXDriver* CPaintDC::CreateXDriver() { return new CXDriverDisp(); }

}  // namespace Qvui
