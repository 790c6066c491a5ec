#include "framework/jcl/PjlMaker.h"

#include "framework/jcl/PjlCommandFactory.h"
#include "framework/model/DeviceModelMgr.h"
#include "framework/model/IDeviceModelMgr.h"
#include "win/error.h"

namespace Qvpf {

namespace {

constexpr uint8_t kPs = kPjlRunsPs;
constexpr uint8_t kPcl = kPjlRunsPcl;
constexpr uint8_t kRkq = kPjlRunsRkq;
constexpr uint8_t kAll = kPjlRunsAll;
constexpr uint8_t kPclRkq = kPjlRunsPclRkq;

}  // namespace

// clang-format off
const PjlEmissionEntry kPjlEmissionOrder[] = {
    // Head.
    {"CPJLCommand_UEL", kAll},
    {"CPJLCommand_StringCodeSet", kAll},                 // STRINGCODESET
    {"CPJLCommand_DateTime", kPcl},                      // COMMENT DATE, TIME
    {"CPJLCommand_DocumentName", kPcl},                  // COMMENT DNAME
    {"CPJLCommand_JobMode", kAll},                       // JOB MODE
    // PostScript list.
    {"CPJLCommand_JobClientId", kPs},                    // JCID
    {"CPJLCommand_HostAddressLine", kPs},                // member 15
    {"CPJLCommand_HostName", kPs},                       // CNAM
    {"CPJLCommand_PagesPerSheet", kPs},                  // NLPP
    {"CPJLCommand_JobOwner", kPs},                       // JOAU
    {"CPJLCommand_JobOwnerPassword", kPs},               // JOEP
    {"CPJLCommand_JOAD", kPs},                           // JOAD
    {"CPJLCommand_AccountId", kPs},                      // DAID
    {"CPJLCommand_BillingId", kPs},                      // ACID, ACEP
    {"CPJLCommand_DocumentNameAttribute", kPs},          // ACNA
    {"CPJLCommand_Hold", kPs},                           // HOLD … BOXNUMBER, PRTM
    {"CPJLCommand_UserName", kPs},                       // USERNAME
    {"CPJLCommand_JobName", kPs},                        // JOBNAME
    {"CPJLCommand_RenderMode", kPs},                     // RENDERMODE
    {"CPJLCommand_BannerSheet", kPs},                    // BANR
    {"CPJLCommand_MailNotify", kPs},                     // JCRQ
    {"CPJLCommand_TabShift", kPs},                       // TABS
    {"CPJLCommand_Fax", kPs},                            // RESOLUTION, FARE, TRRE, TXHE, fax lines
    {"CPJLCommand_LoginUser", kPs},                      // LUNA
    {"CPJLCommand_JobOffset", kPs},                      // JOBOFFSET, OCSN
    {"CPJLCommand_DocumentSequence", kPs},               // MDOC
    {"CPJLCommand_BookletTrim", kPs},                    // TRMR
    {"CPJLCommand_SquareFold", kPs},                     // SQFD
    {"CPJLCommand_MixedSizeRotation", kPs},              // MSDA
    {"CPJLCommand_OutputFace", kPs},                     // FACE
    {"CPJLCommand_QvJobInfo", kPs},                      // QVJOBINFO block
    // PCL and RKQ list.
    {"CPJLCommand_LoginUser", kPclRkq},                  // LUNA
    {"CPJLCommand_AutoTraySwitch", kPclRkq},             // TRCH
    {"CPJLCommand_Duplex", kPclRkq},                     // DUPLEX, BINDING
    {"CPJLCommand_SubstituteTray", kPclRkq},             // SPSE
    {"CPJLCommand_BypassPaperType", kPclRkq},            // MSIP
    {"CPJLCommand_PaperType", kPclRkq},                  // APSP
    {"CPJLCommand_Hold", kPclRkq},                       // HOLD … BOXNUMBER, PRTM
    {"CPJLCommand_UserName", kPclRkq},                   // USERNAME
    {"CPJLCommand_JobName", kPclRkq},                    // JOBNAME
    {"CPJLCommand_RenderMode", kPclRkq},                 // RENDERMODE
    {"CPJLCommand_EconoMode", kPclRkq},                  // ECONOMODE
    {"CPJLCommand_ImageEnhancement", kPclRkq},           // RET
    {"CPJLCommand_ColorBalance", kPclRkq},               // colour balance
    {"CPJLCommand_BitmapSmoothing", kPclRkq},            // IREC
    {"CPJLCommand_Trapping", kPclRkq},                   // TRAP
    {"CPJLCommand_ImageExtend", kPclRkq},                // IEXT
    {"CPJLCommand_JobClientId", kPclRkq},                // JCID
    {"CPJLCommand_JobOwnerPassword", kPclRkq},           // JOEP
    {"CPJLCommand_JOAD", kPclRkq},                       // JOAD
    {"CPJLCommand_AccountId", kPclRkq},                  // DAID
    {"CPJLCommand_BillingId", kPclRkq},                  // ACID, ACEP
    {"CPJLCommand_DocumentNameAttribute", kPclRkq},      // ACNA
    {"CPJLCommand_MtfCorrection", kPclRkq},              // DSHP
    {"CPJLCommand_TextSmoothing", kPclRkq},              // TGRT
    {"CPJLCommand_LineSmoothing", kPclRkq},              // GGRT
    {"CPJLCommand_SkipBlankPages", kPclRkq},             // SBKP
    {"CPJLCommand_BannerSheet", kPclRkq},                // BANR
    {"CPJLCommand_MailNotify", kPclRkq},                 // JCRQ
    {"CPJLCommand_BookletSheets", kPclRkq, true},        // BKTP
    {"CPJLCommand_PagesPerSheet", kPclRkq},              // NLPP
    {"CPJLCommand_HostAddressLine", kPclRkq},            // member 15
    {"CPJLCommand_Fax", kPclRkq},                        // RESOLUTION, FARE, TRRE, TXHE, fax lines
    {"CPJLCommand_JobOwner", kPclRkq},                   // JOAU
    {"CPJLCommand_HostName", kPclRkq},                   // CNAM
    {"CPJLCommand_Separators", kPclRkq},                 // SPRT
    {"CPJLCommand_BarcodeMode", kPclRkq},                // AOTB
    {"CPJLCommand_OutputBin", kPclRkq},                  // OUTBIN, PODR
    {"CPJLCommand_Finish", kPclRkq},                     // FINISH
    {"CPJLCommand_Staple", kPclRkq},                     // STAPLE
    {"CPJLCommand_Punch", kPclRkq},                      // PUNCH
    {"CPJLCommand_PunchHoles", kPclRkq},                 // PNHN
    {"CPJLCommand_Fold", kPclRkq},                       // FOLD
    {"CPJLCommand_Copies", kPclRkq},                     // COPIES, QTY
    {"CPJLCommand_BookletBindEdge", kPclRkq},            // BKSG
    {"CPJLCommand_Booklet", kPclRkq},                    // BKLT
    {"CPJLCommand_BookletDivide", kPclRkq},              // BKDN
    {"CPJLCommand_BookletTrim", kPclRkq},                // TRMR
    {"CPJLCommand_SquareFold", kPclRkq},                 // SQFD
    {"CPJLCommand_JobOffset", kPclRkq},                  // JOBOFFSET, OCSN
    {"CPJLCommand_InputTray", kPclRkq},                  // INPT
    {"CPJLCommand_SlipSheet", kPclRkq},                  // SLIPSHEET, SLIPSHEETFEEDER
    {"CPJLCommand_PaperDirection", kPclRkq},             // PAPERDIRECTION
    {"CPJLCommand_Resolution", kPclRkq},                 // RESOLUTION, BITSPERPIXEL, IMAGEADAPT, DRDM, DDQM
    {"CPJLCommand_PrintAsGray", kRkq},                   // PBLK
    {"CPJLCommand_EcoMode", kRkq},                       // EMOD
    {"CPJLCommand_Screen", kPclRkq},                     // TSCR, GSCR, ISCR
    {"CPJLCommand_ColorProcessing", kPclRkq},            // TCPR, GCPR, ICPR, TUCR, GUCR, IUCR
    {"CPJLCommand_GrayGuarantee", kPclRkq},              // GRGU
    {"CPJLCommand_TabShift", kPclRkq},                   // TABS
    {"CPJLCommand_DocumentSequence", kPclRkq},           // MDOC
    {"CPJLCommand_TransparentProcessing", kPclRkq},      // FSCM
    {"CPJLCommand_Gradation", kPclRkq},                  // GREN
    {"CPJLCommand_MediaColor", kPclRkq},                 // MEDIACOLOR
    {"CPJLCommand_MixedSizeRotation", kPclRkq},          // MSDA
    {"CPJLCommand_OutputFace", kPclRkq},                 // FACE
    {"CPJLCommand_TabStock", kPclRkq},                   // TABD
    {"CPJLCommand_Sharpness", kPclRkq},                  // IDFT
    {"CPJLCommand_MSCF", kRkq},                          // MSCF
    {"CPJLCommand_SFNA", kRkq},                          // SFNA
    {"CPJLCommand_SSNA", kRkq},                          // SSNA
    // Tail.
    {"CPJLCommand_PerfectBinding", kAll},                // perfect-binding attributes
    {"CPJLCommand_TPIC", kAll},                          // TPIC
    {"CPJLCommand_DIND", kAll},                          // DIND, DIBB, DIBK
    {"CPJLCommand_LWAD", kAll},                          // LWAD
    {"CPJLCommand_EnterLanguage", kAll},                 // ENTER LANGUAGE
};
// clang-format on
const size_t kPjlEmissionOrderSize = std::size(kPjlEmissionOrder);

uint8_t PjlRunsMask(DWORD pdl)
{
    switch (pdl) {
    case kPdlPostScript: return kPjlRunsPs;
    case kPdlPclXl: return kPjlRunsPcl;
    case kPdlRkq: return kPjlRunsRkq;
    default: return 0;
    }
}

bool CJclMakerBase::MakeHeader(std::string*) { return true; }
bool CJclMakerBase::MakeTrailer(std::string*) { return true; }

CPJLMaker::CPJLMaker(IDeviceModelMgr* manager, CJobInfoRecord* record) : CPJLMaker(manager, record, nullptr) {}

CPJLMaker::CPJLMaker(IDeviceModelMgr* manager, CJobInfoRecord* record, int32_t* booklet)
    : manager_(manager), record_(record), booklet_(booklet)
{
    std::string kind;
    if (manager_ && manager_->GetOption(std::string("PDLKind"), &kind) == S_OK) {
        if (kind == "PCL") pdl_ = kPdlPclXl;
        else if (kind == "RKQ") pdl_ = kPdlRkq;
    }
}

bool CPJLMaker::RunCommand(std::string_view className, bool takesBooklet, std::string* out)
{
    auto command = CreatePjlCommand(className, manager_, record_);
    if (!command) return false;
    std::string lines;
    command->Run(&lines, pdl_, takesBooklet ? booklet_ : nullptr);
    out->append(lines);
    return true;
}

bool CPJLMaker::MakeHeader(std::string* out)
{
    if (!out) return true;
    // The commands ask whether features are selectable; that answer needs fresh constraint states.
    if (auto* full = dynamic_cast<CDeviceModelMgr*>(manager_)) full->RefreshConstraintStates();
    const uint8_t mask = PjlRunsMask(pdl_);
    for (const auto& entry : kPjlEmissionOrder)
        if (entry.runs & mask) RunCommand(entry.className, entry.takesBooklet, out);
    return true;
}

bool CPJLMaker::MakeTrailer(std::string* out)
{
    if (!out) return true;
    RunCommand("CPJLCommand_UEL", false, out);
    RunCommand("CPJLCommand_EndOfJob", false, out);
    return true;
}

}  // namespace Qvpf
