// The job options of a plain test job, in place of the loader's: black and white, one side, one page per side,
// one copy, and a stream version that knows neither print mode.
#pragma once

#include <cstdint>

#include "render/pdev/RenderPdev.h"

namespace qvtest {

inline int PlainJobOptions(Qvrend::RenderPdev* pdev, uint32_t)
{
    pdev->colorMode = 1;
    pdev->jobDuplex = 1;
    pdev->jobNupCount = 1;
    pdev->copies = 1;
    pdev->printModeA = pdev->printModeB = 0xFFFFFFFF;
    return 0;
}

}  // namespace qvtest
