/*
 * Builds and shows the numbered message boxes. Messages without inserts take their ids and style
 * from one table; the others collect names, limits or values through the base class and then
 * either call ShowPlain or assemble a CMessage, caption first and then the text piece by piece in
 * reading order. Conflict and change messages add one item line per record, and AddItemLine
 * silently drops features that are not to be named. Depending on the method, the result is the raw
 * button code, IsAccepted of that code, or a fixed true for boxes that only inform.
 */
#include "framework/constraints/CstMessages.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#include "framework/model/IDataMgr.h"
#include "framework/settings/CurrentUserRegAccess.h"
#include "framework/settings/CustomizeInfo.h"
#include "framework/util/DriverInfo.h"
#include "framework/util/TextConversion.h"
#include "win/sysinfo.h"

namespace Qvpf {

namespace {

// Where the shell keeps the answers of its "do not show again" boxes.
constexpr char16_t kDontShowAgainKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

// The messages without inserts, by number: caption and text ids and the style.
struct FixedMessage {
    // The N of the CCstMessage_N class that looks the row up.
    int number;
    DWORD caption;
    DWORD text;
    UINT style;
};
// Rows are found by number, not by position, so their order is free. Each number named in a
// QVPF_FIXED_SHOW line below needs a row here. For example, Show of CCstMessage_31 finds 4061 as
// caption, 4062 as text and an OK/Cancel box.
constexpr FixedMessage kFixedMessages[] = {
    {31, 4061, 4062, kStyleInfoOkCancel}, {44, 4113, 4114, kStyleInfoOkCancel}, {50, 4107, 4108, kStyleWarningOk},
    {51, 4109, 4110, kStyleWarningOk},    {68, 4043, 4044, kStyleWarningOk},    {70, 4045, 4046, kStyleWarningOk},
    {75, 4036, 4037, kStyleWarningOk},    {76, 4028, 4029, kStyleWarningOk},    {78, 4032, 4033, kStyleInfoOkCancel},
    {79, 4034, 4035, kStyleWarningOk},    {80, 4073, 4074, kStyleWarningOk},    {81, 4071, 4072, kStyleWarningOk},
    {87, 4047, 4048, kStyleWarningOk},    {104, 4119, 4120, kStyleWarningOk},   {106, 4144, 4145, kStyleWarningOk},
    {107, 4150, 4151, kStyleWarningOk},   {108, 4152, 4153, kStyleWarningOk},   {109, 4154, 4155, kStyleWarningOk},
    {110, 4156, 4157, kStyleWarningOk},   {111, 4148, 4149, kStyleWarningOk},   {112, 4166, 4167, kStyleWarningOk},
    {113, 4158, 4159, kStyleWarningOk},   {114, 4164, 4165, kStyleWarningOk},   {115, 4160, 4161, kStyleWarningOk},
    {116, 4162, 4163, kStyleWarningOk},   {117, 4168, 4169, kStyleWarningOk},
};

const FixedMessage& Fixed(int number)
{
    for (const FixedMessage& m : kFixedMessages)
        if (m.number == number) return m;
    // Static because the function returns a reference, which must outlive the call. A number
    // without a row gets ids and style of 0 and no error, so a forgotten row shows up only at run
    // time.
    static const FixedMessage none{};
    return none;
}

// Gives plain digits without grouping, with a minus sign for negative values.
std::u16string Decimal(long long value) { return Utf8ToWide(std::to_string(value)); }

// A whole decimal number at the start of a text (after blanks, with a sign); 0 when it starts with no digits.
long long LeadingNumber(const std::string& text)
{
    // strtoll sets errno only on overflow and never clears it, so an ERANGE left by an earlier
    // call would otherwise turn a valid number into 0.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    // An overflowing text gives 0 and not the clamped limit that strtoll returns. Text after the
    // digits is ignored: "64 bytes" gives 64.
    return errno == ERANGE ? 0 : value;
}

// Half the maximum, truncated toward zero.
std::u16string Half(const std::u16string& maximum) { return Decimal(LeadingNumber(WideToUtf8(maximum)) / 2); }

// Major version 6 is Windows Vista. A failed query counts as Vista or later, so the special case
// for older systems needs a positive answer.
bool IsVistaOrLater()
{
    OSVERSIONINFOW version{};
    // GetVersionExW fails unless the structure's size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof(version);
    return !GetVersionExW(&version) || version.dwMajorVersion >= 6;
}

// The first value of a description attribute as a decimal number (0 when it starts with no digits).
std::u16string GlobalNumber(IDataMgr* dataMgr, const std::string& key)
{
    std::string text;
    // A missing facade or a failed read ends as the text "0", so the insert is never empty.
    if (!dataMgr || FAILED(dataMgr->GetGlobalAttribute(key, &text))) text.clear();
    return Decimal(LeadingNumber(text));
}

// Searches only the first end entries, and end must not exceed the list's size. CCstMessage_07
// passes the index of the record at hand to find earlier ones: for Duplex, Tray, Duplex the third
// call has end 2, finds Duplex at 0 and skips the line, while the first call has end 0 and finds
// nothing.
bool HasFeature(const FeatureValueList& list, size_t end, const std::string& feature)
{
    for (size_t i = 0; i < end; ++i)
        if (list[i].feature == feature) return true;
    return false;
}

}  // namespace

// ---- Messages without inserts ------------------------------------------------------------------------------

#define QVPF_FIXED_SHOW(N)                                           \
    int CCstMessage_##N::Show()                                      \
    {                                                                \
        const FixedMessage& m = Fixed(N);                            \
        return ShowPlain(m.caption, m.text, m.style, MessageArgs{}); \
    }
// Each line defines the Show of one class from its table row. A new message without inserts needs
// a class declaration, a row and a line here.
QVPF_FIXED_SHOW(31)
QVPF_FIXED_SHOW(44)
QVPF_FIXED_SHOW(50)
QVPF_FIXED_SHOW(51)
QVPF_FIXED_SHOW(68)
QVPF_FIXED_SHOW(70)
QVPF_FIXED_SHOW(75)
QVPF_FIXED_SHOW(76)
QVPF_FIXED_SHOW(78)
QVPF_FIXED_SHOW(79)
QVPF_FIXED_SHOW(80)
QVPF_FIXED_SHOW(81)
QVPF_FIXED_SHOW(87)
QVPF_FIXED_SHOW(104)
QVPF_FIXED_SHOW(106)
QVPF_FIXED_SHOW(107)
QVPF_FIXED_SHOW(108)
QVPF_FIXED_SHOW(109)
QVPF_FIXED_SHOW(110)
QVPF_FIXED_SHOW(111)
QVPF_FIXED_SHOW(112)
QVPF_FIXED_SHOW(113)
QVPF_FIXED_SHOW(114)
QVPF_FIXED_SHOW(115)
QVPF_FIXED_SHOW(116)
QVPF_FIXED_SHOW(117)
#undef QVPF_FIXED_SHOW

// ---- Length and range messages -----------------------------------------------------------------------------

int CCstMessage_01::ShowWithArgs(std::u16string* label, const std::u16string& minimum, const std::u16string& maximum)
{
    // Stands in for a null label, so the code below can edit through one pointer. With a real
    // label the edits happen in the caller's string, which stays changed after the call.
    std::u16string empty;
    if (!label) label = &empty;
    // The limits are separate inserts, so a range already in the label would appear twice. With
    // limits 1 and 99, the label "Copies\n[1～99]" is cut to "Copies\n" and then becomes "Copies ".
    // The separator is the full-width tilde U+FF5E; a range written with an ASCII tilde is not
    // found.
    const std::u16string tag = u"[" + minimum + u"\uFF5E" + maximum + u"]";
    const size_t at = label->find(tag);
    // Erases from the tag to the end of the label, including anything that follows the tag.
    if (at != std::u16string::npos) label->erase(at);
    // Only the first line break is replaced; later ones stay.
    const size_t lineBreak = label->find(u'\n');
    if (lineBreak != std::u16string::npos) (*label)[lineBreak] = u' ';
    return ShowPlain(4030, 4031, kStyleWarningOk, {*label, minimum, maximum});
}

int CCstMessage_05::ShowWithArgs(const std::u16string& label)
{
    std::u16string minimum, maximum;
    // The result is ignored here and in the other length messages: without a "*MaxLength:" value
    // the maximum stays an empty insert and the box is shown all the same.
    GetLengthLimits(feature_, &minimum, &maximum);
    return ShowPlain(4125, 4126, kStyleWarningOk, {label, minimum, maximum});
}

int CCstMessage_24::Show()
{
    std::u16string name, minimum, maximum;
    GetFeatureDisplayName(feature_, &name);
    GetLengthLimits(feature_, &minimum, &maximum);
    // The fourth insert is half the maximum, rounded down: "255" gives 127. An empty maximum gives
    // "0".
    return ShowPlain(4016, 4017, kStyleWarningOk, {name, minimum, maximum, Half(maximum)});
}

bool CCstMessage_24_forRetrieveDocName::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    // Overriding the name lookup is enough to change the name insert, since the messages ask for
    // it through this virtual method. key_ selects one entry of a name that holds several.
    return KeyedDisplayName(feature, key_, name);
}

