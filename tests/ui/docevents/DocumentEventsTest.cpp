// The document events of the sample printer's DCs through the dispatcher, as the plug-in's DocumentEvent
// passes them, over a stand-in of the rendering side that logs every escape and answers as the rendering
// plug-in does; the record stream, its delivery and the document-settings files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "framework/jcl/EscapeStream.h"
#include "framework/jcl/JobInfoFileName.h"
#include "framework/settings/DMLiteAccess.h"
#include "framework/settings/OemDevmode.h"
#include "framework/util/RkqEscapes.h"
#include "qvplatform/Platform.h"
#include "render/escape/EscapeStream.h"
#include "support/SampleManager.h"
#include "ui/docevents/DocEvent.h"
#include "ui/docevents/DocPropFile.h"
#include "ui/docevents/DocumentEvents.h"
#include "windows.h"

namespace doc_events_test {

using Qvui::DocumentEventDispatch;

// Escape and Page compare this handle to tell calls on the job's DC from calls on the carrier's.
// It is not dereferenced here, so the number only has to differ from kCarrierDc.
HDC const kDc = reinterpret_cast<HDC>(0x5150);

// Gives upper-case digits without a prefix, so escape 0x502E is logged as "502E"; the expected
// logs in the tests depend on this form.
std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", v);
    return text;
}

// The rendering side as its escapes answer: every call is logged as "NAME" or "NAME:argument".
class RenderStandIn : public Qvui::IDocEventDc {
public:
    std::vector<std::string> log;
    std::vector<BYTE> devmode;     // the 'QPDm' 3 answer; empty answers 0
    // Applies to sub-query 3 alone, and 0 means unset. The block copied out stays devmode, so a
    // test can make the answered size and the data disagree.
    int devmodeSizeAnswer = 0;     // when set, the size answered instead of devmode's
    uint32_t announced = 2;        // 'QPDm' 2's first u32
    std::vector<BYTE> storedList;  // 'QPDm' 5
    std::vector<BYTE> swb, owner;  // 0x502E, 0x5034
    Qvpf::PageInfo page{};
    std::vector<std::vector<BYTE>> streams;  // each 'QPDj'
    std::u16string openedName;               // 'QPDn'
    int streamAnswer = 1;
    // An answer of 0 or less also leaves the caller's buffer unwritten, as a failed status query
    // would.
    int pescAnswer = 1;
    // The spooler's job record answered for every job, when set.
    std::vector<BYTE> job;
    std::vector<std::string> carrier;  // calls on the carrier's DC

