// Makers of the helper objects over a core's state; each answers a new object with one reference.
#pragma once

#include <memory>

#include "CoreState.h"

namespace qvp::printcore {

IPrintCoreHelperUni* NewUniHelper(std::shared_ptr<CoreState> state);
IPrintCoreHelperPS* NewPsHelper(std::shared_ptr<CoreState> state);
IPrintCoreUI2* NewCoreUI(std::shared_ptr<CoreState> state);

}  // namespace qvp::printcore
