// The security-marking product installed from the built stand-in library, with its answers file under the
// test's control: SwbProduct for fixtures of any kind, SwbProductTest for a root of its own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/model/SwbProduct.h"
#include "qvplatform/MessageBoxes.h"
#include "qvplatform/Platform.h"
#include "support/TempRoot.h"

namespace qvtest {

struct SwbProduct {
    // Installs the product with the given build of the stand-in ("libqvswb.so" or "libqvswbmin.so").
    static void Install(const std::string& library = "libqvswb.so")
    {
        std::string error;
        ASSERT_TRUE(qvhost::InstallSwbProduct(BinDir() + "/" + library, &error)) << error;
    }
    // Replaces the stand-in's answers file by an [Answers] section of these lines ("KEY=VALUE\n" …).
    static void Answers(const std::string& lines)
    {
        std::ofstream(qvp::MapPath(qvhost::kSwbAnswersPath), std::ios::trunc) << "[Answers]\n" << lines;
    }
    // What the stand-in recorded under [Received]; empty when the key is missing.
    static std::string Received(const std::string& key)
    {
        std::ifstream in(qvp::MapPath(qvhost::kSwbAnswersPath));
        std::string line;
        bool inSection = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') inSection = line == "[Received]";
            else if (inSection && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        }
        return {};
    }
};

class SwbProductTest : public RootedTest {
protected:
    void TearDown() override { qvp::ClearMessageBoxLog(); }
    static void InstallProduct(const std::string& library = "libqvswb.so") { SwbProduct::Install(library); }
    static void Answers(const std::string& lines) { SwbProduct::Answers(lines); }
    static std::string Received(const std::string& key) { return SwbProduct::Received(key); }
};

}  // namespace qvtest
