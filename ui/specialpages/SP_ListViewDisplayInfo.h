// The special-pages list: the ordered covers, inserts and exception ranges that the special-pages tab, its list
// view and buttons, the add dialogs and the rules share, with an undo snapshot of the list before the last
// change, the stored record ("SpecialPagesSummary") it loads from and serialises into, the option-code tables
// of that record, and the small state the controls share (the last change, the open dialog, whether it changed).
// One list per process is kept in the registry (SPDisplayInfoRegistry.h).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/SPBlob.h"
#include "ui/specialpages/SPElement.h"
#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// The list's elements, owned, in display order. Lists are copied whole for every undo snapshot, so their nodes
// come from the thread's waiting blocks too.
using SPElementList = std::list<std::unique_ptr<CSPElement>, SPNodeAllocator<std::unique_ptr<CSPElement>>>;
using SPOptionCodeMap = std::map<uint8_t, std::string>;
using SPPaperSizeCodeMap = std::map<int16_t, std::string>;

// Decodes a special-pages record into decoded (emptied first); the number of records, 0 when the blob is
// rejected or holds none. The record format is the one both plug-ins share.
size_t ParseSPRecordBlob(std::vector<Qvpf::SpecialPageEntry>* decoded, const BYTE* blob, size_t size);

class CSP_ListViewDisplayInfo {
public:
    // Modes: the last change the user made.
    enum Mode : int {
        kModeNone = 0,
        kModeCoversAdded = 1,
        kModeInsertsAdded = 2,
        kModeExceptionsAdded = 3,
        kModeSelectionEdited = 4,
        kModeSelectionDeleted = 5,
        kModeAllDeleted = 6,
        kModeUndone = 7,
        kModeSelectionMoved = 8,
    };
    // The most inserts and exceptions a list holds.
    static constexpr size_t kMaxInserts = 250;
    static constexpr size_t kMaxExceptions = 250;
    // GetSelectionKind's answer for no selection or a mix of kinds.
    static constexpr int kMixedSelection = 5;

    CSP_ListViewDisplayInfo() = default;
    CSP_ListViewDisplayInfo(const CSP_ListViewDisplayInfo&) = delete;
    CSP_ListViewDisplayInfo& operator=(const CSP_ListViewDisplayInfo&) = delete;
    virtual ~CSP_ListViewDisplayInfo();

    virtual int GetMode() const { return mode_; }
    virtual void SetMode(const int& mode) { mode_ = mode; }
    virtual int GetEditMode() const { return editMode_; }
    virtual void SetEditMode(const int& editMode) { editMode_ = editMode; }
    // DeleteSelected, then the cover setting and the cover selection follow; DeleteSelected's answer.
    virtual bool DeleteSelectedAndSync(Qvpf::IDataMgr* dataMgr);
    // Loads the stored list first when none was loaded, then DeleteAll and the cover setting; DeleteAll's answer.
    virtual bool DeleteAllAndSync(Qvpf::IDataMgr* dataMgr);
    // Undo of the last change; refused (false) in modes 0 and 7.
    virtual bool RevertToSnapshot(Qvpf::IDataMgr* dataMgr);
    virtual bool MoveSelectedUp();
    virtual bool MoveSelectedDown();
    virtual bool HasUniformSelection();
    // Only inserts after the same page move among themselves.
    virtual bool CanMoveSelectedUp(Qvpf::IDataMgr* dataMgr);
    virtual bool CanMoveSelectedDown(Qvpf::IDataMgr* dataMgr);
    virtual bool CanRevert(Qvpf::IDataMgr* dataMgr);
    virtual bool HasSelection() const;
    virtual bool HasElements() const { return !elements_.empty(); }
    virtual bool CanAddInsert() const { return CountKind(kSPInsert) < kMaxInserts; }
    virtual bool CanAddException() const { return CountKind(kSPException) < kMaxExceptions; }
    // The kind of the selected elements (the covers count as one kind) and their number; 5 for none or a mix.
    virtual int GetSelectionKind(int* count) const;
    // The editing operations (the dialogs' OK).
    virtual int ApplyCoverSettings(Qvpf::IDataMgr* dataMgr);
    virtual bool RemoveFrontOnlyCover();
    virtual int AddInsertsFromSettings(Qvpf::IDataMgr* dataMgr);
    virtual int ApplyInsertSettings(Qvpf::IDataMgr* dataMgr);
    virtual int AddExceptionsFromSettings(Qvpf::IDataMgr* dataMgr);
    // Takes the selected element out and adds what `add` makes of the settings in its place; the list is kept as it
    // was when that fails (a non-zero result), else what it was becomes the snapshot.
    int ReplaceSelected(SPElementList::iterator selected, int (CSP_ListViewDisplayInfo::*add)(Qvpf::IDataMgr*),
                        Qvpf::IDataMgr* dataMgr);
    virtual int ApplyExceptionSettings(Qvpf::IDataMgr* dataMgr);
    // Selects the other cover of a "Both" pair when one of them is selected; selections are only added.
    virtual void SyncCoverSelection();
    virtual bool IsModified() const { return modified_; }
    // Reads "NumberInSequence"; true when it changed.
    virtual bool RefreshNumberInSequence(Qvpf::IDataMgr* dataMgr);
    virtual void SetModified(bool modified) { modified_ = modified; }
    virtual bool IsModifiedFlagSet() const { return modified_; }
    // The list as its 8283-byte record, in the list's own buffer (allocated on demand); *size is 8283.
    virtual const BYTE* Serialize(DWORD* size);
    // Reads "SpecialPagesSummary" and loads it when it changed; true.
    virtual bool LoadFromSettings(Qvpf::IDataMgr* dataMgr);
    // Loads a record unless it equals the last one loaded or serialised (then false, elements and selection
    // untouched). A rejected record gives an empty list; its bytes stay in the buffer.
    virtual bool LoadFromBlob(Qvpf::IDataMgr* dataMgr, const BYTE* blob, size_t size);
    // An exception's pages ("7" or "3-12"); empty for other elements.
    virtual std::string GetExceptionPagesText(const CSPElement* element) const;
    // Frees the buffer, deletes every element, and clears the modes and the modified flag.
    virtual void Clear();
    virtual bool DeleteSelected();
    virtual bool DeleteAll();
    // "CoverOptions" as the covers of the list say.
    virtual void SyncCoverOptions(Qvpf::IDataMgr* dataMgr);
    virtual bool LoadCoverRecord();
    virtual bool LoadInsertRecord();
    virtual bool LoadExceptionRecord();
    // The record of an element of the kind with the fields every kind has: its paper, units and custom size.
    Qvpf::SpecialPageEntry PaperEntry(decltype(Qvpf::SpecialPageEntry::kind) kind, const CSPElement& element);
    virtual bool WriteCoverRecord(BYTE* destination, const CSPElement& element);
    virtual bool WriteInsertRecord(BYTE* destination, const CSPElement& element);
    virtual bool WriteExceptionRecord(BYTE* destination, const CSPElement& element);
    // Whether undo would bring back an element that cannot be added now.
    virtual bool HasRestrictedElement(Qvpf::IDataMgr* dataMgr);
    // True unless "InsertPages" names exactly the insert's own single page.
    virtual bool IsInsertPageChanged(Qvpf::IDataMgr* dataMgr, const CSPElement* element);