    // The DC chooses the log, the first word of the input usually becomes the logged argument, and
    // the answers come from the public fields. Tests therefore set the fields first, send events,
    // and then compare the log.
    int Escape(HDC dc, uint32_t escape, uint32_t inSize, const void* in, uint32_t outSize, void* out) override
    {
        std::vector<std::string>& into = dc == kDc ? log : carrier;
        // Reads the 32-bit value at a byte offset, or 0 when the input is null or too short.
        // Copying the bytes avoids an unaligned read.
        auto word = [&](size_t at) {
            uint32_t v = 0;
            if (in && inSize >= at + 4) std::memcpy(&v, static_cast<const BYTE*>(in) + at, 4);
            return v;
        };
        switch (escape) {
        case Qvpf::kEscapeSetJobAnnounced:
            into.push_back("QPDl:" + std::to_string(word(0)) + "," + std::to_string(word(4)));
            return 1;
        case Qvpf::kEscapeQuery: {
            const uint32_t sub = word(0);
            into.push_back("QPDm:" + std::to_string(sub) + (out ? ":data" : ":size"));
            // These two sub-queries answer a single 32-bit value, announced for 2 and zero for 6,
            // and return 1 rather than a size. The value is written only when the buffer has room
            // for four bytes.
            if (sub == 2 || sub == 6) {
                if (out && outSize >= 4) std::memcpy(out, sub == 2 ? &announced : &kZero, 4);
                return 1;
            }
            // Serves the usual pair of calls: the first without a buffer returns the size, the
            // second copies the block. With storedList empty the size is 0, which is why the job
            // test expects "QPDm:5:size" with no ":data" after it.
            const std::vector<BYTE>& block = sub == 5 ? storedList : devmode;
            const int size = sub == 3 && devmodeSizeAnswer ? devmodeSizeAnswer : static_cast<int>(block.size());
            if (out && outSize >= block.size()) std::memcpy(out, block.data(), block.size());
            return size;
        }
        case Qvpf::kEscapeStreamData:
            into.push_back("QPDj");
            // Keeps a copy of the bytes, because the caller's buffer need not outlive the call.
            streams.emplace_back(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + inSize);
            return streamAnswer;
        case Qvpf::kEscapeOpenJobInfoFile:
            into.push_back("QPDn");
            // inSize counts bytes and includes the terminating zero, so a name of 10 characters
            // arrives as 22 bytes and gives 22 / 2 - 1 = 10.
            openedName.assign(static_cast<const char16_t*>(in), inSize / 2 - 1);
            return 1;
        case Qvpf::kEscapeReserved: {
            uint16_t point = 0;
            // The 16-bit point follows two 32-bit fields, hence offset 8; the chunk test reads
            // those two fields as continuation and size.
            std::memcpy(&point, static_cast<const BYTE*>(in) + 8, 2);
            into.push_back("QPDo:" + std::to_string(point));
            return 1;
        }
        case Qvpf::kRkqGetSwbData:
        case Qvpf::kRkqGetJobOwnerInfo: {
            const std::vector<BYTE>& block = escape == Qvpf::kRkqGetSwbData ? swb : owner;
            // A request of 0 asks for the block's size, written to out as 32 bits; another value
            // asks for the data. A buffer that is too small gets -1 and stays unwritten.
            uint16_t ask = 0;
            std::memcpy(&ask, in, 2);
            into.push_back(Hex(escape) + ":" + std::to_string(ask));
            if (ask == 0) {
                const uint32_t size = static_cast<uint32_t>(block.size());
                std::memcpy(out, &size, 4);
                return 1;
            }
            if (outSize < block.size()) return -1;
            std::memcpy(out, block.data(), block.size());
            return 1;
        }
        case Qvpf::kRkqGetPescStatus:
            into.push_back(Hex(escape));
            if (pescAnswer > 0) std::memset(out, 0x5A, outSize);
            return pescAnswer;
        case Qvpf::kRkqGetPageInfo:
            into.push_back(Hex(escape) + ":" + std::to_string(word(0)));
            std::memcpy(out, &page, sizeof page);
            return 1;
        case Qvpf::kRkqGetSetStampMode:
        case Qvpf::kRkqGetSetCallStartPage: into.push_back(Hex(escape) + ":" + std::to_string(word(0))); return 1;
        default: into.push_back(Hex(escape)); return 1;
        }
    }
    // Follows the spooler's two-call pattern: needed is set even when the buffer is missing or too
    // small, so the caller can allocate and ask again. With no job record set, it fails without
    // touching needed.
    BOOL GetJob(HANDLE, DWORD, DWORD, BYTE* buffer, DWORD size, DWORD* needed) override
    {
        if (job.empty()) return FALSE;
        *needed = static_cast<DWORD>(job.size());
        if (!buffer || size < job.size()) return FALSE;
        std::memcpy(buffer, job.data(), job.size());
        return TRUE;
    }
    int StartPage(HDC dc) override { return Page(dc, "StartPage"); }
    int EndPage(HDC dc) override { return Page(dc, "EndPage"); }
    int EndDoc(HDC dc) override { return Page(dc, "EndDoc"); }
    // Copies the DEVMODE, public part and driver extra together, because the test inspects it
    // after the job is over and the caller's memory may be gone by then.
    HDC CreatePrinterDc(const char16_t*, const DEVMODEW* dm) override
    {
        carrierDevmode.assign(reinterpret_cast<const BYTE*>(dm),
                              reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra);
        carrier.push_back("CreateDC");
        return kCarrierDc;
    }
    int StartDoc(HDC, const DOCINFOW*) override
    {
        carrier.push_back("StartDoc");
        // The carrier's job id. It must reappear in the SetJob call, which the carrier test
        // expects as "SetJob:77:99".
        return 77;
    }
    BOOL DeleteDc(HDC) override
    {
        carrier.push_back("DeleteDC");
        return TRUE;
    }
    BOOL SetJob(HANDLE, DWORD id, DWORD, BYTE* record, DWORD) override
    {
        // Reads the record as level 1 job information and logs the id with the new priority, so a
        // test sees which job was changed and to what.
        carrier.push_back("SetJob:" + std::to_string(id) + ":" +
                          std::to_string(reinterpret_cast<JOB_INFO_1W*>(record)->Priority));
        return TRUE;
    }

    BOOL GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) override
    {
        const BOOL read = GetPrinterW(printer, level, buffer, size, needed);
        // Only a successful level 5 read has the extra attributes merged in. Other levels, and
        // calls that merely ask for the size, pass through as the platform answers them.
        if (read && level == 5) reinterpret_cast<PRINTER_INFO_5W*>(buffer)->Attributes |= attributes;
        return read;
    }

    // Added to the printer's attributes (the platform's printers are all local).
    DWORD attributes = 0;
    std::vector<BYTE> carrierDevmode;
    // Differs from kDc, so calls on the carrier land in the carrier log and leave the job's own
    // log unchanged.
    static inline HDC const kCarrierDc = reinterpret_cast<HDC>(0xCA);

