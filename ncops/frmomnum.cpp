/*
 * A modal dialog that collects the options of a block renumbering, with one shared instance at a
 * time. It fills its boxes from the OmNum section of the current machine's settings file, or from
 * built-in defaults when no machine is set, and reloads them when it is shown after the machine's
 * file has changed. Start checks the boxes, refuses adding block numbers to a conversational TNC
 * program, and asks before going on when firstBlockReference finds a block that names another
 * block by number. Only then does it copy the boxes into the shared g-prefixed globals and write
 * them back to the machine's file. options() packs those globals for the renumbering, and the
 * leading-zeros global also follows its box whenever the box changes.
 */
#include "ncops/frmomnum.h"

#include "core/codepage.h"
#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/msgbox.h"
#include "core/paths.h"
#include "core/settings.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "documents/host.h"
#include "ncops/blockreferences.h"
#include "ncops/mdlrkfix.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumrik {

namespace {
// Section of the machine's settings file that holds every option of this dialog; Form_Load reads
// it and btnStartOmnum_Click writes it.
const QString kSection = QStringLiteral("OmNum");

// The one shared dialog. A QPointer turns null when its widget is deleted, so instance() builds a
// new dialog after unload() or after its owner deletes it.
QPointer<frmOmnum> &theDialog()
{
    static QPointer<frmOmnum> dlg;
    return dlg;
}

// A stored flag is on only when toInt32 gives a nonzero value for the trimmed text; a value it
// cannot read counts as off.
bool storedTruth(const QString &text)
{
    const auto v = toInt32(text.trimmed());
    return v && *v != 0;
}
}

// Uses the machine's own file when one is named, with the path made native and matched regardless
// of case. Otherwise it uses the file looked up by the machine's name. Otherwise it returns empty,
// and the dialog then uses defaults and saves nothing.
QString frmOmnum::omnumConfigFile()
{
    const CurrentMachine &machine = currentMachine();
    if (!machine.file().trimmed().isEmpty())
        return findFileNoCase(RkNativePath(machine.file()));
    if (!machine.name().trimmed().isEmpty())
        return machineFile(machine.name());
    return {};
}

qint32 frmOmnum::boxNumber(const QString &text) { return omnumBoxNumber(text); }

// The dialog is created lazily under the document host's main widget, which then owns it; with no
// host it has no parent.
frmOmnum *frmOmnum::instance()
{
    auto &dlg = theDialog();
    if (!dlg) {
        QWidget *owner = documentHost() ? documentHost()->mainWidget() : nullptr;
        dlg = new frmOmnum(owner);
    }
    return dlg;
}

void frmOmnum::unload()
{
    // This does nothing when no dialog exists, since deleting null is a no-op; the QPointer reads
    // null afterwards.
    delete theDialog().data();
}

