// Job-header commands under test: a map-backed device-model manager with the settings a test chooses and a
// job information record, with helpers that run one command or the whole maker and split what they wrote
// into lines.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/jcl/JobInfoRecord.h"
#include "framework/jcl/PjlCommand.h"
#include "framework/jcl/PjlMaker.h"
#include "support/MapDeviceModelMgr.h"
#include "support/TempRoot.h"

namespace qvtest {

// The map manager with its current options open to tests, and features that tests mark as dimmed or hidden
// by the constraint rules.
class PjlModelMgr : public MapDeviceModelMgr {
public:
    using MemoryModelMgr::ClearCurrent;
    using MemoryModelMgr::SetCurrent;

    // Gives the feature the option as its current one; a feature the manager does not have yet is added with
    // the option as its only one.
    void Choose(const std::string& feature, const std::string& option)
    {
        if (GetFeatureType(feature.c_str()) == 0) AddFeature(feature, {option});
        else SetCurrent(feature, option);
    }
    bool IsFeatureSelectable(const std::string& feature) override { return !unselectable.contains(feature); }
    std::set<std::string> unselectable;
};

// Settings as FEATURE, OPTION pairs, chosen in order.
using PjlSettings = std::vector<std::pair<std::string, std::string>>;

inline void Choose(PjlModelMgr* manager, const PjlSettings& settings)
{
    for (const auto& [feature, option] : settings) manager->Choose(feature, option);
}

class PjlTest : public RootedTest {
protected:
    PjlTest() { record_.SetManager(&manager_); }

    // Gives the feature the option as its current one (PjlModelMgr::Choose).
    void Set(const std::string& feature, const std::string& option) { manager_.Choose(feature, option); }
    void Set(const PjlSettings& settings) { Choose(&manager_, settings); }
    // An option attribute (such as "*MaxLength:" of "PJLInfo"/"CNAM"); the feature is added when missing.
    void SetOptionAttr(const std::string& feature, const std::string& option, const std::string& key,
                       const std::string& value)
    {
        if (manager_.GetFeatureType(feature.c_str()) == 0) manager_.AddFeature(feature, {option});
        manager_.SetOptionText(feature, option, key, value);
    }
    // A text limit (such as "*MinMaxSb:") in the option's "*CodeRange:" block, where a description keeps it;
    // the feature is added when missing.
    void SetOptionLimit(const std::string& feature, const std::string& option, const std::string& key,
                        const std::string& value)
    {
        if (manager_.GetFeatureType(feature.c_str()) == 0) manager_.AddFeature(feature, {option});
        manager_.AddCodeRange(feature, option, key, value);
    }
    // A job record text member, given in UTF-8 and stored in the record's encoding.
    void SetMember(DWORD index, const std::string& utf8)
    {
        ASSERT_TRUE(record_.SetStringW(index, Qvpf::Utf8ToWide(utf8))) << index;
    }

    // The record's account block: the flag word and UTF-16 texts at their offsets (JobAccount::k…).
    void SetAccount(DWORD flags, std::initializer_list<std::pair<size_t, std::u16string>> texts = {})
    {
        std::vector<BYTE> block(Qvpf::kJobAccountBlockSize, 0);
        for (int i = 0; i < 4; ++i) block[i] = static_cast<BYTE>(flags >> (8 * i));
        for (const auto& [offset, text] : texts) {
            for (size_t i = 0; i < text.size(); ++i) {
                block[offset + 2 * i] = static_cast<BYTE>(text[i] & 0xFF);
                block[offset + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
            }
        }
        ASSERT_TRUE(record_.SetRaw(Qvpf::kAccountBlock, block.data(), block.size()));
    }
    // A job-owner text as the printing application supplies it (members 27 to 33), marked as given.
    void SetApplicationValue(DWORD member, const std::string& text)
    {
        WORD flags = 0;
        record_.GetWord(Qvpf::kEscapeOwnerFlags, &flags);
        ASSERT_TRUE(record_.SetWord(Qvpf::kEscapeOwnerFlags,
                                    static_cast<WORD>(flags | 1u << (member - Qvpf::kEscapeOwnerFirst))));
        ASSERT_TRUE(record_.SetString(member, text));
    }

    // What one command writes for a job of the PDL.
    template <typename Command>
    std::string Run(DWORD pdl = Qvpf::kPdlPclXl, int32_t* booklet = nullptr)
    {
        Command command(&manager_, &record_);
        std::string out;
        command.Run(&out, pdl, booklet);
        return out;
    }
    // What one command writes for a job of the PDL on a manager that has only the given settings, each
    // feature with its option as its only one (so that a default read gives the same option).
    template <typename Command>
    static std::string RunOn(const std::vector<std::pair<std::string, std::string>>& settings,
                             DWORD pdl = Qvpf::kPdlPclXl)
    {
        PjlModelMgr manager;
        for (const auto& [feature, option] : settings) manager.AddFeature(feature, {option});
        Qvpf::CJobInfoRecord record;
        record.SetManager(&manager);
        Command command(&manager, &record);
        std::string out;
        command.Run(&out, pdl);
        return out;
    }
    std::string Header(int32_t* booklet = nullptr)
    {
        Qvpf::CPJLMaker maker(&manager_, &record_, booklet);
        std::string out;
        EXPECT_TRUE(maker.MakeHeader(&out));
        return out;
    }
    std::string Trailer()
    {
        Qvpf::CPJLMaker maker(&manager_, &record_);
        std::string out;
        EXPECT_TRUE(maker.MakeTrailer(&out));
        return out;
    }

    // The lines of a text without their terminators (CR LF or LF); a last line without one is kept.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    PjlModelMgr manager_;
    Qvpf::CJobInfoRecord record_;
};

}  // namespace qvtest
