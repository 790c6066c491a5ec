// The poster-mode check that a document sheet runs when it opens.
#pragma once

#include <string>

namespace Qvpf {
class IDataMgr;
}

namespace Qvui {

class CCstPosterChecker {
public:
    CCstPosterChecker(Qvpf::IDataMgr* dataMgr, int flags) : dataMgr_(dataMgr), flags_(flags) {}
    virtual ~CCstPosterChecker() = default;

    // The poster features and their messages come with the property-sheet tabs; until then nothing is watched
    // and the check raises no message.
    virtual void Init(const std::string& /*feature*/, const std::string& /*option*/) {}
    virtual void Check(const std::string& /*feature*/, const std::string& /*option*/) {}

private:
    [[maybe_unused]] Qvpf::IDataMgr* dataMgr_;
    [[maybe_unused]] int flags_;
};

}  // namespace Qvui