    // The codec's tables and codes.
    void BuildOptionCodeMaps(Qvpf::IDataMgr* dataMgr);
    void AddOptionCodes(Qvpf::IDataMgr* dataMgr, const std::string& feature, SPOptionCodeMap* table);
    void AddPaperSizeCodes(Qvpf::IDataMgr* dataMgr, const std::string& feature, SPPaperSizeCodeMap* table);
    uint8_t EncodeOptionCode(const SPOptionCodeMap& table, const std::string& option) const;
    int16_t EncodePaperSizeCode(const SPPaperSizeCodeMap& table, const std::string& option) const;
    std::string DecodeOptionCode(const SPOptionCodeMap& table, uint8_t code) const;
    std::string DecodePaperSizeCode(const SPPaperSizeCodeMap& table, int16_t code) const;

    void TakeSnapshot();
    void ClearSnapshot() { snapshot_.clear(); }
    void ClearElements() { elements_.clear(); }
    bool IsNothingSelected() const { return !HasSelection(); }
    // Editing the selection of several inserts or exceptions together.
    bool IsMultipleEdit() const;

    // The cover operations behind ApplyCoverSettings.
    int ApplyFrontCover(Qvpf::IDataMgr* dataMgr);
    int ApplyBackCover(Qvpf::IDataMgr* dataMgr);
    int ApplyBothCovers(Qvpf::IDataMgr* dataMgr);
    bool RemoveCovers();

    const SPElementList& Elements() const { return elements_; }
    // Appends an element at the end of the list, as the record loaders do; nothing else changes.
    void AppendElement(std::unique_ptr<CSPElement> element) { elements_.push_back(std::move(element)); }
    const SPElementList& Snapshot() const { return snapshot_; }
    int GetFocusIndex() const { return focusIndex_; }
    // The list view stores its focused row; -1 for none.
    void SetFocusIndex(int index) { focusIndex_ = index; }
    int GetNumberInSequence() const { return numberInSequence_; }
    int GetDecodedCount() const { return decodedCount_; }

private:
    // The paper and the other values that the dialogs' settings give a new element.
    struct Settings;

