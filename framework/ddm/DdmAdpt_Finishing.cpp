/*
 * Translates the numeric finishing values for stapling, punching, margin edge, folding and offset
 * into printer options and back. Adapters share options, so a write to one id can change what
 * another reads: 326 and 342 meet in "StapleInMenu", 343, 344, 445 and 1360 in "PunchHoleInMenu".
 * An adapter that depends on another id asks the manager for it instead of repeating its rule, as
 * 326 does with 342 and 325 with 267. Folding and offset each write one feature, named by header_,
 * and choose the option from the id, the value and the current state.
 */
#include "framework/ddm/DdmAdpt_Finishing.h"

#include <cstring>

#include "framework/ddm/DdmAdptSupport.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr DDMID kMarginEdgeId = 325;
constexpr DDMID kStapleEdgeId = 326;
constexpr DDMID kMixStapleId = 342;
constexpr DDMID kMixPunchId = 343;
constexpr DDMID kPunchEdgeId = 344;
constexpr DDMID kPunchHoleSettingId = 445;
constexpr DDMID kUseTabCoatPaperId = 1360;
// Ids that no adapter of this family owns: the generic adapter answers them where the description maps
// features to them.
constexpr DDMID kBindingCodeId = 267;
constexpr DDMID kOrientationId = 7;
constexpr DDMID kLayoutGroupId = 295;
constexpr DDMID kFoldStapleId = 465;
constexpr DDMID kFoldKindId = 448;
constexpr DDMID kFoldOutsideId = 450;
constexpr DDMID kOffsetId = 331;
constexpr DDMID kOffsetPageId = 474;

constexpr char kStapleInMenu[] = "StapleInMenu";
constexpr char kPunchHoleInMenu[] = "PunchHoleInMenu";
constexpr char kEnableMixSizePrint[] = "EnableMixSizePrint";
constexpr char k1Staple[] = "1Staple";
// The position for "Staple2", "Staple4" and punching at once: a punch position written through id
// 344 also moves two or four staples, and the other way round.
constexpr char k2Staple[] = "2Staple";

// Staple position codes of id 326: the staple selection, its position feature and position keyword. Codes of
// mixed paper sizes are handled apart.
struct StapleRow {
    int code;
    const char* menu;
    const char* feature;
    const char* position;
};
// Reading looks up menu and position together, writing looks up the code, so both must stay
// unique. The position alone is not enough: "P_T_L_R" of "2Staple" is 257 under "Staple2" but 2313
// under "Staple4".
constexpr StapleRow kStapleRows[] = {
    {257, "Staple2", k2Staple, "P_T_L_R"},   {259, "Staple1", k1Staple, "P_TL_L_TR"},
    {260, "Staple1", k1Staple, "P_TR_L_BR"}, {514, "Staple2", k2Staple, "P_B_L_L"},
    {515, "Staple1", k1Staple, "P_BL_L_TL"}, {516, "Staple1", k1Staple, "P_BR_L_BL"},
    {771, "Staple2", k2Staple, "P_L_L_T"},   {774, "Staple1", k1Staple, "P_TL_L_TL"},
    {1028, "Staple2", k2Staple, "P_R_L_B"},  {2313, "Staple4", k2Staple, "P_T_L_R"},
    {2570, "Staple4", k2Staple, "P_B_L_L"},  {2827, "Staple4", k2Staple, "P_L_L_T"},
    {3084, "Staple4", k2Staple, "P_R_L_B"},
};

// A position keyword that the table does not list reads as the last code of its staple selection.
struct StapleFallbackRow {
    const char* menu;
    const char* feature;
    int code;
};
// Also serves as the list of selections that have a position: reading id 326 answers 0 for a
// selection without a row here. A new selection therefore needs a row here as well as its rows in
// kStapleRows.
constexpr StapleFallbackRow kStapleFallbacks[] = {
    {"Staple1", k1Staple, 516},
    {"Staple2", k2Staple, 1028},
    {"Staple4", k2Staple, 3084},
};

// Mixed-size staple codes: the value of id 342 each stands for.
struct MixStapleCodeRow {
    int code;
    int mixValue;
};
// There is no row for 0, so a 0 read from id 342 leads on to the position codes.
constexpr MixStapleCodeRow kMixStapleCodes[] = {{1542, 1}, {1799, 2}};

