// Device contexts of the drawing layer over a caller's HDC: CPaintDC draws on the screen (or a memory DC), CPrintDC
// produces printer data into its output owner's buffer, in the page description its settings name.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace Qvpf {
class IDeviceModelMgr;
}

namespace Qvui {

class IXDriver;
class CXSpooler;

class CDC {
public:
    // The HDC, the settings source and the DEVMODE stay the caller's.
    CDC(HDC hdc, uint8_t isPrinter, Qvpf::IDeviceModelMgr* settings, DEVMODEW* devmode);
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Returns a new back-end that the caller owns and deletes, or null when the DC offers none (the base never
    // does).
    virtual IXDriver* CreateXDriver();

    HDC Hdc() const { return m_hdc; }
    uint8_t IsPrinter() const { return m_isPrinter; }
    Qvpf::IDeviceModelMgr* Settings() const { return m_settings; }
    DEVMODEW* Devmode() const { return m_devmode; }

private:
    HDC m_hdc;
    uint8_t m_isPrinter;
    Qvpf::IDeviceModelMgr* m_settings;
    DEVMODEW* m_devmode;
};

class CPrintDC : public CDC {
public:
    CPrintDC(HDC hdc, Qvpf::IDeviceModelMgr* settings, DEVMODEW* devmode);

    // By "PDLKind": "PS" the PostScript back-end, "PCL" the PCL XL one, each attached to the output owner (whose
    // buffer it empties); any other value, or a failed read, none.
    IXDriver* CreateXDriver() override;

    // The owner whose buffer the back-end writes into; not owned. Set it before a CGraphics opens on the DC.
    void SetOutputOwner(CXSpooler* owner) { m_output = owner; }
    CXSpooler* OutputOwner() const { return m_output; }

private:
    CXSpooler* m_output = nullptr;
};

class CPaintDC : public CDC {
public:
    CPaintDC(HDC hdc, Qvpf::IDeviceModelMgr* settings);

    // The screen back-end, playing paths back through GDI on the HDC.
    IXDriver* CreateXDriver() override;
};

}  // namespace Qvui
