#include "framework/description/DxdTree.h"

#include "framework/description/DxdBinaryImage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "framework/util/TextConversion.h"
#include "qvplatform/Platform.h"

namespace Qvpf {

namespace {

// Keywords whose repeated entries with the same value are one entry: their blocks merge.
constexpr const char* kFeatureKeywords[] = {
    "*Feature:", "*Option:", "*MinMaxSb:", "*MinMaxDb:", "*MinMaxUnicode:", "*InhibitCharsSb:", "*InhibitCharsDb:",
};

// Keywords whose repeated entries with the same value replace the earlier block, and whose entries
// with other values stay side by side.
constexpr const char* kLayoutKeywords[] = {
    "*Tab:", "*Dialog:", "*PropSheet:", "*PropPage:", "*Menu:", "*Constraint:", "*MenuSeparator:",
};

constexpr size_t kReadBlock = 4096;

// A file longer than an image header whose first two bytes are zero is read as a binary image: a text
// description never starts with a zero byte that counts (the reader drops them).
bool LooksLikeImage(const BYTE* bytes, size_t size)
{
    return size > DxdBinaryImage::kHeaderSize && bytes[0] == 0 && bytes[1] == 0;
}

bool InSet(const std::string& keyword, const char* const* begin, const char* const* end)
{
    for (const char* const* k = begin; k != end; ++k) {
        if (keyword == *k) return true;
    }
    return false;
}

// Windows paths name one file without regard to ASCII case and with either separator.
bool SamePath(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x == u'/') x = u'\\';
        if (y == u'/') y = u'\\';
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

// Whether text, with its ASCII letters taken as capitals, is upper (which is all capitals).
bool EqualsUpperAscii(const std::string& text, std::string_view upper)
{
    if (text.size() != upper.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

// The entries of one list by keyword, and by keyword and value, each in list order, so that the
// entry AddEntry looks for is found in logarithmic time however long the list grows. Keywords never
// change once set; a value that changes moves its entry from one key to the other.
struct SiblingIndex {
    CParseNode* last = nullptr;
    std::unordered_map<std::string, std::vector<CParseNode*>> byKeyword;
    std::unordered_map<std::string, std::vector<CParseNode*>> byEntry;
};

namespace {

// Texts never hold a zero byte (the reader drops them), so it separates keyword and value.
std::string EntryKey(const std::string& keyword, const std::string& value)
{
    std::string key;
    key.reserve(keyword.size() + 1 + value.size());
    key += keyword;
    key += '\0';
    key += value;
    return key;
}

}  // namespace

// CParseNode -------------------------------------------------------------------------------------

CParseNode::CParseNode() = default;

CParseNode::~CParseNode()
{
    if (parent_ && parent_->firstChild_ == this) parent_->firstChild_ = nullptr;
    if (previous_) {
        // A node in the middle of a list leaves it whole behind.
        previous_->next_ = next_;
        if (next_) next_->previous_ = previous_;
        next_ = nullptr;
    }
    // Blocks can nest as deep as the text has braces, so the nodes below are freed from a work list
    // instead of by recursion. A node whose links are all cleared frees nothing more.
    std::vector<CParseNode*> lists;
    if (firstChild_) lists.push_back(firstChild_);
    if (next_) lists.push_back(next_);
    firstChild_ = nullptr;
    next_ = nullptr;
    while (!lists.empty()) {
        CParseNode* node = lists.back();
        lists.pop_back();
        while (node) {
            CParseNode* following = node->next_;
            if (node->firstChild_) lists.push_back(node->firstChild_);
            node->parent_ = node->firstChild_ = node->previous_ = node->next_ = nullptr;
            delete node;
            node = following;
        }
    }
}

// CDxdTree ---------------------------------------------------------------------------------------

CDxdTree::CDxdTree(const std::u16string& path)
{
    root_ = NewNode();
    current_ = root_;
    try {
        AddFile(path);
    } catch (...) {
        delete root_;
        throw;
    }
}

CDxdTree::CDxdTree(const std::u16string& path, std::string_view contents)
{
    root_ = NewNode();
    current_ = root_;
    try {
        AddFileContents(path, contents);
    } catch (...) {
        delete root_;
        throw;
    }
}

CDxdTree::~CDxdTree()
{
    CloseFile();
    delete root_;
}

void CDxdTree::AddFile(const std::u16string& path)
{
    current_ = root_;
    defines_.clear();
    if (IsBinaryImageFile(path)) {
        // A file that fails the image checks reads as the empty image and adds nothing.
        std::unique_ptr<DxdBinaryImage, void (*)(DxdBinaryImage*)> image(LoadBinaryImage(path), ReleaseBinaryImage);
        MergeImageOf(path, image.get());
        return;
    }
    ParseFile(path);
}

void CDxdTree::AddFileContents(const std::u16string& path, std::string_view contents)
{
    current_ = root_;
    defines_.clear();
    const auto* bytes = reinterpret_cast<const BYTE*>(contents.data());
    if (LooksLikeImage(bytes, contents.size())) {
        std::unique_ptr<DxdBinaryImage, void (*)(DxdBinaryImage*)> image(MakeEmptyImage(), ReleaseBinaryImage);
        ParseBinaryImage(bytes, contents.size(), image.get());  // bytes that fail the checks leave it empty
        MergeImageOf(path, image.get());
        return;
    }
    ParseSource(path, &contents);
}

void CDxdTree::MergeImageOf(const std::u16string& path, const DxdBinaryImage* image)
{
    includeChain_.push_back(path);  // names the file in the messages of the merge
    struct ChainEntry {
        std::vector<std::u16string>& chain;
        ~ChainEntry() { chain.pop_back(); }
    } chainEntry{includeChain_};
    MergeImage(image, 0);
}

CParseNode* CDxdTree::GetRoot() const { return root_; }

void CDxdTree::WalkTree() const
{
    std::vector<const CParseNode*> lists;
    if (root_) lists.push_back(root_);
    while (!lists.empty()) {
        const CParseNode* node = lists.back();
        lists.pop_back();
        for (; node; node = node->next_) {
            if (node->firstChild_) lists.push_back(node->firstChild_);
        }
    }
}

bool CDxdTree::IsOpenInChain(const std::u16string& path) const
{
    for (const auto& open : includeChain_) {
        if (SamePath(open, path)) return true;
    }
    return false;
}

void CDxdTree::ParseFile(const std::u16string& path) { ParseSource(path, nullptr); }

void CDxdTree::ParseSource(const std::u16string& path, const std::string_view* contents)
{
    // A description that includes itself, directly or through others, would never end; one that
    // nests includes without end would exhaust the stack. Both are refused by name.
    if (IsOpenInChain(path)) throw std::invalid_argument(WideToUtf8(path) + " includes itself");
    if (includeChain_.size() >= kMaxIncludeDepth) {
        throw std::invalid_argument(WideToUtf8(path) + " is nested more than " + std::to_string(kMaxIncludeDepth) +
                                    " includes deep");
    }
    if (!includeChain_.empty() && ++includedFiles_ > kMaxIncludedFiles) {
        throw std::invalid_argument(WideToUtf8(path) + " is past the " + std::to_string(kMaxIncludedFiles) +
                                    " included files that one description may read");
    }
    if (contents) {
        // The bytes stand in the buffer as one block the reader has given, and it has nothing more.
        CloseFile();
        pending_ = -1;
        buffer_.assign(contents->begin(), contents->end());
        readerDone_ = true;
        atFileStart_ = true;
    } else if (!OpenFile(path)) {
        throw std::invalid_argument(WideToUtf8(path) + " is not found");
    }

    includeChain_.push_back(path);
    struct ChainEntry {
        std::vector<std::u16string>& chain;
        ~ChainEntry() { chain.pop_back(); }
    } chainEntry{includeChain_};
    line_ = entryLine_ = 1;
    openLines_.clear();
    // Errors name the file and the line of the entry they concern.
    auto where = [&](size_t line) { return WideToUtf8(path) + ", line " + std::to_string(line) + ": "; };
    if (contents && !buffer_.empty()) TakeBuffer();

    while (NextToken()) {
        // The parts are read in place: only an include parses on into them, and it has taken what it
        // needs of them before.
        const std::string& keyword = parts_[0];
        const std::string& value1 = parts_[1];
        const std::string& value2 = parts_[2];
        if (IsIncludeKeyword(keyword)) {
            // The included file is read into the same tree at the current position; the reader of
            // this file, with what it has buffered, waits aside.
            std::u16string included = IncludedPath(path, value1);
            std::unique_ptr<CQvFile> savedReader = std::move(reader_);
            std::vector<unsigned char> savedBuffer = std::move(buffer_);
            size_t savedPos = bufferPos_;
            bool savedDone = readerDone_;
            bool savedStart = atFileStart_;
            int savedPending = pending_;
            const size_t savedLine = line_, savedEntryLine = entryLine_;
            std::vector<size_t> savedOpenLines = std::move(openLines_);
            buffer_.clear();
            bufferPos_ = 0;
            readerDone_ = false;
            pending_ = -1;
            ParseFile(included);
            reader_ = std::move(savedReader);
            buffer_ = std::move(savedBuffer);
            bufferPos_ = savedPos;
            readerDone_ = savedDone;
            atFileStart_ = savedStart;
            pending_ = savedPending;
            line_ = savedLine;
            entryLine_ = savedEntryLine;
            openLines_ = std::move(savedOpenLines);
        } else if (IsDefineKeyword(keyword)) {
            defines_.emplace(value1, value2);  // the first definition of a name holds
        } else if (EndsWithColon(keyword)) {
            AddEntry(keyword, ExpandDefines(value1));
        } else if (IsOpenBrace(keyword)) {
            OpenBlock();
            openLines_.push_back(entryLine_);
        } else if (IsCloseBrace(keyword)) {
            if (!CloseBlock()) throw std::invalid_argument(where(entryLine_) + "too many close braces");
            if (!openLines_.empty()) openLines_.pop_back();
        }
    }
    if (GetDepth() > 0) {
        // The block left open in this file, or (an include inside a block) the end of the file.
        throw std::invalid_argument(where(openLines_.empty() ? line_ : openLines_.back()) + "lack of close brace");
    }
    CloseFile();
}

void CDxdTree::MergeImage(const DxdBinaryImage* image, DWORD row)
{
    if (!image || image->GetRowCount() < 2) return;
    // Row 0 stands for the top-level list. Child lists are replayed from a work stack of the rows
    // to go on with, not by recursion, so that deep nesting in a file cannot exhaust the stack.
    // Every row of a read image was checked to lie inside it and to form a tree.
    DWORD position = row == 0 ? 1 : row;
    std::vector<DWORD> resume;
    // The image's entries merge into what the tree held before, never into one another: the image
    // was built from a tree whose entries were merged already, and merging them again could change
    // it (a plain entry that follows one with a block would take over a later entry's value).
    struct FindBelow {
        uint64_t& limit;
        uint64_t saved;
        ~FindBelow() { limit = saved; }
    } findBelow{findBelow_, findBelow_};
    findBelow_ = nextOrdinal_;
    for (;;) {
        if (position >= image->GetRowCount() || image->KeywordIndex(position) == 0) {
            if (resume.empty()) break;
            CloseBlock();
            position = resume.back();
            resume.pop_back();
            continue;
        }
        AddEntry(image->Keyword(position), image->Value(position));
        const DWORD child = image->ChildRow(position);
        if (child != 0 && child > position) {
            OpenBlock();
            resume.push_back(position + 1);
            position = child;
        } else {
            ++position;
        }
    }
}

void CDxdTree::AddEntry(const std::string& keyword, const std::string& value)
{
    if (IsFeatureKeyword(keyword)) {
        if (FindSibling(keyword, value)) return;  // a following block merges into the found one
    } else if (FindSiblingByKeyword(keyword)) {
        if (!current_->firstChild_ && !IsLayoutKeyword(keyword)) {
            SetCurrentValue(value);  // the later value wins
            return;
        }
        if (FindSibling(keyword, value)) {
            delete current_->firstChild_;  // a following block replaces the found one
            return;
        }
    }
    AppendSibling();
    SetCurrentEntry(keyword, value);
}

bool CDxdTree::IsBinaryImageFile(const std::u16string& path)
{
    constexpr DWORD kHeaderSize = DxdBinaryImage::kHeaderSize;
    // The open file answers its own size: a search of its folder by name would cost a listing of the folder. A
    // file that cannot be opened is no image; reading it as text then says that it is not found.
    CQvFile file;
    if (!file.Open(path, CQvFile::kRead)) return false;
    const DWORD size = file.GetSize();
    if (size <= kHeaderSize) return false;
    BYTE header[kHeaderSize] = {};
    DWORD got = file.Read(header, kHeaderSize);
    return got >= 2 && LooksLikeImage(header, size);
}

int32_t CDxdTree::GetDepth() const { return depth_; }

bool CDxdTree::CloseBlock()
{
    if (depth_ <= 0) return false;
    CParseNode* first = current_->list_;
    // Only the root list has no parent; a depth above 0 there (left by an earlier file) closes in place.
    current_ = first->parent_ ? first->parent_ : first;
    --depth_;
    return true;
}

void CDxdTree::OpenBlock()
{
    if (depth_ >= kMaxBlockDepth) {
        throw std::invalid_argument(WideToUtf8(CurrentFile()) + ", line " + std::to_string(entryLine_) +
                                    ": nests blocks more than " + std::to_string(kMaxBlockDepth) + " deep");
    }
    if (current_->firstChild_) {
        current_ = current_->firstChild_->last_;
    } else {
        CParseNode* placeholder = NewNode();
        placeholder->parent_ = current_;
        current_->firstChild_ = placeholder;
        current_ = placeholder;
    }
    ++depth_;
}

void CDxdTree::AppendSibling()
{
    CParseNode* list = current_->list_;
    CParseNode* last = list->last_;
    CParseNode* node = NewNode();
    node->list_ = list;
    node->previous_ = last;
    last->next_ = node;
    list->last_ = node;
    ++list->entries_;
    current_ = node;
}

void CDxdTree::SetCurrentEntry(const std::string& keyword, const std::string& value)
{
    current_->keyword_ = keyword;
    current_->value_ = value;
    // Only a node just appended gets its entry: it is the last of its list, so it goes to the end
    // of both of its runs. A list that grows long enough gets its index, over every entry.
    CParseNode* list = current_->list_;
    if (!list->index_ && list->entries_ >= kIndexFrom) {
        list->index_ = std::make_unique<SiblingIndex>();
        for (CParseNode* n = list->next_; n; n = n->next_) {
            list->index_->byKeyword[n->keyword_].push_back(n);
            list->index_->byEntry[EntryKey(n->keyword_, n->value_)].push_back(n);
        }
    } else if (list->index_) {
        list->index_->byKeyword[keyword].push_back(current_);
        list->index_->byEntry[EntryKey(keyword, value)].push_back(current_);
    }
}

void CDxdTree::SetCurrentValue(const std::string& value)
{
    std::string old = std::move(current_->value_);
    current_->value_ = value;
    SiblingIndex* index = current_->list_->index_.get();
    if (!index) return;
    auto byOrdinal = [](const CParseNode* a, const CParseNode* b) { return a->ordinal_ < b->ordinal_; };
    auto found = index->byEntry.find(EntryKey(current_->keyword_, old));
    if (found != index->byEntry.end()) {
        auto& run = found->second;
        auto at = std::lower_bound(run.begin(), run.end(), current_, byOrdinal);
        if (at != run.end() && *at == current_) run.erase(at);
        if (run.empty()) index->byEntry.erase(found);
    }
    auto& run = index->byEntry[EntryKey(current_->keyword_, value)];
    run.insert(std::upper_bound(run.begin(), run.end(), current_, byOrdinal), current_);
}

CParseNode* CDxdTree::NewNode()
{
    auto* node = new CParseNode;
    node->ordinal_ = nextOrdinal_++;
    return node;
}

template <typename Match>
bool CDxdTree::FindSiblingWhere(const std::string& key, bool byKeyword, Match match)
{
    const SiblingIndex* index = current_->list_->index_.get();
    if (!index) {
        // A short list is searched entry by entry: backwards from the current entry first, as
        // entries are appended and the most recent match is met first, then forwards after it.
        for (CParseNode* n = current_; n && n != n->list_; n = n->previous_) {
            if (n->ordinal_ < findBelow_ && match(n)) return current_ = n, true;
        }
        for (CParseNode* n = current_->next_; n; n = n->next_) {
            if (n->ordinal_ < findBelow_ && match(n)) return current_ = n, true;
        }
        return false;
    }
    // The same search over the run of matching entries, in list order.
    const auto& map = byKeyword ? index->byKeyword : index->byEntry;
    auto found = map.find(key);
    if (found == map.end()) return false;
    const auto& run = found->second;
    auto end = std::lower_bound(run.begin(), run.end(), findBelow_,
                                [](const CParseNode* n, uint64_t ordinal) { return n->ordinal_ < ordinal; });
    auto after = std::upper_bound(run.begin(), end, current_->ordinal_,
                                  [](uint64_t ordinal, const CParseNode* n) { return ordinal < n->ordinal_; });
    if (after != run.begin()) return current_ = *(after - 1), true;
    if (after != end) return current_ = *after, true;
    return false;
}

bool CDxdTree::FindSibling(const std::string& keyword, const std::string& value)
{
    return FindSiblingWhere(EntryKey(keyword, value), /*byKeyword=*/false,
                            [&](const CParseNode* n) { return n->keyword_ == keyword && n->value_ == value; });
}

bool CDxdTree::FindSiblingByKeyword(const std::string& keyword)
{
    return FindSiblingWhere(keyword, /*byKeyword=*/true, [&](const CParseNode* n) { return n->keyword_ == keyword; });
}

std::u16string CDxdTree::CurrentFile() const
{
    return includeChain_.empty() ? std::u16string() : includeChain_.back();
}

std::u16string CDxdTree::IncludedPath(const std::u16string& including, const std::string& name) const
{
    // An include names a file in the including file's folder or below it: never an absolute name, a
    // drive or a parent folder outside, and never a link whose target lies elsewhere.
    auto leaves = [&] {
        return std::invalid_argument(WideToUtf8(including) + ": the include \"" + name +
                                     "\" names a file outside the folder of the including file");
    };
    if (!name.empty() && (name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)) throw leaves();
    const std::u16string folder = GetFolder(including);
    const std::u16string path = folder + Utf8ToWide(name);
    const std::string hostFile = qvp::MapPath(path);
    const std::string hostFolder = qvp::MapPath(folder.empty() ? std::u16string(u".") : folder);
    std::error_code error;
    // A file that does not exist resolves as far as its folders do; one whose name stays inside is left to
    // the reader, which says it is not found, and one whose name leaves is refused as leaving.
    const std::filesystem::path realFile = std::filesystem::weakly_canonical(hostFile, error);
    if (hostFile.empty() || error) return path;
    const std::filesystem::path realFolder = std::filesystem::canonical(hostFolder, error);
    if (hostFolder.empty() || error) throw leaves();
    auto [f, r] = std::mismatch(realFolder.begin(), realFolder.end(), realFile.begin(), realFile.end());
    if (f != realFolder.end() || r == realFile.end()) throw leaves();
    return path;
}

bool CDxdTree::IsFeatureKeyword(const std::string& keyword) const
{
    return InSet(keyword, std::begin(kFeatureKeywords), std::end(kFeatureKeywords));
}

bool CDxdTree::IsLayoutKeyword(const std::string& keyword) const
{
    return InSet(keyword, std::begin(kLayoutKeywords), std::end(kLayoutKeywords));
}

bool CDxdTree::IsOpenBrace(const std::string& keyword) const { return keyword == "{"; }
bool CDxdTree::IsCloseBrace(const std::string& keyword) const { return keyword == "}"; }
bool CDxdTree::EndsWithColon(const std::string& keyword) const { return !keyword.empty() && keyword.back() == ':'; }

bool CDxdTree::NextToken()
{
    for (auto& part : parts_) part.clear();
    partIndex_ = 0;
    parenDepth_ = 0;
    escape_ = false;
    entryLine_ = line_;
    if (IsAtEnd()) return false;
    int state = kBlank;
    for (;;) {
        // Inside a word or quotes, a run of characters that only add themselves to the part is taken from the
        // buffer at once; the first character that may do more goes through the steps below.
        if (const size_t run = PlainRun(state); run > 0) {
            parts_[partIndex_].append(reinterpret_cast<const char*>(buffer_.data() + bufferPos_), run);
            line_ += static_cast<size_t>(std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(bufferPos_),
                                                    buffer_.begin() + static_cast<std::ptrdiff_t>(bufferPos_ + run),
                                                    '\n'));
            bufferPos_ += run;
            escape_ = false;
            if (IsAtEnd()) break;
            continue;
        }
        int c = SkipComment(GetChar(), state);
        // The end of the file ends the entry wherever it comes, inside a comment or quotes too.
        if (c < 0) break;
        if (CharClass(c) == kLineBreak && state != kQuoted) break;
        if (partIndex_ < 3) {
            switch (state) {
            case kBlank: state = OnBlankChar(c); break;
            case kWord: state = OnWordChar(c); break;
            case kQuoted: state = OnQuotedChar(c); break;
            default: state = OnListChar(c); break;
            }
            if (state == kEnd) break;
        } else if (state == kQuoted) {
            // Surplus parts are dropped, but a quote opened there still closes, so that what
            // follows the closing quote is read as the description goes on.
            state = OnQuotedChar(c);
        }
        if (IsAtEnd()) break;
    }
    return true;
}

size_t CDxdTree::PlainRun(int state) const
{
    if (pending_ >= 0 || partIndex_ < 0 || partIndex_ >= 3 || (state != kWord && state != kQuoted)) return 0;
    // In a word every character but the separators, the line breaks and the two that may start a comment adds
    // itself; in quotes every character but the closing quote and the escape does. A zero is dropped, so it
    // ends a run too.
    const char* const stops = state == kWord ? "\"(){} \t\r\n*/" : "\"%";
    size_t end = bufferPos_;
    while (end < buffer_.size() && buffer_[end] != 0 && !std::strchr(stops, buffer_[end])) ++end;
    return end - bufferPos_;
}

int CDxdTree::SkipComment(int c, int state)
{
    if (state == kQuoted || (c != '*' && c != '/')) return c;
    int next = GetChar();
    if ((c == '*' && next == '%') || (c == '/' && next == '/')) {
        // The comment runs to the end of its line; the line break ends the entry as any other.
        for (;;) {
            int skipped = GetChar();
            if (skipped < 0 || CharClass(skipped) == kLineBreak) return skipped;
        }
    }
    if (next >= 0 && pending_ < 0) pending_ = next;
    return c;
}

bool CDxdTree::IsIncludeKeyword(const std::string& keyword) const
{
    return EqualsUpperAscii(keyword, "*INCLUDE:") || EqualsUpperAscii(keyword, "#INCLUDE");
}

bool CDxdTree::IsDefineKeyword(const std::string& keyword) const { return EqualsUpperAscii(keyword, "#DEFINE"); }

std::string CDxdTree::ExpandDefines(const std::string& value) const
{
    // Without a definition every part stands for itself.
    if (defines_.empty()) return value;
    std::string result;
    bool first = true;
    for (const auto& part : SplitAtDots(value)) {
        if (!first) result += '.';
        first = false;
        auto found = defines_.find(part);
        result += found != defines_.end() ? found->second : part;
    }
    return result;
}

bool CDxdTree::IsDotDelimited(const std::string& text, size_t start, size_t length) const
{
    if (start > text.size() || length > text.size() - start) return false;
    bool before = start == 0 || text[start - 1] == '.';
    bool after = start + length == text.size() || text[start + length] == '.';
    return before && after;
}

std::vector<std::string> CDxdTree::SplitAtDots(const std::string& text) const
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (;;) {
        size_t dot = text.find('.', begin);
        if (dot == std::string::npos) break;
        parts.push_back(text.substr(begin, dot - begin));
        begin = dot + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

bool CDxdTree::OpenFile(const std::u16string& path)
{
    CloseFile();
    pending_ = -1;
    auto file = std::make_unique<CQvFile>();
    if (!file->Open(path, CQvFile::kRead)) return false;
    reader_ = std::move(file);
    atFileStart_ = true;
    return true;
}

void CDxdTree::CloseFile()
{
    reader_.reset();
    buffer_.clear();
    bufferPos_ = 0;
    readerDone_ = false;
}

int CDxdTree::GetChar()
{
    if (pending_ >= 0) {
        int c = pending_;
        pending_ = -1;
        return c;
    }
    if (bufferPos_ >= buffer_.size()) {
        if (!reader_ || readerDone_) return -1;
        buffer_.resize(kReadBlock);
        DWORD got = reader_->Read(buffer_.data(), static_cast<DWORD>(buffer_.size()));
        buffer_.resize(got);
        bufferPos_ = 0;
        if (got == 0) {
            readerDone_ = true;
            return -1;
        }
        TakeBuffer();
        if (bufferPos_ >= buffer_.size()) return GetChar();
    }
    const int c = buffer_[bufferPos_++];
    if (c == '\n') ++line_;
    return c;
}

void CDxdTree::TakeBuffer()
{
    textBytes_ += buffer_.size();
    if (textBytes_ > kMaxTextBytes) {
        throw std::invalid_argument(WideToUtf8(CurrentFile()) + " takes the description past " +
                                    std::to_string(kMaxTextBytes) + " bytes of text");
    }
    // A file may start with the UTF-8 byte-order mark, which is no part of its first entry.
    if (atFileStart_) {
        atFileStart_ = false;
        static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
        if (buffer_.size() >= 3 && std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), buffer_.begin()))
            bufferPos_ = 3;
    }
}

void CDxdTree::UngetChar(int c)
{
    if (pending_ < 0) pending_ = c;
}

bool CDxdTree::IsAtEnd()
{
    if (pending_ >= 0 || bufferPos_ < buffer_.size()) return false;
    return !reader_ || readerDone_ || reader_->IsAtEnd();
}

std::u16string CDxdTree::GetFolder(const std::u16string& path) const
{
    // Windows takes '/' as a separator as well as '\', and paths given on this host use it.
    size_t last = path.find_last_of(u"\\/");
    return last == std::u16string::npos ? std::u16string() : path.substr(0, last + 1);
}

int CDxdTree::OnBlankChar(int c)
{
    switch (CharClass(c)) {
    case kQuote: return kQuoted;
    case kOpenParen:
        AppendChar(c);
        parenDepth_ = 1;
        return kList;
    case kOpenBrace:
    case kCloseBrace:
        // A brace is an entry of its own: it ends the entry before it and starts the next one.
        if (partIndex_ == 0) {
            AppendChar(c);
        } else {
            UngetChar(c);
        }
        return kEnd;
    case kBlankChar: return kBlank;
    default:
        AppendChar(c);
        return kWord;
    }
}

int CDxdTree::OnWordChar(int c)
{
    switch (CharClass(c)) {
    case kQuote:
        ++partIndex_;
        parenDepth_ = 0;
        return kQuoted;
    case kOpenParen:
        AppendChar(c);
        parenDepth_ = 1;
        return kList;
    case kOpenBrace:
    case kCloseBrace:
        if (partIndex_ == 0 && parts_[0].empty()) {
            AppendChar(c);
        } else {
            UngetChar(c);
        }
        return kEnd;
    case kBlankChar:
        ++partIndex_;
        parenDepth_ = 0;
        return kBlank;
    default:
        AppendChar(c);
        return kWord;
    }
}

int CDxdTree::OnQuotedChar(int c)
{
    if (c == '"' && !escape_) {
        ++partIndex_;
        return kBlank;
    }
    if (c == '%' && !escape_) {
        escape_ = true;
        return kQuoted;
    }
    AppendChar(c);  // clears the escape: a '%' before any other character only drops itself
    return kQuoted;
}

int CDxdTree::OnListChar(int c)
{
    switch (CharClass(c)) {
    case kOpenParen:
        AppendChar(c);
        ++parenDepth_;
        return kList;
    case kCloseParen:
        AppendChar(c);
        if (--parenDepth_ == 0) {
            ++partIndex_;
            return kBlank;
        }
        return kList;
    case kBlankChar: return kList;  // blanks inside parentheses are dropped
    default:
        AppendChar(c);
        return kList;
    }
}

int CDxdTree::CharClass(int c) const
{
    switch (c) {
    case '"': return kQuote;
    case '(': return kOpenParen;
    case ')': return kCloseParen;
    case '{': return kOpenBrace;
    case '}': return kCloseBrace;
    case ' ':
    case '\t': return kBlankChar;
    case '\r':
    case '\n': return kLineBreak;
    case '%': return kPercent;
    default: return kOther;
    }
}

void CDxdTree::AppendChar(int c)
{
    escape_ = false;
    if (c == 0 || c < 0 || partIndex_ < 0 || partIndex_ >= 3) return;
    parts_[partIndex_] += static_cast<char>(c);
}

}  // namespace Qvpf
