/*
 * Builds the bytes sent ahead of a job's device data. BuildRenderJobHeader takes the manager and
 * the document's job record from the PDEV, and AssembleRenderJobHeader lets the record change the
 * settings before the ticket and PJL makers read them. The text is gathered in a local string, and
 * the caller's buffer changes only on success.
 */
#include "render/output/RenderJobHeader.h"

#include "framework/features/FeatureLogic.h"
#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlMaker.h"
#include "framework/jcl/QjtfTicket.h"
#include "framework/model/DeviceModelMgr.h"
#include "render/pdev/OemPDEV.h"

namespace Qvrend {

bool ApplyJobRecordToSettings(Qvpf::IDeviceModelMgr* manager, Qvpf::CJobInfoRecord* record)
{
    std::string pdl;
    // A PDLKind that cannot be read counts like PostScript: no setting is touched.
    if (!manager || !record || FAILED(manager->GetOption("PDLKind", &pdl)) || pdl == "PS") return false;
    bool changed = false;
    if (Qvpf::GetMailboxOutputBin(manager, record->GetString(Qvpf::kRenderSettingsText))) {
        auto* full = dynamic_cast<Qvpf::CDeviceModelMgr*>(manager);
        changed = full && full->ReloadSettingsAndResolve();
    }
    std::string method;
    if (SUCCEEDED(manager->GetOption("OutputMethod", &method)) && method.find("MailBin") != std::string::npos)
        manager->SetOption("OffsetStacking", std::string("None"));
    return changed;
}

bool AssembleRenderJobHeader(Qvpf::IDeviceModelMgr* manager, Qvpf::CJobInfoRecord* record, int32_t* booklet,
                             std::string* text)
{
    if (!manager || !record || !text) return false;
    ApplyJobRecordToSettings(manager, record);
    std::string out;
    if (Qvpf::IsQJTFSpecialPagesOn(manager)) Qvpf::CQJTFMaker(manager).MakeHeader(&out);
    Qvpf::CPJLMaker maker(manager, record, booklet);
    // The PJL header is mandatory: when it fails, a ticket already in `out` is dropped with it.
    if (!maker.MakeHeader(&out) || out.empty()) return false;
    *text = std::move(out);
    return true;
}

bool BuildRenderJobHeader(COemPDEVBase* pdev, std::vector<BYTE>* block, int32_t booklet)
{
    if (!pdev || !block) return false;
    Qvpf::IDeviceModelMgr* manager = pdev->GetDataManager();
    DocumentInfoBase* info = pdev->GetDocumentInfo();
    if (!manager || !info) return false;
    Qvpf::CJobInfoRecord& record = info->jobInfo;
    // A received record is used as it came; only a missing one is set up here, manager and
    // encoding before FillForPrintJob.
    if (!info->jobInfoReceived) {
        record.SetManager(manager);
        record.SetUtf8(Qvpf::IsPjlUtf8EnabledForModel(manager));
        record.FillForPrintJob(pdev->GetPrinter());
    }
    std::string text;
    if (!AssembleRenderJobHeader(manager, &record, &booklet, &text)) return false;
    block->assign(text.begin(), text.end());
    return true;
}

}  // namespace Qvrend
