#include "qvplatform/PrintCore.h"

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "CoreHelper.h"
#include "FontSubstitutions.h"
#include "qvplatform/Platform.h"

namespace qvp {

using printcore::CoreState;

PrintCore::PrintCore(std::shared_ptr<CoreState> state) : state_(std::move(state)) {}
PrintCore::~PrintCore() = default;

namespace {

// Descriptions already read, by kind and path, with the text they were read from. Windows' core keeps a loaded
// driver's description while the driver is in use; here each question opens the core anew (DeviceCapabilitiesW
// and the DEVMODE calls), and reading a description costs most of such a question. A description is taken again
// only when its file holds the very same text; one that includes other files is read each time, as a change
// there would not show in its own text.
struct ReadModels {
    std::mutex lock;
    struct Entry {
        std::string text;
        std::shared_ptr<const printcore::CoreModel> model;
    };
    std::map<std::pair<CoreKind, std::string>, Entry> entries;
};
constexpr size_t kMaxReadModels = 16;
constexpr std::streamsize kMaxKeptText = 16 << 20;

ReadModels& Models()
{
    static auto* m = new ReadModels;  // used while other libraries' statics go, so never destroyed
    return *m;
}

std::shared_ptr<const printcore::CoreModel> ReadModel(CoreKind kind, const std::string& host)
{
    auto read = [&] { return kind == CoreKind::Unidrv ? printcore::ReadGpd(host) : printcore::ReadPpd(host); };
    std::ifstream in(host, std::ios::binary);
    std::string text;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || size > kMaxKeptText) return read();
        text.resize(size_t(size));
        in.seekg(0);
        if (!in.read(text.data(), std::streamsize(size))) return read();
    }
    if (!in || text.find("*Include") != std::string::npos) return read();
    ReadModels& m = Models();
    const auto key = std::make_pair(kind, host);
    {
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.entries.find(key);
        if (it != m.entries.end() && it->second.text == text) return it->second.model;
    }
    auto model = read();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.entries.size() >= kMaxReadModels && !m.entries.count(key)) m.entries.erase(m.entries.begin());
    m.entries[key] = {std::move(text), model};
    return model;
}

}  // namespace

