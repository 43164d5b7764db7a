/*
 * Runs a reception from the machine and turns what it left into a document. RunRxdFromCnc clears
 * the work file, shows the receive window modally and packs its outcome into an RxdCommandResult.
 * OpenReceivedProgram loads that result into a new document from loadNewDoc, puts the header lines
 * of the replaced file on top, sets caption and changed mark, and deletes the work file only once
 * the text is held. RecoverInterruptedReception sends a work file left by an earlier run down the
 * same path, and RxdFromCncCommand calls it before each reception and then the other two in turn,
 * under RkGuard.
 */
#include "mainwindow/receivecommand.h"

#include "core/atomicfile.h"
#include "core/codepage.h"
#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/lineends.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/sessionstate.h"
#include "dnc/frmrxdfromcnc.h"
#include "dnc/headerlines.h"
#include "dnc/rxdoutcome.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace lumrik {

namespace {
void removeAnySpelling(const QString &path)
{
    // findFileNoCase gives one spelling per call, so the loop deletes every case variant of the
    // name; it stops when none is found or a removal fails, so a file that cannot be removed does
    // not loop forever.
    for (;;) {
        const QString found = findFileNoCase(path);
        if (!QFile::exists(found) || !QFile::remove(found))
            return;
    }
}

// The folder & untitled name: where an unnamed document of the reception stands.
QString untitledIn(const QString &targetPath)
{
    return GetPathPart(targetPath) + programSession().words().values().untitled;
}
}

frmRxdFromCnc *rxdFromCncWindow(Session &session, QWidget *owner)
{
    // One window for the program run; the QPointer turns null if the widget is destroyed
    // elsewhere, and a different owner gets a new window after the old one is deleted, so the
    // window's kept counts last only while the owner stays the same.
    static QPointer<frmRxdFromCnc> window;
    if (!window || window->parentWidget() != owner) {
        delete window.data();
        window = new frmRxdFromCnc(session, owner);
    }
    return window;
}

RxdCommandResult RunRxdFromCnc(Session &session, QWidget *owner, QComboBox *comboMaskiner)
{
    RxdCommandResult r;
    r.rxdFile = tmpFile(kRxdTmp);
    // Never take a work file of an earlier run for this reception.
    removeAnySpelling(r.rxdFile);
    frmRxdFromCnc *w = rxdFromCncWindow(session, owner);
    w->comboMaskiner = comboMaskiner;
    w->Form_Load();
    w->exec();
    const ActiveProgram &active = session.active();
    r.targetPath = RkNativePath(active.path() + active.file());
    r.named = !active.file().isEmpty() && active.file() != session.words().values().untitled;
    r.headerSource = w->replacedFile();
    r.binary = w->binaryReception();
    // Only more than 4 bytes counts as received; a received run of 4 bytes or fewer keeps its work
    // file here, and OpenReceivedProgram removes it as not received.
    if (w->received() && w->bytesWritten() > 4) {
        r.received = true;
        if (w->receivedInMemory()) {
            r.inMemory = true;
            r.bytes = w->memoryBytes();
        } else {
            // The window may have written the work file under another letter case, so the spelling
            // on disk is looked up.
            r.rxdFile = findFileNoCase(r.rxdFile);
        }
    } else if (!w->received()) {
        removeAnySpelling(r.rxdFile);
    }
    return r;
}

