// Text drawn as graphics through the text body: 64 different glyphs of a document font, each call placing all
// of them. Warm: the glyphs are in the printer's glyph memory and each is placed by its address. Cold: the
// memory is emptied before each call, so every glyph is made into a record and downloaded again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRoot.h"
#include "qvplatform/Engine.h"
#include "render/draw/Text.h"
#include "render/job/DocumentFlow.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"

namespace {

using namespace Qvrend;

constexpr int kGlyphs = 64;

void Check(bool ok)
{
    if (!ok) std::abort();
}

// Glyph g (1 to 64) is a box with a notch whose depth tells it apart: 64 distinct shapes.
class NotchFont : public qvp::gdi::GlyphSource {
public:
    NotchFont()
    {
        face_.familyName = u"Notch";
        face_.faceName = u"Notch Regular";
        face_.styleName = u"Regular";
        face_.box = {0, 700, 600, 0};
        face_.maxAdvance = 600;
        face_.glyphCount = kGlyphs + 1;
    }
    const qvp::gdi::FaceInfo& Face() const override { return face_; }
    HGLYPH GlyphOf(char32_t c) override { return c >= 0x40 && c < 0x40 + kGlyphs ? c - 0x3F : 0; }
    bool Outline(HGLYPH g, qvp::gdi::GlyphOutline* out) override
    {
        using Op = qvp::gdi::GlyphOutline::Op;
        if (g < 1 || g > kGlyphs) return false;
        const double notch = 10.0 * static_cast<double>(g);
        out->ops = {Op::Move, Op::Line, Op::Line, Op::Line, Op::Line, Op::Line, Op::Close};
        out->points = {{50, 0}, {550, 0}, {550, 700}, {300, 700 - notch}, {50, 700}, {50, 0}};
        return true;
    }
    double Advance(HGLYPH) override { return 600; }
    double Kerning(HGLYPH, HGLYPH) override { return 0; }

private:
    qvp::gdi::FaceInfo face_;
};

struct TextJob {
    qvbench::BenchRoot root;
    PdlOutputStream stream{};
    RenderPdev* pdev = nullptr;
    qvp::gdi::FontPtr font;
    qvp::gdi::StringPtr text;
    qvp::gdi::BrushPtr black;

    TextJob()
    {
        PdlInitStream(&stream, nullptr);
        Check(PdlOpenOutputFile(&stream, u"C:\\bench-text.bin") == 0);
        pdev = CreateRenderPdev(nullptr, nullptr);
        Check(pdev != nullptr);
        PdlLayerOptions options;
        options.fontMemorySize = 4 << 20;
        pdev->operatorLayer = PdlOpCreateLayer(&stream, options);
        Check(pdev->operatorLayer != nullptr);
        // A page open for drawing, as the document flow leaves it.
        pdev->jobFlags = kJobPageOpenMask | kJobPageOpen;
        // 24 pixels an em: about 10 points at 150 dpi.
        const float s = 24.0f / 1000.0f;
        font = qvp::gdi::MakeFont(std::make_shared<NotchFont>(), XFORML{s, 0, 0, -s, 0, 0}, 0, 0, SIZE{150, 150});
        Check(font != nullptr);
        std::u16string codes;
        for (int i = 0; i < kGlyphs; ++i) codes += static_cast<char16_t>(0x40 + i);
        text = qvp::gdi::MakeLaidOutString(font.get(), codes, {100 * 16, 100 * 16}, false);
        black = qvp::gdi::MakeSolidBrush(0, 0);
        Check(text && black);
    }
    ~TextJob()
    {
        PdlOpFree(pdev->operatorLayer);
        pdev->operatorLayer = nullptr;
        FreeRenderPdev(pdev);
        PdlCloseOutputFile(&stream);
    }
    void Draw()
    {
        POINTL origin{0, 0};
        Check(RenderTextOnRecord(pdev, text.get(), font.get(), nullptr, nullptr, nullptr, black.get(), nullptr,
                                 &origin, R2_COPYPEN << 8 | R2_COPYPEN) == TRUE);
    }
};

TextJob& Job()
{
    static TextJob job;
    return job;
}

void BM_TextGlyphsWarmCache(benchmark::State& state)
{
    TextJob& job = Job();
    job.Draw();
    for (auto _ : state) job.Draw();
    PdlFlush(&job.stream);
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextGlyphsWarmCache)->Iterations(2000);

void BM_TextGlyphsColdCache(benchmark::State& state)
{
    TextJob& job = Job();
    for (auto _ : state) {
        Check(PdlOpResetFontCache(job.pdev->operatorLayer) == 0);
        job.Draw();
    }
    PdlFlush(&job.stream);
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextGlyphsColdCache)->Iterations(500);

}  // namespace
