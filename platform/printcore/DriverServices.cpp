#include "DriverServices.h"

#include "qvplatform/ComObject.h"

namespace qvp::printcore {

namespace {

class DriverServices final : public ComObject<IPrintOemDriverUni, IID_IPrintOemDriverUni> {
public:
    DriverServices(DevobjTest ours, SpoolWriter writer) : ours_(std::move(ours)), writer_(std::move(writer)) {}

    // Windows: reads a setting of the core's description by feature; this core leaves settings to the core
    // helper (IPrintCoreHelperUni), which is what the plug-in asks for.
    HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }

    // Windows: hands the bytes to the spooler job of the device context; *pdwResult is the count written. Same;
    // a DEVOBJ of another device context is refused with E_INVALIDARG, a short write answers E_FAIL with the
    // count that was taken.
    HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                               DWORD* pdwResult) override
    {
        if (!pdwResult) return E_POINTER;
        *pdwResult = 0;
        if (!writer_) return E_UNEXPECTED;
        if (!pdevobj || !ours_(pdevobj)) return E_INVALIDARG;
        if (cbSize && !pBuffer) return E_POINTER;
        if (cbSize == 0) return S_OK;
        *pdwResult = writer_(static_cast<const BYTE*>(pBuffer), cbSize);
        return *pdwResult == cbSize ? S_OK : E_FAIL;
    }

    // The cursor moves and the Unidrv text and description queries belong to the core's own raster and
    // device-font output, which this core does not have.
    HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                                            BRUSHOBJ*, POINTL*, MIX) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

    void Detach()
    {
        writer_ = nullptr;
        ours_ = nullptr;
    }

private:
    ~DriverServices() override = default;
    DevobjTest ours_;
    SpoolWriter writer_;
};

}  // namespace

IPrintOemDriverUni* NewDriverServices(DevobjTest ours, SpoolWriter writer)
{
    return new DriverServices(std::move(ours), std::move(writer));
}

void DetachDriverServices(IPrintOemDriverUni* services)
{
    if (services) static_cast<DriverServices*>(services)->Detach();
}

}  // namespace qvp::printcore
