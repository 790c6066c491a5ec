// Scripts for the driver: the verbs of qvplatform/UiScript.h, read whole before anything runs and carried out one at
// each idle moment of the modal loops, through qvp::UiDriver's input alone.
#include "qvplatform/UiScript.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "commctl/CommonControls.h"
#include "qvplatform/Platform.h"
#include "qvplatform/UiDriver.h"
#include "text/CodePages.h"
#include "window/MessageBoxWindow.h"
#include "window/UiTrace.h"
#include "window/WindowSystem.h"
#include "windows.h"

namespace qvp {

namespace {

// Parse checks the sizes and the spin total, and ReadVerb the rest, before the first verb runs.
// The error texts there spell these limits out as plain words (1 MiB, 4096 bytes, 24 hours), so a
// changed value needs its message changed too.
constexpr std::size_t kMaxScript = 1024 * 1024;
constexpr std::size_t kMaxLine = 4096;
// Comes to 86,400,000, which still fits the int that the wait verb casts it to.
constexpr long kMaxWait = 24L * 60 * 60 * 1000;
// Idle rounds a modal window may stay open once the verbs are done, before the run gives up.
constexpr int kMaxIdleRounds = 10'000;
// Arrow presses of one spin verb (enough for any range a control shows), and of a whole script, so that a
// script of the largest size still ends soon.
constexpr long kMaxSpin = 10'000;
// Ten spin verbs of 10,000 steps reach this sum exactly and pass; one more step is refused.
constexpr long kMaxSpinInAll = 100'000;
constexpr std::size_t kMaxTag = 64;
// Coordinates a script may write: far beyond any screen, yet well inside an int.
constexpr long kMaxCoordinate = 100'000;

// ReadVerb sets one of these for each line and Execute switches on it, so a new verb needs a
// branch in both. Only click, dblclick, rclick, hover, check and uncheck come from ReadVerb's
// table; the others have their own branch there.
enum class Op {
    Click,
    DoubleClick,
    RightClick,
    Hover,
    Check,
    Uncheck,
    Select,
    Type,
    Key,
    Spin,
    Slide,
    Drag,
    Tab,
    Press,
    Menu,
    File,
    Wait,
    Expect,
    Png,
    Dump
};

// `kind` decides which of the other fields hold something. A Name stays a name until the verb
// runs: Resolve turns it into an id through the options' callback, so a wrong name fails the run
// and not the parse.
struct Target {
    enum class Kind { Id, Text, Class, Name } kind = Kind::Id;
    int id = 0;
    std::u16string text;  // Text; the class name for Class
    int index = 0;        // Class
    std::string name;     // Name
    std::string written;  // as the script wrote it, for messages
};

// One parsed line. ReadVerb fills just the fields its verb uses and leaves the rest at their
// defaults, so a field is to be read only under the ops named beside it.
struct Verb {
    Op op = Op::Click;
    int line = 0;
    bool hasTarget = false;
    Target target;
    std::u16string text;  // select's row, type's text, tab's and press's caption, menu's path, file's path, expect's
    std::string word;     // key's chord, expect's state, png's tag
    // Chooses between `number` and `text` where a verb accepts either (select, dblclick, tab).
    // Spin, slide and wait use `number` without setting this flag.
    bool hasNumber = false;
    long number = 0;
    bool hasRow = false;        // select's row, and dblclick's when it names one (text or number)
    UINT keys = 0;              // select's shift|ctrl (MK_SHIFT, MK_CONTROL)
    bool hasPoint = false;      // click and hover at a point
    std::vector<POINT> points;  // the point of click and hover, drag's points
};

// The quotes are gone from `value`, so `quoted` is what keeps "5" apart from 5: ReadNumber refuses
// the first, which makes it a row's text, and takes the second as an index.
struct Token {
    bool quoted = false;
    std::string value;
};

struct ParseError {
    int line;
    std::string reason;
};

// Compared directly, without the locale, so the bytes of a UTF-8 letter count as neither space nor
// digit even where char is signed.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits one line into words and strings; a '#' that starts a word and is no item id ends the line.
std::vector<Token> Tokens(std::string_view line, int number)
{
    // An empty string in quotes still yields a token, so it counts as an argument; a blank line or
    // a mere comment yields none.
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        if (i == line.size()) break;
        // A digit straight after the '#' makes it an item id: `click #12 # ok` gives the words
        // click and #12 and drops the rest. A '#' further inside a word is part of that word.
        if (line[i] == '#' && !(i + 1 < line.size() && IsDigit(line[i + 1]))) break;
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Only a quote and a backslash can be escaped; before any other character the
                // backslash is kept. "C:\temp" therefore stays as written, and the two characters
                // of "\n" survive for WithLineBreaks. A path that ends in a backslash needs it
                // doubled, or it would escape the closing quote.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    t.value.push_back(line[i++]);
                    continue;
                }
                t.value.push_back(c);
            }
            if (!closed) throw ParseError{number, "a string without its closing quote"};
            // Without this, "a"b would quietly become two arguments.
            if (i < line.size() && !IsSpace(line[i])) throw ParseError{number, "a string runs into the next word"};
        } else {
            while (i < line.size() && !IsSpace(line[i])) {
                if (line[i] == '"') throw ParseError{number, "a quote inside a word"};
                t.value.push_back(line[i++]);
            }
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}

