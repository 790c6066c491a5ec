/*
 * Checks the output stream that carries page-description bytes from the render side to a printer,
 * a file or both. Small writes collect in the stream's buffer, and a flush, an overflow, a change
 * of target or a close sends them on, so the tests compare return values and fill counts first and
 * the delivered bytes afterwards. The fixture gives each test a fresh stream and helpers that
 * start and end a real spooler job. Failures are provoked with file size limits, scripted message
 * box answers, printer handles without a document and a port whose folder is missing.
 */
#include "render/stream/PdlOutputStream.h"

#include <iterator>

#include "qvplatform/MessageBoxes.h"
#include "render/pdev/RenderPdev.h"
#include "render/stream/OutputFiles.h"
#include "support/FileSizeLimit.h"
#include "support/SpoolerFixture.h"

namespace qvtest {
namespace {

using namespace Qvrend;

// Since 13 is odd, i * 13 runs through all 256 byte values before it repeats; i / 256 then shifts
// each further block by one, so a lost, doubled or swapped piece shows up. With seed 3, byte 0 is
// 3, while byte 1,000,000, where the second printer piece starts, is 133.
std::string StreamTestBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + seed + i / 256) & 0xFF);
    return s;
}

// Binary mode keeps every byte as written. A file that cannot be opened reads as an empty string.
std::string StreamTestReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PdlOutputStreamTest : public SpoolerTest {
protected:
    void SetUp() override
    {
        SpoolerTest::SetUp();
        PdlInitStream(&stream_, nullptr);
        qvp::ClearMessageBoxLog();
    }
    void TearDown() override
    {
        // The answers and the answerer are set through free functions and would outlast the test.
        // An answerer may also hold a reference to a local of the test body, which is gone by now.
        qvp::SetMessageBoxAnswers({});
        qvp::SetMessageBoxAnswerer({});
        // Reached with an open file when a failed ASSERT ends a test early. PdlCloseOutputFile
        // sets the handle to INVALID_HANDLE_VALUE, so a file closed in the normal way is not
        // closed twice.
        if (stream_.outputFile != INVALID_HANDLE_VALUE) CloseHandle(stream_.outputFile);
        SpoolerTest::TearDown();
    }
    // A handle with a RAW document and its page started, as the core hands the render side one.
    HANDLE StartJob()
    {
        HANDLE h = Open(PRINTER_ACCESS_USE);
        DOC_INFO_1W doc{const_cast<LPWSTR>(u"Stream test"), nullptr, const_cast<LPWSTR>(u"RAW")};
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a function
        // without a result.
        EXPECT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << GetLastError();
        EXPECT_TRUE(StartPagePrinter(h));
        return h;
    }
    // Ends the job and answers what reached the printer's port.
    std::string EndJob(HANDLE h)
    {
        EXPECT_TRUE(EndPagePrinter(h));
        EXPECT_TRUE(EndDocPrinter(h));
        ClosePrinter(h);
        return StreamTestReadFile(qvp::MapPath(u"C:\\out.prn"));
    }
    // Compares long byte strings without printing them whole.
    static void ExpectSameBytes(const std::string& got, const std::string& want)
    {
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want) << "first difference at "
                                 << (std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
                                     got.begin());
    }
    // Only the first fillCount bytes of the buffer count. The explicit length also keeps zero
    // bytes in the result.
    std::string Buffered() const
    {
        return std::string(reinterpret_cast<const char*>(stream_.buffer), stream_.fillCount);
    }
    PdlOutputStream stream_{};
};

