/*
 * A modal dialog for viewing and editing one CNC machine's set-up file, plus a small dialog that
 * creates the file for a new machine name. The constructor builds four tabs of fields and connects
 * them, then Form_Load fills the lists and selects the session's current machine. That selection
 * runs cmbCfgFiler_Click and then loadMachine, which makes the machine current in the session and
 * copies its file into the fields. The enabled state of cmdApply is the only "changed" flag.
 * shownMachine_ and shownFile_ name the machine the fields belong to, and kept_ holds values from
 * the file that no field can show. On OK or Apply, cmdApply_Click normalises the boxes, gathers
 * fieldValues, checks them, writes the file and updates the session's keys.
 */
#include "dnc/frmcncsetup.h"

#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/folderwrites.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/progress.h"
#include "core/services.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "dnc/cncsetup_fields.h"
#include "dnc/frmhexedit.h"
#include "dnc/hexlists.h"
#include "dnc/machineconfig.h"
#include "dnc/qtserialport.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <unistd.h>

namespace lumrik {

namespace {

// A nonzero id is passed to setTag and zero skips it. Several labels below pass zero on purpose,
// because the id they would share belongs to another text.
QLabel *makeLabel(const QString &text, int id, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    // Object names are how focusField finds a widget, and they are the names checkMachineSettings
    // gives back in FieldProblem::field.
    l->setObjectName(QLatin1String(name));
    if (id)
        setTag(l, id);
    return l;
}

// An empty tip leaves the box with no tooltip at all.
QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &tip = {})
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        e->setToolTip(tip);
    return e;
}

QComboBox *makeList(QWidget *parent, const char *name, const QString &tip = {})
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // The lists are not editable, so a list either shows one of its entries or has index -1. With
    // -1, the placeholder text set in loadMachine is what the user sees.
    c->setEditable(false);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

QPushButton *makeButton(const QString &text, int id, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Buttons do not become default on focus, so Return in a text box presses no button here.
    // frmCreateCfg turns this back on for its OK button.
    b->setAutoDefault(false);
    if (id)
        setTag(b, id);
    return b;
}

QCheckBox *makeCheck(const QString &text, int id, QWidget *parent, const char *name)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    if (id)
        setTag(c, id);
    return c;
}

QGroupBox *makeFrame(const QString &title, int id, QWidget *parent, const char *name)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    if (id)
        setTag(g, id);
    return g;
}

// Object names of the five hex-table buttons, in the order of cmdHex: leader, trailer, send
// filter, receive filter, start character.
const char *const kHexNames[5] = {"cmdHex0", "cmdHex1", "cmdHex2", "cmdHex3", "cmdHex4"};

}

// ---------------------------------------------------------------------------
// Building

frmCncSetup::frmCncSetup(Session &session, QWidget *parent, QComboBox *mainSelector)
    : QDialog(parent), comboMaskiner(mainSelector), session_(session)
{
    setObjectName(QStringLiteral("frmCncSetup"));
    setWindowTitle(QStringLiteral("Inställningar CNC"));
    setTag(this, 400);
    setModal(true);

    fraCfg = makeFrame(QStringLiteral("Välj CNC"), 420, this, "fraCfg");
    cmbCfgFiler = makeList(fraCfg, "cmbCfgFiler", QStringLiteral("Välj CNC"));
    cmbCfgFiler->setMinimumContentsLength(24);
    cmdCreateCNC = makeButton(QStringLiteral("&Ny CNC..."), 421, fraCfg, QStringLiteral("cmdCreateCNC"));
    auto *cfgLay = new QHBoxLayout(fraCfg);
    cfgLay->addWidget(cmbCfgFiler, 1);
    cfgLay->addWidget(cmdCreateCNC);

    // The tabs are added in the order that checkMachineSettings reports problems. focusField
    // switches to whichever tab holds the field it reports.
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    setTag(SSTab1, 399);
    auto *tabComm = new QWidget;
    tabComm->setObjectName(QStringLiteral("tabKommunikation"));
    auto *tabPaths = new QWidget;
    tabPaths->setObjectName(QStringLiteral("tabSokvagar"));
    auto *tabAdvanced = new QWidget;
    tabAdvanced->setObjectName(QStringLiteral("tabAvancerat"));
    auto *tabColours = new QWidget;
    tabColours->setObjectName(QStringLiteral("tabFarger"));
    SSTab1->addTab(tabComm, QStringLiteral("&Kommunikation"));
    SSTab1->addTab(tabPaths, QStringLiteral("&Sökvägar"));
    SSTab1->addTab(tabAdvanced, QStringLiteral("&Avancerat"));
    SSTab1->addTab(tabColours, QStringLiteral("Färger"));
    buildCommunicationTab(tabComm);
    buildPathsTab(tabPaths);
    buildAdvancedTab(tabAdvanced);
    buildColoursTab(tabColours);
    // Nothing to edit until a machine is loaded.
    SSTab1->setEnabled(false);

    // cmdApply starts disabled, and isChanged reads only its enabled state. raiseFlag sets it, and
    // loading or storing clears it.
    cmdOk = makeButton(QStringLiteral("&OK"), 5, this, QStringLiteral("cmdOk"));
    cmdCancel = makeButton(QStringLiteral("&Avbryt"), 10, this, QStringLiteral("cmdCancel"));
    cmdApply = makeButton(QStringLiteral("&Verkställ"), 30, this, QStringLiteral("cmdApply"));
    cmdApply->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(fraCfg);
    lay->addWidget(SSTab1, 1);
    lay->addLayout(buttons);

    // This also fires when code sets the index, which is how Form_Load's selection loads a
    // machine. Clearing the list gives -1, and the check skips it.
    connect(cmbCfgFiler, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            cmbCfgFiler_Click();
        // The user's choice that changed the entry is handled; the list
        // reports it once more as chosen right after this.
        choiceHandled_ = true;
        // A zero-delay timer clears the flag once control is back in the event loop. By then the
        // activated signal of the same choice has been delivered, so one choice loads the machine
        // once.
        QTimer::singleShot(0, this, [this] { choiceHandled_ = false; });
    });
    // The entry the list shows, chosen again while the fields still show
    // another machine ("Spara?" was cancelled): that machine is chosen now.
    connect(cmbCfgFiler, &QComboBox::activated, this, [this](int i) {
        // activated fires even when the entry does not change. If "Spara?" was cancelled, the list
        // shows the new name while the fields still show shownMachine_, and choosing that name
        // again reaches this branch only.
        if (!choiceHandled_ && i >= 0 && cmbCfgFiler->currentText() != shownMachine_)
            cmbCfgFiler_Click();
    });
    // Every widget connected here was created by the build functions above, so these connects must
    // come after them.
    connect(cmdCreateCNC, &QPushButton::clicked, this, &frmCncSetup::cmdCreateCNC_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmCncSetup::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCncSetup::cmdCancel_Click);
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(cmdQueryPorts, &QPushButton::clicked, this, &frmCncSetup::cmdQueryPorts_Click);
    connect(cmdSendToInfo, &QPushButton::clicked, this, &frmCncSetup::cmdSendToInfo_Click);
    // The index goes to cmdHex_Click, which ignores it; every button opens the same table.
    for (int i = 0; i < int(cmdHex.size()); ++i)
        connect(cmdHex[i], &QPushButton::clicked, this, [this, i] { cmdHex_Click(i); });
    connect(btnBrowseForNcPrg, &QPushButton::clicked, this, &frmCncSetup::btnBrowseForNcPrg_Click);
    connect(btnBrowse, &QPushButton::clicked, this, &frmCncSetup::btnBrowse_Click);
    connect(btnBrowseRxd, &QPushButton::clicked, this, &frmCncSetup::btnBrowseRxd_Click);
    for (int i = 0; i < 8; ++i)
        connect(cmdCodeColor[i], &QPushButton::clicked, this, [this, i] { cmdCodeColor_Click(i); });
    connect(cmdCommentColor, &QPushButton::clicked, this, &frmCncSetup::cmdCommentColor_Click);
    // The lists are still empty at this point. Form_Load fills them with signals blocked, so
    // filling them raises no flag.
    connectChangeFlags();

    // The dialog sees keys (F5) and focus changes of every control first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    resize(600, 520);
    // Called last, because selecting the current machine needs every field and connection to be in
    // place.
    Form_Load();
}