// The text with each backslash-n pair as a line break.
std::u16string WithLineBreaks(const std::u16string& text)
{
    // Tokens has already made one backslash out of two, so by now both \n and \\n in the script
    // look the same and come out as a break. The text only gets shorter, so the reserved size is
    // enough.
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            out.push_back(u'\n');
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// A whole number in decimal within [low, high].
bool ReadNumber(const Token& t, long low, long high, long* out)
{
    // At most twelve digits, leading zeros included, so the sum below stays far inside a 64-bit
    // long before the range is checked. Signs fail the digit test, and `*out` is written only on
    // success.
    if (t.quoted || t.value.empty() || t.value.size() > 12) return false;
    long value = 0;
    for (char c : t.value) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// A whole number in decimal within [-high, high], with a leading '-' for a negative one.
bool ReadSigned(std::string_view text, long high, long* out)
{
    // The range applies to the size without the sign. "-5" gives -5 and "-0" gives 0, while "-"
    // alone and "--5" are refused, the first as empty and the second because its other '-' is no
    // digit.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (!ReadNumber(Token{false, std::string(text)}, 0, high, out)) return false;
    if (negative) *out = -*out;
    return true;
}

// "X,Y" in client coordinates.
bool ReadPoint(const Token& t, POINT* out)
{
    if (t.quoted) return false;
    // Splits at the first comma: "12,-5" gives 12 and -5, and "1,2,3" fails because "2,3" is no
    // number. A blank after the comma cannot occur here, since Tokens would have split the word
    // there.
    const std::size_t comma = t.value.find(',');
    if (comma == std::string::npos) return false;
    long x = 0, y = 0;
    if (!ReadSigned(std::string_view(t.value).substr(0, comma), kMaxCoordinate, &x) ||
        !ReadSigned(std::string_view(t.value).substr(comma + 1), kMaxCoordinate, &y))
        return false;
    *out = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    return true;
}

// The forms are tried in a fixed order: quotes first, so "#5" in quotes is a caption and no id,
// then the brackets, then '#' and '@'. Because the brackets come before the prefixes, a word such
// as @a[1] is read as a class with an index.
Target ReadTarget(const Token& t, int line)
{
    Target target;
    target.written = t.quoted ? "\"" + t.value + "\"" : t.value;
    if (t.quoted) {
        target.kind = Target::Kind::Text;
        target.text = ToUtf16(t.value);
        return target;
    }
    // A word without quotes has at least one character by the way Tokens builds it, so back()
    // below has something to read.
    const std::string& v = t.value;
    const std::size_t open = v.find('[');
    if (open != std::string::npos && open > 0 && v.back() == ']') {
        long index = 0;
        // For Button[2] the bracket is at 6 and the length 9, so one character from position 7 is
        // read: "2". Empty brackets leave an empty number, which ReadNumber refuses.
        if (!ReadNumber(Token{false, v.substr(open + 1, v.size() - open - 2)}, 0, 100'000, &index))
            throw ParseError{line, "\"" + v + "\": the index in Class[N] is a number from 0"};
        target.kind = Target::Kind::Class;
        target.text = ToUtf16(v.substr(0, open));
        target.index = static_cast<int>(index);
        return target;
    }
    if (v.size() > 1 && v[0] == '#') {
        long id = 0;
        // The range is that of the 16 bits in which WM_COMMAND carries an item id. The whole rest
        // of the word must be digits, so #12a is an error and not item 12.
        if (!ReadNumber(Token{false, v.substr(1)}, 0, 65535, &id))
            throw ParseError{line, "\"" + v + "\": an item id is a number from 0 to 65535"};
        target.kind = Target::Kind::Id;
        target.id = static_cast<int>(id);
        return target;
    }
    if (v.size() > 1 && v[0] == '@') {
        target.kind = Target::Kind::Name;
        target.name = v.substr(1);
        return target;
    }
    throw ParseError{line, "\"" + v + "\" is no target: #ID, \"Text\", Class[N] or @NAME"};
}

// A picture's tag becomes part of a file name: letters, digits, '-', '_' and '.', not first.
bool GoodTag(const std::string& tag)
{
    // Since no slash or backslash passes and a leading '.' is refused, a tag can name neither
    // another folder nor "..". An underscore may come first.
    if (tag.empty() || tag.size() > kMaxTag || tag[0] == '.' || tag[0] == '-') return false;
    for (char c : tag)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

// Checks the form of one line completely, so that Execute need not look at argument counts or
// quotes again. `t` holds at least the verb, because Parse skips lines without tokens. Whether a
// target exists is not asked here: no window is open yet.
Verb ReadVerb(const std::vector<Token>& t, int line)
{
    Verb v;
    v.line = line;
    const std::string& name = t[0].value;
    const std::size_t n = t.size();
    // Throws the verb's usage line when the form does not fit, so code after a need() can rely on
    // what it tested.
    auto need = [&](bool ok, const char* form) {
        if (!ok) throw ParseError{line, std::string("usage: ") + form};
    };
    auto target = [&](std::size_t i) {
        v.hasTarget = true;
        v.target = ReadTarget(t[i], line);
    };
    // Answers false for a bare word where only a string will do. The callers have tested the
    // quotes beforehand or allow bare words, so they don't look at the answer.
    auto text = [&](std::size_t i, bool bareWord) {
        if (!t[i].quoted && !bareWord) return false;
        v.text = ToUtf16(t[i].value);
        return true;
    };
    // A row by its text or its index.
    auto row = [&](std::size_t i, const char* form) {
        // `select T "3"` looks for the row whose text is 3, `select T 3` for the row with index 3;
        // hasNumber records which of the two it was.
        if (!t[i].quoted) need(ReadNumber(t[i], 0, 1'000'000, &v.number), form);
        v.hasNumber = !t[i].quoted;
        v.hasRow = true;
        if (t[i].quoted) text(i, false);
    };
    // Verbs that need no more than a target share one path. The optional extras, a point for click
    // and hover and a row for dblclick, are told apart below by the number of tokens.
    static const struct {
        const char* name;
        Op op;
        const char* form;
    } kTargetOnly[] = {{"click", Op::Click, "click TARGET [X Y]"},
                       {"dblclick", Op::DoubleClick, "dblclick TARGET [\"row\" | N]"},
                       {"rclick", Op::RightClick, "rclick TARGET"},
                       {"hover", Op::Hover, "hover TARGET [X Y]"},
                       {"check", Op::Check, "check TARGET"},
                       {"uncheck", Op::Uncheck, "uncheck TARGET"}};
    if (t[0].quoted) throw ParseError{line, "a line starts with a verb, not a string"};
    for (const auto& k : kTargetOnly)
        if (name == k.name) {
            v.op = k.op;
            need(n >= 2, k.form);
            target(1);
            // `n` counts the verb as well, so TARGET X Y makes four tokens. A point with only one
            // coordinate has three and ends in the usage error, except for dblclick, where the
            // third token is a row.
            if (n == 4 && (k.op == Op::Click || k.op == Op::Hover)) {
                // A point of the target's client area: never negative, so a point left of or above it is refused
                // here; one past its size when the verb runs.
                long x = 0, y = 0;
                need(ReadNumber(t[2], 0, kMaxCoordinate, &x) && ReadNumber(t[3], 0, kMaxCoordinate, &y), k.form);
                v.hasPoint = true;
                v.points.push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
            } else if (n == 3 && k.op == Op::DoubleClick) {
                row(2, k.form);
            } else {
                need(n == 2, k.form);
            }
            return v;
        }
    if (name == "select") {
        const char* form = "select TARGET \"text\" | select TARGET N [shift|ctrl]";
        need(n == 3 || (n == 4 && !t[3].quoted && (t[3].value == "shift" || t[3].value == "ctrl")), form);
        v.op = Op::Select;
        target(1);
        row(2, form);
        // Which control the target is comes out only when the verb runs, so Execute is the place
        // that refuses these keys for controls other than list boxes and list views.
        if (n == 4) v.keys = t[3].value == "shift" ? MK_SHIFT : MK_CONTROL;
    } else if (name == "drag") {
        const char* form = "drag TARGET X,Y X,Y ... (two points or more)";
        need(n >= 4, form);
        // The verb and the target are not points, hence the two taken off; n is at least 4 here,
        // so the unsigned difference cannot wrap.
        if (n - 2 > UiDriver::kMaxDragPoints)
            throw ParseError{line, "drag takes at most " + std::to_string(UiDriver::kMaxDragPoints) + " points"};
        v.op = Op::Drag;
        target(1);
        for (std::size_t i = 2; i < n; ++i) {
            POINT p{};
            // Read with a sign, unlike the point of a click, because a drag may leave its target
            // to the left or upwards.
            need(ReadPoint(t[i], &p), form);
            v.points.push_back(p);
        }
    } else if (name == "type") {
        need(n == 3 && t[2].quoted, "type TARGET \"text\"");
        v.op = Op::Type;
        target(1);
        text(2, false);
    } else if (name == "key") {
        need(n == 2 && !t[1].quoted, "key CHORD (Tab, Enter, Alt+D, F1 ...)");
        v.op = Op::Key;
        v.word = t[1].value;
    } else if (name == "spin") {
        need((n == 3 || n == 4) && !t[2].quoted && (t[2].value == "up" || t[2].value == "down"),
             "spin TARGET up|down [N]");
        v.op = Op::Spin;
        target(1);
        v.word = t[2].value;
        // One step when no count is given. The number stays positive here; Execute turns it
        // negative for "down".
        v.number = 1;
        if (n == 4) need(ReadNumber(t[3], 1, kMaxSpin, &v.number), "spin TARGET up|down [N], N from 1 to 10000");
    } else if (name == "slide") {
        // The upper bound of 1,000,000,000 lies within a 32-bit int, to which Execute casts the
        // number.
        need(n == 3 && ReadNumber(t[2], 0, 1'000'000'000, &v.number), "slide TARGET N");
        v.op = Op::Slide;
        target(1);
    } else if (name == "tab") {
        need(n == 2, "tab \"Title\" | tab N");
        v.op = Op::Tab;
        // A bare number is an index; anything ReadNumber refuses is taken as the title. So `tab 2`
        // goes by index, `tab "2"` by the title 2, and `tab General` needs no quotes.
        v.hasNumber = ReadNumber(t[1], 0, 1'000'000, &v.number);
        if (!v.hasNumber) text(1, true);
    } else if (name == "press") {
        need(n == 2, "press \"Text\"");
        v.op = Op::Press;
        // A single word works without quotes, as in `press OK`; a caption with a blank needs them,
        // or it would count as two arguments. Digits are a caption here too, not an index.
        text(1, true);
    } else if (name == "menu") {
        need(n == 2 && t[1].quoted && !t[1].value.empty(), "menu \"Item > Item\"");
        v.op = Op::Menu;
        text(1, false);
    } else if (name == "file") {
        // Only the form is tested now. Whether the path lies in a folder the platform can reach is
        // asked when the verb runs.
        need(n == 2 && t[1].quoted && !t[1].value.empty(), "file \"C:\\path\"");
        v.op = Op::File;
        text(1, false);
    } else if (name == "wait") {
        need(n == 2, "wait MILLISECONDS");
        if (!ReadNumber(t[1], 0, kMaxWait, &v.number))
            throw ParseError{line, "wait takes milliseconds from 0 to 86400000 (24 hours)"};
        v.op = Op::Wait;
    } else if (name == "expect") {
        const char* form =
            "expect TARGET enabled|disabled|visible|hidden|checked|unchecked|focused | expect TARGET text|selected "
            "\"...\" | "
            "expect window|message \"...\"";
        need(n >= 3, form);
        v.op = Op::Expect;
        // The two words are keywords only without quotes: `expect "window" enabled` asks about a
        // control with the caption "window".
        if (!t[1].quoted && (t[1].value == "window" || t[1].value == "message")) {
            need(n == 3 && t[2].quoted, form);
            v.word = t[1].value;
            text(2, false);
            // A message runs over several lines and a script line cannot: "\n" in its text is a line break.
            if (v.word == "message") v.text = WithLineBreaks(v.text);
            // Leaves hasTarget false, by which Expect recognises the window and message forms.
            return v;
        }
        target(1);
        need(!t[2].quoted, form);
        v.word = t[2].value;
        if (v.word == "text" || v.word == "selected") {
            need(n == 4 && t[3].quoted, form);
            text(3, false);
        } else {
            // These words have to agree with the branches in Run::Expect. Its last branch takes
            // whatever is left as "selected", so a state added only here would be compared as a
            // selection.
            static const std::set<std::string> kStates = {"enabled", "disabled",  "visible", "hidden",
                                                          "checked", "unchecked", "focused"};
            need(n == 3 && kStates.count(v.word), form);
        }
    } else if (name == "png") {
        need(n <= 2, "png [TAG]");
        v.op = Op::Png;
        // Without a tag the picture is called "window".
        v.word = n == 2 ? t[1].value : "window";
        if (!GoodTag(v.word))
            throw ParseError{line, "\"" + v.word + "\" is no picture tag: up to 64 letters, digits, '-', '_', '.'"};
    } else if (name == "dump") {
        need(n <= 2, "dump [TARGET]");
        v.op = Op::Dump;
        if (n == 2) target(1);
    } else {
        throw ParseError{line, "unknown verb \"" + name + "\""};
    }
    return v;
}

std::vector<Verb> Parse(std::string_view script, int firstLine)
{
    if (script.size() > kMaxScript) throw ParseError{0, "the script is larger than 1 MiB"};
    std::vector<Verb> verbs;
    long spins = 0;
    int number = firstLine - 1;
    std::size_t start = 0;
    while (start < script.size()) {
        ++number;
        std::size_t end = script.find('\n', start);
        // The last line may lack its line break. A break at the very end adds no further line,
        // because `start` then equals the size and the loop ends.
        if (end == std::string_view::npos) end = script.size();
        std::string_view line = script.substr(start, end - start);
        start = end + 1;
        // Lets scripts with CR LF line ends through; a lone CR elsewhere in a line stays in its
        // text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLine) throw ParseError{number, "the line is longer than 4096 bytes"};
        // An empty line is left out of the test because the call answers 0 for a length of zero,
        // just as it does for bad bytes. Comments must be valid UTF-8 as well, since they are
        // removed only afterwards. The cast is sound because the line has at most 4096 bytes here.
        if (!line.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(),
                                                 static_cast<int>(line.size()), nullptr, 0) == 0)
            throw ParseError{number, "the line is not valid UTF-8"};
        const std::vector<Token> tokens = Tokens(line, number);
        if (tokens.empty()) continue;
        verbs.push_back(ReadVerb(tokens, number));
        // The sum is part of the condition, so only spin verbs reach the addition.
        if (verbs.back().op == Op::Spin && (spins += verbs.back().number) > kMaxSpinInAll)
            throw ParseError{number, "the script spins more than 100000 steps in all"};
    }
    return verbs;
}

// The buffer has one place more than the length for the closing zero; the text is then cut to what
// was really copied, in case that is less than the length announced.
std::u16string TextOf(HWND h)
{
    const int n = GetWindowTextLengthW(h);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), n + 1)));
    return text;
}

std::string Shown(const std::u16string& text) { return commctl::Quoted(text); }

// The text of a control's selected row, tab or item; nullopt for a control without a selection.
std::optional<std::u16string> SelectedText(HWND h)
{
    // An empty string means that the control can have a selection but has none, or that its text
    // could not be read; nullopt means that its class has none at all. Expect words its failure
    // differently for the two.
    WCHAR buffer[1024] = {};
    auto textAt = [&](UINT message, LRESULT index) -> std::optional<std::u16string> {
        if (index < 0) return std::u16string();
        if (SendMessageW(h, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) < 0)
            return std::u16string();
        buffer[1023] = 0;
        return std::u16string(buffer);
    };
    if (commctl::IsClass(h, u"ComboBox")) {
        const LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
        // CB_GETLBTEXT is not told how large the buffer is, so the length is asked first. A row of
        // 1023 characters or more is answered as empty text and is not fetched. The list box below
        // does the same.
        if (sel < 0 || SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 1023) return std::u16string();
        return textAt(CB_GETLBTEXT, sel);
    }
    if (commctl::IsClass(h, u"ListBox")) {
        const LRESULT sel = SendMessageW(h, LB_GETCURSEL, 0, 0);
        if (sel < 0 || SendMessageW(h, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) >= 1023) return std::u16string();
        return textAt(LB_GETTEXT, sel);
    }
    if (commctl::IsClass(h, u"SysTabControl32")) {
        const LRESULT sel = SendMessageW(h, TCM_GETCURSEL, 0, 0);
        if (sel < 0) return std::u16string();
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 1024;
        SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item));
        // A tab's title is compared without its '&' marker, so the script writes it as it is seen.
        return commctl::WithoutMnemonic(buffer);
    }
    if (commctl::IsClass(h, u"SysListView32")) {
        // The search starts before the first row, so with several rows selected the topmost one
        // counts. The text fetched is that of the first column, as iSubItem stays 0.
        const LRESULT sel = SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        if (sel < 0) return std::u16string();
        LVITEMW item{};
        item.pszText = buffer;
        item.cchTextMax = 1024;
        SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item));
        return std::u16string(buffer);
    }
    if (commctl::IsClass(h, u"SysTreeView32")) {
        const LRESULT item = SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0);
        if (!item) return std::u16string();
        std::u16string text;
        // The control writes straight into the string whose address is passed, so there is no
        // fixed length here as with the buffer above.
        SendMessageW(h, commctl::kQueryItemText, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&text));
        return text;
    }
    return std::nullopt;
}