private:
    // A named object because the sub-query 6 answer is copied from its address.
    static inline const uint32_t kZero = 0;
    int Page(HDC dc, const char* what)
    {
        (dc == kDc ? log : carrier).push_back(what);
        return 1;
    }
};

// The record ids of a stream, read back by the rendering side's own walk.
std::vector<uint32_t> RecordIds(const std::vector<BYTE>& stream)
{
    std::vector<Qvrend::EscapeStreamRecord> records;
    // A non-fatal check, since the fatal kind cannot be used in a function that returns a value.
    // After a failed walk the ids returned are whatever records were collected.
    EXPECT_TRUE(Qvrend::WalkEscapeStream(stream.data(), stream.size(), &records));
    std::vector<uint32_t> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
}

// Runs events through the dispatcher with render_ installed as the DC interface. SetUp installs it
// before a test sends anything, and TearDown first deletes the handler and then puts the previous
// interface back, so no handler is left to call into a destroyed render_.
class DocumentEvents : public qvtest::SampleManagerTest {
protected:
    void SetUp() override
    {
        SampleManagerTest::SetUp();
        previous_ = Qvui::SetDocEventDc(&render_);
        helper_ = bound_->Core().CreateUniHelper();
        ASSERT_NE(helper_, nullptr);
        // Default DEVMODE with no options changed. A test that needs other settings assigns
        // render_.devmode again before it creates the DC.
        render_.devmode = JobDevmode();
        // A spooler record for the job's hand-over name.
        render_.job.assign(sizeof(JOB_INFO_1W) + 64, 0);
        auto* record = reinterpret_cast<JOB_INFO_1W*>(render_.job.data());
        // Same id as the one StartJob passes in STARTDOCPOST. In the time below, the fourth field
        // is the day and the third the weekday, as SYSTEMTIME orders them.
        record->JobId = 41;
        record->Submitted = {2026, 12, 4, 17, 15, 55, 0, 0};
    }
    void TearDown() override
    {
        // No handler outlives its test.
        Send(Qvui::kEventDeleteDc);
        EXPECT_EQ(Qvui::DocEventCount(), 0u);
        Qvui::SetDocEventDc(previous_);
        // The helper can be null here, because TearDown also runs after a fatal failure in SetUp.
        if (helper_) helper_->Release();
        SampleManagerTest::TearDown();
    }

    // The job's DEVMODE as the core and the plug-in keep it, with the settings given.
    std::vector<BYTE> JobDevmode(std::initializer_list<std::pair<const char*, const char*>> settings = {})
    {
        // Options are set on the fixture's own manager, so they persist for the rest of the test;
        // the returned vector is a snapshot that later changes do not reach.
        for (const auto& [feature, option] : settings)
            EXPECT_EQ(Manager().SetOption(std::string(feature), std::string(option)), S_OK) << feature;
        const BYTE* dm = reinterpret_cast<const BYTE*>(bound_->Core().Devmode());
        return std::vector<BYTE>(dm, dm + bound_->Core().DevmodeSize());
    }