// The value list of id 326 in its order; the four-staple codes only where "Staple4" is offered.
constexpr int kStapleListHead[] = {0, 774, 259, 260, 516, 515, 257, 514, 771, 1028};
constexpr int kStapleListFourStaples[] = {2313, 2570, 2827, 3084};
constexpr int kStapleListTail[] = {1542, 1799};

// Punch position codes of id 344, all positions of "2Staple".
struct PunchRow {
    int code;
    const char* position;
};
constexpr PunchRow kPunchRows[] = {{257, "P_T_L_R"}, {514, "P_B_L_L"}, {771, "P_L_L_T"}, {1028, "P_R_L_B"}};
// The same number as a mixed staple code of id 326, but here it is a value of id 344 and stands
// for id 343 being 1.
constexpr int kPunchMixed = 1542;

// Punch kinds of id 445: reading maps every option, writing takes the first row of a kind (coil punching
// is chosen by id 1360 instead).
struct PunchKindRow {
    const char* option;
    int kind;
};
// The row order matters for writing: 0 takes "2Hole" because it stands before "None". With the two
// swapped, choosing two holes would switch punching off. Since both read as 0, it is id 344 that
// tells no punching (0) from punching.
constexpr PunchKindRow kPunchKinds[] = {
    {"2Hole", 0}, {"None", 0}, {"4Hole", 1}, {"3Hole", 2}, {"CoilPunch", 3}, {"CoilPunchTab", 3},
};
constexpr int kPunchKindCoil = 3;

// Margin-edge codes of id 325 as the finer code of id 267, by id 7 (1 or 2) and the group of id 295.
constexpr int kLayoutGroup1[] = {1, 4, 9, 16};
// A value of id 295 in neither list, such as 6, has no margin code, and writing an edge is then
// refused.
constexpr int kLayoutGroup2[] = {2, 8, 32};
// kMarginCodes[edge - 1][orientation - 1][group - 1]
constexpr int kMarginCodes[4][2][2] = {
    {{6, 5}, {5, 6}},
    {{8, 4}, {4, 8}},
    {{1, 3}, {3, 1}},
    {{2, 7}, {7, 2}},
};
// Reading back: the edge of each code of id 267 (index = code, 0 to 8).
constexpr int kMarginEdgeOfCode[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};

template <size_t N>
bool InList(const int (&list)[N], int value)
{
    for (int item : list)
        if (item == value) return true;
    return false;
}

}  // namespace

// CDdmAdpt_StapleEdge ----------------------------------------------------------------------------------------------

CDdmAdpt_StapleEdge::CDdmAdpt_StapleEdge(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_StapleEdge::GetIds(std::vector<DDMID>* ids) { ids->push_back(kStapleEdgeId); }

// Tries the mixed-size codes first, then the selection in "StapleInMenu", and last the position in
// the feature that belongs to that selection. For example, "Staple1" with "P_BL_L_TL" in "1Staple"
// gives 515, and "Staple1" with an unlisted position gives 516.
HRESULT CDdmAdpt_StapleEdge::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kStapleEdgeId) return E_FAIL;
    *value = 0;
    int mix = 0;
    // This must come before the position lookup: with mixed sizes on, "Staple1" still has a
    // position in "1Staple", but the answer has to be 1542. A failed read counts as no mixed
    // stapling.
    if (SUCCEEDED(ReadDdmValue(Manager(), devmode, size, kMixStapleId, &mix))) {
        for (const MixStapleCodeRow& row : kMixStapleCodes) {
            if (row.mixValue != mix) continue;
            *value = row.code;
            return S_OK;
        }
    }
    // A printer without a stapler staples nothing.
    std::string menu;
    if (FAILED(ReadOption(devmode, size, kStapleInMenu, &menu))) return S_OK;
    for (const StapleFallbackRow& fallback : kStapleFallbacks) {
        if (menu != fallback.menu) continue;
        std::string position;
        // A selection that needs a position but whose position cannot be read is an error, unlike
        // a missing stapler. The caller's value has already been set to 0 by then.
        if (FAILED(ReadOption(devmode, size, fallback.feature, &position))) return E_FAIL;
        *value = fallback.code;
        // Starts from the fallback code and replaces it only on an exact match, so "Staple4" at
        // "P_L_L_T" ends as 2827 and not as 3084.
        for (const StapleRow& row : kStapleRows)
            if (menu == row.menu && position == row.position) *value = row.code;
        return S_OK;
    }
    return S_OK;  // "Off" and selections without a position
}

