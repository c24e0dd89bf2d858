// Checks of what a run at a terminal shows, shared by the terminal tests:
// the rows of a whole run, the steps that drive one (the prompt, a length,
// the final key), and a model of the prompt and the typed line at a width.
#pragma once

#include <string>
#include <vector>

#include "exercise_screen.h"
#include "program_run.h"

namespace testing_support {

// Rows are read without trailing blanks, and the prompt ends in one.
inline const std::string PromptRow = Prompt.substr(0, Prompt.size() - 1);

// The rows a text written from column 0 takes at a width, as read back: the
// full rows, then the rest (empty when the text filled its last row, as the
// cursor has already gone on to the next), where the line break comes.
std::vector<std::string> TextRows(const std::string &Utf8, int Columns);

// Checks that the rows from Row on hold Text followed by a line break, and
// moves Row past them.
void ExpectTextRows(const TerminalSession &Session, int &Row, const std::string &Text, int Columns);

enum class RunState { WaitingForTheKey, Ended };

// Checks the rows of a run from the header of X on, for Length elements, and
// that the cursor waits after the last element of A, or once the run has
// ended, at the start of the row after it.
void ExpectExerciseRows(const TerminalSession &Session, int HeaderXRow, int Length, int Columns = 80,
                        RunState State = RunState::WaitingForTheKey);

// The environment for a terminal type, with the terminfo entry made for it
// where Entry (its source) is not empty.
std::vector<std::string> ForTerminal(const std::string &Term, const std::string &Entry);

// Waits for the prompt, and checks the cursor stands after it.
void StartAtPrompt(TerminalSession &Session);

// Types a length, or sends it down the pipe that is stdin, and waits until
// the program waits for the final key.
void EnterLength(TerminalSession &Session, const std::string &Typed, int Columns = 80, Stdin From = Stdin::Terminal);

// Presses Enter after a line typed already, and waits as EnterLength does.
void PressEnter(TerminalSession &Session);

// Sends the final key. The run must end with 0 and the terminal as found;
// the cursor goes to the start of the next row, unless it is at the start
// of one already; every line break reaches the terminal as CR LF.
void ExpectNormalEnd(TerminalSession &Session, const std::string &Key = "x", Stdin From = Stdin::Terminal);

// ---- The model: the prompt and the line laid out at a width ----

inline constexpr int LineCapacity = 126;
inline constexpr int PromptColumns = 26;

std::string Joined(const std::vector<std::string> &Line);

// Count copies of one character, as a line.
std::vector<std::string> Repeated(const std::string &Character, int Count);

// Where the prompt stands: on any row (below a shell's lines, after a stop),
// or on the top row of a screen that holds nothing else.
enum class Placement { AnyRow, FromTheTop };

// Where the screen differs from the prompt and Line at Columns: each row
// the text covers holds its part, the cursor stands just after it (on the
// next row at once when a row is full), and every row below is empty. An
// empty string when it is all so.
std::string Difference(const TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                       Placement Where = Placement::AnyRow);

// Waits until the screen shows the prompt and Line; a failure says where not.
void ExpectLine(TerminalSession &Session, const std::vector<std::string> &Line, int Columns, int Rows,
                const std::string &Context, Placement Where = Placement::AnyRow);

// Waits until the program has taken every key sent, not just until the
// screen looks as if it had (keys that cancel out show nothing): a marker
// that is typed nowhere else is put at the line's end and taken back, each
// step seen on the screen. Ctrl-Z discards keys not yet read, and a lone Esc
// must be told from what they do, so both wait for this first.
void ExpectEveryKeyTaken(TerminalSession &Session, std::vector<std::string> &Line, int Columns, int Rows,
                         const std::string &Context);

// Rows the prompt and a full line take at a width, the cursor's row included.
int RowsForAFullLine(int Columns);

}  // namespace testing_support