// The low four bits of a button's style are its type. The range runs from BS_CHECKBOX (2) to
// BS_AUTO3STATE (6), plain radio buttons among them; BS_AUTORADIOBUTTON (9) lies apart from it,
// with the group box (7) in between, hence the second test.
bool HasCheckState(HWND h)
{
    if (!commctl::IsClass(h, u"Button")) return false;
    const DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & 0xF;
    return (type >= BS_CHECKBOX && type <= BS_AUTO3STATE) || type == BS_AUTORADIOBUTTON;
}

// Only the ordinary and the default push button count, so `press` does not find an owner-drawn
// button or a check box with the same caption.
bool IsPushButton(HWND h)
{
    if (!commctl::IsClass(h, u"Button")) return false;
    const DWORD type = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)) & 0xF;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Carries out one parsed script. Go hooks Idle into the thread's message queue and opens the
// window; the modal loops then call Idle, which hands one verb at a time to Execute. The first
// failure is kept by Fail, and from then on Idle only closes windows, so that the window function
// can return and Go can report.
class Run {
public:
    // The options are kept by reference and have to outlive the run.
    Run(std::vector<Verb> verbs, const UiScriptOptions& options) : verbs_(std::move(verbs)), options_(options) {}

    // Returns when `window` does. The verbs run inside that call, from the modal loops it enters,
    // and not before or after it.
    UiScriptResult Go(const std::function<void()>& window)
    {
        UiDriver driver;
        driver_ = &driver;
        auto& queue = window::CurrentQueue();
        // The handler found once the driver exists is kept and put back at the end. The new one
        // captures `this`, so it must not stay in the queue after the run; that is why both the
        // normal and the throwing way out call restore.
        auto driverIdle = queue.idle;
        queue.idle = [this](HWND modal) { return Idle(modal); };
        // The platform clock stands still while the script runs, so that only its waits move it (timers, the
        // caret); the root's own setting comes back afterwards.
        const std::optional<std::string> clock = GetSetting("clock.fixed");
        // A clock the root has already fixed keeps its time.
        if (!clock || clock->empty()) driver.AdvanceClock(0);
        // A setting that was absent is deleted again and not written as empty; one that was
        // present but empty is written back as it was.
        auto restore = [&] {
            queue.idle = driverIdle;
            if (clock) SetSetting("clock.fixed", *clock);
            else DeleteSetting("clock.fixed");
        };
        try {
            window();
        } catch (...) {
            restore();
            throw;
        }
        restore();
        driver_ = nullptr;
        // Reached when the window function returned with verbs left over, which includes a
        // function that never entered a modal loop. The first verb not carried out names the line.
        if (result_.ok && next_ < verbs_.size())
            Fail(verbs_[next_].line, "no window is open for this line: the window closed before it");
        return result_;
    }

private:
    // One idle moment of a modal loop (a dialog, or a menu being tracked): the next verb, or the close of a window
    // left open. Answers whether it did something; false dismisses a menu.
    bool Idle(HWND modal)
    {
        // "#32768" is the window class of menus.
        const bool menu = commctl::IsClass(modal, u"#32768");
        if (result_.ok && next_ < verbs_.size()) {
            // Moved on before the verb runs: should the verb itself lead into another modal loop
            // that becomes idle, that loop continues with the following verb and does not repeat
            // this one.
            const Verb& verb = verbs_[next_++];
            // A verb can report success and still leave an error in the driver's list, so the
            // list's length before and after is compared. Only errors added by this verb count.
            const std::size_t errors = driver_->Errors().size();
            std::string why;
            if (!Execute(verb, &why)) Fail(verb.line, why);
            else if (driver_->Errors().size() > errors) Fail(verb.line, "no progress: " + driver_->Errors().back());
            return true;
        }
        // With the verbs done or a failure recorded, an open menu is dismissed first; the window
        // beneath it is dealt with in a later idle moment of its own loop.
        if (menu) return false;
        // With cancelAtEnd, a window left open is cancelled and is no failure. Otherwise a message
        // box fails at once, while another window may still close by itself: the first 9,999
        // rounds just go by and the 10,000th fails. After either failure the same call goes on to
        // cancel the window.
        if (result_.ok && !options_.cancelAtEnd) {
            const int line = verbs_.empty() ? 0 : verbs_.back().line;
            if (window::IsMessageBoxWindow(modal)) {
                // 0xFFFF is the item id under which a message box holds its text.
                Fail(line, "the script ended with a message box open: " + Shown(TextOf(GetDlgItem(modal, 0xFFFF))));
            } else if (++idleRounds_ >= kMaxIdleRounds) {
                Fail(line, "no progress: the script ended with " + Shown(TextOf(modal)) + " still open");
            } else {
                return true;
            }
        }
        Cancel(modal);
        return true;
    }

