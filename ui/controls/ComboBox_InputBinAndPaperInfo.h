// The input-tray combo box: beside each tray's name, what the device reported to be loaded in it (paper size with
// a feed-direction picture, paper type, paper colour) in aligned columns. The "Auto" row can show the job's paper
// type and colour, the bypass row the bypass paper type. Only trays the device lists as valid ("ValidTray",
// written once when the control is made) get paper columns. The combo box has a tooltip of its own that shows the
// whole row when the field cuts it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/controls/ComboBox.h"
#include "ui/controls/ToolTip.h"

namespace Qvui {

// The paper texts of one row.
class CTrayInfo {
public:
    virtual ~CTrayInfo() = default;

    std::u16string paperType;
    std::u16string paperSize;  // size name, a blank, feed-direction name
    std::u16string paperColor;
};

class CComboBox_InputBinAndPaperInfo : public CComboBox {
public:
    // autoDetails: the "Auto" row shows the job's paper type and colour.
    CComboBox_InputBinAndPaperInfo(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, HWND dialog,
                                   const std::string& name, bool autoDetails);
    ~CComboBox_InputBinAndPaperInfo() override;

    // Registers with its own tooltip (the page's is not used); writes and reads "ValidTray" once.
    bool Init(CToolTip* toolTip) override;
    bool Refresh(CMsgInfo& msg) override;
    void RefreshWith(int flags, bool loaded) override;
    void DrawItemImage(DRAWITEMSTRUCT* item) override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;
    void SetToolTip(CToolTip* toolTip) override;
    // The whole row of the selected option, each column padded with blanks to its width.
    bool GetCurrentText(std::u16string* text) override;

    void WriteValidTrays();
    void ReadValidTrays();
    // The tray position of a row, as the tray settings count it (the bypass keeps a number of its own); -1 for a
    // row that is not a valid tray.
    int GetTrayIndex(int row);
    bool TrayHasPaperColor(int trayIndex);
    HICON LoadFeedDirectionIcon(const std::string& direction);
    void BuildTrayRows();
    void FormatAutoPaperType(std::u16string* text);
    void FormatAutoPaperColor(std::u16string* text);
    void FormatBypassPaperType(std::u16string* text);
    void FormatTraySizeText(std::u16string* text, const std::string& trayNumber);
    void FormatTrayTypeText(std::u16string* text, const std::string& trayNumber);
    void FormatTrayColorText(std::u16string* text, const std::string& trayNumber);
    bool IsRkqTransparency(const std::string& paperType);
    void AppendPadded(std::u16string* out, const std::u16string& text, int width);

    const std::vector<std::string>& GetValidTrays() const { return validTrays_; }
    bool HasAutoDetails() const { return autoDetails_; }
    // The record of an option's row; null before its first row was built.
    const CTrayInfo* FindTrayInfo(const std::string& option) const;
    int GetRowWidth() const { return rowWidth_; }

private:
    // The x positions of a row's picture and columns (see ColumnEdges).
    struct Edges {
        int icon = 0;
        int size = 0;
        int type = 0;
        int color = 0;
        int end = 0;
        bool extension = false;
    };
    Edges ColumnEdges(HDC dc, const RECT& item);
    // The tray number text of a tray position; empty when the tray has no settings of its own (above 99).
    std::string TrayNumberText(int trayIndex);
    int DialogUnitsToPixels(int units);
    void DrawCell(DRAWITEMSTRUCT* item, const std::u16string& text, int left, int right);

    std::vector<std::string> validTrays_;
    bool autoDetails_;
    std::map<std::string, CTrayInfo> rows_;
    int nameWidth_ = 0;
    int typeWidth_ = 0;
    int sizeWidth_ = 0;
    int colorWidth_ = 0;
    int rowWidth_ = 0;
    CToolTip ownToolTip_;
    std::u16string duplicateNames_;
};

}  // namespace Qvui
