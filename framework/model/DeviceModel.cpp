/*
 * Supplies the fallback answers of the device-model interface, so that a concrete model overrides
 * just the operations it can serve. None of these bodies reads its arguments, writes an output or
 * keeps state; the return value is all a caller gets. Changing one of them changes every model
 * that does not override it.
 */
#include "framework/model/DeviceModel.h"

#include "win/error.h"

namespace Qvpf {

// Models are deleted through CDeviceModel pointers by the container, which relies on this
// destructor being virtual.
CDeviceModel::~CDeviceModel() = default;

// Success here does not mean that a list was produced. Callers must set their pointers and counts
// before the call, for example the count to 0, or they read uninitialised values afterwards.
HRESULT CDeviceModel::EnumFeatureNodes(std::vector<DxdNode>*) { return S_OK; }
HRESULT CDeviceModel::ReservedNodeEnum() { return S_OK; }
HRESULT CDeviceModel::EnumFeatures(PCSTR**, DWORD*) { return S_OK; }
HRESULT CDeviceModel::EnumNodeOptions(const DxdNode*, PCSTR**, DWORD*) { return S_OK; }
HRESULT CDeviceModel::EnumOptions(PCSTR, PCSTR**, DWORD*) { return S_OK; }

HRESULT CDeviceModel::GetFontSubstitution(PCWSTR, PCWSTR*) { return S_OK; }
// The buffer and length stay as passed in, so an unchanged length is no sign that bytes were
// delivered.
HRESULT CDeviceModel::GetOptionBinary(PCSTR, BYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::GetOption(PCSTR, PCSTR*) { return S_OK; }
HRESULT CDeviceModel::GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR*) { return S_OK; }
HRESULT CDeviceModel::SetFontSubstitution(PCWSTR, PCWSTR) { return S_OK; }
HRESULT CDeviceModel::SetOptionBinary(PCSTR, const BYTE*, DWORD) { return S_OK; }
// The result code is not written either, so a caller that inspects it must give it a starting
// value.
HRESULT CDeviceModel::SetOption(const PRINT_FEATURE_OPTION*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::SetOption(PDEVMODEW, DWORD, const PRINT_FEATURE_OPTION*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::SetOptions(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*, DWORD*)
{
    return S_OK;
}

HRESULT CDeviceModel::GetNodeFeatureAttribute(const DxdNode*, PCSTR, DWORD*, PBYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::GetFeatureAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::GetGlobalAttribute(PCSTR, DWORD*, PBYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::GetNodeOptionAttribute(const DxdNode*, PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::GetOptionAttribute(PCSTR, PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return S_OK; }
HRESULT CDeviceModel::ReservedAttribute() { return S_OK; }

// Unlike the plain attribute calls above, these fail, so a caller can tell from the HRESULT alone
// that the set was not filled.
HRESULT CDeviceModel::GetGlobalAttributeSet(PCSTR, CDDAttribute*) { return E_FAIL; }
HRESULT CDeviceModel::GetNodeAttributeSet(const DxdNode*, PCSTR, CDDAttribute*) { return E_FAIL; }
HRESULT CDeviceModel::GetFeatureAttributeSet(PCSTR, PCSTR, CDDAttribute*) { return E_FAIL; }
HRESULT CDeviceModel::GetNodeOptionAttributeSet(const DxdNode*, PCSTR, PCSTR, CDDAttribute*) { return E_FAIL; }
HRESULT CDeviceModel::GetOptionAttributeSet(PCSTR, PCSTR, PCSTR, CDDAttribute*) { return E_FAIL; }

bool CDeviceModel::SaveSettings(HANDLE, int) { return false; }
void CDeviceModel::LoadSettings(HANDLE, int) {}
// The container passes new DEVMODE and helper pointers to whichever model holds the kind; a model
// that has no use for one drops it here.
void CDeviceModel::SetPublicDevmode(PDEVMODEW) {}
void CDeviceModel::SetOEMDevmode(void*) {}
void CDeviceModel::SetCoreHelperPS(IPrintCoreHelperPS*) {}
void CDeviceModel::SetCoreHelperUni(IPrintCoreHelperUni*) {}
void CDeviceModel::SaveFavoriteValues(HANDLE, PCWSTR) {}
void CDeviceModel::LoadFavoriteValues(HANDLE, PCWSTR) {}

HRESULT CDeviceModel::EnumDeviceFonts(PCSTR**, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel::ReservedFontEnum() { return E_FAIL; }
HRESULT CDeviceModel::GetDeviceFontAttribute(PCSTR, PCSTR, DWORD*, PBYTE*, DWORD*) { return E_FAIL; }
HRESULT CDeviceModel::GetDeviceFontAttributeSet(PCSTR, PCSTR, CDDAttribute*) { return E_FAIL; }

// Answers "no value set" for any area and feature, including areas the model does not know.
int CDeviceModel::GetAreaState(int, PCSTR) { return 3; }

}  // namespace Qvpf
