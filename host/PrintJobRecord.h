// The job information record of a print job of an installed printer, filled as the document events fill it
// when an application starts a document: shared by the commands that show the record and that build the
// job's header from it.
#pragma once

#include <string>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/model/DeviceModelMgr.h"

namespace qvhost {

// Starts a spooler job of the document on the manager's printer, fills the record for it (the manager bound
// to the record, texts in UTF-8 when the model sends job control in UTF-8) and takes the job off the queue
// again. A non-empty user or host (UTF-8) replaces the name the job gives, cut at a character boundary to
// its member. Answers 0, or 1 with a message on stderr when no job can be started or a name cannot be
// converted.
int FillPrintJobRecord(Qvpf::CDeviceModelMgr& manager, const std::string& printer, const std::string& doc,
                       const std::string& user, const std::string& host, Qvpf::CJobInfoRecord* record);

}  // namespace qvhost
