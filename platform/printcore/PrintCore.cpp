#include "qvplatform/PrintCore.h"

#include "CoreHelper.h"
#include "qvplatform/Platform.h"

namespace qvp {

using printcore::CoreState;

PrintCore::PrintCore(std::shared_ptr<CoreState> state) : state_(std::move(state)) {}
PrintCore::~PrintCore() = default;

std::shared_ptr<PrintCore> PrintCore::Open(CoreKind kind, std::u16string_view path, const DEVMODEW* devmode,
                                           DWORD devmodeSize, WORD plugInExtra, std::string* error)
{
    try {
        // Host paths are taken as they are; Windows paths wait for the platform's path mapping.
        std::string host = ToUtf8(path);
        if (host.empty() || host[0] != '/')
            throw printcore::DescriptionError(host + ": not a host path (Windows paths are not mapped yet)");
        auto state = std::make_shared<CoreState>();
        state->model = kind == CoreKind::Unidrv ? printcore::ReadGpd(host) : printcore::ReadPpd(host);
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

CoreKind PrintCore::Kind() const { return state_->model->kind; }

WORD PrintCore::CoreExtraSize() const { return printcore::CorePartSize(*state_->model); }

PDEVMODEW PrintCore::Devmode() const { return state_->Current(); }

DWORD PrintCore::DevmodeSize() const { return static_cast<DWORD>(state_->devmode.size()); }

std::vector<BYTE> PrintCore::DefaultDevmode(std::u16string_view deviceName, WORD plugInExtra) const
{
    return printcore::MakeDefaultDevmode(*state_->model, deviceName, plugInExtra);
}

std::vector<BYTE> PrintCore::ConvertDevmode(const DEVMODEW* devmode, DWORD devmodeSize, WORD plugInExtra) const
{
    return printcore::ConvertDevmode(*state_->model, devmode, devmodeSize, plugInExtra);
}

IPrintCoreHelperUni* PrintCore::CreateUniHelper()
{
    return Kind() == CoreKind::Unidrv ? printcore::NewUniHelper(state_) : nullptr;
}

IPrintCoreHelperPS* PrintCore::CreatePSHelper()
{
    return Kind() == CoreKind::PostScript ? printcore::NewPsHelper(state_) : nullptr;
}

IPrintCoreUI2* PrintCore::CreateCoreUI() { return printcore::NewCoreUI(state_); }

POEMUIOBJ PrintCore::UIObject() const { return &state_->uiObject; }

}  // namespace qvp
