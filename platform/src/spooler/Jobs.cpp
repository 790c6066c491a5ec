// Jobs: a document written through a printer handle, queued in the state and sent to the port.
#include <unistd.h>

#include <mutex>

#include "qvplatform/Platform.h"
#include "qvplatform/RootChange.h"
#include "qvplatform/Spooler.h"
#include "spooler/OutputPort.h"
#include "spooler/Spooler.h"
#include "sync/Clock.h"
#include "sysinfo/Settings.h"
#include "win/text.h"

using namespace qvp;
using namespace qvp::spooler;

namespace {

// The submitting computer as the spooler records it: two backslashes and the computer's name.
std::string MachineName() { return "\\\\" + ToUtf8(qvp::ComputerName()); }

// Who is told of each job of this process that ends (qvp::SetJobEndListener).
std::mutex g_endListenerLock;
// Empty while nobody listens. Read and replaced only under g_endListenerLock.
JobEndListener g_endListener;

}  // namespace

// Must run while the OpenJob still exists, that is before RemoveJob or the reset in FailJob.
void qvp::spooler::TellJobEnded(const OpenJob& job, bool delivered)
{
    JobEndListener listener;
    {
        // The listener is copied under the lock and called outside it, so it can itself call
        // SetJobEndListener without a deadlock. One replaced at that moment may still receive this
        // last call.
        std::lock_guard<std::mutex> guard(g_endListenerLock);
        listener = g_endListener;
    }
    if (listener) listener(EndedJob{job.id, job.destination, job.size, delivered});
}

namespace {

// The printers whose jobs this process sends to files (qvp::RedirectJobs), with the jobs started so far.
struct Redirection {
    std::u16string printer;
    std::u16string file;
    // Jobs whose port was opened; the next job's file name is derived from it.
    DWORD started = 0;
};
// Guards g_redirections and also the pointers FindRedirection gives out.
std::mutex g_redirectionLock;
std::vector<Redirection> g_redirections;

// A redirection's files lie under the root it was made in.
const RootChangeHandler g_redirectionsEndWithTheRoot([] {
    std::lock_guard<std::mutex> guard(g_redirectionLock);
    g_redirections.clear();
});

// The caller must hold g_redirectionLock, and keep it as long as it uses the result: the pointer
// leads into the vector, which adding or removing a redirection can move.
Redirection* FindRedirection(std::u16string_view printer)
{
    // A string_view need not end in a null character, which _wcsicmp needs, hence the copy.
    std::u16string name(printer);
    for (Redirection& r : g_redirections)
        if (_wcsicmp(r.printer.c_str(), name.c_str()) == 0) return &r;
    return nullptr;
}

// The handle's open job, or null with ERROR_SPL_NO_STARTDOC.
OpenJob* ActiveJob(PrinterHandle& p)
{
    // p still owns the job. The pointer ends with RemoveJob or FailJob, which reset p.job.
    if (!p.job) SetLastError(ERROR_SPL_NO_STARTDOC);
    return p.job.get();
}

// The page and byte counts live in the OpenJob and reach the queue only here and in MarkFailed, so
// GetJobW shows the size as of the last ended page, not the last write.
void UpdateProgress(const OpenJob& job, DWORD status)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(), "UPDATE spl_jobs SET total_pages = ?, size = ?, status = ? WHERE id = ?");
    st.Bind(0, int64_t(job.pages)).Bind(1, int64_t(job.size)).Bind(2, int64_t(status)).Bind(3, int64_t(job.id)).Run();
}

// The job leaves the queue: it was printed, aborted or failed.
void RemoveJob(PrinterHandle& p)
{
    // Destroys the OpenJob along with its row, so callers must be done with the job, its port and
    // the listener before this.
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(), "DELETE FROM spl_jobs WHERE id = ?");
    st.Bind(0, int64_t(p.job->id)).Run();
    p.job.reset();
}

// Marks the job as failed, with what its port says the printer took as its status text.
void MarkFailed(const OpenJob& job, DWORD error)
{
    // The port is asked before anything aborts it, and outside the state lock. Without an answer
    // the text carries the error number, such as "the job could not be delivered (error 29)".
    std::string status = job.port->FailureStatus();
    if (status.empty()) status = "the job could not be delivered (error " + std::to_string(error) + ")";
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    state::Stmt st(state::Db().Handle(),
                   "UPDATE spl_jobs SET total_pages = ?, size = ?, status = ?, status_text = ? WHERE id = ?");
    st.Bind(0, int64_t(job.pages))
        .Bind(1, int64_t(job.size))
        .Bind(2, int64_t(JOB_STATUS_ERROR))
        .Bind(3, status)
        .Bind(4, int64_t(job.id))
        .Run();
}