// Windows: the core reads its GPD/PPD when a printer's driver is loaded. Differs: errors come back as text
// ("file:line: problem") instead of a failed driver load.
std::shared_ptr<PrintCore> PrintCore::Open(CoreKind kind, std::u16string_view path, const DEVMODEW* devmode,
                                           DWORD devmodeSize, WORD plugInExtra, std::string* error)
{
    try {
        std::string host = MapPath(path);
        if (host.empty()) throw printcore::DescriptionError(ToUtf8(path) + ":0: not a path this platform can open");
        auto state = std::make_shared<CoreState>();
        state->model = ReadModel(kind, host);
        if (devmode) {
            state->devmode = printcore::ConvertDevmode(*state->model, devmode, devmodeSize, plugInExtra);
            if (state->devmode.empty()) throw std::invalid_argument("the DEVMODE given is malformed");
        } else {
            state->devmode = printcore::MakeDefaultDevmode(*state->model, u"", plugInExtra);
        }
        if (error) error->clear();
        return std::shared_ptr<PrintCore>(new PrintCore(std::move(state)));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// Which core this is: Unidrv over a GPD or PostScript over a PPD.
CoreKind PrintCore::Kind() const { return state_->model->kind; }

// Windows: the PostScript core keeps its font substitution table with the printer; same here, in printer data.
void PrintCore::KeepFontSubstitutionsIn(HANDLE printer)
{
    if (state_->model->kind != CoreKind::PostScript || !printer) return;
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    state_->fontSubstitutions = printcore::ReadFontSubstitutions(printer);
    state_->substitutionPrinter = printer;
}

// Windows: the device fonts a printer's DC enumerates come from its driver; here from its description.
std::vector<std::u16string> PrintCore::DeviceFonts() const
{
    std::vector<std::u16string> fonts;
    for (const auto& name : state_->model->deviceFonts) fonts.push_back(ToUtf16(name));
    return fonts;
}

// Windows: the core's private DEVMODE size; our own layout (win/printcore.h), so the size differs.
WORD PrintCore::CoreExtraSize() const { return printcore::CorePartSize(*state_->model); }

// Windows: the DEVMODE the core works on for the current document or printer; same here.
PDEVMODEW PrintCore::Devmode() const { return state_->Current(); }

// Its size in bytes: dmSize + dmDriverExtra.
DWORD PrintCore::DevmodeSize() const { return static_cast<DWORD>(state_->devmode.size()); }

// Windows: the core's default DEVMODE (DevMode with OEMDM_DEFAULT); public fields from the description's defaults.
std::vector<BYTE> PrintCore::DefaultDevmode(std::u16string_view deviceName, WORD plugInExtra) const
{
    return printcore::MakeDefaultDevmode(*state_->model, deviceName, plugInExtra);
}

// Windows: the core's validation and merge of a caller's DEVMODE; public fields set in dmFields win over the
// options they stand for, as the core keeps both in step.
std::string PrintCore::DevmodeSizeFault(const DEVMODEW* devmode, DWORD devmodeSize)
{
    return printcore::MalformedReason(devmode, devmodeSize);
}

std::vector<BYTE> PrintCore::ConvertDevmode(const DEVMODEW* devmode, DWORD devmodeSize, WORD plugInExtra) const
{
    return printcore::ConvertDevmode(*state_->model, devmode, devmodeSize, plugInExtra);
}

// Windows: the core's DEVMODE grows by the plug-ins' parts once they said their sizes; same.
bool PrintCore::ResetDevmode(const DEVMODEW* devmode, DWORD devmodeSize, WORD plugInExtra)
{
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    std::vector<BYTE> converted = printcore::ConvertDevmode(*state_->model, devmode, devmodeSize, plugInExtra);
    if (converted.empty()) return false;
    state_->devmode = std::move(converted);
    return true;
}

// Windows: the helper that the Unidrv core publishes to its plug-ins; same, null under the PostScript core.
IPrintCoreHelperUni* PrintCore::CreateUniHelper()
{
    return Kind() == CoreKind::Unidrv ? printcore::NewUniHelper(state_) : nullptr;
}

// Windows: the helper that the PostScript core publishes; same, null under the Unidrv core.
IPrintCoreHelperPS* PrintCore::CreatePSHelper()
{
    return Kind() == CoreKind::PostScript ? printcore::NewPsHelper(state_) : nullptr;
}

// Windows: the user-interface helper that both cores publish to UI plug-ins; same.
IPrintCoreUI2* PrintCore::CreateCoreUI() { return printcore::NewCoreUI(state_); }

// Windows: the core's user-interface object that UI plug-ins pass back; one per core here.
POEMUIOBJ PrintCore::UIObject() const { return &state_->uiObject; }

// Windows: the Unidrv core sizes its surface from the selected PaperSize, Resolution and Orientation options;
// same, read from the core's part of the current DEVMODE.
bool PrintCore::PageSetup(SIZE* paperMicrons, POINT* dpi, bool* landscape, RECT* printableMicrons) const
{
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    const printcore::CoreModel& model = *state_->model;
    printcore::Selection sel;
    if (!printcore::ReadSelection(model, state_->Current(), DevmodeSize(), &sel)) return false;
    bool havePaper = false, haveDpi = false;
    *landscape = false;
    for (size_t i = 0; i < model.features.size(); ++i) {
        const printcore::CoreFeature& f = model.features[i];
        if (f.valueFeature || sel.slots[i] >= f.options.size()) continue;
        const printcore::CoreOption& o = f.options[sel.slots[i]];
        if (f.field == printcore::PublicField::PaperSize && o.hasPaper) {
            *paperMicrons = o.paper;
            // The model keeps the area measured up from the lower edge; the surface counts down from the top.
            if (printableMicrons)
                *printableMicrons = {o.imageable.left, o.paper.cy - o.imageable.top, o.imageable.right,
                                     o.paper.cy - o.imageable.bottom};
            havePaper = true;
        } else if (f.field == printcore::PublicField::PrintQuality && o.hasPublic && o.publicValue > 0) {
            *dpi = {static_cast<LONG>(o.publicValue),
                    static_cast<LONG>(o.publicValue2 > 0 ? o.publicValue2 : o.publicValue)};
            haveDpi = true;
        } else if (f.field == printcore::PublicField::Orientation && o.hasPublic) {
            *landscape = o.publicValue == DMORIENT_LANDSCAPE;
        }
    }
    return havePaper && haveDpi;
}

}  // namespace qvp
