/*
 * Starts three print jobs: a program document, a program file read from disk, and a folder's file
 * list. Each job follows the same path: it is refused if a run is already printing, then a printer
 * is chosen through the shared QPrinter's dialog (or a test hook), then the pages are laid out and
 * the layout is handed to startPrintRun together with the widget that had the keyboard. runJob
 * wraps every job body, so an RkError, running out of memory or any other std::exception ends the
 * job with an error box instead of leaving the function. The one QPrinter is created on first use
 * and released by a post routine when the application object goes away.
 */
#include "files/printingjobs.h"

#include "core/codepage.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/printableprogram.h"
#include "files/printing.h"
#include "files/printingpaint.h"
#include "files/printingrun.h"

#include <QApplication>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace lumrik {

namespace {

PrinterDialogFn &printerDialogHook()
{
    // A function-local static is built on first call, so it exists whatever the order of static
    // initialisation; it stays empty until setPrinterDialogHook sets it.
    static PrinterDialogFn hook;
    return hook;
}

std::unique_ptr<QPrinter> &printerHolder()
{
    // The one printer shared by every job; null until sharedPrinter first creates it, and null
    // again after the post routine resets it.
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

bool showPrinterDialog(QPrinter &printer, QWidget *owner)
{
    // A set hook answers in place of the real dialog, and its bool stands for Accepted.
    if (const PrinterDialogFn &hook = printerDialogHook())
        return hook(printer, owner);
    QPrintDialog dialog(&printer, owner);
    // The engines always print every line once: no selection, no page range.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // Only an accepted dialog lets a job go on; on a cancel the callers return quietly, with no
    // box.
    return dialog.exec() == QDialog::Accepted;
}

// Runs a job body: a failure ends the job with the error box.
template <class F>
void runJob(const char *name, F &&body)
{
    RkTraceProc(QString::fromLatin1(name));
    try {
        body();
    } catch (const RkError &e) {
        RkErrorBox(e.description());
    } catch (const std::bad_alloc &) {
        // std::bad_alloc is caught before std::exception, its base class, so running out of memory
        // gets its own message rather than the what() text.
        RkErrorBox(QStringLiteral("Slut på minne: utskriften kunde inte göras."));
    } catch (const std::exception &e) {
        RkErrorBox(QString::fromUtf8(e.what()));
    }
}

// Where the keyboard is when a job begins: it goes back there at the end.
QPointer<QWidget> keyboardNow()
{
    // QApplication::focusWidget needs a widget application; under a plain QCoreApplication there
    // is no focus to restore, so null is returned.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::focusWidget();
}

// A job while another is printing is refused before it touches the printer.
bool refusedWhilePrinting(QWidget *owner)
{
    if (!printRunUnderWay())
        return false;
    RkMsgBox(QStringLiteral("En utskrift pågår redan. Vänta tills den är klar och försök sedan igen."),
             MbButtons::Ok, MbIcon::Exclamation, QString(), 0, owner);
    return true;
}

}

void setPrinterDialogHook(PrinterDialogFn hook) { printerDialogHook() = std::move(hook); }

QPrinter &sharedPrinter()
{
    std::unique_ptr<QPrinter> &p = printerHolder();
    if (!p) {
        p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The printer goes with the application object, before the print
        // system does; a job still printing is given up first.
        qAddPostRoutine([] {
            // This runs while the application object is being destroyed: the run still under way
            // is given up before the printer it uses is deleted.
            abandonPrintRun();
            printerHolder().reset();
        });
    }
    return *p;
}

void PrintDocument(PrintableProgram *doc, int left, int top, int right, int bottom)
{
    // A null document ends the job at once, before the trace and without any box.
    if (!doc)
        return;
    runJob("PrintDocument()", [&] {
        const QPointer<QWidget> keyboard = keyboardNow();
        const DocumentMargins margins{left, top, right, bottom};
        // A margin that cannot be used is told before a printer is chosen.
        for (int mm : {left, top, right, bottom})
            mmToTwips(mm);

        QWidget *owner = doc->printOwner();
        if (refusedWhilePrinting(owner))
            return;
        QPrinter &printer = sharedPrinter();
        if (!showPrinterDialog(printer, owner))
            return;
        // The time is taken after the dialog closes, so the printed time is when the printer was
        // confirmed, not when the job began.
        const QDateTime printTime = QDateTime::currentDateTime();

        const QStringList lines = doc->printLines();
        const DeviceMetrics metrics(&printer, printableTwips(printer));
        PrintLayout layout =
            layoutDocument(lines, doc->printCaption(), margins, PrintOptions::fromSettings(), printTime, metrics);
        // The layout is moved into the run, and the keyboard goes back to the widget recorded at
        // the start once the run ends.
        startPrintRun(printer, std::move(layout), owner, keyboard);
    });
}

void RkPrintFile(const QString &path, QWidget *owner)
{
    runJob("RkPrintFile()", [&] {
        const QPointer<QWidget> keyboard = keyboardNow();
        // The path is expanded, made native and matched without regard to case before it is
        // opened; messages use the shown name made from the path as given.
        const QString native = findFileNoCase(RkNativePath(ExpandExePath(path)));
        const QString shown = RkShownName(path);
        QFile file;
        QString why;
        if (!RkOpenFile(file, native, QIODevice::ReadOnly, &why))
            throw RkExpected(kErrFileNotFound, QStringLiteral("Filen \"%1\" kan inte öppnas för utskrift:\n%2").arg(shown, why));
        // readAll gives back whatever it managed to read, so the device's error is checked
        // afterwards to catch a read that stopped partway.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw RkExpected(kErrIo, QStringLiteral("Filen \"%1\" kan inte läsas:\n%2").arg(shown, RkFileErrorText(file)));
        file.close();
        // The file is read and split before any printer is asked for, so a missing or unreadable
        // file is reported without showing the dialog.
        const QStringList lines = programFileLines(bytes);

        if (refusedWhilePrinting(owner))
            return;
        QPrinter &printer = sharedPrinter();
        if (!showPrinterDialog(printer, owner))
            return;
        // These globals are set only after the dialog is accepted, so a cancelled job leaves the
        // previous header and date untouched.
        GsPrinterHeader = shown;
        GsPrintDate = RkGeneralDate(QDateTime::currentDateTime());
        const DeviceMetrics metrics(&printer, printableTwips(printer));
        const PrintOptions options = PrintOptions::fromSettings();
        PrintLayout layout = layoutWithPageTotal([&] { return layoutProgramFile(lines, options, metrics); });
        startPrintRun(printer, std::move(layout), owner, keyboard);
    });
}

void PrintFileList(const std::vector<QStringList> &rows, bool commentShown, const QString &folder, QWidget *owner)
{
    runJob("PrintFileList()", [&] {
        const QPointer<QWidget> keyboard = keyboardNow();
        if (refusedWhilePrinting(owner))
            return;
        QPrinter &printer = sharedPrinter();
        if (!showPrinterDialog(printer, owner))
            return;
        // For the file list, the header is the folder name instead of a file name.
        GsPrinterHeader = folder;
        GsPrintDate = RkGeneralDate(QDateTime::currentDateTime());
        const DeviceMetrics metrics(&printer, printableTwips(printer));
        const PrintOptions options = PrintOptions::fromSettings();
        PrintLayout layout =
            layoutWithPageTotal([&] { return layoutFileList(rows, commentShown, options, metrics); });
        startPrintRun(printer, std::move(layout), owner, keyboard);
    });
}

}