    size_t CountKind(int kind) const;
    bool HasFrontCover() const;
    bool HasBackCover() const;
    void EnsureBuffer();
    // The decoded record at the cursor when it is of one of the kinds.
    const Qvpf::SpecialPageEntry* CurrentRecord(uint8_t kindA, uint8_t kindB);
    // The value, or the nearer of 0 and 65535 with a debug-log line naming what it is.
    static uint16_t Clamp16(int value, const char* what)
    {
        return value >= 0 && value <= 0xFFFF ? static_cast<uint16_t>(value) : ClampOutOfRange(value, what);
    }
    static uint16_t ClampOutOfRange(int value, const char* what);
    // The list's own tables in the order of their lookups (indexes_).
    enum TableId : size_t {
        kCoverOptionTable,
        kPaperColorTable,
        kPaperTypeTable,
        kCoverPrintingTable,
        kInsertOptionTable,
        kExceptionDuplexTable,
        kTray8InserterTable,
        kUnitsTable,
        kPaperSizeTable,
        kTableCount,
    };
    // The lookups of one of the list's own tables, made again after a table changed: each name with its code,
    // sorted by name (of a name with several codes the smallest, the one the encoding's walk finds first), and
    // for an 8-bit table the name of each code (an empty name for none).
    struct CodeIndex {
        struct Entry {
            std::string name;
            int code;
        };
        std::vector<Entry> codes;
        std::array<SPName, 256> names;
        // For the 16-bit table: each code with its name, in ascending code order.
        std::vector<std::pair<int16_t, SPName>> sizeNames;
    };
    static_assert(kTableCount <= SPName::kCodeSlots);
    // The lookups of one of the list's own tables, or null for another table.
    const CodeIndex* IndexOf(const void* table) const;
    const CodeIndex& Index(TableId table) const
    {
        if (indexesStale_) RebuildIndexes();
        return indexes_[table];
    }
    void RebuildIndexes() const;
    // The code of a name by the index; false when the table has no such name.
    static bool FindCode(const CodeIndex& index, const std::string& option, int* code);
    // The code of a name in one of the list's own tables, and whether the table has it. The answer is kept in the
    // name's entry under the tables' generation, so that a name is looked up once until a table changes.
    bool FindNameCode(TableId table, const SPName& option, int* code) const;
    // The code of an option of an 8-bit table for the record, 0 (logged) when the table has no such name.
    uint8_t Encode(TableId table, const SPName& option, const char* feature) const;
    // EncodePaperSizeCode of the list's own paper-size table.
    int16_t EncodePaperSize(const SPName& option) const;
    // DecodeOptionCode without a copy.
    const SPName& DecodeName(TableId table, uint8_t code) const { return Index(table).names[code]; }

    // Editing helpers.
    static void ResetCoverPrintingOptions(Qvpf::IDataMgr* dataMgr);
    void AddInsertAfterPage(int page, const Settings& settings);
    void AddInsertBeforeFirstPage(const Settings& settings);
    void RemoveBeforeInserts();
    int MergeExceptionRanges(SPElementList* exceptions, Qvpf::IDataMgr* dataMgr);
    // MergeExceptionRanges after its check: sorts the exceptions, all of the same settings, and joins their ranges.
    void MergeSameSettings(SPElementList* exceptions);
    void TrimExceptionRanges(SPElementList* others, SPElementList* ranges);
    void InsertExceptionsInOrder(SPElementList* exceptions);
    // Adds the page list of "InsertPages" after taking the snapshot; 0 or 1.
    int AddInserts(Qvpf::IDataMgr* dataMgr, const Settings& settings);
    static SPElementList CloneList(const SPElementList& list);
    // Appends the element that takes the record being loaded: one of the elements before the load or one that
    // make() gives; the caller sets every field.
    template <typename Element, typename Make>
    Element* AppendLoaded(int kind, Make make);
    // Sets the fields every kind has from the record, and item state 0.
    void SetLoadedPaper(CSPElement* element, const Qvpf::SpecialPageEntry& record) const;

    int mode_ = kModeNone;
    int editMode_ = 0;
    bool modified_ = false;
    SPElementList elements_;
    SPElementList snapshot_;
    SPElementList spare_;             // during a load, the elements before it
    std::vector<BYTE> recordBuffer_;  // empty until the first load or serialisation
    size_t recordSize_ = 0;           // the bytes of the buffer that the last load or serialisation covers
    std::vector<Qvpf::SpecialPageEntry> decoded_;
    size_t cursor_ = 0;
    int decodedCount_ = 0;
    int numberInSequence_ = 1;
    SPOptionCodeMap coverOptions_;
    SPPaperSizeCodeMap paperSizes_;
    SPOptionCodeMap paperColors_;
    SPOptionCodeMap paperTypes_;
    SPOptionCodeMap coverPrintingOptions_;
    SPOptionCodeMap insertOptions_;
    SPOptionCodeMap exceptionDuplexes_;
    SPOptionCodeMap tray8Inserters_;
    SPOptionCodeMap units_;
    int focusIndex_ = 0;
    // The model the tables were last read from: its description, its model manager and the count of ended
    // descriptions then (so that a description made later at the same address is read anew).
    struct ModelKey {
        const void* description = nullptr;
        const void* manager = nullptr;
        uint64_t gone = 0;
        bool operator==(const ModelKey&) const = default;
    };
    ModelKey codesReadFrom_;
    mutable std::array<CodeIndex, kTableCount> indexes_;
    mutable bool indexesStale_ = true;
    mutable uint64_t generation_ = 0;  // of the indexes, from SPName::NewGeneration when they are made
};

// Sort order of inserts and exceptions: the first page of a below that of b.
bool IsFirstPageLess(const std::unique_ptr<CSPElement>& a, const std::unique_ptr<CSPElement>& b);

}  // namespace Qvui