int CCstMessage_29::Show()
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    return ShowPlain(4018, 4019, kStyleWarningOk, {name, Decimal(number_)});
}

int CCstMessage_41::Show()
{
    std::u16string name, minimum, maximum;
    GetFeatureDisplayName(feature_, &name);
    GetLengthLimits(feature_, &minimum, &maximum);
    return ShowPlain(4067, 4068, kStyleWarningOk, {name, minimum, maximum});
}

int CCstMessage_48::Show()
{
    std::u16string minimum, maximum, formName;
    GetLengthLimits("FormFolder", &minimum, &maximum);
    // The null skips the minimum. Despite its name, formName receives the maximum length of
    // "FormName", not a form's name.
    GetLengthLimits("FormName", nullptr, &formName);
    // The order is that of the inserts: both folder limits, half the folder maximum, then the form
    // name's maximum.
    return ShowPlain(4069, 4070, kStyleWarningOk, {minimum, maximum, Half(maximum), formName});
}

int CCstMessage_54::Show()
{
    std::u16string name, minimum, maximum;
    GetFeatureDisplayName(feature_, &name);
    GetLengthLimits(feature_, &minimum, &maximum);
    return ShowPlain(4024, 4025, kStyleWarningOk, {name, minimum, maximum});
}

int CCstMessage_55::ShowWithArgs(const std::string& feature, int32_t number)
{
    std::u16string name, maximum;
    GetFeatureDisplayName(feature, &name);
    GetLengthLimits(feature, nullptr, &maximum);
    // The number comes before the maximum here, and no minimum is read.
    return ShowPlain(4026, 4027, kStyleWarningOk, {name, Decimal(number), maximum});
}

