// The special-pages job ticket: the XML text in the printer's QJTF format that describes covers, inserted
// sheets and page exceptions, made from the special-pages record (the binary setting "SpecialPagesSummary")
// and placed in front of the PJL job header when "pfsst_QJTF_SpecialPages" is "ON". The printer's
// vocabulary (paper types, colours, sides, cover printing, paper sizes) comes from the "*QJTFSyntax:" and
// "*QJTFValue:" attributes of the model description, never from the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/PjlMaker.h"
#include "framework/jcl/SPBlob.h"
#include "win/types.h"

namespace Qvpf {

class IDeviceModelMgr;

struct SpecialPagesOptions {
    DWORD version = 1;  // only version 1 is known
    bool dropBackCover = false;
};

struct QjtfSyntaxValue {
    std::string syntax;
    std::string value;
};

// XML element writers; the indent is written first. Texts from the description are written escaped.
void WriteOpenTag(std::string* out, const std::string& name, const std::string& indent);
void WriteOpenTagWithSyntax(std::string* out, const std::string& name, const std::string& syntax,
                            const std::string& indent);
void WriteCloseTag(std::string* out, const std::string& name, const std::string& indent);
void WriteValueElement(std::string* out, const std::string& name, const std::string& syntax, const std::string& value,
                       const std::string& indent);
// '&', '<', '>' and '"' as character references; other bytes stay.
std::string XmlEscape(const std::string& text);

class SpecialPagesTicket {
public:
    explicit SpecialPagesTicket(IDeviceModelMgr* manager) : manager_(manager) {}

    // Takes the blob; true only when it had at least one record and parsed completely. Clears built.
    bool LoadSpecialPages(const BYTE* blob, size_t length, const SpecialPagesOptions& options);
    // True and an empty text when there are no entries; otherwise the whole document, copied out only when
    // it was written completely (a cover without cover-type attributes fails it).
    bool GetTicketText(std::string* text);
    // Rebuilds the seven maps from the description; the number of entries made.
    size_t LoadQJTFLookupMaps();

    size_t EntryCount() const { return entryCount_; }
    bool built = false;
    std::string text;

private:
    bool WriteDocument(std::string* out);
    bool WriteEntries(std::string* out);
    bool WriteEntry(std::string* out, const SpecialPageEntry& entry, const std::string& indent);
    void WriteMediaCol(std::string* out, const SpecialPageEntry& entry, const std::string& indent);
    void WriteMediaSize(std::string* out, const SpecialPageEntry& entry, const std::string& indent);

    IDeviceModelMgr* manager_;
    std::vector<SpecialPageEntry> entries_;
    size_t entryCount_ = 0;
    bool dropBackCover_ = false;
    std::map<uint16_t, QjtfSyntaxValue> mediaTypes_, mediaColors_, sides_, coverTypes_;
    std::map<uint16_t, std::string> paperSizeNames_, inserterNames_, insertPositionNames_;
};

// True when "pfsst_QJTF_SpecialPages" is exactly "ON".
bool IsQJTFSpecialPagesOn(IDeviceModelMgr* manager);

struct SpecialPagesTicketHolder {
    std::unique_ptr<SpecialPagesTicket> ticket;
    IDeviceModelMgr* manager = nullptr;
};

// Makes a new ticket in the holder from the blob (back covers after another entry dropped for booklet
// output) and sets the text; true when a ticket text was produced, the text untouched otherwise.
bool BuildSpecialPagesTicket(SpecialPagesTicketHolder* holder, std::string* out, size_t size, const BYTE* blob);

class CQJTFMaker : public CJclMakerBase {
public:
    explicit CQJTFMaker(IDeviceModelMgr* manager) : manager_(manager) {}
    // Appends the ticket of "SpecialPagesSummary" (nothing when the setting is empty, unreadable or not a
    // valid record). Always true.
    bool MakeHeader(std::string* out) override;

private:
    IDeviceModelMgr* manager_;
};

}  // namespace Qvpf
