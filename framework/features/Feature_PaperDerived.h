// Settings that choose a paper without being the paper size itself: the output paper ("OutputPaperSize",
// with "SameAsPaperSize" for the document's own paper), the width and length of the user size
// ("CustomPageWidth", "CustomPageLength"), the papers of the six user-margin entries
// ("MarginsEntry1_PaperSize" … "MarginsEntry6_PaperSize"), the watermark preview paper ("wmPreviewPaperSize")
// and the perfect-binding papers ("BodyPaperSize", "CoverPaperSize", "FinishingSize"). Each borrows the
// option list and the option attributes of "PaperSize" through the manager and adds its own rules.
//
// Answers handed out (attribute pointers, option arrays) belong to the feature and stay valid until the
// next call of the same operation on it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/features/Feature_PaperSize.h"

namespace Qvpf {

// Reusable pieces of the features below.
class CPaperFeatureAnswers {
protected:
    // Keeps the bytes under key and answers a pointer to them.
    HRESULT Keep(const std::string& key, DWORD type, const void* data, DWORD size, DWORD* outType, PBYTE* value,
                 DWORD* outSize, bool setType = true);
    std::map<std::string, std::vector<BYTE>> kept_;
};

class CFeature_OutputPaperSize : public CFeature_PaperSize_Common, private CPaperFeatureAnswers {
public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    // "SameAsPaperSize", the description sizes that can be output, then the forms within the custom-size
    // limits. E_FAIL when the paper sizes cannot be listed or the limits cannot be read.
    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    // "DefaultOption" is "SameAsPaperSize" when the macro "@CM_OutputPaperSize" allows it.
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    // Takes over an inherited setting, maps a local form to "SpecifySize" on the rendering side, and falls
    // back to the factory default when the chosen form's name changed since it was chosen.
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    // On success remembers the chosen form's name checksum and, for a local form, its size.
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;

private:
    void RememberForm(PCSTR option);
    bool FormChecksum(PCSTR option, uint16_t* checksum);

    CFeatureOptionList list_;
    std::u16string sameAsName_;
    int32_t localFormSize_[2] = {};
    std::string selected_;
};

class CFeature_CustomSize : public CFeature_PlugIn {
public:
    using CFeature_PlugIn::CFeature_PlugIn;

    // "*MinValue:" and "*MaxValue:" as decimal text in tenths of a millimetre (size without terminator,
    // type as the caller set it): from the description, or from the PostScript core's custom page size.
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    bool LimitsFromDescription();
    bool LimitsFromCore();
    bool UsesDescriptionLimits();

    std::string min_;
    std::string max_;
};

class CFeature_MarginsPaperSize : public CFeature_PaperSize_Common, private CPaperFeatureAnswers {
public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    // "NotDefined", the description sizes (the entry's own macro applied), then the common forms within
    // the custom-size limits. E_FAIL when a list or the limits cannot be read.
    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    HRESULT GetAttributeRaw(PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;
    // The stored number turned back into a paper.
    HRESULT GetCurrentOptionRaw(PCSTR* option) override;
    HRESULT SetCurrentOptionForRaw(PDEVMODEW devmode, DWORD devmodeSize, BOOL resolveConflicts,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD pairCount, DWORD* pairsWritten,
                                   DWORD* result) override;
    HRESULT SetCurrentOptionRaw(PCSTR option, DWORD* result) override;

    // The code of a form's display name: the checksum of the text before its last "(" and one zero
    // character, lifted to 20000 or more; 0 without such a "(".
    uint32_t DisplayNameCode(const std::string& option);

private:
    bool FixedSizes(std::vector<std::string>* sizes);
    bool FormsWithinLimits(std::vector<std::string>* forms);
    std::string ToStoredNumber(PCSTR option);

    CFeatureOptionList list_;
    std::u16string notDefinedName_;
    std::string current_;
};

class CFeature_wmPreviewPaperSize : public CFeature_PaperSize_Common {
public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    // The paper sizes without the long papers of "@CM_PaperSize_LONGX" and without "SpecifySize".
    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    CFeatureOptionList list_;
};

class CFeature_PaperSize_PerfectBinding : public CFeature_PaperSize_Common, protected CPaperFeatureAnswers {
public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    HRESULT GetOptionList(PCSTR** options, DWORD* count, int flags) override;
    // "PaperDimension" from "*MMDimensions:" where a paper has it; every other answer is "PaperSize"'s.
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

protected:
    void BuildDimensionMap();

    CFeatureOptionList list_;
    std::map<std::string, std::pair<int32_t, int32_t>> dimensions_;
};

class CFeature_PaperSize_PerfectBinding_CoverPaperSize : public CFeature_PaperSize_PerfectBinding {
public:
    using CFeature_PaperSize_PerfectBinding::CFeature_PaperSize_PerfectBinding;

    // "Tabloid" where Letter is the country's paper, else "A3".
    PCSTR GetLocaleDefaultPaper() override;
};

class CFeature_PaperSize_PerfectBinding_FinishingSize : public CFeature_PaperSize_PerfectBinding {
public:
    // Reads the finishing-size limits once.
    CFeature_PaperSize_PerfectBinding_FinishingSize(IDeviceModelMgr* owner, CDeviceModelContainer* models, PCSTR name,
                                                    DxdNode node, BYTE needOptionUpdate = 1);

    // "PaperDimension" and "DisplayName" of "SpecifySize" are the feature's own.
    HRESULT GetOptionAttribute(PCSTR option, PCSTR attribute, DWORD* type, PBYTE* value, DWORD* size) override;

private:
    void SpecifySize(int32_t* width, int32_t* length);

    int32_t minLength_ = 0, maxLength_ = 0, minWidth_ = 0, maxWidth_ = 0;
    std::u16string specifySizeName_;
};

}  // namespace Qvpf