frmDocument *OpenReceivedProgram(const RxdCommandResult &result, const QString &machine,
                                 const std::function<frmDocument *()> &loadNewDoc,
                                 const std::function<void()> &saveActive)
{
    if (!result.received) {
        removeAnySpelling(result.rxdFile);
        return nullptr;
    }
    ActiveProgram &active = programSession().active();
    const int oldType = active.textType();
    // Text type 1 holds while the document loads; the RestoreType guard puts the old type back on
    // every return, the early nullptr returns and exceptions included.
    active.setTextType(1);
    struct RestoreType {
        ActiveProgram &active;
        int type;
        ~RestoreType() { active.setTextType(type); }
    } restore{active, oldType};

    frmDocument *doc = loadNewDoc ? loadNewDoc() : nullptr;
    if (!doc)
        return nullptr;   // the work file stays: nothing received is lost
    Editor *ed = doc->txtText;
    doc->sMaskin = machine;
    doc->bNamed = false;
    bool named = result.named;
    QString caption = result.targetPath;
    // A binary reception under a name is written straight to the target; if that succeeds, the
    // document opens the target and the work file goes. If it fails, the user is told and the text
    // opens untitled from the work file or bytes, which are still there.
    if (result.binary && named) {
        // Stored as the bytes that came, and shown as stored.
        QString failure;
        try {
            rxdStoreAsReceived(result.targetPath, result.inMemory ? result.bytes : readFileBytes(result.rxdFile));
        } catch (const RkError &e) {
            failure = e.description();
        }
        if (failure.isEmpty()) {
            doc->FileOpen(result.targetPath);
            doc->setFocus();
            doc->txtText->setFocus();
            removeAnySpelling(result.rxdFile);
            return doc;
        }
        RkMsgBox(QStringLiteral("Det mottagna programmet kunde inte sparas som %1:\r\n%2\r\n\r\n"
                                "Det öppnas som ett nytt namnlöst dokument; en befintlig fil med det namnet är orörd.")
                     .arg(result.targetPath, failure),
                 MbButtons::Ok, MbIcon::Critical, QStringLiteral("Mottaget program"), 0, doc);
        named = false;
        caption = untitledIn(result.targetPath);
    }
    // Only a named reception reaches this check, because a failed binary store has already cleared
    // named.
    if (named && !IsDirectory(GetPathPart(result.targetPath))) {
        // The folder went away during the reception: what came stays, untitled.
        RkMsgBox(QStringLiteral("Biblioteket %1 finns inte längre, så programmet kunde inte sparas som %2.\r\n\r\n"
                                "Det som togs emot öppnas som ett nytt namnlöst dokument.")
                     .arg(GetPathPart(result.targetPath), GetFileNamePart(result.targetPath)),
                 MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Biblioteket finns inte"), 0, doc);
        named = false;
        caption = untitledIn(result.targetPath);
    }
    if (result.inMemory) {
        ed->setTextAll(result.bytes);
        // Emptied so that an undo cannot take the document back to before the received text.
        ed->emptyUndoBuffer();
    } else {
        ed->FileLoad(result.rxdFile);
    }
    // The comment lines never reached the machine; they come back from the
    // old file, in the encoding the whole text is to have.
    const QByteArrayView received = doc->program()->textView();
    // Example: a pure ASCII program gives no encoding, so the header is inserted as it is and the
    // editor takes the header file's encoding instead (the branch below).
    const std::optional<TextEncoding> into =
        hasHighBytes(received) ? std::optional(textEncodingOf(received)) : std::nullopt;
    if (!result.binary
        && RkSaveHeaderLines(result.headerSource.isEmpty() ? result.targetPath : result.headerSource, into)) {
        const QString header = findFileNoCase(tmpFile(kHeaderTmp));
        ed->setCaret(1, 1);
        if (!into)
            ed->setEncoding(textEncodingOf(readFileBytes(header)));
        ed->FileInsert(header);
    }
    removeAnySpelling(tmpFile(kHeaderTmp)); // also one emptied by a file without a header
    doc->setCaption(caption);
    doc->txtText->setIsDirty(true);
    doc->setFocus();
    doc->txtText->setFocus();
    // The received text is in the document now.
    removeAnySpelling(result.rxdFile);
    // Only a name that survived the checks above is marked named and saved at once.
    if (named) {
        doc->bNamed = true;
        if (saveActive)
            saveActive();
    }
    return doc;
}

frmDocument *RecoverInterruptedReception(QWidget *owner, const std::function<frmDocument *()> &loadNewDoc)
{
    RxdCommandResult r;
    r.rxdFile = findFileNoCase(tmpFile(kRxdTmp));
    // A missing file has size 0, so it gives nothing to recover; the 4-byte limit matches the one
    // in RunRxdFromCnc.
    const qint64 size = QFileInfo(r.rxdFile).size();
    if (size <= 4)
        return nullptr;
    const int answer = RkMsgBox(
        QStringLiteral("En tidigare mottagning avslutades aldrig (programmet stängdes under mottagningen). "
                       "Det som togs emot då, %1 byte, finns kvar.\r\n\r\n"
                       "Vill du öppna det som ett nytt namnlöst dokument? Svarar du Nej tas det bort.")
            .arg(size),
        MbButtons::YesNo, MbIcon::Question, QStringLiteral("Mottaget program finns kvar"), 0, owner);
    if (answer != MbYes) {
        removeAnySpelling(r.rxdFile);
        return nullptr;
    }
    r.received = true;
    // A recovered reception is never named and has no saveActive, so it always opens untitled in
    // the active program's folder.
    r.targetPath = RkNativePath(programSession().active().path() + programSession().words().values().untitled);
    return OpenReceivedProgram(r, currentMachine().name(), loadNewDoc, {});
}

frmDocument *RxdFromCncCommand(Session &session, QWidget *owner, QComboBox *comboMaskiner,
                               const std::function<frmDocument *()> &loadNewDoc,
                               const std::function<void()> &saveActive)
{
    return RkGuard("RxdFromCncCommand()", [&]() -> frmDocument * {
        // Its result is not kept: a recovered document stays open beside the new reception.
        RecoverInterruptedReception(owner, loadNewDoc);
        const RxdCommandResult r = RunRxdFromCnc(session, owner, comboMaskiner);
        // The machine received from; the selector's spelling when it shows it.
        QString machine = session.machine().name();
        const QString shown = session.machine().selected();
        // Example: session machine "FRÄS1" and a selector showing "Fräs1" give "Fräs1"; without a
        // selector, or with a different name shown, the session's spelling stays.
        if (comboMaskiner && shown.compare(machine, Qt::CaseInsensitive) == 0)
            machine = shown;
        return OpenReceivedProgram(r, machine, loadNewDoc, saveActive);
    });
}

}
