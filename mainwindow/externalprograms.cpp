/*
 * Starts helper programs, help files and web pages from the menu commands. Each helper is looked
 * up by findProgram in a folder taken from the settings, then judged by startableProgram, which
 * leaves a refusal text when untrustedCodeReason objects; callers add that text to their failure
 * message through withRefusal. The calculation command sets the process's current folder for its
 * run and sets it back at the end, and removes an old result file first so that only this run's
 * result is loaded into a new document. The update command runs a check and waits for its exit
 * code, asks the user, judges the updater again, starts it and then exits the main window.
 */
#include "mainwindow/externalprograms.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/services.h"
#include "core/sessionstate.h"
#include "core/trustedcode.h"
#include "core/unfinishedsave.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "documents/statusbar.h"
#include "mainwindow/frmabout.h"
#include "mainwindow/frmmain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>

namespace lumrik {

const QString kHomePageUrl = QStringLiteral("https://www.lumrik.se");
const QString kHowToPageUrl = QStringLiteral("https://www.lumrik.se/fragor-och-svar");

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A failure message, followed by why the program was not started when it
// was refused.
QString withRefusal(const QString &text, const QString &refusal)
{
    // An empty refusal means the program was missing or failed rather than refused, so the text
    // stands alone; otherwise a blank line separates the two.
    return refusal.isEmpty() ? text : text + kCrLf + kCrLf + refusal;
}

// Opens a file of the program folder with the desktop's program for it; says
// so when the file is missing or nothing can show it.
void openProgramFile(frmMain *w, const QString &name)
{
    const QString path = findFileNoCase(gsDataPath, name);
    // The found path must be a regular file, so a missing file or a folder of that name gets this
    // message instead of a failed open.
    if (!QFileInfo(path).isFile()) {
        RkMsgBox(QStringLiteral("Filen ") + name + QStringLiteral(" finns inte i ") + RkNativePath(gsDataPath)
                     + QStringLiteral("."),
                 MbButtons::Ok, MbIcon::Exclamation, {}, 0, w);
        return;
    }
    // A false result from RkShellOpen means nothing could open the file; the message names the
    // full path rather than the bare name.
    if (!RkShellOpen(path))
        RkMsgBox(QStringLiteral("Det finns inget program som kan visa ") + path + QStringLiteral("."), MbButtons::Ok,
                 MbIcon::Exclamation, {}, 0, w);
}

void openWebPage(frmMain *w, const QString &url)
{
    if (!RkShellOpen(url))
        RkMsgBox(QStringLiteral("Webbsidan ") + url + QStringLiteral(" kunde inte öppnas."), MbButtons::Ok,
                 MbIcon::Exclamation, {}, 0, w);
}

}

QString findProgram(const QString &folder, const QString &name)
{
    // A blank folder setting gives an empty result without any lookup.
    if (folder.trimmed().isEmpty())
        return {};
    const QString path = findFileNoCase(settingFolder(folder), name);
    // Callers test for an empty string; no file at the path always gives an empty result.
    return QFileInfo(path).isFile() ? path : QString();
}

QString startableProgram(const QString &folder, const QString &name, QString &refusal)
{
    // Cleared first so a caller that reuses one variable, as mnuHelpUpdates_Click does, never
    // shows a refusal left by an earlier lookup.
    refusal.clear();
    const QString program = findProgram(folder, name);
    // A missing program returns empty with an empty refusal, which lets callers tell "not there"
    // from "refused".
    if (program.isEmpty())
        return {};
    const QString why = untrustedCodeReason(program);
    if (!why.isEmpty()) {
        refusal = untrustedProgramText(program, why);
        return {};
    }
    return program;
}

// `fel` is the helper's nonzero result or 1; `errCode` is the number of an error caught while
// starting; either may be 0.
QString kalmeroFailureText(int fel, int errCode)
{
    return QStringLiteral("Kalmero kunde ej startas !") + kCrLf + QStringLiteral("\n")
           + QStringLiteral("Välj inställningar och ange sökvägen till") + kCrLf
           + QStringLiteral("exe filen 'PENDROF.EXE' eller 'Kalmero32.exe' ") + kCrLf + QStringLiteral("Fel = ")
           + QString::number(fel) + QStringLiteral(" ErrCode = ") + QString::number(errCode);
}

QStringList updaterCheckArguments() { return {QStringLiteral("/check")}; }

QStringList updaterUpdateArguments()
{
    return {QStringLiteral("/update"), QStringLiteral("/version=") + programVersionNumber(),
            QStringLiteral("/prod=KV")};
}

bool runAndWait(const QString &program, const QStringList &arguments, const QString &folder, int &exitCode)
{
    const bool ran = RkRunAndWait(program, arguments, folder, exitCode);
    // Zeroed so a value left by a failed run is never read; callers must test the returned flag
    // first, since 0 also means "no updates".
    if (!ran)
        exitCode = 0;
    return ran;
}

// ---------------------------------------------------------------------------
// Compare

