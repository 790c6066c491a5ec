// The private escapes of the document events and the job hand-over file, sent through the print core's escape
// route to the sample printer's rendering plug-in, as an application's document events send them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/jcl/JobInfoFileName.h"
#include "framework/model/IDeviceModelMgr.h"
#include "qvplatform/Platform.h"
#include "qvplatform/PrintDevice.h"
#include "render/escape/EscapeStream.h"
#include "render/escape/HandOverFile.h"
#include "render/job/DocumentFlow.h"
#include "render/pdev/OemPDEV.h"
#include "support/SamplePrinter.h"
#include "win/printoem.h"
#include "windows.h"

namespace {

constexpr ULONG kQPDj = 0x5150446A, kQPDl = 0x5150446C, kQPDm = 0x5150446D, kQPDn = 0x5150446E, kQPDo = 0x5150446F;
constexpr ULONG kEscFailed = 0xFFFFFFFF;

void PutLe32(std::vector<BYTE>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// An escape record stream as the document events write it: header, records padded to 4, end record.
struct StreamRecord {
    uint32_t id;
    std::vector<BYTE> data;
};
std::vector<BYTE> EscStream(const std::vector<StreamRecord>& records)
{
    std::vector<BYTE> s;
    PutLe32(&s, 0xFFFFFFFE);
    PutLe32(&s, 12);
    PutLe32(&s, 0x10000);
    PutLe32(&s, static_cast<uint32_t>(records.size()));
    PutLe32(&s, 0);
    for (const StreamRecord& r : records) {
        PutLe32(&s, r.id);
        PutLe32(&s, static_cast<uint32_t>(r.data.size()));
        s.insert(s.end(), r.data.begin(), r.data.end());
        while (s.size() % 4) s.push_back(0);
    }
    PutLe32(&s, 0xFFFFFFFF);
    PutLe32(&s, 0);
    return s;
}

std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

class PrivateEscapes : public qvtest::SamplePrinterTest {
protected:
    void SetUp() override
    {
        SamplePrinterTest::SetUp();
        // One submission time for every job: two jobs of one test get the same hand-over key.
        qvp::SetSetting("clock.fixed", "2026-03-01T10:20:30Z");
    }

    std::unique_ptr<qvp::PrintDevice> Open()
    {
        qvp::PrintDeviceOptions options;
        options.printer = u"QV Sample";
        options.spool = true;
        options.outputFile = u"C:\\job.out";
        std::string error;
        auto device = qvp::PrintDevice::Open(options, &error);
        EXPECT_NE(device, nullptr) << error;
        return device;
    }
    static Qvrend::COemPDEVUni* Oem(qvp::PrintDevice& d)
    {
        return static_cast<Qvrend::COemPDEVUni*>(d.DevObj()->pdevOEM);
    }
    static ULONG Esc(qvp::PrintDevice& d, ULONG code, const std::vector<BYTE>& in, std::vector<BYTE>* out = nullptr)
    {
        return d.Escape(code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(),
                        out ? static_cast<ULONG>(out->size()) : 0, out && !out->empty() ? out->data() : nullptr);
    }
    static std::vector<BYTE> Words(uint32_t a, uint32_t b)
    {
        std::vector<BYTE> v;
        PutLe32(&v, a);
        PutLe32(&v, b);
        return v;
    }
    static std::string ColorMode(qvp::PrintDevice& d)
    {
        std::string option;
        Oem(d)->GetDataManager()->GetOption("ColorMode", &option);
        return option;
    }
    // The hand-over file name of the device's current job, from its spooler record.
    static std::u16string HandOverName(qvp::PrintDevice& d)
    {
        DWORD needed = 0;
        GetJobW(d.DevObj()->hPrinter, d.JobId(), 1, nullptr, 0, &needed);
        std::vector<BYTE> record(needed);
        EXPECT_TRUE(GetJobW(d.DevObj()->hPrinter, d.JobId(), 1, record.data(), needed, &needed));
        Qvpf::CJobInfoFileName maker;
        maker.BuildKey(*reinterpret_cast<const JOB_INFO_1W*>(record.data()));
        std::u16string name;
        EXPECT_EQ(maker.MakeName(&name), 0);
        return name;
    }
    // The name the next job of this test gets: the clock stands still, so it is the one of a first job.
    std::u16string NextJobName()
    {
        auto device = Open();
        std::string error;
        EXPECT_TRUE(device->StartDoc(u"probe", &error)) << error;
        std::u16string name = HandOverName(*device);
        EXPECT_TRUE(device->EndDoc(true, &error)) << error;
        return name;
    }
    // A file name as 'QPDn' takes it: UTF-16, with its terminator when `terminated`.
    static std::vector<BYTE> NameBytes(const std::u16string& name, bool terminated = true)
    {
        std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(name.data()),
                                reinterpret_cast<const BYTE*>(name.data() + name.size()));
        if (terminated) bytes.insert(bytes.end(), {0, 0});
        return bytes;
    }
    static void WriteFile(const std::u16string& windowsPath, const std::vector<BYTE>& bytes)
    {
        std::ofstream(qvp::MapPath(windowsPath), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// The dispatcher's own codes are answered before the render escapes: 'QPDj' is supported, the reserved 'QPDo' is
// not, and the size rules of 'QPDl' and 'QPDm' refuse what does not fit.
TEST_F(PrivateEscapes, QueriesAndSizesOfThePrivateCodes)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Esc(*device, 8, Words(kQPDj, 0)), 1u);
    EXPECT_EQ(Esc(*device, 8, Words(kQPDn, 0)), 1u);
    EXPECT_EQ(Esc(*device, 8, Words(kQPDo, 0)), 0u);
    EXPECT_EQ(Esc(*device, kQPDo, {}), 0u);

    struct Bad {
        const char* what;
        ULONG code;
        std::vector<BYTE> in;
        size_t outSize;
    };
    std::vector<BYTE> twelve = Words(2, 0);
    twelve.resize(12);
    const Bad bad[] = {
        {"QPDm with 12 bytes", kQPDm, twelve, 8},
        {"QPDm with 4 bytes", kQPDm, std::vector<BYTE>(4), 8},
        {"QPDm without input", kQPDm, {}, 8},
        {"QPDm sub-code 2 with a 4-byte output", kQPDm, Words(2, 0), 4},
        {"QPDm sub-code 6 with a 12-byte output", kQPDm, Words(6, 0), 12},
        {"QPDm sub-code 2 without output", kQPDm, Words(2, 0), 0},
        {"QPDm unknown sub-code", kQPDm, Words(7, 0), 8},
        {"QPDm stored settings outside a document", kQPDm, Words(5, 0), 8},
        {"QPDl with 4 bytes", kQPDl, std::vector<BYTE>{1, 0, 0, 0}, 0},
        {"QPDl with 2 as its value", kQPDl, Words(2, 0), 0},
    };
    for (const Bad& b : bad) {
        std::vector<BYTE> out(b.outSize, 0xAA);
        EXPECT_EQ(Esc(*device, b.code, b.in, &out), kEscFailed) << b.what;
    }
    EXPECT_EQ(Oem(*device)->jobState, Qvrend::kJobStateNone);

    // Announced, then started: sub-code 2 answers 2 before the start, sub-code 6 answers 1 after it.
    std::vector<BYTE> out(8);
    EXPECT_EQ(Esc(*device, kQPDm, Words(2, 0), &out), 8u);
    EXPECT_EQ(out, Words(0, 0));
    EXPECT_EQ(Esc(*device, kQPDl, Words(1, 0)), 1u);
    EXPECT_EQ(Esc(*device, kQPDm, Words(2, 0), &out), 8u);
    EXPECT_EQ(out, Words(2, 0));
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
    EXPECT_EQ(Esc(*device, kQPDm, Words(6, 0), &out), 8u);
    EXPECT_EQ(out, Words(1, 0));
    EXPECT_TRUE(device->EndDoc(true, &error)) << error;
}

// Sub-code 3 answers the size of the whole DEVMODE (public part, core part, plug-in part) and copies it only
// into an output that holds it.
TEST_F(PrivateEscapes, TheWholeDevmodeOnlyIntoAnOutputThatHoldsIt)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    const DEVMODEW* dm = device->Devmode();
    std::vector<BYTE> none;
    const ULONG total = Esc(*device, kQPDm, Words(3, 0), &none);
    ASSERT_NE(total, kEscFailed);
    // At least the public part and a plug-in part with its size word; never more than the DEVMODE holds.
    EXPECT_GE(total, dm->dmSize + 4u);
    EXPECT_LE(total, static_cast<ULONG>(dm->dmSize) + dm->dmDriverExtra);

    std::vector<BYTE> small(total - 1, 0);
    EXPECT_EQ(Esc(*device, kQPDm, Words(3, 0), &small), total);
    EXPECT_EQ(small, std::vector<BYTE>(total - 1, 0)) << "nothing is written into a short output";

    std::vector<BYTE> whole(total + 8, 0);
    EXPECT_EQ(Esc(*device, kQPDm, Words(3, 0), &whole), total);
    EXPECT_EQ(std::memcmp(whole.data(), dm, dm->dmSize), 0);
    EXPECT_EQ(std::vector<BYTE>(whole.begin() + total, whole.end()), std::vector<BYTE>(8, 0));

    // A core part whose size word claims more than the DEVMODE's private bytes is not copied.
    auto* raw = reinterpret_cast<BYTE*>(device->DevObj()->pPublicDM);
    BYTE* word = raw + dm->dmSize + 8;
    const BYTE saved[2] = {word[0], word[1]};
    const DWORD claim = dm->dmDriverExtra + 1u;
    word[0] = static_cast<BYTE>(claim & 0xFF);
    word[1] = static_cast<BYTE>(claim >> 8);
    EXPECT_EQ(Esc(*device, kQPDm, Words(3, 0), &whole), kEscFailed);
    word[0] = saved[0];
    word[1] = saved[1];
}

// The stream sent by 'QPDj' after the start of an announced job: a bare stream changes nothing; the second of
// two status records is the one kept; settings pairs go through the manager and are kept for sub-code 5.
TEST_F(PrivateEscapes, StreamRecordsFillTheDocument)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_EQ(Esc(*device, kQPDl, Words(1, 0)), 1u);
    ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
    Qvrend::DocumentInfoBase* info = Oem(*device)->GetDocumentInfo();
    ASSERT_NE(info, nullptr);

