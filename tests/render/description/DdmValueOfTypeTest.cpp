// Setting items read with the size of the kind the caller names.
#include <gtest/gtest.h>

#include "render/description/DdmValueOfType.h"
#include "render/items/DdmItems.h"
#include "render/pdev/OemPDEV.h"
#include "render/pdev/RenderPdev.h"
#include "support/FakeDdmManager.h"
#include "support/TempRoot.h"

namespace {

class DdmValueOfType : public qvtest::RootedTest {
protected:
    void SetUp() override
    {
        pdev_.AttachDataManager(&manager_);
        record_ = Qvrend::CreateRenderPdev(nullptr, &pdev_);
        ASSERT_NE(record_, nullptr);
        pdev_.SetRenderPdev(record_);
        Qvrend::ResetDdmCache(record_, /*fill=*/false);
    }

    qvtest::FakeDdmManager manager_;
    Qvrend::COemPDEVUni pdev_{nullptr, nullptr};
    Qvrend::RenderPdev* record_ = nullptr;
};

TEST_F(DdmValueOfType, TheKindChoosesTheSize)
{
    // Item 29253 is not in the table, so the caller's kind and size are used as they are.
    manager_.values = {{29253, 0x12345678}};
    struct Case {
        uint32_t kind;
        uintptr_t expected;
    };
    const Case cases[] = {{5, 0x12345678}, {4, 0x12345678}, {1, 0x12345678}, {3, 0x5678},
                          {2, 0x5678},     {8, 0x78},       {7, 0},          {10, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetDdmValueOfType(record_, nullptr, 29253, c.kind), c.expected) << c.kind;
    EXPECT_EQ(GetDdmValueOfType(nullptr, record_, 29253, 5), 0u);
}

TEST_F(DdmValueOfType, TextsComeAsPointersAndSwitchedOffItemsAsZero)
{
    manager_.texts = {{1, u"Printer"}, {1832, u"a"}};
    const auto* text = reinterpret_cast<const char16_t*>(GetDdmValueOfType(record_, nullptr, 1, 6));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Printer");
    // Item 1832 is switched off while item 293 is 1 and item 271 says so: the query fails.
    manager_.values = {{293, 1}, {270, 0}, {271, 0x0108}};
    EXPECT_EQ(GetDdmValueOfType(record_, nullptr, 1832, 6), 0u);
}

}  // namespace
