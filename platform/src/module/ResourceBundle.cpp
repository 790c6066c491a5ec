/*
 * Turns a JSON description and the files it names into resources in Windows' binary forms, held in
 * memory and looked up by type and name. Parse reads each section into a shared table, and once
 * all strings are known it packs them into string blocks. Most mistakes throw
 * std::invalid_argument and no bundle results, but a faulty dialog or version is only set aside
 * with its reason, which later lookups turn into an error. The bundle owns its resources, so
 * pointers handed out must not outlive it.
 */
#include "module/ResourceBundle.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "module/Bmp.h"
#include "module/ImageTable.h"
#include "module/VersionBlock.h"
#include "qvplatform/Platform.h"
#include "win/debug.h"
#include "win/error.h"
#include "window/DialogTemplate.h"

namespace qvp {

namespace {

using nlohmann::json;

constexpr WORD kRtBitmap = 2, kRtIcon = 3, kRtDialog = 5, kRtString = 6, kRtGroupIcon = 14, kRtVersion = 16;

// Throws a type that is not a json::exception, so the handlers in Parse and ParseJson let it pass
// and the message is not wrapped a second time.
[[noreturn]] void Bad(const std::string& what) { throw std::invalid_argument("resource bundle: " + what); }

// Only a to z change; other letters stay as they are. Both ways of making a ResKey use it, so
// "logo" in the bundle is found as "LOGO".
std::u16string Upper(std::u16string s)
{
    for (auto& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return s;
}

// An id written as decimal digits (1 to 65535 for resources, 0 to 65535 for strings).
bool ParseId(const std::string& text, WORD* id, bool allowZero)
{
    // Five digits at most keep the sum at 99999 or less, so it cannot overflow before the range
    // check, which then refuses 65536. Leading zeros pass: "007" is 7. *id is written only on
    // success.
    if (text.empty() || text.size() > 5) return false;
    unsigned long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
    }
    if (v > 65535 || (v == 0 && !allowZero)) return false;
    *id = static_cast<WORD>(v);
    return true;
}

// A file named by the bundle: relative to the bundle's folder and never outside it.
std::vector<uint8_t> ReadFile(const std::string& folder, const std::string& name)
{
    std::filesystem::path rel(name);
    if (name.empty() || rel.is_absolute()) Bad("file name \"" + name + "\" must be relative to the bundle");
    // Any ".." is refused, even in "a/../b.bmp", which would end up inside the folder again.
    for (const auto& part : rel)
        if (part == "..") Bad("file name \"" + name + "\" leaves the bundle's folder");
    std::ifstream in(std::filesystem::path(folder) / rel, std::ios::binary);
    if (!in) Bad("cannot read \"" + name + "\"");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> HexBytes(const std::string& hex)
{
    // Takes one digit to its value from 0 to 15; anything else throws, so the pair arithmetic
    // below needs no check of its own.
    auto nibble = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        Bad("\"hex\" holds a character that is not a hexadecimal digit");
    };
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != '\n' && c != '\t') digits += c;
    // Checked before the loop, which reads two digits at a time and would otherwise run past the
    // end. Blanks, tabs and line feeds are already gone, so "0A ff" gives the bytes 10 and 255.
    if (digits.size() % 2) Bad("\"hex\" has an odd number of digits");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
    return out;
}

// Hands back a reference to its argument, not a copy: the range loops call items() on the result,
// and a temporary would be gone before the first pass.
const json& Object(const json& j, const std::string& what)
{
    if (!j.is_object()) Bad("\"" + what + "\" must be an object");
    return j;
}

// The "version" object as Windows' version block: each entry a text of the string table, "Translation" the table's
// language and code page as eight hexadecimal digits ("041104B0"; 0x0409 and 1200 when absent).
bool ReadVersion(const json& object, std::vector<uint8_t>* block, std::string* why)
{
    // Faults found here are returned through *why instead of thrown, so that ParseJson can go on
    // without the version.
    version::VersionTexts texts;
    for (const auto& [name, value] : object.items()) {
        if (!value.is_string()) {
            *why = "\"" + name + "\" must be a text";
            return false;
        }
        const std::string text = value.get<std::string>();
        if (name == "Translation") {
            uint32_t both = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), both, 16);
            // All three tests are needed: from_chars stops quietly at the first character that is
            // no digit, and it accepts shorter numbers. With exactly eight digits the value always
            // fits in 32 bits.
            if (text.size() != 8 || error != std::errc() || end != text.data() + text.size()) {
                *why = "\"Translation\" must be eight hexadecimal digits, a language and a code page";
                return false;
            }
            // The upper half is the language, the lower half the code page: "041104B0" gives
            // 0x0411 and 0x04B0, which is 1200.
            texts.language = WORD(both >> 16);
            texts.codePage = WORD(both);
            continue;
        }
        if (name.empty()) {
            *why = "a version text needs a name";
            return false;
        }
        texts.strings.emplace_back(ToUtf16(name), ToUtf16(text));
    }
    return version::WriteBlock(texts, block, why);
}

}  // namespace

