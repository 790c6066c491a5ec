// The plug-in PDEV of one printer DC: COemPDEVBase holds what every core's PDEV has (the current document's
// information, the job state, the printer handle and a copy of the plug-in's private DEVMODE part);
// COemPDEVUni adds the settings (the model description and the render-side data manager) and the render
// record. The render code reaches the settings through GetDataManager.
//
// Ownership: the PDEV owns its document information, its private DEVMODE copy, its data manager and its
// render record; the printer handle and the description belong to the caller and must outlive it.
// Threads: one PDEV is used on the thread the core calls it on. The private DEVMODE copy of every PDEV and the
// re-attachment of settings in TakeOverFrom are guarded by one process-wide lock, the PDEV lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "win/ddi.h"
#include "win/types.h"

namespace Qvpf {
class CDeviceDescription_PlugIn;
class CDeviceModelMgrDdm;
class IDeviceModelMgr;
}  // namespace Qvpf

namespace Qvrend {

struct RenderPdev;

// The information of the current document: the job information record (delivered by the user-interface side
// through the escape stream or the hand-over file, or filled here), the two security-marking blocks, which
// live in the record, and the number of outputs the security-marking settings ask for.
struct DocumentInfoBase {
    virtual ~DocumentInfoBase() = default;

    // The escape record stream of the user-interface side (render/escape/EscapeStream.cpp): the whole stream is
    // checked first, and a damaged one applies nothing. The byte count, or -1 for a damaged stream or when a
    // record could not be applied (the other records are).
    virtual int ParseEscapeStream(Qvpf::IDeviceModelMgr* manager, DWORD size, const BYTE* bytes, SURFOBJ* pso);
    // The stream's feature/option pairs set through the manager as a change in the sheet is (the
    // administrator's locks hold; unknown names are skipped), and kept as the stored settings. False only when
    // they cannot be kept.
    virtual bool ApplySettingsBlob(Qvpf::IDeviceModelMgr* manager, DWORD size, const BYTE* bytes);
    // The stream's header/footer record; the base takes it without using it.
    virtual bool OnHeaderFooterRecord(SURFOBJ* pso, DWORD size, const BYTE* bytes);

    Qvpf::CJobInfoRecord jobInfo;
    // A job information record arrived from the user-interface side.
    bool jobInfoReceived = false;
    bool pageStarted = false;
    // Outputs the security-marking settings request; 0 for none.
    int swbOutputCount = 0;
    // The settings the user-interface side stored for the job (pairs of zero-terminated feature and option
    // names, as the escape stream's settings record carries them); empty when none came. A PDEV that takes
    // the job over at ResetPDEV applies them to its own settings.
    std::string storedSettings;
    // The status record of the stream, re-issued to the render escapes under statusEscape after the stream.
    bool statusReceived = false;
    uint32_t statusEscape = 0;
    std::vector<BYTE> statusBlob;
};

// The document information of a job of this plug-in; the two values of the stream's record 0x2007 come with
// the escape stream.
struct DocumentInfoUni final : DocumentInfoBase {
    // Passes the record to the render escapes' header/footer store; true when it took it.
    bool OnHeaderFooterRecord(SURFOBJ* pso, DWORD size, const BYTE* bytes) override;
    uint32_t extraValues[2] = {};
};

class COemPDEVBase {
public:
    explicit COemPDEVBase(HANDLE printer) : printer_(printer) {}
    virtual ~COemPDEVBase();
    COemPDEVBase(const COemPDEVBase&) = delete;
    COemPDEVBase& operator=(const COemPDEVBase&) = delete;