    // Sends one event for the fixture's printer and DC and returns the dispatcher's result. The
    // driver kind defaults to Unidrv; the filter test passes its own.
    int Send(int event, ULONG inSize = 0, void* in = nullptr, ULONG outSize = 0, void* out = nullptr,
             int kind = Qvui::kDriverKindUnidrv)
    {
        return DocumentEventDispatch(printer_, kDc, event, inSize, in, outSize, out, helper_, kind);
    }
    int CreateDc(bool information = false)
    {
        // The event carries a pointer into render_.devmode, not a copy, so that vector must be
        // filled beforehand and must not be reassigned during the call.
        Qvui::DocEventCreateDcPre pre{u"QV Sample Printer", u"QV Sample",
                                      reinterpret_cast<DEVMODEW*>(render_.devmode.data()), information};
        return Send(Qvui::kEventCreateDcPre, sizeof pre, &pre);
    }
    // CREATEDCPRE, STARTDOC and STARTDOCPOST (job 41) of a document named "Report"; both results.
    std::pair<int, int> StartJob()
    {
        EXPECT_EQ(CreateDc(), 1);
        DOCINFOW info{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
        // STARTDOC's input is the address of a DOCINFOW pointer, so the size passed is that of the
        // pointer and not of the structure.
        const DOCINFOW* pointer = &info;
        const int start = Send(Qvui::kEventStartDoc, sizeof pointer, &pointer);
        int jobId = 41;
        return {start, Send(Qvui::kEventStartDocPost, sizeof jobId, &jobId)};
    }

    RenderStandIn render_;
    Qvui::IDocEventDc* previous_ = nullptr;
    IPrintCoreHelperUni* helper_ = nullptr;
};

// Event 11 appears in the list only while the mutex for that driver kind exists. Each case also
// checks that a short buffer is filled up to its capacity while needed still reports the full
// count.
TEST_F(DocumentEvents, FilterListsTheCoresEventsAndEscapeOnlyWhileTheMutexIsHeld)
{
    struct Case {
        int kind;
        bool mutex;
        DWORD allocated;
        std::vector<DWORD> returned;
        DWORD needed;
    };
    // Columns are driver kind, mutex held, entries allocated, events returned and entries needed.
    // In the third row nine events apply but only four fit, so 1, 4, 5 and 7 come back with needed
    // 9.
    const Case cases[] = {
        {3, false, 16, {1, 4, 5, 7, 8, 10, 13, 14}, 8},
        {3, true, 16, {1, 4, 5, 7, 8, 10, 11, 13, 14}, 9},
        {3, true, 4, {1, 4, 5, 7}, 9},
        {3, false, 4, {1, 4, 5, 7}, 8},
        {1, false, 16, {1, 4, 5, 6, 10, 13, 14}, 7},
        {1, true, 16, {1, 4, 5, 6, 10, 11, 13, 14}, 8},
    };
    for (const Case& c : cases) {
        HANDLE held = nullptr;
        if (c.mutex)
            held = CreateMutexW(nullptr, FALSE,
                                c.kind == 3 ? u"Local\\Mutex for UniDrv DDM IF" : u"Local\\Mutex for DDM IF");
        // A guard after the allocated entries must stay untouched.
        std::vector<DWORD> buffer(4 + 16 + 1, 0xAAAAAAAA);
        // Word 0 holds the size in bytes, here 21 * 4 = 84, and word 1 the capacity. The
        // dispatcher fills word 2 with the entries needed, word 3 with those returned, and the
        // events from word 4 on.
        buffer[0] = static_cast<DWORD>(buffer.size() * 4);
        buffer[1] = c.allocated;
        ASSERT_EQ(Send(Qvui::kEventQueryFilter, 0, nullptr, static_cast<ULONG>(buffer.size() * 4), buffer.data(),
                       c.kind),
                  1);
        EXPECT_EQ(buffer[2], c.needed) << c.kind << c.mutex;
        ASSERT_EQ(buffer[3], c.returned.size());
        EXPECT_EQ(std::vector<DWORD>(buffer.begin() + 4, buffer.begin() + 4 + buffer[3]), c.returned);
        // With 4 entries allocated the guard is word 8; with 16 it is word 20, the last of the
        // buffer.
        EXPECT_EQ(buffer[4 + c.allocated], 0xAAAAAAAAu) << "written past the allocated entries";
        // Has to come before the probe. A named mutex lives until its last handle is closed, so
        // this handle would make the probe report an existing one.
        if (held) CloseHandle(held);
        // The probe leaves no mutex behind: a new one is created, not opened.
        HANDLE probe = CreateMutexW(nullptr, FALSE, u"Local\\Mutex for UniDrv DDM IF");
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        CloseHandle(probe);
    }
}

TEST_F(DocumentEvents, HandlersLiveFromCreationToDeletionOfTheirDc)
{
    // An information DC prints nothing: creation answers 1 but registers no handler, so the
    // STARTDOC that follows answers 0 and sends no escape.
    EXPECT_EQ(CreateDc(/*information=*/true), 1);
    EXPECT_EQ(Qvui::DocEventCount(), 0u);
    EXPECT_EQ(Send(Qvui::kEventStartDoc), 0);
    EXPECT_TRUE(render_.log.empty());

    EXPECT_EQ(CreateDc(), 1);
    Qvui::CDocEvent* first = Qvui::FindDocEvent(printer_);
    ASSERT_NE(first, nullptr);
    // A second creation for the same printer replaces the handler instead of adding one, so the
    // count stays 1.
    EXPECT_EQ(CreateDc(), 1);
    EXPECT_EQ(Qvui::DocEventCount(), 1u);
    EXPECT_NE(Qvui::FindDocEvent(printer_), nullptr);
    // An event the handler does not know changes nothing and answers 0.
    EXPECT_EQ(Send(20), 0);
    EXPECT_EQ(Send(Qvui::kEventDeleteDc), 1);
    EXPECT_EQ(Qvui::DocEventCount(), 0u);
    EXPECT_EQ(Send(Qvui::kEventEndPage), 0);
}

// Pins the whole escape sequence of a small job. The empty 0x502E block is asked for its size
// only, while the three-byte 0x5034 block is asked for its size and then its data; the stream
// accordingly carries record 0x2009 for the latter.
TEST_F(DocumentEvents, UnidrvJobSendsItsEscapesInOrder)
{
    render_.swb = {};
    render_.owner = {'o', 'w', 'n'};
    render_.page.stampDue = 1;
    render_.devmode = JobDevmode({{"wmName", "Draft"}});
    const auto [start, post] = StartJob();
    EXPECT_EQ(start, 1);
    EXPECT_EQ(post, 1);
    EXPECT_EQ(Send(Qvui::kEventEndPage), 1);
    const std::vector<std::string> expected = {"QPDl:1,0", "QPDm:3:size", "QPDm:3:data", "5028", "502E:0",
                                               "5034:0",   "5034:1",      "QPDm:2:data", "QPDj", "QPDm:5:size",
                                               "5001:0",   "5003:1",      "5003:0"};
    EXPECT_EQ(render_.log, expected);
    ASSERT_EQ(render_.streams.size(), 1u);
    EXPECT_EQ(RecordIds(render_.streams[0]), (std::vector<uint32_t>{0x1002, 0x2001, 0x2004, 0x2008, 0x2009}));
}

// Starts a second document on the same DC without a new CREATEDCPRE, so one handler serves both.
// Anything it kept from the first document would show up in the second stream.
TEST_F(DocumentEvents, EachDocumentSendsOnlyItsOwnBlocksAndNoUnsetStatus)
{
    render_.owner = {'o', 'n', 'e'};
    StartJob();
    render_.owner = {'t', 'w', 'o'};
    render_.pescAnswer = 0;
    DOCINFOW info{sizeof(DOCINFOW), u"Second", nullptr, nullptr, 0};
    const DOCINFOW* pointer = &info;
    ASSERT_EQ(Send(Qvui::kEventStartDoc, sizeof pointer, &pointer), 1);
    int jobId = 42;
    ASSERT_EQ(Send(Qvui::kEventStartDocPost, sizeof jobId, &jobId), 1);
    ASSERT_EQ(render_.streams.size(), 2u);
    std::vector<Qvrend::EscapeStreamRecord> records;
    ASSERT_TRUE(Qvrend::WalkEscapeStream(render_.streams[1].data(), render_.streams[1].size(), &records));
    std::map<uint32_t, std::string> byId;
    for (const auto& r : records) byId[r.id] = std::string(reinterpret_cast<const char*>(r.data), r.length);
    // Compares the full text, so a block appended to the old one, such as "onetwo", fails as well
    // as a stale "one".
    EXPECT_EQ(byId.at(0x2009), "two");
    // The status query failed: the rendering side keeps its own.
    EXPECT_EQ(byId.count(0x2008), 0u);
}

// With the job type set to 1 both start events still succeed, but no records are sent. The carrier
// test below checks that a carrier's DEVMODE has this same value.
TEST_F(DocumentEvents, CarrierTypeSkipsThePromptsAndTheStream)
{
    render_.devmode = JobDevmode({{"DocEventCreateJobType", "1"}});
    const auto [start, post] = StartJob();
    EXPECT_EQ(start, 1);
    EXPECT_EQ(post, 1);
    EXPECT_TRUE(render_.streams.empty());
}

TEST_F(DocumentEvents, RenderingSideDevmodeIsTakenOnlyWhenItFits)
{
    ASSERT_EQ(CreateDc(), 1);
    Qvui::CDocEvent* handler = Qvui::FindDocEvent(printer_);
    const std::vector<BYTE> before = handler->DevmodeCopy();
    // 219 is one byte less than a DEVMODEW, and -1 is an error answer. Either must leave the
    // handler's copy as it was.
    for (int answer : {219, -1}) {
        render_.devmodeSizeAnswer = answer;
        handler->FetchRenderDevmode(false);
        EXPECT_EQ(handler->DevmodeCopy(), before) << answer;
    }
    // A size answer that differs from the DEVMODE's own sizes is not taken either.
    render_.devmodeSizeAnswer = static_cast<int>(render_.devmode.size()) - 4;
    handler->FetchRenderDevmode(false);
    EXPECT_EQ(handler->DevmodeCopy(), before);
}

TEST_F(DocumentEvents, KeptPrivatePartMovesWithTheNewCopy)
{
    ASSERT_EQ(CreateDc(), 1);
    Qvui::CDocEvent* handler = Qvui::FindDocEvent(printer_);
    handler->FetchRenderDevmode(false);
    ASSERT_NE(handler->OemDevmode(), nullptr);
    // The private part is compared by its offset, because taking a new DEVMODE may move the
    // handler's copy to another address.
    const size_t offset = handler->OemDevmode() - handler->DevmodeCopy().data();
    std::vector<BYTE> other = render_.devmode;
    reinterpret_cast<DEVMODEW*>(other.data())->dmCopies = 7;
    ASSERT_EQ(handler->TakeDevmode(reinterpret_cast<DEVMODEW*>(other.data()), true, other.size()), other.size());
    EXPECT_EQ(handler->OemDevmode(), handler->DevmodeCopy().data() + offset);
    // A copy whose private part is no larger than the core's leaves no pointer into the freed one.
    std::vector<BYTE> bare(render_.devmode.begin(), render_.devmode.begin() + sizeof(DEVMODEW) + 16);
    auto* dm = reinterpret_cast<DEVMODEW*>(bare.data());
    dm->dmDriverExtra = 16;
    const WORD core = 16;
    std::memcpy(bare.data() + sizeof(DEVMODEW) + 8, &core, 2);
    handler->TakeDevmode(dm, false, bare.size());
    EXPECT_EQ(handler->OemDevmode(), nullptr);
    // Malformed DEVMODEs are not taken.
    dm->dmSize = 400;
    EXPECT_EQ(handler->TakeDevmode(dm, false, bare.size()), 0u);
}

TEST_F(DocumentEvents, PostScriptTextGoesInChunksOfAtMost65535Bytes)
{
    struct Case {
        size_t length;
        std::vector<uint32_t> continuations;
        std::vector<size_t> lastBytes;
    };
    ASSERT_EQ(CreateDc(), 1);  // the Unidrv handler goes; a PostScript one is made by hand
    Qvui::CDocEventPS handler(printer_);
    handler.OnDocumentEvent(Qvui::kEventCreateDcPost, kDc, 0, nullptr, 0, nullptr, nullptr);
    struct Chunk {
        uint32_t continuation;
        std::string text;
    };
    // 65535 characters are the most that fit with a terminating zero in 65536 bytes. One more
    // character needs a second chunk, and an empty text still sends one.
    for (size_t length : {size_t{65535}, size_t{65536}, size_t{0}}) {
        render_.log.clear();
        std::vector<Chunk> chunks;
        class Capture : public RenderStandIn {
        public:
            std::vector<Chunk>* into;
            int Escape(HDC, uint32_t escape, uint32_t inSize, const void* in, uint32_t, void*) override
            {
                EXPECT_EQ(escape, Qvpf::kEscapeReserved);
                // The block has a fixed size however short the text is: 12 bytes of header plus
                // 65536 bytes of text area, 65548 in all.
                EXPECT_EQ(inSize, 65548u);
                const BYTE* b = static_cast<const BYTE*>(in);
                uint32_t c, size;
                std::memcpy(&c, b, 4);
                std::memcpy(&size, b + 4, 4);
                EXPECT_EQ(size, 0x10000u);
                // Counts up to the terminating zero but stops at the end of the text area. A chunk
                // without its zero would therefore count 65536 characters and fail the size checks
                // below.
                size_t n = 0;
                while (n < 65536 && b[12 + n]) ++n;
                into->push_back({c, std::string(reinterpret_cast<const char*>(b + 12), n)});
                return 1;
            }
        } capture;
        capture.into = &chunks;
        Qvui::SetDocEventDc(&capture);
        const std::string text(length, 'x');
        EXPECT_EQ(handler.SendDecorationText(105, text, 0), 1);
        // Must happen before capture goes out of scope at the end of this pass, since the
        // interface is held by pointer.
        Qvui::SetDocEventDc(&render_);
        if (length == 65535) {
            ASSERT_EQ(chunks.size(), 1u);
            EXPECT_EQ(chunks[0].continuation, 0u);
            EXPECT_EQ(chunks[0].text.size(), 65535u);
        } else if (length == 65536) {
            ASSERT_EQ(chunks.size(), 2u);
            EXPECT_EQ(chunks[0].continuation, 0u);
            // Continuation is 0 on the first chunk and 1 on the one that follows it; 65536
            // characters split into 65535 and 1.
            EXPECT_EQ(chunks[1].continuation, 1u);
            EXPECT_EQ(chunks[1].text, "x");
        } else {
            ASSERT_EQ(chunks.size(), 1u);
            EXPECT_EQ(chunks[0].continuation, 0u);
            EXPECT_TRUE(chunks[0].text.empty());
        }
    }
}

// Decorations still due at the end of the document need a page to be drawn on, so ENDDOC opens one
// itself. Escape 0x5044 is sent with 1 just after that page starts and with 0 once it has ended.
TEST_F(DocumentEvents, EndDocDrawsDueDecorationsOnOneExtraPage)
{
    render_.devmode = JobDevmode({{"wmName", "Draft"}});
    StartJob();
    // Drops the calls made while starting the job, so that the list below holds only what ENDDOC
    // causes.
    render_.log.clear();
    render_.page.sheetDecorationDue = 1;
    render_.page.headerFooterDue = 1;
    Send(Qvui::kEventEndDoc);
    std::vector<std::string> pages;
    // Keeps page calls and the two escapes whose order matters; rfind with position 0 is a prefix
    // test, so "5044:1" and "5044:0" both match.
    for (const std::string& call : render_.log)
        if (call == "StartPage" || call == "EndPage" || call.rfind("5044", 0) == 0 || call.rfind("5003", 0) == 0)
            pages.push_back(call);
    EXPECT_EQ(pages, (std::vector<std::string>{"StartPage", "5044:1", "5003:1", "5003:0", "EndPage", "5044:0"}));
}

TEST(EscapeStream, RecordsArePaddedAndReadBack)
{
    Qvpf::CRenderSendData none;
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;
    // A stream without records yields size 0 and no framing, so an empty stream can be told from
    // one that has to be sent.
    EXPECT_EQ(none.GetBuffer(&size, &bytes), 0u);

    Qvpf::CRenderSendData stream;
    // A record of length 0 is not added, whatever its data pointer holds.
    EXPECT_EQ(stream.AddRecord(0x2001, 0, "x"), 0u);
    EXPECT_EQ(stream.AddRecord(0x2001, 5, "abcde"), 5u);
    // 44 bytes are an opening record of 8 + 12, the text record of 8 + 8 and a closing record of
    // 8. The five characters are padded to eight, but the length field keeps 5, which is how the
    // reader drops the padding.
    ASSERT_EQ(stream.GetBuffer(&size, &bytes), 44u);
    const std::vector<BYTE> expected = {0xFE, 0xFF, 0xFF, 0xFF, 12, 0,    0,    0,    0,    0,    1, 0, 1, 0,   0,
                                        0,    16,   0,    0,    0,  0x01, 0x20, 0,    0,    5,    0, 0, 0, 'a', 'b',
                                        'c',  'd',  'e',  0,    0,  0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), expected);
    std::vector<Qvrend::EscapeStreamRecord> records;
    ASSERT_TRUE(Qvrend::WalkEscapeStream(bytes, size, &records));
    // The walk reports the one added record; the opening and closing records are framing and are
    // not returned.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data), records[0].length), "abcde");
}

