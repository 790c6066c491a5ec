// The model description text parser. A description is one or more text files of entries, each a
// keyword ending in ':' and a value, grouped into a tree by braces. CDxdTree reads the files of one
// printer into a tree of CParseNode entries, which the image builder then flattens; the tree lives
// only while a description is being loaded. The parser works on bytes and interprets no encoding.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/util/QvFile.h"

namespace Qvpf {

struct DxdBinaryImage;
struct SiblingIndex;

// One entry of the tree. Every list of siblings starts with an empty placeholder node, the only
// node of its list that knows the parent; readers skip it.
class CParseNode {
public:
    CParseNode();
    CParseNode(const CParseNode&) = delete;
    CParseNode& operator=(const CParseNode&) = delete;

    // Destroys the node's block and clears the parent's link to it; a node without a previous
    // sibling (the first of its list) also destroys every following sibling.
    virtual ~CParseNode();
    virtual CParseNode* GetFirstChild() const { return firstChild_; }
    virtual CParseNode* GetNext() const { return next_; }
    virtual const std::string& GetKeyword() const { return keyword_; }
    virtual const std::string& GetValue() const { return value_; }

private:
    friend class CDxdTree;

    CParseNode* parent_ = nullptr;
    CParseNode* firstChild_ = nullptr;
    CParseNode* previous_ = nullptr;
    CParseNode* next_ = nullptr;
    // The placeholder that starts this node's list (the placeholder itself for a placeholder).
    CParseNode* list_ = this;
    // The order in which the tree made its nodes; within a list it grows from the placeholder on.
    uint64_t ordinal_ = 0;
    // A placeholder's last entry (itself in an empty list), its number of entries, and once the
    // list is long its index, which finds entries without walking the siblings.
    CParseNode* last_ = this;
    uint32_t entries_ = 0;
    std::unique_ptr<SiblingIndex> index_;
    std::string value_;
    std::string keyword_;
};

class CDxdTree {
public:
    // Parses the first description file; its errors propagate as std::invalid_argument.
    explicit CDxdTree(const std::u16string& path);
    // Parses a first description file whose bytes are already in memory, as though they had been read
    // from path: its includes are read from path's folder, and its errors name path. The bytes are
    // copied; contents need not outlive the call.
    CDxdTree(const std::u16string& path, std::string_view contents);
    virtual ~CDxdTree();
    CDxdTree(const CDxdTree&) = delete;
    CDxdTree& operator=(const CDxdTree&) = delete;

    // Adds one more description file (text, or a binary image) at the top level. Definitions of
    // earlier files are forgotten; the brace depth is kept. An image's entries merge with those of
    // earlier files, never with one another, so that an image alone gives the tree it was built from.
    void AddFile(const std::u16string& path);
    // The same for a file whose bytes are already in memory, as though read from path.
    void AddFileContents(const std::u16string& path, std::string_view contents);

    virtual CParseNode* GetRoot() const;
    virtual void WalkTree() const;
    virtual void ParseFile(const std::u16string& path);
    virtual void MergeImage(const DxdBinaryImage* image, DWORD row);
    virtual void AddEntry(const std::string& keyword, const std::string& value);
    virtual bool IsBinaryImageFile(const std::u16string& path);
    virtual int32_t GetDepth() const;
    virtual bool CloseBlock();
    virtual void OpenBlock();
    virtual void AppendSibling();
    virtual void SetCurrentEntry(const std::string& keyword, const std::string& value);
    virtual void SetCurrentValue(const std::string& value);
    virtual bool FindSibling(const std::string& keyword, const std::string& value);
    virtual bool FindSiblingByKeyword(const std::string& keyword);
    virtual bool IsFeatureKeyword(const std::string& keyword) const;
    virtual bool IsLayoutKeyword(const std::string& keyword) const;
    virtual bool IsOpenBrace(const std::string& keyword) const;
    virtual bool IsCloseBrace(const std::string& keyword) const;
    virtual bool EndsWithColon(const std::string& keyword) const;
    virtual bool NextToken();
    virtual int SkipComment(int c, int state);
    virtual bool IsIncludeKeyword(const std::string& keyword) const;
    virtual bool IsDefineKeyword(const std::string& keyword) const;
    virtual std::string ExpandDefines(const std::string& value) const;
    virtual bool IsDotDelimited(const std::string& text, size_t start, size_t length) const;
    virtual std::vector<std::string> SplitAtDots(const std::string& text) const;
    virtual bool OpenFile(const std::u16string& path);
    virtual void CloseFile();
    virtual int GetChar();
    virtual void UngetChar(int c);
    virtual bool IsAtEnd();
    virtual std::u16string GetFolder(const std::u16string& path) const;
    virtual int OnWordChar(int c);
    virtual int OnBlankChar(int c);
    virtual int OnQuotedChar(int c);
    virtual int OnListChar(int c);
    virtual int CharClass(int c) const;
    virtual void AppendChar(int c);

