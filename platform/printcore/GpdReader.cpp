// Reads the subset of the Unidrv core's GPD format that the plug-ins rely on: features, options, display
// names, defaults, master units, paper dimensions and printable areas, custom-size limits, constraints and
// includes. Entries of other kinds are kept as plain keyword texts; blocks of other kinds are skipped.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "CoreModel.h"
#include "qvplatform/PaperUnits.h"
#include "qvplatform/Platform.h"

namespace qvp::printcore {

namespace {

// These limits bound what one description can make the reader hold: features per model, options
// per feature, and files nested through *Include:.
constexpr size_t kMaxFeatures = 4096;
constexpr size_t kMaxOptions = 4096;
constexpr int kMaxIncludeDepth = 16;

// Standard GPD names and the public DEVMODE values their options stand for.
struct NamedValue {
    const char* keyword;
    long value;
};
// A paper missing here is not an error: Complete() gives it the option's OptionID or a number from
// its position instead.
constexpr NamedValue kPaperCodes[] = {
    {"LETTER", 1}, {"LETTERSMALL", 2}, {"TABLOID", 3}, {"LEDGER", 4}, {"LEGAL", 5}, {"STATEMENT", 6},
    {"EXECUTIVE", 7}, {"A3", 8}, {"A4", 9}, {"A4SMALL", 10}, {"A5", 11}, {"B4", 12}, {"B5", 13},
    {"FOLIO", 14}, {"QUARTO", 15}, {"ENV_10", 20}, {"ENV_DL", 27}, {"ENV_C5", 28}, {"ENV_MONARCH", 37},
    {"A6", 70}, {"CUSTOMSIZE", 256},
};
// Display names of the system papers (options whose name comes from the system's own table).
constexpr struct {
    const char* keyword;
    const char16_t* name;
} kPaperNames[] = {
    {"LETTER", u"Letter"}, {"LEGAL", u"Legal"}, {"EXECUTIVE", u"Executive"}, {"A3", u"A3"}, {"A4", u"A4"},
    {"A5", u"A5"}, {"A6", u"A6"}, {"B4", u"B4 (JIS)"}, {"B5", u"B5 (JIS)"}, {"TABLOID", u"Tabloid"},
    {"STATEMENT", u"Statement"}, {"CUSTOMSIZE", u"Custom Size"},
};
// The core's stock display names that a GPD names with "*rcNameID: =NAME".
constexpr struct {
    const char* id;
    const char16_t* name;
} kStockNames[] = {
    {"ORIENTATION_DISPLAY", u"Orientation"},   {"PORTRAIT_DISPLAY", u"Portrait"},
    {"LANDSCAPE_DISPLAY", u"Landscape"},       {"PAPER_SIZE_DISPLAY", u"Paper Size"},
    {"PAPER_SOURCE_DISPLAY", u"Paper Source"}, {"DUPLEX_DISPLAY", u"Duplex"},
    {"NONE_DISPLAY", u"None"},                 {"FLIP_ON_LONG_EDGE_DISPLAY", u"Flip on Long Edge"},
    {"FLIP_ON_SHORT_EDGE_DISPLAY", u"Flip on Short Edge"}, {"RESOLUTION_DISPLAY", u"Resolution"},
    {"MEDIA_TYPE_DISPLAY", u"Media Type"},     {"COLOR_PRINTING_MODE_DISPLAY", u"Color Printing Mode"},
    {"COLLATE_DISPLAY", u"Collate"},           {"ON_DISPLAY", u"On"},
    {"OFF_DISPLAY", u"Off"},                   {"USER_DEFINED_SIZE_DISPLAY", u"Custom Size"},
};
constexpr NamedValue kBinCodes[] = {
    {"UPPER", 1}, {"ONLYONE", 1}, {"LOWER", 2}, {"MIDDLE", 3}, {"MANUAL", 4}, {"ENVELOPE", 5},
    {"ENVMANUAL", 6}, {"AUTO", 7}, {"TRACTOR", 8}, {"SMALLFMT", 9}, {"LARGEFMT", 10},
    {"LARGECAPACITY", 11}, {"CASSETTE", 14}, {"FORMSOURCE", 15},
};
// Both landscape rotations share the value 2, so the public value alone cannot tell them apart;
// the option keyword still can.
constexpr NamedValue kOrientationCodes[] = {{"PORTRAIT", 1}, {"LANDSCAPE_CC90", 2}, {"LANDSCAPE_CC270", 2}};
constexpr NamedValue kDuplexCodes[] = {{"NONE", 1}, {"VERTICAL", 2}, {"HORIZONTAL", 3}};
constexpr NamedValue kMediaCodes[] = {{"STANDARD", 1}, {"TRANSPARENCY", 2}, {"GLOSSY", 3}};
constexpr NamedValue kCollateCodes[] = {{"ON", 1}, {"OFF", 0}};

constexpr struct {
    const char* feature;
    PublicField field;
} kPublicFeatures[] = {
    {"PaperSize", PublicField::PaperSize},   {"Orientation", PublicField::Orientation},
    {"Duplex", PublicField::Duplex},         {"InputBin", PublicField::DefaultSource},
    {"Resolution", PublicField::PrintQuality}, {"ColorMode", PublicField::Color},
    {"MediaType", PublicField::MediaType},   {"Collate", PublicField::Collate},
};

// Matches the whole keyword, case included. On a miss *value stays untouched, which lets
// Complete() pass an option's publicValue directly and use the result as hasPublic.
template <size_t N>
bool LookUp(const NamedValue (&table)[N], std::string_view kw, long* value)
{
    for (const auto& e : table)
        if (kw == e.keyword) {
            *value = e.value;
            return true;
        }
    return false;
}

// Strips the carriage return too, so files with CRLF line ends read the same as those with LF.
std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// One step of the token stream. Braces leave keyword and value empty. Each token carries its own
// file and line because tokens of included files pass through the same Handle() and errors must
// name the right place.
struct Token {
    enum Kind { Entry, Open, Close } kind;
    std::string keyword;  // bare, without '*' and ':'
    std::string value;
    int line;
    std::string file;
};

// Whether a path lies in a folder or below it; both are normalised, and relative ones start at the same place.
bool Inside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    // An absolute and a relative path share no starting point to compare from, so such a pair
    // counts as outside.
    if (path.is_absolute() != folder.is_absolute()) return false;
    auto p = path.begin();
    // Compares whole path parts, so folder "gpd" does not accept "gpd2/a.gpd", as a text prefix
    // test would.
    for (const auto& part : folder) {
        if (p == path.end() || part != *p) return false;
        ++p;
    }
    // Covers a folder that is empty or itself made of "..": with folder ".." the path "../../z"
    // matches the first part, but the next ".." climbs out and is refused.
    return p == path.end() || *p != "..";
}

// Turns the text into tokens and feeds them one by one to Handle(), which fills the model and
// tracks open blocks on a stack. An *Include: is parsed in place by recursion, so the stack and
// pending state are shared by the files read. References between options are only collected here,
// since they may name features defined later; Complete() resolves them. Call ParseFile() or
// ParseText() once at depth 0, then Finish(), before using the collected lists. Problems are
// thrown as DescriptionError.
class GpdParser {
public:
    explicit GpdParser(CoreModel& model) : model_(model) {}