// Handles three kinds of code: 0 switches the stapler off and leaves the position features alone,
// a mixed code goes to id 342, and a position code sets both the selection and its position. An
// unknown code answers E_FAIL with nothing written.
HRESULT CDdmAdpt_StapleEdge::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kStapleEdgeId) return E_FAIL;
    if (value == 0) return WriteListedOption(this, Manager(), devmode, size, kStapleInMenu, "Off");
    // Passes the code on as a value of id 342: 1542 becomes 1, which selects "Staple1", and 1799
    // becomes 2, which selects "Staple2". No position is written.
    for (const MixStapleCodeRow& row : kMixStapleCodes)
        if (row.code == value) return Manager()->SetDdmValue(devmode, size, kMixStapleId, row.mixValue);
    for (const StapleRow& row : kStapleRows) {
        if (row.code != value) continue;
        // A stapler without the selection or the position refuses the code before anything is written, so that
        // a refused code leaves the stapling as it was.
        if (!IsOptionListed(kStapleInMenu, row.menu) || !IsOptionListed(row.feature, row.position)) return E_FAIL;
        // Four staples leave mixed-size stapling first, which switches stapling off until it is set again.
        HRESULT mix = std::strcmp(row.menu, "Staple4") == 0 ? Manager()->SetDdmValue(devmode, size, kMixStapleId, 0)
                                                            : S_OK;
        // Has to follow the write to id 342 above: a 0 there puts "Off" into the same
        // "StapleInMenu" and would wipe out "Staple4" if it came later. The position is written
        // even when this write fails.
        HRESULT menu = WriteListedOption(this, Manager(), devmode, size, kStapleInMenu, row.menu);
        HRESULT position = WriteListedOption(this, Manager(), devmode, size, row.feature, row.position);
        // Reported in the order position, selection, mixed size: the first that failed.
        return FirstFailure({position, menu, mix});
    }
    return E_FAIL;
}

// Appends to the list without clearing it: 12 codes, or 16 where "Staple4" is offered. Only the
// four-staple codes depend on the printer here, so a listed position code can still be refused by
// SetValue when its selection or position is not offered.
bool CDdmAdpt_StapleEdge::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kStapleEdgeId) return false;
    values->insert(values->end(), std::begin(kStapleListHead), std::end(kStapleListHead));
    if (IsOptionListed(kStapleInMenu, "Staple4"))
        values->insert(values->end(), std::begin(kStapleListFourStaples), std::end(kStapleListFourStaples));
    values->insert(values->end(), std::begin(kStapleListTail), std::end(kStapleListTail));
    return true;
}

// CDdmAdpt_PunchEdge -----------------------------------------------------------------------------------------------

CDdmAdpt_PunchEdge::CDdmAdpt_PunchEdge(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_PunchEdge::GetIds(std::vector<DDMID>* ids) { ids->push_back(kPunchEdgeId); }

// Checks in the order no punching, mixed sizes, position. The position comes from "2Staple", which
// can hold one while nothing is punched, so "None" has to be ruled out first.
HRESULT CDdmAdpt_PunchEdge::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kPunchEdgeId) return E_FAIL;
    std::string punch;
    if (SUCCEEDED(ReadOption(devmode, size, kPunchHoleInMenu, &punch)) && punch == "None") {
        *value = 0;
        return S_OK;
    }
    int mix = 0;
    // Only a clear 1 counts. If id 343 cannot be read, the position still decides the answer.
    if (SUCCEEDED(ReadDdmValue(Manager(), devmode, size, kMixPunchId, &mix)) && mix == 1) {
        *value = kPunchMixed;
        return S_OK;
    }
    std::string position;
    // Unlike stapling, there is no fallback code here: an unreadable position and one without a
    // row in kPunchRows both answer E_FAIL.
    if (FAILED(ReadOption(devmode, size, k2Staple, &position))) return E_FAIL;
    for (const PunchRow& row : kPunchRows) {
        if (position != row.position) continue;
        *value = row.code;
        return S_OK;
    }
    return E_FAIL;
}

