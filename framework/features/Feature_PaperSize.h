// The paper-size features. "PaperSize" is the one setting whose options do not come from the model
// description alone: its list joins the description's paper sizes that the spooler also knows as forms,
// the custom forms of the form database (common forms of the spooler, local forms of the user) and the
// user-defined size "SpecifySize". Each option is backed by a paper record (FormRecord) with its size and
// imageable area, and choosing an option also writes the paper fields of the public DEVMODE and remembers
// the chosen form by name and store type ("SelectedFormName", "SelectedFormType").
//
// Class tree: CFeature_PaperSize_Common (every paper-size-like feature; its default follows the user's
// country) <- CFeature_PaperSize (records, list, selection) <- CFeature_PaperSize_PS (PostScript core:
// paper data from the core's PPD) and CFeature_PaperSize_Uni (Unidrv core: GPD keywords in master units
// read through the manager, DEVMODE paper fields for user sizes, user margins).
//
// Lengths are thousandths of a millimetre; the settings "CustomPageWidth", "CustomPageLength", the margin
// settings and the DEVMODE paper fields are tenths and are multiplied by 100 when read. An area is left,
// top, right, bottom with top and bottom measured up from the lower paper edge.
//
// Attribute answers point into the feature and stay valid while the feature and its records are unchanged
// (records are rebuilt by GetOptionList when the form database changed).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/features/Feature.h"
#include "framework/features/FormRecord.h"

namespace Qvpf {

// Store types of the paper-size features' own records, beside the form database's common (1) and
// local (2) forms.
constexpr DWORD kPaperStoreFixed = 0;
constexpr DWORD kPaperStoreCustom = 3;

// The option lists' source bits of CFeature_PaperSize::GetOptionList (0 means all of 1 to 16).
enum PaperListFlags : int {
    PaperList_Fixed = 1,        // description sizes the spooler knows
    PaperList_Custom = 2,       // "SpecifySize"
    PaperList_CommonForms = 4,  // the spooler's custom forms
    PaperList_LocalForms = 8,   // the user's own forms
    PaperList_ExtraForms = 16,  // the spooler's other forms, while DEVMODE emulation is active
    PaperList_NoOwnMacro = 32,  // the feature's own option macro is not applied
    PaperList_All = 31,
};

// true when the user's country (GetLocaleInfoW, LOCALE_ICOUNTRY) is one whose default paper is US Letter;
// false also when the country cannot be read.
bool UserCountryUsesLetter();

// Lengths and points. unitsPerMm is the number of input units per millimetre (1000 for thousandths);
// integer arithmetic truncating toward zero, with 0.05 added before the last division when rounding.
// A unitsPerMm of 0 or less gives 0; results beyond 32 bits are held at the int32 limits.
int32_t ToPoints(int64_t value, int32_t unitsPerMm, bool rounding);
int32_t FromPoints(int64_t points, int32_t unitsPerMm, bool rounding);

// The sizes of the custom forms a printer shows, in thousandths of a millimetre: its description's limits of
// "CustomPageWidth" and "CustomPageLength" ("*MinValue:", "*MaxValue:", tenths), bounds included.
struct FormSizeLimits {
    int64_t minWidth = 0, maxWidth = 0, minLength = 0, maxLength = 0;
    bool Contains(int64_t width, int64_t length) const;
};
// False when any of the four limits cannot be read: the printer then shows no custom form.
bool ReadFormSizeLimits(IDeviceModelMgr* manager, FormSizeLimits* limits);

class CFeature_PaperSize_Common : public CFeature_PlugIn {
public:
    // The factory creates every paper-size feature with needOptionUpdate set.
    CFeature_PaperSize_Common(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                              BYTE needOptionUpdate = 1);
    ~CFeature_PaperSize_Common() override;

    // "DefaultOption" answers GetLocaleDefaultPaper (narrow text, size with the terminator); every other
    // attribute the description feature's answer.
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

