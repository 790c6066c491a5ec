// The standard tree-view page over generated OPTITEM arrays: any array must be refused cleanly or shown, and a
// shown page must survive its callback changing the items (values, hidden and disabled marks, even into records
// that are no longer sound, which end the sheet) and answering any action, then close.
//
// Input: a byte of item count (1 to 40), then per item six bytes: level, flags (hide, disabled, callback, ext
// check box, ext push, collapse), type (a TVOT_ value or none), option count, Sel, OPTPARAM flags; the bytes left
// are the callback's script: per call, a byte naming an item to change, a byte of its new Sel and flags, and the
// answer (0 to 4).
#include <cstring>
#include <vector>

#define QVFUZZ_OWN_INITIALIZE
#include "FuzzPlatform.h"
#include "printcore/CommonSheet.h"
#include "win/compstui.h"

namespace {

struct Generated {
    std::vector<OPTITEM> items;
    std::vector<OPTTYPE> types;
    std::vector<std::vector<OPTPARAM>> params;
    EXTCHKBOX box{};
    EXTPUSH push{};
    const uint8_t* script = nullptr;
    size_t scriptLeft = 0;
    int calls = 0;
};
Generated* g_input = nullptr;

LONG CALLBACK Callback(PCPSUICBPARAM param)
{
    Generated& in = *g_input;
    // A bounded number of calls: the script may ask for a change at every one.
    if (++in.calls > 64 || in.scriptLeft < 3 || in.items.empty()) {
        if (param->Reason == CPSUICB_REASON_SETACTIVE && in.calls <= 66)
            PostMessageW(GetParent(param->hDlg), PSM_PRESSBUTTON, PSBTN_OK, 0);
        return CPSUICB_ACTION_NONE;
    }
    const uint8_t which = in.script[0], value = in.script[1], answer = in.script[2];
    in.script += 3;
    in.scriptLeft -= 3;
    OPTITEM& item = in.items[which % in.items.size()];
    // An edit box's item holds a text pointer where the others hold Sel: a caller's pointer is taken as given.
    if (item.pOptType && item.pOptType->Type == TVOT_EDITBOX) item.pSel = const_cast<LPWSTR>(u"Text");
    else item.Sel = static_cast<int8_t>(value);
    if (value & 0x80) item.Flags ^= OPTIF_HIDE;
    if (value & 0x40) item.Flags ^= OPTIF_DISABLED;
    if (value & 0x20) item.Flags ^= OPTIF_ECB_CHECKED;
    item.Flags |= OPTIF_CHANGED;
    if (param->Reason == CPSUICB_REASON_SETACTIVE)
        PostMessageW(GetParent(param->hDlg), PSM_PRESSBUTTON, (answer & 8) ? PSBTN_CANCEL : PSBTN_OK, 0);
    return answer % 5;
}

LONG CALLBACK SheetFunction(PPROPSHEETUI_INFO info, LPARAM)
{
    if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
    Generated& in = *g_input;
    DLGPAGE page{sizeof(DLGPAGE), 0, nullptr, const_cast<LPWSTR>(u"Items"), 0, {DP_STD_TREEVIEWPAGE}};
    COMPROPSHEETUI ui{};
    ui.cbSize = sizeof ui;
    ui.Flags = CPSUIF_UPDATE_PERMISSION;
    ui.pfnCallBack = Callback;
    ui.pOptItem = in.items.data();
    ui.cOptItem = static_cast<WORD>(in.items.size());
    ui.pDlgPage = &page;
    ui.cDlgPage = 1;
    DWORD count = 0;
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&ui),
                          reinterpret_cast<LPARAM>(&count));
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// One page is shown before the first input, so that what the window system sets up once per process is not taken
// for memory an input leaked. The screen has no fonts of the host: fontconfig's own configuration, which it keeps
// for the process, would be reported as a leak at the end of the run (the controls measure with the platform's
// fallback widths instead).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvfuzz::SetUpPlatform();
    qvp::SetSetting("screen.systemfonts", "0");
    const uint8_t warmUp[] = {1, 0, 4, 6, 2, 0, 0, 1, 4, 2, 2, 3, 0, 1, 1, 0};
    LLVMFuzzerTestOneInput(warmUp, sizeof warmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    Generated in;
    const size_t count = 1 + data[0] % 40;
    if (size < 1 + count * 6) return 0;
    in.types.resize(count);
    in.params.resize(count);
    in.items.resize(count);
    in.box.cbSize = sizeof in.box;
    in.box.pTitle = const_cast<LPWSTR>(u"Extra");
    in.push.cbSize = sizeof in.push;
    in.push.pTitle = const_cast<LPWSTR>(u"More");
    static const char16_t* kNames[] = {u"Paper", u"Copies", u"Staple", u"Duplex"};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = data + 1 + i * 6;
        OPTITEM& item = in.items[i];
        item.cbSize = sizeof item;
        item.Level = b[0] % 6;
        item.Flags = ((b[1] & 1) ? OPTIF_HIDE : 0) | ((b[1] & 2) ? OPTIF_DISABLED : 0) |
                     ((b[1] & 4) ? OPTIF_CALLBACK : 0) | ((b[1] & 32) ? OPTIF_COLLAPSE : 0);
        item.pName = const_cast<LPWSTR>(kNames[i % 4]);
        item.Sel = static_cast<int8_t>(b[4]);
        if (b[1] & 8) item.pExtChkBox = &in.box;
        if (b[1] & 16) {
            item.pExtPush = &in.push;
            item.Flags |= OPTIF_EXT_IS_EXTPUSH;
        }
        if (b[2] <= TVOT_NSTATES_EX) {
            // The array is as long as the Count says: the page may read all of it.
            const WORD options = b[3] % 8;
            in.params[i].resize(options);
            for (OPTPARAM& p : in.params[i]) {
                p.cbSize = sizeof p;
                p.Flags = b[5] & OPTPF_MASK;
                p.pData = const_cast<LPWSTR>(u"Option");
                p.lParam = 10;
                // An icon id of the caller's module, or with OPTPF_ICONID_AS_HICON a handle that may be no icon.
                p.IconID = b[5] >> 4;
            }
            OPTTYPE& t = in.types[i];
            t.cbSize = sizeof t;
            t.Type = b[2];
            t.Count = options;
            t.pOptParam = options ? in.params[i].data() : nullptr;
            // A push button of the callback type calls back through its first OPTPARAM.
            if (t.Type == TVOT_PUSHBUTTON && options) {
                in.params[i][0].Style = PUSHBUTTON_TYPE_CALLBACK;
                in.params[i][0].pData = reinterpret_cast<LPWSTR>(reinterpret_cast<void*>(&Callback));
            }
            item.pOptType = &t;
            if (t.Type == TVOT_EDITBOX) item.pSel = const_cast<LPWSTR>(u"Text");
        }
    }
    in.script = data + 1 + count * 6;
    in.scriptLeft = size - 1 - count * 6;
    g_input = &in;
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, SheetFunction, 0, &result);
    g_input = nullptr;
    return 0;
}
