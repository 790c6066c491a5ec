// The papers loaded in the printer's trays, as the device query reported them, as menu items: choosing one takes
// that tray's paper (size, custom dimensions, type and colour) into the settings at once, conflicts resolved by
// the engine without questions. Without bidirectional communication the entry has no items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls/MenuItems.h"

namespace Qvui {

// The paper of one tray as a menu item.
struct TrayPaperRow {
    std::string paperSize;  // option of the paper-size feature; "SpecifySize" for a custom size
    std::string paperColor;
    std::string paperType;
    std::u16string itemText;
    int32_t width = 0;   // custom sizes only, in micrometres
    int32_t length = 0;  // custom sizes only, in micrometres
};

class CMenuItems_PaperInDevice : public CMenuItems {
public:
    using CMenuItems::CMenuItems;

    void Setup() override;
    bool OnMenuCommand(uint32_t id) override;
    void BuildItems() override;

    virtual void SetFeatureNames();
    virtual void LoadTrayRows();
    // Appends the options of the feature whose constraint level is the level.
    virtual void CollectOptionsAtLevel(const std::string& feature, std::vector<std::string>* options, int level);
    virtual bool UsesListedOption(const TrayPaperRow& row, const std::vector<std::string>& sizes,
                                  const std::vector<std::string>& types, const std::vector<std::string>& colors);
    virtual bool ListContains(const std::string& option, const std::vector<std::string>& options);
    virtual bool IsTrayPaperSelected(const TrayPaperRow& row);
    // Sets the row's paper; on any refusal every setting is put back as it was, and the answer is false.
    virtual bool ApplyTrayPaper(const TrayPaperRow& row);
    virtual bool SelectFeatureOption(const std::string& feature, const std::string& option);
    virtual bool ReadTrayRow(int trayNumber, TrayPaperRow* row);
    virtual std::string MakeTrayKey(const std::string& prefix, int trayNumber);
    virtual bool GetPaperSizeText(const TrayPaperRow& row, std::u16string* text);
    virtual bool GetPaperTypeText(const std::string& type, std::u16string* text);
    virtual bool GetPaperColorText(const std::string& color, std::u16string* text);
    virtual bool IsRowDefined(const TrayPaperRow& row);

    const std::vector<TrayPaperRow>& GetRows() const { return rows_; }

protected:
    std::string sizeFeature_;
    std::string colorFeature_;
    std::string typeFeature_;

private:
    std::vector<TrayPaperRow> rows_;
    std::u16string duplicateNames_;
};

}  // namespace Qvui