    // "Letter" in the countries of UserCountryUsesLetter, else "A4". A constant text.
    virtual PCSTR GetLocaleDefaultPaper();
};

class CFeature_PaperSize : public CFeature_PaperSize_Common {
public:
    CFeature_PaperSize(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name, DxdNode node,
                       BYTE needOptionUpdate = 1);
    ~CFeature_PaperSize() override;

    // The joined option list of the sources that flags selects (PaperListFlags; 0 means all). Always S_OK;
    // the array belongs to the feature and stays valid until the next call.
    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    // Record attributes ("DisplayName", "DisplayNameBase", "PaperDimension", "ImageableArea", "FormID",
    // "FormType", "FormName", "FormPaperType"; E_FAIL for an option without a record); any other
    // attribute is the description feature's.
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    // Once settings are loaded: the record that the DEVMODE's paper fields or the remembered form name
    // point at; otherwise, or when none does, GetCurrentOptionPlain.
    HRESULT GetCurrentOptionForRaw(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    // Selects the record of the first pair's option: a description size goes to the models, a common form
    // writes its paper number, a local form and a user size the DEVMODE's paper size fields. On success
    // the form's name and store type are remembered; a failed selection leaves them as they were.
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;
    void InvalidateOptionLists() override;

    // Hands a user size (thousandths of a millimetre) to the core.
    virtual HRESULT ApplyCustomSize(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length,
                                    DWORD* pairsWritten, DWORD* result) = 0;
    // Width and length of an option; S_OK or E_FAIL.
    virtual HRESULT GetPaperDimension(PCSTR option, int32_t dimension[2]) = 0;
    // The option's form name as the core registers it; false when it cannot be read.
    virtual bool GetOptionNameText(PCSTR option, std::u16string* name) = 0;
    // The option's "*dmPaperSize:" number, 0 when it has none.
    virtual DWORD GetOptionDmPaperSize(PCSTR option);
    // The position of the option's spooler form in forms[0 .. count), or count when there is none.
    virtual DWORD FindSpoolerFormIndex(PCSTR option, const FORM_INFO_1W* forms, DWORD count);
    // The record of the remembered form name, or null.
    virtual const FormRecord* GetSelectedFormRecord(const DEVMODEW* devmode, DWORD devmodeSize);
    virtual void GetSelectedFormName(std::u16string* name, const DEVMODEW* devmode, DWORD devmodeSize);
    virtual bool IsLocalFormSelected(const DEVMODEW* devmode, DWORD devmodeSize);
    // The description feature's current option.
    virtual HRESULT GetCurrentOptionPlain(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option);
    // Exchanges the second and the fourth value (a spooler area's top and bottom).
    virtual void SwapAreaTopBottom(FormArea* area);
    // "DisplayOversizedPaper" reads "Off".
    virtual bool IsOversizedPaperHidden();
    virtual int32_t LengthToPoints(int32_t value, int32_t unitsPerMm, bool rounding);
    virtual int32_t PointsToLength(int32_t points, int32_t unitsPerMm, bool rounding);
    // The public DEVMODE's paper fields (the given DEVMODE, else the model's own). GetDmPaperSize answers 0
    // when it cannot be read; the length and width are tenths of a millimetre.
    virtual DWORD GetDmPaperSize(const DEVMODEW* devmode, DWORD devmodeSize);
    virtual HRESULT GetDmPaperLength(const DEVMODEW* devmode, DWORD devmodeSize, int32_t* length);
    virtual HRESULT GetDmPaperWidth(const DEVMODEW* devmode, DWORD devmodeSize, int32_t* width);
    // The public DEVMODE's form name, at most 255 characters; E_FAIL (and empty) when absent.
    virtual HRESULT GetDmFormName(std::u16string* name);
    // LoadCustomSize, then ComputeCustomPrintableArea.
    virtual bool IsCustomSizeActive(const DEVMODEW* devmode, DWORD devmodeSize);
    // The user size: "CustomPageWidth"/"CustomPageLength" while the manager initialises (init mode not 0),
    // else the public DEVMODE's paper size.
    virtual bool LoadCustomSize(const DEVMODEW* devmode, DWORD devmodeSize);
    // The imageable area of the user size; false leaves it as it was.
    virtual bool ComputeCustomPrintableArea() = 0;
    // Steps of the imageable area of a record; the base versions change nothing and answer true.
    virtual bool ApplyHardwareMargins(FormRecord* record);
    virtual bool GetImageableArea(FormRecord* record);
    virtual bool ApplyMarginsNone(FormRecord* record);
    virtual bool ApplyUserMargins(FormRecord* record);
    // Thousandths of a millimetre.
    virtual bool GetDevmodePaperSize(int32_t* width, int32_t* length);
    virtual bool GetCustomPageSize(int32_t* width, int32_t* length);
    // Writes paper number 256 and the size (tenths) into the public DEVMODE, marks the size fields and
    // unmarks the form name. E_FAIL without a public DEVMODE or for a size the DEVMODE cannot hold.
    virtual HRESULT SetDevmodePaperFields(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length,
                                          DWORD* pairsWritten, DWORD* result);
    // 256, the DEVMODE's first user-defined paper number.
    virtual DWORD GetUserPaperIdBase();
    // The paper number of "SpecifySize".
    virtual DWORD GetCustomPaperId() = 0;

protected:
    // The record whose internal name is the option: size records first, then form records; null when none.
    const FormRecord* FindRecord(PCSTR option);
    // The record the DEVMODE's paper fields describe, or null.
    const FormRecord* MatchDevmodeRecord(const DEVMODEW* devmode, DWORD devmodeSize);
    // Builds the size records once (retried while none could be built).
    void EnsureSizeRecords();
    // Reads the form database again; records that did not change keep their places.
    void RebuildFormRecords();
    void EnsureFormRecords();

    // Settings through the manager: text, whole number (false when unreadable or not a number).
    bool ReadSetting(const char* feature, std::string* value, const DEVMODEW* devmode = nullptr,
                     DWORD devmodeSize = 0);
    bool ReadIntSetting(const char* feature, int32_t* value, const DEVMODEW* devmode = nullptr,
                        DWORD devmodeSize = 0);
    bool WriteSetting(const char* feature, const std::string& value, PDEVMODEW devmode, DWORD devmodeSize);
    // "DMFields" of the public DEVMODE: set and clear bits; false when it cannot be read or written.
    bool ChangeDmFields(PDEVMODEW devmode, DWORD devmodeSize, DWORD set, DWORD clear);

    int32_t customWidth_ = 0;
    int32_t customLength_ = 0;
    FormArea customArea_;

private:
    // A kept answer: the bytes that an attribute pointer refers to.
    HRESULT Answer(PCSTR option, PCSTR attribute, DWORD type, const void* data, DWORD size, DWORD* outType,
                   PBYTE* outValue, DWORD* outSize, DWORD reportedSize);
    HRESULT AnswerText(PCSTR option, PCSTR attribute, const std::u16string& text, DWORD* type, PBYTE* value,
                       DWORD* size);
    bool IsRemainingForm(const FormRecord& record);

    bool formSet_ = false;
    bool sizeRecordsBuilt_ = false;
    bool buildingRecords_ = false;
    std::vector<FormRecord> formRecords_;
    std::vector<FormRecord> sizeRecords_;
    // The spooler forms that the form database does not show, by internal name, while DEVMODE emulation is
    // active.
    std::map<std::string, FormRecord> remainingForms_;
    // The records by internal name; emptied whenever a record vector is replaced.
    std::map<std::string, const FormRecord*> recordIndex_;
    CFeatureOptionList list_;
    std::map<std::string, std::vector<BYTE>> answers_;
};

// PostScript core: paper sizes, names and imageable areas from the core's PPD model; a user size is the
// core's custom page size.
class CFeature_PaperSize_PS : public CFeature_PaperSize {
public:
    using CFeature_PaperSize::CFeature_PaperSize;
    ~CFeature_PaperSize_PS() override;

