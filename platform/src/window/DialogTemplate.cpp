// The extended binary dialog template: read field by field with every read checked against the size.
#include "window/DialogTemplate.h"

#include <cstring>

#include "win/dialog.h"

namespace qvp::window {

namespace {

class Reader {
public:
    Reader(const BYTE* data, std::size_t size) : data_(data), size_(size) {}

    bool Fail(const char* why)
    {
        if (!error_) error_ = why;
        return false;
    }
    const char* Error() const { return error_; }

    bool Bytes(void* out, std::size_t n)
    {
        if (n > size_ - pos_) return Fail("the template ends inside a record");
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    template <typename T>
    bool Value(T* out)
    {
        return Bytes(out, sizeof(T));
    }
    bool Align(std::size_t to)
    {
        std::size_t pad = (to - (pos_ % to)) % to;
        if (pad > size_ - pos_) {
            // Padding after the last record may be missing.
            pos_ = size_;
            return true;
        }
        pos_ += pad;
        return true;
    }
    bool String(std::u16string* out)
    {
        out->clear();
        while (true) {
            WORD c;
            if (!Value(&c)) return false;
            if (c == 0) return true;
            if (out->size() >= kMaxTemplateText)
                return Fail("a text of the template is longer than 32,767 characters");
            out->push_back(static_cast<char16_t>(c));
        }
    }
    bool NameOrOrd(NameOrOrdinal* out)
    {
        WORD first;
        if (!Value(&first)) return false;
        if (first == 0xFFFF) {
            out->isOrdinal = true;
            return Value(&out->ordinal);
        }
        out->isOrdinal = false;
        if (first == 0) return true;
        pos_ -= sizeof(WORD);
        return String(&out->text);
    }

private:
    const BYTE* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    const char* error_ = nullptr;
};

// The predefined control classes of a template's ordinals.
const char16_t* ClassOfOrdinal(WORD ordinal)
{
    switch (ordinal) {
    case 0x0080: return u"Button";
    case 0x0081: return u"Edit";
    case 0x0082: return u"Static";
    case 0x0083: return u"ListBox";
    case 0x0084: return u"ScrollBar";
    case 0x0085: return u"ComboBox";
    default: return nullptr;
    }
}

}  // namespace

std::optional<DialogTemplate> ReadDialogTemplate(const void* data, std::size_t size, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<DialogTemplate> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!data) return fail("no template");
    Reader r(static_cast<const BYTE*>(data), size);
    DialogTemplate t;
    DLGTEMPLATEEX_HEADER h;
    if (!r.Value(&h)) return fail(r.Error());
    if (h.dlgVer != 1 || h.signature != 0xFFFF)
        return fail("not an extended dialog template (version 1, signature 0xFFFF)");
    t.helpId = h.helpID;
    t.exStyle = h.exStyle;
    t.style = h.style;
    t.x = h.x;
    t.y = h.y;
    t.cx = h.cx;
    t.cy = h.cy;
    if (!r.NameOrOrd(&t.menu) || !r.NameOrOrd(&t.className) || !r.String(&t.title)) return fail(r.Error());
    if (t.className.isOrdinal && t.className.ordinal != 0x8002 && !ClassOfOrdinal(t.className.ordinal))
        return fail("the dialog's class ordinal is unknown");
    if (t.style & (DS_SETFONT | DS_FIXEDSYS)) {
        DialogFontSpec f;
        BYTE italic;
        if (!r.Value(&f.points) || !r.Value(&f.weight) || !r.Value(&italic) || !r.Value(&f.charset) ||
            !r.String(&f.face))
            return fail(r.Error());
        if (f.points == 0 || f.points > kMaxTemplatePoints) return fail("the font size is 0 or above 1,638 points");
        f.italic = italic != 0;
        // Only DS_SETFONT names a font; DS_FIXEDSYS alone still carries the record.
        if (t.style & DS_SETFONT) t.font = std::move(f);
    }
    for (WORD i = 0; i < h.cDlgItems; ++i) {
        r.Align(4);
        DLGITEMTEMPLATEEX_HEADER ih;
        if (!r.Value(&ih)) return fail(r.Error());
        DialogItem item;
        item.helpId = ih.helpID;
        item.exStyle = ih.exStyle;
        item.style = ih.style;
        item.x = ih.x;
        item.y = ih.y;
        item.cx = ih.cx;
        item.cy = ih.cy;
        item.id = ih.id;
        NameOrOrdinal cls;
        if (!r.NameOrOrd(&cls)) return fail(r.Error());
        if (cls.isOrdinal) {
            const char16_t* name = ClassOfOrdinal(cls.ordinal);
            if (!name) return fail("an item's class ordinal is unknown");
            item.className = name;
        } else {
            if (cls.text.empty()) return fail("an item has no class");
            item.className = cls.text;
        }
        if (!r.NameOrOrd(&item.title)) return fail(r.Error());
        WORD extra;
        if (!r.Value(&extra)) return fail(r.Error());
        if (extra) {
            item.creationData.resize(sizeof(WORD) + extra);
            std::memcpy(item.creationData.data(), &extra, sizeof extra);
            if (!r.Bytes(item.creationData.data() + sizeof(WORD), extra)) return fail(r.Error());
        }
        t.items.push_back(std::move(item));
    }
    return t;
}

}  // namespace qvp::window