TEST_F(PdlOutputStreamTest, BufferDeliversFullBuffersAndOverflowingItemsDirectly)
{
    HANDLE h = StartJob();
    stream_.printerHandle = h;
    stream_.outputMode = kPdlModePrinter;
    std::string expected = StreamTestBytes(kPdlBufferSize, 1);
    // Taken after StartJob, so the calls that open the job are not counted.
    uint64_t calls = qvp::SpoolerHandleCallCount();
    for (char c : expected) ASSERT_EQ(PdlWriteByte(&stream_, static_cast<uint8_t>(c)), 0);
    // 2,048 bytes fill the buffer; nothing has gone to the spooler.
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls);
    EXPECT_EQ(stream_.fillCount, kPdlBufferSize);
    // The 2,049th byte: the full buffer in one write, then the byte alone.
    ASSERT_EQ(PdlWriteByte(&stream_, 0xAB), 0);
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls + 2);
    EXPECT_EQ(stream_.fillCount, 0u);
    expected += '\xAB';
    // A 3,000-byte block into the empty buffer: an empty flush, then one write of the block.
    std::string block = StreamTestBytes(3000, 2);
    ASSERT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), 3000);
    // One more call, not two: flushing the empty buffer does not reach the spooler.
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls + 3);
    EXPECT_EQ(stream_.fillCount, 0u);
    expected += block;
    // These two bytes stay in the buffer, so they reach the port only if PdlCloseStream flushes
    // it.
    ASSERT_EQ(PdlWriteU16(&stream_, 0x4541), 0);
    expected += "EA";
    EXPECT_EQ(PdlCloseStream(&stream_), 0);
    EXPECT_EQ(stream_.outputMode, kPdlModeClosed);
    // The stream lets go of the handle without closing it; EndJob still needs it to end the page
    // and the document.
    EXPECT_EQ(stream_.printerHandle, nullptr);
    ExpectSameBytes(EndJob(h), expected);
}

TEST_F(PdlOutputStreamTest, EmittersEncodeMostSignificantByteFirst)
{
    struct Case {
        const char* what;
        std::function<int(PdlOutputStream*)> write;
        // Expected bytes that contain a zero are built with an explicit length, as a plain literal
        // would stop at the first zero.
        std::string bytes;
    };
    // In a varint's first byte, bit 7 says that more bytes follow, bit 6 is the sign and the low
    // six bits are magnitude; later bytes carry seven bits each, highest group first. So 10000 =
    // 78 * 128 + 16 becomes 80 CE 10, with an empty first group because 78 needs seven bits. The
    // cases sit on both sides of each length limit: 63, 8191, 1048575 and 134217727. INT32_MIN has
    // the magnitude 2^31, which a signed 32-bit value cannot hold. The u16 and u24 cases show that
    // higher bits are dropped.
    const Case cases[] = {
        {"varint 0", [](auto* s) { return PdlWriteVarInt(s, 0); }, std::string(1, '\x00')},
        {"varint 5", [](auto* s) { return PdlWriteVarInt(s, 5); }, "\x05"},
        {"varint -5", [](auto* s) { return PdlWriteVarInt(s, -5); }, "\x45"},
        {"varint -1", [](auto* s) { return PdlWriteVarInt(s, -1); }, "\x41"},
        {"varint 63", [](auto* s) { return PdlWriteVarInt(s, 63); }, "\x3F"},
        {"varint 64", [](auto* s) { return PdlWriteVarInt(s, 64); }, "\x80\x40"},
        {"varint -64", [](auto* s) { return PdlWriteVarInt(s, -64); }, "\xC0\x40"},
        {"varint 100", [](auto* s) { return PdlWriteVarInt(s, 100); }, "\x80\x64"},
        {"varint -100", [](auto* s) { return PdlWriteVarInt(s, -100); }, "\xC0\x64"},
        {"varint 8191", [](auto* s) { return PdlWriteVarInt(s, 8191); }, "\xBF\x7F"},
        {"varint 8192", [](auto* s) { return PdlWriteVarInt(s, 8192); }, std::string("\x80\xC0\x00", 3)},
        {"varint 10000", [](auto* s) { return PdlWriteVarInt(s, 10000); }, "\x80\xCE\x10"},
        {"varint 1048575", [](auto* s) { return PdlWriteVarInt(s, 1048575); }, "\xBF\xFF\x7F"},
        {"varint 1048576", [](auto* s) { return PdlWriteVarInt(s, 1048576); }, std::string("\x80\xC0\x80\x00", 4)},
        {"varint 134217727", [](auto* s) { return PdlWriteVarInt(s, 134217727); }, "\xBF\xFF\xFF\x7F"},
        {"varint 134217728", [](auto* s) { return PdlWriteVarInt(s, 134217728); },
         std::string("\x80\xC0\x80\x80\x00", 5)},
        {"varint max", [](auto* s) { return PdlWriteVarInt(s, INT32_MAX); }, "\x87\xFF\xFF\xFF\x7F"},
        {"varint min", [](auto* s) { return PdlWriteVarInt(s, INT32_MIN); }, std::string("\xC8\x80\x80\x80\x00", 5)},
        {"u16", [](auto* s) { return PdlWriteU16(s, 0x12345541); }, "\x55\x41"},
        {"u24", [](auto* s) { return PdlWriteU24(s, 0xFF123456); }, "\x12\x34\x56"},
        {"u32", [](auto* s) { return PdlWriteU32(s, 0xDEADBEEF); }, "\xDE\xAD\xBE\xEF"},
        {"float 1", [](auto* s) { return PdlWriteFloat(s, 1.0f); }, std::string("\x3F\x80\x00\x00", 4)},
        {"float -2.5", [](auto* s) { return PdlWriteFloat(s, -2.5f); }, std::string("\xC0\x20\x00\x00", 4)},
    };
    // No printer handle is needed: the longest item is five bytes and the fill count is reset
    // before each case, so nothing overflows to the spooler.
    stream_.outputMode = kPdlModePrinter;
    for (const auto& c : cases) {
        stream_.fillCount = 0;
        EXPECT_EQ(c.write(&stream_), 0) << c.what;
        EXPECT_EQ(Buffered(), c.bytes) << c.what;
    }

    // A closed or missing stream takes nothing; an empty block is no write at all.
    stream_.fillCount = 0;
    EXPECT_EQ(PdlWriteBytes(&stream_, 0, nullptr), 0);
    EXPECT_EQ(PdlWriteBytes(&stream_, 4, nullptr), -1);
    EXPECT_EQ(PdlWriteU32(nullptr, 1), -1);
    EXPECT_EQ(PdlFlush(nullptr), -1);
    stream_.outputMode = kPdlModeClosed;
    EXPECT_EQ(PdlWriteByte(&stream_, 1), -1);
    EXPECT_EQ(PdlFlush(&stream_), -1);
    EXPECT_EQ(stream_.fillCount, 0u);
    // A refused mode number leaves the current mode in place.
    EXPECT_EQ(PdlSetOutputMode(&stream_, 6), -1);
    EXPECT_EQ(stream_.outputMode, kPdlModeClosed);
}

