// The job hand-over file: the escape record stream of a job that the document events did not send by escape,
// left by them (or by a suppressed job through 'QPDn' and 'QPDj') for the rendering plug-in to read at the
// start of the job whose spooler record gives the same job key.
//
// The file lies only in the user's own temporary folder (private to him), never in a shared one: its name can
// be predicted from the submission time, the user and the machine, so a shared folder would let anyone plant
// a stream or a link there. It is read only when it is a regular file and no link, and deleted once read.
#pragma once

#include <string>

#include "framework/jcl/JobInfoFileName.h"
#include "win/ddi.h"
#include "win/printoem.h"
#include "win/types.h"

namespace Qvrend {
struct DocumentInfoBase;
}

namespace Qvpf {

class IDeviceModelMgr;

// The largest hand-over file read; a stream of every record the document events write is far smaller.
inline constexpr DWORD kMaxJobInfoFileSize = 16u << 20;

// Made on the stack by DrvStartDoc; holds nothing.
class CEscapeStreamData {
public:
    virtual ~CEscapeStreamData() = default;
    // At the start of an unannounced job that is not suppressed: finds the job's hand-over file and applies
    // it to the current document. True when it was read or there was none.
    virtual bool Run(DEVOBJ* devobj, DWORD jobId, SURFOBJ* pso);
    // The path of the job's hand-over file from its spooler record; false when there is no job record or
    // no folder.
    virtual bool GetJobInfoFileName(HANDLE printer, DWORD jobId, std::u16string* path);
    // Reads, applies and deletes the file: its size, 0 when there is none, -1 when it cannot be read (a link,
    // no regular file, too large, a short read: nothing of it is applied, and a file that was read is deleted
    // also when its stream is damaged).
    virtual long ReadJobInfoFile(IDeviceModelMgr* manager, Qvrend::DocumentInfoBase* info, const std::u16string& path,
                                 SURFOBJ* pso);
};

}  // namespace Qvpf