frmCncSetup::~frmCncSetup() = default;

void frmCncSetup::buildCommunicationTab(QWidget *tab)
{
    cmbComPort = makeList(tab, "cmbComPort", QStringLiteral("Välj Com port!"));
    cmbComPort->setMinimumContentsLength(14);
    cmdQueryPorts = makeButton(QStringLiteral("?"), 0, tab, QStringLiteral("cmdQueryPorts"));
    cmdQueryPorts->setToolTip(QStringLiteral("Visa de serieportar som finns i systemet"));
    cmdQueryPorts->setMaximumWidth(28);
    cmbBaud = makeList(tab, "cmbBaud", QStringLiteral("Välj Baud"));
    cmbProtokoll = makeList(tab, "cmbProtokoll", QStringLiteral("Välj protokoll"));
    cmbCodeSyst = makeList(tab, "cmbCodeSyst", QStringLiteral("Välj Kodsystem"));
    cmbDataBits = makeList(tab, "cmbDataBits", QStringLiteral("Välj antal databitar"));
    cmbParity = makeList(tab, "cmbParity", QStringLiteral("Paritet"));
    cmbStopBits = makeList(tab, "cmbStopBits", QStringLiteral("Stopbitar"));

    auto *left = new QGridLayout;
    int row = 0;
    // row is captured by reference, so each call places its widgets on the next grid row.
    auto addRow = [&](QLabel *label, QWidget *field, QWidget *extra = nullptr) {
        left->addWidget(label, row, 0);
        left->addWidget(field, row, 1);
        if (extra)
            left->addWidget(extra, row, 2);
        ++row;
    };
    addRow(makeLabel(QStringLiteral("Com Port"), 401, tab, "lblComPort"), cmbComPort, cmdQueryPorts);
    addRow(makeLabel(QStringLiteral("BaudRate"), 402, tab, "lblBaud"), cmbBaud);
    addRow(makeLabel(QStringLiteral("Protokoll"), 403, tab, "lblProtokoll"), cmbProtokoll);
    addRow(makeLabel(QStringLiteral("Kodsystem"), 404, tab, "lblCodeSyst"), cmbCodeSyst);
    addRow(makeLabel(QStringLiteral("DataBits"), 405, tab, "lblDataBits"), cmbDataBits);
    addRow(makeLabel(QStringLiteral("Paritet"), 406, tab, "lblParity"), cmbParity);
    addRow(makeLabel(QStringLiteral("StopBits"), 407, tab, "lblStopBits"), cmbStopBits);
    // The empty row below the last field takes the spare height, which keeps the fields packed at
    // the top.
    left->setRowStretch(row, 1);

    // Stores the button in cmdHex[i] and returns it, so the constructor can connect the array and
    // the layout can place the button.
    auto hexButton = [this](int i, QWidget *parent) {
        cmdHex[i] = makeButton(QStringLiteral("?"), 0, parent, QString::fromLatin1(kHexNames[i]));
        cmdHex[i]->setToolTip(QStringLiteral("Visa tabellen över teckenkoder"));
        cmdHex[i]->setMaximumWidth(28);
        return cmdHex[i];
    };

    fraTxd = makeFrame(QStringLiteral("PC till CNC"), 411, tab, "fraTxd");
    txtLeader = makeEdit(fraTxd, "txtLeader", QStringLiteral("Tecken före Nc-program"));
    txtTrailer = makeEdit(fraTxd, "txtTrailer", QStringLiteral("Tecken efter nc-program"));
    cmbEOB = makeList(fraTxd, "cmbEOB");
    txtTxdFilter = makeEdit(fraTxd, "txtTxdFilter", QStringLiteral("Skippa block som börjar med"));
    txtDoNotSend = makeEdit(fraTxd, "txtDoNotSend", QStringLiteral("Skippa block som börjar med"));
    chk30Null = makeCheck(QStringLiteral("Starta / avsluta med 30 null"), 417, fraTxd, "chk30Null");
    txtSendTo = makeEdit(fraTxd, "txtSendTo", QStringLiteral("Tecken efter nc-program"));
    cmdSendToInfo = makeButton(QStringLiteral("?"), 0, fraTxd, QStringLiteral("cmdSendToInfo"));
    cmdSendToInfo->setMaximumWidth(28);
    auto *txd = new QGridLayout(fraTxd);
    txd->addWidget(makeLabel(QStringLiteral("Leader ( hex )"), 412, fraTxd, "lblLeader"), 0, 0);
    txd->addWidget(txtLeader, 0, 1);
    txd->addWidget(hexButton(0, fraTxd), 0, 2);
    txd->addWidget(makeLabel(QStringLiteral("Trailer ( hex )"), 413, fraTxd, "lblTrailer"), 1, 0);
    txd->addWidget(txtTrailer, 1, 1);
    txd->addWidget(hexButton(1, fraTxd), 1, 2);
    txd->addWidget(makeLabel(QStringLiteral("EOB tecken"), 414, fraTxd, "lblEOB"), 2, 0);
    txd->addWidget(cmbEOB, 2, 1);
    txd->addWidget(makeLabel(QStringLiteral("Sänd ej  tecknet ( hex )"), 415, fraTxd, "lblTxdFilter"), 3, 0);
    txd->addWidget(txtTxdFilter, 3, 1);
    txd->addWidget(hexButton(2, fraTxd), 3, 2);
    txd->addWidget(makeLabel(QStringLiteral("Sänd ej block som inleds med"), 416, fraTxd, "lblDoNotSend"), 4, 0);
    txd->addWidget(txtDoNotSend, 4, 1);
    // Its id is the trailer label's; translated it would read "Trailer".
    txd->addWidget(makeLabel(QStringLiteral("Sänd t.o.m"), 0, fraTxd, "lblSendTo"), 5, 0);
    txd->addWidget(txtSendTo, 5, 1);
    txd->addWidget(cmdSendToInfo, 5, 2);
    // The check box spans all three columns under the rows of label, box and button.
    txd->addWidget(chk30Null, 6, 0, 1, 3);

    fraRxd = makeFrame(QStringLiteral("CNC till PC"), 408, tab, "fraRxd");
    txtFilter = makeEdit(fraRxd, "txtFilter", QStringLiteral("Filtertecken"));
    txtStartRxdFrom = makeEdit(fraRxd, "txtStartRxdFrom", QStringLiteral("Starta lagring fr.o.m"));
    auto *rxd = new QGridLayout(fraRxd);
    rxd->addWidget(makeLabel(QStringLiteral("Filter hex"), 409, fraRxd, "lblFilter"), 0, 0);
    rxd->addWidget(txtFilter, 0, 1);
    rxd->addWidget(hexButton(3, fraRxd), 0, 2);
    rxd->addWidget(makeLabel(QStringLiteral("Påbörja lagring fr.o.m tecken ( hex ) "), 410, fraRxd, "lblStartRxdFrom"),
                   1, 0);
    rxd->addWidget(txtStartRxdFrom, 1, 1);
    rxd->addWidget(hexButton(4, fraRxd), 1, 2);

    auto *right = new QVBoxLayout;
    right->addWidget(fraTxd);
    right->addWidget(fraRxd);
    right->addStretch();
    auto *lay = new QHBoxLayout(tab);
    lay->addLayout(left);
    lay->addLayout(right, 1);
}

