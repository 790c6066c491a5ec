// A render record over a render description written by the test (or the sample model's), with a data
// manager whose setting items the test sets, and a host whose TrueType fonts are exactly the font files the
// test puts into the root's font folder (the host's own fontconfig fonts are switched off).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/ddd/DeviceFontBody.h"
#include "qvplatform/Engine.h"
#include "qvplatform/Platform.h"
#include "render/fonts/DeviceFonts.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"
#include "support/RenderDescriptionFixture.h"
#include "support/TinyTrueType.h"

namespace qvtest {

class DeviceFontTest : public RenderDescriptionTest {
public:
    // A small proportional body: ANSI, codes 0x20 to 0x22 with widths 300, 400, 500, average 400.
    static nlohmann::json SmallBody(const std::string& key, const std::string& group, const std::string& number)
    {
        return {{"ascent", 800},
                {"weight", 400},
                {"pitchFamily", 0x21},
                {"average", 400},
                {"maximum", 500},
                {"first", 0x20},
                {"last", 0x22},
                {"key", key},
                {"group", group},
                {"number", number},
                {"widths", {300, 400, 500}}};
    }
    // A font record of the source format with the body.
    static nlohmann::json FontRecord(int id, const std::string& name, const nlohmann::json& body)
    {
        return {{"id", id}, {"name", name}, {"number", id}, {"body", body}};
    }
    static std::vector<uint8_t> Body(const nlohmann::json& body) { return qvhost::BuildDeviceFontBody(body, "body"); }

protected:
    void SetUp() override
    {
        RenderDescriptionTest::SetUp();
        qvp::SetSetting("screen.systemfonts", "0");
        fonts_ = qvp::MapPath(u"C:\\Windows\\Fonts");
        std::filesystem::create_directories(fonts_);
        pdev_.AttachDataManager(&manager_);
        record_ = Qvrend::CreateRenderPdev(nullptr, &pdev_);
        ASSERT_NE(record_, nullptr);
        pdev_.SetRenderPdev(record_);
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }
    void TearDown() override
    {
        // The plug-in PDEV frees its render record.
        if (module_) FreeLibrary(module_);
        RenderDescriptionTest::TearDown();
    }

    // A host TrueType face from the system's DejaVu files.
    void AddHostFont(const std::string& file)
    {
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/" + file, fonts_ + "/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Opens the sample model's render description, compiled from its source, with its string library beside
    // it, as the record's description.
    void OpenSample()
    {
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/qvsample_res.json", DriverPath("qvsample_res.dll"),
                                   std::filesystem::copy_options::overwrite_existing);
        // The bundle's picture files lie beside it.
        std::filesystem::copy_file(SourceDir() + "/models/qvsample/customform_shared.bmp",
                                   DriverPath("customform_shared.bmp"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::ifstream in(SourceDir() + "/models/qvsample/qvsample.json");
        Open(nlohmann::json::parse(in), "qvsample");
    }
    // Opens a description with these font records.
    void OpenFonts(const nlohmann::json& fonts)
    {
        nlohmann::json source = MinimalSource(1280);
        source["fonts"] = fonts;
        Open(source, "fonts");
    }
    void Open(const nlohmann::json& source, const std::string& name)
    {
        ASSERT_EQ(OpenPair(WritePair(source, name)), kDescriptionOk);
        record_->dddFile = &ddd_;
        record_->cddFile = &cdd_;
    }
    // Loads the sample's string library as the record's resource-string module.
    void UseSampleResources()
    {
        module_ = LoadLibraryExW(WindowsPath("qvsample_res.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
        record_->resourceDll = module_;
    }

    // An engine font whose notional-to-device transform is the matrix, naming published face iFace.
    qvp::gdi::FontPtr EngineFont(ULONG face, float scale = 1.0f, FLONG type = FO_TYPE_DEVICE)
    {
        std::string error;
        auto source = qvp::gdi::OpenFontFile(TinyTrueType(), 0, &error);
        EXPECT_NE(source, nullptr) << error;
        qvp::gdi::FontPtr font = qvp::gdi::MakeFont(source, XFORML{scale, 0, 0, -scale, 0, 0}, 0, 0, SIZE{600, 600});
        EXPECT_NE(font, nullptr);
        if (font) {
            font->iFace = face;
            font->flFontType = type;
        }
        return font;
    }

    FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
    Qvrend::RenderPdev* record_ = nullptr;
    std::string fonts_;
    HMODULE module_ = nullptr;
};

}  // namespace qvtest
