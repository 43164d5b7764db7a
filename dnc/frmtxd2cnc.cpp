/*
 * Runs the modal window that sends NC programs to a CNC machine over a serial port. showModal
 * stores the programs, writes the hand-off temp file through handOff, resets the widgets in
 * Form_Load and enters exec. showEvent then defers Form_Activate, which fills the machine list
 * from the "*.cfg" files and sends at once when there is only one. startSend reads the machine's
 * transfer settings, rewrites the hand-off file for its character code, may ask about characters
 * the line cannot carry, and starts the TxdSender. A 100 ms timer copies the buffered log and the
 * counters into the widgets until sendFinished decides whether to repeat, close or stay open.
 */
#include "dnc/frmtxd2cnc.h"

#include "core/atomicfile.h"
#include "core/codepage.h"
#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/lineends.h"
#include "core/mainwidget.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/session.h"
#include "dnc/hexlists.h"
#include "dnc/machineconfig.h"
#include "dnc/serialport.h"
#include "dnc/txdcheck.h"
#include "dnc/txdsend.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lumrik {

namespace {
}

frmTxd2Cnc::frmTxd2Cnc(Session &session, QWidget *parent) : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("frmTxd2Cnc"));
    setWindowTitle(QStringLiteral("Sänd Till CNC"));
    setTag(this, 720);
    setModal(true);

    // port_ is declared before sender_ in the class, so the sender is destroyed before the port
    // whose raw pointer it was given; Comm1 is only an alias and owns nothing.
    port_ = createSerialPort();
    Comm1 = port_.get();
    Comm1->setObjectName(QStringLiteral("Comm1"));
    sender_ = std::make_unique<TxdSender>(Comm1);
    // Questions the sender asks during a send open as message boxes owned by this window.
    sender_->ask = [this](const QString &text, MbButtons buttons, MbIcon icon, const QString &title) {
        return RkMsgBox(text, buttons, icon, title, 0, this);
    };
    connect(sender_.get(), &TxdSender::finished, this, &frmTxd2Cnc::sendFinished);
    sender_->onStatus = [this](int panel, const QString &text) { setPanelText(panel, text); };
    sender_->onLog = [this](const QByteArray &text) {
        // Called from the sender for each logged chunk; the buffer only grows between timer ticks,
        // and a trim keeps the last 4096 bytes, e.g. at 9000 bytes the first 4904 are dropped.
        pendingLog_ += text;
        // Only the end of the log stays visible; keep what the box can show.
        if (pendingLog_.size() > 8192)
            pendingLog_.remove(0, pendingLog_.size() - 4096);
    };

    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Sänd till :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setTag(Label1, 725);
    cmbTxdCfgFiler = new QComboBox(this);
    cmbTxdCfgFiler->setObjectName(QStringLiteral("cmbTxdCfgFiler"));
    cmbTxdCfgFiler->setMinimumWidth(180);
    btnTxd2Cnc = new QPushButton(QStringLiteral("&Sänd"), this);
    btnTxd2Cnc->setObjectName(QStringLiteral("btnTxd2Cnc"));
    setTag(btnTxd2Cnc, 724);
    // Stays disabled until cmbTxdCfgFiler_Click has made a machine current.
    btnTxd2Cnc->setEnabled(false);
    btnTxd2CncAbort = new QPushButton(QStringLiteral("&Avbryt"), this);
    btnTxd2CncAbort->setObjectName(QStringLiteral("btnTxd2CncAbort"));
    setTag(btnTxd2CncAbort, 10);
    top->addWidget(Label1);
    top->addWidget(cmbTxdCfgFiler, 1);
    top->addSpacing(12);
    top->addWidget(btnTxd2Cnc);
    top->addWidget(btnTxd2CncAbort);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *frameLayout = new QVBoxLayout(Frame1);
    txtTxd2Cnc = new QPlainTextEdit(Frame1);
    txtTxd2Cnc->setObjectName(QStringLiteral("txtTxd2Cnc"));
    txtTxd2Cnc->setReadOnly(true);
    txtTxd2Cnc->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    txtTxd2Cnc->setFont(mono);
    frameLayout->addWidget(txtTxd2Cnc);

    ccrpProgressBar = new QProgressBar(this);
    ccrpProgressBar->setObjectName(QStringLiteral("ccrpProgressBar"));
    // A range of 0..1 at value 0 reads "0%" until refresh sets the real range from the file
    // length.
    ccrpProgressBar->setRange(0, 1);
    ccrpProgressBar->setValue(0);
    ccrpProgressBar->setFormat(QStringLiteral("%p%"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Three panels, addressed 1..3 by setPanelText; only the third stretches with the window.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setMinimumWidth(i == 2 ? 180 : 120);
        StatusBar1->addWidget(panels_[i], i == 2 ? 1 : 0);
    }

    // Never shown; Form_Activate fills it with the same file list the combo box is built from.
    FileTxdCfg = new QListWidget(this);
    FileTxdCfg->setObjectName(QStringLiteral("FileTxdCfg"));
    FileTxdCfg->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Frame1, 1);
    layout->addWidget(ccrpProgressBar);
    layout->addWidget(StatusBar1);
    resize(560, 380);

    // Started only by startSend and stopped by sendFinished, so the widgets are polled only while
    // a send runs.
    refresh_ = new QTimer(this);
    refresh_->setInterval(100);
    connect(refresh_, &QTimer::timeout, this, &frmTxd2Cnc::refresh);

    connect(btnTxd2Cnc, &QPushButton::clicked, this, &frmTxd2Cnc::btnTxd2Cnc_Click);
    connect(btnTxd2CncAbort, &QPushButton::clicked, this, &frmTxd2Cnc::btnTxd2CncAbort_Click);
    // activated fires only on a user's choice, not on setCurrentIndex, so Form_Activate calls
    // cmbTxdCfgFiler_Click itself after choosing.
    connect(cmbTxdCfgFiler, &QComboBox::activated, this, [this](int) { cmbTxdCfgFiler_Click(); });
}

