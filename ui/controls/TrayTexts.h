// Setting and tray-text helpers that controls, summaries and pages share: an exact option test, whether the
// sheet talks to the printer, the offset of pages without a finisher, and the texts of the paper the device
// query found in each tray ("PaperSize_Tray", "PaperDirection_Tray", "PaperType_Tray", "PaperColor_Tray"
// followed by the tray number). They only read settings.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

// Whether the feature's current option is exactly the option; false when it cannot be read.
bool IsOptionSelected(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option);
// The feature that switches bidirectional communication for the feature set; false for other feature sets.
bool GetBidiFeatureName(Qvpf::IDataMgr* dataMgr, std::string* feature);
// Off in a protected browser process; else whether the feature set's communication feature is "On".
bool IsBidiCommunicationEnabled(Qvpf::IDataMgr* dataMgr);
// The number appended to the tray settings' names for a tray position, by "TrayComposition".
int GetTrayNumber(Qvpf::IDataMgr* dataMgr, int position);
// The move, in dialog units ({0, dy}, positive upwards), of controls on a printer without a finisher; false when
// nothing moves (or the printer speaks "RKQ").
bool GetFinisherlessOffset(Qvpf::IDataMgr* dataMgr, POINT* offset);
// The user's name of a custom paper option ("<option>_CustomName"); false when it is unread or empty.
bool GetCustomPaperName(Qvpf::IDataMgr* dataMgr, const std::string& option, std::u16string* name);
// Removes the last part enclosed in the delimiter pair of the description string, and one blank before it; in
// mode 1 only when that part names a paper weight.
void StripDelimitedPart(std::u16string* text, DWORD delimiterId, Qvpf::IDataMgr* dataMgr, int mode);
// The short paper-size names that more than one tray reports, sorted, each between two "|".
void GetDuplicateTrayPaperNames(std::u16string* names, Qvpf::IDataMgr* dataMgr);
// The texts of a tray setting; false, and an empty text, when the setting gives none.
bool GetTrayPaperSizeName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr,
                          const std::u16string& duplicates);
bool GetTrayPaperDirectionName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr);
bool GetTrayPaperTypeName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr);
bool GetTrayPaperColorName(const std::string& setting, std::u16string* text, Qvpf::IDataMgr* dataMgr);

// The text of a paper type or colour option: the user's name of a custom option, else its display name without
// the weight part when asked; false, and an empty text, when it has no name or it is "unknown".
bool GetPaperOptionText(Qvpf::IDataMgr* dataMgr, const std::string& feature, const std::string& option,
                        bool stripWeight, std::u16string* text);
// The name a paper size shows: the full name when its short form (without the last bracket part) is one of the
// duplicate names, else the short form.
std::u16string PickPaperSizeName(Qvpf::IDataMgr* dataMgr, const std::u16string& fullName,
                                 const std::u16string& duplicates);
// A custom size in micrometres in the model's default unit: "210x297mm", or inches with one (truncated) decimal
// and the inch mark; false when the default unit cannot be read.
bool FormatCustomPaperSize(Qvpf::IDataMgr* dataMgr, int64_t width, int64_t length, std::u16string* text);
// A custom size of a tray, "*Size:" then width and length in micrometres; false unless both are numbers from 0
// to 10 m with the colon before the comma.
bool ParseTraySize(const std::string& value, int64_t* width, int64_t* length);

}  // namespace Qvui
