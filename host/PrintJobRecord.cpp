#include "host/PrintJobRecord.h"

#include <iostream>
#include <tuple>

#include "framework/features/FeatureLogic.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "win/spooler.h"

namespace qvhost {

int FillPrintJobRecord(Qvpf::CDeviceModelMgr& manager, const std::string& printer, const std::string& doc,
                       const std::string& user, const std::string& host, Qvpf::CJobInfoRecord* record)
{
    HANDLE handle = manager.GetPrinter();
    // A job of the printer, as the document events see it when the application starts its document; it is
    // taken off the queue again once the record is filled.
    const std::u16string docName = qvp::ToUtf16(doc);
    DOC_INFO_1W info{};
    info.pDocName = const_cast<LPWSTR>(docName.c_str());
    const DWORD job = StartDocPrinterW(handle, 1, reinterpret_cast<LPBYTE>(&info));
    if (!job) {
        std::cerr << "cannot start a job on \"" << printer << "\" (error " << GetLastError() << ")\n";
        return 1;
    }
    record->SetManager(&manager);
    record->SetUtf8(Qvpf::IsPjlUtf8EnabledForModel(&manager));
    record->SetLong(Qvpf::kJobId, static_cast<int32_t>(job));
    record->FillForPrintJob(handle);
    AbortPrinter(handle);
    // A name longer than its member is cut at a character boundary, as the fill cuts the spooler's names.
    for (const auto& [value, index, what] :
         {std::tuple{&user, Qvpf::kUserName, "user"}, {&host, Qvpf::kHostName, "host"}}) {
        if (!value->empty() && !record->SetStringWCut(index, qvp::ToUtf16(*value))) {
            std::cerr << "the " << what << " name " << Quoted(*value) << " cannot be stored in the record\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace qvhost