    HRESULT ApplyCustomSize(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length, DWORD* pairsWritten,
                            DWORD* result) override;
    HRESULT GetPaperDimension(PCSTR option, int32_t dimension[2]) override;
    bool GetOptionNameText(PCSTR option, std::u16string* name) override;
    // By name only, from position 0.
    DWORD FindSpoolerFormIndex(PCSTR option, const FORM_INFO_1W* forms, DWORD count) override;
    bool ComputeCustomPrintableArea() override;
    bool ApplyHardwareMargins(FormRecord* record) override;
    bool GetImageableArea(FormRecord* record) override;
    // 32767.
    DWORD GetCustomPaperId() override;

private:
    // The core's answer of an option attribute, with its type and size checked.
    bool CoreOptionAnswer(PCSTR option, PCSTR attribute, DWORD type, DWORD minSize, PBYTE* data);
    // "HWMargins" of "SpecifySize": four values.
    bool ReadHardwareMargins(int32_t margins[4]);
};

// Unidrv core: GPD keywords of the options, read through the manager, in device master units.
class CFeature_PaperSize_Uni : public CFeature_PaperSize {
public:
    using CFeature_PaperSize::CFeature_PaperSize;
    ~CFeature_PaperSize_Uni() override;

    HRESULT ApplyCustomSize(PDEVMODEW devmode, DWORD devmodeSize, int32_t width, int32_t length, DWORD* pairsWritten,
                            DWORD* result) override;
    HRESULT GetPaperDimension(PCSTR option, int32_t dimension[2]) override;
    bool GetOptionNameText(PCSTR option, std::u16string* name) override;
    // Paper number 256 in the DEVMODE reads as "SpecifySize".
    HRESULT GetCurrentOptionPlain(const DEVMODEW* devmode, DWORD devmodeSize, PCSTR* option) override;
    bool ComputeCustomPrintableArea() override;
    bool ApplyHardwareMargins(FormRecord* record) override;
    bool GetImageableArea(FormRecord* record) override;
    bool ApplyMarginsNone(FormRecord* record) override;
    bool ApplyUserMargins(FormRecord* record) override;
    // 256.
    DWORD GetCustomPaperId() override;

