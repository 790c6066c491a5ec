// An INI file as its lines: reading it in its encoding, finding sections and keys without regard to
// case, changing single lines and writing it back whole and in the same encoding, so that what the
// caller did not touch stays as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace qvp::ini {

struct Line {
    enum Kind { Blank, Comment, Section, Key };
    Kind kind = Blank;
    std::u16string raw;    // the line as in the file, without its end
    std::u16string name;   // section or key name
    std::u16string value;  // trimmed value of a key
    bool hasValue = false; // a key line with '='
};

class IniFile {
public:
    enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

    std::vector<Line> lines;
    Encoding encoding = Encoding::Ansi;
    std::u16string newline = u"\r\n";
    bool endsWithNewline = true;

    void Parse(const std::string& bytes);
    std::string Serialize() const;

    // Index of the first section of that name (not the unnamed start), or -1.
    int FindSection(std::u16string_view name) const;
    // One past the last line of the section that starts at `header`.
    size_t SectionEnd(size_t header) const;
    // Index of the first key of that name in the section, or -1.
    int FindKey(size_t header, std::u16string_view name) const;

    // Changes; each answers whether the file changed.
    bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool DeleteKey(std::u16string_view section, std::u16string_view key);
    bool DeleteSection(std::u16string_view section);
    bool ReplaceSection(std::u16string_view section, const std::vector<std::pair<std::u16string, std::u16string>>& keys);

    static Line ParseLine(const std::u16string& raw);
};

// Windows' blanks of the profile functions.
bool IsBlank(char16_t c);
std::u16string_view Trim(std::u16string_view s);

// Reads a file; null when it cannot be read (the error is in errno). A file read before and unchanged since
// is not parsed again: the process keeps the last few files it read, each with the file's identity and
// change time, and answers the kept one while they match. A file changed too recently for its time stamps
// to tell a later change apart is read again and compared with the kept contents instead.
std::shared_ptr<const IniFile> Load(const std::string& hostPath);
// Reads, changes and writes back a file, replacing it atomically, while holding an exclusive lock of
// its folder that writers in every process share; blocks until that lock is free. A temporary file left
// by a writer that was killed is removed first. `change` answers whether anything changed. `create`: a
// missing file is created (else nothing happens). On failure the last error is set and false returned.
bool Modify(const std::string& hostPath, bool create, const std::function<bool(IniFile&)>& change);

}  // namespace qvp::ini