// Runs the same fixture as if inside the 64-bit proxy host for 32-bit applications. The command
// line is set before a job starts, because the choice between escape, file and carrier depends on
// it.
class ProxyHostRoutes : public DocumentEvents {
protected:
    void SetUp() override
    {
        DocumentEvents::SetUp();
        qvp::SetSetting("process.command-line", "C:\\Windows\\splwow64.exe 8192");
    }
};

TEST_F(ProxyHostRoutes, LocalPrinterGetsAPrivateHandOverFile)
{
    const auto [start, post] = StartJob();
    EXPECT_EQ(post, 1);
    EXPECT_TRUE(render_.streams.empty());
    Qvpf::CJobInfoFileName maker;
    // The file name is derived from the job record, so building the key from the same record lets
    // the test find the file that the handler wrote.
    maker.BuildKey(*reinterpret_cast<const JOB_INFO_1W*>(render_.job.data()));
    std::u16string name;
    ASSERT_EQ(maker.MakeName(&name), S_OK);
    const std::string path = qvp::MapPath(Qvpf::JobInfoFolder() + name);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path would fail the regular-file
    // check instead of passing as its target.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner may read or write the file, since it holds the job's records.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Has the same records as the escape route, less 0x2009, because this test sets no owner
    // block.
    EXPECT_EQ(RecordIds(file), (std::vector<uint32_t>{0x1002, 0x2001, 0x2004, 0x2008}));
}