frmTxd2Cnc::~frmTxd2Cnc()
{
    // Flags the abort and closes the port before the members, the sender among them, are
    // destroyed.
    sender_->bAbort = true;
    sender_->ClosePort();
}

QString frmTxd2Cnc::panelText(int panel) const
{
    // Panel numbers outside 1..3 read as an empty string; setPanelText ignores them.
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}

void frmTxd2Cnc::setPanelText(int panel, const QString &text)
{
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
}

bool frmTxd2Cnc::showModal(const QString &caption, const QList<TxdSource> &programs)
{
    programs_ = programs;
    // An earlier showing's consent to send uncarried characters does not carry over.
    agreedUncarried_ = false;
    // Written before the window shows, for the machine it offers first; each
    // send writes it again for the machine chosen by then.
    if (!handOff(MachineConfig::active().Code() == cfg::CodeBinary)) {
        // Nothing from the failed call stays for the next showing.
        programs_.reset();
        handOffText_.clear();
        return false;
    }
    // The texts of the language file first, so the caller's caption stays.
    Form_Load();
    setWindowTitle(caption);
    // Blocks until done(); the result is true whichever way the window was closed.
    exec();
    return true;
}

bool frmTxd2Cnc::handOff(bool binary)
{
    const QString txd = tmpFile(kTxdTmp);
    // Without programs the file already on disk is read back; if it cannot be opened the list
    // stays empty and an empty hand-off is written.
    if (!programs_) {
        // Shown for a hand-off file its caller wrote: that is the program.
        QList<TxdSource> one;
        QFile file(findFileNoCase(RkNativePath(txd)));
        if (file.open(QIODevice::ReadOnly))
            one.append(TxdSource{file.readAll(), std::nullopt});
        programs_ = one;
    }
    // The text depends on binary, so each send rewrites the file for the machine it goes to; the
    // sender is told the encoding the text was built in.
    handOffText_ = txdHandOffText(*programs_, binary);
    handOffEncoding_ = txdHandOffEncoding(*programs_, handOffText_);
    sender_->setProgramEncoding(handOffEncoding_);
    try {
        writeHandOffFile(txd, handOffText_);
    } catch (const RkError &e) {
        // Before the window shows it is hidden, so the message box goes to the parent instead.
        RkMsgBox(QStringLiteral("Filen kan inte skrivas: %1\r\n%2\r\n\r\nIngenting har sänts.").arg(txd, e.description()),
                 MbButtons::Ok, MbIcon::Critical, RkText(710, QStringLiteral("Överföringsfel")), 0,
                 isVisible() ? static_cast<QWidget *>(this) : parentWidget());
        return false;
    }
    return true;
}

void frmTxd2Cnc::Form_Load()
{
    RkGuard("Form_Load()", [&] {
        // Cleared here as well as in showEvent, since done() left it set at the end of the last
        // showing.
        closing_ = false;
        SetLanguage(this);
        // What the last showing left (its port settings, its character
        // delay, a failure at its end) is not this one's.
        for (int panel = 1; panel <= 3; ++panel)
            setPanelText(panel, QString());
        ccrpProgressBar->setFormat(QStringLiteral("%p%"));
        ccrpProgressBar->setRange(0, 1);
        ccrpProgressBar->setValue(0);
    });
}

