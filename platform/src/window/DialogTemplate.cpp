/*
 * Turns dialog templates into DialogTemplate values and back. Binary resources, in the old and the
 * extended form, go through Reader in ParseDialogTemplate; a bundle's JSON goes through ReadJson,
 * whose helpers check each value and throw Bad at the first wrong one. WriteDialogTemplateEx puts
 * a DialogTemplate into the extended binary form, with the field order and alignment that
 * ParseDialogTemplate expects. Both readers report failure as false with a reason in `why`, so Bad
 * stays behind ReadDialogJson. The DS_SETFONT bit in the style decides in both directions whether
 * a font block is present.
 */
#include "window/DialogTemplate.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "qvplatform/Platform.h"
#include "win/debug.h"
#include "win/resource.h"
#include "window/StyleNames.h"

namespace qvp::window {

namespace {

using nlohmann::json;

// The predefined classes' ordinals, in the order Windows numbers them from 0x80.
constexpr const char16_t* kAtomClasses[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};
constexpr WORD kFirstAtom = 0x80;

// Other classes a bundle's template may name: the list of a combo box and the common controls.
constexpr const char16_t* kNamedClasses[] = {
    u"ComboLBox",     u"SysTabControl32", u"msctls_trackbar32",  u"msctls_updown32",   u"msctls_progress32",
    u"SysListView32", u"SysTreeView32",   u"SysHeader32",        u"tooltips_class32",  u"ComboBoxEx32",
    u"SysLink",       u"ToolbarWindow32", u"msctls_statusbar32", u"SysDateTimePick32",
};

// Folds a to z only; other characters, accented letters included, must match exactly. That is
// enough for the class tables, which are plain ASCII.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool SameNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Reads the binary forms: little-endian fields within the given size.
class Reader {
public:
    // Borrows the bytes without copying them, so they must outlive the Reader. Offsets, and with
    // them the alignment, count from `base`.
    Reader(const BYTE* base, size_t size) : base_(base), size_(size) {}
    bool Word(WORD* v)
    {
        // The first test is needed because AlignDword can move pos_ past the end; size_ - pos_
        // would then wrap to a huge number and let the read through.
        if (pos_ > size_ || size_ - pos_ < 2) return false;
        *v = WORD(base_[pos_] | base_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool Dword(DWORD* v)
    {
        // Low word first: the words 0x0080 and 0x80C8 give 0x80C80080. On failure *v keeps its
        // value, though the position may already be past the low word.
        WORD lo = 0, hi = 0;
        if (!Word(&lo) || !Word(&hi)) return false;
        *v = DWORD(lo) | DWORD(hi) << 16;
        return true;
    }
    bool Short(short* v)
    {
        WORD w = 0;
        if (!Word(&w)) return false;
        *v = static_cast<short>(w);
        return true;
    }
    bool Byte(BYTE* v)
    {
        if (pos_ >= size_) return false;
        *v = base_[pos_++];
        return true;
    }
    // A terminated UTF-16 text; refused past kMaxTemplateText characters, which also bounds the work.
    bool Text(std::u16string* out, std::string* why)
    {
        // Two kinds of failure: when the data runs out, `why` stays as it was, and when the text
        // is too long it is filled in. Callers clear `why` beforehand and use Cut only if it is
        // still empty.
        out->clear();
        for (;;) {
            WORD c = 0;
            if (!Word(&c)) return false;
            if (c == 0) return true;
            // Tested before the character is added, so exactly 32767 characters pass if the
            // terminator follows.
            if (out->size() == kMaxTemplateText) {
                *why = "a text of more than 32767 characters";
                return false;
            }
            out->push_back(char16_t(c));
        }
    }
    // A menu, class or title field: the word 0 means empty, 0xFFFF announces an ordinal in the
    // next word, and any other word is already the first character of a text.
    bool NameOrOrd(NameOrOrdinal* out, std::string* why)
    {
        WORD first = 0;
        size_t start = pos_;
        if (!Word(&first)) return false;
        *out = {};
        if (first == 0) return true;
        if (first == 0xFFFF) {
            out->isOrdinal = true;
            return Word(&out->ordinal);
        }
        // The word just read belongs to the name, so step back and let Text read it again.
        pos_ = start;
        return Text(&out->name, why);
    }
    bool Bytes(size_t n, std::vector<BYTE>* out)
    {
        if (pos_ > size_ || size_ - pos_ < n) return false;
        out->assign(base_ + pos_, base_ + pos_ + n);
        pos_ += n;
        return true;
    }
    // Rounds up to a multiple of 4: 13 becomes 16, and 16 stays. There is no bounds check here;
    // the next read makes it.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t(3); }
    void AlignWord() { pos_ = (pos_ + 1) & ~size_t(1); }

private:
    const BYTE* base_;
    size_t size_;
    size_t pos_ = 0;
};

// Builds the binary form in the layout Reader takes apart: little-endian words, terminated texts
// and zero padding. It checks no ranges, so callers must pass values that fit their fields.
class Writer {
public:
    void Word(WORD v)
    {
        out_.push_back(BYTE(v & 0xFF));
        out_.push_back(BYTE(v >> 8));
    }
    void Dword(DWORD v)
    {
        Word(WORD(v & 0xFFFF));
        Word(WORD(v >> 16));
    }
    void Byte(BYTE v) { out_.push_back(v); }
    void Text(const std::u16string& s)
    {
        for (char16_t c : s) Word(WORD(c));
        Word(0);
    }
    // An empty name comes out as the single word 0, which Reader::NameOrOrd reads back as empty. A
    // name must not start with U+FFFF, or it would be read as an ordinal.
    void NameOrOrd(const NameOrOrdinal& v)
    {
        if (v.isOrdinal) {
            Word(0xFFFF);
            Word(v.ordinal);
        } else {
            Text(v.name);
        }
    }
    void AlignDword()
    {
        while (out_.size() % 4) out_.push_back(0);
    }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<BYTE> Take() { return std::move(out_); }

private:
    std::vector<BYTE> out_;
};

// Shared by the binary and the JSON reader, so both accept the same sizes.
bool CheckFont(WORD points, std::string* why)
{
    if (points == 0 || points > kMaxPointSize) {
        *why = "a font size of " + std::to_string(points) + " points (1 to 1638)";
        return false;
    }
    return true;
}

// Returns false so that a failed read can be reported and left in one statement, `return
// Cut(why)`.
bool Cut(std::string* why)
{
    *why = "the template ends inside a record";
    return false;
}

// JSON --------------------------------------------------------------------------------------------------

struct Bad {
    std::string what;
};

// A missing entry reads as JSON null, so callers treat "absent" and "null" alike. The reference
// points into `object` or to the static null; it must not outlive `object`.
const json& Member(const json& object, const char* key)
{
    static const json kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// Both limits are inclusive, and `high` must not be negative because it is also compared as
// unsigned. A number written with a fraction, even 5.0, is refused.
long long Integer(const json& v, const std::string& what, long long low, long long high)
{
    if (!v.is_number_integer()) throw Bad{what + " must be a whole number"};
    long long n = 0;
    if (v.is_number_unsigned()) {
        // Compared before the cast: 18446744073709551615 would otherwise turn into -1 and pass as
        // an item's id, whose lower limit is -1.
        auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(high))
            throw Bad{what + " is outside " + std::to_string(low) + " to " + std::to_string(high)};
        n = static_cast<long long>(u);
    } else {
        n = v.get<long long>();
    }
    if (n < low || n > high) throw Bad{what + " is outside " + std::to_string(low) + " to " + std::to_string(high)};
    return n;
}

std::u16string Text(const json& v, const std::string& what)
{
    if (!v.is_string()) throw Bad{what + " must be a text"};
    std::u16string s = ToUtf16(v.get<std::string>());
    // Counted after the conversion, in UTF-16 units, as Reader::Text counts them; a character
    // outside the basic plane takes two.
    if (s.size() > kMaxTemplateText) throw Bad{what + " has more than 32767 characters"};
    // The binary form ends a text at a null character, and a text that starts with U+FFFF reads as an ordinal.
    if (s.find(u'\0') != std::u16string::npos) throw Bad{what + " holds a null character"};
    if (!s.empty() && s[0] == u'\xFFFF') throw Bad{what + " starts with U+FFFF"};
    return s;
}

// Accepts nothing (0), one number for the whole mask, or a list of names whose bits are combined.
// A name must be of the asked kind, so an extended style among the plain ones is an error rather
// than a wrong bit.
DWORD Styles(const json& v, StyleKind kind, const std::string& what)
{
    if (v.is_null()) return 0;
    if (v.is_number()) return static_cast<DWORD>(Integer(v, what, 0, 0xFFFFFFFFLL));
    if (!v.is_array()) throw Bad{what + " must be a list of style names or one number"};
    DWORD bits = 0;
    for (const json& name : v) {
        if (!name.is_string()) throw Bad{what + " must be a list of style names or one number"};
        auto found = FindStyleName(name.get<std::string>());
        if (!found || found->kind != kind)
            throw Bad{"unknown style name \"" + name.get<std::string>() + "\" in " + what};
        bits |= found->value;
    }
    return bits;
}

void Rectangle(const json& v, const std::string& what, short* x, short* y, short* cx, short* cy)
{
    if (!v.is_array() || v.size() != 4) throw Bad{what + " must be [x, y, width, height]"};
    short* out[] = {x, y, cx, cy};
    for (size_t i = 0; i < 4; ++i) *out[i] = static_cast<short>(Integer(v[i], what, -32768, 32767));
}

// Refuses unknown entries, so a misspelt key is reported instead of silently ignored. It also
// establishes that the value is an object, which the lookups after it rely on. The "comment" entry
// is allowed but not read.
void OnlyKeys(const json& object, std::initializer_list<const char*> keys, const std::string& what)
{
    if (!object.is_object()) throw Bad{what + " must be an object"};
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) throw Bad{"unknown entry \"" + key + "\" in " + what};
    }
}

// Predefined classes become ordinals: "edit" matches index 1 and gives 0x81. Other known classes
// take the table's spelling, whatever the case in the JSON.
NameOrOrdinal ItemClass(const json& v, const std::string& what)
{
    std::u16string name = Text(v, what);
    NameOrOrdinal out;
    for (size_t i = 0; i < std::size(kAtomClasses); ++i)
        if (SameNoCase(name, kAtomClasses[i])) {
            out.isOrdinal = true;
            out.ordinal = WORD(kFirstAtom + i);
            return out;
        }
    for (const char16_t* known : kNamedClasses)
        if (SameNoCase(name, known)) {
            out.name = known;
            return out;
        }
    throw Bad{"unknown class \"" + v.get<std::string>() + "\" in " + what};
}

// Fills *d step by step, so a Bad thrown midway leaves it half filled. There is no entry for a
// menu or for creation data; both stay empty.
void ReadJson(const json& j, DialogTemplate* d)
{
    OnlyKeys(j, {"caption", "styles", "exStyles", "font", "rect", "helpId", "class", "items", "comment"},
             "the dialog");
    *d = {};
    if (j.contains("caption")) d->title = Text(j["caption"], "the caption");
    d->style = Styles(Member(j, "styles"), StyleKind::Style, "the dialog's styles");
    d->exStyle = Styles(Member(j, "exStyles"), StyleKind::ExStyle, "the dialog's exStyles");
    if (!j.contains("rect")) throw Bad{"the dialog has no \"rect\""};
    Rectangle(j["rect"], "the dialog's rect", &d->x, &d->y, &d->cx, &d->cy);
    if (j.contains("helpId"))
        d->helpId = static_cast<DWORD>(Integer(j["helpId"], "the dialog's helpId", 0, 0xFFFFFFFFLL));
    if (j.contains("class")) d->windowClass.name = Text(j["class"], "the dialog's class");
    if (j.contains("font")) {
        const json& f = j["font"];
        OnlyKeys(f, {"face", "size", "weight", "italic", "charset"}, "the font");
        // A font entry switches the bit on by itself, so the writer emits the font block even if
        // the styles don't name it.
        d->style |= kDsSetFont;
        d->typeface = Text(Member(f, "face"), "the font's face");
        if (d->typeface.empty()) throw Bad{"the font's face is empty"};
        // Face and size are required: a missing one arrives as null and is refused by Text or
        // Integer. The wide range only protects the cast; CheckFont then sets the real limit.
        d->pointSize = static_cast<WORD>(Integer(Member(f, "size"), "the font's size", 0, 65535));
        std::string why;
        if (!CheckFont(d->pointSize, &why)) throw Bad{why};
        d->weight = f.contains("weight") ? static_cast<WORD>(Integer(f["weight"], "the font's weight", 0, 1000))
                                         : 400;
        if (f.contains("italic")) {
            if (!f["italic"].is_boolean()) throw Bad{"the font's italic must be true or false"};
            d->italic = f["italic"].get<bool>() ? 1 : 0;
        }
        d->charset = f.contains("charset") ? static_cast<BYTE>(Integer(f["charset"], "the font's charset", 0, 255))
                                           : 1;
    } else if (d->style & kDsSetFont) {
        // With the bit but no font, the written template would promise a font block that has no
        // valid content.
        throw Bad{"DS_SETFONT without a \"font\""};
    }
    const json& items = Member(j, "items");
    if (items.is_null()) return;
    if (!items.is_array()) throw Bad{"\"items\" must be a list"};
    // The binary form holds the item count in one word.
    if (items.size() > 65535) throw Bad{"more than 65535 items"};
    std::set<DWORD> ids;
    for (size_t i = 0; i < items.size(); ++i) {
        const json& it = items[i];
        std::string what = "item " + std::to_string(i + 1);
        OnlyKeys(it, {"class", "id", "text", "styles", "exStyles", "rect", "helpId", "comment"}, what);
        DialogItemTemplate item;
        if (!it.contains("class")) throw Bad{what + " has no \"class\""};
        item.windowClass = ItemClass(it["class"], what + "'s class");
        long long id = it.contains("id") ? Integer(it["id"], what + "'s id", -1, 65535) : -1;
        item.id = id < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(id);
        // Items without an id, or with -1, all get 0xFFFFFFFF and may repeat. Every other id, 0
        // included, must be unique in the dialog.
        if (id >= 0 && !ids.insert(item.id).second) throw Bad{"duplicate item id " + std::to_string(id)};
        if (it.contains("text")) {
            const json& t = it["text"];
            // A number as text stands for an ordinal title, from 1 up; the text "5" in quotes
            // stays a text.
            if (t.is_number()) {
                item.title.isOrdinal = true;
                item.title.ordinal = static_cast<WORD>(Integer(t, what + "'s text", 1, 65535));
            } else {
                item.title.name = Text(t, what + "'s text");
            }
        }
        item.style = Styles(Member(it, "styles"), StyleKind::Style, what + "'s styles");
        item.exStyle = Styles(Member(it, "exStyles"), StyleKind::ExStyle, what + "'s exStyles");
        if (!it.contains("rect")) throw Bad{what + " has no \"rect\""};
        Rectangle(it["rect"], what + "'s rect", &item.x, &item.y, &item.cx, &item.cy);
        if (it.contains("helpId"))
            item.helpId = static_cast<DWORD>(Integer(it["helpId"], what + "'s helpId", 0, 0xFFFFFFFFLL));
        d->items.push_back(std::move(item));
    }
}

}  // namespace

bool LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DialogTemplate* out)
{
    HRSRC found = FindResourceW(module, name, RT_DIALOG);
    if (!found) {
        // A bad-format error from the lookup is kept for the caller; any other cause is reported
        // as a missing name.
        if (GetLastError() != ERROR_BAD_EXE_FORMAT) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    const void* data = LockResource(LoadResource(module, found));
    DWORD size = SizeofResource(module, found);
    std::string why;
    if (!data || !ParseDialogTemplate(data, size, out, &why)) {
        // Raw bytes filed as a dialog (a bundle's "data" entry) that are no template.
        std::u16string line = ToUtf16("dialog template: " + why + "\n");
        OutputDebugStringW(line.c_str());
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    return true;
}

std::u16string ItemClassName(const NameOrOrdinal& windowClass)
{
    // Answers an empty text for an ordinal outside the table, which ParseDialogTemplate uses to
    // refuse an item: 0x85 is index 5, "ComboBox", while 0x86 has no entry.
    if (!windowClass.isOrdinal) return windowClass.name;
    size_t i = windowClass.ordinal - kFirstAtom;
    return windowClass.ordinal >= kFirstAtom && i < std::size(kAtomClasses) ? kAtomClasses[i] : u"";
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* why)
{
    std::string ignored;
    if (!why) why = &ignored;
    // Must start empty: an empty reason after a failed text read is what tells a cut-off template
    // from a text that is too long.
    why->clear();
    if (!data || !out) {
        *why = "no template";
        return false;
    }
    Reader r(static_cast<const BYTE*>(data), size);
    // Everything is read into a local value and moved to *out at the end, so a failure leaves the
    // caller's template unchanged.
    DialogTemplate d;
    WORD version = 0, signature = 0;
    if (!r.Word(&version) || !r.Word(&signature)) return Cut(why);
    WORD count = 0;
    // The extended form opens with the words 1 and 0xFFFF. In the old form the same four bytes are
    // the style, so its high word decides which form is read.
    d.extended = signature == 0xFFFF;
    if (d.extended) {
        if (version != 1) {
            *why = "an extended template of version " + std::to_string(version);
            return false;
        }
        if (!r.Dword(&d.helpId) || !r.Dword(&d.exStyle) || !r.Dword(&d.style)) return Cut(why);
    } else {
        // The old form starts with the style itself.
        d.style = DWORD(version) | DWORD(signature) << 16;
        if (!r.Dword(&d.exStyle)) return Cut(why);
    }
    if (!r.Word(&count) || !r.Short(&d.x) || !r.Short(&d.y) || !r.Short(&d.cx) || !r.Short(&d.cy)) return Cut(why);
    if (!r.NameOrOrd(&d.menu, why) || !r.NameOrOrd(&d.windowClass, why) || !r.Text(&d.title, why))
        return why->empty() ? Cut(why) : false;
    if (d.style & kDsSetFont) {
        if (!r.Word(&d.pointSize)) return Cut(why);
        // The old form has only size and face here; weight, italic and character set keep the
        // defaults of DialogTemplate.
        if (d.extended && (!r.Word(&d.weight) || !r.Byte(&d.italic) || !r.Byte(&d.charset))) return Cut(why);
        if (!r.Text(&d.typeface, why)) return why->empty() ? Cut(why) : false;
        if (!CheckFont(d.pointSize, why)) return false;
    }
    // The count is one word, so at most 65535 entries are reserved, however short the data is.
    d.items.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        DialogItemTemplate item;
        // Padding comes before each item, the first included, so nothing is needed after the last
        // one.
        r.AlignDword();
        if (d.extended) {
            // The two forms order these fields differently: style comes last in the extended form
            // and first in the old one.
            if (!r.Dword(&item.helpId) || !r.Dword(&item.exStyle) || !r.Dword(&item.style)) return Cut(why);
        } else if (!r.Dword(&item.style) || !r.Dword(&item.exStyle)) {
            return Cut(why);
        }
        if (!r.Short(&item.x) || !r.Short(&item.y) || !r.Short(&item.cx) || !r.Short(&item.cy)) return Cut(why);
        if (d.extended) {
            if (!r.Dword(&item.id)) return Cut(why);
        } else {
            WORD id = 0;
            if (!r.Word(&id)) return Cut(why);
            item.id = id;
        }
        if (!r.NameOrOrd(&item.windowClass, why) || !r.NameOrOrd(&item.title, why))
            return why->empty() ? Cut(why) : false;
        if (item.windowClass.isOrdinal && ItemClassName(item.windowClass).empty()) {
            *why = "an item class ordinal " + std::to_string(item.windowClass.ordinal);
            return false;
        }
        if (item.windowClass.isOrdinal == false && item.windowClass.name.empty()) {
            *why = "an item without a class";
            return false;
        }
        WORD extra = 0;
        if (!r.Word(&extra)) return Cut(why);
        // The old form counts its size word in the creation data; the extended one counts only the bytes.
        size_t bytes = d.extended ? extra : (extra >= 2 ? extra - 2u : 0u);
        // An old-form size word of 6 leaves 4 bytes to read; 0 and 1 leave none.
        if (!r.Bytes(bytes, &item.creationData)) return Cut(why);
        d.items.push_back(std::move(item));
    }
    *out = std::move(d);
    return true;
}

// Writes the extended form whichever form `d` was read from. The item count and each item's
// creation data size must fit in a word, since the counts are cast while all entries are written;
// ReadJson and ParseDialogTemplate both stay within that.
std::vector<BYTE> WriteDialogTemplateEx(const DialogTemplate& d)
{
    Writer w;
    w.Word(1);
    w.Word(0xFFFF);
    w.Dword(d.helpId);
    w.Dword(d.exStyle);
    w.Dword(d.style);
    w.Word(WORD(d.items.size()));
    for (short v : {d.x, d.y, d.cx, d.cy}) w.Word(WORD(v));
    w.NameOrOrd(d.menu);
    w.NameOrOrd(d.windowClass);
    w.Text(d.title);
    if (d.style & kDsSetFont) {
        w.Word(d.pointSize);
        w.Word(d.weight);
        w.Byte(d.italic);
        w.Byte(d.charset);
        w.Text(d.typeface);
    }
    for (const DialogItemTemplate& item : d.items) {
        // Mirrors the alignment in ParseDialogTemplate; without it, every field of an item after
        // an odd number of words would be read from the wrong place.
        w.AlignDword();
        w.Dword(item.helpId);
        w.Dword(item.exStyle);
        w.Dword(item.style);
        for (short v : {item.x, item.y, item.cx, item.cy}) w.Word(WORD(v));
        w.Dword(item.id);
        w.NameOrOrd(item.windowClass);
        w.NameOrOrd(item.title);
        w.Word(WORD(item.creationData.size()));
        for (BYTE b : item.creationData) w.Byte(b);
    }
    return w.Take();
}

// `out` must not be null, `why` may be. After false, *out may hold part of the dialog and should
// not be used.
bool ReadDialogJson(const nlohmann::json& dialog, DialogTemplate* out, std::string* why)
{
    try {
        ReadJson(dialog, out);
        return true;
    } catch (const Bad& bad) {
        if (why) *why = bad.what;
    } catch (const json::exception& e) {
        if (why) *why = e.what();
    }
    return false;
}

}  // namespace qvp::window
