// CMessage: texts assembled from pieces with inserts, caption by id, plain and check-box boxes.
#include "framework/constraints/Message.h"

#include <gtest/gtest.h>

#include "support/MessageDataMgr.h"
#include "win/msgbox.h"

namespace Qvpf {
namespace {

using qvtest::MessageTest;

TEST_F(MessageTest, PiecesAreExpandedInOrderAndShownWithTheCaption)
{
    data_.strings[7] = u"Paper %1 in %2";
    CMessage message(&data_, source_, nullptr, MB_YESNO | MB_ICONINFORMATION);
    message.LoadCaption(9);
    message.AddTextById(7, {u"A4", u"Tray 1"});
    message.AddText(u" (%1 stays)", {});  // no inserts: taken literally
    message.AddText(u"; %2/%1", {u"x", u"y"});
    EXPECT_EQ(data_.lastSource, source_);

    qvp::SetMessageBoxAnswers({{IDNO}});
    EXPECT_EQ(message.Show(), IDNO);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"[9]");
    EXPECT_EQ(boxes[0].text, u"Paper A4 in Tray 1 (%1 stays); y/x");
    EXPECT_EQ(boxes[0].style, 68u);
    EXPECT_FALSE(boxes[0].hasCheckBox);
}

TEST_F(MessageTest, ResourceTextsAskingForMissingInsertsGetEmptyOnes)
{
    // A string DLL is data from outside: its format may name more inserts than the message passes.
    CMessage message(&data_, source_, nullptr, MB_OK);
    message.AddText(u"<%1|%2|%99>", {u"one"});
    EXPECT_EQ(message.BuildText(), u"<one||>");
    // Inserts are texts: a number form would print a text's address, so that piece adds nothing.
    CMessage forms(&data_, source_, nullptr, MB_OK);
    forms.AddText(u"[%1!s!|%1!-4s!|%%1]", {u"ab"});
    forms.AddText(u"{%1!d!}", {u"ab"});
    forms.AddText(u"{%1!x!}", {u"ab"});
    EXPECT_EQ(forms.BuildText(), u"[ab|ab  |%1]");
    // Without a facade, texts by id are empty and the box is shown all the same.
    CMessage bare(nullptr, source_, nullptr, MB_OK);
    bare.LoadCaption(1);
    bare.AddTextById(2, {u"x"});
    EXPECT_EQ(bare.Show(), IDOK);
    EXPECT_EQ(Boxes().back().text, u"");
}

TEST_F(MessageTest, CheckBoxIsOfferedUnderTheValueNameAndHonoured)
{
    CMessage message(&data_, source_, nullptr, MB_YESNO);
    message.SetCaption(u"Caption");
    message.AddText(u"Text", {});
    qvp::SetMessageBoxAnswers({{IDNO, /*check=*/true}});
    EXPECT_EQ(message.ShowWithCheck(IDOK, u"Printer:1"), IDNO);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Text\n");
    EXPECT_TRUE(boxes[0].hasCheckBox);
    EXPECT_EQ(boxes[0].valueName, u"Printer:1");
    // Ticked once: the default comes back and nothing is shown.
    EXPECT_EQ(message.ShowWithCheck(IDOK, u"Printer:1"), IDOK);
    EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace Qvpf