    // Reads one file; from/fromLine name the *Include: entry that asked for it (empty for the main file).
    void ParseFile(const std::string& path, int depth, const std::string& from = "", int fromLine = 0)
    {
        auto fail = [&](const std::string& problem) {
            if (from.empty()) Fail(path, 0, problem);
            Fail(from, fromLine, "*Include: " + path + " " + problem);
        };
        if (depth > kMaxIncludeDepth) fail("is nested more than 16 includes deep");
        std::error_code ec;
        auto canonical = std::filesystem::weakly_canonical(path, ec);
        // The canonical form makes different spellings of one file compare equal. When it cannot
        // be formed the plain path is used, and the depth limit still ends a cycle that this key
        // fails to notice.
        std::string key = ec ? path : canonical.string();
        if (open_.count(key)) fail("includes itself");
        if (!std::filesystem::is_regular_file(path, ec)) fail("cannot be opened");
        std::ifstream in(path, std::ios::binary);
        if (!in) fail("cannot be opened");
        std::stringstream buf;
        buf << in.rdbuf();
        open_.insert(key);
        ParseText(path, buf.str(), depth);
        // Only files being read at the moment stay in the set, so two sibling entries may include
        // the same file; a second definition of a feature is then caught by Handle().
        open_.erase(key);
    }

    void ParseText(const std::string& name, std::string_view text, int depth)
    {
        // Set by the main text alone, so files included from a subfolder are still measured
        // against the core file's folder.
        if (depth == 0) coreFolder_ = std::filesystem::path(name).lexically_normal().parent_path();
        std::vector<Token> tokens = Tokenize(name, text);
        for (auto& t : tokens) Handle(t, depth);
    }

