// Checks of what a run at a terminal shows (see terminal_checks.h).
#include "terminal_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

namespace {

// The numbers of Count fields on the rows from FirstRow on, PerRow to a row.
std::vector<int> FieldsFrom(const TerminalSession &Session, int FirstRow, int Count, int PerRow, std::string &Problem) {
    std::vector<int> Values;
    // Rounded up, so a part-filled last row is read too: 17 fields at 16 to a row read 2 rows, and
    // a Count of 0 reads none. Whatever the last row holds is taken whole, so the result can be
    // longer than Count.
    for (int Row = FirstRow; Row < FirstRow + (Count + PerRow - 1) / PerRow; ++Row) {
        const std::vector<int> Part = Fields(Session.Row(Row), Problem);
        Values.insert(Values.end(), Part.begin(), Part.end());
    }
    return Values;
}

}  // namespace

std::vector<std::string> TextRows(const std::string &Utf8, int Columns) {
    std::vector<std::string> Rows{""};
    int InRow = 0;
    for (const std::string &Character : Characters(Utf8)) {
        Rows.back() += Character;
        // The next row is opened as soon as one is full: 80 characters at 80 columns give a full
        // row and an empty one, and an empty text gives one empty row.
        if (++InRow == Columns) {
            Rows.emplace_back();
            InRow = 0;
        }
    }
    // Trimmed only after the split, since blanks take up columns too.
    for (std::string &Row : Rows) Row = WithoutTrailingBlanks(Row);
    return Rows;
}

void ExpectTextRows(const TerminalSession &Session, int &Row, const std::string &Text, int Columns) {
    for (const std::string &Part : TextRows(Text, Columns)) {
        // A mismatch does not stop the loop, so Row still ends past the text and the caller's
        // later checks look at the right rows.
        EXPECT_EQ(Session.Row(Row), Part) << "row " << Row;
        ++Row;
    }
}

void ExpectExerciseRows(const TerminalSession &Session, int HeaderXRow, int Length, int Columns, RunState State) {
    SCOPED_TRACE(Session.Describe());
    // A number takes 5 columns, so 80 columns hold 16. Columns must be at least 5, as PerRow is a
    // divisor below.
    const int PerRow = Columns / 5;
    int Row = HeaderXRow;
    ExpectTextRows(Session, Row, HeaderX, Columns);
    std::string Problem;
    const int Shown = std::max(Length, 0);
    const std::vector<int> X = FieldsFrom(Session, Row, Shown, PerRow, Problem);
    EXPECT_EQ(Problem, "");
    // Stops here on a wrong count, because the expected A is worked out from these values.
    ASSERT_EQ(static_cast<int>(X.size()), Shown);
    for (const int Value : X) {
        EXPECT_GE(Value, -50);
        EXPECT_LE(Value, 50);
    }
    // The cursor ended X here; two line breaks follow, so the rows up to the header are empty.
    const int EndOfX = Row + Shown / PerRow;
    // With 16 to a row, 17 elements end in their second row and leave one empty row before the
    // header; 16 fill their row, the cursor is already on the next, and two rows stay empty.
    for (int Empty = Row + (Shown + PerRow - 1) / PerRow; Empty < EndOfX + 2; ++Empty) {
        EXPECT_EQ(Session.Row(Empty), "") << "row " << Empty;
    }
    Row = EndOfX + 2;
    ExpectTextRows(Session, Row, HeaderA, Columns);
    ExpectTextRows(Session, Row, Explanation, Columns);
    // Worked out from X as read off the screen, so the check holds for whatever values the run
    // shows.
    const std::vector<int> Expected = MultiplesOfSeven(X);
    const int Count = static_cast<int>(Expected.size());
    EXPECT_EQ(FieldsFrom(Session, Row, Count, PerRow, Problem), Expected);
    EXPECT_EQ(Problem, "");
    // Ending moves the cursor down only from a part-filled row. For 17 elements at 16 to a row it
    // waits at Row + 1, column 5, and ends at Row + 2, column 0; for 16 it is at Row + 1, column
    // 0, both times.
    const bool RowEnded = State == RunState::Ended && Count % PerRow != 0;
    EXPECT_EQ(Session.CursorRow(), Row + Count / PerRow + (RowEnded ? 1 : 0));
    EXPECT_EQ(Session.CursorColumn(), RowEnded ? 0 : Count % PerRow * 5);
}

std::vector<std::string> ForTerminal(const std::string &Term, const std::string &Entry) {
    if (Entry.empty()) return Environment({"TERM=" + Term});
    const std::string Folder = MadeTerminfo(Entry);
    return Environment({"TERM=" + Term, "TERMINFO=" + Folder});
}

void StartAtPrompt(TerminalSession &Session) {
    ASSERT_TRUE(Session.WaitForText(0, PromptRow)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 26);
}

void EnterLength(TerminalSession &Session, const std::string &Typed, int Columns, Stdin From) {
    const std::vector<std::string> Rows = TextRows(Explanation, Columns);
    // When the text fills its last row, TextRows ends with an empty row, which would match any
    // blank row at once; the row before it is awaited instead.
    const std::string LastRow = Rows.back().empty() ? Rows[Rows.size() - 2] : Rows.back();
    if (From == Stdin::Pipe) {
        Session.SendToPipe(Typed + "\n");
    } else {
        // Enter sends CR at a terminal; a pipe has no terminal settings to turn it into LF, so LF
        // is sent there.
        Session.Send(Typed + "\r");
    }
    ASSERT_TRUE(Session.WaitUntil([&] {
        for (int Row = 0; Row < 25; ++Row) {
            if (Session.Row(Row) == LastRow) return true;
        }
        return false;
    })) << Session.Describe();
    // The awaited row comes before the elements of A, so reading goes on for a while to let them
    // arrive.
    Session.Settle();
}

