// The Unidrv core's handler: the header and footer, the private-escape status, the security marking and the
// job-owner data travel with the job's records, and the page ends carry the watermark stamp and the header and
// footer.
#include <cstring>

#include "framework/features/FeatureLogic.h"
#include "framework/swb/SwbHandler.h"
#include "framework/util/Log.h"
#include "ui/docevents/DocEvent.h"
#include "windows.h"

namespace Qvui {

namespace {

// The u16 at byte 8 of the core's part names its size once dmDriverExtra can hold it.
constexpr DWORD kUniSizeOffset = 8;
// The size field takes bytes 8 and 9, so a dmDriverExtra of 11 or more contains it whole.
constexpr DWORD kUniSmallestExtra = 11;

}  // namespace

DWORD CDocEventPCLRKQ::GetCorePrivateSize(const DEVMODEW* devmode) const
{
    if (!devmode || devmode->dmDriverExtra < kUniSmallestExtra) return 0;
    uint16_t size;
    // The core's part starts right after the public part: with a dmSize of 220 the field is read
    // at byte 228. It is copied out because that address need not be aligned.
    std::memcpy(&size, reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize + kUniSizeOffset, sizeof size);
    return size;
}

void CDocEventPCLRKQ::LocateOEMDevmode() { LocateAfterCorePart(GetCorePrivateSize(Devmode())); }

// The context is created once, so its record and document name last from event to event, but its
// pointers are set again at each call: Devmode() points into a vector whose storage can move when
// another DEVMODE is taken, and the DC access can be replaced.
HeaderFooterContext& CDocEventPCLRKQ::EnsureHeaderFooter()
{
    if (!headerFooterContext_) headerFooterContext_ = std::make_unique<HeaderFooterContext>();
    HeaderFooterContext& context = *headerFooterContext_;
    context.model = &deviceModel_;
    context.description = description_;
    context.devmode = Devmode();
    context.printer = printer_;
    context.dc = hdc_;
    context.dcAccess = &DocEventDc();
    return context;
}

int CDocEventPCLRKQ::OnResetDCPost(ULONG inSize, void* in, ULONG outSize, void* out)
{
    const int result = CDocEvent::OnResetDCPost(inSize, in, outSize, out);
    // Without a prepared job or a context there is no record to give the rendering side again
    // after the reset. Otherwise a refused escape turns the base's result into a failure.
    if (!jobPrepared_ || !headerFooterContext_) return result;
    if (Escape(Qvpf::kRkqSetHeaderFooter, Qvpf::kHeaderFooterRecordSize, &headerFooterContext_->record, 0, nullptr) <=
        0)
        return kEventFailure;
    return result;
}

int CDocEventPCLRKQ::OnStartDoc(ULONG inSize, void* in, ULONG outSize, void* out)
{
    // The blocks of the previous document must not reach this one's job (its passwords among them).
    swbData_.clear();
    jobOwnerData_.clear();
    const int result = CDocEvent::OnStartDoc(inSize, in, outSize, out);
    HeaderFooterContext& context = EnsureHeaderFooter();
    context.documentName.clear();
    // The input points at the pointer to the DOCINFOW; either may be null, and the name is cut to 260.
    if (in && inSize >= sizeof(void*)) {
        const DOCINFOW* info = nullptr;
        std::memcpy(&info, in, sizeof info);
        if (info && info->lpszDocName) {
            const char16_t* name = info->lpszDocName;
            size_t length = 0;
            while (length < kLongestDocumentName && name[length]) ++length;
            context.documentName.assign(name, length);
        }
    }
    std::memset(pescStatus_, 0, sizeof pescStatus_);
    // A refused escape only leaves the status marked invalid; the document still starts with the
    // base's result.
    pescStatusValid_ = Escape(Qvpf::kRkqGetPescStatus, 0, nullptr, sizeof pescStatus_, pescStatus_) > 0;
    return result;
}

// The same escape is sent twice, told apart by a 16-bit input: 0 asks for the size, 1 for the
// data. A refusal, a size of 0 or one above 1,048,576 bytes gives an empty vector, so callers
// cannot tell a failure from having no data.
std::vector<BYTE> CDocEventPCLRKQ::FetchSizedBlock(uint32_t escape)
{
    const uint16_t askSize = 0, askData = 1;
    uint32_t size = 0;
    if (Escape(escape, sizeof askSize, &askSize, sizeof size, &size) <= 0 || size == 0) return {};
    if (size > kLargestFetchedBlock) {
        Qvpf::CLog() << "document events: a block of " << size << " bytes for escape 0x" << std::hex << escape
                     << std::dec << " is refused\n";
        return {};
    }
    std::vector<BYTE> data(size, 0);
    if (Escape(escape, sizeof askData, &askData, size, data.data()) <= 0) return {};
    return data;
}

int CDocEventPCLRKQ::OnStartDocPost(ULONG inSize, void* in, ULONG outSize, void* out)
{
    // Both blocks are fetched before the base's step, so they are already held while it runs. A
    // missing block is no failure here.
    std::vector<BYTE> swb = FetchSizedBlock(Qvpf::kRkqGetSwbData);
    swbData_.insert(swbData_.begin(), swb.begin(), swb.end());
    std::vector<BYTE> owner = FetchSizedBlock(Qvpf::kRkqGetJobOwnerInfo);
    jobOwnerData_.insert(jobOwnerData_.begin(), owner.begin(), owner.end());
    const int result = CDocEvent::OnStartDocPost(inSize, in, outSize, out);
    // A failure of the base is returned before the marking check, so the refusal is shown only for
    // the marking itself.
    if (result == kEventFailure) return kEventFailure;
    if (!CheckSecurityMarking()) {
        ShowMarkingRefusal();
        return kEventFailure;
    }
    return result;
}

// The refusal's message is shown with the print-time messages, which need the print-time data manager; until
// it is built the refusal is logged.
void CDocEventPCLRKQ::ShowMarkingRefusal()
{
    Qvpf::CLog() << "document events: the job is refused: its security marking cannot be kept with a watermark, "
                 << "a header or footer, or the marking interaction in this process\n";
}

bool CDocEventPCLRKQ::CheckSecurityMarking()
{
    if (!IsProxyHost() || renderState_ == 3) return true;
    if (Qvpf::IsWatermarkSet(&deviceModel_) || Qvpf::HasHeaderFooterItems(&deviceModel_)) return false;
    std::string pdl, seal;
    // An option that cannot be read counts as no marking, and the job goes on.
    if (!ReadOption("PDLKind", &pdl) || pdl != "RKQ" || !ReadOption("Sealweave", &seal) || seal != "On") return true;
    Qvpf::CSwbHandler swb(printer_, &deviceModel_);
    if (swb.IsInteractionEnabled()) return false;
    // The check changes the model: without the interaction the job is let through with the option
    // turned off, and a repeated check then ends at the test above.
    deviceModel_.SetOption(std::string("Sealweave"), std::string("Off"));
    return true;
}

int CDocEventPCLRKQ::OnEndPage(ULONG inSize, void* in, ULONG outSize, void* out)
{
    // The base's result is dropped; the event answers with the outcome of the decorations.
    CDocEvent::OnEndPage(inSize, in, outSize, out);
    ApplyStoredSettingsBlob();
    return DecorateEndOfPage(false);
}

int CDocEventPCLRKQ::OnEndDoc(ULONG, void*, ULONG, void*)
{
    return docActive_ ? DecorateEndOfPage(true) : kEventSuccess;
}

int CDocEventPCLRKQ::DecorateEndOfPage(bool final)
{
    if (!hdc_) return kEventFailure;
    const uint32_t flag = final ? 1 : 0;
    Qvpf::PageInfo page{};
    // No answer about the page means nothing is known to be due, so the page passes undecorated
    // and counts as a success.
    if (Escape(Qvpf::kRkqGetPageInfo, sizeof flag, &flag, sizeof page, &page) <= 0) return kEventSuccess;
    int result = kEventSuccess;
    bool extra = false;
    // An extra page begun here is always ended before this returns, whatever failed.
    auto beginExtra = [&]() {
        if (BeginExtraPage()) {
            extra = true;
            return true;
        }
        // BeginExtraPage() calls StartPage before its escape can fail, so the page is ended here
        // as well to keep the two paired.
        EndExtraPage();
        return false;
    };
    if (Qvpf::IsWatermarkSet(&deviceModel_)) {
        if (page.stampDue) result = StampWatermark(page);
        if (page.sheetDecorationDue) {
            // At the document's end the last page is already closed, so the decoration needs a
            // page of its own; at an ordinary page end it goes on the current one.
            if (final && !beginExtra()) return result;
            result = StampWatermark(page);
        }
    }
    if (page.headerFooterDue) {
        HeaderFooterContext& context = EnsureHeaderFooter();
        // The watermark and the header and footer share one extra page. With both due at the end,
        // the watermark branch begins it, this test finds extra set, and the single EndExtraPage()
        // below closes it.
        if (final && !extra && !beginExtra()) return result;
        result = DrawHeaderFooter(context, hdc_, page, final);
    }
    if (extra) EndExtraPage();
    return result;
}

bool CDocEventPCLRKQ::BeginExtraPage()
{
    // StartPage's own result is not looked at; the escape alone decides success. EndExtraPage()
    // sends the 0 only after EndPage, so the setting stays on until the page has ended.
    DocEventDc().StartPage(hdc_);
    const uint32_t on = 1;
    return Escape(Qvpf::kRkqGetSetCallStartPage, sizeof on, &on, 0, nullptr) > 0;
}

bool CDocEventPCLRKQ::EndExtraPage()
{
    DocEventDc().EndPage(hdc_);
    const uint32_t off = 0;
    return Escape(Qvpf::kRkqGetSetCallStartPage, sizeof off, &off, 0, nullptr) > 0;
}

int CDocEventPCLRKQ::StampWatermark(const Qvpf::PageInfo& page)
{
    const uint32_t enter = 1, leave = 0;
    uint32_t mode = 0;
    if (Escape(Qvpf::kRkqGetSetStampMode, sizeof enter, &enter, sizeof mode, &mode) <= 0) {
        // Leaving is sent even when entering was refused, so the rendering side is not left in
        // stamp mode if it had switched despite its answer.
        Escape(Qvpf::kRkqGetSetStampMode, sizeof leave, &leave, sizeof mode, &mode);
        return kEventFailure;
    }
    const bool painted = PaintWatermarkStamp(hdc_, &deviceModel_, Devmode(), page);
    // The mode is left before the painting result is tested, so a failed stamp cannot skip it.
    // Success needs both the painting and the leaving.
    const bool left = Escape(Qvpf::kRkqGetSetStampMode, sizeof leave, &leave, sizeof mode, &mode) > 0;
    return painted && left ? kEventSuccess : kEventFailure;
}

}  // namespace Qvui
