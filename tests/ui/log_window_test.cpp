// The log window's logic through the in-memory dialog: creation on the first
// kept event, the painted rows (cut, erase width, red marks), the scroll bar
// rules, hiding, and the failure boxes.
#include "support/test_front_end.h"
#include "ui/log_window.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <thread>
#include <vector>

#include "core/event_log.h"
#include "resources/resource.h"
#include "ui/main_window.h"
#include "ui/memory_dialog.h"

namespace {
// A painted row arrives as up to two text calls, a run of spaces that wipes it and then the line
// itself; this collects both. color keeps the value of the later call, so on a filled row it is
// the colour of the text.
struct Row {
    size_t erase = 0;  // spaces drawn first
    std::string text;  // empty: nothing drawn after the spaces
    bool drawn = false;
    uint32_t color = 0;
};

class LogWindowTest : public ::testing::Test {
protected:
    // The log and the window state are emptied before the callbacks go in. Verbose logging is off,
    // which is what makes the first test's verbose event disappear. From then on the first kept
    // event opens the window hidden (the false), and each change of the log asks for a repaint.
    void SetUp() override {
        ResetEventLogForTests();
        ResetLogWindowForTests();
        VerboseLogging = false;
        frontEnd_ = std::make_unique<TestFrontEnd>();
        frontEnd_->OnLogWindowNeeded = [] { OpenLogWindow(false); };
        frontEnd_->OnLogChanged = RepaintLogWindow;
    }
    // The window is reset while the front end still exists, and the log is emptied last. screen is
    // a member, so it outlives all three steps.
    void TearDown() override {
        ResetLogWindowForTests();
        frontEnd_.reset();
        ResetEventLogForTests();
    }
    static void Lines(int n, const char* text = "line") {
        for (int i = 0; i < n; ++i) LogEvent(1, text);
    }
    MemoryDialog* Window() { return screen->Window(IDD_LOG); }
    // Paints once and sorts the calls into rows by their height, for example Y = 3 * LogRowHeight
    // goes to rows[3]. A call below the last row makes at() throw, which fails the test. The
    // result is a snapshot: after a scroll, paint again.
    std::vector<Row> Paint() {
        std::vector<Row> rows(LogWindowRows);
        for (const CanvasCall& c : Window()->Paint()) {
            EXPECT_EQ(c.What, CanvasCall::Text);
            EXPECT_EQ(c.X, 1);
            EXPECT_EQ(c.Y % LogRowHeight, 0);
            EXPECT_EQ(c.Font, font);
            EXPECT_FALSE(c.Transparent);
            Row& row = rows.at(static_cast<size_t>(c.Y / LogRowHeight));
            // erase is still 0 until the row's first call, so that call must consist of spaces
            // alone, and its length becomes the erase width. The next call at the same height
            // takes the other branch and is the line.
            if (row.erase == 0) {
                EXPECT_EQ(c.Content, std::string(c.Content.size(), ' '));
                row.erase = c.Content.size();
            } else {
                row.text = c.Content;
                row.drawn = true;
            }
            row.color = c.Color;
        }
        return rows;
    }
    void Scroll(ScrollRequest r) { Window()->Scroll(IDC_LOG_SCROLL, r); }
    // The face the rows are drawn in; empty: the default font.
    std::string font = "宋体";
    ScopedMemoryFrontEnd screen;
    std::unique_ptr<TestFrontEnd> frontEnd_;
};

TEST_F(LogWindowTest, TheFirstKeptEventCreatesItHiddenAndTheCommandsShowIt) {
    // With verbose logging off this event is not kept, so it must not create a window either.
    LogEvent(LogVerbose, "dropped");
    EXPECT_EQ(screen->Created(IDD_LOG), 0);
    LogEvent(1, "kept");
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(LogWindow(), Window());
    EXPECT_FALSE(Window()->WindowVisible());
    // At initialisation: range 0 to 1, page 10, position 0, hidden.
    ScrollBarState bar = Window()->ScrollBar(IDC_LOG_SCROLL);
    EXPECT_EQ(bar.Min, 0);
    EXPECT_EQ(bar.Max, 1);
    EXPECT_EQ(bar.Page, 10);
    EXPECT_EQ(bar.Position, 0);
    EXPECT_FALSE(Window()->ScrollBarShown(IDC_LOG_SCROLL));
    EXPECT_FALSE(Window()->Visible(IDC_LOG_LIST));

    MainWindowCommand(IDM_LOG);
    EXPECT_TRUE(Window()->WindowVisible());
    Window()->Close();
    EXPECT_FALSE(Window()->WindowVisible());
    MainWindowTrayNotify(TrayLeftDoubleClick);
    EXPECT_TRUE(Window()->WindowVisible());
    Window()->Click(IDOK);
    EXPECT_FALSE(Window()->WindowVisible());
    OpenLogWindow(true);
    EXPECT_TRUE(Window()->WindowVisible());
    // Closing and OK merely hid the window: after three showings the creation count is still one.
    EXPECT_EQ(screen->Created(IDD_LOG), 1);
    EXPECT_TRUE(Window()->Boxes().empty());
}

// Eighteen lines fill the rows exactly and are wiped with 74 spaces. The nineteenth brings the
// bar, and the wipe shrinks to 71 spaces. Range 0 to 18 with page 18 gives a Windows scroll bar a
// last position of 18 - 18 + 1 = 1, which is the one line that does not fit.
TEST_F(LogWindowTest, TheScrollBarAppearsWithTheNineteenthLine) {
    Lines(18);
    std::vector<Row> rows = Paint();
    for (const Row& row : rows) {
        EXPECT_EQ(row.erase, 74u);
        EXPECT_TRUE(row.drawn);
        EXPECT_EQ(row.color, LogNormalColor);
    }
    EXPECT_FALSE(Window()->ScrollBarShown(IDC_LOG_SCROLL));

    Lines(1);
    rows = Paint();
    for (const Row& row : rows) EXPECT_EQ(row.erase, 71u);
    EXPECT_TRUE(Window()->ScrollBarShown(IDC_LOG_SCROLL));
    ScrollBarState bar = Window()->ScrollBar(IDC_LOG_SCROLL);
    EXPECT_EQ(bar.Min, 0);
    EXPECT_EQ(bar.Max, 18);
    EXPECT_EQ(bar.Page, 18);
    EXPECT_EQ(bar.Position, 0);
}

TEST_F(LogWindowTest, RowsBeyondTheLastLineStayBlank) {
    Lines(3);
    std::vector<Row> rows = Paint();
    for (int r = 0; r < LogWindowRows; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)].drawn, r < 3) << r;
    EXPECT_EQ(rows[0].text, LogLine(0));
}

