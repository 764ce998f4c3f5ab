// The portsetup window headless, over a temporary program folder and a
// temporary port map of pseudo-terminals (the numbers not in use point at
// devices that do not exist).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/files/file_size_limit.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"
#include "testing/qt/screen_fit.h"
#include "tools/portsetup/lintor_port_setup.h"
#include "tools/portsetup/no_port_hint.h"

namespace fs = std::filesystem;
using portsetup::Lintor_port_setup;

namespace {

constexpr int kWaitMs = 5000;

// The shipped defaults with the port line `portLine` as line 13.
std::string DefaultsWith(const std::string& portLine, int lines = 19) {
    const char* kLines[] = {"1234",   "1,1,1,0,0", "1,1,0,0,0,0", "0,0,0,0,0", "1,1,1", "1,1,1", "1,0,0",
                            "0,1,0",  "0,0,0",     "0,0,1",       "0,0,1",     "0,0,0", "",      "70",
                            "110",    "32",        "42",          "-6",        "6"};
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(i == 12 ? portLine : kLines[i]) + "\r\n";
    return text;
}

// Binary mode keeps each CR, so a comparison also covers the line ends. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The defaults stand for a box that never came: a test that compares the title or the icon then
// fails.
struct Message {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int width = 0;
};

// Answers the next message box and keeps what it showed; its caption must fit.
void AnswerNextMessage(Message* seen) {
    // This only arms the answer and must come before the call that opens the modal box. `seen` is
    // written later, so it must still be alive when the box appears.
    lintor::testing::OnNextModal([seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        *seen = Message{box->windowTitle(), box->text(), box->icon(), box->width()};
        EXPECT_TRUE(lintor::testing::CaptionFits(seen->title, seen->width))
            << "\"" << seen->title.toStdString() << "\" is cut short in a box " << seen->width << " px wide";
        // The fields are copied before this click, since the click ends the box.
        box->buttons().first()->click();
    });
}

// Each test has its own folder, port map and pseudo-terminals. Members are destroyed in reverse
// order, so the pairs in `ports_` go before the map that names them and the folder goes last.
class PortSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        lintor::testing::EnsureApplication();
        // All numbers get an entry first, so that a test's list depends only on the ports it adds.
        // AddPort then maps its number anew over the missing device.
        for (int n = portsetup::kFirstComPort; n <= portsetup::kLastComPort; ++n) {
            map_.Map(n, (folder_.Path() / ("missing" + std::to_string(n))).string());
        }
        fs::create_directory(folder_.Path() / "dat");
    }
    // The pair is kept in `ports_` so that it lasts as long as the fixture. Adding the same number
    // again would replace the earlier pair.
    void AddPort(int n) {
        ports_[n] = std::make_unique<testing_pty::PtyPair>();
        map_.Map(n, ports_[n]->SlavePath());
    }
    fs::path File() const { return folder_.Path() / "dat" / "Default.Dat"; }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a window loads it.
    void WriteFile(const std::string& bytes) { std::ofstream(File(), std::ios::binary) << bytes; }
    // Only for tests where Load must succeed. The check is an EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::unique_ptr<Lintor_port_setup> Open() {
        auto window = std::make_unique<Lintor_port_setup>(folder_.Path());
        EXPECT_TRUE(window->Load());
        window->show();
        return window;
    }
    QStringList Listed(const Lintor_port_setup& window) const {
        QStringList items;
        for (int i = 0; i < window.Combo2->count(); ++i) items << window.Combo2->itemText(i);
        return items;
    }
    // Chooses `port` and presses "Set Port"; the message it gave.
    Message SetPort(Lintor_port_setup& window, const QString& port) {
        // findText gives -1 for a port that is not listed, which selects nothing; the message is
        // then the one for a missing selection.
        window.Combo2->setCurrentIndex(window.Combo2->findText(port));
        Message seen;
        AnswerNextMessage(&seen);
        window.Command1->click();
        EXPECT_FALSE(window.isVisible()) << "the tool goes on after Set Port";
        return seen;
    }

    testing_pty::TempFolder folder_;
    testing_pty::PortMapFolder map_;
    std::map<int, std::unique_ptr<testing_pty::PtyPair>> ports_;
};

