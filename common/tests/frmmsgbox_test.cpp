/*
 * Drives the message box as a user would, with clicks and keys, and checks the number it answers.
 * Some tests go through the blocking calls and act from a callback set up beforehand. Others fill
 * and show a box themselves, so that they can look at it while it is open and read its result
 * afterwards.
 */
#include "common/frmmsgbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/button_caption.h"
#include "testing/qt/mnemonics.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

// One press in one button set: `pressed` counts the visible buttons from the left, not the box's
// own button numbers.
struct SetCase {
    int style;
    std::vector<QString> captions;  // visible buttons, left to right
    int pressed;                    // index into captions
    int answer;
};

// The box's buttons as a user sees them, left to right.
std::vector<QPushButton*> VisibleButtons(QWidget* box) {
    // Looks the buttons up by object name and sorts them by x, because their numbers need not
    // follow their places on the screen. Hidden buttons are left out, so the box has to be showing
    // when this is called.
    std::vector<QPushButton*> shown;
    for (int i = 0; i < kMessageButtonCount; ++i) {
        auto* b = box->findChild<QPushButton*>(QString("command1_%1").arg(i));
        if (b != nullptr && b->isVisible()) shown.push_back(b);
    }
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return shown;
}

// Widgets need an application object, so it is made sure of before each test body creates a box.
class MessageBox : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureApplication(); }
};

TEST_F(MessageBox, EachButtonSetShowsItsButtonsAndAnswers) {
    // The same number can come from different captions: 6 is "Yes", "Exit Only" and "Retry" of the
    // hardware set, so an answer has a meaning only together with its style. 16 + 4 is 20, and 20
    // & 15 is 4, the Yes/No set.
    const SetCase cases[] = {
        {0, {"OK"}, 0, kAnswerOk},
        {4, {"Yes", "No"}, 0, 6},
        {4, {"Yes", "No"}, 1, 7},
        {5, {"Retry", "Cancel"}, 0, 4},
        {5, {"Retry", "Cancel"}, 1, 2},
        {8, {"Save && Exit", "Exit Only", "Cancel"}, 0, 8},
        {8, {"Save && Exit", "Exit Only", "Cancel"}, 1, 6},
        {9, {"Save && New", "New Only", "Cancel"}, 0, 9},
        {9, {"Save && New", "New Only", "Cancel"}, 2, 7},
        {10, {"Save && Auto", "Auto Only", "Cancel"}, 0, 10},
        {11, {"H/W select", "Retry", "Cancel"}, 0, 11},
        {11, {"H/W select", "Retry", "Cancel"}, 1, 6},
        {3, {"OK"}, 0, kAnswerOk},        // not in the table
        {16 + 4, {"Yes", "No"}, 1, 7},    // only the low four bits count
    };
    for (const SetCase& c : cases) {
        std::vector<QString> seen;
        QString title, prompt;
        int boxCentre = 0, pairCentre = 0;
        // Set up before ShowMessage, which returns only after the box is answered. The callback
        // runs inside that call, so the locals it captures by reference are still alive.
        testing::OnNextModal([&](QWidget* box) {
            title = box->windowTitle();
            prompt = box->findChild<QLabel*>("prompt")->text();
            auto buttons = VisibleButtons(box);
            for (auto* b : buttons) seen.push_back(CaptionOf(b));
            boxCentre = box->width() / 2;
            pairCentre = (buttons.front()->geometry().left() + buttons.back()->geometry().right()) / 2;
            // The click comes last because it closes the box; title, prompt and positions have to
            // be read before it.
            QTest::mouseClick(buttons.at(c.pressed), Qt::LeftButton);
        });
        int answer = ShowMessage("Line one\r\nLine two", c.style, "A Title");
        EXPECT_EQ(answer, c.answer) << c.style;
        EXPECT_EQ(seen, c.captions) << c.style;
        EXPECT_EQ(title, "A Title");
        EXPECT_EQ(prompt, "Line one\nLine two");
        // One button or a pair stands in the middle of the box.
        if (c.captions.size() < 3) {
            // The middle of the pair is taken from the left edge of the first button to the right
            // edge of the last. A few pixels of slack allow for rounding, and for QRect::right(),
            // which is one less than left plus width.
            EXPECT_NEAR(pairCentre, boxCentre, 6) << c.style;
        }
    }
}