int CCstMessage_96::ShowWithArgs(const std::string& feature)
{
    std::u16string name, maximum;
    GetFeatureDisplayName(feature, &name);
    GetLengthLimits(feature, nullptr, &maximum);
    return ShowPlain(4095, 4096, kStyleWarningOk, {name, maximum});
}

int CCstMessage_119::Show()
{
    std::u16string name, minimum, maximum;
    GetFeatureDisplayName(feature_, &name);
    GetLengthLimits(feature_, &minimum, &maximum);
    return ShowPlain(4172, 4173, kStyleWarningOk, {name, minimum, maximum});
}

bool CCstMessage_119_forRetrieveDocName::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    return KeyedDisplayName(feature, key_, name);
}

// ---- Conflicts and changes ---------------------------------------------------------------------------------

bool CCstMessage_07::ShowConflict(const std::string& feature, const std::string& option,
                                  const FeatureValueList& targets)
{
    MessageArgs args;
    // Returns before any box is made when the feature may not be named, so false can mean either
    // that nothing was shown or that the user did not accept.
    if (!GetFeatureOptionTexts(feature, option, &args)) return false;
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4011);
    message.AddTextById(4012, args);
    // One line per feature: the first record of each.
    for (size_t i = 0; i < targets.size(); ++i)
        if (!HasFeature(targets, i, targets[i].feature)) AddItemLine(&message, targets[i].feature, targets[i].value);
    return IsAccepted(message.Show());
}

bool CCstMessage_07_forNullUserID::ShowWithArgs(const std::string& feature, const std::string& option)
{
    // Uses the caption and text of CCstMessage_07; only the item line, with the missing user ID
    // and its reason, is different.
    return ShowEmptyValueWarning(feature, option, 4011, 4012, "SecurePrintUserID", 4040);
}

bool CCstMessage_42_forNullMailboxNumber::ShowWithArgs(const std::string& feature, const std::string& option)
{
    return ShowEmptyValueWarning(feature, option, 4038, 4039, "MailboxNumber", 4041);
}

bool CCstMessage_42_forNullDocName::ShowWithArgs(DWORD labelId, const std::string& feature)
{
    // Both names are single entries picked by key, and failed lookups are not checked: they leave
    // an empty insert, and the box still appears.
    std::u16string kind, name;
    KeyedDisplayName(feature, "CMB_D005_RetrieveDocType", &kind);
    KeyedDisplayName("RetrieveDocName", "EDT_D005_RetrieveDocName", &name);
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4038);
    // The first insert is a string loaded by the caller's labelId, so the same text can serve
    // different labels.
    message.AddTextById(4039, {LoadText(labelId), kind});
    message.AddTextById(kItemLineId, {name, LoadText(4042)});
    return IsAccepted(message.Show());
}

