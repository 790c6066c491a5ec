/*
 * Splits a format into at most 20 literal and argument pieces and builds the result from them, so
 * one argument list serves formats that name their arguments in different orders.
 * ParsePositionalFormat only notes where each piece lies, so the format must outlive the pieces.
 * FormatPositionalV then makes two passes: the first reads the arguments in index order into
 * slots, since a va_list is read forwards, and the second writes the pieces in the format's order.
 */
#include "ui/docevents/FormatPositional.h"

#include <climits>

namespace Qvui {
namespace {

// Directives are recognised while fewer pieces than this exist; the rest of the format is one literal piece.
constexpr size_t kDirectivePieces = kMaxPositionalItems - 1;

bool IsConversion(char16_t c) { return c == u's' || c == u'd' || c == u'S' || c == u'D'; }

// Keeps the directive's place in the format, so that FormatPositionalV can copy it as written when
// no argument fits it.
PositionalItem Directive(char16_t conversion, size_t index, size_t start, size_t length)
{
    const bool text = conversion == u's' || conversion == u'S';
    const bool shown = conversion == u's' || conversion == u'd';
    return {text ? PositionalItem::String : PositionalItem::Integer, static_cast<uint16_t>(index), start, length,
            shown ? 1 : 0};
}

size_t Length(const char16_t* text)
{
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// The decimal digits of n at the end of buffer; answers where they start.
char16_t* Decimal(int n, char16_t* end)
{
    *end = 0;
    // Widened first, because the lowest int has no positive counterpart in int.
    long long v = n;
    const bool negative = v < 0;
    if (negative) v = -v;
    do {
        *--end = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--end = u'-';
    return end;
}

}  // namespace

size_t ParsePositionalFormat(const char16_t* format, PositionalItem* items, size_t* argumentCount)
{
    if (argumentCount) *argumentCount = 0;
    if (!format || !items) return 0;
    size_t n = 0, arguments = 0;
    // Neighbouring literal characters form one piece.
    auto literal = [&](size_t start, size_t length) {
        // Joins only a piece that ends exactly here: in "a%%b" the "a" ends at 1 and the kept "%"
        // sits at 2, so they stay two pieces, while "b" at 3 joins the "%".
        if (n > 0 && items[n - 1].kind == PositionalItem::Literal &&
            items[n - 1].start + items[n - 1].length == start) {
            items[n - 1].length += length;
        } else if (n < kMaxPositionalItems) {
            items[n++] = {PositionalItem::Literal, 0, start, length, 1};
        }
    };
    for (size_t i = 0; format[i];) {
        if (format[i] == u'%' && n < kDirectivePieces) {
            const char16_t next = format[i + 1];
            if (next == u'%') {
                // The piece is the second "%" alone, so that it prints one; literal characters after it join it.
                items[n++] = {PositionalItem::Literal, 0, i + 1, 1, 1};
                i += 2;
                continue;
            }
            if (IsConversion(next)) {
                items[n++] = Directive(next, arguments++, i, 2);
                i += 2;
                continue;
            }
            // Reading two ahead stays within the format, since the character before is a digit and
            // not the NUL.
            if (next >= u'1' && next <= u'9' && IsConversion(format[i + 2])) {
                items[n++] = Directive(format[i + 2], static_cast<size_t>(next - u'1'), i, 3);
                ++arguments;
                i += 3;
                continue;
            }
        }
        literal(i, 1);
        ++i;
    }
    if (argumentCount) *argumentCount = arguments;
    return n;
}

int FormatPositionalV(char16_t* out, size_t maxLength, const char16_t* format, va_list arguments)
{
    if (!out) return 0;
    out[0] = 0;
    if (!format) return 0;
    PositionalItem items[kMaxPositionalItems];
    size_t count = 0;
    const size_t pieces = ParsePositionalFormat(format, items, &count);

    // One slot per index; an index is below kDirectivePieces, so every directive has its slot. A slot keeps
    // the kind of what it took: a string directive never reads a number as a pointer.
    struct Slot {
        PositionalItem::Kind kind = PositionalItem::Literal;
        const char16_t* text = nullptr;
        int number = 0;
    };
    Slot slots[kMaxPositionalItems];
    for (size_t k = 0; k < count; ++k) {
        // For "%2s/%3s/%1d" the pieces have the indexes 1, 2 and 0, so the int is read first and
        // then the two strings. An index that no directive names takes nothing from the list.
        for (size_t i = 0; i < pieces; ++i) {
            const PositionalItem& item = items[i];
            if (item.kind == PositionalItem::Literal || item.index != k) continue;
            slots[k].kind = item.kind;
            if (item.kind == PositionalItem::String) slots[k].text = va_arg(arguments, const char16_t*);
            else slots[k].number = va_arg(arguments, int);
        }
    }

    size_t length = 0;
    char16_t digits[32];
    for (size_t i = 0; i < pieces; ++i) {
        const PositionalItem& item = items[i];
        const char16_t* text = format + item.start;
        size_t textLength = item.length;
        // A directive without a slot of its kind keeps the text set above, its own characters:
        // "%9s" alone has index 8 with a count of 1 and prints as "%9s".
        if (item.kind != PositionalItem::Literal && item.index < count && slots[item.index].kind == item.kind) {
            if (!item.shown) continue;
            if (item.kind == PositionalItem::String) {
                text = slots[item.index].text ? slots[item.index].text : u"";
                textLength = Length(text);
            } else {
                text = Decimal(slots[item.index].number, digits + 31);
                textLength = static_cast<size_t>(digits + 31 - text);
            }
        }
        // The NUL needs a place too: with maxLength 11 and 6 characters written, a 4-digit year
        // ends at 10 and fits, while a 5-digit one is dropped whole.
        if (maxLength > 0 && length + textLength >= maxLength) continue;
        for (size_t c = 0; c < textLength; ++c) out[length + c] = text[c];
        length += textLength;
        out[length] = 0;
    }
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

int FormatPositional(char16_t* out, size_t maxLength, const char16_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatPositionalV(out, maxLength, format, arguments);
    va_end(arguments);
    return length;
}

}  // namespace Qvui