TEST_F(ProxyHostRoutes, SharedNetworkPrinterWithDespoolingUsesACarrierJob)
{
    // The carrier route needs both attributes as well as the despooling setting written below. The
    // previous test has neither and gets a file.
    render_.attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    const DWORD one = 1;
    ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData", u"EMFDespoolingSetting", REG_DWORD,
                                reinterpret_cast<const BYTE*>(&one), sizeof one),
              static_cast<DWORD>(ERROR_SUCCESS));
    const auto [start, post] = StartJob();
    EXPECT_EQ(post, 1);
    // The order matters: the carrier's job gets its priority before any data, the hand-over name
    // is opened before the stream it names, and page, document and DC are closed in turn.
    EXPECT_EQ(render_.carrier, (std::vector<std::string>{"CreateDC", "StartDoc", "StartPage", "SetJob:77:99", "QPDn",
                                                         "QPDj", "EndPage", "EndDoc", "DeleteDC"}));
    EXPECT_TRUE(Qvpf::IsJobInfoFileName(render_.openedName));
    // The carrier's DEVMODE reads as a carrier's.
    auto* carrier = reinterpret_cast<DEVMODEW*>(render_.carrierDevmode.data());
    const auto part = Qvpf::FindOEMDevmode(carrier, render_.carrierDevmode.size(), Qvpf::CoreKind::Unidrv);
    ASSERT_TRUE(part);
    Qvpf::CDMLiteAccess access(printer_, description_, carrier, part->data, nullptr, Qvpf::CoreKind::Unidrv,
                               part->size);
    // The item tables have to be loaded before a feature can be read by name.
    ASSERT_TRUE(access.LoadItemTables(false));
    int32_t type = 0;
    ASSERT_EQ(access.GetFeatureValueInt("DocEventCreateJobType", &type), S_OK);
    EXPECT_EQ(type, 1);

    // When neither the file nor the carrier delivers, the job does not start without its records.
    render_.carrier.clear();
    // The carrier's 'QPDj' now answers 0, so the records cannot be delivered, and STARTDOCPOST
    // reports -1 instead of 1.
    render_.streamAnswer = 0;
    EXPECT_EQ(StartJob().second, -1);
}

