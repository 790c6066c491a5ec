// Printers and drivers of the spooler.
#include <unistd.h>

#include <filesystem>

#include "qvplatform/Platform.h"
#include "registry/RegistryStore.h"
#include "spooler/OutputPort.h"
#include "spooler/Spooler.h"
#include "win/text.h"

using namespace qvp;
using namespace qvp::spooler;

namespace {

// One row of spl_printers plus the count of its jobs, kept as UTF-8 texts and plain numbers. The
// two devmodes are raw bytes, and an empty vector stands for a NULL column. It owns its data, so
// it stays usable after the statement and the lock that produced it are gone.
struct PrinterRow {
    std::string name, driver, port, shareName, comment, location, sepFile, printProcessor, datatype, parameters;
    DWORD attributes = 0, priority = 0, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
    std::vector<uint8_t> devmode, userDevmode;
    DWORD jobs = 0;
};

// The order here is a contract with ReadPrinterRow, which reads by position from 0 (name) to 18
// (the job count); a column added in the middle shifts every later index. The subquery refers to
// p.name, so each statement using this list must alias spl_printers as p.
constexpr const char* kPrinterColumns =
    "name, driver, port, share_name, comment, location, sep_file, print_processor, datatype, parameters, "
    "attributes, priority, default_priority, start_time, until_time, status, devmode, user_devmode, "
    "(SELECT COUNT(*) FROM spl_jobs j WHERE j.printer = p.name)";

// Expects the statement to stand on a row already fetched by Step, selected with kPrinterColumns.
// The numbers come back as 64-bit integers and are narrowed to DWORD.
PrinterRow ReadPrinterRow(state::Stmt& st)
{
    PrinterRow r;
    r.name = st.Text(0);
    r.driver = st.Text(1);
    r.port = st.Text(2);
    r.shareName = st.Text(3);
    r.comment = st.Text(4);
    r.location = st.Text(5);
    r.sepFile = st.Text(6);
    r.printProcessor = st.Text(7);
    r.datatype = st.Text(8);
    r.parameters = st.Text(9);
    r.attributes = static_cast<DWORD>(st.Int(10));
    r.priority = static_cast<DWORD>(st.Int(11));
    r.defaultPriority = static_cast<DWORD>(st.Int(12));
    r.startTime = static_cast<DWORD>(st.Int(13));
    r.untilTime = static_cast<DWORD>(st.Int(14));
    r.status = static_cast<DWORD>(st.Int(15));
    r.devmode = st.Blob(16);
    r.userDevmode = st.Blob(17);
    r.jobs = static_cast<DWORD>(st.Int(18));
    return r;
}

// The name column is declared COLLATE NOCASE, so "laser" finds a printer stored as "Laser", and
// the row carries the stored spelling. EnsureSchema has to run before the statement is prepared,
// as the table may not exist yet. The mutex is recursive because this is also called by code that
// may hold it already.
std::optional<PrinterRow> LoadPrinter(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    state::Stmt st(state::Db().Handle(), std::string("SELECT ") + kPrinterColumns + " FROM spl_printers p WHERE name = ?");
    st.Bind(0, name);
    if (!st.Step()) return std::nullopt;
    return ReadPrinterRow(st);
}

std::vector<PrinterRow> LoadPrinters()
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    // Sorting without regard to case gives a stable order, which EnumPrintersW relies on: it takes
    // the first row as the default printer. Names are unique under the same collation, so no two
    // rows tie.
    state::Stmt st(state::Db().Handle(),
                   std::string("SELECT ") + kPrinterColumns + " FROM spl_printers p ORDER BY name COLLATE NOCASE");
    std::vector<PrinterRow> rows;
    while (st.Step()) rows.push_back(ReadPrinterRow(st));
    return rows;
}

// Answers the size of the structure's fixed part, without the texts it points to. Zero marks a
// level that is not offered, and callers turn it into ERROR_INVALID_LEVEL before writing anything.
size_t FixedSize(DWORD level)
{
    switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    case 5: return sizeof(PRINTER_INFO_5W);
    case 8: return sizeof(PRINTER_INFO_8W);
    case 9: return sizeof(PRINTER_INFO_9W);
    default: return 0;
    }
}

