// The private print-ticket namespace of the user-interface plug-in: the namespace the provider declares and
// reports, and of its feature "JobIsSetByPrintTicket". Its host name lies under the reserved ".invalid" domain,
// so it can never name a real site; it must stay the same wherever it is used.
#pragma once

#include "win/types.h"

namespace Qvui {

inline constexpr WCHAR kPrivateTicketNamespace[] =
    u"http://printing.velquist.invalid/vq/2021/04/printing/printticket";

// The Print Schema's own namespaces: its keywords (usual prefix psk) and its framework (usual prefix psf).
inline constexpr WCHAR kPrintSchemaKeywords[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr WCHAR kPrintSchemaFramework[] =
    u"http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";

}  // namespace Qvui
