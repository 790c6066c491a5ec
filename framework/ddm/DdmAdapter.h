// CDdmAdapter: turns requests for one or more numbered values (DDMIDs) into reads and writes of the features of
// a device-model manager. Every adapter answers a fixed list of ids (GetIds); the manager routes each request to
// the first adapter that lists the id. The base gives the rules all adapters share: the value kind and size fixed
// at construction, the text operations over GetText/SetText, and the text cache that keeps every text handed
// out by GetStringPtr alive until the adapter is destroyed.
//
// CDdmAdpt_MultiIDs spreads one feature over up to three ids through a fixed table of rows {option, value per
// id}; its seven members below each bring their table. Five of them define their own SetValue next to the
// adapters of their family; SeparatorOptions and CenterMargin guard the generic table setter.
//
// DEVMODE context: every value and text operation takes a DEVMODE and its size in bytes; null and 0 stand for
// the manager's current settings. The context is handed unchanged to the manager's DEVMODE-context forms of
// GetOption and SetOption. Font operations always work on the current settings.
//
// Results: S_OK, S_FALSE for a write that the adapter ignores because the id cannot be written, E_FAIL for
// everything that cannot be answered (an id the adapter does not have, a value outside its table), or a
// manager's own failure code passed on. Nothing changes on failure.
//
// Ownership: the manager is not owned and must outlive the adapter. Threads: none; one request at a time.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "framework/model/DeviceModelMgr.h"
#include "win/types.h"

namespace Qvpf {

// How an adapter's values are kept; the numbers are those GetValueInfo reports.
enum DdmValueKind : int {
    DdmValueKind_PickOne = 0,  // a 32-bit number standing for an option of a feature
    DdmValueKind_Integer = 1,  // a 32-bit number kept as decimal text in the feature
    DdmValueKind_Text = 2,     // a wide text of a fixed capacity in characters
    DdmValueKind_Logfont = 3,  // a font, LOGFONTW (ANSI form LOGFONTA)
    DdmValueKind_Custom = 4,   // the adapter decides per id
};

// Type classes that GetValueType reports.
enum DdmTypeClass : int {
    DdmTypeClass_Integer = 0,
    DdmTypeClass_Text = 1,
    DdmTypeClass_Font = 2,
};

// The most characters a text id may hold. A description that announces more (a "*DataType:" count in the
// millions) is cut to this, so that no caller sizes a buffer from outside input without bound.
inline constexpr DWORD kMaxDdmTextChars = 4096;

class CDdmAdapter {
public:
    // byteSize is used by DdmValueKind_Text only: the capacity is byteSize / 2 characters (at most
    // kMaxDdmTextChars). Other kinds keep 4 (PickOne, Integer), 60 (Logfont) or 0 (Custom and unknown).
    CDdmAdapter(CDeviceModelMgr* manager, DdmValueKind kind, DWORD byteSize = 0);
    virtual ~CDdmAdapter();
    CDdmAdapter(const CDdmAdapter&) = delete;
    CDdmAdapter& operator=(const CDdmAdapter&) = delete;

    // true when GetIds lists the id.
    virtual bool HasId(DDMID id);
    // Base: E_FAIL.
    virtual HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value);
    virtual HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value);
    // Stores an ANSI text of `length` characters (at most the id's capacity) through SetText; E_FAIL for a
    // null text, a negative or too long length, or an id that is not of kind Text.
    virtual HRESULT SetString(PDEVMODEW devmode, DWORD size, DDMID id, PCSTR text, int length);
    // The text through GetText, kept in the text cache: the pointer stays valid until the adapter is
    // destroyed, and equal texts share one copy.
    virtual HRESULT GetStringPtr(PDEVMODEW devmode, DWORD size, DDMID id, PCWSTR* text);
    // The text through GetText, in the ANSI code page, into a buffer of *length characters. A *length below
    // the id's capacity gets the capacity written back and E_FAIL. A text whose ANSI form and terminator do
    // not fit is cut at a character boundary and terminated, *length gets the size it needs (terminator
    // included) and the answer is E_OUTOFMEMORY; *length is otherwise left as it was.
    virtual HRESULT GetString(PDEVMODEW devmode, DWORD size, DDMID id, PSTR buffer, DWORD* length);
    // Base: E_FAIL.
    virtual HRESULT SetLogfontW(DDMID id, const LOGFONTW& font);
    virtual HRESULT SetLogfontA(DDMID id, const LOGFONTA& font);
    virtual HRESULT GetLogfontW(DDMID id, LOGFONTW* font);
    virtual HRESULT GetLogfontA(DDMID id, LOGFONTA* font);
    // Appends the ids the adapter answers, in the adapter's own order.
    virtual void GetIds(std::vector<DDMID>* ids) = 0;
    // The kept size (characters for Text); writes the kept type class when typeClass is given.
    virtual DWORD GetValueType(DDMID id, int* typeClass);
    // Appends the values the id can take. Base: false.
    virtual bool GetValueList(DDMID id, std::vector<int>* values);
    // Base: E_FAIL.
    virtual HRESULT GetText(PDEVMODEW devmode, DWORD size, DDMID id, std::u16string* text);
    virtual HRESULT SetText(PDEVMODEW devmode, DWORD size, DDMID id, const std::u16string& text);
    // Base: no feature name, the kept kind and the kept size in bytes (characters × 2 for Text); true.
    // Any output may be null.
    virtual bool GetValueInfo(DDMID id, std::string* feature, DdmValueKind* kind, DWORD* byteSize);
    // true when the manager lists the option among the feature's options.
    virtual bool IsOptionListed(const std::string& feature, const std::string& option);

    DdmValueKind GetKind() const { return kind_; }