    // Call it after the last token. A missing '{' or '}' at the end of the input shows only here,
    // because Handle() notices a missing brace only when a further token arrives.
    void Finish()
    {
        if (pending_) Fail(pendingFile_, pendingLine_, "'{' expected after *" + pendingKeyword_ + ":");
        if (!stack_.empty())
            Fail(stack_.back().file, stack_.back().line, "block is not closed with '}'");
    }

private:
    // An open block. Features and options are held as indexes into the model, not as pointers,
    // because the vectors move their elements as they grow. Skip frames keep -1 for both. File and
    // line are where the block was announced, for the message about a missing '}'.
    struct Frame {
        enum Kind { Feature, Option, Skip } kind;
        int feature = -1;
        int option = -1;
        int line = 0;
        std::string file;
    };

    [[noreturn]] static void Fail(const std::string& file, int line, const std::string& problem)
    {
        throw DescriptionError(file + ":" + std::to_string(line) + ": " + problem);
    }

    // Splits the text into entries and braces, dropping comments and joining continuation lines.
    std::vector<Token> Tokenize(const std::string& name, std::string_view text)
    {
        std::vector<Token> out;
        int lineNo = 0;
        size_t pos = 0;
        // The <= lets an empty last line through. It also ends the loop after a last line that is
        // a continuation, which leaves by continue and so misses the break below: pos is then one
        // past the size.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            ++lineNo;
            pos = end + 1;
            // Refused early, since the values are later handed to strtol as C strings, which would
            // end at a zero byte. UTF-16 text with ASCII characters stops here too.
            if (line.find('\0') != std::string_view::npos) Fail(name, lineNo, "contains a zero byte");
            std::string trimmed = Trim(line);
            if (!trimmed.empty() && trimmed[0] == '+') {
                // A continuation line adds to the value of the entry before it.
                if (out.empty() || out.back().kind != Token::Entry)
                    Fail(name, lineNo, "continuation line '+' without an entry before it");
                // Joined without a blank between: "LIST(A.B," followed by "+ C.D)" gives
                // "LIST(A.B,C.D)". Blank and comment lines make no token, so they may stand
                // between an entry and its continuation.
                out.back().value += Trim(std::string_view(trimmed).substr(1));
                continue;
            }
            SplitLine(name, lineNo, trimmed, out);
            if (end == text.size()) break;
        }
        return out;
    }