// Windows passes either an id in the pointer itself or a text. A text "#123" means the id 123,
// while one whose digits are out of range, such as "#0" or "#70000", stays a name with its "#".
ResKey ResKey::FromWin(LPCWSTR p)
{
    ResKey k;
    // Has to come first: such a pointer is a small number, and reading it as a string would touch
    // invalid memory.
    if (IS_INTRESOURCE(p)) {
        k.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(p));
        return k;
    }
    std::u16string s(p);
    WORD id = 0;
    if (s.size() > 1 && s[0] == u'#' && ParseId(ToUtf8(s.substr(1)), &id, false)) {
        k.id = id;
        return k;
    }
    k.isId = false;
    k.name = Upper(s);
    return k;
}

// Digits from 1 to 65535 become an id, everything else a name in capitals: "101" is an id, while
// "0" and "70000" are names.
ResKey ResKey::FromText(const std::string& text)
{
    ResKey k;
    if (ParseId(text, &k.id, false)) return k;
    if (text.empty()) Bad("an empty resource name");
    k.isId = false;
    k.name = Upper(ToUtf16(text));
    return k;
}

std::unique_ptr<ResourceBundle> ResourceBundle::Parse(std::string_view text, const std::string& folder)
{
    try {
        // Any error the JSON library raises while the sections are read is turned into
        // std::invalid_argument, so callers have one type to catch for a bad bundle.
        return ParseJson(text, folder);
    } catch (const json::exception& e) {
        Bad(e.what());
    }
}