protected:
    CDeviceModelMgr* Manager() const { return manager_; }
    // The current option of a feature under the DEVMODE context; E_FAIL (or the manager's code) when it
    // cannot be read, and then *option is empty.
    HRESULT ReadOption(PDEVMODEW devmode, DWORD size, PCSTR feature, std::string* option);
    // Sets a feature's option under the DEVMODE context, without constraint resolution.
    HRESULT WriteOption(PDEVMODEW devmode, DWORD size, PCSTR feature, PCSTR option);

private:
    CDeviceModelMgr* manager_;
    std::set<std::u16string> textCache_;  // node-based: the texts keep their addresses
    DdmValueKind kind_;
    DWORD size_ = 0;
    int typeClass_ = 0;
};

// One row of a table adapter: the option and the value it stands for under each of the three ids.
struct DdmMultiIdsRow {
    const char* option;
    int value1;
    int value2;
    int value3;
};

// The feature of a table adapter and its up to three ids (0 where a column is not used).
struct DdmMultiIdsHeader {
    const char* feature;
    DDMID id1;
    DDMID id2;
    DDMID id3;
};

// A whole table: its header and its rows.
struct DdmMultiIdsTable {
    const DdmMultiIdsHeader* header;
    const DdmMultiIdsRow* rows;
    size_t rowCount;
};

// The tables of the seven members (DdmAdapter.cpp).
extern const DdmMultiIdsTable kOffsetCatchTable;
extern const DdmMultiIdsTable kWatermarkOptionsTable;
extern const DdmMultiIdsTable kEnableJbaTable;
extern const DdmMultiIdsTable kFoldingTypeTable;
extern const DdmMultiIdsTable kProfileInputImageTable;
extern const DdmMultiIdsTable kSeparatorOptionsTable;
extern const DdmMultiIdsTable kCenterMarginTable;

class CDdmAdpt_MultiIDs : public CDdmAdapter {
public:
    explicit CDdmAdpt_MultiIDs(CDeviceModelMgr* manager);

    // The adapter's table; both arrays are fixed data that outlive the adapter.
    void SetTable(const DdmMultiIdsHeader* header, const DdmMultiIdsRow* rows, size_t rowCount);
    void SetTable(const DdmMultiIdsTable& table) { SetTable(table.header, table.rows, table.rowCount); }

    // id1, then id2 and id3 where they are not 0.
    void GetIds(std::vector<DDMID>* ids) override;
    // The value of the first row whose option is the feature's current one, in the id's column; E_FAIL when
    // the option cannot be read or no row has it.
    HRESULT GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value) override;
    // Appends each value of the id's column not yet in the list, in row order; true when one was appended.
    bool GetValueList(DDMID id, std::vector<int>* values) override;

protected:
    // Sets the feature to the option of the first row whose value in the id's column is the given one;
    // E_FAIL when no row matches, else the manager's answer.
    HRESULT SetMultiIdsValue(PDEVMODEW devmode, DWORD size, DDMID id, int value);
    // The column of an id (1 to 3), or 0 when the id is none of the adapter's.
    int ColumnOf(DDMID id) const;
    static int ValueIn(const DdmMultiIdsRow& row, int column);

    const DdmMultiIdsHeader* header_ = nullptr;
    const DdmMultiIdsRow* rows_ = nullptr;
    size_t rowCount_ = 0;
};

// The seven table adapters. The first five define SetValue with the adapters of their family; their
// constructors stand here, so that this file's object does not need their SetValue.

// "OffsetStacking": ids 331 (per set or job) and 474 (per page or collated set).
class CDdmAdpt_OffsetCatch : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_OffsetCatch(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
    {
        SetTable(kOffsetCatchTable);
    }
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "WatermarkOptions": ids 1287 (transparency) and 1338 (background).
class CDdmAdpt_WatermarkOptions : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_WatermarkOptions(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
    {
        SetTable(kWatermarkOptionsTable);
    }
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "AccountingSystem": ids 5203 (accounting on) and 5186 (through the accounting tool).
class CDdmAdpt_EnableJBA : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_EnableJBA(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager) { SetTable(kEnableJbaTable); }
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "FoldingType": ids 448 (fold kind) and 450 (printed side outside).
class CDdmAdpt_FoldingType : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_FoldingType(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
    {
        SetTable(kFoldingTypeTable);
    }
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "ProfileInputImage": ids 1304 (a profile is used) and 1305 (the monitor's).
class CDdmAdpt_ProfileInputImage : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_ProfileInputImage(CDeviceModelMgr* manager) : CDdmAdpt_MultiIDs(manager)
    {
        SetTable(kProfileInputImageTable);
    }
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "SeparatorOptions": ids 1313 (separator sheets on) and 441 (printed). A request of 0 or 1 that the current
// value already satisfies changes nothing (S_OK); any other goes through the table.
class CDdmAdpt_SeparatorOptions : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_SeparatorOptions(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

// "CenterMargin": ids 1291 (on) and 1292 (automatic). A request whose truth equals the current value's keeps
// the setting (S_OK): 1291 = 1 leaves "Auto" in force.
class CDdmAdpt_CenterMargin : public CDdmAdpt_MultiIDs {
public:
    explicit CDdmAdpt_CenterMargin(CDeviceModelMgr* manager);
    HRESULT SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value) override;
};

}  // namespace Qvpf
