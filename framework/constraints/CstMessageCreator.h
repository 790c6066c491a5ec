// CCstMessageCreator: makes the message a constraint action needs, by action kind or by message key.
// Dialogs that have messages of their own derive creators that map their keys and fall back on these.
#pragma once

#include <memory>
#include <string>

#include "framework/constraints/CstMessage.h"
#include "win/types.h"

namespace Qvpf {

class IDataMgr;

class CCstMessageCreator {
public:
    // The facade is not owned; every message made gets it, the string source and the owner window.
    CCstMessageCreator(IDataMgr* dataMgr, const std::u16string& stringSource, HWND owner);
    virtual ~CCstMessageCreator() = default;
    CCstMessageCreator(const CCstMessageCreator&) = delete;
    CCstMessageCreator& operator=(const CCstMessageCreator&) = delete;

    // A new message for the key: "WARNING_113" and "WARNING_115" the failed-resolution warnings, any other
    // key a plain CCstMessage that shows nothing. The caller owns it.
    virtual std::unique_ptr<CCstMessage> CreateByKey(const std::string& key);
    // A new message for the action kind (the base ignores the key): NOTALLOW (6) CCstMessage_07, SELECTION
    // (4) CCstMessage_08, SELECTIONCHANGE (3) CCstMessage_08_WithCheck, CHANGE (2) CCstMessage_16 with an
    // empty list, any other kind a plain CCstMessage. The caller owns it.
    virtual std::unique_ptr<CCstMessage> CreateByAction(int kind, const std::string& key);

    IDataMgr* GetDataMgr() const { return dataMgr_; }
    const std::u16string& GetStringSource() const { return stringSource_; }
    HWND GetOwnerWindow() const { return owner_; }

private:
    IDataMgr* dataMgr_;
    std::u16string stringSource_;
    HWND owner_;
};

}  // namespace Qvpf
