// The private DEVMODE part: version packing, locating it behind the core's part, and refusing parts that do not
// fit the DEVMODE or the buffer they came in.
#include "framework/settings/OemDevmode.h"

#include <gtest/gtest.h>

#include "support/CoreFixture.h"

#include <cstring>
#include <vector>

namespace Qvpf {
namespace {

TEST(OemDevmodeTest, PackVersion)
{
    struct Case {
        const char* text;
        DWORD packed;
    } cases[] = {
        {"6.9.6.1", 0x69060000},
        {"6.5.0.0", 0x65000000},
        {"6.0.0.0", 0x60000000},
        {"1.18.300.9", 0x122C0000},  // b and c keep their low 4 and 8 bits
        {"6.9.6", 0},
        {"6.9.6.1.0", 0},
        {"6.x.6.1", 0},
        {"", 0},
        {"6..6.1", 0},
        {"-1.0.0.0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PackVersion(c.text), c.packed) << c.text;
}

// A DEVMODE of a 220-byte public part and the given driver-private bytes.
struct Devmode {
    std::vector<BYTE> bytes;
    DEVMODEW* Get() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
};

// Builds: public part, a core part of coreSize bytes that names its size at the Unidrv offset, then a private
// part with this header size field, and extra bytes of dmDriverExtra beyond the part.
Devmode Make(WORD coreSize, DWORD partSize, DWORD partBytes, WORD declaredExtra = 0)
{
    Devmode d;
    const WORD extra = declaredExtra ? declaredExtra : static_cast<WORD>(coreSize + partBytes);
    d.bytes.assign(sizeof(DEVMODEW) + extra, 0);
    d.Get()->dmSize = sizeof(DEVMODEW);
    d.Get()->dmDriverExtra = extra;
    BYTE* driver = d.bytes.data() + sizeof(DEVMODEW);
    if (coreSize >= 10) std::memcpy(driver + 8, &coreSize, 2);
    BYTE* part = driver + coreSize;
    if (partBytes >= 8) {
        std::memcpy(part, &partSize, 4);
        std::memcpy(part + 4, &kOemSignature, 4);
    }
    return d;
}

TEST(OemDevmodeTest, FindsThePartBehindTheCorePart)
{
    Devmode d = Make(24, 40, 40);
    auto part = FindOEMDevmode(d.Get(), d.bytes.size(), CoreKind::Unidrv);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->data, d.bytes.data() + sizeof(DEVMODEW) + 24);
    EXPECT_EQ(part->ValuesSize(), 8u);
    EXPECT_NE(part->Item(4, 4), nullptr);
    EXPECT_EQ(part->Item(4, 5), nullptr);
    EXPECT_EQ(part->Item(9, 0), nullptr);
    EXPECT_EQ(part->Item(0xFFFFFFFF, 2), nullptr);  // offset and size must not wrap into the block
    EXPECT_FALSE(FindOEMDevmode(d.Get(), d.bytes.size(), CoreKind::None));
    EXPECT_FALSE(FindOEMDevmode(nullptr, 0, CoreKind::Unidrv));

    // Under the PostScript core the size word sits at offset 114.
    Devmode ps = Make(0, 40, 200 + 40);
    WORD psCore = 200;
    std::memcpy(ps.bytes.data() + sizeof(DEVMODEW) + 114, &psCore, 2);
    BYTE* part2 = ps.bytes.data() + sizeof(DEVMODEW) + 200;
    DWORD size = 40;
    std::memcpy(part2, &size, 4);
    std::memcpy(part2 + 4, &kOemSignature, 4);
    auto found = FindOEMDevmode(ps.Get(), ps.bytes.size(), CoreKind::PostScript);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, part2);
}

TEST(OemDevmodeTest, ACorePartTooShortForItsSizeWordCountsAsNone)
{
    // Under the PostScript core a dmDriverExtra below 117 holds no size word (it would lie past the DEVMODE):
    // the private part is looked for at the start of the driver-private bytes.
    Devmode d = Make(0, 40, 40);
    auto part = FindOEMDevmode(d.Get(), d.bytes.size(), CoreKind::PostScript);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->data, d.bytes.data() + sizeof(DEVMODEW));
    // Under Unidrv a dmDriverExtra below 11 cannot hold a header either.
    Devmode tiny = Make(0, 32, 32, 10);
    EXPECT_FALSE(FindOEMDevmode(tiny.Get(), tiny.bytes.size(), CoreKind::Unidrv));
}

TEST(OemDevmodeTest, PartsThatDoNotFitAreNotFound)
{
    struct Case {
        const char* what;
        Devmode devmode;
        size_t bufferCut;  // bytes of the buffer not handed over
    } cases[] = {
        {"size smaller than the header", Make(16, 31, 40), 0},
        {"size past dmDriverExtra", Make(16, 41, 40), 0},
        {"size huge", Make(16, 0xFFFFFFF0, 40), 0},
        {"core part past dmDriverExtra", Make(60, 40, 0, 40), 0},
        {"header past dmDriverExtra", Make(16, 32, 20), 0},
        {"buffer shorter than dmDriverExtra", Make(16, 40, 40), 1},
        {"buffer cut inside the public part", Make(16, 40, 40), sizeof(DEVMODEW) + 56 - 60},
        {"wrong signature", Make(16, 40, 4, 56), 0},
    };
    for (auto& c : cases) {
        const size_t given = c.devmode.bytes.size() - c.bufferCut;
        EXPECT_FALSE(FindOEMDevmode(c.devmode.Get(), given, CoreKind::Unidrv)) << c.what;
    }
    // A dmSize too small for the public fields read is refused as well.
    Devmode tiny = Make(16, 40, 40);
    tiny.Get()->dmSize = 8;
    EXPECT_FALSE(FindOEMDevmode(tiny.Get(), tiny.bytes.size(), CoreKind::Unidrv));
}

TEST(OemDevmodeTest, EffectiveVersionAndLayout)
{
    OemDevmodeHeader h{40, kOemSignature, kOemVersionCurrent, 40, kOemSignature, kOemVersion650, 0, 0, 0, {}};
    EXPECT_EQ(EffectiveVersion(h), kOemVersion650);  // the second copy counts
    h.signature2 = 0;
    EXPECT_EQ(EffectiveVersion(h), kOemVersionUnknown);
    EXPECT_EQ(ValuesOffset(kOemVersionUnknown), 28u);
    EXPECT_EQ(ValuesOffset(kOemVersion600), 28u);
    EXPECT_EQ(ValuesOffset(kOemVersion650), 32u);
    EXPECT_EQ(ValuesOffset(kOemVersionCurrent), 32u);
}

// The emulated cores keep their part's size where the plug-ins look for it, so a private part written behind
// a core's default DEVMODE is found at the core's end, under either core.
class OemDevmodeBehindCoreTest : public qvtest::CoreFixture {
protected:
    void ExpectFoundBehindCore(qvp::CoreKind platformKind, CoreKind kind)
    {
        Open(platformKind);
        const WORD partSize = kOemHeaderSize + 16;
        std::vector<BYTE> dm = core_->DefaultDevmode(u"QV Sample", partSize);
        auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
        ASSERT_EQ(devmode->dmDriverExtra, core_->CoreExtraSize() + partSize);
        BYTE* part = dm.data() + devmode->dmSize + core_->CoreExtraSize();
        const DWORD size = partSize;
        std::memcpy(part, &size, 4);
        std::memcpy(part + 4, &kOemSignature, 4);
        auto found = FindOEMDevmode(devmode, dm.size(), kind);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->data, part);
        EXPECT_EQ(found->ValuesSize(), 16u);
    }
};

TEST_F(OemDevmodeBehindCoreTest, Unidrv) { ExpectFoundBehindCore(qvp::CoreKind::Unidrv, CoreKind::Unidrv); }

TEST_F(OemDevmodeBehindCoreTest, PostScript)
{
    ExpectFoundBehindCore(qvp::CoreKind::PostScript, CoreKind::PostScript);
}

}  // namespace
}  // namespace Qvpf
