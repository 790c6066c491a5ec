// The settings store of the description device model: for every feature that the plug-in keeps itself it
// decides in which storage area the value lives (the private DEVMODE, printer data, the user's registry,
// the document-property file, temporary values, device options and communication), and loads and saves
// all areas together for one settings kind.
//
// Only the store's operations are declared here; the device model reads and writes option values through
// them. The areas behind them are the storage subsystem's own.
#pragma once

#include "win/types.h"

namespace Qvpf {

class CPrinterDriverSettings {
public:
    virtual ~CPrinterDriverSettings() = default;
    CPrinterDriverSettings(const CPrinterDriverSettings&) = delete;
    CPrinterDriverSettings& operator=(const CPrinterDriverSettings&) = delete;

    // Points area 0 at the values of this private DEVMODE; a null DEVMODE does nothing.
    virtual void AttachOEMDevmode(void* privateDevmode) = 0;
    // The feature's value, stored as hexadecimal text, as bytes; E_OUTOFMEMORY with the needed length in
    // *size when the buffer is short, E_FAIL on a bad digit or when no area holds the feature.
    virtual HRESULT GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size) = 0;
    // The value from the first area, in index order, that holds the feature. With a DEVMODE, area 0 reads
    // the private part inside it and is skipped when the DEVMODE is too small. The text is the store's.
    // E_FAIL when no area answers.
    virtual HRESULT GetValue(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR feature, PCSTR* value) = 0;
    // Writes the bytes as hexadecimal text into the first area that accepts the feature.
    virtual HRESULT SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count) = 0;
    // Writes the option into the first area that accepts the feature, the DEVMODE taken as GetValue does;
    // E_FAIL when none accepts it.
    virtual HRESULT SetValue(PDEVMODEW devmode, DWORD devmodeSize, PCSTR feature, PCSTR value) = 0;
    // Save and load every area to and from the store that the settings kind (0 to 9) selects for it.
    virtual bool Save(HANDLE printer, int kind) = 0;
    virtual bool Load(HANDLE printer, int kind) = 0;
    // The state an area keeps for the feature's value: 3 unset (also for an index outside 0 to 8 or a
    // feature the area does not store), 2 set, 1 loaded from its store, 0 the description default.
    virtual int GetAreaState(int area, PCSTR feature) = 0;
    // Where an area's values lie for a lookup with this DEVMODE; false when area 0 must be skipped.
    virtual bool GetAreaData(const DEVMODEW* devmode, DWORD devmodeSize, int area, BYTE** values) = 0;

protected:
    CPrinterDriverSettings() = default;
};

}  // namespace Qvpf