    // Cuts one trimmed line into tokens. One line may hold several entries and braces, as in
    // "*Option: A4 { *Name: "A4" }"; i stands at the start of the next token each time round the
    // loop.
    void SplitLine(const std::string& name, int lineNo, const std::string& line, std::vector<Token>& out)
    {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
                continue;
            }
            if (c == '{' || c == '}') {
                out.push_back({c == '{' ? Token::Open : Token::Close, "", "", lineNo, name});
                ++i;
                continue;
            }
            if (c != '*') Fail(name, lineNo, "'*' expected at the start of an entry");
            if (i + 1 < line.size() && line[i + 1] == '%') return;  // comment to the end of the line
            size_t colon = line.find(':', i);
            if (colon == std::string::npos) Fail(name, lineNo, "':' expected after the keyword");
            std::string keyword = Trim(std::string_view(line).substr(i + 1, colon - i - 1));
            if (keyword.empty()) Fail(name, lineNo, "empty keyword");
            // The colon search may run past a brace or a blank into a later entry: in "*Foo {
            // *Bar: 1" the text before the colon is "Foo { *Bar". This check refuses such a
            // keyword instead of storing it.
            for (char k : keyword)
                if (k == ' ' || k == '\t' || k == '{' || k == '}' || k == '"')
                    Fail(name, lineNo, "malformed keyword *" + keyword);
            // The value runs to a brace or a comment outside quotes, or to the end of the line.
            size_t j = colon + 1;
            bool quoted = false;
            std::string value;
            for (; j < line.size(); ++j) {
                char v = line[j];
                if (v == '"') quoted = !quoted;
                // Looks at the value collected so far, so the brace counts as arithmetic only
                // directly after "%d"; a '{' anywhere else outside quotes ends the value and opens
                // a block.
                if (!quoted && v == '{' && value.size() >= 2 && value.compare(value.size() - 2, 2, "%d") == 0) {
                    // An arithmetic value "%d{…}" keeps its braces.
                    size_t close = line.find('}', j);
                    if (close == std::string::npos) Fail(name, lineNo, "'%d{' is not closed with '}'");
                    value += line.substr(j, close - j + 1);
                    j = close;
                    continue;
                }
                if (!quoted && (v == '{' || v == '}')) break;
                if (!quoted && v == '*' && j > colon + 1 && (line[j - 1] == ' ' || line[j - 1] == '\t')) {
                    // Another entry on the same line ends this value.
                    size_t c2 = line.find(':', j);
                    // A '*' starts an entry only if a colon follows with a keyword, and no blank
                    // or quote, in between. "*A: 1 *B: 2" is therefore two entries, while in "2 *
                    // 3" the star is followed by a blank and stays in the value.
                    size_t sp = line.find_first_of(" \t\"", j);
                    if (c2 != std::string::npos && c2 > j + 1 && (sp == std::string::npos || sp > c2)) break;
                }
                if (!quoted && v == '*' && j + 1 < line.size() && line[j + 1] == '%') {
                    j = line.size();
                    break;
                }
                value += v;
            }
            if (quoted) Fail(name, lineNo, "quoted text is not closed");
            out.push_back({Token::Entry, keyword, Trim(value), lineNo, name});
            // Goes on at the character that stopped the value: a brace or another '*', which
            // becomes the next token, or the end of the line.
            i = j;
        }
    }

    static std::string Unquote(const std::string& v)
    {
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
        return v;
    }

    // Applies one token to the model and the block stack. After *Feature: or *Option: pending_
    // demands a '{'; after any other entry optionalOpen_ merely allows one. An entry is stored
    // according to the innermost open block.
    void Handle(const Token& t, int depth)
    {
        if (t.kind == Token::Open) {
            // pending_ is asked first because *Feature: and *Option: set both it and
            // optionalOpen_; taking the other would skip the block's contents.
            if (pending_) {
                stack_.push_back(*pending_);
                pending_.reset();
            } else if (optionalOpen_) {
                stack_.push_back(*optionalOpen_);
            } else {
                Fail(t.file, t.line, "'{' without an entry that opens a block");
            }
            optionalOpen_.reset();
            return;
        }
        // The permission lasts for one token, so a '{' after a '}' cannot belong to an earlier
        // entry.
        optionalOpen_.reset();
        if (t.kind == Token::Close) {
            if (pending_) Fail(t.file, t.line, "'{' expected after *" + pendingKeyword_ + ":");
            if (stack_.empty()) Fail(t.file, t.line, "'}' without an open block");
            stack_.pop_back();
            return;
        }
        if (pending_) Fail(pendingFile_, pendingLine_, "'{' expected after *" + pendingKeyword_ + ":");
        bool skipping = false;
        // One Skip frame anywhere on the stack is enough: blocks nested in it are skipped along
        // with it.
        for (const auto& f : stack_)
            if (f.kind == Frame::Skip) skipping = true;
        const std::string& kw = t.keyword;
        // Tested before the skipping return, so a conditional block is refused even inside a block
        // that is otherwise ignored.
        if (kw == "Switch" || kw == "Case")
            Fail(t.file, t.line, "*" + kw + ": conditional blocks are not supported by this core");
        // Set before the skipping return so that nested braces inside a skipped block still push a
        // frame each, and every '}' closes the block it belongs to.
        optionalOpen_ = Frame{Frame::Skip, -1, -1, t.line, t.file};
        if (skipping) return;  // inside a block of another kind only its braces matter
        if (kw == "Include") {
            if (!stack_.empty()) Fail(t.file, t.line, "*Include: only at the top level");
            std::string file = Unquote(t.value);
            if (file.empty()) Fail(t.file, t.line, "*Include: without a file name");
            for (char& ch : file)
                if (ch == '\\') ch = '/';
            // An included file lies in the core file's folder or below it, named relative to the including file;
            // a description cannot reach anything else.
            std::filesystem::path p(file);
            // With core file "gpd/core.gpd", an entry "sub/a.gpd" becomes "gpd/sub/a.gpd". In that
            // file "../b.gpd" becomes "gpd/b.gpd", which is accepted, while "../../b.gpd" becomes
            // "b.gpd" and is refused.
            if (p.is_relative()) p = std::filesystem::path(t.file).parent_path() / p;
            // Must come before Inside(), which compares part by part and would be misled by a ".."
            // left in the middle of the path.
            p = p.lexically_normal();
            if (!Inside(coreFolder_, p))
                Fail(t.file, t.line, "*Include: " + Unquote(t.value) + " is not inside the folder of the core file");
            ParseFile(p.string(), depth + 1, t.file, t.line);
            return;
        }
        if (kw == "Feature") {
            if (!stack_.empty()) Fail(t.file, t.line, "*Feature: only at the top level");
            std::string name = Unquote(t.value);
            if (name.empty()) Fail(t.file, t.line, "*Feature: without a name");
            if (model_.FindFeature(name) >= 0) Fail(t.file, t.line, "feature " + name + " is defined twice");
            if (model_.features.size() >= kMaxFeatures) Fail(t.file, t.line, "too many features");
            CoreFeature f;
            f.keyword = name;
            f.uiType = "PickOne";
            model_.features.push_back(std::move(f));
            // Grows in step with model_.features, so the same index serves both; Where() relies on
            // that.
            firstLine_.push_back({t.file, t.line});
            Expect(Frame{Frame::Feature, static_cast<int>(model_.features.size() - 1), -1, t.line, t.file}, t);
            return;
        }
        if (kw == "Option") {
            if (stack_.empty() || stack_.back().kind != Frame::Feature)
                Fail(t.file, t.line, "*Option: outside a *Feature: block");
            // The reference stays valid through this branch because only options are added, not
            // features.
            CoreFeature& f = model_.features[stack_.back().feature];
            std::string name = Unquote(t.value);
            if (name.empty()) Fail(t.file, t.line, "*Option: without a name");
            if (f.FindOption(name) >= 0)
                Fail(t.file, t.line, "option " + name + " of feature " + f.keyword + " is defined twice");
            if (f.options.size() >= kMaxOptions) Fail(t.file, t.line, "too many options");
            CoreOption o;
            o.keyword = name;
            f.options.push_back(std::move(o));
            Expect(Frame{Frame::Option, stack_.back().feature, static_cast<int>(f.options.size() - 1), t.line,
                         t.file},
                   t);
            return;
        }
        if (kw == "Constraints") {
            if (stack_.empty() || stack_.back().kind != Frame::Option)
                Fail(t.file, t.line, "*Constraints: outside an *Option: block");
            // Each listed reference becomes a constraint of its own, paired with the option that
            // encloses the entry.
            for (auto& ref : SplitList(t)) pendingConstraints_.push_back({stack_.back().feature, stack_.back().option,
                                                                          ref.first, ref.second, t.line, t.file});
            return;
        }
        if (kw == "InvalidCombination") {
            if (!stack_.empty()) Fail(t.file, t.line, "*InvalidCombination: only at the top level");
            auto refs = SplitList(t);
            if (refs.size() != 2)
                Fail(t.file, t.line, "*InvalidCombination: only combinations of two options are supported");
            pendingCombos_.push_back({refs[0], refs[1], t.line, t.file});
            return;
        }
        // A plain entry: kept by keyword in the innermost feature or option, or globally.
        std::string value = t.value;
        int fi = stack_.empty() ? -1 : stack_.back().feature;
        int oi = stack_.empty() || stack_.back().kind != Frame::Option ? -1 : stack_.back().option;
        // A keyword repeated in the same place overwrites both its value and its line, so the last
        // one wins and errors point to the text that counted.
        keyLines_[{fi, oi, kw}] = {t.file, t.line};
        if (stack_.empty()) {
            model_.globals[kw] = value;
        } else if (stack_.back().kind == Frame::Feature) {
            model_.features[stack_.back().feature].keys[kw] = value;
        } else {
            model_.features[stack_.back().feature].options[stack_.back().option].keys[kw] = value;
        }
    }

    // Remembers the entry along with its frame; the '{' may come on a later line, and if it does
    // not come the message names this entry.
    void Expect(Frame f, const Token& t)
    {
        pending_ = f;
        pendingKeyword_ = t.keyword;
        pendingLine_ = t.line;
        pendingFile_ = t.file;
    }

    // "LIST(Feature.Option, …)" or "Feature.Option".
    std::vector<std::pair<std::string, std::string>> SplitList(const Token& t)
    {
        std::string v = t.value;
        if (v.rfind("LIST(", 0) == 0) {
            if (v.back() != ')') Fail(t.file, t.line, "LIST( is not closed with ')'");
            // Drops the five characters of "LIST(" and the closing one: "LIST(A.B, C.D)" has 14,
            // so 8 remain, "A.B, C.D".
            v = v.substr(5, v.size() - 6);
        }
        std::vector<std::pair<std::string, std::string>> out;
        std::stringstream ss(v);
        std::string item;
        while (std::getline(ss, item, ',')) {
            item = Trim(item);
            // The first dot divides, so "A.B.C" is option "B.C" of feature "A". An empty side or
            // an empty item between commas is an error.
            size_t dot = item.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == item.size())
                Fail(t.file, t.line, "Feature.Option expected, found '" + item + "'");
            out.push_back({item.substr(0, dot), item.substr(dot + 1)});
        }
        if (out.empty()) Fail(t.file, t.line, "empty list");
        return out;
    }