// The handlers are wired before Form_Load, so checking TNC while loading already runs
// chkTncType_Click.
frmOmnum::frmOmnum(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOmnum"));
    setWindowTitle(QStringLiteral("Omnumrera"));
    setTag(this, 520);
    setModal(true);

    // Each label is made the buddy of its box, so the label's mnemonic moves focus to that box.
    auto makeBox = [this](QLabel *&label, QLineEdit *&box, const char *labelName, const char *boxName,
                          const QString &text, int id, const QString &initial) {
        label = new QLabel(text, this);
        label->setObjectName(QLatin1String(labelName));
        setTag(label, id);
        box = new QLineEdit(initial, this);
        box->setObjectName(QLatin1String(boxName));
        label->setBuddy(box);
    };
    makeBox(Label1, txtOmNumFrom, "Label1", "txtOmNumFrom", QStringLiteral("Fr.o.m"), 521, "1");
    makeBox(Label2, txtOmNumTom, "Label2", "txtOmNumTom", QStringLiteral("T.o.m"), 522, "9999");
    makeBox(Label3, txtOmNumIncr, "Label3", "txtOmNumIncr", QStringLiteral("Stegning"), 523, "10");
    makeBox(Label4, txtFirstBlockNr, "Label4", "txtFirstBlockNr", QStringLiteral("Första blocknr"), 524, "10");
    makeBox(Label6, txtRestartFrom, "Label6", "txtRestartFrom", QStringLiteral("Börja om efter"), 525, "%");
    makeBox(Label5, txtSkipBlock, "Label5", "txtSkipBlock",
            QStringLiteral("Omnumrera EJ block som innehåller"), 526, "");

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto makeCheck = [this](QCheckBox *&box, const char *name, const QString &text, int id) {
        box = new QCheckBox(text, Frame1);
        box->setObjectName(QLatin1String(name));
        // An id of 0 leaves the box untagged; only the TNC box is made that way.
        if (id)
            setTag(box, id);
    };
    makeCheck(chkRemoveBlockNr, "chkRemoveBlockNr", QStringLiteral("Ta bort blocknr"), 527);
    makeCheck(chkAddBlockNr, "chkAddBlockNr", QStringLiteral("Lägg till blocknr"), 528);
    makeCheck(ChkLeadingZeros, "ChkLeadingZeros", QStringLiteral("Ledande nollor"), 529);
    makeCheck(chkTncType, "chkTncType", QStringLiteral("TNC"), 0);
    auto *frameLay = new QVBoxLayout(Frame1);
    for (QCheckBox *b : {chkRemoveBlockNr, chkAddBlockNr, ChkLeadingZeros, chkTncType})
        frameLay->addWidget(b);
    frameLay->addStretch();

    btnStartOmnum = new QPushButton(QStringLiteral("&Start"), this);
    btnStartOmnum->setObjectName(QStringLiteral("btnStartOmnum"));
    setTag(btnStartOmnum, 531);
    btnStartOmnum->setDefault(true);
    btnOmnumCancel = new QPushButton(QStringLiteral("&Avbryt"), this);
    btnOmnumCancel->setObjectName(QStringLiteral("btnOmnumCancel"));
    setTag(btnOmnumCancel, 20);

    auto *boxes = new QGridLayout;
    int row = 0;
    // Rows follow this list, not the label numbers: Label6 (restart) stands above Label5 (skip).
    for (auto [label, box] : {std::pair{Label1, txtOmNumFrom}, {Label2, txtOmNumTom}, {Label3, txtOmNumIncr},
                              {Label4, txtFirstBlockNr}, {Label6, txtRestartFrom}, {Label5, txtSkipBlock}}) {
        boxes->addWidget(label, row, 0);
        boxes->addWidget(box, row, 1);
        ++row;
    }
    auto *top = new QHBoxLayout;
    top->addLayout(boxes, 1);
    top->addWidget(Frame1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStartOmnum);
    buttons->addWidget(btnOmnumCancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(buttons);

    connect(btnStartOmnum, &QPushButton::clicked, this, &frmOmnum::btnStartOmnum_Click);
    connect(btnOmnumCancel, &QPushButton::clicked, this, &frmOmnum::btnOmnumCancel_Click);
    // A box whose state changes, by the user or by the program, runs its handler.
    connect(chkAddBlockNr, &QCheckBox::toggled, this, &frmOmnum::chkAddBlockNr_Click);
    connect(chkRemoveBlockNr, &QCheckBox::toggled, this, &frmOmnum::chkRemoveBlockNr_Click);
    connect(ChkLeadingZeros, &QCheckBox::toggled, this, &frmOmnum::ChkLeadingZeros_Click);
    connect(chkTncType, &QCheckBox::toggled, this, &frmOmnum::chkTncType_Click);

    Form_Load();
}

void frmOmnum::resetBoxes()
{
    // Signals are blocked so that unchecking TNC does not run chkTncType_Click, which would
    // rewrite the number boxes. Because ChkLeadingZeros_Click is blocked too, gLeadingZeros is
    // cleared by hand.
    const QSignalBlocker b1(chkTncType), b2(ChkLeadingZeros);
    chkTncType->setChecked(false);
    ChkLeadingZeros->setChecked(false);
    gLeadingZeros = false;
    txtOmNumFrom->setText("1");
    txtOmNumTom->setText("9999");
    txtOmNumIncr->setText("10");
    txtFirstBlockNr->setText("10");
    txtRestartFrom->setText("%");
    txtSkipBlock->clear();
}

void frmOmnum::Form_Load()
{
    // With no machine file, every key falls back to its default. When TNC is checked, its handler
    // has already set From 0, Incr 1 and First 0. The early return then leaves the range end, skip
    // and restart boxes with their current text.
    RkGuard("frmOmnum.Form_Load()", [&] {
        SetLanguage(this);
        const QString file = omnumConfigFile();
        loadedFile_ = file;
        auto key = [&](const char *name, const QString &def) {
            return file.isEmpty() ? def : GetIniSetting(kSection, QLatin1String(name), def, file);
        };
        chkTncType->setChecked(storedTruth(key("IsTNC", "0")));
        ChkLeadingZeros->setChecked(storedTruth(key("LeadingZeros", "0")));
        gLeadingZeros = ChkLeadingZeros->isChecked();
        if (chkTncType->isChecked()) {
            txtOmNumIncr->setText("1");
            txtFirstBlockNr->setText("0");
            return;
        }
        txtOmNumIncr->setText(key("Incr", "10"));
        txtFirstBlockNr->setText(key("FirstBlockNr", "10"));
        txtOmNumFrom->setText(key("OmNumFrom", "1"));
        txtOmNumTom->setText(key("OmNumTo", "9999"));
        txtSkipBlock->setText(key("SkipBlock", ""));
        txtRestartFrom->setText(key("RestartFromChr", "%"));
    });
}

// Runs on every show. Paths are compared after cleanPath, so "a/./b" and "a/b" count as the same
// file. On a change the boxes go back to defaults first, so a TNC machine, whose load leaves
// several boxes unread, does not keep the old machine's text.
void frmOmnum::Form_Activate()
{
    // Another machine since the options were read: take that machine's options.
    const QString file = omnumConfigFile();
    if (QDir::cleanPath(file) != QDir::cleanPath(loadedFile_)) {
        resetBoxes();
        Form_Load();
    }
    chkAddBlockNr->setChecked(false);
    chkRemoveBlockNr->setChecked(false);
    // With a selection in the document, the range boxes are disabled.
    txtOmNumFrom->setEnabled(!bDocHasSelection);
    txtOmNumTom->setEnabled(!bDocHasSelection);
}

void frmOmnum::showEvent(QShowEvent *e)
{
    // Runs before the base handler, so the boxes are refreshed as the dialog appears.
    Form_Activate();
    QDialog::showEvent(e);
}

void frmOmnum::chkAddBlockNr_Click()
{
    // Add and remove exclude each other. Unchecking the other box fires its own handler, which
    // then finds nothing to undo.
    if (chkAddBlockNr->isChecked() && chkRemoveBlockNr->isChecked())
        chkRemoveBlockNr->setChecked(false);
}

void frmOmnum::chkRemoveBlockNr_Click()
{
    if (chkRemoveBlockNr->isChecked() && chkAddBlockNr->isChecked())
        chkAddBlockNr->setChecked(false);
}

void frmOmnum::ChkLeadingZeros_Click() { gLeadingZeros = ChkLeadingZeros->isChecked(); }

// Sets the TNC numbers (From 0, Incr 1, First 0) or puts back 1, 10 and 10; the range end is left
// as it is. This runs on every toggle, including those caused by Form_Load.
void frmOmnum::chkTncType_Click()
{
    if (chkTncType->isChecked()) {
        txtOmNumIncr->setText("1");
        txtOmNumFrom->setText("0");
        txtFirstBlockNr->setText("0");
    } else {
        txtOmNumFrom->setText("1");
        txtOmNumIncr->setText("10");
        txtFirstBlockNr->setText("10");
    }
}

QString frmOmnum::referenceQuestion(int line, const QString &text)
{
    // The line is counted from 1. The text is the trimmed line, cut to 80 bytes plus "..." when it
    // is longer.
    return QStringLiteral("Programmet hänvisar till blocknummer (rad %1: %2). Hänvisningarna ändras inte. "
                          "Omnumrera ändå?")
        .arg(line)
        .arg(text);
}

// Maps a box fault to its message. The To box has two faults: being below From, or not being a
// whole number. Labels are shown without their '&' mnemonic marks.
QString frmOmnum::boxFaultText(const OmnumBoxFault &fault) const
{
    // The box is named by its label as the dialog shows it.
    const auto name = [](const QLabel *label) {
        QString t = label->text();
        t.remove(QLatin1Char('&'));
        return QLatin1Char('"') + t.trimmed() + QLatin1Char('"');
    };
    switch (fault.box) {
    case OmnumBox::From:
        return name(Label1) + QStringLiteral(" måste vara ett heltal.");
    case OmnumBox::To:
        return fault.fault == OmnumFault::BelowFrom
                   ? name(Label2) + QStringLiteral(" får inte vara mindre än ") + name(Label1) + QLatin1Char('.')
                   : name(Label2) + QStringLiteral(" måste vara ett heltal.");
    case OmnumBox::Incr:
        return name(Label3) + QStringLiteral(" måste vara ett heltal större än 0.");
    case OmnumBox::First:
        return name(Label4) + QStringLiteral(" måste vara ett heltal, 0 eller större.");
    }
    return {};
}

// Packs the box texts and check states for omnumBoxFault. On a fault it shows the message and
// focuses the faulty box with its text selected, unless the box is disabled.
bool frmOmnum::boxesAccepted()
{
    OmnumBoxTexts texts;
    texts.from = txtOmNumFrom->text();
    texts.to = txtOmNumTom->text();
    texts.incr = txtOmNumIncr->text();
    texts.first = txtFirstBlockNr->text();
    texts.tnc = chkTncType->isChecked();
    texts.remove = chkRemoveBlockNr->isChecked();
    texts.add = chkAddBlockNr->isChecked();
    const auto fault = omnumBoxFault(texts);
    if (!fault)
        return true;
    RkMsgBox(boxFaultText(*fault), MbButtons::Ok, MbIcon::Exclamation, {}, 0, this);
    QLineEdit *box = fault->box == OmnumBox::From ? txtOmNumFrom
                     : fault->box == OmnumBox::To ? txtOmNumTom
                     : fault->box == OmnumBox::Incr ? txtOmNumIncr
                                                    : txtFirstBlockNr;
    if (box->isEnabled()) {
        box->setFocus();
        box->selectAll();
    }
    return false;
}

// An empty result means allowed. Adding numbers is always refused on a BEGIN PGM program, and
// renumbering one needs TNC checked. For example, add=false with tnc=true gives an empty result.
QString frmOmnum::conversationalRefusal(bool add, bool tnc)
{
    const QString what = QStringLiteral("Programmet är ett TNC-program i klartext (BEGIN PGM). ");
    if (add)
        return what + QStringLiteral("\"Lägg till blocknr\" skulle sätta N-ord framför dess rader och är inte "
                                     "tillåtet på ett sådant program.");
    if (!tnc)
        return what + QStringLiteral("Dess radnummer omnumreras bara med \"TNC\" ikryssad.");
    return {};
}

bool frmOmnum::conversationalAccepted()
{
    // Only a target document whose text isConversationalProgram recognizes is checked; with no
    // document, the check passes.
    if (!targetDocument || !isConversationalProgram(targetDocument->txtText->textView()))
        return true;
    const QString refusal = conversationalRefusal(chkAddBlockNr->isChecked(), chkTncType->isChecked());
    if (refusal.isEmpty())
        return true;
    RkMsgBox(refusal, MbButtons::Ok, MbIcon::Exclamation, {}, 0, this);
    return false;
}

// Scans the whole text. The first reference found, decoded with the editor's encoding, goes into a
// Yes/No question, and only Yes lets the renumbering go on.
bool frmOmnum::referencesAccepted()
{
    // Adding numbers leaves the existing ones as they are.
    if (!targetDocument || chkAddBlockNr->isChecked())
        return true;
    const Editor *ed = targetDocument->txtText;
    const auto ref = firstBlockReference(ed->textView());
    if (!ref)
        return true;
    const QString question = referenceQuestion(ref->line, decodeText(ref->text, ed->encoding()));
    return RkMsgBox(question, MbButtons::YesNo, MbIcon::Question, {}, 1, this) == MbYes;
}

void frmOmnum::btnStartOmnum_Click()
{
    // A box or conversational fault returns with the dialog still open, while No to the reference
    // question closes it as cancelled. The globals are set only after all three checks pass.
    RkGuard("frmOmnum.btnStartOmnum_Click()", [&] {
        // A box that would make the result meaningless, or a conversational
        // program given N words: told, and the dialog stays for another try.
        if (!boxesAccepted() || !conversationalAccepted())
            return;
        if (!referencesAccepted()) {
            Cancel = true;
            done(QDialog::Rejected);
            return;
        }
        Cancel = false;
        gIncr = boxNumber(txtOmNumIncr->text());
        gFirstBlockNr = boxNumber(txtFirstBlockNr->text());
        gFromBlockNr = boxNumber(txtOmNumFrom->text());
        gTomBlockNr = boxNumber(txtOmNumTom->text());
        gSkipBlock = txtSkipBlock->text();
        gRestartFrom = txtRestartFrom->text().trimmed();
        gRemoveBlockNr = chkRemoveBlockNr->isChecked();
        gAddBlockNr = chkAddBlockNr->isChecked();
        gTNC = chkTncType->isChecked();
        gLeadingZeros = ChkLeadingZeros->isChecked();

        // The options go to the current machine. A failed write is told and the
        // renumbering goes on with the options as given.
        const QString file = omnumConfigFile();
        if (!file.isEmpty()) {
            RkWriteIniFile(file, {{kSection, "IsTNC", gTNC ? "1" : "0"},
                                  {kSection, "FirstBlockNr", QString::number(gFirstBlockNr)},
                                  {kSection, "Incr", QString::number(gIncr)},
                                  {kSection, "OmNumFrom", QString::number(gFromBlockNr)},
                                  {kSection, "OmNumTo", QString::number(gTomBlockNr)},
                                  {kSection, "SkipBlock", gSkipBlock},
                                  {kSection, "RestartFromChr", gRestartFrom},
                                  {kSection, "LeadingZeros", gLeadingZeros ? "1" : "0"}});
            // Recording the written file keeps the next show from resetting the boxes.
            loadedFile_ = file;
        }
        done(QDialog::Accepted);
    });
}

void frmOmnum::btnOmnumCancel_Click()
{
    Cancel = true;
    done(QDialog::Rejected);
}

// Escape and the window's close button arrive here, so they set Cancel just as the Cancel button
// does.
void frmOmnum::reject()
{
    Cancel = true;
    QDialog::reject();
}

// Reads the globals, not the boxes, so it gives what the last accepted Start stored; the two text
// options are turned into bytes with toCp1252.
OmnumOptions frmOmnum::options() const
{
    OmnumOptions o;
    o.skipBlock = toCp1252(gSkipBlock);
    o.firstBlockNr = gFirstBlockNr;
    o.fromBlockNr = gFromBlockNr;
    o.tomBlockNr = gTomBlockNr;
    o.incr = gIncr;
    o.tnc = gTNC;
    o.restartFrom = toCp1252(gRestartFrom);
    o.leadingZeros = gLeadingZeros;
    o.removeBlockNr = gRemoveBlockNr;
    o.addBlockNr = gAddBlockNr;
    return o;
}

}