void frmTxd2Cnc::showEvent(QShowEvent *e)
{
    // The base event runs first; the flags are reset for this showing before activation is
    // scheduled.
    QDialog::showEvent(e);
    closing_ = false;
    activated_ = false;
    // Activation runs once the window is on screen, from the event loop,
    // unless the showing was activated already.
    QTimer::singleShot(0, this, [this] {
        // Checked again when the timer fires: the window may have closed or a send may have
        // started in the meantime.
        if (isVisible() && !activated_ && !sender_->running && !sendUnderWay_)
            Form_Activate();
    });
}

void frmTxd2Cnc::Form_Activate()
{
    // Guards against re-entry while the list is rebuilt and the message boxes are open.
    if (activating_)
        return;
    activating_ = true;
    activated_ = true;
    RkGuard("Form_Activate()", [&] {
        btnTxd2Cnc->setEnabled(false);
        cmbTxdCfgFiler->clear();
        FileTxdCfg->clear();
        txtTxd2Cnc->clear();
        // Only the data folder's own "*.cfg" files count as machines.
        const QStringList files = GetFolderFiles(gsDataPath, QStringLiteral("*.cfg"), false);
        FileTxdCfg->addItems(files);
        const QString current = session_.machine().selected();
        int selected = -1;
        for (const QString &f : files) {
            const QString name = machineNameOf(f);
            cmbTxdCfgFiler->addItem(name);
            // machineNameOf upper-cases names, so files that differ only in case give one name
            // twice; only the first match is chosen.
            if (name == current && selected < 0)
                selected = cmbTxdCfgFiler->count() - 1;
        }
        // Nothing is chosen unless the main window's machine is among them.
        cmbTxdCfgFiler->setCurrentIndex(selected);
        if (selected >= 0)
            cmbTxdCfgFiler_Click();
        // With no configuration there is nothing to send to: the user is told and the window
        // closes through the abort path.
        if (files.isEmpty()) {
            RkMsgBox(RkText(708, QStringLiteral("Inga CNC inställningar är skapade !\r\n\nVälj [ Arkiv ] & "
                                                "[ Inställningar CNC ] \r\noch skapa en konfigureringsfil för din CNC")),
                     MbButtons::Ok, MbIcon::Critical,
                     RkText(707, QStringLiteral("Inställningar för CNC saknas !")), 0, this);
            // The guard is cleared before handing on, so what the call triggers is not blocked by
            // it.
            activating_ = false;
            btnTxd2CncAbort_Click();
            return;
        }
        // With two or more machines and one preselected, the window waits for the user to press
        // Send.
        if (files.size() == 1) {
            // The one machine there is: make it the current one and send.
            if (selected < 0) {
                cmbTxdCfgFiler->setCurrentIndex(0);
                cmbTxdCfgFiler_Click();
            }
            activating_ = false;
            btnTxd2Cnc_Click();
            return;
        }
    });
    activating_ = false;
}

void frmTxd2Cnc::cmbTxdCfgFiler_Click()
{
    RkGuard("cmbTxdCfgFiler_Click()", [&] {
        const QString name = cmbTxdCfgFiler->currentText();
        // An index of -1 gives an empty text: no machine is made current and Send stays disabled.
        if (name.isEmpty())
            return;
        // Makes the machine current in the session, so MachineConfig::active() in startSend reads
        // this machine's file.
        session_.machine().choose(name, machineConfigFile(name));
        btnTxd2Cnc->setEnabled(true);
    });
}

void frmTxd2Cnc::setSending(bool on)
{
    btnTxd2Cnc->setEnabled(!on);
    cmbTxdCfgFiler->setEnabled(!on);
}

void frmTxd2Cnc::flushLog()
{
    if (pendingLog_.isEmpty())
        return;
    QByteArray text;
    // swap empties pendingLog_ in one step, so the sender's next chunk starts a fresh buffer.
    text.swap(pendingLog_);
    // A buffer grown past 4096 bytes since the last tick is cut to its end, e.g. 6000 bytes show
    // only the last 4096.
    if (text.size() > 4096)
        text = text.right(4096);
    RkShowData(txtTxd2Cnc, text);
}