// Assembles the question in two lists: the heading and the settings in conflict, then text 4015
// and the changes proposed. The feature being changed is left out of both lists because the
// heading already names it. Unlike CCstMessage_07, repeated features are not merged, so each
// record gives a line of its own.
bool CCstMessage_08::ShowWithArgs(const std::string& feature, const std::string& option,
                                  const FeatureValueList& targets, const FeatureValueList& solutions)
{
    MessageArgs args;
    if (!GetFeatureOptionTexts(feature, option, &args)) return false;
    CMessage message = MakeMessage(style_);
    message.LoadCaption(4013);
    message.AddTextById(4014, args);
    for (const FeatureValueEntry& target : targets)
        if (target.feature != feature) AddItemLine(&message, target.feature, target.value);
    message.AddTextById(4015, {});
    for (const FeatureValueEntry& solution : solutions)
        if (solution.feature != feature) AddItemLine(&message, solution.feature, solution.value);
    if (!IsVistaOrLater()) message.AddText(u"\n\n", {});
    // Display goes through the virtual DisplayMessage, so a subclass can show the finished message
    // in another way without rebuilding its text.
    return IsAccepted(DisplayMessage(&message));
}

int CCstMessage_08::DisplayMessage(CMessage* message) { return message ? message->Show() : 0; }

// Shows the message with a "do not show again" box where that is possible and copies the user's
// tick into the driver's own setting. The answer is stored under the printer's id, so silencing
// the warning for one printer leaves the others alone.
int CCstMessage_08_WithCheck::DisplayMessage(CMessage* message)
{
    if (!message) return 0;
    IDataMgr* dataMgr = GetDataMgr();
    std::u16string printerId;
    // Without a printer id there is no name to store the answer under, so the message is shown
    // plainly. The tests run left to right, which keeps GetPrinter from being called on a null
    // facade.
    if (!dataMgr || !GetPrinterId(dataMgr->GetPrinter(), &printerId) || printerId.empty()) return message->Show();
    // An administrator who locked the warnings on leaves the user no box to tick.
    if (CCustomizeInfo(dataMgr->GetDeviceModelMgr()).IsLockedTo("WarningDisplaying", "Show")) return message->Show();
    // A result of 1 skips the registry check below and is returned directly.
    const int result = message->ShowWithCheck(1, printerId);
    if (result != 1) {
        // The box was shown; a value under the printer's name means the user ticked it.
        std::u16string ticked;
        // The setting is changed only when the registry value can be read. The user's answer in
        // result is returned either way.
        if (CCurrentUserRegAccess(kDontShowAgainKey).GetString(printerId, &ticked))
            dataMgr->SetOption("WarningDisplaying", std::string("NotShow"));
    }
    return result;
}

bool CCstMessage_08_WithCheck::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    // Only the name is redirected to "Watermark". The value is still looked up for "wmName", so
    // the line reads as the watermark feature followed by the watermark's own name.
    return CCstMessage::GetFeatureDisplayName(feature == "wmName" ? std::string("Watermark") : feature, name);
}

// Ignores the option and the conflicting settings and lists only the proposed changes. The heading
// has no inserts, so the box appears even for a feature that is not to be named, where
// CCstMessage_08 would return false.
bool CCstMessage_118::ShowWithArgs(const std::string& feature, const std::string&, const FeatureValueList&,
                                   const FeatureValueList& solutions)
{
    CMessage message = MakeMessage(style118_);
    message.LoadCaption(4170);
    message.AddTextById(4171, {});
    for (const FeatureValueEntry& solution : solutions)
        if (solution.feature != feature) AddItemLine(&message, solution.feature, solution.value);
    if (!IsVistaOrLater()) message.AddText(u"\n\n", {});
    return IsAccepted(DisplayMessage(&message));
}

// Shows the records held by the object under the standard caption and text; callers with other
// texts use ShowWithArgs directly.
int CCstMessage_16::Show() { return ShowWithArgs(4127, 4128, records_); }

bool CCstMessage_16::ShowConflict(const std::string& feature, const std::string& option,
                                  const FeatureValueList& records)
{
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4127);
    message.AddTextById(4128, {});
    // A record is skipped only if both feature and option match the change. For a change to Duplex
    // "On", a record Duplex "On" is dropped, but Duplex "Off" is still listed.
    for (const FeatureValueEntry& record : records)
        if (record.feature != feature || record.value != option) AddItemLine(&message, record.feature, record.value);
    // The button is ignored: this box informs and cannot refuse the change.
    message.Show();
    return true;
}

