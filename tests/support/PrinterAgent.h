// A printer of the supported model served by Debian's snmpd: system objects, Host Resources and
// Printer MIB rows, the maker's private objects and a job table, with "private" as write community.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/SnmpAgent.h"

namespace lmxtest {

inline constexpr const char* kModelOid = "1.3.6.1.4.1.32473.1.1.11.93.1.37.22.4.1";
inline constexpr const char* kJobIndex = "1.8.74.79.66.48.48.48.48.49";             // device 1, "JOB00001"
inline constexpr const char* kLongJobIndex = "1.10.74.79.66.76.79.78.71.48.48.49";   // "JOBLONG001"
inline constexpr const char* kCancelColumn = "1.3.6.1.4.1.32473.2.8.76.3.2.1.1";
inline const std::string kLongText(300, 'x');

// Whether the cell is one the printer is to lack.
inline bool Lacks(const std::vector<std::string>& missing, const std::string& oid)
{
    return std::find(missing.begin(), missing.end(), oid) != missing.end();
}

// prtInputTable: an A4 cassette (sheets, 249 of 500) and a manual feed in inches with level -3, and the
// maker's medium-size column with a row for the first only; without the cells named in missing.
inline void ServeInputTrays(qvtest::SnmpAgent& agent, const std::vector<std::string>& missing = {})
{
    auto o = [&](const std::string& oid, const char* type, const std::string& value) {
        if (!Lacks(missing, oid)) agent.Override(oid, type, value);
    };
    auto q = [](const std::string& text) { return "\"" + text + "\""; };
    const char* tray1[] = {"4", "4", "297000", "210000", "297000", "210000", "8", "500", "249", "0"};
    const char* tray2[] = {"5", "3", "110000", "85000", "110000", "85000", "8", "100", "-3", "4"};
    for (int c = 0; c < 10; ++c) {
        o("1.3.6.1.2.1.43.8.2.1." + std::to_string(c + 2) + ".1.1", "integer", tray1[c]);
        o("1.3.6.1.2.1.43.8.2.1." + std::to_string(c + 2) + ".1.2", "integer", tray2[c]);
    }
    const char* texts1[] = {"A4 plain", "Tray 1", "Cassette 1", "stationery", "white"};
    const char* texts2[] = {"Letter", "MP tray", "Manual feed", "transparency", "clear"};
    const int textColumns[] = {12, 13, 18, 21, 22};
    for (int c = 0; c < 5; ++c) {
        o("1.3.6.1.2.1.43.8.2.1." + std::to_string(textColumns[c]) + ".1.1", "octet_str", q(texts1[c]));
        o("1.3.6.1.2.1.43.8.2.1." + std::to_string(textColumns[c]) + ".1.2", "octet_str", q(texts2[c]));
    }
    o("1.3.6.1.4.1.32473.1.2.9999.43.8.2.1.2.1.1", "integer", "7");
}

// What a printer has besides the parts every one serves. By default: a fax unit and two input trays, no
// booklet unit, five devices in all.
struct PrinterParts {
    bool faxUnit = true;
    bool inputTrays = true;
    // A booklet unit (device 124) and the text its maximum impression is read from.
    bool booklet = false;
    // More devices of an unknown type at indexes 20, 21 ... (before the fax, booklet, finisher and fax
    // SIP devices in the table's order).
    int moreDevices = 0;
    // Cells (OIDs) of the tables below that the printer lacks.
    std::vector<std::string> missing;
};

inline void ServePrinter(qvtest::SnmpAgent& agent, const char* sysObjectId = kModelOid,
                         const char* controller = "Printer Controller v1.20.3 - Processor",
                         const PrinterParts& parts = {})
{
    agent.SysObjectId(sysObjectId);
    agent.WriteCommunity("private");
    agent.WithoutHostResources();
    auto o = [&](const std::string& oid, const char* type, const std::string& value, bool rw = false) {
        if (!Lacks(parts.missing, oid)) agent.Override(oid, type, value, rw);
    };
    auto q = [](const std::string& text) { return "\"" + text + "\""; };
    o("1.3.6.1.2.1.1.5.0", "octet_str", q("printer-one"));
    // hrDeviceTable: controller 10, hard disk 11, fax unit 104, finisher 137, fax SIP 141.
    struct Device {
        int index;
        const char* type;
        int status;
        std::string description;
    } devices[] = {{10, "1.3.6.1.2.1.25.3.1.5", 2, controller},
                   {11, "1.3.6.1.4.1.32473.2.8.52.2.154", 2, kLongText},
                   {104, "1.3.6.1.2.1.25.3.1.7", 3, "Fax"},
                   {137, "1.3.6.1.4.1.32473.2.8.52.2.110", 2, "Finisher"},
                   {141, "1.3.6.1.4.1.32473.2.8.52.2.201", 5, "Fax SIP"}};
    std::vector<Device> served;
    for (const Device& d : devices)
        if (d.index != 104 || parts.faxUnit) served.push_back(d);
    for (int n = 0; n < parts.moreDevices; ++n)
        served.push_back({20 + n, "1.3.6.1.2.1.25.3.1.1", 2, "Part " + std::to_string(n)});
    if (parts.booklet) {
        served.push_back({124, "1.3.6.1.4.1.32473.2.8.52.2.124", 2, "Booklet"});
        o("1.3.6.1.4.1.32473.2.8.53.13.2.1.8.124.6.1", "octet_str", q("Max Impression = 50"));
    }
    for (const Device& d : served) {
        std::string i = "." + std::to_string(d.index);
        o("1.3.6.1.2.1.25.3.2.1.1" + i, "integer", std::to_string(d.index));
        o("1.3.6.1.2.1.25.3.2.1.2" + i, "object_id", std::string(".") + d.type);
        o("1.3.6.1.2.1.25.3.2.1.3" + i, "octet_str", q(d.description));
        o("1.3.6.1.2.1.25.3.2.1.5" + i, "integer", std::to_string(d.status));
    }
    o("1.3.6.1.2.1.25.2.2.0", "integer", "1048575");
    // hrStorageTable: RAM and an unknown type with an over-long description.
    o("1.3.6.1.2.1.25.2.3.1.2.1", "object_id", ".1.3.6.1.2.1.25.2.1.2");
    o("1.3.6.1.2.1.25.2.3.1.3.1", "octet_str", q("RAM"));
    o("1.3.6.1.2.1.25.2.3.1.4.1", "integer", "1024");
    o("1.3.6.1.2.1.25.2.3.1.5.1", "integer", "4096");
    o("1.3.6.1.2.1.25.2.3.1.2.2", "object_id", ".1.3.6.1.2.1.25.2.1.9");
    o("1.3.6.1.2.1.25.2.3.1.3.2", "octet_str", q(kLongText));
    o("1.3.6.1.2.1.25.2.3.1.4.2", "integer", "512");
    o("1.3.6.1.2.1.25.2.3.1.5.2", "integer", "100");
    o("1.3.6.1.2.1.25.3.5.1.1.1", "integer", "3");
    o("1.3.6.1.2.1.25.3.5.1.2.1", "octet_str", "0x0040");
    if (parts.inputTrays) ServeInputTrays(agent, parts.missing);
    // prtOutputTable, media path (long-edge duplex).
    o("1.3.6.1.2.1.43.9.2.1.2.1.1", "integer", "3");
    o("1.3.6.1.2.1.43.9.2.1.6.1.1", "integer", "0");
    o("1.3.6.1.2.1.43.9.2.1.7.1.1", "octet_str", q("Face down"));
    o("1.3.6.1.2.1.43.9.2.1.12.1.1", "octet_str", q("Main output"));
    o("1.3.6.1.2.1.43.9.2.1.24.1.1", "integer", "3");
    o("1.3.6.1.2.1.43.13.4.1.9.1.1", "integer", "3");
    // Supplies of types 3 (toner), 4, 3.
    const char* supplies[][5] = {{"3", "Black toner", "13", "100", "42"},
                                 {"4", "Waste box", "13", "100", "5"},
                                 {"3", "Cyan toner", "13", "100", "77"}};
    for (int r = 0; r < 3; ++r) {
        std::string i = ".1." + std::to_string(r + 1);
        o("1.3.6.1.2.1.43.11.1.1.5" + i, "integer", supplies[r][0]);
        o("1.3.6.1.2.1.43.11.1.1.6" + i, "octet_str", q(supplies[r][1]));
        o("1.3.6.1.2.1.43.11.1.1.7" + i, "integer", supplies[r][2]);
        o("1.3.6.1.2.1.43.11.1.1.8" + i, "integer", supplies[r][3]);
        o("1.3.6.1.2.1.43.11.1.1.9" + i, "integer", supplies[r][4]);
    }
    const char* alert[] = {"4", "8", "1", "1101", "15"};
    const int alertColumns[] = {2, 4, 5, 6, 7};
    for (int c = 0; c < 5; ++c)
        o("1.3.6.1.2.1.43.18.1.1." + std::to_string(alertColumns[c]) + ".1.1", "integer", alert[c]);
    o("1.3.6.1.2.1.43.18.1.1.8.1.1", "octet_str", q("Paper jam"));
    // Maker's objects: NetWare name, fax kits, device settings.
    o("1.3.6.1.4.1.32473.2.8.64.4.2.1.7.10.19159104", "octet_str", q("NW-PRN"));
    o("1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124141", "integer", "1");
    o("1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124142", "integer", "0");
    o("1.3.6.1.4.1.32473.2.8.64.4.2.1.5.10.13124143", "integer", "200");
    const char* settings[][2] = {{"1.1.1", "2"}, {"1.1.2", "1"}, {"1.1.4", "-1"},
                                 {"1.1.5", "8"}, {"1.1.6", "1"}, {"104.1.1", "3"}};
    for (auto& s : settings) o(std::string("1.3.6.1.4.1.32473.2.8.53.13.2.1.6.") + s[0], "integer", s[1]);
    // Character sets: standard localization 2 -> 3, private localization 2 -> 106.
    o("1.3.6.1.2.1.43.5.1.1.2.1", "integer", "2");
    o("1.3.6.1.2.1.43.7.1.1.4.1.2", "integer", "3");
    o("1.3.6.1.4.1.32473.2.8.51.3.1.1.1.1", "integer", "2");
    o("1.3.6.1.4.1.32473.2.8.51.4.1.1.7.1.2", "integer", "106");
    // Two jobs: JOB00001 (state 3) and JOBLONG001 (state 17, an id longer than 8 octets).
    struct Job {
        const char* index;
        const char* state;
    } jobs[] = {{kJobIndex, "3"}, {kLongJobIndex, "17"}};
    for (const Job& j : jobs) {
        std::string i = std::string(".") + j.index;
        std::string p = "1.3.6.1.4.1.32473.2.8.";
        o(p + "59.6.1.1.4" + i, "object_id", ".1.3.6.1.4.1.32473.2.8.58.2.3");
        o(p + "59.6.1.1.9" + i, "integer", j.state);
        o(p + "59.6.1.1.10" + i, "integer", "5");
        o(p + "59.16.1.1.5" + i, "unsigned", "7");
        o(p + "59.16.1.1.6" + i, "unsigned", "8");
        o(p + "59.6.1.1.5" + i, "integer", "20");
        o(p + "59.6.1.1.6" + i, "integer", "21");
        o(p + "59.10.1.1.7" + i, "integer", "22");
        o(p + "59.6.1.1.3" + i, "octet_str", q("job nine"));
        o(p + "59.10.1.1.10" + i, "octet_str", "0x07E2030D00051E00");
        o(p + "59.16.1.1.4" + i, "octet_str", "0x07E3");
        o(p + "59.16.1.1.7" + i, "octet_str", "0x07E2030D00051E000000");
        o(std::string(kCancelColumn) + ".101." + (j.index + 2), "integer", "0", true);
    }
    o("1.3.6.1.4.1.32473.2.8.51.5.1.1.4.1.20.106", "octet_str", q("Report.pdf"));
    o("1.3.6.1.4.1.32473.2.8.51.5.1.1.4.1.21.106", "octet_str", q("alice"));
    o("1.3.6.1.4.1.32473.2.8.51.5.1.1.4.1.22.106", "octet_str", q(kLongText));
}

// The plug-in library as the printer-management library loads it.
struct DevMib {
    void* handle = dlopen(QV_BIN_DIR "/libqvdevmib.so", RTLD_NOW | RTLD_LOCAL);
    ~DevMib()
    {
        if (handle != nullptr) dlclose(handle);
    }
    template <class F>
    F* Get(const char* name) const
    {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
};

}  // namespace lmxtest
