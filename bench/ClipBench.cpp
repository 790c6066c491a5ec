// The device's clip kept in step with a drawing call's clip object: a complex clip (a disc of about 2,000
// bands) written the first time, against the same clip object again (known by its unique value) and another
// object of the same region (its path made and compared); neither writes anything.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "BenchRoot.h"
#include "qvplatform/Engine.h"
#include "render/draw/Paths.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/PdlOperatorLayer.h"
#include "render/stream/PdlOutputStream.h"

namespace {

using namespace Qvrend;

void Check(bool ok)
{
    if (!ok) std::abort();
}

struct ClipJob {
    PdlOutputStream stream{};
    RenderPdev* pdev = nullptr;
    qvp::gdi::ClipPtr clip;

    ClipJob()
    {
        qvbench::UseRoot();
        PdlInitStream(&stream, nullptr);
        Check(PdlOpenOutputFile(&stream, u"C:\\bench-clip.bin") == 0);
        pdev = CreateRenderPdev(nullptr, nullptr);
        Check(pdev != nullptr);
        pdev->operatorLayer = PdlOpCreateLayer(&stream, PdlLayerOptions{});
        Check(pdev->operatorLayer != nullptr);
        // A disc of radius 1,000 pixels as four curves.
        auto path = qvp::gdi::MakePath();
        constexpr double k = 0.5523 * 1000, c = 2000, r = 1000;
        auto fix = [](double v) { return static_cast<FIX>(std::lround(v * 16)); };
        PATHOBJ_bMoveTo(path.get(), {fix(c + r), fix(c)});
        POINTFIX curves[12] = {
            {fix(c + r), fix(c + k)}, {fix(c + k), fix(c + r)}, {fix(c), fix(c + r)},     {fix(c - k), fix(c + r)},
            {fix(c - r), fix(c + k)}, {fix(c - r), fix(c)},     {fix(c - r), fix(c - k)}, {fix(c - k), fix(c - r)},
            {fix(c), fix(c - r)},     {fix(c + k), fix(c - r)}, {fix(c + r), fix(c - k)}, {fix(c + r), fix(c)},
        };
        PATHOBJ_bPolyBezierTo(path.get(), curves, 12);
        PATHOBJ_bCloseFigure(path.get());
        clip = qvp::gdi::MakePathClip(path.get(), FP_WINDINGMODE, {0, 0, 4000, 4000});
        Check(clip && clip->iDComplexity == DC_COMPLEX);
    }
    ~ClipJob()
    {
        PdlOpFree(pdev->operatorLayer);
        pdev->operatorLayer = nullptr;
        FreeRenderPdev(pdev);
        PdlCloseOutputFile(&stream);
    }
};

ClipJob& Job()
{
    static ClipJob job;
    return job;
}

// Each call finds the device without a clip: the clip path is kept and written.
void BM_ClipFirst(benchmark::State& state)
{
    ClipJob& job = Job();
    for (auto _ : state) {
        job.pdev->clipState = kClipNone;
        Check(SetClipState(job.pdev, job.clip.get(), nullptr) == 1);
    }
    PdlFlush(&job.stream);
}
BENCHMARK(BM_ClipFirst)->Iterations(500);

// Each call finds the device holding the same clip: nothing is written.
void BM_ClipUnchanged(benchmark::State& state)
{
    ClipJob& job = Job();
    job.pdev->clipState = kClipNone;
    Check(SetClipState(job.pdev, job.clip.get(), nullptr) == 1);
    for (auto _ : state) Check(SetClipState(job.pdev, job.clip.get(), nullptr) == 1);
}
BENCHMARK(BM_ClipUnchanged)->Iterations(500);

// Each call brings another clip object of the same region: its path is made and compared, nothing is written.
void BM_ClipSameRegion(benchmark::State& state)
{
    ClipJob& job = Job();
    const RECTL all{0, 0, 4000, 4000};
    qvp::gdi::ClipPtr twin = qvp::gdi::IntersectClip(job.clip.get(), all);
    Check(twin && twin->iUniq != job.clip->iUniq);
    CLIPOBJ* clips[2] = {job.clip.get(), twin.get()};
    job.pdev->clipState = kClipNone;
    Check(SetClipState(job.pdev, clips[0], nullptr) == 1);
    size_t n = 0;
    for (auto _ : state) Check(SetClipState(job.pdev, clips[++n % 2], nullptr) == 1);
}
BENCHMARK(BM_ClipSameRegion)->Iterations(500);

}  // namespace
