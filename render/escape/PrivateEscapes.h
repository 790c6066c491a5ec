// The private escapes the user-interface plug-in's document events send on the job's device context, answered
// before any other escape handling: 'QVPV' (a job information blob), 'QPDj' (the escape record stream, or the
// bytes of a hand-over file being written), 'QPDl' (the job is announced), 'QPDm' (queries of the job state,
// the DEVMODE and the stored settings), 'QPDn' (opens a hand-over file) and 'QPDo' (reserved).
//
// Every size and pointer comes from an application and is checked before use; nothing is read or written
// beyond either buffer. Threads: the escapes of one device context come on one thread; no lock is taken.
#pragma once

#include "framework/util/RkqEscapes.h"
#include "win/ddi.h"
#include "win/types.h"

namespace Qvpf {

inline constexpr ULONG kEscapeQuerySupport = 8;
inline constexpr ULONG kEscapeJobInfo = 0x51565056;  // 'QVPV'
// The first word of a 'QVPV' input that carries a job information blob.
inline constexpr uint32_t kJobInfoTag = 0x51565053;  // 'QVPS'

// Made on the stack for each DrvEscape call; holds nothing.
class CEscapeBase {
public:
    virtual ~CEscapeBase() = default;
    // The private handler's result, or 0 when the code is none of them, or there is no surface or PDEV (the
    // render escapes answer then).
    virtual ULONG Dispatch(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    // 1 when the code at the start of the input is one of the private codes this class answers, else 0.
    virtual ULONG QuerySupport(PVOID in, ULONG inSize);
    virtual ULONG OnJobInfo(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    virtual ULONG OnStreamData(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    virtual ULONG OnQuery(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    virtual ULONG OnSetJobAnnounced(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    virtual ULONG OnOpenJobInfoFile(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    virtual ULONG OnReserved(SURFOBJ* pso, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
    // Whether the code is in the zero-terminated list.
    virtual bool IsCodeInList(ULONG code, const ULONG* list);
};

}  // namespace Qvpf
