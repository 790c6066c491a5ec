// The tooltips of the finishing preview picture's summary icons: six tools (23300 + i) on the page's tooltip
// window, each over its icon (column i / 4, row i mod 4) with a text that lists the settings behind the icon, or
// shrunk to nothing when there is nothing to list. Each item is a setting's display name and its option's, from
// the resource modules.
#pragma once

#include <array>
#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCtrlBase;
class CToolTip;

class CFinishingBitmapTT {
public:
    // What one tool shows: its text when shown is set.
    struct Record {
        bool shown = false;
        std::u16string text;
    };
    static constexpr size_t kRecords = 6;
    static constexpr UINT_PTR kFirstToolId = 23300;
    // A record's text holds at most this many characters; a longer one is cut at a character boundary.
    static constexpr size_t kMaxText = 255;

    // None is owned; the owner formats every text (CCtrlBase::FormatText).
    CFinishingBitmapTT(CToolTip* toolTip, Qvpf::IDataMgr* dataMgr, CCtrlBase* owner)
        : toolTip_(toolTip), dataMgr_(dataMgr), owner_(owner)
    {
    }
    virtual ~CFinishingBitmapTT() = default;
    CFinishingBitmapTT(const CFinishingBitmapTT&) = delete;
    CFinishingBitmapTT& operator=(const CFinishingBitmapTT&) = delete;

    // Adds the six tools with empty rectangles and texts (once); false when the tooltip refuses one.
    bool CreateTools();
    // Fills the texts, then places each tool over its icon in the dialog's client coordinates (a record not shown
    // gets the empty rectangle) and gives it its text. False without a dialog or before CreateTools.
    bool UpdateTools(HWND dialog, int controlId);
    // Runs the six builders in order and stops after the first that fails; the records after it keep what they
    // held. True.
    bool FillTexts();

    const Record& GetRecord(size_t i) const { return records_[i]; }

private:
    // One text under construction: its items joined by string 26301.
    struct Builder;

    bool BuildRotation(Builder& b);
    bool BuildCollation(Builder& b);
    bool BuildSpecialPages(Builder& b);
    bool BuildPrintAdditions(Builder& b);
    bool BuildMixedSizes(Builder& b);
    bool BuildFolding(Builder& b);

    // The feature's display name, string 26300 and the option's display name; false when a name is missing.
    bool AppendSettingText(const std::string& feature, const std::string& option, std::u16string* text);
    bool AppendResourceString(DWORD id, std::u16string* text);
    // Formatted by the owner, without mnemonics, appended as it is (never used as a format).
    void AppendText(const std::u16string& piece, std::u16string* text);
    // The current option; false when it cannot be read.
    bool Option(const std::string& feature, std::string* option);

    CToolTip* toolTip_;
    Qvpf::IDataMgr* dataMgr_;
    CCtrlBase* owner_;
    bool created_ = false;
    std::array<Record, kRecords> records_{};
};

}  // namespace Qvui