TEST_F(PortSetupTest, ListsThePortsThatOpenNowAndLeavesOutOneHeldElsewhere) {
    WriteFile(DefaultsWith("com1:"));
    for (int n : {1, 3, 12}) AddPort(n);
    auto window = Open();
    // The order is by number; sorted as text, 12 would come before 3.
    EXPECT_EQ(Listed(*window), QStringList({"1", "3", "12"}));
    EXPECT_EQ(window->Text1->text().toStdString(), File().string());

    // The lock lasts until `holder` goes out of scope at the end of the test, so port 3 is still
    // held when Refresh tries the ports again.
    testing_pty::LockHolder holder(ports_[3]->SlavePath());
    ASSERT_TRUE(holder.Held());
    window->Command2->click();
    EXPECT_EQ(Listed(*window), QStringList({"1", "12"}));
    EXPECT_TRUE(window->Combo2->view()->isVisible()) << "the list did not drop down after Refresh";
}

TEST_F(PortSetupTest, ListDropsDownWhenTheWindowComesUp) {
    WriteFile(DefaultsWith("com1:"));
    AddPort(1);
    auto window = Open();
    window->activateWindow();
    // The list is not expected to be open as soon as show() returns. qWaitFor runs the event loop
    // until it is, for at most kWaitMs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Combo2->view()->isVisible(); }, kWaitMs));
}

TEST_F(PortSetupTest, FindsTheDefaultsFileWhateverItsLetterCase) {
    // Written directly, because File() spells the name Default.Dat. No port is added either: Text2
    // shows what the file says, whether or not that port opens.
    std::ofstream(folder_.Path() / "dat" / "default.dat", std::ios::binary) << DefaultsWith("com12:");
    auto window = Open();
    EXPECT_EQ(window->Text2->text(), "com12");
    EXPECT_TRUE(window->Text1->text().endsWith("dat/default.dat"));
}

// One file, the port chosen for it and the expected result. `written` is compared byte for byte,
// also where the file has to stay as it was.
struct SetPortCase {
    const char* name;
    std::string file;
    QString shown;  // Text2 after load
    QString port;
    std::string written;  // the file afterwards
    bool changed;
    const char* says = "";  // part of the message when the file is left as it was
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const SetPortCase& c, std::ostream* os) {
    *os << c.name;
}

std::string WithLineFeeds(std::string text) {
    // Each pass erases the CR of the first pair left, so "a\r\nb" becomes "a\nb" and the loop ends
    // when no pair remains.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The file with `line` put in before its line `index` + 1.
std::string WithLineInserted(const std::string& file, int index, const std::string& line) {
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) at = file.find("\r\n", at) + 2;
    return file.substr(0, at) + line + "\r\n" + file.substr(at);
}

const SetPortCase kSetPortCases[] = {
    {"PortLineReplacedOthersKept", DefaultsWith("com1:"), "com1", "3", DefaultsWith("com3:"), true},
    {"TwoDigitPortShownWhole", DefaultsWith("com12:"), "com12", "1", DefaultsWith("com1:"), true},
    {"UpperCaseLineIsNoPortLine", DefaultsWith("COM1:"), "", "3", DefaultsWith("COM1:"), false},
    {"LineFeedLinesEndedByCrLf", WithLineFeeds(DefaultsWith("com2:")), "com2", "3", DefaultsWith("com3:"), true},
    {"TextBeyondLineNineteenRefused", DefaultsWith("com1:") + "extra\r\n", "com1", "3",
     DefaultsWith("com1:") + "extra\r\n", false},
    {"EmptyLinesBeyondLineNineteenDropped", DefaultsWith("com1:") + "\r\n\r\n", "com1", "3", DefaultsWith("com3:"),
     true},
    // A file the programs would refuse is not rewritten: nineteen lines
    // would hide where it went wrong.
    {"ElevenLinesRefusedWithTheLineThatIsWrong", DefaultsWith("", 10) + "com1:\r\n", "com1", "3",
     DefaultsWith("", 10) + "com1:\r\n", false, "Default.Dat: line 11: a test enable"},
    {"AJunkLineRefusedWithItsNumber", WithLineInserted(DefaultsWith("com1:"), 4, "junk"), "com1", "3",
     WithLineInserted(DefaultsWith("com1:"), 4, "junk"), false, "Default.Dat: line 5: a test enable"},
};

