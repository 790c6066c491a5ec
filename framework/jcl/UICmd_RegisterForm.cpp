#include "framework/jcl/UICmd_RegisterForm.h"

#include <utility>

#include "framework/jcl/FormFile.h"
#include "framework/jcl/FormPrinter.h"
#include "framework/model/IDataMgr.h"

namespace Qvpf {

CUICmd_RegisterForm::CUICmd_RegisterForm(IDataMgr* data, HWND parent, std::u16string formPath,
                                         IFormAccountPrompts* prompts)
    : data_(data), parent_(parent), formPath_(std::move(formPath)), prompts_(prompts)
{
}

INT64 CUICmd_RegisterForm::Execute()
{
    IDeviceModelMgr* manager = data_ ? data_->GetDeviceModelMgr() : nullptr;
    if (!manager) return 0;
    // The browse filter's display name is a pattern such as "*.frm"; without its first character it is the
    // extension the document name drops.
    std::u16string filter, extension;
    if (manager->GetFeatureDisplayName("FormBrowseFilter", &filter) && !filter.empty()) extension = filter.substr(1);
    CQvFormFile file;
    // A file that cannot be opened is refused when its layout is located.
    file.Open(formPath_, CQvFile::kRead, extension);
    return CFormPrinter::Print(this, manager, &file) == 0 ? 1 : 0;
}

}  // namespace Qvpf
