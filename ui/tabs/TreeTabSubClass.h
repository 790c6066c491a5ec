// CTreeTabSubClass: the page-window subclass of a tree page. The tree pages with behaviour of their own derive
// from it and handle the page's messages; this base keeps what they share and passes every message on.
#pragma once

#include <string>

#include "ui/controls/SubClassBase.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CSystemUIInfo;

class CTreeTabSubClass : public CSubClassBase {
public:
    // Neither the context nor the data manager is owned. Attaching is the creator's step (Attach).
    CTreeTabSubClass(CSystemUIInfo* uiInfo, Qvpf::IDataMgr* dataMgr, std::string pageName, HWND page)
        : uiInfo_(uiInfo), dataMgr_(dataMgr), pageName_(std::move(pageName)), page_(page)
    {
    }

    CSystemUIInfo* GetUIInfo() const { return uiInfo_; }
    Qvpf::IDataMgr* GetDataMgr() const { return dataMgr_; }
    const std::string& GetPageName() const { return pageName_; }
    HWND GetPage() const { return page_; }

private:
    CSystemUIInfo* uiInfo_;
    Qvpf::IDataMgr* dataMgr_;
    std::string pageName_;
    HWND page_;
};

}  // namespace Qvui
