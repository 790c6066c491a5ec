// Times DeviceCapabilitiesW(DC_DUPLEX) on an installed printer: root, printer name, calls per round, rounds.
// Prints the median round's microseconds per call. Built and run by bench/devcaps-hit/run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvplatform/Platform.h"
#include "win/devcaps.h"

int main(int argc, char** argv)
{
    if (argc < 5) return 2;
    qvp::SetRoot(argv[1]);
    std::string p = argv[2];
    std::u16string printer(p.begin(), p.end());
    const int calls = std::atoi(argv[3]), rounds = std::atoi(argv[4]);
    for (int i = 0; i < 20; ++i)
        if (DeviceCapabilitiesW(printer.c_str(), nullptr, DC_DUPLEX, nullptr, nullptr) < 0) return 1;
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) DeviceCapabilitiesW(printer.c_str(), nullptr, DC_DUPLEX, nullptr, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / calls);
    }
    std::sort(us.begin(), us.end());
    std::printf("%.1f\n", us[us.size() / 2]);
}
