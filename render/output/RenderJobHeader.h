// The bytes in front of the device data of a job: the special-pages job ticket, when the printer takes one,
// followed by the PJL job header, both made from the job information record of the document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace Qvpf {
class CJobInfoRecord;
class IDeviceModelMgr;
}  // namespace Qvpf

namespace Qvrend {

class COemPDEVBase;

// The settings the job record decides outside the PostScript language: a mailbox the record asks for (member
// 25) redirects the output, after which the settings are reloaded and resolved (the answer is then true);
// output to a mailbox never offsets.
bool ApplyJobRecordToSettings(Qvpf::IDeviceModelMgr* manager, Qvpf::CJobInfoRecord* record);

// The ticket (when "pfsst_QJTF_SpecialPages" is "ON" and the special pages make one) and the PJL header over
// the record, booklet being the job's booklet sheet count; false when nothing was made.
bool AssembleRenderJobHeader(Qvpf::IDeviceModelMgr* manager, Qvpf::CJobInfoRecord* record, int32_t* booklet,
                             std::string* text);

// The job header of the PDEV's current document: a record the user-interface side did not deliver is filled
// here from the spooler's job first, then the settings follow the record. False, with the block untouched,
// without a document, a data manager or any header text.
bool BuildRenderJobHeader(COemPDEVBase* pdev, std::vector<BYTE>* block, int32_t booklet);

}  // namespace Qvrend
