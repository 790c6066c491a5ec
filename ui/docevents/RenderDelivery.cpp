// The job's record stream: what the handlers put into it and how it reaches the rendering plug-in that renders
// the job — by 'QPDj' on the job's DC; in the print proxy host, for a job the rendering side holds announced,
// by a hand-over file in the user's temporary folder or by a carrier job that the rendering side turns into
// that file.
#include <cstring>

#include "framework/description/DXDSingleton.h"
#include "framework/jcl/JobInfoFileName.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/settings/OemDevmode.h"
#include "framework/settings/SwbInfo.h"
#include "framework/swb/SwbHandler.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/Log.h"
#include "ui/docevents/DocEvent.h"
#include "ui/host/HostChecks.h"
#include "windows.h"

namespace Qvui {

namespace {

constexpr DWORD kCarrierPriority = 99;

// The level-1 record of a job into *block; null when the spooler does not answer.
const JOB_INFO_1W* ReadJob(HANDLE printer, DWORD jobId, std::vector<BYTE>* block)
{
    IDocEventDc& access = DocEventDc();
    DWORD needed = 0;
    access.GetJob(printer, jobId, 1, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_1W)) return nullptr;
    block->assign(needed, 0);
    if (!access.GetJob(printer, jobId, 1, block->data(), needed, &needed)) return nullptr;
    return reinterpret_cast<const JOB_INFO_1W*>(block->data());
}

// The hand-over file name of the job from its spooler record.
bool GetHandOverFileName(HANDLE printer, DWORD jobId, std::u16string* name)
{
    std::vector<BYTE> block;
    const JOB_INFO_1W* job = jobId ? ReadJob(printer, jobId, &block) : nullptr;
    if (!job) return false;
    Qvpf::CJobInfoFileName maker;
    maker.BuildKey(*job);
    return maker.MakeName(name) == S_OK;
}

// A level of the printer's record into *block; null when it cannot be read.
template <typename Info>
const Info* ReadPrinter(HANDLE printer, DWORD level, std::vector<BYTE>* block)
{
    IDocEventDc& access = DocEventDc();
    DWORD needed = 0;
    access.GetPrinter(printer, level, nullptr, 0, &needed);
    if (needed < sizeof(Info)) return nullptr;
    block->assign(needed, 0);
    if (!access.GetPrinter(printer, level, block->data(), needed, &needed)) return nullptr;
    return reinterpret_cast<const Info*>(block->data());
}

// Marks the carrier's DEVMODE as the rendering side recognises a carrier: "DocEventCreateJobType" 1.
HRESULT MarkCarrierDevmode(HANDLE printer, std::vector<BYTE>& devmode, int kind)
{
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    const Qvpf::CoreKind core = kind == 1 ? Qvpf::CoreKind::PostScript : Qvpf::CoreKind::Unidrv;
    const auto part = Qvpf::FindOEMDevmode(dm, devmode.size(), core);
    Qvpf::CDeviceDescription_PlugIn* description = nullptr;
    try {
        description = Qvpf::CDXDSingleton::GetInstance()->GetDescription(printer);
    } catch (const std::exception&) {
        description = nullptr;
    }
    if (!part || !description) return E_FAIL;
    Qvpf::CDMLiteAccess access(printer, description, dm, part->data, nullptr, core, part->size);
    if (!access.LoadItemTables(false)) return E_FAIL;
    return access.SetFeatureValueInt("DocEventCreateJobType", 1);
}

// A one-page job of its own on the printer, at the top of the queue, whose DEVMODE marks it as a carrier.
HDC OpenCarrierJob(HANDLE printer, const std::vector<BYTE>& devmode, int kind)
{
    if (devmode.empty()) return nullptr;
    std::vector<BYTE> copy = devmode;
    if (FAILED(MarkCarrierDevmode(printer, copy, kind))) return nullptr;
    std::vector<BYTE> printerBlock;
    const auto* info = ReadPrinter<PRINTER_INFO_4W>(printer, 4, &printerBlock);
    if (!info || !info->pPrinterName) return nullptr;
    IDocEventDc& access = DocEventDc();
    HDC dc = access.CreatePrinterDc(info->pPrinterName, reinterpret_cast<const DEVMODEW*>(copy.data()));
    if (!dc) return nullptr;
    DOCINFOW doc{static_cast<int>(sizeof(DOCINFOW)), info->pPrinterName, nullptr, u"emf", 0};
    const int jobId = access.StartDoc(dc, &doc);
    if (jobId <= 0 || access.StartPage(dc) <= 0) {
        access.DeleteDc(dc);
        return nullptr;
    }
    std::vector<BYTE> jobBlock;
    if (ReadJob(printer, static_cast<DWORD>(jobId), &jobBlock)) {
        auto* job = reinterpret_cast<JOB_INFO_1W*>(jobBlock.data());
        job->Priority = kCarrierPriority;
        job->Position = 0;
        access.SetJob(printer, static_cast<DWORD>(jobId), 1, jobBlock.data(), 0);
    }
    return dc;
}

// 'QPDn' with the carried job's hand-over file name, then 'QPDj' with the stream.
HRESULT SendCarrierData(HANDLE printer, HDC dc, DWORD jobId, uint32_t size, const BYTE* data)
{
    std::u16string name;
    if (!GetHandOverFileName(printer, jobId, &name)) return E_FAIL;
    IDocEventDc& access = DocEventDc();
    const uint32_t nameBytes = static_cast<uint32_t>(2 * name.size() + 2);
    if (access.Escape(dc, Qvpf::kEscapeOpenJobInfoFile, nameBytes, name.c_str(), 0, nullptr) <= 0) return E_FAIL;
    return access.Escape(dc, Qvpf::kEscapeStreamData, size, data, 0, nullptr) > 0 ? S_OK : E_FAIL;
}

HRESULT SendThroughCarrierJob(HANDLE printer, int kind, DWORD jobId, const std::vector<BYTE>& devmode, uint32_t size,
                              const BYTE* data)
{
    if (!size || !data) return E_FAIL;
    HDC dc = OpenCarrierJob(printer, devmode, kind);
    if (!dc) return E_FAIL;
    HRESULT hr = SendCarrierData(printer, dc, jobId, size, data);
    IDocEventDc& access = DocEventDc();
    const bool ended = access.EndPage(dc) > 0;
    const bool done = access.EndDoc(dc) > 0;
    const bool deleted = access.DeleteDc(dc) != FALSE;
    return ended && done && deleted ? hr : E_FAIL;
}

}  // namespace