TEST_F(PdlOutputStreamTest, ChunkedPrinterWriteCutsAtOneMillionBytes)
{
    HANDLE h = StartJob();
    std::string data = StreamTestBytes(2500000, 3);
    uint64_t calls = qvp::SpoolerHandleCallCount();
    DWORD written = 0;
    EXPECT_TRUE(WritePrinterChunked(h, data.data(), static_cast<DWORD>(data.size()), &written));
    EXPECT_EQ(written, 2500000u);
    EXPECT_EQ(qvp::SpoolerHandleCallCount(), calls + 3);  // 1,000,000, 1,000,000 and 500,000
    ExpectSameBytes(EndJob(h), data);

    // A handle with no document refuses the first piece: nothing counts as written.
    HANDLE idle = Open(PRINTER_ACCESS_USE);
    // written still holds 2,500,000 from the call above, so the zero below proves that a failing
    // call resets it.
    EXPECT_FALSE(WritePrinterChunked(idle, data.data(), static_cast<DWORD>(data.size()), &written));
    EXPECT_EQ(written, 0u);
    ClosePrinter(idle);
}

TEST_F(PdlOutputStreamTest, PrinterAndFileModeWritesBothInOrder)
{
    HANDLE h = StartJob();
    stream_.printerHandle = h;
    stream_.outputMode = kPdlModePrinter;
    ASSERT_EQ(PdlWriteBytes(&stream_, 4, "head"), 4);
    // Opening the file must first flush "head" to the printer. Otherwise those bytes would end up
    // in form.bin, which is expected to begin with "form".
    ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\form.bin"), 0);
    EXPECT_EQ(stream_.outputMode, kPdlModeFile);
    // Opening a file selects file-only output, so sending to the printer as well has to be asked
    // for separately.
    ASSERT_EQ(PdlSetOutputMode(&stream_, kPdlModePrinterAndFile), 0);
    std::string block = StreamTestBytes(3000, 4);
    ASSERT_EQ(PdlWriteBytes(&stream_, 4, "form"), 4);
    ASSERT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), 3000);  // direct, to both
    ASSERT_EQ(PdlWriteBytes(&stream_, 3, "end"), 3);
    // Closing flushes "end" to both targets before the mode falls back to the printer; "tail"
    // therefore reaches the printer alone.
    ASSERT_EQ(PdlCloseOutputFile(&stream_), 0);
    EXPECT_EQ(stream_.outputMode, kPdlModePrinter);
    EXPECT_EQ(stream_.outputFile, INVALID_HANDLE_VALUE);
    ASSERT_EQ(PdlWriteBytes(&stream_, 4, "tail"), 4);
    EXPECT_EQ(PdlCloseStream(&stream_), 0);
    ExpectSameBytes(EndJob(h), "headform" + block + "endtail");
    ExpectSameBytes(StreamTestReadFile(qvp::MapPath(u"C:\\form.bin")), "form" + block + "end");

    // A printer that refuses the bytes does not keep them from the file; the buffer is emptied.
    HANDLE idle = Open(PRINTER_ACCESS_USE);
    PdlInitStream(&stream_, nullptr);
    stream_.printerHandle = idle;
    stream_.outputMode = kPdlModePrinter;
    ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\copy.bin"), 0);
    ASSERT_EQ(PdlSetOutputMode(&stream_, kPdlModePrinterAndFile), 0);
    // Succeeds because the bytes are only buffered; the printer's refusal comes to light at the
    // flush.
    ASSERT_EQ(PdlWriteBytes(&stream_, 5, "bytes"), 5);
    EXPECT_EQ(PdlFlush(&stream_), -1);
    EXPECT_EQ(stream_.fillCount, 0u);
    // The failed flush emptied the buffer, so closing has nothing left to send and succeeds.
    EXPECT_EQ(PdlCloseStream(&stream_), 0);
    EXPECT_EQ(StreamTestReadFile(qvp::MapPath(u"C:\\copy.bin")), "bytes");
    ClosePrinter(idle);

    // A file that cannot be made leaves the mode as it was and no file.
    PdlInitStream(&stream_, nullptr);
    stream_.outputMode = kPdlModePrinter;
    EXPECT_EQ(PdlOpenOutputFile(&stream_, u"C:\\no such folder\\x.bin"), -1);
    EXPECT_EQ(stream_.outputMode, kPdlModePrinter);
    EXPECT_EQ(stream_.outputFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PdlCloseOutputFile(&stream_), -1);
}