    // Closes a window as a user cancels it first (IDCANCEL to its procedure); one that stays is ended.
    void Cancel(HWND modal)
    {
        // insert answers true only the first time this window comes by, so it gets one IDCANCEL.
        // If its procedure keeps it open, a later idle moment finds it in the set and ends it
        // without asking; otherwise the run could not finish.
        if (cancelled_.insert(modal).second) {
            SendMessageW(modal, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        if (IsWindow(modal)) EndDialog(modal, IDCANCEL);
    }

    // Later failures are mostly consequences of the first, so they are dropped. Clearing `ok` is
    // also what stops Idle from starting further verbs. A result reads like "name:12: reason".
    void Fail(int line, const std::string& reason)
    {
        if (!result_.ok) return;
        result_.ok = false;
        result_.line = line;
        result_.error = options_.name + ":" + std::to_string(line) + ": " + reason;
    }

    // The page of a property sheet that shows, and the sheet's other pages (not searched).
    static HWND CurrentPage(HWND top)
    {
        // nullptr for a window that is no property sheet; the searches then take the whole window
        // and skip nothing.
        if (!commctl::IsPropertySheet(top)) return nullptr;
        return reinterpret_cast<HWND>(SendMessageW(top, PSM_GETCURRENTPAGEHWND, 0, 0));
    }

    // Windows below `root` in tab order that match, skipping the sheet pages other than `page`.
    static void Collect(HWND root, HWND top, HWND page, const std::function<bool(HWND)>& match,
                        std::vector<HWND>* out)
    {
        // Goes depth first, a window before its own children, and `root` itself is not tested.
        // This order is what the N of Class[N] counts by, so changing it changes what existing
        // scripts hit.
        for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            // Only direct children of the sheet are skipped, and only those of the dialog class:
            // the other pages stay in the window tree, and their controls could share ids or
            // captions with those of the page that shows.
            if (root == top && page && child != page && commctl::IsClass(child, u"#32770")) continue;
            if (match(child)) out->push_back(child);
            Collect(child, top, page, match, out);
        }
    }

    // Finds the one window a target means, in the active window only, or answers nullptr with the
    // reason in `*why`. Hidden and disabled windows are found too; expect and dump depend on that,
    // and ResolveForInput adds the stricter tests.
    HWND Resolve(const Target& t, std::string* why)
    {
        HWND top = GetActiveWindow();
        if (!top) {
            *why = "no window is active";
            return nullptr;
        }
        int id = t.id;
        if (t.kind == Target::Kind::Name) {
            if (!options_.resolveName) {
                *why = t.written + ": layout names are known only with a printer";
                return nullptr;
            }
            std::string reason;
            const std::optional<int> found = options_.resolveName(t.name, &reason);
            if (!found) {
                *why = t.written + ": " + (reason.empty() ? "no such layout name" : reason);
                return nullptr;
            }
            id = *found;
        }
        std::function<bool(HWND)> match;
        switch (t.kind) {
        case Target::Kind::Id:
        case Target::Kind::Name:
            match = [id](HWND h) {
                // Only for a child window is this value an item id, hence the test of the style
                // first.
                return (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) &&
                       static_cast<int>(GetWindowLongPtrW(h, GWLP_ID)) == id;
            };
            break;
        case Target::Kind::Text:
            // Compared exactly, with upper and lower case. The '&' is taken from the window's text
            // only, so a button "&Save" is found by "Save".
            match = [&t](HWND h) { return commctl::WithoutMnemonic(TextOf(h)) == t.text; };
            break;
        case Target::Kind::Class:
            match = [&t](HWND h) {
                WCHAR cls[256];
                const int n = GetClassNameW(h, cls, 256);
                // Class names are compared without regard to case, as Windows does.
                return n > 0 && text::EqualsNoCase(std::u16string_view(cls, static_cast<std::size_t>(n)), t.text);
            };
            break;
        }
        const HWND page = CurrentPage(top);
        std::vector<HWND> found;
        // The page that shows is searched first, so its control wins over one with the same id or
        // caption in the sheet's frame.
        if (page) Collect(page, page, nullptr, match, &found);
        // For a class the page must hold enough windows to reach the index; if not, the count
        // starts anew over the whole sheet. With two buttons on the page, Button[1] is the page's
        // second, but Button[2] is the third in the order of the whole sheet.
        if (found.empty() || (t.kind == Target::Kind::Class && static_cast<int>(found.size()) <= t.index)) {
            found.clear();
            Collect(top, top, page, match, &found);
        }
        if (t.kind == Target::Kind::Class) {
            if (static_cast<int>(found.size()) > t.index) return found[static_cast<std::size_t>(t.index)];
            // Emptied so that too high an index is reported as not found and not as ambiguous.
            found.clear();
        }
        // An id, name or caption has to fit exactly one window; the script is not given the first
        // of several.
        if (found.size() == 1) return found[0];
        if (found.size() > 1) {
            *why = t.written + " is ambiguous: " + std::to_string(found.size()) + " windows in " + Shown(TextOf(top));
            return nullptr;
        }
        *why = t.written + " not found in " + Shown(TextOf(top));
        // The usual cause is a message box that came up unexpectedly over the window meant, so its
        // text goes into the reason.
        if (window::IsMessageBoxWindow(top))
            *why += " (a message box is open: " + Shown(TextOf(GetDlgItem(top, 0xFFFF))) + ")";
        return nullptr;
    }

    // A target that takes input: found, shown and enabled (with its parents).
    HWND ResolveForInput(const Target& t, std::string* why)
    {
        // Meant for verbs that use the mouse or keyboard, since a real user could not reach a
        // hidden or disabled control either.
        HWND h = Resolve(t, why);
        if (!h) return nullptr;
        if (!IsWindowVisible(h)) {
            *why = t.written + " is hidden";
            return nullptr;
        }
        // Climbs from the control to the first window that is no child, testing each, because a
        // disabled parent blocks its children although their own style says enabled.
        for (HWND w = h; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
            if (!IsWindowEnabled(w)) {
                *why = t.written + " is disabled";
                return nullptr;
            }
        return h;
    }

    // Input may close the very window it went to. Callers ask this before sending that window
    // another message or blaming a missing row, and return at once when it is true.
    static bool Gone(HWND h, std::string* why)
    {
        if (IsWindow(h)) return false;
        *why = "the window went away";
        return true;
    }

    // Carries out one verb. False comes with the reason in `*why`, to which Idle adds the line
    // through Fail. The names and numbers were checked by ReadVerb, so what can go wrong here
    // depends on the windows open at this moment.
    bool Execute(const Verb& v, std::string* why)
    {
        UiDriver& d = *driver_;
        const std::string& target = v.target.written;
        switch (v.op) {
        case Op::Click:
        case Op::DoubleClick:
        case Op::RightClick:
        case Op::Hover: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            // In this group only dblclick can carry a row.
            if (v.hasRow) return DoubleClickRow(v, h, why);
            RECT r{};
            GetClientRect(h, &r);
            // The middle of the client area unless the script gave a point: 101 x 21 gives 50,10.
            POINT at{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
            if (v.hasPoint) {
                at = v.points.front();
                // The right and bottom edges do not belong to the rectangle, so a width of 100
                // takes x from 0 to 99.
                if (!PtInRect(&r, at)) {
                    *why = target + ": the point " + std::to_string(at.x) + " " + std::to_string(at.y) +
                           " lies outside its client area of " + std::to_string(r.right) + " x " +
                           std::to_string(r.bottom);
                    return false;
                }
            }
            const bool hit = v.op == Op::Click         ? d.Click(h, at)
                             : v.op == Op::DoubleClick ? d.DoubleClick(h)
                             : v.op == Op::RightClick  ? d.RightClick(h)
                                                       : d.Hover(h, at);
            // The driver's false has two causes; whether the window still exists tells them apart.
            if (!hit) {
                *why = IsWindow(h) ? target + " is covered by another window where the mouse was"
                                   : "the window went away";
                return false;
            }
            return true;
        }
        case Op::Check:
        case Op::Uncheck: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            if (!HasCheckState(h)) {
                *why = target + " is no check box or radio button";
                return false;
            }
            const LRESULT want = v.op == Op::Check ? BST_CHECKED : BST_UNCHECKED;
            // A three-state box may pass its third state on the way.
            for (int clicks = 0; SendMessageW(h, BM_GETCHECK, 0, 0) != want; ++clicks) {
                if (clicks == 3) {
                    *why = target + " does not become " + (want == BST_CHECKED ? "checked" : "unchecked");
                    return false;
                }
                d.Click(h);
                if (Gone(h, why)) return false;
            }
            return true;
        }
        case Op::Select: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            // Refused openly, since such a control would have no use for the keys.
            if (v.keys && !commctl::IsClass(h, u"ListBox") && !commctl::IsClass(h, u"SysListView32")) {
                *why = target + " selects one row at a time: shift and ctrl take a list box or list view";
                return false;
            }
            const bool chosen = v.hasNumber ? d.Select(h, static_cast<int>(v.number), v.keys)
                                            : d.Select(h, v.text, v.keys);
            if (chosen) return true;
            if (Gone(h, why)) return false;
            *why =
                "no " + (v.hasNumber ? "row " + std::to_string(v.number) : "row " + Shown(v.text)) + " in " + target;
            return false;
        }
        case Op::Type: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            // The click gives the control the focus. Home and Shift+End then select what stands
            // there, so the new text replaces it and is not added to it; in an edit with several
            // lines that is the caret's line.
            d.Click(h);
            if (Gone(h, why)) return false;
            d.Key("Home");
            d.Key("Shift+End");
            if (Gone(h, why)) return false;
            d.Type(v.text);
            return true;
        }
        case Op::Key:
            // Goes to whatever has the focus, so the script has to bring the focus to the right
            // place first.
            if (!d.Key(v.word)) {
                *why = "unknown key \"" + v.word + "\"";
                return false;
            }
            return true;
        case Op::Spin: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            HWND updown = commctl::IsClass(h, u"msctls_updown32") ? h : nullptr;
            if (!updown) {
                // The buddy named instead: its up-down control.
                std::vector<HWND> all;
                // Searches the whole top window for the up-down control whose buddy is the target.
                // With no top and no page passed, Collect skips nothing. If several name the same
                // buddy, the first is used.
                Collect(
                    GetAncestor(h, GA_ROOT), nullptr, nullptr,
                    [h](HWND w) {
                        return commctl::IsClass(w, u"msctls_updown32") &&
                               reinterpret_cast<HWND>(SendMessageW(w, UDM_GETBUDDY, 0, 0)) == h;
                    },
                    &all);
                if (all.empty()) {
                    *why = target + " is no up-down control or its buddy";
                    return false;
                }
                updown = all.front();
            }
            // "down" with 3 becomes -3. ReadVerb keeps the number within 10,000, so the cast loses
            // nothing.
            const int steps = static_cast<int>(v.word == "up" ? v.number : -v.number);
            if (!d.Spin(updown, steps)) {
                if (Gone(updown, why)) return false;
                *why = target + " did not take the arrows";
                return false;
            }
            return true;
        }
        case Op::Slide: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            if (!d.Slide(h, static_cast<int>(v.number))) {
                if (Gone(h, why)) return false;
                *why = target + " cannot be moved to " + std::to_string(v.number);
                return false;
            }
            return true;
        }
        case Op::Drag: {
            HWND h = ResolveForInput(v.target, why);
            if (!h) return false;
            // Points may lie outside the target (a drag leaves it), never off the desktop.
            const RECT desktop{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            // All points are tested before the mouse moves, so a bad point does not leave a drag
            // half done.
            for (POINT p : v.points) {
                // Converted in a copy: the message and the driver both work with the client
                // coordinates the script wrote.
                POINT screen = p;
                ClientToScreen(h, &screen);
                if (!PtInRect(&desktop, screen)) {
                    *why = target + ": the point " + std::to_string(p.x) + "," + std::to_string(p.y) +
                           " lies off the desktop";
                    return false;
                }
            }
            // No answer is looked at here; an error the driver puts into its list is noticed by
            // Idle.
            d.Drag(h, v.points);
            return true;
        }
        case Op::Tab: {
            HWND top = GetActiveWindow();
            // Takes the first tab control of the active window, so the verb needs no target.
            HWND tabs = top ? d.Find(top, u"SysTabControl32", 0) : nullptr;
            if (!tabs) {
                *why = top ? "the active window " + Shown(TextOf(top)) + " has no tabs" +
                                 (window::IsMessageBoxWindow(top) ? std::string(": a message box is open") : "")
                           : "no window is active";
                return false;
            }
            const bool chosen = v.hasNumber ? d.Select(tabs, static_cast<int>(v.number)) : d.Select(tabs, v.text);
            if (chosen) return true;
            if (Gone(tabs, why)) return false;
            *why = "no tab " + (v.hasNumber ? std::to_string(v.number) : Shown(v.text)) + " in " + Shown(TextOf(top));
            return false;
        }
        case Op::Press: {
            HWND top = GetActiveWindow();
            if (!top) {
                *why = "no window is active";
                return false;
            }
            // The window's own buttons (a sheet's OK, Cancel, Apply) before those of its current page.
            std::vector<HWND> own, inPage;
            const HWND page = CurrentPage(top);
            // Hidden and disabled buttons match as well, so that they are reported as such below
            // and not as missing.
            auto match = [&v](HWND h) { return IsPushButton(h) && commctl::WithoutMnemonic(TextOf(h)) == v.text; };
            for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                if (match(child)) own.push_back(child);
            // Looks deeper only when the window has no such button of its own. On a sheet, the
            // frame's OK thus wins over an OK on the page, and the two are not taken as ambiguous.
            if (own.empty()) Collect(top, top, page, match, &inPage);
            const std::vector<HWND>& found = own.empty() ? inPage : own;
            if (found.size() != 1) {
                *why = (found.empty() ? "no push button " : "more than one push button ") + Shown(v.text) + " in " +
                       Shown(TextOf(top));
                return false;
            }
            HWND button = found[0];
            if (!IsWindowVisible(button) || !IsWindowEnabled(button)) {
                *why = "the button " + Shown(v.text) + " is " + (IsWindowVisible(button) ? "disabled" : "hidden");
                return false;
            }
            d.Click(button);
            return true;
        }
        // Walks the path one level at a time: "View > Zoom" picks View, asks for the menu shown
        // now, and picks Zoom there. Blanks around each part are dropped, and '>' cannot be part
        // of an item's name.
        case Op::Menu: {
            std::u16string_view path = v.text;
            while (true) {
                const std::size_t cut = path.find(u'>');
                std::u16string_view part = path.substr(0, cut);
                while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
                while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
                // Asked anew for each part because the pick before may have opened a submenu. If
                // it opened none and no menu is left, the path fails here.
                HWND menu = d.ShownMenu();
                if (!menu) {
                    *why = "no menu is open for " + Shown(std::u16string(part));
                    return false;
                }
                if (!d.Select(menu, part)) {
                    *why = "no item " + Shown(std::u16string(part)) + " in the menu";
                    return false;
                }
                // No further '>' means this was the last part.
                if (cut == std::u16string_view::npos) break;
                path.remove_prefix(cut + 1);
            }
            return true;
        }
        case Op::File: {
            // An empty answer means the path maps to no place the platform can reach. Tested
            // first, so a wrong path is named even when no file dialog is open.
            if (MapPath(v.text).empty()) {
                *why = Shown(v.text) + " is outside the platform root and the imported folders";
                return false;
            }
            HWND top = GetActiveWindow();
            if (!top || !d.ChooseFile(top, v.text)) {
                *why = "no file dialog is open";
                return false;
            }
            return true;
        }
        case Op::Wait:
            // The clock stands still otherwise, so this is what makes timers due. Running until
            // idle afterwards lets their messages be handled before the next verb looks at the
            // windows.
            d.AdvanceClock(static_cast<int>(v.number));
            d.RunUntilIdle();
            return true;
        case Op::Expect: return Expect(v, why);
        case Op::Png: {
            HWND top = GetActiveWindow();
            if (!top) {
                *why = "no window is active";
                return false;
            }
            if (!options_.picture) {
                *why = "pictures are not taken in this run";
                return false;
            }
            // The callback decides about success and fills in the reason itself.
            return options_.picture(top, v.word, why);
        }
        case Op::Dump: {
            // Uses Resolve and not ResolveForInput, so hidden and disabled windows can be dumped.
            // Resolve has given its own reason on failure; only the case without a target needs
            // one here.
            HWND h = v.hasTarget ? Resolve(v.target, why) : GetActiveWindow();
            if (!h) {
                if (!v.hasTarget) *why = "no window is active";
                return false;
            }
            // Without an output callback the dump is left out and the verb still succeeds.
            if (options_.output) options_.output(d.Dump(h));
            return true;
        }
        }
        return false;
    }

    // dblclick T "row" | N: the row of a list box, list view or tree view, scrolled into view and double-clicked.
    bool DoubleClickRow(const Verb& v, HWND h, std::string* why)
    {
        // ReadVerb allows a row for any target of dblclick, so the class is checked here, where
        // the window is known.
        const std::string& target = v.target.written;
        if (!commctl::IsClass(h, u"ListBox") && !commctl::IsClass(h, u"SysListView32") &&
            !commctl::IsClass(h, u"SysTreeView32")) {
            *why = target + " has no rows to double-click";
            return false;
        }
        const bool done = v.hasNumber ? driver_->DoubleClickRow(h, static_cast<int>(v.number))
                                      : driver_->DoubleClickRow(h, v.text);
        if (done) return true;
        if (Gone(h, why)) return false;
        *why = "no " + (v.hasNumber ? "row " + std::to_string(v.number) : "row " + Shown(v.text)) + " in " + target;
        return false;
    }

    // Compares once, at this moment, and does not wait for the state to come about; a script that
    // expects something from a timer has to `wait` first. Nothing is sent as input here.
    bool Expect(const Verb& v, std::string* why)
    {
        HWND top = GetActiveWindow();
        if (!v.hasTarget) {
            if (!top) {
                *why = "no window is active";
                return false;
            }
            if (v.word == "window") {
                if (TextOf(top) == v.text) return true;
                *why = "the active window is " + Shown(TextOf(top)) + ", not " + Shown(v.text);
                return false;
            }
            if (!window::IsMessageBoxWindow(top)) {
                *why = "no message box is open (the active window is " + Shown(TextOf(top)) + ")";
                return false;
            }
            const std::u16string message = TextOf(GetDlgItem(top, 0xFFFF));
            if (message == v.text) return true;
            *why = "the message is " + Shown(message) + ", not " + Shown(v.text);
            return false;
        }
        HWND h = Resolve(v.target, why);
        if (!h) return false;
        const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
        const std::string& target = v.target.written;
        std::string state;
        if (v.word == "enabled" || v.word == "disabled") {
            // Only the control's own style bits count: a control that is enabled inside a disabled
            // parent is "enabled" here, though ResolveForInput would refuse it. The same holds for
            // visible and hidden.
            state = (style & WS_DISABLED) ? "disabled" : "enabled";
        } else if (v.word == "visible" || v.word == "hidden") {
            state = (style & WS_VISIBLE) ? "visible" : "hidden";
        } else if (v.word == "focused") {
            const HWND focus = GetFocus();
            // The focus may lie in a child of the target, as with the edit field inside a combo
            // box.
            if (focus && (focus == h || IsChild(h, focus))) return true;
            WCHAR cls[64] = {};
            if (focus) GetClassNameW(focus, cls, 64);
            *why = target + " is not focused (the focus is " +
                   (focus ? ToUtf8(cls) + " #" + std::to_string(GetDlgCtrlID(focus)) : std::string("nowhere")) + ")";
            return false;
        } else if (v.word == "checked" || v.word == "unchecked") {
            if (!HasCheckState(h)) {
                *why = target + " is no check box or radio button";
                return false;
            }
            const LRESULT check = SendMessageW(h, BM_GETCHECK, 0, 0);
            // An indeterminate box meets neither expectation, and the message then names that
            // third state.
            state = check == BST_CHECKED ? "checked" : check == BST_UNCHECKED ? "unchecked" : "indeterminate";
        } else if (v.word == "text") {
            const std::u16string text = TextOf(h);
            // Either form is accepted: a button "&Save" meets both "&Save" and "Save".
            if (text == v.text || commctl::WithoutMnemonic(text) == v.text) return true;
            *why = target + " has the text " + Shown(text) + ", not " + Shown(v.text);
            return false;
        } else {
            // What is left is "selected", the only other word ReadVerb lets through.
            const std::optional<std::u16string> selected = SelectedText(h);
            if (!selected) {
                *why = target + " has no rows, items or tabs to select";
                return false;
            }
            if (*selected == v.text) return true;
            *why = target + " has " + (selected->empty() ? std::string("nothing") : Shown(*selected)) +
                   " selected, not " + Shown(v.text);
            return false;
        }
        if (state == v.word) return true;
        *why = target + " is " + state + ", not " + v.word;
        return false;
    }

    std::vector<Verb> verbs_;
    const UiScriptOptions& options_;
    // Set only while Go runs; it points at a driver that lives on Go's stack.
    UiDriver* driver_ = nullptr;
    // The first verb not yet started. If it is short of the end when the window function returns,
    // Go reports that verb.
    std::size_t next_ = 0;
    // Counts over the rest of the run and not for each window, so several windows left open one
    // after another share the same limit.
    int idleRounds_ = 0;
    // Windows that have already been sent IDCANCEL, and are ended outright the next time.
    std::set<HWND> cancelled_;
    // Stays a success until Fail writes to it, and is written only once.
    UiScriptResult result_;
};