int CDocEvent::AddJobInfoRecord(Qvpf::CRenderSendData& stream)
{
    std::vector<BYTE> blob(jobRecord_.GetBlobSize(), 0);
    const size_t written = jobRecord_.Serialize(blob.data(), blob.size());
    stream.AddRecord(Qvpf::kRecordJobInfo, static_cast<uint32_t>(written), blob.data());
    return kEventSuccess;
}

bool CDocEvent::CollectDeviceOptions(std::vector<BYTE>* options)
{
    options->clear();
    std::vector<std::string> features;
    if (FAILED(deviceModel_.EnumFeatures(&features))) return false;
    for (const std::string& feature : features) {
        std::vector<std::string> kind;
        if (FAILED(deviceModel_.GetFeatureAttribute(feature, "*OEMDataType:", &kind)) || kind.empty()) continue;
        bool accepted = kind.front() == "OEMDM";
        if (kind.front() == "EXTERNAL_PRINTERDATA") {
            std::vector<std::string> property;
            accepted = SUCCEEDED(deviceModel_.GetFeatureAttribute(feature, "*FeatureProperty:", &property)) &&
                       !property.empty() && property.front() == "DEVICE_OPTIONS";
        }
        std::string option;
        if (!accepted || FAILED(deviceModel_.GetOption(feature, &option))) continue;
        options->insert(options->end(), feature.begin(), feature.end());
        options->push_back(0);
        options->insert(options->end(), option.begin(), option.end());
        options->push_back(0);
    }
    if (options->empty()) return false;
    options->push_back(0);
    return true;
}

int CDocEvent::AddDeviceOptionsRecord(Qvpf::CRenderSendData& stream)
{
    std::vector<BYTE> options;
    if (!CollectDeviceOptions(&options)) return kEventFailure;
    stream.AddRecord(Qvpf::kRecordDeviceOptions, static_cast<uint32_t>(options.size()), options.data());
    return kEventSuccess;
}

// The fax cover sheet's data come from the print-time fax prompt; until it asks for them there is no record.
void CDocEvent::AddFaxCoverSheetRecord(Qvpf::CRenderSendData&) {}

void CDocEvent::AddCommonRecords(Qvpf::CRenderSendData& stream)
{
    AddJobInfoRecord(stream);
    AddDeviceOptionsRecord(stream);
    AddFaxCoverSheetRecord(stream);
}

int CDocEvent::SendJobData()
{
    Qvpf::CRenderSendData stream;
    AddCommonRecords(stream);
    return SendRenderData(stream);
}