    EXPECT_EQ(Esc(*device, kQPDj, EscStream({})), 1u);
    EXPECT_EQ(Esc(*device, kQPDj, std::vector<BYTE>(16)), kEscFailed);
    EXPECT_FALSE(info->statusReceived);
    EXPECT_FALSE(info->jobInfoReceived);
    EXPECT_TRUE(info->storedSettings.empty());

    // Status blocks are 12 bytes, as the status escape takes them; the second one counts.
    const std::vector<BYTE> first(12, 0x11), second(12, 0);
    EXPECT_EQ(Esc(*device, kQPDj, EscStream({{0x2008, first}, {0x2008, second}})), 1u);
    EXPECT_TRUE(info->statusReceived);
    EXPECT_EQ(info->statusEscape, 0x5029u);
    EXPECT_EQ(info->statusBlob, second);

    const std::string pairs("ColorMode\0Mono\0NoSuchFeature\0X\0\0", 32);
    ASSERT_EQ(ColorMode(*device), "Color");
    EXPECT_EQ(Esc(*device, kQPDj, EscStream({{0x2001, Bytes(pairs)}, {0x2007, Words(1, 3)}})), 1u);
    EXPECT_EQ(ColorMode(*device), "Mono");
    EXPECT_EQ(static_cast<Qvrend::DocumentInfoUni*>(info)->extraValues[1], 3u);
    std::vector<BYTE> stored(64, 0);
    EXPECT_EQ(Esc(*device, kQPDm, Words(5, 0), &stored), pairs.size());
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + pairs.size()), pairs);
    EXPECT_TRUE(device->EndDoc(true, &error)) << error;
}