void mnuCompare_Click(frmMain *w)
{
    RkGuard("mnuCompare_Click()", [&] {
        const QList<frmDocument *> docs = w->documents(); // oldest first
        // With fewer than two documents the command does nothing and shows nothing; otherwise only
        // the first two in the list are compared.
        if (docs.size() < 2)
            return;
        QString refusal;
        const QString program = startableProgram(gsDataPath, QStringLiteral("Vindre.exe"), refusal);
        auto failed = [w, &refusal] {
            RkMsgBox(withRefusal(QStringLiteral("Vindre.exe kunde ej startas !"), refusal), MbButtons::Ok,
                     MbIcon::Critical, QStringLiteral("Fel vid laddning av Vindre.exe"), 0, w);
        };
        if (program.isEmpty()) {
            failed();
            return;
        }
        for (int i = 0; i < 2; ++i)
            if (!checkUnfinishedSavesOfText(docs[i]->caption(), ProgramUse::Compare, w))
                return;
        // The editors' current texts, not the files on disk; the documents keep their changed state.
        const QString files[2] = {tmpFile(QStringLiteral("1.JTmp")), tmpFile(QStringLiteral("2.JTmp"))};
        for (int i = 0; i < 2; ++i) {
            Editor *e = docs[i]->txtText;
            // FileSave may clear the dirty flag; it is put back, so a changed document saved to
            // 1.JTmp still shows unsaved changes.
            const bool dirty = e->IsDirty();
            e->FileSave(files[i]);
            if (e->IsDirty() != dirty)
                e->setIsDirty(dirty);
        }
        if (!RkStartProgram(program, {RkNativePath(files[0]), RkNativePath(files[1])}, gsDataPath))
            failed();
    });
}

// ---------------------------------------------------------------------------
// File-database program

namespace {
void startDalvinger(const QStringList &arguments)
{
    const QString name = QStringLiteral("Dalvinger32.exe");
    QString refusal;
    const QString program = startableProgram(programSession().settings().values().programInfoPath, name, refusal);
    // A refused program also comes back empty, so the refusal is tested first: refused gives a
    // permission error, missing gives file-not-found naming the folder. RkGuard in the calling
    // command reports these.
    if (!refusal.isEmpty())
        throw RkExpected(kErrPermissionDenied, refusal);
    if (program.isEmpty())
        throw RkExpected(kErrFileNotFound, QStringLiteral("Programmet %1 finns inte i mappen \"%2\"")
                                            .arg(name, settingFolder(programSession().settings().values().programInfoPath)));
    // The working folder is the program's own folder.
    if (!RkStartProgram(program, arguments, GetPathPart(program)))
        throw RkExpected(kErrFileNotFound, QStringLiteral("Programmet %1 kunde inte startas").arg(program));
}
}

void mnuFindDB_Click(frmMain *w)
{
    Q_UNUSED(w);
    RkGuard("mnuFindDB_Click()", [&] { startDalvinger({QStringLiteral("/FIND")}); });
}

void mnuInfo_Click(frmMain *w)
{
    RkGuard("mnuInfo_Click()", [&] {
        frmDocument *d = w->activeDocument();
        if (!d)
            return;
        // A document still captioned with the untitled word has no file, so its caption is no path
        // to hand over.
        if (d->caption() == programSession().words().values().untitled) {
            RkMsgBox(QStringLiteral("Programmet måste vara sparat först."), MbButtons::Ok, MbIcon::Exclamation,
                     QStringLiteral("Fel"), 0, w);
            return;
        }
        // The path is one argument, blanks and all.
        startDalvinger({RkNativePath(d->caption())});
    });
}

// ---------------------------------------------------------------------------
// Calculation program