// The job ended in failure at its port: it stays queued as failed until the handle is closed, so that the
// caller can read why; the handle can start another job meanwhile.
void FailJob(PrinterHandle& p, DWORD error)
{
    // The order matters: the port is read for its status text before Abort, the listener and the
    // id need the job before the reset, and the last error is set at the end so that no call in
    // between can overwrite it.
    MarkFailed(*p.job, error);
    p.job->port->Abort();
    TellJobEnded(*p.job, /*delivered=*/false);
    p.failedJobs.push_back(p.job->id);
    p.job.reset();
    SetLastError(error);
}

// A job as stored: texts in UTF-8, submitted as a FILETIME count. The driver comes from the
// printer's row, not the job's.
struct JobRow {
    DWORD id;
    std::string printer, document, datatype, user, machine, statusText, driver;
    DWORD status, priority, position, totalPages, pagesPrinted;
    uint64_t size, submitted;
    std::vector<uint8_t> devmode;
};

// Finds the job only under the given printer, so a handle cannot reach another printer's job by
// its id. The join also needs the printer's row to exist.
std::optional<JobRow> LoadJob(const std::string& printer, DWORD id)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    // The position is not stored but counted: the printer's jobs with a queue_order up to this
    // one's. With orders 3, 7 and 9, the job at 7 is in position 2. The columns are read below by
    // their place in this list, from 0.
    state::Stmt st(state::Db().Handle(),
                   "SELECT j.id, j.printer, document, j.datatype, user_name, machine, status_text, j.status, j.priority, "
                   "(SELECT COUNT(*) FROM spl_jobs k WHERE k.printer = j.printer AND k.queue_order <= j.queue_order), "
                   "total_pages, pages_printed, size, submitted, j.devmode, p.driver "
                   "FROM spl_jobs j JOIN spl_printers p ON p.name = j.printer WHERE j.id = ? AND j.printer = ?");
    st.Bind(0, int64_t(id)).Bind(1, printer);
    if (!st.Step()) return std::nullopt;
    JobRow r;
    r.id = static_cast<DWORD>(st.Int(0));
    r.printer = st.Text(1);
    r.document = st.Text(2);
    r.datatype = st.Text(3);
    r.user = st.Text(4);
    r.machine = st.Text(5);
    r.statusText = st.Text(6);
    r.status = static_cast<DWORD>(st.Int(7));
    r.priority = static_cast<DWORD>(st.Int(8));
    r.position = static_cast<DWORD>(st.Int(9));
    r.totalPages = static_cast<DWORD>(st.Int(10));
    r.pagesPrinted = static_cast<DWORD>(st.Int(11));
    r.size = static_cast<uint64_t>(st.Int(12));
    r.submitted = static_cast<uint64_t>(st.Int(13));
    r.devmode = st.Blob(14);
    r.driver = st.Text(15);
    return r;
}

}  // namespace

DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return 0;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    if (!pDocInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A handle has one open job at a time; it must be ended or aborted before the next one starts.
    if (p->job) {
        SetLastError(ERROR_INVALID_PRINTER_STATE);
        return 0;
    }
    const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
    std::string port, printerDatatype;
    // The handle's own DEVMODE comes first, then the printer's user_devmode, then its devmode. If
    // all are empty the job's column becomes NULL.
    std::vector<uint8_t> devmode = p->devmode;
    {
        std::lock_guard<std::recursive_mutex> guard(state::Lock());
        EnsureSchema();
        state::Stmt st(state::Db().Handle(),
                       "SELECT port, datatype, COALESCE(user_devmode, devmode) FROM spl_printers WHERE name = ?");
        st.Bind(0, p->name);
        if (!st.Step()) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return 0;
        }
        port = st.Text(0);
        printerDatatype = st.Text(1);
        if (devmode.empty()) devmode = st.Blob(2);
    }
    // Only raw data is printed: there is no print processor to turn other kinds into printer language.
    std::string datatype = doc->pDatatype && *doc->pDatatype ? ToUtf8(doc->pDatatype)
                         : !p->datatype.empty()               ? p->datatype
                         : !printerDatatype.empty()           ? printerDatatype
                                                              : "RAW";
    // The first data type given decides: the document's, the handle's, the printer's, then RAW. A
    // document asking for another type is refused even when the printer's is RAW.
    if (strcasecmp(datatype.c_str(), "RAW") != 0) {
        SetLastError(ERROR_INVALID_DATATYPE);
        return 0;
    }
    // A redirected printer's job n goes to its file (n = 1) or "file.n"; the count takes only jobs that start.
    std::unique_lock<std::mutex> redirectionGuard(g_redirectionLock);
    // For a redirected printer the lock is held until the job is counted, so two jobs starting
    // together cannot get the same file name and the pointer stays valid. Other printers release
    // it at once.
    Redirection* redirection = FindRedirection(ToUtf16(p->name));
    if (!redirection) redirectionGuard.unlock();
    std::u16string target;
    // An output file named by the document wins over a redirection, and that over the printer's
    // port. With the file "out.prn" the first job goes to out.prn (started is 0) and the second to
    // out.prn.2 (started is 1).
    if (doc->pOutputFile && *doc->pOutputFile) target = doc->pOutputFile;
    else if (redirection && redirection->started == 0) target = redirection->file;
    else if (redirection) target = redirection->file + u"." + ToUtf16(std::to_string(redirection->started + 1));
    else target = ToUtf16(port);
    DWORD error = 0;
    auto output = OutputPort::Open(target, &error);
    // Returning here leaves started as it was, so the next job gets the name this one would have
    // had; the guard releases the lock.
    if (!output) {
        SetLastError(error);
        return 0;
    }
    if (redirection) {
        ++redirection->started;
        redirectionGuard.unlock();
    }
    auto job = std::make_unique<OpenJob>();
    job->port = std::move(output);
    job->destination = target;
    {
        // The new job's queue_order is one above the highest of all printers, which puts it last
        // in its own printer's queue.
        state::Transaction tx;
        state::Stmt
            st(state::Db().Handle(),
               "INSERT INTO spl_jobs(printer, document, datatype, user_name, machine, status_text, status, "
               "priority, queue_order, total_pages, pages_printed, size, submitted, devmode, owner_pid, "
               "owner_mark, temp_file) "
               "VALUES(?,?,?,?,?,'',?,?,(SELECT COALESCE(MAX(queue_order), 0) + 1 FROM spl_jobs),0,0,0,?,?,?,?,?)");
        st.Bind(0, p->name)
            .Bind(1, doc->pDocName ? ToUtf8(doc->pDocName) : std::string())
            .Bind(2, datatype)
            .Bind(3, UserName())
            .Bind(4, MachineName())
            .Bind(5, int64_t(JOB_STATUS_SPOOLING))
            .Bind(6, int64_t(DEF_PRIORITY))
            .Bind(7, clock::NowFileTime());  // the platform's clock, as every time it hands out
        if (devmode.empty()) st.BindNull(8);
        else st.BindBlob(8, devmode.data(), devmode.size());
        // Who can end the job: should this process die first, the next opening of the spooler's state
        // removes the job and its temporary file.
        ProcessOwner owner = CurrentProcess();
        st.Bind(9, owner.pid).Bind(10, owner.mark);
        if (std::string temp = job->port->TempFile(); temp.empty()) st.BindNull(11);
        else st.Bind(11, temp);
        st.Run();
        // Read before the transaction ends, while the insert above is the latest one. The row id
        // is the job id that callers see.
        job->id = static_cast<DWORD>(state::Db().LastInsertId());
        tx.Commit();
    }
    // The handle gets the job only once its row is committed, so a failure before this leaves the
    // handle free to start another.
    p->job = std::move(job);
    return p->job->id;
} QV_SPOOLER_CATCH(0)

void qvp::SetJobEndListener(JobEndListener listener)
{
    std::lock_guard<std::mutex> guard(g_endListenerLock);
    g_endListener = std::move(listener);
}