void frmCncSetup::buildPathsTab(QWidget *tab)
{
    auto *lay = new QVBoxLayout(tab);
    // box and button are references to the member pointers, so each call sets the members it is
    // given.
    auto pathFrame = [&](const QString &title, int id, const char *frameName, QLineEdit *&box, const char *boxName,
                         const QString &tip, QPushButton *&button, const char *buttonName) {
        QGroupBox *f = makeFrame(title, id, tab, frameName);
        box = makeEdit(f, boxName, tip);
        // All three browse buttons pass the same id 40.
        button = makeButton(QStringLiteral("&Bläddra"), 40, f, QString::fromLatin1(buttonName));
        auto *h = new QHBoxLayout(f);
        h->addWidget(box, 1);
        h->addWidget(button);
        lay->addWidget(f);
    };
    pathFrame(QStringLiteral("Sökväg (grundnivå) till Nc-program"), 330, "fraDefaultPath", txtDefaultPath,
              "txtDefaultPath", QString(), btnBrowseForNcPrg, "btnBrowseForNcPrg");
    pathFrame(QStringLiteral("Förvalt bibliotek för SÄNDNING"), 430, "fraDefaultTxd", txtDefaultTxdCNCpath,
              "txtDefaultTxdCNCpath", QStringLiteral("Sökväg för maskinens Nc-program"), btnBrowse, "btnBrowse");
    pathFrame(QStringLiteral("Förvalt bibliotek för MOTTAGNING"), 432, "fraDefaultRxd", txtDefaultRxdCNCpath,
              "txtDefaultRxdCNCpath", QStringLiteral("Sökväg för maskinens Nc-program"), btnBrowseRxd, "btnBrowseRxd");

    QGroupBox *ext = makeFrame(QStringLiteral("Extension för Nc-program"), 332, tab, "fraFileExtension");
    txtFileExtension = makeEdit(ext, "txtFileExtension");
    txtFileExtension->setMaximumWidth(120);
    auto *note = makeLabel(QStringLiteral("Ex. *.NC lägger på .NC på filnamnen. Med *.* görs inget."), 333, ext,
                           "lblFileExtensionNote");
    note->setWordWrap(true);
    auto *h = new QHBoxLayout(ext);
    h->addWidget(txtFileExtension);
    h->addWidget(note, 1);
    lay->addWidget(ext);
    lay->addStretch();
}

void frmCncSetup::buildAdvancedTab(QWidget *tab)
{
    QGroupBox *other = makeFrame(QStringLiteral("Övrigt"), 455, tab, "fraOvrigt");
    chkLoopSend = makeCheck(QStringLiteral("Aktivera loopsändning"), 456, other, "chkLoopSend");
    // Its id is the loop box's; translated it would read as that one.
    chkTxdDisplay = makeCheck(QStringLiteral("Visar nc-program vid sändning"), 0, other, "chkTxdDisplay");
    cmbBufSize = makeList(other, "cmbBufSize");
    {
        // Filled once, here, rather than in Form_Load. The list shows "256" until loadMachine
        // selects the file's BufSize.
        const QSignalBlocker block(cmbBufSize);
        cmbBufSize->addItems(cfg::bufSizes());
        cmbBufSize->setCurrentText(QStringLiteral("256"));
    }
    auto *o = new QGridLayout(other);
    o->addWidget(chkLoopSend, 0, 0, 1, 2);
    o->addWidget(chkTxdDisplay, 1, 0, 1, 2);
    o->addWidget(makeLabel(QStringLiteral("Blockstorlek:"), 0, other, "lblBufSize"), 2, 0);
    o->addWidget(cmbBufSize, 2, 1);
    o->setColumnStretch(2, 1);

    QGroupBox *delays = makeFrame(QStringLiteral("Fördröjningar"), 452, tab, "fraDelays");
    txtCloseDelay = makeEdit(delays, "txtCloseDelay");
    txtCloseDelay->setToolTip(closeDelayRule());
    txtChrDelay = makeEdit(delays, "txtChrDelay");
    txtRecDelay = makeEdit(delays, "txtRecDelay");
    auto *d = new QGridLayout(delays);
    int row = 0;
    // Each pair puts a delay box and the label of its unit on one row. The loop only copies the
    // two pointers.
    for (auto [box, label] : {std::pair{txtCloseDelay, makeLabel(QStringLiteral("sekunder innan porten stängs"), 453,
                                                                   delays, "lblCloseDelay")},
                              {txtChrDelay, makeLabel(QStringLiteral("ms fördröjning  mellan varje tecken"), 454,
                                                      delays, "lblChrDelay")},
                              // Its id is the character delay's label's.
                              {txtRecDelay, makeLabel(QStringLiteral("s innan mottaget program anses vara klart."), 0,
                                                      delays, "lblRecDelay")}}) {
        box->setMaximumWidth(80);
        d->addWidget(box, row, 0);
        d->addWidget(label, row, 1);
        ++row;
    }
    d->setColumnStretch(1, 1);

    auto *lay = new QVBoxLayout(tab);
    lay->addWidget(other);
    lay->addWidget(delays);
    lay->addStretch();
}