// Fills one printer structure of the level at slot (null while counting).
void FillPrinter(InfoWriter& w, BYTE* slot, DWORD level, const PrinterRow& r)
{
    // Each case sends its texts through the writer even when slot is null, because those calls are
    // what add up the space needed. Counting and filling must therefore make the same calls in the
    // same order. The structure is built in a local and copied to the slot at the end, once its
    // pointers are known.
    switch (level) {
    case 1: {
        PRINTER_INFO_1W info{};
        info.Flags = PRINTER_ENUM_ICON8;
        info.pDescription = w.String(r.name + "," + r.driver + "," + r.location);
        info.pName = w.String(r.name);
        info.pComment = w.String(r.comment);
        if (slot) std::memcpy(slot, &info, sizeof info);
        break;
    }
    case 2: {
        PRINTER_INFO_2W info{};
        info.pServerName = nullptr;  // a local printer
        info.pPrinterName = w.String(r.name);
        info.pShareName = w.String(r.shareName);
        info.pPortName = w.String(r.port);
        info.pDriverName = w.String(r.driver);
        info.pComment = w.String(r.comment);
        info.pLocation = w.String(r.location);
        // The user's own devmode wins over the printer's default here. When both are empty, Blob
        // answers null and the structure carries no devmode.
        info.pDevMode = static_cast<LPDEVMODEW>(w.Blob(r.userDevmode.empty() ? r.devmode : r.userDevmode));
        info.pSepFile = w.String(r.sepFile);
        info.pPrintProcessor = w.String(r.printProcessor);
        info.pDatatype = w.String(r.datatype);
        info.pParameters = w.String(r.parameters);
        info.Attributes = r.attributes;
        info.Priority = r.priority;
        info.DefaultPriority = r.defaultPriority;
        info.StartTime = r.startTime;
        info.UntilTime = r.untilTime;
        info.Status = r.status;
        info.cJobs = r.jobs;
        if (slot) std::memcpy(slot, &info, sizeof info);
        break;
    }
    case 4: {
        PRINTER_INFO_4W info{};
        info.pPrinterName = w.String(r.name);
        info.Attributes = r.attributes;
        if (slot) std::memcpy(slot, &info, sizeof info);
        break;
    }
    case 5: {
        PRINTER_INFO_5W info{};
        info.pPrinterName = w.String(r.name);
        info.pPortName = w.String(r.port);
        info.Attributes = r.attributes;
        info.DeviceNotSelectedTimeout = 15000;
        info.TransmissionRetryTimeout = 45000;
        if (slot) std::memcpy(slot, &info, sizeof info);
        break;
    }
    case 8:
    case 9: {
        PRINTER_INFO_8W info{};
        // Levels 8 and 9 share one layout, a single devmode pointer, so one structure serves both.
        // Unlike level 2 there is no fallback: level 9 gives null when the user has stored
        // nothing, which lets a caller tell the two settings apart.
        info.pDevMode = static_cast<LPDEVMODEW>(w.Blob(level == 8 ? r.devmode : r.userDevmode));
        if (slot) std::memcpy(slot, &info, sizeof info);
        break;
    }
    }
}

// Generic rights map onto the printer's own, as the spooler maps them.
struct GenericRight {
    ACCESS_MASK generic;
    ACCESS_MASK specific;
};
constexpr GenericRight kGenericRights[] = {
    {0x80000000, PRINTER_READ},        // GENERIC_READ
    {0x40000000, PRINTER_WRITE},       // GENERIC_WRITE
    {0x20000000, PRINTER_EXECUTE},     // GENERIC_EXECUTE
    {0x10000000, PRINTER_ALL_ACCESS},  // GENERIC_ALL
};

// Clears each generic bit found and adds the rights it stands for, leaving other bits alone. For
// example 0x80000008 loses its top bit and becomes 0x8 combined with PRINTER_READ. OpenPrinterW
// calls this before its checks, so that a generic request is judged by the specific rights it
// amounts to.
ACCESS_MASK MapGenericRights(ACCESS_MASK access)
{
    for (const auto& g : kGenericRights)
        if (access & g.generic) access = (access & ~g.generic) | g.specific;
    return access;
}