TEST_F(PdlOutputStreamTest, ShortFileWriteGoesOnWithTheRestAfterOk)
{
    ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\short.bin"), 0);
    std::string first = StreamTestBytes(kPdlBufferSize, 5);
    std::string block = StreamTestBytes(3000, 6);
    {
        FileSizeLimit limit(1000);
        // The user frees space, then answers OK.
        qvp::SetMessageBoxAnswerer([&](const qvp::MessageBoxRecord&) {
            // The limit has to go before OK is returned, or the retry would fail again and bring
            // up another box.
            limit.Lift();
            return qvp::MessageBoxAnswer{IDOK};
        });
        // A flush of a full buffer: 1,000 bytes fit, the rest follows after the box.
        ASSERT_EQ(PdlWriteBytes(&stream_, kPdlBufferSize, first.data()), static_cast<int>(kPdlBufferSize));
        EXPECT_EQ(PdlFlush(&stream_), 0);
        ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
        // A direct write of a block that does not fit the buffer.
        limit.Set(kPdlBufferSize + 500);
        EXPECT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), 3000);
        EXPECT_EQ(qvp::MessageBoxLog().size(), 2u);
    }
    auto box = qvp::MessageBoxLog().front();
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
    EXPECT_EQ(box.answer.button, IDOK);
    ASSERT_EQ(PdlCloseOutputFile(&stream_), 0);
    // Every byte once, in order.
    ExpectSameBytes(StreamTestReadFile(qvp::MapPath(u"C:\\short.bin")), first + block);
}

