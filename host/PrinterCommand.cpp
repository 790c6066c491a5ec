// "qvhost printer": installs printers from a model folder, lists and removes them, through the
// platform's spooler.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintCore.h"
#include "qvplatform/Scoped.h"
#include "windows.h"

namespace qvhost {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The platform's text for an error code.
std::string ErrorText(DWORD code)
{
    LPWSTR text = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string out = n ? qvp::ToUtf8(std::u16string(text, n)) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out + " (" + std::to_string(code) + ")";
}

[[noreturn]] void Fail(const std::string& what, DWORD code)
{
    throw std::runtime_error(what + ": " + ErrorText(code));
}

// A file name of the manifest: one plain name, never a path.
std::string PlainName(const json& j, const std::string& what)
{
    if (!j.is_string()) throw std::runtime_error("model manifest: " + what + " must be a file name");
    std::string name = j.get<std::string>();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
        throw std::runtime_error("model manifest: \"" + name + "\" is not a plain file name");
    return name;
}

fs::path HostProgramFolder()
{
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) throw std::runtime_error("cannot find the folder of qvhost: " + ec.message());
    return exe.parent_path();
}

// Copies over the target through a temporary file, so that a library a running process has mapped
// is replaced, never rewritten in place.
void Install(const fs::path& from, const fs::path& to)
{
    fs::path temp = to;
    temp += ".qvinstall";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        fs::remove(temp);
        throw std::runtime_error("cannot install " + from.string() + " as " + to.string() + ": " + ec.message());
    }
}

struct Model {
    std::string driverName, driverFile, configFile, dataFile, defaultPort;
    std::set<std::string> ownDrivers;  // the drivers of every core of the model, which share its files
    std::vector<std::string> dependentFiles;
    std::vector<std::string> includedFiles;   // installed, not listed: the description includes them
    std::map<std::string, fs::path> sources;  // installed name -> file to copy
};

// A variant of a model is one more driver over the model's files: its own name, the core it runs on, and
// description files of its own that follow the model's and change what they say.
Model ReadModel(const fs::path& dir, const std::string& coreArg, const std::string& variantArg)
{
    fs::path manifestPath = dir / "model.json";
    std::ifstream in(manifestPath);
    if (!in) throw std::runtime_error("no model manifest " + manifestPath.string());
    json m;
    try {
        m = json::parse(in);
    } catch (const json::exception& e) {
        throw std::runtime_error(manifestPath.string() + ": " + e.what());
    }
    if (!m.is_object() || m.value("format", "") != "qvmodel/1")
        throw std::runtime_error(manifestPath.string() + ": not a model manifest (\"format\": \"qvmodel/1\")");
    Model model;
    const json* variant = nullptr;
    if (!variantArg.empty()) {
        if (!m.contains("variants") || !m["variants"].is_object() || !m["variants"].contains(variantArg) ||
            !m["variants"][variantArg].is_object())
            throw std::runtime_error("the model has no variant \"" + variantArg + "\"");
        variant = &m["variants"][variantArg];
    }
    std::string core = !coreArg.empty() ? coreArg : variant ? variant->value("core", "") : "";
    if (core.empty()) core = m.value("defaultCore", "uni");
    if (!m.contains("cores") || !m["cores"].is_object() || !m["cores"].contains(core))
        throw std::runtime_error("the model has no core \"" + core + "\"");
    const json& c = m["cores"][core];
    if (!c.contains("driverName") || !c["driverName"].is_string())
        throw std::runtime_error("model manifest: core \"" + core + "\" has no driverName");
    model.driverName = c["driverName"];
    for (const char* kind : {"cores", "variants"}) {
        if (!m.contains(kind) || !m[kind].is_object()) continue;
        for (const auto& [name, other] : m[kind].items())
            if (other.is_object() && other.contains("driverName") && other["driverName"].is_string())
                model.ownDrivers.insert(other["driverName"].get<std::string>());
    }
    if (variant) {
        if (!variant->contains("driverName") || !(*variant)["driverName"].is_string())
            throw std::runtime_error("model manifest: variant \"" + variantArg + "\" has no driverName");
        model.driverName = (*variant)["driverName"];
    }
    model.dataFile = PlainName(c.value("dataFile", json()), "cores." + core + ".dataFile");
    model.driverFile = PlainName(m.value("driverFile", json()), "driverFile");
    model.configFile = PlainName(m.value("configFile", json()), "configFile");
    model.defaultPort = m.value("defaultPort", "");
    if (m.contains("dependentFiles")) {
        if (!m["dependentFiles"].is_array())
            throw std::runtime_error("model manifest: dependentFiles must be a list");
        for (const auto& f : m["dependentFiles"]) model.dependentFiles.push_back(PlainName(f, "a dependent file"));
    }
    if (variant && variant->contains("dependentFiles")) {
        const json& own = (*variant)["dependentFiles"];
        if (!own.is_array()) throw std::runtime_error("model manifest: a variant's dependentFiles must be a list");
        for (const auto& f : own) model.dependentFiles.push_back(PlainName(f, "a dependent file"));
    }
    if (m.contains("includedFiles")) {
        if (!m["includedFiles"].is_array()) throw std::runtime_error("model manifest: includedFiles must be a list");
        for (const auto& f : m["includedFiles"]) model.includedFiles.push_back(PlainName(f, "an included file"));
    }
    // Plug-ins and other built files come from the build beside qvhost, resource bundles and data from the
    // model folder.
    std::map<std::string, fs::path> plugins, resources;
    fs::path bin = HostProgramFolder();
    for (const char* key : {"plugins", "built", "resources"}) {
        if (!m.contains(key)) continue;
        if (!m[key].is_object())
            throw std::runtime_error(std::string("model manifest: ") + key + " must be an object");
        for (const auto& [name, file] : m[key].items()) {
            std::string installed = PlainName(json(name), key);
            std::string source = PlainName(file, std::string(key) + "." + name);
            const bool built = std::string(key) != "resources";
            (built ? plugins : resources)[installed] = (built ? bin : dir) / source;
        }
    }
    std::vector<std::string> all = {model.driverFile, model.configFile, model.dataFile};
    all.insert(all.end(), model.dependentFiles.begin(), model.dependentFiles.end());
    all.insert(all.end(), model.includedFiles.begin(), model.includedFiles.end());
    for (const auto& name : all) {
        fs::path source = plugins.count(name) ? plugins[name] : resources.count(name) ? resources[name] : dir / name;
        std::error_code ec;
        if (!fs::is_regular_file(source, ec))
            throw std::runtime_error("the model file \"" + name + "\" is missing (looked for " + source.string() +
                                     ")");
        model.sources[name] = source;
    }
    return model;
}