void frmCncSetup::buildColoursTab(QWidget *tab)
{
    QGroupBox *prog = makeFrame(QStringLiteral("Färgläggning av NcProgram"), 347, tab, "fraColours");
    auto *g = new QGridLayout(prog);
    cmdCommentColor = makeButton(QStringLiteral("Färg..."), 349, prog, QStringLiteral("cmdCommentColor"));
    g->addWidget(makeLabel(QStringLiteral("Visa parenteser (kommentarer) med  "), 348, prog, "lblCommentColor"), 0, 0,
                 1, 2);
    g->addWidget(cmdCommentColor, 0, 2);
    g->addWidget(makeLabel(QStringLiteral("Visa block som innehåller :"), 350, prog, "lblCodeTexts"), 1, 0, 1, 3);
    // Object names run from 1 to 8, while txtCodeText and cmdCodeColor are indexed 0 to 7.
    static const char *const boxNames[8] = {"txtCodeText1", "txtCodeText2", "txtCodeText3", "txtCodeText4",
                                            "txtCodeText5", "txtCodeText6", "txtCodeText7", "txtCodeText8"};
    static const char *const labelNames[8] = {"lblMed1", "lblMed2", "lblMed3", "lblMed4",
                                              "lblMed5", "lblMed6", "lblMed7", "lblMed8"};
    for (int i = 0; i < 8; ++i) {
        txtCodeText[i] = makeEdit(prog, boxNames[i]);
        // All eight colour buttons share id 349. Each is told apart by its object name and by the
        // index its click passes.
        cmdCodeColor[i] = makeButton(QStringLiteral("Färg..."), 349, prog, QStringLiteral("cmdCodeColor%1").arg(i + 1));
        g->addWidget(txtCodeText[i], i + 2, 0);
        g->addWidget(makeLabel(QStringLiteral("med "), 351, prog, labelNames[i]), i + 2, 1);
        g->addWidget(cmdCodeColor[i], i + 2, 2);
    }
    g->setColumnStretch(0, 1);

    // Its id is the frame "Övrigt"'s.
    QGroupBox *syntax = makeFrame(QStringLiteral("Färgläggning av NC koder"), 0, tab, "fraColorFile");
    ComboColorFile = makeList(syntax, "ComboColorFile");
    ComboColorFile->setMinimumContentsLength(16);
    auto *h = new QHBoxLayout(syntax);
    h->addWidget(makeLabel(QStringLiteral("Färgläggningsfil:"), 352, syntax, "lblColorFile"));
    h->addWidget(ComboColorFile, 1);

    auto *lay = new QVBoxLayout(tab);
    lay->addWidget(prog);
    lay->addWidget(syntax);
    lay->addStretch();
}

void frmCncSetup::connectChangeFlags()
{
    // Index -1, from clearing or an unknown value, raises nothing. Only a real entry counts as an
    // edit.
    for (QComboBox *c : {cmbBaud, cmbCodeSyst, cmbComPort, cmbDataBits, cmbEOB, cmbParity, cmbProtokoll, cmbStopBits,
                         ComboColorFile, cmbBufSize})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (i >= 0)
                raiseFlag();
        });
    for (QCheckBox *c : {chk30Null, chkLoopSend, chkTxdDisplay}) {
        // toggled also fires when loadMachine sets a box, and raiseFlag ignores that while no
        // machine is shown.
        connect(c, &QCheckBox::toggled, this, [this] { raiseFlag(); });
        // A value kept from the file gives way to the user's choice.
        connect(c, &QCheckBox::clicked, this, [c] { c->setTristate(false); });
    }
    // Any text change in these boxes marks the dialog changed, including changes made by setText
    // in loadMachine and normaliseField.
    QList<QLineEdit *> boxes = {txtChrDelay,   txtCloseDelay, txtRecDelay,          txtDefaultPath,
                                txtDefaultTxdCNCpath, txtDefaultRxdCNCpath, txtDoNotSend, txtFileExtension,
                                txtFilter,     txtStartRxdFrom, txtLeader,          txtTrailer,
                                txtSendTo,     txtTxdFilter};
    for (QLineEdit *b : txtCodeText)
        boxes.append(b);
    for (QLineEdit *b : boxes)
        connect(b, &QLineEdit::textChanged, this, [this] { raiseFlag(); });
}

void frmCncSetup::raiseFlag()
{
    // Without a machine there is nothing to store the edit into.
    if (!shownMachine_.isEmpty())
        cmdApply->setEnabled(true);
}

// The enabled state of cmdApply is the only "changed" state the dialog keeps.
bool frmCncSetup::isChanged() const { return cmdApply->isEnabled(); }

void frmCncSetup::fillList(QComboBox *combo, const QStringList &items, const QString &initial)
{
    // With signals blocked, filling a list neither raises the flag nor runs a selection handler.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // If initial is not among the items, findText gives -1 and the list is left with no entry
    // chosen.
    combo->setCurrentIndex(combo->findText(initial));
}

// ---------------------------------------------------------------------------
// Opening and loading

void frmCncSetup::Form_Load()
{
    RkGuard("frmCncSetup.Form_Load()", [&] {
        SetLanguage(this);
        // The port list is built first, because loadMachine selects the stored port among these
        // entries.
        RefreshComPortList();
        // These defaults show only while no machine is loaded, and the tabs are disabled then.
        // loadMachine replaces each of them with the file's value.
        fillList(cmbBaud, cfg::baudRates(), QStringLiteral("2400"));
        fillList(cmbProtokoll, cfg::protocols(), cfg::ProtRtsCts);
        fillList(cmbCodeSyst, cfg::codes(), cfg::CodeIso);
        fillList(cmbDataBits, cfg::dataBits(), QStringLiteral("7"));
        fillList(cmbParity, cfg::parities(), cfg::ParityEven);
        fillList(cmbStopBits, cfg::stopBits(), QStringLiteral("1"));
        const QStringList machines = machineList();
        {
            // Signals are blocked so rebuilding the list does not run cmbCfgFiler_Click. Index -1
            // means no machine is chosen until the lines below pick one.
            const QSignalBlocker block(cmbCfgFiler);
            cmbCfgFiler->clear();
            cmbCfgFiler->addItems(machines);
            cmbCfgFiler->setCurrentIndex(-1);
        }
        fillList(cmbEOB, cfg::eobCodes(), QStringLiteral("CR LF"));

        // Rebuilt lists are no edit of the user's: the flag comes down before
        // the current machine is chosen, so the choice asks nothing. Edits
        // made before a rebuild have been stored or dropped by then.
        cmdApply->setEnabled(false);
        shownMachine_.clear();
        shownFile_.clear();
        SSTab1->setEnabled(false);

        // If the session's machine is not in the list, nothing is loaded and the tabs stay
        // disabled until the user picks one.
        const int i = machines.indexOf(session_.machine().name());
        if (i >= 0)
            cmbCfgFiler->setCurrentIndex(i);   // runs cmbCfgFiler_Click
    });
}

void frmCncSetup::cmbCfgFiler_Click()
{
    RkGuard("cmbCfgFiler_Click()", [&] {
        // -1 means no entry, for example while the list is being rebuilt.
        if (cmbCfgFiler->currentIndex() < 0)
            return;
        const QString chosen = cmbCfgFiler->currentText();
        // Cancelled (or not stored): the fields keep the values of the
        // machine shown, and "&Verkställ" stores them into that machine's
        // file; the list keeps the entry just chosen.
        if (!shownMachine_.isEmpty() && isChanged() && !askToSave())
            return;
        // Reached after the edits were stored or dropped, or when there were none. Loading
        // overwrites every field.
        loadMachine(chosen);
    });
}

bool frmCncSetup::askToSave()
{
    // Yes stores through cmdApply_Click, and a failed check or write returns false, which keeps
    // the fields too. No returns true and lets the next load drop the edits.
    const int answer = RkMsgBox(
        QStringLiteral("Vill du spara gjorda ändringarna till förinställningen \"%1\"?").arg(shownMachine_),
        MbButtons::YesNoCancel, MbIcon::Question, QStringLiteral("Spara?"), 0, this);
    if (answer == MbCancel)
        return false;
    if (answer == MbYes)
        return cmdApply_Click();
    return true;
}

