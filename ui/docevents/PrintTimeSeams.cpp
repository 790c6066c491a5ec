/*
 * Gives the document events neutral answers for print-time output, namely no escape session,
 * unchanged PostScript text and a stamp that reports success, while the pages per sheet are looked
 * up from the model's setting.
 */
#include "ui/docevents/PrintTimeSeams.h"

#include <string_view>

namespace Qvui {

namespace {

struct PagesPerSheet {
    std::string_view option;
    int pages;
};
constexpr PagesPerSheet kPagesPerSheet[] = {{"2Up", 2}, {"4Up", 4}, {"6Up", 6}, {"9Up", 9}, {"16Up", 16}};

}  // namespace

CEscapeSession* OpenEscapeSession(HANDLE, IUnknown*, int, const void*) { return nullptr; }

// The base class's virtual destructor lets a derived session be freed through this pointer, which
// the caller must not use afterwards.
void CloseEscapeSession(CEscapeSession* session) { delete session; }

void AppendWatermarkProcSetPS(const PostScriptPageContext&, std::string*) {}
void AppendWatermarkPageSetupPS(const PostScriptPageContext&, std::string*) {}
void AppendWatermarkDrawingPS(const PostScriptPageContext&, std::string*) {}

bool PaintWatermarkStamp(HDC, Qvpf::IDeviceModelMgr*, const DEVMODEW*, const Qvpf::PageInfo&) { return true; }

int GetPagesPerSheet(Qvpf::IDeviceModelMgr* model)
{
    std::string option;
    // The null test must come first, as the call goes through the model.
    if (!model || FAILED(model->GetOption(std::string("MultipleUp"), &option))) return 1;
    // The match is exact and case-sensitive: "9Up" gives 9, but "9up" finds no row and gives 1.
    for (const PagesPerSheet& row : kPagesPerSheet)
        if (row.option == option) return row.pages;
    return 1;
}

}  // namespace Qvui
