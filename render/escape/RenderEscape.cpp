#include "render/escape/RenderEscape.h"

#include "render/trace/CallTrace.h"

namespace Qvrend {

// The full table of render escapes replaces this body; until it comes every escape that reaches it is
// one this plug-in does not carry out.
ULONG RenderEscape(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out)
{
    (void)inSize, (void)in, (void)outSize, (void)out;
    if (!pso) return static_cast<ULONG>(-1);
    TraceEnter(u"DrvEscape 0x%x not supported.", static_cast<unsigned>(escape));
    return 0;
}

}  // namespace Qvrend