// A damaged stream is refused whole: nothing before or after the bad place is applied.
TEST_F(PrivateEscapes, ADamagedStreamAppliesNothing)
{
    const std::vector<BYTE> good = EscStream({{0x2007, Words(5, 6)}, {0x2008, std::vector<BYTE>(12, 1)}});
    struct Damage {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> longHeader = good;
    longHeader[4] = static_cast<BYTE>(good.size());  // the header runs past the end
    std::vector<BYTE> overrun = good;
    overrun[40] = 0xFF;  // the status record's length (header 20, first record 16): past the end
    std::vector<BYTE> noEnd(good.begin(), good.end() - 8);
    std::vector<BYTE> hugeLength = good;
    for (int i = 0; i < 4; ++i) hugeLength[24 + i] = 0xFF;  // the first record claims 4 GB
    std::vector<BYTE> oldVersion = good;
    oldVersion[10] = 0;  // version 0
    const Damage cases[] = {{"header longer than the stream", longHeader},
                            {"record past the end", overrun},
                            {"no end record", noEnd},
                            {"a length of 0xFFFFFFFF", hugeLength},
                            {"version below 0x10000", oldVersion}};
    for (const Damage& c : cases) {
        EXPECT_FALSE(Qvrend::WalkEscapeStream(c.bytes.data(), c.bytes.size(), nullptr)) << c.what;
        Qvrend::DocumentInfoUni info;
        EXPECT_EQ(info.ParseEscapeStream(nullptr, static_cast<DWORD>(c.bytes.size()), c.bytes.data(), nullptr), -1)
            << c.what;
        EXPECT_EQ(info.extraValues[0], 0u) << c.what;
        EXPECT_FALSE(info.statusReceived) << c.what;
    }
    Qvrend::DocumentInfoUni info;
    EXPECT_EQ(info.ParseEscapeStream(nullptr, static_cast<DWORD>(good.size()), good.data(), nullptr),
              static_cast<int>(good.size()));
    EXPECT_EQ(info.extraValues[0], 5u);
}

// A job without a hand-over file starts with an empty document information.
TEST_F(PrivateEscapes, AJobWithoutAHandOverFileStartsEmpty)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
    EXPECT_EQ(Oem(*device)->jobState, Qvrend::kJobStateStartedUnannounced);
    Qvrend::DocumentInfoBase* info = Oem(*device)->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->jobInfoReceived);
    EXPECT_TRUE(info->storedSettings.empty());
    EXPECT_FALSE(info->statusReceived);
    EXPECT_TRUE(device->EndDoc(true, &error)) << error;
}