// Only notes that a page is open. WritePrinter does not ask for one, and EndDocPrinter counts a
// page that was left open.
BOOL StartPagePrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    OpenJob* job = ActiveJob(*p);
    if (!job) return FALSE;
    job->inPage = true;
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    // An empty write may come with a null buffer.
    if (!pcWritten || (cbBuf && !pBuf)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcWritten = 0;
    OpenJob* job = ActiveJob(*p);
    if (!job) return FALSE;
    // After one failed write nothing more is sent, so the output cannot go on with a gap in it.
    if (job->failed) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    DWORD error = 0;
    // A write counts in full or not at all: on failure neither the job's size nor *pcWritten
    // grows.
    if (!job->port->Write(pBuf, cbBuf, &error)) {
        job->failed = true;
        job->error = error;
        // The job stays open on the handle, to be closed by EndDocPrinter or AbortPrinter. The
        // last error is set after the database work, which could change it.
        MarkFailed(*job, error);
        SetLastError(error);
        return FALSE;
    }
    job->size += cbBuf;
    *pcWritten = cbBuf;
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL EndPagePrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    OpenJob* job = ActiveJob(*p);
    if (!job) return FALSE;
    job->inPage = false;
    ++job->pages;
    // A failed job keeps its error status; writing the spooling status here would hide the failure
    // from GetJobW.
    UpdateProgress(*job, job->failed ? JOB_STATUS_ERROR : JOB_STATUS_SPOOLING);
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL EndDocPrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    OpenJob* job = ActiveJob(*p);
    if (!job) return FALSE;
    // Counts a page still open. StartPage, EndPage, StartPage, EndDoc gives 2: one counted by
    // EndPagePrinter and one here.
    if (job->inPage) ++job->pages;
    // A job whose bytes did not all reach the port is not delivered in part.
    if (job->failed) {
        // Reports the error of the write that failed, kept in the job since then. FailJob destroys
        // the job, so it must not be used afterwards.
        FailJob(*p, job->error);
        return FALSE;
    }
    // Written before Finish, so that others reading the queue see the job as printing while the
    // port completes it.
    UpdateProgress(*job, JOB_STATUS_PRINTING);
    DWORD error = 0;
    if (!job->port->Finish(&error)) {
        FailJob(*p, error);
        return FALSE;
    }
    // The listener is told first, because RemoveJob destroys the job it is told about.
    TellJobEnded(*job, /*delivered=*/true);
    RemoveJob(*p);
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL AbortPrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    OpenJob* job = ActiveJob(*p);
    if (!job) return FALSE;
    // Unlike a failed job, an aborted one leaves the queue at once and keeps no status text.
    job->port->Abort();
    TellJobEnded(*job, /*delivered=*/false);
    RemoveJob(*p);
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto job = LoadJob(p->name, JobId);
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t fixed = Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W);
    // The strings are requested in the same way whether or not the writer is filling the buffer;
    // only the final copy of the structure depends on it. Keep it so when adding fields, or the
    // measured size will not match.
    return WriteInfo(fixed, pJob, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        SYSTEMTIME submitted = FileTimeToSystem(job->submitted);
        // A job without a status text reports a null pStatus.
        LPWSTR status = job->statusText.empty() ? nullptr : w.String(job->statusText);
        if (Level == 1) {
            JOB_INFO_1W info{};
            info.JobId = job->id;
            info.pPrinterName = w.String(job->printer);
            info.pMachineName = w.String(job->machine);
            info.pUserName = w.String(job->user);
            info.pDocument = w.String(job->document);
            info.pDatatype = w.String(job->datatype);
            info.pStatus = status;
            info.Status = job->status;
            info.Priority = job->priority;
            info.Position = job->position;
            info.TotalPages = job->totalPages;
            info.PagesPrinted = job->pagesPrinted;
            info.Submitted = submitted;
            if (w.Filling()) std::memcpy(pJob, &info, sizeof info);
        } else {
            JOB_INFO_2W info{};
            info.JobId = job->id;
            info.pPrinterName = w.String(job->printer);
            info.pMachineName = w.String(job->machine);
            info.pUserName = w.String(job->user);
            info.pDocument = w.String(job->document);
            info.pNotifyName = w.String(job->user);
            info.pDatatype = w.String(job->datatype);
            info.pPrintProcessor = w.String(std::string("winprint"));
            info.pParameters = w.String(std::string());
            info.pDriverName = w.String(job->driver);
            info.pDevMode = static_cast<LPDEVMODEW>(w.Blob(job->devmode));
            info.pStatus = status;
            info.Status = job->status;
            info.Priority = job->priority;
            info.Position = job->position;
            info.TotalPages = job->totalPages;
            // The stored size has 64 bits and this field 32: a job of 5368709120 bytes is reported
            // as 4294967295 and not as the remainder 1073741824.
            info.Size = job->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(job->size);
            info.Submitted = submitted;
            info.PagesPrinted = job->pagesPrinted;
            if (w.Filling()) std::memcpy(pJob, &info, sizeof info);
        }
        return true;
    });
} QV_SPOOLER_CATCH(FALSE)

BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    // Commands are refused outright; only the job's fields can be changed here.
    if (Command != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pJob) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(pJob);
    // NO_PRIORITY means leave the priority alone, so it passes although it lies outside the valid
    // range.
    if (info->Priority != NO_PRIORITY && (info->Priority < MIN_PRIORITY || info->Priority > MAX_PRIORITY)) {
        SetLastError(ERROR_INVALID_PRIORITY);
        return FALSE;
    }
    // All changes below share one transaction, so a failure halfway does not commit some fields
    // without the others.
    state::Transaction tx;
    auto job = LoadJob(p->name, JobId);
    if (!job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto db = state::Db().Handle();
    // A null pointer leaves the stored text as it is, here and for the status text.
    if (info->pDocument) state::Stmt(db, "UPDATE spl_jobs SET document = ? WHERE id = ?").Bind(0, ToUtf8(info->pDocument)).Bind(1, int64_t(JobId)).Run();
    if (info->pStatus) state::Stmt(db, "UPDATE spl_jobs SET status_text = ? WHERE id = ?").Bind(0, ToUtf8(info->pStatus)).Bind(1, int64_t(JobId)).Run();
    if (info->Priority != NO_PRIORITY)
        state::Stmt(db, "UPDATE spl_jobs SET priority = ? WHERE id = ?").Bind(0, int64_t(info->Priority)).Bind(1, int64_t(JobId)).Run();
    if (info->Position != JOB_POSITION_UNSPECIFIED) {
        // Renumber the printer's queue with the job moved to the asked place (1 is first).
        std::vector<int64_t> order;
        state::Stmt list(db, "SELECT id FROM spl_jobs WHERE printer = ? AND id <> ? ORDER BY queue_order");
        list.Bind(0, p->name).Bind(1, int64_t(JobId));
        while (list.Step()) order.push_back(list.Int(0));
        // Position cannot be 0 here, since that is JOB_POSITION_UNSPECIFIED, so the subtraction
        // does not wrap. A place past the end means last. Moving D to position 2 in A, B, C, D:
        // the list is A, B, C, at is 1, and the result is A, D, B, C.
        size_t at = std::min<size_t>(info->Position - 1, order.size());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), JobId);
        // Numbers restart at 1 for this printer and may equal those of other printers. That does
        // no harm, as orders are compared only within one printer.
        for (size_t i = 0; i < order.size(); ++i)
            state::Stmt(db, "UPDATE spl_jobs SET queue_order = ? WHERE id = ?").Bind(0, int64_t(i + 1)).Bind(1, order[i]).Run();
    }
    tx.Commit();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

namespace qvp {

// Redirecting a printer again replaces its file and restarts the count, so the next job goes to
// the new file without a number.
void RedirectJobs(std::u16string_view printer, std::u16string_view outputFile)
{
    // Must come before the lock is taken: EndJobRedirection locks the same mutex, which is not
    // recursive.
    if (outputFile.empty()) return EndJobRedirection(printer);
    std::lock_guard<std::mutex> guard(g_redirectionLock);
    if (Redirection* r = FindRedirection(printer)) {
        r->file.assign(outputFile);
        r->started = 0;
        return;
    }
    g_redirections.push_back({std::u16string(printer), std::u16string(outputFile), 0});
}

// Does nothing for a printer that is not redirected. Jobs already started keep the port they
// opened.
void EndJobRedirection(std::u16string_view printer)
{
    std::lock_guard<std::mutex> guard(g_redirectionLock);
    std::u16string name(printer);
    std::erase_if(g_redirections,
                  [&](const Redirection& r) { return _wcsicmp(r.printer.c_str(), name.c_str()) == 0; });
}

}  // namespace qvp