std::u16string W(const std::string& s) { return qvp::ToUtf16(s); }

bool SameBytes(const fs::path& a, const fs::path& b)
{
    std::error_code ec, ec2;
    if (fs::file_size(a, ec) != fs::file_size(b, ec2) || ec || ec2) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return x && y &&
           std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// The name of a driver's file after its last backslash, in lower case: the spooler lists full Windows paths,
// whose names compare without regard to case.
std::string FileNameKey(LPCWSTR path)
{
    std::string name = qvp::ToUtf8(path ? path : u"");
    name = name.substr(name.find_last_of('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// The driver folder is shared by every installed driver, as on Windows: a file of the model that another
// installed driver lists, and that holds other bytes there than the model's, would change that driver too.
// Such a model is refused before anything is copied, naming the file and the driver. The model's own drivers
// (its other cores) share its files by design and are updated with them.
void RefuseReplacingOthersFiles(const Model& model, const fs::path& hostFolder)
{
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count))
        Fail("cannot list the installed drivers", GetLastError());
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const std::string driver = qvp::ToUtf8(drivers[i].pName);
        if (model.ownDrivers.count(driver)) continue;
        std::set<std::string> used;
        for (LPCWSTR file :
             {drivers[i].pDriverPath, drivers[i].pDataFile, drivers[i].pConfigFile, drivers[i].pHelpFile})
            if (file) used.insert(FileNameKey(file));
        for (LPCWSTR s = drivers[i].pDependentFiles; s && *s; s += std::char_traits<char16_t>::length(s) + 1)
            used.insert(FileNameKey(s));
        for (const auto& [file, source] : model.sources) {
            const fs::path installed = hostFolder / file;
            std::error_code ec;
            if (used.count(FileNameKey(W(file).c_str())) && fs::exists(installed, ec) &&
                !SameBytes(source, installed))
                throw std::runtime_error("the driver folder holds another \"" + file +
                                         "\", which the installed driver \"" + driver +
                                         "\" uses; the model would replace it, so nothing is installed");
        }
    }
}

int Add(const Args& args)
{
    std::string modelDir, core, variant, port;
    OptionReader reader;
    reader.Text("--model", "DIR", &modelDir)
        .Choice("--core", "core", {"uni", "ps"}, &core)
        .Text("--variant", "NAME", &variant)
        .Text("--port", "PATH|HOST:PORT", &port);
    Args names = reader.Read(args, 1, Placement::Anywhere);
    if (names.size() != 1) throw UsageError(names.empty() ? "missing printer name" : "add takes one printer name");
    const std::string& name = names[0];
    reader.Require("--model");
    if (!core.empty() && !variant.empty()) throw UsageError("--core and --variant exclude each other");
    Model model = ReadModel(modelDir, core, variant);
    if (port.empty()) port = model.defaultPort;
    if (port.empty()) throw UsageError("the model names no default port: give --port PATH|HOST:PORT");
    // A port is kept for every later process, which sees the platform root only: a file port is a Windows path.
    if (port.front() == '/' || port.rfind("./", 0) == 0 || port.rfind("../", 0) == 0)
        throw UsageError("the port " + port + " is a host path: give a Windows path under the platform root (" +
                         "C:\\…) or HOST:PORT");

    std::u16string name16 = W(name);
    if (qvp::ScopedPrinter existing; OpenPrinterW(name16.c_str(), qvp::Out(existing), nullptr))
        throw std::runtime_error("a printer named \"" + name + "\" exists already");

    WCHAR folder[MAX_PATH];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        Fail("cannot find the driver folder", GetLastError());
    fs::path hostFolder = qvp::MapPath(folder);
    std::error_code ec;
    fs::create_directories(hostFolder, ec);
    if (ec) throw std::runtime_error("cannot create " + hostFolder.string() + ": " + ec.message());
    RefuseReplacingOthersFiles(model, hostFolder);
    for (const auto& [file, source] : model.sources) {
        Install(source, hostFolder / file);
        // A plug-in's resources (its manifest among them) travel in the bundle beside its module.
        fs::path bundle = source;
        bundle += ".res.json";
        if (fs::is_regular_file(bundle, ec)) Install(bundle, hostFolder / (file + ".res.json"));
    }

    std::u16string driverName = W(model.driverName), driverFile = W(model.driverFile),
                   configFile = W(model.configFile), dataFile = W(model.dataFile), datatype = u"RAW";
    std::u16string deps;
    for (const auto& f : model.dependentFiles) deps += W(f) + u'\0';
    deps += u'\0';
    DRIVER_INFO_3W driver{};
    driver.cVersion = 3;
    driver.pName = driverName.data();
    driver.pDriverPath = driverFile.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    driver.pDependentFiles = deps.data();
    driver.pDefaultDataType = datatype.data();
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)))
        Fail("cannot install the driver \"" + model.driverName + "\"", GetLastError());

    // A file port's folder is made now, so that the first job finds it.
    std::u16string port16 = W(port);
    if (port.find(":\\") != std::string::npos) {
        fs::path target = qvp::MapPath(port16);
        if (!target.empty()) fs::create_directories(target.parent_path(), ec);
    }
    PRINTER_INFO_2W info{};
    info.pPrinterName = name16.data();
    info.pDriverName = driverName.data();
    info.pPortName = port16.data();
    info.pDatatype = datatype.data();
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    qvp::ScopedPrinter added(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    if (!added) Fail("cannot add the printer \"" + name + "\"", GetLastError());
    // As the spooler does, the driver is told of its new printer; a driver that cannot prepare it gets no
    // printer, rather than one whose data its plug-in never wrote.
    std::string error;
    const HRESULT initialized = qvp::SendPrinterEvent(name16, PRINTER_EVENT_INITIALIZE, 0, &error);
    if (FAILED(initialized) && initialized != E_NOTIMPL) {
        DeletePrinter(added.get());
        throw std::runtime_error("the driver could not set up the printer \"" + name + "\": " + error +
                                 "; nothing is installed");
    }
    std::cout << "installed printer \"" << name << "\" (driver \"" << model.driverName << "\", port " << port
              << ")\n";
    return 0;
}