// Writes "PunchHoleInMenu" only for 0. A position code such as 771 puts "P_L_L_T" into "2Staple"
// and does not change the punch kind, so id 344 goes on reading 0 while punching is "None".
HRESULT CDdmAdpt_PunchEdge::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kPunchEdgeId) return E_FAIL;
    if (value == 0) return WriteListedOption(this, Manager(), devmode, size, kPunchHoleInMenu, "None");
    // Id 343 is derived from other options and its SetValue selects none itself, so this code
    // cannot switch mixed-size punching on.
    if (value == kPunchMixed) return Manager()->SetDdmValue(devmode, size, kMixPunchId, 1);
    // A position alone: punching is switched on through the punch kind (445).
    for (const PunchRow& row : kPunchRows)
        if (row.code == value) return WriteListedOption(this, Manager(), devmode, size, k2Staple, row.position);
    return E_FAIL;
}

bool CDdmAdpt_PunchEdge::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kPunchEdgeId) return false;
    values->push_back(0);
    for (const PunchRow& row : kPunchRows) values->push_back(row.code);
    values->push_back(kPunchMixed);
    return true;
}

// CDdmAdpt_PunchHoleSetting ----------------------------------------------------------------------------------------

CDdmAdpt_PunchHoleSetting::CDdmAdpt_PunchHoleSetting(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_PickOne)
{
}

void CDdmAdpt_PunchHoleSetting::GetIds(std::vector<DDMID>* ids) { ids->push_back(kPunchHoleSettingId); }

// An option without a row in kPunchKinds answers E_FAIL rather than a guessed kind.
HRESULT CDdmAdpt_PunchHoleSetting::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    std::string punch;
    if (id != kPunchHoleSettingId || FAILED(ReadOption(devmode, size, kPunchHoleInMenu, &punch))) return E_FAIL;
    for (const PunchKindRow& row : kPunchKinds) {
        if (punch != row.option) continue;
        *value = row.kind;
        return S_OK;
    }
    return E_FAIL;
}

// Writing a kind always selects a punching option; to switch punching off, write 0 to id 344.
// Kinds 0, 1 and 2 give "2Hole", "4Hole" and "3Hole".
HRESULT CDdmAdpt_PunchHoleSetting::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kPunchHoleSettingId) return E_FAIL;
    if (value == kPunchKindCoil) {
        int tab = 0;
        // Keeps the tab variant if it is already selected: 3 written over "CoilPunchTab" writes
        // "CoilPunchTab" again, and over any other readable option it gives "CoilPunch".
        if (FAILED(ReadDdmValue(Manager(), devmode, size, kUseTabCoatPaperId, &tab))) return E_FAIL;
        return WriteListedOption(this, Manager(), devmode, size, kPunchHoleInMenu,
                                 tab == 1 ? "CoilPunchTab" : "CoilPunch");
    }
    for (const PunchKindRow& row : kPunchKinds)
        if (row.kind == value) return WriteListedOption(this, Manager(), devmode, size, kPunchHoleInMenu, row.option);
    return E_FAIL;
}

bool CDdmAdpt_PunchHoleSetting::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kPunchHoleSettingId) return false;
    // Ordered by number of holes: two, three, four. Coil punching (3) can be read and written but
    // is not listed.
    values->insert(values->end(), {0, 2, 1});
    return true;
}

// CDdmAdpt_UseTabCoatPaper -----------------------------------------------------------------------------------------

CDdmAdpt_UseTabCoatPaper::CDdmAdpt_UseTabCoatPaper(CDeviceModelMgr* manager)
    : CDdmAdapter(manager, DdmValueKind_Integer)
{
}

void CDdmAdpt_UseTabCoatPaper::GetIds(std::vector<DDMID>* ids) { ids->push_back(kUseTabCoatPaperId); }