// Accepts 1 to 220 UTF-16 units without backslash, comma or control characters. A backslash leads
// into a server name in Windows printer names, and a comma would blur the level 1 description,
// which joins name, driver and location with commas.
bool ValidPrinterName(const std::u16string& name)
{
    if (name.empty() || name.size() > 220) return false;
    for (char16_t c : name)
        if (c == u'\\' || c == u',' || c < 0x20) return false;
    return true;
}

// One row of spl_drivers. The file members hold full paths in the driver folder, as DriverFile
// produced them on installation; helpFile, monitor and defaultDatatype may be empty, which
// FillDriver reports as null pointers.
struct DriverRow {
    std::string name, driverPath, dataFile, configFile, helpFile, monitor, defaultDatatype;
    std::vector<std::u16string> dependentFiles;
};

// ReadDriver reads these columns by position, 0 to 7, so both must change together. Callers append
// their own WHERE or ORDER BY clause, which is why the text ends after the table name.
constexpr char kDriverColumns[] =
    "SELECT name, driver_path, data_file, config_file, help_file, dependent_files, monitor, default_datatype "
    "FROM spl_drivers";

// The driver of the statement's current row.
DriverRow ReadDriver(state::Stmt& st)
{
    DriverRow d;
    d.name = st.Text(0);
    d.driverPath = st.Text(1);
    d.dataFile = st.Text(2);
    d.configFile = st.Text(3);
    d.helpFile = st.Text(4);
    // Dependent files are kept in their installed order, one per line (a file name has no line break).
    std::string deps = st.Text(5);
    // AddPrinterDriverW ends each entry with a line break, so the text "a\nb\n" yields "a" from 0
    // to 1 and "b" from 2 to 3, and the loop stops at 4, the size. A last entry without a break is
    // taken too, and empty lines are skipped.
    size_t start = 0;
    while (start < deps.size()) {
        size_t end = deps.find('\n', start);
        if (end == std::string::npos) end = deps.size();
        if (end > start) d.dependentFiles.push_back(ToUtf16(deps.substr(start, end - start)));
        start = end + 1;
    }
    d.monitor = st.Text(6);
    d.defaultDatatype = st.Text(7);
    return d;
}

// Finds the driver regardless of case, through the collation of the name column, and returns the
// stored spelling. AddPrinterW uses that spelling for the printer's row.
std::optional<DriverRow> LoadDriver(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    state::Stmt st(state::Db().Handle(), std::string(kDriverColumns) + " WHERE name = ?");
    st.Bind(0, name);
    if (!st.Step()) return std::nullopt;
    return ReadDriver(st);
}

// Every installed driver, by name.
std::vector<DriverRow> LoadDrivers()
{
    std::lock_guard<std::recursive_mutex> guard(state::Lock());
    EnsureSchema();
    state::Stmt st(state::Db().Handle(), std::string(kDriverColumns) + " ORDER BY name");
    std::vector<DriverRow> rows;
    while (st.Step()) rows.push_back(ReadDriver(st));
    return rows;
}

// The fixed part of a DRIVER_INFO level (1 to 3); 0 for another level.
size_t DriverInfoSize(DWORD level)
{
    return level == 1   ? sizeof(DRIVER_INFO_1W)
           : level == 2 ? sizeof(DRIVER_INFO_2W)
           : level == 3 ? sizeof(DRIVER_INFO_3W)
                        : 0;
}

