// The shipped help pages: every help reference and every cause the programs
// can open leads to a section with text, every reference listed as shown
// somewhere is reached by a click there, the links between the pages hold,
// and the cause index keeps the row layout and plain texts its readers need.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QMouseEvent>
#include <QStackedWidget>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/text_input.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/session/reference_tables.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/tests/toolbar_fixture.h"

namespace lintor {
namespace {

namespace fs = std::filesystem;

// A section counts as written when one of its paragraphs has at least this
// many words: a bare "Class: normal event." line does not.
constexpr int kMinParagraphWords = 8;
constexpr const char* kCharset = "windows-1252";
constexpr const char* kStyleSheet = "help.css";
constexpr const char* kContentsPage = "main.htm";

const fs::path kWebPages = fs::path(LINTOR_DATA_DIR) / kWebPagesFolder;

enum class Shown { MainWindow, LinePage, ServicesPage, BertPage };

struct Reference {
    int number;
    Shown on;
    const char* where;
};

// Every help reference the programs open, by where it is clicked.
const Reference kReferences[] = {
    {kHelpMain, Shown::MainWindow, "Help button and F1"},
    {303, Shown::MainWindow, "main window, status frame"},
    {304, Shown::MainWindow, "main window, Called Number frame"},
    {305, Shown::MainWindow, "main window, Connected Number frame"},
    {306, Shown::MainWindow, "main window, Calling Number frame"},
    {307, Shown::MainWindow, "main window, Test Title frame"},
    {300, Shown::LinePage, "line test page, channel numbers frame"},
    {301, Shown::LinePage, "line test page, network connection frame"},
    {302, Shown::LinePage, "line test page, channel connection frame"},
    {100, Shown::LinePage, "line test page, row Bus Type"},
    {101, Shown::LinePage, "line test page, row and cell Bus Voltage"},
    {102, Shown::LinePage, "line test page, row Layer 1 Sync"},
    {103, Shown::LinePage, "line test page, row and cell Layer 1 Level"},
    {104, Shown::LinePage, "line test page, row Layer 2 Sync"},
    {105, Shown::LinePage, "line test page, row Layer 2 Protocol"},
    {400, Shown::LinePage, "line test page, row B1 -> B2 Test Call"},
    {401, Shown::LinePage, "line test page, row B2 -> B1 Test Call"},
    {308, Shown::ServicesPage, "services page, bearer frame"},
    {309, Shown::ServicesPage, "services page, teleservices frame"},
    {310, Shown::ServicesPage, "services page, supplementary frame"},
    {200, Shown::BertPage, "bit error page, row Errors"},
    {201, Shown::BertPage, "bit error page, row Time"},
    {202, Shown::BertPage, "bit error page, row Bit Error Rate"},
    {203, Shown::BertPage, "bit error page, row Un-Available Time"},
    {204, Shown::BertPage, "bit error page, row Errored Seconds"},
    {205, Shown::BertPage, "bit error page, row Severely Errored Seconds"},
    {206, Shown::BertPage, "bit error page, row Degraded Minutes"},
    {311, Shown::BertPage, "bit error page, Test Time frame"},
    {312, Shown::BertPage, "bit error page, Outgoing Channel frame"},
    {313, Shown::BertPage, "bit error page, Destination Number frame"},
    {314, Shown::BertPage, "bit error page, Bearer frame"},
    {315, Shown::BertPage, "bit error page, Pattern frame"},
    {316, Shown::BertPage, "bit error page, G.821 Thresholds frame"},
    {317, Shown::BertPage, "bit error page, G821 Results frame"},
    {322, Shown::BertPage, "bit error page, Loops frame"},
};
// The services page's row names open references 0 to 39, one per service.
constexpr int kServiceRows = 40;

// The cause values ITU-T Q.850 names; the others of 1 to 127 are unassigned.
const std::set<int> kStandardCauses = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  14, 16, 17, 18, 19, 20, 21, 22, 23, 24,  25,  26,  27,  28,  29,
    30, 31, 34, 38, 39, 40, 41, 42, 43, 44, 46, 47, 49, 50, 53, 55, 57, 58, 62,  63,  65,  66,  69,  70,
    79, 81, 82, 83, 84, 85, 86, 87, 88, 90, 91, 95, 96, 97, 98, 99, 100, 101, 102, 103, 110, 111, 127};
// The tester's own results: not provided, not completed, not tested, ended early.
const std::set<int> kTesterResults = {257, 258, 259, 260};

std::string ReadPage(const std::string& name) {
    auto bytes = ReadFileBytes((kWebPages / name).string());
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

std::vector<std::string> PageNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kWebPages))
        if (entry.path().extension() == ".htm") names.push_back(entry.path().filename().string());
    return names;
}

std::vector<std::string> AllMatches(const std::string& text, const std::regex& re) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