int CCstMessage_16::ShowWithArgs(DWORD captionId, DWORD textId, const FeatureValueList& records)
{
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(captionId);
    message.AddTextById(textId, {});
    // Lists every record without filtering; an empty list leaves just the text.
    for (const FeatureValueEntry& record : records) AddItemLine(&message, record.feature, record.value);
    return message.Show();
}

bool CCstMessage_16::GetFeatureDisplayName(const std::string& feature, std::u16string* name)
{
    // Applies to the lists of CCstMessage_34 and CCstMessage_35 as well, because they show
    // themselves through an object of this class.
    return CCstMessage::GetFeatureDisplayName(feature == "wmName" ? std::string("Watermark") : feature, name);
}

int CCstMessage_25::ShowWithArgs(DWORD captionId, DWORD textId, const std::string& feature, const std::string& option,
                                 const FeatureValueList& records)
{
    MessageArgs args;
    // Here 0 means that no box was shown.
    if (!GetFeatureOptionTexts(feature, option, &args)) return 0;
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(captionId);
    message.AddTextById(textId, args);
    for (const FeatureValueEntry& record : records) AddItemLine(&message, record.feature, record.value);
    return message.Show();
}

int CCstMessage_25::ShowWithArgs(const std::string& feature, const std::string& option,
                                 const FeatureValueList& records)
{
    // Same layout with the message's standard ids; the longer overload does the work.
    return ShowWithArgs(4129, 4132, feature, option, records);
}

int CCstMessage_26::ShowWithArgs(const std::string& feature, const std::string& option,
                                 const FeatureValueList& records)
{
    // Borrows the layout of CCstMessage_25 with other ids, through a temporary object that shares
    // this one's facade, string source and owner window. With std::nothrow a failed allocation
    // gives null, which is reported as kMessageNotMade so that it differs from a button result.
    std::unique_ptr<CCstMessage_25> inner(new (std::nothrow)
                                              CCstMessage_25(GetDataMgr(), GetStringSource(), GetOwnerWindow()));
    if (!inner) return kMessageNotMade;
    return inner->ShowWithArgs(4133, 4134, feature, option, records);
}

int CCstMessage_34::ShowWithArgs(const FeatureValueList& records)
{
    // The temporary object does the name lookups too, so its overrides apply to the lines and not
    // those of this class.
    std::unique_ptr<CCstMessage_16> inner(new (std::nothrow)
                                              CCstMessage_16(GetDataMgr(), GetStringSource(), GetOwnerWindow()));
    if (!inner) return kMessageNotMade;
    return inner->ShowWithArgs(4135, 4136, records);
}

int CCstMessage_35::ShowWithArgs(const FeatureValueList& records)
{
    std::unique_ptr<CCstMessage_16> inner(new (std::nothrow)
                                              CCstMessage_16(GetDataMgr(), GetStringSource(), GetOwnerWindow()));
    if (!inner) return kMessageNotMade;
    // Differs from CCstMessage_34 only in its caption and text ids.
    return inner->ShowWithArgs(4137, 4138, records);
}

// ---- Messages with texts of their callers ------------------------------------------------------------------

int CCstMessage_10::ShowWithArgs(DWORD captionId, DWORD textId)
{
    // The ids come from the caller, but the single insert and the style were fixed when the object
    // was made.
    return ShowPlain(captionId, textId, style_, {argument_});
}

int CCstMessage_30::Show()
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    // The value passes through ShownValue because it goes in as an insert directly, without the
    // masking that item lines get.
    return ShowPlain(4020, 4021, kStyleInfoOkCancel, {name, ShownValue(feature_, text_)});
}

int CCstMessage_32::ShowWithArgs(DWORD captionId, DWORD textId)
{
    return ShowPlain(captionId, textId, kStyleWarningOk, {});
}

int CCstMessage_36::Show()
{
    std::u16string value;
    // A failed read is treated as an empty value, so the question is still asked.
    if (!GetDataMgr() || FAILED(GetDataMgr()->GetOption(feature_, &value))) value.clear();
    // The masking happens here and not in ShowWithArgs, which shows the text it is given
    // unchanged.
    return ShowWithArgs(ShownValue(feature_, value));
}