// The hand-over file of an unannounced job is read at its start, applied and deleted; the same file in a shared
// folder, another user's folder, or as a link is not read.
TEST_F(PrivateEscapes, TheHandOverFileIsReadOnlyFromTheUsersOwnFolder)
{
    const std::u16string name = NextJobName();
    ASSERT_TRUE(Qvpf::IsJobInfoFileName(name));
    const std::string pairs("ColorMode\0Mono\0\0", 16);
    const std::vector<BYTE> stream = EscStream({{0x2001, Bytes(pairs)}, {0x2007, Words(9, 9)}});
    const std::u16string own = Qvpf::JobInfoFolder() + name;

    // In the Windows folder, and in another user's temporary folder: not read, left alone.
    const std::u16string shared = u"C:\\Windows\\" + name;
    const std::u16string other = u"C:\\Users\\mallory\\AppData\\Local\\Temp\\" + name;
    std::filesystem::create_directories(std::filesystem::path(qvp::MapPath(other)).parent_path());
    WriteFile(shared, stream);
    WriteFile(other, stream);
    // A link in the user's own folder, to a stream elsewhere.
    const std::string target = qvp::MapPath(u"C:\\target.qif");
    WriteFile(u"C:\\target.qif", stream);
    std::filesystem::create_symlink(target, qvp::MapPath(own));
    {
        auto device = Open();
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
        EXPECT_EQ(ColorMode(*device), "Color");
        EXPECT_EQ(static_cast<Qvrend::DocumentInfoUni*>(Oem(*device)->GetDocumentInfo())->extraValues[0], 0u);
        EXPECT_TRUE(device->EndDoc(true, &error)) << error;
    }
    EXPECT_TRUE(std::filesystem::exists(qvp::MapPath(shared)));
    EXPECT_TRUE(std::filesystem::exists(qvp::MapPath(other)));
    EXPECT_TRUE(std::filesystem::exists(target));
    std::filesystem::remove(qvp::MapPath(own));

    // The user's own file: applied, then gone.
    WriteFile(own, stream);
    {
        auto device = Open();
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
        EXPECT_EQ(HandOverName(*device), name);
        EXPECT_EQ(ColorMode(*device), "Mono");
        auto* info = static_cast<Qvrend::DocumentInfoUni*>(Oem(*device)->GetDocumentInfo());
        EXPECT_EQ(info->extraValues[0], 9u);
        EXPECT_EQ(info->storedSettings, pairs);
        EXPECT_TRUE(device->EndDoc(true, &error)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(own)));

    // A damaged file is not applied, and still deleted.
    std::vector<BYTE> damaged = stream;
    damaged.resize(damaged.size() - 8);
    WriteFile(own, damaged);
    {
        auto device = Open();
        std::string error;
        ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
        EXPECT_EQ(ColorMode(*device), "Color");
        EXPECT_TRUE(device->EndDoc(true, &error)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(own)));
}