TEST_F(PdlOutputStreamTest, FailingFileWriteFailsWithCancelAndAfterBoundedRetries)
{
    ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\full.bin"), 0);
    {
        FileSizeLimit limit(0);
        // No one to answer: taken as Cancel without a box; the buffer is emptied.
        ASSERT_EQ(PdlWriteBytes(&stream_, 3, "one"), 3);
        EXPECT_EQ(PdlFlush(&stream_), -1);
        EXPECT_EQ(stream_.fillCount, 0u);
        EXPECT_TRUE(qvp::MessageBoxLog().empty());
        // A scripted Cancel, for a direct write too.
        qvp::SetMessageBoxAnswers({{IDCANCEL}});
        std::string block = StreamTestBytes(3000, 7);
        EXPECT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), -1);
        ASSERT_EQ(qvp::MessageBoxLog().size(), 1u);
        EXPECT_EQ(qvp::MessageBoxLog()[0].answer.button, IDCANCEL);
        // OK for ever: the write still ends.
        qvp::ClearMessageBoxLog();
        qvp::SetMessageBoxAnswerer([](const qvp::MessageBoxRecord&) { return qvp::MessageBoxAnswer{IDOK}; });
        ASSERT_EQ(PdlWriteBytes(&stream_, 3, "two"), 3);
        EXPECT_EQ(PdlFlush(&stream_), -1);
        // Each retry shows one box, so the number of boxes equals the retry limit. Without that
        // limit, a disk that stays full and a steady OK would loop without end.
        EXPECT_EQ(qvp::MessageBoxLog().size(), static_cast<size_t>(kPdlMaxWriteRetries));
    }
    // Later writes try again.
    ASSERT_EQ(PdlWriteBytes(&stream_, 5, "three"), 5);
    EXPECT_EQ(PdlCloseOutputFile(&stream_), 0);
    EXPECT_EQ(StreamTestReadFile(qvp::MapPath(u"C:\\full.bin")), "three");
}

TEST_F(PdlOutputStreamTest, WriteFailureBoxTakesItsTextsFromTheModelsStrings)
{
    std::filesystem::create_directories(Root() + "/drive_c/drv");
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/models/qvsample/qvsample_res.json",
                               Root() + "/drive_c/drv/qvsample_res.dll");
    // The bundle's picture files lie beside it.
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/models/qvsample/customform_shared.bmp",
                               Root() + "/drive_c/drv/customform_shared.bmp");
    HMODULE strings = LoadLibraryExW(u"C:\\drv\\qvsample_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    // Replaces the stream from SetUp, which was given no string module.
    PdlInitStream(&stream_, strings);
    stream_.messageId = kPdlFormFolderWriteFailureTextId;
    ASSERT_EQ(PdlOpenOutputFile(&stream_, u"C:\\form.bin"), 0);
    {
        FileSizeLimit limit(0);
        // One answer for the flush and one for the direct write, so that both paths are seen to
        // show the same texts.
        qvp::SetMessageBoxAnswers({{IDCANCEL}, {IDCANCEL}});
        ASSERT_EQ(PdlWriteByte(&stream_, 1), 0);
        EXPECT_EQ(PdlFlush(&stream_), -1);
        std::string block = StreamTestBytes(3000, 8);
        EXPECT_EQ(PdlWriteBytes(&stream_, 3000, block.data()), -1);
    }
    auto boxes = qvp::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, u"Write Error");
        EXPECT_EQ(box.text,
                  u"The form could not be saved to the form folder. Make room on the disk and choose OK to "
                  u"try again, or Cancel to stop.");
    }
    EXPECT_EQ(PdlCloseOutputFile(&stream_), 0);
    EXPECT_TRUE(StreamTestReadFile(qvp::MapPath(u"C:\\form.bin")).empty());
    // Freed last, after the final stream call that might want its strings.
    FreeLibrary(strings);
}

