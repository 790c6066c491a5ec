// The font substitution table: for each TrueType font of the screen, the printer-resident font the printer
// uses in its place, or none. CFontSubstitute is the common base of the two variants, chosen by the core in
// use (CreateFontSubstitute):
//   CFontSubstitutePS   the table lives in the PostScript core and is read and written through the data
//                       manager's font-substitution operations; the choices are the printer's device fonts,
//                       as an information context of the printer (CreateICW) enumerates them.
//   CFontSubstituteUni  the table belongs to the object and is kept in printer data "FontSubTable" (pairs
//                       of zero-terminated UTF-16LE strings, the face name and the printer font's
//                       "*QFMName:", in face-name order, ended by one more zero) with its byte count in
//                       "FontSubTableSize"; the choices are the display names of the description's
//                       "*DeviceFont:" entries.
// The do-not-substitute choice is shown with the display name of the pseudo-feature "DontSubstiture"; that
// text stands for "no substitution" in every operation.
//
// Ownership: the data manager and the printer handle are borrowed and must outlive the object; it owns its
// screen device context (the PostScript variant also its printer information context). Threads: none; one
// object per dialog or event on the caller's thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/model/IDataMgr.h"
#include "win/types.h"

namespace Qvpf {

using FontSubstitutionTable = std::map<std::u16string, std::u16string>;

class CFontSubstitute {
public:
    CFontSubstitute(IDataMgr* dataMgr, HANDLE printer);
    virtual ~CFontSubstitute();
    CFontSubstitute(const CFontSubstitute&) = delete;
    CFontSubstitute& operator=(const CFontSubstitute&) = delete;

    // Replaces the list with the do-not-substitute text and the printer fonts. Base: 0, no output.
    virtual HRESULT GetPrinterFontChoices(std::vector<std::u16string>* choices);
    // Puts the screen fonts ahead of what the list holds; E_FAIL when there are none.
    virtual HRESULT GetScreenFonts(std::vector<std::u16string>* fonts);
    // The face's printer font (or the do-not-substitute text). Base: 0, no output.
    virtual HRESULT GetSubstitute(const std::u16string& face, std::u16string* font);
    // Sets the face's printer font; the do-not-substitute text removes the substitution. Base: 0.
    virtual HRESULT SetSubstitute(const std::u16string& face, const std::u16string& font);
    // Makes the table last beyond the object. Base: true, nothing done.
    virtual bool SaveTable();
    // Fills the table from what was saved. Base: nothing.
    virtual void ReadStoredTable();
    // Replaces the table by the description's default substitutions and saves it. Base: nothing.
    virtual void BuildDefaultTable();
    // Copies the table into the map. Base: nothing.
    virtual void GetTable(FontSubstitutionTable* table);
    // Takes the map's entries as the table and empties the map. Base: only empties it.
    virtual void SetTable(FontSubstitutionTable* table);
    virtual void AddFontName(const std::u16string& name);
    // Lists the screen's fonts; each variant names which.
    virtual void EnumerateFonts();

    // The do-not-substitute text; empty when the description does not give it.
    std::u16string DontSubstituteText();

    // Whether a text can be a TrueType face name: 1 to LF_FACESIZE - 1 characters, none of them a control
    // character. SetSubstitute refuses any other face (E_INVALIDARG) unless it removes the face's substitution,
    // so that an entry an older table holds can still be taken out.
    static bool IsFaceName(const std::u16string& face);

protected:
    // Sorts a list and removes its duplicates.
    static void SortUnique(std::vector<std::u16string>* names);

    IDataMgr* dataMgr_;
    HANDLE printer_;
    HDC screen_ = nullptr;
    std::vector<std::u16string> screenFonts_;
};

class CFontSubstitutePS : public CFontSubstitute {
public:
    CFontSubstitutePS(IDataMgr* dataMgr, HANDLE printer);
    ~CFontSubstitutePS() override;

    HRESULT GetPrinterFontChoices(std::vector<std::u16string>* choices) override;
    HRESULT GetSubstitute(const std::u16string& face, std::u16string* font) override;
    HRESULT SetSubstitute(const std::u16string& face, const std::u16string& font) override;
    // Reads and sets again the first printer-property feature with a "*PPDKeywordMap:", so that the core
    // keeps its table with the printer's settings; false when the features cannot be listed or that feature
    // cannot be set. Without such a feature, true: the core kept each change as it was set.
    bool SaveTable() override;
    // The TrueType families of the screen, and the printer's resident fonts that its information context
    // enumerates.
    void EnumerateFonts() override;
    void AddDeviceFontName(const std::u16string& name);

private:
    // The printer's information context (CreateICW), owned; null when the printer could not be read.
    HDC printerIC_ = nullptr;
    std::vector<std::u16string> deviceFonts_;
};

class CFontSubstituteUni : public CFontSubstitute {
public:
    CFontSubstituteUni(IDataMgr* dataMgr, HANDLE printer);
    ~CFontSubstituteUni() override;

    HRESULT GetPrinterFontChoices(std::vector<std::u16string>* choices) override;
    // The face's entry with 0; a face without one gives the do-not-substitute text with 1 (0 when that text
    // cannot be had). Faces compare exactly.
    HRESULT GetSubstitute(const std::u16string& face, std::u16string* font) override;
    // The do-not-substitute text removes the face; any other text, an empty one too, becomes its entry.
    HRESULT SetSubstitute(const std::u16string& face, const std::u16string& font) override;
    // Writes "FontSubTable" and "FontSubTableSize"; false when the description's fonts cannot be listed or
    // the printer data cannot be written.
    bool SaveTable() override;
    // Adds the stored pairs, up to an empty face name or the end of the stored bytes; a face the table holds
    // keeps its entry. A missing or non-binary "FontSubTable" leaves the table as it was.
    void ReadStoredTable() override;
    void BuildDefaultTable() override;
    void GetTable(FontSubstitutionTable* table) override;
    void SetTable(FontSubstitutionTable* table) override;
    // The full names of the screen's TrueType faces.
    void EnumerateFonts() override;

    // The stored form of a table, with "*QFMName:" values for the display names (empty for a name no device
    // font has).
    static std::vector<BYTE> Encode(const FontSubstitutionTable& table,
                                    const std::map<std::u16string, std::u16string>& displayToQfm);

private:
    // Display name to "*QFMName:" (toQfm) or back; E_FAIL with what was built when a font's display name
    // cannot be read or the enumeration fails.
    HRESULT BuildFontNameMap(bool toQfm, std::map<std::u16string, std::u16string>* map);

    FontSubstitutionTable table_;
};

// The variant for the core in use ("PluginType" "PScript": PostScript, else Unidrv), with its fonts
// enumerated; the caller owns it.
std::unique_ptr<CFontSubstitute> CreateFontSubstitute(IDataMgr* dataMgr, HANDLE printer);

}  // namespace Qvpf