std::vector<std::string> Ids(const std::string& page) { return AllMatches(page, std::regex(R"re(\sid="([^"]*)")re")); }
std::vector<std::string> Links(const std::string& page) {
    return AllMatches(page, std::regex(R"re(\shref="([^"]*)")re"));
}

// Reference numbers of an index page's ">Ref #n<" rows.
std::vector<int> IndexRows(const std::string& index) {
    std::vector<int> rows;
    for (const auto& n : AllMatches(index, std::regex(R"(>Ref #(\d+)<)"))) rows.push_back(std::stoi(n));
    return rows;
}

std::string StripTags(const std::string& html) { return std::regex_replace(html, std::regex("<[^>]*>"), ""); }

int WordCount(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    for (std::string word; in >> word;) ++n;
    return n;
}

bool HasWrittenParagraph(const std::string& body) {
    for (const auto& p : AllMatches(body, std::regex(R"(<p[^>]*>([\s\S]*?)</p>)")))
        if (WordCount(StripTags(p)) >= kMinParagraphWords) return true;
    return false;
}

struct Section {
    std::string heading;  // the heading's text
    std::string body;     // from the end of the heading to the next section heading
};

// The section that anchor `id` opens: the id sits on an <h2>. nullopt when
// the id is missing or sits anywhere else (an empty anchor stacked before
// another heading would show that heading's text, not its own).
std::optional<Section> FindSection(const std::string& page, const std::string& id) {
    static const std::string kHeadingOpen = "<h2", kHeadingClose = "</h2>";
    const std::size_t at = page.find(" id=\"" + id + "\"");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t heading = page.rfind('<', at);
    if (page.compare(heading, kHeadingOpen.size(), kHeadingOpen) != 0) return std::nullopt;
    const std::size_t textStart = page.find('>', heading) + 1;
    const std::size_t close = page.find(kHeadingClose, textStart);
    if (close == std::string::npos) return std::nullopt;
    const std::size_t start = close + kHeadingClose.size();
    std::size_t end = page.find(kHeadingOpen, start);
    if (end == std::string::npos) end = page.find("</body>", start);
    return Section{StripTags(page.substr(textStart, close - textStart)), page.substr(start, end - start)};
}

// True when the bytes hold a UTF-8 sequence of two or more bytes: text
// saved as UTF-8 in a page that declares another charset.
bool HoldsUtf8(const std::string& bytes) {
    constexpr unsigned char kLeadMin = 0xC2, kLeadMax = 0xF4, kContinuationMin = 0x80, kContinuationMax = 0xBF;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]), next = static_cast<unsigned char>(bytes[i + 1]);
        if (lead >= kLeadMin && lead <= kLeadMax && next >= kContinuationMin && next <= kContinuationMax) return true;
    }
    return false;
}

// The text a help link leads to: its section, or without a fragment the
// page's introduction between the title and the first section.
std::optional<Section> LinkTarget(const std::string& link, std::string* why) {
    auto target = ResolveHelpLink(kWebPages.string(), link);
    if (!target || !fs::is_regular_file(target->path)) {
        *why = "no page for " + link;
        return std::nullopt;
    }
    auto page = ReadFileBytes(target->path).value_or("");
    if (target->fragment.empty()) {
        std::size_t start = page.find("</h1>");
        std::size_t end = page.find("<h2", start);
        if (start == std::string::npos) {
            *why = "no title on " + link;
            return std::nullopt;
        }
        return Section{"", page.substr(start, end == std::string::npos ? std::string::npos : end - start)};
    }
    auto section = FindSection(page, target->fragment);
    if (!section) *why = "no section for " + link;
    return section;
}

void ExpectWrittenSection(const std::string& index, int reference, const std::string& where) {
    SCOPED_TRACE(where + ": Ref #" + std::to_string(reference));
    auto link = FindHelpLink(index, reference);
    ASSERT_TRUE(link) << "no row in the index";
    std::string why;
    auto section = LinkTarget(*link, &why);
    ASSERT_TRUE(section) << why;
    EXPECT_TRUE(HasWrittenParagraph(section->body)) << *link << " has no paragraph of text";
}

TEST(HelpContent, EveryReferenceTheProgramsOpenHasText) {
    const std::string index = ReadPage(fs::path(kHelpIndexFile).filename().string());
    for (const auto& ref : kReferences) ExpectWrittenSection(index, ref.number, ref.where);
    for (int row = 0; row < kServiceRows; ++row) ExpectWrittenSection(index, row, "services page, service row");
}

// A mouse move onto the top strip of every label and frame of `area`, then
// a left click there: the way the user finds help.
void ClickEverywhere(QWidget* area) {
    std::vector<QWidget*> targets;
    if (qobject_cast<QGroupBox*>(area) != nullptr) targets.push_back(area);
    for (QWidget* w : area->findChildren<QWidget*>())
        if (qobject_cast<ClickLabel*>(w) != nullptr || qobject_cast<QGroupBox*>(w) != nullptr) targets.push_back(w);
    for (QWidget* w : targets) {
        const QPointF at(std::max(1, w->width() / 2), 2);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
}

class HelpReach : public toolbar_test::FakeLinkWindow {};

TEST_F(HelpReach, EveryReferenceListedAsShownIsReachedByAClickThere) {
    std::map<Shown, std::set<int>> reached;
    Shown clicking = Shown::MainWindow;
    window_->openHelpRef = [&](int n) { reached[clicking].insert(n); };
    window_->openCauseHelp = [](int) {};
    window_->show();
    const std::map<Shown, QWidget*> pages{{Shown::LinePage, window_->FormStartUp},
                                          {Shown::ServicesPage, window_->FormServices},
                                          {Shown::BertPage, window_->FormBert}};
    for (const auto& [shown, page] : pages) {
        clicking = shown;
        window_->PageHost->setCurrentWidget(page);
        ClickEverywhere(page);
    }
    clicking = Shown::MainWindow;
    ClickEverywhere(window_->statusStrip.Frame2[kStatusStrip]);
    window_->toolbar.BtnEnh2->click();

    for (const auto& ref : kReferences)
        EXPECT_TRUE(reached[ref.on].count(ref.number)) << ref.where << ": Ref #" << ref.number << " not reached";
    for (int row = 0; row < kServiceRows; ++row)
        EXPECT_TRUE(reached[Shown::ServicesPage].count(row)) << "service row " << row;
}

TEST(HelpContent, EveryIndexRowLeadsToText) {
    for (const char* file : {kHelpIndexFile, kCauseIndexFile}) {
        const std::string index = ReadPage(fs::path(file).filename().string());
        const auto rows = IndexRows(index);
        EXPECT_FALSE(rows.empty()) << file;
        for (int n : rows) ExpectWrittenSection(index, n, file);
    }
}

TEST(HelpContent, CauseIndexNamesTheStandardCausesAndTheTestersResultsInPlainText) {
    const std::string index = ReadPage(fs::path(kCauseIndexFile).filename().string());
    const auto rows = IndexRows(index);
    std::set<int> expected = kStandardCauses;
    expected.insert(kTesterResults.begin(), kTesterResults.end());
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), expected);
    EXPECT_EQ(rows.size(), expected.size()) << "a cause has two rows";

    ReferenceTables tables;
    ParseCauseTexts(index, tables);
    const std::string causes = ReadPage("causes.htm");
    for (int n = 0; n < kCauseTextCapacity; ++n) {
        SCOPED_TRACE("cause " + std::to_string(n));
        const std::string& text = tables.CauseTexts[n];
        if (!expected.count(n)) {
            // No row: the programs show the unknown-message text for it.
            EXPECT_EQ(text, "");
            EXPECT_NE(ErrorText(n, tables.CauseTexts).find("** Unknown Message **"), std::string::npos);
            continue;
        }
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("<>&{}\""), std::string::npos) << text;
        EXPECT_EQ(TrimBlanks(text), text);
        auto section = FindSection(causes, "c" + std::to_string(n));
        ASSERT_TRUE(section);
        EXPECT_EQ(section->heading, "Cause " + std::to_string(n) + ": " + text);
    }
}

TEST(HelpContent, EveryLinkBetweenThePagesHolds) {
    const auto names = PageNames();
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& name : names) {
        const auto list = Ids(ReadPage(name));
        ids[name] = std::set<std::string>(list.begin(), list.end());
    }
    for (const auto& name : names) {
        for (const auto& link : Links(ReadPage(name))) {
            SCOPED_TRACE(name + " -> " + link);
            // A link within the page names only the fragment.
            auto target = ResolveHelpLink(kWebPages.string(), link.front() == '#' ? name + link : link);
            ASSERT_TRUE(target);
            ASSERT_TRUE(fs::is_regular_file(target->path));
            if (target->fragment.empty()) continue;
            const std::string file = fs::path(target->path).filename().string();
            EXPECT_TRUE(ids[file].count(target->fragment));
        }
    }
}

TEST(HelpContent, PagesShareOneStyleTheirCharsetAndTheContents) {
    const std::string contents = ReadPage(kContentsPage);
    const auto contentLinks = Links(contents);
    for (const auto& name : PageNames()) {
        SCOPED_TRACE(name);
        const std::string page = ReadPage(name);
        std::set<std::string> seen;
        for (const auto& id : Ids(page)) EXPECT_TRUE(seen.insert(id).second) << "duplicate id " << id;
        EXPECT_NE(page.find(std::string("<meta charset=\"") + kCharset + "\">"), std::string::npos);
        EXPECT_NE(page.find(std::string("<link rel=\"stylesheet\" href=\"") + kStyleSheet + "\">"), std::string::npos);
        EXPECT_EQ(page.find("<style"), std::string::npos);
        EXPECT_EQ(page.find(" style="), std::string::npos);
        // Text written in UTF-8 would show as two wrong letters per character.
        EXPECT_FALSE(HoldsUtf8(page)) << "UTF-8 in a " << kCharset << " page";
        if (name != kContentsPage) {
            bool linked = false;
            for (const auto& link : contentLinks) linked = linked || link == name;
            EXPECT_TRUE(linked) << "the contents page does not link it";
        }
    }
}

}  // namespace
}  // namespace lintor
