// Printer device contexts that print: CreateDCW of a printer whose user-interface plug-in is the recording one,
// so the document events it is sent are its log's lines, and whose rendering plug-in is the recording one, so the
// job's lines show where in the rendering side's calls each event came.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvplatform/Modules.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "support/SheetPrinter.h"
#include "windows.h"

namespace qvtest {
namespace {

class PrinterDcTest : public SheetPrinterTest {
public:
    HDC Make() { return CreateDCW(u"WINSPOOL", kSheetPrinter, nullptr, nullptr); }

    // A document of `pages` empty pages, named "Report".
    static void PrintPages(HDC dc, int pages)
    {
        DOCINFOW info{sizeof info, u"Report", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &info), 0) << GetLastError();
        for (int i = 0; i < pages; ++i) {
            ASSERT_GT(StartPage(dc), 0);
            ASSERT_GT(EndPage(dc), 0);
        }
        ASSERT_GT(EndDoc(dc), 0);
    }

    // The job's document and page calls and escapes, without their arguments but an escape's number.
    std::vector<std::string> JobCalls() const
    {
        std::istringstream in(ReadFile(qvp::MapPath(u"C:\\sheet.prn")));
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) {
            const std::string word = line.substr(0, line.find(' '));
            if (word == "DrvEscape") calls.push_back(line.substr(0, line.find(" in=")));
            else if (word == "DrvStartDoc" || word == "DrvStartPage" || word == "DrvSendPage" || word == "DrvEndDoc")
                calls.push_back(word);
        }
        return calls;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Whether the spooler still keeps the job of that id.
    static bool JobKept(DWORD id)
    {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(const_cast<LPWSTR>(kSheetPrinter), &printer, nullptr)) return true;
        DWORD needed = 0;
        GetJobW(printer, id, 1, nullptr, 0, &needed);
        ClosePrinter(printer);
        return needed != 0;
    }
    // The lines of the document events in the plug-in's log.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        for (const std::string& line : PlugInLog())
            if (line.rfind("event ", 0) == 0) events.push_back(line);
        return events;
    }
};

// A two-page job: the events in Windows' order, each page's ENDPAGE before its DrvSendPage and ENDDOC before
// DrvEndDoc (the plug-in's escapes at those events land there in the job), and the job id STARTDOCPOST names.
TEST_F(PrinterDcTest, TwoPageJobSendsTheEventsInWindowsOrder)
{
    Mode(u"mark");
    HDC dc = Make();
    ASSERT_NE(dc, nullptr) << GetLastError();
    PrintPages(dc, 2);
    ASSERT_TRUE(DeleteDC(dc));
    const std::vector<std::string> expected = {
        "event QUERYFILTER allocated=14 -> 1",
        "event CREATEDCPRE device=\"Sheet Printer\" ic=0 dm=no hdc=null -> 1",
        "event CREATEDCPOST hdc=set -> 1",
        "event STARTDOC doc=\"Report\" -> 1",
        "event STARTDOCPOST job=1 -> 1",
        "event STARTPAGE -> 1",
        "event ESCAPE esc=28679 in=0 -> 1",
        "event ENDPAGE -> 1",
        "event STARTPAGE -> 1",
        "event ESCAPE esc=28679 in=0 -> 1",
        "event ENDPAGE -> 1",
        "event ESCAPE esc=28680 in=0 -> 1",
        "event ENDDOC -> 1",
        "event ENDDOCPOST -> 1",
        "event DELETEDC -> 1",
    };
    EXPECT_EQ(Events(), expected);
    const std::vector<std::string> job = {"DrvStartDoc", "DrvStartPage",        "DrvEscape esc=28679",
                                          "DrvSendPage", "DrvStartPage",        "DrvEscape esc=28679",
                                          "DrvSendPage", "DrvEscape esc=28680", "DrvEndDoc"};
    EXPECT_EQ(JobCalls(), job);
}

// The opening every context from CreateDCW gets, and its end.
const std::vector<std::string> kOpening = {
    "event QUERYFILTER allocated=14 -> 1",
    "event CREATEDCPRE device=\"Sheet Printer\" ic=0 dm=no hdc=null -> 1",
    "event CREATEDCPOST hdc=set -> 1",
};

