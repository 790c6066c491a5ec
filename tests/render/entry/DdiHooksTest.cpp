// The hook entries: the two tables, the argument checks, the route to the render record, and what the entries
// whose bodies are not part of the plug-in yet answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "render/entry/DdiHooks.h"
#include "support/RenderRecordFixture.h"
#include "windows.h"

namespace {

class HookEntries : public qvtest::RenderRecordTest {
protected:
    void SetUp() override
    {
        RenderRecordTest::SetUp();
        devobj_.dwSize = sizeof devobj_;
        devobj_.pdevOEM = &pdev_;
        device_.iType = STYPE_DEVICE;
        device_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
    }

    DEVOBJ devobj_{};
    SURFOBJ device_{};
};

std::vector<ULONG> Indexes(const DRVFN* table, ULONG count)
{
    std::vector<ULONG> indexes;
    for (ULONG i = 0; i < count; ++i) indexes.push_back(table[i].iFunc);
    return indexes;
}

TEST(HookTables, TheWideTableAddsFourEntriesInAlphabeticalPlaces)
{
    ULONG standardCount = 0, wideCount = 0;
    const DRVFN* standard = Qvrend::GetStandardHookTable(&standardCount);
    const DRVFN* wide = Qvrend::GetWideHookTable(&wideCount);
    const std::vector<ULONG> expectedStandard = {71, 18, 19, 15, 37, 53, 26, 28, 27, 12, 20,
                                                 69, 16, 14, 23, 74, 35, 34, 33, 32, 24};
    const std::vector<ULONG> expectedWide = {71, 18, 19, 13, 15, 37, 68, 31, 70, 53, 26, 28, 27,
                                             12, 20, 69, 16, 14, 23, 74, 35, 34, 33, 32, 24};
    EXPECT_EQ(Indexes(standard, standardCount), expectedStandard);
    EXPECT_EQ(Indexes(wide, wideCount), expectedWide);
    // An entry the two tables share is the same function.
    for (ULONG i = 0; i < standardCount; ++i)
        for (ULONG j = 0; j < wideCount; ++j)
            if (standard[i].iFunc == wide[j].iFunc) {
                EXPECT_EQ(standard[i].pfn, wide[j].pfn) << standard[i].iFunc;
            }
    EXPECT_STREQ(Qvrend::HookName(INDEX_DrvStretchBltROP), "DrvStretchBltROP");
    EXPECT_EQ(Qvrend::HookName(INDEX_LAST), nullptr);
}

TEST_F(HookEntries, ArgumentChecksRefuseTheCallBeforeTheBody)
{
    RECTL rect{0, 0, 10, 10};
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    LINEATTRS cosmetic{};
    PATHOBJ* path = EngCreatePath();
    ASSERT_NE(path, nullptr);
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"DrvStretchBlt without a source rectangle",
         [&] {
             return Qvrend::DrvStretchBlt(&device_, &device_, nullptr, nullptr, nullptr, nullptr, nullptr, &rect,
                                          nullptr, nullptr, COLORONCOLOR);
         },
         ERROR_INVALID_PARAMETER},
        {"DrvStretchBltROP without a destination",
         [&] {
             return Qvrend::DrvStretchBltROP(nullptr, &device_, nullptr, nullptr, nullptr, nullptr, nullptr, &rect,
                                             &rect, nullptr, COLORONCOLOR, nullptr, 0xCCCC);
         },
         ERROR_INVALID_PARAMETER},
        {"DrvBitBlt without a target rectangle",
         [&] {
             return Qvrend::DrvBitBlt(&device_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 0xCCCC);
         },
         ERROR_INVALID_PARAMETER},
        {"DrvCopyBits without a source",
         [&] { return Qvrend::DrvCopyBits(&device_, nullptr, nullptr, nullptr, &rect, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"DrvStrokePath with geometric lines and no transform",
         [&] {
             return Qvrend::DrvStrokePath(&device_, path, nullptr, nullptr, nullptr, nullptr, &geometric, 0x0D0D);
         },
         ERROR_INVALID_PARAMETER},
        {"DrvStrokeAndFillPath without line attributes",
         [&] {
             return Qvrend::DrvStrokeAndFillPath(&device_, path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 0x0D0D, 0);
         },
         ERROR_INVALID_PARAMETER},
        {"DrvFillPath without a path",
         [&] { return Qvrend::DrvFillPath(&device_, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0); },
         ERROR_INVALID_PARAMETER},
        // Cosmetic lines need no transform: the check passes and the body answers, which finds no document.
        {"DrvStrokePath with cosmetic lines and no transform",
         [&] { return Qvrend::DrvStrokePath(&device_, path, nullptr, nullptr, nullptr, nullptr, &cosmetic, 0x0D0D); },
         ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EngDeletePath(path);
}

TEST_F(HookEntries, BodiesNotCarriedOutYetRefuseOnAValidRecordOnly)
{
    // A document needs its job options: without a loader bound it fails at its start, and its end, which
    // reports the failure, releases what the start made.
    EXPECT_FALSE(Qvrend::DrvStartDoc(&device_, const_cast<LPWSTR>(u"doc"), 7));
    EXPECT_FALSE(Qvrend::DrvEndDoc(&device_, 0));
    EXPECT_EQ(record_->dataStream, nullptr);
    // A valid record: the job announcement without its input is refused.
    EXPECT_EQ(Qvrend::DrvEscape(&device_, 0x5150446C, 0, nullptr, 0, nullptr), 0xFFFFFFFFu);

    // A record whose closing signature is damaged, or a DEVOBJ without a PDEV, is no record at all.
    record_->endSignature = 0;
    SetLastError(0);
    EXPECT_FALSE(
        Qvrend::DrvTextOut(&device_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    record_->endSignature = Qvrend::kRenderPdevSignature;
    devobj_.pdevOEM = nullptr;
    SetLastError(0);
    EXPECT_FALSE(Qvrend::DrvSendPage(&device_));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(HookEntries, BlendingAnswersFalseWhenItsBodyFails)
{
    // Both kinds of blending allowed ("Type2"): an alpha blend without a source rectangle fails in its body.
    record_->transparencyMethod = 3;
    SetLastError(0);
    EXPECT_FALSE(Qvrend::DrvAlphaBlend(&device_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Qvrend::DrvTransparentBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(HookEntries, CopyingFromADeviceFormatSourceErasesTheRectangleToWhite)
{
    HSURF bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 4}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* target = EngLockSurface(bitmap);
    ASSERT_NE(target, nullptr);
    RECTL all{0, 0, 8, 4};
    ASSERT_TRUE(EngEraseSurface(target, &all, 0));
    RECTL part{2, 1, 5, 3};
    EXPECT_TRUE(Qvrend::DrvCopyBits(target, &device_, nullptr, nullptr, &part, nullptr));
    auto pixel = [&](int x, int y) {
        const BYTE* row = static_cast<const BYTE*>(target->pvScan0) + y * target->lDelta;
        return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
    };
    EXPECT_EQ(pixel(2, 1), 0xFFFFFF);
    EXPECT_EQ(pixel(4, 2), 0xFFFFFF);
    EXPECT_EQ(pixel(1, 1), 0);
    EXPECT_EQ(pixel(5, 2), 0);
    EXPECT_EQ(pixel(2, 3), 0);

    // A plain bitmap source onto a surface that is not the device's is no copy this plug-in makes.
    SetLastError(0);
    EXPECT_FALSE(Qvrend::DrvCopyBits(target, target, nullptr, nullptr, &part, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EngUnlockSurface(target);
    EngDeleteSurface(bitmap);
}

TEST_F(HookEntries, TheWideTableOnlyHooksAnswerTheEnginesResult)
{
    HSURF bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* target = EngLockSurface(bitmap);
    ASSERT_NE(target, nullptr);
    BRUSHOBJ brush{};
    brush.iSolidColor = 0;
    EXPECT_TRUE(Qvrend::DrvLineTo(target, nullptr, &brush, 0, 0, 7, 0, nullptr, 0x0D0D));
    // Without a brush the engine cannot draw the line, and the hook says so.
    EXPECT_FALSE(Qvrend::DrvLineTo(target, nullptr, nullptr, 0, 0, 7, 0, nullptr, 0x0D0D));
    TRIVERTEX vertices[2] = {{0, 0, 0, 0, 0, 0}, {8, 8, 0xFF00, 0xFF00, 0xFF00, 0}};
    GRADIENT_RECT mesh{0, 1};
    RECTL extents{0, 0, 8, 8};
    POINTL origin{0, 0};
    EXPECT_TRUE(Qvrend::DrvGradientFill(target, nullptr, nullptr, vertices, 2, &mesh, 1, &extents, &origin,
                                        GRADIENT_FILL_RECT_H));
    // A mesh that names a vertex past the list fails in the engine.
    GRADIENT_RECT bad{0, 5};
    EXPECT_FALSE(Qvrend::DrvGradientFill(target, nullptr, nullptr, vertices, 2, &bad, 1, &extents, &origin,
                                         GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(Qvrend::DrvPlgBlt(target, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, COLORONCOLOR));
    ULONG dither = 0xFFFF;
    EXPECT_EQ(Qvrend::DrvDitherColor(reinterpret_cast<DHPDEV>(&devobj_), 0, 0x123456, &dither), 0u);
    EngUnlockSurface(target);
    EngDeleteSurface(bitmap);
}

}  // namespace