// Each button of a set has an Alt letter of its own, and Alt with it
// answers as a click does.
TEST_F(MessageBox, EachButtonOfASetHasAnAltLetterOfItsOwn) {
    for (int style : {kButtonSetOk, kButtonSetYesNo, kButtonSetRetryCancel, kButtonSetSaveExit, kButtonSetSaveNew,
                      kButtonSetSaveAuto, kButtonSetHardwareSelect}) {
        SCOPED_TRACE(style);
        frmmsgbox box;
        box.Fill("p", style, "t");
        box.show();
        EXPECT_EQ(testing::ButtonsWithoutMnemonic(&box), QStringList());
        EXPECT_EQ(testing::SharedMnemonics(&box), QStringList());
    }
    frmmsgbox box;
    box.Fill("p", kButtonSetSaveExit, "t");
    box.show();
    box.activateWindow();
    // Alt shortcuts work only in the active window, and activation may arrive later through the
    // event loop, so the key is sent after waiting for it.
    ASSERT_TRUE(QTest::qWaitFor([&box] { return QApplication::activeWindow() == &box; }));
    QTest::keyClick(&box, Qt::Key_E, Qt::AltModifier);  // "Exit Only"
    EXPECT_TRUE(QTest::qWaitFor([&box] { return box.MessageResult() == kAnswerYes; }));
}

// The Yes/No set has no Cancel button, so Escape has nothing to press, and close() is refused as
// well. The caller therefore gets an answer that was really chosen.
TEST_F(MessageBox, OnlyAButtonClosesIt) {
    frmmsgbox box;
    box.Fill("p", 4, "t");
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(box.isVisible());
    box.close();
    EXPECT_TRUE(box.isVisible());
    QTest::mouseClick(box.command1[2], Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.MessageResult(), kAnswerNo);
}

TEST_F(MessageBox, EnterAnswersWithTheDefaultButtonAndEscapeWithCancel) {
    struct KeyCase {
        int style;
        int enterAnswer;   // the first button's
        int escapeAnswer;  // kAnswerNone: Escape leaves the box open
    };
    // Cancel does not answer the same number everywhere: with style 5 it gives kAnswerCancel2,
    // with styles 8, 9 and 11 kAnswerNo.
    for (const KeyCase& c : {KeyCase{0, kAnswerOk, kAnswerNone}, KeyCase{4, kAnswerYes, kAnswerNone},
                             KeyCase{5, kAnswerRetry, kAnswerCancel2}, KeyCase{8, kAnswerSaveExit, kAnswerNo},
                             KeyCase{9, kAnswerSaveNew, kAnswerNo}, KeyCase{11, kAnswerHardwareSelect, kAnswerNo}}) {
        SCOPED_TRACE(c.style);
        // The main Return key and the keypad's Enter are different key codes. Each gets a new box,
        // because the first press has already closed the one before.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            frmmsgbox box;
            box.Fill("p", c.style, "t");
            box.show();
            // The key goes to the widget with the focus, as from a real keyboard, or to the box
            // itself when nothing has it.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, key);
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.MessageResult(), c.enterAnswer);
        }
        frmmsgbox box;
        box.Fill("p", c.style, "t");
        box.show();
        QTest::keyClick(&box, Qt::Key_Escape);
        // Without a Cancel button the box must stay open with no answer; with one, Escape must
        // both close it and leave that button's answer.
        EXPECT_EQ(box.isVisible(), c.escapeAnswer == kAnswerNone);
        EXPECT_EQ(box.MessageResult(), c.escapeAnswer);
    }
}

TEST_F(MessageBox, EnterPressesTheButtonTabMovedTo) {
    frmmsgbox box;
    box.Fill("p", 8, "t");
    box.show();
    box.activateWindow();
    // The focus is on the last button of the set, so Return has to give kAnswerNo. The default
    // button would have given kAnswerSaveExit.
    box.command1[2]->setFocus();
    QTest::keyClick(box.command1[2], Qt::Key_Return);
    EXPECT_EQ(box.MessageResult(), kAnswerNo);
}

TEST_F(MessageBox, TableMessageShowsTheEntry) {
    // The second TITLE: line starts entry 2, the one shown below. Its prompt is kept with CR LF at
    // the end, which the label shows as a single line feed.
    MessageTable table = ParseMessageTable("TITLE:\r\nFirst\r\nTITLE:\r\nNo Answer\r\nPROMPT:\r\nThe tester did not answer.\r\n");
    QString title, prompt;
    testing::OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        prompt = box->findChild<QLabel*>("prompt")->text();
        QTest::mouseClick(VisibleButtons(box).front(), Qt::LeftButton);
    });
    EXPECT_EQ(ShowTableMessage(table, 2, 5, nullptr), kAnswerRetry);
    EXPECT_EQ(title, "No Answer");
    EXPECT_EQ(prompt, "The tester did not answer.\n");
}

}  // namespace
}  // namespace lintor