// One driver's DRIVER_INFO of the level into slot (null while counting), its texts through the writer.
void FillDriver(InfoWriter& w, BYTE* slot, DWORD level, const DriverRow& d)
{
    // The largest level serves as the working copy for all three. Levels 2 and 3 begin with the
    // same members, so a level 2 answer is simply the first DriverInfoSize(2) bytes of it.
    DRIVER_INFO_3W info{};
    info.cVersion = kDriverVersion;
    info.pName = w.String(d.name);
    if (level >= 2) {
        info.pEnvironment = w.String(std::u16string(kEnvironment));
        info.pDriverPath = w.String(d.driverPath);
        info.pDataFile = w.String(d.dataFile);
        info.pConfigFile = w.String(d.configFile);
    }
    if (level == 3) {
        info.pHelpFile = d.helpFile.empty() ? nullptr : w.String(d.helpFile);
        info.pDependentFiles = d.dependentFiles.empty() ? nullptr : w.MultiString(d.dependentFiles);
        info.pMonitorName = d.monitor.empty() ? nullptr : w.String(d.monitor);
        info.pDefaultDataType = d.defaultDatatype.empty() ? nullptr : w.String(d.defaultDatatype);
    }
    // The counting pass ends here, after the texts have been measured. Level 1 needs its own
    // assignment because its structure holds only the name pointer, whereas the working copy
    // starts with cVersion; copying its first bytes would put the version where the name belongs.
    if (!slot) return;
    if (level == 1) reinterpret_cast<DRIVER_INFO_1W*>(slot)->pName = info.pName;
    else std::memcpy(slot, &info, DriverInfoSize(level));
}

