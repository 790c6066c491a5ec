/*
 * Turns a model's chosen options into the bytes of a DEVMODE and back. Reading starts from the
 * model's defaults, overlays the slots of a core part written for the same model and, when
 * converting, lets the public fields the caller marked override those slots. Writing goes the
 * other way: header, slots and custom size go behind the public part, then the public fields are
 * derived from the same selection. Sizes are checked first, because the core part is located
 * through dmSize and the plug-ins' part through the core part's own size word.
 */
#include "CoreDevmode.h"

#include "qvplatform/PaperUnits.h"
#include "spooler/Spooler.h"
#include "win/printoem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qvp::printcore {

namespace {

// The header that both cores' parts begin with. The size sits at offset 8, where the Unidrv core keeps it;
// the PostScript core keeps its size at offset 114, so its header runs on to offset 120 and holds the size
// there as well. Plug-ins find their own part behind the core's by that word.
#pragma pack(push, 1)
struct CoreHeader {
    DWORD dwSignature;
    WORD wVersion;
    WORD cFeatures;
    // Size of the whole core part, padding included, so the plug-ins' part begins exactly this
    // many bytes after the core part's start.
    WORD wSize;
    WORD wReserved;
    // Ties the core part to one model: when it differs from the model's checksum, HasOwnCorePart
    // rejects the part and the defaults are used instead of misread slots.
    DWORD dwChecksum;
};
#pragma pack(pop)
// These bytes are copied to and from the DEVMODE as they stand, so a changed field size or order
// would break the reading of stored settings.
static_assert(sizeof(CoreHeader) == 16 && offsetof(CoreHeader, wSize) == 8);

constexpr size_t kPostScriptSizeOffset = 114;
constexpr size_t kPostScriptHeaderSize = 120;

// Distance from the start of the core part to its first slot: 120 bytes for PostScript, 16
// otherwise.
size_t HeaderSize(const CoreModel& model)
{
    return model.kind == CoreKind::PostScript ? kPostScriptHeaderSize : sizeof(CoreHeader);
}

// The index of a name is the number stored as the feed direction, so reordering this list would
// change the meaning of DEVMODEs already saved.
constexpr const char* kFeeds[] = {"ShortEdge", "LongEdge", "ShortEdgeFlip", "LongEdgeFlip"};

// The shortest public part taken, that of the oldest DEVMODE the spooler keeps: up to and with dmFields.
constexpr size_t kMinPublicSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// Each dmFields bit with the end of the field it stands for. An application's DEVMODE of an older, shorter
// version (dmSize below 220) lacks the fields that end past its dmSize.
struct FieldEnd {
    DWORD bit;
    // Offset just past the field, so a field counts as present only when it lies wholly inside
    // dmSize.
    size_t end;
};
#define QV_FIELD_END(bit, field)                                 \
    {                                                            \
        bit, offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field) \
    }
constexpr FieldEnd kFieldEnds[] = {
    QV_FIELD_END(DM_ORIENTATION, dmOrientation),
    QV_FIELD_END(DM_PAPERSIZE, dmPaperSize),
    QV_FIELD_END(DM_PAPERLENGTH, dmPaperLength),
    QV_FIELD_END(DM_PAPERWIDTH, dmPaperWidth),
    QV_FIELD_END(DM_SCALE, dmScale),
    QV_FIELD_END(DM_POSITION, dmPosition),
    QV_FIELD_END(DM_NUP, dmNup),
    QV_FIELD_END(DM_DISPLAYORIENTATION, dmDisplayOrientation),
    QV_FIELD_END(DM_COPIES, dmCopies),
    QV_FIELD_END(DM_DEFAULTSOURCE, dmDefaultSource),
    QV_FIELD_END(DM_PRINTQUALITY, dmPrintQuality),
    QV_FIELD_END(DM_COLOR, dmColor),
    QV_FIELD_END(DM_DUPLEX, dmDuplex),
    QV_FIELD_END(DM_YRESOLUTION, dmYResolution),
    QV_FIELD_END(DM_TTOPTION, dmTTOption),
    QV_FIELD_END(DM_COLLATE, dmCollate),
    QV_FIELD_END(DM_FORMNAME, dmFormName),
    QV_FIELD_END(DM_LOGPIXELS, dmLogPixels),
    QV_FIELD_END(DM_BITSPERPEL, dmBitsPerPel),
    QV_FIELD_END(DM_PELSWIDTH, dmPelsWidth),
    QV_FIELD_END(DM_PELSHEIGHT, dmPelsHeight),
    QV_FIELD_END(DM_DISPLAYFLAGS, dmDisplayFlags),
    QV_FIELD_END(DM_DISPLAYFREQUENCY, dmDisplayFrequency),
    QV_FIELD_END(DM_ICMMETHOD, dmICMMethod),
    QV_FIELD_END(DM_ICMINTENT, dmICMIntent),
    QV_FIELD_END(DM_MEDIATYPE, dmMediaType),
    QV_FIELD_END(DM_DITHERTYPE, dmDitherType),
    QV_FIELD_END(DM_PANNINGWIDTH, dmPanningWidth),
    QV_FIELD_END(DM_PANNINGHEIGHT, dmPanningHeight),
    QV_FIELD_END(DM_DISPLAYFIXEDOUTPUT, dmDisplayFixedOutput),
};
#undef QV_FIELD_END

