// DrvEscape of the rendering plug-in with an arbitrary escape code, input and output size, on a live device
// context of the sample printer (installed once into the program's private root by the host program beside
// it): nothing may be read or written beyond either buffer, whatever the code and sizes.
//
// Input: u32 code (little-endian), u16 output size, then the escape's input.
#define QVFUZZ_OWN_INITIALIZE
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzPlatform.h"
#include "qvplatform/PrintDevice.h"

namespace {

std::unique_ptr<qvp::PrintDevice> g_device;

// A set-up that fails is a fault of the program, not of an input: it aborts.
void InstallSamplePrinter(const char* argv0)
{
    qvfuzz::SetUpPlatform();
    const std::string self = std::filesystem::canonical(argv0).parent_path().string();
    std::string host = self + "/qvhost";
    if (!std::filesystem::exists(host)) host = self + "/../bin/qvhost";
    const std::string root = qvfuzz::PrivateFolder() + "/root";
    const std::string command = "QVPLATFORM_ROOT='" + root + "' '" + host + "' printer add 'QV Sample' --model '" +
                                QV_SOURCE_DIR "/models/qvsample' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) abort();
    // The screen's fonts are not listed: nothing of fontconfig is loaded into the program.
    qvp::SetSetting("screen.systemfonts", "0");
    qvp::PrintDeviceOptions options;
    options.printer = u"QV Sample";
    std::string error;
    g_device = qvp::PrintDevice::Open(options, &error);
    if (!g_device) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InstallSamplePrinter(*argc > 0 ? (*argv)[0] : "/proc/self/exe");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    uint32_t code;
    std::memcpy(&code, data, 4);
    const size_t outSize = size_t{data[4]} | size_t{data[5]} << 8;
    // Buffers of exactly the sizes given, so that the sanitizer sees any access beyond them.
    std::vector<BYTE> in(data + 6, data + size);
    std::vector<BYTE> out(outSize);
    g_device->Escape(code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(),
                     static_cast<ULONG>(out.size()), out.empty() ? nullptr : out.data());
    return 0;
}