void StartKalmero(frmMain *w)
{
    // The run changes the current folder; every path, errors included, reaches the restore at the
    // end because all exceptions are caught inside.
    const QString oldFolder = QDir::currentPath();
    int fel = 0;
    int errCode = 0;
    bool failed = false;
    QString refusal;
    try {
        // When the program folder holds Pendrof.exe, the kalmeroPath setting is overwritten with
        // that folder.
        if (!findProgram(gsDataPath, QStringLiteral("Pendrof.exe")).isEmpty())
            programSession().settings().change([](SettingValues &s) { s.kalmeroPath = gsDataPath; });
        const QString D = settingFolder(programSession().settings().values().kalmeroPath);
        if (D.isEmpty() || !QDir::setCurrent(D))
            throw RkExpected(kErrPathNotFound, QStringLiteral("Sökvägen hittades inte"));
        // A program that is refused changes nothing, not even an old result.
        const QString pendrof = startableProgram(D, QStringLiteral("pendrof.exe"), refusal);
        const QString geo = findFileNoCase(D, QStringLiteral("Geo.nc"));
        // A result left by an earlier run must not be taken for this run's.
        if (refusal.isEmpty() && QFileInfo::exists(geo) && !QFile::remove(geo))
            throw RkExpected(kErrPermissionDenied, QStringLiteral("Åtkomst nekad"));
        bool started = false;
        // A refused first program gives fel = 1 and skips the second program too.
        if (!refusal.isEmpty()) {
            fel = 1;
            failed = true;
        } else if (!pendrof.isEmpty()) {
            // The lambda scopes the wait cursor to the blocking run, so the cursor is back before
            // the result is loaded.
            const int r = [&] {
                WaitCursor busy;
                return ExecCmd(pendrof, {}, D);
            }();
            if (r != 0) {
                fel = r;
                failed = true;
            } else {
                // A zero result counts as started even when no result file appears, so a missing
                // second program is then not reported.
                started = true;
                const QString result = findFileNoCase(D, QStringLiteral("Geo.nc"));
                if (QFileInfo(result).isFile()) {
                    // LoadNewDoc may give null, in which case the result is not loaded.
                    if (frmDocument *doc = w->LoadNewDoc()) {
                        try {
                            doc->txtText->FileLoad(result);
                        } catch (...) {
                            // No empty window stands for a result that could not be read.
                            if (auto *sub = qobject_cast<QMdiSubWindow *>(doc->parentWidget()))
                                sub->close();
                            // Rethrown after closing the window, to be reported through the
                            // RkError handler below with its number.
                            throw;
                        }
                        RkUpdateGlobalStatus();
                    }
                }
            }
        }
        if (!failed) {
            // Runs both after a good first run and when the first program is absent; if nothing
            // started, fel = 1 and the refusal from this lookup is shown.
            const QString kalmero = startableProgram(D, QStringLiteral("kalmero32.exe"), refusal);
            if (!kalmero.isEmpty() && RkStartProgram(kalmero, {}, D))
                started = true;
            if (!started) {
                fel = 1;
                failed = true;
            }
        }
    } catch (const RkError &e) {
        failed = true;
        errCode = int(e.number());
    } catch (const std::exception &) {
        failed = true;
        errCode = kErrInvalidCall;
    }
    if (failed)
        RkMsgBox(withRefusal(kalmeroFailureText(fel, errCode), refusal), MbButtons::Ok, MbIcon::Critical,
                 QStringLiteral("Fel vid laddning av Kalmero"), 0, w);
    // Runs on every path; its result is ignored.
    QDir::setCurrent(oldFolder);
}

void mnuOptionKalmero_Click(frmMain *w) { StartKalmero(w); }

// ---------------------------------------------------------------------------
// Help

void mnuHelpContents_Click(frmMain *w) { openProgramFile(w, QStringLiteral("lumrik32.pdf")); }

// The desktop's PDF viewers take no search parameter on their command line:
// the manual opens, and its viewer's own search is at hand.
void mnuHelpSearch_Click(frmMain *w) { openProgramFile(w, QStringLiteral("lumrik32.pdf")); }

void mnuHelpHowToDo_Click(frmMain *w) { openWebPage(w, kHowToPageUrl); }

void mnuHelpWeb_Click(frmMain *w) { openWebPage(w, kHomePageUrl); }

void mnuHelpUpdates_Click(frmMain *w)
{
    const QString title = QStringLiteral("Uppdateringar");
    QString refusal;
    const QString updater = startableProgram(gsDataPath, QStringLiteral("Update.exe"), refusal);
    int exitCode = 0;
    bool checked = false;
    if (!updater.isEmpty()) {
        // The wait cursor is shown only during the blocking check.
        WaitCursor busy;
        checked = runAndWait(updater, updaterCheckArguments(), gsDataPath, exitCode);
    }
    // A check that did not run says so; it never reads as "no new updates".
    if (!checked) {
        RkMsgBox(withRefusal(QStringLiteral("Update.exe kunde ej startas !") + kCrLf
                                 + QStringLiteral("Sökningen efter uppdateringar kunde inte göras."),
                             refusal),
                 MbButtons::Ok, MbIcon::Critical, title, 0, w);
        return;
    }
    // An exit code of 0 from the check means no updates; any other value means updates are
    // available.
    if (exitCode == 0) {
        RkMsgBox(QStringLiteral("Det finns inga nya uppdateringar."), MbButtons::Ok, MbIcon::Information, title, 0, w);
        return;
    }
    const QString question = QStringLiteral("Det finns nya uppdateringar.") + kCrLf
                             + QStringLiteral("Vill du hämta de nu?") + kCrLf
                             + QStringLiteral("Lumrik kan eventuellt komma att avslutas, så spara alla osparade "
                                              "filer innan du fortsätter.");
    if (RkMsgBox(question, MbButtons::YesNo, MbIcon::Information, title, 0, w) != MbYes)
        return;
    // Judged again: the answer may have taken a while.
    const QString again = startableProgram(gsDataPath, QStringLiteral("Update.exe"), refusal);
    if (again.isEmpty() || !RkStartProgram(again, updaterUpdateArguments(), gsDataPath)) {
        RkMsgBox(withRefusal(QStringLiteral("Update.exe kunde ej startas !"), refusal), MbButtons::Ok, MbIcon::Critical, title, 0, w);
        return;
    }
    // The program closes through its own exit command, but only once the updater has started.
    w->mnuFileExit_Click();
}

void mnuHelpAbout_Click(frmMain *w)
{
    // Shown modally; the command returns when the dialog closes.
    frmAbout about(w);
    about.exec();
}

}