void frmCncSetup::loadMachine(const QString &machine)
{
    // A value that cannot be shown: the warning, and loading goes on with the
    // next value. The value is kept as the file holds it, and stored so,
    // until the user chooses another in its field.
    kept_.clear();
    // Records the raw value under its key and warns the user. The caller leaves its field empty or
    // partly checked, so fieldValues stores the value back unchanged.
    auto bad = [&](const QString &key, const QString &value) {
        kept_.insert(key, value);
        RkMsgBox(QStringLiteral("En kommunikationsport som inte är installerad är vald.\r\n\n"
                                "Ställ in porten eller anslut rätt enhet och försök igen.\r\n\r\n"
                                "%1: %2 = \"%3\" är inget av fältets val och kan inte visas. Värdet behålls "
                                "som det står i filen så länge du inte väljer ett annat.")
                     .arg(machine, key, value),
                 MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("ComPort fel !"), 0, this);
    };

    {
        // The colour-file list is refilled from the data folder's "syn" files on every load, with
        // signals blocked and nothing chosen.
        const QSignalBlocker block(ComboColorFile);
        FillComboWithFiles(gsDataPath, QStringLiteral("syn"), ComboColorFile);
        ComboColorFile->setCurrentIndex(-1);
    }
    // Loading makes this machine the session's current one, before Apply and even if the dialog is
    // later cancelled. The file is then read from the session's path.
    session_.machine().use(machine, machineConfigFile(machine));
    const MachineConfig cfg(session_.machine().file());
    const QString com = kCfgCommunication;
    auto raw = [&](const QString &section, const char *key) { return cfg.value(section, QLatin1String(key)); };

    SelectComboItem(cfg.ColorFile(), ComboColorFile);
    // A colour file that is not there (any more) stays named in the file.
    ComboColorFile->setPlaceholderText(QString());
    if (ComboColorFile->currentIndex() < 0 && !cfg.ColorFile().isEmpty()) {
        kept_.insert(QStringLiteral("ColorFile"), cfg.ColorFile());
        ComboColorFile->setPlaceholderText(QStringLiteral("%1 (finns inte)").arg(cfg.ColorFile()));
    }
    txtDefaultPath->setText(cfg.DefaultPath());
    txtFileExtension->setText(cfg.FileExtension());

    // The editor's look, from the main settings file.
    session_.settings().change([](SettingValues &s) {
        s.textFont = GetIniSetting(QStringLiteral("Settings"), QStringLiteral("EditFont"), QStringLiteral("Courier New"));
        s.textFontSize = toInt16(GetIniSetting(QStringLiteral("Settings"), QStringLiteral("EditFontSize"),
                                               QStringLiteral("12")))
                             .value_or(12);
        s.textColor = toInt32(GetIniSetting(QStringLiteral("Settings"), QStringLiteral("EditFontColor"),
                                            QStringLiteral("0")))
                          .value_or(0);
        s.textBackColor = toInt32(GetIniSetting(QStringLiteral("Settings"), QStringLiteral("EditBackColor"),
                                                QStringLiteral("16777215")))
                              .value_or(16777215);
    });

    // Colours: a value that is not a number keeps the colour there was.
    const QString textColour = QString::number(session_.settings().values().textColor);
    // A value that is not a number leaves the target at the session's current colour and is kept
    // as the file holds it.
    auto colour = [&](const QString &key, int &target) {
        const QString v = cfg.value(kCfgSettings, key, textColour);
        if (const auto c = toInt32(v))
            target = *c;
        else
            bad(key, v);
    };
    // The keys are copied, all nine colours and eight code texts are set on the copy, and the copy
    // is set back in one call.
    MachineKeys keys = session_.machine().keys();
    colour(QStringLiteral("CommentColor"), keys.commentColor);
    for (int i = 0; i < 8; ++i) {
        keys.codeText[i] = cfg.CodeText(i + 1);
        colour(QStringLiteral("CodeColor%1").arg(i + 1), keys.codeColor[i]);
    }
    session_.machine().setKeys(keys);
    // The boxes show the session's keys as just set, in each code's colour.
    for (int i = 0; i < 8; ++i) {
        txtCodeText[i]->setText(session_.machine().keys().codeText[i]);
        showCodeColour(i);
    }

    // The port: a port that is not present now selects nothing; its number
    // stays what is stored.
    loadedPort_ = raw(com, "ComPort");
    {
        const QSignalBlocker block(cmbComPort);
        // Reset so a port of the previous machine does not stay selected when this one's is
        // missing.
        cmbComPort->setCurrentIndex(-1);
    }
    // Compares the number part of each entry with the stored string. Stored "7" matches the entry
    // "7 - /dev/ttyS0".
    SelectComPort(loadedPort_, cmbComPort);
    // Always set, but it shows only while no entry is selected.
    cmbComPort->setPlaceholderText(QStringLiteral("%1 - finns inte").arg(loadedPort_));
    if (cmbComPort->currentIndex() < 0)
        kept_.insert(QStringLiteral("ComPort"), loadedPort_);

    // A list value that is none of its entries keeps the entry shown.
    auto list = [&](QComboBox *combo, const char *key) {
        const QString v = raw(com, key);
        const int i = combo->findText(v);
        combo->setPlaceholderText(QString());
        if (i >= 0) {
            combo->setCurrentIndex(i);
            return;
        }
        // Shown as what it is, with no entry chosen.
        combo->setPlaceholderText(v);
        combo->setCurrentIndex(-1);
        bad(QLatin1String(key), v);
    };
    // LoopSend has its own reading through loopSendValue. The other boxes are on for any nonzero
    // 16-bit number, so "1" and "-1" are on, "0" is off, and "yes" leaves the box partly checked.
    auto check = [&](QCheckBox *box, const char *key) {
        const QString v = raw(com, key);
        std::optional<bool> on;
        if (box == chkLoopSend)
            on = loopSendValue(v);
        else if (const auto n = toInt16(v))
            on = *n != 0;
        if (on) {
            box->setTristate(false);
            box->setChecked(*on);
            return;
        }
        // Neither on nor off until the user says which.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        bad(QLatin1String(key), v);
    };
    list(cmbBaud, "BaudRate");
    list(cmbProtokoll, "Protokoll");
    list(cmbCodeSyst, "Code");
    list(cmbDataBits, "DataBits");
    list(cmbParity, "Parity");
    list(cmbStopBits, "StopBits");
    txtFilter->setText(cfg.FilterChr());
    txtStartRxdFrom->setText(cfg.RxdFromChr());
    txtLeader->setText(cfg.LeaderChr());
    txtTrailer->setText(cfg.TrailerChr());
    txtDoNotSend->setText(cfg.DoNotSend());
    check(chk30Null, "Send30Null");
    txtTxdFilter->setText(cfg.TxdFilter());
    list(cmbEOB, "EobCode");
    txtCloseDelay->setText(cfg.DelayBeforeClose());
    txtChrDelay->setText(cfg.ChrDelayInMs());
    txtRecDelay->setText(cfg.RecDelay());
    check(chkTxdDisplay, "DisplayTxData");
    check(chkLoopSend, "LoopSend");
    // A closing separator is added to match the path's own style: "C:\NC" becomes "C:\NC\", and
    // "/home/nc" becomes "/home/nc/".
    txtDefaultTxdCNCpath->setText(AddBackslash(cfg.DefaultCncPath()));
    txtDefaultRxdCNCpath->setText(AddBackslash(cfg.DefaultRxdCncPath()));
    txtSendTo->setText(cfg.SendTo());
    list(cmbBufSize, "BufSize");
    // The texts as loaded. cmdApply_Click normalises only the boxes that differ from these, so a
    // box the user left alone is stored as the file holds it.
    loadedText_.clear();
    for (QLineEdit *box : {txtFilter, txtLeader, txtTrailer, txtDoNotSend})
        loadedText_.insert(box, box->text());

    SSTab1->setEnabled(true);
    SSTab1->setCurrentIndex(0);
    // shownMachine_ is set only now. The setText calls above raised the flag for the previous
    // machine, or for none, so the next line lowers it.
    shownMachine_ = machine;
    shownFile_ = session_.machine().file();
    cmdApply->setEnabled(false);

    // The main window's machine selector follows the machine loaded here.
    if (comboMaskiner)
        SelectComboItem(machine, comboMaskiner);
}