public:
    // A *Constraints: reference: the enclosing option is known by index, the other still by name
    // until Complete() looks it up.
    struct PendingConstraint {
        int feature, option;
        std::string f2, o2;
        int line;
        std::string file;
    };
    // An *InvalidCombination: entry, which stands outside any feature, so both sides are kept by
    // name.
    struct PendingCombo {
        std::pair<std::string, std::string> a, b;
        int line;
        std::string file;
    };
    std::vector<PendingConstraint> pendingConstraints_;
    std::vector<PendingCombo> pendingCombos_;
    std::vector<std::pair<std::string, int>> firstLine_;
    // The place of each plain entry by feature index, option index and keyword; -1 stands for no
    // option, and -1 twice for a global entry.
    std::map<std::tuple<int, int, std::string>, std::pair<std::string, int>> keyLines_;

    // Where an entry of a feature (option -1) or an option stands; the feature's own line when unknown.
    std::string Where(size_t feature, int option, const std::string& key) const
    {
        auto it = keyLines_.find({static_cast<int>(feature), option, key});
        const auto& w = it != keyLines_.end() ? it->second : firstLine_[feature];
        return w.first + ":" + std::to_string(w.second) + ": ";
    }

private:
    // Held by reference, so the model must outlive the parser; it is expected to hold no features
    // yet.
    CoreModel& model_;
    std::vector<Frame> stack_;
    // Set from a *Feature: or *Option: entry until its '{' arrives.
    std::optional<Frame> pending_;
    std::string pendingKeyword_;
    int pendingLine_ = 0;
    std::string pendingFile_;
    std::set<std::string> open_;
    std::filesystem::path coreFolder_;   // the folder of the file read first
    std::optional<Frame> optionalOpen_;  // a '{' right after a plain entry opens a block that is skipped
};