// The dmFields bits of the fields that a public part of this size holds.
DWORD FieldsWithin(size_t publicSize)
{
    // With a size of 188, dmDisplayFrequency (ends at 188) is kept and dmICMMethod (ends at 192)
    // is not. A bit without an entry in the table is dropped at any size, the full 220 included.
    DWORD mask = 0;
    for (const auto& f : kFieldEnds)
        if (f.end <= publicSize) mask |= f.bit;
    return mask;
}

// A public part of any accepted size as a whole DEVMODEW: the fields it lacks are zero and not marked set.
DEVMODEW Widened(const DEVMODEW* dm)
{
    // The caller must have passed the DEVMODE through IsWellFormed, since dmSize bytes are read
    // from it. The copy still carries the input's own dmSize.
    DEVMODEW out{};
    std::memcpy(&out, dm, std::min<size_t>(dm->dmSize, sizeof out));
    out.dmFields &= FieldsWithin(dm->dmSize);
    return out;
}

// The core part starts at dmSize and not at sizeof(DEVMODEW), so behind a shorter public part it
// lies further forward. Changing dmSize without moving the bytes would lose it.
BYTE* CorePart(DEVMODEW* dm) { return reinterpret_cast<BYTE*>(dm) + dm->dmSize; }
const BYTE* CorePart(const DEVMODEW* dm) { return reinterpret_cast<const BYTE*>(dm) + dm->dmSize; }

// Derives the public fields from the selection. It writes at the offsets of a full DEVMODEW, so a
// shorter public part must go through a widened copy first. Bits in dmFields are added here and
// never cleared.
void SetPublic(const CoreModel& model, DEVMODEW* dm, const Selection& sel)
{
    for (size_t fi = 0; fi < model.features.size(); ++fi) {
        const CoreFeature& f = model.features[fi];
        // Value features have no option to look up, and an index past the options is skipped, so
        // the public field then keeps what it had.
        if (f.field == PublicField::None || f.valueFeature || sel.slots[fi] >= f.options.size()) continue;
        const CoreOption& o = f.options[sel.slots[fi]];
        if (!o.hasPublic) continue;
        SHORT v = static_cast<SHORT>(o.publicValue);
        switch (f.field) {
        case PublicField::PaperSize: {
            dm->dmPaperSize = v;
            dm->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
            // Clearing the field first removes the rest of a longer earlier name and, with the
            // copy cut to 31 characters, leaves a terminating zero.
            std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
            size_t n = std::min<size_t>(o.displayName.size(), CCHFORMNAME - 1);
            std::memcpy(dm->dmFormName, o.displayName.data(), n * sizeof(WCHAR));
            if (o.hasPaper) {
                // The size is filled in for information but not marked in dmFields, as the paper
                // number already names the form.
                dm->dmPaperWidth = static_cast<SHORT>(MicronsToTenths(o.paper.cx));
                dm->dmPaperLength = static_cast<SHORT>(MicronsToTenths(o.paper.cy));
            } else if (model.kind == CoreKind::PostScript && sel.custom[CUSTOMPARAM_WIDTH]) {
                // Thousandths of a point to tenths of a millimetre.
                dm->dmPaperWidth = static_cast<SHORT>(std::lround(sel.custom[CUSTOMPARAM_WIDTH] * 0.254 / 72.0));
                // A height of 842 points is kept as 842000, and 842000 * 0.254 / 72 rounds to 2970
                // tenths of a millimetre.
                dm->dmPaperLength = static_cast<SHORT>(std::lround(sel.custom[CUSTOMPARAM_HEIGHT] * 0.254 / 72.0));
                // No form stands behind a custom size, so here width and length are marked as set.
                dm->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
            }
            break;
        }
        case PublicField::Orientation: dm->dmOrientation = v; dm->dmFields |= DM_ORIENTATION; break;
        case PublicField::Duplex: dm->dmDuplex = v; dm->dmFields |= DM_DUPLEX; break;
        case PublicField::DefaultSource: dm->dmDefaultSource = v; dm->dmFields |= DM_DEFAULTSOURCE; break;
        // One option carries both resolutions, so both fields are written and marked together;
        // MergePublicFields compares the pair in the same way.
        case PublicField::PrintQuality:
            dm->dmPrintQuality = v;
            dm->dmYResolution = static_cast<SHORT>(o.publicValue2);
            dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
            break;
        case PublicField::Color: dm->dmColor = v; dm->dmFields |= DM_COLOR; break;
        case PublicField::MediaType:
            // Taken from the option directly, because dmMediaType has 32 bits and the value in v
            // was cut to 16.
            dm->dmMediaType = static_cast<DWORD>(o.publicValue);
            dm->dmFields |= DM_MEDIATYPE;
            break;
        case PublicField::Collate: dm->dmCollate = v; dm->dmFields |= DM_COLLATE; break;
        case PublicField::None: break;
        }
    }
}