int CDocEventPCLRKQ::SendJobData()
{
    Qvpf::CRenderSendData stream;
    AddCommonRecords(stream);
    HeaderFooterContext& context = EnsureHeaderFooter();
    FillHeaderFooterRecord(context);
    stream.AddRecord(Qvpf::kRecordHeaderFooter, Qvpf::kHeaderFooterRecordSize, &context.record);
    const bool marked = AddMarkingRecords(stream);
    // Without the status the rendering side keeps its own: an unset status is not sent.
    if (pescStatusValid_) stream.AddRecord(Qvpf::kRecordPescStatus, sizeof pescStatus_, pescStatus_);
    if (!jobOwnerData_.empty())
        stream.AddRecord(Qvpf::kRecordJobOwner, static_cast<uint32_t>(jobOwnerData_.size()), jobOwnerData_.data());
    const int sent = SendRenderData(stream);
    return marked && sent != kEventFailure ? kEventSuccess : kEventFailure;
}

bool CDocEventPCLRKQ::AddMarkingRecords(Qvpf::CRenderSendData& stream)
{
    Qvpf::CSwbHandler swb(printer_, &deviceModel_);
    std::string seal;
    const bool sealOn = ReadOption("Sealweave", &seal) && seal == "On";
    std::vector<BYTE> settings;
    if (!swbData_.empty() || sealOn) {
        if (Qvpf::CSwbInfo* info = deviceModel_.GetSwbInfo()) settings = info->GetBlob();
        if (settings.empty()) settings = swbData_;
    }
    const bool interaction = swb.IsInteractionEnabled();
    uint32_t outputs[2] = {1, 0};
    if (interaction) {
        int count = 0;
        if (!swb.GetNumberOfOutputs(settings, swbData_, &count)) {
            // A failed query is no cancel of the user's: the last error stays as it is.
            Qvpf::CLog() << "document events: the security marking's number of outputs cannot be had; the job "
                         << "is refused\n";
            return false;
        }
        outputs[1] = static_cast<uint32_t>(count);
    }
    if (!settings.empty() && interaction) {
        stream.AddRecord(Qvpf::kRecordMarkingSettings, static_cast<uint32_t>(settings.size()), settings.data());
        if (!swbData_.empty())
            stream.AddRecord(Qvpf::kRecordMarkingData, static_cast<uint32_t>(swbData_.size()), swbData_.data());
        stream.AddRecord(Qvpf::kRecordMarkingOutputs, sizeof outputs, outputs);
    }
    return true;
}

int CDocEvent::SendRenderData(Qvpf::CRenderSendData& stream)
{
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    if (stream.GetBuffer(&size, &data) == 0) return kEventSuccess;
    if (IsProxyHost() && renderState_ == 3) {
        if (IsRenderedLocally() && WriteHandOverFile(size, data)) return kEventSuccess;
        if (SUCCEEDED(SendThroughCarrierJob(printer_, kind_, static_cast<DWORD>(jobId_), devmodeCopy_, size, data)))
            return kEventSuccess;
        // The rendering side holds the job back for its records: it would print without them (no account
        // data, no answers of the prompts).
        Qvpf::CLog() << "document events: the job's records reached the rendering side neither by a hand-over "
                     << "file nor by a carrier job; the job is refused\n";
        return kEventFailure;
    }
    // Another system's rendering side may not answer 'QPDj': its answer is not looked at.
    Escape(Qvpf::kEscapeStreamData, size, data, 0, nullptr);
    return kEventSuccess;
}

bool CDocEvent::IsRenderedLocally()
{
    if (renderState_ != 3) return true;
    std::vector<BYTE> block;
    const auto* info = ReadPrinter<PRINTER_INFO_5W>(printer_, 5, &block);
    constexpr DWORD kSharedNetwork = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    if (info && (info->Attributes & kSharedNetwork) != kSharedNetwork) return true;
    if (!IsVistaOrLater()) return false;
    DWORD despooling = 0;
    return !Qvpf::GetPrinterDataDword(printer_, u"", u"EMFDespoolingSetting", &despooling) || despooling == 0;
}

bool CDocEvent::WriteHandOverFile(uint32_t size, const BYTE* data)
{
    std::u16string name;
    if (!GetHandOverFileName(printer_, static_cast<DWORD>(jobId_), &name)) return false;
    const std::u16string folder = Qvpf::JobInfoFolder();
    return !folder.empty() && Qvpf::WriteJobInfoFile(folder + name, data, size);
}

}  // namespace Qvui