int CCstMessage_36::ShowWithArgs(const std::u16string& text)
{
    return ShowPlain(4022, 4023, kStyleInfoOkCancel, {text});
}

int CCstMessage_57::Show()
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    return ShowPlain(4099, 4105, kStyleWarningOk, {name, ShownValue(feature_, text_)});
}

bool CCstMessage_59::ShowSolutions(const FeatureValueList& records)
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    // Masked once and used in both places below, in the opening text and in the closing question
    // after the list.
    const std::u16string text = ShownValue(feature_, text_);
    CMessage message = MakeMessage(kStyleInfoOkCancel);
    message.LoadCaption(4139);
    message.AddTextById(4140, {name, text});
    for (const FeatureValueEntry& record : records) AddItemLine(&message, record.feature, record.value);
    message.AddTextById(4141, {text});
    return IsAccepted(message.Show());
}

bool CCstMessage_60::ShowSolutions(const FeatureValueList& records)
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4142);
    message.AddTextById(4143, {name, ShownValue(feature_, text_)});
    for (const FeatureValueEntry& record : records) AddItemLine(&message, record.feature, record.value);
    message.Show();
    // True whichever way the box was closed, since it offers only OK.
    return true;
}

bool CCstMessage_61::ShowSolutions(const FeatureValueList& records)
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4146);
    message.AddTextById(4147, {name, ShownValue(feature_, text_)});
    for (const FeatureValueEntry& record : records) AddItemLine(&message, record.feature, record.value);
    // As in CCstMessage_60, the button has no effect on the answer.
    message.Show();
    return true;
}

int CCstMessage_86::ShowWithArgs(const std::string& feature, const std::u16string& text1, const std::u16string& text2)
{
    std::u16string name;
    GetFeatureDisplayName(feature, &name);
    CMessage message = MakeMessage(kStyleWarningOk);
    message.LoadCaption(4097);
    message.AddTextById(4098, {name});
    // The line takes the caller's two texts as they are, with no lookup of a feature or option, so
    // it cannot be dropped like an ordinary item line.
    message.AddTextById(kItemLineId, {text1, text2});
    return message.Show();
}

int CCstMessage_90::ShowWithArgs(DWORD captionId, DWORD textId)
{
    std::u16string name;
    GetFeatureDisplayName(feature_, &name);
    return ShowPlain(captionId, textId, kStyleWarningOk, {name});
}

int CCstMessage_94::ShowWithArgs(DWORD captionId, DWORD textId)
{
    // Returns the raw button code. Yes and No are both nonzero in Windows, so callers must compare
    // the code and not test it as a truth value.
    return ShowPlain(captionId, textId, kStyleInfoYesNo, {});
}

int CCstMessage_97::ShowWithArgs(DWORD captionId, DWORD textId, const std::u16string& text)
{
    return ShowPlain(captionId, textId, kStyleInfoYesNo, {text});
}

int CCstMessage_98::ShowWithArgs(const std::u16string& text)
{
    return ShowPlain(4077, 4078, kStyleWarningOk, {text});
}

int CCstMessage_102::ShowWithArgs(DWORD captionId, DWORD textId)
{
    return ShowPlain(captionId, textId, kStyleInfoOkCancel, {});
}

// ---- Custom forms ------------------------------------------------------------------------------------------

bool CCstMessage_99::ShowConflict(const std::string&, const std::string&, const FeatureValueList&)
{
    // The insert is the limit for common forms, or "0" if the description has none. Accepting or
    // declining the box decides the result.
    return IsAccepted(ShowPlain(4079, 4080, kStyleInfoOkCancel, {GlobalNumber(GetDataMgr(), "*MaxCommonForm:")}));
}

bool CCstMessage_100::ShowConflict(const std::string& feature, const std::string& option, const FeatureValueList&)
{
    // When the change is to "ShareCustomForm" itself, the option is the value being asked for and
    // decides the limit; for any other feature the current setting is read over it.
    std::string sharing = option;
    if (feature != "ShareCustomForm" &&
        (!GetDataMgr() || FAILED(GetDataMgr()->GetOption("ShareCustomForm", &sharing))))
        return false;
    // Only the exact value "Off" selects the local limit; every other value, even an empty one,
    // selects the common limit.
    const char* key = sharing == "Off" ? "*MaxLocalForm:" : "*MaxCommonForm:";
    ShowPlain(4081, 4082, kStyleWarningOk, {GlobalNumber(GetDataMgr(), key)});
    // True means that the box was shown; false comes only from the failed read above.
    return true;
}

}  // namespace Qvpf