// A paper the core's description lacks that is a custom form all the same, as the cores take it: a user size
// (DMPAPER_USER with its width and length) or a user or printer form of the forms database. The core's own
// selection replaced it in the public part; the input's paper is put back, with the form's size and name.
void KeepCustomPaper(const DEVMODEW& in, DEVMODEW* dm)
{
    // Nothing to restore when the input set no paper or when the selection already led to the same
    // paper number.
    if (!(in.dmFields & DM_PAPERSIZE) || dm->dmPaperSize == in.dmPaperSize) return;
    constexpr DWORD kSizeFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (in.dmPaperSize == DMPAPER_USER) {
        // A user size needs both dimensions, marked and positive; otherwise the paper chosen by
        // the core stays.
        if ((in.dmFields & kSizeFields) != kSizeFields || in.dmPaperWidth <= 0 || in.dmPaperLength <= 0) return;
        dm->dmPaperSize = DMPAPER_USER;
        dm->dmPaperWidth = in.dmPaperWidth;
        dm->dmPaperLength = in.dmPaperLength;
        // A user size is described by its dimensions alone, so the form name that SetPublic marked
        // is unmarked and then wiped.
        dm->dmFields = (dm->dmFields | DM_PAPERSIZE | kSizeFields) & ~DM_FORMNAME;
        std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
        return;
    }
    std::u16string name;
    SIZEL size{};
    // A number that is no custom form leaves the core's paper in place.
    if (!spooler::CustomFormOfPaperNumber(in.dmPaperSize, &name, &size)) return;
    dm->dmPaperSize = in.dmPaperSize;
    dm->dmPaperWidth = static_cast<SHORT>(MicronsToTenths(size.cx));
    dm->dmPaperLength = static_cast<SHORT>(MicronsToTenths(size.cy));
    // The paper number names the form; the size fields do not.
    dm->dmFields = (dm->dmFields | DM_PAPERSIZE | DM_FORMNAME) & ~kSizeFields;
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    std::memcpy(dm->dmFormName, name.data(), std::min<size_t>(name.size(), CCHFORMNAME - 1) * sizeof(WCHAR));
}

}  // namespace

WORD CorePartSize(const CoreModel& model)
{
    // Header, four bytes per slot and the custom size, rounded up to a multiple of 8. With ten
    // features and the five custom values, Unidrv needs 16 + 40 + 20 = 76, which becomes 80;
    // PostScript needs 180, which becomes 184.
    size_t n = HeaderSize(model) + 4 * model.features.size() + 4 * CUSTOMPARAM_MAX;
    return static_cast<WORD>((n + 7) & ~size_t(7));
}