// A suppressed job writes the hand-over file of the job that follows: 'QPDn' creates it anew in the user's own
// folder, never over an existing file or link and never under another name, and 'QPDj' fills and closes it.
TEST_F(PrivateEscapes, ASuppressedJobWritesItsHandOverFileExclusively)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
    Oem(*device)->jobSuppressed = 1;
    const std::u16string name = std::u16string(166, u'1') + u".qif";
    const std::u16string path = Qvpf::JobInfoFolder() + name;

    // Refused: no terminator, a folder in the name, a name of another form, an existing file, a link.
    const std::u16string planted = std::u16string(166, u'2') + u".qif";
    WriteFile(Qvpf::JobInfoFolder() + planted, Bytes("kept"));
    const std::u16string linked = std::u16string(166, u'3') + u".qif";
    WriteFile(u"C:\\elsewhere.bin", Bytes("kept"));
    std::filesystem::create_symlink(qvp::MapPath(u"C:\\elsewhere.bin"), qvp::MapPath(Qvpf::JobInfoFolder() + linked));
    const std::vector<BYTE> refused[] = {NameBytes(name, false), NameBytes(u"..\\" + name, true),
                                         NameBytes(u"job.qif", true), NameBytes(planted, true),
                                         NameBytes(linked, true)};
    for (const std::vector<BYTE>& in : refused) EXPECT_EQ(Esc(*device, kQPDn, in), kEscFailed);
    EXPECT_EQ(Oem(*device)->handOverFile, nullptr);
    std::ifstream keptFile(qvp::MapPath(Qvpf::JobInfoFolder() + planted));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keptFile), std::istreambuf_iterator<char>()), "kept");
    std::ifstream target(qvp::MapPath(u"C:\\elsewhere.bin"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), std::istreambuf_iterator<char>()), "kept");

    const std::vector<BYTE> stream = EscStream({{0x2007, Words(4, 2)}});
    EXPECT_EQ(Esc(*device, kQPDn, NameBytes(name, true)), 1u);
    EXPECT_EQ(Esc(*device, kQPDj, stream), 1u);
    EXPECT_EQ(Oem(*device)->handOverFile, nullptr);
    std::ifstream written(qvp::MapPath(path), std::ios::binary);
    EXPECT_EQ(std::vector<BYTE>(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), stream);
    // Nothing of the stream went into this job.
    EXPECT_EQ(static_cast<Qvrend::DocumentInfoUni*>(Oem(*device)->GetDocumentInfo())->extraValues[0], 0u);
    EXPECT_TRUE(device->EndDoc(true, &error)) << error;
}

// A hand-over file that cannot be written whole would be read as a damaged stream by the job that follows: a
// short write fails (-1), and the file is closed and deleted.
TEST_F(PrivateEscapes, AShortHandOverWriteDeletesTheFile)
{
    auto device = Open();
    ASSERT_NE(device, nullptr);
    std::string error;
    ASSERT_TRUE(device->StartDoc(u"doc", &error)) << error;
    Oem(*device)->jobSuppressed = 1;
    const std::u16string name = std::u16string(166, u'4') + u".qif";
    const std::u16string path = Qvpf::JobInfoFolder() + name;
    ASSERT_EQ(Esc(*device, kQPDn, NameBytes(name)), 1u);
    ASSERT_NE(Oem(*device)->handOverFile, nullptr);
    ASSERT_TRUE(std::filesystem::exists(qvp::MapPath(path)));
    // The file's handle is replaced by one that only reads: the write takes no byte.
    CloseHandle(Oem(*device)->handOverFile);
    Oem(*device)->handOverFile = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Oem(*device)->handOverFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Esc(*device, kQPDj, EscStream({{0x2007, Words(4, 2)}})), kEscFailed);
    EXPECT_EQ(Oem(*device)->handOverFile, nullptr);
    EXPECT_TRUE(Oem(*device)->handOverPath.empty());
    EXPECT_FALSE(std::filesystem::exists(qvp::MapPath(path)));
    EXPECT_TRUE(device->EndDoc(true, &error)) << error;
}

// Names 'QPDn' takes: exactly a hand-over file name, terminated within the input.
TEST_F(PrivateEscapes, HandOverFileNames)
{
    const std::u16string good = std::u16string(166, u'A') + u".qif";
    EXPECT_TRUE(Qvpf::IsJobInfoFileName(good));
    const std::u16string bad[] = {u"",
                                  std::u16string(165, u'A') + u".qif",
                                  std::u16string(167, u'A') + u".qif",
                                  std::u16string(166, u'a') + u".qif",
                                  std::u16string(166, u'A') + u".QIF",
                                  u"..\\" + std::u16string(163, u'A') + u".qif",
                                  std::u16string(165, u'A') + u"G.qif"};
    for (const std::u16string& name : bad) EXPECT_FALSE(Qvpf::IsJobInfoFileName(name)) << qvp::ToUtf8(name);
}

}  // namespace
