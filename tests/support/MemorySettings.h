// A settings store for tests: every feature listed at construction is kept in memory as text; others are
// refused as a store refuses a feature that no area holds.
#pragma once

#include <map>
#include <set>
#include <string>

#include "framework/settings/PrinterDriverSettings.h"
#include "framework/util/TextConversion.h"

namespace qvtest {

// A listed feature has no value until one is set, so reading it before then fails. The public
// fields record what the code under test passed in, for a test to inspect.
class MemorySettings : public Qvpf::CPrinterDriverSettings {
public:
    explicit MemorySettings(std::set<std::string> features) : features_(std::move(features)) {}

    void AttachOEMDevmode(void* privateDevmode) override { attached = privateDevmode; }
    // Binary values share the text map as hex, so bytes stored by SetValueBinary can also be read
    // as hex text through GetValue.
    HRESULT GetValueBinary(PCSTR feature, BYTE* buffer, DWORD* size) override
    {
        PCSTR text = nullptr;
        if (FAILED(GetValue(nullptr, 0, feature, &text))) return E_FAIL;
        return Qvpf::HexTextToBytes(text, buffer, size);
    }
    // The pointer refers to the stored string and holds until that feature is set again.
    HRESULT GetValue(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* value) override
    {
        if (!feature || !value) return E_FAIL;
        auto found = values_.find(feature);
        if (found == values_.end()) return E_FAIL;
        *value = found->second.c_str();
        return S_OK;
    }
    HRESULT SetValueBinary(PCSTR feature, const BYTE* bytes, DWORD count) override
    {
        // The temporary hex string lives until SetValue returns, and SetValue copies it.
        return SetValue(nullptr, 0, feature, Qvpf::BytesToHexText(bytes, count).c_str());
    }
    HRESULT SetValue(PDEVMODEW, DWORD, PCSTR feature, PCSTR value) override
    {
        if (!feature || !value || !features_.count(feature)) return E_FAIL;
        values_[feature] = value;
        return S_OK;
    }
    // Writes nothing; it notes the kind and reports success.
    bool Save(HANDLE, int kind) override
    {
        saved = kind;
        return true;
    }
    bool Load(HANDLE, int kind) override
    {
        loaded = kind;
        return true;
    }
    int GetAreaState(int area, PCSTR feature) override
    {
        // The answer is 2 for area 6 once the feature has a value, and 3 otherwise.
        return area == 6 && feature && values_.count(feature) ? 2 : 3;
    }
    bool GetAreaData(const DEVMODEW*, DWORD, int, BYTE**) override { return true; }

    void* attached = nullptr;
    // Stays -1 until Save is called.
    int saved = -1;
    int loaded = -1;

private:
    std::set<std::string> features_;
    std::map<std::string, std::string> values_;
};

}  // namespace qvtest
