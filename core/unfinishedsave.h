#pragma once
// A save cut short in the middle of writing a file in place (a killed editor,
// a power loss) leaves the copy of the file's old bytes (core/savecopy.h).
// Before a program is used (opened, sent, previewed, printed, compared) and
// when the editor starts, the copies are found and settled here: a file that
// holds the whole old or the whole new text only loses the leftover copy; any
// other file may hold new text followed by old, so the user is told by the
// program's name and asked first. Nothing is removed before the user has
// answered. Every use of a program asks through checkUnfinishedSaves(), so
// that a mixed file never goes anywhere unasked.
#include <QString>
#include <QStringList>

class QWidget;

namespace lumrik {

// What the program is about to be used for.
enum class ProgramUse {
    Open,    // read into a window
    Start,   // found when the editor starts
    Send,    // sent to a machine
    Preview, // its first block shown in the file selector
    Print,   // printed
    Compare, // handed to the compare program
};

// Before the files are used: each one with a save cut short is asked about
// in turn, by its name. "Ja" puts the old text back, "Nej" keeps the file as
// it is and removes the copy; the use goes on after either. "Avbryt" leaves
// both for the next time and, for a use other than Open and Start, stops the
// use: false. True when the use may go on.
bool checkUnfinishedSaves(const QStringList &files, ProgramUse use, QWidget *parent = nullptr);
// The same for the text of a window that was read from `file`: a save of the
// file cut short may have left that text mixed, and putting the file's old
// text back does not change the window. "Ja" uses the window's text as it
// is; "Nej" (the default) stops the use: false.
bool checkUnfinishedSavesOfText(const QString &file, ProgramUse use, QWidget *parent = nullptr);

// At start: every copy the user's own folder holds or notes, and those
// beside the files named (the recent files).
void settleUnfinishedSavesAtStart(const QStringList &files, QWidget *parent = nullptr);

// The question for one program (its name as shown, and the copy's).
QString unfinishedSaveQuestion(const QString &program, const QString &copy, ProgramUse use = ProgramUse::Open);

}
