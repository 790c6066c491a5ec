/*
 * Turns the current settings into six tooltip texts and lays the tools over a grid of cells on the
 * preview picture. CreateTools has to run first, since UpdateTools refuses to work until it has.
 * UpdateTools then calls FillTexts, which runs one builder per record. The builders read options
 * from the data manager and append display names through a Builder, which puts in the joining
 * string. The records are the shared state: FillTexts writes them, and UpdateTools turns each into
 * a rectangle and a tip text.
 */
#include "ui/tabs/FinishingBitmapTT.h"

#include <vector>

#include "framework/features/HostHelpers.h"
#include "framework/model/IDataMgr.h"
#include "framework/util/TextConversion.h"
#include "ui/controls/CtrlBase.h"
#include "ui/controls/ToolTip.h"
#include "win/window.h"

namespace Qvui {

namespace {

constexpr DWORD kNameValueJoin = 26300;
constexpr DWORD kItemJoin = 26301;
// Serves as the value where an item has no option name of its own to look up: headers and footers,
// and mixed sizes.
constexpr DWORD kOnValue = 26302;
constexpr DWORD kHeaderFooterName = 20510;

}  // namespace

struct CFinishingBitmapTT::Builder {
    CFinishingBitmapTT& owner;
    std::u16string text;
    // Set once an item has gone in whole. It decides both whether the next item needs a joiner and
    // whether FillTexts shows the record at all.
    bool added = false;