// Builds the same "name:line: reason" as Run::Fail, so errors found while reading and while
// running look alike.
UiScriptResult Failed(const UiScriptOptions& options, const ParseError& e)
{
    UiScriptResult r;
    r.ok = false;
    r.line = e.line;
    r.error = options.name + ":" + std::to_string(e.line) + ": " + e.reason;
    return r;
}

}  // namespace

// Only reads the script. A script that passes can still fail in a run, because targets, layout
// names, keys and paths are looked up there.
UiScriptResult CheckUiScript(std::string_view script, const UiScriptOptions& options)
{
    try {
        Parse(script, options.firstLine);
    } catch (const ParseError& e) {
        return Failed(options, e);
    }
    return {};
}

UiScriptResult RunUiScript(std::string_view script, const std::function<void()>& window,
                           const UiScriptOptions& options)
{
    std::vector<Verb> verbs;
    try {
        // With an error in the script, `window` is not called at all.
        verbs = Parse(script, options.firstLine);
    } catch (const ParseError& e) {
        return Failed(options, e);
    }
    Run run(std::move(verbs), options);
    return run.Go(window);
}

// Holds for the calling thread only; an empty function turns the trace off.
void SetUiTrace(UiTrace trace) { window::SetThreadUiTrace(std::move(trace)); }

}  // namespace qvp