int List()
{
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        Fail("cannot list the printers", GetLastError());
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        std::cout << qvp::ToUtf8(printers[i].pPrinterName) << "\tdriver: " << qvp::ToUtf8(printers[i].pDriverName)
                  << "\tport: " << qvp::ToUtf8(printers[i].pPortName) << "\n";
    return 0;
}

int Remove(const std::string& name)
{
    std::u16string name16 = W(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    qvp::ScopedPrinter printer;
    if (!OpenPrinterW(name16.c_str(), qvp::Out(printer), &defaults))
        Fail("cannot open the printer \"" + name + "\"", GetLastError());
    // The driver is told before the printer goes, while its plug-in can still open it; the printer is removed
    // whatever the driver answers, as the spooler removes it.
    std::string error;
    const HRESULT told = qvp::SendPrinterEvent(name16, PRINTER_EVENT_DELETE, 0, &error);
    if (FAILED(told) && told != E_NOTIMPL)
        std::cerr << "the driver could not forget the printer \"" << name << "\": " << error << "\n";
    if (!DeletePrinter(printer.get())) Fail("cannot remove the printer \"" + name + "\"", GetLastError());
    std::cout << "removed printer \"" << name << "\"\n";
    return 0;
}

int Run(const Args& args)
{
    if (args.empty()) throw UsageError("missing subcommand");
    if (args[0] == "add") return Add(args);
    if (args[0] == "list" && args.size() == 1) return List();
    if (args[0] == "remove" && args.size() == 2) return Remove(args[1]);
    throw UsageError("bad arguments");
}

Registration reg({"printer", "install, list and remove printers",
                  "usage: qvhost printer add NAME --model DIR [--core uni|ps | --variant NAME]\n"
                  "                          [--port PATH|HOST:PORT]\n"
                  "       qvhost printer list\n"
                  "       qvhost printer remove NAME\n"
                  "A model folder holds model.json, which names the driver, its files in order and the\n"
                  "plug-ins; installing copies them into the driver folder under the platform root, which\n"
                  "every driver shares: a model whose file would replace one that another installed driver\n"
                  "uses, with other content, is refused. A variant of the model (--variant) is one more\n"
                  "driver over its files, with description files of its own after the model's.\n"
                  "A port is a file path (Windows or host path) or HOST:PORT for raw TCP.\n",
                  Run});

}  // namespace
}  // namespace qvhost