std::unique_ptr<ResourceBundle> ResourceBundle::ParseJson(std::string_view text, const std::string& folder)
{
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        Bad(std::string("not valid JSON: ") + e.what());
    }
    Object(doc, "bundle");
    auto bundle = std::make_unique<ResourceBundle>();
    // Files a resource under a numeric type. An entry with the same type and name is replaced, so
    // of "7" and "007" in one section only the one visited last remains.
    auto add = [&](WORD type, const ResKey& name, Resource r) {
        ResKey t;
        t.id = type;
        bundle->resources_[t][name] = std::make_unique<Resource>(std::move(r));
    };
    auto image = [&](const std::string& file, bool icon) {
        auto bytes = ReadFile(folder, file);
        std::string error;
        auto img = bmp::Parse(bytes.data(), bytes.size(), &error);
        if (!img) Bad("\"" + file + "\": " + error);
        // The order matters from here on: the flag and the copy of the bytes must be taken before
        // the picture is moved into the shared ImageData.
        img->icon = icon;
        Resource r;
        r.data = img->dib;
        r.image = std::make_shared<ImageData>(std::move(*img));
        return r;
    };
    // The JSON library hands out keys in sorted order, not in the order of the text, so sections
    // must not depend on one another.
    for (const auto& [key, value] : doc.items()) {
        if (key == "format") {
            if (value != "qvresources/1") Bad("\"format\" must be \"qvresources/1\"");
        } else if (key == "comment") {
        } else if (key == "strings") {
            for (const auto& [id, s] : Object(value, key).items()) {
                WORD n = 0;
                if (!ParseId(id, &n, true)) Bad("string id \"" + id + "\" is not a number from 0 to 65535");
                if (!s.is_string()) Bad("string " + id + " must be a text");
                bundle->strings_[n] = ToUtf16(s.get<std::string>());
            }
        } else if (key == "bitmaps" || key == "icons") {
            for (const auto& [id, file] : Object(value, key).items()) {
                if (!file.is_string()) Bad(key + " " + id + " must name a BMP file");
                Resource r = image(file.get<std::string>(), key == "icons");
                if (key == "bitmaps") {
                    add(kRtBitmap, ResKey::FromText(id), std::move(r));
                } else {
                    // An icon answers both as its group and as the image itself.
                    add(kRtIcon, ResKey::FromText(id), r);
                    // The icon entry above took a copy that shares the same ImageData; only this
                    // second use may move r away.
                    add(kRtGroupIcon, ResKey::FromText(id), std::move(r));
                }
            }
        } else if (key == "version") {
            // Offered in Windows' binary form. One that breaks the rules does not load, and says why in the debug
            // log; the bundle's other resources still load.
            Resource r;
            std::string why;
            if (!ReadVersion(Object(value, key), &r.data, &why)) {
                std::u16string line = ToUtf16("resource bundle: the version does not load: " + why + "\n");
                OutputDebugStringW(line.c_str());
                // Keeping the reason makes Find answer ERROR_BAD_EXE_FORMAT for the version and
                // stops AddVersionIfMissing from putting another in its place.
                bundle->badVersion_ = why;
                continue;
            }
            // Windows programs look for their version block under the id 1.
            add(kRtVersion, ResKey::FromText("1"), std::move(r));
        } else if (key == "data") {
            for (const auto& [type, entries] : Object(value, key).items()) {
                ResKey t = ResKey::FromText(type);
                for (const auto& [id, item] : Object(entries, "data." + type).items()) {
                    Object(item, "data." + type + "." + id);
                    Resource r;
                    // Exactly one member is allowed, so an entry naming both a file and a text is
                    // refused instead of one silently winning.
                    if (item.size() != 1) Bad("data " + type + "." + id + " needs one of \"file\", \"text\", \"hex\"");
                    if (item.contains("file") && item["file"].is_string()) r.data = ReadFile(folder, item["file"]);
                    else if (item.contains("text") && item["text"].is_string()) {
                        std::string s = item["text"];
                        // The text is stored as its UTF-8 bytes, with no terminator and no
                        // conversion to UTF-16.
                        r.data.assign(s.begin(), s.end());
                    } else if (item.contains("hex") && item["hex"].is_string()) r.data = HexBytes(item["hex"]);
                    else Bad("data " + type + "." + id + " needs one of \"file\", \"text\", \"hex\"");
                    // Stored directly rather than through add, because the type here may be a name
                    // and add takes only a number.
                    bundle->resources_[t][ResKey::FromText(id)] = std::make_unique<Resource>(std::move(r));
                }
            }
        } else if (key == "dialogs") {
            // Each template is offered in Windows' extended binary form. One that breaks the format does
            // not load, and says why in the debug log; the bundle's other resources still load.
            for (const auto& [id, dialog] : Object(value, key).items()) {
                ResKey name = ResKey::FromText(id);
                window::DialogTemplate parsed;
                std::string why;
                if (!window::ReadDialogJson(dialog, &parsed, &why)) {
                    std::u16string line = ToUtf16("resource bundle: dialog " + id + " does not load: " + why + "\n");
                    OutputDebugStringW(line.c_str());
                    // Remembered under its key so that Find can tell a broken dialog from an
                    // absent one and BadDialog can give the reason.
                    bundle->badDialogs_[name] = why;
                    continue;
                }
                Resource r;
                r.data = window::WriteDialogTemplateEx(parsed);
                add(kRtDialog, name, std::move(r));
            }
        } else {
            // A misspelt section fails the bundle instead of being lost without a word; "comment"
            // is the one key that is accepted and ignored.
            Bad("unknown entry \"" + key + "\"");
        }
    }
    // RT_STRING blocks as Windows keeps them: 16 strings each, each a length and its characters.
    std::map<WORD, std::vector<uint8_t>> blocks;
    for (const auto& [id, s] : bundle->strings_) {
        // String 100 lies in block 100 / 16 + 1 = 7, which covers the ids 96 to 111.
        WORD block = static_cast<WORD>(id / 16 + 1);
        // The first string met in a block builds all 16 places, so its neighbours have nothing
        // left to add.
        if (blocks.count(block)) continue;
        std::vector<uint8_t> data;
        for (UINT i = (block - 1u) * 16; i < block * 16u; ++i) {
            auto it = bundle->strings_.find(i);
            // A missing id still writes a length of 0, since a reader finds a string by counting
            // the places before it. The cut at 65535 keeps the length within its 16 bits.
            std::u16string str = it == bundle->strings_.end() ? std::u16string() : it->second.substr(0, 65535);
            WORD len = static_cast<WORD>(str.size());
            // Low byte first, with the length counted in UTF-16 units and no terminator: "Hi"
            // becomes 02 00 48 00 69 00.
            data.push_back(static_cast<uint8_t>(len & 0xFF));
            data.push_back(static_cast<uint8_t>(len >> 8));
            for (char16_t c : str) {
                data.push_back(static_cast<uint8_t>(c & 0xFF));
                data.push_back(static_cast<uint8_t>(c >> 8));
            }
        }
        blocks[block] = std::move(data);
    }
    for (auto& [block, data] : blocks) {
        ResKey name;
        name.id = block;
        Resource r;
        r.data = std::move(data);
        add(kRtString, name, std::move(r));
    }
    return bundle;
}

