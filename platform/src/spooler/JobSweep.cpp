// Jobs left behind: a process that dies between StartDocPrinter and EndDocPrinter cannot end its job, so
// the job would stay queued for good with its temporary output file beside the port. Each job records
// its process; opening the spooler's state removes the jobs whose process is gone.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "spooler/Spooler.h"

namespace qvp::spooler {

namespace {

// The machine's boot, so that a start time read before a restart is not taken for one after it.
const std::string& BootId()
{
    static const std::string id = [] {
        std::string text;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> text;
        return text;
    }();
    return id;
}

enum class Presence { Running, Gone, Unknown };

// Whether the process runs and, when it does, its start mark ("<boot id>/<start time in clock ticks>",
// from field 22 of /proc/PID/stat). A zombie has ended: it will never finish a job.
Presence Look(int64_t pid, std::string* mark)
{
    mark->clear();
    if (pid <= 0) return Presence::Gone;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return Presence::Gone;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) {
        // Without /proc nothing more can be told of a process that exists; one that exists no more has
        // lost its entry between kill() and here.
        static const bool haveProc = std::ifstream("/proc/self/stat").good();
        return haveProc ? Presence::Gone : Presence::Unknown;
    }
    // The command name in parentheses may hold anything, blanks and ')' included: fields follow the last ')'.
    size_t close = text.rfind(')');
    if (close == std::string::npos) return Presence::Unknown;
    std::istringstream fields(text.substr(close + 1));
    std::string state, field;
    fields >> state;
    if (state == "Z" || state == "X" || state == "x") return Presence::Gone;
    // Fields 4 to 22 follow the state (field 3): the start time is the 19th of them.
    for (int i = 4; i <= 22 && fields >> field; ++i) {
        if (i == 22) *mark = BootId() + "/" + field;
    }
    return Presence::Running;
}

// Deletes a job's temporary output file; only a file that an output port of this spooler made (its name
// says so) is touched.
void DeleteTempFile(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find(".qvjob-") == std::string::npos) return;
    unlink(path.c_str());
}

// A database made before jobs recorded their process gets the columns for it.
void AddOwnerColumns(sqlite3* db)
{
    if (state::Stmt(db, "SELECT 1 FROM pragma_table_info('spl_jobs') WHERE name = 'owner_pid'").Step()) return;
    for (const char* sql :
         {"ALTER TABLE spl_jobs ADD COLUMN owner_pid INTEGER", "ALTER TABLE spl_jobs ADD COLUMN owner_mark TEXT",
          "ALTER TABLE spl_jobs ADD COLUMN temp_file TEXT"})
        state::Stmt(db, sql).Run();
}

}  // namespace

ProcessOwner CurrentProcess()
{
    ProcessOwner owner;
    owner.pid = getpid();
    Look(owner.pid, &owner.mark);
    return owner;
}

void SweepOrphanedJobs()
{
    std::vector<std::string> tempFiles;
    {
        state::Transaction tx;
        sqlite3* db = state::Db().Handle();
        AddOwnerColumns(db);
        struct Job {
            int64_t id;
            std::string tempFile;
        };
        std::vector<Job> gone;
        state::Stmt list(db, "SELECT id, owner_pid, owner_mark, temp_file FROM spl_jobs");
        while (list.Step()) {
            // A job without an owner was queued by a platform that did not record one; nothing can end it.
            bool orphaned = list.IsNull(1);
            if (!orphaned) {
                std::string mark;
                Presence presence = Look(list.Int(1), &mark);
                std::string recorded = list.Text(2);
                // A running process whose start differs from the recorded one got the id of one that ended.
                orphaned = presence == Presence::Gone ||
                           (presence == Presence::Running && !recorded.empty() && !mark.empty() && mark != recorded);
            }
            if (orphaned) gone.push_back({list.Int(0), list.Text(3)});
        }
        state::Stmt del(db, "DELETE FROM spl_jobs WHERE id = ?");
        for (const Job& job : gone) {
            del.Bind(0, job.id).Run();
            del.Reset();
            if (!job.tempFile.empty()) tempFiles.push_back(job.tempFile);
        }
        tx.Commit();
    }
    // Only once the jobs are gone from the queue. Should their rows come back (the sweep ran inside a
    // caller's transaction that was rolled back), the next sweep removes them again.
    for (const auto& path : tempFiles) DeleteTempFile(path);
}

}  // namespace qvp::spooler
