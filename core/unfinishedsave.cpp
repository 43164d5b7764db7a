/*
 * Finds the copies that in-place saves cut short have left, and asks the user about them in
 * Swedish message boxes. unfinished() sorts the copies by their state: a copy of a whole file is
 * dropped at once, a copy whose file has gone is left as it is, and the rest are kept for asking.
 * settle() puts the old text back, removes the copy, or leaves both. The three entry points differ
 * in where the copies come from and in whether a cancel stops the use.
 */
#include "core/unfinishedsave.h"

#include "core/errors.h"
#include "core/filenames.h"
#include "core/msgbox.h"
#include "core/savecopy.h"

#include <QSet>
#include <QStringList>

namespace lumrik {

namespace {

const QString kTitle = QStringLiteral("Avbruten sparning");

// What a use does with the program, for the answers: "sänds", "visas".
struct UseWords {
    const char *passive; // the program "sänds"
    const char *infinitive; // "sända"
};

// Open, Start and any value not listed share the "öppnas" words, because those cases fall out of
// the switch to the final return.
UseWords wordsOf(ProgramUse use)
{
    switch (use) {
    case ProgramUse::Send:
        return {"sänds", "sända"};
    case ProgramUse::Preview:
        return {"visas", "visa"};
    case ProgramUse::Print:
        return {"skrivs ut", "skriva ut"};
    case ProgramUse::Compare:
        return {"jämförs", "jämföra"};
    case ProgramUse::Open:
    case ProgramUse::Start:
        break;
    }
    return {"öppnas", "öppna"};
}

// This is the shared opening of every question: the names are the shown forms of the program and
// of its copy.
QString whatHappened(const QString &program, const QString &copy)
{
    return QStringLiteral("Programmet \"%1\" sparades inte färdigt: sparningen avbröts innan hela den nya texten "
                          "var skriven, så filen kan innehålla ny text följd av gammal.\n\n"
                          "Den gamla texten finns kvar i kopian \"%2\".\n\n")
        .arg(program, copy);
}

// Both paths are decoded from their stored bytes before they are turned into the shown form.
QString shownProgram(const SaveCopy &c) { return RkShownName(RkDecodeName(c.filePath)); }
QString shownCopy(const SaveCopy &c) { return RkShownName(RkDecodeName(c.copyPath)); }

// The copies of saves cut short among `found`: a copy whose file is whole
// (the save had not begun, or had ended) is only left over and goes.
std::vector<SaveCopy> unfinished(std::vector<SaveCopy> found)
{
    std::vector<SaveCopy> out;
    for (SaveCopy &c : found) {
        switch (RkSaveCopyState(c)) {
        case SaveCopyState::Untouched:
        case SaveCopyState::Finished:
            RkDropSaveCopy(c);
            break;
        case SaveCopyState::Gone:
            break; // not this file any more: the copy is left as it is
        case SaveCopyState::Unfinished:
            out.push_back(std::move(c));
            break;
        }
    }
    return out;
}

// Asks about one copy; false for "Avbryt".
bool settle(const SaveCopy &copy, ProgramUse use, QWidget *parent)
{
    // "Ja" restores the old text and "Nej" drops the copy; "Avbryt" changes nothing.
    const int answer = RkMsgBox(unfinishedSaveQuestion(shownProgram(copy), shownCopy(copy), use),
                                MbButtons::YesNoCancel, MbIcon::Exclamation, kTitle, 0, parent);
    if (answer == MbYes) {
        try {
            RkRestoreSaveCopy(copy);
        } catch (const RkError &e) {
            RkMsgBox(e.description(), MbButtons::Ok, MbIcon::Critical, kTitle, 0, parent);
            // A restore that fails counts like "Avbryt", so the caller's use can be stopped.
            return false; // the file is still mixed: it goes nowhere
        }
    } else if (answer == MbNo) {
        RkDropSaveCopy(copy);
    }
    // True after "Ja" or "Nej".
    return answer != MbCancel;
}

}

QString unfinishedSaveQuestion(const QString &program, const QString &copy, ProgramUse use)
{
    QString text = whatHappened(program, copy) + QStringLiteral("Vill du lägga tillbaka den gamla texten?\n\n");
    // Open and Start have no use to stop, so their answers speak of the next time the file is
    // opened.
    if (use == ProgramUse::Open || use == ProgramUse::Start)
        return text + QStringLiteral("Ja: filen får tillbaka sin gamla text.\n"
                                     "Nej: filen behålls som den är och kopian tas bort.\n"
                                     "Avbryt: inget ändras nu; frågan kommer igen nästa gång filen öppnas.");
    const QString done = QString::fromUtf8(wordsOf(use).passive);
    // All three %1 take the same passive form; for Print the first line ends "som sedan skrivs
    // ut".
    return text + QStringLiteral("Ja: filen får tillbaka sin gamla text, som sedan %1.\n"
                                 "Nej: filen %1 som den är, och kopian tas bort.\n"
                                 "Avbryt: inget ändras, och inget %1.")
                      .arg(done);
}

bool checkUnfinishedSaves(const QStringList &files, ProgramUse use, QWidget *parent)
{
    // For Open and Start a cancel only skips that copy. For any other use, the first cancel or
    // failed restore returns false, and the later copies are not asked about.
    const bool stoppable = use != ProgramUse::Open && use != ProgramUse::Start;
    for (const SaveCopy &copy : unfinished(RkSaveCopiesForFiles(files)))
        if (!settle(copy, use, parent) && stoppable)
            return false;
    return true;
}

bool checkUnfinishedSavesOfText(const QString &file, ProgramUse use, QWidget *parent)
{
    // A path that is not absolute means the window has no file of its own, so the use goes on
    // unasked.
    if (!file.startsWith(u'/'))
        return true; // a window without a file of its own
    // Nothing is restored or dropped here. Only the window's text is in question, and the user is
    // sent to reopen the file.
    for (const SaveCopy &copy : unfinished(RkSaveCopiesForFiles({file}))) {
        const UseWords w = wordsOf(use);
        const QString text =
            whatHappened(shownProgram(copy), shownCopy(copy))
            + QStringLiteral("Texten i fönstret lästes från filen och kan vara blandad på samma sätt. "
                             "Vill du ändå %1 texten i fönstret?\n\n"
                             "Ja: texten i fönstret %2 som den är.\n"
                             "Nej: inget %2. Stäng fönstret och öppna filen igen, så kan du lägga tillbaka den "
                             "gamla texten.")
                  .arg(QString::fromUtf8(w.infinitive), QString::fromUtf8(w.passive));
        // Any answer but "Ja" stops the use, including closing the box.
        if (RkMsgBox(text, MbButtons::YesNo, MbIcon::Exclamation, kTitle, 1, parent) != MbYes)
            return false;
    }
    return true;
}

void settleUnfinishedSavesAtStart(const QStringList &files, QWidget *parent)
{
    // The three sources can name the same copy; keyed on copyPath, the first one found is kept and
    // each copy is asked about once.
    QSet<QByteArray> seen;
    std::vector<SaveCopy> found;
    const auto add = [&](std::vector<SaveCopy> copies) {
        for (SaveCopy &c : copies)
            if (!seen.contains(c.copyPath)) {
                seen.insert(c.copyPath);
                found.push_back(std::move(c));
            }
    };
    add(RkPrivateSaveCopies());
    add(RkNotedSaveCopies());
    add(RkSaveCopiesForFiles(files));
    // At start no use can be stopped, so the answers' results are ignored.
    for (const SaveCopy &copy : unfinished(std::move(found)))
        settle(copy, ProgramUse::Start, parent);
}

}
