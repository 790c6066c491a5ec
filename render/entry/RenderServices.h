// What connects the PDEV code of the render core to the call trace and the device fonts. The plug-in installs
// it when its library is loaded and removes it when the library goes; a program that drives the render core
// directly (a test, the host) installs it the same way.
#pragma once

namespace Qvrend {

void InstallRenderServices();
void RemoveRenderServices();

}  // namespace Qvrend