// "PAIR(a, b)" into two numbers; false when the text is not such a pair.
bool ParsePair(const std::string& v, long* a, long* b)
{
    // The prefix test comes first, so back() is not called on an empty string. *a and *b are
    // written only on success; callers rely on this to keep their defaults.
    if (v.rfind("PAIR(", 0) != 0 || v.back() != ')') return false;
    std::string inner = v.substr(5, v.size() - 6);
    size_t comma = inner.find(',');
    if (comma == std::string::npos) return false;
    std::string x = Trim(inner.substr(0, comma)), y = Trim(inner.substr(comma + 1));
    if (x.empty() || y.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long lx = std::strtol(x.c_str(), &end, 10);
    // strtol must use up the whole text, so "1.5" fails, and so does "PAIR(1, 2, 3)", whose second
    // half is "2, 3". One reset of errno serves both numbers, since the second is read only if it
    // is still 0.
    if (*end || errno) return false;
    long ly = std::strtol(y.c_str(), &end, 10);
    if (*end || errno) return false;
    // The bound keeps the sum of two values, at most 2000000000, within a 32-bit long; Complete()
    // adds origin and area that way.
    if (lx < -1000000000 || lx > 1000000000 || ly < -1000000000 || ly > 1000000000) return false;
    *a = lx;
    *b = ly;
    return true;
}

// The display name of a feature or option: its "*Name:", else a stock name or the system's own paper name that
// "*rcNameID:" asks for, else the keyword. A numeric resource id names a string of the model's resource DLL,
// which this core does not load: the keyword stands in for it.
std::u16string DisplayName(const std::map<std::string, std::string>& keys, const std::string& keyword,
                           const std::string* paper)
{
    if (auto it = keys.find("Name"); it != keys.end()) {
        std::string n = it->second;
        if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
        return qvp::ToUtf16(n);
    }
    auto id = keys.find("rcNameID");
    // paper is given for PaperSize options only. Such an option takes the system's name when it
    // has no resource id or asks for it outright; a paper missing from the table falls through to
    // the keyword.
    bool systemPaper = paper && (id == keys.end() || id->second == "=RCID_DMPAPER_SYSTEM_NAME");
    if (systemPaper)
        for (const auto& p : kPaperNames)
            if (*paper == p.keyword) return p.name;
    // Compares from the second character to leave out the '=': "=PORTRAIT_DISPLAY" gives
    // "Portrait".
    if (id != keys.end() && !id->second.empty() && id->second[0] == '=')
        for (const auto& s : kStockNames)
            if (id->second.compare(1, std::string::npos, s.id) == 0) return s.name;
    return qvp::ToUtf16(keyword);
}

// Turns the collected texts into typed fields and checks them once all files are read. The order
// matters: master units come first because lengths are converted with them, and references are
// resolved against the full list of features and options.
void Complete(CoreModel& model, GpdParser& parser, const std::string& name)
{
    // Master units: device units per inch; every length of the description is given in them.
    long muX = 1200, muY = 1200;
    if (auto it = model.globals.find("MasterUnits"); it != model.globals.end()) {
        auto w = parser.keyLines_[{-1, -1, "MasterUnits"}];
        std::string at = w.first + ":" + std::to_string(w.second) + ": ";
        if (!ParsePair(it->second, &muX, &muY)) throw DescriptionError(at + "*MasterUnits: PAIR(x, y) expected");
        if (muX < 100 || muY < 100 || muX > 100000 || muY > 100000)
            throw DescriptionError(at + "*MasterUnits: must lie between 100 and 100000");
    }
    // Each axis has its own unit. At the default 1200 per inch a width of 10200 is 8.5 inches, or
    // 215900 microns.
    auto micronsX = [&](long v) { return static_cast<LONG>(qvp::UnitsToMicrons(v, muX)); };
    auto micronsY = [&](long v) { return static_cast<LONG>(qvp::UnitsToMicrons(v, muY)); };

    for (size_t fi = 0; fi < model.features.size(); ++fi) {
        CoreFeature& f = model.features[fi];
        // Throws with the line of the named entry, or the feature's own line when no key is given
        // or the key was not found.
        auto failAt = [&](const std::string& problem, int option = -1, const std::string& key = "") {
            throw DescriptionError(parser.Where(fi, option, key) + problem);
        };
        if (f.options.empty()) failAt("feature " + f.keyword + " has no options");
        f.displayName = DisplayName(f.keys, f.keyword, nullptr);
        // The default may name an option defined after it, which is why it is looked up here and
        // not while parsing.
        if (auto it = f.keys.find("DefaultOption"); it != f.keys.end()) {
            int d = f.FindOption(it->second);
            if (d < 0)
                failAt("*DefaultOption: " + it->second + " is not an option of feature " + f.keyword, -1, "DefaultOption");
            f.defaultIndex = static_cast<size_t>(d);
        }
        if (auto it = f.keys.find("FeatureType"); it != f.keys.end() && it->second == "PRINTER_PROPERTY")
            f.group = "InstallableOptions";
        for (const auto& pf : kPublicFeatures)
            if (f.keyword == pf.feature) f.field = pf.field;
        for (size_t oi = 0; oi < f.options.size(); ++oi) {
            CoreOption& o = f.options[oi];
            o.displayName = DisplayName(o.keys, o.keyword, f.keyword == "PaperSize" ? &o.keyword : nullptr);
            long v = 0;
            // The fallback number for options no table knows: the fourth option (index 3) gets
            // 259. An OptionID entry replaces it, but a name found in a table takes precedence
            // over both.
            long id = static_cast<long>(256 + oi);
            if (auto it = o.keys.find("OptionID"); it != o.keys.end()) id = std::strtol(it->second.c_str(), nullptr, 10);
            switch (f.field) {
            case PublicField::PaperSize:
                o.hasPublic = true;
                o.publicValue = LookUp(kPaperCodes, o.keyword, &v) ? v : id;
                break;
            // An unlisted orientation gets no public value, unlike papers, bins and media, which
            // fall back to id; duplex and collate behave the same way.
            case PublicField::Orientation: o.hasPublic = LookUp(kOrientationCodes, o.keyword, &o.publicValue); break;
            case PublicField::Duplex: o.hasPublic = LookUp(kDuplexCodes, o.keyword, &o.publicValue); break;
            case PublicField::DefaultSource:
                o.hasPublic = true;
                o.publicValue = LookUp(kBinCodes, o.keyword, &v) ? v : id;
                break;
            case PublicField::MediaType:
                o.hasPublic = true;
                o.publicValue = LookUp(kMediaCodes, o.keyword, &v) ? v : id;
                break;
            case PublicField::Collate: o.hasPublic = LookUp(kCollateCodes, o.keyword, &o.publicValue); break;
            // The horizontal and vertical resolution go to publicValue and publicValue2. An option
            // without *DPI: has no public value, but a malformed pair is an error.
            case PublicField::PrintQuality: {
                long x = 0, y = 0;
                if (auto it = o.keys.find("DPI"); it != o.keys.end()) {
                    if (!ParsePair(it->second, &x, &y)) failAt("*DPI: of option " + o.keyword + ": PAIR(x, y) expected", static_cast<int>(oi), "DPI");
                    o.hasPublic = true;
                    o.publicValue = x;
                    o.publicValue2 = y;
                }
                break;
            }
            case PublicField::Color:
                // The question mark is part of the keyword as the parser stored it. "TRUE" gives
                // 2, the DEVMODE value for color, and other texts give 1, monochrome.
                if (auto it = o.keys.find("Color?"); it != o.keys.end()) {
                    o.hasPublic = true;
                    o.publicValue = it->second == "TRUE" ? 2 : 1;
                }
                break;
            case PublicField::None: break;
            }
            long w = 0, h = 0;
            // Options without this entry, such as a custom size, simply get no paper dimensions;
            // their printable entries are then not looked at.
            if (auto it = o.keys.find("PageDimensions"); it != o.keys.end()) {
                if (!ParsePair(it->second, &w, &h) || w <= 0 || h <= 0)
                    failAt("*PageDimensions: of option " + o.keyword + ": PAIR(width, height) expected", static_cast<int>(oi),
                           "PageDimensions");
                o.hasPaper = true;
                o.paper = {micronsX(w), micronsY(h)};
                o.imageable = {0, o.paper.cy, o.paper.cx, 0};
                // The printable area starts as the whole page. For a page of 10200 by 13200 units
                // with origin 300, 300 and area 9600 by 12600, the edges are left 300, top 12900,
                // right 9900 and bottom 300 before conversion.
                long ox = 0, oy = 0, aw = w, ah = h;
                auto po = o.keys.find("PrintableOrigin");
                auto pa = o.keys.find("PrintableArea");
                if (po != o.keys.end() && !ParsePair(po->second, &ox, &oy))
                    failAt("*PrintableOrigin: of option " + o.keyword + ": PAIR(x, y) expected", static_cast<int>(oi),
                           "PrintableOrigin");
                if (pa != o.keys.end() && !ParsePair(pa->second, &aw, &ah))
                    failAt("*PrintableArea: of option " + o.keyword + ": PAIR(width, height) expected", static_cast<int>(oi),
                           "PrintableArea");
                // Checked in master units, before conversion could round an edge. Without
                // *PrintableArea: the area is the full page, so an origin other than 0, 0 needs an
                // area entry as well.
                if (ox < 0 || oy < 0 || aw <= 0 || ah <= 0 || ox + aw > w || oy + ah > h)
                    failAt("printable area of option " + o.keyword + " lies outside its page", static_cast<int>(oi),
                           pa != o.keys.end() ? "PrintableArea" : "PrintableOrigin");
                // Origins count from the top left; the area's top and bottom count up from the lower edge.
                o.imageable = {micronsX(ox), micronsY(h - oy), micronsX(ox + aw), micronsY(h - oy - ah)};
            }
            // Only the form is checked here; the limits themselves stay as text in keys. w and h
            // serve as scratch space, as the page size is no longer needed.
            for (const char* k : {"MinSize", "MaxSize"})
                if (auto it = o.keys.find(k); it != o.keys.end() && !ParsePair(it->second, &w, &h))
                    failAt(std::string("*") + k + ": of option " + o.keyword + ": PAIR(width, height) expected",
                           static_cast<int>(oi), k);
        }
    }

    // Finds a Feature.Option reference by name and returns both indexes; an unknown name is an
    // error at the line of the entry that used it.
    auto resolve = [&](const std::string& file, int line, const std::string& fname,
                       const std::string& oname) -> std::pair<size_t, long> {
        int fi = model.FindFeature(fname);
        if (fi < 0) throw DescriptionError(file + ":" + std::to_string(line) + ": unknown feature " + fname);
        int oi = model.features[fi].FindOption(oname);
        if (oi < 0)
            throw DescriptionError(file + ":" + std::to_string(line) + ": unknown option " + oname + " of feature " +
                                   fname);
        return {static_cast<size_t>(fi), oi};
    };
    for (const auto& c : parser.pendingConstraints_) {
        auto [f2, o2] = resolve(c.file, c.line, c.f2, c.o2);
        model.constraints.push_back({static_cast<size_t>(c.feature), c.option, f2, o2});
    }
    // Ends up in the same list as the option constraints, so a user of the model need not know
    // which entry a conflict came from.
    for (const auto& c : parser.pendingCombos_) {
        auto [f1, o1] = resolve(c.file, c.line, c.a.first, c.a.second);
        auto [f2, o2] = resolve(c.file, c.line, c.b.first, c.b.second);
        model.constraints.push_back({f1, o1, f2, o2});
    }
    if (model.features.empty()) throw DescriptionError(name + ":0: no *Feature: entries");
    // Comes last, when features, options and constraints are all in place.
    model.Seal();
}

}  // namespace

// Either returns a complete model or throws DescriptionError; the half-built model is released on
// the way out. The model is handed out as const, so readers share it unchanged.
std::shared_ptr<const CoreModel> ReadGpd(const std::string& path)
{
    auto model = std::make_shared<CoreModel>();
    model->kind = CoreKind::Unidrv;
    model->path = path;
    GpdParser parser(*model);
    parser.ParseFile(path, 0);
    parser.Finish();
    Complete(*model, parser, path);
    return model;
}

// The name stands in for a path: it appears in error messages, and its folder is where *Include:
// entries are looked up, so those are still read from disk.
std::shared_ptr<const CoreModel> ReadGpdText(const std::string& name, std::string_view text)
{
    auto model = std::make_shared<CoreModel>();
    model->kind = CoreKind::Unidrv;
    model->path = name;
    GpdParser parser(*model);
    parser.ParseText(name, text, 0);
    parser.Finish();
    Complete(*model, parser, name);
    return model;
}

}  // namespace qvp::printcore
