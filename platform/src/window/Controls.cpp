#include "window/Controls.h"

#include "gdi/DeviceContexts.h"
#include "gdi/ScreenFonts.h"
#include "win/gdi.h"
#include "win/metrics.h"
#include "window/WindowSystem.h"

namespace qvp::window {

namespace {
std::shared_ptr<const gdi::MeasuredFont> FontOf(HWND control)
{
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    const int dpi = gdi::CurrentScreen().dpiY;
    auto m = font ? gdi::MeasureFont(font, dpi) : nullptr;
    return m ? m : gdi::MeasureFont(GetStockObject(SYSTEM_FONT), dpi);
}
}  // namespace

void RegisterStandardControls()
{
    struct Entry {
        const char16_t* name;
        WNDPROC proc;
        ATOM atom;
        UINT style;
    };
    // The predefined atoms are Windows' (the ordinals of dialog templates); the list of a combo box has none.
    const Entry entries[] = {
        {u"Button", ButtonProcedure(), 0x80, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC},
        {u"Edit", EditProcedure(), 0x81, CS_DBLCLKS | CS_PARENTDC},
        {u"Static", StaticProcedure(), 0x82, CS_DBLCLKS | CS_PARENTDC},
        {u"ListBox", ListBoxProcedure(), 0x83, CS_DBLCLKS | CS_PARENTDC},
        {u"ComboBox", ComboBoxProcedure(), 0x85, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW},
        {u"ComboLBox", ListBoxProcedure(), 0, CS_DBLCLKS | CS_SAVEBITS},
    };
    for (const Entry& e : entries) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = e.style;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = sizeof(LONG_PTR);
        wc.hCursor = LoadCursorW(nullptr, e.name[0] == u'E' ? IDC_IBEAM : IDC_ARROW);
        wc.lpszClassName = e.name;
        RegisterBuiltinClass(wc, e.atom);
    }
}

void Notify(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    if (!parent) return;
    const WORD id = static_cast<WORD>(GetWindowLongPtrW(control, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

int LineHeight(HWND control)
{
    auto m = FontOf(control);
    return m ? m->metrics.tmHeight : 16;
}

int TextWidth(HWND control, std::u16string_view text)
{
    auto m = FontOf(control);
    return m ? m->Width(text) : static_cast<int>(text.size()) * 8;
}

}  // namespace qvp::window