Selection DefaultSelection(const CoreModel& model)
{
    // Slots stand in the order of the model's features, and the other functions here rely on that
    // position. A slot holds the number itself for a value feature and an option index otherwise.
    Selection sel;
    for (const auto& f : model.features)
        sel.slots.push_back(f.valueFeature ? f.defaultValue : static_cast<DWORD>(f.defaultIndex));
    // The limits are in microns and the selection in thousandths of a point: a minimum of 100000
    // microns becomes 283465. The offsets and the feed direction stay 0.
    if (model.custom.present) {
        // The smallest custom size the printer takes, fed short edge first.
        sel.custom[CUSTOMPARAM_WIDTH] = static_cast<DWORD>(model.custom.params[CUSTOMPARAM_WIDTH].lMinVal * 72000.0 / 25400.0 + 0.5);
        sel.custom[CUSTOMPARAM_HEIGHT] = static_cast<DWORD>(model.custom.params[CUSTOMPARAM_HEIGHT].lMinVal * 72000.0 / 25400.0 + 0.5);
    }
    return sel;
}

bool IsWellFormed(const DEVMODEW* dm, DWORD cbSize)
{
    // The buffer length is tested before dmSize is read, since a shorter buffer might not even
    // contain that field.
    if (!dm || cbSize < kMinPublicSize) return false;
    if (dm->dmSize < kMinPublicSize || dm->dmSize > sizeof(DEVMODEW)) return false;
    // Added as DWORDs, so two large WORD values cannot wrap round and appear to fit.
    return static_cast<DWORD>(dm->dmSize) + dm->dmDriverExtra <= cbSize;
}

// Repeats the tests of IsWellFormed in the same order, so that dmSize is read only when the buffer
// holds it. The two functions must change together, as the last message is given for whatever the
// earlier tests did not catch.
std::string MalformedReason(const DEVMODEW* dm, DWORD cbSize)
{
    if (IsWellFormed(dm, cbSize)) return {};
    const std::string shortest = std::to_string(kMinPublicSize);
    if (!dm || cbSize < kMinPublicSize)
        return "its " + std::to_string(cbSize) + " bytes are fewer than the " + shortest +
               " bytes of the shortest public part";
    // Reached only with a buffer of at least the shortest size, so dmSize can be read here.
    if (dm->dmSize < kMinPublicSize)
        return "its dmSize " + std::to_string(dm->dmSize) + " is below the " + shortest +
               " bytes of the shortest public part";
    if (dm->dmSize > sizeof(DEVMODEW))
        return "its dmSize " + std::to_string(dm->dmSize) + " is above the " + std::to_string(sizeof(DEVMODEW)) +
               " bytes of the longest public part";
    // For example, dmSize 220 and dmDriverExtra 100 in a buffer of 300 bytes: 320 bytes are
    // claimed.
    return "its dmSize " + std::to_string(dm->dmSize) + " and dmDriverExtra " + std::to_string(dm->dmDriverExtra) +
           " pass the end of its " + std::to_string(cbSize) + " bytes";
}

bool HasOwnCorePart(const CoreModel& model, const DEVMODEW* dm, DWORD cbSize)
{
    // More private bytes than needed are accepted, since a plug-in's part may follow. Testing the
    // room first also keeps the header and the size word at offset 114 within the buffer.
    WORD need = CorePartSize(model);
    if (!IsWellFormed(dm, cbSize) || dm->dmDriverExtra < need) return false;
    CoreHeader h;
    // Copied out and not read through a pointer, because dmSize decides where the part starts and
    // need not leave it aligned.
    std::memcpy(&h, CorePart(dm), sizeof h);
    if (model.kind == CoreKind::PostScript) {
        WORD size;
        std::memcpy(&size, CorePart(dm) + kPostScriptSizeOffset, sizeof size);
        if (size != need) return false;
    }
    // The signature and sizes alone would also match another model with as many features; the
    // checksum tells the two apart.
    return h.dwSignature == kCoreSignature && h.wVersion == kCoreVersion && h.wSize == need &&
           h.dwChecksum == model.Checksum() && h.cFeatures == model.features.size();
}

