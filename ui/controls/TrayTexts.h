// Setting and tray-text helpers that controls, summaries and pages share: an exact option test, whether the
// sheet talks to the printer, the offset of pages without a finisher, and the texts of the paper the device
// query found in each tray ("PaperSize_Tray", "PaperDirection_Tray", "PaperType_Tray", "PaperColor_Tray"
// followed by the tray number). They only read settings.
#pragma once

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

// A custom size of a tray, "*Size:" then width and length in micrometres; false unless both are numbers from 0
// to 10 m with the colon before the comma.
bool ParseTraySize(const std::string& value, int64_t* width, int64_t* length);

}  // namespace Qvui