TEST_F(ProxyHostRoutes, OutsideTheProxyHostTheStreamGoesByEscape)
{
    // Replaces the command line set by SetUp before the job starts; with another program as host,
    // the records go through 'QPDj' on the job's own DC.
    qvp::SetSetting("process.command-line", "C:\\app\\print.exe");
    StartJob();
    EXPECT_EQ(render_.streams.size(), 1u);
    EXPECT_TRUE(render_.carrier.empty());
}

class DocPropFiles : public qvtest::SampleManagerTest {
protected:
    // The key lies under the current user's root for this printer, and its value names are the
    // full paths of saved files.
    std::u16string Key()
    {
        std::u16string root;
        EXPECT_TRUE(Qvpf::GetUserRegistryRoot(printer_, &root));
        return root + u"\\TempFile";
    }
    // Maps each value name to the size of its data. A key that does not exist gives an empty map,
    // the same as a key without values.
    std::map<std::u16string, DWORD> Values()
    {
        std::map<std::u16string, DWORD> values;
        HKEY hk = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Key().c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) return values;
        for (DWORD i = 0;; ++i) {
            WCHAR name[300];
            // Set anew on every pass, because RegEnumValueW overwrites the length with that of the
            // name it returned, which would be too small a limit for a longer name.
            DWORD length = 300, size = 0;
            if (RegEnumValueW(hk, i, name, &length, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
            values[std::u16string(name, length)] = size;
        }
        RegCloseKey(hk);
        return values;
    }
    // Moves the file's last-write time back so that the age limit can be tested without waiting;
    // creation and access times are left alone.
    void Age(const std::u16string& path, int days)
    {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        // File times count units of 100 ns, so a day is 24 * 3600 * 10,000,000 = 864,000,000,000
        // of them.
        t.QuadPart -= static_cast<ULONGLONG>(days) * 864000000000ULL;
        FILETIME then{t.LowPart, t.HighPart};
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
        // The file was opened without sharing, so a handle left open would keep the later clean-up
        // from opening or deleting it.
        CloseHandle(file);
    }
};

// Covers both sides of the age limit and the rule that clean-up deletes only its own files. The
// registry carries the state between CDocPropFile objects, so separate temporaries can save and
// clean up.
TEST_F(DocPropFiles, SavedFilesGoOnceOldAndOwnerless)
{
    std::u16string young, old;
    // Without a window the owner counts as gone at once.
    ASSERT_TRUE(Qvui::CDocPropFile(printer_).Save(&young, nullptr));
    ASSERT_TRUE(Qvui::CDocPropFile(printer_).Save(&old, nullptr));
    for (const std::u16string* path : {&young, &old}) {
        const size_t slash = path->rfind(u'\\');
        EXPECT_EQ(path->substr(slash + 1, 2), u"qv");
        EXPECT_EQ(path->substr(path->size() - 4), u".tmp");
    }
    // Each saved file is registered under its full path with 16 bytes of data.
    EXPECT_EQ(Values().at(young), 16u);
    // Four and six days lie on either side of the limit. Both files count as ownerless, so age
    // alone decides which one goes.
    Age(young, 4);
    Age(old, 6);
    // A value naming a file elsewhere is forgotten; the file stays.
    const std::u16string elsewhere = u"C:\\keep.txt";
    std::ofstream(qvp::MapPath(elsewhere)) << "keep";
    HKEY hk = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hk, nullptr),
              ERROR_SUCCESS);
    // Two 64-bit values make the same 16 bytes that Save writes, so the entry has the expected
    // size and it is the path that sets it apart.
    const uint64_t data[2] = {0, 0};
    RegSetValueExW(hk, elsewhere.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data), sizeof data);
    RegCloseKey(hk);

    Qvui::CDocPropFile(printer_).CleanUp();
    EXPECT_TRUE(PathFileExistsW(young.c_str()));
    EXPECT_FALSE(PathFileExistsW(old.c_str()));
    // The file outside the folder must survive although its value is removed below; otherwise a
    // stray registry value could delete an unrelated file.
    EXPECT_TRUE(PathFileExistsW(elsewhere.c_str()));
    const auto values = Values();
    EXPECT_EQ(values.count(young), 1u);
    EXPECT_EQ(values.count(old), 0u);
    EXPECT_EQ(values.count(elsewhere), 0u);
}

}  // namespace doc_events_test