// With 30 lines and 18 rows the highest top line is 30 - 18 = 12. A page moves by four lines, so
// the steps are 4, 8 and 12, and further requests stay at 12 without asking for a repaint.
TEST_F(LogWindowTest, PagingAndLineStepsStopAtTheEnds) {
    Lines(30);
    int repaints = Window()->Repaints();
    for (int expected : {4, 8, 12, 12, 12}) {
        Scroll(ScrollRequest::PageDown);
        EXPECT_EQ(LogTopLine(), expected);
        EXPECT_EQ(LogScrollPosition(), expected);
    }
    // Only the three moves asked for a repaint.
    EXPECT_EQ(Window()->Repaints(), repaints + 3);
    // The 18th line from the end is on top: a line down changes nothing.
    Scroll(ScrollRequest::LineDown);
    EXPECT_EQ(LogTopLine(), 12);
    EXPECT_EQ(Window()->Repaints(), repaints + 3);
    for (int i = 0; i < 10; ++i) Scroll(ScrollRequest::LineUp);
    EXPECT_EQ(LogTopLine(), 2);
    // From 2 a page up would give -2; it has to stop at 0. The repaint count is then taken afresh,
    // because the moves just made have raised it.
    Scroll(ScrollRequest::PageUp);
    EXPECT_EQ(LogTopLine(), 0);
    EXPECT_EQ(LogScrollPosition(), 0);
    repaints = Window()->Repaints();
    Scroll(ScrollRequest::PageUp);
    Scroll(ScrollRequest::LineUp);
    Scroll(ScrollRequest::Top);
    EXPECT_EQ(LogTopLine(), 0);
    EXPECT_EQ(Window()->Repaints(), repaints);
    Scroll(ScrollRequest::LineDown);
    EXPECT_EQ(LogTopLine(), 1);
    Paint();
    EXPECT_EQ(Window()->ScrollBar(IDC_LOG_SCROLL).Position, 1);
}

TEST_F(LogWindowTest, FewLinesDoNotScroll) {
    Lines(18);
    for (ScrollRequest r : {ScrollRequest::LineDown, ScrollRequest::PageDown}) Scroll(r);
    EXPECT_EQ(LogTopLine(), 0);
}

// The limit and the cut differ: 70 bytes are shown whole, but from 71 on the row keeps 69. With 68
// letters in front, byte 69 is the first half of a character, so the row ends at 68. With 67
// letters the character fills bytes 68 and 69 and stays.
TEST_F(LogWindowTest, LongLinesAreCutAfterSixtyNineBytes) {
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {std::string(70, 'a'), std::string(70, 'a')},
        {std::string(71, 'b'), std::string(69, 'b')},
        {std::string(300, 'c'), std::string(69, 'c')},
        {"", ""},
        // A double-byte character across the cut loses its lead byte too.
        {std::string(68, 'd') + "更新" + "xx", std::string(68, 'd')},
        {std::string(67, 'e') + "更新" + "xx", std::string(67, 'e') + "更"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogRowText(c.line), c.shown) << c.line.size();

    // The same rule in a painted row, with a real line of 71 bytes.
    LogEvent(1, "x");
    // A stored line has a prefix before its text. Subtracting the one byte of "x" gives the prefix
    // length, so the next two texts can be padded to lines of exactly 70 and 71 bytes. This relies
    // on the prefix being equally long for all three events.
    size_t prefix = LogLine(0).size() - 1;
    LogEvent(1, std::string(70 - prefix, 'm').c_str());
    LogEvent(1, std::string(71 - prefix, 'n').c_str());
    std::vector<Row> rows = Paint();
    EXPECT_EQ(rows[1].text, LogLine(1));
    EXPECT_EQ(rows[1].text.size(), 70u);
    EXPECT_EQ(rows[2].text, LogLine(2).substr(0, 69));
}

