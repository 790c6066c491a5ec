// CMessage: one message box whose caption and text come from the model's string resource DLLs through
// the data-manager facade. The text is assembled from pieces, each a format string with its inserts;
// the box is shown once, plainly or with the shell's "do not show again" check box.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {

class IDataMgr;

// The inserts of one text piece, "%1" first.
using MessageArgs = std::vector<std::u16string>;

class CMessage {
public:
    // The facade is not owned and may be null (then texts loaded by id are empty); the string source
    // names the string DLLs as IDataMgr::GetDefaultResourceDll gives them; style holds the MB_ flags.
    CMessage(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner, UINT style);
    virtual ~CMessage() = default;
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;

    virtual void SetCaption(const std::u16string& caption);
    // The caption becomes the facade's string of that id (whatever it delivers for a missing id).
    virtual void LoadCaption(DWORD id);
    // Appends a piece. A piece without inserts is taken literally ("%1" stays).
    virtual void AddText(const std::u16string& format, const MessageArgs& args);
    virtual void AddTextById(DWORD id, const MessageArgs& args);
    // Shows the box with MessageBoxW; the button result (0 when no box could be shown).
    virtual int Show();
    // Shows the box with SHMessageBoxCheckW under the value name; when the user ticked the box earlier for
    // that name, answers defaultResult without showing anything.
    virtual int ShowWithCheck(int defaultResult, const std::u16string& valueName);

    // The pieces joined, each piece with inserts expanded. A piece whose expansion fails adds nothing.
    std::u16string BuildText() const;
    const std::u16string& GetCaption() const { return caption_; }
    UINT GetStyle() const { return style_; }

private:
    struct Piece {
        std::u16string format;
        MessageArgs args;
    };

    std::u16string LoadString(DWORD id) const;

    IDataMgr* dataMgr_;
    std::u16string stringSource_;
    HWND owner_;
    UINT style_;
    std::u16string caption_;
    std::vector<Piece> pieces_;
};

// The button results that mean consent: IDOK and IDYES.
inline bool IsAccepted(int answer) { return answer == 1 || answer == 6; }

}  // namespace Qvpf