void PressEnter(TerminalSession &Session) { EnterLength(Session, ""); }

void ExpectNormalEnd(TerminalSession &Session, const std::string &Key, Stdin From) {
    // Taken before the key is sent, as the expected final position depends on it; the output must
    // have settled by then.
    const int Row = Session.CursorRow();
    const int Column = Session.CursorColumn();
    if (From == Stdin::Pipe) {
        Session.SendToPipe(Key);
    } else {
        Session.Send(Key);
    }
    EXPECT_EQ(Session.WaitForExit(), 0) << Session.Describe();
    EXPECT_TRUE(Session.SettingsUnchanged());
    // From the bottom row, 24, the line break scrolls the screen and the cursor stays on 24.
    EXPECT_EQ(Session.CursorRow(), std::min(Column == 0 ? Row : Row + 1, 24)) << Session.Describe();
    EXPECT_EQ(Session.CursorColumn(), 0);
    const std::string &Written = Session.Transcript();
    for (std::size_t Feed = Written.find('\n'); Feed != std::string::npos; Feed = Written.find('\n', Feed + 1)) {
        // Exactly one CR must precede each LF: a bare LF fails, and so does CR CR LF. The whole
        // transcript is searched, not just the end.
        ASSERT_TRUE(Feed >= 1 && Written[Feed - 1] == '\r' && (Feed < 2 || Written[Feed - 2] != '\r'))
            << "a line break that is not CR LF at byte " << Feed << "\n"
            << Session.Describe();
    }
}

std::string Joined(const std::vector<std::string> &Line) {
    std::string Text;
    for (const std::string &Character : Line) Text += Character;
    return Text;
}

std::string Difference(const TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                       Placement Where) {
    std::vector<std::string> Text = Characters(Prompt);
    Text.insert(Text.end(), Line.begin(), Line.end());
    const int Total = static_cast<int>(Text.size());
    // The top row is derived from the cursor: 26 columns of prompt and 60 characters make 86, so
    // at 80 columns the cursor belongs one row below First, in column 6.
    const int First = Session.CursorRow() - Total / Columns;
    if (Session.CursorColumn() != Total % Columns) {
        return "the cursor is in column " + std::to_string(Session.CursorColumn()) + ", not " +
               std::to_string(Total % Columns);
    }
    if (First < 0) return "the cursor is on row " + std::to_string(Session.CursorRow()) + ", too high for the line";
    if (Where == Placement::FromTheTop && First != 0) {
        return "the prompt should stand on the top row, not on row " + std::to_string(First);
    }
    // Past the text the inner loop adds nothing, so those rows must be empty; rows above First are
    // not looked at.
    for (int Row = First; Row < Rows; ++Row) {
        const int Start = (Row - First) * Columns;
        std::string Wanted;
        for (int Column = Start; Column < std::min(Start + Columns, Total); ++Column)
            Wanted += Text[static_cast<std::size_t>(Column)];
        Wanted = WithoutTrailingBlanks(Wanted);
        if (Session.Row(Row) != Wanted) return "row " + std::to_string(Row) + " should be \"" + Wanted + "\"";
    }
    return "";
}

void ExpectLine(TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                const std::string &Context, Placement Where) {
    std::string Problem;
    const bool Shown = Session.WaitUntil(
        [&] { return (Problem = Difference(Session, Line, Columns, Rows, Where)).empty(); }, std::chrono::seconds(5));
    ASSERT_TRUE(Shown) << Context << "\n" << Problem << " (line \"" << Joined(Line) << "\")\n" << Session.Describe();
}

void ExpectEveryKeyTaken(TerminalSession &Session, std::vector<std::string> &Line, int Columns, int Rows,
                         const std::string &Context) {
    const std::string Marker = "Q";
    // A line at LineCapacity has no room for the marker, so its last character is deleted first
    // and typed again afterwards.
    const bool Full = static_cast<int>(Line.size()) == LineCapacity;
    const std::string Last = Full ? Line.back() : "";
    Session.Send(Full ? "\x7f" + Marker : Marker);
    if (Full) Line.pop_back();
    Line.push_back(Marker);
    ExpectLine(Session, Line, Columns, Rows, Context + "the marker typed\n");
    // A failed ASSERT leaves only ExpectLine, so it is asked for here; Line then still holds the
    // marker.
    if (testing::Test::HasFatalFailure()) return;
    Session.Send("\x7f" + Last);
    Line.pop_back();
    if (Full) Line.push_back(Last);
    ExpectLine(Session, Line, Columns, Rows, Context + "the marker taken back\n");
}

// The prompt and a full line make 152 columns: 2 rows at 80, but 3 at 76, where the last holds
// only the cursor.
int RowsForAFullLine(int Columns) { return (PromptColumns + LineCapacity) / Columns + 1; }

std::vector<std::string> Repeated(const std::string &Character, int Count) {
    // Count must not be negative, as the cast would turn it into a huge size.
    std::vector<std::string> Line(static_cast<std::size_t>(Count), Character);
    return Line;
}

}  // namespace testing_support