class SetPortTest : public PortSetupTest, public ::testing::WithParamInterface<SetPortCase> {};

TEST_P(SetPortTest, WritesThePortLine) {
    const SetPortCase& c = GetParam();
    WriteFile(c.file);
    // These two cover every `port` in the table, so the chosen number is always in the list.
    for (int n : {1, 3}) AddPort(n);
    auto window = Open();
    EXPECT_EQ(window->Text2->text(), c.shown);
    const Message seen = SetPort(*window, c.port);
    EXPECT_EQ(ReadAll(File()), c.written);
    EXPECT_EQ(seen.title, "Lintor Com selection");
    if (c.changed) {
        EXPECT_EQ(seen.text, "Active Com Port for Lintor Changed");
        EXPECT_EQ(seen.icon, QMessageBox::Information);
    } else {
        EXPECT_TRUE(seen.text.contains("not changed")) << seen.text.toStdString();
        EXPECT_TRUE(seen.text.contains(c.says)) << seen.text.toStdString();
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Files, SetPortTest, ::testing::ValuesIn(kSetPortCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PortSetupTest, NoDatFolderSaysPathNotFoundAndEnds) {
    // fs::remove deletes only an empty directory, which holds here because no defaults file was
    // written.
    fs::remove(folder_.Path() / "dat");
    Lintor_port_setup window(folder_.Path());
    Message seen;
    // Armed before Load, because Load itself shows the box. Open() is no use here, as it expects
    // Load to succeed.
    AnswerNextMessage(&seen);
    EXPECT_FALSE(window.Load());
    EXPECT_EQ(seen.title, "Path not found!");
    EXPECT_EQ(seen.text, "Move exe file to Lintor directory and run again.");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST_F(PortSetupTest, MissingDefaultsFileEndsTheTool) {
    // The dat folder exists but is empty. No answer is armed, so a modal box here would be left
    // waiting.
    Lintor_port_setup window(folder_.Path());
    EXPECT_FALSE(window.Load());
}

TEST_F(PortSetupTest, NothingSelectedSaysSoEndsAndWritesNothing) {
    WriteFile(DefaultsWith("com1:"));
    // One port is needed although none gets chosen: with an empty list Set Port is disabled, and a
    // click on it would do nothing.
    AddPort(1);
    auto window = Open();
    window->Combo2->setCurrentIndex(-1);
    Message seen;
    AnswerNextMessage(&seen);
    window->Command1->click();
    EXPECT_EQ(seen.title, "Lintor Com selection");
    EXPECT_EQ(seen.text, "No com port selected!");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadAll(File()), DefaultsWith("com1:"));
}

// No port opens: the window says so in place of the list, names the port
// map folder with a link to copy, and Set Port waits for a port; a refresh
// after the user mapped one lists it.
TEST_F(PortSetupTest, NoPortSaysHowToMapOneUntilARefreshFindsOne) {
    WriteFile(DefaultsWith("com1:"));
    auto window = Open();
    ASSERT_EQ(window->Combo2->count(), 0);
    EXPECT_FALSE(window->Combo2->isVisible()) << "an empty list is shown";
    EXPECT_FALSE(window->Command1->isEnabled()) << "Set Port offered with nothing to set";
    ASSERT_TRUE(window->NoPortNote->isVisible());
    const std::string note = window->NoPortNote->text().toStdString();
    EXPECT_NE(note.find("No serial port can be opened now."), std::string::npos) << note;
    // The line breaks on both sides prove that the folder stands on a line of its own, indented by
    // four blanks, where it is easy to copy.
    EXPECT_NE(note.find("\n    " + map_.Path().string() + "\n"), std::string::npos) << note;
    EXPECT_NE(note.find("ln -s /dev/ttyUSB0 " + (map_.Path() / "COM3").string()), std::string::npos) << note;
    EXPECT_EQ(note.find("mkdir"), std::string::npos) << "the folder exists: " << note;

    // Mapped while the window is open; the list changes only with the click on Refresh that
    // follows.
    AddPort(3);
    window->Command2->click();
    EXPECT_EQ(Listed(*window), QStringList({"3"}));
    EXPECT_TRUE(window->Combo2->isVisible());
    EXPECT_FALSE(window->NoPortNote->isVisible());
    EXPECT_TRUE(window->Command1->isEnabled());
}

// The hint's commands, as the user copies them.
TEST(NoPortHint, NamesTheFolderAndTheCommandsThatMapAPort) {
    struct Case {
        const char* name;
        const char* folder;
        // Handed to NoPortHint as an argument, so the folders in the table need not exist on the
        // machine that runs the test.
        bool exists;
        std::vector<std::string> lines;  // each must be in the hint
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"ExistingFolder", "/home/ann/.config/lintor/ports", true,
         {"    /home/ann/.config/lintor/ports\n", "named COM1 to COM16",
          "    ln -s /dev/ttyUSB0 /home/ann/.config/lintor/ports/COM3\n", "Then press \"Refresh Com List\"."},
         {"mkdir"}},
        {"MissingFolderMadeFirst", "/home/ann/.config/lintor/ports", false,
         {"    mkdir -p /home/ann/.config/lintor/ports\n    ln -s /dev/ttyUSB0 /home/ann/.config/lintor/ports/COM3\n"},
         {}},
        {"FolderWithABlankQuoted", "/home/ann/my ports", true,
         {"    /home/ann/my ports\n", "ln -s /dev/ttyUSB0 '/home/ann/my ports/COM3'\n"}, {}},
        {"NoFolderNamesTheVariable", "", false,
         {"set LINTOR_PORTS to an absolute folder", "ln -s /dev/ttyUSB0 \"$LINTOR_PORTS/COM3\"",
          "start portsetup again"},
         {"Refresh"}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure below, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        const std::string hint = portsetup::NoPortHint(c.folder, c.exists);
        EXPECT_TRUE(hint.starts_with("No serial port can be opened now.\n")) << hint;
        for (const std::string& line : c.lines) EXPECT_NE(hint.find(line), std::string::npos) << line << " in:\n" << hint;
        for (const std::string& word : c.absent) EXPECT_EQ(hint.find(word), std::string::npos) << word << " in:\n" << hint;
    }
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote is
    // added and the quotes open again.
    EXPECT_EQ(portsetup::ShellWord("it's"), "'it'\\''s'");
}

TEST_F(PortSetupTest, FailedWriteLeavesTheOldFileWholeAndSaysSo) {
    WriteFile(DefaultsWith("com1:"));
    AddPort(3);
    auto window = Open();
    Message seen;
    {
        // Ten bytes hold the first line, 1234 and its line end, which take 6, but not the second
        // with its 11, so the new text cannot be written whole. The limit ends with the block,
        // before the results are checked.
        testing_files::FileSizeLimit fullDisk(10);
        seen = SetPort(*window, "3");
    }
    EXPECT_EQ(ReadAll(File()), DefaultsWith("com1:"));
    EXPECT_TRUE(seen.text.contains("not changed")) << seen.text.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(fs::directory_iterator(folder_.Path() / "dat")->path().filename(), "Default.Dat")
        << "a temporary file was left behind";
}

}  // namespace
