// One line state and a few operations on it. What they draw is written once
// the keys typed ahead are used up, before the wait for the next (see
// FlushAndWaitForInput in byte_input.cpp): one write for a single key, and one for a paste.
#include "console/line_editor.h"

#include <algorithm>

#include "console/byte_input.h"
#include "console/charset.h"
#include "console/keys.h"
#include "console/output_buffer.h"
#include "console/screen.h"
#include "console/terminal_mode.h"

namespace console {
namespace {

struct LineState {
    InputLine *Line;
    int Characters;
    int Start[TypedLineCapacity];              // byte offset of each character in the line
    ScreenPosition Before[TypedLineCapacity];  // the cursor just before each was echoed
    char Prompt[LineSoFarCapacity];            // what stood on the row before the line
    int PromptLength;                          // -1 when unknown
    int PromptColumns;
    ScreenChanges Seen;
};

LineState State{};

void Insert(const Key &Typed) {
    if (State.Characters == TypedLineCapacity) return;  // the line is full: the key is refused
    InputLine &Line = *State.Line;
    State.Start[State.Characters] = Line.Length;
    State.Before[State.Characters] = CursorPosition();
    ++State.Characters;
    for (int i = 0; i < Typed.Length; ++i) Line.Text[Line.Length++] = Typed.Bytes[i];
    PutCharacter(Typed.Bytes, Typed.Length);
}

// Writes the prompt and the line again from the cursor, at the current width.
void Redraw() {
    if (State.PromptLength > 0) PutCharactersOfColumns(State.Prompt, State.PromptLength, State.PromptColumns);
    const InputLine &Line = *State.Line;
    for (int i = 0; i < State.Characters; ++i) {
        const int End = i + 1 < State.Characters ? State.Start[i + 1] : Line.Length;
        State.Before[i] = CursorPosition();
        PutCharacter(Line.Text + State.Start[i], End - State.Start[i]);
    }
}

// The columns the prompt and the line take.
int LineColumns() { return State.PromptColumns + State.Characters; }

// Writes the prompt and the line again from the top of the screen, where
// the program's own rows stand there.
bool RepaintAll() {
    if (!RepaintFromTop(LineColumns()) && !MoveAllIntoHistory(LineColumns())) return false;
    Redraw();
    FinishRepaint();
    return true;
}

// Takes back the characters from the First on, on the screen too; where they
// began above the top of a screen of the program's rows, the rest is laid
// out from the top again.
void EraseFrom(int First) {
    if (First < 0 || First >= State.Characters) return;
    const bool Erased = EraseBackTo(State.Before[First]);
    State.Line->Length = State.Start[First];
    State.Characters = First;
    if (!Erased) RepaintAll();
}

bool Finish() {
    PutLineBreak();
    return Flush();
}

// After a stop the shell has written its own lines, so the line starts again
// on the cursor's row. After a continue with no stop the program saw, the
// line is written again where it stands, which changes nothing where
// nothing moved. After a resize, the rows from the top are written anew:
// the program's own, or after a stop, once all the screen held is moved into
// the history; whether the terminal rewrapped them to the new width or kept
// them, they then stand once, at that width. Where the terminal cannot do
// that but can erase rows, the rows of the line are laid out anew; else
// nothing is written, as a copy would only stand after the first.
void FollowScreenChanges() {
    const ScreenChanges Now = CountScreenChanges();
    if (SameChanges(Now, State.Seen)) return;  // the common case, before every key
    const bool Stopped = Now.Stops != State.Seen.Stops;
    const bool Resumed = Now.Resumes != State.Seen.Resumes;
    const bool Resized = Now.Resizes != State.Seen.Resizes;
    if (Stopped && !Resumed) return;  // the continue's count comes later, in the wait: the stop is followed with it
    State.Seen = Now;
    if (Resumed && Stopped) {
        StartRowAgain();
        Redraw();
        return;
    }
    if (Resized && RepaintAll()) return;
    if ((Resumed || Resized) && CanEraseRows()) {
        BackToLineStart();
        Redraw();
    }
}

}  // namespace

LineOutcome EditLine(int Fd, InputLine &Line) {
    Line.Length = 0;
    State.Line = &Line;
    State.Characters = 0;
    State.PromptLength = CopyLineSoFar(State.Prompt, sizeof State.Prompt);
    State.PromptColumns = ColumnsOf(State.Prompt, std::max(State.PromptLength, 0));
    State.Seen = CountScreenChanges();
    for (;;) {
        // Every wait for a key starts with the screen as it now is; a change
        // that comes later ends the wait (ReadByte).
        FollowScreenChanges();
        const Key Typed = NextKey(Fd);
        switch (Typed.Code) {
            case KeyCode::Character: Insert(Typed); break;
            case KeyCode::Backspace: EraseFrom(State.Characters - 1); break;
            case KeyCode::Escape: EraseFrom(0); break;
            case KeyCode::Enter: return Finish() ? LineOutcome::Entered : LineOutcome::WriteFailed;
            case KeyCode::Ignored:
            case KeyCode::Interrupted: break;  // a screen change is followed before the next wait
            case KeyCode::ReadError: return LineOutcome::ReadError;
            case KeyCode::WriteFailed: return LineOutcome::WriteFailed;
        }
        if (OutputFailed()) return LineOutcome::WriteFailed;
    }
}

}  // namespace console