void frmTxd2Cnc::refresh()
{
    flushLog();
    const qint64 max = std::max<qint64>(sender_->fileLength, 1);
    // QProgressBar takes int, so a longer file is scaled down: 5,000,000,000 bytes give a scale of
    // 5,000,000,000 / 2,147,483,647 + 1 = 3 and a maximum of 1,666,666,666.
    progressScale_ = max > std::numeric_limits<int>::max() ? max / std::numeric_limits<int>::max() + 1 : 1;
    const int scaledMax = int(max / progressScale_);
    if (ccrpProgressBar->maximum() != scaledMax)
        ccrpProgressBar->setRange(0, scaledMax);
    // A file length of 0 counts as 1, and the count never passes the maximum, so the bar stops at
    // 100%.
    const qint64 value = std::min(sender_->sentCount, max);
    ccrpProgressBar->setValue(int(value / progressScale_));
}

void frmTxd2Cnc::btnTxd2Cnc_Click()
{
    // A second click while a send runs or has not yet been taken up is ignored.
    if (sender_->running || sendUnderWay_)
        return;
    startSend(true);
}

void frmTxd2Cnc::startSend(bool first)
{
    RkTraceProc(QStringLiteral("btnTxd2Cnc_Click()"));
    txtTxd2Cnc->clear();
    pendingLog_.clear();
    // Kept after the send starts, since sendFinished reads its loopSend to decide on another
    // round.
    settings_ = std::make_unique<TxdSettings>();
    QString message;
    const MachineConfig cfg = MachineConfig::active();
    // On either failure the user is told and nothing is sent; the buttons are still enabled
    // because setSending has not been called yet.
    switch (readTxdSettings(cfg, *settings_, &message)) {
    case TxdSettingsStatus::UnknownProtocol:
        RkMsgBox(message, MbButtons::Ok, MbIcon::None, QString(), 0, this);
        return;
    case TxdSettingsStatus::BadHexCode:
        RkMsgBox(message, MbButtons::Ok, MbIcon::Critical, RkText(710, QStringLiteral("Överföringsfel")), 0, this);
        return;
    case TxdSettingsStatus::Ok:
        break;
    }
    // The programs as this machine's character code sends them.
    if (!handOff(settings_->options.binary)) {
        setPanelText(3, QStringLiteral("Ingenting har sänts."));
        return;
    }
    // Asked once, before the first byte; a repetition sends what was agreed to.
    if (first) {
        // Each first round asks again, even when the window was already told yes.
        agreedUncarried_ = false;
        if (!mayBeSent(*settings_)) {
            const QString none = QStringLiteral("Ingenting har sänts.");
            setPanelText(3, none);
            RkShowData(txtTxd2Cnc, toCp1252(none + QStringLiteral("\r\n")));
            return;
        }
    }
    // A repeated round takes the answer given before its first round.
    settings_->eiaUncarriedAsBlank = agreedUncarried_;

    setSending(true);
    // Zeroed before the timer starts so its first tick does not show the previous send's counts.
    sender_->fileLength = 0;
    sender_->sentCount = 0;
    ccrpProgressBar->setFormat(QStringLiteral("%p%"));
    ccrpProgressBar->setRange(0, 1);
    ccrpProgressBar->setValue(0);
    refresh_->start();
    // Set before start(), so the flag is already up whenever finished arrives and sendFinished
    // clears it.
    sendUnderWay_ = true;
    sender_->start(tmpFile(kTxdTmp), *settings_);
}

void frmTxd2Cnc::sendFinished(TxdSender::Result result)
{
    sendUnderWay_ = false;
    refresh_->stop();
    // One last poll so the log and the bar show how the send ended.
    refresh();
    switch (result) {
    case TxdSender::Result::Done:
        // LoopSend repeats with the same settings, without asking again, until the user aborts or
        // the window closes.
        if (settings_ && settings_->loopSend && !sender_->bAbort && !closing_) {
            startSend(false);
            return;
        }
        setSending(false);
        close();
        return;
    case TxdSender::Result::Stopped:
        if (sender_->cancelledByErrorBox && !closing_)
            return;  // the port is closed; the window stays for the user to close
        if (sender_->stoppedByEia && !closing_) {
            // The log shows what went out before the line that stopped it.
            setPanelText(3, QStringLiteral("Avbruten: EIA översättningsfel på rad %1.").arg(sender_->failedLine));
            RkShowData(txtTxd2Cnc, toCp1252(QStringLiteral("*** AVBRUTEN: EIA ÖVERSÄTTNINGSFEL ***\r\n")));
            ccrpProgressBar->setFormat(QStringLiteral("%p% – avbruten"));
            return;
        }
        close();
        return;
    case TxdSender::Result::Empty:
        close();
        return;
    // The port could not be used: the controls come back so the user can pick another machine or
    // try again.
    case TxdSender::Result::PortFailed:
        setSending(false);
        return;
    case TxdSender::Result::Cancelled:
        // A cancel before sending began gives the controls back; after it the buttons stay
        // disabled and only the abort remains.
        if (!sender_->reachedSending)
            setSending(false);
        return;
    case TxdSender::Result::Failed:
        // The window stays with the failure, the bytes written and the
        // last line written in its log; only "&Avbryt" and the close box
        // remain, as after Cancel in a failure box.
        ccrpProgressBar->setFormat(QStringLiteral("%p% – misslyckades"));
        return;
    }
}

