/*
 * Runs the modal dialog that receives one program from a CNC control over a serial port and keeps
 * it in the work file, or in memory when that file fails. Form_Load resets the per-opening state
 * and lists the machines. Choosing a machine reads its settings, and together with bLocked and
 * bNoMachines this decides whether Start is enabled. Start checks the name, locks the choices, and
 * StartRxd opens an RxdReception on the work file and then the port; port events go through
 * MSComm1_OnComm to GetRxdBuffer, which feeds the bytes to the reception. Early ends set
 * bEndedEarly or bPortFailed, and later handlers check these so they do nothing more. Every close
 * passes through done, which finalises the reception, decides whether it is whole, and writes the
 * target back to the session's active program.
 */
#include "dnc/frmrxdfromcnc.h"

#include "core/codepage.h"
#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/services.h"
#include "dnc/hexlists.h"
#include "dnc/machineconfig.h"

#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lumrik {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

QString abortedText() { return QStringLiteral("Avbruten."); }

// The log shows the end of what arrives; a large chunk only needs its tail.
constexpr qsizetype kLogTail = 1024;
}

// Builds every widget in code and connects the handlers. RecDelayTimer's interval is not known
// here: ReadRxdSettings sets it from the machine's settings.
frmRxdFromCnc::frmRxdFromCnc(Session &session, QWidget *parent) : QDialog(parent), session_(session)
{
    setObjectName("frmRxdFromCnc");
    setWindowTitle(QStringLiteral("HÄMTA FRÅN CNC"));
    setTag(this, 702);
    setModal(true);

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);

    Label4 = new QLabel(QStringLiteral("Mottag från "), Frame1);
    Label4->setObjectName("Label4");
    setTag(Label4, 703);
    cmbRxdCfgFiler = new QComboBox(Frame1);
    cmbRxdCfgFiler->setObjectName("cmbRxdCfgFiler");
    cmbRxdCfgFiler->setMinimumWidth(180);
    Label3 = new QLabel(QStringLiteral("Spara som"), Frame1);
    Label3->setObjectName("Label3");
    setTag(Label3, 704);
    txtFileName = new QLineEdit(Frame1);
    txtFileName->setObjectName("txtFileName");
    btnBrowseForFile = new QPushButton(QStringLiteral("&Bläddra..."), Frame1);
    btnBrowseForFile->setObjectName("btnBrowseForFile");
    setTag(btnBrowseForFile, 40);
    Label2 = new QLabel(QStringLiteral("i bibliotek"), Frame1);
    Label2->setObjectName("Label2");
    setTag(Label2, 705);
    lblCurrentPath = new QLabel(Frame1);
    lblCurrentPath->setObjectName("lblCurrentPath");
    lblCurrentPath->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(Frame1);
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(cmbRxdCfgFiler, 0, 1, 1, 2);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(txtFileName, 1, 1);
    grid->addWidget(btnBrowseForFile, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(lblCurrentPath, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    btnStartRxd = new QPushButton(QStringLiteral("&Mottag"), this);
    btnStartRxd->setObjectName("btnStartRxd");
    setTag(btnStartRxd, 706);
    btnRxdFromCncAbort = new QPushButton(QStringLiteral("&Avsluta"), this);
    btnRxdFromCncAbort->setObjectName("btnRxdFromCncAbort");
    setTag(btnRxdFromCncAbort, 10);
    // With no default or auto-default button in the dialog, Enter in txtFileName reaches only its
    // returnPressed connection, so one press starts one reception instead of also clicking a
    // focused button.
    for (QPushButton *b : {btnBrowseForFile, btnStartRxd, btnRxdFromCncAbort}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    txtRxdFromCnc = new QPlainTextEdit(this);
    txtRxdFromCnc->setObjectName("txtRxdFromCnc");
    txtRxdFromCnc->setReadOnly(true);
    txtRxdFromCnc->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    txtRxdFromCnc->setFont(mono);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Three permanent labels, addressed 1..3 by setStatusPanel: panel 1 shows the port settings,
    // panel 2 the CTS state, and panel 3 state messages. Only the third gets stretch 1, so it
    // takes the width that is left.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        StatusBar1->addPermanentWidget(panels_[i], i == 2 ? 1 : 0);
    }
    panels_[0]->setMinimumWidth(110);
    panels_[1]->setMinimumWidth(40);

    RecDelayTimer = new QTimer(this);
    RecDelayTimer->setObjectName("RecDelayTimer");
    // Single-shot on purpose: each received chunk restarts it, so it fires only after recDelayMs
    // with no data and then ends the reception as silence.
    RecDelayTimer->setSingleShot(true);
    // What arrived is on the disk within a second, also when the data stops.
    syncTimer_ = new QTimer(this);
    syncTimer_->setObjectName("syncTimer");
    syncTimer_->setInterval(500);
    connect(syncTimer_, &QTimer::timeout, this, [this] {
        // reception_ is null before a start and after a failed one, so a tick at those times does
        // nothing.
        if (reception_)
            reception_->sync();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStartRxd);
    buttons->addWidget(btnRxdFromCncAbort);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Frame1);
    main->addLayout(buttons);
    main->addWidget(txtRxdFromCnc, 1);
    main->addWidget(StatusBar1);
    resize(560, 420);

    // activated is emitted only for a choice the user makes, not for setCurrentIndex. Form_Load
    // therefore calls cmbRxdCfgFiler_Click itself after choosing a machine.
    connect(cmbRxdCfgFiler, &QComboBox::activated, this, [this] { cmbRxdCfgFiler_Click(); });
    connect(btnBrowseForFile, &QPushButton::clicked, this, [this] { btnBrowseForFile_Click(); });
    connect(btnStartRxd, &QPushButton::clicked, this, [this] { btnStartRxd_Click(); });
    connect(txtFileName, &QLineEdit::returnPressed, this, [this] { btnStartRxd_Click(); });
    connect(btnRxdFromCncAbort, &QPushButton::clicked, this, [this] { btnRxdFromCncAbort_Click(); });
    connect(RecDelayTimer, &QTimer::timeout, this, [this] { RecDelayTimer_Timer(); });
}

frmRxdFromCnc::~frmRxdFromCnc()
{
    // Destructors must not throw, so any port error while closing is swallowed.
    if (Comm1 && Comm1->PortOpen()) {
        try {
            Comm1->setPortOpen(false);
        } catch (...) {
        }
    }
    // A reception still open when the window is destroyed is discarded rather than kept.
    if (reception_ && reception_->isOpen())
        reception_->discard();
}

QString frmRxdFromCnc::statusPanel(int panel) const
{
    // Panels are numbered from 1. A number outside 1..3 reads as an empty string here and is
    // ignored by setStatusPanel.
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}

void frmRxdFromCnc::setStatusPanel(int panel, const QString &text)
{
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
}

// With no reception yet, both byte counts are 0, which also keeps keptText and done from counting
// anything.
qint64 frmRxdFromCnc::bytesReceived() const { return reception_ ? reception_->bytesReceived() : 0; }
qint64 frmRxdFromCnc::bytesWritten() const { return reception_ ? reception_->bytesWritten() : 0; }
bool frmRxdFromCnc::receivedInMemory() const { return bReceived && reception_ && reception_->inMemory(); }
// Gives bytes only after finalise has marked the reception as received and it fell back to memory;
// otherwise it gives an empty array.
QByteArray frmRxdFromCnc::memoryBytes() const { return receivedInMemory() ? reception_->memory() : QByteArray(); }

RxdEnd frmRxdFromCnc::endOfReception() const
{
    // Precedence: a port fault wins, then the recorded early end, then silence. Anything else
    // (Avsluta, or closing the window) counts as ended by the user.
    if (bPortFailed)
        return RxdEnd::PortFault;
    if (bEndedEarly)
        return earlyEnd_;
    return bSilenceEnded ? RxdEnd::Silence : RxdEnd::User;
}

QString frmRxdFromCnc::NormalizePath(const QString &path)
{
    // Appends a backslash unless the path already ends with either separator: "C:\\prog" becomes
    // "C:\\prog\\", while "C:/prog/" stays as it is. An empty path becomes "\\".
    return path.endsWith('\\') || path.endsWith('/') ? path : path + '\\';
}

bool frmRxdFromCnc::waitingForStart() const
{
    // Before a reception exists, falls back to the setting that says whether to wait for a start
    // character.
    return reception_ ? reception_->waitingForStart() : rxd.options.waitStartChr;
}

void frmRxdFromCnc::updateStartEnabled()
{
    // Start is enabled only while machines exist, no start has been attempted in this opening, and
    // the settings were read.
    btnStartRxd->setEnabled(!bNoMachines && !bLocked && bSettingsOk);
}

void frmRxdFromCnc::showEvent(QShowEvent *e)
{
    // Reset on each showing so that the first chunk of data again replaces "waiting" with the
    // receiving message in panel 3.
    bDataSeen = false;
    QDialog::showEvent(e);
}

void frmRxdFromCnc::Form_Load()
{
    RkGuard("Form_Load()", [&] {
        // Closes whatever a previous opening left running before the state is cleared.
        RecDelayTimer->stop();
        if (Comm1 && Comm1->PortOpen())
            Comm1->setPortOpen(false);
        Comm1.reset();
        reception_.reset();
        // Every per-opening flag goes back to false. The line-error counters are not reset here,
        // so the error box shows totals across openings.
        bErrorPending = bIgnoreErrors = false;
        bStarted = bLocked = bReceived = bClosing = bNoMachines = false;
        bPortFailed = bSilenceEnded = bUntitled = bEndedEarly = bMidBlock = bToldMemory = false;
        replacedFile_.clear();
        syncTimer_->stop();
        bSettingsOk = false;
        bDataSeen = false;
        SetLanguage(this);

        cmbRxdCfgFiler->clear();
        txtRxdFromCnc->clear();
        txtFileName->clear();
        lblCurrentPath->clear();
        for (int i = 1; i <= 3; ++i)
            setStatusPanel(i, {});
        for (QWidget *w : std::initializer_list<QWidget *>{cmbRxdCfgFiler, txtFileName, btnBrowseForFile})
            w->setEnabled(true);

        const QStringList machines = machineList();
        // With no machine configurations, the choices and Start stay disabled. bNoMachines also
        // makes btnStartRxd_Click refuse, so Enter in the name field cannot start a reception
        // either.
        if (machines.isEmpty()) {
            bNoMachines = true;
            for (QWidget *w : std::initializer_list<QWidget *>{cmbRxdCfgFiler, txtFileName, btnBrowseForFile})
                w->setEnabled(false);
            updateStartEnabled();
            RkMsgBox(RkText(708, QStringLiteral("Inga CNC inställningar är skapade !") + kCrLf + "\n"
                                     + QStringLiteral("Välj [ Arkiv ] & [ Inställningar CNC ] ") + kCrLf
                                     + QStringLiteral("och skapa en konfigureringsfil för din CNC")),
                     MbButtons::Ok, MbIcon::Critical, RkText(707, QStringLiteral("Inställningar för CNC saknas !")),
                     0, this);
            return;
        }
        {
            // The blocker keeps filling the list and clearing its selection from emitting signals;
            // index -1 leaves no machine shown until one matches.
            const QSignalBlocker block(cmbRxdCfgFiler);
            cmbRxdCfgFiler->addItems(machines);
            cmbRxdCfgFiler->setCurrentIndex(-1);
        }
        // The machine the main window's selector shows, else the one in use.
        const QString wanted = session_.machine().selected();
        const int index = int(machines.indexOf(wanted));
        // A match is selected silently and the click handler then runs once, so the session's
        // machine, the main window's selector and the settings all follow it. With no match, the
        // settings are read for whatever file the session already has; that may be empty, which
        // asks the user to choose.
        if (index >= 0) {
            {
                const QSignalBlocker block(cmbRxdCfgFiler);
                cmbRxdCfgFiler->setCurrentIndex(index);
            }
            cmbRxdCfgFiler_Click();
        } else {
            ReadRxdSettings();
        }
    });
}

void frmRxdFromCnc::cmbRxdCfgFiler_Click()
{
    RkGuard("cmbRxdCfgFiler_Click()", [&] {
        // Choices are fixed once a start was attempted, and an empty selection has nothing to use.
        if (bLocked || cmbRxdCfgFiler->currentIndex() < 0)
            return;
        session_.machine().use(cmbRxdCfgFiler->currentText(), machineConfigFile(cmbRxdCfgFiler->currentText()));
        if (comboMaskiner)
            SelectComboItem(session_.machine().name(), comboMaskiner);
        // A port left open from an earlier setup is closed before the new machine's settings are
        // read.
        if (Comm1 && Comm1->PortOpen())
            Comm1->setPortOpen(false);
        ReadRxdSettings();
    });
}

void frmRxdFromCnc::ReadRxdSettings()
{
    RkTraceProc(QStringLiteral("ReadRxdSettings()"));
    // Cleared first so that a failed or skipped read leaves Start disabled.
    bSettingsOk = false;
    const QString machineFile = session_.machine().file();
    if (machineFile.isEmpty()) {
        // No machine chosen yet: the user picks one in the list.
        setStatusPanel(3, QStringLiteral("Välj maskin."));
        updateStartEnabled();
        return;
    }
    QString reason;
    if (readRxdSettings(machineFile, rxd, &reason)) {
        bSettingsOk = true;
        // The machine's receive folder becomes the active program's folder, so a name typed later
        // is saved there unless Bläddra picks another folder.
        session_.active().setPath(rxd.receiveFolder);
        lblCurrentPath->setText(' ' + session_.active().path());
        RecDelayTimer->setInterval(rxd.recDelayMs);
        // Panel 3 is cleared only when it shows one of this method's own messages, so other status
        // text survives a successful reread.
        if (statusPanel(3) == QStringLiteral("Välj maskin.")
            || statusPanel(3) == QStringLiteral("Inställningarna kunde inte läsas."))
            setStatusPanel(3, {});
    } else {
        setStatusPanel(3, QStringLiteral("Inställningarna kunde inte läsas."));
        RkMsgBox(QStringLiteral("Det gick inte att läsa inställningarna !") + kCrLf + "\n"
                     + QStringLiteral("Öppna [ Arkiv ] & [ Inställningar CNC ] ") + kCrLf
                     + QStringLiteral("och kontrollera inställningarna") + kCrLf + kCrLf + reason,
                 MbButtons::Ok, MbIcon::Critical, QStringLiteral("Kommunikationsfel !"), 0, this);
    }
    updateStartEnabled();
}

void frmRxdFromCnc::btnBrowseForFile_Click()
{
    RkGuard("btnBrowseForFile_Click()", [&] {
        QStringList patterns;
        RkParseString(patterns, rxd.sFileExtension, QStringLiteral(";"));
        QString filter;
        // The loop starts at index 1, so element 0 of the parsed list never becomes a filter.
        // Blank entries are skipped, and each pattern is written as a description and pattern pair
        // separated by '|'.
        for (int i = 1; i < patterns.size(); ++i)
            if (!patterns[i].trimmed().isEmpty())
                filter += patterns[i] + '|' + patterns[i] + '|';
        filter += QStringLiteral("Alla filer (*.*)|*.*");
        QString initial = QStringLiteral("Namnlös");
        const QString chosen = ShowSaveFileDialog(this, QStringLiteral("Spara som"), initial,
                                                  GetDefaultPath(QStringLiteral("rec")), QString(), filter, 0);
        // A cancelled dialog leaves the name, the folder and the active program unchanged.
        if (chosen.isEmpty())
            return;
        ActiveProgram &active = session_.active();
        active.setFileName(GetFileNamePart(chosen));
        active.setPath(GetPathPart(chosen));
        active.setFile(chosen);
        lblCurrentPath->setText(' ' + active.path());
        txtFileName->setText(active.fileName());
    });
}

void frmRxdFromCnc::btnStartRxd_Click()
{
    RkGuard("btnStartRxd_Click()", [&] {
        // The same guard covers Enter in the name field, which reaches this method without going
        // through the button's enabled state.
        if (bLocked || !bSettingsOk || bNoMachines)
            return;
        const QString name = txtFileName->text().trimmed();
        if (name.isEmpty()) {
            // A blank name is replaced by the untitled word and skips every check. targetExists is
            // false for that name, so no overwrite question is asked.
            txtFileName->setText(session_.words().values().untitled);
        } else {
            // A name the program could not be saved under, or a folder that
            // is not there, is told before anything is received.
            if (!IsValidFileName(name) || name == QLatin1String(".") || name == QLatin1String("..")) {
                RkMsgBox(QStringLiteral("\"%1\" kan inte användas som filnamn.\r\n\r\n"
                                        "Ett filnamn får inte innehålla tecknen  : \\ / * ? < > |")
                             .arg(name),
                         MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Fel i filnamn"), 0, this);
                return;
            }
            const QString folder = session_.active().path();
            if (!IsDirectory(RkNativePath(folder))) {
                RkMsgBox(QStringLiteral("Biblioteket %1 finns inte.\r\n\r\nVälj ett bibliotek som finns med "
                                        "[ Bläddra... ], eller rätta \"Förvalt bibliotek för MOTTAGNING\" under "
                                        "[ Arkiv ] & [ Inställningar CNC ]. Lämnas namnet tomt tas programmet "
                                        "emot som ett namnlöst dokument.")
                             .arg(folder),
                         MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Biblioteket finns inte"), 0, this);
                return;
            }
            txtFileName->setText(name);
            // The question is about the file that will be written: the name
            // with the machine's extension, or the program whose name differs
            // from it only in letter case.
            const QString target = targetName();
            // The question is asked only for a typed name; answering anything but Yes returns with
            // nothing locked, so the user can change the name.
            if (targetExists()) {
                const QString text = gbNotSwedish
                    ? RkGetLanguage(1018)
                    : target + QStringLiteral(" finns redan !") + kCrLf + QStringLiteral("Skall den skrivas över ? ");
                if (RkMsgBox(text, MbButtons::YesNo, MbIcon::Question, RkText(1019, QStringLiteral("Finns redan ")), 1,
                             this)
                    != MbYes)
                    return;
            }
        }
        // Locked before StartRxd so the machine, name and folder cannot change during the
        // reception. Only a failed start unlocks them again, through unlock.
        bLocked = true;
        for (QWidget *w : std::initializer_list<QWidget *>{cmbRxdCfgFiler, txtFileName, btnBrowseForFile})
            w->setEnabled(false);
        updateStartEnabled();
        StartRxd();
    });
}

void frmRxdFromCnc::discardWorkFile()
{
    if (reception_)
        reception_->discard();
    // Any spelling of the name: a stale file must never be taken for this reception.
    for (;;) {
        const QString stale = findFileNoCase(tmpFile(kRxdTmp));
        // The loop stops when no match remains or a removal fails. The failure exit keeps a file
        // that cannot be removed from spinning the loop forever.
        if (!QFile::exists(stale) || !QFile::remove(stale))
            break;
    }
}

void frmRxdFromCnc::StartRxd()
{
    RkTraceProc(QStringLiteral("StartRxd()"));
    const QString waiting = RkText(709, QStringLiteral("Väntar på data..."));
    setStatusPanel(3, waiting);
    try {
        // Order matters: stale work files go first, then the reception opens a fresh work file,
        // and only then is the port opened. A port failure can then discard a file that holds
        // nothing from this opening.
        discardWorkFile();
        reception_ = std::make_unique<RxdReception>(rxd.options);
        reception_->open(tmpFile(kRxdTmp));
        txtRxdFromCnc->clear();

        Comm1 = createSerialPort();
        if (!Comm1)
            throw RkError(kErrInvalidCall, QStringLiteral("Ingen serieport finns"));
        Comm1->setObjectName("Comm1");
        connect(Comm1.get(), &SerialPort::OnComm, this, [this] { MSComm1_OnComm(); });
        Comm1->InputLen = 0;
        Comm1->CommPort = rxd.lComPort;
        Comm1->RThreshold = 1;
        Comm1->Settings = rxd.sCommSettings;
        // Every byte the machine sends is data: XON/XOFF only pauses it.
        Comm1->XonXoffInputOnly = true;
        Comm1->setRTSEnable(true);
        Comm1->setHandshaking(rxd.lHandshake);
        Comm1->setPortOpen(true);
        // Whatever waited before the start, in the driver as well, is not part
        // of the program.
        Comm1->clearInBuffer();
        setStatusPanel(1, Comm1->Settings);
        setStatusPanel(3, waiting);
        // bStarted is set only after the port opened, so done finalises and keeps a reception only
        // when it really ran.
        bStarted = true;
        syncTimer_->start();
    } catch (const RkError &e) {
        // Undoes everything that StartRxd set up, ignoring close errors, so no half-open port or
        // work file is left behind. The error number goes into the box title.
        if (Comm1 && Comm1->PortOpen()) {
            try {
                Comm1->setPortOpen(false);
            } catch (...) {
            }
        }
        discardWorkFile();
        reception_.reset();
        Comm1.reset();
        setStatusPanel(3, QStringLiteral("Mottagningen kunde inte startas."));
        const QString title = (gbNotSwedish ? RkGetLanguage(710) : QStringLiteral("Överföringsfel"))
            + QStringLiteral(" # ") + QString::number(e.number());
        RkMsgBox(e.description(), MbButtons::Ok, MbIcon::Critical, title, 0, this);
        // Nothing was received: the user may put it right (plug the adapter
        // in, choose another machine) and start again.
        unlock();
    }
}

void frmRxdFromCnc::unlock()
{
    bLocked = false;
    for (QWidget *w : std::initializer_list<QWidget *>{cmbRxdCfgFiler, txtFileName, btnBrowseForFile})
        w->setEnabled(true);
    updateStartEnabled();
}

void frmRxdFromCnc::MSComm1_OnComm()
{
    RkGuard("MSComm1_OnComm()", [&] {
        // Once the window is closing or the reception has ended, late events from the port are
        // dropped.
        if (!Comm1 || bClosing || bEndedEarly || bPortFailed)
            return;
        switch (Comm1->CommEvent) {
        case comEvReceive:
            // Every chunk pushes the silence deadline back. While an error box is open, the timer
            // stays stopped; lineError restarts it after the answer.
            if (rxd.recDelayMs > 0 && !bErrorPending)
                RecDelayTimer->start(rxd.recDelayMs);
            GetRxdBuffer();
            if (!bDataSeen && !bEndedEarly) {
                const QString &receiving = session_.words().values().receiving;
                setStatusPanel(3, receiving.isEmpty() ? QStringLiteral("Mottager data...") : receiving);
                bDataSeen = true;
            }
            break;
        case comEvCTS:
            // Panel 2 shows "CTS" while CTS is not held and is empty while it is.
            setStatusPanel(2, Comm1->CTSHolding() ? QString() : QStringLiteral("CTS"));
            break;
        case comEventPortLost:
            // While a line-error box is open, its answer takes the failure up.
            if (!bErrorPending) {
                portFailed();
                if (bPortFailed && !bClosing)
                    reject();
            }
            break;
        case comEventBreak:
            ++nBreak;
            lineError();
            break;
        case comEventFrame:
            // Framing and parity errors are neither counted nor reported while the reception still
            // waits for its start character.
            if (!waitingForStart()) {
                ++nFraming;
                lineError();
            }
            break;
        case comEventOverrun:
        case comEventRxOver:
            ++nOverrun;
            lineError();
            break;
        case comEventRxParity:
            if (!waitingForStart()) {
                ++nParity;
                lineError();
            }
            break;
        case comEventDCB:
            ++nDcb;
            lineError();
            break;
        case comEventCDTO:
        case comEventCTSTO:
        case comEventDSRTO:
        case comEventTxFull:
            ++nOther;
            lineError();
            break;
        default:
            break;
        }
    });
}

void frmRxdFromCnc::lineError()
{
    // Only one box at a time. After Ignore, errors still raise the counters that MSComm1_OnComm
    // increments, but no box is shown.
    if (bErrorPending || bIgnoreErrors)
        return;
    bErrorPending = true;
    Comm1->setRTSEnable(false);   // the machine pauses while the user decides

    QString text = gbNotSwedish ? RkGetLanguage(710) + kCrLf + kCrLf
                                : QStringLiteral("Överföringsfel har påträffats!") + kCrLf + kCrLf;
    const QString title = gbNotSwedish ? RkGetLanguage(710).toUpper() : QStringLiteral("Kommunikationsfel !");
    const struct { const char *label; int count; } rows[] = {
        {"BREAK  ", nBreak}, {"OVER   ", nOverrun}, {"FRAMING", nFraming},
        {"PARITY ", nParity}, {"DCB    ", nDcb},     {"OTHER  ", nOther},
    };
    for (const auto &r : rows)
        text += QLatin1String(r.label) + '\t' + ' ' + QString::number(r.count) + kCrLf;

    // Stopped so that a user who takes time to answer does not end the reception through silence.
    RecDelayTimer->stop();
    const int answer = RkMsgBox(text, MbButtons::AbortRetryIgnore, MbIcon::Critical, title, 0, this);
    // The reception may have been ended or the window closed while the box was open; then the
    // answer is not acted on.
    if (bClosing || bPortFailed)
        return;
    // A port that was lost during the box goes through the port-failure path unless the answer was
    // Abort. An Abort on a lost port ends as a line error instead.
    if (Comm1 && Comm1->lost() && answer != MbAbort) {
        // The port failed while the box was open: that ends the reception.
        bErrorPending = false;
        portFailed();
        if (bPortFailed && !bClosing)
            reject();
        return;
    }
    if (rxd.recDelayMs > 0)
        RecDelayTimer->start(rxd.recDelayMs);
    if (answer == MbRetry || answer == MbIgnore) {
        // Ignore only silences further boxes: the reception and the silence
        // timer go on as after Retry.
        bErrorPending = false;
        if (answer == MbIgnore)
            bIgnoreErrors = true;
        if (Comm1 && Comm1->PortOpen())
            Comm1->setRTSEnable(true);
    } else {
        // "Avbryt": the reception ends, and what arrived is kept.
        endKeepingWhatArrived(RxdEnd::LineError, QStringLiteral("Mottagningen avbröts efter ett överföringsfel."),
                              QStringLiteral("Överföringsfel"), 0);
    }
}

void frmRxdFromCnc::GetRxdBuffer()
{
    RkGuard("GetRxdBuffer()", [&] {
        if (!Comm1 || !reception_ || bEndedEarly)
            return;
        bool paused = false;
        QByteArray in;
        try {
            // Software pacing when no handshake is configured: with more than 2048 bytes waiting,
            // RTS drops for the read and rises again after the feed. For example, 3000 waiting
            // bytes give RTS off, read, feed, RTS on.
            if (Comm1->InBufferCount() > 2048 && rxd.lHandshake == 0) {
                Comm1->setRTSEnable(false);
                paused = true;
            }
            in = Comm1->Input();
        } catch (const RkError &e) {
            // The port cannot be read: what came before is kept.
            endKeepingWhatArrived(RxdEnd::PortFault, e.description(), QStringLiteral("Överföringsfel"), e.number());
            return;
        }
        const RxdChunk chunk = reception_->feed(in);
        // Checked after every feed, so the switch to memory is reported in the log the first time
        // it happens.
        noteWorkFile();
        if (chunk.sendDc1)
            Comm1->Output(QByteArray(1, '\x11'));
        if (!chunk.display.isEmpty())
            RkShowData(txtRxdFromCnc, chunk.display.size() > kLogTail ? chunk.display.right(kLogTail)
                                                                        : chunk.display);
        if (chunk.eiaError) {
            RkTraceProc(QStringLiteral("feed()"));
            // An EIA translation error ends the reception. RTS is not raised again, because the
            // port has already been closed by then.
            endKeepingWhatArrived(RxdEnd::EiaError, QStringLiteral("EIA översättningsfel."),
                                  QStringLiteral("Översättningsfel"), 0);
            return;
        }
        if (paused && Comm1->PortOpen())
            Comm1->setRTSEnable(true);
    });
}

void frmRxdFromCnc::RecDelayTimer_Timer()
{
    RecDelayTimer->stop();
    // Set before closing so that endOfReception reports Silence and not User; the close itself
    // goes the same way as Avsluta.
    bSilenceEnded = true;
    btnRxdFromCncAbort_Click();
}

QString frmRxdFromCnc::targetFile() const
{
    const QString name = rxdTargetName(txtFileName->text(), rxd.sFileExtension, session_.words().values().untitled);
    // The untitled name is used as it stands, with no extension. Any other name is resolved by
    // rxdTargetFile to the name with the machine's extension, or to an existing file whose name
    // differs only in letter case.
    if (name == session_.words().values().untitled)
        return RkNativePath(session_.active().path() + name);
    return rxdTargetFile(session_.active().path(), name);
}

QString frmRxdFromCnc::targetName() const { return GetFileNamePart(targetFile()); }

bool frmRxdFromCnc::targetExists() const
{
    // The untitled name never counts as existing, so it is never offered for overwriting and never
    // reported as kept.
    return targetName() != session_.words().values().untitled && RkFileExists(targetFile());
}

void frmRxdFromCnc::noteWorkFile()
{
    // Reported once per opening through bToldMemory, and only after the reception has fallen back
    // to memory.
    if (bToldMemory || !reception_ || !reception_->inMemory())
        return;
    bToldMemory = true;
    const QString text = QStringLiteral("Arbetsfilen %1 kunde inte skrivas (%2); mottagningen fortsätter i minnet.")
                             .arg(tmpFile(kRxdTmp), reception_->fileError());
    setStatusPanel(3, QStringLiteral("Mottagningen fortsätter i minnet."));
    RkShowData(txtRxdFromCnc, toCp1252(kCrLf + QStringLiteral("*** ") + text + kCrLf));
}

QString frmRxdFromCnc::memoryNote(bool whole) const
{
    if (!reception_ || !reception_->inMemory())
        return {};
    QString text = QStringLiteral("Arbetsfilen %1 kunde inte skrivas (%2). Ingenting av det som togs emot har gått "
                                  "förlorat: det hölls i minnet, ")
                       .arg(tmpFile(kRxdTmp), reception_->fileError());
    // Only a whole reception under a real name is promised to be saved under the target; every
    // other case opens untitled.
    if (whole && !bUntitled && targetName() != session_.words().values().untitled)
        text += QStringLiteral("och programmet sparas som %1.").arg(targetFile());
    else
        text += QStringLiteral("och öppnas som ett nytt namnlöst dokument.");
    return text;
}

void frmRxdFromCnc::portFailed()
{
    RkTraceProc(QStringLiteral("portFailed()"));
    // Acts only once per started reception, and not after an early end or during closing.
    if (!bStarted || bPortFailed || bEndedEarly || bClosing || !Comm1)
        return;
    // Set before the final read: MSComm1_OnComm then ignores further events, while GetRxdBuffer
    // checks only bEndedEarly, so the bytes still waiting are read.
    bPortFailed = true;
    RecDelayTimer->stop();
    // What was read before the failure still goes to the file.
    if (Comm1->InBufferCount() > 0)
        GetRxdBuffer();
    if (Comm1->PortOpen())
        Comm1->setPortOpen(false);
    setStatusPanel(3, QStringLiteral("Förbindelsen bröts."));
    // A port that was not lost was closed in some other way, which is reported as kPortNotOpen
    // with its own reason.
    const long number = Comm1->lost() ? Comm1->LostNumber : kPortNotOpen;
    const QString reason = Comm1->lost() ? Comm1->LostReason : QStringLiteral("Porten stängdes.");
    const QString title = (gbNotSwedish ? RkGetLanguage(710) : QStringLiteral("Överföringsfel"))
        + QStringLiteral(" # ") + QString::number(number);
    RkMsgBox(keptText(QStringLiteral("Mottagningen avbröts.") + kCrLf + reason), MbButtons::Ok, MbIcon::Critical,
             title, 0, this);
}

void frmRxdFromCnc::endKeepingWhatArrived(RxdEnd end, const QString &reason, const QString &title, long number)
{
    RkTraceProc(QStringLiteral("endKeepingWhatArrived()"));
    // Runs at most once, and never after a port failure, so the user sees only one box about the
    // end.
    if (!bStarted || bPortFailed || bEndedEarly)
        return;
    bEndedEarly = true;
    earlyEnd_ = end;
    RecDelayTimer->stop();
    if (Comm1 && Comm1->PortOpen()) {
        try {
            Comm1->setRTSEnable(false);
            Comm1->setPortOpen(false);
        } catch (...) {
        }
    }
    setStatusPanel(3, abortedText());
    RkMsgBox(keptText(reason), MbButtons::Ok, MbIcon::Critical,
             number != 0 ? title + QStringLiteral(" # ") + QString::number(number) : title, 0, this);
    // Inside done, the window is already closing, and calling reject from there would re-enter
    // done; inDone_ prevents that.
    if (!bClosing && !inDone_)
        reject();
}

QString frmRxdFromCnc::keptText(const QString &reason) const
{
    QString text = reason + kCrLf + kCrLf + QStringLiteral("%1 byte togs emot.").arg(bytesReceived()) + kCrLf + kCrLf;
    // More than 4 kept bytes is the same threshold that done uses. For example, 3 bytes written
    // gives "Ingenting sparades".
    const bool opens = bytesWritten() > 4;
    if (opens)
        text += QStringLiteral("Det som togs emot öppnas som ett nytt namnlöst dokument");
    else
        text += QStringLiteral("Ingenting sparades");
    // When the name points at an existing file, the box says that it was not overwritten.
    if (targetExists())
        text += QStringLiteral("; den befintliga filen %1 har inte skrivits över.").arg(targetName());
    else
        text += '.';
    if (opens)
        text += kCrLf + QStringLiteral("Kontrollera programmet innan du sparar det.");
    const QString memory = memoryNote(false);
    if (!memory.isEmpty())
        text += kCrLf + kCrLf + memory;
    return text;
}

void frmRxdFromCnc::btnRxdFromCncAbort_Click()
{
    RkTraceProc(QStringLiteral("btnRxdFromCncAbort_Click()"));
    // reject leads to done, which finalises whatever arrived. Avsluta is therefore both the user's
    // stop command and the end after silence.
    reject();
}

// Called only when bStarted is true, so reception_ exists here.
void frmRxdFromCnc::finalise()
{
    // Bytes still waiting in the driver are read unless the reception already ended. A read that
    // throws now is swallowed and what came is kept.
    if (Comm1 && !bPortFailed && !bEndedEarly) {
        try {
            if (Comm1->InBufferCount() > 0)
                GetRxdBuffer();
        } catch (const RkError &) {
            // A port that fails now ends nothing more: what came is kept.
        }
    }
    if (Comm1 && Comm1->PortOpen()) {
        try {
            Comm1->setPortOpen(false);
        } catch (const RkError &) {
        }
    }
    // The work file complete (or, when its last write fails, what came in memory).
    reception_->close();
    // Marks the reception as done, so that received() and the checks in done treat the work file
    // or memory as holding it.
    bReceived = true;
}

void frmRxdFromCnc::done(int result)
{
    // A second close (a reject issued while done is running, or a later one) only closes the
    // dialog.
    if (bClosing) {
        QDialog::done(result);
        return;
    }
    // Stops endKeepingWhatArrived, which finalise can reach through GetRxdBuffer, from calling
    // reject again during this close.
    inDone_ = true;
    RkGuard("done()", [&] {
        RecDelayTimer->stop();
        syncTimer_->stop();
        // A failure of the port not yet taken up (its event still on its way)
        // is never taken for the normal end of the reception.
        if (bStarted && !bPortFailed && !bEndedEarly && Comm1 && Comm1->lost())
            portFailed();
        if (bStarted)
            finalise();
        // One rule however the reception ended: what is not whole never
        // replaces a program nor goes under a name.
        if (bReceived && bytesWritten() > 4) {
            const RxdEnd end = endOfReception();
            const bool whole = rxdWhole(end, rxd.options.binary, reception_->shape());
            if (!whole) {
                bUntitled = true;
                bMidBlock = !rxd.options.binary && reception_->tail() != RxdTail::AtBlockEnd;
                // An error that ended it was told when it came.
                if (end == RxdEnd::Silence || end == RxdEnd::User)
                    RkMsgBox(keptText(rxdUnfinishedReason(end, reception_->shape(), rxd.recDelayMs)),
                             MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Programmet är inte komplett"), 0,
                             this);
            } else if (reception_->inMemory()) {
                // A whole reception kept only in memory is still reported, naming where it will be
                // saved.
                RkMsgBox(memoryNote(true), MbButtons::Ok, MbIcon::Information, QStringLiteral("Mottaget program"), 0,
                         this);
            }
        }
        bClosing = true;
        // With no finished reception, nothing may be left for the caller to open: the port is
        // closed and the work file is removed.
        if (!bStarted || !bReceived) {
            if (Comm1 && Comm1->PortOpen()) {
                Comm1->setRTSEnable(false);
                Comm1->setPortOpen(false);
            }
            discardWorkFile();
        }
        // The existing file that the name points at is remembered whatever the outcome, so its
        // header can be put on top of what arrived.
        replacedFile_ = targetExists() ? targetFile() : QString();
        QString target = bUntitled ? session_.words().values().untitled : targetName();
        // When the window closes without a start and with a blank name, the active file gets that
        // blank text instead of a target name.
        if (txtFileName->text().trimmed().isEmpty() && !bStarted)
            target = txtFileName->text();
        session_.active().setFile(target);
    });
    bClosing = true;
    inDone_ = false;
    QDialog::done(result);
}

}