bool ReadSelection(const CoreModel& model, const DEVMODEW* dm, DWORD cbSize, Selection* out)
{
    // On this failure the caller's selection is left untouched.
    if (!IsWellFormed(dm, cbSize)) return false;
    *out = DefaultSelection(model);
    // A missing or foreign core part is no error: the defaults already stored in the result are
    // the answer.
    if (!HasOwnCorePart(model, dm, cbSize)) return true;
    // The loop moves this pointer over the slots, so afterwards it stands at the custom size.
    const BYTE* p = CorePart(dm) + HeaderSize(model);
    for (size_t fi = 0; fi < model.features.size(); ++fi, p += 4) {
        DWORD v;
        std::memcpy(&v, p, 4);
        const CoreFeature& f = model.features[fi];
        // A slot out of range (a damaged DEVMODE) keeps the default.
        if (f.valueFeature ? (v >= f.minValue && v <= f.maxValue) : v < f.options.size()) out->slots[fi] = v;
    }
    // The stored size goes through its text form so that the limits in ParseCustomSize apply here
    // too. The text is complete before the parser writes to the array, so the same array can serve
    // as input and output; a size out of range keeps the default.
    DWORD custom[CUSTOMPARAM_MAX];
    std::memcpy(custom, p, sizeof custom);
    if (model.custom.present && ParseCustomSize(model, CustomSizeText(custom), custom))
        std::memcpy(out->custom, custom, sizeof custom);
    return true;
}

bool WriteSelection(const CoreModel& model, DEVMODEW* dm, DWORD cbSize, const Selection& sel)
{
    if (!IsWellFormed(dm, cbSize)) return false;
    WORD need = CorePartSize(model);
    // Both conditions are tested before the first write, so a refused call leaves the DEVMODE as
    // it was.
    if (dm->dmDriverExtra < need || sel.slots.size() != model.features.size()) return false;
    CoreHeader h{kCoreSignature, kCoreVersion, static_cast<WORD>(model.features.size()), need, 0, model.Checksum()};
    BYTE* p = CorePart(dm);
    // Clears the core part alone, including the gap in the longer PostScript header and the
    // padding at the end. A plug-in's part behind it is not touched.
    std::memset(p, 0, need);
    std::memcpy(p, &h, sizeof h);
    if (model.kind == CoreKind::PostScript) std::memcpy(p + kPostScriptSizeOffset, &need, sizeof need);
    p += HeaderSize(model);
    for (DWORD v : sel.slots) {
        std::memcpy(p, &v, 4);
        p += 4;
    }
    std::memcpy(p, sel.custom, sizeof sel.custom);
    // Writing the fields of a full DEVMODEW over a shorter public part would run into the core
    // part just written.
    if (dm->dmSize >= sizeof(DEVMODEW)) {
        SetPublic(model, dm, sel);
    } else {
        // A shorter public part gets the fields it has; the core part follows right after it.
        DEVMODEW full = Widened(dm);
        SetPublic(model, &full, sel);
        // SetPublic may have marked fields that the shorter part lacks; those bits must go before
        // its dmSize bytes are copied back.
        full.dmFields &= FieldsWithin(dm->dmSize);
        std::memcpy(dm, &full, dm->dmSize);
    }
    return true;
}

// Lets a setting made in the public fields replace the one in the slot. A value that no option
// stands for leaves the slot unchanged. Constraints between features are not examined here.
void MergePublicFields(const CoreModel& model, const DEVMODEW& dm, Selection* sel)
{
    for (size_t fi = 0; fi < model.features.size(); ++fi) {
        const CoreFeature& f = model.features[fi];
        long want = 0, want2 = 0;
        bool set = false;
        switch (f.field) {
        case PublicField::PaperSize: set = dm.dmFields & DM_PAPERSIZE; want = dm.dmPaperSize; break;
        case PublicField::Orientation: set = dm.dmFields & DM_ORIENTATION; want = dm.dmOrientation; break;
        case PublicField::Duplex: set = dm.dmFields & DM_DUPLEX; want = dm.dmDuplex; break;
        case PublicField::DefaultSource: set = dm.dmFields & DM_DEFAULTSOURCE; want = dm.dmDefaultSource; break;
        case PublicField::PrintQuality:
            set = dm.dmFields & DM_PRINTQUALITY;
            want = dm.dmPrintQuality;
            // A lone dmPrintQuality means the same resolution both ways: 600 without
            // DM_YRESOLUTION looks for 600 by 600 and passes over an option of 600 by 300.
            want2 = (dm.dmFields & DM_YRESOLUTION) ? dm.dmYResolution : dm.dmPrintQuality;
            break;
        case PublicField::Color: set = dm.dmFields & DM_COLOR; want = dm.dmColor; break;
        case PublicField::MediaType: set = dm.dmFields & DM_MEDIATYPE; want = static_cast<long>(dm.dmMediaType); break;
        case PublicField::Collate: set = dm.dmFields & DM_COLLATE; want = dm.dmCollate; break;
        case PublicField::None: break;
        }
        if (!set || f.valueFeature) continue;
        for (size_t oi = 0; oi < f.options.size(); ++oi) {
            const CoreOption& o = f.options[oi];
            if (o.hasPublic && o.publicValue == want &&
                (f.field != PublicField::PrintQuality || o.publicValue2 == want2)) {
                // The first option in the model's order wins when several share one public value.
                sel->slots[fi] = static_cast<DWORD>(oi);
                break;
            }
        }
    }
}

