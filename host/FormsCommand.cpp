// "qvhost forms": the custom form database of an installed printer's model, through the same classes the
// drivers use: the spooler's forms every user shares ("common") and the current user's own ("local").
// Sizes are thousandths of a millimetre.
#include <iostream>
#include <string>
#include <vector>

#include "framework/features/Feature_PaperSize.h"
#include "framework/features/Form.h"
#include "framework/util/TextConversion.h"
#include "host/Command.h"
#include "host/CommandLine.h"
#include "host/PrinterDescription.h"
#include "qvplatform/Spooler.h"
#include "win/error.h"

namespace qvhost {
namespace {

// Anything but the common store type is named "local"; Run passes one of the two.
const char* StoreName(DWORD storeType) { return storeType == Qvpf::FormStoreType_Common ? "common" : "local"; }

// Prints one line per form: store, keyword, quoted name, then width and length. A sheet of 210 by
// 297 mm ends in "210000 x 297000".
int List(Qvpf::CForm& forms)
{
    std::vector<Qvpf::FormRecord> records;
    forms.EnumForms(&records, Qvpf::kEnumCommonForms | Qvpf::kEnumLocalForms, false);
    for (const auto& r : records)
        std::cout << StoreName(r.storeType) << " " << r.internalName << " \"" << Qvpf::WideToUtf8(r.formName) << "\" "
                  << r.width << " x " << r.length << "\n";
    return 0;
}

// Whether the printer would show a form of that size: within its model's custom-size limits, and a sheet that
// the spooler keeps and a DEVMODE's paper fields can name. False with the limits on stderr.
bool IsShownSize(Qvpf::IDeviceModelMgr& manager, int width, int length)
{
    // The limits come first because a model without them shows no custom form at all, whatever its
    // size. Each failed test prints its own reason, so the caller adds no message.
    Qvpf::FormSizeLimits limits;
    if (!Qvpf::ReadFormSizeLimits(&manager, &limits)) {
        std::cerr << "the printer's model gives no size limits for custom forms (\"*MinValue:\" and \"*MaxValue:\" of"
                     " CustomPageWidth and CustomPageLength), so the printer shows none\n";
        return false;
    }
    if (!limits.Contains(width, length)) {
        std::cerr << "the printer's model shows forms " << limits.minWidth << " to " << limits.maxWidth
                  << " wide and " << limits.minLength << " to " << limits.maxLength << " long; " << width << " x "
                  << length << " is not among them\n";
        return false;
    }
    // A separate test, because a size within the model's limits may still lie outside what a form
    // can hold. Both bounds are allowed values.
    if (width < qvp::kMinFormSide || width > qvp::kMaxFormSide || length < qvp::kMinFormSide ||
        length > qvp::kMaxFormSide) {
        std::cerr << "a form's sides lie between " << qvp::kMinFormSide << " and " << qvp::kMaxFormSide
                  << " (what the spooler keeps and a DEVMODE's paper fields name); " << width << " x " << length
                  << " is not such a form\n";
        return false;
    }
    return true;
}

// Tests the name, its use, the size and the number of forms, in that order, before anything is
// stored; the first failed test prints its message and returns 1. Success prints nothing.
int Add(Qvpf::IDeviceModelMgr& manager, Qvpf::CForm& forms, DWORD storeType, const std::u16string& name, int width,
        int length)
{
    const char* store = StoreName(storeType);
    if (!Qvpf::IsValidFormName(name)) {
        std::cerr << "a form name has 1 to " << Qvpf::kMaxFormNameLength << " characters\n";
        return 1;
    }
    DWORD flags = 0;
    // The question is put for the chosen store type, the one the form would be added to.
    if (forms.IsNameUsed(name, storeType, &flags)) {
        std::cerr << "there is a " << store << " form named \"" << Qvpf::WideToUtf8(name) << "\" already\n";
        return 1;
    }
    if (!IsShownSize(manager, width, length)) return 1;
    Qvpf::CAbstractForm* target = forms.GetStore(storeType);
    // Counts the forms of the chosen store, since the maximum below belongs to that store too.
    const int count = storeType == Qvpf::FormStoreType_Common ? forms.CountCommonForms() : forms.CountLocalForms();
    // A missing store is treated as one that allows 0 forms. With a maximum of 10, a count of 9
    // lets the tenth form in and a count of 10 is refused.
    if (!target || count >= target->GetMaxForms()) {
        std::cerr << "the printer's model allows " << (target ? target->GetMaxForms() : 0) << " " << store
                  << " forms, and " << count << " are defined\n";
        return 1;
    }
    Qvpf::FormRecord record;
    record.storeType = storeType;
    record.formName = name;
    record.width = width;
    record.length = length;
    // The area spans the whole sheet, without margins: a form 100000 wide and 150000 long gets {0,
    // 150000, 100000, 0}.
    record.area = {0, length, width, 0};
    // FORM_USER marks a form defined by a user, as opposed to one built into the spooler or
    // belonging to a printer. It is set for local forms as well.
    record.spoolerFlags = FORM_USER;
    if (!forms.AddForm(record)) {
        std::cerr << "the " << store << " form could not be added (error " << GetLastError() << ")\n";
        return 1;
    }
    return 0;
}

int Delete(Qvpf::CForm& forms, DWORD storeType, const std::u16string& name)
{
    // GetForm fills this record from the store, and the same record then goes to CheckForm and
    // DeleteForm, so the form that is checked is the one deleted.
    Qvpf::FormRecord record;
    if (!forms.GetForm(name, storeType, &record)) {
        std::cerr << "the printer shows no " << StoreName(storeType) << " form named \"" << Qvpf::WideToUtf8(name)
                  << "\"\n";
        return 1;
    }
    // Common forms are shared, and some of them may not be changed by the user, so these need the
    // extra check; a local form goes straight to deletion.
    if (storeType == Qvpf::FormStoreType_Common && !forms.CheckForm(record, Qvpf::kFormEditPurpose)) {
        std::cerr << "\"" << Qvpf::WideToUtf8(name) << "\" is not a form the user may change\n";
        return 1;
    }
    if (!forms.DeleteForm(record)) {
        std::cerr << "the form could not be deleted (error " << GetLastError() << ")\n";
        return 1;
    }
    return 0;
}

int Run(const Args& all)
{
    bool common = false;
    // The flag is taken out wherever it stands, so the operands keep fixed places: "P add X 100
    // 200 --common" leaves five arguments, with the name at 2, the width at 3 and the length at 4.
    Args args = OptionReader().Flag("--common", &common).Read(all, 0, Placement::Anywhere);
    if (args.size() < 2) throw UsageError("forms needs a printer name and list, add or delete");
    const std::string& action = args[1];
    int width = 0, length = 0;
    if (action == "list") {
        // The option is refused here because list shows both stores anyway.
        if (args.size() != 2 || common) throw UsageError("forms list takes no operands or options");
    } else if (action == "add") {
        if (args.size() != 5) throw UsageError("forms add needs NAME WIDTH LENGTH");
        // The upper bound is the largest 32-bit signed int, so the value fits width. This is a
        // check of the number alone; whether the printer would show such a size is decided later
        // in IsShownSize.
        width = ReadNumber(args[3], "width", 1, 2147483647);
        length = ReadNumber(args[4], "length", 1, 2147483647);
    } else if (action == "delete") {
        if (args.size() != 3) throw UsageError("forms delete needs NAME");
    } else {
        throw UsageError("unknown forms action \"" + action + "\"");
    }
    // Without the option, add and delete work on the current user's own forms.
    const DWORD storeType = common ? Qvpf::FormStoreType_Common : Qvpf::FormStoreType_Local;
    return WithPrinterManager(args[0], [&](Qvpf::CDeviceModelMgr& manager, Qvpf::CDeviceDescription_PlugIn*) {
        Qvpf::CForm* forms = Qvpf::CForm::GetInstance(&manager);
        if (action == "list") return List(*forms);
        // Read after list has returned, because list comes with two arguments and has no args[2];
        // for add and delete the size checks above guarantee it.
        const std::u16string name = Qvpf::Utf8ToWide(args[2]);
        return action == "add" ? Add(manager, *forms, storeType, name, width, length)
                               : Delete(*forms, storeType, name);
    });
}

Registration reg({"forms", "list, add and delete a printer's custom forms",
                  "usage: qvhost forms PRINTER list\n"
                  "       qvhost forms PRINTER add NAME WIDTH LENGTH [--common]\n"
                  "       qvhost forms PRINTER delete NAME [--common]\n"
                  "  list: the common forms (the spooler's, shared by every user) the printer's model shows, then\n"
                  "  the current user's local forms, each with its keyword, name, width and length\n"
                  "  add, delete: a local form, or with --common a common one (which needs the right to change\n"
                  "  the spooler's forms); sizes are thousandths of a millimetre. A form is added only when the\n"
                  "  printer would show it: its name is not stored yet and its size lies within the model's\n"
                  "  custom-size limits\n",
                  Run});

}  // namespace
}  // namespace qvhost
