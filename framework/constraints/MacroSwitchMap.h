// The values that macros looked at while one explanation was worked out: reference -> value. The
// engine attaches one to the tentative-settings view for a single request and copies its pairs into
// the explanation, so the messages can tell the user which setting decided.
#pragma once

#include <map>
#include <string>

namespace Qvpf {

class CMacroSwitchMap {
public:
    virtual ~CMacroSwitchMap() = default;

    // A later value for the same reference replaces the earlier.
    virtual void Set(const std::string& reference, const std::string& value) { map_[reference] = value; }
    virtual const std::map<std::string, std::string>& GetMap() const { return map_; }
    virtual void Clear() { map_.clear(); }

private:
    std::map<std::string, std::string> map_;
};

}  // namespace Qvpf
