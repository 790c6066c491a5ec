// "qvhost watermark": the watermarks of an installed printer on the user's document settings. Each subcommand is a
// function of its own that registers itself here, so that a subcommand can live in a file of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/CommandLine.h"
#include "qvplatform/PrintCore.h"
#include "win/types.h"

namespace Qvpf {
class CDeviceDescription_PlugIn;
class IDataMgr;
}  // namespace Qvpf

namespace Qvui {
class CWaterMarkList;
}

namespace qvhost {

class BoundManager;

// What a subcommand works on: the printer's manager over the user's document settings with the command line's
// pairs applied, a data manager over it with the printer's constraint rules, layout and resources (as a settings
// sheet has them), and the printer model's watermark list.
struct WatermarkSession {
    BoundManager& bound;
    Qvpf::CDeviceDescription_PlugIn* description;
    HANDLE printer;
    qvp::CoreKind core;
    Qvpf::IDataMgr& data;
    Qvui::CWaterMarkList& list;
};

// Opens the printer's user document settings, makes the FEATURE=OPTION changes in order as a settings sheet makes
// them, and runs the body. With keep set, the settings are saved afterwards as the printing preferences save them
// when the body answered 0. Answers the body's exit code; 1, with the reason on stderr, when the printer, a change
// or the save fails.
int WithWatermarkSession(const std::string& printer, const std::vector<FeaturePair>& pairs, bool keep,
                         const std::function<int(WatermarkSession&)>& body);

// The FEATURE=OPTION words of a subcommand's operands, from `first` on; throws UsageError for any other word.
std::vector<FeaturePair> ReadWatermarkPairs(const Args& operands, size_t first);

struct WatermarkSubcommand {
    std::string name;
    // Runs with the printer's name and the words after the subcommand's name; answers the exit code.
    std::function<int(const std::string& printer, const Args& rest)> run;
};

// Registers a subcommand at start-up; used through a static object in the subcommand's file.
struct WatermarkRegistration {
    explicit WatermarkRegistration(WatermarkSubcommand subcommand);
};

}  // namespace qvhost