std::vector<std::string> Opened(std::vector<std::string> rest)
{
    std::vector<std::string> all = kOpening;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Calls on a context and the events they give, after the opening, with the plug-in in a mode.
struct Script {
    const char* name;
    const char16_t* mode;
    void (*run)(HDC dc);
    std::vector<std::string> events;
};

void StartDoc(HDC dc)
{
    DOCINFOW info{sizeof info, u"Report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &info), 0) << GetLastError();
}

const Script kScripts[] = {
    {"an escape and an abort", u"",
     [](HDC dc) {
         StartDoc(dc);
         ASSERT_GT(StartPage(dc), 0);
         const char input[3] = {1, 2, 3};
         ExtEscape(dc, 0x1234, sizeof input, input, 0, nullptr);
         ASSERT_GT(AbortDoc(dc), 0);
         EXPECT_EQ(EndPage(dc), SP_ERROR);  // the document is gone
     },
     Opened({"event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> 1", "event STARTPAGE -> 1",
             "event ESCAPE esc=4660 in=3 -> 1", "event ABORTDOC -> 1", "event DELETEDC -> 1"})},
    {"a reset between pages", u"",
     [](HDC dc) {
         StartDoc(dc);
         const DEVMODEW* now = qvp::PrinterContextDevice(dc)->Devmode();
         std::vector<BYTE> devmode(reinterpret_cast<const BYTE*>(now),
                                   reinterpret_cast<const BYTE*>(now) + now->dmSize + now->dmDriverExtra);
         ASSERT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(devmode.data())), dc) << GetLastError();
         ASSERT_GT(StartPage(dc), 0);
         EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(devmode.data())), nullptr);  // a page is open
         ASSERT_GT(EndPage(dc), 0);
         ASSERT_GT(EndDoc(dc), 0);
     },
     Opened({"event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> 1", "event RESETDCPRE dm=yes -> 1",
             "event RESETDCPOST -> 1", "event STARTPAGE -> 1", "event ENDPAGE -> 1", "event ENDDOC -> 1",
             "event ENDDOCPOST -> 1", "event DELETEDC -> 1"})},
    {"a filter of a few events",
     u"filter",
     [](HDC dc) { PrinterDcTest::PrintPages(dc, 1); },
     {"event QUERYFILTER allocated=14 -> 1", "event CREATEDCPOST hdc=set -> 1", "event STARTDOC doc=\"Report\" -> 1",
      "event STARTDOCPOST job=1 -> 1", "event ENDDOC -> 1"}},
    {"a filter that claims more than its room",
     u"overfilter",
     [](HDC dc) { PrinterDcTest::PrintPages(dc, 1); },
     {"event QUERYFILTER allocated=14 -> 1", "event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> 1"}},
    {"a filter that needs more room",
     u"bigfilter",
     [](HDC dc) { PrinterDcTest::PrintPages(dc, 1); },
     {"event QUERYFILTER allocated=14 -> 1", "event QUERYFILTER allocated=20 -> 1",
      "event STARTDOC doc=\"Report\" -> 1", "event ENDDOC -> 1"}},
    {"a document left open at DeleteDC", u"",
     [](HDC dc) {
         StartDoc(dc);
         ASSERT_GT(StartPage(dc), 0);
     },
     Opened({"event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> 1", "event STARTPAGE -> 1",
             "event ABORTDOC -> 1", "event DELETEDC -> 1"})},
    {"pages the plug-in adds in its ENDDOC", u"extrapage", [](HDC dc) { PrinterDcTest::PrintPages(dc, 1); },
     Opened({"event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> 1", "event STARTPAGE -> 1",
             "event ENDPAGE -> 1", "event ENDDOC (extra page)", "event STARTPAGE -> 1", "event ENDPAGE -> 1",
             "event ENDDOC extra page 1 1 -> 1", "event ENDDOCPOST -> 1", "event DELETEDC -> 1"})},
};

TEST_F(PrinterDcTest, CallsSendTheirEvents)
{
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        std::filesystem::remove(qvp::MapPath(u"C:\\qvuirec.log"));
        Mode(script.mode);
        HDC dc = Make();
        ASSERT_NE(dc, nullptr) << GetLastError();
        script.run(dc);
        ASSERT_TRUE(DeleteDC(dc));
        // Each script's job has the next id.
        std::vector<std::string> events = Events();
        for (std::string& line : events)
            if (const size_t at = line.find("job="); at != std::string::npos)
                line.replace(at + 4, line.find(' ', at) - at - 4, "1");
        EXPECT_EQ(events, script.events);
    }
}

