// The limits of numbers and texts on every path that writes a setting of the sample printer: the manager's
// own writes, the settings facade the dialogs use, and the numbered values the rendering plug-in writes. A
// value at a limit or just inside is kept; one just outside is refused with E_INVALIDARG and changes nothing.
#include "framework/util/ValueLimits.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/ddm/DeviceModelMgrDdm.h"
#include "framework/facade/DataMgr.h"
#include "framework/util/TextConversion.h"
#include "support/DdmModelFixture.h"

namespace qvtest {
namespace {

class ValueLimitsTest : public DdmModelFixture<Qvpf::CDeviceModelMgrDdm> {};

TEST_F(ValueLimitsTest, EveryWritePathKeepsValuesWithinTheFeaturesLimits)
{
    Make();
    manager_->EnsureDdmAdapters();
    Qvpf::CDataMgr facade;
    facade.SetDeviceModelMgr(manager_.get());

    enum class Path { Option, DevmodeOption, Facade, FacadeNumber, FacadeWide, Number, Text };
    struct Row {
        Path path;
        const char* feature;
        Qvpf::DDMID id;    // for Number and Text
        std::string text;  // the value (Number: a decimal int)
        const char* kept;  // what the feature holds afterwards; null when the write is refused
    };
    const std::string stamp31(31, 'S');
    std::string accents31;  // 31 characters in 62 bytes
    for (int i = 0; i < 31; ++i) accents31 += "\xC3\xA9";
    const Row rows[] = {
        // "HFFontSize": 6 to 72.
        {Path::Option, "HFFontSize", 0, "6", "6"},
        {Path::Option, "HFFontSize", 0, "5", nullptr},
        {Path::Option, "HFFontSize", 0, "72", "72"},
        {Path::Option, "HFFontSize", 0, "73", nullptr},
        {Path::Option, "HFFontSize", 0, "99999", nullptr},
        {Path::Option, "HFFontSize", 0, "", nullptr},
        {Path::Facade, "HFFontSize", 0, "71", "71"},
        {Path::Facade, "HFFontSize", 0, "1x", nullptr},
        {Path::Number, "HFFontSize", 359, "7", "7"},
        {Path::Number, "HFFontSize", 359, "2147483647", nullptr},
        // "Copies": 1 to 999, kept in the private DEVMODE.
        {Path::DevmodeOption, "Copies", 0, "1", "1"},
        {Path::DevmodeOption, "Copies", 0, "0", nullptr},
        {Path::DevmodeOption, "Copies", 0, "999", "999"},
        {Path::DevmodeOption, "Copies", 0, "1000", nullptr},
        {Path::DevmodeOption, "Copies", 0, "4294967295", nullptr},
        // "ImageShift": -50 to 50, by its own number.
        {Path::Number, "ImageShift", 4101, "-50", "-50"},
        {Path::Number, "ImageShift", 4101, "-51", nullptr},
        {Path::Number, "ImageShift", 4101, "50", "50"},
        {Path::Number, "ImageShift", 4101, "99999", nullptr},
        // "wmScale": 25 to 400 percent, written in tenths.
        {Path::Number, "wmScale", 1856, "250", "25"},
        {Path::Number, "wmScale", 1856, "249", nullptr},
        {Path::Number, "wmScale", 1856, "4009", "400"},
        {Path::Number, "wmScale", 1856, "4010", nullptr},
        {Path::Number, "wmScale", 1856, "-5", nullptr},
        // "CustomPageWidth": 889 to 2970, the custom-size feature's own answer.
        {Path::FacadeNumber, "CustomPageWidth", 0, "889", "889"},
        {Path::FacadeNumber, "CustomPageWidth", 0, "888", nullptr},
        {Path::FacadeNumber, "CustomPageWidth", 0, "2970", "2970"},
        {Path::FacadeNumber, "CustomPageWidth", 0, "2971", nullptr},
        // "wmStampName": at most 31 characters, counted as characters, not bytes.
        {Path::Text, "wmStampName", 297, stamp31, stamp31.c_str()},
        {Path::Text, "wmStampName", 297, stamp31 + "S", nullptr},
        {Path::FacadeWide, "wmStampName", 0, accents31, accents31.c_str()},
        {Path::FacadeWide, "wmStampName", 0, accents31 + "\xC3\xA9", nullptr},
        // "MailboxNumber": at most 5 characters.
        {Path::Option, "MailboxNumber", 0, "12345", "12345"},
        {Path::Option, "MailboxNumber", 0, "123456", nullptr},
        // A tray's width is kept in thousandths: one whose stored number would not read back is refused.
        {Path::Number, "PaperWidth_Tray2", 6191, "21474836", "2147483600"},
        {Path::Number, "PaperWidth_Tray2", 6191, "21474837", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.feature << " " << static_cast<int>(row.path) << " " << row.text);
        const std::string before = Get(row.feature);
        HRESULT hr = E_FAIL;
        switch (row.path) {
        case Path::Option: hr = manager_->SetOption(std::string(row.feature), row.text); break;
        case Path::DevmodeOption: hr = manager_->SetOption(nullptr, 0, row.feature, row.text.c_str()); break;
        case Path::Facade: hr = facade.SetOption(std::string(row.feature), row.text); break;
        case Path::FacadeNumber: hr = facade.SetOption(row.feature, std::stoi(row.text)); break;
        case Path::FacadeWide: hr = facade.SetOption(std::string(row.feature), Qvpf::Utf8ToWide(row.text)); break;
        case Path::Number:
            hr = manager_->SetDdmValue(nullptr, 0, row.id, static_cast<int>(std::stoll(row.text)));
            break;
        case Path::Text:
            hr = manager_->SetDdmString(nullptr, 0, row.id, row.text.c_str(), static_cast<int>(row.text.size()));
            break;
        }
        if (row.kept) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(Get(row.feature), row.kept);
        } else {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_EQ(Get(row.feature), before);
        }
    }
}

}  // namespace
}  // namespace qvtest
