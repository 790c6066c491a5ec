// The host's fonts as fontconfig's own configuration shows them: the list of its faces and the face it chooses for
// a family, weight and slant. Loading that configuration (some fifty XML files) costs more than everything else a
// short process does with fonts, so its answers are kept in a file of the root ("C:\Windows\FontCache\host-fonts")
// together with what they came from: every configuration file fontconfig read, the folders they lie in, the paths
// they include or name as font folders (present or not), and every font folder. A later process takes the answers
// when all of these still have the same type, times, size and inode, and the environment fontconfig reads (its
// variables, the locale, the program) and fontconfig's version are the same; otherwise, or when the file is
// damaged or anything about it is in doubt, it asks fontconfig and writes the file anew (a temporary file renamed
// into place, so that two processes writing at once leave one whole file). A font file rewritten in place without
// its folder changing goes unseen, as it does for fontconfig's own caches.
#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvp::gdi {

// A face as fontconfig lists it: the first value of each object; a missing string is empty, a missing number
// or flag is the default given here.
struct ListedFace {
    std::string family, style, fullName, format;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int spacing = FC_PROPORTIONAL;
    bool outline = true;
    int familyClass = 0;  // FF_ROMAN, FF_SWISS ... as the face's own tables say (FaceFamilyClass); 0 when unknown
    bool operator==(const ListedFace&) const = default;
};

// The face a configuration chooses: its file, the index of the face in it, and its family's first name.
struct ChosenFace {
    std::string file;
    int index = 0;
    std::string family;
    bool operator==(const ChosenFace&) const = default;
};

// Whether fontconfig could be loaded: nothing below is asked without it.
bool FontconfigReady();

// Every face of a configuration (null: fontconfig's current one), straight from fontconfig.
std::vector<ListedFace> ListFontFaces(FcConfig* config);

// The face a configuration (null: fontconfig's current one) chooses for a family (none when empty), an OpenType
// weight and a slant, straight from fontconfig; nothing when it chooses none.
std::optional<ChosenFace> ChooseFontFace(FcConfig* config, const std::string& family, int weight, bool italic);

// The same two questions for the host's fonts (fontconfig's current configuration), answered from the kept file
// when it is still good. Both need BaseLibrariesReady.
const std::vector<ListedFace>& HostFontFaces();
std::optional<ChosenFace> ChooseHostFontFace(const std::string& family, int weight, bool italic);

// A kept answer proved wrong (the file of a chosen face cannot be read): the process asks fontconfig from now on
// and the kept file is written anew.
void DoubtHostFontAnswers();

// Where the answers are kept under the current root.
std::string HostFontAnswersPath();

// The answers of one kept file; the functions above use one for the process, whose file follows the root. Not
// thread-safe by itself.
class HostFontAnswers {
public:
    // path: the file; a function giving it at each read and write.
    explicit HostFontAnswers(std::string (*path)());
    ~HostFontAnswers();
    HostFontAnswers(const HostFontAnswers&) = delete;
    HostFontAnswers& operator=(const HostFontAnswers&) = delete;

    // The list is fixed once given: the reference stays valid and unchanged.
    const std::vector<ListedFace>& Faces();
    std::optional<ChosenFace> Choose(const std::string& family, int weight, bool italic);
    void Doubt();

    // What the object did: its answers came from the file, and fontconfig's configuration was loaded for it.
    bool FromFile() const;
    bool AskedFontconfig() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace qvp::gdi
