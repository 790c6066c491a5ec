// Single feature values read and written straight in a DEVMODE pair (the public DEVMODEW and the plug-in's
// private part) and the printer-data settings read, without a device model, its features or the constraint
// engine. The DevMode operations keep one for their calls and the follow-ups after a merge; the customize
// classes use one as their attribute source when no device model exists.
//
// The private part's values block has the layout of the settings store's DEVMODE area, and the item tables
// are that area's own: the cached table in printer data when it is current and passes the area's checks,
// else the table the area builds from the description. Values are turned into texts by the area's own value
// objects, so a PickOne value names the option the store numbered it by (options without "*Value:" count
// from 1), and a sealed secret is opened rather than handed out.
//
// DEVMODEs come from applications and documents: the private part is used only when its header is this
// plug-in's current layout, its size words agree, and it holds the whole values block inside the bytes the
// owner vouches for; otherwise no private value is read or written. An object takes no lock and belongs to
// one owner on one thread. Nothing it is given is owned: the description, printer, DEVMODEs and core helper
// must outlive it (or be re-pointed before the next call).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/util/CoreKind.h"
#include "win/printcore.h"
#include "win/types.h"

namespace Qvpf {

class CDeviceDescription_PlugIn;
class CPreservation;
class CPreservation_Devmode;

// One stored feature value as the lite access knows it.
struct LiteItem {
    std::string order;          // the feature's "*DMOrder:" value; empty when it has none
    std::string name;           // the feature name (UTF-8)
    uint32_t featureEntry = 0;  // the row of the feature's "*Feature:" entry in the description
    uint32_t size = 0;          // bytes of the value
    uint32_t offset = 0;        // in the area's values block
};

class CDMLiteAccess {
public:
    // The lists start empty; LoadItemTables must run before any value operation. The core decides which
    // keyword map names a feature's core keyword ("*PPDKeywordMap:" under the PostScript core, else
    // "*GPDKeywordMap:") and so which features the private part holds. privateSize: see SetDevmodes.
    CDMLiteAccess(HANDLE printer, CDeviceDescription_PlugIn* description, PDEVMODEW publicDevmode,
                  PVOID privateDevmode, IPrintCoreHelper* coreHelper, CoreKind core, DWORD privateSize = 0);
    virtual ~CDMLiteAccess();
    CDMLiteAccess(const CDMLiteAccess&) = delete;
    CDMLiteAccess& operator=(const CDMLiteAccess&) = delete;

    // Fills the three item lists: the private part's items and the printer-data items (with withUserAreas also
    // those of the per-user device options and communication areas) from their caches or the description, and
    // the description features declared "PUBDM". Always true.
    virtual bool LoadItemTables(bool withUserAreas);
    // The feature's value as a number: a feature locked by its customization gives its customized default;
    // otherwise the public DEVMODE's field, else a numeric private value. E_FAIL when none answers.
    virtual HRESULT GetFeatureValueInt(const std::string& feature, int32_t* value);
    // The feature's option (value text): the customized default of a locked feature, else the private part,
    // the printer-data settings, the public DEVMODE's fields and the core, in this order.
    virtual HRESULT GetFeatureValue(const std::string& feature, std::string* option);
    // S_FALSE, and nothing changed, when a customization lock refuses the number; else the number as text
    // through SetFeatureValue, and failing that the number into the private part's item.
    virtual HRESULT SetFeatureValueInt(const std::string& feature, int32_t value);
    // S_FALSE, and nothing changed, when a customization lock refuses the option; else the public DEVMODE's
    // field, else the core's option through the core helper, else the private part's value.
    virtual HRESULT SetFeatureValue(const std::string& feature, const std::string& option);
    // The feature's options in description order ("PaperSize": those of the feature that maps to the core's
    // "PaperSize"); the list is emptied first.
    virtual HRESULT GetOptionList(const std::string& feature, std::vector<std::string>* options);
    // GetFeatureAttribute, except that on a customized driver "*DefaultOption:" answers the feature's
    // "*CustomizedDefault:" when it has one.
    virtual HRESULT GetCustomizableAttribute(const std::string& feature, const std::string& keyword,
                                             std::vector<std::string>* values);
    // The option's "*GPDKeywordMap:", "*DdmMap:" or "*PPDKeywordMap:" value appended to the list; E_FAIL for
    // other keywords, an unknown feature or option, or a missing entry.
    virtual HRESULT GetOptionKeywordMap(const std::string& feature, const std::string& option,
                                        const std::string& keyword, std::vector<std::string>* values);
    // The value of the description's first top-level entry with the keyword; E_INVALIDARG for an empty
    // keyword, the description's failing code for a missing entry.
    virtual HRESULT GetDescriptionText(const std::string& keyword, std::string* text);
    virtual PDEVMODEW GetPublicDevmode();
    // Whether the driver is a customized one; asked once and kept for the object's life.
    virtual bool IsCustomizedDriver();
    // One value appended to the list, for "*DefaultOption:" (else the first option), "*CustomizeFlag:" ("None"
    // when the driver is not customized or the feature has none), "*GPDKeywordMap:", "*PPDKeywordMap:" and
    // "*CustomizedDefault:"; E_FAIL for other keywords and missing entries.
    virtual HRESULT GetFeatureAttribute(const std::string& feature, const std::string& keyword,
                                        std::vector<std::string>* values);

    // Points the object at another DEVMODE pair; the item tables and the customized answer stay. privateSize
    // is the number of bytes the owner knows to be readable and writable at privateDevmode; 0 takes the private
    // part's own size word, which the owner then vouches for.
    void SetDevmodes(PDEVMODEW publicDevmode, PVOID privateDevmode, DWORD privateSize = 0);
    PVOID GetPrivateDevmode() const { return privateDevmode_; }
    IPrintCoreHelper* GetCoreHelper() const { return coreHelper_; }
    CoreKind GetCoreKind() const { return core_; }
    HANDLE GetPrinter() const { return printer_; }
    CDeviceDescription_PlugIn* GetDescription() const { return description_; }

    // The lists as LoadItemTables left them. Private-part items are in values-block order.
    const std::vector<LiteItem>& GetDevmodeItems() const { return devmodeItems_; }
    const std::vector<LiteItem>& GetPrinterDataItems() const { return printerDataItems_; }
    const std::vector<LiteItem>& GetPublicDevmodeItems() const { return publicItems_; }
    // The size of the private part's values block that the item table lays out.
    DWORD GetDevmodeValuesSize() const;

private:
    struct Impl;
    // The private part's values block, or null when the part cannot hold the item table's values.
    BYTE* PrivateValues() const;
    // Whether a change of the feature to the text would break its customization lock.
    bool IsRefusedByLock(const std::string& feature, const std::string& text);
    // The customized default of a feature locked by its customization ("NotChange" on a customized driver).
    bool LockedDefault(const std::string& feature, std::string* option);
    HRESULT CoreKeyword(const std::string& feature, std::string* keyword);
    HRESULT GetPrinterDataValue(const LiteItem& item, std::string* text);
    const char* KeywordMapName() const;

    HANDLE printer_;
    CDeviceDescription_PlugIn* description_;
    PDEVMODEW publicDevmode_ = nullptr;
    PVOID privateDevmode_ = nullptr;
    DWORD privateSize_ = 0;
    IPrintCoreHelper* coreHelper_;
    CoreKind core_;
    std::vector<LiteItem> devmodeItems_;
    std::vector<LiteItem> printerDataItems_;
    std::vector<LiteItem> publicItems_;
    bool customized_ = false;
    bool customizedKnown_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Qvpf