namespace qvp::window {

namespace {

// One for each thread, so no lock is needed, and a trace set in one thread sees nothing of the
// windows of another.
thread_local UiTrace t_trace;

// nullptr for a message not listed, which the caller then prints as a number.
const char* MessageName(UINT message)
{
    switch (message) {
    case WM_INITDIALOG: return "WM_INITDIALOG";
    case WM_COMMAND: return "WM_COMMAND";
    case WM_NOTIFY: return "WM_NOTIFY";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_SETFONT: return "WM_SETFONT";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_HSCROLL: return "WM_HSCROLL";
    case WM_VSCROLL: return "WM_VSCROLL";
    case WM_CONTEXTMENU: return "WM_CONTEXTMENU";
    case WM_HELP: return "WM_HELP";
    case WM_TIMER: return "WM_TIMER";
    case WM_DRAWITEM: return "WM_DRAWITEM";
    case WM_MEASUREITEM: return "WM_MEASUREITEM";
    case WM_CTLCOLORDLG: return "WM_CTLCOLORDLG";
    case WM_CTLCOLORSTATIC: return "WM_CTLCOLORSTATIC";
    case WM_CTLCOLOREDIT: return "WM_CTLCOLOREDIT";
    case WM_CTLCOLORBTN: return "WM_CTLCOLORBTN";
    case WM_CTLCOLORLISTBOX: return "WM_CTLCOLORLISTBOX";
    default: return nullptr;
    }
}

// Messages that say nothing a person follows (the mouse's way, painting, focus questions), left out of the trace.
bool Quiet(UINT message)
{
    switch (message) {
    case WM_NULL:
    case WM_MOVE:
    case WM_SIZE:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_NCACTIVATE:
    case WM_MOUSEACTIVATE:
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_NCHITTEST:
    case WM_GETDLGCODE:
    case WM_ENTERIDLE:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_NCPAINT:
    case WM_GETFONT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX: return true;
    default: return false;
    }
}

// Whether code at an address lies in the platform's own library.
bool InPlatform(const void* address)
{
    // Looked up once, from the address of a function that surely belongs to the platform. If the
    // lookup fails the answer stays false and no dialog is left out of the trace. Code linked into
    // the same binary as the platform has the same base address and counts as the platform's own.
    static const void* platformBase = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>(&SetThreadUiTrace), &info) ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return platformBase && dladdr(address, &info) && info.dli_fbase == platformBase;
}

}  // namespace

