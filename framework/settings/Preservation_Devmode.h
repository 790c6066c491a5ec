// The DEVMODE storage area (area 0, features of "*OEMDataType:" "OEMDM_MUST"): its values block is the values
// block of the plug-in's private DEVMODE part, laid out in the order of the features' "*DMOrder:" values. Those
// values travel with documents and jobs; the only store of their own is a favourite (a saved setting set) of
// the current user.
//
// A DEVMODE reaches the area from applications and documents: before any value is read from or written into
// one, its private part is located against the sizes the DEVMODE claims and the buffer it came in, and the
// part must hold the area's whole values block. A DEVMODE that does not pass is not read and not written.
//
// DEVMODEs travel inside documents and spool files that other users can read, so a value of a feature marked
// "*Security:" "Encrypt" never lies in them in the clear: its slot is made large enough for the sealed form of
// its longest value (SealedSlotCount) and holds that form, sealed under the current user's key and bound to
// the feature's name. Reading opens it; a slot that does not open (another user's or machine's document, a
// damaged one) reads as the empty text.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "framework/settings/OemDevmode.h"
#include "framework/settings/Preservation.h"
#include "framework/util/CoreKind.h"
#include "win/types.h"

namespace Qvpf {

class CPreservation_Devmode : public CPreservation {
public:
    // Only the favourite named by the property "SettingName" (false without it), and never the two values
    // that name where other settings are kept ("DocPropFileName", "PrinterPreference").
    bool StoreValue(int storeKind, const char* name, const char* text) override;
    // The favourite's value, else the description default; other kinds and the two names above read nothing.
    bool LoadValue(int storeKind, const char* name, std::string* text) override;
    // By the "*DMOrder:" texts, ties in description order: the order of the values in the private DEVMODE.
    void SortItems(std::vector<PreservationItem>* items) override;
    // The item of the base; a secret's item gets the element count of its sealed slot, and fails when that
    // slot could not be described in 16 bits.
    bool BuildItem(const DxdNode& feature, PreservationItem* item) override;
    // A secret's text is first brought into the form its declared type and count keep (the same checks and
    // shortening as a plain value), then sealed into its slot. E_FAIL, and the slot as it was, when the text
    // does not fit the type or sealing fails.
    HRESULT WriteValue(BYTE* block, CFeatureOnDevmode* value, const char* text) override;
    // A secret's slot is opened; a slot that does not open reads as "". The text stays valid while the area
    // lives.
    HRESULT GetValue(BYTE* block, const char* name, const char** text) override;

    // The values block inside a DEVMODE handed in a buffer of bufferSize bytes, under that core: found only
    // when the private part fits the DEVMODE and the buffer (FindOEMDevmode) and holds the area's whole values
    // size after its header.
    virtual bool LocateValues(DEVMODEW* devmode, size_t bufferSize, CoreKind core, BYTE** values);
    // A value read from, or written into, the private part of a DEVMODE. E_INVALIDARG when the DEVMODE's
    // private part cannot be located as above, or when the value's bytes do not lie inside it; otherwise what
    // GetValue and SetValue answer for that block. The text read belongs to the value object.
    virtual HRESULT GetDevmodeValue(const DEVMODEW* devmode, size_t bufferSize, CoreKind core, const char* name,
                                    const char** text);
    virtual HRESULT SetDevmodeValue(DEVMODEW* devmode, size_t bufferSize, CoreKind core, const char* name,
                                    const char* text);

private:
    // The item the description declares for a secret's feature, before its slot was enlarged.
    bool DeclaredItem(const CFeatureOnDevmode& value, PreservationItem* item);
    // The text form a value of the declared item keeps for this text; false when the type does not take it.
    bool NormalText(const PreservationItem& declared, const std::string& text, std::string* normal);

    std::set<std::string> openedTexts_;

    // The block of the value inside the located part, or null.
    BYTE* ValueBlock(DEVMODEW* devmode, size_t bufferSize, CoreKind core, const char* name);
};

}  // namespace Qvpf