// A driver file as stored: a full path into the driver folder. A bare name is taken from the folder;
// a full path must lie in it. Answers nullopt (last error set) when the file is not there.
std::optional<std::u16string> DriverFile(LPCWSTR given, bool required)
{
    // A null pointer and an empty text are treated alike. For an optional file the answer is an
    // empty string inside the optional, not nullopt, so callers testing for failure let a missing
    // help file pass.
    std::u16string name = Wide(given);
    if (name.empty()) {
        if (!required) return std::u16string();
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::u16string folder = kDriverFolder;
    std::u16string full;
    if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos) {
        full = folder + name;
    } else {
        // The folder text ends in a separator, so a path no longer than it names no file. The
        // prefix is compared without case, and a further backslash after it is refused, which
        // keeps entries directly in the folder and out of its subfolders.
        if (name.size() <= folder.size() || _wcsnicmp(name.c_str(), folder.c_str(), folder.size()) != 0 ||
            name.find(u'\\', folder.size()) != std::u16string::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        full = name;
    }
    std::string host = MapPath(full);
    std::error_code ec;
    // The check runs on the host path that MapPath gives, while the Windows path is what gets
    // stored and returned. With an error code passed in, a failing lookup counts as "not a regular
    // file" instead of throwing.
    if (host.empty() || !std::filesystem::is_regular_file(host, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return full;
}

}  // namespace

// Looks the printer up, settles the access rights and registers a new PrinterHandle. The output
// handle is cleared before any other check, so a failed open leaves null in it. Later calls trust
// the access stored in the handle and do not work out the rights again, so whatever is refused
// must be refused here.
BOOL OpenPrinterW(LPCWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault)
try {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    if (!pPrinterName || !*pPrinterName) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    auto row = LoadPrinter(ToUtf8(pPrinterName));
    if (!row) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // No defaults, or a DesiredAccess of zero, means plain use of the printer.
    ACCESS_MASK access =
        MapGenericRights(pDefault && pDefault->DesiredAccess ? pDefault->DesiredAccess : PRINTER_ACCESS_USE);
    // Bits left over after the mapping that no printer right covers are refused outright. The
    // second check then keeps administering, deleting and changing the security or owner for
    // administrators.
    if (access & ~(PRINTER_ALL_ACCESS | PRINTER_ACCESS_MANAGE_LIMITED)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if ((access & (PRINTER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER)) && !UserIsAdmin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto handle = std::make_shared<PrinterHandle>();
    // The name is taken from the row and not from the caller, so the handle carries the stored
    // spelling whatever case was asked for.
    handle->name = row->name;
    // Administering a printer includes using it, as on Windows.
    handle->access = access | PRINTER_ACCESS_USE;
    // The devmode is copied into the handle, so the caller may free his own once the call returns.
    // A malformed one fails the open before any handle has been registered.
    if (pDefault && pDefault->pDevMode) {
        auto dm = CopyDevmode(pDefault->pDevMode);
        if (!dm) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        handle->devmode = std::move(*dm);
    }
    if (pDefault && pDefault->pDatatype) handle->datatype = ToUtf8(pDefault->pDatatype);
    *phPrinter = handles::Add(handle);
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL ClosePrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    // The abort comes first because it takes the handle value, which stops resolving after Remove.
    // The failed job numbers are also moved out before that; the shared pointer p keeps the object
    // itself alive until the function returns.
    if (p->job) AbortPrinter(hPrinter);
    const std::vector<DWORD> failed = std::move(p->failedJobs);
    handles::Remove(hPrinter);
    // The failed jobs kept for the caller to read leave the queue with the handle; should the state be
    // unwritable now, they go when this process has ended, as the jobs of a process that died do.
    if (!failed.empty()) {
        try {
            state::Transaction tx;
            for (DWORD id : failed)
                state::Stmt(state::Db().Handle(), "DELETE FROM spl_jobs WHERE id = ?").Bind(0, int64_t(id)).Run();
            tx.Commit();
        } catch (const std::exception&) {
        }
    }
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
try {
    // The usual Windows pattern of asking twice: a first call with too small a buffer learns the
    // size through pcbNeeded, a second one fills it. The row is loaded anew on each call, so the
    // size can change between the two, and callers should be ready to ask again.
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t fixed = FixedSize(Level);
    if (!fixed) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The handle holds only the printer's name, so a printer deleted since it was opened shows up
    // here as an invalid name.
    auto row = LoadPrinter(p->name);
    if (!row) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    return WriteInfo(fixed, pPrinter, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        FillPrinter(w, w.Filling() ? pPrinter : nullptr, Level, *row);
        return true;
    });
} QV_SPOOLER_CATCH(FALSE)

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    if (Level != 8 && Level != 9) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pPrinter || Command != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The printer's defaults belong to its administrator; each user may keep his own.
    if (Level == 8 && !(p->access & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Level 9 is read through the level 8 structure, since both consist of one devmode pointer. A
    // null pointer is a valid request: the bytes stay empty and the column is set to NULL. For
    // level 9 that makes level 2 queries fall back to the printer's default.
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(pPrinter)->pDevMode;
    std::vector<uint8_t> bytes;
    if (dm) {
        auto copy = CopyDevmode(dm);
        if (!copy) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        bytes = std::move(*copy);
    }
    state::Transaction tx;
    EnsureSchema();
    // An UPDATE that matches no row still succeeds, so without this check setting a devmode on a
    // deleted printer would be reported as done.
    if (!PrinterExists(*p)) return FALSE;
    state::Stmt st(state::Db().Handle(), Level == 8 ? "UPDATE spl_printers SET devmode = ? WHERE name = ?"
                                                    : "UPDATE spl_printers SET user_devmode = ? WHERE name = ?");
    if (bytes.empty()) st.BindNull(0);
    else st.BindBlob(0, bytes.data(), bytes.size());
    st.Bind(1, p->name).Run();
    tx.Commit();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned)
try {
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcReturned = 0;
    *pcbNeeded = 0;
    // Levels 8 and 9 are known to FixedSize but serve only a single printer through GetPrinterW,
    // so they are turned away here.
    size_t fixed = Level == 8 || Level == 9 ? 0 : FixedSize(Level);
    if (!fixed) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<PrinterRow> rows;
    // Only this machine's printers exist; a named server other than this one has none.
    bool local = (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT | PRINTER_ENUM_NAME)) != 0;
    if (local && (!Name || !*Name)) rows = LoadPrinters();
    // The first printer by name acts as the default. The flag narrows the result even when it is
    // combined with others, such as PRINTER_ENUM_LOCAL.
    if ((Flags & PRINTER_ENUM_DEFAULT) && !rows.empty()) rows.resize(1);
    // The structures lie side by side at the front of the buffer, entry i at i * fixed, and their
    // texts go behind them. With three printers the front part is 3 * fixed bytes. The count is
    // reported only on success, so a caller who was just told the size still sees zero entries.
    BOOL ok = WriteInfo(fixed * rows.size(), pPrinterEnum, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        for (size_t i = 0; i < rows.size(); ++i)
            FillPrinter(w, w.Filling() ? pPrinterEnum + i * fixed : nullptr, Level, rows[i]);
        return true;
    });
    if (ok) *pcReturned = static_cast<DWORD>(rows.size());
    return ok;
} QV_SPOOLER_CATCH(FALSE)

HANDLE AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter)
try {
    // Checks its arguments and the user's rights first, then stores the printer in one
    // transaction, and finally opens it for the caller. Only this machine can be addressed, so a
    // server name is refused.
    if (pName && *pName) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return nullptr;
    }
    if (!pPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!UserIsAdmin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
    std::u16string name = Wide(info->pPrinterName);
    if (!ValidPrinterName(name)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    std::u16string port = Wide(info->pPortName);
    if (!OutputPort::IsValidPortName(port)) {
        SetLastError(ERROR_UNKNOWN_PORT);
        return nullptr;
    }
    std::vector<uint8_t> devmode;
    if (info->pDevMode) {
        // Copied and checked before the transaction begins, so that a malformed devmode is refused
        // without touching the state.
        auto dm = CopyDevmode(info->pDevMode);
        if (!dm) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        devmode = std::move(*dm);
    }
    {
        state::Transaction tx;
        EnsureSchema();
        // Both lookups run inside the transaction that inserts the row, so the driver found and
        // the free name still hold when the row is written. The name check ignores case, as the
        // primary key does, and turns a key conflict into a proper error code.
        if (!LoadDriver(Narrow(info->pDriverName))) {
            SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
            return nullptr;
        }
        if (LoadPrinter(ToUtf8(name))) {
            SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
            return nullptr;
        }
        // A missing or empty datatype, a missing print processor and a priority of zero each get a
        // default, so the row holds usable values for later queries.
        std::string datatype = info->pDatatype && *info->pDatatype ? Narrow(info->pDatatype) : "RAW";
        std::string processor =
            info->pPrintProcessor && *info->pPrintProcessor ? Narrow(info->pPrintProcessor) : "winprint";
        DWORD priority = info->Priority ? info->Priority : DEF_PRIORITY;
        state::Stmt st(state::Db().Handle(),
                       "INSERT INTO spl_printers(name, driver, port, share_name, comment, location, sep_file, "
                       "print_processor, datatype, parameters, attributes, priority, default_priority, start_time, "
                       "until_time, status, devmode, user_devmode) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?,NULL)");
        // Fifteen values are bound at 0 to 14; the status is the literal 0 in the statement, which
        // is why the devmode is placeholder 15 although it is the seventeenth column. Narrow turns
        // null texts into empty ones, as the columns are NOT NULL. The attributes are forced to a
        // local printer: 0x18 becomes 0x48, with the local bit 0x40 set and the network bit 0x10
        // cleared.
        st.Bind(0, ToUtf8(name))
            .Bind(1, LoadDriver(Narrow(info->pDriverName))->name)
            .Bind(2, ToUtf8(port))
            .Bind(3, Narrow(info->pShareName))
            .Bind(4, Narrow(info->pComment))
            .Bind(5, Narrow(info->pLocation))
            .Bind(6, Narrow(info->pSepFile))
            .Bind(7, processor)
            .Bind(8, datatype)
            .Bind(9, Narrow(info->pParameters))
            .Bind(10, int64_t((info->Attributes | PRINTER_ATTRIBUTE_LOCAL) & ~PRINTER_ATTRIBUTE_NETWORK))
            .Bind(11, int64_t(priority))
            .Bind(12, int64_t(info->DefaultPriority))
            .Bind(13, int64_t(info->StartTime))
            .Bind(14, int64_t(info->UntilTime));
        if (devmode.empty()) st.BindNull(15);
        else st.BindBlob(15, devmode.data(), devmode.size());
        st.Run();
        registry::CountChange();
        tx.Commit();
        // The version moves after the commit, so whoever sees the new number can already read the
        // new printer.
        NotePrinterSetChange();
    }
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    // The result is not tested because h tells it: it stays null when the open fails, with the
    // last error set by OpenPrinterW. The printer is stored by then, so a null answer at this
    // point does not mean that it was not added.
    OpenPrinterW(name.c_str(), &h, &defaults);
    return h;
} QV_SPOOLER_CATCH(nullptr)

BOOL DeletePrinter(HANDLE hPrinter)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    // The right is the one granted when the handle was opened; OpenPrinterW gives DELETE only to
    // administrators.
    if (!(p->access & DELETE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state::Transaction tx;
    EnsureSchema();
    if (!PrinterExists(*p)) return FALSE;
    // The tables have no foreign keys, so the printer's values and jobs must be deleted by name
    // along with its row. One transaction covers all three, which keeps a failure from leaving a
    // printer without its data. Handles still open on it stay valid as handles, but their lookups
    // by name fail from now on.
    for (const char* sql : {"DELETE FROM spl_printer_values WHERE printer = ?",
                            "DELETE FROM spl_jobs WHERE printer = ?", "DELETE FROM spl_printers WHERE name = ?"}) {
        state::Stmt st(state::Db().Handle(), sql);
        st.Bind(0, p->name).Run();
    }
    registry::CountChange();
    tx.Commit();
    NotePrinterSetChange();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded)
try {
    auto p = GetPrinter(hPrinter);
    if (!p) return FALSE;
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null or an empty text means this platform's environment; another name matches only if it
    // equals kEnvironment, ignoring case.
    if (pEnvironment && *pEnvironment && _wcsicmp(pEnvironment, kEnvironment) != 0) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    const size_t fixed = DriverInfoSize(Level);
    if (!fixed) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto printer = LoadPrinter(p->name);
    if (!printer) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    // The driver is reached in two steps, from the handle's name to the printer's row and from
    // there to the driver's row. Each step can fail on its own and has its own error code.
    auto d = LoadDriver(printer->driver);
    if (!d) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    return WriteInfo(fixed, pDriverInfo, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        FillDriver(w, w.Filling() ? pDriverInfo : nullptr, Level, *d);
        return true;
    });
} QV_SPOOLER_CATCH(FALSE)

BOOL EnumPrinterDriversW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned)
try {
    if (pName && *pName) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (!pcbNeeded || !pcReturned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcbNeeded = 0;
    *pcReturned = 0;
    if (pEnvironment && *pEnvironment && _wcsicmp(pEnvironment, kEnvironment) != 0) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    const size_t fixed = DriverInfoSize(Level);
    if (!fixed) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The rows are loaded once, outside the callback, so that counting and filling work on the
    // same list and arrive at the same size.
    const std::vector<DriverRow> rows = LoadDrivers();
    BOOL ok = WriteInfo(fixed * rows.size(), pDriverInfo, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        for (size_t i = 0; i < rows.size(); ++i)
            FillDriver(w, w.Filling() ? pDriverInfo + i * fixed : nullptr, Level, rows[i]);
        return true;
    });
    if (ok) *pcReturned = static_cast<DWORD>(rows.size());
    return ok;
}
QV_SPOOLER_CATCH(FALSE)

BOOL AddPrinterDriverW(LPCWSTR pName, DWORD Level, LPBYTE pDriverInfo)
try {
    if (pName && *pName) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (Level != 2 && Level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pDriverInfo) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!UserIsAdmin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DRIVER_INFO_3W info{};
    // Only as many bytes are read as the level promises, since a level 2 caller's buffer may end
    // there. The members beyond stay null from the initialisation, and the code below treats them
    // as a driver without help file, dependent files, monitor or default datatype.
    std::memcpy(&info, pDriverInfo, Level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
    std::u16string name = Wide(info.pName);
    if (name.empty() || name.size() > 250 || name.find(u',') != std::u16string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (info.pEnvironment && *info.pEnvironment && _wcsicmp(info.pEnvironment, kEnvironment) != 0) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (info.cVersion != kDriverVersion) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // Each file must already be in the driver folder, as nothing is copied here. DriverFile has
    // set the last error when it answers nullopt, so the failure is just passed on.
    auto driverPath = DriverFile(info.pDriverPath, true);
    if (!driverPath) return FALSE;
    auto dataFile = DriverFile(info.pDataFile, true);
    if (!dataFile) return FALSE;
    auto configFile = DriverFile(info.pConfigFile, true);
    if (!configFile) return FALSE;
    auto helpFile = DriverFile(info.pHelpFile, false);
    if (!helpFile) return FALSE;
    std::string deps;
    // The list is a run of zero-terminated texts closed by an empty one, so each step skips a text
    // and its zero: for "a.dll" that is 5 + 1 units. A null list gives no entries. The line break
    // added to each path is what ReadDriver splits on.
    for (LPCWSTR s = info.pDependentFiles; s && *s; s += wcslen16(s) + 1) {
        auto file = DriverFile(s, true);
        if (!file) return FALSE;
        deps += ToUtf8(*file) + "\n";
    }
    state::Transaction tx;
    EnsureSchema();
    // Installing a driver under an existing name, in whatever case, replaces its row. Printers
    // refer to drivers by name, so those using it pick up the new files at their next lookup.
    state::Stmt st(state::Db().Handle(),
                   "INSERT OR REPLACE INTO spl_drivers(name, driver_path, data_file, config_file, help_file, "
                   "dependent_files, monitor, default_datatype) VALUES(?,?,?,?,?,?,?,?)");
    st.Bind(0, ToUtf8(name))
        .Bind(1, ToUtf8(*driverPath))
        .Bind(2, ToUtf8(*dataFile))
        .Bind(3, ToUtf8(*configFile))
        .Bind(4, ToUtf8(*helpFile))
        .Bind(5, deps)
        .Bind(6, Narrow(info.pMonitorName))
        .Bind(7, Narrow(info.pDefaultDataType))
        .Run();
    tx.Commit();
    NotePrinterSetChange();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL DeletePrinterDriverW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pDriverName)
try {
    if (pName && *pName) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (pEnvironment && *pEnvironment && _wcsicmp(pEnvironment, kEnvironment) != 0) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (!UserIsAdmin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    state::Transaction tx;
    EnsureSchema();
    // A null name becomes an empty text and is then looked up like any other.
    std::string name = Narrow(pDriverName);
    if (!LoadDriver(name)) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // The collation is spelled out because the driver column of spl_printers has none of its own,
    // unlike the name column of spl_drivers. Without it a printer whose driver differs only in
    // case would not be seen as using this one. The check shares the transaction with the
    // deletion.
    state::Stmt used(state::Db().Handle(), "SELECT 1 FROM spl_printers WHERE driver = ? COLLATE NOCASE");
    used.Bind(0, name);
    if (used.Step()) {
        SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
        return FALSE;
    }
    state::Stmt st(state::Db().Handle(), "DELETE FROM spl_drivers WHERE name = ?");
    st.Bind(0, name).Run();
    tx.Commit();
    NotePrinterSetChange();
    return TRUE;
} QV_SPOOLER_CATCH(FALSE)

BOOL GetPrinterDriverDirectoryW(LPCWSTR pName, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                DWORD cbBuf, LPDWORD pcbNeeded)
try {
    if (pName && *pName) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    if (pEnvironment && *pEnvironment && _wcsicmp(pEnvironment, kEnvironment) != 0) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // DriverFile needs the folder with its closing separator to append names; the directory
    // reported to callers goes without it.
    std::u16string folder = kDriverFolder;
    folder.pop_back();
    // No fixed structure precedes the text, hence the size 0: the answer is the path alone, placed
    // at the start of the buffer.
    return WriteInfo(0, pDriverDirectory, cbBuf, pcbNeeded, [&](InfoWriter& w) {
        w.String(folder);
        return true;
    });
} QV_SPOOLER_CATCH(FALSE)

BOOL GetColorDirectoryW(LPCWSTR pMachineName, LPWSTR pBuffer, LPDWORD pdwSize)
try {
    if (pMachineName && *pMachineName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (!pdwSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static constexpr char16_t kColorFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\color";
    std::error_code ec;
    // The folder is created on request, so the path handed out exists. An already existing folder
    // is no error, and with ec given, failures arrive as a code and not as an exception.
    std::filesystem::create_directories(MapPath(kColorFolder), ec);
    if (ec) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Sizes are in bytes, not characters, and include the closing zero: the path has 39
    // characters, so 40 units of 2 bytes make 80. A null buffer or a smaller size gets this number
    // back together with ERROR_INSUFFICIENT_BUFFER.
    const DWORD needed = sizeof kColorFolder;
    if (!pBuffer || *pdwSize < needed) {
        *pdwSize = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pBuffer, kColorFolder, needed);
    *pdwSize = needed;
    return TRUE;
}
QV_SPOOLER_CATCH(FALSE)