void frmCncSetup::showCodeColour(int index)
{
    QLineEdit *box = txtCodeText[index];
    QPalette p = box->palette();
    // Text in the machine's code colour on the editor's background colour. Only the font family is
    // taken from the settings, not its size.
    p.setColor(QPalette::Text, rkColor(session_.machine().keys().codeColor[index]));
    const SettingValues settings = session_.settings().values();
    p.setColor(QPalette::Base, rkColor(settings.textBackColor));
    box->setPalette(p);
    if (!settings.textFont.isEmpty()) {
        QFont f = box->font();
        f.setFamily(settings.textFont);
        box->setFont(f);
    }
}

// ---------------------------------------------------------------------------
// Storing

QString frmCncSetup::portText() const
{
    // With no entry selected, this is the stored string, so an absent port keeps its number.
    return cmbComPort->currentIndex() >= 0 ? GetPortPart(cmbComPort->currentText()) : loadedPort_;
}

MachineSettings frmCncSetup::fieldValues() const
{
    // Builds the values to store. Each list gives its current text, which is empty at index -1;
    // the kept values then carry what the file held.
    MachineSettings s;
    s.DefaultPath = txtDefaultPath->text();
    s.ColorFile = ComboColorFile->currentIndex() >= 0 ? ComboColorFile->currentText() : QString();
    // What the fields could not show and the user has not changed.
    auto keep = [&](const char *key, bool stillKept) {
        const QString k = QString::fromLatin1(key);
        if (stillKept && kept_.contains(k))
            s.kept.insert(k, kept_.value(k));
    };
    keep("ColorFile", ComboColorFile->currentIndex() < 0);
    keep("ComPort", cmbComPort->currentIndex() < 0);
    keep("BaudRate", cmbBaud->currentIndex() < 0);
    keep("Protokoll", cmbProtokoll->currentIndex() < 0);
    keep("Code", cmbCodeSyst->currentIndex() < 0);
    keep("DataBits", cmbDataBits->currentIndex() < 0);
    keep("Parity", cmbParity->currentIndex() < 0);
    keep("StopBits", cmbStopBits->currentIndex() < 0);
    keep("EobCode", cmbEOB->currentIndex() < 0);
    keep("BufSize", cmbBufSize->currentIndex() < 0);
    keep("Send30Null", chk30Null->checkState() == Qt::PartiallyChecked);
    keep("DisplayTxData", chkTxdDisplay->checkState() == Qt::PartiallyChecked);
    keep("LoopSend", chkLoopSend->checkState() == Qt::PartiallyChecked);
    // Colours have no field of their own to clear. A colour stays kept until its chooser removes
    // the key from kept_.
    keep("CommentColor", true);
    for (int i = 1; i <= 8; ++i)
        keep(QStringLiteral("CodeColor%1").arg(i).toLatin1().constData(), true);
    s.FileExtension = txtFileExtension->text();
    for (int i = 0; i < 8; ++i) {
        // Code texts are trimmed on storing, and cmdApply_Click puts these trimmed texts into the
        // session's keys.
        s.CodeText[i] = txtCodeText[i]->text().trimmed();
        s.CodeColor[i] = session_.machine().keys().codeColor[i];
    }
    s.CommentColor = session_.machine().keys().commentColor;
    // A text that is not a number gives 0 from toInt, and checkMachineSettings checks portText
    // itself.
    s.ComPort = portText().trimmed().toInt();
    s.BaudRate = cmbBaud->currentText();
    s.Protokoll = cmbProtokoll->currentText();
    s.Code = cmbCodeSyst->currentText();
    s.DataBits = cmbDataBits->currentText();
    s.Parity = cmbParity->currentText();
    s.StopBits = cmbStopBits->currentText();
    s.FilterChr = txtFilter->text();
    s.RxdFromChr = txtStartRxdFrom->text();
    s.LeaderChr = txtLeader->text();
    s.TrailerChr = txtTrailer->text();
    s.DoNotSend = txtDoNotSend->text();
    s.Send30Null = chk30Null->isChecked();
    s.TxdFilter = txtTxdFilter->text();
    s.EobCode = cmbEOB->currentText();
    s.DelayBeforeClose = txtCloseDelay->text();
    s.ChrDelayInMs = txtChrDelay->text();
    s.DisplayTxData = chkTxdDisplay->isChecked();
    s.LoopSend = chkLoopSend->isChecked();
    s.RecDelay = txtRecDelay->text();
    s.DefaultCncPath = txtDefaultTxdCNCpath->text();
    s.DefaultRxdCncPath = txtDefaultRxdCNCpath->text();
    s.SendTo = txtSendTo->text();
    s.BufSize = cmbBufSize->currentText();
    return s;
}