// Answers 0 for every other punch option too, "None" included, so 0 does not mean that coil
// punching without tab paper is selected.
HRESULT CDdmAdpt_UseTabCoatPaper::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    std::string punch;
    if (id != kUseTabCoatPaperId || FAILED(ReadOption(devmode, size, kPunchHoleInMenu, &punch))) return E_FAIL;
    *value = punch == "CoilPunchTab" ? 1 : 0;
    return S_OK;
}

// Writing 1 selects coil punching with tab paper whatever was punched before. Writing 0 only takes
// the tab variant back to plain "CoilPunch" and keeps coil punching on.
HRESULT CDdmAdpt_UseTabCoatPaper::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kUseTabCoatPaperId || (value != 0 && value != 1)) return E_FAIL;
    if (value == 1) return WriteListedOption(this, Manager(), devmode, size, kPunchHoleInMenu, "CoilPunchTab");
    int tab = 0;
    // The current state must be known before 0 is written: "CoilPunch" written unconditionally
    // would turn "None" or "2Hole" into coil punching.
    if (FAILED(ReadDdmValue(Manager(), devmode, size, kUseTabCoatPaperId, &tab))) return E_FAIL;
    // Without tab coil punching in force, "no tab paper" already holds.
    return tab == 1 ? WriteListedOption(this, Manager(), devmode, size, kPunchHoleInMenu, "CoilPunch") : S_OK;
}

bool CDdmAdpt_UseTabCoatPaper::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kUseTabCoatPaperId) return false;
    values->insert(values->end(), {0, 1});
    return true;
}

// CDdmAdpt_MixStaple -----------------------------------------------------------------------------------------------

CDdmAdpt_MixStaple::CDdmAdpt_MixStaple(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_MixStaple::GetIds(std::vector<DDMID>* ids) { ids->push_back(kMixStapleId); }

// Derived from two options: "EnableMixSizePrint" must be "True" before the staple selection
// counts. An option that cannot be read gives 0 with S_OK, not an error, so on such a printer id
// 326 goes on to the position codes.
HRESULT CDdmAdpt_MixStaple::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kMixStapleId) return E_FAIL;
    *value = 0;
    std::string mixed, menu;
    if (FAILED(ReadOption(devmode, size, kEnableMixSizePrint, &mixed)) || mixed != "True") return S_OK;
    // Any selection other than "Staple1" and "Off" counts as 2, so "Staple4" with mixed sizes on
    // reads as 2 here and as 1799 in id 326.
    if (FAILED(ReadOption(devmode, size, kStapleInMenu, &menu))) return S_OK;
    *value = menu == "Staple1" ? 1 : menu == "Off" ? 0 : 2;
    return S_OK;
}

HRESULT CDdmAdpt_MixStaple::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // Indexed by the value, which the range check below keeps within 0 to 2. Because of that
    // write, a 1 reads back as 1 only while "EnableMixSizePrint" is "True"; otherwise it reads as
    // 0.
    static constexpr const char* kMenus[] = {"Off", "Staple1", "Staple2"};
    if (id != kMixStapleId || value < 0 || value > 2) return E_FAIL;
    // The staple selection is written whatever "EnableMixSizePrint" holds: the stapling of the job's sizes.
    return WriteListedOption(this, Manager(), devmode, size, kStapleInMenu, kMenus[value]);
}

bool CDdmAdpt_MixStaple::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kMixStapleId) return false;
    values->insert(values->end(), {0, 1, 2});
    return true;
}

// CDdmAdpt_MixPunch ------------------------------------------------------------------------------------------------

CDdmAdpt_MixPunch::CDdmAdpt_MixPunch(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_MixPunch::GetIds(std::vector<DDMID>* ids) { ids->push_back(kMixPunchId); }

// Reports 1 when mixed sizes are on and any punch option but "None" is selected. Unlike id 342, an
// option that cannot be read passes its error on to the caller.
HRESULT CDdmAdpt_MixPunch::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    if (id != kMixPunchId) return E_FAIL;
    std::string mixed, punch;
    if (HRESULT hr = ReadOption(devmode, size, kEnableMixSizePrint, &mixed); FAILED(hr)) return hr;
    // Answered before the punch option is read, so a printer without punching still gets 0 while
    // mixed sizes are off.
    if (mixed != "True") {
        *value = 0;
        return S_OK;
    }
    if (HRESULT hr = ReadOption(devmode, size, kPunchHoleInMenu, &punch); FAILED(hr)) return hr;
    *value = punch != "None" ? 1 : 0;
    return S_OK;
}