    // Keywords of "SpecifySize" in thousandths of a millimetre; 0 when absent or unusable.
    virtual int32_t GetCustPrintableOriginX();
    virtual int32_t GetCustPrintableOriginY();
    virtual int32_t GetMaxPrintableWidth();
    virtual int32_t GetSpecifySizeValue(PCSTR keyword);
    // "MarginsEntry" and the number of the margin entry whose paper is the record's, else "Margins".
    virtual std::string GetMarginsEntryForPaper(const FormRecord& record);

    // The first number of "*MasterUnits:" (1200 when it cannot be read); 0 when it is below 100, which
    // leaves every length conversion failing.
    DWORD GetMasterUnits();
    // A length in master units as thousandths of a millimetre; false while the master units are unusable.
    bool MasterUnitsToLength(uint64_t value, int32_t* length);

private:
    // A keyword of an option read through the manager; false when it cannot be read.
    bool ReadOptionKeyword(PCSTR option, PCSTR keyword, std::string* text);
    // A "PAIR(x, y)" keyword converted; false when missing or not convertible.
    bool ReadOptionPair(PCSTR option, PCSTR keyword, int32_t pair[2]);
    bool ReadSpecifySizeValue(PCSTR keyword, int32_t* value);

    DWORD masterUnits_ = 0;
    bool masterUnitsRead_ = false;
};

}  // namespace Qvpf