void frmCncSetup::focusField(const QString &name)
{
    // A name with no widget does nothing, so a problem without a field only shows its message.
    auto *w = findChild<QWidget *>(name);
    if (!w)
        return;
    // Switches to the tab that holds the field. A field outside the tabs leaves the current tab as
    // it is.
    for (int i = 0; i < SSTab1->count(); ++i)
        if (SSTab1->widget(i)->isAncestorOf(w))
            SSTab1->setCurrentIndex(i);
    w->setFocus();
    // Selecting the whole text lets the user replace the wrong value by typing.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}

bool frmCncSetup::cmdApply_Click()
{
    return RkGuard("cmdApply_Click()", [&]() -> bool {
        // Returns true, so OK still closes the dialog when there is nothing to store.
        if (shownMachine_.isEmpty() || shownFile_.isEmpty()) {
            // No machine is loaded: there is no file to store into.
            cmdApply->setEnabled(false);
            return true;
        }
        // The boxes normalised on leaving them may still hold the focus; one
        // the user has not typed in stays as the file holds it.
        for (QLineEdit *box : {txtFilter, txtLeader, txtTrailer, txtDoNotSend})
            if (box->text() != loadedText_.value(box))
                normaliseField(box);
        const MachineSettings s = fieldValues();
        // The first problem in tab order goes to its field with a message. Nothing is written and
        // the changes stay pending.
        if (const auto problem = checkMachineSettings(s, portText())) {
            focusField(problem->field);
            RkMsgBox(problem->message, MbButtons::Ok, MbIcon::Exclamation, QStringLiteral("Felaktigt värde"), 0, this);
            return false;
        }
        // A failed write has been reported; the changes stay unsaved, and
        // the program keeps following what is stored.
        if (!MachineConfig(shownFile_).write(s)) {
            cmdApply->setEnabled(true);
            return false;
        }
        // A port offered with a new number keeps that number from now on.
        for (const CncPort &p : std::as_const(ports_))
            if (p.number == s.ComPort)
                rememberSerialPort(p.number, p.device);
        cmdApply->setEnabled(false);
        session_.machine().changeKeys([&](MachineKeys &k) {
            // The session's root folder is kept expanded, while the box and the file hold the
            // collapsed form.
            k.rootFolder = ExpandExePath(txtDefaultPath->text().trimmed());
            k.fileExtension = txtFileExtension->text();
            for (int i = 0; i < 8; ++i)
                k.codeText[i] = s.CodeText[i];
        });
        // The active folder moves to the new root folder and no file stays selected.
        session_.active().setPath(session_.machine().keys().rootFolder);
        session_.active().setFile(QString());
        session_.active().setFileName(QString());
        // The port number stored is now the one to keep when the list has none.
        if (cmbComPort->currentIndex() >= 0)
            loadedPort_ = QString::number(s.ComPort);
        return true;
    });
}

void frmCncSetup::cmdOk_Click()
{
    // The dialog closes only when storing succeeds, or when no machine is loaded.
    if (cmdApply_Click())
        accept();
}

// Nothing is written. A machine switch and colour choices made in the dialog already went into the
// session's state.
void frmCncSetup::cmdCancel_Click() { reject(); }

void frmCncSetup::cmdCreateCNC_Click()
{
    RkGuard("cmdCreateCNC_Click()", [&] {
        // Edits belong to the machine shown: store or drop them first.
        if (!shownMachine_.isEmpty() && isChanged() && !askToSave())
            return;
        frmCreateCfg dlg(session_, this);
        dlg.exec();
        // Rebuilds every list and selects the session's current machine. After a successful
        // creation, that is the new machine.
        Form_Load();
    });
}

void frmCncSetup::cmdHex_Click(int)
{
    // Only shows the code table; nothing is copied into a field.
    frmHexEdit dlg(this);
    dlg.exec();
}

void frmCncSetup::cmdQueryPorts_Click()
{
    RkGuard("cmdQueryPorts_Click()", [&] {
        QString text;
        for (const QString &p : cncSystemPorts())
            text += p + QStringLiteral("\r\n");
        // With no serial ports found, no message is shown at all.
        if (!text.isEmpty())
            RkMsgBox(QStringLiteral("Dessa portar hittades i systemet:\r\n") + text, MbButtons::Ok, MbIcon::Information,
                     QString(), 0, this);
    });
}

void frmCncSetup::cmdSendToInfo_Click()
{
    RkMsgBox(QStringLiteral("Avbryt sändning när texten som anges i rutan påträffas."), MbButtons::Ok,
             MbIcon::Information, QString(), 0, this);
}

// ---------------------------------------------------------------------------
// Port list

bool frmCncSetup::AutoSizeDropDownWidth(QWidget *Combo)
{
    return RkGuard("AutoSizeDropDownWidth()", [&]() -> bool {
        auto *combo = qobject_cast<QComboBox *>(Combo);
        // False for a widget that is not a list and for an empty list.
        if (!combo || combo->count() == 0)
            return false;
        const QFontMetrics fm(combo->view()->font());
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)) + 20);
        const int current = std::max(combo->width(), combo->view()->minimumWidth());
        // A popup already wider than the widest item is left as it is.
        if (current > widest)
            return true;
        QScreen *screen = combo->screen() ? combo->screen() : QGuiApplication::primaryScreen();
        if (screen)
            widest = std::min(widest, screen->geometry().width() - 20);
        if (widest <= 0)
            return false;
        combo->view()->setMinimumWidth(widest);
        return true;
    });
}

void frmCncSetup::SelectComPort(const QString &sPort, QComboBox *Combo)
{
    // The first entry whose number matches wins. With no match the selection is left as it was, so
    // callers clear it first.
    for (int i = 0; i < Combo->count(); ++i)
        if (GetPortPart(Combo->itemText(i)) == sPort) {
            Combo->setCurrentIndex(i);
            return;
        }
}

void frmCncSetup::RefreshComPortList()
{
    RkGuard("RefreshComPortList()", [&] {
        {
            const WaitCursor wait;
            // With no entry selected, the stored port is the one to find again.
            const QString remembered =
                cmbComPort->currentIndex() >= 0 ? GetPortPart(cmbComPort->currentText()) : loadedPort_;
            {
                const QSignalBlocker block(cmbComPort);
                cmbComPort->clear();
                // ports_ is replaced here, and cmdApply_Click looks up the device of the stored
                // number in it.
                ports_ = presentComPorts();
                for (const CncPort &p : std::as_const(ports_))
                    cmbComPort->addItem(portItemText(p.number, p.name));
                cmbComPort->setCurrentIndex(-1);
            }
            // Runs outside the blocker, so finding the port changes the index. With a machine
            // shown, that enables Apply.
            SelectComPort(remembered, cmbComPort);
        }
        AutoSizeDropDownWidth(cmbComPort);
    });
}

// ---------------------------------------------------------------------------
// Field handlers

void frmCncSetup::browse(QLineEdit *box, const QString &prompt, bool onlyWhenNotRoot)
{
    RkGuard("frmCncSetup.browse()", [&] {
        // The box may hold a path collapsed relative to the program folder. The browser starts
        // from its expanded form.
        const QString start = ExpandExePath(box->text());
        const QString chosen = cncBrowseFolder(prompt, this, start);
        // An empty result means the browser was cancelled, and the box stays unchanged.
        if (chosen.isEmpty())
            return;
        const QString collapsed = CollapseExePath(chosen);
        // For the root-folder box, a choice equal to the session's root folder leaves the text and
        // the flag untouched.
        if (onlyWhenNotRoot && collapsed == session_.machine().keys().rootFolder)
            return;
        box->setText(collapsed);
    });
}

void frmCncSetup::btnBrowseForNcPrg_Click()
{
    browse(txtDefaultPath, QStringLiteral("Välj grundsökvägen för dina NC-program"), true);
}

void frmCncSetup::btnBrowse_Click()
{
    browse(txtDefaultTxdCNCpath, QStringLiteral("Välj bibliotek för denna CNC's NcProgram vid sändning "), false);
}

void frmCncSetup::btnBrowseRxd_Click()
{
    browse(txtDefaultRxdCNCpath, QStringLiteral("Välj bibliotek för denna CNC's NcProgram vid mottagning"), false);
}

void frmCncSetup::cmdCodeColor_Click(int index)
{
    RkGuard("cmdCodeColor_Click()", [&] {
        // Indexes outside 0..7 are ignored.
        if (index < 0 || index > 7)
            return;
        const auto chosen = cncChooseColor(this, session_.machine().keys().codeColor[index],
                                           QStringLiteral("Färg för kodord %1").arg(index + 1));
        if (!chosen)
            return;
        raiseFlag();
        // Removing the kept value lets the chosen colour be stored instead of the file's old text.
        kept_.remove(QStringLiteral("CodeColor%1").arg(index + 1));
        // The session's keys change at once, before anything is stored, and fieldValues reads the
        // colour from there.
        session_.machine().changeKeys([&](MachineKeys &k) { k.codeColor[index] = *chosen; });
        showCodeColour(index);
    });
}

