// The administrator's pre-configuration of a driver package, read from the driver's configuration
// (".cfg") file: options enforced on features, other defaults, and features dimmed or hidden. It is
// offered as lookups and as description text that the description loader parses after the model's
// own files.
#pragma once

#include <map>
#include <string>

#include "win/types.h"

namespace Qvpf {

class IDataMgr;

class CPreConfigInfo {
public:
    // Reads the model's section (else "DEFAULT") of the given file, or of the driver's ".cfg"
    // dependent file when the path is empty. A missing file or section gives empty maps. Throws
    // std::invalid_argument naming the file, the section and the line when a line of a known feature
    // holds a value that is not a plain option word (letters, digits, '_'), since such a value would
    // reshape the generated rules.
    CPreConfigInfo(HANDLE printer, const std::u16string& configPath);
    virtual ~CPreConfigInfo();
    CPreConfigInfo(const CPreConfigInfo&) = delete;
    CPreConfigInfo& operator=(const CPreConfigInfo&) = delete;

    // Writes the generated description text to a new private temporary file and returns its path;
    // false when there is nothing to write or the file cannot be written completely. The caller
    // deletes the file.
    virtual bool WriteConstraints(std::u16string* path);
    virtual bool GetEnforcedValue(const std::string& feature, std::string* out);
    virtual bool GetDefaultValue(const std::string& feature, std::string* out);
    bool IsDisplayShown(const std::string& feature) const;
    // The feature has a pre-configured default (enforced option), the option is it, and it is also the
    // feature's current option; false when the current option cannot be read.
    bool IsDefaultApplied(const std::string& feature, const std::string& option, IDataMgr* data) const;
    bool IsEnforcedApplied(const std::string& feature, const std::string& option, IDataMgr* data) const;

    // The generated description text (empty when nothing is pre-configured).
    std::string GenerateText() const;

    const std::map<std::string, std::string>& GetDisplayMap() const { return display_; }
    const std::map<std::string, std::string>& GetDefaultMap() const { return default_; }
    const std::map<std::string, std::string>& GetEnforcedMap() const { return enforced_; }

private:
    void Load(const std::u16string& path);
    // False when the line names a known feature and kind but its value is not a plain option word; the
    // line then adds nothing.
    bool AddLine(const std::string& line);
    static bool IsApplied(const std::map<std::string, std::string>& map, const std::string& feature,
                          const std::string& option, IDataMgr* data);

    HANDLE printer_;
    std::map<std::string, std::string> display_;
    std::map<std::string, std::string> default_;
    std::map<std::string, std::string> enforced_;
};

}  // namespace Qvpf