    // Tokenizer states; 0 ends an entry.
    enum State { kEnd = 0, kBlank = 1, kWord = 2, kQuoted = 3, kList = 4 };
    // Character classes.
    enum Class { kQuote = 0, kOpenParen = 1, kCloseParen = 2, kOpenBrace = 3, kCloseBrace = 4, kOther = 5,
                 kBlankChar = 6, kLineBreak = 7, kPercent = 8 };

    // Includes may nest this deep; a description that goes deeper (or includes itself) is refused.
    static constexpr size_t kMaxIncludeDepth = 32;
    // One description (every file given to one tree) may read at most this many included files and
    // this many bytes of text, so that files including one another several times cannot make a
    // load take time or memory without end. Past either, the file that goes over is named.
    static constexpr size_t kMaxIncludedFiles = 1000;
    static constexpr uint64_t kMaxTextBytes = 64u << 20;
    // Blocks may nest this deep; nothing walks the tree by recursion, but a description nested
    // deeper than any model needs is refused rather than handed on to readers and printers.
    static constexpr int32_t kMaxBlockDepth = 1000;

private:
    bool IsOpenInChain(const std::u16string& path) const;
    // ParseFile, over the bytes of contents when given, else over the file read through the platform.
    void ParseSource(const std::u16string& path, const std::string_view* contents);
    // Merges an image that stands for the file at path (its messages name the file).
    void MergeImageOf(const std::u16string& path, const DxdBinaryImage* image);
    // Counts the bytes just put in buffer_ against the description's bound and skips a byte-order mark
    // at the start of a file.
    void TakeBuffer();
    // The number of buffered characters from the current position that, in the state (kWord or kQuoted), would
    // each only be appended to the current part; 0 in any other state or while a character is pending.
    size_t PlainRun(int state) const;
    // The included file's path; throws when the name leaves the including file's folder.
    std::u16string IncludedPath(const std::u16string& including, const std::string& name) const;
    // Finds the entry that AddEntry works on among the current list's entries, through the list's
    // index by its key when it has one, else by the match; moves current_ to it and answers true.
    template <typename Match>
    bool FindSiblingWhere(const std::string& key, bool byKeyword, Match match);
    CParseNode* NewNode();
    // Lists shorter than this are searched entry by entry; longer ones get an index.
    static constexpr uint32_t kIndexFrom = 16;
    // The file being read (or the image being merged); empty outside AddFile.
    std::u16string CurrentFile() const;

    std::string parts_[3];
    int partIndex_ = 0;
    int parenDepth_ = 0;
    std::unique_ptr<CQvFile> reader_;
    // Bytes are taken from the reader a block at a time; readerDone_ is set once it gave nothing
    // more, so that a reader that fails without reaching its end still ends the file.
    std::vector<unsigned char> buffer_;
    size_t bufferPos_ = 0;
    bool readerDone_ = false;
    int pending_ = -1;
    // The line of the current file that reading has reached, and the one the entry being read began on.
    size_t line_ = 1;
    size_t entryLine_ = 1;
    // The lines of the current file's blocks that are open, innermost last.
    std::vector<size_t> openLines_;
    std::map<std::string, std::string> defines_;
    CParseNode* root_ = nullptr;
    CParseNode* current_ = nullptr;
    int32_t depth_ = 0;
    bool escape_ = false;
    // The files being read, outermost first, to refuse an include of a file that is already open.
    std::vector<std::u16string> includeChain_;
    size_t includedFiles_ = 0;
    uint64_t textBytes_ = 0;
    // True until the first bytes of a file are taken, so that a byte-order mark there is skipped.
    bool atFileStart_ = false;
    uint64_t nextOrdinal_ = 1;
    // While an image is merged, only nodes made before it (ordinals below this) are found by
    // AddEntry: the image's own entries were merged when it was built and stay as they are.
    uint64_t findBelow_ = UINT64_MAX;
};

}  // namespace Qvpf