void frmCncSetup::cmdCommentColor_Click()
{
    RkGuard("cmdCommentColor_Click()", [&] {
        const auto chosen =
            cncChooseColor(this, session_.machine().keys().commentColor, QStringLiteral("Färg för kommentarer"));
        if (!chosen)
            return;
        raiseFlag();
        // Comment colour follows the same path as a code colour, but no field shows it, so nothing
        // is redrawn.
        kept_.remove(QStringLiteral("CommentColor"));
        session_.machine().changeKeys([&](MachineKeys &k) { k.commentColor = *chosen; });
    });
}

void frmCncSetup::normaliseField(QLineEdit *box)
{
    QString text = box->text();
    QString normal;
    // Hex boxes get the form RkParseHexData gives, and the do-not-send box is upper-cased. Any
    // other box is left untouched.
    if (box == txtFilter || box == txtLeader || box == txtTrailer)
        normal = RkParseHexData(text);
    else if (box == txtDoNotSend)
        normal = text.toUpper();
    else
        return;
    // Rewriting only on a difference avoids a textChanged signal, and a raised flag, when nothing
    // changes.
    if (normal != box->text())
        box->setText(normal);
}

bool frmCncSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // F5 in any child refreshes the port list and is consumed.
        if (k->key() == Qt::Key_F5) {
            RefreshComPortList();
            return true;
        }
        // The start-character box uses the hex-list filter too. That it holds exactly one code is
        // checked only when storing.
        KeyFilter filter = KeyFilter::None;
        if (watched == txtChrDelay)
            filter = KeyFilter::Digits;
        else if (watched == txtCloseDelay)
            filter = KeyFilter::SignedDigits;
        else if (watched == txtFilter || watched == txtStartRxdFrom || watched == txtTxdFilter)
            filter = KeyFilter::HexList;
        else if (watched == txtLeader || watched == txtTrailer)
            filter = KeyFilter::HexRepeat;
        if (filter != KeyFilter::None) {
            // Editing and navigation keys pass unfiltered. Keys with no text, such as arrows, pass
            // because of the empty check below.
            switch (k->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
                return QDialog::eventFilter(watched, event);
            default:
                break;
            }
            const QString t = k->text();
            // Only typed characters pass through here. Pasted text or text set by code is checked
            // by checkMachineSettings when storing.
            if (!t.isEmpty() && !keyAccepted(filter, t.at(0))) {
                if (filter == KeyFilter::Digits || filter == KeyFilter::SignedDigits)
                    RkBeep();
                // Returning true drops the rejected key. Only the number boxes beep.
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving one of these boxes puts its text into the normal form right away.
        if (watched == txtFilter || watched == txtLeader || watched == txtTrailer || watched == txtDoNotSend)
            normaliseField(static_cast<QLineEdit *>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

void frmCncSetup::keyPressEvent(QKeyEvent *e)
{
    // F5 pressed while the dialog itself has focus, where no child filter sees it.
    if (e->key() == Qt::Key_F5) {
        RefreshComPortList();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowCncSetup(Session &session, QWidget *owner, QComboBox *comboMaskiner)
{
    RkGuard("ShowCncSetup()", [&] {
        // Modal; the dialog is destroyed when exec returns, and OK and Apply have already stored
        // everything.
        frmCncSetup dlg(session, owner, comboMaskiner);
        dlg.exec();
    });
}

// ---------------------------------------------------------------------------
// New machine

frmCreateCfg::frmCreateCfg(Session &session, QWidget *parent) : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("frmCreateCfg"));
    setWindowTitle(QStringLiteral("Skapa NY Cnc konfiguration"));
    setTag(this, 450);
    setModal(true);

    fraName = makeFrame(QStringLiteral("Ange namn på CNC (max 30 tecken)"), 451, this, "fraName");
    txtCfgName = makeEdit(fraName, "txtCfgName");
    // Typing stops at 30 characters, matching the frame's title.
    txtCfgName->setMaxLength(30);
    auto *f = new QVBoxLayout(fraName);
    f->addWidget(txtCfgName);

    btnOk = makeButton(QStringLiteral("&OK"), 5, this, QStringLiteral("btnOk"));
    // OK is the default button, so Return in the name box presses it.
    btnOk->setAutoDefault(true);
    btnOk->setDefault(true);
    btnAbort = makeButton(QStringLiteral("&Avbryt"), 20, this, QStringLiteral("btnAbort"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnAbort);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(fraName);
    lay->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &frmCreateCfg::btnOk_Click);
    connect(btnAbort, &QPushButton::clicked, this, &frmCreateCfg::btnAbort_Click);
    Form_Load();
}

void frmCreateCfg::Form_Load() { SetLanguage(this); }

void frmCreateCfg::btnOk_Click()
{
    RkGuard("frmCreateCfg.btnOk_Click()", [&] {
        // Trimmed and upper-cased first, so " mill 2 " becomes "MILL 2".
        const QString name = newMachineName(txtCfgName->text());
        // Shows the reason with the intended path and puts focus back in the name box. The dialog
        // stays open for another try.
        auto fail = [&](const QString &why) {
            RkMsgBox(QStringLiteral("Error creating CFG File\r\n\r\nErroro : %1\r\nFile   : %2")
                         .arg(why, RkNativePath(gsDataPath) + '/' + name),
                     MbButtons::Ok, MbIcon::None, QString(), 0, this);
            txtCfgName->setFocus();
        };
        // A name of one character or none creates nothing.
        if (name.size() < 2) {
            // Closes without creating anything, and the caller's reload finds no new machine.
            reject();
            return;
        }
        if (const QString why = newMachineNameProblem(name); !why.isEmpty()) {
            fail(why);
            return;
        }
        // An existing file of the name in any letter case is that machine's.
        QString path = machineConfigFile(name);
        if (!RkNameTaken(path))
            path = RkNativePath(gsDataPath) + '/' + name + QStringLiteral(".CFG");
        bool made = false;
        if (!RkNameTaken(path)) {
            // A new machine: made only where nothing has the name.
            const int fd = RkCreateNewFile(path);
            if (fd >= 0) {
                ::close(fd);
                made = true;
            } else if (errno != EEXIST) {
                fail(RkSystemErrorText(errno));
                return;
            }
        }
        if (!made) {
            // A link another user put there is not the user's to replace.
            if (RkIsForeignLink(path)) {
                fail(RkForeignLinkText(path));
                return;
            }
            const int answer = RkMsgBox(RkText(1018, QStringLiteral("Namnet finns redan !!! Skriva över ?")),
                                        MbButtons::YesNo, MbIcon::Question,
                                        RkText(1019, QStringLiteral("Namnet upptaget !!")), 1, this);
            if (answer != MbYes)
                return;
            if (RkIsForeignLink(path)) {
                fail(RkForeignLinkText(path));
                return;
            }
            // The old file is replaced by a new empty one, never emptied in
            // place: what a link points to, or another name of the same
            // file, keeps its bytes.
            if (const int e = RkReplaceWithEmptyFile(path); e != 0) {
                fail(RkSystemErrorText(e));
                return;
            }
        }
        // The new machine becomes the session's current one. The caller's Form_Load then selects
        // and loads it.
        session_.machine().use(name, path);
        created_ = name;
        accept();
    });
}

void frmCreateCfg::btnAbort_Click() { reject(); }

}
