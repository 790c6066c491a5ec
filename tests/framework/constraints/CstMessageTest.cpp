// CCstMessage's texts of features and options, its length limits, and the messages the creator makes.
#include "framework/constraints/CstMessage.h"

#include <gtest/gtest.h>

#include "framework/constraints/CstMessageCreator.h"
#include "framework/constraints/CstMessages.h"
#include "support/MessageDataMgr.h"

namespace Qvpf {
namespace {

using qvtest::MessageTest;

// Checks how a feature and option become message texts and when a feature is refused. A display
// name loses its mnemonic and everything from the first line break on, so "Sta&ple\nsecond line"
// reads "Staple". A mnemonic in brackets goes together with the blank before it: "Font (&F)"
// becomes "Font".
TEST_F(MessageTest, FeatureOptionTextsNameFeaturesAsMessagesShowThem)
{
    data_.displayNames["Staple"] = u"Sta&ple\nsecond line";
    data_.displayNames["Hidden"] = u"";
    data_.displayNames["Formatted"] = u"%s copies";
    data_.displayNames["HFFont"] = u"Font (&F)";
    // Both features exist in the model, so their refusal below comes from the empty and the "%s"
    // display name and not from an unknown feature.
    model_.AddFeature("Hidden", {"On"});
    model_.AddFeature("Formatted", {"On"});
    // When named is false, the two text fields are not compared; the loop checks instead that
    // nothing was added to the arguments.
    struct Case {
        const char* feature;
        const char* option;
        bool named;
        std::u16string featureText, optionText;
    };
    const Case cases[] = {
        {"Duplex", "LongEdge", true, u"2-Sided", u"LongEdge"},
        {"Staple", "TopLeft", true, u"Staple", u"TopLeft"},      // mnemonic gone, cut at the line break
        {"HFFont", "Courier &New", true, u"Font", u"Courier New"},  // the font's own name
        {"Hidden", "On", false, u"", u""},                         // empty display name
        {"Formatted", "On", false, u"", u""},                      // starts with "%s"
        {"Unknown", "On", false, u"", u""},                        // no display name at all
        {"HFDatePosition", "", true, u"Date", u"Off"},            // "HFUserIDToPrint" "Off"
        {"HFDatePosition", "Right", true, u"Date", u"Right"},
        {"wmName", "Anything", true, u"Watermark Name", u"Confidential"},  // the watermark's own name
        {"wmName", "", true, u"Watermark Name", u"None"},
        {"UserPassword", "9876", true, u"Password", kSecretMask},     // "*Security: Encrypt"
        {"SecurePrintPassword", "5555", true, u"PIN", kSecretMask},   // a password by its name
    };
    CCstMessage message(&data_, source_, nullptr);
    for (const Case& c : cases) {
        // The list starts with one entry to show that the call appends the feature text and then
        // the option text, keeps what was there, and adds nothing at all when it refuses.
        MessageArgs args{u"before"};
        EXPECT_EQ(message.GetFeatureOptionTexts(c.feature, c.option, &args), c.named) << c.feature << c.option;
        if (c.named) EXPECT_EQ(args, (MessageArgs{u"before", c.featureText, c.optionText})) << c.feature;
        else EXPECT_EQ(args, MessageArgs{u"before"}) << c.feature;
    }
}

// Staple can be named in the other tests, so its refusal here is due to the macro's list alone.
// Duplex is not on the list and is still named.
TEST_F(MessageTest, FeaturesListedByTheMacroAreNotNamed)
{
    data_.hasSilentMacro = true;
    data_.silentFeatures = {"Staple"};
    CCstMessage message(&data_, source_, nullptr);
    MessageArgs args;
    EXPECT_FALSE(message.GetFeatureOptionTexts("Staple", "TopLeft", &args));
    EXPECT_TRUE(args.empty());
    EXPECT_TRUE(message.GetFeatureOptionTexts("Duplex", "Off", &args));
}

TEST_F(MessageTest, LengthLimitsComeFromTheFeatureAttributes)
{
    model_.featureAttributes[{"Staple", "*MinLength:"}] = "4";
    model_.featureAttributes[{"Staple", "*MaxLength:"}] = "32";
    model_.featureAttributes[{"Duplex", "*MaxLength:"}] = "8";
    CCstMessage message(&data_, source_, nullptr);
    // The marker in maximum shows whether the call wrote to it. Without "*MaxLength:" the call
    // returns false and leaves maximum alone, yet minimum is still set to "0".
    std::u16string minimum, maximum = u"untouched";
    EXPECT_TRUE(message.GetLengthLimits("Staple", &minimum, &maximum));
    EXPECT_EQ(minimum, u"4");
    EXPECT_EQ(maximum, u"32");
    EXPECT_TRUE(message.GetLengthLimits("Duplex", &minimum, &maximum));
    EXPECT_EQ(minimum, u"0");  // no "*MinLength:"
    // The Duplex call has just stored "8" here, so the marker is put back before the failing call.
    maximum = u"untouched";
    EXPECT_FALSE(message.GetLengthLimits("PaperSize", &minimum, &maximum));
    EXPECT_EQ(minimum, u"0");
    EXPECT_EQ(maximum, u"untouched");
}

TEST_F(MessageTest, CreatorMakesTheMessageOfEachKindAndKey)
{
    CCstMessageCreator creator(&data_, source_, nullptr);
    // Compares the dynamic type exactly, so a derived message does not pass for its base class.
    // The null test comes first because typeid on a dereferenced null pointer throws.
    auto is = [](const std::unique_ptr<CCstMessage>& m, const std::type_info& type) {
        const CCstMessage* made = m.get();
        return made && typeid(*made) == type;
    };
    EXPECT_TRUE(is(creator.CreateByAction(6, "any"), typeid(CCstMessage_07)));
    EXPECT_TRUE(is(creator.CreateByAction(4, "any"), typeid(CCstMessage_08)));
    EXPECT_TRUE(is(creator.CreateByAction(3, "any"), typeid(CCstMessage_08_WithCheck)));
    EXPECT_TRUE(is(creator.CreateByAction(2, "WARNING_113"), typeid(CCstMessage_16)));  // the key is ignored
    // Kinds without a message of their own give the plain base message, even though the key passed
    // here is one that CreateByKey knows.
    for (int kind : {0, 1, 5, 7, 10, -1})
        EXPECT_TRUE(is(creator.CreateByAction(kind, "WARNING_113"), typeid(CCstMessage))) << kind;
    EXPECT_TRUE(is(creator.CreateByKey("WARNING_113"), typeid(CCstMessage_113)));
    EXPECT_TRUE(is(creator.CreateByKey("WARNING_115"), typeid(CCstMessage_115)));
    auto plain = creator.CreateByKey("WARNING_99");
    // An assertion, since plain is dereferenced right after it.
    ASSERT_TRUE(is(plain, typeid(CCstMessage)));
    EXPECT_EQ(plain->GetDataMgr(), &data_);
    EXPECT_EQ(plain->GetStringSource(), source_);
    // A plain message shows nothing and answers 0; its conflict and solution entries consent.
    EXPECT_EQ(plain->Show(), 0);
    EXPECT_TRUE(plain->ShowConflict("Duplex", "Off", {}));
    EXPECT_TRUE(plain->ShowSolutions({}));
    EXPECT_TRUE(Boxes().empty());
    // The empty list of the CHANGE message shows a box with no item lines.
    creator.CreateByAction(2, "")->Show();
    // Exactly one box proves that the plain message above showed none. With an empty list, the
    // text is the heading string with nothing after it.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, u"[4127]");
    EXPECT_EQ(Boxes()[0].text, u"[4128]");
}

}  // namespace
}  // namespace Qvpf