// The value follows from "EnableMixSizePrint" and "PunchHoleInMenu" and has no option of its own.
// No option is selected here; a value in range goes to AnswerUnchangedWrite.
HRESULT CDdmAdpt_MixPunch::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kMixPunchId || (value != 0 && value != 1)) return E_FAIL;
    return AnswerUnchangedWrite(this, devmode, size, id, value);
}

bool CDdmAdpt_MixPunch::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kMixPunchId) return false;
    values->insert(values->end(), {0, 1});
    return true;
}

// CDdmAdpt_MarginEdge ----------------------------------------------------------------------------------------------

CDdmAdpt_MarginEdge::CDdmAdpt_MarginEdge(CDeviceModelMgr* manager) : CDdmAdapter(manager, DdmValueKind_PickOne) {}

void CDdmAdpt_MarginEdge::GetIds(std::vector<DDMID>* ids) { ids->push_back(kMarginEdgeId); }

// The edge follows from the code in id 267 alone, since each code belongs to a single edge: 5 and
// 6 are both edge 1, 4 and 8 both edge 2. Orientation and layout are needed only for writing.
HRESULT CDdmAdpt_MarginEdge::GetValue(PDEVMODEW devmode, DWORD size, DDMID id, int* value)
{
    if (!value) return E_POINTER;
    int code = 0;
    if (id != kMarginEdgeId || FAILED(ReadDdmValue(Manager(), devmode, size, kBindingCodeId, &code))) return E_FAIL;
    // Keeps the code inside the table, whose indexes run from 0 to 8.
    if (code < 0 || code >= static_cast<int>(std::size(kMarginEdgeOfCode))) return E_FAIL;
    *value = kMarginEdgeOfCode[code];
    return S_OK;
}

// Turns an edge into the code of id 267 that fits the orientation and layout at the time of the
// write. Edge 0 becomes code 0 without either being read.
HRESULT CDdmAdpt_MarginEdge::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    if (id != kMarginEdgeId || value < 0 || value > 4) return E_FAIL;
    int code = 0;
    if (value != 0) {
        int group = 1, orientation = 1;  // a value that cannot be read counts as 1
        // Set back to 1 after a failure because a read that fails may already have stored
        // something in the variable.
        if (FAILED(ReadDdmValue(Manager(), devmode, size, kLayoutGroupId, &group))) group = 1;
        if (FAILED(ReadDdmValue(Manager(), devmode, size, kOrientationId, &orientation))) orientation = 1;
        const int groupIndex = InList(kLayoutGroup1, group) ? 0 : InList(kLayoutGroup2, group) ? 1 : -1;
        if (groupIndex < 0 || (orientation != 1 && orientation != 2)) return E_FAIL;
        // For example, edge 1 with orientation 1 and a 2 in id 295 uses kMarginCodes[0][0][1],
        // which is 5; with orientation 2 it is 6. Both read back as edge 1. The checks above keep
        // all three indexes in range.
        code = kMarginCodes[value - 1][orientation - 1][groupIndex];
    }
    return Manager()->SetDdmValue(devmode, size, kBindingCodeId, code);
}

bool CDdmAdpt_MarginEdge::GetValueList(DDMID id, std::vector<int>* values)
{
    if (!values || id != kMarginEdgeId) return false;
    values->insert(values->end(), {0, 1, 2, 3, 4});
    return true;
}

// CDdmAdpt_FoldingType ---------------------------------------------------------------------------------------------

