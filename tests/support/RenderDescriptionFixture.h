// Render description pairs that the project's compiler writes into a test root's driver folder, opened with the
// rendering plug-in's reader.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/ddd/DescriptionSource.h"
#include "render/description/DescriptionData.h"
#include "render/description/DescriptionReader.h"
#include "support/DescriptionFixture.h"

namespace qvtest {

class RenderDescriptionTest : public DescriptionTest {
public:
    // A source with its header at the level, one size pair (id 1) and no other record.
    static nlohmann::json MinimalSource(unsigned level)
    {
        return {{"format", "qvddd/1"},
                {"header", {{"first", "test"}, {"version", "T:1.2.3"}, {"level", level}, {"model", "Test Model"}}},
                {"sizePairs", nlohmann::json::array({{{"id", 1}, {"first", {10, 20}}, {"second", {30, 40}}}})}};
    }

protected:
    // Compiles the source into NAME.ddd and NAME.cdd of the driver folder; answers the ".ddd"'s Windows path.
    std::u16string WritePair(const nlohmann::json& source, const std::string& name = "model")
    {
        qvhost::CompiledDescription compiled = qvhost::CompileDescription(source);
        WriteBytes(name + ".ddd", compiled.ddd);
        WriteBytes(name + ".cdd", compiled.cdd);
        return WindowsPath(name + ".ddd");
    }

    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(DriverPath(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Writes a resource bundle with the strings into the driver folder under the name.
    void WriteStrings(const std::string& name, const nlohmann::json& strings)
    {
        std::ofstream(DriverPath(name)) << nlohmann::json{{"format", "qvresources/1"}, {"strings", strings}}.dump();
    }

    // Opens the pair into the fixture's records, which TearDown closes.
    WORD OpenPair(const std::u16string& path) { return OpenDescriptionPair(path, &ddd_, &cdd_); }

    void TearDown() override
    {
        CloseDescriptionFile(&cdd_);
        CloseDescriptionFile(&ddd_);
        DescriptionTest::TearDown();
    }

    DescriptionFile ddd_;
    DescriptionFile cdd_;
};

// A record read and freed by its holder.
template <typename Record>
struct HeldRecord {
    DescriptionRecord* record = nullptr;
    ~HeldRecord() { FreeDescriptionRecord(&record, -1); }
    Record* operator->() const { return static_cast<Record*>(record); }
    DescriptionRecord** Out()
    {
        FreeDescriptionRecord(&record, -1);
        return &record;
    }
};

}  // namespace qvtest