TEST_F(LogWindowTest, AMarkedLineIsRedWhereverItScrolls) {
    Lines(20);
    // The flag marks just the next event; the nine lines logged after it must come out in the
    // normal colour.
    LogMarkNext = true;
    LogEvent(1, "failed");  // line 20
    Lines(9);
    ASSERT_EQ(LogLineCount(), 30);
    // The marked line is number 20, so its row is 20 minus the top line: beyond the 18 rows at top
    // 0, row 16 at top 4, row 8 at top 12 and row 13 at top 7.
    auto redRows = [&] {
        std::vector<int> red;
        std::vector<Row> rows = Paint();
        for (int r = 0; r < LogWindowRows; ++r) {
            uint32_t color = rows[static_cast<size_t>(r)].color;
            EXPECT_TRUE(color == LogMarkedColor || color == LogNormalColor);
            if (color == LogMarkedColor) red.push_back(r);
        }
        return red;
    };
    EXPECT_EQ(redRows(), std::vector<int>{});
    Scroll(ScrollRequest::PageDown);
    EXPECT_EQ(redRows(), std::vector<int>{16});
    Scroll(ScrollRequest::PageDown);
    Scroll(ScrollRequest::PageDown);
    EXPECT_EQ(redRows(), std::vector<int>{8});
    // Dragging the thumb: the top line follows the tracking position.
    Window()->DragThumb(IDC_LOG_SCROLL, 7);
    EXPECT_EQ(LogTopLine(), 7);
    EXPECT_EQ(LogScrollPosition(), 7);
    EXPECT_EQ(redRows(), std::vector<int>{13});
    EXPECT_EQ(Paint()[13].text, LogLine(20));
}

TEST_F(LogWindowTest, HidingKeepsTheTopLine) {
    Lines(30);
    OpenLogWindow(true);
    Scroll(ScrollRequest::PageDown);
    Window()->Close();
    EXPECT_FALSE(Window()->WindowVisible());
    EXPECT_FALSE(Window()->Destroyed());
    OpenLogWindow(true);
    EXPECT_TRUE(Window()->WindowVisible());
    EXPECT_EQ(LogTopLine(), 4);
    EXPECT_EQ(Paint()[0].text, LogLine(4));
}

TEST_F(LogWindowTest, GraphicsFailuresAreToldInNoteBoxes) {
    // A failed creation must not lose the event: the line is stored, and a later event tries again
    // and gets its window.
    screen->failCreate = true;
    LogEvent(1, "no window");
    EXPECT_EQ(LogWindow(), nullptr);
    EXPECT_EQ(LogLineCount(), 1);

    screen->failCreate = false;
    screen->failFonts = true;
    screen->failShowScrollBar = true;
    Lines(19);
    MemoryDialog* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Boxes(), std::vector<std::string>{"note|ShowScrollBar error"});
    w->ClearBoxes();
    w->failTextColor = true;
    w->failScrollTrack = true;
    // Paint() compares each call with this name, and without a created font the calls carry an
    // empty one.
    font = "";
    std::vector<Row> rows = Paint();
    // Drawing goes on in the default font and colour.
    EXPECT_TRUE(rows[0].drawn);
    EXPECT_EQ(rows[0].erase, 71u);
    EXPECT_EQ(w->Boxes(), (std::vector<std::string>{"note|CreateFont error", "note|SetTextColor error",
                                                    "note|ShowScrollBar error"}));
    w->ClearBoxes();
    // When the tracking position cannot be read, the drag to 3 is dropped and the top line stays
    // at 0.
    w->DragThumb(IDC_LOG_SCROLL, 3);
    EXPECT_EQ(w->Boxes(), std::vector<std::string>{"note|GetScrollInfo error"});
    EXPECT_EQ(LogTopLine(), 0);
    // The missing font is told once per window, not at every paint (a box
    // at every paint would pile up, each one painting the window again).
    w->ClearBoxes();
    Paint();
    for (const std::string& box : w->Boxes()) EXPECT_NE(box, "note|CreateFont error");
}

// The first event creates the window on the test's own thread before the others start. Four
// threads with 50 events each must then add exactly 200 repaint requests and no second window. The
// count is read after the joins, when no thread can still be adding to it.
TEST_F(LogWindowTest, OtherThreadsOnlyAskForRepaints) {
    LogEvent(1, "first");
    int before = Window()->Repaints();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) LogEvent(1, "pass line");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(Window()->Repaints(), before + 200);
    EXPECT_EQ(screen->Created(IDD_LOG), 1);
}
}  // namespace