    // The private DEVMODE copy, null before SetOemDevmode.
    virtual const BYTE* GetOemDevmode() const { return privateDevmode_.empty() ? nullptr : privateDevmode_.data(); }
    virtual DWORD GetOemDevmodeSize() const { return static_cast<DWORD>(privateDevmode_.size()); }
    // The current document's information, or null between documents.
    virtual DocumentInfoBase* GetDocumentInfo() { return documentInfo_.get(); }
    // Replaces the private DEVMODE copy with the size bytes at part; false for null or a size of 0.
    virtual bool SetOemDevmode(const BYTE* part, DWORD size);
    virtual Qvpf::IDeviceModelMgr* GetDataManager() = 0;
    // At ResetPDEV, on the new PDEV: the old PDEV's document information (the old one keeps none), its
    // constraint handler, and its settings re-attached to this PDEV's manager with the document's stored
    // settings applied and the job state copied. false only when the settings cannot be re-attached.
    virtual bool TakeOverFrom(COemPDEVBase* old);
    // Replaces the private DEVMODE copy with the part at privateDevmode, of the size the printer's DEVMODE
    // handler gives its private part; false for null or when the size or the buffer cannot be had. Takes the
    // PDEV lock.
    virtual bool SetOemDevmode(const void* privateDevmode);
    // Moves the other PDEV's constraint handler to this PDEV's manager; false when either manager or the
    // handler is missing.
    virtual bool MoveConstraintHandler(COemPDEVBase* other) = 0;
    // The part and the copy both carry this plug-in's current header with the handler's size, and their bytes
    // of that size are equal.
    virtual bool IsSameOemDevmode(const void* privateDevmode);

    // Takes over a document's information (null drops it).
    void SetDocumentInfo(std::unique_ptr<DocumentInfoBase> info) { documentInfo_ = std::move(info); }
    std::unique_ptr<DocumentInfoBase> ReleaseDocumentInfo() { return std::move(documentInfo_); }
    HANDLE GetPrinter() const { return printer_; }
    uint32_t jobState = 0;
    uint32_t jobSuppressed = 0;
    // The hand-over file a suppressed job is writing ('QPDn' opens it, the next 'QPDj' fills and closes it),
    // with its path; a file still open when the PDEV goes is incomplete and deleted.
    HANDLE handOverFile = nullptr;
    std::u16string handOverPath;

private:
    std::unique_ptr<DocumentInfoBase> documentInfo_;
    HANDLE printer_;
    std::vector<BYTE> privateDevmode_;
};

class COemPDEVUni : public COemPDEVBase {
public:
    COemPDEVUni(HANDLE printer, Qvpf::CDeviceDescription_PlugIn* description);
    // Deletes the data manager and lets go of the render record.
    ~COemPDEVUni() override;

    // The data manager, or null before one was given.
    Qvpf::IDeviceModelMgr* GetDataManager() override;
    bool MoveConstraintHandler(COemPDEVBase* other) override;
    Qvpf::CDeviceModelMgrDdm* GetDdmManager() { return manager_ ? manager_.get() : attached_; }
    // Takes the manager over.
    void SetDataManager(std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager);
    // Uses a manager that another owner keeps (it must outlive the PDEV), as a host that binds the manager to
    // its own core does.
    void AttachDataManager(Qvpf::CDeviceModelMgrDdm* manager);
    Qvpf::CDeviceDescription_PlugIn* GetDescription() const { return description_; }

    // The render record, owned; SetRenderPdev and the destructor let go of the one held before
    // (ReleaseRenderRecord), unless its signatures are damaged: such a record is left alone.
    RenderPdev* GetRenderPdev() const { return renderPdev_; }
    void SetRenderPdev(RenderPdev* pdev);
    // Hands the record back without letting go of it (null afterwards).
    RenderPdev* DetachRenderPdev()
    {
        RenderPdev* record = renderPdev_;
        renderPdev_ = nullptr;
        return record;
    }

    // The "OutputColor" option the application chose, kept while "ApplicationSpecifyDmColor" is "On".
    std::string applicationColor;
    // The resource-string module's file name once it was found (GetResourceStringDllName).
    std::u16string resourceDllName;

private:
    Qvpf::CDeviceDescription_PlugIn* description_;
    std::unique_ptr<Qvpf::CDeviceModelMgrDdm> manager_;
    Qvpf::CDeviceModelMgrDdm* attached_ = nullptr;
    RenderPdev* renderPdev_ = nullptr;
};

}  // namespace Qvrend