bool frmTxd2Cnc::mayBeSent(const TxdSettings &settings)
{
    // A binary send offers the hand-off bytes as they are; otherwise the program part is taken
    // from the hand-off text.
    const QByteArrayView program =
        settings.options.binary ? QByteArrayView(handOffText_) : txdProgramBytes(handOffText_);
    const auto found =
        txdFirstUncarried(program, settings, txdOptionsFor(settings, handOffEncoding_), handOffEncoding_);
    // Nothing the line cannot carry: no question is asked.
    if (!found)
        return true;
    // The answer is kept, so later rounds of the same send do not ask again.
    agreedUncarried_ = RkMsgBox(txdUncarriedQuestion(*found, settings.dataBits), MbButtons::YesNo,
                                MbIcon::Exclamation, txdUncarriedTitle(), 1, this)
        == MbYes;
    return agreedUncarried_;
}

void frmTxd2Cnc::btnTxd2CncAbort_Click()
{
    RkGuard("btnTxd2CncAbort_Click()", [&] {
        // The port is closed before the abort flag is set and the window closes.
        sender_->ClosePort();
        sender_->bAbort = true;
        close();
    });
}

void frmTxd2Cnc::Form_QueryUnload()
{
    RkGuard("Form_QueryUnload()", [&] {
        // The hand-off file is removed when the window closes; its name is matched
        // case-insensitively.
        const QString txd = findFileNoCase(RkNativePath(tmpFile(kTxdTmp)));
        if (RkFileExists(txd))
            QFile::remove(txd);
    });
}

void frmTxd2Cnc::Form_Unload()
{
    // The sender stops at its next check; closing does not wait for it.
    sender_->bAbort = true;
}

void frmTxd2Cnc::closeEvent(QCloseEvent *e)
{
    // Closing never waits for the send: it stops at its next check.
    QDialog::closeEvent(e);
}

// Every close comes here: QDialog's closeEvent calls reject(), which calls done().
void frmTxd2Cnc::done(int r)
{
    // Set first, so a finished signal that still arrives neither starts another round nor keeps
    // the window open.
    closing_ = true;
    Form_QueryUnload();
    Form_Unload();
    flushLog();
    setSending(false);
    // The next showing brings its own programs.
    programs_.reset();
    handOffText_.clear();
    // The encoding goes back to unset, so nothing of this showing reaches the next one.
    sender_->setProgramEncoding(std::nullopt);
    QDialog::done(r);
}

frmTxd2Cnc *txd2CncWindow(Session &session)
{
    // QPointer turns null if the window is deleted, and a new one is made then; the session is
    // bound when the window is created.
    static QPointer<frmTxd2Cnc> window;
    if (!window)
        window = new frmTxd2Cnc(session, mainWidgetOrNull());
    return window;
}

int sendFilesToCnc(Session &session, const QStringList &paths, QWidget *owner, const QString &shownName)
{
    return RkGuard("sendFilesToCnc()", [&]() -> int {
        QString failed;
        QList<TxdSource> programs;
        bool ok = false;
        {
            const WaitCursor wait;
            // All files are read under a wait cursor before anything is shown; the cursor goes
            // back before any message box.
            ok = readProgramsForSend(paths, programs, &failed);
        }
        if (!ok) {
            RkMsgBox(QStringLiteral("Filen kunde inte läsas:\r\n%1\r\n\r\nIngenting har sänts.").arg(failed),
                     MbButtons::Ok, MbIcon::Exclamation, QString(), 0, owner);
            return 0;
        }
        const int n = int(paths.size());
        // Checked after reading, so an empty path list opens no window and returns 0.
        if (n == 0)
            return 0;
        QString caption = QString::number(n) + QStringLiteral(" nc program att sända");
        if (n == 1) {
            // For one file the caller's shown name wins; otherwise the file's own name, through
            // RkShownName.
            const QString name = shownName.isEmpty() ? RkShownName(QFileInfo(paths.first()).fileName()) : shownName;
            caption = RkText(727, QStringLiteral("Sänder")) + QStringLiteral(" [") + name + ']';
        }
        // Returns the number of files, or 0 when the hand-off file could not be written and the
        // window was not shown.
        return txd2CncWindow(session)->showModal(caption, programs) ? n : 0;
    });
}

}
