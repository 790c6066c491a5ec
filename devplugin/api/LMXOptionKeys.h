// The option keys a caller can ask an opened printer for, by type, and where each value comes from.
#pragma once

#include <iterator>

namespace lmxkeys {

// What a key answers and where its value comes from.
enum class Source {
    Device,          // a hrDeviceIndex is present (a)
    DeviceOr3,       // any of a, b, c present
    Center2,         // a present and neither b nor c
    Flag,            // a boolean member
    OutputStacking,  // per output tray: offset stacking is on
    Number,          // an integer member
    MemoryMByte,
    FinisherType,
    FaxSipStatus,
    InputField,      // per input tray: one integer of the entry
    InputCount,
    OutputCount,
    Text,            // a text member
    InputText,
    OutputName,
};

// Which kind of tray a key's answer belongs to; kNoTray marks the printer-wide keys, the two tray
// counts among them.
enum Tray { kNoTray, kInputTray, kOutputTray };

// One row of a key table. What a, b and c mean depends on source: device numbers for Device,
// DeviceOr3 and Center2, a Member in a for Flag, Number, InputField, Text and InputText. Slots a
// source does not need hold 0, but 0 is also the value of kDuplex, so a 0 in a can only be read
// together with source.
struct OptionKey {
    const char* key;
    Source source;
    int a, b, c;
    Tray tray;
};

// Selectors of boolean and integer members (the a of Flag and Number, the a of InputField and Text).
enum Member {
    // These five serve the Flag rows. The rows use names and not numbers, so members can be moved,
    // but a member must stay with a source of its own type: a is a plain int, and the compiler
    // accepts any member in any row.
    kDuplex, kOffsetCatch, kManualFeed, kIsdnG4, kLineSwitch,
    kMemory, kFaxSpeedDial, kFaxType, kRomMajor, kRomMinor, kRomRevision, kPaperGroup, kPaper8K, kBooklet,
    kLimitedColor, kUserPrompt, kMinPassword,
    kRow, kType, kSize, kDirection, kCapacity, kLevel, kFeedDim, kCrossFeedDim,
    // The first three are printer texts for Text, the last three tray texts for InputText.
    kRomText, kSysName, kNetWare, kTrayName, kTrayDescription, kTrayMediaType,
};

// Rows with more than one number, worked out: Finisher lists 137 and 162 and repeats 162, because
// DeviceOr3 has three slots and a repeated number cannot change an any-of test. OutTrayCenter2
// uses the same two to exclude: 168 together with 137 gives false, 168 alone gives true.
// FinisherPunch names 122, 128 and 129, the numbers of the three PunchHole rows, so a change to
// one of those belongs here as well.
inline constexpr OptionKey kBooleanKeys[] = {
    {"Scanner", Source::Device, 102, 0, 0, kNoTray},
    {"Copier", Source::Device, 103, 0, 0, kNoTray},
    {"FAXUnit", Source::Device, 104, 0, 0, kNoTray},
    {"HardDisk", Source::Device, 11, 0, 0, kNoTray},
    {"DuplexModule", Source::Flag, kDuplex, 0, 0, kNoTray},
    {"OffsetCatch", Source::Flag, kOffsetCatch, 0, 0, kNoTray},
    {"InTrayMSI", Source::Flag, kManualFeed, 0, 0, kNoTray},
    {"OutTraySide", Source::Device, 113, 0, 0, kNoTray},
    {"InTrayExistHCF", Source::Device, 107, 0, 0, kNoTray},
    {"InTrayExistHCF2", Source::Device, 133, 0, 0, kNoTray},
    {"InTrayExistTTM", Source::Device, 135, 0, 0, kNoTray},
    {"InTrayExistHCFA3", Source::Device, 136, 0, 0, kNoTray},
    {"InTrayExistHCFPF35", Source::Device, 167, 0, 0, kNoTray},
    {"InTrayExistHCFPF31", Source::Device, 169, 0, 0, kNoTray},
    {"InTrayExistHCFPF32", Source::Device, 163, 0, 0, kNoTray},
    {"InTrayExistSTM", Source::Device, 179, 0, 0, kNoTray},
    {"OutputOffsetStacking", Source::OutputStacking, 0, 0, 0, kOutputTray},
    {"OutTrayOffsetCatch", Source::Device, 171, 0, 0, kNoTray},
    {"OutTrayCenter2", Source::Center2, 168, 137, 162, kNoTray},
    {"Finisher", Source::DeviceOr3, 137, 162, 162, kNoTray},
    {"FinisherStaple", Source::Device, 121, 0, 0, kNoTray},
    {"FinisherPunch", Source::DeviceOr3, 122, 128, 129, kNoTray},
    {"FinisherPunchHole2", Source::Device, 122, 0, 0, kNoTray},
    {"FinisherPunchHole3", Source::Device, 128, 0, 0, kNoTray},
    {"FinisherPunchHole4", Source::Device, 129, 0, 0, kNoTray},
    {"FinisherBooklet", Source::Device, 124, 0, 0, kNoTray},
    {"FinisherFolder", Source::Device, 127, 0, 0, kNoTray},
    {"FAXISDNG4Kit", Source::Flag, kIsdnG4, 0, 0, kNoTray},
    {"FAXLineSwitchKit", Source::Flag, kLineSwitch, 0, 0, kNoTray},
};

// Rows with a source of their own, such as MemoryMByte or InputCount, select no member and leave a
// at 0; FAXSIPStatus is the exception, with 141 in a.
inline constexpr OptionKey kIntegerKeys[] = {
    {"MemorySizeInKByte", Source::Number, kMemory, 0, 0, kNoTray},
    {"MemorySizeInMByte", Source::MemoryMByte, 0, 0, 0, kNoTray},
    {"FAXMaxSpeedDial", Source::Number, kFaxSpeedDial, 0, 0, kNoTray},
    {"FAXType", Source::Number, kFaxType, 0, 0, kNoTray},
    {"NumberOfInputTray", Source::InputCount, 0, 0, 0, kNoTray},
    {"InputTrayIndex", Source::InputField, kRow, 0, 0, kInputTray},
    {"InputTrayType", Source::InputField, kType, 0, 0, kInputTray},
    {"InputTrayMaxCapacityInSheets", Source::InputField, kCapacity, 0, 0, kInputTray},
    {"InputTrayCurrentLevelInPercent", Source::InputField, kLevel, 0, 0, kInputTray},
    {"InputTrayMediaSize", Source::InputField, kSize, 0, 0, kInputTray},
    {"InputTrayMediaDirection", Source::InputField, kDirection, 0, 0, kInputTray},
    {"InputTrayMediaDimFeedDirChosen", Source::InputField, kFeedDim, 0, 0, kInputTray},
    {"InputTrayMediaDimXFeedDirChosen", Source::InputField, kCrossFeedDim, 0, 0, kInputTray},
    {"NumberOfOutputTray", Source::OutputCount, 0, 0, 0, kNoTray},
    {"PrinterRomVersionMajor", Source::Number, kRomMajor, 0, 0, kNoTray},
    {"PrinterRomVersionMinor", Source::Number, kRomMinor, 0, 0, kNoTray},
    {"PrinterRomVersionRevision", Source::Number, kRomRevision, 0, 0, kNoTray},
    {"PaperSizeGroupSetting", Source::Number, kPaperGroup, 0, 0, kNoTray},
    {"PaperSize8KSetting", Source::Number, kPaper8K, 0, 0, kNoTray},
    {"FinisherBookletImpression", Source::Number, kBooklet, 0, 0, kNoTray},
    {"FinisherType", Source::FinisherType, 0, 0, 0, kNoTray},
    {"PrintLimitedColorSetting", Source::Number, kLimitedColor, 0, 0, kNoTray},
    {"UserPromptSetting", Source::Number, kUserPrompt, 0, 0, kNoTray},
    {"MinPasswordLength", Source::Number, kMinPassword, 0, 0, kNoTray},
    {"FAXSIPStatus", Source::FaxSipStatus, 141, 0, 0, kNoTray},
};

// Text and InputText rows select a member through a; OutputTrayName needs none, as OutputName
// stands for a single text of an output tray.
inline constexpr OptionKey kTextKeys[] = {
    {"PrinterRomVersion", Source::Text, kRomText, 0, 0, kNoTray},
    {"SysName", Source::Text, kSysName, 0, 0, kNoTray},
    {"NetWareSAPUnitName", Source::Text, kNetWare, 0, 0, kNoTray},
    {"InputTrayName", Source::InputText, kTrayName, 0, 0, kInputTray},
    {"InputTrayDescription", Source::InputText, kTrayDescription, 0, 0, kInputTray},
    {"InputTrayMediaType", Source::InputText, kTrayMediaType, 0, 0, kInputTray},
    {"OutputTrayName", Source::OutputName, 0, 0, 0, kOutputTray},
};

// 29 boolean, 25 integer and 7 text keys make 61. Adding or dropping a row stops the build until
// the number is changed too; a key entered twice is not noticed here.
static_assert(std::size(kBooleanKeys) + std::size(kIntegerKeys) + std::size(kTextKeys) == 61);


}  // namespace lmxkeys
