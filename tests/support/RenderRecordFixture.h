// A plug-in PDEV with a render record over a data manager whose answers the test sets (FakeDdmManager), the
// record's setting-item cache reset to its default list; for tests of the render code that reads settings by
// number.
#pragma once

#include <gtest/gtest.h>

#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"
#include "support/TempRoot.h"

namespace qvtest {

class RenderRecordTest : public RootedTest {
protected:
    void SetUp() override
    {
        pdev_.AttachDataManager(&manager_);
        record_ = Qvrend::CreateRenderPdev(nullptr, &pdev_);
        ASSERT_NE(record_, nullptr);
        pdev_.SetRenderPdev(record_);
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }

    FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
    Qvrend::RenderPdev* record_ = nullptr;
};

}  // namespace qvtest