// The plug-in's extra page is a page of the job: ended before the document.
TEST_F(PrinterDcTest, PageOpenedInEndDocIsPrinted)
{
    Mode(u"extrapage");
    HDC dc = Make();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 1);
    DeleteDC(dc);
    EXPECT_EQ(JobCalls(), (std::vector<std::string>{"DrvStartDoc", "DrvStartPage", "DrvSendPage", "DrvStartPage",
                                                    "DrvSendPage", "DrvEndDoc"}));
}

// -1 at STARTDOC fails StartDocW before any job; -1 at STARTDOCPOST aborts and deletes the job it made. Either
// way the plug-in's last error is the caller's, nothing reaches the port and the context can print again.
TEST_F(PrinterDcTest, RefusedStartLeavesNoJob)
{
    const struct {
        const char16_t* mode;
        DWORD error;
        std::vector<std::string> events;
    } kCases[] = {
        {u"refusestart", ERROR_PRINT_CANCELLED, Opened({"event STARTDOC doc=\"Report\" -> -1"})},
        {u"refusepost", ERROR_ACCESS_DENIED,
         Opened({"event STARTDOC doc=\"Report\" -> 1", "event STARTDOCPOST job=1 -> -1", "event ABORTDOC -> 1"})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(qvp::ToUtf8(c.mode));
        std::filesystem::remove(qvp::MapPath(u"C:\\qvuirec.log"));
        Mode(c.mode);
        HDC dc = Make();
        ASSERT_NE(dc, nullptr);
        DOCINFOW info{sizeof info, u"Report", nullptr, nullptr, 0};
        SetLastError(0);
        EXPECT_EQ(StartDocW(dc, &info), SP_ERROR);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(qvp::PrinterContextFailure(dc), "the document events refused the job");
        EXPECT_FALSE(JobKept(1));
        EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(u"C:\\sheet.prn")));
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document
        ASSERT_TRUE(DeleteDC(dc));
    }
}

// An event may make and print a context of its own (the carrier job): its events reach the plug-in in the middle
// of the first context's STARTDOCPOST, both jobs print, and no context, printer handle or module reference stays.
TEST_F(PrinterDcTest, EventPrintsACarrierJobOfItsOwn)
{
    Mode(u"carrier");
    const size_t contexts = qvp::OpenHandleCount(qvp::HandleKind::DeviceContext);
    const size_t printers = qvp::OpenHandleCount(qvp::HandleKind::Printer);
    const size_t modules = qvp::ModuleReferenceCount();
    HDC dc = Make();
    ASSERT_NE(dc, nullptr);
    PrintPages(dc, 1);
    ASSERT_TRUE(DeleteDC(dc));
    EXPECT_EQ(Events(), Opened({
                            "event STARTDOC doc=\"Report\" -> 1",
                            "event STARTDOCPOST job=1 (carrier starts)",
                            "event QUERYFILTER allocated=14 -> 1",
                            "event CREATEDCPRE device=\"Sheet Printer\" ic=0 dm=no hdc=null -> 1",
                            "event CREATEDCPOST hdc=set -> 1",
                            "event STARTDOC doc=\"carrier\" -> 1",
                            "event STARTDOCPOST job=2 -> 1",
                            "event ENDDOC -> 1",
                            "event ENDDOCPOST -> 1",
                            "event DELETEDC -> 1",
                            "event STARTDOCPOST carrier job=1 ended=1 deleted=1 -> 1",
                            "event STARTPAGE -> 1",
                            "event ENDPAGE -> 1",
                            "event ENDDOC -> 1",
                            "event ENDDOCPOST -> 1",
                            "event DELETEDC -> 1",
                        }));
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::DeviceContext), contexts);
    EXPECT_EQ(qvp::OpenHandleCount(qvp::HandleKind::Printer), printers);
    EXPECT_EQ(qvp::ModuleReferenceCount(), modules);
}

// An information context sends no event; a printer's context without a user-interface plug-in prints all the same.
TEST_F(PrinterDcTest, InformationContextSendsNoEvent)
{
    HDC ic = CreateICW(u"WINSPOOL", kSheetPrinter, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(ExtEscape(ic, 0x1234, 0, nullptr, 0, nullptr), 0);
    DOCINFOW info{sizeof info, u"Report", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocW(ic, &info), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(DeleteDC(ic));
    EXPECT_TRUE(Events().empty());
}

}  // namespace
}  // namespace qvtest