void SetThreadUiTrace(UiTrace trace) { t_trace = std::move(trace); }

// Lets a caller skip building a line that nobody would receive.
bool UiTracing() { return static_cast<bool>(t_trace); }

void UiTraceLine(const std::string& line)
{
    if (t_trace) t_trace(line);
}

// Writes one line for a message about to concern a dialog procedure outside the platform; the
// platform's own dialogs are left out. The cheap tests come first and the address lookup last, as
// this can be asked for each message.
void UiTraceDialogMessage(HWND dialog, DLGPROC proc, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!t_trace || Quiet(message) || InPlatform(reinterpret_cast<const void*>(proc))) return;
    char line[160];
    const char* name = MessageName(message);
    // Should reading the caption send WM_GETTEXT or WM_GETTEXTLENGTH to the same dialog, Quiet
    // drops them, so the trace does not call itself again.
    std::string text = "dialog " + commctl::Quoted(TextOf(dialog)) + " ";
    if (name) text += name;
    else {
        std::snprintf(line, sizeof line, "0x%04X", message);
        text += line;
    }
    if (message == WM_COMMAND) {
        // The low word is the control and the high word its notification: Cancel clicked gives
        // "id=2 code=0".
        std::snprintf(line, sizeof line, " id=%u code=%u", static_cast<unsigned>(LOWORD(wParam)),
                      static_cast<unsigned>(HIWORD(wParam)));
        text += line;
    } else if (message == WM_NOTIFY && lParam) {
        // Read only when there is a pointer; a WM_NOTIFY without one falls through to the plain
        // numbers below. The code is printed with its sign because the common controls use
        // negative ones: NM_CLICK shows as -2 and not as 4294967294.
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        std::snprintf(line, sizeof line, " id=%u code=%d", static_cast<unsigned>(header->idFrom),
                      static_cast<int>(header->code));
        text += line;
    } else if (message != WM_INITDIALOG) {
        // WM_INITDIALOG gets its name alone, as its parameters are a handle and a caller's value
        // that would differ from run to run. Others show both in hex: a timer with id 1 and no
        // callback ends in "0x1 0x0".
        std::snprintf(line, sizeof line, " 0x%llX 0x%llX", static_cast<unsigned long long>(wParam),
                      static_cast<unsigned long long>(lParam));
        text += line;
    }
    t_trace(text);
}

}  // namespace qvp::window