TEST_F(PdlOutputStreamTest, SeparateRawJobsOpenAndEndOnTheSamePrinter)
{
    // Has to come before StartJob, so that the application's job is the first and goes to C:\job;
    // the separate job, as the second, goes to C:\job.2.
    qvp::RedirectJobs(kPrinter, u"C:\\job");
    HANDLE own = StartJob();  // the application's job: the first one
    RenderPdev* pdev = CreateRenderPdev(own, nullptr);
    ASSERT_NE(pdev, nullptr);
    // The pdev only borrows the stream, which belongs to the fixture and is used again in TearDown
    // after the pdev is freed.
    pdev->dataStream = &stream_;

    ASSERT_EQ(PdlOpenPrinterOutput(pdev, own), 0);
    ASSERT_EQ(PdlWriteBytes(&stream_, 3, "own"), 3);
    // A separate job takes the bytes after the waiting ones went to the application's job.
    ASSERT_EQ(PdlSetPrinterOutput(pdev, own, u"Separate"), 0);
    HANDLE separate = stream_.printerHandle;
    EXPECT_NE(separate, own);
    ASSERT_EQ(PdlWriteBytes(&stream_, 8, "separate"), 8);
    EXPECT_EQ(PdlEndPrinterOutput(pdev), 0);
    EXPECT_EQ(stream_.printerHandle, nullptr);
    EXPECT_EQ(stream_.outputMode, kPdlModeClosed);
    EXPECT_EQ(StreamTestReadFile(qvp::MapPath(u"C:\\job.2")), "separate");

    // On the job's own handle the application's document goes on.
    ASSERT_EQ(PdlOpenPrinterOutput(pdev, own), 0);
    ASSERT_EQ(PdlWriteBytes(&stream_, 4, "more"), 4);
    // Ending output on the application's own handle leaves its page and document open, which is
    // why both can still be ended below.
    EXPECT_EQ(PdlEndPrinterOutput(pdev), 0);
    EXPECT_TRUE(EndPagePrinter(own));
    EXPECT_TRUE(EndDocPrinter(own));
    EXPECT_EQ(StreamTestReadFile(qvp::MapPath(u"C:\\job")), "ownmore");

    // Only while the job's output has begun do raw bytes go in.
    ASSERT_EQ(PdlOpenPrinterOutput(pdev, own), 0);
    EXPECT_EQ(PdlWriteIfRecording(pdev, 3, "raw"), -1);
    pdev->jobFlags |= kJobOutputBegun;
    EXPECT_EQ(PdlWriteIfRecording(pdev, 3, "raw"), 3);
    EXPECT_EQ(Buffered(), "raw");
    // Drops the waiting "raw": the application's document has already ended, so nothing more may
    // be sent to that handle.
    stream_.fillCount = 0;
    EXPECT_EQ(PdlOpenPrinterOutput(pdev, nullptr), -1);
    EXPECT_EQ(stream_.outputMode, kPdlModeClosed);
    qvp::EndJobRedirection(kPrinter);
    FreeRenderPdev(pdev);
    ClosePrinter(own);
}

TEST_F(PdlOutputStreamTest, RawJobThatCannotStartIsAFailureAndWritesNothing)
{
    // The port's folder is missing, so no document can start on this printer.
    AddPrinter(u"Broken", "C:\\missing\\out.prn");
    HANDLE broken = Open(PRINTER_ACCESS_USE, u"Broken");
    RenderPdev* pdev = CreateRenderPdev(broken, nullptr);
    ASSERT_NE(pdev, nullptr);
    pdev->dataStream = &stream_;
    // The cast gives both list elements the type HANDLE; with a bare nullptr the list's type could
    // not be deduced.
    for (HANDLE printer : {broken, static_cast<HANDLE>(nullptr)}) {
        // Opening output on the handle starts no document, so it succeeds even for this printer.
        // Doing it on each pass puts the stream in an open state, so the closed mode checked below
        // is the result of the failed switch.
        ASSERT_EQ(PdlOpenPrinterOutput(pdev, broken), 0);
        EXPECT_EQ(OpenPrinterRawJob(printer, u"Doc"), nullptr);
        EXPECT_EQ(PdlSetPrinterOutput(pdev, printer, u"Doc"), -1);
        EXPECT_EQ(stream_.printerHandle, nullptr);
        EXPECT_EQ(stream_.outputMode, kPdlModeClosed);
        EXPECT_EQ(PdlWriteByte(&stream_, 1), -1);
    }
    FreeRenderPdev(pdev);
    ClosePrinter(broken);
}

}  // namespace
}  // namespace qvtest