// *error is written only when the answer is null. The resource stays the bundle's property.
const Resource* ResourceBundle::Find(const ResKey& type, const ResKey& name, DWORD* error) const
{
    // Asked before the table, because a rejected dialog or version was not stored by its section
    // and would otherwise look merely absent.
    if ((type.isId && type.id == kRtDialog && badDialogs_.count(name)) ||
        (type.isId && type.id == kRtVersion && !badVersion_.empty())) {
        *error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    auto t = resources_.find(type);
    if (t == resources_.end()) {
        *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return nullptr;
    }
    auto n = t->second.find(name);
    if (n == t->second.end()) {
        *error = ERROR_RESOURCE_NAME_NOT_FOUND;
        return nullptr;
    }
    return n->second.get();
}

void ResourceBundle::AddVersionIfMissing(const version::VersionTexts& texts)
{
    ResKey type;
    type.id = kRtVersion;
    // Any resource of the version type counts, including one given under "data", whatever its
    // name.
    if (resources_.count(type) || !badVersion_.empty()) return;
    Resource r;
    std::string why;
    // If the texts cannot be written as a block, the bundle simply stays without a version and the
    // reason is dropped.
    if (!version::WriteBlock(texts, &r.data, &why)) return;
    resources_[type][ResKey::FromText("1")] = std::make_unique<Resource>(std::move(r));
}

const std::u16string* ResourceBundle::String(UINT id) const
{
    auto it = strings_.find(id);
    // Null means the id was not declared; a string declared as empty gives a pointer to an empty
    // text.
    return it == strings_.end() ? nullptr : &it->second;
}

const std::string* ResourceBundle::BadDialog(const ResKey& name) const
{
    auto it = badDialogs_.find(name);
    return it == badDialogs_.end() ? nullptr : &it->second;
}

ResourceBundle::~ResourceBundle()
{
    // The addresses are gathered while the resources still exist, since the members are destroyed
    // only after this body. Once freed, an address may be given to a new resource, so nothing may
    // still be filed under it.
    std::vector<const void*> pictures;
    for (const auto& [type, names] : resources_)
        for (const auto& [name, r] : names)
            if (r->image) pictures.push_back(r.get());
    if (!pictures.empty()) ForgetSharedImages(pictures);
}

// Compares addresses alone and never reads through the pointer, so a stale or foreign one may be
// asked about. It walks the whole table each time.
bool ResourceBundle::Owns(const void* resource) const
{
    for (const auto& [type, names] : resources_)
        for (const auto& [name, r] : names)
            if (r.get() == resource) return true;
    return false;
}

}  // namespace qvp