// 448 chooses the fold kind (keeping the side that 450 reads), 450 the side of the current single fold.
HRESULT CDdmAdpt_FoldingType::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // Both are needed below: header_ names the feature to write, and rows_ gives the option names
    // of the single folds.
    if (!rows_ || !header_) return E_FAIL;
    // The first row of a single-fold kind; its outside variant follows it.
    auto firstRowOfKind = [&](int kind) -> int {
        // The order of the rows is part of the contract: the inside variant of kinds 2 to 4 must
        // be the first row with that value1, with the outside variant right after it. Sorting the
        // table would make the writes below choose wrong options.
        for (size_t i = 0; i < rowCount_; ++i)
            if (rows_[i].value1 == kind) return static_cast<int>(i);
        return -1;
    };
    auto isSingleFold = [](int kind) { return kind >= 2 && kind <= 4; };
    if (id == kFoldKindId) {
        int outside = 0;
        // Read before anything is written, because the side belongs to the fold in force and the
        // write replaces that fold. If it cannot be read, every value of id 448 is refused, 0
        // included.
        if (FAILED(ReadDdmValue(Manager(), devmode, size, kFoldOutsideId, &outside))) return E_FAIL;
        if (value == 0) return WriteListedOption(this, Manager(), devmode, size, header_->feature, "Off");
        if (isSingleFold(value)) {
            int row = firstRowOfKind(value);
            if (row < 0) return E_FAIL;
            // Moves on to the outside variant only if another row follows, which keeps the index
            // inside the table. Without one, the first row is used.
            if (outside == 1 && static_cast<size_t>(row) + 1 < rowCount_) ++row;
            return WriteListedOption(this, Manager(), devmode, size, header_->feature, rows_[row].option);
        }
        // The multiple fold has no side. Its option depends on id 465 instead: a 2 there selects
        // the variant that also staples.
        if (value == 5) {
            int staple = 0;
            if (FAILED(ReadDdmValue(Manager(), devmode, size, kFoldStapleId, &staple))) return E_FAIL;
            return WriteListedOption(this, Manager(), devmode, size, header_->feature,
                                     staple == 2 ? "BiFoldAndStapleMultiple" : "BiFoldMutiple");
        }
        return E_FAIL;
    }
    if (id == kFoldOutsideId) {
        if (value != 0 && value != 1) return E_FAIL;
        int kind = 0;
        if (FAILED(ReadDdmValue(Manager(), devmode, size, kFoldKindId, &kind))) return E_FAIL;
        // Only single folds have a side; for the others the request is in force or left undone.
        if (!isSingleFold(kind)) return AnswerUnchangedWrite(this, devmode, size, id, value);
        // The value is added to the row index: if the kind's first row is 3, then 0 writes row 3
        // and 1 writes row 4. An index past the end of the table is refused.
        const int row = firstRowOfKind(kind);
        if (row < 0 || static_cast<size_t>(row + value) >= rowCount_) return E_FAIL;
        return WriteListedOption(this, Manager(), devmode, size, header_->feature, rows_[row + value].option);
    }
    return E_FAIL;
}

// CDdmAdpt_OffsetCatch ---------------------------------------------------------------------------------------------

// 331 chooses offset per job or per set; 474 offset per page or per collated set, which only applies while
// neither of those is in force.
HRESULT CDdmAdpt_OffsetCatch::SetValue(PDEVMODEW devmode, DWORD size, DDMID id, int value)
{
    // Both arrays are indexed by the value and name options of the same feature. Writing id 331
    // therefore replaces a page offset without asking, and its 0 clears that as well.
    static constexpr const char* kByJob[] = {"None", "OffsetPerJob", "OffsetPerSet"};
    static constexpr const char* kByPage[] = {"None", "OffsetPerPage", "OffsetPerCollate"};
    if (!header_ || value < 0 || value > 2) return E_FAIL;
    if (id == kOffsetId) return WriteListedOption(this, Manager(), devmode, size, header_->feature, kByJob[value]);
    if (id != kOffsetPageId) return E_FAIL;
    // Id 331 takes precedence: while it reads 1 or 2, a write to id 474 must not overwrite the
    // shared feature, not even with "None". If id 331 cannot be read, the write is refused.
    int byJob = 0;
    if (FAILED(ReadDdmValue(Manager(), devmode, size, kOffsetId, &byJob))) return E_FAIL;
    if (byJob != 0) return AnswerUnchangedWrite(this, devmode, size, id, value);
    return WriteListedOption(this, Manager(), devmode, size, header_->feature, kByPage[value]);
}

}  // namespace Qvpf