void SetDeviceName(DEVMODEW* dm, std::u16string_view deviceName)
{
    std::memset(dm->dmDeviceName, 0, sizeof dm->dmDeviceName);
    // One character is held back so that the cleared field always ends in a zero.
    const size_t n = std::min<size_t>(deviceName.size(), CCHDEVICENAME - 1);
    std::memcpy(dm->dmDeviceName, deviceName.data(), n * sizeof(WCHAR));
}

std::vector<BYTE> MakeDefaultDevmode(const CoreModel& model, std::u16string_view deviceName, WORD plugInExtra)
{
    WORD core = CorePartSize(model);
    std::vector<BYTE> buf(sizeof(DEVMODEW) + core + plugInExtra, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(buf.data());
    SetDeviceName(dm, deviceName);
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmDriverVersion = 0x0600;
    // Both sizes must be in place before WriteSelection, which checks them and finds the core part
    // through them.
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = static_cast<WORD>(core + plugInExtra);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_COLLATE;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmScale = 100;
    dm->dmCopies = 1;
    dm->dmCollate = DMCOLLATE_FALSE;
    // Colour, duplex and the TrueType option get a value without being marked in dmFields;
    // SetPublic marks the first two when the model has an option for them.
    dm->dmColor = DMCOLOR_MONOCHROME;
    dm->dmDuplex = DMDUP_SIMPLEX;
    dm->dmTTOption = DMTT_DOWNLOAD;
    // Comes last so that the model's own defaults replace the general ones above, for instance the
    // orientation.
    WriteSelection(model, dm, static_cast<DWORD>(buf.size()), DefaultSelection(model));
    return buf;
}

std::vector<BYTE> ConvertDevmode(const CoreModel& model, const DEVMODEW* in, DWORD cbSize, WORD plugInExtra)
{
    if (!IsWellFormed(in, cbSize)) return {};
    Selection sel;
    // The order matters: first the options of the core part, then the marked public fields on top,
    // so that an application which changed only the public part gets its way.
    ReadSelection(model, in, cbSize, &sel);
    // An older, shorter public part is brought to this version: the fields it lacks stay unset.
    const DEVMODEW pub = Widened(in);
    MergePublicFields(model, pub, &sel);
    WORD core = CorePartSize(model);
    std::vector<BYTE> buf(sizeof(DEVMODEW) + core + plugInExtra, 0);
    // Carries over the public fields that no feature governs, such as copies and scale. The sizes
    // copied along are the input's and are corrected right after.
    std::memcpy(buf.data(), &pub, sizeof pub);
    auto* dm = reinterpret_cast<DEVMODEW*>(buf.data());
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = static_cast<WORD>(core + plugInExtra);
    // The plug-ins' part follows the core's; it is taken over from an input written in this layout only (the
    // private bytes of another driver mean nothing here).
    if (HasOwnCorePart(model, in, cbSize) && in->dmDriverExtra > core) {
        // With 200 private bytes and a core part of 80, there are 120 plug-in bytes. If
        // plugInExtra is 64, the first 64 are copied; if it is 160, the last 40 stay zero.
        size_t have = in->dmDriverExtra - core;
        // Source and target offsets differ when the input's public part is shorter than a full
        // DEVMODEW.
        std::memcpy(buf.data() + sizeof(DEVMODEW) + core, reinterpret_cast<const BYTE*>(in) + in->dmSize + core,
                    std::min<size_t>(have, plugInExtra));
    }
    WriteSelection(model, dm, static_cast<DWORD>(buf.size()), sel);
    // Must follow WriteSelection, which would otherwise overwrite the restored paper. Only the
    // public part is changed; the slot keeps the model's own paper.
    KeepCustomPaper(pub, dm);
    return buf;
}

const BYTE* FindPlugInPart(CoreKind kind, const DEVMODEW* dm, DWORD cbSize, DWORD signature, DWORD* partSize)
{
    if (!IsWellFormed(dm, cbSize)) return nullptr;
    // The model that wrote the part is not known here, so the size word is the one thing read from
    // the core part.
    const size_t wordAt = kind == CoreKind::Unidrv ? offsetof(CoreHeader, wSize) : kPostScriptSizeOffset;
    const size_t extra = dm->dmDriverExtra;
    if (extra < wordAt + sizeof(WORD)) return nullptr;
    WORD coreSize;
    std::memcpy(&coreSize, CorePart(dm) + wordAt, sizeof coreSize);
    // The first comparison keeps the subtraction in the second from wrapping below zero.
    if (coreSize > extra || extra - coreSize < sizeof(OEM_DMEXTRAHEADER)) return nullptr;
    const BYTE* part = CorePart(dm) + coreSize;
    OEM_DMEXTRAHEADER header;
    std::memcpy(&header, part, sizeof header);
    // With 184 private bytes and a core part of 80, the size in the header may be at most 104.
    // Just the part directly behind the core's is looked at, and partSize is set only on success.
    if (header.dwSignature != signature || header.dwSize < sizeof header || header.dwSize > extra - coreSize)
        return nullptr;
    *partSize = header.dwSize;
    // Points into the caller's DEVMODE, so it is valid only as long as that buffer.
    return part;
}

std::string CustomSizeText(const DWORD custom[CUSTOMPARAM_MAX])
{
    // Whole points are written without decimals and others with three: 595000 gives 595 and 612500
    // gives 612.500. Three decimals hold each thousandth, so no precision is lost in the text.
    auto points = [](DWORD v) {
        char b[32];
        if (v % 1000 == 0)
            std::snprintf(b, sizeof b, "%u", v / 1000);
        else
            std::snprintf(b, sizeof b, "%.3f", v / 1000.0);
        return std::string(b);
    };
    return points(custom[CUSTOMPARAM_WIDTH]) + " " + points(custom[CUSTOMPARAM_HEIGHT]) + " " +
           points(custom[CUSTOMPARAM_WIDTHOFFSET]) + " " + points(custom[CUSTOMPARAM_HEIGHTOFFSET]) + " " +
           kFeeds[custom[CUSTOMPARAM_ORIENTATION] & 3];
}

bool ParseCustomSize(const CoreModel& model, std::string_view text, DWORD custom[CUSTOMPARAM_MAX])
{
    // Exactly five words are accepted. The caller's array is written only after the last check, so
    // a rejected text leaves it unchanged.
    if (!model.custom.present) return false;
    std::istringstream in{std::string(text)};
    std::string parts[5], extra;
    for (auto& p : parts)
        if (!(in >> p)) return false;
    if (in >> extra) return false;
    DWORD out[CUSTOMPARAM_MAX]{};
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        double v = std::strtod(parts[i].c_str(), &end);
        // Refuses trailing characters and negative numbers; the negated comparison also catches
        // NaN. The upper bound keeps the value times 1000 within a DWORD.
        if (*end || !(v >= 0) || v > 100000) return false;
        out[i] = static_cast<DWORD>(std::lround(v * 1000));
        // The limits are in microns; compare in microns.
        double microns = v * 25400.0 / 72.0;
        const CUSTOMSIZEPARAM& lim = model.custom.params[i];
        // Half a micron of tolerance absorbs the rounding to thousandths of a point: a minimum of
        // 89000 microns is kept as 252283, which converts back to about 88999.84 and must still
        // pass.
        if (microns + 0.5 < lim.lMinVal || microns - 0.5 > lim.lMaxVal) return false;
    }
    int feed = -1;
    for (int i = 0; i < 4; ++i)
        if (parts[4] == kFeeds[i]) feed = i;
    const CUSTOMSIZEPARAM& lim = model.custom.params[CUSTOMPARAM_ORIENTATION];
    // An unknown name leaves -1; a known one must also lie in the range of feed directions the
    // model allows.
    if (feed < 0 || feed < lim.lMinVal || feed > lim.lMaxVal) return false;
    out[CUSTOMPARAM_ORIENTATION] = static_cast<DWORD>(feed);
    std::memcpy(custom, out, sizeof out);
    return true;
}

}  // namespace qvp::printcore
