/*
 * Puts one check in front of MessageBoxW, made anew at each call, so the caller gets a result to
 * act on either way.
 */
#include "render/support/RenderMessageBox.h"

#include "framework/util/Log.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "win/msgbox.h"

namespace Qvrend {

int ShowRenderMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style, int unattendedAnswer)
{
    if (qvp::MessageBoxCanBeAnswered()) return MessageBoxW(owner, text, caption, style);
    // A null text is logged as empty.
    Qvpf::CLog() << "message box not shown, no one can answer it; taken as button " << unattendedAnswer << ": "
                 << qvp::ToUtf8(text ? text : u"") << "\n";
    return unattendedAnswer;
}

}  // namespace Qvrend