    // Adds one item: string 26301 first when something is already there, then what the item appends. A failed
    // item fails the builder.
    template <typename Item>
    bool Add(Item item)
    {
        if (added && !owner.AppendResourceString(kItemJoin, &text)) return false;
        if (!item(&text)) return false;
        added = true;
        return true;
    }
    bool AddSetting(const std::string& feature, const std::string& option)
    {
        return Add([&](std::u16string* t) { return owner.AppendSettingText(feature, option, t); });
    }
};

bool CFinishingBitmapTT::CreateTools()
{
    if (!toolTip_) return false;
    if (created_) return true;
    created_ = true;
    bool all = true;
    // The &= does not short-circuit, so a refused tool does not keep the later ones from being
    // added. The text starts empty and is supplied by UpdateTools.
    for (size_t i = 0; i < kRecords; ++i) all &= toolTip_->AddToolRect(kFirstToolId + i, RECT{}, records_[i].text);
    return all;
}

bool CFinishingBitmapTT::Option(const std::string& feature, std::string* option)
{
    return dataMgr_ && SUCCEEDED(dataMgr_->GetOption(feature, option));
}

bool CFinishingBitmapTT::AppendResourceString(DWORD id, std::u16string* text)
{
    std::u16string piece;
    if (!dataMgr_ || !dataMgr_->LoadDescriptionString(id, &piece)) return false;
    AppendText(piece, text);
    return true;
}

void CFinishingBitmapTT::AppendText(const std::u16string& piece, std::u16string* text)
{
    // Mnemonics are removed after formatting, so that markers brought in by the formatted text go
    // too.
    text->append(Qvpf::RemoveMnemonics(owner_ ? owner_->FormatText(piece) : piece));
}

// Appends piece by piece, so a failure can leave half an item in the text. The builders pass the
// failure on, and FillTexts then drops the whole text.
bool CFinishingBitmapTT::AppendSettingText(const std::string& feature, const std::string& option,
                                           std::u16string* text)
{
    std::u16string name;
    if (!dataMgr_ || !dataMgr_->GetFeatureDisplayName(feature, &name)) return false;
    AppendText(name, text);
    if (!AppendResourceString(kNameValueJoin, text)) return false;
    std::u16string value;
    if (!dataMgr_->GetOptionDisplayName(feature, option, &value)) return false;
    AppendText(value, text);
    return true;
}

// A feature the model lacks is not listed: its option cannot be read, so there is nothing to name.
bool CFinishingBitmapTT::BuildRotation(Builder& b)
{
    std::string orientation, rotation;
    // The orientation is required: if it cannot be read or named, the builder fails and FillTexts
    // stops here. The image rotation is optional and is left out when unreadable or "Off".
    if (!Option("Orientation", &orientation) || !b.AddSetting("Orientation", orientation)) return false;
    if (Option("ImageRotation", &rotation) && rotation != "Off") return b.AddSetting("ImageRotation", rotation);
    return true;
}

bool CFinishingBitmapTT::BuildCollation(Builder& b)
{
    std::string collate;
    return Option("Collate", &collate) && b.AddSetting("Collate", collate);
}

bool CFinishingBitmapTT::BuildSpecialPages(Builder& b)
{
    for (const char* feature : {"OHPInsertEnabled", "AddFrontCover", "AddBackCover", "InsertSeparators"}) {
        std::string option;
        // An unreadable feature is skipped like one that is not "On"; a missing display name, by
        // contrast, fails the record.
        if (Option(feature, &option) && option == "On" && !b.AddSetting(feature, option)) return false;
    }
    std::string banner;
    if (Option("BannerSheet", &banner) && banner == "StartPage") return b.AddSetting("BannerSheet", banner);
    return true;
}

bool CFinishingBitmapTT::BuildPrintAdditions(Builder& b)
{
    std::u16string watermark;
    if (dataMgr_ && SUCCEEDED(dataMgr_->GetOption("wmName", &watermark)) && !watermark.empty()) {
        const bool added = b.Add([&](std::u16string* t) {
            std::u16string name;
            if (!dataMgr_->GetFeatureDisplayName("Watermark", &name)) return false;
            AppendText(name, t);
            if (!AppendResourceString(kNameValueJoin, t)) return false;
            // The watermark's name goes in as it is, without AppendText, so an ampersand in it
            // survives and it is not treated as a format.
            t->append(watermark);
            return true;
        });
        if (!added) return false;
    }
    std::vector<std::string> items;
    if (dataMgr_ && SUCCEEDED(dataMgr_->EnumOptions("HFPrintedItems", &items, 0))) {
        for (const std::string& item : items) {
            std::string on;
            // The switch's name is built from the item: an item "X" is read from "HFXToPrint".
            if (!Option("HF" + item + "ToPrint", &on) || on != "On") continue;
            // One item stands for every header and footer that is on.
            const bool added = b.Add([&](std::u16string* t) {
                return AppendResourceString(kHeaderFooterName, t) && AppendResourceString(kNameValueJoin, t) &&
                       AppendResourceString(kOnValue, t);
            });
            if (!added) return false;
            break;
        }
    }
    std::string overlay;
    if (Option("FormOverlay", &overlay) && overlay == "On") return b.AddSetting("FormOverlay", overlay);
    return true;
}

bool CFinishingBitmapTT::BuildMixedSizes(Builder& b)
{
    std::string staple, punch, mixed;
    if (Option("StapleInMenu", &staple) && staple != "Off" && !b.AddSetting("StapleInMenu", staple)) return false;
    if (Option("PunchHoleInMenu", &punch) && punch != "None" && !b.AddSetting("PunchHoleInMenu", punch)) return false;
    if (!Option("EnableMixSizePrint", &mixed) || mixed != "True") {
        // Staples and holes alone are the picture's business; the record speaks only of mixed sizes.
        b.added = false;
        return true;
    }
    return b.Add([&](std::u16string* t) {
        std::u16string name;
        if (!dataMgr_->GetFeatureDisplayName("EnableMixSizePrint", &name)) return false;
        AppendText(name, t);
        return AppendResourceString(kNameValueJoin, t) && AppendResourceString(kOnValue, t);
    });
}

bool CFinishingBitmapTT::BuildFolding(Builder& b)
{
    std::string folding, zFold;
    // The fold type takes precedence; the half-sheet Z-fold is looked at when the type is "Off" or
    // unreadable, so at most one fold is listed.
    if (Option("FoldingType", &folding) && folding != "Off") return b.AddSetting("FoldingType", folding);
    if (Option("ZFoldHalfSheet", &zFold) && zFold == "On") return b.AddSetting("ZFoldHalfSheet", zFold);
    return true;
}

bool CFinishingBitmapTT::FillTexts()
{
    using BuildFn = bool (CFinishingBitmapTT::*)(Builder&);
    // The position here is the record's index, and so also its tool id and its cell in
    // UpdateTools. Moving an entry moves its text to another icon.
    static constexpr BuildFn kBuilders[kRecords] = {
        &CFinishingBitmapTT::BuildRotation,     &CFinishingBitmapTT::BuildCollation,
        &CFinishingBitmapTT::BuildSpecialPages, &CFinishingBitmapTT::BuildPrintAdditions,
        &CFinishingBitmapTT::BuildMixedSizes,   &CFinishingBitmapTT::BuildFolding,
    };
    for (size_t i = 0; i < kRecords; ++i) {
        Record& record = records_[i];
        // Records are reset one at a time, just before their builder runs. This is why those after
        // a failed builder still hold their earlier texts.
        record = Record{};
        Builder builder{*this, {}, false};
        // The failed record itself is already reset, so its tool gets an empty rectangle and an
        // empty text.
        if (!(this->*kBuilders[i])(builder)) return true;
        if (!builder.added) continue;
        // A long list is cut rather than lost; the tool still shows what fits.
        Qvpf::TruncateAtCharBoundary(&builder.text, kMaxText, false);
        record.shown = true;
        record.text = std::move(builder.text);
    }
    return true;
}

bool CFinishingBitmapTT::UpdateTools(HWND dialog, int controlId)
{
    if (!dialog || !created_ || !toolTip_) return false;
    FillTexts();
    RECT picture{};
    if (HWND item = GetDlgItem(dialog, controlId); item && GetWindowRect(item, &picture)) {
        // GetWindowRect gives screen coordinates, while the tools are placed in the dialog's. Only
        // the corner is converted, because right and bottom are not read below.
        POINT corner{picture.left, picture.top};
        ScreenToClient(dialog, &corner);
        picture.left = corner.x;
        picture.top = corner.y;
    }
    for (size_t i = 0; i < kRecords; ++i) {
        RECT tool{};
        if (records_[i].shown) {
            // Cells are 32 pixels square, four to a column, with columns 34 apart. Record 5 is in
            // column 1, row 1, so it starts 36 right of and 32 below the picture's corner.
            const LONG left = picture.left + 34 * static_cast<LONG>(i / 4) + 2;
            const LONG top = picture.top + 32 * static_cast<LONG>(i % 4);
            tool = RECT{left, top, left + 32, top + 32};
        }
        // Hidden records are updated too; otherwise a tool shown by an earlier refresh would keep
        // its old area and text.
        toolTip_->NewToolRect(kFirstToolId + i, tool);
        toolTip_->UpdateTipText(kFirstToolId + i, records_[i].text);
    }
    return true;
}

}  // namespace Qvui
